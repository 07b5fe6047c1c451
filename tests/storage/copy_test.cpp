#include "db_fixture.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

namespace {

// a second file "o'ther.db" (a quote in its name) with a table of its own
struct Copies : ::testing::Test {
  Db d;
  TliteDB other;
  std::string otherFile;
  void SetUp() override {
    otherFile = d.tmp.file("o'ther.db");
    other.onError = [](TObject*) {};
    other.setfile(otherFile);
    ASSERT_TRUE(other.ExecSQL("CREATE TABLE tiles (k TEXT, v BLOB, n DECIMAL(10,2))"));
    TMemoryStream m;
    fill(m, std::string("\0\x02", 2));
    ASSERT_TRUE(other.ExecSQL("INSERT INTO tiles VALUES ('a', ?, 1.5)", &m));
    ASSERT_TRUE(other.ExecSQL("INSERT INTO tiles VALUES ('b''q', NULL, 2)"));
    other.close();
    ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE tiles (k TEXT, v BLOB, n DECIMAL(10,2))"));
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO tiles VALUES ('mine', NULL, 9)"));
  }
};

TEST_F(Copies, ImportsReplaceOnlyOnceTheRowsAreIn) {
  ASSERT_TRUE(d.db.ImportTable("tiles", otherFile, "tiles"));
  EXPECT_EQ(d.count("tiles"), 2);
  EXPECT_FALSE(d.db.exists("tiles", "k = 'mine'"));
  EXPECT_FALSE(d.db.tableExists("x-tiles"));
  TMemoryStream m;
  ASSERT_TRUE(d.db.getColumnBlob("tiles", "v", "k = 'a'", m));
  EXPECT_EQ(m.size(), 2);

  // a table this file lacks comes in under its own name, and the other file keeps its table
  ASSERT_TRUE(d.db.deleteTable("tiles"));
  ASSERT_TRUE(d.db.ImportTable("tiles", otherFile, "tiles"));
  EXPECT_EQ(d.count("tiles"), 2);
  {
    TliteDB o;
    o.setfile(otherFile);
    EXPECT_EQ(o.GetRowCount("tiles"), 2) << "the other file's table is left where it was";
  }

  // a name with brackets of its own, in the other file and here
  {
    TliteDB o;
    o.setfile(otherFile);
    ASSERT_TRUE(o.ExecSQL("CREATE TABLE `set (1)` (id INTEGER PRIMARY KEY, n DOUBLE)"));
    ASSERT_TRUE(o.ExecSQL("INSERT INTO `set (1)` VALUES (7, 2.5)"));
  }
  ASSERT_TRUE(d.db.ImportTable("set (1) (1)", otherFile, "set (1)"));
  EXPECT_EQ(d.count("set (1) (1)"), 1);
  EXPECT_EQ(d.db.getstr("SELECT n FROM `set (1) (1)` WHERE id = 7"), "2.5");

  // a missing source, a missing file: the local table stays
  ASSERT_TRUE(d.db.ImportTable("copy", otherFile, "tiles", "k = 'a'"));
  EXPECT_EQ(d.count("copy"), 1);
  EXPECT_FALSE(d.db.ImportTable("copy", otherFile, "nothere"));
  EXPECT_FALSE(d.db.ImportTable("copy", d.tmp.file("none.db"), "tiles"));
  TStringList names;
  names.add("nothere");
  names.add("copy");
  EXPECT_FALSE(d.db.ImportTables(otherFile, names));
  EXPECT_EQ(d.count("copy"), 1);
  EXPECT_GT(d.reports, 0);
}

TEST_F(Copies, AppendsByKeyWithBoundValues) {
  // 'b''q' holds a quote; keys compare without regard to case
  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", "k", "", false));
  EXPECT_EQ(d.count("tiles"), 3);
  EXPECT_FALSE(d.db.AppendRecords("tiles", otherFile, "tiles", "k", "", false));
  EXPECT_EQ(d.count("tiles"), 3);
  ASSERT_TRUE(d.db.ExecSQL("UPDATE tiles SET n = 0 WHERE k = 'a'"));
  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", "k", "", true));
  EXPECT_EQ(d.count("tiles"), 3);
  EXPECT_DOUBLE_EQ(d.db.getD("tiles", "n", "k = 'a'"), 1.5);

  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", "n > 1.9"));
  EXPECT_EQ(d.count("tiles"), 4);
  EXPECT_TRUE(d.db.AppendRecords("tiles", "tiles", "k = 'mine'"));
  EXPECT_EQ(d.count("tiles"), 5);
  // the condition is required: an empty one appends nothing, and the failed insert is
  // reported by the connection; the answer is true since no exception came
  const int emptyReports = d.reports;
  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", ""));
  EXPECT_TRUE(d.db.AppendRecords("tiles", "tiles", ""));
  EXPECT_EQ(d.count("tiles"), 5);
  EXPECT_EQ(d.reports, emptyReports + 2);

  {
    // a key the other table holds twice is inserted twice, each time with both its rows
    TliteDB o;
    o.setfile(otherFile);
    ASSERT_TRUE(o.ExecSQL("INSERT INTO tiles VALUES ('d', NULL, 3), ('d', NULL, 4)"));
  }
  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", "k", "", false));
  EXPECT_EQ(d.count("tiles"), 9);

  // a local table that is missing: its read and its inserts are said, nothing is appended,
  // and the answer is true since inserts were run
  const int before = d.reports;
  EXPECT_TRUE(d.db.AppendRecords("absent", otherFile, "tiles", "k", "", false));
  EXPECT_GT(d.reports, before);
  EXPECT_FALSE(d.db.tableExists("absent"));

  // inside a caller's transaction: the second begin is reported and the end commits it
  ASSERT_TRUE(d.db.beginUpdate());
  const int inside = d.reports;
  EXPECT_TRUE(d.db.AppendRecords("tiles", otherFile, "tiles", "k", "", true));
  EXPECT_EQ(d.reports, inside + 1);
  EXPECT_FALSE(d.db.inTrans);
  // overwriting: each key's local rows (two of b'q, four of d) give way to the other file's
  EXPECT_EQ(d.count("tiles"), 6);
}

TEST_F(Copies, ExportsAndCopiesWithinTheFile) {
  TStringList wanted;
  wanted.add("n");
  wanted.add("k");
  ASSERT_TRUE(d.db.ExportTable("tiles", wanted, otherFile, "fresh", ""));
  ASSERT_TRUE(d.db.ExportTable("tiles", otherFile, "tiles"));
  // into a table of another name that is there already: the refused creation is reported
  // and the rows are added to it
  const int exportReports = d.reports;
  ASSERT_TRUE(d.db.ExportTable("tiles", wanted, otherFile, "fresh", ""));
  EXPECT_EQ(d.reports, exportReports + 1);
  {
    TliteDB o;
    o.setfile(otherFile);
    EXPECT_EQ(o.GetRowCount("tiles"), 1);
    EXPECT_EQ(o.GetRowCount("fresh"), 2);
    EXPECT_EQ(o.columnNames("fresh").commaText(), "n,k");
    EXPECT_EQ(o.getstr("PRAGMA integrity_check"), "ok");
  }
  // a file that is not there yet is made with the table
  const std::string fresh = d.tmp.file("new.db");
  ASSERT_TRUE(d.db.ExportTable("tiles", fresh, "tiles"));
  {
    TliteDB o;
    o.setfile(fresh);
    EXPECT_EQ(o.GetRowCount("tiles"), 1);
  }
  ASSERT_TRUE(d.db.copyTable("tiles", "t2", "k = 'mine'", wanted));
  EXPECT_EQ(d.count("t2"), 1);
  // a copy whose rows cannot be read is reported and leaves the table it would have
  // replaced; the source was there, so the answer is true
  const int copyReports = d.reports;
  EXPECT_TRUE(d.db.copyTable("tiles", "t2", "no_such_column = 1"));
  EXPECT_EQ(d.count("t2"), 1);
  EXPECT_GT(d.reports, copyReports);
  // a qualified target is created in the attached file as it is named, and nothing here
  ASSERT_TRUE(d.db.ExecSQLwith("ATTACH DATABASE ? AS newdb", {d.tmp.file("att.db")}, false));
  ASSERT_TRUE(d.db.copyTableStructure("tiles", "newdb.'shape'"));
  ASSERT_TRUE(d.db.docopyTable("tiles", "newdb.'rows'", false, TStringList(), ""));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM newdb.sqlite_master WHERE name IN ('shape', 'rows')"), "2");
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM newdb.'rows'"), "1");
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM main.sqlite_master WHERE name LIKE 'newdb%'"), "0");
  ASSERT_TRUE(d.db.ExecSQLwith("DETACH DATABASE newdb", {}, false));
  ASSERT_TRUE(d.db.copyTableStructure("tiles", "t3"));
  EXPECT_EQ(d.count("t3"), 0);
  EXPECT_NE(d.db.TableCreationStr("t3").find("DECIMAL(10,2)"), std::string::npos);
  // a source that is not there leaves the target as it was; no statement failed, so none
  // is reported
  const int reportsBefore = d.reports;
  EXPECT_FALSE(d.db.copyTableStructure("nothere", "t3"));
  EXPECT_TRUE(d.db.tableExists("t3"));
  EXPECT_EQ(d.reports, reportsBefore);
  // the common form: all columns, the matching rows; a table copied onto itself is dropped
  // before its rows are read and comes out empty
  ASSERT_TRUE(d.db.docopyTable("tiles", "t4", false, TStringList(), "n > 5"));
  EXPECT_EQ(d.count("t4"), 1);
  EXPECT_EQ(d.db.columnNames("t4").commaText(), "k,v,n");
  EXPECT_GE(d.db.tables().indexOf("t4"), 0);
  EXPECT_TRUE(d.db.docopyTable("tiles", "TILES", true, TStringList(), ""));
  EXPECT_EQ(d.count("tiles"), 0);
  EXPECT_EQ(d.db.columnNames("tiles").commaText(), "k,v,n");

  ASSERT_TRUE(d.db.Replace(otherFile));
  EXPECT_FALSE(d.db.tableExists("t2"));
  EXPECT_TRUE(d.db.tableExists("fresh"));
  EXPECT_EQ(d.count("tiles"), 1);
}

TEST_F(Copies, ACopyUnderAnotherNameLeavesTablesOfTheWorkNameAlone) {
  // tables that happen to be called "x-" + a target's name are nobody's work tables
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE `x-t2` (a TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO `x-t2` VALUES ('keep')"));
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE `x-mine` (a TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO `x-mine` VALUES ('keep')"));
  {
    TliteDB o;
    o.setfile(otherFile);
    ASSERT_TRUE(o.ExecSQL("CREATE TABLE `x-out` (a TEXT)"));
    ASSERT_TRUE(o.ExecSQL("INSERT INTO `x-out` VALUES ('keep')"));
  }
  ASSERT_TRUE(d.db.copyTable("tiles", "t2"));
  ASSERT_TRUE(d.db.ImportTable("mine", otherFile, "tiles"));
  ASSERT_TRUE(d.db.ExportTable("tiles", otherFile, "out"));
  EXPECT_EQ(d.count("t2"), 1);
  EXPECT_EQ(d.count("mine"), 2);
  EXPECT_EQ(d.db.getstr("SELECT a FROM `x-t2`"), "keep");
  EXPECT_EQ(d.db.getstr("SELECT a FROM `x-mine`"), "keep");
  TliteDB o;
  o.setfile(otherFile);
  EXPECT_EQ(o.GetRowCount("out"), 1);
  EXPECT_EQ(o.getstr("SELECT a FROM `x-out`"), "keep");
}

}  // namespace
