/*
 * Implements a one-line edit, a multi-line memo and a composite control that holds one of the two
 * together with pick buttons and a side scroll bar. Input arrives as events of the base edit
 * control; the constructors hook these and pass them through doChange, which reports at once or
 * after a pause in typing. Text set by code through settext or TeditPlus::setText is kept from
 * being reported. TeditPlus reaches either child through ce, wraps the handlers the child
 * installed itself, and keeps scroll bar, gutter and memo in step through syncScroll. Destructors
 * detach handlers first, because a child may still raise events while it is taken apart.
 */
#include "controls/r_edit_edit.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_scroll.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base_delay.h"

#include <cmath>

TColor varColour = 0xA0C8FF;
bool editdebug = false;
int32_t briefMessageTime = 1000;

namespace {
int gp(int v) { return os->gp(v); }
int defaultSize() { return os->fontsize(); }

TFont programFont(int size) {
  TFont f;
  f.name = os->fontname();
  setFontSize(f, size);
  return f;
}

// With a delay, a change is reported once the typing has paused that long: a change within
// it starts the wait again, and an edit gone by then (its owner token expired) reports
// nothing. False without a delay: the caller reports the change at once.
template <class Later>
bool delayChange(TDelayedEvent*& de, int32_t delay, const std::shared_ptr<bool>& owner, Later later) {
  if (delay <= 0) return false;
  // A pending event is reused, so de has to be nulled once the event fires, as doChange(true)
  // does; a stale pointer would be restarted here instead of a new wait being made.
  if (de) {
    de->restart();
    return true;
  }
  // Held weakly on purpose: a shared copy inside the callback would keep the token from ever
  // expiring.
  std::weak_ptr<bool> alive = owner;
  de = TDelayedEvent::create(static_cast<uint32_t>(delay), [later, alive](TObject*) {
    if (!alive.expired()) later();
  });
  return true;
}
}  // namespace

// ---------------------------------------------------------------- Tedit

Tedit::Tedit(TWinControl* aowner) : TEditControl(aowner, false) {
  fmagnify = 1;
  setMag(1);
  fvalid = true;
  onCharFilter = [this](TEditControl*, char32_t ch) { return acceptChar(ch); };
  onKeyPressed = [this](TEditControl*, int vk) {
    // Set by any key, whether or not the text changes; exitRule uses it to decide if leaving the
    // edit calls onReturn.
    fchanged = true;
    if (vk == VK_RETURN && onReturn) {
      // Moving the focus runs outside handlers that may free this edit, so the token is taken
      // beforehand and tested before any member is used again.
      std::weak_ptr<bool> alive = alive_;
      if (parent()) parent()->setFocus();
      if (alive.expired()) return;
      // the focus may not move where the window system keeps it; the exit rule still holds
      if (fchanged) exitRule();
      if (!alive.expired() && onReturn) onReturn(this);
    }
  };
  onKeyReleased = [this](TEditControl*, int vk) {
    if (vk == VK_UP && onUpArrow) onUpArrow(this);
    if (vk == VK_DOWN && onDownArrow) onDownArrow(this);
  };
  onFocusOut = [this](TEditControl*) {
    releasePointer();
    exitRule();
  };
  onHidden = [this](TEditControl*) { releasePointer(); };
  onTextChanged = [this](TEditControl*) { doChange(false); };
  // Pressing the left button confines the pointer to the edit's rectangle, in screen coordinates,
  // until releasePointer lifts it.
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t, int, int) {
    if (b != TMouseButton::mbLeft) return;
    TPoint tl = clientToScreen(TPoint{0, 0});
    TRect r{tl.x, tl.y, tl.x + width(), tl.y + height()};
    Application.clipCursor(&r);
    confining_ = true;
  };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) { releasePointer(); };
  applyFont();
  disabledColour = 0xDCDCDC;
  setColours(back_, text_);
}

Tedit::~Tedit() {
  releasePointer();
  // The base class destructor runs later and could raise these events when the Tedit members their
  // handlers use are gone.
  onFocusOut = nullptr;
  onHidden = nullptr;
  onTextChanged = nullptr;
}

// A disabled, hidden, unfocused or freed edit gets no button-up: the pointer would stay held
// in a rectangle the user can no longer leave, so each of those ends the confinement too.
void Tedit::releasePointer() {
  // The flag makes sure that only a confinement begun by this edit is lifted, not one set
  // elsewhere.
  if (!confining_) return;
  confining_ = false;
  Application.clipCursor(nullptr);
}

void Tedit::applyFont() { setFont(programFont(defaultSize())); }

void Tedit::setBrushColour(TColor value) {
  back_ = value;
  setColours(back_, text_);
  ++repaints;
}

void Tedit::setFontColour(TColor value) {
  text_ = value;
  setColours(back_, text_);
  ++repaints;
}

// Sets the text without reporting it: with onChange empty, doChange returns before it calls or
// delays anything.
void Tedit::settext(const std::string& value) {
  TNotifyEvent aside = std::move(onChange);
  // A handler that was moved from is not sure to be empty, so it is cleared explicitly.
  onChange = nullptr;
  if (readOnly()) setBrushColour(disabledColour);
  setText(value);
  onChange = std::move(aside);
}

void Tedit::setenabled(bool value) {
  TWinControl::setEnabled(value);
  setBrushColour(value ? clWhite : disabledColour);
  if (!value) releasePointer();
}

void Tedit::setvalid(bool value) {
  if (value == fvalid) return;
  fvalid = value;
  setBrushColour(value ? clWhite : 0xEBEBFF);
}

void Tedit::setVarious(bool value) {
  // The normal colours are saved before they are overwritten. The test on fvarious keeps a
  // repeated call with true from saving the "various" colours as the normal ones.
  if (value && !fvarious && !variousSaved_) {
    colour = back_;
    fontcolour = text_;
    variousSaved_ = true;
  }
  fvarious = value;
  if (value) {
    // text_ is stored first because setBrushColour hands both colours on together.
    text_ = 0x000080;
    setBrushColour(varColour);
  } else {
    text_ = fontcolour;
    setBrushColour(colour);
  }
}

void Tedit::setMag(double value) {
  fmagnify = value;
  applyFont();
}

// Goes the same way as typing, so with a delay set the report still waits for the pause.
void Tedit::ForceChange() { doChange(false); }

// Decides on one character by the caret's place. Mode 1 takes digits, mode 2 also a minus at the
// start, mode 3 a leading minus and one decimal point, mode 4 the point without the minus; other
// modes take all but Enter. Backspace passes in each mode.
bool Tedit::acceptChar(char32_t ch) const {
  if (ch == 8) return true;
  bool digit = ch >= '0' && ch <= '9';
  int caret = selStart();
  switch (numeric) {
    case 1: return digit;
    case 2: return digit || (ch == '-' && caret == 0);
    case 3:
    case 4: {
      if (ch == '-') return numeric == 3 && caret == 0;
      if (digit) return true;
      if (ch != '.') return false;
      std::string t = text();
      // The sign is taken off and the caret moved with it, so that a point needs a character other
      // than the minus before it: in "-5" with the caret at 2 it becomes 1 and the point is
      // allowed, in "-" it becomes 0 and the point is refused.
      if (!t.empty() && t[0] == '-') {
        t.erase(0, 1);
        --caret;
      }
      return caret > 0 && t.find('.') == std::string::npos;
    }
    default: return ch != 13;
  }
}

void Tedit::doChange(bool fromDelay) {
  if (!onChange) return;
  if (fromDelay) {
    // Cleared before the handler runs, which may change the text again and so need a new wait.
    de = nullptr;
    onChange(this);
  } else if (!delayChange(de, delay, alive_, [this] { doChange(true); })) {
    onChange(this);
  }
}

void Tedit::exitRule() {
  if (onReturn && fchanged) {
    // Cleared before the call, so a focus change inside the handler does not come back here and
    // call it again.
    fchanged = false;
    onReturn(this);
  }
}

void Tedit::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    setFont(programFont(os->ArialFontSize(8)));
    return;
  }
  TEditControl::wndProc(msg);
}

// ---------------------------------------------------------------- Tmemo

Tmemo::Tmemo(TWinControl* aowner) : TEditControl(aowner, true) {
  fmagnify = 1;
  setFont(programFont(defaultSize()));
  measure();
  fcanvas = std::make_unique<TDIBSection>(1, 1);
  onKeyReleased = [this](TEditControl*, int vk) {
    int line = caretLine();
    // Up stops at the first line and Down at the last, so the caret line stays within 0 and
    // lineCount() - 1.
    if (vk == VK_UP && line > 0) setCaretLine(line - 1);
    else if (vk == VK_DOWN && line < lineCount() - 1) setCaretLine(line + 1);
    else if (vk == VK_HOME) caretToLineStart();
    else if (vk == VK_END) caretToLineEnd();
  };
  onPasted = [this](TEditControl*) {
    if (onPostPaste) onPostPaste(this);
  };
  onPainted = [this](TEditControl*) {
    if (onPostDraw) onPostDraw(this);
  };
}

// The handlers call onPostPaste and onPostDraw, members that are already gone when the base class
// is destroyed.
Tmemo::~Tmemo() {
  onPasted = nullptr;
  onPainted = nullptr;
}

// "Ay" has a tall letter and one with a descender, so the height covers both. VisibleLines,
// lineRect and NaturalHeight build on this value, which is why it is measured again after a font
// change.
void Tmemo::measure() {
  int size = static_cast<int>(std::nearbyint(defaultSize() * fmagnify));
  // the font manager is made by its first user
  if (!fontman) fontman = std::make_unique<TfontMan>();
  flineheight = fontman->refCanvas(os->fontname(), size).textHeight("Ay");
}

void Tmemo::setMag(double value) {
  fmagnify = value;
  setFont(programFont(static_cast<int>(std::nearbyint(defaultSize() * fmagnify))));
  measure();
}

void Tmemo::setVarious(bool value) {
  if (value && !fvarious && !variousSaved_) {
    fcolour = back_;
    variousSaved_ = true;
  }
  fvarious = value;
  back_ = value ? varColour : fcolour;
  setColours(back_, clBlack);
}

void Tmemo::setenabled(bool value) {
  TWinControl::setEnabled(value);
  back_ = value ? clWhite : 0xDCDCDC;
  setColours(back_, clBlack);
}

void Tmemo::setHorz(bool value) {
  fhorz = value;
  setScrollBars(fhorz, fvert);
}

void Tmemo::setVert(bool value) {
  fvert = value;
  setScrollBars(fhorz, fvert);
}

void Tmemo::ScrollToTop() {
  int t = TopLine();
  if (t > 0) scrollLines(-t);
}

// a font that measures no height would divide by zero: no lines are visible then
int Tmemo::VisibleLines() const { return flineheight > 0 ? height() / flineheight : 0; }

// With TopLine 10 and 5 visible lines this is 14, or the last line if the text ends sooner. With
// no visible lines it lies before TopLine, so a loop from one to the other does nothing.
int Tmemo::LastLine() const { return std::min(TopLine() + VisibleLines() - 1, lineCount() - 1); }

TRect Tmemo::lineRect(int index) const {
  int top = (index - TopLine()) * flineheight;
  return TRect{0, top, width(), top + flineheight};
}

int Tmemo::NaturalHeight() const {
  // the platform offers no system metrics: the classic edge and horizontal scroll-bar heights
  constexpr int edge = 2, scrollBarHeight = 16;
  // Leaves room for one spare line: 3 lines of 15 without a horizontal bar give 4 * 15 + 4 + 2 =
  // 66.
  return (lineCount() + 1) * flineheight + (fhorz ? scrollBarHeight : 0) + 2 * edge + 2;
}

std::string Tmemo::barText() const { return Tos::Bartext(text()); }

void Tmemo::setBar(const std::string& value) { setText(Tos::deBarText(value)); }

void Tmemo::wndProc(TMsg& msg) {
  if (msg.message == WM_RESCALE) {
    setFont(programFont(defaultSize()));
    measure();
    return;
  }
  TEditControl::wndProc(msg);
}

// ---------------------------------------------------------------- TeditPlus

TeditPlus::TeditPlus(TWinControl* aowner) : TeditPlus(aowner, false) {}

// Builds exactly one of edit and memo, and the button before layout runs, because layout uses them
// without testing the button or the chosen child.
TeditPlus::TeditPlus(TWinControl* aowner, bool multiLine) : TCustomControl(aowner) {
  setColor(clWhite);
  withCharPick = true;
  emptyallowed = true;
  fsize = defaultSize();
  if (multiLine) buildMemo();
  else buildEdit();
  buildButton();
  onResize = [this](TWinControl*) { layout(); };
  if (!multiLine) TWinControl::setBounds(left(), top(), gp(120), edit->naturalHeight());
  layout();
}

// Takes the place of a panel: one higher than gp(36) becomes a memo, a lower one a one-line edit
// whose natural height the panel is given first. The panel is hidden, not freed.
TeditPlus::TeditPlus(TWinControl& panel) : TeditPlus(panel.parent(), panel.height() > gp(36)) {
  if (edit) panel.setBounds(panel.left(), panel.top(), panel.width(), edit->naturalHeight() + 1);
  setBounds(panel.left(), panel.top(), panel.width(), panel.height());
  panel.hide();
}

void TeditPlus::buildEdit() {
  edit = std::make_unique<Tedit>(this);
  // Points to whichever child exists, for calls both share; the unique_ptr keeps ownership.
  ce = edit.get();
  ffont = programFont(defaultSize());
  edit->onChange = [this](TObject*) { doChange(false); };
  edit->onFocusIn = [this](TEditControl*) { doChange(false); };
  // Tedit's own handler is wrapped, not replaced: it ends the pointer confinement and runs the
  // exit rule, and losing it would leave the pointer held. The mouse-up handler below is wrapped
  // for the same reason.
  auto keepFocusOut = edit->onFocusOut;
  edit->onFocusOut = [this, keepFocusOut](TEditControl* s) {
    keepFocusOut(s);
    if (onFinish) onFinish(this);
  };
  auto keepMouseUp = edit->onMouseUp;
  edit->onMouseUp = [this, keepMouseUp](TWinControl* s, TMouseButton b, uint32_t k, int x, int y) {
    keepMouseUp(s, b, k, x, y);
    if (onClick) onClick(this);
  };
  // This does replace the handler Tedit installed, so the arrow events are passed on here again.
  edit->onKeyReleased = [this](TEditControl*, int vk) {
    if (vk == VK_UP && edit->onUpArrow) edit->onUpArrow(edit.get());
    if (vk == VK_DOWN && edit->onDownArrow) edit->onDownArrow(edit.get());
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END) return;
    checkStatus();
    if (fstatus != -1) doChange(false);
    // Giving up the focus raises onFocusOut, and that is what calls onFinish for the Enter key.
    if (vk == VK_RETURN && onFinish && parent()) parent()->setFocus();
  };
}

void TeditPlus::buildMemo() {
  memo = std::make_unique<Tmemo>(this);
  ce = memo.get();
  ffont = programFont(defaultSize());
  memo->setVert(true);
  memo->onTextChanged = [this](TEditControl*) { doChange(false); };
  memo->onFocusIn = [this](TEditControl*) { doChange(false); };
  memo->onFocusOut = [this](TEditControl*) {
    if (onFinish) onFinish(this);
  };
  auto keepMouseUp = memo->onMouseUp;
  memo->onMouseUp = [this, keepMouseUp](TWinControl* s, TMouseButton b, uint32_t k, int x, int y) {
    if (keepMouseUp) keepMouseUp(s, b, k, x, y);
    if (onClick) onClick(this);
  };
  // the memo moves its caret first; then the side bar and the gutter follow
  auto caretKeys = memo->onKeyReleased;
  memo->onKeyReleased = [this, caretKeys](TEditControl* s, int vk) {
    if (caretKeys) caretKeys(s, vk);
    syncScroll();
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END) return;
    checkStatus();
    if (fstatus != -1) doChange(false);
    if (vk == VK_RETURN) memo->invalidate();
  };
  // Each repaint of the memo brings the bar and the gutter up to date, which also catches
  // scrolling that came through no handler here.
  memo->onPostDraw = [this](TObject*) { syncScroll(); };
  scroll = std::make_unique<TQVscrollBar>(this);
  scroll->setEnabled(false);
  scroll->onScroll = [this](TObject*) {
    // taken before the memo's focus event makes the bar follow the memo again
    int target = scroll->position;
    memo->setFocus();
    // scrollLines takes a distance: a bar at 12 over a memo whose top line is 10 scrolls by 2.
    memo->scrollLines(target - memo->topLine());
    memo->invalidate();
    syncScroll();
  };
}

void TeditPlus::buildButton() {
  button = std::make_unique<TQVbutton>(this);
  button->ch = u'A';
  button->widthLimit = 0.6;
  button->colour = Tos::FadeColour(0x0000FF, clWhite, 85);
  button->setCursor(crHandPoint);
  button->showHint = true;
  button->hint = os->wd("styles", "Pick characters");
  button->onClick = [this](TObject*) { pickCharacter(); };
}

// The children are destroyed after this body, and their handlers would call back into a control
// whose members are going away.
TeditPlus::~TeditPlus() {
  if (edit) {
    edit->onFocusOut = nullptr;
    edit->onFocusIn = nullptr;
    edit->onChange = nullptr;
  }
  if (memo) {
    memo->onFocusOut = nullptr;
    memo->onFocusIn = nullptr;
    memo->onTextChanged = nullptr;
    memo->onPostDraw = nullptr;
  }
}

std::string TeditPlus::getText() const { return ce->text(); }

void TeditPlus::setText(const std::string& value) {
  try {
    if (edit) {
      edit->settext(value);
    } else {
      // set quietly, as the one-line edit's text is
      auto keep = std::move(memo->onTextChanged);
      memo->onTextChanged = nullptr;
      memo->setText(value);
      memo->onTextChanged = std::move(keep);
      memo->invalidate();
      // Needed here because the silenced handler would otherwise have done it through doChange.
      syncScroll();
    }
  } catch (...) {
  }
  if (edit && !singleChar) checkStatus();   // the status is kept for one-line values only
}

void TeditPlus::setSize(int32_t value) {
  ffont = programFont(value);
  ce->setFont(ffont);
  fsize = value;
  if (edit) TWinControl::setBounds(left(), top(), width(), edit->naturalHeight() + 2);
  layout();
}

void TeditPlus::setenabled(bool value) {
  fenabled = value;
  if (edit) {
    edit->setenabled(value);
  } else {
    memo->setenabled(value);
    doChange(false);
  }
  if (withCharPick) button->setEnabled(value);
  TWinControl::setEnabled(value);
}

// -1 is a refused value in red, 1 an accepted one in green, and anything else counts as 0, black
// on white. fvalid is false for -1 alone.
void TeditPlus::setstatus(int32_t value) {
  TColor font = clBlack, brush = clWhite;
  if (value == -1) {
    fstatus = -1;
    font = 0x0000A0;
    brush = 0xEBEBFF;
    fvalid = false;
  } else if (value == 1) {
    fstatus = 1;
    font = 0x00A000;
    brush = 0xEBFFEB;
    fvalid = true;
  } else {
    fstatus = 0;
    fvalid = true;
  }
  if (edit) {
    edit->setFontColour(font);
    edit->setBrushColour(brush);
  } else {
    memo->setColours(brush, font);
  }
}

void TeditPlus::checkStatus() {
  if (!prohibited) return;
  std::string t = ce->text();
  // Tested before the list, so permitted stays acceptable even when prohibited contains it too.
  // Without a list the status is left as it is.
  if (t == permitted) setstatus(1);
  else if (prohibited->indexOf(t) >= 0) setstatus(-1);
  else setstatus(emptyallowed || !t.empty() ? 1 : -1);
}

void TeditPlus::doChange(bool fromDelay) {
  if (memo && !fromDelay) syncScroll();
  // With onFinish set, onChange is not called at all: such a caller hears once the focus leaves.
  if (!onChange || onFinish) return;
  // Runs before the delay, so the colours follow the typing even while the report waits.
  checkStatus();
  if (fromDelay) {
    de = nullptr;
    onChange(this);
    return;
  }
  if (!delayChange(de, delay, alive_, [this] { doChange(true); })) onChange(this);
}

// Copies the memo's line count, page and top line to the side bar and remembers the top line for
// the gutter. The memo leads; the bar drives it only through onScroll.
void TeditPlus::syncScroll() {
  if (!memo || !scroll) return;
  int lines = memo->lineCount(), page = memo->VisibleLines(), top = memo->TopLine();
  // enabled only while the memo holds more lines than it shows
  scroll->setRange(0, lines, page);
  if (scroll->enabled()) scroll->setPosition(top);
  // Since this also runs after each paint of the memo, the gutter is repainted only when the first
  // shown line has changed.
  if (top != ftopline) {
    ftopline = top;
    if (flineNum) invalidate(TRect{0, 0, gutterWidth(), height()});
  }
}

void TeditPlus::setHighlitLine(int32_t value) {
  if (value == fhighlit) return;
  // Counted from 0 like the memo's lines, while the gutter prints line + 1: a value of 4 marks the
  // number 5.
  fhighlit = value;
  if (memo && flineNum) invalidate(TRect{0, 0, gutterWidth(), height()});
}

void TeditPlus::setWithLineNumbers(bool value) {
  flineNum = value;
  layout();
  invalidate();
}

int TeditPlus::gutterWidth() const { return memo && flineNum ? gp(18) : 0; }

void TeditPlus::layoutMemo() {
  int w = width(), h = height(), bar = gp(18);
  if (flineNum) memo->setBounds(gp(18), 0, w - gp(12), h);
  else memo->setBounds(0, 0, w, h);
  // the side bar lies over the memo's right edge; the pick-characters button fills the
  // corner below it
  scroll->setBounds(w - bar, 1, bar, std::max(0, h - bar - 1));
  // Bar and button overlap the memo, their sibling, and would be hidden behind it without being
  // raised.
  scroll->bringToFront();
  if (withCharPick) {
    button->TWinControl::setBounds(w - bar, h - bar, bar, bar);
    button->show();
    button->bringToFront();
  } else {
    button->hide();
  }
  syncScroll();
}

// Places the children from the right edge inwards. At a scale of 1, a width of 120 with both
// buttons and no customIndent gives the edit 0 to 100, the character button 100 to 110 and the
// token button 110 to 120.
void TeditPlus::layout() {
  if (memo) {
    layoutMemo();
    return;
  }
  int k = gp(10);
  int c = pickList && pickList->count() > 0 ? k : 0;
  // Made on the first layout that finds entries in pickList and kept afterwards, so the list must
  // be filled before layout runs for the button to appear.
  if (c > 0 && !tokenBut) {
    tokenBut = std::make_unique<TQVbutton>(this);
    tokenBut->option = 18;
    tokenBut->showHint = true;
    tokenBut->hint = os->wd("general", "Pick predefined text");
    tokenBut->onClick = [this](TObject*) { pickToken(); };
  }
  int h = edit->naturalHeight();
  // A resize can bring control back into layout through onResize; by then the height equals h, so
  // it does not go round again.
  if (height() != h) TWinControl::setBounds(left(), top(), width(), h);
  int w = width();
  if (withCharPick) {
    edit->setBounds(0, 0, w - k - c - customIndent, h);
    button->TWinControl::setBounds(w - k - c - customIndent, 1, k, h - 1);
    button->show();
  } else {
    edit->setBounds(0, 0, w - c - customIndent, h);
    button->hide();
  }
  if (c > 0) tokenBut->TWinControl::setBounds(w - c - customIndent, 0, c, h);
}

void TeditPlus::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  if (memo && flineNum) {
    // the line-number gutter: numbers from the first shown line, the highlit line on yellow
    int gw = gutterWidth(), h = height();
    // A height of 0 would put all the numbers on the same row and take away the stop at the bottom
    // edge.
    int lh = std::max(1, memo->lineHeight());
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.brush.color = clWhite;
    canvas.fillRect(TRect{0, 0, gw, h});
    canvas.font = programFont(os->fontsize(7.0));
    canvas.font.color = clBlack;
    canvas.pen = TPen{};
    canvas.pen.color = clBlack;
    for (int i = 0, line = ftopline; i * lh < h && line < memo->lineCount(); ++i, ++line) {
      int y = i * lh;
      if (line == fhighlit) {
        canvas.brush.color = RGB(255, 255, 0);
        canvas.fillRect(TRect{0, y, gw, y + lh});
      }
      // Clear while the number is drawn, so its background does not cover the yellow; the solid
      // brush is put back for the next row's fill.
      canvas.brush.style = TBrushStyle::bsClear;
      std::string n = std::to_string(line + 1);
      int tw = canvas.textWidth(n);
      canvas.textOut(std::max(gp(2), (gw - tw) / 2), y + (lh - canvas.textHeight(n)) / 2, n);
      canvas.brush.style = TBrushStyle::bsSolid;
      canvas.brush.color = clWhite;
      canvas.moveTo(0, y + lh);
      canvas.lineTo(gw, y + lh);
    }
    return;
  }
  // the lines above and below the pick-characters button belong to the one-line edit only
  if (edit && withCharPick && button->visible()) {
    canvas.pen = TPen{};
    canvas.pen.color = RGB(128, 128, 128);
    TRect b = button->boundsRect();
    canvas.moveTo(b.left, b.top - 1);
    canvas.lineTo(b.right, b.top - 1);
    canvas.moveTo(b.left, b.bottom);
    canvas.lineTo(b.right, b.bottom);
  }
}

void TeditPlus::pickCharacter() {
  TcharPickLt picker(this);
  picker.fontsize = gp(30);
  picker.setFont(ffont.name);
  if (!picker.execute(button.get())) return;
  // The character travels through the clipboard, so whatever the user had there is replaced. The
  // focus goes back to the child before the paste.
  Application.setClipboardText(utf8Of(static_cast<char32_t>(picker.result)));
  ce->setFocus();
  ce->paste();
}

// Uses pickList and tokenBut without a test, which holds because its caller is tokenBut, a button
// made only when the list has entries.
void TeditPlus::pickToken() {
  lb = std::make_unique<TlistBox>(this);
  for (int i = 0; i < pickList->count(); ++i) lb->add((*pickList)[i], i);
  if (lb->PopUp(tokenBut.get())) {
    Application.setClipboardText(lb->result());
    ce->setFocus();
    ce->paste();
  }
  lb.reset();
}
