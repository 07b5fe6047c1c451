// Pop-outs: panels that open beside a control of a side panel while the pointer is on it and
// hide as soon as the pointer moves onto a window that is not theirs; and the value pop-out,
// a one-line editor of a text, an integer, a real number or a percentage.
#pragma once
#include "controls/r_base_control.h"

class Tedit;
class Tsidemenuitem;

class TsideAutoPopOut : public TQVcontrol {
public:
  explicit TsideAutoPopOut(TWinControl* aowner);
  ~TsideAutoPopOut() override;
  const char* className() const override { return "TsideAutoPopOut"; }

  TNotifyEvent onHide2;
  std::function<void(uint32_t)> saveMoving;   // the pointer hook held before this pop-out took it
  Tsidemenuitem* smi = nullptr;
  HWND ownerWindow = nullptr;
  TNotifyEvent onShow;

  void show();   // beside its opener, holding the pointer hook
  void hide();   // back to its owner, giving the hook back
  // whether the pointer hook currently runs this pop-out's watcher
  bool holdsHook() const;
  void paint(TCanvas& canvas) override;

protected:
  friend class TsideAutoPopOutAccess;
  void doMouseMoving(uint32_t lParam);
  // the window the pointer is over belongs to this pop-out or its opener
  bool keeps(HWND window) const;

private:
  TWinControl* owner_;
  bool hooked_ = false;   // this pop-out's watcher was installed by it and not yet given back
};

class TvaluePopOut : public TsideAutoPopOut {
public:
  explicit TvaluePopOut(TWinControl* aowner);
  ~TvaluePopOut() override;
  const char* className() const override { return "TvaluePopOut"; }

  // the pop-out's own: a child control is not freed with its parent
  std::unique_ptr<Tedit> edit;
  int32_t fType = 52;
  int32_t fvalueP = 0;
  double fvalueD = 0;
  std::string fValueS;
  bool changed = false;
  TNotifyEvent onChange;
  double min = 0, max = 100;
  int32_t decplaces = 2;
  int32_t strWidth = 0;

  int32_t value() const { return fvalueP; }
  int32_t valueI() const { return fvalueP; }
  double valueD() const { return fvalueD; }
  const std::string& valueStr() const { return fValueS; }
  void setValueP(int32_t v);
  void setValueI(int32_t v);
  void setValueD(double v);
  void setValueS(const std::string& v);

private:
  void doClick(TObject* sender);
  void doShow(TObject* sender);
  void doResize();
};

class TautoPopOutArrow : public TQVcontrol {
public:
  explicit TautoPopOutArrow(TWinControl* aowner);
  const char* className() const override { return "TautoPopOutArrow"; }

  TColor fcolour = 0, fhighcolour = 128;
  bool isOver = false;
  std::string fcaption;
  TsideAutoPopOut* popOut = nullptr;

  void setColour(TColor value);
  void setCaption(const std::string& text);
  void paint(TCanvas& canvas) override;

private:
  void doEvent(TObject* sender);
  void doHide2(TObject* sender);
};
