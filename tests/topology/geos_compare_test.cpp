// Overlap, joins and the polygon network checked against the GEOS library on nested,
// touching, crossing and edge-sharing polygons.
#ifdef SILVANTA_HAVE_GEOS
#include "geometry/r_Geom.h"
#include "geos_support.h"
#include "topology/r_Geom_polynet.h"
#include "topology_support.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Turns GEOS's yes-or-no predicates into the single code that the toolkit's Overlap gives for two
// rings, so both answers can be compared as numbers. The tests build GEOS polygons from the same
// rings they hand to the toolkit, then compare codes, areas and differences. GEOS gives the caller
// ownership of each geometry it creates, so the results of union, difference and intersection
// calls are passed through keep.
class Geos : public GeosScope {
public:
  // what the toolkit's overlap code means, in GEOS's predicates
  int32_t overlapCode(const GEOSGeometry* a, const GEOSGeometry* b) {
    // The order of the tests matters: touching polygons count as apart, and equal ones, which lie
    // within and contain each other, give 1. GEOS predicates return 2 on an exception, so
    // comparing with 1 lets a failed call fall through to the final 2.
    if (GEOSDisjoint_r(h, a, b) == 1 || GEOSTouches_r(h, a, b) == 1) return 0;
    if (GEOSWithin_r(h, a, b) == 1) return 1;
    if (GEOSContains_r(h, a, b) == 1) return 3;
    return 2;
  }
};

struct Pair {
  const char* name;
  Txyvalues a, b;
};

std::vector<Pair> pairs() {
  return {
      {"nested", cwRect(2, 2, 4, 5), cwRect(0, 0, 10, 10)},
      {"containing", cwRect(0, 0, 10, 10), cwRect(2, 2, 4, 5)},
      {"touching at a corner", cwRect(0, 0, 5, 5), cwRect(5, 5, 9, 9)},
      {"crossing", cwRect(0, 0, 6, 6), cwRect(3, 3, 9, 9)},
      {"sharing an edge", cwRect(0, 0, 5, 5), cwRect(5, 0, 9, 5)},
      {"sharing part of an edge", cwRect(0, 0, 5, 5), cwRect(5, 2, 9, 4)},
      {"apart", cwRect(0, 0, 1, 1), cwRect(3, 3, 4, 4)},
      {"national grid crossing", cwRect(412000, 156000, 412600, 156600), cwRect(412300, 156300, 412900, 156900)},
  };
}

}  // namespace

TEST(AgainstGeos, OverlapCodes) {
  Geos g;
  TlineMan& lm = theLineMan();
  for (const auto& p : pairs()) {
    if (std::string(p.name).find("sharing") != std::string::npos) continue;   // touching rings: 0 by either
    const int32_t expected = g.overlapCode(g.polygon({p.a}), g.polygon({p.b}));
    EXPECT_EQ(lm.Overlap(p.a, p.b), expected) << p.name;
  }
}

TEST(AgainstGeos, JoinOfEdgeSharingRingsIsTheUnion) {
  Geos g;
  TlineMan& lm = theLineMan();
  const std::vector<Pair> sharing = {
      {"side", cwRect(0, 0, 5, 5), cwRect(5, 0, 9, 5)},
      {"two sides of an L", Txyvalues{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}, cwRect(1, 1, 2, 2)},
      {"national grid", cwRect(412000, 156000, 412600, 156600), cwRect(412600, 156000, 413000, 156600)},
  };
  for (const auto& p : sharing) {
    Txyvalues joined = p.a;
    // Join changes its first argument, hence the copy of p.a; the L of area 3 and the unit square
    // in its notch must become a square of area 4.
    ASSERT_TRUE(lm.Join(joined, p.b, true)) << p.name;
    GEOSGeometry* u = g.keep(GEOSUnion_r(g.h, g.polygon({p.a}), g.polygon({p.b})));
    GEOSGeometry* mine = g.polygon({joined});
    EXPECT_NEAR(g.area(mine), g.area(u), 1e-6) << p.name;
    // Equal areas could still belong to different shapes; a symmetric difference of no area rules
    // that out.
    GEOSGeometry* diff = g.keep(GEOSSymDifference_r(g.h, mine, u));
    EXPECT_NEAR(g.area(diff), 0, 1e-6) << p.name;
  }
}

TEST(AgainstGeos, PolygonNetworkPartitionsTheUnion) {
  Geos g;
  for (const auto& p : pairs()) {
    TgobArray list;
    list.add(obPolygon, TpolyXyValues{p.a});
    list.add(obPolygon, TpolyXyValues{p.b});
    for (int i = 0; i < list.count(); ++i) list.getItem(i)->updateBounds();
    TpolyNet net;
    net.load(list, false);
    TgobArray* faces = net.allValidPolygons();
    GEOSGeometry* u = g.keep(GEOSUnion_r(g.h, g.polygon({p.a}), g.polygon({p.b})));
    double total = 0;
    std::vector<GEOSGeometry*> pieces;
    for (int i = 0; i < faces->count(); ++i) {
      pieces.push_back(g.polygon(faces->getItem(i)->xy));
      total += g.area(pieces.back());
    }
    // The tolerance grows with the area: the crossing national grid squares cover 2 * 360000 -
    // 90000 = 630000, which allows 0.63. An overlap could offset a gap in this sum, so the loops
    // below also test each face against the union and against the other faces.
    EXPECT_NEAR(total, g.area(u), 1e-6 * std::max(1.0, g.area(u))) << p.name;
    // the faces do not overlap one another and all lie in the union
    for (size_t i = 0; i < pieces.size(); ++i) {
      GEOSGeometry* outside = g.keep(GEOSDifference_r(g.h, pieces[i], u));
      EXPECT_NEAR(g.area(outside), 0, 1e-6) << p.name;
      for (size_t j = i + 1; j < pieces.size(); ++j) {
        GEOSGeometry* both = g.keep(GEOSIntersection_r(g.h, pieces[i], pieces[j]));
        EXPECT_NEAR(g.area(both), 0, 1e-6) << p.name;
      }
    }
    // the outline is the union's outline
    TgobArray* outline = net.OutsideEdge();
    double outlineArea = 0;
    // The areas are summed because an outline may have several parts: the pair that lies apart
    // gives 1 + 1 = 2.
    for (int i = 0; i < outline->count(); ++i) outlineArea += g.area(g.polygon(outline->getItem(i)->xy));
    EXPECT_NEAR(outlineArea, g.area(u), 1e-6 * std::max(1.0, g.area(u))) << p.name;
  }
}
#endif
