// Distances and points on lines: how far a point lies from a line, a segment or an infinite
// line, the nearest point and its position, point-on-line tests within a snap distance with
// corner snapping, vertex insertion and the closest approach of two lines.
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <cmath>

namespace {
constexpr double farAway = 2147483647.0;   // the starting distance of open searches

// Keeps a position within 0 to count - 1, the index of the last vertex, and gives 0 for an empty
// line. With four points, 3.2 becomes 3.
double clampPosition(double u, size_t count) {
  double last = count > 0 ? static_cast<double>(count - 1) : 0;
  return u < 0 ? 0 : u > last ? last : u;
}

// Where the foot of the perpendicular from (x, y) falls on the line from (x1, y1) along
// (dx, dy), as a fraction of that step; false, and u 0, when the step has no length.
bool footOnLine(double x, double y, double x1, double y1, double dx, double dy, double& u) {
  double len2 = dx * dx + dy * dy;
  if (len2 == 0) {
    u = 0;
    return false;
  }
  // The dot product over the squared length needs no square root. For the point (3, 4) and a step
  // of (10, 0) from the origin it is 30 / 100 = 0.3. It is not clamped, so feet before the start
  // are negative and feet past the end exceed 1.
  u = ((x - x1) * dx + (y - y1) * dy) / len2;
  return true;
}
}  // namespace

// ---------------------------------------------------------------- a point and a straight line

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                        double& xc, double& yc, bool& rightofline) {
  double dx = x2 - x1, dy = y2 - y1;
  // The sign of this cross product tells the side. For the line (0, 0) to (10, 0) and the point
  // (5, -1) it is -10, so with y pointing up the point counts as right of the direction of travel.
  double c = (y - y1) * dx - (x - x1) * dy;
  rightofline = c < 0;
  footOnLine(x, y, x1, y1, dx, dy, u);
  xc = x1 + dx * u;
  yc = y1 + dy * u;
  if (c == 0) return 0;
  return Ttrig::getdistance(x, y, xc, yc);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                        double& xc, double& yc) {
  bool right;
  return DistanceToInfiniteLine(x, y, x1, y1, x2, y2, u, xc, yc, right);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double z, double x1, double y1, double z1, double x2,
                                        double y2, double z2, double& u, double& xc, double& yc, double& zc) {
  double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  double len2 = dx * dx + dy * dy + dz * dz;
  u = len2 == 0 ? 0 : ((x - x1) * dx + (y - y1) * dy + (z - z1) * dz) / len2;
  xc = x1 + dx * u;
  yc = y1 + dy * u;
  zc = z1 + dz * u;
  return Ttrig::getdistance(x, y, z, xc, yc, zc);
}

bool TlineMan::PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double snap,
                                   double& u) {
  double dx = x2 - x1, dy = y2 - y1;
  // When the step has no length, fxc, fyc and fvc keep their earlier values. Otherwise they are
  // set even if the point turns out to be farther away than snap.
  if (!footOnLine(x, y, x1, y1, dx, dy, u)) return false;
  fxc = x1 + dx * u;
  fyc = y1 + dy * u;
  fvc = Ttrig::getdistance(x, y, fxc, fyc);
  return fvc <= snap;
}

double TlineMan::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                            double& yc) {
  double d = Ttrig::DistanceTo(x, y, x1, y1, x2, y2, u, xc, yc);
  // Callers add u to a segment index, so a value outside 0 to 1 would name a position on another
  // segment. Only u is limited here; xc, yc and the distance stay as Ttrig::DistanceTo set them.
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  return d;
}

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double snap, double& u) {
  // The segment's box, widened by snap, rejects distant points before any division. On this way
  // out u is not written, so callers may read it only after a true result.
  if (!Ttrig::inBox(x, y, std::min(x1, x2) - snap, std::min(y1, y2) - snap, std::max(x1, x2) + snap,
                    std::max(y1, y2) + snap))
    return false;
  double dx = x2 - x1, dy = y2 - y1;
  if (!footOnLine(x, y, x1, y1, dx, dy, u)) return false;
  if (u < 0 || u > 1) {
    // Without corner snapping a foot beyond either end is a miss, however near the end is. With it
    // the end itself becomes the foot: for (0, 0) to (10, 0), the point (10.3, 0) and snap 0.5, u
    // goes from 1.03 to 1 and fvc becomes 0.3.
    if (!snaptocorners) return false;
    u = u < 0 ? 0 : 1;
  }
  fxc = x1 + u * dx;
  fyc = y1 + u * dy;
  fvc = Ttrig::getdistance(x, y, fxc, fyc);
  return fvc <= snap;
}

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double& u) {
  return PointOnLine(x, y, x1, y1, x2, y2, trig->equality, u);
}

// ---------------------------------------------------------------- a point and a line

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc,
                                double& d) const {
  bool found = false;
  // d is both limit and result: each hit shrinks it, so later segments must beat the nearest so
  // far. A d of 0 or less ends the search, since nothing can be nearer.
  for (size_t i = 0; i + 1 < xy.size() && d > 0; ++i) {
    const xyrec &p = xy[i], &q = xy[i + 1];
    if (i > 0 && !Ttrig::ExtentsIntersect(p.x, p.y, q.x, q.y, x - d, y - d, x + d, y + d)) continue;
    double f, nx, ny;
    double dist = DistanceTo(x, y, p.x, p.y, q.x, q.y, f, nx, ny);
    if (dist < d) {
      d = dist;
      // The whole part is the segment and the rest the fraction along it: a quarter of the way
      // along segment 2 is 2.25. The end of one segment and the start of the next give the same
      // number.
      u = static_cast<double>(i) + f;
      xc = nx;
      yc = ny;
      found = true;
    }
  }
  // The clamp reads u even when nothing was found, so callers must pass in an initialised value.
  u = clampPosition(u, xy.size());
  return found;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc, double& yc) const {
  double d = farAway;
  DistanceLessThan(x, y, xy, u, xc, yc, d);
  return d;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy) const {
  double u = 0, xc = 0, yc = 0;
  return DistanceTo(x, y, xy, u, xc, yc);
}

bool TlineMan::DistanceLessThan(double x, double y, std::span<const xyrec> xy, double d) const {
  if (xy.empty()) return false;
  if (xy.size() == 1) return Ttrig::getdistance(x, y, xy[0].x, xy[0].y) < d;
  for (size_t i = 0; i + 1 < xy.size(); ++i)
    if (trig->DistanceLessThan(x, y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, d)) return true;
  return false;
}

// With corner snapping, vertices come before segments: each is tested as n passes it, and a
// segment is tried only while nothing is found. After a hit, the loop goes on only to let a vertex
// at the same distance or nearer take over, unless findfirst ends it. The hit is gathered in
// locals and copied to fxc, fyc and fvc at the end.
bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex, double& u,
                           bool findfirst) {
  double d = snap;
  bool found = false;
  double cx = 0, cy = 0;
  const int32_t count = static_cast<int32_t>(xy.size());
  // snapping a fraction near a vertex onto it uses the snap given, not the distance found
  auto snapFraction = [&](int32_t n, double f) {
    if (!snaptocorners) return f;
    // The vertex test measures a circle and this one a square, so it can still catch a corner the
    // circle missed. With snap 1, a point 0.8 off the vertex in both x and y is 1.13 away, yet its
    // fraction becomes 0.
    if (0 < f && f < 0.5 && std::fabs(x - xy[n].x) <= snap && std::fabs(y - xy[n].y) <= snap) return 0.0;
    if (0.5 < f && f < 1 && std::fabs(x - xy[n + 1].x) <= snap && std::fabs(y - xy[n + 1].y) <= snap) return 1.0;
    return f;
  };
  for (int32_t n = 0; n + 1 < count && !(findfirst && found); ++n) {
    if (snaptocorners) {
      double dv = Ttrig::getdistance(x, y, xy[n].x, xy[n].y);
      if (dv <= d) {
        d = dv;
        found = true;
        vertex = n;
        u = 0;
        cx = xy[n].x;
        cy = xy[n].y;
        continue;
      }
      if (n == count - 2) {
        double dl = Ttrig::getdistance(x, y, xy[n + 1].x, xy[n + 1].y);
        if (dl <= d) {
          d = dl;
          found = true;
          vertex = n + 1;
          u = 0;
          cx = xy[n + 1].x;
          cy = xy[n + 1].y;
        }
      }
    }
    if (found || !(d > 0)) continue;
    double f;
    if (!PointOnLine(x, y, xy[n].x, xy[n].y, xy[n + 1].x, xy[n + 1].y, d, f)) continue;
    found = true;
    vertex = n;
    u = snapFraction(n, f);
    // A hit at the end of a segment is reported as the next vertex with u 0, so u stays below 1.
    // In a closed ring of five points, the end of segment 3 is vertex 4, which is written as
    // vertex 0.
    if (u == 1) {
      ++vertex;
      u = 0;
      if (vertex == count - 1 && xy[vertex] == xy[0]) vertex = 0;
    }
    d = fvc;
    cx = fxc;
    cy = fyc;
  }
  if (!found) {
    // Segment tests that missed may have left their own distance in fvc, so it is set back.
    fvc = snap;
    return false;
  }
  fxc = cx;
  fyc = cy;
  fvc = d;
  return true;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy) {
  int32_t vertex = 0;
  double u = 0;
  return PointOnLine(x, y, snap, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, const Txyvalues& xy, int32_t& vertex, double& u) {
  return PointOnLine(x, y, trig->equality, xy, vertex, u, true);
}

// Collects every hit in order along the line as vertex index, fraction and distance, then puts the
// closest into fxc, fyc and fvc. closest is written only when there is a hit.
bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud,
                           int32_t& closest) {
  vud.clear();
  try {
    const int32_t count = static_cast<int32_t>(xy.size());
    for (int32_t n = 0; n < count; ++n) {
      if (snaptocorners) {
        double dv = Ttrig::getdistance(x, y, xy[n].x, xy[n].y);
        if (dv <= snap) {
          vud.push_back(xyzrec{double(n), 0, dv});
          continue;
        }
      }
      if (n >= count - 1) continue;
      double f;
      if (!PointOnLine(x, y, xy[n].x, xy[n].y, xy[n + 1].x, xy[n + 1].y, snap, f)) continue;
      if (snaptocorners) {
        if (0 < f && f < 0.5 && std::fabs(x - xy[n].x) <= snap && std::fabs(y - xy[n].y) <= snap) f = 0;
        if (0.5 < f && f < 1 && std::fabs(x - xy[n + 1].x) <= snap && std::fabs(y - xy[n + 1].y) <= snap) f = 1;
      }
      // a fraction of 1 is left to the next vertex's own test
      if (f < 1) vud.push_back(xyzrec{double(n), f, fvc});
    }
  } catch (const std::exception&) {
    errmsg(this, "PointOnLine");
    return false;
  }
  if (vud.empty()) return false;
  closest = 0;
  for (size_t k = 1; k < vud.size(); ++k)
    if (vud[k].z < vud[closest].z) closest = static_cast<int32_t>(k);
  const xyzrec& best = vud[closest];
  int32_t i = static_cast<int32_t>(std::nearbyint(best.x));
  // Fraction 0 means the vertex itself. The last vertex has no i + 1 to read, so this case must
  // stay apart.
  if (best.y == 0) {
    fxc = xy[i].x;
    fyc = xy[i].y;
  } else {
    fxc = xy[i].x + best.y * (xy[i + 1].x - xy[i].x);
    fyc = xy[i].y + best.y * (xy[i + 1].y - xy[i].y);
  }
  fvc = best.z;
  return true;
}

// snap goes in as the search radius and comes out as the distance to the vertex found; without one
// it is unchanged and vertex is -1. At equal distances the later vertex wins.
bool TlineMan::PointOnVertex(double x, double y, double& snap, const Txyvalues& xy, int32_t& vertex) const {
  vertex = -1;
  for (size_t i = 0; i < xy.size(); ++i) {
    const xyrec& p = xy[i];
    if (!Ttrig::inBox(p.x, p.y, x - snap, y - snap, x + snap, y + snap)) continue;
    double d = Ttrig::getdistance(x, y, p.x, p.y);
    if (d <= snap) {
      snap = d;
      vertex = static_cast<int32_t>(i);
    }
  }
  return vertex >= 0;
}

// ---------------------------------------------------------------- a point and rings

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& rings, int32_t& loop, double& u, double& xc,
                                double& yc, double& d) const {
  // The search ends at the first ring nearer than d, so the outputs describe the closest approach
  // to that ring and later rings are not measured.
  for (size_t i = 0; i < rings.size(); ++i) {
    if (DistanceLessThan(x, y, rings[i], u, xc, yc, d)) {
      loop = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& rings, double d) const {
  for (const auto& ring : rings)
    if (DistanceLessThan(x, y, ring, d)) return true;
  return false;
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& rings, int32_t& loopIndex, double& u,
                            double& xc, double& yc) const {
  double best = farAway;
  for (size_t i = 0; i < rings.size() && best > 0; ++i) {
    double ru = 0, rx = 0, ry = 0;
    double d = DistanceTo(x, y, rings[i], ru, rx, ry);
    if (d < best) {
      best = d;
      loopIndex = static_cast<int32_t>(i);
      u = ru;
      xc = rx;
      yc = ry;
    }
  }
  return best;
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& rings) const {
  int32_t loop = 0;
  double u = 0, xc = 0, yc = 0;
  return DistanceTo(x, y, rings, loop, u, xc, yc);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& rings) {
  int32_t loop, vertex;
  double u;
  return PointOnLine(x, y, snap, rings, loop, vertex, u);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& rings, int32_t& loop,
                           int32_t& vertex, double& u) {
  for (size_t i = 0; i < rings.size(); ++i) {
    if (PointOnLine(x, y, snap, rings[i], vertex, u, true)) {
      loop = static_cast<int32_t>(i);
      return true;
    }
  }
  loop = static_cast<int32_t>(rings.size());
  return false;
}

bool TlineMan::insertVertex(double x, double y, double snap, TpolyXyValues& rings) {
  int32_t loop = 0, vertex = 0;
  double u = 0;
  // A u above 0 means a hit strictly inside a segment; a hit at an existing vertex has u 0 and
  // would only add a duplicate.
  if (!PointOnLine(x, y, snap, rings, loop, vertex, u) || !(u > 0)) return false;
  Tutil lists;
  // The point goes in with its own coordinates, not those of the foot on the segment, so the
  // outline may bend by up to snap.
  lists.insert(rings[loop], vertex, x, y);
  return true;
}

// ---------------------------------------------------------------- two lines

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                                double& ub, double& xb, double& yb, double& d) const {
  bool found = false;
  // each vertex of one line against the other line, then the other way round
  auto vertices = [&](const Txyvalues& from, const Txyvalues& to, double& uf, double& xf, double& yf, double& ut,
                      double& xt, double& yt) {
    // For lines that do not cross, the closest approach has a vertex at one end at least, so
    // testing vertices against segments both ways covers it. d is shared by both passes.
    for (size_t n = 0; n < from.size() && d > 0; ++n) {
      double u = 0, xc = 0, yc = 0;
      if (DistanceLessThan(from[n].x, from[n].y, to, u, xc, yc, d)) {
        uf = static_cast<double>(n);
        xf = from[n].x;
        yf = from[n].y;
        ut = u;
        xt = xc;
        yt = yc;
        found = true;
      }
    }
  };
  vertices(a, b, ua, xa, ya, ub, xb, yb);
  // The swapped arguments keep the a outputs on line a. As d is carried over, this pass writes
  // only when it comes strictly nearer than the first.
  vertices(b, a, ub, xb, yb, ua, xa, ya);
  return found;
}

double TlineMan::DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya, double& ub,
                            double& xb, double& yb) const {
  double d = farAway;
  DistanceLessThan(a, b, ua, xa, ya, ub, xb, yb, d);
  return d;
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const {
  double ua, xa, ya, ub, xb, yb;
  return DistanceLessThan(a, b, ua, xa, ya, ub, xb, yb, d);
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const {
  for (const auto& ring : b)
    if (DistanceLessThan(a, ring, d)) return true;
  return false;
}

bool TlineMan::DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa, double& ua,
                                double& xa, double& ya, int32_t& loopb, double& ub, double& xb, double& yb,
                                double& d) const {
  if (a.empty() || b.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      // The first pair of rings nearer than d ends the search; loopa and loopb name that pair.
      if (DistanceLessThan(a[i], b[j], ua, xa, ya, ub, xb, yb, d)) {
        loopa = static_cast<int32_t>(i);
        loopb = static_cast<int32_t>(j);
        return true;
      }
    }
  }
  return false;
}

double TlineMan::DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa, double& ua, double& xa,
                            double& ya, int32_t& loopb, double& ub, double& xb, double& yb) const {
  double d = farAway;
  DistanceLessThan(a, b, loopa, ua, xa, ya, loopb, ub, xb, yb, d);
  return d;
}
