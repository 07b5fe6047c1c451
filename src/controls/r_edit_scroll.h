// Splitters, the plain scroll bar, the inert panel, the owner-drawn scroll bars on real
// ranges, and the vertical scrolling container built on them.
#pragma once
#include "controls/r_edit.h"
#include "controls/r_base_control.h"

#include <cmath>
#include <memory>

class THsplit : public TCustomControl {
public:
  explicit THsplit(TWinControl* aowner);
  const char* className() const override { return "THsplit"; }
  bool fdragging = false;
  int32_t starty = 0, fdy = 0;
  TNotifyEvent onDrag, onDragged;
  const TRect* range = nullptr;
  TColor colour = clWhite;
  bool dragging() const { return fdragging; }
  int32_t dy() const { return fdy; }
  void paint(TCanvas& canvas) override;
};

class TVsplit : public TCustomControl {
public:
  explicit TVsplit(TWinControl* aowner);
  const char* className() const override { return "TVsplit"; }
  bool fdragging = false;
  int32_t startx = 0, fdx = 0;
  TNotifyEvent onDrag, onDragged;
  const TRect* range = nullptr;
  TColor colour = clWhite;
  bool dragging() const { return fdragging; }
  int32_t dx() const { return fdx; }
  void paint(TCanvas& canvas) override;
};

// scroll codes of the plain scroll bar's scroll event
enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

// The plain scroll bar, drawn by the program: whole-number range, page, arrows and thumb.
class TQVscrollBar : public TCustomControl {
public:
  explicit TQVscrollBar(TWinControl* aowner);
  const char* className() const override { return "TQVscrollBar"; }

  bool fhoriz = false;
  bool ftracking = false;
  TNotifyEvent onScroll, onTrack;
  int32_t min = 0, max = 100, pageSize = 0, position = 0, largeChange = 1, smallChange = 1;

  bool horizontal() const { return fhoriz; }
  void setHoriz(bool flag);
  bool tracking() const { return ftracking; }
  void setRange(int32_t min, int32_t max, int32_t page);
  void setPosition(int32_t value);
  void doScroll(TScrollCode code);
  void paint(TCanvas& canvas) override;

private:
  int arrow() const;
  void thumb(int& start, int& length) const;
  int dragOffset_ = -1;
  int pressPart_ = -1;
};

class TdeadPanel : public TQVcontrol {
public:
  using TQVcontrol::TQVcontrol;
  const char* className() const override { return "TdeadPanel"; }
  void paint(TCanvas& canvas) override;
};

class TVscrollBar2 : public TQVcontrol {
public:
  explicit TVscrollBar2(TWinControl* aowner);
  const char* className() const override { return "TVscrollBar2"; }
  const char* unitName() const override { return "r_edit"; }

  TDIBSection bm;
  int32_t hit = -1;
  int32_t downx = 0, downy = 0, dxi = 0, dyi = 0;
  int32_t minHt = 10;
  bool dragging = false;
  bool fenabled = true;
  double stepH = 0;
  TRect box[5];
  double fmin = 0, fmax = 100, fpos = 0, fprior = 0, fpp = 0;
  TNotifyEvent onChange, onTrack, onRightClick;
  int32_t sliderwidth = 16;
  TColor thumbColour = clWhite;
  bool reversed = false;
  double bigstep = 10, littlestep = 1, step = 0, pageSize = 0;
  bool logarithmic = false;

  double min() const { return fmin; }
  double max() const { return fmax; }
  bool isEnabled() const { return fenabled; }
  bool tracking() const { return dragging; }
  void setMax(double value);
  void setMin(double value);
  void setRange(double min, double max, double page);
  void setPos(double value);
  double getPos();
  double position() { return getPos(); }
  int getPosi() { return static_cast<int>(std::nearbyint(getPos())); }
  int positioni() { return getPosi(); }
  void setPosi(int value) { setPos(value); }
  void setenabled(bool flag);
  void redraw() { doResize(); }
  void doResize();
  void doRedraw();
  void paint(TCanvas& canvas) override;

private:
  bool logScale() const;
  void mouseMove(int x, int y);
  void mouseDown(int x, int y);
  void mouseUp(TMouseButton button);
};

class THscrollBar2 : public TQVcontrol {
public:
  explicit THscrollBar2(TWinControl* aowner);
  const char* className() const override { return "THscrollBar2"; }
  const char* unitName() const override { return "r_edit"; }

  TDIBSection bm;
  int32_t hit = -1;
  int32_t downx = 0, downy = 0;
  bool dragging = false;
  bool fenabled = true;
  double stepW = 0;
  TRect box[5];
  double fmin = 0, fmax = 100, fpos = 0, fprior = 0, fpp = 0;
  TNotifyEvent onChange, onTrack;
  int32_t sliderwidth = 16;
  TColor thumbColour = clWhite;
  double bigstep = 10, littlestep = 1, step = 0, pageSize = 0;

  double min() const { return fmin; }
  double max() const { return fmax; }
  double position() const { return fpos; }
  bool isEnabled() const { return fenabled; }
  bool tracking() const { return dragging; }
  void setMax(double value);
  void setMin(double value);
  void setRange(double min, double max, double page);
  void setPos(double value);
  void setenabled(bool flag);
  void redraw();
  void doResize();
  void paint(TCanvas& canvas) override;

private:
  void mouseMove(int x, int y);
  void mouseDown(int x, int y);
  void mouseUp();
};

class TVscrollControl2 : public TQVcontrol {
public:
  explicit TVscrollControl2(TWinControl* aowner);
  const char* className() const override { return "TVscrollControl2"; }
  const char* unitName() const override { return "r_edit"; }

  TQVcontrol* fpanel = nullptr;
  TVscrollBar2* fscroll = nullptr;
  bool fScrollBarVisible = false;
  int32_t fmax = 0;
  int32_t topMin = 0;
  int32_t fwid = 0;
  TNotifyEvent onScroll, onClick;
  bool alwaysShowScroll = true;

  TQVcontrol* panel() const { return fpanel; }
  int32_t innerWidth() const { return fwid; }
  bool scrollBarVisible() const { return fScrollBarVisible; }
  int32_t max() const { return fmax; }
  void setmax(int32_t value);
  int32_t pageSize() const { return height(); }
  bool updateSize(int bottomMargin);
  int getPos();
  void setPos(int value);
  void scrollIntoView(TWinControl* c);
  void layout();
  void paint(TCanvas& canvas) override;

private:
  void doScroll();
  std::unique_ptr<TQVcontrol> panel_;
  std::unique_ptr<TVscrollBar2> scroll_;
};
