/*
 * Checks how a requested band of columns and rows is clipped to a file's bounds, with a plain
 * table of cases, then that a reader refuses bands and views and leaves the caller's buffer alone
 * when no ECW library can be loaded.
 */
#include "platform/p_files.h"
#include "raster/r_ecw.h"
#include "with_services.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EcwBand, WindowsOfBandsAreCutToTheFile) {
  struct Case {
    int32_t xleft, xright, y, rows;
    bool ok;
    int32_t left, top, right, bottom, yindent, wid, hei;
  };
  // a file of 100 × 50 cells
  const Case cases[] = {
      {10, 19, 5, 4, true, 10, 5, 19, 8, 0, 10, 4},     // inside: columns and rows both ends included
      {-5, 4, -3, 6, true, 0, 0, 4, 2, 3, 5, 3},        // over the top-left corner
      {95, 120, 48, 10, true, 95, 48, 99, 49, 0, 5, 2}, // over the bottom-right corner
      {0, 99, 0, 50, true, 0, 0, 99, 49, 0, 100, 50},   // the whole file
      {100, 110, 0, 5, false, 0, 0, 0, 0, 0, 0, 0},     // beyond the right edge
      {0, 10, 50, 5, false, 0, 0, 0, 0, 0, 0, 0},       // below the last row
      {0, 10, -5, 5, false, 0, 0, 0, 0, 0, 0, 0},       // above the first row
      {0, 10, 0, 0, false, 0, 0, 0, 0, 0, 0, 0},        // no rows
      {10, 9, 0, 5, false, 0, 0, 0, 0, 0, 0, 0},        // no columns
      {0, 10, 2147483600, 100, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    TecwWindow w;
    // The row range ends at y + rows - 1: y -3 with 6 rows reaches row 2, so rows 0 to 2 remain,
    // hei is 3 and yindent counts the 3 rows cut off above. In the last case y + rows exceeds the
    // int32_t range and must still be refused.
    bool ok = ecwBandWindow(100, 50, k.xleft, k.xright, k.y, k.rows, w);
    ASSERT_EQ(ok, k.ok) << k.xleft << " " << k.y;
    // A refused window's fields are not compared, so the zeros in those table rows are only
    // filler.
    if (!ok) continue;
    EXPECT_EQ(w.left, k.left);
    EXPECT_EQ(w.top, k.top);
    EXPECT_EQ(w.right, k.right);
    EXPECT_EQ(w.bottom, k.bottom);
    EXPECT_EQ(w.yindent, k.yindent);
    EXPECT_EQ(w.wid, k.wid);
    EXPECT_EQ(w.hei, k.hei);
  }
}

class EcwBandAbsent : public WithServices {};

TEST_F(EcwBandAbsent, WithoutTheLibraryBandsAndViewsDoNothing) {
  if (ecwLibraryPresent()) GTEST_SKIP() << "an ECW library is installed here";
  std::string f = data->file("TQ1234.ecw");
  ASSERT_TRUE(writeFileAtomic(f, "not really"));
  Tecw e;
  e.setFilename(f);
  // The fill of 7 makes any write by the refused GetBand show up.
  std::vector<uint8_t> buf(64, 7);
  EXPECT_FALSE(e.GetBand(0, 3, 0, 4, buf.data()));
  EXPECT_EQ(buf, std::vector<uint8_t>(64, 7));
  EXPECT_FALSE(e.refreshView());
  // Called although refreshView failed; the reader must stay usable, as the second GetBand checks.
  e.finishView();
  EXPECT_EQ(e.filename(), "");
  EXPECT_EQ(e.header(), nullptr);
  EXPECT_FALSE(e.GetBand(0, 3, 0, 4, buf.data()));
  releaseEcw();
}
