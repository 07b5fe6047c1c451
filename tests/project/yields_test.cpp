// Heights and stocking from the yield tables, against the rows themselves.
#include "project_fixture.h"
#include "raster/r_BitBase.h"

#include <fstream>

namespace {
// a species file of a few rows written by hand: SS classes 6 and 8 (no 7), ages 1 to 5
void writeSmallSpecies(const std::string& path, bool withGrowthTable = true) {
  TliteDB db;
  db.setfile(path);
  db.ExecSQL("CREATE TABLE `species` (`name` TEXT, `min` INTEGER, `max` INTEGER, `maxage` INTEGER)");
  db.ExecSQL("INSERT INTO `species` VALUES ('SS', 6, 8, 5), ('DF', 10, 24, 90)");
  db.ExecSQL("CREATE TABLE `density` (`name` TEXT, `class` INTEGER, `full density` TEXT)");
  db.ExecSQL("INSERT INTO `density` VALUES ('SS', 6, '2000'), ('SS', 8, 'lots')");
  if (withGrowthTable) {
    db.ExecSQL("CREATE TABLE `SS` (`class` INTEGER, `age` INTEGER, `height` INTEGER, `density` INTEGER)");
    db.ExecSQL("INSERT INTO `SS` VALUES (6, 1, 500, 10000), (6, 5, 12345, 400), (8, 5, 15000, 9000), (6, 0, 1, 10000)");
  }
}
}  // namespace

TEST_F(ProjectTest, HeightsMatchTheTableRowsForClassesAndAgesInsideAndOutside) {
  Tyields2 y(sampleSpecies());
  ASSERT_EQ(y.count(), 9);
  TliteDB raw;
  raw.setfile(sampleSpecies());
  struct Case {
    const char* species;
    int cls, age;       // asked
    int rowCls, rowAge; // the row that answers
  } cases[] = {
      {"SS", 14, 40, 14, 40}, {"SS", 30, 40, 24, 40}, {"SS", 2, 40, 6, 40},  {"SS", 14, 500, 14, 80},
      {"SP", 4, 0, 4, 0},     {"OK", 9, 150, 8, 150}, {"BI", 12, 70, 12, 70}, {"MC", 16, 95, 16, 90},
  };
  for (const auto& c : cases) {
    double h = -1, stems = -1;
    ASSERT_TRUE(y.heightAndStems(c.species, c.cls, c.age, h, stems)) << c.species << c.cls << " " << c.age;
    auto row = rows(raw, std::string("SELECT g.`height`, g.`density`, d.`full density` FROM `") + c.species +
                             "` g, `density` d WHERE d.`name` = '" + c.species + "' AND d.`class` = g.`class` AND g.`class` = " +
                             std::to_string(c.rowCls) + " AND g.`age` = " + std::to_string(c.rowAge));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_DOUBLE_EQ(h, std::stod(row[0][0]) / 1000) << c.species << " " << c.cls << " " << c.age;
    double expected = std::stod(row[0][2]) * std::stod(row[0][1]) / 10000;
    EXPECT_DOUBLE_EQ(stems, std::max(100.0, expected));
  }
  // below the table: no row for a negative age, the outputs untouched
  double h = -7, stems = -7;
  EXPECT_FALSE(y.heightAndStems("SS", 14, -1, h, stems));
  EXPECT_EQ(h, -7);
  EXPECT_FALSE(y.heightAndStems("XX", 14, 10, h, stems));
  EXPECT_EQ(stems, -7);
}

TEST_F(ProjectTest, TreeHeightGivesZeroWhereTheTablesHaveNoAnswer) {
  writeSmallSpecies(file("small.db"));
  TtreeMan& man = makeTreeMan(file("small.db"));
  uint32_t stems = 99;
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 6, 5, stems), 12.345);
  // 2000 × 400 / 10000 = 80 stems is held at 100
  EXPECT_EQ(stems, 100u);
  // a full density that is not a number counts as 0, and so 100 stems
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 8, 5, stems), 15.0);
  EXPECT_EQ(stems, 100u);
  for (int again = 0; again < 2; ++again) {   // remembered answers stay the same
    EXPECT_DOUBLE_EQ(man.treeHeight(1, 7, 5, stems), 0);   // a class between the tabulated ones
    EXPECT_EQ(stems, 0u);
    EXPECT_DOUBLE_EQ(man.treeHeight(1, 6, 1, stems), 0.5);
    EXPECT_EQ(stems, 2000u);
  }
  stems = 99;
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 6, -3, stems), 0);  // an age below the table
  EXPECT_EQ(stems, 0u);
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 6, 0, stems), 0.001);  // age 0 found only because there is a row
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 30, 9, stems), 15.0);   // class and age held to the table
  EXPECT_DOUBLE_EQ(man.treeHeight(8, 16, 10), 0);            // listed, but its table is missing
  EXPECT_DOUBLE_EQ(man.treeHeight(395, 6, 5), 0);            // a picture species without abbreviation
  EXPECT_TRUE(boxes.empty());
}

// The abbreviation is kept as the species table spells it and names the density row and the
// growth table as it stands.
TEST_F(ProjectTest, AbbreviationsAreKeptAsTheFileSpellsThem) {
  {
    TliteDB db;
    db.setfile(file("lower.db"));
    db.ExecSQL("CREATE TABLE `species` (`name` TEXT, `min` INTEGER, `max` INTEGER, `maxage` INTEGER)");
    db.ExecSQL("INSERT INTO `species` VALUES ('ss', 6, 6, 5)");
    db.ExecSQL("CREATE TABLE `density` (`name` TEXT, `class` INTEGER, `full density` TEXT)");
    db.ExecSQL("INSERT INTO `density` VALUES ('ss', 6, '2000')");
    db.ExecSQL("CREATE TABLE `ss` (`class` INTEGER, `age` INTEGER, `height` INTEGER, `density` INTEGER)");
    db.ExecSQL("INSERT INTO `ss` VALUES (6, 5, 12000, 5000)");
  }
  Tyields2 y(file("lower.db"));
  ASSERT_EQ(y.count(), 1);
  EXPECT_EQ(y.abbreviation(0), "ss");
  double h = -1, stems = -1;
  ASSERT_TRUE(y.heightAndStems("ss", 6, 5, h, stems));
  EXPECT_DOUBLE_EQ(h, 12.0);
  EXPECT_DOUBLE_EQ(stems, 1000.0);  // 2000 x 5000 / 10000 from the row named 'ss'
}

TEST_F(ProjectTest, MissingOrBrokenSpeciesFileGivesAnEmptyRegister) {
  {
    Tyields2 missing(file("nowhere/species.db"));
    EXPECT_EQ(missing.count(), 0);
    std::unique_ptr<TtransparentBm24> bm;
    EXPECT_FALSE(missing.getImage("SS", bm));
  }
  EXPECT_FALSE(Tos::FileExists(file("nowhere/species.db")));   // not created by looking
  std::ofstream(file("junk.db")) << "this is not a database at all, just some words in a file";
  Tyields2 junk(file("junk.db"));
  EXPECT_EQ(junk.count(), 0);
  double h = 5, s = 5;
  EXPECT_FALSE(junk.heightAndStems("SS", 14, 20, h, s));
  TliteDB empty;
  empty.setfile(file("empty.db"));
  empty.ExecSQL("CREATE TABLE t (a)");
  Tyields2 noTables(file("empty.db"));
  EXPECT_EQ(noTables.count(), 0);
  TliteDB narrow;   // a species table without its greatest age
  narrow.setfile(file("narrow.db"));
  narrow.ExecSQL("CREATE TABLE `species` (`name` TEXT, `min` INTEGER, `max` INTEGER)");
  narrow.ExecSQL("INSERT INTO `species` VALUES ('SS', 4, 24)");
  Tyields2 noAges(file("narrow.db"));
  EXPECT_EQ(noAges.count(), 0);
  EXPECT_FALSE(noAges.heightAndStems("SS", 14, 20, h, s));
  TtreeMan& man = makeTreeMan(file("junk.db"));
  EXPECT_DOUBLE_EQ(man.treeHeight(1, 14, 20), 0);
  EXPECT_EQ(man.getImage(1, 2), nullptr);
  EXPECT_TRUE(boxes.empty());
}

// Ranges at the ends of 32-bit numbers: every species is kept, and each still answers from
// its table (a range too large to remember is looked up each time).
TEST_F(ProjectTest, RangesAtTheEndsOfWholeNumbersKeepEverySpecies) {
  writeSmallSpecies(file("ends.db"));
  {
    TliteDB db;
    db.setfile(file("ends.db"));
    db.ExecSQL("INSERT INTO `species` VALUES ('W1', -2147483648, 2147483647, 2147483647), "
               "('W2', -2147483648, 2147483645, 1), ('W3', 2147483647, 2147483647, 2147483647), "
               "('W4', -5, 5, 2147483646)");
    for (const char* t : {"W1", "W2", "W3", "W4"}) {
      db.ExecSQL(std::string("CREATE TABLE `") + t + "` (`class` INTEGER, `age` INTEGER, `height` INTEGER, `density` INTEGER)");
      db.ExecSQL(std::string("INSERT INTO `") + t + "` VALUES (0, 1, 2500, 10000), (2147483647, 1, 3500, 10000)");
    }
  }
  Tyields2 y(file("ends.db"));
  ASSERT_EQ(y.count(), 6);
  struct Case {
    const char* species;
    int cls, age;
    double height;   // 0: no row answers
  } cases[] = {{"SS", 6, 5, 12.345}, {"W1", 0, 1, 2.5}, {"W1", 2147483647, 1, 3.5}, {"W2", 0, 1, 2.5},
               {"W3", -7, 1, 3.5},   {"W4", 0, 1, 2.5}, {"W4", 9, 1, 0}};
  for (int again = 0; again < 2; ++again)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.species) + " " + std::to_string(c.cls));
      double h = 0, stems = 0;
      EXPECT_EQ(y.heightAndStems(c.species, c.cls, c.age, h, stems), c.height != 0);
      EXPECT_DOUBLE_EQ(h, c.height);
    }
}

TEST_F(ProjectTest, SampleTablesGrowSmoothlyAndHoldEveryClassAndAge) {
  Tyields2 y(sampleSpecies());
  for (int i = 0; i < y.count(); ++i) {
    const auto& r = y.range(i);
    int code = defCodeFromName(y.abbreviation(i));
    int lo = 0, hi = 0;
    ASSERT_TRUE(yieldclasses(code, lo, hi)) << y.abbreviation(i);
    EXPECT_EQ(r.min, lo);
    EXPECT_EQ(r.max, hi);
    double lastClassHeight = 0;
    for (int cls = r.min; cls <= r.max; ++cls) {
      double last = -1, lastStems = 1e9, h = 0, s = 0;
      for (int age = 0; age <= r.maxage; ++age) {
        ASSERT_TRUE(y.heightAndStems(y.abbreviation(i), cls, age, h, s)) << y.abbreviation(i) << cls << " " << age;
        EXPECT_GT(h, last);
        EXPECT_LE(s, lastStems);
        last = h;
        lastStems = s;
      }
      EXPECT_GT(h, lastClassHeight);   // the greatest age grows taller at a higher class
      EXPECT_GT(h, 10);
      EXPECT_LT(h, 55);
      lastClassHeight = h;
    }
  }
  double h = 0, s = 0;
  ASSERT_TRUE(y.heightAndStems("SS", 14, 50, h, s));
  EXPECT_NEAR(h, 21, 4);   // Sitka spruce of class 14 at 50 years
}
