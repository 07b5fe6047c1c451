#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tables/r_dataBase.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>


namespace {

class Model : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override { finalizeServices(); }
  std::string bytesOf(const std::string& f) {
    std::string b;
    readFileBytes(f, b);
    return b;
  }
  TempFolder tmp;
};

TEST_F(Model, CsvAndDbaseEditsReachTheirFilesOnlyWhenAsked) {
  std::string csvFile = tmp.file("a.csv");
  writeFileAtomic(csvFile, "name,v\r\noak,1.125\r\nash,2\r\n");
  Tdata d;
  d.setname(csvFile);
  ASSERT_EQ(d.filetype(), dkCsv);
  ASSERT_EQ(d.records(), 2);
  d.setrawitem(0, 1, "elm, \"wych\"");
  EXPECT_TRUE(d.changed());
  ASSERT_TRUE(d.addColumn(ftString, "note", "x"));
  std::string other = tmp.file("b.csv");
  ASSERT_TRUE(d.updateOriginal(other));
  EXPECT_FALSE(d.changed());
  EXPECT_EQ(bytesOf(csvFile), "name,v\r\noak,1.125\r\nash,2\r\n");
  EXPECT_EQ(bytesOf(other), "\"name\",\"v\",\"note\"\r\n\"oak\",1.125,\"x\"\r\n\"elm, \"\"wych\"\"\",2.000,\"x\"\r\n");

  // a dBase table that says its code page: its texts read as written, and a failed write
  // back keeps the edits
  std::string dbfFile = tmp.file("t.dbf");
  {
    TdbfMake make;
    make.add("NAME", 'C', 10, 0);
    ASSERT_TRUE(make.save(dbfFile));
    writeFileAtomic(changeFileExt(dbfFile, ".cpg"), "1252");
    Tdbf t;
    t.setfname(dbfFile);
    t.addrow();
  }
  {
    // the cell holds "café" in Windows-1252
    std::string b = bytesOf(dbfFile);
    size_t at = b.size() - 10 - (b.back() == '\x1A' ? 1 : 0);
    b.replace(at, 4, "caf\xE9");
    writeFileAtomic(dbfFile, b);
  }
  d.setname(dbfFile);
  ASSERT_EQ(d.filetype(), dkDbase);
  EXPECT_EQ(d.getRawItem(0, 0), "caf\xC3\xA9");
  d.setrawitem(0, 0, "yew");
  // a target that cannot be replaced: a folder of that name
  std::string blocked = tmp.file("blocked.dbf");
  forceDirectories(blocked + "/inside");
  EXPECT_FALSE(d.updateOriginal(blocked));
  EXPECT_TRUE(d.changed());
  EXPECT_TRUE(directoryExists(blocked + "/inside"));
  ASSERT_TRUE(d.updateOriginal());
  EXPECT_FALSE(d.changed());
  Tdbf back;
  back.setfname(dbfFile);
  EXPECT_EQ(back.getString(0, 0), "yew");

  // an object list handed to the model is written to the file named, even with no object in it
  TgobArray none;
  d.setg(&none);
  const std::string draFile = tmp.file("none.dra");
  ASSERT_TRUE(d.updateOriginal(draFile));
  EXPECT_TRUE(fileExists(draFile));
  EXPECT_FALSE(d.changed());
}

// What goes into the number fields of a dBase table, of a CSV file's working table and of an
// SQLite table: numbers that fit, and nothing else; a refused cell keeps its value and is
// named in one report.
TEST_F(Model, numberFieldsTakeNumbersThatFitAndNameTheCellsTheyRefuse) {
  const std::string dbfFile = tmp.file("n.dbf");
  {
    TdbfMake make;
    make.add("NAME", 'C', 10, 0);
    make.add("STEMS", 'N', 4, 0);
    make.add("HA", 'N', 6, 2);
    ASSERT_TRUE(make.save(dbfFile));
    Tdbf t;
    t.setfname(dbfFile);
    t.addrow();
    t.setStringValue(1, 0, "12");
    t.setStringValue(2, 0, "1.50");
  }
  const std::string csvFile = tmp.file("n.csv");
  writeFileAtomic(csvFile, "NAME,STEMS,HA\r\noak,12,1.50\r\n");
  const std::string dbFile = tmp.file("n.db");
  {
    TliteDB db;
    db.setfile(dbFile);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (NAME TEXT, STEMS INTEGER, HA DOUBLE)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('oak', 12, 1.5)"));
  }
  struct Case {
    int col;
    const char* typed;
    const char* stored;     // what the cell reads afterwards ("" for the value it had)
    const char* report;     // part of the report, "" when nothing is refused
    bool widthsMatter;      // the row is about the dBase table's narrow fields
  };
  const std::vector<Case> cases = {
      {1, "345", "345", "", false},
      {1, "", "", "", false},
      {2, "2.25", "2.25", "", false},
      {1, "a dozen", "", "Only numbers go into number columns; these cells were left as they were: STEMS row 1.", false},
      // a decimal comma is taken, and stored as every reader of the file expects it
      {2, "1,5", "1.5", "", false},
      {2, "1.5.2", "", "Only numbers go into number columns; these cells were left as they were: HA row 1.", false},
      {1, "12345", "", "Numbers wider than their fields would be cut into other numbers; these cells were left as they "
                       "were: STEMS row 1 (4 wide).", true},
      {2, "1234.567", "", "these cells were left as they were: HA row 1 (6 wide).", true},
      // longer than the field but the same number at the field's decimals
      {2, "3.500000", "3.50", "", true},
      {0, "a dozen", "a dozen", "", false},
  };
  for (const char* file : {"n.dbf", "n.csv", "n.db"}) {
    const bool dbase = std::string(file) != "n.db";
    for (const Case& c : cases) {
      // the working table of a CSV file and an SQLite table have no narrow fields
      if (c.widthsMatter && std::string(file) != "n.dbf") continue;
      SCOPED_TRACE(std::string(file) + " column " + std::to_string(c.col) + " typed \"" + c.typed + "\"");
      Tdata d;
      d.setname(tmp.file(file));
      if (!dbase) d.setTable("t");
      ASSERT_EQ(d.records(), 1);
      const std::string before = d.getRawItem(c.col, 0);
      d.setrawitem(c.col, 0, c.typed);
      // a cell write marks the table changed, a refused one too
      EXPECT_TRUE(d.changed());
      const std::string report = d.takeRefusedReport();
      if (*c.report) {
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        EXPECT_EQ(d.getRawItem(c.col, 0), before) << "a refused cell keeps its value";
      } else {
        EXPECT_EQ(report, "");
        const std::string got = d.getRawItem(c.col, 0);
        if (c.col > 0) { EXPECT_EQ(got.find(','), std::string::npos) << "numbers are stored with a point: " << got; }
        double a = 0, b = 0;
        if (c.col > 0 && Tos::StrToDoubleUK(got, a) && Tos::StrToDoubleUK(c.stored, b)) EXPECT_EQ(a, b) << got;
        else EXPECT_EQ(got, c.stored);
      }
      EXPECT_EQ(d.takeRefusedReport(), "") << "the report clears its cells";
    }
  }
  // several refusals of both kinds in one report
  Tdata d;
  d.setname(dbfFile);
  d.setrawitem(1, 0, "x");
  d.setrawitem(1, 0, "99999");
  d.setrawitem(2, 0, "y");
  EXPECT_EQ(d.takeRefusedReport(),
            "Only numbers go into number columns; these cells were left as they were: STEMS row 1, HA row 1. Numbers "
            "wider than their fields would be cut into other numbers; these cells were left as they were: STEMS row 1 "
            "(4 wide).");
}

TEST_F(Model, SourcesThatDidNotOpenAnswerEmpty) {
  // the CSV reader's failure to read its file reaches the caller; the model is left empty
  const struct {
    const char* name;
    bool raises;
  } cases[] = {{"missing.csv", true}, {"missing.dbf", false}, {"missing.xlsx", false}, {"missing.db", false}, {"plain.txt", false}};
  for (const auto& [name, raises] : cases) {
    Tdata d;
    if (raises) EXPECT_THROW(d.setname(tmp.file(name)), EFOpenError) << name;
    else d.setname(tmp.file(name));
    EXPECT_EQ(d.records(), 0) << name;
    d.swapRows(0, 1);
    d.insertRow(0);
    d.insertRowAsCopy(0);
    EXPECT_EQ(d.addrow(), -1) << name;
    EXPECT_FALSE(d.deleteRow(0));
    EXPECT_FALSE(d.InsertColumn(-1, ftString, "x", ""));
    EXPECT_FALSE(d.DeleteColumn(0));
    EXPECT_FALSE(d.RenameColumn(0, "y"));
    EXPECT_FALSE(d.saveAs(tmp.file("out.csv")));
    EXPECT_EQ(d.getRawItem(0, 0), "");
  }
}

TEST_F(Model, SqliteRowsAndColumnsFollowTheRowIdOrder) {
  std::string file = tmp.file("d.db");
  {
    TliteDB db;
    db.setfile(file);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE `t'1` (name TEXT, h DOUBLE, pic BLOB)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO `t'1` VALUES ('a', 1, x'00'), ('b', 2, NULL), ('c', 3, NULL)"));
  }
  Tdata d;
  EXPECT_FALSE(d.sqlLiteOpen(tmp.file("nothing.db")));
  d.setname(file);
  ASSERT_EQ(d.filetype(), dkSqlite);
  EXPECT_EQ(d.records(), 0);
  d.setTable("t'1");
  ASSERT_EQ(d.records(), 3);
  EXPECT_EQ(d.getRawItem(0, 2), "c");
  EXPECT_EQ(d.addrow(), 3);
  d.insertRow(1);
  EXPECT_EQ(d.getRawItem(0, 2), "b");
  EXPECT_EQ(d.getRawItem(0, 1), "");
  d.deleteRows({4, 1});
  ASSERT_EQ(d.records(), 3);
  EXPECT_EQ(d.rowFromValue(0, "C"), -1);
  EXPECT_EQ(d.rowFromValue(0, "c"), 2);

  EXPECT_FALSE(d.InsertColumn(3, ftInteger, "n", "5"));
  ASSERT_TRUE(d.InsertColumn(0, ftInteger, "n", "5"));
  EXPECT_EQ(d.getRawItem(0, 0), "5");
  ASSERT_TRUE(d.RenameColumn(1, "nm"));
  EXPECT_EQ(d.columns()->getName(1), "nm");
  EXPECT_EQ(d.getRawItem(1, 2), "c");
  EXPECT_FALSE(d.DeleteColumn(9));

  TdataFilter f(&d);
  d.setFilter(&f);
  f.SortSelection(1, false, false);
  EXPECT_EQ(d.getitem(1, 0), "c");
  EXPECT_EQ(d.trueRow(-1), -1);
  EXPECT_EQ(d.trueRow(d.DisplayedRecords()), -1);

  std::string csvFile = tmp.file("out.csv");
  ASSERT_TRUE(d.saveAs(csvFile, {2, 0}));
  EXPECT_EQ(bytesOf(csvFile), "\"n\",\"nm\",\"h\"\r\n5,\"a\",1.0\r\n5,\"c\",3.0\r\n");
  // a value holding a comma and double quotes reaches a dBase copy whole
  d.setrawitem(1, 1, "oak, \"big\"");
  std::string dbfFile = tmp.file("out.dbf");
  ASSERT_TRUE(d.saveAs(dbfFile));
  Tdbf t;
  t.setfname(dbfFile);
  ASSERT_EQ(t.cols(), 3);
  EXPECT_EQ(t.ColumnName(1), "NM");
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.getString(1, 2), "c");
  EXPECT_EQ(t.getString(1, 1), "oak, \"big\"");
  EXPECT_FALSE(d.saveAs(tmp.file("out.xyz")));

  // row ids past 2^31 still address their rows
  ASSERT_TRUE(d.sqlite()->ExecSQL("CREATE TABLE far (v TEXT)"));
  ASSERT_TRUE(d.sqlite()->ExecSQL("INSERT INTO far (ROWID, v) VALUES (1099511627776, 'far'), (1, 'near')"));
  d.setFilter(nullptr);
  d.setTable("far");
  ASSERT_EQ(d.records(), 2);
  const int32_t farRow = d.rowFromValue(0, "far");
  ASSERT_GE(farRow, 0);
  d.setrawitem(0, farRow, "moved");
  EXPECT_EQ(d.sqlite()->getstr("SELECT v FROM far WHERE ROWID = 1099511627776"), "moved");
  // a write to a row the table does not hold fails (logged) and writes nothing, yet counts as a change
  d.setchanged(false);
  d.setrawitem(0, d.records(), "lost");
  EXPECT_TRUE(d.changed());
  EXPECT_EQ(d.sqlite()->getstr("SELECT count(*) FROM far WHERE v = 'lost'"), "0");
  ASSERT_TRUE(d.saveAs(csvFile, {farRow}));
  EXPECT_EQ(bytesOf(csvFile), "\"v\"\r\n\"moved\"\r\n");
  // and exchange and copy their contents like any other row
  ASSERT_EQ(farRow, 1);
  d.swapRows(0, 1);
  EXPECT_EQ(d.getRawItem(0, 0), "moved");
  EXPECT_EQ(d.sqlite()->getstr("SELECT v FROM far WHERE ROWID = 1099511627776"), "near");
  d.insertRowAsCopy(0);
  ASSERT_EQ(d.records(), 3);
  EXPECT_EQ((std::vector<std::string>{d.getRawItem(0, 0), d.getRawItem(0, 1), d.getRawItem(0, 2)}),
            (std::vector<std::string>{"moved", "moved", "near"}));
}

// Moving and dropping columns in each kind of source: the cells follow their column, and
// only the single moves and the single drop mark the table changed.
TEST_F(Model, ColumnsMoveAndDropInEverySource) {
  const std::string csvFile = tmp.file("c.csv");
  writeFileAtomic(csvFile, "a,b,c\r\n1,2,3\r\n");
  const std::string dbfFile = tmp.file("c.dbf");
  {
    TdbfMake make;
    for (const char* n : {"A", "B", "C"}) make.add(n, 'C', 4, 0);
    ASSERT_TRUE(make.save(dbfFile));
    Tdbf t;
    t.setfname(dbfFile);
    t.addrow();
    t.setStringValue(0, 0, "1");
    t.setStringValue(1, 0, "2");
    t.setStringValue(2, 0, "3");
  }
  const std::string dbFile = tmp.file("c.db");
  {
    TliteDB db;
    db.setfile(dbFile);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (a TEXT, b TEXT, c TEXT)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES ('1', '2', '3')"));
  }
  for (const std::string& file : {csvFile, dbfFile, dbFile}) {
    SCOPED_TRACE(file);
    Tdata d;
    d.setname(file);
    if (d.filetype() == dkSqlite) d.setTable("t");
    ASSERT_EQ(d.columns()->getcount(), 3);
    auto row = [&d] {
      std::string s;
      for (int c = 0; c < d.columns()->getcount(); ++c) s += d.getRawItem(c, 0);
      return s;
    };
    ASSERT_EQ(row(), "123");
    EXPECT_FALSE(d.swapColumns(-1, 0));
    EXPECT_TRUE(d.swapColumns(0, 2));
    EXPECT_EQ(row(), "321");
    EXPECT_FALSE(d.changed());   // a swap leaves the flag alone
    EXPECT_FALSE(d.MoveColumnLeft(0));
    EXPECT_FALSE(d.changed());
    EXPECT_TRUE(d.MoveColumnLeft(1));
    EXPECT_EQ(row(), "231");
    EXPECT_TRUE(d.changed());
    // the names go with their cells
    auto names = [&d] {
      std::string s;
      for (int c = 0; c < d.columns()->getcount(); ++c)
        for (char ch : d.columns()->getitem(c)->name) s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    };
    EXPECT_EQ(names(), "bca");
    EXPECT_FALSE(d.MoveColumnRight(2));
    EXPECT_FALSE(d.changed());   // the flag takes the failed move's result
    EXPECT_TRUE(d.MoveColumnRight(0));
    EXPECT_EQ(row(), "321");
    EXPECT_EQ(names(), "cba");
    EXPECT_FALSE(d.DeleteColumns({}));
    EXPECT_TRUE(d.DeleteColumns({2, 0}));
    EXPECT_EQ(d.columns()->getcount(), 1);
    EXPECT_EQ(row(), "2");
    // a new column's default reaches the rows of every source
    ASSERT_TRUE(d.InsertColumn(-1, ftString, "kind", "oak"));
    EXPECT_EQ(row(), "2oak");
  }
}

// Filters and sorts read an SQLite table a column at a time; the cells must be those a single
// cell read gives, in the model's row order, whatever order the row ids are in.
TEST_F(Model, SqliteColumnPassesReadTheCellsOneReadGives) {
  std::string file = tmp.file("p.db");
  {
    TliteDB db;
    db.setfile(file);
    ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (name TEXT, h DOUBLE, pic BLOB)"));
    ASSERT_TRUE(db.ExecSQL("INSERT INTO t (ROWID, name, h, pic) VALUES (9, 'oak', 2.5, x'00'), (3, NULL, 1, 'text'), "
                           "(5, 'ash', NULL, NULL), (7, 'holm oak', 4, NULL)"));
  }
  Tdata d;
  d.setname(file);
  d.setTable("t");
  d.insertRow(1);   // moves row ids about
  ASSERT_EQ(d.records(), 5);
  std::vector<std::string> single;
  for (int32_t r = 0; r < d.records(); ++r)
    for (int c = 0; c < 3; ++c) single.push_back(d.getRawItem(c, r));
  {
    TcolumnPass pass(&d);
    TcolumnPass inner(&d);
    std::vector<std::string> passed;
    for (int32_t r = 0; r < d.records(); ++r)
      for (int c = 0; c < 3; ++c) passed.push_back(d.getRawItem(c, r));
    EXPECT_EQ(passed, single);
  }
  // after the pass a write is seen again
  d.setrawitem(0, 0, "elm");
  EXPECT_EQ(d.getRawItem(0, 0), "elm");
  TdataFilter f(&d);
  TdataFilterItem* text = f.add(0);
  text->op = 1;
  text->strValue = "oak";
  f.search();
  f.SortSelection(1, false, true);
  ASSERT_EQ(f.selected().size(), 2u);
  EXPECT_EQ(d.getRawItem(0, f.selected()[0]), "holm oak");
  EXPECT_EQ(d.getRawItem(0, f.selected()[1]), "oak");

  // a CSV table's working dBase copy, read in blocks
  std::string csvFile = tmp.file("c.csv");
  std::string rows = "name,n,when\r\n";
  for (int i = 0; i < 3000; ++i) rows += "tree " + std::to_string(i) + "," + std::to_string(i % 7) + ",2024-03-0" + std::to_string(1 + i % 9) + "\r\n";
  writeFileAtomic(csvFile, rows);
  Tdata c;
  c.setname(csvFile);
  ASSERT_EQ(c.records(), 3000);
  std::vector<std::string> one, block;
  for (int32_t r = 0; r < c.records(); ++r)
    for (int k = 0; k < 3; ++k) one.push_back(c.getRawItem(k, r));
  {
    TcolumnPass pass(&c);
    for (int32_t r = 0; r < c.records(); ++r)
      for (int k = 0; k < 3; ++k) block.push_back(c.getRawItem(k, r));
  }
  EXPECT_EQ(block, one);
  EXPECT_EQ(one[3 * 2999], "tree 2999");
}

class Filter : public Model {
protected:
  void SetUp() override {
    Model::SetUp();
    std::string f = tmp.file("s.csv");
    writeFileAtomic(f, "name,n,when\nabab,6,2024-03-01\nb,5,\nA,5,2024 March 2\nab,10,45000\n");
    d.setname(f);
    filter.setData(&d);
    d.setFilter(&filter);
  }
  TiList rowsWhere(int col, int op, const std::string& s, int32_t i = 0, int type = 0) {
    filter.clearFilterOnly();
    TdataFilterItem* c = filter.add(col);
    c->op = op;
    c->strValue = s;
    c->iValue = i;
    if (type) {
      c->ftType = type;
      c->dValue = 45351;   // 29 February 2024
    }
    filter.search();
    return filter.selected();
  }
  Tdata d;
  TdataFilter filter;
};

TEST_F(Filter, ConditionsChooseRows) {
  ASSERT_EQ(d.records(), 4);
  struct Case {
    int col, op;
    const char* text;
    int32_t i;
    int type;
    TiList want;
  } cases[] = {
      {0, 1, "", 0, 0, {}},
      {0, 1, "b", 0, 0, {0, 1, 3}},
      {0, 3, "ab", 0, 0, {0, 3}},
      {0, 2, "a", 0, 0, {0, 3}},
      {0, 4, "a", 0, 0, {}},
      {1, 11, "", 5, 0, {0, 3}},
      {1, 14, "", 5, 0, {1, 2}},
      // dates: an empty cell fails whatever the operator; a year, month name and day reads
      {2, 11, "", 0, ftDate, {0, 2}},
      {2, 5, "", 0, ftDate, {0, 2, 3}},
      {2, 1, "", 0, ftDate, {0, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(rowsWhere(c.col, c.op, c.text, c.i, c.type), c.want) << c.col << " " << c.op;
  EXPECT_TRUE(filter.filtered());
  EXPECT_TRUE(filter.colIsFiltered(2));   // the last case's condition
  EXPECT_FALSE(filter.colIsFiltered(1));
  filter.selected().clear();
  filter.clearFilterOnCol(7);   // no condition there: the search still runs
  EXPECT_EQ(filter.selected(), (TiList{0, 2, 3}));
  filter.clearFilterOnCol(2);
  EXPECT_EQ(filter.selected(), (TiList{0, 1, 2, 3}));
  EXPECT_FALSE(filter.filtered());
}

// a year, month name and day that make no date are no date: every condition fails on them;
// a month name too short to read is no date either, and the search goes on past it
TEST_F(Filter, AnImpossibleDayIsNoDate) {
  const std::string f = tmp.file("d.csv");
  writeFileAtomic(f, "when\n2024 February 30\n2024 February 3\n2024 ab 3\n");
  d.setname(f);
  filter.setData(&d);
  EXPECT_EQ(rowsWhere(0, 5, "", 0, ftDate), (TiList{1}));
}

// numbers in a text column are stored with a point: they compare as such under a language
// whose decimal separator is a comma and whose thousands separator is a point
TEST_F(Filter, TextCellsHoldNumbersWithAPoint) {
  const std::string f = tmp.file("v.csv");
  writeFileAtomic(f, "v\n2.5\nx\n30\n");
  d.setname(f);
  filter.setData(&d);
  ASSERT_EQ(d.getcol(0)->datatype(), ftString);
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  EXPECT_EQ(rowsWhere(0, 11, "3"), (TiList{2}));
  os->decimalseparator = '.';
  os->thousandseparator = ',';
}

TEST_F(Filter, SortsAreStableAndTextWhenNotAllNumbers) {
  filter.SortSelection(1, true, true);
  EXPECT_EQ(filter.selected(), (TiList{1, 2, 0, 3}));
  filter.SortSelection(1, false, true);
  EXPECT_EQ(filter.selected(), (TiList{3, 0, 1, 2}));
  // a numeric sort of a text column holding a text falls back to a text sort
  filter.SortSelection(0, true, true);
  EXPECT_EQ(filter.selected(), (TiList{2, 3, 0, 1}));
  filter.SortSelection(0, false, false);
  EXPECT_EQ(filter.selected(), (TiList{1, 0, 3, 2}));
  EXPECT_EQ(d.getitem(0, 0), "b");
}

// A linked table's column is read at the row joined to each row: a row joined to none reads
// as an empty cell, in conditions and in sorts, whatever kind of table is linked.
TEST_F(Filter, RowsJoinedToNoLinkedRowReadAsEmptyCells) {
  TgobArray objects;
  objects.insertColumn(-1, "kind", "", ftString, 0);
  for (const char* kind : {"x", "y"}) {
    Tgob& o = *objects.getItem(objects.add(obPoint, Txyvalues{{0, 0}}));
    o.setcol(0, kind);
  }
  Tdata linked;
  linked.setg(&objects);
  filter.linked = &linked;
  filter.linkedRow = [](int32_t r) { return r < 2 ? r : -1; };
  TdataFilterItem* c = filter.add(0, &linked);
  c->op = 5;
  c->strValue = "x";
  filter.search();
  EXPECT_EQ(filter.selected(), (TiList{1, 2, 3}));
  filter.clearFilterAndSelectAll();
  filter.SortSelection(&linked, 0, false, false);
  EXPECT_EQ(filter.selected(), (TiList{1, 0, 3, 2}));
}

// Texts sort and are told apart in the language's order with letter case ignored, accented
// capitals included: a capital É sorts beside é, not after every small letter.
TEST_F(Filter, TextsSortAndAreDistinctWithLetterCaseIgnored) {
  const std::string f = tmp.file("w.csv");
  writeFileAtomic(f, "w\n\xC3\x89" "c\nad\n\xC3\xA9" "b\n\xC3\x89" "a\n\xC3\xA9" "C\n");
  d.setname(f);
  filter.setData(&d);
  ASSERT_EQ(d.getcol(0)->datatype(), ftString);
  filter.SortSelection(0, true, false);
  EXPECT_EQ(filter.selected(), (TiList{1, 3, 2, 0, 4}));   // texts equal but for case keep their order
  filter.SortSelection(0, false, false);
  EXPECT_EQ(filter.selected(), (TiList{4, 0, 2, 3, 1}));
  filter.clearFilterAndSelectAll();
  TStringList u;
  filter.getUniqueValues(0, u);
  EXPECT_EQ(u.commaText(), "ad,\xC3\x89" "a,\xC3\xA9" "b,\xC3\x89" "c");
}

// A date column sorts by the days its cells name, whatever form they are shown in; a cell
// that names no day comes first.
TEST_F(Model, DateColumnsSortByTheirDays) {
  const std::string dbfFile = tmp.file("dates.dbf");
  {
    TdbfMake make;
    make.add("WHEN", 'D', 8, 0);
    ASSERT_TRUE(make.save(dbfFile));
    Tdbf t;
    t.setfname(dbfFile);
    for (const char* v : {"20240401", "20240305", "", "20231201"}) t.setStringValue(0, t.addrow(), v);
  }
  Tdata d;
  d.setname(dbfFile);
  ASSERT_EQ(d.records(), 4);
  ASSERT_EQ(d.getRawItem(0, 0), "2024 April 01");
  TdataFilter filter;
  filter.setData(&d);
  d.setFilter(&filter);
  filter.SortSelection(0, true, true);
  EXPECT_EQ(filter.selected(), (TiList{2, 3, 1, 0}));
  filter.SortSelection(0, false, true);
  EXPECT_EQ(filter.selected(), (TiList{0, 1, 3, 2}));
}

TEST_F(Filter, SelectionOperations) {
  rowsWhere(1, 4, "", 5);
  filter.insertRow(2);
  EXPECT_EQ(filter.selected(), (TiList{1, 2, 3}));
  filter.insertRow(9);
  EXPECT_EQ(filter.selected(), (TiList{1, 2, 3, 9}));

  filter.setData(&d);
  filter.setAll(0, "[#+1]-[n]-[x]");
  EXPECT_EQ(d.getRawItem(0, 0), "1-6-[x]");
  EXPECT_EQ(d.getRawItem(0, 3), "4-10-[x]");
  double mn, mx;
  filter.getMinMax(1, mn, mx);
  EXPECT_EQ(mn, 5);
  EXPECT_EQ(mx, 10);
  TStringList u;
  filter.getUniqueValues(1, u);
  EXPECT_EQ(u.commaText(), "5,6,10");
  EXPECT_EQ(filter.findRow(1, "10"), 3);
  TStringList pick;
  pick.add("5");
  EXPECT_TRUE(filter.selectRows(1, pick));
  EXPECT_EQ(filter.selected(), (TiList{1, 2}));
  std::string out = tmp.file("x.csv");
  ASSERT_TRUE(filter.makeExtract(out, ""));
  EXPECT_EQ(bytesOf(out), "\"name\",\"n\",\"when\"\r\n\"2-5-[x]\",5,\"\"\r\n\"3-5-[x]\",5,\"2024 March 2\"\r\n");
  filter.selected().clear();
  EXPECT_FALSE(filter.makeExtract(tmp.file("y.csv"), ""));
  EXPECT_FALSE(fileExists(tmp.file("y.csv")));
}

}  // namespace

TEST_F(Model, ObjectListsSaveTheirAttributesAsDbaseAndCsv) {
  TgobArray g;
  g.addColumn("name", "", ftString);
  for (const char* name : {"oak, young", "ash"}) {
    Tgob& o = *g.getItem(g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
    o.setcol(0, name);
  }
  Tdata d;
  d.setg(&g);
  ASSERT_EQ(d.filetype(), dkObjects);
  ASSERT_TRUE(d.saveAs(tmp.file("objects.csv"), {1}));
  std::string csv = bytesOf(tmp.file("objects.csv"));
  EXPECT_NE(csv.find("ash"), std::string::npos);
  EXPECT_EQ(csv.find("oak"), std::string::npos);   // only the row asked for
  ASSERT_TRUE(d.saveAs(tmp.file("objects.dbf")));
  std::string dbf = bytesOf(tmp.file("objects.dbf"));
  EXPECT_NE(dbf.find("oak, young"), std::string::npos);
  EXPECT_NE(dbf.find("ash"), std::string::npos);
}

// A filtered object list is written as an object file holding only the chosen objects, whole;
// narrowing a selection keeps the entries that pass every condition.
TEST_F(Model, AnObjectSelectionIsExtractedWhole) {
  TgobArray g;
  g.addColumn("name", "", ftString);
  g.addColumn("age", "", ftInteger);
  const std::pair<const char*, const char*> rows[] = {{"oak", "40"}, {"ash", "12"}, {"elm", "12"}};
  double x = 0;
  for (auto [name, age] : rows) {
    Tgob& o = *g.getItem(g.add(obPolygon, TpolyXyValues{Txyvalues{{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 0}}}));
    o.setcol(0, name);
    o.setcol(1, age);
    x += 100;
  }
  Tdata d;
  d.setg(&g);
  TdataFilter f(&d);
  d.setFilter(&f);
  TdataFilterItem* c = f.add(1);
  c->op = 4;   // equal
  c->iValue = 12;
  f.search();
  ASSERT_EQ(f.selected(), (TiList{1, 2}));
  // a second condition narrows what is selected
  f.clearFilterOnly();
  f.selected() = {0, 1, 2};
  TdataFilterItem* n = f.add(0);
  n->op = 2;   // begins with
  n->strValue = "e";
  EXPECT_TRUE(f.searchFromSelection());
  EXPECT_EQ(f.selected(), (TiList{2}));
  f.selected() = {1, 2};

  const std::string out = tmp.file("chosen.dra");
  ASSERT_TRUE(f.makeExtract(out, ""));
  TreadDra2 r;
  TgobArray back;
  ASSERT_TRUE(r.Read(back, out));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.getItem(0)->getcol(0), "ash");
  EXPECT_EQ(back.getItem(1)->getcol(0), "elm");
  EXPECT_EQ(back.getItem(1)->getcol(1), "12");
  EXPECT_DOUBLE_EQ(back.getItem(1)->xy[0][0].x, 200);

  // a template's area is written as the user writes numbers
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  os->UKformatDecimals = false;
  f.selected() = {0};
  f.setAll(-10, "[#area] m2");
  EXPECT_EQ(g.getItem(0)->fcaption, "50,00 m2");
}

// The object-type column shows words but sorts by the type's code, as text or as a number;
// the style number sorts the same way both ways when it has one digit.
TEST_F(Model, ObjectPseudoColumnsSortByTheirValues) {
  TgobArray g;
  const int32_t types[] = {obPolygon, obPoint, obLine, obText};
  const int32_t styles[] = {3, 1, 4, 2};
  for (int i = 0; i < 4; ++i) {
    Tgob& o = *g.getItem(g.add(types[i], TpolyXyValues{Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
    o.styleNumber = styles[i];
  }
  Tdata d;
  d.setg(&g);
  TdataFilter f(&d);
  struct Case {
    int col;
    bool ascending, numeric;
    TiList want;
  } cases[] = {
      {-3, true, false, {1, 2, 3, 0}},   // "1", "2", "20", "6"
      {-3, false, false, {0, 3, 2, 1}},
      {-3, true, true, {1, 2, 0, 3}},
      {-2, true, false, {1, 3, 0, 2}},
      {-2, false, true, {2, 0, 3, 1}},
  };
  for (const auto& c : cases) {
    f.SortSelection(c.col, c.ascending, c.numeric);
    EXPECT_EQ(f.selected(), c.want) << c.col << " " << c.ascending << " " << c.numeric;
  }
}

// The caption, id and type word of objects compare as text: containment, begin and end, and
// greater or less as numbers; code 10 sets no condition on them.
TEST_F(Model, ObjectCaptionIdAndTypeCompareAsText) {
  TgobArray g;
  const int32_t types[] = {obPolygon, obPoint, obLine};
  const char* captions[] = {"12", "3", "oak"};
  for (int i = 0; i < 3; ++i) {
    Tgob& o = *g.getItem(g.add(types[i], TpolyXyValues{Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}));
    o.fcaption = captions[i];
    o.fid = std::string("w") + captions[i];
  }
  Tdata d;
  d.setg(&g);
  TdataFilter f(&d);
  struct Case {
    int col, op;
    const char* text;
    TiList want;
  } cases[] = {
      {-10, 1, "a", {2}},       {-10, 3, "2", {0}},    {-10, 11, "5", {0}},   {-10, 13, "5", {1, 2}},
      {-10, 10, "x", {0, 1, 2}}, {-4, 2, "w1", {0}},   {-3, 2, "po", {0, 1}}, {-3, 1, "", {}},
  };
  for (const auto& c : cases) {
    f.clearFilterOnly();
    TdataFilterItem* item = f.add(c.col);
    item->op = c.op;
    item->strValue = c.text;
    f.search();
    EXPECT_EQ(f.selected(), c.want) << c.col << " " << c.op << " " << c.text;
  }
}
