#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_date.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}

void putBytes(const std::string& file, int64_t at, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Dbase : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override { finalizeServices(); }

  // ID (N,4) and NAME (C,10)
  std::string idName(const std::string& name = "t.dbf") {
    TdbfMake make;
    make.add("ID", 'N', 4, 0);
    make.add("NAME", 'C', 10, 0);
    std::string f = tmp.file(name);
    EXPECT_TRUE(make.save(f));
    return f;
  }
  // A (C,5) and B (N,4) with three rows, the middle one flagged deleted
  std::string abTable() {
    TdbfMake make;
    make.add("A", 'C', 5, 0);
    make.add("B", 'N', 4, 0);
    std::string f = tmp.file("ab.dbf");
    EXPECT_TRUE(make.save(f));
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 3; ++r) {
      t.addrow();
      t.setStringValue(0, r, std::string(1, static_cast<char>('x' + r)));
      t.setIntegerValue(1, r, 10 + r);
    }
    putBytes(f, t.headersize + t.recordsize, "*");
    return f;
  }
  TempFolder tmp;
};

TEST_F(Dbase, builderLaysOutTheHeaderOfFiveColumns) {
  Tcolumns cols;
  cols.Add(ftString, "Tree species");
  cols.Add(ftInteger, "stems");
  cols.Add(ftFloat, "ha");
  cols.Add(ftBoolean, "felled");
  cols.Add(ftDate, "survey");
  TdbfMake make;
  make.add(cols);
  std::string f = tmp.file("five.dbf");
  ASSERT_TRUE(make.save(f));
  std::string b = bytesOf(f);
  ASSERT_EQ(b.size(), 193u);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[29], 0) << "no language id: the .cpg says the text is UTF-8";
  EXPECT_EQ(bytesOf(tmp.file("five.cpg")), "UTF-8");
  uint16_t hl, rl;
  uint32_t n;
  std::memcpy(&n, b.data() + 4, 4);
  std::memcpy(&hl, b.data() + 8, 2);
  std::memcpy(&rl, b.data() + 10, 2);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(hl, 193);
  EXPECT_EQ(rl, 76);
  EXPECT_EQ(static_cast<unsigned char>(b[192]), 0x0D);
  struct F { const char* name; char letter; int width, dec; };
  const F expect[] = {{"TREE_SPECI", 'C', 40, 0}, {"STEMS", 'N', 10, 0}, {"HA", 'N', 16, 2}, {"FELLED", 'L', 1, 0},
                      {"SURVEY", 'D', 8, 0}};
  for (int i = 0; i < 5; ++i) {
    const char* d = b.data() + 32 + 32 * i;
    EXPECT_EQ(std::string(d, strnlen(d, 11)), expect[i].name);
    EXPECT_EQ(d[11], expect[i].letter);
    EXPECT_EQ(static_cast<unsigned char>(d[16]), expect[i].width);
    EXPECT_EQ(d[17], expect[i].dec);
  }
  // both readers give the same fields back, and no row
  TreadDbf r;
  r.setfname(f);
  TlargeDbf l;
  l.setname(f);
  ASSERT_EQ(r.cols(), 5);
  ASSERT_EQ(l.columns().getcount(), 5);
  EXPECT_EQ(r.records(), 0);
  EXPECT_EQ(l.records(), 0);
  const int types[] = {ftString, ftInteger, ftFloat, ftBoolean, ftDate};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r.ColumnName(i), expect[i].name);
    EXPECT_EQ(r.ColumnType(i), types[i]);
    EXPECT_EQ(r.ColumnWidth(i), expect[i].width);
    EXPECT_EQ(l.columns().getitem(i)->decplaces, expect[i].dec);
  }
}

// A date-time column becomes an eight-digit date field, and a single column is defined by
// the same rule as a list of them, never by its display width.
TEST_F(Dbase, builderGivesDateTimesAndSingleColumnsTheirFieldWidths) {
  Tcolumns cols;
  cols.Add(ftDateTime, "felled");
  Tcolumn* one = cols.Add(ftString, "species");
  one->width = 320;   // a display width: 8 times a dBase width of 40
  TdbfMake make;
  make.add(*cols.getitem(0));
  make.add(*one);
  EXPECT_EQ(one->tag, 1);
  std::string f = tmp.file("dt.dbf");
  ASSERT_TRUE(make.save(f));
  TreadDbf r;
  r.setfname(f);
  ASSERT_EQ(r.cols(), 2);
  EXPECT_EQ(r.ColumnType(0), ftDate);
  EXPECT_EQ(r.ColumnWidth(0), 8);
  EXPECT_EQ(r.ColumnDecPlaces(0), 0);
  EXPECT_EQ(r.ColumnWidth(1), 40);
}

TEST_F(Dbase, builderRefusesNothingToWriteAndAnUnwritableFolder) {
  TdbfMake none;
  EXPECT_FALSE(none.save(tmp.file("none.dbf")));
  EXPECT_FALSE(fileExists(tmp.file("none.dbf")));

  TdbfMake lower;
  lower.allowLowerCase = true;
  lower.add("Tree species", 'C', 10, 0);
  ASSERT_TRUE(lower.save(tmp.file("lower.dbf")));
  TreadDbf r;
  r.setfname(tmp.file("lower.dbf"));
  EXPECT_EQ(r.ColumnName(0), "Tree_speci");

  // a folder that cannot be written: a plain file stands where it should be
  writeFileAtomic(tmp.file("plain"), "x");
  TdbfMake make;
  make.add("A", 'C', 5, 0);
  EXPECT_FALSE(make.save(tmp.file("plain/t.dbf")));

  // a definition file of the caller's own is read, laid out like added fields, and deleted
  TdbfMake own;
  writeFileAtomic(own.filename, "note,12,N,3\r\nWhen,8,D,0\r\n");
  ASSERT_TRUE(own.save(tmp.file("own.dbf")));
  EXPECT_FALSE(fileExists(own.filename));
  EXPECT_EQ(own.reclength, 21);
  std::string bytes;
  readFileBytes(tmp.file("own.dbf"), bytes);
  ASSERT_EQ(bytes.size(), 97u);
  EXPECT_EQ(std::string(bytes.data() + 32, 11), std::string("NOTE") + std::string(7, '\0'));
  EXPECT_EQ(bytes[32 + 11], 'N');
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 12);
  EXPECT_EQ(bytes[32 + 17], 3);
  EXPECT_EQ(bytes.substr(64, 4), "WHEN");
  EXPECT_EQ(bytes[64 + 11], 'D');
}

TEST_F(Dbase, cellsAreWrittenAndReadByTheCellRules) {
  std::string f = idName();
  const auto before = fileSize(f);
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.addrow(), 0);
  EXPECT_EQ(fileSize(f), before + 15);
  EXPECT_EQ(bytesOf(f)[4], 1);
  // a new row holds blanks, which other programs read as no value (zero bytes they do not)
  EXPECT_EQ(bytesOf(f).substr(static_cast<size_t>(before), 15), std::string(15, ' '));
  EXPECT_TRUE(t.setIntegerValue(0, 0, 7));
  EXPECT_TRUE(t.setStringValue(1, 0, "Oak"));
  EXPECT_EQ(bytesOf(f).substr(static_cast<size_t>(before), 15), " " + std::string("   7") + "Oak       ");
  EXPECT_EQ(t.getString(0, 0), "7");
  EXPECT_EQ(t.getInteger(0, 0), 7);
  EXPECT_TRUE(t.validValue);
  t.setIntegerValue(0, 0, 123456);
  EXPECT_EQ(t.getString(0, 0), "1234");

  const std::string whole = bytesOf(f);
  EXPECT_FALSE(t.setStringValue(1, 1, "x"));
  EXPECT_FALSE(t.setStringValue(1, -1, "x"));
  EXPECT_EQ(bytesOf(f), whole);
  EXPECT_EQ(t.getString(0, t.records()), "");
  EXPECT_EQ(t.getString(0, -1), "");
}

TEST_F(Dbase, emptyCellsDatesAndLogicalsReadAsTheirTypeSays) {
  TdbfMake make;
  make.add("N", 'N', 6, 0);
  make.add("L", 'L', 1, 0);
  make.add("R", 'N', 10, 2);
  make.add("D", 'D', 8, 0);
  make.add("C", 'C', 8, 0);
  std::string f = tmp.file("types.dbf");
  ASSERT_TRUE(make.save(f));
  Tdbf t;
  t.setfname(f);
  t.addrow();
  t.addrow();
  // an empty number is no number, not 0; an empty logical is no value, not false
  EXPECT_EQ(t.getString(0, 0), "");
  EXPECT_EQ(t.getString(1, 0), "");
  EXPECT_EQ(t.getRow(0)[1], "");
  EXPECT_EQ(t.getString(2, 0), "");
  EXPECT_EQ(t.getString(3, 0), "");
  EXPECT_EQ(t.getInteger(4, 0), 0);
  EXPECT_FALSE(t.validValue);
  // a text read is always a valid value, whatever the typed read before it found
  EXPECT_EQ(t.getString(4, 0), "");
  EXPECT_TRUE(t.validValue);
  // a number another program could not fit in its field (asterisks) is no value, as GIS
  // tools read it
  ASSERT_TRUE(t.setStringValue(0, 1, "******"));
  EXPECT_EQ(t.getString(0, 1), "");
  t.setStringValue(0, 1, "");

  t.setStringValue(3, 0, "2024 March 05");
  t.setStringValue(3, 1, "2024-03-05 10:11:12");
  for (int r = 0; r < 2; ++r) {
    // the date form a cell reads in is the same in every language
    EXPECT_EQ(t.getString(3, r), "2024 March 05");
    t.wantRawDate = true;
    EXPECT_EQ(t.getString(3, r), "20240305");
    t.wantRawDate = false;
    EXPECT_EQ(t.getDate(3, r), EncodeDate(2024, 3, 5));
    EXPECT_TRUE(t.validValue);
  }
  // the text a date cell reads as is written back as the same date (a name the writer could
  // not read back would be stored as text, cut to the field)
  ASSERT_TRUE(t.setStringValue(3, 1, t.getString(3, 0)));
  t.wantRawDate = true;
  EXPECT_EQ(t.getString(3, 1), "20240305");
  t.wantRawDate = false;
  // a date-time as other programs write it ("T" before the time) keeps its date
  t.setStringValue(3, 1, "2024-03-05T10:11:12Z");
  EXPECT_EQ(t.getDate(3, 1), EncodeDate(2024, 3, 5));
  t.setStringValue(3, 1, "20241399");
  EXPECT_EQ(t.getDate(3, 1), Date());
  EXPECT_FALSE(t.validValue);

  t.setBooleanValue(1, 0, true);
  EXPECT_TRUE(t.getBoolean(1, 0));
  EXPECT_EQ(t.getRow(0)[1], "yes");
  t.setBooleanValue(1, 1, false);
  EXPECT_EQ(t.getRow(1)[1], "no");
  // a text written into a logical is stored as the letter it means: "1" cut to the width
  // would be a cell no reader takes as true
  for (const auto& [text, yes] : {std::pair{"1", true}, {"true", true}, {"yes", true}, {"0", false}, {"no", false}}) {
    ASSERT_TRUE(t.setStringValue(1, 0, text));
    EXPECT_EQ(t.getBoolean(1, 0), yes) << text;
    EXPECT_TRUE(t.validValue) << text;
  }
}

TEST_F(Dbase, numbersAreWrittenWithAPointUnderADecimalComma) {
  os->decimalseparator = ',';
  TdbfMake make;
  make.add("R", 'N', 8, 2);
  std::string f = tmp.file("comma.dbf");
  ASSERT_TRUE(make.save(f));
  Tdbf t;
  t.setfname(f);
  t.addrow();
  t.setDoubleValue(0, 0, 12.5);
  t.wantRawDate = true;
  EXPECT_EQ(bytesOf(f).substr(t.headersize + 1, 8), "   12.50");
  EXPECT_DOUBLE_EQ(t.getDouble(0, 0), 12.5);
  EXPECT_TRUE(t.validValue);
}

TEST_F(Dbase, rowsMoveAndGoWithTheirFlags) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  ASSERT_EQ(t.records(), 3);
  EXPECT_FALSE(t.validRow(1));
  EXPECT_TRUE(t.Swaprows(0, 1));
  EXPECT_EQ(t.getString(0, 0), "y");
  EXPECT_FALSE(t.validRow(0));
  EXPECT_TRUE(t.MoveRowUp(1));
  EXPECT_EQ(t.getString(0, 0), "x");
  EXPECT_FALSE(t.MoveRowUp(0));
  EXPECT_EQ(t.findRowFromValue(0, "Z"), 2);
  EXPECT_EQ(t.findRowFromValue(0, "y"), -1) << "deleted rows are not found";

  // the header counts only live rows; deleting a deleted row lowers it only as far as needed
  uint32_t n = 2;
  putBytes(f, 4, std::string(reinterpret_cast<char*>(&n), 4));
  t.setfname(f);
  EXPECT_TRUE(t.deleteRow(1));
  EXPECT_EQ(t.records(), 2);
  EXPECT_EQ(t.numOfRecords, 2u);
  EXPECT_TRUE(t.insertRow(0));
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.getString(0, 1), "x");
  EXPECT_TRUE(t.insertRowAsCopy(1));
  EXPECT_EQ(t.getString(0, 1), "x");
  EXPECT_EQ(t.getInteger(1, 1), 10);
  EXPECT_FALSE(t.insertRow(t.records()));
  // a row added after inserted ones is counted on top of them: the header names every record
  EXPECT_EQ(t.addrow(), 4);
  uint32_t counted = 0;
  std::memcpy(&counted, bytesOf(f).data() + 4, 4);
  EXPECT_EQ(counted, 5u);
  EXPECT_EQ(t.numOfRecords, 5u);

  // a header counting no records while the file holds live ones: deleting one writes the
  // count of the records left, never a count below 0
  putBytes(f, 4, std::string(4, '\0'));
  t.setfname(f);
  ASSERT_TRUE(t.validRow(0));
  EXPECT_TRUE(t.deleteRow(0));
  std::memcpy(&counted, bytesOf(f).data() + 4, 4);
  EXPECT_EQ(counted, 4u);
  EXPECT_EQ(t.records(), 4);
}

// Both cursors step through the rows: a row is found by number, the next one from there, and
// the current row read back from the position; a value is found without regard to case.
TEST_F(Dbase, cursorsStepFromRowToRow) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.gotorow(2));
  EXPECT_EQ(t.currentRow(), 2);
  EXPECT_FALSE(t.gotorow(3));     // past the last row
  // a row before the first whose place still lies in the file (the header): the editor moves
  // there, and the current row read from that place is no row
  ASSERT_TRUE(t.gotorow(-1));
  EXPECT_EQ(t.currentRow(), -1);
  EXPECT_EQ(t.getString(0, -3), "");
  EXPECT_FALSE(t.gotorow(-1000));   // before the file's first byte
  ASSERT_TRUE(t.gotorow(0));
  EXPECT_EQ(t.GoToNextRow(), 1);
  char flag = 0;
  ASSERT_TRUE(t.getdata(&flag, 1));
  EXPECT_EQ(flag, '*');           // the middle row is the deleted one
  ASSERT_TRUE(t.gotoaddress(t.headersize + 2 * t.recordsize + 1));
  char cell[5] = {};
  ASSERT_TRUE(t.getdata(cell, 5));
  EXPECT_EQ(std::string(cell, 5), "z    ");
  EXPECT_EQ(t.currentRow(), 2);
  // a date given as a day number is written as its eight digits
  TdbfMake make;
  make.add("D", 'D', 8, 0);
  std::string dated = tmp.file("dated.dbf");
  ASSERT_TRUE(make.save(dated));
  Tdbf d;
  d.setfname(dated);
  d.addrow();
  ASSERT_TRUE(d.setDateValue(0, 0, EncodeDate(2024, 2, 29)));
  d.wantRawDate = true;
  EXPECT_EQ(d.getString(0, 0), "20240229");
  d.wantRawDate = false;
  EXPECT_EQ(d.getDate(0, 0), EncodeDate(2024, 2, 29));

  TreadDbf r;
  r.setfname(f);
  ASSERT_TRUE(r.gotorow(1));
  EXPECT_EQ(r.currentRow(), 1);
  EXPECT_EQ(r.GoToNextRow(), 2);
  EXPECT_FALSE(r.gotorow(3));
  EXPECT_FALSE(r.gotorow(-1000));   // before the file's first byte
  EXPECT_EQ(r.currentRow(), 2);
  EXPECT_TRUE(r.gotorow(-1));       // a place inside the file, in its header
  EXPECT_EQ(r.ColumnFromName("b"), 1);
  EXPECT_EQ(r.ColumnFromName("A"), 0);
  EXPECT_EQ(r.ColumnFromName("C"), -1);
  EXPECT_EQ(r.findRowFromValue(0, "Z"), 2);
  EXPECT_EQ(r.findRowFromValue(0, "y"), -1) << "deleted rows are not found";
  EXPECT_EQ(r.findRowFromValue(1, "10"), 0);
  EXPECT_EQ(r.findRowFromValue(1, "99"), -1);
}

TEST_F(Dbase, anEndByteAddsNoRowAndIsWrittenOver) {
  std::string f = idName();
  {
    Tdbf t;
    t.setfname(f);
    t.addrow();
  }
  std::ofstream(f, std::ios::app | std::ios::binary) << '\x1A';
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.records(), 1);
  EXPECT_EQ(t.addrow(), 1);
  EXPECT_EQ(fileSize(f), 97 + 2 * 15);
}

TEST_F(Dbase, aReadOnlyFileStaysAsItWas) {
  std::string f = abTable();
  const std::string before = bytesOf(f);
  chmod(f.c_str(), 0444);
  if (access(f.c_str(), W_OK) != 0) {
    Tdbf t;
    t.setfname(f);
    t.setStringValue(0, 0, "new");
    t.addrow();
    t.deleteRow(2);
    EXPECT_EQ(t.getString(0, 0), "new") << "edits go to a private copy";
    EXPECT_TRUE(t.DeleteColumn(1));
    EXPECT_EQ(t.cols(), 1);
  }
  EXPECT_EQ(bytesOf(f), before);
  chmod(f.c_str(), 0644);

  Tdbf r;
  r.readonly = true;
  r.setfname(f);
  EXPECT_FALSE(r.setStringValue(0, 0, "no")) << "a table open for reading is not changed";
  EXPECT_EQ(r.addrow(), -1);
  r.swapColumns(0, 1);
  EXPECT_EQ(r.getString(1, 0), "x") << "the columns keep reading their own bytes";
  EXPECT_EQ(bytesOf(f), before);
}

TEST_F(Dbase, extractsAndCsvHoldTheChosenRows) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.makeExtractFromRowNumbers(tmp.file("x.dbf"), {2, 0}));
  TreadDbf r;
  r.setfname(tmp.file("x.dbf"));
  ASSERT_EQ(r.records(), 2);
  EXPECT_EQ(r.getString(0, 0), "z");
  EXPECT_EQ(r.getString(1, 1), "10");
  // no list is the whole table, as the table model's saveAs wants it
  ASSERT_TRUE(t.makeExtractFromRowNumbers(tmp.file("all.dbf"), {}));
  r.setfname(tmp.file("all.dbf"));
  EXPECT_EQ(r.records(), 3);
  ASSERT_TRUE(t.saveAsCSV(tmp.file("x.csv"), true, {}));
  EXPECT_EQ(bytesOf(tmp.file("x.csv")), "A,B\r\nx,10\r\ny,11\r\nz,12\r\n");
}

TEST_F(Dbase, identifierListsExtractListUpdateAndDeleteRows) {
  std::string f = abTable();
  writeFileAtomic(tmp.file("ids.txt"), "z\r\ny\r\nx\r\nnone\r\n");
  writeFileAtomic(changeFileExt(f, ".cpg"), "1252");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.makeExtract(tmp.file("e.dbf"), tmp.file("ids.txt"), 0));
  TreadDbf r;
  r.setfname(tmp.file("e.dbf"));
  ASSERT_EQ(r.records(), 2) << "the deleted row is not matched";
  EXPECT_EQ(r.getString(0, 0), "z");
  EXPECT_EQ(r.getString(1, 1), "10");
  // the extract's rows keep the table's code page, and so does its mark beside it
  EXPECT_EQ(bytesOf(tmp.file("e.cpg")), "1252");
  EXPECT_FALSE(t.makeExtract(tmp.file("none.dbf"), TStringList(), 0));
  EXPECT_FALSE(fileExists(tmp.file("none.dbf")));
  // a column that does not exist matches no identifier: the extract holds the fields and no row
  ASSERT_TRUE(t.makeExtract(tmp.file("nocol.dbf"), tmp.file("ids.txt"), 9));
  r.setfname(tmp.file("nocol.dbf"));
  EXPECT_EQ(r.records(), 0);
  EXPECT_EQ(r.cols(), 2);

  ASSERT_TRUE(t.listValues("", 0, tmp.file("all.txt"), "B, missing"));
  EXPECT_EQ(bytesOf(tmp.file("all.txt")), "10\r\n12\r\n");
  writeFileAtomic(tmp.file("upd.txt"), "x,abc,99\r\n");
  ASSERT_TRUE(t.updateData(tmp.file("upd.txt"), "A,B", 0));
  EXPECT_EQ(t.getString(0, 0), "abc");
  EXPECT_EQ(t.getString(1, 0), "99");
  writeFileAtomic(tmp.file("del.txt"), "z\r\n");
  ASSERT_TRUE(t.deleteData(tmp.file("del.txt"), 0));
  EXPECT_EQ(t.records(), 2);

  writeFileAtomic(tmp.file("def.txt"), "A,5,C,0\r\nDONE,1,L,0\r\nSIZE,8,N,2\r\n");
  ASSERT_TRUE(t.appendcolumns(tmp.file("def.txt")));
  ASSERT_EQ(t.cols(), 4);
  EXPECT_EQ(t.getString(2, 1), "N");
  EXPECT_EQ(t.getString(3, 1), "0.00");
  EXPECT_EQ(t.getString(0, 0), "abc");
  EXPECT_FALSE(t.validRow(1));
  // every field named already: the table is written again as it was
  ASSERT_TRUE(t.appendcolumns(tmp.file("def.txt")));
  ASSERT_EQ(t.cols(), 4);
  EXPECT_EQ(t.getString(0, 0), "abc");
  EXPECT_EQ(t.getString(3, 1), "0.00");
  EXPECT_FALSE(t.validRow(1));
}

// ---------------------------------------------------------------- code pages

TEST_F(Dbase, textIsHeldInTheCodePageTheTableNames) {
  const std::string text = "£é ü";
  struct Case {
    bool useOEM;
    bool supress;
    bool markedCp850;     // a table another program marked CP850 by its language id
    std::string stored;   // what the file holds
  };
  const Case cases[] = {
      {true, false, false, text},                // made here: UTF-8 and a .cpg, whatever the setting
      {false, false, false, text},
      {true, false, true, "\x9C\x82 \x81"},   // marked CP850
      {false, true, true, "\x9C\x82 \x81"},   // the mark decides whatever supressOEM says
  };
  int k = 0;
  for (const Case& c : cases) {
    os->useOEM = c.useOEM;
    TdbfMake make;
    make.add("T", 'C', 8, 0);
    std::string f = tmp.file("cp" + std::to_string(k++) + ".dbf");
    ASSERT_TRUE(make.save(f));
    EXPECT_EQ(bytesOf(changeFileExt(f, ".cpg")), "UTF-8");
    if (c.markedCp850) {
      deleteFile(changeFileExt(f, ".cpg"));
      putBytes(f, 29, "\x02");
    }
    Tdbf t;
    t.supressOEM = c.supress;
    t.setfname(f);
    t.addrow();
    t.setStringValue(0, 0, text);
    EXPECT_EQ(bytesOf(f).substr(t.headersize + 1, c.stored.size()), c.stored);
    EXPECT_EQ(t.getString(0, 0), text);
    os->useOEM = !c.useOEM;   // readers follow the table, not the setting
    TreadDbf r;
    r.setfname(f);
    EXPECT_EQ(r.getString(0, 0), text);
    TlargeDbf l;
    l.setname(f);
    l.goToRow(0);
    EXPECT_EQ(l.values()[0], text);
  }
}

TEST_F(Dbase, utf8TextIsNeverCutInsideACharacter) {
  os->useOEM = false;
  TdbfMake make;
  make.add("T", 'C', 4, 0);
  std::string f = tmp.file("cut.dbf");
  ASSERT_TRUE(make.save(f));
  Tdbf t;
  t.setfname(f);
  t.addrow();
  t.setStringValue(0, 0, "abc£");   // £ takes two bytes: only three fit
  EXPECT_EQ(bytesOf(f).substr(t.headersize + 1, 4), "abc ");
  EXPECT_EQ(t.getString(0, 0), "abc");
}

TEST_F(Dbase, unmarkedTablesFollowTheSettingAndOemNamesDecode) {
  std::string f = idName();
  deleteFile(changeFileExt(f, ".cpg"));   // no mark at all
  putBytes(f, 29, std::string(1, '\0'));
  putBytes(f, 32 + 32, std::string("N\x81\0\0", 4));   // the second field named with CP850's ü
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.ColumnName(1), "Nü");
  t.addrow();
  putBytes(f, t.headersize + 5, "\x82t\xE9");
  EXPECT_EQ(t.getString(1, 0), "\xC3\xA9t\xC3\x9A") << "CP850 while the setting is on";
  Tdbf s;
  s.supressOEM = true;
  s.setfname(f);
  EXPECT_EQ(s.getString(1, 0), "\xE2\x80\x9At\xC3\xA9") << "Windows-1252 when the bytes are not UTF-8";
  // an upper-case .cpg decides too
  writeFileAtomic(changeFileExt(f, ".CPG"), "1252");
  t.setfname(f);
  EXPECT_EQ(t.getString(1, 0), "\xE2\x80\x9At\xC3\xA9");
}

// A name with letters beyond ASCII reads back as it was written, by every reader, and in a
// table marked Windows-1252 as that page spells it.
TEST_F(Dbase, fieldNamesReadBackInTheTablesCodePage) {
  TdbfMake make;
  make.allowLowerCase = true;
  make.add("C\xC3\xB4t\xC3\xA9", 'C', 5, 0);   // Côté
  std::string f = tmp.file("names.dbf");
  ASSERT_TRUE(make.save(f));
  Tdbf t;
  t.setfname(f);
  TreadDbf r;
  r.setfname(f);
  TlargeDbf l;
  l.setname(f);
  EXPECT_EQ(t.ColumnName(0), "C\xC3\xB4t\xC3\xA9");
  EXPECT_EQ(r.ColumnName(0), "C\xC3\xB4t\xC3\xA9");
  ASSERT_EQ(l.columns().getcount(), 1);
  EXPECT_EQ(l.columns().getitem(0)->name, "C\xC3\xB4t\xC3\xA9");

  putBytes(f, 32, std::string("C\xF4t\xE9\0\0", 6));
  writeFileAtomic(changeFileExt(f, ".cpg"), "1252");
  t.setfname(f);
  EXPECT_EQ(t.ColumnName(0), "C\xC3\xB4t\xC3\xA9");
}

// ---------------------------------------------------------------- readers and damaged headers

TEST_F(Dbase, readersAgreeAndStopAtWhatTheFileHolds) {
  std::string f = abTable();
  uint32_t claim = 1000;
  putBytes(f, 4, std::string(reinterpret_cast<char*>(&claim), 4));
  TreadDbf r;
  r.setfname(f);
  TlargeDbf l;
  l.setname(f);
  EXPECT_EQ(r.records(), 3);
  EXPECT_EQ(l.records(), 3);
  EXPECT_FALSE(r.validRow(1));
  for (int row = 0; row < 3; ++row) {
    l.goToRow(row);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(l.values()[c], r.getString(c, row));
  }
  l.goToRow(2);
  l.goToRow(3);
  EXPECT_EQ(l.row(), 2);
  EXPECT_EQ(l.values()[0], "z");
  EXPECT_EQ(r.getString(0, 3), "");
  EXPECT_EQ(r.getString(0, -1), "");
  // a row outside the table is no live row, also where a cut-off record after the last whole
  // one begins with a live flag, and before the first row (the header's bytes)
  {
    Tdbf t;
    t.setfname(f);
    putBytes(f, t.headersize + 3 * int64_t(t.recordsize), " w");
  }
  TreadDbf cut;
  cut.setfname(f);
  EXPECT_EQ(cut.records(), 3);
  EXPECT_TRUE(cut.validRow(0));
  EXPECT_FALSE(cut.validRow(3));
  EXPECT_FALSE(cut.validRow(-1));
  TiList rows;
  EXPECT_TRUE(r.findRowsFromValue(1, "12", rows));
  EXPECT_EQ(rows, TiList{2});
  // a whole row read where the reader stands, after moving to that row's first field
  TStringList row;
  ASSERT_TRUE(r.gotorow(2));
  r.getRow(row);
  ASSERT_EQ(row.count(), 2);
  EXPECT_EQ(row[0], l.values()[0]);
  EXPECT_EQ(row[1], l.values()[1]);
  EXPECT_FALSE(r.gotorow(3));   // past what the file holds
  // the editor's raw read: only when that many bytes remain
  Tdbf t;
  t.setfname(f);
  char head[4] = {};
  t.gotoaddress(0);
  ASSERT_TRUE(t.getdata(head, 4));
  std::string file;
  ASSERT_TRUE(readFileBytes(f, file));
  EXPECT_EQ(std::string(head, 4), file.substr(0, 4));
  char tooMuch[8] = {'k', 'e', 'p', 't'};
  t.gotoaddress(t.getfilesize() - 2);
  EXPECT_FALSE(t.getdata(tooMuch, 8));
  EXPECT_EQ(std::string(tooMuch, 4), "kept");   // the buffer as it was

  std::unique_ptr<Tcolumns> cols;
  getDBFcolumns(cols, f);
  ASSERT_EQ(cols->getcount(), 2);
  EXPECT_EQ(cols->getitem(1)->name, "B");
  getDBFcolumns(cols, tmp.file("missing.dbf"));
  EXPECT_EQ(cols->getcount(), 0);
}

TEST_F(Dbase, damagedHeadersGiveWhatIsWhole) {
  std::string f = abTable();
  const std::string good = bytesOf(f);
  struct Case {
    const char* what;
    int64_t at;
    std::string bytes;
    int cols;
    int rows;
  };
  const uint16_t huge = 60000, zero = 0, tiny = 33;
  const Case cases[] = {
      {"header longer than the file", 8, std::string(reinterpret_cast<const char*>(&huge), 2), 2, 0},
      {"record length 0", 10, std::string(reinterpret_cast<const char*>(&zero), 2), 0, 0},
      {"no field", 8, std::string(reinterpret_cast<const char*>(&tiny), 2), 0, 9},
      {"second field past the record", 32 + 32 + 16, std::string("\x40", 1), 1, 3},
      {"zero width", 32 + 16, std::string("\0", 1), 2, 3},
  };
  for (const Case& c : cases) {
    writeFileAtomic(f, good);
    putBytes(f, c.at, c.bytes);
    TreadDbf r;
    r.setfname(f);
    TlargeDbf l;
    l.setname(f);
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(r.cols(), c.cols) << c.what;
    EXPECT_EQ(t.cols(), c.cols) << c.what;
    EXPECT_EQ(l.columns().getcount(), c.cols) << c.what;
    EXPECT_EQ(r.records(), c.rows) << c.what;
    for (int row = 0; row < r.records(); ++row) {
      l.goToRow(row);
      for (int col = 0; col < r.cols(); ++col) EXPECT_EQ(r.getString(col, row), t.getString(col, row)) << c.what;
    }
  }
}

TEST_F(Dbase, aRecordPastFourGigabytesReadsRight) {
  TdbfMake make;
  make.add("ID", 'N', 10, 0);
  make.add("NAME", 'C', 90, 0);
  std::string f = tmp.file("big.dbf");
  ASSERT_TRUE(make.save(f));
  const int64_t header = 32 * 2 + 33, rec = 101;
  const int64_t rows = (int64_t(1) << 32) / rec + 10;
  std::error_code ec;
  std::filesystem::resize_file(f, static_cast<uintmax_t>(header + rows * rec), ec);
  struct stat st {};
  if (ec || stat(f.c_str(), &st) != 0 || st.st_blocks * 512 > (int64_t(1) << 20))
    GTEST_SKIP() << "the file system here cannot hold a sparse file of 4 GB";
  uint32_t n = static_cast<uint32_t>(rows);
  putBytes(f, 4, std::string(reinterpret_cast<char*>(&n), 4));
  {
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.records(), rows);
    const int32_t last = static_cast<int32_t>(rows - 1);
    ASSERT_TRUE(t.setStringValue(0, last, "4242"));
    ASSERT_TRUE(t.setStringValue(1, last, "far away"));
    putBytes(f, header + (rows - 1) * rec, " ");
    EXPECT_EQ(t.getString(1, last), "far away");
  }
  TreadDbf r;
  r.setfname(f);
  TlargeDbf l;
  l.setname(f);
  const int32_t last = static_cast<int32_t>(rows - 1);
  EXPECT_EQ(r.getString(0, last), "4242");
  EXPECT_EQ(r.getString(1, last), "far away");
  EXPECT_TRUE(r.validRow(last));
  l.goToRow(last);
  ASSERT_EQ(l.row(), last);
  EXPECT_EQ(l.values()[1], "far away");
  std::filesystem::remove(f);
}

// ---------------------------------------------------------------- columns

// The field-definition file of the open table: a field inserted before another or last,
// replaced, or left out.
TEST_F(Dbase, definitionFilesInsertReplaceOrLeaveOutAField) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  struct Case {
    int col, dType;
    const char* want;
  } cases[] = {
      {1, ftDate, "A,5,C,0\r\nWHEN,8,D,0\r\nB,4,N,0\r\n"},
      {2, ftDate, "A,5,C,0\r\nB,4,N,0\r\nWHEN,8,D,0\r\n"},
      {10000, ftDate, "WHEN,8,D,0\r\nB,4,N,0\r\n"},
      {0, -1, "B,4,N,0\r\n"},
  };
  const std::string def = tmp.file("def.txt");
  for (const Case& c : cases) {
    const int width = t.generateDefinition(def, c.col, "when", 0, 0, c.dType);
    if (c.dType != -1) EXPECT_EQ(width, 8) << c.col;   // a date field's width
    std::string text;
    ASSERT_TRUE(readFileBytes(def, text));
    EXPECT_EQ(text, c.want) << c.col << " " << c.dType;
  }
  // a time is written as text of the width given
  EXPECT_EQ(t.generateDefinition(def, 2, "when", 0, 20, ftTime), 20);
  std::string text;
  ASSERT_TRUE(readFileBytes(def, text));
  EXPECT_EQ(text, "A,5,C,0\r\nB,4,N,0\r\nWHEN,20,C,0\r\n");
  // a table open for reading writes none
  Tdbf r;
  r.readonly = true;
  r.setfname(f);
  const std::string none = tmp.file("none.txt");
  EXPECT_EQ(r.generateDefinition(none, 1, "when", 0, 0, ftDate), 0);
  EXPECT_FALSE(fileExists(none));
}

TEST_F(Dbase, insertedColumnsTakeTheirDefaultInEveryRow) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  const int before = t.recordsize;
  ASSERT_TRUE(t.InsertColumn(1, ftInteger, "count", 0, 0));
  ASSERT_EQ(t.cols(), 3);
  EXPECT_EQ(t.ColumnName(1), "COUNT");
  EXPECT_EQ(t.ColumnWidth(1), 12);
  EXPECT_EQ(t.recordsize, before + 12);
  EXPECT_EQ(bytesOf(f).substr(t.headersize + 1 + 5, 12), "0" + std::string(11, ' '));
  EXPECT_EQ(t.getString(0, 2), "z");
  EXPECT_EQ(t.getString(2, 2), "12");
  EXPECT_FALSE(t.validRow(1));
  EXPECT_EQ(bytesOf(changeFileExt(f, ".cpg")), "UTF-8") << "the rebuilt table keeps its mark";

  ASSERT_TRUE(t.InsertColumn(-1, ftBoolean, "ok", 0, 0));
  EXPECT_EQ(t.ColumnName(3), "OK");
  EXPECT_EQ(t.ColumnWidth(3), 1);
  EXPECT_EQ(t.getString(3, 0), "N");
  // of the integer codes only 3 starts at 0; the place after the last field appends as well
  ASSERT_TRUE(t.InsertColumn(t.cols(), ftSmallint, "small", 0, 0));
  ASSERT_EQ(t.cols(), 5);
  EXPECT_EQ(t.ColumnWidth(4), 12);
  EXPECT_EQ(t.getString(4, 0), "");
}

TEST_F(Dbase, deletedColumnsKeepRowsDeleted) {
  for (int many = 0; many < 2; ++many) {
    std::string f = abTable();
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(many ? t.DeleteColumns({0}) : t.DeleteColumn(0));
    ASSERT_EQ(t.cols(), 1);
    EXPECT_EQ(t.ColumnName(0), "B");
    EXPECT_EQ(t.records(), 3);
    EXPECT_FALSE(t.validRow(1)) << (many ? "DeleteColumns" : "DeleteColumn");
    EXPECT_TRUE(t.validRow(2));
    EXPECT_EQ(t.getString(0, 2), "12");
  }
}

TEST_F(Dbase, aTableThatCannotBeReplacedKeepsItsContents) {
  std::string f = abTable();
  const std::string before = bytesOf(f);
  // the place where the new table would be built is taken
  forceDirectories(tmp.file("ab~rebuild.dbf"));
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.DeleteColumn(0));
  EXPECT_FALSE(t.InsertColumn(0, ftString, "c", 0, 3));
  EXPECT_EQ(bytesOf(f), before);
  EXPECT_EQ(t.cols(), 2);
  EXPECT_EQ(t.getString(0, 2), "z");
}

TEST_F(Dbase, columnsMoveAndAreRenamedInPlace) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  const std::string before = bytesOf(f);
  t.MoveColumnLeft(0);
  t.MoveColumnLeft(t.cols());
  t.MoveColumnRight(t.cols() - 1);
  EXPECT_EQ(bytesOf(f), before);
  t.MoveColumnRight(0);
  EXPECT_EQ(t.ColumnName(0), "B");
  EXPECT_EQ(t.getString(0, 2), "12");
  EXPECT_EQ(t.getString(1, 2), "z");
  EXPECT_FALSE(t.validRow(1));
  t.renameColumn(0, "tree height");
  TreadDbf r;
  r.setfname(f);
  EXPECT_EQ(r.ColumnName(0), "TREE_HEIGH");
  EXPECT_EQ(r.getString(1, 0), "x");
  // a blank at the end is turned like any other
  t.renameColumn(1, "ab ");
  EXPECT_EQ(t.ColumnName(1), "AB_");
}

TEST_F(Dbase, amendedColumnsConvertTheirValues) {
  std::string f = abTable();
  Tdbf t;
  t.setfname(f);
  // a blank at the end of the name is turned like any other
  ASSERT_TRUE(t.AmendColumn(1, ftFloat, "b2 ", 1, 8));
  EXPECT_EQ(t.ColumnName(1), "B2_");
  EXPECT_EQ(t.ColumnType(1), ftFloat);
  // the field is as wide as the values written into it: the width asked for
  EXPECT_EQ(t.ColumnWidth(1), 8);
  EXPECT_EQ(t.getString(1, 2), "12.0");
  EXPECT_FALSE(t.validRow(1));
  ASSERT_TRUE(t.AmendColumn(1, ftBoolean, "b3", 0, 1));
  EXPECT_EQ(t.getString(1, 0), "Y");
}

}  // namespace
