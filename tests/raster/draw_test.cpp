#include "geometry/r_base_coords.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster_fixture.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

TEST_F(RasterServices, HitTestsAndBits) {
  TRect r = Rect(10, 10, 50, 50);
  struct Case {
    int x, y, expected;
  } cases[] = {{11, 30, 3}, {9, 30, 2}, {30, 30, 1}, {60, 30, 0}, {49, 49, 1 + 8 + 16}, {30, 8, 4}, {52, 52, 24}};
  for (const Case& c : cases) EXPECT_EQ(os->boxHit(r, c.x, c.y), c.expected) << c.x << "," << c.y;
  EXPECT_TRUE(os->bitset(5, 2));
  EXPECT_FALSE(os->bitset(5, 1));
  EXPECT_EQ(os->setBit(0, 3, true), 8u);
  EXPECT_EQ(os->setBit(8, 3, false), 0u);
  EXPECT_TRUE(os->PtInRect(r, 10, 10));
  EXPECT_FALSE(os->PtInRect(r, 50, 20));
}

TEST_F(RasterServices, PolygonsInPartsAndTranslucentPolygons) {
  TDIBSection r = filled(40, 40, clWhite);
  TCanvas& c = r.canvas();
  c.pen.color = clBlack;
  c.brush.color = clRed;
  // one part count smaller than the points: still one ring of all points
  os->polygon(c, {{5, 5}, {35, 5}, {35, 35}, {5, 35}}, {2});
  EXPECT_EQ(r.pixel(30, 30), clRed);
  // two parts: the second ring is a hole
  r.fill(clWhite);
  os->polygon(c, {{0, 0}, {39, 0}, {39, 39}, {0, 39}, {10, 10}, {30, 10}, {30, 30}, {10, 30}}, {4, 4});
  EXPECT_EQ(r.pixel(5, 5), clRed);
  EXPECT_EQ(r.pixel(20, 20), clWhite);

  r.fill(clWhite);
  Tpoints ring = {{5, 5}, {35, 5}, {35, 35}, {5, 35}, {5, 5}};
  os->polygon(c, Rect(0, 0, 40, 40), ring, {5}, 100);  // plain
  EXPECT_EQ(r.pixel(20, 20), clRed);
  r.fill(clWhite);
  os->polygon(c, Rect(0, 0, 40, 40), ring, {5}, 50);
  TColor inside = r.pixel(20, 20);
  EXPECT_EQ(GetRValue(inside), 255);
  EXPECT_NEAR(GetGValue(inside), 128, 1);
  EXPECT_EQ(r.pixel(5, 20), clBlack);  // the outline at full strength
  EXPECT_EQ(r.pixel(2, 20), clWhite);
}

TEST_F(RasterServices, HatchesLieOnMultiplesOfTheGap) {
  TDIBSection r = filled(40, 20, clWhite);
  TCanvas& c = r.canvas();
  c.pen = os->solidpen(clBlack);
  os->drawHatch(c, Rect(3, 0, 35, 20), 5, 10);
  int lines = 0;
  for (int x = 0; x < 40; ++x)
    if (r.pixel(x, 10) == clBlack) {
      ++lines;
      EXPECT_EQ(x % 10, 0) << x;
    }
  EXPECT_EQ(lines, 3);
  r.fill(clWhite);
  os->drawHatch(c, Rect(0, 3, 40, 19), 6, 5);
  for (int y : {5, 10, 15}) EXPECT_EQ(r.pixel(20, y), clBlack) << y;
  EXPECT_EQ(r.pixel(20, 12), clWhite);
  r.fill(clWhite);
  os->drawHatch(c, Rect(0, 0, 40, 20), 9, 5);  // an unknown hatch draws nothing
  EXPECT_EQ(r.pixel(20, 10), clWhite);
}

TEST_F(RasterServices, PensDrawTheirPatterns) {
  TDIBSection r = filled(30, 10, clWhite);
  TCanvas& c = r.canvas();
  c.pen = os->dottedpen(clBlack);
  c.moveTo(0, 2);
  c.lineTo(30, 2);
  int set = 0;
  for (int x = 0; x < 20; ++x) set += r.pixel(x, 2) == clBlack;
  EXPECT_EQ(set, 10);  // every other pixel
  TPen dash = os->dashDotPen(clRed, 2, 6, 2, 3);
  EXPECT_EQ(dash.dashes, (std::vector<int>{6, 3, 2, 3}));
  EXPECT_EQ(dash.endCap, TPenEnd::flat);
  EXPECT_FALSE(dash.cosmetic);
  EXPECT_EQ(os->solidpen(clRed, 3).endCap, TPenEnd::round);
  EXPECT_EQ(os->solidpenSquare(clRed, 3).endCap, TPenEnd::flat);
  EXPECT_EQ(os->dottedpensparse(clRed, 4).dashes, (std::vector<int>{1, 4}));
}

TEST_F(RasterServices, FillsAndSmoothColours) {
  TDIBSection r = filled(20, 20, clBlack);
  os->NullFill(r.canvas(), Rect(0, 0, 20, 20));
  int hatch = 0, back = 0;
  for (int x = 0; x < 20; ++x) {
    hatch += r.pixel(x, 9) == 0xFFF0E1;
    back += r.pixel(x, 9) == 0xFFFAF0;
  }
  EXPECT_GT(hatch, 0);
  EXPECT_GT(back, 0);
  EXPECT_EQ(hatch + back, 20);
  EXPECT_EQ(r.canvas().brush.style, TBrushStyle::bsSolid);

  TDIBSection s = filled(2, 1, clBlack);
  s.setPixel(1, 0, RGB(200, 100, 0));
  EXPECT_EQ(os->SmoothenColour(&s, 0.5, 0, false), RGB(100, 50, 0));
  EXPECT_EQ(os->SmoothenColour(&s, 0.25, 0, false), RGB(50, 25, 0));
  EXPECT_EQ(os->SmoothenColour(&s, 1.5, 0, true), RGB(100, 50, 0));   // wraps to column 0
  EXPECT_EQ(os->SmoothenColour(&s, 1.5, 0, false), RGB(200, 100, 0));  // clamped
  EXPECT_EQ(os->SmoothenColour(&s, 2.5, 0, false), clWhite);           // outside
  EXPECT_EQ(os->SmoothenColour(nullptr, 0, 0, false), clWhite);

  os->setPixel24(s, 0, 0, 255, 255, 255, 50);
  EXPECT_EQ(s.pixel(0, 0), RGB(128, 128, 128));
  os->setPixel24(s, 5, 0, 255, 255, 255);  // outside: ignored
}

TEST_F(RasterServices, SmoothEllipseDrawsInsideItsBox) {
  TDIBSection r = filled(40, 40, clWhite);
  TCanvas& c = r.canvas();
  c.pen = os->solidpen(clBlack, 1);
  c.brush.color = clRed;
  os->Ellipse(c, 30, 30, 10, 10);
  EXPECT_EQ(r.pixel(20, 20), clRed);
  EXPECT_EQ(r.pixel(11, 11), clWhite);  // the corner outside the curve
  EXPECT_EQ(r.pixel(35, 20), clWhite);
  TColor edge = r.pixel(10, 20);
  EXPECT_NE(edge, clWhite);
}

TEST_F(RasterServices, CloseCrossAndArrowsReturnTheirHitAreas) {
  TDIBSection r = filled(100, 20, clWhite);
  TCanvas& c = r.canvas();
  c.font.color = clRed;
  int a = os->gp(4);
  TRect hit = os->drawCloseCross(c, Rect(0, 0, 100, 20));
  EXPECT_EQ(hit, Rect(90 - a - 2, 10 - a - 2, 90 + a + 2, 10 + a + 2));
  EXPECT_EQ(r.pixel(90, 10), clRed);  // where the diagonals cross
  EXPECT_EQ(r.pixel(90, 10 - a + 1), clWhite);
  EXPECT_EQ(c.pen.width, 1);

  r.fill(clWhite);
  c.font.color = clBlack;
  c.font.name = "Open Sans";
  c.setTextAlign(TA_BASELINE);
  TRect arrow = os->drawRightArrow(c, Rect(0, 0, 100, 20), false);
  EXPECT_EQ(arrow, Rect(100 - os->gp(16), 0, 100, 20));
  EXPECT_EQ(c.font.name, "Open Sans");
  EXPECT_EQ(c.textAlign(), TA_BASELINE);
  int inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) inked += r.pixel(x, y) != clWhite;
  EXPECT_GT(inked, 5);
}

TEST_F(RasterServices, MiniScaleBarIsANeatGroundLength) {
  os->fppmm = 4;
  os->fcorrect = 1;
  TDIBSection r = filled(200, 40, clWhite);
  TCanvas& c = r.canvas();
  c.pen = os->solidpen(clBlack);
  int length = os->DrawMiniScaleBar(c, 10, 30, 100, 25000);
  EXPECT_EQ(length, 80);  // 500 m at 1:25,000 and 4 pixels per millimetre
  EXPECT_EQ(r.pixel(50, 30), clBlack);   // the bar along y
  EXPECT_EQ(r.pixel(10, 24), clBlack);   // end ticks 7 high
  EXPECT_EQ(r.pixel(90, 24), clBlack);
  EXPECT_EQ(r.pixel(26, 27), clBlack);   // five subdivisions: ticks 4 high every 16 pixels
  EXPECT_EQ(r.pixel(26, 25), clWhite);
  EXPECT_EQ(r.pixel(34, 27), clWhite);
  int inked = 0;  // labels above the bar
  for (int y = 0; y < 21; ++y)
    for (int x = 60; x < 120; ++x) inked += r.pixel(x, y) != clWhite;
  EXPECT_GT(inked, 10);
}

TEST_F(RasterServices, PartialDrawsAreHandedOnAtMostTwiceASecond) {
  TDIBSection bm(4, 4);
  Tview view;
  int calls = 0;
  os->onPartialDraw = [&](TDIBSection* b) { calls += b == &bm; };
  os->partialDraw(&view);  // no bitmap: nothing
  view.fbm = &bm;
  os->partialDraw(&view);
  os->partialDraw(&view);
  EXPECT_EQ(calls, 1);
  os->drawCnt -= 600;
  os->partialDraw(&view);
  EXPECT_EQ(calls, 2);
}
