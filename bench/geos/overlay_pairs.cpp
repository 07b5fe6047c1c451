// The overlay pair by pair against the GEOS C library's intersection, over the same pairs:
// every compartment of the first set with every compartment of the second whose box meets it
// (the pairs of the topology benchmark). The two run alternately in one process; the counters
// give the median of each side ("ours_ms", "geos_ms") and their ratio ("ratio" = ours / geos)
// with the summed areas of the pieces, which must agree. Before the timing, one untimed pass
// hashes every coordinate of every piece bit for bit ("pieces_hash", also printed in hex), so
// that a faster overlay can be checked to give exactly the same pieces as before. GEOS is a
// benchmark reference only: this program is built when the library is present and the program
// never links it.
#include "controls/r_base_lender.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "services/r_base.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_tidy.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include "../compartments.h"
#include "../process_stats.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using namespace compartments;

// FNV-1a over the bits of every coordinate and the sizes of every piece and part, in order
struct PiecesHash {
  uint64_t h = 1469598103934665603ull;
  void add(uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  void add(const TpolyPolyXYvalues& pieces) {
    add(pieces.size());
    for (const auto& piece : pieces) {
      add(piece.size());
      for (const auto& part : piece) {
        add(part.size());
        for (const auto& p : part) {
          add(std::bit_cast<uint64_t>(p.x));
          add(std::bit_cast<uint64_t>(p.y));
        }
      }
    }
  }
};

GEOSGeometry* toGeos(GEOSContextHandle_t h, const Txyvalues& ring) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(ring.size()), 2);
  for (size_t i = 0; i < ring.size(); ++i) GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), ring[i].x, ring[i].y);
  return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

void BM_PairByPairAgainstGeos(benchmark::State& state) {
  if (!os) {
    suppressCursors = true;
    os = std::make_unique<Tos>();
  }
  const std::vector<TpolyXyValues> a = setA.cells(), b = setBShifted.cells();
  TlineMan& lm = theLineMan();
  std::vector<std::pair<size_t, size_t>> pairs;
  {
    std::vector<boxrec> boxes;
    for (const auto& p : b) {
      boxrec r;
      lm.bounds(r.left, r.bottom, r.right, r.top, p);
      boxes.push_back(r);
    }
    for (size_t i = 0; i < a.size(); ++i) {
      double x1, y1, x2, y2;
      lm.bounds(x1, y1, x2, y2, a[i]);
      for (size_t k = 0; k < b.size(); ++k)
        if (Ttrig::BoxesIntersect(x1, y1, x2, y2, boxes[k].left, boxes[k].bottom, boxes[k].right, boxes[k].top))
          pairs.emplace_back(i, k);
    }
  }
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> ga, gb;
  for (const auto& p : a) ga.push_back(toGeos(h, p[0]));
  for (const auto& p : b) gb.push_back(toGeos(h, p[0]));
  double oursArea = 0, geosArea = 0;
  // load() takes A by reference to insert junctions when asked; without insertVerticesToA it
  // leaves A as it is, so both sides work on shapes made before the timing
  std::vector<TpolyXyValues> aShapes = a;
  auto ours = [&] {
    TTwoPolys tp;
    tp.vertexTidy().logging = false;
    tp.logging = false;
    TpolyPolyXYvalues pieces;
    oursArea = 0;
    for (const auto& [i, k] : pairs) {
      tp.load(aShapes[i], b[k]);
      if (tp.intersection(pieces))
        for (const auto& p : pieces) oursArea += std::fabs(lm.area(p));
    }
  };
  {
    PiecesHash hash;
    TTwoPolys tp;
    tp.vertexTidy().logging = false;
    tp.logging = false;
    TpolyPolyXYvalues pieces;
    for (const auto& [i, k] : pairs) {
      TpolyXyValues copy = a[i];
      tp.load(copy, b[k]);
      tp.intersection(pieces);
      hash.add(pieces);
    }
    std::printf("pieces hash %016llx\n", static_cast<unsigned long long>(hash.h));
    state.counters["pieces_hash"] = static_cast<double>(hash.h >> 12);
  }
  auto geos = [&] {
    geosArea = 0;
    for (const auto& [i, k] : pairs) {
      GEOSGeometry* g = GEOSIntersection_r(h, ga[i], gb[k]);
      double area = 0;
      if (g && GEOSArea_r(h, g, &area)) geosArea += area;
      if (g) GEOSGeom_destroy_r(h, g);
    }
  };
  auto seconds = [](const auto& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  std::vector<double> tOurs, tGeos;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      tOurs.push_back(seconds(ours));
      tGeos.push_back(seconds(geos));
    }
  }
  if (aShapes != a) state.SkipWithError("the overlay changed its first shape");
  for (auto* g : ga) GEOSGeom_destroy_r(h, g);
  for (auto* g : gb) GEOSGeom_destroy_r(h, g);
  GEOS_finish_r(h);
  double mo = median(tOurs), mg = median(tGeos);
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["ours_ms"] = mo * 1000;
  state.counters["geos_ms"] = mg * 1000;
  state.counters["ratio"] = mg > 0 ? mo / mg : 0;
  state.counters["ours_area"] = oursArea;
  state.counters["geos_area"] = geosArea;
}
BENCHMARK(BM_PairByPairAgainstGeos)->Unit(benchmark::kMillisecond)->Iterations(1);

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
