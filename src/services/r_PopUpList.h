// The list every pop-up menu reports its menu loop to: it tells the active form when a
// menu loop begins and ends, and can notify one window when a pop-up menu closes.
#pragma once
#include "platform/p_types.h"

#include <cstdint>

constexpr uint32_t CM_BASE = 45056;
constexpr uint32_t CM_POPUPCLOSED = CM_BASE + 1001;     // a pop-up menu has closed
constexpr uint32_t CM_ENTERMENULOOP = CM_BASE + 1002;   // a menu loop begins
constexpr uint32_t CM_EXITMENULOOP = CM_BASE + 1003;    // a menu loop ends
constexpr uint32_t WM_MENUSELECT = 287;                 // lParam 0 and wParam's high word 65535: closed
constexpr uint32_t WM_ENTERMENULOOP = 529;
constexpr uint32_t WM_EXITMENULOOP = 530;

// The platform keeps no list of its own that pop-up menus report to, so this one has no base
// to take the place of and the messages have no further handling after it.
class TPopupListEx {
public:
  // every message of a pop-up menu passes here, unchanged
  void WndProc(TMsg& Message);
  // the active form, if any, receives cm_msg with the message's parameters at once
  void PerformMessage(uint32_t cm_msg, const TMsg& msg);
  // a window told (once) when the next pop-up menu closes; none unless someone sets it
  static HWND win;
};

// the one list, made on first use
TPopupListEx& PopupList();
