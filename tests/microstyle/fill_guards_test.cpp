// A fill definition with values no drawing can use: a negative band, a hatch fading a fill of no
// colour, a zero pitch, a definition naming itself as its own second fill.
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "styles/r_style.h"
#include "styles/r_style_drawers.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FillGuards, BadDefinitionValuesLoadAndDrawSafely) {
  Tstyledef def;
  def.Fill = std::make_unique<r_style::TFillData>(&def);
  r_style::TFillData& fd = *def.Fill;
  fd.filltype = 5;   // vertical hatch
  fd.colour = -1;
  fd.edgewidth = -2;
  fd.hatch = std::make_unique<r_style::TLineData>(&def);
  fd.hatch->colour = RGB(0, 0, 255);
  fd.hatch->autocolour = 50;
  // the definition as its own second fill (handed back before it is freed)
  fd.secondSD.reset(&def);
  TfillDraw f;
  f.load(&def);
  fd.secondSD.release();
  EXPECT_EQ(f.edgewidth, 0);
  EXPECT_EQ(f.colour, -1);
  EXPECT_EQ(f.hatch1->colour, RGB(0, 0, 255));   // the strand keeps its own colour
  EXPECT_EQ(f.secondFd, nullptr);

  // a pitch of nothing steps on a pixel at a time
  f.opacity = 0;
  f.hatch1->width = 1;
  f.hatch1->spacing = 0;
  TDIBSection bm(40, 30);
  bm.fill(clWhite);
  f.Draw(bm.canvas(), TRect{0, 0, 40, 30});
  int blue = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) blue += bm.pixel(x, y) == RGB(0, 0, 255);
  EXPECT_GT(blue, 0);
}
