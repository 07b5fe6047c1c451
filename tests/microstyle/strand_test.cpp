// The point-symbol drawer and the patterned line strand of the style drawers.
#include "platform/p_canvas.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 140, int h = 40) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  // runs of pixels of the colour along a row: (start, length)
  std::vector<std::pair<int, int>> runs(int y, TColor c, int x0 = 0, int x1 = -1) const {
    if (x1 < 0) x1 = bm.width();
    std::vector<std::pair<int, int>> out;
    for (int x = x0; x < x1; ++x) {
      if (bm.pixel(x, y) != c) continue;
      if (!out.empty() && out.back().first + out.back().second == x) ++out.back().second;
      else out.push_back({x, 1});
    }
    return out;
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

struct Reset {
  ~Reset() {
    TstyleMan& sm = theStyleMan();
    sm.roadstatus = 0;
    sm.onSymbolDraw = nullptr;
    sm.setStyleDef(nullptr);
  }
};

}  // namespace

TEST(SymbolDrawer, LoadsWithMinimumsAndDrawsAPlaceholder) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  r_style::TSymbolData sd(&def);
  sd.symbolType = "none";
  sd.size = 0.1;
  TsymbolDraw d;
  d.load(&sd);
  EXPECT_EQ(d.symbolType, "solid circle");
  EXPECT_DOUBLE_EQ(d.size, 4);   // the 4-pixel minimum, not 0.4

  Sheet s(100, 100);
  d.size = 9;
  d.Draw(s.cv(), 50, 50);
  EXPECT_EQ(d.extent, (TRect{46, 46, 54, 54}));
  EXPECT_NE(s.bm.pixel(50, 50), clWhite);
  EXPECT_EQ(s.bm.pixel(56, 50), clWhite);

  TsymbolDraw* seen = nullptr;
  sm.onSymbolDraw = [&](TsymbolDraw* sdr) { seen = sdr; };
  d.Draw(s.cv(), 10, 20);
  EXPECT_EQ(seen, &d);
  EXPECT_EQ(d.xi, 10);
  d.symbolType = "none";
  seen = nullptr;
  d.Draw(s.cv(), 10, 20);
  EXPECT_EQ(seen, nullptr);
}

TEST(LineStrand, DashRunsContinueRoundAVertex) {
  Reset reset;
  Tstyledef def;
  r_style::TLineData ld(&def);
  ld.linetype = 21;
  ld.width = 0.25;   // one pixel at 4 per millimetre
  ld.dash = 2;       // 8 px
  ld.gap = 1;        // 4 px
  TSimplelineDraw d;
  d.load(&ld);
  EXPECT_DOUBLE_EQ(d.dash, 8);
  EXPECT_DOUBLE_EQ(d.gap, 4);
  Sheet s;
  // the vertex at 50 falls inside a dash (48..56): the dash goes on round it
  d.Draw(s.cv(), {{0, 10}, {50, 10}, {50, 30}});
  auto row = s.runs(10, clBlack, 0, 50);
  ASSERT_GE(row.size(), 4u);
  for (size_t k = 0; k + 1 < row.size(); ++k) {
    EXPECT_NEAR(row[k].first, 12 * static_cast<int>(k), 1);
    EXPECT_NEAR(row[k].second, 8, 1);
  }
  EXPECT_EQ(row.back().first, 48);
  // the rest of the dash is on the second leg: 6 px in all, 2 before the corner
  int down = 0;
  for (int y = 11; y <= 16; ++y) down += s.bm.pixel(50, y) == clBlack;
  EXPECT_GE(down, 5);
  EXPECT_EQ(s.bm.pixel(50, 19), clWhite);
}

TEST(LineStrand, SymbolsCentredAlongTheLine) {
  Reset reset;
  TSimplelineDraw d;
  d.spacing = 30;
  d.settype(25);
  std::vector<int> at;
  d.onSymbol = [&](TObject*) { at.push_back(d.symbolx); };
  Sheet s;
  d.Draw(s.cv(), {{0, 10}, {100, 10}});
  EXPECT_EQ(at, (std::vector<int>{5, 35, 65, 95}));
}

TEST(LineStrand, PassesRepairsAndTypesWithoutPattern) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  r_style::TLineData ld(&def);
  ld.linetype = 21;
  ld.gap = 0;
  ld.width = 1;   // 4 px
  ld.colour = RGB(255, 0, 0);
  ld.withBackLine = true;
  ld.backextrawidth = 0.5;
  ld.backcolour = RGB(0, 0, 255);
  TSimplelineDraw d;
  d.load(&ld);
  EXPECT_DOUBLE_EQ(ld.gap, 2.0);   // repaired in the line data
  EXPECT_DOUBLE_EQ(d.gap, 8);
  EXPECT_EQ(d.backwidth, 6);

  Sheet casing;
  sm.roadstatus = 1;
  d.Draw(casing.cv(), {{5, 20}, {130, 20}});
  EXPECT_GT(casing.count(RGB(0, 0, 255)), 0);
  EXPECT_EQ(casing.count(RGB(255, 0, 0)), 0);
  Sheet fill;
  sm.roadstatus = 2;
  d.Draw(fill.cv(), {{5, 20}, {130, 20}});
  EXPECT_EQ(fill.count(RGB(0, 0, 255)), 0);
  EXPECT_GT(fill.count(RGB(255, 0, 0)), 0);
  sm.roadstatus = 0;

  // types named in the vocabulary but without pattern elements are drawn solid
  for (int type : {27, 29, 30, 32, 33, 34}) {
    TSimplelineDraw w;
    w.settype(type);
    Sheet t;
    w.Draw(t.cv(), {{0, 10}, {100, 10}});
    EXPECT_EQ(t.runs(10, clBlack), (std::vector<std::pair<int, int>>{{0, 101}})) << type;
  }
  // a pattern of zero lengths ends too
  TSimplelineDraw z;
  z.dash = z.gap = 0;
  z.settype(21);
  Sheet zs;
  z.Draw(zs.cv(), {{0, 10}, {100, 10}});
  EXPECT_GT(zs.count(clBlack), 90);
  // a 1-pixel "dot dot dash" with dots of their own colour: the zero-length dots of the second
  // pass show in the dot colour, the dashes of the first in the line colour
  TSimplelineDraw dd;
  dd.width = 1;
  dd.dotcolour = RGB(255, 0, 0);
  dd.settype(24);
  Sheet ds;
  dd.Draw(ds.cv(), {{0, 10}, {200, 10}});
  EXPECT_GT(ds.count(RGB(255, 0, 0)), 3);
  EXPECT_GT(ds.count(clBlack), 20);
  // fewer than two points or type none: nothing
  TSimplelineDraw one;
  Sheet os1;
  one.Draw(os1.cv(), {{3, 3}});
  one.settype(19);
  one.Draw(os1.cv(), {{0, 10}, {100, 10}});
  EXPECT_EQ(os1.count(clBlack), 0);
}
