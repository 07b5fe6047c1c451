// A line drawer asked for its metres per pixel before it has a view to draw on; a text's
// anchor given a place outside its grid.
#include "geometry/r_base_view.h"
#include "microstyle/r_style2_line.h"
#include "microstyle/r_text2.h"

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

TEST(Guards, AnAnchorOutsideTheGridChangesNothing) {
  TsimpleText t;
  t.setAnchorPosition(7);   // the right column, middle row
  ASSERT_EQ(t.hjustify(), 2);
  ASSERT_EQ(t.vjustify(), 6);
  for (int outside : {-1, -2, -3, -8, 9, 100}) {
    t.setAnchorPosition(outside);
    EXPECT_EQ(t.hjustify(), 2) << outside;
    EXPECT_EQ(t.vjustify(), 6) << outside;
  }
}
