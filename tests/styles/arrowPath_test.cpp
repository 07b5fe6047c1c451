// Paths of call-out arrows against points worked out here.
#include "geometry/r_Geom_sinuous.h"
#include "platform/p_canvas.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;

struct Path {
  std::vector<TPoint> pts;
  double angle = 99;
};

Path arrow(int tip, int x, int y, int tipx, int tipy, int code, double rot = 0, TRect extent = {}) {
  Path p;
  theStyleMan().ArrowPath(nullptr, tip, x, y, tipx, tipy, code, rot, extent, p.pts, p.angle);
  return p;
}

std::vector<TPoint> bezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  std::vector<TPoint> v;
  for (int i = 0; i <= 20; ++i) {
    double t = i / 20.0, u = 1 - t;
    double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
    double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
    v.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
  }
  return v;
}

void expectNear(const std::vector<TPoint>& got, const std::vector<TPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1) << i;
  }
}
}  // namespace

TEST(ArrowPath, StraightAndOrthogonalPaths) {
  Path p = arrow(4, 10, 10, 50, 10, 0);
  EXPECT_EQ(p.pts.size(), 2u);
  EXPECT_NEAR(p.angle, pi / 2, 1e-9);   // to the right
  EXPECT_NEAR(arrow(4, 10, 10, 10, 50, 0).angle, pi, 1e-9);

  p = arrow(4, 100, 10, 97, 80, 1);   // tip 3 px left: the leg moves to tipx + 6
  ASSERT_EQ(p.pts.size(), 3u);
  EXPECT_EQ(p.pts[0].x, 103);
  EXPECT_EQ(p.pts[1].x, 103);
  EXPECT_EQ(p.pts[1].y, 80);
  EXPECT_NEAR(p.angle, -pi / 2, 1e-9);

  p = arrow(4, 10, 100, 80, 98, 2);   // tip 2 px above: the leg moves to tipy + 6
  EXPECT_EQ(p.pts[0].y, 104);
  EXPECT_EQ(p.pts[1].y, 104);
  EXPECT_NEAR(p.angle, 0, 1e-9);

  EXPECT_TRUE(arrow(4, 0, 0, 10, 10, 7).pts.empty());
  EXPECT_EQ(arrow(4, 0, 0, 10, 10, 7).angle, 99);
}

TEST(ArrowPath, CurvedPathsFollowTheirBezierCurves) {
  // code 3, tip below and left, rotated label
  double rot = 0.3;
  Path p = arrow(5, 100, 20, 40, 120, 3, rot);
  double d = std::hypot(60.0, 100.0) / 4, ex = 45;
  auto want = bezier(100, 20, 100 - 2 * d * std::sin(rot), 20 + 2 * d * std::cos(rot), ex + d, 120, ex, 120);
  want.push_back({40, 120});
  expectNear(p.pts, want);
  EXPECT_NEAR(p.angle, -pi / 2, 1e-9);

  // code 4, tip right and above
  p = arrow(6, 10, 100, 200, 30, 4);
  d = std::hypot(190.0, 70.0) / 4;
  double ey = 36;
  want = bezier(10, 100, 10 + 2 * d, 100, 200, ey + d, 200, ey);
  want.push_back({200, 30});
  expectNear(p.pts, want);
  EXPECT_NEAR(p.angle, 0, 1e-9);

  // tipSize 0: 21 points ending at the tip
  p = arrow(0, 10, 10, 90, 60, 3);
  EXPECT_EQ(p.pts.size(), 21u);
  EXPECT_EQ(p.pts.back().x, 90);
  EXPECT_EQ(p.pts.back().y, 60);
  p = arrow(0, 10, 10, 90, 60, 4);
  EXPECT_EQ(p.pts.size(), 21u);
  EXPECT_EQ(p.pts.back().x, 90);
}

TEST(ArrowPath, CodeFiveChoosesByTheLongerSide) {
  Path wide = arrow(0, 0, 0, 100, 10, 5), four = arrow(0, 0, 0, 100, 10, 4);
  EXPECT_EQ(wide.pts.size(), four.pts.size());
  EXPECT_EQ(wide.pts[10].x, four.pts[10].x);
  EXPECT_EQ(wide.pts[10].y, four.pts[10].y);
  Path tall = arrow(0, 0, 0, 10, 100, 5), three = arrow(0, 0, 0, 10, 100, 3);
  EXPECT_EQ(tall.pts[10].x, three.pts[10].x);
  EXPECT_EQ(tall.pts[10].y, three.pts[10].y);
}

TEST(ArrowPath, OrthogonalPathByTheCaptionsExtent) {
  TRect box{0, 0, 100, 20};
  Path p = arrow(4, 50, 10, 40, 80, 6, 0, box);   // below, middle half: a straight drop
  ASSERT_EQ(p.pts.size(), 2u);
  EXPECT_EQ(p.pts[0].x, 40);
  EXPECT_EQ(p.pts[0].y, 10);
  EXPECT_NEAR(p.angle, pi, 1e-9);
  p = arrow(4, 50, 10, 150, 80, 6, 0, box);   // below and beside the caption
  ASSERT_EQ(p.pts.size(), 3u);
  EXPECT_EQ(p.pts[1].x, 150);
  EXPECT_EQ(p.pts[1].y, 10);
  p = arrow(4, 50, 10, 10, -40, 6, 0, box);   // above, over an outer quarter
  ASSERT_EQ(p.pts.size(), 3u);
  EXPECT_EQ(p.pts[1].x, 50);
  EXPECT_EQ(p.pts[1].y, -40);
  EXPECT_NEAR(p.angle, -pi / 2, 1e-9);
  p = arrow(4, 50, 10, 200, 15, 6, 0, box);   // level with the caption
  ASSERT_EQ(p.pts.size(), 2u);
  EXPECT_EQ(p.pts[0].x, 50);
  EXPECT_EQ(p.pts[0].y, 15);
  EXPECT_NEAR(p.angle, pi / 2, 1e-9);
}

// A curved call-out arrow's shaft is the line toolkit's smooth curve through its points: every
// pixel of the drawn shaft lies on that curve, and the curve's samples are all drawn.
TEST(CalloutArrow, ACurvedShaftFollowsTheToolkitsCurve) {
  TarrowDraw a;
  a.curved = true;
  a.tipType = 1;   // no head, no gap before it
  a.colour = clBlack;
  a.linewidth = 0.1;
  const std::vector<TPoint> pts{{20, 150}, {60, 30}, {140, 170}, {200, 40}};
  TDIBSection bm(240, 200);
  bm.fill(clWhite);
  a.Draw(bm.canvas(), pts);
  Tsinuous curve;
  curve.setXYi(pts);
  std::vector<std::pair<double, double>> along;
  for (int k = 0; k <= 2000; ++k) {
    double x, y;
    curve.getXY(x, y, k / 2000.0);
    along.emplace_back(x, y);
  }
  int ink = 0, off = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 240; ++x) {
      if (bm.pixel(x, y) == clWhite) continue;
      ++ink;
      double best = 1e9;
      for (auto [cx, cy] : along) best = std::min(best, std::hypot(cx - x, cy - y));
      off += best > 2.0;
    }
  EXPECT_GT(ink, 200);
  EXPECT_EQ(off, 0);
  for (int k = 0; k <= 50; k += 5) {
    double x, y;
    curve.getXY(x, y, k / 50.0);
    bool near = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) near |= bm.pixel(static_cast<int>(std::lrint(x)) + dx, static_cast<int>(std::lrint(y)) + dy) != clWhite;
    EXPECT_TRUE(near) << k;
  }
}

// An arrow end of a line drawn on its own: the casing is stroked one pixel wide in the canvas's
// pen colour, whatever the pen's width, and filled with its brush colour
TEST(LineEnds, AnArrowEndWithoutALineFillsItsCasingWithTheCanvasBrush) {
  TlineEnd e(nullptr);
  e.endType = endArrow;
  e.size = 40;
  TDIBSection bm(100, 100);
  bm.fill(clWhite);
  TCanvas& cv = bm.canvas();
  cv.pen.color = clRed;
  cv.pen.width = 5;
  cv.brush.color = clBlue;
  // the tip at (50, 20), the line running down from it: the triangle spans y 20 .. 40
  e.PreDraw(cv, 50, 20, 50, 80);
  EXPECT_EQ(bm.pixel(50, 34), clBlue);
  EXPECT_EQ(bm.pixel(50, 10), clWhite);
  EXPECT_EQ(bm.pixel(50, 40), clRed);     // the base, stroked
  EXPECT_EQ(bm.pixel(50, 42), clWhite);   // one pixel wide
}
