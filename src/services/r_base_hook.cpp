// The application's message hook: pointer, button, wheel, key and size messages become the
// event codes of the program's controls; Esc sets the abort flag that long work polls.
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "services/r_base_input.h"
#include "services/r_base_lent.h"
#include "services/r_wait.h"

void Tos::MsgHandler(TMsg& msg, bool& handled) {
  // a release taken away is taken before anything reads it, as if it had never been queued:
  // the control it was addressed to sees no release at all, and the last message stays
  if (msg.message == WM_LBUTTONUP && absorbUpFor_ && msg.hwnd == absorbUpFor_) {
    absorbUpFor_ = nullptr;
    handled = true;
    return;
  }
  handled = false;
  lastWindowsMessage = msg.message;
  lastwparam = msg.wParam;
  lastLparam = msg.lParam;
  if (msg.message == wm_tarnwick && onWmTarnwick) onWmTarnwick(this);
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (onMouseActivity) onMouseActivity(msg.hwnd);
      break;
    default: break;
  }
  switch (msg.message) {
    case WM_MOUSEMOVE:
      doMouseMove(msg);
      if (onMouseMoving) {
        lastMsg = msg;
        onMouseMoving(msg.lParam);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: doMouseMove(msg); break;
    case WM_MOUSEWHEEL: doMouseWheel(msg); break;
    case WM_KEYUP: doKey(msg); break;
    case WM_KEYDOWN: {
      doKey(msg);
      int key = static_cast<int>(msg.wParam & 0xFFFF);
      // arrows and the keypad's plus and minus reach edit boxes only; elsewhere they are
      // the program's own
      bool edit = msg.hwnd && msg.hwnd->nativeInput;
      if (!edit && ((key >= VK_LEFT && key <= VK_DOWN) || key == VK_ADD || key == VK_SUBTRACT)) {
        handled = true;
        arrowCode = static_cast<uint16_t>(key);
        if (onArrowKey) onArrowKey(this);
      }
      break;
    }
    default: break;
  }
  fsizing = false;
  if (msg.message == WM_SIZE || msg.message == WM_SIZING) doSize(msg);
  if (msg.message == WM_RBUTTONUP) doComboList(msg, handled);
}

// input for the program's controls is theirs to deliver (controls/r_base_lender.cpp)
void Tos::doMouseMove(TMsg& msg) { inputLender().pointerInput(*this, msg); }

void Tos::doMouseWheel(TMsg& msg) {
  int delta = hiSigned(msg.wParam);
  int x = loSigned(msg.lParam), y = hiSigned(msg.lParam);
  wheelPos = TPoint{x, y};
  wheelWin = Application.controlAtPos(wheelPos);
  wheelCtrl = wheelWin;
  wheelPositive = delta > 0;
  if (inputLender().wheelInput(*this, msg)) return;
  if (onMouseWheel) onMouseWheel(this);
}

void Tos::doKey(TMsg& msg) { inputLender().keyInput(*this, msg); }

void Tos::doSize(TMsg& msg) { inputLender().sizeInput(*this, msg); }

void Tos::doComboList(TMsg& msg, bool& handled) {
  if (!msg.hwnd || std::string(msg.hwnd->className()).substr(0, 80) != "ComboLBox") return;
  if (hiSigned(msg.lParam) <= 0) return;
  // just above the list lies the combo box that owns it
  TWinControl* at = Application.controlAtPos(msg.hwnd->clientToScreen(TPoint{10, -10}));
  TWinControl* owner = at && at->parent() ? at->parent()->parent() : nullptr;
  if (owner && std::string(owner->className()) == "TcomboBox") {
    Application.postMessage(owner, WM_RBUTTONUP, 0, msg.lParam);
    handled = true;
  }
}

bool Tos::getabort() {
  // pending key input is taken in first, so that Esc pressed during long work counts
  Application.pumpInput();
  // long work polls here: the wait painters' latest frames are shown now
  showWaitFrames();
  int16_t esc = Application.getAsyncKeyState(VK_ESCAPE);
  fabort = fabort || (esc & 0x8000) || (esc & 1);
  return fabort;
}

void Tos::setabort(bool value) {
  if (value) fabort = true;
  else fabort = (Application.getAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
}

bool Tos::isMouseButtonDown() { return (Application.getAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
bool Tos::isShiftKeyDown() { return (Application.getAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }
bool Tos::isControlKeyDown() { return (Application.getAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }
bool Tos::isAltKeyDown() { return (Application.getAsyncKeyState(VK_MENU) & 0x8000) != 0; }

bool Tos::isEditActive() {
  TWinControl* f = Application.focusedControl();
  return f && f->nativeInput;
}

bool Tos::checkmenu() {
  uint32_t now = getTickCount();
  bool result = now - menuTickcount > 200;
  menuTickcount = now;
  return result;
}

namespace {
uint32_t clearNullLast = 0;     // when ClearNull last pumped
bool clearNullPumped = false;   // it has pumped since the throttle was last reset
}  // namespace

void resetClearNullThrottle() { clearNullPumped = false; }

void Tos::ClearNull() {
  // Waiting input is taken and dropped. Long loops call this once per step (a record, a
  // tile), far more often than input can come: one pump per few milliseconds drops all of
  // it, where one per step would cost the loop more than its own work.
  const uint32_t now = getTickCount();
  if (clearNullPumped && now - clearNullLast < 4) return;
  clearNullPumped = true;
  clearNullLast = now;
  Application.pumpInput();
}

// The platform's queue cannot be searched for one message, nor waited on without running
// the loop: the window's next left-button release is marked instead, and the hook drops it
// when it comes, before it is recorded or delivered.
void Tos::absorbMouseUp(HWND window) { absorbUpFor_ = window; }

void Tos::toScreen(HWND window, int32_t& x, int32_t& y) {
  if (!window) return;
  TPoint p = window->clientToScreen(TPoint{x, y});
  x = p.x;
  y = p.y;
}
