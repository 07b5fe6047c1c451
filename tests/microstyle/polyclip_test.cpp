// The polygon clip mask and the fills painted through it.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"
#include "platform/p_canvas.h"
#include "platform/p_region.h"
#include "raster/r_strokeband.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <utility>

namespace {

// a view of w × h pixels, 1 metre a pixel, world (x, h - y) at screen (x, y)
struct Scene {
  Scene(int w = 100, int h = 80) : bm(w, h) {
    bm.fill(clWhite);
    view.box = TRect{0, 0, w, h};
    view.centrex = w / 2.0;
    view.centrey = h / 2.0;
    view.setmp(1);
  }
  // a ring of screen points as world coordinates
  Txyvalues ring(std::initializer_list<std::pair<double, double>> pts) const {
    Txyvalues r;
    for (auto [x, y] : pts) r.push_back({x, view.box.bottom - y});
    r.push_back(r.front());
    return r;
  }
  Txyvalues square(double l, double t, double r, double b) const { return ring({{l, t}, {r, t}, {r, b}, {l, b}}); }
  bool clip(const TpolyXyValues& xy) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto& rg : xy)
      for (auto& p : rg) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      }
    return pc.Polygon(view, xy, x0, y0, x1, y1);
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
  Tview view;
  TDIBSection bm;
  TpolyClip pc;
};

}  // namespace

TEST(PolyClip, SquareMaskIsPixelExact) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(10, 10, 20, 20)}));
  EXPECT_TRUE(s.pc.found);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      EXPECT_EQ(s.pc.inPoly(x, y), x >= 11 && x <= 20 && y >= 10 && y <= 19) << x << "," << y;
  s.pc.Fill(s.bm, clBlack);
  EXPECT_EQ(s.count(clBlack), 100);
  EXPECT_EQ(s.bm.pixel(11, 10), clBlack);
  EXPECT_EQ(s.bm.pixel(10, 10), clWhite);
  ASSERT_EQ(s.pc.lines.size(), 1u);
  EXPECT_EQ(s.pc.lines[0].front(), (TPoint{10, 10}));
  EXPECT_EQ(s.pc.lines[0].back(), (TPoint{10, 10}));
}

TEST(PolyClip, HolesAndOffViewPolygons) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(10, 10, 60, 60), s.square(20, 20, 30, 30)}));
  EXPECT_TRUE(s.pc.inPoly(15, 15));
  EXPECT_FALSE(s.pc.inPoly(25, 25));
  // left of or above the view: false; right of or below: true with nothing to fill
  EXPECT_FALSE(s.clip({s.square(-50, 10, -20, 20)}));
  EXPECT_FALSE(s.clip({s.square(10, -50, 20, -20)}));
  EXPECT_TRUE(s.clip({s.square(200, 10, 220, 20)}));
  s.pc.Fill(s.bm, clBlack);
  EXPECT_EQ(s.count(clBlack), 0);
  // past the right edge: inside up to the last column, no outline beyond it
  ASSERT_TRUE(s.clip({s.square(50, 10, 300, 20)}));
  EXPECT_TRUE(s.pc.inPoly(99, 15));
  for (auto& piece : s.pc.lines)
    for (size_t i = 1; i < piece.size(); ++i) EXPECT_FALSE(piece[i - 1].x == 300 && piece[i].x == 300);
}

TEST(PolyClip, FarSegmentsCostNothingAndDoNotOverflow) {
  Scene s;
  // a sliver reaching some 10^11 pixels down and out: rows are limited to the view first (its
  // time is measured in bench/microstyle.cpp)
  TpolyXyValues xy{{{10, 70}, {90, 70}, {5e10, -1e11}, {10, 70}}};
  const bool ok = s.pc.Polygon(s.view, xy, 10, -1e11, 5e10, 70);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(s.pc.found);
  for (int y = 0; y < s.pc.height; ++y)
    for (int x = 0; x < s.pc.width; ++x) ASSERT_TRUE(s.pc.a[size_t(y) * s.pc.width + x] == 0 || x >= 10);
  // the far vertex stays far to the right and below in the outline, held to 10^8 pixels
  bool far = false;
  for (const Tpoints& piece : s.pc.lines)
    for (const TPoint& p : piece) {
      EXPECT_TRUE(p.x >= 0 && p.y >= 0) << p.x << "," << p.y;
      far = far || (p.x == 100000000 && p.y == 100000000);
    }
  EXPECT_TRUE(far);
}

TEST(PolyClip, SizesInPixels) {
  Scene s;
  s.view.setppmm(4);
  s.view.setmp(1);
  s.pc.Polygon(s.view, {s.square(10, 10, 20, 20)});
  EXPECT_EQ(s.pc.px(0.01), 1);
  EXPECT_EQ(s.pc.px(0), 0);
  EXPECT_EQ(s.pc.px(2), 8);
  EXPECT_DOUBLE_EQ(s.pc.pxd(0.2), 1);
  s.pc.asmetres = true;
  EXPECT_EQ(s.pc.px(5), static_cast<int>(std::lrint(5 / s.view.mp())));

  // a legend swatch measures world sizes at the legend's scale and leaves the view's scale alone
  s.view.setscale(50000);
  const double legendMp = s.view.mp();
  s.view.setmp(1);
  ASSERT_GT(legendMp, 0);
  ASSERT_NE(legendMp, s.view.mp());
  scaleForLegend = 50000;
  const double d = 400 * legendMp;
  EXPECT_NEAR(s.pc.pxd(d), 400, 1e-9);
  scaleForLegend = 0;
  EXPECT_DOUBLE_EQ(s.view.mp(), 1);
  EXPECT_NEAR(s.pc.pxd(d), d, 1e-9);
}

TEST(PolyClip, OpacityAndEdgeFills) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(10, 10, 60, 60)}));
  s.pc.Fill(s.bm, clBlack, 0);
  EXPECT_EQ(s.count(clWhite), 100 * 80);
  s.pc.Fill(s.bm, clBlack, 50);
  EXPECT_EQ(s.count(RGB(128, 128, 128)), 50 * 50);

  Scene e;
  ASSERT_TRUE(e.clip({e.square(10, 10, 60, 60)}));
  e.pc.Fill(e.bm, clBlack, 0, 3, RGB(255, 0, 0), 100, false, false);
  EXPECT_EQ(e.bm.pixel(12, 35), RGB(255, 0, 0));
  EXPECT_EQ(e.bm.pixel(35, 35), clWhite);
  EXPECT_EQ(e.bm.pixel(8, 35), clWhite);

  Scene g;
  ASSERT_TRUE(g.clip({g.square(10, 10, 60, 60)}));
  g.pc.Fill(g.bm, clBlack, 0, 4, clBlack, 100, true, false);
  // strongest next to the outline, fading by 255 / 5 a pixel inward
  const int near = 255 - (g.bm.pixel(11, 35) & 255);
  EXPECT_GE(near, 140);
  for (int x = 12; x <= 13; ++x) EXPECT_NEAR(255 - (g.bm.pixel(x, 35) & 255), near - 51 * (x - 11), 2) << x;
  EXPECT_EQ(g.bm.pixel(16, 35), clWhite);

  Scene o;
  ASSERT_TRUE(o.clip({o.square(10, 10, 60, 60)}));
  o.pc.Fill(o.bm, clBlack, 0, 2, RGB(0, 0, 255), 100, false, true);
  EXPECT_EQ(o.bm.pixel(9, 35), RGB(0, 0, 255));
  EXPECT_EQ(o.bm.pixel(8, 35), RGB(0, 0, 255));
  EXPECT_EQ(o.bm.pixel(6, 35), clWhite);
  EXPECT_EQ(o.bm.pixel(35, 35), clWhite);

  Scene n;
  ASSERT_TRUE(n.clip({n.square(10, 10, 11, 40)}));
  n.pc.Fill(n.bm, clBlack);
  EXPECT_EQ(n.count(clBlack), 30);
}

TEST(PolyClip, PatternTilesFromTheAnchor) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(9, 9, 90, 60)}));
  TDIBSection pat(16, 1);
  pat.fill(RGB(255, 0, 255));
  pat.setPixel(0, 0, RGB(254, 0, 255));   // differs in red only: painted
  s.pc.FillWithPattern(s.bm, pat, 1000, 0, RGB(255, 0, 255));
  std::set<int> cols;
  for (int x = 0; x < 100; ++x)
    if (s.bm.pixel(x, 20) != clWhite) cols.insert(x);
  EXPECT_EQ(cols, (std::set<int>{24, 40, 56, 72, 88}));   // 8 is outside the polygon
}

TEST(PolyClip, PixelHatchSpacingAndDashes) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(0, 0, 99, 79)}));
  s.pc.FillWithHatch(s.bm, 5, clBlack, 1, 10);
  for (int x = 1; x < 99; ++x) EXPECT_EQ(s.bm.pixel(x, 30) == clBlack, x % 10 == 0) << x;

  Scene w;
  ASSERT_TRUE(w.clip({w.square(0, 0, 99, 79)}));
  w.pc.FillWithHatch(w.bm, 5, clBlack, 3, 10);
  for (int x = 1; x < 99; ++x) EXPECT_EQ(w.bm.pixel(x, 30) == clBlack, x % 10 == 0 || x % 10 >= 8) << x;

  Scene d;
  ASSERT_TRUE(d.clip({d.square(0, 0, 99, 79)}));
  d.pc.FillWithHatch(d.bm, 2, clBlack, 1, 10);
  for (int y = 5; y < 70; y += 7)
    for (int x = 1; x < 99; ++x) EXPECT_EQ(d.bm.pixel(x, y) == clBlack, ((x - y) % 14 + 14) % 14 == 0);

  Scene dash;
  ASSERT_TRUE(dash.clip({dash.square(0, 0, 99, 79)}));
  dash.pc.FillWithHatch(dash.bm, 6, {.linestyle = 21, .spacing = 10, .dash = 6, .gap = 4});
  for (int x = 1; x < 99; ++x) EXPECT_EQ(dash.bm.pixel(x, 40) == clBlack, x % 10 < 6) << x;

  // the staggered dot grid: width × width squares from multiples of the spacing, odd rows half
  // a spacing to the right; dots of no width are no dots
  for (int width : {2, 0}) {
    Scene g;
    ASSERT_TRUE(g.clip({g.square(0, 0, 99, 79)}));
    g.pc.FillWithHatch(g.bm, 10, clBlack, width, 10);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const int dx = x - ((y / 10) % 2 ? 5 : 0);
        const bool dot = width > 0 && y % 10 < width && dx >= 0 && dx % 10 < width;
        ASSERT_EQ(g.bm.pixel(x, y) == clBlack, dot && g.pc.inPoly(x, y)) << width << " " << x << " " << y;
      }
  }

  Scene none;
  ASSERT_TRUE(none.clip({none.square(0, 0, 99, 79)}));
  none.pc.FillWithHatch(none.bm, 5, {.linestyle = 25, .spacing = 10});
  EXPECT_EQ(none.count(clBlack), 0);
  none.pc.FillWithHatch(none.bm, 5, {.spacing = -7});   // held at 1 pixel: ends
  int inside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) inside += none.pc.inPoly(x, y);
  EXPECT_EQ(none.count(clBlack), inside);
}

TEST(PolyClip, PenHatchAlternatesAndBlends) {
  Scene s(120, 60);
  ASSERT_TRUE(s.clip({s.square(0, 0, 119, 59)}));
  s.pc.FillWithHatch(s.bm, 5, {.colour = clBlack, .spacing = 8}, {.colour = RGB(255, 0, 0), .spacing = 4});
  std::vector<std::pair<int, TColor>> seen;
  for (int x = 1; x < 119; ++x)
    if (s.bm.pixel(x, 30) != clWhite) seen.push_back({x, s.bm.pixel(x, 30)});
  ASSERT_GE(seen.size(), 4u);
  // lines at multiples of 12 in the first colour, 8 further on in the second
  for (auto [x, c] : seen) {
    if (x % 12 == 0) EXPECT_EQ(c, clBlack) << x;
    else EXPECT_EQ(x % 12, 8) << x;
  }

  Scene h(60, 60);
  ASSERT_TRUE(h.clip({h.square(0, 0, 59, 59)}));
  // a second set of line type 0 is no second hatch
  h.pc.FillWithHatch(h.bm, 6, {.colour = clBlack, .spacing = 10, .opacity = 50},
                     {.linestyle = 0, .width = 0, .spacing = 0, .opacity = 0});
  EXPECT_GT(h.count(RGB(128, 128, 128)), 0);
  EXPECT_EQ(h.count(clBlack), 0);

  // a spacing not above the width becomes the width + 1: with no width, a line every pixel
  Scene z(40, 40);
  ASSERT_TRUE(z.clip({z.square(0, 0, 39, 39)}));
  z.pc.FillWithHatch(z.bm, 5, {.colour = clBlack, .width = 0, .spacing = 0}, {.linestyle = 0});
  for (int x = 1; x < 39; ++x) EXPECT_EQ(z.bm.pixel(x, 20), clBlack) << x;

  // a channel c goes to round(opacity × (t − c) / 100 + c), halves to even: 7 % of 150 and
  // 14 % of 75 are both 10.5, so 10
  for (auto [opacity, t] : {std::pair{7, 150}, std::pair{14, 75}}) {
    Scene o(40, 40);
    o.bm.fill(clBlack);
    ASSERT_TRUE(o.clip({o.square(0, 0, 39, 39)}));
    o.pc.FillWithHatch(o.bm, 5, {.colour = RGB(t, t, t), .spacing = 10, .opacity = opacity}, {.linestyle = 0});
    EXPECT_EQ(o.bm.pixel(10, 20), RGB(10, 10, 10)) << opacity;
  }
}

TEST(PolyClip, DotAndSymbolFillsRepeat) {
  r_fancyStyle::TFillData fd;
  fd.dotsize = 0.5;
  fd.dotspacing = 3;
  fd.dotspacerandomness = 60;
  fd.dotsizerandomness = 40;
  // square dots, polygon dots too small to keep their corners apart, outlined and filled ones
  for (auto [polygonDots, dotsize] : {std::pair{0, 0.5}, {2, 0.5}, {1, 2.0}, {2, 2.0}}) {
    fd.polygonDots = polygonDots;
    fd.dotsize = dotsize;
    Scene a, b;
    a.view.setppmm(4);
    b.view.setppmm(4);
    a.view.setmp(1);
    b.view.setmp(1);
    ASSERT_TRUE(a.clip({a.square(5, 5, 90, 70)}));
    ASSERT_TRUE(b.clip({b.square(5, 5, 90, 70)}));
    a.pc.FillWithDots(a.bm, fd);
    b.pc.FillWithDots(b.bm, fd);
    EXPECT_GT(a.count(clBlack), 50) << polygonDots << " " << dotsize;
    EXPECT_EQ(0, std::memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        if (a.bm.pixel(x, y) == clBlack) {
          ASSERT_TRUE(a.pc.inPoly(x, y));
        }
  }
  // a dot spacing of one pixel is held at 3
  fd.polygonDots = 0;
  fd.dotspacing = 0.25;
  fd.dotspacerandomness = 0;
  fd.dotsizerandomness = 0;
  fd.dotsize = 0.1;
  Scene t;
  t.view.setppmm(4);
  t.view.setmp(1);
  ASSERT_TRUE(t.clip({t.square(0, 0, 99, 79)}));
  t.pc.FillWithDots(t.bm, fd);
  EXPECT_EQ(t.bm.pixel(30, 30), clBlack);
  EXPECT_EQ(t.bm.pixel(31, 30), clWhite);
  EXPECT_EQ(t.bm.pixel(33, 30), clBlack);
}

// The dot and symbol fills reseed the program's random sequence with 1 and draw from it: each
// dot of a dot fill lies where the sequence puts it, and a symbol fill leaves the sequence
// seeded afresh for whoever draws next.
TEST(PolyClip, DotAndSymbolFillsDrawFromTheProgramsSequenceSeededWithOne) {
  r_fancyStyle::TFillData fd;
  fd.dotsize = 0.5;        // 2 pixels at 4 a millimetre
  fd.dotspacing = 3;       // 12 pixels
  fd.dotspacerandomness = 60;
  Scene a;
  a.view.setppmm(4);
  a.view.setmp(1);
  ASSERT_TRUE(a.clip({a.square(5, 5, 90, 70)}));
  setRandSeed(777);
  a.pc.FillWithDots(a.bm, fd);
  TDIBSection want(a.bm.width(), a.bm.height());
  want.fill(clWhite);
  setRandSeed(1);
  const TRect sc = a.pc.scope;
  int row = 0, dots = 0;
  for (int y = sc.top; y < sc.bottom; y += 12, ++row)
    for (int x = sc.left + (row % 2 ? 6 : 0); x < sc.right; x += 12) {
      const double r1 = programRandom(), r2 = programRandom();
      const int dx = x + static_cast<int>(std::lrint((r1 - 0.5) * 0.6 * 12));
      const int dy = y + static_cast<int>(std::lrint((r2 - 0.5) * 0.6 * 12));
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          if (a.pc.inPoly(dx + i, dy + j)) want.setPixel(dx + i, dy + j, clBlack);
      ++dots;
    }
  ASSERT_GT(dots, 20);
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), want.bits(), a.bm.byteSize()));

  // polygon dots of one pixel: every one collapses to a square dot after all its corners took
  // their draws (the count of corners, the start angle, the first radius, then a jitter and a
  // radius for each corner but the last)
  fd.dotsize = 0.25;
  fd.polygonDots = 2;
  fd.dotsizerandomness = 0;
  a.bm.fill(clWhite);
  a.pc.FillWithDots(a.bm, fd);
  want.fill(clWhite);
  setRandSeed(1);
  row = 0;
  for (int y = sc.top; y < sc.bottom; y += 12, ++row)
    for (int x = sc.left + (row % 2 ? 6 : 0); x < sc.right; x += 12) {
      const double r1 = programRandom(), r2 = programRandom();
      const int dx = x + static_cast<int>(std::lrint((r1 - 0.5) * 0.6 * 12));
      const int dy = y + static_cast<int>(std::lrint((r2 - 0.5) * 0.6 * 12));
      const int n = 4 + static_cast<int>(programRandom() * 2);
      for (int k = 0; k < 2 + 2 * (n - 1); ++k) programRandom();
      if (a.pc.inPoly(dx, dy)) want.setPixel(dx, dy, clBlack);
    }
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), want.bits(), a.bm.byteSize()));

  r_fancyStyle::TFillData sf;
  sf.symbol->spacing = 5;
  sf.symbol->size = 2;
  TmicroStyle engine("");
  a.pc.ms = &engine;
  setRandSeed(1);
  const double first = programRandom();
  setRandSeed(777);
  a.pc.FillWithSymbol(a.bm, sf);
  EXPECT_EQ(programRandom(), first);
}

// A clipper that keeps its symbol stamps between fills and lays them row by row fills like
// one that draws every stamp afresh and lays it pixel by pixel, through edits of the symbol in
// place and changes of the set's settings (each edit but the last three changes the fill), for
// symbols it does not keep (an element selected, a text), with every trim, inside the view and
// over its edges.
// The symbols' text elements draw with the services object's font manager, as in the program.
class PolyClipSymbols : public WithServices {};

TEST_F(PolyClipSymbols, KeptSymbolStampsFollowEveryChangeOfTheSymbolAndTheSet) {
  // the clippers draw their symbols from the set of the engine that uses them
  TmicroStyle engine("");
  engine.fsymbols = std::make_unique<TmicroSymbols>("");
  TmicroSymbols& set = *engine.fsymbols;
  auto& sym = *set.symbols[static_cast<size_t>(set.add())];
  sym.code = 100;
  auto addElement = [&](int32_t type, Txyvalues xy) -> TelementRec& {
    TelementRec& e = *sym.a.emplace_back(std::make_unique<TelementRec>());
    e.obType = type;
    e.xy = std::move(xy);
    return e;
  };
  addElement(elPolygon, {{-80, -90}, {80, -90}, {0, 95}});
  r_fancyStyle::TFillData fd;
  fd.symbol->symbolType = 100;
  fd.symbol->size = 4;
  fd.symbol->spacing = 5;
  fd.symbol->colour = RGB(0, 0, 160);
  // each edit, made before the fill of its step
  struct Edit {
    const char* what;
    std::function<void()> edit;
    bool changes = true;
  };
  const std::vector<Edit> edits = {
      {"first fill", [] {}},
      {"a point moved", [&] { sym.a[0]->xy[2].x = 60; }},
      {"outline only", [&] { sym.a[0]->transparent = true; }},
      {"wider outline", [&] { sym.a[0]->linewidth = 40; }},
      {"fixed width", [&] { set.fixedwidth = 1; }},
      {"a circle added", [&] { addElement(elCircle, {}).radius = 40; }},
      {"circle grown", [&] { sym.a[1]->radius = 70; }},
      {"circle moved", [&] { sym.a[1]->cx = 50; }},
      {"insertion point", [&] { set.insertionx = 60; }},
      {"height limited", [&] { set.maxheight = 8; }},
      {"forced black", [&] {
         set.overrideColours = true;
         set.forcedColour = clBlack;
       }},
      {"colours back", [&] { set.overrideColours = false; }},
      {"an element selected", [&] { sym.a[0]->selected = true; }, false},
      {"a text added", [&] {
         sym.a[0]->selected = false;
         TelementRec& t = addElement(elText, {});
         t.textstr = "W";
         t.linewidth = 120;
       }, false},
      {"a plain symbol again", [&] { sym.a.pop_back(); }, false},
  };
  Scene kept;
  kept.view.setppmm(4);
  kept.pc.ms = &engine;
  ASSERT_TRUE(kept.pc.keepStamps);
  // inside the view, and over its edges
  const std::vector<Txyvalues> rings = {kept.ring({{3, 4}, {95, 10}, {80, 76}, {8, 60}}),
                                        kept.ring({{-9, -6}, {70, 12}, {108, 90}, {20, 84}})};
  std::vector<uint8_t> last[2];
  for (const auto& [what, edit, changes] : edits) {
    edit();
    for (int form = 0; form < 2; ++form)
      for (int trim = 0; trim <= 2; ++trim)
        for (size_t r = 0; r < rings.size(); ++r) {
          Scene fresh;
          fresh.view.setppmm(4);
          fresh.pc.ms = &engine;
          fresh.pc.keepStamps = false;
          fd.symbolTrim = trim;
          for (Scene* s : {&kept, &fresh}) {
            s->bm.fill(clWhite);
            ASSERT_TRUE(s->clip({rings[r]}));
            if (form == 0) s->pc.FillWithSymbol(s->bm, 20, RGB(160, 0, 0), 12, 14, trim, &engine);
            else s->pc.FillWithSymbol(s->bm, fd);
          }
          EXPECT_EQ(0, std::memcmp(kept.bm.bits(), fresh.bm.bits(), kept.bm.byteSize()))
              << what << ", form " << form << ", trim " << trim << ", ring " << r;
          if (trim != 0 || r != 0) continue;
          std::vector<uint8_t> now(fresh.bm.bits(), fresh.bm.bits() + fresh.bm.byteSize());
          if (changes && !last[form].empty()) {
            EXPECT_FALSE(now == last[form]) << what << " leaves the fill as it was, form " << form;
          }
          last[form] = std::move(now);
        }
  }
}

TEST(PolyClip, ReuseLeavesNothingOfTheLastPolygon) {
  Scene s;
  ASSERT_TRUE(s.clip({s.square(5, 5, 90, 70)}));
  s.pc.Fill(s.bm, clBlack, 0, 4, RGB(255, 0, 0), 100, false, false);
  // the work raster and its row addressing
  s.pc.getBm8(s.bm);
  ASSERT_TRUE(s.pc.bm8);
  EXPECT_EQ(s.pc.pt08, s.pc.bm8->scanLine(0));
  EXPECT_EQ(s.pc.rowL8, Tbitmap8::rowLFor(100));
  ASSERT_TRUE(s.clip({s.square(40, 30, 60, 50)}));
  EXPECT_FALSE(s.pc.inPoly(20, 20));
  EXPECT_TRUE(s.pc.inPoly(50, 40));
  Scene fresh;
  ASSERT_TRUE(fresh.clip({fresh.square(40, 30, 60, 50)}));
  // the same edge fill on a fresh clipper and on the reused one paints the same pixels
  TDIBSection a(100, 80), b(100, 80);
  a.fill(clWhite);
  b.fill(clWhite);
  s.pc.Fill(a, clBlack, 0, 3, RGB(0, 0, 255), 100, true, false);
  fresh.pc.Fill(b, clBlack, 0, 3, RGB(0, 0, 255), 100, true, false);
  EXPECT_EQ(0, std::memcmp(a.bits(), b.bits(), a.byteSize()));
  // an edge band along an outline whose points lie off the view leaves nothing either for the
  // next polygon's band beside it
  ASSERT_TRUE(s.clip({s.ring({{-30, 10}, {45, 12}, {43, 40}, {-30, 38}})}));
  s.pc.Fill(a, clBlack, 0, 4, RGB(255, 0, 0), 100, false, false);
  ASSERT_TRUE(s.clip({s.square(2, 4, 30, 30)}));
  Scene beside;
  ASSERT_TRUE(beside.clip({beside.square(2, 4, 30, 30)}));
  a.fill(clWhite);
  b.fill(clWhite);
  s.pc.Fill(a, clBlack, 0, 3, RGB(0, 0, 255), 100, true, false);
  beside.pc.Fill(b, clBlack, 0, 3, RGB(0, 0, 255), 100, true, false);
  EXPECT_EQ(0, std::memcmp(a.bits(), b.bits(), a.byteSize()));
  // one clipper over polygons in turn, wide and narrow, over the view's edges and with holes:
  // each mask is a fresh clipper's, byte for byte
  const std::vector<TpolyXyValues> shapes = {
      {s.ring({{-10, 20}, {60, -5}, {95, 40}, {30, 90}})},
      {s.square(70, 10, 78, 60)},
      {s.square(2, 2, 98, 78), s.square(20, 20, 80, 60)},
      {s.ring({{50, 30}, {130, 35}, {90, 70}})},
      {s.square(10, 60, 20, 75)},
      {s.ring({{-40, -30}, {20, 10}, {-5, 110}})},
  };
  for (size_t k = 0; k < shapes.size(); ++k) {
    Scene one;
    const bool reused = s.clip(shapes[k]), made = one.clip(shapes[k]);
    ASSERT_EQ(reused, made) << k;
    if (!made) continue;
    EXPECT_TRUE(s.pc.a == one.pc.a) << "shape " << k;
  }
}

// The mask as a region: exactly its inside pixels, a run reaching the last column included;
// an empty mask gives none.
TEST(PolyClip, TheMaskAsARegion) {
  Scene s(40, 30);
  ASSERT_TRUE(s.clip({s.square(10, 5, 20, 15), s.square(14, 8, 16, 12)}));
  std::unique_ptr<TRgn> r = s.pc.getAsRgn();
  ASSERT_TRUE(r);
  int inside = 0;
  for (int y = 0; y < s.pc.height; ++y)
    for (int x = 0; x < s.pc.width; ++x) {
      inside += s.pc.inPoly(x, y);
      ASSERT_EQ(r->contains(x, y), s.pc.inPoly(x, y)) << x << "," << y;
    }
  EXPECT_GT(inside, 50);
  EXPECT_FALSE(r->contains(15, 10));   // the hole

  std::fill(s.pc.a.begin(), s.pc.a.end(), 0);
  EXPECT_EQ(s.pc.getAsRgn(), nullptr);
  s.pc.a[static_cast<size_t>(3) * s.pc.width + s.pc.width - 1] = 255;
  r = s.pc.getAsRgn();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bounds(), (TRect{s.pc.width - 1, 3, s.pc.width, 4}));
  EXPECT_EQ(r->rects().size(), 1u);
}

// Hatches of solid one-pixel lines written into the work raster give the pixels the painter
// gives drawing every line: one and two hatches, each upright and slanted kind, polygons
// inside the view, over its edges, with a hole and with edges on the pitch, opaque and
// blended; wider and dashed lines (left to the painter either way) included.
TEST(PolyClip, HatchesWrittenHereMatchThePainterPixelForPixel) {
  struct Case {
    int style, linestyle, width2;
    bool second;
  };
  const Case cases[] = {{5, 20, 1, false}, {6, 20, 1, true}, {7, 20, 1, true}, {7, 20, 1, false}, {5, 20, 2, true},
                        {6, 21, 1, false}, {2, 20, 1, false}, {3, 20, 1, true},  {4, 20, 1, true},  {4, 20, 1, false},
                        {2, 20, 2, true},  {3, 22, 1, false}};
  int painted = 0;
  for (const Case& c : cases)
    for (int shape = 0; shape < 4; ++shape) {
      Scene scenes[2] = {Scene(110, 70), Scene(110, 70)};
      for (int direct = 0; direct < 2; ++direct) {
        Scene& s = scenes[direct];
        TpolyXyValues xy;
        if (shape == 0) xy = {s.ring({{13, 7}, {97, 15}, {88, 61}, {21, 55}})};
        else if (shape == 1) xy = {s.ring({{-20, -9}, {130, 12}, {70, 95}})};
        else if (shape == 2) xy = {s.square(6, 6, 102, 64), s.square(30, 20, 70, 44)};
        else xy = {s.square(12, 12, 60, 48)};   // edges on multiples of the pitch
        ASSERT_TRUE(s.clip(xy));
        s.pc.directHatch = direct == 1;
        s.pc.FillWithHatch(s.bm, c.style,
                           {.linestyle = c.linestyle, .colour = RGB(0, 90, 0), .spacing = 6, .dash = 4, .dot = 1, .gap = 2},
                           {.linestyle = c.second ? 20 : 0, .colour = RGB(160, 0, 0), .width = c.width2, .spacing = 6,
                            .opacity = 60});
      }
      int differing = 0;
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 110; ++x) {
          differing += scenes[0].bm.pixel(x, y) != scenes[1].bm.pixel(x, y);
          painted += scenes[1].bm.pixel(x, y) != clWhite;
        }
      EXPECT_EQ(differing, 0) << "style " << c.style << ", shape " << shape << (c.second ? ", two hatches" : "");
    }
  EXPECT_GT(painted, 10000);
}

// Two hatches at their opacities over every shade of a noisy ground, against each pixel the
// hatch lines cover (the painter's lines inside the polygon) blended on its own: lines of
// each direction, solid and dashed, in polygons inside the view, over its edges and with a
// hole; colours and strengths change from call to call.
TEST(PolyClip, HatchesBlendEveryLinePixelAsThePixelsOwnBlend) {
  struct Case {
    int style, linestyle, opacity1, opacity2;
  };
  const Case cases[] = {{5, 20, 100, 60}, {6, 20, 35, 100}, {7, 20, 70, 45}, {2, 20, 100, 100}, {4, 21, 55, 80}, {3, 20, 20, 100}};
  std::mt19937 rng(23);
  auto blended = [](uint8_t c, uint8_t t, int opacity) {
    return static_cast<uint8_t>(
        std::clamp<long>(std::lrint(static_cast<double>(opacity) * (static_cast<int>(t) - c) / 100 + c), 0, 255));
  };
  int round = 0, hatched = 0;
  for (const Case& c : cases)
    for (int shape = 0; shape < 3; ++shape, ++round) {
      Scene s(110, 70);
      for (int y = 0; y < s.bm.height(); ++y)
        for (int x = 0; x < 3 * s.bm.width(); ++x) s.bm.scanLine(y)[x] = static_cast<uint8_t>(rng());
      TpolyXyValues xy = {s.ring({{13, 7}, {97, 15}, {88, 61}, {21, 55}})};
      if (shape == 1) xy = {s.ring({{-20, -9}, {130, 12}, {70, 95}})};
      if (shape == 2) xy = {s.square(6, 6, 102, 64), s.square(30, 20, 70, 44)};
      ASSERT_TRUE(s.clip(xy));
      const TColor colour1 = RGB(round * 41 % 256, 90, 255 - round * 7 % 256), colour2 = RGB(200, round * 23 % 256, 30);
      TDIBSection before(s.bm.width(), s.bm.height());
      for (int y = 0; y < s.bm.height(); ++y) std::memcpy(before.scanLine(y), s.bm.scanLine(y), 3 * s.bm.width());
      // pitches that leave more than eight pixels between lines, and ones that do not
      const int pitch = round % 2 == 0 ? 11 : 5;
      const TpolyClip::ThatchLines lines1{.linestyle = c.linestyle, .colour = colour1, .spacing = pitch + 2, .dash = 4,
                                          .dot = 1, .gap = 2, .opacity = c.opacity1};
      const TpolyClip::ThatchLines lines2{.colour = colour2, .spacing = pitch, .opacity = c.opacity2};
      s.pc.FillWithHatch(s.bm, c.style, lines1.linestyle, lines1.colour, lines1.width, lines1.spacing, lines1.dash,
                         lines1.dot, lines1.gap, lines1.opacity, lines2.linestyle, lines2.colour, lines2.width,
                         lines2.spacing, lines2.dash, lines2.dot, lines2.gap, lines2.opacity);
      // the line pixels: the painter's lines of the same hatches, left in its work raster
      Scene lines(110, 70);
      ASSERT_TRUE(lines.clip(xy));
      lines.pc.directHatch = false;
      lines.pc.FillWithHatch(lines.bm, c.style, lines1, lines2);
      const TRect b = s.pc.bounds;
      int differing = 0;
      for (int y = 0; y < s.bm.height(); ++y)
        for (int x = 0; x < s.bm.width(); ++x) {
          uint8_t want[3];
          std::memcpy(want, before.scanLine(y) + 3 * x, 3);
          const int v = lines.pc.bm8->at(x, y);
          if (x >= std::max(0, b.left) && x <= b.right && y >= std::max(0, b.top) && y <= b.bottom && v &&
              s.pc.inPoly(x, y)) {
            const TColor colour = v == 255 ? colour1 : colour2;
            const int f = v == 255 ? c.opacity1 : c.opacity2;
            want[0] = blended(want[0], static_cast<uint8_t>(GetBValue(colour)), f);
            want[1] = blended(want[1], static_cast<uint8_t>(GetGValue(colour)), f);
            want[2] = blended(want[2], static_cast<uint8_t>(GetRValue(colour)), f);
            ++hatched;
          }
          differing += std::memcmp(want, s.bm.scanLine(y) + 3 * x, 3) != 0;
        }
      EXPECT_EQ(differing, 0) << "style " << c.style << ", shape " << shape;
    }
  EXPECT_GT(hatched, 5000);
}

namespace {

// The grey of the edge band m pixels wide at each pixel of the raster: the widths 2m, 2m - 2,
// .. 2 (one width of 2m ungraded) along the clip's visible outline, each in its grey.
std::vector<uint8_t> edgeGreys(const TpolyClip& pc, int m, bool graded, int w, int h) {
  std::vector<TPoint> points;
  std::vector<int> counts, widths;
  std::vector<uint8_t> greys;
  for (const Tpoints& line : pc.lines)
    if (line.size() >= 2) {
      points.insert(points.end(), line.begin(), line.end());
      counts.push_back(static_cast<int>(line.size()));
    }
  for (int s = m; s >= 1; s = graded ? s - 1 : 0) {
    widths.push_back(2 * s);
    greys.push_back(graded ? static_cast<uint8_t>(std::lrint((1 - static_cast<double>(s) / (m + 1)) * 255)) : 255);
  }
  std::vector<uint8_t> band(static_cast<size_t>(w) * h, 0);
  if (!counts.empty()) strokeBand(points.data(), points.size(), counts, widths, TRect{0, 0, w, h}, band);
  for (uint8_t& v : band)
    if (v) v = greys[v - 1];
  return band;
}

}  // namespace

// Solid upright hatches of one colour laid a row of the mask at a time give the pixels of the
// lines set pixel by pixel: each upright kind, widths of one to three pixels, pitches of one
// pixel up, polygons inside the view, over its edges, with a hole and random ones, in a view
// whose box starts at the raster's corner and in one that starts off it.
TEST(PolyClip, UprightHatchesLaidByRowsMatchThePixelByPixelLines) {
  std::mt19937 rng(23);
  int painted = 0;
  for (int style : {5, 6, 7})
    for (int width : {1, 2, 3})
      for (int spacing : {1, 2, 5, 6})
        for (int shape = 0; shape < 5; ++shape) {
          const bool offset = (spacing + shape) % 2 == 1;
          std::vector<std::pair<double, double>> random;
          for (int k = 0; k < 6; ++k)
            random.emplace_back(static_cast<double>(rng() % 140) - 15, static_cast<double>(rng() % 100) - 15);
          Scene scenes[2] = {Scene(110, 70), Scene(110, 70)};
          for (int rows = 0; rows < 2; ++rows) {
            Scene& s = scenes[rows];
            if (offset) s.view.box = TRect{-4, -3, 106, 67};
            TpolyXyValues xy;
            if (shape == 0) xy = {s.ring({{13, 7}, {97, 15}, {88, 61}, {21, 55}})};
            else if (shape == 1) xy = {s.ring({{-20, -9}, {130, 12}, {70, 95}})};
            else if (shape == 2) xy = {s.square(6, 6, 102, 64), s.square(30, 20, 70, 44)};
            else if (shape == 3) xy = {s.square(12, 12, 60, 48)};
            else {
              Txyvalues r;
              for (auto [x, y] : random) r.push_back({x, s.view.box.bottom - y});
              r.push_back(r.front());
              xy = {r};
            }
            if (!s.clip(xy)) continue;
            s.pc.rowHatch = rows == 1;
            s.pc.FillWithHatch(s.bm, style, {.colour = RGB(0, 90, 0), .width = width, .spacing = spacing});
          }
          int differing = 0;
          for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 110; ++x) {
              differing += scenes[0].bm.pixel(x, y) != scenes[1].bm.pixel(x, y);
              painted += scenes[1].bm.pixel(x, y) != clWhite;
            }
          EXPECT_EQ(differing, 0) << "style " << style << ", width " << width << ", spacing " << spacing << ", shape "
                                  << shape << (offset ? ", view off the corner" : "");
        }
  EXPECT_GT(painted, 100000);
}

// The fill and its edge band blended over every shade of a noisy ground, against each pixel
// blended on its own: inside, at an opacity, with an edge band inward or outward, graded or
// not, over the view's edges and with a hole; colours and strengths change from call to call,
// more of them than the blend tables kept at once. The band's greys are those of its strokes
// along the outline worked out over the whole raster, not just the pixels the fill goes over.
TEST(PolyClip, FillsBlendEveryPixelAsThePixelsOwnBlend) {
  struct Case {
    double percent;
    int edge;
    double edgeOpacity;
    bool graded, out;
  };
  const Case cases[] = {{50, 0, 0, false, false},  {33.3, 3, 60, false, false}, {70, 4, 100, true, false},
                        {0, 2, 45, false, true},   {25, 9, 80, true, true},      {100, 6, 30, true, false}};
  std::mt19937 rng(17);
  auto blended = [](uint8_t c, uint8_t t, double f) {
    return static_cast<uint8_t>(std::clamp<long>(std::lrint(c + (static_cast<double>(t) - c) * f), 0, 255));
  };
  auto blend = [&](uint8_t* p, TColor c, double f) {
    p[0] = blended(p[0], static_cast<uint8_t>(GetBValue(c)), f);
    p[1] = blended(p[1], static_cast<uint8_t>(GetGValue(c)), f);
    p[2] = blended(p[2], static_cast<uint8_t>(GetRValue(c)), f);
  };
  int round = 0, blendedPixels = 0;
  for (int repeat = 0; repeat < 4; ++repeat)
    for (const Case& c : cases)
      for (int shape = 0; shape < 2; ++shape, ++round) {
        Scene s;
        for (int y = 0; y < s.bm.height(); ++y)
          for (int x = 0; x < 3 * s.bm.width(); ++x) s.bm.scanLine(y)[x] = static_cast<uint8_t>(rng());
        TpolyXyValues xy = {s.ring({{-6, 12}, {71, 4}, {93, 60}, {30, 91}})};
        if (shape == 1) xy = {s.square(8, 8, 70, 66), s.square(25, 20, 50, 45)};
        ASSERT_TRUE(s.clip(xy));
        const TColor colour = RGB(round * 37 % 256, 255 - round * 11 % 256, round * 5 % 256);
        const TColor edgeColour = RGB(round * 13 % 256, round * 29 % 256, 200);
        const double percent = c.percent + repeat * 0.7;
        TDIBSection before(s.bm.width(), s.bm.height());
        for (int y = 0; y < s.bm.height(); ++y) std::memcpy(before.scanLine(y), s.bm.scanLine(y), 3 * s.bm.width());
        s.pc.Fill(s.bm, colour, percent, c.edge, edgeColour, c.edgeOpacity, c.graded, c.out);
        // the pixels of the area the fill went over, each blended here on its own
        const TRect b = s.pc.bounds;
        const int w = c.out ? -c.edge : c.edge;
        const std::vector<uint8_t> greys = edgeGreys(s.pc, c.edge, c.graded, s.bm.width(), s.bm.height());
        int differing = 0;
        for (int y = 0; y < s.bm.height(); ++y)
          for (int x = 0; x < s.bm.width(); ++x) {
            uint8_t want[3];
            std::memcpy(want, before.scanLine(y) + 3 * x, 3);
            if (x >= std::max(0, b.left) && x <= b.right && y >= std::max(0, b.top) && y <= b.bottom) {
              const int g = w != 0 ? greys[static_cast<size_t>(y) * s.bm.width() + x] : 0;
              if (s.pc.inPoly(x, y)) {
                blend(want, colour, percent / 100);
                if (w > 0 && g) blend(want, edgeColour, g / 255.0 * c.edgeOpacity / 100);
                ++blendedPixels;
              } else if (w < 0 && g) {
                blend(want, edgeColour, c.edgeOpacity * (g / 255.0) / 100);
                ++blendedPixels;
              }
            }
            differing += std::memcmp(want, s.bm.scanLine(y) + 3 * x, 3) != 0;
          }
        EXPECT_EQ(differing, 0) << "case " << (&c - cases) << ", shape " << shape << ", repeat " << repeat;
      }
  EXPECT_GT(blendedPixels, 100000);
}

// One mask of all polygon objects of a list that meet the view: overlaps cancel out, other
// object types and polygons beside the view add nothing, and the fills that need crossings
// of a single polygon then draw nothing.
TEST(PolyClip, ManyPolygonObjectsShareOneMask) {
  Scene s(60, 40);
  TgobArray list;
  list.add(obPolygon, TpolyXyValues{s.square(5, 5, 25, 25)});
  list.add(obPolygon, TpolyXyValues{s.square(15, 15, 35, 35)});
  list.add(obLine, TpolyXyValues{s.square(40, 5, 50, 15)});
  list.add(obPolygon, TpolyXyValues{s.square(200, 5, 220, 15)});
  s.pc.found = true;
  s.pc.makeMask(s.view, list);
  EXPECT_FALSE(s.pc.found);
  EXPECT_EQ(s.pc.scope, (TRect{0, 0, s.pc.width, s.pc.height}));
  EXPECT_TRUE(s.pc.inPoly(10, 10));
  EXPECT_TRUE(s.pc.inPoly(30, 30));
  EXPECT_FALSE(s.pc.inPoly(20, 20));   // the overlap
  EXPECT_FALSE(s.pc.inPoly(45, 10));   // a line object's ring
  int inside = 0;
  for (int y = 0; y < s.pc.height; ++y)
    for (int x = 0; x < s.pc.width; ++x) inside += s.pc.inPoly(x, y);
  EXPECT_EQ(inside, 2 * 400 - 2 * 100);
  s.pc.Fill(s.bm, clBlack);
  EXPECT_EQ(s.count(clBlack), 0);

  // the callback fill hands out the pixels of the last single polygon, the clipper as sender
  ASSERT_TRUE(s.clip({s.square(10, 10, 14, 13)}));
  std::set<std::pair<int, int>> handed;
  s.pc.Fill([&](TObject* sender) {
    EXPECT_EQ(sender, &s.pc);
    handed.insert({s.pc.pendingx, s.pc.pendingy});
  });
  std::set<std::pair<int, int>> want;
  for (int y = 10; y < 13; ++y)
    for (int x = 11; x <= 14; ++x) want.insert({x, y});
  EXPECT_EQ(handed, want);
}

// Vertex marks run from each vertex to the right of the way the outline goes on the screen
// and are written inside the polygon only: a square traced clockwise keeps them inside, one
// traced anticlockwise shows only the parts of the squares at its corners that fall inside.
TEST(PolyClip, VertexMarksStayInsideThePolygon) {
  // the marks are 6 design pixels long, sized by the services
  os = std::make_unique<Tos>();
  struct Done {
    ~Done() { os.reset(); }
  } done;
  Scene cw(60, 60);
  ASSERT_TRUE(cw.clip({cw.ring({{10, 10}, {40, 10}, {40, 40}, {10, 40}})}));
  cw.pc.vertices(cw.bm);
  EXPECT_GT(cw.count(clRed), 4);
  EXPECT_EQ(cw.bm.pixel(13, 13), clRed);   // along the diagonal mark from the corner (10, 10)
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (cw.bm.pixel(x, y) != clWhite) {
        EXPECT_TRUE(cw.pc.inPoly(x, y)) << x << "," << y;
      }

  Scene acw(60, 60);
  ASSERT_TRUE(acw.clip({acw.ring({{10, 10}, {10, 40}, {40, 40}, {40, 10}})}));
  acw.pc.vertices(acw.bm);
  EXPECT_EQ(acw.bm.pixel(13, 13), clWhite);
  EXPECT_EQ(acw.bm.pixel(11, 11), clRed);   // the corner square's inside part
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (acw.bm.pixel(x, y) != clWhite) {
        EXPECT_TRUE(acw.pc.inPoly(x, y));
        EXPECT_TRUE(std::min({x - 10, 40 - x}) <= 2 && std::min({y - 10, 40 - y}) <= 2) << x << "," << y;
      }
}
