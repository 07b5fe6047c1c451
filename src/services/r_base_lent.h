// What the layers above the services object lend it. `os` stands beneath the geometry, the
// images and fonts and the controls, yet makes their program-wide helpers and the fonts'
// manager when it is made, asks that manager about the program font, shows the wait window,
// and hands input and progress on to the program's controls. It reaches them through the one
// lender set here, which lendToServices (controls/r_base_lender.h) sets in the main of every
// program before the first `os` is made. Asked for while none is set, it stops the program
// with a message saying so.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TCanvas;
class TWinControl;

// One of the program's controls as the services object reads it: its progress, its progress
// event and its error text; all null for an object that is no control.
struct TcontrolProgress {
  int32_t* percent = nullptr;
  TNotifyEvent* onPercent = nullptr;
  std::string* err = nullptr;
};

// The wait window as the wait functions of services/r_wait.h drive it, and the busy spinner:
// the controls' TwaitWin and TwaitWin2 (controls/r_wait_win.h).
class TwaitWindowBase {
public:
  virtual ~TwaitWindowBase() = default;
  virtual void setcaption(const std::string& value) = 0;
  virtual void setcaption2(const std::string& value) = 0;
  virtual void setpercent(double value) = 0;
  virtual void setShowPercent(bool value) = 0;
  virtual void stop() = 0;
  // shows the painter's latest frame now
  virtual void showFrame() = 0;
};

class TspinnerBase {
public:
  virtual ~TspinnerBase() = default;
  virtual void showFrame() = 0;
};

class TservicesLender {
public:
  virtual ~TservicesLender() = default;

  // ---- made with `os`, in this order, each where missing: the geometry's helpers util,
  // units and trig, and the fonts' manager
  virtual void makeHelpers() = 0;
  virtual void makeFonts() = 0;
  // the random numbers (geometry), the blender (images) and the hint window (controls), made
  // for `os` to keep
  virtual std::shared_ptr<Trandom> makeRandom() = 0;
  virtual std::shared_ptr<Tblend> makeBlend() = 0;
  virtual std::unique_ptr<TWinControl> makeHintWindow() = 0;
  // frees the helpers and the fonts' manager through os.unassign as `os` goes
  virtual void freeHelpers(Tos& os) = 0;
  // at the end of the program, before the services object: frees what the layers above made
  // on first use and kept (the network manager)
  virtual void freeAtEnd() = 0;

  // ---- the wait window over the owner, and the busy spinner centred at (x, y) on it
  virtual std::unique_ptr<TwaitWindowBase> makeWaitWindow(TWinControl* owner) = 0;
  virtual std::unique_ptr<TspinnerBase> makeSpinner(TWinControl* owner, int x, int y) = 0;

  // ---- the fonts' manager; haveFonts is false before it is made and after it is freed
  virtual bool haveFonts() = 0;
  virtual std::string sansSerif() = 0;
  virtual bool fontInstalled(const std::string& name) = 0;
  virtual std::string fontName(const std::string& name) = 0;
  virtual double fontFactor(const std::string& name, double& topgap, double& pttommLower, double& pttomm,
                            double& baseline) = 0;
  virtual double fontFactor(const std::string& name) = 0;
  virtual void centredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2) = 0;

  // ---- the program's controls
  virtual TcontrolProgress controlProgress(TObject* ob) = 0;
  // the message hook's input for the control that owns the message's window: pointer moves and
  // buttons (with leave and enter as the pointer crosses from window to window), keys (to the
  // control under the pointer), sizes; the wheel, true when a control took it
  virtual void pointerInput(Tos& os, const TMsg& msg) = 0;
  virtual bool wheelInput(Tos& os, const TMsg& msg) = 0;
  virtual void keyInput(Tos& os, const TMsg& msg) = 0;
  virtual void sizeInput(Tos& os, const TMsg& msg) = 0;
};

// Sets the lender (none with nullptr); the lender stays its caller's.
void setServicesLender(TservicesLender* lender);
// The lender; without one the program stops with a message on the standard error.
TservicesLender& servicesLender();
