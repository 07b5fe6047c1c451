// The text drawer of the style drawers: heights, baselines, blocks, halos and small text.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 300, int h = 200) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  // rows holding any pixel that is not white
  std::pair<int, int> inkRows() const {
    int top = -1, bottom = -1;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        if (bm.pixel(x, y) != clWhite) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return {top, bottom};
  }
};

}  // namespace

TEST(TextDrawer, CapHeightAndBaselineOnTheAnchor) {
  for (int h : {12, 20, 31}) {
    TtextDraw d;
    d.clear();
    d.font = "Arial";
    Sheet s;
    EXPECT_TRUE(d.Draw(s.cv(), {{100, 120}}, h, 1, 100, 0, "HEH", nullptr, nullptr, 0, nullptr, false));
    auto [top, bottom] = s.inkRows();
    EXPECT_NEAR(bottom, 119, 1) << h;             // the baseline on the anchor
    EXPECT_NEAR(bottom - top + 1, h, 1) << h;     // capitals h high
  }
}

// Before its first load or clear a drawer writes text at its full size, not as a short line.
TEST(TextDrawer, AFreshDrawerDrawsAtFullSize) {
  TtextDraw d;
  d.font = "Arial";
  Sheet s;
  EXPECT_TRUE(d.Draw(s.cv(), {{100, 120}}, 20, 1, 100, 0, "HEH", nullptr, nullptr, 0, nullptr, false));
  auto [top, bottom] = s.inkRows();
  EXPECT_NEAR(bottom - top + 1, 20, 1);
}

TEST(TextDrawer, ThreeLineBlocksAndVerticalPlacement) {
  const int h = 20;
  TStringList lines;
  lines.add("HIH");
  lines.add("HHH");
  lines.add("IHI");
  TtextDraw d;
  d.clear();
  d.list = &lines;
  Sheet s;
  d.Draw(s.cv(), {{150, 150}}, h, 0, 100, 0, "", nullptr, nullptr, 0, nullptr, false);
  auto [top, bottom] = s.inkRows();
  EXPECT_NEAR(bottom - top + 1, 3 * h + std::lrint(0.8 * h), 2);
  EXPECT_NEAR(bottom, 149, 1);
  d.list = nullptr;
  // 500 hangs the block below the anchor by its height
  Sheet b;
  d.Draw(b.cv(), {{150, 50}}, h, 0, 500, 0, "HHH", nullptr, nullptr, 0, nullptr, false);
  EXPECT_NEAR(b.inkRows().second, 50 + h - 1, 1);
  // measuring paints nothing
  Sheet m;
  d.Draw(m.cv(), {{150, 50}}, h, 0, 0, 0, "HHH", nullptr, nullptr, 0, nullptr, true);
  EXPECT_EQ(m.inkRows().first, -1);
  EXPECT_GT(d.fextent.width(), 0);
}

// a caption of no text hands over a list of no lines: its box is empty, not the last draw's
TEST(TextDrawer, AnEmptyLineListMeasuresNothing) {
  TtextDraw d;
  d.clear();
  Sheet s;
  EXPECT_TRUE(d.Draw(s.cv(), {{100, 100}}, 20, 0, 0, 0, "HEH", nullptr, nullptr, 0, nullptr, false));
  ASSERT_FALSE(d.fextent.isEmpty());
  TStringList none;
  d.list = &none;
  EXPECT_TRUE(d.Draw(s.cv(), {{100, 100}}, 20, 0, 0, 0, "", nullptr, nullptr, 0, nullptr, true));
  EXPECT_TRUE(d.fextent.isEmpty());
  d.list = nullptr;
}

TEST(TextDrawer, SmallTextIsALineAndOutlinesReset) {
  TtextDraw d;
  d.clear();
  Sheet s;
  EXPECT_FALSE(d.Draw(s.cv(), {{100, 100}}, 3, 1, 0, 0, "Hello", nullptr, nullptr, 0, nullptr, false));
  auto [top, bottom] = s.inkRows();
  EXPECT_EQ(top, 100);
  EXPECT_EQ(bottom, 100);
  EXPECT_TRUE(d.Draw(s.cv(), {{100, 150}}, 4, 1, 0, 0, "Hello", nullptr, nullptr, 0, nullptr, false));
  Sheet empty;   // no text has no width: its line has no length
  EXPECT_FALSE(d.Draw(empty.cv(), {{100, 100}}, 3, 1, 0, 0, "", nullptr, nullptr, 0, nullptr, false));
  EXPECT_EQ(empty.inkRows().first, -1);

  d.outline = true;
  d.outlinecolour = RGB(255, 0, 0);
  Sheet o;
  d.Draw(o.cv(), {{50, 100}}, 30, 1, 100, 0, "HOH", nullptr, nullptr, 0, nullptr, false);
  int red = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) red += o.bm.pixel(x, y) == RGB(255, 0, 0);
  EXPECT_GT(red, 20);
  EXPECT_FALSE(d.outline);
  EXPECT_EQ(d.outlinePixelwidth, 0);
}

TEST(TextDrawer, HardHaloAndTranslucentTextKeepTheHalo) {
  TtextDraw d;
  d.clear();
  d.isTextObject = true;
  d.effect = 6;   // black hard halo
  d.colour = clWhite;
  d.opacity = 50;
  Sheet s;
  s.bm.fill(RGB(0, 0, 255));
  d.Draw(s.cv(), {{40, 100}}, 30, 1, 100, 0, "HIH", nullptr, nullptr, 0, nullptr, false);
  int black = 0, mixed = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const TColor c = s.bm.pixel(x, y);
      black += c == clBlack;
      mixed += c == RGB(128, 128, 255) || c == RGB(127, 127, 255);
    }
  EXPECT_GT(black, 50);   // the halo stays opaque
  EXPECT_GT(mixed, 20);   // the letters are half through

  // spread letters: the mask of the letters is spread as they are, so none stays opaque
  Sheet spread;
  spread.bm.fill(RGB(0, 0, 255));
  d.Draw(spread.cv(), {{40, 100}}, 30, 1, 100, 0, "HIHIH", nullptr, nullptr, 60, nullptr, false);
  int opaque = 0, through = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const TColor c = spread.bm.pixel(x, y);
      opaque += c == clWhite;
      through += c == RGB(128, 128, 255) || c == RGB(127, 127, 255);
    }
  EXPECT_EQ(opaque, 0);
  EXPECT_GT(through, 40);
}

// The earlier form spreads a stretched line along its first segment, never wider apart than
// the gap limit, and draws everything else as the full form does.
TEST(TextDrawer, EarlierFormSpreadsAlongTheFirstSegment) {
  auto inkColumns = [](const Sheet& s) {
    int left = -1, right = -1;
    for (int x = 0; x < s.bm.width(); ++x)
      for (int y = 0; y < s.bm.height(); ++y)
        if (s.bm.pixel(x, y) != clWhite) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    return std::pair{left, right};
  };
  TtextDraw d;
  d.clear();
  d.font = "Arial";
  Sheet s;
  EXPECT_TRUE(d.Draw_old(s.cv(), {{20, 100}, {280, 100}}, 20, 1000, 100, 0, "ABCDE", nullptr, nullptr, 0, nullptr,
                         false));
  EXPECT_EQ(d.pass, 1);
  EXPECT_GT(d.strWidth, 40);
  auto [left, right] = inkColumns(s);
  EXPECT_NEAR(left, 20, 3);
  // the last letter starts within a pixel or two of where spacing puts it: ink reaches far
  EXPECT_GT(right, 250);
  EXPECT_LE(right, 282);

  // the gaps are between letters, not bytes: letters of two bytes spread as far
  Sheet accented;
  d.Draw_old(accented.cv(), {{20, 100}, {280, 100}}, 20, 1000, 100, 0, "\u00C5BCD\u00C9", nullptr, nullptr, 0, nullptr,
             false);
  EXPECT_GT(inkColumns(accented).second, 250);

  Sheet limited;
  d.Draw_old(limited.cv(), {{20, 100}, {280, 100}}, 20, 1000, 100, 0, "ABCDE", nullptr, nullptr, 10, nullptr, false);
  auto [l2, r2] = inkColumns(limited);
  EXPECT_NEAR(r2 - l2 + 1, d.strWidth + 4 * 2, 3);   // four gaps of 0.1 × 20 pixels

  Sheet a, b;
  d.Draw_old(a.cv(), {{150, 100}}, 20, 0, 0, 0, "plain", nullptr, nullptr, 0, nullptr, false);
  d.Draw(b.cv(), {{150, 100}}, 20, 0, 0, 0, "plain", nullptr, nullptr, 0, nullptr, false);
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));
}

// Curved text: the letters spread over the whole curve, or at most maxgap per cent of the
// height apart from its start; each stands on the curve and turns with it.
TEST(TextDrawer, CurvedTextFollowsTheWorldPoints) {
  auto inkBox = [](const Sheet& s) {
    TRect r{s.bm.width(), s.bm.height(), -1, -1};
    for (int y = 0; y < s.bm.height(); ++y)
      for (int x = 0; x < s.bm.width(); ++x)
        if (s.bm.pixel(x, y) != clWhite) r = TRect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x),
                                                   std::max(r.bottom, y)};
    return r;
  };
  Tview view;
  view.box = TRect{0, 0, 300, 200};
  view.centrex = 150;
  view.centrey = 100;
  view.setppmm(4);
  view.setmp(1);   // world x is the pixel column, world y 200 less the pixel row
  TtextDraw d;
  d.clear();
  d.font = "Arial";
  const int h = 20;

  Sheet straight;
  d.Draw(straight.cv(), {{20, 100}}, h, 1, 0, 0, "ABCDE", nullptr, nullptr, 0, nullptr, false);
  const TRect plain = inkBox(straight);
  const int W = plain.right - plain.left + 1;

  const Txyvalues level{{20, 100}, {150, 100}, {280, 100}};
  Sheet spread;
  ASSERT_TRUE(d.Draw(spread.cv(), {{20, 100}, {280, 100}}, h, 1000, 0, 0, "ABCDE", &view, nullptr, 0, &level, false));
  TRect ink = inkBox(spread);
  EXPECT_NEAR(ink.left, 20, 3);
  EXPECT_NEAR(ink.right, 280, 3);
  EXPECT_NEAR(ink.bottom - ink.top, plain.bottom - plain.top, 1);   // upright letters
  EXPECT_EQ(d.fextent.top, 100 - h / 2);
  EXPECT_EQ(d.fextent.bottom, 100 + h / 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 1.5) << "the letters centred on the curve";
  const TRect drawnBox = d.fextent;
  TtextDraw measuring;
  measuring.clear();
  measuring.font = "Arial";
  Sheet none;
  measuring.Draw(none.cv(), {{20, 100}, {280, 100}}, h, 1000, 0, 0, "ABCDE", &view, nullptr, 0, &level, true);
  EXPECT_EQ(none.inkRows().first, -1);
  EXPECT_EQ(measuring.fextent, drawnBox) << "measuring gives the box a draw gives";
  // a style's percentage scales the letters, and their boxes with them: the box holds the ink
  Sheet scaled;
  measuring.percentsize = 200;
  measuring.Draw(scaled.cv(), {{20, 100}, {280, 100}}, h / 2, 1000, 0, 0, "ABCDE", &view, nullptr, 0, &level, false);
  const TRect scaledInk = inkBox(scaled);
  EXPECT_NEAR(scaledInk.bottom - scaledInk.top, plain.bottom - plain.top, 1);
  EXPECT_GE(scaledInk.top, measuring.fextent.top - 1);
  EXPECT_LE(scaledInk.bottom, measuring.fextent.bottom + 1);

  Sheet limited;
  d.Draw(limited.cv(), {{20, 100}, {280, 100}}, h, 1000, 0, 0, "ABCDE", &view, nullptr, 10, &level, false);
  ink = inkBox(limited);
  EXPECT_NEAR(ink.left, 20, 3);
  EXPECT_NEAR(ink.right - ink.left + 1, W + 4 * 2, 3);   // four gaps of 0.1 × 20 pixels

  // a letter is a character, not a byte: two-byte letters are spread like one-byte ones
  Sheet plainBytes, wideBytes;
  d.Draw(plainBytes.cv(), {{20, 100}, {280, 100}}, h, 1000, 0, 0, "AWWWA", &view, nullptr, 10, &level, false);
  d.Draw(wideBytes.cv(), {{20, 100}, {280, 100}}, h, 1000, 0, 0, "A\u0174\u0174\u0174A", &view, nullptr, 10, &level,
         false);
  const TRect a = inkBox(plainBytes), w = inkBox(wideBytes);
  EXPECT_NEAR(w.left, a.left, 1);
  EXPECT_NEAR(w.right, a.right, 1);

  // down the page: the letters lie on their sides along the column, whether the curve runs down
  // the world or a view turned a quarter clockwise shows a level curve running down
  struct Column {
    Txyvalues world;
    double rotation;
  };
  for (const Column& c : {Column{{{150, 190}, {150, 100}, {150, 10}}, 0}, Column{{{70, 100}, {150, 100}, {230, 100}}, 90}}) {
    SCOPED_TRACE(c.rotation);
    view.rotation = c.rotation;
    Sheet turned;
    d.Draw(turned.cv(), {{150, 10}, {150, 190}}, h, 1000, 0, 0, "IIIII", &view, nullptr, 0, &c.world, false);
    ink = inkBox(turned);
    const double top = c.rotation == 0 ? 10 : 20, bottom = c.rotation == 0 ? 190 : 180;
    EXPECT_NEAR(ink.top, top, 3);
    EXPECT_NEAR(ink.bottom, bottom, 3);
    EXPECT_GE(ink.right - ink.left + 1, h / 2);   // an I is as wide as it was high
    EXPECT_LE(ink.right - ink.left + 1, h + 2);
    EXPECT_GT(ink.left, 150 - h);
    EXPECT_LT(ink.right, 150 + h);
  }
  view.rotation = 0;
}

// The short form: one anchor, the text centred on it both ways; a halo's saved background is
// limited to the clip box, and a clip box that misses the text draws nothing.
TEST(TextDrawer, TheShortFormCentresTheTextOnItsAnchor) {
  TtextDraw d;
  d.clear();
  d.font = "Arial";
  Sheet s;
  EXPECT_TRUE(d.Draw(s.cv(), 150, 100, 20, "HHHH", nullptr));
  TRect ink{s.bm.width(), s.bm.height(), -1, -1};
  for (int y = 0; y < s.bm.height(); ++y)
    for (int x = 0; x < s.bm.width(); ++x)
      if (s.bm.pixel(x, y) != clWhite)
        ink = TRect{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 1.5);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 1.5);
  EXPECT_FALSE(d.Draw(s.cv(), 150, 100, 3, "HHHH", nullptr)) << "3 pixels is too small to read";

  d.effect = 6;   // black hard halo
  const TRect away{0, 0, 20, 20};
  Sheet missed;
  d.Draw(missed.cv(), 150, 100, 20, "HHHH", &away);
  EXPECT_EQ(missed.inkRows().first, -1);
  Sheet haloed;
  const TRect all{0, 0, 300, 200};
  d.Draw(haloed.cv(), 150, 100, 20, "HHHH", &all);
  auto [top, bottom] = haloed.inkRows();
  EXPECT_GT(bottom - top, ink.bottom - ink.top + 2) << "the halo reaches beyond the letters";
}

// Curved text with a halo: every letter's halo goes down first, so the ink reaches past the
// letters themselves.
TEST(TextDrawer, CurvedLettersCarryTheirHalos) {
  Tview view;
  view.box = TRect{0, 0, 300, 200};
  view.centrex = 150;
  view.centrey = 100;
  view.setppmm(4);
  view.setmp(1);
  const Txyvalues level{{20, 100}, {150, 100}, {280, 100}};
  auto inkRows = [&](int effect) {
    TtextDraw d;
    d.clear();
    d.font = "Arial";
    d.effect = effect;
    Sheet s;
    d.Draw(s.cv(), {{20, 100}, {280, 100}}, 20, 1000, 0, 0, "ABCDE", &view, nullptr, 0, &level, false);
    auto [top, bottom] = s.inkRows();
    return bottom - top;
  };
  EXPECT_GT(inkRows(6), inkRows(0) + 2);
}

// A turned line runs from its first point towards its second, and the letter spacing a draw
// sets on the canvas is the canvas's again afterwards.
TEST(TextDrawer, TurnedLinesFollowTheirPointsAndSpacingIsSetBack) {
  TtextDraw d;
  d.clear();
  d.font = "Arial";
  Sheet s;
  s.cv().setTextCharacterExtra(0);
  ASSERT_TRUE(d.Draw(s.cv(), {{50, 50}, {250, 150}}, 20, 1, 0, 0, "HHHHHHHH", nullptr, nullptr, 10, nullptr, false));
  EXPECT_EQ(s.cv().textCharacterExtra(), 0);
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < s.bm.height(); ++y)
    for (int x = 0; x < s.bm.width(); ++x)
      if (s.bm.pixel(x, y) != clWhite) sx += x, sy += y, ++n;
  ASSERT_GT(n, 100);
  sx /= n, sy /= n;
  // the ink's middle lies on the segment (down and to the right of the anchor)
  const double along = ((sx - 50) * 200 + (sy - 50) * 100) / std::hypot(200.0, 100.0);
  const double across = ((sx - 50) * 100 - (sy - 50) * 200) / std::hypot(200.0, 100.0);
  EXPECT_GT(along, 40);
  EXPECT_LT(std::fabs(across), 4);
  EXPECT_GT(d.fextent.bottom, 80);
}

// No points draws nothing; curved text with no view or world points falls back to straight text;
// a curve of no length draws nothing
TEST(TextDrawer, NoViewOrACurveOfNoLength) {
  auto inked = [](const Sheet& s) {
    for (int y = 0; y < s.bm.height(); ++y)
      for (int x = 0; x < s.bm.width(); ++x)
        if (s.bm.pixel(x, y) != clWhite) return true;
    return false;
  };
  Tview view;
  view.box = TRect{0, 0, 300, 200};
  view.centrex = 150;
  view.centrey = 100;
  view.setppmm(4);
  view.setmp(1);
  TtextDraw d;
  d.clear();
  d.font = "Arial";
  const Txyvalues level{{20, 100}, {280, 100}};
  Sheet noView;
  EXPECT_TRUE(d.Draw(noView.cv(), {{20, 100}, {280, 100}}, 20, 1000, 0, 0, "ABCDE", nullptr, nullptr, 0, &level, false));
  EXPECT_TRUE(inked(noView));
  Sheet noWorld;
  EXPECT_TRUE(d.Draw(noWorld.cv(), {{20, 100}, {280, 100}}, 20, 1000, 0, 0, "ABCDE", &view, nullptr, 0, nullptr, false));
  EXPECT_TRUE(inked(noWorld));
  const Txyvalues still{{150, 100}, {150, 100}};
  Sheet zero;
  d.Draw(zero.cv(), {{150, 100}, {150, 100}}, 20, 1000, 0, 0, "ABCDE", &view, nullptr, 0, &still, false);
  EXPECT_FALSE(inked(zero));
}
