// The guide map: when it redraws, its zoom, and the level images warped under the wedge.
#include "landscape_fixture.h"
#include "controls/r_edit_button.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2_guide.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "vector/r_Dra.h"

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

// The feature layers lie over the level images in the guide's turned view; the map view's
// identity bitmap is not rebuilt for the guide; the zoom buttons carry their hints and the
// guide image is not painted under them.
TEST_F(GuideTest, DrawsTheFeatureLayersAndLeavesTheButtonsAlone) {
  look(320, 60);
  land->setSize(600, 300);
  land->redraw();
  guide->fov = 60;
  guide->setBounds(0, 0, 200, 200);
  ASSERT_EQ(guide->redraws, 1);
  // 500 m ahead lies 50 pixels above the observer at 10 m per pixel: a water line across the
  // view there shows in the box around (100, 150)
  auto box = [&] {
    std::vector<int> px;
    for (int r = 140; r <= 160; ++r)
      for (int c = 90; c <= 110; ++c) {
        Tbgr p;
        guide->bm->getPixel(c, r, p);
        px.push_back(p.blue | p.green << 8 | p.red << 16);
      }
    return px;
  };
  const std::vector<int> before = box();
  double wx, wy;
  at(500, 320, wx, wy);
  const double ux = std::cos(320 * M_PI / 180), uy = -std::sin(320 * M_PI / 180);
  TfeatureLayers& layers = *project->features;
  TfeatureLayer& water = *layers.getitem(layers.add());
  water.setType(featureWater);
  water.setG(std::make_unique<TgobArray>());
  water.g()->add(obLine, Txyvalues{{wx - 80 * ux, wy - 80 * uy}, {wx + 80 * ux, wy + 80 * uy}});
  map->features = &layers;
  layers.wantIds = true;   // as the map page leaves it while the wheel zooms
  const int idWidth = layers.idbm2->width();
  guide->lastDrawn = getTickCount() - 2500;
  guide->redraw();
  ASSERT_EQ(guide->redraws, 2);
  const std::vector<int> after = box();
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_GT(changed, 10) << "the water 500 m ahead is not on the guide";
  EXPECT_TRUE(layers.wantIds);
  EXPECT_EQ(layers.idbm2->width(), idWidth) << "the map's identity bitmap was drawn for the guide";

  EXPECT_EQ(guide->plusBut->hint, "Zoom in");
  EXPECT_EQ(guide->minusBut->hint, "Zoom out");
  const TRect b = guide->plusBut->boundsRect();
  const TPoint in{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  guide->repaint();   // the raster takes the control's size
  guide->raster().fill(clLime);
  guide->repaint();
  EXPECT_EQ(guide->raster().pixel(in.x, in.y), TColor(clLime)) << "the guide image is painted under a button";
  EXPECT_NE(guide->raster().pixel(100, 150), TColor(clLime));
}
