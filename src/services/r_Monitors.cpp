#include "services/r_Monitors.h"

#include "platform/p_monitors.h"

#include <cmath>

namespace {
const TmonitorInfo* findMonitor(const std::vector<TmonitorInfo>& all, intptr_t handle) {
  for (const TmonitorInfo& m : all)
    if (m.handle == handle) return &m;
  return nullptr;
}
}  // namespace

int32_t getdPI(intptr_t monitor) {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  const TmonitorInfo* m = findMonitor(all, monitor);
  return m && m->dpi > 0 ? m->dpi : 96;
}

intptr_t getPrimaryMonitor() {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  for (const TmonitorInfo& m : all)
    if (m.box.contains(0, 0)) return m.handle;
  for (const TmonitorInfo& m : all)
    if (m.primary) return m.handle;
  return all.empty() ? 0 : all.front().handle;
}

std::string GetMonitorName(intptr_t monitor, bool& primary) {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  const TmonitorInfo* m = findMonitor(all, monitor);
  primary = m && m->primary;
  return m ? m->name : std::string();
}

TRect getMonitorRect(int32_t index) {
  TmyMonitors list;
  return list.getBox(index);
}

TRect workarea() { return workareaOf(enumerateMonitors()); }

TRect workareaOf(const std::vector<TmonitorInfo>& all) {
  // the monitor holding the screen's point (0, 0); here the primary one need not lie there
  const TmonitorInfo* m = nullptr;
  for (const TmonitorInfo& x : all)
    if (!m && x.box.contains(0, 0)) m = &x;
  for (const TmonitorInfo& x : all)
    if (!m && x.primary) m = &x;
  // a desktop may report no primary monitor, no monitor at all (offscreen) or no work area:
  // then the first monitor, a full-HD screen, or the whole monitor stands in
  if (!m && !all.empty()) m = &all.front();
  if (!m) return Rect(0, 0, 1920, 1040);
  return m->workArea.isEmpty() ? m->box : m->workArea;
}

// ---------------------------------------------------------------- TscreenInfo

void TscreenInfo::update(const TmyMonitor& monitor) {
  std::vector<TmonitorInfo> all = enumerateMonitors();
  const TmonitorInfo* m = findMonitor(all, monitor.handle);
  if (!m || m->mmWidth <= 0) return;
  // the millimetres are this monitor's own: another screen's size over this monitor's pixels
  // would give a wrong pixels-per-millimetre on any but the first monitor
  fmmw = m->mmWidth;
  fmmh = m->mmHeight;
  wid = monitor.box.width();
  hei = monitor.box.height();
  fppmm = wid / fmmw;
  fmagnify = 1;
}

int32_t TscreenInfo::px(double length) const { return static_cast<int32_t>(std::nearbyint(length * fppmm)); }

// ---------------------------------------------------------------- TmyMonitors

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
    r->workArea = m.workArea.isEmpty() ? m.box : m.workArea;
    r->name = m.name;
    r->primary = m.primary;
    r->dpi = m.dpi > 0 ? m.dpi : 96;
    // the platform is not scaled: each monitor's display mode is its box in pixels
    r->rawwidth = m.box.width();
    r->rawheight = m.box.height();
    r->scalefactor = m.box.width() > 0 ? static_cast<double>(r->rawwidth) / m.box.width() : 1;
    items_.push_back(std::move(r));
  }
  if (findex >= count()) setIndex(0);
}

void TmyMonitors::setRecords(std::vector<TmyMonitor> records) {
  clear();
  for (TmyMonitor& r : records) items_.push_back(std::make_unique<TmyMonitor>(std::move(r)));
  if (findex >= count()) findex = 0;
}

void TmyMonitors::setIndex(int32_t value) {
  findex = value;
  if (value >= 0 && value < count()) si->update(*items_[static_cast<size_t>(value)]);
  if (onChange) onChange(this);
}

TRect TmyMonitors::getBox(int32_t index) const {
  TRect r;
  if (items_.empty()) r = Rect(0, 0, 1920, 960);
  else r = itemOrFirst(index).box;
  if (r.width() < 500) r.right = r.left + 500;
  if (r.height() < 400) r.bottom = r.top + 400;
  return r;
}

TRect TmyMonitors::getWorkArea(int32_t index) const {
  if (items_.empty()) return workarea();
  return itemOrFirst(index).workArea;
}

std::string TmyMonitors::getName(int32_t index) const {
  if (items_.empty()) return std::string();
  return itemOrFirst(index).name;
}

std::string TmyMonitors::getFullName(int32_t index) const {
  if (index >= count() || index < 0) index = 0;
  if (items_.empty()) return "1 ";
  const TmyMonitor& m = *items_[static_cast<size_t>(index)];
  return std::to_string(index + 1) + " " + m.name + "  (" + std::to_string(m.box.width()) + " x " +
         std::to_string(m.box.height()) + ")";
}

int32_t TmyMonitors::findFromFullName(const std::string& text) const {
  for (int32_t i = 0; i < count(); ++i)
    if (getFullName(i) == text) return i;
  // the monitor may have moved in the platform's order: match without the leading number
  // (a text without a blank has no number to drop and is searched for whole)
  size_t blank = text.find(' ');
  std::string rest = blank == std::string::npos ? text : text.substr(blank + 1);
  if (rest.empty()) return 0;
  for (int32_t i = 0; i < count(); ++i)
    if (getFullName(i).find(rest) != std::string::npos) return i;
  return 0;
}

int32_t TmyMonitors::findPrimary() const {
  intptr_t primary = getPrimaryMonitor();
  for (int32_t i = 0; i < count(); ++i)
    if (items_[static_cast<size_t>(i)]->handle == primary) return i;
  return 0;
}

int32_t TmyMonitors::findLeftmost() const {
  int32_t found = 0;
  for (int32_t i = 0; i < count(); ++i)
    if (items_[static_cast<size_t>(i)]->box.left == 0) found = i;
  return found;
}

int32_t TmyMonitors::getwidth() const {
  if (items_.empty()) return 1920;
  return itemOrFirst(findex).box.width();
}
