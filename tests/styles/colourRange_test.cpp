// Colour ranges: bands, their text forms, colours, sizes and styles of values, built-in sets.
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "geometry/r_base_units.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "styles/r_style_range.h"
#include "styles/r_style_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <cmath>
#include <fstream>

namespace {
// the test's own fade: from a toward b by p percent, per channel, rounded
TColor fade(TColor a, TColor b, double p) {
  auto ch = [&](int shift) {
    double x = (a >> shift) & 255, y = (b >> shift) & 255;
    return static_cast<TColor>(std::lround(x + (y - x) * p / 100)) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}
void expectColourNear(TColor got, TColor want) {
  for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 255, (want >> shift) & 255, 1) << std::hex << got << " " << want;
}
}  // namespace

TEST(ColourRanges, ColoursOfValuesFollowTheBandModes) {
  TcolourRange r;
  r.initRange({RGB(0, 0, 0), RGB(200, 100, 0), RGB(0, 0, 200)}, 2, 0, 100);
  ASSERT_EQ(r.getcount(), 3);
  EXPECT_DOUBLE_EQ(r.getItem(1).min, 50);
  EXPECT_EQ(r.getColour(-5), RGB(0, 0, 0));
  EXPECT_EQ(r.getColour(100), RGB(0, 0, 200));
  expectColourNear(r.getColour(25), fade(RGB(0, 0, 0), RGB(200, 100, 0), 50));
  expectColourNear(r.getColour(60), fade(RGB(200, 100, 0), RGB(0, 0, 200), 20));
  r.getItem(0).mode = 0;
  EXPECT_EQ(r.getColour(25), RGB(0, 0, 0));
  r.getItem(0).mode = 1;
  r.getItem(0).maxColour = RGB(0, 250, 0);
  expectColourNear(r.getColour(10), fade(RGB(0, 0, 0), RGB(0, 250, 0), 20));
  expectColourNear(r.getColour(50), RGB(0, 250, 0));   // at the next limit a "use max" band keeps it
  r.getItem(0).minIntensity = 50;
  r.getItem(0).mode = 0;
  expectColourNear(r.getColour(10), tintedColour(RGB(0, 0, 0), 50));
  r.getItem(0).mode = 7;
  EXPECT_EQ(r.getColour(10), clWhite);
  r.grayscale = true;
  EXPECT_EQ(r.getColour(100), TstyleMan::colourToGray(RGB(0, 0, 200)));

  // two bands exchanged; a position outside the bands raises the list's index error
  const double firstMin = r.getItem(0).min, lastMin = r.getItem(2).min;
  r.swap(0, 2);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, lastMin);
  EXPECT_DOUBLE_EQ(r.getItem(2).min, firstMin);
  EXPECT_THROW(r.swap(0, 3), std::out_of_range);
  EXPECT_THROW(r.swap(-1, 0), std::out_of_range);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, lastMin);

  TcolourRange none;
  none.bands.clear();
  EXPECT_EQ(none.getColour(3), clWhite);
  EXPECT_DOUBLE_EQ(none.getSize(3), 1);
  EXPECT_EQ(none.getStyle(3), "");
}

TEST(ColourRanges, OneColourAndZeroSpansStayFlat) {
  TcolourRange r;
  r.initRange({RGB(10, 20, 30)}, 2, 5, 50);
  ASSERT_EQ(r.getcount(), 1);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, 5);
  r.topvalue = 5;   // a lone band of no height
  r.getItem(0).maxColour = RGB(200, 200, 200);
  EXPECT_EQ(r.getColour(5), RGB(10, 20, 30));
  r.topvalue = 50;
  expectColourNear(r.getColour(27.5), fade(RGB(10, 20, 30), RGB(200, 200, 200), 50));
  TcolourRange same;
  same.initRange({0, 255, 65280}, 2, 7, 7);
  EXPECT_EQ(same.getColour(7), 0);
  EXPECT_EQ(same.getcount(), 3);
}

TEST(ColourRanges, SizesStylesAndTexts) {
  TcolourRange r;
  r.setdef("range type=point\r\ntop value=200\r\nband 0=mincolour=red,minsize=2,maxcolour=blue,maxsize=6,style=\"small\"\r\n"
           "band 1=mincolour=red,maxcolour=red,min=100,style=\"big\",string=oak\r\n");
  ASSERT_EQ(r.getcount(), 2);
  EXPECT_DOUBLE_EQ(r.getSize(-1), 2);
  EXPECT_DOUBLE_EQ(r.getSize(50), 4);
  EXPECT_DOUBLE_EQ(r.getSize(250), 5);
  EXPECT_EQ(r.getStyle(50), "small");
  EXPECT_EQ(r.getStyle(150), "big");
  EXPECT_EQ(r.getStyle(300), "big");
  EXPECT_EQ(r.getStrStyle("oak"), "big");
  EXPECT_EQ(r.getStrStyle("ash"), "default");
}

// Captions, strings and style names of a band go into its text as they are, and come back
// whole up to their first comma: the reader splits the text at every comma.
TEST(ColourRanges, BandTextsRoundTripUpToTheirFirstComma) {
  struct Case {
    std::string text, back;
  } cases[] = {{"Oak wood", "Oak wood"}, {"Ŵyŵ", "Ŵyŵ"}, {"high, very", "high"}, {"caption=x,style=y", "caption=x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tbandrec b;
    b.caption = c.text;
    b.strValue = c.text;
    b.min = 3;
    const std::string def = b.getdef();
    EXPECT_NE(def.find("string=" + c.text + ",caption=" + c.text), std::string::npos) << def;
    Tbandrec back;
    back.setdef(def);
    EXPECT_EQ(back.strValue, c.back) << def;
    EXPECT_EQ(back.min, 3) << def;
  }
  // a style name goes in double quotes and comes back without them
  Tbandrec styled;
  styled.stylename = "small wood";
  EXPECT_NE(styled.getdef().find(",style=\"small wood\""), std::string::npos) << styled.getdef();
  Tbandrec old;
  old.setdef("mincolour=red,style=\"small\",string=oak,caption=Oak wood");
  EXPECT_EQ(old.stylename, "small");
  EXPECT_EQ(old.strValue, "oak");
  EXPECT_EQ(old.caption, "Oak wood");
  old.setdef(styled.getdef());
  EXPECT_EQ(old.stylename, "small wood");
}

TEST(ColourRanges, TextFormsRoundTrip) {
  Tbandrec b;
  b.minColour = RGB(255, 0, 0);
  b.minIntensity = 40;
  b.maxColour = 0;
  b.maxIntensity = 100;
  b.minsize = 2.5;
  b.mode = 1;
  b.stylename = "wood";
  b.min = 12.125;
  b.caption = "high";
  std::string def = b.getdef();
  EXPECT_NE(def.find("minsize=2.5,"), std::string::npos);
  EXPECT_NE(def.find("mode=use max,style=\"wood\",min=12.125,caption=high"), std::string::npos);
  Tbandrec back;
  back.setdef(def);
  EXPECT_EQ(back.getdef(), def);
  EXPECT_EQ(back.minIntensity, 40);

  TcolourRange r;
  r.UKterraincolours();
  r.name = "uk";
  r.withcontours = false;
  r.legTitle = "Height";
  r.legWidth = 90;
  std::string text = r.getdef();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "type=range");
  EXPECT_NE(text.find("top value=1500.000000"), std::string::npos);
  EXPECT_NE(text.find("legend width=90.000000"), std::string::npos);
  TcolourRange copy;
  copy.setdef(text);
  EXPECT_EQ(copy.getdef(), text);
  EXPECT_EQ(copy.getcount(), 7);
  EXPECT_EQ(copy.getColour(200), r.getColour(200));

  // units are written by their long names and read through the unit service's names
  TcolourRange withUnits;
  withUnits.units = 3;
  withUnits.LegUnits = 2;
  std::string unitText = withUnits.getdef();
  EXPECT_NE(unitText.find("\r\nunits=" + units->LongUnitName(3) + "\r\n"), std::string::npos) << unitText;
  EXPECT_NE(unitText.find("\r\nlegend units=" + units->LongUnitName(2) + "\r\n"), std::string::npos) << unitText;
  ASSERT_GT(units->unitNameToCode("metres"), 0);
  withUnits.setdef("units=metres\r\nlegend units=metres");
  EXPECT_EQ(withUnits.units, units->unitNameToCode("metres"));
  EXPECT_EQ(withUnits.LegUnits, units->unitNameToCode("metres"));

  TcolourRange empty;
  empty.setdef("name=x");
  ASSERT_EQ(empty.getcount(), 1);
  EXPECT_EQ(empty.getItem(0).maxColour, clWhite);
  empty.setType("fill");
  EXPECT_EQ(empty.fType, "fill");
  EXPECT_EQ(empty.getcount(), 1);
}

TEST(ColourRanges, SplittingABandAndBuiltInSets) {
  TcolourRange r;
  r.initRange({RGB(0, 0, 0), RGB(200, 200, 200)}, 2, 0, 100);
  r.topvalue = 200;
  r.insert(0);
  ASSERT_EQ(r.getcount(), 3);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, 0);
  EXPECT_DOUBLE_EQ(r.getItem(1).min, 50);
  expectColourNear(r.getItem(1).minColour, RGB(100, 100, 100));
  EXPECT_EQ(r.getItem(0).maxColour, r.getItem(1).minColour);
  // positions outside the bands raise the list's index error and change nothing
  for (int k : {-1, 3}) {
    EXPECT_THROW(r.insert(k), std::out_of_range) << k;
    EXPECT_THROW(r.deleteAt(k), std::out_of_range) << k;
  }
  EXPECT_EQ(r.getcount(), 3);

  r.TerrainColours(300);
  EXPECT_EQ(r.getcount(), 6);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, -300);
  EXPECT_EQ(r.getItem(1).mode, 1);
  EXPECT_DOUBLE_EQ(r.topvalue, 300);
  r.DataSurface(4, 4);
  EXPECT_DOUBLE_EQ(r.getItem(0).min, -8000);
  EXPECT_DOUBLE_EQ(r.getItem(1).min, 8000);
  EXPECT_EQ(r.getItem(0).maxColour, 16000000);
  EXPECT_DOUBLE_EQ(r.topvalue, 100);
}

TEST(ColourRanges, SwatchesAndLegendBars) {
  TDIBSection bm(400, 400);
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  TcolourRange r;
  r.initRange({RGB(255, 0, 0), RGB(0, 0, 255)}, 0, 0, 50);
  r.DrawBand(cv, 0, {10, 10, 30, 30}, 4);
  EXPECT_EQ(bm.pixel(20, 20), RGB(255, 0, 0));
  r.grayscale = true;   // only the colours of values turn grey; swatches keep the band's colour
  r.DrawBand(cv, 0, {10, 10, 30, 30}, 4);
  EXPECT_EQ(bm.pixel(20, 20), RGB(255, 0, 0));
  r.grayscale = false;
  r.getItem(0).mode = 1;
  r.getItem(0).maxColour = RGB(0, 255, 0);
  r.DrawBand(cv, 0, {40, 10, 60, 110}, 4);
  expectColourNear(bm.pixel(50, 10), RGB(0, 255, 0));   // the max colour at the top
  expectColourNear(bm.pixel(50, 109), RGB(255, 0, 0));
  r.DrawBand(cv, 2, {100, 10, 120, 30}, 4);   // past the bands: nothing
  EXPECT_EQ(bm.pixel(110, 20), clWhite);
  r.asStrings = true;
  r.defaultcolour = RGB(0, 0, 0);
  r.defaultintensity = 100;
  r.DrawBand(cv, -1, {70, 10, 90, 30}, 4);
  EXPECT_EQ(bm.pixel(80, 20), RGB(0, 0, 0));

  // a legend: the colour column shows the bands from the bottom up
  TDIBSection leg(400, 400);
  leg.fill(clWhite);
  TcolourRange bar;
  bar.initRange({RGB(255, 0, 0), RGB(0, 0, 255)}, 0, 0, 50);
  bar.legTitle = "Height";
  bar.DrawLegend(leg.canvas(), 0, 0, 4);
  // column from x = p(6 + 68 - 30) = 176 to p(74) = 296; bar from y = p(6 + 4 × 2.4) = 62 to
  // p(74) = 296 for the values 0 to the top value 100
  EXPECT_EQ(leg.pixel(236, 250), RGB(255, 0, 0));
  EXPECT_EQ(leg.pixel(236, 100), RGB(0, 0, 255));
  EXPECT_EQ(leg.pixel(236, 40), clWhite);
  // drawn at another corner, the legend is the same picture moved there
  TDIBSection moved(400, 400);
  moved.fill(clWhite);
  bar.DrawLegend(moved.canvas(), 30, 20, 4);
  int differ = 0;
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) differ += leg.pixel(x, y) != moved.pixel(x + 30, y + 20);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(moved.pixel(236 + 30, 250 + 20), RGB(255, 0, 0));

  // a bar whose top value is its first limit, and a lone band of uneven limits, draw without fault
  for (double top : {0.0, 0.5}) {
    TDIBSection flat(200, 200);
    flat.fill(clWhite);
    TcolourRange lone;
    lone.initRange({RGB(0, 128, 0)}, 0, 0.25, 0.25);
    lone.topvalue = top == 0 ? 0.25 : top;
    lone.DrawLegend(flat.canvas(), 0, 0, 2);
    int green = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) green += flat.pixel(x, y) == RGB(0, 128, 0);
    EXPECT_GT(green, 100) << top;   // the lone band fills the bar
  }

  // the boundary dashes and the frame keep the caption pen, p(0.2) wide: 4 pixels at 20 per mm
  TDIBSection big(400, 400);
  big.fill(clWhite);
  TcolourRange wide;
  wide.initRange({RGB(255, 0, 0), RGB(0, 0, 255)}, 2, 0, 50);
  wide.legWidth = wide.legHeight = 20;
  wide.legMargin = 2;
  wide.legColWidth = 5;
  wide.DrawLegend(big.canvas(), 0, 0, 20);
  // column from p(13) = 260 to p(18) = 360; the 0 boundary at the bar's foot, y = p(16.5) = 330
  auto blackRun = [&big](int x0, int y0, int dx, int dy) {
    int n = 0;
    for (int i = -8; i <= 8; ++i) n += big.pixel(x0 + i * dx, y0 + i * dy) == clBlack;
    return n;
  };
  EXPECT_GE(blackRun(360, 200, 1, 0), 3);   // across the frame's right side
  int thickest = 0;   // left of the column, where only the dashes run
  for (int x = 200; x < 256; ++x) thickest = std::max(thickest, blackRun(x, 330, 0, 1));
  EXPECT_GE(thickest, 3);   // across a dash

  // a text range's rows are framed as well
  TDIBSection rows(400, 400);
  rows.fill(clWhite);
  TcolourRange named;
  named.initRange({RGB(255, 0, 0), RGB(0, 0, 255)}, 0, 0, 50);
  named.asStrings = true;
  named.getItem(0).strValue = "oak";
  named.getItem(1).strValue = "ash";
  named.legWidth = named.legHeight = 20;
  named.legMargin = 2;
  named.legColWidth = 5;
  named.DrawLegend(rows.canvas(), 0, 0, 20);
  int framed = 0;   // across the frame's right side, at x2 = 360
  for (int i = -8; i <= 8; ++i) framed += rows.pixel(360 + i, 200) == clBlack;
  EXPECT_GE(framed, 3);

  // the title's capitals stand its size tall: 4 mm at 10 pixels per mm is 40 pixels
  TDIBSection titled(400, 400);
  titled.fill(clWhite);
  TcolourRange t;
  t.initRange({RGB(0, 255, 0), RGB(0, 128, 0)}, 0, 0, 50);
  t.legTitle = "H";
  t.legTitleFontColour = "red";
  // a brush left by earlier drawing puts no box behind the texts
  titled.canvas().brush.style = TBrushStyle::bsSolid;
  titled.canvas().brush.color = RGB(0, 0, 255);
  t.DrawLegend(titled.canvas(), 0, 0, 10);
  int boxed = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) boxed += titled.pixel(x, y) == RGB(0, 0, 255);
  EXPECT_EQ(boxed, 0);
  int topRow = -1, bottomRow = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (titled.pixel(x, y) == RGB(255, 0, 0)) {
        if (topRow < 0) topRow = y;
        bottomRow = y;
      }
  ASSERT_GE(topRow, 0);
  EXPECT_NEAR(bottomRow - topRow + 1, 40, 3);

  // a range without bands paints its background and no bar
  TDIBSection bare(100, 100);
  bare.fill(clWhite);
  TcolourRange empty;
  ASSERT_EQ(empty.getcount(), 0);
  empty.Legbackcolour = "red";
  empty.DrawLegend(bare.canvas(), 0, 0, 1);
  EXPECT_EQ(bare.pixel(40, 40), RGB(255, 0, 0));
  EXPECT_EQ(bare.pixel(60, 70), RGB(255, 0, 0));   // inside where the bar's column would be
}

// Ranges of styles show each band's style from the set; a point band that grows shows both
// sizes; a band whose style the set lacks draws nothing.
TEST(ColourRanges, StyleSwatches) {
  TempFolder dir;
  const std::string path = dir.file("r.QVstyles");
  std::ofstream(path, std::ios::binary) << "[styles]\n"
                                           "1.type=polygon\n1.id=223456\n1.name=Wood\n1.fill.colour=32768\n"
                                           "1.fill.opacity=100\n"
                                           "20000.type=point\n20000.id=523456\n20000.name=Post\n";
  Tstylesetrec set(path);
  TstyleMan& sm = theStyleMan();
  TDIBSection bm(200, 100);
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  TcolourRange fills;
  fills.initRange({RGB(0, 0, 0), RGB(0, 0, 0)}, 0, 0, 10);
  fills.fType = "fill";
  fills.ssr = &set;
  fills.getItem(0).stylename = "Wood";
  fills.getItem(1).stylename = "Missing";
  fills.DrawBand(cv, 0, {10, 10, 50, 40}, 4);
  fills.DrawBand(cv, 1, {60, 10, 100, 40}, 4);
  EXPECT_EQ(bm.pixel(30, 25), RGB(0, 128, 0));
  EXPECT_EQ(bm.pixel(9, 25), clBlack);     // the outline round the widened swatch
  EXPECT_EQ(bm.pixel(80, 25), clWhite);    // not in the set: nothing
  EXPECT_FALSE(sm.actualSizePointsInPatch);

  std::vector<double> sizes;
  sm.onSymbolDraw = [&](TsymbolDraw* d) { sizes.push_back(d->size); };
  TcolourRange points;
  points.initRange({RGB(255, 0, 0), RGB(255, 0, 0)}, 0, 0, 10);
  points.fType = "point";
  points.ssr = &set;
  points.getItem(0).stylename = "Post";
  points.getItem(0).minsize = 2;
  points.getItem(0).maxsize = 5;
  cv.setTextAlign(TA_RIGHT | TA_BOTTOM);
  points.DrawBand(cv, 0, {10, 50, 110, 95}, 4);
  EXPECT_EQ(cv.textAlign(), TA_RIGHT | TA_BOTTOM);   // the arrow's centring is not left behind
  sm.onSymbolDraw = nullptr;
  sm.setStyleDef(nullptr);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0], 8);
  EXPECT_EQ(sizes[1], 20);
  int ink = 0;   // the arrow between them
  for (int y = 50; y < 95; ++y)
    for (int x = 52; x < 69; ++x) {
      const TColor c = bm.pixel(x, y);
      ink += GetRValue(c) + GetGValue(c) + GetBValue(c) < 300;
    }
  EXPECT_GT(ink, 5);
}

// A terrain legend clips its bands to the profile of a hill and strokes that profile.
TEST(ColourRanges, TerrainLegendProfile) {
  TDIBSection leg(400, 400);
  leg.fill(clWhite);
  TcolourRange r;
  r.initRange({RGB(0, 128, 0), RGB(128, 64, 0)}, 0, 0, 100);
  r.topvalue = 200;
  r.LegTerrain = true;
  r.DrawLegend(leg.canvas(), 0, 0, 4);
  // column from x1 = 176 to x2 = 296, bar from y1 = 24 to y2 = 296; the summit stands at
  // 176 + 120 × 180 / 220 = 274
  EXPECT_EQ(leg.pixel(182, 40), clWhite);          // high over the foot of the hill
  EXPECT_EQ(leg.pixel(274, 40), RGB(128, 64, 0));  // under the summit
  EXPECT_EQ(leg.pixel(200, 290), RGB(0, 128, 0));  // low ground on the slope
  int outline = 0;
  for (int y = 24; y < 296; ++y) outline += leg.pixel(176 + 30, y) == clBlack;
  EXPECT_GT(outline, 0);
  // captions come before the swatches: the upper band's tick at y = (24 + 160) / 2 = 92 runs
  // toward the summit, shown above the hillside and covered by the band under it
  EXPECT_EQ(leg.pixel(182, 92), clBlack);
  EXPECT_EQ(leg.pixel(260, 92), RGB(128, 64, 0));
}
