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
  std::string path = file("two.gif");
  ASSERT_TRUE(gif.savetofile(path)) << gif.error;
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixel(5, 5), qRgb(50, 100, 200));
  EXPECT_EQ(img.pixel(0, 0), qRgb(30, 20, 10));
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
