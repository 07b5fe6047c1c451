#include "mapview/s3_events.h"

#include "geometry/r_base_view.h"
#include "mapview/s3_arc.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"

Ts3Events::Ts3Events(TviewPanel2* panel)
    : view(&panel->view()),
      flashTimer(std::make_unique<TTimer>()),
      viewPanel(panel),
      changeList(std::make_unique<TgobChangeList>()),
      snapLayers(std::make_unique<TsnapLayers>()) {
  snapping::snapWindow = panel;
  snapping::fvw = view;
  panel->onDraw = [this](Tview* v) { doDraw(v); };
  panel->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  panel->onRefresh = [this](Tview* v) { doRefresh(v); };
  panel->onEvent = [this](Tview* v) { doEvent(v); };
  flashTimer->setInterval(200);
  flashTimer->onTimer = [this](TTimer*) { doTimer(); };
  auto refresh = [panel](TObject*) { panel->refresh(); };
  arcTool = std::make_unique<TarcTool>();
  arcTool->s3e = this;
  arcTool->onNeedRefresh = refresh;
  polyTool = std::make_unique<TpolyTool>();
  polyTool->s3e = this;
  polyTool->onNeedRefresh = refresh;
}

Ts3Events::~Ts3Events() {
  flashTimer->setEnabled(false);
  if (viewPanel) {
    viewPanel->onDraw = nullptr;
    viewPanel->onDrawLive = nullptr;
    viewPanel->onRefresh = nullptr;
    viewPanel->onEvent = nullptr;
  }
  // the module's snapping must not outlive the view it snaps in
  if (snapping::fvw == view) snapping::reset();
}

void Ts3Events::setG(TgobArray* g) {
  fg = g;
  polyTool->fg = g;
}

void Ts3Events::doEvent(Tview*) {
  Event = viewPanel->eventType;
  if (Event == mvKeyUp) log("keyup");
  view->tag = Event;
  const int32_t code = viewPanel->tool();
  bool pending = false;
  if (Event == mvOtherDown) pending = (code == 6 || code == 7) && !polyTool->xy.empty();
  if (Event == mvZoomed && onChanged) onChanged(view);
  if (Event == mvKeyUp || Event == mvKeyDown) {
    if (Event == mvKeyUp && view->key == 36) {
      view->centrex = view->worldx;
      view->centrey = view->worldy;
      viewPanel->redraw();
      if (onChanged) onChanged(view);
      return;
    }
  }
  // a resize concerns only the brush tool's masks, which no tool of this dispatcher holds
  if (Event == mvResized) return;
  if (!pending && arcTool->process(*view, Event)) return;
  switch (code) {
    case 6:
    case 7:
    case 8:
      polyTool->setTool(code);
      polyTool->process(*view, Event);
      break;
    default: break;   // the other tools are not bound to this dispatcher
  }
  if ((Event == mvMove || Event == mvLeave || Event == mvEnter) && onCoord) onCoord(view);
}

void Ts3Events::doDraw(Tview* sender) {
  if (onDraw) onDraw(sender);
}

void Ts3Events::doDrawLive(Tview* sender) {
  if (onDrawLive) onDrawLive(sender);
}

void Ts3Events::doRefresh(Tview* sender) {
  Tview& v = sender ? *sender : *view;
  const int32_t code = viewPanel->tool();
  if (code >= 6 && code <= 8) polyTool->repaint(v);
  arcTool->repaint(v);
  viewPanel->setStatus(arcTool->arc->fObOff ? "right click to locate observer" : "");
  if (flashing && v.canvas) {
    v.canvas->brush.color = clRed;
    v.canvas->brush.style = TBrushStyle::bsSolid;
    v.canvas->fillRect(TRect{flashx - 3, flashy - 3, flashx + 3, flashy + 3});
  }
  if (onPostRefresh) onPostRefresh(&v);
}

void Ts3Events::flash() {
  flashTimer->setEnabled(false);
  view->screenXY(view->worldx, view->worldy, flashx, flashy);
  flashing = true;
  flashTimer->setEnabled(true);
}

void Ts3Events::doTimer() {
  flashTimer->setEnabled(false);
  flashing = false;
  viewPanel->refresh();
}
