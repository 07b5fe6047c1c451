#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "topology/r_Geom_buffer.h"
#include "topology/r_Geom_step.h"
#include "topology_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {
constexpr double pi = std::numbers::pi;

// the least and greatest distance of a line's points from the segment (0,0)-(10,0)
void distanceRange(const Txyvalues& xy, const Txyvalues& source, double& lo, double& hi) {
  lo = 1e300;
  hi = 0;
  for (const auto& p : xy) {
    double d = theLineMan().DistanceTo(p.x, p.y, source);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
}
}  // namespace

TEST(Buffer, RoundEndedOutlineOfAStraightLine) {
  TbufferLite b;
  const Txyvalues line{{0, 0}, {10, 0}};
  b.ExecuteRoundEnded(line, 2);
  ASSERT_EQ(b.results.size(), 1u);
  const Txyvalues& ring = b.results[0];
  EXPECT_EQ(ring.front(), ring.back());
  double lo, hi;
  distanceRange(ring, line, lo, hi);
  EXPECT_NEAR(lo, 2, 1e-9);
  EXPECT_NEAR(hi, 2, 1e-9);
  // two sides of 10 and two half discs of radius 2
  EXPECT_NEAR(std::fabs(ringArea(ring)), 40 + pi * 4, 0.1);
  // one point: the 41-point circle; the point form: the 101-point circle
  b.ExecuteRoundEnded(Txyvalues{{5, 5}}, 3);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_EQ(b.results[0].size(), 41u);
  b.execute(5, 5, 3);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_EQ(b.results[0].size(), 101u);
  EXPECT_NEAR(b.results[0][25].x, 8, 1e-12);   // a quarter turn: due east
}

// Lines that wind back over themselves: every ring of the outline is closed and keeps its
// distance from the line.
TEST(Buffer, RoundEndedOutlinesOfSelfOverlappingLinesClose) {
  TbufferLite b;
  uint32_t state = 2024;
  auto next = [&state](double range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0 * range;
  };
  for (int k = 0; k < 60; ++k) {
    Txyvalues line;
    const int n = 3 + static_cast<int>(next(6));
    for (int i = 0; i < n; ++i) line.push_back(xyrec{next(100), next(100)});
    const double dist = 2 + next(10);
    b.ExecuteRoundEnded(line, dist);
    ASSERT_FALSE(b.results.empty()) << k;
    for (const auto& ring : b.results) {
      ASSERT_GE(ring.size(), 4u) << k;
      EXPECT_EQ(ring.front(), ring.back()) << k;
      double lo, hi;
      distanceRange(ring, line, lo, hi);
      EXPECT_GT(lo, 0.95 * dist) << k;
    }
  }
}

TEST(Buffer, OffsetsRoundOuterCornersAndTrimInnerOnes) {
  TbufferLite b;
  TlineMan& lm = theLineMan();
  // north, then west: a left turn, so the right-hand offset runs round the outside on an arc
  const Txyvalues left{{0, 0}, {0, 10}, {-10, 10}};
  b.execute(left, 1, false);
  ASSERT_EQ(b.results.size(), 1u);
  double lo, hi;
  distanceRange(b.results[0], left, lo, hi);
  EXPECT_NEAR(lo, 1, 1e-9);
  EXPECT_NEAR(hi, 1, 1e-9);
  EXPECT_GE(b.results[0].size(), 5u);   // the arc adds at least three points
  for (size_t i = 1; i + 1 < b.results[0].size(); ++i) {
    const xyrec& p = b.results[0][i];
    if (p.x > 0 && p.y > 10) {
      // arc points: steps of at most about 15 degrees
      const xyrec& n = b.results[0][i + 1];
      EXPECT_LT(Ttrig::getdistance(p.x, p.y, n.x, n.y), 2 * std::sin(pi / 24) + 1e-9);
    }
  }
  // north, then east: the right-hand offset lies inside the corner; the overlap is cut away
  const Txyvalues right{{0, 0}, {0, 10}, {10, 10}};
  b.execute(right, 1, false);
  ASSERT_EQ(b.results.size(), 2u);   // cut at the crossing (1, 9); the loop of the connector purged
  EXPECT_NEAR(b.results[0].back().x, 1, 1e-12);
  EXPECT_NEAR(b.results[0].back().y, 9, 1e-12);
  EXPECT_NEAR(b.results[1].front().x, 1, 1e-12);
  EXPECT_NEAR(b.results[1].front().y, 9, 1e-12);
  b.ExecuteRightLine(right, 1);
  ASSERT_EQ(b.results.size(), 1u);
  distanceRange(b.results[0], right, lo, hi);
  EXPECT_NEAR(lo, 1, 1e-9);
  EXPECT_NEAR(hi, 1, 1e-9);
  EXPECT_NEAR(lm.linelength(b.results[0]), 9 + 9, 1e-9);
  // the left side of the same line: the outer side again
  b.ExecuteLeftLine(right, 1);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_EQ(b.results[0].front(), (xyrec{10, 11}));   // starts at the far end: run on the reversed line

  // integer points come back rounded, without repeats
  b.execute(Tpoints{{0, 0}, {0, 100}, {100, 100}}, 7, false);
  ASSERT_FALSE(b.resultsi.empty());
  for (const auto& line : b.resultsi)
    for (size_t i = 1; i < line.size(); ++i) EXPECT_FALSE(line[i] == line[i - 1]);
}

TEST(Buffer, ClosedRingsAndPinchedLoops) {
  TbufferLite b;
  TlineMan& lm = theLineMan();
  const Txyvalues sq = cwSquare(0, 0, 10);
  // a clockwise ring has the outside on its left: a larger rounded square
  b.execute(sq, -1, true);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_TRUE(lm.closed(b.results[0]));
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 100 + 40 + pi, 0.05);
  // right side = inside: the square shrunk by 1, in pieces cut at the corners
  b.execute(sq, 1, true);
  ASSERT_GT(b.results.size(), 1u);
  lm.StitchLines(b.results);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 64, 1e-9);
  b.executeClosed(sq, 1);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 64, 1e-9);
  b.executeClosed(sq, -1);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 100 + 40 + pi, 0.05);
  b.executeTorus(sq, 1);
  ASSERT_GE(b.results.size(), 2u);
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 100 + 40 + pi, 0.05);   // the offset at -v first
  b.ExecuteRoundEnded(sq, 1);
  EXPECT_EQ(b.results.size(), 2u);
  // a notch narrower than the offset pinches off inside the inner offset; no piece of the
  // result comes nearer to the ring than the distance
  const Txyvalues notch{{0, 0}, {0, 10}, {4.5, 10}, {4.5, 3}, {5.5, 3}, {5.5, 10}, {10, 10}, {10, 0}, {0, 0}};
  b.execute(notch, -1, true);
  ASSERT_FALSE(b.results.empty());
  for (const auto& r : b.results) {
    double lo, hi;
    distanceRange(r, notch, lo, hi);
    EXPECT_GT(lo, 1 - 1e-6);
  }
  // a set of rings: both squares offset outwards
  b.execute(TpolyXyValues{cwSquare(0, 0, 10), cwSquare(100, 0, 10)}, -1);
  EXPECT_EQ(b.results.size(), 2u);
  // a lone point among them has no segment, so no piece is too near it: the first square's
  // offset stays although the point lies on it
  b.execute(TpolyXyValues{cwSquare(0, 0, 10), cwSquare(100, 0, 10), Txyvalues{{-1, 5}}}, -1);
  EXPECT_EQ(b.results.size(), 2u);
  // an open line of one point: a link of no length at the point, read back as that one point;
  // the integer form drops lines of one point
  b.execute(Txyvalues{{2, 3}, {2, 3}}, 1, false);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_EQ(b.results[0], (Txyvalues{{2, 3}}));
  b.execute(Tpoints{{2, 3}, {2, 3}}, 1, false);
  EXPECT_TRUE(b.resultsi.empty());
}

TEST(Buffer, AreasBetweenALineAndItsOffset) {
  // the ring between a line and its offset on one side: closed, of the strip's area, on
  // that side only
  struct Case {
    Txyvalues line;
    bool left;
    double area, lowY, highY;
  } cases[] = {
      {{{0, 0}, {10, 0}}, false, 20, -2, 0},
      {{{0, 0}, {10, 0}}, true, 20, 0, 2},
      {{{10, 0}, {0, 0}}, false, 20, 0, 2},              // heading west: the right is north
      {{{0, 0}, {5, 0}, {5, 0}, {10, 0}}, false, 20, -2, 0},   // a repeated point changes nothing
  };
  TbufferLite b;
  for (const auto& c : cases) {
    if (c.left)
      b.ExecuteLeftArea(c.line, 2);
    else
      b.ExecuteRightArea(c.line, 2);
    ASSERT_EQ(b.results.size(), 1u) << c.left;
    const Txyvalues& ring = b.results[0];
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_NEAR(std::fabs(ringArea(ring)), c.area, 1e-9);
    for (const auto& p : ring) {
      EXPECT_GE(p.y, c.lowY - 1e-9);
      EXPECT_LE(p.y, c.highY + 1e-9);
    }
  }
  // a single point has no segment to stand a side on: the list's index error
  EXPECT_THROW(b.ExecuteRightArea(Txyvalues{{1, 1}, {1, 1}}, 2), std::out_of_range);
}

TEST(Buffer, BevelledOffsetsAndSymbols) {
  TbufferLite b;
  const Txyvalues line{{0, 0}, {0, 10}, {10, 10}};
  b.executeSimpleRightLine(line, 1);
  ASSERT_EQ(b.results.size(), 1u);
  // inner corner of a right turn: trimmed to the crossing (1, 9)
  EXPECT_EQ(b.results[0], (Txyvalues{{1, 0}, {1, 9}, {10, 9}}));
  b.executeSimpleRightLine(line, -1);
  ASSERT_EQ(b.results.size(), 1u);
  // outer corner: a bevel from (-1, 10) to (0, 11)
  EXPECT_EQ(b.results[0], (Txyvalues{{-1, 0}, {-1, 10}, {0, 11}, {10, 11}}));
  b.executeSimpleRightArea(line, 1);
  ASSERT_EQ(b.results.size(), 1u);
  EXPECT_NEAR(std::fabs(ringArea(b.results[0])), 19 - 0, 1e-9);
  b.executeSimpleLine(Tpoints{{0, 0}, {100, 0}}, 5);
  ASSERT_EQ(b.resultsi.size(), 1u);
  EXPECT_EQ(b.resultsi[0], (Tpoints{{0, 5}, {100, 5}, {100, -5}, {0, -5}, {0, 5}}));
  // nothing to close the ring with (a line of one repeated point, an empty line): the list's
  // index error
  EXPECT_THROW(b.executeSimpleLine(Tpoints{{3, 3}, {3, 3}}, 5), std::out_of_range);
  EXPECT_THROW(b.executeSimpleRightArea(Txyvalues{}, 1), std::out_of_range);

  std::vector<double> places;
  b.onSymbol = [&](TObject*) { places.push_back(b.pendingx); };
  b.symbolLine(Txyvalues{{0, 0}, {12, 0}}, 5);
  EXPECT_EQ(places, (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(b.pendingcnt, 3);
  b.symbolLine(Txyvalues{{0, 0}, {3, 0}, {3, 4}}, 5);   // the remnant carries round the corner
  EXPECT_EQ(b.pendingcnt, 2);
  EXPECT_NEAR(b.pendingRot, pi / 2, 1e-12);
  places.clear();
  b.symbolLine(Tpoints{{0, 0}, {0, 7}}, 3);   // integer points: the same places
  EXPECT_EQ(b.pendingcnt, 3);
  EXPECT_EQ(places, (std::vector<double>{0, 0, 0}));
}

TEST(StepLine, FixedAlternatingAndRandomSteps) {
  TstepLine s;
  EXPECT_EQ(s.stepCnt(), 0);   // made with every field zero; a walk starts it at -1
  auto walk = [&](TstepLine& w) {
    std::vector<double> xs;
    double x, y;
    while (w.getNext(x, y)) xs.push_back(x);
    return xs;
  };
  s.setSpacing(10);
  s.setXy(Txyvalues{{0, 0}, {25, 0}});
  double x, y;
  ASSERT_TRUE(s.getNext(x, y));
  EXPECT_EQ(s.stepCnt(), 0);
  ASSERT_TRUE(s.getNext(x, y));
  EXPECT_EQ(s.position(), 10);
  ASSERT_TRUE(s.getNext(x, y));
  EXPECT_EQ(x, 20);
  EXPECT_EQ(s.stepCnt(), 2);
  EXPECT_FALSE(s.getNext(x, y));
  EXPECT_EQ(x, 20);   // unchanged
  s.startOffset = true;
  s.setXy(Txyvalues{{0, 0}, {25, 0}});
  EXPECT_EQ(walk(s), (std::vector<double>{2.5, 12.5, 22.5}));
  s.startOffset = false;
  TstepLine zero;
  zero.setXy(Txyvalues{{0, 0}, {25, 0}});
  EXPECT_EQ(walk(zero), (std::vector<double>{0, 10, 20}));
  s.setSpacing2(5);
  s.setXy(Txyvalues{{0, 0}, {32, 0}});
  EXPECT_EQ(walk(s), (std::vector<double>{0, 10, 15, 25, 30}));
  s.setSpacing2(0);
  // the corner point belongs to the segment before it
  s.setXy(Txyvalues{{0, 0}, {10, 0}, {10, 10}});
  ASSERT_TRUE(s.getNext(x, y));
  ASSERT_TRUE(s.getNext(x, y));
  EXPECT_EQ((xyrec{x, y}), (xyrec{10, 0}));
  EXPECT_EQ(s.cosg(), 1);
  EXPECT_EQ(s.sing(), 0);
  ASSERT_TRUE(s.getNext(x, y));
  EXPECT_EQ((xyrec{x, y}), (xyrec{10, 10}));
  EXPECT_EQ(s.sing(), 1);
  EXPECT_FALSE(s.getNext(x, y));
  // random steps repeat from walk to walk
  TstepLine r;
  r.setMinMax(2, 3);
  r.setXy(Txyvalues{{0, 0}, {50, 0}, {50, 50}});
  std::vector<double> first = walk(r);
  r.setXy(Txyvalues{{0, 0}, {50, 0}, {50, 50}});
  EXPECT_EQ(walk(r), first);
  ASSERT_GT(first.size(), 15u);
  for (size_t i = 1; i < first.size() && first[i] < 50; ++i) {
    EXPECT_GE(first[i] - first[i - 1], 2);
    EXPECT_LE(first[i] - first[i - 1], 3);
  }
  // integer points, and a line too short to walk
  TstepLine t;
  t.setA(Tpoints{{0, 0}, {0, 25}});
  int32_t xi, yi;
  ASSERT_TRUE(t.getNext(xi, yi));
  ASSERT_TRUE(t.getNext(xi, yi));
  EXPECT_EQ(yi, 10);
  t.setXy(Txyvalues{{1, 1}, {1, 1}});
  EXPECT_FALSE(t.getNext(x, y));
  // walks that must still end on real points: a first segment without length (a repeated
  // integer point) and a step that does not move, which is taken as the whole line
  TstepLine repeated;
  repeated.setA(Tpoints{{0, 0}, {0, 0}, {0, 20}});
  Txyvalues got;
  for (int i = 0; i < 10 && repeated.getNext(x, y); ++i) got.push_back(xyrec{x, y});
  EXPECT_EQ(got, (Txyvalues{{0, 0}, {0, 10}, {0, 20}}));
  TstepLine backwards;
  backwards.setSpacing(-5);
  backwards.setXy(Txyvalues{{0, 0}, {25, 0}});
  got.clear();
  for (int i = 0; i < 10 && backwards.getNext(x, y); ++i) got.push_back(xyrec{x, y});
  EXPECT_EQ(got, (Txyvalues{{0, 0}, {25, 0}}));
}

TEST(StepLine, LosslessVisitsEveryVertex) {
  TstepLine s;
  s.setSpacing(3);
  s.setXy(Txyvalues{{0, 0}, {10, 0}, {10, 4}});
  Txyvalues got, directions;
  double x, y;
  while (s.getNextLossless(x, y)) {
    got.push_back(xyrec{x, y});
    directions.push_back(xyrec{s.cosg(), s.sing()});
  }
  EXPECT_EQ(got, (Txyvalues{{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {10, 0}, {10, 2}, {10, 4}}));
  // the vertex where the line turns goes with the segment before it, as in a plain walk
  EXPECT_EQ(directions[4], (xyrec{1, 0}));
  EXPECT_EQ(directions[5], (xyrec{0, 1}));
  // a segment without length is passed at once; a walk started part way along its first
  // segment divides only the segments it begins at their first vertex: it hands out its
  // starting point and then goes on to the next vertex
  TstepLine repeated;
  repeated.setSpacing(3);
  repeated.setA(Tpoints{{0, 0}, {0, 0}, {0, 6}});
  got.clear();
  for (int i = 0; i < 20 && repeated.getNextLossless(x, y); ++i) got.push_back(xyrec{x, y});
  EXPECT_EQ(got, (Txyvalues{{0, 0}, {0, 0}, {0, 3}, {0, 6}}));
  TstepLine offset;
  offset.setSpacing(10);
  offset.startOffset = true;
  offset.setXy(Txyvalues{{0, 0}, {25, 0}});
  got.clear();
  for (int i = 0; i < 20 && offset.getNextLossless(x, y); ++i) got.push_back(xyrec{x, y});
  EXPECT_EQ(got, (Txyvalues{{2.5, 0}, {25, 0}}));
}
