// Ttrig: angles and distances with bearings clockwise from grid north. Angles are radians;
// y grows northwards; a point at distance r and bearing b from (x, y) lies at
// (x + r sin b, y + r cos b). It also holds the shared coordinate tolerance `equality`:
// whoever changes it for an operation puts the previous value back.
#pragma once
#include "geometry/r_base_coords.h"

#include <cstdint>

class Ttrig {
public:
  Ttrig() = default;
  virtual ~Ttrig() = default;

  double defEquality = 1e-6;
  double equality = 1e-6;
  // left by DistanceLessThan with a segment: the nearest point and its position on it
  double xc = 0, yc = 0, u = 0;

  // bearing of the direction (opposite east, adjacent north) in -pi .. pi; with adjacent 0
  // it is +pi/2 (opposite >= 0, so also for the zero vector) or -pi/2
  double arcTan(double opposite, double adjacent) const;
  void sinCos(double angle, double& sinA, double& cosA) const;
  double Tan(double angle) const;
  long double ArcCos(long double X) const;
  long double ArcSin(long double X) const;
  double in2pi(double value) const;
  double inPi(double value) const;

  // box tests: inclusive everywhere except BoxesOverlap
  bool inBox(double x, double y, double x1, double y1, double x2, double y2) const {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
  }
  bool BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) const {
    return x3 <= x2 && x4 >= x1 && y3 <= y2 && y4 >= y1;
  }
  bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) const {
    return x4 > x1 && x3 < x2 && y4 > y1 && y3 < y2;
  }
  // when true, box receives the common rectangle
  bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, boxrec& box) const;
  bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) const;
  // the first box grown by snap on every side
  bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double snap) const;
  bool TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3, double x1, double y1,
                     double x2, double y2) const;
  bool TriangleInBox(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3, const TRect& box) const;
  // true inside or at a vertex; a point on the inside of an edge is not in the triangle
  bool pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3) const;
  bool InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3) const;

  bool equal(double a, double b, double snap) const { return (a > b ? a - b : b - a) <= snap; }
  bool equal(double a, double b) const { return equal(a, b, equality); }
  bool equal(const xyrec& a, const xyrec& b) const { return equal(a.x, b.x) && equal(a.y, b.y); }
  void swap(double& a, double& b) const {
    double t = a;
    a = b;
    b = t;
  }
  void order(double& min, double& max) const {
    if (min > max) swap(min, max);
  }
  void order(int32_t& min, int32_t& max) const {
    if (min > max) {
      int32_t t = min;
      min = max;
      max = t;
    }
  }

  double getdistance(double x1, double y1, double z1, double x2, double y2, double z2) const;
  double getdistance(double x1, double y1, double x2, double y2) const;
  double getdistance(double x, double y) const;
  // two points: true when closer than d, d then becoming their distance
  bool DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const;
  // a point and a segment; leaves xc, yc and u in the fields
  bool DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d);
  double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                    double& yc) const;
  double DistanceTo(double x, double y, double x1, double y1, double x2, double y2) const;

  double AngleFromKnownSides(double a, double b, double c) const;
  double AngleBetweenLines(double x1, double y1, double x2, double y2, double x3, double y3) const;
  double AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                           double z3) const;
  // positive for a turn to the right
  double changeOfDirection(double x1, double y1, double x2, double y2, double x3, double y3) const;

  double greatest(double a, double b) const { return b >= a ? b : a; }
  double greatest(double a, double b, double c) const { return greatest(greatest(a, b), c); }
  double greatest(double a, double b, double c, double d) const { return greatest(greatest(a, b, c), d); }
  double least(double a, double b) const { return b <= a ? b : a; }
  double least(double a, double b, double c) const { return least(least(a, b), c); }
  double least(double a, double b, double c, double d) const { return least(least(a, b, c), d); }
  // comparisons in which nearly equal numbers count as equal
  bool greaterEqual(double a, double b) const;
  bool lesserEqual(double a, double b) const;
  bool greater(double a, double b) const;
  bool lesser(double a, double b) const;
  bool lessthan(double v, double a, double b) const { return v < a && v < b; }
  bool lessthan(double v, double a, double b, double c) const { return v < a && v < b && v < c; }
  bool morethan(double v, double a, double b) const { return v > a && v > b; }
  bool morethan(double v, double a, double b, double c) const { return v > a && v > b && v > c; }
  void triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left, double& bottom,
                      double& right, double& top) const;
  // right of the directed line from (x1, y1) to (x2, y2), y northwards
  bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2, bool& onTheLine) const;
  bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2) const;
  bool rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) const;
  void getCut(double x1, double y1, double x2, double y2, double u, double& x, double& y) const {
    x = x1 + u * (x2 - x1);
    y = y1 + u * (y2 - y1);
  }
  // a snapping distance for data spanning the box
  double DefaultSnap(double x1, double y1, double x2, double y2) const;
};
