// Surface analysis over a sample terrain of 1000 × 1000 cells (10 m nodes, 10 km square):
// - the grid build for a map view of 1000 × 1000 pixels at 10 m;
// - lines of sight pass 1 from a viewpoint in the valley;
// - the hard-shadow pass 1 with the sun at 10 degrees, and beside each cell's own march at
//   10 and 3 degrees (counters "ours_ms", "march_ms", "ratio", "differ");
// - a million sun positions;
// - generating lines of force over the whole grid (goal under 2 s);
// - tracing catchments (seed spacing 6 pixels) and counting them into the tint (goal under
//   1 s), beside a D8 flow accumulation on the same cells for scale (counters "ours_ms",
//   "d8_ms", "ratio"). It is not the same work: a D8 catchment follows one of 8 neighbours cell
//   by cell, while these lines search 36 directions on rings of up to 80 cells through the
//   triangulated surface; GDAL's C API offers no D8 catchment to pair with, so the figure to
//   judge is the goal itself. Both report the CPU time of the whole process beside the wall
//   time ("cpu_ms", "ours_cpu_ms"): the line passes run on several threads; the catchment also
//   the CPU time of the calling thread, which keeps and counts the lines in seed order while
//   the others trace them ("caller_cpu_ms": the part no thread can share);
// - a 20 km transect profile;
// - 10^5 moon positions and 10^3 sunrise, sunset, moonrise and moonset searches;
// - on a 4,000 × 4,000 grid, the memory of the grid and of lines of sight, and how soon the
//   long passes stop when the abort flag is set (goal 0.2 s; lines of force and catchment also
//   2 s into the pass, while they trace: "_late").
// - both line passes again over the sample terrain of ./run.sh ("rough:0") and over a rough
//   terrain of the same size ("rough:1", roughTerrain in sample_terrain.h), wall time and CPU
//   time summed over threads (Google Benchmark's "CPU" column is the calling thread's alone).
// The shading and the lines of sight against GDAL in the same process: bench/gdal.
#include "storage/r_sqlite.h"
#include "analysis/r_Sun.h"
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis/s3_analysis.h"
#include "controls/r_base_lender.h"
#include "topology/r_Geom_step.h"
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "platform/p_strings.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "terrain3d/r_depthBase.h"
#include "plain_degrees.h"
#include "process_stats.h"
#include "sample_terrain.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int nodes = 1100;   // the terrain reaches 500 m past the view on every side
constexpr double cell = 10, x0 = 295000, y0 = 695000;
constexpr double cx = 300500, cy = 700500;   // the view's centre

std::string folder() { return scratchFolder("analysis"); }

// a valley running north to south between rolling hills
double ground(double x, double y) {
  double u = (x - cx) / 1000, v = (y - cy) / 1000;
  return 120 + 6 * u * u + 35 * std::sin(0.9 * v) * std::cos(1.3 * u) + 12 * std::sin(2.7 * u + 1.1 * v);
}

void writeAsc(const std::string& path, int cols, int rows, double left, double bottom,
              const std::function<double(int c, int r)>& z) {
  std::string s = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) + "\nxllcenter " +
                  std::to_string(left) + "\nyllcenter " + std::to_string(bottom) +
                  "\ncellsize 10\nnodata_value -9999\n";
  char buf[32];
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      auto res = std::to_chars(buf, buf + sizeof buf, z(c, r), std::chars_format::fixed, 3);
      s.append(buf, res.ptr);
      s += c + 1 < cols ? ' ' : '\n';
    }
  std::ofstream(path, std::ios::binary) << s;
}


double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Scene {
  Tview mapView;
  PlainDegrees ll;
  std::unique_ptr<Tanalysis> anl;
};

std::unique_ptr<Scene> theScene;

Scene& scene() {
  if (theScene) return *theScene;
  theScene = [] {
    if (!os) os = std::make_unique<Tos>();
    std::string asc = folder() + "valley.asc", db = folder() + "valley.terDb";
    writeAsc(asc, nodes, nodes, x0, y0, [](int c, int r) { return ground(x0 + c * cell, y0 + (nodes - 1 - r) * cell); });
    {
      TterDbEdit e(db);
      e.showProgress = false;
      TStringList files;
      files.add(asc);
      e.add("valley", files);
    }
    GBter = std::make_unique<TterLite2>(db);
    auto sc = std::make_unique<Scene>();
    sc->mapView.box = TRect{0, 0, 1000, 1000};
    sc->mapView.centrex = cx;
    sc->mapView.centrey = cy;
    sc->mapView.setmp(10);
    sc->anl = std::make_unique<Tanalysis>();
    sc->anl->setLL(&sc->ll);
    sc->anl->setMapView(&sc->mapView);
    return sc;
  }();
  return *theScene;
}

void BM_GridBuild(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) s.anl->setMapView(&s.mapView);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_GridBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The analysis shading and the lines of sight are timed against GDAL in the same process, over
// the sample terrain, in bench/gdal/terrain_analysis.cpp.

void BM_LinesOfSight(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  a.shedx = cx + 5;   // on a cell, in the valley floor
  a.shedy = cy + 5;
  a.obH = 1.6;
  a.viewshedH = 0;
  for (auto _ : state) a.DrawViewShed(*a.view, 1);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_LinesOfSight)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HardShadowAt10Degrees(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  a.sunBearing = 135;
  a.sunElevation = 10;
  for (auto _ : state) a.DrawHardSun(*a.view, 1);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_HardShadowAt10Degrees)->Unit(benchmark::kMillisecond)->Iterations(1);

// The hard-shadow pass against each cell's own march asking the terrain model at every sample
// (what the pass did before it bounded the ground), process CPU time of each, suns at 10 and
// 3 degrees from the south-east. The cells must agree one for one ("differ" 0) before the
// ratio means anything; "shaded" is the share of cells in shadow.
void BM_HardShadowAgainstEachCellsMarch(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  a.sunBearing = 135;
  a.sunElevation = static_cast<double>(state.range(0));
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  };
  double ours = 0, march = 0;
  int differ = 0, shaded = 0;
  for (auto _ : state) {
    double c0 = cpu();
    a.DrawHardSun(*a.view, 1);
    ours = cpu() - c0;
    c0 = cpu();
    std::vector<uint8_t> each(static_cast<size_t>(a.cols()) * a.rows());
    for (int r = 0; r < a.rows(); ++r)
      for (int c = 0; c < a.cols(); ++c) each[static_cast<size_t>(r) * a.cols() + c] = a.inShadow(c, r);
    march = cpu() - c0;
    differ = shaded = 0;
    for (int r = 0; r < a.rows(); ++r)
      for (int c = 0; c < a.cols(); ++c) {
        const bool want = each[static_cast<size_t>(r) * a.cols() + c] != 0;
        shaded += want;
        differ += a.sunBm->isWhite(c, r) != want;
      }
  }
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["march_ms"] = march * 1e3;
  state.counters["ratio"] = march > 0 ? ours / march : 0;
  state.counters["differ"] = differ;
  state.counters["shaded"] = static_cast<double>(shaded) / (static_cast<double>(a.cols()) * a.rows());
}
BENCHMARK(BM_HardShadowAgainstEachCellsMarch)->Arg(10)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MillionSunPositions(benchmark::State& state) {
  Tobserver ob;
  Tsun sun(&ob);
  ob.setlat(55);
  ob.setlong(-3);
  double sum = 0;
  for (auto _ : state) {
    double jd0 = 2451545;
    for (int i = 0; i < 1000000; ++i) {
      ob.setJday(jd0 + i * 0.0137);
      sum += sun.getSunE();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_MillionSunPositions)->Unit(benchmark::kMillisecond)->Iterations(1);


void BM_LinesOfForce(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  Timing t;
  for (auto _ : state) {
    a.forceDepth.reset();
    t = timed([&] { a.DrawForceLines(*a.view); });
  }
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
  state.SetItemsProcessed(state.iterations() * 250 * 250 * 2);
}
BENCHMARK(BM_LinesOfForce)->Unit(benchmark::kMillisecond)->Iterations(1);

// D8: each cell drains to its steepest lower neighbour; accumulation from the highest down
double d8Accumulation(const Tanalysis& a, std::vector<int>& acc) {
  int w = a.cols(), h = a.rows();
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
  return acc.empty() ? 0 : *std::max_element(acc.begin(), acc.end());
}

void BM_CatchmentAgainstD8(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  a.catchMode = 1;
  a.catchPx = 6;
  double ours = 0, oursCpu = 0, callerCpu = 0, d8 = 0;
  std::vector<int> acc;
  auto threadCpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
  };
  for (auto _ : state) {
    a.clearCatchLines();
    setRandSeed(1);
    const double c0 = threadCpu();
    const Timing t = timed([&] { a.DrawCatchment(*a.view); });
    callerCpu = threadCpu() - c0;
    ours = t.wall;
    oursCpu = t.cpu;
    d8 = seconds([&] { d8Accumulation(a, acc); });
  }
  a.catchMode = 0;
  state.counters["ours_ms"] = ours * 1000;
  state.counters["ours_cpu_ms"] = oursCpu * 1000;
  state.counters["caller_cpu_ms"] = callerCpu * 1000;
  state.counters["d8_ms"] = d8 * 1000;
  state.counters["ratio"] = d8 > 0 ? ours / d8 : 0;
  state.counters["lines"] = static_cast<double>(a.catchLines.size());
}
BENCHMARK(BM_CatchmentAgainstD8)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- the sample terrain

// Both line passes again over the sample terrain that ./run.sh opens (build/sample, made by
// make_sample_terrain): a map of 1000 × 1000 pixels at 10 m over the middle of its 10 m data,
// hills of up to 535 m with spurs and gullies, a meandering flood plain and rough ground, where
// lines run longer and rings search farther than in the valley above ("rough:0"); and over the
// rough terrain of seed 1 about the same centre ("rough:1"), ground rough at every scale down to
// its nodes, where the searches past the first ring are many more.
// Google Benchmark's own "CPU" column counts only the calling thread, while the lines are traced
// on several: "wall_ms" is the pass's wall time and "cpu_ms" the CPU time of the whole process
// over it, summed over all its threads; on the rough terrain "wall_vs_sample" and
// "cpu_vs_sample" are its times over those of the pass before it on the sample terrain. For the
// 2-core figure pin the run, and for the AVX2 one cap the width, e.g.
//   taskset -c 0,1 build/bench_analysis --benchmark_filter=SampleTerrain
//   SILVANTA_SIMD=avx2 taskset -c 0,1 build/bench_analysis --benchmark_filter=SampleTerrain
// (goal: lines of force within 1 s wall on 2 cores on both terrains, either width)

// the process's minor page faults so far
long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct SampleScene {
  Tview mapView;
  PlainDegrees ll;
  std::unique_ptr<TterLite2> terrain;
  std::unique_ptr<Tanalysis> anl;
};

// by terrain: 0 the sample terrain, 1 the rough terrain (terrainOf)
std::map<int64_t, std::unique_ptr<SampleScene>> theSamples;

// The terrain of the benchmark's first argument is the engine's terrain (GBter) while one of
// these lives: the passes ask it for heights past the grid's last row and column.
struct OnSampleTerrain {
  SampleScene* s = nullptr;
  explicit OnSampleTerrain(benchmark::State& state) {
    scene();   // the valley's model, made first so that it is the one put back
    const int64_t which = state.range(0);
    state.SetLabel(terrainName(which));
    std::unique_ptr<SampleScene>& kept = theSamples[which];
    if (!kept) {
      const std::string path = terrainOf(state, which);
      if (path.empty()) return;
      auto sc = std::make_unique<SampleScene>();
      sc->terrain = std::make_unique<TterLite2>(path);
      sc->terrain->logging = false;
      std::swap(GBter, sc->terrain);
      sc->mapView.box = TRect{0, 0, 1000, 1000};
      sc->mapView.centrex = 300000;
      sc->mapView.centrey = 700000;
      sc->mapView.setmp(10);
      sc->anl = std::make_unique<Tanalysis>();
      sc->anl->setLL(&sc->ll);
      sc->anl->setMapView(&sc->mapView);
      std::swap(GBter, sc->terrain);
      kept = std::move(sc);
    }
    s = kept.get();
    std::swap(GBter, s->terrain);
  }
  ~OnSampleTerrain() {
    if (s) std::swap(GBter, s->terrain);
  }
};

// The last wall and CPU time of a pass over the sample terrain, by pass: a pass over the rough
// terrain reports its own beside them as ratios ("wall_vs_sample", "cpu_vs_sample").
struct SampleTimes {
  double wall = 0, cpu = 0;
};
std::map<std::string, SampleTimes> sampleTimes;
void besideSample(benchmark::State& state, const std::string& pass, const Timing& t) {
  if (state.range(0) == 0) {
    sampleTimes[pass] = SampleTimes{t.wall, t.cpu};
    return;
  }
  const auto it = sampleTimes.find(pass);
  if (it == sampleTimes.end() || !(it->second.wall > 0) || !(it->second.cpu > 0)) return;
  state.counters["wall_vs_sample"] = t.wall / it->second.wall;
  state.counters["cpu_vs_sample"] = t.cpu / it->second.cpu;
}

void BM_LinesOfForceSampleTerrain(benchmark::State& state) {
  OnSampleTerrain on(state);
  if (!on.s) return;
  Tanalysis& a = *on.s->anl;
  Timing t;
  double caller = 0;
  long faults = 0;
  for (auto _ : state) {
    a.forceDepth.reset();
    const double c0 = threadCpu();
    const long f0 = minorFaults();
    t = timed([&] { a.DrawForceLines(*a.view); });
    caller = threadCpu() - c0;
    faults = minorFaults() - f0;
  }
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
  // the calling thread counts the lines and spreads the counts: the part no thread shares
  state.counters["caller_cpu_ms"] = caller * 1000;
  state.counters["page_faults"] = static_cast<double>(faults);
  besideSample(state, "force", t);
}
BENCHMARK(BM_LinesOfForceSampleTerrain)
    ->ArgName("rough")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_CatchmentSampleTerrain(benchmark::State& state) {
  OnSampleTerrain on(state);
  if (!on.s) return;
  Tanalysis& a = *on.s->anl;
  a.catchMode = 1;
  a.catchPx = 6;
  Timing t;
  double caller = 0;
  long faults = 0;
  for (auto _ : state) {
    a.clearCatchLines();
    setRandSeed(1);
    const double c0 = threadCpu();
    const long f0 = minorFaults();
    t = timed([&] { a.DrawCatchment(*a.view); });
    caller = threadCpu() - c0;
    faults = minorFaults() - f0;
  }
  a.catchMode = 0;
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
  // the calling thread keeps and counts the lines in seed order: the part no thread shares
  state.counters["caller_cpu_ms"] = caller * 1000;
  state.counters["lines"] = static_cast<double>(a.catchLines.size());
  // the kept points' memory, and the pages the pass touched first (a repeated pass finds the
  // kept points' memory in place)
  state.counters["store_mb"] = static_cast<double>(a.catchStore.heldBytes()) / (1 << 20);
  state.counters["page_faults"] = static_cast<double>(faults);
  besideSample(state, "catchment", t);
}
BENCHMARK(BM_CatchmentSampleTerrain)
    ->ArgName("rough")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// ---------------------------------------------------------------- 4,000 × 4,000


// A map view of 4,000 × 4,000 pixels (2.5 m over the 10 km of the terrain): the memory of the
// grid and of a whole lines-of-sight pass, and how soon each long pass stops once the abort
// flag is set (lines of sight, hard shadow, lines of force, catchment), after 0.4 s of it
// (lines of sight: half way through, when the pass is shorter; the hard shadow also at a 3°
// sun 0.1 s in, while the bounds of the ground are made, and "shadow_3deg_ms" its whole wall
// time at that sun).
// Memory is the process's resident set (rss_*) and its peak during the pass (peak_*).
void BM_Grid4000MemoryAndCancel(benchmark::State& state) {
  Scene& s = scene();
  Tview v;
  v.box = TRect{0, 0, 4000, 4000};
  v.centrex = cx;
  v.centrey = cy;
  v.setmp(2.5);
  for (auto _ : state) {
    const double before = statusMb("VmRSS");
    resetPeak();
    auto a = std::make_unique<Tanalysis>();
    a->setLL(&s.ll);
    const double build = seconds([&] { a->setMapView(&v); });
    state.counters["grid_build_ms"] = build * 1000;
    state.counters["rss_grid_mb"] = statusMb("VmRSS") - before;
    state.counters["peak_grid_mb"] = statusMb("VmHWM") - before;
    a->shedx = cx + 1.25;
    a->shedy = cy + 1.25;
    a->obH = 1.6;
    a->viewshedH = 0;
    os->setabort(false);
    resetPeak();
    state.counters["sight_ms"] = seconds([&] { a->DrawViewShed(*a->view, 1); }) * 1000;
    state.counters["peak_sight_mb"] = statusMb("VmHWM") - before;
    // half way through the pass, which may take less than 0.4 s once its memory is the
    // process's
    const double again = seconds([&] { a->DrawViewShed(*a->view, 1); });
    state.counters["sight_again_ms"] = again * 1000;
    state.counters["cancel_sight_ms"] =
        cancelTime(std::min(0.4, again / 2), [&] { a->DrawViewShed(*a->view, 1); }) * 1000;
    a->sunBearing = 135;
    a->sunElevation = 10;
    state.counters["cancel_shadow_ms"] = cancelTime(0.4, [&] { a->DrawHardSun(*a->view, 1); }) * 1000;
    // and at a low sun 0.1 s in, while the bounds of the ground are being made
    a->sunElevation = 3;
    state.counters["cancel_shadow_early_ms"] = cancelTime(0.1, [&] { a->DrawHardSun(*a->view, 1); }) * 1000;
    state.counters["shadow_3deg_ms"] = seconds([&] { a->DrawHardSun(*a->view, 1); }) * 1000;
    // Esc while lines of force and catchment set up (0.4 s) and while they trace (2 s)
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
    state.counters["peak_all_mb"] = statusMb("VmHWM") - before;
  }
}
BENCHMARK(BM_Grid4000MemoryAndCancel)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Transect20km(benchmark::State& state) {
  Scene& s = scene();
  Tanalysis& a = *s.anl;
  double l = a.view->leftx() + 500, r = a.view->rightx() - 500, b = a.view->bottomy() + 500, t = a.view->topy() - 500;
  // 20 km within the area: east 9 km, north 9 km, west 2 km
  a.xy = {xyrec{l, b}, xyrec{r, b}, xyrec{r, t}, xyrec{r - 2000, t}};
  TanalysisMap2 map(nullptr, &a);
  TtransectView tv(nullptr, &map);
  tv.setBounds(0, 0, 800, 300);
  tv.doResize();
  for (auto _ : state) tv.RefreshProfile();
  state.counters["samples"] = static_cast<double>(tv.xyzList.size());
}
BENCHMARK(BM_Transect20km)->Unit(benchmark::kMillisecond)->Iterations(5);

// an observer in northern England at the start of 2026
observerRec northernEngland2026() {
  observerRec rec;
  rec.lat = 54;
  rec.long_ = -2;
  rec.year = 2026;
  rec.month = 1;
  rec.day = 1;
  return rec;
}

void BM_MoonPositions(benchmark::State& state) {
  Tobserver ob;
  Tsun sun(&ob);
  observerRec rec = northernEngland2026();
  double sum = 0;
  for (auto _ : state)
    for (int k = 0; k < 100000; ++k) {
      rec.gmt = k * 0.01;
      ob.setRec(rec);
      sum += sun.getMoonE();
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MoonPositions)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RiseSetSearches(benchmark::State& state) {
  Tobserver ob;
  Tsun sun(&ob);
  observerRec rec = northernEngland2026();
  double r, st, sb, rb;
  int found = 0;
  for (auto _ : state)
    for (int k = 0; k < 250; ++k) {
      rec.month = 1 + k % 12;
      rec.day = 1 + k % 28;
      ob.setRec(rec);
      found += sun.sunRiseSetDT(r, st, sb, rb);
      found += sun.moonRiseSetDT(r, st, false, sb, rb);
      found += sun.NextMoonRiseDT(r, rb);
      found += sun.NextMoonSetDT(r, rb);
    }
  state.counters["found"] = found;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RiseSetSearches)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  // the transect's chart is a control, which needs the platform
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theSamples.clear();
  theScene.reset();
  GBter.reset();
  finalizeServices();
  std::filesystem::remove_all(folder());
  Application.finalize();
  return 0;
}
