// The monitors of the desktop with their boxes, names and DPI, and the current monitor's
// screen information.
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
// The monitor whose box holds the desktop point (0, 0), else the one flagged primary, else the
// first listed; 0 when there are none.
intptr_t getPrimaryMonitor();

class TmyMonitor {
public:
  intptr_t handle = 0;
  TRect box;
  int32_t dpi = 96;
  int32_t rawwidth = 0, rawheight = 0;
  double scalefactor = 1;
  bool primary = false;
  std::string name;
};

class TscreenInfo {
public:
  int32_t fdpi = 96;
  // 96 pixels to 25.4 mm, about 3.78 per mm, until update finds a monitor with a known width.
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
};

class TmyMonitors {
public:
  TmyMonitors();
  virtual ~TmyMonitors();
  TmyMonitors(const TmyMonitors&) = delete;
  TmyMonitors& operator=(const TmyMonitors&) = delete;

  // Replaces every item, so references from getItem end here; the screen information waits for the
  // next setIndex.
  void refresh();
  void clear();
  int32_t currentIndex() const { return findex; }
  void setIndex(int32_t value);
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  // The index is not checked: it must lie from 0 to count() - 1.
  TmyMonitor& getItem(int32_t index) { return *items_[static_cast<size_t>(index)]; }
  TscreenInfo* screenInfo() const { return si.get(); }

  // Called by each setIndex, even when the index is unchanged.
  std::function<void(TmyMonitors* sender)> onChange;

private:
  std::vector<std::unique_ptr<TmyMonitor>> items_;
  std::unique_ptr<TscreenInfo> si;
  int32_t findex = 0;
};
