// Trees over the photograph: the thinning with distance, the terrain mesh hiding what lies
// behind a ridge, tree pixels marked over the corrected photograph, the turbine colour, and
// the field-of-view slider's range.
#include "landscape_fixture.h"
#include "controls/r_edit_slider.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_trees.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "raster/r_BitBase.h"
#include "raster/r_wic.h"
#include "terrain3d/r_fov.h"
#include "vector/r_Dra.h"

namespace {
constexpr int W = 1000, H = 400;
}

class PhotoTreesTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    Tbm24 photo;
    photo.setsize(W, H);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) photo.setPixel(c, r, r < H / 2 ? Tbgr{230, 200, 150} : Tbgr{60, 150, 90});
    ASSERT_TRUE(BMsave(photo, file("photo.bmp")));
    look(320, 60, 0, 2);
    mon = std::make_unique<Tmontage>(project->db.get());
    mon->viewPoints = project->viewPoints.get();
    ASSERT_TRUE(mon->add(file("photo.bmp")));
    mon->bb->load(mon->wic.get());
    tm = std::make_unique<TtreeMontage>(&woods(), project->features.get(), mon.get());
  }
  void TearDown() override {
    tm.reset();
    mon.reset();
    LandscapeTest::TearDown();
  }
  // the count of pixels of each marker value
  std::array<int, 3> markers() {
    std::array<int, 3> n{};
    for (int r = 0; r < tm->used->rows(); ++r)
      for (int c = 0; c < tm->used->cols(); ++c) {
        int v = tm->used->getitem(c, r);
        EXPECT_TRUE(v >= 0 && v <= 2) << v;
        if (v >= 0 && v <= 2) n[static_cast<size_t>(v)]++;
      }
    return n;
  }
  std::unique_ptr<Tmontage> mon;
  std::unique_ptr<TtreeMontage> tm;
};

TEST(PhotoTreesRules, DensityFallsWithDistanceAndTurbinesFadeToWhite) {
  const std::pair<double, int> d[] = {{0, 100}, {1000, 81}, {2500, 52}, {5000, 5}, {7000, 5}};
  for (auto [dist, want] : d) EXPECT_EQ(TtreeMontage::densityAt(dist), want) << dist;
  EXPECT_EQ(TtreeMontage::turbineColour(0), TColor(0x404040));
  EXPECT_EQ(TtreeMontage::turbineColour(100), TColor(0xFFFFFF));
  EXPECT_EQ(TtreeMontage::turbineColour(50), TColor(0xA0A0A0));
}

TEST_F(PhotoTreesTest, TreesInFrontAreDrawnAndTreesBehindTheRidgeAreNot) {
  double fx, fy, hx, hy;
  at(600, 314, fx, fy);
  at(7600, 322, hx, hy);
  plant(hx, hy, 200);
  tm->updateView();
  EXPECT_EQ(tm->bm->width(), W);
  EXPECT_EQ(tm->used->rows(), H);
  auto hiddenOnly = markers();
  EXPECT_GT(tm->treesDrawn, 0);           // the trees were placed ...
  EXPECT_EQ(hiddenOnly[1], 0);            // ... and the ridge hides every pixel of them
  EXPECT_EQ(hiddenOnly[2], 0);            // no wind farm, no turbine pixel

  const int front = plant(fx, fy, 150);
  // the Panorama's view cone, left on the woodland from another observer, does not move the
  // observer the trees are scattered about
  Tfov elsewhere;
  elsewhere.init(obx + 3000, oby - 3000, 0, 60, 1000, 100);
  woods().fov = &elsewhere;
  tm->updateView();
  EXPECT_EQ(woods().fov, nullptr);
  EXPECT_DOUBLE_EQ(woods().fobX, mon->p.x);
  EXPECT_DOUBLE_EQ(woods().fobY, mon->p.y);
  auto both = markers();
  ASSERT_GT(both[1], 50);
  // the tree pixels lie within the front compartment's bearings and are not the photograph's
  const Tgob& g = *woods().getComp(front)->gob;
  double bmin = 360, bmax = 0;
  for (auto [x, y] : std::vector<std::pair<double, double>>{{g.x1, g.y1}, {g.x1, g.y2}, {g.x2, g.y1}, {g.x2, g.y2}}) {
    double b = std::atan2(x - obx, y - oby) * 180 / M_PI;
    if (b < 0) b += 360;
    bmin = std::min(bmin, b), bmax = std::max(bmax, b);
  }
  const double c0 = W / 2.0 + (bmin - 320 - 1) * W / 60, c1 = W / 2.0 + (bmax - 320 + 1) * W / 60;
  int differ = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      if (tm->used->getitem(c, r) == 1) {
        ASSERT_GE(c, c0);
        ASSERT_LE(c, c1);
        Tbgr p;
        tm->bm->getPixel(c, r, p);
        if (!(p.blue == 60 && p.green == 150 && p.red == 90) && !(p.blue == 230 && p.green == 200 && p.red == 150)) ++differ;
      }
  EXPECT_GT(differ, both[1] / 2);
  forceDirectories("gallery");
  BMsave(*tm->bm, "gallery/photo_montage_trees.png");
  // the terrain lies in the depth buffer below the sky, not nearer than the mesh's first row
  EXPECT_EQ(tm->depth->getitem(W / 2, 0), Tdepth8::unset);
  const double near = tm->depth->getitem(W / 2, H * 3 / 4);
  EXPECT_GE(near, 10);
  EXPECT_LT(near, 200);
}

TEST_F(PhotoTreesTest, ExtremeFieldsOfViewAndTiltsStillRender) {
  double fx, fy;
  at(600, 314, fx, fy);
  plant(fx, fy, 150);
  for (auto [fov, tilt] : {std::pair{0.0, 0.0}, std::pair{150.0, 20.0}, std::pair{60.0, -20.0}, std::pair{150.0, -20.0}}) {
    mon->p.fov = fov;
    mon->p.tilt = tilt;
    tm->updateView();
    EXPECT_EQ(tm->bm->width(), W) << fov << " " << tilt;
    for (int r = 0; r < H; r += 7)
      for (int c = 0; c < W; c += 7) {
        const double d = tm->depth->getitem(c, r);
        ASSERT_TRUE(d == Tdepth8::unset || (d >= 10 && d <= 20000)) << fov << " " << tilt << " " << d;
      }
  }
  // tilted down 20 degrees even the top row looks at the ground (some 16 m off, beyond the
  // mesh's first row); tilted up the centre looks at the sky
  mon->p.fov = 60, mon->p.tilt = -20;
  tm->updateView();
  EXPECT_LT(tm->depth->getitem(W / 2, 0), Tdepth8::unset);
  mon->p.tilt = 20;
  tm->updateView();
  EXPECT_EQ(tm->depth->getitem(W / 2, H / 2), Tdepth8::unset);
  // dragging the photograph tilts past the menu's 20 degrees; from 200 m up and tilted 80
  // degrees, trees 10 to 70 m ahead stand below and behind the camera: none of them may come
  // out mirrored into the sky
  double nx, ny;
  at(40, 320, nx, ny);
  plant(nx, ny, 60);
  mon->p.fov = 60, mon->p.observerHeight = 200, mon->p.tilt = 80;
  tm->updateView();
  EXPECT_EQ(markers()[1], 0);
}

TEST_F(PhotoTreesTest, FovSliderKeepsItsRangeWithinTenToOneHundredFifty) {
  TForm form;
  TfovControl fc(&form);
  const std::tuple<double, double, double> cases[] = {{0, 10, 10}, {7, 10, 12}, {148, 143, 150}, {40, 35, 45}};
  for (auto [v, lo, hi] : cases) {
    fc.setFov(v);
    EXPECT_EQ(fc.scroll->min, lo) << v;
    EXPECT_EQ(fc.scroll->max, hi) << v;
    EXPECT_EQ(fc.fov(), v);
  }
  int changes = 0;
  fc.onChanged = [&](TObject*) { ++changes; };
  fc.scroll->setValue(42.5);
  fc.doClick(fc.scroll);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fc.fov(), 42.5);
  fc.doClick(&fc);   // a click on the control centres the range on the value
  EXPECT_EQ(fc.scroll->min, 38);
  EXPECT_EQ(fc.scroll->max, 48);
}

// A wind farm in front of the camera stands in the montage: its pixels are marked 2 and sit
// on the turbine's bearing, in the colour faded by the photograph's setting.
TEST_F(PhotoTreesTest, TurbinesInFrontAreDrawnAndMarked) {
  // without a wind-farm layer no turbine renderer is made and nothing is marked 2
  tm->updateView();
  EXPECT_FALSE(tm->windRender);
  EXPECT_EQ(markers()[2], 0);

  double tx, ty;
  at(800, 320, tx, ty);
  TfeatureLayers& l = *project->features;
  TfeatureLayer& farm = *l.getitem(l.add());
  farm.setType(featureWindFarm);
  farm.setOptions("height=150.0,apron=20.0,direction=320.0");
  farm.setG(std::make_unique<TgobArray>());
  farm.g()->addPoint(tx, ty);
  mon->p.windGrey = 0;   // dark grey turbines
  tm->updateView();
  const auto n = markers();
  ASSERT_GT(n[2], 20) << "no turbine pixel";
  int dark = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c)
      if (tm->used->getitem(c, r) == 2) {
        EXPECT_LE(std::abs(c - W / 2), W / 6) << "a turbine pixel far off its bearing at column " << c;
        Tbgr p;
        tm->bm->getPixel(c, r, p);
        dark += p.red < 120 && p.green < 120 && p.blue < 120;
      }
  EXPECT_GT(dark, n[2] / 2);
  // the rotors face the wind set for the farm: a wind across the line of sight shows them
  // edge on, with far fewer pixels than face on
  auto turbinePixels = [&](const char* direction) {
    farm.setOptions(std::string("height=150.0,apron=20.0,direction=") + direction);
    tm->updateView();
    return markers()[2];
  };
  const int faceOn = turbinePixels("320.0"), edgeOn = turbinePixels("50.0");
  EXPECT_GT(faceOn, edgeOn * 13 / 10) << faceOn << " face on, " << edgeOn << " edge on";

  // the photograph shows the planned turbines whether or not their layer is shown on the map
  farm.visible = false;
  farm.dropIn = 50000;
  tm->updateView();
  EXPECT_GT(markers()[2], 20) << "a hidden wind-farm layer left out of the photograph";

  // a wind-farm layer without turbines draws none
  farm.g()->clearObjects();
  tm->updateView();
  EXPECT_TRUE(tm->windRender->rotor.empty());
  EXPECT_EQ(markers()[2], 0);
}
