/*
 * Builds the monitor list on the first call and returns the same object until it is released; the
 * next call then lists the monitors again.
 */
#include "basemap/win_monitor.h"

#include "platform/p_monitors.h"

#include <memory>

namespace {
std::unique_ptr<TwinMonitors> fmonitors;
}

TwinMonitors& winMonitors() {
  if (!fmonitors) {
    fmonitors = std::make_unique<TwinMonitors>();
    for (const TmonitorInfo& m : enumerateMonitors()) {
      monRecord r;
      r.h = m.handle;
      r.primary = m.primary;
      r.selected = m.primary;
      r.workarea = m.workArea;
      fmonitors->monitors.push_back(r);
    }
    fmonitors->cnt = static_cast<int>(fmonitors->monitors.size());
  }
  return *fmonitors;
}

// References handed out earlier end here.
void releaseWinMonitors() { fmonitors.reset(); }
