// The woodland and the solar farms given what they guard against: an edit naming no polygon,
// the last compartment deleted before a save, a static woodland changing its year, a renumbering
// save, a panel without an edge or a ground height.
#include "project/s3_Objects_3d.h"
#include "project/s3_project_layers.h"
#include "vector/r_backUpDb.h"
#include "woodland_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

TEST_F(WoodlandTest, AnEditNamingNoPolygonFailsItsBatchAndChangesNothing) {
  Twoodland& w = blank(true);
  temporalCompartment({square(0, 0, 100)}, "2000=SS,14,100", 2025);
  const std::vector<TpolyXyValues> shapes = {w.fg->getItem(0)->xy};
  Tgob old;
  old.assign(*w.fg->getItem(0));
  struct Case {
    const char* what;
    int32_t type;
    int index;
    bool implemented;
    Tgob* oldGob;
  };
  for (const Case& c : {Case{"a new polygon at a position past the list", gcNew, 99, true, nullptr},
                        Case{"a changed polygon past the list", gcChanged, 99, false, &old},
                        Case{"a changed polygon without its old object", gcChanged, 0, false, nullptr},
                        Case{"a deleted polygon past the list", gcDeleted, 99, false, nullptr}}) {
    TgobChangeList batch;
    TgobChange& ch = batch.getItem(batch.add());
    ch.changeType = c.type;
    ch.index = c.index;
    ch.implemented = c.implemented;
    ch.oldGob = c.oldGob;
    ch.newXY = {square(300, 0, 10)};
    EXPECT_NO_THROW(w.doChange(batch)) << c.what;
    EXPECT_EQ(w.getCount(), 1) << c.what;
    ASSERT_EQ(w.fg->getcount(), 1) << c.what;
    EXPECT_EQ(w.fg->getItem(0)->xy, shapes[0]) << c.what;
  }
  // called alone, the operations raise the list's error
  EXPECT_THROW(w.add("far", {square(300, 0, 10)}, -1, 99), std::out_of_range);
  EXPECT_THROW(w.Delete(-1, false), std::out_of_range);
  EXPECT_THROW(w.Delete(5, true), std::out_of_range);
  EXPECT_EQ(w.getCount(), 1);
  // a woodland without a polygon list (a project that failed to open) takes no edit
  Twoodland none(nullptr);
  ASSERT_EQ(none.fg, nullptr);
  EXPECT_THROW(none.add("c", {square(0, 0, 10)}), std::logic_error);
  EXPECT_EQ(none.getCount(), 0);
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
