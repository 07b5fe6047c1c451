#include "platform/p_files.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "boxes.h"
#include "gdal_support.h"
#include "test_support.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Csv : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
  }
  void TearDown() override { finalizeServices(); }

  std::string put(const std::string& name, const std::string& bytes) {
    std::string f = tmp.file(name);
    writeFileAtomic(f, bytes);
    return f;
  }
  std::string bytesOf(const std::string& f) {
    std::string b;
    readFileBytes(f, b);
    return b;
  }
  TempFolder tmp;
};

TEST(CsvFields, ParseAndWriteFollowTheQuotingRule) {
  // a table of texts, each written and read back whole
  const std::vector<std::string> cells = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "", " padded ", "=x"};
  std::string text = csv::line(cells, {}) + "\r\n";
  auto rec = csv::parse(text);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0], cells);

  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> want;
    bool unclosed;
  } cases[] = {
      // unquoted cells keep their blanks, as other readers keep them; blanks before a quote go
      {"a, b ,c,\n1,2", {{"a", " b ", "c"}, {"1", "2"}}, false},
      {"x  , \"y\" ,z \n", {{"x  ", "y", "z "}}, false},
      {"\"x,y\",\"q\"\"q\"\r\n", {{"x,y", "q\"q"}}, false},
      {"=\"0123\",z", {{"=0123", "z"}}, false},
      {"a,\"open\nrest", {{"a", "open\nrest"}}, true},
      {"a\rb\n\nc", {{"a"}, {"b"}, {""}, {"c"}}, false},
  };
  for (const auto& c : cases) {
    bool unclosed = false;
    EXPECT_EQ(csv::parse(c.text, &unclosed), c.want) << c.text;
    EXPECT_EQ(unclosed, c.unclosed) << c.text;
  }
}

TEST_F(Csv, InfersHeaderTypesAndWidths) {
  std::string longCell(300, 'x');
  Tcsv t;
  ASSERT_TRUE(t.setname(put("a.csv", "name,count,h,ok,memo,mixed\r\n"
                                     "oak,3,1,yes," + longCell + ",1\r\n"
                                     "\"ash, common\",4,1.5,NO,x,\r\n")));
  ASSERT_NE(t.dbf(), nullptr);
  Tdbf& d = *t.dbf();
  ASSERT_EQ(d.cols(), 6);
  EXPECT_EQ(d.records(), 2);
  // the working table's fields are named by the dBase rule; the CSV's own names are kept
  EXPECT_EQ(d.ColumnName(0), "NAME");
  EXPECT_EQ(t.columns->getName(0), "name");
  const int want[] = {ftString, ftInteger, ftFloat, ftBoolean, ftString, ftString};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(t.columns->getitem(c)->datatype(), want[c]) << c;
  EXPECT_EQ(t.columns->getitem(4)->dbfwidth, 254);
  EXPECT_EQ(d.getString(0, 1), "ash, common");
  EXPECT_EQ(d.getInteger(1, 1), 4);
  EXPECT_DOUBLE_EQ(d.getDouble(2, 1), 1.5);
}

TEST_F(Csv, WorkingTablesAndTheRunsTemporaryFilesDoNotOutliveTheRun) {
  const std::string folder = os->getTempDir();
  std::string first, second;
  {
    Tcsv t;
    ASSERT_TRUE(t.setname(put("a.csv", "name\r\noak\r\n")));
    first = t.temp;
    EXPECT_TRUE(fileExists(first));
    // a second file read into the same object: a new working table; the first one's file stays
    ASSERT_TRUE(t.setname(put("b.csv", "name\r\nash\r\n")));
    second = t.temp;
    EXPECT_NE(second, first);
    EXPECT_EQ(t.dbf()->getString(0, 0), "ash");
  }
  // the reader leaves its working tables on disk: they are the run's temporary files, and
  // go with the services object (below)
  EXPECT_TRUE(fileExists(first));
  EXPECT_TRUE(fileExists(second));

  // a name is the first free one counting from 1: one freed earlier is given again
  std::string name;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(writeFileAtomic(name = os->tempfilename("x"), "x"));
  const std::string early = folder + std::to_string(os->sessionID) + "-3.x";
  ASSERT_TRUE(deleteFile(early));
  const std::string next = os->tempfilename("x");
  EXPECT_EQ(next, early);
  EXPECT_FALSE(fileExists(next));
  EXPECT_EQ(os->tempfilename("x"), next);

  // the run's temporary files go with the services object; files of other runs stay
  ASSERT_TRUE(writeFileAtomic(folder + "other-1.x", "another run"));
  finalizeServices();
  std::vector<TSearchRec> left = listFolder(folder, "*.x");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "other-1.x");
  EXPECT_FALSE(fileExists(first));
  EXPECT_FALSE(fileExists(second));
}

TEST_F(Csv, NoHeaderNamesColumnsByLetterAndKeepsTheFirstLine) {
  for (const char* text : {"a,,c\nd,e,f\n", "1,2,3"}) {
    Tcsv t;
    ASSERT_TRUE(t.setname(put("n.csv", text)));
    ASSERT_NE(t.dbf(), nullptr);
    EXPECT_EQ(t.dbf()->ColumnName(0), "A");
    EXPECT_EQ(t.dbf()->ColumnName(2), "C");
    EXPECT_EQ(t.dbf()->getString(0, 0), text[0] == 'a' ? "a" : "1");
  }
}

TEST_F(Csv, RaggedLinesByteOrderMarksAndBadFiles) {
  Tcsv t;
  // a UTF-16 file with a byte-order mark
  std::string u16 = std::string("\xFF\xFE") + std::string("k\0,\0v\0\n\0w\0\xE9\0,\0002\0\n\0", 18);
  ASSERT_TRUE(t.setname(put("u.csv", u16)));
  EXPECT_EQ(t.dbf()->getString(0, 0), "w\xC3\xA9");

  ASSERT_TRUE(t.setname(put("b.csv", "\xEF\xBB\xBFid,name\n1\n2,b,extra\n")));
  ASSERT_EQ(t.dbf()->cols(), 3);
  EXPECT_EQ(t.dbf()->ColumnName(0), "ID");
  EXPECT_EQ(t.dbf()->getString(1, 0), "");
  EXPECT_EQ(t.dbf()->getString(2, 1), "extra");

  ASSERT_TRUE(t.setname(put("q.csv", "a,b\n1,\"never closed\n2,3\n")));
  EXPECT_TRUE(t.unclosedQuote);
  EXPECT_EQ(t.dbf()->records(), 1);
  EXPECT_EQ(t.dbf()->getString(1, 0), "never closed\n2,3");

  // a file that cannot be read raises to the caller, the table that was open gone
  EXPECT_THROW(t.setname(tmp.file("missing.csv")), EFOpenError);
  EXPECT_EQ(t.dbf(), nullptr);
  EXPECT_FALSE(t.SaveAs(tmp.file("out.csv")));
  EXPECT_FALSE(fileExists(tmp.file("out.csv")));
}

TEST_F(Csv, WritesBackTextsAndDecimalsAndRowsInListOrder) {
  std::string src = put("w.csv", "name,v\r\n\"oak, \"\"old\"\"\",2.12345\r\nash,7\r\nelm,0.5\r\n");
  Tcsv t;
  ASSERT_TRUE(t.setname(src));
  std::string copy = tmp.file("copy.csv");
  ASSERT_TRUE(t.SaveAs(copy, {2, 0}));
  EXPECT_EQ(bytesOf(copy), "\"name\",\"v\"\r\n\"elm\",0.50000\r\n\"oak, \"\"old\"\"\",2.12345\r\n");
  ASSERT_TRUE(t.updateOriginal());
  Tcsv back;
  ASSERT_TRUE(back.setname(src));
  ASSERT_EQ(back.dbf()->records(), 3);
  EXPECT_EQ(back.dbf()->getString(0, 0), "oak, \"old\"");
  EXPECT_DOUBLE_EQ(back.dbf()->getDouble(1, 0), 2.12345);
  EXPECT_EQ(back.dbf()->getString(0, 2), "elm");
  // a write back that cannot complete (files may not grow past 64 bytes) says so and leaves
  // the file that was read as it was
  const std::string before = bytesOf(src);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(t.updateOriginal() ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was answered as done";
  EXPECT_EQ(bytesOf(src), before);
  // a yes/no column is written as yes and no, so that it reads back as one
  Tcsv flags;
  ASSERT_TRUE(flags.setname(put("f.csv", "name,ok\r\noak,yes\r\nash,No\r\n")));
  ASSERT_TRUE(flags.SaveAs(tmp.file("f2.csv")));
  EXPECT_EQ(bytesOf(tmp.file("f2.csv")), "\"name\",\"ok\"\r\n\"oak\",yes\r\n\"ash\",no\r\n");

  // another reader takes the same cells from the file
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0) {
    std::string out = tmp.file("py.txt");
    std::string cmd = "python3 -c \"import csv,sys; print([r for r in csv.reader(open(sys.argv[1], newline=''))])\" '" +
                      src + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(bytesOf(out),
              "[['name', 'v'], ['oak, \"old\"', '2.12345'], ['ash', '7.00000'], ['elm', '0.50000']]\n");
  }
}

// Every CSV the table code writes reads back with the cells it was written with, through
// the program's reader and through Python's csv module.
TEST_F(Csv, everyCsvWrittenReadsBackIdenticallyHereAndInPython) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> texts = {"plain", "a,b", "say \"hi\"", "two\nlines", " padded ", "trail  ", "Ŵyŵ"};
  TdbfMake make;
  make.add("ID", 'C', 4, 0);
  make.add("TEXT", 'C', 20, 0);
  const std::string table = tmp.file("t.dbf");
  ASSERT_TRUE(make.save(table));
  Tdbf t;
  t.setfname(table);
  for (size_t i = 0; i < texts.size(); ++i) {
    int32_t row = t.addrow();
    t.setStringValue(0, row, std::to_string(i));
    t.setStringValue(1, row, texts[i]);
  }
  // a dBase text loses its trailing blanks: what the table holds is what must come back
  std::vector<std::string> held;
  for (int32_t r = 0; r < t.records(); ++r) held.push_back(t.getString(1, r));
  struct Writer {
    const char* what;
    std::function<bool(const std::string&)> write;
    bool header;
  };
  Tcsv opened;
  const std::vector<Writer> writers = {
      {"table as CSV", [&](const std::string& f) { return t.saveAsCSV(f, true, {}); }, true},
      {"listed values", [&](const std::string& f) { return t.listValues("", 0, f, ""); }, false},
      {"working table of a CSV",
       [&](const std::string& f) {
         if (!t.saveAsCSV(tmp.file("src.csv"), true, {}) || !opened.setname(tmp.file("src.csv"))) return false;
         return opened.SaveAs(f);
       },
       true},
  };
  int k = 0;
  for (const Writer& w : writers) {
    const std::string f = tmp.file("w" + std::to_string(k++) + ".csv");
    ASSERT_TRUE(w.write(f)) << w.what;
    std::vector<std::vector<std::string>> want;
    if (w.header) want.push_back({"ID", "TEXT"});
    for (size_t i = 0; i < held.size(); ++i) want.push_back({std::to_string(i), held[i]});
    EXPECT_EQ(csv::parse(bytesOf(f)), want) << w.what;
    EXPECT_EQ(pythonCsvRecords(f), want) << w.what;
  }
}

// The header line as a whole decides the separator: tabs, then semicolons, then commas; a
// comma inside a tab-separated header's name is part of the name.
TEST_F(Csv, TheHeaderAsAWholeDecidesTheSeparator) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> names;
    std::vector<std::string> row;
  };
  const std::vector<Case> cases = {
      {"ID\tAREA, ha\tNAME\n1\t2.5\toak, old\n", '\t', {"ID", "AREA, ha", "NAME"}, {"1", "2.5", "oak, old"}},
      {"ID\tNAME;KIND\n1\tx;y\n", '\t', {"ID", "NAME;KIND"}, {"1", "x;y"}},
      {"ID;AREA, ha, m2\n1;2,5\n", ';', {"ID", "AREA, ha, m2"}, {"1", "2.5"}},
      {"\"a\tb\",c\n1,2\n", ',', {"a\tb", "c"}, {"1", "2"}},
      {"a,b\n1,2\n", ',', {"a", "b"}, {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv::separatorOf(c.text), c.separator);
    Tcsv t;
    ASSERT_TRUE(t.setname(put("s.csv", c.text)));
    ASSERT_EQ(t.columns->getcount(), static_cast<int>(c.names.size()));
    for (size_t k = 0; k < c.names.size(); ++k) {
      EXPECT_EQ(t.columns->getName(static_cast<int>(k)), c.names[k]);
      EXPECT_EQ(t.dbf()->getString(static_cast<int>(k), 0), c.row[k]);
    }
  }
}

// Blanks at either end of a cell are the user's: they are kept on reading and written back,
// as Python's csv module reads them.
TEST_F(Csv, BlanksInsideCellsAreKept) {
  const std::string src = put("b.csv", "name,n\n\"  kept  \",1\n plain ,2\n\"\",3\nx,4\n");
  Tcsv t;
  ASSERT_TRUE(t.setname(src));
  const std::vector<std::string> want = {"  kept  ", " plain ", "", "x"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(t.dbf()->getString(0, r), want[static_cast<size_t>(r)]) << r;
  std::vector<std::string> column;
  ASSERT_TRUE(t.dbf()->columnStrings(0, column));
  EXPECT_EQ(column, want);
  // an edit keeps its blanks too
  ASSERT_TRUE(t.dbf()->setStringValue(0, 3, "\tedited "));
  EXPECT_EQ(t.dbf()->getString(0, 3), "\tedited ");
  const std::string out = tmp.file("out.csv");
  ASSERT_TRUE(t.SaveAs(out));
  const std::vector<std::vector<std::string>> rows = csv::parse(bytesOf(out));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1][0], "  kept  ");
  EXPECT_EQ(rows[4][0], "\tedited ");
  if (havePython()) {
    const auto py = pythonCsvRecords(out);
    ASSERT_GE(py.size(), 5u);
    EXPECT_EQ(py[1][0], "  kept  ");
    EXPECT_EQ(py[2][0], " plain ");
  }
}

// A text stored with quotes is found by the quoted, doubled form a CSV line gives it.
TEST_F(Csv, textsWithQuotesAreFoundByTheirCsvForm) {
  TdbfMake make;
  make.add("NAME", 'C', 20, 0);
  make.add("NOTE", 'C', 20, 0);
  const std::string table = tmp.file("q.dbf");
  ASSERT_TRUE(make.save(table));
  Tdbf t;
  t.setfname(table);
  for (const char* name : {"the \"Oak\"", "ash, common", "elm"}) t.setStringValue(0, t.addrow(), name);
  writeFileAtomic(tmp.file("ids.txt"), "\"the \"\"Oak\"\"\",\"big, old\"\r\n\"ash, common\",x\r\n");
  ASSERT_TRUE(t.updateData(tmp.file("ids.txt"), "NOTE", 0));
  EXPECT_EQ(t.getString(1, 0), "big, old");
  EXPECT_EQ(t.getString(1, 1), "x");
  EXPECT_EQ(t.getString(1, 2), "");
  writeFileAtomic(tmp.file("one.txt"), "\"the \"\"Oak\"\"\"\r\n");
  ASSERT_TRUE(t.makeExtract(tmp.file("one.dbf"), tmp.file("one.txt"), 0));
  TreadDbf r;
  r.setfname(tmp.file("one.dbf"));
  ASSERT_EQ(r.records(), 1);
  EXPECT_EQ(r.getString(0, 0), "the \"Oak\"");
}

}  // namespace

TEST_F(Csv, ObjectListsWriteQuotedCellsThatReadBackWhole) {
  struct {
    bool withText;
    std::vector<std::string> header;
  } cases[] = {
      {false, {"caption", "id", "x", "y", "style num", "name", "note"}},
      {true,
       {"caption", "id", "x", "y", "txt_x2", "txt_y2", "style num", "txt_hjust", "txt_vjust", "txt_rot", "txt_ht", "name",
        "note"}},
  };
  // numbers in the file take '.' whatever the user's decimal separator
  os->decimalseparator = ',';
  os->UKformatDecimals = false;
  for (auto& k : cases) {
    TgobArray g;
    g.addColumn("name", "", ftString, 0);
    g.addColumn("note", "", ftString, 0);
    Tgob& p = *g.getItem(g.add(obPoint, Txyvalues{{100.25, 200.5}}));
    p.fcaption = "oak, \"big\"";
    p.fid = "P1";
    p.styleNumber = 7;
    p.setcol(0, "Scots pine");
    p.setcol(1, "a \"b\" c");
    // an object without a vertex has no position: its cells are 0 and the line stays whole
    Tgob& empty = *g.getItem(g.add(obPoint, Txyvalues{{5, 6}}));
    empty.xy[0].clear();
    empty.fcaption = "empty";
    empty.setcol(1, "last");
    if (k.withText) {
      Tgob& t = *g.getItem(g.add(obText, Txyvalues{{1, 2}, {3, 4}}));
      t.fcaption = "label";
      t.fHjustify = 2;
      t.fVjustify = 8;
      t.textheight = 2.5;
    }
    std::string f = tmp.file("objects.csv");
    Tcsv c;
    ASSERT_TRUE(c.write(g, f));
    auto rows = csv::parse(bytesOf(f));
    ASSERT_EQ(rows.size(), k.withText ? 4u : 3u);
    ASSERT_EQ(rows[2].size(), k.header.size());
    EXPECT_EQ(rows[2][0], "empty");
    EXPECT_EQ((std::vector<std::string>{rows[2][2], rows[2][3]}), (std::vector<std::string>{"0.000", "0.000"}));
    EXPECT_EQ(rows[0], k.header);
    const auto& r = rows[1];
    ASSERT_EQ(r.size(), k.header.size());
    EXPECT_EQ(r[0], "oak, \"big\"");
    EXPECT_EQ(r[2], "100.250");
    EXPECT_EQ(r[3], "200.500");
    EXPECT_EQ(r[r.size() - 2], "Scots pine");
    EXPECT_EQ(r[r.size() - 1], "a \"b\" c");
    if (k.withText) {
      EXPECT_EQ(r[4], "100.250");
      EXPECT_EQ((std::vector<std::string>{r[6], r[7], r[8], r[9]}), (std::vector<std::string>{"7", "", "", "0"}));
      EXPECT_EQ((std::vector<std::string>{rows[2][4], rows[2][5]}), (std::vector<std::string>{"0.000", "0.000"}));
      const auto& t = rows[3];
      EXPECT_EQ((std::vector<std::string>{t[4], t[5], t[7], t[8], t[10]}),
                (std::vector<std::string>{"3.000", "4.000", "right", "bottom", "2.50"}));
    } else {
      EXPECT_EQ(r[4], "7");
    }
  }
}

// Tables whose fields are apart by semicolons, as GDAL writes them on request and as
// spreadsheets write them where the comma is the decimal separator, read column by column
// as GDAL reads them; a number with a decimal comma is that number.
TEST_F(Csv, SemicolonTablesReadByTheirColumns) {
  if (!haveGdal()) GTEST_SKIP() << "python3-gdal is not installed: GDAL interoperability not checked";
  // GDAL's own semicolon table
  const std::string plain = put("plain.csv", "name,share,count\n\"oak, old\",1.25,3\n,0.5,4\n");
  const std::string gdalMade = tmp.file("semicolon.csv");
  commandOutput("ogr2ogr -f CSV -lco SEPARATOR=SEMICOLON '" + gdalMade + "' '" + plain + "' -oo AUTODETECT_TYPE=YES 2>&1");
  ASSERT_TRUE(fileExists(gdalMade));
  ASSERT_NE(bytesOf(gdalMade).find(';'), std::string::npos);
  struct Case {
    std::string file;
    std::vector<std::string> names;
    std::vector<int32_t> types;
    std::vector<std::vector<std::string>> rows;
  };
  const std::vector<Case> cases = {
      {gdalMade, {"name", "share", "count"}, {ftString, ftFloat, ftInteger}, {{"oak, old", "1.25", "3"}, {"", "0.50", "4"}}},
      {put("comma.csv", "Art;Anteil;Höhe\r\nEiche;12,5;20\r\nBuche;0,125;\"3,5\"\r\n"),
       {"Art", "Anteil", "Höhe"},
       {ftString, ftFloat, ftFloat},
       {{"Eiche", "12.500", "20.0"}, {"Buche", "0.125", "3.5"}}},
  };
  for (const Case& c : cases) {
    Tcsv t;
    ASSERT_TRUE(t.setname(c.file)) << c.file;
    EXPECT_EQ(t.separator, ';') << c.file;
    ASSERT_EQ(t.columns->getcount(), static_cast<int>(c.names.size())) << c.file;
    for (int k = 0; k < t.columns->getcount(); ++k) {
      EXPECT_EQ(t.columns->getName(k), c.names[static_cast<size_t>(k)]) << c.file;
      EXPECT_EQ(t.columns->getitem(k)->fttype, c.types[static_cast<size_t>(k)]) << c.file << " " << k;
    }
    ASSERT_EQ(t.dbf()->records(), static_cast<int32_t>(c.rows.size())) << c.file;
    for (size_t r = 0; r < c.rows.size(); ++r)
      for (size_t k = 0; k < c.names.size(); ++k)
        EXPECT_EQ(t.dbf()->getString(static_cast<int>(k), static_cast<int32_t>(r)), c.rows[r][k]) << c.file << " " << r << " " << k;
  }
  // GDAL reads the same names and texts from its own table
  const std::vector<std::string> gdal = gdalTable(gdalMade, false, false);
  ASSERT_EQ(gdal.size(), 3u);
  EXPECT_EQ(gdal[1], "oak, old|1.25|3");
  EXPECT_EQ(gdal[2], "|0.5|4");
}

// A line or a field past what a table holds is found before the text is split, quotes and
// all, and named by its line; a table of one endless line is refused with that message.
TEST(CsvFields, LinesAndFieldsPastTheirBoundsAreNamed) {
  const csv::Tbounds small{20, 8, 4};
  struct Case {
    const char* text;
    std::string why;
  } cases[] = {
      {"a,b\n1,2\n", ""},
      {"a,b\n\"12345678\",2\n", "line 2 holds a field of 10 bytes, more than 8 that a field may hold"},
      {"a,b\n1,123456789", "line 2 holds a field of 9 bytes, more than 8 that a field may hold"},
      {"a,b\r\n1,2,3,4,5\r\n", "line 2 holds more than 4 fields, more than a line may hold"},
      {"a;b\n\"1,2,3\";x\n", ""},
      {"a,b\n\"1\n2\",\"3\n4\",\"5\n6\",\"7\n8\",\n", "line 2 is longer than 20 bytes, more than a line may hold"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv::pastBounds(c.text, c.text[1] == ';' ? ';' : ',', small), c.why) << c.text;
}

TEST_F(Csv, ATableOfOneEndlessLineIsRefusedWithAMessage) {
  const std::string f = put("long.csv", "name,v\n" + std::string(40 << 20, ','));
  boxTexts().clear();
  Tcsv t;
  EXPECT_FALSE(t.setname(f));
  EXPECT_EQ(t.dbf(), nullptr);
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0], "The table \"" + f + "\" is not read: its line 2 holds more than 10000 fields, more than a line may hold.");
}
