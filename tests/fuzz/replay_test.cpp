// The fuzz targets' readers, run in the normal build: every reproducer kept under
// fuzz/regressions/<reader>/ is read again, and each reader is given no bytes, bytes of
// another kind and its smallest valid input cut short at every byte. Each must refuse what
// it cannot read: a crash, a hang or a runaway allocation fails the run.
#include "fuzz_readers.h"
#include "platform/p_files.h"
#include "services/r_base.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
const std::string regressions = std::string(SILVANTA_SOURCE_DIR) + "/fuzz/regressions/";

bool read(const TfuzzReader& r, const std::string& bytes) {
  return fuzzRead(r.name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class FuzzReaders : public ::testing::Test {
protected:
  void SetUp() override { fuzzServices(); }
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

TEST_F(FuzzReaders, NoBytesOtherKindsAndEveryCutAreRefused) {
  const std::string otherKind = "name,count\r\noak,3\r\nThis is a text file, of no binary kind.\r\n";
  for (const TfuzzReader& r : fuzzReaders()) {
    SCOPED_TRACE(r.name);
    if (r.binary) {
      EXPECT_FALSE(read(r, std::string()));
      EXPECT_FALSE(read(r, otherKind));
    }
    std::vector<std::string> seeds = r.seeds();
    if (seeds.empty()) continue;
    if (r.binary) {
      for (const std::string& s : seeds) EXPECT_TRUE(read(r, s)) << "a valid input of " << s.size() << " bytes";
    }
    // The smallest valid input, cut at every byte. A project file is a database of many
    // pages: its first page is cut at every byte, the rest at every 61st, which still cuts
    // every page at many places.
    const std::string smallest =
        *std::min_element(seeds.begin(), seeds.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (size_t n = 0; n < smallest.size(); n += n < 8192 ? 1 : 61) read(r, smallest.substr(0, n));
  }
}
