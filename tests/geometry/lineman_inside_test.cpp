#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
const Txyvalues S{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};                          // clockwise
const Txyvalues H{{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, 0.5}};      // anticlockwise

// an independent even-odd test, for points well away from every edge
bool referenceInside(double x, double y, const Txyvalues& ring) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    if ((ring[i].y > y) != (ring[j].y > y) &&
        x < (ring[j].x - ring[i].x) * (y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
      in = !in;
  }
  return in;
}
}  // namespace

TEST(LineManInside, RingBoundaryCases) {
  TlineMan lm;
  const double eq = trig->equality;
  struct Case {
    double x, y;
    bool in;
  } cases[] = {{1, 1, true},          {3, 1, false},        {1, 2, false} /* top edge */,
               {0, 1, false} /* vertical edge */,           {0, 0, false} /* vertex */,
               {1, 2 + eq / 2, false}, {1, 2 + 2 * eq, false}, {1, 2 - 2 * eq, true},
               {2, 1, false},         {1, 0, false},        {-1e-9, 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(lm.inLoop(c.x, c.y, S), c.in) << c.x << "," << c.y;
    EXPECT_EQ(lm.inLoop(c.x, c.y, Txyvalues(S.rbegin(), S.rend())), c.in) << "reversed " << c.x << "," << c.y;
  }
  EXPECT_FALSE(lm.inLoop(0, 0, Txyvalues{{0, 0}}));

  // a ring whose vertex touches the horizontal through the point, and collinear edges
  Txyvalues diamond{{0, 1}, {1, 2}, {2, 1}, {1, 0}, {0, 1}};
  EXPECT_TRUE(lm.inLoop(1, 1, diamond));
  EXPECT_FALSE(lm.inLoop(2.5, 1, diamond));
  EXPECT_FALSE(lm.inLoop(-0.5, 1, diamond));
  Txyvalues collinear{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}};
  EXPECT_TRUE(lm.inLoop(1, 1, collinear));
  EXPECT_TRUE(lm.inLoop(1.5, 0.5, collinear));
  EXPECT_FALSE(lm.inLoop(1, 2, collinear));
  EXPECT_FALSE(lm.inLoop(3, 1, collinear));
  // a repeated point and a point below a vertex at the x of that vertex
  Txyvalues roof{{0, 0}, {0, 2}, {1, 3}, {1, 3}, {2, 2}, {2, 0}, {0, 0}};
  EXPECT_TRUE(lm.inLoop(1, 2.5, roof));
  EXPECT_FALSE(lm.inLoop(1, 3.5, roof));

  // points straight below or above a corner of the ring, in either running direction:
  // the edges leaving that corner both ways must count alike
  Txyvalues square{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
  for (const Txyvalues& ring : {square, Txyvalues(square.rbegin(), square.rend())}) {
    EXPECT_FALSE(lm.inLoop(5, 2.5, ring));
    EXPECT_FALSE(lm.inLoop(15, 2.5, ring));
    EXPECT_FALSE(lm.inLoop(5, 20, ring));
    EXPECT_TRUE(lm.inLoop(5.5, 10, ring));
  }
  Txyvalues notch{{0, 0}, {4, 0}, {4, 4}, {2, 2}, {0, 4}, {0, 0}};   // a vertex dipping in at x = 2
  EXPECT_TRUE(lm.inLoop(2, 1, notch));
  EXPECT_FALSE(lm.inLoop(2, 3, notch));
  EXPECT_TRUE(lm.inLoop(2, 1, Txyvalues(notch.rbegin(), notch.rend())));

  Tpoints pixels{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  EXPECT_TRUE(lm.inLoop(5, 5, pixels));
  EXPECT_FALSE(lm.inLoop(15, 5, pixels));
}

TEST(LineManInside, AgreesWithAnIndependentTestOnAComplexRing) {
  TlineMan lm;
  // a star with eleven points: concave corners, long and short edges
  Txyvalues star;
  for (int k = 0; k <= 22; ++k) {
    double a = 2 * 3.141592653589793 * (k % 22) / 22;
    double r = (k % 2) ? 40 : 100;
    star.push_back(xyrec{500000 + r * std::sin(a), 200000 + r * std::cos(a)});
  }
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dx(499880, 500120), dy(199880, 200120);
  int inside = 0;
  for (int i = 0; i < 4000; ++i) {
    double x = dx(gen), y = dy(gen);
    if (lm.DistanceTo(x, y, star) < 1e-3) continue;
    bool expected = referenceInside(x, y, star);
    ASSERT_EQ(lm.inLoop(x, y, star), expected) << x << "," << y;
    inside += expected;
  }
  EXPECT_GT(inside, 500);
}

TEST(LineManInside, PolygonsWithHoles) {
  TlineMan lm;
  const TpolyXyValues SH{S, H};
  EXPECT_FALSE(lm.inPolygon(1, 1, SH));
  lm.hit().hittype = 0;
  EXPECT_TRUE(lm.inPolygon(0.25, 0.25, SH));
  EXPECT_EQ(lm.hit().hittype, 1);
  EXPECT_TRUE(lm.inPolygon(0.5, 1, SH));   // on the hole's edge: not in the hole, so in the polygon
  EXPECT_FALSE(lm.inPolygon(0, 1, SH));    // on the outer edge: outside
  EXPECT_TRUE(lm.inPolygon(0.25, 0.25, SH, 0, 0, 2, 2));
  EXPECT_FALSE(lm.inPolygon(0.25, 0.25, SH, 1, 1, 2, 2));
  // the island in the hole is not in the polygon of the outer ring
  TpolyPolyXYvalues list{TpolyXyValues{Txyvalues{{5, 5}, {5, 6}, {6, 6}, {6, 5}, {5, 5}}}, SH};
  EXPECT_EQ(lm.inPolygon(0.25, 0.25, list), 1);
  EXPECT_EQ(lm.inPolygon(5.5, 5.5, list), 0);
  EXPECT_EQ(lm.inPolygon(1, 1, list), -1);

  EXPECT_TRUE(lm.inLoops(0.25, 0.25, SH));
  EXPECT_FALSE(lm.inLoops(1, 1, SH));
  EXPECT_EQ(lm.inHole(1, 1, SH), 1);
  EXPECT_EQ(lm.inHole(0.25, 0.25, SH), -1);
  EXPECT_EQ(lm.inHole(1, 1, TpolyXyValues{S}), -1);
  // nested clockwise rings: the smaller; anticlockwise rings are never chosen
  Txyvalues inner{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}, {0.5, 0.5}};
  EXPECT_EQ(lm.inWhichLoop(1, 1, TpolyXyValues{S, inner}), 1);
  EXPECT_EQ(lm.inWhichLoop(1, 1, TpolyXyValues{S, H}), 0);
  EXPECT_EQ(lm.inWhichLoop(5, 5, TpolyXyValues{S, H}), -1);
  EXPECT_EQ(lm.closestToWhichLoop(1, 1, TpolyXyValues{S}), 0);
  EXPECT_EQ(lm.closestToWhichLoop(1, 1.6, SH), 1);
}

// A compartment of several outer rings holds the ground of each, less the holes of each; an
// island in a hole is ground again.
TEST(LineManInside, EveryOuterRingOfAPolygonHoldsItsGround) {
  TlineMan lm;
  const Txyvalues far{{10, 0}, {10, 2}, {12, 2}, {12, 0}, {10, 0}};                          // clockwise
  const Txyvalues farHole{{10.5, 0.5}, {11.5, 0.5}, {11.5, 1.5}, {10.5, 1.5}, {10.5, 0.5}};   // anticlockwise
  const Txyvalues island{{0.8, 0.8}, {0.8, 1.2}, {1.2, 1.2}, {1.2, 0.8}, {0.8, 0.8}};          // clockwise, in H
  struct Case {
    const char* what;
    TpolyXyValues rings;
    double x, y;
    bool inside;
  };
  for (const Case& c : {Case{"the second part", {S, far}, 11, 1, true},
                        Case{"the first part of two", {S, far}, 1, 1, true},
                        Case{"between the parts", {S, far}, 6, 1, false},
                        Case{"the second part listed first", {far, S}, 1, 1, true},
                        Case{"the hole of the second part", {S, far, farHole}, 11, 1, false},
                        Case{"the second part beside its hole", {S, far, farHole}, 10.25, 1, true},
                        Case{"the first part, the second holed", {S, far, farHole}, 1, 1, true},
                        Case{"an island in the hole", {S, H, island}, 1, 1, true},
                        Case{"the hole around the island", {S, H, island}, 0.6, 1, false}}) {
    EXPECT_EQ(lm.inPolygon(c.x, c.y, c.rings), c.inside) << c.what;
  }
}

TEST(LineManInside, InOrOnLoopFillsTheHitRecord) {
  TlineMan lm;
  const double eqBefore = trig->equality;
  struct Case {
    double x, y;
    int hittype, vertex;
    double hx, hy, u;
  } cases[] = {{0.05, 1, 2, 0, 0, 1, 0.5},        {0.03, 1.98, 6, 1, 0, 2, 0},
               {0.02, 0.03, 14, 0, 0, 0, 0},      {1.98, 0.02, 6, 3, 2, 0, 0},
               {0.03, -0.01, 14, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(lm.inOrOnLoop(c.x, c.y, 0.1, S)) << c.x << "," << c.y;
    EXPECT_EQ(lm.hit().hittype, c.hittype) << c.x << "," << c.y;
    EXPECT_EQ(lm.hit().vertex, c.vertex) << c.x << "," << c.y;
    EXPECT_NEAR(lm.hit().x, c.hx, 1e-12);
    EXPECT_NEAR(lm.hit().y, c.hy, 1e-12);
    EXPECT_NEAR(lm.hit().u, c.u, 1e-12);
    EXPECT_EQ(lm.farea, 4);
    EXPECT_EQ(trig->equality, eqBefore);
  }
  ASSERT_TRUE(lm.inOrOnLoop(1, 1, 0.1, S));
  EXPECT_EQ(lm.hit().hittype, 1);
  EXPECT_FALSE(lm.inOrOnLoop(3, 3, 0.1, S));
  // an open line: the last vertex is flagged
  ASSERT_TRUE(lm.inOrOnLoop(1.98, 0.02, 0.1, Txyvalues{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(lm.hit().hittype, 2 + 4 + 16);
  EXPECT_EQ(lm.hit().vertex, 2);
  EXPECT_FALSE(lm.inOrOnLoop(2.02, 0, 0.1, Txyvalues{{0, 0}, {1, 0}, {2, 0}}));   // beyond the end
  // a ring of one point
  ASSERT_TRUE(lm.inOrOnLoop(0.05, 0, 0.1, Txyvalues{{0, 0}}));
  EXPECT_EQ(lm.hit().hittype, 32);
  EXPECT_FALSE(lm.inOrOnLoop(0.5, 0, 0.1, Txyvalues{{0, 0}}));
  EXPECT_FALSE(lm.inOrOnLoop(0.5, 0, 0.1, Txyvalues{}));
  EXPECT_EQ(trig->equality, eqBefore);

  const TpolyXyValues SH{S, H};
  EXPECT_FALSE(lm.inOrOnPolygon(1, 1, 0.1, SH));
  EXPECT_EQ(lm.hit().hittype, 1);
  EXPECT_EQ(lm.hit().loop, 1);  // the last ring that holds the point
  EXPECT_TRUE(lm.inOrOnPolygon(0.25, 0.25, 0.1, SH));
  EXPECT_EQ(lm.hit().loop, 0);
  EXPECT_TRUE(lm.inOrOnPolygon(1, 0.52, 0.1, SH));
  EXPECT_EQ(lm.hit().loop, 1);
  EXPECT_FALSE(lm.inOrOnPolygon(1, 1, 0.1, TpolyXyValues{}));
  Txyvalues inner{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}, {0.5, 0.5}};
  EXPECT_EQ(lm.inOrOnWhichLoop(1, 1, 0.1, TpolyXyValues{S, inner}), 1);
  EXPECT_EQ(trig->equality, eqBefore);
}
