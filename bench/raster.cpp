// Speed of the raster hot paths against a plain copy of the same memory: a 4000 × 3000
// buffer blended at 50 % opacity into another, and stretched smoothly to half size.
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bmSmooth.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr int W = 4000, H = 3000;

void fillPattern(TrawBitmap24& bm) {
  for (int y = 0; y < bm.height(); ++y) {
    uint8_t* p = bm.rowPt(y);
    for (int x = 0; x < bm.width() * 3; ++x) p[x] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
  }
}

void BM_memcpy(benchmark::State& state) {
  TrawBitmap24 a, b;
  a.setsize(W, H);
  b.setsize(W, H);
  fillPattern(a);
  for (auto _ : state) {
    std::memcpy(b.imageData(), a.imageData(), static_cast<size_t>(a.imageSize()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * a.imageSize());
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);

void BM_blend50(benchmark::State& state) {
  TrawBitmap24 a, b;
  a.setsize(W, H);
  b.setsize(W, H);
  fillPattern(a);
  for (auto _ : state) {
    b.blend(a, 50.0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * a.imageSize());
}
BENCHMARK(BM_blend50)->Unit(benchmark::kMillisecond);

// the smoothed drawer at half size: the platform's halftone stretch, from a raw buffer
void BM_smoothHalf(benchmark::State& state) {
  TrawBitmap24 src;
  src.setsize(W, H);
  fillPattern(src);
  Tbm24 target;
  target.setsize(W / 2, H / 2);
  TbmSmooth smooth;
  smooth.logging = false;
  for (auto _ : state) {
    smooth.Draw(target, Rect(0, 0, W / 2, H / 2), src.rowPt(0), src.rowLength(), W, H);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * src.imageSize());
}
BENCHMARK(BM_smoothHalf)->Unit(benchmark::kMillisecond);

// the buffer's own halftone stretch onto a canvas
void BM_drawHalf(benchmark::State& state) {
  TrawBitmap24 src;
  src.setsize(W, H);
  fillPattern(src);
  Tbm24 target;
  target.setsize(W / 2, H / 2);
  for (auto _ : state) {
    src.Draw(target.cv(), Rect(0, 0, W / 2, H / 2));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * src.imageSize());
}
BENCHMARK(BM_drawHalf)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
