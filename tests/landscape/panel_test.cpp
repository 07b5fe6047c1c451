// The landscape panel: when requests become renders, drags, the wheel, what the pointer
// reports and the map cursor's mark.
#include "landscape_fixture.h"
#include "landscape/silvanta3main_panel.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "services/r_base_delay.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_windBase.h"

#include <functional>

namespace {

// runs the message loop until done, or at most ms milliseconds
void pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const uint32_t start = getTickCount();
  while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
}

void pump(int ms) {
  const uint32_t start = getTickCount();
  while (getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
}

}  // namespace

class PanelTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(20, 20, 500, 400);
    form->show();
    panel = std::make_unique<TlandscapePanel>(form.get(), land.get());
    panel->depth = map->depth.get();
    panel->idDepth = map->idDepth.get();
    Application.processMessages();
  }
  void TearDown() override {
    panel.reset();
    form.reset();
    LandscapeTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TlandscapePanel> panel;
};

TEST(PanelText, DistancesReadAsTheyAreShown) {
  struct Case {
    double m;
    const char* text;
  };
  for (Case k : {Case{0, "0m"}, {999.6, "1000m"}, {1000, "1000m"}, {1000.4, "1.00km"}, {2345, "2.35km"},
                 {5000, "5.00km"}, {5000.1, "5.0km"}, {12345, "12.3km"}})
    EXPECT_EQ(TlandscapePanel::distanceText(k.m), k.text) << k.m;
}

TEST_F(PanelTest, RequestsAreDebouncedAndDroppedWithinTwoSecondsOfARender) {
  look(320, 60);
  // a panel 99 pixels wide never asks
  const size_t waiting = TDelayedEvent::pendingCount();
  panel->setBounds(0, 0, 99, 400);
  panel->reenter();
  pumpUntil([&] { return TDelayedEvent::pendingCount() == waiting; });   // its delayed resize has run
  EXPECT_EQ(panel->timer, nullptr);
  EXPECT_EQ(panel->renders, 0);
  // and a resize that comes late on a slow machine schedules nothing either
  panel->doResize(nullptr);
  EXPECT_EQ(panel->timer, nullptr);

  panel->setBounds(0, 0, 420, 300);
  panel->checkCnt = getTickCount() - 5000;
  panel->reenter();
  pumpUntil([&] { return panel->timer != nullptr || panel->renders > 0; });   // the first request is scheduled
  panel->reenter();
  pumpUntil([&] { return panel->renders > 0; }, 10000);
  // the render's timer is gone once it has run: nothing is left to render a second time
  pumpUntil([&] { return !panel->timer && !panel->drawing; });
  EXPECT_EQ(panel->timer, nullptr);
  EXPECT_EQ(panel->renders, 1);
  EXPECT_EQ(land->width, 420);
  EXPECT_TRUE(land->draft);

  // asked again a second after the render ended: dropped, not deferred. The render's end is
  // set back a second rather than waited for, so a slow machine cannot carry the request past
  // the two seconds; the resize that the delayed event runs is run here directly.
  panel->checkCnt = getTickCount() - 1000;
  panel->doResize(nullptr);
  EXPECT_EQ(panel->timer, nullptr);
  Application.processMessages();
  EXPECT_EQ(panel->renders, 1);
}

TEST_F(PanelTest, DragsTurnAndTiltTheViewAndTheWheelNarrowsIt) {
  look(320, 60);
  panel->setBounds(0, 0, 420, 300);
  land->setSize(420, 300);
  land->redraw();
  const double ppd = land->panoramic->pixelsPerDegree();
  int changes = 0;
  // as the page does: a changed view goes into the project's viewpoint, which every new
  // size of the renderer reads again
  panel->onChangeView = [&](TObject*) {
    ++changes;
    project->viewPoints->setbearing(land->bearing);
    project->viewPoints->settilt(land->tilt);
    project->viewPoints->setfov(land->fov);
  };

  // a click without movement renders at once, view unchanged
  panel->doMouseDown(100, 100);
  panel->doMouseUp(100, 100);
  EXPECT_EQ(changes, 1);
  EXPECT_DOUBLE_EQ(land->bearing, 320);
  EXPECT_DOUBLE_EQ(land->tilt, 0);

  // dragging right by 10 degrees turns the view left; dragging far down stops at 20 degrees
  panel->doMouseDown(100, 50);
  panel->doMouseMove(100 + static_cast<int>(std::lrint(10 * ppd)), 50 + static_cast<int>(35 * ppd));
  EXPECT_NEAR(panel->fa, 10, 0.2);
  panel->doMouseUp(0, 0);
  EXPECT_NEAR(land->bearing, 310, 0.2);
  EXPECT_DOUBLE_EQ(land->tilt, 20);
  EXPECT_DOUBLE_EQ(land->panoramic->tilt(), 20);
  EXPECT_EQ(panel->dragx, 0);

  // what the set-up and the drag left pending (the landscape's delayed change of view reads the
  // viewpoint back, its field of view rounded) runs first, so only the wheel's timers are left
  pumpUntil([&] { return TDelayedEvent::pendingCount() == 0 && !panel->timer && !panel->drawing; });
  ASSERT_EQ(TDelayedEvent::pendingCount(), 0u);

  // five quick notches forward from 60 degrees ask for 60 / 1.05^5, applied after 50 ms
  land->fov = 60;
  for (int i = 0; i < 5; ++i) panel->doMouseWheel2(true);
  EXPECT_NEAR(panel->wheelAngle, 60 / std::pow(1.05, 5), 1e-9);
  pumpUntil([&] { return land->fov != 60; });
  EXPECT_NEAR(land->fov, 60 / std::pow(1.05, 5), 1e-9);   // about 47.0
  EXPECT_NE(panel->wheeltimer2, nullptr);
  // its render runs under the hourglass, and the default cursor returns over the panel
  panel->doWheelTimer(panel->wheeltimer2.get());
  EXPECT_EQ(panel->wheeltimer2, nullptr);
  EXPECT_EQ(panel->cursor(), crDefault);
  // two notches from 16 ask for about 14.51, applied as 15
  panel->wheeltimer2.reset();
  land->fov = 16;
  project->viewPoints->setfov(16);
  panel->doMouseWheel2(true);
  panel->doMouseWheel2(true);
  pumpUntil([&] { return land->fov != 16; });
  EXPECT_DOUBLE_EQ(land->fov, 15);
}

TEST_F(PanelTest, ThePointerReportsGroundDistanceAndIdentityAndTheMarkHides) {
  double fx, fy;
  at(700, 320, fx, fy);
  const int front = plant(fx, fy, 120);
  look(320, 60);
  panel->setBounds(0, 0, 420, 300);
  land->setSize(420, 300);
  land->redraw();
  int reports = 0;
  panel->onCursor = [&](TObject*) { ++reports; };
  // sky at the top
  panel->doMouseMove(210, 2);
  EXPECT_FALSE(panel->fOnMap);
  EXPECT_EQ(panel->fid, -1);
  // a pixel of the compartment: its identity and a ground point near it
  int col = -1, row = -1;
  for (int r = 0; r < 300 && col < 0; ++r)
    for (int c = 0; c < 420; ++c)
      if (static_cast<int>(map->idDepth->getitem(c, r)) == front) {
        col = c;
        row = r + 3;
        break;
      }
  ASSERT_GE(col, 0);
  panel->doMouseMove(col, row);
  EXPECT_TRUE(panel->fOnMap);
  EXPECT_EQ(panel->fid, front);
  EXPECT_LT(std::hypot(panel->fx - fx, panel->fy - fy), 200);
  EXPECT_EQ(panel->distanceStr, TlandscapePanel::distanceText(panel->fd));
  EXPECT_EQ(reports, 2);
  // beyond the depth buffer (a panel wider than its last render) the pointer is over sky
  panel->doMouseMove(430, row);
  EXPECT_FALSE(panel->fOnMap);
  EXPECT_EQ(panel->fid, -1);

  // the map cursor in front of the viewer is marked; behind the viewer it is removed
  panel->showCursor(fx, fy);
  EXPECT_TRUE(panel->lastInView);
  EXPECT_LT(panel->cursoryi2, panel->cursoryi1);
  // while a drag shifts the picture the mark goes with it, over the same ground
  auto red = [&](int x, int y) {
    Tbgr c;
    panel->frame().getPixel(x, y, c);
    return c.red == 255 && c.green == 0 && c.blue == 0;
  };
  panel->dragx = 40;
  panel->BasicPaint();
  EXPECT_TRUE(red(panel->cursorxi2 + 40, panel->cursoryi2));
  EXPECT_FALSE(red(panel->cursorxi2, panel->cursoryi2));
  panel->dragx = 0;
  double bx, by;
  at(700, 140, bx, by);
  panel->showCursor(bx, by);
  EXPECT_FALSE(panel->lastInView);
  EXPECT_EQ(panel->cursoryi1, 0);
}

// With a wind farm the panel shows the rotor frame, but while a render draws into the
// renderer's own bitmap the panel shows that partial picture; the plain refresh shows the
// renderer's bitmap as it is.
TEST_F(PanelTest, WhileARenderDrawsThePanelShowsThePartialPictureNotTheRotorFrame) {
  panel->setBounds(0, 0, 420, 300);
  land->setSize(420, 300);
  map->depth->setSize(420, 300);
  const Tbgr scene{0, 0, 200}, rotors{0, 200, 0};
  land->bm->fillAll(scene);
  land->windRender = std::make_unique<TwindRender>();
  TwindRender& w = *land->windRender;
  if (!w.topbm) w.topbm = std::make_unique<Tbm24>();
  w.topbm->setsize(420, 300);
  w.topbm->fillAll(rotors);
  auto shown = [&] {
    Tbgr c;
    panel->frame().getPixel(10, 10, c);
    return c.blue | c.green << 8 | c.red << 16;
  };
  const int sceneColour = scene.blue | scene.green << 8 | scene.red << 16;
  const int rotorColour = rotors.blue | rotors.green << 8 | rotors.red << 16;
  panel->BasicPaint();
  EXPECT_EQ(shown(), rotorColour);
  land->drawing = true;
  panel->BasicPaint();
  EXPECT_EQ(shown(), sceneColour) << "the rotor frame was shown while the render drew";
  land->drawing = false;
  panel->simpleRefresh();
  EXPECT_EQ(shown(), sceneColour);
  // clearing hatches the rotor frame as well: the next paint shows no old picture
  panel->clear();
  panel->BasicPaint();
  EXPECT_NE(shown(), rotorColour);
  EXPECT_NE(shown(), sceneColour);
  land->windRender.reset();
}

// The abort hint stands in a white box as wide as its text, in the program font at its size
// for 14, and a margin of 20.
TEST_F(PanelTest, TheAbortHintSitsInAWhiteBoxAsWideAsItsText) {
  panel->setBounds(0, 0, 600, 300);
  panel->clear();
  panel->AbortMessage();
  TCanvas& c = panel->frame().cv();
  c.font.name = os->fontname().empty() ? "Open Sans" : os->fontname();
  setFontSize(c.font, os->fontsize(14));
  const int box = c.textWidth("Press \"Esc\" to abort") + os->gp(20);
  const int row = 150 - os->gp(15) + 1;
  int white = 0;
  for (int x = 0; x < 600; ++x) {
    Tbgr p;
    panel->frame().getPixel(x, row, p);
    white += p.red == 255 && p.green == 255 && p.blue == 255;
  }
  EXPECT_EQ(white, box);
}
