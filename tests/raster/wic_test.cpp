#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_stream.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// red = column mod 256, green = row mod 256, blue = 10 × (column / 256) + row / 256
void coded(TDIBSection& d, int w, int h) {
  d.setSize(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = d.scanLine(r) + 3 * c;
      p[0] = static_cast<uint8_t>(10 * (c / 256) + r / 256);
      p[1] = static_cast<uint8_t>(r & 255);
      p[2] = static_cast<uint8_t>(c & 255);
    }
}

class Wic : public WithServices {
protected:
  void TearDown() override {
    releaseWicBase();
    WithServices::TearDown();
  }
};

}  // namespace

TEST_F(Wic, SaveAndLoadEveryTypeAndKeepTheOldFileOnFailure) {
  Tbm24 bm;
  bm.setsize(37, 21);
  bm.fillAll(Tbgr{10, 120, 230});
  for (const char* ext : {"bmp", "png", "tif", "jpg"}) {
    std::string f = data->file(std::string("out.") + ext);
    ASSERT_TRUE(BMsave(bm, f)) << ext;
    Tbm24 back;
    ASSERT_TRUE(BMload(back, f)) << ext;
    EXPECT_EQ(back.width(), 37);
    EXPECT_EQ(back.height(), 21);
    Tbgr c;
    back.getPixel(18, 10, c);
    EXPECT_NEAR(c.red, 230, 4) << ext;
    EXPECT_NEAR(c.blue, 10, 4) << ext;
  }
  // an encoder that cannot write leaves the old file as it was
  std::string target = data->file("keep.png");
  ASSERT_TRUE(writeFileAtomic(target, "old"));
  ASSERT_TRUE(createDir(target + ".part"));
  EXPECT_FALSE(BMsave(bm, target));
  std::string bytes;
  readFileBytes(target, bytes);
  EXPECT_EQ(bytes, "old");
  EXPECT_FALSE(BMsave(bm, data->file("no/such/folder/x.png")));
  Tbm24 untouched;
  untouched.setsize(3, 3);
  EXPECT_FALSE(BMload(untouched, target));
  EXPECT_EQ(untouched.width(), 3);
}

TEST_F(Wic, ExtractsOfLargeImagesMatchTheWholePicture) {
  TDIBSection big;
  coded(big, 3001, 2003);
  for (const char* ext : {"tif", "png"}) {
    std::string f = data->file(std::string("big.") + ext);
    ASSERT_TRUE(encodeImage(big, f, ext));
    Twic w(f);
    EXPECT_EQ(w.width(), 3001);
    EXPECT_EQ(w.height(), 2003);
    ASSERT_TRUE(w.getBuf(2500, 1700, 3100, 2100)) << ext;   // clipped to the image
    EXPECT_EQ(w.extractWidth(), 501);
    EXPECT_EQ(w.extractHeight(), 303);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{500, 302}, std::pair{123, 45}}) {
      uint8_t R, G, B;
      ASSERT_TRUE(w.getPixel(c, r, R, G, B));
      int col = 2500 + c, row = 1700 + r;
      EXPECT_EQ(R, col & 255) << ext;
      EXPECT_EQ(G, row & 255) << ext;
      EXPECT_EQ(B, 10 * (col / 256) + row / 256) << ext;
    }
  }
  // JPEG: rows skipped and columns cropped agree with decoding the whole picture
  TDIBSection smooth(1200, 900);
  for (int r = 0; r < 900; ++r)
    for (int c = 0; c < 1200; ++c) smooth.setPixel(c, r, RGB(c / 5, r / 4, 128));
  std::string jf = data->file("smooth.jpg");
  ASSERT_TRUE(encodeImage(smooth, jf, "jpg", 95));
  Twic j(jf);
  ASSERT_TRUE(j.getBuf(333, 517, 600, 800));
  uint8_t R, G, B;
  ASSERT_TRUE(j.getPixel(100, 100, R, G, B));
  EXPECT_NEAR(R, 433 / 5, 4);
  EXPECT_NEAR(G, 617 / 4, 4);
}

TEST_F(Wic, PixelsOfTheLastExtract) {
  TDIBSection d;
  coded(d, 20, 10);
  std::string f = data->file("p.png");
  ASSERT_TRUE(encodeImage(d, f, "png"));
  Twic w(f);
  ASSERT_TRUE(w.getBuf(5, 2, 15, 8));
  Tbgr c;
  w.getPixelD(3, 4, c);
  EXPECT_EQ(c.red, 8);
  EXPECT_EQ(c.green, 6);
  w.getPixelD(3.5, 4, c);
  EXPECT_EQ(c.red, 8);     // 8.5 rounds to the even 8
  w.getPixelD(9.5, 5.5, c); // only the last column and row are there
  EXPECT_EQ(c.red, 14);
  w.getPixelD(10, 6, c);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.blue, 255);
  // a rectangle wholly outside is an extract of no size: no pixel of it can be read
  EXPECT_FALSE(w.getBuf(30, 30, 40, 40));
  EXPECT_EQ(w.extractWidth(), -10);
  EXPECT_EQ(w.extractHeight(), -20);
  uint8_t R, G, B;
  EXPECT_FALSE(w.getPixel(0, 0, R, G, B));
  ASSERT_TRUE(w.getBuf(5, 2, 15, 8));
  ASSERT_TRUE(w.getPixel(0, 0, R, G, B));
  EXPECT_EQ(R, 5);
  EXPECT_EQ(G, 2);
  // the record and triple forms read the same pixels
  Tbgr p;
  ASSERT_TRUE(w.getPixel(9, 5, p));
  EXPECT_EQ(p.red, 14);
  EXPECT_EQ(p.green, 7);
  EXPECT_FALSE(w.getPixel(10, 0, p));
  w.getPixelD(3.5, 4, R, G, B);
  EXPECT_EQ(R, 8);
  EXPECT_EQ(G, 6);
  w.getPixelD(10, 6, R, G, B);
  EXPECT_EQ(B, 255);
  // the whole picture at its own size, and an extract copied onto a canvas at the origin
  TDIBSection* whole = w.getImage();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->width(), 20);
  EXPECT_EQ(whole->height(), 10);
  EXPECT_EQ(whole->pixel(13, 7), RGB(13, 7, 0));
  EXPECT_EQ(whole->pixel(19, 9), RGB(19, 9, 0));
  TDIBSection onto(12, 8);
  onto.fill(clWhite);
  w.DrawExtract(onto.canvas(), 5, 2, 15, 8);
  EXPECT_EQ(onto.pixel(0, 0), RGB(5, 2, 0));
  EXPECT_EQ(onto.pixel(9, 5), RGB(14, 7, 0));
  EXPECT_EQ(onto.pixel(10, 0), clWhite);
  EXPECT_EQ(onto.pixel(0, 6), clWhite);
  // a monochrome extract has no colour record
  ASSERT_TRUE(w.getMonoBuf(0, 0, 8, 2));
  EXPECT_FALSE(w.getPixel(0, 0, p));
  EXPECT_TRUE(w.getPixel(0, 0, R, G, B));
}

TEST_F(Wic, DrawPlacesTheImageByItsWorldFileAndFitsBoxes) {
  TDIBSection d(400, 200);
  d.fill(RGB(0, 200, 0));
  std::string f = data->file("aerial.tif");
  ASSERT_TRUE(encodeImage(d, f, "tif"));
  MakeWorldFile(f, 400, 200, 1000, 2000, 1);   // covers 1000..1400, 2000..2200
  Twic w(f);
  ASSERT_TRUE(w.calibrated());
  Tbm24 target;
  target.setsize(100, 100);
  target.fillAll(Tbgr{255, 255, 255});
  Tview v;
  v.fbm24 = &target;
  v.box = TRect{0, 0, 100, 100};
  v.centrex = 1400;
  v.centrey = 2200;
  v.setmp(4);
  ASSERT_TRUE(w.Draw(v));
  Tbgr in, out;
  target.getPixel(20, 70, in);   // south-west of the centre: on the image
  target.getPixel(80, 20, out);  // north-east: beyond it
  EXPECT_EQ(in.green, 200);
  EXPECT_EQ(in.red, 0);
  EXPECT_EQ(out.red, 255);
  // a view with a plain bitmap and no 24-bit buffer is drawn into that bitmap the same way
  TDIBSection plain(100, 100);
  plain.fill(clWhite);
  v.fbm24 = nullptr;
  v.fbm = &plain;
  ASSERT_TRUE(w.Draw(v));
  EXPECT_EQ(plain.pixel(20, 70), RGB(0, 200, 0));
  EXPECT_EQ(plain.pixel(80, 20), clWhite);
  v.fbm24 = &target;
  v.fbm = nullptr;
  v.centrex = 5000;
  EXPECT_FALSE(w.Draw(v));

  Tbm24 canvas;
  canvas.setsize(300, 300);
  EXPECT_EQ(w.BitmapToBox(canvas.cv(), TRect{0, 0, 300, 300}), (TRect{0, 75, 300, 225}));
  EXPECT_EQ(w.BitmapToBox(canvas.cv(), TRect{0, 0, 19, 300}), TRect{});
  // saved again with its world file, whole or in part, or into memory
  std::string copy = data->file("copy.jpg");
  ASSERT_TRUE(w.SaveAs(copy));
  EXPECT_TRUE(fileExists(data->file("copy.jgw")));
  std::string part = data->file("part.tif");
  ASSERT_TRUE(w.SaveAs(part, 100, 50, 300, 150));
  double px1, py1, px2, py2, pmp;
  ASSERT_TRUE(getCalibration(part, px1, py1, px2, py2, pmp));
  EXPECT_DOUBLE_EQ(px1, 1100);
  EXPECT_DOUBLE_EQ(py1, 2050);
  EXPECT_DOUBLE_EQ(px2, 1300);
  EXPECT_DOUBLE_EQ(py2, 2150);
  // a part reaching past the image holds the clipped pixels; its world file's corner is the
  // part's own left and bottom as asked
  std::string edge = data->file("edge.tif");
  ASSERT_TRUE(w.SaveAs(edge, -100, 150, 100, 300));
  ASSERT_TRUE(getCalibration(edge, px1, py1, px2, py2, pmp));
  EXPECT_DOUBLE_EQ(px1, 900);
  EXPECT_DOUBLE_EQ(py1, 1900);
  EXPECT_DOUBLE_EQ(px2, 1000);
  EXPECT_DOUBLE_EQ(py2, 1950);
  TMemoryStream mem;
  ASSERT_TRUE(w.SaveAs(mem, 140));
  Twic fromMem(mem, 140);
  EXPECT_EQ(fromMem.width(), 400);
  EXPECT_FALSE(fromMem.calibrated());
  Tbm24 cut;
  ASSERT_TRUE(fromMem.getAsBm(cut, 390, 190, 500, 500));
  EXPECT_EQ(cut.width(), 10);
  EXPECT_EQ(cut.height(), 10);
  // a picture given as a bitmap is kept as the image's own copy: the bitmap may go
  std::unique_ptr<Twic> held;
  {
    Tbm24 source;
    source.setsize(7, 5);
    source.fillAll(Tbgr{1, 2, 3});
    held = std::make_unique<Twic>(source);
  }
  Twic& inMemory = *held;
  EXPECT_EQ(inMemory.format(), 3);
  EXPECT_DOUBLE_EQ(inMemory.x2, 7);
  uint8_t R, G, B;
  ASSERT_TRUE(inMemory.getBuf(0, 0, 7, 5));
  ASSERT_TRUE(inMemory.getPixel(6, 4, R, G, B));
  EXPECT_EQ(R, 3);
  EXPECT_EQ(B, 1);
}

TEST_F(Wic, ImagesInMemoryComeBackAfterReleaseAndMisnamedFilesKeepTheirSize) {
  TDIBSection d;
  coded(d, 30, 20);
  uint8_t R, G, B;
  // a picture given as a 24-bit bitmap: type 3, its pixel box as georeference
  {
    Twic picture(d);
    EXPECT_EQ(picture.format(), 3);
    EXPECT_EQ(picture.width(), 30);
    EXPECT_EQ(picture.depth(), 24);
    EXPECT_FALSE(picture.mono);
    EXPECT_DOUBLE_EQ(picture.x2, 30);
    EXPECT_DOUBLE_EQ(picture.y2, 20);
    ASSERT_TRUE(picture.getBuf(0, 0, 30, 20));
    ASSERT_TRUE(picture.getPixel(5, 7, R, G, B));
    EXPECT_EQ(R, 5);
    EXPECT_EQ(G, 7);
    // its own copy goes with the decoder: nothing is left to decode
    picture.release();
    EXPECT_FALSE(picture.getBuf(0, 0, 30, 20));
  }
  // an image in the caller's stream is decoded again from it after release
  std::string bytes;
  ASSERT_TRUE(encodeImageToBytes(d, "png", bytes));
  TMemoryStream mem;
  mem.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  Twic streamed(mem, 140);
  ASSERT_TRUE(streamed.getBuf(0, 0, 30, 20));
  streamed.release();
  ASSERT_TRUE(streamed.getBuf(10, 3, 30, 20));
  ASSERT_TRUE(streamed.getPixel(2, 1, R, G, B));
  EXPECT_EQ(R, 12);
  EXPECT_EQ(G, 4);
  // a file made another image than its name says: the decoder gives the size the header
  // probe of its name's type cannot
  std::string misnamed = data->file("really-a-jpeg.png");
  ASSERT_TRUE(encodeImage(d, misnamed, "jpg"));
  Twic m(misnamed);
  EXPECT_EQ(m.width(), 30);
  EXPECT_EQ(m.height(), 20);
  EXPECT_TRUE(m.getBuf(0, 0, 30, 20));
}

TEST_F(Wic, FolderKeepsOnlyGeoreferencedImagesAndBadFilesDoNotCrash) {
  TDIBSection d(50, 40);
  d.fill(clWhite);
  std::string folder = data->path() + "tiles/";
  forceDirectories(folder);
  ASSERT_TRUE(encodeImage(d, folder + "SU1234.tif", "tif"));
  ASSERT_TRUE(encodeImage(d, folder + "plain.tif", "tif"));
  ASSERT_TRUE(encodeImage(d, folder + "world.tif", "tif"));
  MakeWorldFile(folder + "world.tif", 50, 40, 0, 0, 2);
  ASSERT_TRUE(encodeImage(d, folder + "SU1235.tiff", "tif"));   // the type's other extension
  TwicDir dir;
  ASSERT_TRUE(dir.load(folder, 4));
  EXPECT_EQ(dir.count(), 3);
  EXPECT_FALSE(dir.load(data->path() + "missing", 4));
  EXPECT_EQ(dir.count(), 0);
  // a type of the file-type table beyond the five image types: its files by the table's
  // extension (GIF, 161), kept when a world file places them
  writeFileAtomic(folder + "placed.gif", "GIF89a");
  writeFileAtomic(folder + "placed.gfw", "2\n0\n0\n-2\n1001\n2999\n");
  writeFileAtomic(folder + "loose.gif", "GIF89a");
  ASSERT_TRUE(dir.load(folder, 161));
  EXPECT_EQ(dir.count(), 1);

  std::string good;
  ASSERT_TRUE(encodeImage(d, data->file("t.jpg"), "jpg"));
  readFileBytes(data->file("t.jpg"), good);
  std::string cutJpeg = data->file("cut.jpg");
  writeFileAtomic(cutJpeg, good.substr(0, good.size() / 2));
  std::string notImage = data->file("fake.png");
  writeFileAtomic(notImage, "<html>not an image</html>");
  // headers that promise 40,000 or 0 pixels over no data
  std::string huge = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x9C\x40\x9C\x40\x03", 12) + std::string(60, '\0');
  std::string hugeJpeg = data->file("huge.jpg");
  writeFileAtomic(hugeJpeg, huge);
  std::string zero = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x00\x00\x10\x03", 12) + std::string(60, '\0');
  std::string zeroJpeg = data->file("zero.jpg");
  writeFileAtomic(zeroJpeg, zero);
  Twic hugeWic(hugeJpeg);
  EXPECT_EQ(hugeWic.width(), 40000);
  hugeWic.getBuf(100, 100, 300, 300);
  Twic zeroWic(zeroJpeg);
  EXPECT_FALSE(zeroWic.getBuf(0, 0, 10, 10));
  for (const std::string& f : {cutJpeg, notImage}) {
    Twic w(f);
    w.getBuf(0, 0, 50, 40);   // whatever it yields, it returns
    Tbm24 bm;
    EXPECT_FALSE(BMload(bm, notImage));
  }
}
