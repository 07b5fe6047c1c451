/*
 * Lets the viewpoint arc be dragged on the map. A move finds the handle under the pointer, a left
 * press on it starts a drag, and apply copies the arc's new geometry into the tool's fields.
 * Repaint passes those fields back to the arc for drawing.
 */
#include "geometry/r_base_view.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "raster/r_base_bitmap.h"

TarcTool::TarcTool() : arc(std::make_unique<TarcFov>()) {}

TarcTool::~TarcTool() = default;

void TarcTool::apply(Tview& view) {
  arc->drag(view);
  obx = arc->fx;
  oby = arc->fy;
  // The height comes back through the dispatcher: the handler is given pendingX and pendingY, and
  // obz is taken from pendingZ. Without a handler obz keeps its old value.
  if (s3e && s3e->onNeedZ) {
    s3e->pendingX = obx;
    s3e->pendingY = oby;
    s3e->onNeedZ(s3e);
    obz = s3e->pendingZ;
  }
  bearing = arc->fbearing;
  fov = arc->ffov;
  if (onNeedRefresh) onNeedRefresh(this);
  if (hit == 0 && onHit) onHit(this);
  if (onViewChanged) onViewChanged(this);
}

bool TarcTool::process(Tview& view, int32_t eventType) {
  switch (eventType) {
    case mvMove: {
      if (dragging) {
        if (arc->fhit >= 0 && arc->fhit <= 3) apply(view);
        return true;
      }
      hit = arc->hit(view.cursorx, view.cursory);
      if (hit != lastHit) {
        lastHit = hit;
        if (onHit) onHit(this);
      }
      if (s3e && s3e->viewPanel) s3e->viewPanel->pendingCursor = hit >= 0 ? handTool : 0;
      return hit >= 0;
    }
    case mvLeftDown:
      // Relies on the hit of the last move. The false result lets the current tool see the press
      // too; clearing the panel's dragging flag keeps doRefresh from running the pan tool's
      // repaint.
      dragging = hit >= 0;
      if (dragging && s3e && s3e->viewPanel) s3e->viewPanel->dragging = false;
      return false;
    case mvLeftUp:
      if (dragging) {
        dragging = false;
        if (onViewChanged) onViewChanged(this);
      }
      return false;
    case mvOtherDown:
      arc->fhit = 4;
      apply(view);
      return true;
    default: return false;
  }
}

void TarcTool::repaint(Tview& view) {
  // The handles follow the map while the pan tool drags it; the pan tool's offset is the one
  // of its last drag only while that drag runs (a click that moved no map leaves it behind).
  const bool panning = s3e && s3e->panTool && s3e->viewPanel && s3e->viewPanel->dragging && s3e->viewPanel->tool() == toolPan;
  arc->dx = panning ? s3e->panTool->dragx : 0;
  arc->dy = panning ? s3e->panTool->dragy : 0;
  arc->oz = obz;
  arc->draw(view, obx, oby, bearing, fov);
  // A mapX of exactly 0 means there is no marker to draw.
  if (mapX != 0 && view.canvas) {
    int32_t xi = 0, yi = 0;
    view.screenXY(mapX, mapY, xi, yi);
    TCanvas& cv = *view.canvas;
    cv.pen = TPen{};
    cv.pen.color = clRed;
    cv.brush.color = RGB(255, 255, 0);
    cv.brush.style = TBrushStyle::bsSolid;
    cv.ellipse(xi - 4, yi - 4, xi + 4, yi + 4);
  }
}
