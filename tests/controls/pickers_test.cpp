// Date pickers, the input box, the pop-up list, the small value pickers and the coordinate
// picker and panel, answered by input queued before each modal run.
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_slider.h"
#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "services/r_base_yo.h"
#include "services/r_date.h"
#include "widgets_fixture.h"

#include <chrono>

namespace {
// the screen point of the middle of day d's cell on a Tpickdate2
TPoint dayPoint(Tpickdate2& p, int d) {
  TPoint o = p.calendarOrigin();
  const TRect& r = p.days.at(d - 1);
  return p.clientToScreen(TPoint{o.x + (r.left + r.right) / 2, o.y + (r.top + r.bottom) / 2});
}
void typeInto(Tedit* e, const std::string& text) {
  e->setFocus();
  // a box's window becomes active in its own time on a busy machine, and keys typed before
  // then reach no control of it
  const uint32_t start = getTickCount();
  while (Application.focusedControl() != e && getTickCount() - start < 2000) Application.processMessages();
  e->selectAll();
  Application.simulateText(text);
}
}  // namespace

// ---------------------------------------------------------------- calendars

TEST(MonthGrid, FirstDayColumnsAgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  for (int y = 1900; y <= 2100; ++y)
    for (unsigned m = 1; m <= 12; ++m) {
      weekday wd{sys_days{year{y} / month{m} / 1}};
      ASSERT_EQ(weekdayColumn(y, static_cast<int>(m), 1), static_cast<int>(wd.iso_encoding()) - 1) << y << "-" << m;
    }
  EXPECT_EQ(weekdayColumn(2025, 3, 1), 5);
}

TEST_F(WidgetsTest, MonthGridOfMarch2025) {
  TDIBSection bm(7 * 24 + 1, 7 * 24);
  bm.fill(dlgColour);
  std::vector<TRect> days = drawMonthGrid(bm.canvas(), 2025, 3, 40, 0, 24, 24);
  ASSERT_EQ(days.size(), 31u);
  EXPECT_EQ(days[0].left, 5 * 24);
  EXPECT_EQ(days[28].left, 5 * 24);   // 29th
  EXPECT_EQ(days[29].left, 6 * 24);
  EXPECT_EQ(days[30].left, 0);        // 31st starts a row
  EXPECT_EQ(bm.pixel(days[30].left + 3, days[30].top + 2), TColor(0xDCDCFF));   // the last day stands in for 40
  EXPECT_EQ(bm.pixel(days[29].left + 3, days[29].top + 2), TColor(0xDCDCDC));   // Sunday
  // the initials in the empty cells of the first row are light grey ink
  bool initial = false;
  for (int y = 0; y < 24 && !initial; ++y)
    for (int x = 0; x < 24; ++x)
      if (bm.pixel(x, y) != dlgColour) initial = true;
  EXPECT_TRUE(initial);

  // the numbers stand 4 design pixels below their cell's top, at any scale
  const double magnify = uiMagnify;
  uiMagnify = 2;
  const int d = 2 * 24;
  TDIBSection big(7 * d + 1, 7 * d);
  big.fill(dlgColour);
  days = drawMonthGrid(big.canvas(), 2025, 3, 40, 0, d, d);
  const TRect tenth = days[9];
  int firstInk = -1;
  for (int y = tenth.top + 1; y < tenth.bottom - 1 && firstInk < 0; ++y)
    for (int x = tenth.left + 1; x < tenth.right - 1; ++x)
      if (big.pixel(x, y) != TColor(0xF0FBFF)) {
        firstInk = y - tenth.top;
        break;
      }
  // the same number written with its top at 0 shows where its ink begins
  TDIBSection probe(d, d);
  probe.fill(clWhite);
  TCanvas& pc = probe.canvas();
  pc.font.name = os->fontname();
  setFontSize(pc.font, os->fontsize());
  pc.font.color = clBlack;
  pc.setBkMode(TRANSPARENT);
  pc.setTextAlign(TA_CENTER | TA_TOP);
  pc.textOut(d / 2, 0, "10");
  int lead = -1;
  for (int y = 0; y < d && lead < 0; ++y)
    for (int x = 0; x < d; ++x)
      if (probe.pixel(x, y) != clWhite) {
        lead = y;
        break;
      }
  const int below = os->gp(4);
  uiMagnify = magnify;
  ASSERT_GE(lead, 0);
  EXPECT_EQ(firstInk, below + lead);
  EXPECT_EQ(below, 2 * os->gp(4));
}

namespace {
// the four arrow buttons of a calendar carry their hints
void expectArrowHints(Tbutton* yearEarlier, Tbutton* yearLater, Tbutton* monthEarlier, Tbutton* monthLater) {
  struct Case {
    Tbutton* button;
    const char* hint;
  };
  for (Case c : {Case{yearEarlier, "One year earlier"}, Case{yearLater, "One year later"},
                 Case{monthEarlier, "One month earlier"}, Case{monthLater, "One month later"}}) {
    ASSERT_NE(c.button, nullptr) << c.hint;
    EXPECT_EQ(c.button->hint, c.hint);
    EXPECT_TRUE(c.button->showHint) << c.hint;
  }
}
}  // namespace

TEST_F(WidgetsTest, PopUpCalendarStepsKeepTheDayInsideTheMonth) {
  Tpickdate2 p;
  expectArrowHints(p.yrminus.get(), p.yrplus.get(), p.monMinus.get(), p.monPlus.get());
  p.setDate(dateman->EncodeDateTime(2025, 1, 31, 8, 15, 0));
  int y, m, d, h, mi, s;
  p.stepMonth(1);
  dateman->DecodeDateTime(p.getDate(), y, m, d, h, mi, s);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20250228);
  EXPECT_EQ(h, 12);   // without time: noon
  p.setDate(dateman->EncodeDateTime(2024, 1, 31, 0, 0, 0));
  p.stepMonth(1);
  EXPECT_EQ(p.day, 29);
  p.stepYear(-1);
  EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, 20230228);
  p.setDate(dateman->EncodeDateTime(2024, 12, 10, 0, 0, 0));
  p.stepMonth(1);
  EXPECT_EQ(p.year * 100 + p.month, 202501);
  EXPECT_EQ(p.yrBox->text(), "2025");
  // year boxes that hold no year of a date are refused
  for (const char* bad : {"0", "-5", "100000", "x"}) {
    p.yrBox->setText(bad);
    EXPECT_EQ(p.year, 2025) << bad;
    EXPECT_FALSE(p.yrBox->valid()) << bad;
  }
  p.yrBox->setText("1999");
  EXPECT_EQ(p.year, 1999);
  EXPECT_GT(p.getDate(), 0);
  // a typed year leaves the cells of the month as drawn, so a click may pick 29 February in a
  // common year (a click sets the day from the cell): the date is the month's last day
  p.setDate(dateman->EncodeDateTime(2024, 2, 10, 0, 0, 0));
  p.yrBox->setText("2023");
  p.day = 29;
  dateman->DecodeDateTime(p.getDate(), y, m, d, h, mi, s);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20230228);
}

TEST_F(WidgetsTest, PopUpCalendarPicksByClickAndReadsItsTimeBoxes) {
  Tpickdate2 p;
  p.withTime = true;
  p.setDate(dateman->EncodeDateTime(2025, 3, 14, 9, 30, 0));
  ASSERT_TRUE(p.hrBox);
  p.hrBox->setText("24");
  EXPECT_EQ(p.hour, 9);
  p.hrBox->setText("");
  EXPECT_EQ(p.hour, 0);
  p.hrBox->setText("99999999999");   // more digits than an integer holds: out of range
  EXPECT_EQ(p.hour, 0);
  p.hrBox->setText("17");
  p.minBox->setText("45");
  later(60, [&] {
    // a click just inside a cell's left border picks that cell
    TPoint o = p.calendarOrigin();
    // any button picks a day
    const TRect& fifth = p.days.at(4);
    click(p.clientToScreen(TPoint{o.x + fifth.left + 6, o.y + fifth.top + 6}), true);
    EXPECT_EQ(p.day, 5);
    const TRect& r = p.days.at(19);
    click(p.clientToScreen(TPoint{o.x + r.left + 2, o.y + r.top + 6}));
    click(p.okbut.get(), 4, 4);
  });
  ASSERT_EQ(p.execute(100, 100), 1);
  int y, m, d, h, mi, s;
  dateman->DecodeDateTime(p.getDate(), y, m, d, h, mi, s);
  EXPECT_EQ(d, 20);
  EXPECT_EQ(h * 100 + mi, 1745);
  (void)dayPoint;
}

// Runs the stamp picker in its dialog host: act on it once it shows, then answer the host with
// OK or Cancel.
struct StampPickerRun : WidgetsTest {
  static bool run(TpickDate& picker, std::function<void()> act, bool ok, TWinControl* at) {
    later(60, [&picker, act = std::move(act), ok] {
      act();
      auto* host = dynamic_cast<TQVdlg*>(picker.parent());
      if (!host) {
        ADD_FAILURE() << "the picker shows in no dialog host";
        return;
      }
      if (ok) click(host->okbut.get(), 4, 4);
      else click(host->cancelBut.get(), 4, 4);
    });
    return at ? picker.execute(at) : picker.execute(TRect{100, 100, 200, 120});
  }
};
bool runStampPicker(TpickDate& picker, std::function<void()> act, bool ok, TWinControl* at = nullptr) {
  return StampPickerRun::run(picker, std::move(act), ok, at);
}

TEST_F(WidgetsTest, StampPickerOffersAlwaysAndKeepsTheTime) {
  TpickDate p;
  p.asDate = true;
  p.setstamp("2024-02-29 10:20:30");
  ASSERT_TRUE(runStampPicker(p, [&] {
    expectArrowHints(p.yrminus.get(), p.yrplus.get(), p.monMinus.get(), p.monPlus.get());
    click(p.yrminus.get(), 3, 3);
  }, true));
  EXPECT_EQ(p.dateStamp(), "2023-02-28 10:20:30");
  TpickDate q;
  q.withAlways = true;
  q.alwaysForward = true;
  q.setstamp("2025-01-31 00:00:00");
  ASSERT_TRUE(runStampPicker(q, [&] {
    click(q.monPlus.get(), 3, 3);
    EXPECT_EQ(q.ftime->day, 28);
    q.alwaysBox->setchecked(true);
    q.alwaysBox->onClick(q.alwaysBox.get());
  }, true));
  EXPECT_TRUE(q.ftime->forever());
  // any change of the year box makes the value dated, a text that is no year too
  ASSERT_TRUE(runStampPicker(q, [&] { q.yrBox->setText("x"); }, true));
  EXPECT_FALSE(q.ftime->forever());
  EXPECT_FALSE(q.alwaysBox->checked());
}

// The same value as a long time, a Julian day and a date-time; run at a control's corner.
TEST_F(WidgetsTest, StampPickerOtherViewsOfItsValue) {
  TpickDate p;
  TlongTime open;
  open.setforever(true);
  p.setLong(open);   // without "always": an open end becomes today at midnight
  EXPECT_FALSE(p.ftime->forever());
  EXPECT_EQ(p.ftime->hour + p.ftime->minute + p.ftime->second, 0);
  TlongTime now;
  EXPECT_EQ(p.ftime->year * 10000 + p.ftime->month * 100 + p.ftime->day, now.year * 10000 + now.month * 100 + now.day);
  EXPECT_FALSE(p.wantTime);

  // the stamp alone does not ask for the time: the value keeps it all the same
  p.setstamp("2024-02-29 10:30:00");
  EXPECT_FALSE(p.wantTime);
  EXPECT_EQ(p.dateStamp(), "2024-02-29 10:30:00");
  const double jd = TdateMan::getJulianDate(2024, 2, 29, 10.5);
  p.setJD(jd);
  EXPECT_TRUE(p.wantTime);   // a time of day above zero asks for the time
  EXPECT_EQ(p.getstamp(), "2024-02-29 10:30:00");
  EXPECT_NEAR(p.getJD(), jd, 1e-9);
  p.wantTime = false;
  EXPECT_EQ(p.getLong().hour, 0);   // without the time it is cleared from the value handed out
  EXPECT_NEAR(p.getJD(), TdateMan::getJulianDate(2024, 2, 29, 0), 1e-9);

  p.setDT(EncodeDate(2021, 3, 5) + EncodeTime(6, 0, 0, 0));
  EXPECT_EQ(p.getLong().year, 2021);
  EXPECT_NEAR(p.getDT(), EncodeDate(2021, 3, 5) + 0.25, 1e-9);

  TpickDate withOpenEnds;
  withOpenEnds.withAlways = true;
  withOpenEnds.setLong(open);
  EXPECT_TRUE(withOpenEnds.ftime->forever());

  TWinControl anchor(form.get());
  anchor.setBounds(30, 40, 80, 20);
  EXPECT_FALSE(runStampPicker(p, [] {}, false, &anchor));
  EXPECT_TRUE(runStampPicker(p, [] {}, true, &anchor));
}

// ---------------------------------------------------------------- input box

TEST_F(WidgetsTest, InputBoxColoursItsTextAndReturnChoosesOnlyWhatOkMay) {
  std::string text;
  Tinput in(form.get());
  in.onShown = [&](TObject*) {
    EXPECT_EQ(in.timer, nullptr);   // the showing timer has fired once and gone
    EXPECT_EQ(in.ed->text(), "?");
    EXPECT_EQ(in.ed->selStart(), 1);
    EXPECT_TRUE(in.dlg->okbut->isEnabled());
    in.ed->selectAll();
    key(VK_DELETE);
    Application.processMessages();
    EXPECT_FALSE(in.dlg->okbut->isEnabled());
    EXPECT_EQ(in.ed->backColour(), RGB(255, 240, 240));
    key(VK_RETURN);   // refused: the run goes on
    later(50, [&] {
      EXPECT_TRUE(in.dlg && in.dlg->visible());
      in.ed->setFocus();
      Application.simulateText("Oak");
      EXPECT_EQ(in.ed->backColour(), RGB(240, 255, 240));
      key(VK_RETURN);
    });
  };
  ASSERT_TRUE(in.getstr("New colour name", "name", text));
  EXPECT_EQ(text, "Oak");
}

TEST_F(WidgetsTest, InputBoxOpensBelowAGivenRectangleOrCentredWithout) {
  const TRect box{50, 60, 150, 80};
  for (bool withBox : {true, false}) {
    std::unique_ptr<Tinput> in = withBox ? std::make_unique<Tinput>(box) : std::make_unique<Tinput>();
    EXPECT_EQ(in->width(), os->gp(300));
    EXPECT_EQ(in->height(), os->gp(40));
    EXPECT_EQ(in->ed->parent(), in.get());
    TPoint expected = withBox ? TPoint{box.left, box.bottom}
                              : TPoint{(Application.screenWidth() - in->width()) / 2,
                                       (Application.screenHeight() - in->height()) / 3};
    TPoint shownAt{-1, -1};
    in->onShown = [&](TObject*) {
      shownAt = TPoint{in->dlg->left(), in->dlg->top()};
      in->ed->setFocus();
      Application.simulateText("Ash");
      key(VK_RETURN);
    };
    std::string text = "Oak";
    ASSERT_TRUE(in->getstr("New colour name", "name", text)) << withBox;
    EXPECT_EQ(text, "OakAsh") << withBox;
    EXPECT_EQ(shownAt, expected) << withBox;
  }
}

TEST_F(WidgetsTest, InputBoxRefusesProhibitedAndNonNumbersAndCancelKeepsTheText) {
  TStringList banned;
  banned.add("North");
  std::string text = "Ash";
  Tinput in(form.get());
  in.prohibited = &banned;
  in.onShown = [&](TObject*) {
    typeInto(in.ed.get(), " North ");
    EXPECT_FALSE(in.dlg->okbut->isEnabled());
    key(VK_RETURN);
    later(50, [&] {
      typeInto(in.ed.get(), " Larch ");
      key(VK_RETURN);
    });
  };
  ASSERT_TRUE(in.getstr("Name", "name", text));
  EXPECT_EQ(text, "Larch");
  Tinput num(form.get());
  num.ftType = 3;
  std::string n = "12";
  num.onShown = [&](TObject*) {
    typeInto(num.ed.get(), "1.5");
    EXPECT_FALSE(num.dlg->okbut->isEnabled());
    typeInto(num.ed.get(), "15");
    EXPECT_TRUE(num.dlg->okbut->isEnabled());
    click(num.dlg->cancelBut.get(), 4, 4);
  };
  EXPECT_FALSE(num.getstr("Number", "count", n));
  EXPECT_EQ(n, "12");
  std::string empty;
  EXPECT_FALSE([&] {
    Tinput c(form.get());
    c.onShown = [&](TObject*) { click(c.dlg->cancelBut.get(), 4, 4); };
    return c.getstr("Name", "name", empty);
  }());
  EXPECT_EQ(empty, "?");
  done();   // shows nothing and changes nothing
}

// A text with a number, and a text with a percentage: OK gives both, Cancel neither.
TEST_F(WidgetsTest, InputBoxTakesATextWithANumberOrAPercentage) {
  std::string name = "Ash";
  double number = 2.5;
  Tinput in(form.get());
  in.onShown = [&](TObject*) {
    ASSERT_TRUE(in.ded);
    EXPECT_EQ(in.ded->text(), os->DoubleToString(4, 2.5));
    EXPECT_EQ(in.height(), os->gp(68));
    typeInto(in.ed.get(), "Pine");
    typeInto(in.ded.get(), os->DoubleToStr(1, 7.5));
    click(in.dlg->okbut.get(), 4, 4);
  };
  ASSERT_TRUE(in.getStrAndDouble("Tree", "name", "height", name, number));
  EXPECT_EQ(name, "Pine");
  EXPECT_EQ(number, 7.5);

  Tinput bad(form.get());
  bad.onShown = [&](TObject*) {
    typeInto(bad.ded.get(), "tall");
    click(bad.dlg->okbut.get(), 4, 4);
  };
  ASSERT_TRUE(bad.getStrAndDouble("Tree", "name", "height", name, number));
  EXPECT_EQ(number, 0);   // not a number: 0

  int32_t percent = 40;
  Tinput pc(form.get());
  pc.onShown = [&](TObject*) {
    ASSERT_TRUE(pc.percentSlider);
    EXPECT_EQ(pc.percentSlider->getpos(), 40);
    EXPECT_EQ(pc.percentSlider->units, "%");
    pc.percentSlider->setpos(62.6);
    typeInto(pc.ed.get(), "Larch");
    click(pc.dlg->okbut.get(), 4, 4);
  };
  ASSERT_TRUE(pc.getStrAndPercent("Mix", "species", "share", name, percent, 0, 100));
  EXPECT_EQ(name, "Larch");
  EXPECT_EQ(percent, 63);
  Tinput cancelled(form.get());
  cancelled.onShown = [&](TObject*) {
    cancelled.percentSlider->setpos(10);
    click(cancelled.dlg->cancelBut.get(), 4, 4);
  };
  EXPECT_FALSE(cancelled.getStrAndPercent("Mix", "species", "share", name, percent, 0, 100));
  EXPECT_EQ(percent, 63);
  EXPECT_EQ(name, "Larch");

  // the one-call form over a control, and the panel's magnification
  std::string typed = "Oak";
  bool answered = false;
  later(50, [&] {
    TWinControl* m = Application.modalForm();
    ASSERT_NE(m, nullptr);
    // type once the dialog has put the focus into one of its controls: on a busy machine this
    // may run before, and the text would go to the window itself
    waitFor([m] {
      for (TWinControl* c = Application.focusedControl(); c; c = c->parent())
        if (c == m) return Application.focusedControl() != m;
      return false;
    });
    Application.simulateText("Beech");
    key(VK_RETURN);
    answered = true;
  });
  EXPECT_TRUE(Input(form.get(), "New colour name", "name", typed));
  EXPECT_TRUE(answered);
  EXPECT_EQ(typed, "OakBeech");   // the caret waits after the text it was given
  Tinput big(form.get());
  big.setmag(1.5);
  EXPECT_EQ(big.fmagnify, 1.5);
  EXPECT_EQ(big.width(), os->gp(450));
  EXPECT_EQ(big.height(), os->gp(60));
  bool third = false;
  big.setOptionButton("More", [&](TObject*) { third = true; });
  EXPECT_EQ(big.foptCaption, "More");
  ASSERT_TRUE(big.fOnThird);
  big.fOnThird(&big);
  EXPECT_TRUE(third);
}

TEST_F(WidgetsTest, InputBoxPredefinedListSizesAndFillsTheEdit) {
  TStringList few, many;
  for (int i = 0; i < 3; ++i) few.add("value " + std::to_string(i));
  for (int i = 0; i < 14; ++i) many.add("value " + std::to_string(i));
  for (TStringList* list : {&few, &many}) {
    Tinput in(form.get());
    in.predefined = list;
    std::string text = "x";
    in.onShown = [&](TObject*) {
      ASSERT_TRUE(in.preBox);
      if (list == &few)
        EXPECT_EQ(in.preBox->height(), in.preBox->NaturalHeight());
      else
        EXPECT_EQ(in.preBox->height(), 10 * os->gp(16));
      // a pick from an emptied box is checked as typed text is: OK comes back
      in.ed->setText("");
      EXPECT_FALSE(in.dlg->okbut->isEnabled());
      in.preBox->setItemIndex(2);
      in.preBox->onListClick(in.preBox.get());
      EXPECT_EQ(in.ed->text(), "value 2");
      EXPECT_TRUE(in.dlg->okbut->isEnabled());
      if (in.dlg->okbut->isEnabled()) click(in.dlg->okbut.get(), 4, 4);
      else in.dlg->modalResult = TModalResult::mrCancel;   // a disabled OK would never end the run
    };
    ASSERT_TRUE(in.getstr("Pick", "value", text));
    EXPECT_EQ(text, "value 2");
  }
}

// A dialog asked from a click on the main window opens while that click's pointer hold is
// still on the control clicked: one click answers it, and its keys reach it.
TEST_F(WidgetsTest, DialogsAskedFromAClickAnswerOneClickEnterAndEsc) {
  TWinControl opener(form.get());
  opener.setBounds(10, 10, 80, 30);
  std::function<void()> ask;
  opener.onMouseUp = [&](TWinControl*, TMouseButton, uint32_t, int, int) { ask(); };
  enum Answer { clickOk, clickCancel, enter, escape };
  auto answer = [](TPoint okAt, TPoint cancelAt, Answer a) {
    if (a == clickOk) click(okAt);
    else if (a == clickCancel) click(cancelAt);
    else key(a == enter ? VK_RETURN : VK_ESCAPE);
  };
  // the message box: by its own rules every key closes it with 2, the second button's result
  const struct { Answer how; int result; } boxCases[] = {{clickOk, 1}, {clickCancel, 2}, {enter, 2}, {escape, 2}};
  for (const auto& c : boxCases) {
    int result = -1;
    ask = [&] {
      Tyo box;
      box.cap1 = "Yes";
      box.cap2 = "No";
      box.setcaption("Replace the file?");
      box.setBounds(200, 150, box.width(), box.height());
      later(30, [&] {
        ASSERT_EQ(Application.modalForm(), &box);
        answer(at(&box, box.box1.left + 2, box.box1.top + 2),
               at(&box, box.box2.left + 2, box.box2.top + 2), c.how);
        later(30, [&] {
          if (box.visible()) box.modalResult = static_cast<TModalResult>(99);   // not answered: end the run so the test goes on
        });
      });
      result = box.ShowModal();
      // the box's timers look at it: it stays until they have run
      waitFor([] { return pending() == 0; });
    };
    click(&opener, 5, 5);
    EXPECT_EQ(result, c.result) << "message box, answer " << c.how;
    waitFor([] { return pending() == 0; });
  }
  // the input box: OK and Enter choose the text, Cancel and Esc keep the old one
  const struct { Answer how; bool chosen; } inputCases[] = {{clickOk, true}, {clickCancel, false}, {enter, true}, {escape, false}};
  for (const auto& c : inputCases) {
    std::string text = "Ash";
    bool chosen = false, unanswered = false;
    ask = [&] {
      Tinput in(form.get());
      in.onShown = [&](TObject*) {
        typeInto(in.ed.get(), "Oak");
        answer(at(in.dlg->okbut.get(), 4, 4),
               at(in.dlg->cancelBut.get(), 4, 4), c.how);
        later(30, [&] {
          if (!in.dlg || !in.dlg->visible()) return;
          unanswered = true;
          in.dlg->modalResult = TModalResult::mrAbort;
        });
      };
      chosen = in.getstr("Name", "name", text);
      waitFor([] { return pending() == 0; });
    };
    click(&opener, 5, 5);
    EXPECT_FALSE(unanswered) << "input box, answer " << c.how;
    EXPECT_EQ(chosen, c.chosen) << "input box, answer " << c.how;
    EXPECT_EQ(text, c.chosen ? "Oak" : "Ash") << "input box, answer " << c.how;
    waitFor([] { return pending() == 0; });
  }
  // the small one-line boxes (a range, a year; a name): the same answers
  for (const auto& c : inputCases) {
    double value = 2026;
    std::string name = "tiles";
    bool valueChosen = false, nameChosen = false;
    std::string unanswered;
    ask = [&] {
      TvalueEdit2 v;
      later(30, [&] {
        typeInto(v.edit.get(), "2031");
        answer(at(v.okbut.get(), 4, 4), at(v.cancelBut.get(), 4, 4), c.how);
        later(30, [&] {
          if (!v.visible()) return;
          unanswered += "value ";
          v.modalResult = TModalResult::mrAbort;
        });
      });
      valueChosen = v.execute(value, 100, 100);
      waitFor([] { return pending() == 0; });
      TstrEdit s;
      s.simple = true;
      later(30, [&] {
        typeInto(s.simpleEdit.get(), "new tiles");
        answer(at(s.okbut.get(), 4, 4), at(s.cancelBut.get(), 4, 4), c.how);
        later(30, [&] {
          if (!s.visible()) return;
          unanswered += "name";
          s.modalResult = TModalResult::mrAbort;
        });
      });
      nameChosen = s.execute(name, 100, 100);
      waitFor([] { return pending() == 0; });
    };
    click(&opener, 5, 5);
    EXPECT_EQ(unanswered, "") << "answer " << c.how;
    EXPECT_EQ(valueChosen, c.chosen) << "value box, answer " << c.how;
    EXPECT_DOUBLE_EQ(value, c.chosen ? 2031 : 2026) << "value box, answer " << c.how;
    EXPECT_EQ(nameChosen, c.chosen) << "name box, answer " << c.how;
    EXPECT_EQ(name, c.chosen ? "new tiles" : "tiles") << "name box, answer " << c.how;
    waitFor([] { return pending() == 0; });
  }
  // the pop-ups of lines to type (a name, a scale, coordinates, a value, a date) answer alike:
  // result 1 for OK and Enter, 2 for Cancel and Esc, each after typing into the box
  auto runPopUp = [&](TmodalControl& m, Tedit* typed, const std::string& text, Answer how) {
    int result = -1;
    ask = [&] {
      later(30, [&] {
        typeInto(typed, text);
        answer(at(m.okbut.get(), 4, 4), at(m.cancelBut.get(), 4, 4), how);
        later(30, [&] {
          if (m.visible()) m.modalResult = TModalResult::mrAbort;   // not answered
        });
      });
      result = m.execute(100, 100);
      waitFor([] { return pending() == 0; });
    };
    click(&opener, 5, 5);
    waitFor([] { return pending() == 0; });
    return result;
  };
  for (const auto& c : inputCases) {
    const int wanted = c.chosen ? 1 : 2;
    TpickStr name;
    name.setValue("View 1");
    EXPECT_EQ(runPopUp(name, name.edit.get(), "Ridge", c.how), wanted) << "name pop-up, answer " << c.how;
    EXPECT_EQ(name.value(), "Ridge");
    TpickScale scale;
    EXPECT_EQ(runPopUp(scale, scale.edit.get(), "25000", c.how), wanted) << "scale pop-up, answer " << c.how;
    TpickCoord coord;
    EXPECT_EQ(runPopUp(coord, coord.xedit.get(), "412000", c.how), wanted) << "coordinates, answer " << c.how;
    TvalueEdit value;
    value.max = 100;
    EXPECT_EQ(runPopUp(value, value.edit.get(), "40", c.how), wanted) << "value pop-up, answer " << c.how;
    Tpickdate2 date;
    date.setDate(EncodeDate(2025, 3, 14));
    EXPECT_EQ(runPopUp(date, date.yrBox.get(), "2030", c.how), wanted) << "date pop-up, answer " << c.how;
  }
  // Enter is OK only while OK may be chosen: a refused name or an out-of-range value keeps
  // the box open, and Esc still answers
  TpickStr refused;
  refused.prohibited->add("North");
  TvalueEdit outside;
  outside.max = 10;
  for (std::pair<TmodalControl*, Tedit*> box : {std::pair<TmodalControl*, Tedit*>{&refused, refused.edit.get()},
                                                {&outside, outside.edit.get()}}) {
    int result = -1;
    bool openAfterEnter = false;
    ask = [&] {
      later(30, [&] {
        typeInto(box.second, box.first == &refused ? "North" : "40");
        key(VK_RETURN);
        later(30, [&] {
          openAfterEnter = box.first->visible();
          key(VK_ESCAPE);
          later(30, [&] {
            if (box.first->visible()) box.first->modalResult = TModalResult::mrAbort;
          });
        });
      });
      result = box.first->execute(100, 100);
      waitFor([] { return pending() == 0; });
    };
    click(&opener, 5, 5);
    EXPECT_TRUE(openAfterEnter) << box.first->className();
    EXPECT_EQ(result, 2) << box.first->className();
    waitFor([] { return pending() == 0; });
  }
}

// ---------------------------------------------------------------- pop-up list

TEST_F(WidgetsTest, PopUpListShrinksOpensUpwardAndClosesByItsRules) {
  {
    TPopList2 empty(100, 100);
    EXPECT_FALSE(empty.execute());
    EXPECT_FALSE(empty.visible());
  }
  TPopList2 p(200, 300);
  p.caption = "Choose table";
  p.above = true;
  for (const char* s : {"Sheet1", "Sheet2", "Sheet3"}) p.listBox()->add(s, 0);
  later(60, [&] { click(p.lb.get(), 10, p.lb->NaturalHeight() * 5 / 6); });
  ASSERT_TRUE(p.execute());
  EXPECT_EQ(p.lb->itemIndex(), 2);
  EXPECT_EQ(p.height(), os->gp(16) + p.lb->NaturalHeight());
  EXPECT_EQ(p.top() + p.height(), 300);
  // a long list stays 300 high; the close cross cancels
  TPopList2 q(100, 50);
  for (int i = 0; i < 60; ++i) q.listBox()->add("row " + std::to_string(i), i);
  q.lb->setItemIndex(3);
  later(60, [&] { click(&q, q.width() - 4, 4); });
  EXPECT_FALSE(q.execute());
  EXPECT_EQ(q.height(), os->gp(300));
  // a check list reports each tick and the cross gives OK
  TPopList2 c(100, 50);
  for (int i = 0; i < 3; ++i) c.listBox()->add("column " + std::to_string(i), i);
  c.lb->setcheckList(true);
  int ticks = 0;
  c.onCheckListClick = [&](TObject*) { ++ticks; };
  later(60, [&] {
    c.lb->onListClick(c.lb.get());
    click(&c, c.width() - 4, 4);
  });
  EXPECT_TRUE(c.execute());
  EXPECT_EQ(ticks, 1);
  // beside a control
  TPopList2 r(form.get());
  r.totheright = true;
  r.listBox()->add("one", 1);
  later(60, [&] { key(VK_ESCAPE), r.modalResult = TModalResult::mrCancel; });
  r.execute();
  EXPECT_EQ(r.left(), form->left() + form->width());
  EXPECT_EQ(r.top(), form->top());
}

// ---------------------------------------------------------------- questions and small pickers

TEST_F(WidgetsTest, AreYouSureAnswersYesAndNoAndSizesToTheQuestion) {
  later(60, [] {
    TWinControl* w = Application.modalForm();
    auto* m = dynamic_cast<TpopMessage2*>(w);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width(), os->gp(200));
    EXPECT_EQ(m->left(), (Application.screenWidth() - m->width()) / 2);
    click(m->okbut.get(), 4, 4);
  });
  EXPECT_TRUE(AreYouSure(0, 0, "Delete?"));
  later(60, [] {
    auto* m = dynamic_cast<TpopMessage2*>(Application.modalForm());
    ASSERT_NE(m, nullptr);
    click(m->cancelBut.get(), 4, 4);
  });
  EXPECT_FALSE(AreYouSure(100, 100, "Delete the whole woodland and everything in it for good?"));
  TpopMessage2 m;
  std::string q = "Delete the whole woodland and everything in it for good and all time?";
  later(60, [&] {
    TCanvas& c = m.raster().canvas();
    int tw = c.textWidth(q);
    EXPECT_EQ(m.width(), std::max(tw + os->gp(16), os->gp(200)));
    click(m.cancelBut.get(), 4, 4);
  });
  m.areYouSure(100, 100, q);
}

TEST_F(WidgetsTest, QuestionIsTheQuestionWithoutATitleAndTheControlFormsSitAtItsCorner) {
  struct Case {
    bool titled, atControl, answer;
  };
  // a small control near the form's top-left corner, so that the pop-up fits the screen beside it
  Tedit anchor(form.get());
  anchor.setBounds(10, 30, 60, 20);
  for (const Case& k : {Case{false, false, true}, Case{false, true, false}, Case{true, true, true}}) {
    TpopMessage2 m;
    TPoint corner = anchor.clientToScreen(TPoint{anchor.width(), 0});
    later(60, [&] {
      EXPECT_EQ(m.title, k.titled ? "Are you sure?" : "");
      EXPECT_EQ(m.caption, "Replace it?");
      EXPECT_EQ(m.okbut->caption(), "Yes");
      if (k.atControl) {
        EXPECT_EQ(m.left(), corner.x);
        EXPECT_EQ(m.top(), corner.y);
      } else {
        EXPECT_EQ(m.left(), 120);
        EXPECT_EQ(m.top(), 90);
      }
      click(k.answer ? m.okbut.get() : m.cancelBut.get(), 4, 4);
    });
    bool got = k.titled ? m.areYouSure(&anchor, "Replace it?")
                        : k.atControl ? m.question(&anchor, "Replace it?") : m.question(120, 90, "Replace it?");
    EXPECT_EQ(got, k.answer) << k.titled << k.atControl;
  }
}

TEST_F(WidgetsTest, KeyValueListShowsOnlyClear) {
  TStringList lines;
  lines.add("count=12");
  lines.add("mean=3.5");
  lines.add("no equals sign");
  TpopMessage2 m;
  later(60, [&] {
    EXPECT_EQ(m.height(), os->gp(18) * 3 + os->gp(32));
    EXPECT_FALSE(m.cancelBut->visible());
    EXPECT_EQ(m.okbut->caption(), "Clear");
    click(m.okbut.get(), 4, 4);
  });
  m.showKeyValueList(100, 100, lines);
}

TEST_F(WidgetsTest, SmallValuePickers) {
  TvalueEdit2 v;
  const int made = v.height();
  v.caption = "Change range in metres";
  double value = 12.3456;
  int first = 0, second = 0;
  later(60, [&] {
    first = v.height();
    EXPECT_EQ(v.edit->text(), "12.346");
    typeInto(v.edit.get(), "1,5");
    click(v.okbut.get(), 4, 4);
  });
  ASSERT_TRUE(v.execute(value, 100, 100));
  EXPECT_DOUBLE_EQ(value, 1.5);
  later(60, [&] {
    second = v.height();
    v.edit->setText("abc");
    click(v.okbut.get(), 4, 4);
  });
  EXPECT_FALSE(v.execute(value, 100, 100));
  EXPECT_DOUBLE_EQ(value, 1.5);
  // the caption's line is added once: asked again, the form keeps its height
  EXPECT_GT(first, made);
  EXPECT_EQ(second, first);

  TstrEdit s;
  s.simple = true;
  std::string name = "tiles";
  later(60, [&] {
    typeInto(s.simpleEdit.get(), "new tiles");
    click(s.okbut.get(), 4, 4);
  });
  ASSERT_TRUE(s.execute(name, 100, 100));
  EXPECT_EQ(name, "new tiles");

  TpickStr p;
  p.prohibited->add("North");
  p.setValue("View 1");
  later(60, [&] {
    typeInto(p.edit.get(), "nor");
    typeInto(p.edit.get(), "north");
    EXPECT_FALSE(p.okbut->isEnabled());
    EXPECT_FALSE(p.edit->valid());
    EXPECT_EQ(p.value(), "nort");   // the last valid text typed
    click(p.cancelBut.get(), 4, 4);
  });
  EXPECT_EQ(p.execute(100, 100), 2);

  TpickScale sc;
  later(60, [&] {
    EXPECT_EQ(sc.edit->text(), "10000");
    typeInto(sc.edit.get(), "2500");
    click(sc.okbut.get(), 4, 4);
  });
  ASSERT_EQ(sc.execute(100, 100), 1);
  EXPECT_EQ(sc.scale(), 2500);
}

TEST_F(WidgetsTest, SmallValuePickersAtAControlOpenAtItsRightEdge) {
  Tedit anchor(form.get());
  anchor.setBounds(320, 30, 60, 20);
  TPoint top = anchor.clientToScreen(TPoint{anchor.width() - 1, 0});
  TPoint bottom = anchor.clientToScreen(TPoint{anchor.width() - 1, anchor.height() - 1});

  TvalueEdit2 v;
  double value = 4;
  TPoint at;
  later(60, [&] {
    at = TPoint{v.left(), v.top()};
    typeInto(v.edit.get(), "7.25");
    click(v.okbut.get(), 4, 4);
  });
  ASSERT_TRUE(v.execute(value, &anchor));
  EXPECT_DOUBLE_EQ(value, 7.25);
  EXPECT_EQ(at, top);

  // the right-aligned string editor ends at the control's bottom-right corner
  for (bool right : {false, true}) {
    TstrEdit s;
    s.simple = true;
    s.rightaligned = right;
    std::string name = "tiles";
    later(60, [&] {
      at = TPoint{s.left(), s.top()};
      typeInto(s.simpleEdit.get(), "west");
      click(s.cancelBut.get(), 4, 4);
    });
    EXPECT_FALSE(s.execute(name, &anchor));
    EXPECT_EQ(name, "tiles") << "cancel keeps the text";
    EXPECT_EQ(at, right ? TPoint(bottom.x - s.width(), bottom.y) : top) << right;
  }
}

// ---------------------------------------------------------------- coordinates

TEST_F(WidgetsTest, CoordinatePickerKeepsTheGridReferenceInStep) {
  TpickCoord p;
  p.withNG = true;
  p.setx(216650.4);
  p.sety(771249.6);
  EXPECT_EQ(p.xedit->text(), "216650");
  EXPECT_EQ(p.ngEdit->text(), units->OrdnanceSurveyStr(216650.4, 771249.6, 81));
  struct Ref {
    const char* text;
    bool ok;
    double x, y;
  };
  for (const Ref& r : {Ref{"NN 166 712", true, 216600, 771200}, Ref{"nn166712", true, 216600, 771200},
                       Ref{"XX1234", false, 216600, 771200}}) {
    p.ngEdit->setText(r.text);
    EXPECT_EQ(p.ngEdit->valid(), r.ok) << r.text;
    EXPECT_DOUBLE_EQ(p.x(), r.x) << r.text;
    EXPECT_DOUBLE_EQ(p.y(), r.y) << r.text;
  }
  p.ngEdit->setText("nn 166 712");
  EXPECT_EQ(p.ngEdit->text(), "NN 166 712");
  p.xedit->setText("300000");
  EXPECT_EQ(p.ngEdit->text(), units->OrdnanceSurveyStr(300000, 771200, 81));
  later(60, [&] { click(p.okbut.get(), 4, 4); });
  ASSERT_EQ(p.execute(100, 100), 1);
  EXPECT_EQ(p.height(), os->gp(124));
  EXPECT_FALSE(p.wEdit->visible());
}

TEST_F(WidgetsTest, CoordinatePickerWithAnExtentShowsAndReadsItsSize) {
  TpickCoord p;
  p.withExtent = true;
  p.decplaces = 1;
  EXPECT_EQ(p.wEdit->text(), "1000");
  EXPECT_EQ(p.hEdit->text(), "1000");
  p.setw(250.5);
  p.seth(1234);
  EXPECT_DOUBLE_EQ(p.wid(), 250.5);
  EXPECT_DOUBLE_EQ(p.hei(), 1234);
  EXPECT_EQ(p.wEdit->text(), "250.5");
  EXPECT_EQ(p.hEdit->text(), "1234.0");
  later(60, [&] {
    EXPECT_TRUE(p.wEdit->visible());
    EXPECT_TRUE(p.hEdit->visible());
    EXPECT_FALSE(p.ngEdit->visible());
    typeInto(p.hEdit.get(), "600");
    typeInto(p.wEdit.get(), "250.7");   // the boxes take the decimals they show
    click(p.okbut.get(), 4, 4);
  });
  ASSERT_EQ(p.execute(100, 100), 1);
  EXPECT_DOUBLE_EQ(p.hei(), 600);
  EXPECT_DOUBLE_EQ(p.wid(), 250.7);
  EXPECT_EQ(p.height(), os->gp(8 + 4 * 28 + 32));
}

TEST_F(WidgetsTest, CoordinatePanelRaisesOneChangeAfterTheTypingStops) {
  TcoordPanel panel(form.get());
  panel.withNG = true;
  // the grid reference row shows once the panel is laid out at its new height
  panel.setBounds(0, 0, panel.width(), panel.NaturalHeight());
  EXPECT_TRUE(panel.ngEdit->visible());
  EXPECT_EQ(panel.NaturalHeight(), os->gp(78));
  // the panel's own colour where no edit or caption stands
  Application.processMessages();
  EXPECT_EQ(Application.grab(&panel).pixel(panel.width() - 3, 3), panel.color());
  int changes = 0;
  panel.onChange = [&](TObject*) { ++changes; };
  // the debounce is a 500 ms timer; the checks follow the timer itself, not the clock,
  // so a slow machine cannot let it fire between two keys
  auto scheduled = [&] { return panel.timer && panel.timer->enabled(); };
  panel.setx(216600);
  panel.sety(771200);
  EXPECT_FALSE(scheduled());
  panel.xedit->setFocus();
  waitFor([&] { return panel.xedit->focused(); });
  ASSERT_TRUE(panel.xedit->focused());
  panel.xedit->selectAll();
  // every key starts the wait afresh: a new timer replaces the one still running
  const TTimer* previous = nullptr;
  for (const char* key : {"41", "2", "3"}) {
    Application.simulateText(key);
    waitFor([&] { return scheduled() && panel.timer.get() != previous; });
    ASSERT_TRUE(scheduled()) << key;
    EXPECT_NE(panel.timer.get(), previous) << key;
    EXPECT_EQ(panel.timer->interval(), 500);
    EXPECT_EQ(changes, 0) << key;
    previous = panel.timer.get();
  }
  waitFor([&] { return changes > 0; });
  // the timer that fired is freed, so nothing is left to raise a second change
  waitFor([&] { return !panel.timer; });
  EXPECT_FALSE(panel.timer);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.x(), 4123);
  // a letter changes nothing and schedules nothing
  Application.simulateText("a");
  Application.processMessages();
  EXPECT_FALSE(scheduled());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.x(), 4123);
  panel.ngEdit->setText("XX1234");
  EXPECT_FALSE(panel.ngEdit->valid());
  Application.processMessages();
  EXPECT_FALSE(scheduled());
  EXPECT_EQ(changes, 1);
  panel.setGridRef("NN 166 712");
  EXPECT_EQ(panel.x(), 216600);
  panel.withNG = false;
  EXPECT_EQ(panel.NaturalHeight(), os->gp(54));

  // the boxes take only a point as the decimal mark: under a comma locale "250.7" is still
  // 250.7, not 2507
  const bool uk = os->UKformatDecimals;
  const char dec = os->decimalseparator, thousands = os->thousandseparator;
  os->UKformatDecimals = false;
  os->decimalseparator = ',';
  os->thousandseparator = '.';
  panel.xedit->setText("250.7");
  const double typed = panel.x();
  os->UKformatDecimals = uk;
  os->decimalseparator = dec;
  os->thousandseparator = thousands;
  EXPECT_DOUBLE_EQ(typed, 250.7);
}

TEST_F(WidgetsTest, AModalPopUpPaintsOnlyWhenAskedNotOverAndOver) {
  TpickStr p;
  p.title = "Enter name";
  int paints = 0;
  p.onPaint2 = [&](TObject*) { ++paints; };
  // left open for a while with nothing happening: its own painting must not keep asking for
  // more painting
  later(600, [&] { p.modalResult = TModalResult::mrCancel; });
  p.execute(form->left() + 10, form->top() + 10);
  EXPECT_GE(paints, 1);
  EXPECT_LE(paints, 5);
}
