// The woodland and the solar farms given what they guard against: a polygon position past the
// list, the last compartment deleted before a save, a static woodland changing its year, a
// renumbering save, a panel without an edge or a ground height.
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "vector/r_backUpDb.h"
#include "woodland_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST_F(WoodlandTest, GuardsAPolygonPositionPastTheListAppendsTheCompartment) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2025);
  const TpolyXyValues far{square(300, 0, 10)};
  const int i = w.add("far", far, -1, 99);
  ASSERT_EQ(i, 1);
  ASSERT_EQ(w.getCount(), 2);
  ASSERT_NE(w.getComp(1)->gob, nullptr);
  EXPECT_DOUBLE_EQ(shoelace(w.getComp(1)->gob->xy), 100);
  EXPECT_TRUE(inside(w.getComp(1)->gob->xy, 305, 5));
  EXPECT_EQ(w.getComp(1)->name, "far");
}

TEST_F(WoodlandTest, GuardsTheLastCompartmentDeletedStaysDeletedAfterASave) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2025);
  w.save();
  ASSERT_EQ(rows(*project, "SELECT count(*) FROM `woodland`")[0][0], "1");
  w.Delete(0, false);
  ASSERT_EQ(w.getCount(), 0);
  w.save();
  EXPECT_EQ(rows(*project, "SELECT count(*) FROM `woodland`")[0][0], "0");
  Twoodland again(project.get());
  EXPECT_EQ(again.getCount(), 0);
}

TEST_F(WoodlandTest, GuardsANegativePlantingShareStocksNothing) {
  Tcompartment& c = temporalCompartment({square(0, 0, 100)}, "2000=SS,14,-50", 2025);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_EQ(c.getComp(0)->stemsPerHectare, 0);
  EXPECT_EQ(c.fstems, 0);
}

TEST_F(WoodlandTest, GuardsAStaticWoodlandKeepsItsComponentsThroughAChangeOfYear) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("8", {square(200, 0, 100)}));
  c.gob->setdata("species1", "SS");
  c.gob->setdata("height1", "10");
  c.loadFromGob();
  ASSERT_EQ(c.getCount(), 1);
  w.setYear(2030);
  EXPECT_EQ(w.fyear, 2030);
  ASSERT_EQ(c.getCount(), 1);
  EXPECT_DOUBLE_EQ(c.getComp(0)->height, 10);
}

TEST_F(WoodlandTest, GuardsASaveThatRenumbersTheObjectsClearsTheUndoHistory) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2025);
  temporalCompartment({square(200, 0, 100)}, "2000=SS,14,100", 2025);
  ASSERT_TRUE(w.backUp->undoAvailable());
  // uids out of order: the writer numbers the objects afresh
  w.fg->getItem(0)->uid = 7;
  w.fg->getItem(1)->uid = 3;
  w.changed = true;
  w.save();
  EXPECT_FALSE(w.backUp->undoAvailable());
  // the rows go too, though the save holds its transaction open while it clears them
  ASSERT_TRUE(w.db);
  EXPECT_EQ(w.db->GetRowCount("undo", "`op_id` > 0"), 0);
  EXPECT_EQ(w.getCount(), 2);
}

// A solar panel with no direction along its first edge, or standing on ground of no height,
// has no corners to give.
TEST(Guards, SolarPanelsWithoutAnEdgeOrAGroundGiveNoCorners) {
  TfeatureLayer layer;
  double ground = 10;
  layer.onNeedZ = [&](TObject*) { layer.pendingZ = ground; };
  TsolarFarm farm;
  farm.layer = &layer;
  const Txyvalues panel{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
  xyzrec a{}, b{}, c{}, d{};
  ASSERT_TRUE(farm.getPanel(panel, a, b, c, d));
  EXPECT_TRUE(std::isfinite(a.z));
  const Txyvalues noEdge{{0, 0}, {0, 0}, {4, 2}, {0, 2}, {0, 0}};
  a = xyzrec{7, 7, 7};
  EXPECT_FALSE(farm.getPanel(noEdge, a, b, c, d));
  EXPECT_EQ(a.z, 7);
  for (double none : {std::nan(""), HUGE_VAL}) {
    ground = none;
    EXPECT_FALSE(farm.getPanel(panel, a, b, c, d)) << none;
    EXPECT_EQ(a.z, 7) << none;
  }
}
