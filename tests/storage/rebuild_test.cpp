#include "db_fixture.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "storage/r_csv.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// what the sqlite3 shell prints for a query on the file
std::string shell(const std::string& file, const std::string& sql) {
  std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "no shell";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool haveShell() { return std::system("sqlite3 -version >/dev/null 2>&1") == 0; }

struct Rebuild : ::testing::Test {
  Db d;
  const std::string dump = "SELECT quote(a), quote(b), quote(c) FROM t ORDER BY rowid";
  void SetUp() override {
    ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE t (a TEXT, b DECIMAL(10,2) DEFAULT 'x,y', c BLOB)"));
    TMemoryStream m;
    fill(m, std::string("\0\x01\xFFz", 4));
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES ('oak, old', 1.25, ?)", &m));
    ASSERT_TRUE(d.db.ExecSQL("INSERT INTO t VALUES ('ash', NULL, NULL)"));
  }
  std::string columns() {
    std::string s;
    TStringList& n = d.db.columnNames("t");
    for (int i = 0; i < n.count(); ++i) s += (i ? "," : "") + n[i];
    return s;
  }
  void expectSound() {
    if (haveShell()) { EXPECT_EQ(shell(d.path(), "PRAGMA integrity_check"), "ok\n"); }
  }
};

TEST_F(Rebuild, ColumnsAddMoveRenameAndGoWithTheirValues) {
  std::string before = haveShell() ? shell(d.path(), dump) : "";
  ASSERT_TRUE(d.db.insertField("t", "n", ftInteger, 0, "7", 0));
  EXPECT_EQ(columns(), "n,a,b,c");
  EXPECT_EQ(d.db.getI("t", "n", "ROWID = 2"), 7);
  // the comma inside DECIMAL(10,2) and the default stayed with their definition
  EXPECT_NE(d.db.TableCreationStr("t").find("DECIMAL(10,2) DEFAULT 'x,y'"), std::string::npos);

  TStringList order;
  for (const char* n : {"c", "a", "b", "n"}) order.add(n);
  ASSERT_TRUE(d.db.ReorderColumns("t", order));
  EXPECT_EQ(columns(), "c,a,b,n");
  ASSERT_TRUE(d.db.swapColumns("t", "c", "b"));
  EXPECT_EQ(columns(), "b,a,c,n");

  ASSERT_TRUE(d.db.renameColumn("t", "c", "c\"`x"));
  EXPECT_EQ(columns(), "b,a,c\"`x,n");
  EXPECT_FALSE(d.db.renameColumn("t", "a", "b"));
  EXPECT_EQ(columns(), "b,a,c\"`x,n");
  ASSERT_TRUE(d.db.renameColumn("t", "c\"`x", "c"));

  EXPECT_FALSE(d.db.renameColumn("t", "nothere", "z"));
  EXPECT_EQ(columns(), "b,a,c,n");

  EXPECT_FALSE(d.db.DeleteColumns("t", "x|y"));
  // what the window has pending runs before the columns go
  bool ran = false;
  TTimer due;
  due.setInterval(1);
  due.onTimer = [&](TTimer* t) {
    t->setEnabled(false);
    ran = true;
  };
  due.setEnabled(true);
  while (getTickCount() <= due.dueAt() + 1) {
  }
  ASSERT_TRUE(d.db.DeleteColumns("t", "x|n"));
  EXPECT_TRUE(ran);
  EXPECT_EQ(columns(), "b,a,c");
  if (haveShell()) { EXPECT_EQ(shell(d.path(), dump), before); }
  expectSound();
  EXPECT_FALSE(d.db.tableExists("t1_backup"));
  EXPECT_EQ(d.reports, 0);
}

TEST_F(Rebuild, AFailedRebuildLeavesTheTableAsItWas) {
  std::string before = haveShell() ? shell(d.path(), dump) : "";
  // a NOT NULL column without a default is refused by the copy after the drop
  for (bool inCallersTransaction : {false, true}) {
    if (inCallersTransaction) d.db.beginUpdate();
    EXPECT_FALSE(d.db.insertField("t", "z", ftBlob, -1, "null", 3));
    if (inCallersTransaction) d.db.endUpdate();
    EXPECT_EQ(columns(), "a,b,c");
    EXPECT_EQ(d.count("t"), 2);
  }
  // a wanted column whose definition is not there
  TStringList order;
  for (const char* n : {"a", "nothere"}) order.add(n);
  EXPECT_FALSE(d.db.ReorderColumns("t", order));
  EXPECT_FALSE(d.db.insertField("missing", "z", ftInteger, 0, "", 0));
  // a column of a name the table has (in any letters) is refused by the library and said
  const int said = d.reports;
  EXPECT_FALSE(d.db.insertField("t", "A", ftInteger, 0, "", 0));
  EXPECT_GT(d.reports, said);
  EXPECT_EQ(columns(), "a,b,c");
  if (haveShell()) { EXPECT_EQ(shell(d.path(), dump), before); }
  expectSound();
  EXPECT_GT(d.reports, 0);
}

TEST_F(Rebuild, NamesOtherSoftwareQuotesAndRenamedTables) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE \"u\" (\"first name\" TEXT, [b,2] INT, `c` REAL, PRIMARY KEY(\"first name\"))"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO u VALUES ('x', 2, 3.5)"));
  TStringList order;
  for (const char* n : {"c", "b,2", "first name"}) order.add(n);
  ASSERT_TRUE(d.db.ReorderColumns("u", order));
  EXPECT_EQ(d.db.getS("u", "first name", "c = 3.5"), "x");
  // the key goes with the column it names
  ASSERT_TRUE(d.db.DeleteColumn("u", "first name"));
  EXPECT_EQ(d.db.getI("u", "b,2", "c = 3.5"), 2);
  EXPECT_EQ(d.db.TableCreationStr("u").find("PRIMARY KEY"), std::string::npos);

  // one column is named whole, bar and all
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE w (`a|b` INT, a INT, b INT)"));
  ASSERT_TRUE(d.db.DeleteColumn("w", "a|b"));
  EXPECT_TRUE(d.db.columnExists("w", "a"));
  EXPECT_TRUE(d.db.columnExists("w", "b"));
  EXPECT_FALSE(d.db.columnExists("w", "a|b"));
  // a blank belongs to the name it stands in
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE sp (\" a\" INT, a INT, b INT)"));
  ASSERT_TRUE(d.db.DeleteColumns("sp", " a|x"));
  EXPECT_FALSE(d.db.columnExists("sp", " a"));
  EXPECT_TRUE(d.db.columnExists("sp", "a"));
  // a table cannot lose its last column: the rebuild is refused and said, nothing changes
  const int saidBefore = d.reports;
  EXPECT_FALSE(d.db.DeleteColumns("sp", "a|b"));
  EXPECT_GT(d.reports, saidBefore);
  EXPECT_TRUE(d.db.columnExists("sp", "a"));
  EXPECT_TRUE(d.db.columnExists("sp", "b"));

  // a definition keeps its text as stored: a double quote inside a default stays one
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE s (a TEXT DEFAULT 'say \"hi\"', b INT)"));
  TStringList ba;
  for (const char* n : {"b", "a"}) ba.add(n);
  ASSERT_TRUE(d.db.ReorderColumns("s", ba));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO s (b) VALUES (1)"));
  EXPECT_EQ(d.db.getS("s", "a", "b = 1"), "say \"hi\"");

  d.db.gettables();
  EXPECT_FALSE(d.db.renameTable("u", "t"));
  ASSERT_TRUE(d.db.renameTable("u", "v"));
  EXPECT_TRUE(d.db.tableExists("v"));
  EXPECT_EQ(d.db.tables().indexOf("u"), -1);
  EXPECT_NE(d.db.tables().indexOf("v"), -1);
  ASSERT_TRUE(d.db.renameTable("v", "it's"));
  EXPECT_TRUE(d.db.tableExists("it's"));
  // a rename the library refuses leaves the list of tables as it was
  const int said = d.reports;
  EXPECT_FALSE(d.db.renameTable("nosuch", "x"));
  EXPECT_GT(d.reports, said);
  EXPECT_EQ(d.db.tables().indexOf("x"), -1);
  // a table the list does not hold is renamed in the file alone
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE unlisted (a INT)"));
  ASSERT_EQ(d.db.tables().indexOf("unlisted"), -1);
  ASSERT_TRUE(d.db.renameTable("unlisted", "renamed"));
  EXPECT_EQ(d.db.tables().indexOf("renamed"), -1);
  EXPECT_EQ(d.db.GetRowCount("renamed"), 0);
  EXPECT_TRUE(d.db.tableExists("renamed"));
  // a table whose own name holds a dot is read as itself, not as an attached database's
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE `plots.2020` (a INT)"));
  EXPECT_EQ(d.db.TableCreationStr("plots.2020"), "CREATE TABLE `plots.2020` (a INT)");
  expectSound();
}

TEST(TableExport, WritesQuotedTextBareNumbersAndNoBlobs) {
  Db d;
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE p (name TEXT, height DOUBLE, photo IMAGEBLOB)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO p VALUES ('oak, \"big\"', 12.5, x'00ff')"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO p VALUES (NULL, NULL, NULL)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO p VALUES ('elm', 3, NULL)"));
  std::string f = d.tmp.file("p.csv");
  auto read = [&] {
    std::string s;
    readFileBytes(f, s);
    return s;
  };
  ASSERT_TRUE(d.db.SaveAsCSV(f, "p", "", {}));
  EXPECT_EQ(read(), "\"name\",\"height\"\r\n\"oak, \"\"big\"\"\",12.5\r\n\"\",\r\n\"elm\",3.0\r\n");
  ASSERT_TRUE(d.db.SaveAsCSV(f, "p", "height > 1", {3, 9}));
  EXPECT_EQ(read(), "\"name\",\"height\"\r\n\"elm\",3.0\r\n");
  ASSERT_TRUE(d.db.SaveAsCSV(f, "p", "", {9}));
  EXPECT_EQ(read(), "\"name\",\"height\"\r\n");
  // ids are compared whole: one past 2^32 is not the id it would be cut to
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO p (ROWID, name) VALUES (4294967297, 'far')"));
  ASSERT_TRUE(d.db.SaveAsCSV(f, "p", "", {4294967297}));
  EXPECT_EQ(read(), "\"name\",\"height\"\r\n\"far\",\r\n");
  ASSERT_TRUE(d.db.SaveAsCSV(f, "p", "", {1}));
  EXPECT_EQ(read(), "\"name\",\"height\"\r\n\"oak, \"\"big\"\"\",12.5\r\n");
  // a condition that does not prepare gives an empty file
  d.db.suppressErrorMessages = true;
  EXPECT_FALSE(d.db.SaveAsCSV(f, "p", "no such (", {}));
  EXPECT_TRUE(fileExists(f));
  EXPECT_EQ(read(), "");
}

}  // namespace
