// The feature layers in a landscape render: context woods stand as blocks with identities of
// their own, and water, roads and the like keep trees off the ground they cover.
#include "landscape_fixture.h"
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "vector/r_Dra.h"

namespace {

class FeatureRender : public LandscapeTest {
protected:
  TgobArray* addLayer(int type) {
    TfeatureLayers& l = *project->features;
    TfeatureLayer* f = l.getitem(l.add());
    f->setType(type);
    f->setG(std::make_unique<TgobArray>());
    return f->g();
  }
  // a square around a point, as one ring
  static TpolyXyValues square(double cx, double cy, double side) {
    const double h = side / 2;
    return TpolyXyValues{{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}}};
  }
  // how many pixels of the last render carry this identity
  int pixelsOf(int id) const {
    Tdepth4& ids = *map->idDepth;
    int n = 0;
    for (int r = 0; r < ids.rows(); ++r)
      for (int c = 0; c < ids.cols(); ++c) n += static_cast<int>(ids.getitem(c, r)) == id;
    return n;
  }
  // how many pixels of the last render are of this grey and lie this far away, give or take
  int greyPixelsAt(uint8_t grey, int distance, int within) const {
    Tbm24& bm = *land->bm;
    Tdepth8& depth = *map->depth;
    int n = 0;
    for (int r = 0; r < bm.height(); ++r)
      for (int c = 0; c < bm.width(); ++c) {
        Tbgr p;
        bm.getPixel(c, r, p);
        n += p.red == grey && p.green == grey && p.blue == grey && std::abs(depth.getitem(c, r) - distance) < within;
      }
    return n;
  }
  void render() {
    map->idDepth->setSize(0, 0);
    land->setSize(400, 200);   // a draft: the woods are drawn as blocks
    land->redraw();
  }
};
}  // namespace

TEST_F(FeatureRender, ContextWoodsStandInTheViewAndTreeFreeGroundKeepsThemOff) {
  double wx, wy;
  at(600, 314, wx, wy);
  TgobArray* woods = addLayer(featureWoods);
  woods->add(6, square(wx, wy, 200));
  const int woodsLayer = project->features->getCount() - 1;
  const int id = 2000000 + woodsLayer * 1000000;
  look(314, 40, 0, 10);

  render();
  ASSERT_TRUE(land->draft);
  EXPECT_GT(pixelsOf(id), 50) << "the context wood should be seen";

  // switched off, the layer plants nothing
  project->features->getitem(woodsLayer)->visible = false;
  render();
  EXPECT_EQ(pixelsOf(id), 0);
  project->features->getitem(woodsLayer)->visible = true;

  // water over the whole wood leaves bare ground
  addLayer(featureWater)->add(6, square(wx, wy, 260));
  render();
  EXPECT_EQ(pixelsOf(id), 0);
  Tdepth8& depth = *map->depth;
  EXPECT_LT(depth.getitem(200, 199), Tdepth8::unset) << "the ground is still drawn";
}

TEST_F(FeatureRender, PowerLinesStandInTheRenderAgainstItsDepths) {
  double x1, y1, x2, y2;
  at(600, 300, x1, y1);
  at(600, 330, x2, y2);
  addLayer(featurePowerLine)->add(obLine, Txyvalues{{x1, y1}, {x2, y2}});
  TfeatureLayer& line = *project->features->getitem(project->features->getCount() - 1);
  look(314, 40, 0, 10);
  // lattice members, at a pylon's distance of about 600 m
  auto pylonPixels = [&] { return greyPixelsAt(210, 600, 20); };
  render();
  EXPECT_GT(pylonPixels(), 20);
  // the layers ask through the callbacks the map page bound: the render does not take them over
  int asked = 0;
  project->features->setNeedXY([&](TObject* s) {
    ++asked;
    land->doNeedScreenXY(s);
  });
  render();
  EXPECT_GT(asked, 0);
  EXPECT_GT(pylonPixels(), 20);
  line.visible = false;
  render();
  EXPECT_EQ(pylonPixels(), 0);
}

// The feature layers are drawn into the draped map's level images in their 3D-view form, and
// a forced redraw draws the levels again for an unchanged centre.
TEST_F(FeatureRender, TheDrapedMapCarriesTheFeatureLayersAndAForcedRedrawDrawsThemAgain) {
  map->features = project->features.get();
  map->baseMap = project->baseMap.get();
  map->setCentre(obx, oby);
  const int drawn = map->drawCount[0];
  double wx, wy;
  at(300, 45, wx, wy);
  int32_t xi = 0, yi = 0;
  map->vw1->screenXY(wx, wy, xi, yi);
  ASSERT_TRUE(xi > 10 && xi < map->bm1->width() - 10 && yi > 10 && yi < map->bm1->height() - 10);
  auto around = [&] {
    std::vector<int> px;
    for (int r = yi - 6; r <= yi + 6; ++r)
      for (int c = xi - 6; c <= xi + 6; ++c) {
        Tbgr p;
        map->bm1->getPixel(c, r, p);
        px.push_back(p.blue | p.green << 8 | p.red << 16);
      }
    return px;
  };
  const std::vector<int> before = around();
  addLayer(featureWater)->add(obLine, Txyvalues{{wx - 100, wy + 100}, {wx + 100, wy - 100}});
  map->setCentre(obx, oby);
  EXPECT_EQ(map->drawCount[0], drawn) << "the same centre draws nothing";
  project->features->wantIds = true;   // as the map page leaves it while the wheel zooms
  const int idWidth = project->features->idbm2->width();
  map->forceRedraw();
  EXPECT_EQ(map->drawCount[0], drawn + 1);
  EXPECT_TRUE(project->features->wantIds);
  EXPECT_EQ(project->features->idbm2->width(), idWidth) << "the map's identity bitmap was drawn for a level";
  const std::vector<int> after = around();
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_GT(changed, 5) << "the water line is not on the level image";
}

// The draped map's levels keep the generations of the layers they were drawn from: a change
// marked on the feature layers or the base map draws them again at the same centre, though the
// map page's own drawing has cleared the feature layers' flag, or another draped map (the
// preview) has taken the base map's; the levels are then those a fresh draped map draws.
TEST_F(FeatureRender, AMarkedChangeDrawsTheDrapedLevelsAgainAsAFreshMapDoes) {
  map->features = project->features.get();
  map->baseMap = project->baseMap.get();
  map->setCentre(obx, oby);
  ASSERT_GT(project->baseMap.get()->count(), 0);
  auto levels = [](TlandscapeMap2& m) {
    return std::vector<std::string>{m.bm1->saveToBytes(), m.bm2->saveToBytes(), m.bm3->saveToBytes()};
  };
  // a draped map of its own, with its cache in its own folder
  auto another = [&](const std::string& folder) {
    EXPECT_TRUE(forceDirectories(folder));
    {
      TbaseCache seed(folder);
      seed.db->ExecSQL("UPDATE `settings` SET `value` = '800' WHERE `key` = 'wid'");
    }
    auto m = std::make_unique<TlandscapeMap2>(folder);
    m->setId(project->uid);
    m->features = project->features.get();
    m->baseMap = project->baseMap.get();
    return m;
  };
  auto freshLevels = [&](const std::string& folder) {
    auto fresh = another(folder);
    fresh->setCentre(obx, oby);
    return levels(*fresh);
  };
  double wx, wy;
  at(300, 45, wx, wy);

  // a water line added through the feature panel's mark; the map page then draws its map
  addLayer(featureWater)->add(obLine, Txyvalues{{wx - 100, wy + 100}, {wx + 100, wy - 100}});
  project->features->markChanged();
  {
    Tbm24 bm;
    bm.setsize(200, 200);
    Tview v;
    v.box = TRect{0, 0, 200, 200};
    v.centrex = obx;
    v.centrey = oby;
    v.setmp(10);
    v.fbm24 = &bm;
    v.canvas = &bm.cv();
    project->features->Draw(v);
  }
  ASSERT_FALSE(project->features->changed);
  const std::vector<std::string> before = levels(*map);
  const int drawn = map->drawCount[0];
  map->setCentre(obx, oby);
  EXPECT_EQ(map->drawCount[0], drawn + 1) << "the changed feature layers were not drawn again";
  EXPECT_NE(levels(*map)[0], before[0]);
  EXPECT_EQ(levels(*map), freshLevels(data->path() + "fresh1/"));

  // the base map's top layer removed; the preview's draped map redraws first and takes the
  // base map's 3D flag
  project->baseMap.get()->Delete(0);
  {
    auto preview = another(data->path() + "preview/");
    preview->isPreview = true;
    preview->setCentre(obx, oby);
  }
  ASSERT_FALSE(project->baseMap.get()->changed3d());
  const int drawn2 = map->drawCount[0];
  map->setCentre(obx, oby);
  EXPECT_EQ(map->drawCount[0], drawn2 + 1) << "the changed base map was not drawn again";
  EXPECT_EQ(levels(*map), freshLevels(data->path() + "fresh2/"));
  // unchanged since, the same centre draws nothing
  map->setCentre(obx, oby);
  EXPECT_EQ(map->drawCount[0], drawn2 + 1);
}

// A solar farm switched on but outside its scale range on the maps (its drop-out set below
// them) is laid out by no map drawing; the landscape, which does not go by the scale, still
// stands its panels up.
TEST_F(FeatureRender, ASolarFarmHiddenOnTheMapsByItsScaleStillStandsInTheLandscape) {
  double x, y;
  at(300, 314, x, y);
  addLayer(featureSolarFarm)->add(6, square(x, y, 120));
  TfeatureLayer& farm = *project->features->getitem(project->features->getCount() - 1);
  farm.dropOut = 1;
  look(314, 40, 0, 10);
  render();
  ASSERT_NE(farm.solarFarm->fpanels, nullptr);
  EXPECT_GT(greyPixelsAt(60, 300, 80), 20);
}
