#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_BitBase.h"
#include "raster/r_wic.h"
#include "services/r_base_stream.h"
#include "with_services.h"

#include <gtest/gtest.h>

namespace {

class WicMono : public WithServices {
protected:
  void TearDown() override {
    releaseWicBase();
    WithServices::TearDown();
  }
};

// the colour of a column of the test picture: colours either side of half brightness
TColor columnColour(int c) {
  static const TColor table[] = {RGB(127, 127, 127), RGB(128, 128, 128), RGB(0, 255, 0), RGB(255, 0, 0),
                                 RGB(0, 0, 255),     RGB(255, 255, 255), RGB(0, 0, 0),   RGB(200, 180, 10)};
  return table[c % 8];
}
// the same columns black or white by brightness, rows alternately as is and inverted
bool expectedWhite(int c, int r) {
  static const bool white[] = {false, true, true, false, false, true, false, true};
  return white[c % 8] != (r % 2 == 1);
}

}  // namespace

TEST_F(WicMono, MonochromeExtractsFollowBrightnessAndCrossByteEdges) {
  TDIBSection d(41, 9);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 41; ++c) {
      TColor k = columnColour(c);
      d.setPixel(c, r, r % 2 ? RGB(255 - GetRValue(k), 255 - GetGValue(k), 255 - GetBValue(k)) : k);
    }
  std::string f = data->file("m.png");
  ASSERT_TRUE(encodeImage(d, f, "png"));
  Twic w(f);
  EXPECT_FALSE(w.mono);
  // an odd rectangle whose rows span several bytes, clipped at the right
  TbitmapMono* m = w.getMonoImage(3, 1, 50, 8);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(w.extractIsMono());
  EXPECT_EQ(w.extractWidth(), 38);
  EXPECT_EQ(w.extractHeight(), 7);
  EXPECT_EQ(w.rowL, 8);  // 38 bits in 5 bytes, rounded up to 8
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 38; ++c) {
      bool white = expectedWhite(c + 3, r + 1);
      ASSERT_EQ(m->isWhite(c, r), white) << c << "," << r;
      uint8_t R, G, B;
      ASSERT_TRUE(w.getPixel(c, r, R, G, B));
      EXPECT_EQ(R, white ? 255 : 0);
      EXPECT_EQ(G, R);
      EXPECT_EQ(B, R);
    }
  uint8_t R, G, B;
  EXPECT_FALSE(w.getPixel(38, 0, R, G, B));
  // a colour extract afterwards reads colours again
  ASSERT_TRUE(w.getBuf(3, 0, 4, 1));
  EXPECT_FALSE(w.extractIsMono());
  ASSERT_TRUE(w.getPixel(0, 0, R, G, B));
  EXPECT_EQ(R, 255);
  EXPECT_EQ(G, 0);
  // an empty rectangle gives nothing
  EXPECT_EQ(w.getMonoImage(60, 0, 70, 5), nullptr);
}

TEST_F(WicMono, SharedMonoPictureGrowsUnlessActualSizeIsAsked) {
  TbitmapMono src;
  src.setSize(30, 20);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) src.setPixel(c, r, (c * 7 + r * 3) % 5 < 2);
  Twic w(src);
  EXPECT_TRUE(w.mono);
  EXPECT_EQ(w.depth(), 1);
  EXPECT_EQ(w.width(), 30);
  TbitmapMono* whole = w.getMonoImage();
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->width(), 30);
  ASSERT_EQ(whole->height(), 20);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_EQ(whole->isWhite(c, r), src.isWhite(c, r)) << c << "," << r;
  TbitmapMono* part = w.getMonoImage(10, 5, 15, 9);
  ASSERT_EQ(part, whole);
  EXPECT_EQ(part->width(), 30);  // kept at its larger size
  EXPECT_EQ(part->isWhite(2, 3), src.isWhite(12, 8));
  w.forceActualSize = true;
  part = w.getMonoImage(10, 5, 15, 9);
  EXPECT_EQ(part->width(), 5);
  EXPECT_EQ(part->height(), 4);
  EXPECT_EQ(part->isWhite(4, 3), src.isWhite(14, 8));
}

TEST_F(WicMono, AOneBitImageComesWholeIntoAMaskAndAnyOtherByBrightness) {
  // a 1-bit file of the program's own mask writer
  TbitmapMono src;
  src.setSize(13, 3);
  src.fillBlack();
  for (int c = 0; c < 13; c += 3) src.setPixel(c, 1, true);
  std::string f = data->file("mask.bmp");
  ASSERT_TRUE(BMsave(src, f));
  Twic w(f);
  TbitmapMono got;
  ASSERT_TRUE(w.getAsBm(got));
  ASSERT_EQ(got.width(), 13);
  ASSERT_EQ(got.height(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 13; ++c) ASSERT_EQ(got.isWhite(c, r), src.isWhite(c, r)) << c << "," << r;
  // saved as PNG the mask stays a 1-bit picture (the bit depth byte of its header) and reads
  // back the same
  std::string png = data->file("mask.png");
  ASSERT_TRUE(BMsave(src, png));
  std::string head;
  ASSERT_TRUE(readFileBytes(png, head));
  ASSERT_GT(head.size(), 24u);
  EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(head[24])), 1) << "bits per pixel";
  Twic fromPng(png);
  ASSERT_TRUE(fromPng.getAsBm(got));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 13; ++c) ASSERT_EQ(got.isWhite(c, r), src.isWhite(c, r)) << c << "," << r;
  // a colour picture: white where the pixel is at least half bright
  TDIBSection d(16, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 16; ++c) d.setPixel(c, r, columnColour(c));
  std::string g = data->file("colour.png");
  ASSERT_TRUE(encodeImage(d, g, "png"));
  Twic colour(g);
  ASSERT_TRUE(colour.getAsBm(got));
  EXPECT_EQ(got.width(), 16);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(got.isWhite(c, 0), expectedWhite(c, 0)) << c;
  writeFileAtomic(data->file("not-a.png"), "no picture here");
  Twic none(data->file("not-a.png"));
  EXPECT_FALSE(none.getAsBm(got));
  // a file that cannot be opened is the header probe's file-open error
  EXPECT_THROW(Twic(data->file("missing.png")), EFOpenError);
}

TEST_F(WicMono, ADecodedPictureSavesItselfByTypeToFilesAndStreams) {
  TDIBSection d(9, 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 9; ++c) d.setPixel(c, r, RGB(c * 20, r * 50, 7));
  std::string f = data->file("source.png");
  ASSERT_TRUE(encodeImage(d, f, "png"));
  Twic2 decoded(f);
  ASSERT_TRUE(decoded.valid());
  // by the name's type: a TIFF, read back pixel for pixel
  std::string t = data->file("copy.tif");
  ASSERT_TRUE(decoded.SaveAs(t));
  EXPECT_EQ(imageFileType(t), 4);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(t, bytes));
  TDIBSection back;
  ASSERT_TRUE(decodeImage(bytes.data(), bytes.size(), back));
  ASSERT_EQ(back.width(), 9);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 9; ++c) ASSERT_EQ(back.pixel(c, r), d.pixel(c, r)) << c << "," << r;
  // into a stream by type code: PNG bytes; an unknown code writes nothing
  TMemoryStream mem;
  ASSERT_TRUE(decoded.SaveAs(mem, 140));
  EXPECT_EQ(mem.position, 0);
  ASSERT_GT(mem.size(), 8);
  EXPECT_EQ(mem.memory()[1], 'P');
  TMemoryStream none;
  EXPECT_FALSE(decoded.SaveAs(none, 27));
  EXPECT_EQ(none.size(), 0);
  Twic2 missing(data->file("missing.png"));
  EXPECT_FALSE(missing.SaveAs(data->file("never.png")));
  EXPECT_FALSE(fileExists(data->file("never.png")));
}

TEST_F(WicMono, TheDecodedImageRecordsItsPixelFormat) {
  TbitmapMono bits;
  bits.setSize(12, 5);
  bits.fillWhite();
  const std::string monoFile = data->file("one.bmp");
  bits.savetofile(monoFile);
  TDIBSection d(6, 4);
  const std::string png = data->file("c.png");
  ASSERT_TRUE(encodeImage(d, png, "png"));
  const std::string junk = data->file("junk.png");
  ASSERT_TRUE(writeFileAtomic(junk, "not a picture"));
  EXPECT_EQ(Twic2(monoFile).fPixelFormat, 1);
  EXPECT_EQ(Twic2(png).fPixelFormat, 24);
  EXPECT_EQ(Twic2(junk).fPixelFormat, 0);
  TMemoryStream mem;
  ASSERT_TRUE(bits.hasBits());
  bits.saveToMem(mem);
  mem.position = 7;
  Twic2 fromMem(mem);
  EXPECT_EQ(fromMem.fPixelFormat, 1);
  EXPECT_EQ(mem.position, 7);
}
