// Line ends, call-out arrow heads, composite lines with side strands and effects.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 160, int h = 80) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  int column(int x, TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y) n += bm.pixel(x, y) == c;
    return n;
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
  int notWhite() const { return bm.width() * bm.height() - count(clWhite); }
};

struct Reset {
  ~Reset() { theStyleMan().roadstatus = 0; }
};

constexpr TColor red = RGB(255, 0, 0);

}  // namespace

TEST(LineEnds, ArrowHeadsByTable) {
  Reset reset;
  // arrow types: half-base and depth of size 20 (w = 10)
  struct Case {
    int type, half, depth;
  } cases[] = {{3, 10, 10}, {4, 10, 5}, {5, 5, 10}, {6, 2, 10}};
  for (const Case& c : cases) {
    TlineDraw line;
    line.base->colour = red;
    line.base->width = 1;
    line.start->endType = c.type;
    line.start->size = 20;
    Sheet s;
    line.Draw(s.cv(), {{30, 40}, {130, 40}}, false);
    // the tip on the end point, nothing before it
    EXPECT_EQ(s.bm.pixel(30, 40), red) << c.type;
    EXPECT_EQ(s.column(28, red), 0) << c.type;
    // the base of the head: 2 × half-base + 1 across, within a pixel each side
    EXPECT_NEAR(s.column(30 + c.depth - 1, red), 2 * c.half * (c.depth - 1) / c.depth + 1, 2) << c.type;
    EXPECT_LE(s.column(30 + c.depth + 2, red), 1) << c.type;
  }
  // a wide line raises the half-base to half its width
  TlineDraw wide;
  wide.base->colour = red;
  wide.base->width = 8;
  wide.start->endType = 6;
  wide.start->size = 4;
  Sheet s;
  wide.Draw(s.cv(), {{30, 40}, {130, 40}}, false);
  EXPECT_GE(s.column(31, red), 8 - 1);
}

TEST(LineEnds, PassesAndEndsThatDrawNothing) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  for (int type : {7, 8, 9}) {
    TlineDraw line;
    line.base->settype(19);
    line.start->endType = line.finish->endType = type;
    line.start->size = line.finish->size = 20;
    Sheet s;
    line.Draw(s.cv(), {{30, 40}, {130, 40}}, false);
    EXPECT_EQ(s.notWhite(), 0) << type;
    // only a road junction lays out the box round its end point (half-side Round(20 * 1.5 / 2))
    EXPECT_EQ(line.start->box == (TRect{15, 25, 46, 56}), type == 8) << type;
  }
  TlineDraw line;
  line.base->colour = red;
  line.base->width = 2;
  line.base->backcolour = RGB(0, 0, 255);
  line.base->backwidth = 6;
  line.start->endType = 1;
  line.start->size = 20;
  Sheet casing;
  sm.roadstatus = 1;
  line.Draw(casing.cv(), {{40, 40}, {130, 40}}, false);
  EXPECT_GT(casing.count(RGB(0, 0, 255)), 0);
  EXPECT_EQ(casing.count(red), 0);
  Sheet fill;
  sm.roadstatus = 2;
  line.Draw(fill.cv(), {{40, 40}, {130, 40}}, false);
  EXPECT_EQ(fill.count(RGB(0, 0, 255)), 0);
  EXPECT_GT(fill.column(32, red), 5);   // the blob before the line's start
  // closed: no decorations, even of an open line's kind
  Sheet closed;
  sm.roadstatus = 0;
  line.Draw(closed.cv(), {{40, 40}, {130, 40}, {130, 70}, {40, 40}}, true);
  EXPECT_EQ(closed.column(32, red), 0);
}

TEST(CallOutArrow, HeadTipAndRingThickness) {
  Reset reset;
  TarrowDraw a;
  a.colour = red;
  a.size = 5;   // 20 px
  a.linewidth = 0.5;
  a.tipType = 3;
  Sheet s;
  a.Draw(s.cv(), 20, 40, 120, 40);
  EXPECT_EQ(s.bm.pixel(21, 40), red);
  EXPECT_EQ(s.column(18, red), 0);
  EXPECT_NEAR(s.column(37, red), 2 * 10 * 17 / 17.3 + 1, 2);   // half-base 100/200 of 20 at depth 173/200
  // a ring head is as thick as the shaft: 100 - round(0.5 * 200 / 5) = 80 of 100
  TarrowDraw ring;
  ring.colour = red;
  ring.size = 10;   // 40 px: radius 20
  ring.linewidth = 1;
  ring.tipType = 6;
  Sheet r;
  ring.arrowHead(r.cv(), 80, 40, 150, 40);
  EXPECT_EQ(r.bm.pixel(80, 40), clWhite);      // the hole
  EXPECT_EQ(r.bm.pixel(80, 40 - 18), red);     // between 16 and 20 from the centre
  EXPECT_EQ(r.bm.pixel(80, 40 - 14), clWhite);
  // a shaft wider than half the head: the inner circle's corners cross, its radius is
  // Round(7 * 200 / 10) - 100 = 40 of 100
  ring.linewidth = 7;
  Sheet wide;
  ring.arrowHead(wide.cv(), 80, 40, 150, 40);
  EXPECT_EQ(wide.bm.pixel(80, 40), clWhite);
  EXPECT_EQ(wide.bm.pixel(80, 40 - 5), clWhite);
  EXPECT_EQ(wide.bm.pixel(80, 40 - 14), red);
  // a ring is round about its tip: pointed back the other way it covers the same pixels
  Sheet back;
  ring.arrowHead(back.cv(), 80, 40, 10, 40);
  int differ = 0;
  for (int y = 0; y < wide.bm.height(); ++y)
    for (int x = 0; x < wide.bm.width(); ++x) differ += wide.bm.pixel(x, y) != back.bm.pixel(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(back.count(red), 100);
}

TEST(CompositeLine, SideStrandsFollowTheCasing) {
  Reset reset;
  TlineDraw line;
  line.base->colour = red;
  line.base->width = 6;
  line.base->backcolour = RGB(0, 0, 255);
  line.base->backwidth = 8;
  line.right->settype(20);
  line.right->colour = RGB(0, 128, 0);
  line.right->width = 1;
  Sheet s;
  line.Draw(s.cv(), {{20, 40}, {140, 40}}, false);
  // right of a line running east is below it on the screen: 4 px from the axis
  int row = -1;
  for (int y = 0; y < 80; ++y)
    if (s.bm.pixel(80, y) == RGB(0, 128, 0)) row = y;
  EXPECT_EQ(row, 44);
}

TEST(CompositeLine, EffectsEndAndRepeat) {
  Reset reset;
  TlineDraw line;
  r_style::TeffectData e;
  e.effectType = 24;   // lines
  e.width = 2;
  // a spacing of nothing, or random spacing of 200 % and more, still moves on
  for (auto [spacing, random] : {std::pair{0.0, 0}, std::pair{-3.0, 0}, std::pair{2.0, 250}}) {
    e.spacing = spacing;
    e.randomspacing = random;
    // (a spacing that never moved on would hang here; its time is measured in bench/microstyle.cpp)
    Sheet s;
    line.Lineeffect(s.cv(), {{10, 40}, {150, 40}}, e, 1, red, false, false);
    EXPECT_GT(s.count(red), 0);
  }
  // random effects come out the same on every draw; diamonds mirror their zig-zag
  e.effectType = 2;
  e.spacing = 3;
  e.randomspacing = 60;
  Sheet a, b;
  line.Lineeffect(a.cv(), {{10, 40}, {150, 40}}, e, 1, red, false, false);
  line.Lineeffect(b.cv(), {{10, 40}, {150, 40}}, e, 1, red, false, false);
  EXPECT_EQ(0, memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));
  int above = 0, below = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) (y < 40 ? above : below) += (y != 40 && a.bm.pixel(x, y) == red);
  EXPECT_GT(above, 50);
  EXPECT_NEAR(above, below, below / 10);
  // embankment: ten teeth between the eleven sample points of a line ten spacings long
  e.effectType = 22;
  e.randomspacing = 0;
  e.spacing = 3;   // 12 px
  e.width = 2;     // 8 px
  Sheet t;
  line.Lineeffect(t.cv(), {{10, 20}, {130, 20}}, e, 1, red, false, false);
  int teeth = 0;
  for (int x = 1; x < 160; ++x) teeth += t.bm.pixel(x, 21) == red && t.bm.pixel(x - 1, 21) != red;
  EXPECT_EQ(teeth, 10) << t.count(red);
}

TEST(HierarchyLines, LevelsWithoutTextsUseDefaults) {
  Reset reset;
  Tstyledef def;
  TlineDraw line;
  ThierarchyLines h;
  h.styledef = &def;
  h.line = &line;
  Sheet s;
  Tview view;
  view.box = TRect{0, 0, 160, 80};
  view.centrex = 80;
  view.centrey = 40;
  view.setppmm(4);
  view.setmp(1);
  view.canvas = &s.cv();
  const double ppmm = theStyleMan().ppmm;
  h.DrawHierarchicalLine(view, 7, Txyvalues{{10, 40}, {150, 40}});
  const TColor c = s.bm.pixel(80, 40);
  EXPECT_NE(c, clWhite);
  EXPECT_EQ(GetRValue(c), GetGValue(c));   // grey
  TStringList texts;
  texts.add("line.colour=red,\"line.width\"=\"1\"");
  h.loadDefs(texts);
  Sheet r;
  view.canvas = &r.cv();
  h.DrawHierarchicalLine(view, 0, Txyvalues{{10, 40}, {150, 40}});
  EXPECT_EQ(r.column(80, red), 4);
  // a negative level reads no text: the defaults' grey, not the red of the first text
  Sheet n;
  view.canvas = &n.cv();
  h.DrawHierarchicalLine(view, -1, Txyvalues{{10, 40}, {150, 40}});
  EXPECT_EQ(n.column(80, red), 0);
  EXPECT_NE(n.bm.pixel(80, 40), clWhite);
  // cleared, level 0 takes its default again: black, 2 mm wide
  h.clear();
  EXPECT_EQ(h.flist->count(), 0);
  Sheet d;
  view.canvas = &d.cv();
  h.DrawHierarchicalLine(view, 0, Txyvalues{{10, 40}, {150, 40}});
  EXPECT_EQ(d.column(80, red), 0);
  EXPECT_EQ(d.column(80, clBlack), 8);
  // a blob at the start of an open line; none where the line closes within the line toolkit's
  // tolerance of its first point
  TStringList blob;
  blob.add("line.width=0.2,line.start.type=blob,line.start.size=6");
  h.loadDefs(blob);
  const Txyvalues open{{20, 40}, {150, 40}, {150, 70}, {20.5, 70}};
  Txyvalues closed = open;
  closed.back() = xyrec{20 + 1e-9, 40};
  std::vector<int> inkNearStart;
  for (const Txyvalues* pts : {static_cast<const Txyvalues*>(&open), static_cast<const Txyvalues*>(&closed)}) {
    Sheet e;
    view.canvas = &e.cv();
    h.DrawHierarchicalLine(view, 0, *pts);
    int ink = 0;
    for (int y = 20; y < 40; ++y) ink += e.bm.pixel(20, y) != clWhite;
    inkNearStart.push_back(ink);
  }
  EXPECT_GT(inkNearStart[0], 0);
  EXPECT_EQ(inkNearStart[1], 0);
  theStyleMan().ppmm = ppmm;
}
