/*
 * Connects a map panel to the editing tools. The constructor hangs handlers on the panel; doEvent
 * normally offers an event to the arc and, unless the arc uses it, to the tool of the current
 * code. Painting runs separately, through doDrawLive for the live layer and doRefresh for the
 * overlays on top. The tools work on one shared TgobArray, handed out by setG. The panel must
 * still exist when the dispatcher is destroyed, because the destructor clears the panel's
 * handlers.
 */
#include "mapview/s3_events.h"

#include "geometry/r_base_view.h"
#include "mapview/r_LiveMan2.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/s3_arc.h"
#include "topology/r_Geom_buffer.h"
#include "geometry/r_base_hits.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"

Ts3Events::Ts3Events(TviewPanel2* panel)
    : view(&panel->view()),
      flashTimer(std::make_unique<TTimer>()),
      viewPanel(panel) {
  // The snapping state is module-wide, so the dispatcher made last decides which view and window
  // the tools snap in.
  snapping::snapWindow = panel;
  snapping::fvw = view;
  panel->onDraw = [this](Tview* v) { doDraw(v); };
  panel->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  panel->onRefresh = [this](Tview* v) { doRefresh(v); };
  panel->onEvent = [this](Tview* v) { doEvent(v); };
  flashTimer->setInterval(200);
  flashTimer->onTimer = [this](TTimer*) { doTimer(); };
  auto refresh = [panel](TObject* sender) { panel->doRefresh(sender); };
  liveman = std::make_unique<TliveMan2>();
  liveman->view = view;
  arcTool = std::make_unique<TarcTool>();
  arcTool->s3e = this;
  arcTool->onNeedRefresh = refresh;
  panTool = std::make_unique<TpanTool>();
  panTool->s3e = this;
  panTool->onNeedRefresh = refresh;
  selectTool = std::make_unique<TselectTool>();
  selectTool->s3e = this;
  selectTool->onNeedRefresh = refresh;
  tapeTool = std::make_unique<TtapeTool>();
  tapeTool->s3e = this;
  tapeTool->liveman = liveman.get();
  tapeTool->onNeedRefresh = refresh;
  changeList = std::make_unique<TgobChangeList>();
  brushTool = std::make_unique<TbrushTool>();
  brushTool->s3e = this;
  brushTool->onNeedRefresh = refresh;
  joinTool = std::make_unique<TjoinTool>();
  joinTool->s3e = this;
  joinTool->onNeedRefresh = refresh;
  cutterTool = std::make_unique<TcutterTool>();
  cutterTool->s3e = this;
  cutterTool->onNeedRefresh = refresh;
  editTool = std::make_unique<TeditTool>();
  editTool->s3e = this;
  editTool->em->s3e = this;
  editTool->onNeedRefresh = refresh;
  editTool->em->onNeedRefresh = refresh;
  polyTool = std::make_unique<TpolyTool>();
  polyTool->s3e = this;
  polyTool->onNeedRefresh = refresh;
  snapLayers = std::make_unique<TsnapLayers>();
  // Starting from the panel's code keeps the first event from counting as a change of tool.
  lastTool = panel->tool();
}

Ts3Events::~Ts3Events() {
  flashTimer->setEnabled(false);
  // the panel may outlive the dispatcher: it calls none of the dispatcher's handlers then
  if (viewPanel) {
    viewPanel->onDraw = nullptr;
    viewPanel->onDrawLive = nullptr;
    viewPanel->onRefresh = nullptr;
    viewPanel->onEvent = nullptr;
  }
  // the module's snapping must not outlive the view it snaps in
  if (snapping::fvw == view) snapping::reset();
  // the tools go before the live manager the tape tool draws with, the change list last
  snapLayers.reset();
  panTool.reset();
  selectTool.reset();
  arcTool.reset();
  joinTool.reset();
  cutterTool.reset();
  tapeTool.reset();
  brushTool.reset();
  editTool.reset();
  polyTool.reset();
  liveman.reset();
  changeList.reset();
}

void Ts3Events::setG(TgobArray* g) {
  // the shape editor's selected polygon belongs to the old list: a new list lets it go
  if (g != fg) editTool->em->setGob(nullptr);
  // The selection is let go before em->fg changes, so the old list must still be alive when a
  // different one is passed. Passing the same list again keeps the selection.
  fg = g;
  polyTool->fg = g;
  editTool->fg = g;
  editTool->em->fg = g;
  cutterTool->fg = g;
  joinTool->fg = g;
  brushTool->clippingPolygons = g;
}

// Called from both doEvent and doRefresh, so a switch is noticed by whichever comes first; an
// unchanged code returns at once.
void Ts3Events::toolChanged(int32_t code) {
  if (code == lastTool) return;
  if (lastTool == toolEdit && editTool->em->fgob) {
    editTool->em->setGob(nullptr);
    editTool->em->pendingGob = nullptr;
    viewPanel->redrawLive();
  }
  lastTool = code;
}

void Ts3Events::dropSelection() {
  TeditMode& em = *editTool->em;
  if (!em.fgob && !em.pendingGob) return;
  em.setGob(nullptr);
  em.pendingGob = nullptr;
  em.selectedId = -1;
  viewPanel->redrawLive();
}

void Ts3Events::listRemade() {
  editTool->em->listRemade();
  viewPanel->redrawLive();
}

void Ts3Events::doEvent(Tview*) {
  Event = viewPanel->eventType;
  if (Event == mvKeyUp) log("keyup");
  view->tag = Event;
  const int32_t code = viewPanel->tool();
  bool pending = false;
  toolChanged(code);
  // The arc takes every right press it is offered as a new observer position. Once the polygon,
  // line, tape or cutter tool has placed points, pending keeps the press from the arc so that the
  // tool receives it; with an empty xy the arc gets it.
  if (Event == mvOtherDown)
    pending = ((code == toolPolygon || code == toolLine) && !polyTool->xy.empty()) ||
              (code == toolTape && !tapeTool->xy.empty()) || (code == toolCutter && !cutterTool->xy.empty());
  if (Event == mvZoomed && onChanged) onChanged(view);
  if (Event == mvKeyUp || Event == mvKeyDown) {
    // Home centres the view on the pointer's map position (worldx, worldy) and returns, so neither
    // the arc nor the tool sees that key release.
    if (Event == mvKeyUp && view->key == VK_HOME) {
      view->centrex = view->worldx;
      view->centrey = view->worldy;
      viewPanel->redraw();
      if (onChanged) onChanged(view);
      return;
    }
  }
  // a resize concerns only the brush tool's masks
  if (Event == mvResized) {
    brushTool->process(*view, Event);
    return;
  }
  // A true result ends the event here: while the pointer is over an arc handle, the tool gets no
  // moves and onCoord is not called.
  if (!pending && arcTool->process(*view, Event)) return;
  switch (code) {
    case toolPolygon:
    case toolLine:
    case toolPoint:
      polyTool->setTool(code);
      polyTool->process(*view, Event);
      break;
    case toolPan: panTool->process(*view, Event); break;
    case toolEdit: editTool->process(*view, Event); break;
    case toolTape: tapeTool->process(*view, Event); break;
    case toolCutter: cutterTool->process(*view, Event); break;
    case toolAttributes: selectTool->process(*view, Event); break;
    case toolSnap:
    case toolJoin:
      joinTool->tool = code;
      joinTool->process(*view, Event);
      break;
    case toolBrush:
    case toolEraser:
    case toolModify:
      brushTool->setTool(code);
      brushTool->process(*view, Event);
      break;
    default: break;   // the other codes reach no tool
  }
  if ((Event == mvMove || Event == mvLeave || Event == mvEnter) && onCoord) onCoord(view);
}

void Ts3Events::doDraw(Tview* sender) {
  if (onDraw) onDraw(sender);
}

void Ts3Events::doDrawLive(Tview* sender) {
  // The brush's mask of the polygons is redrawn with the live layer whatever tool is current, so
  // it is ready when a clipped stroke starts.
  brushTool->redrawLive(sender ? *sender : *view);
  if (onDrawLive) onDrawLive(sender);
}

void Ts3Events::doRefresh(Tview* sender) {
  Tview& v = sender ? *sender : *view;
  const int32_t code = viewPanel->tool();
  toolChanged(code);
  switch (code) {
    case toolPan:
      if (viewPanel->dragging) panTool->repaint(v);
      break;
    case toolPolygon:
    case toolLine:
    case toolPoint: polyTool->repaint(v); break;
    case toolEdit: editTool->repaint(v); break;
    case toolTape: tapeTool->repaint(v); break;
    case toolCutter: cutterTool->repaint(v); break;
    case toolAttributes: selectTool->repaint(v); break;
    case toolSnap:
    case toolJoin: joinTool->repaint(v); break;
    case toolBrush:
    case toolEraser:
    case toolModify: brushTool->repaint(v); break;
    default: break;
  }
  arcTool->repaint(v);
  viewPanel->setStatus(arcTool->arc->fObOff ? "right click to locate observer" : "");
  if (flashing && v.canvas) {
    v.canvas->brush.color = clRed;
    v.canvas->brush.style = TBrushStyle::bsSolid;
    v.canvas->fillRect(TRect{flashx - 3, flashy - 3, flashx + 3, flashy + 3});
  }
  if (onPostRefresh) onPostRefresh(&v);
}

// Only notes the place and starts the timer; the square appears at the next doRefresh. Stopping
// the timer first gives a repeated flash its full 200 ms. The position is kept in pixels, so it
// does not follow a map moved meanwhile.
void Ts3Events::flash() {
  flashTimer->setEnabled(false);
  view->screenXY(view->worldx, view->worldy, flashx, flashy);
  flashing = true;
  flashTimer->setEnabled(true);
}

// Works as a one-shot: the timer is stopped and flashing cleared before the refresh, which
// therefore paints without the square.
void Ts3Events::doTimer() {
  flashTimer->setEnabled(false);
  flashing = false;
  viewPanel->refresh();
}
