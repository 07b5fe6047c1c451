/*
 * Implements the lender interfaces through which the services object reaches helpers, fonts, wait
 * windows and controls, and hands them all over in one call. Most lenders simply make, free or
 * forward to a shared object. The input lender does more: it turns window messages into event
 * codes, stores them in the fields of the control concerned and calls its handler. It depends on
 * the state in os, where priorWin holds the window last under the pointer and fsizing links a
 * sizing message to the button release that ends it.
 */
#include "controls/r_base_lender.h"

#include "controls/r_base_control.h"
#include "controls/r_network2.h"
#include "controls/r_wait_win.h"
#include "geometry/r_base_random.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_units.h"
#include "geometry/r_base_util.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "raster/r_blend.h"
#include "services/r_base.h"
#include "services/r_base_lent.h"

namespace {
// Accepts null, so the result of QVcontrolOf can be passed straight in.
bool hasHandler(TQVcontrol* c) { return c && c->onMouseEvent; }

// the control takes the event into its field; its handler, when bound, is called
void deliver(TQVcontrol* c, int32_t code) {
  c->mouseEvent = code;
  // The handler may free the control, so nothing here touches it afterwards.
  if (c->onMouseEvent) c->onMouseEvent(c);
}

// the geometry's helpers, the random numbers, the blender, the hint window, the network manager
class ThelpersLent final : public ThelpersLender {
public:
  void makeHelpers() override {
    // The guards keep an existing helper when this is called again, so pointers to it held
    // elsewhere stay good.
    if (!util) util = std::make_unique<Tutil>();
    if (!units) units = std::make_unique<Tunits>();
    if (!trig) trig = std::make_unique<Ttrig>();
  }

  std::shared_ptr<Trandom> makeRandom() override { return std::make_shared<Trandom>(); }
  std::shared_ptr<Tblend> makeBlend() override { return std::make_shared<Tblend>(); }
  std::unique_ptr<TWinControl> makeHintWindow() override { return std::make_unique<TQVhintWindow>(); }

  void freeHelpers(Tos& os) override {
    os.unassign(util);
    os.unassign(trig);
  }
  // The units go in a call of their own, apart from util and trig, so the caller decides when.
  void freeUnits(Tos& os) override { os.unassign(units); }
  void freeRandom(Tos& os) override { os.unassign(os.random); }
  void freeBlend(Tos& os) override { os.unassign(os.blend); }

  void freeAtEnd() override { netman.reset(); }
};

// the fonts' manager
class TfontsLent final : public TfontsLender {
public:
  void makeFonts() override {
    if (!fontman) fontman = std::make_unique<TfontMan>();
  }
  void freeFonts(Tos& os) override { os.unassign(fontman); }

  // The calls below use fontman without a test, so they need makeFonts first and must not follow
  // freeFonts; this tells whether they may be made.
  bool haveFonts() override { return fontman != nullptr; }
  std::string sansSerif() override { return fontman->SansSerif(); }
  bool fontInstalled(const std::string& name) override { return fontman->installed(name); }
  std::string fontName(const std::string& name) override { return fontman->getFontName(name); }
  double fontFactor(const std::string& name, double& topgap, double& pttommLower, double& pttomm,
                    double& baseline) override {
    // The two interfaces order their results differently: baseline comes last in one and second in
    // the other. All are doubles, so a swapped pair would still compile.
    return fontman->fontfactor(name, topgap, baseline, pttomm, pttommLower);
  }
  double fontFactor(const std::string& name) override { return fontman->fontfactor(name); }
  void centredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2) override {
    fontman->VCentredText(canvas, x, text, y1, y2);
  }
};

// the wait window and the busy spinner
class TwaitLent final : public TwaitLender {
public:
  std::unique_ptr<TwaitWindowBase> makeWaitWindow(TWinControl* owner) override {
    return std::make_unique<TwaitWin>(owner);
  }
  std::unique_ptr<TspinnerBase> makeSpinner(TWinControl* owner, int x, int y) override {
    return std::make_unique<TwaitWin2>(owner, x, y);
  }
};

// a control's progress and error text
class TprogressLent final : public TprogressLender {
public:
  TcontrolProgress controlProgress(TObject* ob) override {
    auto* c = dynamic_cast<TQVcontrol*>(ob);
    if (!c) return {};
    // These point into the control's own fields and are good only while it lives. Other objects
    // get the empty result.
    return {&c->fpercent, &c->onPercent, &c->ferr};
  }
};

// the message hook's input, delivered to the program's controls
class TinputLent final : public TinputLender {
public:
  void pointerInput(Tos& os, const TMsg& msg) override {
    // Read before any handler runs, since a handler may change the flag.
    bool sizingBefore = os.fsizing;
    if (msg.hwnd != os.priorWin) {
      TQVcontrol* left = QVcontrolOf(os.priorWin);
      // Leave goes out before enter, and the entered control is looked up only afterwards because
      // the leave handler may have freed it. Both events come before the new position is stored,
      // so their handlers still see the control's earlier coordinates.
      if (hasHandler(left)) deliver(left, qvMouseLeave);
      TQVcontrol* entered = QVcontrolOf(msg.hwnd);
      if (hasHandler(entered)) deliver(entered, qvMouseEnter);
      os.priorWin = msg.hwnd;
    }
    TQVcontrol* c = QVcontrolOf(msg.hwnd);
    if (!c) return;
    // every control of the program takes the event into its fields; only one with a handler
    // is called
    c->mousex = loSigned(msg.lParam);
    // The halves are read as signed because a captured pointer can be above or left of the
    // control: -3 must not become 65533.
    c->mousey = hiSigned(msg.lParam);
    switch (msg.message) {
      case WM_MOUSEMOVE: deliver(c, qvMouseMove); break;
      case WM_LBUTTONDOWN: deliver(c, qvLeftDown); break;
      case WM_LBUTTONUP: deliver(c, qvLeftUp); break;
      case WM_RBUTTONDOWN: deliver(c, qvRightDown); break;
      case WM_RBUTTONUP: deliver(c, qvRightUp); break;
      default: return;
    }
    if (msg.message != WM_LBUTTONUP || !sizingBefore) return;
    // the handler may have closed the control's window
    c = QVcontrolOf(msg.hwnd);
    if (c) deliver(c, qvSizingEnd);
  }

  bool wheelInput(Tos& os, const TMsg& msg) override {
    TQVcontrol* c = QVcontrolOf(os.wheelWin);
    if (!c) return false;
    // This handler takes the turn alone: no fields are filled and no code is delivered.
    if (c->onMouseWheel2) {
      c->onMouseWheel2(c);
      return true;
    }
    c->mousex = loSigned(msg.lParam);
    c->mousey = hiSigned(msg.lParam);
    c->mouseParam = os.wheelPositive ? 1 : 0;
    // Noted before delivery, because the handler may free the control.
    const bool handled = c->onMouseEvent != nullptr;
    deliver(c, qvWheel);
    return handled;
  }

  void keyInput(Tos& os, const TMsg& msg) override {
    // keys go to the control under the pointer, not to the one with the focus
    TQVcontrol* c = QVcontrolOf(os.priorWin);
    if (!c) return;
    c->mouseParam = static_cast<int32_t>(msg.wParam);
    deliver(c, msg.message == WM_KEYDOWN ? qvKeyDown : qvKeyUp);
  }

  void sizeInput(Tos& os, const TMsg& msg) override {
    TQVcontrol* c = QVcontrolOf(msg.hwnd);
    if (!c) return;
    c->mouseParam = static_cast<int32_t>(msg.wParam);
    if (msg.message == WM_SIZE) {
      c->mousex = loSigned(msg.lParam);
      c->mousey = hiSigned(msg.lParam);
      deliver(c, qvSize);
    } else {
      // Remembered until a left button release, when pointerInput follows qvLeftUp with
      // qvSizingEnd.
      os.fsizing = true;
      deliver(c, qvSizing);
    }
  }
};
}  // namespace

void lendToServices() {
  // Statics outlive the call, so the pointers handed over below remain good while the program
  // runs.
  static ThelpersLent helpers;
  static TfontsLent fonts;
  static TwaitLent wait;
  static TprogressLent progress;
  static TinputLent input;
  setServicesLenders({&helpers, &fonts, &wait, &progress, &input});
}
