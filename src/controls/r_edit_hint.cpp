/*
 * Two ways of showing hints live here. TPopHint is placed by its caller: the show methods have
 * layoutLabel break and measure the text into lines_, size the window round the label and any
 * picture, and leave the drawing to the paint handlers, so a text must be laid out before its
 * label is painted. ThintShower works by itself: a timer calls tick, which looks up the control
 * under the pointer, counts how long the pointer has rested and puts the control's hint into a
 * separate TQVhintWindow.
 */
#include "controls/r_edit_hint.h"
#include "controls/r_base_control.h"

#include "platform/p_monitors.h"
#include "platform/p_window_extras.h"
#include "raster/r_Font.h"

#include <algorithm>
#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
std::string progFont() { return os->fontname(); }
int defSize() { return os->fontsize(); }
// the font manager is made on first need
TfontMan& fonts() {
  if (!fontman) fontman = std::make_unique<TfontMan>();
  return *fontman;
}

TRect workArea() {
  // Without a monitor marked primary the whole screen counts as the work area.
  for (const TmonitorInfo& m : enumerateMonitors())
    if (m.primary) return m.workArea;
  return TRect{0, 0, Application.screenWidth(), Application.screenHeight()};
}

// the words of s broken into lines no wider than width; line breaks in s are kept. Lines
// break between words only: a word wider than the line stands alone on its line and is cut off
// at the label's edge.
std::vector<std::string> wrapText(TCanvas& c, const std::string& s, int width) {
  std::vector<std::string> out;
  size_t p = 0;
  // The test is <= so that an empty text still gives one empty line, and a closing line break
  // gives an empty last line: "ab\n" becomes "ab" and "".
  while (p <= s.size()) {
    size_t e = s.find('\n', p);
    std::string para = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::string line;
    size_t q = 0;
    while (q < para.size()) {
      size_t b = para.find(' ', q);
      std::string word = para.substr(q, b == std::string::npos ? std::string::npos : b - q);
      q = b == std::string::npos ? para.size() : b + 1;
      // While the line is empty the word is taken without a space, so blanks at the start of a
      // line are dropped; blanks between words stay.
      std::string trial = line.empty() ? word : line + " " + word;
      if (!line.empty() && c.textWidth(trial) > width) {
        out.push_back(line);
        line = word;
      } else {
        line = trial;
      }
    }
    out.push_back(line);
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return out;
}
}  // namespace

TPopHint::TPopHint(TWinControl*) : TForm(true) {
  setNoActivate(true);
  setStayOnTop(true);
  setColor(RGB(255, 255, 220));
  TForm::hide();
  lab = std::make_unique<TWinControl>(this);
  lab->setColor(clWhite);
  // The label draws from lines_ and labelSize_, not from a caption of its own, so changing caption
  // alone changes nothing on the screen.
  lab->onPaint = [this](TWinControl* sender, TCanvas& c) {
    c.brush.color = sender->color();
    c.brush.style = TBrushStyle::bsSolid;
    c.fillRect(sender->clientRect());
    c.font.name = progFont();
    setFontSize(c.font, labelSize_);
    c.font.color = clBlack;
    c.setBkMode(TRANSPARENT);
    c.setTextAlign(TA_LEFT | TA_TOP);
    int lh = c.textHeight("Ag");
    int y = 0;
    for (const std::string& l : lines_) {
      c.textOut(0, y, l);
      y += lh;
    }
  };
  // Form and label share the same handlers, since the label covers part of the form and the
  // pointer may be over either.
  auto move = [this](TWinControl*, uint32_t, int, int) { doMouseMove(); };
  onMouseMove = move;
  lab->onMouseMove = move;
  onMouseLeave = [this](TWinControl*) { doMouseLeave(); };
  auto down = [this](TWinControl* s, TMouseButton b, uint32_t k, int x, int y) {
    if (onHintDown) onHintDown(s, b, k, x, y);
  };
  onMouseDown = down;
  lab->onMouseDown = down;
}

TPopHint::~TPopHint() = default;

// Only the end is trimmed: "  Yes \r\n" becomes "  Yes". showAutoWidth compares the trimmed text
// with caption, so a differing tail does not cause a new layout.
std::string TPopHint::cut(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\r' || s[n - 1] == '\n' || s[n - 1] == 0)) --n;
  return s.substr(0, n);
}

void TPopHint::layoutLabel(const std::string& text, int width, double sizeFactor, bool wrap) {
  // The size is kept for the label's painting, so the text is drawn at the size it was measured
  // with here. A default size of 10 with factor 0.9 gives 9.
  labelSize_ = std::max(1, static_cast<int>(std::nearbyint(sizeFactor * defSize())));
  TCanvas& c = fonts().refCanvas(progFont(), labelSize_);
  if (wrap) {
    lines_ = wrapText(c, text, std::max(1, width));
  } else {
    lines_ = {text};
  }
  int w = 0;
  for (const std::string& l : lines_) w = std::max(w, c.textWidth(l));
  int h = c.textHeight("Ag") * static_cast<int>(lines_.size());
  // auto-size shrinks a wrapped label to its text, never wider than the wrap width
  if (wrap) w = std::min(w, width);
  // Only the size is set; the callers place the label afterwards.
  lab->setBounds(lab->left(), lab->top(), std::max(1, w), std::max(1, h));
  lab->setColor(color());
  lab->invalidate();
}

void TPopHint::show(int x, int y, const std::string& text, const TDIBSection* picture) {
  // A point is a box without extent, so a hint that does not fit to the right ends at x instead.
  show(TRect{x, y, x, y}, text, picture);
}

void TPopHint::show(const TRect& box, const std::string& text, const TDIBSection* picture) {
  if (text.empty()) {
    caption.clear();
    TForm::hide();
    return;
  }
  // A repeated text leaves the window where it stands; hide clears caption so that the same text
  // can be shown again later.
  if (text == caption) return;
  caption = text;
  layoutLabel(text, gp(240), 0.9, true);
  lab->setBounds(gp(4), gp(1), lab->width(), lab->height());
  lab->show();
  int w = lab->width() + gp(8), h = lab->height() + gp(3);
  int x = box.right;
  // Example: on a screen 1000 wide, a box from 900 to 950 and a hint 100 wide give 950 + 100 >
  // 1000, so the hint starts at 900 - 100 = 800.
  if (x + w > Application.screenWidth()) x = box.left - w;
  int y = box.top;
  if (y + h > Application.screenHeight()) y = box.bottom - h;
  // Only the pointer is kept and painting uses it later, so the picture must live as long as the
  // hint can be painted.
  jpeg = picture;
  if (picture) {
    lab->setBounds(picture->width() + gp(8), lab->top(), lab->width(), lab->height());
    w += picture->width() + gp(4);
    if (h < picture->height() + gp(8)) h = picture->height() + gp(8);
  } else {
    lab->setBounds(gp(4), lab->top(), lab->width(), lab->height());
  }
  // Subtracted last, once a picture has widened w, so that the whole window ends at x.
  if (rightaligned) x -= w;
  setBounds(x, y, w, h);
  // paint prefers bm to jpeg, so a bitmap left from an earlier showing would cover this picture.
  bm = nullptr;
  TForm::show();
  bringToFront();
  invalidate();
  os->delay(10);
}

void TPopHint::show(TWinControl* owner, int x, int y, const std::string& text) {
  TPoint p = owner->clientToScreen(TPoint{x, y});
  withborder = true;
  if (text.empty()) {
    hide();
    return;
  }
  if (!visible()) {
    show(p.x, p.y, text);
    return;
  }
  // The text goes first because setCap may resize the window; the move below then keeps that new
  // size.
  if (text != caption) setCap(text);
  setBounds(p.x, p.y, width(), height());
}

void TPopHint::show(const TRect& box, const TDIBSection* bitmap) {
  int w = bitmap->width(), h = bitmap->height();
  int x = box.right;
  if (x + w > Application.screenWidth()) x = box.left - w;
  int y = box.top;
  if (y + h > Application.screenHeight()) y = box.bottom - h;
  bm = bitmap;
  lab->hide();
  setBounds(x, y, w, h);
  TForm::show();
  invalidate();
}

void TPopHint::showBelow(int x, int y, const TDIBSection* bitmap) {
  bm = bitmap;
  lab->hide();
  setBounds(x, y, bitmap->width(), bitmap->height());
  TForm::show();
  invalidate();
}

void TPopHint::showBelow(int x, int y, const TDIBSection* bitmap, const std::string& text) {
  if (bitmap->width() <= 0 || bitmap->height() <= 0) return;
  try {
    // Addresses are compared, not pixels: only another bitmap object asks for a repaint of the
    // window.
    bool differs = bitmap != bm;
    bm = bitmap;
    if (!text.empty()) {
      const int lw = bitmap->width() - gp(4);
      layoutLabel(text, lw, 0.7, true);
      // layoutLabel shrank the label to its text; here it gets the full width under the picture
      // back.
      lab->setBounds(gp(2), bitmap->height() + gp(1), lw, lab->height());
      lab->show();
      setBounds(x, y, bitmap->width(), lab->height() + bitmap->height() + gp(3));
    } else {
      lab->hide();
      setBounds(x, y, bitmap->width(), bitmap->height());
    }
    if (differs) invalidate();
    TForm::show();
  } catch (const std::exception&) {
    YoNumbers("TpopHint showbelow: " + text, x, y, bitmap->width(), bitmap->height());
  }
}

void TPopHint::hide() {
  if (!visible()) return;
  TForm::hide();
  caption.clear();
  lines_.clear();
  // Back to 0, so that the next setCap wraps at the default width again. closeOnMouse is likewise
  // good for one showing only and must be set again for the next.
  fwidth = 0;
  closeOnMouse = false;
  os->delay(20);
}

void TPopHint::setCap(const std::string& text) {
  caption = text;
  int wrapW = fwidth != 0 ? fwidth : gp(240);
  layoutLabel(text, wrapW, 0.9, true);
  int w = width();
  // The window keeps its width while the text needs at most 10 pixels less, so small changes of
  // the text do not make it jump. At width 200, a need of 195 leaves 200, 185 gives 185 and 205
  // gives 205.
  if (lab->width() + gp(8) > w || lab->width() + gp(8) < w - 10) w = lab->width() + gp(8);
  int h = lab->height() + gp(3);
  int x = left();
  TRect work = workArea();
  if (x + w > work.right) x = work.right - w;
  setBounds(x, top(), w, h);
  invalidate();
}

void TPopHint::showFixedwidth(int x, int y, int w, const std::string& text) {
  std::string s = cut(text);
  caption = s;
  if (s.empty()) {
    hide();
    return;
  }
  int size = std::max(1, static_cast<int>(std::nearbyint(0.9 * defSize())));
  // Width 0 means as wide as the text: gp(8) of the gp(10) are margins, the rest is slack for the
  // label.
  if (w == 0) w = fonts().TextWidth(progFont(), size, s) + gp(10);
  fwidth = w - gp(8);
  // This first layout is one unbroken line; setCap at the end wraps it to fwidth and fits the
  // window's height.
  layoutLabel(s, fwidth, 0.9, false);
  lab->setBounds(gp(4), gp(1), std::max(1, w - gp(8)), lab->height());
  lab->show();
  setBounds(x, y, w, lab->height() + gp(3));
  bm = nullptr;
  TForm::show();
  setCap(s);
}

void TPopHint::showAutoWidth(int x, int y, const std::string& text) {
  if (!visible()) {
    showFixedwidth(x, y, 0, text);
    return;
  }
  std::string s = cut(text);
  // While visible the hint follows y only; x counts just for the first showing.
  setBounds(left(), y, width(), height());
  if (s == caption) return;
  caption = s;
  int size = std::max(1, static_cast<int>(std::nearbyint(0.9 * defSize())));
  // With gp leaving numbers unchanged, a text 100 wide gives a label of 102 and a window of 110,
  // the same as the first showing through showFixedwidth.
  fwidth = fonts().TextWidth(progFont(), size, s) + gp(2);
  layoutLabel(s, fwidth, 0.9, false);
  lab->setBounds(lab->left(), lab->top(), fwidth, lab->height());
  os->delay(20);
  setBounds(left(), top(), fwidth + gp(8), height());
}

void TPopHint::setOpacity(int percent) {
  // percent is not clamped, so callers keep to 0 to 100; 50 gives 127.5, rounded to 128.
  opacity_ = static_cast<int>(std::nearbyint(percent * 255.0 / 100.0));
  setWindowAlpha(this, opacity_);
}

void TPopHint::doMouseLeave() {
  // Only a hint that takes presses goes when the pointer leaves it. Clearing bm makes the next
  // showBelow treat even the same bitmap as new and repaint.
  if (onHintDown) {
    hide();
    bm = nullptr;
  }
}

void TPopHint::doMouseMove() {
  if (closeOnMouse) hide();
}

void TPopHint::paint(TCanvas& c) {
  TForm::paint(c);
  c.brush.color = lab->color();
  c.brush.style = TBrushStyle::bsSolid;
  c.fillRect(clientRect());
  if (bm && !bm->empty())
    c.draw(0, 0, *bm);
  else if (jpeg && !jpeg->empty())
    c.draw(gp(4), gp(4), *jpeg);
  if (withborder) {
    c.pen = os->dottedpen(clBlack);
    // A clear brush, or the rectangle would fill over the picture just drawn.
    c.brush.style = TBrushStyle::bsClear;
    c.rectangle(clientRect());
  }
}

// ---------------------------------------------------------------- ThintShower

namespace {
// the control under the pointer that has a hint to show: the control itself or the nearest
// of its parents that has one
TWinControl* hintedControl(TWinControl* w) {
  for (; w; w = w->parent())
    if (w->showHint && !w->hint.empty()) return w;
  return nullptr;
}
}  // namespace

namespace {
ThintShower* applicationHints = nullptr;
}  // namespace

ThintShower::ThintShower() : timer_(std::make_unique<TTimer>()) {
  if (!applicationHints) applicationHints = this;
  timer_->setInterval(100);
  timer_->onTimer = [this](TTimer*) { tick(); };
  timer_->setEnabled(true);
}

ThintShower::~ThintShower() {
  // Another shower still alive does not take over; the next one constructed does.
  if (applicationHints == this) applicationHints = nullptr;
  // The timer goes first so that no tick can reach a window already freed; left to themselves, the
  // members would be destroyed the other way round.
  timer_.reset();
  window_.reset();
}

void ThintShower::cancelHint() {
  hideHint();
  // over_ stays, so a pointer that does not move gets the hint again after restTicks more ticks.
  rested_ = 0;
}

void ThintShower::cancelApplicationHint() {
  if (applicationHints) applicationHints->cancelHint();
}

const std::string& ThintShower::shownText() const {
  // Static, because the caller receives a reference that must outlast this call.
  static const std::string none;
  return window_ && shownFor_ ? window_->fcaption : none;
}

void ThintShower::hideHint() {
  if (window_ && shownFor_) window_->hide();
  shownFor_ = nullptr;
}

void ThintShower::tick() {
  TPoint p = Application.cursorPos();
  TWinControl* at = Application.controlAtPos(p);
  // Over the hint itself nothing changes; otherwise the hint would count as another control and
  // hide itself.
  if (window_ && at == window_.get()) return;
  TWinControl* c = hintedControl(at);
  // over_ and shownFor_ are only compared, never followed, since their control may be gone by now;
  // hints are read through c, looked up afresh in this tick.
  if (c != over_) {
    hideHint();
    over_ = c;
    rested_ = 0;
  }
  if (!c) return;
  if (shownFor_ == c) {
    // a hint that changes while shown (a slider's value) follows; one switched off goes
    if (window_->fcaption != c->hint) window_->setcaption(c->hint);
    return;
  }
  // A moved pointer starts again at 0. With restTicks at 5, the tick that first sees the new
  // position counts 0 and the fifth one after it shows the hint, about 500 ms later.
  rested_ = p.x == lastPos_.x && p.y == lastPos_.y ? rested_ + 1 : 0;
  lastPos_ = p;
  if (rested_ < restTicks) return;
  if (!window_) window_ = std::make_unique<TQVhintWindow>();
  // below and right of the pointer, clear of it, so the control stays the one under it
  window_->ActivateHint(Bounds(p.x + 4, p.y + 20, 1, 1), c->hint);
  shownFor_ = c;
}
