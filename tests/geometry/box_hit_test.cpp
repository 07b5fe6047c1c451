#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
Tbox box10() {
  Tbox b;
  b.minx = 0;
  b.miny = 0;
  b.maxx = 10;
  b.maxy = 10;
  return b;
}
const Txyvalues S{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Txyvalues H{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
}  // namespace

TEST(Box, SegmentsAndLines) {
  Tbox b = box10();
  EXPECT_TRUE(b.lineintersects(-5, 5, 15, 5));
  EXPECT_EQ(b.minu, 0.25);
  EXPECT_EQ(b.maxu, 0.75);
  EXPECT_FALSE(b.isOutside);
  EXPECT_FALSE(b.lineintersects(2, 2, 8, 8));
  EXPECT_FALSE(b.isOutside);
  b.minu = 0.3;
  EXPECT_FALSE(b.lineintersects(20, 20, 30, 30));
  EXPECT_TRUE(b.isOutside);
  EXPECT_EQ(b.minu, 0.3);   // untouched
  EXPECT_TRUE(b.lineintersects(5, 5, 10, 5));
  EXPECT_EQ(b.minu, 1);
  EXPECT_EQ(b.maxu, 1);
  EXPECT_FALSE(b.lineintersects(0, 0, 10, 0));
  EXPECT_TRUE(b.isOutside);
  b.snap = 1;
  EXPECT_FALSE(b.lineintersects(-5, 0.5, 15, 0.5));
  EXPECT_TRUE(b.isOutside);
  b.snap = 0;
  EXPECT_FALSE(b.lineintersects(Txyvalues{{5, 5}}));
  EXPECT_TRUE(b.isOutside);
  EXPECT_TRUE(b.lineintersects(Txyvalues{{-5, -5}, {-5, 5}, {5, 5}}));
  EXPECT_FALSE(b.lineintersects(Txyvalues{{-5, -5}, {-5, 5}, {-1, 20}}));
  EXPECT_TRUE(b.isOutside);

  Tdlist u;
  EXPECT_TRUE(b.lineintersects(Txyvalues{{-5, 5}, {15, 5}}, u));
  EXPECT_EQ(u, (Tdlist{0.25, 0.75}));
  EXPECT_EQ(b.cutXY, (Txyvalues{{0, 5}, {10, 5}}));
  EXPECT_TRUE(b.lineintersects(Txyvalues{{-5, 5}, {15, 5}}, u, 4));   // the inscribed diamond
  ASSERT_EQ(u.size(), 2u);
  EXPECT_NEAR(u[0], 0.25, 1e-12);
  EXPECT_NEAR(u[1], 0.75, 1e-12);
  EXPECT_TRUE(b.lineintersects(Txyvalues{{-5, 1}, {15, 1}}, u, 4));
  EXPECT_NEAR(u[0], 0.45, 1e-12);   // the diamond's edge at y 1 lies at x 4

  double cx = -1, cy = -1;
  EXPECT_TRUE(b.radialIntersects(20, 5, cx, cy));
  EXPECT_EQ(cx, 10);
  EXPECT_EQ(cy, 5);
  EXPECT_FALSE(b.radialIntersects(5, 5, cx, cy));
  EXPECT_EQ(cx, 10);

  EXPECT_TRUE(b.PolygonIntersects(TpolyXyValues{Txyvalues{{2, 2}, {2, 3}, {3, 3}, {2, 2}}}, false));
  EXPECT_TRUE(b.PolygonIntersects(TpolyXyValues{Txyvalues{{-5, -5}, {-5, 50}, {50, 50}, {50, -5}, {-5, -5}}}, false));
  EXPECT_FALSE(b.PolygonIntersects(TpolyXyValues{Txyvalues{{-5, -5}, {-5, 50}, {50, 50}, {50, -5}, {-5, -5}}}, true));
  EXPECT_TRUE(b.PolygonIntersects(-5, -5, 5, 5, Txyvalues{{-5, 5}, {5, 5}, {5, -5}}, true));
  EXPECT_TRUE(b.cutfound);
  EXPECT_FALSE(b.cutU.empty());
  // a line of one point outside: its collecting test still runs and leaves no crossings
  EXPECT_FALSE(b.PolygonIntersects(-20, -20, 20, 20, Txyvalues{{-20, 20}}, true));
  EXPECT_TRUE(b.cutU.empty());
  EXPECT_TRUE(b.isOutside);
}

TEST(Box, ClipPolygon) {
  // the crossings are inserted and the corners outside pulled onto the box along their lines
  // to its centre
  Tbox b = box10();
  TpolyXyValues tri{Txyvalues{{5, 5}, {15, 5}, {5, 15}, {5, 5}}};
  EXPECT_TRUE(b.clipPolygon(tri, 5, 5, 15, 15));
  ASSERT_EQ(tri.size(), 1u);
  EXPECT_EQ(tri[0], (Txyvalues{{5, 5}, {10, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 10}, {5, 5}}));
  // a segment that crosses two edges gets both points, in order along it
  TpolyXyValues across{Txyvalues{{5, 5}, {-5, 5}, {15, 5}, {5, 5}}};
  EXPECT_TRUE(b.clipPolygon(across, -5, 5, 15, 5));
  EXPECT_EQ(across[0], (Txyvalues{{5, 5}, {0, 5}, {0, 5}, {0, 5}, {10, 5}, {10, 5}, {10, 5}, {5, 5}}));
  // bounds within the box: nothing to do
  TpolyXyValues inside{Txyvalues{{1, 1}, {1, 2}, {2, 2}, {1, 1}}};
  EXPECT_FALSE(b.clipPolygon(inside, 1, 1, 2, 2));
  EXPECT_EQ(inside[0].size(), 4u);
  // a hole wholly outside is dropped; an outer ring wholly outside empties the polygon, also
  // one that surrounds the box without a point inside it
  TpolyXyValues far{S, Txyvalues{{20, 20}, {22, 20}, {22, 22}, {20, 22}, {20, 20}}};
  EXPECT_TRUE(b.clipPolygon(far, 0, 0, 22, 22));
  EXPECT_EQ(far.size(), 1u);
  TpolyXyValues away{Txyvalues{{20, 20}, {20, 30}, {30, 30}, {30, 20}, {20, 20}}};
  EXPECT_TRUE(b.clipPolygon(away, 20, 20, 30, 30));
  EXPECT_TRUE(away.empty());
  TpolyXyValues around{Txyvalues{{-5, -5}, {-5, 50}, {50, 50}, {50, -5}, {-5, -5}}};
  EXPECT_TRUE(b.clipPolygon(around, -5, -5, 50, 50));
  EXPECT_TRUE(around.empty());
}

TEST(Hits, PointProbesOnLines) {
  TlineMan lm;
  const Txyvalues l{{0, 0}, {10, 0}, {10, 10}};
  ASSERT_TRUE(lm.PointHit(l, 10.05, 0.02, 0.1));
  EXPECT_EQ(lm.hit().hittype, 6);
  EXPECT_EQ(lm.hit().u, 0);
  EXPECT_EQ(lm.hit().x, 10);
  EXPECT_EQ(lm.hit().vertex, 1);
  ASSERT_TRUE(lm.PointHit(l, 0.05, 0, 0.1));
  EXPECT_EQ(lm.hit().hittype, 14);
  ASSERT_TRUE(lm.PointHit(l, 10, 10.05, 0.1));
  EXPECT_EQ(lm.hit().hittype, 22);
  ASSERT_TRUE(lm.PointHit(l, 5, 0.05, 0.1));
  EXPECT_EQ(lm.hit().hittype, 2);
  EXPECT_EQ(lm.hit().x, 5);
  EXPECT_EQ(lm.hit().y, 0);
  EXPECT_TRUE(lm.snaptocorners);
  EXPECT_FALSE(lm.PointHit(l, 5, 5, 0.1));
  Txyvalues oneSegment{{0, 0}, {10, 0}};
  ASSERT_TRUE(lm.PointHit(oneSegment, 10, 0, 0.1));
  EXPECT_EQ(lm.hit().hittype, 22);
}

TEST(Hits, ObjectProbes) {
  TlineMan& lm = theLineMan();
  const TpolyXyValues poly{S, H};
  const TpolyXyValues line{Txyvalues{{0, 20}, {10, 20}}};
  const TpolyXyValues point{Txyvalues{{3, 3}}};

  EXPECT_TRUE(lm.CircleHit(poly, 6, 0, 0, 0, 0, 2, 2, 0.5));
  EXPECT_EQ(lm.hit().hittype, 1);
  EXPECT_EQ(lm.hit().x, 2);
  EXPECT_EQ(lm.hit().obType, 6);
  EXPECT_EQ(lm.hit().xy, poly);
  EXPECT_FALSE(lm.CircleHit(poly, 6, 0, 0, 0, 0, 5, 5, 0.5));   // inside the hole
  EXPECT_EQ(lm.hit().hittype, 0);
  EXPECT_TRUE(lm.CircleHit(poly, 6, 0, 0, 0, 0, 4.2, 5, 0.5));  // near the hole's edge
  EXPECT_EQ(lm.hit().loop, 1);
  EXPECT_TRUE(lm.CircleHit(point, 1, 0, 0, 0, 0, 3.2, 3, 0.5));
  EXPECT_EQ(lm.hit().hittype, 36);
  EXPECT_FALSE(lm.CircleHit(point, 77, 0, 0, 0, 0, 3, 3, 0.5));  // unknown types are never hit
  EXPECT_TRUE(lm.CircleHit(poly, 101, 0, 0, 0, 0, 2, 2, 0.5));
  // the object's box, when given, decides first
  EXPECT_FALSE(lm.CircleHit(poly, 6, 100, 100, 110, 110, 2, 2, 0.5));

  EXPECT_TRUE(lm.BoxHit(line, 2, 0, 0, 0, 0, -1, 19, 1, 21));   // holds the first point
  EXPECT_TRUE(lm.BoxHit(line, 2, 0, 0, 0, 0, 4, 19, 6, 21));    // the line passes through
  EXPECT_FALSE(lm.BoxHit(line, 2, 0, 0, 0, 0, 4, 21, 6, 22));
  EXPECT_TRUE(lm.BoxHit(poly, 6, 0, 0, 0, 0, 1, 1, 2, 2));
  EXPECT_EQ(lm.hit().hittype, 1);
  EXPECT_EQ(lm.hit().x, 1.5);
  EXPECT_FALSE(lm.BoxHit(poly, 6, 0, 0, 0, 0, 4.5, 4.5, 5.5, 5.5));
  EXPECT_EQ(lm.lastx, 5);

  const TpolyXyValues probe{Txyvalues{{-1, 19}, {-1, 21}, {1, 21}, {1, 19}, {-1, 19}}};
  EXPECT_TRUE(lm.PolyHit(line, 2, 0, 0, 0, 0, probe));
  EXPECT_TRUE(lm.PolyHit(point, 1, 0, 0, 0, 0, TpolyXyValues{S}));
  EXPECT_TRUE(lm.PolyHit(poly, 6, 0, 0, 0, 0, TpolyXyValues{Txyvalues{{1, 1}, {1, 2}, {2, 2}, {1, 1}}}));
  EXPECT_EQ(lm.hit().hittype, 1);
  const TpolyXyValues crossing{Txyvalues{{-1, 5}, {-1, 6}, {1, 6}, {1, 5}, {-1, 5}}};
  EXPECT_TRUE(lm.PolyHit(poly, 6, 0, 0, 0, 0, crossing));
  // a ring met by an area probe is recorded by its ring only; the hit type stays 0
  EXPECT_EQ(lm.hit().hittype, 0);
  EXPECT_EQ(lm.hit().loop, 0);

  EXPECT_TRUE(lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{1, 1}, {2, 2}}, 0));   // runs inside
  EXPECT_TRUE(lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{-1, 5}, {5, 5}}, 0));  // crosses a ring
  EXPECT_EQ(lm.hit().hittype, 0);   // the line test records its result and object only
  EXPECT_FALSE(lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{-1, -1}, {-1, 11}}, 0));
  EXPECT_TRUE(lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{-1, -1}, {-1, 11}}, 2));
  EXPECT_FALSE(lm.LineHit(poly, 101, 0, 0, 0, 0, Txyvalues{{1, 1}, {2, 2}}, 0));
  EXPECT_FALSE(lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{-1, 5}}, 0));   // one point outside, no segment
  EXPECT_TRUE(lm.LineHit(line, 2, 0, 0, 0, 0, Txyvalues{{5, 15}, {5, 25}}, 0));
  EXPECT_TRUE(lm.LineHit(line, 2, 0, 0, 0, 0, Txyvalues{{0, 21}, {10, 21}}, 2));
  EXPECT_FALSE(lm.LineHit(line, 2, 0, 0, 0, 0, Txyvalues{{0, 21}, {10, 21}}, 0));
  EXPECT_TRUE(lm.LineHit(point, 1, 0, 0, 0, 0, Txyvalues{{0, 3}, {10, 3}}, 0.1));

  EXPECT_TRUE(lm.PointHit(line, 2, 0, 20, 10, 20, 5, 20.05, 0.1));
  EXPECT_FALSE(lm.PointHit(line, 2, 0, 20, 10, 20, 5, 25, 0.1));

  // a probe without points meets nothing and says so, whatever the last test hit
  for (int probeKind = 0; probeKind < 2; ++probeKind) {
    ASSERT_TRUE(lm.CircleHit(poly, 6, 0, 0, 0, 0, 2, 2, 0.5));
    ASSERT_EQ(lm.hit().hittype, 1);
    EXPECT_FALSE(probeKind == 0 ? lm.PolyHit(poly, 6, 0, 0, 0, 0, TpolyXyValues{})
                                : lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{}, 1));
    EXPECT_EQ(lm.hit().hittype, 0) << probeKind;
  }
}

TEST(Box, SegmentsCrossWithTheirFractions) {
  Tbox b = box10();
  struct Case {
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool cross;
    double ua, ub;
  } cases[] = {
      {0, 0, 4, 4, 0, 4, 4, 0, true, 0.5, 0.5},    // an X
      {0, 0, 10, 0, 2, -1, 2, 3, true, 0.2, 0.25},  // through at a fifth and a quarter
      {0, 0, 10, 0, 10, 0, 10, 5, true, 1, 0},      // end on end counts
      {0, 0, 10, 0, 11, -1, 11, 1, false, 0, 0},    // beyond the end
      {0, 0, 10, 0, 0, 1, 10, 1, false, 0, 0},      // parallel
  };
  for (const Case& c : cases) {
    double ua = -9, ub = -9;
    EXPECT_EQ(b.linesCross(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, ua, ub), c.cross) << c.x3 << "," << c.y3;
    if (c.cross) {
      EXPECT_NEAR(ua, c.ua, 1e-12) << c.x3 << "," << c.y3;
      EXPECT_NEAR(ub, c.ub, 1e-12) << c.x3 << "," << c.y3;
    }
  }
}

TEST(Hits, TheListFindsHitsByObjectIndexAndType) {
  ThitList list;
  const struct {
    int32_t uid, index, obType;
  } recs[] = {{7, 3, 6}, {9, 5, 2}, {7, 8, 1}};
  for (const auto& r : recs) {
    Thitrec& h = list[list.add()];
    h.uid = r.uid;
    h.index = r.index;
    h.obType = r.obType;
  }
  EXPECT_EQ(list.IndexOf(7), 0);   // the first of two hits on one object
  EXPECT_EQ(list.IndexOf(9), 1);
  EXPECT_EQ(list.IndexOf(4), -1);
  for (int32_t index : {3, 5, 8}) EXPECT_TRUE(list.inList(index)) << index;
  EXPECT_FALSE(list.inList(7));   // a uid, not an index
  for (int32_t type : {1, 2, 6}) EXPECT_TRUE(list.IncludesObType(type)) << type;
  EXPECT_FALSE(list.IncludesObType(101));
  list.clear();
  EXPECT_EQ(list.IndexOf(7), -1);
  EXPECT_FALSE(list.inList(3));
  EXPECT_FALSE(list.IncludesObType(6));
}
