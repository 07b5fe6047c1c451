// The fill drawer's quicker paths against the ways they replace, over random scenes: the same
// bytes everywhere, ground and all.
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// a noisy ground, the same for the same seed
void noisyGround(TDIBSection& bm, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < bm.height(); ++y) {
    uint8_t* row = bm.scanLine(y);
    for (int x = 0; x < 3 * bm.width(); ++x) row[x] = static_cast<uint8_t>(rng());
  }
}

// the first differing pixel, or "" when the pictures are the same
std::string firstDifference(const TDIBSection& a, const TDIBSection& b) {
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.scanLine(y), b.scanLine(y), static_cast<size_t>(a.width()) * 3) != 0)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y))
          return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) + " against " +
                 std::to_string(b.pixel(x, y));
  return "";
}

// One or two rings of a few random points around a centre, reaching over the picture's edges
// at times; a ring is left open at times (the drawer closes it), and now and then has a single
// point or crosses itself.
struct Tscene {
  std::vector<TPoint> points;
  std::vector<int32_t> parts;
  TRect box;
};

Tscene randomRings(std::mt19937& rng, int w, int h) {
  Tscene s;
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)); };
  const int cx = pick(-10, w + 10), cy = pick(-10, h + 10);
  const int rings = pick(1, 3) == 3 ? 2 : 1;
  for (int r = 0; r < rings; ++r) {
    const int n = pick(0, 12) == 0 ? 1 : pick(3, 7);
    const int reach = r == 0 ? pick(4, 45) : pick(2, 15);
    const size_t first = s.points.size();
    for (int k = 0; k < n; ++k) s.points.push_back({cx + pick(-reach, reach), cy + pick(-reach, reach)});
    if (n > 1 && pick(0, 1)) s.points.push_back(s.points[first]);
    s.parts.push_back(static_cast<int32_t>(s.points.size() - first));
  }
  if (rings == 1 && pick(0, 1)) s.parts.clear();
  TRect b{s.points[0].x, s.points[0].y, s.points[0].x, s.points[0].y};
  for (const TPoint& p : s.points)
    b = TRect{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x + 1), std::max(b.bottom, p.y + 1)};
  // now and then a box that does not hold every point
  if (pick(0, 7) == 0) b.right = b.left + (b.right - b.left) / 2;
  s.box = b;
  return s;
}

}  // namespace

// The perimeter's band blended from its levels, with the one-pixel ring stepped into them,
// against its grey picture made and laid as a texture.
TEST(FillDrawerPaths, ThePerimeterFromLevelsLaysTheBytesOfItsPicture) {
  std::mt19937 rng(71);
  constexpr int W = 97, H = 71;
  int drawn = 0;
  for (int scene = 0; scene < 600; ++scene) {
    const Tscene s = randomRings(rng, W, H);
    const uint32_t ground = rng();
    const int width = 1 + static_cast<int>(rng() % 6);
    const bool graded = rng() % 3 != 0, out = rng() % 4 == 0;
    const int opacity = static_cast<int>(rng() % 101);
    const TColor edge = static_cast<TColor>(rng() & 0xFFFFFF);
    // a clip on the canvas at times: a rectangle, or a polygon
    const int clip = static_cast<int>(rng() % 3);
    const TRect clipBox{static_cast<int>(rng() % 50), static_cast<int>(rng() % 40), 50 + static_cast<int>(rng() % 47),
                        40 + static_cast<int>(rng() % 31)};
    const TPoint clipRing[4] = {{clipBox.left, clipBox.top}, {clipBox.right, clipBox.top + 9}, {clipBox.right - 6, clipBox.bottom}, {clipBox.left, clipBox.bottom - 3}};
    TDIBSection pictures[2] = {TDIBSection(W, H), TDIBSection(W, H)};
    // one drawer for both, so that its band picture's size carries over from scene to scene
    // as it does in use
    static TfillDraw f;
    f.edgewidth = width;
    f.edgecolour = edge;
    f.edgeopacity = opacity;
    f.edgegraded = graded;
    f.edgeOut = out;
    for (int levels = 0; levels < 2; ++levels) {
      TDIBSection& bm = pictures[levels];
      noisyGround(bm, ground);
      TCanvas& cv = bm.canvas();
      const int n = 4;
      if (clip == 1) cv.selectClipRect(&clipBox);
      if (clip == 2) cv.selectClipPolygon(clipRing, &n, 1, 1);
      f.bandLevels = levels == 1;
      f.DrawPerimeter(cv, s.points, s.parts, s.box);
      cv.selectClipRect(nullptr);
    }
    f.bandLevels = true;
    const std::string diff = firstDifference(pictures[0], pictures[1]);
    ASSERT_EQ(diff, "") << "scene " << scene << ", width " << width << (graded ? " graded" : "") << (out ? " out" : "")
                        << ", clip " << clip;
    TDIBSection plain(W, H);
    noisyGround(plain, ground);
    drawn += firstDifference(plain, pictures[1]) != "";
  }
  // most scenes lay some band
  EXPECT_GT(drawn, 200);
}
