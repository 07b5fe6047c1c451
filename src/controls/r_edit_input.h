// The input box: one line of text (or a number, a yes-or-no value, a date, several lines,
// a text with a number or a percentage) asked for in the modal dialog host, checked at every
// change; and the completion signal of commands, which shows nothing.
#pragma once
#include "controls/r_edit.h"

#include <functional>
#include <memory>
#include <string>

class TTimer;
class TQVdlg;
class TpickDate;
class Tedit;
class Tmemo;
class Tslider;
class TlistBox;
class TStringList;

class Tinput : public TCustomControl {
public:
  Tinput();
  explicit Tinput(TWinControl* owner);
  explicit Tinput(const TRect& box);
  ~Tinput() override;
  const char* className() const override { return "Tinput"; }

  std::unique_ptr<TTimer> timer;
  std::unique_ptr<TQVdlg> dlg;
  std::unique_ptr<TpickDate> pickDate;
  std::unique_ptr<Tedit> ed;
  std::unique_ptr<Tmemo> memo;
  std::unique_ptr<Tedit> ded;
  std::unique_ptr<Tslider> percentSlider;
  double valueD = 0;
  int32_t valuei = 0;
  std::string prompt;
  std::string value;
  std::string caption;
  std::string prompt2;
  std::string foptCaption;
  TRect t;
  std::unique_ptr<TlistBox> preBox;
  const TRect* box = nullptr;
  TNotifyEvent fOnThird;
  double fmagnify = 1;
  const TStringList* prohibited = nullptr;   // not owned
  const TStringList* predefined = nullptr;   // not owned
  bool emptyAllowed = false;
  bool multiline = false;
  int32_t ftType = 1;
  std::string unitStr;
  // runs once the dialog shows, from the message loop: tests queue their input here
  TNotifyEvent onShown;

  bool getstr(const std::string& caption, const std::string& prompt, std::string& value);
  bool getStrAndDouble(const std::string& caption, const std::string& prompt1, const std::string& prompt2,
                       std::string& value, double& number);
  bool getStrAndPercent(const std::string& caption, const std::string& prompt1, const std::string& prompt2,
                        std::string& value, int32_t& percent, double min, double max);
  void setOptionButton(const std::string& caption, TNotifyEvent handler);
  void setmag(double value);
  double magnify() const { return fmagnify; }
  void doShow();
  void doChange(TObject* sender);
  void doFinish();
  void paint(TCanvas& canvas) override;
  // whether the edit box's text may be chosen
  bool textValid(const std::string& text) const;

private:
  void init();
  int d(int design) const;
  int runDialog();
  int runTwoValues(std::string& v);
  void endDialog();
  bool returnKey_ = false;
  bool returnHooked_ = false;   // the edit's return event comes from the Return key, not a focus change
};

bool Input(TWinControl* owner, const std::string& caption, const std::string& prompt, std::string& text);
// the completion signal of a finished command: shows nothing
void done();
void doDone(bool success, TColor colour);
// told of every completion signal, for tests; none by default
extern std::function<void(bool success)> onDoneSignal;
