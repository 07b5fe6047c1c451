#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_windBase.h"
#include "terrain_fixture.h"
#include "vector/r_Dra.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double degPerRad = 57.29577951308232;

bool samePixels(Tbm24& a, Tbm24& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t r = 0; r < a.height(); ++r)
    if (std::memcmp(a.rowPt(r), b.rowPt(r), static_cast<size_t>(a.width()) * 3) != 0) return false;
  return true;
}

void copyInto(Tbm24& from, Tbm24& to) {
  to.setsize(from.width(), from.height());
  for (int32_t r = 0; r < from.height(); ++r) std::memcpy(to.rowPt(r), from.rowPt(r), from.width() * 3);
}

Tbgr at(Tbm24& bm, int32_t x, int32_t y) {
  Tbgr c;
  bm.getPixel(x, y, c);
  return c;
}
bool differs(Tbgr a, Tbgr b) { return a.blue != b.blue || a.green != b.green || a.red != b.red; }
}  // namespace

// A panorama of flat ground with the eye at hub height, 1000 x 500 pixels over 10 degrees.
class WindTest : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    cam.setWid(1000);
    cam.setFov(10);
    cam.screenheight = 500;
    cam.obx = 0, cam.oby = 0, cam.obz = 90;
    w.pixelsPerRadian = cam.pixelsPerDegree() * degPerRad;
    w.onWantXY = [this](TObject*) {
      cam.screenXYd(w.pendingXd, w.pendingYd, w.pendingx, w.pendingy, w.pendingz);
      w.pendingxi = static_cast<int32_t>(std::lrint(w.pendingXd));
      w.pendingyi = static_cast<int32_t>(std::lrint(w.pendingYd));
      w.pendingD = std::hypot(w.pendingx - cam.obx, w.pendingy - cam.oby);
    };
    scene.setsize(1000, 500);
    scene.fillBlack();
    depth.setSize(1000, 500);
    depth.clear();
  }
  void addTurbine(double x, double y, const std::string& height) {
    int i = w.g->add(obPoint, Txyvalues{xyrec{x, y}});
    w.g->item(i)->setdata("height", height);
    w.g->item(i)->setdata("apron", "30");
  }
  Tpanoramic2 cam;
  TwindRender w;
  Tbm24 scene;
  Tdepth8 depth;
};

TEST_F(WindTest, TowerReachesTheHubAndBladesSweepTheRotorRadius) {
  addTurbine(0, 3000, "150");   // hub 90 m, rotor 60 m
  w.getRotors();
  ASSERT_EQ(w.rotor.size(), 1u);
  EXPECT_DOUBLE_EQ(w.rotor[0].hub, 90);
  EXPECT_DOUBLE_EQ(w.rotor[0].radius, 60);
  w.setWindDirection(180);   // the rotor faces the eye
  w.DrawTowers(scene, depth);

  const double ppr = cam.pixelsPerDegree() * degPerRad;
  const double hubRow = 250, hubCol = 500;   // the hub is straight ahead at eye height
  int32_t top = 500;
  for (int32_t y = 0; y < 500; ++y)
    for (int32_t x = 490; x <= 510; ++x)
      if (at(scene, x, y).red == 255) top = std::min(top, y);
  EXPECT_NEAR(top, hubRow, 1);
  // the foot stands where the ground 3000 m ahead lies, 90 m below the eye
  double footRow = 250 + std::atan(90.0 / 3000) * ppr;
  EXPECT_EQ(at(scene, 500, static_cast<int32_t>(footRow) - 1).red, 255);

  const double reach = 60.0 / 3000 * ppr;
  Tbm24 first;
  for (int frame = 1; frame <= 41; ++frame) {
    w.DrawRotors(scene);
    if (frame == 1) copyInto(*w.topbm, first);
    if (frame == 41) {
      EXPECT_TRUE(samePixels(first, *w.topbm)) << "a third of a turn brings the rotor back";
      break;
    }
    double far = 0;
    for (int32_t y = 0; y < 500; ++y)
      for (int32_t x = 300; x < 700; ++x)
        if (differs(at(*w.topbm, x, y), at(scene, x, y))) far = std::max(far, std::hypot(x - hubCol, y - hubRow));
    EXPECT_LE(far, reach + 1) << frame;
    EXPECT_GE(far, reach - 1) << frame;
  }
}

TEST_F(WindTest, EdgeOnBladesStayInTheHubColumnAndNearerBandsHideEverything) {
  addTurbine(0, 3000, "150");
  w.getRotors();
  w.setWindDirection(90);   // wind across the line of sight
  // a band of nearer ground across the rotor
  for (int32_t y = 200; y < 230; ++y)
    for (int32_t x = 0; x < 1000; ++x) depth.setitem(x, y, 100);
  w.DrawTowers(scene, depth);
  for (int frame = 0; frame < 40; ++frame) {
    w.DrawRotors(scene);
    for (int32_t y = 0; y < 500; ++y)
      for (int32_t x = 0; x < 1000; ++x) {
        if (!differs(at(*w.topbm, x, y), at(scene, x, y))) continue;
        // the nacelle points away from the wind, across the view, in the hub's rows
        bool nacelle = std::abs(y - 250) <= 1 && x <= 500 && x >= 500 - 16;
        if (!nacelle) { EXPECT_LE(std::abs(x - 500), 2) << frame << " " << x << "," << y; }
        EXPECT_TRUE(y < 200 || y >= 230) << frame << " " << x << "," << y;
      }
  }
  for (int32_t y = 200; y < 230; ++y) EXPECT_EQ(at(scene, 500, y).red, 0) << "the tower behind the band";
}

TEST_F(WindTest, RotorsLeaveTheDepthAloneUnlessTheyAreMarked) {
  addTurbine(0, 3000, "150");
  addTurbine(100, 3200, "150");
  w.getRotors();
  w.setWindDirection(180);
  w.DrawTowers(scene, depth);
  Tdepth8 before;
  before.copyFrom(depth, TRect{0, 0, 999, 499}, 0, 0);
  auto same = [&] {
    for (int32_t y = 0; y < 500; ++y)
      for (int32_t x = 0; x < 1000; ++x)
        if (before.getitem(x, y) != depth.getitem(x, y)) return false;
    return true;
  };
  w.DrawRotors(scene);
  EXPECT_TRUE(same());
  // drawn straight into the scene without a mark buffer, the depth is still left alone
  w.directDraw = true;
  w.DrawRotors();
  EXPECT_TRUE(same());

  // drawn straight into the scene with a mark buffer, the blades take their depth and are marked
  Tdepth1 used;
  used.setSize(1000, 500);
  used.clear();
  w.directDraw = true;
  w.usedBuf = &used;
  w.DrawRotors();
  EXPECT_FALSE(same());
  int marked = 0;
  for (int32_t y = 0; y < 500; ++y)
    for (int32_t x = 0; x < 1000; ++x) marked += used.getitem(x, y) == 2;
  EXPECT_GT(marked, 50);

  // suppressed rotors draw nothing, not even the copy of the source
  Tbm24 other;
  other.setsize(1000, 500);
  other.fillWhite();
  w.supressRotors = true;
  w.DrawRotors(other);
  EXPECT_EQ(at(*w.topbm, 10, 10).red, 0);
}

TEST_F(WindTest, AnglesWrapAndEveryPointIsATurbine) {
  addTurbine(0, 3000, "150");
  addTurbine(0, 0, "150");        // at the eye
  addTurbine(50, 3000, "0");      // no height: a point of a turbine, drawn as the narrow tower
  addTurbine(60, 3000, "-20");
  addTurbine(70, 3000, "1e999");  // not read: height 0
  int line = w.g->add(obLine, Txyvalues{xyrec{0, 1000}, xyrec{10, 1000}});
  w.g->item(line)->setdata("height", "150");
  w.getRotors();
  // every point is a turbine, whatever its height; the line is none
  ASSERT_EQ(w.rotor.size(), 5u);
  EXPECT_EQ(w.rotor[2].hub, 0);
  EXPECT_EQ(w.rotor[4].hub, 0);
  EXPECT_EQ(w.rotor[3].radius, -8);
  for (const rotorRec& r : w.rotor) {
    EXPECT_GE(r.angle, 0);
    EXPECT_LT(r.angle, 120);
  }
  w.rotor[0].angle = 117;
  w.DrawTowers(scene, depth);   // the turbine at the eye is skipped, not divided by 0
  w.DrawRotors(scene);
  EXPECT_EQ(w.rotor[0].angle, 0);

  // nothing to draw: the frame is the source
  TwindRender empty;
  empty.onWantXY = w.onWantXY;
  empty.getRotors();
  EXPECT_TRUE(empty.rotor.empty());
  scene.fillWhite();
  empty.DrawTowers(scene, depth);
  EXPECT_TRUE(samePixels(scene, *empty.topbm));
  scene.fillBlack();
  empty.DrawRotors(scene);
  EXPECT_TRUE(samePixels(scene, *empty.topbm));

  // rotors asked for before any towers have no depth to test against: the frame is the
  // source
  TwindRender early;
  early.onWantXY = w.onWantXY;
  early.g->add(obPoint, Txyvalues{xyrec{0, 3000}});
  early.g->item(0)->setdata("height", "150");
  early.getRotors();
  early.rotor[0].angle = 30;
  early.DrawRotors(scene);
  EXPECT_TRUE(samePixels(scene, *early.topbm));
  EXPECT_EQ(early.rotor[0].angle, 30);
}

// A rotor whose hub the projection puts at or behind the eye (no positive distance) is not
// drawn: its pixels would come mirrored and in front of everything.
TEST_F(WindTest, ARotorBehindTheEyeIsNotDrawn) {
  addTurbine(0, 3000, "150");
  w.getRotors();
  w.DrawTowers(scene, depth);
  auto project = w.onWantXY;
  w.onWantXY = [&](TObject* s) {
    project(s);
    w.pendingD = -w.pendingD;
  };
  Tbm24 before;
  copyInto(scene, before);
  const int32_t angle = w.rotor[0].angle;
  w.DrawRotors(scene);
  EXPECT_TRUE(samePixels(*w.topbm, before));
  EXPECT_EQ(w.rotor[0].angle, (angle + 3) % 120);   // the rotor still turns
}

TEST_F(WindTest, FarTowersKeepAFootSeveralPixelsWide) {
  addTurbine(0, 60000, "150");
  w.getRotors();
  w.DrawTowers(scene, depth);
  double footRow = 250 + std::atan(90.0 / 60000) * cam.pixelsPerDegree() * degPerRad;
  int32_t row = static_cast<int32_t>(std::lrint(footRow)) - 1;
  int white = 0;
  for (int32_t x = 480; x < 520; ++x) white += at(scene, x, row).red == 255;
  EXPECT_GE(white, 4);
}

TEST_F(WindTest, SimpleDrawStandsAWhiteLineWhereNothingIsNearer) {
  depth.setitem(10, 98, 400);    // nearer than the line
  depth.setitem(10, 99, 500);    // as near as the line
  w.simpleDraw(scene, depth, 500, 10, 100, 5, 60, 0);
  for (int32_t y = 93; y <= 101; ++y) {
    const bool drawn = y >= 95 && y <= 100 && y != 98 && y != 99;
    EXPECT_EQ(at(scene, 10, y).red, drawn ? 255 : 0) << "row " << y;
    if (drawn) EXPECT_EQ(depth.getitem(10, y), 500) << "row " << y;
  }
  EXPECT_EQ(depth.getitem(10, 98), 400);
  EXPECT_EQ(at(scene, 9, 100).red, 0);
  w.simpleDraw(scene, depth, 500, 10, 2, 5, 60, 0);   // reaching above the image: clipped
  EXPECT_EQ(at(scene, 10, 0).red, 255);
}

TEST(Turbine, HeightDerivesTheGeometryAndOptionsReadBack) {
  TturbineData d;
  EXPECT_DOUBLE_EQ(d.height(), 150);
  EXPECT_DOUBLE_EQ(d.radius, 60);
  EXPECT_DOUBLE_EQ(d.hubHeight, 90);
  EXPECT_DOUBLE_EQ(d.apronRadius, 30);
  EXPECT_DOUBLE_EQ(d.windspeed, 3);
  d.setHeight(100);
  EXPECT_DOUBLE_EQ(d.radius, 40);
  EXPECT_DOUBLE_EQ(d.hubHeight, 60);

  Tturbine t;
  t.apronradius = 20;
  t.windDirection = 90;   // as the wind-farm layer sets them
  EXPECT_EQ(t.getOption("all"), "height=100.0,hub=0.620,apron=20.0,direction=90.0");
  t.setOption("hub", "x");
  EXPECT_EQ(t.getOption("hub"), "0.000");
  t.setOption("height", "123.45");
  t.setOption("direction", "270");
  t.setOption("colour", "5");
  EXPECT_EQ(t.getOption("height"), "123.5");
  EXPECT_EQ(t.getOption("direction"), "270.0");
  EXPECT_EQ(t.getOption("colour"), "");
}

TEST_F(WindTest, SpriteRendererPaintsTurbinesInFrontOfFartherGround) {
  Tturbine t;
  TgobArray g;
  g.add(obPoint, Txyvalues{xyrec{0, 3000}});
  t.load(0, 0, 180, g);
  ASSERT_EQ(t.count(), 1);
  EXPECT_NEAR(t.item(0)->distance, 3000, 1e-9);
  EXPECT_NEAR(std::fabs(t.item(0)->planRotation), M_PI, 1e-9);
  t.bm24 = &scene;
  t.depth = &depth;
  t.degreesperPixel = 1 / cam.pixelsPerDegree();
  t.onNeedZ = [&](TObject*) {
    t.pendingZ = 0;
    t.pendingDistance = 3000;
    double xd, yd;
    cam.screenXYd(xd, yd, t.pendingX, t.pendingY, t.pendingZ);
    t.pendingXi = static_cast<int32_t>(xd), t.pendingYi = static_cast<int32_t>(yd);
    t.pendingOK = true;
  };
  for (int pass = 0; pass < 4; ++pass) t.draw(pass, g);
  int painted = 0;
  for (int32_t y = 0; y < 500; ++y)
    for (int32_t x = 400; x < 600; ++x) painted += at(scene, x, y).red > 0;
  EXPECT_GT(painted, 20);
  t.draw(40, 0.3);
  EXPECT_GT(t.bm->width(), 0);
  // a one-pixel turbine keeps its height: its sprite is that pixel, the rotor's and a row more
  t.draw(1, 0.3);
  EXPECT_EQ(t.bm->height(), 3);
}

TEST_F(WindTest, TurbinesStandOnTheirGroundHeightAndFaceTheWind) {
  Tgob& turbine = *w.g->item(w.g->add(obPoint, Txyvalues{xyrec{0, 3000}}));
  turbine.setdata("height", "150.0");
  turbine.setdata("apron", "30.0");
  turbine.z = 40;
  w.setWindDirection(180);
  w.getRotors();
  ASSERT_EQ(w.rotor.size(), 1u);
  EXPECT_EQ(w.rotor[0].z, 40);
  // facing the eye: the rotor is as wide as it is tall
  cam.obz = 130;
  w.DrawTowers(scene, depth);
  int32_t left = 1000, right = 0, top = 500, bottom = 0;
  for (int frame = 0; frame < 40; ++frame) {
    w.DrawRotors(scene);
    for (int32_t y = 0; y < 500; ++y)
      for (int32_t x = 300; x < 700; ++x)
        if (differs(at(*w.topbm, x, y), at(scene, x, y)) && std::abs(y - 250) > 1)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_NEAR(right - left, bottom - top, 3);
}
