// The catchment pass at scale over the sample terrain of ./run.sh (build/sample), and over the
// rough terrain of seed 1 (roughTerrain in sample_terrain.h) of the same square: the middle
// 10 km square of its 10 m data as a map view of 1000 × 1000 pixels at 10 m, 2000 × 2000 at
// 5 m and 4000 × 4000 at 2.5 m, seed spacing 6 pixels, seed 1. The cells grow 4 and 16 times;
// the goal is a time no more than in step with them (4000 within 17 times the 1000) and a
// resident peak under 800 MB at 4000.
// Counters: "wall_ms", "cpu_ms" (summed over threads), "caller_cpu_ms" (the thread that keeps
// and counts the lines in seed order), "peak_mb" (the process's resident peak during the pass
// above its resident set before it; the grid is built before), "held_mb" (what stays resident
// after the pass), "lines", "points" (kept), "store_mb" (the blocks of the kept lines' paths), and
// "checksum" (of every kept point and box, the count grid and its peak: must not change; the
// label gives it whole, "sum" and 16 hex digits).
// Pin to two cores for the figures, e.g.
//   taskset -c 0,1 build/bench_catchment
#include "analysis/r_analysis.h"
#include "controls/r_base_lender.h"
#include "geometry/r_base_view.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "topology/r_Geom_step.h"
#include "plain_degrees.h"
#include "process_stats.h"
#include "sample_terrain.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// FNV-1a over bytes, folded to 32 bits so that the counter shows it whole
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  double folded() const { return static_cast<double>(static_cast<uint32_t>(h ^ (h >> 32))); }
};

// every point of a line, as its consumers read them
template <class Line>
void pointsOf(const Line& line, Txyvalues& xy) {
  if constexpr (requires { line.xy.read(xy); }) line.xy.read(xy);
  else xy.assign(line.xy.begin(), line.xy.end());
}

void BM_CatchmentAtScale(benchmark::State& state) {
  const int64_t terrain = state.range(1);
  if (!openTerrain(state, terrain)) return;
  state.SetLabel(terrainName(terrain));
  const int side = static_cast<int>(state.range(0));
  Tview v;
  v.box = TRect{0, 0, side, side};
  v.centrex = 300000;
  v.centrey = 700000;
  v.setmp(10000.0 / side);
  PlainDegrees ll;
  auto a = std::make_unique<Tanalysis>();
  a->setLL(&ll);
  a->setMapView(&v);
  a->catchMode = 1;
  a->catchPx = 6;
  Timing t;
  double caller = 0, peak = 0, held = 0;
  for (auto _ : state) {
    a->clearCatchLines();
    a->catchStore.release();
    setRandSeed(1);
    const double before = statusMb("VmRSS");
    resetPeak();
    const double c0 = threadCpu();
    t = timed([&] { a->DrawCatchment(*a->view); });
    caller = threadCpu() - c0;
    peak = statusMb("VmHWM") - before;
    held = statusMb("VmRSS") - before;
  }
  a->catchMode = 0;
  Fnv sum;
  size_t points = 0;
  Txyvalues xy;
  for (const auto& line : a->catchLines) {
    const double box[4] = {line->left, line->bottom, line->right, line->top};
    sum.add(box, sizeof box);
    pointsOf(*line, xy);
    sum.add(xy.data(), xy.size() * sizeof(xyrec));
    points += xy.size();
  }
  if (a->catchDepth) sum.add(a->catchDepth->data(), static_cast<size_t>(a->catchDepth->cols()) * a->catchDepth->rows());
  sum.add(&a->maxB, 1);
  state.counters["wall_ms"] = t.wall * 1000;
  state.counters["cpu_ms"] = t.cpu * 1000;
  state.counters["caller_cpu_ms"] = caller * 1000;
  state.counters["peak_mb"] = peak;
  state.counters["held_mb"] = held;
  state.counters["lines"] = static_cast<double>(a->catchLines.size());
  state.counters["points"] = static_cast<double>(points);
  state.counters["store_mb"] = static_cast<double>(a->catchStore.heldBytes()) / (1 << 20);
  state.counters["checksum"] = sum.folded();
  // (the counter shows six digits: the label carries the whole sum, to compare runs by)
  char label[64];
  std::snprintf(label, sizeof label, "%s sum %016llx", terrainName(terrain), static_cast<unsigned long long>(sum.h));
  state.SetLabel(label);
}
BENCHMARK(BM_CatchmentAtScale)
    ->ArgNames({"side", "rough"})
    ->ArgsProduct({{1000, 2000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  if (!os) os = std::make_unique<Tos>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GBter.reset();
  finalizeServices();
  return 0;
}
