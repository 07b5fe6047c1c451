/*
 * Lists the desktop's monitors anew for each query, while TmyMonitors keeps its own copy from the
 * last refresh. Choosing an index passes the kept monitor to TscreenInfo, which looks it up again
 * by handle for its size in millimetres.
 */
#include "controls/r_Monitors.h"

#include "platform/p_monitors.h"

int32_t getdPI(intptr_t monitor) {
  for (const TmonitorInfo& m : enumerateMonitors())
    if (m.handle == monitor) return m.dpi > 0 ? m.dpi : 96;
  return 96;
}

intptr_t getPrimaryMonitor() {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  for (const TmonitorInfo& m : all)
    if (m.box.contains(0, 0)) return m.handle;
  for (const TmonitorInfo& m : all)
    if (m.primary) return m.handle;
  return all.empty() ? 0 : all.front().handle;
}

void TscreenInfo::update(const TmyMonitor& monitor) {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  for (const TmonitorInfo& m : all) {
    if (m.handle != monitor.handle) continue;
    // Without a physical width the division below has no meaning, so all the earlier figures stay.
    if (m.mmWidth <= 0 || monitor.box.width() <= 0) return;
    fmmw = m.mmWidth;
    fmmh = m.mmHeight;
    wid = monitor.box.width();
    hei = monitor.box.height();
    // A box 1920 pixels wide on a 480 mm screen gives 4 pixels per millimetre.
    fppmm = wid / fmmw;
    fmagnify = 1;
    return;
  }
}

TmyMonitors::TmyMonitors() : si(std::make_unique<TscreenInfo>()) {
  refresh();
  setIndex(0);
}

TmyMonitors::~TmyMonitors() { clear(); }

void TmyMonitors::clear() { items_.clear(); }

void TmyMonitors::refresh() {
  clear();
  for (const TmonitorInfo& m : enumerateMonitors()) {
    auto r = std::make_unique<TmyMonitor>();
    r->handle = m.handle;
    r->box = m.box;
    r->name = m.name;
    r->primary = m.primary;
    r->dpi = m.dpi > 0 ? m.dpi : 96;
    r->rawwidth = m.box.width();
    r->rawheight = m.box.height();
    r->scalefactor = m.box.width() > 0 ? static_cast<double>(r->rawwidth) / m.box.width() : 1;
    items_.push_back(std::move(r));
  }
  // With fewer monitors than before the index may lie past the end, so it returns to 0.
  if (findex >= count()) findex = 0;
}

void TmyMonitors::setIndex(int32_t value) {
  findex = value;
  if (value >= 0 && value < count()) si->update(*items_[static_cast<size_t>(value)]);
  if (onChange) onChange(this);
}
