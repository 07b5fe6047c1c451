// Solid polygon fills through the platform canvas into a 1500 × 1000 picture, written on the
// calling thread (argument 1) against the toolkit's painter, which splits every fill of 96
// rows or more across its global thread pool and waits for it (argument 0). Quadrilaterals
// of a given height and width at spread positions; "pixels" counts what one pass fills, the
// same for both sides. Then rectangles framed by a one-pixel pen, both ways. Wall time is the
// figure: the pool's threads do part of the work.
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_SolidQuadFills(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), width = static_cast<int>(state.range(1));
  const bool here = state.range(2) == 1;
  const int64_t limit = smallFillPixels();
  setSmallFillPixels(here ? int64_t{1} << 40 : 0);
  TDIBSection r(1500, 1000);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.pen.style = TPenStyle::psClear;
  // about two million pixels a pass whatever the size
  const int n = static_cast<int>(2000000 / (static_cast<int64_t>(rows) * width)) + 4;
  std::vector<TPoint> quads;
  for (int i = 0; i < n; ++i) {
    const int x = (i * 37) % (1500 - width - 10), y = (i * 53) % (1000 - rows);
    quads.insert(quads.end(), {{x, y}, {x + width, y + 3}, {x + width + 10, y + rows}, {x + 3, y + rows - 5}});
  }
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      c.brush.color = static_cast<TColor>((0x102030 + i * 97) & 0xFFFFFF);
      c.polygon(quads.data() + 4 * i, 4);
    }
    benchmark::DoNotOptimize(r.bits());
  }
  setSmallFillPixels(limit);
  state.counters["fills"] = n;
}
// rows, width, written here (1) or by the painter (0)
BENCHMARK(BM_SolidQuadFills)
    ->ArgsProduct({{8, 40, 100, 400, 900}, {40, 400, 1400}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Rectangles of a given side framed by a one-pixel pen, without a fill: written on the
// calling thread (argument 1) or by the painter (0)
void BM_RectangleFrames(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const bool here = state.range(1) == 1;
  const int64_t limit = smallFillPixels();
  setSmallFillPixels(here ? int64_t{1} << 40 : 0);
  TDIBSection r(1500, 1000);
  r.fill(clWhite);
  TCanvas& c = r.canvas();
  c.brush.style = TBrushStyle::bsClear;
  c.pen.color = clBlack;
  const int n = 1000;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const int x = (i * 37) % (1500 - side), y = (i * 53) % (1000 - side);
      c.rectangle(x, y, x + side, y + side);
    }
    benchmark::DoNotOptimize(r.bits());
  }
  setSmallFillPixels(limit);
  state.counters["frames"] = n;
}
// side, written here (1) or by the painter (0)
BENCHMARK(BM_RectangleFrames)->ArgsProduct({{10, 40, 120, 400}, {0, 1}})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
