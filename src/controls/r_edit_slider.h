// Value sliders: the slider with an entry box and an arrow column, the value entry pop-up,
// the light slider drawn into a bitmap, the two-half slider and the percentage bar.
#pragma once
#include "controls/r_base_control.h"
#include "controls/r_edit.h"
#include "controls/r_edit_modal.h"

#include <memory>
#include <string>

class Tedit;
class TTimer;
class TQVscrollBar;
class Tgradient;

class Tslider : public TCustomControl {
public:
  explicit Tslider(TWinControl* aowner);
  // stands in for the scroll bar: takes its place, hides it and writes every change into it
  Tslider(TWinControl* aowner, TQVscrollBar* scroll);
  ~Tslider() override;
  const char* className() const override { return "Tslider"; }

  int32_t cx = 0;
  std::unique_ptr<TTimer> timer;
  std::unique_ptr<Tgradient> grad;   // made when a gradient bar is first painted
  double fposition = 50;   // the value, or its natural logarithm on a logarithmic scale
  // On a logarithmic scale: the value is 0, which has no logarithm. fposition 0 cannot say it
  // alone, as ln 1 is 0 too: a value of 1 would read back as 0.
  bool fzero = false;
  double pending = 0;
  double farrow = 0;
  double fstep = 0;
  TColor fcolour = 0;
  bool fvarious = false;
  bool fdragging = false;
  TQVscrollBar* fscroll = nullptr;   // not owned
  TDIBSection bm;
  TNotifyEvent onChange;
  std::unique_ptr<Tedit> edit;
  double min = 0, max = 100;
  bool logarithmic = false;
  int32_t tolerance = 3;
  int32_t format = 0;
  int32_t decplaces = 0;
  TColor barcolour = 15386796;
  double magnify = 1;
  TColor bargrad1 = 0, bargrad2 = 0;
  int32_t barIntensity = 100;
  std::string units;
  uint32_t editDelayPeriod = 0;
  uint32_t delayPeriod = 0;

  void setpos(double value);
  void setposi(int32_t value) { setpos(value); }
  double getpos() const;
  int32_t getposi() const;
  double positionD() const { return getpos(); }
  int32_t position() const { return getposi(); }
  TColor colour() const { return fcolour; }
  void setcolour(TColor value);
  void setVarious(bool value);
  int getBarRight() const { return width() - cx; }
  int barRight() const { return getBarRight(); }
  int thumbWidth() const { return cx; }
  bool dragging() const { return fdragging; }
  double step() const { return fstep; }
  void setStep(double value) { fstep = value; }
  static std::string Timestr(double hours);
  // the text a value is shown with in the entry box
  std::string valueText(double v) const;
  // reads an entry text in the slider's format; false when it is not readable
  bool readText(const std::string& text, double& v) const;
  std::string arrowText(double v) const;
  // the value under a bar pixel, and the pixel of a value as painted
  double valueAt(int x) const;
  int pixelOf(double v) const;
  void rescale();
  void refreshSize();
  void paint(TCanvas& canvas) override;
  void wndProc(TMsg& msg) override;

  void doResize();
  void doEdit(TObject* sender);
  void MouseDown(TMouseButton b, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y);
  void doLeave();

private:
  double logLow() const;
  void setvalue(double v);
  void showText(double v);
  int m(int design) const;
};

class TvalueEdit : public TmodalControl {
public:
  TvalueEdit();
  ~TvalueEdit() override;
  const char* className() const override { return "TvalueEdit"; }

  std::unique_ptr<Tedit> edit;
  double min = 0, max = 2147483647.0, value = 0;
  int32_t decplaces = 0;
  std::string units;

  int execute();
  using TmodalControl::execute;
  // the pop-up's layout, then the number box
  void doResize();
  void doClick(TObject* sender);
  void paint(TCanvas& canvas) override;
};

class TsliderLite : public TQVcontrol {
public:
  explicit TsliderLite(TWinControl* aowner);
  ~TsliderLite() override;
  const char* className() const override { return "TsliderLite"; }

  TDIBSection bm;
  double fpos = 0;
  double fstep = 1;
  double raw = 0;
  int32_t thumbW = 8;
  int32_t fdecplaces = 0;
  TRect box, thumb, upBox, downBox, editBox;
  bool dragging = false;   // a drag on the track is under way
  bool fenable = true;
  bool fwithHint = true;
  bool fVarious = false;
  TNotifyEvent onChange, onTrack;
  Tedit* edit = nullptr;   // not owned
  double min = 0, max = 100;
  TColor backColour = 0;
  TColor fontColour = clBlack;
  int32_t rightMargin = 0;
  bool logarithmic = false;
  std::string units;
  bool allowHigher = false;
  // a test hook: answers the value entry in place of running it (result, value)
  std::function<int(TvalueEdit& entry)> onValueEntry;

  void setPos(double value);
  double getPos() const;
  int32_t getPosi() const;
  double position() const { return getPos(); }
  int32_t positioni() const { return getPosi(); }
  void setDec(int32_t places);
  int32_t decplaces() const { return fdecplaces; }
  double step() const { return fstep; }
  void setStep(double value) { fstep = value; }
  bool tracking() const { return dragging; }
  void setWithHint(bool value) { fwithHint = value; }
  void setEnable(bool value);
  bool enabled() const { return fenable; }
  void setVarious(bool value);
  int getX(double value) const;
  double getV(int x) const;
  void doResize();
  void paint(TCanvas& canvas) override;

  void mouseDown(TMouseButton b, int x, int y);
  void mouseMove(int x, int y);
  void mouseUp(TMouseButton b, int x, int y);
  void valueEntry();
};

class TsliderLite2 : public TQVcontrol {
public:
  explicit TsliderLite2(TWinControl* aowner);
  ~TsliderLite2() override;
  const char* className() const override { return "TsliderLite2"; }

  double hit = -1;
  double fvalue = 0;
  double v = 0;
  bool fenable = true;
  TRect t;
  TNotifyEvent onChange, onTracking;
  bool logarithmic = false;
  double min = 0, max = 100;
  double step = 1;
  int32_t decplaces = 0;
  TColor forcedColour = clNone;
  TColor fontcolour = clBlack;
  TColor disabledFontColour = 0x808080;
  std::string caption;
  bool dragging = false;
  std::string minCaption, maxCaption;
  std::string units;

  // 1 - min when a logarithmic range does not start above 0: the scale is drawn over
  // value + zeroFix so that the logarithm has a positive argument; the range stays as set,
  // as moving it up for good at the first painting would clamp a value of 0 set later to 1
  // (and a range below 0 would take the logarithm of a negative number)
  double zeroFix() const;
  void setBounds(int x, int y) { TWinControl::setBounds(x, y, width(), height()); }
  using TWinControl::setBounds;
  void setValue(double value);
  double value() const { return fvalue; }
  int32_t valuei() const;
  void setenable(bool value);
  bool enabled() const { return fenable; }
  int xOf(double value) const;
  void doResize();
  void paint(TCanvas& canvas) override;
  void mouseMove(int x, int y);
  void mouseDown();
  void mouseUp();
};

class TpercentBox : public TQVcontrol {
public:
  explicit TpercentBox(TWinControl* aowner);
  const char* className() const override { return "TpercentBox"; }

  int32_t fpercent = 100;
  int32_t last = -1;
  int32_t m = 4;
  bool fenabled = true;
  TNotifyEvent onClick;

  int32_t percent() const { return fpercent; }
  void setPercent(int32_t value);
  bool enabled() const { return fenabled; }
  void setEnabled(bool value);
  int32_t percentAt(int x) const;
  void paint(TCanvas& canvas) override;
};
