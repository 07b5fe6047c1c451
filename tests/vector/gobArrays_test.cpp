// Sets of object lists: hits across layers, the joint box, copies and the merge into one list.
#include "geometry/r_base_hits.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_gobArrays.h"

#include <gtest/gtest.h>

namespace {

TpolyXyValues square(double x, double y, double side) {
  return {{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}}};
}

// layer 0: a square polygon at 0,0 side 100 and a point; layer 1: a line and a far point
struct Layers : ::testing::Test {
  TgobArray woods, roads;
  TgobArrays set;
  void SetUp() override {
    woods.add(obPolygon, square(0, 0, 100));
    woods.addPoint(50, 50);
    roads.add(obLine, Txyvalues{{-50, 150}, {150, 150}});
    roads.addPoint(500, 500);
    woods.updateBounds();
    roads.updateBounds();
    ASSERT_EQ(set.add(&woods), 0);
    ASSERT_EQ(set.add(&roads), 1);
  }
};

TEST_F(Layers, HitsSearchTheLayersInOrder) {
  Tgob* g = nullptr;
  ASSERT_TRUE(set.hitPoly(30, 30, g));
  EXPECT_EQ(g, woods.getItem(0));
  EXPECT_FALSE(set.hitPoly(30, 130, g));
  // an edge within snap; nothing well inside the polygon
  ASSERT_TRUE(set.hitEdge(100.5, 40, 1, g));
  EXPECT_EQ(g, woods.getItem(0));
  ASSERT_NE(set.hit, nullptr);
  EXPECT_FALSE(set.hitEdge(50, 40, 1, g));
  ASSERT_TRUE(set.hitEdge(0, 150.5, 1, g));
  EXPECT_EQ(g, roads.getItem(0));

  // points and lines touching another object
  struct {
    int32_t type;
    TpolyXyValues xy;
    bool point, line;
  } cases[] = {
      {obPoint, {{{50.5, 50}}}, true, false},
      {obPoint, {{{20, 150.5}}}, false, true},
      {obLine, {{{0, 50}, {100, 50}}}, true, false},       // passes over the point at 50,50
      {obLine, {{{0, 100}, {0, 200}}}, false, true},       // crosses the road
      {obPolygon, square(40, 40, 20), true, false},        // holds the point
      {obPolygon, square(-10, 140, 20), false, true},      // the road crosses its edge
      {obPolygon, square(300, 300, 10), false, false},
  };
  for (auto& k : cases) {
    TgobArray probe;
    Tgob& gob = *probe.getItem(probe.add(k.type, k.xy));
    gob.updateBounds();
    Tgob* found = nullptr;
    EXPECT_EQ(set.hitPoint(gob, 1, found), k.point) << k.type << " " << k.xy[0][0].x;
    EXPECT_EQ(set.hitLine(gob, 1, found), k.line) << k.type << " " << k.xy[0][0].x;
  }
  woods.getItem(1)->state = gsHidden;
  TgobArray probe;
  Tgob& p = *probe.getItem(probe.add(obPoint, TpolyXyValues{{{50, 50}}}));
  p.updateBounds();
  EXPECT_FALSE(set.hitPoint(p, 1, g));
}

TEST_F(Layers, BoxCopiesAndListsHeldElsewhere) {
  EXPECT_EQ(set.add(nullptr), -1);
  EXPECT_EQ(set.count(), 2);
  set.updateBounds();
  EXPECT_DOUBLE_EQ(set.x1, -50);
  EXPECT_DOUBLE_EQ(set.y1, 0);
  EXPECT_DOUBLE_EQ(set.x2, 500);
  EXPECT_DOUBLE_EQ(set.y2, 500);
  woods.getItem(0)->state = gsSelected;
  TgobArrays copy;
  copy.copy(set, true);
  ASSERT_EQ(copy.count(), 2);
  EXPECT_TRUE(copy.owned);
  EXPECT_EQ(copy.getitem(0)->count(), 1);
  EXPECT_EQ(copy.getitem(1)->count(), 0);
  EXPECT_DOUBLE_EQ(copy.x2, 500);
  // lists added from outside outlive the set's clearing
  set.clear();
  EXPECT_EQ(set.count(), 0);
  EXPECT_FALSE(set.owned);
  EXPECT_EQ(woods.count(), 2);
}

TEST(GobArrays, MergeJoinsColumnsByName) {
  TgobArray first, second;
  first.addColumn("a", "", ftString);
  first.addColumn("b", "", ftString);
  second.addColumn("b", "", ftString);
  second.addColumn("c", "", ftString);
  Tgob& f = *first.getItem(first.add(obPolygon, square(0, 0, 10)));
  f.setcol(0, "fa");
  f.setcol(1, "fb");
  Tgob& s = *second.getItem(second.add(obPolygon, square(20, 0, 10)));
  s.setcol(0, "x");
  s.setcol(1, "y\nz");
  second.getItem(second.add(obPolygon, square(40, 0, 10)))->state = gsLeftOut;
  TgobArrays set;
  set.add(&first);
  set.add(&second);
  TgobArray all;
  set.saveTo(all);
  ASSERT_EQ(all.columns().count(), 3);
  EXPECT_EQ(all.columns().getName(2), "c");
  ASSERT_EQ(all.count(), 2);
  EXPECT_EQ(all.getItem(0)->getcol(0), "fa");
  EXPECT_EQ(all.getItem(0)->getcol(2), "");
  EXPECT_EQ(all.getItem(1)->getcol(0), "");
  EXPECT_EQ(all.getItem(1)->getcol(1), "x");
  EXPECT_EQ(all.getItem(1)->getcol(2), "y\nz");
  // numbered by their slot in the merged list, so the layers' objects never share one
  EXPECT_EQ(all.getItem(0)->dataid, 1u);
  EXPECT_EQ(all.getItem(1)->dataid, 2u);
  EXPECT_EQ(all.getItem(1)->xy, square(20, 0, 10));
  EXPECT_DOUBLE_EQ(all.x2, 30);
}

}  // namespace
