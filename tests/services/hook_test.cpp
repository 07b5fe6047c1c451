#include "controls/r_base_control.h"
#include "platform/p_canvas.h"
#include "platform/p_defer.h"
#include "platform/p_edit.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_base_delay.h"
#include "services/r_base_yo.h"
#include "services_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
struct Event {
  TQVcontrol* control;
  int code, x, y, param;
  bool operator==(const Event&) const = default;
};

// a window with two of the program's controls side by side, recording what reaches them
struct TwoControls {
  TForm form;
  TQVcontrol a{&form}, b{&form};
  std::vector<Event> events;
  TwoControls() {
    form.setBounds(100, 100, 300, 200);
    a.setBounds(0, 0, 150, 200);
    b.setBounds(150, 0, 150, 200);
    for (TQVcontrol* c : {&a, &b})
      c->onMouseEvent = [this](TObject* s) {
        auto* c = static_cast<TQVcontrol*>(s);
        events.push_back(Event{c, c->mouseEvent, c->mousex, c->mousey, c->mouseParam});
      };
    form.show();
    Application.processMessages();
    events.clear();   // the sizes given when the window was shown
  }
  TPoint at(TQVcontrol& c, int x, int y) { return c.clientToScreen(TPoint{x, y}); }
};

void waitFor(const std::function<bool()>& done, int ms = 2000) {
  uint32_t start = getTickCount();
  while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
}
}  // namespace

TEST_F(ServicesTest, InputBecomesEventCodesOfTheControlUnderThePointer) {
  os = std::make_unique<Tos>();
  TwoControls w;
  Application.simulateMouse(WM_MOUSEMOVE, w.at(w.a, 10, 20));
  Application.simulateMouse(WM_MOUSEMOVE, w.at(w.b, 5, 7));
  // code 7 comes before the new position is written: the control still holds its size
  std::vector<Event> expected = {{&w.a, 7, 150, 200, 0}, {&w.a, 1, 10, 20, 0}, {&w.a, 6, 10, 20, 0},
                                 {&w.b, 7, 150, 200, 0}, {&w.b, 1, 5, 7, 0}};
  EXPECT_EQ(w.events, expected);

  w.events.clear();
  Application.simulateMouse(WM_LBUTTONDOWN, w.at(w.b, 6, 8));
  Application.simulateMouse(WM_LBUTTONUP, w.at(w.b, 6, 8));
  Application.simulateMouse(WM_RBUTTONDOWN, w.at(w.b, 6, 8));
  Application.simulateMouse(WM_RBUTTONUP, w.at(w.b, 6, 8));
  ASSERT_EQ(w.events.size(), 4u);
  EXPECT_EQ(w.events[0].code, 2);
  EXPECT_EQ(w.events[1].code, 3);
  EXPECT_EQ(w.events[2].code, 4);
  EXPECT_EQ(w.events[3].code, 5);

  // a release taken away for a window once: the press reaches it, the next release does not
  w.events.clear();
  os->absorbMouseUp(&w.b);
  for (int n = 0; n < 2; ++n) {
    Application.simulateMouse(WM_LBUTTONDOWN, w.at(w.b, 6, 8));
    Application.simulateMouse(WM_LBUTTONUP, w.at(w.b, 6, 8));
    // the release taken away leaves no trace as the last message
    EXPECT_EQ(os->lastWindowsMessage, n == 0 ? WM_LBUTTONDOWN : WM_LBUTTONUP) << n;
  }
  ASSERT_EQ(w.events.size(), 3u);
  EXPECT_EQ(w.events[0].code, 2);
  EXPECT_EQ(w.events[1].code, 2);
  EXPECT_EQ(w.events[2].code, 3);

  // a control's point on the screen; without a window the point stays
  int32_t sx = 6, sy = 8;
  os->toScreen(&w.b, sx, sy);
  EXPECT_EQ(TPoint(sx, sy), w.at(w.b, 6, 8));
  os->toScreen(nullptr, sx, sy);
  EXPECT_EQ(TPoint(sx, sy), w.at(w.b, 6, 8));

  // keys go to the control under the pointer, whatever has the focus
  w.events.clear();
  w.a.setFocus();
  Application.simulateKey(WM_KEYDOWN, 'Q');
  Application.simulateKey(WM_KEYUP, 'Q');
  ASSERT_EQ(w.events.size(), 2u);
  EXPECT_EQ(w.events[0], (Event{&w.b, 10, 6, 8, 'Q'}));
  EXPECT_EQ(w.events[1], (Event{&w.b, 9, 6, 8, 'Q'}));

  // the wheel goes to the control under the wheel's screen point, with screen coordinates
  w.events.clear();
  TPoint overA = w.at(w.a, 30, 40);
  Application.simulateWheel(overA, WHEEL_DELTA);
  Application.simulateWheel(overA, -WHEEL_DELTA);
  ASSERT_EQ(w.events.size(), 2u);
  EXPECT_EQ(w.events[0], (Event{&w.a, 8, overA.x, overA.y, 1}));
  EXPECT_EQ(w.events[1].param, 0);
  EXPECT_EQ(os->wheelPos, overA);
  bool wheel2 = false;
  w.a.onMouseWheel2 = [&](TObject* s) { wheel2 = s == &w.a; };
  w.events.clear();
  Application.simulateWheel(overA, WHEEL_DELTA);
  EXPECT_TRUE(wheel2);
  EXPECT_TRUE(w.events.empty());

  // arrows outside edit boxes are the program's own, and still reach the control as codes
  int arrows = 0;
  os->onArrowKey = [&](TObject*) { ++arrows; };
  w.events.clear();
  Application.simulateKey(WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(arrows, 1);
  EXPECT_EQ(os->arrowCode, VK_LEFT);
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_EQ(w.events[0].code, 10);
  Application.simulateKey(WM_KEYUP, VK_LEFT);
}

TEST_F(ServicesTest, AnEditIsActiveOnlyWhileItHasTheFocus) {
  os = std::make_unique<Tos>();
  TForm form;
  form.setBounds(0, 0, 300, 200);
  TEditControl edit(&form, false);
  edit.setBounds(10, 10, 100, 22);
  TWinControl plain(&form);
  plain.setBounds(10, 50, 100, 22);
  form.show();
  Application.processMessages();
  edit.setFocus();
  Application.processMessages();
  EXPECT_TRUE(os->isEditActive());
  plain.setFocus();
  Application.processMessages();
  EXPECT_FALSE(os->isEditActive());

  // each modifier reads as down from its press to its release, and no other with it
  struct Modifier {
    int vk;
    bool (Tos::*down)();
  } modifiers[] = {{VK_SHIFT, &Tos::isShiftKeyDown}, {VK_CONTROL, &Tos::isControlKeyDown}, {VK_MENU, &Tos::isAltKeyDown}};
  for (const Modifier& held : modifiers) {
    Application.simulateKey(WM_KEYDOWN, held.vk);
    for (const Modifier& m : modifiers) EXPECT_EQ((os.get()->*m.down)(), m.vk == held.vk) << held.vk << " " << m.vk;
    EXPECT_TRUE((os.get()->*held.down)()) << "asking does not release it";
    Application.simulateKey(WM_KEYUP, held.vk);
    EXPECT_FALSE((os.get()->*held.down)()) << held.vk;
  }
  form.hide();
}

TEST_F(ServicesTest, SizingEndsWithTheNextButtonRelease) {
  os = std::make_unique<Tos>();
  TwoControls w;
  w.events.clear();
  bool handled = false;
  TMsg sizing{&w.b, WM_SIZING, 2, 0, 0, {}};
  TMsg up{&w.b, WM_LBUTTONUP, 0, makeLParam(3, 4), 0, {}};
  TMsg size{&w.b, WM_SIZE, 0, makeLParam(160, 90), 0, {}};
  os->priorWin = &w.b;
  os->MsgHandler(sizing, handled);
  os->MsgHandler(up, handled);
  os->MsgHandler(up, handled);
  os->MsgHandler(size, handled);
  std::vector<Event> expected = {{&w.b, 12, 150, 200, 2}, {&w.b, 3, 3, 4, 2}, {&w.b, 13, 3, 4, 2},
                                 {&w.b, 3, 3, 4, 2},  {&w.b, 11, 160, 90, 0}};
  EXPECT_EQ(w.events, expected);
  EXPECT_EQ(os->lastWindowsMessage, WM_SIZE);

  // a control without a handler takes every event into its fields and is called for none;
  // its sizing, too, ends with the next button release, wherever that goes
  TQVcontrol quiet(&w.form);
  quiet.mouseEvent = quiet.mouseParam = -1;
  w.events.clear();
  struct Case {
    TMsg msg;
    Event after;
  } table[] = {
      {{&quiet, WM_MOUSEMOVE, 0, makeLParam(-3, 9), 0, {}}, {&quiet, 1, -3, 9, -1}},
      {{&quiet, WM_KEYDOWN, 'Q', 0, 0, {}}, {&quiet, 10, -3, 9, 'Q'}},
      {{&quiet, WM_KEYUP, 'R', 0, 0, {}}, {&quiet, 9, -3, 9, 'R'}},
      {{&quiet, WM_SIZE, 1, makeLParam(40, 30), 0, {}}, {&quiet, 11, 40, 30, 1}},
      {{&quiet, WM_SIZING, 6, 0, 0, {}}, {&quiet, 12, 40, 30, 6}},
  };
  for (Case& k : table) {
    os->MsgHandler(k.msg, handled);
    EXPECT_EQ((Event{&quiet, quiet.mouseEvent, quiet.mousex, quiet.mousey, quiet.mouseParam}), k.after)
        << k.msg.message;
  }
  // the pointer left b for quiet: b's leave is the only call
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_EQ(w.events[0].code, 6);
  EXPECT_EQ(os->priorWin, &quiet);
  w.events.clear();
  os->priorWin = &w.b;
  os->MsgHandler(up, handled);
  expected = {{&w.b, 3, 3, 4, 0}, {&w.b, 13, 3, 4, 0}};   // b's parameter still that of its size
  EXPECT_EQ(w.events, expected);
}

TEST_F(ServicesTest, AControlClosedByItsOwnReleaseGetsNoEndOfSizing) {
  os = std::make_unique<Tos>();
  TForm form;
  auto* c = new TQVcontrol(&form);
  std::vector<int> codes;
  c->onMouseEvent = [&](TObject* s) {
    auto* own = static_cast<TQVcontrol*>(s);
    codes.push_back(own->mouseEvent);
    if (own->mouseEvent == 3) delete own;
  };
  bool handled = false;
  TMsg sizing{c, WM_SIZING, 2, 0, 0, {}};
  TMsg up{c, WM_LBUTTONUP, 0, makeLParam(3, 4), 0, {}};
  os->priorWin = c;
  os->MsgHandler(sizing, handled);
  os->MsgHandler(up, handled);
  EXPECT_EQ(codes, (std::vector<int>{12, 3}));

  // a point of no window stays where it was
  int32_t x = 5, y = 6;
  os->toScreen(nullptr, x, y);
  EXPECT_EQ(x * 10 + y, 56);
}

TEST_F(ServicesTest, EscSetsTheAbortFlagUntilItIsCleared) {
  os = std::make_unique<Tos>();
  TwoControls w;
  os->setabort(false);
  EXPECT_FALSE(os->getabort());
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  Application.simulateKey(WM_KEYUP, VK_ESCAPE);
  EXPECT_TRUE(os->getabort());
  EXPECT_TRUE(os->abort());
  os->setabort(false);
  EXPECT_FALSE(os->getabort());
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  os->setabort(false);          // held down: the flag stays set
  EXPECT_TRUE(os->getabort());
  Application.simulateKey(WM_KEYUP, VK_ESCAPE);
  os->setabort(false);
  EXPECT_TRUE(os->checkmenu());   // the first call compares with 0
  os->menuTickcount = getTickCount();
  EXPECT_FALSE(os->checkmenu());
  os->menuTickcount = getTickCount() - 250;
  EXPECT_TRUE(os->checkmenu());
}

namespace {
// a window that answers to a given class name and counts the right-button releases it gets
struct NamedWindow : TWinControl {
  const char* name;
  int rightUps = 0;
  NamedWindow(TWinControl* parent, const char* n) : TWinControl(parent), name(n) {}
  const char* className() const override { return name; }
  void wndProc(TMsg& msg) override {
    if (msg.message == WM_RBUTTONUP) ++rightUps;
    TWinControl::wndProc(msg);
  }
};
}  // namespace

TEST_F(ServicesTest, ARightReleaseInAComboListGoesToTheComboTwoLevelsAbove) {
  os = std::make_unique<Tos>();
  struct Case {
    const char* outer;   // the class two levels above the control just over the list
    int y;               // where the release lands in the list
    bool forwarded;
  };
  for (const Case& k : {Case{"TcomboBox", 5, true}, Case{"Tpanel", 5, false}, Case{"TcomboBox", 0, false}}) {
    TForm form;
    form.setBounds(100, 100, 300, 200);
    NamedWindow outer(&form, k.outer), middle(&outer, "TWinControl"), inner(&middle, "Tedit");
    NamedWindow list(&form, "ComboLBox");
    outer.setBounds(10, 10, 200, 24);
    middle.setBounds(0, 0, 200, 24);
    inner.setBounds(0, 0, 200, 24);
    list.setBounds(10, 34, 200, 100);
    form.show();
    Application.processMessages();
    Application.simulateMouse(WM_RBUTTONUP, list.clientToScreen(TPoint{20, k.y}));
    Application.processMessages();
    EXPECT_EQ(outer.rightUps, k.forwarded ? 1 : 0) << k.outer << " " << k.y;
    EXPECT_EQ(list.rightUps, k.forwarded ? 0 : 1) << k.outer << " " << k.y;
  }
}

TEST_F(ServicesTest, ADelayedEventFiresOnceAndFreesItself) {
  startServices();
  int calls = 0;
  TObject* got = nullptr;
  uint32_t start = getTickCount(), at = 0;
  os->delay(50, [&](TObject* s) {
    ++calls;
    got = s;
    at = getTickCount();
    EXPECT_NE(dynamic_cast<TDelayedEvent*>(s), nullptr);
  });
  EXPECT_TRUE(delayActive);
  waitFor([&] { return calls > 0; });
  EXPECT_FALSE(delayActive);
  waitFor([] { return false; }, 100);   // held: it fires once
  EXPECT_EQ(calls, 1);
  EXPECT_GE(at - start, 50u);
  EXPECT_NE(got, nullptr);

  TqvObject me;
  TObject* passed = nullptr;
  os->delay(10, [&](TObject* s) { passed = s; }, &me, "tab shown");
  waitFor([&] { return passed != nullptr; });
  EXPECT_EQ(passed, &me);

  // an event whose sender has gone does not run
  bool ranForGone = false;
  {
    auto gone = std::make_unique<TqvObject>();
    os->delay(10, [&](TObject*) { ranForGone = true; }, gone.get(), "gone");
  }
  bool after = false;
  os->delay(40, [&](TObject*) { after = true; });
  waitFor([&] { return after; });
  EXPECT_FALSE(ranForGone);

  // a failing event is logged; the program goes on and later events still run
  os->delay(10, [](TObject*) { throw std::runtime_error("broken"); }, "bad");
  bool later = false;
  os->delay(40, [&](TObject*) { later = true; });
  waitFor([&] { return later; });
  EXPECT_TRUE(later);
  std::string logText;
  readFileBytes(os->configdir() + "log/log.txt", logText);
  EXPECT_NE(logText.find("r_base.TDelayedEvent.TdelayedEvent trigger event TqvObject key=tab shown"), std::string::npos);
  EXPECT_NE(logText.find("TdelayedEvent failed no sender key=bad"), std::string::npos);
  // each event is logged when made, when it fires and when its work is over, in that order
  const size_t shownAt = logText.find("TdelayedEvent trigger event TqvObject key=tab shown");
  ASSERT_NE(shownAt, std::string::npos);
  const size_t madeAt = logText.rfind("TdelayedEvent create", shownAt);
  const size_t overAt = logText.find("TdelayedEvent event over", shownAt);
  EXPECT_NE(madeAt, std::string::npos);
  EXPECT_NE(overAt, std::string::npos);
  EXPECT_EQ(logText.find("TdelayedEvent trigger event", shownAt + 1), logText.find("TdelayedEvent trigger event", overAt))
      << "the work is over before the next event fires";
  EXPECT_EQ(os->getProc(), "");

  // restarting counts the whole interval again from the restart. Nothing is pumped between
  // making d and restarting it, so d cannot have fired (and freed itself) in between, however
  // slow the machine; the due ticks say what each start promised.
  int fired = 0;
  uint32_t firedAt = 0;
  TDelayedEvent* d = TDelayedEvent::create(1000, [&](TObject*) {
    ++fired;
    firedAt = getTickCount();
  });
  const uint32_t firstDue = d->dueAt();
  uint32_t r = getTickCount();
  while (getTickCount() == r) {
  }   // the clock moves on, so the restart's interval ends later than the first
  r = getTickCount();
  d->restart();
  const uint32_t due = d->dueAt();
  EXPECT_GE(due - r, 1000u) << "the restart did not count the whole interval again";
  EXPECT_GT(static_cast<int32_t>(due - firstDue), 0);
  // one flag for all: the first to fire clears it while others still wait (one far off here)
  bool quick = false;
  os->delay(10, [&](TObject*) { quick = true; });
  os->delay(600000, [](TObject*) {}, "far off");
  waitFor([&] { return quick; }, 5000);
  EXPECT_TRUE(quick);
  EXPECT_FALSE(delayActive);
  waitFor([&] { return fired > 0; }, 10000);
  ASSERT_EQ(fired, 1);
  EXPECT_GE(static_cast<int32_t>(firedAt - due), 0) << "fired before its restarted interval";

  // the busy wait lets no message through: an event already due waits for the loop
  bool ran = false;
  os->delay(1, [&](TObject*) { ran = true; });
  const uint32_t ranDue = TDelayedEvent::pending().back()->dueAt();
  const uint32_t b = getTickCount();
  os->delay(20u);
  EXPECT_GE(getTickCount() - b, 20u);
  EXPECT_GE(static_cast<int32_t>(getTickCount() - ranDue), 0) << "the event is due";
  EXPECT_FALSE(ran);
  waitFor([&] { return ran; });
  EXPECT_TRUE(ran);
}

// Each event frees itself when it fires; those still waiting when the services end are
// dropped unfired and freed with them.
TEST_F(ServicesTest, EventsStillWaitingWhenTheServicesEndAreDroppedUnfired) {
  startServices();
  const size_t before = TDelayedEvent::pendingCount();
  bool fired = false;
  os->delay(60000, [&](TObject*) { fired = true; });
  os->delay(60000, [&](TObject*) { fired = true; }, "second");
  ASSERT_EQ(TDelayedEvent::pendingCount(), before + 2);
  finalizeServices();
  EXPECT_EQ(TDelayedEvent::pendingCount(), 0u);
  waitFor([] { return false; }, 50);   // held: nothing fires
  EXPECT_FALSE(fired);
}

namespace {
struct CountsFrees {
  explicit CountsFrees(int& n) : frees(n) {}
  ~CountsFrees() { ++frees; }
  int& frees;
};
}  // namespace

// A freeing posted for the loop (a timer that cannot free itself in its own event, as a fired
// delayed event's) is done once when the loop reaches it, and still done when the program
// ends before the loop does.
TEST_F(ServicesTest, AFreeingPostedForTheLoopIsDoneOnceEvenWhenTheProgramEndsFirst) {
  int frees = 0;
  postDelete(new CountsFrees(frees));
  EXPECT_EQ(frees, 0) << "freed before the current event was over";
  waitFor([&] { return frees > 0; }, 5000);
  waitFor([] { return false; }, 20);
  EXPECT_EQ(frees, 1);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int ended = 0;
        postDelete(new CountsFrees(ended));
        Application.finalize();
        std::_Exit(ended == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

namespace {
// lets what it holds go a while after itself, as a strip lets its last menu go
struct FreesItsPartLater {
  explicit FreesItsPartLater(int& n) : part(std::make_unique<CountsFrees>(n)) {}
  ~FreesItsPartLater() {
    if (os) os->unassign(part, 500);
  }
  std::unique_ptr<CountsFrees> part;
};
}  // namespace

// An object given to unassign with a delay goes once its timer fires, once. One whose timer
// has not fired when the services end is freed then, once (with what its freeing gives to be
// freed later), and not again afterwards.
TEST_F(ServicesTest, ObjectsFreedLaterAreFreedOnceAndAtTheLatestWhenTheServicesEnd) {
  startServices();
  int soon = 0, late = 0, part = 0;
  auto a = std::make_unique<CountsFrees>(soon);
  EXPECT_TRUE(os->unassign(a, 1));
  EXPECT_EQ(a, nullptr) << "the variable is cleared at once";
  EXPECT_EQ(soon, 0) << "freed before its timer";
  waitFor([&] { return soon > 0; }, 5000);
  EXPECT_EQ(soon, 1);
  // a delay of 0 frees as soon as the loop runs (a timer of interval 0 would never fire)
  int now = 0;
  auto d = std::make_unique<CountsFrees>(now);
  os->unassign(d, 0);
  waitFor([&] { return now > 0; }, 5000);
  EXPECT_EQ(now, 1);

  auto b = std::make_unique<CountsFrees>(late);
  os->unassign(b, 60000);
  auto c = std::make_unique<FreesItsPartLater>(part);
  os->unassign(c, 60000);
  waitFor([] { return false; }, 20);
  EXPECT_EQ(late + part, 0);
  finalizeServices();
  EXPECT_EQ(late, 1) << "an object waiting to be freed outlived the services";
  EXPECT_EQ(part, 1);
  waitFor([] { return false; }, 50);
  EXPECT_EQ(soon, 1);
  EXPECT_EQ(late, 1);
  EXPECT_EQ(part, 1);
}

TEST_F(ServicesTest, MessageBoxesShowTheirTextsAndAnswer) {
  os = std::make_unique<Tos>();
  struct Shown {
    std::string text, cap1, cap2;
    TColor colour;
    bool system;
    TRect box2;
  };
  std::vector<Shown> shown;
  int answer = 1;
  onMessageBox = [&](Tyo* box, const std::string& text) {
    if (box) shown.push_back({text, box->cap1, box->cap2, box->colour, false, box->box2});
    else shown.push_back({text, "", "", 0, true, TRect{}});
    return answer;
  };
  yo("Saved");
  EXPECT_TRUE(confirm("Replace the file?", 10, 10));
  answer = 7;
  EXPECT_FALSE(confirm("Replace the file?", 10, 10));
  answer = 2;
  Application.setClipboardText("");
  const TRect confined{0, 0, 50, 50};
  Application.clipCursor(&confined);
  errmsg("could not read x.shp");
  EXPECT_FALSE(Application.cursorClipped()) << "the error box lets the pointer go";
  YoNumbers("x", 1.5, 2);
  winYo("plain");
  onMessageBox = nullptr;
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].text, "Saved");
  EXPECT_EQ(shown[0].cap1, "OK");
  EXPECT_EQ(shown[0].colour, RGB(0, 0, 128));
  EXPECT_EQ(shown[1].cap1, "Yes");
  EXPECT_EQ(shown[1].cap2, "No");
  EXPECT_EQ(shown[1].colour, RGB(0, 128, 0));
  EXPECT_EQ(shown[3].cap2, "copy to clipboard");
  // the copy button, captioned after the text was laid out, still has a box to click
  EXPECT_GT(shown[3].box2.width(), 0);
  EXPECT_GT(shown[3].box2.height(), 0);
  EXPECT_EQ(shown[3].colour, RGB(128, 0, 0));
  EXPECT_EQ(Application.clipboardText(), "could not read x.shp");
  EXPECT_EQ(shown[4].text, "x\r1.5\r2");
  EXPECT_TRUE(shown[5].system);
  EXPECT_EQ(st(0.000000000001), "0.0000000000");
  EXPECT_EQ(st(2.5), "2.5");
}

TEST_F(ServicesTest, NumbersForCheckingAndTheTracingCaption) {
  os = std::make_unique<Tos>();
  std::vector<std::string> shown;
  onMessageBox = [&](Tyo*, const std::string& text) {
    shown.push_back(text);
    return 1;
  };
  YoNumbers("a", 1);
  YoNumbers("b", 1, 2, 3);
  YoNumbers("c", 1, 2, 3, 4);
  YoNumbers("d", 1, 2, 3, 4, 5, 6.25);
  YoNumbers("", 7);   // an empty text is still the first line
  Numbers(0.5);
  Numbers(1, 2);
  Numbers(1, 2, 3);
  Numbers(1, 2, 3, 4, 5, 6, 7, 8);
  onMessageBox = nullptr;
  const std::vector<std::string> want = {"a\r1", "b\r1\r2\r3", "c\r1\r2\r3\r4", "d\r1\r2\r3\r4\r5\r6.25", "\r7",
                                         "0.5",  "1\r2",       "1\r2\r3",         "1\r2\r3\r4\r5\r6\r7\r8"};
  EXPECT_EQ(shown, want);

  // the tracing text goes into the main window's caption behind the milliseconds
  TForm form;
  form.setCaption("Silvanta 3");
  Application.setMainForm(&form);
  appcap("linking polygons");
  Application.setMainForm(nullptr);
  const std::string cap = form.caption();
  const size_t gap = cap.find("  ");
  ASSERT_NE(gap, std::string::npos) << cap;
  EXPECT_EQ(cap.substr(gap + 2), "linking polygons");
  EXPECT_TRUE(gap >= 1 && gap <= 3 && cap.find_first_not_of("0123456789") == gap) << cap;

  // the last system error as words, without a trailing full stop or line end
  errno = 0;
  EXPECT_EQ(LastErrorMessage(), "");
  ASSERT_FALSE(fileExists("/nonexistent-folder/x"));
  ASSERT_EQ(std::fopen("/nonexistent-folder/x", "rb"), nullptr);
  std::string expected = std::strerror(ENOENT);
  while (!expected.empty() && (expected.back() == '.' || static_cast<unsigned char>(expected.back()) < 33)) expected.pop_back();
  EXPECT_EQ(LastErrorMessage(), expected);
  EXPECT_FALSE(expected.empty());
}

// The message is written at the box's size (at least 11 points); the button captions at the
// program's default size, so "OK" on its button stands lower than the same word in the message.
TEST_F(ServicesTest, TheBoxWritesItsButtonCaptionsAtTheDefaultSize) {
  os = std::make_unique<Tos>();
  os->fffontMagnification = 1;
  Tyo box;
  box.colour = RGB(0, 0, 128);
  box.fontcolour = clWhite;
  box.setcaption("OK");
  ASSERT_LT(os->fontsize(), box.fontsize()) << "the default size is below the box's";
  TDIBSection bm(box.width(), box.height());
  box.paint(bm.canvas());
  auto inkRows = [&](const TRect& r) {
    int rows = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      bool ink = false;
      for (int x = r.left; x < r.right && !ink; ++x) ink = GetRValue(bm.pixel(x, y)) > 128;
      rows += ink;
    }
    return rows;
  };
  const int message = inkRows(box.lab.bounds);
  const int button = inkRows(TRect{box.box1.left + 1, box.box1.top + 1, box.box1.right - 1, box.box1.bottom - 1});
  EXPECT_GT(button, 3);
  EXPECT_LT(button, message);
}

TEST_F(ServicesTest, TheBoxClosesByButtonRightClickOrKey) {
  os = std::make_unique<Tos>();
  os->fffontMagnification = 1;
  Tyo box;
  box.cap2 = "No";
  box.setcaption("word");
  EXPECT_EQ(box.width(), os->gp(252));
  ASSERT_EQ(box.lab.lines.size(), 1u);
  // the least label width is 120 design pixels, scaled as every other size of the box
  os->fffontMagnification = 1.5;
  box.labelwidth = 50;
  box.setcaption("word");
  EXPECT_EQ(box.width(), os->gp(120) + os->gp(12));
  // the text wraps at the narrow wrapping width all the same; only the label is widened
  ASSERT_GT(box.textWidth("oak ash elm yew"), os->gp(50));
  ASSERT_LE(box.textWidth("oak ash elm yew"), os->gp(120));
  box.setcaption("oak ash elm yew");
  EXPECT_GT(box.lab.lines.size(), 1u);
  EXPECT_EQ(box.width(), os->gp(120) + os->gp(12));
  os->fffontMagnification = 1;
  box.labelwidth = 240;
  box.setcaption("a longer message that must wrap at the width of the label, which is 240 pixels");
  EXPECT_GT(box.lab.lines.size(), 1u);
  EXPECT_EQ(box.height(), box.lab.bounds.height() + os->gp(32));
  // a full path wider than the wrapping width keeps a line of its own, and the label and the
  // box widen to it, so that the whole text shows
  const std::string path = "/home/forester/programs/silvanta/resources/documents/Silvanta_3_manual.pdf";
  box.setcaption("The manual is not installed: " + path);
  ASSERT_EQ(box.lab.lines.size(), 2u);
  EXPECT_EQ(box.lab.lines[1], path);
  ASSERT_GT(box.textWidth(path), os->gp(240));
  EXPECT_EQ(box.lab.bounds.width(), box.textWidth(path));
  EXPECT_EQ(box.width(), box.lab.bounds.width() + os->gp(12));
  EXPECT_EQ(box.height(), box.lab.bounds.height() + os->gp(32));
  box.setcaption(std::string(200, 'w'));
  ASSERT_EQ(box.lab.lines.size(), 1u);
  EXPECT_EQ(box.width(), box.textWidth(std::string(200, 'w')) + os->gp(12));
  box.setcaption("a longer message that must wrap at the width of the label, which is 240 pixels");

  struct Click {
    bool right;
    int x, y, result;
  } clicks[] = {{false, box.box1.left, box.box1.top, 1},
                {false, box.box2.left + 1, box.box2.top + 1, 2},
                {false, box.box1.right, box.box1.top, 0},   // right edge is outside
                {false, 2, 2, 0},
                {true, 2, 2, 2}};
  for (const Click& c : clicks) {
    box.modalResult = TModalResult::mrNone;
    box.doMouseDown(c.x, c.y);
    box.doMouseUp(c.right, c.x, c.y);
    EXPECT_EQ(static_cast<int>(box.modalResult), c.result) << c.x << "," << c.y;
  }
  // the middle button picks a button as the left one does
  for (const Click& c : {Click{false, box.box1.left, box.box1.top, 1}, Click{false, 2, 2, 0}}) {
    box.modalResult = TModalResult::mrNone;
    TMsg down, up;
    down.message = WM_MBUTTONDOWN;
    up.message = WM_MBUTTONUP;
    down.lParam = up.lParam = makeLParam(c.x, c.y);
    box.wndProc(down);
    EXPECT_TRUE(box.dragging);
    box.wndProc(up);
    EXPECT_FALSE(box.dragging);
    EXPECT_EQ(static_cast<int>(box.modalResult), c.result) << c.x << "," << c.y;
  }
  box.modalResult = TModalResult::mrNone;
  box.doKeyUp();   // a release without a press does nothing
  EXPECT_EQ(box.modalResult, TModalResult::mrNone);
  box.doKeyDown();
  box.doKeyUp();
  EXPECT_EQ(box.modalResult, TModalResult::mrCancel);
  // dragging moves the box by the pointer's offset
  box.setBounds(50, 60, box.width(), box.height());
  box.doMouseDown(5, 5);
  box.doMouseMove(15, 25);
  EXPECT_EQ(box.left(), 60);
  EXPECT_EQ(box.top(), 80);
  box.doMouseUp(false, 15, 25);
  // every resize lays the buttons out again at the box's lower right
  box.show();
  box.setBounds(box.left(), box.top(), box.width() + 40, box.height() + 10);
  Application.processMessages();
  EXPECT_EQ(box.box1.right, box.width() - os->gp(4));
  EXPECT_EQ(box.box1.bottom, box.height() - os->gp(4));
  box.hide();
}
