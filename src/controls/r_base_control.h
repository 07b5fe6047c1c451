// The base of the program's own controls: background colour, progress range, the error
// context and log lines of the services object, and the input callback through which the
// application's message hook delivers mouse, wheel, key and size events as codes.
#pragma once
#include "platform/p_window.h"
#include "services/r_base.h"

#include <functional>
#include <string>

class TQVcontrol : public TWinControl, public TObject {
public:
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
  TNotifyEvent onMouseWheel2;
  TNotifyEvent onMouseEvent;
  int32_t mouseEvent = 0;         // the event code 1 .. 13 being delivered
  int32_t mousex = 0, mousey = 0;
  int32_t mouseParam = 0;
  int32_t startPc = 0, finishPC = 100;
  std::string key;
  bool withBackground = false;
  bool logging = true;
  bool extraLogging = false;
  TColor colour = 0;

  int32_t percent() const { return fpercent; }
  void setPercent(int32_t value);
  void seterr(const std::string& text);
  void setproc(const std::string& name);
  void log(const std::string& text);
  void logEx(const std::string& text);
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
  std::string fcaption;
};
