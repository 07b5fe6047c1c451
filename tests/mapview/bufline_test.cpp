// Translucent overlays blended through a mask, and the live layer manager's object list.
#include "mapview/r_LiveMan2.h"
#include "mapview/r_bufLine2.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

namespace {
class BufLine : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    bm.setsize(60, 40);
    bm.fillWhite();
  }
  void TearDown() override { finalizeServices(); }
  uint8_t green(int x, int y) {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c.green;
  }
  Tbm24 bm;
  TbufLine2 bl;
};
}  // namespace

TEST_F(BufLine, ACrossingPolylineBlendsEachPixelOnceAndBoxesAreClipped) {
  bl.polyline(bm, Tpoints{{10, 10}, {50, 30}, {50, 10}, {10, 30}}, 3, clRed, 50);
  // red at 50 per cent over white: green halves once, also where the strokes cross
  EXPECT_EQ(green(30, 20), 128);
  EXPECT_EQ(green(50, 20), 128);
  EXPECT_EQ(green(30, 5), 255);
  bl.fadeRect(bm, TRect{-20, -20, -5, -5}, clRed, 100);
  bl.fadeRect(bm, TRect{55, 35, 100, 100}, clBlack, 100);
  EXPECT_EQ(green(59, 39), 0);
  EXPECT_EQ(green(54, 34), 255);
}

// The box of a point list reaches width div 2 beyond the points: the whole stroke is blended
// and nothing beyond it; a line halo with an inner width keeps its middle clear.
TEST_F(BufLine, StrokesAreBlendedWholeWithinTheirBoxAndALineHaloIsHollow) {
  for (int width = 1; width <= 9; ++width)
    for (const Tpoints& line : {Tpoints{{10, 20}, {50, 20}}, Tpoints{{30, 5}, {30, 35}}, Tpoints{{10, 5}, {50, 35}}}) {
      bm.fillWhite();
      bl.polyline(bm, line, width, clBlack, 100);
      // every white pixel of the mask was blended: the box held the whole stroke
      int missed = 0;
      for (int y = 0; y < bm.height(); ++y)
        for (int x = 0; x < bm.width(); ++x) missed += bl.mono->isWhite(x, y) && green(x, y) != 0;
      EXPECT_EQ(missed, 0) << "width " << width;
    }
  bm.fillWhite();
  bl.halo(bm, Tpoints{{10, 20}, {50, 20}}, 9, 3, clBlack, 100);
  EXPECT_EQ(green(30, 20), 255) << "the middle of the band";
  EXPECT_EQ(green(30, 17), 0);
  EXPECT_EQ(green(30, 23), 0);
  EXPECT_EQ(green(30, 10), 255);
}

TEST_F(BufLine, HalosAreDiscsOrRingsAndTextBoxesFollowTheJustification) {
  bl.halo(bm, 15, 20, 8, 0, clBlack, 100);
  EXPECT_EQ(green(15, 20), 0);
  bl.halo(bm, 45, 20, 8, 4, clBlack, 100);
  EXPECT_EQ(green(45, 20), 255);
  EXPECT_EQ(green(45 + 6, 20), 0);
  Tbm24 t;
  t.setsize(200, 100);
  t.fillWhite();
  bl.textout(t, 100, 50, "Wood", clBlack, 100);
  Tbgr c;
  t.getPixel(100, 50, c);
  // the box is centred on the point: its corners lie left and right of it, above and below
  int left = 100, right = 100, top = 50, bottom = 50;
  while (left > 0 && (t.getPixel(left - 1, 50, c), c.green < 255)) --left;
  while (right < 199 && (t.getPixel(right + 1, 50, c), c.green < 255)) ++right;
  while (top > 0 && (t.getPixel(100, top - 1, c), c.green < 255)) --top;
  while (bottom < 99 && (t.getPixel(100, bottom + 1, c), c.green < 255)) ++bottom;
  EXPECT_LE(std::abs((left + right) - 200), 2);
  EXPECT_LE(std::abs((top + bottom) - 100), 2);
  bl.vjustify = 8;
  t.fillWhite();
  bl.textout(t, 100, 50, "Wood", clBlack, 100);
  t.getPixel(100, 49, c);
  EXPECT_EQ(c.green, 0);
  t.getPixel(100, 51, c);
  EXPECT_EQ(c.green, 255);
}

TEST_F(BufLine, TheCapitalsOfATextSitCentredOnItsBoxWhateverTheCanvasAlignment) {
  Tbm24 t;
  t.setsize(300, 120);
  t.fillBlack();
  TCanvas& cv = t.dc();
  cv.font.height = -40;
  cv.font.color = clBlack;
  cv.setTextAlign(TA_RIGHT | TA_BOTTOM);
  bl.textout(t, 150, 60, "HEH", clWhite, 100);
  EXPECT_EQ(cv.textAlign(), TA_RIGHT | TA_BOTTOM);
  // the white box, and the dark ink of the capitals inside it
  int boxTop = 120, boxBottom = -1, boxLeft = 300, boxRight = -1;
  int inkTop = 120, inkBottom = -1, inkLeft = 300, inkRight = -1;
  Tbgr c;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 300; ++x) {
      t.getPixel(x, y, c);
      if (c.green == 255) {
        boxTop = std::min(boxTop, y), boxBottom = std::max(boxBottom, y);
        boxLeft = std::min(boxLeft, x), boxRight = std::max(boxRight, x);
      }
    }
  for (int y = boxTop; y <= boxBottom; ++y)
    for (int x = boxLeft; x <= boxRight; ++x) {
      t.getPixel(x, y, c);
      if (c.green < 128) {
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
      }
    }
  ASSERT_GT(inkBottom - inkTop, 20);
  EXPECT_LE(std::abs((inkTop + inkBottom) - (boxTop + boxBottom)), 2);
  EXPECT_LE(std::abs((inkLeft + inkRight) - (boxLeft + boxRight)), 3);
}

TEST_F(BufLine, TheObjectListOfTheLiveManagerGrowsWithItsCaptionBoxes) {
  TliveMan2 lm;
  TgobArray g;
  for (int i = 0; i < 1001; ++i) g.addPoint(i, i);
  for (int i = 0; i < 1001; ++i) EXPECT_EQ(lm.addToVis(g.getItem(i)), i);
  EXPECT_EQ(lm.vis.size(), lm.captionBoxes.size());
  EXPECT_GE(lm.vis.size(), 1001u);
  EXPECT_EQ(lm.captionBoxes[1000].gob, g.getItem(1000));
  EXPECT_EQ(lm.findOrAddToVis(g.getItem(500)), 500);
  lm.removeFromVis(g.getItem(0));
  EXPECT_EQ(lm.viscnt, 1000);
  EXPECT_EQ(lm.vis[0], g.getItem(1));
  EXPECT_EQ(lm.captionBoxes[0].gob, g.getItem(1));
}

TEST_F(BufLine, HighlightsKeepPolygonInteriorsClearAndPointsAsDiscs) {
  Tview v;
  v.box = TRect{0, 0, 60, 40};
  v.setmp(1);
  v.centrex = 1000;
  v.centrey = 1000;
  v.fbm24 = &bm;
  auto w = [&](int x, int y) {
    xyrec p;
    v.worldXY(p.x, p.y, x, y);
    return p;
  };
  const TpolyXyValues square{Txyvalues{w(10, 30), w(10, 10), w(40, 10), w(40, 30), w(10, 30)}};
  bl.highlightObject(v, square, 6, 6, 2, clBlack, 100, false);
  EXPECT_EQ(green(25, 20), 255);   // inside: clear
  EXPECT_EQ(green(8, 20), 0);      // the outer half of the band
  EXPECT_EQ(green(12, 20), 255);   // its inner half is cut away
  bm.fillWhite();
  bl.highlightObjects(v, TpolyPolyXYvalues{square, TpolyXyValues{Txyvalues{w(52, 20)}}}, TiList{6, 1}, 4, 2, clBlack,
                      100);
  EXPECT_EQ(green(25, 20), 255);
  EXPECT_EQ(green(52, 20), 0);     // the point keeps its disc
  EXPECT_EQ(green(8, 20), 0);
  // without an inner width the polygon's interior is still cut out
  bm.fillWhite();
  bl.highlightObjects(v, TpolyPolyXYvalues{square}, TiList{6}, 4, 0, clBlack, 100);
  EXPECT_EQ(green(25, 20), 255);
  EXPECT_EQ(green(8, 20), 0);
}
