// The guide map: when it redraws, its zoom, and the level images warped under the wedge.
#include "landscape_fixture.h"
#include "controls/r_edit_button.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2_guide.h"
#include "platform/p_files.h"
#include "platform/p_window.h"

class GuideTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(20, 20, 400, 400);
    form->show();
    guide = std::make_unique<Tguidemap2>(form.get());
    guide->lm = map.get();
    guide->bearing = 320;
  }
  void TearDown() override {
    guide.reset();
    form.reset();
    LandscapeTest::TearDown();
  }
  int nonWhite() {
    int n = 0;
    for (int r = 0; r < guide->bm->height(); ++r)
      for (int c = 0; c < guide->bm->width(); ++c) {
        Tbgr p;
        guide->bm->getPixel(c, r, p);
        if (!isWhite(p)) ++n;
      }
    return n;
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<Tguidemap2> guide;
};

TEST_F(GuideTest, RedrawsOnlyWhenShownTallEnoughAndAtMostEveryTwoSeconds) {
  look(320, 60);
  land->setSize(600, 300);
  land->redraw();   // the levels are drawn and stored for the observer
  // without a field of view nothing is drawn
  guide->setBounds(0, 0, 200, 200);
  EXPECT_EQ(guide->redraws, 0);
  // 99 pixels high: never
  guide->fov = 60;
  guide->setBounds(0, 0, 200, 99);
  guide->redraw();
  EXPECT_EQ(guide->redraws, 0);
  guide->setBounds(0, 0, 200, 200);
  EXPECT_EQ(guide->redraws, 1);
  EXPECT_GT(nonWhite(), 200 * 200 / 2) << "the level images lie under the whole guide";
  // a zoom right after a redraw changes the range and shows it only at the next redraw
  guide->doClick(guide->plusBut.get());
  guide->doClick(guide->plusBut.get());
  EXPECT_NEAR(guide->range, 2000 / 1.96, 1e-9);
  EXPECT_EQ(guide->redraws, 1);
  guide->lastDrawn = getTickCount() - 2500;
  guide->redraw();
  EXPECT_EQ(guide->redraws, 2);
  EXPECT_NEAR(guide->view->mp(), 2000 / 1.96 / 200, 1e-9);
  // a range under the height in metres draws at 1 m per pixel
  guide->range = 150;
  guide->lastDrawn = getTickCount() - 2500;
  guide->redraw();
  EXPECT_DOUBLE_EQ(guide->view->mp(), 1);
  // the observer sits at the middle of the bottom edge, the view turned to the bearing
  int32_t xi = 0, yi = 0;
  guide->view->screenXY(obx, oby, xi, yi);
  EXPECT_EQ(xi, 100);
  EXPECT_EQ(yi, 200);
  double x, y;
  at(100, 320, x, y);
  guide->view->screenXY(x, y, xi, yi);
  EXPECT_NEAR(xi, 100, 1);
  EXPECT_NEAR(yi, 100, 1);
}
