#include "controls/r_wait_win.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_wait.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
const TColor background = RGB(60, 80, 120);

// the window as shown once the painter has drawn a frame after the last change
TDIBSection shownFrame(TwaitWin* w) {
  uint32_t n = w->wt->framesDrawn();
  EXPECT_TRUE(w->wt->waitForFrame(n, 3000));
  w->repaint();
  return Application.grab(w);
}

int countPixels(const TDIBSection& bm, const TRect& r, const std::function<bool(TColor)>& test) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += test(bm.pixel(x, y));
  return n;
}
}  // namespace

class WaitTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    startServices();
    form = std::make_unique<TForm>();
    form->setBounds(0, 0, Application.screenWidth(), Application.screenHeight());
    form->show();
  }
  void TearDown() override {
    waitFree();
    simpleFree();
    Application.setMainForm(nullptr);
    form.reset();
    ServicesTest::TearDown();
  }
  std::unique_ptr<TForm> form;
};

TEST_F(WaitTest, NothingBeforeTheMainForm) {
  wait("Loading");
  wait(50);
  simpleWait();
  EXPECT_EQ(currentWaitWindow(), nullptr);
  EXPECT_EQ(currentSpinner(), nullptr);
}

TEST_F(WaitTest, SizesFollowCaptionSecondLineAndPercentage) {
  Application.setMainForm(form.get());
  wait("Loading");
  TwaitWin* w = currentWaitWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->width(), 200);
  EXPECT_EQ(w->height(), 40);
  EXPECT_FALSE(w->showPercent());
  EXPECT_TRUE(w->running());
  wait("Loading", "second line");
  EXPECT_EQ(currentWaitWindow()->height(), 48);
  wait("Loading", 10);
  EXPECT_GE(currentWaitWindow()->width(), 400);
  EXPECT_EQ(currentWaitWindow()->height(), 90);
  wait("");
  EXPECT_EQ(currentWaitWindow(), nullptr);

  // made and not started (no caption), it stands where it was made: 500 by 100 at the
  // screen's centre line and upper third, taken as the main form's client position
  form->setBounds(30, 20, Application.screenWidth() - 60, Application.screenHeight() - 40);
  wait("", 5);
  ASSERT_NE(currentWaitWindow(), nullptr);
  EXPECT_FALSE(currentWaitWindow()->running());
  EXPECT_EQ(currentWaitWindow()->left(), (Application.screenWidth() - 500) / 2);
  EXPECT_EQ(currentWaitWindow()->top(), (Application.screenHeight() - 100) / 3);
  EXPECT_EQ(currentWaitWindow()->width(), 500);
  waitFree();

  wait(20);                                     // no window: one is made
  ASSERT_NE(currentWaitWindow(), nullptr);
  EXPECT_EQ(currentWaitWindow()->caption(), "Processing");
  EXPECT_EQ(currentWaitWindow()->height(), 90);
}

TEST_F(WaitTest, PercentChangesRedrawOnlyOnWholeNumbers) {
  Application.setMainForm(form.get());
  wait("Loading", 50.9);
  TwaitWin* w = currentWaitWindow();
  wait(50.4);
  EXPECT_DOUBLE_EQ(w->percent(), 50.9);
  wait(51.0);
  EXPECT_DOUBLE_EQ(w->percent(), 51.0);
  wait(-1);
  EXPECT_DOUBLE_EQ(w->percent(), -1);
  EXPECT_EQ(w->wt->percent, 51.0);              // nothing new drawn
  // a forced refresh hands the painter the percentage it was not given, and leaves it running
  w->forceRefresh();
  EXPECT_EQ(w->wt->percent, -1.0);
  EXPECT_FALSE(w->wt->suspended());
  // paused, the painter stops between frames and the window says it is not running; resumed,
  // it draws again
  w->pause();
  EXPECT_FALSE(w->running());
  EXPECT_TRUE(w->wt->suspended());
  w->resume();
  EXPECT_TRUE(w->running());
  EXPECT_FALSE(w->wt->suspended());
  EXPECT_TRUE(w->wt->waitForFrame(w->wt->framesDrawn(), 3000));
  wait(3);
  EXPECT_EQ(w->wt->percent, 3.0);
  EXPECT_EQ(currentWaitWindow(), w);            // updates keep the window
}

TEST_F(WaitTest, CaptionAndBarAsShown) {
  Application.setMainForm(form.get());
  wait("Loading the project", 0);
  TwaitWin* w = currentWaitWindow();
  ASSERT_NE(w, nullptr);
  const int cw = w->width();
  TRect track{10, 50, cw - 10, 64};
  if (track.width() > 400) {
    track.right = cw / 2 + 200;
    track.left = track.right - 400;
  }
  auto isBlack = [](TColor c) { return c == clBlack; };
  // antialiased text and the animation are white or nearly so
  auto isWhite = [](TColor c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200; };
  auto isBar = [](TColor c) { return c == RGB(172, 200, 234); };

  TDIBSection at0 = shownFrame(w);
  ASSERT_EQ(at0.width(), cw);
  // the caption in white on the panel, the empty track in black
  EXPECT_GT(countPixels(at0, TRect{cw / 2 - 40, 6, cw / 2 + 40, 20}, isWhite), 20);
  EXPECT_EQ(at0.pixel(3, 3), background);
  EXPECT_EQ(countPixels(at0, track, isBlack), track.width() * track.height());
  // the number under the bar
  EXPECT_GT(countPixels(at0, TRect{cw / 2 - 15, 66, cw / 2 + 15, 82}, isWhite), 5);

  wait(50);
  TDIBSection at50 = shownFrame(w);
  TDIBSection at100;
  if (w->wt->withFrames) {
    // the running mouse stands half-way along the run, the track black before it
    int fw = w->wt->rat1.width();
    int frameRight = track.left + (track.width() + fw) / 2;
    EXPECT_GT(countPixels(at50, TRect{frameRight - fw, track.top, frameRight, track.bottom},
                          [](TColor c) { return c != clBlack; }),
              10);
    EXPECT_EQ(countPixels(at50, TRect{track.left, track.top, frameRight - fw - 1, track.bottom}, isBlack),
              (frameRight - fw - 1 - track.left) * track.height());
  } else {
    EXPECT_EQ(countPixels(at50, TRect{track.left, track.top, track.left + 200, track.bottom}, isBar), 200 * 14);
    EXPECT_EQ(countPixels(at50, TRect{track.left + 200, track.top, track.right, track.bottom}, isBlack), 200 * 14);
  }
  wait(100);
  at100 = shownFrame(w);
  wait(250);
  TDIBSection at250 = shownFrame(w);
  // limited to 100 before drawing: bar and number as at 100 %, and unlike at 50 %
  const TRect number{cw / 2 - 30, 66, cw / 2 + 30, 82};
  const TRect bar = track;
  for (const TRect& r : {number, bar}) {
    int same100 = 0, same50 = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        same100 += at250.pixel(x, y) == at100.pixel(x, y);
        same50 += at250.pixel(x, y) == at50.pixel(x, y);
      }
    EXPECT_EQ(same100, r.width() * r.height());
    EXPECT_LT(same50, r.width() * r.height());
  }
  if (!w->wt->withFrames) {
    EXPECT_EQ(countPixels(at250, track, isBar), track.width() * track.height());
  }
}

TEST_F(WaitTest, AJustStartedWindowShowsItsCaptionAndTrackBeforeThePainterDrawsAFrame) {
  Application.setMainForm(form.get());
  TwaitWin w(form.get());
  // a painter that never gets its turn, as on a loaded machine while the work runs on
  w.wt->terminate();
  w.setShowPercent(true);
  w.setcaption("regenerating basemap for 3D view");
  w.setpercent(0);
  TDIBSection shown = Application.grab(&w);
  const int cw = w.width();
  ASSERT_EQ(shown.width(), cw);
  auto isWhite = [](TColor c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200; };
  EXPECT_GT(countPixels(shown, TRect{cw / 2 - 60, 6, cw / 2 + 60, 20}, isWhite), 20);
  const int left = std::max(10, cw / 2 - 200);
  EXPECT_EQ(countPixels(shown, TRect{left, 50, left + 100, 64}, [](TColor c) { return c == clBlack; }), 100 * 14);
}

TEST_F(WaitTest, AbortHintStaysUnderTheCaptionUntilHidden) {
  Application.setMainForm(form.get());
  waitWithAbort("determining catchment", 0);
  TwaitWin* w = currentWaitWindow();
  wait(40);
  wait(41);
  TDIBSection shown = shownFrame(w);
  EXPECT_EQ(w->caption(), "determining catchment");
  EXPECT_EQ(w->wt->caption2, "Press \"Esc\" to abort");
  const int cw = w->width();
  EXPECT_GT(countPixels(shown, TRect{cw / 2 - 50, 24, cw / 2 + 50, 38}, [](TColor c) { return c != background; }), 20);
  waitHide();
  EXPECT_EQ(currentWaitWindow(), nullptr);
  wait("next", 5);
  EXPECT_TRUE(currentWaitWindow()->wt->caption2.empty());
}

TEST_F(WaitTest, SpinnerStepsAroundItsGridAndIsMadeOnce) {
  simpleFree();                                 // none: nothing happens
  Application.setMainForm(form.get());
  simpleWait(form.get(), 100, 80);
  TwaitWin2* s = currentSpinner();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->boundsRect(), (TRect{88, 68, 113, 93}));
  simpleWait(form.get(), 10, 10);
  EXPECT_EQ(currentSpinner(), s);
  // consecutive frames put the white square in neighbouring cells of the border
  TDIBSection a, b;
  uint32_t na = 0, nb = 0;
  ASSERT_TRUE(s->wt->waitForFrame(0, 3000));
  ASSERT_TRUE(s->wt->latestFrame(a, na));
  ASSERT_TRUE(s->wt->waitForFrame(na, 3000));
  ASSERT_TRUE(s->wt->latestFrame(b, nb));
  auto cellOf = [](const TDIBSection& f) {
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        if (f.pixel(6 + 6 * col, 6 + 6 * row) == clWhite) return row * 3 + col;
    return -1;
  };
  const int order[8] = {0, 1, 2, 5, 8, 7, 6, 3};
  int ia = -1, ib = -1;
  for (int i = 0; i < 8; ++i) {
    if (order[i] == cellOf(a)) ia = i;
    if (order[i] == cellOf(b)) ib = i;
  }
  ASSERT_GE(ia, 0);
  ASSERT_GE(ib, 0);
  EXPECT_EQ(ib, (ia + static_cast<int>(nb - na)) % 8);
  EXPECT_EQ(a.pixel(0, 0), RGB(220, 220, 220));
  EXPECT_EQ(cellOf(a) == 4, false);             // never the middle
  simpleFree();
  EXPECT_EQ(currentSpinner(), nullptr);
}

TEST_F(WaitTest, ThePainterAsksForInputToBeTakenEveryTenthFrameAndTheWindowTakesProgress) {
  Application.setMainForm(form.get());
  wait("Loading", 5);
  TwaitWin* w = currentWaitWindow();
  ASSERT_NE(w, nullptr);
  // the window's WM_USER are counted on their way through the message hook
  int asked = 0;
  auto hook = Application.onMessage;
  Application.onMessage = [&](TMsg& msg, bool& handled) {
    if (msg.hwnd == w && msg.message == WM_USER) ++asked;
    if (hook) hook(msg, handled);
  };
  ASSERT_TRUE(w->wt->waitForFrame(11, 10000));
  Application.processMessages();
  Application.onMessage = hook;
  EXPECT_GE(asked, 1);
  // the window's progress relay, published while it lives
  ASSERT_TRUE(waitNotify);
  TqvObject reader;
  reader.setpercent(42);
  waitNotify(&reader);
  EXPECT_DOUBLE_EQ(w->percent(), 42);
  waitFree();
  EXPECT_FALSE(waitNotify);
}
