#include "landscape/silvanta3main_panel.h"

#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_delay.h"
#include "services/r_wait.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_windBase.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double sky = 2147483647.0;
}

TlandscapePanel::TlandscapePanel(TWinControl* owner, Tlandscape* land) : TQVcontrol(owner), landscape(land) {
  fframe = std::make_unique<Tbm24>();
  Tbm24& b = *landscape->bm;
  if (b.width() > 0 && b.height() > 0) os->NullFill(b.cv(), TRect{0, 0, b.width(), b.height()});
  landscape->onPaint = [this](TObject* s) { doPaint(s); };
  // the panel's canvas is its frame picture: the platform paints a control only from its
  // paint handler, so the renderer draws into the frame that the panel then paints
  ensureFrame();
  landscape->hostCanvas = &fframe->cv();
  onMouseDown = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseDown(x, y); };
  onMouseMove = [this](TWinControl*, uint32_t, int x, int y) { doMouseMove(x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton, uint32_t, int x, int y) { doMouseUp(x, y); };
  onResize = [this](TWinControl*) { doResize(this); };
  onMouseEvent = [this](TObject* s) { doMouseEvent(s); };
  onMouseWheel2 = [this](TObject*) { doMouseWheel2(os->wheelPositive); };
  setCursor(crHandPoint);
}

TlandscapePanel::~TlandscapePanel() {
  // the renderer outlives the panel: its callbacks and its canvas must not point at a freed one
  *alive = false;
  landscape->onPaint = nullptr;
  landscape->onProgress = nullptr;
  if (landscape->hostCanvas == &fframe->cv()) landscape->hostCanvas = nullptr;
  timer.reset();
  wheelTimer.reset();
  wheeltimer2.reset();
}

void TlandscapePanel::ensureFrame() {
  const int w = std::max(width(), 1), h = std::max(height(), 1);
  if (fframe->width() != w || fframe->height() != h) {
    fframe->setsize(w, h);
    fframe->fillWhite();
  }
}

// A timer is never freed inside its own tick: it is stopped and freed a moment later.
void TlandscapePanel::stopTimer(std::unique_ptr<TTimer>& t) {
  if (!t) return;
  t->setEnabled(false);
  os->unassign(t, 10);
  t.reset();
}

void TlandscapePanel::hatch(int left, int top, int right, int bottom) {
  ensureFrame();
  if (right > left && bottom > top) os->NullFill(fframe->cv(), TRect{left, top, right, bottom});
}

void TlandscapePanel::stretchIntoFrame() {
  ensureFrame();
  if (landscape->bm->width() <= 0) return;
  TCanvas& c = fframe->cv();
  c.stretchDraw(TRect{0, 0, fframe->width(), fframe->height()}, landscape->bm->bitmap(),
                TRect{0, 0, landscape->bm->width(), landscape->bm->height()}, true);
}

void TlandscapePanel::reenter() {
  stretchIntoFrame();
  invalidate();
  landscape->onPaint = [this](TObject* s) { doPaint(s); };
  landscape->hostCanvas = &fframe->cv();
  std::weak_ptr<bool> still = alive;
  os->delay(50, [this, still](TObject* s) {
    if (auto a = still.lock(); a && *a) doResize(s);
  }, "landscapePanel resize");
}

void TlandscapePanel::doResize(TObject*) {
  if (width() < 100 || height() < 100) return;
  stopTimer(timer);
  if (getTickCount() - checkCnt < 2000 || drawing) return;
  if (width() > os->gp(400)) {
    hatch(0, 0, width(), height());
    AbortMessage();
    invalidate();
  }
  timer = std::make_unique<TTimer>();
  timer->setInterval(250);
  timer->onTimer = [this](TTimer*) { doTimer(); };
  timer->setEnabled(true);
}

void TlandscapePanel::doTimer() {
  stopTimer(timer);
  if (getTickCount() - checkCnt < 2000 || drawing) return;
  // Inside the page's re-entry pause after a layout change the renderer draws nothing. Such
  // a tick is no render: stamping it would drop the request that ends the pause, and the
  // panorama would stay blank.
  if (landscape->supress) return;
  drawing = true;
  Application.setScreenCursor(crHourGlass);
  AbortMessage();
  const bool narrow = width() < os->gp(400);
  if (narrow) simpleWait(this);
  landscape->hostCanvas = &fframe->cv();
  landscape->setSize(width(), height());
  landscape->reenter();
  if (!os->getabort()) {
    ++renders;
    landscape->redraw();
  }
  drawing = false;
  BasicPaint();
  invalidate();
  checkCnt = getTickCount();
  Application.setScreenCursor(crDefault);
  if (narrow) simpleFree();
}

void TlandscapePanel::simpleRefresh() {
  ensureFrame();
  landscape->bm->Draw(*fframe, 0, 0, 100);
  invalidate();
}

void TlandscapePanel::clear() {
  // the rotor frame too: the panel shows it in place of the renderer's bitmap
  if (landscape->windRender && landscape->windRender->topbm) {
    Tbm24& t = *landscape->windRender->topbm;
    if (t.width() > 0)
      os->NullFill(t.cv(), TRect{0, 0, std::min(width(), t.width()), std::min(height(), t.height())});
  }
  Tbm24& b = *landscape->bm;
  if (b.width() > 0) os->NullFill(b.cv(), TRect{0, 0, std::min(width(), b.width()), std::min(height(), b.height())});
  hatch(0, 0, width(), height());
  invalidate();
}

void TlandscapePanel::doPaint(TObject*) {
  if (landscape->saving) stretchIntoFrame();
  else BasicPaint();
  repaint();
}

void TlandscapePanel::doProgress(TObject* sender) {
  if (dynamic_cast<TDelayedEvent*>(sender)) {
    stretchIntoFrame();
    invalidate();
    return;
  }
  doPaint(sender);
  AbortMessage();
  os->ClearNull();
}

void TlandscapePanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  ensureFrame();
  if (timer) {
    hatch(0, 0, width(), height());
  } else if (!drawing) {
    BasicPaint();
    if (dragx > 0) hatch(0, 0, dragx, height());
    if (dragx < 0) hatch(width() + dragx, 0, width(), height());
    if (dragy > 0) hatch(0, 0, width(), dragy);
    if (dragy < 0) hatch(0, height() + dragy, width(), height());
  }
  fframe->Draw(canvas, 0, 0);
}

void TlandscapePanel::BasicPaint() {
  if (!depth || depth->cols() < 100 || depth->rows() < 100) return;
  ensureFrame();
  // the landscape with the rotors of the current frame, except while a render draws into the
  // renderer's own bitmap: then its partial picture
  Tbm24& picture = landscape->drawing ? *landscape->bm : landscape->shown();
  picture.Draw(*fframe, dragx, dragy, 100);
  // the map cursor's 100 m mark, hidden where nearer things stand in front of it; during a
  // drag it is shifted with the picture, so that it stays over the ground it marks
  if (cursoryi1 > cursoryi2) {
    const double span = cursoryi2 - cursoryi1;
    for (int row = cursoryi1; row >= cursoryi2; --row) {
      const double f = (row - cursoryi1) / span;
      const int col = static_cast<int>(std::lrint(cursorxi1 + f * (cursorxi2 - cursorxi1)));
      const double d = cursord1 + f * (cursord2 - cursord1);
      if (row < 0 || !depth->inView(col, row) || d > depth->getitem(col, row)) continue;
      fframe->setPixel(col + dragx, row + dragy, Tbgr{0, 0, 255});
      if (row == cursoryi2) {
        TCanvas& c = fframe->cv();
        c.brush.color = clRed;
        c.pen.color = clRed;
        c.ellipse(col + dragx - 3, row + dragy - 3, col + dragx + 4, row + dragy + 4);
      }
    }
  }
}

void TlandscapePanel::AbortMessage() {
  if (width() <= os->gp(400)) return;
  ensureFrame();
  landscape->hostCanvas = &fframe->cv();
  TCanvas& c = fframe->cv();
  c.font.name = os->fontname().empty() ? "Open Sans" : os->fontname();
  setFontSize(c.font, os->fontsize(14));
  const std::string text = "Press \"Esc\" to abort";
  const int tw = c.textWidth(text) + os->gp(20);
  const int top = height() / 2 - os->gp(15);
  c.brush.color = clWhite;
  c.fillRect(TRect{(width() - tw) / 2, top, (width() - tw) / 2 + tw, top + os->gp(30)});
  c.font.color = clBlack;
  c.textOut((width() - c.textWidth(text)) / 2, height() / 2 - c.textHeight(text) / 2, text);
}

void TlandscapePanel::doMouseDown(int x, int y) {
  dragging = true;
  downx = x;
  downy = y;
}

std::string TlandscapePanel::distanceText(double m) {
  if (m > 5000) return Tos::DoubleToStrUK(1, m / 1000) + "km";
  if (m <= 1000) return Tos::DoubleToStrUK(0, m) + "m";
  return Tos::DoubleToStrUK(2, m / 1000) + "km";
}

void TlandscapePanel::doMouseMove(int x, int y) {
  fid = -1;
  fOnView = true;
  if (dragging) {
    dragx = x - downx;
    dragy = y - downy;
    const double ppd = landscape ? landscape->panoramic->pixelsPerDegree() : 0;
    fa = ppd > 0 ? dragx / ppd : 0;
    invalidate();
    if (onDrag) onDrag(this);
    return;
  }
  // a pixel outside the depth buffer (the panel grown since the last render) is sky
  fd = depth && depth->inView(x, y) ? depth->getitem(x, y) : sky;
  if (fd >= sky) {
    fOnMap = false;
    fid = -1;
  } else {
    double z = 0;
    landscape->panoramic->coordToXYZ(x, y, fd, fx, fy, z);
    const uint32_t id = idDepth && idDepth->inView(x, y) ? idDepth->getitem(x, y) : 0xFFFFFFFFu;
    fid = id == 0xFFFFFFFFu ? -1 : static_cast<int>(id);
    fOnMap = true;
    distanceStr = distanceText(fd);
  }
  if (onCursor && !(landscape && landscape->drawing)) onCursor(this);
}

void TlandscapePanel::doMouseUp(int, int) {
  fa = 0;
  Tpanoramic2& cam = *landscape->panoramic;
  const double ppd = cam.pixelsPerDegree();
  // a camera of no width has no scale: a click would divide 0 by 0 and give the viewpoint a
  // bearing and tilt that are not numbers, so the view stays as it is
  if (ppd > 0) {
    cam.setCentre(cam.centreBearing() - dragx / ppd);
    landscape->bearing = cam.centreBearing();
    const double t = std::clamp(cam.tilt() + dragy / ppd, -20.0, 20.0);
    cam.setTilt(t);
    landscape->tilt = t;
  }
  dragx = dragy = 0;
  if (onChangeView) onChangeView(this);
  if (landscape->landscapeMap) landscape->landscapeMap->reenter();
  landscape->redraw();
  invalidate();
  dragging = false;
}

void TlandscapePanel::doMouseEvent(TObject*) {
  if (mouseEvent != qvMouseLeave) return;
  fOnMap = false;
  fid = -1;
  fOnView = false;
  if (onCursor) onCursor(this);
}

void TlandscapePanel::doMouseWheel2(bool forward) {
  stopTimer(wheeltimer2);
  double a = wheelTimer ? wheelAngle : landscape->fov;
  stopTimer(wheelTimer);
  a = forward ? std::max(a / 1.05, 5.0) : std::min(a * 1.05, 180.0);
  wheelAngle = a;
  wheelTimer = std::make_unique<TTimer>();
  wheelTimer->setInterval(50);
  TTimer* t = wheelTimer.get();
  wheelTimer->onTimer = [this, t](TTimer*) { doWheelTimer(t); };
  wheelTimer->setEnabled(true);
}

void TlandscapePanel::doWheelTimer(TTimer* sender) {
  if (sender && sender == wheeltimer2.get()) {
    stopTimer(wheeltimer2);
    setCursor(crHourGlass);
    landscape->redraw();
    setCursor(crDefault);
    return;
  }
  stopTimer(wheelTimer);
  stopTimer(wheeltimer2);
  wheelAngle = std::clamp(wheelAngle, 15.0, 150.0);
  if (wheelAngle == landscape->fov) return;
  landscape->fov = wheelAngle;
  landscape->panoramic->setFov(wheelAngle);
  if (onChangeView) onChangeView(nullptr);
  wheeltimer2 = std::make_unique<TTimer>();
  wheeltimer2->setInterval(2000);
  TTimer* t = wheeltimer2.get();
  wheeltimer2->onTimer = [this, t](TTimer*) { doWheelTimer(t); };
  wheeltimer2->setEnabled(true);
}

void TlandscapePanel::showCursor(double x, double y) {
  auto clearMark = [&]() {
    const bool was = lastInView;
    cursoryi1 = cursoryi2 = 0;
    if (was) {
      BasicPaint();
      invalidate();
    }
    lastInView = false;
  };
  if (x == 0 && y == 0) {
    clearMark();
    return;
  }
  Tpanoramic2& cam = *landscape->panoramic;
  const double z = landscape->diskZ(x, y);
  cursord1 = cam.screenXY(cursorxi1, cursoryi1, x, y, z);
  if (!cam.inView()) {
    clearMark();
    return;
  }
  cursord2 = cam.screenXY(cursorxi2, cursoryi2, x, y, z + 100);
  if (cursoryi2 == cursoryi1) --cursoryi2;
  BasicPaint();
  invalidate();
  lastInView = true;
}
