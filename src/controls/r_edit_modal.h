// The modal pop-up base of every small picker, and the modal dialog host that shows any
// control in a small window with OK, Cancel, Yes, No and Retry buttons.
#pragma once
#include "controls/r_edit_button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// the number of modal pop-ups that exist; the side bar's pop-outs stay open while above 0
extern int32_t modalControlCount;
// A list of the pop-up code of the same shape as a dialog register (pairs of integers);
// empty from the start to the end of the program, and read by nothing.
extern std::vector<TPoint> dlgs;

// While it lives, Enter anywhere in box is OK (while ok is shown and enabled) and Esc is Cancel.
// A key the window system gives a plain form reaches none of its buttons, so a box that holds
// only lines to type keeps one of these for as long as it runs. A pop-up list opened inside the
// box (a combo's drop) puts its own key hook above this one and keeps Enter and Esc for itself.
// An Esc taken as the box's answer is spent: long work started next must not read it as its
// own cancel.
class TdialogKeys {
public:
  TdialogKeys(TForm& box, Tbutton& ok);
  ~TdialogKeys();
  TdialogKeys(const TdialogKeys&) = delete;
  TdialogKeys& operator=(const TdialogKeys&) = delete;

private:
  std::function<void(TMsg&, bool&)> kept_;
  std::shared_ptr<bool> escTaken_ = std::make_shared<bool>(false);
};

class TmodalControl : public TForm, public TObject {
public:
  TmodalControl();
  ~TmodalControl() override;
  const char* className() const override { return "TmodalControl"; }
  const char* unitName() const override { return "r_edit"; }

  int32_t hit = 0;
  TRect closeBox;
  TNotifyEvent onPreShow, onPostResize, onOk, onMouseWheel2, onPaint2;
  std::unique_ptr<Tbutton> okbut, cancelBut;
  TColor colour;
  std::string title, subTitle;
  bool withClose = false;
  // Enter is OK and Esc is Cancel while the box runs (TdialogKeys); off for boxes whose own
  // controls give Enter a meaning, and for the yes-or-no question
  bool keysAnswer = false;

  int execute(int x, int y);
  bool execute(const TRect& screenBox);
  int execute(TWinControl* control);
  void doResize();
  void doMouseMove(int x, int y);
  void doMouseUp();
  void paint(TCanvas& canvas) override;
};

class TQVdlg : public TForm, public TObject {
public:
  explicit TQVdlg(TWinControl* owner = nullptr);
  ~TQVdlg() override;
  const char* className() const override { return "TQVdlg"; }
  const char* unitName() const override { return "r_edit"; }

  TWinControl* fwin = nullptr;
  int32_t state = 0;
  TNotifyEvent onPreShow, onResult, onFinish;
  int32_t minwidth = 100;
  std::unique_ptr<Tbutton> okbut, cancelBut, noBut, yesBut, retryBut;
  bool rightalign = false;
  bool releaseWindow = true;

  int showModal(const TRect& box, TWinControl* control);
  int showModal(TWinControl* button, TWinControl* control);
  int showModal(TWinControl* control);
  void reSize();
  // the show handler: fits the dialog around the hosted control and keeps it in the work
  // area. The platform's form has no show event: it runs as the modal run shows the window,
  // and again from reSize
  void doShow();
  void ok();
  void cancel();
  void doClick(TObject* sender);
  void doResize();
  // the program became active (true) or another one did
  void activateApp(bool active);
  void paint(TCanvas& canvas) override;

private:
  // whether a key addressed to target is the dialog's: target is the dialog or inside it
  bool ownsKey(const TWinControl* target) const;
  bool offScreen_ = false;
  int homeLeft_ = 0;
};
