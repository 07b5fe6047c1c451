// The style manager over style sets: lookup, based-on rules, renaming, copying, CSV tables.
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "gdal_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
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

const char* kChain =
    "[styles]\n"
    "1.type=polygon\n1.name=A\n1.based on=2\n"
    "2.type=polygon\n2.name=B\n2.based on=3\n"
    "3.type=polygon\n3.name=C\n"
    "4.type=polygon\n4.name=D\n4.based on=5\n"
    "5.type=polygon\n5.name=E\n5.based on=4\n"
    "6.type=polygon\n6.name=F\n6.based on=4\n"
    "10000.type=line\n10000.name=L\n10000.symbol.type=Flag\n"
    "40000.type=symbol\n40000.name=Flag\n";

}  // namespace

TEST(StyleLookup, BasedOnRulesEndOnLoopsThatMissTheStyle) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "c.QVstyles", kChain));
  TstyleMan& sm = theStyleMan();
  EXPECT_FALSE(sm.CanBeBasedOn(&set, 6, "3", "1"));   // 1 leads back to 3
  EXPECT_TRUE(sm.CanBeBasedOn(&set, 6, "1", "3"));
  EXPECT_FALSE(sm.CanBeBasedOn(&set, 6, "1", "1"));
  EXPECT_FALSE(sm.CanBeBasedOn(&set, 6, "9", "1"));
  EXPECT_FALSE(sm.CanBeBasedOn(&set, 6, "1", "77"));
  EXPECT_TRUE(sm.CanBeBasedOn(&set, 6, "3", "6"));    // 6 runs into the loop of 4 and 5
  TStringList allowed;
  sm.getAllowableBasedOn(&set, "3", allowed);
  std::vector<std::string> ids;
  for (int i = 0; i < allowed.count(); ++i) ids.push_back(allowed[i]);
  // not 1, whose base 2 is based on 3; 2 itself is offered: the walk reads the values of the
  // styles it finds, and 3 is based on nothing
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "4", "5", "6"}));
  sm.getAllowableBasedOn(&set, "99", allowed);
  EXPECT_EQ(allowed.count(), 0);
  set.changed = false;
}

TEST(StyleLookup, LookupsRenamingAndSecondFillsByName) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "l.QVstyles", kChain));
  TstyleMan& sm = theStyleMan();
  Tstyledef def;
  EXPECT_TRUE(sm.styleExists(&set, 6, "1"));
  EXPECT_FALSE(sm.styleExists(&set, 2, "1"));
  sm.quickGetStyle(&set, 12345, def);
  EXPECT_EQ(def.uid, "1");   // no such key: the first style
  sm.quickGetStyle(&set, 3, def);
  EXPECT_EQ(def.name, "C");
  EXPECT_TRUE(sm.getNewStyle(&set, "Z", 6, def));
  EXPECT_EQ(def.name, "Z");
  sm.setProperty(&set, "6", "based on", "C");       // a base named, of the renamed style's type
  sm.setProperty(&set, "10000", "based on", "C");   // the same name on a line style
  EXPECT_TRUE(sm.RenameStyle(&set, 6, "C", "Cee"));
  auto baseOf = [&set](const char* key) { return Tos::ReadS(set.getrec(set.IndexOfId(key))->a(), "based on", ""); };
  EXPECT_EQ(baseOf("6"), "Cee");
  EXPECT_EQ(baseOf("10000"), "C");
  EXPECT_EQ(baseOf("2"), "3");   // a base given by its key is not a name
  EXPECT_EQ(baseOf("3"), "");    // no line is added where the style had none
  EXPECT_FALSE(sm.RenameStyle(&set, 6, "A", "B"));
  EXPECT_FALSE(sm.RenameStyle(&set, 6, "nobody", "Q"));
  sm.setProperty(&set, 6, "Cee", "priority", "7");
  EXPECT_EQ(sm.GetPriority(&set, "Cee", 6), 7);
  EXPECT_EQ(sm.GetPriority(&set, "nobody", 6), 0);

  sm.setProperty(&set, "3", "fill.second fill", "D");   // a second fill by style name
  ASSERT_TRUE(sm.getStyle(&set, "Cee", 6, def));
  ASSERT_NE(def.Fill, nullptr);
  EXPECT_EQ(def.Fill->secondfill, "D");
  ASSERT_NE(def.Fill->secondSD, nullptr);
  EXPECT_EQ(def.Fill->secondSD->uid, "4");

  const int before = set.count();
  sm.deleteStyle(&set, 6, "F");
  EXPECT_EQ(set.IndexOf(6, "F"), -1);
  EXPECT_EQ(set.count(), before - 1);
  EXPECT_THROW(sm.deleteStyle(&set, 6, "F"), std::out_of_range);   // no longer there: the list's index error
  EXPECT_EQ(set.count(), before - 1);
  Tstylerec* range = sm.addRange("range", &set, "name=R\nfield=height");
  EXPECT_EQ(range->obType, 14);
  EXPECT_EQ((*set.list)[set.IndexOf(range)], "50000");
  set.changed = false;
}

// The lookup forms: lines given for one drawing win over the style's own, the new-style flag
// picks the form that makes a style up, a key finds the style of its type named like it, and
// a default definition keeps nothing of the style it held.
TEST(StyleLookup, LookupFormsModifiersAndDefaults) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "f.QVstyles", kChain));
  TstyleMan& sm = theStyleMan();
  sm.setProperty(&set, "1", "priority", "4");
  TStringList mods;
  mods.add("priority=9");
  Tstyledef def;
  ASSERT_TRUE(sm.getStyle(&set, "A", 6, def, &mods));
  EXPECT_EQ(sm.getProperty(def, "priority"), "9");
  ASSERT_TRUE(sm.getStyle(&set, "A", def, nullptr, 6, false));
  EXPECT_EQ(sm.getProperty(def, "priority"), "4");
  EXPECT_FALSE(sm.getStyle(&set, "nobody", def, nullptr, 6, false));
  EXPECT_EQ(def.name, "A");   // left as it was
  EXPECT_TRUE(sm.getStyle(&set, "nobody", def, &mods, 6, true));
  EXPECT_EQ(def.name, "nobody");
  EXPECT_EQ(def.obType, 6);
  sm.quickGetStyle(&set, "B", 6, def);
  EXPECT_EQ(def.uid, "2");

  EXPECT_FALSE(sm.getStyle(&set, "77", def));
  EXPECT_FALSE(sm.getStyle(&set, "2", def));   // style 2 is named "B", not "2"
  sm.setProperty(&set, "3", "name", "3");
  ASSERT_TRUE(sm.getStyle(&set, "3", def));
  EXPECT_EQ(def.uid, "3");

  TStringList lines;
  lines.add("stale");
  sm.getTypeList(2, &set, lines);
  ASSERT_EQ(lines.count(), 1);
  EXPECT_EQ(lines[0], "10000");
  EXPECT_EQ(lines.objects(0), set.getrec(set.IndexOfId("10000")));
  sm.getTypeList(std::vector<int32_t>{6, 17}, &set, lines);
  EXPECT_EQ(lines.count(), 7);

  ASSERT_TRUE(sm.getStyle(&set, "A", 6, def, &mods));
  sm.getDefaultStyle(2, def);
  EXPECT_EQ(def.obType, 2);
  EXPECT_EQ(def.name, "");
  EXPECT_EQ(def.thisdef->count(), 0);
  EXPECT_EQ(sm.getProperty(def, "priority"), "0");
  set.changed = false;

  // a style found by type and name takes the line itself, also when an earlier style has its id
  Tstylesetrec twice(writeText(dir, "twice.QVstyles", "[styles]\n7.type=polygon\n7.name=P\n8.type=polygon\n8.name=Q\n"
                                                      "7.type=line\n7.name=L\n"));
  ASSERT_EQ(twice.count(), 3);
  sm.setProperty(&twice, 2, "L", "width", "3");
  EXPECT_EQ(Tos::ReadS(twice.getrec(2)->a(), "width", ""), "3");
  EXPECT_EQ(Tos::ReadS(twice.getrec(0)->a(), "width", ""), "");
  twice.changed = false;
}

TEST(StyleLookup, CopyingStylesBringsTheirSymbols) {
  TempFolder dir;
  Tstylesetrec source(writeText(dir, "s.QVstyles", kChain));
  TQVini ini(dir.file("t.QVstyles"));
  Tstylesetrec target(&ini, true);
  TStringList keys;
  keys.add("10000");
  theStyleMan().Importstyles(&source, &target, keys, false);
  ASSERT_EQ(target.count(), 2);
  EXPECT_EQ(target.getrec(1)->obType, 17);
  EXPECT_EQ(Tos::ReadS(target.getrec(1)->a(), "name", ""), "Flag");
  target.changed = false;
  source.changed = false;
}

TEST(StyleLookup, CsvTablesRoundTrip) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "v.QVstyles",
                             "[styles]\n0.type=polygon\n0.name=Wood land\n0.based on=3\n"
                             "10000.type=line\n10000.name=Lane, old\n"));
  std::string csv = dir.file("t.csv");
  theStyleMan().ExportStyles(&set, csv);
  std::string text = readText(csv);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "id,type,\"based on\",name");
  EXPECT_NE(text.find("10000,line,,\"Lane, old\"\r\n"), std::string::npos);

  TQVini ini(dir.file("back.QVstyles"));
  Tstylesetrec back(&ini, true);
  ASSERT_TRUE(theStyleMan().importStyles(csv, &back));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ((*back.list)[1], "10000");
  EXPECT_EQ(back.getrec(1)->obType, 2);
  EXPECT_EQ(Tos::ReadS(back.getrec(0)->a(), "name", ""), "Wood land");
  EXPECT_EQ(Tos::ReadS(back.getrec(0)->a(), "based on", ""), "3");
  EXPECT_EQ(Tos::ReadS(back.getrec(1)->a(), "name", ""), "Lane, old");

  // blanks around the header's fields are not part of them
  std::string spaced = writeText(dir, "spaced.csv", "id, type ,name\r\n7, polygon,Copse\r\n");
  ASSERT_TRUE(theStyleMan().importStyles(spaced, &back));
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back.getrec(0)->obType, 6);
  EXPECT_EQ(Tos::ReadS(back.getrec(0)->a(), "name", ""), "Copse");

  std::string swapped = writeText(dir, "bad.csv", "type,id\r\npolygon,0\r\n");
  EXPECT_FALSE(theStyleMan().importStyles(swapped, &back));
  EXPECT_EQ(back.count(), 0);
  std::string shortLine = writeText(dir, "short.csv", "id,type,name\r\n0,polygon,A\r\n1,polygon\r\n2,polygon,C\r\n");
  EXPECT_FALSE(theStyleMan().importStyles(shortLine, &back));
  EXPECT_EQ(back.count(), 1);
  back.changed = false;
}

// A column is named by the text before "=": a line without "=" gives an empty column, which reads
// back as nothing; blanks before "=" are not part of the name, so the value is not lost.
TEST(StyleLookup, CsvTablesGiveLinesWithoutANameAnEmptyColumn) {
  TempFolder dir;
  TQVini ini(dir.file("s.QVstyles"));
  Tstylesetrec set(&ini, true);
  Tstylerec* r = set.addId("4", 6);
  TStringList a;
  a.add("type=polygon");
  a.add("a loose note");
  a.add("name=Copse");
  a.add("kind =old");
  r->assignLines(a);
  const std::string csv = dir.file("t.csv");
  theStyleMan().ExportStyles(&set, csv);
  const std::string text = readText(csv);
  EXPECT_EQ(text, "id,type,,kind,name\r\n4,polygon,,old,Copse\r\n");
  TQVini backIni(dir.file("back.QVstyles"));
  Tstylesetrec back(&backIni, true);
  ASSERT_TRUE(theStyleMan().importStyles(csv, &back));
  ASSERT_EQ(back.count(), 1);
  const TStringList& lines = back.getrec(0)->a();
  for (int i = 0; i < lines.count(); ++i) EXPECT_NE(lines[i].find('='), 0u) << lines[i];
  EXPECT_EQ(Tos::ReadS(lines, "name", ""), "Copse");
  EXPECT_EQ(Tos::ReadS(lines, "kind", ""), "old");
  set.changed = false;
  back.changed = false;
}

// Names and values with commas and quotes go out quoted with their quotes doubled, come back
// whole, and read as the same fields in Python's csv module.
TEST(StyleLookup, CsvTablesKeepQuotesAndCommasAsPythonReadsThem) {
  const std::vector<std::string> names = {"Lane, old", "the \"Oak\" wood", "\"quoted\"", "a,\"b\",c", "Ŵyŵ €", "plain"};
  TempFolder dir;
  TQVini ini(dir.file("s.QVstyles"));
  Tstylesetrec set(&ini, true);
  for (size_t i = 0; i < names.size(); ++i) {
    Tstylerec* r = set.addId(std::to_string(10000 + i), 2);
    TStringList a;
    a.add("type=line");
    a.add("name=" + names[i]);
    a.add("note=" + names[names.size() - 1 - i]);
    r->assignLines(a);
  }
  const std::string csv = dir.file("t.csv");
  theStyleMan().ExportStyles(&set, csv);
  TQVini backIni(dir.file("back.QVstyles"));
  Tstylesetrec back(&backIni, true);
  ASSERT_TRUE(theStyleMan().importStyles(csv, &back));
  ASSERT_EQ(back.count(), int(names.size()));
  const auto records = havePython() ? pythonCsvRecords(csv) : std::vector<std::vector<std::string>>{};
  if (havePython()) {
    ASSERT_EQ(records.size(), names.size() + 1) << readText(csv);
    EXPECT_EQ(records[0], (std::vector<std::string>{"id", "type", "name", "note"}));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string note = names[names.size() - 1 - i];
    EXPECT_EQ(Tos::ReadS(back.getrec(int(i))->a(), "name", ""), names[i]);
    EXPECT_EQ(Tos::ReadS(back.getrec(int(i))->a(), "note", ""), note);
    if (havePython()) {
      EXPECT_EQ(records[i + 1], (std::vector<std::string>{std::to_string(10000 + i), "line", names[i], note}));
    }
  }
  set.changed = back.changed = false;
}

TEST(StyleLookup, DefaultStylesWithoutAnyDefaultFile) {
  TempFolder dir;
  std::string kept = os->resourcedir;
  os->resourcedir = dir.path();
  TQVini ini(dir.file("d.ini"));
  theStyleMan().SaveDefaultStyles(ini);
  os->resourcedir = kept;
  TStringList* styles = ini.getSection("styles");
  ASSERT_NE(styles, nullptr);
  EXPECT_EQ(styles->count(), 2);
  EXPECT_EQ(ini.readString("styles", "type", ""), "text");
  EXPECT_EQ(ini.readString("styles", "name", ""), "default text");
  ini.changed = false;
}

// The installed default styles are read from the program's resource folder
TEST(StyleLookup, DefaultStylesComeFromTheInstalledFile) {
  TempFolder dir;
  writeText(dir, "default styles.QVstyles", "[styles]\nwood=polygon,green\nlane=line,black\n");
  std::string kept = os->resourcedir;
  os->resourcedir = dir.path();
  TQVini ini(dir.file("d.ini"));
  theStyleMan().SaveDefaultStyles(ini);
  os->resourcedir = kept;
  EXPECT_EQ(ini.readString("styles", "wood", ""), "polygon,green");
  EXPECT_EQ(ini.readString("styles", "lane", ""), "line,black");
  EXPECT_EQ(ini.readString("styles", "type", ""), "");
  ini.changed = false;
}

// Listing a set, copying it, and the file forms of the CSV exchange and of saving a part of a set.
TEST(StyleLookup, ListsCopiesAndFileForms) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "l.QVstyles", kChain));
  TstyleMan& sm = theStyleMan();
  TStringList names;
  sm.getStyleList(&set, names);
  ASSERT_EQ(names.count(), 8);
  EXPECT_EQ(names[6], "L");
  EXPECT_EQ(reinterpret_cast<intptr_t>(names.objects(6)), 2);   // the object type rides along
  TStringList filtered;
  sm.getStyleList(&set, "L", filtered);   // the filter is not applied
  EXPECT_EQ(filtered.text(), names.text());
  TStringList keys;
  sm.getTypeList(std::vector<int32_t>{2, 17, 300}, &set, keys);
  ASSERT_EQ(keys.count(), 2);
  EXPECT_EQ(keys[0], "10000");
  EXPECT_EQ(keys[1], "40000");
  Tstyledef def;
  // by key: the key names the object type, then the key text is looked up as a name of that type
  EXPECT_FALSE(sm.getStyle(&set, "10000", def));   // the line style keyed 10000 is named L
  EXPECT_FALSE(sm.getStyle(&set, "77", def));
  Tstylesetrec named(writeText(dir, "n.QVstyles", "[styles]\n3.type=line\n3.name=3\n"));
  ASSERT_TRUE(sm.getStyle(&named, "3", def));
  EXPECT_EQ(def.obType, 2);
  named.changed = false;

  Tsymbol* symbol = nullptr;
  ASSERT_TRUE(sm.getSymbol(&set, set.getrec(set.IndexOfId("40000")), symbol));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->name(), "Flag");

  TQVini copyIni(dir.file("copy.QVstyles"));
  Tstylesetrec copy(&copyIni, true);
  copy.assign(set);
  EXPECT_TRUE(copy.changed);
  ASSERT_EQ(copy.count(), set.count());
  EXPECT_EQ((*copy.list)[7], "40000");
  EXPECT_EQ(Tos::ReadS(copy.getrec(7)->a(), "name", ""), "Flag");
  EXPECT_NE(copy.getrec(7), set.getrec(7));   // records of its own
  EXPECT_EQ(copy.getrec(7)->globalUid, set.getrec(7)->globalUid);   // a symbol's global id comes along
  EXPECT_EQ(copy.getrec(0)->globalUid, 0);                          // a polygon's does not

  // only the styles named by object word and name; nothing when none is named
  TStringList wanted;
  wanted.add("line,L");
  wanted.add("polygon,nothing of that name");
  const std::string part = dir.file("part.QVstyles");
  sm.ExportStyles(&set, &wanted, part);
  TQVini partIni(part, true);
  EXPECT_EQ(partIni.readString("styles", "10000.name", ""), "L");
  EXPECT_FALSE(partIni.valueExists("styles", "1.name"));
  TStringList none;
  none.add("line,nobody");
  sm.ExportStyles(&set, &none, dir.file("none.QVstyles"));
  EXPECT_FALSE(Tos::FileExists(dir.file("none.QVstyles")));
  // without a list the whole set is saved, and saved to its own file it is no longer changed
  set.changed = true;
  sm.ExportStyles(&set, nullptr, set.filename());
  EXPECT_FALSE(set.changed);
  EXPECT_EQ(TQVini(set.filename(), true).readString("styles", "40000.name", ""), "Flag");

  // a CSV table into a style file, written only when the table reads. A new style file has no
  // styles, so its set first loads the installed default set: a stand-in for it here.
  TempFolder res;
  writeText(res, "default styles.QVstyles", "[styles]\n0.type=polygon\n0.id=123456\n0.name=Installed\n");
  const std::string keptRes = os->resourcedir;
  os->resourcedir = res.path();
  const std::string csv = writeText(dir, "in.csv", "id,type,name\r\n5,polygon,Pine\r\n");
  const std::string styleFile = dir.file("from.QVstyles");
  const bool imported = sm.importStyles(csv, styleFile);
  TQVini from(styleFile, true);
  const std::string badFile = dir.file("bad.QVstyles");
  const bool badRead = sm.importStyles(writeText(dir, "bad.csv", "type,id\r\npolygon,0\r\n"), badFile);
  const bool shortRead = sm.importStyles(writeText(dir, "short.csv", "id,type,name\r\n7,polygon\r\n"), styleFile);
  os->resourcedir = keptRes;
  ASSERT_TRUE(imported);
  EXPECT_EQ(from.readString("styles", "5.name", ""), "Pine");
  EXPECT_EQ(from.readString("styles", "5.type", ""), "polygon");
  EXPECT_FALSE(from.valueExists("styles", "0.name"));   // the set was cleared before the table
  EXPECT_FALSE(badRead);
  EXPECT_FALSE(Tos::FileExists(badFile));
  EXPECT_FALSE(shortRead);
  set.changed = copy.changed = false;
}

// A symbol part of a definition that belongs to a style set holds a copy of the vector
// symbol its type names: a basic symbol by its name, a symbol style of the set by its key.
TEST(StyleLookup, SymbolPartsHoldTheSymbolTheirTypeNames) {
  TempFolder dir;
  Tstylesetrec set(writeText(dir, "p.QVstyles", kChain));
  Tstyledef def;
  def.ssr = &set;
  r_style::TSymbolData part(&def);
  ASSERT_NE(part.symb, nullptr);
  EXPECT_EQ(part.symb->name(), part.symbolType);   // the default symbol, from creation on
  part.setProperty("type", "target");
  EXPECT_EQ(part.symbolType, "target");
  EXPECT_EQ(part.symb->name(), "target");
  EXPECT_EQ(part.symb->uid, 16);
  EXPECT_EQ(part.symb->count(), 2);
  part.setProperty("type", "40000");
  EXPECT_EQ(part.symb->name(), "Flag");
  // a bitmap symbol's file name takes the bitmap the set keeps under it
  auto picture = std::make_unique<TrawBitmap24>();
  TrawBitmap24* kept = picture.get();
  set.addBitmap("oak.bmp", std::move(picture));
  part.setProperty("filename", "oak.bmp");
  EXPECT_EQ(part.bm, kept);
  part.setProperty("filename", "elm.bmp");
  EXPECT_EQ(part.filename, "elm.bmp");
  EXPECT_EQ(part.bm, kept);

  Tstyledef loose;
  r_style::TSymbolData none(&loose);
  none.setProperty("type", "target");
  EXPECT_EQ(none.symbolType, "");
  EXPECT_EQ(none.symb->count(), 0);
  set.changed = false;
}
