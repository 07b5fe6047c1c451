// The pixels of a one-pixel line worked out here against the painter's own.
#include "platform/p_canvas.h"
#include "platform/p_smallfill.h"
#include "platform/p_thinline.h"

#include "clip_cases.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr int W = 97, H = 71;

// the pixels the clip lets through, found by filling the whole raster through it
std::vector<uint8_t> clipMask(Clip clip, const std::vector<TPoint>& ring, const TRect& r, TRect& inside) {
  TDIBSection bm(W, H);
  bm.fill(clBlack);
  TCanvas& cv = bm.canvas();
  setClip(cv, clip, ring, r);
  cv.brush.color = clWhite;
  cv.pen.style = TPenStyle::psClear;
  cv.fillRect(TRect{-5, -5, W + 5, H + 5});
  std::vector<uint8_t> mask(static_cast<size_t>(W) * H);
  inside = TRect{W, H, 0, 0};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (bm.pixel(x, y) == clWhite) {
        mask[static_cast<size_t>(y) * W + x] = 1;
        inside = TRect{std::min(inside.left, x), std::min(inside.top, y), std::max(inside.right, x + 1), std::max(inside.bottom, y + 1)};
      }
  return mask;
}

}  // namespace

// Lines of every slope, most of them near 45° (the hatches' slope, whose ends are each rounded
// on their own), some with ends far outside the raster and the clip, with capped and flat
// ends, each drawn by the painter alone under no clip, a rectangle, a polygon and a polygon
// narrowed by a rectangle, against the pixels worked out here cut to the same clip.
TEST(ThinLine, PixelsAreThePaintersOverRandomSlopesAndClips) {
  // the canvas's one-pixel strokes laid by the painter, not stepped by the canvas itself
  const SwitchGuard keepThin(thinPolylinesHere(), setThinPolylinesHere);
  setThinPolylinesHere(false);
  std::mt19937 rng(11);
  auto uni = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  int lines = 0, lit = 0, differing = 0;
  std::ostringstream first;
  for (int trial = 0; trial < 60; ++trial) {
    const Clip clip = static_cast<Clip>(trial % 4);
    std::vector<TPoint> ring;
    for (int k = 0; k < 5; ++k) ring.push_back({uni(-15, W + 15), uni(-15, H + 15)});
    const TRect r{uni(-5, 40), uni(-5, 30), uni(50, W + 5), uni(40, H + 5)};
    TRect inside;
    const std::vector<uint8_t> mask = clipMask(clip, ring, r, inside);
    if (inside.left >= inside.right) continue;
    for (int k = 0; k < 150; ++k) {
      TPoint a{uni(-30, W + 30), uni(-30, H + 30)}, b;
      switch (k % 3) {
        case 0: b = {uni(-30, W + 30), uni(-30, H + 30)}; break;
        default: {
          // near 45°, one end off by up to a pixel or two
          const int d = uni(-120, 120);
          b = {a.x + d + uni(-2, 2), a.y + (k % 2 ? d : -d) + uni(-2, 2)};
        }
      }
      if (a.x == b.x && a.y == b.y) continue;
      const bool capped = k % 5 != 4;
      TDIBSection painted(W, H);
      painted.fill(clWhite);
      TCanvas& cv = painted.canvas();
      setClip(cv, clip, ring, r);
      cv.pen.color = clBlack;
      if (!capped) cv.pen.endCap = TPenEnd::flat;
      const TPoint ends[2] = {a, b};
      cv.polyline(ends, 2);
      std::vector<uint8_t> mine(static_cast<size_t>(W) * H);
      // the pixels in a window over the clip's bounds, or in one cutting them, which must
      // leave out exactly the pixels outside it
      const TRect window = k % 4 == 3 ? TRect{inside.left + 3, inside.top + 2, inside.right - 4, inside.bottom - 1} : inside;
      bool outside = false;
      thinLinePixels(a.x, a.y, b.x, b.y, capped, TRect{0, 0, W, H}, window, [&](int x, int y) {
        outside = outside || x < window.left || y < window.top || x >= window.right || y >= window.bottom;
        if (x >= 0 && y >= 0 && x < W && y < H && mask[static_cast<size_t>(y) * W + x]) mine[static_cast<size_t>(y) * W + x] = 1;
      });
      EXPECT_FALSE(outside);
      ++lines;
      int wrong = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool theirs = painted.pixel(x, y) == clBlack && x >= window.left && y >= window.top && x < window.right &&
                              y < window.bottom;
          lit += theirs;
          wrong += theirs != (mine[static_cast<size_t>(y) * W + x] != 0);
        }
      if (wrong && differing == 0)
        first << "line (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << "), clip " << static_cast<int>(clip)
              << (capped ? "" : ", flat") << ": "
              << wrong << " pixels";
      differing += wrong != 0;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << lines << " lines; first: " << first.str();
  EXPECT_GT(lit, 50000);
}
