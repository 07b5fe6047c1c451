// The polygon network against the GEOS C library: 500 overlapping 50-vertex polygons at
// national grid coordinates made into a partition (TpolyNet load and allValidPolygons)
// beside GEOS's union of their boundaries and polygonize, which gives the same faces. The
// two run alternately; the counters give the median of each ("ours_ms", "geos_ms"), their
// ratio (ours / geos) and the face counts. GEOS is a reference only: the program never
// links it.
#include "controls/r_base_lender.h"
#include "geometry/r_Geom.h"
#include "services/r_base.h"
#include "topology/r_Geom_polynet.h"
#include "vector/r_Dra.h"
#include "../process_stats.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// 500 wavy discs of 50 vertices scattered so that each overlaps a few others
std::vector<Txyvalues> polygons() {
  std::mt19937 rng(500);
  std::uniform_real_distribution<double> pos(0, 2000), radius(40, 90), phase(0, 6.28);
  std::vector<Txyvalues> out;
  for (int n = 0; n < 500; ++n) {
    const double cx = 412000 + pos(rng), cy = 156000 + pos(rng), r = radius(rng), ph = phase(rng);
    Txyvalues ring;
    for (int k = 0; k < 50; ++k) {
      const double a = -2 * std::numbers::pi * k / 50;   // clockwise
      const double rr = r * (1 + 0.15 * std::sin(5 * a + ph));
      ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    ring.push_back(ring.front());
    out.push_back(std::move(ring));
  }
  return out;
}

void BM_PolyNetAgainstGeosPolygonize(benchmark::State& state) {
  if (!os) {
    suppressCursors = true;
    lendToServices();
    os = std::make_unique<Tos>();
  }
  const std::vector<Txyvalues> rings = polygons();
  GEOSContextHandle_t h = GEOS_init_r();
  int oursFaces = 0, oursAllFaces = 0, geosFaces = 0;
  auto ours = [&] {
    TgobArray list;
    for (const auto& r : rings) list.getItem(list.add(obPolygon, TpolyXyValues{r}))->updateBounds();
    TpolyNet net;
    net.logging = false;
    net.load(list, false);
    oursFaces = net.allValidPolygons()->count();
    oursAllFaces = net.allPolygons()->count();   // gaps enclosed by the polygons included, as polygonize gives them
  };
  auto geos = [&] {
    std::vector<GEOSGeometry*> lines;
    for (const auto& r : rings) {
      GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
      for (size_t i = 0; i < r.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), r[i].x, r[i].y);
      lines.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
    GEOSGeometry* noded = GEOSUnaryUnion_r(h, all);
    const GEOSGeometry* parts[] = {noded};
    GEOSGeometry* faces = GEOSPolygonize_r(h, parts, 1);
    geosFaces = GEOSGetNumGeometries_r(h, faces);
    GEOSGeom_destroy_r(h, faces);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, all);
  };
  std::vector<double> oursMs, geosMs;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ours();
    auto t1 = std::chrono::steady_clock::now();
    geos();
    auto t2 = std::chrono::steady_clock::now();
    oursMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    geosMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["ours_ms"] = median(oursMs);
  state.counters["geos_ms"] = median(geosMs);
  state.counters["ratio"] = median(oursMs) / std::max(1e-9, median(geosMs));
  state.counters["ours_faces"] = oursFaces;
  state.counters["ours_all_faces"] = oursAllFaces;
  state.counters["geos_faces"] = geosFaces;
  GEOS_finish_r(h);
}
BENCHMARK(BM_PolyNetAgainstGeosPolygonize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
