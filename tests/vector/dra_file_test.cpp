/*
 * Checks drawing files byte by byte and by round trip. Most tests build a TgobArray, save it with
 * SaveDraFile or TwriteDra into the fixture's folder, then inspect the raw bytes or load them back
 * with ReadDra, TreadDra2 or the quick readers. The byte checks rest on one layout: a 24-byte
 * record head with the code at byte 1, the length at byte 2, a box of four int32 values from byte
 * 6 and a 16-bit number at byte 22. Damage tests save a sound file first, find its records with
 * records(), and then alter chosen bytes, so offsets must be taken before the change.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "geometry/r_base_hits.h"
#include "services/r_Data.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "services/r_log.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_Dra_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}
// Overwrites bytes in place. Opening for both input and output keeps the existing content; output
// alone would truncate the file. The file must already exist, and its length stays the same while
// the write lies inside it, so record offsets computed earlier remain valid.
void putBytes(const std::string& file, int64_t at, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// Copies with memcpy because record fields sit at arbitrary offsets, such as an int32 at byte 2,
// where a cast pointer could be misaligned. There is no range check: the caller must know that
// offset plus the size of T lies inside b.
template <class T>
T at(const std::string& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}
// The counterpart of at(): the value's bytes in the machine's own order, so what one writes the
// other reads back.
template <class T>
std::string raw(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}
// offsets of the records of a file and their codes
std::vector<std::pair<size_t, int>> records(const std::string& b) {
  std::vector<std::pair<size_t, int>> out;
  // Walks from record to record by the length at byte 2, which counts the 24-byte head. With
  // lengths 24, 24 and 83 the offsets are 0, 24, 48 and 131. A tail shorter than a head ends the
  // walk.
  for (size_t p = 0; p + 24 <= b.size(); p += static_cast<size_t>(at<int32_t>(b, p + 2))) {
    out.emplace_back(p, static_cast<unsigned char>(b[p + 1]));
    // A length below 24 would leave the walk standing still or send it backwards. The record is
    // already listed by then, so a damaged one appears as the last entry.
    if (at<int32_t>(b, p + 2) < 24) break;
  }
  return out;
}

// Returns the array's own object, not a copy, so tests can set fields after adding and still
// compare against it once the file is read back.
Tgob* add(TgobArray& g, int32_t type, TpolyXyValues xy) {
  int i = g.add(-1, type, std::move(xy));
  return g.slot(i);
}
// The first vertex is repeated at the end. ReadDra closes an open ring, so only a closed one can
// compare equal to its source after a round trip.
Txyvalues ring(double x, double y, double w) { return {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}, {x, y}}; }

// GoogleTest builds a new fixture object for each test, so each has its own TempFolder and file
// names can repeat between tests without meeting.
class DraFile : public ::testing::Test {
protected:
  std::string file(const std::string& name) const { return tmp.file(name); }
  TempFolder tmp;
};

// ---------------------------------------------------------------- the 6-byte real

TEST(Real6, valuesRoundTripWithinTwoToTheMinus40) {
  std::mt19937_64 gen(27);
  std::uniform_int_distribution<uint64_t> frac(0, (uint64_t(1) << 39) - 1);
  // The exponent byte runs from 1 to 255 because 0 is kept for the value zero. It is biased by
  // 129: 129 gives a factor of 1, 1 gives 2^-128 and 255 gives 2^126.
  for (int e = 1; e <= 255; ++e) {
    for (int k = 0; k < 20; ++k) {
      // The first two rounds pin the ends of the 39-bit fraction, all zeros and all ones; the
      // other 18 are random. The generator has a fixed seed, so a failure repeats.
      const uint64_t f = k == 0 ? 0 : k == 1 ? (uint64_t(1) << 39) - 1 : frac(gen);
      const bool negative = k % 2 == 1;
      uint8_t b[6];
      b[0] = static_cast<uint8_t>(e);
      for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>(f >> (8 * i));
      // The fraction's top 7 bits share the last byte with the sign: 4 bytes hold 32 bits, 7 more
      // make 39, and bit 7 is left for the sign. The leading 1 of the mantissa is implied and not
      // stored.
      b[5] = static_cast<uint8_t>(((f >> 32) & 0x7F) | (negative ? 0x80 : 0));
      // the value by its formula
      double formula = std::ldexp(1.0 + std::ldexp(static_cast<double>(f), -39), e - 129) * (negative ? -1 : 1);
      ASSERT_EQ(bytes6ToReal(b), formula) << e;
      // and any double of that magnitude survives writing to within 2^-40
      double v = formula * (1.0 + 1e-13 * k);
      uint8_t w[6];
      // Near the top of the range the nudge may carry a value past what the format holds. A
      // refusal is accepted only there, at 2^127 or more; anywhere else it fails the test.
      if (!realToBytes6(v, w)) {
        EXPECT_GE(std::fabs(v), std::ldexp(1.0, 127));
        continue;
      }
      EXPECT_LE(std::fabs(bytes6ToReal(w) - v) / std::fabs(v), std::ldexp(1.0, -40)) << e << " " << k;
    }
  }
  uint8_t w[6];
  EXPECT_TRUE(realToBytes6(0.0, w));
  EXPECT_EQ(bytes6ToReal(w), 0.0);
  EXPECT_EQ(w[0], 0);
  // 2^-129 would need exponent byte 0, which means zero, so it is written as zero and still counts
  // as a success. Too large is different: 2^127 would need exponent 256 and is refused, as are NaN
  // and infinity.
  EXPECT_TRUE(realToBytes6(std::ldexp(1.0, -129), w));
  EXPECT_EQ(w[0], 0) << "below 2^-128 is written as 0";
  EXPECT_FALSE(realToBytes6(std::ldexp(1.0, 127), w));
  EXPECT_FALSE(realToBytes6(-1e40, w));
  EXPECT_FALSE(realToBytes6(std::numeric_limits<double>::quiet_NaN(), w));
  EXPECT_FALSE(realToBytes6(-std::numeric_limits<double>::infinity(), w));
  // The smallest magnitude that survives, with exponent byte 1 and fraction 0; its sign is kept.
  EXPECT_TRUE(realToBytes6(-std::ldexp(1.0, -128), w));
  EXPECT_EQ(bytes6ToReal(w), -std::ldexp(1.0, -128));
}

// ---------------------------------------------------------------- bytes as laid out

TEST_F(DraFile, aPointWithoutCaptionOrIdTakes83Bytes) {
  TgobArray g;
  Tgob* p = add(g, obPoint, {{{412345.5, 287654.25}}});
  p->uid = 7;
  p->styleNumber = 12345;
  p->dataid = 9;
  ASSERT_TRUE(SaveDraFile(g, file("p.dra")));
  const std::string b = bytesOf(file("p.dra"));
  auto r = records(b);
  // Checked before indexing up to r[5]. The expected order is header (8), version (69), the point
  // (3), its attributes (54), the ini (65) and the closing pointer (68).
  ASSERT_GE(r.size(), 6u);
  EXPECT_EQ(r[0], (std::pair<size_t, int>{0, 8}));
  EXPECT_EQ(r[1], (std::pair<size_t, int>{24, 69}));
  EXPECT_EQ(r[2], (std::pair<size_t, int>{48, 3}));
  EXPECT_EQ(r[3].second, 54);
  EXPECT_EQ(r[4].second, 65);
  EXPECT_EQ(r[5].second, 68);
  EXPECT_EQ(r.back().first + 24, b.size());
  EXPECT_EQ(at<uint16_t>(b, 22), 1) << "object count";
  EXPECT_EQ(at<int32_t>(b, 24 + 6), 24);
  // Byte 34 of the file holds the format version; a later test sets it to 4 to see older rules
  // applied.
  EXPECT_EQ(b[24 + 10], 5);
  const size_t o = 48;
  // 83 is 24 for the head, 33 for the fixed part named at byte 22, and two 13-byte entries of two
  // 6-byte reals and a flag byte each.
  EXPECT_EQ(at<int32_t>(b, o + 2), 83);
  EXPECT_EQ(at<uint16_t>(b, o + 22), 33);
  // Boxes are in whole centimetres: 412345.5 becomes 41234550, and the upper corner is one more,
  // 41234551.
  EXPECT_EQ(at<int32_t>(b, o + 6), 41234550);
  EXPECT_EQ(at<int32_t>(b, o + 14), 41234551);
  // The object record carries style 12345 as 2345, then the data id 9; uid 7 comes near the end as
  // a length byte and the text "7". The strings with an explicit length keep their zero bytes, and
  // "\x01" stands apart from "7" because "\x017" would be read as the single byte 0x17.
  const std::string fixed = std::string("\xFE\0", 2) + raw<int32_t>(2345) + raw<uint32_t>(9) + "\x01" + "\x12\xFE" +
                            raw<int32_t>(1) + raw<int32_t>(0) + raw<int32_t>(2) + raw<int32_t>(0) +
                            std::string("\0", 1) + "\x01" "7" + std::string("\0", 1);
  EXPECT_EQ(b.substr(o + 24, fixed.size()), fixed);
  // The flag byte closes each 13-byte entry. The first entry starts at 24 + 33 = 57, so its flag
  // is at 69; the second starts at 70 and its flag, at 82, is the record's last byte.
  EXPECT_EQ(static_cast<unsigned char>(b[o + 57 + 12]), 0x10);
  EXPECT_EQ(static_cast<unsigned char>(b[o + 82]), 0x40);
  const size_t a = r[3].first;
  EXPECT_EQ(at<uint32_t>(b, a + 28), 9u);
  EXPECT_EQ(at<int32_t>(b, a + 36), 12345) << "the full style number travels in the attribute record";
  EXPECT_EQ(at<int32_t>(b, a + 2), 24 + 144) << "no id, caption or values";
  const size_t ptr = r[5].first;
  // The closing record points to the ini record by its offset in the file, so anything that shifts
  // records must also change this number.
  EXPECT_EQ(at<int32_t>(b, ptr + 6), static_cast<int32_t>(r[4].first));
  EXPECT_EQ(b.substr(ptr + 20, 4), "\xF0\x44\xF0\x44");
}

// Boxes are whole centimetres held in the range of int32; the upper corner lies one centimetre
// out, except at the top of that range, where it stays (it wrapped to the bottom before).
TEST_F(DraFile, boxCornersAtTheEndOfTheRangeStayThere) {
  TgobArray g;
  // 3.0e7 is 3,000,000,000 centimetres, beyond the int32 limit of 2,147,483,647, so x is held at
  // the limit and has no room for the extra centimetre. The y of 100 is well inside and becomes
  // 10000 + 1.
  add(g, obPoint, {{{3.0e7, 100}}});
  ASSERT_TRUE(SaveDraFile(g, file("far.dra")));
  const std::string b = bytesOf(file("far.dra"));
  auto r = records(b);
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(at<int32_t>(b, r[2].first + 14), INT32_MAX) << "the object's own box";
  EXPECT_EQ(at<int32_t>(b, r[3].first + 14), INT32_MAX) << "the running box of the attribute record";
  EXPECT_EQ(at<int32_t>(b, r[3].first + 18), 10001);
}

TEST_F(DraFile, captionsChooseTheShortOrLongBlock) {
  // The block's count is the caption length plus 18. 235 gives 253, the largest that fits the
  // single byte; 236 gives 254, which is the mark of the long form, so the count moves into the
  // two bytes after the mark.
  for (int n : {235, 236}) {
    TgobArray g;
    Tgob* t = add(g, obText, {{{1, 2}}});
    t->fcaption = std::string(static_cast<size_t>(n), 'c');
    t->styleNumber = 300;
    ASSERT_TRUE(SaveDraFile(g, file("c.dra")));
    const std::string b = bytesOf(file("c.dra"));
    const size_t o = 48;
    EXPECT_EQ(b[o + 24], 0) << "style numbers above 255 leave byte 24 at 0";
    if (n == 235) {
      EXPECT_EQ(static_cast<unsigned char>(b[o + 35]), 253);
      EXPECT_EQ(static_cast<unsigned char>(b[o + 36]), 254);
    } else {
      EXPECT_EQ(static_cast<unsigned char>(b[o + 35]), 254);
      EXPECT_EQ(at<uint16_t>(b, o + 36), 254);
    }
    // The total follows one formula for both forms: 36 bytes up to the caption, the caption, 18
    // more, and one 13-byte vertex entry. A text has no label entry, unlike a point.
    EXPECT_EQ(at<int32_t>(b, o + 2), 36 + n + 18 + 13);
    TgobArray back;
    ASSERT_TRUE(ReadDra(back, file("c.dra")));
    EXPECT_EQ(back[0]->caption(), t->fcaption);
  }
}

// a caption past what the object record's fixed part can count is cut there, before a letter;
// the attribute record still carries it whole, and the vertex is read from its own place
TEST_F(DraFile, aCaptionTooLongForItsBlockReadsBackWhole) {
  for (int type : {obText, obPoint}) {
    TgobArray g;
    Tgob* t = add(g, type, {{{1, 2}}});
    // The two-byte letter straddles the cut on purpose. The 16-bit fixed part can count 65535,
    // less 11 and 19 leaves 65505, which would take the letter's first byte alone; the cut
    // therefore falls back to 65504.
    t->fcaption = std::string(65504, 'c') + "\xC5\xB5" + std::string(1000, 'd');
    ASSERT_TRUE(SaveDraFile(g, file("long.dra")));
    const std::string b = bytesOf(file("long.dra"));
    // text: 11 bytes before the block, 19 of its own: 65505 left, the letter's first byte cut too
    if (type == obText) EXPECT_EQ(at<uint16_t>(b, 48 + 36), 65504 + 18);
    TgobArray back;
    ASSERT_TRUE(ReadDra(back, file("long.dra")));
    ASSERT_EQ(back.getcount(), 1);
    EXPECT_EQ(back[0]->caption(), t->fcaption);
    // If the reader took the vertex's place from the full caption length rather than the cut one,
    // it would miss the vertex or read caption bytes as numbers.
    ASSERT_EQ(back[0]->xy.size(), 1u) << type;
    ASSERT_EQ(back[0]->xy[0].size(), 1u) << type;
    EXPECT_NEAR(back[0]->xy[0][0].x, 1, 1e-6);
    EXPECT_NEAR(back[0]->xy[0][0].y, 2, 1e-6);
  }
}

TEST_F(DraFile, anEmptyListWritesHeaderVersionAndIni) {
  TgobArray g;
  ASSERT_TRUE(SaveDraFile(g, file("e.dra")));
  const std::string b = bytesOf(file("e.dra"));
  auto r = records(b);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[2].second, 65);
  EXPECT_EQ(r[3].second, 68);
  // These 18 bytes are the header's box and object count, all zero when nothing is written.
  EXPECT_EQ(b.substr(6, 18), std::string(18, '\0'));
  double x1, y1, x2, y2;
  EXPECT_TRUE(DraBounds(file("e.dra"), x1, y1, x2, y2));
  EXPECT_EQ(x1 + y1 + x2 + y2, 0);
  TreadDra2 reader;
  // Open answers false when there are no objects, while ReadDra below succeeds on the same file. A
  // false from Open therefore does not mean the file could not be read.
  EXPECT_FALSE(reader.Open(file("e.dra")));
  EXPECT_NE(reader.g->fini, nullptr) << "the ini is loaded even without objects";
  TgobArray back;
  EXPECT_TRUE(ReadDra(back, file("e.dra")));
  EXPECT_EQ(back.count(), 0);
  // a writer used again starts the next file's box and count with that file's first object
  TgobArray some, next;
  some.addPoint(1000, 2000);
  some.addPoint(3000, 4000);
  next.addPoint(5, 7);
  // One writer for both files: had the box or count carried over, the second file would span up to
  // 3000, 4000 and count three objects instead of one.
  TwriteDra w;
  ASSERT_TRUE(w.write(some, file("some.dra")));
  ASSERT_TRUE(w.write(next, file("next.dra")));
  EXPECT_TRUE(DraBounds(file("next.dra"), x1, y1, x2, y2));
  EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({5, 7, 5, 7}));
  EXPECT_EQ(bytesOf(file("next.dra"))[22], 1);
}

// ---------------------------------------------------------------- round trips

TEST_F(DraFile, everyKindOfObjectComesBackWithEveryField) {
  TgobArray g;
  g.addColumn("species", "", ftString);
  g.addColumn("stems", "0", ftInteger);
  g.HaDecPlaces = 3;
  // A braced list is evaluated in order, so kinds[i] is the object at position i. The pointers are
  // used after further adds, which relies on the array keeping its objects in place as it grows.
  Tgob* kinds[5] = {
      add(g, obPoint, {{{412345.5, 287654.25}}}),
      add(g, obLine, {{{0, 0}, {10.5, 20.25}, {30, -4}}}),
      add(g, obPolygon, {ring(100, 100, 50), ring(110, 110, 10)}),
      add(g, obMultiline, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 5}}}),
      add(g, obText, {{{500.5, 600.25}}}),
  };
  // Most fields get a value that depends on i or is unlikely as a default, so one that is not
  // stored, or is taken from a neighbouring object, shows in the comparison.
  for (int i = 0; i < 5; ++i) {
    Tgob& o = *kinds[i];
    o.fcaption = "caption £ " + std::to_string(i);
    o.fid = "id-" + std::to_string(i);
    o.uid = 100 + i;
    o.parentuid = 50 + i;
    o.dataid = 7 + i;
    o.styleNumber = 20000 + i;
    o.fHjustify = 2;
    o.fVjustify = 24;
    o.justifyFlags = 3;
    o.textrotation = 33.5;
    o.tipx = 1.25;
    o.tipy = -2.5;
    o.tipType = 2;
    o.symbolMultiply = 150;
    o.z = 12.75;
    o.labelx = 123.45;
    o.labely = -67.89;
    o.labelRotation = 12.5;
    o.labelJustify = 2;
    o.labelFactor = 1.5;
    o.textheight = 7.25;
    o.flags = 5;
    o.microstyle = {{1, 2}, {3, 4}};
    o.setNotes("note é");
    o.setCategory("cat");
    TgobValues& d = o.getDataList();
    // Cleared first so that exactly two values remain, one for each column.
    d.clear();
    d.add("Oak " + std::to_string(i));
    d.add(std::to_string(i));
  }
  // Only the line gets symbol elements of its own; they are compared by their definition text
  // further down.
  kinds[1]->makeSymbolElements().setdef("1234567=tree;circle,0.00,0.00,5.00,255:65280,1.00");
  ASSERT_TRUE(SaveDraFile(g, file("all.dra")));

  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("all.dra")));
  ASSERT_EQ(back.count(), 5);
  ASSERT_TRUE(back.hasColumns());
  EXPECT_EQ(back.columns().getName(1), "stems");
  EXPECT_EQ(back.HaDecPlaces, 3);
  for (int i = 0; i < 5; ++i) {
    const Tgob& o = *kinds[i];
    const Tgob& r = *back[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.obType(), o.obType());
    // Exact equality is possible because these coordinates are short binary fractions, which the
    // 6-byte real holds without rounding.
    EXPECT_EQ(r.xy, o.xy);
    EXPECT_EQ(r.fcaption, o.fcaption);
    EXPECT_EQ(r.fid, o.fid);
    EXPECT_EQ(r.uid, o.uid);
    EXPECT_EQ(r.parentuid, o.parentuid);
    EXPECT_EQ(r.dataid, o.dataid);
    EXPECT_EQ(r.styleNumber, o.styleNumber);
    EXPECT_EQ(r.fHjustify, o.fHjustify);
    EXPECT_EQ(r.fVjustify, o.fVjustify);
    EXPECT_EQ(r.justifyFlags, o.justifyFlags);
    EXPECT_EQ(r.textrotation, o.textrotation);
    EXPECT_EQ(r.tipx, o.tipx);
    EXPECT_EQ(r.tipy, o.tipy);
    EXPECT_EQ(r.tipType, o.tipType);
    EXPECT_EQ(r.symbolMultiply, o.symbolMultiply);
    EXPECT_EQ(r.z, o.z);
    EXPECT_EQ(r.microstyle, o.microstyle);
    EXPECT_EQ(r.notes(), o.notes());
    EXPECT_EQ(r.category(), o.category());
    ASSERT_EQ(r.dataCount(), 2);
    EXPECT_EQ(r.fdataList[0], o.fdataList[0]);
    EXPECT_EQ(r.fdataList[1], o.fdataList[1]);
    // Texts and the other kinds are checked apart: a text brings its height and flags back, the
    // others bring their label's place, rotation and factor. The height is compared with a
    // tolerance, not exactly.
    if (o.obType() == obText) {
      EXPECT_NEAR(r.textheight, o.textheight, 1e-9);
      EXPECT_EQ(r.labelJustify, o.labelJustify);
      // the text flags' stored byte comes back
      EXPECT_EQ(r.flags, o.flags);
    } else {
      EXPECT_DOUBLE_EQ(r.labelx, o.labelx);
      EXPECT_DOUBLE_EQ(r.labely, o.labely);
      EXPECT_EQ(r.labelRotation, o.labelRotation);
      EXPECT_EQ(r.labelJustify, o.labelJustify);
      EXPECT_EQ(r.labelFactor, o.labelFactor);
    }
  }
  ASSERT_NE(back[1]->symbolElements(), nullptr);
  EXPECT_EQ(back[1]->symbolElements()->getdef(), kinds[1]->symbolElements()->getdef());
  EXPECT_EQ(back[2]->xy.size(), 2u);
  // The list's own box is set by reading: the line and multiline start at x 0, and the point lies
  // at 412345.5.
  EXPECT_DOUBLE_EQ(back.x1, 0);
  EXPECT_DOUBLE_EQ(back.x2, 412345.5);
}

// An object record whose attribute record is gone still brings its data id (and style).
TEST_F(DraFile, aPointWithoutItsAttributeRecordKeepsItsDataId) {
  TgobArray g;
  Tgob* p = add(g, obPoint, {{{10, 20}}});
  p->dataid = 77;
  p->styleNumber = 1234;
  ASSERT_TRUE(SaveDraFile(g, file("a.dra")));
  // With a single object the records are header, version, object, attributes, so r[3] is the
  // attribute record. Only its code byte is changed; its length stays sound and the reader can
  // step over it.
  auto r = records(bytesOf(file("a.dra")));
  putBytes(file("a.dra"), static_cast<int64_t>(r[3].first) + 1, "\x63");   // the attribute record made unknown
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("a.dra")));
  ASSERT_EQ(back.count(), 1);
  EXPECT_EQ(back[0]->dataid, 77u);
  // 1234 fits in what the object record itself keeps. A number such as 12345 has its full form in
  // the attribute record alone.
  EXPECT_EQ(back[0]->styleNumber, 1234);
}

TEST_F(DraFile, olderLayoutsAndOddValuesReadAsTheFormatSays) {
  TgobArray g;
  Tgob* line = add(g, obLine, {{{0, 0}, {1, 1}}});
  line->labelFactor = 3.0;
  line->fid = std::string(300, 'x');
  line->fcaption = "after the id";
  Tgob* text = add(g, obText, {{{5, 5}}});
  text->textheight = 10;
  Tgob* poly = add(g, obPolygon, {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});   // ring left open
  (void)poly;
  ASSERT_TRUE(SaveDraFile(g, file("o.dra")));
  auto r = records(bytesOf(file("o.dra")));
  // r[2] is the first object's record. Code 24 is read as a line just as code 1 is, with the same
  // vertices.
  putBytes(file("o.dra"), static_cast<int64_t>(r[2].first) + 1, "\x18");   // code 24 for the line
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("o.dra")));
  EXPECT_EQ(back[0]->obType(), obLine);
  EXPECT_EQ(back[0]->xy, line->xy);
  // The factor set above was 3.0, yet 0.44 comes back, so a stored factor is not taken over in
  // every case; 1.5 survives in the round trip test.
  EXPECT_DOUBLE_EQ(back[0]->labelFactor, 0.44);
  EXPECT_EQ(back[0]->fid, "") << "an id of 300 characters is left out";
  EXPECT_EQ(back[0]->fcaption, "after the id") << "entries after it are still read";
  EXPECT_NEAR(back[1]->textheight, 10, 1e-9);
  // The polygon was saved with four vertices. Reading adds the first one again as the fifth, so
  // code using the list can rely on closed rings.
  EXPECT_EQ(back[2]->xy[0].size(), 5u);
  EXPECT_EQ(back[2]->xy[0].back().x, 0);

  putBytes(file("o.dra"), 34, "\x04");   // version 4
  ASSERT_TRUE(ReadDra(back, file("o.dra")));
  // The same stored bytes give half the height under version 4: 10 reads as 5. Height depends on
  // the version byte as well as on the object.
  EXPECT_NEAR(back[1]->textheight, 5, 1e-9);

  // the quick reader keeps the ring as stored
  TveryFastDra quick(file("o.dra"));
  int seen = 0;
  while (quick.getnext()) {
    ++seen;
    if (quick.obType == obPolygon) { EXPECT_EQ(quick.xy[0].size(), 4u); }
  }
  EXPECT_EQ(seen, 2) << "texts are not read quickly";
}

// ---------------------------------------------------------------- what is written

TEST_F(DraFile, objectsThatBreakTheirTypeRulesAreLeftOutAndDropped) {
  TgobArray g;
  // Of these six only the plain point and the multiline of two parts qualify. The polygon has two
  // distinct corners, the text no vertex, the multipoint one part of two vertices, and the line
  // two parts.
  add(g, obPolygon, {{{0, 0}, {1, 0}, {0, 0}}});
  add(g, obPoint, {{{1, 1}}});
  add(g, obText, {Txyvalues{}});
  add(g, obMultipoint, {{{0, 0}, {1, 1}}});
  add(g, obLine, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  add(g, obMultiline, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
  // the writer closes what it opens on the procedure stack, for objects written and left out
  const int open = os->procnames->count();
  ASSERT_TRUE(SaveDraFile(g, file("v.dra")));
  EXPECT_EQ(os->procnames->count(), open);
  // Saving changes the list it is given: the four objects that were left out are gone from g too,
  // so positions held from before the save no longer fit.
  ASSERT_EQ(g.count(), 2);
  EXPECT_EQ(g[0]->obType(), obPoint);
  EXPECT_EQ(g[1]->obType(), obMultiline);
  EXPECT_EQ(at<uint16_t>(bytesOf(file("v.dra")), 22), 2);
}

TEST_F(DraFile, chosenRowsAndStatesAreWrittenInTheirOrder) {
  TgobArray g;
  for (int i = 0; i < 6; ++i) {
    Tgob* p = add(g, obPoint, {{{double(i), double(i)}}});
    p->fcaption = std::to_string(i);
    // Objects 1 and 4 get state 3, the other four state 0; the saves below choose between these
    // groups.
    p->state = i == 1 || i == 4 ? 3 : 0;
  }
  TwriteDra w;
  w.anystate = true;
  std::vector<int32_t> order{5, 99, -1, 2};   // positions the list does not have are passed over
  // The file follows the order of the positions given, 5 before 2, not the order of the list.
  ASSERT_TRUE(w.writeState(g, file("i.dra"), &order, 0));
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("i.dra")));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back[0]->caption(), "5");
  EXPECT_EQ(back[1]->caption(), "2");
  TwriteDra s;
  // Without anystate only objects of the requested state are written. Unlike those that break
  // their type's rules, the objects passed over stay in g, which is why the later saves still find
  // all six.
  ASSERT_TRUE(s.writeState(g, file("s.dra"), 3));
  ASSERT_TRUE(ReadDra(back, file("s.dra")));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back[0]->caption(), "1");
  EXPECT_EQ(back[1]->caption(), "4");

  // into memory: the objects of state 0, as a drawing file; anystate as it was
  TwriteDra m;
  TMemoryStream mem;
  m.saveToMem(g, mem);
  EXPECT_FALSE(m.anystate);
  ASSERT_GT(mem.size(), 24);
  EXPECT_EQ(mem.memory()[0], 0xF0);
  EXPECT_EQ(mem.memory()[1], 8);
  ASSERT_TRUE(mem.saveToFile(file("m.dra")));
  ASSERT_TRUE(ReadDra(back, file("m.dra")));
  ASSERT_EQ(back.count(), 4);
  EXPECT_EQ(back[0]->caption(), "0");
  EXPECT_EQ(back[1]->caption(), "2");
  EXPECT_EQ(back[3]->caption(), "5");
  // with anystate set every object goes, and the flag stays set
  m.anystate = true;
  // The stream is used a second time without being emptied by the test. Six objects come back, not
  // ten, so saving replaces what it held.
  m.saveToMem(g, mem);
  EXPECT_TRUE(m.anystate);
  ASSERT_TRUE(mem.saveToFile(file("m.dra")));
  ASSERT_TRUE(ReadDra(back, file("m.dra")));
  EXPECT_EQ(back.count(), 6);
}

TEST_F(DraFile, aFailedWriteLeavesTheOldFileAsItWas) {
  TgobArray g;
  add(g, obPoint, {{{1, 1}}});
  ASSERT_TRUE(SaveDraFile(g, file("keep.dra")));
  const std::string before = bytesOf(file("keep.dra"));
  // The coordinate is found unwritable only while the records are being made, so this shows that a
  // half-written file does not replace the good one and that no .part file remains.
  add(g, obLine, {{{0, 0}, {1e40, 1}}});   // beyond the 6-byte real
  EXPECT_FALSE(SaveDraFile(g, file("keep.dra")));
  EXPECT_EQ(bytesOf(file("keep.dra")), before);
  EXPECT_FALSE(fileExists(file("keep.dra.part")));
  // Removes the unwritable line, so the next failure can come only from the missing file. The line
  // is still at position 1: a failed coordinate does not drop the object.
  g.Delete(1);
  // a file of the list's file list that is gone ends the write as failed, the old file kept
  g.fileList->add(file("gone.txt"), new TfileImage());
  EXPECT_FALSE(SaveDraFile(g, file("keep.dra")));
  EXPECT_EQ(bytesOf(file("keep.dra")), before);
  // The images come first, while the list still holds the pointers to them.
  freeFileImages(*g.fileList);
  g.fileList->clear();
  // an attached file too large for a record's 32-bit length is a failed write, not a wrapped
  // length that would misplace every record after it
  const std::string huge = file("huge.bin");
  { std::ofstream(huge, std::ios::binary); }
  // 2^31 is one more than the largest int32, so the length cannot be stored even before the
  // record's head is added.
  std::filesystem::resize_file(huge, uint64_t(1) << 31);   // sparse: no space taken
  g.getItem(0)->makeAttachments().add(huge, new TfileImage());
  EXPECT_FALSE(SaveDraFile(g, file("keep.dra")));
  EXPECT_EQ(bytesOf(file("keep.dra")), before);
  deleteFile(huge);
  // "plain" is made as an ordinary file, so "plain/x.dra" names a place inside something that is
  // not a folder and cannot be created.
  writeFileAtomic(file("plain"), "x");
  EXPECT_FALSE(SaveDraFile(g, file("plain/x.dra"))) << "a folder that cannot be written";
}

TEST_F(DraFile, customSymbolsOfTheObjectsTravelInTheFile) {
  // The custom symbols are shared by the whole program, so the one added here stays known after
  // the test. The check at the end compares with a count taken just before opening, not with a
  // fixed number.
  TcustomSymbols& cs = theCustomSymbols();
  ASSERT_TRUE(cs.add("1234567", "tree;circle,0.00,0.00,5.00,255:65280,1.00"));
  TgobArray g;
  Tgob* p = add(g, obPoint, {{{1, 1}}});
  // The second value of the pair is the name of the symbol added above. This reference is what
  // makes the writer put the definition into the file's ini.
  p->microstyle = {{8113, 1234567}};
  ASSERT_TRUE(SaveDraFile(g, file("s.dra")));
  TreadDraIni ini;
  ini.setname(file("s.dra"));
  ASSERT_NE(ini.fini, nullptr);
  TStringList* symbols = ini.fini->getSection("symbols");
  ASSERT_NE(symbols, nullptr);
  ASSERT_EQ(symbols->count(), 1);
  EXPECT_EQ((*symbols)[0], "1234567=tree;circle,0.00,0.00,5.00,255:65280,1.00");
  const int before = cs.getcount();
  TreadDra2 r;
  r.Open(file("s.dra"));
  EXPECT_EQ(cs.getcount(), before) << "a symbol already known is not added again";
}

TEST_F(DraFile, aCompanionTableHoldsTheValuesOfTheWrittenObjects) {
  TgobArray g;
  g.addColumn("species", "", ftString);
  for (const char* v : {"Oak", "Scots pine"}) {
    Tgob* p = add(g, obPoint, {{{1, 1}}});
    p->getDataList().clear();
    p->getDataList().add(v);
  }
  TwriteDra w;
  w.wantDBF = true;
  ASSERT_TRUE(w.write(g, file("t.dra")));
  TreadDbf r;
  r.setfname(file("t.dbf"));
  // One column was declared but the table has two, because QV_ID comes first and moves the values
  // to column 1. getString takes the column, then the row, both from 0.
  ASSERT_EQ(r.cols(), 2);
  EXPECT_EQ(r.ColumnName(0), "QV_ID");
  EXPECT_EQ(r.ColumnWidth(1), 14);
  ASSERT_EQ(r.records(), 2);
  EXPECT_EQ(r.getString(0, 1), "1");
  EXPECT_EQ(r.getString(1, 1), "Scots pine");
}

// ---------------------------------------------------------------- the reader

TEST_F(DraFile, deletingFromTheReadersListKeepsLaterObjectsOnTheirRecords) {
  TgobArray g;
  for (const char* c : {"a", "b", "c"}) add(g, obPoint, {{{1, 1}}})->fcaption = c;
  ASSERT_TRUE(SaveDraFile(g, file("d.dra")));
  TreadDra2 r;
  ASSERT_TRUE(r.Open(file("d.dra")));
  ASSERT_EQ(r.getOb(0)->caption(), "a");
  r.g->Delete(0);
  EXPECT_EQ(r.getcnt(), 2);
  // Objects are decoded on demand, so after the deletion position 0 must lead to the second
  // record. If list and record positions drifted apart, "a" would be decoded again here.
  EXPECT_EQ(r.getOb(0)->caption(), "b");
  EXPECT_EQ(r.getOb(1)->caption(), "c");
  r.g->fchanged = false;
  // a slot never decoded goes from the reader's records too
  TreadDra2 lazy;
  ASSERT_TRUE(lazy.Open(file("d.dra")));
  // No getOb has been called, so the slot is still null. The deletion has no object to go by and
  // must remove the record by its position.
  ASSERT_EQ(lazy.g->slot(1), nullptr);
  lazy.g->Delete(1);
  EXPECT_EQ(lazy.getcnt(), 2);
  EXPECT_EQ(lazy.getOb(0)->caption(), "a");
  EXPECT_EQ(lazy.getOb(1)->caption(), "c");
  lazy.g->fchanged = false;
}

TEST_F(DraFile, theReaderDecodesOnceClosesWhenIdleAndSavesItsList) {
  TgobArray g;
  for (int i = 0; i < 3; ++i) add(g, obPoint, {{{double(i), 1}}})->fcaption = std::to_string(i);
  ASSERT_TRUE(SaveDraFile(g, file("r.dra")));
  TreadDra2 r;
  ASSERT_TRUE(r.Open(file("r.dra"), 0, 0, 0.5, 0.5));
  EXPECT_EQ(r.getcnt(), 3) << "small files are never clipped";
  Tgob* first = r.getOb(0);
  EXPECT_EQ(r.getOb(0), first);
  EXPECT_TRUE(r.isOpen());
  // The idle close is driven by a timer, which needs the message loop to run. The two-second limit
  // ends the wait if it does not fire, and the check after the loop then fails.
  uint32_t start = getTickCount();
  while (r.isOpen() && getTickCount() - start < 2000) Application.processMessages();
  EXPECT_FALSE(r.isOpen());
  // Asking for an object that is not yet decoded reopens the file without the caller's help.
  EXPECT_EQ(r.getOb(2)->caption(), "2");
  r.getOb(1)->fcaption = "changed";
  // Saves over the very file the reader works from; afterwards the same reader must still serve
  // its objects, now from the new file.
  ASSERT_TRUE(r.SaveTo(file("r.dra")));
  EXPECT_EQ(r.getcnt(), 3);
  EXPECT_EQ(r.getOb(1)->caption(), "changed");
  TgobArray back;
  ASSERT_TRUE(ReadDra(back, file("r.dra")));
  EXPECT_EQ(back[1]->caption(), "changed");

  // raw reads on the file, reopened when the idle timer closed it
  uint8_t head[6] = {};
  r.setpos(0);
  ASSERT_EQ(r.read(head, 6), 6);
  EXPECT_EQ(head[0], 0xF0);
  EXPECT_EQ(head[1], 8);
  EXPECT_EQ(at<int32_t>(std::string(reinterpret_cast<char*>(head), 6), 2), 24);
  EXPECT_EQ(r.getpos(), 6);
  r.setpos(24);
  EXPECT_EQ(r.getpos(), 24);
  // the hit list is made once
  ThitList& hits = r.getHitList();
  EXPECT_EQ(&r.getHitList(), &hits);

  // another file opened by the same reader gives its own objects, not those decoded before
  TgobArray other;
  add(other, obPoint, {{{5, 5}}})->fcaption = "other";
  ASSERT_TRUE(SaveDraFile(other, file("other.dra")));
  // Makes sure position 0 is decoded before the next Open, so an object kept by mistake would show
  // up as "0" instead of "other".
  EXPECT_EQ(r.getOb(0)->caption(), "0");
  ASSERT_TRUE(r.Open(file("other.dra")));
  EXPECT_EQ(r.getcnt(), 1);
  EXPECT_EQ(r.getOb(0)->caption(), "other");
}

// A file of more than 10,000,000 bytes opened with a clip box lists only the objects whose
// boxes meet it, and takes their box as its own; a clip box holding the whole file clips
// nothing.
TEST_F(DraFile, largeFilesOpenClippedToABox) {
  TgobArray g;
  // A grid of 200 by 200 points, x and y each from 0 to 199; i / 200 is an integer division. A
  // plain point takes 83 bytes and its attributes 168, so 40000 of them come to about 10,040,000
  // bytes, just over the limit.
  for (int i = 0; i < 40000; ++i) add(g, obPoint, {{{double(i % 200), double(i / 200)}}});
  ASSERT_TRUE(SaveDraFile(g, file("large.dra")));
  ASSERT_GT(bytesOf(file("large.dra")).size(), 10000000u);
  TreadDra2 r;
  ASSERT_TRUE(r.Open(file("large.dra"), 10.5, 10.5, 12.5, 12.5));
  // Only x and y of 11 and 12 lie within 10.5 to 12.5, which gives four points, in file order
  // (11,11), (12,11), (11,12), (12,12). The last is therefore the one at 12, 12 checked below.
  ASSERT_EQ(r.getcnt(), 4);
  EXPECT_EQ(r.x1, 11);
  EXPECT_EQ(r.y1, 11);
  EXPECT_EQ(r.getType(0), obPoint);
  EXPECT_TRUE(r.inView(0, 10, 10, 11.5, 11.5));
  EXPECT_FALSE(r.inView(0, 100, 100, 101, 101));
  TgobArray taken;
  r.appendTo(taken);
  ASSERT_EQ(taken.getcount(), 4);
  EXPECT_EQ(taken[3]->xy[0][0].x, 12);
  EXPECT_EQ(taken[3]->xy[0][0].y, 12);
  ASSERT_TRUE(r.Open(file("large.dra"), -1, -1, 1000, 1000));
  EXPECT_EQ(r.getcnt(), 40000);
}

TEST_F(DraFile, onlyDrawingFileNamesAreRead) {
  TgobArray g;
  add(g, obPoint, {{{1, 1}}});
  ASSERT_TRUE(SaveDraFile(g, file("a.dr$")));
  TgobArray back;
  // A marker object: it must survive the refused read, and be replaced, not joined, by the
  // successful one.
  add(back, obPoint, {{{9, 9}}});
  copyFile(file("a.dr$"), file("a.shp"), false);
  EXPECT_FALSE(ReadDra(back, file("a.shp")));
  EXPECT_EQ(back.count(), 1);
  EXPECT_TRUE(ReadDra(back, file("a.dr$")));
  EXPECT_EQ(back[0]->xy[0][0].x, 1);
  std::unique_ptr<TgobArray> made;
  EXPECT_FALSE(ReadDraFile(made, file("a.shp")));
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(ReadDraFile(made, file("a.dr$")));
  EXPECT_EQ(made->count(), 1);
  EXPECT_FALSE(ReadDra(back, file("missing.dra")));
}

TEST_F(DraFile, filesOfAnotherKindAreRefusedWithTheirReason) {
  // the refusals go into a run log of the test's own
  forceDirectories(file("log/"));
  // The log is a global pointer. It is reset at the end of the test, so later tests do not write
  // into this fixture's folder.
  r_log::log = std::make_unique<Tlog>(file("log/"));
  TgobArray g;
  add(g, obPoint, {{{1, 1}}});
  ASSERT_TRUE(SaveDraFile(g, file("good.dra")));
  const std::string good = bytesOf(file("good.dra"));
  std::string otherCode = good;
  otherCode[1] = 54;
  // Two limits are tried: fewer than 24 bytes is refused by size, and a longer file by its first
  // two bytes. The text sample is longer than 24 bytes for that reason, and the last case has the
  // right first byte but the code of an attribute record.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "holds 0 bytes"},
      {"short", good.substr(0, 23), "holds 23 bytes"},
      {"text", "name,count\r\noak,3\r\nash,4\r\nA text file named as a drawing.\r\n", "does not begin"},
      {"other code", otherCode, "does not begin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileAtomic(file("x.dra"), c.bytes);
    TgobArray back;
    add(back, obPoint, {{{9, 9}}});
    EXPECT_FALSE(ReadDra(back, file("x.dra")));
    EXPECT_EQ(back.count(), 1) << "the list is left as it was";
    std::unique_ptr<TgobArray> made;
    EXPECT_FALSE(ReadDraFile(made, file("x.dra")));
    EXPECT_EQ(made, nullptr);
    ASSERT_TRUE(r_log::log);
    const TStringList& lines = *r_log::log->list;
    ASSERT_GT(lines.count(), 0);
    const std::string& last = lines[lines.count() - 1];
    EXPECT_NE(last.find("x.dra refused"), std::string::npos) << last;
    EXPECT_NE(last.find(c.reason), std::string::npos) << last;
  }
  // the header alone is a drawing without objects
  writeFileAtomic(file("x.dra"), good.substr(0, 24));
  TgobArray back;
  EXPECT_TRUE(ReadDra(back, file("x.dra")));
  EXPECT_EQ(back.count(), 0);
  r_log::log.reset();
}

TEST_F(DraFile, sixtyFiveThousandFiveHundredAndThirtySixObjectsAreAllFound) {
  TgobArray g;
  // One more than 16 bits can count, so the header's object count wraps to 0. A reader that
  // trusted it would find nothing; the number has to come from the records themselves.
  for (int i = 0; i < 65536; ++i) add(g, obPoint, {{{double(i % 1000), double(i / 1000)}}});
  ASSERT_TRUE(SaveDraFile(g, file("many.dra")));
  EXPECT_EQ(at<uint16_t>(bytesOf(file("many.dra")), 22), 0);
  TreadDra2 r;
  ASSERT_TRUE(r.Open(file("many.dra")));
  EXPECT_EQ(r.getcnt(), 65536);
}

// ---------------------------------------------------------------- damaged files

// The reader passes over a record of a damaged length and reads on from the next sound
// record, saying how many objects it read and how much it passed over; the quick readers
// stop at it, keeping what came before.
TEST_F(DraFile, aDamagedLengthIsPassedOverAndSaid) {
  TgobArray g;
  g.addColumn("c", "", ftString);
  for (int i = 0; i < 3; ++i) add(g, obLine, {{{double(i), 0}, {double(i), 1}}});
  ASSERT_TRUE(SaveDraFile(g, file("good.dra")));
  const std::string good = bytesOf(file("good.dra"));
  const auto r = records(good);
  // After header and version each line takes two records, itself and its attributes: r[2] and r[3]
  // for the first, r[4] and r[5] for the second.
  const size_t second = r[4].first;   // the second line record
  ASSERT_EQ(r[4].second, 1);
  // The first three are shorter than a record head, -5 points backwards, and the file's own size
  // is plausible in itself but reaches past the end when counted from the second line.
  for (int32_t length : {0, 10, 23, -5, static_cast<int32_t>(good.size())}) {
    SCOPED_TRACE(length);
    std::string bad = good;
    std::memcpy(bad.data() + second + 2, &length, 4);
    writeFileAtomic(file("bad.dra"), bad);
    TreadDra2 reader;
    EXPECT_TRUE(reader.Open(file("bad.dra")));
    ASSERT_EQ(reader.getcnt(), 2);
    EXPECT_EQ(reader.getOb(0)->xy, g[0]->xy);
    EXPECT_EQ(reader.getOb(1)->xy, g[2]->xy);
    // Reading resumes at the damaged line's attribute record, so exactly the bytes of the line
    // record itself are reported as lost.
    EXPECT_EQ(reader.damageNote(), file("bad.dra") + ": 2 objects were read; the rest of the file is damaged: " +
                                       std::to_string(r[5].first - second) + " bytes in 1 place were passed over");
    TveryFastDra quick(file("bad.dra"));
    int n = 0;
    while (quick.getnext()) ++n;
    EXPECT_EQ(n, 1);
    bSet types;
    DRAtypes(file("bad.dra"), types);
    // Bit 2 stands for lines. It is set from the first line, which comes before the damage.
    EXPECT_TRUE(types.test(2));
    TStringList list;
    list.add("untouched");
    // The columns are in the ini near the end of the file, beyond the damage, so a reader that
    // stops there cannot reach them and must leave the caller's list alone.
    EXPECT_FALSE(DraColumns(file("bad.dra"), list));
    EXPECT_EQ(list[0], "untouched");
  }
  // a fixed part that leaves no room for a vertex gives no object, and is said
  std::string bad = good;
  // The record's length stays right and only its inner division is wrong. The walk is not
  // disturbed, so the note counts an object record left out and no bytes passed over.
  const uint16_t fixed = 60000;
  std::memcpy(bad.data() + r[2].first + 22, &fixed, 2);
  writeFileAtomic(file("bad.dra"), bad);
  TreadDra2 reader;
  ASSERT_TRUE(reader.Open(file("bad.dra")));
  ASSERT_EQ(reader.getcnt(), 2);
  EXPECT_EQ(reader.getOb(0)->xy, g[1]->xy);
  EXPECT_EQ(reader.damageNote(), file("bad.dra") + ": 2 objects were read; 1 object record holds no point and was left out");
}

// A file cut short, one with bytes changed all through it, and one of a million empty object
// records: the reader keeps every object it can find, says what it passed over, and holds no
// object for an empty record.
TEST_F(DraFile, damagedFilesKeepWhatCanBeFoundAndSayTheRest) {
  TgobArray g;
  for (int i = 0; i < 185; ++i) add(g, obLine, {{{double(i), 0}, {double(i), 1}, {double(i) + 0.5, 2}}});
  ASSERT_TRUE(SaveDraFile(g, file("good.dra")));
  const std::string good = bytesOf(file("good.dra"));
  const auto r = records(good);
  struct Case {
    const char* name;
    std::string bytes;
    int atLeast;
  };
  // The extra 7 bytes are meant to keep the cut off a record's edge, which leaves a partial record
  // at the end.
  std::string cut = good.substr(0, good.size() / 2 + 7);
  std::string changed = good;
  std::mt19937 random(7);
  // Changes start at byte 24, because a file whose header does not begin as expected is refused
  // outright. The fixed seed gives the same damage in each run, which the lower limit of 100
  // depends on.
  for (int i = 0; i < 300; ++i) changed[24 + random() % (good.size() - 24)] = static_cast<char>(random());
  // the length of the first object record, then 300 changed bytes
  std::string length = good;
  // A length of a million reaches past the end of this file, so the first line is lost and the
  // other 184 must be found.
  const int32_t wild = 1000000;
  std::memcpy(length.data() + r[2].first + 2, &wild, 4);
  Case cases[] = {{"cut", cut, 90}, {"changed", changed, 100}, {"length", length, 184}};
  for (const Case& c : cases) {
    writeFileAtomic(file("bad.dra"), c.bytes);
    TreadDra2 reader;
    reader.Open(file("bad.dra"));
    EXPECT_GE(reader.getcnt(), c.atLeast) << c.name;
    EXPECT_LE(reader.getcnt(), 185) << c.name;
    EXPECT_GT(reader.damagedStretches, 0) << c.name;
    // rfind with position 0 matches only at the start of the text, so this tests the beginning of
    // the note and leaves the byte and place counts open.
    EXPECT_EQ(reader.damageNote().rfind(file("bad.dra") + ": " + std::to_string(reader.getcnt()) + " objects were read; the rest "
                                        "of the file is damaged: ", 0), 0u) << c.name << ": " << reader.damageNote();
  }
  // a million object records of no point
  std::string empties = good.substr(0, 24);
  std::string record(24, '\0');
  record[0] = static_cast<char>(0xF0);
  record[1] = 1;
  // The length's low byte alone is set, giving 24: a complete record with nothing after its head.
  // Such records are sound to walk over, so they count as objects without a point and not as
  // damage.
  record[2] = 24;
  for (int i = 0; i < 1000000; ++i) empties += record;
  writeFileAtomic(file("empty.dra"), empties);
  TreadDra2 reader;
  EXPECT_FALSE(reader.Open(file("empty.dra")));
  EXPECT_EQ(reader.getcnt(), 0);
  EXPECT_EQ(reader.damageNote(), file("empty.dra") + ": 0 objects were read; 1000000 object records hold no point and were left out");
}

TEST_F(DraFile, quickReadersListKindsColumnsAndBox) {
  TgobArray g;
  g.addColumn("height", "0", ftFloat);
  for (int i = 0; i < 1000; ++i) add(g, obLine, {{{double(i), 0}, {double(i), 1}}});
  // The point comes last and lies outside the lines, so a box or a set of kinds gathered from only
  // the first records would be wrong.
  add(g, obPoint, {{{-5, 7}}});
  ASSERT_TRUE(SaveDraFile(g, file("q.dra")));
  bSet types;
  DRAtypes(file("q.dra"), types);
  EXPECT_TRUE(types.test(2));
  EXPECT_TRUE(types.test(1));
  EXPECT_EQ(types.count(), 2u);
  TStringList cols;
  ASSERT_TRUE(DraColumns(file("q.dra"), cols));
  ASSERT_EQ(cols.count(), 1);
  EXPECT_EQ(cols[0], "height");
  EXPECT_EQ(Tos::ListID(cols, 0), ftFloat);
  double x1, y1, x2, y2;
  ASSERT_TRUE(DraBounds(file("q.dra"), x1, y1, x2, y2));
  EXPECT_EQ(x1, -5);
  EXPECT_EQ(y2, 7);
  TveryFastDra quick(file("q.dra"));
  int n = 0;
  while (quick.getnext()) ++n;
  EXPECT_EQ(n, 1001);
  // Once getnext has returned false the type is -1, so the last object's kind is not left
  // standing.
  EXPECT_EQ(quick.obType, -1);
}

// A file cut short inside its ini record gives no columns (not an ini read from bytes the
// file does not hold); a file shorter than its header gives no box
TEST_F(DraFile, quickReadersOfAFileCutShort) {
  TgobArray g;
  g.addColumn("height", "0", ftFloat);
  add(g, obLine, {{{1, 2}, {3, 4}}});
  ASSERT_TRUE(SaveDraFile(g, file("cut.dra")));
  const std::string b = bytesOf(file("cut.dra"));
  size_t ini = 0;
  for (auto [p, code] : records(b))
    if (code == 65) ini = p;
  ASSERT_GT(ini, 0u);
  // Keeps the ini record's head and 16 bytes of its content, while its length still promises more
  // than the file has.
  writeFileAtomic(file("cut.dra"), b.substr(0, ini + 40));
  TStringList cols;
  cols.add("kept");
  EXPECT_FALSE(DraColumns(file("cut.dra"), cols));
  EXPECT_EQ(cols.count(), 1);
  writeFileAtomic(file("short.dra"), b.substr(0, 10));
  // Set to 1 beforehand so the check can tell that a failed call writes zeros into the results and
  // does not leave them as they were.
  double x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  EXPECT_FALSE(DraBounds(file("short.dra"), x1, y1, x2, y2));
  EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>(4, 0.0));
}

// An object whose record holds no vertex has an empty box, not the box of the object read
// before it.
TEST_F(DraFile, theQuickReaderGivesAnObjectWithoutVerticesAnEmptyBox) {
  TgobArray g;
  add(g, obLine, {{{10, 20}, {30, 40}}});
  add(g, obLine, {{{50, 60}, {70, 80}}});
  ASSERT_TRUE(SaveDraFile(g, file("v.dra")));
  const std::string b = bytesOf(file("v.dra"));
  std::vector<size_t> lines;
  for (auto [p, code] : records(b))
    if (code == 1) lines.push_back(p);
  ASSERT_EQ(lines.size(), 2u);
  // the second line's vertex block shrinks to its label entry alone
  const int32_t length = at<int32_t>(b, lines[1] + 2);
  // Enlarges the fixed part until only 13 bytes remain after it, the label entry at the end. For a
  // line of two points the record is 24 + fixed + 39 bytes, so the fixed part grows by 26 and
  // swallows both vertices. The record length is untouched.
  putBytes(file("v.dra"), static_cast<int64_t>(lines[1]) + 22, raw(static_cast<uint16_t>(length - 24 - 13)));
  TveryFastDra quick(file("v.dra"));
  ASSERT_TRUE(quick.getnext());
  EXPECT_EQ(quick.ox1, 10);
  EXPECT_EQ(quick.oy2, 40);
  ASSERT_TRUE(quick.getnext());
  EXPECT_EQ(quick.obType, obLine);
  ASSERT_EQ(quick.xy.size(), 1u);
  // The part itself is still there but holds no vertex, so code using the quick reader must not
  // take xy[0][0] for granted.
  EXPECT_TRUE(quick.xy[0].empty());
  EXPECT_EQ(std::vector<double>({quick.ox1, quick.oy1, quick.ox2, quick.oy2}), std::vector<double>(4, 0.0));
}

}  // namespace
