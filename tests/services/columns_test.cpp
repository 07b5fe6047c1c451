// The column schema: its text form both ways, look-ups and counts.
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "services/r_Data.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(ColumnSchema, TextFormWrittenAsTheReaderExpects) {
  Tcolumns c;
  Tcolumn* s = c.Add(3, "Species");
  EXPECT_EQ(s->Default, "0");
  s->Default.clear();
  s->width = 120;
  Tcolumn* t = c.Add(1, "Tree");
  t->fdisplay = "Tree species";
  t->multiline = true;
  t->decplaces = 3;
  EXPECT_EQ(c.columnDef(0), "name=Species,type=integer,width=120");
  EXPECT_EQ(c.columnDef(1), "name=Tree,decplaces=3,\"display=Tree species\",width=200,multiline=yes");
  t->unitname = "m\x7f";   // a control character, DEL included, is written quoted
  EXPECT_EQ(c.columnDef(1), "name=Tree,decplaces=3,\"units=m\x7f\",\"display=Tree species\",width=200,multiline=yes");
  t->unitname.clear();
  TStringList lines;
  c.savetoList(lines);
  ASSERT_EQ(lines.count(), 2);
  EXPECT_EQ(lines[0], "0=name=Species,type=integer,width=120");

  Tcolumns back;
  back.LoadFromList(&lines);
  ASSERT_EQ(back.getcount(), 2);
  EXPECT_EQ(back.getitem(0)->fttype, 3);
  EXPECT_EQ(back.getitem(0)->width, 120);
  EXPECT_EQ(back.getitem(1)->fdisplay, "Tree species");
  EXPECT_TRUE(back.getitem(1)->multiline);
  EXPECT_EQ(back.getitem(1)->decplaces, 3);
  EXPECT_EQ(back.getitem(1)->columns, &back);
  // a line without an index and "=" is read whole: its one item names the column with nothing
  TStringList bare;
  bare.add("name");
  back.LoadFromList(&bare);
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getitem(0)->name, "");
}

TEST(ColumnSchema, ReadingTheTextForm) {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  struct Case {
    const char* def;
    int type;
    int width;
    std::string deflt;
  };
  const Case cases[] = {
      {"name=a", 1, 10, ""},
      {"name=a,type=integer", 3, 80, "0"},
      {"name=a,type=integer,width=120", 3, 120, "0"},
      {"name=a,width=120,type=integer", 3, 80, "0"},   // the type resets what came before it
      {"name=a,type=boolean", 5, 50, ""},
      {"name=a,type=filename", 69, 80, ""},
      {"name=a,type=filepath", 69, 80, ""},
      {"name=a,type=memo", 1, 200, ""},
      {"name=a,default='x'", 1, 10, "x"},
      {"name=a,type=date", 9, 80, dateman->SQLdatestamp()},
      {"name=a\x7f" "type=integer", 3, 80, "0"},   // DEL ends an unquoted item like a blank
  };
  for (const Case& k : cases) {
    Tcolumns c;
    Tcolumn* col = c.Add(std::string(k.def));
    EXPECT_EQ(col->fttype, k.type) << k.def;
    EXPECT_EQ(col->width, k.width) << k.def;
    EXPECT_EQ(col->Default, k.deflt) << k.def;
    EXPECT_EQ(col->decplaces, 2) << k.def;
    EXPECT_EQ(col->name, "a") << k.def;
  }
  Tcolumns c;
  EXPECT_EQ(c.Add(std::string("name=b,type=datetime"))->width, 110);
  EXPECT_EQ(c.Add(std::string("\"name=Tree \"\"big\"\" one\""))->name, "Tree \"big\" one");
}

TEST(ColumnSchema, LookUpsCountsAndEvents) {
  Tcolumns c;
  int inserts = 0, deletes = 0, swaps = 0;
  c.onInsert = [&](TObject*) { ++inserts; };
  c.onDelete = [&](TObject*) { ++deletes; };
  c.onSwap = [&](TObject*) { ++swaps; };
  c.Add(1, "Species")->tag = 5;
  c.Add(3, "Height")->tag = 5;
  EXPECT_EQ(c.indexOf("SPECIES"), 0);
  EXPECT_EQ(c.indexOf("nothing"), -1);
  EXPECT_EQ(c.findOnTag(5), c.getitem(1));
  c.Swap(0, 1);
  EXPECT_EQ(c.getName(0), "Height");
  EXPECT_EQ(c.swapcolumn, 1);
  c.Delete(0);
  EXPECT_EQ(c.getName(0), "Species");
  EXPECT_EQ(inserts, 2);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(deletes, 1);

  // by object, by name ignoring case or else appended; the names listed with their type codes
  EXPECT_EQ(c.indexOf(c.getitem(0)), 0);
  Tcolumn stranger;
  EXPECT_EQ(c.indexOf(&stranger), -1);
  EXPECT_EQ(c.findOrAdd("SPECIES", 3), c.getitem(0));
  EXPECT_EQ(c.getcount(), 1);
  Tcolumn* added = c.findOrAdd("Girth", 3);
  ASSERT_EQ(c.getcount(), 2);
  EXPECT_EQ(c.indexOf(added), 1);
  EXPECT_EQ(added->name, "Girth");
  EXPECT_EQ(added->fttype, 3);
  TStringList& names = c.getnames();
  ASSERT_EQ(names.count(), 2);
  EXPECT_EQ(names.strings(0), "Species");
  EXPECT_EQ(Tos::ListID(names, 0), 1);
  EXPECT_EQ(names.strings(1), "Girth");
  EXPECT_EQ(Tos::ListID(names, 1), 3);
  EXPECT_EQ(&c.getnames(), &names);   // rebuilt in place, not added to
  EXPECT_EQ(names.count(), 2);
  c.Delete(1);
  EXPECT_EQ(inserts, 3);

  Tcolumns other;
  other.Add(1, "species");
  EXPECT_FALSE(c.sameNames(other));
  Tcolumns empty1, empty2;
  EXPECT_TRUE(empty1.sameNames(empty2));

  other.Add(1, "Age");
  c.Merge(other);   // only the name missing, ignoring case, is added
  ASSERT_EQ(c.getcount(), 2);
  EXPECT_EQ(c.getName(1), "Age");

  c.setcount(251);
  EXPECT_EQ(c.getcount(), 0);
  c.setcount(2);
  c.setcount(-1);   // a count below 0 empties the schema as well
  EXPECT_EQ(c.getcount(), 0);
  c.setcount(250);
  c.Add(1, "one more");
  EXPECT_EQ(c.getcount(), 251);
  Tcolumns copy;
  copy.assign(c);   // more than 250 copied as a whole gives none
  EXPECT_EQ(copy.getcount(), 0);

  // a schema or column assigned from itself stays whole; an insert outside the list lands at
  // its nearer end
  Tcolumns small;
  small.Add(3, "Species");
  small.assign(small);
  ASSERT_EQ(small.getcount(), 1);
  small.getitem(0)->assign(*small.getitem(0));
  EXPECT_EQ(small.getName(0), "Species");
  EXPECT_EQ(small.getitem(0)->fttype, 3);
  small.Insert(9, 1)->name = "last";
  small.Insert(-4, 1)->name = "first";
  EXPECT_EQ(small.getName(0), "first");
  EXPECT_EQ(small.getName(2), "last");
}

TEST(ColumnSchema, DbaseFieldClassOfEachType) {
  const std::pair<int, int> cases[] = {{1, 0},  {2, 1},  {3, 1},  {4, 1}, {5, 2},  {6, 1},  {7, 1}, {8, 0},
                                       {9, 3},  {10, 3}, {11, 3}, {12, 0}, {16, 4}, {17, 0}, {0, 0}, {-1, 0}};
  for (auto [type, field] : cases) EXPECT_EQ(Tcolumns::DBFtype(type), field) << type;
}

TEST(ColumnSchema, IniSectionColumns) {
  TempFolder tmp;
  TQVini ini(tmp.file("a.ini"));
  Tcolumns c;
  c.Add(6, "Height")->decplaces = 1;
  c.saveToIni(ini);
  ASSERT_TRUE(ini.sectionExists("columns"));
  Tcolumns back;
  back.loadFromIni(ini);
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getitem(0)->fttype, 6);
  EXPECT_EQ(back.getitem(0)->decplaces, 1);
  Tcolumns none;
  none.saveToIni(ini);
  EXPECT_FALSE(ini.sectionExists("columns"));
  back.loadFromIni(ini);
  EXPECT_EQ(back.getcount(), 0);
  ini.changed = false;
}

// An index outside the list puts the new column at the nearer end; a column or schema
// assigned from itself keeps what it holds
TEST(ColumnSchema, InsertOutsideTheListAndAssignFromItself) {
  Tcolumns c;
  c.Add(1, "Species");
  c.Insert(-3, 3)->name = "First";
  c.Insert(99, 3)->name = "Last";
  ASSERT_EQ(c.getcount(), 3);
  EXPECT_EQ(c.getName(0), "First");
  EXPECT_EQ(c.getName(2), "Last");
  EXPECT_EQ(c.changedcolumn, 2);

  Tcolumn& col = *c.getitem(1);
  col.width = 123;
  col.Default = "oak";
  col.assign(col);
  EXPECT_EQ(col.width, 123);
  EXPECT_EQ(col.Default, "oak");
  c.assign(c);
  ASSERT_EQ(c.getcount(), 3);
  EXPECT_EQ(c.getName(1), "Species");
}

// Assigning a schema keeps the columns it holds as the same objects, copied over: what a
// column's assign leaves alone stays, and only the new places get new columns
TEST(ColumnSchema, AssignCopiesOverTheColumnsAlreadyHeld) {
  Tcolumns target;
  Tcolumn* held = target.Add(1, "old");
  held->dbfwidth = 11;
  held->rawIndex = 4;
  Tcolumns source;
  source.setname = "dra default";
  source.Add(3, "Height")->dbfwidth = 7;
  source.Add(6, "Girth");
  target.assign(source);
  ASSERT_EQ(target.getcount(), 2);
  EXPECT_EQ(target.getitem(0), held);
  EXPECT_EQ(held->name, "Height");
  EXPECT_EQ(held->fttype, 3);
  EXPECT_EQ(held->dbfwidth, 11);
  EXPECT_EQ(held->rawIndex, 4);
  EXPECT_EQ(target.getitem(1)->name, "Girth");
  EXPECT_EQ(target.getitem(1)->dbfwidth, 0);
  EXPECT_NE(target.getitem(1), source.getitem(1));
  EXPECT_EQ(target.setname, "dra default");

  // a schema of references takes the source's own column objects
  Tcolumns refs;
  refs.ownsColumns = false;
  refs.assign(source);
  ASSERT_EQ(refs.getcount(), 2);
  EXPECT_EQ(refs.getitem(0), source.getitem(0));
  EXPECT_EQ(refs.getitem(1), source.getitem(1));
  // grown by a count, it holds empty slots, which the look-ups pass over
  refs.setcount(3);
  EXPECT_EQ(refs.getitem(2), nullptr);
  EXPECT_EQ(refs.indexOf("GIRTH"), 1);
  EXPECT_EQ(refs.indexOf("nothing"), -1);
  EXPECT_EQ(refs.findOnTag(-7), nullptr);
}
