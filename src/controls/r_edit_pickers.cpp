/*
 * Builds the small pop-up windows and the coordinate panel in which a user picks from a list,
 * answers a question or types a text, a number or a map position. The modal ones share one path:
 * the caller sets the options, a size is worked out from the content, the window runs modally, and
 * the result is read only after an OK. Typed values are taken in by each edit's onChange handler,
 * which keeps the last acceptable value when the text cannot be used. Options such as a caption or
 * the grid reference row are read while laying out, so they must be set before the window is
 * shown. The panel is not modal and reports its changes through a delayed onChange instead.
 */
#include "controls/r_edit_pickers.h"

#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_list.h"
#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Scales a design length to the screen. The helpers here fall back to plain defaults while os is
// null, so a length of 20 then stays 20.
int gp(int v) { return os ? os->gp(v) : v; }
int defSize() { return os ? os->fontsize() : 8; }
std::string wd(const std::string& g, const std::string& t) { return os ? os->wd(g, t) : t; }
std::string progFont() { return os ? os->fontname() : std::string("Arial"); }
// Blank text returns false before any conversion and leaves d untouched, so a caller can keep its
// old value while the user clears a box to type a new one.
bool readLocale(const std::string& s, double& d) {
  std::string t = Tos::Trim(s);
  if (t.empty()) return false;
  return os ? os->StrToDouble(t, d) : Tos::StrToDoubleUK(t, d);
}
// The coordinate boxes let only a point in as the decimal mark and show their values with one,
// so a text holding a point is read with the point as the decimal mark; read in the user's
// number form, as other boxes are, a comma locale would take "250.7" for 2507.
bool readCoord(const std::string& s, double& d) {
  std::string t = Tos::Trim(s);
  if (t.find('.') != std::string::npos) return Tos::StrToDoubleUK(t, d);
  return readLocale(t, d);
}
// Without os this writes a decimal point, the same form readLocale then reads, so a value written
// here can be read back.
std::string localeStr(int dec, double v) { return os ? os->DoubleToStr(dec, v) : Tos::DoubleToStr(dec, '.', v); }
// Always sets the colour to black, so a caller wanting another colour must set it after this call,
// as the message box does with fontcolour.
void captionFont(TCanvas& c, int size, int styles = 0) {
  c.font.name = progFont();
  setFontSize(c.font, size);
  c.font.styles = styles;
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
}
}  // namespace

std::string sixFigureRef(double x, double y) { return units->OrdnanceSurveyStr(x, y, 81); }

namespace {
// the grid reference edit shows capitals, as typed letters become; true when it changed
bool upperCase(Tedit* e) {
  // Only the bytes a to z are changed, so the length stays the same and the saved caret index
  // still fits the new text. Setting the text runs the edit's onChange before this returns; that
  // inner call finds capitals already, gets false here and does the conversion, so the outer
  // handler must stop when it gets true.
  std::string t = e->text(), u = t;
  for (char& ch : u)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (u == t) return false;
  int caret = e->selStart();
  e->setText(u);
  e->setSelStart(caret);
  return true;
}
}  // namespace

// ---------------------------------------------------------------- TPopList2

TPopList2::TPopList2(TWinControl* owner) : TForm(true) {
  // The anchor t is the owner's rectangle in screen coordinates. init() places the form at 0, 0
  // with its starting size, so the move to just below the owner has to come after it.
  TPoint a = owner->clientToScreen(TPoint{0, 0});
  t = Bounds(a.x, a.y, owner->width(), owner->height());
  init();
  setBounds(t.left, t.bottom, width(), height());
}

// With no control to hang from, the anchor is an empty rectangle at the point, so opening to the
// right of it also starts at x, y.
TPopList2::TPopList2(int x, int y) : TForm(true) {
  t = TRect{x, y, x, y};
  init();
  setBounds(x, y, width(), height());
}

void TPopList2::init() {
  TForm::hide();
  setStayOnTop(true);
  setColor(dlgColour);
  setBounds(0, 0, gp(200), gp(300));
  lb = std::make_unique<TlistBox>(this);
  // A check list stays open after a click and only reports it, so that several items can be
  // ticked. A plain list closes on a click, with OK only if an item is selected.
  lb->onListClick = [this](TObject*) {
    if (lb->asCheckList()) {
      if (onCheckListClick) onCheckListClick(this);
      return;
    }
    modalResult = lb->itemIndex() >= 0 ? TModalResult::mrOk : TModalResult::mrCancel;
  };
  onResize = [this](TWinControl*) { layout(); };
  // Releasing the mouse at the strip's right end closes the list. For a check list this counts as
  // OK, since its clicks never close it; for a plain list it means that nothing was chosen.
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int) {
    if (x > width() - gp(16)) modalResult = lb->asCheckList() ? TModalResult::mrOk : TModalResult::mrCancel;
  };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) {
    setCursor(x > width() - gp(16) && y < gp(16) ? crHandPoint : crDefault);
  };
  layout();
}

TPopList2::~TPopList2() {
  // Both handlers capture this object and reach the list box, so they are cut off before the
  // members go and cannot run during the teardown.
  onResize = nullptr;
  if (lb) lb->onListClick = nullptr;
}

// The list box gets everything below the top strip. The lower limit of 0 keeps its height from
// going negative when the form is shorter than the strip.
void TPopList2::layout() {
  if (lb) lb->setBounds(0, gp(16), width(), std::max(0, height() - gp(16)));
}

// Returns false without showing anything when the list is empty. The height is only ever reduced
// here: unscaled, a form 300 high with 120 of items becomes 136, while 500 of items leaves it at
// 300. The move above the anchor must follow that step because it subtracts the final height, so a
// top of 400 becomes 264 in the first case. The result is cleared before showing so that an
// earlier answer cannot count.
bool TPopList2::execute() {
  if (totheright) setBounds(t.right, t.top, width(), height());
  if (lb->count() == 0) return false;
  int natural = lb->NaturalHeight();
  if (gp(16) + natural < height()) setBounds(left(), top(), width(), gp(16) + natural);
  if (above) setBounds(left(), top() - height(), width(), height());
  lb->setTopIndex(0);
  modalResult = TModalResult::mrNone;
  return TForm::showModal() == TModalResult::mrOk;
}

// the button becomes the anchor, which the list opens beside when it opens to the right
bool TPopList2::execute(TWinControl* button) {
  TPoint a = button->clientToScreen(TPoint{0, 0});
  t = Bounds(a.x, a.y, button->width(), button->height());
  return execute();
}

void TPopList2::paint(TCanvas& c) {
  c.brush.color = 0x500000;
  c.brush.style = TBrushStyle::bsSolid;
  c.rectangle(clientRect());
  c.font.color = clWhite;
  // the cross stands at the strip's right end, centred one strip height from it
  if (os) os->drawCloseCross(c, TRect{0, 0, width(), gp(16)});
  if (!caption.empty() && fontman) {
    c.font.name = progFont();
    setFontSize(c.font, defSize());
    c.font.color = clWhite;
    c.setBkMode(TRANSPARENT);
    // The strip is 16 high before scaling, so centring the text on 8 puts it in the middle.
    fontman->VCentredText(c, gp(4), gp(8), caption);
  }
}

// ---------------------------------------------------------------- TpopMessage2

TpopMessage2::TpopMessage2() {
  raster().canvas().font.name = progFont();
}

// Common path of the yes or no boxes. Clearing list makes paint() draw the message rather than
// rows, and Cancel is shown again because showKeyValueList() hides it. The width is measured in
// the font that paints the text and is at least 200 before scaling.
bool TpopMessage2::ask(int x, int y, const std::string& text, bool withTitle) {
  list = nullptr;
  caption = text;
  title = withTitle ? wd("general", "Are you sure") + "?" : std::string();
  colour = 0x000080;
  fontcolour = clWhite;
  TCanvas& c = raster().canvas();
  captionFont(c, os ? os->fontsize(10) : 10);
  int w = std::max(c.textWidth(text) + gp(16), gp(200));
  okbut->setCaption(wd("general", "Yes"));
  cancelBut->setCaption(wd("general", "No"));
  // An x below 1 asks for a default place, and the y given with it is ignored. On a 1920 by 1080
  // screen a box 200 wide goes to 860, 360.
  if (x < 1) {
    x = (Application.screenWidth() - w) / 2;
    y = Application.screenHeight() / 3;
  }
  setBounds(left(), top(), w, gp(75));
  cancelBut->show();
  // Puts the mouse pointer on the middle of the Yes button just before the box appears, so the
  // position is taken from the button's place at that moment.
  onPreShow = [this](TObject*) {
    TPoint p = okbut->clientToScreen(TPoint{okbut->width() / 2, okbut->height() / 2});
    Application.setCursorPos(p);
  };
  return TmodalControl::execute(x, y) == 1;
}

bool TpopMessage2::areYouSure(int x, int y, const std::string& text) { return ask(x, y, text, true); }

bool TpopMessage2::areYouSure(TWinControl* control, const std::string& text) {
  // With a control the box opens at its top right corner; without one it falls back to a place
  // near the middle of the screen, a third of the way down.
  if (!control) return ask(Application.screenWidth() / 2 - 120, Application.screenHeight() / 3, text, true);
  TPoint p = control->clientToScreen(TPoint{control->width(), 0});
  return ask(p.x, p.y, text, true);
}

bool TpopMessage2::question(int x, int y, const std::string& text) { return ask(x, y, text, false); }

bool TpopMessage2::question(TWinControl* control, const std::string& text) {
  if (!control) return ask(Application.screenWidth() / 2 - 120, Application.screenHeight() / 3, text, false);
  TPoint p = control->clientToScreen(TPoint{control->width(), 0});
  return ask(p.x, p.y, text, false);
}

// The list is borrowed, not copied: paint() reads it through the pointer while the box is open, so
// the caller's lines must stay alive until this returns, when the pointer is cleared.
void TpopMessage2::showKeyValueList(int x, int y, const TStringList& lines) {
  list = &lines;
  colour = 0x000080;
  fontcolour = clWhite;
  TCanvas& c = raster().canvas();
  captionFont(c, os ? os->fontsize(10) : 10);
  int kw = 0, vw = 0;
  for (int i = 0; i < lines.count(); ++i) {
    std::string rest = lines[i];
    // Takes the key off the front of rest, leaving the value in it. paint() splits the lines in
    // the same way, so the widths measured here match what is drawn.
    std::string key = Tos::GetnextEx(rest, '=', false);
    kw = std::max(kw, c.textWidth(key));
    vw = std::max(vw, c.textWidth(rest));
  }
  // The keys end at x1 and the values start 8 after it. Unscaled, with keys up to 60 and values up
  // to 100 wide, x1 is 68, values run from 76 to 176 and the box is 184 wide, leaving 8 on the
  // right. The colon drawn after each key takes its room from the left margin.
  x1 = gp(8) + kw;
  setBounds(left(), top(), gp(16) + vw + x1, gp(18) * lines.count() + gp(32));
  okbut->setCaption(wd("general", "Clear"));
  cancelBut->hide();
  // Drops the handler that ask() may have left, which would move the pointer.
  onPreShow = nullptr;
  TmodalControl::execute(x, y);
  list = nullptr;
}

// Draws either the rows or the message, depending on list. The colour is set again after each
// captionFont() call because that call turns it black, and the text alignment is left at top left
// on both paths for whatever is drawn next.
void TpopMessage2::paint(TCanvas& c) {
  TmodalControl::paint(c);
  c.font.color = fontcolour;
  c.setBkMode(TRANSPARENT);
  if (list) {
    captionFont(c, os ? os->fontsize(10) : 10);
    c.font.color = fontcolour;
    int y = gp(4);
    for (int i = 0; i < list->count(); ++i) {
      std::string rest = (*list)[i];
      std::string key = Tos::GetnextEx(rest, '=', false);
      c.setTextAlign(TA_RIGHT | TA_TOP);
      c.textOut(x1, y, key + ":");
      c.setTextAlign(TA_LEFT | TA_TOP);
      c.textOut(x1 + gp(8), y, rest);
      y += gp(18);
    }
    return;
  }
  if (!title.empty()) {
    captionFont(c, os ? os->fontsize(10) : 10, fsBold);
    c.font.color = fontcolour;
    c.setTextAlign(TA_LEFT | TA_TOP);
    c.textOut(gp(8), gp(6), title);
  }
  captionFont(c, os ? os->fontsize(10) : 10);
  c.font.color = fontcolour;
  c.setTextAlign(TA_CENTER | TA_TOP);
  c.textOut(width() / 2, gp(24), caption);
  c.setTextAlign(TA_LEFT | TA_TOP);
}

bool AreYouSure(int x, int y, const std::string& question) {
  TpopMessage2 m;
  return m.areYouSure(x, y, question);
}

// ---------------------------------------------------------------- TstrEdit and TvalueEdit2

namespace {
// A template because the forms using it share member names rather than a common base that holds
// the buttons. It must run before the first layout(), which places both buttons.
template <class F>
void makeButtons(F* f) {
  f->okbut = std::make_unique<Tbutton>(f);
  f->okbut->setCaption(wd("general", "OK"));
  f->okbut->modalResult = 1;
  f->cancelBut = std::make_unique<Tbutton>(f);
  f->cancelBut->setCaption(wd("general", "Cancel"));
  f->cancelBut->modalResult = 2;
}

template <class F>
void placeButtons(F* f) {
  // Works from the right edge inwards. Unscaled, on a form 300 by 60 with buttons 60 wide, OK
  // starts at 236 and Cancel at 172, both with their top at 36. The qualified call goes straight
  // to the base class's setBounds.
  int top = f->height() - gp(24);
  int okLeft = f->width() - gp(4) - f->okbut->width();
  f->okbut->TWinControl::setBounds(okLeft, top, f->okbut->width(), gp(20));
  f->cancelBut->TWinControl::setBounds(okLeft - gp(4) - f->cancelBut->width(), top, f->cancelBut->width(), gp(20));
}

// The small edit forms: a hidden form on top with OK and Cancel.
template <class F>
void startSmallForm(F* f) {
  f->TForm::hide();
  f->setStayOnTop(true);
  makeButtons(f);
}

// Shows the form modal at (x, y), taller by a line for a caption, Enter and Esc answering
// its buttons; true when it closed with OK and is still there. The caption's line is added to
// the form's made height, not to its last one, so a form asked again does not grow each time.
template <class F>
bool showSmallForm(F* f, int x, int y) {
  // Unscaled, the height is 60, or 78 with a caption, which matches layout() moving the edit down
  // from 4 to 22.
  int h = gp(60) + (f->caption.empty() ? 0 : gp(18));
  f->setBounds(x, y, f->width(), h);
  // Called directly because the caption may have changed since the last layout even where the
  // bounds have not.
  f->layout();
  f->modalResult = TModalResult::mrNone;
  // The form can be freed while it is shown, so its lifeline is taken beforehand and asked
  // afterwards instead of the form. On false the callers must return without touching their
  // members.
  const auto life = f->lifeline();
  TdialogKeys keys(*f, *f->okbut);
  return f->TForm::showModal() == TModalResult::mrOk && !life->freed;
}

void paintSmallForm(TCanvas& c, TWinControl* f, const std::string& caption) {
  c.brush.color = dlgColour;
  c.brush.style = TBrushStyle::bsSolid;
  // A fresh pen keeps settings left by earlier drawing out of the frame.
  c.pen = TPen{};
  c.rectangle(f->clientRect());
  if (!caption.empty()) {
    captionFont(c, os ? os->fontsize(10) : 10, fsBold);
    c.setTextAlign(TA_LEFT | TA_TOP);
    c.textOut(gp(4), gp(4), caption);
  }
}
}  // namespace

TstrEdit::TstrEdit() : TForm(true) {
  startSmallForm(this);
  edit = std::make_unique<TeditPlus>(this);
  simpleEdit = std::make_unique<Tedit>(this);
  // The size is set before the resize handler is attached, and the handler only once the edits and
  // buttons exist, because layout() uses all of them.
  setBounds(0, 0, gp(300), gp(60));
  onResize = [this](TWinControl*) { layout(); };
  layout();
}

TstrEdit::~TstrEdit() { onResize = nullptr; }

void TstrEdit::layout() {
  // Both edits get the same place, since execute() makes just one of them visible.
  int top = caption.empty() ? gp(4) : gp(22);
  edit->setBounds(gp(4), top, width() - gp(8), gp(20));
  simpleEdit->setBounds(gp(4), top, width() - gp(8), gp(20));
  placeButtons(this);
}

// With rightaligned, x is the form's right edge: 500 with a width of 300 opens it at 200. Both
// edits are filled, but the answer is read from the one that simple made visible. The caller's
// text changes only after OK.
bool TstrEdit::execute(std::string& text, int x, int y) {
  if (rightaligned) x -= width();
  edit->setText(text);
  simpleEdit->settext(text);
  TFont f;
  f.name = progFont();
  setFontSize(f, 14);
  simpleEdit->setFont(f);
  edit->setVisible(!simple);
  simpleEdit->setVisible(simple);
  if (!showSmallForm(this, x, y)) return false;
  text = simple ? simpleEdit->text() : edit->getText();
  return true;
}

bool TstrEdit::execute(std::string& text, TWinControl* control) {
  // The anchor is the last pixel inside the control. For one 80 by 20 that is 79, 19 when right
  // aligned and 79, 0 otherwise.
  TPoint p = control->clientToScreen(
      rightaligned ? TPoint{control->width() - 1, control->height() - 1} : TPoint{control->width() - 1, 0});
  return execute(text, p.x, p.y);
}

void TstrEdit::paint(TCanvas& c) { paintSmallForm(c, this, caption); }

TvalueEdit2::TvalueEdit2() : TForm(true) {
  startSmallForm(this);
  edit = std::make_unique<Tedit>(this);
  setBounds(0, 0, gp(300), gp(60));
  onResize = [this](TWinControl*) { layout(); };
  layout();
}

TvalueEdit2::~TvalueEdit2() { onResize = nullptr; }

void TvalueEdit2::layout() {
  edit->setBounds(gp(4), caption.empty() ? gp(4) : gp(22), width() - gp(8), gp(20));
  placeButtons(this);
}

// OK stores what the text reads as, not the starting value, so digits the text does not show are
// lost even if nothing was typed. Text that is blank or not a number gives a beep and false, with
// value unchanged, which a caller cannot tell from Cancel.
bool TvalueEdit2::execute(double& value, int x, int y) {
  edit->settext(Tos::DoubleToStringUK(3, value));
  if (!showSmallForm(this, x, y)) return false;
  double d = 0;
  std::string s = Tos::Trim(edit->text());
  if (s.empty() || !Tos::StrToDoubleUK(s, d)) {
    beep();
    return false;
  }
  value = d;
  return true;
}

bool TvalueEdit2::execute(double& value, TWinControl* control) {
  TPoint p = control->clientToScreen(TPoint{control->width() - 1, 0});
  return execute(value, p.x, p.y);
}

void TvalueEdit2::paint(TCanvas& c) { paintSmallForm(c, this, caption); }

// ---------------------------------------------------------------- TpickStr and TpickScale

TpickStr::TpickStr() {
  keysAnswer = true;
  setBounds(0, 0, gp(400), height());
  setCaption(wd("general", "value"));
  prohibited = std::make_unique<TStringList>();
  edit = std::make_unique<Tedit>(this);
  // A prohibited text marks the edit invalid and disables OK, while fvalue keeps the last
  // permitted one. If "map" is prohibited, typing it letter by letter leaves fvalue at "ma".
  edit->onChange = [this](TObject*) {
    bool ok = prohibited->indexOf(edit->text()) < 0;
    edit->setvalid(ok);
    if (ok) fvalue = edit->text();
    okbut->setEnabled(ok);
  };
  // Unscaled, at a width of 400 the edit runs from 100 to 392, with the caption painted in the
  // space to its left. The box becomes 84 high: 24 for the title, 28 for the edit's row and 32 for
  // the buttons.
  onPreShow = [this](TObject*) {
    edit->setBounds(gp(100), gp(24), width() - gp(108), gp(20));
    setBounds(left(), top(), width(), gp(24) + gp(28) + gp(32));
    doResize();
  };
}

TpickStr::~TpickStr() {
  if (edit) edit->onChange = nullptr;
}

void TpickStr::setValue(const std::string& v) {
  fvalue = v;
  edit->settext(v);
}

void TpickStr::paint(TCanvas& c) {
  TmodalControl::paint(c);
  captionFont(c, defSize());
  c.setTextAlign(TA_LEFT | TA_TOP);
  if (!title.empty()) c.textOut(gp(4), gp(4), title);
  if (fontman) fontman->CaptionL(c, edit.get(), TWinControl::caption());
}

TpickScale::TpickScale() {
  keysAnswer = true;
  edit = std::make_unique<Tedit>(this);
  // Each readable text is taken at once, so typing 5000 passes through 5, 50 and 500. Text that
  // cannot be read leaves the last scale in force.
  edit->onChange = [this](TObject*) {
    double d = 0;
    if (readLocale(edit->text(), d)) fscale = d;
  };
  // Has to follow the creation of the edit, which setscale() writes to.
  setscale(10000);
  onPreShow = [this](TObject*) {
    setCaption("Choose scale");
    edit->setBounds(gp(100), gp(24), gp(80), gp(20));
    setBounds(left(), top(), gp(250), gp(24) + gp(28) + gp(32));
    doResize();
  };
}

TpickScale::~TpickScale() {
  if (edit) edit->onChange = nullptr;
}

// Keeps the full value while the edit shows it to decplaces decimals. The text is in the user's
// number form because the change handler reads it with readLocale().
void TpickScale::setscale(double value) {
  fscale = value;
  edit->settext(localeStr(decplaces, value));
}

void TpickScale::paint(TCanvas& c) {
  TmodalControl::paint(c);
  captionFont(c, defSize());
  if (fontman) fontman->CaptionL(c, edit.get(), "scale 1:");
}

namespace {
// an edit of a coordinate form (a number with a sign and decimals, or a grid reference) that
// reports each change as a click of itself
std::unique_ptr<Tedit> coordEdit(TWinControl* owner, bool numeric, std::function<void(TObject*)> click) {
  auto e = std::make_unique<Tedit>(owner);
  if (numeric) e->numeric = 3;
  // The plain pointer stays good after the unique_ptr is moved to the caller, because the edit
  // itself does not move. The handler belongs to that edit and so does not need to own it.
  Tedit* raw = e.get();
  e->onChange = [click = std::move(click), raw](TObject*) { click(raw); };
  return e;
}
}  // namespace

// ---------------------------------------------------------------- TpickCoord

TpickCoord::TpickCoord() {
  // a pop-up of typed lines: Enter answers OK and Esc Cancel, as the other such boxes
  keysAnswer = true;
  auto make = [this](bool numeric) { return coordEdit(this, numeric, [this](TObject* e) { doClick(e); }); };
  xedit = make(true);
  yedit = make(true);
  wEdit = make(true);
  hEdit = make(true);
  ngEdit = make(false);
  wEdit->settext("1000");
  hEdit->settext("1000");
  // Laying out waits until just before showing, so withNG and withExtent can still be set after
  // construction.
  onPreShow = [this](TObject*) { layout(); };
}

TpickCoord::~TpickCoord() {
  // The handlers call doClick() on this object, which compares the sender with these edits, so
  // they are removed while all the edits still exist.
  for (Tedit* e : {xedit.get(), yedit.get(), wEdit.get(), hEdit.get(), ngEdit.get()}) e->onChange = nullptr;
}

// The grid reference depends on both coordinates. Setting x and then y writes it twice, the first
// time with the old y, and it is right once both are set.
void TpickCoord::setx(double value) {
  fx = value;
  xedit->settext(Tos::DoubleToStrUK(decplaces, value));
  if (withNG) ngEdit->settext(sixFigureRef(fx, fy));
}

void TpickCoord::sety(double value) {
  fy = value;
  yedit->settext(Tos::DoubleToStrUK(decplaces, value));
  if (withNG) ngEdit->settext(sixFigureRef(fx, fy));
}

void TpickCoord::setw(double value) {
  fw = value;
  wEdit->settext(Tos::DoubleToStrUK(decplaces, value));
}

void TpickCoord::seth(double value) {
  fh = value;
  hEdit->settext(Tos::DoubleToStrUK(decplaces, value));
}

void TpickCoord::layout() {
  setCaption("Coordinates");
  int y = gp(8);
  // A row that is not wanted takes no space. Unscaled, with only the grid reference added, the
  // rows stand at 8, 36 and 64 and the box is 124 high; with only the extent added there are four
  // rows and it is 152 high.
  auto row = [&](Tedit* e, bool present) {
    e->setVisible(present);
    if (!present) return;
    e->setBounds(gp(100), y, gp(80), gp(20));
    y += gp(28);
  };
  row(xedit.get(), true);
  row(yedit.get(), true);
  row(ngEdit.get(), withNG);
  row(wEdit.get(), withExtent);
  row(hEdit.get(), withExtent);
  setBounds(left(), top(), gp(250), y + gp(32));
  doResize();
}

// The sender decides which way values flow: a coordinate rewrites the grid reference, and a grid
// reference rewrites both coordinates. The edit being typed in is not rewritten from the result,
// so the user's text stays as typed apart from the capitals. Unreadable text leaves the stored
// numbers as they were.
void TpickCoord::doClick(TObject* sender) {
  double d = 0;
  if (sender == xedit.get() || sender == yedit.get()) {
    Tedit* e = static_cast<Tedit*>(sender);
    if (!readCoord(e->text(), d)) return;
    (sender == xedit.get() ? fx : fy) = d;
    if (withNG) ngEdit->settext(sixFigureRef(fx, fy));
  } else if (sender == ngEdit.get()) {
    if (upperCase(ngEdit.get())) return;   // the change of the capitals has run already
    double x = 0, y = 0;
    if (units->OrdnanceSurveyToXY(ngEdit->text(), x, y)) {
      fx = x;
      fy = y;
      xedit->settext(localeStr(decplaces, fx));
      yedit->settext(localeStr(decplaces, fy));
      ngEdit->setvalid(true);
    } else {
      ngEdit->setvalid(false);
    }
  } else if (sender == wEdit.get()) {
    if (readCoord(wEdit->text(), d)) fw = d;
  } else if (sender == hEdit.get()) {
    if (readCoord(hEdit->text(), d)) fh = d;
  }
}

void TpickCoord::paint(TCanvas& c) {
  TmodalControl::paint(c);
  captionFont(c, defSize());
  std::string m = " " + wd("general", "metres");
  // With an extent the point is the middle of an area, so its labels change from easting and
  // northing to centre X and Y.
  if (withExtent) {
    fontman->CaptionL(c, xedit.get(), wd("general", "Centre X"));
    fontman->CaptionL(c, yedit.get(), wd("general", "Centre Y"));
    fontman->CaptionL(c, wEdit.get(), wd("general", "Width"));
    fontman->CaptionR(c, wEdit.get(), m);
    fontman->CaptionL(c, hEdit.get(), wd("general", "Height"));
    fontman->CaptionR(c, hEdit.get(), m);
  } else {
    fontman->CaptionL(c, xedit.get(), wd("general", "Easting"));
    fontman->CaptionL(c, yedit.get(), wd("general", "Northing"));
  }
  fontman->CaptionR(c, xedit.get(), m);
  fontman->CaptionR(c, yedit.get(), m);
  fontman->CaptionL(c, ngEdit.get(), wd("general", "Grid ref."));
}

// ---------------------------------------------------------------- TcoordPanel

TcoordPanel::TcoordPanel(TWinControl* owner) : TQVcontrol(owner) {
  eastingCap = "easting";
  northingCap = "northing";
  auto make = [this](bool numeric) { return coordEdit(this, numeric, [this](TObject* e) { doClick(e); }); };
  xedit = make(true);
  yedit = make(true);
  ngEdit = make(false);
  TWinControl::setBounds(0, 0, gp(250), NaturalHeight());
  onResize = [this](TWinControl*) { layout(); };
  layout();
}

TcoordPanel::~TcoordPanel() {
  onResize = nullptr;
  // A tick still waiting would call back into this object, so the timer is stopped first. It may
  // be null, as it is made only by the first accepted change.
  if (timer) timer->setEnabled(false);
  for (Tedit* e : {xedit.get(), yedit.get(), ngEdit.get()}) e->onChange = nullptr;
}

// Unscaled this is 54, or 78 with the grid reference, whose edit ends at 74.
int TcoordPanel::NaturalHeight() const { return gp(54) + (withNG ? gp(24) : 0); }

void TcoordPanel::layout() {
  xedit->setBounds(gp(100), gp(6), gp(80), gp(20));
  yedit->setBounds(gp(100), gp(30), gp(80), gp(20));
  ngEdit->setBounds(gp(100), gp(54), gp(80), gp(20));
  ngEdit->setVisible(withNG);
  invalidate();
}

void TcoordPanel::setx(double value) {
  fx = value;
  xedit->settext(Tos::DoubleToStrUK(decplaces, value));
  if (withNG) {
    fgridRef = sixFigureRef(fx, fy);
    ngEdit->settext(fgridRef);
  }
}

void TcoordPanel::sety(double value) {
  fy = value;
  yedit->settext(Tos::DoubleToStrUK(decplaces, value));
  if (withNG) {
    fgridRef = sixFigureRef(fx, fy);
    ngEdit->settext(fgridRef);
  }
}

void TcoordPanel::setGridRef(const std::string& text) {
  double x = 0, y = 0;
  // A reference that cannot be converted returns here, before any field or edit has changed.
  if (!units->OrdnanceSurveyToXY(text, x, y)) return;
  fgridRef = text;
  fx = x;
  fy = y;
  xedit->settext(localeStr(decplaces, fx));
  yedit->settext(localeStr(decplaces, fy));
  ngEdit->setvalid(true);
}

// Starts the wait afresh on each accepted change, so a run of typing gives one report. With keys
// at 0, 200, 400 and 600 ms, onChange runs at about 1100 ms.
void TcoordPanel::schedule() {
  if (timer) timer->setEnabled(false);
  timer = std::make_unique<TTimer>();
  timer->setInterval(500);
  // The tick stops its timer first, so it fires once. The timer must not be destroyed directly
  // here, since that would destroy the handler while it is running. It is given up before onChange
  // is called, so a change made in there can schedule a new one.
  timer->onTimer = [this](TTimer* t) {
    t->setEnabled(false);
    // the timer is freed after its tick has returned
    os->unassign(timer, 1);
    if (onChange) onChange(this);
  };
  timer->setEnabled(true);
}

// Converts in both directions as the pop-up box does, and also keeps fgridRef in step. Only input
// that was accepted restarts the delay; a bad text neither reports nor cancels a report already
// waiting from an earlier change.
void TcoordPanel::doClick(TObject* sender) {
  double d = 0;
  bool accepted = false;
  if (sender == xedit.get() || sender == yedit.get()) {
    Tedit* e = static_cast<Tedit*>(sender);
    if (!readCoord(e->text(), d)) return;
    (sender == xedit.get() ? fx : fy) = d;
    if (withNG) {
      fgridRef = sixFigureRef(fx, fy);
      ngEdit->settext(fgridRef);
    }
    accepted = true;
  } else if (sender == ngEdit.get()) {
    if (upperCase(ngEdit.get())) return;   // the change of the capitals has run already
    double x = 0, y = 0;
    if (units->OrdnanceSurveyToXY(ngEdit->text(), x, y)) {
      fx = x;
      fy = y;
      xedit->settext(localeStr(decplaces, fx));
      yedit->settext(localeStr(decplaces, fy));
      ngEdit->setvalid(true);
      // Taken after the capitals have been applied, so the stored reference matches what the edit
      // shows.
      fgridRef = ngEdit->text();
      accepted = true;
    } else {
      ngEdit->setvalid(false);
    }
  }
  if (accepted) schedule();
}

void TcoordPanel::paint(TCanvas& c) {
  TQVcontrol::paint(c);
  // the window system here erases no background before a paint
  c.brush.color = color();
  c.brush.style = TBrushStyle::bsSolid;
  // Fills the whole client area, so it has to come before the captions.
  c.fillRect(clientRect());
  captionFont(c, defSize());
  std::string m = " " + wd("general", "metres");
  fontman->CaptionL(c, xedit.get(), eastingCap);
  fontman->CaptionL(c, yedit.get(), northingCap);
  fontman->CaptionR(c, xedit.get(), m);
  fontman->CaptionR(c, yedit.get(), m);
  fontman->CaptionL(c, ngEdit.get(), wd("general", "Grid ref."));
}
