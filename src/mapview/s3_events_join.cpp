// The join and snap tools: a drag from one woodland polygon to another joins the second
// into the first, or snaps the first onto the second with the drag's length as tolerance.
#include "geometry/r_base_view.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/s3_events.h"
#include "platform/p_types.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"

#include <cmath>

TjoinTool::TjoinTool() : polyAdd(std::make_unique<TpolyAdd2>()), before(std::make_unique<TgobArray>()) {
  // the absorbed polygon is removed by the woodland, with its journal record
  polyAdd->implementDelete = false;
}

TjoinTool::~TjoinTool() = default;

void TjoinTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

void TjoinTool::process(Tview& view, int32_t eventType) {
  if (!fg) return;
  switch (eventType) {
    case mvLeftDown:
      hit = fg->hitPoly(view.worldx, view.worldy);
      hit2 = hit;
      dragging = hit >= 0;
      if (hit >= 0) needRefresh();
      break;
    case mvMove:
      if (!dragging) break;
      hit2 = fg->hitPoly(view.worldx, view.worldy);
      needRefresh();
      break;
    case mvLeftUp:
      if (!dragging) break;
      dragging = false;
      doJoin(view, hit, hit2);
      needRefresh();
      break;
    default: break;
  }
}

void TjoinTool::repaint(Tview& view) {
  if (!dragging || !view.canvas) return;
  TCanvas& cv = *view.canvas;
  cv.brush.color = RGB(255, 255, 0);
  cv.brush.style = TBrushStyle::bsSolid;
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.ellipse(view.downx - 4, view.downy - 4, view.downx + 4, view.downy + 4);
  cv.moveTo(view.downx, view.downy);
  cv.lineTo(view.cursorx, view.cursory);
  if (hit2 >= 0 && hit2 != hit) {
    cv.brush.color = RGB(0, 255, 255);
    cv.ellipse(view.cursorx - 4, view.cursory - 4, view.cursorx + 4, view.cursory + 4);
  }
}

namespace {
// a type-6 copy of the polygon, with its uid and attributes, held by list
Tgob* copyOf(TgobArray& list, Tgob& source) {
  const int k = list.add(obPolygon, source.xy);
  Tgob* c = list.getItem(k);
  c->inherit(source);
  c->updateBounds(false);
  return c;
}

void recordChanged(TgobChangeList& changes, Tgob& g, int index, Tgob* oldGob) {
  TgobChange& c = changes.getItem(changes.add());
  c.changeType = gcChanged;
  c.uid = static_cast<int32_t>(g.uid);
  c.oldGob = oldGob;
  c.index = index;
  c.newXY = g.xy;
}
}  // namespace

bool TjoinTool::doJoin(Tview& view, int32_t a, int32_t b) {
  if (!s3e || !fg) return false;
  TgobChangeList& changes = *s3e->changeList;
  changes.clear();
  if (a < 0 || b < 0 || a == b || a >= fg->getcount() || b >= fg->getcount()) return false;
  Tgob* ga = fg->getItem(a);
  Tgob* gb = fg->getItem(b);
  if (!ga || !gb) return false;
  if (s3e->onMakeBackUp) s3e->onMakeBackUp(this);
  const double distance = std::hypot(view.cursorx - view.downx, view.cursory - view.downy) * view.mp();
  before->clear();
  before->inheritColumns(*fg);
  bool done = false;
  if (tool == toolSnap) {
    polyAdd->fmg->clear();
    polyAdd->fmg->inheritColumns(*fg);
    Tgob* copy = copyOf(*polyAdd->fmg, *ga);
    if (polyAdd->SnapAtoB(*fg, a, b, distance)) {
      recordChanged(changes, *ga, a, copy);
      done = true;
    }
  } else {
    bool joined = polyAdd->Join(*fg, a, b);
    Tgob* oldA = joined ? polyAdd->beforeCopy(ga->uid) : nullptr;
    if (!joined) {
      // a as it was before the pre-snap: the join's own before-copy would be a as snapped,
      // and undoing the join could not give a its shape back
      Tgob* copy = copyOf(*before, *ga);
      if (polyAdd->SnapAtoB(*ga, *gb, 0, 0, distance)) {
        joined = polyAdd->Join(*fg, a, b);
        if (!joined) {
          // snapped but still apart: a keeps the shape it had
          ga->xy = copy->xy;
          ga->farea = 0;
          ga->seedx = unsetSeed;
          ga->updateBounds();
        }
      }
      oldA = copy;
    }
    if (joined) {
      recordChanged(changes, *ga, a, oldA);
      TgobChange& d = changes.getItem(changes.add());
      d.changeType = gcDeleted;
      d.uid = static_cast<int32_t>(gb->uid);
      d.index = b;
      d.implemented = false;
      done = true;
    }
  }
  if (done && s3e->onLiveChanged) {
    s3e->onLiveChanged(&changes);
    s3e->viewPanel->redrawLive();
  }
  return done;
}
