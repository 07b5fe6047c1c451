// Input the geometry toolkit refuses or bounds on purpose: lists appended to themselves,
// positions off a line, values that are no number, gaps too small to walk, lists too short
// to read a segment from. Each case gives the value the guard stands for.
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clip.h"
#include "geometry/r_base_obtypes.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_util.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinite = std::numeric_limits<double>::infinity();
Txyvalues line5() { return Txyvalues{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}; }
Txyvalues square(double x, double y, double side) {
  return Txyvalues{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}
}  // namespace

TEST(Guards, ListAppendedToItselfGainsOneCopyOfItsRings) {
  Tutil util;
  TpolyXyValues rings{square(0, 0, 1), square(5, 5, 2)};
  rings.reserve(2);   // no spare room: the appended rings are read while the list grows
  util.add(rings, rings);
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_EQ(rings[2], square(0, 0, 1));
  EXPECT_EQ(rings[3], square(5, 5, 2));
}

TEST(Guards, ViewKeepsItsDeviceSizeAndPixelsInRange) {
  Tview v;
  v.setppmm(3.78);
  for (double bad : {-2.0, notANumber, infinite}) {
    v.setppmm(bad);
    EXPECT_EQ(v.ppmm(), 3.78) << bad;
    EXPECT_TRUE(std::isfinite(v.mp())) << bad;
  }
  v.box = TRect{0, 0, 200, 100};
  v.centrex = 0;
  v.centrey = 0;
  v.setmp(1);
  struct Case {
    double x, y;
    int32_t xi, yi;
  } cases[] = {
      {notANumber, notANumber, 0, 0},
      {1e12, -1e12, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
      {-1e12, 1e12, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
      {-infinite, 0, std::numeric_limits<int32_t>::min(), 50},
  };
  for (const Case& c : cases) {
    int32_t xi = 7, yi = 7;
    v.screenXY(c.x, c.y, xi, yi);
    EXPECT_EQ(xi, c.xi) << c.x;
    EXPECT_EQ(yi, c.yi) << c.y;
  }
}

TEST(Guards, UnitsAnswerForPositionsAndScalesThatAreNoNumber) {
  Tunits units;
  EXPECT_EQ(units.OrdnanceSurveyStr(notANumber, 300000, 83), "");
  EXPECT_EQ(units.OrdnanceSurveyStr(400000, infinite, 83), "");
  EXPECT_EQ(units.OrdnanceSurveyStr(-infinite, 300000, 80), "");
  int32_t subdivs = 0;
  // no room for any spacing: the walk ends once the spacing reaches 0
  EXPECT_EQ(Tunits::appropriateGrid(1000, -1, subdivs), 0);
  EXPECT_EQ(Tunits::appropriateGrid(1000, -infinite, subdivs), 0);
}

TEST(Guards, BoxTestsOfTooShortLinesAndOverflowingSegments) {
  Tbox box;
  box.maxx = box.maxy = 10;
  Tdlist u{9};
  for (const Txyvalues& l : {Txyvalues{}, Txyvalues{{5, 5}}}) {
    box.isOutside = false;
    EXPECT_FALSE(box.lineintersects(l, u, 0)) << l.size();
    EXPECT_TRUE(box.isOutside) << l.size();
    EXPECT_TRUE(u.empty());
  }
  // y = 5 eastward from x = 0 and x = 0 northward from y = 10 never meet; their determinant
  // overflows to infinity, which would put the crossing at the very start of both
  double ua = -1, ub = -1;
  EXPECT_FALSE(box.linesCross(0, 5, 1e200, 5, 0, 10, 0, 10 + 1e200, ua, ub));
}

TEST(Guards, CentroidsOfRingsWithoutAreaAndLengthsOffTheLine) {
  TlineMan lm;
  double x = notANumber, y = notANumber;
  // a ring without area: the middle of its extent, area 0
  EXPECT_EQ(lm.Centroid(Txyvalues{{0, 0}, {4, 2}, {0, 0}}, x, y), 0);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
  // a hole as large as its outer ring: the outer ring's centroid
  x = y = notANumber;
  lm.Centroid(TpolyXyValues{square(0, 0, 2), square(0, 0, 2)}, x, y);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);

  struct Span {
    double from, to, length;
  } spans[] = {{-3, 2, 2}, {2.5, 99, 1.5}, {-5, 99, 4}, {notANumber, 1, 1}};
  for (const Span& s : spans) EXPECT_DOUBLE_EQ(lm.linelength(line5(), s.from, s.to), s.length) << s.from << " " << s.to;
  EXPECT_DOUBLE_EQ(lm.linelength(line5(), 99.0), 4);
  EXPECT_DOUBLE_EQ(lm.linelength(line5(), -2.0), 0);
}

TEST(Guards, CuttingAndTrimmingIgnorePositionsOffTheLine) {
  TlineMan lm;
  TpolyXyValues pieces;
  ASSERT_TRUE(lm.splitchain(line5(), pieces, Tdlist{-1, 2.5, 7}));
  ASSERT_EQ(pieces.size(), 2u);
  for (const auto& p : pieces) EXPECT_FALSE(p.empty());
  EXPECT_EQ(pieces[0].back(), (xyrec{2.5, 0}));

  struct Trim {
    const char* what;
    void (*apply)(TlineMan&, Txyvalues&);
  } trims[] = {
      {"shorten before the start", [](TlineMan& l, Txyvalues& t) { l.shorten(t, -1, 0.5); }},
      {"shorten past the end", [](TlineMan& l, Txyvalues& t) { l.shorten(t, 9, 0.5); }},
      {"truncate past the end", [](TlineMan& l, Txyvalues& t) { l.truncate(t, 9, 0.5); }},
      {"truncate before the start", [](TlineMan& l, Txyvalues& t) { l.truncate(t, -2, 0.5); }},
      {"split past the end", [](TlineMan& l, Txyvalues& t) {
         Txyvalues b;
         l.splitChain(t, b, 9, 0.5);
       }},
  };
  for (const Trim& t : trims) {
    Txyvalues xy = line5();
    t.apply(lm, xy);
    EXPECT_EQ(xy, line5()) << t.what;
  }
  Txyvalues stretch;
  ASSERT_TRUE(lm.extract(stretch, line5(), -2, 0, 9, 0));
  EXPECT_EQ(stretch, line5());
}

TEST(Guards, CleaningAndResamplingKnowWhenToStop) {
  TlineMan lm;
  // one spike taken off leaves two points; they are not the sides of another spike
  Txyvalues spike{{0, 0}, {1, 0}, {0, 0}, {1, 0}};
  lm.eliminateSpikes(spike);
  EXPECT_EQ(spike, (Txyvalues{{0, 0}, {1, 0}}));

  // a gap that asks for more points than memory holds, or is no number: nothing done
  for (double gap : {1e-9, notANumber}) {
    Txyvalues r{{0, 0}, {1, 0}};
    EXPECT_FALSE(lm.resample(r, gap)) << gap;
    EXPECT_EQ(r, (Txyvalues{{0, 0}, {1, 0}})) << gap;
    lm.resampleWithoutloss(r, gap);
    EXPECT_EQ(r, (Txyvalues{{0, 0}, {1, 0}})) << gap;
  }

  // a snap that is no size leaves the points where they are
  for (double snap : {0.0, -1.0, notANumber, infinite}) {
    TpolyXyValues rings{{{1.234, 5.678}}};
    lm.snapOrdinates(rings, snap);
    EXPECT_EQ(rings[0][0], (xyrec{1.234, 5.678})) << snap;
  }
}

TEST(Guards, ShapesOfTooFewPointsOrNoLength) {
  TlineMan lm;
  // a one-point chain cannot cut the box: the box stays one polygon
  TpolyPolyXYvalues polys;
  lm.MakeManifold(0, 0, 10, 10, TpolyXyValues{Txyvalues{{5, 5}}}, polys);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_DOUBLE_EQ(std::fabs(lm.area(polys[0][0])), 100);

  // two points make no corner, whichever way they run
  for (const Txyvalues& two : {Txyvalues{{0, 0}, {10, 0}}, Txyvalues{{0, 0}, {0, -10}}, Txyvalues{{0, 0}, {-10, 0}}})
    EXPECT_FALSE(lm.isSliver(two)) << two[1].x << "," << two[1].y;
  // a ring without length has no weighted axis: the first segment's bearing
  const Txyvalues still{{3, 3}, {3, 3}, {3, 3}};
  const double axis = lm.findPolyAxis(still);
  EXPECT_TRUE(std::isfinite(axis));
  EXPECT_EQ(axis, lm.findPolyAxis(Txyvalues{{3, 3}, {3, 3}}));

  // a text without height or without an anchor leaves the box as it was
  for (double height : {0.0, -10.0, notANumber}) {
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    lm.GetTextBounds("Arial", height, 1, 100, 0, "Wood", 0, Txyvalues{{1000, 2000}}, x1, y1, x2, y2);
    EXPECT_EQ(x1 + y1 + x2 + y2, 28) << height;
  }
  double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
  lm.GetTextBounds("Arial", 10, 1, 100, 0, "Wood", 0, Txyvalues{}, x1, y1, x2, y2);
  EXPECT_EQ(x1 + y1 + x2 + y2, 28);
  // the path of a text without anchor points is empty; along a world line of one point the
  // text is laid straight
  TDIBSection bm(100, 100);
  TCanvas canvas(bm);
  Tview view;
  lm.GetTextPath(canvas, "Arial", Tpoints{}, 10, 1, 100, 0, "Wood", view, 0, Txyvalues{});
  EXPECT_TRUE(canvas.pathPolygons().empty());
  lm.GetTextPath(canvas, "Arial", Tpoints{{10, 50}, {90, 50}}, 10, 1100, 100, 0, "Wood", view, 0,
                 Txyvalues{{1000, 2000}});
  EXPECT_FALSE(canvas.pathPolygons().empty());
}

TEST(Guards, ClippingAndCuttingAnswerNothingForWhatTheyCannotTake) {
  Tclipper clipper;
  // a polygon with a hole, and a line crossing it
  const TpolyXyValues poly{square(0, 0, 10), square(4, 4, 2)};
  const TpolyXyValues crossing{Txyvalues{{-5, 5}, {15, 5}}};
  ASSERT_NE(clipper.clipToPolygon(poly, crossing, obLine), clipNothing);
  for (int32_t type : {obMultiline, obLink, obNone}) EXPECT_EQ(clipper.clipToPolygon(poly, crossing, type), clipNothing) << type;
  ASSERT_NE(clipper.cutPolygon(poly, crossing[0]), clipNothing);
}
