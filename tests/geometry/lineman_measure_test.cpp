#include "geometry/r_Geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
// clockwise with y northwards
const Txyvalues unitSquare{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
const Txyvalues square2{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
Txyvalues reversed(Txyvalues r) {
  std::reverse(r.begin(), r.end());
  return r;
}
}  // namespace

TEST(LineMan, SignedAreaAndOrientation) {
  TlineMan lm;
  EXPECT_EQ(lm.area(unitSquare), 1);
  EXPECT_TRUE(lm.fclockwise);
  EXPECT_EQ(lm.area(reversed(unitSquare)), -1);
  EXPECT_FALSE(lm.fclockwise);
  EXPECT_EQ(lm.area(Txyvalues{}), 0);
  EXPECT_TRUE(lm.fclockwise);
  // the pairs are walked as given: an unclosed ring is measured without its closing edge
  EXPECT_EQ(lm.area(Txyvalues{{0, 1}, {0, 2}, {1, 2}, {1, 1}}), 2);
  EXPECT_EQ(lm.area(Txyvalues{{0, 1}, {0, 2}, {1, 2}, {1, 1}, {0, 1}}), 1);
  EXPECT_EQ(lm.area(Tpoints{{0, 1}, {0, 2}, {1, 2}, {1, 1}}), 2);
  EXPECT_EQ(lm.area(Tpoints{{0, 1}, {0, 2}, {1, 2}, {1, 1}, {0, 1}}), 1);
  // the extra point adds one edge after the last point, and no closing edge either
  EXPECT_EQ(lm.area(Txyvalues{{0, 1}, {0, 2}, {1, 2}, {1, 1}}, 0, 1), 1);
  EXPECT_EQ(lm.area(Txyvalues{{0, 700000}, {0, 700002}}, 2, 700000), 1400002);
  // holes subtract: a 4 x 4 square with a 2 x 2 hole
  Txyvalues outer{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};
  Txyvalues hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  EXPECT_EQ(lm.area(TpolyXyValues{outer, hole}), 12);
  // collinear edges and a repeated vertex change nothing; national grid metres stay exact
  Txyvalues grid{{400000, 200000}, {400000, 200050}, {400000, 200100}, {400100, 200100},
                 {400100, 200100}, {400100, 200000}, {400000, 200000}};
  EXPECT_EQ(lm.area(grid), 10000);
  Tpoints pixels{{0, 0}, {0, 3}, {3, 3}, {3, 0}, {0, 0}};
  EXPECT_EQ(lm.area(pixels), 9);
}

TEST(LineMan, Lengths) {
  TlineMan lm;
  const Txyvalues l{{0, 0}, {3, 4}, {3, 10}};
  EXPECT_EQ(lm.linelength(Txyvalues{{1, 1}}), 0);
  EXPECT_EQ(lm.linelength(Txyvalues{{0, 0}, {3, 4}}), 5);
  EXPECT_EQ(lm.linelength(l), 11);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 1.5), 8);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 1.5, 0.5), 5.5);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 0.5, 1.5), 5.5);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 0.25, 0.75), 2.5);
  EXPECT_DOUBLE_EQ(lm.linelength(l, 9.0), 11);   // beyond the end: the whole line
  EXPECT_EQ(lm.linelength(TpolyXyValues{l, unitSquare}), 15);
  EXPECT_EQ(lm.linelength(Tpoints{{0, 0}, {3, 4}}), 5);
}

TEST(LineMan, BoundsLeaveOutputsForEmptyInput) {
  TlineMan lm;
  double x1 = 7, y1 = 8, x2 = 9, y2 = 10;
  lm.bounds(x1, y1, x2, y2, Txyvalues{});
  EXPECT_EQ(x1 + y1 + x2 + y2, 34);
  lm.bounds(x1, y1, x2, y2, Txyvalues{{3, -1}, {-2, 5}});
  EXPECT_EQ(x1, -2);
  EXPECT_EQ(y1, -1);
  EXPECT_EQ(x2, 3);
  EXPECT_EQ(y2, 5);
  lm.bounds(x1, y1, x2, y2, TpolyPolyXYvalues{{square2}, {{{-5, 9}}}});
  EXPECT_EQ(x1, -5);
  EXPECT_EQ(y2, 9);
  // an empty first ring or polygon: the box is that of the points there are
  x1 = y1 = x2 = y2 = 0;
  lm.bounds(x1, y1, x2, y2, TpolyXyValues{{}, {{300000, 700000}, {300010, 700020}}});
  EXPECT_EQ(x1, 300000);
  EXPECT_EQ(y1, 700000);
  EXPECT_EQ(x2, 300010);
  EXPECT_EQ(y2, 700020);
  x1 = y1 = x2 = y2 = 0;
  lm.bounds(x1, y1, x2, y2, TpolyPolyXYvalues{{{}}, {{{300000, 700000}}}});
  EXPECT_EQ(x1, 300000);
  EXPECT_EQ(y2, 700000);
}

TEST(LineMan, SeedPoints) {
  TlineMan lm;
  double x, y;
  ASSERT_TRUE(lm.seedPoint(x, y, square2));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  ASSERT_TRUE(lm.seedPoint(x, y, TpolyXyValues{square2}, true));
  EXPECT_DOUBLE_EQ(x, 0.8642);
  // the middle of two crossings is their mean: 0.3 here, where 0.1 + (0.5 - 0.1) / 2 is not
  ASSERT_TRUE(lm.seedPoint(x, y, Txyvalues{{0.1, 0}, {0.1, 2}, {0.5, 2}, {0.5, 0}, {0.1, 0}}));
  EXPECT_EQ(x, 0.3);
  ASSERT_TRUE(lm.seedPoint(x, y, Txyvalues{{5, 6}}));
  EXPECT_EQ(x, 5);
  // U shape: arms 0..1 (narrow) and 3..5 (wide) at the middle height
  Txyvalues u{{0, 0}, {0, 4}, {1, 4}, {1, 1}, {3, 1}, {3, 4}, {5, 4}, {5, 0}, {0, 0}};
  ASSERT_TRUE(lm.seedPoint(x, y, TpolyXyValues{u}));
  EXPECT_EQ(y, 2);
  EXPECT_EQ(x, 4);
  // equal arms: the one nearer the middle of the extent, the left one on a tie
  Txyvalues e{{0, 0}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 4}, {5, 4}, {5, 0}, {0, 0}};
  ASSERT_TRUE(lm.seedPoint(x, y, TpolyXyValues{e}));
  EXPECT_EQ(x, 0.5);
  // the seed point of a square with a hole lies in the ring around the hole
  Txyvalues hole{{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
  Txyvalues big{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};
  ASSERT_TRUE(lm.seedPoint(x, y, TpolyXyValues{big, hole}));
  EXPECT_TRUE(lm.inPolygon(x, y, TpolyXyValues{big, hole}));
  // a ring of fewer than four points has no crossings; a flat ring has its middle
  EXPECT_FALSE(lm.seedPoint(x, y, TpolyXyValues{{{0, 0}, {1, 1}, {0, 0}}}));
  ASSERT_TRUE(lm.seedPoint(x, y, TpolyXyValues{{{0, 3}, {4, 3}, {0, 3}}}));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  // points that are not numbers give no seed and no endless search
  EXPECT_FALSE(lm.seedPoint(x, y, TpolyXyValues{{{0, 0}, {0, NAN}, {2, 2}, {2, 0}, {0, 0}}}));
}

TEST(LineMan, CentroidsAndShape) {
  TlineMan lm;
  double x, y;
  EXPECT_EQ(lm.Centroid(square2, x, y), 4);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(lm.Centroid(reversed(square2), x, y), 4);
  EXPECT_EQ(x, 1);
  Txyvalues big{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}};
  Txyvalues hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  lm.Centroid(TpolyXyValues{big, hole}, x, y);
  EXPECT_DOUBLE_EQ(x, 5.0 / 3);
  EXPECT_DOUBLE_EQ(y, 5.0 / 3);
  // a ring without area answers 0 and no numbers that are not numbers
  EXPECT_EQ(lm.Centroid(Txyvalues{{0, 0}, {2, 0}, {0, 0}}, x, y), 0);
  EXPECT_EQ(x, 1);

  Txyvalues rect{{0, 0}, {0, 4}, {1, 4}, {1, 0}, {0, 0}};
  EXPECT_DOUBLE_EQ(lm.aspectRatio(rect), 0.25);
  TpolyXyValues turned{rect};
  lm.rotate(turned, 0, 0, 30 * std::numbers::pi / 180);
  EXPECT_NEAR(lm.aspectRatio(turned[0]), 0.25, 0.01);
  EXPECT_EQ(lm.aspectRatio(Txyvalues{{1, 1}}), 0);

  double cx, cy, r;
  lm.boundingCircle(Txyvalues{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, cx, cy, r);
  EXPECT_DOUBLE_EQ(cx, 1);
  EXPECT_DOUBLE_EQ(cy, 1);
  EXPECT_DOUBLE_EQ(r, std::sqrt(2.0));
  // a ring 100 km across, in metres, gets its own centre and radius too
  lm.boundingCircle(Txyvalues{{300000, 200000}, {300000, 300000}, {400000, 300000}, {400000, 200000}}, cx, cy, r);
  EXPECT_DOUBLE_EQ(cx, 350000);
  EXPECT_DOUBLE_EQ(cy, 250000);
  EXPECT_NEAR(r, 50000 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(lm.plumpness(square2), 4 / (std::numbers::pi * 2), 1e-9);
  EXPECT_LT(lm.plumpness(reversed(square2)), 0);
  EXPECT_EQ(lm.plumpness(Txyvalues{{1, 1}}), 0);
  EXPECT_DOUBLE_EQ(lm.psuedoWidth(square2), 4 / std::sqrt(8.0));
}

TEST(LineMan, PointsAlongALine) {
  TlineMan lm;
  const Txyvalues l{{0, 0}, {3, 4}, {3, 10}};
  double x, y, dx, dy;
  struct Cut {
    double u, x, y;
  } cuts[] = {{1.5, 3, 7}, {1, 3, 4}, {7, 3, 10}, {0.5, 1.5, 2}};
  for (const auto& c : cuts) {
    lm.getCut(l, c.u, x, y);
    EXPECT_EQ(x, c.x) << c.u;
    EXPECT_EQ(y, c.y) << c.u;
  }
  struct Percent {
    double percent, x, y, dx, dy;
  } percents[] = {{0, 0, 0, 0.6, 0.8},  {50, 3, 4.5, 0, 1},       {100, 3, 10, 0, 1},
                  {110, 3, 11.1, 0, 1}, {-10, -0.66, -0.88, 0.6, 0.8}};
  for (const auto& p : percents) {
    lm.LinePercentPoint(x, y, dx, dy, l, p.percent);
    EXPECT_NEAR(x, p.x, 1e-12) << p.percent;
    EXPECT_NEAR(y, p.y, 1e-12) << p.percent;
    EXPECT_NEAR(dx, p.dx, 1e-12) << p.percent;
    EXPECT_NEAR(dy, p.dy, 1e-12) << p.percent;
  }
  lm.LinePercentPoint(x, y, dx, dy, l, 50);
  EXPECT_EQ(lm.vc(), 1);
  EXPECT_DOUBLE_EQ(lm.u1, 0.5 / 6);
  double u;
  lm.LinePercentPoint(u, l, 50);
  EXPECT_DOUBLE_EQ(u, 1 + 0.5 / 6);
  lm.LinePercentPoint(u, Txyvalues{{4, 4}}, 50);   // no segment: the start, not the last position
  EXPECT_EQ(u, 0);
  lm.LineMidPoint(x, y, Txyvalues{{0, 0}, {10, 0}});
  EXPECT_EQ(x, 5);
  int32_t xi, yi;
  lm.LineMidPoint(xi, yi, Tpoints{{0, 0}, {3, 0}});
  EXPECT_EQ(xi, 2);   // 1.5 rounds to even
  lm.lineFromEnd(xi, yi, dx, dy, Tpoints{{0, 0}, {10, 0}}, 2, true);
  EXPECT_EQ(xi, 2);
  lm.lineFromEnd(xi, yi, dx, dy, Tpoints{{0, 0}, {10, 0}}, 2, false);
  EXPECT_EQ(xi, 8);
  lm.lineFromEnd(xi, yi, dx, dy, Tpoints{{0, 0}, {10, 0}}, 7, true);
  EXPECT_EQ(xi, 5);
  for (double p : {-20.0, 0.0, 50.0, 130.0}) {
    lm.LinePercentPoint(x, y, Txyvalues{{4, 4}}, p);
    EXPECT_EQ(x, 4);
  }
  // zero-length segments are never taken, and a line of one repeated point has no direction
  lm.LinePercentPoint(x, y, dx, dy, Txyvalues{{0, 0}, {0, 0}, {4, 0}, {4, 0}}, 50);
  EXPECT_EQ(x, 2);
  lm.LinePercentPoint(x, y, dx, dy, Txyvalues{{1, 1}, {1, 1}}, 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(dx, 0);
}
