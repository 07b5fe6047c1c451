// The control that shows a landscape render and decides when the shared renderer runs:
// every request is delayed, debounced and dropped within 2 seconds of the last render. It
// turns drags into bearing and tilt, the wheel into the field of view, and reports what lies
// under the pointer.
#pragma once
#include "controls/r_base_control.h"

#include <cstdint>
#include <memory>
#include <string>

class Tlandscape;
class Tdepth8;
class Tdepth4;
class TTimer;
class Tbm24;

class TlandscapePanel : public TQVcontrol {
public:
  TlandscapePanel(TWinControl* owner, Tlandscape* landscape);
  ~TlandscapePanel() override;
  const char* className() const override { return "TlandscapePanel"; }

  std::unique_ptr<TTimer> timer, wheelTimer, wheeltimer2;
  bool drawing = false;
  Tlandscape* landscape = nullptr;   // not owned
  double wheelAngle = 0;
  double fx = 0, fy = 0;
  double fa = 0;
  double fd = 2147483647.0;
  double cursord1 = 0, cursord2 = 0;
  uint32_t checkCnt = 0;
  std::string distanceStr;
  int cursorxi1 = 0, cursorxi2 = 0, cursoryi1 = 0, cursoryi2 = 0;
  bool lastInView = false;
  bool dragging = false, fOnMap = false, fOnView = false;
  int downx = 0, downy = 0, dragx = 0, dragy = 0;
  int fid = -1;
  Tdepth8* depth = nullptr;   // not owned
  Tdepth4* idDepth = nullptr; // not owned
  TNotifyEvent onChangeView, onCursor, onDrag;
  // renders run by this panel's render timer, for whoever watches
  int renders = 0;

  void reenter();
  void doResize(TObject* sender);
  void showCursor(double x, double y);
  void simpleRefresh();
  void clear();
  void doPaint(TObject* sender);
  void doProgress(TObject* sender);
  void paint(TCanvas& canvas) override;
  void BasicPaint();
  void AbortMessage();
  void doTimer();
  void doMouseDown(int x, int y);
  void doMouseMove(int x, int y);
  void doMouseUp(int x, int y);
  void doMouseEvent(TObject* sender);
  // a wheel notch: forward (away from the user) narrows the field of view
  void doMouseWheel2(bool forward);
  void doWheelTimer(TTimer* sender);

  // the text of a distance in metres as the panel shows it
  static std::string distanceText(double metres);
  // what the panel shows: the image, hatching and marks, the size of the panel
  Tbm24& frame() { return *fframe; }

private:
  void stretchIntoFrame();
  void hatch(int left, int top, int right, int bottom);
  void ensureFrame();
  void stopTimer(std::unique_ptr<TTimer>& t);
  std::unique_ptr<Tbm24> fframe;
  // a delayed call that comes due after the panel is gone does nothing
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
