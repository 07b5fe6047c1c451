// The fuzz targets' readers, run in the normal build: every reproducer kept under
// fuzz/regressions/<reader>/ is read again, and each reader is given no bytes, bytes of
// another kind and its smallest valid input cut short at every byte. Each must refuse what
// it cannot read, saying which file and what is wrong, and hold no more memory than a small
// multiple of its input: a crash, a hang or a runaway allocation fails the run.
#include "counted_new.h"
#include "fuzz_readers.h"
#include "platform/p_files.h"
#include "platform/p_canvas.h"
#include "platform/p_filehandle.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"
#include "services/r_log.h"
#include "storage/r_csv.h"
#include "storage/r_sqlite.h"
#include "storage/r_xmlLite.h"
#include "terrain3d/r_3d.h"
#include "test_support.h"
#include "vector/r_Dra.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_gobArrays.h"
#include "vector/r_shp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const std::string regressions = std::string(SILVANTA_SOURCE_DIR) + "/fuzz/regressions/";

bool read(const TfuzzReader& r, const std::string& bytes) {
  return fuzzRead(r.name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A read may hold this much memory beyond perByte times its input: buffers of fixed size, an
// SQLite page cache, a decoded tile. A single request above requestLimit fails as the machine
// would fail it, without taking the memory.
constexpr int64_t fixedCost = 4 << 20;
constexpr int64_t perByte = 16;
constexpr int64_t requestLimit = 256 << 20;

std::string boxTexts;

// what a read answered, what it told the user (run log lines and message boxes) and the
// memory it held
struct Theard {
  bool taken = false;
  std::string said;
  TallocWatch memory;
};

Theard watchedRead(const TfuzzReader& r, const std::string& bytes) {
  r_log::log->list->clear();
  boxTexts.clear();
  Theard h;
  startWatch(requestLimit);
  h.taken = read(r, bytes);
  h.memory = stopWatch();
  h.said = boxTexts;
  for (int i = 0; i < r_log::log->list->count(); ++i) h.said += (*r_log::log->list)[i] + "\n";
  return h;
}

void expectBounded(const Theard& h, size_t inputSize) {
  EXPECT_EQ(h.memory.refused, 0) << "a request of " << h.memory.refused << " bytes for an input of " << inputSize;
  EXPECT_LE(h.memory.peak, fixedCost + perByte * static_cast<int64_t>(inputSize))
      << "held " << h.memory.peak << " bytes at once for an input of " << inputSize;
}

// the name each reader gives its input file, which its refusals must name
const char* inputFile(const std::string& reader) {
  static const std::pair<const char*, const char*> files[] = {
      {"shp", "f.shp"}, {"shp_large", "l.shp"}, {"dbf", "f.dbf"}, {"dra", "f.dra"}, {"gpkg", "f.gpkg"},
      {"xlsx", "f.xlsx"}, {"unzip", "f.zip"}, {"terrain", "f.asc"}, {"project", "f.silvantadb"}};
  for (const auto& [name, file] : files)
    if (reader == name) return file;
  return nullptr;
}

const std::string otherKind =
    "name,count,planted\r\noak,3,2019\r\nash,12,2021\r\nThis is a text file of no binary kind, longer than "
    "any binary header.\r\n";

class FuzzReaders : public ::testing::Test {
protected:
  void SetUp() override {
    fuzzServices();
    onMessageBox = [](Tyo*, const std::string& text) {
      boxTexts += text + "\n";
      return 0;
    };
  }
  void TearDown() override {
    finalizeServices();
    onMessageBox = nullptr;
  }
};
}  // namespace

TEST_F(FuzzReaders, EveryKeptReproducerIsReadWithoutACrash) {
  int replayed = 0;
  for (const TfuzzReader& r : fuzzReaders()) {
    std::vector<TSearchRec> files = listFolder(regressions + r.name, "*");
    std::sort(files.begin(), files.end(), [](const TSearchRec& a, const TSearchRec& b) { return a.name < b.name; });
    for (const TSearchRec& f : files) {
      if (f.attr & faDirectory) continue;
      std::string bytes;
      ASSERT_TRUE(readFileBytes(regressions + r.name + "/" + f.name, bytes));
      SCOPED_TRACE(std::string(r.name) + "/" + f.name);
      read(r, bytes);
      ++replayed;
    }
  }
  // the folder holds the reproducers of the findings mended so far
  EXPECT_GT(replayed, 0);
}

// One reader a test, so that the readers' runs (a project file alone takes many seconds) can
// be shared out over several runs of the program at once.
namespace {
class FuzzReaderCuts : public FuzzReaders, public ::testing::WithParamInterface<std::string> {};

std::vector<std::string> readerNames() {
  std::vector<std::string> names;
  for (const TfuzzReader& r : fuzzReaders()) names.emplace_back(r.name);
  return names;
}
}  // namespace

TEST_P(FuzzReaderCuts, NoBytesOtherKindsAndEveryCutAreRefused) {
  const TfuzzReader& r = *fuzzReader(GetParam());
  const char* file = inputFile(r.name);
  if (r.binary) {
    for (const std::string& bytes : {std::string(), otherKind}) {
      const Theard h = watchedRead(r, bytes);
      EXPECT_FALSE(h.taken) << bytes.size() << " bytes";
      expectBounded(h, bytes.size());
    }
  }
  std::vector<std::string> seeds = r.seeds();
  if (seeds.empty()) return;
  if (r.binary) {
    for (const std::string& s : seeds) EXPECT_TRUE(read(r, s)) << "a valid input of " << s.size() << " bytes";
  }
  // The smallest valid input, cut at every byte. A project file is a database of many
  // pages: its first page is cut at every byte, the rest at every 61st, which still cuts
  // every page at many places. A reader of files that refuses a cut says so, naming the file.
  const std::string smallest =
      *std::min_element(seeds.begin(), seeds.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  int silent = 0;
  size_t firstSilent = 0;
  for (size_t n = 0; n < smallest.size(); n += n < 8192 ? 1 : 61) {
    const Theard h = watchedRead(r, smallest.substr(0, n));
    expectBounded(h, n);
    if (file && !h.taken && h.said.find(file) == std::string::npos && silent++ == 0) firstSilent = n;
  }
  EXPECT_EQ(silent, 0) << "refusals that do not name " << (file ? file : "") << ", the first at a cut of "
                       << firstSilent << " bytes";
}

INSTANTIATE_TEST_SUITE_P(EachReader, FuzzReaderCuts, ::testing::ValuesIn(readerNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// Each refusal of a file of no bytes or of another kind names the file and what is wrong
// with it; readers of no file name what they were given.
TEST_F(FuzzReaders, RefusalsSayWhichFileAndWhatIsWrong) {
  struct Case {
    const char* reader;
    std::string bytes;
    const char* names;   // the file or the thing read
    const char* fault;
  };
  const std::string journal = fuzzReader("journal")->seeds().at(0);
  const std::string halfJournal = journal.substr(0, journal.size() / 2);
  const Case cases[] = {
      {"shp", "", "f.shp", "it holds 0 bytes, less than a shapefile's header"},
      {"shp", otherKind, "f.shp", "does not begin with a shapefile's header"},
      {"shp_large", "", "l.shp", "it holds 0 bytes, less than a shapefile's header"},
      {"shp_large", otherKind, "l.shp", "does not begin with a shapefile's header"},
      {"dbf", "", "f.dbf", "it holds 0 bytes"},
      {"dbf", otherKind, "f.dbf", "its first byte 0x6E is no dBase version"},
      {"dra", "", "f.dra", "it holds 0 bytes, less than a drawing file's header"},
      {"dra", otherKind, "f.dra", "does not begin with a drawing file's header"},
      {"gpkg", "", "f.gpkg", "it holds 0 bytes"},
      {"gpkg", otherKind, "f.gpkg", "not an SQLite database"},
      {"xlsx", "", "f.xlsx", "it holds 0 bytes"},
      {"xlsx", otherKind, "f.xlsx", "Not a zip archive"},
      {"unzip", "", "f.zip", "Not a zip archive"},
      {"unzip", otherKind, "f.zip", "Not a zip archive"},
      {"terrain", "", "f.asc", "it holds 0 bytes"},
      {"terrain", "", "f.ter", "it holds 0 bytes, less than a terrain file's header"},
      {"terrain", otherKind, "f.asc", "its header does not give whole numbers of columns and rows"},
      {"microstyle", "", "f.csv", "it is empty"},
      {"microstyle", otherKind, "f.csv", "its header begins with neither"},
      {"project", "", "f.silvantadb", "is not a project file"},
      {"project", otherKind, "f.silvantadb", "is not a project file"},
      {"http", "", "127.0.0.1", "Empty reply from server"},
      {"http", otherKind, "127.0.0.1", "HTTP/0.9"},
      {"tile", "", "", "not a picture"},
      {"gpkg_blob", "", "", "the object has no geometry blob"},
      {"gpkg_blob", otherKind, "", "the blob is not a GeoPackage geometry"},
      // a journal whose last rows are cut: the object it names is left as it was
      {"journal", halfJournal, "uid 2", "the geometry blob is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " given " + std::to_string(c.bytes.size()) + " bytes");
    const Theard h = watchedRead(*fuzzReader(c.reader), c.bytes);
    EXPECT_FALSE(h.taken);
    EXPECT_NE(h.said.find(c.names), std::string::npos) << h.said;
    EXPECT_NE(h.said.find(c.fault), std::string::npos) << h.said;
  }
}

namespace {
// bytes of numbers in a file's own order
struct Tpack {
  std::string b;
  Tpack& bytes(const std::string& s) {
    b += s;
    return *this;
  }
  Tpack& u8(uint8_t v) {
    b += static_cast<char>(v);
    return *this;
  }
  Tpack& le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    return *this;
  }
  Tpack& be(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b += static_cast<char>(v >> (8 * i));
    return *this;
  }
  Tpack& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return le(u, 4);
  }
  Tpack& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return le(u, 8);
  }
  Tpack& zeros(size_t n) {
    b.append(n, '\0');
    return *this;
  }
};

uint32_t crc32Of(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// a shapefile's 100-byte header: file length in 16-bit words, shape type
std::string shapefileHeader(uint32_t words, uint32_t type) {
  return Tpack().be(9994, 4).zeros(20).be(words, 4).le(1000, 4).le(type, 4).f64(0).f64(0).f64(10).f64(10).zeros(32).b;
}
}  // namespace

// Counts and sizes in a header that the rest of the file cannot hold: each reader refuses them
// (or reads what is there) without asking for the memory they claim.
TEST_F(FuzzReaders, HeaderCountsBeyondTheFileTakeNoMemoryForThem) {
  // a polygon record whose header says 2 GB of content, and one whose counts say 2^31 parts
  const std::string hugeRecord = shapefileHeader(50 + 4 + 22, 5) + Tpack().be(1, 4).be(0x3FFFFFFF, 4).le(5, 4).zeros(40).b;
  const std::string hugeRecordIndex = shapefileHeader(54, 5) + Tpack().be(50, 4).be(0x3FFFFFFF, 4).b;
  const std::string manyParts =
      shapefileHeader(50 + 4 + 22, 5) + Tpack().be(1, 4).be(22, 4).le(5, 4).f64(0).f64(0).f64(1).f64(1).le(0x7FFFFFFF, 4).le(0x7FFFFFFF, 4).b;
  const std::string manyPartsIndex = shapefileHeader(54, 5) + Tpack().be(50, 4).be(22, 4).b;
  // a float terrain file of 40,000 x 40,000 heights holding two; an ASCII grid likewise
  const std::string terFile =
      Tpack().u8(1).u8(2).u8(0).u8(0).f32(0).f32(0).f32(0).f32(100).f32(5).f32(5).le(40000, 4).le(40000, 4).f32(1).f32(2).b;
  const std::string ascFile = "ncols 40000\nnrows 40000\nxllcorner 0\nyllcorner 0\ncellsize 5\n1 2 3\n";
  // a dBase table claiming 2^31 records of 65,535 bytes, with one field and no record
  const std::string dbfFile = Tpack().u8(3).u8(124).u8(1).u8(1).le(0x7FFFFFFF, 4).le(65, 2).le(65535, 2).zeros(20)
                                  .bytes("NAME").zeros(7).u8('C').zeros(4).u8(254).zeros(15).u8(0x0D).b;
  // geometry blobs: a polygon of 2^31 rings, a line of 2^31 points
  const std::string blobHead = Tpack().bytes("GP").u8(0).u8(1).le(27700, 4).b;
  const std::string manyRings = blobHead + Tpack().u8(1).le(3, 4).le(0x7FFFFFFF, 4).le(4, 4).b;
  const std::string manyPoints = blobHead + Tpack().u8(1).le(2, 4).le(0x7FFFFFFF, 4).f64(1).f64(2).b;
  // a TIFF of 2^31 x 2^31 pixels whose geo-key directory claims 2^31 values
  const std::string tiff = Tpack().bytes("II").le(42, 2).le(8, 4).le(3, 2)
                               .le(256, 2).le(4, 2).le(1, 4).le(0x7FFFFFFF, 4)
                               .le(257, 2).le(4, 2).le(1, 4).le(0x7FFFFFFF, 4)
                               .le(34735, 2).le(3, 2).le(0x7FFFFFFF, 4).le(8, 4).le(0, 4).b;
  // a PNG tile claiming 65,535 x 65,535 pixels
  const std::string header = Tpack().bytes("IHDR").be(65535, 4).be(65535, 4).u8(8).u8(2).u8(0).u8(0).u8(0).b;
  const std::string bigTile = Tpack().u8(0x89).bytes("PNG\r\n\x1a\n").be(13, 4).bytes(header).be(crc32Of(header), 4)
                                  .be(0, 4).bytes("IDAT").be(crc32Of("IDAT"), 4).be(0, 4).bytes("IEND").be(crc32Of("IEND"), 4).b;
  // a 130-byte TIFF of 8-bit grey claiming 7000 x 7000 pixels in one strip it does not hold
  const std::string grey = Tpack().bytes("II").le(42, 2).le(8, 4).le(9, 2)
                               .le(256, 2).le(4, 2).le(1, 4).le(7000, 4).le(257, 2).le(4, 2).le(1, 4).le(7000, 4)
                               .le(258, 2).le(3, 2).le(1, 4).le(8, 4).le(259, 2).le(3, 2).le(1, 4).le(1, 4)
                               .le(262, 2).le(3, 2).le(1, 4).le(1, 4).le(273, 2).le(4, 2).le(1, 4).le(122, 4)
                               .le(277, 2).le(3, 2).le(1, 4).le(1, 4).le(278, 2).le(4, 2).le(1, 4).le(7000, 4)
                               .le(279, 2).le(4, 2).le(1, 4).le(49000000, 4).le(0, 4).zeros(8).b;
  std::string bmpClaim;
  ASSERT_TRUE(readFileBytes(regressions + "image/timeout-7eee0b9c024ba6cc29813f6b3499f94492d148a2", bmpClaim));
  std::string topDownClaim;
  ASSERT_TRUE(readFileBytes(regressions + "image/timeout-a02db85128eb532b4faecc5cef68a8ecea6102eb", topDownClaim));
  // an HTTP reply announcing 100 GB and sending three bytes
  const std::string bigReply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 99999999999\r\n\r\nabc";

  struct Case {
    const char* reader;
    std::string bytes;
    bool refused;        // false: the reader keeps what it can read, an empty set or table
    const char* fault;   // what it says; null where it says nothing
  };
  const Case cases[] = {
      {"shp", joinParts(hugeRecord, hugeRecordIndex), false, "f.shp: 1 damaged record skipped"},
      {"shp", joinParts(manyParts, manyPartsIndex), false, "counts past the record"},
      {"shp_large", joinParts(hugeRecord, hugeRecordIndex), false, "l.shp: 1 damaged record"},
      {"shp_large", joinParts(manyParts, manyPartsIndex), false, "l.shp: 1 damaged record"},
      {"terrain", terFile, true, "f.ter refused: its header claims 40000 x 40000 heights, more than its 44 bytes hold"},
      {"terrain", ascFile, true, "f.asc refused: its header claims 40000 x 40000 heights, more than its 65 bytes hold"},
      {"dbf", dbfFile, false, nullptr},
      {"gpkg_blob", manyRings, true, "the geometry blob is truncated: 21 bytes where at least 8589934605 are needed"},
      {"gpkg_blob", manyPoints, true, "the geometry blob is truncated: 33 bytes where at least 34359738369 are needed"},
      // the size is read from the tags; the pixels are never asked for here
      {"georef", tiff, false, nullptr},
      {"tile", bigTile, true, "a picture of 65535 x 65535 pixels"},
      {"http", bigReply, true, "incomplete, 3 of 99999999999 bytes"},
      {"image", grey, true, "f.img refused: its header claims 7000 x 7000 pixels, more than its 130 bytes can hold"},
      // an uncompressed 24-bit BMP of 117 bytes claiming 1,310,970 x 5 pixels (6.5 million)
      {"image", bmpClaim, true, "f.img refused: its header claims 1310970 x 5 pixels, more than its 117 bytes can hold"},
      // the same of 69 bytes stored top-down (its height given negative), claiming 4,521,984 x 4
      {"image", topDownClaim, true, "f.img refused: its header claims 4521984 x 4 pixels, more than its 69 bytes can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " given " + std::to_string(c.bytes.size()) + " bytes");
    const Theard h = watchedRead(*fuzzReader(c.reader), c.bytes);
    expectBounded(h, c.bytes.size());
    EXPECT_EQ(h.taken, !c.refused);
    if (c.fault) {
      EXPECT_NE(h.said.find(c.fault), std::string::npos) << h.said;
    }
  }
}

namespace {
// A small picture of noise (which packs badly) encoded as the format gives it, its header then
// made to claim width x height: a JPEG's frame header, a PNG's IHDR with its CRC made again.
std::string claimingPicture(const char* format, int side, uint16_t width, uint16_t height) {
  TDIBSection d(side, side);
  uint32_t seed = 12345;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 1103515245u + 12345u;
      d.setPixel(x, y, static_cast<TColor>(seed >> 8 & 0xFFFFFF));
    }
  std::string b;
  if (!encodeImageToBytes(d, format, b)) return {};
  auto be = [](std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * (n - 1 - i)) & 0xFF);
  };
  if (std::string(format) == "png") {
    be(b, 16, width, 4);
    be(b, 20, height, 4);
    be(b, 29, crc32Of(b.substr(12, 17)), 4);
    return b;
  }
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (static_cast<uint8_t>(b[i]) == 0xFF && (static_cast<uint8_t>(b[i + 1]) & 0xF0) == 0xC0 &&
        static_cast<uint8_t>(b[i + 1]) != 0xC4 && static_cast<uint8_t>(b[i + 1]) != 0xCC) {
      be(b, i + 5, height, 2);
      be(b, i + 7, width, 2);
      return b;
    }
  return {};
}
}  // namespace

// A scaled decode takes a JPEG at an eighth of its size at the least and a PNG whole: a file
// whose header claims more pixels than its bytes could hold in its format is refused before
// anything of that size is decoded, and the reason says what it claims.
TEST_F(FuzzReaders, ScaledDecodesRefuseClaimsTheirBytesCannotHold) {
  struct Case {
    const char* format;
    int side;
    uint16_t width, height;
  };
  // each claim fits the general figure of 65536 pixels a byte, and not its format's own
  const Case cases[] = {{"jpg", 96, 8000, 6000}, {"png", 24, 7000, 7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string bytes = claimingPicture(c.format, c.side, c.width, c.height);
    ASSERT_FALSE(bytes.empty());
    ASSERT_GT(static_cast<int64_t>(bytes.size()) * 65536, int64_t{c.width} * c.height) << bytes.size();
    const std::string f = fuzzScratch() + "claims." + c.format;
    ASSERT_TRUE(writeFileAtomic(f, bytes));
    int w = 0, h = 0;
    ASSERT_TRUE(imageFileSize(f, w, h));
    EXPECT_EQ(w, c.width);
    TDIBSection small;
    EXPECT_FALSE(decodeImageFileScaled(f, 80, 60, small));
    EXPECT_EQ(TimageReader::refusal(), "its header claims " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                           " pixels, more than its " + std::to_string(bytes.size()) + " bytes can hold");
    // the same picture as it truly is decodes scaled
    const std::string honest = claimingPicture(c.format, c.side, static_cast<uint16_t>(c.side), static_cast<uint16_t>(c.side));
    ASSERT_TRUE(writeFileAtomic(f, honest));
    EXPECT_TRUE(decodeImageFileScaled(f, 12, 12, small)) << TimageReader::refusal();
    EXPECT_EQ(small.width(), 12);
  }
}

namespace {
// Runs a read on its own thread: true when it ended within a minute. A read still waiting on
// a named pipe is let go by a writer opening the pipe and closing it at once.
bool endsWithoutWaiting(const std::string& pipe, const std::function<void()>& read) {
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return false;
}
}  // namespace

// A named pipe given the name of a file of each kind is refused by every reader at once:
// none opens it and waits for a writer that never comes. A reader of the user's files says
// why, in the same words everywhere: in its message, its run-log line or its reason.
TEST_F(FuzzReaders, NamedPipesAreRefusedWithoutWaiting) {
  const std::string dir = fuzzScratch() + "pipes/";
  forceDirectories(dir);
  struct Case {
    const char* name;
    // true when the pipe was taken for a file; why gets the reason a reader hands back
    std::function<bool(const std::string&, std::string& why)> read;
    bool says;    // the reason is given (the bare file primitives give none)
    bool names;   // with the file's name (a picture's size probes give the reason alone)
  };
  const Case cases[] = {
      {"bytes.bin", [](const std::string& f, std::string&) { std::string b; return readFileBytes(f, b); }, false, false},
      {"handle.bin", [](const std::string& f, std::string&) { return fileHandleOpen(f, false) != invalidFileHandle; },
       false, false},
      {"table.csv", [](const std::string& f, std::string&) { Tcsv t; return t.setname(f); }, true, true},
      {"heights.asc", [](const std::string& f, std::string& why) {
         TArcGrid a;
         const bool taken = a.read(a, f);
         why = a.why;
         return taken;
       }, true, true},
      {"heights.ter", [](const std::string& f, std::string& why) {
         TTer t;
         const bool taken = t.read(t, f);
         why = t.why;
         return taken;
       }, true, true},
      {"photo.tif", [](const std::string& f, std::string& why) {
         int32_t w = 0, h = 0, d = 0;
         Tbm24 bm;
         TDIBSection small;
         GetTifSize(f, w, h, d);
         bool taken = w > 0 || TimageReader::open(f) != nullptr || BMload(bm, f);
         taken = decodeImageFileScaled(f, 8, 8, small) || taken;
         why = TimageReader::refusal();
         return taken;
       }, true, true},
      {"map.png", [](const std::string& f, std::string& why) {
         int32_t w = 0, h = 0;
         TDIBSection d;
         // the size probe reads its file as a stream: a pipe is a file it cannot open
         bool raised = false;
         try {
           GetPNGSize(f, w, h);
         } catch (const EFOpenError&) {
           raised = true;
         }
         bool taken = !raised || w > 0 || d.loadImage(f) || imageFileSize(f, w, h);
         why = TimageReader::refusal();
         return taken;
       }, true, false},
      {"layers.gpkg", [](const std::string& f, std::string&) { TStringList l; return gpkgLayers(f, l); }, true, true},
      {"data.db", [](const std::string& f, std::string& why) {
         TliteDB db;
         db.suppressErrorMessages = true;
         db.setfile(f);
         why = db.lastError;
         return db.valid();
       }, true, true},
      {"caps.xml", [](const std::string& f, std::string& why) {
         TxmlLite x;
         try {
           x.setname(f);
         } catch (const std::exception& e) {
           why = e.what();
           return false;
         }
         return true;
       }, true, true},
      {"book.zip", [&](const std::string& f, std::string& why) { return unzipArchive(f, dir, why); }, true, true},
      {"heights.gz", [&](const std::string& f, std::string& why) { return gunzipFile(f, dir + "out", why); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pipe = dir + c.name;
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    r_log::log->list->clear();
    boxTexts.clear();
    bool taken = true;
    std::string why;
    EXPECT_TRUE(endsWithoutWaiting(pipe, [&] { taken = c.read(pipe, why); })) << "the read waited on the pipe";
    EXPECT_FALSE(taken);
    std::string said = boxTexts;
    for (int i = 0; i < r_log::log->list->count(); ++i) said += (*r_log::log->list)[i] + "\n";
    said += why;
    if (c.says) {
      EXPECT_NE(said.find(notARegularFileWhy), std::string::npos) << said;
    }
    if (c.names) {
      EXPECT_NE(said.find(pipe), std::string::npos) << said;
    }
    ::unlink(pipe.c_str());
  }
}

// A workbook of a few kilobytes that would unpack to 40 MB is refused before it is unpacked,
// naming the workbook; a zip archive in general is bounded by its size the same way.
TEST_F(FuzzReaders, ArchivesThatInflateFarBeyondTheirSizeAreRefused) {
  const std::string dir = fuzzScratch() + "bomb/";
  forceDirectories(dir);
  writeFileAtomic(dir + "sheet.xml", std::string(40 << 20, ' '));
  ASSERT_TRUE(zipFileList(std::vector<TzipEntry>{{dir + "sheet.xml", "xl/worksheets/sheet1.xml"}}, dir + "bomb.zip"));
  deleteFile(dir + "sheet.xml");
  std::string bomb;
  ASSERT_TRUE(readFileBytes(dir + "bomb.zip", bomb));
  ASSERT_LT(bomb.size(), 200000u);
  const Theard h = watchedRead(*fuzzReader("xlsx"), bomb);
  EXPECT_FALSE(h.taken);
  EXPECT_NE(h.said.find("f.xlsx: it would inflate to more than 33554432 bytes"), std::string::npos) << h.said;
  EXPECT_LT(h.memory.peak, 16 << 20);

  // the general unpacker's bound: 200 times the archive, though always 256 MB; an archive
  // within it unpacks
  std::string why;
  TunzipLimits tight;
  tight.smallBytes = 1 << 20;
  forceDirectories(dir + "out/");
  EXPECT_FALSE(unzipArchive(dir + "bomb.zip", dir + "out/", why, tight));
  EXPECT_NE(why.find("would inflate to more than " + std::to_string(200 * bomb.size()) + " bytes"), std::string::npos) << why;
  EXPECT_FALSE(fileExists(dir + "out/xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(unzipArchive(dir + "bomb.zip", dir + "out/", why)) << why;
  EXPECT_EQ(fileSize(dir + "out/xl/worksheets/sheet1.xml"), 40 << 20);
}

// A GeoPackage layer that is a view over an endless recursive query: the read stops at the
// layer's row limit, its byte limit or the user's cancel, loads nothing, and says why.
TEST_F(FuzzReaders, AnEndlessViewStopsAtItsLimitsOrWhenCancelled) {
  const std::string f = fuzzScratch() + "endless.gpkg";
  {
    std::string seed = fuzzReader("gpkg")->seeds().at(0);
    writeFileAtomic(f, seed);
    TliteDB db;
    db.setfile(f);
    db.RawExecSQL("CREATE VIEW endless AS WITH RECURSIVE c(fid) AS (SELECT 1 UNION ALL SELECT fid + 1 FROM c) "
                  "SELECT fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom, 'oak' AS name FROM c");
    db.RawExecSQL("INSERT INTO gpkg_contents VALUES ('endless', 'features', 'endless', '', '2024-01-01T00:00:00Z', 0, 0, 1, 1, 27700)");
    db.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('endless', 'geom', 'POINT', 27700, 0, 0)");
  }
  struct Case {
    int64_t rows, bytes;
    const char* why;
  } cases[] = {{5000, 1LL << 30, "it gives more than 5000 rows"}, {1LL << 40, 100000, "its objects take more than 100000 bytes"}};
  for (const Case& c : cases) {
    TreadGpKg r;
    r.maxLayerRows = c.rows;
    r.maxLayerBytes = c.bytes;
    TgobArray g;
    int32_t srs = 0;
    EXPECT_FALSE(r.readLayer(g, srs, f, "endless"));
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_EQ(r.lastError, f + ": layer endless: " + c.why + "; it is not read");
  }
  // the user's cancel, through the program's own path for a layer, told once
  os->setabort(true);
  boxTexts.clear();
  TgobArray g;
  EXPECT_FALSE(GetVectors(g, f, "endless"));
  os->setabort(false);
  EXPECT_EQ(g.getcount(), 0);
  EXPECT_EQ(boxTexts, f + ": layer endless: reading was cancelled; it is not read\n");
}

// A small file's view may compute without end: rows that never come, rows that the library
// keeps to tell apart, or points beyond what the file could hold. Each read stops at its
// deadline or its memory budget, which grow with the file, loads nothing and says why; a
// layer whose table the file lacks is named. Only the view that gives no rows is given the
// short deadline: the others are given one far beyond what their own bound takes on any build,
// a slow instrumented one too, so that the bound each of them meets is the one it names.
TEST_F(FuzzReaders, AViewIsBoundedByTimeAndMemoryForItsFile) {
  const std::string f = fuzzScratch() + "views.gpkg";
  {
    writeFileAtomic(f, fuzzReader("gpkg")->seeds().at(0));
    TliteDB db;
    db.setfile(f);
    auto view = [&](const std::string& name, const std::string& select) {
      db.RawExecSQL("CREATE VIEW " + name + " AS " + select);
      db.RawExecSQL("INSERT INTO gpkg_contents VALUES ('" + name + "', 'features', '" + name +
                    "', '', '2024-01-01T00:00:00Z', 0, 0, 1, 1, 27700)");
      db.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('" + name + "', 'geom', 'POINT', 27700, 0, 0)");
    };
    view("silent", "WITH RECURSIVE c(fid) AS (SELECT 1 UNION ALL SELECT fid + 1 FROM c) "
                   "SELECT fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom FROM c WHERE fid < 0");
    view("kept", "WITH RECURSIVE c(fid, pad) AS (SELECT 1, randomblob(4000) UNION SELECT fid + 1, randomblob(4000) "
                     "FROM c) SELECT fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom FROM c WHERE fid < 0");
    view("points", "WITH RECURSIVE c(fid) AS (SELECT 1 UNION ALL SELECT fid + 1 FROM c) "
                   "SELECT fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom, 'oak' AS name FROM c");
    view("wide", "SELECT 1 AS fid, (SELECT geom FROM tPOINT LIMIT 1) AS geom, zeroblob(100000000) AS name");
    db.RawExecSQL("INSERT INTO gpkg_contents VALUES ('gone', 'features', 'gone', '', '2024-01-01T00:00:00Z', 0, 0, 1, 1, 27700)");
    db.RawExecSQL("INSERT INTO gpkg_geometry_columns VALUES ('gone', 'geom', 'POINT', 27700, 0, 0)");
  }
  const int64_t budget = (8 << 20) + 64 * fileSize(f);
  struct Case {
    const char* layer;
    double seconds;
    std::string why;
  } cases[] = {
      {"silent", 1, "reading it takes longer than 1 second"},
      {"kept", 120, "reading it takes more than " + std::to_string(budget) + " bytes of memory"},
      {"points", 120, "its objects take more than " + std::to_string(budget) + " bytes"},
      {"wide", 120, "a row holds a value longer than the whole file"},
      {"gone", 120, "the file lists it but holds no table or view of that name"},
  };
  for (const Case& c : cases) {
    TreadGpKg r;
    r.layerSecondsFloor = c.seconds;
    r.layerBytesFloor = 8 << 20;
    TgobArray g;
    int32_t srs = 0;
    EXPECT_FALSE(r.readLayer(g, srs, f, c.layer)) << c.layer;
    EXPECT_EQ(g.getcount(), 0) << c.layer;
    EXPECT_EQ(r.lastError, f + ": layer " + c.layer + ": " + c.why + "; it is not read");
  }
}
