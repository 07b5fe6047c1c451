/*
 * Relays a pop-up menu's messages: the start and end of its loop go straight to the active form,
 * its closing is posted to the window in win, and exceptions are logged here.
 */
#include "services/r_PopUpList.h"

#include "platform/p_window.h"
#include "services/r_base.h"

#include <exception>
#include <string>

HWND TPopupListEx::win = nullptr;

TPopupListEx& PopupList() {
  static TPopupListEx list;
  return list;
}

void TPopupListEx::WndProc(TMsg& Message) {
  try {
    switch (Message.message) {
      case WM_MENUSELECT:
        if (Message.lParam == 0 && (Message.wParam >> 16) == 65535 && win) {
          Application.postMessage(win, CM_POPUPCLOSED, 0, 0);
          // Cleared once posted, so a further closing message posts nothing until win is set
          // again.
          win = nullptr;
        }
        break;
      case WM_ENTERMENULOOP: PerformMessage(CM_ENTERMENULOOP, Message); break;
      case WM_EXITMENULOOP: PerformMessage(CM_EXITMENULOOP, Message); break;
      default: break;
    }
  } catch (...) {
    log("TpopUpListEx  " + std::to_string(Message.message));
  }
}

void TPopupListEx::PerformMessage(uint32_t cm_msg, const TMsg& msg) {
  try {
    TWinControl* form = Application.activeForm();
    if (!form) return;
    // Readdressing a copy leaves the caller's message as it came.
    TMsg m = msg;
    m.hwnd = form;
    m.message = cm_msg;
    form->wndProc(m);
  } catch (...) {
    // For a menu loop's start the numbers begin 1002 529.
    log("TPopUpListEx.PerformMessage " + std::to_string(cm_msg - CM_BASE) + " " + std::to_string(msg.message) + " " +
        std::to_string(msg.wParam) + " " + std::to_string(msg.lParam));
  }
}
