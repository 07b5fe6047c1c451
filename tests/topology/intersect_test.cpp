#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clip.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include "topology_support.h"

namespace {
void set(TlinesIntersect& li, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  li.x1 = x1, li.y1 = y1, li.x2 = x2, li.y2 = y2, li.x3 = x3, li.y3 = y3, li.x4 = x4, li.y4 = y4;
}
}  // namespace

TEST(LinesIntersect, MeetingsAndOverlaps) {
  TlinesIntersect li;
  set(li, 0, 0, 1, 0, 1, 0, 1, 1);
  ASSERT_TRUE(li.intersects());
  EXPECT_EQ(li.U1(), 1);
  EXPECT_EQ(li.U2(), 0);
  EXPECT_TRUE(li.end2 && li.end3 && li.endtoend());
  EXPECT_EQ(li.x0(), 1);
  set(li, 0, 0, 2, 0, 1, -1, 1, 1);
  ASSERT_TRUE(li.intersects());
  EXPECT_EQ(li.U1(), 0.5);
  EXPECT_EQ(li.U2(), 0.5);
  EXPECT_FALSE(li.endtoend());
  set(li, 0, 0, 1, 0, 0.99995, -1, 0.99995, 1);   // snapped onto the end
  ASSERT_TRUE(li.intersects());
  EXPECT_EQ(li.U1(), 1);
  EXPECT_TRUE(li.end2);
  set(li, 0, 0, 1, 0, 0, 0, 1, 0);
  ASSERT_TRUE(li.intersects());
  EXPECT_TRUE(li.congruent() && li.endtoend() && li.overlaps() && li.inSameLine());
  EXPECT_FALSE(li.end2);   // the previous pair's end flag is not read with this one
  set(li, 0, 0, 1, 0, 1, 0, 0, 0);
  ASSERT_TRUE(li.intersects());
  EXPECT_TRUE(li.endtoend() && li.overlaps());
  EXPECT_FALSE(li.congruent());
  set(li, 0, 0, 4, 0, 1, 0, 3, 0);
  EXPECT_FALSE(li.intersects());
  EXPECT_TRUE(li.overlaps() && li.inSameLine());
  EXPECT_EQ(li.u3, 0.25);
  EXPECT_EQ(li.u4, 0.75);
  double u1a, u1b, u2a, u2b;
  li.getOverlap(u1a, u1b, u2a, u2b);
  EXPECT_EQ(u1a, 0.25);
  EXPECT_EQ(u1b, 0.75);
  EXPECT_EQ(u2a, -0.5);
  EXPECT_EQ(u2b, 1.5);
  set(li, 1, 0, 3, 0, 0, 0, 4, 0);
  EXPECT_FALSE(li.intersects());
  EXPECT_TRUE(li.inSameLine());
  EXPECT_FALSE(li.overlaps());
  set(li, 0, 0, 1, 0, 2, 0, 3, 0);
  EXPECT_FALSE(li.intersects());
  EXPECT_FALSE(li.overlaps());
  set(li, 0, 0, 1, 0, 0, 1, 1, 1);
  EXPECT_FALSE(li.intersects());
  set(li, 1, 0, 1, 1, 0, 0, 2, 0);   // point 1 on the inside of segment 2
  ASSERT_TRUE(li.intersects());
  EXPECT_EQ(li.U1(), 0);
  EXPECT_TRUE(li.end1 && li.endtoend());
  set(li, 0, 0, 4, 0, 2, 3, 2, 3);   // segment 2 without length
  EXPECT_FALSE(li.intersects());
  EXPECT_TRUE(li.inSameLine() && li.overlaps());
  li.getOverlap(u1a, u1b, u2a, u2b);
  EXPECT_EQ(u2a, 0);
  set(li, 2, 2, 2, 2, 0, 0, 4, 0);   // segment 1 without length
  EXPECT_FALSE(li.intersects());
}

TEST(PolyIntersect, SegmentsAndLines) {
  TpolyIntersect pi;
  Txyvalues b{{2, -1}, {2, 1}, {8, 1}, {8, -1}};
  ASSERT_TRUE(pi.intersects(10, 0, 0, 0, b));
  ASSERT_EQ(pi.results.size(), 2u);
  EXPECT_NEAR(pi.results[0].x, 0.2, 1e-12);   // ordered along the probe
  EXPECT_NEAR(pi.results[0].y, 2.5, 1e-12);
  EXPECT_NEAR(pi.results[1].x, 0.8, 1e-12);
  EXPECT_NEAR(pi.results[1].y, 0.5, 1e-12);
  EXPECT_NEAR(pi.resultsXY[0].x, 8, 1e-12);
  EXPECT_EQ(pi.cutB.size(), 2u);
  EXPECT_LT(pi.cutB[0], pi.cutB[1]);
  // a meeting at the first or last vertex of the line is left out on request
  Txyvalues v{{5, 0}, {5, 5}, {9, 5}};
  EXPECT_TRUE(pi.intersects(0, 0, 10, 0, v));
  EXPECT_FALSE(pi.intersects(0, 0, 10, 0, v, true));
  // a segment ending on a vertex of b records a whole position
  EXPECT_TRUE(pi.intersects(5, -5, 5, 5, Txyvalues{{0, 5}, {5, 5}, {10, 5}}));
  EXPECT_EQ(pi.results[0].y, 1);

  Txyvalues a{{0, 0}, {10, 0}, {10, 10}};
  TpolyXyValues set{Txyvalues{{5, -5}, {5, 5}}, Txyvalues{{5, 5}, {15, 5}}};
  ASSERT_TRUE(pi.intersects(a, set));
  ASSERT_EQ(pi.results.size(), 2u);
  EXPECT_NEAR(pi.results[0].x, 0.5, 1e-12);
  EXPECT_EQ(pi.results[0].z, 0);
  EXPECT_NEAR(pi.results[1].x, 1.5, 1e-12);
  EXPECT_EQ(pi.results[1].z, 1);
  EXPECT_FALSE(pi.intersects(a, TpolyXyValues{Txyvalues{{20, 20}, {30, 30}}}));
  // two lines sharing a whole segment in the same direction record both of its ends
  ASSERT_TRUE(pi.intersects(Txyvalues{{0, 0}, {4, 0}}, Txyvalues{{-4, 4}, {0, 0}, {4, 0}, {8, 4}}));
  ASSERT_EQ(pi.results.size(), 2u);
  EXPECT_EQ(pi.results[0].x, 0);
  EXPECT_EQ(pi.results[1].x, 1);
  EXPECT_EQ(pi.resultsXY[0], (xyrec{0, 0}));
  EXPECT_EQ(pi.resultsXY[1], (xyrec{0, 0}));
  // and with excludeends set, the crossings at a's ends are trimmed off
  pi.excludeends = true;
  EXPECT_FALSE(pi.intersects(Txyvalues{{0, 0}, {4, 0}}, TpolyXyValues{Txyvalues{{-4, 4}, {0, 0}, {4, 0}, {8, 4}}}));
  EXPECT_TRUE(pi.excludeends);
}

TEST(Sinuous, CurvesThroughPoints) {
  Tsinuous c;
  c.setXY(Txyvalues{{0, 0}, {3, 0}});
  EXPECT_EQ(c.total, 3);
  EXPECT_EQ(c.totalLength(), 3);
  double x, y;
  c.getXY(x, y, 0.5);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(c.a[1], (xyrec{1, 0}));
  EXPECT_EQ(c.a[2], (xyrec{2, 0}));
  c.getXY(x, y, -1);
  EXPECT_EQ(x, 0);
  c.getXY(x, y, 2);
  EXPECT_EQ(x, 3);

  c.setXY(Txyvalues{{0, 0}, {0, 5}, {0, 10}});
  // collinear points: handles on the line and a straight curve, running forwards
  double last = -1;
  for (double u : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    c.getXY(x, y, u);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 10 * u, 0.05);
    EXPECT_GT(y, last);
    last = y;
  }
  EXPECT_NEAR(c.total, 10, 1e-9);

  // a right-angle corner: through the vertex, tangent at 45 degrees
  c.setXY(Txyvalues{{0, 0}, {0, 10}, {10, 10}});
  c.getXY(x, y, 0.5);
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 10, 1e-9);
  // the direction is the angle from the x axis as a y-down screen shows it: a curve going
  // east has 0, one going north (y growing) -pi/2, one going west pi, and through the corner
  // north-east -pi/4
  c.setXY(Txyvalues{{0, 0}, {10, 0}});
  EXPECT_NEAR(c.getDirection(0.5), 0, 1e-12);
  c.setXY(Txyvalues{{0, 0}, {0, 10}});
  EXPECT_NEAR(c.getDirection(0.5), -std::numbers::pi / 2, 1e-12);
  c.setXY(Txyvalues{{10, 0}, {0, 0}});
  EXPECT_NEAR(std::abs(c.getDirection(0.5)), std::numbers::pi, 1e-12);
  c.setXY(Txyvalues{{0, 0}, {0, 10}, {10, 10}});
  EXPECT_NEAR(c.getDirection(0.5), -std::numbers::pi / 4, 0.05);

  // a closed ring is smooth through its start; repeated points make no numbers that are not numbers
  c.setXY(Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
  c.getXY(x, y, 0.999);
  double x2, y2;
  c.getXY(x2, y2, 0.001);
  EXPECT_NEAR(y, y2, 0.1);
  c.setXY(Txyvalues{{1, 1}, {1, 1}, {1, 1}});
  c.getXY(x, y, 0.5);
  EXPECT_EQ(x, 1);
  EXPECT_TRUE(std::isfinite(c.getDirection(0.5)));
}

TEST(Cutters, LoopAndPolygon) {
  TlineMan& lm = theLineMan();
  TCutLoop cl;
  const Txyvalues square = cwSquare(0, 0, 10);
  const Txyvalues chain{{0, 5}, {5, 6}, {10, 5}};
  ASSERT_TRUE(cl.cut(square, chain));
  EXPECT_EQ((xyrec{cl.x1, cl.y1}), (xyrec{0, 5}));
  EXPECT_EQ((xyrec{cl.x2, cl.y2}), (xyrec{10, 5}));
  EXPECT_EQ(cl.a.front(), (xyrec{0, 5}));
  EXPECT_EQ(cl.a.front(), cl.a.back());
  EXPECT_EQ(cl.b.front(), cl.b.back());
  double total = std::fabs(lm.area(cl.a)) + std::fabs(lm.area(cl.b));
  EXPECT_DOUBLE_EQ(total, 100);
  // a chain whose ends are not both on the ring leaves the loops as they were
  Txyvalues before = cl.a;
  EXPECT_FALSE(cl.cut(square, Txyvalues{{0, 5}, {5, 5}}));
  EXPECT_EQ(cl.a, before);
  EXPECT_FALSE(cl.cut(square, Txyvalues{{0, 5}, {5, 8}, {0, 5}}));   // both ends at one point

  TCutPoly cp;
  ASSERT_TRUE(cp.cut(TpolyXyValues{square}, Txyvalues{{5, 0}, {5, 10}}));
  ASSERT_EQ(cp.results.size(), 2u);
  EXPECT_DOUBLE_EQ(std::fabs(lm.area(cp.results[0])), 50);
  // from the outer ring to a hole: one ring around both, the hole opened
  Txyvalues hole{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
  ASSERT_TRUE(cp.cut(TpolyXyValues{square, hole}, Txyvalues{{0, 5}, {4, 5}}));
  ASSERT_EQ(cp.results.size(), 1u);
  EXPECT_EQ(cp.results[0].size(), 1u);
  EXPECT_DOUBLE_EQ(lm.area(cp.results[0]), 96);
  // a hole the chain does not reach nests into the part, and with the inner islands kept it
  // is a polygon of its own as well
  Txyvalues far{{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
  ASSERT_TRUE(cp.cut(TpolyXyValues{square, hole, far}, Txyvalues{{0, 5}, {4, 5}}));
  ASSERT_EQ(cp.results.size(), 2u);
  EXPECT_EQ(cp.results[0].size(), 2u);
  EXPECT_EQ(cp.results[1].size(), 1u);
  EXPECT_FALSE(cp.cut(TpolyXyValues{square, hole}, Txyvalues{{0, 5}, {3, 5}}));
  EXPECT_TRUE(cp.results.empty());
}

TEST(LinesIntersect, TheToleranceIsADistanceWhateverTheLength) {
  TlinesIntersect li;
  // a congruent pair after a pair that met at an end: no end flag is left over
  set(li, 0, 0, 1, 0, 1, 0, 1, 1);
  ASSERT_TRUE(li.intersects());
  EXPECT_TRUE(li.end2);
  set(li, 0, 0, 1, 0, 0, 0, 1, 0);
  ASSERT_TRUE(li.intersects());
  EXPECT_TRUE(li.congruent());
  EXPECT_FALSE(li.end1 || li.end2 || li.end3 || li.end4);
  // 0.3 m from the start of a 5 km segment: a crossing there, not at the vertex
  set(li, 0, 0, 5000, 0, 0.3, -1, 0.3, 1);
  ASSERT_TRUE(li.intersects());
  EXPECT_NEAR(li.x0(), 0.3, 1e-9);
  EXPECT_FALSE(li.end1 || li.endtoend());
  // 50 µm from it: within the tolerance, at the vertex
  set(li, 0, 0, 5000, 0, 0.00005, -1, 0.00005, 1);
  ASSERT_TRUE(li.intersects());
  EXPECT_TRUE(li.end1);
  EXPECT_EQ(li.x0(), 0);
  // the same on the second segment: its crossing position is measured in metres as well
  set(li, 0.3, -1, 0.3, 1, 0, 0, 5000, 0);
  ASSERT_TRUE(li.intersects());
  EXPECT_FALSE(li.end3 || li.endtoend());
}

TEST(LinesIntersect, DistanceTeeJunctionAndBearings) {
  TlinesIntersect li;
  set(li, 0, 0, 10, 0, 5, 3, 5, 8);   // segment 2 above the middle of segment 1
  EXPECT_DOUBLE_EQ(li.Distance(), 3);
  EXPECT_EQ(li.closestXa, 5);
  EXPECT_EQ(li.closestYa, 0);
  EXPECT_EQ(li.closestYb, 3);
  set(li, 0, 0, 1, 0, 4, 4, 5, 4);    // no foot falls inside: end to end
  EXPECT_DOUBLE_EQ(li.Distance(), 5);
  EXPECT_EQ(li.closestXa, 1);
  EXPECT_EQ(li.closestXb, 4);
  EXPECT_FALSE(li.TeeJunction());
  set(li, 0, 0, 10, 0, 5, 0, 5, 8);
  EXPECT_TRUE(li.TeeJunction());
  EXPECT_NEAR(li.angle1(), std::numbers::pi / 2, 1e-12);   // east
  EXPECT_NEAR(li.angle2(), 0, 1e-12);                      // north
  li.x2 = 0, li.y2 = -10;                                  // a new point 2 forgets the bearing
  EXPECT_NEAR(std::fabs(li.angle1()), std::numbers::pi, 1e-12);
}

TEST(PolyIntersect, SelfCrossingsSegmentsOfOneLineAndCutting) {
  TpolyIntersect pi;
  const Txyvalues z{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  ASSERT_TRUE(pi.selfCuts(z));
  ASSERT_EQ(pi.results.size(), 2u);
  EXPECT_EQ(pi.results[0], (xyzrec{0.5, 0.5, 0}));
  EXPECT_EQ(pi.results[1], (xyzrec{2.5, 2.5, 0}));
  ASSERT_EQ(pi.resultsXY.size(), 1u);
  EXPECT_EQ(pi.resultsXY[0], (xyrec{1, 1}));
  TpolyXyValues pieces;
  ASSERT_TRUE(pi.selfCuts(z, pieces));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].front(), (xyrec{1, 1}));
  EXPECT_FALSE(pi.selfCuts(cwSquare(0, 0, 10)));              // a closed ring meets itself only at its start
  pi.results.assign(1, xyzrec{7, 7, 7});
  EXPECT_FALSE(pi.selfCuts(Txyvalues{{0, 0}, {1, 1}, {1, 0}}));
  EXPECT_EQ(pi.results.size(), 1u);                           // three points: left as they were
  // a segment of a line against the rest of it, its neighbours left out
  EXPECT_TRUE(pi.intersects(0, z));
  EXPECT_EQ(pi.results[0].x, 0.5);
  EXPECT_EQ(pi.results[0].y, 2.5);
  EXPECT_FALSE(pi.intersects(1, z));
  // an index with no segment behind it: the list's index error
  EXPECT_THROW(pi.intersects(-1, z), std::out_of_range);
  EXPECT_THROW(pi.intersects(3, z), std::out_of_range);
  // on a closed ring, the last segment is a neighbour of segment 0
  EXPECT_FALSE(pi.intersects(0, cwSquare(0, 0, 10)));

  // crossings added as vertices and lines cut there
  Txyvalues a{{0, 5}, {10, 5}};
  Txyvalues b = cwSquare(2, 0, 6);
  ASSERT_TRUE(pi.intersects(a, b));
  TpolyXyValues partsA, partsB;
  pi.breakLine(a, partsA);
  pi.breakLineB(b, partsB);
  EXPECT_EQ(partsA.size(), 3u);
  EXPECT_EQ(partsB.size(), 3u);
  double x = 0, y = 0;
  pi.getCut(b, 0, x, y);
  EXPECT_EQ((xyrec{x, y}), (xyrec{2, 5}));
  // an index past the crossings: the list's index error
  for (int index : {-1, 2, 1000}) EXPECT_THROW(pi.getCut(b, index, x, y), std::out_of_range) << index;
  pi.insertresults(a, b);
  EXPECT_EQ(a, (Txyvalues{{0, 5}, {2, 5}, {8, 5}, {10, 5}}));
  EXPECT_EQ(b.size(), 7u);
  // a crossing on a vertex of b adds no vertex
  Txyvalues c{{0, 0}, {5, 0}, {10, 0}};
  ASSERT_TRUE(pi.intersects(5, -5, 5, 5, c));
  pi.insertresults(c);
  EXPECT_EQ(c.size(), 3u);

  // two sets of lines cut at each other
  TpolyXyValues la{Txyvalues{{0, 1}, {10, 1}}}, lb{Txyvalues{{5, 0}, {5, 10}}, Txyvalues{{7, 0}, {7, 10}}};
  TpolyXyValues all;
  ASSERT_TRUE(pi.polysIntersect(la, lb, all));
  EXPECT_EQ(la.size(), 3u);
  EXPECT_EQ(lb.size(), 4u);
  EXPECT_EQ(all.size(), 7u);
  TpolyXyValues spag{Txyvalues{{0, 1}, {10, 1}}, Txyvalues{{5, 0}, {5, 10}}};
  pi.spaghetti(spag, true);
  EXPECT_EQ(spag.size(), 4u);
  for (const auto& l : spag) EXPECT_EQ(l.size(), 2u);
  // a segment crossed twice gains both crossings where they are; an empty line meets nothing
  TpolyXyValues twice{Txyvalues{{0, 5}, {10, 5}}, Txyvalues{}, cwSquare(2, 0, 6)};
  pi.spaghetti(twice, false);
  EXPECT_EQ(twice[0], (Txyvalues{{0, 5}, {2, 5}, {8, 5}, {10, 5}}));
  EXPECT_TRUE(twice[1].empty());
  EXPECT_EQ(twice[2].size(), 7u);
  // a line that starts on another: its first vertex is a node too, and leaves a piece of
  // that single point, as a node at a line's last vertex does
  TpolyXyValues tee{Txyvalues{{0, 1}, {10, 1}}, Txyvalues{{5, 1}, {5, 10}}};
  pi.spaghetti(tee, true);
  EXPECT_EQ(tee, (TpolyXyValues{Txyvalues{{0, 1}, {5, 1}}, Txyvalues{{5, 1}, {10, 1}}, Txyvalues{{5, 1}},
                                Txyvalues{{5, 1}, {5, 10}}}));
}

TEST(PolyIntersect, LongLinesCrossEverywhere) {
  // a straight line of 3,000 segments and a zigzag across it of 3,000 segments
  Txyvalues straight, zigzag;
  for (int i = 0; i <= 3000; ++i) {
    straight.push_back(xyrec{300000 + i * 1.0, 700000});
    zigzag.push_back(xyrec{300000 + i * 1.0 + 0.5, 700000 + (i % 2 ? 1.0 : -1.0)});
  }
  TpolyIntersect pi;
  ASSERT_TRUE(pi.intersects(straight, zigzag));
  EXPECT_EQ(pi.results.size(), 3000u);
  for (size_t k = 1; k < pi.results.size(); ++k) EXPECT_LT(pi.results[k - 1].x, pi.results[k].x);
  EXPECT_EQ(pi.resultsXY.size(), 3000u);
  Txyvalues copy = zigzag;
  ASSERT_FALSE(pi.selfCuts(copy));
}

// Long lines have their segment pairs found through boxes first; what they record is what
// the segment test records for each segment of A in turn, one crossing per position on A.
TEST(PolyIntersect, LongLinesRecordWhatTheSegmentTestRecords) {
  // two wandering lines on a small whole-metre grid: crossings inside segments, on vertices
  // and along shared segments
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) % 21);
  };
  Txyvalues a, b;
  for (int i = 0; i <= 120; ++i) a.push_back(xyrec{next(), next()});
  for (int i = 0; i <= 90; ++i) b.push_back(xyrec{next(), next()});
  ASSERT_GE((a.size() - 1) * (b.size() - 1), 4096u);
  TpolyIntersect whole;
  ASSERT_TRUE(whole.intersects(a, b));

  // the reference: the segment test of each segment of A alone, its positions moved on by the
  // segment's index; where two crossings come to one position on A, the first recorded (the
  // lower segment of B) is kept, as the whole run keeps it
  std::vector<xyzrec> expected;
  Txyvalues expectedXY;
  TpolyIntersect one;
  for (size_t v = 0; v + 1 < a.size(); ++v) {
    if (!one.intersects(a[v].x, a[v].y, a[v + 1].x, a[v + 1].y, b)) continue;
    std::vector<size_t> order(one.results.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    auto at = [&](size_t k) { return static_cast<double>(v) + one.results[k].x; };
    std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) {
      return at(p) != at(q) ? at(p) < at(q) : one.results[p].y < one.results[q].y;
    });
    for (size_t k : order) {
      if (!expected.empty() && expected.back().x == at(k)) continue;
      expected.push_back(xyzrec{at(k), one.results[k].y, 0});
      expectedXY.push_back(one.resultsXY[k]);
    }
  }
  ASSERT_EQ(whole.results.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(whole.results[k].x, expected[k].x) << k;
    EXPECT_EQ(whole.results[k].y, expected[k].y) << k;
    EXPECT_NEAR(whole.resultsXY[k].x, expectedXY[k].x, 1e-9) << k;
    EXPECT_NEAR(whole.resultsXY[k].y, expectedXY[k].y, 1e-9) << k;
  }
}

// Self-crossings and the spaghetti find their pairs of segments and lines through boxes;
// they record what testing every pair in order records.
TEST(PolyIntersect, PairsFoundThroughBoxesAreThePairsOfTheWholeLoop) {
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 16) % 31);
  };
  Txyvalues line;
  for (int i = 0; i < 80; ++i) line.push_back(xyrec{next(), next()});

  // self-crossings: segments i and j >= i + 2 within 0.1 of each other, by i and then j
  Tdlist positions;
  Txyvalues points;
  TlinesIntersect li;
  Tutil lists;
  const size_t n = line.size();
  for (size_t i = 0; i + 3 <= n; ++i)
    for (size_t j = i + 2; j + 2 <= n; ++j) {
      const xyrec &p = line[i], &q = line[i + 1], &r = line[j], &t = line[j + 1];
      if (!Ttrig::ExtentsIntersect(p.x, p.y, q.x, q.y, r.x, r.y, t.x, t.y, 0.1)) continue;
      li.x1 = p.x, li.y1 = p.y, li.x2 = q.x, li.y2 = q.y, li.x3 = r.x, li.y3 = r.y, li.x4 = t.x, li.y4 = t.y;
      if (!li.intersects() || !(i + li.U1() > 0)) continue;
      lists.addSorted(positions, i + li.U1(), true);
      lists.addSorted(positions, j + li.U2(), true);
      points.push_back(xyrec{li.x0(), li.y0()});
    }
  TpolyIntersect pi;
  ASSERT_TRUE(pi.selfCuts(line));
  ASSERT_EQ(pi.results.size(), positions.size());
  for (size_t k = 0; k < positions.size(); ++k) EXPECT_EQ(pi.results[k].x, positions[k]) << k;
  ASSERT_EQ(pi.resultsXY.size(), points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    EXPECT_EQ(pi.resultsXY[k].x, points[k].x) << k;
    EXPECT_EQ(pi.resultsXY[k].y, points[k].y) << k;
  }

  // the spaghetti without breaking: every pair of lines whose boxes meet, by i and then j,
  // gains the crossings of the pair as vertices
  TpolyXyValues set;
  for (size_t k = 0; k + 8 <= line.size(); k += 7) set.push_back(Txyvalues(line.begin() + k, line.begin() + k + 8));
  TpolyXyValues expected = set;
  std::vector<std::array<double, 4>> boxes;
  for (const Txyvalues& l : set) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    theLineMan().bounds(x1, y1, x2, y2, l);
    boxes.push_back({x1, y1, x2, y2});
  }
  TpolyIntersect each;
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t j = i + 1; j < expected.size(); ++j) {
      const auto &bi = boxes[i], &bj = boxes[j];
      if (!Ttrig::BoxesIntersect(bi[0], bi[1], bi[2], bi[3], bj[0], bj[1], bj[2], bj[3])) continue;
      if (each.intersects(expected[i], expected[j])) each.insertresults(expected[i], expected[j]);
    }
  pi.spaghetti(set, false);
  EXPECT_EQ(set, expected);
}

TEST(Sinuous, IntegerPointsSegmentsAndPolyline) {
  // integer points build the same curve as their doubles
  Tsinuous fromInts, fromDoubles;
  fromInts.setXYi(Tpoints{{0, 0}, {10, 0}, {10, 10}, {20, 10}});
  fromDoubles.setXY(Txyvalues{{0, 0}, {10, 0}, {10, 10}, {20, 10}});
  ASSERT_EQ(fromInts.xy(), fromDoubles.xy());
  EXPECT_EQ(fromInts.a, fromDoubles.a);
  EXPECT_EQ(fromInts.total, fromDoubles.total);

  // a segment at its own parameter: its ends are the vertices; the position found by the
  // whole-curve form names the segment and parameter that give the same point
  Tsinuous& c = fromInts;
  struct Case {
    double u;
    int index;
    double x, y;
  } ends[] = {{0, 0, 0, 0}, {1, 0, 10, 0}, {0, 1, 10, 0}, {1, 1, 10, 10}, {0, 2, 10, 10}, {1, 2, 20, 10}};
  for (const auto& e : ends) {
    double x = -1, y = -1;
    c.getXY(x, y, e.u, e.index);
    EXPECT_NEAR(x, e.x, 1e-9) << e.u << " " << e.index;
    EXPECT_NEAR(y, e.y, 1e-9) << e.u << " " << e.index;
  }
  for (double u : {0.1, 0.45, 0.8}) {
    double x, y, sx, sy;
    c.getXY(x, y, u);
    c.getXY(sx, sy, c.localU, c.controlIndex);
    EXPECT_NEAR(sx, x, 1e-9);
    EXPECT_NEAR(sy, y, 1e-9);
  }

  // as a polyline: trunc(total / maxstep) + 2 points from the first vertex to the last,
  // each on the curve at an even step of u
  Txyvalues line;
  c.GetXY(line, 5);
  const size_t m = static_cast<size_t>(std::trunc(c.total / 5)) + 2;
  ASSERT_EQ(line.size(), m);
  EXPECT_EQ(line.front(), (xyrec{0, 0}));
  EXPECT_EQ(line.back(), (xyrec{20, 10}));
  double x, y;
  c.getXY(x, y, 3.0 / (m - 1));
  EXPECT_NEAR(line[3].x, x, 1e-12);
  EXPECT_NEAR(line[3].y, y, 1e-12);
  // a step longer than the curve gives its ends alone
  c.GetXY(line, 1000);
  EXPECT_EQ(line, (Txyvalues{{0, 0}, {20, 10}}));
  // fewer than two points: no segments to read, the origin or the point itself
  Tsinuous empty;
  x = y = 5;
  empty.getXY(x, y, 0.5);
  EXPECT_EQ((xyrec{x, y}), (xyrec{0, 0}));
  Tsinuous single;
  single.setXY(Txyvalues{{3, 4}});
  single.getXY(x, y, 0.5);
  EXPECT_EQ((xyrec{x, y}), (xyrec{3, 4}));
}

TEST(PolyIntersect, SegmentAgainstASetOfLines) {
  TpolyIntersect pi;
  // three vertical lines; the middle one is missed by the segment from (0,5) to (25,5)
  const TpolyXyValues set{Txyvalues{{10, 0}, {10, 10}}, Txyvalues{{40, 0}, {40, 10}},
                          Txyvalues{{20, 0}, {20, 4}, {20, 10}}};
  ASSERT_TRUE(pi.intersects(0, 5, 25, 5, set));
  // ascending along the segment; y is the position on the line, z the line's index
  ASSERT_EQ(pi.results.size(), 2u);
  EXPECT_DOUBLE_EQ(pi.results[0].x, 0.4);
  EXPECT_DOUBLE_EQ(pi.results[0].y, 0.5);
  EXPECT_EQ(pi.results[0].z, 0);
  EXPECT_DOUBLE_EQ(pi.results[1].x, 0.8);
  EXPECT_DOUBLE_EQ(pi.results[1].y, 1 + 1.0 / 6);
  EXPECT_EQ(pi.results[1].z, 2);
  ASSERT_EQ(pi.resultsXY.size(), 2u);
  EXPECT_EQ(pi.resultsXY[0], (xyrec{10, 5}));
  EXPECT_EQ(pi.resultsXY[1], (xyrec{20, 5}));
  EXPECT_EQ(pi.cutB.size(), 2u);
  // a later call starts afresh; no crossing answers false with empty lists
  EXPECT_FALSE(pi.intersects(0, 20, 25, 20, set));
  EXPECT_TRUE(pi.results.empty());
  EXPECT_TRUE(pi.resultsXY.empty());
  EXPECT_TRUE(pi.cutB.empty());
  EXPECT_FALSE(pi.intersects(0, 5, 25, 5, TpolyXyValues{}));
}
