// Mapping a triangle of one bitmap onto a triangle of another.
#include "microstyle/r_raster.h"
#include "platform/p_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {
// every source pixel its own colour, none of them white
TColor sourceColour(int x, int y) { return RGB(10 * x, 10 * y, 7); }

struct Corner {
  double x, y;
};
}  // namespace

TEST(TriangleMap, CopiesTheMatchingSourcePixels) {
  TDIBSection src(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) src.setPixel(x, y, sourceColour(x, y));
  TDIBSection target(40, 40);
  target.fill(clWhite);
  const Corner t[3] = {{2, 2}, {30, 4}, {6, 34}};
  const Corner s[3] = {{1.2, 1.1}, {18.3, 2.2}, {3.1, 17.4}};

  TBitOps bo;
  std::set<std::pair<int, int>> called;
  bo.onSetPixel = [&](TObject* sender) {
    EXPECT_EQ(sender, &bo);
    EXPECT_TRUE(called.insert({bo.pendingx, bo.pendingy}).second) << "pixel handed out twice";
  };
  bo.bittri(target, 2, 2, s[0].x, s[0].y, 30, 4, s[1].x, s[1].y, 6, 34, s[2].x, s[2].y, src, nullptr);

  // interior points: their barycentric weights in the target carry over to the source corners
  const double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
  const std::pair<int, int> points[] = {{13, 13}, {20, 7}, {6, 25}, {8, 6}, {15, 16}};
  for (auto [px, py] : points) {
    const double w1 = ((px - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (py - t[0].y)) / area;
    const double w2 = ((t[1].x - t[0].x) * (py - t[0].y) - (px - t[0].x) * (t[1].y - t[0].y)) / area;
    ASSERT_GT(w1, 0);
    ASSERT_GT(w2, 0);
    ASSERT_LT(w1 + w2, 1);
    const double sx = s[0].x + (s[1].x - s[0].x) * w1 + (s[2].x - s[0].x) * w2;
    const double sy = s[0].y + (s[1].y - s[0].y) * w1 + (s[2].y - s[0].y) * w2;
    EXPECT_EQ(target.pixel(px, py), sourceColour(static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy))))
        << px << "," << py;
  }
  EXPECT_EQ(target.pixel(38, 38), clWhite);   // outside the triangle
  EXPECT_EQ(target.pixel(0, 39), clWhite);

  // one call for each pixel written, and only for those
  size_t written = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (target.pixel(x, y) != clWhite) {
        ++written;
        EXPECT_TRUE(called.count({x, y})) << x << "," << y;
      }
  EXPECT_GT(written, 300u);
  EXPECT_EQ(called.size(), written);

  // a view box keeps the copy inside it
  TDIBSection boxed(40, 40);
  boxed.fill(clWhite);
  const TRect view{0, 0, 10, 10};
  bo.onSetPixel = nullptr;
  bo.bittri(boxed, 2, 2, s[0].x, s[0].y, 30, 4, s[1].x, s[1].y, 6, 34, s[2].x, s[2].y, src, &view);
  EXPECT_EQ(boxed.pixel(5, 5), target.pixel(5, 5));
  EXPECT_EQ(boxed.pixel(13, 13), clWhite);
}

TEST(TriangleMap, TriangleOutsideTheTargetDrawsNothing) {
  TDIBSection src(20, 20);
  src.fill(RGB(1, 2, 3));
  TDIBSection target(40, 40);
  target.fill(clWhite);
  TBitOps bo;
  int calls = 0;
  bo.onSetPixel = [&](TObject*) { ++calls; };
  bo.bittri(target, 50, 50, 0, 0, 70, 52, 19, 0, 60, 80, 0, 19, src, nullptr);
  const TRect view{0, 0, 40, 40};
  bo.bittri(target, -30, -30, 0, 0, -5, -28, 19, 0, -20, -2, 0, 19, src, &view);
  EXPECT_EQ(calls, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(target.pixel(x, y), clWhite);

  // a view box reaching past the target: only the target's own pixels are written and reported
  int outside = 0, inside = 0;
  bo.onSetPixel = [&](TObject*) {
    (bo.pendingx >= 0 && bo.pendingx < 40 && bo.pendingy >= 0 && bo.pendingy < 40 ? inside : outside)++;
  };
  const TRect wide{20, 20, 90, 90};
  bo.bittri(target, 22, 22, 0, 0, 80, 25, 19, 0, 25, 80, 0, 19, src, &wide);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(target.pixel(30, 30), RGB(1, 2, 3));
}
