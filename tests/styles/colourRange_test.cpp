// Colour ranges: bands, their text forms, colours, sizes and styles of values, built-in sets.
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_range.h"
#include "platform/p_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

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
  r.getItem(0).mode = 1;
  r.getItem(0).maxColour = RGB(0, 255, 0);
  r.DrawBand(cv, 0, {40, 10, 60, 110}, 4);
  expectColourNear(bm.pixel(50, 10), RGB(0, 255, 0));   // the max colour at the top
  expectColourNear(bm.pixel(50, 109), RGB(255, 0, 0));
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
}
