#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tables/r_dataBase.h"
#include "boxes.h"
#include "gdal_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <map>

namespace {

// loads a sheet and says whether it left the sheet's table
bool loads(TxlsxRead& x, const std::string& name) {
  x.setSheet(name);
  return x.db && x.db->tableExists("data");
}

const char* contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>";

class Workbook : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override { finalizeServices(); }

  // an archive of the parts given, made by the standard zip tool
  std::string pack(const std::string& name, const std::map<std::string, std::string>& parts) {
    std::string src = tmp.file(name + ".d/");
    for (const auto& [path, text] : parts) {
      forceDirectories(extractFilePath(src + path));
      writeFileAtomic(src + path, text);
    }
    std::string out = tmp.file(name);
    std::string cmd = "cd '" + src + "' && zip -qr '" + out + "' . >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return out;
  }

  std::map<std::string, std::string> twoSheets(const std::string& sheet1) {
    return {
        {"[Content_Types].xml", contentTypes},
        // the second listed sheet is stored in the first part: the relations say so
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Trees &amp; shrubs\" sheetId=\"1\" r:id=\"rId2\"/>"
         "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml",
         "<sst><si><t>oak</t></si><si><r><rPr><b/></rPr><t>Quer</t></r><r><t xml:space=\"preserve\">cus</t></r>"
         "<rPh><t>ignored</t></rPh></si><si><t>a &quot;q&quot;, b</t></si><si><t>name</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>9</v></c></row>"
                                     "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml", sheet1},
    };
  }
  TempFolder tmp;
};

const std::string mainSheet =
    "<worksheet><sheetData>"
    "<row r=\"1\" spans=\"1:6\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>h`t</t></is></c>"
    "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"str\"><v>it's</v></c></row>"
    "<row r=\"2\"/>"
    "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\"><v>1.5</v></c><c r=\"C3\" t=\"b\"><v>1</v></c>"
    "<c r=\"D3\" t=\"s\"><v>99</v></c><c r=\"E3\"><v>45000</v></c><c r=\"BA3\"><v>7</v></c></row>"
    "<row r=\"4\"><c r=\"A4\"><v>12</v></c><c r=\"B4\"><v>1,5</v></c><c r=\"C4\" t=\"b\"><v>0</v></c>"
    "<c r=\"D4\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
    "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>2</v></c><c r=\"C5\" t=\"b\"><v>TRUE</v></c><c r=\"D5\"><v>1,5 </v></c>"
    "<c r=\"E5\"><v> 8</v></c><c r=\"ZZZZZZZZZZZZZZZZ5\"><v>3</v></c></row>"
    "</sheetData></worksheet>";

// The table model over a workbook: no sheet is loaded until one is named; a name that is no
// sheet keeps the sheet loaded before (and names it so); rows are not added and a column
// rename is taken without touching the workbook's own columns.
TEST_F(Workbook, TheTableModelShowsOneSheetAndAddsNoRows) {
  std::string file = pack("m.xlsx", twoSheets(mainSheet));
  Tdata d;
  d.setname(file);
  ASSERT_EQ(d.filetype(), dkXlsx);
  EXPECT_EQ(d.err(), "c") << "the last step of the workbook's opening is the one marked";
  ASSERT_NE(d.tables(), nullptr);
  EXPECT_EQ(d.tables()->count(), 2);
  EXPECT_EQ(d.records(), 0);
  d.setTable("nothing");
  EXPECT_EQ(d.records(), 0);

  d.setTable("Trees & shrubs");
  ASSERT_EQ(d.records(), 3);
  EXPECT_EQ(d.columns()->setname, file + "|Trees & shrubs");
  d.setTable("nothing");
  EXPECT_EQ(d.records(), 3);
  EXPECT_EQ(d.getRawItem(0, 0), "Quercus");
  EXPECT_EQ(d.columns()->setname, file + "|nothing");
  // the sheet's rows saved as a workbook of their own
  const std::string out = tmp.file("model.xlsx");
  ASSERT_TRUE(d.saveAs(out));
  TxlsxRead back(out);
  ASSERT_TRUE(loads(back, "Sheet1"));
  EXPECT_EQ(back.records(), 3);
  EXPECT_EQ(back.getItem(0, 0), "Quercus");

  EXPECT_EQ(d.addrow(), -1);
  EXPECT_EQ(d.records(), 3);
  EXPECT_FALSE(d.deleteRow(0));
  ASSERT_FALSE(d.changed());
  EXPECT_TRUE(d.RenameColumn(0, "species"));
  EXPECT_EQ(d.columns()->getName(0), "name");
  EXPECT_TRUE(d.changed());   // the flag takes the rename's answer
  // a column that is not there is refused, and the model still counts as changed
  d.updateOriginal();
  EXPECT_FALSE(d.changed());
  EXPECT_FALSE(d.DeleteColumn(9));
  EXPECT_TRUE(d.changed());
}

TEST_F(Workbook, ReadsSheetsStringsTypesAndValues) {
  std::string file = pack("a.xlsx", twoSheets(mainSheet));
  TStringList names;
  getSheets(file, names);
  ASSERT_EQ(names.count(), 2);
  EXPECT_EQ(names[0], "Trees & shrubs");

  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, "Trees & shrubs"));
  EXPECT_EQ(x.records(), 3);
  Tcolumns& c = *x.columns();
  ASSERT_EQ(c.getcount(), 5);
  const char* wantNames[] = {"name", "h`t", "col3", "name (1)", "it's"};
  const int wantTypes[] = {ftString, ftInteger, ftBoolean, ftString, ftInteger};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.getName(i), wantNames[i]);
    EXPECT_EQ(c.getitem(i)->datatype(), wantTypes[i]) << i;
    EXPECT_TRUE(c.getitem(i)->readOnly);
  }
  // runs joined into one string; later indexes unshifted; an index outside the list stays;
  // a number written with a decimal comma is one value, not two; an empty cell stays empty;
  // a value with a blank after it is no number and is stored as written (a text), one with
  // blanks before it is a number; a boolean is yes only for 1, yes and true as written; a
  // reference past every column is dropped
  const std::vector<std::vector<std::string>> want = {
      {"Quercus", "1.5", "yes", "99", "45000"},
      {"12", "1.5", "no", "inline", ""},
      {"a \"q\", b", "", "no", "1,5 ", "8"},
  };
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(x.getItem(k, r), want[static_cast<size_t>(r)][static_cast<size_t>(k)]) << r << "," << k;

  // a write into the row last read is seen by the next read of it
  ASSERT_EQ(x.getItem(0, 1), "12");
  ASSERT_TRUE(x.setItem(0, 1, "elm's"));
  EXPECT_EQ(x.getItem(0, 1), "elm's");

  std::string csvFile = tmp.file("s.csv");
  ASSERT_TRUE(x.saveToCsv(csvFile, {2, 0}));
  std::string text;
  readFileBytes(csvFile, text);
  auto rec = csv::parse(text);
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0][1], "h`t");
  EXPECT_EQ(rec[1][0], "Quercus");
  EXPECT_EQ(rec[2][0], "a \"q\", b");

  std::string dbfFile = tmp.file("s.dbf");
  ASSERT_TRUE(x.saveToDbf(dbfFile));
  Tdbf d;
  d.setfname(dbfFile);
  ASSERT_EQ(d.records(), 3);
  // a dBase table names its fields by the dBase rule, in upper case
  EXPECT_EQ(d.ColumnName(0), "NAME");
  EXPECT_EQ(d.ColumnName(2), "COL3");
  EXPECT_EQ(d.getString(0, 2), "a \"q\", b");
  EXPECT_EQ(d.getString(1, 1), "1.5");
  EXPECT_FALSE(fileExists(changeFileExt(dbfFile, "") + ".part.dbf"));

  // the other sheet, from the part its relation names
  ASSERT_TRUE(loads(x, "Other"));
  EXPECT_EQ(x.records(), 1);
  EXPECT_EQ(x.getItem(0, 0), "1");
}

// A workbook changed on disk is read again, its loaded sheet with it; an unchanged one is not.
TEST_F(Workbook, AChangedWorkbookIsReadAgain) {
  auto sheet = [](const char* word) {
    return std::string("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>") +
           word + "</t></is></c></row></sheetData></worksheet>";
  };
  std::string file = pack("c.xlsx", twoSheets(sheet("oak")));
  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, "Other"));
  ASSERT_TRUE(loads(x, "Trees & shrubs"));
  EXPECT_EQ(x.getItem(0, 0), "oak");
  EXPECT_FALSE(x.OriginalChanged());
  x.refreshFromOriginal();   // unchanged: nothing read
  EXPECT_EQ(x.getItem(0, 0), "oak");

  auto later = [&file] {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
  };
  std::filesystem::remove(file);
  std::filesystem::remove_all(tmp.file("c.xlsx.d/"));
  pack("c.xlsx", twoSheets(sheet("ash")));
  later();
  EXPECT_TRUE(x.OriginalChanged());
  x.refreshFromOriginal();
  EXPECT_EQ(x.getItem(0, 0), "ash");
  EXPECT_FALSE(x.OriginalChanged());
}

TEST_F(Workbook, ReadersKeepApartAndCleanUp) {
  std::string file = pack("a.xlsx", twoSheets(mainSheet));
  std::string dirA;
  {
    TxlsxRead a(file);
    dirA = a.dir;
    EXPECT_TRUE(fileExists(a.dir + "a.zip")) << "the reader's copy stays with its parts";
    TxlsxRead b(file);
    EXPECT_NE(a.dir, b.dir);
    ASSERT_TRUE(loads(a, ""));
    {
      TxlsxRead c(file);
      ASSERT_TRUE(loads(c, ""));
    }
    EXPECT_EQ(a.getItem(0, 0), "Quercus");
  }
  EXPECT_FALSE(directoryExists(dirA));
}

// The listing unpacks into one folder of its own, emptied at each call: what a former
// listing left there is gone, the parts of the last stay, the archive's copy does not.
// A header row without "spans" gives as many columns as it names.
TEST_F(Workbook, ListingKeepsTheLastWorkbookAndHeadersNeedNoSpans) {
  const std::string folder = os->getTempDir() + "Excel/temp/";
  TStringList names;
  getSheets(pack("a.xlsx", twoSheets(mainSheet)), names);
  ASSERT_EQ(names.count(), 2);
  EXPECT_TRUE(fileExists(folder + "xl/sharedStrings.xml"));
  EXPECT_FALSE(fileExists(folder + "a.zip"));

  TStringList parts;
  getSheets(pack("p.xlsx", {{"xl/worksheets/plain.xml",
                             "<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"
                             "<c r=\"C1\" t=\"inlineStr\"><is><t>z</t></is></c></row>"
                             "<row><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"
                             "<c r=\"C2\"><v>3</v></c><c r=\"D2\"><v>4</v></c></row>"
                             "</sheetData></worksheet>"}}),
            parts);
  ASSERT_EQ(parts.count(), 1);
  EXPECT_EQ(parts[0], "plain");
  EXPECT_FALSE(fileExists(folder + "xl/sharedStrings.xml"));
  EXPECT_TRUE(fileExists(folder + "xl/worksheets/plain.xml"));

  TxlsxRead x(tmp.file("p.xlsx"));
  ASSERT_TRUE(loads(x, "plain"));
  ASSERT_EQ(x.columns()->getcount(), 3);
  EXPECT_EQ(x.columns()->getName(1), "col2");
  EXPECT_EQ(x.getItem(2, 0), "3");
}

// Cells written without a reference follow the cell before them in their row, as the format
// has it; a reference later in the row sets the column again.
TEST_F(Workbook, CellsWithoutAReferenceFollowTheCellBeforeThem) {
  const std::string sheet =
      "<worksheet><sheetData>"
      "<row><c t=\"inlineStr\"><is><t>name</t></is></c><c t=\"inlineStr\"><is><t>a</t></is></c>"
      "<c t=\"inlineStr\"><is><t>b</t></is></c><c t=\"inlineStr\"><is><t>c</t></is></c></row>"
      "<row><c t=\"inlineStr\"><is><t>nor</t></is></c><c><v>7</v></c><c t=\"s\"/><c><v>9</v></c></row>"
      "<row><c r=\"B3\"><v>5</v></c><c><v>6</v></c></row>"
      "<row><c t=\"inlineStr\"><is><t>ash</t></is></c><c r=\"D4\"><v>4</v></c></row>"
      "</sheetData></worksheet>";
  const std::string file = pack("nr.xlsx", twoSheets(sheet));
  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, "Trees & shrubs"));
  ASSERT_EQ(x.columns()->getcount(), 4);
  EXPECT_EQ(x.columns()->getName(3), "c");
  // a string cell of the first data row makes its column text, with a value or without
  EXPECT_EQ(x.columns()->getitem(2)->datatype(), ftString);
  EXPECT_EQ(x.columns()->getitem(1)->datatype(), ftInteger);
  ASSERT_EQ(x.records(), 3);
  const std::vector<std::vector<std::string>> want = {{"nor", "7", "", "9"}, {"", "5", "6", ""}, {"ash", "", "", "4"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(x.getItem(c, r), want[r][c]) << r << "," << c;
}

// A first row whose cells name no column is no header: the next row with a name is.
TEST_F(Workbook, AHeaderRowNamingNoColumnIsPassedOver) {
  const std::string file = pack("h.xlsx", {
      {"[Content_Types].xml", contentTypes},
      {"xl/sharedStrings.xml", "<sst><si><t></t></si><si><t>name</t></si><si><t>oak</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"
                                   "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row></sheetData></worksheet>"},
  });
  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, ""));
  ASSERT_EQ(x.columns()->getcount(), 1);
  EXPECT_EQ(x.columns()->getName(0), "name");
  ASSERT_EQ(x.records(), 1);
  EXPECT_EQ(x.getItem(0, 0), "oak");
}

// A workbook whose parts write every tag with a namespace prefix lists and reads its sheets
// as one without prefixes does.
TEST_F(Workbook, TagsWithANamespacePrefixReadAsTheirNames) {
  const std::string file = pack("x.xlsx", {
      {"[Content_Types].xml", contentTypes},
      {"xl/workbook.xml", "<x:workbook xmlns:x=\"m\"><x:sheets><x:sheet name=\"Plots\" sheetId=\"1\"/></x:sheets>"
                          "</x:workbook>"},
      {"xl/sharedStrings.xml", "<x:sst xmlns:x=\"m\"><x:si><x:t>plot</x:t></x:si><x:si><x:t>A7</x:t></x:si></x:sst>"},
      {"xl/worksheets/sheet1.xml",
       "<x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
       "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>area</x:t></x:is></x:c></x:row>"
       "<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B2\"><x:v>2.5</x:v></x:c></x:row>"
       "</x:sheetData></x:worksheet>"},
  });
  TStringList names;
  getSheets(file, names);
  ASSERT_EQ(names.count(), 1);
  EXPECT_EQ(names[0], "Plots");
  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, "Plots"));
  ASSERT_EQ(x.columns()->getcount(), 2);
  EXPECT_EQ(x.columns()->getName(1), "area");
  EXPECT_EQ(x.columns()->getitem(0)->datatype(), ftString);
  ASSERT_EQ(x.records(), 1);
  EXPECT_EQ(x.getItem(0, 0), "A7");
  EXPECT_EQ(x.getItem(1, 0), "2.5");
}

TEST_F(Workbook, BadWorkbooksGiveNoTable) {
  std::string notZip = tmp.file("n.xlsx");
  writeFileAtomic(notZip, "this is not an archive");
  TStringList names;
  getSheets(notZip, names);
  EXPECT_EQ(names.count(), 0);
  TxlsxRead n(notZip);
  EXPECT_FALSE(loads(n, "x"));
  EXPECT_EQ(n.getItem(0, 0), "");
  EXPECT_FALSE(n.saveToCsv(tmp.file("n.csv")));

  // a sheet without a single row has no rows, not minus one
  TxlsxRead e(pack("e.xlsx", twoSheets("<worksheet><sheetData/></worksheet>")));
  EXPECT_FALSE(loads(e, "Trees & shrubs"));
  EXPECT_EQ(e.records(), 0);

  // a sheet whose part is missing raises the XML reader's failure, with the sheet loaded
  // before dropped; the other sheet still loads
  auto parts = twoSheets(mainSheet);
  parts.erase("xl/worksheets/sheet1.xml");
  TxlsxRead m(pack("m.xlsx", parts));
  ASSERT_TRUE(loads(m, "Trees & shrubs"));
  EXPECT_THROW(m.setSheet("Other"), std::exception);
  EXPECT_EQ(m.sheet(), "Other");
  EXPECT_EQ(m.columns()->count(), 0);
  EXPECT_EQ(m.getItem(0, 0), "");
  EXPECT_TRUE(loads(m, "Trees & shrubs"));

  // A sheet table that cannot be made is said by its connection and loads nothing. It is
  // said for the table alone, not again for each row: a sheet of one data row and a sheet
  // of three give as many messages.
  TxlsxRead f(pack("f.xlsx", twoSheets(mainSheet)));
  ASSERT_TRUE(forceDirectories(f.dir + "temp.db/"));
  auto said = [&](const std::string& sheet) {
    boxTexts().clear();
    EXPECT_FALSE(loads(f, sheet));
    EXPECT_EQ(f.records(), 0);
    EXPECT_EQ(f.getItem(0, 0), "");
    return boxTexts();
  };
  const std::vector<std::string> oneRow = said("Other");
  ASSERT_FALSE(oneRow.empty());
  EXPECT_EQ(oneRow[0].rfind("Error raised: ", 0), 0u) << oneRow[0];
  EXPECT_EQ(said("Trees & shrubs").size(), oneRow.size());
  ASSERT_TRUE(os->clearDirectory(f.dir + "temp.db/", true));
  EXPECT_TRUE(loads(f, "Trees & shrubs"));

  // no workbook part: the sheets are named after their parts; a cut-off part keeps its rows
  TxlsxRead c(pack("c.xlsx", {{"xl/worksheets/only.xml",
                               "<worksheet><sheetData><row><c><v>5</v></c></row><row><c><v>6</v></c></row>"
                               "<row><c><v>7</v></c></row><row><c><v"}}));
  ASSERT_EQ(c.sheets().count(), 1);
  EXPECT_EQ(c.sheets()[0], "only");
  ASSERT_TRUE(loads(c, "only"));
  EXPECT_EQ(c.records(), 2);
  EXPECT_EQ(c.getItem(0, 1), "7");
}

TEST_F(Workbook, ReadsWhatAnotherWriterSaved) {
  std::string py;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(p) + " -c 'import openpyxl' >/dev/null 2>&1").c_str()) == 0) {
      py = p;
      break;
    }
  if (py.empty()) GTEST_SKIP() << "openpyxl is not installed";
  std::string file = tmp.file("o.xlsx");
  std::string script = tmp.file("make.py");
  writeFileAtomic(script,
                  "import sys, datetime, openpyxl\n"
                  "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Plots'\n"
                  "ws.append(['name', 'area', 'ok', 'planted', 'q\"`', 'note', 'seen'])\n"
                  "ws.append(['Oak, \"sessile\"', 2.25, True, datetime.date(2024, 3, 1), 1, 'two\\nlines', "
                  "datetime.datetime(1900, 2, 27, 6, 30)])\n"
                  "ws.append(['ash', None, False, datetime.date(2024, 3, 2), 2, '  padded  ', None])\n"
                  "wb.create_sheet('Empty')\n"
                  "wb.save(sys.argv[1])\n");
  ASSERT_EQ(std::system((py + " '" + script + "' '" + file + "'").c_str()), 0);
  TxlsxRead x(file);
  ASSERT_EQ(x.sheets().count(), 2);
  ASSERT_TRUE(loads(x, "Plots"));
  ASSERT_EQ(x.columns()->getcount(), 7);
  EXPECT_EQ(x.columns()->getName(4), "q\"`");
  EXPECT_EQ(x.records(), 2);
  EXPECT_EQ(x.getItem(0, 0), "Oak, \"sessile\"");
  EXPECT_EQ(x.getItem(1, 0), "2.25");
  EXPECT_EQ(x.getItem(2, 0), "yes");
  EXPECT_EQ(x.getItem(2, 1), "no");
  // dates as dates, line breaks and blanks kept, an empty cell empty
  EXPECT_EQ(x.columns()->getitem(3)->datatype(), ftDate);
  EXPECT_EQ(x.getItem(3, 0), "2024-03-01");
  EXPECT_EQ(x.getItem(6, 0), "1900-02-27 06:30:00");
  EXPECT_EQ(x.getItem(4, 1), "2");
  EXPECT_EQ(x.getItem(5, 0), "two\nlines");
  EXPECT_EQ(x.getItem(5, 1), "  padded  ");
  EXPECT_EQ(x.getItem(1, 1), "");
  // and so they go on into a table: a date field, a null number
  std::string dbfFile = tmp.file("o.dbf");
  ASSERT_TRUE(x.saveToDbf(dbfFile));
  Tdbf d;
  d.wantRawDate = true;
  d.setfname(dbfFile);
  ASSERT_EQ(d.records(), 2);
  EXPECT_EQ(d.ColumnType(3), ftDate);
  EXPECT_EQ(d.getString(3, 1), "20240302");
  EXPECT_EQ(d.getString(1, 1), "");
  EXPECT_EQ(d.getString(5, 0), "two\nlines");
  EXPECT_FALSE(loads(x, "Empty"));
}

// A sheet written by the program reads back whole through the program's reader and another
// writer's reader; a second write into the same file adds a sheet beside the first, and a
// workbook made elsewhere keeps its sheets.
TEST_F(Workbook, RowsAreWrittenAsANewSheetOfANewOrAnExistingWorkbook) {
  const std::string sheet =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>area</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>note</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Oak &amp; &lt;ash&gt; \"q\"</t></is></c><c r=\"B2\"><v>2.25</v></c>"
      "<c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> two\nlines</t></is></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>it's</t></is></c><c r=\"B3\"><v>12</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B4\"><v>7</v></c>"
      "<c r=\"C4\" t=\"inlineStr\"><is><t>y</t></is></c></row></sheetData></worksheet>";
  const std::string source = pack("s.xlsx", twoSheets(sheet));
  TxlsxRead x(source);
  ASSERT_TRUE(loads(x, "Trees & shrubs"));
  ASSERT_EQ(x.records(), 3);
  const std::vector<std::vector<std::string>> rows = {
      {"Oak & <ash> \"q\"", "2.25", " two\nlines"}, {"it's", "12", ""}, {"x", "7", "y"}};
  auto sameRows = [&](TxlsxRead& r, const std::vector<int>& wanted) {
    ASSERT_EQ(r.columns()->getcount(), 3);
    EXPECT_EQ(r.columns()->getName(0), "name");
    EXPECT_EQ(r.columns()->getName(2), "note");
    ASSERT_EQ(r.records(), static_cast<int32_t>(wanted.size()));
    for (size_t i = 0; i < wanted.size(); ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(r.getItem(c, static_cast<int32_t>(i)), rows[static_cast<size_t>(wanted[i])][static_cast<size_t>(c)])
            << i << "," << c;
  };

  // a new file: one sheet, named as the sheet it was read from
  const std::string out = tmp.file("out.xlsx");
  ASSERT_TRUE(x.saveToXlsx(out));
  {
    TxlsxRead back(out);
    ASSERT_EQ(back.sheets().count(), 1);
    EXPECT_EQ(back.sheets()[0], "Trees & shrubs");
    ASSERT_TRUE(loads(back, "Trees & shrubs"));
    sameRows(back, {0, 1, 2});
    // numbers went in as numbers
    EXPECT_EQ(back.columns()->getitem(1)->datatype(), x.columns()->getitem(1)->datatype());
  }
  // the same file again, with a selection: a second sheet under a free name, the first untouched
  ASSERT_TRUE(x.saveToXlsx(out, TiList{0, 2}));
  {
    TxlsxRead back(out);
    ASSERT_EQ(back.sheets().count(), 2);
    EXPECT_EQ(back.sheets()[1], "Sheet1");
    ASSERT_TRUE(loads(back, "Sheet1"));
    sameRows(back, {0, 2});
    ASSERT_TRUE(loads(back, "Trees & shrubs"));
    sameRows(back, {0, 1, 2});
  }
  // into the workbook made by another tool: its sheets stay where its relations put them
  ASSERT_TRUE(x.saveToXlsx(source, TiList{1}));
  {
    TxlsxRead back(source);
    ASSERT_EQ(back.sheets().count(), 3);
    EXPECT_EQ(back.sheets()[2], "Sheet1");
    ASSERT_TRUE(loads(back, "Sheet1"));
    sameRows(back, {1});
    ASSERT_TRUE(loads(back, "Trees & shrubs"));
    sameRows(back, {0, 1, 2});
    ASSERT_TRUE(loads(back, "Other"));
    EXPECT_EQ(back.getItem(0, 0), "1");
  }
  // a file that is no workbook is left as it was
  const std::string notes = tmp.file("notes.xlsx");
  writeFileAtomic(notes, "not a workbook");
  EXPECT_FALSE(x.saveToXlsx(notes));
  std::string kept;
  readFileBytes(notes, kept);
  EXPECT_EQ(kept, "not a workbook");

  // another writer's reader opens what was written
  std::string py;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(p) + " -c 'import openpyxl' >/dev/null 2>&1").c_str()) == 0) {
      py = p;
      break;
    }
  if (py.empty()) GTEST_SKIP() << "openpyxl is not installed";
  const std::string script = tmp.file("read.py"), said = tmp.file("said.txt");
  writeFileAtomic(script,
                  "import sys, openpyxl\n"
                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                  "ws = wb['Sheet1']\n"
                  "open(sys.argv[2], 'w').write('|'.join(wb.sheetnames) + '\\n' + repr(ws['A2'].value) + '\\n' + "
                  "repr(ws['B2'].value) + '\\n' + repr(ws['C2'].value) + '\\n' + repr(ws['B3'].value))\n");
  ASSERT_EQ(std::system((py + " '" + script + "' '" + out + "' '" + said + "'").c_str()), 0);
  std::string text;
  ASSERT_TRUE(readFileBytes(said, text));
  EXPECT_EQ(text, "Trees & shrubs|Sheet1\n'Oak & <ash> \"q\"'\n2.25\n' two\\nlines'\n7");
}

}  // namespace

// Dates of the 1900 system read as openpyxl reads them, before 1900 and around the
// 29 February 1900 that system counts; a date-time saved to a dBase table keeps its date,
// and the user is told that its time of day was dropped.
TEST_F(Workbook, SerialDatesReadAsOpenpyxlReadsThem) {
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) GTEST_SKIP() << "openpyxl is not installed";
  const std::string file = tmp.file("dates.xlsx");
  const char* const make = R"(import sys, datetime, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Dates'
ws.append(['when'])
for d in [datetime.datetime(1850, 6, 1), datetime.datetime(1899, 12, 29), datetime.datetime(1900, 1, 1), datetime.datetime(1900, 2, 28), datetime.datetime(1900, 3, 1),
          datetime.datetime(1850, 6, 1, 18, 0), datetime.datetime(2024, 3, 5, 10, 20, 30)]:
    ws.append([d]); ws.cell(row=ws.max_row, column=1).number_format = 'yyyy-mm-dd'
wb.save(sys.argv[1])
wb = openpyxl.load_workbook(sys.argv[1])
for row in wb.active.iter_rows(min_row=2, values_only=True):
    v = row[0]
    print(v.strftime('%Y-%m-%d') + (v.strftime(' %H:%M:%S') if (v.hour, v.minute, v.second) != (0, 0, 0) else ''))
)";
  const std::vector<std::string> openpyxl = pythonLines(make, {file});
  ASSERT_EQ(openpyxl.size(), 7u) << (openpyxl.empty() ? std::string() : openpyxl[0]);
  TxlsxRead x(file);
  ASSERT_TRUE(loads(x, "Dates"));
  ASSERT_EQ(x.records(), 7);
  std::vector<std::string> ours;
  for (int r = 0; r < x.records(); ++r) ours.push_back(x.getItem(0, r));
  EXPECT_EQ(ours, openpyxl);

  std::vector<std::string> said;
  auto kept = onMessageBox;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 1;
  };
  const std::string dbfFile = tmp.file("dates.dbf");
  const bool saved = x.saveToDbf(dbfFile);
  onMessageBox = kept;
  ASSERT_TRUE(saved);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("dates.dbf were kept and their times dropped: 2 in WHEN"), std::string::npos) << said[0];
  if (haveGdal()) {
    const std::vector<std::string> gdal = gdalTable(dbfFile, false, false);
    ASSERT_EQ(gdal.size(), 8u);
    for (size_t r = 0; r < 7; ++r) {
      std::string want = openpyxl[r].substr(0, 10);
      std::replace(want.begin(), want.end(), '-', '/');
      EXPECT_EQ(gdal[r + 1], want) << r;
    }
  }
}

// Dates go into a written workbook as serial numbers in a date style, so that the program's
// reader and another writer's reader take them as dates, before 1900 and around the day the
// 1900 system counts that never was too; a workbook with styles of its own keeps them and gets
// the date styles after them.
TEST_F(Workbook, DatesAreWrittenAsDatesThatReadersTakeAsDates) {
  auto parts = twoSheets(
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>name</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>when</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>oak</t></is></c><c r=\"B2\" s=\"1\"><v>45356</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>ash</t></is></c><c r=\"B3\" s=\"1\"><v>45356.430902777778</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>elm</t></is></c><c r=\"B4\" s=\"1\"><v>-18109</v></c></row>"
      "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>yew</t></is></c><c r=\"B5\" s=\"1\"><v>30</v></c></row>"
      "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>box</t></is></c><c r=\"B6\" s=\"1\"><v>61</v></c></row>"
      "</sheetData></worksheet>");
  parts["xl/styles.xml"] =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\">"
      "<numFmt numFmtId=\"170\" formatCode=\"0.0%\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
      "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"170\"/></cellXfs></styleSheet>";
  const std::string source = pack("dates.xlsx", parts);
  TxlsxRead x(source);
  ASSERT_TRUE(loads(x, "Trees & shrubs"));
  ASSERT_EQ(x.records(), 5);
  ASSERT_EQ(x.columns()->getitem(1)->datatype(), ftDate);
  std::vector<std::string> dates;
  for (int r = 0; r < x.records(); ++r) dates.push_back(x.getItem(1, r));
  ASSERT_EQ(dates, (std::vector<std::string>{"2024-03-05", "2024-03-05 10:20:30", "1850-06-01", "1900-01-30",
                                             "1900-03-01"}));
  // read back by the program: the same dates, in a date column
  auto sameDates = [&](const std::string& file, const std::string& sheet) {
    TxlsxRead back(file);
    ASSERT_TRUE(loads(back, sheet));
    ASSERT_EQ(back.records(), 5);
    EXPECT_EQ(back.columns()->getitem(1)->datatype(), ftDate) << file;
    for (int r = 0; r < 5; ++r) EXPECT_EQ(back.getItem(1, r), dates[static_cast<size_t>(r)]) << file << " " << r;
  };
  const std::string out = tmp.file("out.xlsx");
  ASSERT_TRUE(x.saveToXlsx(out));
  sameDates(out, "Trees & shrubs");
  // into the workbook with styles of its own: its own dates stay as they were
  ASSERT_TRUE(x.saveToXlsx(source));
  sameDates(source, "Sheet1");
  sameDates(source, "Trees & shrubs");

  // another writer's reader takes them as dates
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) GTEST_SKIP() << "openpyxl is not installed";
  const char* const read = R"(import sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]
for row in ws.iter_rows(min_row=2, values_only=True):
    v = row[1]
    print(v.strftime('%Y-%m-%d') + (v.strftime(' %H:%M:%S') if (v.hour, v.minute, v.second) != (0, 0, 0) else '') if isinstance(v, datetime.datetime) else 'not a date: ' + repr(v))
)";
  EXPECT_EQ(pythonLines(read, {out, "Trees & shrubs"}), dates);
  // and in a workbook of its own making, whose styles and dates stay its own
  const std::string theirs = tmp.file("theirs.xlsx");
  const char* const make = R"(import sys, datetime, openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Other'
ws.append(['name', 'share', 'when'])
ws.append(['x', 0.25, datetime.datetime(2001, 2, 3)])
ws['B2'].number_format = '0.0%'; ws['C2'].number_format = 'dd/mm/yyyy'
wb.save(sys.argv[1])
)";
  ASSERT_TRUE(pythonLines(make, {theirs}).empty());
  ASSERT_TRUE(x.saveToXlsx(theirs));
  EXPECT_EQ(pythonLines(read, {theirs, "Trees & shrubs"}), dates);
  const char* const other = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])['Other']
print(ws['B2'].number_format + '|' + ws['C2'].number_format + '|' + ws['C2'].value.strftime('%Y-%m-%d'))
)";
  EXPECT_EQ(pythonLines(other, {theirs}), (std::vector<std::string>{"0.0%|dd/mm/yyyy|2001-02-03"}));
}
