// The cutter tool: a clicked line splits the polygons it crosses, a closed loop cuts a hole
// or an island, and with a width the line's band cuts them along its outline.
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/r_LiveMan2.h"
#include "mapview/r_PolyClip2.h"
#include "mapview/r_bufLine2.h"
#include "mapview/s3_events.h"
#include "platform/p_types.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "storage/r_settings.h"
#include "topology/r_Geom_buffer.h"
#include "vector/r_Dra.h"

#include <cmath>

TcutterTool::TcutterTool()
    : cursorDraw(std::make_unique<TcursorDraw>()),
      bufferLite(std::make_unique<TbufferLite>()),
      polyAdd(std::make_unique<TpolyAdd2>()),
      pi(std::make_unique<TpolyIntersect>()),
      startHit(std::make_unique<ThitList>()),
      endHit(std::make_unique<ThitList>()) {
  readSettings();
}

TcutterTool::~TcutterTool() { writeSettings(); }

void TcutterTool::readSettings() {
  try {
    auto& s = r_settings::settings();
    retainIslands = s.readBool("tools", "retain cutter islands", true);
    bufferwidth = s.readDouble("tools", "cutter width", 0);
    bufferMode = s.readInt("tools", "cutter buffer mode", 0);
  } catch (const std::exception&) {
    // no settings database: the defaults stand
  }
}

void TcutterTool::writeSettings() {
  try {
    auto& s = r_settings::settings();
    s.writeBool("tools", "retain cutter islands", retainIslands);
    s.writeDouble("tools", "cutter width", bufferwidth);
    s.writeInt("tools", "cutter buffer mode", bufferMode);
  } catch (const std::exception&) {
    // no settings database: the options are not kept
  }
}

void TcutterTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

void TcutterTool::clearLine() {
  xy.clear();
  selfCuts.clear();
  cuts.clear();
  startHit->clear();
  endHit->clear();
  closed = false;
  needRefresh();
}

void TcutterTool::process(Tview& view, int32_t eventType) {
  if (!fg) return;
  const double mp = view.mp();
  switch (eventType) {
    case mvMove: {
      if (s3e && s3e->snapLayers->snap(view.worldx, view.worldy, 4 * mp)) {
        const double sx = s3e->snapLayers->fx, sy = s3e->snapLayers->fy;
        snapTo(sx, sy);
        if ((view.shiftState & MK_CONTROL) != 0 && s3e->snapLayers->fu == 0) {
          view.worldx = sx;
          view.worldy = sy;
          process(view, mvLeftDown);
          return;
        }
      }
      if (xy.empty()) {
        endHit->clear();
        const bool had = hit1 >= 0;
        if (fg->hitEdge(*startHit, view.worldx, view.worldy, 2 * mp, makeSet({obPolygon}))) {
          const Thitrec& h = startHit->getitem(0);
          hit1 = h.index;
          if (s3e) s3e->viewPanel->setXY(xyrec{h.x, h.y});
          needRefresh();
        } else {
          startHit->clear();
          hit1 = -1;
          if (had || bufferwidth > 0) needRefresh();
        }
      } else {
        if (fg->hitEdge(*endHit, view.worldx, view.worldy, 2 * mp, makeSet({obPolygon}))) {
          const Thitrec& h = endHit->getitem(0);
          if (s3e) s3e->viewPanel->setXY(xyrec{h.x, h.y});
        } else {
          endHit->clear();
        }
        findIntersections(view);
        needRefresh();
      }
      break;
    }
    case mvLeftDown: {
      closed = xy.size() >= 3 && snapToNow(xy.front().x, xy.front().y);
      // the snap to the first point has put the view's pointer on it
      if (addOk(xy, view.worldx, view.worldy)) needRefresh();
      // a click on a polygon's edge ends the line even where it adds no point
      if (closed || endHit->count() > 0) process(view, mvOtherDown);
      break;
    }
    case mvOtherDown:
      // a right click before any point is placed has no line to cut (and nothing to back up)
      if (selfCuts.empty() && !xy.empty()) doCut(view);
      clearLine();
      break;
    case mvLeave:
      if (bufferwidth > 0) needRefresh();
      break;
    case mvKeyUp:
      if (xy.empty()) break;
      if (view.key == VK_BACK || view.key == VK_DELETE) {
        xy.pop_back();
        needRefresh();
      } else if (view.key == VK_ESCAPE) {
        clearLine();
      }
      break;
    default: break;
  }
}

void TcutterTool::findIntersections(Tview& view) {
  selfCuts.clear();
  cuts.clear();
  if (xy.empty() || !fg) return;
  const bool extra = xy.back().x != view.worldx || xy.back().y != view.worldy;
  if (extra) xy.push_back(xyrec{view.worldx, view.worldy});
  if (pi->selfCuts(xy)) selfCuts = pi->resultsXY;
  // one crossing record for each crossing the last test found with polygon i
  auto addcuts = [&](int i) {
    for (size_t k = 0; k < pi->results.size() && k < pi->resultsXY.size(); ++k) {
      const xyzrec& r = pi->results[k];
      cuts.push_back(cutRec{i, static_cast<int32_t>(std::lround(r.z)), r.y, r.x, pi->resultsXY[k].x,
                            pi->resultsXY[k].y});
    }
  };
  if (xy.size() > 1) {
    for (int i = 0; i < fg->getcount(); ++i) {
      Tgob* o = fg->getItem(i);
      if (!o || o->fobtype != obPolygon) continue;
      if (pi->intersects(xy, o->xy)) addcuts(i);
    }
  }
  if (extra) xy.pop_back();
}

void TcutterTool::repaint(Tview& view) {
  if (!view.canvas) return;
  TCanvas& cv = *view.canvas;
  if (startHit->count() > 0) ping(startHit->getitem(0));
  const double mp = view.mp();
  const int32_t bandPx = mp > 0 ? static_cast<int32_t>(std::nearbyint(bufferwidth / mp)) : 0;
  if (!xy.empty()) {
    if (endHit->count() > 0) ping(endHit->getitem(0));
    cv.pen = TPen{};
    if (selfCuts.empty()) {
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = RGB(255, 255, 0);
      for (const cutRec& c : cuts) {
        int32_t xi = 0, yi = 0;
        view.screenXY(c.x, c.y, xi, yi);
        cv.fillRect(TRect{xi - 2, yi - 2, xi + 3, yi + 3});
      }
    } else {
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = clWhite;
      for (const xyrec& p : selfCuts) {
        int32_t xi = 0, yi = 0;
        view.screenXY(p.x, p.y, xi, yi);
        cv.ellipse(xi - 4, yi - 4, xi + 4, yi + 4);
      }
    }
    Tpoints pts;
    for (const xyrec& p : xy) {
      int32_t xi = 0, yi = 0;
      view.screenXY(p.x, p.y, xi, yi);
      pts.push_back(TPoint{xi, yi});
    }
    int32_t cx = 0, cy = 0;
    view.screenXY(view.worldx, view.worldy, cx, cy);
    if (pts.back().x != cx || pts.back().y != cy) pts.push_back(TPoint{cx, cy});
    if (pts.size() >= 2) {
      if (bandPx > 0 && view.fbm24 && s3e && s3e->liveman)
        s3e->liveman->bufLine->polyline(*view.fbm24, pts, bandPx, clBlue, 10);
      cv.pen = TPen{};
      cv.pen.color = selfCuts.empty() ? clBlue : clRed;
      cv.pen.width = selfCuts.empty() ? 1 : 2;
      cv.polyline(pts.data(), static_cast<int>(pts.size()));
      cv.pen = TPen{};
    }
    // every point but the last (the pointer, or the placed point the pointer rests on) as a red
    // 3 by 3 square
    auto redVertices = [&] {
      cv.brush.style = TBrushStyle::bsSolid;
      cv.brush.color = clRed;
      for (size_t i = 0; i + 1 < pts.size(); ++i) cv.fillRect(TRect{pts[i].x - 1, pts[i].y - 1, pts[i].x + 2, pts[i].y + 2});
    };
    if (selfCuts.empty()) {
      redVertices();
      if (xy.size() > 2 && canSnap(xy.front().x, xy.front().y)) cornerPing(xy.front().x, xy.front().y);
    }
  } else if (bandPx > 0 && view.tag != mvLeave) {
    int32_t cx = 0, cy = 0;
    view.screenXY(view.worldx, view.worldy, cx, cy);
    // a circle wide enough to cover the whole view from any pointer in it looks the same at any
    // larger size: cap it there, so that a wide band at a close zoom builds no giant brush bitmap
    if (view.fbm24)
      cursorDraw->Draw(*view.fbm24, cx, cy, std::min(bandPx, 2 * (view.fbm24->width() + view.fbm24->height()) + 2), 0);
  }
}

void TcutterTool::doCut(Tview& view) {
  if (!s3e || !fg) return;
  if (s3e->onMakeBackUp) s3e->onMakeBackUp(this);
  if (!closed && (xy.back().x != view.worldx || xy.back().y != view.worldy)) xy.push_back(xyrec{view.worldx, view.worldy});
  polyAdd->retainCutterIsland = retainIslands;
  polyAdd->implementDelete = false;
  if (bufferwidth > 0) {
    bufferLite->ExecuteRoundEnded(xy, bufferwidth / 2);
    polyAdd->BufferCutter(*fg, bufferLite->results, bufferMode);
  } else {
    polyAdd->Cutter(*fg, xy);
  }
  TgobChangeList& changes = *s3e->changeList;
  for (int32_t m : polyAdd->modifiedPolys) {
    Tgob* g = fg->getItem(m);
    if (!g) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcChanged;
    c.uid = static_cast<int32_t>(g->uid);
    c.oldGob = polyAdd->beforeCopy(g->uid);
    c.index = m;
    c.newXY = g->xy;
  }
  polyAdd->recordNewPolys(*fg, changes);
  for (int32_t d : polyAdd->deletedPolys) {
    Tgob* g = fg->getItem(d);
    if (!g) continue;
    TgobChange& c = changes.getItem(changes.add());
    c.changeType = gcDeleted;
    c.uid = static_cast<int32_t>(g->uid);
    c.index = d;
    c.implemented = false;
  }
  if (s3e->onLiveChanged) {
    if (changes.count() > 0) s3e->onLiveChanged(&changes);
    s3e->viewPanel->redrawLive();
  }
}
