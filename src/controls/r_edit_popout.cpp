#include "controls/r_edit_popout.h"

#include "controls/r_edit_list.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_modal.h"
#include "platform/p_canvas.h"
#include "raster/r_Font.h"
#include "services/r_base.h"

namespace {
// The pointer hook as a pop-out installs it; its type lets a pop-out tell whether the hook
// still runs its own watcher or a later one's.
struct PopOutWatcher {
  TsideAutoPopOut* popOut;
  void operator()(uint32_t lParam) const;
};
}  // namespace

// the watcher calls back through this friend-free door
class TsideAutoPopOutAccess {
public:
  static void moving(TsideAutoPopOut* p, uint32_t lParam);
};

void PopOutWatcher::operator()(uint32_t lParam) const { TsideAutoPopOutAccess::moving(popOut, lParam); }

TsideAutoPopOut::TsideAutoPopOut(TWinControl* aowner) : TQVcontrol(aowner), owner_(aowner) {
  setBounds(0, 0, 300, 300);
  TQVcontrol::hide();
}

TsideAutoPopOut::~TsideAutoPopOut() {
  // freed while shown: give the pointer hook back first, or the next move would call a
  // watcher on a freed pop-out
  if (visible() || hooked_) hide();
}

bool TsideAutoPopOut::holdsHook() const {
  const PopOutWatcher* w = os->onMouseMoving.target<PopOutWatcher>();
  return w && w->popOut == this;
}

void TsideAutoPopOut::show() {
  if (visible()) return;
  if (onShow) onShow(this);
  TForm* mf = Application.mainForm();
  if (mf) {
    TPoint p = parent() ? mf->screenToClient(parent()->clientToScreen(TPoint{left(), top()})) : TPoint{left(), top()};
    setParent(mf);
    int t = p.y;
    if (t + height() > mf->clientHeight()) t = mf->clientHeight() - height();
    setBounds(p.x, t, width(), height());
  }
  TQVcontrol::show();
  bringToFront();
  if (!holdsHook()) {
    saveMoving = os->onMouseMoving;
    os->onMouseMoving = PopOutWatcher{this};
    hooked_ = true;
  }
}

void TsideAutoPopOut::hide() {
  TQVcontrol::hide();
  if (owner_ && parent() != owner_) {
    TForm* mf = Application.mainForm();
    TPoint p{left(), top()};
    if (mf && parent() == mf) p = owner_->screenToClient(mf->clientToScreen(p));
    setParent(owner_);
    setBounds(p.x, p.y, width(), height());
  }
  // only the pop-out whose watcher still runs gives the hook back: a later pop-out that took
  // it over keeps it
  if (hooked_ && holdsHook()) os->onMouseMoving = saveMoving;
  hooked_ = false;
  saveMoving = nullptr;
  if (onHide2) onHide2(this);
}

bool TsideAutoPopOut::keeps(HWND window) const {
  if (!window) return false;
  if (window == this || window == ownerWindow) return true;
  for (TWinControl* w = window; w; w = w->parent())
    if (w == this) return true;
  return false;
}

namespace {
bool comboDropped(TWinControl* c) {
  for (TWinControl* k : c->controls()) {
    if (auto* cb = dynamic_cast<TcomboBox*>(k); cb && cb->droppedDown()) return true;
    if (comboDropped(k)) return true;
  }
  return false;
}
}  // namespace

void TsideAutoPopOut::doMouseMoving(uint32_t) {
  HWND window = os->lastMsg.hwnd;
  if (keeps(window)) return;
  if (comboDropped(this)) return;
  if (modalControlCount > 0) return;
  hide();
}

void TsideAutoPopOutAccess::moving(TsideAutoPopOut* p, uint32_t lParam) { p->doMouseMoving(lParam); }

void TsideAutoPopOut::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.rectangle(clientRect());
}

// ---------------------------------------------------------------- the value pop-out

TvaluePopOut::TvaluePopOut(TWinControl* aowner) : TsideAutoPopOut(aowner) {
  edit = std::make_unique<Tedit>(this);
  edit->numeric = 1;
  edit->onChange = [this](TObject* s) { doClick(s); };
  strWidth = os->gp(300);
  onHide2 = [this](TObject* s) { doClick(s); };
  onShow = [this](TObject* s) { doShow(s); };
  onResize = [this](TWinControl*) { doResize(); };
  setBounds(left(), top(), os->gp(60), edit->height());
}

TvaluePopOut::~TvaluePopOut() {
  // hiding while being freed reports nothing to an owner that is going too
  onHide2 = nullptr;
  onChange = nullptr;
  // the edit goes before the window it lies in
  edit.reset();
}

void TvaluePopOut::setValueP(int32_t v) {
  fType = 52;
  edit->numeric = 1;
  fvalueP = v;
  edit->settext(std::to_string(v));
  setBounds(left(), top(), os->gp(50), height());
}

void TvaluePopOut::setValueI(int32_t v) {
  setValueP(v);
  fType = 3;
}

void TvaluePopOut::setValueD(double v) {
  fType = 6;
  edit->numeric = 3;   // real numbers: digits, a leading minus and one point
  fvalueD = v;
  edit->settext(os->DoubleToStr(decplaces, v));
  setBounds(left(), top(), os->gp(80), height());
}

void TvaluePopOut::setValueS(const std::string& v) {
  fType = 1;
  edit->numeric = 0;
  fValueS = v;
  edit->settext(v);
  setBounds(left(), top(), strWidth, height());
}

void TvaluePopOut::doShow(TObject*) { changed = false; }

void TvaluePopOut::doResize() {
  if (edit) edit->setBounds(0, 0, width(), height());
}

void TvaluePopOut::doClick(TObject* sender) {
  if (sender == this) {
    if (changed && onChange) onChange(this);
    return;
  }
  if (sender != edit.get()) return;
  std::string t = edit->gettext();
  switch (fType) {
    case 1:
      fValueS = t;
      changed = true;
      break;
    case 3:
    case 52: {
      int32_t i = 0;
      bool ok = Tos::StrToInt(t, i) && i >= min && i <= max;
      edit->setvalid(ok);
      if (ok) {
        fvalueP = i;
        changed = true;
      }
      break;
    }
    case 6: {
      // the edit takes only a point as the decimal mark, so under a comma locale the locale's
      // reading would take the point for a thousands mark ("2.25" as 225): read the point (and a
      // shown comma) as the decimal mark whatever the locale
      double d = 0;
      bool ok = os->StrToDoubleUK(t, d) && d >= min && d <= max;
      edit->setvalid(ok);
      if (ok) {
        fvalueD = d;
        changed = true;
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------- the pop-out arrow

TautoPopOutArrow::TautoPopOutArrow(TWinControl* aowner) : TQVcontrol(aowner) {
  auto* q = dynamic_cast<TQVcontrol*>(aowner);
  setColour(q ? q->colour : dlgColour);
  setBounds(0, 0, os->gp(16), os->gp(16));
  setCursor(crHandPoint);
  onMouseEvent = [this](TObject* s) { doEvent(s); };
}

void TautoPopOutArrow::setColour(TColor value) {
  fcolour = value;
  colour = value;   // the control's own colour reads the background too
  fhighcolour = 128;
  invalidate();
}

void TautoPopOutArrow::setCaption(const std::string& text) {
  fcaption.clear();
  for (char ch : text) fcaption += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  TDIBSection bm(1, 1);
  TCanvas& c = bm.canvas();
  c.font.name = os->ffontname;
  setFontSize(c.font, os->fontsize(6.0));
  int w = c.textWidth(fcaption) + os->gp(20);
  int right = left() + width();
  setBounds(right - w, top(), w, height());
}

void TautoPopOutArrow::doEvent(TObject*) {
  if (!popOut || !enabled()) return;
  if (mouseEvent == qvMouseEnter) {
    isOver = true;
    if (!hint.empty()) showHint = true;
    TForm* mf = Application.mainForm();
    TPoint s = clientToScreen(TPoint{width() - 1, 0});
    TPoint p = mf ? mf->screenToClient(s) : s;
    // a pop-out that would pass the screen's bottom ends there: the screen's height is a screen
    // position, so the move is made on the screen and carried into the window's coordinates
    // (taken as a window position it would put the pop-out lower still wherever the window
    // does not start at the screen's top)
    int t = p.y;
    if (s.y + popOut->height() > Application.screenHeight()) t -= s.y + popOut->height() - Application.screenHeight();
    if (popOut->parent() && popOut->parent() != mf) p = popOut->parent()->screenToClient(mf ? mf->clientToScreen(TPoint{p.x, t}) : TPoint{p.x, t});
    else p.y = t;
    popOut->setBounds(p.x, p.y, popOut->width(), popOut->height());
    popOut->onHide2 = [this](TObject* s2) { doHide2(s2); };
    popOut->ownerWindow = this;
    popOut->show();
    repaint();
  } else if (mouseEvent == qvMouseLeave) {
    TWinControl* at = Application.controlAtPos(Application.cursorPos());
    for (TWinControl* w = at; w; w = w->parent())
      if (w == popOut) return;
    isOver = false;
    popOut->hide();
    repaint();
  }
}

void TautoPopOutArrow::doHide2(TObject*) {
  isOver = false;
  repaint();
}

void TautoPopOutArrow::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = fcolour;
  canvas.fillRect(clientRect());
  TColor ac = !enabled() ? TColor(8421504) : isOver ? fhighcolour : TColor(clBlack);
  canvas.pen.color = ac;
  canvas.brush.color = ac;
  // the arrow is a character: it takes the font's colour
  canvas.font.color = ac;
  os->drawRightArrow(canvas, TRect{width() - height(), 0, width(), height()}, false);
  if (!fcaption.empty()) {
    canvas.font.name = os->ffontname;
    setFontSize(canvas.font, os->fontsize(6.0));
    canvas.font.color = clBlack;
    canvas.setBkMode(TRANSPARENT);
    canvas.textOut(os->gp(4), (height() - canvas.textHeight(fcaption)) / 2, fcaption);
  }
}
