/*
 * Checks packing through Tzip and zipFileList, and unpacking through os->unzip, Tzip, unzipArchive
 * and gunzipFile, on real files below the fixture's data folder. Archives that an ordinary packer
 * would not make are built in memory: stored or deflated fills a RawEntry, a test falsifies one of
 * its fields, and rawZip lays the entries out as ZIP bytes for writeZip to put on disk. Results
 * are judged by listing folders with tree and comparing contents with bytesOf. Where several bad
 * archives are unpacked in turn, the shared target must be empty after each, or the next check
 * fails for the wrong reason.
 */
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "services/r_base.h"
#include "services/r_zip.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// ---- archives written byte by byte, so that they can say what a hostile one would
struct RawEntry {
  std::string name;
  std::string data;              // the stored bytes (deflated already for method 8)
  // 0 for bytes kept as they are, 8 for deflate; rawZip writes it unchecked, so it has to agree
  // with data.
  uint16_t method = 0;
  // Taken over the inflated content, also when data is deflated.
  uint32_t crc = 0;
  uint64_t size = 0;             // the declared inflated size
  // The high 16 bits carry the Unix mode, which is how an entry can claim to be a symbolic link.
  uint32_t extAttr = 0;
  // Bit 0 marks the entry as encrypted.
  uint16_t flags = 0;
};

RawEntry stored(const std::string& name, const std::string& content) {
  RawEntry e;
  e.name = name;
  e.data = content;
  e.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  e.size = content.size();
  // Octal 100644 is a regular file with mode 644; shifted into the high half it gives 0x81A40000.
  e.extAttr = 0100644u << 16;
  return e;
}

// Starts from stored, so that crc and size still describe the inflated content, and then swaps in
// the packed bytes.
RawEntry deflated(const std::string& name, const std::string& content) {
  RawEntry e = stored(name, content);
  z_stream zs{};
  // Negative window bits give a raw deflate stream without zlib header and checksum, the form ZIP
  // entries hold.
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, the single Z_FINISH call below can complete; the string is cut
  // to total_out afterwards.
  std::string out(deflateBound(&zs, static_cast<uLong>(content.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  zs.avail_in = static_cast<uInt>(content.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  e.data = out;
  e.method = 8;
  return e;
}

// ZIP numbers are little-endian: 0x5A21 is appended as 21 5A. Bits above the low 16 are dropped.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v));
  put32(s, static_cast<uint32_t>(v >> 32));
}

// Writes each local header with its data to out while collecting the matching directory record in
// central, then appends the directory and the end record. Fields are copied from the entry without
// checking, which lets a test declare a wrong size, CRC or name.
std::string rawZip(const std::vector<RawEntry>& entries) {
  std::string out, central;
  for (const RawEntry& e : entries) {
    // A size that does not fit 32 bits is written as 0xFFFFFFFF in the headers and in full in a
    // zip64 extra field: id 1, length 8, then the 64-bit value.
    bool big = e.size >= 0xFFFFFFFFu;
    std::string extra;
    if (big) {
      put16(extra, 1);
      put16(extra, 8);
      put64(extra, e.size);
    }
    // Must be read before the local header is appended, since the directory record points at the
    // header's first byte.
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t usize = big ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size);
    put32(out, 0x04034b50);
    put16(out, big ? 45 : 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);
    put16(out, 0x5A21);
    put32(out, e.crc);
    // The packed size comes from the data itself, so the reader still finds the next entry when
    // the inflated size is falsified.
    put32(out, static_cast<uint32_t>(e.data.size()));
    put32(out, usize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, static_cast<uint32_t>(extra.size()));
    out += e.name + extra + e.data;

    put32(central, 0x02014b50);
    put16(central, 0x0300 | 45);     // made on Unix
    put16(central, big ? 45 : 20);
    put16(central, e.flags);
    put16(central, e.method);
    put16(central, 0);
    put16(central, 0x5A21);
    put32(central, e.crc);
    put32(central, static_cast<uint32_t>(e.data.size()));
    put32(central, usize);
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, static_cast<uint32_t>(extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.extAttr);
    put32(central, offset);
    central += e.name + extra;
  }
  // The directory starts where the last entry's data ends, so this is taken before central is
  // appended.
  uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cdOffset);
  put16(out, 0);
  return out;
}

// The result of the read is not looked at; a test that must tell a missing file from an empty one
// also asks fileExists.
std::string bytesOf(const std::string& file) {
  std::string b;
  readFileBytes(file, b);
  return b;
}

// every name below a folder, files and folders, relative to it
std::vector<std::string> tree(const std::string& folder, const std::string& prefix = "") {
  // A folder's name comes before its contents, and the prefix grows with each level: "maps" is
  // followed by "maps/a.tfw".
  std::vector<std::string> names;
  for (const TSearchRec& r : listFolder(folder)) {
    names.push_back(prefix + r.name);
    if (r.attr & faDirectory) {
      auto sub = tree(includeTrailingSlash(folder + r.name), prefix + r.name + "/");
      names.insert(names.end(), sub.begin(), sub.end());
    }
  }
  return names;
}

// Asks the shell, which exits with 0 if it finds the command. The name goes in unquoted, so it
// must be a plain word.
bool haveCommand(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The same seed gives the same bytes on every run, and they hardly compress. Bits 16 to 23 are
// used because the low bits of such a generator repeat after short periods.
std::string randomBytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}
}  // namespace

// Gives each test the folders src, out as the unpacking target, and outside, which no archive may
// write to.
class ZipTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    startServices();
    // Names are appended to root without a separator, so it has to end in one.
    root = data->path();
    ASSERT_TRUE(forceDirectories(root + "src/sub"));
    ASSERT_TRUE(forceDirectories(root + "out"));
    ASSERT_TRUE(forceDirectories(root + "outside"));
  }
  // Uses EXPECT because gtest's ASSERT macros can only return from void functions.
  std::string writeZip(const std::string& name, const std::vector<RawEntry>& entries) {
    std::string file = root + name;
    EXPECT_TRUE(writeFileAtomic(file, rawZip(entries)));
    return file;
  }
  std::string root;
};

TEST_F(ZipTest, ArchivesRoundTripByteForByteAndReplaceOlderOnes) {
  // one file above the size deflated here, so that both ways of packing are taken
  const std::string photo = randomBytes(1500000, 7), text = std::string(50000, 'w') + "end";
  ASSERT_TRUE(writeFileAtomic(root + "src/map.jpg", photo));
  ASSERT_TRUE(writeFileAtomic(root + "src/sub/a.tfw", text));
  ASSERT_TRUE(writeFileAtomic(root + "src/empty.prj", ""));
  Tzip z;
  z.add(root + "src/map.jpg");
  z.add(root + "src/sub/a.tfw|maps/a.tfw");
  z.add(root + "src/empty.prj", "maps/empty.prj");
  ASSERT_NO_THROW(z.zip(root + "map.zip"));
  // A successful zip empties the list, which is why the same object can be filled again below.
  EXPECT_EQ(z.list->count(), 0);

  if (haveCommand("unzip")) {
    EXPECT_EQ(std::system(("unzip -tq '" + root + "map.zip' >/dev/null").c_str()), 0);
  }
  // an older file of the same name is replaced
  ASSERT_TRUE(forceDirectories(root + "out/maps"));
  ASSERT_TRUE(writeFileAtomic(root + "out/map.jpg", "old"));
  ASSERT_TRUE(os->unzip(root + "map.zip", root + "out"));
  EXPECT_TRUE(bytesOf(root + "out/map.jpg") == photo);
  EXPECT_EQ(bytesOf(root + "out/maps/a.tfw"), text);
  EXPECT_TRUE(fileExists(root + "out/maps/empty.prj"));
  EXPECT_EQ((std::vector<std::string>{"map.jpg", "maps", "maps/a.tfw", "maps/empty.prj"}), tree(root + "out/"));

  // zipping to an existing archive replaces it
  z.add(root + "src/sub/a.tfw");
  ASSERT_NO_THROW(z.zip(root + "map.zip"));
  ASSERT_TRUE(forceDirectories(root + "again"));
  ASSERT_TRUE(z.unzip(root + "map.zip", root + "again"));
  // Only the new entry comes out, so the second zip replaced the archive and did not add to it.
  EXPECT_EQ(tree(root + "again/"), std::vector<std::string>{"a.tfw"});

  // only the top-level entries that match the filter
  ASSERT_NO_THROW(z.zipList(TStringList(), root + "none.zip"));
  ASSERT_TRUE(forceDirectories(root + "filtered"));
  z.add(root + "src/map.jpg");
  z.add(root + "src/sub/a.tfw");
  ASSERT_NO_THROW(z.zip(root + "two.zip"));
  // The upper-case filter still picks a.tfw, so case does not count in the match.
  ASSERT_TRUE(z.ShellUnzip(root + "two.zip", root + "filtered", "*.TFW"));
  EXPECT_EQ(tree(root + "filtered/"), std::vector<std::string>{"a.tfw"});
  ASSERT_TRUE(z.unzip(root + "none.zip", root + "filtered"));
}

TEST_F(ZipTest, OneFileIsPackedUnderItsOwnName) {
  ASSERT_TRUE(forceDirectories(root + "src/deep"));
  ASSERT_TRUE(writeFileAtomic(root + "src/deep/plan.txt", "planting plan"));
  Tzip z;
  ASSERT_NO_THROW(z.zipFile(root + "src/deep/plan.txt", root + "one.zip"));
  ASSERT_TRUE(forceDirectories(root + "one"));
  ASSERT_TRUE(z.unzip(root + "one.zip", root + "one"));
  EXPECT_EQ(tree(root + "one/"), std::vector<std::string>{"plan.txt"});
  EXPECT_EQ(bytesOf(root + "one/plan.txt"), "planting plan");

  // with temporary copies the copy is packed: without an archive name it goes under the
  // copy's own name; a file that cannot be copied fails the archive
  z.useTempfiles = true;
  z.add(root + "src/deep/plan.txt");
  z.add(root + "src/deep/plan.txt|named.txt");
  ASSERT_NO_THROW(z.zip(root + "copies.zip"));
  ASSERT_TRUE(forceDirectories(root + "copies"));
  ASSERT_TRUE(z.unzip(root + "copies.zip", root + "copies"));
  const std::vector<std::string> names = tree(root + "copies/");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], "plan.txt");
  EXPECT_EQ(extractFileExt(names[0]), ".tmp");
  EXPECT_EQ(names[1], "named.txt");
  EXPECT_EQ(bytesOf(root + "copies/named.txt"), "planting plan");
  z.add(root + "src/deep/missing.txt|missing.txt");
  EXPECT_THROW(z.zip(root + "missing.zip"), EZipException);
}

TEST_F(ZipTest, ArchivesMadeByTheZipCommandUnpack) {
  if (!haveCommand("zip")) GTEST_SKIP() << "no zip command";
  ASSERT_TRUE(writeFileAtomic(root + "src/sub/b.txt", randomBytes(70000, 3)));
  // The cd makes the names relative to src, and -r also stores an entry for the folder sub itself.
  ASSERT_EQ(std::system(("cd '" + root + "src' && zip -qr ../cmd.zip sub").c_str()), 0);
  ASSERT_TRUE(os->unzip(root + "cmd.zip", root + "out"));
  EXPECT_EQ(bytesOf(root + "out/sub/b.txt"), bytesOf(root + "src/sub/b.txt"));
}

TEST_F(ZipTest, NamesThatLeaveTheTargetRefuseTheWholeArchive) {
  // For a symbolic link the entry's data is the path it points to; mode 0120777 marks it as one.
  RawEntry link = stored("lnk", root + "outside");
  link.extAttr = 0120777u << 16;
  // Covers parent steps at the start, middle and end of a name, absolute paths, backslashes, drive
  // letters and a link.
  const std::vector<RawEntry> hostile = {
      stored("../x", "bad"),       stored(root + "outside/x", "bad"), stored("a/../../x", "bad"),
      stored("..\\x", "bad"),      stored("C:/x", "bad"),              stored("c:x", "bad"),
      stored("ok/..", "bad"),      link};
  for (const RawEntry& bad : hostile) {
    // a harmless entry first: nothing is written before every name is checked
    std::string file = writeZip("hostile.zip", {stored("first.txt", "fine"), bad});
    std::string error;
    EXPECT_FALSE(unzipArchive(file, root + "out", error)) << bad.name;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(tree(root + "out/").empty()) << bad.name;
    EXPECT_TRUE(tree(root + "outside/").empty()) << bad.name;
    // This is where "../x", taken from out, would land.
    EXPECT_FALSE(fileExists(root + "x"));
    EXPECT_FALSE(os->unzip(file, root + "out"));
  }
}

TEST_F(ZipTest, LinksInTheTargetAreNotFollowed) {
  ASSERT_TRUE(writeFileAtomic(root + "outside/keep.txt", "keep"));
  ASSERT_EQ(::symlink((root + "outside").c_str(), (root + "out/sub").c_str()), 0);
  std::string error;
  // Here out/sub leads to outside, so following it would create outside/x.txt.
  EXPECT_FALSE(unzipArchive(writeZip("a.zip", {stored("sub/x.txt", "bad")}), root + "out", error));
  EXPECT_EQ(tree(root + "outside/"), std::vector<std::string>{"keep.txt"});

  // a link standing where a file goes is replaced, not written through
  ASSERT_EQ(::symlink((root + "outside/keep.txt").c_str(), (root + "out/f.txt").c_str()), 0);
  ASSERT_TRUE(unzipArchive(writeZip("b.zip", {stored("f.txt", "new")}), root + "out", error)) << error;
  EXPECT_EQ(bytesOf(root + "outside/keep.txt"), "keep");
  struct stat st;
  // lstat looks at the name itself; stat would follow a link and report a regular file even if it
  // had not been replaced.
  ASSERT_EQ(::lstat((root + "out/f.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(bytesOf(root + "out/f.txt"), "new");
}

TEST_F(ZipTest, SizesAreCountedAsInflatedAndBadArchivesLeaveNoFile) {
  std::string error;
  // 1 KB that declares 10 GB
  RawEntry liar = stored("big.bin", std::string(1024, 'z'));
  liar.size = 10ull * 1024 * 1024 * 1024;
  std::string file = writeZip("liar.zip", {liar});
  // The limits are the number of entries, then the total of inflated bytes: here 1 MiB against a
  // declared 10 GB.
  EXPECT_FALSE(unzipArchive(file, root + "out", error, TunzipLimits{100000, 1 << 20}));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  EXPECT_FALSE(unzipArchive(file, root + "out", error));
  EXPECT_TRUE(tree(root + "out/").empty()) << error;

  // an entry that inflates past what it declares, and archives past the byte limit
  RawEntry bomb = deflated("bomb.bin", std::string(4000000, '\0'));
  // Four million zeros now claim to be 1000 bytes, so the excess shows only while inflating. The
  // a.txt ahead of it must not remain either.
  bomb.size = 1000;
  EXPECT_FALSE(unzipArchive(writeZip("bomb.zip", {stored("a.txt", "a"), bomb}), root + "out", error));
  EXPECT_NE(error.find("declared size"), std::string::npos) << error;
  EXPECT_TRUE(tree(root + "out/").empty());
  std::string honest = writeZip("honest.zip", {deflated("zeros.bin", std::string(3000000, '\0'))});
  EXPECT_FALSE(unzipArchive(honest, root + "out", error, TunzipLimits{100000, 2000000}));
  // The same archive passes with the default limits, so it was the 2,000,000 byte limit that
  // refused its 3,000,000 bytes.
  EXPECT_TRUE(unzipArchive(honest, root + "out", error)) << error;
  EXPECT_EQ(fileSize(root + "out/zeros.bin"), 3000000);
  // The checks below expect out to be empty again.
  deleteFile(root + "out/zeros.bin");

  // entry count limit
  std::vector<RawEntry> many;
  for (int i = 0; i < 5; ++i) many.push_back(stored("f" + std::to_string(i), "x"));
  EXPECT_FALSE(unzipArchive(writeZip("many.zip", many), root + "out", error, TunzipLimits{4, 1 << 20}));
  EXPECT_NE(error.find("entries"), std::string::npos);

  // bad CRC, encryption, truncation, a name that is a file and a folder, no archive at all
  RawEntry badCrc = deflated("crc.txt", std::string(5000, 'c'));
  badCrc.crc ^= 1;
  RawEntry locked = stored("locked.txt", "secret");
  locked.flags = 1;
  std::string whole = rawZip({stored("t1.txt", randomBytes(4000, 1)), stored("t2.txt", "b")});
  // Of 4199 bytes the first 2099 are kept, which ends inside t1.txt's data and loses the directory
  // at the end.
  ASSERT_TRUE(writeFileAtomic(root + "cut.zip", whole.substr(0, whole.size() / 2)));
  ASSERT_TRUE(writeFileAtomic(root + "text.zip", "not an archive"));
  for (const std::string& bad :
       {writeZip("crc.zip", {stored("ok.txt", "ok"), badCrc}), writeZip("locked.zip", {locked}), root + "cut.zip",
        writeZip("clash.zip", {stored("a", "file"), stored("a/b", "under")}), root + "text.zip",
        root + "missing.zip"}) {
    EXPECT_FALSE(unzipArchive(bad, root + "out", error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(tree(root + "out/").empty()) << bad;
  }
  EXPECT_FALSE(unzipArchive(honest, root + "no-such-folder", error));
}

TEST_F(ZipTest, AFailedWriteLeavesTheOlderArchive) {
  ASSERT_TRUE(writeFileAtomic(root + "src/a.txt", "a"));
  Tzip z;
  z.add(root + "src/a.txt");
  ASSERT_NO_THROW(z.zip(root + "keep.zip"));
  std::string before = bytesOf(root + "keep.zip");
  z.add(root + "src/a.txt");
  z.add(root + "src/absent.txt");
  // the writer's error says which file failed
  std::string why;
  try {
    z.zip(root + "keep.zip");
  } catch (const EZipException& e) {
    why = e.what();
  }
  // If nothing was thrown, why is still empty and this check fails as well.
  EXPECT_NE(why.find("absent.txt"), std::string::npos) << why;
  // a target that cannot be written raises too
  Tzip other;
  // Lists only a file that exists, so the exception must come from the target.
  other.add(root + "src/a.txt");
  EXPECT_THROW(other.zip(root + "no such folder/keep.zip"), EZipException);
  EXPECT_EQ(bytesOf(root + "keep.zip"), before);
  // the platform's own list of files, too
  EXPECT_FALSE(zipFileList(std::vector<std::string>{root + "src/absent.txt"}, root + "keep.zip"));
  EXPECT_EQ(bytesOf(root + "keep.zip"), before);
  std::vector<std::string> left = tree(root);
  // No partly written archive may stay behind anywhere below root, whichever of the three attempts
  // failed.
  for (const std::string& n : left) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

TEST_F(ZipTest, GzipFilesInflateBesideThemselves) {
  std::string text = "line one\r\nline two\r\n";
  gzFile g = gzopen((root + "data.txt.gz").c_str(), "wb");
  ASSERT_NE(g, nullptr);
  gzwrite(g, text.data(), static_cast<unsigned>(text.size()));
  gzclose(g);
  std::string out = os->UnzipGZ(root + "data.txt.gz", "csv");
  // Only the .gz is exchanged for the given extension; .txt stays part of the name.
  EXPECT_EQ(out, root + "data.txt.csv");
  EXPECT_EQ(bytesOf(out), text);
  ASSERT_TRUE(writeFileAtomic(root + "bad.gz", "not gzip at all, but long enough"));
  std::string error;
  // The text inflates to 20 bytes, over the limit of 5, and the partial output must not remain.
  EXPECT_FALSE(gunzipFile(root + "data.txt.gz", root + "small", error, 5));
  EXPECT_FALSE(fileExists(root + "small"));
}
