// The sample project that run.sh installs: the maker's file opens as a project with its
// twelve compartments, their species and planting years, rings on the sample terrain, the
// viewpoint across them and the map view on them.
#include "platform/p_files.h"
#include "sample_terrain.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "project_fixture.h"
#include "ring_text.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {


class SampleProjectTest : public ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_TRUE(forceDirectories(data->path() + "config"));
    os->setconfig(data->path() + "config/");
    r_settings::settings().db->setfile(os->fconfig + "program.db");
    r_settings::settings().init(*r_settings::settings().db);
    makeTreeMan();
    forceTempFile.clear();
  }

  // runs the maker; its exit status
  int make(const std::string& out, const std::string& species, const std::vector<std::string>& more = {}) {
    const std::string maker = std::string(SILVANTA_BINARY_DIR) + "/make_sample_project";
    std::string command = "\"" + maker + "\" \"" + out + "\" \"" + species + "\"";
    for (const std::string& arg : more) command += " \"" + arg + "\"";
    return std::system((command + " > /dev/null 2>&1").c_str());
  }
};

TEST_F(SampleProjectTest, OpensWithItsCompartmentsViewpointAndMapView) {
  const std::string out = file("made/sample.silvantadb");
  ASSERT_EQ(make(out, sampleSpecies()), 0);
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));

  const std::string terrainFile = sampleTerrain();
  ASSERT_FALSE(terrainFile.empty()) << "the sample terrain could not be made";
  TterLite2 terrain(terrainFile);
  ASSERT_TRUE(terrain.StartView(290000, 690000, 310000, 710000));

  Tsilvanta p(out);
  ASSERT_FALSE(p.failed());
  EXPECT_EQ(projectType(*p.db), 0);   // temporal
  auto* woods = p.woodland.get();
  ASSERT_NE(woods, nullptr);
  ASSERT_TRUE(woods->isTemporal());
  ASSERT_EQ(woods->getCount(), 12);
  woods->setYear(2022);

  std::set<int> species, plantingYears;
  std::set<std::string> names;
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int i = 0; i < woods->getCount(); ++i) {
    Tcompartment& c = *woods->getComp(i);
    names.insert(c.name);
    EXPECT_GE(c.eventCount(), 1) << c.name;
    // every compartment stands under trees of a species of the database in 2022
    ASSERT_GE(c.getCount(), 1) << c.name << ": " << c.getEventDef();
    for (int k = 0; k < c.getCount(); ++k) {
      species.insert(c.getComp(k)->rawcode);
      plantingYears.insert(c.getComp(k)->planted);
      EXPECT_NE(c.getComp(k)->rawcode, 398) << c.name;   // not open ground
    }
    EXPECT_GT(c.hectares, 5) << c.name;
    ASSERT_NE(c.gob, nullptr);
    const TpolyXyValues rings = c.gob->xy;
    ASSERT_EQ(rings.size(), 1u) << c.name;
    ASSERT_GE(rings[0].size(), 4u) << c.name;
    EXPECT_EQ(rings[0].front().x, rings[0].back().x);
    EXPECT_EQ(rings[0].front().y, rings[0].back().y);
    for (const xyrec& q : rings[0]) {
      // on the 10 m dataset, above the flood plain's lowest ground and below the summits
      EXPECT_TRUE(q.x > 290000 && q.x < 310000 && q.y > 690000 && q.y < 710000) << c.name;
      double z = terrain.getZ(q.x, q.y);
      EXPECT_GT(z, 3.5) << c.name << " at " << q.x << " " << q.y;
      EXPECT_LT(z, 540) << c.name << " at " << q.x << " " << q.y;
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
  }
  EXPECT_EQ(names.size(), 12u);
  EXPECT_GE(species.size(), 6u);
  EXPECT_GE(plantingYears.size(), 8u);

  // the one felled and restocked: its crop of 2022 is the second planting, Douglas fir, and
  // nothing of the first crop stands
  bool restocked = false;
  for (int i = 0; i < woods->getCount(); ++i) {
    Tcompartment& c = *woods->getComp(i);
    if (c.getEventDef().find("=CLEAR") == std::string::npos) continue;
    restocked = true;
    bool douglas = false;
    for (int k = 0; k < c.getCount(); ++k) {
      EXPECT_NE(c.getComp(k)->rawcode, 1) << c.getEventDef();   // no Sitka spruce
      douglas = douglas || (c.getComp(k)->rawcode == 8 && c.getComp(k)->planted == 2006);
    }
    EXPECT_TRUE(douglas) << c.getEventDef();
  }
  EXPECT_TRUE(restocked);

  // the map view centred on the compartments at 1:25,000, all of them inside it
  EXPECT_EQ(p.gaz->scale(), 25000);
  EXPECT_NEAR(p.gaz->x(), (minX + maxX) / 2, 300);
  EXPECT_NEAR(p.gaz->y(), (minY + maxY) / 2, 300);

  // the viewpoint: on the terrain south of the compartments, every compartment's centre
  // within its field of view
  ASSERT_TRUE(p.viewPoints->find(Tgaz2::currentName));
  const double obx = p.viewPoints->obx(), oby = p.viewPoints->oby();
  const double bearing = p.viewPoints->bearing(), fov = p.viewPoints->fov();
  EXPECT_LT(oby, minY);
  EXPECT_GT(terrain.getZ(obx, oby), 3.5);
  for (int i = 0; i < woods->getCount(); ++i) {
    Tcompartment& c = *woods->getComp(i);
    const TpolyXyValues rings = c.gob->xy;
    double cx = 0, cy = 0;
    for (size_t k = 0; k + 1 < rings[0].size(); ++k) cx += rings[0][k].x, cy += rings[0][k].y;
    cx /= static_cast<double>(rings[0].size() - 1);
    cy /= static_cast<double>(rings[0].size() - 1);
    // compass bearing: 0 north, 90 east
    double b = std::atan2(cx - obx, cy - oby) * 180 / M_PI;
    double off = std::remainder(b - bearing, 360.0);
    EXPECT_LT(std::fabs(off), fov / 2) << c.name;
  }
}

// With the sample inventory beside it, the project carries the forest inventory and tracks
// layers, shown at the map's opening scale; without it, neither.
// The sample's undo history is that of its making: every step undone and then done again gives
// back the woodland the file holds, each compartment with its events.
TEST_F(SampleProjectTest, ItsHistoryUndoneAndRedoneGivesBackTheWoodlandItHolds) {
  const std::string out = file("made/history.silvantadb");
  ASSERT_EQ(make(out, sampleSpecies()), 0);
  Tsilvanta p(out);
  ASSERT_FALSE(p.failed());
  auto* woods = p.woodland.get();
  ASSERT_NE(woods, nullptr);
  ASSERT_NE(woods->fg, nullptr);
  const std::string held = objectsDigest(*woods->fg, "\n");
  ASSERT_NE(held.find("|2"), std::string::npos) << "no compartment has events: " << held;
  int steps = 0;
  for (; woods->backUp->undoAvailable() && steps < 1000; ++steps) woods->backUp->undo();
  EXPECT_GT(steps, 0) << "the sample has no history";
  for (int redone = 0; woods->backUp->redoAvailable() && redone < 1000; ++redone) woods->backUp->redo();
  EXPECT_EQ(objectsDigest(*woods->fg, "\n"), held);
}

TEST_F(SampleProjectTest, HoldsTheInventoryAndTracksLayersWhenTheSampleInventoryExists) {
  const std::string inventory = file("inventory");
  const std::string inventoryMaker = std::string(SILVANTA_BINARY_DIR) + "/make_sample_inventory";
  ASSERT_EQ(std::system(("\"" + inventoryMaker + "\" \"" + inventory + "\" > /dev/null 2>&1").c_str()), 0);
  const std::string none = file("nothing here");
  struct Case {
    std::string folder;
    bool layers;
  };
  for (const Case& c : {Case{inventory, true}, Case{none, false}}) {
    const std::string out = file(c.layers ? "with/sample.silvantadb" : "without/sample.silvantadb");
    ASSERT_EQ(make(out, sampleSpecies(), {none + "/t.terDb", none + "/w.db", c.folder}), 0) << c.folder;
    Tsilvanta p(out);
    ASSERT_FALSE(p.failed());
    const int nfiAt = p.features->IndexOfType(featureInventory), tracksAt = p.features->IndexOfType(featureTracks);
    if (!c.layers) {
      EXPECT_EQ(nfiAt, -1);
      EXPECT_EQ(tracksAt, -1);
      continue;
    }
    ASSERT_GE(nfiAt, 0);
    ASSERT_GE(tracksAt, 0);
    for (int at : {nfiAt, tracksAt}) {
      TfeatureLayer& l = *p.features->getitem(at);
      EXPECT_EQ(l.title, featureName(l.featureType()));
      EXPECT_TRUE(l.isVisible(p.gaz->scale())) << l.title;
    }
    // the compartments are still all there
    EXPECT_EQ(p.woodland.get()->getCount(), 12);
  }
}

TEST_F(SampleProjectTest, FailsWithoutTheSpeciesDatabaseAndLeavesNoFile) {
  const std::string out = file("made/sample.silvantadb");
  EXPECT_NE(make(out, file("no such species.db")), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

}  // namespace
