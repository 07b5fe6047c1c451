// Terrain databases given what they guard against: a file to import that is not there,
// heights that do not fit the tiles' millimetres, an image asked of a picture of no pixels, an
// index row claiming more nodes than its tile holds.
#include "controls/r_edit_modal.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_delay.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_imageSave.h"
#include "terrain3d/r_TerLite.h"
#include "terrain_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using TerGuards = TerrainTest;

TEST_F(TerGuards, AMissingFileToImportIsNotMade) {
  auto flat = [](double, double) { return 100.0; };
  ASSERT_EQ(build("one.terDb", "terrain50", {writeAsc("a.asc", 11, 11, 300000, 700000, 50, flat)}), 0);
  TterDbEdit e(file("one.terDb"));
  EXPECT_FALSE(e.importTerrain(file("missing.terDb")));
  EXPECT_FALSE(fileExists(file("missing.terDb")));
  EXPECT_EQ(e.count(), 1);
}

// A tile whose origin is no finite number (a damaged index row) is not written as a file
// placed at "inf", in either format.
TEST_F(TerGuards, ATileOfNoFiniteOriginIsNotWritten) {
  auto flat = [](double, double) { return 100.0; };
  ASSERT_EQ(build("o.terDb", "terrain50", {writeAsc("o.asc", 3, 3, 300000, 700000, 50, flat)}), 0);
  TterDbEdit e(file("o.terDb"));
  TMemoryStream mem;
  mem.setSize(4 * 4);
  std::memset(mem.memory(), 0, 16);
  for (int format : {terFileAsc, terFileTer}) {
    EXPECT_FALSE(e.writeToFile(mem, INFINITY, 700000, 50, 2, 2, format, file("t.out"))) << format;
    EXPECT_FALSE(e.writeToFile(mem, 300000, NAN, 50, 2, 2, format, file("t.out"))) << format;
    EXPECT_TRUE(e.writeToFile(mem, 300000, 700000, 50, 2, 2, format, file("t.out"))) << format;
  }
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

TEST_F(TerGuards, AnImageOfAPictureWithoutPixelsIsRefusedWithoutADialog) {
  TimagePage24 page(nullptr);
  Tbm24 source;   // no pixels
  page.setSourcebm(&source);
  bool dialogShown = false;
  // a dialog that did open is closed again, so that the refusal is seen rather than waited for
  os->delay(80, [&](TObject*) {
    if (page.dialog()) {
      dialogShown = true;
      page.dialog()->ok();
    }
  });
  EXPECT_FALSE(page.execute(100, 100));
  const uint32_t start = getTickCount();
  while (getTickCount() - start < 200) Application.processMessages();
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(page.targetbm(), nullptr);
}

TEST_F(TerGuards, ATileWhoseIndexClaimsMoreNodesThanItHoldsIsLeftOutOfTheZip) {
  auto flat = [](double, double) { return 100.0; };
  TStringList files;
  files.add(writeAsc("a.asc", 4, 3, 300000, 700000, 2.5, flat));
  files.add(writeAsc("b.asc", 4, 3, 300010, 700000, 2.5, flat));
  TterDbEdit e(file("t.terDb"));
  e.showProgress = false;
  ASSERT_EQ(e.add("fine", files), 0);
  ASSERT_TRUE(e.db->ExecSQL("UPDATE `fine_index` SET `columns` = 4000, `rows` = 3000 WHERE `id` = 1"));
  ASSERT_TRUE(e.saveAs("fine", file("out.zip"), 154));
  std::string zip;
  ASSERT_TRUE(readFileBytes(file("out.zip"), zip));
  EXPECT_EQ(zip.find("1.asc"), std::string::npos);
  EXPECT_NE(zip.find("2.asc"), std::string::npos);
}
