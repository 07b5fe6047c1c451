// The composite line's one-pixel effect marks and its wide strokes (the back line, the dashes
// of the base, the casings of the ends), written into the raster on the calling thread, against
// the same lines drawn with every mark and stroke left to the painter: the same pixels, under
// no clip, a rectangle clip and a polygon clip.
#include "platform/p_canvas.h"
#include "raster/r_thickline.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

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
  setEffectMarksHere(here);
  setCanvasStrokesHere(here);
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
  setEffectMarksHere(true);
  setCanvasStrokesHere(true);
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
