// The Panorama from the summit of a small synthetic cone: no ground stands above the horizon
// that the terrain model itself gives, in any column.
#include "landscape_fixture.h"
#include "terrain3d/r_TerLite_edit.h"

#include <algorithm>

namespace {
constexpr double coneX = 302000, coneY = 702000;
// a 300 m cone with 15 % sides on a plain at 20 m, sampled at 10 m over 4 km
double cone(double x, double y) { return 20 + std::max(0.0, 300 - 0.15 * std::hypot(x - coneX, y - coneY)); }
}  // namespace

class SummitRender : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    if (HasFatalFailure()) return;
    const int n = 401;
    std::string s = "ncols 401\nnrows 401\nxllcenter 300000\nyllcenter 700000\ncellsize 10\nNODATA_value -9999\n";
    for (int r = n - 1; r >= 0; --r) {
      for (int c = 0; c < n; ++c) {
        if (c) s += ' ';
        s += Tos::DoubleToStrUK(3, cone(300000 + c * 10, 700000 + r * 10));
      }
      s += '\n';
    }
    const std::string asc = file("cone.asc"), db = file("cone.terDb");
    Tos::WriteTextFile(asc, s);
    {
      TterDbEdit e(db);
      e.showProgress = false;
      TStringList list;
      list.add(asc);
      ASSERT_EQ(e.add("cone", list), 0);
    }
    GBter = std::make_unique<TterLite2>(db);
  }

  // the row of the greatest elevation angle of the ground seen from the eye along a bearing
  // (degrees), marched on the terrain model out to the ground wedge's 20 km
  double horizonRow(double bearingDeg, double ez, double ppd, int height) {
    const double b = bearingDeg * M_PI / 180;
    double best = -90;
    for (double d = 0.5; d <= 20000; d *= 1.01) {
      const double z = GBter->getZ(coneX + d * std::sin(b), coneY + d * std::cos(b));
      best = std::max(best, std::atan2(z - ez, d) * 180 / M_PI);
    }
    return height / 2.0 - best * ppd;
  }
};

TEST_F(SummitRender, NoGroundStandsAboveTheHorizonFromTheSummit) {
  constexpr int W = 480, H = 300;
  constexpr double fov = 120, eye = 2;
  // the observer stands exactly on the summit's post
  double z = 0;
  GBter->StartView(coneX - 10, coneY - 10, coneX + 10, coneY + 10);
  ASSERT_TRUE(GBter->ViewZ(coneX, coneY, z));
  ASSERT_NEAR(z, 320, 1e-9);
  const double ppd = W / fov;
  int columns = 0;
  for (double bearing : {0.0, 180.0}) {
    look(bearing, fov, 0, eye, coneX, coneY);
    land->setSize(W, H);
    land->redraw();
    Tdepth8& depth = *map->depth;
    for (int c = 0; c < W; ++c) {
      int first = H;
      for (int r = 0; r < H && first == H; ++r)
        if (depth.getitem(c, r) < Tdepth8::unset) first = r;
      // the column covers bearings half a pixel either side of its centre
      double top = H;
      for (double e : {-0.5, 0.0, 0.5}) top = std::min(top, horizonRow(bearing + (c + e - W / 2.0) / ppd, 320 + eye, ppd, H));
      EXPECT_GE(first, std::floor(top) - 1) << "bearing " << bearing << " column " << c;
      columns += first < H;
    }
  }
  EXPECT_EQ(columns, 2 * W);   // every column shows ground
}
