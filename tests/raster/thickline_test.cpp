#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_thickline.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr int side = 160;

// the painter's stroke of the polyline, flat-ended and round-joined, as a grey raster: 255
// where it lit a pixel
std::vector<uint8_t> painted(const std::vector<TPoint>& pts, int width, const std::vector<int>& dashes = {},
                             int w = side, int h = side) {
  TDIBSection bm(w, h);
  bm.fill(clBlack);
  TCanvas& cv = bm.canvas();
  cv.pen = TPen{};
  cv.pen.width = width;
  cv.pen.color = clWhite;
  cv.pen.endCap = TPenEnd::flat;
  cv.pen.join = TPenJoin::round;
  cv.pen.dashes = dashes;
  cv.polyline(pts.data(), static_cast<int>(pts.size()));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = bm.pixel(x, y) == clWhite ? 255 : 0;
  return out;
}

std::vector<uint8_t> here(const std::vector<TPoint>& pts, int width, const TRect& clip, bool* laid,
                          const std::vector<int>& dashes = {}, int w = side, int h = side) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  *laid = strokeThickGrey(out.data(), w, w, h, clip, pts.data(), static_cast<int>(pts.size()), width, 255,
                          dashes.empty() ? nullptr : &dashes);
  return out;
}

}  // namespace

// Random polylines of every width from 2 to 14: short pieces (shorter than the half width,
// where the painter rounds the inside of a turn too), long ones, sharp turns back, straight
// runs, upright and level pieces, repeated points; solid, dashed, dash-dotted and with a
// pattern of odd length (its last length repeated). Every pixel must be the painter's.
TEST(ThickLine, RandomPolylinesGiveThePaintersPixels) {
  std::mt19937 rng(17);
  int laidCount = 0;
  long lit = 0;
  for (int round = 0; round < 600; ++round) {
    const int width = 2 + round % 13;
    const int step = round % 5 == 0 ? 3 : round % 5 == 1 ? 8 : 30;
    std::vector<TPoint> pts;
    int x = 50 + static_cast<int>(rng() % 60), y = 50 + static_cast<int>(rng() % 60);
    pts.push_back({x, y});
    const int n = 1 + static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) {
      if (round % 7 == 3) {
        // level or upright pieces
        (k % 2 ? x : y) += static_cast<int>(rng() % (2 * step + 1)) - step;
      } else {
        x += static_cast<int>(rng() % (2 * step + 1)) - step;
        y += static_cast<int>(rng() % (2 * step + 1)) - step;
      }
      pts.push_back({x, y});
      if (round % 11 == 5 && k == 1) pts.push_back({x, y});   // a point given twice
    }
    std::vector<int> dashes;
    if (round % 4 == 1) dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 8)};
    if (round % 4 == 2)
      dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 6), 1 + static_cast<int>(rng() % 4),
                1 + static_cast<int>(rng() % 6)};
    if (round % 4 == 3) dashes = {1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 6), 2};
    bool laid = false;
    const std::vector<uint8_t> got = here(pts, width, TRect{0, 0, side, side}, &laid, dashes);
    if (!laid) continue;
    ++laidCount;
    const std::vector<uint8_t> want = painted(pts, width, dashes);
    for (size_t i = 0; i < want.size(); ++i) {
      lit += want[i] != 0;
      ASSERT_EQ(got[i], want[i]) << "round " << round << " width " << width << " pixel " << i % side << ","
                                 << i / side;
    }
  }
  // the painter keeps only rings and strokes reaching the picture's edge
  EXPECT_GT(laidCount, 450);
  EXPECT_GT(lit, 100000);
}

// The clip box cuts the runs and nothing outside it is touched.
TEST(ThickLine, ClipBoxCutsTheRuns) {
  const std::vector<TPoint> pts{{20, 30}, {130, 60}, {40, 120}, {140, 140}};
  const TRect clip{35, 40, 110, 125};
  bool laid = false;
  const std::vector<uint8_t> got = here(pts, 9, clip, &laid);
  ASSERT_TRUE(laid);
  const std::vector<uint8_t> want = painted(pts, 9);
  long inside = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const size_t i = static_cast<size_t>(y) * side + x;
      const bool in = clip.contains(x, y);
      EXPECT_EQ(got[i], in ? want[i] : 0) << x << "," << y;
      inside += in && want[i];
    }
  EXPECT_GT(inside, 500);
}

// What is left to the painter draws nothing here: a width of one pixel, a single point, a
// polyline ending on its start (the painter joins it as a ring), and strokes reaching the
// picture's edge, where the painter cuts the outline its own way.
TEST(ThickLine, DeclinesWhatThePainterDoesOtherwise) {
  const TRect all{0, 0, side, side};
  const std::vector<std::pair<std::vector<TPoint>, int>> cases = {
      {{{20, 20}, {90, 70}}, 1},
      {{{50, 50}, {50, 50}}, 6},
      {{{30, 30}, {100, 40}, {70, 110}, {30, 30}}, 5},
      {{{2, 60}, {90, 70}}, 6},
      {{{60, 60}, {158, 90}}, 3},
      {{{60, 60}, {90, -30}}, 3},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    bool laid = true;
    const std::vector<uint8_t> got = here(cases[c].first, cases[c].second, all, &laid);
    EXPECT_FALSE(laid) << c;
    long set = 0;
    for (uint8_t g : got) set += g != 0;
    EXPECT_EQ(set, 0) << c;
  }
}
