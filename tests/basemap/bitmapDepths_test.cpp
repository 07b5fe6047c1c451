#include "basemap/win_bmp.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "services/r_base_stream.h"
#include "basemap_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class BitmapDepths : public BasemapTest {};

void put16(std::string& s, int v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}
void put32(std::string& s, int64_t v) {
  put16(s, static_cast<int>(v & 0xFFFF));
  put16(s, static_cast<int>((v >> 16) & 0xFFFF));
}
// a BMP made as other programs make them: the given palette, rows as given (bottom row first)
std::string bmpBytes(int w, int h, int depth, const std::vector<Tbgr>& table, const std::string& rows) {
  std::string s;
  int offset = 54 + 4 * static_cast<int>(table.size());
  put16(s, 19778);
  put32(s, offset + static_cast<int64_t>(rows.size()));
  put32(s, 0);
  put32(s, offset);
  put32(s, 40);
  put32(s, w);
  put32(s, h);
  put16(s, 1);
  put16(s, depth);
  put32(s, 0);
  put32(s, static_cast<int64_t>(rows.size()));
  put32(s, 0);
  put32(s, 0);
  put32(s, static_cast<int64_t>(table.size()));
  put32(s, 0);
  for (const Tbgr& k : table) s += std::string{char(k.blue), char(k.green), char(k.red), '\0'};
  return s + rows;
}

TMemoryStream streamOf(const std::string& bytes) {
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.position = 0;
  return m;
}

}  // namespace

TEST_F(BitmapDepths, RowLengthsAndResizeOfEveryDepth) {
  struct Case { int depth, width, rowL; };
  for (Case k : {Case{24, 5, 16}, Case{1, 33, 8}, Case{1, 1, 4}, Case{8, 5, 8}, Case{8, 4, 4}}) {
    std::unique_ptr<Tbmp> b = k.depth == 1 ? Tbmp::createMono(k.width, 3)
                              : k.depth == 8 ? Tbmp::create8bit(k.width, 3)
                                             : std::make_unique<Tbmp>(k.width, 3);
    EXPECT_EQ(b->depth(), k.depth);
    EXPECT_EQ(b->rowLength(), k.rowL) << k.depth << " " << k.width;
    b->setPx(k.width - 1, 2, whiteBgr);
    b->resize(0, 7);
    b->resize(k.width, 3);
    EXPECT_EQ(b->getPxi(k.width - 1, 2), RGB(255, 255, 255)) << "kept at the same size";
    b->resize(k.width + 1, 4);
    EXPECT_EQ(b->depth(), k.depth);
    EXPECT_EQ(b->getPxi(k.width - 1, 2), RGB(0, 0, 0)) << "rebuilt black";
  }
}

TEST_F(BitmapDepths, OneBitPixelsBitsAndDrawingAgree) {
  auto b = Tbmp::createMono(20, 3);
  EXPECT_FALSE(b->whitefirst);
  b->setPx(0, 0, Tbgr{255, 0, 0});     // a blue byte of 255 writes white
  b->setPx(1, 0, Tbgr{254, 255, 255}); // anything else black
  b->setWhite(9, 0, true);
  EXPECT_TRUE(b->isWhite(0, 0));
  EXPECT_FALSE(b->isWhite(1, 0));
  EXPECT_EQ(b->getPxi(9, 0), RGB(255, 255, 255));
  const uint8_t* top = b->getLine(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top[0], 0x80);
  EXPECT_EQ(top[1], 0x40);
  EXPECT_EQ(b->getLine(3), nullptr);
  // drawing on the context shows in pixel reads and in the rows
  TCanvas& cv = b->dc();
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = clWhite;
  cv.fillRect(TRect{16, 1, 20, 3});
  EXPECT_TRUE(b->isWhite(17, 2));
  EXPECT_FALSE(b->isWhite(15, 2));
  EXPECT_TRUE(b->isWhite(0, 0));       // pixels written before the drawing are still there
  EXPECT_EQ(b->getLine(2)[2], 0xF0);   // columns 16 to 19 in the byte's high bits
  b->setWhite(0, 2, true);             // written while the picture holds the pixels
  EXPECT_EQ(b->getLine(2)[0], 0x80);
  // saved and read back as a 1-bit file
  std::string f = data->file("mono.bmp");
  ASSERT_TRUE(b->savetofile(f));
  std::string bytes;
  ASSERT_TRUE(readFileBytes(f, bytes));
  EXPECT_EQ(bytes.size(), 62u + 4 * 3);
  Tbmp back(f);
  EXPECT_EQ(back.depth(), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 20; ++c) ASSERT_EQ(back.isWhite(c, r), b->isWhite(c, r)) << c << "," << r;
}

// Palettes of files made elsewhere are read with their colours; a save writes the bytes under
// the standard table, black and white for 1 bit and the greys for 8 bits.
TEST_F(BitmapDepths, PalettesOfFilesMadeElsewhereAreReadAndSavedUnderTheStandardTable) {
  // 1-bit with white first: a clear bit is white
  std::string rows = std::string("\x7F\0\0\0", 4) + std::string("\xFF\0\0\0", 4);  // bottom row, top row
  TMemoryStream m = streamOf(bmpBytes(8, 2, 1, {whiteBgr, blackBgr}, rows));
  Tbmp w(1, 1);
  ASSERT_TRUE(w.loadFromMem(m));
  EXPECT_TRUE(w.whitefirst);
  EXPECT_FALSE(w.isWhite(0, 0));
  EXPECT_TRUE(w.isWhite(0, 1));
  EXPECT_FALSE(w.isWhite(1, 1));
  w.setWhite(3, 0, true);
  EXPECT_EQ(w.getLine(0)[0], 0xEF);
  TMemoryStream out;
  ASSERT_TRUE(w.saveToMem(out));
  Tbmp again(1, 1);
  ASSERT_TRUE(again.loadFromMem(out));
  // the same bits, now under black then white: a set bit is white
  EXPECT_FALSE(again.whitefirst);
  EXPECT_EQ(again.getLine(0)[0], 0xEF);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(again.isWhite(c, 0), c != 3) << c;
    EXPECT_EQ(again.isWhite(c, 1), c != 0) << c;
  }
  // 8-bit with a short palette: writes take the nearest entry, and the palette is kept
  std::vector<Tbgr> table{Tbgr{0, 0, 255}, Tbgr{0, 255, 0}, Tbgr{255, 0, 0}};
  TMemoryStream p = streamOf(bmpBytes(3, 1, 8, table, std::string("\0\1\2\0", 4)));
  Tbmp pal(1, 1);
  ASSERT_TRUE(pal.loadFromMem(p));
  EXPECT_EQ(pal.depth(), 8);
  EXPECT_FALSE(pal.isGrey);
  EXPECT_EQ(pal.getPxi(0, 0), RGB(255, 0, 0));
  pal.setPx(0, 0, Tbgr{200, 30, 10});   // nearest to blue
  EXPECT_EQ(pal.getPx8(0, 0), 2);
  pal.setPx(1, 0, Tbgr{20, 20, 20});     // the nearest of the file's three entries
  EXPECT_EQ(pal.getPx8(1, 0), 0);
  pal.setPx8(1, 0, 1);
  ASSERT_TRUE(pal.saveToMem(out));
  Tbmp palBack(1, 1);
  ASSERT_TRUE(palBack.loadFromMem(out));
  // the indices kept, read back as grey levels
  EXPECT_TRUE(palBack.isGrey);
  EXPECT_EQ(out.size(), 54 + 4 * 256 + 4);
  EXPECT_EQ(palBack.getPx8(0, 0), 2);
  EXPECT_EQ(palBack.getPx8(1, 0), 1);
  EXPECT_EQ(palBack.getPxi(0, 0), RGB(2, 2, 2));
  // a grey 8-bit bitmap takes the red byte as the level
  auto g = Tbmp::create8bit(4, 4);
  EXPECT_TRUE(g->isGrey);
  g->setPx(1, 1, Tbgr{0, 0, 77});
  EXPECT_EQ(g->getPx8(1, 1), 77);
  g->setPx8(2, 1, 200);
  EXPECT_EQ(g->getPxi(2, 1), RGB(200, 200, 200));
}

TEST_F(BitmapDepths, BrokenFilesLeaveTheBitmapAlone) {
  std::string good = bmpBytes(8, 2, 1, {blackBgr, whiteBgr}, std::string(8, '\xFF'));
  for (const std::string& bad :
       {good.substr(0, 60), good.substr(0, good.size() - 1), std::string("BM") + std::string(60, '\0'),
        bmpBytes(8, 2, 8, std::vector<Tbgr>(256), std::string(15, '\0'))}) {
    Tbmp b(3, 2);
    b.setPx(2, 1, whiteBgr);
    TMemoryStream m = streamOf(bad);
    EXPECT_FALSE(b.loadFromMem(m));
    EXPECT_EQ(b.depth(), 24);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.getPxi(2, 1), RGB(255, 255, 255));
  }
}

TEST_F(BitmapDepths, MasksLimitFadingAndBlending) {
  Tbmp pic(4, 2);
  pic.fillwhite();
  pic.setPx(1, 0, Tbgr{0, 0, 200});
  pic.setPx(2, 1, Tbgr{100, 0, 0});
  std::unique_ptr<Tbmp> mask;
  pic.makeMask(RGB(255, 255, 255), mask);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->depth(), 1);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mask->isWhite(c, r), (c == 1 && r == 0) || (c == 2 && r == 1)) << c << "," << r;
  // colours are the same by their red, green and blue: a high byte in the value changes nothing
  std::unique_ptr<Tbmp> flagged;
  pic.makeMask(RGB(255, 255, 255) | 0x02000000, flagged);
  ASSERT_TRUE(flagged);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(flagged->isWhite(c, r), mask->isWhite(c, r)) << c << "," << r;
  // faded and greyed only under the mask
  Tbmp copy(4, 2);
  copy.fillblack();
  copy.fade(50, mask.get(), true);
  EXPECT_EQ(copy.getPxi(1, 0), RGB(128, 128, 128));
  EXPECT_EQ(copy.getPxi(0, 0), RGB(0, 0, 0));
  // faded first, then greyed: (0, 91, 0) fades to (128, 173, 128), whose mean is 143
  copy.setPx(1, 0, Tbgr{0, 91, 0});
  copy.fade(50, mask.get(), true);
  EXPECT_EQ(copy.getPxi(1, 0), RGB(143, 143, 143));
  // the picture laid on a target only where the mask is white
  Tbmp target(6, 4);
  target.fillblack();
  pic.blend(target, 1, 1, 0, mask.get());
  EXPECT_EQ(target.getPxi(2, 1), RGB(200, 0, 0));
  EXPECT_EQ(target.getPxi(3, 2), RGB(0, 0, 100));
  EXPECT_EQ(target.getPxi(1, 1), RGB(0, 0, 0));   // white in the picture, black in the mask
  pic.blend(target, 1, 1, 50, mask.get());
  EXPECT_EQ(target.getPxi(2, 1), RGB(200, 0, 0)); // halfway between equal colours
}
