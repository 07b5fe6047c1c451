// Segment crossings: whether two segments cross, where and in which way, and the crossings
// of a segment with a line and of two lines.
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <cmath>

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                          int32_t& status) {
  status = 0;
  if (!assumeBounds && !Ttrig::ExtentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) return false;
  u1 = 0;
  u2 = 0;
  // segments that share an endpoint do not cross
  if (x1 == x3 && y1 == y3) {
    status = 256;
    u1 = 0, u2 = 0, fxc = x1, fyc = y1;
  }
  if (x1 == x4 && y1 == y4) {
    status = 512;
    u1 = 0, u2 = 1, fxc = x1, fyc = y1;
  }
  if (x2 == x3 && y2 == y3) {
    status = 1024;
    u1 = 1, u2 = 0, fxc = x2, fyc = y2;
  }
  if (x2 == x4 && y2 == y4) {
    status = 2048;
    u1 = 1, u2 = 1, fxc = x2, fyc = y2;
  }
  if (status != 0) return false;
  const double eq = trig->equality;
  double a = x2 - x1, b = y2 - y1, c = x4 - x3, d = y4 - y3;
  double denom = d * a - c * b;
  // a denominator that overflowed or is no number: the test cannot be carried out
  if (!std::isfinite(denom)) return false;
  if (std::fabs(denom) < eq) {
    if (debug) yo("a1");
    double len1 = Ttrig::getdistance(a, b);
    if (len1 < eq) return false;
    double fu, side;
    side = DistanceToInfiniteLine(x3, y3, x1, y1, x2, y2, fu, fxc, fyc);
    if (side / len1 >= 0.001) {
      status |= 1;
      return false;
    }
    if (debug) yo("a2");
    status |= 2;
    if (x1 == x2) {
      u1 = (y3 - y1) / b;
      u2 = (y4 - y1) / b;
    } else {
      u1 = (x3 - x1) / a;
      u2 = (x4 - x1) / a;
    }
    if (0 < u1 && u1 < 1) status |= 4;
    if (0 < u2 && u2 < 1) status |= 8;
    // a second segment without length has no positions along it: no overlap can be measured
    if (c == 0 && d == 0) return false;
    double e, f;
    if (x3 == x4) {
      e = (y1 - y3) / d;
      f = (y2 - y3) / d;
    } else {
      e = (x1 - x3) / c;
      f = (x2 - x3) / c;
    }
    if (0 < e && e < 1) status |= 16;
    if (0 < f && f < 1) status |= 32;
    if (status & (16 | 32)) {
      u1 = e;
      u2 = f;
    }
    return status > 2;
  }
  u1 = (c * (y1 - y3) - d * (x1 - x3)) / denom;
  u2 = (a * (y1 - y3) - b * (x1 - x3)) / denom;
  if (debug) Numbers(u1, u2);
  if (!(-eq <= u1 && u1 <= 1 + eq && -eq <= u2 && u2 <= 1 + eq)) return false;
  if (0 < u1 && u1 < 1) status |= 64;
  if (0 < u2 && u2 < 1) status |= 128;
  fxc = x1 + u1 * a;
  fyc = y1 + u1 * b;
  return true;
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
  return linescross(x1, y1, x2, y2, xy, 0, static_cast<int32_t>(xy.size()) - 1);
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first,
                          int32_t last) {
  // a range reaching past the line is held to its vertices rather than read beyond them
  if (first < 0) first = 0;
  if (last > static_cast<int32_t>(xy.size()) - 1) last = static_cast<int32_t>(xy.size()) - 1;
  for (int32_t i = first; i < last; ++i) {
    if (linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, crossstatus)) {
      fxc = x1 + u1 * (x2 - x1);
      fyc = y1 + u1 * (y2 - y1);
      return true;
    }
  }
  return false;
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first,
                          int32_t last, bool /*wantClosest*/) {
  // as above: the range is held to the line's vertices
  if (first < 0) first = 0;
  if (last > static_cast<int32_t>(xy.size()) - 1) last = static_cast<int32_t>(xy.size()) - 1;
  bool found = false;
  double best = 0, bestU1 = 0, bestU2 = 0;
  int32_t bestStatus = 0;
  for (int32_t i = first; i < last; ++i) {
    if (!linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, crossstatus)) continue;
    double px = x1 + u1 * (x2 - x1), py = y1 + u1 * (y2 - y1);
    double d = Ttrig::getdistance(x1, y1, px, py);
    if (!found || d < best) {
      found = true;
      best = d;
      bestU1 = u1;
      bestU2 = u2;
      bestStatus = crossstatus;
    }
  }
  if (found) {
    u1 = bestU1;
    u2 = bestU2;
    crossstatus = bestStatus;
    fxc = x1 + u1 * (x2 - x1);
    fyc = y1 + u1 * (y2 - y1);
  }
  return found;
}

namespace {
// adds the crossing parameters of a segment with one line to u, carrying the last one seen
void collectCrossings(TlineMan& lm, double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u,
                      double& previous) {
  Tutil lists;
  for (size_t i = 0; i + 1 < xy.size(); ++i) {
    int32_t status;
    if (!lm.linesCross(x1, y1, x2, y2, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, status)) continue;
    // a crossing at a shared vertex is reported by both of its segments
    if (lm.u1 != previous) lists.addSorted(u, lm.u1, true);
    previous = lm.u1;
  }
}
}  // namespace

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u) {
  u.clear();
  double previous = -1;
  collectCrossings(*this, x1, y1, x2, y2, xy, u, previous);
  return !u.empty();
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, Tdlist& u) {
  u.clear();
  double previous = -1;
  for (const auto& ring : xy) collectCrossings(*this, x1, y1, x2, y2, ring, u, previous);
  return !u.empty();
}

bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b) {
  if (a.empty() || b.empty()) return false;
  double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  bounds(ax1, ay1, ax2, ay2, a);
  bounds(bx1, by1, bx2, by2, b);
  if (!Ttrig::BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return false;
  for (size_t n = 0; n + 1 < a.size(); ++n)
    if (linescross(a[n].x, a[n].y, a[n + 1].x, a[n + 1].y, b)) return true;
  return false;
}

bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb) {
  ca.clear();
  cb.clear();
  if (a.empty() || b.empty()) return false;
  double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  bounds(ax1, ay1, ax2, ay2, a);
  bounds(bx1, by1, bx2, by2, b);
  if (!Ttrig::BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return false;
  Tutil lists;
  // where a point of the overlap lies along the other line's segment, kept to 0 .. 1; taken
  // by projection so that an end lying before the segment's start counts as its start
  auto along = [](const xyrec& p, const xyrec& s, const xyrec& e) {
    double dx = e.x - s.x, dy = e.y - s.y;
    double len2 = dx * dx + dy * dy;
    if (len2 == 0) return 0.0;
    double f = ((p.x - s.x) * dx + (p.y - s.y) * dy) / len2;
    return f < 0 ? 0.0 : f > 1 ? 1.0 : f;
  };
  for (size_t n = 0; n + 1 < a.size(); ++n) {
    for (size_t i = 0; i + 1 < b.size(); ++i) {
      int32_t status;
      if (!linesCross(a[n].x, a[n].y, a[n + 1].x, a[n + 1].y, b[i].x, b[i].y, b[i + 1].x, b[i + 1].y, status))
        continue;
      if (status & 2) {
        lists.addSorted(ca, n + along(b[i], a[n], a[n + 1]), true, false);
        lists.addSorted(ca, n + along(b[i + 1], a[n], a[n + 1]), true, false);
        lists.addSorted(cb, i + along(a[n], b[i], b[i + 1]), true, false);
        lists.addSorted(cb, i + along(a[n + 1], b[i], b[i + 1]), true, false);
      } else {
        lists.addSorted(ca, n + u1, true, false);
        lists.addSorted(cb, i + u2, true, false);
      }
    }
  }
  return !ca.empty();
}
