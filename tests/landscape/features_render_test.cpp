// The feature layers in a landscape render: context woods stand as blocks with identities of
// their own, and water, roads and the like keep trees off the ground they cover.
#include "landscape_fixture.h"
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
  auto pylonPixels = [&] {
    Tbm24& bm = *land->bm;
    Tdepth8& depth = *map->depth;
    int n = 0;
    for (int r = 0; r < bm.height(); ++r)
      for (int c = 0; c < bm.width(); ++c) {
        Tbgr p;
        bm.getPixel(c, r, p);
        // lattice members, at a pylon's distance of about 600 m
        n += p.red == 210 && p.green == 210 && p.blue == 210 && std::abs(depth.getitem(c, r) - 600) < 20;
      }
    return n;
  };
  render();
  EXPECT_GT(pylonPixels(), 20);
  // the layers answer to the render only while it draws
  EXPECT_FALSE(project->features->onNeedZ());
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
