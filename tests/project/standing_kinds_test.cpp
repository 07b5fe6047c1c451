// Deer fences, power lines and solar farms: their options, the solar farms' layout of rows and
// panels, and what they draw into a small landscape buffer through a test camera over flat
// ground.
#include "geometry/r_base_view.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "services/r_Data.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_depthBase.h"
#include "platform/p_strings.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

namespace {

constexpr double degrees = 180 / std::numbers::pi;

// A camera at (0, 0), eye height `eye` over flat ground at height 0, looking north, with
// `dpp` degrees per pixel and the horizon through the middle row; a buffer of 400 x 300 that
// starts as sky (no depth) and can be given flat ground and a near wall.
struct Scene {
  static constexpr int W = 400, H = 300;
  double eye = 10, dpp = 0.05, bearingRad = 0;
  Tbm24 bm;
  Tdepth8 depth;
  TfeatureLayers layers;

  Scene() {
    bm.setsize(W, H);
    bm.fillWhite();
    depth.setSize(W, H);
    layers.setNeedZ([](TObject* s) {
      auto* l = static_cast<TfeatureLayer*>(s);
      l->pendingZ = 0;
      l->pendingDistance = std::hypot(l->pendingX, l->pendingY);
    });
    layers.setNeedXY([this](TObject* s) {
      auto* l = static_cast<TfeatureLayer*>(s);
      int xi = 0, yi = 0;
      project(l->pendingX, l->pendingY, l->pendingZ, xi, yi);
      l->pendingXi = xi;
      l->pendingYi = yi;
      l->pendingInView = xi >= 0 && yi >= 0 && xi < W && yi < H;
    });
    layers.setNeedBearing([this](TObject* s) { static_cast<TfeatureLayer*>(s)->pendingBearing = bearingRad; });
  }
  void project(double x, double y, double z, int& xi, int& yi) const {
    const double d = std::hypot(x, y);
    xi = static_cast<int>(std::nearbyint(W / 2 + std::atan2(x, y) * degrees / dpp));
    yi = static_cast<int>(std::nearbyint(H / 2 - std::atan2(z - eye, d) * degrees / dpp));
  }
  // flat ground below the horizon in one grey, at the distance seen through each row
  void ground(uint8_t grey = 100) {
    for (int y = H / 2 + 1; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        depth.setitem(x, y, eye / std::tan((y - H / 2) * dpp / degrees));
        bm.setPixel(x, y, Tbgr{grey, grey, grey});
      }
  }
  // something dark and near over the columns from x1 to x2, every row
  void wall(int x1, int x2, double distance = 10) {
    for (int y = 0; y < H; ++y)
      for (int x = x1; x < x2; ++x) {
        depth.setitem(x, y, distance);
        bm.setPixel(x, y, Tbgr{20, 40, 90});
      }
  }
  TfeatureLayer& layer(int type) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.setG(std::make_unique<TgobArray>());
    return l;
  }
  void draw() { layers.Draw3d(bm, depth, dpp, false); }
  Tbgr at(int x, int y) const {
    Tbgr c;
    bm.getPixel(x, y, c);
    return c;
  }
  bool is(int x, int y, uint8_t b, uint8_t g, uint8_t r) const {
    Tbgr c = at(x, y);
    return c.blue == b && c.green == g && c.red == r;
  }
  bool black(int x, int y) const { return is(x, y, 0, 0, 0); }
  // the columns and rows holding black pixels
  TRect blackBox() const {
    TRect r{W, H, -1, -1};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (black(x, y)) r = TRect{std::min<int>(r.left, x), std::min<int>(r.top, y), std::max<int>(r.right, x), std::max<int>(r.bottom, y)};
    return r;
  }
  std::vector<uint8_t> pixels() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < H; ++y) out.insert(out.end(), bm.rowPt(y), bm.rowPt(y) + W * 3);
    return out;
  }
};

void addLine(TfeatureLayer& l, const Txyvalues& points) { l.g()->add(obLine, points); }

}  // namespace

// the kinds' geometry stands on the services' line and trigonometry helpers
class StandingKinds : public WithServices {};
class DeerFence : public WithServices {};
class PowerLine : public WithServices {};
class SolarFarm : public WithServices {};

// ---------------------------------------------------------------------------------------------
// options

TEST_F(StandingKinds, OptionsKeepTheirOrderAndComeBackThroughTheLayer) {
  struct Case {
    int type;
    const char* defaults;   // a new layer of the type
    const char* changed;    // set through the layer's options text
  };
  const std::string line9 = "line.width=0.30,line.buffer=5.00,line.style=1,line.colour=255,line.dash=4.00,line.dot=1.00,line.gap=2.00";
  const std::string line7 = "line.width=0.30,line.buffer=5.00,line.style=1,line.colour=0,line.dash=6.00,line.dot=1.00,line.gap=3.00";
  const std::string fence = "height=2.1,spacing=6.0,with drops=yes,with rabbit=yes," + line9;
  const std::string power = "height=47.0,pylon=0," + line7;
  const std::string solar = "spacing=15.0,panel width=5.0,panel length=10.0,min height=1.5,incline=30.0,bearing field=";
  for (Case c : {Case{featureDeerFence, fence.c_str(), "height=1.8,spacing=4.5,with drops=no,with rabbit=Yes,line.colour=65280,line.style=2,colour=7"},
                 Case{featurePowerLine, power.c_str(), "height=30.5,pylon=1,line.width=0.75,nonsense=3"},
                 Case{featureSolarFarm, solar.c_str(), "spacing=12.5,panel width=4.0,panel length=0.0,min height=0.8,incline=25.0,bearing field=aspect,style=9"}}) {
    TfeatureLayer l;
    l.setType(c.type);
    EXPECT_EQ(l.getOptions(), c.defaults) << c.type;
    l.setOptions(std::string(c.changed) + ",visible=no,dropout=50000");
    TfeatureLayer copy;
    copy.setType(c.type);
    copy.setOptions(l.getOptions());
    EXPECT_EQ(copy.getOptions(), l.getOptions()) << c.type;
    EXPECT_NE(copy.getOptions(), c.defaults) << c.type;
    EXPECT_FALSE(copy.visible);
  }
  TfeatureLayer f;
  f.setType(featureDeerFence);
  f.setOptions("with drops=no,with rabbit=Yes,line.colour=65280,colour=7");
  // only "yes" switches on; "colour" without the prefix is not the fence's
  EXPECT_FALSE(f.deerfence->withRabbit);
  EXPECT_EQ(f.deerfence->linear->colour, 65280);
  // the kind alone keeps the defaults of its creation, which the layer overrides
  EXPECT_EQ(TpowerLine().getOption("height"), "25.0");
  EXPECT_EQ(TdeerFence().getOption("with drops"), "no");
}

TEST_F(StandingKinds, SettingsComeBackAfterSaveAndReopen) {
  TliteDB db;
  db.setfile(data->file("p.silvantadb"));
  std::string before[3];
  {
    TfeatureLayers l;
    l.load(db);
    int k = 0;
    for (int t : {featureDeerFence, featurePowerLine, featureSolarFarm}) {
      TfeatureLayer& f = *l.getitem(l.add());
      f.setType(t);
      f.setG(std::make_unique<TgobArray>());
      f.g()->add(obLine, Txyvalues{{0, 0}, {10, 10}});
      f.setOptions("height=3.3,spacing=7.5,pylon=1,panel length=12.0,bearing field=qv_id,line.width=0.55");
      before[k++] = f.getOptions();
    }
    ASSERT_TRUE(l.save()) << l.lastError;
    l.abandon = true;
  }
  TfeatureLayers again;
  again.load(db);
  ASSERT_EQ(again.getCount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(again.getitem(k)->getOptions(), before[k]) << k;
  EXPECT_EQ(again.getitem(2)->solarFarm->bearingCol, "qv_id");
  again.abandon = true;
}

// ---------------------------------------------------------------------------------------------
// deer fences

TEST_F(DeerFence, PostsAreAsHighAndWideAsTheirAngleAndBlackAgainstTheSky) {
  struct Case {
    double distance;
    int height, width;
  };
  // round(2.1 / d * 57.2958 / 0.05) and round(0.15 / d * 57.2958 / 0.05), at least 2 and 1
  for (Case c : {Case{100, 24, 2}, Case{2000, 2, 1}, Case{40, 60, 4}}) {
    Scene s;
    s.eye = 2;
    TfeatureLayer& l = s.layer(featureDeerFence);
    l.deerfence->withdrops = false;
    addLine(l, Txyvalues{{0, c.distance}});
    s.draw();
    const TRect box = s.blackBox();
    int xi = 0, yi = 0;
    s.project(0, c.distance, 0, xi, yi);
    EXPECT_EQ(box.bottom, yi) << c.distance;
    EXPECT_EQ(box.left, xi) << c.distance;
    EXPECT_EQ(box.bottom - box.top + 1, c.height) << c.distance;
    EXPECT_EQ(box.right - box.left + 1, c.width) << c.distance;
  }
}

TEST_F(DeerFence, PostsOverTheGroundArePaleCreamDarkeningToTheRight) {
  Scene s;
  s.eye = 2;
  s.ground();
  TfeatureLayer& l = s.layer(featureDeerFence);
  l.deerfence->withdrops = false;
  addLine(l, Txyvalues{{0, 40}});
  s.draw();
  int xi = 0, yi = 0;
  s.project(0, 40, 0, xi, yi);
  // four columns: 0, 13.3, 26.7 and 40 per cent darker
  EXPECT_TRUE(s.is(xi, yi - 5, 220, 250, 255));
  EXPECT_TRUE(s.is(xi + 3, yi - 5, 132, 150, 153));
  EXPECT_TRUE(s.is(xi + 1, yi - 5, 191, 217, 221));
  EXPECT_TRUE(s.is(xi + 4, yi - 5, 100, 100, 100));
  EXPECT_DOUBLE_EQ(s.depth.getitem(xi, yi - 5), 40 - 0.2);
}

TEST_F(DeerFence, LongSegmentsGetPostsAtMostSpacingApart) {
  struct Case {
    double length, spacing;
    int posts;
  };
  // a 12 m segment at 6 m gets two inserted posts; 6 m none; a spacing of 0 or less none
  for (Case c : {Case{12, 6, 4}, Case{6, 6, 2}, Case{12, 0, 2}, Case{12, -3, 2}, Case{24, 6, 6}}) {
    Scene s;
    TfeatureLayer& l = s.layer(featureDeerFence);
    l.setOptions("with drops=no,spacing=" + std::to_string(c.spacing));
    addLine(l, Txyvalues{{-c.length / 2, 100}, {c.length / 2, 100}});
    s.draw();
    int xi = 0, yi = 0;
    s.project(0, 100, 0, xi, yi);
    int runs = 0;
    for (int x = 1; x < Scene::W; ++x)
      if (s.black(x, yi - 2) && !s.black(x - 1, yi - 2)) ++runs;
    EXPECT_EQ(runs, c.posts) << c.length << " at " << c.spacing;
  }
}

TEST_F(DeerFence, MeshAndNettingLightenOnlyWhatLiesBehind) {
  Scene s;
  s.ground(100);
  // a near object over columns 200 to 209
  s.wall(200, 210);
  TfeatureLayer& l = s.layer(featureDeerFence);
  l.deerfence->withdrops = false;
  addLine(l, Txyvalues{{-10, 100}, {10, 100}});
  int x1 = 0, x2 = 0, yi = 0;
  s.project(-10, 100, 0, x1, yi);
  s.project(10, 100, 0, x2, yi);
  const double groundBehind = s.depth.getitem(x1 + 20, yi - 20);
  s.draw();
  // above the netting's metre only the mesh: 100 + 155 x 12 % = 119; below it also the
  // netting: 119 + 136 x 20 % = 146
  const int col = x1 + 20;
  EXPECT_TRUE(s.is(col, yi - 20, 119, 119, 119));
  EXPECT_TRUE(s.is(col, yi - 3, 146, 146, 146));
  // the mesh writes no depth, and leaves the wall and the ground beyond the posts alone
  EXPECT_EQ(s.depth.getitem(col, yi - 20), groundBehind);
  EXPECT_TRUE(s.is(205, yi - 3, 20, 40, 90));
  EXPECT_TRUE(s.is(x2 + 5, yi - 3, 100, 100, 100));
}

TEST_F(DeerFence, DropsHangAlongSpansOfTwoMetresOrMore) {
  auto dropPixels = [](double span) {
    Scene s;
    s.eye = 2;
    TfeatureLayer& l = s.layer(featureDeerFence);
    l.setOptions("with rabbit=no,spacing=100");
    addLine(l, Txyvalues{{-span / 2, 40}, {span / 2, 40}});
    s.draw();
    int x1 = 0, x2 = 0, yi = 0;
    s.project(-span / 2, 40, 0, x1, yi);
    s.project(span / 2, 40, 0, x2, yi);
    int n = 0;
    // between the posts, which are at most 4 pixels wide
    for (int y = 0; y < Scene::H; ++y)
      for (int x = x1 + 5; x < x2; ++x) n += s.black(x, y);
    return n;
  };
  EXPECT_GT(dropPixels(6), 0);
  EXPECT_EQ(dropPixels(1.8), 0);
}

TEST_F(DeerFence, BadLinesDrawWhatTheyCanAndEndQuickly) {
  Scene s;
  s.eye = 2;
  s.ground();
  TfeatureLayer& l = s.layer(featureDeerFence);
  // a vertex at the observer: the runs either side still stand
  addLine(l, Txyvalues{{-4, 40}, {0, 0}, {4, 40}});
  // a single point: one post, no mesh
  addLine(l, Txyvalues{{0, 60}});
  s.draw();
  int xl = 0, xr = 0, xm = 0, y = 0, ym = 0;
  s.project(-4, 40, 0, xl, y);
  s.project(4, 40, 0, xr, y);
  s.project(0, 60, 0, xm, ym);
  EXPECT_TRUE(s.is(xl, y - 5, 220, 250, 255));
  EXPECT_TRUE(s.is(xr, y - 5, 220, 250, 255));
  EXPECT_TRUE(s.is(xm, ym - 5, 220, 250, 255));
  EXPECT_TRUE(s.is(xm + 10, ym - 5, 100, 100, 100));
  // a fence kind not yet given its layer, bitmap and depth draws nothing
  TdeerFence bare;
  bare.draw(Txyvalues{{0, 10}, {10, 10}}, 0.05);
  EXPECT_TRUE(bare.posts.empty());
}

// ---------------------------------------------------------------------------------------------
// power lines

TEST_F(PowerLine, PylonModelsStandOnTheirFeetAtTheirHeights) {
  for (int type : {powerline_lattice, powerline_tee}) {
    Scene s;
    TfeatureLayer& l = s.layer(featurePowerLine);
    l.powerline->fPylon = type;
    addLine(l, Txyvalues{{-400, 1000}, {0, 1000}, {400, 1000}});
    s.draw();
    int xi = 0, yi = 0, xt = 0, yt = 0;
    s.project(0, 1000, 0, xi, yi);
    s.project(0, 1000, 47, xt, yt);
    // the topmost pixel of the middle pylon: 47 / 1000 x 57.2958 / 0.05 = 53.9 pixels up
    int top = Scene::H;
    for (int y = 0; y < Scene::H && top == Scene::H; ++y)
      for (int x = xi - 10; x <= xi + 10; ++x)
        if (!s.is(x, y, 255, 255, 255) || s.depth.getitem(x, y) < Tdepth8::unset) top = std::min(top, y);
    EXPECT_NEAR(yi - top, 47 / 1000.0 * degrees / 0.05, 1.0) << type;
    // the tee's mast, at the pylon's distance
    if (type == powerline_tee) { EXPECT_NEAR(s.depth.getitem(xi, yi - 5), 1000, 1e-9); }
  }
  // the lattice's legs at 45, 135, 225 and 315 degrees from a line running north, 7 m out,
  // and its arms across the line, east and west
  Scene s;
  TfeatureLayer& l = s.layer(featurePowerLine);
  TpowerLine& pl = *l.powerline;
  pl.bm = &s.bm;
  pl.depth = &s.depth;
  TpylonRec& pylon = pl.add();
  pylon.x = 500;
  pylon.y = 1000;
  pylon.distance = 1000;
  ASSERT_EQ(pl.getCount(), 1);
  EXPECT_EQ(pl.getItem(1), nullptr);
  EXPECT_EQ(pl.getItem(-1), nullptr);
  pl.draw(0.05);
  ASSERT_NE(pl.getItem(0), nullptr);
  const TpylonRec& p = *pl.getItem(0);
  for (int i = 0; i < 4; ++i) {
    const double b = (45 + 90 * i) / degrees;
    EXPECT_NEAR(p.xyz[3 * i].x, 500 + 7 * std::sin(b), 1e-9);
    EXPECT_NEAR(p.xyz[3 * i].y, 1000 + 7 * std::cos(b), 1e-9);
    EXPECT_EQ(p.xyz[3 * i].z, 0);
  }
  EXPECT_NEAR(p.xyz[16].x, 508.5, 1e-9);
  EXPECT_NEAR(p.xyz[17].x, 491.5, 1e-9);
  EXPECT_NEAR(p.xyz[16].z, 0.7 * 47, 1e-9);
}

// the tee's mast rises from the foot's row up to the row of the arms, and not downwards
TEST_F(PowerLine, TheTeesMastRisesFromTheFootToTheArms) {
  for (int armsRow : {5, 40}) {
    Scene s;
    TfeatureLayer& l = s.layer(featurePowerLine);
    TpowerLine& pl = *l.powerline;
    pl.fPylon = powerline_tee;
    pl.bm = &s.bm;
    pl.depth = &s.depth;
    // every point of the model projects to one pixel in column 50: no line has a length
    l.onNeedScreenXY = [armsRow](TObject* o) {
      auto* f = static_cast<TfeatureLayer*>(o);
      f->pendingXi = 50;
      f->pendingYi = armsRow;
    };
    TpylonRec& pylon = pl.add();
    pylon.xi = 50;
    pylon.yi = 20;
    pylon.distance = 100;
    pylon.inview = true;
    pl.draw(0.05);
    for (int col : {49, 50, 51}) {
      EXPECT_EQ(s.depth.getitem(col, 12) == 100, armsRow == 5) << armsRow << " " << col;
      EXPECT_EQ(s.depth.getitem(col, 30) == 100, false) << armsRow << " " << col;
    }
  }
}

TEST_F(PowerLine, WiresDipBySpanOverSagAtMidSpan) {
  struct Case {
    double span, dip;
  };
  for (Case c : {Case{300, 4}, Case{150, 2}}) {
    Scene s;
    TfeatureLayer& l = s.layer(featurePowerLine);
    l.setOptions("pylon=1");
    addLine(l, Txyvalues{{-c.span / 2, 1000}, {c.span / 2, 1000}});
    s.draw();
    // the tee's wires hang from points 3, 5 and 6; 6 lies 0.7 r towards the observer at
    // 0.83 H, and is the lowest on screen at mid-span
    const double H = 47, r = 0.35 * H;
    int xi = 0, sagged = 0, straight = 0;
    s.project(0, 1000 - 0.7 * r, 0.83 * H - c.dip, xi, sagged);
    s.project(0, 1000 - 0.7 * r, 0.83 * H, xi, straight);
    bool near = false;
    for (int y = sagged - 1; y <= sagged + 1; ++y) near = near || s.is(xi, y, 180, 180, 180);
    EXPECT_TRUE(near) << c.span;
    EXPECT_FALSE(s.is(xi, straight, 180, 180, 180)) << c.span;
    EXPECT_GE(sagged - straight, 2) << c.span;
  }
}

TEST_F(PowerLine, LinesOutOfViewOrAtTheObserverDrawNothingBad) {
  Scene s;
  s.ground();
  TfeatureLayer& l = s.layer(featurePowerLine);
  // behind the observer; one point only; a vertex at the observer
  addLine(l, Txyvalues{{-100, -1000}, {100, -1000}});
  addLine(l, Txyvalues{{0, 500}});
  const auto before = s.pixels();
  s.draw();
  EXPECT_EQ(s.pixels(), before);
  addLine(l, Txyvalues{{-50, 800}, {0, 0}, {50, 800}});
  s.draw();
  int xl = 0, yl = 0, xr = 0, yr = 0;
  s.project(-50, 800, 20, xl, yl);
  s.project(50, 800, 20, xr, yr);
  auto drawnNear = [&](int cx, int cy) {
    for (int x = cx - 5; x <= cx + 5; ++x)
      for (int y = cy - 40; y <= cy + 40; ++y)
        if (s.is(x, y, 210, 210, 210)) return true;
    return false;
  };
  EXPECT_TRUE(drawnNear(xl, yl));
  EXPECT_TRUE(drawnNear(xr, yr));

  // Seen through the landscape's camera, a tee pylon at the observer stands with its foot
  // straight below the eye, out of view: no mast rises through the view, and the pylons
  // either side stand as any others.
  {
    Scene t;
    t.ground();
    for (int y = 0; y <= Scene::H / 2; ++y)
      for (int x = 0; x < Scene::W; ++x) t.bm.setPixel(x, y, Tbgr{50, 50, 50});
    Tpanoramic2 cam;
    cam.screenheight = Scene::H;
    cam.setWid(Scene::W);
    cam.setFov(Scene::W * t.dpp);
    cam.obz = t.eye;
    t.layers.setNeedZ([](TObject* o) {
      auto* k = static_cast<TfeatureLayer*>(o);
      k->pendingZ = 0;
      k->pendingDistance = std::hypot(k->pendingX, k->pendingY);
    });
    t.layers.setNeedXY([&](TObject* o) {
      auto* k = static_cast<TfeatureLayer*>(o);
      int32_t xi = 0, yi = 0;
      cam.screenXY(xi, yi, k->pendingX, k->pendingY, k->pendingZ);
      k->pendingXi = xi;
      k->pendingYi = yi;
      k->pendingInView = xi >= 0 && yi >= 0 && xi < Scene::W && yi < Scene::H;
    });
    TfeatureLayer& tee = t.layer(featurePowerLine);
    tee.setOptions("pylon=1");
    addLine(tee, Txyvalues{{-50, 800}, {0, 0}, {50, 800}});
    t.draw();
    int white = 0;
    for (int y = 5; y < Scene::H / 2 - 20; ++y)
      for (int x = Scene::W / 2 - 2; x <= Scene::W / 2 + 2; ++x) white += t.is(x, y, 255, 255, 255);
    EXPECT_EQ(white, 0) << "a mast up the middle of the view";
    int tx = 0, ty = 0;
    t.project(-50, 800, 40, tx, ty);
    bool teeDrawn = false;
    for (int x = tx - 8; x <= tx + 8; ++x)
      for (int y = ty - 30; y <= ty + 30; ++y) teeDrawn = teeDrawn || t.is(x, y, 255, 255, 255);
    EXPECT_TRUE(teeDrawn) << "the pylon beside the observer's";
  }
}

// ---------------------------------------------------------------------------------------------
// solar farms

namespace {
// a rectangular field centred on (cx, cy) with a "facing" column
TgobArray& fields(Scene& s, TfeatureLayer& l, std::initializer_list<std::tuple<double, double, double, double, const char*>> list) {
  TgobArray& g = *l.g();
  g.getColumns().Add(ftString, "facing");
  for (auto [cx, cy, w, h, facing] : list) {
    int k = g.add(obPolygon, Txyvalues{{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}, {cx - w / 2, cy + h / 2}, {cx - w / 2, cy - h / 2}});
    g.getItem(k)->setdata("facing", facing);
  }
  (void)s;
  return g;
}
double bearingOf(const xyrec& from, const xyrec& to) {
  double b = std::atan2(to.x - from.x, to.y - from.y) * degrees;
  return b < 0 ? b + 360 : b;
}
}  // namespace

TEST_F(SolarFarm, RowsAndPanelsAreLaidOutAcrossTheField) {
  struct Case {
    double w, h;
    const char* options;
    int rows, panels;
    double firstLeft, panelLen;
  };
  for (Case c : {Case{100, 100, "", 7, 70, -50, 10},          // w = 50, steps = 3: 7 rows 15 m apart
                 Case{34, 10, "", 1, 3, -15, 10},             // 34 m: 3 panels from 2 m in
                 Case{34, 10, "panel length=0", 1, 1, -17, 34},   // one panel a piece
                 Case{34, 10, "panel length=40", 0, 0, 0, 0},     // longer than the piece
                 Case{34, 10, "panel length=-5", 0, 0, 0, 0},     // a negative length fits none
                 Case{34, 10, "panel length=0.001", 1, 1000, -17, 0.034}}) {   // capped
    Scene s;
    TfeatureLayer& l = s.layer(featureSolarFarm);
    l.setOptions(std::string("bearing field=facing,") + c.options);
    fields(s, l, {{0, 0, c.w, c.h, "180"}});
    TsolarFarm& f = *l.solarFarm;
    f.generatePanels(*l.g());
    ASSERT_NE(f.fpanels, nullptr);
    EXPECT_EQ(f.fpanels->getcount(), c.panels) << c.options;
    std::set<double> rowTops;
    double left = 1e9;
    for (int i = 0; i < f.fpanels->getcount(); ++i) {
      const Txyvalues& r = f.fpanels->getItem(i)->xy[0];
      ASSERT_EQ(r.size(), 5u);
      rowTops.insert(std::round(r[0].y * 1000) / 1000);
      // facing south the frame is turned half round: point 0 is the panel's east end
      left = std::min(left, std::min(r[0].x, r[1].x));
      EXPECT_NEAR(std::abs(r[1].x - r[0].x), c.panelLen, 1e-6);
      EXPECT_NEAR(std::abs(r[2].y - r[1].y), 5, 1e-6);
    }
    EXPECT_EQ(static_cast<int>(rowTops.size()), c.rows) << c.options;
    if (c.panels > 0) { EXPECT_NEAR(left, c.firstLeft, 1e-6) << c.options; }
  }
  // the rows' centres lie 15 m apart, the middle one through the field's centre
  Scene s;
  TfeatureLayer& l = s.layer(featureSolarFarm);
  l.setOptions("bearing field=facing");
  fields(s, l, {{1000, 2000, 100, 100, "180"}});
  l.solarFarm->generatePanels(*l.g());
  std::set<long> centres;
  for (int i = 0; i < l.solarFarm->fpanels->getcount(); ++i) {
    const Txyvalues& r = l.solarFarm->fpanels->getItem(i)->xy[0];
    centres.insert(std::lround((r[0].y + r[2].y) / 2));
  }
  EXPECT_EQ(centres, (std::set<long>{1955, 1970, 1985, 2000, 2015, 2030, 2045}));
}

TEST_F(SolarFarm, PanelsFaceTheirBearingBetweenEastAndWest) {
  struct Case {
    const char* facing;
    double laidOut;
  };
  // a text that is no number means the terrain's bearing: its slope bearing (here 0) + 180
  for (Case c : {Case{"45", 90}, Case{"300", 270}, Case{"180", 180}, Case{"135", 135}, Case{"south", 180}}) {
    Scene s;
    TfeatureLayer& l = s.layer(featureSolarFarm);
    l.setOptions("bearing field=facing");
    fields(s, l, {{0, 0, 60, 60, c.facing}});
    l.solarFarm->generatePanels(*l.g());
    ASSERT_GT(l.solarFarm->fpanels->getcount(), 0) << c.facing;
    const Txyvalues& r = l.solarFarm->fpanels->getItem(0)->xy[0];
    const xyrec high{(r[0].x + r[1].x) / 2, (r[0].y + r[1].y) / 2}, low{(r[2].x + r[3].x) / 2, (r[2].y + r[3].y) / 2};
    EXPECT_NEAR(bearingOf(high, low), c.laidOut, 1e-6) << c.facing;
    EXPECT_DOUBLE_EQ(l.solarFarm->bearing, c.laidOut) << c.facing;
  }
  // with no bearing field the terrain's slope bearing turns the field
  Scene s;
  s.bearingRad = std::numbers::pi / 2;   // a slope facing east: 90 + 180 = 270
  TfeatureLayer& l = s.layer(featureSolarFarm);
  fields(s, l, {{0, 0, 60, 60, ""}});
  // laid out by the list's drawing, which gives the farm the terrain's bearing
  s.draw();
  ASSERT_NE(l.solarFarm->fpanels, nullptr);
  EXPECT_DOUBLE_EQ(l.solarFarm->bearing, 270);
  // the field itself is left exactly as it was
  EXPECT_EQ(l.g()->getItem(0)->xy[0][1].x, 30);
  EXPECT_EQ(l.g()->getItem(0)->xy[0][1].y, -30);

  // rows laid out on a map before the terrain could be asked are laid out again once it can
  Scene early;
  early.layers.setNeedBearing(TNotifyEvent{});
  TfeatureLayer& e = early.layer(featureSolarFarm);
  fields(early, e, {{0, 0, 60, 60, ""}});
  e.solarFarm->generatePanels(*e.g());
  EXPECT_DOUBLE_EQ(e.solarFarm->bearing, 180);
  early.layers.setNeedBearing([](TObject* t) { static_cast<TfeatureLayer*>(t)->pendingBearing = std::numbers::pi / 2; });
  EXPECT_DOUBLE_EQ(e.solarFarm->bearing, 270);
  ASSERT_GT(e.solarFarm->fpanels->getcount(), 0);
}

// The bearing field names a data column, even one named like a built-in value, or with the
// qv_ words the field's own caption, id or style; any other name means the terrain's (here 180).
TEST_F(SolarFarm, BearingsComeFromTheNamedDataColumnOrTheFieldsOwnValues) {
  struct Case {
    const char* field;
    double laidOut;
  };
  for (Case c : {Case{"id", 100}, Case{"ID", 100}, Case{"qv_id", 135}, Case{"qv_caption", 225}, Case{"qv_style", 250},
                 Case{"caption", 180}, Case{"none such", 180}}) {
    Scene s;
    TfeatureLayer& l = s.layer(featureSolarFarm);
    l.setOptions(std::string("bearing field=") + c.field);
    TgobArray& g = *l.g();
    g.getColumns().Add(ftString, "id");
    Tgob& field = *g.getItem(g.add(obPolygon, Txyvalues{{-30, -30}, {30, -30}, {30, 30}, {-30, 30}, {-30, -30}}));
    field.setdata("id", "100");
    field.fid = "135";
    field.fcaption = "225";
    field.styleNumber = 250;
    l.solarFarm->generatePanels(g);
    EXPECT_DOUBLE_EQ(l.solarFarm->bearing, c.laidOut) << c.field;
    EXPECT_GT(l.solarFarm->fpanels->getcount(), 0) << c.field;
  }
}

TEST_F(SolarFarm, BadSettingsLayOutNothingOrLittleAndEndQuickly) {
  for (const char* options : {"spacing=0", "spacing=-5", "panel width=0", "panel width=-2", "spacing=abc"}) {
    Scene s;
    TfeatureLayer& l = s.layer(featureSolarFarm);
    l.setOptions(std::string("bearing field=facing,") + options);
    fields(s, l, {{0, 0, 100, 100, "180"}});
    l.solarFarm->generatePanels(*l.g());
    EXPECT_EQ(l.solarFarm->fpanels->getcount(), 0) << options;
  }
  // a spacing far too small is held to a bounded number of rows: one long rectangle a row, and
  // one of no length where the row's lower edge ends on the field's side
  Scene s;
  TfeatureLayer& l = s.layer(featureSolarFarm);
  l.setOptions("bearing field=facing,spacing=0.0001,panel width=0.0001,panel length=0");
  fields(s, l, {{0, 0, 100, 100, "180"}});
  l.solarFarm->generatePanels(*l.g());
  int rows = 0;
  for (int i = 0; i < l.solarFarm->fpanels->getcount(); ++i) {
    const Txyvalues& r = l.solarFarm->fpanels->getItem(i)->xy[0];
    if (std::fabs(r[1].x - r[0].x) > 50) ++rows;
  }
  EXPECT_EQ(rows, 2 * TsolarFarm::maxRowSteps + 1);
  EXPECT_EQ(l.solarFarm->fpanels->getcount(), 2 * (2 * TsolarFarm::maxRowSteps + 1));
}

TEST_F(SolarFarm, PanelsStandTiltedOnPostsInTheLandscape) {
  Scene s;
  s.ground();
  TfeatureLayer& l = s.layer(featureSolarFarm);
  l.setOptions("bearing field=facing");
  fields(s, l, {{0, 100, 60, 20, "180"}});
  TsolarFarm& f = *l.solarFarm;
  // the landscape lays out the rows itself when no map has
  EXPECT_EQ(f.fpanels, nullptr);
  s.draw();
  ASSERT_NE(f.fpanels, nullptr);
  // 30 degrees over 5 m: the high edge 2.887 m above the low one, which is 1.5 m up
  xyzrec a, b, c, d;
  ASSERT_TRUE(f.getPanel(f.fpanels->getItem(0)->xy[0], a, b, c, d));
  EXPECT_NEAR(a.z - d.z, 2.887, 1e-3);
  EXPECT_DOUBLE_EQ(d.z, 1.5);
  EXPECT_DOUBLE_EQ(b.z, a.z);
  // panel pixels in the middle of the field, at their own depth
  int xi = 0, yi = 0;
  s.project(0, 100, 3, xi, yi);
  EXPECT_TRUE(s.is(xi + 20, yi, 60, 60, 60));
  EXPECT_GT(s.depth.getitem(xi + 20, yi), 95);
  EXPECT_LT(s.depth.getitem(xi + 20, yi), 105);
  // an incline of 90 degrees does not stand the panels infinitely high
  l.setOptions("incline=90");
  f.refreshPanels();
  ASSERT_TRUE(f.getPanel(f.fpanels->getItem(0)->xy[0], a, b, c, d));
  EXPECT_TRUE(std::isfinite(a.z));
  EXPECT_LT(a.z, 1000);
  // ground that stands over the post's top: the top projects below the foot and no post is
  // drawn, only the panel
  auto countBlack = [&] {
    int n = 0;
    for (int y = 0; y < Scene::H; ++y)
      for (int x = 0; x < Scene::W; ++x) n += s.is(x, y, 0, 0, 0);
    return n;
  };
  l.setOptions("incline=30");
  f.refreshPanels();
  ASSERT_GE(f.fpanels->getcount(), 4);
  ASSERT_TRUE(f.getPanel(f.fpanels->getItem(3)->xy[0], a, b, c, d));   // one in the middle of the view
  s.bm.fillWhite();
  s.depth.setSize(Scene::W, Scene::H);
  ASSERT_TRUE(f.DrawSolarPanel(a, b, c, d, 0, 0));
  EXPECT_GT(countBlack(), 0) << "a post under the panel";
  s.bm.fillWhite();
  s.depth.setSize(Scene::W, Scene::H);
  l.onNeedZ = [](TObject* sender) { static_cast<TfeatureLayer*>(sender)->pendingZ = 50; };
  ASSERT_TRUE(f.DrawSolarPanel(a, b, c, d, 0, 0));
  EXPECT_EQ(countBlack(), 0);

  // a panel whose corners a, b and c fall in one screen column (they lie on one line from the
  // eye) takes its depths from the other corners: 50 to 150 m, behind a wall 10 m away
  const xyzrec ea{0, 50, 12}, eb{0, 100, 12}, ec{0, 150, 12}, ed{5, 100, 12};
  auto panelPixels = [&](double& nearest, double& farthest) {
    int n = 0;
    nearest = 1e9, farthest = 0;
    for (int y = 0; y < Scene::H; ++y)
      for (int x = 0; x < Scene::W; ++x)
        if (s.is(x, y, 60, 60, 60)) {
          ++n;
          nearest = std::min(nearest, s.depth.getitem(x, y));
          farthest = std::max(farthest, s.depth.getitem(x, y));
        }
    return n;
  };
  double nearest = 0, farthest = 0;
  s.bm.fillWhite();
  s.depth.setSize(Scene::W, Scene::H);
  ASSERT_TRUE(f.DrawSolarPanel(ea, eb, ec, ed, 0, 0));
  EXPECT_GT(panelPixels(nearest, farthest), 0);
  EXPECT_GT(nearest, 45);
  EXPECT_LT(farthest, 155);
  s.bm.fillWhite();
  s.depth.setSize(Scene::W, Scene::H);
  s.wall(150, 300, 10);
  ASSERT_TRUE(f.DrawSolarPanel(ea, eb, ec, ed, 0, 0));
  EXPECT_EQ(panelPixels(nearest, farthest), 0) << "the panel stands in front of the wall";
}

// The last field's rectangles by index and as objects, and a screen line in the kind's colour
// that keeps behind what is nearer.
TEST_F(SolarFarm, LastFieldByIndexAsObjectsAndDepthTestedLines) {
  Scene s;
  s.wall(100, 200, 10);
  TfeatureLayer& l = s.layer(featureSolarFarm);
  l.setOptions("bearing field=facing");
  fields(s, l, {{0, 100, 34, 10, "180"}});
  TsolarFarm& f = *l.solarFarm;
  f.generatePanels(*l.g());
  ASSERT_EQ(f.results.size(), 3u);
  TgobArray list;
  list.add(obLine, Txyvalues{{0, 0}, {1, 1}});
  f.save(list);
  ASSERT_EQ(list.getcount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.getItem(i)->fobtype, obPolygon);
    EXPECT_EQ(list.getItem(i)->xy[0].size(), 5u);
    EXPECT_DOUBLE_EQ(list.getItem(i)->xy[0][2].x, f.results[i][2].x);
    xyzrec a, b, c, d, a2, b2, c2, d2;
    ASSERT_TRUE(f.getPanel(i, a, b, c, d));
    ASSERT_TRUE(f.getPanel(f.results[i], a2, b2, c2, d2));
    EXPECT_DOUBLE_EQ(a.x, a2.x);
    EXPECT_DOUBLE_EQ(d.y, d2.y);
    EXPECT_DOUBLE_EQ(d.z, 1.5);
  }
  xyzrec a, b, c, d;
  EXPECT_FALSE(f.getPanel(3, a, b, c, d));
  EXPECT_FALSE(f.getPanel(-1, a, b, c, d));

  // drawing a panel leaves the kind's colour at (90, 90, 90); lines are drawn in it
  s.draw();
  EXPECT_EQ(f.bm, &s.bm);
  EXPECT_EQ(f.colour.red, 90);
  f.DrawLine(50, 20, 250, 20, 40);
  EXPECT_TRUE(s.is(50, 20, 90, 90, 90));    // both ends
  EXPECT_TRUE(s.is(250, 20, 90, 90, 90));
  EXPECT_TRUE(s.is(99, 20, 90, 90, 90));
  EXPECT_DOUBLE_EQ(s.depth.getitem(99, 20), 40);
  EXPECT_TRUE(s.is(150, 20, 20, 40, 90));   // the wall at 10 m stays in front
  EXPECT_DOUBLE_EQ(s.depth.getitem(150, 20), 10);
  EXPECT_TRUE(s.is(50, 21, 255, 255, 255));
  f.DrawLine(-50, 30, 450, 330, 40);         // beyond the buffer: only the pixels over it
  EXPECT_TRUE(s.is(60, 96, 90, 90, 90));
}

TEST_F(StandingKinds, NothingBehindANearWallChanges) {
  Scene s;
  s.ground();
  s.wall(100, 300, 10);
  const auto before = s.pixels();
  TfeatureLayer& fence = s.layer(featureDeerFence);
  addLine(fence, Txyvalues{{-40, 100}, {40, 100}});
  TfeatureLayer& power = s.layer(featurePowerLine);
  addLine(power, Txyvalues{{-300, 1000}, {0, 1000}, {300, 1000}});
  TfeatureLayer& solar = s.layer(featureSolarFarm);
  solar.setOptions("bearing field=facing");
  fields(s, solar, {{0, 150, 80, 40, "180"}});
  s.draw();
  const auto after = s.pixels();
  int changedInWall = 0, changedOutside = 0;
  for (int y = 0; y < Scene::H; ++y)
    for (int x = 0; x < Scene::W; ++x) {
      const size_t i = (static_cast<size_t>(y) * Scene::W + x) * 3;
      const bool changed = before[i] != after[i] || before[i + 1] != after[i + 1] || before[i + 2] != after[i + 2];
      (x >= 100 && x < 300 ? changedInWall : changedOutside) += changed;
    }
  EXPECT_EQ(changedInWall, 0);
  EXPECT_GT(changedOutside, 100);
  for (int x = 100; x < 300; x += 7) EXPECT_EQ(s.depth.getitem(x, 200), 10);
}

TEST_F(SolarFarm, MapsShowThePanelsOpaqueOrTheirMiddlesFaintlyForTheDrapedMap) {
  struct Case {
    bool for3d;
    double x;       // a point along the middle of the first row, metres
    int expected;   // its grey level
  };
  // the row's panels run from -50 to 50 in 10 m pieces; for the draped map only their middle
  // 80 per cent show, as a tint of 22 per cent: 255 + (64 - 255) x 0.22 = 213
  for (Case c : {Case{false, -45, 64}, Case{false, -49.5, 64}, Case{true, -45, 213}, Case{true, -49.5, 255}}) {
    Scene s;
    TfeatureLayer& l = s.layer(featureSolarFarm);
    l.setOptions("bearing field=facing");
    fields(s, l, {{0, 0, 100, 100, "180"}});
    Tview v;
    Tbm24 bm;
    bm.setsize(200, 200);
    bm.fillWhite();
    v.box = TRect{0, 0, 200, 200};
    v.setppmm(4);
    v.setmp(1);
    v.centrex = 0;
    v.centrey = 0;
    v.fbm24 = &bm;
    v.fbm = &bm.bitmap();
    v.canvas = &bm.cv();
    l.for3dview = c.for3d;
    l.Draw(v);
    // the map drawing laid the rows out
    ASSERT_NE(l.solarFarm->fpanels, nullptr);
    int32_t xi = 0, yi = 0;
    v.screenXY(c.x, 0.5, xi, yi);
    Tbgr px;
    bm.getPixel(xi, yi, px);
    EXPECT_EQ(px.red, c.expected) << c.for3d << " at " << c.x;
    EXPECT_EQ(px.blue, c.expected) << c.for3d << " at " << c.x;
  }
}

TEST_F(StandingKinds, VersionTwoProjectsBringTheirSettings) {
  TempFolder files;
  TgobArray lines;
  lines.add(obLine, Txyvalues{{0, 0}, {10, 10}});
  ASSERT_TRUE(SaveDraFile(lines, files.file("l.dra")));
  TStringList ini;
  for (const char* line :
       {"[layer 1]", "type=deer fence", "height=1.8", "spacing=4.5", "bird protect=Yes", "rabbit=yes",
        "[layer 2]", "type=powerline", "size=30.5", "pylon type=1", "colour=65280",
        "[layer 3]", "type=solar farm", "spacing=12", "panel width=4", "panel length=0", "min height=0.5", "incline=20",
        "bearing field=aspect"})
    ini.add(line);
  for (int k = 1; k <= 3; ++k) ini.insert(ini.indexOf("[layer " + std::to_string(k) + "]") + 1, "filename=" + files.file("l.dra"));
  TQVini v2(ini);
  TfeatureLayers layers;
  layers.importFromVersion2(v2);
  ASSERT_EQ(layers.getCount(), 3);
  // only "yes" switches the fence's drops or netting on
  EXPECT_EQ(layers.getitem(0)->getOptions().substr(0, 52), "height=1.8,spacing=4.5,with drops=no,with rabbit=yes");
  EXPECT_EQ(layers.getitem(1)->powerline->fPylon, powerline_tee);
  EXPECT_DOUBLE_EQ(layers.getitem(1)->powerline->pylonHeight, 30.5);
  EXPECT_EQ(layers.getitem(1)->powerline->linear->colour, 65280);
  EXPECT_EQ(layers.getitem(2)->getOptions(),
            "spacing=12.0,panel width=4.0,panel length=0.0,min height=0.5,incline=20.0,bearing field=aspect");
}

// pixels are held to the depth buffer: a bitmap smaller than it takes what it has room for,
// and the depths beyond it are stored all the same
TEST(PowerLinePixels, HeldToTheDepthBufferNearestFirst) {
  Tbm24 bm;
  bm.setsize(20, 10);
  Tdepth8 depth;
  depth.setSize(40, 30);
  depth.clear();
  TpowerLine p;
  p.bm = &bm;
  p.depth = &depth;
  p.setPixel(5, 5, Tbgr{1, 2, 3}, 100);
  EXPECT_EQ(depth.getitem(5, 5), 100);
  TColor drawn = 0;
  bm.getPixel(5, 5, drawn);
  EXPECT_EQ(drawn, RGB(3, 2, 1));
  for (auto [c, r] : {std::pair{25, 5}, {5, 15}, {39, 29}}) {
    p.setPixel(c, r, Tbgr{1, 2, 3}, 100);
    EXPECT_EQ(depth.getitem(c, r), 100) << c << " " << r;
  }
  // a farther pixel leaves the nearer one as it was
  p.setPixel(5, 5, Tbgr{9, 9, 9}, 200);
  EXPECT_EQ(depth.getitem(5, 5), 100);
  bm.getPixel(5, 5, drawn);
  EXPECT_EQ(drawn, RGB(3, 2, 1));
  // outside the depth buffer nothing is written
  const auto before = depth.getitem(39, 29);
  p.setPixel(40, 29, Tbgr{1, 2, 3}, 50);
  p.setPixel(-1, 0, Tbgr{1, 2, 3}, 50);
  EXPECT_EQ(depth.getitem(39, 29), before);
}
