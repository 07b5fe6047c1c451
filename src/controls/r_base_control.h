// The base of the program's own controls: background colour, progress range, the error
// context and log lines of the services object, and the input callback through which the
// application's message hook delivers mouse, wheel, key and size events as codes.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <functional>
#include <string>

// An input event by the code the message hook writes into `TQVcontrol::mouseEvent` before it
// calls onMouseEvent; mousex, mousey and mouseParam carry what each code names.
enum TinputCode : int32_t {
  qvMouseMove = 1,    // mouse move: client position
  qvLeftDown = 2,     // left button down: client position
  qvLeftUp = 3,       // left button up: client position
  qvRightDown = 4,    // right button down: client position
  qvRightUp = 5,      // right button up: client position
  qvMouseLeave = 6,   // mouse leave: the first mouse message for another window
  qvMouseEnter = 7,   // mouse enter: the first mouse message for this window
  qvWheel = 8,        // wheel: screen position; mouseParam 1 for a turn away from the user
  qvKeyUp = 9,        // key up: mouseParam is the virtual-key code
  qvKeyDown = 10,     // key down: mouseParam is the virtual-key code
  qvSize = 11,        // size: the new client width and height
  qvSizing = 12,      // sizing: mouseParam is the edge being dragged
  qvSizingEnd = 13,   // end of sizing: a left button up while sizing
};

// Takes the visible children's boxes out of the canvas's clip, so that what the parent paints
// next leaves them alone; true when anything was taken out (the caller clears the clip after).
bool clipOutVisibleChildren(TWinControl& parent, TCanvas& canvas);

class TQVcontrol : public TWinControl, public TObject {
public:
  // parented to its owner and visible on it from creation
  explicit TQVcontrol(TWinControl* aowner);
  ~TQVcontrol() override;
  const char* className() const override { return "TQVcontrol"; }

  int32_t fpercent = 0;
  bool fhand = false;
  std::string ferr;
  std::string fprocname;
  TNotifyEvent onPercent;
  TNotifyEvent onReenter;
  TNotifyEvent onPostPaint;
  TNotifyEvent onMouseWheel2;     // when set, wheel turns over the control go here, not code 8
  TNotifyEvent onMouseEvent;      // the input callback; mouseEvent says which event
  int32_t mouseEvent = 0;         // the TinputCode being delivered
  int32_t mousex = 0, mousey = 0;
  int32_t mouseParam = 0;
  int32_t startPc = 0, finishPC = 100;
  std::string key;
  bool withBackground = false;    // paint fills the background around the visible children
  bool logging = true;
  bool extraLogging = false;
  TColor colour = 0;

  int32_t percent() const { return fpercent; }
  void setPercent(int32_t value);
  void reenter();
  void sethand(bool value);
  // a left press and release sent to the control with its own mouse handlers detached
  void takeMouse();
  void seterr(const std::string& text);
  void setproc(const std::string& name);
  void log(const std::string& text);
  void logEx(const std::string& text);
  // sets the program font at the default size, fills the background when asked, and fires
  // the post-paint event; descendants call it first and draw over it
  void paint(TCanvas& canvas) override;
};

// The program's control that owns a window, or none; a window that is gone is never
// looked into.
TQVcontrol* QVcontrolOf(HWND window);

// The program's own hint window: a pale yellow box with the hint text.
class TQVhintWindow : public TWinControl {
public:
  TQVhintWindow();
  const char* className() const override { return "TQVhintWindow"; }
  // shown at the rectangle (screen coordinates) with the hint
  void ActivateHint(const TRect& rect, const std::string& hint);
  // sized to the text; an empty text leaves a 1 x 1 window
  void setcaption(const std::string& text);
  void paint(TCanvas& canvas) override;
  std::string fcaption;

private:
  // moved inside the work area of its monitor where it would pass an edge
  void keepOnMonitor();
};
