// The micro-style library: default items, uids, lookups by number, bulk setters, sorting,
// style numbering, and the section text, CSV and older files it reads and writes.
#include "microstyle/r_style2_library.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_colour.h"
#include "services/r_log.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"
#include "gdal_support.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

class MicroLibrary : public WithServices {
protected:
  void SetUp() override {
    WithServices::SetUp();
    onMessageBox = [this](Tyo*, const std::string& text) {
      messages.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    onMessageBox = nullptr;
    WithServices::TearDown();
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string f = data->file(name);
    std::ofstream(f, std::ios::binary) << text;
    return f;
  }
  static std::string read(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // a user style of a type with a number, a name and codes
  static TmicroLibraryItem& style(TmicroLibrary& lib, int32_t type, int32_t number, const std::string& name = "",
                                  Tpoints codes = {}) {
    TmicroLibraryItem& it = *lib.getItem(lib.add(type));
    it.UserStyleNum = number;
    it.name = name;
    for (const TPoint& p : codes) it.setvalue(p.x, p.y);
    return it;
  }
  std::vector<std::string> messages;
};

std::vector<int32_t> numbersOfType(const TmicroLibrary& lib, int32_t type) {
  std::vector<int32_t> out;
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i)
    if (lib.getItem(i)->obtype == type) out.push_back(lib.getItem(i)->UserStyleNum);
  return out;
}

}  // namespace

TEST_F(MicroLibrary, NewLibraryHoldsFourDefaultsAndAnswersNoneOutsideIt) {
  TmicroLibrary lib("", nullptr);
  ASSERT_EQ(lib.getcount(), 4);
  const int32_t types[4] = {obPolygon, obLine, obPoint, obText};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lib.getItem(i)->obtype, types[i]);
    EXPECT_EQ(lib.getItem(i)->uid, static_cast<uint32_t>(i) * 1000000000u);
    EXPECT_EQ(lib.getItem(i)->UserStyleNum, -1);
  }
  EXPECT_TRUE(lib.withDefaults());
  EXPECT_EQ(lib.getItem(-1), nullptr);
  EXPECT_EQ(lib.getItem(4), nullptr);
  lib.clearAll();
  EXPECT_EQ(lib.getcount(), 0);
  EXPECT_FALSE(lib.withDefaults());
}

TEST_F(MicroLibrary, UidsCarryTheirTypeAndAreNeverShared) {
  TmicroLibrary lib("", nullptr);
  std::set<uint32_t> seen;
  for (int i = 0; i < 3000; ++i) {
    const int32_t type = i % 4 == 0 ? obPolygon : i % 4 == 1 ? obLine : i % 4 == 2 ? obPoint : obText;
    const TmicroLibraryItem& it = *lib.getItem(lib.add(type));
    EXPECT_EQ(it.uid / 1000000000u, uidOffset(type) / 1000000000u);
    EXPECT_NE(it.uid % 1000000000u, 0u);
    EXPECT_TRUE(seen.insert(it.uid).second);
  }
  // a held uid is replaced, a free one kept
  uint32_t u = lib.getItem(10)->uid;
  lib.checkUid(u, lib.getItem(10)->obtype);
  EXPECT_NE(u, lib.getItem(10)->uid);
  EXPECT_LT(lib.find(u), 0);
  uint32_t freeUid = 1000000123u;
  if (lib.find(freeUid) < 0) {
    lib.checkUid(freeUid, obLine);
    EXPECT_EQ(freeUid, 1000000123u);
  }
}

TEST_F(MicroLibrary, FindsStylesByNumberModuloTenThousandWithinTheirType) {
  TmicroLibrary lib("", nullptr);
  style(lib, obLine, 12);
  const int p1 = lib.IndexOf(&style(lib, obPolygon, 12));
  style(lib, obPolygon, 12);
  const int p3 = lib.IndexOf(&style(lib, obPolygon, 10012 + 1));
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, 10012), p1);
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, 12), p1);
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, 13), p3);
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, 99), -1);
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, -1), 0);
  EXPECT_EQ(lib.findFromStyleNumber(obPolygon, 9999), -1);
  EXPECT_EQ(lib.findOrDefault(obLine, 1u), 1);
  EXPECT_EQ(lib.findOrDefault(2000000077u), 2);
}

TEST_F(MicroLibrary, ItemValuesDropDefaultsAndApplyToObjects) {
  TmicroLibrary lib("", nullptr);
  TmicroLibraryItem& it = style(lib, obText, 4);
  const int32_t d = microDefaultValue(10001);
  it.setvalue(10001, d + 5);
  EXPECT_EQ(it.getvalue(10001), d + 5);
  it.setvalue(10001, d);
  EXPECT_TRUE(it.codes.empty());
  EXPECT_EQ(it.getvalue(10001), d);
  it.codes = {{-3, 1234}, {-4, 2}, {7217, 0}, {7218, 350}};
  Tgob g;
  g.setType(obText);
  ASSERT_TRUE(it.apply2(g));
  ASSERT_EQ(g.microstyle.size(), 1u);
  EXPECT_EQ(g.microstyle[0], (TPoint{1, static_cast<int32_t>(it.uid)}));
  EXPECT_EQ(g.styleNumber, 4);
  EXPECT_DOUBLE_EQ(g.textrotation, 12.34);
  EXPECT_EQ(g.fHjustify, 2);
  EXPECT_DOUBLE_EQ(g.textheight, 3.5);
  Tgob line;
  line.setType(obLine);
  EXPECT_FALSE(it.apply2(line));
}

TEST_F(MicroLibrary, BulkSettersSpreadValuesAndNames) {
  TmicroLibrary lib("", nullptr);
  TmicroArray three, one;
  for (int i = 0; i < 3; ++i) three.add(&style(lib, obLine, i));
  one.add(three.getItem(0));
  three.setRange(20013, 10, 20);
  EXPECT_EQ(three.getItem(0)->getvalue(20013), 10);
  EXPECT_EQ(three.getItem(1)->getvalue(20013), 15);
  EXPECT_EQ(three.getItem(2)->getvalue(20013), 20);
  one.setRange(20013, 7, 20);
  EXPECT_EQ(one.getItem(0)->getvalue(20013), 7);
  TmicroArray two;
  two.add(three.getItem(0));
  two.add(three.getItem(1));
  two.setRange(-9, "Road #+3 west");
  EXPECT_EQ(two.getItem(0)->name, "Road 3 west");
  EXPECT_EQ(two.getItem(1)->name, "Road 4 west");
  two.setRange(-9, "plain");
  EXPECT_EQ(two.getItem(1)->name, "plain");
  two.setRange(-9, "n#12");
  EXPECT_EQ(two.getItem(0)->name, "n2");

  // a falling range: the whole value is cut toward zero
  TmicroArray four;
  for (int i = 0; i < 4; ++i) four.add(&style(lib, obPolygon, 40 + i));
  four.setRange(20013, 10, 0);
  std::vector<int32_t> got;
  for (int i = 0; i < 4; ++i) got.push_back(four.getItem(i)->getvalue(20013));
  EXPECT_EQ(got, (std::vector<int32_t>{10, 6, 3, 0}));
  // colours from black to white by i × 100 ÷ (n − 1) percent
  four.setColourRange(603, clBlack, clWhite);
  EXPECT_EQ(four.getItem(0)->getvalue(603), clBlack);
  EXPECT_EQ(four.getItem(1)->getvalue(603), RGB(85, 85, 85));
  EXPECT_EQ(four.getItem(3)->getvalue(603), clWhite);
  four.setValue(20013, 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(four.getItem(i)->getvalue(20013), 5);
  struct Text {
    int32_t code;
    std::string TmicroLibraryItem::*field;
  };
  for (Text t : {Text{-12, &TmicroLibraryItem::legName}, Text{-10, &TmicroLibraryItem::legLabel},
                 Text{-9, &TmicroLibraryItem::name}, Text{-8, &TmicroLibraryItem::category},
                 Text{-7, &TmicroLibraryItem::notes}}) {
    four.setValue(t.code, "text " + std::to_string(t.code));
    EXPECT_EQ(four.getItem(2)->*t.field, "text " + std::to_string(t.code));
  }
  four.setValue(-11, "123");
  EXPECT_EQ(four.getItem(3)->UserStyleNum, 123);
  four.setValue(-11, "none");
  EXPECT_EQ(four.getItem(3)->UserStyleNum, 0);
}

// Items moved, removed, inserted, listed and copied; styles made from objects and pushed back
// into the objects that use them; groups of codes copied to the marked items.
TEST_F(MicroLibrary, ItemsMoveCopyListAndReachTheirObjects) {
  TmicroLibrary lib("", nullptr);
  TmicroLibraryItem& a = style(lib, obLine, 1, "alder", {{10001, 77}});
  TmicroLibraryItem& b = style(lib, obLine, 2, "birch");
  TmicroLibraryItem& c = style(lib, obPolygon, 3, "cedar");
  EXPECT_EQ(lib.find("birch"), 5);
  EXPECT_EQ(lib.find("Birch"), -1);
  EXPECT_EQ(lib.find("cedar", obLine), -1);
  EXPECT_EQ(lib.find("cedar", obPolygon), 6);
  EXPECT_EQ(lib.findFromStyleNumber(3), 6);
  EXPECT_EQ(lib.findFromStyleNumber(10003), -1);   // exactly, any type

  lib.changed = false;
  lib.exchange(&a, &c);
  EXPECT_EQ(lib.getItem(4), &c);
  EXPECT_FALSE(lib.changed);
  lib.exchange(4, 6);
  EXPECT_EQ(lib.getItem(4), &a);
  EXPECT_TRUE(lib.changed);
  lib.changed = false;
  TmicroLibraryItem* out = lib.remove(&b);
  ASSERT_EQ(out, &b);
  std::unique_ptr<TmicroLibraryItem> owned(out);
  EXPECT_EQ(lib.getcount(), 6);
  EXPECT_FALSE(lib.changed);
  EXPECT_EQ(lib.remove(&b), nullptr);

  // inserted copies keep the uid unless new ones are asked for
  TmicroArray sel;
  sel.add(owned.get());
  lib.insert(5, sel, false);
  EXPECT_EQ(lib.getItem(5)->uid, owned->uid);
  EXPECT_EQ(lib.getItem(5)->name, "birch");
  lib.insert(-1, sel, true);
  EXPECT_NE(lib.getItem(lib.getcount() - 1)->uid, owned->uid);
  EXPECT_EQ(lib.getItem(lib.getcount() - 1)->name, "birch");
  EXPECT_EQ(lib.insert(-3, obText), 0);
  EXPECT_EQ(lib.getItem(0)->obtype, obText);
  lib.Delete(lib.getItem(0));
  EXPECT_TRUE(lib.changed);
  EXPECT_EQ(lib.getItem(0)->uid, 0u);
  lib.Delete(owned.get());   // not in the library: nothing
  EXPECT_EQ(lib.getcount(), 8);

  // lists of a type: the defaults only when nothing else matches
  TStringList list;
  lib.loadList(obPolygon, "", 0, 9999, true, list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.objects(0), lib.getItem(0));
  EXPECT_EQ(list[1], "cedar");
  lib.loadList(obPolygon, "EDA", 0, 9999, list);
  ASSERT_EQ(list.count(), 1);
  lib.loadList(obPolygon, "oak", 0, 9999, list);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.objects(0), lib.getItem(0));
  // a range reaching down to -1 takes the default (numbered -1) like any other item
  lib.loadList(obPolygon, "", -1, 9999, list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.objects(0), lib.getItem(0));
  lib.loadList(obLine, list);
  EXPECT_EQ(list.count(), 4);   // the default and three user lines
  const int before = lib.getcount();
  lib.clearDefaults();
  EXPECT_EQ(lib.getcount(), before - 4);
  EXPECT_FALSE(lib.withDefaults());
  lib.loadList(obText, list);   // none of the type: one is made
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(lib.getcount(), before - 3);
  EXPECT_EQ(static_cast<TmicroLibraryItem*>(list.objects(0))->obtype, obText);

  // copying a library keeps the target's defaults and gives the copies new uids
  TmicroLibrary copy("", nullptr);
  copy.legTitle = "";
  lib.legTitle = "Woods";
  copy.assign(lib);
  EXPECT_EQ(copy.legTitle, "Woods");
  EXPECT_EQ(copy.getcount(), 4 + lib.getcount());
  EXPECT_EQ(copy.getItem(0)->uid, 0u);
  EXPECT_EQ(copy.getItem(4)->name, lib.getItem(0)->name);
  EXPECT_NE(copy.getItem(4)->uid, lib.getItem(0)->uid);
  copy.assign(copy);
  EXPECT_EQ(copy.getcount(), 4 + lib.getcount());

  // an item made from an object; the object's code 1 gives its uid
  Tgob text;
  text.setType(obText);
  text.microstyle = {{1, static_cast<int32_t>(3000000123u - 2147483648u)}, {7001, 5}};
  text.setHjustify(2);
  text.textrotation = 12.345;
  TmicroLibraryItem made(nullptr);
  made.loadfrom(text);
  EXPECT_EQ(made.obtype, obText);
  EXPECT_EQ(made.codes.back(), (TPoint{-3, 1234}));
  EXPECT_NE(std::find(made.codes.begin(), made.codes.end(), TPoint{-4, 2}), made.codes.end());
  Tgob plain;
  plain.setType(obLine);
  made.loadfrom(plain);
  EXPECT_GE(made.uid, 1000000000u);
  EXPECT_LT(made.uid, 2000000000u);
  // a code 1 holding 0 names no item: the new item is not passed off as the polygon default
  Tgob zero;
  zero.setType(obPolygon);
  zero.microstyle = {{1, 0}};
  made.loadfrom(zero);
  EXPECT_GT(made.uid, 0u);
  EXPECT_LT(made.uid, 1000000000u);

  // changed styles reach the objects that use them, by code 1 or else code 2, of their type
  TmicroLibrary pushed("", nullptr);
  TmicroLibraryItem& ln = style(pushed, obLine, 5, "lane", {{10001, 88}});
  const int32_t u = static_cast<int32_t>(ln.uid);
  TgobArray objects;
  Tgob& byOne = *objects.getItem(objects.add(obLine, TpolyXyValues{{{0, 0}, {1, 0}}}));
  Tgob& byTwo = *objects.getItem(objects.add(obLine, TpolyXyValues{{{0, 0}, {2, 0}}}));
  Tgob& otherType = *objects.getItem(objects.add(obPolygon, TpolyXyValues{{{0, 0}, {1, 0}, {1, 1}}}));
  Tgob& otherStyle = *objects.getItem(objects.add(obLine, TpolyXyValues{{{0, 0}, {3, 0}}}));
  byOne.microstyle = {{1, u}};
  byTwo.microstyle = {{1, 0}, {2, u}};
  otherType.microstyle = {{1, u}};
  otherStyle.microstyle = {{1, u + 1}};
  pushed.changed = false;
  pushed.updateInternalStyles(objects);   // nothing changed: nothing pushed
  EXPECT_EQ(byOne.styleValue(10001, -1), -1);
  ln.changed = true;
  pushed.changed = true;
  pushed.updateInternalStyles(objects);
  EXPECT_EQ(byOne.styleValue(10001, -1), 88);
  EXPECT_EQ(byTwo.styleValue(10001, -1), 88);
  EXPECT_EQ(otherType.styleValue(10001, -1), -1);
  EXPECT_EQ(otherStyle.styleValue(10001, -1), -1);
  EXPECT_FALSE(pushed.changed);
  EXPECT_FALSE(ln.changed);
  // a point's uid (2,000,000,000 and up) is found too, though its 32 bits read negative
  TmicroLibraryItem& pt = style(pushed, obPoint, 6, "post", {{8102, 4321}});
  ASSERT_GE(pt.uid, 2000000000u);
  Tgob& point = *objects.getItem(objects.addPoint(5, 5));
  point.microstyle = {{1, static_cast<int32_t>(pt.uid)}};
  pt.changed = pushed.changed = true;
  pushed.updateInternalStyles(objects);
  EXPECT_EQ(point.styleValue(8102, -1), 4321);

  // groups of codes to the marked items: labels to any type, lines to lines, borders to polygons
  TmicroLibrary groups("", nullptr);
  TmicroLibraryItem& src = style(groups, obLine, 1, "src");
  src.codes = {{10001, 70}, {1220, 1}, {601, 2}};
  TmicroLibraryItem& line = style(groups, obLine, 2, "line");
  TmicroLibraryItem& poly = style(groups, obPolygon, 3, "poly");
  TmicroLibraryItem& unmarked = style(groups, obLine, 4, "unmarked");
  line.flag = poly.flag = 1;
  line.codes = {{10001, 5}, {601, 9}};
  groups.setAllLines(src);
  EXPECT_EQ(line.codes, (Tpoints{{601, 9}, {10001, 70}}));
  EXPECT_TRUE(poly.codes.empty());
  groups.setAllBorders(src);
  EXPECT_EQ(poly.codes, (Tpoints{{10001, 70}}));
  groups.setAllLabels(src);
  EXPECT_EQ(line.codes, (Tpoints{{601, 9}, {10001, 70}, {1220, 1}}));
  EXPECT_EQ(poly.codes, (Tpoints{{10001, 70}, {1220, 1}}));
  EXPECT_TRUE(unmarked.codes.empty());
}

// Legend entries follow their style file when it is newer than the library's own file,
// keeping their legend fields.
TEST_F(MicroLibrary, LegendEntriesFollowANewerStyleFile) {
  namespace fs = std::filesystem;
  TmicroLibrary source("", nullptr);
  TmicroLibraryItem& s = style(source, obLine, 7, "new look", {{10001, 77}});
  const std::string sourceFile = data->file("source.styles");
  ASSERT_TRUE(source.savetofile(sourceFile));

  TmicroLibrary lib("", nullptr);
  TmicroLibraryItem& it = style(lib, obLine, 3, "old look");
  it.uid = s.uid;
  it.legName = "Hedges";
  it.heightmm = 20;
  it.legAutoUpdate = true;
  it.legStylefile = sourceFile;
  const std::string own = data->file("own.styles");
  ASSERT_TRUE(lib.savetofile(own));
  lib.fname = own;
  fs::last_write_time(sourceFile, fs::last_write_time(own) - std::chrono::hours(1));
  lib.updateLegend();
  EXPECT_EQ(it.name, "old look");   // older than the library's file
  fs::last_write_time(sourceFile, fs::last_write_time(own) + std::chrono::hours(1));
  lib.updateLegend();
  EXPECT_EQ(it.name, "new look");
  EXPECT_EQ(it.getvalue(10001), 77);
  EXPECT_EQ(it.UserStyleNum, 7);
  EXPECT_EQ(it.legName, "Hedges");
  EXPECT_DOUBLE_EQ(it.heightmm, 20);
  EXPECT_EQ(it.legStylefile, sourceFile);
  EXPECT_TRUE(it.legAutoUpdate);
}

TEST_F(MicroLibrary, SortsUserItemsInTheirOwnPlaces) {
  TmicroLibrary lib("", nullptr);
  style(lib, obPolygon, 100, "c");
  style(lib, obLine, 1, "line");
  style(lib, obPolygon, 7, "a");
  style(lib, obPolygon, 12, "B");
  lib.sortByStyleNumber(obPolygon);
  EXPECT_EQ(numbersOfType(lib, obPolygon), (std::vector<int32_t>{7, 12, 100}));
  EXPECT_EQ(lib.getItem(5)->name, "line");
  lib.sort(obPolygon);
  EXPECT_EQ(lib.getItem(4)->name, "a");
  EXPECT_EQ(lib.getItem(6)->name, "B");
  EXPECT_EQ(lib.getItem(7)->name, "c");
  EXPECT_EQ(lib.getItem(0)->UserStyleNum, -1);
}

TEST_F(MicroLibrary, DefaultLineStylesByNumber) {
  TmicroLibrary lib("", nullptr);
  EXPECT_EQ(lib.defaultStyle(obLine, 0), lib.getItem(1));
  TmicroLibraryItem* s3 = lib.defaultStyle(obLine, 3);
  ASSERT_NE(s3, nullptr);
  EXPECT_EQ(s3->getvalue(10001), 30);
  EXPECT_EQ(s3->getvalue(10000), 21);
  EXPECT_EQ(s3->getvalue(10002), 150);
  EXPECT_EQ(s3->getvalue(10003), 60);
  EXPECT_TRUE(lib.defaultStyle(obLine, 9)->codes.empty());
  EXPECT_EQ(lib.defaultStyle(99), nullptr);
}

// ---------------------------------------------------------------- numbering

TEST_F(MicroLibrary, CountingMarksSharedNumbers) {
  TmicroLibrary lib("", nullptr);
  TmicroNum num;
  num.setLib(&lib);
  EXPECT_FALSE(lib.fDuplicates);
  EXPECT_EQ(num.polys, (Tpoints{{-1, 1}}));
  style(lib, obPolygon, 5);
  style(lib, obPolygon, 10005);
  num.setLib(&lib);
  EXPECT_TRUE(lib.fDuplicates);
  EXPECT_EQ(num.styleCount(obPolygon, 5), 2);
  EXPECT_FALSE(lib.getItem(4)->unique);
}

TEST_F(MicroLibrary, FreeNumbersFromTheCount) {
  struct Case {
    std::vector<int32_t> held;
    int32_t minimum, expected;
  };
  // the lists include the default's -1; the last cases hold the minimum itself
  const Case cases[] = {{{2, 5}, 0, 0}, {{2, 5}, 3, 3}, {{2, 5}, 1, 0},  {{0, 1, 3}, 0, 4},  {{}, 0, 0},
                        {{0, 1, 2}, 0, 3}, {{0, 2}, 0, 3}, {{0, 1, 5}, 1, 2}, {{0, 1, 4}, 20, 20}};
  for (const Case& c : cases) {
    TmicroLibrary lib("", nullptr);
    for (int32_t n : c.held) style(lib, obPolygon, n);
    TmicroNum num;
    num.setLib(&lib);
    const int32_t got = num.nextFreeNumber(obPolygon, c.minimum);
    EXPECT_EQ(got, c.expected) << "minimum " << c.minimum;
    EXPECT_FALSE(num.numExists(obPolygon, got));
  }
}

// Counting a type's user styles, a free number found by scanning the library itself, numbering
// a run of one type's styles, and ordering a type's styles by number in their own places.
TEST_F(MicroLibrary, NumbersFromTheLibraryRunsAndOrder) {
  TmicroLibrary lib("", nullptr);
  style(lib, obPolygon, 10002, "a");   // holds 2 modulo 10,000, but not exactly
  style(lib, obLine, 0, "line");
  style(lib, obPolygon, 0, "b");
  style(lib, obPolygon, 1, "c");
  style(lib, obPolygon, 3, "d");
  EXPECT_EQ(TmicroNum::typeCount(lib, obPolygon), 4);   // defaults not counted
  EXPECT_EQ(TmicroNum::typeCount(lib, obText), 0);
  EXPECT_EQ(TmicroNum::nextFreeNumber(lib, obPolygon, 0), 2);
  EXPECT_EQ(TmicroNum::nextFreeNumber(lib, obPolygon, 10003), 4);
  EXPECT_EQ(TmicroNum::nextFreeNumber(lib, obLine, 0), 1);

  // serials 1 and 2 of the polygons (b and c) take 10007 modulo 10,000 and on
  TmicroNum::renumber(lib, obPolygon, 1, 10007, 2);
  EXPECT_EQ(numbersOfType(lib, obPolygon), (std::vector<int32_t>{10002, 7, 8, 3}));
  EXPECT_EQ(lib.getItem(5)->UserStyleNum, 0);   // the line is not of the run

  TmicroNum::reorder(lib, obPolygon);
  std::vector<std::string> names;
  for (int i = lib.firstUserIndex(); i < lib.getcount(); ++i) names.push_back(lib.getItem(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"d", "line", "b", "c", "a"}));
  EXPECT_EQ(lib.getItem(0)->UserStyleNum, -1);

  TmicroNum num;
  num.setLib(&lib);
  EXPECT_TRUE(num.numExists(obPolygon, 7));
  num.clear();
  EXPECT_EQ(num.fm, nullptr);
  EXPECT_FALSE(num.numExists(obPolygon, 7));
  EXPECT_TRUE(num.polys.empty() && num.lines.empty() && num.points.empty() && num.textobs.empty());
}

TEST_F(MicroLibrary, RemovingDuplicatesRenumbersAllButTheLast) {
  struct Case {
    std::vector<int32_t> before, after;
  };
  const Case cases[] = {{{5, 5, 5}, {0, 1, 5}}, {{5, 5, 7, 7}, {0, 5, 1, 7}}, {{0, 0, 1, 2, 3}, {4, 0, 1, 2, 3}}};
  for (const Case& c : cases) {
    TmicroLibrary lib("", nullptr);
    for (int32_t n : c.before) style(lib, obPolygon, n);
    TmicroNum num;
    num.setLib(&lib);
    num.eliminateDuplicates(0);
    EXPECT_EQ(numbersOfType(lib, obPolygon), c.after);
    EXPECT_FALSE(TmicroNum::duplicatesExist(lib));
  }
}

TEST_F(MicroLibrary, RenumberingASelection) {
  {  // priority 1 hands every style a number of its own that no other style holds
    TmicroLibrary lib("", nullptr);
    style(lib, obPolygon, 0);
    TmicroArray sel;
    for (int i = 0; i < 3; ++i) sel.add(&style(lib, obPolygon, 40));
    TmicroNum num;
    num.setLib(&lib);
    num.renumber(sel, 0, 1);
    EXPECT_EQ(numbersOfType(lib, obPolygon), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(lib.fDuplicates);
  }
  {  // priority 2 takes consecutive numbers and moves the holder out of the way
    TmicroLibrary lib("", nullptr);
    TmicroLibraryItem& holder = style(lib, obPolygon, 1);
    TmicroArray sel;
    sel.add(&style(lib, obPolygon, 8));
    sel.add(&style(lib, obPolygon, 9));
    TmicroNum num;
    num.setLib(&lib);
    num.renumber(sel, 1, 2);
    EXPECT_EQ(sel.getItem(0)->UserStyleNum, 1);
    EXPECT_EQ(sel.getItem(1)->UserStyleNum, 2);
    EXPECT_EQ(holder.UserStyleNum, 0);
  }
  {
    TmicroLibrary lib("", nullptr);
    style(lib, obLine, 7);
    style(lib, obLine, 3);
    TmicroNum num;
    num.setLib(&lib);
    num.renumberAll();
    EXPECT_EQ(lib.getItem(1)->UserStyleNum, 0);
    EXPECT_EQ(numbersOfType(lib, obLine), (std::vector<int32_t>{1, 2}));
    style(lib, obLine, 2);
    EXPECT_TRUE(TmicroNum::duplicatesExist(lib));
  }
}

// ---------------------------------------------------------------- files

TEST_F(MicroLibrary, EmptyLibrarySavesItsLegendOnly) {
  TmicroLibrary lib("", nullptr);
  const std::string f = data->file("empty.styles");
  ASSERT_TRUE(lib.savetofile(f));
  EXPECT_EQ(read(f), "[legend]\r\ncolumn width=70.00\r\npatch width=20.00\r\nfont=Arial\r\nfont size=2.50\r\n\r\n");
  for (const char* ext : {"geo", "qvstyles", "stl", "txt"}) EXPECT_FALSE(lib.savetofile(data->file(std::string("x.") + ext)));
}

TEST_F(MicroLibrary, SectionTextSaveLoadSaveIsStable) {
  TmicroLibrary lib("", nullptr);
  lib.legTitle = "Key";
  lib.legSpace = 1.5;
  lib.legTitleBold = true;
  TmicroLibraryItem& a = style(lib, obLine, 12, "Track", {{10001, 35}, {10000, 21}});
  a.notes = "made up";
  a.legBorder = 3;
  a.withLine = true;
  a.legStylefile = data->file("other.styles");
  a.legAutoUpdate = true;
  TmicroLibraryItem& b = style(lib, obPoint, 5, "Well", {{8101, 5}});
  b.heightmm = 8.25;
  style(lib, obPolygon, 3, "Wood", {{601, 1}, {5, 7}});
  style(lib, obText, 0, "Label");
  const std::string f1 = data->file("one.styles"), f2 = data->file("two.styles");
  ASSERT_TRUE(lib.savetofile(f1));
  TmicroLibrary back(f1, nullptr);
  ASSERT_EQ(back.getcount(), lib.getcount());
  for (int i = 4; i < lib.getcount(); ++i) {
    EXPECT_EQ(back.getItem(i)->uid, lib.getItem(i)->uid) << i;
    EXPECT_EQ(back.getItem(i)->codes, lib.getItem(i)->codes) << i;
    EXPECT_EQ(back.getItem(i)->obtype, lib.getItem(i)->obtype) << i;
  }
  EXPECT_EQ(back.getItem(4)->legStylefile, a.legStylefile);
  EXPECT_EQ(back.getItem(4)->legBorder, 3);
  EXPECT_EQ(back.fname, f1);
  EXPECT_FALSE(back.changed);
  ASSERT_TRUE(back.savetofile(f2));
  EXPECT_EQ(read(f1), read(f2));
  EXPECT_NE(read(f1).find("legend style file=<root>other.styles"), std::string::npos);
}

TEST_F(MicroLibrary, SectionTextReadsUidsWithTheirTypeAndNumbersModuloTenThousand) {
  const std::string f = write("t.styles",
                              "[0]\ntype=line\nuid=123\nstyle number=10012\ncodes=10001,35 110001,40\n"
                              "[1]\ntype=point\nuid=123\n");
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 6);
  EXPECT_EQ(lib.getItem(4)->uid, 1000000123u);
  EXPECT_EQ(lib.getItem(4)->UserStyleNum, 12);
  EXPECT_EQ(lib.getItem(4)->codes, (Tpoints{{10001, 35}, {10001, 40}}));
  EXPECT_EQ(lib.getItem(5)->uid, 2000000123u);
}

TEST_F(MicroLibrary, LongCodeLinesReadBackWholeAndSectionsPastTheTenThousandthAreNoStyles) {
  TmicroLibrary lib("", nullptr);
  TmicroLibraryItem& big = style(lib, obPolygon, 1, "big");
  for (int c = 0; c < 250; ++c) big.codes.push_back(TPoint{20100 + c, c + 1});
  for (int i = 0; i < 10010; ++i) style(lib, obLine, i, "s");
  const std::string f = data->file("many.styles");
  ASSERT_TRUE(lib.savetofile(f));
  // the sections "10000" to "10010" have five-character names: neither reader takes them
  TmicroLibrary back(f, nullptr);
  ASSERT_EQ(back.getcount(), lib.getcount() - 11);
  EXPECT_EQ(back.getItem(4)->codes.size(), 250u);
  EXPECT_EQ(back.getItem(back.getcount() - 1)->uid, lib.getItem(lib.getcount() - 12)->uid);
}

TEST_F(MicroLibrary, SavingDeletesTheOldFileFirstAndSaysWhenTheNewOneCannotBeWritten) {
  const std::string old = "[0]\ntype=line\nuid=5\nname=old\n";
  const std::string f = write("keep.styles", old);
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 5);
  for (int i = 0; i < 200; ++i) style(lib, obLine, i, "a long enough name to pass the size limit");
  // a child whose files may not grow past 64 bytes: the new text cannot be written whole
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(lib.savetofile(f) ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
  EXPECT_FALSE(Tos::FileExists(f)) << "the old file is deleted before the new one is written";
  // an unlimited save writes it
  ASSERT_TRUE(lib.savetofile(f));
  EXPECT_NE(read(f), old);
}

// With logging on, saving to a text file logs its steps, the target's being there included;
// an invalid path is said in a message box and nothing is written.
TEST_F(MicroLibrary, SavingToATextFileLogsItsSteps) {
  const bool wasLogging = logging;
  logging = true;
  TmicroLibrary lib("", nullptr);
  style(lib, obLine, 1, "lane");
  const std::string f = write("logged.styles", "old");
  ASSERT_TRUE(lib.savetofile(f));
  std::string text = r_log::log ? (r_log::log->list ? r_log::log->list->text() : std::string()) : std::string();
  if (r_log::log && r_log::log->temp) text += r_log::log->temp->text();
  if (r_log::log && !r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
  logging = wasLogging;
  size_t at = 0;
  for (const std::string& step : {std::string("savetoini a"), std::string("savetoini b"), std::string("savetoini c"),
                                  std::string("valid path"), std::string("file exists"), std::string("file deleted"), "saving to file " + f,
                                  std::string("saved to file")}) {
    const size_t found = text.find(step, at);
    ASSERT_NE(found, std::string::npos) << step;
    at = found;
  }
  messages.clear();
  EXPECT_FALSE(lib.savetofile(data->file("no/such/folder/x.styles")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("invalid path: ", 0), 0u);
}

// The custom symbols that saved styles use are collected once each, after the styles, into a
// section of their own.
TEST_F(MicroLibrary, SavedStylesCarryTheCustomSymbolsTheyUse) {
  TmicroLibrary lib("", nullptr);
  lib.symbolsOption = 0;
  lib.intStyleSetSymbols->add("1800000", "pine");
  lib.intStyleSetSymbols->add("1800001", "yew");
  style(lib, obPoint, 1, "a", {{8113, 1800000}});
  style(lib, obPoint, 2, "b", {{8113, 1800000}});
  style(lib, obPoint, 3, "c");
  const std::string f = data->file("symbols.styles");
  ASSERT_TRUE(lib.savetofile(f));
  const std::string text = read(f);
  const size_t lastStyle = text.find("[2]");
  ASSERT_NE(lastStyle, std::string::npos);
  const size_t collected = text.find("[symbols]", lastStyle);
  ASSERT_NE(collected, std::string::npos) << text;
  const std::string tail = text.substr(collected);
  const size_t pine = tail.find("1800000=");
  ASSERT_NE(pine, std::string::npos) << tail;
  EXPECT_EQ(tail.find("1800000=", pine + 1), std::string::npos);   // once
  EXPECT_EQ(tail.find("1800001="), std::string::npos);             // unused: not collected
}

// Written into an ini object, each section replaces the ini's own; the symbols the styles use
// (here from the second list) replace the library's own "symbols" section; fonts are listed.
TEST_F(MicroLibrary, WritingIntoAnIniObjectReadsBack) {
  TmicroLibrary lib("", nullptr);
  lib.symbolsOption = 0;
  lib.intStyleSetSymbols->add("1800001", "yew");
  auto second = TcustomSymbols::createEmpty();
  second->add("1800002", "oak");
  const int32_t arial = fontman->fontID("Arial");
  style(lib, obPoint, 7, "Tree").codes = {{8113, 1800002}, {7201, arial}};
  auto ini = TQVini::createEmpty();
  ini->writestring("legend", "title", "old");
  ini->writestring("0", "notes", "old");
  ini->autoUpdate = true;
  ASSERT_TRUE(lib.saveToIni(ini.get(), "", second.get(), nullptr));
  EXPECT_FALSE(ini->autoUpdate);
  EXPECT_EQ(ini->readString("legend", "column width", ""), "70.00");
  EXPECT_EQ(ini->readString("legend", "title", "none"), "none");   // the section was replaced
  EXPECT_EQ(ini->readString("0", "notes", "none"), "none");
  EXPECT_EQ(ini->readString("0", "name", ""), "Tree");
  EXPECT_EQ(ini->readString("symbols", "1800001", "none"), "none");
  EXPECT_EQ(ini->readString("symbols", "1800002", ""), "oak");
  const TStringList* fonts = ini->getSection("fonts");
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->indexOf(fontman->fontnameFromId(arial) + "="), 0);
  TmicroLibrary back("", nullptr);
  back.loadFromIni(*ini);
  ASSERT_EQ(back.getcount(), 5);
  EXPECT_EQ(back.getItem(4)->name, "Tree");
  EXPECT_EQ(back.getItem(4)->codes, lib.getItem(4)->codes);
  EXPECT_EQ(back.symbolsOption, 0);
  EXPECT_EQ(back.intStyleSetSymbols->count(), 1);

  // with a symbols file, the file's name is written into the ini's own "symbols" section and
  // the library's own lines are appended to what that section holds
  lib.symbolsOption = 2;
  lib.symbolsFile = data->file("shared.symbols");
  lib.getItem(4)->codes = {{7201, arial}};
  TStringList held;
  held.add("1800009=elm");
  ini->WriteSection("symbols", &held);
  ASSERT_TRUE(lib.saveToIni(ini.get(), "", nullptr, nullptr));
  const TStringList* sym = ini->getSection("symbols");
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(ini->readString("symbols", "1800009", ""), "elm");
  EXPECT_EQ(ini->readFilename("symbols", "filename", ""), lib.symbolsFile);
  EXPECT_EQ(ini->readString("symbols", "1800001", ""), "yew");
  EXPECT_EQ(sym->indexOf("1800001=yew"), sym->count() - 1);
}

TEST_F(MicroLibrary, BadSectionTextEndsQuietly) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {
      {"[zzz]\ntype=line\n[0]\nno equals here\ntype=line\nuid=7\ncodes=1,2,3 4 x,5 10001,33 7\n", 6},
      {"[legend]\ntype=line\n[symbols]\nuid=3\n[fonts]\n", 4},
      {"[0]\ntype=line\nuid=abc\nname=first\n[1]\ntype=line\nuid=9\n", 5},
      {"[0]\ntype=line\nuid=4\n[1]\ntype=line\nuid=4\n", 6},
      {"", 4},
  };
  for (const Case& c : cases) {
    const std::string f = write("bad.styles", c.text);
    TmicroLibrary lib(f, nullptr);
    EXPECT_EQ(lib.getcount(), c.count) << c.text;
  }
  // a uid that is not a number ends the load: what was read stays, but it is not taken as
  // the library's file
  TmicroLibrary ended("", nullptr);
  ended.loadfromfile(write("ended.styles", cases[2].text));
  EXPECT_EQ(ended.getcount(), 5);
  EXPECT_TRUE(ended.fname.empty());
  EXPECT_TRUE(ended.changed);
  const std::string f = write("bad2.styles", cases[0].text);
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 6);
  // a short section name starts a style even when it is not a number; without a "uid" line
  // the style's uid stays 0
  EXPECT_EQ(lib.getItem(4)->obtype, obLine);
  EXPECT_EQ(lib.getItem(4)->uid, 0u);
  EXPECT_EQ(lib.getItem(5)->codes, (Tpoints{{10001, 33}}));
  // the type words are taken only as they are written: "Line" is no type, so the uid gets no
  // type's offset
  TmicroLibrary cased(write("cased.styles", "[0]\ntype=Line\nuid=5\n"), nullptr);
  ASSERT_EQ(cased.getcount(), 5);
  EXPECT_EQ(cased.getItem(4)->obtype, 0);
  EXPECT_EQ(cased.getItem(4)->uid, 5u);
  EXPECT_EQ(write("one.geo", "v").empty(), false);
  TmicroLibrary geo(data->file("one.geo"), nullptr);
  EXPECT_EQ(geo.getcount(), 4);
}

TEST_F(MicroLibrary, IniObjectReplacesTakenUids) {
  auto ini = TQVini::createEmpty();
  ini->writestring("0", "type", "line");
  ini->writestring("0", "uid", "77");
  ini->writestring("0", "style number", "10012");
  ini->writestring("1", "type", "line");
  ini->writestring("1", "uid", "77");
  ini->writestring("abc", "type", "line");   // short but no integer: not a style
  ini->writestring("-3", "type", "point");   // a short integer: a style
  // a uid that is not a number reads as 0 and the load goes on: the type's offset alone,
  // which the default style of the type holds, so a new uid of the type replaces it
  ini->writestring("2", "type", "line");
  ini->writestring("2", "uid", "abc");
  ini->writestring("3", "type", "polygon");
  ini->writestring("3", "uid", "abc");
  TmicroLibrary lib("", nullptr);
  lib.loadFromIni(*ini);
  ASSERT_EQ(lib.getcount(), 9);
  EXPECT_EQ(lib.getItem(6)->obtype, obPoint);
  EXPECT_EQ(lib.getItem(4)->uid, 1000000077u);
  EXPECT_EQ(lib.getItem(4)->UserStyleNum, 10012);
  EXPECT_NE(lib.getItem(5)->uid, lib.getItem(4)->uid);
  EXPECT_EQ(lib.getItem(5)->uid / 1000000000u, 1u);
  EXPECT_EQ(lib.getItem(7)->obtype, obLine);
  EXPECT_EQ(lib.getItem(7)->uid / 1000000000u, 1u);
  EXPECT_NE(lib.getItem(7)->uid, 1000000000u);
  EXPECT_EQ(lib.getItem(8)->obtype, obPolygon);
  EXPECT_NE(lib.getItem(8)->uid, 0u);
  EXPECT_LT(lib.getItem(8)->uid, 1000000000u);
}

TEST_F(MicroLibrary, CsvRoundTripAndErrors) {
  TmicroLibrary lib("", nullptr);
  style(lib, obLine, 10012, "Track", {{10001, 35}, {10009, 255}});
  style(lib, obPolygon, 4, "Wood", {{20004, 1}});
  const std::string f1 = data->file("a.csv"), f2 = data->file("b.csv");
  ASSERT_TRUE(lib.savetofile(f1));
  const std::string text = read(f1);
  EXPECT_EQ(text.substr(0, text.find('\r')).rfind("name,type,number,", 0), 0u);
  EXPECT_NE(text.find("Track,line,12,"), std::string::npos);
  TmicroLibrary back(f1, nullptr);
  ASSERT_EQ(back.getcount(), 6);
  EXPECT_EQ(back.getItem(4)->name, "Track");
  EXPECT_EQ(back.getItem(4)->obtype, obLine);
  EXPECT_EQ(back.getItem(4)->getvalue(10001), 35);
  EXPECT_EQ(back.getItem(4)->getvalue(10009), 255);
  // the "number" column names code 20007: the exported style number comes back as that code,
  // not as the style number
  EXPECT_EQ(back.getItem(4)->getvalue(20007), 12);
  EXPECT_EQ(back.getItem(5)->getvalue(20007), 4);
  EXPECT_EQ(back.getItem(4)->codes.size(), 3u);
  // a table carries no uids: its styles are added as the loaders add them, with uid 0
  EXPECT_EQ(back.getItem(4)->uid, 0u);
  EXPECT_EQ(back.getItem(5)->uid, 0u);
  ASSERT_TRUE(back.savetofile(f2));
  // the code is a column of its own when written again
  const std::string again = read(f2);
  EXPECT_NE(again.substr(0, again.find('\r')).find(",\"" + codeToStr(20007) + "\""), std::string::npos);

  const std::string bad = write("bad.csv", "name,type,wobble\nx,line,1\n");
  TmicroLibrary b1(bad, nullptr);
  EXPECT_EQ(b1.getcount(), 4);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "wobble not recognised");
  TmicroLibrary b2(write("wrong.csv", "a,b\n1,2\n"), nullptr);
  EXPECT_EQ(messages.back(), "incorrect format");
  TmicroLibrary b3(write("short.csv", "name,type,\"line.width\"\nshort\nok,line,0.5\n,symbol,1\n"), nullptr);
  ASSERT_EQ(b3.getcount(), 6);
  EXPECT_EQ(b3.getItem(4)->obtype, 0);
  EXPECT_EQ(b3.getItem(5)->getvalue(10001), 50);
  // a blank line is a style line too (of no type); an all-blank file holds no data, and a
  // blank first line is no header
  TmicroLibrary b5(write("blank.csv", "name,type\nA,line\n\nB,point\n"), nullptr);
  ASSERT_EQ(b5.getcount(), 7);
  EXPECT_EQ(b5.getItem(5)->obtype, 0);
  EXPECT_EQ(b5.getItem(6)->name, "B");
  TmicroLibrary b6(write("blanks.csv", "\n  \n"), nullptr);
  EXPECT_EQ(messages.back(), "no data found");
  TmicroLibrary b7(write("late.csv", "\nname,type\nA,line\n"), nullptr);
  EXPECT_EQ(b7.getcount(), 4);
  EXPECT_EQ(messages.back(), "incorrect format");
  TmicroLibrary b4(write("old.csv", "id,type,name\n5,line,Lane\nx,line,Bad\n7,line,Never\n"), nullptr);
  ASSERT_EQ(b4.getcount(), 5);
  EXPECT_EQ(b4.getItem(4)->name, "Lane");
  EXPECT_EQ(b4.getItem(4)->UserStyleNum, 5);
  EXPECT_TRUE(b4.fname.empty());   // the load ended at the id "x"
  EXPECT_EQ(b1.fname, bad);        // a refused header is said, and the load itself ends normally
}

// Names with commas and quotes go out quoted and come back whole, and Python's csv module
// reads the same fields from the file.
TEST_F(MicroLibrary, CsvNamesWithCommasAndQuotesRoundTrip) {
  const std::vector<std::string> names = {"Track, old", "the \"Oak\" wood", "\"quoted\"", "a,\"b\",c", "Ŵyŵ €",
                                          "plain"};
  TmicroLibrary lib("", nullptr);
  for (size_t i = 0; i < names.size(); ++i) style(lib, obLine, 10001 + int32_t(i), names[i], {{10001, 35}});
  const std::string file = data->file("names.csv");
  ASSERT_TRUE(lib.savetofile(file));
  TmicroLibrary back(file, nullptr);
  ASSERT_EQ(back.getcount(), 4 + int(names.size()));
  const auto records = havePython() ? pythonCsvRecords(file) : std::vector<std::vector<std::string>>{};
  if (havePython()) {
    ASSERT_EQ(records.size(), names.size() + 1) << read(file);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(back.getItem(4 + int(i))->name, names[i]);
    EXPECT_EQ(back.getItem(4 + int(i))->getvalue(10001), 35);
    if (havePython()) {
      ASSERT_GE(records[i + 1].size(), 3u);
      EXPECT_EQ(records[i + 1][0], names[i]);
      EXPECT_EQ(records[i + 1][1], "line");
    }
  }
}

TEST_F(MicroLibrary, OlderStylesFormatMakesStylesAndBoundedSymbols) {
  const std::string f = write("old.qvstyles",
                              "[other]\n1.name=ignored\n[styles]\n10005.name=Track\n10005.line.width=0.35\n"
                              "10006.based on=10005\n10006.name=Copy\n"
                              "x.name=skip\n"
                              "40001.id=1000123\n40001.name=Star\n40001.count=1000000\n"
                              "40001.element.0.type=circle\n40001.element.999.type=circle\n");
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 6);
  const TmicroLibraryItem& t = *lib.getItem(4);
  EXPECT_EQ(t.name, "Track");
  EXPECT_EQ(t.obtype, obLine);
  EXPECT_EQ(t.uid, 1000000005u);
  EXPECT_EQ(t.getvalue(10001), 35);
  EXPECT_EQ(lib.getItem(5)->UserStyleNum, 6);
  EXPECT_EQ(lib.getItem(5)->getvalue(10001), 35);
  EXPECT_EQ(lib.getItem(5)->name, "Copy");

  auto symbols = TcustomSymbols::createEmpty();
  TmicroLibrary sym("", nullptr);
  sym.justSymbols = true;
  EXPECT_TRUE(sym.loadfrom4(f, symbols.get(), true));
  TsymbolElements* star = symbols->find(1000123);
  ASSERT_NE(star, nullptr);
  // the count is held to the entry's lines
  EXPECT_LE(star->getcount(), 5);
  EXPECT_EQ(star->name, "Star");
  EXPECT_EQ(sym.getcount(), 4);
}

// Each property of an older style entry becomes its code by its own rule; entries of the four
// style kinds make styles of their type, other kinds nothing; symbol entries fill the list given.
TEST_F(MicroLibrary, OlderStylesPropertiesBecomeCodes) {
  const std::string text =
      "[styles]\n10007.name=Hedge\n10007.line.type=symbol\n10007.line.colour=red\n"
      "10007.line.symbol orientation=horizontal axis follows line\n10007.caption.location=no label\n"
      "10007.size on ground=yes\n10007.line.width=0.5\n10007.no such property=5\n"
      "20003.name=Well\n20003.symbol.size=2.5\n20003.line.symbol orientation=upright\n"
      "30004.name=Note\n4.name=Copse\n4.fill.colour=green\n4.caption.location=above\n4.size on ground=no\n"
      "50001.name=Nothing\n"
      "40001.id=77\n40001.name=Blob\n40001.count=1\n40001.element.0.metafile=M0\n[other]\n10008.name=Late\n";
  const std::string f = write("props.qvstyles", text);
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 8);
  struct Want {
    const char* name;
    int32_t type;
    uint32_t uid;
    Tpoints codes;
  };
  const Want wants[] = {
      {"Hedge", obLine, uidOffset(obLine) + 7,
       {{10012, 1}, {10000, 19}, {10007, static_cast<int32_t>(colourFromName("red"))}, {18111, 2}, {1220, 1},
        {20004, 1}, {10001, 50}}},
      {"Well", obPoint, uidOffset(obPoint) + 3, {{8102, 250}, {18111, 0}}},
      {"Note", obText, uidOffset(obText) + 4, {}},
      {"Copse", obPolygon, uidOffset(obPolygon) + 4, {{603, static_cast<int32_t>(colourFromName("green"))}}},
  };
  for (int i = 0; i < 4; ++i) {
    const TmicroLibraryItem& it = *lib.getItem(4 + i);
    EXPECT_EQ(it.name, wants[i].name);
    EXPECT_EQ(it.obtype, wants[i].type) << wants[i].name;
    EXPECT_EQ(it.uid, wants[i].uid) << wants[i].name;
    EXPECT_EQ(it.codes, wants[i].codes) << wants[i].name;
  }
  // the symbol entry, read into a list of its own: a metafile element of the symbol's id
  TmicroLibrary sym("", nullptr);
  sym.symbolsOption = 0;   // the library's own symbols, not the program's
  auto symbols = TcustomSymbols::createEmpty();
  symbols->FindOrAdd(5);   // emptied first, even when the file cannot be read
  EXPECT_FALSE(sym.loadfrom4(data->file("missing.qvstyles"), symbols.get(), false));
  EXPECT_EQ(symbols->count(), 0);
  symbols->FindOrAdd(5);
  EXPECT_FALSE(sym.loadfrom4(f, symbols.get(), false));   // true only when just reading symbols
  EXPECT_EQ(symbols->find(5), nullptr);
  TsymbolElements* blob = symbols->find(77);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->name, "Blob");
  ASSERT_EQ(blob->getcount(), 1);
  EXPECT_EQ(blob->getitem(0)->obType, elMetafile);
  EXPECT_EQ(blob->getitem(0)->emfDef, "M0");
  EXPECT_EQ(blob->getitem(0)->radius, 100);
  // a code the library's own symbols hold already is passed over unless standalone
  ASSERT_NE(sym.getSSS(), nullptr);
  sym.getSSS()->FindOrAdd(77);
  EXPECT_FALSE(sym.loadfrom4(f, symbols.get(), false));
  EXPECT_EQ(symbols->find(77), nullptr);
  EXPECT_FALSE(sym.loadfrom4(f, symbols.get(), true));
  EXPECT_NE(symbols->find(77), nullptr);
  // a "geo" file whose second byte is "v" is of the older kind
  TmicroLibrary geo(write("old.geo", "qv4\n" + text), nullptr);
  ASSERT_EQ(geo.getcount(), 8);
  EXPECT_EQ(geo.getItem(4)->name, "Hedge");
  // a section heading other than the exact "[styles]" opens nothing
  TmicroLibrary upper(write("upper.qvstyles", "[STYLES]\n10005.name=Track\n"), nullptr);
  EXPECT_EQ(upper.getcount(), 4);
  // a key without a "." is all key number: its line starts an entry of that number
  TmicroLibrary bare(write("bare.qvstyles", "[styles]\n10009=x\n20002.name=Gate\n"), nullptr);
  ASSERT_EQ(bare.getcount(), 6);
  EXPECT_EQ(bare.getItem(4)->obtype, obLine);
  EXPECT_EQ(bare.getItem(4)->uid, uidOffset(obLine) + 9);
  EXPECT_EQ(bare.getItem(5)->name, "Gate");
}

namespace {
// one record of an older binary style file, as the converter expects it
std::vector<uint8_t> stlRecord(const std::string& name) {
  std::vector<uint8_t> b(180, 0);
  b[0] = 0xED, b[1] = 0x3C;
  const int32_t size = 180;
  std::memcpy(&b[2], &size, 4);
  auto putShort = [&b](int at, const std::string& s) {
    b[at] = static_cast<uint8_t>(s.size());
    std::memcpy(&b[at + 1], s.data(), s.size());
  };
  putShort(6, name);
  putShort(77, "Arial");
  b[107] = 50;
  return b;
}
}  // namespace

TEST_F(MicroLibrary, BinaryStyleFilesConvertThroughATemporaryFile) {
  const std::string f = data->file("old.stl");
  {
    std::ofstream out(f, std::ios::binary);
    for (const char* n : {"Heath", "Moor"}) {
      const std::vector<uint8_t> r = stlRecord(n);
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
  }
  TmicroLibrary lib(f, nullptr);
  ASSERT_GT(lib.getcount(), 4);
  EXPECT_GE(lib.find("Heath", obPolygon), 4);
  EXPECT_GE(lib.find("Moor", obLine), 4);
  EXPECT_EQ(lib.fname, f);
  // the converted text is gone again
  TStringList left;
  EXPECT_FALSE(Tos::FileList(os->getTempDir(), "styles", left));
}

TEST_F(MicroLibrary, TextFilesOfWindowsBytesReadAsWindows1252) {
  const std::string f = write("w.styles", std::string("[0]\r\ntype=line\r\nuid=5\r\nname=Caf\xE9\r\n"));
  TmicroLibrary lib(f, nullptr);
  ASSERT_EQ(lib.getcount(), 5);
  EXPECT_EQ(lib.getItem(4)->name, "Caf\xC3\xA9");
}

// a path that is no regular file is not opened to be probed: a named pipe would wait for a
// writer for ever
TEST_F(MicroLibrary, GeoVersionProbesOnlyRegularFiles) {
  const std::string pipe = data->file("styles.geo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(TmicroLibrary::geoVersion(pipe), 5);
  const std::string v4 = data->file("four.geo");
  {
    std::ofstream out(v4, std::ios::binary);
    out << "xv";
  }
  EXPECT_EQ(TmicroLibrary::geoVersion(v4), 4);
  EXPECT_EQ(TmicroLibrary::geoVersion(data->file("")), 5);   // the folder
}
