// Topology given what it guards against: a grid over lines without extent, a join naming a
// column past the source's columns.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "services/r_Data.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_polynet.h"
#include "topology_support.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Guards, TidyGridStepsOfBoxesWithoutExtent) {
  const double across = 100 / 4294967295.0;
  struct Case {
    double minx, miny, maxx, maxy, step;
  } cases[] = {
      {0, 0, 0, 100, across},       // no width: the height's step
      {0, 0, 100, 0, across},       // no height: the width's step
      {5, 5, 5, 5, trig->equality}, // a single point: the shared tolerance
  };
  for (const Case& c : cases) {
    const TtidyGrid grid(c.minx, c.miny, c.maxx, c.maxy);
    EXPECT_DOUBLE_EQ(grid.step(), c.step) << c.maxx << " " << c.maxy;
  }
}

TEST(Guards, AJoinNamingAColumnPastTheSourcesColumnsPassesItOn) {
  TgobArray g;
  g.addColumn("id", "", 1);
  for (auto [x, id] : {std::pair{0.0, "x"}, {10.0, "x"}, {20.0, "y"}}) {
    Tgob* o = g.getItem(g.add(obPolygon, TpolyXyValues{cwSquare(x, 0, 10)}));
    o->setcol(0, id);
    o->updateBounds();
  }
  TpolyNet net;
  TgobArray target;
  net.JoinOnAttributes(g, target, TiList{0, 7});
  ASSERT_EQ(target.count(), 2);
  std::vector<std::string> ids;
  for (int i = 0; i < target.count(); ++i) ids.push_back(target.getItem(i)->getcol(0));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(target.getColumns().count(), 1);
}
