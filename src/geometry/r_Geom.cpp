// The toolkit object and its measures: lengths, signed areas, bounds, seed points,
// centroids and shape measures.
#include "geometry/r_Geom.h"

#include "geometry/r_Geom_clip.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

std::unique_ptr<TlineMan> lineman;
std::unique_ptr<Tclipper> clipper;

namespace {
// At program end the clipper goes first, then the toolkit, and both are left empty.
struct GeomFinalization {
  ~GeomFinalization() {
    clipper.reset();
    lineman.reset();
  }
} geomFinalization;

// a position split into a vertex index and a fraction, kept on the line
void splitPosition(double position, size_t n, size_t& i, double& f) {
  if (!(position > 0)) position = 0;
  double last = n > 0 ? static_cast<double>(n - 1) : 0;
  if (position >= last) {
    i = n > 0 ? n - 1 : 0;
    f = 0;
    return;
  }
  double whole = std::trunc(position);
  i = static_cast<size_t>(whole);
  f = position - whole;
}

double segLength(const Txyvalues& xy, size_t i) {
  return Ttrig::getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
}
}  // namespace

TlineMan& theLineMan() {
  if (!lineman) lineman = std::make_unique<TlineMan>();
  return *lineman;
}

// The parts are made and freed in a fixed order (hit record, intersector, curve, then the
// shared clipper when there is none yet), whatever order the members are declared in. A part
// that cannot be made is reported by its step and the toolkit stays as far as it was built.
TlineMan::TlineMan() {
  std::string step = "b1";
  try {
    fhit = std::make_unique<Thitrec>();
    step = "b2";
    polyIntersect = std::make_unique<TpolyIntersect>();
    step = "b3";
    curve = std::make_unique<Tsinuous>();
    if (!clipper) clipper = std::make_unique<Tclipper>();
  } catch (...) {
    yo(step);
  }
}

TlineMan::~TlineMan() {
  polyIntersect.reset();
  curve.reset();
  fhit.reset();
}

// ---------------------------------------------------------------- lengths

double TlineMan::linelength(const Txyvalues& xy) const {
  double sum = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i) sum += segLength(xy, i);
  return sum;
}

double TlineMan::linelength(const Tpoints& xy) const {
  double sum = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i)
    sum += Ttrig::getdistance(double(xy[i].x), double(xy[i].y), double(xy[i + 1].x), double(xy[i + 1].y));
  return sum;
}

double TlineMan::linelength(const TpolyXyValues& xy) const {
  double sum = 0;
  for (const auto& ring : xy) sum += linelength(ring);
  return sum;
}

double TlineMan::linelength(const Txyvalues& xy, double vertex) const {
  if (xy.size() < 2) return 0;
  size_t i;
  double f;
  splitPosition(vertex, xy.size(), i, f);
  double sum = 0;
  for (size_t k = 0; k < i; ++k) sum += segLength(xy, k);
  if (f > 0) sum += f * segLength(xy, i);
  return sum;
}

double TlineMan::linelength(const Txyvalues& xy, double startU, double endU) const {
  if (xy.size() < 2) return 0;
  if (startU > endU) std::swap(startU, endU);
  size_t i, e;
  double fi, fe;
  splitPosition(startU, xy.size(), i, fi);
  splitPosition(endU, xy.size(), e, fe);
  auto pointAt = [&](size_t k, double f) {
    if (f == 0) return xy[k];
    return xyrec{xy[k].x + f * (xy[k + 1].x - xy[k].x), xy[k].y + f * (xy[k + 1].y - xy[k].y)};
  };
  xyrec s = pointAt(i, fi), t = pointAt(e, fe);
  if (i == e) return Ttrig::getdistance(s.x, s.y, t.x, t.y);
  double sum = Ttrig::getdistance(s.x, s.y, xy[i + 1].x, xy[i + 1].y);
  for (size_t k = i + 1; k < e; ++k) sum += segLength(xy, k);
  return sum + Ttrig::getdistance(xy[e].x, xy[e].y, t.x, t.y);
}

// ---------------------------------------------------------------- areas and bounds

// The pairs are walked as given: a ring measured whole repeats its first point as its last,
// and no closing edge is added.
double TlineMan::area(const Txyvalues& xy) {
  double sum = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i) sum += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y) / 2;
  fclockwise = sum >= 0;
  return sum;
}

double TlineMan::area(const Tpoints& xy) {
  double sum = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i)
    sum += (double(xy[i + 1].x) - xy[i].x) * (double(xy[i + 1].y) + xy[i].y) / 2;
  fclockwise = sum >= 0;
  return sum;
}

double TlineMan::area(const TpolyXyValues& xy) {
  double sum = 0;
  for (const auto& ring : xy) sum += area(ring);
  return sum;
}

double TlineMan::area(const Txyvalues& xy, double lastX, double lastY) {
  // the ring with one more edge, from its last point to (lastX, lastY)
  double sum = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i) sum += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y) / 2;
  // an empty ring has no last point to add the edge from
  if (!xy.empty()) sum += (lastX - xy.back().x) * (lastY + xy.back().y) / 2;
  fclockwise = sum >= 0;
  return sum;
}

namespace {
template <class P, class V>
void widen(const P& p, V& x1, V& y1, V& x2, V& y2) {
  // selects, not branches: a ring's points cross the box's sides too often to be foretold
  x1 = p.x < x1 ? V(p.x) : x1;
  y1 = p.y < y1 ? V(p.y) : y1;
  x2 = p.x > x2 ? V(p.x) : x2;
  y2 = p.y > y2 ? V(p.y) : y2;
}

// widens the box by a ring's points; the first point of all (started still false) starts it
template <class Ring, class V>
void widenStarted(const Ring& ring, bool& started, V& x1, V& y1, V& x2, V& y2) {
  if (ring.empty()) return;
  if (!started) {
    x1 = x2 = ring.front().x;
    y1 = y2 = ring.front().y;
    started = true;
  }
  for (const auto& p : ring) widen(p, x1, y1, x2, y2);
}
}  // namespace

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const {
  bool started = false;
  widenStarted(xy, started, x1, y1, x2, y2);
}

void TlineMan::bounds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Tpoints& xy) const {
  bool started = false;
  widenStarted(xy, started, x1, y1, x2, y2);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const {
  // the box starts at the first point there is, so an empty first ring cannot pull the
  // caller's old values into it
  bool started = false;
  for (const auto& ring : xy) widenStarted(ring, started, x1, y1, x2, y2);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const TpolyPolyXYvalues& xy) const {
  bool started = false;
  for (const auto& poly : xy)
    for (const auto& ring : poly) widenStarted(ring, started, x1, y1, x2, y2);
}

// ---------------------------------------------------------------- seed points

bool TlineMan::seedPoint(double& x, double& y, const Txyvalues& xy) {
  if (xy.size() == 1) {
    x = xy[0].x;
    y = xy[0].y;
    return true;
  }
  return seedPoint(x, y, TpolyXyValues{xy}, false);
}

bool TlineMan::seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular) {
  // a polygon without an outer ring's points has no inside: no seed point, rather than one
  // made up from a box of nothing
  if (xy.empty() || xy[0].empty()) return false;
  if (xy.size() == 1 && xy[0].size() == 1) {
    x = xy[0][0].x;
    y = xy[0][0].y;
    return true;
  }
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bounds(minx, miny, maxx, maxy, xy[0]);
  y = (miny + maxy) / 2;
  if (maxy == miny) {
    x = irregular ? minx + 0.4321 * (maxx - minx) : (minx + maxx) / 2;
    return true;
  }
  return seedPointForY(x, y, minx, maxx, xy, irregular);
}

bool TlineMan::seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy, bool irregular) {
  try {
    Tdlist crossings;
    Tutil lists;
    for (const auto& ring : xy) {
      if (ring.size() <= 3) continue;
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        double xa = ring[i].x, ya = ring[i].y, xb = ring[i + 1].x, yb = ring[i + 1].y;
        if (std::min(ya, yb) <= y && y < std::max(ya, yb)) {
          try {
            lists.addSorted(crossings, xa + (xb - xa) * (y - ya) / (yb - ya), true);
          } catch (...) {
            yo("seed aa");
          }
        }
      }
    }
    if (crossings.empty()) return false;
    const double share = irregular ? 0.4321 : 0.5;
    if (crossings.size() == 2) {
      x = irregular ? crossings[0] + share * (crossings[1] - crossings[0]) : (crossings[0] + crossings[1]) / 2;
      return true;
    }
    Tdlist candidates;
    double widest = -1;
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      double w = crossings[k + 1] - crossings[k];
      if (w > widest) {
        widest = w;
        candidates.clear();
      }
      if (w == widest) candidates.push_back(crossings[k] + share * w);
    }
    if (candidates.empty()) return false;
    if (candidates.size() == 1) {
      x = candidates[0];
      return true;
    }
    double middle = (x1 + x2) / 2;
    Tdlist nearest;
    double best = 0;
    for (double c : candidates) {
      double d = std::fabs(c - middle);
      if (nearest.empty() || d < best) {
        best = d;
        nearest.assign(1, c);
      } else if (d == best) {
        nearest.push_back(c);
      }
    }
    x = nearest[0];
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------- centroids and shape

double TlineMan::Centroid(const Txyvalues& xy, double& x, double& y) {
  double a = area(xy);
  if (a == 0 || !std::isfinite(a)) {
    // a ring without area has no centroid; the middle of its extent stands in
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    x = (x1 + x2) / 2;
    y = (y1 + y2) / 2;
    return 0;
  }
  double sx = 0, sy = 0;
  for (size_t i = 0; i + 1 < xy.size(); ++i) {
    double f = xy[i].x * xy[i + 1].y - xy[i + 1].x * xy[i].y;
    sx += (xy[i].x + xy[i + 1].x) * f;
    sy += (xy[i].y + xy[i + 1].y) * f;
  }
  x = -sx / (6 * a);
  y = -sy / (6 * a);
  return std::fabs(a);
}

void TlineMan::Centroid(const TpolyXyValues& xy, double& x, double& y) {
  // no ring: no centroid, and x, y stay as they came
  if (xy.empty()) return;
  if (xy.size() == 1) {
    Centroid(xy[0], x, y);
    return;
  }
  double sx = 0, sy = 0, sa = 0;
  for (size_t i = 0; i < xy.size(); ++i) {
    double cx, cy;
    double a = Centroid(xy[i], cx, cy);
    double sign = i == 0 ? 1 : -1;
    sx += sign * a * cx;
    sy += sign * a * cy;
    sa += sign * a;
  }
  // holes as large as the outer ring leave no area to divide by: the outer ring's centroid
  // stands in rather than a point that is no number
  if (sa == 0) {
    Centroid(xy[0], x, y);
    return;
  }
  x = sx / sa;
  y = sy / sa;
}

double TlineMan::psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop) {
  double d = Ttrig::getdistance(x1, y1, x2, y2);
  double a = area(loop);
  // a length of 0 is outside the measure's domain: 0, not an infinity
  return d == 0 ? 0 : a / d;
}

double TlineMan::psuedoWidth(const Txyvalues& loop) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bounds(x1, y1, x2, y2, loop);
  return psuedoWidth(x1, y1, x2, y2, loop);
}

double TlineMan::aspectRatio(const Txyvalues& xy) const {
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bounds(minx, miny, maxx, maxy, xy);
  // a box without extent is outside the measure's domain: 0, not a ratio of no number
  auto ratio = [](double w, double h) {
    double longest = std::max(w, h);
    return longest > 0 ? std::min(w, h) / longest : 0;
  };
  double best = ratio(maxx - minx, maxy - miny);
  Txyvalues turned = xy;
  const double step = std::numbers::pi / 180;
  for (int k = 0; k < 90; ++k) {
    for (auto& p : turned) {
      double d = Ttrig::getdistance(p.x - minx, p.y - miny);
      double b = Ttrig::arcTan(p.x - minx, p.y - miny) + step;
      p.x = minx + d * std::sin(b);
      p.y = miny + d * std::cos(b);
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, turned);
    best = std::min(best, ratio(x2 - x1, y2 - y1));
  }
  return best;
}

void TlineMan::boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bounds(x1, y1, x2, y2, xy);
  // the best squared radius starts above every distance: a fixed start (such as the largest
  // 32-bit integer) would leave a ring more than some 46 km across without a centre and with
  // that start as its radius
  double best = std::numeric_limits<double>::infinity();
  double bx = x1, by = y1;
  for (int pass = 0; pass < 3; ++pass) {
    for (int row = 0; row <= 8; ++row) {
      double y = y1 + row * (y2 - y1) / 8;
      for (int col = 0; col <= 8; ++col) {
        double x = x1 + col * (x2 - x1) / 8;
        double largest = 0;
        for (const auto& p : xy) {
          double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
          if (d2 > largest) largest = d2;
          if (largest >= best) break;
        }
        if (best > largest) {
          best = largest;
          bx = x;
          by = y;
        }
      }
    }
    double w = (x2 - x1) / 16, h = (y2 - y1) / 16;
    x1 = bx - w;
    x2 = bx + w;
    y1 = by - h;
    y2 = by + h;
  }
  xc = bx;
  yc = by;
  r = std::sqrt(best);
}

double TlineMan::plumpness(const Txyvalues& xy) {
  double xc, yc, r;
  boundingCircle(xy, xc, yc, r);
  double a = area(xy);
  // a ring without extent is outside the measure's domain: 0, not a ratio of no number
  return r > 0 ? a / (std::numbers::pi * r * r) : 0;
}
