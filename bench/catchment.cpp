// Catchment and lines of force over a 10 km valley between rolling hills (10 m nodes):
// - BM_Catchment1000: tracing every catchment line of a 1,000 × 1,000 grid (seed spacing 6
//   pixels) and counting them into the tint. Goal: under 1 s. Beside it, for scale, a D8 flow
//   accumulation of the same cells in this process ("d8_ms"). It is not the same work: a D8
//   catchment follows one of 8 neighbours cell by cell, while these lines search 36 directions
//   on rings of up to 80 cells through the triangulated surface. GDAL's C API offers no D8
//   catchment to pair with, so the figure to judge is the goal itself.
// - BM_LinesOfForce1000: the lines-of-force grid of the same 1,000 × 1,000 cells. Goal: under 2 s.
// - BM_Cancel4000: on a 4,000 × 4,000 grid (2.5 m), how soon each pass returns once the abort
//   flag (what Esc sets) is raised 0.4 s into it, mostly still setting up, and 2 s into it,
//   tracing ("_late"): goal 0.2 s; and the peak memory of the process over what it held before
//   the grid (goal under 1 GB).
// Each reports wall time ("wall_ms") and the CPU time of the whole process ("cpu_ms"): the line
// passes run on several threads, so on a loaded machine the two differ a lot.
#include "analysis/r_analysis.h"
#include "process_stats.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "terrain3d/r_depthBase.h"
#include "topology/r_Geom_step.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int nodes = 1100;   // the terrain reaches 500 m past the view on every side
constexpr double cell = 10, x0 = 295000, y0 = 695000;
constexpr double cx = 300500, cy = 700500;   // the view's centre

std::string folder() {
  static std::string f = [] {
    std::string d = specialFolder(TspecialFolder::temp) + "silvanta-bench-catchment-" + std::to_string(processId()) + "/";
    forceDirectories(d);
    return d;
  }();
  return f;
}

// a valley running north to south between rolling hills
double ground(double x, double y) {
  double u = (x - cx) / 1000, v = (y - cy) / 1000;
  return 120 + 6 * u * u + 35 * std::sin(0.9 * v) * std::cos(1.3 * u) + 12 * std::sin(2.7 * u + 1.1 * v);
}

void writeAsc(const std::string& path) {
  std::string s = "ncols " + std::to_string(nodes) + "\nnrows " + std::to_string(nodes) + "\nxllcenter " +
                  std::to_string(x0) + "\nyllcenter " + std::to_string(y0) + "\ncellsize 10\nnodata_value -9999\n";
  char buf[32];
  for (int r = 0; r < nodes; ++r)
    for (int c = 0; c < nodes; ++c) {
      auto res = std::to_chars(buf, buf + sizeof buf, ground(x0 + c * cell, y0 + (nodes - 1 - r) * cell),
                               std::chars_format::fixed, 3);
      s.append(buf, res.ptr);
      s += c + 1 < nodes ? ' ' : '\n';
    }
  std::ofstream(path, std::ios::binary) << s;
}

void makeTerrain() {
  if (GBter) return;
  if (!os) os = std::make_unique<Tos>();
  std::string asc = folder() + "valley.asc", db = folder() + "valley.terDb";
  writeAsc(asc);
  {
    TterDbEdit e(db);
    e.showProgress = false;
    TStringList files;
    files.add(asc);
    e.add("valley", files);
  }
  GBter = std::make_unique<TterLite2>(db);
}

struct Timing {
  double wall = 0, cpu = 0;
};

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

Timing timed(const std::function<void()>& f) {
  const double c0 = processCpu();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return Timing{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), processCpu() - c0};
}

std::unique_ptr<Tanalysis> analysisOf(Tview& v, int side, double mp) {
  makeTerrain();
  v.box = TRect{0, 0, side, side};
  v.centrex = cx;
  v.centrey = cy;
  v.setmp(mp);
  auto a = std::make_unique<Tanalysis>();
  a->setMapView(&v);
  return a;
}

// D8: each cell drains to its steepest lower neighbour; accumulation from the highest down
void d8Accumulation(const Tanalysis& a, std::vector<int>& acc) {
  const int w = a.cols(), h = a.rows();
  auto z = [&](int i) { return a.depth->getitemi(i % w, i / w); };
  std::vector<int> to(static_cast<size_t>(w) * h, -1), order(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      double best = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          int cc = c + dc, rr = r + dr;
          if ((dc | dr) == 0 || cc < 0 || rr < 0 || cc >= w || rr >= h) continue;
          double drop = (z(r * w + c) - z(rr * w + cc)) / std::hypot(dc, dr);
          if (drop > best) best = drop, to[r * w + c] = rr * w + cc;
        }
    }
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int p, int q) { return z(p) > z(q); });
  acc.assign(static_cast<size_t>(w) * h, 1);
  for (int i : order)
    if (to[i] >= 0) acc[to[i]] += acc[i];
}

void BM_Catchment1000(benchmark::State& state) {
  Tview v;
  auto a = analysisOf(v, 1000, 10);
  a->catchMode = 1;
  a->catchPx = 6;
  Timing t;
  double d8 = 0;
  std::vector<int> acc;
  for (auto _ : state) {
    a->clearCatchLines();
    setRandSeed(1);
    t = timed([&] { a->DrawCatchment(*a->view); });
    d8 = timed([&] { d8Accumulation(*a, acc); }).wall;
  }
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
  state.counters["d8_ms"] = d8 * 1000;
  state.counters["lines"] = static_cast<double>(a->catchLines.size());
}
BENCHMARK(BM_Catchment1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LinesOfForce1000(benchmark::State& state) {
  Tview v;
  auto a = analysisOf(v, 1000, 10);
  Timing t;
  for (auto _ : state) {
    a->forceDepth.reset();
    t = timed([&] { a->DrawForceLines(*a->view); });
  }
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
}
BENCHMARK(BM_LinesOfForce1000)->Unit(benchmark::kMillisecond)->Iterations(1);


void BM_Cancel4000(benchmark::State& state) {
  makeTerrain();
  for (auto _ : state) {
    const double before = statusMb("VmRSS");
    resetPeak();
    Tview v;
    auto a = analysisOf(v, 4000, 2.5);
    state.counters["peak_grid_mb"] = statusMb("VmHWM") - before;
    resetPeak();
    // Esc in the set-up (0.4 s) and while lines are traced (2 s)
    for (double after : {0.4, 2.0}) {
      const std::string when = after < 1 ? "" : "_late";
      state.counters["cancel_force" + when + "_ms"] = cancelTime(after, [&] {
        a->forceDepth.reset();
        a->DrawForceLines(*a->view);
      }) * 1000;
      a->catchMode = 1;
      a->catchPx = 6;
      a->clearCatchLines();
      state.counters["cancel_catchment" + when + "_ms"] = cancelTime(after, [&] { a->DrawCatchment(*a->view); }) * 1000;
      a->catchMode = 0;
    }
    state.counters["peak_passes_mb"] = statusMb("VmHWM") - before;
  }
}
BENCHMARK(BM_Cancel4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GBter.reset();
  finalizeServices();
  std::filesystem::remove_all(folder());
  Application.finalize();
  return 0;
}
