// The object list: slots, ownership and events, bounds, copies; object columns and
// pseudo-columns.
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "vector/r_Dra.h"
#include "platform/p_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Gives one closed ring of five points, the first repeated at the end, running clockwise with y
// upward. square(1, 1, 2) spans 1 to 3 both ways.
TpolyXyValues square(double x, double y, double side) {
  return {{{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}}};
}

// Reads the number each object holds for itself, in slot order, so a move that reorders the slots
// without renumbering the objects shows up. Every slot must be filled, because a null from getItem
// is dereferenced here.
std::vector<uint32_t> indexes(TgobArray& list) {
  std::vector<uint32_t> r;
  for (int i = 0; i < list.getcount(); ++i) r.push_back(list.getItem(i)->index);
  return r;
}

}  // namespace

// One list is carried through the whole test, so each step starts from the order the last one
// left: abcd, acd after the delete, cda after MoveItem, acd after SendToBack, cda after
// Bringtotop, cad after BackOne, acd again, and cad after Exchange.
TEST(ObjectList, AddDeleteMoveAndEvents) {
  TgobArray list;
  std::vector<std::string> deleted;
  int adds = 0, changes = 0;
  list.onAdd = [&](TObject*) { ++adds; };
  list.onChanged = [&](TObject*) { ++changes; };
  list.onDelete = [&](TObject* s) { deleted.push_back(static_cast<Tgob*>(s)->fcaption); };
  // addPoint returns the new slot, and the caption is set after that, so the add events come
  // before the object has its caption.
  for (const char* c : {"a", "b", "c", "d"}) list.getItem(list.addPoint(1, 1))->fcaption = c;
  EXPECT_EQ(adds, 4);
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(list.Delete(1));
  EXPECT_FALSE(list.Delete(9));
  EXPECT_EQ(deleted, std::vector<std::string>{"b"});
  // The refused Delete(9) leaves pendingIndex at the slot of the delete that worked.
  EXPECT_EQ(list.pendingIndex, 1);
  EXPECT_EQ(indexes(list), (std::vector<uint32_t>{0, 1, 2}));
  // c moved down to slot 1 but keeps uid 2, the number it got as the third object added. Slot and
  // uid part ways from here on.
  EXPECT_EQ(list.getItem(1)->uid, 2u);   // uids stay as given

  list.MoveItem(0, 2);
  EXPECT_EQ(list.getItem(2)->fcaption, "a");
  EXPECT_EQ(indexes(list), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(list.UpOne(2), 3);   // refused at the top, but answers one up
  EXPECT_EQ(list.getItem(2)->fcaption, "a");
  EXPECT_EQ(list.SendToBack(2), 0);
  EXPECT_EQ(list.getItem(0)->fcaption, "a");
  // to the top, and back by one: the order and each object's index follow
  EXPECT_EQ(list.Bringtotop(0), 2);
  EXPECT_EQ(list.getItem(2)->fcaption, "a");
  EXPECT_EQ(list.BackOne(2), 1);
  EXPECT_EQ(list.getItem(1)->fcaption, "a");
  EXPECT_EQ(indexes(list), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(list.SendToBack(1), 0);
  list.Exchange(0, 1);
  // Exchange swaps the two objects without renumbering them: c now stands in slot 0 and still says
  // 1, unlike after the moves above.
  EXPECT_EQ(list.getItem(0)->index, 1u);   // exchanged slots keep their numbers

  // The int64_t cast picks the search by uid rather than by pointer. d was given uid 3 and stands
  // in slot 2.
  EXPECT_EQ(list.IndexOf(int64_t(3)), 2);
  EXPECT_EQ(list.IndexOf(int64_t(-1)), -1);
  EXPECT_EQ(list.IndexOf(list.getItem(2)), 2);
  changes = 0;
  list.setChanged(true);
  // A second call with the flag already set raises the event again; repeats are not swallowed.
  list.setChanged(true);
  EXPECT_EQ(changes, 2);
}

TEST(ObjectList, OutsideObjectsMakeTheListAView) {
  TgobArray view;
  view.addPoint(5, 5);
  // This object lives on the stack, so a list that freed it would corrupt memory. Locals go in
  // reverse order, so it dies before the view, which clearObjects has emptied by then.
  Tgob outside;
  int deletes = 0;
  view.onDelete = [&](TObject*) { ++deletes; };
  view.parentOwned = true;
  EXPECT_EQ(view.add(&outside), 1);
  EXPECT_EQ(outside.index, 1u);
  EXPECT_EQ(outside.uid, 1u);
  EXPECT_EQ(outside.g, &view);
  EXPECT_FALSE(view.owned);
  EXPECT_TRUE(view.Delete(1));
  EXPECT_EQ(deletes, 0);
  outside.fcaption = "alive";   // not freed by the list
  view.add(&outside);
  // The pointer is taken before the list is cleared. Writing through it afterwards relies on the
  // list holding the objects it made until it is itself destroyed.
  Tgob* made = view.getItem(0);
  view.clearObjects();
  EXPECT_EQ(view.getcount(), 0);
  made->fcaption = "kept until the list goes";
  EXPECT_EQ(made->fcaption, "kept until the list goes");
}

TEST(ObjectList, LazySlotsAndBounds) {
  TgobArray list;
  list.setlengthOfArray(3);
  EXPECT_EQ(list.getItem(1), nullptr);   // no handler: stays empty
  int asked = 0;
  list.onGetItem = [&](TObject*) {
    ++asked;
    // The handler learns which slot is wanted from pendingIndex, not from its argument. For slot 2
    // the square starts at x = 10 * 2 + 1 = 21 and ends at 23.
    int i = list.pendingIndex;
    list.add(i, obPolygon, square(10.0 * i + 1, 1, 2));
  };
  EXPECT_EQ(list.getItem(2)->x1, 21);
  EXPECT_EQ(list.getItem(2)->index, 2u);
  EXPECT_EQ(asked, 1);
  // The slot was filled by the first request, so the handler is not asked again.
  list.getItem(2);
  EXPECT_EQ(asked, 1);
  // Without a handler slots 0 and 1 stay empty, so updateBounds shrinks three slots to the one
  // filled object and takes its box, 21 to 23.
  list.onGetItem = nullptr;
  list.updateBounds();   // empty slots go
  EXPECT_EQ(list.getcount(), 1);
  EXPECT_EQ(list.x1, 21);
  EXPECT_EQ(list.x2, 23);

  TgobArray b;
  b.add(obPolygon, square(-5, 2, 1));
  b.add(obPolygon, square(3, 4, 2));
  // With true the square at x = -5 is left out and the box starts at the other one, (3, 4); with
  // false it counts again.
  b.updateBounds(true);
  EXPECT_EQ(b.x1, 3);
  EXPECT_EQ(b.y1, 4);
  b.updateBounds(false);
  EXPECT_EQ(b.x1, -5);

  // a multipolygon holds its points apart from the parts of other objects; its box counts
  TgobArray m;
  Tgob& mp = *m.getItem(m.add(obMultipolygon, TpolyXyValues{}));
  mp.polyxy = {square(4, 5, 1), square(8, 9, 2)};
  // The object was added without points, so its own box must be worked out before the list's. The
  // larger square ends at 8 + 2 = 10 and 9 + 2 = 11.
  mp.updateBounds();
  m.updateBounds();
  EXPECT_EQ(m.x1, 4);
  EXPECT_EQ(m.y1, 5);
  EXPECT_EQ(m.x2, 10);
  EXPECT_EQ(m.y2, 11);
}

TEST(ObjectList, CopiesAndAppends) {
  TgobArray source;
  source.addColumn("height", "", ftFloat);
  source.addColumn("species", "oak", ftString);
  source.highestDataId = 40;
  source.projectionDef = "bng";
  for (int i = 0; i < 3; ++i) {
    Tgob& g = *source.getItem(source.add(obPolygon, square(i * 10.0, 0, 5)));
    g.setcol(0, std::to_string(i + 1));
    g.setcol(1, i == 1 ? "ash, young" : "oak");
  }
  source.updateBounds();

  TgobArray empty;
  // Nothing is selected yet, so the columns and settings come over without objects, and the box
  // stays at 0 although the source reaches x = 25.
  empty.copy(source, true);
  EXPECT_EQ(empty.getcount(), 0);
  EXPECT_EQ(empty.getColumns().getcount(), 2);
  EXPECT_EQ(empty.highestDataId, source.highestDataId);
  EXPECT_EQ(empty.projectionDef, "bng");
  EXPECT_EQ(empty.x2, 0);

  source.getItem(1)->state = gsSelected;
  TgobArray sel;
  int adds = 0;
  sel.onAdd = [&](TObject*) { ++adds; };
  sel.copy(source, true);
  ASSERT_EQ(sel.getcount(), 1);
  // Copying fills the list without raising onAdd.
  EXPECT_EQ(adds, 0);
  EXPECT_EQ(sel.getItem(0)->uid, source.getItem(1)->uid);
  EXPECT_EQ(sel.getItem(0)->getcol(1), "ash, young");
  EXPECT_EQ(sel.x1, 10);

  TgobArray all;
  all.copy(source);
  EXPECT_EQ(all.getcount(), 3);
  EXPECT_EQ(all.x2, source.x2);
  // chosen by place in the list, or by kind of object; the columns come along
  TgobArray chosen;
  // The numbers act as a set: objects arrive in the source's order, 0 before 2, and 7, past the
  // end, is passed over.
  chosen.copy(source, TiList{2, 0, 7});
  ASSERT_EQ(chosen.getcount(), 2);
  EXPECT_EQ(chosen.getItem(0)->uid, source.getItem(0)->uid);
  EXPECT_EQ(chosen.getItem(1)->uid, source.getItem(2)->uid);
  EXPECT_EQ(chosen.getColumns().getcount(), 2);
  source.addPoint(3, 3);
  bSet kinds;
  kinds.set(obPoint);
  TgobArray points;
  points.copy(source, kinds);
  ASSERT_EQ(points.getcount(), 1);
  EXPECT_EQ(points.getItem(0)->obType(), obPoint);
  kinds.set(obPolygon);
  // Both kinds are now set. The count is 3 polygons + 1 point = 4, not 5, because copy replaces
  // what the list held.
  points.copy(source, kinds);
  EXPECT_EQ(points.getcount(), 4);
  // Takes the point away again, so the appends below start from the three polygons.
  source.Delete(3);

  // a column of the same name is filled from the source, also without appendData
  TgobArray target;
  // The capital letter is deliberate: append matches column names without regard to case.
  target.addColumn("Species", "", ftString);
  target.append(source, false, false);
  EXPECT_EQ(target.getColumns().getcount(), 1);
  ASSERT_EQ(target.getcount(), 3);
  EXPECT_EQ(target.getItem(1)->getcol(0), "ash, young");
  EXPECT_EQ(target.getItem(2)->dataid, target.highestDataId);
  // The second argument limits the append to selected objects, here the one marked earlier, and
  // the third brings in columns the target lacks. So one object and the height column are added.
  target.append(source, true, true);
  ASSERT_EQ(target.getColumns().getcount(), 2);
  EXPECT_EQ(target.getColumns().getName(1), "height");
  ASSERT_EQ(target.getcount(), 4);
  EXPECT_EQ(target.getItem(3)->getcol(1), "2.00");
  EXPECT_EQ(target.getItem(3)->index, 3u);
}

// Parents and children by uid, a forced area recount, and files attached to the list (-1)
// or to one object: each attached once as a working copy, found by the name it came from.
TEST(ObjectList, ParentsAreaRecountsAndAttachedFiles) {
  TgobArray list;
  Tgob& parent = *list.getItem(list.add(obPolygon, square(0, 0, 10)));
  Tgob& child = *list.getItem(list.add(obPolygon, square(1, 1, 2)));
  Tgob& other = *list.getItem(list.add(obPolygon, square(5, 5, 2)));
  parent.uid = 7;
  child.parentuid = 7;
  other.parentuid = 9;
  EXPECT_EQ(list.findParent(&child), 0);
  EXPECT_EQ(list.findParent(&other), -1);
  EXPECT_EQ(list.findParent(&parent), -1);
  // Starts with a stray entry to show that findChildren empties the list first, also when it finds
  // nothing.
  TiList children{99};
  EXPECT_TRUE(list.findChildren(&parent, children));
  EXPECT_EQ(children, TiList{1});
  EXPECT_FALSE(list.findChildren(&child, children));
  EXPECT_TRUE(children.empty());

  EXPECT_DOUBLE_EQ(child.getarea(), 4);
  // Assigning the points directly does not touch the cached area; ChangeArea recounts it to 3 * 3
  // = 9 and reports the object.
  child.xy = square(1, 1, 3);
  EXPECT_DOUBLE_EQ(child.getarea(), 4) << "the cached area stands until it is recounted";
  Tgob* told = nullptr;
  list.onChangeArea = [&](TObject* s) { told = static_cast<Tgob*>(s); };
  list.ChangeArea(1);
  EXPECT_EQ(told, &child);
  EXPECT_DOUBLE_EQ(child.getarea(), 9);

  TempFolder tmp;
  const std::string photo = tmp.file("photo.jpg");
  writeFileAtomic(photo, "first");
  for (int at : {-1, 2}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(list.FindFile(at, photo), -1);
    const std::string copy = list.FindOrAddFile(at, photo, false);
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy, photo);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(copy, bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_EQ(list.FindFile(at, photo), 0);
    writeFileAtomic(photo, "second");
    EXPECT_EQ(list.FindOrAddFile(at, photo, false), copy) << "attached once";
    ASSERT_TRUE(readFileBytes(copy, bytes));
    EXPECT_EQ(bytes, "first");
    // With true the existing working copy is refreshed from the original and keeps its name.
    EXPECT_EQ(list.FindOrAddFile(at, photo, true), copy);
    ASSERT_TRUE(readFileBytes(copy, bytes));
    EXPECT_EQ(bytes, "second");
    TStringList names;
    list.ListAttachments(at, names);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names[0], photo);
    list.deleteAttachment(at, photo);
    EXPECT_EQ(list.FindFile(at, photo), -1);
    EXPECT_TRUE(fileExists(copy)) << "the working copy stays on disk";
    // Puts the original back, so the second round, on object 2, starts with the same content as
    // the first.
    writeFileAtomic(photo, "first");
  }
  EXPECT_EQ(list.FindFile(0, photo), -1) << "an object without attachments";

  // the list's settings live in a temporary ini file of their own, which clearing deletes
  TQVini& ini = list.getIni();
  const std::string iniFile = ini.fname;
  ASSERT_FALSE(iniFile.empty());
  ini.writeInteger("columns", "count", 1);
  ini.save();
  ASSERT_TRUE(fileExists(iniFile));
  list.clear();
  EXPECT_FALSE(fileExists(iniFile));
}

TEST(ObjectColumns, ValuesAndPseudoColumns) {
  TgobArray list;
  Tgob& g = *list.getItem(list.add(obPolygon, square(0, 0, 111.1)));
  // Writing value 3 on an object with no values extends its list to four. A value with a comma is
  // stored in quotes, which getcol takes off again.
  g.setcol(3, "a,b");
  EXPECT_EQ(g.dataCount(), 4);
  EXPECT_EQ(g.fdataList[3], "\"a,b\"");
  EXPECT_EQ(g.getcol(3), "a,b");
  EXPECT_EQ(list.FindFromDataValue(3, "a,b"), 0);   // found by the value as read
  g.setcol(0, "\"x\"");
  EXPECT_EQ(g.getcol(0), "x");
  // A lone quote is no enclosing pair, so it is read back as it is.
  g.setcol(1, "\"");
  EXPECT_EQ(g.getcol(1), "\"");
  EXPECT_EQ(g.getcol(7), "");
  EXPECT_EQ(g.getcol(1000), "");

  // 111.1 squared is 12343.21; the next two are the same area in hectares, divided by 10000, and
  // in acres, divided by about 4046.86.
  EXPECT_EQ(g.getcol(-5), "12343.21");
  EXPECT_EQ(g.getcol(-8), "1.23");
  EXPECT_EQ(g.getcol(-9), "3.05");
  EXPECT_EQ(g.getcol(-3), "polygon");
  EXPECT_EQ(g.getcol(-17), "0");
  double seedx = Tos::StrToDoubleUK(g.getcol(-11));   // the seed point is computed first
  EXPECT_GT(seedx, 0);
  EXPECT_LT(seedx, 111.1);
  EXPECT_EQ(g.getcol(-11), Tos::DoubleToStrUK(2, g.seedx));
  g.setcol(-2, "7");
  g.setcol(-10, "Big Wood");
  g.setcol(-27, "-1");
  g.setcol(-5, "99");   // read-only: ignored
  EXPECT_EQ(g.getcol(-2), "7");
  EXPECT_EQ(g.getcol(-10), "Big Wood");
  EXPECT_EQ(g.fHjustify, 6);
  EXPECT_EQ(g.getcol(-5), "12343.21");

  g.updateStyle(3, 1);
  g.updateStyle(9, 9);
  // The pairs are merged by their first number: 3 takes its new value in place, 9 is kept and 5
  // goes to the end.
  g.setcol(-13, "3,100 5,2");
  EXPECT_EQ(g.getcol(-13), "3,100 9,9 5,2");

  EXPECT_EQ(gobColIndex(&list, "caption"), -10);
  // Pseudo-column names are matched by exact case, and -99 means no such column. Once a real
  // Caption column exists, that spelling finds it, while the lower-case one still gives the
  // pseudo-column.
  EXPECT_EQ(gobColIndex(&list, "Caption"), -99);
  list.addColumn("Caption", "", ftString);
  EXPECT_EQ(gobColIndex(&list, "caption"), -10);
  EXPECT_EQ(gobColIndex(&list, "Caption"), 0);
  EXPECT_EQ(gobColIndex(&list, "qv_id"), -4);
  EXPECT_EQ(colTypeStr(-17), "serial");
  EXPECT_EQ(colTypeStr(-21), "-21");
  EXPECT_EQ(colTypeType(-9), 6);
  EXPECT_EQ(colTypeType(-17), 3);
  EXPECT_EQ(colTypeType(4), 1);

  // Values are compared as text, so 07 does not match 7.
  EXPECT_EQ(list.FindFromDataValue(-2, "07"), -1);
  EXPECT_EQ(list.FindFromDataValue(-2, "7"), 0);
  EXPECT_EQ(list.FindFromDataValue(std::string("caption"), "Big Wood"), 0);
  EXPECT_EQ(list.FindFromDataValue(std::string("nothing"), "Big Wood"), -1);
}

TEST(ObjectColumns, ColumnsComeAndGoWithTheValues) {
  TgobArray list;
  Tgob& a = *list.getItem(list.addPoint(1, 1));
  Tgob& b = *list.getItem(list.addPoint(2, 2));
  b.setcol(5, "too many");
  // Adding a column brings every object to the same number of values: a grows from none to one, b
  // is cut from six to one. The 3 is the decimals shown, hence 2.500 below.
  list.addColumn("height", "", ftFloat, 3);
  EXPECT_EQ(a.dataCount(), 1);
  EXPECT_EQ(b.dataCount(), 1);
  EXPECT_EQ(a.getcol(0), "");   // empty in a decimal column: no value, not 0
  a.setcol(0, "2.5");
  EXPECT_EQ(a.getcol(0), "2.500");
  EXPECT_EQ(list.getColumns().getitem(0)->Default, "0");   // the type's own default stays
  // An object made after the column starts with its default, whereas a and b, made before it, got
  // an empty value.
  Tgob& c = *list.getItem(list.addPoint(3, 3));
  EXPECT_EQ(c.fdataList[0], "0");

  list.addColumn("two", "", ftString);
  list.addColumn("three", "", ftString);
  a.getDataList().clear();
  for (const char* v : {"a", "b", "c"}) a.getDataList().add(v);
  list.insertColumn(1, "new", "d", ftString);
  ASSERT_EQ(a.dataCount(), 4);
  EXPECT_EQ(a.getDataList().text(), "a\nd\nb\nc\n");
  list.swapColumns(0, 3);
  EXPECT_EQ(a.getDataList().text(), "c\nd\nb\na\n");
  EXPECT_EQ(list.getColumns().getName(0), "three");
  list.DeleteColumn(1);
  EXPECT_EQ(a.getDataList().text(), "c\nb\na\n");
  // Both numbers refer to the columns as they stand before the call: of c, b, a the outer two go
  // and b remains.
  list.DeleteColumns({0, 2});
  EXPECT_EQ(a.getDataList().text(), "b\n");
  EXPECT_EQ(list.getColumns().getcount(), 1);
  list.DeleteAllColumns();
  EXPECT_EQ(a.dataCount(), 0);
}

TEST(ObjectColumns, CaptionTemplates) {
  TgobArray list;
  list.addColumn("species", "", ftString);
  Tgob& g = *list.getItem(list.add(obPolygon, square(0, 0, 100)));
  list.addPoint(0, 0);
  // Set by hand to differ from the object's slot, 0, so the caption shows that [#] comes from the
  // object's index: 4, then 4 + 2 and 4 - 1.
  g.index = 4;
  g.setcol(0, "oak");
  g.fid = "W";
  const char separator = os->decimalseparator;
  os->decimalseparator = '.';
  // A name that is not known keeps its brackets, while unknown text after # loses brackets, # and
  // spaces. The 100 by 100 square is 1.00 hectare.
  list.setCaption(g, "[#] [# + 2] [#-1] [species] [id]-[#hectares] [unknown] [#free text]");
  EXPECT_EQ(g.fcaption, "4 6 3 oak W-1.00 [unknown] freetext");
  // A closing bracket without an opening one is plain text, and [caption] puts in the caption the
  // object has at that moment.
  list.setCaption(g, "][caption]");
  EXPECT_EQ(g.fcaption, "]4 6 3 oak W-1.00 [unknown] freetext");
  // a caption shows its numbers in the user's own form
  os->decimalseparator = ',';
  list.setCaption(g, "[#hectares] ha");
  // The separator is shared by the whole program, so it is restored before the last check.
  os->decimalseparator = separator;
  EXPECT_EQ(g.fcaption, "1,00 ha");
}
