#include "controls/r_edit_modal.h"
#include "controls/r_edit_hint.h"

#include "platform/p_monitors.h"
#include "platform/p_window_extras.h"
#include "raster/r_Font.h"
#include "services/r_base_restore.h"

#include <algorithm>
#include <optional>

int32_t modalControlCount = 0;
std::vector<TPoint> dlgs;

namespace {
int gp(int v) { return os ? os->gp(v) : v; }
std::string wording(const std::string& group, const std::string& term) { return os ? os->wd(group, term) : term; }

TRect primaryWorkArea() {
  for (const TmonitorInfo& m : enumerateMonitors())
    if (m.primary) return m.workArea;
  return TRect{0, 0, Application.screenWidth(), Application.screenHeight()};
}
}  // namespace

// ---------------------------------------------------------------- TdialogKeys

TdialogKeys::TdialogKeys(TForm& box, Tbutton& ok) : kept_(Application.onMessage) {
  auto previous = kept_;
  Application.onMessage = [&box, &ok, previous, escTaken = escTaken_](TMsg& msg, bool& handled) {
    auto inside = [&box](const TWinControl* target) {
      for (const TWinControl* c = target; c; c = c->parent())
        if (c == &box) return true;
      return false;
    };
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN) && inside(msg.hwnd)) {
      if (msg.wParam == VK_ESCAPE) {
        box.modalResult = TModalResult::mrCancel;
        *escTaken = true;
        handled = true;
        return;
      }
      if (ok.visible() && ok.isEnabled()) {
        box.modalResult = TModalResult::mrOk;
        handled = true;
        return;
      }
    }
    if (previous) previous(msg, handled);
  };
}

TdialogKeys::~TdialogKeys() {
  Application.onMessage = kept_;
  // the key's "pressed since last asked" mark is what long work polls for a cancel
  if (*escTaken_) Application.getAsyncKeyState(VK_ESCAPE);
}

// ---------------------------------------------------------------- TmodalControl

TmodalControl::TmodalControl() : TForm(true) {
  setStayOnTop(true);
  okbut = std::make_unique<Tbutton>(this);
  okbut->setCaption(wording("general", "OK"));
  okbut->modalResult = 1;
  cancelBut = std::make_unique<Tbutton>(this);
  cancelBut->setCaption(wording("general", "Cancel"));
  cancelBut->modalResult = 2;
  colour = dlgColour;
  setColor(colour);
  onResize = [this](TWinControl*) { doResize(); };
  setBounds(0, 0, gp(300), gp(60));
  doResize();
  ++modalControlCount;
}

TmodalControl::~TmodalControl() { --modalControlCount; }

void TmodalControl::doResize() {
  int w = width(), h = height();
  cancelBut->TWinControl::setBounds(w - 2 * gp(4) - cancelBut->width() - okbut->width(), h - gp(24),
                                    cancelBut->width(), gp(20));
  okbut->TWinControl::setBounds(cancelBut->left() + cancelBut->width() + gp(4), h - gp(24), okbut->width(), gp(20));
  closeBox = TRect{w - gp(16), 2, w - 2, gp(16)};
  if (onPostResize) onPostResize(this);
}

int TmodalControl::execute(int x, int y) {
  int left = x, top = y;
  TrestoreOnExit<TNotifyEvent> wheel(os ? os->onMouseWheel : onMouseWheel2);
  if (onMouseWheel2 && os) os->onMouseWheel = onMouseWheel2;
  if (withClose) {
    onMouseMove = [this](TWinControl*, uint32_t, int mx, int my) { doMouseMove(mx, my); };
    onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int, int) { doMouseUp(); };
  }
  if (TForm* main = Application.mainForm()) {
    TRect R = main->boundsRect();
    if (R.bottom - height() < y) top = R.bottom - height() - 24;
    if (R.right - width() < x) left = R.right - width() - 24;
  }
  setBounds(left, top, width(), height());
  // the platform form's window gets a size message when it is made for showing, which lays
  // out what a derived pop-up added since; ours sends none for a size that did not change, so
  // the layout runs here
  doResize();
  if (onPreShow) onPreShow(this);
  const auto life = lifeline();
  int result = 0;
  {
    std::optional<TdialogKeys> keys;
    if (keysAnswer) keys.emplace(*this, *okbut);
    result = static_cast<int>(TForm::showModal());
  }
  if (life->freed) return result;
  if (result == 1 && onOk) onOk(this);
  return result;
}

bool TmodalControl::execute(const TRect& box) {
  int x = box.left, y = box.bottom;
  if (TForm* main = Application.mainForm()) {
    TRect R = main->boundsRect();
    if (R.right < x + width()) x = R.right - width() - 4;
  }
  return execute(x, y) == 1;
}

int TmodalControl::execute(TWinControl* control) {
  TPoint p = control->clientToScreen(TPoint{control->width() - 1, 0});
  return execute(p.x, p.y);
}

void TmodalControl::doMouseMove(int x, int y) {
  hit = closeBox.contains(x, y) ? 1 : 0;
  setCursor(hit == 1 ? crHandPoint : crDefault);
}

void TmodalControl::doMouseUp() {
  if (hit == 1) modalResult = TModalResult::mrCancel;
}

void TmodalControl::paint(TCanvas& c) {
  // setting the colour asks for another paint: set only a changed one, or painting never ends
  if (color() != colour) setColor(colour);
  TForm::paint(c);
  c.font.name = os ? os->fontname() : std::string("Arial");
  setFontSize(c.font, os ? os->fontsize() : 8);
  c.brush.color = colour;
  c.brush.style = TBrushStyle::bsSolid;
  c.pen = TPen{};
  c.pen.color = clRed;
  c.rectangle(clientRect());
  c.pen.color = clBlack;
  if (withClose && os) os->drawCloseCross(c, closeBox);
  if (!title.empty() && fontman) {
    setFontSize(c.font, os ? os->fontsize(11) : 11);
    c.font.styles = fsBold;
    c.font.color = RGB(0, 0, 128);
    c.setBkMode(TRANSPARENT);
    fontman->BaseTextOut(c, gp(6), gp(18), title);
    if (!subTitle.empty()) {
      int x = gp(6) + c.textWidth(title) + gp(12);
      c.font.styles = 0;
      c.font.color = clBlack;
      setFontSize(c.font, os ? os->fontsize() : 8);
      fontman->BaseTextOut(c, x, gp(18), subTitle);
    }
  }
  if (onPaint2) onPaint2(this);
}

// ---------------------------------------------------------------- TQVdlg

TQVdlg::TQVdlg(TWinControl*) : TForm(false) {
  hide();
  setBounds(-600, 100, 400, 300);
  minwidth = 100;
  releaseWindow = true;
  setColor(dlgColour);
  // a single fixed border: a title bar with the close box only
  setFixedFrame(true);
  setStayOnTop(true);
  okbut = std::make_unique<Tbutton>(this);
  okbut->setCaption(wording("general", "OK"));
  okbut->onClick = [this](TObject* s) { doClick(s); };
  cancelBut = std::make_unique<Tbutton>(this);
  cancelBut->setCaption(wording("general", "Cancel"));
  cancelBut->modalResult = 2;
  noBut = std::make_unique<Tbutton>(this);
  noBut->modalResult = 7;
  yesBut = std::make_unique<Tbutton>(this);
  yesBut->modalResult = 6;
  retryBut = std::make_unique<Tbutton>(this);
  retryBut->modalResult = 4;
  onResize = [this](TWinControl*) { doResize(); };
}

TQVdlg::~TQVdlg() {
  if (fwin) {
    fwin->setParent(nullptr);
    fwin = nullptr;
  }
}

void TQVdlg::doClick(TObject* sender) {
  if (sender == okbut.get()) modalResult = TModalResult::mrOk;
}

// a click on OK: the button's click handler (doClick unless the caller put its own there), or
// the button's modal result when it has no handler
void TQVdlg::ok() {
  if (okbut->onClick) okbut->onClick(okbut.get());
  else if (okbut->modalResult != 0) modalResult = static_cast<TModalResult>(okbut->modalResult);
}

bool TQVdlg::ownsKey(const TWinControl* target) const {
  for (const TWinControl* c = target; c; c = c->parent())
    if (c == this) return true;
  return false;
}
void TQVdlg::cancel() { modalResult = TModalResult::mrCancel; }

void TQVdlg::doResize() {
  for (Tbutton* b : {okbut.get(), cancelBut.get(), noBut.get(), yesBut.get(), retryBut.get()}) b->setCaption(b->caption());
  int top = clientHeight() - gp(22);
  int cw = clientWidth();
  okbut->TWinControl::setBounds(cw - okbut->width() - gp(4), top, okbut->width(), gp(20));
  int cl = okbut->visible() ? okbut->left() - gp(4) - cancelBut->width() : cw - cancelBut->width() - gp(4);
  cancelBut->TWinControl::setBounds(cl, top, cancelBut->width(), gp(20));
  int x = gp(4);
  for (Tbutton* b : {noBut.get(), yesBut.get(), retryBut.get()}) {
    if (b->caption().empty()) {
      b->hide();
      continue;
    }
    b->TWinControl::setBounds(x, top, b->width(), gp(20));
    b->show();
    x += b->width() + gp(4);
  }
}

void TQVdlg::doShow() {
  if (!fwin) return;
  int w = std::max(fwin->width(), minwidth);
  int cw = w + 2;
  const int h = gp(20);
  const bool border = !frameless(this);
  // with the border the window system draws the caption and frame outside the client area;
  // without it the dialog draws its own title band of height h
  int ch = border ? fwin->height() + gp(24) + gp(8) : gp(24) + fwin->height() + h + 1;
  int top = this->top(), left = this->left();
  TRect work = primaryWorkArea();
  if (work.bottom - 24 < top + ch) top = work.bottom - ch - 24;
  if (work.right - 24 < left + cw) left = work.right - cw - 24;
  setBounds(left, top, cw, ch);
  fwin->setBounds(1, border ? 2 : h + 1, w, fwin->height());
  fwin->show();
  doResize();
}

void TQVdlg::reSize() { doShow(); }

int TQVdlg::showModal(const TRect& box, TWinControl* control) {
  fwin = control;
  int left = rightalign ? box.right - control->width() - 2 : box.left;
  setBounds(left, box.bottom, width(), height());
  control->setParent(this);
  state = 1;
  if (onPreShow) onPreShow(this);
  state = 2;
  // the platform's forms have no show event: the dialog is fitted round the control here, just
  // before the modal run shows it
  doShow();
  offScreen_ = false;
  int result;
  {
    TrestoreOnExit<std::function<void()>> act(Application.onActivate), deact(Application.onDeactivate);
    // Esc is Cancel wherever the focus is in the dialog; Enter is OK where no editor inside
    // takes it (an edit's own Return rule chooses only what OK may choose)
    TrestoreOnExit<std::function<void(TMsg&, bool&)>> keys(Application.onMessage);
    auto prevKeys = keys.saved();
    Application.onMessage = [this, prevKeys](TMsg& msg, bool& handled) {
      if (msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN) && ownsKey(msg.hwnd)) {
        if (msg.wParam == VK_ESCAPE) {
          cancel();
          handled = true;
          return;
        }
        if (!msg.hwnd->nativeInput && okbut->visible() && okbut->isEnabled()) {
          ok();
          handled = true;
          return;
        }
      }
      if (prevKeys) prevKeys(msg, handled);
    };
    auto prevAct = act.saved(), prevDeact = deact.saved();
    Application.onActivate = [this, prevAct] {
      activateApp(true);
      if (prevAct) prevAct();
    };
    Application.onDeactivate = [this, prevDeact] {
      activateApp(false);
      if (prevDeact) prevDeact();
    };
    const auto life = lifeline();
    result = static_cast<int>(TForm::showModal());
    if (life->freed) return result;
  }
  if (offScreen_) activateApp(true);
  state = 3;
  if (onFinish) onFinish(dynamic_cast<TObject*>(control));
  if (result == 1 && onResult) onResult(dynamic_cast<TObject*>(control));
  state = 0;
  if (releaseWindow && fwin) {
    fwin->setParent(nullptr);
    fwin = nullptr;
  }
  ThintShower::cancelApplicationHint();
  // the control under the pointer builds its hover state anew
  if (TQVcontrol* c = QVcontrolOf(Application.controlAtPos(Application.cursorPos()))) {
    if (c->onMouseEvent) {
      c->mouseEvent = qvMouseLeave;
      c->onMouseEvent(c);
      c->mouseEvent = qvMouseEnter;
      c->onMouseEvent(c);
    }
  }
  return result;
}

int TQVdlg::showModal(TWinControl* button, TWinControl* control) {
  // no button to open under: the dialog opens centred rather than reading a missing button
  if (!button) return showModal(control);
  TRect b = button->boundsRect();
  TPoint tl = button->parent() ? button->parent()->clientToScreen(TPoint{b.left, b.top}) : TPoint{b.left, b.top};
  return showModal(TRect{tl.x, tl.y, tl.x + b.width(), tl.y + b.height()}, control);
}

int TQVdlg::showModal(TWinControl* control) {
  int x = (Application.screenWidth() - control->width()) / 2;
  int y = (Application.screenHeight() - control->height()) / 3;
  return showModal(TRect{x, y, x, y}, control);
}

// The desktop sends a window no system command when its screen saver starts, so the run is not
// ended with Cancel then; the close box ends it with Cancel as the form's own close does.
void TQVdlg::activateApp(bool active) {
  // only a move away is undone, so a second deactivation moves nothing
  if (!active && !offScreen_) {
    homeLeft_ = left();
    offScreen_ = true;
    setBounds(homeLeft_ + Application.screenWidth(), top(), width(), height());
  } else if (active && offScreen_) {
    offScreen_ = false;
    setBounds(homeLeft_, top(), width(), height());
  }
}

void TQVdlg::paint(TCanvas& c) {
  TForm::paint(c);
  c.brush.color = color();
  c.brush.style = TBrushStyle::bsSolid;
  c.pen = TPen{};
  c.pen.color = clBlue;
  if (!frameless(this)) {
    c.fillRect(clientRect());
    c.moveTo(0, 0);
    c.lineTo(width(), 0);
    return;
  }
  // without the window system's title bar: a blue frame and a title band of our own
  c.rectangle(clientRect());
  const int band = gp(20);
  c.brush.color = os ? os->selColour : TColor(8409148);
  c.rectangle(TRect{0, 0, width(), band});
  c.font.name = os ? os->fontname() : std::string("Arial");
  setFontSize(c.font, os ? os->fontsize() : 8);
  c.font.color = clWhite;
  if (!caption().empty()) {
    c.setBkMode(TRANSPARENT);
    c.textOut(8, (band - c.textHeight(caption())) / 2, caption());
  }
}
