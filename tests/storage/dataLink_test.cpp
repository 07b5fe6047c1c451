// Links from objects to the rows of an outside table, by position or by key, and the link's
// one-line and ini forms.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_log.h"
#include "tables/r_dataBase.h"
#include "tables/r_dataLink.h"
#include "vector/r_Dra.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

class Link : public ::testing::Test {
protected:
  void SetUp() override {
    os = std::make_unique<Tos>();
    os->setTempDir(tmp.path() + "temp/");
    forceDirectories(tmp.path() + "temp/");
    csv = tmp.file("plots.csv");
    writeFileAtomic(csv, "code,owner\r\nA1,Smith\r\nB2,Jones\r\nA1,Later\r\n");
  }
  void TearDown() override { finalizeServices(); }
  TempFolder tmp;
  std::string csv;
};

TEST_F(Link, RowsByPositionAndByKey) {
  TgobArray list;
  list.addColumn("plot", "", 1);
  for (const char* k : {"B2", "a1", "zz"}) list.getItem(list.add(6, TpolyXyValues{{{0, 0}, {1, 0}, {0, 1}, {0, 0}}}))->setcol(0, k);
  TdataLinkLite link;
  link.setfname(csv);
  ASSERT_TRUE(link.hasTable());
  EXPECT_TRUE(link.allownewRow());
  // by position: object n reads row n
  EXPECT_EQ(link.getValue(*list.getItem(1), 1), "Jones");
  EXPECT_TRUE(link.found());
  EXPECT_EQ(link.getValue(7, 1), "");
  EXPECT_FALSE(link.found());
  // by key, letter case ignored, the first of two equal keys
  link.setInternal("plot");
  link.setExternal("CODE");
  EXPECT_FALSE(link.serialOrder());
  EXPECT_EQ(link.getValue(*list.getItem(0), 1), "Jones");
  EXPECT_EQ(link.getValue(*list.getItem(1), 1), "Smith");
  EXPECT_EQ(link.getValue(*list.getItem(2), 1), "");
  EXPECT_FALSE(link.found());
  link.setValue(*list.getItem(0), 1, "Brown");
  EXPECT_EQ(link.getValue("b2", 1), "Brown");
  link.setValue("no such", 1, "x");
  // of two key columns whose names differ only in case, the first is the key
  const std::string twice = tmp.file("twice.csv");
  writeFileAtomic(twice, "key,owner,KEY\r\nA1,Smith,Z9\r\n");
  TdataLinkLite first;
  first.setfname(twice);
  first.setExternal("Key");
  EXPECT_EQ(first.getValue("A1", 1), "Smith");
  EXPECT_EQ(first.getValue("Z9", 1), "");
  // new rows: a taken or empty key adds nothing
  EXPECT_EQ(link.newRow("A1"), -1);
  EXPECT_EQ(link.newRow(""), -1);
  int32_t row = link.newRow("C3");
  EXPECT_EQ(row, 3);
  EXPECT_EQ(link.data->records(), 4);
  EXPECT_EQ(link.getValue("C3", 0), "C3");
  // a table without rows has its key column all the same: the first row can be added
  const std::string empty = tmp.file("empty.csv");
  writeFileAtomic(empty, "code,owner\r\n");
  TdataLinkLite fresh;
  fresh.setfname(empty);
  fresh.setExternal("code");
  ASSERT_EQ(fresh.data->records(), 0);
  EXPECT_EQ(fresh.newRow("N1"), 0);
  EXPECT_EQ(fresh.getValue("N1", 0), "N1");
}

TEST_F(Link, LinkStringsAndIniSections) {
  TdataLinkLite link;
  link.loadFromStr("file=" + csv + ",ext field=code,field=plot");
  ASSERT_TRUE(link.hasTable());
  EXPECT_EQ(link.internalField(), "plot");
  EXPECT_EQ(link.getValue("B2", 1), "Jones");
  link.loadFromStr("close");
  EXPECT_FALSE(link.hasTable());
  std::string other = tmp.file("notes.txt");
  writeFileAtomic(other, "text");
  link.loadFromStr("file=" + other);
  EXPECT_FALSE(link.hasTable());
  link.setfname(tmp.file("missing.csv"));
  EXPECT_FALSE(link.hasTable());
  EXPECT_TRUE(link.serialOrder());
  EXPECT_EQ(link.saveToStr(nullptr), "");

  // through an ini beside the table: the path is kept relative to it and read back
  link.loadFromStr("file=" + csv + ",ext field=code,field=plot");
  TQVini ini(tmp.file("project.ini"));
  ini.writestring("layer 1", "field:QV:9", "old");
  Tcolumns cols;
  link.fieldOptions->add("QV:3=yes");
  link.saveToIni("layer 1", ini, cols);
  {
    // the steps of writing go to the run log in order, each once
    std::string text = r_log::log && r_log::log->list ? r_log::log->list->text() : std::string();
    if (r_log::log && r_log::log->temp) text += r_log::log->temp->text();
    if (r_log::log && !r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    size_t at = 0;
    for (const char* step : {"TdataLinkLite savetoini a layer 1", "TdataLinkLite.b", "TdataLinkLite.c",
                             "TdataLinkLite.d no", "TdataLinkLite.e"}) {
      const size_t found = text.find(step, at);
      ASSERT_NE(found, std::string::npos) << step;
      at = found;
    }
  }
  std::string stored = ini.readString("layer 1", "external data", "");
  EXPECT_EQ(stored.find(tmp.path()), std::string::npos) << stored;
  TdataLinkLite back;
  back.loadfromIni("layer 1", ini, cols);
  ASSERT_TRUE(back.hasTable());
  EXPECT_EQ(back.filename(), csv);
  EXPECT_EQ(back.getValue("A1", 1), "Smith");
  // the options join what the section held
  ASSERT_EQ(back.fieldOptions->count(), 2);
  EXPECT_EQ((*back.fieldOptions)[0], "QV:9=old");
  EXPECT_EQ((*back.fieldOptions)[1], "QV:3=yes");

  // the older projects' keys
  TQVini old(tmp.file("old.ini"));
  old.writestring("layer", "database", csv);
  old.writestring("layer", "link column", "owner");
  TdataLinkLite v3;
  v3.projectVersion = 3;
  v3.loadfromIni("layer", old, cols);
  ASSERT_TRUE(v3.hasTable());
  EXPECT_EQ(v3.internalField(), "qv_id");
  EXPECT_EQ(v3.getValue("Jones", 0), "B2");

  // a path that holds a bracket is a path: the link string names its table apart
  const std::string bracketed = tmp.path() + "plots[2026]/";
  forceDirectories(bracketed);
  writeFileAtomic(bracketed + "plots.csv", "code,owner\r\nA1,Smith\r\n");
  TdataLinkLite inBrackets;
  inBrackets.loadFromStr("file=" + bracketed + "plots.csv");
  ASSERT_TRUE(inBrackets.hasTable());
  EXPECT_EQ(inBrackets.filename(), bracketed + "plots.csv");
  EXPECT_EQ(inBrackets.getValue(0, 1), "Smith");

  TdataLinkLite copy;
  copy.assign(back, true);
  EXPECT_FALSE(back.hasTable());
  EXPECT_EQ(copy.getValue("B2", 1), "Jones");
}

// A workbook named without a sheet opens at its first sheet and is rows by position; a
// redraw reads it again once it changed on disk, and not before.
TEST_F(Link, AWorkbookIsReadAgainWhenItChanged) {
  const std::string book = tmp.file("plots.xlsx");
  auto write = [&](const char* owner) {
    const std::string src = tmp.file("book.d/");
    std::filesystem::remove_all(src);
    std::filesystem::remove(book);
    forceDirectories(src + "xl/worksheets/");
    writeFileAtomic(src + "xl/workbook.xml",
                    "<workbook><sheets><sheet name=\"first\"/><sheet name=\"second\"/></sheets></workbook>");
    const std::string rows = std::string("<worksheet><sheetData><row><c r=\"A1\" t=\"inlineStr\"><is><t>owner</t>"
                                         "</is></c></row><row><c r=\"A2\" t=\"inlineStr\"><is><t>") +
                             owner + "</t></is></c></row></sheetData></worksheet>";
    writeFileAtomic(src + "xl/worksheets/sheet1.xml", rows);
    writeFileAtomic(src + "xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>");
    const std::string cmd = "cd '" + src + "' && zip -qr '" + book + "' . >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  write("Smith");
  TdataLinkLite link;
  link.loadFromStr("file=" + book);
  ASSERT_TRUE(link.hasTable());
  EXPECT_FALSE(link.allownewRow());
  EXPECT_EQ(link.data->table(), "first");
  EXPECT_EQ(link.getValue(0, 0), "Smith");
  link.StartRedraw();
  EXPECT_EQ(link.getValue(0, 0), "Smith");

  write("Jones");
  std::filesystem::last_write_time(book, std::filesystem::last_write_time(book) + std::chrono::seconds(10));
  EXPECT_EQ(link.getValue(0, 0), "Smith");
  link.StartRedraw();
  EXPECT_EQ(link.getValue(0, 0), "Jones");
  EXPECT_EQ(link.saveToStr(nullptr), "file=" + book + ",table=first");
}

}  // namespace
