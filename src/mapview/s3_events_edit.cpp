// The edit-shape tool: with no polygon selected the vertices of all woodland polygons are
// edited together, so a shared boundary moves, gains and loses vertices as one; with one
// polygon selected that polygon alone is reshaped, moved or deleted.
#include "controls/r_edit_pickers.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_events.h"
#include "mapview/s3_events_proc.h"
#include "platform/p_files.h"
#include "platform/p_types.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"

#include <algorithm>
#include <cmath>

namespace {
// distinct vertices of a closed ring (the closing copy not counted)
size_t distinctVertices(const Txyvalues& ring) {
  if (ring.size() < 2) return ring.size();
  return ring.front().x == ring.back().x && ring.front().y == ring.back().y ? ring.size() - 1 : ring.size();
}

// a ring keeps at least a triangle's vertices
bool canDeleteVertex(const Txyvalues& ring) { return distinctVertices(ring) > 3; }

void moveVertex(Txyvalues& ring, int vertex, double x, double y) {
  if (vertex < 0 || vertex >= static_cast<int>(ring.size())) return;
  ring[static_cast<size_t>(vertex)] = xyrec{x, y};
  if (ring.size() > 1) {
    if (vertex == 0) ring.back() = ring.front();
    else if (vertex + 1 == static_cast<int>(ring.size())) ring.front() = ring.back();
  }
}

void deleteVertex(Txyvalues& ring, int vertex) {
  if (vertex < 0 || vertex >= static_cast<int>(ring.size())) return;
  const bool closing = ring.size() > 1 && vertex + 1 == static_cast<int>(ring.size());
  ring.erase(ring.begin() + vertex);
  if (ring.empty()) return;
  if (vertex == 0 || closing) {
    if (closing) ring.front() = ring.back();
    else ring.back() = ring.front();
  }
}

TvertexChange& vertexChange(Ts3Events* s3e) { return s3e->backUp->vertexChange(); }

// The journal keeps the object as it was from this copy: the copy carries the polygon's
// attributes with its uid, or taking the edit back would blank the compartment's caption and data
Tgob* copyForUndo(TgobArray& keep, Tgob& source) {
  const int k = keep.add(obPolygon, source.xy);
  Tgob* c = keep.getItem(k);
  c->inherit(source);
  c->updateBounds(false);
  return c;
}

// the copies the change records point to live until the next edit
TgobArray& undoCopies() {
  static TgobArray copies;
  return copies;
}
}  // namespace

// ---------------------------------------------------------------- the selected-polygon mode

TeditMode::TeditMode() = default;

TeditMode::~TeditMode() {
  if (fgob) fgob->state = 0;
  if (pendingGob) pendingGob->state = 0;
}

void TeditMode::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

void TeditMode::setGob(Tgob* value) {
  loop = -1;
  if (fgob) fgob->state = 0;
  fgob = value;
  if (fgob) fgob->state = 128;
  selectedUid = fgob ? fgob->uid : 0;
}

void TeditMode::listRemade() {
  const bool held = fgob != nullptr;
  // what was held is freed: forgotten without a write into it
  fgob = nullptr;
  pendingGob = nullptr;
  loop = -1;
  dragging = false;
  draggingPoly = false;
  const int i = held && fg ? fg->IndexOf(static_cast<int64_t>(selectedUid)) : -1;
  Tgob* again = i >= 0 ? fg->getItem(i) : nullptr;
  setGob(again);
  selectedId = again ? i : -1;
}

void TeditMode::doSnapped(TObject* sender) {
  TprocScope proc(*this, "doSnapped");
  auto* s = dynamic_cast<TsnapTo*>(sender);
  if (!s || !fgob || loop < 0 || loop >= static_cast<int>(fgob->xy.size())) return;
  moveVertex(fgob->xy[static_cast<size_t>(loop)], vertex, s->x, s->y);
}

void TeditMode::process(Tview& view, int32_t eventType) {
  TprocScope proc(*this, "process " + std::to_string(eventType));
  switch (eventType) {
    case mvMove: {
      stepMark(*this, "a");
      if (draggingPoly) {
        needRefresh();
        break;
      }
      const double mp = view.mp();
      stepMark(*this, "b");
      fg->hitEdge(fg->hits(), view.worldx, view.worldy, 3 * mp);
      if (dragging) {
        stepMark(*this, "c");
        if (loop >= 0 && loop < static_cast<int>(fgob->xy.size()))
          moveVertex(fgob->xy[static_cast<size_t>(loop)], vertex, view.worldx, view.worldy);
        if (fg->hits().count() > 0) {
          const Thitrec& h = fg->hits().getitem(0);
          snapTo(h.x, h.y, [this](TObject* s) { doSnapped(s); });
        }
        needRefresh();
        if (onPolyChanging) {
          fgob->farea = 0;
          onPolyChanging(fgob);
        }
        break;
      }
      stepMark(*this, "d");
      const int was = loop;
      const double reach = 3 * view.snap();
      // The nearest point of the outline within reach, not the first one found along the
      // rings: the reach is some ten pixels, and on a narrow part of a polygon the first edge
      // within it can be the far one, where a press would insert the vertex.
      loop = -1;
      double best = reach;
      for (size_t r = 0; r < fgob->xy.size(); ++r) {
        const Txyvalues& ring = fgob->xy[r];
        for (size_t v = 0; v + 1 < ring.size(); ++v) {
          double f = 0, xc = 0, yc = 0;
          const double d = TlineMan::DistanceTo(view.worldx, view.worldy, ring[v].x, ring[v].y, ring[v + 1].x,
                                                ring[v + 1].y, f, xc, yc);
          if (d > best) continue;
          best = d;
          loop = static_cast<int32_t>(r);
          vertex = static_cast<int32_t>(v);
          u = f;
          pointX = xc;
          pointY = yc;
        }
      }
      if (loop >= 0) {
        // a vertex within reach is the point itself
        const Txyvalues& ring = fgob->xy[static_cast<size_t>(loop)];
        for (int k : {vertex, vertex + 1}) {
          const xyrec& p = ring[static_cast<size_t>(k)];
          if (std::hypot(p.x - view.worldx, p.y - view.worldy) <= reach) {
            vertex = k + 1 == static_cast<int>(ring.size()) ? 0 : k;
            u = 0;
            pointX = p.x;
            pointY = p.y;
            break;
          }
        }
        needRefresh();
      } else if (was >= 0) {
        needRefresh();
      }
      break;
    }
    case mvLeftDown: press(view); break;
    case mvLeftUp: release(view); break;
    case mvKeyUp: keyUp(view); break;
    default: break;
  }
}

void TeditMode::press(Tview& view) {
  if (loop < 0) {
    stepMark(*this, "a");
    draggingPoly = polyid == selectedId || theLineMan().inPolygon(view.worldx, view.worldy, fgob->xy);
    if (!draggingPoly) {
      dragging = false;
      s3e->viewPanel->fmoved = false;
      setGob(nullptr);
      if (pendingGob) pendingGob->state = 0;
      pendingGob = nullptr;
      s3e->viewPanel->redrawLive();
    }
    return;
  }
  stepMark(*this, "b");
  TvertexChange& vc = vertexChange(s3e);
  Txyvalues& ring = fgob->xy[static_cast<size_t>(loop)];
  vc.clear();
  if (u == 0) {
    const xyrec& p = ring[static_cast<size_t>(vertex)];
    vc.add(static_cast<int32_t>(fgob->uid), loop, vertex, p.x, p.y);
  } else {
    stepMark(*this, "c");
    const int rec = vc.add(static_cast<int32_t>(fgob->uid), loop, vertex, view.worldx, view.worldy);
    vc.getItem(rec).flag = 1;
    ring.insert(ring.begin() + vertex + 1, xyrec{view.worldx, view.worldy});
    ++vertex;
    ++vc.getItem(rec).vertex;
    u = 0;
  }
  dragging = true;
}

void TeditMode::release(Tview& view) {
  if (dragging) {
    stepMark(*this, "a");
    // a snap the last move found and not yet due lands now: left to its timer it would move the
    // vertex again after the drop is journalled, and the map would show a place the working
    // copy and the journal do not hold
    if (snapping::delayedSnap) snapping::delayedSnap->doTimer();
    if (onPolyChanging) onPolyChanging(nullptr);
    TvertexChange& vc = vertexChange(s3e);
    if (vc.count() > 0) {
      TxRec& r = vc.getItem(0);
      if (fgob && loop >= 0 && loop < static_cast<int>(fgob->xy.size()) &&
          vertex < static_cast<int>(fgob->xy[static_cast<size_t>(loop)].size())) {
        // where the vertex ended, a delayed snap included
        r.x = fgob->xy[static_cast<size_t>(loop)][static_cast<size_t>(vertex)].x;
        r.y = fgob->xy[static_cast<size_t>(loop)][static_cast<size_t>(vertex)].y;
      } else {
        r.x = view.worldx;
        r.y = view.worldy;
      }
      if (s3e->onLiveChanged) s3e->onLiveChanged(&vc);
    }
    // a vertex held while Delete took the whole polygon leaves the drag open with nothing
    // selected: the next release ends it without a polygon to update
    if (fgob) fgob->updateBounds();
    fg->repairBounds();
    dragging = false;
    return;
  }
  const bool moved = s3e->viewPanel->fmoved;
  if (!moved) {
    stepMark(*this, "b");
    if (s3e->onMakeBackUp) s3e->onMakeBackUp(this);
    Tgob* next = pendingGob;
    setGob(next);
    s3e->viewPanel->redrawLive();
  } else if (draggingPoly && fgob) {
    stepMark(*this, "c");
    const double mp = view.mp();
    const double dx = (view.cursorx - view.downx) * mp, dy = (view.downy - view.cursory) * mp;
    TgobArray& copies = undoCopies();
    copies.clear();
    copies.inheritColumns(*fg);
    TgobChangeList& changes = *s3e->changeList;
    changes.clear();
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcChanged;
    // the polygon where it stands in the list now, not where it stood when it was selected:
    // a compartment deleted from its editor meanwhile moves the later ones up, and the index
    // of the selection would then name another compartment
    c.index = fg->IndexOf(fgob);
    c.uid = static_cast<int32_t>(fgob->uid);
    c.oldGob = copyForUndo(copies, *fgob);
    for (Txyvalues& ring : fgob->xy)
      for (xyrec& p : ring) {
        p.x += dx;
        p.y += dy;
      }
    c.newXY = fgob->xy;
    stepMark(*this, "d");
    if (s3e->onLiveChanged) s3e->onLiveChanged(&changes);
    // a change taken back by reading the list again leaves the polygon as it was read (or none)
    if (fgob) fgob->updateBounds();
    fg->repairBounds();
    stepMark(*this, "e");
    if (fgob) fgob->state = 0;
    if (s3e->onNeedRefreshIDS) s3e->onNeedRefreshIDS(this);
    if (fgob) fgob->state = 128;
  }
  pendingGob = nullptr;
  draggingPoly = false;
}

void TeditMode::keyUp(Tview& view) {
  const uint32_t now = getTickCount();
  if (now - timeCount < 100) return;
  if (view.key == VK_DELETE) {
    TvertexChange& vc = vertexChange(s3e);
    if (loop >= 0 && u == 0 && loop < static_cast<int>(fgob->xy.size())) {
      stepMark(*this, "a");
      Txyvalues& ring = fgob->xy[static_cast<size_t>(loop)];
      // a ring keeps a triangle: the key is refused below that
      if (canDeleteVertex(ring) && vertex < static_cast<int>(ring.size())) {
        vc.clear();
        const xyrec& p = ring[static_cast<size_t>(vertex)];
        const int k = vc.add(static_cast<int32_t>(fgob->uid), loop, vertex, p.x, p.y);
        vc.getItem(k).flag = 2;
        deleteVertex(ring, vertex);
        if (s3e->onLiveChanged) s3e->onLiveChanged(&vc);
        fgob->updateBounds();
        loop = -1;
        needRefresh();
      }
    } else if (selectedId >= 0) {
      stepMark(*this, "b");
      const TPoint at = s3e->viewPanel->clientToScreen(TPoint{view.cursorx, view.cursory});
      if (AreYouSure(at.x, at.y, "Do you really want to delete this polygon?")) {
        // the polygon where it stands in the list now, not where it stood when it was selected:
        // a compartment deleted from its editor meanwhile moves the later ones up, and the
        // index of the selection would then delete another compartment
        const int index = fg->IndexOf(fgob);
        setGob(nullptr);
        TgobChangeList& changes = *s3e->changeList;
        changes.clear();
        TgobChange& c = changes.getItem(changes.add());
        c.changeType = gcDeleted;
        c.index = index;
        stepMark(*this, "c");
        if (s3e->onLiveChanged) {
          s3e->onLiveChanged(&changes);
          s3e->viewPanel->redrawLive();
        }
      }
    }
  }
  timeCount = getTickCount();
}

void TeditMode::repaint(Tview& view) {
  // a map view sized to nothing (the window shrunk away) has no top-layer canvas to draw on
  if (!fgob || !view.canvas) return;
  TprocScope proc(*this, "repaint");
  TCanvas& cv = *view.canvas;
  Tpoints pts;
  TiList counts;
  view.screenXY(fgob->xy, pts, counts);
  if (draggingPoly && s3e->viewPanel->fmoved) {
    const int32_t dx = view.cursorx - view.downx, dy = view.cursory - view.downy;
    for (TPoint& p : pts) {
      p.x += dx;
      p.y += dy;
    }
  }
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.pen.width = 2;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = selectedId == polyid ? RGB(255, 255, 0) : clWhite;
  os->polygon(cv, pts, counts, 20);
  cv.pen.width = 1;
  cv.brush.color = clRed;
  TPoint last{-100000, -100000};
  bool first = true;
  for (const TPoint& p : pts) {
    if (p == last) continue;
    const int h = first ? 4 : 2;
    cv.fillRect(TRect{p.x - h, p.y - h, p.x + h + 1, p.y + h + 1});
    last = p;
    first = false;
  }
  for (int i = 0; i < fg->hits().count(); ++i) ping(fg->hits().getitem(i));
  if (loop >= 0 && !dragging) ping(u == 0, pointX, pointY);
}

// ---------------------------------------------------------------- the tool

TeditTool::TeditTool() : em(std::make_unique<TeditMode>()) {}

TeditTool::~TeditTool() { nearby.clear(); }

void TeditTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

void TeditTool::findNearBy(Tview& view) {
  nearby.clear();
  const double R = 50 * view.mp();
  const double x = view.worldx, y = view.worldy;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* o = fg->getItem(i);
    if (!o || o->state == 128) continue;
    if (o->x2 < x - R || o->x1 > x + R || o->y2 < y - R || o->y1 > y + R) continue;
    for (const Txyvalues& ring : o->xy)
      for (const xyrec& p : ring) {
        if (std::fabs(p.x - x) > R || std::fabs(p.y - y) > R) continue;
        const double d = std::hypot(p.x - x, p.y - y);
        if (d < R) nearby.push_back(xyzrec{p.x, p.y, (1 - d / R) * 100});
      }
  }
}

void TeditTool::process(Tview& view, int32_t eventType) {
  // the dispatcher holds no woodland list before a project is bound and after the map page
  // closed down: the tool has nothing to edit then
  if (!fg) return;
  TprocScope proc(*this, "process " + std::to_string(eventType));
  switch (eventType) {
    case mvMove: {
      stepMark(*this, "a");
      findNearBy(view);
      em->fg = fg;
      em->polyid = polyid;
      if (em->fgob) {
        stepMark(*this, "b");
        em->process(view, eventType);
        break;
      }
      stepMark(*this, "c");
      ThitList& hits = fg->hits();
      if (dragging) {
        for (int i = 0; i < hits.count(); ++i) {
          Thitrec& h = hits.getitem(i);
          h.x = view.worldx;
          h.y = view.worldy;
          Tgob* o = fg->getItem(h.index);
          if (o && h.loop >= 0 && h.loop < static_cast<int>(o->xy.size()))
            moveVertex(o->xy[static_cast<size_t>(h.loop)], h.vertex, view.worldx, view.worldy);
        }
        needRefresh();
        if (em->onPolyChanging) em->onPolyChanging(&hits);
      } else {
        fg->hitEdge(hits, view.worldx, view.worldy, 2 * view.mp());
      }
      stepMark(*this, "d");
      if (hits.count() > 0 || !nearby.empty()) {
        if (!dragging && hits.count() > 0) {
          const Thitrec& h = hits.getitem(0);
          s3e->viewPanel->setXY(xyrec{h.x, h.y});
        }
        needRefresh();
        hitsShowing = true;
      } else {
        if (hitsShowing) needRefresh();
        hitsShowing = false;
      }
      break;
    }
    case mvLeftDown:
      if (em->fgob) {
        stepMark(*this, "a");
        em->process(view, eventType);
        break;
      }
      press(view);
      break;
    case mvLeftUp:
      if (em->fgob || em->pendingGob) {
        stepMark(*this, "a");
        em->process(view, eventType);
        break;
      }
      release(view);
      break;
    case mvKeyUp:
      if (em->fgob) {
        stepMark(*this, "a");
        em->process(view, eventType);
        break;
      }
      if (view.key == VK_DELETE) deleteVertices();
      break;
    default: break;
  }
}

void TeditTool::press(Tview& view) {
  stepMark(*this, "b");
  TvertexChange& vc = vertexChange(s3e);
  vc.clear();
  ThitList& hits = fg->hits();
  if (hits.count() == 0) {
    Tgob* under = polyid >= 0 ? fg->getItem(polyid) : nullptr;
    if (under && under != em->fgob) em->pendingGob = under;
    em->selectedId = polyid;
    return;
  }
  dragging = true;
  stepMark(*this, "c");
  for (int i = 0; i < hits.count(); ++i) {
    Thitrec& h = hits.getitem(i);
    Tgob* o = fg->getItem(h.index);
    if (!o || h.loop < 0 || h.loop >= static_cast<int>(o->xy.size())) continue;
    const int rec = vc.add(static_cast<int32_t>(o->uid), h.loop, h.vertex, h.x, h.y);
    if (h.u > 0) {
      Txyvalues& ring = o->xy[static_cast<size_t>(h.loop)];
      ring.insert(ring.begin() + h.vertex + 1, xyrec{h.x, h.y});
      ++h.vertex;
      vc.getItem(rec).flag = 1;
      ++vc.getItem(rec).vertex;
    }
    h.u = 0;
  }
  (void)view;
}

void TeditTool::release(Tview& view) {
  if (!dragging) return;
  dragging = false;
  stepMark(*this, "b");
  TvertexChange& vc = vertexChange(s3e);
  ThitList& hits = fg->hits();
  for (int i = 0; i < hits.count(); ++i) {
    if (i < vc.count()) {
      vc.getItem(i).x = view.worldx;
      vc.getItem(i).y = view.worldy;
    }
    if (Tgob* o = fg->getItem(hits.getitem(i).index)) o->updateBounds();
  }
  hits.clear();
  if (em->onPolyChanging) em->onPolyChanging(nullptr);
  fg->repairBounds();
  stepMark(*this, "c");
  if (s3e->onLiveChanged) {
    if (vc.count() > 0) s3e->onLiveChanged(&vc);
    s3e->viewPanel->redrawLive();
  }
}

void TeditTool::deleteVertices() {
  ThitList& hits = fg->hits();
  stepMark(*this, "b");
  log("delete " + std::to_string(hits.count()));
  TgobChangeList& changes = *s3e->changeList;
  changes.clear();
  TgobArray& copies = undoCopies();
  copies.clear();
  copies.inheritColumns(*fg);
  for (int i = 0; i < hits.count(); ++i) {
    const Thitrec& h = hits.getitem(i);
    if (h.u != 0) continue;
    Tgob* o = fg->getItem(h.index);
    if (!o || h.loop < 0 || h.loop >= static_cast<int>(o->xy.size())) continue;
    Txyvalues& ring = o->xy[static_cast<size_t>(h.loop)];
    // a ring keeps a triangle: that polygon is left as it is
    if (!canDeleteVertex(ring)) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcChanged;
    c.index = h.index;
    c.uid = static_cast<int32_t>(o->uid);
    c.oldGob = copyForUndo(copies, *o);
    deleteVertex(ring, h.vertex);
    o->updateBounds();
    c.newXY = o->xy;
  }
  // the hits named the vertices just deleted: kept, a second Delete before the pointer moves
  // would take out the vertices that now stand at those places
  hits.clear();
  fg->repairBounds();
  stepMark(*this, "c");
  if (s3e->onLiveChanged && changes.count() > 0) {
    s3e->onLiveChanged(&changes);
    s3e->viewPanel->redrawLive();
  }
}

void TeditTool::repaint(Tview& view) {
  TprocScope proc(*this, "repaint");
  stepMark(*this, "a");
  if (view.fbm24 && view.fbm24->hasPixels()) {
    Tbm24& bm = *view.fbm24;
    for (const xyzrec& p : nearby) {
      int32_t xi = 0, yi = 0;
      view.screenXY(p.x, p.y, xi, yi);
      const int op = static_cast<int>(std::nearbyint(p.z));
      for (int y = yi - 1; y <= yi + 1; ++y)
        for (int x = xi - 1; x <= xi + 1; ++x) {
          if (x < 0 || y < 0 || x >= bm.width() || y >= bm.height()) continue;
          bm.fillRect(TRect{x, y, x + 1, y + 1}, Tbgr{0, 0, 255}, op);
        }
    }
  }
  stepMark(*this, "b");
  if (em->fgob) em->repaint(view);
  stepMark(*this, "c");
  // no list to hit (see process), or a view sized to nothing
  if (!fg || !view.canvas) return;
  ThitList& hits = fg->hits();
  if (hits.count() == 0) return;
  TCanvas& cv = *view.canvas;
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.brush.style = TBrushStyle::bsClear;
  if (dragging) {
    cv.pen.width = 2;
    for (int i = 0; i < hits.count(); ++i) {
      Tgob* o = fg->getItem(hits.getitem(i).index);
      if (!o || o->fobtype != obPolygon) continue;
      Tpoints pts;
      TiList counts;
      if (!view.screenXY(o->xy, pts, counts)) continue;
      size_t at = 0;
      for (int32_t n : counts) {
        if (n > 1) cv.polyline(pts.data() + at, n);
        at += static_cast<size_t>(n);
      }
    }
    cv.pen.width = 1;
  }
  for (int i = 0; i < hits.count(); ++i) {
    const Thitrec& h = hits.getitem(i);
    ping(h.u == std::trunc(h.u), h.x, h.y);
  }
  cv.brush.style = TBrushStyle::bsSolid;
}
