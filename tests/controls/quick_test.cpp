// The quick button, the menu arrow and the quick list driven by simulated pointer input with
// the message loop running until their timers fire.
#include "controls/r_edit_hint.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "raster/r_Font.h"
#include "platform/p_canvas.h"
#include "platform/p_monitors.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "widgets_fixture.h"

#include <filesystem>
#include <stdexcept>

namespace {
class QuickTest : public WidgetsTest {
protected:
  void SetUp() override {
    WidgetsTest::SetUp();
    form->setBounds(40, 40, 700, 500);
    Application.processMessages();
  }
  void TearDown() override {
    onFileDialog = nullptr;
    if (QuickMenuMonitor) QuickMenuMonitor->clear();
    WidgetsTest::TearDown();
  }
  static void clickEntry(Tquickmenuitem* e) { click(at(e, 10, e->height() / 2)); }
};
}  // namespace

TEST_F(QuickTest, QuickButtonOpensAfterARestAndReportsTheChoiceLater) {
  TquickButton b(form.get());
  b.setCaption("Basemap");
  b.setBounds(20, 20, 120, 24);
  b.root->add("Roads", 11);
  b.root->add("Water", 12)->hint = "rivers";
  int results = 0;
  b.onresult = [&](TObject*) { ++results; };
  // no menu before the pointer has rested a tick (100 ms): the rest's timer is due a whole
  // tick after the last move, and a timer never fires before it is due
  const uint32_t moved = getTickCount();
  moveTo(at(&b, 10, 5));
  EXPECT_EQ(b.qm, nullptr);
  ASSERT_TRUE(b.timer && b.timer->enabled()) << "no rest is being timed";
  const uint32_t due = b.timer->dueAt();
  EXPECT_GE(due - moved, 100u) << "the menu would open before the pointer rested a tick";
  waitFor([&] { return b.qm != nullptr; }, 10000);
  ASSERT_NE(b.qm, nullptr);
  EXPECT_GE(static_cast<int32_t>(getTickCount() - due), 0) << "the menu opened before the rest was due";
  EXPECT_EQ(b.state(), buttonDown);
  ASSERT_EQ(b.qm->a.size(), 2u);
  // at the button's top-right corner
  TPoint corner = at(&b, b.width() - 1, 0);
  EXPECT_EQ(b.qm->clientToScreen(TPoint{0, 0}), corner);
  clickEntry(b.qm->a[1]);
  EXPECT_EQ(results, 0);
  waitFor([&] { return results > 0; }, 10000);
  pump(80);   // held: no second report comes
  EXPECT_EQ(results, 1);
  EXPECT_EQ(b.resultId, 12);
  EXPECT_EQ(b.resultCaption, "Water");
  EXPECT_EQ(b.resultHint, "rivers");

  // a caption with "->" shows the text before it, an arrow glyph, and the rest 20 design
  // pixels further on: its ink ends that much further right than the plain text would
  {
    TmenuItem3 arrowRoot;
    arrowRoot.add("Zoom->Pan", 21);
    arrowRoot.add("Zoom-Pan", 22);
    TquickMenu qm(form.get(), &arrowRoot);
    qm.show(200, 200);
    Application.processMessages();
    ASSERT_EQ(qm.a.size(), 2u);
    auto inkRight = [](Tquickmenuitem* e) {
      TDIBSection shot = Application.grab(e);
      int right = -1;
      for (int y = 0; y < shot.height() - 1; ++y)
        for (int x = 0; x < shot.width(); ++x)
          if ((shot.pixel(x, y) & 255) < 100) right = std::max(right, x);
      return right;
    };
    // the height the list wants: its entries' heights together
    EXPECT_EQ(qm.naturalHeight(), qm.a[0]->height() + qm.a[1]->height());
    EXPECT_GT(qm.naturalHeight(), 0);
    qm.highlight(22);
    EXPECT_EQ(qm.highlitID, 22);
    const int withArrow = inkRight(qm.a[0]), plain = inkRight(qm.a[1]);
    ASSERT_GT(plain, 0);
    const int gap = fontman ? fontman->TextWidth(os->ffontname, os->fontsize(), "-") : 4;
    EXPECT_GE(withArrow - plain, os->gp(20) - gap - 2);
  }

  // leaving the button and menu closes it and releases the button
  moveTo(at(&b, 10, 5));
  waitFor([&] { return b.qm != nullptr; }, 10000);
  ASSERT_NE(b.qm, nullptr);
  moveTo(at(form.get(), 600, 450));
  b.doMouseLeave(&b);
  EXPECT_EQ(b.qm, nullptr);
  EXPECT_EQ(b.state(), buttonUp);

  // through the menu: over its entry it stays; out onto the window the menu's leave reaches
  // the button, which closes it
  moveTo(at(&b, 10, 5));
  waitFor([&] { return b.qm != nullptr; }, 10000);
  ASSERT_NE(b.qm, nullptr);
  moveTo(at(b.qm->a[0], 10, b.qm->a[0]->height() / 2));
  pump(40);   // held: the menu stays
  ASSERT_NE(b.qm, nullptr) << "the pointer on the menu keeps it open";
  moveTo(at(form.get(), 600, 450));
  waitFor([&] { return b.qm == nullptr; }, 10000);
  EXPECT_EQ(b.qm, nullptr);
  EXPECT_EQ(b.state(), buttonUp);
}

TEST_F(QuickTest, QuickButtonBrowseEntryIsOfferedOnceAndCancelReportsNothing) {
  TquickButton b(form.get());
  b.setBounds(20, 20, 120, 24);
  b.hasDownArrow = true;
  b.filter.set(27);
  int populated = 0;
  b.onPopulate = [&](TObject*) {
    ++populated;
    b.root->add("Last", 1);
  };
  int results = 0;
  b.onresult = [&](TObject*) { ++results; };
  for (int round = 0; round < 2; ++round) {
    b.doTimer();
    ASSERT_NE(b.qm, nullptr);
    ASSERT_EQ(b.root->count(), 2) << "the browse entry is there once";
    EXPECT_EQ(b.root->getMi(0)->id, 99999);
    EXPECT_EQ(b.root->getMi(0)->caption, "browse|*.csv");
    EXPECT_TRUE(b.root->getMi(0)->bold);
    EXPECT_EQ(b.qm->clientToScreen(TPoint{0, 0}), at(&b, 0, b.height() - 1)) << "below a button with a down arrow";
    b.doMouseLeave(b.qm);
  }
  EXPECT_EQ(populated, 2);
  onFileDialog = [](const TfileDialogRequest&) { return std::vector<std::string>{}; };
  b.doTimer();
  b.doClick(b.root->getMi(0));
  EXPECT_EQ(b.resultId, -1);
  EXPECT_EQ(results, 0);
  EXPECT_EQ(b.qm, nullptr);

  std::string f = data->path() + "plots.csv";
  writeFileAtomic(f, "a,b\n");
  onFileDialog = [f](const TfileDialogRequest&) { return std::vector<std::string>{f}; };
  b.doTimer();
  b.doClick(b.root->getMi(0));
  EXPECT_EQ(b.resultId, 0);
  EXPECT_EQ(b.resultCaption, f);
  EXPECT_EQ(results, 1);

  // an empty filter offers no browse entry
  TquickButton plain(form.get());
  plain.root->add("One", 1);
  plain.doTimer();
  EXPECT_EQ(plain.root->count(), 1);
}

TEST_F(QuickTest, MenuArrowOpensOnARestAndTakesTheChoice) {
  TquickMenuArrow a(form.get());
  a.setBounds(300, 100, a.width(), a.height());
  EXPECT_EQ(a.width(), os->gp(16));
  a.root().add("Metres", 1);
  a.root().add("Feet", 2)->hint = "imperial";
  a.setenable(2, true);
  int menus = 0;
  a.onmenu = [&](TObject*) { ++menus; };
  moveTo(at(&a, 5, 5));
  waitFor([&] { return a.qm != nullptr; }, 10000);
  ASSERT_NE(a.qm, nullptr);
  EXPECT_TRUE(a.isOver);
  EXPECT_EQ(a.qm->clientToScreen(TPoint{0, 0}), at(&a, a.width() - 2, 0));
  clickEntry(a.qm->a[1]);
  waitFor([&] { return menus > 0; }, 10000);
  EXPECT_EQ(a.id(), 2);
  EXPECT_EQ(a.value(), "Feet");
  EXPECT_EQ(a.fhint, "imperial");
  EXPECT_EQ(a.qm, nullptr);
  // a press on one entry released over another chooses the other
  moveTo(at(&a, 5, 5));
  waitFor([&] { return a.qm != nullptr; }, 10000);
  ASSERT_NE(a.qm, nullptr);
  const TPoint feet = at(a.qm->a[1], 10, a.qm->a[1]->height() / 2), metres = at(a.qm->a[0], 10, a.qm->a[0]->height() / 2);
  moveTo(feet);
  Application.simulateMouse(WM_LBUTTONDOWN, feet);
  moveTo(metres);
  Application.simulateMouse(WM_LBUTTONUP, metres);
  waitFor([&] { return menus > 1; }, 10000);
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(a.id(), 1);
  EXPECT_EQ(a.value(), "Metres");
  a.setenable(1, false);
  EXPECT_FALSE(a.root().getMi(0)->enabled);
}

TEST_F(QuickTest, MenuArrowSitsInItsParentsCornerAndItsMenuClosesWhenThePointerLeavesIt) {
  TquickMenuArrow a(form.get());
  a.autoLocate();
  EXPECT_EQ(a.left(), form->clientWidth() - a.width());
  EXPECT_EQ(a.top(), form->clientHeight() - a.height());
  a.autoLocate(200);
  EXPECT_EQ(a.left(), form->clientWidth() - a.width());
  EXPECT_EQ(a.top(), 200 - a.height());

  a.setBounds(300, 100, a.width(), a.height());
  a.root().add("Metres", 1);
  a.root().add("Feet", 2);
  auto open = [&] {
    moveTo(at(&a, 5, 5));
    waitFor([&] { return a.qm != nullptr; }, 10000);
    ASSERT_NE(a.qm, nullptr);
    moveTo(at(a.qm->a[0], 10, a.qm->a[0]->height() / 2));
    Application.processMessages();
  };
  // from the menu back onto the arrow: the menu stays
  open();
  moveTo(at(&a, 5, 5));
  Application.processMessages();
  EXPECT_NE(a.qm, nullptr);
  // from the menu onto the form: the menu goes and the arrow is no longer lit
  open();
  moveTo(at(a.qm->a[0], 10, a.qm->a[0]->height() / 2));
  Application.processMessages();
  moveTo(at(form.get(), 20, 20));
  waitFor([&] { return a.qm == nullptr; }, 10000);
  EXPECT_EQ(a.qm, nullptr);
  EXPECT_FALSE(a.isOver);
}

TEST_F(QuickTest, QuickListSizesScrollsTicksAndReportsTheRowUnderThePointer) {
  TStringList few;
  for (const char* s : {"oak", "ash", "birch"}) few.add(s);
  Tquicklist small(form.get(), &few, nullptr);
  EXPECT_EQ(small.scroll, nullptr) << "no scroll bar when all rows show";
  EXPECT_EQ(small.naturalHeight, small.itemheight * 3 + 2);

  TStringList many;
  for (int i = 0; i < 30; ++i) many.add("species " + std::to_string(i));
  Tquicklist q(form.get(), &many, nullptr);
  q.setCheck(true);
  ASSERT_NE(q.scroll, nullptr);
  EXPECT_EQ(q.naturalHeight, q.itemheight * 20 + 2);
  q.setBounds(50, 50, q.naturalwidth, q.naturalHeight);
  q.show();
  Application.processMessages();
  int checks = 0;
  q.onCheckSelect = [&](TObject*) { ++checks; };
  // scrolled down, a click toggles the string shown under the pointer
  q.scroll->setPosition(5);
  q.doScroll();
  EXPECT_EQ(q.topIndex, 5);
  q.doMove(10, q.itemheight * 2 + 3);
  EXPECT_EQ(q.result, "species 7");
  q.doClick();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(many.objects(7), reinterpret_cast<void*>(intptr_t{1}));
  q.doClick();
  EXPECT_EQ(many.objects(7), nullptr);
  // the frame under the last row shown holds no row: the next string is not shown
  q.doMove(10, q.itemheight * 20 + 1);
  EXPECT_EQ(q.hit, -1);
  EXPECT_EQ(q.result, "");
  // below the strings nothing is under the pointer
  small.setBounds(10, 10, small.naturalwidth, small.naturalHeight);
  small.doMove(5, small.itemheight * 3 + 1);
  EXPECT_EQ(small.hit, -1);
  EXPECT_EQ(small.result, "");
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(&q).saveImage("gallery/quick_list.png"));
}

// However few strings lie beyond the rows shown, clicks on the scroll bar's lower arrow bring
// the last string into the last row, where the pointer takes it.
TEST_F(QuickTest, QuickListScrollsItsLastStringIntoView) {
  for (int n : {21, 22, 30}) {
    SCOPED_TRACE(n);
    TStringList strings;
    for (int i = 0; i < n; ++i) strings.add("species " + std::to_string(i));
    Tquicklist q(form.get(), &strings, nullptr);
    ASSERT_NE(q.scroll, nullptr);
    q.setBounds(50, 50, q.naturalwidth, q.naturalHeight);
    q.show();
    Application.processMessages();
    EXPECT_TRUE(q.scroll->enabled());
    TQVscrollBar* bar = q.scroll.get();
    for (int i = 0; i <= n - q.fmax; ++i) click(at(bar, bar->width() / 2, bar->height() - 2));
    EXPECT_EQ(q.topIndex, n - q.fmax);
    q.doMove(10, q.itemheight * (q.fmax - 1) + 3);
    EXPECT_EQ(q.result, "species " + std::to_string(n - 1));
  }
}

// An entry that opened a sub-menu is no choice; once another entry closes that sub-menu the
// entry hands its click to the menu's own handler again, with itself as sender.
TEST_F(QuickTest, AnEntryWhoseSubMenuClosesHandsItsClickToTheMenuAgain) {
  TmenuItem3 root;
  root.add("Season", 1)->add("Spring", 11);
  root.add("Oak", 2);
  auto* m = new TquickMenu(form.get(), &root);
  std::vector<TObject*> chosen;
  m->onMenuClick = [&](TObject* s) { chosen.push_back(s); };
  m->forceX = 100;
  m->forceY = 100;
  m->show();
  Application.processMessages();
  ASSERT_EQ(m->a.size(), 2u);
  Tquickmenuitem* season = m->a[0];
  Application.simulateMouse(WM_MOUSEMOVE, at(season, 10, season->height() / 2));
  Application.processMessages();
  ASSERT_NE(m->subqm, nullptr);
  EXPECT_FALSE(season->onEntryClick);
  Application.simulateMouse(WM_MOUSEMOVE, at(m->a[1], 10, m->a[1]->height() / 2));
  Application.processMessages();
  EXPECT_EQ(m->subqm, nullptr);
  ASSERT_TRUE(season->onEntryClick);
  season->onEntryClick(season);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], season);
  delete m;
}

TEST_F(QuickTest, TheRegisterHoldsTheMouseActivityHookWhileItExists) {
  QuickMenuMonitor.reset();
  int before = 0;
  os->onMouseActivity = [&](HWND) { ++before; };
  TmenuItem3 root;
  root.add("One", 1);
  auto* m = new TquickMenu(form.get(), &root);
  ASSERT_NE(QuickMenuMonitor, nullptr);
  EXPECT_EQ(QuickMenuMonitor->count(), 1);
  moveTo(at(m, 5, 5));
  Application.processMessages();
  EXPECT_EQ(before, 0) << "the register has the hook while it exists";
  QuickMenuMonitor.reset();   // frees the menu as well
  moveTo(at(form.get(), 300, 300));
  Application.processMessages();
  EXPECT_GT(before, 0) << "the hook it found is back";
  os->onMouseActivity = nullptr;
}

// A hint by a control at the screen's right and bottom edges (the photo-montage's rotate handle
// at the right of a maximised window) opens inside the monitor's work area, not cut off there.
TEST_F(QuickTest, AHintAtTheScreensEdgeStaysOnTheScreen) {
  const std::vector<TmonitorInfo> monitors = enumerateMonitors();
  ASSERT_FALSE(monitors.empty());
  const TRect area = monitors.front().workArea;
  form->setBounds(area.right - 300, area.bottom - 200, 300, 200);
  Application.processMessages();
  const TRect shown = form->boundsRect();
  ThintShower hints;
  Tbutton handle(form.get());
  handle.setBounds(form->clientWidth() - 24, form->clientHeight() - 24, 24, 24);
  handle.hint = "shift bearing and tilt";
  handle.showHint = true;
  moveTo(at(&handle, 20, 20));
  waitFor([&] { return hints.shownFor() != nullptr; }, 10000);
  ASSERT_EQ(hints.shownFor(), &handle);
  ASSERT_NE(hints.window(), nullptr);
  const TRect hint = hints.window()->boundsRect();
  EXPECT_GT(hint.width(), 40);
  EXPECT_LE(hint.right, area.right) << "window at " << shown.left << "," << shown.top;
  EXPECT_LE(hint.bottom, area.bottom);
  EXPECT_GE(hint.left, area.left);
  EXPECT_GE(hint.top, area.top);
}

TEST_F(QuickTest, HintsShowAfterTheRestAndGoWithThePointer) {
  ThintShower hints;
  Tbutton lighter(form.get());
  lighter.setBounds(20, 20, 60, 24);
  lighter.hint = "lighter";
  lighter.showHint = true;
  Tbutton plain(form.get());
  plain.setBounds(120, 20, 60, 24);
  plain.hint = "not shown";
  // not before the pointer has rested its ticks: the tick that finds the control, then five
  // more with the pointer still. The moves are sent, not queued, and nothing is pumped between
  // the move and the ticks given here, so the shower's own timer takes none of them, however
  // slow the machine; the timer then gives the last one.
  moveTo(at(&lighter, 10, 10));
  for (int t = 0; t < hints.restTicks; ++t) {
    EXPECT_EQ(hints.shownFor(), nullptr) << "the hint showed after " << t << " of its ticks";
    hints.tick();
  }
  EXPECT_EQ(hints.shownFor(), nullptr) << "the hint showed before the pointer rested";
  waitFor([&] { return hints.shownFor() != nullptr; }, 10000);
  EXPECT_EQ(hints.shownFor(), &lighter);
  EXPECT_EQ(hints.shownText(), "lighter");
  // a hint that changes while shown follows
  lighter.hint = "lighter by 2 %";
  waitFor([&] { return hints.shownText() == "lighter by 2 %"; }, 10000);
  EXPECT_EQ(hints.shownText(), "lighter by 2 %");
  // a control with showHint off shows nothing, and leaving hides the hint
  moveTo(at(&plain, 10, 10));
  waitFor([&] { return hints.shownFor() == nullptr; }, 10000);
  // rested longer than a whole rest: nothing shows for the control whose hints are off
  for (int t = 0; t <= hints.restTicks; ++t) hints.tick();
  EXPECT_EQ(hints.shownFor(), nullptr);
  // a dialog run ends with the hint hidden, and it waits for a new rest before showing again
  moveTo(at(&lighter, 10, 10));
  waitFor([&] { return hints.shownFor() != nullptr; }, 10000);
  ASSERT_EQ(hints.shownFor(), &lighter);
  TQVdlg d(form.get());
  TQVcontrol c(form.get());
  c.setBounds(0, 0, 60, 40);
  later(60, [&] { d.ok(); });
  EXPECT_EQ(d.showModal(TRect{400, 300, 420, 320}, &c), 1);
  EXPECT_EQ(hints.shownFor(), nullptr);
  for (int t = 1; t < hints.restTicks; ++t) {
    hints.tick();
    EXPECT_EQ(hints.shownFor(), nullptr) << "the hint came back after " << t << " ticks, before a new rest";
  }
  waitFor([&] { return hints.shownFor() != nullptr; }, 10000);
  EXPECT_EQ(hints.shownFor(), &lighter);
}

TEST_F(QuickTest, AFailureWhileThePointerLeavesAnEntryIsSwallowed) {
  TmenuItem3 root;
  root.add("Oak", 1);
  root.add("Ash", 2);
  TquickMenu qm(form.get(), &root);
  int overs = 0;
  qm.onMenuOver = [&](TObject* s) {
    if (!s) throw std::runtime_error("no item");
    ++overs;
  };
  qm.show(200, 200);
  Application.processMessages();
  ASSERT_EQ(qm.a.size(), 2u);
  int reports = 0;
  auto before = Application.onException;
  Application.onException = [&](const std::exception&) { ++reports; };
  moveTo(at(qm.a[0], 10, qm.a[0]->height() / 2));
  Application.processMessages();
  moveTo(at(qm.a[1], 10, qm.a[1]->height() / 2));
  Application.processMessages();
  Application.onException = before;
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(overs, 2);
  EXPECT_FALSE(qm.a[0]->isOver);
  EXPECT_TRUE(qm.a[1]->isOver);
}
