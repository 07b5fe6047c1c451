// Attribute export of object lists to dBase and CSV files.
#include "platform/p_files.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "test_support.h"
#include "vector_env.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <gtest/gtest.h>

namespace {

// Gives the bytes of the file as one string, so that a test compares line ends and quotes exactly.
std::string text(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}

class Export : public ::testing::Test {
protected:
  std::string file(const std::string& name) const { return tmp.file(name); }
  // The closed ring is a 200 by 100 rectangle: area 20000 square metres, 2 hectares, perimeter
  // 600. The measures expected in the tests below come from these numbers. The reference is to the
  // object inside the list, so a caller can go on changing it.
  Tgob& wood(TgobArray& g) {
    Tgob& o = *g.getItem(g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 100}, {200, 100}, {200, 0}, {0, 0}}}));
    o.fcaption = "Oak wood";
    o.fid = "7";
    o.styleNumber = 3;
    return o;
  }
  TempFolder tmp;
};

TEST_F(Export, builtInColumnsOfAPolygonInCsv) {
  TgobArray g;
  wood(g);
  ASSERT_TRUE(g.SaveAttributes(file("a.csv"), true, false, nullptr));
  ASSERT_TRUE(g.SaveAttributes(file("a.csv"), true, false, nullptr)) << "an earlier export is replaced";
  // Caption and id are quoted even where they look like numbers; the type word and the measures
  // are bare.
  EXPECT_EQ(text(file("a.csv")),
            "object type,caption,id,metres2,hectares,length,style number\r\n"
            "polygon,\"Oak wood\",\"7\",20000.00,2.00,600.00,3\r\n");
}

TEST_F(Export, csvFieldsAreQuotedWithTheirQuotesDoubled) {
  TgobArray g;
  g.addColumn("Note", "", ftString);
  g.addColumn("Count", "", ftInteger);
  Tgob& o = wood(g);
  // A line break in the caption is written as one "|", while the same break in the column "Note"
  // stays a break inside its quotes.
  o.fcaption = "line one\r\nline two";
  o.setcol(0, "Say \"hi\", then\r\ngo");
  Tgob& p = *g.getItem(g.add(obPoint, TpolyXyValues{{{1, 1}}}));
  p.setcol(0, "plain");
  // A type without an export name is written as "unknown", and its caption "hidden" does not reach
  // the row.
  Tgob& u = *g.getItem(g.add(obNode, TpolyXyValues{{{1, 1}}}));
  u.fcaption = "hidden";
  ASSERT_TRUE(g.SaveAttributes(file("b.csv"), true, false, nullptr));
  EXPECT_EQ(text(file("b.csv")),
            "object type,caption,id,metres2,hectares,length,style number,\"Note\",\"Count\"\r\n"
            "polygon,\"line one|line two\",\"7\",20000.00,2.00,600.00,3,\"Say \"\"hi\"\", then\r\ngo\",0\r\n"
            "point,\"\",\"\",0,0,0,0,\"plain\",0\r\n"
            "unknown,\"\",\"\",0,0,0,0,\"\",0\r\n");
  // Called with two arguments, the export keeps the id as its one built-in column, before the
  // list's own. The 24 characters compared end at the quote that opens the Note value.
  ASSERT_TRUE(g.SaveAttributes(file("c.csv"), true));
  EXPECT_EQ(text(file("c.csv")).substr(0, 24), "id,\"Note\",\"Count\"\r\n\"7\",\"");
}

TEST_F(Export, csvNumbersAreWrittenAsStoredAndTextsInUtf8) {
  TgobArray g;
  g.addColumn("Height", "", ftDouble);
  Tgob& o = wood(g);
  o.fcaption = "Caf\xC3\xA9 wood";
  o.setcol(0, "12.5");
  ASSERT_TRUE(g.SaveAttributes(file("n.csv"), true, false, nullptr));
  const std::string csv = text(file("n.csv"));
  EXPECT_NE(csv.find(",\"Caf\xC3\xA9 wood\","), std::string::npos) << csv;
  // Seven characters are the comma, 12.5 and the line end: a real number has no quotes and no
  // padding with zeros.
  EXPECT_EQ(csv.substr(csv.size() - 7), ",12.5\r\n") << csv;
}

TEST_F(Export, rowsChooseObjectsWhateverTheirState) {
  TgobArray g;
  for (int i = 0; i < 4; ++i) wood(g).fid = std::to_string(i);
  // Object 1 alone is selected. Without a row list the third argument limits the export to
  // selected objects.
  g.getItem(1)->state = gsSelected;
  ASSERT_TRUE(g.SaveAttributes(file("sel.csv"), true, true, nullptr));
  EXPECT_NE(text(file("sel.csv")).find("\"1\""), std::string::npos);
  EXPECT_EQ(text(file("sel.csv")).find("\"2\""), std::string::npos);
  const TiList rows = {3, 0};
  ASSERT_TRUE(g.SaveAttributes(file("rows.dbf"), true, true, nullptr));
  // Replaces the one-row file just written. With a row list the selection no longer counts:
  // objects 3 and 0 are not selected, yet both are written.
  ASSERT_TRUE(g.SaveAttributes(file("rows.dbf"), true, true, &rows));
  Tdbf t;
  t.readonly = true;
  t.setfname(file("rows.dbf"));
  ASSERT_EQ(t.records(), 2);
  ASSERT_EQ(t.cols(), 7);
  EXPECT_EQ(t.ColumnName(3), "METRES2");
  // in the list's order, whatever the order of the row list
  EXPECT_EQ(t.getString(2, 0), "0");
  EXPECT_EQ(t.getString(2, 1), "3");
  EXPECT_EQ(t.getString(0, 0), "polygon");
  EXPECT_DOUBLE_EQ(t.getDouble(4, 0), 2.0);
  EXPECT_EQ(t.getString(6, 0), "3");
}

TEST_F(Export, nothingToWriteWritesNothing) {
  TgobArray g;
  wood(g);
  // No built-in columns are asked for and the list has none of its own, so there is no table to
  // write.
  EXPECT_FALSE(g.SaveAttributes(file("none.csv"), false, false, nullptr));
  EXPECT_FALSE(fileExists(file("none.csv")));
  // The extension chooses the format, and txt is none of them.
  EXPECT_FALSE(g.SaveAttributes(file("none.txt"), true, false, nullptr));
  // A plain file stands where the path needs a folder, so the file below it cannot be made.
  writeFileAtomic(file("plain"), "x");
  EXPECT_FALSE(g.SaveAttributes(file("plain/a.csv"), true, false, nullptr)) << "a folder that cannot be written";
}

TEST_F(Export, chosenColumnsDropRepeatedNames) {
  TgobArray g;
  g.addColumn("area_ha", "", ftString);
  wood(g).setcol(0, "x");
  // Negative codes name built-in columns and codes from 0 the list's own. Here -8 is the hectares,
  // named area_ha like own column 0, so the second -8 and the 0 are dropped as repeats; 99 matches
  // no column. Two fields remain.
  const TiList codes = {-8, -8, 0, -10, 99};
  ASSERT_TRUE(g.SaveAttributes(file("chosen.dbf"), codes));
  Tdbf t;
  t.readonly = true;
  t.setfname(file("chosen.dbf"));
  ASSERT_EQ(t.cols(), 2);
  EXPECT_EQ(t.ColumnName(0), "AREA_HA");
  EXPECT_EQ(t.ColumnName(1), "CAPTION");
  // The first of the equal names wins: the field holds the computed 2 hectares, not the "x" of the
  // own column.
  EXPECT_DOUBLE_EQ(t.getDouble(0, 0), 2.0);
  ASSERT_TRUE(g.SaveAttributes(file("chosen.csv"), TiList{-10, -12, 0}));
  EXPECT_EQ(text(file("chosen.csv")).substr(0, text(file("chosen.csv")).find("\r\n")), "\"caption\",\"seed y\",\"area_ha\"");
  ASSERT_TRUE(g.SaveAttributes(file("chosen.dra"), TiList{-11, 0}));
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("chosen.dra")));
  ASSERT_EQ(back.columns().getcount(), 2);
  EXPECT_EQ(back[0]->getdata("area_ha"), "x");
}

// A table of more fields than dBase holds (255), its own or with the added ones, is not written
// to a dBase file, and the user is told the file and the count; 255 are written.
TEST_F(Export, tablesWiderThanDbaseHoldsAreRefusedInWords) {
  struct Case {
    int own;
    bool intrinsic;
    int fields;   // what the table would have; 0 when it is written
  };
  // The seven built-in columns count too: 249 + 7 = 256 is one too many, although 249 alone would
  // fit.
  for (const Case& c : {Case{255, false, 0}, Case{249, true, 256}, Case{256, false, 256}}) {
    SCOPED_TRACE(c.own);
    TgobArray g;
    for (int k = 0; k < c.own; ++k) g.addColumn("F" + std::to_string(k), "", ftString);
    // The value goes in the last column, so that finding it in field 254 shows that no field was
    // lost or shifted.
    wood(g).setcol(c.own - 1, "last");
    const std::string dbf = file("wide" + std::to_string(c.own) + ".dbf");
    // The message texts outlast a case, so they are emptied before the count below is checked.
    boxTexts().clear();
    if (c.fields == 0) {
      ASSERT_TRUE(g.SaveAttributes(dbf, c.intrinsic, false, nullptr));
      Tdbf t;
      t.setfname(dbf);
      EXPECT_EQ(t.cols(), 255);
      EXPECT_EQ(t.getString(254, 0), "last");
      EXPECT_TRUE(boxTexts().empty());
    } else {
      EXPECT_FALSE(g.SaveAttributes(dbf, c.intrinsic, false, nullptr));
      EXPECT_FALSE(fileExists(dbf));
      ASSERT_EQ(boxTexts().size(), 1u);
      EXPECT_EQ(boxTexts()[0], dbf + ": the table has " + std::to_string(c.fields) +
                                   " columns and a dBase table holds at most 255, so it is not written");
    }
  }
}

}  // namespace
