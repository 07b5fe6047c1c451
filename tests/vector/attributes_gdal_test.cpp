// The attribute tables of object lists, as the attribute exports and the shapefile writer
// make them, checked against GDAL: every character kept, fields as wide and with as many
// decimals as the columns need, empty numbers empty, logicals as logicals.
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "gdal_support.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

class AttributesGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo and python3-gdal are not installed: GDAL interoperability not checked";
  }
  // the fields with their widths, then the rows
  std::vector<std::string> gdal(const std::string& file) { return gdalTable(file, true); }
  TempFolder tmp;
};

TEST_F(AttributesGdal, tablesOfObjectListsReadInGdalAsTheyWereMade) {
  TgobArray g;
  g.addColumn("NOTE", "", ftString);
  g.addColumn("HA", "", ftFloat);
  g.getColumns().getitem(1)->decplaces = 3;
  g.addColumn("OK", "", ftBoolean);
  g.addColumn("STEMS", "", ftInteger);
  const std::string longNote = "Coed " + std::string(55, 'y');   // past the old 40 characters
  struct Values {
    std::string note, ha, ok, stems;
  };
  const std::vector<Values> values = {{"Ŵyŵ Ŷ €5", "1.234", "yes", "12"}, {longNote, "", "no", ""}};
  for (const Values& v : values) {
    Tgob& o = *g.getItem(g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}));
    o.fcaption = "wood";
    o.setcol(0, v.note);
    o.setcol(1, v.ha);
    o.setcol(2, v.ok);
    o.setcol(3, v.stems);
  }
  // GDAL reads a logical field as one-letter text
  const std::string userFields = "NOTE:String(60.0)|HA:Real(16.3)|OK:String(1.0)|STEMS:Integer64(10.0)";
  const std::string userRows[] = {"Ŵyŵ Ŷ €5|1.234|Y|12", longNote + "||N|"};
  struct Writer {
    const char* what;
    std::string file;          // the table GDAL reads
    std::function<bool(const std::string&)> write;
    std::string lead;          // fields before the user's
    std::vector<std::string> leadRows;
  };
  const std::vector<Writer> writers = {
      {"attributes with ids", "ids.dbf", [&](const std::string& f) { return g.SaveAttributes(f, true); }, "ID:String(12.0)|",
       {"|", "|"}},
      {"chosen columns", "chosen.dbf", [&](const std::string& f) { return g.SaveAttributes(f, TiList{-10, 0, 1, 2, 3}); },
       "CAPTION:String(4.0)|", {"wood|", "wood|"}},
      {"shapefile", "set.shp", [&](const std::string& f) { return SaveVectorFile(g, 27700, f); },
       "ID:Integer(4.0)|CAPTION:String(6.0)|STYLE_NUM:Integer(4.0)|", {"0|wood|0|", "1|wood|0|"}},
  };
  for (const Writer& w : writers) {
    const std::string dir = tmp.path() + std::string(w.what) + "/";
    forceDirectories(dir);
    const std::string file = dir + w.file;
    ASSERT_TRUE(w.write(file)) << w.what;
    std::vector<std::string> got = gdal(file);
    ASSERT_EQ(got.size(), 3u) << w.what << ": " << (got.empty() ? "" : got[0]);
    EXPECT_EQ(got[0], w.lead + userFields) << w.what;
    for (size_t r = 0; r < 2; ++r) EXPECT_EQ(got[r + 1], w.leadRows[r] + userRows[r]) << w.what;
    // the code-page mark beside the final name, and no part of the writing left
    std::string mark;
    readFileBytes(changeFileExt(file, ".cpg"), mark);
    EXPECT_EQ(mark, "UTF-8") << w.what;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find("part"), std::string::npos) << entry.path();
    // and the program reads its own table back with the user's values
    Tdbf t;
    t.setfname(changeFileExt(file, ".dbf"));
    const int note = t.ColumnFromName("NOTE");
    ASSERT_GE(note, 0) << w.what;
    EXPECT_EQ(t.getString(note, 0), values[0].note) << w.what;
    EXPECT_EQ(t.getString(note, 1), longNote) << w.what;
    EXPECT_EQ(t.getString(note + 1, 1), "") << w.what;
  }
  EXPECT_TRUE(boxTexts().empty() || boxTexts().back().find("cut") == std::string::npos);

  // a text longer than its set width is cut, and the user is told which column
  g.getColumns().getitem(0)->customWidth = true;
  g.getColumns().getitem(0)->dbfwidth = 8;
  boxTexts().clear();
  ASSERT_TRUE(g.SaveAttributes(tmp.file("narrow.dbf"), false));
  ASSERT_FALSE(boxTexts().empty());
  EXPECT_NE(boxTexts().back().find("2 in NOTE (8 bytes)"), std::string::npos) << boxTexts().back();
}

}  // namespace
