// Inside tests: whether a point lies inside a ring, inside a polygon with holes or on a
// ring's boundary, and which ring of a set holds it.
#include "geometry/r_Geom.h"

#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"

#include <cmath>

namespace {
// the clockwise ring of least area for which holds() answers true, or -1
template <class Holds>
int32_t smallestRing(TlineMan& lm, const TpolyXyValues& xy, Holds holds) {
  int32_t best = -1;
  double bestArea = 0;
  for (size_t i = 0; i < xy.size(); ++i) {
    double a = lm.area(xy[i]);
    if (!(a > 0) || !holds(xy[i])) continue;
    if (best < 0 || a < bestArea) {
      best = static_cast<int32_t>(i);
      bestArea = a;
    }
  }
  return best;
}
}  // namespace

bool TlineMan::inLoop(double x, double y, const Txyvalues& xy) const {
  if (xy.size() < 2) return false;
  const double eq = trig->equality;
  int above = 0;
  for (size_t n = 0; n + 1 < xy.size(); ++n) {
    double x1 = xy[n].x, y1 = xy[n].y, x2 = xy[n + 1].x, y2 = xy[n + 1].y;
    if (x1 == x2) {
      // a vertical edge only tells whether the point lies on it
      if (x1 == x && std::min(y1, y2) <= y && y < std::max(y1, y2)) return false;
      continue;
    }
    // each edge takes its western end and not its eastern one, whichever way it runs, so
    // the two edges at a corner straight above or below the point count alike
    if (!((x1 <= x && x < x2) || (x2 <= x && x < x1))) continue;
    double yc = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    if (yc - y > eq)
      ++above;
    else if (std::fabs(yc - y) <= eq)
      return false;
  }
  return (above & 1) != 0;
}

bool TlineMan::inLoop(int32_t x, int32_t y, const Tpoints& xy) const {
  int count = 0;
  const size_t n = xy.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    double x1 = xy[i].x, y1 = xy[i].y, x2 = xy[i + 1].x, y2 = xy[i + 1].y;
    if (x1 == x2) continue;
    if (!((x1 <= x && x < x2) || (x2 <= x && x < x1))) continue;
    double f = (x - x1) / (x2 - x1);
    double e = y1 + (y2 - y1) * f;
    // a crossing at the very end of the ring's last edge is its first vertex's
    if (f == 1 && i + 2 == n) continue;
    if (e > y) ++count;
  }
  return (count & 1) != 0;
}

// A compartment may hold several outer rings (parts apart, or an island in a hole), each
// with its holes: a point is inside when an odd number of the rings hold it, as the map fills
// them, so that a point in any part is inside and one in a hole is not. Ring 0 with holes in
// it alone answers as "in ring 0 and in none of the holes".
bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy) {
  bool r = false;
  for (const Txyvalues& ring : xy)
    if (inLoop(x, y, ring)) r = !r;
  if (r) fhit->hittype = hittest_inside;
  return r;
}

bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny, double maxx,
                         double maxy) {
  if (!Ttrig::inBox(x, y, minx, miny, maxx, maxy)) return false;
  return inPolygon(x, y, xy);
}

int32_t TlineMan::inPolygon(double x, double y, const TpolyPolyXYvalues& xy) {
  for (size_t i = 0; i < xy.size(); ++i)
    if (inPolygon(x, y, xy[i])) return static_cast<int32_t>(i);
  return -1;
}

bool TlineMan::inLoops(double x, double y, const TpolyXyValues& xy) {
  int count = 0;
  for (const auto& ring : xy) count += inLoop(x, y, ring) ? 1 : 0;
  bool r = (count & 1) != 0;
  if (r) fhit->hittype = hittest_inside;
  return r;
}

int32_t TlineMan::inHole(double x, double y, const TpolyXyValues& xy) const {
  for (size_t i = 1; i < xy.size(); ++i)
    if (inLoop(x, y, xy[i])) return static_cast<int32_t>(i);
  return -1;
}

int32_t TlineMan::inWhichLoop(double x, double y, const TpolyXyValues& xy) {
  return smallestRing(*this, xy, [&](const Txyvalues& ring) { return inLoop(x, y, ring); });
}

bool TlineMan::inOrOnLoop(double x, double y, double snap, const Txyvalues& xy) {
  Thitrec& h = *fhit;
  h.hittype = 0;
  h.vertex = 0;
  if (xy.empty()) return false;
  if (xy.size() == 1) {
    if (Ttrig::getdistance(x, y, xy[0].x, xy[0].y) <= snap) {
      h.hittype = 32;
      return true;
    }
    return false;
  }
  // every comparison within snap below uses the shared tolerance, put back at the end
  const double savedEquality = trig->equality;
  trig->equality = snap;
  const int32_t last = static_cast<int32_t>(xy.size()) - 1;
  const bool isClosed = xy[0] == xy[last];
  int crossings = 0;
  double areaSum = 0;
  bool hitFound = false;
  double u = 0;
  for (int32_t n = 0; n < last; ++n) {
    if (!isClosed && hitFound) continue;
    double x1 = xy[n].x, y1 = xy[n].y, x2 = xy[n + 1].x, y2 = xy[n + 1].y;
    areaSum += (x2 - x1) * (y1 + y2) / 2;
    if (hitFound) continue;
    if ((x1 <= x && x < x2) || (x2 <= x && x < x1)) {
      u = (x - x1) / (x2 - x1);
      double y0 = y1 + (y2 - y1) * u;
      if (y > y0) ++crossings;
      if (trig->equal(y1, y) && trig->equal(y2, y)) h.hittype = 2;
    }
    if ((y1 <= y && y < y2) || (y2 <= y && y < y1)) {
      u = ((x - x1) * (x2 - x1) + (y - y1) * (y2 - y1)) / ((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
      double fx = x1 + u * (x2 - x1), fy = y1 + u * (y2 - y1);
      if (trig->equal(fx, x) && trig->equal(fy, y)) {
        h.hittype = 2;
        x = fx;
        y = fy;
      }
    }
    if (h.hittype == 2) {
      hitFound = true;
      h.x = x;
      h.y = y;
      h.vertex = n;
      h.u = u;
      if (trig->equal(x, x1) && trig->equal(y, y1)) {
        h.x = x1;
        h.y = y1;
        h.u = 0;
        h.hittype += 4;
        if (n == 0) h.hittype += 8;
      } else if (trig->equal(x, x2) && trig->equal(y, y2)) {
        int32_t index = (isClosed && n + 1 == last) ? 0 : n + 1;
        h.vertex = index;
        h.x = xy[index].x;
        h.y = xy[index].y;
        h.u = 0;
        h.hittype += 4;
        if (index == last) h.hittype += 16;
        if (index == 0) h.hittype += 8;
      }
    }
  }
  if (isClosed && (crossings & 1)) h.hittype += 1;
  trig->equality = savedEquality;
  fclockwise = areaSum >= 0;
  farea = areaSum;
  return h.hittype != 0;
}

int32_t TlineMan::inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy) {
  return smallestRing(*this, xy, [&](const Txyvalues& ring) { return inOrOnLoop(x, y, snap, ring); });
}

bool TlineMan::inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy) {
  Thitrec& h = *fhit;
  h.loop = 0;
  h.hittype = 0;
  h.x = x;
  h.y = y;
  if (xy.empty()) return false;
  bool haveKept = false;
  double kept = 0;
  for (size_t i = 0; i < xy.size(); ++i) {
    if (!inOrOnLoop(x, y, snap, xy[i])) continue;
    // the hit record names the last ring found holding the point, on its boundary or inside
    h.loop = static_cast<int32_t>(i);
    if (h.hittype & (2 | 32)) return true;
    if ((h.hittype & 1) && (!haveKept || std::fabs(farea) < std::fabs(kept))) {
      kept = farea;
      haveKept = true;
    }
  }
  // inside when the smallest ring holding the point is an outer ring
  h.hittype = 1;
  return haveKept && kept > 0;
}

int32_t TlineMan::closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const {
  if (xy.size() < 2) return 0;
  int32_t best = 0;
  double bestDistance = 0;
  for (size_t i = 0; i < xy.size(); ++i) {
    double d = DistanceTo(x, y, xy[i]);
    if (i == 0 || d < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = d;
    }
  }
  return best;
}
