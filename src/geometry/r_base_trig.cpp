/*
 * Works out bearings, distances, angles and the point, box and triangle tests from plain
 * coordinates. Bearings come from arcTan, which takes east before north, and inPi or in2pi folds
 * their sums and differences back onto the circle. The segment distances share nearestOnSegment,
 * and the side tests rest on the sign of a cross product. The segment form of DistanceLessThan is
 * the one function here that writes the object's fields, so read xc, yc and u before calling it
 * again.
 */
#include "geometry/r_base_trig.h"

#include "geometry/r_base_units.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Null until a Ttrig is assigned; the static functions need no object, but equality and the
// nearest-point fields do.
std::unique_ptr<Ttrig> trig;

namespace {
constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2 * std::numbers::pi;
// beyond this many turns, whole turns are taken off at once rather than one by one: turn by
// turn, a value whose precision is coarser than a turn would never come into range
constexpr double manyTurns = 1e6;

// Gives 1 when p is left of the line a to b, -1 when right and 0 on it: for a (0, 0), b (1, 0) and
// p (0, 1), v is 1.
int orientation(double ax, double ay, double bx, double by, double px, double py) {
  double v = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
}  // namespace

double Ttrig::arcTan(double opposite, double adjacent) {
  // Split off because atan2(0, 0) would give 0 for the zero vector instead of pi/2.
  if (adjacent == 0) return opposite >= 0 ? pi / 2 : -pi / 2;
  return std::atan2(opposite, adjacent);
}

void Ttrig::sinCos(double angle, double& sinA, double& cosA) {
  sinA = std::sin(angle);
  cosA = std::cos(angle);
}

double Ttrig::Tan(double angle) { return std::tan(angle); }

long double Ttrig::ArcCos(long double X) {
  if (X == 0) return std::numbers::pi_v<long double> / 2;
  // Rounding can push a computed cosine just past 1, and the square root below would then be of a
  // negative number.
  X = std::clamp(X, -1.0L, 1.0L);
  return std::atan2(std::sqrt(1 - X * X), X);
}

long double Ttrig::ArcSin(long double X) {
  if (X == 0) return 0;
  X = std::clamp(X, -1.0L, 1.0L);
  return std::atan2(X, std::sqrt(1 - X * X));
}

// Both ends of 0 .. 2 pi are kept, so 2 pi does not become 0; -pi/2 becomes 3 pi/2.
double Ttrig::in2pi(double value) {
  // an infinite or undefined angle has no place on the circle: it comes back as it is
  if (!std::isfinite(value)) return value;
  // fmod keeps the sign of value, so a negative remainder still needs the loop below to lift it.
  if (std::fabs(value) > manyTurns * twoPi) value = std::fmod(value, twoPi);
  while (value < 0) value += twoPi;
  while (value > twoPi) value -= twoPi;
  return value;
}

double Ttrig::inPi(double value) {
  // as in2pi: a value that is not finite comes back as it is
  if (!std::isfinite(value)) return value;
  if (std::fabs(value) > manyTurns * twoPi) value = std::fmod(value, twoPi);
  while (value < -pi) value += twoPi;
  while (value > pi) value -= twoPi;
  return value;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                         boxrec& box) {
  // On false, box is left untouched.
  if (!BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return false;
  box.left = std::max(x1, x3);
  box.bottom = std::max(y1, y3);
  box.right = std::min(x2, x4);
  box.top = std::min(y2, y4);
  return true;
}

// The corners may come in any order, as the ends of a segment do; the parameters are copies, so
// sorting them does not reach the caller.
bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                             double y4) {
  order(x1, x2);
  order(y1, y2);
  order(x3, x4);
  order(y3, y4);
  return BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4);
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                             double snap) {
  order(x1, x2);
  order(y1, y2);
  order(x3, x4);
  order(y3, y4);
  return BoxesIntersect(x1 - snap, y1 - snap, x2 + snap, y2 + snap, x3, y3, x4, y4);
}

// Compares only the triangle's extent with the box, so true can also come for a box beside the
// sloping edge.
bool Ttrig::TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3, double x1,
                          double y1, double x2, double y2) {
  double left, bottom, right, top;
  triangleExtent(tx1, ty1, tx2, ty2, tx3, ty3, left, bottom, right, top);
  return BoxesIntersect(x1, y1, x2, y2, left, bottom, right, top);
}

bool Ttrig::TriangleInBox(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3,
                          const TRect& box) {
  // The box's top goes in as the smaller y, since y grows downwards in pixels.
  return TriangleInBox(double(tx1), double(ty1), double(tx2), double(ty2), double(tx3), double(ty3), double(box.left),
                       double(box.top), double(box.right), double(box.bottom));
}

bool Ttrig::pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                            double y3) {
  int o1 = orientation(x1, y1, x2, y2, x, y);
  int o2 = orientation(x2, y2, x3, y3, x, y);
  int o3 = orientation(x3, y3, x1, y1, x, y);
  // An inside point is on the same side of all three edges, whether the corners run clockwise or
  // not.
  if (o1 == o2 && o2 == o3) return true;
  // on an edge's line: only a vertex (two zero orientations) counts
  if (o1 == 0) return o2 == 0 || o3 == 0;
  if (o2 == 0) return o1 == 0 || o3 == 0;
  if (o3 == 0) return o1 == 0 || o2 == 0;
  return false;
}

// Draws a vertical line through x and collects the heights where it meets the edges; the point is
// inside when y lies between two of them. For (0, 0), (4, 0), (0, 4) and the point (1, 1) the
// heights are 0 and 3, so the answer is true.
bool Ttrig::InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3,
                           double y3) {
  if (lessthan(x, x1, x2, x3) || morethan(x, x1, x2, x3) || lessthan(y, y1, y2, y3) || morethan(y, y1, y2, y3))
    return false;
  const double xs[3][4] = {{x1, y1, x2, y2}, {x2, y2, x3, y3}, {x3, y3, x1, y1}};
  double heights[3];
  int count = 0;
  for (const auto& e : xs) {
    double xa = e[0], ya = e[1], xb = e[2], yb = e[3];
    if ((x == xa && y == ya) || (x == xb && y == yb)) return true;
    // A vertical edge has no single height at x and would divide by zero below, so it is tested
    // directly.
    if (xa == xb) {
      if (xa == x && ((ya < y && y < yb) || (yb < y && y < ya))) return true;
      continue;
    }
    double t = (x - xa) / (xb - xa);
    if (t < 0 || t > 1) continue;
    double yc = ya + t * (yb - ya);
    if (yc == y) return true;
    // an ascending list that holds each height once
    bool seen = false;
    for (int k = 0; k < count; ++k) seen = seen || heights[k] == yc;
    // At a corner's x the two edges meeting there can give the same height; stored twice, it would
    // break the count of 2 required at the end.
    if (seen) continue;
    int at = count;
    while (at > 0 && heights[at - 1] > yc) {
      heights[at] = heights[at - 1];
      --at;
    }
    heights[at] = yc;
    ++count;
  }
  return count == 2 && heights[0] < y && y < heights[1];
}

double Ttrig::getdistance(double x1, double y1, double z1, double x2, double y2, double z2) {
  double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Ttrig::getdistance(double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

double Ttrig::getdistance(double x, double y) { return std::sqrt(x * x + y * y); }

// As d shrinks with each success, calling this over many points with one d leaves the smallest
// distance. The box test spares the square root for far points, and a distance equal to d answers
// false.
bool Ttrig::DistanceLessThan(double x1, double y1, double x2, double y2, double& d) {
  if (!inBox(x1, y1, x2 - d, y2 - d, x2 + d, y2 + d)) return false;
  double dist = getdistance(x1, y1, x2, y2);
  if (dist < d) {
    d = dist;
    return true;
  }
  return false;
}

namespace {
// the nearest point (xc, yc) of the segment a-b to p and its position u on it
void nearestOnSegment(const xyrec& p, const xyrec& a, const xyrec& b, double& u, double& xc, double& yc) {
  const double x = p.x, y = p.y, x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  double dx = x2 - x1, dy = y2 - y1;
  double len2 = dx * dx + dy * dy;
  // u is the projection of p on the segment: for a (0, 0), b (10, 0) and p (3, 4) it is 30 / 100 =
  // 0.3. It is not clamped, so below 0 or above 1 it tells that p lies beyond an end, while xc, yc
  // stay on the segment. A segment of no length gives 0 and point a.
  u = len2 == 0 ? 0 : ((x - x1) * dx + (y - y1) * dy) / len2;
  if (u <= 0) {
    xc = x1;
    yc = y1;
  } else if (u >= 1) {
    xc = x2;
    yc = y2;
  } else {
    xc = x1 + u * dx;
    yc = y1 + u * dy;
  }
}
}  // namespace

// When the box test fails, xc, yc and u still hold an earlier call's values. Comparing squares
// avoids a square root.
bool Ttrig::DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d) {
  if (!inBox(x, y, std::min(x1, x2) - d, std::min(y1, y2) - d, std::max(x1, x2) + d, std::max(y1, y2) + d))
    return false;
  nearestOnSegment({x, y}, {x1, y1}, {x2, y2}, u, xc, yc);
  return d * d > (xc - x) * (xc - x) + (yc - y) * (yc - y);
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                         double& yc) {
  nearestOnSegment({x, y}, {x1, y1}, {x2, y2}, u, xc, yc);
  return getdistance(x, y, xc, yc);
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2) {
  double u, xc, yc;
  return DistanceTo(x, y, x1, y1, x2, y2, u, xc, yc);
}

// The cosine rule for the angle opposite side a: sides 5, 3 and 4 give a cosine of 0 and so pi/2.
double Ttrig::AngleFromKnownSides(double a, double b, double c) {
  if (a >= b + c) return 0;
  // a side of zero length leaves no angle to measure
  if (b == 0 || c == 0) return 0;
  return static_cast<double>(ArcCos((a * a - b * b - c * c) / (-2 * b * c)));
}

// Measures the angle at the middle point (x2, y2), as the side opposite it is passed first. It has
// no sign; changeOfDirection tells left from right.
double Ttrig::AngleBetweenLines(double x1, double y1, double x2, double y2, double x3, double y3) {
  return AngleFromKnownSides(getdistance(x1, y1, x3, y3), getdistance(x1, y1, x2, y2), getdistance(x2, y2, x3, y3));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                                double y3, double z3) {
  return AngleFromKnownSides(getdistance(x1, y1, z1, x3, y3, z3), getdistance(x1, y1, z1, x2, y2, z2),
                             getdistance(x2, y2, z2, x3, y3, z3));
}

double Ttrig::changeOfDirection(double x1, double y1, double x2, double y2, double x3, double y3) {
  // The difference of two bearings can pass half a turn: from 170 to -170 degrees it is -340,
  // which inPi folds to 20, a right turn.
  return inPi(arcTan(x3 - x2, y3 - y2) - arcTan(x2 - x1, y2 - y1));
}

namespace {
bool nearlySame(double a, double b) {
  // The tolerance follows the smaller magnitude but never drops below 1e-12, so numbers near zero
  // can still match. Around 1000000 it is 1e-6. The equality field plays no part.
  double eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  return std::fabs(a - b) <= eps;
}
}  // namespace

bool Ttrig::greaterEqual(double a, double b) { return nearlySame(a, b) || a > b; }
bool Ttrig::lesserEqual(double a, double b) { return nearlySame(a, b) || a < b; }
bool Ttrig::greater(double a, double b) { return !nearlySame(a, b) && a > b; }
bool Ttrig::lesser(double a, double b) { return !nearlySame(a, b) && a < b; }

void Ttrig::triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left,
                           double& bottom, double& right, double& top) {
  left = least(x1, x2, x3);
  right = greatest(x1, x2, x3);
  bottom = least(y1, y2, y3);
  top = greatest(y1, y2, y3);
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2, bool& onTheLine) {
  // Negative means right: on the line from (0, 0) north to (0, 1), the point (1, 0) gives -1. The
  // line runs on past both ends, and onTheLine needs an exact zero, without tolerance.
  double v = (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
  onTheLine = v == 0;
  return v < 0;
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2) {
  bool on;
  return rightOfLine(x, y, x1, y1, x2, y2, on);
}

bool Ttrig::rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) {
  return (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1) <= 0;
}

double Ttrig::DefaultSnap(double x1, double y1, double x2, double y2) {
  // Takes a 100000th of the longer side, so a box 50000 wide and less high passes 0.5 to
  // NeatNumber. The corners must be in ascending order for the differences to be lengths.
  return Tunits::NeatNumber(greatest(x2 - x1, y2 - y1) / 100000, 2);
}
