#include "controls/r_base_control.h"

#include "platform/p_strings.h"

#include <cmath>
#include <unordered_set>

namespace {
std::unordered_set<const TWinControl*>& liveControls() {
  static std::unordered_set<const TWinControl*> live;
  return live;
}
}  // namespace

TQVcontrol* QVcontrolOf(HWND window) {
  if (!window || !liveControls().count(window)) return nullptr;
  return static_cast<TQVcontrol*>(window);
}

TQVcontrol::TQVcontrol(TWinControl* aowner) : TWinControl(aowner) {
  liveControls().insert(this);
  finishPC = 100;
  colour = dlgColour;
  setColor(dlgColour);
  logging = true;
  log("create");
}

TQVcontrol::~TQVcontrol() {
  liveControls().erase(this);
  if (os) {
    if (os->priorWin == this) os->priorWin = nullptr;
    if (os->wheelWin == this) os->wheelWin = nullptr;
    if (os->wheelCtrl == this) os->wheelCtrl = nullptr;
  }
  forgetOnProcStack(this);
}

void TQVcontrol::setPercent(int32_t value) {
  fpercent = value;
  if (startPc > 0 || finishPC < 100)
    fpercent = static_cast<int32_t>(std::nearbyint(value / 100.0 * (finishPC - startPc) + startPc));
  if (onPercent) onPercent(this);
}

void TQVcontrol::seterr(const std::string& text) {
  ferr = text;
  try {
    if (os) {
      if (os->procOb != this) {
        TStringList& st = *os->procnames;
        while (st.count() > 0) {
          st.deleteAt(st.count() - 1);
          os->procOb = st.count() > 0 ? static_cast<TObject*>(st.objects(st.count() - 1)) : nullptr;
          if (os->procOb == this) break;
        }
        if (st.count() == 0) os->procOb = nullptr;
      }
    }
    std::string t = text;
    if (!t.empty() && fprocname.empty()) t = std::string(unitName()) + "." + className() + "." + t;
    ferr = t;
    if (os) os->err = t;
  } catch (...) {
    if (os) os->err = std::string(className()) + " error error " + ferr;
  }
}

void TQVcontrol::setproc(const std::string& name) {
  std::string n = name;
  if (!n.empty()) n = std::string(unitName()) + "." + className() + "." + n;
  fprocname = n;
  if (os) {
    os->procOb = this;
    os->setproc(n);
  }
  seterr("");
  if (n.empty()) extraLogging = false;
}

void TQVcontrol::log(const std::string& text) {
  if (logging) ::log(std::string(unitName()) + "." + className() + "." + text);
}

void TQVcontrol::logEx(const std::string& text) {
  if (extraLogging) log(text);
}

void TQVcontrol::paint(TCanvas& canvas) {
  TWinControl::paint(canvas);
  if (onPostPaint) onPostPaint(this);
}

// a window of its own, never the program's main form
TQVhintWindow::TQVhintWindow() : TWinControl(nullptr, true) {
  setColor(RGB(255, 255, 220));
  hide();
}
