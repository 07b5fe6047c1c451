// Degenerate input through the toolkit: empty lines, single points, repeated points, zero-
// length segments, points that are not numbers and infinite ones. Every operation answers
// (false, 0 or an empty result) and returns; none crashes or runs on without end.
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Ordered comparisons with this value are false, so a loop or clamp that counts on one of them to
// stop or bound it goes the other way.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();

// The position in this list, from 0, is the number that the test traces. Entry 0 has no points, 4
// runs out and back over itself, 5 and 6 hold the value that is no number and the infinite one,
// and 8 is a closed square with one corner repeated.
std::vector<Txyvalues> degenerateLines() {
  return {{},
          {{1, 1}},
          {{1, 1}, {1, 1}},
          {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
          {{0, 0}, {1, 0}, {0, 0}},
          {{0, 0}, {notANumber, 0}, {1, 1}, {0, 0}},
          {{0, 0}, {infinite, 0}, {1, 1}, {0, 0}},
          {{notANumber, notANumber}, {notANumber, notANumber}},
          {{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}};
}
}  // namespace

// Most results are dropped on purpose: for those calls the test asks only that they return.
TEST(Degenerate, EveryOperationAnswers) {
  TlineMan lm;
  int cases = 0;
  for (const Txyvalues& l : degenerateLines()) {
    SCOPED_TRACE(cases);
    TpolyXyValues poly{l};
    double x = 0, y = 0, u = 0, xc = 0, yc = 0, dx = 0, dy = 0, r = 0;
    int32_t vertex = 0, closest = 0;
    Txyzvalues vud;
    // Written as a negated less-than because a NaN length passes this way, while EXPECT_GE against
    // 0 would fail on it.
    EXPECT_FALSE(lm.linelength(l) < 0);   // a length, or no number for points that are none
    lm.area(l);
    lm.linelength(l, 1.5);
    lm.linelength(l, notANumber, 7);
    lm.seedPoint(x, y, poly, true);
    lm.Centroid(l, x, y);
    lm.Centroid(poly, x, y);
    lm.aspectRatio(l);
    lm.boundingCircle(l, xc, yc, r);
    lm.plumpness(l);
    lm.inLoop(0.5, 0.5, l);
    lm.inPolygon(0.5, 0.5, poly);
    lm.inOrOnLoop(0.5, 0.5, 0.1, l);
    lm.inOrOnPolygon(0.5, 0.5, 0.1, poly);
    lm.inWhichLoop(0.5, 0.5, poly);
    lm.closestToWhichLoop(0.5, 0.5, poly);
    lm.DistanceTo(0.5, 0.5, l);
    lm.DistanceTo(0.5, 0.5, l, u, xc, yc);
    // For an empty line the unsigned size() - 1 would wrap to a huge bound. Otherwise u must stay
    // between 0 and the last point's index: exactly 0 for one point, at most 5 for the six-point
    // square.
    if (!l.empty()) {
      EXPECT_GE(u, 0);
      EXPECT_LE(u, static_cast<double>(l.size() - 1));
    }
    lm.PointOnLine(0.5, 0.5, 0.1, l, vertex, u);
    lm.PointOnLine(0.5, 0.5, 0.1, l, vud, closest);
    lm.linescross(-1, -1, 2, 2, l);
    Tdlist cuts, ca, cb;
    lm.linesCross(-1, -1, 2, 2, l, cuts);
    lm.linescross(l, l, ca, cb);
    lm.LinePercentPoint(x, y, dx, dy, l, 50);
    lm.LinePercentPoint(x, y, dx, dy, l, notANumber);
    if (!l.empty()) lm.getCut(l, notANumber, x, y);
    // These operations edit the line in place, so e is copied afresh before each one; otherwise a
    // later call would get points already cleaned by an earlier one.
    Txyvalues e = l;
    lm.eliminateDuplicates(e);
    e = l;
    lm.eliminateSpikes(e);
    e = l;
    lm.eliminateSpikes(e, 0.1);
    e = l;
    lm.removeShortSegments(e, 0.5);
    e = l;
    lm.resample(e, 0.25);
    e = l;
    lm.resampleWithoutloss(e, 0.25);
    e = l;
    lm.closeLoop(e);
    Txyvalues part;
    lm.extract(part, l, notANumber, 2.5);
    e = l;
    lm.truncate(e, notANumber);
    TpolyXyValues pieces;
    // 1e300 lies past the end of every line and is too large for an integer index.
    lm.splitchain(l, pieces, Tdlist{notANumber, 0.5, 1e300});
    TpolyXyValues rings{l, l};
    lm.CheckPolygon(rings);
    TpolyXyValues loops{l, l};
    TpolyPolyXYvalues polys;
    lm.ParentPolys(loops, polys);
    TpolyXyValues lines{l, l, l};
    lm.StitchLines(lines);
    lm.MakeManifold(0, 0, 10, 10, TpolyXyValues{l}, polys);
    lm.MakeManifold(TpolyXyValues{Txyvalues{{0, 0}, {0, 1}, {1, 1}, {0, 0}}}, TpolyXyValues{l}, polys);
    // Four zeros mean that no object box is given, so the box cannot reject the probe before the
    // points are looked at.
    lm.CircleHit(poly, 6, 0, 0, 0, 0, 0.5, 0.5, 0.1);
    lm.BoxHit(poly, 2, 0, 0, 0, 0, 0, 0, 1, 1);
    lm.PolyHit(poly, 6, 0, 0, 0, 0, TpolyXyValues{Txyvalues{{0, 0}, {0, 1}, {1, 1}, {0, 0}}});
    lm.LineHit(poly, 6, 0, 0, 0, 0, Txyvalues{{0, 0}, {1, 1}}, 0.1);
    lm.PointHit(poly, 2, 0, 0, 1, 1, 0.5, 0.5, 0.1);
    Tbox box;
    box.maxx = box.maxy = 0.5;
    box.lineintersects(l);
    box.lineintersects(l, cuts, 8);
    TpolyXyValues clip{l};
    // Bounds inside the box would end the clipping early; infinite ones make it go on to the
    // points.
    box.clipPolygon(clip, -infinite, -infinite, infinite, infinite);
    Tsinuous curve;
    curve.setXY(l);
    curve.getXY(x, y, 0.5);
    curve.getDirection(0.5);
    ++cases;
  }
  // Fails if the loop covered fewer lines than intended; raise the number when adding a line.
  EXPECT_EQ(cases, 9);
}

TEST(Degenerate, FixedAnswers) {
  TlineMan lm;
  double x = 7, y = 7;
  EXPECT_EQ(lm.area(Txyvalues{{1, 1}}), 0);
  EXPECT_EQ(lm.area(Txyvalues{}, 3, 4), 0);
  EXPECT_EQ(lm.linelength(Txyvalues{{1, 1}, {1, 1}}), 0);
  EXPECT_FALSE(lm.inLoop(1, 1, Txyvalues{{1, 1}, {1, 1}}));
  EXPECT_FALSE(lm.seedPoint(x, y, TpolyXyValues{Txyvalues{}}));
  EXPECT_FALSE(lm.inPolygon(0, 0, TpolyXyValues{}));
  // This overload answers -1, not false, so its result must not be tested as a bool: -1 converts
  // to true.
  EXPECT_EQ(lm.inPolygon(0, 0, TpolyPolyXYvalues{}), -1);
  Txyvalues r{{1, 1}, {1, 1}};
  EXPECT_FALSE(lm.resample(r, 1));
  // Both segments have no length, so their cross product is 0, as for parallel ones.
  EXPECT_FALSE(lm.linesCross(0, 0, 0, 0, 1, 1, 1, 1));
  int32_t vertex = -1;
  double u = -1;
  EXPECT_FALSE(lm.PointOnLine(1, 1, 0.1, Txyvalues{{1, 1}}, vertex, u));   // no segment to lie on
}
