#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "raster_fixture.h"
#include "raster_helpers.h"

#include <gtest/gtest.h>

TEST_F(RasterServices, PicturesAreFittedAndCentredWithBands) {
  TDIBSection canvasBm = filled(101, 100, clWhite);
  TCanvas& c = canvasBm.canvas();
  c.brush.color = clBlue;
  TDIBSection wide = filled(100, 50, clRed);
  TRect used;
  os->BitmapToBox(c, wide, Rect(0, 0, 100, 100), used);
  EXPECT_EQ(used, Rect(0, 25, 100, 75));
  EXPECT_EQ(canvasBm.pixel(50, 10), clBlue);   // band above
  EXPECT_EQ(canvasBm.pixel(50, 80), clBlue);   // band below
  EXPECT_EQ(canvasBm.pixel(50, 50), clRed);

  canvasBm.fill(clWhite);
  TDIBSection tall = filled(50, 100, clRed);
  os->BitmapToBox(c, tall, Rect(0, 0, 101, 100), used);
  EXPECT_EQ(used, Rect(25, 0, 75, 100));  // offset 51 div 2
  EXPECT_EQ(canvasBm.pixel(10, 50), clBlue);
  EXPECT_EQ(canvasBm.pixel(90, 50), clBlue);

  canvasBm.fill(clWhite);
  TDIBSection same = filled(50, 50, clRed);
  os->BitmapToBox(c, same, Rect(0, 0, 100, 100), used);
  EXPECT_EQ(used, Rect(0, 0, 100, 100));
  for (int x : {0, 99}) EXPECT_EQ(canvasBm.pixel(x, 0), clRed);

  // a picture without area has no proportions to keep: nothing fitted, no band filled
  canvasBm.fill(clWhite);
  TDIBSection empty;
  os->BitmapToBox(c, empty, Rect(0, 0, 100, 100), used);
  EXPECT_TRUE(used.isEmpty());
  EXPECT_EQ(canvasBm.pixel(50, 10), clWhite);
  EXPECT_EQ(canvasBm.pixel(10, 50), clWhite);
}

TEST_F(RasterServices, TransparentPlacementLeavesTheColourOut) {
  TDIBSection canvasBm = filled(40, 40, clBlue);
  TDIBSection pic = filled(20, 20, clWhite);
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) pic.setPixel(x, y, clRed);
  os->BitmapToBox(canvasBm.canvas(), pic, Rect(0, 0, 40, 40), clWhite);
  EXPECT_EQ(canvasBm.pixel(20, 20), clRed);
  EXPECT_EQ(canvasBm.pixel(2, 2), clBlue);  // white was transparent
  os->BitmapToBox(canvasBm.canvas(), pic, Rect(0, 0, 40, 40), TColor(clNone));
  EXPECT_EQ(canvasBm.pixel(2, 2), clWhite);  // opaque
}

// The part form, the switch form, the buffer form and the graphic forms of the placement.
TEST_F(RasterServices, PartsBuffersAndGraphicsArePlacedAsPictures) {
  TDIBSection canvasBm = filled(40, 40, clBlue);
  TCanvas& c = canvasBm.canvas();
  c.brush.color = clBlack;
  TDIBSection pic = filled(20, 10, clRed);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) pic.setPixel(x, y, clWhite);
  // a bitmap without pixels: its part's bands are filled all the same, nothing drawn between
  // (the stretch mode is set for it as for any picture)
  TDIBSection none;
  c.setHalftone(false);
  os->BitmapToBox(c, none, Rect(0, 0, 40, 40), 10, 20);
  EXPECT_EQ(canvasBm.pixel(2, 20), clBlack);
  EXPECT_EQ(canvasBm.pixel(20, 20), clBlue);
  EXPECT_TRUE(c.halftone());
  canvasBm.fill(clBlue);
  // only the red left half, 10 x 10: fills the square box, no bands
  os->BitmapToBox(c, pic, Rect(0, 0, 40, 40), 10, 10);
  EXPECT_EQ(canvasBm.pixel(35, 20), clRed);
  EXPECT_EQ(canvasBm.pixel(20, 2), clRed);

  canvasBm.fill(clBlue);
  os->BitmapToBox(c, pic, Rect(0, 0, 40, 40), true);   // transparent placement, no colour left out: no bands
  EXPECT_EQ(canvasBm.pixel(20, 2), clBlue);
  EXPECT_EQ(canvasBm.pixel(5, 20), clRed);
  EXPECT_EQ(canvasBm.pixel(35, 20), clWhite);
  canvasBm.fill(clBlue);
  os->BitmapToBox(c, pic, Rect(0, 0, 40, 40), false);   // the plain placement fills the bands with the brush
  EXPECT_EQ(canvasBm.pixel(20, 2), clBlack);

  Tbm24 raw;
  raw.setsize(10, 20);
  raw.bitmap().fill(clRed);
  canvasBm.fill(clBlue);
  os->BitmapToBox(c, raw, Rect(0, 0, 40, 40));
  EXPECT_EQ(canvasBm.pixel(20, 20), clRed);
  EXPECT_EQ(canvasBm.pixel(2, 20), clBlue);   // no bands

  canvasBm.fill(clBlue);
  os->GraphicToBox(c, pic, Rect(0, 0, 40, 40), clWhite);
  EXPECT_EQ(canvasBm.pixel(5, 20), clRed);
  EXPECT_EQ(canvasBm.pixel(35, 20), clBlue);   // white left out
  canvasBm.fill(clBlue);
  os->GraphicToBox(c, pic, Rect(0, 0, 40, 40));
  EXPECT_EQ(canvasBm.pixel(35, 20), clWhite);  // opaque
  EXPECT_EQ(canvasBm.pixel(20, 2), clBlue);
}

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 255));
}
// an enhanced metafile wholly covered by one red rectangle, widthMM × heightMM, at 4 pixels a millimetre
std::vector<uint8_t> redMetafile(uint32_t widthMM, uint32_t heightMM) {
  std::vector<uint8_t> r;
  uint32_t w = 4 * widthMM, h = 4 * heightMM;
  put32(r, 1);
  put32(r, 88);
  for (uint32_t v : {0u, 0u, w - 1, h - 1, 0u, 0u, 100 * widthMM, 100 * heightMM}) put32(r, v);
  put32(r, 0x464D4520);
  put32(r, 0x10000);
  put32(r, 0);   // total size, set below
  put32(r, 5);
  put32(r, 2);   // two handles, the first reserved
  put32(r, 0);
  put32(r, 0);
  put32(r, 0);
  for (uint32_t v : {1000u, 1000u, 250u, 250u}) put32(r, v);
  auto rec = [&r](uint32_t type, std::initializer_list<uint32_t> body) {
    put32(r, type);
    put32(r, static_cast<uint32_t>(8 + 4 * body.size()));
    for (uint32_t v : body) put32(r, v);
  };
  rec(39, {1, 0, RGB(255, 0, 0), 0});   // a solid red brush in handle 1
  rec(37, {1});                          // selected
  rec(43, {0, 0, w, h});                 // the rectangle
  rec(14, {0, 16, 20});
  uint32_t size = static_cast<uint32_t>(r.size());
  for (int i = 0; i < 4; ++i) r[48 + i] = static_cast<uint8_t>((size >> (8 * i)) & 255);
  return r;
}
bool reddish(TColor c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; }
}  // namespace

TEST_F(RasterServices, MetafilesAreFittedByTheirFrameAndPlayedInside) {
  struct Case {
    uint32_t wmm, hmm;
    TRect box, used;
    TPoint band;   // a point of a free band
  };
  const Case cases[] = {
      {200, 100, Rect(0, 0, 100, 100), Rect(0, 25, 100, 75), TPoint{50, 10}},   // wide: bands above and below
      {100, 200, Rect(0, 0, 101, 100), Rect(25, 0, 76, 100), TPoint{10, 50}},   // tall: offset 51 div 2 each side
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> emf = redMetafile(k.wmm, k.hmm);
    for (bool transparent : {false, true}) {
      TDIBSection bm = filled(101, 100, clWhite);
      TCanvas& c = bm.canvas();
      c.brush.color = clBlue;
      TRect used = os->MetafileToBox(c, emf, k.box, transparent);
      EXPECT_EQ(used, k.used) << k.wmm;
      EXPECT_TRUE(reddish(bm.pixel((used.left + used.right) / 2, (used.top + used.bottom) / 2))) << k.wmm;
      EXPECT_TRUE(reddish(bm.pixel(used.left + 2, used.top + 2))) << k.wmm;
      EXPECT_EQ(bm.pixel(k.band.x, k.band.y), transparent ? clWhite : clBlue) << k.wmm << " " << transparent;
    }
  }
  // bytes that are no metafile: nothing drawn, not even the bands
  TDIBSection bm = filled(50, 50, clWhite);
  bm.canvas().brush.color = clBlue;
  std::vector<uint8_t> words{'n', 'o', 't', ' ', 'a', 'n', ' ', 'E', 'M', 'F'};
  EXPECT_TRUE(os->MetafileToBox(bm.canvas(), words, Rect(0, 0, 50, 50)).isEmpty());
  EXPECT_EQ(bm.pixel(25, 2), clWhite);
}
