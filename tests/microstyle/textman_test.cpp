// The micro-style text engine: extents of one and several lines, justification, rotation,
// stretched text and points kept in step with the justification.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_text.h"
#include "platform/p_canvas.h"
#include "styles/r_fancyStyle_data.h"
#include "vector/r_Dra.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TextMan : public WithServices {
protected:
  // the leftmost and rightmost columns holding ink, -1 when none
  static std::pair<int, int> inkColumns(const TDIBSection& bm) {
    int lo = -1, hi = -1;
    for (int x = 0; x < bm.width(); ++x)
      for (int y = 0; y < bm.height(); ++y)
        if (bm.pixel(x, y) != clWhite) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    return {lo, hi};
  }
};

}  // namespace

TEST_F(TextMan, ExtentsOfOneAndSeveralLines) {
  TtextMan tm;
  TDIBSection bm(400, 200);
  bm.fill(clWhite);
  tm.fontData->hJustify = 6;
  tm.fontData->vjustify = 6;
  tm.MeasureText(bm.canvas(), 200, 100, 20, 0, 0, false, false, "Arial", "Wide text");
  const TRect one = tm.textExtenti;
  EXPECT_EQ(one.top, 90);
  EXPECT_EQ(one.bottom, 110);
  EXPECT_NEAR((one.left + one.right) / 2.0, 200, 1);
  // two lines of 20 pixels: 1.2 × 20 + 20
  tm.MeasureText(bm.canvas(), 200, 100, 20, 0, 0, false, false, "Arial", "Wide|text");
  EXPECT_EQ(tm.textExtenti.bottom - tm.textExtenti.top, 44);
  // a bar at the very end is a line break that starts no third line
  tm.MeasureText(bm.canvas(), 200, 100, 20, 0, 0, false, false, "Arial", "Wide|text|");
  EXPECT_EQ(tm.textExtenti.bottom - tm.textExtenti.top, 44);
  ASSERT_EQ(tm.captions->count(), 2);
  EXPECT_EQ((*tm.captions)[1], "text");
  // turned a quarter, width and height swap
  tm.MeasureText(bm.canvas(), 200, 100, 20, 0, 90, false, false, "Arial", "Wide text");
  EXPECT_NEAR(tm.textExtenti.right - tm.textExtenti.left, 20, 1);
  EXPECT_NEAR(tm.textExtenti.bottom - tm.textExtenti.top, one.right - one.left, 1);
  // too small to read: nothing, the extent kept
  const TRect before = tm.textExtenti;
  tm.DrawText(bm.canvas(), 10, 10, 4, clBlack, 0, 0, 0, false, false, false, "Arial", "x");
  EXPECT_EQ(tm.textExtenti, before);
  EXPECT_EQ(inkColumns(bm).first, -1);
}

// The extra spacing is a share of the caption's own height, whatever the canvas drew before;
// the lines of a caption keep their left ends on a canvas left centred, whose alignment
// stays as it was.
TEST_F(TextMan, SpacingAndLinesIgnoreTheCanvasesEarlierState) {
  TDIBSection fresh(400, 200), used(400, 200);
  TtextMan tm;
  tm.fontData->hJustify = 6;
  tm.fontData->vjustify = 6;
  tm.MeasureText(fresh.canvas(), 200, 100, 20, 50, 0, false, false, "Arial", "Wide text");
  tm.MeasureText(fresh.canvas(), 200, 100, 20, 50, 0, false, false, "Arial", "Wide text");
  const TRect settled = tm.textExtenti;
  tm.MeasureText(used.canvas(), 200, 100, 150, 0, 0, false, false, "Arial", "Big");
  tm.MeasureText(used.canvas(), 200, 100, 20, 50, 0, false, false, "Arial", "Wide text");
  EXPECT_EQ(tm.textExtenti, settled);

  TDIBSection bm(400, 200);
  bm.fill(clWhite);
  bm.canvas().setTextAlign(TA_CENTER);
  tm.fontData->hJustify = 0;
  tm.DrawText(bm.canvas(), 100, 100, 20, clBlack, 0, 0, 0, false, false, false, "Arial", "HHHH|HH");
  EXPECT_NEAR(inkColumns(bm).first, 100, 4);
  EXPECT_EQ(bm.canvas().textAlign(), TA_CENTER);
}

// Loading an object's style clears the font part even when it was filled by assign, which
// leaves its changed mark unset.
TEST_F(TextMan, LoadingAStyleClearsWhatAssignPutIn) {
  TtextMan tm;
  tm.fontData->clear();
  r_fancyStyle::TFontData bold;
  bold.bold = true;
  bold.font = "Courier";
  tm.fontData->assign(bold);
  Tgob g;
  g.setType(obText);
  tm.LoadGobStyle(g, nullptr);
  EXPECT_FALSE(tm.fontData->bold);
  EXPECT_EQ(tm.fontData->font, "Arial");
}

TEST_F(TextMan, JustificationPutsTheAnchorAtTheTextsEnd) {
  for (int hj : {0, 2}) {
    TtextMan tm;
    TDIBSection bm(400, 100);
    bm.fill(clWhite);
    tm.fontData->hJustify = hj;
    tm.fontData->vjustify = 6;
    tm.DrawText(bm.canvas(), 200, 50, 24, clBlack, 0, 0, 0, false, false, false, "Arial", "HHHH");
    const auto [lo, hi] = inkColumns(bm);
    ASSERT_GE(lo, 0);
    if (hj == 0) EXPECT_NEAR(lo, 200, 4);
    else EXPECT_NEAR(hi, 200, 4);
  }
}

TEST_F(TextMan, StretchedTextRunsAlongItsLineAndJustificationKeepsPoints) {
  Tview view;
  TDIBSection bm(300, 100);
  bm.fill(clWhite);
  view.fbm = &bm;
  view.canvas = &bm.canvas();
  view.box = TRect{0, 0, 300, 100};
  view.centrex = 150;
  view.centrey = 50;
  view.setmp(1);
  Tgob g;
  g.setType(obText);
  g.fcaption = "ABC";
  g.textheight = 20;
  g.fHjustify = 32;
  g.xy = {{{20, 50}, {280, 50}}};
  TtextMan tm;
  tm.DrawStretchText(view, g, clBlack, "Arial");
  const auto [lo, hi] = [&] {
    int l = -1, h = -1;
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 100; ++y)
        if (bm.pixel(x, y) != clWhite) {
          if (l < 0) l = x;
          h = x;
          break;
        }
    return std::pair{l, h};
  }();
  EXPECT_NEAR(lo, 20, 4);
  EXPECT_GT(hi, 250);
  // a one-point object gains a point three heights along its rotation
  Tgob p;
  p.setType(obText);
  p.textheight = 10;
  p.xy = {{{5, 5}}};
  tm.checkTextJustify(6, p);
  ASSERT_EQ(p.xy[0].size(), 2u);
  EXPECT_DOUBLE_EQ(p.xy[0][1].x, 35);
  EXPECT_DOUBLE_EQ(p.xy[0][1].y, 5);
  // leaving 32 for centred puts the anchor half way
  Tgob s;
  s.setType(obText);
  s.textheight = 10;
  s.xy = {{{0, 0}, {100, 0}}};
  s.fHjustify = 6;
  tm.checkTextJustify(32, s);
  EXPECT_DOUBLE_EQ(s.xy[0][0].x, 50);
  EXPECT_DOUBLE_EQ(s.xy[0][1].x, 80);
}

// Text along a curve stands on the curve as straight stretched text does: "III" is tall and
// narrow, so its ink reaches a letter's height across the line and runs far along it.
TEST_F(TextMan, CurvedTextStandsOnItsLine) {
  struct Case {
    const char* what;
    Txyvalues pts;   // three points: the text follows the curve through them
    bool eastward;
  } cases[] = {
      {"east", {{20, 100}, {150, 100}, {280, 100}}, true},
      {"north", {{150, 20}, {150, 100}, {150, 180}}, false},
  };
  for (const Case& c : cases) {
    Tview view;
    TDIBSection bm(300, 200);
    bm.fill(clWhite);
    view.fbm = &bm;
    view.canvas = &bm.canvas();
    view.box = TRect{0, 0, 300, 200};
    view.centrex = 150;
    view.centrey = 100;
    view.setmp(1);
    Tgob g;
    g.setType(obText);
    g.fcaption = "III";
    g.textheight = 30;
    g.fHjustify = 32;
    g.xy = {c.pts};
    TtextMan tm;
    tm.DrawStretchText(view, g, clBlack, "Arial");
    TRect ink{300, 200, -1, -1};
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 200; ++y)
        if (bm.pixel(x, y) != clWhite) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
    ASSERT_GE(ink.right, 0) << c.what;
    const int across = c.eastward ? ink.bottom - ink.top : ink.right - ink.left;
    const int along = c.eastward ? ink.right - ink.left : ink.bottom - ink.top;
    EXPECT_GT(across, 12) << c.what;
    EXPECT_GT(along, 100) << c.what;
  }
}

TEST_F(TextMan, StretchedTextOnCoincidentPointsDrawsNothing) {
  Tview view;
  TDIBSection bm(100, 100);
  bm.fill(clWhite);
  view.fbm = &bm;
  view.canvas = &bm.canvas();
  view.box = TRect{0, 0, 100, 100};
  view.centrex = view.centrey = 50;
  view.setmp(1);
  TtextMan tm;
  for (const Txyvalues& pts : {Txyvalues{{50, 50}, {50, 50}}, Txyvalues{{50, 50}, {50, 50}, {50, 50}}, Txyvalues{{50, 50}}}) {
    Tgob g;
    g.setType(obText);
    g.fcaption = "ABC";
    g.textheight = 20;
    g.fHjustify = 32;
    g.xy = {pts};
    tm.DrawStretchText(view, g, clBlack, "Arial");
    tm.DrawCurvedText(view, g);
  }
  EXPECT_EQ(inkColumns(bm).first, -1);
}

// An object's box is measured in the reference view, where the text is 100 pixels high: a
// one-point object first gets its second point three text heights along its rotation, and the
// box grows to hold the text; an object stretched along its line takes its points' bounds
// grown by the text height.
TEST_F(TextMan, ObjectBoxesHoldTheirText) {
  TtextMan tm;
  tm.fontData->font = "Arial";
  Tgob g;
  g.setType(obText);
  g.xy = {{{1000, 500}}};
  g.textheight = 10;
  g.fcaption = "Long caption";
  g.setHjustify(0);
  g.setVjustify(6);
  tm.fontData->hJustify = 0;
  tm.fontData->vjustify = 6;
  tm.UpdateTextBounds(g);
  ASSERT_EQ(g.xy[0].size(), 2u);
  EXPECT_NEAR(g.xy[0][1].x, 1030, 1e-9);
  EXPECT_NEAR(g.xy[0][1].y, 500, 1e-9);
  EXPECT_NEAR(g.x1, 1000, 0.2);                // the text starts at its anchor
  EXPECT_GT(g.x2, 1030);                        // twelve characters are wider than three heights
  EXPECT_NEAR(g.y2 - g.y1, 10, 0.2);           // one line, a text height tall
  EXPECT_NEAR((g.y1 + g.y2) / 2, 500, 0.2);

  Tgob along;
  along.setType(obText);
  along.xy = {{{0, 0}, {50, 20}}};
  along.textheight = 4;
  along.fcaption = "Lane";
  along.setHjustify(32);
  tm.UpdateTextBounds(along);
  EXPECT_DOUBLE_EQ(along.x1, -4);
  EXPECT_DOUBLE_EQ(along.y1, -4);
  EXPECT_DOUBLE_EQ(along.x2, 54);
  EXPECT_DOUBLE_EQ(along.y2, 24);
  // measured on its own, a stale box is replaced, not grown
  along.x1 = -1000;
  along.y2 = 1000;
  tm.MeasureText(*tm.vw, along, 0, false, false, "Arial");
  EXPECT_DOUBLE_EQ(along.x1, -4);
  EXPECT_DOUBLE_EQ(along.y2, 24);

  // an empty caption measures nothing: the box holds the points only, not the text measured
  // before it
  Tgob blank;
  blank.setType(obText);
  blank.xy = {{{5000, 500}, {5030, 500}}};
  blank.textheight = 10;
  tm.UpdateTextBounds(g);
  tm.UpdateTextBounds(blank);
  EXPECT_NEAR(blank.x1, 5000, 0.2);
  EXPECT_NEAR(blank.x2, 5030, 0.2);
  EXPECT_NEAR(blank.y2 - blank.y1, 0, 0.2);
}

// A text of no height, or a view with no canvas to measure on, leaves the object's box as its
// points give it
TEST_F(TextMan, NothingToMeasureLeavesTheBoxToThePoints) {
  TtextMan tm;
  tm.fontData->font = "Arial";
  Tgob g;
  g.setType(obText);
  g.xy = {{{1000, 500}}};
  g.textheight = 0;
  g.fcaption = "Long caption";
  tm.UpdateTextBounds(g);
  EXPECT_EQ(g.xy[0].size(), 1u);
  EXPECT_DOUBLE_EQ(g.x1, 1000);
  EXPECT_DOUBLE_EQ(g.x2, 1000);
  Tview bare;   // no canvas
  bare.setmp(1);
  g.textheight = 10;
  g.updateBounds();
  tm.MeasureText(bare, g, 0, false, false, "Arial");
  EXPECT_DOUBLE_EQ(g.x1, 1000);
  EXPECT_DOUBLE_EQ(g.x2, 1000);
  EXPECT_DOUBLE_EQ(g.y1, 500);
  EXPECT_DOUBLE_EQ(g.y2, 500);
}
