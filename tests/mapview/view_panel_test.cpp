// The map view: neat scales, the layer pipeline, pointer, key and size events through the
// platform's input path, and wheel zooming with its delayed commit.
#include "mapview_fixture.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
bool isColour(Tbm24& bm, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t pr, pg, pb;
  bm.getPixel(x, y, pr, pg, pb);
  return pr == r && pg == g && pb == b;
}
}  // namespace

TEST(NeatScale, ListsAndLookUps) {
  TneatScale ns;
  EXPECT_EQ(ns.coarseness(), 1);
  struct Case {
    int res, count;
  };
  for (Case c : {Case{0, 55}, Case{1, 99}, Case{2, 154}}) {
    ns.setres(c.res);
    EXPECT_EQ(ns.count(), c.count) << c.res;
    EXPECT_NEAR(ns.item(0), 0.00125, 1e-12) << c.res;
    EXPECT_EQ(ns.item(ns.count() - 1), 100000000) << c.res;
    for (int i = 1; i < ns.count(); ++i) ASSERT_LT(ns.item(i - 1), ns.item(i)) << c.res << " " << i;
    // values from 100 on are whole numbers
    for (int i = 0; i < ns.count(); ++i)
      if (ns.item(i) >= 100) { ASSERT_EQ(ns.item(i), std::round(ns.item(i))); }
  }
  ns.setres(1);
  EXPECT_EQ(ns.item(-5), ns.item(0));
  EXPECT_EQ(ns.item(1000), 100000000);
  struct Look {
    double scale;
    int roundUp;
    double expected;
  };
  for (Look l : {Look{4100, 0, 5000}, Look{5000, 0, 5000}, Look{200000000, 0, 100000000}, Look{4100, -1, 3500},
                 Look{4100, 1, 6000}, Look{10000, 0, 10000}, Look{0.0005, 0, 0.001}, Look{0.001, 1, 0.001},
                 Look{0.00125, -1, 0.001}, Look{100000000, 1, 100000000}, Look{12000, 0, 12500}})
    EXPECT_DOUBLE_EQ(ns.neatScale(l.scale, l.roundUp), l.expected) << l.scale << " " << l.roundUp;
  ns.setres(0);
  EXPECT_DOUBLE_EQ(ns.neatScale(4100), 5000);
  EXPECT_DOUBLE_EQ(ns.neatScale(5100), 7500);
}

TEST_F(MapViewTest, EachLayerIsRebuiltFromTheOneBelow) {
  ASSERT_EQ(panel->topBm().width(), W);
  ASSERT_EQ(panel->baseBm().height(), H);
  EXPECT_EQ(view().box, (TRect{0, 0, W, H}));
  int draws = 0, lives = 0, refreshes = 0, nested = 0;
  panel->onDraw = [&](Tview* v) {
    ++draws;
    EXPECT_EQ(v->fbm24, &panel->baseBm());
    v->fbm24->fillRect(TRect{0, 0, 50, 50}, MakeRGB(255, 0, 0), 100);
    panel->redraw();   // nested: nothing happens
    ++nested;
  };
  panel->onDrawLive = [&](Tview* v) {
    ++lives;
    EXPECT_EQ(v->fbm24, &panel->liveBm());
    v->fbm24->fillRect(TRect{50, 0, 100, 50}, MakeRGB(0, 255, 0), 100);
  };
  panel->onRefresh = [&](Tview* v) {
    ++refreshes;
    EXPECT_EQ(v->fbm24, &panel->topBm());
    v->fbm24->fillRect(TRect{100, 0, 150, 50}, MakeRGB(0, 0, 255), 100);
  };
  panel->redraw();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(lives, 1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(panel->redrawing);
  EXPECT_TRUE(isColour(panel->topBm(), 10, 10, 255, 0, 0));
  EXPECT_TRUE(isColour(panel->topBm(), 60, 10, 0, 255, 0));
  EXPECT_TRUE(isColour(panel->topBm(), 110, 10, 0, 0, 255));
  EXPECT_TRUE(isColour(panel->liveBm(), 110, 10, 255, 255, 255));   // the overlay stays on top
  EXPECT_TRUE(isColour(panel->baseBm(), 60, 10, 255, 255, 255));
  panel->refresh();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(lives, 1);
  EXPECT_EQ(refreshes, 2);
  panel->redrawLive();
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(lives, 2);
  EXPECT_EQ(refreshes, 3);
  // what the view shows is the top layer
  panel->repaint();
  TDIBSection shot = Application.grab(panel.get());
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot.pixel(110, 10), clBlue);
  EXPECT_EQ(shot.pixel(10, 10), clRed);

  // a shifted live layer: the base moves by the offset and the uncovered strip is no data
  panel->onDrawLive = nullptr;
  panel->onRefresh = nullptr;
  panel->redrawLive(20, 0);
  EXPECT_TRUE(isColour(panel->liveBm(), 25, 10, 255, 0, 0));
  EXPECT_TRUE(isColour(panel->liveBm(), 65, 10, 255, 0, 0));
  EXPECT_FALSE(isColour(panel->liveBm(), 5, 10, 255, 0, 0));
  EXPECT_FALSE(isColour(panel->liveBm(), 5, 10, 255, 255, 255));
}

TEST_F(MapViewTest, AFailingBaseDrawingIsLoggedAndTheRestStillDrawn) {
  int lives = 0;
  panel->onDraw = [](Tview*) { throw std::runtime_error("broken layer"); };
  panel->onDrawLive = [&](Tview*) { ++lives; };
  panel->setTool(6);
  panel->redraw();
  EXPECT_EQ(lives, 1);
  EXPECT_FALSE(panel->redrawing);
  EXPECT_EQ(panel->cursor(), 6);   // the tool's cursor is back after the hourglass

  // suppressed: the top layer shows the no-data pattern and nothing is drawn
  panel->supressRedraw = true;
  panel->redraw();
  EXPECT_EQ(lives, 1);
  EXPECT_FALSE(isColour(panel->topBm(), 200, 150, 255, 255, 255));
}

TEST_F(MapViewTest, ToolCodesChooseTheCursor) {
  struct Case {
    int code, cursor;
  };
  for (Case c : {Case{43, crSizeWE}, Case{44, crSizeNS}, Case{45, crSizeNESW}, Case{46, crSizeNWSE}, Case{6, 6},
                 Case{handTool, crHandPoint}, Case{2, 2}}) {
    panel->setTool(c.code);
    EXPECT_EQ(panel->tool(), c.code);
    EXPECT_EQ(panel->cursor(), c.cursor) << c.code;
    EXPECT_EQ(view().cursor, c.cursor);
  }
}

// Placing the pointer by pixel or by world position keeps the view's pointer fields and the
// system pointer together.
TEST_F(MapViewTest, ThePointerIsPlacedByPixelOrByWorldPosition) {
  panel->setPos(TPoint{30, 40});
  EXPECT_EQ(view().cursorx, 30);
  EXPECT_EQ(view().cursory, 40);
  double wx = 0, wy = 0;
  view().worldXY(wx, wy, 30, 40);
  EXPECT_DOUBLE_EQ(view().worldx, wx);
  EXPECT_DOUBLE_EQ(view().worldy, wy);
  EXPECT_EQ(Application.cursorPos(), panel->clientToScreen(TPoint{30, 40}));
  double x2 = 0, y2 = 0;
  view().worldXY(x2, y2, 70, 20);
  panel->setXY(xyrec{x2, y2});
  EXPECT_DOUBLE_EQ(view().worldx, x2);
  EXPECT_EQ(Application.cursorPos(), panel->clientToScreen(TPoint{70, 20}));
}

TEST_F(MapViewTest, PointerKeyAndSizeEventsArriveAsTypes) {
  std::vector<int> seen;
  panel->onEvent = [&](Tview*) { seen.push_back(panel->eventType); };
  int coords = 0;
  panel->onCoord = [&](Tview*) { ++coords; };
  move(100, 100);
  EXPECT_TRUE(panel->mouseInView());
  EXPECT_EQ(view().cursorx, 100);
  const xyrec w = world(100, 100);
  EXPECT_DOUBLE_EQ(view().worldx, w.x);
  EXPECT_DOUBLE_EQ(view().worldy, w.y);
  EXPECT_EQ(coords, 1);
  // a press and moves of at most 3 pixels is no drag; 4 pixels is, for the rest of the press
  press(100, 100);
  EXPECT_TRUE(panel->dragging);
  EXPECT_EQ(view().downx, 100);
  move(103, 97);
  EXPECT_FALSE(panel->reallyMoved());
  move(100, 104);
  EXPECT_TRUE(panel->reallyMoved());
  move(100, 100);
  EXPECT_TRUE(panel->reallyMoved());
  release(100, 100);
  EXPECT_FALSE(panel->dragging);
  Application.simulateMouse(WM_RBUTTONDOWN, at(100, 100));
  Application.simulateMouse(WM_RBUTTONUP, at(100, 100));
  EXPECT_FALSE(panel->dragging);
  EXPECT_EQ(seen, (std::vector<int>{7, 1, 2, 1, 1, 1, 3, 4, 5}));

  // keys go to the view while the pointer is over it
  seen.clear();
  keyUp(VK_BACK);
  EXPECT_EQ(seen, (std::vector<int>{9}));
  EXPECT_EQ(view().key, VK_BACK);
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(seen.back(), 10);
  EXPECT_EQ(view().key, VK_ESCAPE);

  // the main window's handlers record a key without an event
  seen.clear();
  panel->doKeyUp(nullptr, 36, MK_SHIFT);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(view().key, 36);
  EXPECT_EQ(view().shiftState, MK_SHIFT);
  // the key-down flag is theirs: a key event of the view itself leaves it
  panel->doKeyDown(nullptr, 36, 0);
  EXPECT_TRUE(view().keydown);
  keyUp(VK_BACK);
  EXPECT_EQ(view().key, VK_BACK);
  EXPECT_TRUE(view().keydown);

  // leaving during a drag ends the drag first (the press holds the pointer until the
  // capture is lost, as when another window takes it)
  press(100, 100);
  Application.releaseCapture();
  seen.clear();
  Application.simulateMouse(WM_MOUSEMOVE, form->clientToScreen(TPoint{2, 2}));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], 3);
  EXPECT_EQ(seen[1], 6);
  EXPECT_FALSE(panel->dragging);
  EXPECT_FALSE(panel->mouseInView());
  Application.simulateMouse(WM_LBUTTONUP, form->clientToScreen(TPoint{2, 2}));

  // a resize: the layers and the view follow, event 11 comes before the redraw
  seen.clear();
  int drawsAfter = 0;
  panel->onDraw = [&](Tview*) { drawsAfter += seen.empty() ? 0 : 1; };
  panel->setBounds(10, 10, 200, 120);
  waitFor([&] { return panel->topBm().width() == 200; });
  EXPECT_EQ(panel->liveBm().height(), 120);
  EXPECT_EQ(view().box, (TRect{0, 0, 200, 120}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], 11);
  EXPECT_GE(drawsAfter, 1);
}

TEST_F(MapViewTest, AViewOfSizeZeroTakesEverythingWithoutHarm) {
  panel->setBounds(10, 10, 0, 0);
  waitFor([&] { return panel->topBm().width() == 0; });
  EXPECT_EQ(view().box, (TRect{0, 0, 0, 0}));
  int lives = 0;
  panel->onDrawLive = [&](Tview*) { ++lives; };
  panel->redraw();
  panel->refresh(5, 5);
  panel->clear();
  panel->doWheel();
  panel->doWheelTimer();
  EXPECT_EQ(lives, 2);
  EXPECT_DOUBLE_EQ(panel->wheelf, 1.0);
}

TEST_F(MapViewTest, WheelNotchesPreviewAtOnceAndCommitOnceAfterTheLast) {
  std::vector<int> seen;
  int draws = 0;
  panel->onEvent = [&](Tview*) { seen.push_back(panel->eventType); };
  panel->onDraw = [&](Tview*) { ++draws; };
  panel->redraw();
  draws = 0;
  const double scaleBefore = view().scale();
  move(100, 80);
  const xyrec anchor = world(100, 80);
  // a notch during a drag ends the drag first
  press(100, 80);
  seen.clear();
  notch(100, 80, true);
  EXPECT_EQ(seen, (std::vector<int>{3}));
  EXPECT_FALSE(panel->dragging);
  move(300, 200);   // later notches keep the first notch's anchor
  notch(300, 200, true);
  notch(300, 200, true);
  notch(300, 200, false);
  EXPECT_NEAR(panel->wheelf, 1.44, 1e-12);
  EXPECT_TRUE(panel->wheelPending);
  EXPECT_EQ(draws, 0);   // the preview stretches what is shown; nothing is drawn yet
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 8), 0);
  panel->repaint();
  ASSERT_TRUE(waitFor([&] { return std::count(seen.begin(), seen.end(), 8) == 1; }));
  Application.processMessages();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 8), 1);
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(panel->wheelPending);
  EXPECT_DOUBLE_EQ(panel->wheelf, 1.0);
  // zoomed in by 1.44, then on to the next neat scale at or above
  EXPECT_DOUBLE_EQ(view().scale(), panel->neatScale().neatScale(scaleBefore / 1.44));
  EXPECT_LT(view().scale(), scaleBefore);
  double xd = 0, yd = 0;
  view().screenXYd(anchor.x, anchor.y, xd, yd);
  EXPECT_NEAR(xd, 100, 1.0);
  EXPECT_NEAR(yd, 80, 1.0);

  // a factor of exactly 1 keeps scale and centre, and still commits and redraws
  const double scale = view().scale(), centrex = view().centrex, centrey = view().centrey;
  seen.clear();
  draws = 0;
  notch(200, 150, true);
  notch(200, 150, false);
  ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back() == 8; }));
  EXPECT_EQ(view().scale(), scale);
  EXPECT_EQ(view().centrex, centrex);
  EXPECT_EQ(view().centrey, centrey);
  EXPECT_EQ(draws, 1);
}

// One notch alone moves the map by at least one neat scale each way, even where the wheel's
// factor falls short of the next neat scale below.
TEST_F(MapViewTest, EachSingleNotchMovesAtLeastOneNeatScale) {
  const struct {
    double from;
    bool in;
    double to;
  } cases[] = {{25000, true, 20000}, {20000, true, 12500}, {25000, false, 35000}, {10000, true, 8500},
               {10000, false, 12500}, {50000, true, 35000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.in ? " in" : " out"));
    view().setscale(c.from);
    panel->redraw();
    notch(200, 150, c.in);
    ASSERT_TRUE(waitFor([&] { return !panel->wheelPending; }));
    EXPECT_DOUBLE_EQ(view().scale(), c.to);
  }
}

TEST_F(MapViewTest, ZoomingOutWithoutSnapKeepsTheExactFactor) {
  panel->zoomSnap = false;
  const double mp = view().mp();
  move(50, 250);
  const xyrec anchor = world(50, 250);
  notch(50, 250, false);
  notch(50, 250, false);
  ASSERT_TRUE(waitFor([&] { return !panel->wheelPending; }));
  EXPECT_NEAR(view().mp(), mp * 1.44, 1e-9);
  double xd = 0, yd = 0;
  view().screenXYd(anchor.x, anchor.y, xd, yd);
  EXPECT_NEAR(xd, 50, 1.0);
  EXPECT_NEAR(yd, 250, 1.0);
}

TEST_F(MapViewTest, TheStatusBoxShowsItsTextInRed) {
  panel->redraw();
  panel->setStatus("right click to locate observer");
  EXPECT_EQ(panel->statusStr(), "right click to locate observer");
  panel->repaint();
  TDIBSection shot = Application.grab(panel.get());
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot.pixel(6, 6), RGB(180, 0, 0));
  panel->setStatus("");
  panel->repaint();
  shot = Application.grab(panel.get());
  EXPECT_EQ(shot.pixel(6, 6), clWhite);
}
