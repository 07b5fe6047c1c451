// A set in another system read by a program whose projection database is missing: the
// refusal names the missing database, not the positions.
#include "platform/p_files.h"
#include "services/r_base.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

TEST(EpsgDatabase, aSetInDegreesWithoutTheDatabaseSaysTheDatabaseIsMissing) {
  if (!haveGdal()) GTEST_SKIP() << "ogr2ogr is not installed";
  TempFolder tmp;
  const std::string csv = tmp.file("in.csv"), shp = tmp.file("degrees.shp"), gpkg = tmp.file("degrees.gpkg");
  writeFileAtomic(csv, "WKT,NAME\n\"POLYGON ((-3.2 55.9,-3.2 55.91,-3.19 55.91,-3.2 55.9))\",a\n");
  for (const std::string& out : {shp, gpkg}) {
    const std::string said = commandOutput("ogr2ogr -a_srs EPSG:4326 -nlt POLYGON '" + out + "' '" + csv +
                                           "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO 2>&1");
    ASSERT_TRUE(fileExists(out)) << said;
  }
  // with the database the set is read
  TgobArray back;
  boxTexts().clear();
  ASSERT_TRUE(GetVectors(back, shp));
  EXPECT_EQ(back.getcount(), 1);

  // the program's folder without epsg.db
  const std::string kept = os->fbasedir;
  os->fbasedir = tmp.file("program/");
  forceDirectories(os->fbasedir + "resources/");
  for (const std::string& file : {shp, gpkg}) {
    SCOPED_TRACE(file);
    boxTexts().clear();
    TgobArray none;
    const bool read = GetVectors(none, file);
    EXPECT_FALSE(read);
    EXPECT_EQ(none.getcount(), 0);
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts()[0].find("the projection database epsg.db is missing"), std::string::npos) << boxTexts()[0];
    EXPECT_EQ(boxTexts()[0].find("lies outside"), std::string::npos) << boxTexts()[0];
  }
  os->fbasedir = kept;
}
