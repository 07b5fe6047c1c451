// Wind farms and the other drawings of the feature layers: on the map, in the landscape
// views' wedge and as the turbines the landscape renderer asks for.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_fov.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// a white view of its own at 10 metres per pixel, centred on 0, 0
struct MapCanvas {
  Tview v;
  Tbm24 bm;
  explicit MapCanvas(double mp = 10) {
    bm.setsize(200, 200);
    bm.fillWhite();
    v.box = TRect{0, 0, 200, 200};
    v.setppmm(4);
    v.setmp(mp);
    v.centrex = 0;
    v.centrey = 0;
    v.fbm24 = &bm;
    v.fbm = &bm.bitmap();
    v.canvas = &bm.cv();
  }
  TColor at(double x, double y) {
    int32_t xi = 0, yi = 0;
    v.screenXY(x, y, xi, yi);
    TColor c = 0;
    bm.getPixel(xi, yi, c);
    return c;
  }
};

constexpr TColor apronGrey = 14474460, black = 0, white = 0xFFFFFF;

TfeatureLayer& windFarm(TfeatureLayers& layers, const std::string& options) {
  TfeatureLayer& l = *layers.getitem(layers.add());
  l.setType(featureWindFarm);
  l.setOptions(options);
  l.setG(std::make_unique<TgobArray>());
  return l;
}

TEST(FeatureDrawing, WindFarmKindKeepsItsSettingsAndCallbacks) {
  TfeatureLayers layers;
  TfeatureLayer& w = windFarm(layers, "");
  ASSERT_NE(w.turbine, nullptr);
  EXPECT_EQ(w.getOptions(), "height=100.0,hub=0.620,apron=20.0,direction=90.0");
  w.setOptions("height=150.0,apron=35.5,direction=200.0,dropout=40000");
  TfeatureLayer copy;
  copy.setType(featureWindFarm);
  copy.setOptions(w.getOptions());
  EXPECT_EQ(copy.getOptions(), w.getOptions());
  EXPECT_EQ(copy.turbine->apronradius, 35.5);
  EXPECT_EQ(copy.dropOut, 40000);
  // the raster kind holds its opacity only
  TfeatureLayer r;
  r.setType(featureRaster);
  ASSERT_NE(r.raster, nullptr);
  EXPECT_EQ(r.raster->opacity, 100);

  // the callbacks reach the layers there are and those added later, and the turbines
  int asked = 0;
  layers.setNeedZ([&](TObject*) { ++asked; });
  layers.setNeedXY([&](TObject*) { asked += 10; });
  ASSERT_TRUE(w.onNeedZ && w.turbine->onNeedZ && w.onNeedScreenXY);
  TfeatureLayer& later = *layers.getitem(layers.add());
  ASSERT_TRUE(later.onNeedZ && later.onNeedScreenXY);
  w.turbine->onNeedZ(nullptr);
  later.onNeedScreenXY(nullptr);
  EXPECT_EQ(asked, 11);
  layers.setWind(45);
  EXPECT_EQ(w.turbine->windDirection, 45);
  EXPECT_EQ(layers.windDirection(), 45);
}

TEST(FeatureDrawing, WindFarmsAnswerTheLandscapeAndTheAnalyses) {
  TfeatureLayers layers;
  TfeatureLayer& a = windFarm(layers, "height=120.0,apron=25.0,direction=10.0");
  a.g()->addPoint(100, 200);
  a.g()->add(obLine, TpolyXyValues{{{100, 200}, {300, 200}}, {{300, 200}, {300, 400}, {400, 400}}});
  a.g()->addPoint(300, 200);
  TfeatureLayer& b = windFarm(layers, "height=80.0,apron=15.0,direction=250.0,visible=no");
  b.g()->addPoint(500, 500);
  TfeatureLayer& c = windFarm(layers, "direction=300.0,dropin=50000");
  c.g()->addPoint(900, 900);
  TfeatureLayer& road = *layers.getitem(layers.add());
  road.setType(featureRoads);

  // the later of the two visible layers gives the direction; the switched-off one does not
  EXPECT_TRUE(layers.hasWindfarm(10000));
  EXPECT_EQ(layers.windDirection(), 10);
  EXPECT_TRUE(layers.hasWindfarm(60000));
  EXPECT_EQ(layers.windDirection(), 300);
  b.visible = true;
  EXPECT_TRUE(layers.hasWindfarm(10000));
  EXPECT_EQ(layers.windDirection(), 250);
  b.visible = false;

  // every wind farm, on or off, with the heights and aprons of its layer
  TgobArray g;
  g.addPoint(-1, -1);
  layers.getWindfarm(g, false);
  ASSERT_EQ(g.getcount(), 5);
  std::multiset<std::string> got;
  for (int k = 0; k < g.getcount(); ++k) {
    Tgob* ob = g.getItem(k);
    EXPECT_LE(ob->uid, 119u);
    if (ob->fobtype == obPoint)
      got.insert(std::to_string(int(ob->xy[0][0].x)) + " " + ob->getdata("height") + " " + ob->getdata("apron"));
    else
      EXPECT_EQ(ob->xy.size(), 2u);   // every part of the line
  }
  EXPECT_EQ(got, (std::multiset<std::string>{"100 120.0 25.0", "300 120.0 25.0", "500 80.0 15.0", "900 100.0 20.0"}));
  layers.getWindfarm(g, true);
  EXPECT_EQ(g.getcount(), 4);

  // the analyses see the switched-on turbines at their layer's height
  TgobArray h;
  layers.getWindfarmHeights(h);
  ASSERT_EQ(h.getcount(), 3);
  EXPECT_EQ(h.getItem(0)->z, 120);
  EXPECT_EQ(h.getItem(2)->z, 100);
  EXPECT_EQ(h.getItem(2)->xy[0][0].x, 900);
}

TEST(FeatureDrawing, WindFarmsOnTheMapAndTheLiveLayers) {
  TfeatureLayers layers;
  TfeatureLayer& w = windFarm(layers, "apron=20.0");
  w.g()->addPoint(0, 0);
  w.g()->add(obLine, Txyvalues{{-600, 300}, {600, 300}});
  TfeatureLayer& pts = *layers.getitem(layers.add());
  pts.setType(featurePoints);
  pts.setG(std::make_unique<TgobArray>());
  pts.g()->addPoint(500, -500);

  // at 10 m a pixel an apron of 20 m is 2 pixels, and the tower keeps its least 2 pixels
  MapCanvas map;
  layers.Draw(map.v);
  EXPECT_EQ(map.at(0, 0), black);
  EXPECT_EQ(map.at(10, -10), black);
  EXPECT_EQ(map.at(30, 0), white);
  EXPECT_EQ(map.at(0, 300), apronGrey);   // the line
  EXPECT_EQ(map.at(0, 350), white);
  EXPECT_EQ(map.at(500, -500), white);    // points belong to the live layer
  layers.DrawPoints(map.v);
  EXPECT_EQ(map.at(500, -500), 255u);

  // at 2 m a pixel the apron shows round a smaller tower
  MapCanvas near(2);
  layers.DrawWindfarms(near.v);
  EXPECT_EQ(near.at(0, 0), black);
  EXPECT_EQ(near.at(14, 0), apronGrey);
  EXPECT_EQ(near.at(26, 0), white);

  // on a base map for the 3D views the wind farms draw as on the map (the list hands its 3D
  // flag only to the layers of its main pass), and there are no points
  MapCanvas flat(2);
  layers.for3dView = true;
  layers.Draw(flat.v);
  layers.DrawPoints(flat.v);
  EXPECT_EQ(flat.at(0, 0), black);
  EXPECT_EQ(flat.at(14, 0), apronGrey);
  MapCanvas flatPoints;
  layers.DrawPoints(flatPoints.v);
  EXPECT_EQ(flatPoints.at(500, -500), white);
}

TEST(FeatureDrawing, LandscapeWedgeGetsTreeFreeObjectsAndContextWoods) {
  TfeatureLayers layers;
  auto layer = [&](int type, const std::string& options) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.setOptions(options);
    l.setG(std::make_unique<TgobArray>());
    return l.g();
  };
  // ahead of an observer at 0, 0 looking north
  layer(featureWater, "")->add(obLine, Txyvalues{{-300, 1000}, {300, 1000}});
  layer(featureWoods, "")->add(obPolygon, Txyvalues{{-100, 400}, {100, 400}, {100, 600}, {-100, 600}, {-100, 400}});
  layer(featureWindFarm, "apron=40.0")->addPoint(0, 2000);
  // a switched-off layer is left out whatever the scale
  layer(featureRoads, "visible=no")->add(obLine, Txyvalues{{-300, 1500}, {300, 1500}});
  layer(featureWoods, "visible=no")->add(obPolygon, Txyvalues{{-100, 700}, {100, 700}, {100, 800}, {-100, 800}, {-100, 700}});
  Tfov wedge;
  wedge.init(0, 0, 0, 60, 5000, 400);
  layers.doWhiteSpace(wedge);
  layers.addWoodlandIDs(wedge);
  EXPECT_TRUE(wedge.isWhitespace(0, 1000));
  EXPECT_FALSE(wedge.isWhitespace(0, 1100));
  EXPECT_TRUE(wedge.isWhitespace(30, 2000));
  EXPECT_FALSE(wedge.isWhitespace(0, 2100));
  EXPECT_FALSE(wedge.isWhitespace(0, 1500));
  // object 0 of the context woods at list index 1
  EXPECT_EQ(wedge.getIndex(0, 500), 2000000 + 1 * 1000000 + 0);
  EXPECT_EQ(wedge.getIndex(0, 750), -1);

  // the inventory's polygons of the view, less those the user hid
  TgobArray nfi;
  nfi.add(obPolygon, Txyvalues{{-100, 1200}, {100, 1200}, {100, 1300}, {-100, 1300}, {-100, 1200}});
  nfi.add(obPolygon, Txyvalues{{-100, 1600}, {100, 1600}, {100, 1700}, {-100, 1700}, {-100, 1600}});
  TfeatureLayer& inv = *layers.getitem(layers.add());
  inv.setType(featureInventory);
  layers.inventoryInView = [&] { return &nfi; };
  layers.inventoryShows = [&](Tgob& ob) { return ob.index != 1; };
  Tfov wedge2;
  wedge2.init(0, 0, 0, 60, 5000, 400);
  layers.addWoodlandIDs(wedge2);
  EXPECT_EQ(wedge2.getIndex(0, 1250), 1000000);
  EXPECT_EQ(wedge2.getIndex(0, 1650), -1);
  EXPECT_EQ(wedge2.getIndex(0, 500), 2000000 + 1 * 1000000);
  layers.abandon = true;
}

TEST(FeatureDrawing, TurbinesStandUpInTheLandscapeOnlyWhenAsked) {
  TfeatureLayers layers;
  TfeatureLayer& w = windFarm(layers, "height=100.0");
  w.g()->addPoint(0, 1000);
  Tbm24 bm;
  bm.setsize(400, 300);
  bm.fillBlack();
  Tdepth8 depth;
  depth.setSize(400, 300);
  depth.clear();
  int asked = 0;
  // the turbine at the middle of the image, 1000 m away, its foot on row 250
  layers.setNeedZ([&](TObject* sender) {
    ++asked;
    auto* t = dynamic_cast<Tturbine*>(sender);
    ASSERT_NE(t, nullptr);
    t->pendingZ = 0;
    t->pendingDistance = 1000;
    t->pendingXi = 200;
    t->pendingYi = 250;
    t->pendingOK = true;
  });
  layers.ox = 0;
  layers.oy = 0;
  layers.Draw3d(bm, depth, 0.05, false);
  EXPECT_EQ(asked, 0);
  layers.Draw3d(bm, depth, 0.05, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.ox, 0);
  int drawn = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) drawn += depth.getitem(x, y) == 1000;
  EXPECT_GT(drawn, 50);
  // a switched-off wind farm draws nothing
  w.visible = false;
  layers.Draw3d(bm, depth, 0.05, true);
  EXPECT_EQ(asked, 1);
}

}  // namespace

// Drawing the map hands every solar farm the list's slope-bearing callback, so that one that
// lost it lays its rows out against the terrain again.
TEST(FeatureDrawing, DrawingTheMapHandsSolarFarmsTheBearingCallback) {
  TfeatureLayers layers;
  int asked = 0;
  layers.setNeedBearing([&](TObject*) { ++asked; });
  TfeatureLayer& l = *layers.getitem(layers.add());
  l.setType(featureSolarFarm);
  l.setG(std::make_unique<TgobArray>());
  l.solarFarm->onNeedBearing = nullptr;
  MapCanvas map;
  layers.Draw(map.v);
  ASSERT_TRUE(static_cast<bool>(l.solarFarm->onNeedBearing));
  l.solarFarm->onNeedBearing(&l);
  EXPECT_EQ(asked, 1);
}
