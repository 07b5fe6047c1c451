#include "platform/p_types.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_trans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
constexpr double rad = M_PI / 180;
}

TEST(PanoramicCamera, DefaultsBearingsTiltAndTheEyeItself) {
  Tpanoramic2 cam;
  EXPECT_NEAR(cam.pixelsPerDegree(), 100.0 / 90.0, 1e-15);
  int32_t xi = 0, yi = 0;
  EXPECT_NEAR(cam.screenXY(xi, yi, 0, 1000, 0), 1000, 1e-9);
  EXPECT_DOUBLE_EQ(cam.distance(3, 4, 12), 13);   // the straight distance from the eye
  EXPECT_EQ(xi, 50);
  EXPECT_EQ(yi, 50);
  EXPECT_TRUE(cam.inView());
  cam.screenXY(xi, yi, 1000, 1000, 0);   // 45 degrees right: the first column outside
  EXPECT_EQ(xi, 100);
  EXPECT_FALSE(cam.inXview());
  EXPECT_FALSE(cam.inView());
  cam.screenXY(xi, yi, -1000, 1000, 0);  // 45 degrees left: the first column inside
  EXPECT_EQ(xi, 0);
  EXPECT_TRUE(cam.inXview());

  // across north: a centre of 350 puts bearing 10 twenty degrees right
  cam.setCentre(350);
  double bearing = 0, elevation = 0;
  cam.transform(bearing, elevation, std::sin(10 * rad), std::cos(10 * rad), 0);
  EXPECT_NEAR(bearing, 20, 1e-9);
  // behind the viewer lands far outside, never wrapped onto the screen
  cam.transform(bearing, elevation, 0, -1000, 0);
  EXPECT_NEAR(std::fabs(bearing), 170, 1e-9);

  // a tilt of 10 puts a point 10 degrees up at the vertical centre
  cam.setCentre(0);
  cam.setTilt(10);
  double xd = 0, yd = 0;
  cam.screenXYd(xd, yd, 0, 1000 * std::cos(10 * rad), 1000 * std::sin(10 * rad));
  EXPECT_NEAR(yd, 50, 1e-9);

  // straight above the eye: bearing 90 before the centre is taken off
  cam.setCentre(30);
  cam.transform(bearing, elevation, 0, 0, 50);
  EXPECT_NEAR(bearing, 60, 1e-12);
  EXPECT_NEAR(elevation, 90, 1e-12);

  // the eye itself: the centre of the screen at distance 0, never NaN
  cam.obx = 5, cam.oby = 6, cam.obz = 7;
  EXPECT_EQ(cam.transform(bearing, elevation, 5, 6, 7), 0);
  EXPECT_EQ(bearing, 0);
  EXPECT_EQ(elevation, 0);
  EXPECT_EQ(cam.screenXYd(xd, yd, 5, 6, 7), 0);
  EXPECT_FALSE(std::isnan(xd) || std::isnan(yd));
  EXPECT_EQ(cam.heighti(0.001, 1000), 1);
  // 10 m at 100 m: 0.1 radian at 100 / 90 × 180 / π pixels a radian, rounded
  EXPECT_EQ(cam.heighti(10, 100), 6);
  EXPECT_EQ(cam.heighti(100, 100), 64);
}

TEST(PanoramicCamera, PointsLandAtTheirAnglesAndComeBack) {
  std::mt19937 rnd(5);
  std::uniform_real_distribution<double> u01(0, 1);
  Tpanoramic2 cam;
  for (int i = 0; i < 2000; ++i) {
    cam.setWid(400 + 2000 * u01(rnd));
    cam.screenheight = 300 + 1000 * u01(rnd);
    cam.setFov(20 + 300 * u01(rnd));
    cam.setCentre(360 * u01(rnd));
    cam.setTilt(-20 + 40 * u01(rnd));
    cam.obx = 10000 * u01(rnd);
    cam.oby = 10000 * u01(rnd);
    cam.obz = 500 * u01(rnd);
    // a point built from its bearing off the centre line, its elevation and distance
    double off = (u01(rnd) - 0.5) * 340, ele = (u01(rnd) - 0.5) * 160, d = 100 + 20000 * u01(rnd);
    double bear = (cam.centreBearing() + off) * rad;
    double x = cam.obx + d * std::sin(bear) * std::cos(ele * rad);
    double y = cam.oby + d * std::cos(bear) * std::cos(ele * rad);
    double z = cam.obz + d * std::sin(ele * rad);
    double xd, yd;
    double dist = cam.screenXYd(xd, yd, x, y, z);
    EXPECT_NEAR(dist, d, 1e-9 * d);
    EXPECT_NEAR(xd, cam.screenwidth() / 2 + off * cam.pixelsPerDegree(), 1e-9);
    EXPECT_NEAR(yd, cam.screenheight / 2 - (ele - cam.tilt()) * cam.pixelsPerDegree(), 1e-9);
    double bx, by, bz;
    cam.coordToXYZ(xd, yd, dist, bx, by, bz);
    EXPECT_NEAR(bx, x, 1e-9);
    EXPECT_NEAR(by, y, 1e-9);
    EXPECT_NEAR(bz, z, 1e-9);
  }
}

TEST(PanoramicCamera, PixelsAreTheExactPositionsRounded) {
  // points that land a hair either side of a pixel's edge, straight behind, straight ahead
  // and anywhere: the pixel and the in-view flags are those of the exact position rounded,
  // and so is the row worked out alone
  std::mt19937 rnd(8);
  std::uniform_real_distribution<double> u01(0, 1);
  Tpanoramic2 cam;
  auto check = [&](double x, double y, double z) {
    double xd, yd;
    const double exact = cam.screenXYd(xd, yd, x, y, z);
    const int32_t wantX = static_cast<int32_t>(std::lrint(xd)), wantY = static_cast<int32_t>(std::lrint(yd));
    const bool inX = wantX >= 0 && wantX < cam.screenwidth(), in = inX && wantY >= 0 && wantY < cam.screenheight;
    int32_t xi = -7, yi = -7;
    EXPECT_EQ(cam.screenXY(xi, yi, x, y, z), exact);
    EXPECT_EQ(xi, wantX) << xd;
    EXPECT_EQ(yi, wantY) << yd;
    EXPECT_EQ(cam.inXview(), inX);
    EXPECT_EQ(cam.inView(), in);
    // the row alone, and the flags of the point before left as they were
    EXPECT_EQ(cam.screenRow(x, y, z), wantY) << yd;
    EXPECT_EQ(cam.inView(), in);
  };
  for (int i = 0; i < 300; ++i) {
    cam.setWid(400 + 2000 * u01(rnd));
    cam.screenheight = 300 + 1000 * u01(rnd);
    cam.setFov(20 + 300 * u01(rnd));
    cam.setCentre(360 * u01(rnd));
    cam.setTilt(-20 + 40 * u01(rnd));
    cam.obx = 300000 + 10000 * u01(rnd);
    cam.oby = 700000 + 10000 * u01(rnd);
    cam.obz = 500 * u01(rnd);
    const double d = 2 + 20000 * u01(rnd);
    auto at = [&](double off, double ele) {
      const double b = (cam.centreBearing() + off) * rad;
      check(cam.obx + d * std::sin(b) * std::cos(ele * rad), cam.oby + d * std::cos(b) * std::cos(ele * rad),
            cam.obz + d * std::sin(ele * rad));
    };
    const double col = std::floor(cam.screenwidth() * u01(rnd)) + 0.5, row = std::floor(cam.screenheight * u01(rnd)) + 0.5;
    for (double e : {-1e-7, -1e-9, -1e-12, 0.0, 1e-12, 1e-9, 1e-7, 0.3}) {
      const double off = (col + e - cam.screenwidth() / 2) / cam.pixelsPerDegree();
      const double ele = cam.tilt() - (row + e - cam.screenheight / 2) / cam.pixelsPerDegree();
      at(off, ele);
      at(off, 0);
      at(180 + e, ele);
      at(-180 + e, ele);
    }
    at(0, 0);
    at((u01(rnd) - 0.5) * 360, (u01(rnd) - 0.5) * 170);
  }
}

TEST(OrthographicCamera, WorkedViewpoints) {
  TorthoGraphic3 cam;
  cam.setViewpoint(0, 0, 0, 0, 0, 100);
  EXPECT_NEAR(cam.x0, 0, 1e-12);
  EXPECT_NEAR(cam.y0, 100, 1e-12);
  EXPECT_NEAR(cam.z0, 0, 1e-12);
  struct Case {
    double x, y, z, sx, sy, sz;
  };
  for (Case c : {Case{0, 0, 0, 0, 100, 0}, {1, 0, 0, -1, 100, 0}, {0, 0, 1, 0, 100, 1}}) {
    double x = c.x, y = c.y, z = c.z;
    cam.transform(x, y, z);
    EXPECT_NEAR(x, c.sx, 1e-12);
    EXPECT_NEAR(y, c.sy, 1e-12);
    EXPECT_NEAR(z, c.sz, 1e-12);
  }
  int32_t xi = 0, yi = 0;
  double depth = 0;
  TRect box{0, 0, 200, 100};
  EXPECT_TRUE(cam.screenXY(box, xi, yi, depth, 0, 0, 0, 2.0));
  EXPECT_EQ(xi, 100);
  EXPECT_EQ(yi, 50);
  EXPECT_NEAR(depth, 100, 1e-12);
  // 100 pixels right of the centre is the first column outside
  EXPECT_FALSE(cam.screenXY(box, xi, yi, depth, -200, 0, 0, 2.0));
  EXPECT_EQ(xi, 200);
  // half a pixel goes to the even neighbour
  cam.screenXY(box, xi, yi, depth, -1, 0, 0, 2.0);
  EXPECT_EQ(xi, 100);
  cam.screenXY(box, xi, yi, depth, -3, 0, 0, 2.0);
  EXPECT_EQ(xi, 102);

  // raised by 30 degrees: the eye 50 m up, the centre still straight ahead at the range
  cam.setViewpoint(10, 20, 30, 0, 30, 100);
  EXPECT_NEAR(cam.z0, 80, 1e-12);
  double x = 10, y = 20, z = 30;
  cam.transform(x, y, z);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 100, 1e-12);
  EXPECT_NEAR(z, 0, 1e-12);

  // from the east: north lands to the right
  cam.setViewpoint(0, 0, 0, 90, 0, 100);
  EXPECT_NEAR(cam.x0, 100, 1e-12);
  x = 0, y = 1, z = 0;
  cam.transform(x, y, z);
  EXPECT_NEAR(x, 1, 1e-12);

  // back from a pixel and its depth, within the pixel's rounding
  cam.setViewpoint(1000, 2000, 50, 37, 25, 800);
  cam.screenXY(box, xi, yi, depth, 1010, 1990, 55, 0.5);
  cam.worldFromScreen(box, xi, yi, depth, 0.5, x, y, z);
  EXPECT_LE(std::hypot(std::hypot(x - 1010, y - 1990), z - 55), 0.5 * std::sqrt(0.5) + 1e-9);
}

TEST(OrthographicCamera, ScreenFrameIsTheLookAtFrame) {
  std::mt19937 rnd(11);
  std::uniform_real_distribution<double> u01(0, 1);
  TorthoGraphic3 cam;
  for (int i = 0; i < 1000; ++i) {
    // centres near the origin: the reference frame's centre - eye must not lose digits
    double cx = 5000 * (u01(rnd) - 0.5), cy = 5000 * (u01(rnd) - 0.5), cz = 1000 * u01(rnd);
    double bearing = 360 * u01(rnd), tilt = 89 * u01(rnd), range = 500 + 50000 * u01(rnd);
    cam.setViewpoint(cx, cy, cz, bearing, tilt, range);
    double ex = cam.x0, ey = cam.y0, ez = cam.z0;
    // forward = centre - eye, right = forward × up, screen up = right × forward
    double fx = cx - ex, fy = cy - ey, fz = cz - ez;
    double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    double rx = fy * 1 - fz * 0, ry = fz * 0 - fx * 1, rz = 0;
    double rl = std::sqrt(rx * rx + ry * ry);
    rx /= rl, ry /= rl;
    double ux = ry * fz - rz * fy, uy = rz * fx - rx * fz, uz = rx * fy - ry * fx;
    double px = cx + (u01(rnd) - 0.5) * 20000, py = cy + (u01(rnd) - 0.5) * 20000, pz = cz + (u01(rnd) - 0.5) * 2000;
    double dx = px - ex, dy = py - ey, dz = pz - ez;
    double sx = px, sy = py, sz = pz;
    cam.transform(sx, sy, sz);
    EXPECT_NEAR(sx, dx * rx + dy * ry + dz * rz, 1e-9);
    EXPECT_NEAR(sy, dx * fx + dy * fy + dz * fz, 1e-9);
    EXPECT_NEAR(sz, dx * ux + dy * uy + dz * uz, 1e-9);
    cam.reverseTransform(sx, sy, sz);
    EXPECT_NEAR(sx, px, 1e-9);
    EXPECT_NEAR(sy, py, 1e-9);
    EXPECT_NEAR(sz, pz, 1e-9);
  }
}

TEST(OrthographicCamera, PixelRaysMeetPlanes) {
  TorthoGraphic3 cam;
  cam.setViewpoint(500, 500, 100, 200, 35, 1000);
  TRect box{0, 0, 640, 480};
  TplaneMin ground;
  ground.init(0, 0, 100, 1, 0, 100, 0, 1, 100);   // z = 100
  double x, y, z;
  double u = cam.worldFromScreen(box, 320, 240, 2.0, ground, x, y, z);
  // the middle pixel looks at the centre, a range away
  EXPECT_NEAR(u, 1000, 1e-6);
  EXPECT_NEAR(x, 500, 1e-6);
  EXPECT_NEAR(y, 500, 1e-6);
  EXPECT_NEAR(z, 100, 1e-9);
  u = cam.worldFromScreen(box, 10, 400, 2.0, ground, x, y, z);
  EXPECT_GT(u, 0);
  EXPECT_NEAR(z, 100, 1e-9);
  int32_t xi, yi;
  double depth;
  cam.screenXY(box, xi, yi, depth, x, y, z, 2.0);
  EXPECT_EQ(xi, 10);
  EXPECT_EQ(yi, 400);
  EXPECT_NEAR(depth, u, 1e-6);

  // a ray parallel to the plane: no hit, -1 and the ray's start
  cam.setViewpoint(0, 0, 0, 0, 0, 100);
  double sx, sy, sz;
  cam.worldFromScreen(box, 100, 100, 0, 2.0, sx, sy, sz);
  EXPECT_EQ(cam.worldFromScreen(box, 100, 100, 2.0, ground, x, y, z), -1);
  EXPECT_NEAR(x, sx, 1e-12);
  EXPECT_NEAR(y, sy, 1e-12);
  EXPECT_NEAR(z, sz, 1e-12);
}

TEST(TransformStacks, StepsUndoClearAndChildren) {
  Ttransform t;
  TtransStack& s = t.stack();
  s.translate(10, 20, 30);
  s.rotateAboutZ(90);
  s.rotateAboutY(30);
  s.rotateAboutX(-40);
  EXPECT_EQ(s.getcount(), 4);
  double x = 3, y = -4, z = 5;
  t.transform(x, y, z);
  t.reverseTransform(x, y, z);
  EXPECT_NEAR(x, 3, 1e-12);
  EXPECT_NEAR(y, -4, 1e-12);
  EXPECT_NEAR(z, 5, 1e-12);

  // a step with a centre and a scale is undone exactly as well
  TtransRec* step = s.getItem(s.add());
  step->transType = 1;
  step->setRad(0.7);
  step->x = 100, step->y = -50;
  step->multiply = 2.5;
  t.transform(x, y, z);
  t.reverseTransform(x, y, z);
  EXPECT_NEAR(x, 3, 1e-12);
  EXPECT_NEAR(z, 5, 1e-12);

  // a quarter turn about z takes north to east; about x takes ahead (y) up
  Ttransform q;
  q.stack().rotateAboutZ(90);
  x = 0, y = 1, z = 0;
  q.transform(x, y, z);
  EXPECT_NEAR(x, 1, 1e-15);
  EXPECT_NEAR(y, 0, 1e-15);

  TtransStack* child = s.addChildStack();
  child->translate(1, 1, 1);
  double cx = 3, cy = -4, cz = 5, px = 3, py = -4, pz = 5;
  child->apply(cx, cy, cz);
  s.apply(px, py, pz);
  EXPECT_NEAR(cx, px + 1, 1e-12);
  child->reverse(cx, cy, cz);
  EXPECT_NEAR(cx, 3, 1e-12);

  s.undoToTarget(1);
  EXPECT_EQ(s.getcount(), 1);
  s.undoLast();
  EXPECT_EQ(s.getcount(), 0);
  s.translate(5, 5, 5);
  s.clear();
  x = 7, y = 8, z = 9;
  t.transform(x, y, z);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(z, 9);
}

TEST(TransformStacks, PlaneQueriesOfTheTransformedFrame) {
  Ttransform t;
  t.stack().translate(0, 0, -10);
  // the image of the x-y plane is z = -10
  abcdRec p = t.getAbcd();
  EXPECT_NEAR(-(p.A * 3 + p.B * 4 + p.D) / p.C, -10, 1e-12);
  double lx, ly;
  t.transformToLocalXY(2, 5, 0, lx, ly);
  EXPECT_NEAR(std::fabs(lx), 2, 1e-12);
  EXPECT_NEAR(std::fabs(ly), 5, 1e-12);
  TlocalPlane& local = t.getLocalPlane();
  double wx, wy, wz, a, b, c;
  local.toLocal(1, 2, 13, a, b, c);
  EXPECT_NEAR(a, 1, 1e-12);
  EXPECT_NEAR(b, 2, 1e-12);
  EXPECT_NEAR(c, 3, 1e-12);
  local.toWorld(a, b, c, wx, wy, wz);
  EXPECT_NEAR(wz, 13, 1e-12);
  localRec saved = t.getLocal();
  TlocalPlane other;
  other.load(saved);
  other.toLocal(1, 2, 13, a, b, c);
  EXPECT_NEAR(c, 3, 1e-12);
  // a vertical line meets the local plane (z = 10) half way from 0 to 20; one along it never
  double u = -1;
  ASSERT_TRUE(local.lineintersects(1, 2, 0, 1, 2, 20, u));
  EXPECT_NEAR(u, 0.5, 1e-12);
  u = -1;
  EXPECT_FALSE(local.lineintersects(0, 0, 10, 5, 5, 10, u));
  EXPECT_EQ(u, -1);
}
