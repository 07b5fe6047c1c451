// Drawing features on a view: plain polygon fills, selection, vertex ticks and line ends.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_region.h"
#include "services/r_base.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Canvas {
  TDIBSection bm{200, 120};
  Tview view;
  Canvas() {
    bm.fill(clWhite);
    view.canvas = &bm.canvas();
    view.setppmm(4);
    view.xyBox = {0, 0, 200, 120};
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

struct Switches {
  ~Switches() {
    TstyleMan& sm = theStyleMan();
    sm.setStyleDef(nullptr);
    sm.invisible = sm.selected = sm.supressBoundaries = sm.showLineEnds = false;
    sm.showvertices = 0;
    sm.onSymbolDraw = nullptr;
    sm.clipR = nullptr;
  }
};

bool inside(int x, int y, const TRect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TEST(StyleDrawing, SolidPolygonCoversItsArea) {
  Switches reset;
  Tstyledef def;
  def.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=255");
  TstyleMan& sm = theStyleMan();
  sm.setStyleDef(&def);
  Canvas c;
  std::vector<TPoint> square = {{20, 20}, {120, 20}, {120, 80}, {20, 80}, {20, 20}};
  sm.Polygon(c.view, {square});
  int red = c.count(RGB(255, 0, 0));
  EXPECT_NEAR(red, 100 * 60, 2 * (100 + 60));   // the area in px², within the perimeter in px
  EXPECT_FALSE(sm.selected);

  Canvas faint;
  sm.selected = true;
  def.setProperty("fill.opacity", "0");
  sm.Polygon(faint.view, {square});
  EXPECT_EQ(faint.count(RGB(255, 0, 0)), 0);
  EXPECT_FALSE(sm.selected);

  Canvas open;
  sm.Polygon(open.view, {{{5, 5}, {50, 5}, {50, 50}}});
  EXPECT_EQ(open.bm.pixel(5, 5), clBlack);
  EXPECT_EQ(open.count(clWhite), 200 * 120 - 1);

  Canvas hidden;
  sm.invisible = true;
  sm.selected = true;
  def.setProperty("fill.opacity", "100");
  sm.Polygon(hidden.view, {square});
  EXPECT_EQ(hidden.count(clWhite), 200 * 120);
  EXPECT_TRUE(sm.selected);
}

TEST(StyleDrawing, SelectionBandLiesInsideTheOutline) {
  Switches reset;
  Tstyledef def;
  def.setProperties("fill.type=solid\nfill.opacity=100\nfill.colour=255");
  TstyleMan& sm = theStyleMan();
  sm.setStyleDef(&def);
  sm.selected = true;
  Canvas c;
  sm.Polygon(c.view, {{{20, 20}, {120, 20}, {120, 80}, {20, 80}, {20, 20}}});
  EXPECT_EQ(c.bm.pixel(22, 50), RGB(255, 255, 0));
  EXPECT_EQ(c.bm.pixel(16, 50), clWhite);
  EXPECT_EQ(c.bm.pixel(70, 50), RGB(255, 0, 0));
}

TEST(StyleDrawing, VertexTicksStandOnTheRightHandNormal) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  sm.showvertices = 3;
  Canvas c;
  sm.Polyline(c.view, {{10, 10}, {50, 10}, {50, 60}});
  TColor blue = RGB(0, 0, 255);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(c.bm.pixel(10, 10 + k), blue) << k;   // travelling right: below
  EXPECT_EQ(c.bm.pixel(10, 9), clWhite);
  EXPECT_EQ(c.bm.pixel(47, 60), blue);   // travelling down: to the left on the screen
  EXPECT_EQ(c.bm.pixel(53, 60), clWhite);
  sm.showvertices = 0;
  sm.showLineEnds = true;
  Canvas ends;
  sm.Polyline(ends.view, {{10, 10}, {50, 10}});
  EXPECT_EQ(ends.bm.pixel(10, 10), RGB(255, 255, 0));
  EXPECT_EQ(ends.bm.pixel(50, 10), RGB(255, 255, 0));
}

TEST(StyleDrawing, LineSampleOfAPreview) {
  auto wave = TstyleMan::LineSample({10, 30, 110, 70}, false);
  ASSERT_EQ(wave.size(), 13u);
  EXPECT_EQ(wave[0].x, 10);
  EXPECT_EQ(wave[0].y, 50);
  EXPECT_EQ(wave[1].x, 18);
  EXPECT_EQ(wave[1].y, 55);
  EXPECT_EQ(wave[12].x, 110);
  EXPECT_EQ(wave[12].y, 50);
  auto flat = TstyleMan::LineSample({10, 30, 110, 71}, true);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[1].y, 50);
}

// Patterned fills go through the fill drawer inside the polygon's clip, which is removed
// afterwards; a band outside the outline keeps to the outside.
TEST(StyleDrawing, PatternedFillsKeepToThePolygon) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  sm.supressBoundaries = true;
  const std::vector<TPoint> square = {{40, 30}, {140, 30}, {140, 90}, {40, 90}, {40, 30}};
  const TRect in{40, 30, 140, 90};
  struct Case {
    const char* style;
    bool wantOutside;   // pixels outside the square change
  } cases[] = {
      {"fill.type=solid\nfill.opacity=50\nfill.colour=255", false},
      {"fill.type=cross hatch\nfill.opacity=0\nfill.hatch.colour=16711680\nfill.hatch.spacing=1", false},
      {"fill.type=solid\nfill.opacity=30\nfill.edge width=2\nfill.edge opacity=100\nfill.edge colour=16711680",
       false},
      {"fill.type=solid\nfill.opacity=30\nfill.edge width=2\nfill.edge out=yes\nfill.edge opacity=100\n"
       "fill.edge colour=16711680",
       true},
  };
  for (const Case& k : cases) {
    Tstyledef def;
    def.setProperties(k.style);
    sm.setStyleDef(&def);
    Canvas c;
    sm.Polygon(c.view, {square});
    int changedIn = 0, changedOut = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x)
        if (c.bm.pixel(x, y) != clWhite) (inside(x, y, in) ? changedIn : changedOut)++;
    EXPECT_GT(changedIn, 500) << k.style;
    if (k.wantOutside) EXPECT_GT(changedOut, 100) << k.style;
    else EXPECT_EQ(changedOut, 0) << k.style;
    EXPECT_FALSE(c.view.canvas->hasClip()) << k.style;
  }
  // a patterned polygon with no pixel in the feature's screen box makes no region: it is
  // abandoned, outline and all
  {
    sm.supressBoundaries = false;
    Tstyledef faint;
    faint.setProperties("fill.type=solid\nfill.opacity=50\nfill.colour=255");
    sm.setStyleDef(&faint);
    Canvas c;
    c.view.xyBox = {160, 100, 200, 120};
    sm.Polygon(c.view, {square});
    EXPECT_EQ(c.count(clWhite), 200 * 120);
    sm.supressBoundaries = true;
  }
  // a translucent fill is half way to its colour
  Tstyledef half;
  half.setProperties("fill.type=solid\nfill.opacity=50\nfill.colour=255");
  sm.setStyleDef(&half);
  Canvas c;
  sm.Polygon(c.view, {square});
  const TColor mid = c.bm.pixel(90, 60);
  EXPECT_EQ(GetRValue(mid), 255);
  EXPECT_NEAR(GetGValue(mid), 127, 2);
  // a hatch on the ground: lines 4 pixels apart (1 mm at 4 pixels per millimetre)
  Tstyledef vertical;
  vertical.setProperties("fill.type=vertical hatch\nfill.opacity=0\nfill.hatch.colour=0\nfill.hatch.spacing=1");
  sm.setStyleDef(&vertical);
  Canvas v;
  v.view.setmp(1);
  sm.Polygon(v.view, {square});
  std::vector<int> xs;
  for (int x = 40; x < 140; ++x)
    if (v.bm.pixel(x, 60) == clBlack) xs.push_back(x);
  ASSERT_GE(xs.size(), 10u);
  for (size_t k = 1; k < xs.size(); ++k) EXPECT_NEAR(xs[k] - xs[k - 1], 4, 1) << k;
}

// A clip region over every polygon: the fills and the selection band keep to it as well as to
// the polygon, and the canvas is left clipped to it, so the outline drawn after keeps to it too.
TEST(StyleDrawing, PolygonsKeepToTheClipRegion) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  // an L: the square's left part and a strip along its top
  const TRgn clip(std::vector<TRect>{{0, 0, 80, 120}, {0, 0, 200, 45}});
  const std::vector<TPoint> square = {{40, 30}, {140, 30}, {140, 90}, {40, 90}, {40, 30}};
  for (const char* style : {"fill.type=solid\nfill.opacity=50\nfill.colour=255",
                            "fill.type=cross hatch\nfill.opacity=0\nfill.hatch.colour=16711680\nfill.hatch.spacing=1",
                            "fill.type=solid\nfill.opacity=30\nfill.edge width=2\nfill.edge out=yes\n"
                            "fill.edge opacity=100\nfill.edge colour=16711680"}) {
    Tstyledef def;
    def.setProperties(style);
    sm.setStyleDef(&def);
    for (bool selected : {false, true}) {
      sm.clipR = &clip;
      sm.selected = selected;
      Canvas c;
      sm.Polygon(c.view, {square});
      int in = 0, out = 0, strip = 0;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
          if (c.bm.pixel(x, y) != clWhite) {
            (clip.contains(x, y) ? in : out)++;
            strip += x >= 80 && x < 140 && y >= 30 && y < 45;
          }
      EXPECT_GT(in, 300) << style;
      EXPECT_EQ(out, 0) << style << (selected ? " selected" : "");
      EXPECT_GT(strip, 20) << style;   // the strip's part of the square is drawn
      EXPECT_TRUE(c.view.canvas->hasClip()) << style;
      c.view.canvas->selectClipRect(nullptr);
    }
  }
}

// Lines take their style from the line drawer; vertex mode 2 sets arrow markers, a circle
// where the closed line's first vertex has no direction.
TEST(StyleDrawing, StyledLinesAndArrowMarkers) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  def.setProperties("line.width=2\nline.colour=255");
  sm.setStyleDef(&def);
  Canvas c;
  sm.Polyline(c.view, {{20, 60}, {180, 60}});
  int redRows = 0;
  for (int y = 40; y < 80; ++y) redRows += c.bm.pixel(100, y) == RGB(255, 0, 0);
  EXPECT_NEAR(redRows, 8, 1);   // 2 mm at 4 pixels per millimetre

  sm.setStyleDef(nullptr);
  sm.showvertices = 2;
  Canvas m;
  sm.Polyline(m.view, {{30, 30}, {100, 30}, {100, 90}, {30, 30}}, true);
  // the markers are drawn turned and smoothed, so their pixels are told by their tone: the
  // light steel blue or the blue, each faded toward the white ground
  auto steelTone = [](TColor q) {
    const int r = GetRValue(q), g = GetGValue(q), b = GetBValue(q);
    return g - r >= 8 && b - g >= 8;
  };
  auto blueTone = [](TColor q) { return GetRValue(q) == GetGValue(q) && GetBValue(q) - GetRValue(q) >= 60; };
  int blue = 0, steel = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      blue += blueTone(m.bm.pixel(x, y));
      steel += steelTone(m.bm.pixel(x, y));
    }
  EXPECT_GT(steel, 10);                                  // the middle vertices
  EXPECT_GT(blue, 5);                                    // the last vertex
  int ring = 0;   // the circle round the first vertex
  for (int y = 23; y <= 37; ++y)
    for (int x = 23; x <= 37; ++x) ring += m.bm.pixel(x, y) == RGB(255, 0, 0);
  EXPECT_GT(ring, 10);
  // the marker at (100, 30), travelling down and to the right there, hangs on the right-hand
  // side of the direction of travel: down and to the left
  int right = 0, left = 0;
  for (int y = 19; y <= 41; ++y)
    for (int x = 89; x <= 111; ++x)
      if (steelTone(m.bm.pixel(x, y))) (-(x - 100) + (y - 30) >= -1 ? right : left)++;
  // the marker's white ground is transparent: the line under it shows on both sides
  EXPECT_EQ(m.bm.pixel(96, 30), clBlack);
  EXPECT_EQ(m.bm.pixel(100, 33), clBlack);
  EXPECT_GT(right, 10);
  EXPECT_EQ(left, 0);
}

// Points draw the current symbol at the screen point; text objects from world points with
// one point stand unturned.
TEST(StyleDrawing, PointsAndTextObjects) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  std::vector<TPoint> at;
  sm.onSymbolDraw = [&](TsymbolDraw* d) { at.push_back({d->xi, d->yi}); };
  Tstyledef def;
  def.setProperties("symbol.type=solid square");
  def.Symbol->size = 3;
  Canvas c;
  sm.selected = true;
  sm.Point(c.view, 60, 50, &def);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], (TPoint{60, 50}));
  EXPECT_EQ(sm.symbol->size, 12);
  EXPECT_EQ(c.bm.pixel(60, 40), RGB(255, 255, 0));   // the selection ring, radius 10
  EXPECT_TRUE(sm.selected);

  Tstyledef t;
  t.setProperties("text.height=5\ntext.colour=255");
  t.caption = "Wood";
  Canvas one;
  one.view.box = {0, 0, 200, 120};
  one.view.centrex = 100;
  one.view.centrey = 60;
  one.view.setmp(0.5);
  Txyvalues world;
  world.push_back({100, 60});
  sm.selected = false;
  sm.TextObject(one.view, world, &t);
  EXPECT_GT(200 * 120 - one.count(clWhite), 20);
  // unturned: the ink is wider than high
  int left = 200, right = -1, top = 120, bottom = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x)
      if (one.bm.pixel(x, y) != clWhite)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_GT(right - left, bottom - top);
  EXPECT_NEAR((top + bottom) / 2.0, 60, 4);

  // at one anchor: centred on it in the current definition's text colour, never drawn as
  // selected
  sm.setStyleDef(&t);
  sm.selected = true;
  Canvas anchor;
  sm.TextObject(anchor.view, 100, 60, 20, "Wood");
  EXPECT_GT(anchor.count(RGB(255, 0, 0)), 20);
  EXPECT_EQ(anchor.count(RGB(255, 255, 0)), 0);
  left = 200, right = -1, top = 120, bottom = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x)
      if (anchor.bm.pixel(x, y) == RGB(255, 0, 0))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_NEAR((left + right) / 2.0, 100, 4);
  EXPECT_NEAR((top + bottom) / 2.0, 60, 4);
  Canvas none;
  none.view.canvas = nullptr;   // nothing to draw on: nothing happens
  sm.TextObject(none.view, 100, 60, 20, "Wood");
  const std::vector<TPoint> square{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}};
  sm.Polygon(none.view, square, {5});
  sm.Polyline(none.view, square, false);
  sm.Point(none.view, 50, 50);
  // a definition without a text part draws no text object
  Tstyledef bare;
  bare.Text.reset();
  bare.caption = "Wood";
  Canvas plain;
  plain.view.setmp(0.5);
  sm.TextObject(plain.view, world, &bare);
  EXPECT_EQ(plain.count(clWhite), 200 * 120);
  EXPECT_EQ(none.count(clWhite), 200 * 120);
}

// Points split into rings by counts: each ring an open line of its own, never joined to the
// next; one count draws the whole array as one line.
TEST(StyleDrawing, PolylinesByRingCounts) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  const std::vector<TPoint> points{{10, 10}, {50, 10}, {10, 50}, {50, 50}};
  struct Case {
    std::vector<int> counts;
    bool joined;
  } cases[] = {{{2, 2}, false}, {{4}, true}, {{}, true}};
  for (const auto& c : cases) {
    Canvas canvas;
    sm.Polyline(canvas.view, points, c.counts);
    EXPECT_NE(canvas.bm.pixel(30, 10), clWhite) << c.counts.size();
    EXPECT_NE(canvas.bm.pixel(30, 50), clWhite) << c.counts.size();
    EXPECT_EQ(canvas.bm.pixel(30, 30) != clWhite, c.joined) << c.counts.size();
    EXPECT_EQ(canvas.bm.pixel(10, 30), clWhite) << "open: no closing side";
  }
}

// Captions through the style manager: marks left out, measured boxes, and line captions that
// keep upright and on their side of the line.
TEST(StyleDrawing, CaptionsOfPointsAndLines) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  def.setProperties("caption.height=4\nline.width=1");
  sm.setStyleDef(&def);
  Canvas marks;
  sm.DrawCaption(marks.view, 100, 60, "\xC2\xA7\xC2\xA7");
  EXPECT_EQ(marks.count(clWhite), 200 * 120);
  EXPECT_EQ(sm.MeasureCaption(marks.view, 100, 60, -1000, 0, 0, ""), (TRect{0, 0, 0, 0}));

  Canvas c;
  const TRect measured = sm.MeasureCaption(c.view, 100, 60, -1000, 0, 0, "Oak");
  sm.DrawCaption(c.view, 100, 60, "Oa\xC2\xA7k");
  EXPECT_EQ(sm.LastCaptionBox, measured);
  EXPECT_FALSE(measured.isEmpty());
  EXPECT_LT(c.count(clWhite), 200 * 120);
  EXPECT_EQ(sm.defSymbol->symbolType, "solid circle");

  // a caption that is only a symbol is drawn without a text, and the default symbol is on after
  {
    Tstyledef sym;
    sym.setProperties("caption.location=horizontal label\ncaption.symbol.size=3");
    ASSERT_TRUE(sym.cap && sym.cap->symbol);
    sym.cap->symbol->symbolType = "cross";   // a symbol part takes its type from a style set
    sm.setStyleDef(&sym);
    int symbols = 0;
    sm.onSymbolDraw = [&](TsymbolDraw*) { ++symbols; };
    Canvas symbolOnly;
    sm.DrawCaption(symbolOnly.view, 100, 60, "");
    sm.onSymbolDraw = nullptr;
    EXPECT_GT(symbols, 0);
    EXPECT_EQ(sm.defSymbol->symbolType, "solid circle");
    sm.setStyleDef(&def);
  }

  struct Case {
    const char* location;
    double dx;
    bool above;
  } cases[] = {{"label above", 1, true}, {"label above", -1, true}, {"label below", 1, false}, {"label below", -1, false}};
  for (const Case& k : cases) {
    def.setProperty("caption.location", k.location);
    sm.setStyleDef(&def);
    Canvas l;
    sm.DrawLineCaption(l.view, 100, 60, k.dx, 0, "Oak");
    EXPECT_NEAR(sm.LastCaptionAngle, 0, 1e-9) << k.location << k.dx;
    // the box stands off the line by half its height beyond half the line's width
    const TRect& b = sm.LastCaptionBox;
    const double centre = (b.top + b.bottom) / 2.0;
    if (k.above) EXPECT_NEAR(centre, 60 - 2 - b.height() / 2.0, 2) << k.location << k.dx;
    else EXPECT_NEAR(centre, 60 + 2 + b.height() / 2.0, 2) << k.location << k.dx;
    EXPECT_NEAR((b.left + b.right) / 2.0, 100, 2) << k.location << k.dx;
  }
  // the offset is sized at the manager's pixels per millimetre as they stand, not the view's
  def.setProperty("caption.location", "label above");
  sm.setStyleDef(&def);
  const double savedPpmm = sm.ppmm;
  sm.ppmm = 16;
  Canvas scaled;
  sm.DrawLineCaption(scaled.view, 100, 60, 1, 0, "Oak");
  sm.ppmm = savedPpmm;
  const TRect& sb = sm.LastCaptionBox;
  EXPECT_NEAR((sb.top + sb.bottom) / 2.0, 60 - 8 - sb.height() / 2.0, 2);
  // "no label" is placed horizontally by a drawer that places no label
  def.setProperty("caption.location", "no label");
  sm.setStyleDef(&def);
  Canvas h;
  sm.DrawLineCaption(h.view, 100, 60, 0, 1, "Oak");
  EXPECT_EQ(sm.LastCaptionAngle, 0);
  EXPECT_EQ(h.count(clWhite), 200 * 120);
}

// The point-symbol drawer: what loading takes from the symbol data, and the silver disc that
// stands in for the symbol without a symbol callback.
TEST(StyleDrawing, PointSymbolDrawerLoadsItsDataAndDrawsAPlaceholder) {
  Switches reset;
  TstyleMan& sm = theStyleMan();
  TsymbolDraw d;
  r_style::TSymbolData data(nullptr);
  data.symbolType = "";
  d.load(&data);
  EXPECT_EQ(d.symbolType, "solid circle");
  data.symbolType = "target";
  data.symbolset = "basic";
  data.size = 3;
  data.spacing = 0.1;   // under the minimum of 2
  data.colour = RGB(255, 0, 0);
  data.tint = 50;
  data.fontname = "Wingdings";
  data.ch = "J";
  data.bold = true;
  d.load(&data);
  EXPECT_EQ(d.symbolType, "target");
  EXPECT_EQ(d.setname, "basic");
  EXPECT_DOUBLE_EQ(d.size, 3 * sm.ppmm);
  EXPECT_DOUBLE_EQ(d.spacing, 2);
  EXPECT_EQ(d.colour, Tos::FadeColour(clWhite, RGB(255, 0, 0), 50));
  // the symbol callback finds the symbol's font and character in the shared record
  ASSERT_EQ(d.symb, data.symb.get());
  EXPECT_EQ(d.symb->fontname, "Wingdings");
  EXPECT_EQ(d.symb->ch, "J");
  EXPECT_TRUE(d.symb->bold);
  // no data: the manager's default symbol part
  d.load(nullptr);
  EXPECT_EQ(d.symb, sm.defSymbol->symb.get());

  // no callback: a silver disc about the centre, a = Round(4.5) = 4
  d.size = 9;
  Canvas c;
  TCanvas& cv = c.bm.canvas();
  d.Draw(cv, 50, 50);
  EXPECT_EQ(d.canvas, &cv);
  EXPECT_EQ(c.bm.pixel(50, 50), 0xC0C0C0);
  EXPECT_EQ(c.bm.pixel(44, 50), clWhite);
  EXPECT_EQ(c.bm.pixel(56, 50), clWhite);
  // turned: drawn about local (0, 0) moved to the point, the canvas's transform put back
  const XFORM before = cv.worldTransform();
  d.Draw(cv, 120, 60, 1, 0);
  EXPECT_EQ(d.xi, 0);
  EXPECT_EQ(c.bm.pixel(120, 60), 0xC0C0C0);
  EXPECT_EQ(cv.worldTransform(), before);
  // "none" draws nothing
  d.symbolType = "none";
  Canvas blank;
  d.Draw(blank.bm.canvas(), 50, 50);
  EXPECT_EQ(blank.count(clWhite), 200 * 120);
  // before the services exist the disc is still drawn
  d.symbolType = "solid circle";
  Canvas bare;
  auto services = std::move(os);
  d.Draw(bare.bm.canvas(), 50, 50);
  os = std::move(services);
  EXPECT_EQ(bare.bm.pixel(50, 50), 0xC0C0C0);
}
