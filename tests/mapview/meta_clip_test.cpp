// The clip overlay: a missing file, the mask and its reuse, the band drawn inside the
// boundary and the darkening outside it.
#include "mapview/r_PolyClip2.h"
#include "mapview_fixture.h"
#include "raster/r_BitBase.h"
#include "services/r_base_ini.h"
#include "raster/r_bitmapRaw.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

class MetaClipTest : public MapViewTest {
protected:
  // a drawing file holding one square of the given pixel corners
  std::string clipFile(int x1, int y1, int x2, int y2) {
    TgobArray g;
    const xyrec a = world(x1, y2), b = world(x1, y1), c = world(x2, y1), d = world(x2, y2);
    g.add(obPolygon, TpolyXyValues{Txyvalues{a, b, c, d, a}});
    g.getItem(0)->updateBounds();
    const std::string f = file("clip.dra");
    TwriteDra w;
    EXPECT_TRUE(w.write(g, f));
    return f;
  }
};

TEST_F(MetaClipTest, AMissingFileLeavesTheOverlayEmptyAndInactive) {
  TmetaClip2 mc;
  mc.loadFromFile(file("nothing.dra"));
  mc.refreshClip(view());
  EXPECT_FALSE(mc.isActive());
  EXPECT_EQ(mc.getBm(), nullptr);
  EXPECT_TRUE(mc.fclipfile.empty());
}

TEST_F(MetaClipTest, ADocumentsSettingsTravelThroughItsIniSection) {
  TmetaClip2 mc;
  mc.loadFromFile(clipFile(100, 100, 300, 200));
  ASSERT_FALSE(mc.fclipfile.empty());
  mc.showBoundary = true;
  mc.bandMM = 7.5;
  mc.active = false;
  auto ini = TQVini::createEmpty();
  mc.SaveToIni("doc", *ini);
  TmetaClip2 back;
  back.loadFromIni("doc", *ini);
  EXPECT_EQ(back.fclipfile, mc.fclipfile);
  EXPECT_TRUE(back.showBoundary);
  EXPECT_FALSE(back.active);
  EXPECT_DOUBLE_EQ(back.bandMM, 7.5);
  EXPECT_EQ(back.fclipG->getcount(), 1);
}

TEST_F(MetaClipTest, TheMaskIsBuiltOnceForAViewAndTheBandStaysInside) {
  TmetaClip2 mc;
  mc.loadFromFile(clipFile(100, 100, 300, 200));
  ASSERT_FALSE(mc.fclipfile.empty());
  mc.refreshClip(view());
  ASSERT_TRUE(mc.isActive());
  TbitmapMono* m = mc.getBm();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isWhite(200, 150));
  EXPECT_FALSE(m->isWhite(50, 50));
  mc.refreshClip(view());
  EXPECT_EQ(mc.getBm(), m);   // an unchanged view reuses the mask
  view().centrex += 10;
  mc.refreshClip(view());
  EXPECT_NE(mc.getBm(), nullptr);
  view().centrex -= 10;
  mc.refreshClip(view());
  // the same view rebuilds only when forced: an inverted mask shows then
  mc.finvert = true;
  mc.refreshClip(view());
  EXPECT_FALSE(mc.getBm()->isWhite(50, 50));
  mc.refreshClip();
  EXPECT_TRUE(mc.getBm()->isWhite(50, 50));
  EXPECT_FALSE(mc.getBm()->isWhite(200, 150));
  mc.finvert = false;
  mc.refreshClip();
  Tbm24& bm = panel->liveBm();
  bm.fillWhite();
  view().fbm24 = &bm;
  // a new overlay holds no band until a document's settings are read
  EXPECT_EQ(mc.bandPercent, 0);
  mc.showBoundary = true;
  mc.asMetres = true;
  mc.bandMM = 10;
  mc.bandPercent = 35;
  mc.bandColour = 255;
  mc.boundaryMM = 0;
  mc.DrawBoundary(view());
  Tbgr in, out, far;
  bm.getPixel(105, 150, in);
  bm.getPixel(95, 150, out);
  bm.getPixel(200, 150, far);
  EXPECT_LT(in.green, 255);
  EXPECT_EQ(out.green, 255);
  EXPECT_EQ(far.green, 255);
  // darkening outside the area only
  mc.showclip = true;
  bm.fillWhite();
  mc.Draw(bm);
  bm.getPixel(50, 50, out);
  bm.getPixel(200, 150, in);
  EXPECT_LT(out.green, 255);
  EXPECT_EQ(in.green, 255);
}
