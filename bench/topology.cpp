// The topology engine at the sizes of a large editing session:
// - two sets of 1,000 adjacent compartments of 50 vertices each (wavy shared boundaries, at
//   national grid coordinates) overlaid as a whole: tidied together, built into one line
//   network and traced into faces, each face given the compartment of each set it lies in;
// - the same two sets overlaid pair by pair, as the editing tools do, one overlay for every
//   compartment of the first set and every compartment of the second whose box meets it;
// - each compartment of the first set against the whole second set as one list;
// - the outline of a 4000 x 4000 1-bit mask of blobs traced into polygons in map metres.
#include "controls/r_base_lender.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_region.h"
#include "topology/r_Geom_tidy.h"
#include "vector/r_Dra.h"

#include <benchmark/benchmark.h>

#include "compartments.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

using namespace compartments;

void ensureServices() {
  if (!os) {
    suppressCursors = true;
    os = std::make_unique<Tos>();
  }
}

void BM_OverlayTwoSetsAsAWhole(benchmark::State& state) {
  ensureServices();
  const std::vector<TpolyXyValues> a = setA.cells(), b = setBShifted.cells();
  size_t faces = 0, vertices = 0;
  for (auto _ : state) {
    std::vector<TpolyXyValues> objects = a;
    objects.insert(objects.end(), b.begin(), b.end());
    std::vector<TpolyXyValues*> parts;
    for (auto& o : objects) {
      parts.push_back(&o);
      vertices += o[0].size();
    }
    TvertexTidy tidy;
    tidy.logging = false;
    tidy.tidyParts(parts);
    TpolyXyValues lines;
    tidy.SaveAsLines(lines);
    TlinksLite net;
    net.MakeFromLines(lines);
    net.DeleteDangles();
    auto& traced = net.tracedFaces(0);
    net.traceAllFaces(true);
    // each face: the compartment of each set holding its interior point
    int32_t inBoth = 0;
    for (auto& face : traced) {
      double x, y;
      face.seed(x, y);
      int ia = -1, ib = -1;
      int ca = static_cast<int>((x - setA.x0) / setA.w), ra = static_cast<int>((y - setA.y0) / setA.h);
      for (int dj = -1; dj <= 1 && ia < 0; ++dj)
        for (int di = -1; di <= 1 && ia < 0; ++di) {
          int i = ca + di, j = ra + dj;
          if (i >= 0 && i < columns && j >= 0 && j < rows && pointInPolygon(x, y, a[j * columns + i])) ia = j * columns + i;
        }
      int cb = static_cast<int>((x - setBShifted.x0) / setBShifted.w), rb = static_cast<int>((y - setBShifted.y0) / setBShifted.h);
      for (int dj = -1; dj <= 1 && ib < 0; ++dj)
        for (int di = -1; di <= 1 && ib < 0; ++di) {
          int i = cb + di, j = rb + dj;
          if (i >= 0 && i < columns && j >= 0 && j < rows && pointInPolygon(x, y, b[j * columns + i])) ib = j * columns + i;
        }
      inBoth += ia >= 0 && ib >= 0;
    }
    faces += traced.size();
    benchmark::DoNotOptimize(inBoth);
  }
  state.counters["faces"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
  state.counters["vertices"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OverlayTwoSetsAsAWhole)->Unit(benchmark::kMillisecond);

void BM_OverlayTwoSetsPairByPair(benchmark::State& state) {
  ensureServices();
  const std::vector<TpolyXyValues> a = setA.cells(), b = setBShifted.cells();
  TlineMan& lm = theLineMan();
  std::vector<boxrec> boxes;
  for (const auto& p : b) {
    boxrec r;
    lm.bounds(r.left, r.bottom, r.right, r.top, p);
    boxes.push_back(r);
  }
  size_t overlays = 0;
  for (auto _ : state) {
    TTwoPolys tp;
    tp.vertexTidy().logging = false;
    tp.logging = false;
    TpolyPolyXYvalues pieces;
    double shared = 0;
    for (const auto& shape : a) {
      double x1, y1, x2, y2;
      lm.bounds(x1, y1, x2, y2, shape);
      for (size_t k = 0; k < b.size(); ++k) {
        const boxrec& r = boxes[k];
        if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, r.left, r.bottom, r.right, r.top)) continue;
        TpolyXyValues copy = shape;
        tp.load(copy, b[k]);
        ++overlays;
        if (tp.intersection(pieces))
          for (const auto& p : pieces) shared += std::fabs(lm.area(p));
      }
    }
    benchmark::DoNotOptimize(shared);
  }
  state.counters["overlays"] = benchmark::Counter(static_cast<double>(overlays), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OverlayTwoSetsPairByPair)->Unit(benchmark::kMillisecond);

// each compartment of the first set against the second set as one list of polygons, only
// the pieces of its boundaries near the compartment taking part
void BM_OverlayEachAgainstTheOtherList(benchmark::State& state) {
  ensureServices();
  const std::vector<TpolyXyValues> a = setA.cells(), b = setBShifted.cells();
  TgobArray listB;
  for (const auto& p : b) listB.add(obPolygon, p);
  listB.updateBounds();
  TlineMan& lm = theLineMan();
  for (auto _ : state) {
    TTwoPolys tp;
    tp.logging = false;
    tp.vertexTidy().logging = false;
    TpolyPolyXYvalues pieces;
    double shared = 0;
    for (const auto& shape : a) {
      double x1, y1, x2, y2;
      lm.bounds(x1, y1, x2, y2, shape);
      TpolyXyValues copy = shape;
      tp.loadForA(copy, listB, x1, y1, x2, y2);
      if (tp.intersection(pieces))
        for (const auto& p : pieces) shared += std::fabs(lm.area(p));
    }
    benchmark::DoNotOptimize(shared);
  }
  state.counters["overlays"] = benchmark::Counter(static_cast<double>(a.size()));
}
BENCHMARK(BM_OverlayEachAgainstTheOtherList)->Unit(benchmark::kMillisecond);

void BM_TraceBlobsOf4000Squared(benchmark::State& state) {
  ensureServices();
  const int size = 4000;
  TbitmapMono mask;
  mask.setSize(size, size);
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed / 4294967296.0;
  };
  for (int blob = 0; blob < 1500; ++blob) {
    int cx = static_cast<int>(next() * size), cy = static_cast<int>(next() * size);
    int r = 8 + static_cast<int>(next() * 50);
    for (int y = std::max(0, cy - r); y < std::min(size, cy + r + 1); ++y)
      for (int x = std::max(0, cx - r); x < std::min(size, cx + r + 1); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask.setPixel(x, y, true);
  }
  Tview view;
  view.box = TRect{0, 0, size, size};
  view.setmp(0.5);
  view.centrex = 300000 + size / 4.0;
  view.centrey = 700000 + size / 4.0;
  size_t polygons = 0;
  for (auto _ : state) {
    TrgnMake rm;
    rm.logging = false;
    Tregion* r = rm.MonoToRgn(mask);
    TpolyPolyXYvalues polys;
    rm.RgnToXY(view, r, polys);
    polygons += polys.size();
  }
  state.counters["polygons"] = benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TraceBlobsOf4000Squared)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  return 0;
}
