// The composite line's one-pixel effect marks, its wide strokes (the back line, the dashes of
// the base, the casings of the ends) and the fills of its ends, written into the raster on the
// calling thread, against the same lines drawn with every mark, stroke and fill left to the
// canvas: the same pixels, under no clip, a rectangle clip and a polygon clip.
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "raster/r_thickline.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"
#include "topology/r_Geom_step.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int W = 170, H = 130;

// a random walk of points, some running off the picture
std::vector<TPoint> randomLine(std::mt19937& rng) {
  std::vector<TPoint> l;
  int x = static_cast<int>(rng() % W), y = static_cast<int>(rng() % H);
  l.push_back({x, y});
  const int n = 1 + static_cast<int>(rng() % 8), step = 8 + static_cast<int>(rng() % 40);
  for (int k = 0; k < n; ++k) {
    x += static_cast<int>(rng() % (2 * step + 1)) - step;
    y += static_cast<int>(rng() % (2 * step + 1)) - step;
    l.push_back({x, y});
  }
  return l;
}

struct Style {
  int baseType, baseWidth, effectType, strandWidth;
  double dash, gap;
  int endType;
};

void applyStyle(TlineDraw& line, const Style& s) {
  line.base->width = s.baseWidth;
  line.base->dash = s.dash;
  line.base->gap = s.gap;
  line.base->settype(s.baseType);
  line.base->colour = RGB(20, 30, 200);
  line.base->backcolour = RGB(200, 200, 200);
  line.base->backwidth = s.baseWidth + 4;
  line.right->settype(20);
  line.right->width = s.strandWidth;
  line.right->colour = RGB(0, 120, 0);
  line.righteffect->effectType = s.effectType;
  line.righteffect->width = 1;
  line.righteffect->spacing = 1.5;
  line.start->endType = line.finish->endType = s.endType;
  line.start->size = line.finish->size = 10;
}

// draws the lines into a fresh white picture under the clip (0 none, 1 a rectangle, 2 a polygon)
std::vector<uint8_t> draw(const Style& style, const std::vector<std::vector<TPoint>>& lines, int clip, bool here) {
  const SwitchGuard marks(effectMarksHereOn(), setEffectMarksHere);
  const SwitchGuard strokes(canvasStrokesHere(), setCanvasStrokesHere);
  const SwitchGuard thin(thinPolylinesHere(), setThinPolylinesHere);
  setEffectMarksHere(here);
  setCanvasStrokesHere(here);
  setThinPolylinesHere(here);
  TDIBSection bm(W, H);
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  if (clip == 1) {
    const TRect r{17, 11, 140, 101};
    cv.selectClipRect(&r);
  } else if (clip == 2) {
    const TPoint ring[] = {{5, 20}, {150, 4}, {160, 120}, {60, 90}, {20, 125}};
    const int count = 5;
    cv.selectClipPolygon(ring, &count, 1, RGN_COPY);
  }
  TlineDraw line;
  applyStyle(line, style);
  for (const auto& l : lines) line.Draw(cv, l, false);
  return std::vector<uint8_t>(bm.bits(), bm.bits() + bm.byteSize());
}

}  // namespace

TEST(CompositeStrokes, SamePixelsAsThePainter) {
  const Style styles[] = {
      {21, 3, 7, 1, 10, 5, 3},    // dashed base, three-pronged ticks, arrow ends
      {21, 2, 24, 1, 4, 3, 1},    // square ticks, ring ends
      {21, 6, 26, 1, 7, 2, 10},   // slanted ticks, hammerheads
      {21, 5, 7, 3, 2.5, 1, 11},  // ticks in a wide pen stay with the painter; open chevrons
      {20, 4, 24, 1, 3, 3, 5},    // a solid base, narrow arrows
      {22, 4, 7, 1, 6, 3, 4},     // dashes and dots of round ends, flat arrows
      {21, 3, 22, 1, 5, 3, 6},    // filled teeth, thin arrows
      {20, 2, 28, 1, 4, 4, 2},    // filled leaves, rings with a hole
      {21, 4, 8, 1, 8, 2, 3},     // filled arrowheads along the line
  };
  std::mt19937 rng(11);
  int differing = 0, lit = 0;
  for (const Style& style : styles)
    for (int clip = 0; clip < 3; ++clip) {
      std::vector<std::vector<TPoint>> lines;
      for (int k = 0; k < 40; ++k) lines.push_back(randomLine(rng));
      // one line at a time, so that a fault shows on its own line; then all of them at once
      for (int k = 0; k < 41; ++k) {
        const std::vector<std::vector<TPoint>> some = k < 40 ? std::vector<std::vector<TPoint>>{lines[static_cast<size_t>(k)]} : lines;
        const auto painter = draw(style, some, clip, false), here = draw(style, some, clip, true);
        ASSERT_EQ(painter.size(), here.size());
        int d = 0;
        for (size_t i = 0; i < here.size(); ++i) d += painter[i] != here[i], lit += painter[i] != 255;
        EXPECT_EQ(d, 0) << "style " << (&style - styles) << " clip " << clip << " line " << k;
        differing += d;
      }
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 100000);
}

// Marks of a random spacing along a level line: the random numbers are those of the program's
// sequence seeded with 0 at the start of the walk, drawn one a mark (one more before it for a random
// width), so the marks stand where that sequence puts them, on every draw.
TEST(CompositeStrokes, RandomMarksFollowTheGeneratorSeededAtZero) {
  TstyleMan& sm = theStyleMan();
  const TColor red = RGB(255, 0, 0);
  for (const int randomWidth : {0, 40}) {
    r_style::TeffectData e;
    e.effectType = 24;
    e.width = 1;
    e.spacing = 1.5;
    e.randomspacing = 70;
    e.randomwidth = randomWidth;
    const double s = sm.PixelWidthD(e.spacing, 4), w0 = sm.PixelWidthD(e.width, 3);
    ASSERT_GE(w0 * (1 - 0.2), 1.0);   // every mark reaches the row below the line
    // where the marks stand, from the sequence itself
    setRandSeed(0);
    std::vector<int> want;
    for (double v = 0; v < 140;) {
      want.push_back(10 + static_cast<int>(std::nearbyint(v)));
      if (randomWidth) programRandom();
      const double u = programRandom();
      v += std::max(1.0, s * (1 + (u - 0.5) * e.randomspacing / 100));
    }
    for (int draw = 0; draw < 2; ++draw) {
      TDIBSection bm(170, 80);
      bm.fill(clWhite);
      TlineDraw line;
      line.Lineeffect(bm.canvas(), {{10, 40}, {150, 40}}, e, 1, red, false, false);
      std::vector<int> got;
      for (int x = 0; x < 170; ++x)
        if (bm.pixel(x, 41) == red) got.push_back(x);
      std::vector<int> expected = want;
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      EXPECT_EQ(got, expected) << "random width " << randomWidth << " draw " << draw;
      EXPECT_GT(got.size(), 10u);
    }
  }
}

// Symbols along a symbol line: each is drawn by the style manager's symbol callback, upright
// (orientation 0), with its vertical axis along the line (1) or with its horizontal axis along
// the line (2), the second symbol of a pair by the second symbol drawer. The callback draws a
// bar 3 pixels wide and 15 high in the symbol's own axes, so the bar lies across or along the
// line as the orientation turns it.
TEST(CompositeStrokes, SymbolsAlongALineFollowTheirOrientation) {
  TstyleMan& sm = theStyleMan();
  std::vector<std::string> drawn;
  const auto oldCallback = sm.onSymbolDraw;
  sm.onSymbolDraw = [&](TsymbolDraw* s) {
    drawn.push_back(s->symbolType);
    s->canvas->fillRect(TRect{s->xi - 1, s->yi - 7, s->xi + 2, s->yi + 8});
  };
  struct Case {
    bool level;        // a level line, else an upright one
    int orientation;
    bool barLevel;     // the bars come out level (wider than high)
  } cases[] = {{true, 0, false}, {true, 1, true}, {true, 2, false},
               {false, 0, false}, {false, 1, false}, {false, 2, true}};
  for (const Case& k : cases) {
    TDIBSection bm(W, H);
    bm.fill(clWhite);
    TCanvas& cv = bm.canvas();
    cv.brush.style = TBrushStyle::bsSolid;
    TlineDraw line;
    line.base->spacing = 40;
    line.base->hasSecondSymbol = true;
    line.base->settype(25);
    line.symbolorientation = k.orientation;
    line.symbol1->symbolType = "first";
    line.symbol2->symbolType = "second";
    drawn.clear();
    const std::vector<TPoint> pts = k.level ? std::vector<TPoint>{{10, 60}, {160, 60}}
                                            : std::vector<TPoint>{{80, 5}, {80, 125}};
    line.Draw(cv, pts, false);
    ASSERT_GE(drawn.size(), 2u) << k.orientation;
    EXPECT_EQ(drawn[0], "first");
    EXPECT_EQ(drawn[1], "second");
    // the box of the ink nearest the line's first symbol: the first run of ink along the line
    int x1 = W, y1 = H, x2 = -1, y2 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        if (bm.pixel(x, y) == clWhite) continue;
        const int along = k.level ? x : y;
        if (along > (k.level ? 10 : 5) + 30) continue;
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
    ASSERT_GE(x2, 0) << k.level << " " << k.orientation;
    const int wide = x2 - x1 + 1, high = y2 - y1 + 1;
    if (k.barLevel) EXPECT_GT(wide, high) << k.level << " " << k.orientation;
    else EXPECT_GT(high, wide) << k.level << " " << k.orientation;
  }
  sm.onSymbolDraw = oldCallback;
}

// The side strands of a composite line run round its disc, arrow-head and hammerhead ends,
// each followed as a path with its own pattern: a dashed green right strand leaves green on the
// end's outline, broken by its gaps.
TEST(CompositeStrokes, SideStrandsFollowTheOutlinesOfTheEnds) {
  for (int endType : {1, 3, 10}) {
    TlineDraw line;
    line.base->width = 4;
    line.base->settype(20);
    line.base->colour = RGB(20, 30, 200);
    line.right->width = 1;
    line.right->dash = 4;
    line.right->gap = 3;
    line.right->colour = RGB(0, 160, 0);
    line.start->endType = endType;
    line.start->size = 40;
    // the end alone, drawn with the strand dashed and then solid
    auto greenOfEnd = [&](int strandType) {
      line.right->settype(strandType);
      TDIBSection bm(W, H);
      bm.fill(clWhite);
      line.start->Draw(bm.canvas(), 80, 65, 150, 65);
      int green = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) green += bm.pixel(x, y) == RGB(0, 160, 0);
      return green;
    };
    const int dashed = greenOfEnd(21), solid = greenOfEnd(20);
    EXPECT_GT(dashed, 5) << endType;
    EXPECT_LT(dashed, solid) << endType;
    EXPECT_EQ(greenOfEnd(19), 0) << endType;
  }
}

// A ring end is a disc less its hole: the line and whatever lies under the hole still show.
TEST(CompositeStrokes, ARingEndLeavesItsHoleOpen) {
  TlineDraw line;
  line.base->width = 4;
  line.base->settype(20);
  line.base->colour = RGB(20, 30, 200);
  line.start->endType = 2;
  line.start->size = 40;
  TDIBSection bm(W, H);
  bm.fill(RGB(250, 0, 0));
  line.start->Draw(bm.canvas(), 80, 65, 150, 65);
  EXPECT_EQ(bm.pixel(80, 65), RGB(250, 0, 0));   // the centre of the hole
  EXPECT_EQ(bm.pixel(80, 65 - 19), RGB(20, 30, 200));   // on the ring (radius 20, 5 wide)
}
