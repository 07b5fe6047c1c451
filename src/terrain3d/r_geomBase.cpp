/*
 * Plane geometry in double arithmetic, without shared state. The ring tests walk consecutive point
 * pairs and do not add a closing segment themselves; the polygon test runs the ring test on the
 * outer ring, then on each hole. The angle helpers settle their special inputs before calling the
 * maths library.
 */
#include "terrain3d/r_geomBase.h"

#include <cmath>

bool inLoop(const Txyvalues& ring, double x, double y) {
  int count = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const xyrec& a = ring[i];
    const xyrec& b = ring[i + 1];
    // Half-open, so a vertex shared by two segments counts once, and a vertical segment never
    // passes, which keeps the division below from a zero divisor. In a square from 0 to 10, the
    // point (5, 5) meets only the top edge above it: count 1, inside.
    if ((a.x <= x && x < b.x) || (b.x <= x && x < a.x)) {
      double h = b.y + (a.y - b.y) * (x - b.x) / (a.x - b.x);
      if (h > y) ++count;
    }
  }
  return (count & 1) != 0;
}

bool inPolygon(const TpolyXyValues& rings, double x, double y) {
  // no outer ring holds nothing, rather than reading a ring 0 that is not there
  if (rings.empty()) return false;
  bool inside = inLoop(rings[0], x, y);
  for (size_t i = 1; inside && i < rings.size(); ++i)
    if (inLoop(rings[i], x, y)) inside = false;
  return inside;
}

bool doesLineIntersect(const Txyvalues& ring, double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return false;
  bool left = false, right = false;
  for (const xyrec& p : ring) {
    // Signed distance from the line; a point exactly on it counts for neither side.
    double side = (p.x - x1) * (dy / len) - (p.y - y1) * (dx / len);
    if (side > 0) right = true;
    else if (side < 0) left = true;
    if (left && right) return true;
  }
  return false;
}

template <class P>
static bool clockwiseOf(const std::vector<P>& pts) {
  // Trapezoid areas under the segments. The doubles keep integer points from overflowing.
  double sum = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    sum += (static_cast<double>(pts[i].y) + pts[i + 1].y) / 2 * (static_cast<double>(pts[i + 1].x) - pts[i].x);
  return sum > 0;
}

bool clockwise(const Tpoints& points) { return clockwiseOf(points); }
bool clockwise(const Txyvalues& points) { return clockwiseOf(points); }

void sinCos(double angle, double& sine, double& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

double ArcSin(double x) {
  if (x == 0) return 0;
  // Rounding can push a ratio just past 1, where asin gives NaN.
  if (x > 1) x = 1;
  if (x < -1) x = -1;
  return std::asin(x);
}

double ArcTan(double opposite, double adjacent) {
  if (adjacent == 0) return opposite >= 0 ? M_PI / 2 : -M_PI / 2;
  return std::atan2(opposite, adjacent);
}

double getdistance(double dx, double dy) {
  if (dx == 0 && dy == 0) return 0;
  return std::sqrt(dx * dx + dy * dy);
}
