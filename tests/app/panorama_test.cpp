// The Panorama tab of the real window: made on its first choice around the Map page's
// renderer, it renders the open project from the current viewpoint; its viewpoint panel
// offers "REFRESH IMAGE" after a change and renders when it is chosen.
#include "app/s3_mapPage.h"
#include "app/s3_viewPointPanel.h"
#include "app_fixture.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "project/r_gaz2.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"

namespace {
class PanoramaTabTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
  }
  // the observer in the sample terrain's river valley, looking up the valley
  static void look(Tgaz2& v, double bearing) {
    v.setobx(299000);
    v.setoby(699713);
    v.setalt(2);
    v.setfov(60);
    v.setbear(bearing);
    v.settilt(0);
  }
  static bool isSky(const Tbgr& p) { return p.red == 200 && p.green == 210 && p.blue == 255; }
  // the renderer's last picture: sky along the top row, ground in the bottom row
  bool skyAboveGround() const {
    Tlandscape& land = *form->mapPage->landscape;
    Tbm24& bm = *land.bm;
    Tdepth8& depth = *form->mapPage->landscapeMap->depth;
    if (bm.width() < 100 || bm.height() < 100) return false;
    for (int c = 0; c < bm.width(); c += 23) {
      Tbgr top, bottom;
      bm.getPixel(c, 0, top);
      bm.getPixel(c, bm.height() - 1, bottom);
      if (!isSky(top) || isSky(bottom)) return false;
      if (!(depth.getitem(c, bm.height() - 1) < Tdepth8::unset)) return false;
    }
    return true;
  }
};
}  // namespace

TEST_F(PanoramaTabTest, ChoosingTheTabRendersTheProjectFromTheViewpoint) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_EQ(w.selected(), w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePage& page = *w.landscapePage;
  EXPECT_EQ(page.landscape, w.mapPage->landscape.get());
  EXPECT_EQ(page.landscapePanel->depth, w.mapPage->landscapeMap->depth.get());
  waitFor([&] { return page.landscapePanel->renders > 0 && !page.landscapePanel->drawing && skyAboveGround(); }, 60000);
  ASSERT_TRUE(skyAboveGround()) << "no panorama was rendered";
  Tlandscape& land = *w.mapPage->landscape;
  EXPECT_DOUBLE_EQ(land.bearing, 320);
  EXPECT_DOUBLE_EQ(land.fov, 60);
  // the page shows the picture: the panel's top row is sky as well
  Tbgr p;
  page.landscapePanel->frame().getPixel(page.landscapePanel->width() / 2, 0, p);
  EXPECT_TRUE(isSky(p));
  // the viewpoint panel stands in the band below the picture
  ASSERT_NE(w.landscapeViewPoint, nullptr);
  EXPECT_TRUE(w.landscapeViewPoint->visible());
  EXPECT_GE(w.landscapeViewPoint->top(), page.landscapePanel->boundsRect().bottom);

  // back to the Map tab and again: the page is kept, not made anew
  TlandscapePage* first = w.landscapePage.get();
  click(w.find(tabMap));
  EXPECT_TRUE(w.mapPage->visible());
  click(w.find(tabPanorama));
  EXPECT_EQ(w.landscapePage.get(), first);
}

TEST_F(PanoramaTabTest, AChangedViewWaitsForRefreshImageAndThenRenders) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePanel& panel = *w.landscapePage->landscapePanel;
  waitFor([&] { return panel.renders > 0 && !panel.drawing && skyAboveGround(); }, 60000);
  ASSERT_TRUE(skyAboveGround());
  TviewPointPanel& vp = *w.landscapeViewPoint;
  Tsidemenuitem* refresh = vp.menu->find(7);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->caption(), "REFRESH IMAGE");
  EXPECT_FALSE(refresh->isEnabled());

  // a new bearing from the slider is only offered
  const int before = panel.renders;
  vp.bearSlider->setValue(200);
  vp.doClick(vp.bearSlider.get());
  EXPECT_DOUBLE_EQ(w.project->viewPoints->bearing(), 200);
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(panel.timer, nullptr);   // no render is on its way
  EXPECT_EQ(panel.renders, before);

  // a change of the render options offers it too
  refresh->setEnabled(false);
  w.landscapePage->renderPanel->onRefreshNeeded();
  EXPECT_TRUE(refresh->isEnabled());

  // choosing it renders the view the viewpoint now holds
  click(refresh);
  EXPECT_FALSE(refresh->isEnabled());
  waitFor([&] { return panel.renders > before && !panel.drawing; }, 60000);
  EXPECT_GT(panel.renders, before);
  EXPECT_DOUBLE_EQ(w.mapPage->landscape->bearing, 200);
  EXPECT_TRUE(skyAboveGround());
}
