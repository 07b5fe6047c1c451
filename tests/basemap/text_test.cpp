#include "microstyle/r_text2.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "basemap_fixture.h"
#include "map_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class MapText : public BasemapTest {};
}  // namespace

TEST_F(MapText, HeightFollowsTheScaleAndSmallTextsAreLeftOut) {
  // 5 m at 2 m a pixel is 2.5 pixels: not drawn
  TmapView small(200, 100, 0, 0, 2);
  TsimpleText t;
  t.setHeight(5);
  t.Draw(small.v, 20, 60, "HHHH");
  EXPECT_EQ(small.inked(), 0);
  // 40 m at 1 m a pixel with 4 pixels a millimetre: capitals 10 mm, 40 pixels, high
  TmapView big(300, 120, 0, 0, 1, 4);
  t.setHeight(40);
  t.Draw(big.v, 20, 90, "HHH");
  int top, bottom;
  big.darkRows(top, bottom);
  ASSERT_GE(top, 0);
  EXPECT_NEAR(bottom - top + 1, 40, 1);
  EXPECT_NEAR(bottom, 89, 1);   // the baseline on the point
}

TEST_F(MapText, JustificationMovesAlongTheTextsDownwardDirection) {
  TmapView m(200, 200, 0, 0, 1);
  TsimpleText t;
  t.setHeight(20);
  t.setOrientation(90);
  t.setVjustify(0);
  t.Draw(m.v, 100, 100, "A");
  EXPECT_EQ(t.lastReference, (TPoint{120, 100}));
  t.setVjustify(6);
  t.Draw(m.v, 100, 100, "A");
  EXPECT_EQ(t.lastReference, (TPoint{110, 100}));
  // the anchor grid: right column, top row; places above the grid change nothing
  t.setAnchorPosition(8);
  EXPECT_EQ(t.hjustify(), 2);
  EXPECT_EQ(t.vjustify(), 0);
  for (int above : {9, 100}) {
    t.setAnchorPosition(above);
    EXPECT_EQ(t.hjustify(), 2) << above;
    EXPECT_EQ(t.vjustify(), 0) << above;
  }
  // giving the anchor it already has leaves justifications set since alone
  t.setAnchorPosition(1);   // left column, middle row
  EXPECT_EQ(t.hjustify(), 0);
  EXPECT_EQ(t.vjustify(), 6);
  t.setVjustify(0);
  t.setAnchorPosition(1);
  EXPECT_EQ(t.vjustify(), 0);
  t.setAnchorPosition(8);
  EXPECT_EQ(t.hjustify(), 2);
  // two screen points up and to the right turn the text by +45 degrees
  t.setHjustify(0);
  t.Draw(m.v, Tpoints{{0, 10}, {10, 0}}, "A");
  EXPECT_NEAR(t.orientation(), 45, 1e-9);
  // stretched texts are not drawn from screen points
  TmapView blank(200, 200, 0, 0, 1);
  t.setHjustify(32);
  t.Draw(blank.v, Tpoints{{0, 10}, {100, 10}}, "A");
  EXPECT_EQ(blank.inked(), 0);
}

// The box a text would take is the box its drawing inks; texts that would not be drawn have none.
TEST_F(MapText, BoundsAreTheBoxOfTheDrawnText) {
  for (double degrees : {0.0, 90.0}) {
    TmapView m(200, 200, 0, 0, 1);
    TsimpleText t;
    t.setMp(1);
    t.setPpmm(4);
    t.setHeight(30);
    t.setOrientation(degrees);
    const TRect box = t.Bounds(m.bm.cv(), 100, 120, "HIH");
    t.Draw(m.bm.cv(), 100, 120, "HIH");
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (m.colourAt(x, y) != clWhite) {
          left = left < 0 ? x : std::min(left, x);
          right = std::max(right, x);
          top = top < 0 ? y : top;
          bottom = y;
        }
    ASSERT_GE(left, 0) << degrees;
    EXPECT_NEAR(box.left, left, 1) << degrees;
    EXPECT_NEAR(box.right, right + 1, 1) << degrees;
    EXPECT_NEAR(box.top, top, 1) << degrees;
    EXPECT_NEAR(box.bottom, bottom + 1, 1) << degrees;
    EXPECT_TRUE(t.Bounds(m.bm.cv(), 100, 120, "").isEmpty());
  }
  TmapView m(200, 200, 0, 0, 1);
  TsimpleText small;
  small.setMp(2);
  small.setHeight(5);   // 2.5 pixels: not drawn
  EXPECT_TRUE(small.Bounds(m.bm.cv(), 100, 120, "HIH").isEmpty());
}

// Both drawers leave the canvas aligned as they wrote: the text drawer its justification on the
// baseline, with the canvas's own font given back; the caption its justification and its font.
TEST_F(MapText, DrawersLeaveTheirAlignmentOnTheCanvas) {
  TmapView m(300, 300, 0, 0, 1);
  TCanvas& cv = m.bm.cv();
  cv.font.name = "DejaVu Sans";
  cv.font.height = -11;
  TsimpleText t;
  t.setHeight(20);
  t.setColour(RGB(200, 0, 0));
  struct Case {
    int hjustify, align;
  } cases[] = {{0, TA_LEFT | TA_BASELINE}, {2, TA_RIGHT | TA_BASELINE}, {6, TA_CENTER | TA_BASELINE}};
  for (const Case& k : cases) {
    cv.setTextAlign(TA_LEFT | TA_TOP);
    t.setHjustify(k.hjustify);
    t.Draw(m.v, 150, 150, "A");
    EXPECT_EQ(cv.textAlign(), k.align) << k.hjustify;
    EXPECT_EQ(cv.font.name, "DejaVu Sans") << k.hjustify;
    EXPECT_EQ(cv.font.height, -11) << k.hjustify;
    EXPECT_EQ(cv.font.color, clBlack) << k.hjustify;
  }
  EXPECT_GT(m.inked(), 0);

  TsimpleCaption c;
  c.lines->add("label");
  c.sizePx = 10;
  c.hjustify = 2;
  c.fontname = "Liberation Serif";
  c.colour = RGB(0, 0, 200);
  cv.setTextAlign(TA_LEFT | TA_TOP);
  c.Draw(m.bm, 150, 60, 100);
  EXPECT_EQ(cv.textAlign(), TA_RIGHT);
  EXPECT_EQ(cv.font.name, "Liberation Serif");
  EXPECT_EQ(cv.font.color, RGB(0, 0, 200));

  // a text stretched along its points is written in its own colour, not the canvas's
  TmapView s(300, 100, 0, 0, 1);
  s.bm.cv().font.color = clBlack;
  TsimpleText along;
  along.setHeight(20);
  along.setColour(RGB(200, 0, 0));
  along.setHjustify(32);
  along.Draw(s.v, Txyvalues{{-100, 0}, {100, 0}}, "RED");
  int red = 0, dark = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      Tbgr p = s.at(x, y);
      red += p.red > 150 && p.green < 60 && p.blue < 60;
      dark += p.red < 100 && p.green < 100 && p.blue < 100;
    }
  EXPECT_GT(red, 0);
  EXPECT_EQ(dark, 0);
  EXPECT_EQ(s.bm.cv().font.color, clBlack);
}

TEST_F(MapText, CaptionBlocksAndBadges) {
  TmapView m(300, 300, 0, 0, 1);
  TsimpleCaption c;
  c.lines->add("first");
  c.lines->add("second");
  c.sizePx = 10;
  c.Draw(m.bm, 150, 100, 100);
  EXPECT_EQ(c.lastPitch, 13);
  EXPECT_EQ(c.lastHeight, 23);
  EXPECT_EQ(c.lastTop, 89);
  EXPECT_GT(m.inked(), 0);

  // the area below the line: whole hectares at 0.8 and hundredths at 0.6 of the first line's
  // font height, each rounded to the nearest whole height
  struct Case {
    double hectares;
    int sizePx;
    const char* whole;
    const char* fraction;
  } cases[] = {{12.345, 12, "12", ".34"}, {7.05, 10, "7", ".05"}, {0.5, 14, "0", ".50"}, {3.2, 16, "3", ".20"}};
  for (const Case& k : cases) {
    TmapView b(200, 200, 0, 0, 1);
    c.clear();
    c.lines->add("C1");
    c.sizePx = k.sizePx;
    c.backType = 3;
    c.hectares = k.hectares;
    c.Draw(b.bm, 100, 100, 60);
    EXPECT_EQ(c.lastWhole, k.whole);
    EXPECT_EQ(c.lastFraction, k.fraction);
    EXPECT_EQ(c.lastWholeHeight, std::lround(c.lastFirstHeight * 0.8)) << k.sizePx;
    EXPECT_EQ(c.lastFractionHeight, std::lround(c.lastFirstHeight * 0.6)) << k.sizePx;
    EXPECT_GT(b.inked(), 0);
  }
  // A split circle's first line is made smaller when its box's top-left corner, half its
  // width left of the centre and a third of the size plus its height above it, lies at the
  // radius or beyond: to the radius over that distance, less one.
  bool widerThanItsHeightAlone = false;
  for (const char* first : {"M", "MM", "MMM", "WM", "MMMMMM"}) {
    TmapView b(200, 200, 0, 0, 1);
    c.clear();
    c.lines->add(first);
    c.sizePx = 12;
    c.backType = 3;
    c.Draw(b.bm, 100, 100, 100);
    Tbm24 probe;
    probe.setsize(10, 10);
    TCanvas& pc = probe.cv();
    pc.font.name = "Arial";
    pc.font.styles = 0;
    const int h0 = fontman->fontHeight(pc, 12);
    pc.font.height = h0;
    pc.font.styles = fsBold;
    TSize ext = pc.textExtent(first);
    const int r = 2 * 12, u = 12 / 3;
    const double dist = std::hypot(ext.cx / 2.0, u + ext.cy);
    const int want = dist >= r ? static_cast<int>(std::trunc(r * h0 / dist - 1)) : h0;
    EXPECT_EQ(c.lastFirstHeight, want) << first;
    // a line whose corner lies within the radius of the baseline point but not of the centre
    if (dist >= r && std::hypot(ext.cx / 2.0, ext.cy) < r) widerThanItsHeightAlone = true;
  }
  EXPECT_TRUE(widerThanItsHeightAlone) << "no case tells the centre from the baseline point";
  // A panel with a border blends both at the caption's opacity: half-white panel and a
  // half-red border over blue, and nothing red at full strength where the line is blank.
  {
    TmapView b(100, 100, 0, 0, 1);
    b.bm.fillAll(Tbgr{255, 0, 0});
    c.clear();
    c.lines->add(" ");
    c.sizePx = 12;
    c.backType = 5;
    c.colour = 255;
    c.backColour = 0xFFFFFF;
    c.Draw(b.bm, 50, 50, 50);
    int fullRed = 0, halfRed = 0, halfWhite = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        Tbgr p = b.at(x, y);
        fullRed += p.red == 255 && p.blue == 0;
        halfRed += std::abs(p.red - 128) <= 1 && std::abs(p.blue - 128) <= 1 && p.green == 0;
        halfWhite += p.blue == 255 && std::abs(p.red - 128) <= 1 && std::abs(p.green - 128) <= 1;
      }
    EXPECT_EQ(fullRed, 0);
    EXPECT_GT(halfRed, 20);
    EXPECT_GT(halfWhite, 20);
  }
  // an unknown background draws nothing; neither does an empty or tiny caption
  for (int back : {1, 7}) {
    TmapView b(100, 100, 0, 0, 1);
    c.clear();
    c.lines->add("X");
    c.sizePx = 12;
    c.backType = back;
    c.Draw(b.bm, 50, 50, 100);
    EXPECT_EQ(b.inked(), 0) << back;
  }
  TmapView b(100, 100, 0, 0, 1);
  c.clear();
  c.lines->add("X");
  c.sizePx = 3;
  c.Draw(b.bm, 50, 50, 100);
  EXPECT_EQ(b.inked(), 0);
}

TEST_F(MapText, StretchedAlongAnArcKeepsTheCentresOnTheCircle) {
  TmapView m(400, 400, 0, 0, 1);
  TstretchText s;
  // quarter circle of radius 100 about the origin, middle point left of the chord
  Txyvalues arc{{-100, 0}, {-70.7107, 70.7107}, {0, 100}};
  s.Draw(m.v, arc, 12, 0, "ALONGTHEARC");
  ASSERT_EQ(s.placed.size(), 11u);
  for (const auto& p : s.placed) EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1) << p.ch;
  // clockwise from west to north: bearings rise, so x rises and y rises on this quarter
  EXPECT_LT(s.placed.front().x, s.placed.back().x);
  EXPECT_GT(m.inked(), 0);
  // the arc from the first point clockwise to the third, whatever side the middle lies on
  Txyvalues other{{-100, 0}, {70.7107, -70.7107}, {0, 100}};
  TstretchText s2;
  s2.Draw(m.v, other, 12, 0, "ABC");
  ASSERT_EQ(s2.placed.size(), 3u);
  EXPECT_NEAR(s2.placed[1].x, s.placed[5].x, 8);   // the same short arc, middle near the middle
  EXPECT_GT(s2.placed[1].y, 0);
}

TEST_F(MapText, StretchedTextsOnLinesAndCurves) {
  TmapView m(400, 200, 0, 0, 1);
  // a path shorter than the text: the first character starts at the start, the last ends at the end
  TstretchText s;
  s.Draw(m.v, Txyvalues{{-20, 0}, {20, 0}}, 20, 0, "WIDE TEXT");
  ASSERT_GE(s.placed.size(), 2u);
  EXPECT_GT(s.placed.front().x, -20);
  EXPECT_LT(s.placed.back().x, 20);
  EXPECT_LT(s.placed.front().x, s.placed.back().x);
  // three points on one line draw as the two outer ones
  TstretchText a, b;
  a.Draw(m.v, Txyvalues{{-100, 0}, {30, 0}, {100, 0}}, 12, 0, "SAME");
  b.Draw(m.v, Txyvalues{{-100, 0}, {100, 0}}, 12, 0, "SAME");
  ASSERT_EQ(a.placed.size(), b.placed.size());
  for (size_t i = 0; i < a.placed.size(); ++i) {
    EXPECT_NEAR(a.placed[i].x, b.placed[i].x, 1e-6);
    EXPECT_NEAR(a.placed[i].y, b.placed[i].y, 1e-6);
  }
  // four points on a line give a straight curve
  TstretchText c;
  c.Draw(m.v, Txyvalues{{-150, 10}, {-50, 10}, {50, 10}, {150, 10}}, 12, 0, "CURVE");
  ASSERT_EQ(c.placed.size(), 5u);
  for (const auto& p : c.placed) {
    EXPECT_NEAR(p.y, 10, 1e-6);
    EXPECT_NEAR(p.angle, 0, 1e-6);
  }
  // a curve passes through its points
  TstretchText d;
  d.setXY(Txyvalues{{0, 0}, {50, 40}, {100, 0}, {150, 40}});
  xyrec end = d.getXY(1);
  EXPECT_NEAR(end.x, 150, 1e-9);
  xyrec start = d.getXY(0);
  EXPECT_NEAR(start.x, 0, 1e-9);
  // a path of no length places nothing
  TmapView still(100, 100, 0, 0, 1);
  TstretchText none;
  none.Draw(still.v, Txyvalues{{5, 5}, {5, 5}}, 12, 0, "HERE");
  EXPECT_TRUE(none.placed.empty());
  EXPECT_EQ(still.inked(), 0);
  // a single character stands at the middle of its path
  TstretchText one;
  one.Draw(m.v, Txyvalues{{-100, 0}, {100, 0}}, 12, 8, "X");
  ASSERT_EQ(one.placed.size(), 1u);
  EXPECT_NEAR(one.placed[0].x, 0, 1e-9);
  // running north: a bottom-justified text is moved west by its height
  TmapView north(200, 400, 0, 0, 1);
  TstretchText up;
  up.Draw(north.v, Txyvalues{{0, -150}, {0, 150}}, 20, 8, "NORTH");
  ASSERT_EQ(up.placed.size(), 5u);
  EXPECT_NEAR(up.placed[0].angle, 90, 1e-9);
  int westInk = 0, eastInk = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 200; ++x)
      if (north.colourAt(x, y) != 0xFFFFFF) (x < 101 ? westInk : eastInk) += x < 101 || x > 102 ? 1 : 0;
  EXPECT_GT(westInk, 0);
  EXPECT_EQ(eastInk, 0);
}
