/*
 * Checks how an ECW image's header fields become map bounds in metres, and how a view of the map
 * becomes a window of file cells to read. Both checks work on hand-built TViewInfo values, so they
 * need no image and no ECW library. The last test covers the opposite case, a machine without the
 * library, where reading, drawing and writing must each fail quietly and leave their outputs as
 * they were.
 */
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_ecw.h"
#include "with_services.h"

#include <gtest/gtest.h>

namespace {
TViewInfo file(uint32_t w, uint32_t h, double cell, double ox, double oy, uint32_t units = 0) {
  TViewInfo i;
  i.nSizeX = w;
  i.nSizeY = h;
  i.nBands = 3;
  i.fCellIncrementX = cell;
  // Rows run down from an origin at the top edge, hence the negative step: 500 rows of 0.5 from
  // 200000 put the bottom at 199750.
  i.fCellIncrementY = -cell;
  i.fOriginX = ox;
  i.fOriginY = oy;
  i.eCellSizeUnits = units;
  return i;
}
}  // namespace

TEST(EcwWindow, BoundsAndFeet) {
  double x1, y1, x2, y2, mp;
  ecwBounds(file(1000, 500, 0.5, 400000, 200000), x1, y1, x2, y2, mp);
  EXPECT_DOUBLE_EQ(x1, 400000);
  EXPECT_DOUBLE_EQ(x2, 400500);
  EXPECT_DOUBLE_EQ(y1, 199750);
  EXPECT_DOUBLE_EQ(mp, 0.5);
  // Units code 3 scales the origin as well as the cell by 0.3048, so 1000 becomes 304.8.
  ecwBounds(file(100, 100, 1, 1000, 2000, 3), x1, y1, x2, y2, mp);
  EXPECT_DOUBLE_EQ(mp, 0.3048);
  EXPECT_DOUBLE_EQ(x1, 304.8);
  EXPECT_DOUBLE_EQ(x2, 304.8 + 30.48);
}

TEST(EcwWindow, CellWindowsForCoarseAndFineViews) {
  TViewInfo f = file(1000, 1000, 1, 0, 1000);   // covers 0..1000 both ways
  TecwWindow w;
  // a view coarser than the file: the library scales down
  ASSERT_TRUE(ecwWindow(f, 50, 40, 100, 200, 4, w));
  EXPECT_EQ(w.left, 100);
  EXPECT_EQ(w.right, 300);
  // The view covers y 200 to 360, while rows count down from the file's top at 1000, giving 640 to
  // 800.
  EXPECT_EQ(w.top, 1000 - 360);
  EXPECT_EQ(w.bottom, 800);
  EXPECT_EQ(w.wid, 50);
  EXPECT_EQ(w.hei, 40);
  EXPECT_DOUBLE_EQ(w.factorx, 1);
  // a finer view: cells are read as they are and enlarged afterwards
  ASSERT_TRUE(ecwWindow(f, 100, 100, 10, 10, 0.25, w));
  // 100 pixels of 0.25 span 25 cells, each enlarged 4 times to fill the view.
  EXPECT_EQ(w.wid, 25);
  EXPECT_DOUBLE_EQ(w.factorx, 4);
  // a window beginning west of the file is indented
  ASSERT_TRUE(ecwWindow(f, 100, 100, -100, 500, 2, w));
  EXPECT_EQ(w.left, 0);
  // 100 units west of the file at 2 per pixel leave 50 blank pixels.
  EXPECT_EQ(w.xindent, 50);
  EXPECT_EQ(w.right, 100);
  // windows that miss the file, and bad sizes, give nothing
  EXPECT_FALSE(ecwWindow(f, 10, 10, 2000, 0, 1, w));
  EXPECT_FALSE(ecwWindow(f, 10, 10, -10, 0, 1, w));   // touches the west edge only
  EXPECT_FALSE(ecwWindow(f, 0, 10, 0, 0, 1, w));
  EXPECT_FALSE(ecwWindow(f, 10, 10, 0, 0, 0, w));
  EXPECT_FALSE(ecwWindow(f, 1, 1, 998, 500, 2.5, w));   // cut to one cell, 0.4 of a pixel
}

class EcwAbsent : public WithServices {};

TEST_F(EcwAbsent, WithoutTheLibraryNothingIsReadDrawnOrWritten) {
  setEcwLibraryFolders({data->path()});
  Tecw probe;
  if (probe.present()) GTEST_SKIP() << "an ECW library is installed here";
  std::string f = data->file("SU1234.ecw");
  ASSERT_TRUE(writeFileAtomic(f, "not really"));
  // The -1 values show whether a failed call wrote to its outputs.
  double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  EXPECT_FALSE(getBounds(f, x1, y1, x2, y2));
  EXPECT_FALSE(getBounds(data->file("missing.ecw"), x1, y1, x2, y2));
  EXPECT_DOUBLE_EQ(x1, -1);
  Tecw e;
  EXPECT_FALSE(e.present());
  e.setFilename(f);
  EXPECT_EQ(e.filename(), "");
  Tbm24 bm;
  bm.setsize(20, 20);
  bm.fillAll(Tbgr{1, 2, 3});
  Tview v;
  v.fbm24 = &bm;
  v.box = TRect{0, 0, 20, 20};
  // The centre of square SU1234, so the view lies where the file's name would place it.
  v.centrex = 412500;
  v.centrey = 134500;
  v.setmp(1);
  TecwDraw draw;
  draw.Draw(e, v);
  Tbgr c;
  // The middle pixel keeping its fill colour shows that Draw painted nothing there.
  bm.getPixel(10, 10, c);
  EXPECT_EQ(c.blue, 1);
  TecwCompress writer;
  EXPECT_FALSE(writer.present);
  TDIBSection pic(10, 10);
  EXPECT_FALSE(writer.NewCalibratedFile(data->file("out.ecw"), pic, 0, 0, 1));
  EXPECT_EQ(writer.error, -1);
  EXPECT_FALSE(fileExists(data->file("out.ecw")));
  setEcwLibraryFolders({programFolder()});
}
