#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "services/r_base_yo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(LineManCross, SegmentStatusTable) {
  TlineMan lm;
  const double eq = trig->equality;
  struct Case {
    double x1, y1, x2, y2, x3, y3, x4, y4;
    bool assumeBounds, result;
    int status;
    double u1, u2;
  } cases[] = {
      {0, 0, 2, 2, 0, 2, 2, 0, false, true, 192, 0.5, 0.5},            // proper crossing
      {0, 0, 1, 0, 1, -1, 1, 1, false, true, 128, 1, 0.5},             // T at the end of segment 1
      {0, 0, 1, 0, 1 + eq / 2, -1, 1 + eq / 2, 1, true, true, 128, 1 + eq / 2, 0.5},
      {0, 0, 1, 0, 1 + eq / 2, -1, 1 + eq / 2, 1, false, false, 0, 0, 0},
      {0, 0, 1, 0, 1, 0, 2, 1, false, false, 1024, 1, 0},              // shared endpoint
      {0, 0, 1, 0, 0, 0, 2, 1, false, false, 256, 0, 0},
      {0, 0, 1, 0, 2, 1, 0, 0, false, false, 512, 0, 1},
      {0, 0, 1, 0, 2, 1, 1, 0, false, false, 2048, 1, 1},
      {0, 0, 2, 2, 1, 0, 3, 2, false, false, 1, 0, 0},                 // parallel apart
      {0, 0, 1, 0, 0, 1, 1, 1, false, false, 0, 0, 0},                 // boxes apart
      {0, 0, 2, 0, 1, 0, 3, 0, false, true, 38, -0.5, 0.5},            // collinear overlap
      {0, 0, 1, 0, 2, 0, 3, 0, false, false, 0, 0, 0},
      {0, 0, 1, 0, 2, 0, 3, 0, true, false, 2, 2, 3},                  // collinear apart
      {0, 0, 0, 2, 0, 1, 0, 3, false, true, 38, -0.5, 0.5},            // vertical overlap
      {0, 0, 4, 0, 1, 0, 3, 0, false, true, 14, 0.25, 0.75},           // segment 2 inside 1
      {0, 0, 0, 0, 0, 0, 1, 1, false, false, 1024, 1, 0},              // both ends shared: the last pair
      {5, 5, 5, 5, 0, 0, 9, 9, false, false, 0, 0, 0},                 // zero-length on the other
      {0, 0, 4, 0, 2, 0, 2, 0, false, false, 14, 0.5, 0.5},            // zero-length inside: no overlap
  };
  for (const auto& c : cases) {
    lm.assumeBounds = c.assumeBounds;
    int32_t status = -1;
    bool r = lm.linesCross(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, status);
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " x " << c.x3 << ","
                                    << c.y3 << "-" << c.x4 << "," << c.y4);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(status, c.status);
    if (c.status > 0) {
      EXPECT_NEAR(lm.u1, c.u1, 1e-12);
      EXPECT_NEAR(lm.u2, c.u2, 1e-12);
    }
  }
  lm.assumeBounds = false;
  EXPECT_TRUE(lm.linesCross(0, 0, 2, 2, 0, 2, 2, 0));
  EXPECT_EQ(lm.crossstatus, 192);
  EXPECT_EQ(lm.xc(), 1);
  EXPECT_EQ(lm.yc(), 1);
  EXPECT_FALSE(lm.linesCross(0, 0, 1, 0, 1, 0, 2, 1));
  EXPECT_EQ(lm.xc(), 1);
  EXPECT_EQ(lm.yc(), 0);
  // not numbers never cross
  EXPECT_FALSE(lm.linesCross(0, 0, NAN, 2, 0, 2, 2, 0));
}

TEST(LineManCross, SegmentAgainstLines) {
  TlineMan lm;
  // a zig-zag crossed twice by the segment (0,1)-(10,1)
  Txyvalues zig{{8, 0}, {8, 2}, {2, 2}, {2, 0}};
  EXPECT_TRUE(lm.linescross(0, 1, 10, 1, zig));
  EXPECT_EQ(lm.xc(), 8);   // the first in line order
  EXPECT_TRUE(lm.linescross(0, 1, 10, 1, zig, 0, 3, true));
  EXPECT_EQ(lm.xc(), 2);   // the nearest to the segment's start
  EXPECT_FALSE(lm.linescross(0, 1, 10, 1, zig, 1, 2));
  // a range reaching past the line is held to its vertices
  EXPECT_TRUE(lm.linescross(0, 1, 10, 1, zig, -5, 99));
  EXPECT_EQ(lm.xc(), 8);
  EXPECT_TRUE(lm.linescross(0, 1, 10, 1, zig, -5, 99, true));
  EXPECT_EQ(lm.xc(), 2);

  Tdlist u;
  Txyvalues ring{{2, -1}, {2, 1}, {8, 1}, {8, -1}, {2, -1}};
  EXPECT_TRUE(lm.linesCross(0, 0, 10, 0, ring, u));
  EXPECT_EQ(u, (Tdlist{0.2, 0.8}));
  // through a shared vertex: listed once
  Txyvalues tent{{0, -1}, {5, 0}, {10, -1}};
  EXPECT_TRUE(lm.linesCross(5, -5, 5, 5, tent, u));
  EXPECT_EQ(u, (Tdlist{0.5}));
  TpolyXyValues rings{ring, Txyvalues{{4, -2}, {4, 2}}};
  EXPECT_TRUE(lm.linesCross(0, 0, 10, 0, rings, u));
  EXPECT_EQ(u, (Tdlist{0.2, 0.4, 0.8}));
}

TEST(LineManCross, TwoLines) {
  TlineMan lm;
  Txyvalues a{{0, 0}, {4, 4}, {8, 0}};
  Txyvalues b{{0, 2}, {8, 2}};
  EXPECT_TRUE(lm.linescross(a, b));
  EXPECT_FALSE(lm.linescross(a, Txyvalues{{0, 10}, {8, 10}}));
  Tdlist ca, cb;
  EXPECT_TRUE(lm.linescross(a, b, ca, cb));
  EXPECT_EQ(ca, (Tdlist{0.5, 1.5}));
  EXPECT_EQ(cb, (Tdlist{0.25, 0.75}));
  // sharing a stretch: the overlap's ends on both
  Txyvalues c{{0, 0}, {4, 0}};
  Txyvalues d{{2, 0}, {6, 0}};
  EXPECT_TRUE(lm.linescross(c, d, ca, cb));
  EXPECT_EQ(ca, (Tdlist{0.5, 1}));
  EXPECT_EQ(cb, (Tdlist{0, 0.5}));   // the end of c before d's start counts as d's start
}

TEST(LineManNear, PointsAndSegments) {
  TlineMan lm;
  double u, xc, yc;
  bool right;
  EXPECT_EQ(TlineMan::DistanceToInfiniteLine(0, 1, 0, 0, 1, 0, u, xc, yc, right), 1);
  EXPECT_FALSE(right);
  EXPECT_EQ(xc, 0);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(TlineMan::DistanceToInfiniteLine(0, -1, 0, 0, 1, 0, u, xc, yc, right), 1);
  EXPECT_TRUE(right);
  EXPECT_EQ(TlineMan::DistanceToInfiniteLine(5, 0, 0, 0, 1, 0, u, xc, yc), 0);
  EXPECT_EQ(TlineMan::DistanceToInfiniteLine(3, 4, 1, 1, 1, 1, u, xc, yc), 0);   // a line of no length
  EXPECT_EQ(xc, 1);

  EXPECT_DOUBLE_EQ(TlineMan::DistanceTo(2, 1, 0, 0, 1, 0, u, xc, yc), std::sqrt(2.0));
  EXPECT_EQ(u, 1);
  EXPECT_EQ(TlineMan::DistanceTo(-1, 0, 0, 0, 1, 0, u, xc, yc), 1);
  EXPECT_EQ(u, 0);

  EXPECT_TRUE(lm.PointOnLine(0.5, 0.05, 0, 0, 1, 0, 0.1, u));
  EXPECT_EQ(u, 0.5);
  EXPECT_DOUBLE_EQ(lm.vc(), 0.05);
  EXPECT_FALSE(lm.PointOnLine(1.05, 0, 0, 0, 1, 0, 0.1, u));
  EXPECT_FALSE(lm.PointOnLine(1, 1, 1, 1, 1, 1, 0.1, u));   // a segment of no length
  lm.snaptocorners = true;
  EXPECT_TRUE(lm.PointOnLine(1.05, 0, 0, 0, 1, 0, 0.1, u));
  EXPECT_EQ(u, 1);
  EXPECT_NEAR(lm.vc(), 0.05, 1e-12);
  EXPECT_TRUE(lm.PointOnInfiniteLine(7, 0.01, 0, 0, 1, 0, 0.1, u));
  EXPECT_EQ(u, 7);
}

TEST(LineManNear, PointOnPolylineWithCornerSnapping) {
  TlineMan lm;
  const Txyvalues l{{0, 0}, {1, 0}, {1, 1}};
  int32_t vertex = -1;
  double u = -1;
  lm.snaptocorners = true;
  ASSERT_TRUE(lm.PointOnLine(0.02, 0.02, 0.1, l, vertex, u));
  EXPECT_EQ(vertex, 0);
  EXPECT_EQ(u, 0);
  ASSERT_TRUE(lm.PointOnLine(0.5, 0.02, 0.1, l, vertex, u));
  EXPECT_EQ(vertex, 0);
  EXPECT_EQ(u, 0.5);
  EXPECT_NEAR(lm.vc(), 0.02, 1e-12);
  ASSERT_TRUE(lm.PointOnLine(0.95, 0.01, 0.1, l, vertex, u));
  EXPECT_EQ(vertex, 1);
  EXPECT_EQ(u, 0);
  EXPECT_NEAR(lm.xc(), 0.95, 1e-12);
  EXPECT_NEAR(lm.yc(), 0, 1e-12);
  EXPECT_NEAR(lm.vc(), 0.01, 1e-12);
  EXPECT_FALSE(lm.PointOnLine(3, 3, 0.1, l, vertex, u));
  EXPECT_EQ(lm.vc(), 0.1);

  // a closed ring: a hit at the closing vertex is vertex 0
  TlineMan plain;
  const Txyvalues ring{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  ASSERT_TRUE(plain.PointOnLine(0.5, 0, 0.01, ring, vertex, u));
  EXPECT_EQ(vertex, 3);
  EXPECT_EQ(u, 0.5);
  ASSERT_TRUE(plain.PointOnLine(0, 0, ring, vertex, u));
  EXPECT_EQ(vertex, 0);

  // collecting hits: the nearest is chosen
  Txyzvalues vud;
  int32_t closest = -1;
  ASSERT_TRUE(lm.PointOnLine(0.97, 0.5, 0.1, l, vud, closest));
  EXPECT_EQ(vud.size(), 1u);
  EXPECT_EQ(vud[closest].x, 1);
  ASSERT_TRUE(lm.PointOnLine(0.98, 0.02, 0.1, l, vud, closest));
  EXPECT_EQ(vud[closest].x, 1);   // vertex 1 within snap wins
  EXPECT_EQ(vud[closest].y, 0);

  double snap = 1;
  EXPECT_TRUE(lm.PointOnVertex(0.5, 0.5, snap, Txyvalues{{0, 0}, {1, 1}, {0, 1}}, vertex));
  EXPECT_EQ(vertex, 2);   // three at the same distance: the last wins
}

TEST(LineManNear, RingsAndInsertion) {
  TlineMan lm;
  const Txyvalues s1{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const Txyvalues s2{{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}};
  int32_t loop = -1, vertex = -1;
  double u = 0;
  EXPECT_TRUE(lm.PointOnLine(5.5, 6, 0.01, TpolyXyValues{s1, s2}, loop, vertex, u));
  EXPECT_EQ(loop, 1);
  EXPECT_EQ(vertex, 1);
  EXPECT_FALSE(lm.PointOnLine(3, 3, 0.01, TpolyXyValues{s1, s2}, loop, vertex, u));
  EXPECT_EQ(loop, 2);

  TpolyXyValues rings{s1};
  EXPECT_TRUE(lm.insertVertex(0.5, 0, 0.01, rings));
  EXPECT_EQ(rings[0], (Txyvalues{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5, 0}, {0, 0}}));
  EXPECT_FALSE(lm.insertVertex(1, 0, 0.01, rings));
  EXPECT_EQ(rings[0].size(), 6u);

  double xc, yc;
  EXPECT_DOUBLE_EQ(lm.DistanceTo(3, 0.5, TpolyXyValues{s1, s2}, loop, u, xc, yc), 2);
  EXPECT_EQ(loop, 0);
  EXPECT_EQ(lm.DistanceTo(1, 1, Txyvalues{}), 2147483647.0);
  EXPECT_TRUE(lm.DistanceLessThan(3, 0.5, TpolyXyValues{s1, s2}, 2.5));
  EXPECT_FALSE(lm.DistanceLessThan(3, 0.5, TpolyXyValues{s1, s2}, 1.5));
  EXPECT_TRUE(lm.DistanceLessThan(3, 3, Txyvalues{{3, 2}}, 1.5));   // a line of one point

  double ua, xa, ya, ub, xb, yb, d = 10;
  EXPECT_TRUE(lm.DistanceLessThan(Txyvalues{{0, 0}, {2, 2}}, Txyvalues{{0, 2}, {2, 0}}, ua, xa, ya, ub, xb, yb, d));
  EXPECT_DOUBLE_EQ(d, std::sqrt(2.0));   // vertex distances only, although the lines cross
  int32_t la, lb;
  EXPECT_DOUBLE_EQ(lm.DistanceTo(TpolyXyValues{s1}, TpolyXyValues{s2}, la, ua, xa, ya, lb, ub, xb, yb),
                   std::sqrt(32.0));
}

TEST(LineManCross, DebugShowsTheCrossingParameters) {
  TlineMan lm;
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 0;
  };
  lm.debug = true;
  lm.linesCross(0, 0, 2, 2, 0, 2, 2, 0);
  lm.linesCross(0, 0, 2, 0, 1, 0, 3, 0);
  lm.debug = false;
  lm.linesCross(0, 0, 2, 2, 0, 2, 2, 0);
  onMessageBox = nullptr;
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("0.5"), std::string::npos);
  EXPECT_EQ(shown[1], "a1");
  EXPECT_EQ(shown[2], "a2");
}

// The remaining forms over rings and in space: the first ring closer than d, the shortest over
// all rings, and the line-to-line forms made of them.
TEST(LineManNear, RingFormsAndTheLineInSpace) {
  TlineMan lm;
  const Txyvalues s1{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const Txyvalues s2{{3, 0}, {3, 1}, {4, 1}, {4, 0}, {3, 0}};
  int32_t loop = -1;
  double u = 0, xc = 0, yc = 0, d = 5;
  // the first ring closer than d wins, even when a later one is closer still
  ASSERT_TRUE(lm.DistanceLessThan(2.2, 0.5, TpolyXyValues{s1, s2}, loop, u, xc, yc, d));
  EXPECT_EQ(loop, 0);
  EXPECT_DOUBLE_EQ(d, 1.2);
  EXPECT_EQ(xc, 1);
  d = 0.5;
  EXPECT_FALSE(lm.DistanceLessThan(2.2, 0.5, TpolyXyValues{s1, s2}, loop, u, xc, yc, d));
  EXPECT_DOUBLE_EQ(lm.DistanceTo(2.2, 0.5, TpolyXyValues{s1, s2}), 0.8);   // the shortest over all

  double ua, xa, ya, ub, xb, yb;
  EXPECT_DOUBLE_EQ(lm.DistanceTo(s1, s2, ua, xa, ya, ub, xb, yb), 2);
  EXPECT_EQ(xa, 1);
  EXPECT_EQ(xb, 3);
  EXPECT_TRUE(lm.DistanceLessThan(Txyvalues{{1.5, 5}, {1.5, 0.5}}, TpolyXyValues{s1, s2}, 1.6));
  EXPECT_FALSE(lm.DistanceLessThan(Txyvalues{{1.5, 5}, {1.5, 3}}, TpolyXyValues{s1, s2}, 1.6));

  // snap of the trig equality: only a point on the segment itself
  EXPECT_TRUE(lm.PointOnLine(0.25, 0, 0, 0, 1, 0, u));
  EXPECT_EQ(u, 0.25);
  EXPECT_FALSE(lm.PointOnLine(0.25, 0.01, 0, 0, 1, 0, u));

  // in space: the foot of (1, 1, 1) on the z axis
  double zc = 0;
  EXPECT_DOUBLE_EQ(TlineMan::DistanceToInfiniteLine(1, 1, 1, 0, 0, 0, 0, 0, 2, u, xc, yc, zc), std::sqrt(2.0));
  EXPECT_EQ(u, 0.5);
  EXPECT_EQ(zc, 1);
  EXPECT_EQ(xc, 0);
}
