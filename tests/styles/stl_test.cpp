// Older binary style files: records written here byte by byte and their converted lines.
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_base_ini.h"
#include "styles/r_QV3.h"
#include "styles/r_style_set.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// the 6-byte real of a value: exponent with bias 129, 39-bit fraction, sign in the top bit
void putReal48(uint8_t* p, double v) {
  // Zero has no mantissa to normalise, so it is stored as six zero bytes and the function returns
  // before the exponent is computed.
  std::memset(p, 0, 6);
  if (v == 0) return;
  int e;
  // The format keeps a mantissa in [1, 2) and drops its leading 1, hence e - 1 for the exponent
  // and m * 2 - 1 for the fraction. For -2.5, m = 0.625 and e = 2: p[0] = 130, the fraction is
  // 0.25, and p[5] is 0x20, then 0xA0 with the sign.
  double m = std::frexp(std::fabs(v), &e);   // v = m * 2^e, m in [0.5, 1)
  p[0] = static_cast<uint8_t>(e - 1 + 129);
  // 549755813888 is 2^39, which scales the fraction to 39 bits and leaves the top bit of p[5] free
  // for the sign.
  auto f = static_cast<uint64_t>(std::llround((m * 2 - 1) * 549755813888.0));
  // Lowest byte first: p[1] takes the low eight bits and p[5] the upper seven.
  for (int i = 1; i <= 5; ++i) p[i] = static_cast<uint8_t>(f >> (8 * (i - 1)));
  if (v < 0) p[5] |= 0x80;
}
void putI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
// Writes a length byte and then the characters, without a terminator. Nothing is checked here: the
// caller keeps the text under 256 bytes and inside its field.
void putShort(uint8_t* p, const std::string& s) {
  p[0] = static_cast<uint8_t>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

// One record as raw bytes, zero except for the fields set here; tests then overwrite single
// offsets. The constructor writes up to offset 107, so size must be at least 108. The name starts
// at 7 and the real at 41 is written after it, so a name over 34 bytes would lose its tail.
struct Record {
  std::vector<uint8_t> b;
  explicit Record(int size, const std::string& name = "style") : b(static_cast<size_t>(size), 0) {
    b[0] = 0xED, b[1] = 0x3C;
    putI32(&b[2], size);
    putShort(&b[6], name);
    putShort(&b[77], "Arial");
    putReal48(&b[41], 0.5);
    putReal48(&b[60], 3);
    putReal48(&b[71], 2);
    b[107] = 50;
  }
};

// Records are laid end to end with no file header. The stream closes on return, so the bytes are
// on disk before the caller opens the path.
std::string writeFile(const TempFolder& dir, const std::vector<Record>& recs, const std::string& name = "a.stl") {
  std::string path = dir.file(name);
  std::ofstream out(path, std::ios::binary);
  for (const Record& r : recs) out.write(reinterpret_cast<const char*>(r.b.data()), static_cast<std::streamsize>(r.b.size()));
  return path;
}

// The type picks the base of the style number and the index is added to it: type 6 starts at 0, 2
// at 10000, 1 at 20000 and 20 at 30000.
std::vector<std::string> linesOf(Tstl& stl, int32_t type, int index) {
  TStringList l;
  stl.apply(l, type, index);
  std::vector<std::string> v;
  for (int i = 0; i < l.count(); ++i) v.push_back(l[i]);
  return v;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(OldStyleFiles, SixByteRealsReadAsTheFormulaSays) {
  uint8_t b[6];
  for (double v : {0.0, 1.0, -2.5, 35.0, 0.3, 123456.789, -0.001}) {
    // The tolerance is relative, since 0.3 has no exact 39-bit fraction; for 0.0 it becomes zero
    // and demands an exact result.
    putReal48(b, v);
    EXPECT_NEAR(real48(b), v, std::fabs(v) * 1e-10) << v;
  }
  // Bytes written by hand check the reader without putReal48, so a mistake shared by both cannot
  // pass. Below, exponent 130 gives 2^1 and 0x40 is the fraction's top bit, a half: -(1.5 * 2) =
  // -3.
  uint8_t one[6] = {129, 0, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(real48(one), 1.0);
  uint8_t minusThree[6] = {130, 0, 0, 0, 0, 0x80 | 0x40};
  EXPECT_DOUBLE_EQ(real48(minusThree), -3.0);
}

TEST(OldStyleFiles, RecordCountsAndLongNames) {
  TempFolder dir;
  Tstl stl;
  stl.setSource(writeFile(dir, std::vector<Record>(5, Record(180))));
  EXPECT_EQ(stl.count, 5);
  EXPECT_EQ(stl.names().count(), 5);
  std::vector<Record> recs;
  for (int i = 0; i < 5; ++i) {
    Record r(200, "short");
    std::string name = "Long name " + std::to_string(i);
    // A record longer than 180 bytes can hold a second name, its length at 180 and its text from
    // 181; it takes precedence over the short one at offset 6.
    r.b[180] = static_cast<uint8_t>(name.size());
    std::memcpy(&r.b[181], name.data(), name.size());
    recs.push_back(r);
  }
  stl.setSource(writeFile(dir, recs, "b.stl"));
  EXPECT_EQ(stl.count, 5);
  EXPECT_EQ(stl.getname(3), "Long name 3");
  EXPECT_EQ(stl.getname(5), "");
  EXPECT_EQ(stl.getname(-1), "");
  // names in the Windows code page become UTF-8
  Record r(180, std::string("Caf\xE9"));
  stl.setSource(writeFile(dir, {r}, "c.stl"));
  EXPECT_EQ(stl.getname(0), "Caf\xC3\xA9");
  // The same object held one record before this, so a file that cannot be read must also clear the
  // old count.
  stl.setSource(dir.file("missing.stl"));
  EXPECT_EQ(stl.count, 0);
}

TEST(OldStyleFiles, BrokenFilesGiveNoRecordsOrOnlyThoseInsideTheFile) {
  TempFolder dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int count;
  };
  // The size written in the header is independent of the real length, and signature and size are
  // left out where the buffer is too short for them.
  auto header = [](int32_t size, size_t total) {
    std::vector<uint8_t> b(total, 0);
    if (total >= 2) b[0] = 0xED, b[1] = 0x3C;
    if (total >= 6) putI32(&b[2], size);
    return b;
  };
  // A record counts when both its stated size and its 180-byte fixed part end inside the file.
  // With size 7 in 200 bytes, the starts 0, 7 and 14 fit (14 + 180 = 194) but 21 does not (201).
  // With size 200 in 399 bytes the second fixed part would fit, yet the record would end at 400.
  std::vector<Case> cases = {
      {"under six bytes", {0xED, 0x3C, 1}, 0},
      {"empty", {}, 0},
      {"size 0", header(0, 900), 0},
      {"size -1", header(-1, 900), 0},
      {"size 7, 200 bytes: only records whose fixed part fits", header(7, 200), 3},
      {"size 7, shorter than one fixed part", header(7, 100), 0},
      {"size 200, one byte short of a second record", header(200, 399), 1},
      {"wrong signature", std::vector<uint8_t>(900, 0), 0},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("x.stl");
    {
      // The inner block closes the stream before setSource reads the path, which every case
      // reuses.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    Tstl stl;
    stl.setSource(path);
    EXPECT_EQ(stl.count, c.count) << c.what;
    // Even records that overlap or hold mostly zeros must convert to some lines for each type.
    for (int t : {1, 2, 6, 20})
      for (int i = 0; i < stl.count; ++i) EXPECT_FALSE(linesOf(stl, t, i).empty()) << c.what;
  }
  // a name length of 255 in records of 200 bytes stays within the record and the file
  Record r(200);
  r.b[180] = 255;
  std::memset(&r.b[181], 'n', 19);
  r.b[6] = 255;   // and a short name longer than its field
  {
    std::string path = writeFile(dir, {r}, "long.stl");
    Tstl stl;
    stl.setSource(path);
    ASSERT_EQ(stl.count, 1);
    EXPECT_EQ(stl.getname(0), std::string(19, 'n'));
  }
  // within the file a long name is as long as its length byte says, running on into the next record
  Record next(200, "short");
  // The 30 characters are the 19 left in this record plus 11 bytes of the next: two of signature,
  // four of size, the name's length byte and "shor". They are counted as characters because bytes
  // above 127 take more than one byte in UTF-8.
  r.b[180] = 30;
  {
    Tstl stl;
    stl.setSource(writeFile(dir, {r, next}, "two.stl"));
    ASSERT_EQ(stl.count, 2);
    const std::string name = stl.getname(0);
    EXPECT_EQ(utf8Characters(name).size(), 30u);
    EXPECT_EQ(name.substr(0, 19), std::string(19, 'n'));
    EXPECT_EQ(name.substr(name.size() - 4), "shor");
  }
}

TEST(OldStyleFiles, ConversionLinesFollowTheRecord) {
  TempFolder dir;
  std::vector<Record> recs(4, Record(180, "Wood"));
  putReal48(&recs[0].b[41], 35);   // line width above the cap
  putReal48(&recs[1].b[60], -2.5);   // symbol size on the ground
  recs[2].b[158] = 8;                // empty fill with a wash: becomes solid
  recs[2].b[174] = 30;
  recs[2].b[175] = 32;
  recs[3].b[161] = 3;                // caption panel with shadow
  recs[3].b[159] = 1;
  Tstl stl;
  stl.setSource(writeFile(dir, recs));
  ASSERT_EQ(stl.count, 4);

  auto line0 = linesOf(stl, 2, 0);
  EXPECT_EQ(line0[0], "10000.name=Wood");
  EXPECT_EQ(line0[1], "10000.type=line");
  EXPECT_TRUE(has(line0, "10000.line.width=20.00"));
  EXPECT_TRUE(has(line0, "10000.caption.location=no label"));

  for (int t : {1, 2, 6, 20}) EXPECT_TRUE(has(linesOf(stl, t, 1), std::to_string(t == 1 ? 20001 : t == 2 ? 10001 : t == 6 ? 1 : 30001) + ".size on ground=yes"));
  // The sign of the stored size marks it as measured on the ground; the size written out is its
  // magnitude.
  EXPECT_TRUE(has(linesOf(stl, 1, 1), "20001.symbol.size=2.500000"));

  auto poly = linesOf(stl, 6, 2);
  // Collected in a list because the opacity line is expected twice, which has() could not tell
  // from once.
  std::vector<std::string> opacities;
  for (auto& s : poly)
    if (s.rfind("2.fill.opacity=", 0) == 0) opacities.push_back(s);
  EXPECT_EQ(opacities, (std::vector<std::string>{"2.fill.opacity=80", "2.fill.opacity=80"}));
  EXPECT_TRUE(has(poly, "2.fill.type=solid"));

  auto cap = linesOf(stl, 6, 3);
  EXPECT_TRUE(has(cap, "3.caption.panel.shadow=1.2"));
  EXPECT_TRUE(has(cap, "3.caption.panel.opacity=100"));
  EXPECT_FALSE(has(cap, "3.caption.panel.border.type=none"));
  // Only this byte changes, from 3 to 4, so the differences in border and opacity come from it
  // alone.
  recs[3].b[161] = 4;
  stl.setSource(writeFile(dir, recs, "d.stl"));
  cap = linesOf(stl, 6, 3);
  EXPECT_TRUE(has(cap, "3.caption.panel.border.type=none"));
  EXPECT_TRUE(has(cap, "3.caption.panel.opacity=80"));

  auto point = linesOf(stl, 1, 3);
  EXPECT_EQ(point[0], "20003.name=Wood");

  // a font name of 24 characters outside ASCII is written whole: the cut counts characters
  std::string font, fontUtf8;
  // Each round adds four bytes to the record's font name but five in UTF-8, 24 against 30 in the
  // end, so a cut at 24 bytes would lose the last part.
  for (int i = 0; i < 6; ++i) font += "Caf\xE9", fontUtf8 += "Caf\xC3\xA9";
  putShort(&recs[3].b[77], font);
  stl.setSource(writeFile(dir, recs, "e.stl"));
  EXPECT_TRUE(has(linesOf(stl, 1, 3), "20003.caption.font=" + fontUtf8));
  EXPECT_TRUE(has(linesOf(stl, 20, 3), "30003.text.font=" + fontUtf8));
}

TEST(OldStyleFiles, TextAndIniOutput) {
  TempFolder dir;
  Tstl stl;
  stl.setSource(writeFile(dir, std::vector<Record>(2, Record(180, "S"))));
  std::string out = dir.file("out.txt");
  stl.save(out);
  TStringList text;
  ASSERT_TRUE(text.loadFromFile(out));
  EXPECT_EQ(text[0], "[styles]");
  EXPECT_EQ(text[5], "");
  EXPECT_EQ(text[6], "0.name=S");
  EXPECT_GE(text.indexOf("30001.name=S"), 0);
  EXPECT_GE(text.indexOf("10000.name=S"), 0);

  TQVini ini(dir.file("set.ini"));
  // An entry from before the conversion shows the difference between the two outputs: save
  // replaces the section, while apply further down leaves the entry in place.
  ini.writestring("styles", "old", "1");
  // Switched off first, so that finding it on after the save proves that the save did it.
  ini.autoUpdate = false;
  stl.save(ini, {2});
  EXPECT_TRUE(ini.autoUpdate);   // saving turns automatic saving on again
  TStringList* styles = ini.getSection("styles");
  ASSERT_NE(styles, nullptr);
  EXPECT_EQ(styles->indexOf("old=1"), -1);
  EXPECT_EQ((*styles)[0], "10000.name=S");
  EXPECT_EQ(styles->indexOf("0.name=S"), -1);
  // one style into an ini: its lines join the section beside what was there
  TQVini one(dir.file("one.ini"));
  one.writestring("styles", "old", "1");
  stl.apply(one, 1, 1);
  EXPECT_EQ(one.readString("styles", "old", ""), "1");
  EXPECT_EQ(one.readString("styles", "20001.name", ""), "S");
  EXPECT_EQ(one.readString("styles", "20000.name", ""), "");
  TStringList listed;
  stl.apply(listed, 1, 1);
  TStringList* section = one.getSection("styles");
  ASSERT_NE(section, nullptr);
  // The extra one is the "old" entry; the rest must be the very lines that apply gives a plain
  // list.
  EXPECT_EQ(section->count(), listed.count() + 1);
  for (int i = 0; i < listed.count(); ++i) EXPECT_GE(section->indexOf(listed[i]), 0) << listed[i];

  Tstl empty;
  empty.setSource(dir.file("none.stl"));
  // With no records, save does not even create the file.
  empty.save(dir.file("nothing.txt"));
  EXPECT_FALSE(Tos::FileExists(dir.file("nothing.txt")));
}

TEST(OldStyleFiles, ConvertedIntoAStyleSetThatKeepsItsFile) {
  TempFolder dir;
  Tstl stl;
  stl.setSource(writeFile(dir, std::vector<Record>(3, Record(180, "Old"))));
  TQVini ini(dir.file("own.QVstyles"));
  Tstylesetrec set(&ini, true);
  // Three records in two types give six styles, numbered 0 to 2 and 10000 to 10002. Type 1 is not
  // asked for, so 20000 is absent.
  stl.save(set, {6, 2});
  EXPECT_EQ(set.count(), 6);
  EXPECT_EQ(set.filename(), dir.file("own.QVstyles"));
  EXPECT_GE(set.IndexOfId("10002"), 0);
  EXPECT_EQ(set.IndexOfId("20000"), -1);
  set.changed = false;
}
