// Object lists and their writers given indexes outside the list, a column listed twice, or
// a set that cannot be written.
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"
#include "vector/r_shp.h"

#include <gtest/gtest.h>

namespace {
std::string valuesOf(Tgob& g) { return g.getDataList().text(); }
}  // namespace

// Columns deleted together go from the highest index down, whatever the order they are
// listed in; an object holding fewer values than there are columns loses those it holds.
TEST(Guards, ObjectColumnsDeletedTogetherGoHighestFirst) {
  TgobArray list;
  for (const char* name : {"a", "b", "c", "d"}) list.addColumn(name, "", ftString);
  Tgob& g = *list.getItem(list.addPoint(1, 1));
  for (int c = 0; c < 4; ++c) g.setcol(c, std::to_string(c + 1));
  Tgob& shortOne = *list.getItem(list.addPoint(2, 2));
  shortOne.getDataList().clear();
  shortOne.getDataList().add("x");
  list.DeleteColumns({0, 2});
  EXPECT_EQ(valuesOf(g), "2\n4\n");
  EXPECT_EQ(valuesOf(shortOne), "");
  ASSERT_EQ(list.getColumns().getcount(), 2);
  EXPECT_EQ(list.getColumns().getName(0), "b");
  EXPECT_EQ(list.getColumns().getName(1), "d");
  // a negative index appends
  list.insertColumn(-1, "z", "9", ftString);
  EXPECT_EQ(valuesOf(g), "2\n4\n9\n");
  EXPECT_EQ(list.getColumns().getName(2), "z");
}

TEST(Guards, InsertingIntoListsHoldsTheIndexToTheList) {
  TgobArray list;
  list.addPoint(1, 1);
  list.addPoint(2, 2);
  list.insert(-5);   // before the first
  list.insert(99);   // after the last
  ASSERT_EQ(list.getcount(), 4);
  EXPECT_EQ(list.getItem(1)->xy[0][0], (xyrec{1, 1}));
  EXPECT_EQ(list.getItem(2)->xy[0][0], (xyrec{2, 2}));

  TcustomSymbols symbols;
  symbols.add("middle;circle,0.00,0.00,5.00,255:65280,1.00");
  const int32_t first = symbols.insert(-3, "first;circle,0.00,0.00,5.00,255:65280,1.00");
  const int32_t last = symbols.insert(50, "last;circle,0.00,0.00,5.00,255:65280,1.00");
  ASSERT_EQ(symbols.getcount(), 3);
  EXPECT_EQ(symbols.name(0), std::to_string(first));
  EXPECT_EQ(symbols.name(2), std::to_string(last));
  EXPECT_EQ(symbols.line(2), std::to_string(last) + "=last;circle,0.00,0.00,5.00,255:65280,1.00");
}

TEST(Guards, AVectorFileOfSeveralSetsFailsWhenOneSetCannotBeWritten) {
  TempFolder tmp;
  TgobArray g;
  g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
  g.addPoint(5, 5);
  ASSERT_TRUE(SaveVectorFile(g, tmp.file("ok.shp")));
  // the points' set has a folder where its file would go
  forceDirectories(tmp.file("blocked-points.shp") + "/inside");
  EXPECT_FALSE(SaveVectorFile(g, tmp.file("blocked.shp")));
}
