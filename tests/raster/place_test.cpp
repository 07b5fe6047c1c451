#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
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
