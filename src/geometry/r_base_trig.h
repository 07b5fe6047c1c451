// Ttrig: angles and distances with bearings clockwise from grid north. Angles are radians;
// y grows northwards; a point at distance r and bearing b from (x, y) lies at
// (x + r sin b, y + r cos b). It also holds the shared coordinate tolerance `equality`:
// whoever changes it for an operation puts the previous value back.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>

class Ttrig : public TObject {
public:
  Ttrig() = default;

  double defEquality = 1e-6;
  double equality = defEquality;
  // left by DistanceLessThan with a segment: the nearest point and its position on it
  double xc = 0, yc = 0, u = 0;

  // bearing of the direction (opposite east, adjacent north) in -pi .. pi; with adjacent 0
  // it is +pi/2 (opposite >= 0, so also for the zero vector) or -pi/2
  static double arcTan(double opposite, double adjacent);
  static void sinCos(double angle, double& sinA, double& cosA);
  static double Tan(double angle);
  static long double ArcCos(long double X);
  static long double ArcSin(long double X);
  static double in2pi(double value);
  static double inPi(double value);

  // box tests: inclusive everywhere except BoxesOverlap
  static bool inBox(double x, double y, double x1, double y1, double x2, double y2) {
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
  }
  static bool BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    return x3 <= x2 && x4 >= x1 && y3 <= y2 && y4 >= y1;
  }
  static bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    return x4 > x1 && x3 < x2 && y4 > y1 && y3 < y2;
  }
  // when true, box receives the common rectangle
  static bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, boxrec& box);
  static bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  // the first box grown by snap on every side
  static bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        double snap);
  static bool TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3, double x1, double y1,
                     double x2, double y2);
  static bool TriangleInBox(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3, const TRect& box);
  // true inside or at a vertex; a point on the inside of an edge is not in the triangle
  static bool pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3);
  static bool InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3);

  static bool equal(double a, double b, double snap) { return (a > b ? a - b : b - a) <= snap; }
  bool equal(double a, double b) const { return equal(a, b, equality); }
  bool equal(const xyrec& a, const xyrec& b) const { return equal(a.x, b.x) && equal(a.y, b.y); }
  static void swap(double& a, double& b) {
    double t = a;
    a = b;
    b = t;
  }
  static void order(double& min, double& max) {
    if (min > max) swap(min, max);
  }
  static void order(int32_t& min, int32_t& max) {
    if (min > max) {
      int32_t t = min;
      min = max;
      max = t;
    }
  }

  static double getdistance(double x1, double y1, double z1, double x2, double y2, double z2);
  static double getdistance(double x1, double y1, double x2, double y2);
  static double getdistance(double x, double y);
  // two points: true when closer than d, d then becoming their distance
  static bool DistanceLessThan(double x1, double y1, double x2, double y2, double& d);
  // a point and a segment; leaves xc, yc and u in the fields
  bool DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2, double d);
  static double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u, double& xc,
                    double& yc);
  static double DistanceTo(double x, double y, double x1, double y1, double x2, double y2);

  static double AngleFromKnownSides(double a, double b, double c);
  static double AngleBetweenLines(double x1, double y1, double x2, double y2, double x3, double y3);
  static double AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                           double z3);
  // positive for a turn to the right
  static double changeOfDirection(double x1, double y1, double x2, double y2, double x3, double y3);

  static double greatest(double a, double b) { return b >= a ? b : a; }
  static double greatest(double a, double b, double c) { return greatest(greatest(a, b), c); }
  static double greatest(double a, double b, double c, double d) { return greatest(greatest(a, b, c), d); }
  static double least(double a, double b) { return b <= a ? b : a; }
  static double least(double a, double b, double c) { return least(least(a, b), c); }
  static double least(double a, double b, double c, double d) { return least(least(a, b, c), d); }
  // comparisons in which nearly equal numbers count as equal
  static bool greaterEqual(double a, double b);
  static bool lesserEqual(double a, double b);
  static bool greater(double a, double b);
  static bool lesser(double a, double b);
  static bool lessthan(double v, double a, double b) { return v < a && v < b; }
  static bool lessthan(double v, double a, double b, double c) { return v < a && v < b && v < c; }
  static bool morethan(double v, double a, double b) { return v > a && v > b; }
  static bool morethan(double v, double a, double b, double c) { return v > a && v > b && v > c; }
  static void triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3, double& left, double& bottom,
                      double& right, double& top);
  // right of the directed line from (x1, y1) to (x2, y2), y northwards
  static bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2, bool& onTheLine);
  static bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2);
  static bool rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2);
  static void getCut(double x1, double y1, double x2, double y2, double u, double& x, double& y) {
    x = x1 + u * (x2 - x1);
    y = y1 + u * (y2 - y1);
  }
  // a snapping distance for data spanning the box
  static double DefaultSnap(double x1, double y1, double x2, double y2);
};
