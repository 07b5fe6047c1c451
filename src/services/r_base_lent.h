// What the layers above the services object lend it. `os` stands beneath the geometry, the
// images and fonts and the controls, yet makes their program-wide helpers and the fonts'
// manager when it is made, asks that manager about the program font, shows the wait window,
// and hands input and progress on to the program's controls. Each of those five concerns has
// its own small lender below, and each user asks for the one it needs. lendToServices
// (controls/r_base_lender.h) lends all five in the main of every program, before the first `os`
// is made. A lender asked for while none is set stops the program with a message saying so.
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

// The program-wide helpers `os` makes and keeps: lent by the controls for the geometry (util,
// units, trig, the random numbers), the images (the blender) and themselves (the hint window,
// the network manager). `os` makes them when it is made and frees them as it goes, but may not
// include the folders that define them.
class ThelpersLender {
public:
  virtual ~ThelpersLender() = default;
  // the geometry's helpers util, units and trig, each where missing
  virtual void makeHelpers() = 0;
  // the random numbers, the blender and the hint window, made for `os` to keep
  virtual std::shared_ptr<Trandom> makeRandom() = 0;
  virtual std::shared_ptr<Tblend> makeBlend() = 0;
  virtual std::unique_ptr<TWinControl> makeHintWindow() = 0;
  // frees the geometry's helpers through os.unassign as `os` goes: util and trig, then, after
  // the fonts' manager, units
  virtual void freeHelpers(Tos& os) = 0;
  virtual void freeUnits(Tos& os) = 0;
  // frees the random numbers and the blender through os.unassign, each at its turn as `os` goes
  virtual void freeRandom(Tos& os) = 0;
  virtual void freeBlend(Tos& os) = 0;
  // at the end of the program, before the services object: frees what the layers above made
  // on first use and kept (the network manager)
  virtual void freeAtEnd() = 0;
};

// The fonts' manager: lent by the controls for the images and fonts (raster/r_Font.h). `os`
// makes it when it is made, picks the program font and its measures from it, and sizes and
// centres text by it, but stands beneath the folder that defines it.
class TfontsLender {
public:
  virtual ~TfontsLender() = default;
  // makes the manager where missing; frees it through os.unassign as `os` goes
  virtual void makeFonts() = 0;
  virtual void freeFonts(Tos& os) = 0;
  // false before the manager is made and after it is freed
  virtual bool haveFonts() = 0;
  virtual std::string sansSerif() = 0;
  virtual bool fontInstalled(const std::string& name) = 0;
  virtual std::string fontName(const std::string& name) = 0;
  virtual double fontFactor(const std::string& name, double& topgap, double& pttommLower, double& pttomm,
                            double& baseline) = 0;
  virtual double fontFactor(const std::string& name) = 0;
  virtual void centredText(TCanvas& canvas, int x, const std::string& text, int y1, int y2) = 0;
};

// The wait window and the busy spinner: lent by the controls, which own both windows. The wait
// functions of services/r_wait.h show them from any layer, beneath the controls.
class TwaitLender {
public:
  virtual ~TwaitLender() = default;
  // the wait window over the owner, and the busy spinner centred at (x, y) on it
  virtual std::unique_ptr<TwaitWindowBase> makeWaitWindow(TWinControl* owner) = 0;
  virtual std::unique_ptr<TspinnerBase> makeSpinner(TWinControl* owner, int x, int y) = 0;
};

// The progress of the program's controls: lent by the controls. `os` passes a procedure's
// progress on to whatever started it and names its error, and a control is one of those
// starters, yet `os` may not include the controls.
class TprogressLender {
public:
  virtual ~TprogressLender() = default;
  virtual TcontrolProgress controlProgress(TObject* ob) = 0;
};

// The routing of input to the program's controls: lent by the controls. The message hook of
// `os` sees every message first but may not include the controls that take them.
class TinputLender {
public:
  virtual ~TinputLender() = default;
  // the input for the control that owns the message's window: pointer moves and buttons (with
  // leave and enter as the pointer crosses from window to window), keys (to the control under
  // the pointer), sizes; the wheel, true when a control took it
  virtual void pointerInput(Tos& os, const TMsg& msg) = 0;
  virtual bool wheelInput(Tos& os, const TMsg& msg) = 0;
  virtual void keyInput(Tos& os, const TMsg& msg) = 0;
  virtual void sizeInput(Tos& os, const TMsg& msg) = 0;
};

// The five lenders as lendToServices sets them at start.
struct TservicesLenders {
  ThelpersLender* helpers = nullptr;
  TfontsLender* fonts = nullptr;
  TwaitLender* wait = nullptr;
  TprogressLender* progress = nullptr;
  TinputLender* input = nullptr;
};

// Sets the lenders (a null one is none); they stay their caller's.
void setServicesLenders(const TservicesLenders& lenders);
// Each lender; without it the program stops with a message on the standard error.
ThelpersLender& helpersLender();
TfontsLender& fontsLender();
TwaitLender& waitLender();
TprogressLender& progressLender();
TinputLender& inputLender();
