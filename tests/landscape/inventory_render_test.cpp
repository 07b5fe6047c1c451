// The forest inventory and the context woods in a landscape render: their polygons carry
// their identities, stand as blocks in a draft and as trees in a season, and an override
// that hides a polygon takes it out of the view.
#include "landscape_fixture.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

namespace {

std::string bytesOf(Tbm24& bm) {
  std::string s;
  for (int r = 0; r < bm.height(); ++r) s.append(reinterpret_cast<const char*>(bm.rowPt(r)), bm.width() * 3);
  return s;
}

class InventoryRender : public LandscapeTest {
protected:
  static constexpr double towards = 314;

  void SetUp() override {
    LandscapeTest::SetUp();
    os->commonDataDir = data->path();
    // a conifer wood ahead, and felled land beside it that has no trees
    TgobArray g;
    g.addColumn("CATEGORY", "", ftString);
    g.addColumn("IFT_IOA", "", ftString);
    double x, y;
    at(700, towards, x, y);
    add(g, x, y, "Woodland", "Conifer");
    at(700, towards + 12, x, y);
    add(g, x, y, "Woodland", "Felled");
    ASSERT_TRUE(SaveVectorFile(g, 27700, file("nfi.shp")));
    openForestInventory(file("nfi.shp"), file("none.shp"));
    ASSERT_TRUE(nfi && nfi->valid());
    TfeatureLayers& l = *project->features;
    layer = l.getitem(l.add());
    layer->setType(featureInventory);
    look(towards, 40, 0, 10);
  }
  void TearDown() override {
    LandscapeTest::TearDown();
    nfi.reset();
  }
  static void add(TgobArray& g, double cx, double cy, const char* category, const char* type) {
    Tgob* ob = g.getItem(g.add(obPolygon, TpolyXyValues{{{cx - 100, cy - 100}, {cx + 100, cy - 100}, {cx + 100, cy + 100},
                                                         {cx - 100, cy + 100}, {cx - 100, cy - 100}}}));
    ob->setdata("CATEGORY", category);
    ob->setdata("IFT_IOA", type);
  }
  // the identity of the inventory polygon with that record number in the last render
  int identityOf(const std::string& record) const {
    for (int i = 0; i < nfi->fovG().getcount(); ++i)
      if (nfi->fovG().getItem(i)->getid() == record) return 1000000 + i;
    return -1;
  }
  int pixelsOf(int id) const {
    Tdepth4& ids = *map->idDepth;
    int n = 0;
    for (int r = 0; r < ids.rows(); ++r)
      for (int c = 0; c < ids.cols(); ++c) n += ids.getitemi(c, r) == id;
    return n;
  }
  void render(int w, int h) {
    land->setSize(w, h);
    land->redraw();
  }
  TfeatureLayer* layer = nullptr;
};

}  // namespace

TEST_F(InventoryRender, InventoryWoodsStandAsBlocksAndAnOverrideCanHideThem) {
  render(400, 200);
  ASSERT_TRUE(land->draft);
  const int conifer = identityOf("0");
  ASSERT_GE(conifer, 1000000) << "the wood ahead is kept for the view";
  EXPECT_GT(pixelsOf(conifer), 50);

  // the user hides the polygon: it leaves the identities
  TgobArray& overrides = *layer->g();
  ASSERT_EQ(nfi->alternate, &overrides);
  Tgob& rec = *overrides.getItem(overrides.addPoint(0, 0));
  rec.fid = "0";
  for (auto [c, v] : {std::pair{0, "1"}, {1, "12"}, {2, "3"}, {3, "0"}, {4, "no"}}) rec.setcol(c, v);
  render(400, 200);
  EXPECT_EQ(pixelsOf(identityOf("0")), 0);

  // a switched-off layer adds nothing
  rec.setcol(4, "yes");
  layer->visible = false;
  render(400, 200);
  EXPECT_EQ(pixelsOf(identityOf("0")), 0);
}

TEST_F(InventoryRender, SeasonsPlantInventoryAndContextWoodsTreesTheSameEveryTime) {
  // a context wood on the other side of the view
  TfeatureLayers& l = *project->features;
  TfeatureLayer* woodsLayer = l.getitem(l.add());
  woodsLayer->setType(featureWoods);
  woodsLayer->setG(std::make_unique<TgobArray>());
  double x, y;
  at(600, towards - 12, x, y);
  woodsLayer->g()->add(obPolygon, TpolyXyValues{{{x - 80, y - 80}, {x + 80, y - 80}, {x + 80, y + 80}, {x - 80, y + 80},
                                                 {x - 80, y - 80}}});
  const int woodsId = 2000000 + (l.getCount() - 1) * 1000000;

  render(600, 250);
  ASSERT_FALSE(land->draft);
  const int planted = land->treesDrawn;
  EXPECT_GT(planted, 50);
  EXPECT_GT(pixelsOf(identityOf("0")), 50) << "the inventory's trees and floor carry its identity";
  EXPECT_GT(pixelsOf(woodsId), 50) << "the context wood's trees and floor carry its identity";
  const std::string first = bytesOf(*land->bm);
  land->redraw();
  EXPECT_EQ(land->treesDrawn, planted);
  EXPECT_TRUE(first == bytesOf(*land->bm)) << "a second render of the same scene differs";

  // without the inventory layer and the context wood, far fewer trees
  layer->visible = false;
  woodsLayer->visible = false;
  land->redraw();
  EXPECT_LT(land->treesDrawn, planted / 4);
}

// Inventory land marked felled holds no woodland: in a season render its ground shows as the
// ground does without the inventory, with no woodland floor tint.
TEST_F(InventoryRender, FelledInventoryLandShowsItsGroundUntinted) {
  render(600, 250);
  ASSERT_FALSE(land->draft);
  const int felled = identityOf("1");
  ASSERT_GE(felled, 1000000) << "the felled land is kept for the view";
  Tdepth4& ids = *map->idDepth;
  std::vector<std::pair<int, int>> at;
  for (int r = 0; r < ids.rows(); ++r)
    for (int c = 0; c < ids.cols(); ++c)
      if (ids.getitemi(c, r) == felled) at.push_back({c, r});
  ASSERT_GT(at.size(), 50u);
  std::vector<Tbgr> with;
  for (auto [c, r] : at) {
    Tbgr p;
    land->bm->getPixel(c, r, p);
    with.push_back(p);
  }
  layer->visible = false;
  land->redraw();
  size_t same = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    Tbgr p;
    land->bm->getPixel(at[i].first, at[i].second, p);
    same += p.red == with[i].red && p.green == with[i].green && p.blue == with[i].blue;
  }
  EXPECT_GE(same, at.size() * 98 / 100) << same << " of " << at.size();
}

// Identities are 24-bit colours, so those of a context wood far down a long list of layers
// wrap round into the ranges of the inventory and of the first layers. The render stands,
// and every identity it writes names an object that is there.
TEST_F(InventoryRender, AContextWoodFarDownTheListLeavesTheRenderStanding) {
  struct Case {
    const char* what;
    int woodsAt;        // list index of the context wood in view
    bool woodsOnTop;    // a one-polygon context wood out of view is the first layer
    bool noInventory;   // the program has no inventory open
  };
  for (const Case& k : {Case{"wraps past the inventory's items", 16, false, false},
                        Case{"wraps onto the inventory layer, which has no woods", 17, false, false},
                        Case{"wraps past the objects of the first context wood", 17, true, false},
                        Case{"wraps into the inventory's range with no inventory open", 16, true, true}}) {
    SCOPED_TRACE(k.what);
    if (k.noInventory) nfi.reset();
    TfeatureLayers& l = *project->features;
    l.clear();
    auto plant = [&](TfeatureLayer& w, double distance, double bearing) {
      w.setType(featureWoods);
      w.setG(std::make_unique<TgobArray>());
      double x, y;
      at(distance, bearing, x, y);
      w.g()->add(obPolygon, TpolyXyValues{{{x - 80, y - 80}, {x + 80, y - 80}, {x + 80, y + 80}, {x - 80, y + 80},
                                          {x - 80, y - 80}}});
    };
    if (k.woodsOnTop) plant(*l.getitem(l.add()), 600, towards + 180);
    else l.getitem(l.add())->setType(featureInventory);
    while (l.getCount() < k.woodsAt) l.getitem(l.add())->setType(featureWater);
    plant(*l.getitem(l.add()), 600, towards - 12);

    EXPECT_NO_THROW(render(400, 200));
    Tdepth4& ids = *map->idDepth;
    int named = 0, strays = 0;
    for (int r = 0; r < ids.rows(); ++r)
      for (int c = 0; c < ids.cols(); ++c) {
        const uint32_t id = static_cast<uint32_t>(ids.getitemi(c, r));
        if (id == ids.infinity()) continue;
        bool ok = false;
        if (id < 1000000) ok = static_cast<int>(id) < woods().getCount();
        else if (id < 2000000) ok = nfi && static_cast<int>(id - 1000000) < nfi->fovG().getcount();
        else if (TfeatureLayer* w = static_cast<int>((id - 2000000) / 1000000) < l.getCount()
                                       ? l.getitem(static_cast<int>((id - 2000000) / 1000000))
                                       : nullptr)
          ok = w->woods && w->g() && static_cast<int>(id % 1000000) < w->g()->getcount();
        (ok ? named : strays)++;
      }
    EXPECT_EQ(strays, 0);
    if (!k.woodsOnTop) {
      EXPECT_GT(pixelsOf(identityOf("0")), 50) << "the inventory still stands ahead";
    }
  }
}
