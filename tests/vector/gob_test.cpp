// The drawing object: type, data ids, area and length, justification, copies and checks.
#include "platform/p_strings.h"
#include "vector/r_Dra.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// a 10 x 10 square drawn anticlockwise and a 2 x 2 hole drawn clockwise
TpolyXyValues wrongWayRound() {
  return {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}};
}

}  // namespace

TEST(DrawingObject, FreshAndClearedDiffer) {
  Tgob g;
  EXPECT_EQ(g.textheight, 0);
  EXPECT_EQ(g.seedx, unsetSeed);
  EXPECT_EQ(g.labelFactor, 1.0);
  EXPECT_EQ(g.symbolMultiply, 100);
  g.uid = 9;
  g.labelx = 3;
  g.setType(obPolygon);
  g.xy = wrongWayRound();
  g.fcaption = "c";
  g.getDataList().add("v");
  g.clear();
  EXPECT_EQ(g.textheight, 5.0);
  EXPECT_EQ(g.fobtype, 0);
  EXPECT_TRUE(g.xy.empty());
  EXPECT_EQ(g.dataCount(), 0);
  EXPECT_TRUE(g.fcaption.empty());
  EXPECT_EQ(g.uid, 9u);      // kept
  EXPECT_EQ(g.labelx, 3);    // kept
}

// assigned from itself, an object keeps its shape, caption and values
TEST(DrawingObject, AssignedFromItselfKeepsWhatItHolds) {
  Tgob g;
  g.setType(obPolygon);
  g.xy = wrongWayRound();
  g.fcaption = "c";
  g.getDataList().add("v");
  g.assign(g);
  EXPECT_EQ(g.fobtype, obPolygon);
  EXPECT_EQ(g.xy, wrongWayRound());
  EXPECT_EQ(g.fcaption, "c");
  EXPECT_EQ(g.dataCount(), 1);
}

TEST(DrawingObject, ValuesKeepEveryTextWhateverItsLength) {
  // lengths either side of where a stored length takes a second and a third byte, empty
  // values, line breaks, commas, NULs and non-ASCII text
  const std::vector<std::string> texts{"",
                                       "a",
                                       std::string(127, 'x'),
                                       std::string(128, 'y'),
                                       "line\nbreak, comma",
                                       std::string("nul\0inside", 10),
                                       "Ynys M\xC3\xB4n \xC5\xB5",
                                       std::string(16384, 'z'),
                                       ""};
  TStringList list;
  for (const std::string& t : texts) list.add(t);
  TgobValues v;
  v.assign(list);
  ASSERT_EQ(v.count(), static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(v[static_cast<int>(i)], texts[i]) << i;

  // a value changed, removed or swapped leaves its neighbours as they were
  std::vector<std::string> want = texts;
  v.setString(2, "short");
  want[2] = "short";
  v.setString(1, std::string(300, 'w'));
  want[1] = std::string(300, 'w');
  v.deleteAt(3);
  want.erase(want.begin() + 3);
  v.exchange(0, 5);
  std::swap(want[0], want[5]);
  v.add("last");
  want.push_back("last");
  ASSERT_EQ(v.count(), static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(v[static_cast<int>(i)], want[i]) << i;
  EXPECT_THROW(v[v.count()], std::out_of_range);
  EXPECT_THROW(v.setString(-1, "x"), std::out_of_range);

  // an object's copy holds the same values; clearing empties
  Tgob a, b;
  a.getDataList().assign(v);
  b.inherit(a);
  ASSERT_EQ(b.dataCount(), v.count());
  EXPECT_EQ(b.getDataList().text(), v.text());
  a.clear();
  EXPECT_EQ(a.dataCount(), 0);
  EXPECT_TRUE(a.getDataList().empty());
}

TEST(DrawingObject, TypeDrawsDataIdsFromItsList) {
  TgobArray list;
  list.highestDataId = 12;
  Tgob& g = *list.getItem(list.add());
  g.setType(obPolygon);
  EXPECT_EQ(g.dataid, 13u);
  EXPECT_EQ(list.highestDataId, 13u);
  g.dataid = 7;
  g.setType(obPolygon);
  EXPECT_EQ(g.dataid, 7u);
  g.tipx = 3;
  g.symbolMultiply = 100;
  g.setType(obLine);
  g.tipx = 3;
  g.setType(obLine);   // every time, also when already a line
  EXPECT_EQ(g.tipx, 50.0);
  EXPECT_EQ(g.symbolMultiply, 0);

  // assign into another list draws one number there and then takes the source's
  TgobArray other;
  other.highestDataId = 100;
  Tgob& copy = *other.getItem(other.add());
  copy.assign(g);
  EXPECT_EQ(other.highestDataId, 101u);
  EXPECT_EQ(copy.dataid, 7u);
}

TEST(DrawingObject, AreaTurnsRingsTheRightWayRound) {
  TgobArray list;
  int changes = 0;
  list.onChanged = [&](TObject*) { ++changes; };
  Tgob& g = *list.getItem(list.add(obPolygon, wrongWayRound()));
  changes = 0;
  EXPECT_DOUBLE_EQ(g.getarea(), 96);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(g.xy[0][1], (xyrec{0, 10}));   // outer ring now clockwise
  EXPECT_EQ(g.xy[1][1], (xyrec{4, 2}));    // hole now anticlockwise
  TpolyXyValues after = g.xy;
  EXPECT_DOUBLE_EQ(g.getarea(), 96);   // cached: rings and list untouched
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(g.xy, after);
  EXPECT_DOUBLE_EQ(g.getlength(), 48);

  Tgob flat;
  flat.setType(obPolygon);
  flat.xy = {{{0, 0}, {5, 0}, {10, 0}, {0, 0}}};
  EXPECT_EQ(flat.getarea(), 0);
  EXPECT_EQ(flat.farea, 0);   // not cached
  flat.xy = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}};
  EXPECT_DOUBLE_EQ(flat.getarea(), 1);   // recomputed

  Tgob line;
  line.setType(obLine);
  line.xy = {{{0, 0}, {3, 4}}};
  EXPECT_EQ(line.getarea(), 0);
  EXPECT_DOUBLE_EQ(line.getlength(), 5);

  Tgob multi;
  multi.setType(obMultipolygon);
  multi.polyxy = {wrongWayRound(), {{{20, 0}, {20, 1}, {21, 1}, {21, 0}, {20, 0}}}};
  EXPECT_DOUBLE_EQ(multi.getarea(), 97);
  multi.updateBounds();
  EXPECT_EQ(multi.x2, 21);
  EXPECT_EQ(multi.farea, 0);
}

TEST(DrawingObject, Justification) {
  Tgob g;
  g.setHjustify(6);
  EXPECT_EQ(g.fHjustify, 6);
  EXPECT_EQ(g.justifyFlags & 1, 1);
  for (int unset : {99, -1}) {
    g.setHjustify(2);
    g.setHjustify(unset);
    EXPECT_EQ(g.fHjustify, 6);
    EXPECT_EQ(g.justifyFlags & 1, 0);
  }
  g.setVjustify(8);
  EXPECT_EQ(g.justifyFlags, 2);
  g.setVjustify(-1);
  EXPECT_EQ(g.justifyFlags, 0);
  EXPECT_EQ(g.fVjustify, 6);

  // taking the properties of itself marks both justifications set and drops the cached sums
  g.setType(obPolygon);
  g.xy = wrongWayRound();
  g.getDataList().add("kept");
  ASSERT_GT(g.getarea(), 0);
  g.inherit(g);
  EXPECT_EQ(g.justifyFlags, 3);
  EXPECT_EQ(g.farea, 0);
  EXPECT_EQ(g.getDataList().text(), "kept\n");
}

TEST(DrawingObject, AssignCopiesGeometryAndPropertiesButNotState) {
  TgobArray list;
  Tgob& s = *list.getItem(list.add(obPolygon, wrongWayRound()));
  s.fcaption = "wood";
  s.fid = "W1";
  s.styleNumber = 4;
  s.state = gsSelected;
  s.labelx = 2;
  s.z = 100;
  s.getDataList().add("a\nb");
  s.updateStyle(3, 30);
  s.getarea();
  Tgob t;
  t.assign(s);
  EXPECT_EQ(t.xy, s.xy);
  EXPECT_EQ(t.fobtype, obPolygon);
  EXPECT_EQ(t.fcaption, "wood");
  EXPECT_EQ(t.uid, s.uid);
  EXPECT_EQ(t.state, gsNormal);
  EXPECT_EQ(t.labelx, 2);
  EXPECT_EQ(t.farea, s.farea);
  EXPECT_EQ(t.flength, 0);
  EXPECT_EQ(t.styleValue(3, 0), 30);
  ASSERT_EQ(t.dataCount(), 1);   // a value holding a line break stays one value
  EXPECT_EQ(t.x2, 10);
  EXPECT_EQ(t.justifyFlags, 3);   // inherit sets both justifications explicitly
  // assigned from itself it stays as it is: clearing first would empty its own source
  t.assign(t);
  EXPECT_EQ(t.xy, s.xy);
  EXPECT_EQ(t.fcaption, "wood");

  t.updateStyle(3, 31, 0);
  EXPECT_EQ(t.styleValue(3, 0), 31);
  t.updateStyle(3, 0, 0);
  EXPECT_EQ(t.styleValue(3, -1), -1);
}

TEST(DrawingObject, GeometryCheck) {
  struct Case {
    int32_t type;
    TpolyXyValues xy;
    bool ok;
  };
  const Case cases[] = {
      {obPoint, {{{1, 1}}}, true},
      {obPoint, {{{1, 1}, {2, 2}}}, false},
      {obLine, {{{1, 1}, {2, 2}}}, true},
      {obLine, {{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}}, false},
      {obText, {{{1, 1}, {2, 2}, {3, 3}}}, true},
      {obPolygon, wrongWayRound(), true},
      {obPolygon, {{{0, 0}, {1, 0}, {0, 0}}}, false},
      {obMultipolygon, {{{1, 1}}}, false},
      {obPoint, {}, false},
  };
  for (const Case& k : cases) {
    Tgob g;
    g.setType(k.type);
    g.xy = k.xy;
    EXPECT_EQ(gobOK(g), k.ok) << k.type;
    EXPECT_EQ(g.fobtype, k.ok ? k.type : 0);
    EXPECT_EQ(g.state, k.ok ? gsNormal : gsInvalid);
  }
}

TEST(EditRecords, ListsAndRecords) {
  TgobChangeList list;
  EXPECT_EQ(list.getcount(), 0);
  EXPECT_EQ(list.add(), 0);
  EXPECT_EQ(list.add(), 1);
  EXPECT_EQ(list.add(), 2);
  Tgob old;
  TgobChange& c = list.getItem(1);
  EXPECT_EQ(c.index, -1);
  EXPECT_EQ(c.oldIndex, -1);
  c.changeType = gcChanged;
  c.uid = 4;
  c.index = 3;
  c.oldIndex = 2;
  c.implemented = true;
  c.oldGob = &old;
  c.newXY = {{{1, 1}}};
  c.clear();
  EXPECT_EQ(c.changeType, 0);
  EXPECT_EQ(c.index, -1);
  EXPECT_TRUE(c.newXY.empty());
  EXPECT_EQ(c.uid, 4);
  EXPECT_EQ(c.oldIndex, 2);
  EXPECT_TRUE(c.implemented);
  EXPECT_EQ(c.oldGob, &old);
  list.clear();
  EXPECT_EQ(list.getcount(), 0);
}

TEST(EditRecords, TheRecordsDoNotOwnTheToolsCopy) {
  // a copy that notes its own end
  struct Watched : Tgob {
    bool* gone;
    explicit Watched(bool* g) : gone(g) {}
    ~Watched() override { *gone = true; }
  };
  bool gone = false;
  Watched old(&gone);
  {
    TgobChangeList list;
    list.getItem(list.add()).oldGob = &old;
    list.getItem(list.add()).oldGob = &old;
    list.getItem(0).clear();
    list.clear();
    EXPECT_FALSE(gone);
    list.getItem(list.add()).oldGob = &old;
  }
  EXPECT_FALSE(gone);
}
