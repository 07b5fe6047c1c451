// Builds GEOS geometries from the toolkit's rings for tests that compare results with the
// GEOS library; only included where it is installed. Everything made through keep() is
// freed with the context.
#pragma once
#include "geometry/r_base_coords.h"

#include <geos_c.h>

#include <vector>

class GeosScope {
public:
  GeosScope() : h(GEOS_init_r()) {}
  ~GeosScope() {
    for (auto* g : made) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
  }
  GeosScope(const GeosScope&) = delete;
  GeosScope& operator=(const GeosScope&) = delete;

  GEOSContextHandle_t h;
  GEOSGeometry* keep(GEOSGeometry* g) {
    made.push_back(g);
    return g;
  }
  GEOSGeometry* ring(const Txyvalues& r) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size()), 2);
    for (size_t i = 0; i < r.size(); ++i) GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), r[i].x, r[i].y);
    return GEOSGeom_createLinearRing_r(h, s);
  }
  GEOSGeometry* polygon(const TpolyXyValues& p) {
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 1; i < p.size(); ++i) holes.push_back(ring(p[i]));
    return keep(GEOSGeom_createPolygon_r(h, ring(p[0]), holes.data(), static_cast<unsigned>(holes.size())));
  }
  double area(const GEOSGeometry* g) {
    double a = 0;
    GEOSArea_r(h, g, &a);
    return a;
  }
  std::vector<GEOSGeometry*> made;
};
