/*
 * Implements two month-calendar pickers that share one grid painter. Each keeps its date in
 * fields, paints the month into a bitmap in redraw and stores the cell rectangles that
 * drawMonthGrid returns; the mouse handlers search those rectangles, so a click is judged against
 * the grid last drawn. Arrows, the year box and the month list change the fields, clamp the day
 * where the month got shorter and then refresh the other controls. Where a control is refreshed
 * from code its handler is often set aside, so that the refresh is not taken for user input.
 * Options such as withTime, withAlways and asDate must be set before the call that builds the
 * controls depending on them.
 */
#include "controls/r_edit_date.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "raster/r_Font.h"
#include "services/r_date.h"

#include <algorithm>
#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
std::string wd(const std::string& g, const std::string& t) { return os->wd(g, t); }
int defSize() { return os->fontsize(); }
// the years a date can hold; a year box with anything else is refused
constexpr int firstYear = 1, lastYear = 9999;

std::string dayName(int i) { return dateman->DayName(i); }
std::string monthName(int i) { return dateman->MonthName(i); }

bool readYearText(const std::string& s, int32_t& y) {
  int32_t v = 0;
  // y is written on success only, so callers can pass in the current year and keep it when the
  // text is refused.
  if (!Tos::StrToInt(s, v)) return false;
  if (v < firstYear || v > lastYear) return false;
  y = v;
  return true;
}

// an arrow button of the calendars with its hint (worded in the group "data")
std::unique_ptr<Tbutton> arrowButton(TWinControl* owner, int option, const std::string& hint,
                                     std::function<void()> click) {
  auto b = std::make_unique<Tbutton>(owner);
  b->option = option;
  b->autoSize = false;
  b->hint = wd("data", hint);
  b->showHint = true;
  b->onClick = [click = std::move(click)](TObject*) { click(); };
  return b;
}
}  // namespace

int weekdayColumn(int year, int month, int day) {
  int w = TdateMan::dayOfWeek(year, month, day);
  // Turns 1 into 0 and 0 into 6. Adding 6 instead of subtracting 1 keeps the left side from going
  // negative, where % would answer -1.
  return (w + 6) % 7;
}

std::vector<TRect> drawMonthGrid(TCanvas& c, int year, int month, int highlight, int top, int dx, int dy) {
  std::vector<TRect> days;
  c.font.name = os->fontname();
  setFontSize(c.font, defSize());
  c.font.styles = 0;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER | TA_TOP);
  c.font.color = 0xA0A0A0;
  // Days 1 to 7 meet each weekday once, whatever column the month begins in, so all seven initials
  // are drawn.
  for (int d = 1; d <= 7; ++d) {
    int col = weekdayColumn(year, month, d);
    std::string letter = dayName(col).substr(0, 1);
    int cx = col * dx + dx / 2;
    c.textOut(cx, top + gp(4), letter);
    // The initials go in before the cells, which then paint over those in occupied places. A
    // 31-day month beginning in column 6 ends at position 36, that is row 5, column 1, so six rows
    // are enough and row 5 keeps its initials from column 2 on.
    c.textOut(cx, top + 5 * dy + gp(4), letter);
  }
  int n = TdateMan::DaysInMonth(year, month);
  // A highlight past the month's end marks the last day: 31 in a 30-day month marks the 30th.
  int hl = std::min(highlight, n);
  int col = weekdayColumn(year, month, 1), row = 0;
  for (int d = 1; d <= n; ++d) {
    int x = col * dx, y = top + row * dy;
    // One pixel wider and taller than the step, so neighbouring cells overlap in a common border
    // line instead of drawing a double one.
    TRect r{x, y, x + dx + 1, y + dy + 1};
    c.brush.style = TBrushStyle::bsSolid;
    c.brush.color = d == hl ? 0xDCDCFF : (col >= 5 ? 0xDCDCDC : 0xF0FBFF);
    c.rectangle(r);
    // The order matters to callers: the rectangle at index i belongs to day i + 1.
    days.push_back(r);
    c.font.color = clBlack;
    c.textOut((r.left + r.right) / 2, r.top + gp(4), std::to_string(d));
    if (++col == 7) {
      col = 0;
      ++row;
    }
  }
  return days;
}

// ---------------------------------------------------------------- Tpickdate2

Tpickdate2::Tpickdate2() {
  keysAnswer = true;
  withYear = true;
  // Seven columns plus one pixel for the right border of the last; redraw takes that pixel off
  // again before dividing by 7 to get the same column width.
  int bmw = 7 * gp(24) + 1;
  int h = withYear ? gp(240) : gp(212);
  setBounds(0, 0, gp(8) + bmw + 2, h);
  bm.setSize(bmw, h - 2);
  int row = gp(8);
  int s = gp(20);
  if (withYear) {
    yrBox = std::make_unique<Tedit>(this);
    // The arrow buttons are squares of the year box's natural height, so they follow the font.
    s = yrBox->naturalHeight();
    yrBox->setBounds(gp(61), gp(8), gp(48), s);
    yrBox->onChange = [this](TObject*) { readYear(); };
    yrminus = arrowButton(this, 3, "One year earlier", [this] { stepYear(-1); });
    yrminus->setBounds(gp(61) - s, gp(8), s, s);
    yrplus = arrowButton(this, 4, "One year later", [this] { stepYear(1); });
    yrplus->setBounds(gp(61) + gp(48), gp(8), s, s);
    row = gp(8) + gp(28);
  }
  monMinus = arrowButton(this, 3, "One month earlier", [this] { stepMonth(-1); });
  monMinus->setBounds(gp(2), row, s, s);
  monPlus = arrowButton(this, 4, "One month later", [this] { stepMonth(1); });
  monPlus->setBounds(width() - gp(2) - s, row, s, s);
  monBox = std::make_unique<TcomboBox>(this);
  monBox->setBounds(s + gp(8), row, width() - 2 * s - gp(16), s);
  monBox->onClick = [this](TObject*) {
    // The list entries carry the month number 1 to 12 as their id, so the id can be used directly.
    month = monBox->itemId();
    keepDay();
    redraw();
  };
  onPreShow = [this](TObject*) {
    // An event raised while the list is being emptied and refilled would copy a passing itemId
    // into month, so the handler is away until the right month is selected.
    TNotifyEvent aside = std::move(monBox->onClick);
    monBox->clear();
    for (int m = 1; m <= 12; ++m) monBox->add(monthName(m - 1), m);
    monBox->setselid(month);
    monBox->onClick = std::move(aside);
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    TPoint o = calendarOrigin();
    over = -1;
    // The search runs on to the last match, so on a shared border it finds the same cell as the
    // backward search in onMouseDown.
    for (size_t i = 0; i < days.size(); ++i)
      if (days[i].contains(x - o.x, y - o.y)) over = static_cast<int>(i);
    setCursor(over >= 0 ? crHandPoint : crDefault);
  };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    TPoint o = calendarOrigin();
    // neighbouring cells share their border line: the cell to the right owns it
    for (int i = static_cast<int>(days.size()) - 1; i >= 0; --i)
      if (days[i].contains(x - o.x, y - o.y)) {
        day = i + 1;
        // Picking a day does not close the pop-up; it only makes the choice ready to be confirmed.
        okbut->setEnabled(true);
        redraw();
        return;
      }
  };
}

// The boxes are destroyed after this body. A change event raised then would reach readYear or
// readTime, which work through the very pointers being torn down.
Tpickdate2::~Tpickdate2() {
  if (yrBox) yrBox->onChange = nullptr;
  if (hrBox) hrBox->onChange = nullptr;
  if (minBox) minBox->onChange = nullptr;
}

TPoint Tpickdate2::calendarOrigin() const { return TPoint{gp(4) + 1, 1}; }

// Refused text marks the box and leaves year alone. There is no redraw here, so the cells of the
// earlier year stay on show until the next one; getDate allows for that.
void Tpickdate2::readYear() {
  int32_t y = year;
  bool ok = readYearText(yrBox->text(), y);
  yrBox->setvalid(ok);
  if (ok) {
    year = y;
    keepDay();
  }
}

void Tpickdate2::readTime(Tedit* box, int32_t& target, int top) {
  std::string s = box->text();
  // at most nine leading digits are read: the box lets in any number of digits, and a longer
  // run would overflow the integer; such a value lies outside every range and is ignored
  size_t n = 0;
  while (n < s.size() && n < 9 && s[n] >= '0' && s[n] <= '9') ++n;
  // An empty box counts as 0. With a top of 59, "7" gives 7 while "75" leaves target as it was.
  int v = n == 0 ? 0 : std::stoi(s.substr(0, n));
  if (v >= 0 && v <= top) target = v;
}

void Tpickdate2::keepDay() {
  int n = TdateMan::DaysInMonth(year, month);
  // The wish for a later day is not remembered: 31 January stepped to April and back ends on 30
  // January at best.
  if (day > n) day = n;
}

// Loads a date into the fields and the controls. withTime must be set before the call, because the
// hour and minute boxes are made here, on the first call that needs them, and reused afterwards.
void Tpickdate2::setDate(double value) {
  int bmw = bm.width();
  if (withTime) {
    // Worked out from the bitmap's width and not from the present width, so repeated calls do not
    // widen the pop-up further.
    setBounds(left(), top(), gp(8) + bmw + gp(120) + 2, height());
    if (!hrBox) {
      hrBox = std::make_unique<Tedit>(this);
      hrBox->numeric = 1;
      hrBox->setBounds(bmw + gp(60), gp(30), gp(40), gp(20));
      hrBox->onChange = [this](TObject*) { readTime(hrBox.get(), hour, 23); };
      minBox = std::make_unique<Tedit>(this);
      minBox->numeric = 1;
      minBox->setBounds(bmw + gp(60), gp(54), gp(40), gp(20));
      minBox->onChange = [this](TObject*) { readTime(minBox.get(), minute, 59); };
    }
  }
  fdate = value;
  int s = 0, ms = 0;
  dateman->DecodeDateTime(value, year, month, day, hour, minute, s, ms);
  // settext keeps the box's onChange from running, so the decoded fields are not read back from
  // half-updated boxes.
  if (yrBox) yrBox->settext(std::to_string(year));
  monBox->setselid(month);
  if (hrBox) hrBox->settext(std::to_string(hour));
  if (minBox) minBox->settext(std::to_string(minute));
  redraw();
}

double Tpickdate2::getDate() const {
  // a day picked from the cells still shown after a new year was typed may lie past the
  // month's end (29 February of a common year): the date is the month's last day, never an
  // invalid date that would encode as none
  int d = std::min(day, TdateMan::DaysInMonth(year, month));
  // Without a time the answer stands at 12:00 of the day, not at midnight.
  return dateman->EncodeDateTime(year, month, d, withTime ? hour : 12, withTime ? minute : 0, 0);
}

void Tpickdate2::stepYear(int d) {
  // Refused before anything changes: at 9999 a step of 1 does nothing.
  if (year + d < firstYear || year + d > lastYear) return;
  year += d;
  keepDay();
  if (yrBox) yrBox->settext(std::to_string(year));
  redraw();
}

void Tpickdate2::stepMonth(int d) {
  // Works on copies so that a refused step leaves month and year together: December 9999 plus one
  // gives y = 10000 and returns early. The wrap goes to 1 or 12 outright, so d has to be 1 or -1.
  int m = month + d, y = year;
  if (m < 1) {
    m = 12;
    --y;
  } else if (m > 12) {
    m = 1;
    ++y;
  }
  if (y < firstYear || y > lastYear) return;
  month = m;
  if (y != year) {
    year = y;
    if (yrBox) yrBox->settext(std::to_string(year));
  }
  // The list's handler would run keepDay and redraw itself, before this method has finished its
  // own.
  TNotifyEvent aside = std::move(monBox->onClick);
  monBox->setselid(month);
  monBox->onClick = std::move(aside);
  keepDay();
  redraw();
}

void Tpickdate2::redraw() {
  TCanvas& c = bm.canvas();
  c.brush.color = colour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, 0, bm.width(), bm.height()});
  int top = monBox->top() + monBox->height() + gp(8);
  int dx = (bm.width() - 1) / 7;
  days = drawMonthGrid(c, year, month, day, top, dx, dx);
  invalidate();
}

void Tpickdate2::paint(TCanvas& c) {
  TmodalControl::paint(c);
  TPoint o = calendarOrigin();
  c.draw(o.x, o.y, bm);
  // the month grid is drawn over the frame; the buttons and boxes are children
  if (hrBox) {
    c.font.color = clBlack;
    c.font.styles = 0;
    setFontSize(c.font, defSize());
    fontman->CaptionL(c, hrBox.get(), wd("data", "hour"));
    fontman->CaptionL(c, minBox.get(), wd("data", "minute"));
  }
}

// ---------------------------------------------------------------- TpickDate

TpickDate::TpickDate() : TCustomControl(nullptr, Unparented{}) {
  ftime = std::make_unique<TlongTime>();
  setBounds(0, 0, gp(170), gp(184));
  bm.setSize(width(), height());
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    bool over = false;
    for (const TRect& r : days) over = over || r.contains(x, y);
    setCursor(over ? crHandPoint : crDefault);
  };
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) {
    for (int i = static_cast<int>(days.size()) - 1; i >= 0; --i)
      if (days[i].contains(x, y)) {
        // Done before the day is stored, so the click lands on a dated value and not on "always"
        // or "forever".
        makeDated();
        ftime->day = i + 1;
        redraw();
        return;
      }
  };
}

// The year box's handler works through yrBox itself, so it is detached before that pointer is torn
// down.
TpickDate::~TpickDate() {
  if (yrBox) yrBox->onChange = nullptr;
}

std::string TpickDate::getstamp() const { return ftime->timestamp(); }

void TpickDate::setstamp(const std::string& value) {
  ftime->setstamp(value);
  redraw();
}

TlongTime TpickDate::longTime() const { return getLong(); }

// Answers a copy whose clock time is cleared unless a time is wanted. ftime keeps its own hour,
// minute and second, so ticking "Want time" later brings them back; getstamp reads ftime directly
// and does no clearing.
TlongTime TpickDate::getLong() const {
  TlongTime t;
  t.assign(ftime.get());
  if (!wantTime && !alwaysWantTime) {
    t.hour = t.minute = t.second = t.millisecond = 0;
  }
  return t;
}

void TpickDate::setLong(const TlongTime& value) {
  ftime->assign(&value);
  // withAlways must be set before the value: without it an "always" or "forever" value cannot be
  // shown and gives way to a default-constructed one at 00:00.
  if (!withAlways && (ftime->always() || ftime->forever())) {
    TlongTime now;
    ftime->assign(&now);
    ftime->hour = ftime->minute = ftime->second = ftime->millisecond = 0;
  }
  // A time of day switches wantTime on, but a value at midnight does not switch it off.
  if (ftime->timeInHours() > 0) wantTime = true;
  redraw();
}

double TpickDate::getJD() const { return getLong().julian(); }
void TpickDate::setJD(double value) {
  TlongTime t;
  t.setj(value);
  setLong(t);
}
double TpickDate::getDT() const { return getLong().dateTime(); }
void TpickDate::setDT(double value) {
  TlongTime t;
  t.setdt(value);
  setLong(t);
}

// The value becomes dated; the "Always or undefined" box is unticked with it, so that it never
// claims "always" for a value that now holds a date.
void TpickDate::makeDated() {
  if (ftime->always() || ftime->forever()) {
    ftime->setAlways(false);
    if (alwaysBox) alwaysBox->setchecked(false);
  }
}

void TpickDate::keepDay() {
  int n = TdateMan::DaysInMonth(ftime->year, ftime->month);
  if (ftime->day > n) ftime->day = n;
}

void TpickDate::stepYear(int d) {
  if (ftime->year + d < firstYear || ftime->year + d > lastYear) return;
  makeDated();
  ftime->year += d;
  keepDay();
  if (yrBox) yrBox->settext(std::to_string(ftime->year));
  redraw();
}

void TpickDate::stepMonth(int d) {
  makeDated();
  int y = ftime->year;
  int m = ftime->month + d;
  // The target year is worked out first because addMonth changes ftime at once: December 2024 plus
  // one gives m = 13 and ny = 2025, and a year out of range returns with the month unmoved.
  int ny = y + (m < 1 ? -1 : (m > 12 ? 1 : 0));
  if (ny < firstYear || ny > lastYear) return;
  ftime->addMonth(d);
  if (ftime->year != y && yrBox) yrBox->settext(std::to_string(ftime->year));
  redraw();
}

bool TpickDate::execute(TWinControl* control) {
  TPoint a = control->clientToScreen(TPoint{0, 0});
  return execute(Bounds(a.x, a.y, control->width(), control->height()));
}

// Shows the picker in a modal dialog next to the owner rectangle and answers true for a modal
// result of 1. The controls write straight to ftime while the dialog is open, so a false answer
// does not bring the earlier value back; callers should ignore the value then.
bool TpickDate::execute(const TRect& owner) {
  // The height is settled before showing, since doShow places the time controls by their distance
  // from the bottom edge.
  int h = asDate ? gp(184) : gp(252);
  if (withAlways) h += gp(16);
  setBounds(0, 0, gp(170), h);
  bm.setSize(width(), height());
  dlg_ = std::make_unique<TQVdlg>();
  dlg_->setCaption(wd("general", "Pick date"));
  dlg_->onPreShow = [this](TObject*) { doShow(); };
  const int r = dlg_->showModal(owner, this);
  // The picker outlives the dialog and can be executed again, so it is detached before the dialog
  // is destroyed.
  setParent(nullptr);
  dlg_.reset();
  return r == 1;
}

// Builds the controls on the first show and keeps them for later ones. Their places are set at
// creation only, so withAlways and asDate should not change between two shows of one picker.
void TpickDate::doShow() {
  setColor(dlgColour);
  int a = withAlways ? gp(4) + gp(16) : gp(4);
  if (withAlways && !alwaysBox) {
    alwaysBox = std::make_unique<TcheckBox>(this);
    alwaysBox->setCaption(wd("general", "Always or undefined"));
    alwaysBox->setBounds(gp(4), gp(2), gp(150), gp(14));
    // Ticked before onClick is assigned, so showing the present state cannot change the value.
    alwaysBox->setchecked(ftime->always() || ftime->forever());
    alwaysBox->onClick = [this](TObject*) {
      if (!alwaysBox->checked()) {
        TlongTime now;
        ftime->assign(&now);
      } else if (alwaysForward) {
        ftime->setforever(true);
      } else {
        ftime->setAlways(true);
      }
      redraw();
      UpdateButtons();
    };
  }
  if (!yrBox) {
    yrBox = std::make_unique<Tedit>(this);
    int h = yrBox->naturalHeight();
    yrBox->setBounds(gp(61), a, gp(48), h);
    yrBox->onChange = [this](TObject*) {
      // Typing a year counts as choosing a date, so even text that is refused below ends "always"
      // or "forever".
      makeDated();
      int32_t y = ftime->year;
      bool ok = readYearText(yrBox->text(), y);
      yrBox->setvalid(ok);
      if (ok) {
        ftime->year = y;
        keepDay();
      }
    };
    yrminus = arrowButton(this, 3, "One year earlier", [this] { stepYear(-1); });
    yrminus->setBounds(gp(61) - h, a, h, h);
    yrplus = arrowButton(this, 4, "One year later", [this] { stepYear(1); });
    yrplus->setBounds(gp(61) + gp(48), a, h, h);
    monMinus = arrowButton(this, 3, "One month earlier", [this] { stepMonth(-1); });
    monMinus->setBounds(gp(2), a + gp(18), h, h);
    monPlus = arrowButton(this, 4, "One month later", [this] { stepMonth(1); });
    monPlus->setBounds(width() - gp(2) - h, a + gp(18), h, h);
  }
  if (!asDate && !hrcombo) {
    withTimeBox = std::make_unique<TcheckBox>(this);
    withTimeBox->setCaption(wd("general", "Want time"));
    withTimeBox->setBounds(gp(4), height() - gp(52), gp(120), gp(14));
    withTimeBox->setchecked(wantTime);
    withTimeBox->setVisible(!alwaysWantTime);
    withTimeBox->onClick = [this](TObject*) {
      makeDated();
      wantTime = withTimeBox->checked();
      UpdateButtons();
      redraw();
    };
    // One builder serves all three lists: the pointer to member names the field to write. Entries
    // start at "00", so an entry's index is its value. The handler holds the raw pointer because
    // the unique_ptr moves out to the caller.
    auto list = [this](int x, int n, int32_t TlongTime::*field) {
      auto cb = std::make_unique<TcomboBox>(this);
      cb->setBounds(gp(x), height() - gp(20), gp(50), gp(18));
      for (int i = 0; i < n; ++i) cb->add((i < 10 ? "0" : "") + std::to_string(i), i);
      TcomboBox* raw = cb.get();
      cb->onClick = [this, raw, field](TObject*) {
        makeDated();
        if (raw->itemIndex() >= 0) (*ftime).*field = raw->itemIndex();
      };
      return cb;
    };
    hrcombo = list(4, 24, &TlongTime::hour);
    mincombo = list(58, 60, &TlongTime::minute);
    seccombo = list(112, 60, &TlongTime::second);
  }
  // Must follow the creation of the lists, since redraw places their headings by the lists' own
  // positions.
  redraw();
  UpdateButtons();
}

void TpickDate::UpdateButtons() {
  bool free = !(withAlways && alwaysBox && alwaysBox->checked());
  if (yrBox) {
    yrBox->setenabled(free);
    for (Tbutton* b : {yrplus.get(), yrminus.get(), monPlus.get(), monMinus.get()}) b->setEnabled(free);
    // The year box's handler calls makeDated, which would turn a ticked "always" back into a date
    // just by refreshing the display.
    TNotifyEvent aside = std::move(yrBox->onChange);
    yrBox->settext(std::to_string(ftime->year));
    yrBox->onChange = std::move(aside);
  }
  if (!asDate && hrcombo) {
    // The lists show the stored time even while they are disabled.
    bool inUse = (wantTime || alwaysWantTime) && free;
    hrcombo->setIndex(ftime->hour);
    mincombo->setIndex(ftime->minute);
    seccombo->setIndex(ftime->second);
    for (TcomboBox* c : {hrcombo.get(), mincombo.get(), seccombo.get()}) c->setEnabled(inUse);
  }
}

void TpickDate::redraw() {
  if (bm.width() != width() || bm.height() != height()) bm.setSize(width(), height());
  TCanvas& c = bm.canvas();
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{0, 0, bm.width(), bm.height()});
  int y0 = withAlways ? gp(16) : 0;
  c.font.name = os->fontname();
  setFontSize(c.font, defSize());
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER | TA_TOP);
  const int m = ftime->month;
  c.textOut(width() / 2, gp(24) + y0, monthName(m - 1));
  int top = gp(48) + y0;
  int dx = width() / 7;
  // Six rows share what is left above the bottom margin. At a scale of 1 a date-only picker gives
  // (184 - 4 - 48) / 6 = 22, and one with time lists (252 - 58 - 48) / 6 = 24. withAlways adds the
  // same 16 to height and top, so the rows keep their size.
  int dy = (height() - (asDate ? gp(4) : gp(58)) - top) / 6;
  days = drawMonthGrid(c, ftime->year, m, ftime->day, top, dx, dy);
  if (!asDate && hrcombo) {
    c.font.color = (wantTime || alwaysWantTime) ? clBlack : 0x808080;
    c.setTextAlign(TA_LEFT | TA_TOP);
    int ty = hrcombo->top() - gp(16);
    c.textOut(hrcombo->left(), ty, wd("data", "Hours"));
    c.textOut(mincombo->left(), ty, wd("data", "Minutes"));
    c.textOut(seccombo->left(), ty, wd("data", "Seconds"));
  }
  invalidate();
}

void TpickDate::paint(TCanvas& c) { c.draw(0, 0, bm); }
