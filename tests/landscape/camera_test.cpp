// The photo-montage camera against a pinhole built here from forward, right and up vectors,
// its panoramic form, the way back from the picture, and the documented corner cases.
#include "landscape/r_perspLite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct Vec {
  double x, y, z;
};
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TperspLite camera(double bearing, double tilt, double fov, bool panorama, double xo = 0, double yo = 0, double zo = 0) {
  TperspLite c;
  c.fpanorama = panorama;
  c.xo = xo, c.yo = yo, c.zo = zo;
  c.setBear(bearing);
  c.setTilt(tilt);
  c.setFov(fov);
  return c;
}

}  // namespace

TEST(CameraTest, FlatProjectionIsThePinholeOfItsAxes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 1000; ++i) {
    double b = u(rng) * 360, t = (u(rng) - 0.5) * 40, fov = 5 + u(rng) * 145;
    double xo = 300000 + u(rng) * 1000, yo = 700000 + u(rng) * 1000, zo = u(rng) * 300;
    TperspLite c = camera(b, t, fov, false, xo, yo, zo);
    double br = b * M_PI / 180, tr = t * M_PI / 180;
    Vec fwd{std::sin(br) * std::cos(tr), std::cos(br) * std::cos(tr), std::sin(tr)};
    Vec right{std::cos(br), -std::sin(br), 0};
    Vec up{-std::sin(br) * std::sin(tr), -std::cos(br) * std::sin(tr), std::cos(tr)};
    // a point in front of the camera within about the field of view
    double depth = 1 + u(rng) * 5000;
    double f = 1 / std::tan(fov * M_PI / 360);
    double a = (u(rng) * 2 - 1) * depth / f, e = (u(rng) * 2 - 1) * depth / f;
    Vec d{fwd.x * depth + right.x * a + up.x * e, fwd.y * depth + right.y * a + up.y * e,
          fwd.z * depth + right.z * a + up.z * e};
    // the world point as the camera will see it: the offset that survives adding it to the
    // national-grid position
    const double px = xo + d.x, py = yo + d.y, pz = zo + d.z;
    d = Vec{px - xo, py - yo, pz - zo};
    double fx, fy;
    double r = c.imageXY(px, py, pz, fx, fy);
    double want = dot(d, fwd);
    ASSERT_NEAR(r, want, 1e-9 * depth);
    ASSERT_NEAR(fx, dot(d, right) / want * f, 1e-12 * std::max(1.0, std::fabs(fx))) << i;
    ASSERT_NEAR(fy, dot(d, up) / want * f, 1e-12 * std::max(1.0, std::fabs(fy))) << i;
    // and back again
    double x, y, z;
    c.worldXYZ(fx, fy, r, x, y, z);
    ASSERT_NEAR(x, px, 1e-9);
    ASSERT_NEAR(y, py, 1e-9);
    ASSERT_NEAR(z, pz, 1e-9);
  }
}

TEST(CameraTest, PanoramicPositionIsTheRelativeBearingOverTheHalfField) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 1000; ++i) {
    double b = u(rng) * 360, t = (u(rng) - 0.5) * 40, fov = 5 + u(rng) * 145;
    TperspLite c = camera(b, t, fov, true, 1000, 2000, 50);
    double rel = (u(rng) * 2 - 1) * fov / 2, dist = 10 + u(rng) * 10000, elev = (u(rng) - 0.5) * 60;
    double br = (b + rel) * M_PI / 180;
    double x = 1000 + dist * std::sin(br), y = 2000 + dist * std::cos(br);
    double z = 50 + dist * std::tan(elev * M_PI / 180);
    double fx, fy;
    double r = c.imageXY(x, y, z, fx, fy);
    ASSERT_NEAR(r, dist, 1e-9 * dist);
    ASSERT_NEAR(fx, rel / (fov / 2), 1e-9);
    ASSERT_NEAR(fy, (elev - t) / (fov / 2), 1e-9);
    double bx, by, bz;
    c.worldXYZ(fx, fy, r, bx, by, bz);
    ASSERT_NEAR(bx, x, 1e-9 * std::max(1.0, dist / 1000));
    ASSERT_NEAR(by, y, 1e-9 * std::max(1.0, dist / 1000));
    ASSERT_NEAR(bz, z, 1e-9 * std::max(1.0, dist / 1000));
  }
}

TEST(CameraTest, StraightLinesStayStraightInTheFlatPicture) {
  TperspLite c = camera(37, 6, 70, false, 100, 200, 30);
  const TRect box{0, 0, 1200, 800};
  // a 3D line well in front of the camera, sampled along its length
  double ax = 400, ay = 900, az = 10, bx = -300, by = 1500, bz = 120;
  std::vector<std::pair<double, double>> px;
  for (int i = 0; i <= 20; ++i) {
    double s = i / 20.0, x, y;
    ASSERT_GT(c.imageXY(ax + (bx - ax) * s, ay + (by - ay) * s, az + (bz - az) * s, box, x, y), 0);
    px.emplace_back(x, y);
  }
  auto [x0, y0] = px.front();
  auto [x1, y1] = px.back();
  double len = std::hypot(x1 - x0, y1 - y0);
  ASSERT_GT(len, 50);
  for (auto [x, y] : px) EXPECT_NEAR(((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) / len, 0, 1e-9);
}

TEST(CameraTest, CornerCases) {
  struct Case {
    const char* what;
    double bearing, tilt, fov;
    bool panorama;
    double x, y, z;
    double fx, fy, result;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"straight ahead", 0, 0, 90, false, 0, 100, 0, 0, 0, 100},
      {"right edge", 0, 0, 90, false, 100, 100, 0, 1, 0, 100},
      {"top edge", 0, 0, 90, false, 0, 100, 100, 0, 1, 100},
      {"panoramic 45 degrees right", 0, 0, 90, true, 100, 100, 0, 1, 0, 141.42135623730951},
      {"looking east", 90, 0, 90, false, 100, 0, 0, 0, 0, 100},
      {"tilted up: a level point is low", 0, 10, 90, false, 0, 100, 0, 0, nan, nan},
      {"behind a flat camera", 0, 0, 90, false, 0, -100, 0, 0, 0, -100},
  };
  for (const Case& k : cases) {
    TperspLite c = camera(k.bearing, k.tilt, k.fov, k.panorama);
    double fx, fy;
    double r = c.imageXY(k.x, k.y, k.z, fx, fy);
    EXPECT_NEAR(fx, k.fx, 1e-12) << k.what;
    if (std::isnan(k.fy))
      EXPECT_LT(fy, 0) << k.what;
    else
      EXPECT_NEAR(fy, k.fy, 1e-12) << k.what;
    if (!std::isnan(k.result)) {
      EXPECT_NEAR(r, k.result, 1e-9) << k.what;
    }
  }
  TperspLite c = camera(0, 0, 90, false);
  EXPECT_DOUBLE_EQ(c.flength, 1);
  // in an 800 × 600 box the centre is (400, 300) and fy 0.75 the top row
  double xd, yd;
  c.imageXY(0, 100, 0, TRect{0, 0, 800, 600}, xd, yd);
  EXPECT_DOUBLE_EQ(xd, 400);
  EXPECT_DOUBLE_EQ(yd, 300);
  c.imageXY(0, 100, 75, TRect{0, 0, 800, 600}, xd, yd);
  EXPECT_NEAR(yd, 0, 1e-12);
  c.fppd = 10;
  EXPECT_NEAR(c.objectHeight(10, 100), 57.2958, 1e-4);
  for (bool pano : {false, true}) {
    TperspLite k = camera(30, 5, 60, pano, 5, 6, 7);
    double x, y, z;
    k.worldXYZ(0.3, -0.2, 0, x, y, z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(z, 7);
  }
}

TEST(CameraTest, FieldOfViewTestsAndDegenerateFields) {
  TperspLite c = camera(0, 0, 60, false);
  EXPECT_TRUE(c.inView(0, 100));
  EXPECT_FALSE(c.inView(100, 100));         // 45° off a 30° half field
  EXPECT_TRUE(c.inViewPlus(std::tan(30.4 * M_PI / 180) * 100, 100, 0.5));
  EXPECT_FALSE(c.inViewPlus(std::tan(30.6 * M_PI / 180) * 100, 100, 0.5));
  EXPECT_TRUE(c.inView(0, 100, 50));
  EXPECT_FALSE(c.inView(0, 100, 100));      // 45° up
  // a field of view of 0 or 180 degrees would divide by zero or be infinite
  for (double fov : {0.0, -5.0, 180.0, 400.0}) {
    TperspLite k = camera(0, 20, fov, false);
    double fx, fy;
    k.imageXY(10, 100, 3, fx, fy);
    EXPECT_TRUE(std::isfinite(fx) && std::isfinite(fy)) << fov;
    k.fpanorama = true;
    k.imageXY(10, 100, 3, fx, fy);
    EXPECT_TRUE(std::isfinite(fx) && std::isfinite(fy)) << fov;
  }
  TperspLite k = camera(0, -20, 150, false);
  double fx, fy;
  k.imageXY(0, 100, 0, fx, fy);
  EXPECT_GT(fy, 0);   // tilted down 20°, a level point lies above the centre
}

// A yaw turns the flat picture about the view axis: a quarter turn takes a point right of the
// centre to below it, and the way back from the picture undoes the turn.
TEST(CameraTest, YawTurnsTheFlatPictureAboutItsAxis) {
  TperspLite c = camera(0, 0, 90, false);
  c.setYaw(90);
  double fx = 0, fy = 0;
  EXPECT_NEAR(c.imageXY(100, 100, 0, fx, fy), 100, 1e-9);
  EXPECT_NEAR(fx, 0, 1e-9);
  EXPECT_NEAR(fy, -1, 1e-9);
  TperspLite t = camera(35, 8, 60, false, 300000, 700000, 120);
  t.setYaw(-25);
  for (const Vec& p : {Vec{300400, 700900, 80}, Vec{299700, 701200, 300}}) {
    const double depth = t.imageXY(p.x, p.y, p.z, fx, fy);
    ASSERT_GT(depth, 0);
    double x = 0, y = 0, z = 0;
    t.worldXYZ(fx, fy, depth, x, y, z);
    EXPECT_NEAR(x, p.x, 1e-6);
    EXPECT_NEAR(y, p.y, 1e-6);
    EXPECT_NEAR(z, p.z, 1e-6);
  }
}
