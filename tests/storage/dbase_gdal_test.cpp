// dBase tables checked against GDAL: what the program writes reads the same in GDAL, and
// what GDAL writes reads with GDAL's values here.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_date.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// the fields and rows of a table as GDAL reads them: a first line of name:type, then one
// line per live feature of '|'-joined values, nulls empty
const char* const dumpScript = R"(import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1]); l = ds.GetLayer(); d = l.GetLayerDefn()
print('|'.join(d.GetFieldDefn(i).GetName() + ':' + d.GetFieldDefn(i).GetTypeName() for i in range(d.GetFieldCount())))
for f in l: print('|'.join('' if not f.IsFieldSetAndNotNull(i) else f.GetFieldAsString(i) for i in range(d.GetFieldCount())))
)";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

class DbaseGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo and python3-gdal are not installed: GDAL interoperability not checked";
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
    writeFileAtomic(tmp.file("dump.py"), dumpScript);
  }
  void TearDown() override {
    if (os) finalizeServices();
  }
  std::vector<std::string> gdalRead(const std::string& table) {
    return lines(commandOutput("/usr/bin/python3 '" + tmp.file("dump.py") + "' '" + table + "' 2>/dev/null"));
  }
  TempFolder tmp;
};

TEST_F(DbaseGdal, aTableTheProgramWritesReadsTheSameInGdal) {
  for (bool oem : {true, false}) {
    os->useOEM = oem;
    TdbfMake make;
    make.add("NAME", 'C', 12, 0);
    make.add("STEMS", 'N', 6, 0);
    make.add("HA", 'N', 12, 3);
    make.add("SURVEY", 'D', 8, 0);
    make.add("FELLED", 'L', 1, 0);
    make.add("NOTE", 'C', 5, 0);
    std::string f = tmp.file(oem ? "oem.dbf" : "utf8.dbf");
    ASSERT_TRUE(make.save(f));
    {
      Tdbf t;
      t.setfname(f);
      t.addrow();
      t.setStringValue(0, 0, "£é ü");
      t.setIntegerValue(1, 0, 42);
      t.setDoubleValue(2, 0, 12.5);
      t.setDateValue(3, 0, 2024, 3, 5);
      t.setBooleanValue(4, 0, true);
      t.setStringValue(5, 0, "");
      t.addrow();
      t.setStringValue(0, 1, "Oak");
      t.setIntegerValue(1, 1, -7);
      t.setDoubleValue(2, 1, 0.125);
      t.setDateValue(3, 1, 1999, 12, 31);
      t.setBooleanValue(4, 1, false);
      t.setStringValue(5, 1, "");
    }
    std::vector<std::string> g = gdalRead(f);
    ASSERT_GE(g.size(), 3u) << (oem ? "CP850" : "UTF-8");
    EXPECT_EQ(g[0], "NAME:String|STEMS:Integer|HA:Real|SURVEY:Date|FELLED:String|NOTE:String");
    EXPECT_EQ(g[1], "£é ü|42|12.500|2024/03/05|Y|");
    EXPECT_EQ(g[2], "Oak|-7|0.125|1999/12/31|N|");
  }
}

TEST_F(DbaseGdal, tablesGdalWritesReadWithGdalValues) {
  writeFileAtomic(tmp.file("in.csv"),
                  "name,real,count,day\n\"£é ü\",1.5,3,2024/03/05\n\"Oak\",,,\n\"Ash\",-0.25,12,1999/12/31\n");
  struct Case {
    const char* what;
    const char* options;
  };
  const Case cases[] = {{"default language driver", ""},
                        {"UTF-8 with .cpg", "-lco ENCODING=UTF-8"},
                        {"CP850 with .cpg", "-lco ENCODING=CP850"}};
  int k = 0;
  for (const Case& c : cases) {
    std::string out = tmp.path() + "g" + std::to_string(k++);
    commandOutput("ogr2ogr -f 'ESRI Shapefile' '" + out + ".dbf' '" + tmp.file("in.csv") + "' -oo AUTODETECT_TYPE=YES " +
        c.options + " 2>&1");
    std::string f = out + ".dbf";
    ASSERT_TRUE(fileExists(f)) << c.what;
    std::string bytes;
    readFileBytes(f, bytes);
    ASSERT_EQ(bytes.back(), '\x1A') << c.what;
    // a record deleted by GDAL without packing the table
    commandOutput("/usr/bin/python3 -c \"from osgeo import gdal; ds = gdal.OpenEx('" + f +
        "', gdal.OF_VECTOR | gdal.OF_UPDATE, open_options=['AUTO_REPACK=NO']); ds.GetLayer().DeleteFeature(2); ds = None\"");
    std::vector<std::string> g = gdalRead(f);
    ASSERT_EQ(g.size(), 3u) << c.what;
    EXPECT_EQ(g[0], "name:String|real:Real|count:Integer|day:Date");
    EXPECT_EQ(g[1], "£é ü|1.500000000000000|3|2024/03/05");
    EXPECT_EQ(g[2], "Oak|||");

    for (bool useOEM : {true, false}) {
      os->useOEM = useOEM;   // the table's own marks decide, not the setting
      Tdbf t;
      t.supressOEM = true;
      t.setfname(f);
      TreadDbf r;
      r.setfname(f);
      TlargeDbf l;
      l.setname(f);
      ASSERT_EQ(t.records(), 3) << c.what;
      ASSERT_EQ(r.records(), 3) << c.what;
      ASSERT_EQ(t.cols(), 4);
      EXPECT_EQ(t.ColumnType(1), ftFloat);
      EXPECT_EQ(t.ColumnWidth(1), 24);
      EXPECT_EQ(t.ColumnDecPlaces(1), 15);
      EXPECT_TRUE(t.validRow(0));
      EXPECT_TRUE(t.validRow(1));
      EXPECT_FALSE(t.validRow(2)) << c.what;
      EXPECT_FALSE(r.validRow(2)) << c.what;
      t.wantRawDate = true;
      const std::vector<std::vector<std::string>> expect = {{"£é ü", "1.5", "3", "20240305"}, {"Oak", "", "", ""}};
      for (int row = 0; row < 2; ++row) {
        l.goToRow(row);
        for (int col = 0; col < 4; ++col) {
          std::string want = expect[static_cast<size_t>(row)][static_cast<size_t>(col)];
          std::string got = t.getString(col, row);
          if (col == 1 && !got.empty()) got = Tos::DoubleToStringUK(6, t.getDouble(col, row));
          EXPECT_EQ(got, want) << c.what << " row " << row << " col " << col;
          EXPECT_EQ(r.getString(col, row), t.getString(col, row)) << c.what;
          EXPECT_EQ(l.values()[col], t.getString(col, row)) << c.what;
        }
      }
    }
  }
}

}  // namespace
