// Captions: symbol captions, placement by location, panels and call-outs.
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 300, int h = 200) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

struct Reset {
  ~Reset() {
    theStyleMan().onSymbolDraw = nullptr;
    theStyleMan().pendingArea = 0;
  }
};

}  // namespace

TEST(Caption, SymbolCaptionsAndSplitCircleArea) {
  Reset reset;
  TstyleMan& sm = theStyleMan();
  TcaptionDraw c;
  c.load(nullptr);
  int symbols = 0;
  sm.onSymbolDraw = [&](TsymbolDraw*) { ++symbols; };
  for (const char* text : {"", "just_symbol"}) {
    c.setcaption(text);
    c.symbol->symbolType = "solid circle";
    Sheet s;
    EXPECT_TRUE(c.draw(s.cv(), 100, 100).isEmpty());
    EXPECT_EQ(s.count(clBlack), 0);
  }
  EXPECT_EQ(symbols, 2);

  // a caption of several lines reads back as its lines, whatever breaks they came with
  c.setcaption("Oak wood\r\nCpt 12\rplanted 1990");
  EXPECT_EQ(c.list->count(), 3);
  EXPECT_FALSE(c.justSymbol);
  EXPECT_EQ(c.getcaption(), "Oak wood\nCpt 12\nplanted 1990\n");

  Tsymbol split;
  split.uid = 20;
  c.setcaption("Oak wood");
  c.symbol->symbolType = "split circle";
  c.symbol->symb = &split;
  sm.pendingArea = 25000;
  Sheet s;
  c.draw(s.cv(), 100, 100);
  EXPECT_EQ(split.ch, "2.50");
  EXPECT_EQ(split.fontname, "Oak wood");
  c.symbol->symb = nullptr;
}

TEST(Caption, PlacementByLocation) {
  Reset reset;
  TcaptionDraw c;
  c.load(nullptr);
  c.panel->backType = 0;
  c.setcaption("Beech");
  Sheet s;
  c.location = 2;
  const TRect centred = c.measure(s.cv(), 150, 100, -1000, 0, 0, 0, 0);
  ASSERT_FALSE(centred.isEmpty());
  c.location = 3;
  const TRect above = c.measure(s.cv(), 150, 100, -1000, 0, 0, 0, 50);
  EXPECT_EQ(above.top, centred.top - std::lrint((centred.height() - 1) / 2.0));
  c.location = 6;
  const TRect right = c.measure(s.cv(), 150, 100, -1000, 0, 0, 10, 0);
  EXPECT_EQ(right.left, centred.left + std::lrint((centred.width() - 1) / 2.0 + 10));
  c.location = 0;
  EXPECT_TRUE(c.measure(s.cv(), 150, 100, -1000, 0, 0, 0, 0).isEmpty());

  // a symbol over the text: the text's top goes Round(font points / 3 + symbol size / 2) below
  // the anchor, the font's size counted in whole points
  theStyleMan().onSymbolDraw = [](TsymbolDraw*) {};
  c.location = 2;
  c.symbol->symbolType = "solid circle";
  Sheet d;
  const TRect m = c.measure(d.cv(), 150, 100, -1000, 0, 0, 0, 0);
  // 13 pixels is 10 points (9.75 unrounded, which would put the 0.4 pixel symbol's text a pixel higher)
  ASSERT_EQ(d.cv().font.height, -13);
  const struct {
    double size;
    int below;   // Round(10 / 3 + size / 2)
  } cases[] = {{0, 3}, {0.4, 4}, {3, 5}};
  for (const auto& k : cases) {
    c.symbol->size = k.size;
    const TRect drawn = c.draw(d.cv(), 150, 100);
    EXPECT_EQ(drawn.top, 100 + k.below) << k.size;
  }
}

TEST(Caption, PanelsAndCallOuts) {
  Reset reset;
  TrectPanel p;
  p.line->colour = RGB(255, 0, 0);
  p.line->width = 1;
  p.colour = RGB(0, 0, 255);
  p.opacity = 0;   // no fill, no shadow, still the outline
  p.shadow = 3;
  Sheet s;
  p.Draw(s.cv(), TRect{50, 50, 150, 90}, 0);
  EXPECT_EQ(s.count(RGB(0, 0, 255)), 0);
  EXPECT_GT(s.count(RGB(255, 0, 0)), 200);
  EXPECT_EQ(s.bm.pixel(100, 70), clWhite);

  // the shadow darkens only under the panel's shifted shape: what lies beside it is kept
  p.opacity = 100;
  Sheet sh;
  for (int y = 0; y < 200; ++y) sh.bm.setPixel(155, y, clBlack);
  p.Draw(sh.cv(), TRect{50, 50, 150, 90}, 0);
  for (int y : {48, 70, 95}) EXPECT_EQ(sh.bm.pixel(155, y), clBlack) << y;
  EXPECT_NE(sh.bm.pixel(152, 92), clWhite) << "the shadow itself";
  EXPECT_EQ(sh.bm.pixel(158, 70), clWhite);

  // a negative offset is no shadow: a translucent panel comes out as with none
  p.opacity = 50;
  Sheet plain, negative;
  p.shadow = 0;
  p.Draw(plain.cv(), TRect{50, 50, 150, 90}, 0);
  p.shadow = -6;
  p.Draw(negative.cv(), TRect{50, 50, 150, 90}, 0);
  for (int y = 40; y < 100; ++y)
    for (int x = 40; x < 160; ++x) ASSERT_EQ(negative.bm.pixel(x, y), plain.bm.pixel(x, y)) << x << "," << y;
  p.opacity = 100;

  p.shadow = 0;
  Sheet f;
  p.Draw(f.cv(), TRect{50, 50, 150, 90}, 0);
  EXPECT_EQ(f.bm.pixel(100, 70), RGB(0, 0, 255));

  // a simple call-out to a tip well outside the panel, none to a tip inside its extent
  p.arrowType = 1;
  p.arrowPath = 0;
  p.tipsize = 12;
  Sheet t;
  const TPoint far{260, 170};
  p.Draw(t.cv(), TRect{50, 50, 150, 90}, 0, &far);
  int outside = 0;
  for (int y = 100; y < 200; ++y)
    for (int x = 160; x < 300; ++x) outside += t.bm.pixel(x, y) == RGB(255, 0, 0);
  EXPECT_GT(outside, 30);
  Sheet n;
  const TPoint near{152, 92};
  p.Draw(n.cv(), TRect{50, 50, 150, 90}, 0, &near);
  EXPECT_EQ(n.count(RGB(255, 0, 0)), f.count(RGB(255, 0, 0)));

  // round corners no larger than half the height
  TrectPanel r;
  r.backType = 2;
  r.hmargin = 4;
  r.opacity = 100;
  r.colour = RGB(0, 0, 255);
  r.line->colour = RGB(0, 0, 255);
  Sheet rc;
  r.Draw(rc.cv(), TRect{50, 50, 150, 60}, 0);
  EXPECT_EQ(rc.bm.pixel(100, 55), RGB(0, 0, 255));
  EXPECT_EQ(rc.bm.pixel(50, 50), clWhite);   // the corner is cut
  EXPECT_EQ(rc.bm.pixel(55, 55), RGB(0, 0, 255));
}

// Call-outs whose tip stops the line: a sharp arrow's line stops at the square round the tip
// (the narrow head alone reaches it), a ring's at the disc the ring circles. A bubble's panel
// and wedge are framed as one region: no frame where the wedge meets the panel.
TEST(Caption, CallOutTipsCutTheLineAndABubbleIsFramedWhole) {
  Reset reset;
  TrectPanel p;
  p.line->colour = RGB(255, 0, 0);
  p.colour = RGB(0, 0, 255);
  p.opacity = 100;
  p.arrowPath = 0;
  p.tipsize = 12;
  const TRect box{50, 50, 150, 90};
  const TPoint right{260, 70};
  const struct {
    int32_t type;
    int width;
    TPoint blank;   // left white by the cut
    TPoint drawn;   // the line short of the cut
  } tips[] = {
      {tipSharpArrow, 5, {259, 72}, {240, 72}},
      {tipRing, 1, {258, 70}, {240, 70}},
  };
  for (const auto& k : tips) {
    p.arrowType = k.type;
    p.line->width = k.width;
    Sheet t;
    p.Draw(t.cv(), box, 0, &right);
    EXPECT_EQ(t.bm.pixel(k.blank.x, k.blank.y), clWhite) << k.type;
    EXPECT_EQ(t.bm.pixel(k.drawn.x, k.drawn.y), RGB(255, 0, 0)) << k.type;
  }
  p.arrowType = tipBubble;
  p.line->width = 1;
  Sheet b;
  const TPoint below{100, 170};
  p.Draw(b.cv(), box, 0, &below);
  int inside = 0;   // red where the wedge crosses the panel's lower edge, or inside the panel
  for (int y = 88; y <= 92; ++y)
    for (int x = 98; x <= 102; ++x) inside += b.bm.pixel(x, y) != RGB(0, 0, 255);
  for (int x = 60; x <= 140; ++x) inside += b.bm.pixel(x, 75) != RGB(0, 0, 255);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(b.bm.pixel(100, 50), RGB(255, 0, 0));   // the frame along the panel's top
  int wedgeFrame = 0;                               // and along the wedge's side below it
  for (int x = 80; x < 100; ++x) wedgeFrame += b.bm.pixel(x, 120) == RGB(255, 0, 0);
  EXPECT_GE(wedgeFrame, 1);
  EXPECT_LE(wedgeFrame, 2);
}

// A failure while drawing a panel is reported with how far it got, and the canvas keeps no
// clip of the call-out.
TEST(Caption, PanelFailureIsReported) {
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 1;
  };
  TrectPanel p;
  p.opacity = 100;
  p.colour = RGB(0, 0, 255);
  p.line->spacing = 10;
  p.line->settype(25);   // its symbols come from a callback that fails
  p.line->onSymbol = [](TObject*) { throw std::runtime_error("symbol"); };
  Sheet s;
  p.Draw(s.cv(), TRect{50, 50, 150, 90}, 0);
  onMessageBox = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "i_style.TcaptionDraw draw: a6\r100\r5\r50\r50\r150\r90");
  EXPECT_EQ(s.bm.pixel(100, 70), RGB(0, 0, 255));   // filled before the outline failed
  EXPECT_FALSE(s.cv().hasClip());
}
