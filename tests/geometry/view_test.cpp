#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "services/r_date.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>

namespace {
// centre (1000, 2000), box 200 x 100 pixels, 1 metre per pixel
void standardView(Tview& v, double rotation = 0) {
  v.box = TRect{0, 0, 200, 100};
  v.centrex = 1000;
  v.centrey = 2000;
  v.rotation = rotation;
  v.setmp(1);
}
}  // namespace

TEST(View, ScaleInvariants) {
  Tview v;
  v.setppmm(3.78);
  EXPECT_DOUBLE_EQ(v.scale(), 10000);
  EXPECT_NEAR(v.mp(), 2.6455, 1e-4);
  EXPECT_NEAR(v.snap(), 7.937, 1e-3);
  for (double bad : {0.0, -5.0, double(NAN)}) {
    v.setscale(bad);
    EXPECT_EQ(v.scale(), 0.001);
    EXPECT_GT(v.mp(), 0);
  }
  // a device without size per pixel keeps the last one
  v.setppmm(0);
  EXPECT_EQ(v.ppmm(), 3.78);
  EXPECT_TRUE(std::isfinite(v.mp()));
  v.neatScale = true;
  v.setscale(2400);
  EXPECT_EQ(v.scale(), 2500);

  // a new view is on the screen; another device size is not, the screen's own size is again
  Tview w;
  EXPECT_TRUE(w.isScreen());
  const double screen = w.ppmm();
  w.setppmm(screen * 2);
  EXPECT_FALSE(w.isScreen());
  w.setppmm(screen);
  EXPECT_TRUE(w.isScreen());
  // the pixel box's size, and the target bitmaps it was given (none)
  w.box = TRect{10, 20, 210, 120};
  EXPECT_EQ(w.width(), 200);
  EXPECT_EQ(w.getwid(), 200);
  EXPECT_EQ(w.height(), 100);
  EXPECT_EQ(w.gethei(), 100);
  EXPECT_EQ(w.bm(), nullptr);
  EXPECT_EQ(w.getbm(), nullptr);
  EXPECT_EQ(w.bm24(), nullptr);
}

TEST(View, WorldToScreenAndBack) {
  Tview v;
  standardView(v);
  EXPECT_EQ(v.leftx(), 900);
  EXPECT_EQ(v.rightx(), 1100);
  EXPECT_EQ(v.topy(), 2050);
  EXPECT_EQ(v.bottomy(), 1950);
  int32_t xi, yi;
  v.screenXY(1000, 2000, xi, yi);
  EXPECT_EQ(xi, 100);
  EXPECT_EQ(yi, 50);
  v.screenXY(900, 2050, xi, yi);
  EXPECT_EQ(xi, 0);
  EXPECT_EQ(yi, 0);
  double x, y;
  v.worldXY(x, y, 200, 100);
  EXPECT_EQ(x, 1100);
  EXPECT_EQ(y, 1950);
  // halves round to even
  v.screenXY(910.5, 2000, xi, yi);
  EXPECT_EQ(xi, 10);
  v.screenXY(911.5, 2000, xi, yi);
  EXPECT_EQ(xi, 12);

  // the first point of the first ring; nothing without one
  xi = yi = -7;
  EXPECT_FALSE(v.screenXY(TpolyXyValues{}, xi, yi));
  EXPECT_FALSE(v.screenXY(TpolyXyValues{{}, {{1000, 2000}}}, xi, yi));
  EXPECT_EQ(xi, -7);
  ASSERT_TRUE(v.screenXY(TpolyXyValues{{{900, 2050}, {1000, 2000}}}, xi, yi));
  EXPECT_EQ(xi, 0);
  EXPECT_EQ(yi, 0);

  // a press becomes a move only past 3 pixels on either axis
  v.downx = 50;
  v.downy = 60;
  for (auto [cx, cy, moved] : {std::tuple{53, 57, false}, std::tuple{54, 60, true}, std::tuple{50, 56, true},
                               std::tuple{47, 63, false}}) {
    v.cursorx = cx;
    v.cursory = cy;
    EXPECT_EQ(v.reallyMoved(), moved) << cx << "," << cy;
  }

  standardView(v, 90);
  v.screenXY(1000, 2010, xi, yi);   // north points to the right
  EXPECT_EQ(xi, 110);
  EXPECT_EQ(yi, 50);

  // round trips at several rotations and scales
  for (double rotation : {0.0, 90.0, 37.0, -123.0}) {
    for (double mp : {0.01, 1.0, 250.0}) {
      standardView(v, rotation);
      v.setmp(mp);
      for (auto p : {xyrec{1000, 2000}, xyrec{1003.25, 1990.5}, xyrec{-50000, 80000}}) {
        double xd, yd, wx, wy;
        v.screenXYd(p.x, p.y, xd, yd);
        v.worldXY(wx, wy, xd, yd);
        EXPECT_NEAR(wx, p.x, 1e-6 * std::max(1.0, std::fabs(p.x))) << rotation << " " << mp;
        EXPECT_NEAR(wy, p.y, 1e-6 * std::max(1.0, std::fabs(p.y))) << rotation << " " << mp;
      }
    }
  }
}

TEST(View, BoundsAndInView) {
  Tview v;
  standardView(v);
  double x1, y1, x2, y2;
  v.bounds(x1, y1, x2, y2);
  EXPECT_EQ(x1, 900);
  EXPECT_EQ(y2, 2050);
  EXPECT_TRUE(v.InView(900, 2050, 0));    // pixel (Left, Top)
  EXPECT_FALSE(v.InView(1100, 2050, 0));  // pixel (Right, Top)
  EXPECT_TRUE(v.InView(1100, 2050, 1));
  EXPECT_FALSE(v.needsClip(950, 1960, 1050, 2040, 0));
  EXPECT_TRUE(v.needsClip(850, 1960, 1050, 2040, 0));

  standardView(v, 90);
  double r1, s1, r2, s2;
  v.bounds(x1, y1, x2, y2);
  v.RotatedExtent(r1, s1, r2, s2);
  // a quarter turn swaps the extents: 100 wide, 200 high
  EXPECT_NEAR(x2 - x1, 100, 1e-9);
  EXPECT_NEAR(y2 - y1, 200, 1e-9);
  EXPECT_NEAR(r1, x1, 1e-9);
  EXPECT_NEAR(s2, y2, 1e-9);
}

TEST(View, LinesAndRingsToPixels) {
  Tview v;
  standardView(v);
  Tpoints a;
  EXPECT_FALSE(v.screenXY(Txyvalues{{1000, 2000}, {1000.2, 2000.1}, {999.9, 1999.8}}, a));
  EXPECT_EQ(a.size(), 1u);
  EXPECT_TRUE(v.screenXY(Txyvalues{{900, 2050}, {900.2, 2050}, {1200, 1900}}, a));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(v.rawXYbox, (TRect{0, 0, 300, 150}));
  EXPECT_EQ(v.xyBox, (TRect{0, 0, 200, 100}));

  TiList polys;
  Txyvalues outer{{950, 1960}, {950, 2040}, {1050, 2040}, {1050, 1960}, {950, 1960}};
  Txyvalues tinyHole{{1000, 2000}, {1000.1, 2000}, {1000.1, 2000.1}, {1000, 2000.1}, {1000, 2000}};
  Txyvalues threePointHole{{960, 1970}, {970, 1970}, {960, 1970}};
  Txyvalues hole{{990, 1990}, {1010, 1990}, {1010, 2010}, {990, 2010}, {990, 1990}};
  EXPECT_TRUE(v.screenXY(TpolyXyValues{outer, tinyHole, threePointHole, hole}, a, polys));
  EXPECT_EQ(polys, (TiList{5, 5}));
  EXPECT_EQ(a.size(), 10u);

  // an outer ring inside one pixel stays with that pixel
  Txyvalues dot{{1000, 2000}, {1000.1, 2000}, {1000.1, 2000.1}, {1000, 2000}};
  EXPECT_TRUE(v.screenXY(TpolyXyValues{dot}, a, polys));
  EXPECT_EQ(polys, (TiList{1}));

  // the growing buffers are never shortened
  Tpoints buffer(50);
  TiList counts(9);
  int32_t aCnt = 0, pCnt = 0;
  EXPECT_TRUE(v.screenXY(TpolyXyValues{outer, hole}, buffer, counts, aCnt, pCnt));
  EXPECT_EQ(aCnt, 10);
  EXPECT_EQ(pCnt, 2);
  EXPECT_EQ(buffer.size(), 50u);
  EXPECT_EQ(counts.size(), 9u);

  // rings held by reference
  TPpolyXYvalues refs{&outer, &hole};
  EXPECT_TRUE(v.screenXY(refs, a, polys));
  EXPECT_EQ(polys, (TiList{5, 5}));
}

TEST(View, ZoomToExtentAndHistory) {
  Tview v;
  v.setppmm(3.78);
  v.box = TRect{0, 0, 400, 300};
  v.extent = boxrec{0, 500, 1000, 0};
  v.ZoomToExtentPlus();
  EXPECT_EQ(v.centrex, 500);
  EXPECT_EQ(v.centrey, 250);
  EXPECT_EQ(v.scale(), Tunits::NeatScale(9450));
  // turned a quarter, the extent stands 500 wide and 1000 high on the surface
  v.rotation = 90;
  v.ZoomToExtentPlus();
  EXPECT_EQ(v.rotation, 90);
  EXPECT_EQ(v.scale(), Tunits::NeatScale(1000.0 / 300 * 3.78 * 1000));
  EXPECT_NE(v.scale(), Tunits::NeatScale(9450));
  v.rotation = 30;
  v.ZoomToExtent();
  EXPECT_EQ(v.rotation, 0);
  EXPECT_DOUBLE_EQ(v.mp(), 2.5);

  // a box without pixels, or an inverted extent, changes nothing
  double before = v.scale();
  v.box = TRect{0, 0, 0, 300};
  v.ZoomToExtentPlus();
  v.box = TRect{0, 0, 400, 300};
  v.extent = boxrec{10, 0, 0, 5};
  v.ZoomToExtentPlus();
  EXPECT_EQ(v.scale(), before);

  v.recordViews = true;
  v.recordView();
  v.recordView();
  EXPECT_EQ(v.views.size(), 1u);
  v.centrex = 7;
  v.setmp(5);
  v.recordView();
  v.GoToPriorView();
  EXPECT_EQ(v.centrex, 500);
  EXPECT_DOUBLE_EQ(v.mp(), 2.5);

  ViewRec saved;
  v.saveView(saved);
  Tview w;
  w.restoreView(saved);
  EXPECT_TRUE(w.equalView(saved));
  Tview copy;
  copy.getLongTime();
  copy.assign(v);   // no timestamp in the source: the copy's goes
  EXPECT_FALSE(copy.fLongTime);
  v.getLongTime().setstamp("2024-05-06 07:08:09");
  copy.assign(v);
  EXPECT_EQ(copy.box, v.box);
  EXPECT_EQ(copy.mp(), v.mp());
  ASSERT_TRUE(copy.fLongTime);
  EXPECT_EQ(copy.getLongTime().timestamp(), v.getLongTime().timestamp());
  EXPECT_NE(copy.fLongTime.get(), v.fLongTime.get());
  v.clear();
  EXPECT_FALSE(v.fLongTime);
}
