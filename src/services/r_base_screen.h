// The screen pixel scaling of the current monitor.
#pragma once
#include <cstdint>
#include <string>

class TmyMonitors;
class TCanvas;

class TscreenInfo2 {
public:
  TscreenInfo2();
  virtual ~TscreenInfo2() = default;
  void refresh();
  void doRefresh(TmyMonitors* sender);
  // millimetres to pixels; at least 1 for a positive length
  int32_t px(double length) const;
  // pixels of text whose capitals are length millimetres tall in that font
  int32_t fontSize(const std::string& fontName, double length) const;
  int32_t fontSize(TCanvas& canvas, double length) const;

  double magnify = 1.0;
  int32_t pixwidth = 0, pixheight = 0;
  double mmwidth = 0, mmheight = 0;
  double ppmm = 0;
};
