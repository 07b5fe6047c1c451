// dBase tables checked against GDAL: what the program writes reads the same in GDAL, and
// what GDAL writes reads with GDAL's values here.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_date.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "gdal_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

class DbaseGdal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveGdal()) GTEST_SKIP() << "ogrinfo and python3-gdal are not installed: GDAL interoperability not checked";
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override {
    if (keptHook) onMessageBox = keptHook;
    if (os) finalizeServices();
  }
  // boxes are answered at once and their texts kept
  void catchMessages() {
    keptHook = onMessageBox;
    onMessageBox = [this](Tyo*, const std::string& text) {
      messages.push_back(text);
      return 1;
    };
  }
  // the field definitions as GDAL reads them: name:type(width.precision)
  std::string gdalFields(const std::string& table) {
    std::vector<std::string> read = gdalTable(table, true, false);
    return read.empty() ? std::string() : Tos::Trim(read[0]);
  }
  std::vector<std::string> messages;
  std::function<int(Tyo*, const std::string&)> keptHook;
  std::vector<std::string> gdalRead(const std::string& table) { return gdalTable(table, false, false); }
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


// Texts the OEM code page lacks (Welsh place names, the euro sign) survive every way the
// program writes a table, whatever the OEM setting, and GDAL reads them the same; the
// code-page mark stands beside the final name and no part is left behind.
TEST_F(DbaseGdal, everyCharacterSurvivesEveryTableTheProgramWrites) {
  const std::vector<std::string> texts = {"Ŵyŵ Ŷ", "Caerffili €5", "£é ü", "plain"};
  for (bool oem : {true, false}) {
    os->useOEM = oem;
    const std::string dir = tmp.path() + (oem ? "oem/" : "ansi/");
    forceDirectories(dir);
    TdbfMake make;
    make.add("ID", 'C', 4, 0);
    make.add("NAME", 'C', 20, 0);
    ASSERT_TRUE(make.save(dir + "made.dbf"));
    {
      Tdbf t;
      t.setfname(dir + "made.dbf");
      for (size_t i = 0; i < texts.size(); ++i) {
        int32_t row = t.addrow();
        t.setStringValue(0, row, "r" + std::to_string(i));
        t.setStringValue(1, row, texts[i]);
      }
      EXPECT_EQ(t.cutReport(), "");
      ASSERT_TRUE(t.makeExtractFromRowNumbers(dir + "rows.dbf", {0, 1, 2, 3}));
      TStringList ids;
      for (size_t i = 0; i < texts.size(); ++i) ids.add("r" + std::to_string(i));
      ASSERT_TRUE(t.makeExtract(dir + "byid.dbf", ids, 0));
    }
    for (const char* name : {"made", "rows", "byid"}) {
      const std::string f = dir + name + ".dbf";
      std::string mark;
      readFileBytes(dir + name + ".cpg", mark);
      EXPECT_EQ(mark, "UTF-8") << name;
      std::vector<std::string> g = gdalRead(f);
      ASSERT_EQ(g.size(), texts.size() + 1) << name;
      Tdbf t;
      t.setfname(f);
      TreadDbf r;
      r.setfname(f);
      for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(g[i + 1], "r" + std::to_string(i) + "|" + texts[i]) << name << (oem ? " OEM" : "");
        EXPECT_EQ(t.getString(1, static_cast<int32_t>(i)), texts[i]) << name;
        EXPECT_EQ(r.getString(1, static_cast<int32_t>(i)), texts[i]) << name;
      }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find("part"), std::string::npos) << entry.path();
  }
}

// A table without a ".cpg" and without a language id: valid UTF-8 is UTF-8, as GDAL reads
// it, and other bytes are the OEM code page's. A ".cpg" naming an unknown code page is
// refused with a message naming the file and the page, and nothing is read.
TEST_F(DbaseGdal, unmarkedTablesReadUtf8AndUnknownCodePagesAreRefused) {
  catchMessages();
  const std::string f = tmp.file("plain.dbf");
  {
    TdbfMake make;
    make.add("NAME", 'C', 12, 0);
    ASSERT_TRUE(make.save(f));
  }
  deleteFile(tmp.file("plain.cpg"));
  std::string bytes;
  readFileBytes(f, bytes);
  ASSERT_EQ(bytes[29], '\0');
  // two records written as another program would: UTF-8, then CP850 ("é" is 0x82)
  bytes.resize(bytes.size() - (bytes.back() == '\x1A' ? 1 : 0));
  auto record = [](const std::string& raw) { return " " + raw + std::string(12 - raw.size(), ' '); };
  bytes += record("Ŵyŵ") + record("caf\x82");
  uint32_t n = 2;
  std::memcpy(bytes.data() + 4, &n, 4);
  writeFileAtomic(f, bytes);
  for (bool oem : {true, false}) {
    os->useOEM = oem;
    Tdbf t;
    t.setfname(f);
    TreadDbf r;
    r.setfname(f);
    TlargeDbf l;
    l.setname(f);
    ASSERT_EQ(t.records(), 2);
    EXPECT_EQ(t.getString(0, 0), "Ŵyŵ");
    EXPECT_EQ(r.getString(0, 0), "Ŵyŵ");
    l.goToRow(0);
    EXPECT_EQ(l.values()[0], "Ŵyŵ");
    EXPECT_EQ(t.getString(0, 1), oem ? "café" : "caf‚");
    // a character CP850 lacks goes in as UTF-8, which reads back whole
    ASSERT_TRUE(t.setStringValue(0, 1, "Ŷ €"));
    EXPECT_EQ(t.getString(0, 1), "Ŷ €");
    ASSERT_TRUE(t.setStringValue(0, 1, "caf\xC3\xA9"));
  }
  os->useOEM = true;
  std::vector<std::string> g = gdalRead(f);
  ASSERT_GE(g.size(), 2u);
  EXPECT_EQ(g[1], "Ŵyŵ");

  writeFileAtomic(tmp.file("plain.cpg"), "KLINGON-7");
  messages.clear();
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.cols(), 0);
  EXPECT_EQ(t.records(), 0);
  TreadDbf r;
  r.setfname(f);
  EXPECT_EQ(r.cols(), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("plain.cpg"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(f), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("KLINGON-7"), std::string::npos) << messages[0];
}

// Fields as the columns ask and GDAL reads them: text without a set width as wide as its
// longest value (at most 254, a longer value cut with a word), numbers with the column's own
// decimals, empty numbers empty, logicals one wide.
TEST_F(DbaseGdal, fieldsTakeTheColumnsWidthsDecimalsAndEmptiness) {
  Tcolumns columns;
  columns.Add(ftString, "NOTE");
  Tcolumn* code = columns.Add(ftString, "CODE");
  code->customWidth = true;
  code->dbfwidth = 3;
  columns.Add(ftFloat, "HA")->decplaces = 3;
  columns.Add(ftInteger, "STEMS");
  columns.Add(ftBoolean, "FELLED");
  const std::string longNote(60, 'w');
  struct Row {
    std::string note, code, ha, stems, felled;
  };
  const std::vector<Row> rows = {{longNote, "ab", "1.234", "12", "yes"},
                                 {"Ŵ", "abcd", "", "", "no"},
                                 {std::string(300, 'x'), "", "-0.5", "0", ""}};
  TdbfMake make;
  for (const Row& r : rows)
    for (int c = 0; c < 5; ++c) make.measure(c, c == 0 ? r.note : c == 1 ? r.code : "");
  make.add(columns);
  const std::string f = tmp.file("fields.dbf");
  ASSERT_TRUE(make.save(f));
  Tdbf t;
  t.setfname(f);
  for (const Row& r : rows) {
    int32_t row = t.addrow();
    const std::string cells[] = {r.note, r.code, r.ha, r.stems, r.felled};
    for (int c = 0; c < 5; ++c) t.setStringValue(c, row, cells[c]);
  }
  EXPECT_EQ(t.cutReport(),
            "Some texts were longer than their fields in fields.dbf and were cut: 1 in NOTE (254 bytes); 1 in CODE "
            "(3 bytes).");
  // GDAL reads a logical field as one-letter text; a blank one is no value
  EXPECT_EQ(gdalFields(f), "NOTE:String(254.0)|CODE:String(3.0)|HA:Real(16.3)|STEMS:Integer64(10.0)|FELLED:String(1.0)");
  std::vector<std::string> g = gdalRead(f);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[1], longNote + "|ab|1.234|12|Y");
  EXPECT_EQ(g[2], "Ŵ|abc|||N");
  EXPECT_EQ(g[3], std::string(254, 'x') + "||-0.500|0|");
  // the program reads the same: empty numbers stay empty, and write back empty
  EXPECT_EQ(t.getString(2, 1), "");
  EXPECT_EQ(t.getString(3, 1), "");
  EXPECT_EQ(t.getString(2, 0), "1.234");
  EXPECT_TRUE(t.getBoolean(4, 0));
  ASSERT_TRUE(t.setStringValue(2, 0, t.getString(2, 1)));
  EXPECT_EQ(gdalRead(f)[1], longNote + "|ab||12|Y");
}

// A logical, number or date with no value is written as blanks, which GDAL reads as no value,
// never as zero bytes, whether the row was added empty or the value set empty; GDAL's T and F
// read as yes and no, its '?' as no value.
TEST_F(DbaseGdal, cellsWithoutAValueAreWrittenAsOtherProgramsReadNoValue) {
  TdbfMake make;
  make.add("FELLED", 'L', 1, 0);
  make.add("STEMS", 'N', 6, 0);
  make.add("SURVEY", 'D', 8, 0);
  const std::string f = tmp.file("nulls.dbf");
  ASSERT_TRUE(make.save(f));
  {
    Tdbf t;
    t.setfname(f);
    t.addrow();                   // never set
    const int32_t row = t.addrow();
    for (int c = 0; c < 3; ++c) t.setStringValue(c, row, "");
    const int32_t last = t.addrow();
    t.setBooleanValue(0, last, true);
    t.setStringValue(1, last, "12");
  }
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  EXPECT_EQ(bytes.find('\0', 32 * 4 + 1), std::string::npos) << "no zero byte in the records";
  // a number given as text stands right-aligned in its field, as dBase writes numbers
  EXPECT_NE(bytes.find("Y    12"), std::string::npos);
  const std::vector<std::string> g = gdalRead(f);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[1], "||");
  EXPECT_EQ(g[2], "||");
  EXPECT_EQ(g[3], "Y|12|");

  // logicals as other programs store them: T, F and '?' for no value
  const std::string theirs = tmp.file("theirs.dbf");
  pythonLines("import struct, sys\n"
              "h = bytearray(32); h[0] = 3; struct.pack_into('<IHH', h, 4, 3, 65, 2)\n"
              "d = bytearray(32); d[0:2] = b'OK'; d[11] = ord('L'); d[16] = 1\n"
              "open(sys.argv[1], 'wb').write(bytes(h) + bytes(d) + b'\\r' + b' T' + b' F' + b' ?' + b'\\x1a')\n",
              {theirs});
  ASSERT_TRUE(fileExists(theirs));
  const std::vector<std::string> read = gdalRead(theirs);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[1], "T");
  Tdbf t;
  t.setfname(theirs);
  ASSERT_EQ(t.records(), 3);
  // a stored T is yes, as every other program reads it, and a logical with no value stays
  // empty rather than becoming no
  const char* want[] = {"yes", "no", ""};
  for (int r = 0; r < 3; ++r) EXPECT_EQ(t.getRow(r)[0], want[r]) << r;
}

}  // namespace

namespace {
// Field names as GDAL makes them from the same column names, one per line.
const char* const gdalNamesScript = R"(import sys
from osgeo import ogr, gdal
gdal.PushErrorHandler('CPLQuietErrorHandler')
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(sys.argv[1])
l = ds.CreateLayer('names', geom_type=ogr.wkbNone)
for n in sys.argv[2:]: l.CreateField(ogr.FieldDefn(n, ogr.OFTString))
d = l.GetLayerDefn()
for i in range(d.GetFieldCount()): print(d.GetFieldDefn(i).GetName())
)";
}  // namespace

// Names longer than a field name holds are cut to ten bytes and numbered apart, as GDAL
// names them, and read back by the program as GDAL reads them.
TEST_F(DbaseGdal, longFieldNamesAreCutAndNumberedAsGdalDoes) {
  const std::vector<std::vector<std::string>> cases = {
      {"COMPARTMENT_A", "COMPARTMENT_B", "compartment_c", "COMPARTM_1", "HEIGHT"},
      {"ABCDEFGHIJK", "ABCDEFGHIJ", "abcdefghijkl"},
      {"species_code", "species_count", "species_cover", "species_class", "species_colour", "species_canopy",
       "species_crown", "species_cull", "species_cut", "species_cycle", "species_c11", "species_c12"},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::vector<std::string>& names = cases[k];
    std::vector<std::string> args = {tmp.file("gdal" + std::to_string(k) + ".dbf")};
    args.insert(args.end(), names.begin(), names.end());
    const std::vector<std::string> gdal = pythonLines(gdalNamesScript, args, false);
    ASSERT_EQ(gdal.size(), names.size()) << k;
    TdbfMake make;
    make.allowLowerCase = true;
    for (const std::string& n : names) make.add(n, 'C', 5, 0);
    const std::string f = tmp.file("ours" + std::to_string(k) + ".dbf");
    ASSERT_TRUE(make.save(f));
    std::vector<std::string> read;
    Tdbf t;
    t.setfname(f);
    for (int c = 0; c < t.cols(); ++c) read.push_back(t.ColumnName(c));
    EXPECT_EQ(read, gdal) << "case " << k;
    const std::vector<std::string> asGdalReads = gdalTable(f, false, false);
    ASSERT_FALSE(asGdalReads.empty());
    std::string joined;
    for (const std::string& n : gdal) joined += (joined.empty() ? "" : "|") + n + ":String";
    EXPECT_EQ(asGdalReads[0], joined) << "case " << k;
  }
}
