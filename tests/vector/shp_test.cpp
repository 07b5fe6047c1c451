// Shapefile sets: the bytes the writer lays down, what the readers make of sets written
// here and of hand-made ones (damaged, deleted rows, odd letter case, past 2 GB), the side
// index of large files, and the entry points that choose a format by name.
#include "geometry/r_Geom.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_input.h"
#include "services/r_log.h"
#include "storage/r_dbase.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector_env.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace {

std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}
int32_t big(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}
template <class T>
T at(const std::string& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// ---- hand-made sets
std::string be(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
  return s;
}
std::string le(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
std::string dbl(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
std::string pointContent(double x, double y) { return le(1) + dbl(x) + dbl(y); }
// a polyline or polygon record's content from its parts
std::string partsContent(int32_t type, const std::vector<std::vector<std::pair<double, double>>>& parts) {
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  int n = 0;
  std::string starts, pts;
  for (const auto& p : parts) {
    starts += le(n);
    for (auto [x, y] : p) {
      pts += dbl(x) + dbl(y);
      x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
      ++n;
    }
  }
  return le(type) + dbl(x1) + dbl(y1) + dbl(x2) + dbl(y2) + le(static_cast<int32_t>(parts.size())) + le(n) + starts + pts;
}

// writes a main file and its index from record contents
struct HandSet {
  std::vector<std::string> contents;
  int32_t shapeType = 1;
  void write(const std::string& shpName, const std::string& shxName) const {
    std::string main, index;
    for (size_t i = 0; i < contents.size(); ++i) {
      index += be(static_cast<int32_t>((100 + main.size()) / 2)) + be(static_cast<int32_t>(contents[i].size() / 2));
      main += be(static_cast<int32_t>(i + 1)) + be(static_cast<int32_t>(contents[i].size() / 2)) + contents[i];
    }
    auto header = [&](size_t length) {
      return be(9994) + std::string(20, '\0') + be(static_cast<int32_t>(length / 2)) + le(1000) + le(shapeType) +
             dbl(0) + dbl(0) + dbl(10) + dbl(10) + std::string(32, '\0');
    };
    writeFileAtomic(shpName, header(100 + main.size()) + main);
    if (!shxName.empty()) writeFileAtomic(shxName, header(100 + index.size()) + index);
  }
};

// a table of one text field NAME with the given rows
void writeTable(const std::string& dbfName, const std::vector<std::string>& names) {
  deleteFile(dbfName);
  TdbfMake make;
  make.add("NAME", 'C', 10, 0);
  ASSERT_TRUE(make.save(dbfName));
  Tdbf t;
  t.setfname(dbfName);
  for (const std::string& n : names) t.setStringValue(0, t.addrow(), n);
}

TpolyXyValues square(double x, double y, double s, bool clockwise = true) {
  Txyvalues r = {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
  if (!clockwise) std::reverse(r.begin(), r.end());
  return {r};
}

class Shp : public ::testing::Test {
protected:
  void SetUp() override {
    boxTexts().clear();
    os->shapefilesinfeet = false;
  }
  std::string file(const std::string& name) const { return tmp.file(name); }
  TempFolder tmp;
};

Tgob& add(TgobArray& g, int32_t type, const TpolyXyValues& xy, const std::string& caption = "") {
  Tgob& gob = *g.getItem(g.add(type, xy));
  gob.fcaption = caption;
  return gob;
}

// ---------------------------------------------------------------- the writer

TEST_F(Shp, onePointSetIsLaidOutByteForByte) {
  TgobArray g;
  add(g, obPoint, {{{400000.5, 200000.25}}}, "A").styleNumber = 7;
  TwriteSHP w;
  w.isUK = false;
  ASSERT_TRUE(w.Write(g, file("one.shp")));
  const std::string m = bytesOf(file("one.shp")), x = bytesOf(file("one.shx"));
  ASSERT_EQ(m.size(), 128u);
  ASSERT_EQ(x.size(), 108u);
  EXPECT_EQ(big(m, 0), 9994);
  EXPECT_EQ(big(m, 24), 64);
  EXPECT_EQ(at<int32_t>(m, 28), 1000);
  EXPECT_EQ(at<int32_t>(m, 32), 1);
  EXPECT_EQ(at<double>(m, 36), 400000.5);
  EXPECT_EQ(at<double>(m, 44), 200000.25);
  EXPECT_EQ(at<double>(m, 52), 400000.5);
  EXPECT_EQ(big(m, 100), 1) << "record number";
  EXPECT_EQ(big(m, 104), 10) << "content length";
  EXPECT_EQ(at<int32_t>(m, 108), 1);
  EXPECT_EQ(at<double>(m, 112), 400000.5);
  EXPECT_EQ(at<double>(m, 120), 200000.25);
  EXPECT_EQ(x.substr(0, 24), m.substr(0, 24));
  EXPECT_EQ(big(x, 24), 54);
  EXPECT_EQ(x.substr(28, 72), m.substr(28, 72));
  EXPECT_EQ(big(x, 100), 50);
  EXPECT_EQ(big(x, 104), 10);
  EXPECT_FALSE(fileExists(file("one.prj")));

  Tdbf t;
  t.readonly = true;
  t.setfname(file("one.dbf"));
  ASSERT_EQ(t.cols(), 3);
  const std::vector<std::tuple<std::string, int, int>> fields = {{"ID", 4, ftInteger}, {"CAPTION", 3, ftString},
                                                                 {"STYLE_NUM", 4, ftInteger}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(t.ColumnName(c), std::get<0>(fields[c]));
    EXPECT_EQ(t.ColumnWidth(c), std::get<1>(fields[c]));
  }
  EXPECT_EQ(t.records(), 1);
  EXPECT_EQ(t.getString(0, 0), "0");
  EXPECT_EQ(t.getString(1, 0), "A");
  EXPECT_EQ(t.getString(2, 0), "7");

  // a caption of 253 characters: a field of 255, the widest dBase has, holding all of it
  g.getItem(0)->fcaption = std::string(253, 'c');
  ASSERT_TRUE(w.Write(g, file("long.shp")));
  Tdbf l;
  l.readonly = true;
  l.setfname(file("long.dbf"));
  EXPECT_EQ(l.ColumnWidth(1), 255);
  EXPECT_EQ(l.getString(1, 0), std::string(253, 'c'));
}

// Letter case tells files apart here: the companions follow the main file's extension, and an
// object without a vertex is a null record, not a read past its points.
TEST_F(Shp, companionsTakeTheMainFilesCaseAndAnEmptyObjectIsANullRecord) {
  TgobArray g;
  add(g, obPoint, {{{1, 2}}}, "A");
  add(g, obPoint, {Txyvalues{}}, "B");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("TWO.SHP")));
  for (const char* name : {"TWO.SHX", "TWO.DBF", "TWO.PRJ"}) EXPECT_TRUE(fileExists(file(name))) << name;
  for (const char* name : {"TWO.SHx", "TWO.dbf", "TWO.prj"}) EXPECT_FALSE(fileExists(file(name))) << name;
  const std::string m = bytesOf(file("TWO.SHP"));
  ASSERT_EQ(m.size(), 128u + 12u);
  EXPECT_EQ(big(m, 128), 2) << "second record number";
  EXPECT_EQ(big(m, 132), 2) << "a null record's content is its type alone";
  EXPECT_EQ(at<int32_t>(m, 136), 0);
  // a point whose first parts are empty is written at the first point it holds
  TgobArray late;
  add(late, obPoint, {Txyvalues{}, Txyvalues{}, {{5, 6}}}, "C");
  ASSERT_TRUE(w.Write(late, file("late.shp")));
  const std::string l = bytesOf(file("late.shp"));
  ASSERT_EQ(l.size(), 128u);
  EXPECT_EQ(at<double>(l, 112), 5);
  EXPECT_EQ(at<double>(l, 120), 6);
}

TEST_F(Shp, polygonWithAHoleIsNinetyEightWords) {
  TgobArray g;
  TpolyXyValues p = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 2}}};
  add(g, obPolygon, p);
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("hole.shp")));
  const std::string m = bytesOf(file("hole.shp"));
  EXPECT_EQ(big(m, 104), 98);
  EXPECT_EQ(m.size(), 100u + 8 + 196);
  EXPECT_EQ(at<int32_t>(m, 108), 5);
  EXPECT_EQ(at<int32_t>(m, 144), 2) << "parts";
  EXPECT_EQ(at<int32_t>(m, 148), 9) << "points";
  EXPECT_EQ(at<int32_t>(m, 152), 0);
  EXPECT_EQ(at<int32_t>(m, 156), 5);
  // rings exactly as held: the hole keeps its direction and its points
  EXPECT_EQ(at<double>(m, 160 + 16 * 5), 2.0);
  EXPECT_EQ(at<double>(m, 160 + 16 * 6), 4.0);
  EXPECT_EQ(bytesOf(file("hole.prj")).substr(0, 46), "PROJCS[\"OSGB_1936_British_National_Grid\",GEOGC");
  EXPECT_EQ(bytesOf(file("hole.prj")).back(), ']') << "no line end";
}

TEST_F(Shp, onlyTheChosenKindIsWrittenEveryLinePartAndTheBoxOfWhatIsWritten) {
  TgobArray g;
  g.addColumn("id", "", ftString);
  add(g, obLine, {{{-500, -500}, {-400, -400}}});
  add(g, obPolygon, square(0, 0, 1), "p1");
  add(g, obLine, {{{0, 0}, {1, 1}}, {{5, 5}, {6, 7}, {8, 8}}}, "two parts");
  add(g, obPolygon, square(10, 10, 1), "p2");
  add(g, obPolygon, square(20, 20, 1), "p3");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, obPolygon, file("p.shp")));
  std::string m = bytesOf(file("p.shp"));
  EXPECT_EQ(at<double>(m, 36), 0.0) << "the box holds the written objects only";
  EXPECT_EQ(at<double>(m, 52), 21.0);
  size_t pos = 100;
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(big(m, pos), r);
    pos += 8 + 2 * static_cast<size_t>(big(m, pos + 4));
  }
  EXPECT_EQ(pos, m.size());
  Tdbf t;
  t.readonly = true;
  t.setfname(file("p.dbf"));
  EXPECT_EQ(t.records(), 3);
  EXPECT_EQ(t.ColumnName(0), "CAPTION") << "the list's own id column takes the row numbers";
  EXPECT_EQ(t.ColumnName(2), "ID");
  EXPECT_EQ(t.getString(2, 2), "2");

  ASSERT_TRUE(w.Write(g, obLine, file("l.shp")));
  TgobArray back;
  TReadShp r;
  ASSERT_TRUE(r.Read(back, file("l.shp")));
  ASSERT_EQ(back.getcount(), 2);
  ASSERT_EQ(back[1]->xy.size(), 2u) << "every part of a line is written";
  EXPECT_EQ(back[1]->xy[1].size(), 3u);
  EXPECT_EQ(back[1]->xy[1][1].y, 7.0);
}

// A long read takes waiting window messages off the queue record by record, not only when it
// ends: a message posted before the read is handled once the first record is in.
TEST_F(Shp, waitingMessagesAreTakenOffTheQueueRecordByRecord) {
  TgobArray g;
  for (int i = 0; i < 3; ++i) add(g, obPoint, {{{400000.0 + i, 200000}}});
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("three.shp")));
  TgobArray back;
  int seenAt = -1;
  auto before = Application.onMessage;
  Application.onMessage = [&](TMsg& m, bool&) {
    if (m.message == WM_USER + 31) seenAt = back.getcount();
  };
  Application.processMessages();
  Application.postMessage(nullptr, WM_USER + 31, 0, 0);
  // whatever pumped last (the write), the read's first record pumps
  resetClearNullThrottle();
  TReadShp r;
  ASSERT_TRUE(r.Read(back, file("three.shp")));
  Application.onMessage = before;
  EXPECT_EQ(back.getcount(), 3);
  EXPECT_EQ(seenAt, 1);
}

TEST_F(Shp, rowNumbersPastTenThousandKeepEveryDigit) {
  TgobArray g;
  for (int i = 0; i < 10001; ++i) add(g, obPoint, {{{double(i), 0}}});
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("many.shp")));
  Tdbf t;
  t.readonly = true;
  t.setfname(file("many.dbf"));
  EXPECT_EQ(t.ColumnWidth(0), 5);
  EXPECT_EQ(t.getString(0, 10000), "10000");
  EXPECT_EQ(t.getString(0, 9999), "9999");
}

// a number column is written as it is stored, with a '.' whatever the user's locale shows
// (the test programs run under a ',' locale too)
TEST_F(Shp, numbersAreWrittenWithAPointWhateverTheLocale) {
  TgobArray g;
  g.getColumns().Add(ftDouble, "height")->decplaces = 2;
  add(g, obPoint, {{{1, 2}}});
  g.getItem(0)->setcol(0, "12.5");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("num.shp")));
  Tdbf t;
  t.readonly = true;
  t.setfname(file("num.dbf"));
  const int col = t.columns->indexOf("height");
  ASSERT_GE(col, 0);
  EXPECT_EQ(Tos::Trim(t.getString(col, 0)), "12.50");

  // a set read and written again keeps each number field's decimals
  TgobArray fine;
  fine.getColumns().Add(ftDouble, "depth")->decplaces = 4;
  add(fine, obPoint, {{{1, 2}}});
  fine.getItem(0)->setcol(0, "0.1234");
  ASSERT_TRUE(w.Write(fine, file("fine.shp")));
  TgobArray back;
  TReadShp r;
  ASSERT_TRUE(r.Read(back, file("fine.shp")));
  ASSERT_TRUE(w.Write(back, file("again.shp")));
  Tdbf again;
  again.readonly = true;
  again.setfname(file("again.dbf"));
  const int depth = again.columns->indexOf("depth");
  ASSERT_GE(depth, 0);
  EXPECT_EQ(Tos::Trim(again.getString(depth, 0)), "0.1234");
}

TEST_F(Shp, aWriteThatCannotCompleteLeavesTheOldSet) {
  TgobArray g;
  add(g, obPoint, {{{1, 2}}});
  TwriteSHP w;
  writeFileAtomic(file("plain"), "x");
  EXPECT_FALSE(w.Write(g, file("plain/a.shp")));
  ASSERT_TRUE(w.Write(g, file("keep.shp")));
  // a set written over itself is replaced whole
  writeFileAtomic(file("keep.cpg"), "1252");
  add(g, obPoint, {{{5, 6}}});
  ASSERT_TRUE(w.Write(g, file("keep.shp")));
  EXPECT_EQ(bytesOf(file("keep.shp")).size(), 156u);
  EXPECT_EQ(bytesOf(file("keep.shx")).size(), 116u);
  EXPECT_EQ(bytesOf(file("keep.cpg")), "UTF-8") << "the code-page file of the old set would misname the new table";
  const std::string before = bytesOf(file("keep.shp"));
  // a table that cannot be made fails the set: nothing of it replaces the old one
  createDir(file("keep.part~.dbf"));
  add(g, obPoint, {{{3, 4}}});
  EXPECT_FALSE(w.Write(g, file("keep.shp")));
  EXPECT_EQ(bytesOf(file("keep.shp")), before);
  EXPECT_FALSE(fileExists(file("keep.part~.shp")));
  EXPECT_FALSE(fileExists(file("keep.part~.shx")));
}

// ---------------------------------------------------------------- the reader

TEST_F(Shp, aWrittenSetReadsBackWithAndWithoutItsIndex) {
  TgobArray g;
  g.addColumn("NAME", "", ftString);
  g.addColumn("PLANTED", "", ftDate);
  add(g, obPolygon, square(0, 0, 10, false), "ccw").setcol(0, "Oak, ash");
  g[0]->setcol(1, "20240315");
  add(g, obPolygon, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {2, 4}, {4, 4}, {2, 2}}}, "hole");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("set.shp")));
  for (bool withIndex : {true, false}) {
    if (!withIndex) deleteFile(file("set.shx"));
    TgobArray back;
    TReadShp r;
    ASSERT_TRUE(r.Read(back, file("set.shp")));
    EXPECT_EQ(r.indexMissing, !withIndex);
    ASSERT_EQ(back.getcount(), 2);
    EXPECT_GT(theLineMan().area(back[0]->xy[0]), 0) << "an anticlockwise ring comes out clockwise";
    ASSERT_EQ(back[1]->xy.size(), 2u);
    EXPECT_LT(theLineMan().area(back[1]->xy[1]), 0) << "a clockwise hole comes out anticlockwise";
    EXPECT_EQ(back[0]->getdata("NAME"), "Oak, ash") << "no quotes added on the way";
    EXPECT_EQ(back[0]->getdata("CAPTION"), "ccw");
    EXPECT_EQ(back[0]->getdata("PLANTED"), "2024 March 15") << "dates read as the table editor shows them";
    EXPECT_EQ(back[1]->getid(), "1");
    EXPECT_EQ(back.columns().getcount(), 5);
  }
}

// The box-driven reading: the boxes of the records are kept in a file beside the set (32
// bytes each), and a box read takes the records whose boxes meet the box, touching counted.
TEST_F(Shp, recordBoxesAreKeptBesideTheSetAndChooseTheRecordsOfABox) {
  TgobArray g;
  add(g, obPolygon, square(0, 0, 10), "a");
  add(g, obPolygon, square(20, 0, 10), "b");
  add(g, obPolygon, square(40, 0, 10), "c");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("boxes.shp")));
  TReadShp r;
  r.makeIndex(file("boxes.shp"));
  EXPECT_EQ(r.indexFile, file("boxes.index"));
  const std::string b = bytesOf(file("boxes.index"));
  ASSERT_EQ(b.size(), 3u * 32);
  EXPECT_EQ((std::vector<double>{at<double>(b, 64), at<double>(b, 72), at<double>(b, 80), at<double>(b, 88)}),
            (std::vector<double>{40, 0, 50, 10}));
  TgobArray back;
  ASSERT_TRUE(r.Read(back, file("boxes.shp"), 31, 5, 40, 6));
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back[0]->getdata("CAPTION"), "c") << "a box touching the record's box takes it";
  ASSERT_TRUE(r.Refresh(5, 5, 25, 6));
  ASSERT_EQ(back.getcount(), 2);
  EXPECT_EQ(back[0]->getdata("CAPTION"), "a");
  EXPECT_EQ(back[1]->getdata("CAPTION"), "b");
  // a box read adds its objects to what the list holds; opening the set empties it
  ASSERT_TRUE(r.Read(back, file("boxes.shp"), 45, 5, 60, 6));
  ASSERT_EQ(back.getcount(), 3);
  EXPECT_EQ(back[0]->getdata("CAPTION"), "a");
  EXPECT_EQ(back[2]->getdata("CAPTION"), "c");
  EXPECT_EQ(back[2]->getid(), "2");
  ASSERT_TRUE(r.Open(back, file("boxes.shp")));
  EXPECT_EQ(back.getcount(), 0);
}

TEST_F(Shp, ringsNestByDepthSoAnIslandInAHoleIsAnOuterRingOfItsOwn) {
  HandSet s;
  s.shapeType = 5;
  auto ring = [](double a, double b) {
    return std::vector<std::pair<double, double>>{{a, a}, {a, b}, {b, b}, {b, a}, {a, a}};
  };
  // A holds B holds C, and a second outer ring D beside them
  s.contents = {partsContent(5, {ring(0, 100), ring(10, 90), ring(20, 80), ring(200, 210)})};
  s.write(file("nest.shp"), file("nest.shx"));
  writeTable(file("nest.dbf"), {"n"});
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, file("nest.shp")));
  ASSERT_EQ(g.getcount(), 1) << "the record stays one object";
  std::vector<double> got;
  for (const Txyvalues& ring : g[0]->xy) got.push_back(std::round(theLineMan().area(ring)));
  // outer rings from the largest, each followed by its holes
  const std::vector<double> want = {10000, -6400, 3600, 100};
  EXPECT_EQ(got, want) << "A, its hole B, C inside B, D beside";
  EXPECT_EQ(std::round(g[0]->getarea()), 10000 - 6400 + 3600 + 100);
  EXPECT_EQ(g[0]->getdata("NAME"), "n");
}

TEST_F(Shp, recordsGivingNoObjectLeaveNoGap) {
  HandSet s;
  s.contents = {pointContent(1, 1), le(0), pointContent(3, 3),
                pointContent(4, 4),
                le(8) + dbl(0) + dbl(0) + dbl(2) + dbl(2) + le(3) + dbl(5) + dbl(5) + dbl(6) + dbl(6) + dbl(7) + dbl(7)};
  s.write(file("gaps.shp"), file("GAPS.SHX"));
  writeTable(file("GAPS.DBF"), {"a", "b", "c", "d", "e"});
  {
    // row d flagged deleted
    Tdbf t;
    t.setfname(file("GAPS.DBF"));
    std::fstream f(file("GAPS.DBF"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(t.headersize + 3 * t.recordsize);
    f.put('*');
  }
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, file("gaps.shp")));
  EXPECT_FALSE(r.dbfMissing) << "companions are found in any letter case";
  EXPECT_FALSE(r.indexMissing);
  std::vector<std::string> names;
  for (int i = 0; i < g.getcount(); ++i) {
    ASSERT_NE(g.slot(i), nullptr);
    names.push_back(g[i]->getdata("NAME"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "e", "e", "e"}));
  EXPECT_EQ(g[3]->xy[0][0].x, 6.0) << "a multipoint gives one point object per point";

  EXPECT_EQ(r.readNotes(), file("gaps.shp") + ": 1 record has no shape and was left out with its row");

  // a reader without a list, as the file picker's preview uses it, leaves out the deleted row
  // and the null record alike
  TReadShp alone;
  alone.setname(file("gaps.shp"));
  std::vector<int> kinds;
  while (alone.getnext() && kinds.size() < 10) kinds.push_back(alone.obType);
  EXPECT_EQ(kinds, (std::vector<int>{obPoint, 0, obPoint, 0, obPoint}));

  // a table shorter than the file: the records past its rows are read without attributes,
  // and the table is said to be damaged
  writeTable(file("GAPS.DBF"), {"a", "b"});
  TgobArray shorter;
  TReadShp s2;
  ASSERT_TRUE(s2.Read(shorter, file("gaps.shp")));
  ASSERT_EQ(shorter.getcount(), 6);
  EXPECT_EQ(shorter[0]->getdata("NAME"), "a");
  EXPECT_EQ(shorter[1]->getdata("NAME"), "");
  EXPECT_NE(s2.readNotes().find(file("gaps.shp") + ": 3 records have no row in the attribute table, which is damaged"),
            std::string::npos)
      << s2.readNotes();
}

// A part of no points is left out, so a line's first part holds its points (the project's
// layer table keeps a line by its first part); a record whose parts hold no point gives no object.
TEST_F(Shp, aPartOfNoPointsIsLeftOut) {
  HandSet s;
  s.shapeType = 3;
  s.contents = {partsContent(3, {{}, {{0, 0}, {5, 5}}}), partsContent(3, {{}}), partsContent(3, {{{1, 1}, {2, 3}}})};
  s.write(file("parts.shp"), file("parts.shx"));
  TgobArray g;
  ASSERT_TRUE(TReadShp().Read(g, file("parts.shp")));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(g[0]->xy, (TpolyXyValues{{{0, 0}, {5, 5}}}));
  EXPECT_EQ(g[1]->xy, (TpolyXyValues{{{1, 1}, {2, 3}}}));
  EXPECT_DOUBLE_EQ(g[0]->getlength(), std::hypot(5.0, 5.0));
}

TEST_F(Shp, damagedRecordsGiveNoObjectAndNothingIsReadPastTheFile) {
  HandSet s;
  s.shapeType = 3;
  std::string line = partsContent(3, {{{0, 0}, {1, 1}}});
  std::string negative = line;
  std::memcpy(negative.data() + 40, le(-5).data(), 4);
  std::string tooMany = line;
  std::memcpy(tooMany.data() + 40, le(1000000).data(), 4);
  std::string badStart = line;
  std::memcpy(badStart.data() + 44, le(7).data(), 4);
  std::string manyParts = line;
  std::memcpy(manyParts.data() + 36, le(0x7fffffff).data(), 4);
  s.contents = {line, negative, tooMany, badStart, manyParts, line};
  s.write(file("bad.shp"), file("bad.shx"));
  // an index entry pointing past the end and one with a negative length
  std::string shx = bytesOf(file("bad.shx"));
  shx += be(0x7ffffff0) + be(10) + be(50) + be(-4);
  writeFileAtomic(file("bad.shx"), shx);
  TgobArray g;
  TReadShp r;
  ::log("before the damaged set");
  ASSERT_TRUE(r.Read(g, file("bad.shp")));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(r.skipped, 5);
  EXPECT_TRUE(boxTexts().empty());
  // the damage is told in one line with its count, not a line per record
  ASSERT_TRUE(r_log::log);
  int told = 0;
  for (int i = 0; i < r_log::log->list->count(); ++i) {
    const std::string& l = (*r_log::log->list)[i];
    if (l.find("bad.shp") == std::string::npos || l.find("record") == std::string::npos) continue;
    ++told;
    EXPECT_NE(l.find("5 damaged records"), std::string::npos) << l;
  }
  EXPECT_EQ(told, 1);

  // a file cut short inside its last record
  std::string m = bytesOf(file("bad.shp"));
  writeFileAtomic(file("cut.shp"), m.substr(0, m.size() - 10));
  deleteFile(file("bad.shx"));
  TgobArray c;
  ASSERT_TRUE(TReadShp().Read(c, file("cut.shp")));
  EXPECT_EQ(c.getcount(), 1) << "walking without an index stops at the cut record";
}

// An index that points many entries at one large record, or at records overlapping it, reads
// that record once: the other entries give no object and are told as damage.
TEST_F(Shp, indexEntriesOverTheBytesOfAnotherRecordAreReadOnce) {
  HandSet s;
  s.shapeType = 3;
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 1000; ++i) points.push_back({i, i % 7});
  s.contents = {partsContent(3, {points}), partsContent(3, {{{0, 0}, {5, 5}}})};
  s.write(file("lies.shp"), file("lies.shx"));
  std::string shx = bytesOf(file("lies.shx"));
  const std::string first = shx.substr(100, 8), second = shx.substr(108, 8);
  // the first entry repeated, one starting inside the first record, then the second record
  std::string index = first;
  for (int i = 0; i < 20000; ++i) index += first;
  index += be(big(first, 0) + 20) + be(40) + second;
  writeFileAtomic(file("lies.shx"), shx.substr(0, 100) + index);
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, file("lies.shp")));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(g.getItem(0)->xy.at(0).size(), 1000u);
  EXPECT_EQ(g.getItem(1)->xy.at(0).size(), 2u);
  EXPECT_EQ(r.readNotes(), file("lies.shp") + ": 20001 records are damaged and gave no object; the first: record 1 is "
                                              "listed in the index over the bytes of record 0");
}

TEST_F(Shp, aBadHeaderGivesTheMessageAndNoObject) {
  HandSet s;
  s.contents = {pointContent(1, 1)};
  s.write(file("h.shp"), file("h.shx"));
  std::string m = bytesOf(file("h.shp"));
  m[3] = 0x0B;
  writeFileAtomic(file("h.shp"), m);
  TgobArray g;
  EXPECT_FALSE(TReadShp().Read(g, file("h.shp")));
  EXPECT_EQ(g.getcount(), 0);
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0].rfind("shape file error: ", 0), 0u);
}

TEST_F(Shp, aSetWithoutRecordsReadsEmpty) {
  TgobArray polygons;
  add(polygons, obPolygon, square(0, 0, 1));
  TwriteSHP w;
  ASSERT_TRUE(w.Write(polygons, obLine, file("empty.shp")));
  EXPECT_EQ(bytesOf(file("empty.shp")).size(), 100u);
  EXPECT_EQ(big(bytesOf(file("empty.shx")), 24), 50);
  TgobArray g;
  EXPECT_TRUE(TReadShp().Read(g, file("empty.shp")));
  EXPECT_EQ(g.getcount(), 0);
  // nothing more is prepared for a set without records: its table's fields are not taken
  ASSERT_TRUE(fileExists(file("empty.dbf")));
  EXPECT_EQ(g.columns().getcount(), 0);
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Shp, aPointBeyondAnyMapEndsTheRead) {
  HandSet s;
  s.contents = {pointContent(1, 1), pointContent(1e13, 2), pointContent(3, 3)};
  s.write(file("far.shp"), file("far.shx"));
  TgobArray g;
  TReadShp().Read(g, file("far.shp"));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(g[1]->xy[0][0].x, 1e13);

  // a point that is no number is damage: it gives no object (the list's box would be no
  // number either) and the read goes on
  s.contents = {pointContent(1, 1), pointContent(std::nan(""), 2), pointContent(3, 3)};
  s.write(file("nan.shp"), file("nan.shx"));
  TgobArray n;
  TReadShp r;
  ASSERT_TRUE(r.Read(n, file("nan.shp")));
  ASSERT_EQ(n.getcount(), 2);
  EXPECT_EQ(n[1]->xy[0][0].x, 3);
  EXPECT_NE(r.readNotes().find("1 record is damaged"), std::string::npos) << r.readNotes();
}

TEST_F(Shp, unitsOfTheProjectionFileGiveMetres) {
  HandSet s;
  s.contents = {pointContent(1000, 2000)};
  s.write(file("ft.shp"), file("ft.shx"));
  struct Case {
    std::string prj;
    double unit;
  };
  // the national grid in feet: a system the program knows, in another unit
  const std::vector<Case> cases = {{"PROJCS[\"British_National_Grid\",UNIT[\"Foot_US\",0.3048006096012192]]", 1200.0 / 3937.0},
                                   {"PROJCS[\"British_National_Grid\",UNIT[\"Foot\",0.3048]]", 0.3048},
                                   {"PROJCS[\"British_National_Grid\",UNIT[\"Meter\",1]]", 1.0}};
  for (const Case& c : cases) {
    writeFileAtomic(file("ft.prj"), c.prj);
    TgobArray g;
    ASSERT_TRUE(TReadShp().Read(g, file("ft.shp")));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_DOUBLE_EQ(g[0]->xy[0][0].x, 1000 * c.unit) << c.prj;
    double x1, y1, x2, y2;
    ASSERT_TRUE(GetShpBounds(file("ft.shp"), x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x2, 10 * c.unit);
  }
  deleteFile(file("ft.prj"));
  os->shapefilesinfeet = true;
  EXPECT_DOUBLE_EQ(shapefileUnit(file("ft.shp")), 1200.0 / 3937.0);
  os->shapefilesinfeet = false;
}

// A projection file naming a projected system the EPSG database does not hold: its metres must
// not be read as longitude and latitude and placed on the national grid; the set loads nothing
// and the message names the system.
TEST_F(Shp, aProjectedSystemTheDatabaseLacksLoadsNothing) {
  HandSet s;
  s.contents = {pointContent(2.5, 52.5)};
  s.write(file("nodef.shp"), file("nodef.shx"));
  writeFileAtomic(file("nodef.prj"), "PROJCS[\"Unlisted_grid\",GEOGCS[\"GCS_WGS_1984\"],UNIT[\"Meter\",1],AUTHORITY[\"EPSG\",\"999999\"]]");
  boxTexts().clear();
  TgobArray g;
  EXPECT_FALSE(TReadShp().Read(g, file("nodef.shp")));
  EXPECT_EQ(g.getcount(), 0);
  ASSERT_FALSE(boxTexts().empty());
  EXPECT_NE(boxTexts().back().find("EPSG:999999"), std::string::npos) << boxTexts().back();
  deleteFile(file("nodef.prj"));
}

TEST_F(Shp, recordsPastTwoGigabytesReadRight) {
  struct statvfs vfs;
  if (statvfs(tmp.path().c_str(), &vfs) != 0) GTEST_SKIP() << "file system not known";
  const int64_t far = (int64_t(1) << 31) + 4096;
  HandSet s;
  s.contents = {pointContent(1, 2)};
  s.write(file("big.shp"), "");
  const std::string hdr = bytesOf(file("big.shp")).substr(0, 100);
  std::string rec = be(2) + be(10) + pointContent(7, 8);
  {
    std::fstream f(file("big.shp"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(far);
    f.write(rec.data(), static_cast<std::streamsize>(rec.size()));
    if (!f.good()) GTEST_SKIP() << "the file system cannot hold a sparse file past 2 GB";
  }
  if (fileSize(file("big.shp")) != far + 28) GTEST_SKIP() << "the file system cannot hold a sparse file past 2 GB";
  std::string shx = hdr + be(50) + be(10) + be(static_cast<int32_t>(far / 2)) + be(10);
  writeFileAtomic(file("big.shx"), shx);
  TgobArray g;
  ASSERT_TRUE(TReadShp().Read(g, file("big.shp")));
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(g[1]->xy[0][0].x, 7.0);
  EXPECT_EQ(g[1]->xy[0][0].y, 8.0);

  TlargeShp large(file("big.shp"), tmp.path());
  EXPECT_EQ(large.records(), 2);
  ASSERT_TRUE(large.read(6, 7, 8, 9));
  ASSERT_EQ(large.g().getcount(), 1);
  EXPECT_EQ(large.g()[0]->xy[0][0].x, 7.0);
}

// ---------------------------------------------------------------- the large-file index

class LargeShp : public Shp {
protected:
  std::string data() const { return tmp.path() + "data/"; }
  void SetUp() override {
    Shp::SetUp();
    forceDirectories(data());
  }
};

TEST_F(LargeShp, theSideIndexIsReusedUntilTheMainFileChanges) {
  HandSet s;
  s.contents = {pointContent(1, 1), pointContent(2, 2)};
  s.write(file("woods.shp"), file("woods.shx"));
  {
    TlargeShp a(file("woods.shp"), data());
    EXPECT_TRUE(a.rebuilt);
    EXPECT_EQ(a.records(), 2);
    EXPECT_EQ(a.indexName(), data() + "woods.db");
  }
  {
    TlargeShp b(file("woods.shp"), data());
    EXPECT_FALSE(b.rebuilt);
    EXPECT_EQ(b.records(), 2);
    EXPECT_EQ(b.multiply, 1.0);
    // the second record loaded and taken apart step by step: header, shape type, x and y
    ASSERT_TRUE(b.getmem(128, 28));
    uint8_t header[8];
    ASSERT_TRUE(b.getdata(header, 8));
    EXPECT_EQ(b.getlittle(), 1);
    EXPECT_EQ(b.getdouble(), 2.0);
    EXPECT_EQ(b.getdouble(), 2.0);
    EXPECT_FALSE(b.getdata(header, 1));
    EXPECT_EQ(b.getlittle(), 0);
  }
  // replaced by an older copy with other content: another size, an earlier time
  s.contents.push_back(pointContent(3, 3));
  s.write(file("woods.shp"), file("woods.shx"));
  setFileAge(file("woods.shp"), fileAge(file("woods.shp")) - 400);
  {
    TlargeShp c(file("woods.shp"), data());
    EXPECT_TRUE(c.rebuilt);
    EXPECT_EQ(c.records(), 3);
  }
  // an index left unfinished (here: a file of no use) is not trusted
  writeFileAtomic(data() + "woods.db", "");
  TlargeShp d(file("woods.shp"), data());
  EXPECT_TRUE(d.rebuilt);
  EXPECT_EQ(d.records(), 3);
  EXPECT_FALSE(fileExists(data() + "woods.db.part~"));
}

// A missing data folder is made for the index; one that cannot be made is said once for each
// read, not once for every statement that would have filled the index.
TEST_F(LargeShp, anIndexFolderThatIsMissingIsMadeOrSaidOnce) {
  HandSet s;
  s.contents = {pointContent(1, 1), pointContent(2, 2)};
  s.write(file("woods.shp"), file("woods.shx"));
  boxTexts().clear();
  {
    TlargeShp a(file("woods.shp"), tmp.path() + "made/on/demand/");
    EXPECT_TRUE(a.rebuilt);
    EXPECT_TRUE(a.read(0, 0, 10, 10));
    EXPECT_EQ(a.fg->getcount(), 2);
  }
  EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
  // a file where the folder would be
  writeFileAtomic(tmp.path() + "blocked", "x");
  for (int read = 0; read < 5; ++read) {
    TlargeShp b(file("woods.shp"), tmp.path() + "blocked/data/");
    EXPECT_FALSE(b.read(0, 0, 10, 10));
  }
  ASSERT_EQ(boxTexts().size(), 5u);
  EXPECT_NE(boxTexts()[0].find(file("woods.shp") + " is not read: its index cannot be made in the folder " + tmp.path() +
                               "blocked/data/"),
            std::string::npos)
      << boxTexts()[0];
}

// Shapefiles of one name in different folders, alike in size and time, keep indexes of their
// own: neither reads the other's records.
TEST_F(LargeShp, sameNamedShapefilesInOtherFoldersKeepTheirOwnIndexes) {
  forceDirectories(file("a"));
  forceDirectories(file("b"));
  HandSet s;
  s.contents = {pointContent(1, 1), pointContent(2, 2)};
  s.write(file("a/woods.shp"), file("a/woods.shx"));
  s.contents = {pointContent(5, 5), pointContent(6, 6)};
  s.write(file("b/woods.shp"), file("b/woods.shx"));
  setFileAge(file("b/woods.shp"), fileAge(file("a/woods.shp")));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TlargeShp a(file("a/woods.shp"), data());
    EXPECT_EQ(a.rebuilt, round == 0);
    ASSERT_TRUE(a.read(0, 0, 3, 3));
    ASSERT_EQ(a.g().getcount(), 2);
    EXPECT_EQ(a.g()[0]->xy[0][0].x, 1.0);
    TlargeShp b(file("b/woods.shp"), data());
    EXPECT_EQ(b.rebuilt, round == 0);
    EXPECT_NE(b.indexName(), a.indexName());
    ASSERT_TRUE(b.read(4, 4, 7, 7));
    ASSERT_EQ(b.g().getcount(), 2);
    EXPECT_EQ(b.g()[0]->xy[0][0].x, 5.0);
    EXPECT_FALSE(b.read(0, 0, 3, 3) && b.g().getcount() > 0);
  }
}

TEST_F(LargeShp, rowsAreKeptPerRecordWithContentAndObjectsTakeTheirRowsValues) {
  HandSet s;
  s.shapeType = 3;
  s.contents = {partsContent(3, {{{0, 0}, {1, 1}}}), partsContent(3, {{{2, 2}, {3, 3}}}), le(0),
                partsContent(3, {{{100.04, 100.04}, {200.06, 200.06}}, {{150, 150}, {160, 150}}, {{170, 170}, {180, 180}}})};
  s.write(file("roads.shp"), file("roads.shx"));
  writeTable(file("roads.dbf"), {"r0", "r1", "r2", "r3"});
  TlargeShp l(file("roads.shp"), data());
  EXPECT_EQ(l.records(), 3);
  TliteDB db;
  db.setfile(l.indexName());
  TiList ids;
  EXPECT_EQ(db.getS("objects", "index", "`x1` = 100.0"), "3");
  EXPECT_EQ(db.getD("objects", "x2", "`index` = 3"), 200.1);
  EXPECT_FALSE(db.exists("objects", "`index` = 2"));
  ASSERT_TRUE(l.read(140, 140, 190, 190));
  ASSERT_EQ(l.g().getcount(), 1) << "three parts give one line, as the whole-file reader reads it";
  EXPECT_EQ(l.g()[0]->xy.size(), 3u);
  EXPECT_EQ(l.g()[0]->getid(), "3");
  EXPECT_EQ(l.g()[0]->getdata("NAME"), "r3");
  EXPECT_FALSE(l.read(1, 1, 2, 2)) << "boxes that only touch load nothing";
}

// A multipoint file has no object kind of its own: each of its points is read as a point.
TEST_F(LargeShp, eachPointOfAMultipointIsAPointObject) {
  HandSet s;
  s.shapeType = 8;
  s.contents = {le(8) + dbl(1) + dbl(2) + dbl(5) + dbl(6) + le(2) + dbl(1) + dbl(2) + dbl(5) + dbl(6)};
  s.write(file("trees.shp"), file("trees.shx"));
  writeTable(file("trees.dbf"), {"t0"});
  TlargeShp l(file("trees.shp"), data());
  ASSERT_TRUE(l.read(0, 0, 10, 10));
  ASSERT_EQ(l.g().getcount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l.g()[i]->obType(), obPoint);
    EXPECT_EQ(l.g()[i]->getdata("NAME"), "t0");
  }
  EXPECT_EQ(l.g()[1]->xy, (TpolyXyValues{{{5, 6}}}));
}

// Records the whole-file reader gives no object for give none here either (a null shape, a
// row flagged deleted), and a record past the end of a short table still gives its object,
// without attributes.
TEST_F(LargeShp, recordsGiveObjectsAsTheWholeFileReaderGivesThem) {
  HandSet s;
  s.contents = {pointContent(1, 1), le(0), pointContent(3, 3), pointContent(4, 4), pointContent(5, 5)};
  s.write(file("gaps.shp"), file("gaps.shx"));
  auto names = [](TgobArray& g) {
    std::vector<std::string> n;
    for (int i = 0; i < g.getcount(); ++i) n.push_back(g[i]->getid() + ":" + g[i]->getdata("NAME"));
    return n;
  };
  writeTable(file("gaps.dbf"), {"a", "b", "c", "d", "e"});
  {
    Tdbf t;
    t.setfname(file("gaps.dbf"));
    std::fstream f(file("gaps.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(t.headersize + 3 * t.recordsize);
    f.put('*');
  }
  TlargeShp l(file("gaps.shp"), data());
  ASSERT_TRUE(l.read(0, 0, 10, 10));
  EXPECT_EQ(names(l.g()), (std::vector<std::string>{"0:a", "2:c", "4:e"})) << "row d flagged deleted";

  writeTable(file("gaps.dbf"), {"a", "b"});
  TgobArray whole;
  ASSERT_TRUE(TReadShp().Read(whole, file("gaps.shp")));
  ASSERT_EQ(whole.getcount(), 4);
  TlargeShp shorter(file("gaps.shp"), data());
  ASSERT_TRUE(shorter.read(0, 0, 10, 10));
  EXPECT_EQ(names(shorter.g()), (std::vector<std::string>{"0:a", "2:", "3:", "4:"}));
  ASSERT_EQ(shorter.g().getcount(), whole.getcount());
  for (int i = 0; i < whole.getcount(); ++i) EXPECT_EQ(shorter.g()[i]->xy, whole[i]->xy);
}

TEST_F(LargeShp, readsAsTheWholeFileReaderWithOrWithoutTheIndexFile) {
  TgobArray g;
  g.addColumn("NAME", "", ftString);
  g.addColumn("PLANTED", "", ftDate);
  add(g, obPolygon, square(0, 0, 10), "a").setcol(0, "Oak");
  g[0]->setcol(1, "20240315");
  add(g, obPolygon, {square(20, 0, 10)[0], square(40, 0, 10)[0]}, "two outer rings").setcol(0, "Ash");
  g[1]->setcol(1, "20011231");
  TwriteSHP w;
  ASSERT_TRUE(w.Write(g, file("set.shp")));
  TgobArray whole;
  TReadShp r;
  ASSERT_TRUE(r.Read(whole, file("set.shp")));
  ASSERT_EQ(whole.getcount(), 2);
  for (bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "with its .shx" : "without its .shx");
    if (!withIndex) {
      deleteFile(file("set.shx"));
      deleteFile(data() + "set.db");
    }
    TlargeShp l(file("set.shp"), data());
    EXPECT_TRUE(l.rebuilt);
    EXPECT_EQ(l.records(), 2);
    ASSERT_TRUE(l.read(-100, -100, 100, 100));
    ASSERT_EQ(l.g().getcount(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(l.g()[i]->xy, whole[i]->xy);
      EXPECT_EQ(l.g()[i]->getdata("PLANTED"), whole[i]->getdata("PLANTED")) << "dates in one form";
      EXPECT_EQ(l.g()[i]->getdata("NAME"), whole[i]->getdata("NAME"));
    }
  }
  EXPECT_EQ(whole[0]->getdata("PLANTED"), "2024 March 15");
}

TEST_F(LargeShp, boxReadsMatchAScanOfEveryRecord) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pos(0, 1000), len(0, 40);
  HandSet s;
  s.shapeType = 5;
  struct B {
    double x1, y1, x2, y2;
  };
  std::vector<B> boxes;
  for (int i = 0; i < 400; ++i) {
    double x = pos(rng), y = pos(rng), w = len(rng) + 1, h = len(rng) + 1;
    boxes.push_back({x, y, x + w, y + h});
    s.contents.push_back(partsContent(5, {{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}}}));
  }
  s.write(file("inv.shp"), file("inv.shx"));
  TlargeShp l(file("inv.shp"), data());
  for (int q = 0; q < 100; ++q) {
    double x = pos(rng), y = pos(rng), w = len(rng) * 3, h = len(rng) * 3;
    // the records a scan finds, in the table's order
    std::vector<std::string> want, got;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].x1 < x + w && boxes[i].y1 < y + h && boxes[i].x2 > x && boxes[i].y2 > y) want.push_back(std::to_string(i));
    l.read(x, y, x + w, y + h);
    for (int i = 0; i < l.g().getcount(); ++i) got.push_back(l.g()[i]->getid());
    ASSERT_EQ(got, want) << "query " << q;
  }
}

// ---------------------------------------------------------------- entry points

TEST_F(Shp, savingAMixedListWritesOneSetPerKind) {
  TgobArray g;
  for (int i = 0; i < 3; ++i) add(g, obPolygon, square(i * 10, 0, 5));
  add(g, obLine, {{{0, 0}, {1, 1}}});
  add(g, obLine, {{{0, 0}, {2, 1}}});
  add(g, obPoint, {{{5, 5}}});
  add(g, obText, {{{5, 5}}});
  ASSERT_TRUE(SaveVectorFile(g, 27700, file("woods.shp")));
  for (const char* name : {"woods", "woods-lines", "woods-points"})
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) EXPECT_TRUE(fileExists(file(std::string(name) + ext))) << name << ext;
  EXPECT_EQ(getShpType(file("woods.shp")), obPolygon);
  EXPECT_EQ(getShpType(file("woods-lines.shp")), obLine);
  EXPECT_EQ(getShpType(file("woods-points.shp")), obPoint);
  EXPECT_EQ(bytesOf(file("woods.prj")), bytesOf(file("woods-points.prj")));

  TgobArray lines;
  add(lines, obLine, {{{0, 0}, {1, 1}}});
  ASSERT_TRUE(SaveVectorFile(lines, file("tracks.shp")));
  EXPECT_TRUE(fileExists(file("tracks.shp")));
  EXPECT_FALSE(fileExists(file("tracks-lines.shp")));
  EXPECT_EQ(bytesOf(file("tracks.prj")), bytesOf(file("woods.prj"))) << "no code named: the project's grid";

  std::unique_ptr<TgobArray> back;
  ASSERT_TRUE(GetVectorFile(back, file("woods.shp")));
  EXPECT_EQ(back->getcount(), 3);
  std::unique_ptr<Tcolumns> cols;
  getVectorColumns(cols, file("woods.shp"));
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->getName(1), "CAPTION");

  ASSERT_TRUE(SaveVectorFile(g, file("woods.dra")));
  TgobArray dra;
  ASSERT_TRUE(GetVectors(dra, file("woods.dra")));
  EXPECT_EQ(dra.getcount(), 7);
}

TEST_F(Shp, otherFilesAreNotRead) {
  writeFileAtomic(file("t.csv"), "a,b\r\n1,2\r\n");
  TgobArray g;
  add(g, obPoint, {{{1, 1}}});
  EXPECT_FALSE(GetVectors(g, file("t.csv")));
  EXPECT_EQ(g.getcount(), 1);
  std::unique_ptr<TgobArray> none;
  EXPECT_FALSE(GetVectorFile(none, file("t.csv")));
  EXPECT_FALSE(none);
  double a = 5, b = 5, c = 5, d = 5;
  EXPECT_FALSE(GetShpBounds(file("missing.shp"), a, b, c, d));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(getShpType(file("missing.shp")), 0);
  HandSet s;
  s.shapeType = 8;
  s.contents = {le(8) + dbl(0) + dbl(0) + dbl(1) + dbl(1) + le(1) + dbl(1) + dbl(1)};
  s.write(file("mp.shp"), file("mp.shx"));
  EXPECT_EQ(getShpType(file("mp.shp")), 0);
}

}  // namespace

TEST_F(Shp, aReaderMadeWithAListFillsItShapeByShape) {
  HandSet s;
  s.contents = {pointContent(1, 1), pointContent(3, 4)};
  s.write(file("steps.shp"), file("steps.shx"));
  TgobArray g;
  TReadShp r(&g);
  r.setname(file("steps.shp"));
  // the header's numbers in their byte orders: the file code big-endian, the shape type and
  // the box little-endian
  EXPECT_EQ(r.getbig(0), 9994);
  EXPECT_EQ(r.getlittle(32), 1);
  EXPECT_EQ(r.getdouble(52), 10);
  EXPECT_FALSE(r.getdata()) << "no record before the first";
  int steps = 0;
  while (r.getnext() && steps < 10) ++steps;
  ASSERT_EQ(g.getcount(), 2);
  EXPECT_EQ(g[0]->xy[0][0].x, 1);
  EXPECT_EQ(g[1]->xy[0][0].y, 4);

  // opened by name alone: the reader keeps a list of its own; the large-file reader keeps its
  // side index in the program's own folder
  TReadShp own;
  ASSERT_TRUE(own.Open(file("steps.shp")));
  EXPECT_EQ(own.records, 2);
  EXPECT_FALSE(own.Open(file("missing.shp")));
  TlargeShp large(file("steps.shp"));
  EXPECT_EQ(large.records(), 2);
  ASSERT_TRUE(large.read(0, 0, 5, 5));
  EXPECT_EQ(large.g().getcount(), 2);
}
