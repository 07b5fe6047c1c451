#include "mapview/r_viewPanel2.h"

#include "geometry/r_base_view.h"
#include "platform/p_window.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// TneatScale

TneatScale::TneatScale() { setres(1); }

void TneatScale::setres(int32_t value) {
  fres = value;
  static const std::vector<double> steps[3] = {
      {1.25, 2.5, 5, 7.5, 10},
      {1.25, 2, 2.5, 3.5, 5, 6, 7.5, 8.5, 10},
      {1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10}};
  const std::vector<double>& m = steps[fres];
  constexpr double last = 100000000;
  fscales.clear();
  double v = 0.001;
  // values of 100 and more are whole numbers, and the next step starts from the rounded one
  auto keep = [](double x) { return x >= 100 ? std::nearbyint(x) : x; };
  while (fscales.empty() || fscales.back() < last) {
    const double base = v;
    for (size_t k = 0; k < m.size(); ++k) {
      if (fres == 2) v = keep(k == 0 ? v * 1.25 : v * m[k] / m[k - 1]);
      else v = keep(base * m[k]);
      fscales.push_back(v);
      if (v >= last) break;
    }
  }
  fcount = static_cast<int32_t>(fscales.size());
}

double TneatScale::getItem(int index) const {
  return fscales[static_cast<size_t>(std::clamp(index, 0, fcount - 1))];
}

double TneatScale::neatScale(double scale, int roundUp) const {
  if (scale <= 0.001) return 0.001;
  auto it = std::lower_bound(fscales.begin(), fscales.end(), scale);
  if (it == fscales.end()) return fscales.back();
  const size_t i = static_cast<size_t>(it - fscales.begin());
  if (roundUp < 0) return i == 0 ? 0.001 : fscales[i - 1];
  if (roundUp > 0) return i + 1 < fscales.size() ? fscales[i + 1] : fscales.back();
  return fscales[i];
}

// ---------------------------------------------------------------------------------------------
// TviewPanel2

TviewPanel2::TviewPanel2(TWinControl* owner)
    : TQVcontrol(owner),
      wheelTimer(std::make_unique<TTimer>()),
      bmT(std::make_unique<Tbm24>()),
      bmL(std::make_unique<Tbm24>()),
      bmB(std::make_unique<Tbm24>()),
      vw(std::make_unique<Tview>()),
      ns(std::make_unique<TneatScale>()) {
  wheelTimer->setInterval(300);
  wheelTimer->onTimer = [this](TTimer*) { doWheelTimer(); };
  onResize = [this](TWinControl*) { doResize(); };
  onMouseMove = [this](TWinControl*, uint32_t keys, int x, int y) { doMouseMove(keys, x, y); };
  onMouseDown = [this](TWinControl*, TMouseButton b, uint32_t keys, int x, int y) { doMouseDown(b, keys, x, y); };
  onMouseUp = [this](TWinControl*, TMouseButton b, uint32_t keys, int x, int y) { doMouseUp(b, keys, x, y); };
  onMouseEvent = [this](TObject*) { doControlEvent(); };
  onMouseWheel2 = [this](TObject*) { doWheel(); };
  vw->fbm24 = bmT.get();
  setTool(toolPan);
  doResize();
}

TviewPanel2::~TviewPanel2() {
  wheelTimer->setEnabled(false);
  // the view points into the layers: they go after it stops being drawn into
  vw->fbm24 = nullptr;
  vw->canvas = nullptr;
  vw->fbm = nullptr;
}

void TviewPanel2::fire(int32_t type) {
  eventType = type;
  if (onEvent) onEvent(vw.get());
}

void TviewPanel2::pointAt(Tbm24& bm) {
  vw->fbm24 = &bm;
  vw->fbm = bm.hasPixels() ? &bm.bitmap() : nullptr;
  vw->canvas = bm.hasPixels() ? &bm.cv() : nullptr;
}

void TviewPanel2::copyShifted(Tbm24& src, Tbm24& dst, int32_t dragx, int32_t dragy) {
  const int32_t w = dst.width(), h = dst.height();
  if (w <= 0 || h <= 0 || !src.hasPixels() || !dst.hasPixels()) return;
  const int32_t x0 = std::max(0, dragx), x1 = std::min(w, w + dragx);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = y - dragy;
    if (sy < 0 || sy >= h || x1 <= x0) continue;
    std::memcpy(dst.rowPt(y) + x0 * 3, src.rowPt(sy) + (x0 - dragx) * 3, static_cast<size_t>(x1 - x0) * 3);
  }
  if (dragx == 0 && dragy == 0) return;
  TCanvas& cv = dst.cv();
  auto nodata = [&](const TRect& r) {
    if (!r.isEmpty()) os->NullFill(cv, r);
  };
  if (dragx > 0) nodata(TRect{0, 0, std::min(w, dragx), h});
  if (dragx < 0) nodata(TRect{std::max(0, w + dragx), 0, w, h});
  if (dragy > 0) nodata(TRect{0, 0, w, std::min(h, dragy)});
  if (dragy < 0) nodata(TRect{0, std::max(0, h + dragy), w, h});
}

void TviewPanel2::redraw() {
  if (redrawing) return;
  if (supressRedraw) {
    if (bmT->hasPixels()) os->NullFill(bmT->cv(), clientRect());
    invalidate();
    return;
  }
  redrawing = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{redrawing};
  // Drawing the map is long work that Esc may cut short (the vector layers poll for it). An Esc
  // pressed before it began, in a dialog or over a menu, is not meant for it: the flag is
  // cleared as every long work clears it at its start. A drawing that other long work set off
  // while it pumps input leaves that work's flag alone.
  if (!Application.inInputPump()) os->setabort(false);
  // A new size that came during the drawing is taken once it has ended, and drawn at; once
  // at most, so that a drawing that resizes its view cannot go on for ever.
  for (int pass = 0; pass < 2; ++pass) {
    if (bmB->hasPixels()) bmB->fillWhite();
    pointAt(*bmB);
    setCursor(crHourGlass);
    try {
      if (onDraw) onDraw(vw.get());
    } catch (const std::exception&) {
      log("viewpanel onDraw failed");
    }
    if (!resizeAgain) break;
    resizeAgain = false;
    takeSize();
  }
  redrawLive();
  setTool(ftool);
}

void TviewPanel2::redrawLive(int32_t dragx, int32_t dragy) {
  copyShifted(*bmB, *bmL, dragx, dragy);
  pointAt(*bmL);
  if (onDrawLive) onDrawLive(vw.get());
  refresh();
}

void TviewPanel2::refresh() { refresh(0, 0); }

void TviewPanel2::refresh(int32_t dragx, int32_t dragy) {
  copyShifted(*bmL, *bmT, dragx, dragy);
  pointAt(*bmT);
  if (onRefresh) onRefresh(vw.get());
  invalidate();
}

void TviewPanel2::clear() {
  for (Tbm24* bm : {bmB.get(), bmL.get(), bmT.get()})
    if (bm->hasPixels()) os->NullFill(bm->cv(), TRect{0, 0, bm->width(), bm->height()});
  pointAt(*bmT);
  invalidate();
  repaint();
}

void TviewPanel2::setTool(int32_t code) {
  ftool = code;
  int c = code;
  switch (code) {
    case toolSizeWE: c = crSizeWE; break;
    case toolSizeNS: c = crSizeNS; break;
    case toolSizeNESW: c = crSizeNESW; break;
    case toolSizeNWSE: c = crSizeNWSE; break;
    default: break;
  }
  setCursor(c);
  vw->cursor = cursor();
}

void TviewPanel2::setPos(TPoint p) {
  vw->cursorx = p.x;
  vw->cursory = p.y;
  vw->worldXY(vw->worldx, vw->worldy, p.x, p.y);
  Application.setCursorPos(clientToScreen(p));
}

void TviewPanel2::setXY(const xyrec& xy) {
  vw->worldx = xy.x;
  vw->worldy = xy.y;
  int32_t xi = 0, yi = 0;
  vw->screenXY(xy.x, xy.y, xi, yi);
  Application.setCursorPos(clientToScreen(TPoint{xi, yi}));
}

void TviewPanel2::setStatus(const std::string& text) {
  if (text == fstatus) return;
  fstatus = text;
  repaint();
}

void TviewPanel2::doKeyUp(TObject*, uint16_t key, uint32_t shift) {
  eventType = mvKeyUp;
  vw->key = key;
  vw->keydown = false;
  vw->shiftState = shift;
}

void TviewPanel2::doKeyDown(TObject*, uint16_t key, uint32_t shift) {
  eventType = mvKeyDown;
  vw->key = key;
  vw->keydown = true;
  vw->shiftState = shift;
}

void TviewPanel2::doResize() {
  if (redrawing) {
    // the drawing under way goes on at the size it began with; the new one is taken after it
    resizeAgain = true;
    return;
  }
  takeSize();
  redraw();
}

void TviewPanel2::takeSize() {
  const int32_t w = std::max(0, width()), h = std::max(0, height());
  bmT->setsize(w, h);
  bmL->setsize(w, h);
  bmB->setsize(w, h);
  vw->box = TRect{0, 0, w, h};
  fire(mvResized);
}

void TviewPanel2::doMouseDown(TMouseButton button, uint32_t keys, int x, int y) {
  vw->shiftState = keys;
  vw->downx = x;
  vw->downy = y;
  fmoved = false;
  const bool left = button == TMouseButton::mbLeft;
  if (left) dragging = leftPressed_ = true;
  fire(left ? mvLeftDown : mvOtherDown);
}

void TviewPanel2::doMouseMove(uint32_t keys, int x, int y) {
  if (dragging && !fmoved && (std::abs(x - vw->downx) > 3 || std::abs(y - vw->downy) > 3)) fmoved = true;
  fMouseInView = true;
  vw->cursorx = x;
  vw->cursory = y;
  vw->worldXY(vw->worldx, vw->worldy, x, y);
  vw->shiftState = keys;
  pendingCursor = ftool;
  if (ftool != handTool) oldTool = ftool;
  fire(mvMove);
  if (onCoord) onCoord(vw.get());
  if (pendingCursor != ftool) setTool(pendingCursor == 0 ? oldTool : pendingCursor);
}

void TviewPanel2::doMouseUp(TMouseButton button, uint32_t keys, int, int) {
  vw->shiftState = keys;
  const bool left = button == TMouseButton::mbLeft;
  // a release whose press never reached the map (long work dropped it) ends nothing here:
  // taken as the end of the last drag it would pan the map by that drag's stale start
  if (left && !leftPressed_) return;
  if (left) dragging = leftPressed_ = false;
  fire(left ? mvLeftUp : mvOtherUp);
}

void TviewPanel2::doControlEvent() {
  switch (mouseEvent) {
    case qvMouseLeave:
      if (dragging) {
        dragging = false;
        fire(mvLeftUp);
      }
      fMouseInView = false;
      fire(mvLeave);
      break;
    case qvMouseEnter:
      fMouseInView = true;
      fire(mvEnter);
      break;
    case qvKeyUp:
    case qvKeyDown:
      vw->key = static_cast<uint16_t>(mouseParam);
      fire(mouseEvent == qvKeyUp ? mvKeyUp : mvKeyDown);
      break;
    default: break;
  }
}

void TviewPanel2::doWheel() {
  if (dragging) {
    dragging = false;
    fire(mvLeftUp);
  }
  if (wheelPending) {
    wheelTimer->setEnabled(false);
  } else {
    const TPoint p = screenToClient(os->wheelPos);
    wx = p.x;
    wy = p.y;
    dx = static_cast<double>(wx) / width();
    dy = static_cast<double>(wy) / height();
    vw->worldXY(wheelx, wheely, wx, wy);
    wheelPending = true;
  }
  const bool forward = os->wheelPositive;
  if (forward) wheelf *= 1.2;
  else wheelf /= 1.2;
  // the window system takes drawing only in a paint: the preview is painted there, from the
  // top layer as it stands
  invalidate();
  wheelTimer->setEnabled(true);
}

void TviewPanel2::doWheelTimer() {
  wheelTimer->setEnabled(false);
  if (!wheelPending) return;
  wheelPending = false;
  if (wheelf != 1) {
    const double before = vw->scale();
    vw->setmp(vw->mp() / wheelf);
    if (zoomSnap) {
      // The neat scale at or above the new one can be the scale the zoom started from: one
      // notch in from 1:25,000 gives 1:20,833, which rounds back to 1:25,000. A zoom in
      // always reaches at least the next neat scale below (a zoom out rounds up anyway).
      double neat = ns->neatScale(vw->scale());
      if (wheelf > 1 && neat >= before) neat = ns->neatScale(before, -1);
      vw->setscale(neat);
    }
    const double mp = vw->mp();
    vw->centrex = wheelx - mp * (wx - bmT->width() / 2);
    vw->centrey = wheely + mp * (wy - bmT->height() / 2);
  }
  wheelf = 1.0;
  eventType = mvZoomed;
  redraw();
  eventType = mvZoomed;
  dragging = false;
  if (onEvent) onEvent(vw.get());
}

void TviewPanel2::paintPreview(TCanvas& canvas) {
  const int32_t w = width(), h = height();
  const TRect r{roundEven(wx - w * dx * wheelf), roundEven(wy - h * dy * wheelf),
                roundEven(wx + w * (1 - dx) * wheelf), roundEven(wy + h * (1 - dy) * wheelf)};
  const TRect clip{1, 1, w - 1, h - 1};
  canvas.saveDC();
  canvas.selectClipRect(&clip);
  if (bmT->hasPixels() && !r.isEmpty())
    canvas.stretchDraw(r, bmT->bitmap(), TRect{0, 0, bmT->width(), bmT->height()}, true);
  auto nodata = [&](const TRect& s) {
    if (!s.isEmpty()) os->NullFill(canvas, s);
  };
  nodata(TRect{0, 0, w, std::clamp(r.top, 0, h)});
  nodata(TRect{0, std::clamp(r.bottom, 0, h), w, h});
  nodata(TRect{0, std::clamp(r.top, 0, h), std::clamp(r.left, 0, w), std::clamp(r.bottom, 0, h)});
  nodata(TRect{std::clamp(r.right, 0, w), std::clamp(r.top, 0, h), w, std::clamp(r.bottom, 0, h)});
  canvas.restoreDC(-1);
}

void TviewPanel2::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (wheelPending) paintPreview(canvas);
  else if (bmT->hasPixels()) canvas.draw(0, 0, bmT->bitmap());
  if (fstatus.empty()) return;
  canvas.font.name = os->fontname();
  canvas.font.setSize(os->gp(9));
  canvas.font.color = clWhite;
  const TSize ext = canvas.textExtent(fstatus);
  const TRect box{4, 4, 4 + ext.cx + 20, os->gp(22)};
  canvas.brush.color = RGB(180, 0, 0);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(box);
  canvas.setBkMode(TRANSPARENT);
  canvas.setTextAlign(TA_CENTER | TA_TOP);
  canvas.textOut((box.left + box.right) / 2, box.top + (box.height() - ext.cy) / 2, fstatus);
  canvas.setBkMode(OPAQUE);
  canvas.setTextAlign(TA_LEFT | TA_TOP);
}
