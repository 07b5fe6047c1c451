// Feature layers: options texts, the layer table and the layers' object tables.
#include "platform/p_files.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "small_geopackage.h"
#include "with_services.h"

#include <gtest/gtest.h>
#include <cmath>

#include <string>
#include <vector>

namespace {

TEST(FeatureLayer, OptionsText) {
  TfeatureLayer l;
  EXPECT_EQ(l.getOptions(), "");
  l.setOptions("visible=no,dropin=5000,dropout=50000");
  EXPECT_FALSE(l.isVisible(10000));
  l.visible = true;
  EXPECT_FALSE(l.isVisible(4999));
  EXPECT_TRUE(l.isVisible(5000));
  EXPECT_TRUE(l.isVisible(49999));
  EXPECT_FALSE(l.isVisible(50000));
  EXPECT_EQ(l.getOptions(), "dropin=5000,dropout=50000");
  TfeatureLayer m;
  m.setOptions("visible=No");
  EXPECT_TRUE(m.visible);
  // a layer without a kind (here a raster image) keeps only its own items; the kind's go to
  // a kind that is not there
  TfeatureLayer k;
  k.setType(featureRaster);
  k.setOptions("height=47.0,pylon type=2,line.colour=255,line.width=0.40,visible=no,dropout=25000");
  EXPECT_EQ(k.getOptions(), "visible=no,dropout=25000");
  TfeatureLayer bad;
  bad.setOptions(",=,dropin=abc,,novalue,\"quoted=1\"");
  EXPECT_EQ(bad.dropIn, 0);
  EXPECT_EQ(bad.getOptions(), "");
  // the kind's items go to the kind and come back from it
  TfeatureLayer p;
  p.setType(featurePowerLine);
  p.setOptions("pylon=1,dropin=100");
  EXPECT_EQ(p.powerline->fPylon, 1);
  EXPECT_NE(p.getOptions().find("pylon=1,"), std::string::npos);
  EXPECT_EQ(featureName(8), "solar farm");
  EXPECT_EQ(featureName(14), "unknown");
}

class FeatureLayersTest : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    db = std::make_unique<TliteDB>();
    db->setfile(data->file("p.silvantadb"));
  }
  void TearDown() override {
    db.reset();
    WithServices::TearDown();
  }
  void makeTable() {
    TfeatureLayers l;
    l.load(*db);
    l.abandon = true;
  }
  void row(int id, int type, const std::string& title, const std::string& file = "", const std::string& when = "2020-01-01 00:00:00",
           const std::string& options = "") {
    db->execCached("INSERT INTO `feature layers` VALUES (?,?,?,?,?,?)",
                   {int64_t(id), int64_t(type), title, file, when, options});
  }
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    TSQLiteStmt s = db->start(sql);
    while (s && db->getnext(s)) out.push_back(db->getstr(s, 0));
    db->finish(s);
    return out;
  }
  static void writeDra(const std::string& path, int objects) {
    TgobArray g;
    for (int k = 0; k < objects; ++k) g.add(2, TpolyXyValues{{{0, 0}, {10.0 + k, 5}}});
    ASSERT_TRUE(SaveDraFile(g, path));
  }
  std::unique_ptr<TliteDB> db;
};

TEST_F(FeatureLayersTest, LoadingIdsDuplicatesAndMissingTables) {
  {
    TfeatureLayers l;
    l.load(*db);
    EXPECT_TRUE(db->tableExists("feature layers"));
    EXPECT_EQ(l.getCount(), 0);
    l.abandon = true;
  }
  row(5, 2, "water");
  row(1, 4, "roads", "/nowhere/roads.dra");
  row(5, 3, "second five");
  TfeatureLayers l;
  l.load(*db);
  ASSERT_EQ(l.getCount(), 2);
  EXPECT_EQ(l.getitem(0)->id, 5);
  EXPECT_EQ(l.getitem(0)->title, "water");
  EXPECT_EQ(l.getitem(1)->id, 1);
  EXPECT_EQ(l.getitem(1)->g(), nullptr);   // neither source nor table
  EXPECT_EQ(l.getitem(l.add())->id, 7);
  EXPECT_EQ(l.IndexOfType(4), 1);
  EXPECT_EQ(l.IndexOfType(9), -1);
  EXPECT_EQ(l.addAtTop()->id, 8);
  EXPECT_EQ(l.getitem(0)->id, 8);
  l.abandon = true;

  // a solar farm, loaded or added from its file, asks the list's bearing callback for the
  // slope its rows face
  row(9, 8, "panels");
  writeDra(data->file("fields.dra"), 1);
  TfeatureLayers s;
  int asked = 0;
  s.setNeedBearing([&](TObject*) { ++asked; });
  s.load(*db);
  ASSERT_EQ(s.IndexOfType(8), 2);
  const int added = s.add(8, data->file("fields.dra"));
  ASSERT_EQ(added, 3);
  Tgob field;
  for (int i : {2, 3}) {
    ASSERT_TRUE(s.getitem(i)->solarFarm);
    s.getitem(i)->solarFarm->meanBearing(field);
  }
  EXPECT_EQ(asked, 2);
  s.abandon = true;
}

TEST_F(FeatureLayersTest, SaveKeepsOrderIdsTitlesAndDropsStaleTables) {
  makeTable();
  db->RawExecSQL("CREATE TABLE `layer 9` (uid INTEGER)");
  db->RawExecSQL("CREATE TABLE `layer notes` (a)");
  {
    TfeatureLayers l;
    l.load(*db);
    for (int t : {1, 2, 12}) {
      TfeatureLayer* f = l.getitem(l.add());
      f->setType(t);
      f->title = "it's a \"title\", " + std::to_string(t);
      if (t != 12) f->setG(std::make_unique<TgobArray>());
      f->g()->add(6, TpolyXyValues{{{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    }
    l.exchange(0, 2);
    ASSERT_EQ(l.getCount(), 3);
    ASSERT_TRUE(l.save()) << l.lastError;
    EXPECT_EQ(column("SELECT id FROM `feature layers` ORDER BY ROWID"), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(column("SELECT title FROM `feature layers` WHERE id = 1")[0], "it's a \"title\", 1");
    EXPECT_FALSE(db->tableExists("layer 9"));
    EXPECT_TRUE(db->tableExists("layer notes"));
    for (int id : {1, 2, 3}) EXPECT_EQ(db->GetRowCount(TfeatureLayers::layerTable(id)), 1) << id;
    // a deleted layer's table goes with the next save, and an emptied list leaves no objects
    l.Delete(1);
    l.getitem(0)->g()->clear();
    ASSERT_TRUE(l.save());
    EXPECT_FALSE(db->tableExists("layer 2"));
    EXPECT_EQ(db->GetRowCount("layer 3"), 0);
    l.abandon = true;
  }
  TfeatureLayers again;
  again.load(*db);
  ASSERT_EQ(again.getCount(), 2);
  EXPECT_EQ(again.getitem(0)->featureType(), 12);
  ASSERT_NE(again.getitem(0)->g(), nullptr);
  EXPECT_EQ(again.getitem(0)->g()->getcount(), 0);
  EXPECT_EQ(again.getitem(1)->g()->getcount(), 1);
  again.abandon = true;
}

TEST_F(FeatureLayersTest, AFailedSaveLeavesTheStoredListWhole) {
  makeTable();
  row(1, 2, "first");
  row(2, 3, "second");
  db->RawExecSQL(
      "CREATE TRIGGER refuse BEFORE INSERT ON `feature layers` WHEN NEW.id = 4 BEGIN SELECT RAISE(ABORT, 'refused'); END");
  TfeatureLayers l;
  l.load(*db);
  l.getitem(l.add())->setType(4);   // id 3
  l.getitem(l.add())->setType(4);   // id 4 is refused
  db->suppressErrorMessages = true;
  EXPECT_FALSE(l.save());
  EXPECT_FALSE(l.lastError.empty());
  EXPECT_EQ(column("SELECT title FROM `feature layers` ORDER BY ROWID"), (std::vector<std::string>{"first", "second"}));
  l.abandon = true;
}

TEST_F(FeatureLayersTest, SourceFilesAreFoundWithoutCaseAndReadAgainWhenNewer) {
  makeTable();
  std::string source = data->file("Roads.dra");
  writeDra(source, 3);
  std::string asStored = data->file("ROADS.DRA");
  row(1, 4, "roads", asStored);
  {
    TfeatureLayers l;
    l.load(*db);
    ASSERT_NE(l.getitem(0)->g(), nullptr);
    EXPECT_EQ(l.getitem(0)->g()->getcount(), 3);
    EXPECT_EQ(l.getitem(0)->fname, asStored);   // kept as given
    EXPECT_EQ(l.add(4, data->file("roads.dra")), 0);
    ASSERT_TRUE(l.save());
  }
  EXPECT_EQ(db->GetRowCount("layer 1"), 3);
  std::string stamp = column("SELECT `last update` FROM `feature layers`")[0];
  {
    TfeatureLayers l;   // an unchanged file leaves the table alone
    l.load(*db);
    EXPECT_EQ(l.getitem(0)->g()->getcount(), 3);
  }
  EXPECT_EQ(column("SELECT `last update` FROM `feature layers`")[0], stamp);
  writeDra(source, 5);
  ASSERT_TRUE(setFileAge(source, fileAge(source) + 1.0));
  {
    TfeatureLayers l;
    l.load(*db);
    EXPECT_EQ(l.getitem(0)->g()->getcount(), 5);
  }
  EXPECT_EQ(db->GetRowCount("layer 1"), 5);
  EXPECT_NE(column("SELECT `last update` FROM `feature layers`")[0], stamp);
  TfeatureLayers l;
  l.load(*db);
  EXPECT_EQ(l.add(4, data->file("none.dra")), -1);
  int i = l.add(2, source);
  EXPECT_EQ(i, 0);   // already a layer of that file
  l.abandon = true;
}

// The stored time of a source keeps whole seconds, the file's own time finer ones: a source
// unchanged since it was read is not newer, and the context wood's edits saved in its table
// are what the next load reads, not the file's objects again.
TEST_F(FeatureLayersTest, AnUnchangedSourceLeavesTheEditsSavedInTheLayersTable) {
  makeTable();
  const std::string source = data->file("woods.dra");
  writeDra(source, 3);
  // a file time between whole seconds, as most are
  ASSERT_TRUE(setFileAge(source, std::floor(fileAge(source) * 86400) / 86400 + 0.4 / 86400));
  row(1, featureWoods, "woods", source);
  {
    TfeatureLayers l;
    l.load(*db);
    ASSERT_EQ(l.getitem(0)->g()->getcount(), 3);
    l.getitem(0)->g()->Delete(0);   // the user's edit of the copied objects
    ASSERT_TRUE(l.save()) << l.lastError;
  }
  ASSERT_EQ(db->GetRowCount("layer 1"), 2);
  TfeatureLayers l;
  l.load(*db);
  EXPECT_EQ(l.getitem(0)->g()->getcount(), 2);
  l.abandon = true;
}

// Two sources whose names differ only by case are two files: a layer keeps the one it was
// made from.
TEST_F(FeatureLayersTest, ASourceKeepsTheCaseOfItsName) {
  makeTable();
  const std::string upper = data->file("Tracks.dra"), lower = data->file("tracks.dra");
  writeDra(upper, 3);
  writeDra(lower, 5);
  {
    TfeatureLayers l;
    l.load(*db);
    ASSERT_EQ(l.add(4, upper), 0);
    EXPECT_EQ(l.getitem(0)->fname, upper);
    ASSERT_TRUE(l.save());
  }
  writeDra(upper, 4);
  ASSERT_TRUE(setFileAge(upper, fileAge(upper) + 2.0));
  {
    TfeatureLayers l;
    l.load(*db);
    ASSERT_NE(l.getitem(0)->g(), nullptr);
    EXPECT_EQ(l.getitem(0)->g()->getcount(), 4);
  }
  EXPECT_EQ(db->GetRowCount("layer 1"), 4);
}

// A layer read from one table of a GeoPackage keeps that table's name with its settings: when
// the file is newer, the layer is read again from the same table, not from the file's first.
TEST_F(FeatureLayersTest, AGeoPackageSourceIsReadAgainFromTheTableItWasChosenFrom) {
  makeTable();
  const std::string source = data->file("estate.gpkg");
  const std::string table = "power lines, 33% \"kV\"";
  auto make = [&](int lines) {
    deleteFile(source);
    SmallGpkgLayer power{table, "LINESTRING", {}};
    for (int k = 0; k < lines; ++k) power.features.push_back({{0, 0}, {10.0 + k, 5}});
    ASSERT_TRUE(makeSmallGeoPackage(source, {{"woods", "POLYGON", {{{0, 0}, {5, 0}, {5, 5}, {0, 0}}}}, power}, {}));
  };
  make(2);
  {
    TfeatureLayers l;
    l.load(*db);
    TfeatureLayer& layer = *l.getitem(l.add());
    layer.setType(featurePowerLine);
    layer.fname = source;
    layer.sourceLayer = table;
    auto g = std::make_unique<TgobArray>();
    ASSERT_TRUE(GetVectorFile(*g, source, table));
    ASSERT_EQ(g->getcount(), 2);
    layer.setG(std::move(g));
    ASSERT_TRUE(l.save());
  }
  make(3);
  ASSERT_TRUE(setFileAge(source, fileAge(source) + 1.0));
  TfeatureLayers l;
  l.load(*db);
  ASSERT_EQ(l.getCount(), 1);
  EXPECT_EQ(l.getitem(0)->sourceLayer, table);
  ASSERT_NE(l.getitem(0)->g(), nullptr);
  ASSERT_EQ(l.getitem(0)->g()->getcount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(l.getitem(0)->g()->getItem(k)->obType(), obLine) << k;
  l.abandon = true;
}

TEST_F(FeatureLayersTest, IdentityMapsOfWoodsAndWindFarms) {
  TfeatureLayers l;
  l.load(*db);
  auto addLayer = [&](int type) {
    TfeatureLayer* f = l.getitem(l.add());
    f->setType(type);
    f->setG(std::make_unique<TgobArray>());
    return f->g();
  };
  TgobArray* farm = addLayer(featureWindFarm);
  TgobArray* woods = addLayer(featureWoods);
  woods->add(6, TpolyXyValues{{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}});
  woods->add(6, TpolyXyValues{{{50, 0}, {90, 0}, {90, 40}, {50, 40}, {50, 0}}});
  // a wood read from a line file is filled as its ring, as the landscape's wedge fills it
  woods->add(2, TpolyXyValues{{{50, 50}, {90, 50}, {90, 90}, {50, 90}, {50, 50}}});
  farm->addPoint(10, 10);
  farm->add(2, TpolyXyValues{{{60, 30}, {80, 30}}});
  // the project's woodland draws its compartments' identities over the layers': compartment 1
  // lies in the view's top left corner (its species register on this test's database)
  treeMan = std::make_unique<TtreeMan>(*db, data->file("no species.db"), data->file("custom trees/"));
  TgobArray polygons;
  auto wood = std::make_unique<Twoodland>(nullptr);
  wood->setG(&polygons);
  wood->add("far", TpolyXyValues{{{1000, 1000}, {1010, 1000}, {1010, 1010}, {1000, 1010}, {1000, 1000}}});
  wood->add("corner", TpolyXyValues{{{0, 95}, {5, 95}, {5, 100}, {0, 100}, {0, 95}}});
  l.woodland = wood.get();
  Tview view;
  view.box = TRect{0, 0, 100, 100};
  view.centrex = 50;
  view.centrey = 50;
  view.setmp(1);
  l.RefreshIDmap(view);
  EXPECT_EQ(l.getId(30, 20), 2000000 + 1 * 1000000 + 0);
  EXPECT_EQ(l.getId(70, 10), 2000000 + 1 * 1000000 + 1);
  EXPECT_EQ(l.getId(70, 70), 2000000 + 1 * 1000000 + 2);
  EXPECT_EQ(l.getId(10, 10), -1);   // under the turbine's disc
  EXPECT_EQ(l.getId(70, 30), -1);   // under the farm's line
  EXPECT_EQ(l.getId(45, 20), -1);
  EXPECT_EQ(l.getId(500, 20), -1);
  EXPECT_FALSE(l.inWoods(30, 20));
  int xi, yi;
  view.screenXY(2, 98, xi, yi);
  EXPECT_TRUE(l.inWoods(2, 98)) << xi << " " << yi;
  EXPECT_EQ(l.getIdI(2, 2), 1);
  // a map drawn beside a panel: its box does not start at the window's corner
  Tview beside;
  beside.box = TRect{300, 40, 400, 140};
  beside.centrex = 50;
  beside.centrey = 50;
  beside.setmp(1);
  l.RefreshIDmap(beside);
  EXPECT_EQ(l.getId(30, 20), 2000000 + 1 * 1000000 + 0);
  EXPECT_EQ(l.getId(10, 10), -1);
  l.getitem(1)->visible = false;
  l.RefreshIDmap(view);
  EXPECT_EQ(l.getId(30, 20), -1);
  l.abandon = true;
  wood.reset();
  treeMan.reset();
}

TEST_F(FeatureLayersTest, TreeFreeObjectsArePaintedWhite) {
  TfeatureLayers l;
  l.load(*db);
  auto addLayer = [&](int type, const std::string& options) {
    TfeatureLayer* f = l.getitem(l.add());
    f->setType(type);
    f->setOptions(options);
    f->setG(std::make_unique<TgobArray>());
    return f->g();
  };
  addLayer(featureWater, "")->add(2, TpolyXyValues{{{0, 500}, {1000, 500}}});
  addLayer(featureWoods, "")->add(2, TpolyXyValues{{{0, 200}, {1000, 200}}});
  addLayer(featureWindFarm, "height=100.0,apron=40.0")->addPoint(500, 800);
  addLayer(featureRoads, "visible=no")->add(2, TpolyXyValues{{{0, 300}, {1000, 300}}});
  Tbm24 bm;
  bm.setsize(100, 100);
  bm.fillBlack();
  Tview view;
  view.box = TRect{0, 0, 100, 100};
  view.centrex = 500;
  view.centrey = 500;
  view.setmp(10);
  view.fbm24 = &bm;
  l.DrawWhitespace(view);
  auto white = [&](double x, double y) {
    int xi, yi;
    view.screenXY(x, y, xi, yi);
    TColor c;
    bm.getPixel(xi, yi, c);
    return c == 0xFFFFFFu;
  };
  EXPECT_TRUE(white(300, 500));     // the water line
  EXPECT_FALSE(white(300, 530));
  EXPECT_FALSE(white(300, 200));    // context woods are not tree-free
  EXPECT_TRUE(white(530, 800));     // within the 40 m apron
  EXPECT_FALSE(white(560, 800));
  EXPECT_FALSE(white(300, 300));    // a switched-off layer
  l.abandon = true;
}

}  // namespace
