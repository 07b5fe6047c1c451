/*
 * Lays out the landscape page and keeps its parts in step: the rendered picture above, and below
 * it a bearing scale, the render options and a guide map. The parts share one renderer, passed in
 * from outside, and report back through callbacks bound in the constructor. A resize sets the
 * bounds, suppresses the renderer and schedules a re-entry, which lifts the suppression and
 * reloads the guide map from the project's stored viewpoint. Changes made in the picture go the
 * other way, from the renderer into the stored viewpoint and the guide map.
 */
#include "landscape/silvanta3main_page.h"

#include "controls/r_edit_slider.h"
#include "landscape/s3_landscape2.h"
#include "landscape/s3_landscape2_guide.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "platform/p_canvas.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "raster/r_Font.h"

#include <cmath>

TlandscapePage::TlandscapePage(TWinControl* owner, Tlandscape* land)
    : TQVcontrol(owner), landscape(land), alive(std::make_shared<bool>(true)) {
  log("landscapePage create ---------------------------");
  landscapePanel = std::make_unique<TlandscapePanel>(this, landscape);
  landscapePanel->onChangeView = [this](TObject* s) { doChangeView(s); };
  landscapePanel->onDrag = [this](TObject* s) { doDrag(s); };
  landscapePanel->onCursor = [this](TObject* s) { doCursor(s); };
  landscape->hostCanvas = &landscapePanel->frame().cv();
  landscape->onProgress = [this](TObject* s) { landscapePanel->doProgress(s); };
  // the map page's draped base map; the page's own field is set by the main window
  viewMap = std::make_unique<Tguidemap2>(this);
  viewMap->lm = landscape->landscapeMap;
  renderPanel = std::make_unique<TrenderPanel>(this, landscape->fproject);
  renderPanel->landscape = landscape;
  renderPanel->viewMap = viewMap.get();
  renderPanel->setPage(2);
  ydivide = 346;
  onResize = [this](TWinControl*) { doResize(); };
}

// The renderer is used here, so it must outlive the page. Its callbacks capture this page and have
// to be emptied before the page goes.
TlandscapePage::~TlandscapePage() {
  *alive = false;
  landscape->onProgress = nullptr;
  landscape->onPaint = nullptr;
}

// The project must be set before the first resize or re-entry, since both read its viewpoints
// unchecked.
void TlandscapePage::setProject(Tsilvanta* project) { fproject = project; }

// Whatever value is passed, the delayed re-entry clears the suppression again 200 ms later.
void TlandscapePage::setSupress(bool on) {
  fsupress = on;
  landscape->supress = on;
  // the page may be gone by the time the re-entry is due
  std::weak_ptr<bool> still = alive;
  os->delay(200, [this, still](TObject* s) {
    if (auto a = still.lock(); a && *a) doReenter(s);
  }, "landscapePage setSupress");
}

void TlandscapePage::doReenter(TObject*) {
  fsupress = false;
  landscape->supress = false;
  reenter();
}

void TlandscapePage::reenter() {
  landscapeMap->isPreview = false;
  landscape->page = 2;
  landscape->drawing = true;
  landscape->hostCanvas = &landscapePanel->frame().cv();
  // The stored bearing and field of view go into the guide map before it is re-entered and
  // repainted.
  viewMap->bearing = fproject->viewPoints->bearing();
  viewMap->fov = fproject->viewPoints->fov();
  viewMap->lm = landscapeMap;
  viewMap->reenter();
  viewMap->repaint();
  // the main window's panels of the band: the viewpoint panel re-entered, the compartment
  // panel back to its first state
  if (onReenter) onReenter(this);
  renderPanel->reenter();
  landscapePanel->reenter();
}

void TlandscapePage::doResize() {
  setSupress(true);
  const double a = renderPanel->aspectSlider->value();
  fproject->viewPoints->aspectChanged = false;
  // The lower panels are 16 design pixels shorter than the band, which leaves the strip at its top
  // for the bearing scale.
  const int b = os->gp(ydivide - 16);
  const int t = height() - b;
  renderPanel->setBounds(0, t, os->gp(320), b);
  // the viewpoint panel stands between the render options and the guide map
  viewMap->setBounds(os->gp(640), t, 2 * b, b);
  const int h = height() - os->gp(ydivide);
  int w = width();
  // The picture takes the full width unless that makes it too tall. With aspect 2, width 1000 and
  // 400 pixels of room, the height would be 500, so it becomes 800 by 400, centred with 100 free
  // on each side.
  int ht = static_cast<int>(std::lrint(w / a));
  if (h < ht) {
    w = static_cast<int>(std::lrint(a * h));
    ht = h;
  }
  landscapePanel->setBounds((width() - w) / 2, 0, w, ht);
  landscape->onPaint = [this](TObject* s) { landscapePanel->doPaint(s); };
}

// A null sender only repaints the guide map; any other re-enters it and redraws the page as well.
void TlandscapePage::doChangeView(TObject* sender) {
  fproject->viewPoints->setbearing(landscape->bearing);
  fproject->viewPoints->settilt(landscape->tilt);
  fproject->viewPoints->setfov(landscape->fov);
  viewMap->bearing = landscape->bearing;
  viewMap->fov = landscape->fov;
  viewMap->dragAngle = 0;
  if (sender) {
    viewMap->reenter();
    viewMap->invalidate();
    invalidate();
  } else {
    viewMap->repaint();
  }
}

void TlandscapePage::doDrag(TObject*) {
  // The sign matches paint, which also subtracts the drag angle from the bearing, so map and scale
  // turn together.
  viewMap->dragAngle = -landscapePanel->fa;
  viewMap->invalidate();
  viewMap->repaint();
  invalidate(angleBox);
}

void TlandscapePage::doCursor(TObject* sender) {
  if (sender != landscapePanel.get()) return;
  // The map position is copied only when both flags hold; otherwise the old one stays but is
  // switched off through onMap.
  if (landscapePanel->fOnView && landscapePanel->fOnMap) {
    viewMap->onMap = true;
    viewMap->mapX = landscapePanel->fx;
    viewMap->mapY = landscapePanel->fy;
  } else {
    viewMap->onMap = false;
  }
  viewMap->invalidate();
}

void TlandscapePage::doRefresh(TObject*) { invalidate(); }

void TlandscapePage::doAspect(TObject*) { doResize(); }

// Ticks stand at whole degrees strictly below right, with x measured from left at s pixels per
// degree. Multiples of 5 are longer and multiples of 10 carry a label.
std::vector<TlandscapePage::tick> TlandscapePage::bearingTicks(double left, double right, double s) {
  std::vector<tick> out;
  for (int n = static_cast<int>(std::trunc(left)) + 1; n < right; ++n) {
    tick k;
    k.x = static_cast<int>(std::lrint((n - left) * s));
    k.length = n % 5 == 0 ? 5 : 3;
    if (n % 10 == 0) {
      // Labels run from 1 to 360, so north reads 360 and not 0: -10 becomes 350 and 370 becomes
      // 10.
      int label = n;
      while (label < 360) label += 360;
      while (label > 360) label -= 360;
      k.label = std::to_string(label) + "\u00B0";
    }
    out.push_back(k);
  }
  return out;
}

void TlandscapePage::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  const int y = height() - os->gp(ydivide);
  os->NullFill(canvas, TRect{0, 0, width(), y});
  os->NullFill(canvas, TRect{0, y, width(), height()}, 16774635, clWhite);
  canvas.pen.color = clBlack;
  canvas.moveTo(0, y);
  canvas.lineTo(width(), y);
  canvas.font.name = os->fontname();
  setFontSize(canvas.font, os->fontsize());
  if (!landscape) return;
  // Kept as a field because doDrag invalidates just this strip.
  angleBox = TRect{0, y, width(), y + os->gp(16)};
  canvas.brush.color = 10516600;
  canvas.fillRect(angleBox);
  const TRect lp = landscapePanel->boundsRect();
  canvas.brush.color = 10526880;
  canvas.fillRect(TRect{0, y, lp.left, angleBox.bottom});
  canvas.fillRect(TRect{lp.right, y, width(), angleBox.bottom});
  // Pixels per degree: a picture 700 wide over 35 degrees gives 20. At bearing 90 without a drag
  // the scale runs from 72.5 to 107.5, so the tick for 73 stands 10 pixels in.
  const double s = landscapePanel->width() / landscape->fov;
  const double L = landscape->bearing - landscapePanel->fa - landscape->fov / 2;
  const double R = landscape->bearing - landscapePanel->fa + landscape->fov / 2;
  canvas.pen.color = clWhite;
  canvas.font.color = clWhite;
  canvas.font.setSize(7);
  canvas.brush.style = TBrushStyle::bsClear;
  for (const tick& k : bearingTicks(L, R, s)) {
    const int x = lp.left + k.x;
    canvas.moveTo(x, y);
    // the tick's length is in design pixels; the label stands 2 screen pixels below it
    const int length = os->gp(k.length);
    canvas.lineTo(x, y + length);
    if (!k.label.empty())
      canvas.textOut(x - canvas.textWidth(k.label) / 2, y + length + 2, k.label);
  }
}
