// Drawing features on a view: plain polygon fills, selection, vertex ticks and line ends.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "styles/r_style.h"

#include <gtest/gtest.h>

namespace {

struct Canvas {
  TDIBSection bm{200, 120};
  Tview view;
  Canvas() {
    bm.fill(clWhite);
    view.canvas = &bm.canvas();
    view.setppmm(4);
    view.xyBox = {0, 0, 200, 120};
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

struct Switches {
  ~Switches() {
    TstyleMan& sm = theStyleMan();
    sm.setStyleDef(nullptr);
    sm.invisible = sm.selected = sm.supressBoundaries = sm.showLineEnds = false;
    sm.showvertices = 0;
  }
};

}  // namespace

TEST(StyleDrawing, SolidPolygonCoversItsArea) {
  Switches reset;
  Tstyledef def;
  def.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=255");
  TstyleMan& sm = theStyleMan();
  sm.setStyleDef(&def);
  Canvas c;
  std::vector<TPoint> square = {{20, 20}, {120, 20}, {120, 80}, {20, 80}, {20, 20}};
  sm.Polygon(c.view, {square});
  int red = c.count(RGB(255, 0, 0));
  EXPECT_NEAR(red, 100 * 60, 2 * (100 + 60));   // the area in px², within the perimeter in px
  EXPECT_FALSE(sm.selected);

  Canvas faint;
  sm.selected = true;
  def.setProperty("fill.opacity", "0");
  sm.Polygon(faint.view, {square});
  EXPECT_EQ(faint.count(RGB(255, 0, 0)), 0);
  EXPECT_FALSE(sm.selected);

  Canvas open;
  sm.Polygon(open.view, {{{5, 5}, {50, 5}, {50, 50}}});
  EXPECT_EQ(open.bm.pixel(5, 5), clBlack);
  EXPECT_EQ(open.count(clWhite), 200 * 120 - 1);

  Canvas hidden;
  sm.invisible = true;
  sm.selected = true;
  def.setProperty("fill.opacity", "100");
  sm.Polygon(hidden.view, {square});
  EXPECT_EQ(hidden.count(clWhite), 200 * 120);
  EXPECT_TRUE(sm.selected);
}

TEST(StyleDrawing, SelectionBandLiesInsideTheOutline) {
  Switches reset;
  Tstyledef def;
  def.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=255");
  TstyleMan& sm = theStyleMan();
  sm.setStyleDef(&def);
  sm.selected = true;
  Canvas c;
  sm.Polygon(c.view, {{{20, 20}, {120, 20}, {120, 80}, {20, 80}, {20, 20}}});
  EXPECT_EQ(c.bm.pixel(22, 50), RGB(255, 255, 0));
  EXPECT_EQ(c.bm.pixel(16, 50), clWhite);
  EXPECT_EQ(c.bm.pixel(70, 50), RGB(255, 0, 0));
}

TEST(StyleDrawing, VertexTicksStandOnTheRightHandNormal) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  sm.showvertices = 3;
  Canvas c;
  sm.Polyline(c.view, {{10, 10}, {50, 10}, {50, 60}});
  TColor blue = RGB(0, 0, 255);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(c.bm.pixel(10, 10 + k), blue) << k;   // travelling right: below
  EXPECT_EQ(c.bm.pixel(10, 9), clWhite);
  EXPECT_EQ(c.bm.pixel(47, 60), blue);   // travelling down: to the left on the screen
  EXPECT_EQ(c.bm.pixel(53, 60), clWhite);
  sm.showvertices = 0;
  sm.showLineEnds = true;
  Canvas ends;
  sm.Polyline(ends.view, {{10, 10}, {50, 10}});
  EXPECT_EQ(ends.bm.pixel(10, 10), RGB(255, 255, 0));
  EXPECT_EQ(ends.bm.pixel(50, 10), RGB(255, 255, 0));
}

TEST(StyleDrawing, LineSampleOfAPreview) {
  auto wave = TstyleMan::LineSample({10, 30, 110, 70}, false);
  ASSERT_EQ(wave.size(), 13u);
  EXPECT_EQ(wave[0].x, 10);
  EXPECT_EQ(wave[0].y, 50);
  EXPECT_EQ(wave[1].x, 18);
  EXPECT_EQ(wave[1].y, 55);
  EXPECT_EQ(wave[12].x, 110);
  EXPECT_EQ(wave[12].y, 50);
  auto flat = TstyleMan::LineSample({10, 30, 110, 71}, true);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[1].y, 50);
}
