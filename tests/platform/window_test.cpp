#include "platform/p_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/r_base_control.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "platform/p_files.h"
#include "platform/p_qt.h"
#include "services/r_base.h"
static uint32_t getTickCountForTest() { return getTickCount(); }

namespace {
struct Seen {
  std::string where;
  uint32_t message;
  int x, y;
};

class Recorder : public TWinControl {
public:
  Recorder(TWinControl* parent, std::string name, std::vector<Seen>& log) : TWinControl(parent), name_(std::move(name)), log_(log) {}
  void wndProc(TMsg& msg) override {
    if (msg.message == WM_SIZE && !recordSizes) return;
    log_.push_back({name_, msg.message, loSigned(msg.lParam), hiSigned(msg.lParam)});
  }

  bool recordSizes = false;

private:
  std::string name_;
  std::vector<Seen>& log_;
};

// Hooks the application's message stream for the length of a test.
struct HookGuard {
  explicit HookGuard(std::function<void(TMsg&, bool&)> f) { Application.onMessage = std::move(f); }
  ~HookGuard() { Application.onMessage = nullptr; }
};
}  // namespace

TEST(Window, ClickReachesTheHookFirstThenTheControlWithItsOwnCoordinates) {
  std::vector<Seen> log;
  TForm form;
  form.setBounds(100, 100, 400, 300);
  Recorder child(&form, "child", log);
  child.setBounds(50, 60, 100, 80);
  form.show();
  Application.processMessages();
  HookGuard hook([&](TMsg& m, bool&) {
    if (m.hwnd == &child) log.push_back({"hook", m.message, loSigned(m.lParam), hiSigned(m.lParam)});
  });
  TPoint screen = child.clientToScreen(TPoint{10, 20});
  Application.simulateMouse(WM_LBUTTONDOWN, screen);
  Application.simulateMouse(WM_LBUTTONUP, screen);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].where, "hook");
  EXPECT_EQ(log[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(log[1].where, "child");
  EXPECT_EQ(log[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(log[1].x, 10);
  EXPECT_EQ(log[1].y, 20);
  EXPECT_EQ(log[3].message, WM_LBUTTONUP);
}

TEST(Window, HandledMessagesStopAtTheHook) {
  std::vector<Seen> log;
  TForm form;
  form.setBounds(0, 0, 200, 200);
  Recorder child(&form, "child", log);
  child.setBounds(0, 0, 200, 200);
  form.show();
  Application.processMessages();
  HookGuard hook([&](TMsg& m, bool& handled) { handled = m.message == WM_RBUTTONDOWN; });
  TPoint p = child.clientToScreen(TPoint{5, 5});
  Application.simulateMouse(WM_RBUTTONDOWN, p);
  Application.simulateMouse(WM_RBUTTONUP, p);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, WM_RBUTTONUP);
}

TEST(Window, ButtonHeldKeepsMovesOnTheControlItStartedOn) {
  std::vector<Seen> log;
  TForm form;
  form.setBounds(0, 0, 300, 100);
  Recorder a(&form, "a", log), b(&form, "b", log);
  a.setBounds(0, 0, 100, 100);
  b.setBounds(200, 0, 100, 100);
  form.show();
  Application.processMessages();
  Application.simulateMouse(WM_LBUTTONDOWN, a.clientToScreen({50, 50}));
  Application.simulateMouse(WM_MOUSEMOVE, b.clientToScreen({10, 10}));
  Application.simulateMouse(WM_LBUTTONUP, b.clientToScreen({10, 10}));
  Application.simulateMouse(WM_MOUSEMOVE, b.clientToScreen({11, 11}));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].where, "a");
  EXPECT_EQ(log[1].x, 210);   // a's coordinates, beyond its right edge
  EXPECT_EQ(log[2].where, "a");
  EXPECT_EQ(log[3].where, "b");
}

TEST(Window, AReleaseDroppedWhileLongWorkPollsStillLetsGoOfButtonAndCapture) {
  std::vector<Seen> log;
  TForm form;
  form.setBounds(0, 0, 300, 100);
  Recorder a(&form, "a", log), b(&form, "b", log);
  a.setBounds(0, 0, 100, 100);
  b.setBounds(200, 0, 100, 100);
  form.show();
  Application.processMessages();
  Application.simulateMouse(WM_LBUTTONDOWN, a.clientToScreen({50, 50}));
  ASSERT_EQ(Application.captureControl(), &a);
  // the release arrives while long work pumps input to look for Esc
  const uint32_t releaseNow = WM_USER + 77;
  TPoint overB = b.clientToScreen({10, 10});
  Application.onMessage = [&](TMsg& msg, bool& handled) {
    if (msg.message != releaseNow) return;
    handled = true;
    EXPECT_TRUE(Application.inInputPump());
    Application.simulateMouse(WM_LBUTTONUP, overB);
  };
  Application.postMessage(&form, releaseNow, 0, 0);
  Application.pumpInput();
  Application.onMessage = nullptr;
  EXPECT_EQ(log.size(), 1u);   // only the press: the release itself was dropped
  EXPECT_FALSE(Application.keyDown(VK_LBUTTON));
  EXPECT_EQ(Application.getAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  EXPECT_EQ(Application.captureControl(), nullptr);
  Application.simulateMouse(WM_MOUSEMOVE, b.clientToScreen({11, 11}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().where, "b");
  EXPECT_EQ(log.back().message, static_cast<uint32_t>(WM_MOUSEMOVE));
}

// Long work that pumps input for Esc gets only input: a resize the window system queued for
// the window and its wish to paint it wait, the window showing what it last painted, until
// the loop runs again, where the control takes its size and paints once.
TEST(Window, LongWorkPumpingInputGetsNoResizeNorPaintUntilItEnds) {
  TForm form;
  form.setBounds(0, 0, 300, 200);
  form.setColor(clWhite);
  std::vector<bool> sizes;   // for each resize: whether long work was pumping
  int paints = 0, paintsInWork = 0;
  form.onResize = [&](TWinControl*) { sizes.push_back(Application.inInputPump()); };
  form.onPaint = [&](TWinControl*, TCanvas&) {
    ++paints;
    paintsInWork += Application.inInputPump();
  };
  form.show();
  Application.processMessages();
  sizes.clear();
  const int painted = paints;
  ASSERT_GT(painted, 0);
  // the work runs: a resize and a paint are queued for the window, and the work polls
  QCoreApplication::postEvent(widgetOf(&form), new QResizeEvent(QSize(300, 200), QSize(280, 190)));
  form.invalidate();
  for (int i = 0; i < 3; ++i) Application.pumpInput();
  EXPECT_TRUE(sizes.empty());
  EXPECT_EQ(paintsInWork, 0);
  EXPECT_EQ(paints, painted);
  // the work has ended
  Application.processMessages();
  Application.processMessages();
  EXPECT_EQ(sizes, std::vector<bool>{false});
  EXPECT_GT(paints, painted);
  EXPECT_EQ(paintsInWork, 0);
}

// A close that comes while long work pumps input, from the window's close button or from the
// session's end (which asks every window to close): the form stays until the loop runs again,
// and then the form's own close runs once.
TEST(Window, ACloseDuringLongWorkWaitsForTheLoop) {
  for (bool sessionEnd : {false, true}) {
    SCOPED_TRACE(sessionEnd ? "session end" : "close button");
    TForm form;
    form.setBounds(0, 0, 300, 200);
    int closes = 0;
    bool closedInWork = false;
    form.onClose = [&](TForm*) {
      ++closes;
      closedInWork = closedInWork || Application.inInputPump();
    };
    form.show();
    Application.processMessages();
    if (sessionEnd) QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    else Application.simulateClose(&form);
    for (int i = 0; i < 3; ++i) Application.pumpInput();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(form.visible());
    EXPECT_TRUE(Application.closeWaiting());
    // the work has ended
    Application.processMessages();
    Application.processMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(closedInWork);
    EXPECT_FALSE(form.visible());
    EXPECT_FALSE(Application.closeWaiting());
  }
}

// A close that comes while a handler of the window runs a loop of its own (a dialog's modal
// loop, a turn of the message loop it asked for, a pop-up window's loop that runs while it is
// shown): the handler goes on with what the window holds once its loop ends, so the window
// closes only after that, once. At the session's end the dialog and the pop-up close at once,
// which ends their loops.
TEST(Window, ACloseDuringALoopInsideAHandlerWaitsForTheOutermostLoop) {
  enum Loop { turn, dialog, popup };
  struct Case {
    const char* name;
    bool sessionEnd;
    Loop loop;
  };
  for (const Case c : {Case{"close button, message loop turn", false, turn}, Case{"session end, message loop turn", true, turn},
                       Case{"close button, dialog", false, dialog}, Case{"session end, dialog", true, dialog},
                       Case{"session end, pop-up", true, popup}}) {
    SCOPED_TRACE(c.name);
    TForm form, inner;
    form.setBounds(0, 0, 300, 200);
    inner.setBounds(40, 40, 120, 80);
    int closes = 0;
    bool closedInHandler = false, handlerDone = false, stillOpenAfterLoop = false;
    TModalResult dialogResult = TModalResult::mrNone;
    form.onClose = [&](TForm*) {
      ++closes;
      closedInHandler = closedInHandler || !handlerDone;
    };
    form.show();
    Application.processMessages();
    TTimer closeNow;
    closeNow.setInterval(10);
    closeNow.onTimer = [&](TTimer* t) {
      t->setEnabled(false);
      if (c.sessionEnd) Application.simulateSessionEnd();
      else Application.simulateClose(&form);
      if (c.loop == dialog && !c.sessionEnd) {
        // the dialog's loop runs on for a while before the user answers it
        for (int i = 0; i < 3; ++i) Application.processMessages();
        inner.modalResult = TModalResult::mrOk;
      }
    };
    // the handler, run from the loop
    QTimer::singleShot(0, [&] {
      closeNow.setEnabled(true);
      const uint32_t start = getTickCount();
      if (c.loop == dialog) {
        dialogResult = inner.showModal();
      } else if (c.loop == popup) {
        inner.show();
        while (inner.visible() && getTickCount() - start < 5000) Application.waitMessages();
      } else {
        while (closeNow.enabled() && getTickCount() - start < 5000) Application.processMessages();
        for (int i = 0; i < 3; ++i) Application.processMessages();
      }
      stillOpenAfterLoop = form.visible() && closes == 0;
      handlerDone = true;
    });
    const uint32_t start = getTickCount();
    while ((!handlerDone || closes == 0) && getTickCount() - start < 8000) Application.processMessages();
    EXPECT_TRUE(handlerDone);
    EXPECT_TRUE(stillOpenAfterLoop);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(closedInHandler);
    EXPECT_FALSE(form.visible());
    EXPECT_FALSE(inner.visible());
    EXPECT_FALSE(Application.closeWaiting());
    if (c.loop == dialog) EXPECT_EQ(dialogResult, c.sessionEnd ? TModalResult::mrCancel : TModalResult::mrOk);
  }
}

TEST(Window, KeysAndWheelBecomeMessagesWithVirtualKeysAndScreenPoints) {
  std::vector<TMsg> seen;
  TForm form;
  form.setBounds(10, 10, 200, 200);
  form.show();
  form.setFocus();
  Application.processMessages();
  HookGuard hook([&](TMsg& m, bool&) { seen.push_back(m); });
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  Application.simulateKey(WM_KEYUP, VK_ESCAPE);
  Application.simulateWheel(form.clientToScreen({20, 30}), -120);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, WM_KEYDOWN);
  EXPECT_EQ(seen[0].wParam, static_cast<uint32_t>(VK_ESCAPE));
  EXPECT_EQ(seen[1].message, WM_KEYUP);
  const TMsg& w = seen.back();
  EXPECT_EQ(w.message, WM_MOUSEWHEEL);
  EXPECT_EQ(hiSigned(w.wParam), -120);
  TPoint s = form.clientToScreen({20, 30});
  EXPECT_EQ(loSigned(w.lParam), s.x);
  EXPECT_EQ(hiSigned(w.lParam), s.y);
  // the Esc press is remembered until its state is asked for
  EXPECT_EQ(Application.getAsyncKeyState(VK_ESCAPE) & 1, 1);
  EXPECT_EQ(Application.getAsyncKeyState(VK_ESCAPE) & 1, 0);
}

TEST(Window, ResizeIsReportedAsSizeMessage) {
  std::vector<Seen> log;
  TForm form;
  form.setBounds(0, 0, 300, 300);
  Recorder child(&form, "child", log);
  child.recordSizes = true;
  form.show();
  child.setBounds(0, 0, 120, 70);
  Application.processMessages();
  bool found = false;
  for (const auto& s : log)
    if (s.message == WM_SIZE && s.x == 120 && s.y == 70) found = true;
  EXPECT_TRUE(found);
}

TEST(Window, GrabShowsWhatTheControlsPainted) {
  TForm form;
  form.setBounds(0, 0, 100, 100);
  form.setColor(clWhite);
  TWinControl child(&form);
  child.setBounds(20, 20, 30, 30);
  child.setColor(clBlue);
  child.onPaint = [](TWinControl*, TCanvas& c) {
    c.brush.color = clRed;
    c.fillRect(TRect{0, 0, 5, 5});
  };
  form.show();
  Application.processMessages();
  TDIBSection shot = Application.grab(&form);
  ASSERT_EQ(shot.width(), 100);
  EXPECT_EQ(shot.pixel(5, 5), clWhite);
  EXPECT_EQ(shot.pixel(22, 22), clRed);
  EXPECT_EQ(shot.pixel(40, 40), clBlue);
}

TEST(Timer, FiresWithinTheLoopAndPostedMessagesPassTheHook) {
  TTimer timer;
  int fired = 0;
  timer.setInterval(10);
  timer.onTimer = [&](TTimer* t) {
    if (++fired == 3) {
      t->setEnabled(false);
      Application.postMessage(nullptr, WM_USER + 7, 1, 2);
    }
  };
  bool posted = false;
  HookGuard hook([&](TMsg& m, bool&) { posted |= m.message == WM_USER + 7 && m.wParam == 1 && m.lParam == 2; });
  timer.setEnabled(true);
  uint32_t start = getTickCountForTest();
  while ((fired < 3 || !posted) && getTickCountForTest() - start < 5000) Application.processMessages();
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(posted);
}

TEST(Timer, ExceptionInAHandlerReachesTheExceptionHandlerAndTheLoopGoesOn) {
  TTimer timer;
  timer.setInterval(5);
  std::string caught;
  Application.onException = [&](const std::exception& e) { caught = e.what(); };
  timer.onTimer = [&](TTimer* t) {
    t->setEnabled(false);
    throw std::runtime_error("boom");
  };
  timer.setEnabled(true);
  uint32_t start = getTickCountForTest();
  while (caught.empty() && getTickCountForTest() - start < 5000) Application.processMessages();
  Application.onException = nullptr;
  EXPECT_EQ(caught, "boom");
}

TEST(Window, TheModalFormIsTheInnermostOneWhoseLoopRuns) {
  TForm main, outer, inner;
  main.setBounds(0, 0, 300, 200);
  main.show();
  // the window system's active window is not asked: only the loops count
  EXPECT_EQ(Application.modalForm(), nullptr);
  std::vector<TForm*> seen;
  TModalResult innerResult = TModalResult::mrNone;
  TTimer step;
  step.setInterval(10);
  step.onTimer = [&](TTimer* t) {
    seen.push_back(Application.modalForm());
    if (seen.size() == 1) {
      t->setEnabled(false);
      // a second form opened from inside the first one's loop
      TTimer back;
      back.setInterval(10);
      back.onTimer = [&](TTimer* b) {
        b->setEnabled(false);
        seen.push_back(Application.modalForm());
        inner.modalResult = TModalResult::mrYes;
      };
      back.setEnabled(true);
      innerResult = inner.showModal();
      seen.push_back(Application.modalForm());
      t->setEnabled(true);
    } else {
      t->setEnabled(false);
      outer.close();
    }
  };
  step.setEnabled(true);
  EXPECT_EQ(outer.showModal(), TModalResult::mrCancel);
  EXPECT_EQ(innerResult, TModalResult::mrYes);
  EXPECT_EQ(seen, (std::vector<TForm*>{&outer, &inner, &outer, &outer}));
  EXPECT_EQ(Application.modalForm(), nullptr);
}

namespace {
// Ends a child whose modal loop is still running: the loop would otherwise wait for events
// that never come and the test would hang instead of failing.
extern "C" void modalLoopStillRuns(int) {
  static const char text[] = "the modal loop still ran 5 s after its form was freed\n";
  [[maybe_unused]] const ssize_t n = ::write(2, text, sizeof text - 1);
  std::_Exit(3);
}

// One loop whose form a handler of that loop frees; "" when it ended as it should.
std::string freeTheFormInsideItsLoop(TModalResult set) {
  auto form = std::make_unique<TForm>();
  form->setBounds(0, 0, 200, 100);
  const auto life = form->lifeline();
  TTimer free;
  free.setInterval(10);
  free.onTimer = [&](TTimer* t) {
    t->setEnabled(false);
    form->modalResult = set;
    form.reset();
  };
  free.setEnabled(true);
  TForm* raw = form.get();
  const TModalResult result = raw->showModal();
  const TModalResult expected = set == TModalResult::mrNone ? TModalResult::mrCancel : set;
  if (form || !life->freed) return "the form was not freed";
  if (result != expected) return "result " + std::to_string(int(result)) + ", not " + std::to_string(int(expected));
  if (Application.modalForm() != nullptr) return "the freed form is still the modal one";
  return "";
}
}  // namespace

TEST(Window, AFormFreedWhileItsModalLoopRunsEndsTheLoopUntouched) {
  // Freed by a handler of its own loop, with and without a result set before. Each runs in a
  // child process with an alarm: a loop that goes on reading the freed form ends the child
  // within seconds and fails the test (under the address sanitiser the read itself does).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (TModalResult set : {TModalResult::mrNone, TModalResult::mrOk}) {
    EXPECT_EXIT(
        {
          std::signal(SIGALRM, modalLoopStillRuns);
          ::alarm(5);
          const std::string fault = freeTheFormInsideItsLoop(set);
          ::alarm(0);
          if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
          std::_Exit(fault.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "result set before the form was freed: " << int(set);
  }
  TForm kept;
  EXPECT_FALSE(kept.lifeline()->freed);
}

// A child control is not freed with its parent: a control that makes children frees them. The
// value pop-outs of a side menu's items, with their edits, and the side bars with their tool
// strip, information panel, menus, scroller and items leave no window behind.
TEST(Window, ControlsThatMakeChildrenLeaveNoWidgetBehind) {
  const bool madeServices = !os;
  if (madeServices) os = std::make_unique<Tos>();
  TForm form;
  const qsizetype before = QApplication::allWidgets().size();
  {
    Tsidemenu menu(&form);
    menu.add("percent", 1)->setPercent(40);
    menu.add("number", 2)->setValueD(2.5);
    menu.add("text", 3)->setValueS("a");
    TvaluePopOut alone(&form);
    TsideBar bar(&form);
    bar.add("first");
    TsubSideBar sub(&form, nullptr);
    sub.add("item", 1);
    sub.addAtTop("top", 2);
    sub.deleteItem(1);
    EXPECT_GT(QApplication::allWidgets().size(), before);
  }
  EXPECT_EQ(QApplication::allWidgets().size(), before);
  if (madeServices) os.reset();
}

TEST(Window, InputForAStockDialogsWindowReachesItAndNotTheProgram) {
  // a stock file chooser lies over the program's window, as when it opens from the main window
  TForm main;
  main.setBounds(0, 0, 600, 400);
  main.show();
  QLineEdit name;
  name.setGeometry(100, 100, 200, 30);
  name.show();
  QPushButton cancel("Cancel");
  cancel.setGeometry(100, 200, 80, 30);
  cancel.show();
  Application.processMessages();
  std::vector<uint32_t> hooked;
  HookGuard hook([&](TMsg& m, bool&) { hooked.push_back(m.message); });
  bool cancelled = false;
  QObject::connect(&cancel, &QPushButton::clicked, [&] { cancelled = true; });
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent key(type, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&name, &key);
  }
  const QPointF inside(40, 15), screen = cancel.mapToGlobal(inside);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, inside, screen, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&cancel, &click);
  }
  EXPECT_EQ(name.text().toStdString(), "a");
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(hooked.empty()) << "the program's hook took " << hooked.size() << " messages";
  EXPECT_EQ(Application.captureControl(), nullptr);
}

// A hint is a tooltip window: no frame or title-bar buttons from the window manager, and showing
// it leaves the focus and the activation where they were.
TEST(Window, AHintIsAnUndecoratedWindowThatTakesNoFocus) {
  TForm form;
  form.setBounds(100, 100, 400, 300);
  form.show();
  form.setFocus();
  Application.processMessages();
  QWidget* active = QApplication::activeWindow();

  TQVhintWindow hint;
  QWidget* w = widgetOf(&hint);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowType(), Qt::ToolTip);
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);

  hint.ActivateHint(TRect{150, 150, 250, 170}, "shift bearing and tilt");
  Application.processMessages();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), active);
  EXPECT_FALSE(w->hasFocus());
}

// The click that ends a modal form ends there, whether the form closes on its press or on its
// release: neither its other half nor the second press of a double click reaches the control
// beneath the form. The next click, made after the pointer moved, does.
TEST(Window, TheClickThatEndsAModalFormReachesNothingBeneathIt) {
  for (uint32_t closer : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    SCOPED_TRACE(closer);
    std::vector<Seen> log;
    TForm main, box;
    main.setBounds(0, 0, 400, 300);
    Recorder beneath(&main, "beneath", log);
    beneath.setBounds(0, 0, 400, 300);
    main.show();
    box.setBounds(100, 100, 200, 100);
    struct Closer : Recorder {
      using Recorder::Recorder;
      void wndProc(TMsg& msg) override {
        Recorder::wndProc(msg);
        if (msg.message == closes) form->modalResult = TModalResult::mrOk;
      }
      uint32_t closes = 0;
      TForm* form = nullptr;
    } ok(&box, "ok", log);
    ok.setBounds(50, 30, 80, 30);
    ok.closes = closer;
    ok.form = &box;
    const TPoint at = ok.clientToScreen({40, 15});
    TTimer click;
    click.setInterval(10);
    click.onTimer = [&](TTimer* t) {
      t->setEnabled(false);
      Application.simulateMouse(WM_MOUSEMOVE, at);
      Application.simulateMouse(WM_LBUTTONDOWN, at);
      if (closer == WM_LBUTTONUP) Application.simulateMouse(WM_LBUTTONUP, at);
    };
    click.setEnabled(true);
    EXPECT_EQ(box.showModal(), TModalResult::mrOk);
    Application.processMessages();
    ASSERT_EQ(Application.controlAtPos(at), &beneath);
    if (closer == WM_LBUTTONDOWN) Application.simulateMouse(WM_LBUTTONUP, at);
    else {
      Application.simulateMouse(WM_LBUTTONDOWN, at);
      Application.simulateMouse(WM_LBUTTONDBLCLK, at);
      Application.simulateMouse(WM_LBUTTONUP, at);
    }
    std::vector<uint32_t> below;
    for (const Seen& s : log)
      if (s.where == "beneath" && s.message != WM_MOUSEMOVE) below.push_back(s.message);
    EXPECT_TRUE(below.empty());
    EXPECT_FALSE(Application.getAsyncKeyState(VK_LBUTTON) & 0x8000);
    EXPECT_EQ(Application.captureControl(), nullptr);
    // a click of its own after the pointer went elsewhere
    const TPoint later = beneath.clientToScreen({20, 20});
    Application.simulateMouse(WM_MOUSEMOVE, later);
    Application.simulateMouse(WM_LBUTTONDOWN, later);
    Application.simulateMouse(WM_LBUTTONUP, later);
    below.clear();
    for (const Seen& s : log)
      if (s.where == "beneath" && s.message != WM_MOUSEMOVE) below.push_back(s.message);
    EXPECT_EQ(below, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  }
}
