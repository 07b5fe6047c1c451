/*
 * Keeps a register of the living controls and gives each of them the shared plumbing: progress,
 * error text, log lines and background painting. The constructor enters the control in the
 * register and the destructor takes it out, so QVcontrolOf can test a window pointer without
 * looking into it. Painting sets the program font, fills around the children when asked and then
 * calls the handlers. The hint window measures its text with the same font it paints with and is
 * pushed back inside a monitor's work area.
 */
#include "controls/r_base_control.h"
#include "services/r_base_proc.h"

#include "platform/p_strings.h"
#include "platform/p_monitors.h"
#include "platform/p_window_extras.h"
#include "raster/r_Font.h"

#include <cmath>
#include <unordered_set>

namespace {
std::unordered_set<const TWinControl*>& liveControls() {
  static std::unordered_set<const TWinControl*> live;
  return live;
}

// the program font at the default size, or the sans face before the services object exists
void useProgramFont(TFont& font, int height) {
  // The face comes from os, then from fontman, then is Arial, so a hint can be drawn before the
  // services exist. An empty name from either also ends as Arial.
  font.name = os ? os->fontname() : (fontman ? fontman->SansSerif() : std::string("Arial"));
  if (font.name.empty()) font.name = "Arial";
  // A height of 8 asks os for its default size and other heights are passed to it; without os the
  // height is used as it stands.
  int size = os ? (height == 8 ? os->fontsize() : os->fontsize(height)) : height;
  setFontSize(font, size);
}
}  // namespace

TQVcontrol* QVcontrolOf(HWND window) {
  // Only the pointer's value is looked up, which works for a window already destroyed. The cast
  // below is valid because TQVcontrol's constructor alone inserts entries.
  if (!window || !liveControls().count(window)) return nullptr;
  return static_cast<TQVcontrol*>(window);
}

TQVcontrol::TQVcontrol(TWinControl* aowner) : TWinControl(aowner) {
  liveControls().insert(this);
  finishPC = 100;
  colour = dlgColour;
  setColor(dlgColour);
  logging = true;
}

TQVcontrol::~TQVcontrol() {
  liveControls().erase(this);
  if (os) {
    // The input routing reads these pointers on later messages, so none may keep naming a control
    // that is gone.
    if (os->priorWin == this) os->priorWin = nullptr;
    if (os->wheelWin == this) os->wheelWin = nullptr;
    if (os->wheelCtrl == this) os->wheelCtrl = nullptr;
  }
  forgetOnProcStack(this);
}

void TQVcontrol::setPercent(int32_t value) {
  fpercent = value;
  // Maps a step's own 0 to 100 onto its share of the whole: with startPc 20 and finishPC 60, a
  // value of 50 gives 0.5 * 40 + 20 = 40.
  if (startPc > 0 || finishPC < 100)
    fpercent = static_cast<int32_t>(std::nearbyint(value / 100.0 * (finishPC - startPc) + startPc));
  if (onPercent) onPercent(this);
}

void TQVcontrol::reenter() {
  if (onReenter) onReenter(this);
}

void TQVcontrol::sethand(bool value) {
  fhand = value;
  setCursor(value ? crHandPoint : crDefault);
}

void TQVcontrol::takeMouse() {
  auto down = std::move(onMouseDown);
  auto up = std::move(onMouseUp);
  auto click = std::move(onClick);
  // A moved-from handler need not be empty, so each is cleared explicitly before the two messages
  // go through wndProc.
  onMouseDown = nullptr;
  onMouseUp = nullptr;
  onClick = nullptr;
  TMsg msg;
  msg.hwnd = this;
  msg.message = WM_LBUTTONDOWN;
  wndProc(msg);
  msg.message = WM_LBUTTONUP;
  wndProc(msg);
  onMouseDown = std::move(down);
  onMouseUp = std::move(up);
  onClick = std::move(click);
}

void TQVcontrol::seterr(const std::string& text) {
  ferr = text;
  try {
    unwindProcsAbove(this);
    std::string t = text;
    // The unit and class are put before the text only when no context is open. An empty text stays
    // empty, which is how setproc clears the error.
    if (!t.empty() && fprocname.empty()) t = std::string(unitName()) + "." + className() + "." + t;
    ferr = t;
    if (os) os->err = t;
  } catch (...) {
    if (os) os->err = std::string(className()) + " error error " + ferr;
  }
}

void TQVcontrol::setproc(const std::string& name) {
  std::string n = name;
  if (!n.empty()) n = std::string(unitName()) + "." + className() + "." + n;
  // ending the context clears the services object's error text only: the control keeps its
  // last step mark
  std::string ended = ferr;
  if (openOrCloseProc(this, n, {fprocname, n.empty() ? ended : ferr, extraLogging})) seterr("");
}

void TQVcontrol::log(const std::string& text) { logFrom(this, logging, text); }

void TQVcontrol::logEx(const std::string& text) { logFrom(this, logging && extraLogging, text); }

bool clipOutVisibleChildren(TWinControl& parent, TCanvas& canvas) {
  bool clipped = false;
  for (TWinControl* child : parent.controls()) {
    if (!child->visible()) continue;
    // Each box is taken off the clip left by the one before, so the exclusions add up over the
    // loop.
    canvas.beginPath();
    canvas.rectangle(child->boundsRect());
    canvas.endPath();
    canvas.selectClipPath(RGN_DIFF);
    clipped = true;
  }
  return clipped;
}

void TQVcontrol::paint(TCanvas& canvas) {
  // nothing is erased: what the control does not draw stays as it was
  useProgramFont(canvas.font, 8);
  if (withBackground) {
    bool clipped = clipOutVisibleChildren(*this, canvas);
    canvas.brush.color = colour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.fillRect(clientRect());
    // The clip comes off before onPaint, so a handler may draw over the whole control.
    if (clipped) canvas.selectClipRect(nullptr);
  }
  if (onPaint) onPaint(this, canvas);
  if (onPostPaint) onPostPaint(this);
}

// ---------------------------------------------------------------- TQVhintWindow

// a window of its own, never the program's main form
TQVhintWindow::TQVhintWindow() : TWinControl(nullptr, true) {
  makeHintWindow(this);
  setColor(RGB(255, 255, 220));
  hide();
}

void TQVhintWindow::ActivateHint(const TRect& rect, const std::string& hint) {
  // Only the rectangle's position lasts: setcaption then resizes the window to its text.
  setBounds(rect.left, rect.top, std::max(1, rect.width()), std::max(1, rect.height()));
  show();
  setcaption(hint);
}

void TQVhintWindow::setcaption(const std::string& text) {
  fcaption = text;
  TCanvas& canvas = raster().canvas();
  useProgramFont(canvas.font, 9);
  TRect b = boundsRect();
  if (text.empty()) {
    setBounds(b.left, b.top, 1, 1);
  } else {
    TSize size = canvas.textExtent(text);
    // The margins belong with paint's indent: unscaled, a 100 pixel text gets a 109 pixel window,
    // with 4 pixels left of it and 5 right.
    int gp9 = os ? os->gp(9) : 9, gp2 = os ? os->gp(2) : 2;
    setBounds(b.left, b.top, size.cx + gp9, size.cy + gp2);
    keepOnMonitor();
  }
  invalidate();
}

void TQVhintWindow::keepOnMonitor() {
  // The platform's hint window stays on the monitor it opens on: a hint by a control at the
  // right or bottom edge (the photo-montage's rotate handle) moves back inside the work area
  // instead of being cut off there.
  const TRect b = boundsRect();
  const TRect* area = nullptr;
  const std::vector<TmonitorInfo> monitors = enumerateMonitors();
  for (const TmonitorInfo& m : monitors)
    if (b.left >= m.box.left && b.left < m.box.right && b.top >= m.box.top && b.top < m.box.bottom) area = &m.workArea;
  // A corner outside every monitor falls back to the primary one.
  if (!area) {
    for (const TmonitorInfo& m : monitors)
      if (m.primary) area = &m.workArea;
  }
  if (!area || area->isEmpty()) return;
  // With an area from 0 to 1920, a 200 wide hint at 1800 moves to 1720. The outer max wins when
  // the hint is wider than the area, so its left edge stays visible.
  int left = std::max(area->left, std::min(b.left, area->right - b.width()));
  int top = std::max(area->top, std::min(b.top, area->bottom - b.height()));
  if (left != b.left || top != b.top) setBounds(left, top, b.width(), b.height());
}

void TQVhintWindow::paint(TCanvas& canvas) {
  canvas.pen = TPen{};
  canvas.pen.color = RGB(128, 128, 128);
  canvas.brush.color = RGB(255, 255, 220);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.rectangle(clientRect());
  useProgramFont(canvas.font, 9);
  canvas.font.color = clBlack;
  canvas.setBkMode(TRANSPARENT);
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  canvas.textOut(os ? os->gp(4) : 4, 0, fcaption);
}
