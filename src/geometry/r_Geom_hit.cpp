// Hit tests: whether one object, given as its rings and type, is hit by a point with a snap
// distance, a circle, a rectangle, a polygon or a line. The hit record says what was hit.
#include "geometry/r_Geom.h"

#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_obtypes.h"
#include "geometry/r_base_trig.h"

#include <cmath>

namespace {
bool isPoint(int32_t t) { return t == obPoint; }
bool isLine(int32_t t) { return t == obLine || t == obText; }
bool isPolygon(int32_t t) { return t == obPolygon || t == obPolygonLike; }
}  // namespace

bool TlineMan::PointHit(const Txyvalues& xy, double x, double y, double snap) {
  // corner snapping goes on in the toolkit whose search runs below (in the program that is the
  // global one): switched on elsewhere, a vertex near the point would not be preferred
  snaptocorners = true;
  Thitrec& h = *fhit;
  if (!PointOnLine(x, y, snap, xy, h.allhits, h.closest)) return false;
  const xyzrec& best = h.allhits[h.closest];
  h.hittype = hittest_line;
  h.x = fxc;
  h.y = fyc;
  h.u = best.y;
  h.vertex = static_cast<int32_t>(std::nearbyint(best.x));
  if (h.u == 0) {
    h.x = xy[h.vertex].x;
    h.y = xy[h.vertex].y;
    h.hittype += hittest_vertex;
    if (h.vertex == 0) h.hittype += hittest_start;
    if (h.vertex == static_cast<int32_t>(xy.size()) - 1) h.hittype += hittest_finish;
  }
  return true;
}

bool TlineMan::startHitTest(const TpolyXyValues& xy, const xyrec& boundsMin, const xyrec& boundsMax,
                            const xyrec& probeMin, const xyrec& probeMax) {
  const double minx = boundsMin.x, miny = boundsMin.y, maxx = boundsMax.x, maxy = boundsMax.y;
  const double px1 = probeMin.x, py1 = probeMin.y, px2 = probeMax.x, py2 = probeMax.y;
  fhit->clear();
  fhit->hittype = hittest_none;
  (void)xy;
  // a zero box (the object list's) switches the pre-test off
  if (maxx != minx && !Ttrig::BoxesIntersect(px1, py1, px2, py2, minx, miny, maxx, maxy)) return false;
  return true;
}

// A probe without points meets nothing: the record says so as after any miss, rather than
// keeping the last test's hit.
bool TlineMan::missedByNothing() {
  fhit->clear();
  fhit->hittype = hittest_none;
  return false;
}

void TlineMan::finishHit(const TpolyXyValues& xy, int32_t obtype) {
  fhit->obType = obtype;
  fhit->xy = xy;
}

namespace {
// a point object is hit at its one vertex
void hitAtPoint(Thitrec& h, const xyrec& p) {
  h.hittype = hittest_point + hittest_vertex;
  h.x = p.x;
  h.y = p.y;
  h.loop = h.vertex = 0;
}

// the interior test runs on the global toolkit; its hit record becomes this one's
bool interiorHit(TlineMan& self, double x, double y, const TpolyXyValues& xy, double hx, double hy) {
  TlineMan& global = theLineMan();
  if (!global.inPolygon(x, y, xy)) return false;
  if (&global != &self) self.hit().assign(global.hit());
  self.hit().hittype = hittest_inside;
  self.hit().x = hx;
  self.hit().y = hy;
  return true;
}
}  // namespace

bool TlineMan::ringHitByCircle(const TpolyXyValues& xy, double x, double y, double radius) {
  for (size_t i = 0; i < xy.size(); ++i) {
    if (PointHit(xy[i], x, y, radius)) {
      fhit->loop = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

bool TlineMan::CircleHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                         double x, double y, double radius) {
  lastx = x;
  lasty = y;
  if (!startHitTest(xy, {minx, miny}, {maxx, maxy}, {x - radius, y - radius}, {x + radius, y + radius})) return false;
  bool hitFound = false;
  if (xy.empty() || xy[0].empty()) return false;
  if (isPoint(obtype)) {
    double d = radius;
    hitFound = Ttrig::DistanceLessThan(xy[0][0].x, xy[0][0].y, x, y, d);
    if (hitFound) hitAtPoint(*fhit, xy[0][0]);
  } else if (isLine(obtype)) {
    hitFound = PointHit(xy[0], x, y, radius);
    if (hitFound) fhit->loop = 0;
  } else if (isPolygon(obtype)) {
    hitFound = ringHitByCircle(xy, x, y, radius) || interiorHit(*this, x, y, xy, x, y);
  }
  if (hitFound) finishHit(xy, obtype);
  return hitFound;
}

bool TlineMan::PointHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                        double x, double y, double snap) {
  lastx = x;
  lasty = y;
  fhit->clear();
  fhit->hittype = hittest_none;
  // this form always runs the pre-test, both boxes grown by snap
  if (!Ttrig::BoxesIntersect(x - snap, y - snap, x + snap, y + snap, minx - snap, miny - snap, maxx + snap,
                             maxy + snap))
    return false;
  return CircleHit(xy, obtype, 0, 0, 0, 0, x, y, snap);
}

bool TlineMan::BoxHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                      double x1, double y1, double x2, double y2) {
  lastx = (x1 + x2) / 2;
  lasty = (y1 + y2) / 2;
  if (!startHitTest(xy, {minx, miny}, {maxx, maxy}, {x1, y1}, {x2, y2})) return false;
  if (xy.empty() || xy[0].empty()) return false;
  bool hitFound = false;
  if (isPoint(obtype)) {
    hitFound = Ttrig::inBox(xy[0][0].x, xy[0][0].y, x1, y1, x2, y2);
    if (hitFound) hitAtPoint(*fhit, xy[0][0]);
  } else if (isLine(obtype) || isPolygon(obtype)) {
    Tbox box;
    box.minx = x1;
    box.miny = y1;
    box.maxx = x2;
    box.maxy = y2;
    size_t rings = isLine(obtype) ? 1 : xy.size();
    for (size_t i = 0; i < rings && !hitFound; ++i) {
      const Txyvalues& ring = xy[i];
      if (ring.empty()) continue;
      if (Ttrig::inBox(ring[0].x, ring[0].y, x1, y1, x2, y2) || box.lineintersects(ring)) {
        // a ring met by the probe's area records its ring only: the hit type stays 0
        fhit->loop = static_cast<int32_t>(i);
        hitFound = true;
      }
    }
    if (!hitFound && isPolygon(obtype)) hitFound = interiorHit(*this, x1, y1, xy, lastx, lasty);
  }
  if (hitFound) finishHit(xy, obtype);
  return hitFound;
}

bool TlineMan::PolyHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                       const TpolyXyValues& poly) {
  if (poly.empty() || poly[0].empty()) return missedByNothing();
  double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  bounds(px1, py1, px2, py2, poly);
  lastx = (px1 + px2) / 2;
  lasty = (py1 + py2) / 2;
  if (!startHitTest(xy, {minx, miny}, {maxx, maxy}, {px1, py1}, {px2, py2})) return false;
  if (xy.empty() || xy[0].empty()) return false;
  bool hitFound = false;
  TlineMan& global = theLineMan();
  if (isPoint(obtype)) {
    hitFound = global.inPolygon(xy[0][0].x, xy[0][0].y, poly);
    if (hitFound) hitAtPoint(*fhit, xy[0][0]);
  } else if (isLine(obtype) || isPolygon(obtype)) {
    size_t rings = isLine(obtype) ? 1 : xy.size();
    for (size_t i = 0; i < rings && !hitFound; ++i) {
      const Txyvalues& ring = xy[i];
      if (ring.empty()) continue;
      if (global.inPolygon(ring[0].x, ring[0].y, poly) || polyIntersect->intersects(ring, poly)) {
        // a ring met by the probe's area records its ring only: the hit type stays 0
        fhit->loop = static_cast<int32_t>(i);
        hitFound = true;
      }
    }
    if (!hitFound && isPolygon(obtype)) hitFound = interiorHit(*this, poly[0][0].x, poly[0][0].y, xy, lastx, lasty);
  }
  if (hitFound) finishHit(xy, obtype);
  return hitFound;
}

bool TlineMan::LineHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx, double maxy,
                       const Txyvalues& linexy, double snap) {
  if (linexy.empty()) return missedByNothing();
  double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  bounds(px1, py1, px2, py2, linexy);
  lastx = (px1 + px2) / 2;
  lasty = (py1 + py2) / 2;
  if (!startHitTest(xy, {minx, miny}, {maxx, maxy}, {px1, py1}, {px2, py2})) return false;
  if (xy.empty() || xy[0].empty()) return false;
  bool hitFound = false;
  if (isPoint(obtype)) {
    int32_t vertex = 0;
    double u = 0;
    // only the result: the record keeps hit type 0
    hitFound = PointOnLine(xy[0][0].x, xy[0][0].y, snap, linexy, vertex, u);
  } else if (isLine(obtype)) {
    hitFound = linescross(linexy, xy[0]) || (snap > 0 && DistanceLessThan(linexy, xy[0], snap));
  } else if (obtype == obPolygon) {
    TlineMan& global = theLineMan();
    if (global.inPolygon(linexy[0].x, linexy[0].y, xy)) {
      if (&global != this) fhit->assign(global.hit());
      fhit->hittype = hittest_inside;
      hitFound = true;
    }
    for (size_t i = 0; i < xy.size() && !hitFound; ++i) {
      if (linescross(linexy, xy[i])) hitFound = true;
    }
    if (!hitFound && snap != 0) {
      for (size_t i = 0; i < xy.size() && !hitFound; ++i) {
        if (DistanceLessThan(linexy, xy[i], snap)) hitFound = true;
      }
    } else if (!hitFound && linexy.size() >= 2) {   // a one-point probe has no first segment
      double mx = (linexy[0].x + linexy[1].x) / 2, my = (linexy[0].y + linexy[1].y) / 2;
      if (global.inPolygon(mx, my, xy)) {
        if (&global != this) fhit->assign(global.hit());
        fhit->hittype = hittest_inside;
        hitFound = true;
      }
    }
  }
  if (hitFound) finishHit(xy, obtype);
  return hitFound;
}
