// Box tests: how a segment, a polyline, a ray from a point or a polygon relates to an
// axis-aligned rectangle, and the clipping of a polygon's rings to it.
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <cmath>
#include <numbers>

namespace {
// the box's edges in the order they are tested: left, right, bottom, top
struct Edge {
  double x3, y3, x4, y4;
};
void boxEdges(const Tbox& b, Edge (&e)[4]) {
  e[0] = {b.minx, b.miny, b.minx, b.maxy};
  e[1] = {b.maxx, b.miny, b.maxx, b.maxy};
  e[2] = {b.minx, b.miny, b.maxx, b.miny};
  e[3] = {b.minx, b.maxy, b.maxx, b.maxy};
}

// the crossing of the segments p1-p2 and p3-p4 without the procedure context: the inner
// loops call it
bool crossSegments(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4, double& ua, double& ub) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
  double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  // a determinant that overflowed to infinity would put both positions at 0 and report a
  // crossing at the very start of two segments that never meet: no crossing, as for parallels
  if (d == 0 || !std::isfinite(d)) return false;
  ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
  ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / d;
  return 0 <= ua && ua <= 1 && 0 <= ub && ub <= 1;
}
}  // namespace

bool Tbox::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double& ua, double& ub) {
  setproc("linesCross");
  bool r = crossSegments({x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, ua, ub);
  setproc("");
  return r;
}

bool Tbox::lineintersects(double x1, double y1, double x2, double y2) {
  setproc("LineIntersects");
  isOutside = true;
  if (!Ttrig::BoxesOverlap(minx + snap, miny + snap, maxx - snap, maxy - snap, std::min(x1, x2), std::min(y1, y2),
                           std::max(x1, x2), std::max(y1, y2))) {
    setproc("");
    return false;
  }
  minu = 1;
  maxu = 0;
  isOutside = false;
  minfound = maxfound = false;
  Edge edges[4];
  boxEdges(*this, edges);
  bool found = false;
  for (const Edge& e : edges) {
    double ua, ub;
    if (!crossSegments({x1, y1}, {x2, y2}, {e.x3, e.y3}, {e.x4, e.y4}, ua, ub)) continue;
    found = true;
    if (ua <= minu) {
      minu = ua;
      minfound = true;
    }
    if (ua >= maxu) {
      maxu = ua;
      maxfound = true;
    }
  }
  if (!found) isOutside = !inside(x1, y1);
  setproc("");
  return found;
}

bool Tbox::lineintersects(const Txyvalues& xy) {
  if (xy.size() < 2) {
    isOutside = true;
    return false;
  }
  bool allOutside = true;
  for (size_t i = 0; i + 1 < xy.size(); ++i) {
    bool crossed = lineintersects(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    allOutside = allOutside && isOutside;
    if (crossed) {
      isOutside = allOutside;
      return true;
    }
  }
  isOutside = allOutside;
  return false;
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u, int32_t ellipseSteps) {
  u.clear();
  cutXY.clear();
  // a line of fewer than two points has no first segment whose midpoint could be tested:
  // nothing crosses and it lies outside
  if (xy.size() < 2) {
    isOutside = true;
    return false;
  }
  std::vector<Edge> edges;
  if (ellipseSteps > 0) {
    double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2, rx = (maxx - minx) / 2, ry = (maxy - miny) / 2;
    xyrec previous{cx, cy + ry};
    for (int32_t k = 1; k <= ellipseSteps; ++k) {
      double b = k * 2 * std::numbers::pi / ellipseSteps;
      xyrec p{cx + rx * std::sin(b), cy + ry * std::cos(b)};
      if (k == ellipseSteps) p = xyrec{cx, cy + ry};
      edges.push_back(Edge{previous.x, previous.y, p.x, p.y});
      previous = p;
    }
  } else {
    Edge e[4];
    boxEdges(*this, e);
    edges.assign(e, e + 4);
  }
  for (size_t n = 0; n + 1 < xy.size(); ++n) {
    for (const Edge& e : edges) {
      double ua, ub;
      if (!crossSegments(xy[n], xy[n + 1], {e.x3, e.y3}, {e.x4, e.y4}, ua, ub)) continue;
      // a crossing at the very start of a segment belongs to the segment before
      if (!(ua > 0)) continue;
      double position = n + ua;
      size_t at = 0;
      while (at < u.size() && u[at] <= position) ++at;
      if (!(at > 0 && u[at - 1] == position)) u.insert(u.begin() + at, position);
      cutXY.push_back(xyrec{e.x3 + ub * (e.x4 - e.x3), e.y3 + ub * (e.y4 - e.y3)});
    }
  }
  if (!u.empty()) {
    isOutside = false;
    return true;
  }
  isOutside = !inside((xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2);
  return false;
}

bool Tbox::radialIntersects(double x, double y, double& cutX, double& cutY) {
  setproc("RadialIntersects");
  if (inside(x, y)) {
    setproc("");
    return false;
  }
  double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2;
  Edge edges[4];
  boxEdges(*this, edges);
  for (const Edge& e : edges) {
    double ua, ub;
    if (!crossSegments({x, y}, {cx, cy}, {e.x3, e.y3}, {e.x4, e.y4}, ua, ub)) continue;
    cutX = x + ua * (cx - x);
    cutY = y + ua * (cy - y);
    break;
  }
  setproc("");
  return true;
}

bool Tbox::PolygonIntersects(double left, double bottom, double right, double top, const Txyvalues& xy,
                             bool isLine) {
  cutfound = false;
  if (minx <= left && miny <= bottom && maxx >= right && maxy >= top) return true;
  TlineMan& lm = theLineMan();
  if (!isLine && lm.inLoop((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
  cutfound = lineintersects(xy, cutU);
  return cutfound;
}

bool Tbox::PolygonIntersects(double left, double bottom, double right, double top, const TpolyXyValues& xy,
                             bool isLine) {
  cutfound = false;
  if (minx <= left && miny <= bottom && maxx >= right && maxy >= top) return true;
  TlineMan& lm = theLineMan();
  if (!isLine && lm.inPolygon((minx + maxx) / 2, (miny + maxy) / 2, xy)) return true;
  for (const auto& ring : xy)
    if (lineintersects(ring)) return true;
  return false;
}

bool Tbox::PolygonIntersects(const TpolyXyValues& xy, bool isLine) {
  double left = 0, bottom = 0, right = 0, top = 0;
  theLineMan().bounds(left, bottom, right, top, xy);
  return PolygonIntersects(left, bottom, right, top, xy, isLine);
}

// The crossings with the box are put into each ring, walking it backwards so that the
// inserted points stay out of the walk, and the points outside are then pulled onto the box
// along their lines to its centre. A ring without a point inside the box goes.
bool Tbox::clipPolygon(TpolyXyValues& xy, double left, double bottom, double right, double top) {
  if (minx <= left && miny <= bottom && maxx >= right && maxy >= top) return false;
  setproc("clipPolygon");
  for (size_t r = xy.size(); r-- > 0;) {
    Txyvalues& ring = xy[r];
    bool allOut = true, cut = false;
    for (size_t i = ring.size(); i-- > 1;) {
      if (allOut && inside(ring[i].x, ring[i].y)) allOut = false;
      const xyrec p = ring[i - 1], q = ring[i];
      if (!lineintersects(p.x, p.y, q.x, q.y)) continue;
      auto at = [&p, &q](double u) { return xyrec{p.x + u * (q.x - p.x), p.y + u * (q.y - p.y)}; };
      if (minu < maxu) {
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i), at(maxu));
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i), at(minu));
      } else {
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i), at(minu));
      }
      cut = true;
    }
    if (allOut) {
      // without its outer ring the polygon goes
      if (r == 0) {
        xy.clear();
        break;
      }
      xy.erase(xy.begin() + static_cast<std::ptrdiff_t>(r));
      continue;
    }
    if (!cut) continue;
    for (size_t k = ring.size(); k-- > 0;) {
      double cutX = ring[k].x, cutY = ring[k].y;
      if (radialIntersects(ring[k].x, ring[k].y, cutX, cutY)) ring[k] = xyrec{cutX, cutY};
    }
  }
  setproc("");
  return true;
}
