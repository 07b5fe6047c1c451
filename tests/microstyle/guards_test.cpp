// A line drawer asked for its metres per pixel before it has a view to draw on.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_line.h"

#include <gtest/gtest.h>

TEST(Guards, LineDrawerWithoutAViewWorksInPixels) {
  r_style2::TlineDraw d;
  EXPECT_EQ(d.pxm(), 1);
  Tview v;
  v.setmp(2.5);
  d.fview = &v;
  EXPECT_DOUBLE_EQ(d.pxm(), 2.5);
  d.fview = nullptr;
}
