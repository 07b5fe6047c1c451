// Symbol definition texts both ways, element properties, and lists of custom symbols.
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "vector/r_Dra_symbols.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "two_programs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void name(TsymbolElements& s, int32_t code, const std::string& text) {
  s.code = code;
  s.name = text;
}

TelementRec& addElement(TsymbolElements& s, int32_t type) {
  TelementRec& e = *s.getitem(s.add());
  e.obType = type;
  return e;
}

std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

}  // namespace

TEST(SymbolDefinition, WrittenAndReadBack) {
  TsymbolElements s;
  name(s, 1234567, "tree");
  EXPECT_EQ(s.getdef(), "1234567=tree");

  TelementRec& c = addElement(s, elCircle);
  c.radius = 5;
  c.colour = 255;
  c.fillColour = 65280;
  c.linewidth = 1;
  EXPECT_EQ(s.getdef(), "1234567=tree;circle,0.00,0.00,5.00,255:65280,1.00");
  c.transparent = true;
  c.linewidth = 1.5;
  EXPECT_EQ(s.getdef(), "1234567=tree;circle,0.00,0.00,5.00,255:65280,yes,1.50");

  TsymbolElements back;
  back.setdef(s.getdef());
  EXPECT_EQ(back.code, 1234567);
  EXPECT_EQ(back.name, "tree");
  ASSERT_EQ(back.getcount(), 1);
  const TelementRec& b = *back.getitem(0);
  EXPECT_EQ(b.obType, elCircle);
  EXPECT_EQ(b.radius, 5);
  EXPECT_EQ(b.colour, 255);
  EXPECT_EQ(b.fillColour, 65280);
  EXPECT_TRUE(b.transparent);
  EXPECT_EQ(b.linewidth, 1.5);
  EXPECT_EQ(back.getdef(), s.getdef());
}

TEST(SymbolDefinition, ElementsOfEveryKindRoundTrip) {
  TsymbolElements s;
  name(s, 2000000, "all");
  s.insertx = 1.5;
  s.inserty = -2;
  TelementRec& line = addElement(s, elLine);
  line.xy = {{0, 0}, {1, 1}, {2, 0}};
  line.colour = 7;
  TelementRec& poly = addElement(s, elPolygon);
  poly.xy = {{0, 0}, {0, 2}, {2, 2}, {0, 0}};
  poly.colour = 1;
  poly.fillColour = 2;
  TelementRec& text = addElement(s, elText);
  text.textstr = "oak, ash";
  text.fontname = "Open Sans";
  text.bold = true;
  TelementRec& rect = addElement(s, elRectangle);
  rect.cx = 10;
  rect.cy = 10;
  rect.width = 4;
  rect.height = 2;
  TelementRec& ell = addElement(s, elEllipse);
  ell.width = 3;
  ell.height = 1;
  TelementRec& sym = addElement(s, elSymbol);
  sym.symbol = 12;
  sym.linewidth = 0;

  TsymbolElements back;
  back.setdef(s.getdef());
  EXPECT_EQ(back.insertx, 1.5);
  EXPECT_EQ(back.inserty, -2);
  ASSERT_EQ(back.getcount(), 6);
  EXPECT_EQ(back.getitem(0)->xy, line.xy);
  EXPECT_EQ(back.getitem(0)->colour, 7);
  EXPECT_EQ(back.getitem(1)->xy, poly.xy);
  EXPECT_EQ(back.getitem(1)->fillColour, 2);
  EXPECT_EQ(back.getitem(2)->textstr, "oak, ash");
  EXPECT_EQ(back.getitem(2)->fontname, "Open Sans");
  EXPECT_TRUE(back.getitem(2)->bold);
  EXPECT_FALSE(back.getitem(2)->italic);
  EXPECT_EQ(back.getitem(3)->xy, (Txyvalues{{8, 9}, {12, 11}}));   // corners from centre and size
  EXPECT_EQ(back.getitem(4)->width, 3);
  EXPECT_EQ(back.getitem(5)->symbol, 12);
  EXPECT_EQ(back.getitem(5)->linewidth, 4.0);   // a symbol's line width of 0 reads as 4
}

TEST(SymbolDefinition, TextsHoldingSeparatorsRoundTrip) {
  for (const char* t : {"A;B", "a;b,c", ";", "x;", ";y", "oak; ash, birch;"}) {
    TsymbolElements s;
    name(s, 2000001, "label");
    TelementRec& text = addElement(s, elText);
    text.textstr = t;
    text.fontname = "Open Sans";
    text.italic = true;
    addElement(s, elCircle).radius = 3;
    TsymbolElements back;
    back.setdef(s.getdef());
    ASSERT_EQ(back.getcount(), 2) << t;
    EXPECT_EQ(back.getitem(0)->textstr, t);
    EXPECT_EQ(back.getitem(0)->fontname, "Open Sans") << t;
    EXPECT_TRUE(back.getitem(0)->italic) << t;
    EXPECT_EQ(back.getitem(1)->obType, elCircle) << t;
    EXPECT_EQ(back.getdef(), s.getdef());
  }
}

TEST(SymbolDefinition, ElementsLeftOutOrRemoved) {
  TsymbolElements s;
  name(s, 1234567, "tree");
  addElement(s, elLine).xy = {{0, 0}};
  EXPECT_EQ(s.getdef(), "1234567=tree");   // a line of one point is left out

  TsymbolElements t;
  name(t, 1234567, "tree");
  addElement(t, elPolygon).xy = {{0, 0}, {0, 1}, {1, 1}};
  EXPECT_NE(t.getdef().find(";polygon,"), std::string::npos);
  TsymbolElements back;
  back.setdef(t.getdef());
  EXPECT_EQ(back.getcount(), 0);   // reading wants four points

  back.setdef("1234567=tree;line,1.00,0,5,0.00,0.00,1.00");   // ends before its five points
  EXPECT_EQ(back.getcount(), 0);

  back.setdef("1234567=tree;frog,1,2");
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getitem(0)->obType, 0);
}

TEST(SymbolDefinition, BitmapElementTravelsAsHex) {
  TsymbolElements s;
  name(s, 3000000, "pic");
  TelementRec& e = addElement(s, elBitmap);
  e.bm = std::make_unique<TrawBitmap24>();
  e.bm->setsize(3, 2);
  e.bm->setPixel(1, 1, 10, 20, 30);
  TsymbolElements back;
  back.setdef(s.getdef());
  ASSERT_EQ(back.getcount(), 1);
  ASSERT_TRUE(back.getitem(0)->bm);
  EXPECT_EQ(back.getitem(0)->bm->width(), 3);
  EXPECT_EQ(back.getitem(0)->radius, 100);   // a size of 0 reads as 100
  uint8_t r = 0, g = 0, b = 0;
  back.getitem(0)->bm->getPixel(1, 1, r, g, b);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 30);
}

// A symbol's elements are found, exchanged and removed by position; it has lines when an
// element is a line or is drawn without fill.
TEST(SymbolDefinition, ElementsFoundExchangedAndRemoved) {
  TsymbolElements s;
  TelementRec& circle = addElement(s, elCircle);
  TelementRec& text = addElement(s, elText);
  EXPECT_FALSE(s.getHasLines());
  circle.transparent = true;
  EXPECT_TRUE(s.getHasLines());
  circle.transparent = false;
  TelementRec& line = addElement(s, elLine);
  EXPECT_TRUE(s.getHasLines());
  EXPECT_EQ(s.indexof(&text), 1);
  s.swap(0, 2);
  EXPECT_EQ(s.indexof(&line), 0);
  EXPECT_EQ(s.indexof(&circle), 2);
  s.deleteAt(0);
  EXPECT_EQ(s.getcount(), 2);
  EXPECT_EQ(s.indexof(&text), 0);
  EXPECT_EQ(s.indexof(&circle), 1);
  EXPECT_FALSE(s.getHasLines());
  TelementRec stranger;
  EXPECT_EQ(s.indexof(&stranger), -1);
}

TEST(SymbolDefinition, ElementProperties) {
  TelementRec e;
  e.setProperty("type", "ellipse");
  e.setProperty("type", "banana");
  EXPECT_EQ(e.obType, elEllipse);
  e.setProperty("colour", "255:100");
  EXPECT_EQ(e.colour, 255);
  e.setProperty("fill colour", "255:0");
  EXPECT_EQ(e.fillColour, clWhite);
  e.setProperty("line colour", "255:50");
  EXPECT_EQ(e.colour, Tos::FadeColour(clWhite, 255, 50));
  EXPECT_EQ(GetRValue(e.colour), 255);
  EXPECT_NEAR(GetGValue(e.colour), 128, 1);
  e.setProperty("xy", "1 2, 1 2, 3 4");
  EXPECT_EQ(e.xy, (Txyvalues{{1, 2}, {3, 4}}));
  e.setProperty("font height", "2,5");
  EXPECT_EQ(e.linewidth, 2.5);
  e.setProperty("transparent", "Yes");
  EXPECT_FALSE(e.transparent);
  e.setProperty("metafile", "");
  EXPECT_EQ(e.obType, elMetafile);

  TelementRec copy;
  e.selected = true;
  copy.assign(e);
  EXPECT_EQ(copy.xy, e.xy);
  EXPECT_FALSE(copy.selected);
}

// ---------------------------------------------------------------------------------------------

class CustomSymbolsTest : public ::testing::Test {
protected:
  std::string file() const { return os->configdir() + "custom symbols.txt"; }
  void TearDown() override { Tos::FileExists(file()) && os->deletefile(file()); }
};

TEST_F(CustomSymbolsTest, SectionLineIgnoredAndBadCodesReplacedAndSaved) {
  writeFile(file(), "[symbols]\r\n1500000=oak;circle,0.00,0.00,5.00,0:0,1.00\r\n12=ash\r\n");
  TcustomSymbols list;
  ASSERT_EQ(list.getcount(), 2);
  EXPECT_EQ(list.name(0), "1500000");
  int32_t code = Tos::StrToInt(list.name(1));
  EXPECT_GE(code, 1000000);
  EXPECT_EQ(list.line(1), list.name(1) + "=ash");
  EXPECT_FALSE(list.changed);
  // the file was written back at once with the new code
  std::string saved = readFile(file());
  EXPECT_NE(saved.find(list.name(1) + "=ash"), std::string::npos);
  EXPECT_EQ(saved.find("[symbols]"), std::string::npos);

  TsymbolElements* oak = list.find(1500000);
  ASSERT_TRUE(oak);
  EXPECT_EQ(list.find(1500000), oak);   // parsed once
  EXPECT_EQ(oak->getcount(), 1);
  TsymbolElements* ash = list.getItem(1);
  EXPECT_EQ(ash->name, "ash");
  EXPECT_EQ(list.se, ash);
  EXPECT_FALSE(list.getItem(2));
  EXPECT_FALSE(list.se);   // the last answer, none for an index past the end
}

// The end of the drawing unit frees the user's list, which saves itself, and forgets the
// default projection text.
TEST_F(CustomSymbolsTest, TheUsersListIsSavedAndFreedWhenTheDrawingUnitEnds) {
  theCustomSymbols().add("1800000", "rowan");
  defaultProjectionDef = "tm";
  finalizeDrawings();
  EXPECT_FALSE(customSymbols);
  EXPECT_EQ(defaultProjectionDef, "");
  TQVini ini(file(), true);
  TStringList* sec = ini.getSection("symbols");
  ASSERT_TRUE(sec);
  ASSERT_EQ(sec->count(), 1);
  EXPECT_EQ((*sec)[0], "1800000=rowan");
}

// Two programs keep the user's one list. Each reads it at its start and writes it at its
// close, in either order: the symbols each added are both there after both, the one deleted
// by the first is gone, and the one changed by the second holds its change.
TEST_F(CustomSymbolsTest, TwoProgramsKeepTheSymbolsEachOfThemAdded) {
  for (const bool firstClosesFirst : {true, false}) {
    SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
    writeFile(file(), "[symbols]\r\n1500000=oak\r\n1510000=ash\r\n1520000=elm\r\n");
    auto first = std::make_unique<TcustomSymbols>();
    auto second = std::make_unique<TcustomSymbols>();
    ASSERT_EQ(first->getcount(), 3);
    EXPECT_TRUE(first->add("1600000", "birch"));
    first->deleteAt(1);
    EXPECT_TRUE(second->add("1700000", "larch"));
    second->find(1520000)->name = "wych elm";
    second->update(1520000);
    closeInOrder(firstClosesFirst, first, second);
    TcustomSymbols after;
    EXPECT_TRUE(after.exists(1500000));
    EXPECT_FALSE(after.exists(1510000));
    EXPECT_TRUE(after.exists(1600000));
    EXPECT_TRUE(after.exists(1700000));
    ASSERT_TRUE(after.find(1520000));
    EXPECT_EQ(after.find(1520000)->name, "wych elm");
    // each once (the file's blank closing line reads as a symbol without a definition)
    int defined = 0;
    for (int i = 0; i < after.getcount(); ++i) defined += after.line(i).back() != '=';
    EXPECT_EQ(defined, 4) << readFile(file());
  }
}

TEST_F(CustomSymbolsTest, ChangedListRewritesItsFileAsIni) {
  writeFile(file(), "1500000=oak\r\n\r\n");
  {
    TcustomSymbols list;
    ASSERT_EQ(list.getcount(), 2);   // the empty line is a symbol with a new code
    EXPECT_TRUE(list.add("1600000", "birch"));
    EXPECT_FALSE(list.add("1600000", "birch"));
    EXPECT_EQ(list.getcount(), 3);
    EXPECT_EQ(list.getItem(2)->name, "birch");
    int i = list.add(std::string(";circle,0,0,1,0,1"));
    EXPECT_EQ(list.getItem(i)->name, "unnamed");
    EXPECT_TRUE(list.changed);
  }
  TQVini ini(file(), true);
  ASSERT_TRUE(ini.valid);
  TStringList* sec = ini.getSection("symbols");
  ASSERT_TRUE(sec);
  ASSERT_EQ(sec->count(), 3);   // the empty definition is dropped
  EXPECT_EQ((*sec)[0], "1500000=oak");
  EXPECT_EQ((*sec)[1], "1600000=birch");

  TcustomSymbols again;
  EXPECT_TRUE(again.exists(1600000));
  EXPECT_EQ(again.find(1500000)->name, "oak");
}

// Lines taken in by loading or given new codes on saving mark the list changed; a list read from
// a named file keeps its codes, blanks around them dropped.
TEST_F(CustomSymbolsTest, LoadingAndRecodingMarkTheListChanged) {
  std::string lines = os->configdir() + "style symbols.txt";
  writeFile(lines, "1500000 = oak\r\n12=ash\r\n");
  auto empty = TcustomSymbols::createEmpty();
  EXPECT_FALSE(empty->changed);
  empty->loadFromTextFile(lines);
  EXPECT_EQ(empty->getcount(), 2);
  EXPECT_TRUE(empty->changed);

  writeFile(lines, "1500000 = oak\r\n12=ash\r\n");   // the load wrote the new code back
  TcustomSymbols named(lines);
  ASSERT_EQ(named.getcount(), 2);
  EXPECT_EQ(named.name(1), "12");
  ASSERT_TRUE(named.find(1500000));
  EXPECT_EQ(named.find(1500000)->name, "oak");
  EXPECT_FALSE(named.changed);
  named.readonly = true;
  std::string ini = os->configdir() + "recoded.symbols";
  named.saveToFile(ini);
  EXPECT_GE(Tos::StrToInt(named.name(1)), 1000000);
  EXPECT_TRUE(named.changed);
  os->deletefile(lines);
  os->deletefile(ini);
}

TEST_F(CustomSymbolsTest, EmptyListNeverSaved) {
  {
    auto list = TcustomSymbols::createEmpty();
    list->add("1700000", "larch");
    list->changed = true;
  }
  EXPECT_FALSE(Tos::FileExists(file()));
  {
    TcustomSymbols list;
    list.readonly = true;
    list.add("1700000", "larch");
  }
  EXPECT_FALSE(Tos::FileExists(file()));
}

TEST_F(CustomSymbolsTest, ListsFromIniFilesAndCopies) {
  TempFolder tmp;
  writeFile(tmp.file("set.symbols"), "[symbols]\r\n1800000=pine\r\n1800001=yew\r\n");
  TcustomSymbols set(tmp.file("set.symbols"));
  ASSERT_EQ(set.getcount(), 2);
  TcustomSymbols target(tmp.file("target.txt"));
  EXPECT_EQ(target.copy(set, 1800001), 0);
  EXPECT_EQ(target.find(1800001)->name, "yew");
  EXPECT_EQ(target.copy(set, 42), -1);
  target.append(set);
  EXPECT_EQ(target.getcount(), 3);
  target.readonly = true;
}

// Editing a list: a code is added once; new lines take random codes of 1,000,000 and more;
// lines are inserted, exchanged and deleted with their codes; a definition parsed from a line
// writes its changes back into it. Every edit marks the list changed.
TEST_F(CustomSymbolsTest, EditsKeepLinesAndCodesInStep) {
  auto list = TcustomSymbols::createEmpty();
  EXPECT_TRUE(list->add("1500000", "oak"));
  EXPECT_FALSE(list->add("1500000", "oak again"));
  EXPECT_TRUE(list->changed);
  const int ash = list->add("ash");
  ASSERT_EQ(ash, 1);
  int32_t code = 0;
  ASSERT_TRUE(Tos::StrToInt(list->name(ash), code));
  EXPECT_GE(code, 1000000);
  EXPECT_EQ(list->line(ash), list->name(ash) + "=ash");
  const int32_t elm = list->insert(0, "elm");
  EXPECT_EQ(list->name(0), std::to_string(elm));
  EXPECT_EQ(list->name(1), "1500000");

  TsymbolElements* added = list->FindOrAdd(2500000);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(list->FindOrAdd(2500000), added) << "found, not added twice";
  EXPECT_TRUE(list->exists(2500000));
  EXPECT_EQ(list->indexOf(added), 3);
  added->name = "rowan";
  list->update(2500000);
  EXPECT_EQ(list->line(3), "2500000=rowan");

  list->swap(0, 1);
  EXPECT_EQ(list->name(0), "1500000");
  EXPECT_EQ(list->name(1), std::to_string(elm));
  ASSERT_NE(list->New(), nullptr);
  EXPECT_EQ(list->getcount(), 5);
  list->deleteAt(0);
  EXPECT_FALSE(list->exists(1500000));
  EXPECT_EQ(list->getcount(), 4);
  list->deleteAt(4);   // past the last line: nothing goes
  list->deleteAt(-1);
  EXPECT_EQ(list->getcount(), 4);
  EXPECT_EQ(list->indexOf(added), 2);
}

// Saving to an ini file and loading from it: the "symbols" section is written afresh, every
// line with a valid code (a bad one replaced in the list too); loading empties the list first.
TEST_F(CustomSymbolsTest, SavedToAnIniFileAndLoadedBack) {
  TempFolder tmp;
  writeFile(tmp.file("kept.symbols"), "[symbols]\r\n1800000=pine\r\n12=ash\r\n");
  TcustomSymbols list(tmp.file("kept.symbols"));
  ASSERT_EQ(list.getcount(), 2);
  EXPECT_EQ(list.name(1), "12");   // kept as read
  list.readonly = true;            // the list's own file stays as it is

  // a parsed definition writes its change back into its line
  TsymbolElements* pine = list.getItem(0);
  pine->name = "scots pine";
  list.update(pine);
  EXPECT_EQ(list.line(0), pine->getdef());
  EXPECT_EQ(list.line(0), "1800000=scots pine");
  TsymbolElements stranger;
  list.update(&stranger);          // not of the list: nothing changes
  EXPECT_EQ(list.getcount(), 2);

  const std::string out = tmp.file("out.symbols");
  writeFile(out, "[symbols]\r\n1900000=stale\r\n[other]\r\nkey=kept\r\n");
  list.saveToFile(out);
  int32_t code = 0;
  ASSERT_TRUE(Tos::StrToInt(list.name(1), code));
  EXPECT_GE(code, 1000000);
  EXPECT_EQ(list.line(1), list.name(1) + "=ash");
  TQVini ini(out, true);
  TStringList* sec = ini.getSection("symbols");
  ASSERT_TRUE(sec);
  ASSERT_EQ(sec->count(), 2);
  EXPECT_EQ((*sec)[0], list.line(0));
  EXPECT_EQ((*sec)[1], list.line(1));
  EXPECT_EQ(ini.readString("other", "key", ""), "kept");

  TcustomSymbols back(tmp.file("target.txt"));
  back.add("1700000", "larch");
  back.loadFromFile(out);
  ASSERT_EQ(back.getcount(), 2);
  EXPECT_FALSE(back.exists(1700000));
  EXPECT_EQ(back.find(1800000)->name, "scots pine");
  EXPECT_TRUE(back.exists(code));
  back.loadFromFile(tmp.file("missing.symbols"));   // no file: an empty list
  EXPECT_EQ(back.getcount(), 0);
  back.readonly = true;

  // an empty list empties the section
  auto empty = TcustomSymbols::createEmpty();
  TQVini again(out);
  empty->savetoIni(again);
  TStringList* cleared = again.getSection("symbols");
  EXPECT_TRUE(!cleared || cleared->count() == 0);
}
