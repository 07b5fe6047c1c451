#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clip.h"
#include "geometry/r_base_view.h"
#include "topology_support.h"

#include <gtest/gtest.h>

TEST(Clipper, PointsAndLines) {
  Tclipper c;
  const Txyvalues ring = cwSquare(0, 0, 10);
  EXPECT_EQ(c.clipToLoop(ring, TpolyXyValues{Txyvalues{{5, 5}}}, 1), clipInside);
  EXPECT_EQ(c.clipToLoop(ring, TpolyXyValues{Txyvalues{{5, 12}}}, 20), clipOutside);
  EXPECT_EQ(c.clipToLoop(ring, TpolyXyValues{Txyvalues{{500, 500}}}, 1), clipOutside);
  EXPECT_EQ(c.clipToLoop(ring, TpolyXyValues{Txyvalues{{5, 5}}}, 99), clipNothing);
  // a line crossing the ring once: the piece inside
  ASSERT_EQ(c.clipToLoop(ring, TpolyXyValues{Txyvalues{{5, 5}, {15, 5}}}, 2), clipCut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_EQ(c.results[0][0], (Txyvalues{{5, 5}, {10, 5}}));
  // through it: the middle piece only
  ASSERT_EQ(c.clipToBox(0, 0, 10, 10, TpolyXyValues{Txyvalues{{-5, 5}, {15, 5}}}, 2), clipCut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_EQ(c.results[0][0], (Txyvalues{{0, 5}, {10, 5}}));
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, TpolyXyValues{Txyvalues{{2, 2}, {3, 3}}}, 2), clipInside);
  EXPECT_EQ(c.cutLine(Txyvalues{{-5, 5}, {15, 5}}, Txyvalues{{5, 0}, {5, 10}}), clipCut);
  EXPECT_EQ(c.results.size(), 2u);
  EXPECT_EQ(c.cutLine(Txyvalues{{-5, 5}, {15, 5}}, Txyvalues{{5, 6}, {5, 10}}), clipOutside);
}

TEST(Clipper, Polygons) {
  Tclipper c;
  shownBoxes.clear();
  // wholly inside the box, enclosing the box
  EXPECT_EQ(c.clipToBox(0, 0, 100, 100, TpolyXyValues{cwSquare(10, 10, 10)}, 6), clipInside);
  ASSERT_EQ(c.clipToBox(10, 10, 20, 20, TpolyXyValues{cwSquare(0, 0, 100), ccwRect(50, 50, 60, 60)}, 6),
            clipAreaInside);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_EQ(c.results[0].size(), 1u);
  EXPECT_DOUBLE_EQ(polyArea(c.results[0]), 100);
  // the clip area inside a hole of the polygon: only the outer ring decides, so the clip ring
  // comes back as the area inside
  ASSERT_EQ(c.clipToBox(52, 52, 58, 58, TpolyXyValues{cwSquare(0, 0, 100), ccwRect(50, 50, 60, 60)}, 6), clipAreaInside);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_DOUBLE_EQ(polyArea(c.results[0]), 36);
  // partly over, the part's seed point on a hole of the object: the part is not kept
  ASSERT_EQ(c.clipToBox(-5, -5, 5, 5, TpolyXyValues{cwSquare(0, 0, 10), ccwRect(2, 2, 3, 3)}, 6), clipCut);
  EXPECT_TRUE(c.results.empty());
  // partly over: the piece inside, with a hole that lies inside the box
  const TpolyXyValues holed{cwSquare(0, 0, 10), ccwRect(1, 1, 2, 2)};
  ASSERT_EQ(c.clipToBox(-5, -5, 5, 5, holed, 6), clipCut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(polyArea(c.results[0]), 25 - 1, 1e-9);
  // a box given by its other two corners clips alike
  ASSERT_EQ(c.clipToBox(5, 5, -5, -5, holed, 6), clipCut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(polyArea(c.results[0]), 25 - 1, 1e-9);
  ASSERT_EQ(c.clipToBox(5, -5, -5, 5, holed, 6), clipCut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(polyArea(c.results[0]), 25 - 1, 1e-9);
  // every polygon clip past the first test tells the number of cut lists
  ASSERT_FALSE(shownBoxes.empty());
  EXPECT_EQ(shownBoxes[0].rfind("u", 0), 0u) << shownBoxes[0];
  // to a polygon with a hole: the object's piece outside the hole
  const TpolyXyValues frame{cwSquare(0, 0, 10), ccwRect(3, 3, 7, 7)};
  ASSERT_EQ(c.clipToPolygon(frame, TpolyXyValues{cwRect(5, -5, 15, 15)}, 6), clipCut);
  EXPECT_NEAR(polysArea(c.results), 50 - 8, 1e-9);
  EXPECT_EQ(c.clipToPolygon(frame, TpolyXyValues{Txyvalues{{5, 5}}}, 1), clipOutside);
  EXPECT_EQ(c.clipToPolygon(frame, TpolyXyValues{Txyvalues{{1, 5}}}, 1), clipInside);
  ASSERT_EQ(c.clipToPolygon(frame, TpolyXyValues{Txyvalues{{-1, 5}, {11, 5}}}, 2), clipCut);
  EXPECT_EQ(c.results.size(), 2u);
  // several lines, none crossing: nothing clipped; the one inside waits in the chains, not the results
  ASSERT_EQ(c.clipToPolygon(frame, TpolyXyValues{Txyvalues{{1, 1}, {2, 1}}, Txyvalues{{4, 4}, {5, 5}}}, 2),
            clipNothing);
  EXPECT_TRUE(c.results.empty());
  ASSERT_EQ(c.chains.size(), 1u);
  EXPECT_EQ(c.chains[0], (Txyvalues{{1, 1}, {2, 1}}));

  // a view: unrotated, the box of the world it shows
  Tview view;
  view.box = TRect{0, 0, 100, 100};
  view.setmp(0.1);
  view.centrex = 5;
  view.centrey = 5;
  ASSERT_EQ(c.clip(view, TpolyXyValues{cwSquare(5, 5, 20)}, 6), clipCut);
  EXPECT_NEAR(polysArea(c.results), 25, 1e-9);
  EXPECT_EQ(c.clip(view, TpolyXyValues{cwSquare(500, 500, 20)}, 6), clipOutside);
  view.rotation = 30;
  ASSERT_EQ(c.clip(view, TpolyXyValues{cwSquare(-50, -50, 100)}, 6), clipAreaInside);
  EXPECT_NEAR(polysArea(c.results), 100, 1e-6);
}

TEST(Clipper, CuttingPolygons) {
  Tclipper c;
  const TpolyXyValues sq{cwSquare(0, 0, 10)};
  ASSERT_EQ(c.cutPolygon(sq, Txyvalues{{5, -1}, {5, 11}}), clipCut);
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(polyArea(c.results[0]), 50, 1e-9);
  EXPECT_NEAR(polyArea(c.results[1]), 50, 1e-9);
  // a closed cutter inside: the polygon with a hole, and the cutter as a polygon
  ASSERT_EQ(c.cutPolygon(sq, ccwRect(2, 2, 4, 4)), clipInside);
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_EQ(c.results[0].size(), 2u);
  EXPECT_LT(ringArea(c.results[0][1]), 0);
  EXPECT_GT(ringArea(c.results[1][0]), 0);
  EXPECT_NEAR(polysArea(c.results), 100, 1e-9);
  EXPECT_EQ(c.cutPolygon(sq, Txyvalues{{2, 2}, {3, 3}}), clipNotCrossed);
  EXPECT_EQ(c.cutPolygon(sq, Txyvalues{{20, 2}, {30, 3}}), clipOutside);
}

// Every form of the cut search gives the positions along each line where the cutter crosses
// it, whether the boxes are given or measured and whether lines come one or many at a time.
TEST(Clipper, CutPositionsInEveryForm) {
  Tclipper c;
  const Txyvalues line{{0, 5}, {10, 5}, {20, 5}};
  const Txyvalues ring = cwSquare(5, 0, 10);   // its sides at x = 5 and x = 15
  const TpolyXyValues lines{line, Txyvalues{{0, 50}, {20, 50}}};
  const TpolyXyValues rings{ring};
  const Tdlist want{0.5, 1.5};
  Tdlist u;
  TpolyDlist all;
  auto both = [&](bool found) {
    EXPECT_TRUE(found);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], want);
    EXPECT_TRUE(all[1].empty());
  };
  EXPECT_TRUE(c.findCuts(line, ring, u));
  EXPECT_EQ(u, want);
  u.clear();
  EXPECT_TRUE(c.findCuts(line, rings, u));
  EXPECT_EQ(u, want);
  all.clear();
  both(c.findCuts(lines, ring, all));
  all.clear();
  both(c.findCuts(lines, rings, all));
  // the cutter's box given
  u.clear();
  EXPECT_TRUE(c.findCuts(5, 0, 15, 10, line, ring, u));
  EXPECT_EQ(u, want);
  u.clear();
  EXPECT_TRUE(c.findCuts(5, 0, 15, 10, line, rings, u));
  EXPECT_EQ(u, want);
  all.clear();
  both(c.findCuts(5, 0, 15, 10, lines, ring, all));
  all.clear();
  both(c.findCuts(5, 0, 15, 10, lines, rings, all));
  // boxes apart: nothing, and said so
  u = want;
  EXPECT_FALSE(c.findCuts(Txyvalues{{100, 100}, {110, 100}}, ring, u));
  EXPECT_TRUE(u.empty());
  EXPECT_TRUE(c.outside);
}
