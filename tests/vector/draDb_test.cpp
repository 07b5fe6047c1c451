// Vector tables: geometry blobs byte for byte as the GeoPackage encoding has them, style
// attributes, tables written and read back, damaged rows, and quoting of names.
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// little-endian doubles, worked out by hand
const char* const ZERO = "00 00 00 00 00 00 00 00";
const char* const ONE = "00 00 00 00 00 00 F0 3F";
const char* const TWO = "00 00 00 00 00 00 00 40";
const char* const THREE = "00 00 00 00 00 00 08 40";
const char* const FOUR = "00 00 00 00 00 00 10 40";
const char* const EIGHT = "00 00 00 00 00 00 20 40";
const char* const TEN = "00 00 00 00 00 00 24 40";

// Blanks are skipped one at a time. At a digit, two characters are read as base 16, then the extra
// step inside the loop and the loop's own step pass both: "47 50" gives the bytes 0x47 and 0x50.
// Digits have to stand in pairs, since a blank inside a pair would be taken as part of the number.
// Zero bytes are kept because the result is a counted std::string, not a C string.
std::string hex(std::initializer_list<const char*> pieces) {
  std::string bytes;
  for (const char* p : pieces) {
    std::string s = p;
    for (size_t i = 0; i + 1 < s.size() + 1; ++i) {
      if (s[i] == ' ') continue;
      bytes += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
      ++i;
    }
  }
  return bytes;
}

std::string bytesOf(const TMemoryStream& m) { return m.asString(); }

// The position goes back to 0 after the write, so whoever reads the stream starts at the first
// byte and not behind the last.
TMemoryStream streamOf(const std::string& bytes) {
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.position = 0;
  return m;
}

// header of a geometry with envelope, spatial reference 27700 (0x6C34)
const char* const HEADER_ENVELOPE = "47 50 00 03 34 6C 00 00";
// The flags byte is 01 where HEADER_ENVELOPE has 03: a point carries no envelope, so its
// byte-order mark follows straight after these 8 bytes.
const char* const HEADER_POINT = "47 50 00 01 34 6C 00 00";

// Both rings are closed, the last vertex repeating the first, which is why polygonBlob counts 5
// and 4 vertices for a square and a triangle.
TpolyXyValues polygonWithHole() {
  return {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 2}}};
}

// 8 header bytes, 1 for the byte order, 4 for the type and two doubles make 29 bytes.
const std::string pointBlob = hex({HEADER_POINT, "01", "01 00 00 00", ONE, TWO});
// The envelope runs minx, maxx, miny, maxy, not corner by corner: 0, 8, 0, 3 for a line through
// (4, 3) that ends at (8, 0).
const std::string lineBlob = hex({HEADER_ENVELOPE, ZERO, EIGHT, ZERO, THREE, "01", "02 00 00 00", "03 00 00 00",
                                  ZERO, ZERO, FOUR, THREE, EIGHT, ZERO});
// The ring count comes after the type, then a vertex count ahead of each ring. With the 32-byte
// envelope that is 8 + 32 + 1 + 4 + 4 + (4 + 80) + (4 + 64) = 201 bytes.
const std::string polygonBlob =
    hex({HEADER_ENVELOPE, ZERO, TEN, ZERO, TEN, "01", "03 00 00 00", "02 00 00 00",       //
         "05 00 00 00", ZERO, ZERO, ZERO, TEN, TEN, TEN, TEN, ZERO, ZERO, ZERO,           //
         "04 00 00 00", TWO, TWO, FOUR, TWO, FOUR, FOUR, TWO, TWO});

// a project database with a table writer over it; failures are counted, not shown
class VectorTable : public ::testing::Test {
protected:
  // The error handler is set before the file is opened, so a failure while opening is counted as
  // well.
  void SetUp() override {
    db.onError = [this](TObject*) { ++reports; };
    db.setfile(tmp.file("project.db"));
  }
  // the point, line and polygon of the blobs above, with a user column
  void fill(TgobArray& list) {
    // The columns come before the objects because setcol addresses them by index: 0 is species, 1
    // is height. The order of the objects matters too, as the tests expect the point, line and
    // polygon at places 0, 1 and 2.
    list.addColumn("species", "", ftString);
    list.addColumn("height", "", ftFloat);
    list.getItem(list.addPoint(1, 2))->fcaption = "well";
    list.getItem(list.add(obLine, Txyvalues{{0, 0}, {4, 3}, {8, 0}}))->fid = "track";
    Tgob& p = *list.getItem(list.add(obPolygon, polygonWithHole()));
    p.fcaption = "Farmer's wood";
    p.styleNumber = 12;
    p.setcol(0, "oak, ash");
    p.setcol(1, "12.5");
  }
  // Gives the raw bytes of one cell, so a test compares what the table stores and not what the
  // decoder makes of it.
  std::string blob(const std::string& table, const std::string& column, int uid) {
    TMemoryStream m;
    db.getColumnBlob(table, column, "uid = " + std::to_string(uid), m);
    return bytesOf(m);
  }
  // Declared before db and therefore destroyed after it: the connection goes first, then the
  // folder its file lies in.
  TempFolder tmp;
  TliteDB db;
  int reports = 0;
};

}  // namespace

// One stream serves all the calls and is not cleared between them. The exact comparisons therefore
// also show that loadmem replaces the old contents and does not append.
TEST(GeometryBlob, ByteForByteAsTheGeoPackageEncoding) {
  TMemoryStream m;
  loadmem(obPoint, TpolyXyValues{{{1, 2}}}, m, srsBritishNationalGrid);
  EXPECT_EQ(bytesOf(m), pointBlob);
  EXPECT_EQ(m.size(), 29);
  loadmem(obText, TpolyXyValues{{{1, 2}, {5, 5}}}, m, srsBritishNationalGrid);
  EXPECT_EQ(bytesOf(m), pointBlob);   // a text is stored as its anchor point
  loadmem(obLine, TpolyXyValues{{{0, 0}, {4, 3}, {8, 0}}}, m, srsBritishNationalGrid);
  EXPECT_EQ(bytesOf(m), lineBlob);
  EXPECT_EQ(m.size(), 97);
  loadmem(obPolygon, polygonWithHole(), m, srsBritishNationalGrid);
  EXPECT_EQ(bytesOf(m), polygonBlob);
  EXPECT_EQ(m.size(), 201);
}

TEST(GeometryBlob, DecodedBack) {
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  // The answer is the object type found in the blob, and the vertices go into parts, replacing
  // those of the previous call.
  EXPECT_EQ(unloadmem(parts, streamOf(pointBlob)), obPoint);
  EXPECT_EQ(parts, (TpolyXyValues{{{1, 2}}}));
  EXPECT_EQ(unloadmem(parts, streamOf(lineBlob)), obLine);
  EXPECT_EQ(parts.size(), 1u);
  EXPECT_EQ(unloadmem(parts, streamOf(polygonBlob)), obPolygon);
  EXPECT_EQ(parts, polygonWithHole());

  // a line of two parts keeps only its first, but its envelope covers both
  TMemoryStream m;
  loadmem(obLine, TpolyXyValues{{{0, 0}, {1, 1}}, {{8, 0}, {8, 3}}}, m, srsBritishNationalGrid);
  // The envelope fills bytes 8 to 39. Its maxx of 8 and maxy of 3 come from the second part, which
  // the blob itself does not store.
  EXPECT_EQ(bytesOf(m).substr(8, 32), hex({ZERO, EIGHT, ZERO, THREE}));
  EXPECT_EQ(unloadmem(parts, m), obLine);
  EXPECT_EQ(parts.size(), 1u);

  // multilines with their lines packed after the count, without a header of their own
  TpolyXyValues two = {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}};
  // Without inner headers a line takes 4 + 32 bytes here, so the whole is 49 + 2 * 36 = 121 bytes.
  // The standard form below adds 5 bytes a line, a byte-order mark and a type, which gives 131.
  // The decoder has to tell the two layouts apart, as both yield the same parts.
  std::string packed = hex({HEADER_ENVELOPE, ZERO, THREE, ZERO, THREE, "01", "05 00 00 00", "02 00 00 00",
                            "02 00 00 00", ZERO, ZERO, ONE, ONE, "02 00 00 00", TWO, TWO, THREE, THREE});
  loadmem(obMultiline, two, m, srsBritishNationalGrid);
  EXPECT_EQ(m.size(), 121);
  EXPECT_EQ(bytesOf(m), packed);
  EXPECT_EQ(unloadmem(parts, m), obMultiline);
  EXPECT_EQ(parts, two);
  // and as Well-Known Binary has them, each line with its own header
  std::string standard = hex({HEADER_ENVELOPE, ZERO, THREE, ZERO, THREE, "01", "05 00 00 00", "02 00 00 00", "01",
                              "02 00 00 00", "02 00 00 00", ZERO, ZERO, ONE, ONE, "01", "02 00 00 00", "02 00 00 00",
                              TWO, TWO, THREE, THREE});
  EXPECT_EQ(standard.size(), 131u);
  EXPECT_EQ(unloadmem(parts, streamOf(standard)), obMultiline);
  EXPECT_EQ(parts, two);

  // multipoints and multipolygons
  loadmem(obMultipoint, TpolyXyValues{{{1, 1}, {2, 2}}, {{3, 3}}}, m, srsBritishNationalGrid);
  EXPECT_EQ(unloadmem(parts, m), obMultipoint);
  EXPECT_EQ(parts, (TpolyXyValues{{{1, 1}}, {{2, 2}}, {{3, 3}}}));
  TpolyPolyXYvalues many = {polygonWithHole(), {{{20, 0}, {20, 1}, {21, 1}, {20, 0}}}};
  // The polygons travel in the fourth argument, with the plain parts left empty, and reading them
  // back needs the overload that takes polys.
  loadmem(obMultipolygon, TpolyXyValues(), many, m, srsBritishNationalGrid);
  EXPECT_EQ(bytesOf(m).substr(8, 32), hex({ZERO, "00 00 00 00 00 00 35 40", ZERO, TEN}));   // maxx 21
  EXPECT_EQ(unloadmem(parts, polys, m), obMultipolygon);
  EXPECT_EQ(polys, many);

  // an object without vertices is the empty geometry of its type
  loadmem(obPolygon, TpolyXyValues(), m, srsBritishNationalGrid);
  // Flags 11 mark an empty geometry without an envelope. What remains is the byte order, the type
  // and a ring count of 0, 17 bytes in all.
  EXPECT_EQ(bytesOf(m), hex({"47 50 00 11 34 6C 00 00", "01", "03 00 00 00", "00 00 00 00"}));
  EXPECT_EQ(unloadmem(parts, m), obPolygon);
  EXPECT_TRUE(parts.empty());
  // a type without a geometry encoding stores nothing
  loadmem(obNode, TpolyXyValues{{{1, 1}}}, m, srsBritishNationalGrid);
  // The stream still held the empty polygon before this call, so size 0 means it was cleared, not
  // merely left unwritten.
  EXPECT_EQ(m.size(), 0);
}

TEST(GeometryBlob, DamagedBlobsAreRefusedWithAReason) {
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string why;
  struct Case {
    std::string blob;
    const char* reason;
  };
  // The cuts fall at different depths: 150 of 201 bytes ends among the vertices, 30 of 97 inside
  // the envelope. The row of FF bytes claims 4294967295 vertices with no coordinates behind it, so
  // a count has to be held against the bytes that are left before it is believed.
  const Case cases[] = {
      {polygonBlob.substr(0, 150), "truncated"},
      {lineBlob.substr(0, 30), "truncated"},
      {hex({HEADER_POINT, "01", "09 00 00 00", ONE, TWO}), "unknown type 9"},
      {"XY" + pointBlob.substr(2), "not a GeoPackage"},
      {hex({HEADER_ENVELOPE, ZERO, ZERO, ZERO, ZERO, "01", "02 00 00 00", "FF FF FF FF"}), "truncated"},
      {"", "no geometry"},
  };
  for (const Case& k : cases) {
    // Type 0 means refused. The reason is matched by a fragment, so the wording around it may
    // change, and parts must hold no half-read rings afterwards.
    EXPECT_EQ(decodeGeometry(reinterpret_cast<const uint8_t*>(k.blob.data()), static_cast<int64_t>(k.blob.size()),
                             parts, polys, why),
              0)
        << k.reason;
    EXPECT_NE(why.find(k.reason), std::string::npos) << why;
    EXPECT_TRUE(parts.empty());
  }
}

TEST(StyleAttributes, TheRecordBytes) {
  TgobArray list;
  // The sides are whole numbers so that the stored figures can be checked by hand: the area is 100
  // - 4 = 96, and the length 40 + 8 = 48 counts the hole's edge too.
  TpolyXyValues squareWithHole = {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                  {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}};
  Tgob& g = *list.getItem(list.add(obPolygon, squareWithHole));
  g.textheight = 2.5;
  g.labelJustify = 6;
  g.tipType = 3;
  g.symbolMultiply = 150;
  TMemoryStream m;
  saveStyleAtt(g, m);
  ASSERT_EQ(m.size(), 112);
  std::string b = bytesOf(m);
  // The record opens with its own size, 0x70 = 112.
  EXPECT_EQ(b.substr(0, 8), hex({"70 00 00 00 00 00 00 00"}));
  EXPECT_EQ(b.substr(8, 8), hex({"00 00 00 00 00 00 04 40"}));   // 2.5
  EXPECT_EQ(b.substr(40, 8), hex({"06 00 00 00 00 00 00 00"}));
  EXPECT_EQ(b.substr(80, 8), hex({"00 00 00 00 00 00 58 40"}));   // area 96
  EXPECT_EQ(b.substr(88, 8), hex({"00 00 00 00 00 00 48 40"}));   // length 48
  // The tip type 3 lies at offset 96 and the symbol multiplier 150 = 0x96 at offset 104, each
  // followed by four zero bytes.
  EXPECT_EQ(b.substr(96, 16), hex({"03 00 00 00", "00 00 00 00", "96 00 00 00", "00 00 00 00"}));

  Tgob back;
  // A value other than 0 is put in first, so that the 0 expected below proves the load set it.
  // This object was given no vertices, hence no area, although the record says 96.
  back.farea = 5;
  loadStyleAtt(back, m);
  EXPECT_EQ(back.textheight, 2.5);
  EXPECT_EQ(back.symbolMultiply, 150);
  EXPECT_EQ(back.flength, 48);   // the stored length is taken
  EXPECT_EQ(back.farea, 0);      // the area is computed afresh
  Tgob shortRow;
  shortRow.symbolMultiply = 77;
  // 16 bytes reach as far as the text height at offset 8, while the multiplier lies at 104. The
  // record's own size field still says 112, so it is the length passed in that sets the limit.
  loadStyleAtt(shortRow, m.memory(), 16);   // fields a short blob does not reach stay
  EXPECT_EQ(shortRow.textheight, 2.5);
  EXPECT_EQ(shortRow.symbolMultiply, 77);
}

TEST_F(VectorTable, WrittenByteExactAndReadBack) {
  TgobArray list;
  fill(list);
  // Starting at 40 keeps uid and place apart: rows keyed by place would be 0 to 2 and the lookups
  // below would miss them.
  for (int i = 0; i < 3; ++i) list.getItem(i)->uid = 40 + i;
  TdraDb t(db);
  t.write("woodland", list);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(blob("woodland", "geom", 40), pointBlob);
  EXPECT_EQ(blob("woodland", "geom", 41), lineBlob);
  EXPECT_EQ(blob("woodland", "geom", 42), polygonBlob);
  EXPECT_EQ(blob("woodland", "qv_att", 42).size(), 112u);
  // uids are what journals key their rows by: kept when they rise along the list
  EXPECT_EQ(list.getItem(2)->uid, 42u);
  EXPECT_FALSE(t.renumbered);
  // One above the highest uid in the table, not the number of rows.
  EXPECT_EQ(t.nextUid("woodland"), 43);
  EXPECT_EQ(db.getS("woodland", "minx", "uid = 41"), "0.0");
  // uids that repeat or fall would not read back in the list's order: numbered by place
  for (const std::vector<uint32_t>& uids : {std::vector<uint32_t>{5, 5, 6}, std::vector<uint32_t>{9, 3, 12}}) {
    for (int i = 0; i < 3; ++i) list.getItem(i)->uid = uids[static_cast<size_t>(i)];
    TdraDb again(db);
    ASSERT_TRUE(again.write("woodland", list));
    EXPECT_TRUE(again.renumbered);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.getItem(i)->uid, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(blob("woodland", "geom", 1), lineBlob);
  std::string create = db.getS("sqlite_master", "sql", "name = 'woodland'");
  // Just the beginning is compared, since the user's columns follow later in the statement.
  // INTEGER PRIMARY KEY makes uid SQLite's row number, which is why it has to be unique.
  EXPECT_TRUE(create.starts_with(
      "CREATE TABLE `woodland` ('uid' INTEGER PRIMARY KEY DEFAULT 0, 'obtype' INTEGER DEFAULT 0, 'geom' BLOB, "
      "'minx' DOUBLE DEFAULT 0"))
      << create;

  TdraDb r(db);
  r.open("woodland");
  // The fixed columns are left out of fcolumns, so index 0 is the user's first column here as it
  // was in the list.
  ASSERT_EQ(r.fcolumns->getcount(), 2);
  EXPECT_EQ(r.fcolumns->getitem(1)->fttype, ftFloat);
  TgobArray back;
  ASSERT_TRUE(r.read(back));
  ASSERT_EQ(back.getcount(), 3);
  EXPECT_EQ(r.count(), 3);
  const Tgob& p = *back.getItem(2);
  EXPECT_EQ(p.fobtype, obPolygon);
  EXPECT_EQ(p.xy, polygonWithHole());
  EXPECT_EQ(p.fcaption, "Farmer's wood");
  EXPECT_EQ(p.styleNumber, 12);
  EXPECT_EQ(back.getItem(2)->getcol(0), "oak, ash");
  // The value went in as "12.5": a float column comes back formatted with two decimals, so its
  // text need not match what was set.
  EXPECT_EQ(back.getItem(2)->getcol(1), "12.50");
  EXPECT_EQ(back.getItem(1)->fid, "track");
  EXPECT_EQ(back.getItem(0)->fcaption, "well");
  // Reading also sets the bounds of the list as a whole: x from 0 to the polygon's 10, beyond the
  // line's 8.
  EXPECT_EQ(back.x1, 0);
  EXPECT_EQ(back.x2, 10);
  EXPECT_EQ(back.y2, 10);

  // a table over a connection of its own on the file reads what the shared one wrote, and
  // writes what a fresh connection then reads
  {
    // Given a path instead of a connection, the object opens its own and owns it. The block ends
    // it before the fresh connection looks at the file. A write transaction left open on db would
    // lock the write below out.
    TdraDb own(tmp.file("project.db"));
    EXPECT_TRUE(own.dbOwned);
    ASSERT_TRUE(own.open("woodland"));
    TgobArray viaOwn;
    ASSERT_TRUE(own.read(viaOwn));
    ASSERT_EQ(viaOwn.getcount(), 3);
    EXPECT_EQ(viaOwn.getItem(2)->xy, polygonWithHole());
    ASSERT_TRUE(own.write("copse", viaOwn));
  }
  TliteDB fresh;
  fresh.setfile(tmp.file("project.db"));
  EXPECT_EQ(fresh.getS("copse", "obtype", "uid = 2"), std::to_string(obPolygon));
}

TEST_F(VectorTable, TextsMultipartsAndTypesWithoutGeometry) {
  TgobArray list;
  list.add(obText, TpolyXyValues{{{1, 2}}});
  list.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  Tgob& mp = *list.getItem(list.add());
  mp.setType(obMultipolygon);
  mp.polyxy = {polygonWithHole(), {{{20, 0}, {20, 1}, {21, 1}, {20, 0}}}};
  // The polygons were assigned directly, which does not touch the bounds, so they are worked out
  // here before the object is written.
  mp.updateBounds();
  list.getItem(list.add())->setType(obNode);
  TdraDb t(db);
  t.write("layer", list);
  EXPECT_EQ(blob("layer", "geom", 0), pointBlob);
  TgobArray back;
  t.open("layer");
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 4);
  // The blob is the same as a point's, so the type text has to come from the row's obtype column.
  EXPECT_EQ(back.getItem(0)->fobtype, obText);
  EXPECT_EQ(back.getItem(1)->xy.size(), 2u);
  EXPECT_EQ(back.getItem(2)->polyxy, mp.polyxy);
  EXPECT_EQ(back.getItem(3)->fobtype, obNode);
  // The node's missing geometry is not an error, unlike an empty blob given straight to
  // decodeGeometry.
  EXPECT_TRUE(t.geomErrors.empty());
}

TEST_F(VectorTable, DamagedRowsAreReportedAndTheOthersLoad) {
  TgobArray list;
  fill(list);
  list.addPoint(7, 7);
  TdraDb t(db);
  t.write("woodland", list);
  TMemoryStream cut = streamOf(polygonBlob.substr(0, 120));
  db.setColumnBlob("woodland", "geom", "uid = 2", &cut);
  TMemoryStream odd = streamOf(hex({HEADER_POINT, "01", "09 00 00 00", ONE, TWO}));
  db.setColumnBlob("woodland", "geom", "uid = 0", &odd);
  TgobArray back;
  t.open("woodland");
  // The read still answers true with two rows dropped. A caller learns of them from geomErrors,
  // which names the uid and the reason for each.
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 2);
  EXPECT_EQ(back.getItem(0)->fid, "track");
  EXPECT_EQ(back.getItem(1)->xy, (TpolyXyValues{{{7, 7}}}));
  ASSERT_EQ(t.geomErrors.size(), 2u);
  EXPECT_NE(t.geomErrors[0].find("uid 0: the geometry blob is of unknown type 9"), std::string::npos);
  EXPECT_NE(t.geomErrors[1].find("uid 2: the geometry blob is truncated"), std::string::npos);
}

TEST_F(VectorTable, OpeningReadingByBoxAndEmptyTables) {
  TdraDb t(db);
  EXPECT_FALSE(t.read(*std::make_unique<TgobArray>()));   // no current table
  TgobArray list;
  fill(list);
  t.write("woodland", list);
  TgobArray none;
  t.write("woodland", none);   // an empty list leaves the table as it was
  EXPECT_EQ(db.GetRowCount("woodland"), 3);

  TgobArray back;
  t.open("woodland");
  // Objects are chosen by their bounds. The line spans x 0 to 8 and y 0 to 3 and so overlaps the
  // box from (3, 1) to (20, 20), while the point's x of 1 is left of it.
  ASSERT_TRUE(t.read(back, 3, 1, 20, 20));
  ASSERT_EQ(back.getcount(), 2);   // the point at (1, 2) lies outside
  // A box without extent means no filter. Taken as a real box it would miss the point and the
  // line, whose y stops at 3.
  ASSERT_TRUE(t.read(back, 5, 5, 5, 5));
  EXPECT_EQ(back.getcount(), 3);
  // No matching row gives false and an emptied list, but the columns are filled in all the same.
  EXPECT_FALSE(t.read(back, "qv_feature = 99"));
  EXPECT_EQ(back.getcount(), 0);
  EXPECT_EQ(back.getColumns().getcount(), 2);

  TdraDb fresh(db);
  EXPECT_TRUE(fresh.open("new layer"));
  EXPECT_TRUE(db.tableExists("new layer"));
  EXPECT_EQ(fresh.count(), 0);
  EXPECT_FALSE(fresh.read(back));
  Tcolumns cols;
  cols.Add(ftInteger, "age");
  // The table already exists without this column, so finding age afterwards shows that openNew
  // made it anew, where open keeps what is there.
  EXPECT_TRUE(fresh.openNew("new layer", &cols));
  EXPECT_TRUE(db.columnExists("new layer", "age"));
  // a current table that went counts no rows, and nothing is reported
  ASSERT_TRUE(db.ExecSQL("DROP TABLE `new layer`"));
  const int before = reports;
  EXPECT_EQ(fresh.count(), 0);
  EXPECT_EQ(reports, before);
  // a table that cannot be made still answers true: its rows' inserts are what fail
  Tcolumns twice;
  // SQLite refuses a table with two columns of one name, which makes the creation fail.
  twice.Add(ftInteger, "age");
  twice.Add(ftInteger, "age");
  EXPECT_TRUE(fresh.openNew("bad layer", &twice));
  EXPECT_FALSE(db.tableExists("bad layer"));
}

TEST_F(VectorTable, OlderTablesWithoutUid) {
  db.ExecSQL(
      "CREATE TABLE old (obtype INTEGER, geom BLOB, minx DOUBLE, miny DOUBLE, maxx DOUBLE, maxy DOUBLE, qv_id TEXT, "
      "qv_caption TEXT, qv_feature INTEGER, qv_att BLOB, owner TEXT)");
  TMemoryStream g = streamOf(pointBlob);
  // The owner already carries its SQL quotes because it is joined into the statement text. The ?
  // takes the blob, the same stream serving both rows.
  for (const char* owner : {"'a'", "'b'"})
    db.addnewRow("old", std::string("1, ?, 1, 2, 1, 2, 'x', 'y', 3, NULL, ") + owner, &g);
  TdraDb t(db);
  t.open("old");
  ASSERT_EQ(t.fcolumns->getcount(), 1);
  EXPECT_EQ(t.fcolumns->getName(0), "owner");
  TgobArray back;
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 2);
  // With no uid column the objects are numbered by their place from 0, so the second row gets 1.
  EXPECT_EQ(back.getItem(1)->uid, 1u);
  EXPECT_EQ(back.getItem(1)->getcol(0), "b");
  EXPECT_EQ(back.getItem(1)->styleNumber, 3);
}

TEST_F(VectorTable, SingleRowsAddedUpdatedAndDeleted) {
  TgobArray list;
  fill(list);
  TdraDb t(db);
  t.write("woodland", list);
  Tgob& p = *list.getItem(2);
  p.fcaption = "Bishop's wood";
  p.setcol(0, "it's 'quoted'");
  // The corner (10, 10) moves without updateBounds being called, yet maxx is expected to be 12
  // below: updateGob has to work the bounds out from the vertices.
  p.xy[0][2] = {12, 12};
  EXPECT_TRUE(t.updateGob("woodland", p, makeSet({0, 240, 244})));
  EXPECT_EQ(db.getS("woodland", "qv_caption", "uid = 2"), "Bishop's wood");
  EXPECT_EQ(db.getS("woodland", "species", "uid = 2"), "it's 'quoted'");
  EXPECT_EQ(db.getS("woodland", "maxx", "uid = 2"), "12.0");
  p.styleNumber = 99;
  p.fid = "O'Neill";
  // Without a set the fixed attributes are written too, here the id and the style number.
  EXPECT_TRUE(t.updateGob("woodland", p));
  EXPECT_EQ(db.getS("woodland", "qv_id", "uid = 2"), "O'Neill");
  EXPECT_EQ(db.getS("woodland", "qv_feature", "uid = 2"), "99");

  Tgob& extra = *list.getItem(list.addPoint(3, 3));
  // The uids 0 to 2 are taken, so the new row gets 3, which is both returned and stored in the
  // object.
  EXPECT_EQ(t.addGob("woodland", extra), 3);
  EXPECT_EQ(db.GetRowCount("woodland"), 4);
  EXPECT_TRUE(t.deleteGob("woodland", 0));
  EXPECT_EQ(db.GetRowCount("woodland"), 3);
  EXPECT_EQ(reports, 0);
  // a row that cannot be added is reported by the connection; the answer is still the uid the
  // object was given, the next one of that table
  const int next = t.nextUid("no such table");
  EXPECT_EQ(t.addGob("no such table", extra), next);
  EXPECT_EQ(extra.uid, static_cast<uint32_t>(next));
  EXPECT_GT(reports, 0);
}

TEST_F(VectorTable, NamesAreQuotedAndValuesBound) {
  TgobArray list;
  list.addColumn("owner's `name`", "", ftString);
  Tgob& g = *list.getItem(list.addPoint(1, 1));
  g.setcol(0, "x'); DROP TABLE `a b`; --");
  g.fcaption = "'; DROP TABLE woodland; --";
  TdraDb t(db);
  // Backticks, apostrophes and blanks together, so neither way of quoting a name works unless the
  // quote character inside it is doubled.
  const std::string table = "a b `c` 'd'";
  t.write(table, list);
  EXPECT_EQ(reports, 0);
  TgobArray back;
  t.open(table);
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getColumns().getName(0), "owner's `name`");
  EXPECT_EQ(back.getItem(0)->getcol(0), "x'); DROP TABLE `a b`; --");
  EXPECT_EQ(back.getItem(0)->fcaption, "'; DROP TABLE woodland; --");
  EXPECT_TRUE(db.tableExists(table));
}

namespace {
// many large polygons: enough pages that a file limited in size fills up half-way
void manyPolygons(TgobArray& list, int n) {
  // A ring has 201 vertices of 16 bytes, 3216 bytes, so 400 polygons need about 1.3 MB. With pages
  // of 4096 bytes the 20 spare pages allowed by the test below hold some 80 KB.
  for (int i = 0; i < n; ++i) {
    Txyvalues ring;
    for (int k = 0; k < 200; ++k) ring.push_back({400000.0 + i * 10 + k, 200000.0 + (k % 2) * 5});
    // Repeats the first vertex to close the ring.
    ring.push_back(ring.front());
    list.add(obPolygon, TpolyXyValues{ring});
  }
}
}  // namespace

TEST_F(VectorTable, AWriteThatFailsHalfWayLeavesTheOldTable) {
  TgobArray old;
  fill(old);
  TdraDb t(db);
  ASSERT_TRUE(t.write("woodland", old));
  // the disk fills up while the new rows go in
  TSQLiteStmt s = db.start("PRAGMA page_count");
  ASSERT_TRUE(db.getnext(s));
  const int pages = db.getint(s, 0);
  // The statement is finished before the write starts, so that no open read stands in the way of
  // the transaction.
  db.finish(s);
  db.RawExecSQL("PRAGMA max_page_count = " + std::to_string(pages + 20));
  TgobArray bigger;
  manyPolygons(bigger, 400);
  EXPECT_FALSE(t.write("woodland", bigger));
  // At least one, not exactly one: how many statements report before the write gives up is left
  // open.
  EXPECT_GE(reports, 1);
  // The failed write has to end its own transaction, or later statements on this connection would
  // run inside it.
  EXPECT_FALSE(db.inTrans);
  TgobArray back;
  t.open("woodland");
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 3);
  EXPECT_EQ(back.getItem(2)->fcaption, "Farmer's wood");
}

TEST_F(VectorTable, UserColumnsNamedLikeFixedOnesAreRenamedBeforeAnythingIsDropped) {
  TgobArray old;
  fill(old);
  TdraDb t(db);
  ASSERT_TRUE(t.write("woodland", old));
  TgobArray list;
  // SQLite compares column names without regard to case, so UID clashes with uid and SPECIES with
  // species. Of two user columns the earlier one keeps its name.
  for (const char* name : {"UID", "Geom", "minX", "qv_Caption", "species", "SPECIES", "uid_1"})
    list.addColumn(name, "", ftString);
  Tgob& g = *list.getItem(list.addPoint(5, 6));
  for (int c = 0; c < 7; ++c) g.setcol(c, "v" + std::to_string(c));
  g.fcaption = "the caption";
  ASSERT_TRUE(t.write("woodland", list));
  EXPECT_EQ(reports, 0);
  // the schema holds the stored names; what the user sees is the word they gave
  const Tcolumns& cols = *list.fcolumns;
  EXPECT_EQ(cols.getName(0), "UID_1");
  EXPECT_EQ(cols.getitem(0)->getdisplay(), "UID");
  EXPECT_EQ(cols.getName(1), "Geom_1");
  EXPECT_EQ(cols.getName(2), "minX_1");
  // Names beginning with qv_ get a prefix instead of a number, which takes them out of the range
  // the fixed columns use.
  EXPECT_EQ(cols.getName(3), "user_qv_Caption");
  EXPECT_EQ(cols.getName(4), "species");
  EXPECT_EQ(cols.getName(5), "SPECIES_1");
  EXPECT_EQ(cols.getName(6), "uid_1_1");   // "uid_1" went to the first column
  TgobArray back;
  t.open("woodland");
  ASSERT_TRUE(t.read(back));
  ASSERT_EQ(back.getcount(), 1);
  EXPECT_EQ(back.getItem(0)->fcaption, "the caption");
  EXPECT_EQ(back.getItem(0)->xy, (TpolyXyValues{{{5, 6}}}));
  for (int c = 0; c < 7; ++c) EXPECT_EQ(back.getItem(0)->getcol(c), "v" + std::to_string(c)) << c;
  // a single column change reaches the user column, never the fixed one
  g.setcol(0, "changed");
  // The set holds column indexes, not names: 0 is the column now stored as UID_1, and the key uid
  // stays 0.
  EXPECT_TRUE(t.updateGob("woodland", g, makeSet({0})));
  EXPECT_EQ(db.getS("woodland", "UID_1", "uid = 0"), "changed");
  EXPECT_EQ(db.getI("woodland", "uid", "uid = 0"), 0);
}

TEST_F(VectorTable, WritesInsideTheCallersTransactionGoWithIt) {
  TgobArray old;
  fill(old);
  TdraDb t(db);
  ASSERT_TRUE(t.write("woodland", old));
  TgobArray two;
  two.addPoint(1, 1);
  two.addPoint(2, 2);

  // committed by the caller: the new rows only, never old and new mixed
  ASSERT_TRUE(db.beginUpdate());
  ASSERT_TRUE(t.write("woodland", two));
  // The write ran inside the open transaction and left it open. Had it committed by itself, the
  // caller could no longer take it back.
  EXPECT_TRUE(db.inTrans);
  db.endUpdate();
  EXPECT_EQ(db.GetRowCount("woodland"), 2);

  // rolled back by the caller's later failure: everything goes, the old table stays
  ASSERT_TRUE(db.beginUpdate());
  ASSERT_TRUE(t.write("woodland", old));
  Tgob& extra = *old.getItem(old.addPoint(9, 9));
  // The answer 3 shows that the next uid is counted over the rows just written in this
  // transaction, not over the two committed ones.
  EXPECT_EQ(t.addGob("woodland", extra), 3);
  old.getItem(0)->fcaption = "renamed";
  EXPECT_TRUE(t.updateGob("woodland", *old.getItem(0)));
  // The failure marks the whole transaction, so endUpdate rolls back instead of committing,
  // although the writes before it succeeded.
  EXPECT_FALSE(db.ExecSQL("INSERT INTO missing VALUES (1)"));
  db.endUpdate();
  EXPECT_EQ(db.GetRowCount("woodland"), 2);
  // The empty caption belongs to the first of the two points committed earlier. "well" or
  // "renamed" here would mean that part of the undone work had stayed.
  EXPECT_EQ(db.getS("woodland", "qv_caption", "uid = 0"), "");
  EXPECT_EQ(reports, 1);   // the failing statement alone
}

TEST_F(VectorTable, AFailingBoundStatementFailsTheTransactionAsExecDoes) {
  ASSERT_TRUE(db.ExecSQL("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  ASSERT_TRUE(db.beginUpdate());
  ASSERT_TRUE(db.ExecSQL("INSERT INTO t VALUES (1, 'first')"));
  {
    TboundStatement insert(db, "INSERT INTO t VALUES (?, ?)");
    // The key is bound as text, and SQLite turns it into a number for an INTEGER PRIMARY KEY, so
    // "1" in the next run collides with the row inserted as 1.
    EXPECT_TRUE(insert.run({std::string("2"), std::string("second")}));
    EXPECT_FALSE(insert.run({std::string("1"), std::string("duplicate key")}));
  }
  db.endUpdate();
  // The first row and the good bound one are gone as well. The table remains because it was made
  // before beginUpdate.
  EXPECT_EQ(db.GetRowCount("t"), 0);
  EXPECT_EQ(reports, 1);
}
