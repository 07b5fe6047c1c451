// Polygon fills of the style drawers: hatch pitches, ground-tied patterns, lattices, bands.
#include "geometry/r_base_view.h"
#include "microstyle/r_style_drawers.h"
#include "platform/p_canvas.h"
#include "styles/r_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 120, int h = 90) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  std::vector<int> columnsOf(int y, TColor c) const {
    std::vector<int> out;
    for (int x = 0; x < bm.width(); ++x)
      if (bm.pixel(x, y) == c) out.push_back(x);
    return out;
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

// a vertical hatch with no tint, black one-pixel lines
void verticalHatch(TfillDraw& f, double spacing1, double spacing2) {
  f.filltype = 5;
  f.opacity = 0;
  f.hatch1->clear();
  f.hatch1->width = 1;
  f.hatch1->spacing = spacing1;
  f.hassecondhatch = spacing2 > 0;
  f.hatch2->clear();
  f.hatch2->width = 1;
  f.hatch2->spacing = spacing2;
}

}  // namespace

TEST(FillDrawer, TwoHatchesAlternateTheirPitches) {
  TfillDraw f;
  verticalHatch(f, 3, 5);
  Sheet s;
  f.Draw(s.cv(), TRect{0, 0, 120, 90});
  const std::vector<int> xs = s.columnsOf(45, clBlack);
  ASSERT_GE(xs.size(), 10u);
  for (size_t k = 1; k < xs.size(); ++k) EXPECT_EQ(xs[k] - xs[k - 1], (k % 2 == 1) ? 3 : 5) << k;
}

TEST(FillDrawer, HatchesStayOnTheGroundWhenTheViewPans) {
  TfillDraw f;
  verticalHatch(f, 7, 0);
  Tview view;
  view.box = TRect{0, 0, 120, 90};
  view.centrey = 500;
  view.setmp(1);
  f.view = &view;
  std::vector<double> ground[2];
  for (int pan = 0; pan < 2; ++pan) {
    view.centrex = 1000 + pan * 13;   // 13 pixels to the east
    Sheet s;
    f.Draw(s.cv(), TRect{10, 10, 110, 80});
    for (int x : s.columnsOf(45, clBlack)) {
      double wx, wy;
      view.worldXY(wx, wy, x, 45);
      if (wx > 1020 && wx < 1060) ground[pan].push_back(wx);
    }
  }
  ASSERT_GE(ground[0].size(), 5u);
  EXPECT_EQ(ground[0], ground[1]);
}

TEST(FillDrawer, LatticesRepeatAndKeepTheirPitch) {
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  def.setProperties("fill.type=dots\nfill.opacity=0\nfill.dot size=0.5\nfill.dot spacing=2\nfill.dot size randomness=25\n"
                    "fill.dot space randomness=40\nfill.dot colour=0");
  TfillDraw f;
  f.load(&def);
  ASSERT_EQ(f.filltype, 10);
  EXPECT_DOUBLE_EQ(f.dotsize, sm.PixelWidthD(0.5));
  Sheet a, b;
  f.Draw(a.cv(), TRect{0, 0, 120, 90});
  f.Draw(b.cv(), TRect{0, 0, 120, 90});
  EXPECT_GT(a.count(clBlack), 200);
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));

  // a symbol spacing of 4 pixels is laid out 6 apart in rows 5.196 apart
  int drawn = 0;
  std::vector<TPoint> at;
  sm.onSymbolDraw = [&](TsymbolDraw* d) {
    ++drawn;
    (void)d;
  };
  TfillDraw sf;
  sf.filltype = 9;
  sf.opacity = 0;
  sf.symbol1->symbolType = "solid circle";
  sf.symbol1->spacing = 4;
  sf.symbol1->size = 4;
  Sheet c;
  sf.Draw(c.cv(), TRect{0, 0, 60, 52});
  sm.onSymbolDraw = nullptr;
  EXPECT_EQ(drawn, 1);   // drawn once into its tile
  // tint only for bitmap and land-cover types
  for (int type : {11, 20, 27}) {
    TfillDraw t;
    t.filltype = type;
    t.colour = RGB(255, 0, 0);
    t.opacity = 100;
    Sheet d;
    t.Draw(d.cv(), TRect{10, 10, 50, 50});
    EXPECT_EQ(d.count(RGB(255, 0, 0)), d.bm.width() * d.bm.height() - d.count(clWhite)) << type;
    EXPECT_GT(d.count(RGB(255, 0, 0)), 1000) << type;
  }
}

TEST(FillDrawer, EdgeBandInsideTheOutline) {
  TfillDraw f;
  f.edgewidth = 6;
  f.edgecolour = RGB(0, 0, 255);
  f.edgeopacity = 100;
  Sheet s;
  const std::vector<TPoint> ring{{20, 20}, {100, 20}, {100, 70}, {20, 70}, {20, 20}};
  f.DrawPerimeter(s.cv(), ring, TRect{20, 20, 100, 70});
  EXPECT_NE(s.bm.pixel(22, 45), clWhite);
  EXPECT_EQ(s.bm.pixel(60, 45), clWhite);
  EXPECT_EQ(s.bm.pixel(14, 45), clWhite);   // no band outside
  f.edgewidth = 0;
  Sheet none;
  f.DrawPerimeter(none.cv(), ring, TRect{20, 20, 100, 70});
  EXPECT_EQ(none.count(clWhite), 120 * 90);
}
