// Terrain databases given what they guard against: a file to import that is not there,
// heights that do not fit the tiles' millimetres.
#include "platform/p_files.h"
#include "terrain3d/r_TerLite.h"
#include "terrain_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using TerGuards = TerrainTest;

TEST_F(TerGuards, AMissingFileToImportIsNotMade) {
  auto flat = [](double, double) { return 100.0; };
  ASSERT_EQ(build("one.terDb", "terrain50", {writeAsc("a.asc", 11, 11, 300000, 700000, 50, flat)}), 0);
  TterDbEdit e(file("one.terDb"));
  EXPECT_FALSE(e.importTerrain(file("missing.terDb")));
  EXPECT_FALSE(fileExists(file("missing.terDb")));
  EXPECT_EQ(e.count(), 1);
}

TEST_F(TerGuards, HeightsBeyondTheTilesRangeArePackedAtItsEdge) {
  auto heights = [](double x, double y) {
    if (x == 300100 && y == 700100) return 1e12;
    if (x == 300200 && y == 700100) return -1e12;
    return 100.0;
  };
  ASSERT_EQ(build("h.terDb", "terrain50", {writeAsc("h.asc", 11, 11, 300000, 700000, 50, heights)}), 0);
  TterDbEdit e(file("h.terDb"));
  TterSet set(e.db.get(), "terrain50");
  ASSERT_TRUE(set.StartView(300000, 700000, 300500, 700500));
  double z = 0;
  ASSERT_TRUE(set.gridZ(300100, 700100, z));
  EXPECT_DOUBLE_EQ(z, 2147483.647);
  ASSERT_TRUE(set.gridZ(300200, 700100, z));
  EXPECT_DOUBLE_EQ(z, -2147483.648);
}
