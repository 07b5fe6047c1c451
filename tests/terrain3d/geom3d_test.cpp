#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_Geom3D_lanes.h"
#include "terrain3d/r_geomBase.h"
#include "platform/p_cpu.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The suite runs this program once more with SILVANTA_PLAIN_SIMD=1 (its pass named "plain"):
// then no routine may take a wide path, and asking for the wide lanes leaves them off.
TEST(WideLanes, ThePlainSwitchKeepsEveryWidePathOff) {
  const char* pass = std::getenv("SILVANTA_TEST_PASS");
  const bool plainPass = pass && std::string(pass) == "plain";
  ASSERT_EQ(cpuPlainPathsAsked(), plainPass);
  const SwitchGuard kept(cellLanesWide(), setCellLanesWide);
  EXPECT_EQ(cellLanesWide(), cpuWideAvx2());
  if (plainPass) {
    EXPECT_FALSE(cpuWideAvx2());
    EXPECT_FALSE(cpuWideAvx2Fma());
    setCellLanesWide(true);
    EXPECT_FALSE(cellLanesWide());
  }
}

TEST(Planes, ThreePointPlanesFlatCollinearVerticalAndTilted) {
  TplaneMin p;
  // three points at one height, collinear too: flat everywhere
  p.init(0, 0, 7, 1, 1, 7, 2, 2, 7);
  EXPECT_TRUE(p.isFlat);
  EXPECT_EQ(p.z(100, -50), 7);
  EXPECT_EQ(p.slope(), 0);
  // collinear at different heights: no normal at all
  p.init(0, 0, 1, 1, 1, 2, 2, 2, 3);
  EXPECT_EQ(p.A, 0);
  EXPECT_EQ(p.B, 0);
  EXPECT_EQ(p.C, 0);
  EXPECT_EQ(p.z(5, 5), 0);
  EXPECT_EQ(p.slope(), 0);
  EXPECT_DOUBLE_EQ(p.bearing(), M_PI / 2);
  // a vertical plane reads height 0 and slope pi/2
  p.init(0, 0, 0, 0, 0, 10, 0, 10, 0);
  EXPECT_TRUE(p.isVertical);
  EXPECT_EQ(p.z(3, 3), 0);
  EXPECT_DOUBLE_EQ(p.slope(), M_PI / 2);
  // z = 0.5 x rises east: anticlockwise points give C > 0 and a fall toward the west
  p.init(0, 0, 0, 10, 0, 5, 0, 10, 0);
  EXPECT_GT(p.C, 0);
  EXPECT_NEAR(p.z(4, 9), 2, 1e-12);
  EXPECT_NEAR(p.slope(), std::atan(0.5), 1e-12);
  EXPECT_NEAR(p.bearing(), -M_PI / 2, 1e-12);
}

TEST(Planes, LineIntersectionAnglesAndCachedSlope) {
  abcdRec flat{0, 0, 1, -10};   // z = 10
  double u = 42;
  EXPECT_FALSE(lineIntersects(flat, 0, 0, 5, 100, 0, 5 + 1e-9, u));
  EXPECT_EQ(u, 42);
  ASSERT_TRUE(lineIntersects(flat, 0, 0, 0, 0, 0, 20, u));
  EXPECT_DOUBLE_EQ(u, 0.5);
  EXPECT_NEAR(AngleToLine(flat, 0, 0, 0, 0, 0, 1), M_PI / 2, 1e-12);
  EXPECT_NEAR(AngleToLine(flat, 0, 0, 0, 1, 0, 1), M_PI / 4, 1e-12);

  TplaneLite lite;
  EXPECT_TRUE(lite.init(0, 0, 0, 1000, 0, 1e-6, 0, 1000, 0));   // within 1e-4 degrees of level
  EXPECT_FALSE(lite.slopeComputed());
  EXPECT_EQ(lite.slope(), 0);
  EXPECT_TRUE(lite.slopeComputed());
  lite.init(0, 0, 0, 1, 0, 1, 0, 1, 0);
  EXPECT_NEAR(lite.slope(), 45, 1e-9);
  // read as a plane of its own kind, slope and bearing are in degrees; the base gives radians
  EXPECT_NEAR(lite.bearing(), -90, 1e-9);
  EXPECT_NEAR(lite.TplaneMin::slope(), M_PI / 4, 1e-12);
  EXPECT_NEAR(lite.distanceFromPlane(0, 0, 1), 1 / std::sqrt(2.0), 1e-12);

  TplaneBasic basic;
  for (double b : {0.0, 45.0, 200.0}) {
    basic.init(5, 6, 12, 0, b);
    EXPECT_NEAR(basic.z(-100, 300), 12, 1e-9) << b;
  }
  basic.init(0, 0, 0, 30, 90);   // rising toward the east
  EXPECT_NEAR(basic.z(10, 0), 10 * std::tan(M_PI / 6), 1e-9);
}

// The forms no caller uses yet: coefficients given directly, the unit normal, the foot of a
// perpendicular, the bearing from A and B alone, meeting points and the plane's y.
TEST(Planes, CoefficientFormsUnitNormalsFeetAndMeetingPoints) {
  TplaneMin m;
  m.init(0, 0, 2, -8);   // z = 4
  EXPECT_TRUE(m.isFlat);
  EXPECT_EQ(m.z(-3, 9), 4);
  m.init(1, 0, 0, -5);   // x = 5: vertical, no height of its own
  EXPECT_FALSE(m.isFlat);   // A and B are not both 0
  EXPECT_TRUE(m.isVertical);
  EXPECT_EQ(m.flatHeight(), 0);
  m.init(0, 0, 0, 3, 0, 4);   // normal (3, 0, 4)
  double ua, ub, uc;
  m.UnitVector(ua, ub, uc);
  EXPECT_DOUBLE_EQ(ua, 0.6);
  EXPECT_DOUBLE_EQ(ub, 0);
  EXPECT_DOUBLE_EQ(uc, 0.8);
  EXPECT_DOUBLE_EQ(m.sq, 5);   // cached
  m.init(0, 0, 0, 0, 0, 0);   // a normal of no length gives no direction, not NaN
  m.UnitVector(ua, ub, uc);
  EXPECT_EQ(ua, 0);
  EXPECT_EQ(ub, 0);
  EXPECT_EQ(uc, 0);
  m.init(0, 0, 0, 3, 0, 4);
  // a line along the normal meets the plane at a right angle, one inside it at none
  EXPECT_NEAR(m.SinOfAngleToLine(0, 0, 0, 3, 0, 4), 1, 1e-15);
  EXPECT_NEAR(m.angleToLine(0, 0, 0, -3, 0, -4), -M_PI / 2, 1e-12);
  EXPECT_EQ(m.angleToLine(0, 0, 0, 4, 7, -3), 0);
  // a line of no length makes no angle with the plane (not NaN), nor does a plane of no normal
  EXPECT_EQ(m.angleToLine(2, 3, 4, 2, 3, 4), 0);
  EXPECT_EQ(AngleToLine(abcdRec{3, 0, 4, 0}, 2, 3, 4, 2, 3, 4), 0);
  EXPECT_EQ(AngleToLine(abcdRec{0, 0, 0, 1}, 0, 0, 0, 1, 2, 3), 0);

  TplaneLite lite;
  EXPECT_TRUE(lite.init(0, 0, 1, -10));   // z = 10
  EXPECT_DOUBLE_EQ(lite.denom, 1);
  double fx, fy, fz;
  EXPECT_DOUBLE_EQ(lite.DistanceFromPlaneEx(3, 4, 15, fx, fy, fz), 5);
  EXPECT_DOUBLE_EQ(fx, 3);
  EXPECT_DOUBLE_EQ(fy, 4);
  EXPECT_DOUBLE_EQ(fz, 10);
  EXPECT_FALSE(lite.init(0, 0, 0, 1));   // no normal: the length is no length
  EXPECT_DOUBLE_EQ(lite.denom, 1);
  // z = x falls toward the west: from A and B alone, -90 degrees
  EXPECT_NEAR(lite.quickbearing({0, 0, 0}, {10, 0, 10}, {0, 10, 0}), -90, 1e-12);
  EXPECT_NEAR(lite.quickbearingRadians({0, 0, 0}, {10, 0, 10}, {0, 10, 0}), -M_PI / 2, 1e-12);
  ASSERT_TRUE(lite.init(0, 0, 0, 10, 0, 10, 0, 10, 0));
  double u = 7;
  ASSERT_TRUE(lite.lineintersects(0, 0, 5, 10, 0, 5, u));   // the ground rises to meet it at x = 5
  EXPECT_DOUBLE_EQ(u, 0.5);
  xyzrec at;
  u = 7;
  ASSERT_TRUE(lite.lineintersects({0, 0, 5}, {20, 0, 5}, u, at));
  EXPECT_DOUBLE_EQ(u, 0.25);
  EXPECT_DOUBLE_EQ(at.x, 5);
  EXPECT_DOUBLE_EQ(at.y, 0);
  EXPECT_DOUBLE_EQ(at.z, 5);
  u = 7;
  EXPECT_FALSE(lite.lineintersects({0, 0, 5}, {0, 10, 5}, u, at));   // runs along the contour
  EXPECT_EQ(u, 7);

  TplaneBasic basic;
  basic.init(0, 0, 0, 0, 10, 10, 10, 0, 0);   // z = y
  EXPECT_DOUBLE_EQ(basic.y(123, 7), 7);
  basic.init(0, 0, 3, 1, 0, 3, 0, 1, 3);   // flat: no y to give
  EXPECT_EQ(basic.y(1, 1), 0);

  double s, c;
  sinCos(M_PI / 6, s, c);
  EXPECT_DOUBLE_EQ(s, std::sin(M_PI / 6));
  EXPECT_DOUBLE_EQ(c, std::cos(M_PI / 6));
  // the same sum over integer points
  EXPECT_TRUE(clockwise(Tpoints{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  EXPECT_FALSE(clockwise(Tpoints{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST(PlanarFunctions, RingsByTheHalfOpenRule) {
  Txyvalues square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  Txyvalues hole{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
  EXPECT_TRUE(inLoop(square, 5, 5));
  EXPECT_FALSE(inLoop(square, 15, 5));
  // on the vertex x = 0 the west edge is vertical and the top and bottom edges count once each
  EXPECT_TRUE(inLoop(square, 0, 5));
  EXPECT_FALSE(inLoop(square, 10, 5));
  EXPECT_TRUE(inPolygon({square}, 5, 2));
  EXPECT_FALSE(inPolygon({square, hole}, 5, 5));
  EXPECT_TRUE(inPolygon({square, hole}, 2, 2));
  EXPECT_FALSE(inPolygon(TpolyXyValues{}, 5, 5));   // no outer ring holds nothing
  EXPECT_TRUE(doesLineIntersect(square, -1, 5, 20, 5));
  EXPECT_FALSE(doesLineIntersect(square, -1, 10, 20, 10));   // points on the line count for neither side
  EXPECT_TRUE(clockwise(Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  EXPECT_FALSE(clockwise(square));
  EXPECT_DOUBLE_EQ(ArcTan(-1, 0), -M_PI / 2);
  EXPECT_EQ(getdistance(0, 0), 0);
}

TEST(GridEdge, LinearRunIsTheStraightLineAndEndsArePosts) {
  TgridEdge e;
  e.f = 0.4;
  e.init(10, 3, 3 + 0.4 * (7 - (-1)) / 2, 7 - 0.4 * (11 - 3) / 2, 7);   // posts -1, 3, 7, 11
  for (double x : {0.0, 0.013, 0.25, 0.5, 0.77, 0.999, 1.0}) EXPECT_NEAR(e.findTrueZ(x), 3 + 4 * x, 1e-12) << x;
  double straight;
  EXPECT_EQ(e.findZ(0, straight), 3);
  EXPECT_EQ(straight, 3);
  EXPECT_EQ(e.findTrueZ(1), 7);
  // the table samples the curve as (x, z) pairs, here on the line; new heights resample it
  auto onLine = [&](double z0, double rise) {
    ASSERT_EQ(e.xy.size(), 11u);
    EXPECT_EQ(e.xy[0].x, 0);
    EXPECT_EQ(e.xy[0].y, z0);
    EXPECT_EQ(e.xy[10].x, 1);
    EXPECT_EQ(e.xy[10].y, z0 + rise);
    for (const xyrec& p : e.xy) EXPECT_NEAR(p.y, z0 + rise * p.x, 1e-12) << p.x;
  };
  onLine(3, 4);
  e.setHeights(10, 10 + 0.4 * 2, 12 - 0.4 * 2, 12);   // posts 8, 10, 12, 14
  onLine(10, 2);
  e.setsteps(10);
  onLine(10, 2);
}

// an edge given no steps keeps one: its table still has both ends and every height is a number
// A table of one step holds only the curve's two ends: the search still finds every x on it.
TEST(GridEdge, OneStepTableIsTheWholeEdge) {
  TgridEdge e;
  e.f = 0.4;
  e.init(1, 3, 3 + 0.4 * (7 - (-1)) / 2, 7 - 0.4 * (11 - 3) / 2, 7);   // posts -1, 3, 7, 11
  EXPECT_EQ(e.steps(), 1);
  ASSERT_EQ(e.xy.size(), 2u);
  for (double x : {0.0, 0.25, 0.5, 1.0}) EXPECT_NEAR(e.findTrueZ(x), 3 + 4 * x, 1e-12) << x;
}

TEST(GridEdge, QuickAndRememberedParametersAgreeWithTheFullSolve) {
  TgridEdge e;
  for (double f : {0.4, 0.3}) {   // a new f builds the tables again and forgets what was solved
    e.f = f;
    e.init(10, 3, 5, 6, 7);
    // fewer fractions than the edge remembers, so that a stale answer would still be there
    for (double x : {0.0, 0.000025, 0.61803, 0.9999, 1.0}) {
      const double u = e.parameterAt(x);
      EXPECT_NEAR(e.parameterQuick(x), u, 1e-13) << f << " " << x;
      // asked twice from the same nearby guess: the remembered answer is the solved one
      const double guess = std::max(0.0, x - 0.0001);   // the same for either f
      EXPECT_NEAR(e.parameterFrom(x, guess), u, 1e-13) << f << " " << x;
      EXPECT_NEAR(e.parameterFrom(x, guess), u, 1e-13) << f << " " << x;
      // the cubic's x at the parameter is the x asked for
      EXPECT_NEAR(((e.ax * u + e.bx) * u + e.cx) * u, x, 1e-13) << f << " " << x;
    }
  }
}

namespace {
// posts answered from a function of (col, row); counts the requests
struct Posts {
  std::function<double(int, int)> f;
  int requests = 0;
  void answer(TObject* s) {
    auto* g = static_cast<TgridGeom3*>(s);
    ++requests;
    g->requestedZ = f(g->requestedcol, g->requestedrow);
  }
};
}  // namespace

TEST(GridGeom3, PostsExactTiltedPlaneExactAndSmoothBetween) {
  Posts p;
  const double cell = 10;
  // a plane z = 100 + 0.3 x - 0.2 y in metres, posts on the national grid
  p.f = [&](int c, int r) { return 100 + 0.3 * c * cell - 0.2 * r * cell; };
  TgridGeom3 g([&](TObject* s) { p.answer(s); });
  EXPECT_DOUBLE_EQ(g.getZ(7, 9), 100 + 0.3 * 70 - 0.2 * 90);
  EXPECT_EQ(p.requests, 12);
  for (double c : {7.1, 7.33, 7.5, 7.8, 7.99995}) {
    for (double r : {9.0, 9.2, 9.61}) {
      double slope, bearing;
      double z = g.getZ(c, r, cell, slope, bearing);
      EXPECT_NEAR(z, 100 + 0.3 * c * cell - 0.2 * r * cell, 1e-9);
      EXPECT_NEAR(slope, std::atan(std::sqrt(0.09 + 0.04)), 1e-6);
      // the fall runs against the gradient (0.3, -0.2): west and north
      EXPECT_NEAR(bearing, std::atan2(-0.3, 0.2), 1e-6);
    }
  }
  EXPECT_EQ(p.requests, 12);   // the same cell costs no further posts
}

TEST(GridGeom3, ZeroCellsMissingPostsAndSteps) {
  Posts p;
  std::map<std::pair<int, int>, double> z;
  p.f = [&](int c, int r) {
    auto it = z.find({c, r});
    return it == z.end() ? 0.0 : it->second;
  };
  TgridGeom3 g([&](TObject* s) { p.answer(s); });
  EXPECT_EQ(g.getZ(3.5, 3.5), 0);
  EXPECT_TRUE(g.allZero);
  // one non-zero neighbour among the twelve makes the cell a curved patch
  z[{2, 3}] = 10;   // gz[0][1] of cell (3, 3)
  g.lastCol = -1;
  g.getZ(3.5, 3.5);
  EXPECT_FALSE(g.allZero);
  EXPECT_NE(g.getZ(3.5, 3.5), 0);
  // a no-data post leaves the cell invalid until another cell is fetched
  z[{5, 4}] = -999;
  g.getZ(4.5, 4.5);
  EXPECT_FALSE(g.valid);
  g.getZ(4.2, 4.9);
  EXPECT_FALSE(g.valid);
  g.getZ(10.5, 10.5);
  EXPECT_TRUE(g.valid);
  g.setsteps(3);
  EXPECT_EQ(g.steps(), 10);
}

TEST(GridGeom3, SlopeSamplesStayInTheCell) {
  Posts p;
  // a surface curved along col only; the cell's posts are at col 5 and 6
  p.f = [](int c, int) { return 0.5 * c * c; };
  TgridGeom3 g([&](TObject* s) { p.answer(s); });
  double slope, bearing;
  double h = g.getZ(5.99995, 2, 1, slope, bearing);
  EXPECT_DOUBLE_EQ(h, g.getZ(5.99995, 2));
  EXPECT_EQ(g.lastCol, 5);   // no sample crossed into the next cell
}

TEST(GridGeom2, PostsExactSeaStaysZeroAndSmoothing) {
  int requests = 0;
  std::function<double(int, int)> f = [](int c, int r) { return 3.0 * c + 2.0 * r + 0.25 * c * r; };
  TgridGeom2 g(10, [&](TObject* s) {
    auto* gg = static_cast<TgridGeom2*>(s);
    ++requests;
    gg->requestedZ = f(gg->col, gg->row);
  });
  EXPECT_DOUBLE_EQ(g.getCurvedZ(4, 6), f(4, 6));
  EXPECT_EQ(requests, 16);
  // bilinear terms are reproduced exactly by the Catmull-Rom patch
  EXPECT_NEAR(g.getCurvedZ(4.3, 6.7), 3 * 4.3 + 2 * 6.7 + 0.25 * 4.3 * 6.7, 1e-9);
  // the two-triangle facet of the same cell, from the posts already held: below the diagonal
  // from (4, 6) along both sides, above it from (4, 7) across and down from (5, 7)
  EXPECT_NEAR(g.facetZ(4.2, 6.3), 30 + 0.2 * (34.5 - 30) + 0.3 * (33 - 30), 1e-12);
  EXPECT_NEAR(g.facetZ(4.8, 6.7), 33 + 0.8 * (37.75 - 33) + 0.3 * (34.5 - 37.75), 1e-12);
  EXPECT_EQ(requests, 16);
  // a facet in a cell of its own asks for the cell's four corners only; the curved height there
  // then fetches its whole block rather than reading the outer posts of the cell before
  requests = 0;
  EXPECT_NEAR(g.facetZ(9.25, 2.5), 35.5 + 0.25 * (39 - 35.5) + 0.5 * (39.75 - 35.5), 1e-12);
  EXPECT_EQ(requests, 4);
  EXPECT_NEAR(g.getCurvedZ(9.25, 2.5), 3 * 9.25 + 2 * 2.5 + 0.25 * 9.25 * 2.5, 1e-9);
  EXPECT_EQ(requests, 20);
  double slope, bearing;
  f = [](int c, int) { return 1.0 * c; };   // z = col, 10 m cells: a rise of 1 in 10 to the east
  g.getCurvedZ(100.5, 100.5);               // another cell refetches
  g.getCurvedZ(100.5, 100.5, slope, bearing);
  EXPECT_NEAR(slope, std::atan(0.1), 1e-9);
  EXPECT_NEAR(bearing, -M_PI / 2, 1e-9);
  // the three heights of a slope are taken west of the point, at it, then north of it: here
  // each in a cell of its own, so each fetches its block in that order
  std::vector<std::pair<int, int>> blocks;
  f = [&](int c, int r) {
    if (requests % 16 == 1) blocks.emplace_back(c + 1, r + 1);
    return 1.0 * c;
  };
  requests = 0;
  g.getCurvedZ(200.0005, 300.9995, slope, bearing);
  EXPECT_EQ(blocks, (std::vector<std::pair<int, int>>{{199, 300}, {200, 300}, {200, 301}}));
  // sea next to land stays 0 inside a cell whose corners are 0
  f = [](int c, int r) { return (c >= 0 && c <= 1 && r >= 0 && r <= 1) ? 0.0 : 50.0; };
  g.getCurvedZ(-50.5, -50.5);
  EXPECT_EQ(g.getCurvedZ(0.5, 0.5), 0);
  g.smoothen = true;
  EXPECT_EQ(g.getCurvedZ(0.5, 0.5), 0);
  f = [](int c, int r) { return 2.0 * c + 5.0 * r; };   // a plane: every lattice reproduces it
  g.getCurvedZ(20.5, 20.5);
  EXPECT_NEAR(g.getCurvedZ(30.25, 40.6), 2 * 30.25 + 5 * 40.6, 1e-9);
}

// Slope and bearing come from samples of the patch 1e-4 cells from the point, whose parameters
// are found from the point's own: the same as three heights solved afresh, near cell edges too.
TEST(GridGeom3, SlopeSamplesAgreeWithFreshHeights) {
  Posts p;
  p.f = [](int c, int r) { return 200 + 80 * std::sin(c * 0.37) * std::cos(r * 0.23) + 3 * std::sin(c * 1.7 + r); };
  TgridGeom3 g([&](TObject* s) { p.answer(s); }), fresh([&](TObject* s) { p.answer(s); });
  const double cell = 10;
  double worstSlope = 0, worstBearing = 0;
  uint32_t state = 7;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (int k = 0; k < 20000; ++k) {
    double c = 5 + next() * 50, r = 5 + next() * 50;
    if (k % 5 == 0) c = std::trunc(c) + 0.99995;
    if (k % 7 == 0) r = std::trunc(r) + 0.99995;
    double slope, bearing;
    double h = g.getZ(c, r, cell, slope, bearing);
    EXPECT_EQ(h, fresh.getZ(c, r));
    double cc = c - std::trunc(c) > 0.9999 ? std::trunc(c) + 1 - 0.0001 - 0.00001 : c;
    double rr = r - std::trunc(r) > 0.9999 ? std::trunc(r) + 1 - 0.0001 - 0.00001 : r;
    double z1 = fresh.getZ(cc, rr), z2 = fresh.getZ(cc + 0.000025, rr + 0.0001), z3 = fresh.getZ(cc + 0.0001, rr + 0.00005);
    TplaneMin pl;
    pl.init(cc * cell, rr * cell, z1, (cc + 0.0001) * cell, (rr + 0.00005) * cell, z3, (cc + 0.000025) * cell,
            (rr + 0.0001) * cell, z2);
    worstSlope = std::max(worstSlope, std::fabs(slope - pl.slope()));
    double db = std::fabs(bearing - pl.bearing());
    if (slope > 1e-3) worstBearing = std::max(worstBearing, std::min(db, 2 * M_PI - db));
  }
  EXPECT_LT(worstSlope, 1e-8);
  EXPECT_LT(worstBearing, 1e-7);
}

// The height, slope and bearing are, to the bit, those worked out one step after another: the
// four edges of the cell shaped from its posts, the point's parameters from the inverse, the
// two samples' solved from the point's (afresh in their own cell where a sample leaves it),
// each height blended from its edges, the plane through the three. At random points, next to
// a cell's north and east sides (where the point moves back into the cell first) and a hair
// before them, one cell after another and the same cell again.
TEST(GridGeom3, SlopeAndBearingAreThoseOfTheirHeightsWorkedOutOneByOne) {
  Posts p;
  p.f = [](int c, int r) { return 150 + 90 * std::sin(c * 0.41) * std::cos(r * 0.29) + 7 * std::sin(c * 2.3 + r * 1.1); };
  TgridGeom3 g([&](TObject* s) { p.answer(s); });
  const double cell = 10, a = 0.4;
  auto edge = [&](double q0, double q1, double q2, double q3) {
    auto e = std::make_unique<TgridEdge>(a);
    e->init(10, q1, q1 + a * (q2 - q0) / 2, q2 - a * (q3 - q1) / 2, q2);
    return e;
  };
  // the height at (c, r) with the parameters pu, pv of its cell's edges
  auto patch = [&](int ci, int ri, double u, double v, double pu, double pv) {
    auto post = [&](int i, int j) { return p.f(ci - 1 + i, ri - 1 + j); };
    auto bottom = edge(post(0, 1), post(1, 1), post(2, 1), post(3, 1));
    auto top = edge(post(0, 2), post(1, 2), post(2, 2), post(3, 2));
    auto left = edge(post(1, 0), post(1, 1), post(1, 2), post(1, 3));
    auto right = edge(post(2, 0), post(2, 1), post(2, 2), post(2, 3));
    const double zb = bottom->zAtParameter(pu), zt = top->zAtParameter(pu);
    const double zl = left->zAtParameter(pv), zls = left->z0 + v * (left->z3 - left->z0);
    const double zr = right->zAtParameter(pv), zrs = right->z0 + v * (right->z3 - right->z0);
    return zb + (zt - zb) * v + (zl - zls) + ((zr - zrs) - (zl - zls)) * u;
  };
  auto quick = [&](double x) { return edge(0, 0, 0, 0)->parameterQuick(x); };
  auto fresh = [&](double c, double r) {
    const int ci = static_cast<int>(std::trunc(c)), ri = static_cast<int>(std::trunc(r));
    return patch(ci, ri, c - ci, r - ri, quick(c - ci), quick(r - ri));
  };
  uint32_t state = 13;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (int k = 0; k < 6000; ++k) {
    double c = 5 + next() * 50, r = 5 + next() * 50;
    if (k % 5 == 0) c = std::trunc(c) + 0.99995;
    if (k % 7 == 0) r = std::trunc(r) + 0.99992;
    if (k % 11 == 0) c = std::trunc(c) + 0.9999;
    if (k % 13 == 1) r = std::trunc(r) + 0.99989999;
    const int repeat = k % 17 == 0 ? 2 : 1;
    for (int n = 0; n < repeat; ++n) {
      double slope, bearing;
      const double h = g.getZ(c, r, cell, slope, bearing);
      ASSERT_EQ(h, fresh(c, r)) << k << " at " << c << ", " << r;
      const double cc = c - std::trunc(c) > 0.9999 ? std::trunc(c) + 1 - 0.0001 - 0.00001 : c;
      const double rr = r - std::trunc(r) > 0.9999 ? std::trunc(r) + 1 - 0.0001 - 0.00001 : r;
      const int ci = static_cast<int>(std::trunc(cc)), ri = static_cast<int>(std::trunc(rr));
      const double pu = quick(cc - ci), pv = quick(rr - ri);
      auto sample = [&](double sc, double sr) {
        if (static_cast<int>(std::trunc(sc)) != ci || static_cast<int>(std::trunc(sr)) != ri) return fresh(sc, sr);
        return patch(ci, ri, sc - ci, sr - ri, edge(0, 0, 0, 0)->parameterFrom(sc - ci, pu),
                     edge(0, 0, 0, 0)->parameterFrom(sr - ri, pv));
      };
      const double z1 = fresh(cc, rr), z2 = sample(cc + 0.000025, rr + 0.0001), z3 = sample(cc + 0.0001, rr + 0.00005);
      TplaneMin pl;
      pl.init(cc * cell, rr * cell, z1, (cc + 0.0001) * cell, (rr + 0.00005) * cell, z3, (cc + 0.000025) * cell,
              (rr + 0.0001) * cell, z2);
      ASSERT_EQ(slope, pl.slope()) << k << " at " << c << ", " << r;
      ASSERT_EQ(bearing, pl.bearing()) << k << " at " << c << ", " << r;
    }
  }
}

// The patch's own rates of rise: the height is the height getZ gives, a tilted plane keeps its
// gradient exactly, and on curved ground the rates match central differences of fresh heights
// taken well inside the cell.
TEST(GridGeom3, GradientIsThePatchsDerivative) {
  Posts p;
  p.f = [](int c, int r) { return 100 + 0.3 * c - 0.2 * r; };
  TgridGeom3 g([&](TObject* s) { p.answer(s); }), fresh([&](TObject* s) { p.answer(s); });
  double dc, dr;
  for (double c : {7.0, 7.1, 7.5, 7.99995}) {
    EXPECT_NEAR(g.getZgradient(c, 9.3, dc, dr), 100 + 0.3 * c - 0.2 * 9.3, 1e-9);
    EXPECT_NEAR(dc, 0.3, 1e-9);
    EXPECT_NEAR(dr, -0.2, 1e-9);
  }
  p.f = [](int c, int r) { return 200 + 80 * std::sin(c * 0.37) * std::cos(r * 0.23) + 3 * std::sin(c * 1.7 + r); };
  g.lastCol = fresh.lastCol = -1;
  uint32_t state = 11;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  double worst = 0;
  for (int k = 0; k < 5000; ++k) {
    double c = 5 + std::trunc(next() * 50) + 0.01 + 0.98 * next(), r = 5 + std::trunc(next() * 50) + 0.01 + 0.98 * next();
    EXPECT_EQ(g.getZgradient(c, r, dc, dr), fresh.getZ(c, r));
    const double h = 1e-5;
    double fc = (fresh.getZ(c + h, r) - fresh.getZ(c - h, r)) / (2 * h);
    double fr = (fresh.getZ(c, r + h) - fresh.getZ(c, r - h)) / (2 * h);
    worst = std::max({worst, std::fabs(dc - fc), std::fabs(dr - fr)});
  }
  EXPECT_LT(worst, 1e-5);
  // ground that is all zero has no gradient
  p.f = [](int, int) { return 0.0; };
  g.lastCol = -1;
  EXPECT_EQ(g.getZgradient(3.5, 3.5, dc, dr), 0);
  EXPECT_EQ(dc, 0);
  EXPECT_EQ(dr, 0);
}

// The height worked out from a block of posts held by the caller is the surface's own, on
// rough ground of a kilometre's relief, on posts and next to the cell's far edges.
TEST(GridGeom3, CellHeightFromHeldPostsIsTheSurfaces) {
  Posts p;
  p.f = [](int c, int r) { return 400 + 600 * std::sin(c * 1.3 + r * 0.4) * std::cos(r * 2.1) + 97 * ((c * 7 + r * 3) % 5); };
  TgridGeom3 g([&](TObject* s) { p.answer(s); });
  uint32_t state = 11;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  double worst = 0;
  for (int k = 0; k < 20000; ++k) {
    const int ci = 2 + static_cast<int>(next() * 40), ri = 2 + static_cast<int>(next() * 40);
    double u = next(), v = next();
    if (k % 5 == 0) u = 0;
    if (k % 7 == 0) v = 0.99999999;
    if (k % 11 == 0) u = 1e-12;
    double block[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) block[i][j] = p.f(ci - 1 + i, ri - 1 + j);
    worst = std::max(worst, std::fabs(TgridGeom3::cellHeight(block, u, v) - g.getZ(ci + u, ri + v)));
  }
  // the inverse of the edges' x is held in pieces to about 1e-11 of the parameter: here, some
  // ten nanometres of height
  EXPECT_LT(worst, 1e-7);
}

// The height from held posts is, to the bit, each of the cell's four edges worked out alone
// (the inverse of the edges' x held in 256 cubic pieces, the edge at its parameter by Horner's
// rule) and blended as the surface blends them: posts in millimetres of rough ground, held as
// doubles or as whole numbers in rows, and fractions on the posts, on the pieces' ends and a
// hair either side of them; in the four lanes of AVX2 where the processor has them and in
// pairs of lanes.
TEST(GridGeom3, CellHeightIsItsEdgesWorkedOutOneByOne) {
  struct piece {
    double a0, a1, a2, a3;
  };
  std::vector<piece> pieces(256);
  {
    TgridEdge e(0.4);
    e.init(10, 0, 0, 0, 0);
    std::vector<double> u(257), m(257);
    for (int k = 0; k <= 256; ++k) {
      u[k] = e.parameterAt(k / 256.0);
      m[k] = 1 / (e.dxAtParameter(u[k]) * 256);
    }
    for (int k = 0; k < 256; ++k)
      pieces[k] = {u[k], m[k], 3 * (u[k + 1] - u[k]) - 2 * m[k] - m[k + 1], 2 * (u[k] - u[k + 1]) + m[k] + m[k + 1]};
  }
  auto parameter = [&](double x) {
    const double s = x * 256;
    const int k = std::min(static_cast<int>(s), 255);
    const double t = s - k;
    const piece& p = pieces[k];
    return ((p.a3 * t + p.a2) * t + p.a1) * t + p.a0;
  };
  auto edge = [](double q0, double q1, double q2, double q3, double p) {
    const double a = 0.4;
    const double a0 = q1, a1 = q1 + a * (q2 - q0) / 2, a2 = q2 - a * (q3 - q1) / 2, a3 = q2;
    const double cy = 3 * (a1 - a0);
    const double by = 3 * (a2 - a1) - cy;
    const double ay = a3 - a0 - cy - by;
    return ((ay * p + by) * p + cy) * p + a0;
  };
  auto reference = [&](const double (&g)[4][4], double u, double v) {
    const double pu = parameter(u), pv = parameter(v);
    const double zb = edge(g[0][1], g[1][1], g[2][1], g[3][1], pu);
    const double zt = edge(g[0][2], g[1][2], g[2][2], g[3][2], pu);
    const double zl = edge(g[1][0], g[1][1], g[1][2], g[1][3], pv), zls = g[1][1] + v * (g[1][2] - g[1][1]);
    const double zr = edge(g[2][0], g[2][1], g[2][2], g[2][3], pv), zrs = g[2][1] + v * (g[2][2] - g[2][1]);
    return zb + (zt - zb) * v + (zl - zls) + ((zr - zrs) - (zl - zls)) * u;
  };
  uint32_t state = 5;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  const double fractions[] = {0, 1e-300, 1 / 256.0, 1 / 256.0 - 1e-17, 0.5, 0.5 + 1e-16, 255 / 256.0, 1 - 1e-16};
  // the lanes this processor runs, put back however the test ends
  const SwitchGuard kept(cellLanesWide(), setCellLanesWide);
  const bool wide = kept.was();
  for (int k = 0; k < 8000; ++k) {
    // the first half in the lanes this processor runs, the second in pairs
    if (k == 4000) setCellLanesWide(false);
    double g[4][4];
    for (auto& column : g)
      for (double& z : column) z = std::nearbyint(-50000 + next() * 1.3e6);
    const double u = k % 3 == 0 ? fractions[k / 3 % 8] : next(), v = k % 4 == 0 ? fractions[k / 4 % 8] : next();
    const double want = reference(g, u, v), got = TgridGeom3::cellHeight(g, u, v);
    ASSERT_EQ(got, want) << k << " at " << u << ", " << v;
    // the same posts as whole millimetres in four rows of a wider grid
    constexpr size_t stride = 7;
    int32_t rows[4 * stride];
    for (size_t j = 0; j < 4; ++j)
      for (size_t i = 0; i < stride; ++i) rows[j * stride + i] = i < 4 ? static_cast<int32_t>(g[i][j]) : -1;
    double fromRows = -1;
    ASSERT_TRUE(TgridGeom3::cellHeightOfRows(rows, stride, -999000, u, v, fromRows));
    ASSERT_EQ(fromRows, want) << k << " at " << u << ", " << v;
    ASSERT_EQ(TgridGeom3::cellHeightOfHeights(rows, stride, u, v), want) << k << " at " << u << ", " << v;
  }
  setCellLanesWide(wide);
  // a no-data post among the twelve refuses the cell; one in a corner of the block is not read
  int32_t rows[16];
  for (int i = 0; i < 16; ++i) rows[i] = 1000 * i;
  for (int i = 0; i < 16; ++i) {
    const bool corner = (i % 4 == 0 || i % 4 == 3) && (i / 4 == 0 || i / 4 == 3);
    const int32_t keep = rows[i];
    rows[i] = -999000;
    double z = -5;
    for (bool lanes : {true, false}) {
      setCellLanesWide(lanes);
      EXPECT_EQ(TgridGeom3::cellHeightOfRows(rows, 4, -999000, 0.3, 0.6, z), corner) << "post " << i;
    }
    setCellLanesWide(wide);
    if (!corner) {
      EXPECT_EQ(z, -5);
    }
    rows[i] = keep;
  }
}
