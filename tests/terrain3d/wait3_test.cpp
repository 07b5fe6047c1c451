#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_wait3.h"
#include "terrain_fixture.h"

#include <cmath>
#include <vector>

using Wait3 = TerrainTest;

namespace {

// the bar picture holds frame f of the strip with its left edge at x (the part inside the
// picture) and black everywhere else
bool frameAt(const Twait3& w, int x, int f) {
  const Tbm24& rb = *w.rb;
  const Tbm24& strip = *w.progress;
  const Tbgr black{0, 0, 0};
  for (int row = 0; row < rb.height(); ++row)
    for (int col = 0; col < rb.width(); ++col) {
      Tbgr got, want = black;
      rb.getPixel(col, row, got);
      if (col >= x && col < x + 53 && row < strip.height()) strip.getPixel(53 * f + col - x, row, want);
      if (!sameColour(got, want)) return false;
    }
  return true;
}

// a pixel of the window's picture in the strip above the bar, marked to see whether a redraw
// paints over it
const Tbgr marker{1, 2, 3};
void mark(Twait3& w) { w.bm->setPixel(w.box.left + 1, w.box.top - 10, marker); }
bool marked(const Twait3& w) {
  Tbgr px;
  w.bm->getPixel(w.box.left + 1, w.box.top - 10, px);
  return sameColour(px, marker);
}
}  // namespace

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
  mark(w);
  w.setpercent(0);   // already 0 after show: no repaint
  EXPECT_TRUE(marked(w));
  // the frame is the one the previous percentage picks, at box left − 53 + w
  w.setpercent(1);
  EXPECT_FALSE(marked(w));
  w.setpercent(0);
  EXPECT_TRUE(frameAt(w, w.box.left - 53, 1));
  EXPECT_FALSE(frameAt(w, w.box.left - 52, 1));
  EXPECT_FALSE(frameAt(w, w.box.left - 53, 0));
  w.setpercent(150);
  EXPECT_EQ(w.percent(), 100);
  EXPECT_TRUE(frameAt(w, w.box.left - 53 + bw + 26, 0));
  mark(w);
  w.setpercent(100);
  EXPECT_TRUE(marked(w));
  w.setpercent(47);
  EXPECT_TRUE(frameAt(w, w.box.left - 53 + static_cast<int>(std::nearbyint((26 + bw) * 0.47)), 0));
  // the percentage is written in the hint's font: regular, white, the default size
  EXPECT_EQ(w.bm->cv().font.styles, 0);
  EXPECT_EQ(w.bm->cv().font.color, clWhite);
  TFont regular;
  regular.setSize(os->fontsize());
  EXPECT_EQ(w.bm->cv().font.height, regular.height);
  // a new caption repaints; the same caption again does not
  mark(w);
  w.setcaption("importing tiles");
  EXPECT_EQ(w.caption(), "importing tiles");
  EXPECT_FALSE(marked(w));
  mark(w);
  w.setcaption("importing tiles");
  EXPECT_TRUE(marked(w));
}
