// The micro-style engine: objects' style codes, and lines, polygons, points and labels drawn
// by micro style, checked on their pixels.
#include "geometry/r_base_view.h"
#include "microstyle/r_raster.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "microstyle/r_style2_line.h"
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "raster/r_distband.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"
#include "with_services.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

class MicroEngine : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    ms = std::make_unique<TmicroStyle>("");
    bm.setSize(200, 120);
    bm.fill(clWhite);
    view.fbm = &bm;
    view.canvas = &bm.canvas();
    view.box = TRect{0, 0, 200, 120};
    // world units are pixels with y upward; 4 pixels a millimetre
    view.centrex = 100;
    view.centrey = 60;
    view.setppmm(4);
    view.setmp(1);
  }
  void TearDown() override {
    ms.reset();
    WithServices::TearDown();
  }
  Tgob& object(int32_t type, Txyvalues pts, Tpoints codes = {}) {
    gobs.push_back(std::make_unique<Tgob>());
    Tgob& g = *gobs.back();
    g.setType(type);
    g.xy = {pts};
    g.microstyle = codes;
    g.updateBounds();
    return g;
  }
  // the row of pixels at world y, as 0 (white) and 1 (anything else)
  std::string row(int y) const {
    std::string s;
    for (int x = 0; x < bm.width(); ++x) s += bm.pixel(x, 120 - y) == clWhite ? '0' : '1';
    return s;
  }
  int inked() const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) != clWhite;
    return n;
  }
  std::unique_ptr<TmicroStyle> ms;
  TDIBSection bm;
  Tview view;
  std::vector<std::unique_ptr<Tgob>> gobs;
};

}  // namespace

TEST_F(MicroEngine, StyleCodesOfObjects) {
  Tgob& line = object(obLine, {{0, 0}, {10, 0}});
  const int32_t d = ms->defaultValue(10001);
  EXPECT_EQ(ms->getvalue(line, 10001), d);
  ms->setvalue(line, 10001, d);
  EXPECT_TRUE(line.microstyle.empty());
  line.microstyle = {{1, 77}};
  ms->setvalue(line, 10001, d + 10);
  EXPECT_EQ(line.microstyle, (Tpoints{{2, 77}, {10001, d + 10}}));
  struct Case {
    int32_t type, stored;
  };
  for (Case c : {Case{obPoint, 20012}, Case{obLine, 10012}, Case{obPolygon, 12}, Case{obText, 30012}}) {
    Tgob& g = object(c.type, {{0, 0}});
    ms->setvalue(g, -11, 12);
    EXPECT_EQ(g.styleNumber, c.stored);
    EXPECT_EQ(ms->getvalue(g, -11), 12);
  }
  Tgob& text = object(obText, {{0, 0}});
  ms->setvalue(text, -3, 1234);
  EXPECT_DOUBLE_EQ(text.textrotation, 12.34);
  EXPECT_EQ(ms->getvalue(text, -3), 1234);
  // restoring a library style, and comparing with it
  TmicroLibrary& lib = *ms->microLibrary;
  TmicroLibraryItem& it = *lib.getItem(lib.add(obLine));
  it.setvalue(10001, d + 5);
  ms->restoreDefaults(it, line);
  EXPECT_TRUE(ms->isEqual(it, line));
  ms->setvalue(line, 10001, d + 6);
  EXPECT_FALSE(ms->isEqual(it, line));
  ms->restoreDefault(it, line, 10001);
  EXPECT_TRUE(ms->isEqual(it.uid, line));
  EXPECT_FALSE(ms->isEqual(12345u, line));
}

// Codes read and written over a set of objects and over a set of library items, the code
// forms of comparing and restoring a library style, and copying a style between objects.
TEST_F(MicroEngine, StyleCodesOverSetsAndLibraryStyles) {
  TgobArray set;
  Tgob& poly = *set.getItem(set.add(obPolygon, TpolyXyValues{{{0, 0}, {5, 0}, {5, 5}}}));
  Tgob& line = *set.getItem(set.add(obLine, TpolyXyValues{{{0, 0}, {5, 0}}}));
  const int32_t d = ms->defaultValue(10001);
  ms->setValues(set, 10001, d + 3);
  EXPECT_EQ(ms->getvalue(poly, 10001), d + 3);
  EXPECT_EQ(ms->getvalue(line, 10001), d + 3);
  EXPECT_FALSE(ms->isVarious(set, 10001));
  ms->setvalue(line, 10001, d);
  EXPECT_TRUE(ms->isVarious(set, 10001));

  // the style number from a text, modulo 10,000 first; not a number stores 0
  ms->setValues(set, -11, "10012");
  EXPECT_EQ(poly.styleNumber, 12);
  EXPECT_EQ(line.styleNumber, 10012);
  EXPECT_FALSE(ms->isVarious(set, -11));
  line.styleNumber = 20012;
  EXPECT_FALSE(ms->isVarious(set, -11));   // equal modulo 10,000
  poly.styleNumber = line.styleNumber = -1;
  EXPECT_TRUE(ms->isVarious(set, -11));
  ms->setValues(set, -11, "none");
  EXPECT_EQ(poly.styleNumber, 0);
  ms->setValues(set, -6, "Oak");
  ms->setValues(set, -7, "planted 1990");
  ms->setValues(set, -8, "broadleaf");
  EXPECT_EQ(ms->getCaption(line), "Oak");
  EXPECT_EQ(line.notes(), "planted 1990");
  EXPECT_EQ(poly.category(), "broadleaf");
  EXPECT_FALSE(ms->isVarious(set, -6));
  line.setNotes("other");
  EXPECT_TRUE(ms->isVarious(set, -7));
  TgobArray one;
  one.add(obLine, TpolyXyValues{{{0, 0}, {1, 1}}});
  EXPECT_FALSE(ms->isVarious(one, -11));
  TgobArray none;
  EXPECT_FALSE(ms->isVarious(none, 10001));

  // items: names, labels, numbers and values
  TmicroLibrary& lib = *ms->microLibrary;
  TmicroLibraryItem& a = *lib.getItem(lib.add(obLine));
  TmicroLibraryItem& b = *lib.getItem(lib.add(obLine));
  TmicroArray items;
  items.add(&a);
  items.add(&b);
  a.UserStyleNum = b.UserStyleNum = 4;
  EXPECT_FALSE(ms->isVarious(items, -11));
  b.UserStyleNum = -1;
  EXPECT_TRUE(ms->isVarious(items, -11));
  b.UserStyleNum = 4;
  for (int32_t code : {-12, -10, -9, -8, -7}) {
    a.name = b.name = a.legName = b.legName = a.legLabel = b.legLabel = a.category = b.category = "x";
    a.notes = b.notes = "x";
    EXPECT_FALSE(ms->isVarious(items, code)) << code;
    switch (code) {
      case -12: b.legName = "y"; break;
      case -10: b.legLabel = "y"; break;
      case -9: b.name = "y"; break;
      case -8: b.category = "y"; break;
      case -7: b.notes = "y"; break;
    }
    EXPECT_TRUE(ms->isVarious(items, code)) << code;
  }
  b.setvalue(10001, d + 9);
  EXPECT_TRUE(ms->isVarious(items, 10001));
  EXPECT_FALSE(ms->isVarious(TmicroArray{}, 10001));

  // restoring by uid: an item without codes leaves the single pair (1, uid); a code the item
  // lacks is taken off the object; a uid no item holds changes nothing
  ms->restoreDefaults(a.uid, line);
  EXPECT_EQ(line.microstyle, (Tpoints{{1, static_cast<int32_t>(a.uid)}}));
  EXPECT_TRUE(ms->isEqual(a.uid, line));
  ms->setvalue(line, 10001, d + 9);
  EXPECT_FALSE(ms->isEqual(a.uid, line, 10001));   // the item lacks it
  EXPECT_TRUE(ms->isEqual(b.uid, line, 10001));
  EXPECT_TRUE(ms->isEqual(b, line, 10001));
  EXPECT_FALSE(ms->isEqual(987654u, line, 10001));
  ms->restoreDefault(a.uid, line, 10001);
  EXPECT_EQ(ms->getvalue(line, 10001), d);
  ms->restoreDefault(b.uid, line, 10001);
  EXPECT_EQ(ms->getvalue(line, 10001), d + 9);
  const Tpoints before = line.microstyle;
  ms->restoreDefaults(987654u, line);
  ms->restoreDefault(987654u, line, 10001);
  EXPECT_EQ(line.microstyle, before);

  // copying a style: only between different objects of one type
  Tgob& other = *set.getItem(set.add(obLine, TpolyXyValues{{{0, 0}, {2, 0}}}));
  ms->inherit(line, other);
  EXPECT_EQ(other.microstyle, line.microstyle);
  poly.microstyle.clear();
  ms->inherit(line, poly);
  EXPECT_TRUE(poly.microstyle.empty());

  // clear keeps nothing of the last object's style and turns the borders back on
  ms->showBoundaries = false;
  ms->fsd->fmetres = true;
  ms->clear();
  EXPECT_TRUE(ms->showBoundaries);
  EXPECT_FALSE(ms->fsd->fmetres);
}

TEST_F(MicroEngine, DashedLinesRunTheirPatternInPixels) {
  // dash 2, gap 1 millimetre at 4 pixels a millimetre: 8 on, 4 off
  Tgob& g = object(obLine, {{10, 60}, {190, 60}}, {{10000, 21}, {10001, 25}, {10002, 200}, {10003, 100}});
  ms->Draw(view, g);
  const std::string r = row(60);
  const size_t first = r.find('1');
  ASSERT_NE(first, std::string::npos);
  std::vector<int> runs;
  char cur = r[first];
  int len = 0;
  for (size_t x = first; x < 185; ++x) {
    if (r[x] == cur) {
      ++len;
    } else {
      runs.push_back(len);
      cur = r[x];
      len = 1;
    }
  }
  ASSERT_GE(runs.size(), 6u);
  for (size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_NEAR(runs[i], i % 2 == 0 ? 8 : 4, 1) << i;
}

TEST_F(MicroEngine, TranslucentStrandsBlendOnceThroughTheMask) {
  // black at opacity 50 over white; the two segments cross at (100, 60)
  Tgob& g = object(obLine, {{20, 20}, {180, 100}, {180, 20}, {20, 100}}, {{10001, 50}, {10010, 50}});
  ms->Draw(view, g);
  EXPECT_EQ(bm.pixel(100, 60), RGB(128, 128, 128));
  EXPECT_EQ(bm.pixel(60, 120 - 40), RGB(128, 128, 128));
  // ghosted, every strand is the ghost colour
  bm.fill(clWhite);
  ms->ghost = true;
  Tgob& h = object(obLine, {{20, 60}, {180, 60}}, {{10001, 100}});
  ms->Draw(view, h);
  EXPECT_EQ(bm.pixel(100, 60), ms->ghostColour);
  // a line drawer without its engine ghosts in the engine's starting colour
  r_style2::TlineDraw alone;
  alone.ghost = true;
  EXPECT_EQ(alone.processColour(RGB(255, 0, 0)), ms->ghostColour);
}

// A row of marks at an opacity is drawn into the mask and blended once: the ticks of a centre
// effect at 50 % over white are grey, never black, and stand every effect spacing.
TEST_F(MicroEngine, TranslucentMarksBlendThroughTheMask) {
  Tgob& g = object(obLine, {{20, 60}, {180, 60}},
                   {{10000, 19}, {17901, 24}, {17902, 200}, {17903, 200}, {17906, 50}, {17907, 0}});
  ms->Draw(view, g);
  int grey = 0, black = 0;
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x) {
      grey += bm.pixel(x, y) == RGB(128, 128, 128);
      black += bm.pixel(x, y) == clBlack;
    }
  EXPECT_EQ(black, 0);
  EXPECT_GT(grey, 20 * 4);   // some twenty ticks of several pixels
  EXPECT_EQ(inked(), grey);
}

TEST_F(MicroEngine, ArrowHeadsAreNeverNarrowerThanTheLine) {
  // a 5 mm line (20 px) ending in a narrow head of size 2 mm: the head's base spans the line
  Tgob& g = object(obLine, {{20, 60}, {180, 60}}, {{10001, 500}, {12201, 5}, {12202, 200}});
  r_fancyStyle::TFancyStyleData probe;
  std::vector<std::pair<int32_t, int32_t>> v{{10001, 500}, {12201, 5}, {12202, 200}};
  probe.load(obLine, v);
  if (probe.lineD->finishEnd->endType != 5) GTEST_SKIP() << "finish-end codes differ";
  ms->Draw(view, g);
  // just inside the tip's base, the column is at least as tall as the line
  int tall = 0;
  for (int y = 0; y < 120; ++y) tall += bm.pixel(175, y) != clWhite;
  EXPECT_GE(tall, 19);
}

TEST_F(MicroEngine, VertexMarksAndBackLines) {
  r_style2::TlineDraw& ld = *ms->lineDraw;
  ld.fview = &view;
  ld.doVertices(Tpoints{{20, 20}, {100, 20}});
  EXPECT_EQ(bm.pixel(20, 20), RGB(255, 255, 0));
  EXPECT_EQ(bm.pixel(23, 20), RGB(255, 0, 0));
  EXPECT_EQ(bm.pixel(100, 20), RGB(255, 255, 0));
  // a back extra width of 0.01 millimetre still widens the back line by 2 pixels
  bm.fill(clWhite);
  Tgob& g = object(obLine, {{20, 60}, {180, 60}}, {{10001, 100}, {10006, 1}, {10011, 1}, {10008, 255}});
  r_fancyStyle::TFancyStyleData probe;
  std::vector<std::pair<int32_t, int32_t>> v(g.microstyle.size());
  for (size_t i = 0; i < v.size(); ++i) v[i] = {g.microstyle[i].x, g.microstyle[i].y};
  probe.load(obLine, v);
  if (!probe.lineD->base->withBackLine || probe.lineD->base->backextrawidth <= 0) GTEST_SKIP() << "back-line codes differ";
  ms->Draw(view, g);
  int tall = 0;
  for (int y = 0; y < 120; ++y) tall += bm.pixel(100, y) != clWhite;
  EXPECT_GE(tall, 6);
}

TEST_F(MicroEngine, PolygonFillsCoverTheirAreaAndBordersFollowTheOption) {
  // a 40 × 20 pixel square, solid, no border
  Tgob& g = object(obPolygon, {{50, 40}, {90, 40}, {90, 60}, {50, 60}, {50, 40}}, {{601, 1}, {602, 100}, {603, 255}});
  ms->showBoundaries = false;
  ms->Draw(view, g);
  EXPECT_NEAR(inked(), 800, 41);
  // border option 3: a dotted black outline and no fill for fill type 0
  bm.fill(clWhite);
  Tgob& e = object(obPolygon, {{50, 40}, {150, 40}, {150, 100}, {50, 100}, {50, 40}}, {{601, 0}});
  ms->showBoundaries = true;
  ms->borderOption = 3;
  ms->Draw(view, e);
  EXPECT_EQ(bm.pixel(100, 70), clWhite);
  const std::string r = row(40);
  const int on = static_cast<int>(std::count(r.begin(), r.end(), '1'));
  EXPECT_GT(on, 10);
  EXPECT_LT(on, 60);
  // without boundaries nothing at all
  bm.fill(clWhite);
  ms->showBoundaries = false;
  ms->Draw(view, e);
  EXPECT_EQ(inked(), 0);
}

// The symbol rows of a fill type 20 to 39 are drawn from the symbol set of the engine handed
// to the clipper with the fill; the rows of a fill's own settings from the set of the engine
// that uses the clipper. Without an engine there is no set: nothing is painted.
TEST_F(MicroEngine, SymbolRowsComeFromTheEnginesSet) {
  // an engine whose set holds no built-in symbols: rows drawn from it stay empty
  TmicroStyle bare("");
  bare.fsymbols->symbols.clear();
  TpolyClip clip;
  TpolyXyValues square{{{20, 20}, {180, 20}, {180, 100}, {20, 100}, {20, 20}}};
  ASSERT_TRUE(clip.Polygon(view, square, 20, 20, 180, 100));
  clip.FillWithSymbol(bm, 22, clBlack, 12, 20, 0, &bare);
  EXPECT_EQ(inked(), 0);
  r_fancyStyle::TFillData fd;
  fd.symbol->symbolType = 100;
  fd.symbol->size = 3;
  fd.symbol->spacing = 5;
  clip.ms = &bare;
  clip.FillWithSymbol(bm, fd);
  EXPECT_EQ(inked(), 0);
  clip.FillWithSymbol(bm, 22, clBlack, 12, 20, 0, ms.get());
  EXPECT_GT(inked(), 100);
  bm.fill(clWhite);
  clip.ms = ms.get();
  clip.FillWithSymbol(bm, fd);
  EXPECT_GT(inked(), 100);

  // a ghosted point hands the set back with its own colours, so later symbol rows still show
  ms->ghost = true;
  ms->Draw(view, object(obPoint, {{100, 60}}));
  ms->ghost = false;
  EXPECT_FALSE(ms->fsymbols->overrideColours);
  bm.fill(clWhite);
  clip.FillWithSymbol(bm, 22, clBlack, 12, 20, 0, ms.get());
  EXPECT_GT(inked(), 100);
}

// A panel's shadow halves each channel of what lies under it, rounded half to even (5 to 2,
// 7 to 4), and leaves the panel's own pixels to the panel.
TEST_F(MicroEngine, LabelShadowsHalveEachChannelRounded) {
  bm.fill(RGB(5, 7, 5));
  const TRect box = ms->doDrawLabel(bm, view.box,
                                    {.xi = 100, .yi = 60, .fontHt = 20, .backOption = 1, .shadow = 3, .backMargin = 50},
                                    {"Ab"}, nullptr);
  ASSERT_LT(box.right, 190);
  EXPECT_EQ(bm.pixel(box.right + 1, box.bottom + 1), RGB(2, 4, 2));
  EXPECT_EQ(bm.pixel(box.left + 2, box.top + 2), clWhite);   // in the margin
}

// A centre band is as wide as its width in pixels of the view, magnification included: 1 mm
// at 4 pixels a millimetre, magnified twice, is 8 pixels.
TEST_F(MicroEngine, CentreBandsTakeTheViewsMagnification) {
  view.magnify = 2;
  Tgob& g = object(obLine, {{20, 60}, {180, 60}}, {{10000, 19}, {17901, 20}, {17902, 100}});
  ms->Draw(view, g);
  int rows = 0;
  for (int y = 0; y < bm.height(); ++y) rows += bm.pixel(100, y) != clWhite;
  EXPECT_EQ(rows, 8);
}

// A side strand stands half the base's width beside it, in the view's own pixels: a legend
// drawn for another map scale moves it no further (the style is in millimetres).
TEST_F(MicroEngine, SideStrandsStandHalfTheBaseAwayAtALegendScale) {
  r_style2::TlineDraw& ld = *ms->lineDraw;
  r_fancyStyle::TFancyLineData style;
  style.base->linetype = lineSolid;
  style.base->width = 4;   // 16 pixels: the left strand 8 pixels north of the line
  style.left->linetype = lineSolid;
  style.left->width = 0.25;
  style.left->colour = RGB(255, 0, 0);
  for (double legend : {0.0, 8000.0}) {
    SCOPED_TRACE(legend);
    bm.fill(clWhite);
    scaleForLegend = legend;
    ld.Draw(view, Txyvalues{{20, 60}, {180, 60}}, false, style);
    scaleForLegend = 0;
    int redRow = -1;
    for (int y = 0; y < bm.height(); ++y)
      if (bm.pixel(100, y) == RGB(255, 0, 0)) redRow = y;
    EXPECT_NEAR(redRow, 60 - 8, 1);
  }
}

TEST_F(MicroEngine, PointsWithoutSymbolShowOnlyWhenForced) {
  Tgob& p = object(obPoint, {{100, 60}}, {{8101, 1000}});
  p.symbolMultiply = 0;
  ms->Draw(view, p);
  EXPECT_TRUE(p.isNoSymbol);
  EXPECT_EQ(p.symbolMultiply, 100);
  EXPECT_EQ(inked(), 0);
  ms->forcedColour = RGB(255, 0, 0);
  ms->Draw(view, p);
  EXPECT_GT(inked(), 0);
}

TEST_F(MicroEngine, LabelsAndSplitCircles) {
  Tgob& g = object(obPolygon, {{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}});
  struct Case {
    double hectares;
    const char *whole, *fraction;
  };
  for (Case c : {Case{12.5, "12", ".50"}, Case{3.05, "3", ".05"}, Case{0.9, "0", ".90"}}) {
    g.farea = c.hectares * 10000;
    ms->DrawCircleLabel(view, g, "Oak", 3, true);
    EXPECT_EQ(ms->lastCircleWhole, c.whole);
    EXPECT_EQ(ms->lastCircleFraction, c.fraction);
  }
  // the anchor, font height and justifications of every label here
  auto at = [](TmicroStyle::TlabelDrawing d) {
    d.xi = 100;
    d.yi = 60;
    d.fontHt = 20;
    d.hJustify = d.vJustify = 6;
    d.arrowType = 8;
    return d;
  };
  // a hidden panel draws nothing and answers an empty box
  bm.fill(clWhite);
  const TRect none = ms->doDrawLabel(bm, view.box, at({.backOption = 6}), {"x"}, &g);
  EXPECT_EQ(none, (TRect{0, 0, 0, 0}));
  EXPECT_EQ(inked(), 0);
  // two lines 20 pixels high make a block of round(1.3 × 20) + 20
  const TRect two = ms->doDrawLabel(bm, view.box, at({.backOption = 0}), {"Ab", "Cd"}, &g);
  EXPECT_EQ(two.bottom - two.top, 46);
  // measuring only leaves the picture alone
  bm.fill(clWhite);
  ms->measureOnly = true;
  ms->doDrawLabel(bm, view.box, at({.backOption = 1, .backColour = RGB(0, 0, 255), .backMargin = 20}), {"Ab"}, &g);
  EXPECT_EQ(inked(), 0);
  ms->measureOnly = false;
  // a panel of opacity 0 changes no pixel of the background
  ms->doDrawLabel(bm, view.box, at({.backOption = 1, .backColour = RGB(0, 0, 255), .opacity = 0, .backMargin = 20}),
                  {""}, &g);
  EXPECT_EQ(inked(), 0);
}

// A circle label blends its back colour at the panel's opacity inside its radius only, and is
// outlined with the arrow's line width.
TEST_F(MicroEngine, CirclePanelsBlendInsideTheirRadius) {
  Tgob& g = object(obPolygon, {{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}});
  const TmicroStyle::TlabelDrawing circle{.xi = 100, .yi = 60, .fontHt = 12, .backOption = 4, .opacity = 50};
  bm.fill(clBlack);
  bm.canvas().font.color = clBlack;
  ms->doDrawLabel(bm, view.box, circle, {"Oak"}, &g);
  // below the text, inside the radius of 24: half way from black to white
  EXPECT_EQ(bm.pixel(100, 60 + 18), RGB(128, 128, 128));
  // in the corner of the box, outside the radius: untouched
  EXPECT_EQ(bm.pixel(100 - 22, 60 - 22), clBlack);
  for (const int width : {1, 7}) {
    bm.fill(clWhite);
    TmicroStyle::TlabelDrawing d = circle;
    d.opacity = 100;
    d.arrowLinewidth = width;
    ms->doDrawLabel(bm, view.box, d, {"Oak"}, &g);
    int ink = 0;   // across the circle's left edge on the middle row
    for (int x = 100 - 24 - 6; x < 100 - 24 + 6; ++x) ink += bm.pixel(x, 60) != clWhite;
    EXPECT_GE(ink, width);
    EXPECT_LE(ink, width + 1);
  }
}

// A "|" in a caption breaks its lines; a trailing one adds no empty line. A label of a line
// object with a label mode points no arrow along the line.
TEST_F(MicroEngine, CaptionBarsAndLineLabelArrows) {
  Tgob& g = object(obPolygon, {{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}});
  TRect one, trailing, two;
  ASSERT_TRUE(ms->DrawLabel(view, g, "Ab", one));
  ASSERT_TRUE(ms->DrawLabel(view, g, "Ab|", trailing));
  ASSERT_TRUE(ms->DrawLabel(view, g, "Ab|Cd", two));
  const int h = one.bottom - one.top;
  EXPECT_EQ(trailing.bottom - trailing.top, h);
  EXPECT_GT(two.bottom - two.top, h);
  {
    bm.fill(clWhite);
    Tgob& l = object(obLine, {{20, 60}, {180, 60}});
    l.symbolMultiply = 1;   // at the chosen percentage, not turned
    l.tipx = 30;
    l.tipType = 1;
    TRect box;
    ASSERT_TRUE(ms->DrawLabel(view, l, "Ab", box));
    int outside = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        outside += (x < box.left - 1 || x > box.right + 1 || y < box.top - 1 || y > box.bottom + 1) &&
                   bm.pixel(x, y) != clWhite;
    EXPECT_EQ(outside, 0);
  }
}

// A turned label's panel is its box turned about the anchor: a wide label turned a quarter
// stands upright; the box answered is the unturned one.
TEST_F(MicroEngine, TurnedLabelsTurnTheirPanel) {
  Tgob& g = object(obPolygon, {{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}});
  const TColor blue = RGB(0, 0, 255);
  // the width and height of the blue pixels' extent
  auto extent = [&](bool down) {
    int lo = 1000, hi = -1;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x)
        if (bm.pixel(x, y) == blue) {
          lo = std::min(lo, down ? y : x);
          hi = std::max(hi, down ? y : x);
        }
    return hi - lo + 1;
  };
  int across[2] = {0, 0}, down[2] = {0, 0};
  TRect boxes[2];
  for (const int turned : {0, 1}) {
    bm.fill(clWhite);
    boxes[turned] = ms->doDrawLabel(bm, view.box,
                                    {.xi = 100,
                                     .yi = 60,
                                     .fontHt = 12,
                                     .hJustify = 6,
                                     .vJustify = 6,
                                     .backOption = 1,
                                     .backColour = blue,
                                     .backMargin = 20,
                                     .arrowType = 8,
                                     .rotation = turned ? 3.14159265358979323846 / 2 : 0},
                                    {"Woodland"}, &g);
    across[turned] = extent(false);
    down[turned] = extent(true);
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  const int w = boxes[0].right - boxes[0].left, h = boxes[0].bottom - boxes[0].top;
  ASSERT_GT(w, 2 * h);
  EXPECT_NEAR(across[0], w, 1);
  EXPECT_NEAR(down[0], h, 1);
  EXPECT_NEAR(down[1], w, 2);   // the panel's length now runs down the picture
  EXPECT_NEAR(across[1], h, 2);
}

// The region left out of an arrow hides every part of it, its head included.
TEST_F(MicroEngine, ArrowsLeaveTheLabelOut) {
  const std::vector<TPoint> label{{90, 40}, {130, 40}, {130, 80}, {90, 80}};
  ms->doDrawArrow(bm, 20, 60, 100, 60, 5, clBlack, 16, 1, &label);
  int inside = 0, before = 0;
  for (int y = 40; y < 80; ++y)
    for (int x = 90; x < 130; ++x) inside += bm.pixel(x, y) != clWhite;
  for (int x = 20; x < 85; ++x) before += bm.pixel(x, 60) != clWhite;
  EXPECT_EQ(inside, 0);
  EXPECT_GE(before, 60);
  EXPECT_NE(bm.pixel(88, 60), clWhite);   // the dot's left part, outside the label
  EXPECT_FALSE(bm.canvas().hasClip());
}

// An arrow puts the brush's colour back, solid whatever the head left it (an open ring leaves
// it clear), so that a fill drawn after it is filled.
TEST_F(MicroEngine, AnArrowPutsTheBrushBackSolidInItsColour) {
  TCanvas& cv = bm.canvas();
  const TColor yellow = RGB(255, 255, 0);
  for (int type : {1, 3, 4, 5, 6}) {
    cv.brush.style = TBrushStyle::bsSolid;
    cv.brush.color = yellow;
    ms->doDrawArrow(bm, 20, 60, 100, 60, type, clBlack, 16, 1, nullptr);
    EXPECT_EQ(cv.brush.color, yellow) << type;
    EXPECT_EQ(cv.brush.style, TBrushStyle::bsSolid) << type;
  }
  cv.rectangle(20, 80, 60, 110);
  EXPECT_EQ(bm.pixel(40, 95), yellow);
}

// A label of empty lines, or of a style whose captions are hidden, only places itself at the
// object's seed; one below two pixels high is not drawn. None of them inks the picture.
TEST_F(MicroEngine, LabelsThatOnlyPlaceThemselves) {
  TgobArray list;
  Tgob& g = *list.getItem(list.add(obPolygon, TpolyXyValues{{{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}}}));
  TRect box{1, 1, 2, 2};
  ms->lastInx = TPoint{-1, -1};
  EXPECT_FALSE(ms->DrawLabel(view, g, std::vector<std::string>{"", ""}, box));
  EXPECT_EQ(box, (TRect{0, 0, 0, 0}));
  EXPECT_GT(ms->lastInx.x, 60);   // the seed inside the polygon, in screen pixels
  EXPECT_LT(ms->lastInx.x, 140);
  EXPECT_GT(ms->lastInx.y, 120 - 90);
  EXPECT_LT(ms->lastInx.y, 120 - 30);
  view.setppmm(0.1);   // a label some tenths of a pixel high
  EXPECT_FALSE(ms->DrawLabel(view, g, "Oak", box));
  EXPECT_EQ(inked(), 0);
}

// An outlined callout traces its panel and its wedge down to the tip; the pen of an outline
// is a tenth of the text height, rounded; the canvas font ends at the program's own.
TEST_F(MicroEngine, CalloutOutlineAndTheCanvasLeftBehind) {
  Tgob& g = object(obPolygon, {{60, 30}, {140, 30}, {140, 90}, {60, 90}, {60, 30}});
  for (const bool callout : {false, true}) {
    bm.fill(clWhite);
    TCanvas& cv = bm.canvas();
    cv.font.color = clBlack;
    cv.font.name = "Nowhere Sans";
    cv.font.height = -41;
    const TRect box = ms->doDrawLabel(bm, view.box,
                                      {.xi = 100,
                                       .yi = 30,
                                       .fontHt = 15,
                                       .hJustify = 6,
                                       .vJustify = 6,
                                       .backOption = 2,
                                       .backMargin = 10,
                                       .arrowy = 50,
                                       .arrowType = callout ? 7 : 8,
                                       .arrowLinewidth = 1},
                                      {"Oak"}, &g);
    ASSERT_LT(box.bottom + 10, 80);
    int below = 0;   // ink between the panel and the tip
    for (int y = box.bottom + 3; y < 78; ++y)
      for (int x = 0; x < bm.width(); ++x) below += bm.pixel(x, y) != clWhite;
    if (callout) {
      EXPECT_GT(below, 20);
      int nearTip = 0;
      for (int y = 70; y < 80; ++y)
        for (int x = 95; x <= 105; ++x) nearTip += bm.pixel(x, y) != clWhite;
      EXPECT_GT(nearTip, 0);
    } else {
      EXPECT_EQ(below, 0);
    }
    EXPECT_EQ(cv.pen.width, 2);   // 15 / 10 = 1.5, to even
    TFont standard;
    standard.setSize(os->fontsize());
    EXPECT_EQ(cv.font.height, standard.height);
    EXPECT_EQ(cv.font.name, os->fontname());
    EXPECT_EQ(cv.font.color, clBlack);
  }
}

TEST_F(MicroEngine, PreviewsDrawInsideTheirBox) {
  TmicroLibrary& lib = *ms->microLibrary;
  for (int32_t type : {obPolygon, obLine, obPoint, obText}) {
    TmicroLibraryItem& it = *lib.getItem(lib.add(type));
    bm.fill(clWhite);
    bm.canvas().brush.color = clWhite;
    ms->DrawPreview(bm.canvas(), TRect{40, 30, 120, 70}, 4, it);
    int inside = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x)
        if (bm.pixel(x, y) != clWhite) (x >= 40 && x < 120 && y >= 30 && y < 70 ? inside : outside)++;
    EXPECT_GT(inside, 0) << type;
    EXPECT_EQ(outside, 0) << type;
    // a box without area (as a list row squeezed to nothing gives) shows nothing
    bm.fill(clWhite);
    for (const TRect& none : {TRect{40, 30, 40, 70}, TRect{120, 70, 40, 30}})
      ms->DrawPreview(bm.canvas(), none, type, it.codes, "", 4, false, 1);
    int drawn = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) drawn += bm.pixel(x, y) != clWhite;
    EXPECT_EQ(drawn, 0) << type;
  }
}

// The preview's vertices are world positions, y upward: a point's symbol stands two thirds up
// the box, a zigzag line climbs to the top at its second vertex.
TEST_F(MicroEngine, PreviewShapesStandWithYUpward) {
  TmicroLibrary& lib = *ms->microLibrary;
  const TRect box{0, 0, 90, 60};
  // the mean row of the ink in the box
  auto inkRow = [&](int32_t type, const Tpoints& codes) {
    bm.fill(clWhite);
    bm.canvas().brush.color = clWhite;
    ms->DrawPreview(bm.canvas(), box, type, codes, "", 4, true, 1);
    double rows = 0;
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        if (bm.pixel(x, y) != clWhite) {
          rows += y;
          ++n;
        }
    return n ? rows / n : -1.0;
  };
  const TmicroLibraryItem& point = *lib.getItem(lib.add(obPoint));
  const double p = inkRow(obPoint, point.codes);
  ASSERT_GE(p, 0);
  EXPECT_NEAR(p, 60 / 3.0, 4) << "a point's symbol stands at world height 2H/3";
  // a zigzag (line.symbol.spacing type 1): its second vertex (m + A, H − m), with m = 4 and
  // A = 27, is the line's top corner on the box's fourth row
  TmicroLibraryItem& line = *lib.getItem(lib.add(obLine));
  line.setvalue(18116, 1);
  ASSERT_GE(inkRow(obLine, line.codes), 0);
  int topRow = box.bottom;
  for (int y = box.top; y < box.bottom && topRow == box.bottom; ++y)
    for (int x = 25; x < 37; ++x)
      if (bm.pixel(x, y) != clWhite) topRow = y;
  EXPECT_LE(topRow, 8);
}

TEST_F(MicroEngine, LegendTitleAndEntries) {
  TmicroLibrary& lib = *ms->microLibrary;
  EXPECT_EQ(ms->measureLegendTitle(lib, 4), 0);
  lib.legTitle = "Key";
  lib.legTitleSize = 3.5;
  lib.legSpace = 1;
  // round(3.5 × 1.7 × 4) + px(1)
  EXPECT_EQ(ms->measureLegendTitle(lib, 4), 24 + 4);
  TDIBSection paper(400, 200);
  paper.fill(clWhite);
  EXPECT_EQ(ms->DrawlegendTitle(paper.canvas(), 0, 0, lib, 4), 28);
  TmicroLibraryItem& it = *lib.getItem(lib.add(obPolygon));
  it.name = "Broadleaf woodland";
  const int index = lib.IndexOf(&it);
  paper.fill(clWhite);
  ms->DrawLegendItem(paper.canvas(), 0, 0, lib, index, 4);
  int patch = 0, text = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x)
      if (paper.pixel(x, y) != clWhite) (x < 80 ? patch : text)++;
  EXPECT_GT(patch, 0);
  EXPECT_GT(text, 0);
  // measuring leaves the canvas in the legend font at the size it had
  lib.legFont = "Serif";
  paper.canvas().font.name = "Sans";
  paper.canvas().font.setSize(9);
  const int height = paper.canvas().font.height;
  EXPECT_GT(ms->LegendItemMinHeight(paper.canvas(), lib, index, 4), 0);
  EXPECT_EQ(paper.canvas().font.name, "Serif");
  EXPECT_EQ(paper.canvas().font.height, height);
  EXPECT_EQ(ms->ScreenLegendItemHeight(paper.canvas(), 200, &it), os->gp(32));
  EXPECT_EQ(ms->ScreenLegendItemHeight(paper.canvas(), 200, nullptr), 0);
}

// Notes stand below the entry's name, each "|" starting a line of its own: the drawn notes
// reach further down, and the least height grows, than the same words on one line.
TEST_F(MicroEngine, LegendNotesBreakAtBars) {
  TmicroLibrary& lib = *ms->microLibrary;
  TmicroLibraryItem& it = *lib.getItem(lib.add(obPolygon));
  it.name = "Broadleaf woodland";
  const int index = lib.IndexOf(&it);
  TDIBSection paper(400, 200);
  struct Drawn {
    int lowestTextRow, least;
  };
  auto draw = [&](const std::string& notes) {
    it.notes = notes;
    paper.fill(clWhite);
    ms->DrawLegendItem(paper.canvas(), 0, 0, lib, index, 4);
    Drawn d{-1, ms->LegendItemMinHeight(paper.canvas(), lib, index, 4)};
    // right of the 80-pixel patch
    for (int y = 0; y < 200; ++y)
      for (int x = 82; x < 400; ++x)
        if (paper.pixel(x, y) != clWhite) d.lowestTextRow = y;
    return d;
  };
  const Drawn one = draw("planted fenced"), two = draw("planted|fenced");
  ASSERT_GT(one.lowestTextRow, 0);
  EXPECT_GT(two.lowestTextRow, one.lowestTextRow + 3);
  EXPECT_GT(two.least, one.least + 3);
}

TEST_F(MicroEngine, ScreenListEntryShowsSelectionNumberOrderAndCategories) {
  TmicroLibrary& lib = *ms->microLibrary;
  TmicroLibraryItem& it = *lib.getItem(lib.add(obPolygon));
  it.name = "Mixed broadleaf";
  it.notes = "planted 2026|fenced";
  it.category = "woodland|new";
  it.UserStyleNum = 12;
  it.unique = false;
  it.setvalue(20013, 3);
  TDIBSection list(360, 140);
  list.canvas().font.setSize(20);
  const int h = ms->ScreenLegendItemHeight(list.canvas(), 200, &it);
  // measuring the notes leaves the canvas at their size
  {
    TFont notes;
    notes.setSize(os->fontsize(7));
    EXPECT_EQ(list.canvas().font.height, notes.height);
  }
  // order and categories each add a line below the preview's 32
  EXPECT_GE(h, os->gp(32) + os->gp(12) + os->gp(12));
  const TRect box{0, 0, 360, std::min(h, 140)};
  // text is smoothed: count pixels in which one channel stands well above the other two
  // (TColor holds red in its low byte)
  auto count = [&](int channel) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = 0; x < 360; ++x) {
        const TColor c = list.pixel(x, y);
        const int v[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
        n += v[channel] >= 180 && v[(channel + 1) % 3] <= 110 && v[(channel + 2) % 3] <= 110;
      }
    return n;
  };
  const int red = 0, blue = 2;
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    list.fill(clBlack);
    ms->DrawScreenLegendItem(list.canvas(), box, 200, selected, false, it);
    const TColor back = selected ? Tos::FadeColour(0xEAC8AC, clWhite, 70) : clWhite;
    EXPECT_EQ(list.pixel(box.right - 2, box.top + 1), back);
    EXPECT_EQ(list.pixel(box.right / 2, box.bottom - 1), static_cast<TColor>(0xF0F0F0));
    // the style number is red when the style is not unique; categories are blue
    EXPECT_GT(count(red), 0);
    EXPECT_GT(count(blue), 0);
  }
  it.unique = true;
  list.fill(clBlack);
  ms->DrawScreenLegendItem(list.canvas(), box, 200, false, false, it);
  EXPECT_EQ(count(red), 0);
  EXPECT_GT(count(blue), 0);
}

TEST_F(MicroEngine, EngineWritesItsStylesFileBackUnlessReadOnly) {
  const std::string styles = data->file("lib.styles"), other = data->file("lib.legend"), ro = data->file("ro.styles");
  for (const std::string& f : {styles, other, ro}) {
    TmicroStyle engine(f);
    engine.readOnly = f == ro;
    engine.microLibrary->add(obLine);
  }
  EXPECT_TRUE(Tos::FileExists(styles));
  EXPECT_FALSE(Tos::FileExists(other));
  EXPECT_FALSE(Tos::FileExists(ro));
  TmicroStyle again(styles);
  EXPECT_EQ(again.microLibrary->getcount(), 5);
}

TEST_F(MicroEngine, LineLabelsTurnToReadAndStandOff) {
  Tgob& back = object(obLine, {{150, 60}, {50, 60}});
  back.symbolMultiply = 3;
  back.tipx = 50;
  const double b = ms->getLineLabelRotation(back);
  EXPECT_NEAR(std::cos(b), 1, 1e-9);
  EXPECT_NEAR(std::sin(b), 0, 1e-9);
  EXPECT_DOUBLE_EQ(back.seedx, 100);
  // mode 10050: set off by half the label height to one side, the arrow back to the line
  Tgob& off = object(obLine, {{50, 60}, {150, 60}});
  off.symbolMultiply = 10050;
  off.tipx = 50;
  double x = 0, y = 0;
  ms->getLabelXY(view, off, x, y, 1, 20);
  EXPECT_NEAR(x, 100, 1e-9);
  EXPECT_NEAR(std::fabs(y - 60), 10, 1e-9);
  EXPECT_NEAR(std::hypot(ms->lineX, ms->lineY), 10, 1e-9);
  EXPECT_NEAR(y + ms->lineY, 60, 1e-9);
}

namespace {
// the centres of the runs of a colour along a pixel row
std::vector<int> runCentres(const TDIBSection& bm, int y, TColor c) {
  std::vector<int> out;
  int start = -1;
  for (int x = 0; x <= bm.width(); ++x) {
    const bool on = x < bm.width() && bm.pixel(x, y) == c;
    if (on && start < 0) start = x;
    if (!on && start >= 0) {
      out.push_back((start + x - 1) / 2);
      start = -1;
    }
  }
  return out;
}
}  // namespace

// Symbols at a spacing: a row centred on the line, starting at 0 when the line is a whole
// number of half periods long, two symbols alternating with their own spacings, and the
// random spacing alike at every draw.
TEST_F(MicroEngine, SymbolsAlongALineAtASpacing) {
  r_style2::TlineDraw& ld = *ms->lineDraw;
  ld.fview = &view;
  r_fancyStyle::TFancyLineData style;
  r_fancyStyle::TSymbolData& first = *style.symbol;
  first.symbolType = 3;   // solid square
  first.colour = RGB(255, 0, 0);
  first.size = 1;         // 4 pixels
  first.spacing = 5;      // 20 pixels
  first.spacingType = 0;
  style.symbol2->symbolType = 1000;
  const TColor red = RGB(255, 0, 0), blue = RGB(0, 0, 255);

  struct Case {
    int length;
    std::vector<int> centres;
  };
  for (const Case& k : {Case{160, {20, 40, 60, 80, 100, 120, 140, 160, 180}},
                        Case{150, {25, 45, 65, 85, 105, 125, 145, 165}}}) {
    bm.fill(clWhite);
    ld.doSymbols(Tpoints{{20, 60}, {20 + k.length, 60}}, style);
    const std::vector<int> got = runCentres(bm, 60, red);
    ASSERT_EQ(got.size(), k.centres.size()) << k.length;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], k.centres[i], 1) << k.length << " " << i;
  }

  // a second symbol 40 pixels on: red, 20 on blue, 40 on red, ...; the row of 160 pixels is
  // 5 1/3 half periods long, so it starts 5 pixels in
  r_fancyStyle::TSymbolData& second = *style.symbol2;
  second.symbolType = 3;
  second.colour = blue;
  second.size = 1;
  second.spacing = 10;
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{20, 60}, {180, 60}}, style);
  const std::vector<int> reds = runCentres(bm, 60, red), blues = runCentres(bm, 60, blue);
  ASSERT_EQ(reds.size(), 3u);
  ASSERT_EQ(blues.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(reds[i], 25 + 60 * i, 1) << i;
    EXPECT_NEAR(blues[i], 45 + 60 * i, 1) << i;
  }
  // a second symbol of spacing 0 stands on the spot of the first symbol before it, which the
  // next first symbol covers: red every 20 pixels (160 pixels are 8 periods, so the row starts
  // on the line's start and ends on its end), no blue to be seen
  second.spacing = 0;
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{20, 60}, {180, 60}}, style);
  const std::vector<int> onSpots = runCentres(bm, 60, red);
  ASSERT_EQ(onSpots.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(onSpots[i], 20 + 20 * i, 1) << i;
  EXPECT_TRUE(runCentres(bm, 60, blue).empty());
  second.spacing = 10;

  // spacings varied at random draw on from the program's random sequence as it stands: the
  // same from the same seed, others from where the last draw left it, and they do vary
  first.spacingType = 100;
  style.symbol2->symbolType = 1000;
  bm.fill(clWhite);
  setRandSeed(5);
  ld.doSymbols(Tpoints{{10, 60}, {190, 60}}, style);
  const std::vector<int> once = runCentres(bm, 60, red);
  bm.fill(clWhite);
  setRandSeed(5);
  ld.doSymbols(Tpoints{{10, 60}, {190, 60}}, style);
  EXPECT_EQ(runCentres(bm, 60, red), once);
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{10, 60}, {190, 60}}, style);
  EXPECT_NE(runCentres(bm, 60, red), once);
  ASSERT_GE(once.size(), 3u);
  std::set<int> gaps;
  for (size_t i = 1; i < once.size(); ++i) gaps.insert(once[i] - once[i - 1]);
  EXPECT_GT(gaps.size(), 1u);

  // another spacing type draws none
  first.spacingType = 2;
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{20, 60}, {180, 60}}, style);
  EXPECT_EQ(inked(), 0);
}

// Symbols at the vertices, turned by the alignment: upright, or along the line (from the
// previous to the next vertex at a bend); alignment 3 draws none, nor does a single point.
TEST_F(MicroEngine, SymbolsAtTheVerticesTurnWithTheLine) {
  r_style2::TlineDraw& ld = *ms->lineDraw;
  ld.fview = &view;
  r_fancyStyle::TFancyLineData style;
  r_fancyStyle::TSymbolData& s = *style.symbol;
  s.symbolType = 3;
  s.colour = RGB(255, 0, 0);
  s.size = 3;   // 12 pixels
  s.spacingType = 1;
  style.symbol2->symbolType = 1000;
  const TColor red = RGB(255, 0, 0);
  const Tpoints bend{{30, 30}, {100, 30}, {170, 100}};

  // the width of the symbol at the bend along a row, dy below its centre
  auto widthAtBend = [&](int dy) {
    int w = 0;
    for (int x = 80; x < 120; ++x) w += bm.pixel(x, 30 + dy) == red;
    return w;
  };
  s.alignment = 0;
  ld.doSymbols(bend, style);
  EXPECT_GE(widthAtBend(0), 10);
  EXPECT_LE(widthAtBend(0) - widthAtBend(5), 1);   // a square keeps its width
  for (const TPoint& p : bend) {
    EXPECT_EQ(bm.pixel(p.x, p.y), red) << p.x;
    EXPECT_EQ(bm.pixel(p.x + 4, p.y + 4), red) << p.x;   // an upright square's corner
  }
  EXPECT_EQ(runCentres(bm, 30, red).size(), 2u);

  // along the line: square at the ends (the line runs along the axes there), a diamond at
  // the bend, which turns by 45 degrees
  s.alignment = 2;
  bm.fill(clWhite);
  ld.doSymbols(bend, style);
  EXPECT_EQ(bm.pixel(30 + 4, 30 + 4), red);
  EXPECT_EQ(bm.pixel(100, 30), red);
  EXPECT_NE(bm.pixel(100 + 4, 30 + 4), red);
  EXPECT_GE(widthAtBend(0) - widthAtBend(5), 5);   // a diamond narrows away from its middle row

  // with a second symbol they alternate over the symbols placed: a first vertex with no
  // direction (the line starts on itself) takes no turn, so red, blue, red follow it
  const TColor blue = RGB(0, 0, 255);
  style.symbol2->symbolType = 3;
  style.symbol2->colour = blue;
  style.symbol2->size = 3;
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{30, 60}, {30, 60}, {100, 60}, {170, 60}}, style);
  EXPECT_EQ(bm.pixel(30, 60), red);
  EXPECT_EQ(bm.pixel(100, 60), blue);
  EXPECT_EQ(bm.pixel(170, 60), red);
  style.symbol2->symbolType = 1000;

  s.alignment = 3;
  bm.fill(clWhite);
  ld.doSymbols(bend, style);
  EXPECT_EQ(inked(), 0);
  s.alignment = 0;
  bm.fill(clWhite);
  ld.doSymbols(Tpoints{{50, 50}}, style);
  EXPECT_EQ(inked(), 0);
}

// Lines whose strokes are laid on the calling thread (into the picture and into the mask of
// translucent strands) against the same lines stroked by the painter throughout: random
// polylines, some running out of the picture, over a ground of many colours, in styles that
// take every stroking path of the line drawer (back line, dashes, ends, strands, edge marks,
// the shaded band stroked width by width, opacity).
TEST_F(MicroEngine, LinesStrokedHereAreThePaintersPixels) {
  // the band stroked width by width, whatever the test's end
  const SwitchGuard keepBand(bandByDistance(), setBandByDistance);
  setBandByDistance(false);
  const std::vector<Tpoints> styles = {
      // dash-dot base over a back line, left and right strands, a shaded band, opacity 60
      {{10000, 23}, {10001, 60}, {10011, 1}, {10006, 60}, {10008, 0xC0C0C0}, {10010, 60}, {13000, 20}, {12000, 20},
       {15901, 21}, {15902, 150}, {15907, 0x008000}},
      // dashed base at opacity 40 with arrow ends, a dotted left strand
      {{10000, 21}, {10001, 80}, {10002, 300}, {10003, 100}, {10010, 40}, {11701, 3}, {11702, 250}, {12201, 5},
       {12202, 200}, {13000, 22}, {13001, 30}},
      // a solid opaque base, a right strand line at opacity 70, a shaded band on the left
      {{10000, 20}, {10001, 120}, {15901, 20}, {15902, 60}, {15906, 70}, {15907, 0x0000C0}, {16901, 21},
       {16902, 200}, {16907, 0xC08000}},
      // dash-dot-dot base over a wide back line, translucent; ticks along the right
      {{10000, 24}, {10001, 40}, {10010, 75}, {10011, 1}, {10006, 150}, {10008, 0x808080}, {15901, 24},
       {15902, 100}, {15903, 200}},
  };
  std::mt19937 rng(41);
  const int64_t limit = smallFillPixels();
  int64_t inked = 0;
  for (int round = 0; round < 48; ++round) {
    Txyvalues pts;
    double x = 20 + rng() % 160, y = 15 + rng() % 90;
    const int n = 2 + static_cast<int>(rng() % 8), step = round % 4 == 3 ? 90 : 40;
    for (int i = 0; i < n; ++i) {
      pts.push_back({x, y});
      x += static_cast<int>(rng() % (2 * step + 1)) - step;
      y += static_cast<int>(rng() % (2 * step + 1)) - step;
    }
    Tgob& g = object(obLine, pts, styles[round % styles.size()]);
    TDIBSection pictures[2] = {TDIBSection(200, 120), TDIBSection(200, 120)};
    for (int here = 0; here < 2; ++here) {
      setSmallFillPixels(here ? int64_t{1} << 40 : 0);
      for (int yy = 0; yy < 120; ++yy)
        for (int xx = 0; xx < 200; ++xx) bm.setPixel(xx, yy, static_cast<TColor>((xx * 9 + yy * 17 + round) * 0x010307 & 0xFFFFFF));
      ms->Draw(view, g);
      pictures[here] = bm;
    }
    setSmallFillPixels(limit);
    for (int yy = 0; yy < 120; ++yy)
      for (int xx = 0; xx < 200; ++xx) {
        ASSERT_EQ(pictures[1].pixel(xx, yy), pictures[0].pixel(xx, yy)) << "round " << round << " pixel " << xx << "," << yy;
        inked += pictures[0].pixel(xx, yy) != static_cast<TColor>((xx * 9 + yy * 17 + round) * 0x010307 & 0xFFFFFF);
      }
  }
  EXPECT_GT(inked, 30000);
}

// The shaded band worked out from the distances against the band stroked width by width, in
// the line styles above that have one (a band 12 pixels wide on the right, and one 16 wide on
// the left over a translucent strand): the same random lines over the same ground. A pixel
// whose centre lies near the edge between two of the band's strokes may take the other
// stroke's grey, one step of the band: its colour moves by no more than such a step does,
// few pixels move, and none further from the line than the band reaches. The rest of the
// drawing is the same, and drawing again gives the same bytes.
TEST_F(MicroEngine, ShadedBandFromDistancesDiffersByAStepAtFewPixels) {
  const std::vector<Tpoints> styles = {
      {{10000, 23}, {10001, 60}, {10011, 1}, {10006, 60}, {10008, 0xC0C0C0}, {10010, 60}, {13000, 20}, {12000, 20},
       {15901, 21}, {15902, 150}, {15907, 0x008000}},
      {{10000, 20}, {10001, 120}, {15901, 20}, {15902, 60}, {15906, 70}, {15907, 0x0000C0}, {16901, 21},
       {16902, 200}, {16907, 0xC08000}},
  };
  // the largest step of grey between two strokes of a band of the width (2 pixels and wider)
  auto largestStep = [](int width) {
    int most = 0;
    auto grey = [&](int n) { return std::lrint(255 * (1 - std::cos((1 - (n - 1.0) / width) * 3.14159265358979 / 2))); };
    for (int n = 2; n < width; ++n) most = std::max<int>(most, static_cast<int>(grey(n) - grey(n + 1)));
    return most;
  };
  const int step = std::max(largestStep(12), largestStep(16));
  const SwitchGuard keepBand(bandByDistance(), setBandByDistance);
  std::mt19937 rng(41);
  long inked = 0, differing = 0;
  int worst = 0;
  for (int round = 0; round < 48; ++round) {
    Txyvalues pts;
    double x = 20 + rng() % 160, y = 15 + rng() % 90;
    const int n = 2 + static_cast<int>(rng() % 8), span = round % 4 == 3 ? 90 : 40;
    for (int i = 0; i < n; ++i) {
      pts.push_back({x, y});
      x += static_cast<int>(rng() % (2 * span + 1)) - span;
      y += static_cast<int>(rng() % (2 * span + 1)) - span;
    }
    Tgob& g = object(obLine, pts, styles[round % styles.size()]);
    auto ground = [&](int xx, int yy) { return static_cast<TColor>((xx * 9 + yy * 17 + round) * 0x010307 & 0xFFFFFF); };
    TDIBSection pictures[2] = {TDIBSection(200, 120), TDIBSection(200, 120)};
    for (int byDistance = 0; byDistance < 2; ++byDistance) {
      setBandByDistance(byDistance == 1);
      for (int yy = 0; yy < 120; ++yy)
        for (int xx = 0; xx < 200; ++xx) bm.setPixel(xx, yy, ground(xx, yy));
      ms->Draw(view, g);
      pictures[byDistance] = bm;
    }
    setBandByDistance(keepBand.was());
    // a second drawing gives the same bytes
    for (int yy = 0; yy < 120; ++yy)
      for (int xx = 0; xx < 200; ++xx) bm.setPixel(xx, yy, ground(xx, yy));
    ms->Draw(view, g);
    // the line's points in pixels, along which the band lies (8 pixels either side at most)
    std::vector<std::pair<double, double>> line;
    for (const xyrec& p : pts) {
      int32_t px = 0, py = 0;
      view.screenXY(p.x, p.y, px, py);
      line.emplace_back(px, py);
    }
    auto nearLine = [&](int xx, int yy) {
      const double cx = xx + 0.5, cy = yy + 0.5;
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        const auto [ax, ay] = line[i];
        const auto [bx, by] = line[i + 1];
        const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((cx - ax) * dx + (cy - ay) * dy) / l2, 0.0, 1.0) : 0;
        if (std::hypot(cx - ax - t * dx, cy - ay - t * dy) <= 9) return true;
      }
      return false;
    };
    for (int yy = 0; yy < 120; ++yy)
      for (int xx = 0; xx < 200; ++xx) {
        const TColor was = pictures[0].pixel(xx, yy), now = pictures[1].pixel(xx, yy);
        ASSERT_EQ(bm.pixel(xx, yy), now) << "round " << round << " pixel " << xx << "," << yy;
        inked += was != ground(xx, yy);
        if (was == now) continue;
        // only the band's pixels may move
        ASSERT_TRUE(nearLine(xx, yy)) << "round " << round << " pixel " << xx << "," << yy;
        ++differing;
        worst = std::max({worst, std::abs(GetRValue(was) - GetRValue(now)), std::abs(GetGValue(was) - GetGValue(now)),
                          std::abs(GetBValue(was) - GetBValue(now))});
      }
  }
  std::printf("shaded band from distances: %ld of %ld inked pixels differ, by %d at most (a step of grey: %d)\n",
              differing, inked, worst, step);
  EXPECT_GT(inked, 30000);
  EXPECT_GT(differing, 0);
  EXPECT_LE(worst, step + 1);
  EXPECT_LT(differing, inked / 100);
}

// A translucent strand is blended through its mask: each channel moves from the ground toward
// the strand's colour by the opacity times the mask's grey, rounded to the nearest. Checked
// for every pixel against the mask left by the draw, over a ground holding every shade, for
// a plain translucent line (one grey) and a shaded band (many greys).
TEST_F(MicroEngine, TranslucentStrandsBlendEveryPixelByTheMasksGrey) {
  struct Case {
    Tpoints codes;
    TColor colour;
    int opacity;
  };
  const std::vector<Case> cases = {
      {{{10000, 20}, {10001, 150}, {10007, 0x3070E0}, {10010, 35}}, RGB(0xE0, 0x70, 0x30), 35},
      {{{10000, 19}, {15901, 21}, {15902, 250}, {15906, 80}, {15907, 0x20A040}}, RGB(0x40, 0xA0, 0x20), 80},
      {{{10000, 19}, {15901, 21}, {15902, 150}, {15906, 100}, {15907, 0xFFFFFF}}, RGB(255, 255, 255), 100},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    Tgob& g = object(obLine, {{15, 20}, {90, 95}, {150, 30}, {185, 70}}, cases[c].codes);
    auto ground = [](int x, int y) { return RGB((x * 5 + y) & 255, (y * 3 + x * 2) & 255, (x + y * 7) & 255); };
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) bm.setPixel(x, y, ground(x, y));
    ms->Draw(view, g);
    const Tbitmap8& mask = *ms->lineDraw->pc->bm8;
    std::set<int> greys;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const int m = mask.at(x, y);
        const TColor was = ground(x, y);
        TColor want = was;
        if (m != 0) {
          // round(c + (k − c) × u × m ÷ 255), u the opacity ÷ 100
          const double u = cases[c].opacity / 100.0;
          auto ch = [&](int from, int to) { return static_cast<int>(std::lrint(from + (to - from) * u * m / 255)); };
          want = RGB(ch(GetRValue(was), GetRValue(cases[c].colour)), ch(GetGValue(was), GetGValue(cases[c].colour)),
                     ch(GetBValue(was), GetBValue(cases[c].colour)));
          greys.insert(m);
        }
        ASSERT_EQ(bm.pixel(x, y), want) << "case " << c << " pixel " << x << "," << y << " grey " << m;
      }
    EXPECT_GE(greys.size(), c == 0 ? 1u : 8u) << "case " << c;
  }
}
