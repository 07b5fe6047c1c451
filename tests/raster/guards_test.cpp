// Text round a circle of no radius: nothing is drawn, whichever form is asked for.
#include "platform/p_canvas.h"
#include "platform/p_fonts.h"
#include "raster/r_Font.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
int inkedPixels(const TDIBSection& bm) {
  int n = 0;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x)
      if (bm.pixel(x, y) != clWhite) ++n;
  return n;
}
}  // namespace

TEST(Guards, ArcTextWithoutARadiusDrawsNothing) {
  TfontMan fm;
  TDIBSection bm;
  bm.setSize(400, 200);
  TCanvas& c = bm.canvas();
  c.font = TFont{};
  c.font.name = "Open Sans";
  c.font.color = clBlack;
  setFontSize(c.font, 14);
  struct Case {
    const char* form;
    std::function<void(double radius)> draw;
  } cases[] = {
      {"kerned", [&](double r) { fm.Arctext3(c, 200, 100, r, 0, 0.75, 0, "ARCS", false); }},
      {"kerned within an extent", [&](double r) { fm.Arctext3(c, 200, 100, r, 0, 0.75, 1.5, "ARCS", false); }},
      {"even gaps", [&](double r) { fm.Arctext(c, 200, 100, r, 0, 0.75, "ARCS", "", "", false); }},
      {"gap list", [&](double r) { fm.Arctext(c, 200, 100, r, 0, std::vector<double>{1, 1, 1}, "ARCS", false); }},
  };
  for (const Case& k : cases) {
    bm.fill(clWhite);
    k.draw(80);
    EXPECT_GT(inkedPixels(bm), 50) << k.form;   // the fixture draws at all
    bm.fill(clWhite);
    k.draw(0);
    EXPECT_EQ(inkedPixels(bm), 0) << k.form;
    // a negative radius is still a circle: the text stands on its far side
    bm.fill(clWhite);
    k.draw(-80);
    EXPECT_GT(inkedPixels(bm), 50) << k.form << " negative radius";
  }
  // a gap list shorter than the pairs of characters: the pairs past its end get no gap
  bm.fill(clWhite);
  fm.Arctext(c, 200, 100, 80, 0, std::vector<double>{}, "ARCS", false);
  TDIBSection none = bm;
  bm.fill(clWhite);
  fm.Arctext(c, 200, 100, 80, 0, std::vector<double>{0, 0, 0}, "ARCS", false);
  EXPECT_GT(inkedPixels(bm), 50);
  bool same = true;
  for (int y = 0; y < bm.height() && same; ++y)
    for (int x = 0; x < bm.width() && same; ++x) same = none.pixel(x, y) == bm.pixel(x, y);
  EXPECT_TRUE(same);
}
