/*
 * Checks Ttrig's plane geometry against hand-worked values: bearings and turns, box overlaps,
 * tolerant comparisons, point-to-segment distances, and angles and triangles. Each test builds its
 * own Ttrig, which matters because a distance call leaves its nearest point and position in
 * members of the object. Results also come back through reference arguments, so several checks
 * look at what a call wrote as well as what it returned.
 */
#include "geometry/r_base_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double pi = std::numbers::pi;
}

TEST(Trig, BearingsAndNormalisation) {
  Ttrig trig;
  // A zero vector has no direction; the agreed answer is pi / 2, the same as due east. Arguments
  // are east then north, so bearings run clockwise from north.
  EXPECT_DOUBLE_EQ(trig.arcTan(0, 0), pi / 2);
  EXPECT_DOUBLE_EQ(trig.arcTan(1, 0), pi / 2);
  EXPECT_DOUBLE_EQ(trig.arcTan(-1, 0), -pi / 2);
  EXPECT_DOUBLE_EQ(trig.arcTan(0, -1), pi);
  EXPECT_DOUBLE_EQ(trig.arcTan(-1, -1), -3 * pi / 4);
  EXPECT_NEAR(trig.Tan(pi / 4), 1, 1e-15);
  EXPECT_NEAR(trig.Tan(trig.arcTan(3, 4)), 0.75, 1e-15);   // the bearing's tangent is east / north

  // The upper end belongs to the range: 2 * pi stays as it is and does not become 0. In the same
  // way inPi keeps both pi and -pi.
  EXPECT_DOUBLE_EQ(trig.in2pi(-0.5), 2 * pi - 0.5);
  EXPECT_DOUBLE_EQ(trig.in2pi(2 * pi), 2 * pi);
  EXPECT_DOUBLE_EQ(trig.in2pi(7), 7 - 2 * pi);
  EXPECT_DOUBLE_EQ(trig.inPi(pi), pi);
  EXPECT_DOUBLE_EQ(trig.inPi(-pi), -pi);
  EXPECT_DOUBLE_EQ(trig.inPi(4), 4 - 2 * pi);
  // values without a turn come back without looping
  EXPECT_TRUE(std::isnan(trig.in2pi(NAN)));
  EXPECT_TRUE(std::isinf(trig.inPi(INFINITY)));
  // At 1e300 one turn is far below the spacing of doubles, so subtracting turns one by one would
  // never end; the result must match a true remainder.
  EXPECT_NEAR(trig.inPi(1e300), std::remainder(1e300, 2 * pi), 1e-6);

  // Arguments outside -1 .. 1 act as the nearest end, where the standard functions would give NaN.
  EXPECT_DOUBLE_EQ(static_cast<double>(trig.ArcCos(1.5)), 0);
  EXPECT_DOUBLE_EQ(static_cast<double>(trig.ArcSin(-2)), -pi / 2);
  EXPECT_EQ(trig.ArcCos(0), std::numbers::pi_v<long double> / 2);
  // North, then east: a right turn counts as positive.
  EXPECT_DOUBLE_EQ(trig.changeOfDirection(0, 0, 0, 1, 1, 1), pi / 2);
}

TEST(Trig, Boxes) {
  Ttrig trig;
  // The boxes share just the corner (1, 1). Touching is enough to intersect but not to overlap.
  EXPECT_TRUE(trig.BoxesIntersect(0, 0, 1, 1, 1, 1, 2, 2));
  EXPECT_FALSE(trig.BoxesOverlap(0, 0, 1, 1, 1, 1, 2, 2));
  // The -9 marks show that a failed overlap leaves the caller's box alone.
  boxrec box{-9, -9, -9, -9};
  EXPECT_FALSE(trig.BoxesOverlap(0, 0, 1, 1, 1, 1, 2, 2, box));
  EXPECT_EQ(box.left, -9);
  EXPECT_TRUE(trig.BoxesOverlap(0, 0, 2, 2, 1, 1, 3, 3, box));
  EXPECT_EQ(box, (boxrec{1, 2, 2, 1}));
  // The first extent is given from its high corner to its low one; either order works.
  EXPECT_TRUE(trig.ExtentsIntersect(2, 2, 0, 0, 1, 1, 3, 3));
  EXPECT_FALSE(trig.ExtentsIntersect(0, 0, 1, 1, 1.5, 1.5, 3, 3));
  // The gap is 0.5 on both axes, and a tolerance of exactly that size closes it.
  EXPECT_TRUE(trig.ExtentsIntersect(0, 0, 1, 1, 1.5, 1.5, 3, 3, 0.5));
}

TEST(Trig, EqualityAndComparisons) {
  Ttrig trig;
  EXPECT_TRUE(trig.equal(1, 1.000001));
  EXPECT_FALSE(trig.equal(1, 1.0000011));
  // Values 1e-13 apart count as equal, so neither is greater and each is greaterEqual to the
  // other.
  EXPECT_FALSE(trig.greater(1, 1 + 1e-13));
  EXPECT_FALSE(trig.greater(1 + 1e-13, 1));
  EXPECT_TRUE(trig.greaterEqual(1, 1 + 1e-13));
  EXPECT_TRUE(trig.greaterEqual(1 + 1e-13, 1));
  EXPECT_TRUE(trig.lesser(1, 1.001));
  EXPECT_EQ(trig.greatest(1, 3, 2, -1), 3);
  EXPECT_EQ(trig.least(1, 3, 2, -1), -1);

  // ordering two values exchanges them only when they are the wrong way round
  double lo = 5, hi = 2;
  trig.order(lo, hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 5);
  trig.order(lo, hi);
  EXPECT_EQ(lo, 2);
  int32_t ilo = 7, ihi = -3;
  trig.order(ilo, ihi);
  EXPECT_EQ(ilo, -3);
  EXPECT_EQ(ihi, 7);
  trig.swap(lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 2);
}

TEST(Trig, DistancesToSegments) {
  Ttrig trig;
  // The limit is strict: a distance of exactly 5 is not less than 5.
  EXPECT_FALSE(trig.DistanceLessThan(0, 5, 0, 0, 10, 0, 5));
  EXPECT_TRUE(trig.DistanceLessThan(0, 5, 0, 0, 10, 0, 5.0001));
  EXPECT_EQ(trig.xc, 0);
  EXPECT_EQ(trig.yc, 0);
  EXPECT_EQ(trig.u, 0);
  double u = -1, xc, yc;
  // A segment of no length is treated as a point, with u set to 0: sqrt(16 + 16) from (1, 1) to
  // (5, 5).
  EXPECT_DOUBLE_EQ(trig.DistanceTo(5, 5, 1, 1, 1, 1, u, xc, yc), std::sqrt(32.0));
  EXPECT_EQ(u, 0);
  // d is the limit on entry and the distance found on success, but stays unchanged on failure, so
  // it can carry the best distance through a search.
  double d = 3;
  EXPECT_TRUE(trig.DistanceLessThan(1, 1, 2, 2, d));
  EXPECT_DOUBLE_EQ(d, std::sqrt(2.0));
  d = 1;
  EXPECT_FALSE(trig.DistanceLessThan(1, 1, 2, 2, d));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(trig.getdistance(3, 3, 3, 3), 0);
}

TEST(Trig, AnglesAndTriangles) {
  Ttrig trig;
  EXPECT_EQ(trig.AngleBetweenLines(0, 0, 1, 0, 2, 0), 0);
  // Doubling back gives 0 just as going straight on does, so a 0 does not tell the two apart.
  EXPECT_EQ(trig.AngleBetweenLines(0, 0, 1, 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(trig.AngleBetweenLines(0, 1, 0, 0, 1, 0), pi / 2);
  EXPECT_EQ(trig.AngleBetweenLines(0, 0, 0, 0, 1, 0), 0);   // a side of no length

  // On the boundary pointInTriangle is not uniform: the corner (0, 0) is in, the edge points (0.5,
  // 0) and (0, 0.5) are not. InOrOnTriangle accepts all three.
  struct Case {
    double x, y;
    bool in, inOrOn;
  } cases[] = {{0.5, 0, false, true}, {0, 0, true, true}, {0.2, 0.2, true, true},
               {0, 0.5, false, true}, {0.25, 0.9, false, false}, {2, 2, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(trig.pointInTriangle(c.x, c.y, 0, 0, 1, 0, 0, 1), c.in) << c.x << "," << c.y;
    EXPECT_EQ(trig.InOrOnTriangle(c.x, c.y, 0, 0, 1, 0, 0, 1), c.inOrOn) << c.x << "," << c.y;
  }

  bool on = false;
  EXPECT_TRUE(trig.rightOfLine(1, -1, 0, 0, 2, 0));
  EXPECT_FALSE(trig.rightOfLine(1, 0, 0, 0, 2, 0, on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(trig.rightOrOnLine(1, 0, 0, 0, 2, 0));
  EXPECT_DOUBLE_EQ(trig.DefaultSnap(0, 0, 3000, 1000), 0.05);   // 0.03 up to the neat 0.05
}

// The forms no part of the program calls yet: each against its stated rule.
TEST(Trig, TheUncalledFormsFollowTheirRules) {
  Ttrig trig;
  double s = 0, c = 0;
  trig.sinCos(pi / 6, s, c);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(c, std::sqrt(3.0) / 2);

  double left, bottom, right, top;
  trig.triangleExtent(3, -1, -2, 4, 0, 7, left, bottom, right, top);
  EXPECT_EQ((std::vector<double>{left, bottom, right, top}), (std::vector<double>{-2, -1, 3, 7}));
  // the triangle's box against the given one, inclusive
  EXPECT_TRUE(trig.TriangleInBox(0, 0, 2, 0, 0, 2, 2, 2, 5, 5));
  // The triangle ends at x + y = 2, so the box starting at (2, 2) above met just the corner of its
  // extent. Starting at 2.5 misses even that.
  EXPECT_FALSE(trig.TriangleInBox(0, 0, 2, 0, 0, 2, 2.5, 2.5, 5, 5));
  EXPECT_TRUE(trig.TriangleInBox(0, 0, 20, 0, 0, 20, TRect(10, 10, 30, 30)));
  EXPECT_FALSE(trig.TriangleInBox(0, 0, 20, 0, 0, 20, TRect(21, 0, 30, 30)));

  EXPECT_DOUBLE_EQ(trig.getdistance(1, 2, 3, 4, 6, 15), std::sqrt(9 + 16 + 144.0));
  EXPECT_DOUBLE_EQ(trig.DistanceTo(5, 5, 0, 0, 10, 0), 5);
  EXPECT_DOUBLE_EQ(trig.DistanceTo(-3, 4, 0, 0, 10, 0), 5);   // beyond the end: to the end point
  EXPECT_DOUBLE_EQ(trig.AngleBetweenLines(1, 0, 0, 0, 0, 0, 0, 1, 0), pi / 2);
  EXPECT_DOUBLE_EQ(trig.AngleBetweenLines(0, 0, 0, 0, 0, 1, 0, 0, 2), 0);   // straight through
  EXPECT_TRUE(trig.lesserEqual(1 + 1e-13, 1));
  EXPECT_TRUE(trig.lesserEqual(0.5, 1));
  EXPECT_FALSE(trig.lesserEqual(1.001, 1));
}
