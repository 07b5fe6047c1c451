// The symbol library: basic symbols in the program's ini file, custom symbols and bitmaps of a set.
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "styles/r_style_symbolman.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {
// The stream is a temporary, so the file is flushed and closed at the end of its statement, and a
// set built from the returned path reads the whole text.
std::string writeText(const TempFolder& dir, const std::string& name, const std::string& text) {
  std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}
std::string nameLine(Tstylesetrec& set, int i) { return Tos::ReadS(set.getrec(i)->a(), "name", ""); }
}  // namespace

TEST(SymbolLibrary, BasicSymbolsByTheLocale) {
  TsymbolMan& lib = getSymbolMan();
  const TStringList& b = *lib.basicSymbols;
  int split = b.indexOf("split circle");
  // The UK list has one symbol more, split circle, between flow direction and bitmap symbol;
  // elsewhere indexOf gives -1 for it.
  if (Tos::isUK()) {
    ASSERT_EQ(b.count(), 41);
    EXPECT_EQ(split, b.indexOf("flow direction") + 1);
    EXPECT_EQ(b.indexOf("bitmap symbol"), split + 1);
  } else {
    EXPECT_EQ(b.count(), 40);
    EXPECT_EQ(split, -1);
  }
  EXPECT_EQ(b[0], "none");
  EXPECT_EQ(b[b.count() - 1], "font symbol");
  EXPECT_EQ(settings().readString("symbols", "none", ""), "name=none|count=0|");

  Tsymbol* t = lib.getbasic("target");
  ASSERT_EQ(t->count(), 2);
  EXPECT_EQ(t->uid, 16);
  EXPECT_EQ(t->element(0)->obType, veCircle);
  EXPECT_TRUE(t->element(0)->transparent);
  EXPECT_FALSE(t->element(1)->transparent);
  double x1, y1, x2, y2;
  t->element(1)->getboundingbox(x1, y1, x2, y2);
  EXPECT_NEAR(x2 - x1, 50, 1e-6);
  for (const char* pictogram : {"deciduous tree", "benchmark", "flow direction"}) {
    Tsymbol* p = lib.getbasic(pictogram);
    EXPECT_GT(p->count(), 0) << pictogram;
    for (int i = 0; i < p->count(); ++i) EXPECT_EQ(p->element(i)->obType, veLine) << pictogram;
  }
  // three pictograms have fixed lines
  const struct {
    const char* name;
    int lines;
    double x0, y0;
  } fixed[] = {{"benchmark", 3, -0.0, -0.0}, {"cross", 2, -0.4, 100}, {"flow direction", 2, -78.6, 0.8}};
  // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign of the zeros in the table does not
  // matter.
  for (const auto& f : fixed) {
    Tsymbol* p = lib.getbasic(f.name);
    ASSERT_EQ(p->count(), f.lines) << f.name;
    // Stops the test when there is no point, because the next lines index xy[0][0].
    ASSERT_FALSE(p->element(0)->xy.empty() || p->element(0)->xy[0].empty()) << f.name;
    EXPECT_DOUBLE_EQ(p->element(0)->xy[0][0].x, f.x0) << f.name;
    EXPECT_DOUBLE_EQ(p->element(0)->xy[0][0].y, f.y0) << f.name;
  }
  TStringList def;
  EXPECT_FALSE(lib.GetBasicSymbolDef("no such symbol", def));
  Tsymbol* s;
  // A true result does not mean the name was found: an unknown name, here with no set at all,
  // still gives a fallback symbol. s has no value before the call and relies on it to be set.
  EXPECT_TRUE(theStyleMan().getSymbol(nullptr, "no such symbol", s));
  EXPECT_EQ(s->name(), "solid circle");   // the second basic symbol
}

TEST(SymbolLibrary, CustomSymbolsOfASet) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "s.QVstyles",
                             "[styles]\n0.type=polygon\n0.name=P\n10000.type=line\n10000.name=L\n"
                             "40000.type=symbol\n40000.id=4444444\n40000.name=New\n40000.description=a|b\n"
                             "40000.element.0.symbol=Flag\n40000.element.1.symbol= Post \n"
                             "40001.type=symbol\n40001.name=New (1)\n"));
  TsymbolMan& lib = getSymbolMan();
  // New and New (1) are taken by the text above, so the next free number is 2. The record joins
  // the set, which is why the duplicate below becomes New (3).
  EXPECT_EQ(lib.NewSymbol(&set), "New (2)");
  EXPECT_EQ(lib.DuplicateSymbol(&set, "absent"), "");
  // Counted after NewSymbol and the failed duplicate, so the difference below belongs to the one
  // copy.
  int before = set.count();
  std::string copy = lib.DuplicateSymbol(&set, "New");
  EXPECT_EQ(copy, "New (3)");
  EXPECT_EQ(set.count(), before + 1);
  Tstylerec* dup = set.getrec(set.IndexOf(17, copy));
  EXPECT_NE(dup->globalUid, 4444444);   // a duplicate gets its own global id
  EXPECT_EQ(Tos::ReadS(dup->a(), "description", ""), "a|b");
  // The names come from the element lines in order, trimmed and joined by a tilde: "Flag" and "
  // Post " give "Flag~Post".
  EXPECT_EQ(lib.SymbolRefs(&set, "New"), "Flag~Post");
  EXPECT_EQ(lib.getdesc(&set, "New"), "a|b");
  lib.setdesc(&set, "New", "c");
  EXPECT_EQ(lib.getdesc(&set, "New"), "c");

  // With false, an unknown name still makes a record, holding a single line; with true, the basic
  // symbol's definition is copied in, so the record has more than two.
  std::string only = lib.DuplicateSymbol(&set, "nothing here", false);
  EXPECT_EQ(set.getrec(set.IndexOf(17, only))->a().count(), 1);
  std::string basic = lib.DuplicateSymbol(&set, "target", true);
  EXPECT_GT(set.getrec(set.IndexOf(17, basic))->a().count(), 2);

  Tstylerec* first = set.getrec(set.IndexOf(17, "New"));
  // This overload takes the record itself and puts the copy right behind it. An empty name keeps
  // the source's name, so the set now has two symbols called New.
  Tstylerec* after = lib.DuplicateSymbol(&set, first, "");
  EXPECT_EQ(set.IndexOf(after), set.IndexOf(first) + 1);
  EXPECT_EQ(Tos::ReadS(after->a(), "name", ""), "New");

  TStringList kept;
  kept.add("mine");
  Tstylesetrec noFile(nullptr);
  lib.SymbolList(&noFile, kept);
  EXPECT_EQ(kept.count(), 1);
  lib.SymbolList(&set, kept);
  EXPECT_EQ(kept.count(), 7);

  // renaming keeps the record and its lines; deleting by name takes that one symbol only
  const int countBefore = set.count();
  // The position is taken before the renaming; finding Beacon at the same place shows that the
  // record was not removed and added again.
  const int at = set.IndexOf(17, "New (1)");
  lib.RenameSymbol(&set, "New (1)", "Beacon");
  EXPECT_EQ(set.IndexOf(17, "Beacon"), at);
  EXPECT_EQ(set.IndexOf(17, "New (1)"), -1);
  lib.RenameSymbol(&set, "absent", "Nothing");
  EXPECT_EQ(set.IndexOf(17, "Nothing"), -1);
  lib.DeleteSymbol(&set, "Beacon");
  EXPECT_EQ(set.count(), countBefore - 1);
  EXPECT_EQ(set.IndexOf(17, "Beacon"), -1);
  lib.DeleteSymbol(&set, "absent");
  EXPECT_EQ(set.count(), countBefore - 1);

  lib.DeleteAllSymbols(&set);
  ASSERT_EQ(set.count(), 2);
  EXPECT_EQ(nameLine(set, 0), "P");
  EXPECT_EQ(nameLine(set, 1), "L");
  // A changed set is written back when it is freed; clearing the flag leaves nothing to write at
  // the end of the test.
  set.changed = false;
}

TEST(SymbolLibrary, BitmapsStayAliveForThePartsThatShowThem) {
  TempFolder dir;
  TQVini ini(dir.file("b.QVstyles"));
  Tstylesetrec set(&ini, true);
  TsymbolMan& lib = getSymbolMan();
  auto bm = std::make_unique<TrawBitmap24>();
  bm->setsize(5, 5);
  std::unique_ptr<TrawBitmap24> var = std::move(bm);
  // The library takes the bitmap over through the reference and leaves the caller's pointer null.
  // What getBitmap returns below is a plain pointer that owns nothing.
  lib.UpdateBitmap(&set, "a", var);
  EXPECT_EQ(var, nullptr);
  TrawBitmap24* shown = lib.getBitmap(&set, "a");
  ASSERT_NE(shown, nullptr);
  auto other = std::make_unique<TrawBitmap24>();
  other->setsize(2, 2);
  std::unique_ptr<TrawBitmap24> second = std::move(other);
  // The second bitmap makes the order visible: had "a" been removed and appended again, "b" would
  // come first.
  lib.UpdateBitmap(&set, "b", second);
  std::unique_ptr<TrawBitmap24> replacement = std::make_unique<TrawBitmap24>();
  replacement->setsize(7, 7);
  lib.UpdateBitmap(&set, "a", replacement);
  TStringList names;
  ASSERT_TRUE(lib.BitmapList(&set, names));
  EXPECT_EQ(names[0], "a");   // replaced in place
  EXPECT_EQ(shown->width(), 5);   // the replaced bitmap is still whole
  std::unique_ptr<TrawBitmap24> none;
  // A null bitmap under an unknown name adds no entry, so the count stays at the two real ones.
  lib.UpdateBitmap(&set, "zz", none);
  EXPECT_EQ(set.bitmaps().count(), 2);
  // Purging empties the set's list, yet the plain pointer taken earlier must still be readable, as
  // a part may still be showing that bitmap.
  lib.PurgeBitmaps(&set);
  EXPECT_EQ(set.bitmaps().count(), 0);
  EXPECT_EQ(shown->width(), 5);
  EXPECT_EQ(lib.getBitmap(&set, dir.file("missing.bmp")), nullptr);
  set.changed = false;
}

// A bitmap taken into a set is written with the set and read back with it.
TEST(SymbolLibrary, ABitmapTakenInIsSavedWithTheSet) {
  TempFolder dir;
  const std::string path = writeText(dir, "s.QVstyles", "[styles]\n0.type=polygon\n0.name=P\n");
  {
    // The inner block frees this set, and so writes the file, before the second set reads the same
    // path.
    Tstylesetrec set(path);
    set.changed = false;   // loading filled the list
    auto bm = std::make_unique<TrawBitmap24>();
    bm->setsize(3, 2);
    std::unique_ptr<TrawBitmap24> var = std::move(bm);
    getSymbolMan().UpdateBitmap(&set, "flag", var);
    EXPECT_TRUE(set.changed);   // written back when the set is freed
  }
  Tstylesetrec back(path);
  ASSERT_EQ(back.bitmaps().count(), 1);
  EXPECT_EQ(back.bitmaps()[0], "flag");
}
