// Overlap, adjacency and joins; shape regularisation; self-crossings; text along a path.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double pi = std::numbers::pi;

Txyvalues square(double x, double y, double s) { return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}}; }

double absArea(const Txyvalues& r) { return std::fabs(theLineMan().area(r)); }

// the ring started at another vertex
Txyvalues rotated(const Txyvalues& closedRing, size_t start) {
  Txyvalues out;
  const size_t n = closedRing.size() - 1;
  for (size_t k = 0; k <= n; ++k) out.push_back(closedRing[(start + k) % n]);
  return out;
}
}  // namespace

TEST(LinemanOverlap, CodesForNestedOverlappingAndApartRings) {
  TlineMan& lm = theLineMan();
  struct Case {
    Txyvalues a, b;
    int32_t code;
  } cases[] = {{square(1, 1, 1), square(0, 0, 3), 1},   {square(0, 0, 3), square(1, 1, 1), 3},
               {square(0, 0, 2), square(1, 1, 2), 2},   {square(0, 0, 1), square(5, 5, 1), 0},
               {Txyvalues{{1.5, 1.5}}, square(0, 0, 3), 1}};
  for (const auto& c : cases) EXPECT_EQ(lm.Overlap(c.a, c.b), c.code);
  // a polygon whose hole crosses the ring: the crossing wins
  EXPECT_EQ(lm.Overlap(square(1, 1, 3), TpolyXyValues{square(0, 0, 10), square(3, 3, 2)}), 2);
  EXPECT_EQ(lm.Overlap(TpolyXyValues{square(1, 1, 1)}, TpolyXyValues{square(0, 0, 3)}), 1);
}

TEST(LinemanOverlap, IdenticalRings) {
  TlineMan& lm = theLineMan();
  const Txyvalues ring = square(0, 0, 1);
  EXPECT_TRUE(lm.identical(ring, rotated(ring, 2)));
  Txyvalues reversed(ring.rbegin(), ring.rend());
  EXPECT_FALSE(lm.identical(ring, reversed));
  EXPECT_FALSE(lm.identical(Txyvalues{{0, 0}, {1, 0}, {2, 0}}, Txyvalues{{1, 0}, {2, 0}, {0, 0}}));
  EXPECT_TRUE(lm.identical(TpolyXyValues{square(0, 0, 5), square(1, 1, 1)},
                           TpolyXyValues{square(1, 1, 1), rotated(square(0, 0, 5), 1)}));
}

TEST(LinemanJoin, DoubledEdgesOfAKeyholeRing) {
  TlineMan& lm = theLineMan();
  Txyvalues keyhole{{0, 0}, {0, 3}, {3, 3}, {3, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {0, 0}};
  TiList links;
  EXPECT_TRUE(lm.SelfAdjacent(keyhole, links));
  EXPECT_EQ(links, (TiList{4, 9}));
  TpolyXyValues split;
  EXPECT_TRUE(lm.SelfJoin(keyhole, split));
  ASSERT_EQ(split.size(), 2u);
  double total = absArea(split[0]) + absArea(split[1]);
  EXPECT_NEAR(total, 9 + 1, 1e-9);   // the outline and the island it held
  // started inside the island, so that the last segment is a doubled one: the point left
  // after it is no ring of its own
  const Txyvalues fromIsland{{2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0},
                             {0, 0}, {0, 3}, {3, 3}, {3, 0}, {2, 0}, {2, 1}};
  EXPECT_TRUE(lm.SelfJoin(fromIsland, split));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_NEAR(absArea(split[0]) + absArea(split[1]), 9 + 1, 1e-9);
}

// The polygon forms: ring by ring, rings without doubled edges passed on unchanged.
TEST(LinemanJoin, PolygonFormsWorkRingByRing) {
  TlineMan& lm = theLineMan();
  const Txyvalues keyhole{{0, 0}, {0, 3}, {3, 3}, {3, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {0, 0}};
  TpolyXyValues poly{square(10, 10, 1), keyhole};
  TpolyIlist links;
  ASSERT_TRUE(lm.SelfAdjacent(poly, links));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_TRUE(links[0].empty());
  EXPECT_EQ(links[1], (TiList{4, 9}));
  TpolyXyValues split;
  ASSERT_TRUE(lm.SelfJoin(poly, split));
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0], square(10, 10, 1));
  EXPECT_NEAR(absArea(split[1]) + absArea(split[2]), 10, 1e-9);
  // nothing doubled: false, and the polygon form leaves its output empty
  EXPECT_FALSE(lm.SelfJoin(TpolyXyValues{square(0, 0, 1)}, split));
  EXPECT_TRUE(split.empty());

  EXPECT_TRUE(lm.Adjacent(square(0, 0, 1), square(1, 0, 1)));
  EXPECT_FALSE(lm.Adjacent(square(0, 0, 1), square(1, 0.5, 1)));   // touching along half an edge is not sharing it
  EXPECT_TRUE(lm.Adjacent(TpolyXyValues{square(5, 5, 1), square(0, 0, 1)}, TpolyXyValues{square(0, 1, 1)}));
  EXPECT_FALSE(lm.Adjacent(TpolyXyValues{square(5, 5, 1)}, TpolyXyValues{square(0, 1, 1)}));

  int32_t x1 = 99, y1 = 99, x2 = -99, y2 = -99;
  lm.bounds(x1, y1, x2, y2, Tpoints{{3, -2}, {-1, 4}, {0, 0}});
  EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{-1, -2, 3, 4}));
}

TEST(LinemanJoin, SharedEdgeFoundWhereverTheSecondRingStarts) {
  TlineMan& lm = theLineMan();
  const Txyvalues a = square(0, 0, 1);
  const Txyvalues b = square(1, 0, 1);   // (1,0) (1,1) (2,1) (2,0) (1,0): shares x = 1 in its first segment
  TiList la, lb;
  ASSERT_TRUE(lm.Adjacent(a, b, la, lb, true));
  EXPECT_EQ(la, (TiList{2}));
  EXPECT_EQ(lb, (TiList{0}));
  // every start of b, including those that put the shared edge in b's closing segment
  for (size_t start = 0; start < 4; ++start) {
    const Txyvalues bs = rotated(b, start);
    Txyvalues joined = a;
    ASSERT_TRUE(lm.Join(joined, bs, true)) << start;
    EXPECT_NEAR(absArea(joined), 2, 1e-9) << start;
    EXPECT_TRUE(lm.closed(joined));
    double x1 = 9, y1 = 9, x2 = -9, y2 = -9;
    lm.bounds(x1, y1, x2, y2, joined);
    EXPECT_EQ((Txyvalues{{x1, y1}, {x2, y2}}), (Txyvalues{{0, 0}, {2, 1}}));
  }
}

TEST(LinemanJoin, LShapeWithASingleKeptSegmentBetweenSharedOnes) {
  // a shares two edges with b, with one edge of its own between them: no edge may be lost
  TlineMan& lm = theLineMan();
  const Txyvalues a{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}};   // an L, clockwise
  const Txyvalues b{{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}};                   // the missing corner
  Txyvalues joined = a;
  ASSERT_TRUE(lm.Join(joined, b, true));
  EXPECT_NEAR(absArea(joined), 4, 1e-9);
  EXPECT_TRUE(lm.closed(joined));
}

TEST(LinemanJoin, PolygonsApartJoinOnlyWhenAllowed) {
  TlineMan& lm = theLineMan();
  TpolyXyValues a{square(0, 0, 1)}, b{square(5, 5, 1)};
  EXPECT_FALSE(lm.Join(a, b, true, false));
  EXPECT_EQ(b.size(), 1u);
  EXPECT_TRUE(lm.Join(a, b, true, true));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_TRUE(b.empty());
  TpolyXyValues c{square(0, 0, 1)}, d{square(1, 0, 1)};
  Tpoints pa, pb;
  EXPECT_TRUE(lm.Adjacent(c, d, pa, pb, true));
  EXPECT_TRUE(lm.Adjacent(c, d));
  // the bounds test reaches the ring pairs only when asked for: a shared edge just beside the
  // other polygon's box, within the equality, counts without it
  const TpolyXyValues beside{square(1 + 0.5 * trig->equality, 0, 1)};
  EXPECT_TRUE(lm.Adjacent(c, beside, pa, pb, false));
  EXPECT_FALSE(lm.Adjacent(c, beside, pa, pb, true));
  EXPECT_TRUE(lm.Join(c, d, true, false));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_NEAR(absArea(c[0]), 2, 1e-9);
}

// ---------------------------------------------------------------- regularisation

TEST(LinemanShape, SliversAndAxes) {
  TlineMan& lm = theLineMan();
  // apex turn of 179 degrees: a needle
  const double h = std::tan(0.5 * pi / 180) * 10;
  EXPECT_TRUE(lm.isSliver(Txyvalues{{0, 0}, {10, h}, {20, 0}, {0, 0}}));
  EXPECT_FALSE(lm.isSliver(square(0, 0, 1)));
  Txyvalues ten(10, xyrec{0, 0});
  EXPECT_FALSE(lm.isSliver(ten));

  const Txyvalues rect{{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}};
  EXPECT_NEAR(lm.findPolyAxis(rect), 0, 1e-12);
  TpolyXyValues turned{rect};
  lm.rotate(turned, 0, 0, pi / 6);
  EXPECT_NEAR(lm.findPolyAxis(turned[0]), pi / 6, 1e-9);
  // the long side runs east-west
  EXPECT_NEAR(std::fabs(lm.findLongPolyAxis(rect)), pi / 2, 1e-9);
}

TEST(LinemanShape, MakeSquareKeepsAxisAlignedCornersAtNationalGridCoordinates) {
  TlineMan& lm = theLineMan();
  for (double ox : {0.0, 412345.0}) {
    const double oy = ox == 0 ? 0 : 156789.0;
    TpolyXyValues rings{{{ox, oy}, {ox, oy + 10}, {ox + 10, oy + 10}, {ox + 10, oy}, {ox, oy}}};
    const TpolyXyValues before = rings;
    lm.MakeSquare(rings);
    ASSERT_EQ(rings[0].size(), before[0].size());
    for (size_t k = 0; k < rings[0].size(); ++k) {
      EXPECT_NEAR(rings[0][k].x, before[0][k].x, 1e-6) << ox << " " << k;
      EXPECT_NEAR(rings[0][k].y, before[0][k].y, 1e-6) << ox << " " << k;
    }
  }
}

TEST(LinemanShape, MakeSquareSquaresASkewedQuadAndDropsAStraightVertex) {
  TlineMan& lm = theLineMan();
  TpolyXyValues rings{{{0, 0}, {0.2, 10}, {5, 10.05}, {10, 10.1}, {10, 0.3}, {0, 0}}};
  lm.MakeSquare(rings);
  const Txyvalues& r = rings[0];
  ASSERT_EQ(r.size(), 5u);   // four corners, closed
  EXPECT_EQ(r.front(), r.back());
  for (size_t c = 0; c + 1 < r.size(); ++c) {
    const size_t prev = c == 0 ? r.size() - 2 : c - 1;
    const double turn = Ttrig::changeOfDirection(r[prev].x, r[prev].y, r[c].x, r[c].y, r[c + 1].x, r[c + 1].y);
    EXPECT_NEAR(std::fabs(turn), pi / 2, 1e-3) << c;   // five passes come close, not exact
  }
}

TEST(LinemanShape, MakeSquareLeavesACornerAfterANorthSideWhereItIs) {
  TlineMan& lm = theLineMan();
  // the mean direction lies within a ten-thousandth of a turn east of north: the corner at the
  // top of the west side keeps its place, the corner after it is squared
  TpolyXyValues rings{{{0, 0}, {0.004, 10}, {10, 10.002}, {10, 0}, {0, 0}}};
  lm.MakeSquare(rings);
  ASSERT_EQ(rings[0].size(), 5u);
  EXPECT_EQ(rings[0][1], (xyrec{0.004, 10}));
  EXPECT_NE(rings[0][2], (xyrec{10, 10.002}));
}

TEST(LinemanShape, MakeSquareLeavesAFlatTriangleARing) {
  TlineMan& lm = theLineMan();
  // the first two sides run nearly the same way: dropping the corner between them would leave
  // the ring out and back along one line
  TpolyXyValues rings{{{0, 0}, {10, 0.1}, {20, 0}, {0, 0}}};
  lm.MakeSquare(rings);
  ASSERT_EQ(rings[0].size(), 4u);
  EXPECT_EQ(rings[0].front(), rings[0].back());
}

TEST(LinemanShape, StraightenKeepsCorners) {
  TlineMan& lm = theLineMan();
  Txyvalues xy{{0, 0}, {10, 0.1}, {20, 0}, {20, 10}};
  lm.straighten(xy, 5);
  EXPECT_EQ(xy, (Txyvalues{{0, 0}, {20, 0}, {20, 10}}));
}

// ---------------------------------------------------------------- self-crossings

TEST(LinemanSelfCuts, FigureEightAndSquare) {
  TlineMan& lm = theLineMan();
  const Txyvalues eight{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  EXPECT_TRUE(lm.selfCuts(eight));
  EXPECT_FALSE(lm.selfCuts(square(0, 0, 2)));
  Tdlist u;
  ASSERT_TRUE(lm.selfcuts(eight, u));
  EXPECT_EQ(u, (Tdlist{0.5, 2.5}));
  // the chord from vertex 0 to 2 crosses nothing outside the stretch between them
  EXPECT_FALSE(lm.selfCuts(eight, 0, 2));
  const Txyvalues hook{{0, 0}, {1, 0.5}, {2, 0}, {1, -1}, {1, 1}};
  EXPECT_TRUE(lm.selfCuts(hook, 2, 0));
  EXPECT_FALSE(lm.selfCuts(hook, 0, 7));

  TpolyDlist uu;
  // the ring scan leaves the segment test's box pre-test switched on again afterwards
  lm.assumeBounds = true;
  EXPECT_FALSE(lm.selfcuts(TpolyXyValues{square(0, 0, 1), square(5, 5, 1)}, uu));
  EXPECT_FALSE(lm.assumeBounds);
  ASSERT_EQ(uu.size(), 2u);
  EXPECT_TRUE(uu[0].empty() && uu[1].empty());
  EXPECT_TRUE(lm.selfcuts(TpolyXyValues{square(0, 0, 2), square(1, 1, 2)}, uu));
  EXPECT_EQ(uu[0].size(), 2u);
  EXPECT_EQ(uu[1].size(), 2u);
  EXPECT_TRUE(lm.selfCuts(TpolyXyValues{square(0, 0, 2), square(1, 1, 2)}));
  // the chord test on one ring, then that ring's segment against the other rings
  const TpolyXyValues apart{square(0, 0, 2), square(5, 5, 1)};
  EXPECT_FALSE(lm.selfCuts(apart, 0, 1, 2));
  const TpolyXyValues crossing{square(0, 0, 2), square(1.5, -0.5, 1)};   // crosses the bottom edge, 3 -> 4
  EXPECT_TRUE(lm.selfCuts(crossing, 0, 3, 4));
  EXPECT_FALSE(lm.selfCuts(crossing, 0, 0, 1));
  EXPECT_FALSE(lm.selfCuts(TpolyXyValues{square(0, 0, 1), square(5, 5, 1)}));
}

TEST(LinemanSelfCuts, ApplyAndSplitIntoLoops) {
  TlineMan& lm = theLineMan();
  Txyvalues xy{{0, 0}, {0, 4}, {4, 4}};
  lm.applySelfCuts(xy, Tdlist{1.25, 1.75});
  // a quarter and three quarters along segment 1, up to the rounding of the rescaled fraction
  const Txyvalues want{{0, 0}, {0, 4}, {1, 4}, {3, 4}, {4, 4}};
  ASSERT_EQ(xy.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_DOUBLE_EQ(xy[k].x, want[k].x) << k;
    EXPECT_DOUBLE_EQ(xy[k].y, want[k].y) << k;
  }
  // a position at a vertex inserts a copy of it; one on the next segment still lands on its own
  Txyvalues copies{{0, 0}, {2, 0}, {2, 2}};
  lm.applySelfCuts(copies, Tdlist{1, 1.5});
  EXPECT_EQ(copies, (Txyvalues{{0, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 2}}));

  // a line that crosses itself once: the loop comes off closed, the rest keeps the crossing
  const Txyvalues line{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, -5}};
  TpolyXyValues loops;
  ASSERT_TRUE(lm.splitIntoLoops(line, loops));
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0], (Txyvalues{{0, 0}, {5, 0}, {5, -5}}));
  EXPECT_EQ(loops[1].front(), loops[1].back());
  EXPECT_NEAR(absArea(loops[1]), 25, 1e-9);
  EXPECT_FALSE(lm.splitIntoLoops(Txyvalues{{0, 0}, {1, 1}}, loops));
}

// ---------------------------------------------------------------- text along a path

TEST(LinemanText, StraightLabelBoxScalesWithTheTextHeight) {
  TlineMan& lm = theLineMan();
  const Txyvalues anchor{{1000, 2000}};
  double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
  lm.GetTextBounds("Arial", 10, 1, 100, 0, "Wood", 0, anchor, a1, b1, a2, b2);
  ASSERT_GT(a2 - a1, 10);   // four letters are wider than one text height
  // starting at the anchor, baseline on it: the box begins near the anchor and rises above it
  EXPECT_NEAR(a1, 1000, 2);
  EXPECT_GT(b2, 2000 + 8);
  EXPECT_LT(b2, 2000 + 13);
  double c1 = 0, d1 = 0, c2 = 0, d2 = 0;
  lm.GetTextBounds("Arial", 20, 1, 100, 0, "Wood", 0, anchor, c1, d1, c2, d2);
  EXPECT_NEAR(c2 - c1, 2 * (a2 - a1), 0.05 * (a2 - a1));
  EXPECT_NEAR(d2 - 2000, 2 * (b2 - 2000), 0.05 * (b2 - 2000));
  // centred: the box straddles the anchor
  lm.GetTextBounds("Arial", 10, 0, 100, 0, "Wood", 0, anchor, c1, d1, c2, d2);
  EXPECT_NEAR((c1 + c2) / 2, 1000, 1.5);
}

TEST(LinemanText, LettersSpreadAlongACurve) {
  TlineMan& lm = theLineMan();
  // a long straight line east: with no extra gap the letters fill the whole line
  const Txyvalues line{{0, 0}, {500, 0}, {1000, 0}};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  lm.GetTextBounds("Arial", 10, 1100, 100, 0, "ABC", 0, line, x1, y1, x2, y2);
  EXPECT_LT(x1, 20);
  EXPECT_GT(x2, 980);
  EXPECT_LT(y2 - y1, 20);
  // with a gap limit of 10 % the letters close up, centred on the curve
  lm.GetTextBounds("Arial", 10, 1100, 100, 0, "ABC", 10, line, x1, y1, x2, y2);
  EXPECT_NEAR((x1 + x2) / 2, 500, 3);
  EXPECT_LT(x2 - x1, 40);
  // a single letter has no gaps and sits at the start: its centre half its width along
  lm.GetTextBounds("Arial", 10, 1100, 100, 0, "A", 0, line, x1, y1, x2, y2);
  EXPECT_NEAR((x1 + x2) / 2, 3.5, 1.5);
  // along a line running north the letters are turned by the curve's direction:
  // they run up the line, the box narrow across it and long along it
  const Txyvalues north{{0, 0}, {0, 500}, {0, 1000}};
  lm.GetTextBounds("Arial", 10, 1100, 100, 0, "ABC", 0, north, x1, y1, x2, y2);
  EXPECT_LT(x2 - x1, 20);
  EXPECT_GT(y2 - y1, 960);
}

TEST(LinemanText, ThePathLeavesTheBaselineAlignmentAndRestoresTheTransform) {
  TlineMan& lm = theLineMan();
  Tview view;
  view.setmp(1);
  view.box = TRect{0, 0, 100, 100};
  XFORM shifted{};
  shifted.eM11 = shifted.eM22 = 1;
  shifted.eDx = 7;
  struct Case {
    const char* name;
    int32_t hJustify;
  };
  for (const Case& c : {Case{"straight", 1}, Case{"along the curve", 1100}}) {
    TDIBSection bm(100, 100);
    TCanvas canvas(bm);
    canvas.setGraphicsMode(GM_ADVANCED);
    canvas.setWorldTransform(shifted);
    canvas.setTextAlign(TA_LEFT | TA_TOP);
    lm.GetTextPath(canvas, "Arial", Tpoints{{10, 50}, {90, 50}}, 10, c.hJustify, 100, 0, "Wood", view, 0,
                   Txyvalues{{-40, 0}, {40, 0}});
    EXPECT_FALSE(canvas.pathPolygons().empty()) << c.name;
    EXPECT_EQ(canvas.textAlign(), TA_BASELINE | TA_LEFT) << c.name;
    EXPECT_EQ(canvas.worldTransform().eDx, 7) << c.name;
    EXPECT_EQ(canvas.worldTransform().eM11, 1) << c.name;
  }
}
