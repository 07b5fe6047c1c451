// The monitors of the desktop and their work areas, listed once when first asked for.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <vector>

struct monRecord {
  intptr_t h = 0;                 // the monitor, stable for the run
  bool primary = false;
  bool selected = false;          // the primary monitor to begin with
  TRect workarea;
};

struct TwinMonitors {
  std::vector<monRecord> monitors;
  int cnt = 0;
};
// filled from the window system on first use; empty without a display
TwinMonitors& winMonitors();
void releaseWinMonitors();
