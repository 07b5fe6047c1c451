// Speed of the polyline toolkit on a ring of 100,000 vertices in national grid metres:
// inside tests, area and length, and clipping the ring to a box.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "services/r_base.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {
constexpr int ringVertices = 100000;

// a wavy ring around (450000, 250000): radius 5 km with 500 waves of 300 m, so a box edge
// through it crosses it hundreds of times
const Txyvalues& wavyRing() {
  // Built once, on the first call, and shared by the benchmarks below; each calls it before its
  // timed loop, so the building is not measured.
  static const Txyvalues ring = [] {
    Txyvalues r;
    r.reserve(ringVertices + 1);
    for (int k = 0; k < ringVertices; ++k) {
      // The product is a double before the division; k / ringVertices taken first would be an
      // integer division and give 0 for each vertex.
      double a = 2 * std::numbers::pi * k / ringVertices;
      // One wave spans 200 vertices and the radius runs from 4700 to 5300: at k = 50, 500 * a is
      // pi / 2 and the radius is 5300.
      double radius = 5000 + 300 * std::sin(500 * a);
      r.push_back(xyrec{450000 + radius * std::sin(a), 250000 + radius * std::cos(a)});
    }
    // Closes the ring with an exact copy of the first vertex, where computing k = ringVertices
    // could differ by rounding.
    r.push_back(r.front());
    return r;
  }();
  return ring;
}

// Each benchmark calls this for itself, since a filter may run any one of them alone; a trig
// already made is kept.
void ensureServices() {
  if (!trig) trig = std::make_unique<Ttrig>();
}

void BM_InLoop(benchmark::State& state) {
  ensureServices();
  TlineMan lm;
  const Txyvalues& ring = wavyRing();
  int k = 0;
  for (auto _ : state) {
    // 97 and 89 share no factor, so 8,633 different points pass before one repeats. They span
    // 445200 to 454800 east and 245600 to 254400 north, whose corners lie outside the ring.
    double x = 450000 + (k % 97) * 100.0 - 4800, y = 250000 + (k % 89) * 100.0 - 4400;
    benchmark::DoNotOptimize(lm.inLoop(x, y, ring));
    ++k;
  }
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_InLoop)->Unit(benchmark::kMicrosecond);

void BM_InPolygonWithHole(benchmark::State& state) {
  ensureServices();
  TlineMan lm;
  Txyvalues hole{{449000, 249000}, {451000, 249000}, {451000, 251000}, {449000, 251000}, {449000, 249000}};
  const TpolyXyValues poly{wavyRing(), hole};
  // The point is about 3,041 m from the centre: inside the ring's least radius of 4700, and east
  // of the hole, which ends at 451000.
  for (auto _ : state) benchmark::DoNotOptimize(lm.inPolygon(453000, 250500, poly));
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_InPolygonWithHole)->Unit(benchmark::kMicrosecond);

void BM_InOrOnLoop(benchmark::State& state) {
  ensureServices();
  TlineMan lm;
  const Txyvalues& ring = wavyRing();
  for (auto _ : state) benchmark::DoNotOptimize(lm.inOrOnLoop(451000, 250500, 0.5, ring));
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_InOrOnLoop)->Unit(benchmark::kMicrosecond);

void BM_Area(benchmark::State& state) {
  ensureServices();
  TlineMan lm;
  const Txyvalues& ring = wavyRing();
  for (auto _ : state) benchmark::DoNotOptimize(lm.area(ring));
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_Area)->Unit(benchmark::kMicrosecond);

void BM_Length(benchmark::State& state) {
  ensureServices();
  TlineMan lm;
  const Txyvalues& ring = wavyRing();
  for (auto _ : state) benchmark::DoNotOptimize(lm.linelength(ring));
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_Length)->Unit(benchmark::kMicrosecond);

// the box takes the north-east quarter, so its west and south edges cut the waves
void BM_ClipToBox(benchmark::State& state) {
  ensureServices();
  Tbox box;
  box.minx = 450000;
  box.miny = 250000;
  box.maxx = 456000;
  box.maxy = 256000;
  TlineMan lm;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The bounds are those of the uncut ring, so one reading serves each iteration.
  lm.bounds(x1, y1, x2, y2, wavyRing());
  size_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Clipping changes poly in place, so each iteration needs a fresh copy, made with the clock
    // stopped.
    TpolyXyValues poly{wavyRing()};
    state.ResumeTiming();
    box.clipPolygon(poly, x1, y1, x2, y2);
    points = poly.empty() ? 0 : poly[0].size();
    benchmark::DoNotOptimize(poly);
  }
  state.counters["points out"] = static_cast<double>(points);
  state.SetItemsProcessed(state.iterations() * ringVertices);
}
BENCHMARK(BM_ClipToBox)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
