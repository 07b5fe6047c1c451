#include "platform/p_files.h"
#include "services/r_Data.h"
#include "platform/p_strings.h"
#include "boxes.h"
#include "db_fixture.h"
#include "storage/r_sqlite_readahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string bytesOf(const std::string& path) {
  std::string b;
  readFileBytes(path, b);
  return b;
}

// a small database file with one table of n rows, closed again
std::string makeDatabase(const TempFolder& tmp, const std::string& name, int n) {
  TliteDB db;
  db.setfile(tmp.file(name));
  db.ExecSQL("CREATE TABLE t (a INTEGER, b TEXT)");
  db.beginUpdate();
  for (int i = 0; i < n; ++i) db.ExecSQL("INSERT INTO t VALUES (" + std::to_string(i) + ", 'some text to fill pages')");
  db.endUpdate();
  db.close();
  return tmp.file(name);
}

}  // namespace

TEST(Connection, OpensCreatesAndClosesFiles) {
  Db d;
  EXPECT_TRUE(d.db.valid());
  EXPECT_FALSE(d.db.FailedToOpen());
  EXPECT_TRUE(d.db.tables().empty());
  EXPECT_EQ(d.db.encoding, "UTF-8");
  EXPECT_TRUE(d.db.is8bit());
  EXPECT_TRUE(fileExists(d.tmp.file("t.db")));

  d.db.setfile("");
  EXPECT_FALSE(d.db.valid());
  EXPECT_EQ(d.db.database(), "");
  EXPECT_EQ(d.db.db(), nullptr);

  // a folder that does not exist cannot hold the file
  d.db.setfile(d.tmp.file("no/such/folder/x.db"));
  EXPECT_TRUE(d.db.FailedToOpen());
  EXPECT_FALSE(d.db.valid());
  EXPECT_EQ(d.db.database(), "");
}

// how many of the process's open files are this file
static int openHandlesOn(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::canonical(path);
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (fs::read_symlink(e.path(), linkError) == target) ++n;
  }
  return n;
}

TEST(Connection, ClosingFinishesTheStatementLeftRunningByStart) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a INTEGER)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (1), (2)"));
  const std::string file = d.path();
  // a read left half-way: the library refuses to close a file while it runs
  TSQLiteStmt s = d.db.start("SELECT a FROM t");
  ASSERT_TRUE(d.db.getnext(s));
  ASSERT_GT(openHandlesOn(file), 0);
  d.db.close();
  EXPECT_EQ(d.db.db(), nullptr);
  EXPECT_EQ(openHandlesOn(file), 0) << "the file is let go, not kept open by the unfinished read";
  EXPECT_EQ(d.reports, 0);
}

TEST(Connection, StatementsStepAndReadTypedValues) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (i INTEGER, d DOUBLE, s TEXT, n TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (4294967297, 2.5, 'x', NULL)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (2, 0, 'y', 'z')"));
  TSQLiteStmt s = d.db.start("SELECT * FROM t");
  ASSERT_TRUE(s);
  ASSERT_TRUE(d.db.getnext(s));
  EXPECT_EQ(d.db.ColumnCount(s), 4);
  EXPECT_EQ(d.db.ColumnName(s, 2), "s");
  EXPECT_EQ(d.db.getint(s, 0), 1);  // the low 32 bits of 2^32 + 1
  EXPECT_EQ(d.db.getdouble(s, 1), 2.5);
  EXPECT_EQ(d.db.getstr(s, 2), "x");
  EXPECT_EQ(d.db.getstr(s, 3), "");
  EXPECT_FALSE(d.db.getvalid(s, 3));
  ASSERT_TRUE(d.db.getnext(s));
  EXPECT_FALSE(d.db.getnext(s));
  EXPECT_EQ(d.db.lastGetNext, SQLITE_DONE);
  d.db.finish(s);
  EXPECT_EQ(s, nullptr);

  TSQLiteStmt r = d.db.startInReverse("SELECT i FROM t");
  ASSERT_TRUE(d.db.getnext(r));
  EXPECT_EQ(d.db.getint(r, 0), 2);
  d.db.finish(r);
  EXPECT_EQ(d.reports, 0);

  // a statement that does not prepare is reported and gives no handle
  EXPECT_EQ(d.db.start("SELECT nothing FROM nowhere"), nullptr);
  EXPECT_EQ(d.reports, 1);
  EXPECT_NE(d.db.lastError.find("Error starting SQL"), std::string::npos);
  EXPECT_EQ(d.db.errorStr, "SELECT nothing FROM nowhere");
  EXPECT_FALSE(d.db.getnext(nullptr));
  EXPECT_EQ(d.reports, 1);
}

TEST(Connection, AFailureWithoutAHandlerIsShownInAMessageBox) {
  TempFolder tmp;
  TliteDB db;
  db.setfile(tmp.file("shown.db"));
  boxTexts().clear();
  EXPECT_FALSE(db.ExecSQL("INSERT INTO nowhere VALUES (1)"));
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], "Error raised: Error starting SQL\rError: SQL error or missing database\rFile: " +
                               tmp.file("shown.db") + ": no such table: nowhere\rINSERT INTO nowhere VALUES (1)");
  EXPECT_EQ(db.lastError, "Error starting SQL\rError: SQL error or missing database\rFile: " + tmp.file("shown.db") +
                              "\r \"INSERT INTO nowhere VALUES (1)\" : no such table: nowhere");
}

TEST(Connection, ExecReportsRowsMissingParametersAndBindsEmptyStreamsAsNull) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (b BLOB)"));
  EXPECT_FALSE(d.db.ExecSQL("SELECT 1"));
  EXPECT_NE(d.db.lastError.find("Error executing SQL statement\rError: sqlite3_step() has another row ready"),
            std::string::npos);
  TMemoryStream empty;
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (?)", &empty));
  EXPECT_TRUE(d.db.isColumnNull("t", "b", "ROWID = 1"));
  int before = d.reports;
  TMemoryStream some;
  fill(some, "abc");
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (NULL)", &some));
  EXPECT_GE(d.reports, before + 1);
  EXPECT_EQ(d.count("t"), 1) << "a statement whose blob did not bind is not run";
  // with the messages suppressed nothing is reported, and the failure value stays
  d.db.suppressErrorMessages = true;
  before = d.reports;
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO nowhere VALUES (1)"));
  EXPECT_EQ(d.reports, before);
}

// A connection without a file prepares nothing: it says so and gives no statement, and the
// library is never handed the missing handle
TEST(Connection, AStatementWithoutAFileIsRefusedInWords) {
  TliteDB db;
  db.suppressErrorMessages = true;
  EXPECT_EQ(db.start("SELECT 1"), nullptr);
  EXPECT_EQ(db.lastError, "No database is open\rSELECT 1");
  EXPECT_FALSE(db.ExecSQL("CREATE TABLE t (a)"));
}

// saveAs answers whether the file stands at the name: a copy made gives true, as does the
// connection's own name in other letter case, which copies nothing
TEST(Connection, SaveAsAnswersWhetherTheCopyWasMade) {
  TestServices services;
  TempFolder tmp;
  TliteDB db;
  db.setfile(makeDatabase(tmp, "own.db", 3));
  ASSERT_TRUE(db.valid());
  EXPECT_TRUE(db.saveAs(tmp.file("copy.db")));
  TliteDB copy;
  copy.setfile(tmp.file("copy.db"));
  EXPECT_EQ(copy.GetRowCount("t"), 3);
  EXPECT_TRUE(db.saveAs(tmp.file("OWN.db")));
  EXPECT_FALSE(fileExists(tmp.file("OWN.db")));
}

TEST(Transactions, AFailingStatementRollsTheWholeTransactionBack) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (1, 'kept')"));

  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_EQ(d.db.state(), sql_intransaction);
  EXPECT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (2, 'two')"));
  EXPECT_TRUE(d.db.ExecSQL("UPDATE t SET v = 'changed' WHERE k = 1"));
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (3, NULL)"));  // NOT NULL fails
  d.db.endUpdate();
  EXPECT_FALSE(d.db.inTrans);
  EXPECT_EQ(d.count("t"), 1);
  EXPECT_EQ(d.db.getS("t", "v", "k = 1"), "kept");

  // a second BEGIN is refused; one end closes the single transaction, which then commits
  ASSERT_TRUE(d.db.beginUpdate());
  int before = d.reports;
  EXPECT_FALSE(d.db.beginUpdate());
  EXPECT_EQ(d.reports, before + 1);
  EXPECT_NE(d.db.lastError.find("Transaction already open"), std::string::npos);
  EXPECT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (2, 'two')"));
  d.db.endUpdate();
  EXPECT_EQ(d.count("t"), 2);

  // a write that takes a transaction of its own inside the caller's leaves the caller's open,
  // so that the caller's later failure still undoes it
  ASSERT_TRUE(d.db.beginUpdate());
  d.db.setColumnValue("t", "v", "k = 2", "inner");
  EXPECT_TRUE(d.db.inTrans);
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (1, 'duplicate key')"));
  d.db.endUpdate();
  EXPECT_EQ(d.db.getS("t", "v", "k = 2"), "two");

  // a statement outside a transaction commits by itself; inside one it waits for endUpdate
  {
    TliteDB other;
    other.setfile(d.path());
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (6, 'alone')"));
    EXPECT_EQ(other.GetRowCount("t"), 3);
    ASSERT_TRUE(d.db.beginUpdate());
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (7, 'grouped')"));
    EXPECT_EQ(other.GetRowCount("t"), 3);
    d.db.endUpdate();
    EXPECT_EQ(other.GetRowCount("t"), 4);
    ASSERT_TRUE(d.db.ExecSQL("DELETE FROM t WHERE k > 5"));
  }

  // closing commits an open transaction that did not fail
  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (5, 'five')"));
  std::string file = d.path();
  d.db.close();
  d.db.setfile(file);
  EXPECT_EQ(d.count("t"), 3);
}

// A COMMIT the library refuses (here a deferred foreign key) is said and undone, so that the
// transaction after it starts afresh and its rows reach the file
TEST(Transactions, ARefusedCommitIsSaidAndLeavesNoTransactionOpen) {
  Db d;
  d.db.RawExecSQL("PRAGMA foreign_keys=ON");
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE p (k INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(d.db.ExecSQL(
      "CREATE TABLE c (k INTEGER REFERENCES p(k) DEFERRABLE INITIALLY DEFERRED)"));

  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_TRUE(d.db.ExecSQL("INSERT INTO c VALUES (9)"));
  int before = d.reports;
  EXPECT_FALSE(d.db.endUpdate());
  EXPECT_EQ(d.reports, before + 1);
  EXPECT_NE(d.db.lastError.find("Error committing transaction"), std::string::npos);
  EXPECT_FALSE(d.db.inTrans);
  EXPECT_EQ(d.db.state(), sql_none);

  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_TRUE(d.db.ExecSQL("INSERT INTO p VALUES (1)"));
  EXPECT_TRUE(d.db.endUpdate());
  std::string file = d.path();
  d.db.close();
  d.db.setfile(file);
  EXPECT_EQ(d.count("p"), 1);
  EXPECT_EQ(d.count("c"), 0);
}

// A drop or a create inside the caller's transaction joins it: the drop happens, nothing is
// committed early, and the caller's failure undoes both
TEST(Transactions, SchemaChangesInsideACallersTransactionJoinIt) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a INTEGER)"));
  d.db.gettables();
  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_TRUE(d.db.deleteTable("t"));
  EXPECT_FALSE(d.db.tableExists("t"));
  d.db.createtable("CREATE TABLE u (a INTEGER)");
  EXPECT_TRUE(d.db.inTrans);
  EXPECT_TRUE(d.db.tableExists("u"));
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO nowhere VALUES (1)"));
  d.db.endUpdate();
  EXPECT_TRUE(d.db.tableExists("t"));
  EXPECT_FALSE(d.db.tableExists("u"));

  // columns added inside the caller's transaction join it without a word
  ASSERT_TRUE(d.db.beginUpdate());
  int before = d.reports;
  d.db.startTable("t");
  d.db.addField("b", ftInteger);
  EXPECT_TRUE(d.db.Addcolumns());
  EXPECT_EQ(d.reports, before);
  EXPECT_TRUE(d.db.inTrans);
  d.db.endUpdate();
  EXPECT_TRUE(d.db.columnExists("t", "b"));

  // a create that cannot have its own transaction is refused before it drops anything
  TStringList fields;
  fields.add("v");
  ASSERT_TRUE(d.db.createTable("kept", fields));
  ASSERT_TRUE(d.db.addNewValue("kept", "v", "row"));
  ASSERT_TRUE(d.db.beginUpdate());
  before = d.reports;
  EXPECT_FALSE(d.db.createTable("kept", fields));
  EXPECT_EQ(d.reports, before + 1);
  d.db.endUpdate();
  EXPECT_EQ(d.db.getS("kept", "v", "ROWID = 1"), "row");
}

// Row ids are exchanged through a spare id; a row already there is never moved by it
TEST(Rows, ASwapOfRowIdsLeavesARowUnderTheSpareIdAlone) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t (ROWID, a) VALUES (2, 'b'), (999999, 'far')"));
  int before = d.reports;
  d.db.swapRowids("t", 1, 2);
  EXPECT_EQ(d.reports, before + 1);
  EXPECT_EQ(d.db.getS("t", "a", "ROWID = 999999"), "far");
  EXPECT_EQ(d.db.getS("t", "a", "ROWID = 2"), "b");
  EXPECT_EQ(d.db.GetRowCount("t"), 2);

  // a move refused half-way undoes the moves before it: no row is left under the spare id
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE s (a TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO s (ROWID, a) VALUES (1, 'one'), (3, 'three')"));
  ASSERT_TRUE(d.db.ExecSQL("CREATE TRIGGER refuse BEFORE UPDATE ON s WHEN NEW.ROWID = 1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  before = d.reports;
  d.db.swapRowids("s", 1, 3);
  EXPECT_GT(d.reports, before);
  EXPECT_EQ(d.db.getS("s", "a", "ROWID = 1"), "one");
  EXPECT_EQ(d.db.getS("s", "a", "ROWID = 3"), "three");
  EXPECT_FALSE(d.db.exists("s", "ROWID = 999999"));
}

TEST(Schema, ColumnDefinitionsAndDeclaredTypes) {
  Db d;
  struct Def {
    int code;
    const char* deflt;
    const char* expect;
  } defs[] = {
      {1, "", "'c' TEXT"},
      {1, "empty", "'c' TEXT DEFAULT ''"},
      {1, "null", "'c' TEXT DEFAULT ''"},
      {1, "it's", "'c' TEXT DEFAULT 'it''s'"},
      {3, "", "'c' INTEGER DEFAULT 0"},
      {3, "null", "'c' INTEGER"},
      {27, "", "'c' AREADOUBLE"},
      {5, "", "'c' BOOLTEXT DEFAULT 'no'"},
      {51, "", "'c' COLOURTEXT DEFAULT 'black:40'"},
      {11, "", "'c' DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))"},
      {25, "", "'c' INTEGER PRIMARY KEY"},
      {9, "empty", "'c' DATETEXT DEFAULT ''"},
      {9, "null", "'c' DATETEXT DEFAULT 'null'"},
      {9, "2020-01-01", "'c' DATETEXT DEFAULT '2020-01-01'"},
      {15, "null", "'c' BLOB"},
  };
  for (const auto& c : defs) EXPECT_EQ(d.db.columnDef("c", c.code, c.deflt, 0), c.expect) << c.code << c.deflt;
  EXPECT_EQ(d.db.columnDef("it's", 1, "", 1), "'it''s' TEXT PRIMARY KEY");

  struct Decl {
    const char* type;
    int code;
  } decls[] = {{"INTEGER", 3},      {"TINYINT", 3},    {"PERCENTINT", 52}, {"REAL", 6},
               {"NUMERIC", 6},      {"LINEARDOUBLE", 26}, {"XYBLOB", 61}, {"POINT", 15},
               {"MULTIPOLYGON", 15}, {"POLYGON", 15},  {"BOOLTEXT", 5},    {"DATETIMETEXT", 11},
               {"DATETIME", 11},    {"VARCHAR(20)", 1}, {"", 6},           {"imageblob", 17}};
  std::string sql = "CREATE TABLE types (";
  for (size_t i = 0; i < std::size(decls); ++i) sql += (i ? ", c" : "c") + std::to_string(i) + " " + decls[i].type;
  ASSERT_TRUE(d.db.ExecSQL(sql + ")"));
  TStringList& cols = d.db.columnNames("types");
  ASSERT_EQ(cols.count(), static_cast<int>(std::size(decls)));
  for (size_t i = 0; i < std::size(decls); ++i) {
    EXPECT_EQ(d.db.ColumnType("types", "c" + std::to_string(i)), decls[i].code) << decls[i].type;
    EXPECT_EQ(reinterpret_cast<intptr_t>(cols.objects(static_cast<int>(i))), decls[i].code) << decls[i].type;
  }
  EXPECT_TRUE(TliteDB::validBlobName("point"));
  EXPECT_FALSE(TliteDB::validBlobName("MULTIPOINT"));
  EXPECT_TRUE(d.db.columnExists("types", "c0"));
  EXPECT_FALSE(d.db.columnExists("types", "c14")) << "declared without a type";
  EXPECT_FALSE(d.db.columnExists("types", "nothing"));
}

// The pending definition added to an existing table, a column at a time in one transaction, and
// the blob test by table and column.
TEST(Schema, PendingColumnsAreAddedToTheTableTheyWereStartedFor) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a INTEGER, pic BLOB)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (1, NULL)"));
  EXPECT_FALSE(d.db.Addcolumns());   // nothing pending
  d.db.startTable("t");
  d.db.addField("b", ftString, "x");
  d.db.addField("c", ftInteger);
  ASSERT_TRUE(d.db.Addcolumns());
  EXPECT_TRUE(d.db.columnExists("t", "b"));
  EXPECT_TRUE(d.db.columnExists("t", "c"));
  EXPECT_EQ(d.db.getColumnValue("t", "b", "a = 1"), "x");   // the row already there takes the default
  EXPECT_FALSE(d.db.Addcolumns());   // the pending definition was emptied
  EXPECT_TRUE(d.db.isBlob("t", "pic"));
  EXPECT_FALSE(d.db.isBlob("t", "a"));
  EXPECT_FALSE(d.db.isBlob("no such table", "pic"));
}

// A unique column in a new table and one added to a table with rows: a value twice is
// refused, rows without a value may be many, and a default that every row would share leaves
// the table as it was.
TEST(Schema, UniqueColumns) {
  Db d;
  d.db.startTable("u");
  d.db.addPrimaryKeyField("id", ftInteger);
  EXPECT_TRUE(d.db.addUniqueField("", "code", ftString, ""));
  ASSERT_GE(d.db.finishTable(), 0);
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO u (code) VALUES ('a')"));
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO u (code) VALUES ('a')"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO u (code) VALUES ('b')"));
  EXPECT_EQ(d.count("u"), 2);

  ASSERT_TRUE(d.db.addUniqueField("u", "tag", ftString, ""));
  EXPECT_FALSE(d.db.ExecSQL("UPDATE u SET tag = 'x'"));
  EXPECT_TRUE(d.db.ExecSQL("UPDATE u SET tag = 'x' WHERE id = 1"));
  EXPECT_EQ(d.db.getS("u", "tag", "id = 1"), "x");

  EXPECT_FALSE(d.db.addUniqueField("u", "n", ftInteger, "5"));
  EXPECT_FALSE(d.db.columnExists("u", "n"));
  EXPECT_EQ(d.count("u"), 2);
  EXPECT_EQ(d.db.getS("u", "code", "id = 2"), "b");
}

TEST(Schema, TablesAreBuiltListedFoundAndDropped) {
  Db d;
  d.db.startTable("ab");
  d.db.addPrimaryKeyField("id", ftInteger);
  d.db.addField("name", ftString, "empty");
  d.db.addField("flag", ftBoolean);
  ASSERT_GE(d.db.finishTable(), 0);
  EXPECT_GE(d.db.tables().indexOf("ab"), 0);
  EXPECT_EQ(d.db.getPrimaryCol("ab"), "id");
  EXPECT_TRUE(d.db.isPrimary("ab", "ID"));
  EXPECT_FALSE(d.db.isPrimary("ab", "name"));
  ASSERT_TRUE(d.db.addnewRow("ab"));
  EXPECT_EQ(d.db.getS("ab", "flag", "id = 1"), "no");
  EXPECT_EQ(d.db.getS("ab", "name", "id = 1"), "");

  // the schema of a table as the column list of the table model
  Tcolumns schema;
  schema.Add(ftFloat, "left over");
  d.db.getColumns("ab", schema);
  ASSERT_EQ(schema.getcount(), 3);
  const std::pair<const char*, int> want[] = {{"id", ftInteger}, {"name", ftString}, {"flag", ftBoolean}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(schema.getName(i), want[i].first);
    EXPECT_EQ(schema.getitem(i)->datatype(), want[i].second) << want[i].first;
  }

  // the forms that take a table name define the pending table when it is empty
  d.db.startTable("pending");
  EXPECT_TRUE(d.db.addPrimaryKeyField("", "k", ftInteger, ""));
  EXPECT_TRUE(d.db.addField("", "v", ftString, "empty"));
  EXPECT_TRUE(d.db.insertField("", "w", ftInteger, 0, ""));
  ASSERT_GE(d.db.finishTable(), 0);
  EXPECT_EQ(d.db.getPrimaryCol("pending"), "k");
  TStringList& made = d.db.columnNames("pending");
  ASSERT_EQ(made.count(), 3);
  EXPECT_EQ(made[2], "w") << "the position plays no part in a pending definition";

  // the key is told by the table a result column is read from, whatever it is called in the
  // result; an expression, a composite key and a table without a key give none
  {
    TSQLiteStmt stmt = d.db.start("SELECT name, id AS k, id + 1 FROM ab");
    ASSERT_NE(stmt, nullptr);
    EXPECT_FALSE(d.db.isPrimary(stmt, 0));
    EXPECT_TRUE(d.db.isPrimary(stmt, 1));
    EXPECT_FALSE(d.db.isPrimary(stmt, 2));
    d.db.finish(stmt);
  }
  const std::pair<const char*, const char*> keys[] = {
      {"CREATE TABLE k1 (a TEXT, b TEXT PRIMARY KEY)", "b"},
      {"CREATE TABLE k2 (a INTEGER, b INTEGER, PRIMARY KEY (a, b))", ""},
      {"CREATE TABLE k3 (a INTEGER, b TEXT)", ""},
      {"CREATE TABLE k4 (n INTEGER, \"Key\" INTEGER PRIMARY KEY)", "Key"},
  };
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(d.db.ExecSQL(keys[i].first)) << keys[i].first;
    EXPECT_EQ(d.db.getPrimaryCol("k" + std::to_string(i + 1)), keys[i].second) << keys[i].first;
  }

  // names compare exactly, letter case aside as SQLite folds identifiers: no wildcards
  EXPECT_FALSE(d.db.tableExists("a_"));
  EXPECT_FALSE(d.db.tableExists("%"));
  EXPECT_FALSE(d.db.tableExists("_b"));
  EXPECT_TRUE(d.db.tableExists("AB"));
  EXPECT_FALSE(d.db.tableExists("abc"));

  EXPECT_EQ(d.db.NewTableStr("x"), "");
  d.db.startTable("x");
  EXPECT_EQ(d.db.finishTable(), -1);

  // a name the list already holds is dropped and made again
  d.db.startTable("ab");
  d.db.addField("other", ftInteger);
  ASSERT_GE(d.db.finishTable(), 0);
  EXPECT_TRUE(d.db.columnExists("ab", "other"));
  EXPECT_FALSE(d.db.columnExists("ab", "name"));
  // a new definition that the file refuses leaves the old table, listed
  int reportsBefore = d.reports;
  d.db.startTable("ab");
  d.db.addField("twice", ftInteger);
  d.db.addField("twice", ftString);
  EXPECT_EQ(d.db.finishTable(), -1);
  EXPECT_EQ(d.reports, reportsBefore + 1);
  EXPECT_TRUE(d.db.columnExists("ab", "other"));
  EXPECT_GE(d.db.tables().indexOf("ab"), 0);
  // a table dropped behind the list's back and made again is listed once
  d.db.RawExecSQL("DROP TABLE ab");
  d.db.startTable("ab");
  d.db.addField("other", ftInteger);
  const int at = d.db.finishTable();
  ASSERT_GE(at, 0);
  EXPECT_EQ(d.db.tables()[at], "ab");
  int listed = 0;
  for (int i = 0; i < d.db.tables().count(); ++i) listed += d.db.tables()[i] == "ab";
  EXPECT_EQ(listed, 1);
  // a table the list does not hold but the file has is not dropped: its CREATE fails, said
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE unlisted (a TEXT)"));
  ASSERT_LT(d.db.tables().indexOf("unlisted"), 0);
  const int before = d.reports;
  d.db.startTable("unlisted");
  d.db.addField("b", ftInteger);
  EXPECT_EQ(d.db.finishTable(), -1);
  EXPECT_EQ(d.reports, before + 1);
  EXPECT_TRUE(d.db.columnExists("unlisted", "a"));

  // a name is taken as it stands: backticks are part of it, not quotes to strip
  EXPECT_TRUE(d.db.deleteTable("`ab`"));
  EXPECT_TRUE(d.db.tableExists("ab"));
  EXPECT_TRUE(d.db.deleteTable("ab"));
  EXPECT_FALSE(d.db.tableExists("ab"));
  EXPECT_LT(d.db.tables().indexOf("ab"), 0);
  EXPECT_TRUE(d.db.deleteTable("never there"));
}

// A drop or a create that the file refuses leaves the table list as the file is: the table
// that could not be dropped is still listed, the one that could not be made is not.
TEST(Schema, RefusedDropsAndCreatesLeaveTheTableListTrue) {
  TempFolder tmp;
  const std::string path = makeDatabase(tmp, "fixed.db", 1);
  TliteDB db;
  db.readOnly = true;
  int reports = 0;
  db.onError = [&](TObject*) { ++reports; };
  db.setfile(path);
  ASSERT_TRUE(db.valid());
  ASSERT_TRUE(db.tableExists("t"));
  EXPECT_FALSE(db.deleteTable("t"));
  EXPECT_GE(db.tables().indexOf("t"), 0);
  TStringList fields;
  fields.add("v");
  EXPECT_FALSE(db.createTable("made", fields));
  EXPECT_LT(db.tables().indexOf("made"), 0);
  EXPECT_GE(reports, 2);
}

TEST(Schema, NamesWithQuotesAndBackticksStayNames) {
  Db d;
  const std::string table = "Farmer's `odd\" table";
  const std::string col = "it's a `col`";
  d.db.startTable(table);
  d.db.addField(col, ftString);
  d.db.addField("x", ftInteger);
  ASSERT_GE(d.db.finishTable(), 0);
  EXPECT_TRUE(d.db.tableExists(table));
  EXPECT_TRUE(d.db.columnExists(table, col));
  ASSERT_TRUE(d.db.addNewValue(table, col, "value with ' and ` and \""));
  EXPECT_EQ(d.db.getS(table, col, "x = 0"), "value with ' and ` and \"");
  EXPECT_TRUE(d.db.setColumnValue(table, col, "x = 0", "'); DROP TABLE t; --"));
  EXPECT_EQ(d.db.getColumnValue(table, col, "x = 0"), "'); DROP TABLE t; --");
  TStringList& names = d.db.columnNames(table);
  ASSERT_EQ(names.count(), 2);
  EXPECT_EQ(names[0], col);
  EXPECT_EQ(d.db.uniqueName(table, col, "'); DROP TABLE t; --"), "'); DROP TABLE t; -- (1)");
  EXPECT_TRUE(d.db.Delete(table, "x = 0"));
  EXPECT_EQ(d.db.GetRowCount(table), 0);
  EXPECT_TRUE(d.db.deleteTable(table));
  EXPECT_FALSE(d.db.tableExists(table));
  EXPECT_EQ(d.reports, 0);
}

TEST(Schema, LookalikeNamesAreTablesOfTheirOwn) {
  Db d;
  struct Case {
    const char* existing;
    const char* other;   // must be made and dropped without touching the existing table
  } cases[] = {{"roads1", "road_1"}, {"wood", "`wood`"}, {"a%b", "axb"}, {"xy", "main.'xy'"}};
  auto one = [](const char* column) {
    TStringList l;
    l.add(column);
    return l;
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(d.db.createTable(c.existing, one("v"))) << c.existing;
    ASSERT_TRUE(d.db.addNewValue(c.existing, "v", "kept")) << c.existing;
    EXPECT_FALSE(d.db.tableExists(c.other)) << c.other;
    ASSERT_TRUE(d.db.createTable(c.other, one("w"))) << c.other;
    EXPECT_TRUE(d.db.tableExists(c.other)) << c.other;
    EXPECT_TRUE(d.db.deleteTable(c.other)) << c.other;
    EXPECT_FALSE(d.db.tableExists(c.other)) << c.other;
    EXPECT_EQ(d.db.getS(c.existing, "v", "ROWID = 1"), "kept") << c.existing;
  }
  // a table of an attached database only where the caller names the attachment
  TempFolder other;
  ASSERT_TRUE(d.db.ExecSQLwith("ATTACH DATABASE ? AS side", {other.file("side.db")}, false));
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE side.wood (v TEXT)"));
  ASSERT_TRUE(d.db.createTable("side.'wood'", one("v")));
  EXPECT_TRUE(d.db.deleteTable("side.'wood'"));
  EXPECT_TRUE(d.db.tableExists("side.sqlite_master", "wood"));
  EXPECT_TRUE(d.db.deleteTable("side", "wood"));
  EXPECT_FALSE(d.db.tableExists("side.sqlite_master", "wood"));
  EXPECT_EQ(d.reports, 0);
}

TEST(Rows, TextsHoldingNulReadWhole) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (s TEXT)"));
  const std::string text("before\0after", 12);
  ASSERT_TRUE(d.db.ExecSQLwith("INSERT INTO t VALUES (?)", {text}));
  EXPECT_EQ(d.db.getS("t", "s", "ROWID = 1"), text);
  TSQLiteStmt stmt = d.db.start("SELECT s FROM t");
  ASSERT_TRUE(d.db.getnext(stmt));
  EXPECT_EQ(d.db.getstr(stmt, 0).size(), 12u);
  d.db.finish(stmt);
}

TEST(Connection, UserFilesAreWrittenThroughAndCachesAreNot) {
  TempFolder tmp;
  auto level = [](TliteDB& db) {
    TSQLiteStmt s = db.start("PRAGMA synchronous");
    int v = s && db.getnext(s) ? db.getint(s, 0) : -1;
    db.finish(s);
    return v;
  };
  TliteDB work;
  work.setfile(tmp.file("project.db"));
  EXPECT_EQ(level(work), 2);   // FULL
  TliteDB cache;
  cache.isCache = true;
  cache.setfile(tmp.file("tiles.db"));
  EXPECT_EQ(level(cache), 0);  // OFF
}

namespace {
// rows whose text is their number padded to 900 digits, or twice it where changed
std::string rowText(int64_t n) {
  std::string t = std::to_string(n);
  return std::string(900 - t.size(), '0') + t;
}
// every row of t read through the connection: the rows whose text is not their number's
// (times `factor` where a % 7 = 0), or -1 when the rows cannot be read
int wrongRows(TliteDB& db, int factor, int& rows) {
  TSQLiteStmt s = db.start("SELECT a, b FROM t ORDER BY rowid");
  if (!s) return -1;
  int wrong = 0;
  rows = 0;
  while (db.getnext(s)) {
    const int64_t a = db.getint64(s, 0);
    wrong += db.getstr(s, 1) != rowText(a % 7 == 0 ? a * factor : a);
    ++rows;
  }
  db.finish(s);
  return wrong;
}
}  // namespace

// A connection that only reads serves the library's page reads from blocks of the file read
// ahead; a block held must never outlive a change another connection makes to the file,
// whether that change lands in the file at once (rollback journal) or through a log copied
// in later (write-ahead log). A file smaller than a block is the telling case: the block
// read first holds the header the library checks for changes.
TEST(ReadOnlyConnection, ReadsInBlocksAndSeesEveryChangeMadeMeanwhile) {
  for (const char* journal : {"DELETE", "WAL"})
    for (const int n : {100, 3000}) {
      SCOPED_TRACE(std::string(journal) + ", rows " + std::to_string(n));
      TempFolder tmp;
      TliteDB writer;
      writer.setfile(tmp.file("layer.gpkg"));
      writer.RawExecSQL(std::string("PRAGMA journal_mode=") + journal);
      ASSERT_TRUE(writer.ExecSQL("CREATE TABLE t (a INTEGER, b TEXT)"));
      ASSERT_TRUE(writer.ExecSQL("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                                 std::to_string(n) + ") INSERT INTO t SELECT i, printf('%0900d', i) FROM c"));
      writer.RawExecSQL("PRAGMA wal_checkpoint(TRUNCATE)");
      const int64_t pages = fileSize(tmp.file("layer.gpkg")) / 4096;

      TliteDB reader;
      reader.readOnly = true;
      reader.setfile(tmp.file("layer.gpkg"));
      ASSERT_TRUE(reader.valid());
      int rows = 0;
      const size_t before = readAheadBlocksRead();
      EXPECT_EQ(wrongRows(reader, 1, rows), 0);
      EXPECT_EQ(rows, n);
      const size_t blocks = readAheadBlocksRead() - before;
      EXPECT_GT(blocks, 0u);
      if (pages > 600) { EXPECT_LT(blocks, static_cast<size_t>(pages / 8)); }

      // changed behind the reader's back, and in the log's case copied into the file
      ASSERT_TRUE(writer.ExecSQL("UPDATE t SET b = printf('%0900d', a * 2) WHERE a % 7 = 0"));
      ASSERT_TRUE(writer.ExecSQL("INSERT INTO t VALUES (" + std::to_string(n + 1) + ", printf('%0900d', " +
                                 std::to_string(n + 1) + "))"));
      writer.RawExecSQL("PRAGMA wal_checkpoint(TRUNCATE)");
      EXPECT_EQ(wrongRows(reader, 2, rows), 0);
      EXPECT_EQ(rows, n + 1);
    }
}

// Pages asked for in falling order cost no more reads than rising ones: a table whose pages
// came back from the free list after another table was dropped (so its rows lie in falling
// pages), read in the order of its rows and backwards, a block of the file for every eight
// pages at most, and a few more.
TEST(ReadOnlyConnection, PagesInFallingOrderAreReadInBlocksToo) {
  TempFolder tmp;
  {
    TliteDB writer;
    writer.setfile(tmp.file("reused.gpkg"));
    ASSERT_TRUE(writer.ExecSQL("CREATE TABLE gone (a INTEGER, b TEXT)"));
    ASSERT_TRUE(writer.ExecSQL("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                               "INSERT INTO gone SELECT i, printf('%0900d', i) FROM c"));
    ASSERT_TRUE(writer.ExecSQL("DROP TABLE gone"));
    ASSERT_TRUE(writer.ExecSQL("CREATE TABLE t (a INTEGER, b TEXT)"));
    ASSERT_TRUE(writer.ExecSQL("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                               "INSERT INTO t SELECT i, printf('%0900d', i) FROM c"));
  }
  const int64_t pages = fileSize(tmp.file("reused.gpkg")) / 4096;
  ASSERT_GT(pages, 600);
  for (const char* order : {"ASC", "DESC"}) {
    SCOPED_TRACE(order);
    TliteDB reader;
    reader.readOnly = true;
    reader.setfile(tmp.file("reused.gpkg"));
    ASSERT_TRUE(reader.valid());
    const size_t before = readAheadBlocksRead();
    TSQLiteStmt st = reader.start(std::string("SELECT a, b FROM t ORDER BY rowid ") + order);
    ASSERT_TRUE(st);
    int rows = 0, wrong = 0;
    int64_t want = order[0] == 'A' ? 1 : 3000;
    while (reader.getnext(st)) {
      wrong += reader.getint64(st, 0) != want || reader.getstr(st, 1) != rowText(want);
      want += order[0] == 'A' ? 1 : -1;
      ++rows;
    }
    reader.finish(st);
    EXPECT_EQ(rows, 3000);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(readAheadBlocksRead() - before, static_cast<size_t>(pages / 8 + 4));
  }
}

TEST(ReadOnlyConnection, NeverWritesNorMakesAFile) {
  TempFolder tmp;
  const std::string path = makeDatabase(tmp, "kept.db", 50);
  const std::string bytes = bytesOf(path);
  TliteDB reader;
  reader.readOnly = true;
  reader.suppressErrorMessages = true;
  reader.onError = [](TObject*) {};
  reader.setfile(path);
  ASSERT_TRUE(reader.valid());
  EXPECT_EQ(reader.GetRowCount("t"), 50);
  EXPECT_FALSE(reader.ExecSQL("INSERT INTO t VALUES (51, 'x')"));
  EXPECT_FALSE(reader.ExecSQL("CREATE TABLE u (a)"));
  reader.close();
  EXPECT_EQ(bytesOf(path), bytes);

  reader.setfile(tmp.file("absent.gpkg"));
  EXPECT_FALSE(reader.valid());
  EXPECT_TRUE(reader.FailedToOpen());
  EXPECT_FALSE(fileExists(tmp.file("absent.gpkg")));
}

TEST(Rows, SingleValuesAndTheirDefaults) {
  TestServices services;
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (n INTEGER, s TEXT, b BLOB)"));
  EXPECT_EQ(d.db.getMaxI("t", "n"), 0);
  EXPECT_EQ(d.db.getMaxD("t", "n"), 0);
  d.db.suppressErrorMessages = true;
  EXPECT_EQ(d.db.getMaxI("missing", "n"), -1);
  d.db.suppressErrorMessages = false;
  TMemoryStream five;
  fill(five, "12345");
  ASSERT_TRUE(d.db.addnewRow("t", "0, '', ?", &five));
  ASSERT_TRUE(d.db.addnewRow("t", "7, 'seven', NULL"));
  EXPECT_EQ(d.db.getMaxI("t", "n"), 7);
  EXPECT_EQ(d.db.getMaxI("t", "n", "n < 7"), 0);
  EXPECT_EQ(d.db.getI("t", "n", "s = 'none'"), -1);
  EXPECT_EQ(d.db.getD("t", "n", "s = 'seven'"), 7);
  EXPECT_EQ(d.db.getS("t", "s", "n = 3"), "");
  EXPECT_EQ(d.db.getS("t", "b", "n = 0"), "data");
  EXPECT_EQ(d.db.getS("t", "b", "n = 7"), "");
  EXPECT_EQ(d.db.getColumnValue("t", "b", "n = 0"), "5");
  // a blob of more than 10 bytes shows as its kind: the name it carries, else its extension
  {
    std::string named("QVBLOB\x08\0\0\0", 10);
    for (char c : std::string("plan.pdf")) named += std::string{c, '\0'};
    struct Kind {
      std::string bytes;
      const char* shown;
    } kinds[] = {{std::string("\xFF\xD8\xFF\xE0", 4) + std::string(8, 'j'), "jpg"},
                 {"%PDF-1.7 and more", "pdf"},
                 {named + "rest", "plan.pdf"},
                 {std::string(11, '\0'), "jpg"},
                 {std::string("\xFF\xD8\xFF\xE0", 4) + std::string(6, 'j'), "10"}};
    for (const auto& k : kinds) {
      TMemoryStream m;
      fill(m, k.bytes);
      ASSERT_TRUE(d.db.setColumnBlob("t", "b", "n = 0", &m));
      EXPECT_EQ(d.db.getColumnValue("t", "b", "n = 0"), k.shown);
    }
    ASSERT_TRUE(d.db.setColumnBlob("t", "b", "n = 0", &five));
  }
  EXPECT_EQ(d.db.getRowID("t", "n = 7"), 2);
  EXPECT_EQ(d.db.getRowID("t", "n = 8"), -1);
  // a row id past the integers reads as 0, not as the 5 its low bits would give
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE far (n INTEGER)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO far (ROWID, n) VALUES (4294967301, 1)"));
  EXPECT_EQ(d.db.getRowID("far", "n = 1"), 0);
  EXPECT_FALSE(d.db.isColumnNull("t", "n", "n = 0"));
  EXPECT_TRUE(d.db.isColumnNull("t", "s", "n = 0"));
  EXPECT_TRUE(d.db.exists("t", "n = 7"));
  EXPECT_FALSE(d.db.exists("t", "n = 8"));
  EXPECT_EQ(d.db.GetRowCount("t"), 2);
  EXPECT_EQ(d.db.GetRowCount("nothing"), 0);
  EXPECT_EQ(d.db.getTotal("t", "n", ""), 7);
  EXPECT_EQ(d.db.getTotal("t", "n", "n > 7"), 0);
  EXPECT_EQ(d.db.getFunction("max", "t", "s", ""), 0) << "text that is no number";
  {
    // a number kept as text is written with "." whatever separators the user has
    ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE x (v TEXT)"));
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO x VALUES ('2.5')"));
    const bool made = !os;
    if (made) os = std::make_unique<Tos>();
    const char dec = os->decimalseparator, thou = os->thousandseparator;
    const bool uk = os->UKformatDecimals;
    os->decimalseparator = ',';
    os->thousandseparator = '.';
    os->UKformatDecimals = false;
    EXPECT_EQ(d.db.getFunction("max", "x", "v", ""), 2.5);
    os->decimalseparator = dec;
    os->thousandseparator = thou;
    os->UKformatDecimals = uk;
    if (made) finalizeServices();
  }
  EXPECT_EQ(d.db.uniqueName("t", "s", "n = 7", "seven"), "seven (1)");
  EXPECT_EQ(d.db.uniqueName("t", "s", "n = 0", "seven"), "seven");
  TSQLiteStmt row = d.db.start("SELECT n, s, b, 2.5 FROM t WHERE n = 0");
  ASSERT_TRUE(d.db.getnext(row));
  EXPECT_EQ(d.db.getAsStr(row, ftInteger, 0), "0");
  EXPECT_EQ(d.db.getAsStr(row, ftString, 1), "");
  EXPECT_EQ(d.db.getAsStr(row, ftBlob, 2), "xxxx");
  EXPECT_EQ(d.db.getAsStr(row, ftFloat, 3), "2.5");
  d.db.finish(row);
  TMemoryStream back;
  EXPECT_TRUE(d.db.getColumnBlob("t", "b", "n = 0", back));
  EXPECT_EQ(back.asString(), "12345");
  // the bound form answers by the declared type as the plain form does: bytes in a text
  // column are its text, a blob column holding bytes is "data"
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (8, x'00ff41', NULL)"));
  EXPECT_EQ(d.db.getS("t", "s", "n = ?", {TsqlValue(std::string("8"))}), d.db.getS("t", "s", Twhere("n = 8")));
  EXPECT_EQ(d.db.getS("t", "s", "n = ?", {TsqlValue(std::string("8"))}), std::string("\0\xFF" "A", 3));
  EXPECT_EQ(d.db.getS("t", "b", "n = ?", {TsqlValue(std::string("0"))}), "data");

  // key = value rows without a group name go to the group "general"
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE prefs (`group` TEXT, `key` TEXT, `value` TEXT)"));
  d.db.writeString("prefs", "k", "v");
  EXPECT_EQ(d.db.readString("prefs", "general", "k", ""), "v");
  EXPECT_EQ(d.db.readString("prefs", "k", "none"), "v");
  EXPECT_EQ(d.db.readString("prefs", "other", "none"), "none");
  EXPECT_EQ(d.reports, 0);
}

TEST(Rows, ListsWritesAndRowMoves) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT, p BLOB)"));
  TStringList cols, values;
  cols.add("a");
  cols.add("b");
  for (const char* v : {"x", "it's", "y", "z", "left over"}) values.add(v);
  ASSERT_TRUE(d.db.addnewRows("t", cols, values));
  EXPECT_EQ(d.db.GetRowCount("t"), 2);
  EXPECT_EQ(d.db.getS("t", "b", "id = 1"), "it's");

  TStringList list;
  d.db.getColumnValues("t", "a", "", list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[1], "y");
  d.db.addnewRow("t", "NULL, 'X', 'q', NULL");
  d.db.UniqueValuesList("t", "a", "", list);
  EXPECT_EQ(list.count(), 2) << "x and X are one value";
  TiList ids;
  d.db.getRowIDs("t", "a <> 'y'", ids);
  EXPECT_EQ(ids, (TiList{1, 3}));

  TMemoryStream blob;
  fill(blob, std::string("\0\1\2\3", 4));
  ASSERT_TRUE(d.db.setColumnBlob("t", "p", "id = 1", &blob));
  ASSERT_TRUE(d.db.setColumnNull("t", "b", "id = 1"));
  ASSERT_TRUE(d.db.copyRow("t", 1, 2));
  TMemoryStream copied;
  EXPECT_TRUE(d.db.getColumnBlob("t", "p", "id = 2", copied));
  EXPECT_EQ(copied.asString(), blob.asString());
  EXPECT_FALSE(d.db.isColumnNull("t", "a", "id = 2"));
  EXPECT_TRUE(d.db.exists("t", "id = 2 AND b = ''")) << "a NULL of the source arrives as empty text";
  // a blob shows as its byte count, or as the kind of file it holds once it is long enough
  EXPECT_EQ(d.db.getColumnValue("t", "p", "id = 2"), "4");
  TMemoryStream jpeg;
  fill(jpeg, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 17));
  ASSERT_TRUE(d.db.setColumnBlob("t", "p", "id = 3", &jpeg));
  EXPECT_EQ(d.db.getColumnValue("t", "p", "id = 3"), "jpg");
  // a source row that is not there blanks nothing
  EXPECT_FALSE(d.db.copyRow("t", 99, 2));
  EXPECT_EQ(d.db.getS("t", "a", "id = 2"), "x");
  EXPECT_FALSE(d.db.swapRows("t", 2, 99));
  EXPECT_EQ(d.db.getS("t", "a", "id = 2"), "x");

  d.db.swapRowids("t", 1, 3);
  EXPECT_EQ(d.db.getS("t", "a", "id = 3"), "x");
  EXPECT_EQ(d.db.getS("t", "a", "id = 1"), "X");
  ASSERT_TRUE(d.db.swapRows("t", 1, 3));
  EXPECT_EQ(d.db.getS("t", "a", "id = 1"), "x");
  EXPECT_EQ(d.db.getS("t", "a", "id = 3"), "X");

  // a delete inside the caller's transaction deletes nothing
  ASSERT_TRUE(d.db.beginUpdate());
  EXPECT_FALSE(d.db.Delete("t", ""));
  d.db.endUpdate();
  EXPECT_EQ(d.db.GetRowCount("t"), 3);
  EXPECT_TRUE(d.db.Delete("t", "id = 2"));
  EXPECT_EQ(d.db.GetRowCount("t"), 2);
  EXPECT_TRUE(d.db.Delete("t", ""));
  EXPECT_EQ(d.db.GetRowCount("t"), 0);
}

// The least values, several columns at once, a row of blobs, a table replaced whole, a table
// copied with a condition, a statement read again after a reset, and the file saved under
// another name.
TEST(Rows, LeastValuesWholeTablesCopiesAndSavedFiles) {
  TestServices services;
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (n INTEGER, x DOUBLE, s TEXT, b BLOB, c BLOB)"));
  TMemoryStream one, two;
  fill(one, "first");
  fill(two, std::string("\0\1", 2));
  ASSERT_TRUE(d.db.addnewRow("t", "4, 2.5, 'four', ?, ?", std::vector<const TMemoryStream*>{&one, &two}));
  ASSERT_TRUE(d.db.addnewRow("t", "9, -1.25, 'nine', NULL, NULL"));
  ASSERT_TRUE(d.db.addnewRow("t", "6, 0.5, 'six', NULL, NULL"));
  TMemoryStream back;
  ASSERT_TRUE(d.db.getColumnBlob("t", "c", "n = 4", back));
  EXPECT_EQ(back.asString(), std::string("\0\1", 2));
  ASSERT_TRUE(d.db.getColumnBlob("t", "b", "n = 4", back));
  EXPECT_EQ(back.asString(), "first");

  struct Least {
    Twhere where;
    int i;
    double x;
  } least[] = {{Twhere(""), 4, -1.25}, {Twhere("n > 4"), 6, -1.25}, {Twhere("n > ?", {TsqlValue(int64_t(6))}), 9, -1.25},
               {Twhere("s = ?", {TsqlValue(std::string("six"))}), 6, 0.5}};
  for (const auto& l : least) {
    EXPECT_EQ(d.db.getMinI("t", "n", l.where), l.i) << l.where.text;
    EXPECT_EQ(d.db.getMinD("t", "x", l.where), l.x) << l.where.text;
  }

  // several columns by one assignment text; the condition's values bound
  ASSERT_TRUE(d.db.setColumnValues("t", "x = 7.5, s = 'changed'", Twhere("n = ?", {TsqlValue(int64_t(9))})));
  EXPECT_EQ(d.db.getS("t", "s", "n = 9"), "changed");
  EXPECT_EQ(d.db.getD("t", "x", "n = 9"), 7.5);
  EXPECT_EQ(d.db.getS("t", "s", "n = 6"), "six");

  // a reset statement reads from its first row again
  TSQLiteStmt stmt = d.db.start("SELECT n, b FROM t ORDER BY n");
  ASSERT_TRUE(d.db.getnext(stmt));
  ASSERT_TRUE(d.db.getnext(stmt));
  EXPECT_EQ(d.db.getint(stmt, 0), 6);
  EXPECT_FALSE(d.db.isBlob(stmt, 0));
  EXPECT_TRUE(d.db.isBlob(stmt, 1));
  ASSERT_TRUE(d.db.reset(stmt));
  ASSERT_TRUE(d.db.getnext(stmt));
  EXPECT_EQ(d.db.getint(stmt, 0), 4);
  d.db.finish(stmt);

  // a copy of the rows that meet the condition, under a new name
  ASSERT_TRUE(d.db.copyTable("t", "t2", "n >= 6"));
  EXPECT_EQ(d.db.GetRowCount("t2"), 2);
  EXPECT_FALSE(d.db.exists("t2", "n = 4"));
  // onto itself: the table is dropped before its rows are read and comes out empty
  EXPECT_TRUE(d.db.copyTable("t2", "T2", ""));
  EXPECT_EQ(d.db.GetRowCount("t2"), 0);
  EXPECT_EQ(d.db.GetRowCount("t"), 3);

  // the whole table replaced by rows of texts, one value per column in order
  TStringList rows;
  for (const char* v : {"1", "0.25", "one", "", "", "2", "0.5", "two", "", ""}) rows.add(v);
  ASSERT_TRUE(d.db.setTable("t2", rows));
  EXPECT_EQ(d.db.GetRowCount("t2"), 2);
  EXPECT_EQ(d.db.getS("t2", "s", "n = 2"), "two");
  EXPECT_FALSE(d.db.exists("t2", "n = 9"));

  // saved under another name: a database of the same rows; under its own name: nothing copied
  const std::string other = d.tmp.file("saved.db");
  ASSERT_TRUE(d.db.saveAs(other));
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->isSQLite(other));
  EXPECT_FALSE(q->isSQLite(d.tmp.file("missing.db")));
  EXPECT_FALSE(q->isSQLite(d.tmp.file("")));
  {
    TliteDB fresh;
    fresh.setfile(other);
    EXPECT_EQ(fresh.GetRowCount("t"), 3);
    EXPECT_EQ(fresh.getS("t2", "s", "n = 1"), "one");
  }
  EXPECT_TRUE(d.db.saveAs(d.path()));
  EXPECT_GT(d.db.lastModified(), 0);
  EXPECT_EQ(d.db.lastModified(), fileAge(d.path()));
  EXPECT_EQ(d.reports, 0);

  auto writer = TliteDB::createForWriting();
  EXPECT_TRUE(writer->forWriting);
  writer->setfile(d.tmp.file("written.db"));
  EXPECT_TRUE(writer->ExecSQL("CREATE TABLE w (a INTEGER)"));
  EXPECT_TRUE(writer->addnewRow("w", "1"));
  EXPECT_EQ(writer->GetRowCount("w"), 1);
}

// ---------------------------------------------------------------------------------------------
// damaged, foreign and locked files: a clear report, and the file is left as it was

TEST(BadFiles, AFileThatIsNotADatabaseIsReportedAndLeftAlone) {
  TempFolder tmp;
  std::string file = tmp.file("notes.db");
  std::string text(3000, 'x');
  ASSERT_TRUE(writeFileAtomic(file, "This is not a database at all.\n" + text));
  Db d("other.db");
  d.db.setfile(file);
  EXPECT_EQ(d.reports, 1);
  EXPECT_FALSE(d.db.valid());
  EXPECT_NE(d.db.lastError.find("not a database"), std::string::npos) << d.db.lastError;
  EXPECT_TRUE(d.db.tables().empty());
  d.db.startTable("t");
  d.db.addField("a", ftString);
  EXPECT_EQ(d.db.finishTable(), -1);
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (1)"));
  d.db.close();
  EXPECT_EQ(bytesOf(file), "This is not a database at all.\n" + text);
}

TEST(BadFiles, ATruncatedDatabaseIsReportedAndLeftAlone) {
  TempFolder tmp;
  std::string file = makeDatabase(tmp, "cut.db", 2000);
  std::string whole = bytesOf(file);
  ASSERT_GT(whole.size(), 16384u);
  std::string cut = whole.substr(0, whole.size() / 2 + 100);
  ASSERT_TRUE(writeFileAtomic(file, cut));

  Db d("other.db");
  d.db.setfile(file);
  EXPECT_EQ(d.db.GetRowCount("t"), 0);
  EXPECT_GE(d.reports, 1);
  EXPECT_NE(d.db.lastError.find("malformed"), std::string::npos) << d.db.lastError;
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (1, 'more')"));
  EXPECT_FALSE(d.db.ExecSQL("CREATE TABLE u (a)"));
  d.db.close();
  EXPECT_EQ(bytesOf(file), cut);
}

TEST(BadFiles, ALockedDatabaseIsReportedAndLeftAlone) {
  TempFolder tmp;
  std::string file = makeDatabase(tmp, "locked.db", 10);
  std::string before = bytesOf(file);

  // another connection holds the file exclusively
  TliteDB holder;
  holder.setfile(file);
  ASSERT_EQ(q->SQLite3_Exec(holder.db(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  Db d("other.db");
  d.db.lockWait = 20;
  d.db.setfile(file);
  int before_reports = d.reports;
  EXPECT_FALSE(d.db.ExecSQL("INSERT INTO t VALUES (99, 'blocked')"));
  EXPECT_GT(d.reports, before_reports);
  EXPECT_NE(d.db.lastError.find("locked"), std::string::npos) << d.db.lastError;
  EXPECT_FALSE(d.db.exists("t", "a = 1"));
  d.db.close();

  q->SQLite3_Exec(holder.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  holder.close();
  EXPECT_EQ(bytesOf(file), before);
}

TEST(KeptStatements, BoundReadsAndInsertsReuseOneStatementEach) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (k INTEGER, r REAL, s TEXT)"));
  ASSERT_TRUE(d.db.beginUpdate());
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(d.db.addnewRow("t", std::vector<TsqlValue>{int64_t(i), i * 0.5, "it's " + std::to_string(i)}));
  d.db.endUpdate();
  EXPECT_EQ(d.count("t"), 50);
  EXPECT_EQ(d.db.cachedCount(), 1);
  ASSERT_TRUE(d.db.beginRead());
  EXPECT_TRUE(d.db.inRead());
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(d.db.getS("t", "s", "k = ?", {int64_t(i)}), "it's " + std::to_string(i));
    EXPECT_EQ(d.db.getI("t", "k", "s = ? AND r = ?", {"it's " + std::to_string(i), i * 0.5}), i);
  }
  EXPECT_EQ(d.db.getI("t", "k", "s = ? AND r = ?", {std::string("none"), 0.0}), -1);
  // a value is a value, never SQL; a value left out is NULL, never the one bound before
  EXPECT_EQ(d.db.getS("t", "s", "k = ?", {std::string("0 OR 1 = 1")}), "");
  EXPECT_EQ(d.db.getS("t", "s", "k = ?", {int64_t(3)}), "it's 3");
  EXPECT_EQ(d.db.getS("t", "s", "k = ?", {}), "");
  EXPECT_EQ(d.db.cachedCount(), 3);
  // a write inside the bracket ends it first and is committed on its own
  ASSERT_TRUE(d.db.addnewRow("t", std::vector<TsqlValue>{int64_t(99), 0.0, std::string("x\0y", 3)}));
  EXPECT_FALSE(d.db.inRead());
  d.db.endRead();
  EXPECT_EQ(d.db.getS("t", "s", "k = ?", {int64_t(99)}), std::string("x\0y", 3));
  // the kept form answers as the form it stands in for, by the column's declared type: a
  // blob column "data" or nothing, any other column its text, a blob's bytes included
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE m (k INTEGER, pic BLOB, note TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO m VALUES (1, x'0102', x'4142'), (2, 'text', 'plain'), (3, NULL, NULL)"));
  for (int64_t k : {1, 2, 3})
    for (const char* column : {"pic", "note"})
      EXPECT_EQ(d.db.getS("m", column, "k = ?", {k}), d.db.getS("m", column, Twhere("k = " + std::to_string(k))))
          << column << " " << k;
  EXPECT_EQ(d.db.getS("m", "pic", "k = ?", {int64_t(1)}), "data");
  EXPECT_EQ(d.db.getS("m", "pic", "k = ?", {int64_t(3)}), "");
  EXPECT_EQ(d.db.getS("m", "note", "k = ?", {int64_t(1)}), "AB");
  std::string file = d.path();
  d.db.close();
  EXPECT_EQ(d.db.cachedCount(), 0);
  d.db.setfile(file);
  EXPECT_EQ(d.count("t"), 51);
  EXPECT_EQ(d.reports, 0);
}

TEST(KeptStatements, ATableDroppedOrAlteredBetweenUsesIsReadAfresh) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (k INTEGER, v TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES (1, 'first')"));
  EXPECT_EQ(d.db.getS("t", "v", "k = ?", {int64_t(1)}), "first");
  // changed by another connection on the same file: this one's kept statement cannot know
  TliteDB other;
  other.setfile(d.path());
  ASSERT_TRUE(other.ExecSQL("DROP TABLE t"));
  ASSERT_TRUE(other.ExecSQL("CREATE TABLE t (x TEXT, k INTEGER, v TEXT)"));
  ASSERT_TRUE(other.ExecSQL("INSERT INTO t VALUES ('pad', 1, 'second')"));
  EXPECT_EQ(d.db.getS("t", "v", "k = ?", {int64_t(1)}), "second");
  ASSERT_TRUE(other.ExecSQL("DROP TABLE t"));
  EXPECT_EQ(d.db.getS("t", "v", "k = ?", {int64_t(1)}), "");
  EXPECT_GE(d.reports, 1);
  // changed through this connection: its kept statements are let go
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE u (a TEXT)"));
  EXPECT_EQ(d.db.cachedCount(), 0);
}

TEST(KeptStatements, SettingsReadsTakeTheKeyAsAValue) {
  Db d;
  d.db.createSettingsTable();
  d.db.writeSetting("it's", "one");
  d.db.writeSetting("a = b", "two");
  EXPECT_EQ(d.db.readSetting("it's", "dflt"), "one");
  EXPECT_EQ(d.db.readSetting("a = b", "dflt"), "two");
  EXPECT_EQ(d.db.readSetting("' OR '1' = '1", "dflt"), "dflt");
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE prefs (`group` TEXT, `key` TEXT, `value` TEXT)"));
  d.db.writeString("prefs", "g's", "k", "v");
  EXPECT_EQ(d.db.readString("prefs", "g's", "k", "dflt"), "v");
  EXPECT_EQ(d.db.readString("prefs", "g's", "other", "dflt"), "dflt");
  // the settings table itself, which carries a blob column after the value
  d.db.writeString("settings", "general", "k", "first");
  EXPECT_EQ(d.db.readString("settings", "general", "k", "dflt"), "first");
  d.db.writeString("settings", "general", "k", "second");
  EXPECT_EQ(d.db.readString("settings", "general", "k", "dflt"), "second");
  EXPECT_EQ(d.reports, 0);
  // a setting, and a value of a row there, are written in a transaction of their own: inside the
  // caller's each says so and is kept with it
  ASSERT_TRUE(d.db.beginUpdate());
  d.db.writeSetting("it's", "three");
  EXPECT_EQ(d.reports, 1);
  d.db.writeString("prefs", "g's", "k", "w");
  EXPECT_EQ(d.reports, 2);
  d.db.writeString("prefs", "g's", "new", "x");   // an added row takes no transaction
  EXPECT_EQ(d.reports, 2);
  d.db.endUpdate();
  EXPECT_EQ(d.db.readSetting("it's", "dflt"), "three");
  EXPECT_EQ(d.db.readString("prefs", "g's", "k", "dflt"), "w");
  EXPECT_EQ(d.db.readString("prefs", "g's", "new", "dflt"), "x");
}

// The writing helpers bind every value: a quote, a statement of its own or a NUL inside a
// value is stored as it is and changes nothing else (a NUL written into the statement's text
// would end it there, losing the value and failing the statement).
// values that a statement holding them as text would misread: a quote, statement text, a
// parameter mark, a NUL inside and a lone NUL
const std::vector<std::string>& hostileValues() {
  static const std::vector<std::string> values{"it's", "x'); DROP TABLE t; --", "a ? b",
                                               std::string("before\0'after", 13), std::string("\0", 1)};
  return values;
}

TEST(Rows, HostileValuesAreBoundByEveryWritingHelper) {
  const std::vector<std::string>& hostile = hostileValues();
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (name TEXT, v TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE prefs (`group` TEXT, `key` TEXT, `value` TEXT)"));
  d.db.createSettingsTable();
  auto read = [&](const std::string& sql, const std::vector<TsqlValue>& values) {
    std::string r = "(none)";
    TSQLiteStmt s = d.db.cached(sql, values);
    if (s && d.db.getnext(s)) r = d.db.getstr(s, 0);
    if (s) d.db.release(s);
    return r;
  };
  int n = 0;
  for (const std::string& h : hostile) {
    ++n;
    // keyed by a column: inserted the first time, updated the second
    EXPECT_TRUE(d.db.setColumnValue("t", "v", "first", "name", h));
    EXPECT_TRUE(d.db.setColumnValue("t", "v", h, "name", h));
    EXPECT_EQ(read("SELECT v FROM t WHERE name = ?", {h}), h);
    // by a condition of the caller's
    EXPECT_TRUE(d.db.setColumnValue("t", "v", "ROWID = " + std::to_string(n), h + "!"));
    EXPECT_EQ(read("SELECT v FROM t WHERE ROWID = ?", {int64_t(n)}), h + "!");
    // the key = value rows
    d.db.writeSetting(h, "one");
    d.db.writeSetting(h, h);
    EXPECT_EQ(d.db.readSetting(h, "dflt"), h);
    d.db.writeString("prefs", h, h, "one");
    d.db.writeString("prefs", h, h, h);
    EXPECT_EQ(d.db.readString("prefs", h, h, "dflt"), h);
  }
  EXPECT_EQ(d.count("t"), n);
  EXPECT_EQ(d.count("settings"), n);
  EXPECT_EQ(d.count("prefs"), n);

  // one value and whole rows
  ASSERT_TRUE(d.db.ExecSQL("DELETE FROM t"));
  EXPECT_TRUE(d.db.addNewValue("t", "name", hostile[3]));
  TStringList columns, values;
  columns.add("name");
  columns.add("v");
  for (const std::string& h : hostile) {
    values.add(h);
    values.add(h + h);
  }
  EXPECT_TRUE(d.db.addnewRows("t", columns, values));
  EXPECT_EQ(d.count("t"), 1 + n);
  for (const std::string& h : hostile) EXPECT_EQ(read("SELECT v FROM t WHERE name = ? AND v NOT NULL", {h}), h + h);
  EXPECT_EQ(read("SELECT count(*) FROM t WHERE v IS NULL AND name = ?", {hostile[3]}), "1");
  EXPECT_EQ(d.reports, 0);
}

// Conditions carry their values as parameters: every helper that takes one finds, reads,
// writes and deletes exactly the row whose key is the value, blobs included, and the value
// never becomes part of a statement's text.
TEST(Rows, HostileValuesInConditionsAndBlobsAreBound) {
  const std::vector<std::string>& hostile = hostileValues();
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (name TEXT, v TEXT, n INTEGER, b BLOB)"));
  for (const std::string& h : hostile)
    ASSERT_TRUE(d.db.ExecSQLwith("INSERT INTO t (name, v, n) VALUES (?, ?, 7)", {h, h + h}));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t (name, v, n) VALUES ('plain', 'p', 1), ('kept', 'k', 2)"));
  auto noValueIn = [&](const std::string& h) { return d.db.lastquery.find(h) == std::string::npos; };
  for (const std::string& h : hostile) {
    SCOPED_TRACE(h);
    const Twhere named{"`name` = ?", {h}};
    // reads
    EXPECT_TRUE(d.db.exists("t", named));
    EXPECT_FALSE(d.db.exists("t", {"`name` = ?", {h + "x"}}));
    EXPECT_EQ(d.db.getS("t", "v", named), h + h);
    EXPECT_EQ(d.db.getColumnValue("t", "v", named), h + h);
    EXPECT_EQ(d.db.getI("t", "n", named), 7);
    EXPECT_EQ(d.db.GetRowCount("t", named), 1);
    EXPECT_EQ(d.db.getTotal("t", "n", {"`name` = ? OR `name` = 'plain'", {h}}), 8);
    EXPECT_GT(d.db.getRowID("t", named), 0);
    TStringList list;
    d.db.getColumnValues("t", "v", {"`v` = ?", {h + h}}, list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0], h + h);
    // writes by condition, the value written bound as well
    EXPECT_TRUE(d.db.setColumnValue("t", "v", named, h + "!"));
    EXPECT_TRUE(noValueIn(h));
    EXPECT_EQ(d.db.getS("t", "v", named), h + "!");
    EXPECT_TRUE(d.db.setColumns("t", "`n` = `n` + 1", named));
    EXPECT_EQ(d.db.getI("t", "n", named), 8);
    // a blob holding the value, written and read by the value
    TMemoryStream mem, back;
    fill(mem, "blob:" + h);
    EXPECT_TRUE(d.db.setColumnBlob("t", "b", named, &mem));
    EXPECT_TRUE(noValueIn(h));
    EXPECT_TRUE(d.db.getColumnBlob("t", "b", named, back));
    EXPECT_EQ(back.asString(), "blob:" + h);
    EXPECT_TRUE(d.db.setColumnBlob("t", "b", named, nullptr));
    EXPECT_FALSE(d.db.getColumnBlob("t", "b", named, back));
    EXPECT_FALSE(d.db.isColumnNull("t", "v", named));
    EXPECT_TRUE(d.db.setColumnNull("t", "v", named));
    EXPECT_TRUE(d.db.isColumnNull("t", "v", named));
  }
  // the other rows were left as they were
  EXPECT_EQ(d.db.getS("t", "v", {"`name` = ?", {std::string("plain")}}), "p");
  EXPECT_EQ(d.db.getI("t", "n", "`name` = 'plain'"), 1);
  // copies of whole rows keep texts with NULs and quotes whole
  const int first = d.db.getRowID("t", {"`name` = ?", {hostile[3]}});
  const int plain = d.db.getRowID("t", "`name` = 'plain'");
  EXPECT_TRUE(d.db.swapRows("t", first, plain));
  EXPECT_EQ(d.db.getS("t", "name", {"ROWID = ?", {int64_t(plain)}}), hostile[3]);
  EXPECT_TRUE(d.db.copyRow("t", plain, first));
  EXPECT_EQ(d.db.GetRowCount("t", {"`name` = ?", {hostile[3]}}), 2);
  // deleting by the value takes exactly the rows holding it, and the table stays
  for (const std::string& h : hostile) EXPECT_TRUE(d.db.Delete("t", {"`name` = ?", {h}}));
  EXPECT_TRUE(d.db.tableExists("t"));
  EXPECT_EQ(d.count("t"), 1);
  EXPECT_EQ(d.db.getS("t", "v", "`name` = 'kept'"), "k");
  EXPECT_EQ(d.reports, 0);
}
