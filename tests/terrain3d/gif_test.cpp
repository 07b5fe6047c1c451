// Animated GIFs are read back with Qt's own reader, apart from the writer under test.
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_Gif.h"
#include "terrain_fixture.h"

#include <QImage>
#include <QImageReader>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {
// a scene of many more than 256 colours, with a bar that moves from frame to frame
void paintFrame(Tbm24& bm, int k) {
  bm.setsize(200, 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      Tbgr c{static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2 + 40), static_cast<uint8_t>((x * 3 + y) % 256)};
      if (std::abs(x - 5 * k) < 3) c = Tbgr{255, 255, 255};
      bm.setPixel(x, y, c);
    }
}

// the frames of a GIF file as written: each image's box and the delay of its control block
struct FrameBox {
  int left, top, width, height, delay;
};
std::vector<FrameBox> frameBoxes(const std::string& bytes) {
  std::vector<FrameBox> out;
  auto u8 = [&](size_t at) { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0; };
  auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  auto skipBlocks = [&](size_t at) {
    while (at < bytes.size() && u8(at)) at += 1 + u8(at);
    return at + 1;
  };
  size_t at = 13;
  if (u8(10) & 0x80) at += 3 * (2 << (u8(10) & 7));
  int delay = -1;
  while (at < bytes.size()) {
    const uint8_t kind = u8(at);
    if (kind == 0x21) {
      if (u8(at + 1) == 0xF9) delay = u16(at + 4);
      at = skipBlocks(at + 2);
    } else if (kind == 0x2C) {
      out.push_back({u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7), delay});
      const uint8_t packed = u8(at + 9);
      at += 10;
      if (packed & 0x80) at += 3 * (2 << (packed & 7));
      at = skipBlocks(at + 1);
    } else {
      break;
    }
  }
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

using Gif = TerrainTest;

TEST_F(Gif, FortyFramesLoopEndlesslyAtTheIntervalAndKeepTheirColours) {
  TanimatedGif gif;
  EXPECT_EQ(gif.interval, 10);
  std::vector<std::unique_ptr<Tbm24>> sources;
  for (int k = 0; k < 40; ++k) {
    sources.push_back(std::make_unique<Tbm24>());
    paintFrame(*sources.back(), k);
    ASSERT_TRUE(gif.add(*sources.back()));
  }
  EXPECT_EQ(gif.count(), 40);
  Tbm24 none;
  EXPECT_FALSE(gif.add(none));
  EXPECT_EQ(gif.count(), 40);

  std::string path = file("rotors.gif");
  Tos::WriteTextFile(path, "an older file");
  ASSERT_TRUE(gif.savetofile(path)) << gif.error;
  EXPECT_FALSE(Tos::FileExists(path + ".part"));

  QImageReader reader(QString::fromStdString(path));
  ASSERT_TRUE(reader.supportsAnimation());
  EXPECT_EQ(reader.imageCount(), 40);
  EXPECT_EQ(reader.loopCount(), -1);   // Qt's word for without end
  for (int k = 0; k < 40; ++k) {
    QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << k;
    EXPECT_EQ(reader.nextImageDelay(), 100) << k;
    img = img.convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(img.width(), 200);
    ASSERT_EQ(img.height(), 100);
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < 100; ++y) {
      const uchar* row = img.constScanLine(y);
      for (int x = 0; x < 200; ++x) {
        Tbgr s;
        sources[k]->getPixel(x, y, s);
        sum[0] += std::abs(row[3 * x] - s.red);
        sum[1] += std::abs(row[3 * x + 1] - s.green);
        sum[2] += std::abs(row[3 * x + 2] - s.blue);
      }
    }
    for (double v : sum) EXPECT_LE(v / 20000, 8) << k;
  }
}

TEST_F(Gif, FewColoursAreKeptExactly) {
  TanimatedGif gif;
  Tbm24 bm;
  bm.setsize(30, 20);
  bm.fillAll(Tbgr{10, 20, 30});
  bm.setPixel(5, 5, Tbgr{200, 100, 50});
  gif.add(bm);
  // a second frame from a bitmap file; a file that is no bitmap adds nothing
  Tbm24 second;
  second.setsize(30, 20);
  second.fillAll(Tbgr{10, 20, 30});
  second.setPixel(7, 3, Tbgr{0, 0, 255});
  const std::string bmp = file("second.bmp");
  second.savetofile(bmp);
  ASSERT_TRUE(gif.add(bmp));
  Tos::WriteTextFile(file("no.bmp"), "not a picture");
  EXPECT_FALSE(gif.add(file("no.bmp")));
  EXPECT_FALSE(gif.add(file("missing.bmp")));
  EXPECT_EQ(gif.count(), 2);
  std::string path = file("two.gif");
  ASSERT_TRUE(gif.savetofile(path)) << gif.error;
  QImageReader reader(QString::fromStdString(path));
  QImage img = reader.read();
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(5, 5), qRgb(50, 100, 200));
  EXPECT_EQ(img.pixel(0, 0), qRgb(30, 20, 10));
  QImage next = reader.read();
  ASSERT_FALSE(next.isNull());
  EXPECT_EQ(next.pixel(7, 3), qRgb(255, 0, 0));
  EXPECT_EQ(next.pixel(5, 5), qRgb(30, 20, 10));
}

// A GIF gets the user's usual mode (0666 less the umask), as every other output does, and a
// GIF written over another keeps that file's mode.
TEST_F(Gif, GifsTakeTheUsualModeOrTheModeOfTheFileTheyReplace) {
  TanimatedGif gif;
  Tbm24 bm;
  bm.setsize(8, 8);
  bm.fillAll(Tbgr{10, 20, 30});
  gif.add(bm);
  const mode_t before = ::umask(022);
  const std::string fresh = file("fresh.gif"), shared = file("shared.gif");
  ASSERT_TRUE(gif.savetofile(fresh)) << gif.error;
  writeFileAtomic(shared, "old");
  ::chmod(shared.c_str(), 0664);
  ASSERT_TRUE(gif.savetofile(shared)) << gif.error;
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(Gif, AFailedWriteReportsAndLeavesTheOldFile) {
  TanimatedGif gif;
  EXPECT_FALSE(gif.savetofile(file("empty.gif")));
  EXPECT_FALSE(gif.error.empty());

  Tbm24 bm;
  paintFrame(bm, 1);
  gif.add(bm);
  // where the file cannot be written beside the target
  std::string path = file("kept.gif");
  Tos::WriteTextFile(path, "an older file");
  ASSERT_EQ(::mkdir((path + ".part").c_str(), 0755), 0);
  EXPECT_FALSE(gif.savetofile(path));
  EXPECT_FALSE(gif.error.empty());
  EXPECT_EQ(readAll(path), "an older file");

  // a read-only folder (which the superuser may write all the same)
  std::string folder = file("locked");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string inside = folder + "/a.gif";
  Tos::WriteTextFile(inside, "an older file");
  ::chmod(folder.c_str(), 0555);
  if (::access(folder.c_str(), W_OK) != 0) {
    EXPECT_FALSE(gif.savetofile(inside));
    EXPECT_EQ(readAll(inside), "an older file");
  }
  ::chmod(folder.c_str(), 0755);
}

// Each frame holds only the box that changed since the one before; a frame that changes
// nothing lengthens the one before; the pictures shown stay the frames given.
TEST_F(Gif, FramesAreCroppedToWhatChangedAndRepeatsAreMerged) {
  TanimatedGif gif;
  std::vector<std::unique_ptr<Tbm24>> shown;
  auto frame = [&](int squareX, int squareY) {
    auto bm = std::make_unique<Tbm24>();
    paintFrame(*bm, 0);
    if (squareX >= 0)
      for (int y = squareY; y < squareY + 6; ++y)
        for (int x = squareX; x < squareX + 8; ++x) bm->setPixel(x, y, Tbgr{0, 0, 255});
    ASSERT_TRUE(gif.add(*bm));
    shown.push_back(std::move(bm));
  };
  frame(-1, 0);     // the scene alone
  frame(30, 40);    // a square appears
  frame(30, 40);    // nothing changes
  frame(100, 10);   // the square moves
  std::string path = file("cropped.gif");
  ASSERT_TRUE(gif.savetofile(path)) << gif.error;

  const std::vector<FrameBox> boxes = frameBoxes(readAll(path));
  ASSERT_EQ(boxes.size(), 3u);
  const FrameBox want[] = {{0, 0, 200, 100, 10}, {30, 40, 8, 6, 20}, {30, 10, 78, 36, 10}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(boxes[k].left, want[k].left) << k;
    EXPECT_EQ(boxes[k].top, want[k].top) << k;
    EXPECT_EQ(boxes[k].width, want[k].width) << k;
    EXPECT_EQ(boxes[k].height, want[k].height) << k;
    EXPECT_EQ(boxes[k].delay, want[k].delay) << k;
  }

  // what a reader shows: the whole picture of each written frame
  QImageReader reader(QString::fromStdString(path));
  const size_t sourceOf[] = {0, 1, 3};
  for (size_t k = 0; k < 3; ++k) {
    QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << k;
    ASSERT_EQ(img.width(), 200);
    const Tbm24& src = *shown[sourceOf[k]];
    Tbgr s;
    for (auto [x, y] : {std::pair{33, 42}, std::pair{103, 12}, std::pair{150, 80}}) {
      src.getPixel(x, y, s);
      const QRgb q = img.pixel(x, y);
      EXPECT_NEAR(qRed(q), s.red, 12) << k << " at " << x << "," << y;
      EXPECT_NEAR(qBlue(q), s.blue, 12) << k << " at " << x << "," << y;
    }
  }
}
