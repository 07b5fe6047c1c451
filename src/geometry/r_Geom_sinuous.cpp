/*
 * Turns a line into a chain of cubic Bezier curves and answers points and directions along it.
 * setXY does the preparation: it places two handles per segment, measures the segments and stores
 * the share of the length reached at each vertex. getXY looks up a position in those shares and
 * evaluates the segment it falls in, and getDirection and GetXY are built on it. So setXY or
 * setXYi has to run first, and again whenever the points change.
 */
#include "geometry/r_Geom_sinuous.h"

#include "geometry/r_base_trig.h"

#include <cmath>
#include <numbers>

// Expands the control points into a polynomial in t. Controls 0, 1, 2, 3 give cx = 3 and bx = ax =
// 0, so x = 3t.
void Tsinuous::GetBezier(double& x, double& y, double t, double x0, double y0, double x1, double y1, double x2,
                         double y2, double x3, double y3) {
  double cx = 3 * (x1 - x0), bx = 3 * (x2 - x1) - cx, ax = x3 - x0 - cx - bx;
  double cy = 3 * (y1 - y0), by = 3 * (y2 - y1) - cy, ay = y3 - y0 - cy - by;
  x = ax * t * t * t + bx * t * t + cx * t + x0;
  y = ay * t * t * t + by * t * t + cy * t + y0;
}

void Tsinuous::setXY(const Txyvalues& xy) {
  fxy = xy;
  isClosed = false;
  a.clear();
  lengths.clear();
  control.clear();
  total = 0;
  size_t n = xy.size();
  if (n < 2) return;
  // n vertices plus two handles for each of n - 1 segments: 4 points need 10 places.
  a.resize(3 * n - 2);
  for (size_t i = 0; i < n; ++i) a[3 * i] = xy[i];
  lengths.resize(n - 1);
  if (n == 2) {
    double dx = xy[1].x - xy[0].x, dy = xy[1].y - xy[0].y;
    a[1] = xyrec{xy[0].x + dx / 3, xy[0].y + dy / 3};
    a[2] = xyrec{xy[0].x + 2 * dx / 3, xy[0].y + 2 * dy / 3};
    total = lengths[0] = Ttrig::getdistance(dx, dy);
    control = {0, 1};
    return;
  }
  isClosed = xy.front() == xy.back();
  std::vector<double> turn(n, 0);
  for (size_t i = 1; i + 1 < n; ++i)
    turn[i] = Ttrig::changeOfDirection(xy[i - 1].x, xy[i - 1].y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
  if (isClosed) {
    // The last point repeats the first, so the vertex before the joint is n - 2. Giving both ends
    // the same turn makes the curve pass smoothly through the joint.
    turn[0] = Ttrig::changeOfDirection(xy[n - 2].x, xy[n - 2].y, xy[0].x, xy[0].y, xy[1].x, xy[1].y);
    turn[n - 1] = turn[0];
  } else {
    turn[0] = turn[1];
    // endchange is read only here, so it must be set before setXY.
    turn[n - 1] = endchange != -1 ? endchange : turn[n - 2];
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    double dx = xy[i + 1].x - xy[i].x, dy = xy[i + 1].y - xy[i].y;
    double theta = Ttrig::arcTan(dx, dy);
    double c = 0.35 * Ttrig::getdistance(dx, dy);
    // Half the turn goes to either side of a vertex, which puts its two handles in opposite
    // directions. For bearing 0 followed by pi / 2, the outgoing handle points to pi / 4 and the
    // incoming one to pi + pi / 4.
    double b1 = theta - turn[i] / 2, b2 = theta + std::numbers::pi + turn[i + 1] / 2;
    a[3 * i + 1] = xyrec{xy[i].x + c * std::sin(b1), xy[i].y + c * std::cos(b1)};
    a[3 * i + 2] = xyrec{xy[i + 1].x + c * std::sin(b2), xy[i + 1].y + c * std::cos(b2)};
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const xyrec *p0 = &a[3 * i], *p1 = &a[3 * i + 1], *p2 = &a[3 * i + 2], *p3 = &a[3 * i + 3];
    double length = 0, px = p0->x, py = p0->y;
    // The length is the sum of 20 chords, an approximation slightly short of a bent curve.
    for (int k = 1; k <= 20; ++k) {
      double x, y;
      GetBezier(x, y, k / 20.0, p0->x, p0->y, p1->x, p1->y, p2->x, p2->y, p3->x, p3->y);
      length += Ttrig::getdistance(x - px, y - py);
      px = x;
      py = y;
    }
    lengths[i] = length;
    total += length;
  }
  control.assign(n, 0);
  double run = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    run += lengths[i];
    // a curve without length spreads its vertices evenly
    control[i + 1] = total > 0 ? run / total : static_cast<double>(i + 1) / (n - 1);
  }
  control[n - 1] = 1;
}

void Tsinuous::getXY(double& x, double& y, double u) {
  size_t n = fxy.size();
  // fewer than two points build no segments: an empty curve answers the origin and a single
  // point itself, rather than reading segments that were never made
  if (n == 0) {
    x = y = 0;
    return;
  }
  if (n == 1) {
    x = fxy[0].x;
    y = fxy[0].y;
    return;
  }
  if (!(u >= 0)) u = 0;   // also a position that is not a number
  if (u > 1) u = 1;
  if (u == 1) {
    x = fxy.back().x;
    y = fxy.back().y;
    localU = 0;
    // This is one past the last segment's index, so it names a vertex here.
    controlIndex = static_cast<int>(n) - 1;
    return;
  }
  if (n == 2) {
    x = fxy[0].x + u * (fxy[1].x - fxy[0].x);
    y = fxy[0].y + u * (fxy[1].y - fxy[0].y);
    return;
  }
  // Finds the segment containing u. With control 0, 0.25, 1 and u = 0.4, i becomes 1 and t = 0.15
  // / 0.75 = 0.2.
  size_t i = 0;
  while (i + 2 < n && control[i + 1] <= u) ++i;
  double span = control[i + 1] - control[i];
  double t = span > 0 ? (u - control[i]) / span : 0;
  localU = t;
  controlIndex = static_cast<int>(i);
  const xyrec *p0 = &a[3 * i], *p1 = &a[3 * i + 1], *p2 = &a[3 * i + 2], *p3 = &a[3 * i + 3];
  GetBezier(x, y, t, p0->x, p0->y, p1->x, p1->y, p2->x, p2->y, p3->x, p3->y);
}

// Near the ends getXY clamps one of the two positions, so the direction there comes from a shorter
// stretch. Both calls go through getXY and can change localU and controlIndex.
double Tsinuous::getDirection(double u) {
  double px, py, qx, qy;
  getXY(px, py, u - 0.005);
  getXY(qx, qy, u + 0.005);
  return Ttrig::arcTan(py - qy, qx - px);
}

void Tsinuous::setXYi(const Tpoints& points) {
  Txyvalues xy;
  xy.reserve(points.size());
  for (const auto& p : points) xy.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(p.y)});
  setXY(xy);
}

// Reads the handles directly, without clamping: index must lie in 0 to n - 2 for n points.
void Tsinuous::getXY(double& x, double& y, double segmentU, int index) const {
  const xyrec *p0 = &a[3 * index], *p1 = &a[3 * index + 1], *p2 = &a[3 * index + 2], *p3 = &a[3 * index + 3];
  GetBezier(x, y, segmentU, p0->x, p0->y, p1->x, p1->y, p2->x, p2->y, p3->x, p3->y);
}

void Tsinuous::GetXY(Txyvalues& curve, double maxstep) {
  curve.clear();
  // maxstep must be above zero. A total of 10 and a step of 3 give 5 points, 2.5 apart in length
  // share; the minimum of 2 keeps m - 1 from being zero.
  const int m = static_cast<int>(std::trunc(total / maxstep)) + 2;
  curve.reserve(m);
  for (int k = 0; k < m; ++k) {
    double x, y;
    getXY(x, y, static_cast<double>(k) / (m - 1));
    curve.push_back(xyrec{x, y});
  }
}
