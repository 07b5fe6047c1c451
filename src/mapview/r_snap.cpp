#include "mapview/r_snap.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_util.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {
bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2) {
  return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}
}  // namespace

bool segmentCrossing(const xyrec& a1, const xyrec& a2, const xyrec& b1, const xyrec& b2, double& t, double& s) {
  const double ax1 = a1.x, ay1 = a1.y, ax2 = a2.x, ay2 = a2.y, bx1 = b1.x, by1 = b1.y, bx2 = b2.x, by2 = b2.y;
  const double rx = ax2 - ax1, ry = ay2 - ay1, sx = bx2 - bx1, sy = by2 - by1;
  const double den = rx * sy - ry * sx;
  if (den == 0) return false;
  const double qx = bx1 - ax1, qy = by1 - ay1;
  t = (qx * sy - qy * sx) / den;
  s = (qx * ry - qy * rx) / den;
  return s >= 0 && s <= 1;
}

bool TsnapPoly::crossing(const TpolyXyValues* own, double x1, double y1, double x2, double y2, bool isMove) const {
  const double hi = isMove ? 0.999 : 1.001;
  const double mx1 = std::min(x1, x2), mx2 = std::max(x1, x2), my1 = std::min(y1, y2), my2 = std::max(y1, y2);
  TlineMan& lm = theLineMan();
  // the crossing's place along the move is the line manager's first position
  // a move of one of a's vertices that crosses an edge of a's own rings
  auto crossingA = [&](const TpolyXyValues& rings) {
    for (const Txyvalues& r : rings)
      for (size_t i = 0; i + 1 < r.size(); ++i)
        if (lm.linesCross({x1, y1}, {x2, y2}, r[i], r[i + 1]) && lm.u1 > 0.001 && lm.u1 < 0.999) return true;
    return false;
  };
  for (const linkrec& e : edges) {
    if (!boxesMeet(mx1, my1, mx2, my2, std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2),
                   std::max(e.y1, e.y2)))
      continue;
    if (lm.linesCross(x1, y1, x2, y2, e.x1, e.y1, e.x2, e.y2) && lm.u1 > 0.001 && lm.u1 <= hi) return true;
  }
  return isMove && own && crossingA(*own);
}

void TsnapPoly::insertNodes(Tgob& a, int loop, Txyzvalues& xyu) {
  Txyvalues& ring = a.xy[static_cast<size_t>(loop)];
  Tutil lists;
  for (size_t k = xyu.size(); k-- > 0;) {
    const xyzrec& r = xyu[k];
    const double whole = std::floor(r.z);
    if (r.z != whole) {
      // after vertex trunc(z); at or beyond the last vertex the point is appended
      lists.insert(ring, static_cast<int>(std::min(whole, static_cast<double>(ring.size()))), r.x, r.y);
    } else if (whole < static_cast<double>(ring.size())) {
      const size_t v = static_cast<size_t>(whole);
      ring[v] = xyrec{r.x, r.y};
      // the closing copy follows the first vertex, keeping the ring closed
      if (v == 0) ring.back() = ring[0];
    }
  }
}

bool TsnapPoly::doSnap(TgobArray& g, int a, int b, double snap) {
  found = false;
  edges.clear();
  Tgob* ga = g.getItem(a);
  Tgob* gb = g.getItem(b);
  if (!ga || !gb) return false;
  const double wx1 = std::max(ga->x1, gb->x1) - snap, wy1 = std::max(ga->y1, gb->y1) - snap;
  const double wx2 = std::min(ga->x2, gb->x2) + snap, wy2 = std::min(ga->y2, gb->y2) + snap;
  edges.reserve(1000);
  for (int i = 0; i < g.getcount(); ++i) {
    if (i == a) continue;
    Tgob* o = g.getItem(i);
    if (!o || !boxesMeet(o->x1, o->y1, o->x2, o->y2, wx1, wy1, wx2, wy2)) continue;
    for (const Txyvalues& r : o->xy)
      for (size_t k = 0; k + 1 < r.size(); ++k) {
        if (edges.size() == edges.capacity()) edges.reserve(edges.size() + 1000);
        edges.push_back(linkrec{r[k].x, r[k].y, r[k + 1].x, r[k + 1].y});
      }
  }
  edges.shrink_to_fit();
  TlineMan& lm = theLineMan();
  Tutil lists;
  const TpolyXyValues& bx = gb->xy;
  // b's vertices that already lie on a's edges become vertices of a
  for (size_t r = 0; r < ga->xy.size(); ++r) {
    Txyzvalues list;
    for (const Txyvalues& br : bx)
      for (size_t k = 0; k + 1 < br.size(); ++k) {
        int32_t vertex = 0;
        double u = 0;
        if (lm.PointOnLine(br[k].x, br[k].y, ga->xy[r], vertex, u)) lists.addSorted(list, br[k].x, br[k].y, vertex + u);
      }
    if (!list.empty()) {
      insertNodes(*ga, static_cast<int>(r), list);
      lm.eliminateDuplicates(ga->xy[r]);
    }
  }
  // (x, y) within limit of ring of the object: the limit takes the distance, the nearest point
  // and its position along the ring are given
  auto isClose = [&lm](const Tgob& o, const Txyvalues& ring, double& limit, double x, double y, double& pos,
                       double& xc, double& yc) {
    if (x < o.x1 - limit || x > o.x2 + limit || y < o.y1 - limit || y > o.y2 + limit) return false;
    const double d = lm.DistanceTo(x, y, ring, pos, xc, yc);
    if (d > limit) return false;
    limit = d;
    return true;
  };
  for (size_t r = 0; r < ga->xy.size(); ++r) {
    Txyzvalues moves;
    const Txyvalues ring = ga->xy[r];
    for (size_t v = 0; v < ring.size(); ++v) {
      const double x = ring[v].x, y = ring[v].y;
      // the limit runs on over b's rings, so the vertex goes to the nearest of them; sent to
      // a farther part of b, the vertex would drag a's edges over the nearer part
      double limit = snap, tx = 0, ty = 0;
      bool close = false;
      for (const Txyvalues& br : bx) {
        double pos = 0, xc = 0, yc = 0;
        if (isClose(*gb, br, limit, x, y, pos, xc, yc)) {
          tx = xc;
          ty = yc;
          close = true;
        }
      }
      if (close && limit > 0 && !crossing(&ga->xy, x, y, tx, ty, true)) {
        lists.addSorted(moves, tx, ty, static_cast<double>(v));
        found = true;
      }
    }
    if (!moves.empty()) {
      insertNodes(*ga, static_cast<int>(r), moves);
      lm.eliminateSpikes(ga->xy[r]);
    }
    Txyzvalues inserts;
    const Txyvalues now = ga->xy[r];
    for (const Txyvalues& br : bx)
      for (size_t k = 0; k + 1 < br.size(); ++k) {
        const double x = br[k].x, y = br[k].y;
        double limit = snap, pos = 0, xc = 0, yc = 0;
        if (!isClose(*ga, now, limit, x, y, pos, xc, yc)) continue;
        const double f = pos - std::floor(pos);
        if (limit > 0 && f > 0.001 && f < 0.999 && !crossing(nullptr, x, y, xc, yc, false)) {
          lists.addSorted(inserts, x, y, pos);
          found = true;
        }
      }
    if (!inserts.empty()) {
      insertNodes(*ga, static_cast<int>(r), inserts);
      lm.eliminateDuplicates(ga->xy[r]);
    }
  }
  // a's cached area and box would otherwise still describe the shape before the snap
  if (found) {
    ga->farea = 0;
    ga->updateBounds();
  }
  return found;
}
