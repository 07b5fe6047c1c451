// Style sets: the file, ids, editing by key, resolution through "based on", selection, macros.
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sstream>

namespace {

std::string writeText(const TempFolder& dir, const std::string& name, const std::string& text) {
  std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string line(Tstylesetrec& set, const std::string& id, const std::string& key) {
  int i = set.IndexOfId(id);
  return i < 0 ? "<none>" : Tos::ReadS(set.getrec(i)->a(), key, "<missing>");
}

const char* kSet =
    "[styles]\n"
    "polygon style=0\nline style=10000\npoint style=20000\ntext style=30000\n"
    "0.type=polygon\n0.id=123456\n0.name=Wood\n0.fill.colour=255\n0.based on=1\n"
    "1.type=polygon\n1.id=223456\n1.name=Base\n1.fill.colour=65280\n1.fill.opacity=30\n1.based on=2\n"
    "2.type=polygon\n2.id=323456\n2.name=Root\n2.fill.opacity=90\n2.fill.type=dots\n2.category=land\n"
    "10000.type=line\n10000.id=423456\n10000.name=Road\n10000.line.width=0.5\n"
    "20000.type=point\n20000.id=523456\n20000.name=Post\n20000.data.height=1\n20000.caption.symbol.type=cross\n"
    "40000.type=symbol\n40000.id=623456\n40000.name=Mark\n";

}  // namespace

TEST(StyleSets, NewIdsPerTypeFromOneCounter) {
  TempFolder dir;
  TQVini ini(dir.file("empty.QVstyles"));
  Tstylesetrec set(&ini, true);
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(set.polystyleID, "0");
  EXPECT_EQ(set.textstyleID, "30000");
  EXPECT_EQ(set.filename(), dir.file("empty.QVstyles"));
  set.add(2);
  set.add(2);
  set.add(6);
  EXPECT_EQ((*set.list)[0], "10000");
  EXPECT_EQ((*set.list)[1], "10001");
  EXPECT_EQ((*set.list)[2], "2");
  for (int i = 0; i < 3; ++i) {
    uint32_t g = static_cast<uint32_t>(set.getrec(i)->globalUid);
    EXPECT_GE(g, 100000u);
    EXPECT_LE(g, 2000099999u);
  }
  set.changed = false;

  std::string path = writeText(dir, "two.QVstyles", "[styles]\n10000.type=line\n10001.type=line\n");
  Tstylesetrec loaded(path);
  loaded.add(2);
  EXPECT_EQ((*loaded.list)[2], "10002");
  EXPECT_EQ(loaded.lastNew, 3);
  loaded.changed = false;
}

TEST(StyleSets, SavedLoadedAndSavedAgainGivesTheSameBytes) {
  TempFolder dir;
  std::string path = writeText(dir, "a.QVstyles", kSet);
  std::string first = dir.file("first.QVstyles"), second = dir.file("second.QVstyles");
  {
    Tstylesetrec set(path);
    auto bm = std::make_unique<TrawBitmap24>();
    bm->setsize(3, 2);
    set.addBitmap("dot.bmp", std::move(bm));
    set.savetofile(first);
  }
  {
    Tstylesetrec set(first);
    EXPECT_EQ(set.bitmaps().count(), 1);
    set.savetofile(second);
    EXPECT_EQ(theStyleMan().percent(), 0);   // progress ends at 0 once the bitmaps are written
    set.changed = false;                     // changed by its loading: not written back over first
  }
  EXPECT_EQ(readText(first), readText(second));
  std::string text = readText(first);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_NE(text.find("[styles]\npolygon style=0\nline style=10000\npoint style=20000\ntext style=30000\n0.type=polygon\n0.id=123456\n0.name=Wood\n"), std::string::npos);
  size_t hex = text.find("dot.bmp=424D");   // "BM", upper-case hexadecimal
  {
    // a bitmap of the empty name is read like any other
    std::string unnamed = text;
    unnamed.replace(unnamed.find("dot.bmp="), 8, "=");
    Tstylesetrec set(writeText(dir, "u.QVstyles", unnamed));
    ASSERT_EQ(set.bitmaps().count(), 1);
    EXPECT_EQ(set.bitmaps()[0], "");
  }
  EXPECT_NE(hex, std::string::npos);
}

TEST(StyleSets, LoadingRules) {
  TempFolder dir;
  std::string path = writeText(dir, "r.QVstyles",
                               "[styles]\nline style=10005\npoint style=20009\n"
                               "10003.type=line\n10003.name=A\n5.type=polygon\n10003.name=B\n"
                               "7.type=polygon\n7.id=abc\n8.type=polygon\n8.id=777777\n9.type=polygon\n9.id=777777\n"
                               "x y.type=polygon\n6.type=polygon\n6.id=-5\n");
  Tstylesetrec set(path);
  EXPECT_EQ(set.linestyleID, "10003");   // no line style 10005: the first line style
  EXPECT_EQ(set.pointstyleID, "20009");  // no point styles at all: kept as written
  EXPECT_EQ(set.count(), 8);
  EXPECT_EQ((*set.list)[2], "10003");    // a split id starts a second record
  EXPECT_EQ(set.IndexOfId("10003"), 0);
  EXPECT_EQ(line(set, "10003", "name"), "A");
  std::set<uint32_t> ids;
  for (int i = 0; i < set.count(); ++i) {
    uint32_t g = static_cast<uint32_t>(set.getrec(i)->globalUid);
    EXPECT_GE(g, 100000u) << i;   // letters and missing ids get random ones
    ids.insert(g);
  }
  EXPECT_EQ(ids.size(), 7u);   // a repeated global id is kept: styles 8 and 9 share 777777
  // a negative number is an integer too: stored as the unsigned global id it wraps to
  EXPECT_EQ(static_cast<uint32_t>(set.getrec(set.IndexOfId("6"))->globalUid), 4294967291u);
  EXPECT_EQ(set.getname(set.IndexOfId("x y")), "unclassified polygon");
  EXPECT_EQ(set.IndexOf(777777), set.IndexOfId("8"));
  // the previous id starts empty: lines of an empty id that come first start no record
  Tstylesetrec unnamed(writeText(dir, "u.QVstyles", "[styles]\n.type=line\n.name=Z\n1.type=polygon\n"));
  ASSERT_EQ(unnamed.count(), 1);
  EXPECT_EQ((*unnamed.list)[0], "1");
  EXPECT_EQ(unnamed.getrec(0)->obType, 6);
  unnamed.changed = false;
  set.setProperty("-10000.name", "N");   // a negative multiple of 10000 has no word of its own
  EXPECT_EQ(set.getname(set.IndexOfId("-10000")), "unclassified polygon");
  set.changed = false;

  Tstylesetrec full(writeText(dir, "f.QVstyles", kSet));
  EXPECT_EQ(full.getname(full.IndexOfId("20000")), "unclassified point");
  EXPECT_EQ(full.getname(full.IndexOfId("1")), "Base");
  EXPECT_EQ(full.customFields->count(), 1);
  EXPECT_EQ((*full.customFields)[0], "height");
  EXPECT_EQ(full.StylesWithCapSymbols().indexOf("20000"), 0);
  EXPECT_EQ(full.IndexOf(99999), -1);
  EXPECT_EQ(full.IndexOf(2), full.IndexOfId("2"));
  EXPECT_EQ(full.IndexOf(223456), full.IndexOfId("1"));
  EXPECT_EQ(full.getLine(), "Road");
  EXPECT_EQ(full.getText(), "unclassified text");

  // a copy is made of copies of the records: a symbol style keeps its global id, the others
  // have none until the copy is saved
  Tstylesetrec copy(nullptr, true);
  copy.assign(full);
  ASSERT_EQ(copy.count(), full.count());
  EXPECT_EQ(copy.getrec(copy.IndexOfId("1"))->globalUid, 0);
  EXPECT_EQ(copy.getrec(copy.IndexOfId("40000"))->globalUid, 623456);
  EXPECT_TRUE(copy.changed);
  // only a negative index resolves nothing; past the end the list's index error is raised
  Tstyledef d;
  EXPECT_FALSE(full.getStyleDef(d, -1, nullptr));
  EXPECT_THROW(full.getStyleDef(d, full.count(), nullptr), std::out_of_range);
  full.changed = false;
}

// A set of many styles whose global ids repeat or are missing, with repeated data fields and
// caption symbols: what is loaded is what a plain reading of the rules gives. Each style keeps
// the global id it was written with; the others get fresh ids that no style had; fields and
// caption styles are listed once, in order of first mention.
TEST(StyleSets, ManyStylesWithRepeatedIdsLoadAsThePlainRulesSay) {
  TempFolder dir;
  const int n = 3000;
  std::string text = "[styles]\n";
  std::vector<uint32_t> written(n, 0);
  std::vector<std::string> fields, captions;
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    text += id + ".type=polygon\n" + id + ".name=s" + id + "\n";
    if (i % 3 == 0) written[i] = 100000 + static_cast<uint32_t>(i / 7);   // repeats among neighbours
    if (i % 3 == 2) written[i] = 5;                                       // one small id for many
    if (written[i]) text += id + ".id=" + std::to_string(written[i]) + "\n";
    const std::string field = "f" + std::to_string(i % 50);
    text += id + ".data." + field + "=1\n";
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    if (i % 4 == 0) {
      text += id + ".caption.symbol.type=cross\n";
      captions.push_back(id);
    }
  }
  Tstylesetrec set(writeText(dir, "many.QVstyles", text));
  ASSERT_EQ(set.count(), n);
  // each record keeps the global id written for it, repeated or not; those without one get a
  // fresh one that no record has
  std::set<uint32_t> given, inFile(written.begin(), written.end());
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ((*set.list)[i], std::to_string(i));
    const uint32_t g = static_cast<uint32_t>(set.getrec(i)->globalUid);
    if (written[i] != 0) {
      EXPECT_EQ(g, written[i]);
    } else {
      EXPECT_GE(g, 100000u);
      EXPECT_LE(g, 2000099999u);
      EXPECT_EQ(inFile.count(g), 0u);
      EXPECT_TRUE(given.insert(g).second);
    }
  }
  ASSERT_EQ(set.customFields->count(), static_cast<int>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ((*set.customFields)[static_cast<int>(i)], fields[i]);
  const TStringList& withCaptions = set.StylesWithCapSymbols();
  ASSERT_EQ(withCaptions.count(), static_cast<int>(captions.size()));
  for (size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(withCaptions[static_cast<int>(i)], captions[i]);
}

TEST(StyleSets, BadBitmapsAndMissingFiles) {
  TempFolder dir;
  std::string path = writeText(dir, "b.QVstyles",
                               "[styles]\n0.type=polygon\n\n[bitmaps]\nodd=424D0\nnothex=zz\nnotbmp=00112233\nempty=\n");
  Tstylesetrec set(path);
  EXPECT_EQ(set.count(), 1);
  // every entry with bytes is read into a bitmap and kept, even when the bytes are no picture
  ASSERT_EQ(set.bitmaps().count(), 3);
  EXPECT_EQ(set.bitmaps().indexOf("empty"), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TrawBitmap24*>(set.bitmaps().objects(i))->width(), 0);
  set.changed = false;
  TQVini none(dir.file("missing.QVstyles"));
  Tstylesetrec empty(&none, true);
  EXPECT_EQ(empty.count(), 0);
  Tstylesetrec nothing(nullptr);
  EXPECT_EQ(nothing.count(), 0);
}

TEST(StyleSets, SaveToListWritesIdsOfSymbolsOnly) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "l.QVstyles", kSet));
  TStringList lines;
  set.savetolist(lines);
  EXPECT_EQ(lines.indexOf("40000.id=623456"), lines.indexOf("40000.type=symbol") + 1);
  EXPECT_EQ(lines.indexOf("0.id=123456"), -1);
  EXPECT_EQ(lines[lines.count() - 1], "");
  EXPECT_FALSE(set.changed);
}

TEST(StyleSets, BasedOnChainsAreTakenNearestFirstAndLoopsEnd) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "c.QVstyles", kSet));
  Tstyledef def;
  ASSERT_TRUE(set.getStyleDef(def, 6, "Wood"));
  EXPECT_EQ(def.uid, "0");
  EXPECT_EQ(def.basedon, "1");
  ASSERT_NE(def.Fill, nullptr);
  EXPECT_EQ(def.Fill->colour, 255);       // its own line
  EXPECT_EQ(def.Fill->opacity, 30);       // the nearest base
  EXPECT_EQ(def.Fill->filltype, TstyleMan::FillCode("dots"));   // the base's base
  TStringList mods;
  mods.add("fill.opacity=5");
  ASSERT_TRUE(set.getStyleDef(def, 6, "Wood", &mods));
  EXPECT_EQ(def.Fill->opacity, 5);
  EXPECT_FALSE(set.getStyleDef(def, 6, "Nothing", nullptr));
  EXPECT_EQ(def.Fill->opacity, 5);   // untouched
  EXPECT_TRUE(set.getStyleDef(def, 6, "Nothing", true));
  EXPECT_EQ(def.name, "Nothing");

  // a loop of two, and a second fill naming another style by its id
  set.setProperty("2.based on", "0");
  ASSERT_TRUE(set.getStyleDef(def, 6, "Root"));
  EXPECT_EQ(def.Fill->colour, 255);   // from style 0, reached once
  set.setProperty("2.based on", "");
  set.setProperty("1.fill.second fill", "2");
  ASSERT_TRUE(set.getStyleDef(def, 6, "Base"));
  ASSERT_NE(def.Fill->secondSD, nullptr);
  EXPECT_EQ(def.Fill->secondSD->uid, "2");
  // a loop whose links both name their bases by global id ends too
  set.setProperty("0.based on", "223456");
  set.setProperty("1.based on", "123456");
  ASSERT_TRUE(set.getStyleDef(def, 6, "Wood"));
  EXPECT_EQ(def.Fill->opacity, 30);   // from style 1, reached once
  set.changed = false;
}

TEST(StyleSets, SelectionFiltersAndSorts) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "s.QVstyles", kSet));
  set.setProperty("1.hide in legends", "No");
  EXPECT_FALSE(set.select({17}, true, false, false, false, "", ""));
  EXPECT_TRUE(set.select({6, 2}, false, false, false, false, "", ""));
  EXPECT_EQ(set.selection, (std::vector<int>{0, 2, 3}));   // "No" is not "no"
  EXPECT_TRUE(set.select({6, 2, 1}, true, true, false, true, "", ""));
  EXPECT_EQ(set.selection, (std::vector<int>{1, 2, 0, 3, 4}));   // polygons by name, then the line, the point
  EXPECT_TRUE(set.select({6}, false, false, false, true, "*oo", ""));
  EXPECT_EQ(set.selection, (std::vector<int>{0, 2}));   // a filter alone keeps the list order
  EXPECT_TRUE(set.select({6, 2, 1, 17}, false, false, false, true, "", "*000"));
  EXPECT_EQ(set.selection.size(), 3u);
  EXPECT_FALSE(set.select({300}, false, false, false, true, "", ""));
  set.changed = false;
}

TEST(StyleSets, EditingByKeyAndTypeSelectors) {
  TempFolder dir;
  std::string path = writeText(dir, "e.QVstyles",
                               "[styles]\n10000.type=line\n10001.type=line\n10005.type=line\n10006.type=line\n"
                               "0.type=polygon\n3.type=polygon\n");
  Tstylesetrec set(path);
  set.setProperty("line,1,5.line.width", "0.5");
  EXPECT_EQ(line(set, "10000", "line.width"), "<missing>");
  EXPECT_EQ(line(set, "10001", "line.width"), "0.5");
  EXPECT_EQ(line(set, "10005", "line.width"), "0.5");
  EXPECT_EQ(line(set, "10006", "line.width"), "<missing>");
  set.setProperty("chart.name", "x");
  EXPECT_EQ(set.count(), 6);
  set.setProperty("options.descending", "yes");   // no style "options": a polygon selector
  EXPECT_EQ(line(set, "0", "descending"), "yes");
  EXPECT_EQ(line(set, "3", "descending"), "yes");
  EXPECT_FALSE(set.sortDescending());
  set.setSortDescending(true);
  EXPECT_TRUE(set.sortDescending());
  set.setProperty("polygon.category", "c");   // the id "options" is no number: it counts as 0
  EXPECT_EQ(line(set, "options", "category"), "c");
  EXPECT_EQ(line(set, "3", "category"), "c");

  set.setProperty("20007.name", "P");
  EXPECT_EQ(set.getrec(set.IndexOfId("20007"))->obType, 1);
  set.setProperty("20007.name", "Q");
  EXPECT_EQ(set.getrec(set.IndexOfId("20007"))->a().count(), 1);
  set.setProperty("20007.name", "");
  EXPECT_EQ(line(set, "20007", "name"), "<missing>");
  set.setProperty("20007.type", "text");
  EXPECT_EQ(set.getrec(set.IndexOfId("20007"))->obType, 20);
  set.setProperty("20007.", "x");
  EXPECT_EQ(set.IndexOfId("20007"), -1);
  EXPECT_TRUE(set.changed);
  set.changed = false;

  // a type is no line of a style: editing it leaves `changed` as it was
  {
    Tstylesetrec typed(path);
    typed.changed = false;
    typed.setProperty("3.type", "line");
    EXPECT_EQ(typed.getrec(typed.IndexOfId("3"))->obType, 2);
    EXPECT_FALSE(typed.changed);
  }
  Tstylesetrec back(path);
  EXPECT_EQ(back.getrec(back.IndexOfId("3"))->obType, 6);
  back.changed = false;
}

TEST(StyleSets, AddingRecordsRenamesOrReplaces) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "n.QVstyles", kSet));
  auto* r = new Tstylerec(nullptr);
  r->obType = 6;
  r->setLine("name", "Wood");
  r->globalUid = 123456;   // taken by style 0
  set.add(r, false);
  EXPECT_EQ(Tos::ReadS(r->a(), "name", ""), "Wood (1)");
  EXPECT_NE(static_cast<uint32_t>(r->globalUid), 123456u);
  auto* s = new Tstylerec(nullptr);
  s->obType = 6;
  s->setLine("name", "Base");
  int before = set.count();
  set.add(s, true);
  EXPECT_EQ(set.count(), before);
  EXPECT_EQ(set.getrec(set.IndexOfId("1")), s);
  // an added record gets a new global id even when its own is free
  auto* t = new Tstylerec(nullptr);
  t->obType = 2;
  t->globalUid = 777777;
  set.add(t, false);
  EXPECT_NE(static_cast<uint32_t>(t->globalUid), 777777u);
  EXPECT_GE(static_cast<uint32_t>(t->globalUid), 100000u);
  // a style without a name line has the empty name
  EXPECT_EQ(set.IndexOf(2, ""), set.IndexOf(t));
  set.changed = false;
  // a record made for the set reports its changes to it before it is added
  Tstylerec own(&set);
  own.setLine("name", "Loose");
  EXPECT_TRUE(set.changed);
  set.changed = false;
}

TEST(StyleSets, ChangedSetsSaveWhenFreedAndOtherSetsOfTheFileReload) {
  TempFolder dir;
  std::string path = writeText(dir, "m.QVstyles", kSet);
  Tstylesetrec watcher(path);
  {
    Tstylesetrec set(path);
    set.setProperty("10000.name", "Lane");
  }
  EXPECT_NE(readText(path).find("10000.name=Lane"), std::string::npos);
  // loading fills the list, which is a change: a set only read is written back when freed,
  // here with the global id its style was given
  const std::string plain = writeText(dir, "plain.QVstyles", "[styles]\n5.type=polygon\n5.name=P\n");
  {
    Tstylesetrec reader(plain);
    EXPECT_TRUE(reader.changed);
  }
  EXPECT_NE(readText(plain).find("5.id="), std::string::npos);

  TStringList macro;
  macro.add("filename=" + path);
  macro.add("30002.name=Note");
  macro.add("30002.type=text");
  macro.add("30002.id=5");
  macro.add("30003=30002");
  macro.add("10000=10000");   // a style copied onto itself keeps its lines
  macro.add("30004=30009");
  macro.add("0=delete");
  TStringList ignored;
  ignored.add("filename=" + path);
  ignored.add("0=delete");
  theStyleMan().styleSetMan->Macro(191, ignored);
  theStyleMan().styleSetMan->Macro(192, macro);
  EXPECT_EQ(watcher.IndexOfId("0"), -1);   // reloaded after the macro closed the file
  ASSERT_GE(watcher.IndexOfId("30003"), 0);
  EXPECT_EQ(line(watcher, "30003", "name"), "Note");
  EXPECT_EQ(watcher.getrec(watcher.IndexOfId("30002"))->obType, 20);
  EXPECT_EQ(watcher.IndexOfId("30004"), -1);
  EXPECT_EQ(line(watcher, "10000", "name"), "Lane");
  EXPECT_EQ(theStyleMan().styleSetMan->ssr, nullptr);

  TStringList reset;
  reset.add("filename=" + path);
  reset.add("30002.name=default");
  theStyleMan().styleSetMan->Macro(192, reset);
  EXPECT_EQ(line(watcher, "30002", "name"), "<missing>");
}

TEST(StyleSets, BitmapSymbolsShowTheSetsBitmapsAndReloadingReadsThemAgain) {
  TempFolder dir;
  std::string path = dir.file("bm.QVstyles");
  {
    TQVini ini(path);
    Tstylesetrec set(&ini, true);
    set.add(1)->setLine("name", "P");
    auto bm = std::make_unique<TrawBitmap24>();
    bm->setsize(4, 4);
    set.addBitmap("pic", std::move(bm));
    set.savetofile(path);
  }
  Tstylesetrec set(path);
  ASSERT_EQ(set.bitmaps().count(), 1);
  auto* held = static_cast<TrawBitmap24*>(set.bitmaps().objects(0));
  set.setProperty("20000.symbol.type", "bitmap");
  set.setProperty("20000.symbol.filename", "pic");
  Tstyledef def;
  ASSERT_TRUE(set.getStyleDef(def, 1, "P"));
  ASSERT_NE(def.Symbol, nullptr);
  EXPECT_EQ(def.Symbol->bm, held);   // a bitmap symbol shows the set's bitmap
  // a bitmap kept under the symbol's own name is the one it shows
  auto named = std::make_unique<TrawBitmap24>();
  named->setsize(2, 2);
  TrawBitmap24* byName = named.get();
  set.addBitmap("bitmap", std::move(named));
  Tstyledef def2;
  ASSERT_TRUE(set.getStyleDef(def2, 1, "P"));
  ASSERT_NE(def2.Symbol, nullptr);
  EXPECT_EQ(def2.Symbol->bm, byName);
  set.changed = false;
  set.reload();   // the bitmaps are freed and read again from the file
  ASSERT_EQ(set.bitmaps().count(), 1);
  EXPECT_EQ(static_cast<TrawBitmap24*>(set.bitmaps().objects(0))->width(), 4);
  EXPECT_FALSE(set.changed);
}

TEST(StyleSets, ApplyMakesTheDefinitionCurrentAndFreeingItResetsTheManager) {
  TempFolder dir;
  {
    Tstylesetrec set(writeText(dir, "ap.QVstyles", kSet));
    Tstyledef& d = set.apply(6, set.IndexOfId("0"));
    EXPECT_EQ(theStyleMan().fstyleDef, &d);
    EXPECT_EQ(d.name, "Wood");
    EXPECT_EQ(d.Fill->opacity, 30);
    EXPECT_EQ(set.lastIndex, 0);
    d.name = "Forest";
    EXPECT_TRUE(set.update(d));
    EXPECT_EQ(line(set, "0", "name"), "Forest");
    set.changed = false;
  }
  EXPECT_EQ(theStyleMan().fstyleDef, theStyleMan().defStyleDef.get());
}

TEST(StyleSets, TheDefaultSetHoldsTheMapStylesAndSavesAsItIsStored) {
  TempFolder dir;
  Tstylesetrec set(std::string{});
  ASSERT_FALSE(defaultStyleFile().empty());
  EXPECT_EQ(set.filename(), "");   // loaded without a name: never saved back
  for (const char* name : {"woodland", "water"}) EXPECT_GE(set.IndexOf(6, name), 0) << name;
  for (const char* name : {"road", "track", "boundary"}) EXPECT_GE(set.IndexOf(2, name), 0) << name;
  EXPECT_EQ(set.getPoly(), "default polygon");
  EXPECT_EQ(set.getLine(), "default line");
  EXPECT_EQ(set.getPoint(), "default point");
  EXPECT_EQ(set.getText(), "default text");
  Tstyledef def;
  ASSERT_TRUE(set.getStyleDef(def, 2, "road"));
  EXPECT_TRUE(def.Line->base->withBackLine);
  set.savetofile(dir.file("copy.QVstyles"));
  EXPECT_EQ(readText(dir.file("copy.QVstyles")), readText(defaultStyleFile()));
}

// Styles reordered, renamed and applied: the moves stop at the ends, a swap by record finds
// both, the set's own definition takes the record resolved through its bases and becomes the
// style manager's, and clearing goes back to what the file holds.
TEST(StyleSets, ReorderedRenamedAppliedAndCleared) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "o.QVstyles", kSet));
  auto ids = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < set.count(); ++i) v.push_back(set.getrec(i)->uid);
    return v;
  };
  const std::vector<std::string> start = ids();
  ASSERT_GE(start.size(), 4u);
  set.changed = false;
  set.moveup(0);
  EXPECT_EQ(ids()[1], start[0]);
  EXPECT_TRUE(set.changed);
  set.movedown(1);
  EXPECT_EQ(ids(), start);
  set.movedown(0);                      // at the start: stays
  set.moveup(set.count() - 1);          // at the end: stays
  EXPECT_EQ(ids(), start);
  set.swap(set.getrec(0), set.getrec(2));
  EXPECT_EQ(ids()[0], start[2]);
  EXPECT_EQ(ids()[2], start[0]);
  set.swap(0, 2);
  EXPECT_EQ(ids(), start);

  EXPECT_TRUE(set.ContainsType(6));
  EXPECT_TRUE(set.ContainsType(2));
  EXPECT_FALSE(set.ContainsType(20));
  const int wood = set.IndexOfId("0");
  set.setName(wood, "Old wood");
  EXPECT_EQ(line(set, "0", "name"), "Old wood");

  Tstyledef& def = set.apply(set.getrec(wood));
  EXPECT_EQ(&def, set.sd.get());
  EXPECT_EQ(def.name, "Old wood");
  EXPECT_EQ(def.basedon, "1");
  ASSERT_NE(def.Fill, nullptr);
  EXPECT_EQ(def.Fill->opacity, 30);   // from its base
  EXPECT_EQ(theStyleMan().fstyleDef, &def);
  theStyleMan().setStyleDef(nullptr);

  set.clear();
  EXPECT_FALSE(set.changed);
  EXPECT_EQ(line(set, "0", "name"), "Wood");
  EXPECT_EQ(ids(), start);
}
