#include "raster/r_base_bitmap.h"
#include "terrain3d/r_wait3.h"
#include "terrain_fixture.h"

#include <vector>

using Wait3 = TerrainTest;

TEST_F(Wait3, PercentClampsRepaintsOnChangeAndMovesTheFrame) {
  Twait3 w;
  EXPECT_EQ(w.caption(), "processing");
  EXPECT_EQ(w.percent(), -1);
  EXPECT_FALSE(w.visible());
  os->setabort(true);
  w.show();
  EXPECT_TRUE(w.visible());
  EXPECT_FALSE(os->getabort());   // showing clears the abort flag
  // the grey window is outlined with the canvas's pen, black
  Tbgr corner, inside;
  w.bm->getPixel(0, 0, corner);
  w.bm->getPixel(2, 2, inside);
  EXPECT_EQ(std::vector<int>({corner.red, corner.green, corner.blue}), std::vector<int>({0, 0, 0}));
  EXPECT_EQ(std::vector<int>({inside.red, inside.green, inside.blue}), std::vector<int>({128, 128, 140}));
  ASSERT_EQ(w.progress->width(), 265);
  int bw = w.box.right - w.box.left;
  EXPECT_EQ(bw, w.width() - 2 * os->gp(24));
  w.setpercent(0);   // already 0 after show: no repaint
  EXPECT_EQ(w.redraws, 0);
  w.setpercent(1);
  w.setpercent(0);
  EXPECT_EQ(w.lastFrameX, w.box.left - 53);
  w.setpercent(150);
  EXPECT_EQ(w.percent(), 100);
  EXPECT_EQ(w.lastFrameX, w.box.left - 53 + bw + 26);
  int before = w.redraws;
  w.setpercent(100);
  EXPECT_EQ(w.redraws, before);
  // the bar shows the strip: something other than black lies at the frame's place
  w.setpercent(50);
  Tbgr px;
  int x = w.lastFrameX + 26 - 0;
  w.rb->getPixel(x, 7, px);
  EXPECT_FALSE(px.blue == 0 && px.green == 0 && px.red == 0);
  // the percentage is written in the hint's font: regular, white, the default size
  EXPECT_EQ(w.bm->cv().font.styles, 0);
  EXPECT_EQ(w.bm->cv().font.color, clWhite);
  TFont regular;
  regular.setSize(os->fontsize());
  EXPECT_EQ(w.bm->cv().font.height, regular.height);
  // a new caption repaints once; the same caption again does not
  before = w.redraws;
  w.setcaption("importing tiles");
  EXPECT_EQ(w.caption(), "importing tiles");
  EXPECT_EQ(w.redraws, before + 1);
  w.setcaption("importing tiles");
  EXPECT_EQ(w.redraws, before + 1);
}
