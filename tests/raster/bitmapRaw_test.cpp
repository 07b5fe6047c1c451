#include "platform/p_canvas.h"
#include "platform/p_clipboard.h"
#include "platform/p_files.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_stream.h"
#include "test_support.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <string>

namespace {
// a picture where every pixel differs from its neighbours
void pattern(TrawBitmap24& bm) {
  for (int r = 0; r < bm.height(); ++r)
    for (int c = 0; c < bm.width(); ++c) bm.setPixel(c, r, RGB(c * 40 + 1, r * 30 + 2, (c + r) * 7 + 3));
}
}  // namespace

TEST(RawBitmap, LayoutAndPlainPixels) {
  TrawBitmap24 bm;
  bm.setsize(5, 2);
  EXPECT_EQ(bm.rowLength(), 16);
  EXPECT_EQ(bm.imageSize(), 32);
  EXPECT_EQ(bm.clientrect(), Rect(0, 0, 4, 1));
  EXPECT_EQ(bm.clientrectPlus(), Rect(0, 0, 5, 2));
  EXPECT_EQ(px(bm, 0, 0), clBlack);  // fresh pixels are black
  bm.fillWhite();
  EXPECT_EQ(px(bm, 4, 1), clWhite);

  bm.setsize(10, 10);
  bm.setPixel(0, 9, RGB(1, 2, 3));
  EXPECT_EQ(px(bm, -5, 99), RGB(1, 2, 3));  // clamped to (0, 9)
  bm.setPixel(10, 0, clRed);                // outside: dropped
  bm.setPixel(-1, 3, clRed);
  for (int r = 0; r < 10; ++r) EXPECT_NE(px(bm, 9, r), clRed);
  // row 0 is the top row and the pixel bytes are blue, green, red
  bm.setPixel(2, 0, 10, 20, 30);
  EXPECT_EQ(bm.rowPt(0)[6], 30);
  EXPECT_EQ(bm.rowPt(0)[8], 10);
  // one channel at a time, each in its own byte; outside the buffer nothing is written
  bm.setPixelB(2, 0, 11);
  bm.setPixelG(2, 0, 22);
  bm.setPixelR(3, 0, 33);
  EXPECT_EQ(px(bm, 2, 0), RGB(10, 22, 11));  // red kept from the write above
  EXPECT_EQ(px(bm, 3, 0), RGB(33, 0, 0));
  for (int outside : {-1, 10}) {
    bm.setPixelB(outside, 0, 99);
    bm.setPixelG(0, outside, 99);
    bm.setPixelR(outside, outside, 99);
  }
  EXPECT_EQ(bm.rowPt(0)[0], 0);
  EXPECT_EQ(bm.rowPt(9)[27], 0);
  EXPECT_TRUE(bm.inRange(9, 9));
  EXPECT_FALSE(bm.inRange(9.5, 0));

  TrawBitmap24 empty;
  uint8_t r = 0, g = 0, b = 0;
  empty.getPixel(3, 3, r, g, b);
  EXPECT_EQ(r + g + b, 3 * 255);

  // an empty size keeps no row length or image size from the size before; a negative one
  // counts as 0
  bm.setsize(5, 2);
  bm.setsize(0, 5);
  EXPECT_EQ(bm.rowLength(), 0);
  EXPECT_EQ(bm.imageSize(), 0);
  bm.setsize(-3, 4);
  EXPECT_EQ(bm.width(), 0);
  EXPECT_EQ(bm.imageSize(), 0);
  EXPECT_EQ(px(bm, 0, 0), clWhite);
  // a size whose image cannot be counted in 32 bits gets no pixel memory: reads give white
  bm.setsize(40000, 40000);
  ASSERT_EQ(bm.rowLength(), 0);
  EXPECT_EQ(bm.imageSize(), 0);
  EXPECT_EQ(px(bm, 10, 10), clWhite);
}

TEST(RawBitmap, SavedFilesAreBottomUpAndReadBackExactly) {
  TempFolder dir;
  for (int w : {1, 2, 3, 5, 7}) {
    TrawBitmap24 bm;
    bm.setsize(w, 3);
    pattern(bm);
    std::string f = dir.file("w" + std::to_string(w) + ".bmp");
    bm.savetofile(f);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(f, bytes));
    int rowL = (w * 3 + 3) & ~3;
    ASSERT_EQ(bytes.size(), 54u + rowL * 3);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[10], 54);
    EXPECT_EQ(p[14], 40);
    EXPECT_EQ(p[28], 24);
    // the first stored row is the bottom row of the picture, padding bytes zero
    EXPECT_EQ(std::memcmp(p + 54, bm.rowPt(2), w * 3), 0);
    for (int i = w * 3; i < rowL; ++i) EXPECT_EQ(p[54 + i], 0);

    TrawBitmap24 back;
    int loads = 0;
    back.onLoad = [&loads](TrawBitmap24*) { ++loads; };
    back.loadfromFile(f);
    EXPECT_EQ(loads, 1);
    // the memory stream keeps the pixel rows of the load as the file holds them
    ASSERT_EQ(back.mem.size(), rowL * 3);
    EXPECT_EQ(std::memcmp(back.mem.memory(), p + 54, rowL * 3), 0);
    ASSERT_EQ(back.width(), w);
    ASSERT_EQ(back.height(), 3);
    EXPECT_EQ(back.clientrect(), bm.clientrect());
    for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(back.rowPt(r), bm.rowPt(r), w * 3), 0) << "row " << r;
  }
  TrawBitmap24 five;
  five.setsize(5, 2);
  five.savetofile(dir.file("five.bmp"));
  EXPECT_EQ(fileSize(dir.file("five.bmp")), 86);
  // a missing folder, or a name without a folder part: nothing happens
  five.savetofile(dir.file("missing/folder.bmp"));
  EXPECT_FALSE(fileExists(dir.file("missing/folder.bmp")));
  const std::string bare = "raw-bitmap-bare-" + std::to_string(::getpid()) + ".bmp";
  five.savetofile(bare);
  EXPECT_FALSE(fileExists(bare));
  if (fileExists(bare)) deleteFile(bare);
}

TEST(RawBitmap, CorruptOrForeignBmpFilesAreRefusedAndChangeNothing) {
  TempFolder dir;
  TrawBitmap24 good;
  good.setsize(4, 4);
  pattern(good);
  std::string valid = good.saveToBytes();
  auto setAt = [](std::string s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated rows", valid.substr(0, valid.size() - 5)},
      {"header only", valid.substr(0, 40)},
      {"8 bits", setAt(valid, 28, 8, 2)},
      {"compressed", setAt(valid, 30, 1, 4)},
      {"not BM", setAt(valid, 0, 0x4141, 2)},
      {"absurd width", setAt(valid, 18, 0x7FFFFFF0, 4)},
      {"absurd height", setAt(valid, 22, 2000000000, 4)},
      {"zero width", setAt(valid, 18, 0, 4)},
      {"empty", std::string()},
  };
  for (const Case& c : cases) {
    TrawBitmap24 bm;
    bm.setsize(3, 2);
    bm.fillWhite();
    int loads = 0;
    bm.onLoad = [&loads](TrawBitmap24*) { ++loads; };
    std::string f = dir.file("bad.bmp");
    ASSERT_TRUE(writeFileAtomic(f, c.bytes));
    bm.loadfromFile(f);
    EXPECT_FALSE(bm.loadFromBytes(c.bytes)) << c.what;
    EXPECT_EQ(loads, 0) << c.what;
    EXPECT_EQ(bm.width(), 3) << c.what;
    EXPECT_EQ(bm.height(), 2) << c.what;
    EXPECT_EQ(px(bm, 1, 1), clWhite) << c.what;
  }
  TrawBitmap24 bm;
  EXPECT_TRUE(bm.loadFromBytes(valid));
  EXPECT_FALSE(bm.loadFromResource("no such resource"));
  bm.loadfromFile(dir.file("nothing here.bmp"));
  EXPECT_EQ(bm.width(), 4);
  // a resource that is there and not empty but is no 24-bit picture loads nothing: false
  ASSERT_FALSE(resourceFile("README.md").empty());
  EXPECT_FALSE(bm.loadFromResource("README.md"));
  EXPECT_EQ(bm.width(), 4);
  EXPECT_TRUE(bm.loadFromResource("WaitBm"));
  EXPECT_GT(bm.width(), 4);
}

TEST(RawBitmap, TopDownFilesWithTheirOwnOffsetAreRead) {
  TrawBitmap24 src;
  src.setsize(3, 2);
  pattern(src);
  std::string bytes = src.saveToBytes();
  // a top-down file with 10 bytes between the headers and the rows
  std::string td = bytes.substr(0, 54) + std::string(10, '\0');
  td[10] = 64;
  int h = -2;
  std::memcpy(&td[22], &h, 4);
  td += bytes.substr(54 + 12, 12) + bytes.substr(54, 12);
  TrawBitmap24 bm;
  ASSERT_TRUE(bm.loadFromBytes(td));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px(bm, c, r), px(src, c, r));
}

TEST(RawBitmap, TranslucentBoxFillKeepsTheLastColumnAndRow) {
  TrawBitmap24 bm;
  bm.setsize(4, 4);
  bm.fillBlack();
  bm.fillRect(Rect(-5, -5, 50, 50), whiteBgr, 50);
  EXPECT_EQ(px(bm, 0, 0), RGB(128, 128, 128));  // alpha 128 (127.5 to the even 128)
  EXPECT_EQ(px(bm, 2, 2), RGB(128, 128, 128));
  EXPECT_EQ(px(bm, 3, 1), clBlack);
  EXPECT_EQ(px(bm, 1, 3), clBlack);
  bm.fillRect(Rect(0, 0, 4, 4), whiteBgr, 100);
  EXPECT_EQ(px(bm, 2, 2), clWhite);
  EXPECT_EQ(px(bm, 3, 3), clBlack);
  // a negative percentage lays nothing on
  bm.fillRect(Rect(0, 0, 4, 4), blackBgr, -10);
  EXPECT_EQ(px(bm, 2, 2), clWhite);
  // the fill keeps to the clip of the buffer's canvas
  bm.fillBlack();
  TRect clip = Rect(1, 1, 2, 2);
  bm.getBMdc().selectClipRect(&clip);
  bm.fillRect(Rect(0, 0, 4, 4), whiteBgr, 100);
  EXPECT_EQ(px(bm, 1, 1), clWhite);
  EXPECT_EQ(px(bm, 0, 0), clBlack);
  EXPECT_EQ(px(bm, 2, 2), clBlack);
}

TEST(RawBitmap, ResizingDropsThePixelsAndTellsTheOwner) {
  TrawBitmap24 bm;
  int changes = 0;
  bm.onChangeSize = [&changes](TrawBitmap24*) { ++changes; };
  bm.setsize(3, 3);
  bm.fillWhite();
  bm.setHeight(4);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(px(bm, 1, 1), clBlack);
  bm.clear();  // pixel memory made again on the next access
  EXPECT_EQ(bm.width(), 3);
  bm.setPixel(0, 0, clRed);
  EXPECT_EQ(px(bm, 0, 0), clRed);
  // a row asked for first makes the memory too, as does asking whether there is any
  bm.clear();
  uint8_t* row = bm.rowPt(2);
  ASSERT_TRUE(row != nullptr);
  EXPECT_TRUE(bm.hasPixels());
  EXPECT_EQ(row, bm.rowPt(0) + 2 * bm.rowLength());
  row[3] = 0;
  row[4] = 0;
  row[5] = 255;
  EXPECT_EQ(px(bm, 1, 2), clRed);
  bm.clear();
  EXPECT_TRUE(bm.hasPixels());
  EXPECT_EQ(px(bm, 1, 2), clBlack);
  // a failure inside the rebuild, the owner's handler included, goes no further
  bm.onChangeSize = [](TrawBitmap24*) { throw std::runtime_error("owner failed"); };
  EXPECT_NO_THROW(bm.setsize(6, 5));
  EXPECT_EQ(bm.width(), 6);
  EXPECT_EQ(px(bm, 5, 4), clBlack);
}

TEST(RawBitmap, CopiesToTheClipboardAsAPicture) {
  TrawBitmap24 bm;
  EXPECT_FALSE(bm.saveToClipboard());
  bm.setsize(3, 2);
  pattern(bm);
  ASSERT_TRUE(bm.saveToClipboard());
  TDIBSection back;
  ASSERT_TRUE(clipboardImage(back));
  ASSERT_EQ(back.width(), 3);
  EXPECT_EQ(back.pixel(2, 1), px(bm, 2, 1));
}

TEST(RawBitmap, MemoryStreamsHoldTheFileForm) {
  TrawBitmap24 bm;
  bm.setsize(3, 2);
  pattern(bm);
  TMemoryStream m;
  m.write("junk that goes", 14);
  ASSERT_TRUE(bm.saveToMem(m));
  EXPECT_EQ(m.size(), 54 + 12 * 2);
  EXPECT_EQ(m.position, m.size());
  EXPECT_EQ(m.asString(), bm.saveToBytes());
  TrawBitmap24 back;
  m.position = 30;  // read from 0 whatever the position
  ASSERT_TRUE(back.loadfromMem(m));
  EXPECT_EQ(m.position, m.size());
  EXPECT_EQ(px(back, 2, 1), px(bm, 2, 1));
  TrawBitmap24 empty;
  EXPECT_FALSE(empty.saveToMem(m));
  EXPECT_EQ(m.size(), 54);
  EXPECT_FALSE(back.loadfromMem(m));  // headers without rows
  EXPECT_EQ(back.width(), 3);
}
