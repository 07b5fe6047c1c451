// Named views with their live row, CSV exchange and version-2 import, and the view history.
#include "platform/p_files.h"
#include "geometry/r_base_view.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "services/r_base_ini.h"
#include "with_services.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class GazTest : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    db = std::make_unique<TliteDB>();
    db->setfile(data->file("p.silvantadb"));
  }
  void TearDown() override {
    db.reset();
    WithServices::TearDown();
  }
  std::vector<std::string> row(const std::string& table, const std::string& name) {
    std::vector<std::string> r;
    TSQLiteStmt s = db->cached("SELECT * FROM " + quoteName(table) + " WHERE name = ?", {name});
    if (s && db->getnext(s))
      for (int c = 0; c < 12; ++c) r.push_back(db->getstr(s, c));
    if (s) db->release(s);
    return r;
  }
  std::unique_ptr<TliteDB> db;
};

TEST_F(GazTest, NewTableHasTheSeededLiveRowOnly) {
  Tgaz2 v(*db, "viewpoints");
  EXPECT_TRUE(v.empty);
  EXPECT_EQ(db->GetRowCount("viewpoints"), 1);
  std::vector<std::string> want = {"current location", "0.0", "0.0", "10000.0", "0.0", "0.0",
                                   "3.0",              "35.0", "0.0", "0.0",     "3.0", "2500.0"};
  EXPECT_EQ(row("viewpoints", "current location"), want);
  EXPECT_EQ(v.scale(), 10000);
  EXPECT_EQ(v.fov(), 35);
  EXPECT_EQ(v.range(), 2500);
}

// The live row follows the map view: the long form writes the whole view and observer, the
// short form only the centre and scale, both into the row and the current values.
TEST_F(GazTest, LiveRowFollowsTheViewAndObserver) {
  Tgaz2 v(*db, "viewpoints");
  Tview view;
  view.box = TRect{0, 0, 200, 200};
  view.setppmm(4);
  view.setscale(25000);
  view.centrex = 260000.04;
  view.centrey = 665000.26;
  v.UpdateCurrent(view, 259000, 664000, 12.5, 50, 45.5, -2, 2.25, 8000);
  std::vector<std::string> want = {"current location", "260000.0", "665000.3", "25000.0", "259000.0", "664000.0",
                                   "12.5",             "50.0",     "45.5",     "-2.0",    "2.25",     "8000.0"};
  EXPECT_EQ(row("viewpoints", "current location"), want);
  EXPECT_EQ(v.x(), 260000.04);
  EXPECT_EQ(v.aspect(), 2.25);
  EXPECT_EQ(v.alt(), 12.5);
  view.centrex = 261000;
  view.setscale(10000);
  v.UpdateCurrent(view);
  want[1] = "261000.0";
  want[3] = "10000.0";
  EXPECT_EQ(row("viewpoints", "current location"), want);
  EXPECT_EQ(v.scale(), 10000);
  EXPECT_EQ(v.obx(), 259000);
  // a view saved under a name and found again is the live view
  v.SaveCurrentAs("ridge");
  v.UpdateCurrent(view, 0, 0, 3, 35, 0, 0, 3, 2500);
  ASSERT_TRUE(v.find("ridge"));
  EXPECT_EQ(v.obx(), 259000);
  EXPECT_EQ(row("viewpoints", "current location")[4], "259000.0");
}

TEST_F(GazTest, DecimalsNamesWithQuotesAndSortedList) {
  Tgaz2 g(*db);
  g.addOrUpdate("Ben's view", 1, 2, 3, 4, 5, 6, 7, 8, 9, 1.777, 10);
  EXPECT_EQ(row("gazetteer", "Ben's view")[10], "1.8");   // a new row: one decimal
  g.addOrUpdate("Ben's view", 1, 2, 3, 4, 5, 6, 7, 8, 9, 1.777, 10);
  EXPECT_EQ(row("gazetteer", "Ben's view")[10], "1.78");  // an update: two for aspect
  EXPECT_FALSE(g.empty);
  g.addOrUpdate("alpha", 10, 20, 5000);
  g.addOrUpdate("Zulu'; DROP TABLE gazetteer; --", 1, 1, 1);
  g.addOrUpdate("beta", 1, 1, 1);
  TStringList& l = g.list();
  ASSERT_EQ(l.count(), 4);
  EXPECT_EQ(l[0], "alpha");
  EXPECT_EQ(l[1], "Ben's view");
  EXPECT_EQ(l[2], "beta");
  EXPECT_TRUE(g.find("Ben's view"));
  EXPECT_EQ(g.obx(), 4);
  EXPECT_EQ(row("gazetteer", "current location")[4], "4.0");   // the found view is live
  EXPECT_FALSE(g.find("nowhere"));
  EXPECT_EQ(g.obx(), 4);
  g.Delete("Ben's view");
  g.Delete("Zulu'; DROP TABLE gazetteer; --");
  EXPECT_TRUE(db->tableExists("gazetteer"));
  EXPECT_EQ(g.list().count(), 2);
  g.setaspect(1.234);
  EXPECT_EQ(row("gazetteer", "current location")[10], "1.23");
  g.setscale(2500.06);
  EXPECT_EQ(row("gazetteer", "current location")[3], "2500.1");
}

TEST_F(GazTest, CsvRoundTripsAwkwardNamesAndLeavesTheLiveRow) {
  Tgaz2 g(*db);
  const std::vector<std::string> names = {"plain", "with, comma", "with \"quotes\"", "O'Neil's", "line\r\nbreak"};
  for (size_t i = 0; i < names.size(); ++i) g.addOrUpdate(names[i], 100.5 + i, 200, 5000, 1, 2, 3, 40, 90, 1, 2.5, 3000);
  g.setx(777);
  std::string csv = data->file("views.csv");
  ASSERT_TRUE(g.exportCsv(csv));
  // a file that cannot be written is a failed export, not a silent one
  EXPECT_FALSE(g.exportCsv(data->file("no such folder/views.csv")));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(csv, bytes));
  EXPECT_EQ(bytes.rfind(std::string(Tgaz2::csvHeader) + "\r\n", 0), 0u);
  EXPECT_EQ(bytes.find("current location"), std::string::npos);

  TliteDB other;
  other.setfile(data->file("other.silvantadb"));
  Tgaz2 h(other);
  h.addOrUpdate("to be replaced", 1, 1, 1);
  ASSERT_TRUE(h.importCsv(csv));
  std::vector<std::string> want(names);
  TStringList& l = h.list();
  ASSERT_EQ(l.count(), static_cast<int>(names.size()));
  for (const auto& n : names) {
    ASSERT_TRUE(h.find(n)) << n;
    EXPECT_EQ(h.fov(), 40);
    EXPECT_EQ(h.aspect(), 2.5);
  }
  EXPECT_FALSE(h.find("to be replaced"));
  h.find(Tgaz2::currentName);
  EXPECT_NE(h.x(), 777);
}

TEST_F(GazTest, BadCsvFilesChangeNothing) {
  Tgaz2 g(*db);
  g.addOrUpdate("keep", 1, 2, 3);
  struct Case {
    const char* label;
    std::string text;
  } cases[] = {{"empty", ""},
               {"wrong header", "name,x,y\r\n\"a\",1,2\r\n"},
               {"quoted header", "\"name\",\"x\",\"y\",\"scale\",\"obx\",\"oby\",\"alt\",\"fov\",\"bearing\",\"tilt\",\"aspect\","
                                 "\"range\"\r\n\"a\",1,2\r\n"},
               {"unclosed quote", std::string(Tgaz2::csvHeader) + "\r\n\"open,1,2,3\r\n"}};
  for (const auto& c : cases) {
    std::string f = data->file("bad.csv");
    ASSERT_TRUE(writeFileAtomic(f, c.text));
    EXPECT_FALSE(g.importCsv(f)) << c.label;
    EXPECT_TRUE(g.find("keep")) << c.label;
  }
  EXPECT_FALSE(g.importCsv(data->file("missing.csv")));
  // a short line reads missing numbers as 0; blank lines are skipped
  std::string f = data->file("short.csv");
  ASSERT_TRUE(writeFileAtomic(f, std::string(Tgaz2::csvHeader) + "\r\n\r\n\"short\",5,x\r\n"));
  ASSERT_TRUE(g.importCsv(f));
  EXPECT_FALSE(g.find("keep"));
  ASSERT_TRUE(g.find("short"));
  EXPECT_EQ(g.x(), 5);
  EXPECT_EQ(g.y(), 0);
  EXPECT_EQ(g.fov(), 0);
}

TEST_F(GazTest, CsvInUtf16ReadsByItsByteOrderMark) {
  const std::string text = std::string(Tgaz2::csvHeader) + "\r\n\"Glen \u00C6r\u00F8, north\",10,20,5000,1,2,3,40,90,1,2.5,3000\r\n";
  // the text as UTF-16 code units, one of two byte orders; all its characters lie below U+10000
  auto utf16 = [&](bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      unsigned u = c;
      if (c >= 0xC0) {
        u = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
        i += 2;
      } else {
        ++i;
      }
      char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  for (bool big : {false, true}) {
    Tgaz2 g(*db);
    std::string f = data->file("views16.csv");
    ASSERT_TRUE(writeFileAtomic(f, utf16(big)));
    ASSERT_TRUE(g.importCsv(f)) << big;
    ASSERT_TRUE(g.find("Glen \u00C6r\u00F8, north")) << big;
    EXPECT_EQ(g.y(), 20);
    EXPECT_EQ(g.range(), 3000);
  }
}

// The whole table, row by row in stored order, as text.
std::vector<std::string> tableRows(TliteDB& d, const std::string& table) {
  std::vector<std::string> out;
  TSQLiteStmt s = d.start("SELECT * FROM " + quoteName(table) + " ORDER BY ROWID");
  while (s && d.getnext(s)) {
    std::string line;
    for (int c = 0; c < 12; ++c) line += (c ? "|" : "") + d.getstr(s, c);
    out.push_back(line);
  }
  if (s) d.finish(s);
  return out;
}

// An import leaves the table as adding or updating its rows one by one did: a name met again
// keeps the place of its first row with the later values (aspect and range to two decimals, as
// an update writes them), and a row named as the live row updates it.
TEST_F(GazTest, CsvImportLeavesWhatRowByRowUpdatesLeft) {
  const std::string text = std::string(Tgaz2::csvHeader) +
                           "\r\n\"a\",1.25,2,3,4,5,6,7,8,9,1.257,2.346\r\n"
                           "\"b\",10,20,30,40,50,60,70,80,90,3.333,4.444\r\n"
                           "\"a\",11.26,12,13,14,15,16,17,18,19,5.57,6.66\r\n"
                           "\"current location\",7,8,9,1,2,3,4,5,6,7.777,8.888\r\n"
                           "\"c\",1,1,1,1,1,1,1,1,1,1.119,1.119\r\n";
  std::string f = data->file("order.csv");
  ASSERT_TRUE(writeFileAtomic(f, text));
  Tgaz2 g(*db);
  ASSERT_TRUE(g.importCsv(f));
  EXPECT_EQ(g.importMessage, "");

  TliteDB other;
  other.setfile(data->file("rowbyrow.silvantadb"));
  Tgaz2 h(other);
  std::vector<std::vector<std::string>> records;
  ASSERT_TRUE(r_gaz2::parseCsv(text, records));
  for (size_t r = 1; r < records.size(); ++r) {
    double v[11];
    for (int c = 0; c < 11; ++c) v[c] = Tos::StrToDoubleUK(records[r][c + 1]);
    h.addOrUpdate(records[r][0], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  }
  const auto want = tableRows(other, "gazetteer");
  ASSERT_EQ(want.size(), 4u);
  EXPECT_EQ(want[1], "a|11.3|12.0|13.0|14.0|15.0|16.0|17.0|18.0|19.0|5.57|6.66");
  EXPECT_EQ(tableRows(*db, "gazetteer"), want);
}

// A row holding a number beyond the finite ones is refused, the others are taken, and the
// message says how many and why; a text that is no number still reads as 0.
TEST_F(GazTest, CsvRowsWithNonFiniteNumbersAreRefused) {
  const struct Case {
    const char* item;
    bool refused;
  } cases[] = {{"nan", true}, {"NaN", true}, {"inf", true}, {"-Infinity", true}, {" 1e999 ", true},
               {"-1e999", true}, {"0x1p99999", true}, {"1e-999", false}, {"x", false}, {"", false}, {"12.5", false}};
  for (const Case& c : cases) {
    Tgaz2 g(*db);
    std::string f = data->file("nonfinite.csv");
    ASSERT_TRUE(writeFileAtomic(f, std::string(Tgaz2::csvHeader) + "\r\n\"first\",1,2,3\r\n\"odd\",5,6,7,8,9," +
                                       c.item + "\r\n\"last\",9,9,9\r\n"));
    ASSERT_TRUE(g.importCsv(f)) << c.item;
    EXPECT_TRUE(g.find("first")) << c.item;
    EXPECT_TRUE(g.find("last")) << c.item;
    EXPECT_EQ(g.find("odd"), !c.refused) << c.item;
    if (c.refused) {
      EXPECT_EQ(g.importMessage, "1 row of " + f +
                                     " was not taken: a number in it is not finite (nan, infinity or too large a "
                                     "number); the first is row 3, counting the header as row 1.")
          << c.item;
    } else {
      EXPECT_EQ(g.importMessage, "") << c.item;
      EXPECT_TRUE(std::isfinite(g.alt())) << c.item;
    }
  }
  // several are counted
  Tgaz2 g(*db);
  std::string f = data->file("nonfinite.csv");
  ASSERT_TRUE(writeFileAtomic(f, std::string(Tgaz2::csvHeader) + "\r\n\"a\",1,2\r\n\"b\",inf\r\n\"c\",1,nan\r\n"));
  ASSERT_TRUE(g.importCsv(f));
  EXPECT_EQ(g.list().count(), 1);
  EXPECT_EQ(g.importMessage.rfind("2 rows of " + f + " were not taken", 0), 0u) << g.importMessage;
}

// Names are decided field by field: a name in Windows-1252 leaves the UTF-8 names of the file
// as they are.
TEST_F(GazTest, CsvNamesAreDecodedFieldByField) {
  Tgaz2 g(*db);
  std::string f = data->file("mixed.csv");
  ASSERT_TRUE(writeFileAtomic(f, "\xEF\xBB\xBF" + std::string(Tgaz2::csvHeader) +
                                     "\r\n\"Glen \xC3\x86r\xC3\xB8\",1,2\r\n\"Caf\xE9 hill\",3,4\r\n\"M\xC3\xBCller\",5,6\r\n"));
  ASSERT_TRUE(g.importCsv(f));
  TStringList& l = g.list();
  ASSERT_EQ(l.count(), 3);
  EXPECT_TRUE(g.find("Glen \u00C6r\u00F8"));
  EXPECT_EQ(g.x(), 1);
  EXPECT_TRUE(g.find("Caf\u00E9 hill"));
  EXPECT_EQ(g.x(), 3);
  EXPECT_TRUE(g.find("M\u00FCller"));
  EXPECT_EQ(g.x(), 5);
}

TEST_F(GazTest, VersionTwoViews) {
  TStringList lines;
  lines.setText(
      "[view]\n"
      "spacing multiply=2\n"
      "north=1000,2000,0,0,1000,1000,0,1.7,40,25000,0,0\n"
      "tilted=1000,2000,0,0,0,2000,0,2,30,10000,500,600,5,800,1.5\n"
      "last view point=300,400,0,0,200,400,0,4,50,20000,0,0,0\n");
  TQVini ini(lines);
  Tgaz2 g(*db, "viewpoints");
  g.importFromVersion2(ini, "view");
  // "last view point" is the live view, not a named one
  std::vector<std::string> live = row("viewpoints", "current location");
  EXPECT_EQ(live[1], "300.0");
  EXPECT_EQ(live[4], "200.0");
  EXPECT_EQ(live[3], "20000.0");
  EXPECT_EQ(live[6], "4.0");
  EXPECT_EQ(live[7], "50.0");
  EXPECT_EQ(live[8], "90.0");
  EXPECT_FALSE(g.find("last view point"));
  EXPECT_FALSE(g.find("spacing multiply"));
  ASSERT_TRUE(g.find("north"));
  EXPECT_EQ(g.x(), 1000);
  EXPECT_EQ(g.y(), 2000);
  EXPECT_NEAR(g.bearing(), 0, 1e-9);
  EXPECT_EQ(g.tilt(), 0);
  EXPECT_EQ(g.range(), 5000);
  EXPECT_EQ(g.aspect(), 2);
  EXPECT_NEAR(g.alt(), 1.7, 1e-9);
  ASSERT_TRUE(g.find("tilted"));
  EXPECT_EQ(g.x(), 500);
  EXPECT_EQ(g.y(), 600);
  EXPECT_NEAR(g.bearing(), 90, 1e-9);   // from the target before items 11 and 12
  EXPECT_EQ(g.tilt(), 5);
  EXPECT_EQ(g.range(), 800);
  EXPECT_NEAR(g.aspect(), 1.5, 1e-9);
  EXPECT_EQ(row("viewpoints", "current location")[1], "500.0");   // find made "tilted" live
}

TEST(ViewHistory, AddsDropsForwardEntriesAndSteps) {
  TviewList h;
  EXPECT_EQ(h.index(), -1);
  EXPECT_EQ((std::vector<double>{h.x(), h.scale(), h.fov(), h.bearing(), h.altitude(), h.aspect(), h.range()}),
            (std::vector<double>{0, 10000, 35, 0, 3, 3, 0}));
  h.add(1, 1, 100);
  h.add(1, 1, 100);
  EXPECT_EQ(h.count(), 1);
  h.add(2, 2, 100);
  h.add(3, 3, 100);
  h.setIndex(0);
  EXPECT_EQ(h.x(), 1);
  h.add(4, 4, 100);
  ASSERT_EQ(h.count(), 2);
  EXPECT_EQ(h.index(), 1);
  EXPECT_EQ(h.a[0].x, 1);
  EXPECT_EQ(h.a[1].x, 4);
  EXPECT_TRUE(h.goBack());
  EXPECT_FALSE(h.goBack());
  EXPECT_TRUE(h.goForward());
  EXPECT_FALSE(h.goForward());
  h.setbearing(45);
  EXPECT_EQ(h.a[1].bearing, 45);
  h.clear();
  EXPECT_EQ(h.index(), -1);
  EXPECT_EQ(h.cur.bearing, 45);
  // after clearing, the next view starts the history again at its first place
  h.add(5, 5, 100);
  EXPECT_EQ(h.index(), 0);
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.x(), 5);
}

}  // namespace
