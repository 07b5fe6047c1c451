// The table cursor: typed values in and out, row ids, and values bound rather than pasted.
#include "boxes.h"
#include "db_fixture.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "storage/r_csv.h"
#include "storage/r_liteRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Cursor : ::testing::Test {
  Db d;
  void SetUp() override {
    os = std::make_unique<Tos>();   // the program's services, made before any cursor
    // number cells are checked as a UK user reads them, whatever the machine's locale
    os->decimalseparator = '.';
    os->thousandseparator = ',';
    ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE trees (name TEXT, stems INTEGER, height DOUBLE, photo BLOB)"));
  }
  void TearDown() override { os.reset(); }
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
  // a text set through a column is kept, and stored, with its single quotes doubled
  EXPECT_EQ(d.db.getstr("SELECT name FROM trees WHERE ROWID = 1"), "O''Brien''s oak");
  EXPECT_EQ(r.getnamed("stems")->geti(), 12);
  EXPECT_DOUBLE_EQ(r.getnamed("height")->getd(), 7.25);
  ASSERT_NE(r.getnamed("photo")->getmem(), nullptr);
  EXPECT_EQ(r.getnamed("photo")->getmem()->size(), 3);
  EXPECT_EQ(r.getnamed("photo")->gets(), "xxxx");
  ASSERT_TRUE(r.nextRow());
  EXPECT_EQ(r.rowid(), 2);
  EXPECT_TRUE(r.getnamed("photo")->getNull());
  EXPECT_TRUE(r.getnamed("stems")->getNull());
  // NULL numbers read as 0, a NULL blob as nothing
  EXPECT_EQ(r.getnamed("stems")->gets(), "0");
  EXPECT_EQ(r.getnamed("height")->gets(), "0");
  EXPECT_EQ(r.getnamed("photo")->gets(), "");
  EXPECT_EQ(r.getnamed("nothing"), r.getItem(99));
  EXPECT_FALSE(r.nextRow());
  EXPECT_TRUE(r.validRead);
  EXPECT_EQ(r.count(), 2);
  EXPECT_EQ(d.db.state(), sql_reading);

  // an empty blob is still a blob; an update without a condition changes no row
  ASSERT_TRUE(d.db.ExecSQL("UPDATE trees SET photo = zeroblob(0) WHERE ROWID = 2"));
  ASSERT_TRUE(r.getRow("ROWID = 2", true));
  EXPECT_EQ(r.getnamed("photo")->gets(), "xxxx");
  EXPECT_EQ(r.getnamed("photo")->getmem(), nullptr);
  r.clearvalues();
  r.getnamed("name")->sets("everywhere");
  boxTexts().clear();
  EXPECT_FALSE(r.update(Twhere()));
  boxTexts().clear();
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM trees WHERE name = 'everywhere'"), "0");

  // an order without a direction, and one led by "-", compare letters without case
  r.getnamed("name")->sets("Birch");
  ASSERT_TRUE(r.insertNew());
  const std::pair<const char*, const char*> orders[] = {{"name", "ash,Birch,O'Brien's oak"},
                                                        {"-name", "O'Brien's oak,Birch,ash"},
                                                        {"name DESC", "ash,O'Brien's oak,Birch"}};
  for (const auto& [order, want] : orders) {
    ASSERT_TRUE(r.StartRead("", order));
    std::string got;
    while (r.nextRow()) got += (got.empty() ? "" : ",") + r.getnamed("name")->gets();
    EXPECT_EQ(got, want) << order;
  }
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

// A table whose name holds a quote is the table of that name: read, counted and written.
TEST_F(Cursor, ATableNamedWithAQuoteIsThatTable) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE `it's` (name TEXT)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO `it's` VALUES ('oak'), ('ash')"));
  TliteRead r(&d.db, "it's");
  ASSERT_EQ(r.columns(), 1);
  r.refreshIDs();
  EXPECT_EQ(r.rows(), 2);
  ASSERT_TRUE(r.swapRows(1, 2));
  EXPECT_EQ(d.db.getstr("SELECT name FROM `it's` WHERE ROWID = 1"), "ash");
  EXPECT_EQ(d.db.GetRowCount("it's"), 2);
  EXPECT_EQ(d.reports, 0);
}

// On a missing table the operations run their statements: each failure is reported by the
// connection and the operation answers its plain failure value.
TEST_F(Cursor, MissingTablesAndRowsOutOfRange) {
  TliteRead none(&d.db, "no such");
  EXPECT_EQ(none.columns(), 0);
  EXPECT_FALSE(none.tableexists);
  struct Case {
    const char* what;
    std::function<bool()> fails;
  };
  const std::vector<Case> cases = {
      {"StartRead", [&] { return !none.StartRead() && !none.nextRow(); }},
      {"insertNew", [&] { return !none.insertNew(); }},
      {"count", [&] { return none.count() == -1; }},
      {"GetRowCount", [&] { return none.GetRowCount() == 0; }},
      {"getLastRowID", [&] { return none.getLastRowID() == -1; }},
      {"gotoLastRow", [&] { return !none.gotoLastRow(); }},
      {"refreshIDs", [&] { none.refreshIDs(); return none.idList.empty() && none.rows() == 0; }},
      {"copyRows", [&] { return !none.copyRows("ROWID = 1", ""); }},
      {"SaveAsCSV", [&] { return !none.SaveAsCSV(d.tmp.file("none.csv"), "") && !fileExists(d.tmp.file("none.csv")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = d.reports;
    EXPECT_TRUE(c.fails());
    EXPECT_GT(d.reports, before) << "the failing statement is reported";
  }
  // a table of another schema is not looked up first: reading its columns fails and is said
  const int before = d.reports;
  TliteRead attached(&d.db, "main.'no such'");
  EXPECT_EQ(attached.columns(), 0);
  EXPECT_GT(d.reports, before);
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

// A partial read takes the columns it names from the table, in the order named; a name the
// table lacks is left out, and no name is ever run as SQL.
TEST_F(Cursor, PartialReadsNameColumnsNotSql) {
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO trees (name, stems, height) VALUES ('oak', 4, 12.5)"));
  TliteRead r(&d.db, "trees");
  ASSERT_TRUE(r.StartPartialRead("`height`, nothing, 'name'", "", ""));
  ASSERT_EQ(r.fstartcols.size(), 2u);
  EXPECT_EQ(r.getrawItem(0), r.getnamed("height"));
  ASSERT_TRUE(r.nextRow());
  EXPECT_DOUBLE_EQ(r.getnamed("height")->getd(), 12.5);
  EXPECT_EQ(r.getnamed("name")->gets(), "oak");
  EXPECT_TRUE(r.getnamed("stems")->getNull());
  r.finishRead();
  EXPECT_FALSE(r.StartPartialRead("1 FROM trees; DROP TABLE trees; --", "", ""));
  EXPECT_TRUE(d.db.tableExists("trees"));
}

TEST_F(Cursor, CsvLeavesBlobsOutAndQuotesTexts) {
  TliteRead r(&d.db, "trees");
  r.getnamed("name")->sets("a, \"b\" o'k");
  r.getnamed("stems")->seti(2);
  r.getnamed("height")->setd(2.123456789);
  ASSERT_TRUE(r.insertNew());
  std::string f = d.tmp.file("trees.csv");
  ASSERT_TRUE(r.SaveAsCSV(f, ""));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  auto rows = csv::parse(bytes);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "stems", "height"}));
  // the values as the cursor reads them: the stored quote doubling undone, six decimals
  EXPECT_EQ(rows[1][0], "a, \"b\" o'k");
  EXPECT_EQ(rows[1][1], "2");
  EXPECT_EQ(rows[1][2], "2.123457");
}

// The three-argument form: only the columns asked for, in table order, and the rows the
// condition lets through.
TEST_F(Cursor, CsvOfChosenColumnsAndRows) {
  TliteRead r(&d.db, "trees");
  for (auto [name, stems] : {std::pair{"oak", 3}, std::pair{"ash", 1}}) {
    r.getnamed("name")->sets(name);
    r.getnamed("stems")->seti(stems);
    r.getnamed("height")->setd(2.5);
    ASSERT_TRUE(r.insertNew());
  }
  TStringList wanted;
  wanted.add("stems");
  wanted.add("name");
  wanted.add("photo");   // a blob column stays out even when asked for
  const std::string f = d.tmp.file("chosen.csv");
  ASSERT_TRUE(r.SaveAsCSV(f, "stems > 2", wanted));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  EXPECT_EQ(bytes, "\"name\",\"stems\"\r\n\"oak\",3\r\n");
  TliteRead missing(&d.db, "no such table");
  EXPECT_FALSE(missing.SaveAsCSV(f, "", wanted));
  // a read that cannot start or fails on a row saves nothing: the file keeps what it held
  for (const char* failing : {"no such (", "CASE WHEN name = 'oak' THEN abs(-9223372036854775807 - 1) ELSE 1 END"}) {
    EXPECT_FALSE(r.SaveAsCSV(f, failing, wanted)) << failing;
    ASSERT_TRUE(readFileBytes(f, bytes));
    EXPECT_EQ(bytes, "\"name\",\"stems\"\r\n\"oak\",3\r\n") << failing;
  }
}

// A cell by column and row number, a column's texts into a list, a column copied from
// another, and the blob read in place.
TEST_F(Cursor, CellsByRowNumberListsAndCopiedColumns) {
  TliteRead r(&d.db, "trees");
  for (const char* n : {"oak", "ash"}) {
    r.getnamed("name")->sets(n);
    ASSERT_TRUE(r.insertNew());
  }
  TMemoryStream pic;
  fill(pic, std::string("\x89PNG", 4));
  const int photo = 3;
  ASSERT_TRUE(r.setmem(photo, 1, &pic));
  TMemoryStream* back = r.getmem(photo, 1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->size(), 4);
  EXPECT_EQ(r.getmem(photo, 0), nullptr);

  TStringList names;
  names.add("kept");
  r.getColumnValues("name", Twhere("stems IS NULL"), names);
  EXPECT_EQ(names.count(), 3);   // appended to what the list held
  EXPECT_EQ(names[2], "ash");
  // a column the table lacks is a statement that fails, and is reported
  const int before = d.reports;
  r.getColumnValues("no such", Twhere(""), names);
  EXPECT_EQ(names.count(), 3);
  EXPECT_GT(d.reports, before);

  ASSERT_TRUE(r.StartRead("name = 'ash'"));
  ASSERT_TRUE(r.nextRow());
  const void* data = nullptr;
  int size = 0;
  ASSERT_TRUE(r.getnamed("photo")->getdirect(data, size));
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string("\x89PNG", 4));
  TPtrStream* direct = r.getnamed("photo")->memDirect();
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(direct->memory()), direct->size()), std::string("\x89PNG", 4));
  TLiteColumn* raw = r.getrawItem(0);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->gets(), "ash");
  TliteRead other(&d.db, "trees");
  other.getnamed("stems")->assign(*r.getnamed("name"));   // type and value of the source
  EXPECT_EQ(other.getnamed("stems")->gets(), "ash");
  r.finishRead();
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
  EXPECT_FALSE(r.Delete(TiList{0, 5}));
  EXPECT_EQ(r.count(), 3);
  EXPECT_FALSE(r.Delete(3));
  EXPECT_EQ(r.count(), 3);
  EXPECT_TRUE(r.Delete(TiList{0, 2}));
  EXPECT_EQ(r.count(), 1);
  EXPECT_EQ(r.getstr(0, 0), "ash");
  EXPECT_TRUE(r.exists("name = 'ash'"));
  EXPECT_FALSE(r.exists("name = 'oak'"));
  // a column added keeps the cursor's other columns and the values set on them
  TLiteColumn* name = r.getnamed("name");
  name->sets("yew");
  int c = r.FindOrAddCol("girth", 6, "0");
  ASSERT_EQ(c, 4);
  EXPECT_EQ(r.getnamed("name"), name);
  r.getItem(c)->setd(0.5);
  ASSERT_TRUE(r.insertNew());
  EXPECT_EQ(d.db.getstr("SELECT name || ':' || girth FROM trees WHERE name = 'yew'"), "yew:0.5");
  ASSERT_TRUE(r.Delete(Twhere("name = 'yew'")));
  EXPECT_EQ(r.FindOrAddCol("girth", 6, "0"), 4);
  EXPECT_TRUE(r.setstr(c, 0, "1.25"));
  EXPECT_EQ(r.getstr(c, 0), "1.25");
  // a column dropped leaves the others, and the values set on them, in the cursor
  name->sets("kept");
  EXPECT_TRUE(r.DeleteColumn("girth"));
  EXPECT_EQ(r.columns(), 4);
  EXPECT_EQ(r.getnamed("name"), name);
  EXPECT_EQ(r.getnamed("photo")->colnameIndex, 3);
  ASSERT_TRUE(r.insertNew());
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM trees WHERE name = 'kept'"), "1");
  EXPECT_FALSE(r.DeleteColumn("girth"));
  r.addNewRow();
  EXPECT_EQ(r.getLastRowID(), 4);
  EXPECT_TRUE(r.deleteAll());
  EXPECT_EQ(r.count(), 0);
  EXPECT_EQ(r.rows(), 0);
}

TEST_F(Cursor, FailedDeleteAndExistsAreSaidByTheCursor) {
  TliteRead r(&d.db, "trees");
  // the table goes from under the cursor, so its statements fail
  ASSERT_TRUE(d.db.ExecSQL("DROP TABLE trees"));
  boxTexts().clear();
  EXPECT_FALSE(r.deleteAll());
  auto said = [](const std::string& start) {
    for (const auto& t : boxTexts())
      if (t.rfind(start, 0) == 0) return t;
    return std::string();
  };
  EXPECT_EQ(said("Tliteread delete"), "Tliteread delete:  (name=trees)");
  boxTexts().clear();
  EXPECT_FALSE(r.exists("name = 'oak'"));
  EXPECT_EQ(said("Tliteread exists"), "Tliteread exists: SELECT 1 FROM `trees` WHERE name = 'oak' LIMIT 1 4");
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
  // a copy always names its rows: with no condition it fails and copies none
  EXPECT_FALSE(r.copyRows("", ""));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM k"), "6");
}

}  // namespace

namespace {

TEST_F(Cursor, ColumnWideValuesAndLookUpsBindTheirValues) {
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO trees (name, stems, height) VALUES ('oak', 3, 12.5), ('ash', 7, 9), "
                           "('it''s', 3, 21.25)"));
  TliteRead r(&d.db, "trees");
  EXPECT_EQ(r.getRows("stems", {"3", "9"}), 2);
  EXPECT_EQ(r.getRows("stems", {"3) OR (1=1"}), 0);
  EXPECT_EQ(r.getRows("name", {"it's", "oak"}), 2);
  EXPECT_EQ(r.getRows("nothing", {"3"}), 0);
  ASSERT_TRUE(r.getRowByValue("name", "it's"));
  EXPECT_DOUBLE_EQ(r.getnamed("height")->getd(), 21.25);
  EXPECT_FALSE(r.getRowByValue("name", "x' OR '1'='1"));
  EXPECT_DOUBLE_EQ(r.getnamed("height")->getMax(), 21.25);
  EXPECT_DOUBLE_EQ(r.getnamed("stems")->getMin(), 3);
  EXPECT_EQ(r.getnamed("photo")->getMax(), 0);
  EXPECT_EQ(r.getColumnValues(-1), "1\r\n2\r\n3");
  r.setWherestr("stems = 3\r\nheight > 20");
  EXPECT_EQ(r.whereList.size(), 2u);
  EXPECT_EQ(r.getColumnValues(0), "it's");
  ASSERT_TRUE(r.getRowByValue("name", "it's"));
  // one value into the rows the where list chooses, a number column taking a number
  EXPECT_TRUE(r.setcolumnValues(2, "1); DROP TABLE trees; --"));
  r.setWherestr("");
  EXPECT_TRUE(d.db.tableExists("trees"));
  EXPECT_EQ(r.getColumnValues(2, "stems = 3"), "12.5\r\n0");
  ASSERT_TRUE(r.gotoLastRow());
  EXPECT_EQ(r.getnamed("name")->gets(), "it's");
  ASSERT_TRUE(r.gotoLastRow("stems = 3 AND name = 'oak'"));
  EXPECT_EQ(r.getnamed("name")->gets(), "oak");
  EXPECT_EQ(r.GetRowCount("stems = 3"), 2);
  // a cell by column name: the column is made when missing
  r.refreshIDs();
  ASSERT_TRUE(r.SetItem("girth", 6, 1.75, 1));
  EXPECT_EQ(r.getColumnValue("girth", "name = 'ash'"), "1.75");
  EXPECT_EQ(r.getColumnValue("no such", "name = 'ash'"), "");
  int girth = r.indexOf("girth");
  EXPECT_FALSE(r.getNull(girth, 1));
  EXPECT_TRUE(r.setNull(girth, 1, true));
  EXPECT_TRUE(r.getNull(girth, 1));
  EXPECT_TRUE(r.getNull(girth, 7));
  // whole numbers and blobs by column name; the stems column exists, "rings" is made
  ASSERT_TRUE(r.SetItem("stems", ftInteger, int64_t(40), 2));
  EXPECT_EQ(r.getColumnValue("stems", "name = 'it''s'"), "40");
  ASSERT_TRUE(r.SetItem("rings", ftInteger, int64_t(-3), 0));
  EXPECT_EQ(r.getColumnValue("rings", "name = 'oak'"), "-3");
  TMemoryStream bytes;
  fill(bytes, std::string("\x07\0\x08", 3));
  ASSERT_TRUE(r.SetItem("photo", ftBlob, &bytes, 1));
  EXPECT_EQ(d.reports, 0) << "a blob cell is written without a failure reported";
  // one cell by a bound condition; the blob back by one
  const Twhere ash("name = ?", {TsqlValue(std::string("ash"))});
  ASSERT_TRUE(r.setColumnValue("name", ash, "ash's"));
  EXPECT_EQ(r.getColumnValue("name", "stems = 7"), "ash's");
  EXPECT_FALSE(r.setColumnValue("no such", "stems = 7", "x"));
  const Twhere renamed("name = ?", {TsqlValue(std::string("ash's"))});
  EXPECT_EQ(r.getRowID(renamed), 2);
  EXPECT_EQ(r.getRowID("stems = 99"), -1);
  TMemoryStream* photo = r.getColumnMem("photo", renamed);
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->asString(), std::string("\x07\0\x08", 3));
  EXPECT_EQ(r.getColumnMem("photo", "stems = 3"), nullptr);   // no blob there
  EXPECT_EQ(r.getColumnMem("no such", renamed), nullptr);
  // a row by its number
  ASSERT_TRUE(r.gotorow(1));
  EXPECT_EQ(r.getnamed("name")->gets(), "ash's");
  EXPECT_FALSE(r.gotorow(9));
  EXPECT_EQ(d.reports, 0);
}

TEST_F(Cursor, BlobsTravelThroughFilesPointListsAndHandles) {
  os = std::make_unique<Tos>();
  os->setTempDir(d.tmp.path());
  TliteRead r(&d.db, "trees");
  TMemoryStream m;
  fill(m, std::string("\x01\x02\0\x03", 4));
  r.getnamed("name")->sets("oak");
  r.getnamed("photo")->setmem(&m);
  ASSERT_TRUE(r.insertNew());
  r.refreshIDs();
  int size = 0;
  const void* p = r.gotocolrow(3, 0, size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(p), static_cast<size_t>(size)), std::string("\x01\x02\0\x03", 4));
  // a cell whose size cannot be read is said once and gives nothing; it raises nothing
  {
    boxTexts().clear();
    auto saved = q->pcolblob;
    q->pcolblob = nullptr;
    EXPECT_EQ(r.gotocolrow(3, 0, size), nullptr);
    q->pcolblob = saved;
    EXPECT_EQ(size, 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"gotocolrow ouch"});
  }
  TSQLiteBlob h = r.BlobPtr("photo", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(r.BlobSize(h), 4);
  r.CloseBlobPtr(h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(r.BlobPtr("photo", 99), nullptr);

  // out to a file and back
  ASSERT_TRUE(r.getRow(0, true));
  TLiteColumn* photo = r.getnamed("photo");
  std::string f;
  EXPECT_FALSE(r.getnamed("name")->openFile(f, "bin"));
  ASSERT_TRUE(photo->openFile(f, "bin"));
  EXPECT_EQ(fileSize(f), 4);
  // the row written back while its blob is out in the file keeps the blob's bytes
  ASSERT_TRUE(r.update("ROWID = 1", false));
  ASSERT_NE(r.getmem(3, 0), nullptr);
  EXPECT_EQ(r.getmem(3, 0)->asString(), std::string("\x01\x02\0\x03", 4));
  writeFileAtomic(f, "new bytes");
  // a column that cannot take the file leaves it where it is
  EXPECT_FALSE(r.getnamed("name")->closeFile(f));
  EXPECT_TRUE(fileExists(f));
  ASSERT_TRUE(photo->closeFile(f));
  EXPECT_FALSE(fileExists(f));
  ASSERT_TRUE(r.update("ROWID = 1"));
  ASSERT_NE(r.getmem(3, 0), nullptr);
  EXPECT_EQ(r.getmem(3, 0)->asString(), "new bytes");

  // a database carried inside a cell
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE boxes (name TEXT, inner BLOB)"));
  {
    Db inner("inner.db");
    ASSERT_TRUE(inner.db.ExecSQL("CREATE TABLE t (v TEXT)"));
    ASSERT_TRUE(inner.db.ExecSQL("INSERT INTO t VALUES ('inside')"));
    inner.db.close();
    TliteRead b(&d.db, "boxes");
    ASSERT_TRUE(b.getnamed("inner")->storeFile(inner.path()));
    ASSERT_TRUE(b.insertNew());
  }
  TliteRead b(&d.db, "boxes");
  ASSERT_TRUE(b.getRow(0, true));
  std::unique_ptr<TliteDB> opened;
  ASSERT_TRUE(b.getnamed("inner")->openDB(opened));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->getstr("SELECT v FROM t"), "inside");
  ASSERT_TRUE(opened->ExecSQL("INSERT INTO t VALUES ('added')"));
  std::string file = opened->database();
  ASSERT_TRUE(b.getnamed("inner")->closeDB(opened));
  EXPECT_FALSE(fileExists(file));
  ASSERT_TRUE(b.update("ROWID = 1"));
  ASSERT_TRUE(b.getRow(0, true));
  ASSERT_TRUE(b.getnamed("inner")->openDB(opened));
  EXPECT_EQ(opened->getstr("SELECT count(*) FROM t"), "2");
  std::string again = opened->database();
  opened.reset();
  deleteFile(again);
  // bytes that are no database are not handed out as one
  TMemoryStream junk;
  fill(junk, std::string(4096, 'j'));
  b.clearvalues();
  b.getnamed("inner")->setmem(&junk);
  ASSERT_TRUE(b.insertNew());
  ASSERT_TRUE(b.getRow(std::string("ROWID = 2"), true));
  EXPECT_FALSE(b.getnamed("inner")->openDB(opened));
  EXPECT_FALSE(opened);

  // a point list as an XY blob
  TpolyXyValues parts{{{1, 2}, {3.5, 4}, {1, 2}}, {{7, 8}}};
  r.clearvalues();
  r.getnamed("photo")->setxy(parts);
  ASSERT_TRUE(r.update("ROWID = 1"));
  ASSERT_TRUE(r.getRow(0, true));
  TpolyXyValues back;
  ASSERT_TRUE(r.getnamed("photo")->getXY(back));
  EXPECT_EQ(back, parts);
  // and straight from the running read, the value not read before
  ASSERT_TRUE(r.StartRead("ROWID = 1"));
  ASSERT_TRUE(r.nextRow());
  TpolyXyValues direct;
  ASSERT_TRUE(r.getnamed("photo")->getXY(direct));
  EXPECT_EQ(direct, parts);
  r.finishRead();
  finalizeServices();
}

TEST_F(Cursor, ImportsAddColumnsAndRenameThoseOfAnotherType) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE plots (name TEXT, height DOUBLE)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO plots VALUES ('old', 1.5)"));
  Db other("other.db");
  ASSERT_TRUE(other.db.ExecSQL("CREATE TABLE survey (name TEXT, height TEXT, soil TEXT)"));
  ASSERT_TRUE(other.db.ExecSQL("INSERT INTO survey VALUES ('a', 'tall', 'clay'), ('b', 'short', 'loam')"));
  other.db.close();
  TliteRead r(&d.db, "plots");
  ASSERT_TRUE(r.importtable(other.path(), "survey", "soil = soil || '!'", "name = 'a'"));
  EXPECT_EQ(r.indexOf("height (1)"), 2);
  EXPECT_EQ(r.indexOf("soil"), 3);
  EXPECT_EQ(d.db.getstr("SELECT name || '|' || ifnull(height, '') || '|' || `height (1)` || '|' || soil FROM plots "
                        "WHERE ROWID = 2"),
            "a||tall|clay!");
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM plots"), "2");
  EXPECT_EQ(d.db.getstr("SELECT height FROM plots WHERE name = 'old'"), "1.5");
  EXPECT_FALSE(r.importtable(other.path(), "no such", "", ""));
  EXPECT_FALSE(r.importtable(d.tmp.file("missing.db"), "survey", "", ""));
  EXPECT_FALSE(fileExists(d.tmp.file("missing.db")));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM plots"), "2");
}

TEST_F(Cursor, MergeUpdatesMatchedRowsAndInsertsTheRest) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE stands (id INTEGER PRIMARY KEY, code TEXT, year INTEGER, area DOUBLE)"));
  ASSERT_TRUE(d.db.ExecSQL("INSERT INTO stands (code, year, area) VALUES ('A', 1990, 1), ('O''B', 2000, 2), "
                           "('A', 2005, 3)"));
  Db other("other.db");
  ASSERT_TRUE(other.db.ExecSQL("CREATE TABLE stands (id INTEGER PRIMARY KEY, code TEXT, year INTEGER, "
                               "area DOUBLE, owner TEXT)"));
  ASSERT_TRUE(other.db.ExecSQL("INSERT INTO stands VALUES (1, 'O''B', 2000, 0.123456789, 'x'), "
                               "(2, 'A', 2005, 30, 'y'), (3, 'C', 2010, 4, 'z'), (4, 'D', NULL, 5, 'w')"));
  other.db.close();
  ASSERT_TRUE(d.db.mergeTables("stands", other.path(), "stands", "code, year"));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM stands WHERE code = 'D' AND year IS NULL"), "1");
  EXPECT_EQ(d.db.getstr("SELECT group_concat(id || code || year || ':' || area || ifnull(owner, '-'), ',') FROM "
                        "(SELECT * FROM stands ORDER BY id)"),
            "1A1990:1.0-,2O'B2000:0.123456789x,3A2005:30.0y,4C2010:4.0z");
  // a second merge changes nothing: every row now matches, the one without a year too
  ASSERT_TRUE(d.db.mergeTables("stands", other.path(), "stands", "code,year"));
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM stands"), "5");
  EXPECT_FALSE(d.db.mergeTables("stands", other.path(), "no such", "code"));
  EXPECT_FALSE(d.db.mergeTables("no such", other.path(), "stands", "code"));
  EXPECT_FALSE(d.db.mergeTables("stands", d.tmp.file("missing.db"), "stands", "code"));
  EXPECT_EQ(d.reports, 0);
  // inside the caller's transaction the merge is a part of it: it leaves the transaction open
  // and goes with the caller's rollback
  ASSERT_TRUE(d.db.beginUpdate());
  ASSERT_TRUE(d.db.ExecSQL("DELETE FROM stands WHERE code = 'C'"));
  ASSERT_TRUE(d.db.mergeTables("stands", other.path(), "stands", "code,year"));
  EXPECT_TRUE(d.db.inTrans);
  d.db.statementFailed();
  d.db.endUpdate();
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM stands WHERE code = 'C'"), "1");
}

TEST_F(Cursor, AMergeGoesOnPastARowThatCannotGoIn) {
  ASSERT_TRUE(d.db.ExecSQL("CREATE TABLE stands (code TEXT, area DOUBLE CHECK (area < 100))"));
  Db other("other.db");
  ASSERT_TRUE(other.db.ExecSQL("CREATE TABLE stands (code TEXT, area DOUBLE)"));
  ASSERT_TRUE(other.db.ExecSQL("INSERT INTO stands VALUES ('A', 1), ('B', 500), ('C', 3), ('D', 600)"));
  other.db.close();
  const int before = d.reports;
  // each refused row is reported in its turn; the merge's transaction is then undone as a
  // whole, and the answer says so
  EXPECT_FALSE(d.db.mergeTables("stands", other.path(), "stands", "code"));
  EXPECT_EQ(d.reports, before + 2);
  EXPECT_EQ(d.db.getstr("SELECT count(*) FROM stands"), "0");
}

}  // namespace
