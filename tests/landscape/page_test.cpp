// The Panorama page: the landscape panel's size from the aspect ratio, the bearing scale,
// suppression while the layout settles, and a finished drag written into the viewpoint.
#include "landscape_fixture.h"
#include "controls/r_edit_slider.h"
#include "landscape/s3_landscape2_guide.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "platform/p_files.h"
#include "platform/p_window.h"

// Builds the page on a real window around the fixture's own renderer and draped map, so a test can
// set `land` directly and see what the page does with it.
class PageTest : public LandscapeTest {
protected:
  // The base set-up comes first because it creates `land`, `map` and `project`, which the page is
  // handed as plain pointers.
  void SetUp() override {
    LandscapeTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(10, 10, 1400, 1000);
    form->show();
    page = std::make_unique<TlandscapePage>(form.get(), land.get());
    page->landscapeMap = map.get();   // as the main window sets it after creation
    page->setProject(project.get());
  }
  // Teardown runs in reverse: the page goes before its parent form, and both before the base class
  // frees the renderer and map they point to.
  void TearDown() override {
    page.reset();
    form.reset();
    LandscapeTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TlandscapePage> page;
};

TEST(PageScale, TicksStartAfterTheLeftEdgeAndNorthReads360) {
  auto ticks = TlandscapePage::bearingTicks(-20.5, 20.5, 10);
  ASSERT_FALSE(ticks.empty());
  // At 10 pixels a degree, -19 lies (-19 + 20.5) * 10 = 15 pixels in.
  EXPECT_EQ(ticks.front().x, 15);   // -19 degrees, 1.5 degrees in
  EXPECT_EQ(ticks.size(), 40u);     // -19 .. 20
  int labelled = 0;
  for (const auto& t : ticks) {
    // Bearing 0 lies at 20.5 * 10 = 205 and is labelled 360, with the longer tick.
    if (t.x == 205) {
      EXPECT_EQ(t.label, "360\u00B0");
      EXPECT_EQ(t.length, 5);
    }
    if (!t.label.empty()) ++labelled;
  }
  EXPECT_EQ(labelled, 4);   // 350, 360, 10, 20
  EXPECT_EQ(TlandscapePage::bearingTicks(95.2, 106, 1).back().label, "");
  // The first tick is 356, one past the whole-degree left edge, so index 14 is 370, which wraps to
  // 10.
  EXPECT_EQ(TlandscapePage::bearingTicks(355, 375, 1)[14].label, "10\u00B0");
}

// the ticks are 5 and 3 design pixels long: twice that on a screen magnified twice
TEST_F(PageTest, TheBearingScaleTicksGrowWithTheScreen) {
  const double magnify = uiMagnify;
  uiMagnify = 2;
  page->setBounds(0, 0, 1000, 900);
  page->doResize();
  land->bearing = 20;
  land->fov = 40;   // the scale runs from 0 to 40 degrees
  TDIBSection bm(1000, 900);
  page->paint(bm.canvas());
  // These `gp` calls must run while the magnification is still 2; the scale starts at the top of
  // the band below the panel.
  const int y = 900 - os->gp(346);
  const TRect lp = page->landscapePanel->boundsRect();
  auto at = [&](int n, int dy) {
    return bm.pixel(lp.left + static_cast<int>(std::lrint(n * lp.width() / 40.0)), y + dy);
  };
  const int five = os->gp(5), three = os->gp(3);
  // The global is restored once the bitmap is painted and the lengths are taken, so later tests
  // see the old value.
  uiMagnify = magnify;
  EXPECT_EQ(at(5, five - 1), TColor(clWhite));
  EXPECT_NE(at(5, five + 1), TColor(clWhite));
  EXPECT_EQ(at(1, three - 1), TColor(clWhite));
  EXPECT_NE(at(1, three + 1), TColor(clWhite));
}

TEST_F(PageTest, TheLandscapePanelKeepsTheAspectRatioAndTheLayoutSuppressesRendering) {
  struct Case {
    int w, h;
    double aspect;
    TRect want;
  };
  const int band = os->gp(346);
  // At aspect 5 the width decides: 1000 / 5 = 200 high. At aspect 1 the height above the band
  // decides, and the narrower panel is centred.
  for (Case k : {Case{1000, 900, 5, TRect{0, 0, 1000, 200}},
                 Case{1400, 900, 1, TRect{(1400 - (900 - band)) / 2, 0, (1400 + (900 - band)) / 2, 900 - band}}}) {
    page->renderPanel->aspectSlider->setValue(k.aspect);
    page->setBounds(0, 0, k.w, k.h);
    page->doResize();
    EXPECT_EQ(page->landscapePanel->boundsRect(), k.want) << k.aspect;
    EXPECT_TRUE(land->supress);
  }
  // 200 ms after the last change the page takes rendering up again
  const uint32_t start = getTickCount();
  while (land->supress && getTickCount() - start < 2000) Application.processMessages();
  EXPECT_FALSE(land->supress);
  EXPECT_EQ(land->page, 2);
}

TEST_F(PageTest, AFinishedDragIsWrittenIntoTheViewpointAndTheGuideMap) {
  // The viewpoint starts at other values, so the matches below can only come from `doChangeView`.
  look(320, 60);
  page->setBounds(0, 0, 1000, 900);
  land->bearing = 300.5;
  land->tilt = -3.25;
  land->fov = 45;
  page->doChangeView(nullptr);
  EXPECT_DOUBLE_EQ(project->viewPoints->bearing(), 300.5);
  EXPECT_DOUBLE_EQ(project->viewPoints->tilt(), -3.25);
  EXPECT_DOUBLE_EQ(project->viewPoints->fov(), 45);
  EXPECT_DOUBLE_EQ(page->viewMap->bearing, 300.5);
  EXPECT_DOUBLE_EQ(page->viewMap->dragAngle, 0);
  // The guide map takes the panel's drag angle with its sign reversed.
  page->landscapePanel->fa = 7;
  page->doDrag(page->landscapePanel.get());
  EXPECT_DOUBLE_EQ(page->viewMap->dragAngle, -7);
}
