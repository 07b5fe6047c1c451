/*
 * Implements controls for picking a number from a range, by dragging, by small arrow buttons or by
 * typing. A pointer position is turned into a value, clamped to the range and stored, and the
 * control is redrawn from what was stored; getX(), xOf() and pixelOf() turn values back into
 * pixels. Setting a value from code does not raise onChange, which comes from the mouse, timer and
 * text handlers. Tslider and TsliderLite2 paint directly, while TsliderLite draws into a bitmap
 * whenever its value is set and copies it out in paint(). TvalueEdit is the dialog that
 * TsliderLite opens for typed entry. Presses that start a drag confine the pointer in Tslider and
 * TsliderLite, and the release or the destructor frees it again.
 */
#include "controls/r_edit_slider.h"

#include "controls/r_edit_edit.h"
#include "controls/r_edit_scroll.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr TColor silver = 0xC0C0C0, grey = 0x808080;
// Without an os object lengths are rounded but not scaled. nearbyint() in its default mode takes
// halves to the even number, so 2.5 gives 2 and 3.5 gives 4.
int gp(double v) { return os ? os->gp(v) : static_cast<int>(std::nearbyint(v)); }
int R(double v) { return static_cast<int>(std::nearbyint(v)); }
std::string progFont() { return os ? os->fontname() : std::string("Arial"); }
int defSize() { return os ? os->fontsize() : 8; }
TColor fade(TColor a, TColor b, double p) { return Tos::FadeColour(a, b, p); }
std::string wd(const std::string& g, const std::string& t) { return os ? os->wd(g, t) : t; }
std::string dstr(int dec, double v) { return os ? os->DoubleToStr(dec, v) : Tos::DoubleToStr(dec, '.', v); }
std::string dstrVar(int dec, double v) { return os ? os->DoubleToString(dec, v) : Tos::DoubleToString(dec, '.', v); }
bool readNumber(const std::string& s, double& d) {
  if (os) return os->StrToDouble(s, d);
  return Tos::StrToDoubleUK(s, d);
}
TColor parentBrush(TWinControl* c) {
  if (c && c->parent()) return c->parent()->color();
  return dlgColour;
}
// Takes a rectangle in the control's own coordinates; clipCursor() wants screen coordinates, so
// the corner is converted and the size added to it. The pointer stays confined until somebody
// calls clipCursor(nullptr).
void confineTo(TWinControl* c, const TRect& r) {
  TPoint a = c->clientToScreen(TPoint{r.left, r.top});
  TRect s{a.x, a.y, a.x + r.width(), a.y + r.height()};
  Application.clipCursor(&s);
}
}  // namespace

// ---------------------------------------------------------------- Tslider

Tslider::Tslider(TWinControl* aowner) : TCustomControl(aowner) {
  magnify = 1;
  tolerance = 3;
  // The size is set before onResize is assigned, because doResize() uses the entry box, which does
  // not exist yet. The layout is then done once by hand at the end of the constructor.
  TWinControl::setBounds(0, 0, 150, 14);
  min = 0;
  max = 100;
  fposition = 50;
  cx = gp(50);
  setCursor(crHandPoint);
  edit = std::make_unique<Tedit>(this);
  // The first text goes in before onChange is connected, so it is not taken for something the user
  // typed.
  edit->settext("50");
  edit->onChange = [this](TObject* s) { doEdit(s); };
  fcolour = parentBrush(this);
  setcolour(fcolour);
  onResize = [this](TWinControl*) { doResize(); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) { MouseDown(b, x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { MouseUp(x, y); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { MouseMove(x, y); };
  onMouseLeave = [this](TWinControl*) { doLeave(); };
  barcolour = 15386796;
  barIntensity = 100;
  doResize();
}

// Stands in for an existing scroll bar: it takes over the bar's place, hides it and passes each
// change on as a whole number. The link lives in onChange, so assigning another handler to
// onChange cuts the scroll bar off.
Tslider::Tslider(TWinControl* aowner, TQVscrollBar* scroll) : Tslider(aowner) {
  bm.setSize(1, 1);
  fscroll = scroll;
  if (!scroll) return;
  TRect r = scroll->boundsRect();
  setBounds(r.left, r.top, r.width(), r.height());
  scroll->hide();
  onChange = [this](TObject*) {
    if (fscroll) fscroll->setPosition(getposi());
  };
}

Tslider::~Tslider() {
  if (timer) timer->setEnabled(false);
  // a slider freed while its button is held lets the pointer go
  if (fdragging || Application.cursorClipped()) Application.clipCursor(nullptr);
  // These handlers hold a pointer to the slider. They are dropped here so that a leave or text
  // event raised during teardown cannot call into an object that is being destroyed.
  onMouseLeave = nullptr;
  if (edit) edit->onChange = nullptr;
}

int Tslider::m(int design) const { return gp(design * magnify); }

void Tslider::setcolour(TColor value) {
  fcolour = value;
  setColor(value);
  if (edit) edit->setBrushColour(value);
}

void Tslider::setVarious(bool value) {
  fvarious = value;
  edit->setVarious(value);
  repaint();
}

// Puts the entry box just right of the bar and centres it vertically. The box takes the height its
// font needs but no more than the slider's own, and at least one pixel, so a tiny slider still
// gets valid bounds.
void Tslider::doResize() {
  int l = barRight() + m(4);
  int w = std::max(1, cx - m(12));
  int eh = std::min(height(), std::max(1, edit->naturalHeight()));
  edit->setBounds(l, (height() - eh) / 2, w, eh);
  invalidate();
}

void Tslider::rescale() {
  // The box's height is read from its font when it is laid out (the platform's edit box does
  // not size itself to a new font), so the font is set first and the box laid out after it.
  edit->setFont([] {
    TFont f;
    f.name = progFont();
    setFontSize(f, defSize());
    return f;
  }());
  doResize();
}

void Tslider::refreshSize() {
  TFont f;
  f.name = progFont();
  setFontSize(f, os ? os->fontsize(8 * magnify) : 8);
  edit->setFont(f);
}

void Tslider::wndProc(TMsg& msg) {
  // The rescale message ends here and is not handed to the base class.
  if (msg.message == WM_RESCALE) {
    rescale();
    return;
  }
  TCustomControl::wndProc(msg);
}

std::string Tslider::Timestr(double hours) {
  // minutes to the nearest one, not cut off: 7.0833 hours (7 h 5 min kept to four decimals)
  // read 7:05, and a typed 7:05 (7.08333...) is not shown back as 7:04
  int whole = static_cast<int>(std::trunc(hours));
  int mins = static_cast<int>(std::lround((hours - whole) * 60));
  // Rounding can give 60 minutes, which is carried into the hour: 1.9999 hours is 1 hour and
  // 59.994 minutes, which rounds to 60 and is shown as 2:00.
  if (mins >= 60) {
    ++whole;
    mins -= 60;
  }
  std::string m = std::to_string(mins);
  if (mins < 10) m = "0" + m;
  return std::to_string(whole) + ":" + m;
}

// format selects the notation: 0 is a plain number, 1 is hours and minutes, 2 is a percentage.
// readText() understands these three; with any other format it returns false, so typing into the
// box does not move the slider.
std::string Tslider::valueText(double v) const {
  switch (format) {
    case 0: return dstr(decplaces, v);
    case 1: return Timestr(v);
    case 2: return dstrVar(decplaces, v) + "%";
    default: return dstrVar(decplaces, v);
  }
}

// The reverse of valueText(). A false result means the text is not a complete value, which is
// normal halfway through typing, and the caller then leaves the position alone.
bool Tslider::readText(const std::string& text, double& v) const {
  std::string s = text;
  switch (format) {
    case 0: return !s.empty() && readNumber(s, v);
    case 1: {
      size_t c = s.find(':');
      // There must be something on both sides of the colon, so ":30" and "7:" are refused. A full
      // entry such as "7:30" becomes 7.5, and the hours stop at 23, so "24:00" is refused too.
      if (c == std::string::npos || c < 1 || c + 1 >= s.size()) return false;
      int32_t h = 0, mi = 0;
      std::string hs = s.substr(0, c), ms = s.substr(c + 1);
      auto digits = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
      };
      // more digits than an int holds are out of range anyway
      if (!digits(hs) || !digits(ms) || hs.size() > 9 || ms.size() > 9) return false;
      h = std::stoi(hs);
      mi = std::stoi(ms);
      if (h < 0 || h > 23 || mi < 0 || mi > 59) return false;
      v = h + mi / 60.0;
      return true;
    }
    case 2:
      // The percent sign is optional when typing, but a "%" alone is not a number.
      if (!s.empty() && s.back() == '%') s.pop_back();
      return !s.empty() && readNumber(s, v);
    default: return false;
  }
}

std::string Tslider::arrowText(double v) const {
  if (format == 1) return Timestr(v);
  // The narrower the range, the more decimals the hint shows: a range of 3 gets two, a range of 10
  // gets one and a range of 100 gets none. Given units take precedence over the percent sign of
  // format 2.
  int d = max - min < 5 ? 2 : (max - min < 20 ? 1 : 0);
  std::string s = dstrVar(d, v);
  if (!units.empty()) return s + " " + units;
  if (format == 2) return s + "%";
  return s;
}

// The value at which the logarithmic scale begins. For a range of 0 to 1000 that is 1. A result of
// 0 means no such scale is possible, and valueAt() and pixelOf() then fall back to a linear one.
double Tslider::logLow() const {
  if (min > 0) return min;
  // a logarithmic range from 0 (or below): the scale starts at a thousandth of the top,
  // and pixel 0 stands for the minimum itself
  return max > 0 ? max / 1000.0 : 0;
}

// Stores a value and shows it in both bar and box. Anything below min, and not-a-number, becomes
// min. In logarithmic mode fposition holds the natural logarithm, so read the value through
// getpos() and not from the field.
void Tslider::setpos(double value) {
  double v = value;
  if (std::isnan(v) || v < min) v = min;
  if (v > max) v = max;
  if (logarithmic) {
    // Zero has no logarithm, so a value of zero or less is remembered by this flag and getpos()
    // answers 0 for it.
    fzero = v <= 0;
    fposition = v > 0 ? std::log(v) : 0;
  } else {
    fzero = false;
    fposition = v;
  }
  double shown = v;
  // The step rounds the text but not the stored position: with a step of 5, setting 47 shows 45
  // while getpos() still returns 47.
  if (fstep > 0) shown = std::nearbyint(v / fstep) * fstep;
  // The box's handler is set aside while its text is replaced. Otherwise the new text would come
  // back through doEdit() as if it had been typed.
  TNotifyEvent aside = std::move(edit->onChange);
  edit->onChange = nullptr;
  edit->settext(valueText(shown));
  invalidate();
  repaint();
  edit->repaint();
  edit->onChange = std::move(aside);
}

double Tslider::getpos() const {
  if (!logarithmic) return fposition;
  return fzero ? 0 : std::exp(fposition);
}

int32_t Tslider::getposi() const { return R(getpos()); }

// Turns a pixel on the bar into a value. The result is not clamped, which setpos() does later. On
// a logarithmic scale from 1 to 1000 the middle of the bar gives about 31.6, the point halfway
// between the two logarithms.
double Tslider::valueAt(int x) const {
  int br = std::max(1, barRight());
  double f = static_cast<double>(x) / br;
  if (logarithmic) {
    double lo = logLow();
    if (lo <= 0) return min + f * (max - min);
    if (x <= 0 && min <= 0) return min;
    return std::exp(std::log(lo) + (std::log(max) - std::log(lo)) * f);
  }
  return min + f * (max - min);
}

// The reverse direction, used for painting. The length leaves out the frame's pixel at each end.
// An empty range or a bar with no room gives 0 instead of a division by zero, and so does a
// logarithmic value at or below the start of the scale.
int Tslider::pixelOf(double v) const {
  int len = barRight() - 2;
  if (max <= min || len <= 0) return 0;
  v = std::clamp(v, min, max);
  if (logarithmic) {
    double lo = logLow();
    if (lo > 0) {
      if (v <= lo) return 0;
      return R((std::log(v) - std::log(lo)) / (std::log(max) - std::log(lo)) * len);
    }
  }
  return R((v - min) / (max - min) * len);
}

// Changes the text in the box and leaves the position as it is, which is how a value under the
// pointer can be previewed. Equal text is not set again.
void Tslider::showText(double v) {
  std::string s = valueText(v);
  if (edit->text() == s) return;
  TNotifyEvent aside = std::move(edit->onChange);
  edit->onChange = nullptr;
  edit->settext(s);
  edit->onChange = std::move(aside);
}

void Tslider::setvalue(double v) {
  // While a delayed change is waiting, the text stays as it is, so a passing pointer cannot
  // overwrite what was just typed.
  if (timer && timer->enabled()) return;
  showText(v);
}

// A press on the bar moves the position at once and holds the pointer inside the bar, but does not
// raise onChange; that follows from dragging or from the release. A press on the arrows at the
// right edge applies farrow, which the last MouseMove() worked out, so it relies on the pointer
// having moved there first.
void Tslider::MouseDown(TMouseButton, int x, int) {
  if (x < barRight()) {
    setpos(valueAt(x));
    confineTo(this, TRect{0, 3, barRight(), height() - 3});
  } else if (x > width() - 8) {
    setpos(farrow);
    if (onChange) onChange(this);
  }
}

void Tslider::MouseMove(int x, int y) {
  // The dragging state is worked out afresh at every move from the real state of the mouse button,
  // so a release that went unnoticed does not leave the slider dragging.
  fdragging = false;
  onMouseLeave = [this](TWinControl*) { doLeave(); };
  // While the box has the focus, moves over the bar change nothing, so the text being typed is
  // kept.
  if (x >= barRight() || edit->focused()) {
    if (x > width() - 8) {
      setvalue(getpos());
      double u = std::pow(10.0, -decplaces);
      int h = std::max(1, height());
      std::string word;
      // The arrow column is split by height. In a slider 20 pixels high, rows 0 to 3 mean the
      // maximum, 4 to 9 one unit up, 10 to 15 one unit down and the rest the minimum. One unit is
      // the last decimal shown, so 0.01 with two decimals. The result may lie past an end of the
      // range; setpos() clamps it.
      if (y < h * 0.2) {
        farrow = max;
        word = "Max";
      } else if (y < h * 0.5) {
        farrow = getpos() + u;
        word = "Up";
      } else if (y >= h * 0.8) {
        farrow = min;
        word = "Min";
      } else {
        farrow = getpos() - u;
        word = "Down";
      }
      if (fstep > 0) farrow = std::nearbyint(farrow / fstep) * fstep;
      hint = wd("general", word) + ": " + arrowText(farrow);
      showHint = !hint.empty();
    }
    return;
  }
  double v = valueAt(x);
  if (fstep > 0) v = std::nearbyint(v / fstep) * fstep;
  setvalue(v);
  fdragging = Application.keyDown(VK_LBUTTON);
  // With a delay, the move that starts the timer also fixes the pending value; moves made before
  // it fires are ignored, and the next one after that starts it again. This limits how often
  // onChange runs during a drag, and the release delivers the final value. Without a delay each
  // move is applied immediately.
  if (fdragging && !(timer && timer->enabled())) {
    pending = v;
    if (delayPeriod != 0) {
      if (!timer) {
        timer = std::make_unique<TTimer>();
        timer->onTimer = [this](TTimer*) { doEdit(nullptr); };
      }
      timer->setInterval(static_cast<int>(delayPeriod));
      timer->setEnabled(true);
    } else {
      setpos(v);
      if (onChange) onChange(this);
    }
  }
}

void Tslider::MouseUp(int x, int) {
  // The timer is stopped first, or an older pending value could be applied after the final one.
  // The pointer is freed before the early return, so that happens wherever the button is let go.
  if (timer) timer->setEnabled(false);
  Application.clipCursor(nullptr);
  fdragging = false;
  if (x >= barRight()) return;
  // Handlers may run inside this call, so the final position is set after it.
  Application.processMessages();
  setpos(valueAt(x));
  // A release close to an end snaps to that end, which is otherwise hard to hit exactly. With a
  // range of 0 to 200 and a tolerance of 3, releasing at 194 or more gives 200 and at 6 or less
  // gives 0. Logarithmic scales are not snapped.
  if (!logarithmic && tolerance > 0) {
    double p = getpos();
    if (p >= min + (max - min) * (100 - tolerance) / 100.0) setpos(max);
    p = getpos();
    if (p <= min + (max - min) * tolerance / 100.0) setpos(min);
  }
  if (onChange) onChange(this);
}

// Moves over the bar leave a preview in the box, so the text of the real position is put back when
// the pointer goes.
void Tslider::doLeave() { showText(getpos()); }

// Serves two callers. Without a sender it is the delay timer, and the pending value is applied.
// With one it is a change of the box's text, which is read and then applied either after a pause
// or at once.
void Tslider::doEdit(TObject* sender) {
  if (sender == nullptr) {   // the delay timer
    if (timer) timer->setEnabled(false);
    // std::clamp() needs its lower bound not to exceed the upper one, so the upper bound is raised
    // to min if the range is upside down.
    pending = std::clamp(pending, min, std::max(min, max));
    setpos(pending);
    if (onChange) onChange(this);
    return;
  }
  // A new text cancels the value that was waiting, even if the new text turns out to be
  // unreadable. An entry that is half deleted therefore does not let the earlier value through.
  if (timer) timer->setEnabled(false);
  double v = 0;
  if (!readText(edit->text(), v)) return;
  pending = v;
  // Text that changes while the box lacks the focus was not typed by the user, and so does not
  // move the slider.
  if (edit->focused()) {
    if (delayPeriod != 0) {
      if (!timer) {
        timer = std::make_unique<TTimer>();
        timer->onTimer = [this](TTimer*) { doEdit(nullptr); };
      }
      timer->setInterval(static_cast<int>(editDelayPeriod != 0 ? editDelayPeriod : 800));
      // Switching the timer off and on restarts the wait, so the value is applied once after the
      // last key and not after each one.
      timer->setEnabled(false);
      timer->setEnabled(true);
    } else {
      // The entry box keeps what was typed; only the position follows. Writing the shown value
      // back at every key would eat what is being typed: a "5" on the way to "50" clamped to
      // the minimum, a "12" rounded to the step, a decimal point dropped before its digits.
      double p = std::clamp(pending, min, std::max(min, max));
      if (logarithmic) {
        fzero = p <= 0;
        fposition = p > 0 ? std::log(p) : 0;
      } else {
        fposition = p;
      }
      if (onChange) onChange(this);
    }
  }
  repaint();
}

void Tslider::paint(TCanvas& c) {
  int W = width(), H = height(), br = barRight();
  c.font.name = "Arial";
  setFontSize(c.font, os ? os->ArialFontSize(6 * magnify) : 5);
  c.brush.color = fcolour;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(TRect{br, 0, W, H});
  c.fillRect(TRect{0, 0, br, 3});
  c.fillRect(TRect{0, std::max(0, H - 3), br, H});
  TColor tc = enabled() ? clBlack : silver;
  c.font.color = tc;
  if (edit->textColour() != tc) edit->setFontColour(tc);   // a new palette repaints the box
  c.setTextAlign(TA_CENTER | TA_TOP);
  c.setBkMode(TRANSPARENT);
  // The range may have been changed since the position was set, so the position is clamped again
  // for drawing. At either end the arrow that can go no further is drawn in silver.
  double pos = std::clamp(getpos(), min, std::max(min, max));
  c.font.color = enabled() && pos >= max ? silver : tc;
  c.textOut(W - gp(3), 0, "\u25B2");
  c.font.color = enabled() && pos <= min ? silver : tc;
  c.textOut(W - gp(3), H - m(8), "\u25BC");
  int x = pixelOf(pos);
  c.pen = TPen{};
  c.pen.color = clBlack;
  c.brush.color = fvarious ? varColour : (enabled() ? clWhite : RGB(245, 245, 245));
  c.rectangle(0, 3, br, H - 3);
  // With mixed values there is no single position to show, so painting stops after the coloured
  // frame.
  if (fvarious) return;
  // Two equal gradient colours select the plain bar, filled up to the position. Different ones
  // fill the whole length with the gradient, and the position is then a white line with a black
  // line on each side.
  if (bargrad1 == bargrad2) {
    c.brush.color = enabled() ? barcolour : silver;
    if (x > 0) c.fillRect(TRect{1, 4, x + 1, H - 4});
  } else {
    if (!grad) grad = std::make_unique<Tgradient>();
    grad->gradBoxH(c, TRect{1, 4, br - 1, H - 4}, bargrad1, bargrad2);
    if (barIntensity != 100)
      grad->gradBoxH(c, TRect{1, (H - 8) / 2 + 4, br - 1, H - 4}, fade(clWhite, bargrad1, barIntensity),
                     fade(clWhite, bargrad2, barIntensity));
    c.pen.color = clWhite;
    c.moveTo(x, 4);
    c.lineTo(x, H - 4);
    c.pen.color = clBlack;
    c.moveTo(x - 1, 4);
    c.lineTo(x - 1, H - 4);
    c.moveTo(x + 1, 4);
    c.lineTo(x + 1, H - 4);
  }
}

// ---------------------------------------------------------------- TvalueEdit

TvalueEdit::TvalueEdit() {
  keysAnswer = true;
  setBounds(0, 0, gp(200), gp(60));
  min = 0;
  max = 2147483647.0;
  value = 0;
  edit = std::make_unique<Tedit>(this);
  edit->onChange = [this](TObject*) { doClick(edit.get()); };
  // Just before the dialog appears, doClick() is called with the dialog itself as sender, which
  // copies value into the box. The caller must therefore set value, the range and the decimals
  // before execute().
  onPreShow = [this](TObject*) { doClick(this); };
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TvalueEdit::~TvalueEdit() {
  if (edit) edit->onChange = nullptr;
}

void TvalueEdit::doResize() {
  TmodalControl::doResize();
  if (edit) edit->setBounds(gp(50), gp(8), gp(80), gp(20));
}

// Opens at the pointer, with half of the dialog's height above it.
int TvalueEdit::execute() {
  TPoint p = Application.cursorPos();
  return TmodalControl::execute(p.x, p.y - height() / 2);
}

// Besides filling the box, this checks the text at every change. A number inside the range is
// stored in value immediately, before OK is pressed, so callers must look at the result of
// execute() before using it. Other text tints the box, disables OK and leaves the last good value
// in place.
void TvalueEdit::doClick(TObject* sender) {
  if (sender == this) {
    edit->settext(dstr(decplaces, value));
    return;
  }
  double d = 0;
  bool ok = readNumber(edit->text(), d) && d >= min && d <= max;
  if (ok) {
    value = d;
    edit->setBrushColour(clWhite);
  } else {
    edit->setBrushColour(fade(clRed, clWhite, 10));
  }
  okbut->setEnabled(ok);
}

void TvalueEdit::paint(TCanvas& c) {
  TmodalControl::paint(c);
  if (!fontman) return;
  c.font.styles = 0;
  c.font.color = clBlack;
  setFontSize(c.font, defSize());
  fontman->CaptionL(c, edit.get(), wd("general", "Value"));
  if (!units.empty()) fontman->CaptionR(c, edit.get(), units);
}

// ---------------------------------------------------------------- TsliderLite

TsliderLite::TsliderLite(TWinControl* aowner) : TQVcontrol(aowner) {
  min = 0;
  max = 100;
  thumbW = 8;
  fstep = 1;
  fenable = true;
  backColour = dlgColour;
  fwithHint = true;
  TWinControl::setBounds(0, 0, 160, 18);
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { mouseMove(x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) { mouseDown(b, x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton b, uint32_t, int x, int y) { mouseUp(b, x, y); };
  onResize = [this](TWinControl*) { doResize(); };
}

TsliderLite::~TsliderLite() {
  // a slider freed during a drag lets the pointer go
  if (dragging) Application.clipCursor(nullptr);
}

void TsliderLite::setDec(int32_t places) {
  fdecplaces = places;
  // The step follows the decimals, so two places give 0.01. With none, the step is left as it was.
  if (places > 0) {
    double s = 1;
    for (int i = 0; i < places; ++i) s /= 10;
    fstep = s;
  }
}

void TsliderLite::setEnable(bool value) {
  if (value == fenable) return;
  fenable = value;
  TWinControl::setEnabled(value);
  // The picture is kept in the bitmap, so setting the same value again is the way to redraw it
  // after a change of state.
  setPos(raw);
}

void TsliderLite::setVarious(bool value) {
  fVarious = value;
  setPos(raw);
}

double TsliderLite::getPos() const {
  // At or above max the stored value is returned directly. fpos is capped at max, so reading it
  // back would lose a higher value that allowHigher let in.
  if (!logarithmic || raw >= max) return raw;
  return min + (std::exp(fpos) - 1) / 99 * (max - min);
}

int32_t TsliderLite::getPosi() const { return R(getPos()); }

// A range of no width or a track no wider than the thumb puts every value at the track's
// start (and getV answers min) rather than dividing by zero.
int TsliderLite::getX(double value) const {
  double v = std::clamp(value, min, std::max(min, max));
  double L = box.width() - thumbW;
  double span = max - min;
  if (span <= 0 || L <= 0) return thumbW;
  if (logarithmic) return R(thumbW + L * std::log((v - min) / span * 99 + 1) / std::log(100.0));
  return R(L * (v - min) / span + thumbW);
}

double TsliderLite::getV(int x) const {
  double L = box.width() - thumbW;
  if (L <= 0) return min;
  // The reverse of getX(). The linear case takes off a further half thumb, so that the middle of
  // the thumb, not its left edge, follows the pointer. The pointer can be beyond the track, hence
  // the clamp.
  double f = logarithmic ? (std::exp(std::log(100.0) * (x - thumbW) / L) - 1) / 99
                         : (x - thumbW / 2 - thumbW) / L;
  return std::clamp(min + f * (max - min), min, std::max(min, max));
}

void TsliderLite::doResize() {
  bm.setSize(std::max(1, width()), std::max(1, height()));
  setPos(raw);
}

// Stores the value, rounded to the step, and redraws the whole control into the bitmap. The other
// methods also call it just to refresh the picture, and it does not raise onChange.
void TsliderLite::setPos(double value) {
  double c = value;
  if (std::isnan(c) || c < min) c = min;
  if (c > max && !allowHigher) c = max;
  // a step of 0 (or less) has no multiples: the value is taken as it is rather than lost
  raw = fstep > 0 ? std::nearbyint(c / fstep) * fstep : c;
  // A value above max is still stored and shown as text, but the position is held at the end of
  // the track.
  double h = std::min(raw, max);
  if (logarithmic) {
    double span = max - min;
    h = span > 0 ? std::log((h - min) / span * 99 + 1) : 0;
  } else if (min == 0 && max == 100 && units.empty()) {
    units = "%";
  }
  fpos = h;
  // Before the first resize there may be no bitmap to draw on. The value is already stored by now,
  // and doResize() draws it later.
  if (bm.empty()) return;
  TCanvas& cv = bm.canvas();
  cv.font.name = progFont();
  setFontSize(cv.font, defSize());
  cv.font.color = fontColour;
  cv.font.styles = 0;
  int rm = rightMargin;
  // A right margin of 0 means it is measured: wide enough for the longer of the two end values
  // plus the units.
  if (rm == 0) {
    rm = std::max(cv.textWidth(dstr(fdecplaces, min)), cv.textWidth(dstr(fdecplaces, max))) + 2;
    if (!units.empty()) rm += cv.textWidth(units);
  }
  int W = bm.width(), H = bm.height();
  // The boxes must be laid out before anything below is drawn, since getX() measures against box.
  // The mouse handlers test against these same rectangles.
  downBox = TRect{0, 1, thumbW + 1, H - 1};
  upBox = TRect{W - rm - thumbW - 2, 1, W - rm, H - 1};
  box = TRect{thumbW, 1, W - rm - thumbW, H - 1};
  cv.brush.color = backColour;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.fillRect(TRect{0, 0, W, H});
  cv.pen = TPen{};
  cv.pen.color = fenable ? clBlack : grey;
  cv.font.color = fenable ? fontColour : grey;
  if (edit) {
    edit->settext(dstr(fdecplaces, raw));
    // When a separate edit box shows the value, editBox is left empty so that no click can match
    // it.
    editBox = TRect{};
  } else {
    cv.setBkMode(TRANSPARENT);
    if (fontman) fontman->CaptionR(cv, upBox, dstr(fdecplaces, raw) + units);
    editBox = TRect{upBox.right, upBox.top, W, upBox.bottom};
  }
  cv.brush.color = fVarious ? varColour : (fenable ? clWhite : RGB(250, 250, 250));
  cv.pen.color = grey;
  cv.rectangle(box);
  if (logarithmic) {
    cv.pen.color = silver;
    // Marks at each tenth of the range crowd towards the right, which shows that the scale is
    // logarithmic.
    for (int i = 1; i <= 9; ++i) {
      int x = getX(min + i / 10.0 * (max - min));
      cv.moveTo(x, box.top + 1);
      cv.lineTo(x, box.bottom - 1);
    }
  }
  // disabled, the arrow boxes keep the pen the track was drawn with (the ticks' silver on a
  // logarithmic scale)
  if (fenable) cv.pen.color = clBlack;
  cv.rectangle(upBox);   // filled with the track's brush
  cv.rectangle(downBox);
  TColor barC = fenable ? RGB(172, 200, 234) : silver;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = barC;
  cv.pen.color = barC;
  int a = upBox.width() - 6;
  int y0 = (upBox.top + upBox.bottom) / 2;
  TPoint right[3] = {{upBox.right - 3, y0}, {upBox.right - 3 - a, y0 - a}, {upBox.right - 3 - a, y0 + a}};
  cv.polygon(right, 3);
  TPoint left[3] = {{downBox.left + 1, y0}, {downBox.left + 1 + a, y0 - a}, {downBox.left + 1 + a, y0 + a}};
  cv.polygon(left, 3);
  int x = getX(raw);
  if (x > thumbW + 1) {
    cv.brush.color = fenable ? fade(RGB(172, 200, 234), clWhite, 70) : RGB(220, 220, 220);
    cv.fillRect(TRect{thumbW + 1, 2, x, H - 2});
    cv.rectangle(box.left, box.top, x, box.bottom);   // outlined in the arrows' pen
  }
  thumb = TRect{x - 1, 0, x + thumbW, H};
  cv.brush.color = barC;
  cv.rectangle(thumb);
  invalidate();
}

void TsliderLite::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  c.draw(0, 0, bm);
}

void TsliderLite::mouseDown(TMouseButton b, int x, int y) {
  // A drag starts with the left button on the track. The arrow boxes act on release, in mouseUp().
  if (b != TMouseButton::mbLeft || !fenable) return;
  if (box.contains(x, y)) {
    setPos(getV(x));
    dragging = true;
    confineTo(this, box);
  }
}

void TsliderLite::mouseMove(int x, int y) {
  // During a drag onTrack reports each move, while onChange waits for the release. Without a drag,
  // the hint shows the value that a click at this point would pick.
  if (dragging) {
    setPos(getV(x));
    if (onTrack) onTrack(this);
    return;
  }
  bool over = upBox.contains(x, y) || downBox.contains(x, y) || box.contains(x, y);
  setCursor(over ? crHandPoint : crDefault);
  if (fwithHint && box.contains(x, y)) {
    hint = dstr(fdecplaces, getV(x)) + units;
    showHint = true;
  } else {
    showHint = false;
  }
}

void TsliderLite::mouseUp(TMouseButton b, int x, int y) {
  if (!fenable) return;
  // The right button opens the value entry wherever it is released on the control.
  if (b == TMouseButton::mbRight) {
    valueEntry();
    return;
  }
  // The drag is checked first, so that letting go over an arrow or over the number ends the drag
  // and does nothing else.
  if (dragging) {
    setPos(getV(x));
    dragging = false;
    Application.clipCursor(nullptr);
    if (onChange) onChange(this);
  } else if (downBox.contains(x, y)) {
    setPos(getPos() - fstep);
    if (onChange) onChange(this);
  } else if (upBox.contains(x, y)) {
    setPos(getPos() + fstep);
    if (onChange) onChange(this);
  } else if (editBox.contains(x, y)) {
    valueEntry();
  }
}

void TsliderLite::valueEntry() {
  TvalueEdit ve;
  ve.min = min;
  // If higher values are allowed, the dialog must not stop at max, so its limit is raised to the
  // largest 32-bit integer.
  ve.max = allowHigher ? 2147483647.0 : max;
  ve.decplaces = fdecplaces;
  ve.value = getPos();
  ve.units = units;
  // A handler in onValueEntry replaces the dialog. It has to put its answer in ve.value and return
  // 1 to have it accepted; any other result leaves the slider unchanged.
  int r = onValueEntry ? onValueEntry(ve) : ve.execute();
  if (r == 1) {
    setPos(ve.value);
    if (onChange) onChange(this);
  }
}

// ---------------------------------------------------------------- TsliderLite2

TsliderLite2::TsliderLite2(TWinControl* aowner) : TQVcontrol(aowner) {
  TWinControl::setBounds(0, 0, gp(120), gp(24));
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { mouseMove(x, y); };
  // either button sets the value where it is pressed and released on the bar
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int, int) { mouseDown(); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) { mouseUp(); };
  onResize = [this](TWinControl*) { doResize(); };
  onClick = [](TWinControl*) {};
}

TsliderLite2::~TsliderLite2() = default;

// The amount added to values before taking logarithms when the range starts at or below zero. It
// moves min to 1, whose logarithm is 0: for a range of 0 to 99 the scale runs from 1 to 100, and
// the value 9 sits in the middle.
double TsliderLite2::zeroFix() const { return logarithmic && min <= 0 ? 1 - min : 0; }

void TsliderLite2::setValue(double value) {
  // not a number reads as min (it would draw nowhere); a range set upside down clamps to min
  if (std::isnan(value)) value = min;
  fvalue = std::clamp(value, min, std::max(min, max));
  // The lower half, where the bar is, is all that depends on the value, so the captions above it
  // are not invalidated.
  invalidate(t);
}

int32_t TsliderLite2::valuei() const { return R(fvalue); }

void TsliderLite2::setenable(bool value) {
  fenable = value;
  invalidate();
}

void TsliderLite2::doResize() {
  t = TRect{0, height() / 2, width(), height()};
  setValue(fvalue);
  invalidate();
}

// The width of the filled part for a value. An empty range gives 0, so nothing is filled and
// nothing is divided by zero.
int TsliderLite2::xOf(double value) const {
  int w = width();
  if (logarithmic) {
    double zf = zeroFix(), lo = std::log(min + zf), hi = std::log(max + zf);
    if (hi <= lo) return 0;
    return R((std::log(value + zf) - lo) / (hi - lo) * w);
  }
  if (max <= min) return 0;
  return R((value - min) / (max - min) * w);
}

// Keeps hit as the fraction along the bar, or -1 when the pointer is off it or the control is
// disabled. mouseDown() and mouseUp() take no coordinates and rely on what the last move left in
// hit and v.
void TsliderLite2::mouseMove(int x, int y) {
  hit = -1;
  // Two pixels at each end are left out of the scale, so both ends are easy to reach: in a control
  // 120 wide, x = 2 is already 0 and x = 118 is already 1.
  if (fenable && y > height() / 2) hit = std::clamp(static_cast<double>(x - 2) / std::max(1, width() - 4), 0.0, 1.0);
  if (hit >= 0) {
    setCursor(crHandPoint);
    double zf = zeroFix();
    std::string text;
    if (logarithmic) {
      double lo = std::log(min + zf), hi = std::log(max + zf);
      // On a logarithmic scale v still contains the zeroFix() shift, so it is subtracted wherever
      // the value is shown or stored. On a linear scale the shift is 0.
      v = std::exp(lo + (hi - lo) * hit);
      double shown = v - zf;
      text = Tos::DoubleToStr(shown < 1 ? 2 : (shown < 10 ? 1 : 0), '.', shown);
    } else {
      v = min + (max - min) * hit;
      if (step > 0) v = std::nearbyint(v / step) * step;
      text = Tos::DoubleToStr(decplaces, '.', v - zf);
    }
    hint = text + units;
    if (dragging) {
      // a step that does not divide the range can round past max: the value stays in range
      fvalue = std::clamp(v - zf, min, std::max(min, max));
      invalidate(t);
      if (onTracking) onTracking(this);
    }
    showHint = !dragging;
  } else {
    setCursor(crDefault);
    showHint = false;
  }
}

// A press does not change the value yet; it starts a drag if the last move was on the bar.
void TsliderLite2::mouseDown() { dragging = hit >= 0; }

void TsliderLite2::mouseUp() {
  if (!dragging) return;
  dragging = false;
  // Uses the last point that was on the bar, so letting go outside it keeps the value last
  // tracked.
  fvalue = std::clamp(v - zeroFix(), min, std::max(min, max));
  invalidate(t);
  if (onChange) onChange(this);
}

void TsliderLite2::paint(TCanvas& c) {
  int W = width(), H = height();
  t = TRect{0, H / 2, W, H};
  int x = xOf(fvalue);
  TColor back = forcedColour >= 0 ? forcedColour : dlgColour;
  // A negative forcedColour means none was given. The background then comes from the parent if
  // that is a TQVcontrol, and otherwise from the dialog colour.
  if (forcedColour < 0 && parent() && dynamic_cast<TQVcontrol*>(parent())) back = static_cast<TQVcontrol*>(parent())->colour;
  c.brush.color = back;
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  c.brush.color = fade(dlgColour, clWhite, 55);
  c.fillRect(t);
  c.brush.color = fade(dlgColour, fenable ? clBlue : clBlack, 15);
  if (x > 0) c.fillRect(TRect{0, t.top, x, H});
  c.pen = TPen{};
  c.pen.color = fenable ? fade(dlgColour, clBlue, 50) : grey;
  c.brush.style = TBrushStyle::bsClear;
  c.rectangle(t);
  double zf = zeroFix();
  std::string text;
  if (logarithmic) {
    for (int i = 1; i <= 9; ++i) {   // in the frame's pen
      int lx = xOf(min + i / 10.0 * (max - min));
      c.moveTo(lx, t.top + 1);
      c.lineTo(lx, t.bottom - 1);
    }
    double vz = fvalue + zf;
    text = Tos::DoubleToStr(vz < 1 ? 2 : (vz < 10 ? 1 : 0), '.', fvalue);
  } else {
    text = Tos::DoubleToStr(decplaces, '.', fvalue);
  }
  text += units;
  c.font.name = progFont();
  setFontSize(c.font, defSize());
  c.font.color = fenable ? clBlack : grey;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER | TA_TOP);
  int th = c.textHeight("0");
  c.textOut(W / 2, t.top + (t.height() - th) / 2, text);
  c.font.color = fenable ? fontcolour : disabledFontColour;
  c.setTextAlign(TA_CENTER | TA_BASELINE);
  c.textOut(W / 2, t.top - gp(2), caption);
  setFontSize(c.font, os ? os->fontsize(7) : 6);
  // A caption given for an end replaces its number. Of the units, the percent sign alone is
  // repeated here; others appear just beside the value in the middle.
  auto endText = [&](double v, const std::string& cap) {
    if (!cap.empty()) return cap;
    return Tos::DoubleToStr(decplaces, '.', v) + (units == "%" ? "%" : "");
  };
  c.setTextAlign(TA_LEFT | TA_BASELINE);
  c.textOut(0, t.top - gp(2), endText(min, minCaption));
  c.setTextAlign(TA_RIGHT | TA_BASELINE);
  c.textOut(W, t.top - gp(2), endText(max, maxCaption));
}

// ---------------------------------------------------------------- TpercentBox

TpercentBox::TpercentBox(TWinControl* aowner) : TQVcontrol(aowner) {
  TWinControl::setBounds(0, 0, 100, 16);
  // The percentage changes on release of any button, and onClick follows once the new value is
  // stored. setPercent() does not raise it.
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int) {
    if (!fenabled) return;
    fpercent = percentAt(x);
    repaint();
    if (onClick) onClick(this);
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int) {
    if (!fenabled) return;
    int p = percentAt(x);
    // The hint is rebuilt when the percentage under the pointer changes, not at every move.
    if (p != last) {
      hint = std::to_string(p) + "%";
      showHint = true;
      last = p;
    }
  };
}

int32_t TpercentBox::percentAt(int x) const {
  int span = width() - 2 * m;
  // a box no wider than its margins has no scale to divide by: its left half is 0, the rest 100
  if (span <= 0) return x < width() / 2 ? 0 : 100;
  // The scale runs between the margins, and a point inside a margin counts as the nearer end, so 0
  // and 100 can be hit without aiming at one exact pixel.
  return std::clamp(R(static_cast<double>(x - m) / span * 100), 0, 100);
}

void TpercentBox::setPercent(int32_t value) {
  fpercent = std::clamp(value, 0, 100);
  invalidate();
}

void TpercentBox::setEnabled(bool value) {
  fenabled = value;
  invalidate();
}

void TpercentBox::paint(TCanvas& c) {
  int W = width(), H = height();
  c.brush.color = fade(dlgColour, clWhite, 55);
  c.brush.style = TBrushStyle::bsSolid;
  c.pen = TPen{};
  c.pen.color = fenabled ? fade(dlgColour, clBlue, 50) : grey;
  c.rectangle(0, 0, W, H);
  int right = R((W - 2 * m - 2) * fpercent / 100.0) + m;
  c.brush.color = fade(dlgColour, fenabled ? clBlue : clBlack, 15);
  // The fill starts inside the frame and is cut off before its right edge, so the outline stays
  // visible at 100.
  if (right > 1) c.fillRect(TRect{1, 1, std::min(right, W - 1), H - 1});
  c.font.name = progFont();
  setFontSize(c.font, defSize());
  c.font.color = fenabled ? clBlack : grey;
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_CENTER | TA_TOP);
  c.textOut(W / 2, (H - c.textHeight("0")) / 2, std::to_string(fpercent) + "%");
}
