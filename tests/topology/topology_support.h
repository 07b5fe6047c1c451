// Small shapes and measures shared by the topology tests.
#pragma once
#include "geometry/r_base_coords.h"

#include <cmath>
#include <string>
#include <vector>

// the texts of the message boxes shown so far
extern std::vector<std::string> shownBoxes;

// a clockwise square (outer ring) with its lower left corner at (x, y)
inline Txyvalues cwSquare(double x, double y, double s) {
  return Txyvalues{{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}};
}
inline Txyvalues cwRect(double x1, double y1, double x2, double y2) {
  return Txyvalues{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}
// the same ring running anticlockwise (a hole)
inline Txyvalues ccwRect(double x1, double y1, double x2, double y2) {
  return Txyvalues{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}
// plain shoelace area, positive for clockwise rings as the toolkit counts them
// (measured from the first point, so that grid coordinates lose no digits)
inline double ringArea(const Txyvalues& r) {
  double a = 0;
  if (r.empty()) return 0;
  const double y0 = r[0].y;
  for (size_t i = 0; i + 1 < r.size(); ++i) a += (r[i + 1].x - r[i].x) * (r[i + 1].y + r[i].y - 2 * y0) / 2;
  return a;
}
// outer ring's area less the holes' areas
inline double polyArea(const TpolyXyValues& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += i == 0 ? std::fabs(ringArea(p[i])) : -std::fabs(ringArea(p[i]));
  return a;
}
inline double polysArea(const TpolyPolyXYvalues& ps) {
  double a = 0;
  for (const auto& p : ps) a += polyArea(p);
  return a;
}
