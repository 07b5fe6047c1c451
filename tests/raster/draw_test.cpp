#include "geometry/r_base_coords.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_ColourBase.h"
#include "raster_fixture.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <vector>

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
  // the top bit and the lowest, set into and cleared out of a value with other bits
  EXPECT_EQ(os->setBit(5, 31, true), 0x80000005u);
  EXPECT_EQ(os->setBit(0x80000005u, 31, false), 5u);
  EXPECT_EQ(os->setBit(5, 0, false), 4u);
  EXPECT_TRUE(os->bitset(0x80000000u, 31));
  EXPECT_FALSE(os->bitset(0x7FFFFFFFu, 31));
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
  // a count past the end of the points ends the parts there: the two rings are still drawn
  r.fill(clWhite);
  os->polygon(c, {{0, 0}, {39, 0}, {39, 39}, {0, 39}, {10, 10}, {30, 10}, {30, 30}, {10, 30}}, {4, 4, 100});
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
  for (int gap : {0, -4}) os->drawHatch(c, Rect(0, 0, 40, 20), 7, gap);  // nor does a gap without multiples
  EXPECT_EQ(r.pixel(20, 10), clWhite);
  EXPECT_EQ(r.pixel(0, 0), clWhite);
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
  // above 100 % each channel overshoots past the new value, held to 0..255
  os->setPixel24(s, 1, 0, 100, 100, 255, 150);
  EXPECT_EQ(s.pixel(1, 0), RGB(50, 100, 255));
  os->setPixel24(s, 1, 0, 0, 200, 0, 200);
  EXPECT_EQ(s.pixel(1, 0), RGB(0, 255, 0));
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
  // a pen of width 0 draws at double size one pixel wide, so its outline comes back fainter
  // than the one of a 1-pixel pen, which is drawn 2 pixels wide there
  TDIBSection thin = filled(40, 40, clWhite);
  TCanvas& t = thin.canvas();
  t.pen = os->solidpen(clBlack, 0);
  t.brush.color = clWhite;
  os->Ellipse(t, 10, 10, 30, 30);
  r.fill(clWhite);
  c.brush.color = clWhite;
  os->Ellipse(c, 10, 10, 30, 30);
  int faint = 0, firm = 0;
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 40; ++y) {
      faint += 255 - GetGValue(thin.pixel(x, y));
      firm += 255 - GetGValue(r.pixel(x, y));
    }
  EXPECT_GT(faint, 0);
  EXPECT_LT(faint, firm * 3 / 4) << faint << " " << firm;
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
  c.font.name = "DejaVu Serif";
  c.font.styles = fsBold;
  c.font.color = clRed;
  c.setTextAlign(TA_RIGHT);
  int length = os->DrawMiniScaleBar(c, 10, 30, 100, 25000);
  // the labels' font, colour and centring are left on the canvas
  EXPECT_EQ(c.font.name, os->ffontname);
  EXPECT_EQ(c.font.styles, 0);
  EXPECT_EQ(c.font.color, clBlack);
  EXPECT_EQ(c.textAlign(), TA_CENTER);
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
  // a scale of 0 has no ground length per pixel: nothing is drawn and the length is 0
  TDIBSection blank = filled(200, 40, clWhite);
  TCanvas& b = blank.canvas();
  b.pen = os->solidpen(clBlack);
  EXPECT_EQ(os->DrawMiniScaleBar(b, 10, 30, 100, 0), 0);
  EXPECT_EQ(blank.pixel(10, 30), clWhite);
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

namespace {
// pixels of a box that are not the background
int inkIn(const TDIBSection& r, const TRect& box, TColor back = clWhite) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) n += r.pixel(x, y) != back;
  return n;
}
int colourIn(const TDIBSection& r, const TRect& box, TColor colour) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) n += r.pixel(x, y) == colour;
  return n;
}
}  // namespace

TEST_F(RasterServices, TicksDownArrowsOutlinesAndThePageSheet) {
  TDIBSection r = filled(100, 20, clWhite);
  TCanvas& c = r.canvas();
  c.font.color = clRed;
  int a = os->gp(4);
  EXPECT_EQ(os->tick(c, Rect(0, 0, 100, 20)), Rect(90 - a - 2, 10 - a - 2, 90 + a + 2, 10 + a + 2));
  EXPECT_GT(colourIn(r, Rect(90 - a - 2, 0, 100, 20), clRed), 0);
  EXPECT_EQ(colourIn(r, Rect(0, 0, 80, 20), clRed), 0);
  EXPECT_EQ(c.pen.width, 2);  // unlike the close cross, the tick leaves its pen as it drew
  r.fill(clWhite);
  c.pen = os->solidpen(clBlue);
  os->tick(c, 10, 0);   // three strokes one pixel apart through (10, 7 design px down)
  EXPECT_GT(colourIn(r, Rect(10, os->gp(7) - 1, 11, os->gp(7) + 3), clBlue), 2);

  // the down arrow: its hit area and a different glyph open and closed
  auto arrow = [&](bool open) {
    r.fill(clWhite);
    c.font.color = clBlack;
    EXPECT_EQ(os->drawDownArrow(c, Rect(0, 0, 100, 20), open), Rect(100 - os->gp(16), 0, 100, 20));
    std::vector<TColor> px;
    for (int y = 0; y < 20; ++y)
      for (int x = 80; x < 100; ++x) px.push_back(r.pixel(x, y));
    return px;
  };
  std::vector<TColor> closed = arrow(false), opened = arrow(true);
  EXPECT_GT(inkIn(r, Rect(0, 0, 100, 20)), 5);
  EXPECT_NE(closed, opened);

  // a dotted outline round a box with a clear brush, the brush solid again afterwards
  TDIBSection b = filled(20, 20, clWhite);
  os->dotBox(b.canvas(), clBlack, Rect(2, 2, 18, 18));
  EXPECT_EQ(colourIn(b, Rect(2, 2, 18, 3), clBlack), 8);   // every other pixel of the top edge
  EXPECT_EQ(inkIn(b, Rect(4, 4, 16, 16)), 0);
  EXPECT_EQ(b.canvas().brush.style, TBrushStyle::bsSolid);
  EXPECT_EQ(b.canvas().pen.dashes, (std::vector<int>{1, 1}));  // the dotted pen stays selected
  TPen dash = os->dashpen(clRed, 3, 7, 2);
  EXPECT_EQ(dash.dashes, (std::vector<int>{7, 2}));
  EXPECT_EQ(dash.endCap, TPenEnd::flat);
  EXPECT_FALSE(dash.cosmetic);

  // the pale fill: a cross hatch of (245, 245, 245) over white
  os->PaleFill(b.canvas(), Rect(0, 0, 20, 20));
  EXPECT_EQ(colourIn(b, Rect(0, 9, 20, 10), 0xF5F5F5) + colourIn(b, Rect(0, 9, 20, 10), clWhite), 20);
  EXPECT_GT(colourIn(b, Rect(0, 9, 20, 10), 0xF5F5F5), 0);

  // the page: white, its shadow from (16, 16) narrowing by 2 eight times, the view hatched
  TDIBSection p = filled(60, 60, clBlack);
  os->drawPage(p.canvas(), Rect(0, 0, 60, 60), Rect(10, 10, 30, 30));
  const TColor slate = 0x786450;
  auto oneOf = [&](int x, int y, int over, int under) {
    TColor v = p.pixel(x, y);
    return v == Tos::FadeColour(slate, clWhite, over) || v == Tos::FadeColour(slate, clWhite, under);
  };
  EXPECT_EQ(p.pixel(20, 20), clWhite);
  EXPECT_TRUE(oneOf(50, 50, 75, 80));   // the view outside the shadow
  EXPECT_TRUE(oneOf(44, 44, 70, 76));   // only the first shadow reaches here
  EXPECT_TRUE(oneOf(31, 31, 56, 62));   // the last one, 14 pixels narrower
}

TEST_F(RasterServices, TextLinesCharactersHeightsAndBrackets) {
  TDIBSection r = filled(120, 60, clWhite);
  TCanvas& c = r.canvas();
  c.font.name = os->ffontname;
  c.font.height = -12;
  c.font.color = clBlack;
  // breaks at "|", CR LF and LF, each line |height| further down
  os->textOutMultiline(c, 2, 2, "Ab|Cd\r\nEf");
  EXPECT_GT(inkIn(r, Rect(0, 2, 120, 14)), 0);
  EXPECT_GT(inkIn(r, Rect(0, 14, 120, 26)), 0);
  EXPECT_GT(inkIn(r, Rect(0, 26, 120, 38)), 0);
  EXPECT_EQ(inkIn(r, Rect(0, 40, 120, 60)), 0);
  // a line feed alone ends a line too, as texts from files on this system end them
  r.fill(clWhite);
  os->textOutMultiline(c, 2, 2, "Ab\nCd");
  EXPECT_GT(inkIn(r, Rect(0, 17, 120, 26)), 0);
  // the plain form writes one line: a bar is no break there
  r.fill(clWhite);
  os->textOut(c, 2, 2, "Ab|Cd");
  EXPECT_GT(inkIn(r, Rect(0, 2, 120, 14)), 0);
  EXPECT_EQ(inkIn(r, Rect(0, 19, 120, 60)), 0) << "nothing on a second line";

  r.fill(clWhite);
  c.setBkMode(OPAQUE);
  os->CharOut(c, 10, 10, 0x25A0);   // a black square in Arial; the font name comes back
  EXPECT_GT(inkIn(r, Rect(0, 0, 120, 60)), 10);
  EXPECT_EQ(c.font.name, os->ffontname);
  EXPECT_EQ(c.bkMode(), TRANSPARENT);

  // capitals of h pixels, with the faces' own factors
  struct Face {
    const char* name;
    double f;
  } faces[] = {{"DejaVu Sans", 1.0}, {"Arial", 1.1}, {"Times New Roman", 1.18}};
  for (const Face& face : faces) {
    c.font.name = face.name;
    c.font.height = 1000;
    TTextMetric big = c.textMetrics();
    os->setTextHeight(c, 40);
    EXPECT_EQ(c.font.height, roundEven(40 * 1000.0 / (big.ascent - big.internalLeading) * face.f)) << face.name;
  }

  c.font.name = os->ffontname;
  c.font.height = -12;
  EXPECT_EQ(os->TextWidthBracket(c, "12", ""), c.textWidth("12"));
  EXPECT_EQ(os->TextWidthBracket(c, "12", "3"), c.textWidth("12") + c.textWidth("  [3]"));
  r.fill(clWhite);
  c.setTextAlign(TA_CENTER);
  os->TextOutBracket(c, 60, 20, "12", "345");
  EXPECT_EQ(c.textAlign(), TA_CENTER);
  int w = os->TextWidthBracket(c, "12", "345");
  int bluish = 0;   // the bracket value in blue (its edges smoothed)
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      TColor p = r.pixel(x, y);
      bluish += GetBValue(p) > 150 && GetRValue(p) < 120 && GetGValue(p) < 120;
    }
  EXPECT_GT(bluish, 3);
  EXPECT_EQ(inkIn(r, Rect(0, 0, 60 - w / 2 - 1, 60)), 0);          // shifted left by half the width
  EXPECT_GT(inkIn(r, Rect(60 - w / 2 - 1, 0, 60 - w / 2 + 8, 60)), 0);
  // without a bracket value the empty brackets are still written after the value
  r.fill(clWhite);
  c.setTextAlign(TA_LEFT);
  os->TextOutBracket(c, 2, 20, "12", "");
  int after = 2 + c.textWidth("12  ");
  EXPECT_GT(inkIn(r, Rect(after, 0, after + c.textWidth("[]") + 2, 60)), 0);
}
