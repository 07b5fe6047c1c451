// The polygon tool: a new woodland compartment drawn by clicks, by moving with Shift held
// (pencil) or by collecting existing vertices with Control held.
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_events.h"
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "vector/r_Dra.h"

#include <cmath>

TpolyTool::TpolyTool() = default;

TpolyTool::~TpolyTool() = default;

void TpolyTool::setTool(int32_t code) {
  ftool = code;
  // The guide setting is read again each time the polygon or line tool is chosen; other tools
  // leave withGuides as it was.
  if (code == toolPolygon || code == toolLine)
    withGuides = r_settings::settings().readBool("tools", code == toolPolygon ? "polygon guides" : "line guides", false);
}

void TpolyTool::needRefresh() {
  if (onNeedRefresh) onNeedRefresh(this);
}

// Tests a square around the first vertex, not a circle. The pixel distance is turned into world
// units, so the reach stays the same on screen at each scale: 5 pixels at 2 units per pixel accept
// up to 10 units in x and in y.
bool TpolyTool::nearFirst(const Tview& view, double x, double y) const {
  if (xy.empty()) return false;
  const double d = snapping::snapPx * view.mp();
  return std::fabs(x - xy.front().x) <= d && std::fabs(y - xy.front().y) <= d;
}

void TpolyTool::process(Tview& view, int32_t eventType) {
  switch (eventType) {
    case mvMove: doMove(view); break;
    case mvLeftDown: doPress(view); break;
    case mvOtherDown: finish(view); break;
    case mvKeyUp:
      if (xy.empty()) break;
      if (view.key == VK_BACK || view.key == VK_DELETE) {
        xy.pop_back();
        needRefresh();
      } else if (view.key == VK_ESCAPE) {
        xy.clear();
        needRefresh();
      }
      break;
    default: break;
  }
}

// Adds a vertex without a click. A gap of 0 or less means an exact point that was snapped to,
// while a positive gap means freehand drawing, with the least distance between points. The result
// is true only when the ring has just closed; the caller must then call finish, as nothing is
// stored here.
bool TpolyTool::addPoint(Tview& view, double x, double y, double gap) {
  const bool any = !xy.empty();
  const bool sameAsLast = any && xy.back().x == x && xy.back().y == y;
  // a ring closes only once it has a triangle's vertices (closing earlier would throw the
  // drawing away as too small); a pencil point only once it has more
  const bool closes = (gap <= 0 ? xy.size() >= 3 : xy.size() > 3) && nearFirst(view, x, y);
  if (gap <= 0 || closes) {
    // While the pointer rests on one vertex each move brings the same point again; it is refused
    // before the flash.
    if (gap <= 0 && sameAsLast) return false;
    if (closes) {
      // The first vertex's own coordinates replace the near ones, because finish compares the two
      // ends exactly.
      x = xy.front().x;
      y = xy.front().y;
      closed = true;
    }
    view.worldx = x;
    view.worldy = y;
    // Tested again, since closing may have changed x and y to a point that is already the last
    // one.
    if (!(any && xy.back().x == x && xy.back().y == y)) xy.push_back(xyrec{x, y});
    if (s3e) s3e->flash();
    return closes;
  }
  // Thins the freehand line: doMove passes a gap of 6 pixels, so shorter movements add nothing
  // until the pointer is far enough from the last vertex.
  if (!any || std::hypot(x - xy.back().x, y - xy.back().y) >= gap) xy.push_back(xyrec{x, y});
  return false;
}

// Finds what lies under the pointer, snaps to it and, with Shift or Control held, adds vertices as
// the pointer moves. The tool's own layer is tried first, then the snap layers, then the guides.
// Each snapTo cancels the one before, so a guide hit replaces an earlier snap.
void TpolyTool::doMove(Tview& view) {
  snapped = false;
  guideHit = false;
  const bool prevEdge = edgeHit;
  // The previous hit is saved before the new test overwrites it; the pencil needs it to add the
  // point where the pointer left an edge.
  lastX = edgeX;
  lastY = edgeY;
  lastU = edgeU;
  lastCount = prevEdge ? 1 : 0;
  const bool drawing = ftool == toolPolygon || ftool == toolLine;
  pencil = drawing && (view.shiftState & MK_SHIFT) != 0;
  autosnap = drawing && (view.shiftState & MK_CONTROL) != 0;
  const double mp = view.mp();
  double d = 2 * mp;
  // The reach of 2 pixels grows to 6 while vertices are being taken by movement, when the pointer
  // passes more quickly.
  if (pencil || (autosnap && !xy.empty())) d *= 3;
  // Kept as a copy, because addPoint can move the view's world position to the vertex it stores.
  const double px = view.worldx, py = view.worldy;

  edgeHit = fg && fg->hitEdge(px, py, d);
  layerHit = false;
  if (edgeHit) {
    const Thitrec& h = fg->hits().getitem(0);
    edgeX = h.x;
    edgeY = h.y;
    edgeU = h.u;
    snapTo(edgeX, edgeY);
    snapped = true;
  } else if (s3e && s3e->snapLayers->snap(px, py, d)) {
    layerHit = true;
    snapTo(s3e->snapLayers->fx, s3e->snapLayers->fy);
    snapped = true;
  }
  // The guides come from drawGuides at the last repaint and have two points each, or none while
  // fewer than two vertices exist.
  if (!pencil && !autosnap && withGuides && guideA.size() == 2 && guideB.size() == 2) {
    TlineMan& lm = theLineMan();
    for (const Txyvalues* guide : {&guideA, &guideB}) {
      int32_t vertex = 0;
      double u = 0;
      if (!lm.PointOnLine(px, py, d, *guide, vertex, u)) continue;
      guideHit = true;
      // With u 0 the hit is a guide's end point, and its stored coordinates are used rather than
      // the computed ones.
      guideX = u == 0 ? (*guide)[static_cast<size_t>(vertex)].x : lm.xc();
      guideY = u == 0 ? (*guide)[static_cast<size_t>(vertex)].y : lm.yc();
      snapTo(guideX, guideY);
      snapped = true;
      break;
    }
  }

  bool closedNow = false;
  // Movement only continues a drawing; the first vertex always needs a click.
  if (!xy.empty() && (pencil || autosnap)) {
    if (edgeHit) {
      // Only a hit on a vertex (u 0) is collected; a hit partway along an edge snaps the pointer
      // but adds nothing.
      if (edgeU == 0) closedNow = addPoint(view, edgeX, edgeY, 0);
    } else if (layerHit) {
      if (s3e->snapLayers->fu == 0) closedNow = addPoint(view, s3e->snapLayers->fx, s3e->snapLayers->fy, 0);
    } else if (prevEdge) {
      // the point where the pointer left the edge
      if (pencil && lastU > 0) closedNow = addPoint(view, lastX, lastY, 0);
    } else if (pencil) {
      closedNow = addPoint(view, px, py, 6 * mp);
    }
  }
  if (closedNow) {
    // finish empties the drawing and asks for the refresh itself, so the rest of the move is left
    // out.
    finish(view);
    return;
  }
  // prevEdge is included so that the marker of an edge just left is painted away.
  if (!xy.empty() || edgeHit || prevEdge || guideHit || layerHit) needRefresh();
}

void TpolyTool::doPress(Tview& view) {
  closed = false;
  if (xy.size() >= 3 && nearFirst(view, view.worldx, view.worldy)) {
    closed = true;
    // Snaps at once rather than by timer, because finish follows in this same click. The world
    // position is also set by hand, since snapToNow leaves it unchanged when there is no snap
    // window.
    snapToNow(xy.front().x, xy.front().y);
    view.worldx = xy.front().x;
    view.worldy = xy.front().y;
  }
  if (xy.empty() || xy.back().x != view.worldx || xy.back().y != view.worldy)
    xy.push_back(xyrec{view.worldx, view.worldy});
  if (snapped && s3e) s3e->flash();
  needRefresh();
  if (closed || ftool == toolPoint) finish(view);
}

void TpolyTool::finish(Tview&) {
  if (ftool == toolPolygon && !xy.empty()) {
    // A drawing ended with the other button is still open, so its first vertex is repeated at the
    // end.
    if (!closed && !(xy.back().x == xy.front().x && xy.back().y == xy.front().y)) xy.push_back(xy.front());
    // Four entries are a triangle with its closing point; two clicks give A, B, A and are dropped.
    if (xy.size() < 4) xy.clear();
  } else if (ftool == toolLine && xy.size() < 2) {
    xy.clear();
  }
  if (ftool == toolPolygon && !xy.empty() && fg && s3e) {
    // The object is added first, because the change record needs its index and a copy of the
    // geometry as stored.
    const int k = fg->add(obPolygon, TpolyXyValues{xy});
    TgobChange& c = s3e->changeList->getItem(s3e->changeList->add());
    c.changeType = gcNew;
    c.implemented = true;
    c.index = k;
    if (Tgob* g = fg->getItem(k)) c.newXY = g->xy;
    if (s3e->onLiveChanged) {
      if (s3e->changeList->count() > 0) s3e->onLiveChanged(s3e->changeList.get());
      s3e->viewPanel->redrawLive();
    }
  }
  xy.clear();
  closed = false;
  needRefresh();
}

void TpolyTool::repaint(Tview& view) {
  if (!view.fbm24 || !view.canvas) return;
  if (edgeHit) ping(edgeU == 0, edgeX, edgeY);
  if (layerHit && s3e) ping(s3e->snapLayers->fu == 0, s3e->snapLayers->fx, s3e->snapLayers->fy);
  Tpoints pts;
  for (const xyrec& p : xy) {
    int32_t xi = 0, yi = 0;
    view.screenXY(p.x, p.y, xi, yi);
    if (pts.empty() || pts.back().x != xi || pts.back().y != yi) pts.push_back(TPoint{xi, yi});
  }
  // The squares are drawn for stored vertices only, so their number is taken before the pointer's
  // pixel joins the path.
  const size_t vertexPixels = pts.size();
  if (!xy.empty()) {
    int32_t xi = 0, yi = 0;
    view.screenXY(view.worldx, view.worldy, xi, yi);
    if (pts.back().x != xi || pts.back().y != yi) pts.push_back(TPoint{xi, yi});
  }
  // Comes before the early return, because drawGuides also updates or clears the guides that
  // doMove snaps to.
  if (withGuides && !pencil && !autosnap) drawGuides(view);
  if (pts.size() < 2) return;
  TCanvas& cv = *view.canvas;
  cv.pen = TPen{};
  cv.pen.color = clBlue;
  cv.pen.width = 1;
  cv.polyline(pts.data(), static_cast<int>(pts.size()));
  cv.brush.color = clRed;
  cv.brush.style = TBrushStyle::bsSolid;
  for (size_t i = 0; i < vertexPixels; ++i) cv.fillRect(TRect{pts[i].x - 1, pts[i].y - 1, pts[i].x + 2, pts[i].y + 2});
  if (pts.size() > 3 && nearFirst(view, view.worldx, view.worldy)) cornerPing(xy.front().x, xy.front().y);
}

void TpolyTool::drawGuides(Tview& view) {
  if (xy.size() < 2) {
    // Without a last segment there is no direction; old guides left here would still catch the
    // pointer in doMove.
    guideA.clear();
    guideB.clear();
    return;
  }
  const xyrec L = xy.back(), P = xy[xy.size() - 2], F = xy.front();
  const double len = std::hypot(L.x - P.x, L.y - P.y);
  // two equal vertices in a row are never stored; were they, the last segment would give no
  // direction for the guides
  if (len == 0 || !view.canvas) return;
  const double reach = 500 * view.mp();
  const double ux = (L.x - P.x) / len * reach, uy = (L.y - P.y) / len * reach;
  // guideA crosses the last vertex at a right angle and guideB carries the last segment on. From
  // (0, 0) to (100, 0) at 1 unit per pixel, guideA runs from (100, 500) to (100, -500) and guideB
  // from (100, 0) to (600, 0).
  guideA = {xyrec{L.x - uy, L.y + ux}, xyrec{L.x + uy, L.y - ux}};
  guideB = {L, xyrec{L.x + ux, L.y + uy}};
  TCanvas& cv = *view.canvas;
  auto pix = [&view](double x, double y) {
    double xd = 0, yd = 0;
    view.screenXYd(x, y, xd, yd);
    return TPoint{roundEven(xd), roundEven(yd)};
  };
  auto line = [&](double x1, double y1, double x2, double y2) {
    const TPoint a = pix(x1, y1), b = pix(x2, y2);
    cv.moveTo(a.x, a.y);
    cv.lineTo(b.x, b.y);
  };
  cv.pen = TPen{};
  cv.pen.style = TPenStyle::psDot;
  cv.pen.color = clBlue;
  line(guideA[0].x, guideA[0].y, guideA[1].x, guideA[1].y);
  line(guideB[0].x, guideB[0].y, guideB[1].x, guideB[1].y);

  double cx = view.worldx, cy = view.worldy;
  double qx = cx, qy = cy;
  if (guideHit) {
    linePing(guideX, guideY);
    qx = guideX;
    qy = guideY;
  }
  // With the pointer on L the band has no length, and the division by dl below would fail.
  if (cx == L.x && cy == L.y) return;
  double dx = cx - L.x, dy = cy - L.y;
  const double dl = std::hypot(dx, dy);
  const double A = std::hypot(qx - L.x, qy - L.y);
  // how far the first vertex lies ahead of the line across the band through Q
  const double v = ((F.x - qx) * dx + (F.y - qy) * dy) / dl;
  // a guide hit on L itself leaves no ray from L to slide C along: the scale (A + v) / A would be
  // 0 / 0 and the pointer would be sent nowhere, dropping the guide's own snap; keep C there
  if (std::fabs(v) < 3 * view.mp() && A > 0) {
    cornerPing(F.x, F.y);
    // Slides C along the ray from L through Q until the cross line meets the first vertex. With L
    // at (0, 0), Q at (100, 0) and F at (102, 50), v is 2 and t is 1.02, so C lands on (102, 0),
    // straight below F.
    const double t = (A + v) / A;
    cx = L.x + (qx - L.x) * t;
    cy = L.y + (qy - L.y) * t;
    snapTo(cx, cy);
    dx = cx - L.x;
    dy = cy - L.y;
  }
  cv.pen.color = RGB(64, 64, 64);
  line(L.x, L.y, L.x + 20 * dx, L.y + 20 * dy);
  line(cx + 20 * dy, cy - 20 * dx, cx - 20 * dy, cy + 20 * dx);
  // ticks of 8 pixels either side, across the band and along it
  // C slid back onto L leaves no length to mark and no direction for the ticks
  const double n = std::hypot(dx, dy);
  if (n == 0) return;
  const double ex = dx / n * 8 * view.mp(), ey = dy / n * 8 * view.mp();
  auto tick = [&](double x, double y, double tx, double ty) { line(x - tx, y - ty, x + tx, y + ty); };
  // The ticks mark one band length beyond C, the middle of the band, and one band length to either
  // side of C on the cross line.
  tick(cx + dx, cy + dy, -ey, ex);
  tick(L.x + dx / 2, L.y + dy / 2, -ey, ex);
  tick(cx - dy, cy + dx, ex, ey);
  tick(cx + dy, cy - dx, ex, ey);
}
