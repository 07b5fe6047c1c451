// The monitors of the desktop as the window system reports them.
#pragma once
#include "platform/p_types.h"

#include <string>
#include <vector>

struct TmonitorInfo {
  intptr_t handle = 0;          // stable for the run; 0 is no monitor
  TRect box;                    // in virtual-screen coordinates
  TRect workArea;               // the box without panels and task bars
  std::string name;
  bool primary = false;
  int dpi = 96;                 // dots per inch as the desktop is set up, 96 when unknown
  double mmWidth = 0, mmHeight = 0;   // physical size, 0 when unknown
};

// In the window system's order; empty without a display.
std::vector<TmonitorInfo> enumerateMonitors();
