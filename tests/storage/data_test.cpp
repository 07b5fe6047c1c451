#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_csv.h"
#include "storage/r_dataBase.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>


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
  f.selectAll();
  f.sort(1, false, true);
  EXPECT_EQ(d.getitem(1, 0), "c");
  EXPECT_EQ(d.trueRow(-1), -1);
  EXPECT_EQ(d.trueRow(d.DisplayedRecords()), -1);

  std::string csvFile = tmp.file("out.csv");
  ASSERT_TRUE(d.saveAs(csvFile, {2, 0}));
  EXPECT_EQ(bytesOf(csvFile), "\"n\",\"nm\",\"h\"\r\n5,\"a\",1.0\r\n5,\"c\",3.0\r\n");
  std::string dbfFile = tmp.file("out.dbf");
  ASSERT_TRUE(d.saveAs(dbfFile));
  Tdbf t;
  t.setfname(dbfFile);
  ASSERT_EQ(t.cols(), 3);
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.getString(1, 2), "c");
  EXPECT_FALSE(d.saveAs(tmp.file("out.xyz")));
}

TEST(Selection, SortIsStableAndPutsNumbersFirst) {
  os = std::make_unique<Tos>();
  TempFolder tmp;
  os->setTempDir(tmp.path());
  std::string f = tmp.file("s.csv");
  writeFileAtomic(f, "k,v\n1,b\n2,A\n3,a\n4,10\n5,9\n6,b\n");
  Tdata d;
  d.setname(f);
  TdataFilter s(&d);
  s.selectAll();
  s.sort(1, true, false);
  EXPECT_EQ(s.selected(), (TiList{4, 3, 1, 2, 0, 5}));
  s.sort(1, true, true);
  EXPECT_EQ(s.selected(), (TiList{0, 5, 1, 2, 3, 4}));
  finalizeServices();
}

}  // namespace
