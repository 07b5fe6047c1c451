#include "geometry/r_Geom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
// clockwise square from (x, y) with side s
Txyvalues cw(double x, double y, double s) { return Txyvalues{{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}}; }
Txyvalues acw(double x, double y, double s) {
  Txyvalues r = cw(x, y, s);
  std::reverse(r.begin(), r.end());
  return r;
}
double areaOf(TlineMan& lm, const Txyvalues& r) { return lm.area(r); }
}  // namespace

TEST(LineManNest, CheckPolygon) {
  TlineMan lm;
  TpolyXyValues none;
  lm.CheckPolygon(none);
  EXPECT_TRUE(none.empty());
  TpolyXyValues flat{{{0, 0}, {1, 0}, {0, 0}}, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}};
  lm.CheckPolygon(flat);
  EXPECT_TRUE(flat.empty());

  // two disjoint squares, small first, both anticlockwise
  TpolyXyValues two{acw(0, 0, 2), acw(10, 10, 3)};
  lm.CheckPolygon(two);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(areaOf(lm, two[0]), 9);
  EXPECT_EQ(areaOf(lm, two[1]), 4);

  // a hole given clockwise and before its outer ring, a second hole after; unclosed rings
  Txyvalues outer = acw(0, 0, 10);
  outer.pop_back();
  TpolyXyValues rings{cw(1, 1, 2), outer, cw(5, 5, 2)};
  lm.CheckPolygon(rings);
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(areaOf(lm, rings[0]), 100);
  EXPECT_EQ(rings[0].front(), rings[0].back());
  EXPECT_EQ(areaOf(lm, rings[1]), -4);
  EXPECT_EQ(rings[1].front(), (xyrec{1, 1}));   // input order among the holes
  EXPECT_EQ(areaOf(lm, rings[2]), -4);

  // an island in a hole is an outer ring of its own, listed by area, with its own hole
  TpolyXyValues nested{cw(0, 0, 10), cw(1, 1, 8), cw(2, 2, 6), cw(4, 4, 1), cw(20, 20, 7)};
  lm.CheckPolygon(nested);
  ASSERT_EQ(nested.size(), 5u);
  std::vector<double> areas;
  for (const auto& r : nested) areas.push_back(areaOf(lm, r));
  EXPECT_EQ(areas, (std::vector<double>{100, -64, 49, 36, -1}));

  // a ring whose first vertex lies on another's edge is not inside it
  TpolyXyValues touching{cw(0, 0, 4), Txyvalues{{0, 1}, {1, 2}, {2, 1}, {1, 0.5}, {0, 1}}};
  lm.CheckPolygon(touching);
  EXPECT_GT(areaOf(lm, touching[1]), 0);
  // equal areas never nest
  TpolyXyValues equal{cw(0, 0, 2), cw(0, 0, 2)};
  lm.CheckPolygon(equal);
  EXPECT_GT(areaOf(lm, equal[1]), 0);

  TpolyXyValues orient{acw(0, 0, 1), acw(5, 5, 3), cw(6, 6, 1)};
  lm.CheckClockwiseAndOrder(orient);
  EXPECT_EQ(areaOf(lm, orient[0]), 9);
  EXPECT_EQ(areaOf(lm, orient[1]), -1);
  EXPECT_EQ(areaOf(lm, orient[2]), -1);
  TpolyXyValues orient2{acw(0, 0, 1), cw(5, 5, 3)};
  lm.CheckClockwise(orient2);
  EXPECT_EQ(areaOf(lm, orient2[0]), 1);
  EXPECT_EQ(areaOf(lm, orient2[1]), -9);
}

TEST(LineManNest, ParentPolys) {
  TlineMan lm;
  TpolyPolyXYvalues polys;
  TpolyXyValues one{acw(0, 0, 2)};
  lm.ParentPolys(one, polys);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(areaOf(lm, polys[0][0]), 4);
  EXPECT_EQ(areaOf(lm, one[0]), 4);   // the caller's loop is turned too

  TpolyXyValues abc{cw(0, 0, 10), acw(1, 1, 8), cw(2, 2, 6)};
  lm.ParentPolys(abc, polys, false);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[0].size(), 2u);
  EXPECT_EQ(areaOf(lm, polys[0][0]), 100);
  EXPECT_EQ(areaOf(lm, polys[0][1]), -64);
  EXPECT_EQ(areaOf(lm, polys[1][0]), 64);
  EXPECT_EQ(areaOf(lm, polys[1][1]), -36);
  lm.ParentPolys(abc, polys, true);
  EXPECT_EQ(polys.size(), 3u);
  // a loop touching its container's edge at its first vertex still nests by its test point
  TpolyXyValues touch{cw(0, 0, 4), Txyvalues{{0, 1}, {1, 2}, {2, 1}, {1, 0.5}, {0, 1}}};
  lm.ParentPolys(touch, polys, false);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].size(), 2u);
  // a loop with no x-increasing segment has no test point and stays alone
  TpolyXyValues vertical{cw(0, 0, 4), Txyvalues{{1, 1}, {1, 2}, {1, 1}}};
  lm.ParentPolys(vertical, polys, false);
  EXPECT_EQ(polys.size(), 2u);
  TpolyXyValues empty;
  lm.ParentPolys(empty, polys);
  EXPECT_TRUE(polys.empty());
}

TEST(LineManStitch, PiecesIntoLinesAndLoops) {
  TlineMan lm;
  TpolyXyValues single{{{0, 0}, {1, 0}, {0, 1e-9}}};
  lm.StitchLines(single);
  EXPECT_EQ(single[0].size(), 3u);   // one line is left as it is

  // three sides of a triangle in mixed order and orientation close into one ring
  TpolyXyValues tri{{{1, 0}, {0, 0}}, {{0.5, 1}, {1, 0}}, {{0.5, 1}, {0, 0}}};
  lm.StitchLines(tri);
  ASSERT_EQ(tri.size(), 1u);
  EXPECT_EQ(tri[0].size(), 4u);
  EXPECT_EQ(tri[0].front(), tri[0].back());
  EXPECT_NE(lm.area(tri[0]), 0);

  TpolyXyValues gap{{{0, 0}, {1, 0}}, {{1.5, 0}, {2, 0}}};
  lm.StitchLines(gap);
  EXPECT_EQ(gap.size(), 2u);
  lm.StitchLines(gap, 1);
  ASSERT_EQ(gap.size(), 1u);
  EXPECT_EQ(gap[0].size(), 4u);   // both points of an inexact joint stay

  // three pieces meeting at one point are not joined there; their other ends still join
  TpolyXyValues star{{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {-1, 0}}, {{-1, 0}, {-2, 0}}};
  lm.StitchLines(star);
  EXPECT_EQ(star.size(), 3u);

  // box edge: pieces meeting on the edge stay apart
  TpolyXyValues edge{{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}};
  lm.StitchLines(edge, 0, 0, 10, 10, 0.001);
  EXPECT_EQ(edge.size(), 2u);
  TpolyXyValues inside{{{1, 1}, {5, 5}}, {{5, 5}, {6, 1}}};
  lm.StitchLines(inside, 0, 0, 10, 10, 0.001);
  EXPECT_EQ(inside.size(), 1u);
  TpolyXyValues onX{{{1, 1}, {5, 5}}, {{5, 5}, {6, 1}}};
  lm.StitchLinesOnXedge(onX, 0, 0.001);
  EXPECT_EQ(onX.size(), 2u);
  TpolyXyValues onX2{{{0, 1}, {0, 5}}, {{0, 5}, {0, 8}}};
  lm.StitchLinesOnXedge(onX2, 0, 0.001);
  EXPECT_EQ(onX2.size(), 1u);
  TpolyXyValues onY{{{1, 3}, {5, 3}}, {{5, 3}, {8, 3}}};
  lm.StitchLinesOnYedge(onY, 3, 0.001);
  EXPECT_EQ(onY.size(), 1u);

  // a closed ring touching the start of a later line comes out once, inside that line
  TpolyXyValues ringAndTail{cw(0, 0, 1), {{0, 0}, {-3, -3}}, {{50, 50}, {60, 60}}};
  lm.StitchLines(ringAndTail);
  ASSERT_EQ(ringAndTail.size(), 2u);
  EXPECT_EQ(ringAndTail[0], (Txyvalues{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {-3, -3}}));

  // a single point is closed in itself: it absorbs no neighbour and none absorbs it
  TpolyXyValues dot{{{1, 0}}, {{1, 0}, {2, 0}}, {{5, 5}, {6, 6}}};
  lm.StitchLines(dot);
  ASSERT_EQ(dot.size(), 3u);
  EXPECT_EQ(dot[0], (Txyvalues{{1, 0}}));
  EXPECT_EQ(dot[1], (Txyvalues{{1, 0}, {2, 0}}));

  TpolyXyValues snapped{{{12.6, -12.6}}};
  lm.snapOrdinates(snapped, 0.25);
  EXPECT_EQ(snapped[0][0], (xyrec{12.5, -12.5}));
}

TEST(LineManManifold, CuttingOutlines) {
  TlineMan lm;
  TpolyPolyXYvalues results;
  lm.MakeManifold(0, 0, 10, 10, TpolyXyValues{}, results);
  EXPECT_TRUE(results.empty());
  TpolyXyValues chain{{{0, 5}, {10, 5}}};
  lm.MakeManifold(0, 0, 10, 10, chain, results);
  ASSERT_EQ(results.size(), 2u);
  double total = 0;
  for (const auto& p : results) {
    EXPECT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(lm.area(p[0]), 50);
    total += lm.area(p);
  }
  EXPECT_DOUBLE_EQ(total, 100);
  // with a closed chain inside one half: that half with a hole, and the chain's interior
  TpolyXyValues chains{{{0, 5}, {10, 5}}, cw(2, 6, 2)};
  lm.MakeManifold(0, 0, 10, 10, chains, results);
  ASSERT_EQ(results.size(), 3u);
  total = 0;
  int withHole = 0;
  for (const auto& p : results) {
    total += lm.area(p);
    withHole += p.size() == 2;
  }
  EXPECT_DOUBLE_EQ(total, 100);
  EXPECT_EQ(withHole, 1);
  // a chain that does not reach the edge on both sides cuts nothing
  lm.MakeManifold(0, 0, 10, 10, TpolyXyValues{{{0, 5}, {5, 5}}}, results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_DOUBLE_EQ(lm.area(results[0]), 100);
  // an ellipse cut through its middle
  lm.MakeManifold(0, 0, 10, 5, 64, TpolyXyValues{{{-20, 0}, {20, 0}}}, results);
  EXPECT_EQ(results.size(), 1u);   // the chain's ends lie off the outline: no cut
  lm.MakeManifold(0, 0, 10, 5, 64, TpolyXyValues{{{0, 5}, {0, -5}}}, results);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(lm.area(results[0]), lm.area(results[1]), 1e-9);
  // an ellipse of no steps has no outline, and nothing that is no number comes out
  lm.MakeManifold(0, 0, 10, 5, 0, TpolyXyValues{{{0, 5}, {0, -5}}}, results);
  for (const auto& p : results)
    for (const auto& ring : p)
      for (const auto& q : ring) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));

  // the polygon form keeps the polygon without chains and cuts it with one
  TpolyXyValues poly{cw(0, 0, 10), acw(4, 4, 2)};
  lm.MakeManifold(poly, TpolyXyValues{}, results);
  ASSERT_EQ(results.size(), 1u);
  // the hole the chain does not reach nests into its part and, the inner islands being kept,
  // comes out as a polygon of its own as well
  lm.MakeManifold(poly, TpolyXyValues{{{0, 2}, {10, 2}}}, results);
  ASSERT_EQ(results.size(), 3u);
  total = 0;
  for (const auto& p : results) total += lm.area(p);
  EXPECT_DOUBLE_EQ(total, 96 + 4);   // the two parts, and the hole once more as its own polygon
  lm.MakeManifold(poly, TpolyXyValues{cw(1, 1, 1)}, results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].size(), 3u);   // the closed chain joins as a further ring
}
