// Polygon fills of the style drawers: hatch pitches, ground-tied patterns, lattices, bands.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Sheet {
  TDIBSection bm;
  explicit Sheet(int w = 120, int h = 90) : bm(w, h) { bm.fill(clWhite); }
  TCanvas& cv() { return bm.canvas(); }
  std::vector<int> columnsOf(int y, TColor c) const {
    std::vector<int> out;
    for (int x = 0; x < bm.width(); ++x)
      if (bm.pixel(x, y) == c) out.push_back(x);
    return out;
  }
  int count(TColor c) const {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) == c;
    return n;
  }
};

// a vertical hatch with no tint, black one-pixel lines
void verticalHatch(TfillDraw& f, double spacing1, double spacing2) {
  f.filltype = 5;
  f.opacity = 0;
  f.hatch1->clear();
  f.hatch1->width = 1;
  f.hatch1->spacing = spacing1;
  f.hassecondhatch = spacing2 > 0;
  f.hatch2->clear();
  f.hatch2->width = 1;
  f.hatch2->spacing = spacing2;
}

}  // namespace

TEST(FillDrawer, TwoHatchesAlternateTheirPitches) {
  TfillDraw f;
  verticalHatch(f, 3, 5);
  Sheet s;
  f.Draw(s.cv(), TRect{0, 0, 120, 90});
  const std::vector<int> xs = s.columnsOf(45, clBlack);
  ASSERT_GE(xs.size(), 10u);
  for (size_t k = 1; k < xs.size(); ++k) EXPECT_EQ(xs[k] - xs[k - 1], (k % 2 == 1) ? 3 : 5) << k;
}

TEST(FillDrawer, HatchesAndLatticesStayOnTheGroundWhenTheViewPans) {
  TfillDraw f;
  verticalHatch(f, 7, 0);
  Tview view;
  view.box = TRect{0, 0, 120, 90};
  view.centrey = 500;
  view.setmp(1);
  f.view = &view;
  std::vector<double> ground[2];
  for (int pan = 0; pan < 2; ++pan) {
    view.centrex = 1000 + pan * 13;   // 13 pixels to the east
    Sheet s;
    f.Draw(s.cv(), TRect{10, 10, 110, 80});
    for (int x : s.columnsOf(45, clBlack)) {
      double wx, wy;
      view.worldXY(wx, wy, x, 45);
      if (wx > 1020 && wx < 1060) ground[pan].push_back(wx);
    }
  }
  ASSERT_GE(ground[0].size(), 5u);
  EXPECT_EQ(ground[0], ground[1]);

  // a dot lattice likewise, panned both ways by other than whole pitches; a point lands on the
  // same ground pixel or its neighbour, as the odd rows' half pitch rounds either way
  TfillDraw dots;
  dots.filltype = 10;
  dots.opacity = 0;
  dots.dotspacing = 7;
  dots.dotsize = 1;
  dots.dotcolour = clBlack;
  dots.view = &view;
  std::vector<std::pair<double, double>> placed[2];
  for (int pan = 0; pan < 2; ++pan) {
    view.centrex = 1000 + pan * 10;
    view.centrey = 500 - pan * 3;
    Sheet s;
    dots.Draw(s.cv(), TRect{10, 10, 110, 80});
    for (int y = 0; y < s.bm.height(); ++y)
      for (int x = 0; x < s.bm.width(); ++x)
        if (s.bm.pixel(x, y) == clBlack) {
          double wx, wy;
          view.worldXY(wx, wy, x, y);
          if (wx > 1020 && wx < 1060 && wy > 480 && wy < 510) placed[pan].emplace_back(wx, wy);
        }
    std::sort(placed[pan].begin(), placed[pan].end());
  }
  ASSERT_GE(placed[0].size(), 10u);
  ASSERT_EQ(placed[0].size(), placed[1].size());
  for (size_t k = 0; k < placed[0].size(); ++k) {
    EXPECT_NEAR(placed[0][k].first, placed[1][k].first, 1) << k;
    EXPECT_NEAR(placed[0][k].second, placed[1][k].second, 1) << k;
  }
}

TEST(FillDrawer, LatticesRepeatAndKeepTheirPitch) {
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  def.setProperties("fill.type=dots\nfill.opacity=0\nfill.dot size=0.5\nfill.dot spacing=2\nfill.dot size randomness=25\n"
                    "fill.dot space randomness=40\nfill.dot colour=0");
  TfillDraw f;
  f.load(&def);
  ASSERT_EQ(f.filltype, 10);
  EXPECT_DOUBLE_EQ(f.dotsize, sm.PixelWidthD(0.5));
  Sheet a, b;
  f.Draw(a.cv(), TRect{0, 0, 120, 90});
  f.Draw(b.cv(), TRect{0, 0, 120, 90});
  EXPECT_GT(a.count(clBlack), 200);
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));

  // a symbol spacing of 4 pixels is laid out 6 apart in rows 5.196 apart
  int drawn = 0;
  std::vector<TPoint> at;
  sm.onSymbolDraw = [&](TsymbolDraw* d) {
    ++drawn;
    (void)d;
  };
  TfillDraw sf;
  sf.filltype = 9;
  sf.opacity = 0;
  sf.symbol1->symbolType = "solid circle";
  sf.symbol1->spacing = 4;
  sf.symbol1->size = 4;
  Sheet c;
  sf.Draw(c.cv(), TRect{0, 0, 60, 52});
  sm.onSymbolDraw = nullptr;
  EXPECT_EQ(drawn, 1);   // drawn once into its tile
  // tint only for bitmap and land-cover types
  for (int type : {11, 20, 27}) {
    TfillDraw t;
    t.filltype = type;
    t.colour = RGB(255, 0, 0);
    t.opacity = 100;
    Sheet d;
    t.Draw(d.cv(), TRect{10, 10, 50, 50});
    EXPECT_EQ(d.count(RGB(255, 0, 0)), d.bm.width() * d.bm.height() - d.count(clWhite)) << type;
    EXPECT_GT(d.count(RGB(255, 0, 0)), 1000) << type;
  }
}

TEST(FillDrawer, EdgeBandInsideTheOutline) {
  TfillDraw f;
  f.edgewidth = 6;
  f.edgecolour = RGB(0, 0, 255);
  f.edgeopacity = 100;
  Sheet s;
  const std::vector<TPoint> ring{{20, 20}, {100, 20}, {100, 70}, {20, 70}, {20, 20}};
  f.DrawPerimeter(s.cv(), ring, TRect{20, 20, 100, 70});
  EXPECT_NE(s.bm.pixel(22, 45), clWhite);
  EXPECT_EQ(s.bm.pixel(60, 45), clWhite);
  EXPECT_EQ(s.bm.pixel(14, 45), clWhite);   // no band outside
  // the box form runs round the box's own outline: the same band
  Sheet boxed;
  f.DrawPerimeter(boxed.cv(), TRect{20, 20, 100, 70});
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(boxed.bm.pixel(x, y), s.bm.pixel(x, y)) << x << " " << y;
  f.edgewidth = 0;
  Sheet none;
  f.DrawPerimeter(none.cv(), ring, TRect{20, 20, 100, 70});
  EXPECT_EQ(none.count(clWhite), 120 * 90);
}

// Symbols are laid from one shrunk tile: they keep to the clip unless they may spill over,
// repeat exactly, sit on the lattice and follow a change of the symbol's colour.
TEST(FillDrawer, SymbolLatticeKeepsToTheClipAndFollowsTheSymbol) {
  TstyleMan& sm = theStyleMan();
  sm.onSymbolDraw = [](TsymbolDraw* d) {
    d->canvas->pen.color = d->colour;
    d->canvas->brush.color = d->colour;
    d->canvas->rectangle(d->extent);
  };
  TfillDraw f;
  f.filltype = 9;
  f.opacity = 0;
  f.symbol1->symbolType = "solid square";
  f.symbol1->colour = RGB(200, 0, 0);
  f.symbol1->spacing = 20;
  f.symbol1->size = 8;
  const std::vector<TPoint> ring{{30, 20}, {90, 20}, {90, 70}, {30, 70}};
  auto fill = [&](Sheet& s) {
    const int n = 4;
    s.cv().selectClipPolygon(ring.data(), &n, 1, ALTERNATE);
    f.Draw(s.cv(), TRect{30, 20, 90, 70});
    s.cv().selectClipRect(nullptr);
  };
  Sheet a, b;
  fill(a);
  fill(b);
  EXPECT_EQ(0, std::memcmp(a.bm.bits(), b.bm.bits(), a.bm.byteSize()));
  int inside = 0, outside = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool in = x >= 30 && x < 90 && y >= 20 && y < 70;
      if (a.bm.pixel(x, y) != clWhite) (in ? inside : outside)++;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100);
  // full squares 8 pixels wide, 20 pixels apart along a row
  std::vector<int> starts;
  int y = -1;
  for (int yy = 20; yy < 70 && y < 0; ++yy)
    if (!a.columnsOf(yy, RGB(200, 0, 0)).empty()) y = yy + 3;
  ASSERT_GE(y, 0);
  const std::vector<int> xs = a.columnsOf(y, RGB(200, 0, 0));
  for (size_t k = 0; k < xs.size(); ++k)
    if (k == 0 || xs[k] != xs[k - 1] + 1) starts.push_back(xs[k]);
  ASSERT_GE(starts.size(), 2u);
  for (size_t k = 1; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 20) << k;

  f.symbol1->colour = RGB(0, 0, 200);
  Sheet c;
  fill(c);
  EXPECT_EQ(c.count(RGB(200, 0, 0)), 0);
  EXPECT_EQ(c.count(RGB(0, 0, 200)), a.count(RGB(200, 0, 0)));

  // spilling symbols whose centre is inside overhang the outline
  f.symbolsspillout = true;
  Sheet d;
  fill(d);
  int over = 0;
  for (int yy = 0; yy < 90; ++yy)
    for (int x = 0; x < 120; ++x)
      if (!(x >= 30 && x < 90 && yy >= 20 && yy < 70) && d.bm.pixel(x, yy) != clWhite) ++over;
  EXPECT_GT(over, 0);
  sm.onSymbolDraw = nullptr;
}

// Hatch lines cut to the clip by its runs and written into the raster give the pixels the
// painter gives when it draws and clips every line: hatches of each direction, two hatches
// of different colours crossing, over a tint, in clips that cross the raster's edges, have
// holes, are narrowed by a rectangle or are plain rectangles; over a box on the pitch, one
// off it, whose lines start left of and above it, and one inside the clip, whose lines start
// and end inside it.
TEST(FillDrawer, HatchesCutToTheClipHereMatchThePainterPixelForPixel) {
  struct Case {
    int filltype;
    bool second;
    int opacity;
  };
  const Case cases[] = {{5, false, 0}, {6, false, 0}, {7, true, 0}, {8, false, 40}, {7, false, 40}, {4, true, 0}, {2, false, 30}};
  const std::vector<std::vector<TPoint>> clips = {
      {{12, 9}, {101, 17}, {93, 77}, {40, 84}, {5, 50}},                           // inside the raster
      {{-30, 20}, {70, -25}, {150, 60}, {60, 130}},                                  // over every edge
      {{10, 10}, {110, 10}, {110, 80}, {10, 80}, {40, 30}, {80, 30}, {80, 60}, {40, 60}},  // a hole
      {{20, 5}, {21, 85}, {100, 40}, {60, 41}, {55, 12}},                            // crossing itself
  };
  int painted = 0;
  for (const TRect& box : {TRect{0, 0, 120, 90}, TRect{7, 6, 117, 88}, TRect{31, 29, 79, 62}})
  for (const Case& c : cases)
    for (size_t k = 0; k <= clips.size(); ++k)
      for (bool narrowed : {false, true}) {
        Sheet pictures[2];
        for (int direct = 0; direct < 2; ++direct) {
          TfillDraw f;
          f.directHatch = direct == 1;
          f.filltype = c.filltype;
          f.opacity = c.opacity;
          f.colour = RGB(200, 220, 160);
          f.hatch1->clear();
          f.hatch1->width = 1;
          f.hatch1->spacing = 4;
          f.hatch1->colour = RGB(0, 90, 0);
          f.hassecondhatch = c.second;
          f.hatch2->clear();
          f.hatch2->width = 1;
          f.hatch2->spacing = 6;
          f.hatch2->colour = RGB(150, 0, 0);
          TCanvas& cv = pictures[direct].cv();
          if (k < clips.size()) {
            const std::vector<TPoint>& ring = clips[k];
            std::vector<int> counts = ring.size() == 8 ? std::vector<int>{4, 4} : std::vector<int>{static_cast<int>(ring.size())};
            cv.selectClipPolygon(ring.data(), counts.data(), static_cast<int>(counts.size()), ALTERNATE);
          } else {
            const TRect r{15, 12, 97, 70};
            cv.selectClipRect(&r);
          }
          if (narrowed) cv.intersectClipRect(30, 0, 90, 66);
          f.Draw(cv, box);
        }
        int differing = 0;
        for (int y = 0; y < 90; ++y)
          for (int x = 0; x < 120; ++x) {
            differing += pictures[0].bm.pixel(x, y) != pictures[1].bm.pixel(x, y);
            painted += pictures[1].bm.pixel(x, y) == RGB(0, 90, 0) || pictures[1].bm.pixel(x, y) == RGB(150, 0, 0);
          }
        EXPECT_EQ(differing, 0) << "fill type " << c.filltype << ", clip " << k << (narrowed ? ", narrowed" : "")
                                << ", box at " << box.left;
      }
  EXPECT_GT(painted, 10000);
}

// Slanted hatches over many small polygons in turn, one drawer for all of them as a map draws
// them, some reaching over the raster's edges: each polygon's lines stepped here give the
// painter's pixels, the painter cutting every line to the raster (not to the clip) before it
// steps along it.
TEST(FillDrawer, SlantedHatchesOverManyPolygonsMatchThePainterPixelForPixel) {
  std::mt19937 rng(5);
  Sheet pictures[2] = {Sheet(260, 180), Sheet(260, 180)};
  TfillDraw drawers[2];
  for (int direct = 0; direct < 2; ++direct) {
    TfillDraw& f = drawers[direct];
    f.directHatch = direct == 1;
    f.filltype = 4;
    f.opacity = 0;
    f.hatch1->clear();
    f.hatch1->width = 1;
    f.hatch1->spacing = 3;
    f.hatch1->colour = RGB(0, 90, 0);
    f.hassecondhatch = true;
    f.hatch2->clear();
    f.hatch2->width = 1;
    f.hatch2->spacing = 5;
    f.hatch2->colour = RGB(150, 0, 0);
  }
  Ttrans tr;
  for (int k = 0; k < 400; ++k) {
    const int x = static_cast<int>(rng() % 280) - 20, y = static_cast<int>(rng() % 200) - 20;
    const int size = 12 + static_cast<int>(rng() % 40);
    const std::vector<TPoint> ring = {{x, y}, {x + size, y + 3}, {x + size + 4, y + size}, {x + 2, y + size - 4}};
    const int n = static_cast<int>(ring.size());
    for (int direct = 0; direct < 2; ++direct) {
      TCanvas& cv = pictures[direct].cv();
      tr.saveclip(cv);
      cv.selectClipPolygon(ring.data(), &n, 1, ALTERNATE);
      drawers[direct].Draw(cv, TRect{x, y, x + size + 6, y + size + 2});
      tr.unclip();
    }
  }
  int differing = 0, painted = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 260; ++x) {
      differing += pictures[0].bm.pixel(x, y) != pictures[1].bm.pixel(x, y);
      painted += pictures[1].bm.pixel(x, y) != clWhite;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(painted, 10000);
}

// The symbols' weighted sums divide by a multiply and a shift: equal to the division for
// every count a block of the tile can have, at both ends of every quotient the sums reach
// (the multiply grows with n, so equal ends mean equal between them).
TEST(FillDrawer, SymbolSumsDivideExactlyByEveryBlockCount) {
  int wrong = 0;
  for (uint32_t d = 1; d <= 222 * 222; ++d) {
    const TfillDraw::TexactDivide divide(d);
    for (uint32_t q = 0; q < 256; ++q) {
      wrong += divide(q * d) != q;
      wrong += divide(q * d + d - 1) != q;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Symbols laid through a clip are the symbols laid with no clip, shown where the painter lets
// the clip through and the ground elsewhere: clips inside the raster, over its edges, with a
// hole, narrowed by a rectangle; sizes whose blocks of the tile differ in count.
TEST(FillDrawer, SymbolsThroughAClipAreTheUnclippedSymbolsWhereTheClipLetsThrough) {
  const std::vector<std::vector<TPoint>> clips = {
      {{12, 9}, {101, 17}, {93, 77}, {40, 84}, {5, 50}},
      {{-30, 20}, {70, -25}, {150, 60}, {60, 130}},
      {{10, 10}, {110, 10}, {110, 80}, {10, 80}, {40, 30}, {80, 30}, {80, 60}, {40, 60}},
  };
  auto ground = [](Sheet& s) {
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) s.bm.setPixel(x, y, RGB((x * 13 + y) % 256, (y * 7) % 256, (x * y) % 256));
  };
  int changed = 0;
  for (double size : {6.0, 7.0, 13.0})
    for (size_t k = 0; k < clips.size(); ++k)
      for (bool narrowed : {false, true}) {
        TfillDraw f;
        f.filltype = 9;
        f.opacity = 0;
        f.symbol1->symbolType = "solid circle";
        f.symbol1->colour = RGB(30, 120, 200);
        f.symbol1->spacing = 11;
        f.symbol1->size = size;
        f.hassecondsymbol = true;
        f.symbol2->symbolType = "solid square";
        f.symbol2->colour = RGB(200, 60, 0);
        f.symbol2->size = size - 2;
        Sheet open, clipped, inside;
        ground(open);
        ground(clipped);
        const TRect box{-5, -4, 125, 95};
        f.Draw(open.cv(), box);
        const std::vector<TPoint>& ring = clips[k];
        const std::vector<int> counts = ring.size() == 8 ? std::vector<int>{4, 4} : std::vector<int>{static_cast<int>(ring.size())};
        for (Sheet* s : {&clipped, &inside}) {
          s->cv().selectClipPolygon(ring.data(), counts.data(), static_cast<int>(counts.size()), ALTERNATE);
          if (narrowed) s->cv().intersectClipRect(30, 0, 90, 66);
        }
        f.Draw(clipped.cv(), box);
        // the painter's own pixels of the clip
        inside.bm.fill(clBlack);
        inside.cv().brush.color = clWhite;
        inside.cv().fillRect(TRect{0, 0, 120, 90});
        Sheet bare;
        ground(bare);
        int wrong = 0;
        for (int y = 0; y < 90; ++y)
          for (int x = 0; x < 120; ++x) {
            const TColor want = inside.bm.pixel(x, y) == clWhite ? open.bm.pixel(x, y) : bare.bm.pixel(x, y);
            wrong += clipped.bm.pixel(x, y) != want;
            changed += clipped.bm.pixel(x, y) != bare.bm.pixel(x, y);
          }
        EXPECT_EQ(wrong, 0) << "size " << size << ", clip " << k << (narrowed ? ", narrowed" : "");
      }
  EXPECT_GT(changed, 5000);
}

// Symbols laid by the tile's plan give the bytes of every pixel weighed against the sums, over
// random grounds: random symbols, sizes (odd, tiny, larger than the pitch, so they overlap),
// pitches, a second symbol, jitter, spilling over, and random clips with holes, narrowed or
// over the raster's edges.
TEST(FillDrawer, SymbolsLaidByThePlanMatchEveryPixelWeighed) {
  std::mt19937 rng(17);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const types[] = {"solid circle", "empty circle", "solid square", "empty triangle", "solid star",
                               "deciduous tree"};
  int changed = 0;
  for (int scene = 0; scene < 60; ++scene) {
    TfillDraw f;
    f.filltype = 9;
    f.opacity = 0;
    f.symbol1->symbolType = types[pick(6)];
    f.symbol1->colour = RGB(pick(256), pick(256), pick(256));
    f.symbol1->spacing = 4 + pick(16);
    f.symbol1->size = 1 + pick(36) + pick(2) * 0.5;
    f.hassecondsymbol = pick(2) == 1;
    f.symbol2->symbolType = types[pick(6)];
    f.symbol2->colour = RGB(pick(256), pick(256), pick(256));
    f.symbol2->size = 1 + pick(14);
    f.randomness = pick(3) == 0 ? pick(60) : 0;
    f.symbolsspillout = pick(4) == 0;
    std::vector<TPoint> ring;
    std::vector<int> counts;
    const int rings = 1 + pick(2);
    for (int r = 0; r < rings; ++r) {
      const int corners = 3 + pick(4);
      for (int k = 0; k < corners; ++k) ring.push_back(TPoint{pick(160) - 20, pick(130) - 20});
      counts.push_back(corners);
    }
    const bool clipped = pick(5) != 0, narrowed = pick(3) == 0;
    const TRect box{pick(60) - 20, pick(50) - 20, 60 + pick(80), 50 + pick(60)};
    Sheet laid[2];
    for (int planned = 0; planned < 2; ++planned) {
      Sheet& s = laid[planned];
      for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) s.bm.setPixel(x, y, RGB((x * 13 + y * 5) % 256, (y * 7 + x) % 256, (x * y) % 256));
      if (clipped) s.cv().selectClipPolygon(ring.data(), counts.data(), rings, ALTERNATE);
      if (narrowed) s.cv().intersectClipRect(20, 10, 100, 70);
      f.plannedSymbols = planned == 1;
      f.Draw(s.cv(), box);
      s.cv().selectClipRect(nullptr);
    }
    int wrong = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        wrong += laid[0].bm.pixel(x, y) != laid[1].bm.pixel(x, y);
        changed += laid[1].bm.pixel(x, y) != RGB((x * 13 + y * 5) % 256, (y * 7 + x) % 256, (x * y) % 256);
      }
    EXPECT_EQ(wrong, 0) << "scene " << scene << ": " << f.symbol1->symbolType << " size " << f.symbol1->size
                        << " pitch " << f.symbol1->spacing;
  }
  EXPECT_GT(changed, 20000);
}
