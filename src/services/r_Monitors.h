// The monitors of the desktop with their boxes, names and DPI, the current monitor's screen
// information, and the work areas the main window maximizes to.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TmyMonitors;

// The DPI of a monitor, 96 when it cannot be told.
int32_t getdPI(intptr_t monitor);
// The monitor that holds the point (0, 0), else the primary one; 0 without monitors.
intptr_t getPrimaryMonitor();
// The monitor's name, and whether it is the primary one; empty and false when unknown.
std::string GetMonitorName(intptr_t monitor, bool& primary);
// The box of the monitor at that index of a fresh enumeration (as TmyMonitors::getBox).
TRect getMonitorRect(int32_t index);
// The work area (the screen without panels and task bars) of the monitor that holds the point
// (0, 0), else of the primary one, in screen coordinates; the screen's box where the window
// system tells no work area.
TRect workarea();
struct TmonitorInfo;
// The same over a list of monitors.
TRect workareaOf(const std::vector<TmonitorInfo>& all);

class TmyMonitor {
public:
  intptr_t handle = 0;
  TRect box;                        // in virtual-screen coordinates
  int32_t dpi = 96;
  int32_t rawwidth = 0, rawheight = 0;   // pixels of the monitor's display mode
  double scalefactor = 1;           // rawwidth over the box's width
  bool primary = false;
  std::string name;
  TRect workArea;                   // the box without panels and task bars
};

class TscreenInfo {
public:
  int32_t fdpi = 96;
  double fppmm = 96 / 25.4;
  double fmmw = 0, fmmh = 0;
  double fmagnify = 1;
  int32_t wid = 0, hei = 0;
  double ppmm() const { return fppmm; }
  double fontMagnifier() const { return fmagnify; }
  int32_t pixelWidth() const { return wid; }
  int32_t pixelHeight() const { return hei; }
  double mmwidth() const { return fmmw; }
  double mmheight() const { return fmmh; }
  void update(const TmyMonitor& monitor);
  // millimetres to pixels of this screen
  int32_t px(double length) const;
};

class TmyMonitors {
public:
  TmyMonitors();
  virtual ~TmyMonitors();
  TmyMonitors(const TmyMonitors&) = delete;
  TmyMonitors& operator=(const TmyMonitors&) = delete;

  void refresh();
  void clear();
  int32_t currentIndex() const { return findex; }
  void setIndex(int32_t value);
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  TmyMonitor& getItem(int32_t index) { return *items_[static_cast<size_t>(index)]; }
  TscreenInfo* screenInfo() const { return si.get(); }

  // the box of a monitor (of monitor 0 for an index past the end), at least 500 x 400
  TRect getBox(int32_t index) const;
  // the work area of a monitor (of monitor 0 for an index past the end)
  TRect getWorkArea(int32_t index) const;
  std::string getName(int32_t index) const;
  // "2 Generic Monitor  (1920 x 1080)": the number in the platform's order, name and size
  std::string getFullName(int32_t index) const;
  int32_t findFromFullName(const std::string& text) const;
  int32_t findPrimary() const;
  int32_t findLeftmost() const;
  int32_t getwidth() const;
  int32_t widthPx() const { return getwidth(); }

  std::function<void(TmyMonitors* sender)> onChange;

  // For tests: the records as another desktop would give them.
  void setRecords(std::vector<TmyMonitor> records);

private:
  // the record of an index, of monitor 0 for one out of range; there must be a record
  const TmyMonitor& itemOrFirst(int32_t index) const {
    return *items_[static_cast<size_t>(index >= 0 && index < count() ? index : 0)];
  }
  std::vector<std::unique_ptr<TmyMonitor>> items_;
  std::unique_ptr<TscreenInfo> si;
  int32_t findex = 0;
};
