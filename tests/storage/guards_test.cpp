// Storage that refuses or mends on purpose: numbers written with a point whatever the user's
// separator, table rebuilds that would lose rows, copies of notes gone from the disk, entries
// without a file name, and work still open when the program ends.
#include "db_fixture.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataLink.h"
#include "tables/r_Table2.h"
#include "tables/r_dataTable.h"
#include "controls/r_edit_scroll.h"
#include "table_fixture.h"
#include "vector/r_Dra.h"
#include "storage/r_liteRead.h"
#include "storage/r_notes.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "storage/r_sqlite_end.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class StorageGuards : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    os->setconfig(tmp.path() + "config/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override {
    recent2.reset();
    finalizeServices();
  }
  // a user who writes 2,5 for two and a half and 1.000 for a thousand
  void commaDecimals() {
    os->UKformatDecimals = false;
    os->decimalseparator = ',';
    os->thousandseparator = '.';
  }
  TempFolder tmp;
};

}  // namespace

TEST_F(StorageGuards, NumbersKeptAsTextOrInDbaseFilesTakeAPointWhateverTheUsersSeparator) {
  commaDecimals();
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (v TEXT, h DOUBLE)"));
  {
    TliteRead r(&d.db, "t");
    r.getnamed("v")->setd(2.5);
    r.getnamed("h")->sets("7.25");
    ASSERT_TRUE(r.insertNew());
  }
  EXPECT_EQ(d.db.getstr("SELECT v FROM t").find(','), std::string::npos) << d.db.getstr("SELECT v FROM t");
  EXPECT_EQ(d.db.getstr("SELECT quote(h) FROM t"), "7.25");
  ASSERT_TRUE(d.db.ExecSQL("UPDATE t SET v = '1.5'"));
  TliteRead r(&d.db, "t");
  ASSERT_TRUE(r.StartRead("", ""));
  ASSERT_TRUE(r.nextRow());
  EXPECT_DOUBLE_EQ(r.getnamed("v")->getd(), 1.5);

  TdbfMake make;
  make.add("V", 'N', 8, 2);
  make.add("T", 'C', 8, 0);
  const std::string f = tmp.file("n.dbf");
  ASSERT_TRUE(make.save(f));
  {
    Tdbf t;
    t.setfname(f);
    t.addrow();
    ASSERT_TRUE(t.setDoubleValue(0, 0, 2.5));
    ASSERT_TRUE(t.setStringValue(1, 0, "3.75"));
    ASSERT_TRUE(t.AmendColumn(1, ftFloat, "T", 2, 9));   // text to number, an amended field
  }
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  EXPECT_NE(bytes.find("     2.50     3.75"), std::string::npos) << bytes.substr(bytes.size() - 20);
}

TEST_F(StorageGuards, TableRebuildsThatWouldLoseRowsAreRefused) {
  Db d;
  d.db.suppressErrorMessages = true;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a TEXT, b INTEGER)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES ('oak', 1), ('ash', 2)"));
  const std::string before = d.db.TableCreationStr("t");
  struct Case {
    const char* what;
    bool (*change)(TliteDB&);
  } cases[] = {
      {"a column of a name the table has", [](TliteDB& db) { return db.insertField("t", "A", ftString, 0, "", 0); }},
      {"every column dropped", [](TliteDB& db) { return db.DeleteColumns("t", "a|b"); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.change(d.db)) << c.what;
    EXPECT_EQ(d.db.TableCreationStr("t"), before) << c.what;
    EXPECT_EQ(d.count("t"), 2) << c.what;
    EXPECT_EQ(d.db.getstr("SELECT group_concat(a || b, ',') FROM t"), "oak1,ash2") << c.what;
  }
}

TEST_F(StorageGuards, ANoteCopyIsExtractedOnceAndItsPathRemembered) {
  Tnotes n;
  const std::string plan = tmp.file("plan.txt");
  ASSERT_TRUE(writeFileAtomic(plan, "plan bytes"));
  ASSERT_TRUE(n.add(plan));
  const std::string copy = n.getfname("plan.txt");
  ASSERT_FALSE(copy.empty());
  std::string bytes;
  ASSERT_TRUE(readFileBytes(copy, bytes));
  EXPECT_EQ(bytes, "plan bytes");
  ASSERT_TRUE(deleteFile(copy));
  // later requests hand out the remembered path without extracting again
  EXPECT_EQ(n.getfname("plan.txt"), copy);
  EXPECT_FALSE(fileExists(copy));
}

// such a line is imported as an entry like any other; no listing shows it
TEST_F(StorageGuards, AnOldRecentLineWithoutAFileNameIsAnEntryNeverListed) {
  const std::string kept = tmp.file("wood.shp");
  ASSERT_TRUE(writeFileAtomic(kept, "x"));
  ASSERT_TRUE(writeFileAtomic(os->configdir() + Tos::ExtractFilePrefix(programFile()) + "-recent.ini",
                              "[files]\n" + kept + "=2026-12-01 10:00:00\n=2026-12-02 10:00:00\n [x]=2026-12-03 10:00:00\n"));
  recent2 = std::make_unique<Trecent2>();
  TStringList list;
  bSet every;
  for (int c = 0; c < 256; ++c) every.set(c);
  ASSERT_TRUE(recent2->getRecent(every, list));
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list[0], kept);
  recent2.reset();
  TliteDB db;
  db.setfile(r_settings::configDatabase("recent.db"));
  EXPECT_EQ(db.GetRowCount("files"), 3);
  EXPECT_EQ(db.getstr("SELECT `table` FROM files WHERE name = '' ORDER BY ROWID DESC"), "x");
}

// Work still open in a transaction when the program ends is committed, not rolled back: the
// end of the program runs in a child process, and the parent reads the file after.
TEST_F(StorageGuards, ATransactionOpenAtProgramEndIsCommitted) {
  // (the child is a fork of this process: it shares the temporary folder)
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string f = tmp.file("open.db");
  {
    TliteDB db;
    db.setfile(f);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (a TEXT)"));
  }
  EXPECT_EXIT(
      {
        auto* db = new TliteDB;   // a store freed only after the binding, as at program end
        db->setfile(f);
        db->beginUpdate();
        db->ExecSQL("INSERT INTO t VALUES ('planted')");
        finalizeSqlite();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  TliteDB db;
  db.setfile(f);
  EXPECT_EQ(db.getstr("SELECT group_concat(a) FROM t"), "planted");
}

TEST_F(StorageGuards, CellsOutsideATableTakeNothing) {
  const std::string csv = tmp.file("a.csv");
  ASSERT_TRUE(writeFileAtomic(csv, "name,v\r\noak,1\r\nash,2\r\n"));
  const std::string lite = tmp.file("d.db");
  {
    TliteDB db;
    db.setfile(lite);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (name TEXT, v DOUBLE)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('oak', 1), ('ash', 2)"));
  }
  const std::pair<int, int32_t> outside[] = {{0, -1}, {0, 2}, {0, 1000}, {-1, 0}, {2, 0}, {50, 1}};
  for (const std::string& file : {csv, lite}) {
    Tdata d;
    d.setname(file);
    if (file == lite) d.setTable("t");
    ASSERT_EQ(d.records(), 2) << file;
    auto cells = [&] { return d.getRawItem(0, 0) + d.getRawItem(1, 0) + d.getRawItem(0, 1) + d.getRawItem(1, 1); };
    const std::string before = cells();
    ASSERT_NE(before, "");
    for (const auto& [col, row] : outside) {
      // a write anywhere outside fails, is logged and writes nothing (reads are only ever asked
      // for cells of the table)
      d.setrawitem(col, row, "9");
      EXPECT_EQ(cells(), before) << file << " " << col << "," << row;
      EXPECT_EQ(d.records(), 2) << file << " " << col << "," << row;
    }
  }
}

TEST_F(StorageGuards, AnSqliteTableSavedAsDbaseKeepsCommasInsideItsCells) {
  const std::string lite = tmp.file("d.db");
  {
    TliteDB db;
    db.setfile(lite);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (name TEXT, pic BLOB, h DOUBLE)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('oak, old', x'00', 12.5), ('ash', NULL, 3)"));
  }
  Tdata d;
  d.setname(lite);
  d.setTable("t");
  ASSERT_EQ(d.records(), 2);
  const std::string f = tmp.file("t.dbf");
  ASSERT_TRUE(d.saveAs(f));
  Tdbf t;
  t.setfname(f);
  ASSERT_EQ(t.cols(), 2);   // the blob column has no dBase form
  ASSERT_EQ(t.records(), 2);
  EXPECT_EQ(t.getString(0, 0), "oak, old");
  EXPECT_EQ(std::stod(t.getString(1, 0)), 12.5);
  EXPECT_EQ(t.getString(0, 1), "ash");
}

// A link's field options leave the group's section of the program's settings and are written
// into the group's section of the project's ini, beside what it held.
TEST_F(StorageGuards, ALinksFieldOptionsLeaveTheSettingsAndJoinTheProjectsIni) {
  const std::string csv = tmp.file("plots.csv");
  ASSERT_TRUE(writeFileAtomic(csv, "code,owner\r\nA1,Smith\r\n"));
  recent = std::make_unique<Trecent>();   // the program's settings, beside the project's ini
  ASSERT_NE(recent->dataIni, nullptr);
  recent->dataIni->writestring("layer 1", "field:QV:5", "yes");
  recent->dataIni->writestring("layer 1", "kept", "1");
  TdataLinkLite link;
  link.loadFromStr("file=" + csv + ",ext field=code,field=plot");
  TQVini ini(tmp.file("project.ini"));
  ini.writestring("layer 1", "field:QV:7", "yes");
  link.fieldOptions->add("QV:3=yes");
  Tcolumns cols;
  link.saveToIni("layer 1", ini, cols);
  EXPECT_EQ(recent->dataIni->readString("layer 1", "field:QV:5", "gone"), "gone");
  EXPECT_EQ(recent->dataIni->readString("layer 1", "kept", "gone"), "1");
  EXPECT_EQ(ini.readString("layer 1", "field:QV:7", "gone"), "yes");
  EXPECT_EQ(ini.readString("layer 1", "field:QV:3", "gone"), "yes");
  recent.reset();
}

namespace {
class GridGuards : public TableTest {
protected:
  void TearDown() override {
    panel.reset();
    list.reset();
    TableTest::TearDown();
  }
  std::unique_ptr<TdataTable> panel;
  std::unique_ptr<TgobArray> list;
};
}  // namespace

// A view scrolled to the end of the rows comes back within them when fewer are shown.
TEST_F(GridGuards, AViewPastTheLastRowComesBackWhenRowsGo) {
  panel = std::make_unique<TdataTable>(form.get());
  panel->setBounds(0, 0, 300, 400);
  list = std::make_unique<TgobArray>();
  list->addColumn("n", "0", ftInteger);
  for (int i = 0; i < 80; ++i) list->getItem(list->addPoint(i, i))->setcol(0, std::to_string(i));
  panel->setg(list.get());
  waitFor([&] { return !panel->grid()->redrawTimer; });
  Application.processMessages();
  TQVgrid* g = panel->grid();
  ASSERT_TRUE(g->vscroll->isEnabled());
  const int page = static_cast<int>(g->vscroll->pageSize);
  ASSERT_LT(page, 40);
  struct Step {
    int below, highestTop;
  } steps[] = {{40, 40 - page}, {3, 0}};
  for (const Step& s : steps) {
    panel->clearFilters();
    TdataFilterItem* f = panel->filter()->add(0);
    f->op = 13;   // less than
    f->iValue = s.below;
    panel->filter()->search();
    ASSERT_EQ(panel->data()->DisplayedRecords(), s.below);
    panel->tb->setRows(s.below);   // as the panel's filter command shows the rows found
    g->toprow = 80 - page;   // still scrolled down to the end of all the rows
    panel->refreshColumns();
    EXPECT_GE(g->toprow, 0) << s.below;
    EXPECT_LE(g->toprow, s.highestTop) << s.below;
  }
}

// A logical cell with no value shows neither the tick nor the cross.
TEST_F(GridGuards, AnEmptyLogicalShowsNoMark) {
  panel = std::make_unique<TdataTable>(form.get());
  panel->setBounds(0, 0, 500, 300);
  list = std::make_unique<TgobArray>();
  list->addColumn("felled", "", ftBoolean);
  for (const char* v : {"T", "", "F"}) list->getItem(list->addPoint(1, 1))->setcol(0, v);
  panel->setg(list.get());
  waitFor([&] { return !panel->grid()->redrawTimer; });
  TQVgrid* g = panel->grid();
  int shown = -1;
  for (int i = 0; i < panel->visibleColumns()->count(); ++i)
    if (panel->visibleColumns()->getitem(i)->name == "felled") shown = i;
  ASSERT_GE(shown, 0);
  g->scrollIntoView(shown, 0);
  g->wantDelay = false;
  g->redraw();
  Application.processMessages();
  panel->repaint();
  const TDIBSection shot = Application.grab(panel.get());
  ASSERT_FALSE(shot.empty());
  const TPoint origin = panel->clientToScreen(TPoint{0, 0});
  // pixels of the cell leaning to red (the cross) or to green (the tick)
  auto marks = [&](int row) {
    TRect box;
    EXPECT_TRUE(g->getCellRect(box, shown, row));
    const TPoint at = g->clientToScreen(TPoint{box.left, box.top});
    int red = 0, green = 0;
    for (int y = 0; y < box.height(); ++y)
      for (int x = 0; x < box.width(); ++x) {
        const TColor p = shot.pixel(at.x - origin.x + x, at.y - origin.y + y);
        const int r = GetRValue(p), gr = GetGValue(p), b = GetBValue(p);
        if (r > gr + 40 && r > b + 40) ++red;
        if (gr > r + 40 && gr > b + 40) ++green;
      }
    return std::pair{red, green};
  };
  EXPECT_GT(marks(0).second, 0);   // true: the tick
  EXPECT_GT(marks(2).first, 0);    // false: the cross
  EXPECT_EQ(marks(1), (std::pair{0, 0}));
}
