// The table cursor: typed values in and out, row ids, and values bound rather than pasted.
#include "db_fixture.h"
#include "platform/p_files.h"
#include "storage/r_csv.h"
#include "storage/r_liteRead.h"

#include <gtest/gtest.h>

namespace {

struct Cursor : ::testing::Test {
  Db d;
  void SetUp() override {
    ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE trees (name TEXT, stems INTEGER, height DOUBLE, photo BLOB)"));
  }
};

TEST_F(Cursor, ValuesWrittenAndReadBackWhole) {
  TliteRead r(&d.db, "trees");
  ASSERT_EQ(r.columns(), 4);
  EXPECT_TRUE(r.tableexists);
  TMemoryStream m;
  fill(m, std::string("a\0b", 3));
  r.getnamed("name")->sets("O'Brien's oak");
  r.getnamed("stems")->sets("12");
  r.getnamed("height")->setd(7.25);
  r.getnamed("photo")->setmem(&m);
  ASSERT_TRUE(r.insertNew());
  r.getnamed("name")->sets("ash");
  r.getnamed("photo")->setNull(true);
  ASSERT_TRUE(r.insertNew());
  r.setWithRowID(true);
  ASSERT_TRUE(r.StartRead("", "ROWID"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.rowid(), 1);
  EXPECT_EQ(r.getnamed("name")->gets(), "O'Brien's oak");
  EXPECT_EQ(r.getnamed("stems")->geti(), 12);
  EXPECT_DOUBLE_EQ(r.getnamed("height")->getd(), 7.25);
  ASSERT_NE(r.getnamed("photo")->getmem(), nullptr);
  EXPECT_EQ(r.getnamed("photo")->getmem()->size(), 3);
  EXPECT_EQ(r.getnamed("photo")->gets(), "xxxx");
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.rowid(), 2);
  EXPECT_TRUE(r.getnamed("photo")->getNull());
  EXPECT_TRUE(r.getnamed("stems")->getNull());
  EXPECT_EQ(r.getnamed("nothing"), r.getItem(99));
  EXPECT_FALSE(r.nextRow());
  EXPECT_TRUE(r.validRead);
  EXPECT_EQ(r.count(), 2);
}

TEST_F(Cursor, CellsOfNonTextColumnsAreBoundNotPasted) {
  TliteRead r(&d.db, "trees");
  ASSERT_TRUE(r.insertNew());
  r.refreshIDs();
  ASSERT_EQ(r.rows(), 1);
  struct {
    int col;
    const char* value;
    const char* want;
  } cases[] = {
      {1, "5, name = 'x'", "0"},       // would otherwise write a second column
      {1, "1); DROP TABLE trees; --", "0"},
      {1, "42", "42"},
      {2, "2.5", "2.5"},
      {2, "x1", "0"},
      {0, "it's; fine", "it's; fine"},
  };
  for (auto& k : cases) {
    EXPECT_TRUE(r.setstr(k.col, 0, k.value)) << k.value;
    EXPECT_EQ(r.getstr(k.col, 0), k.want) << k.value;
  }
  EXPECT_TRUE(d.db.tableExists("trees"));
  EXPECT_EQ(d.db.getstr("SELECT name FROM trees"), "it's; fine");
  EXPECT_EQ(d.reports, 0);
}

TEST_F(Cursor, MissingTablesAndRowsOutOfRange) {
  TliteRead none(&d.db, "no such");
  EXPECT_EQ(none.columns(), 0);
  EXPECT_FALSE(none.StartRead());
  EXPECT_FALSE(none.nextRow());
  EXPECT_FALSE(none.insertNew());
  TliteRead r(&d.db, "trees");
  EXPECT_FALSE(r.getRow(5, true));
  EXPECT_FALSE(r.setstr(0, 0, "x"));
  r.getnamed("stems")->seti(3);
  ASSERT_TRUE(r.updateOrAdd("stems = 3"));
  r.getnamed("name")->sets("elm");
  ASSERT_TRUE(r.updateOrAdd("stems = 3"));
  EXPECT_EQ(r.count(), 1);
  ASSERT_TRUE(r.getRow(0, false));
  EXPECT_EQ(r.getnamed("name")->gets(), "elm");
}

TEST_F(Cursor, CsvLeavesBlobsOutAndQuotesTexts) {
  TliteRead r(&d.db, "trees");
  r.getnamed("name")->sets("a, \"b\"");
  r.getnamed("stems")->seti(2);
  ASSERT_TRUE(r.insertNew());
  std::string f = d.tmp.file("trees.csv");
  ASSERT_TRUE(r.SaveAsCSV(f, ""));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  auto rows = csv::parse(bytes);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "stems", "height"}));
  EXPECT_EQ(rows[1][0], "a, \"b\"");
  EXPECT_EQ(rows[1][1], "2");
}

}  // namespace

namespace {

TEST_F(Cursor, RowsDeletedByNumberAndColumnsAdded) {
  TliteRead r(&d.db, "trees");
  for (const char* n : {"oak", "ash", "elm"}) {
    r.getnamed("name")->sets(n);
    ASSERT_TRUE(r.insertNew());
  }
  r.refreshIDs();
  EXPECT_FALSE(r.deleteRows({0, 5}));
  EXPECT_EQ(r.count(), 3);
  EXPECT_TRUE(r.deleteRows({0, 2}));
  EXPECT_EQ(r.count(), 1);
  EXPECT_EQ(r.getstr(0, 0), "ash");
  EXPECT_TRUE(r.exists("name = 'ash'"));
  EXPECT_FALSE(r.exists("name = 'oak'"));
  int c = r.FindOrAddCol("girth", 6, "0");
  ASSERT_EQ(c, 4);
  EXPECT_EQ(r.FindOrAddCol("girth", 6, "0"), 4);
  EXPECT_TRUE(r.setstr(c, 0, "1.25"));
  EXPECT_EQ(r.getstr(c, 0), "1.25");
  EXPECT_TRUE(r.DeleteColumn("girth"));
  EXPECT_EQ(r.columns(), 4);
  EXPECT_FALSE(r.DeleteColumn("girth"));
  r.addNewRow();
  EXPECT_EQ(r.getLastRowID(), 3);
  EXPECT_TRUE(r.deleteAll());
  EXPECT_EQ(r.count(), 0);
  EXPECT_EQ(r.rows(), 0);
}

}  // namespace

namespace {

TEST_F(Cursor, RowCopiesSwapsAndInsertions) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE k (id INTEGER PRIMARY KEY, name TEXT, photo BLOB)"));
  TliteRead r(&d.db, "k");
  TMemoryStream m;
  fill(m, "blob");
  for (const char* n : {"a", "b", "c"}) {
    r.getnamed("name")->sets(n);
    if (*n == 'b') r.getnamed("photo")->setmem(&m);
    ASSERT_TRUE(r.insertNew());
  }
  auto names = [&] { return d.db.getstr("SELECT group_concat(id || name, ',') FROM (SELECT * FROM k ORDER BY id)"); };
  ASSERT_TRUE(r.swapRows(1, 2));
  EXPECT_EQ(names(), "1b,2a,3c");
  EXPECT_EQ(d.db.getstr("SELECT id FROM k WHERE photo IS NOT NULL"), "1");
  ASSERT_TRUE(r.insertNewRow(2, true));
  EXPECT_EQ(names(), "1b,2a,3a,4c");
  ASSERT_TRUE(r.copyRows("name = 'c'", "name = 'd'"));
  EXPECT_EQ(names(), "1b,2a,3a,4c,5d");
  ASSERT_TRUE(r.insertNewRow(1, false));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM k WHERE id = 1 AND name IS NULL"), "1");
  EXPECT_EQ(d.reports, 0);
}

}  // namespace
