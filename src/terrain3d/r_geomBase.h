// Planar functions on rings and angles used by the 3D geometry: point-in-ring by the
// half-open crossing rule, rings in polygons, a line cutting a ring, ring orientation.
#pragma once
#include "geometry/r_base_coords.h"

// The ring is expected closed (first point repeated). Segments count when they straddle x
// under the half-open rule and pass strictly above y; odd counts are inside.
bool inLoop(const Txyvalues& ring, double x, double y);
// inside ring 0 and inside none of the later rings (holes)
bool inPolygon(const TpolyXyValues& rings, double x, double y);
// points of the ring lie strictly on both sides of the infinite line through the two points
bool doesLineIntersect(const Txyvalues& ring, double x1, double y1, double x2, double y2);
// the sum of (y_i + y_i+1)/2 (x_i+1 - x_i) over consecutive pairs is positive
bool clockwise(const Tpoints& points);
bool clockwise(const Txyvalues& points);
void sinCos(double angle, double& sine, double& cosine);
// 0 for 0; otherwise the argument is clamped to -1..1
double ArcSin(double x);
// the full-circle angle of opposite over adjacent; a zero adjacent side gives +pi/2 for a
// non-negative opposite side, else -pi/2
double ArcTan(double opposite, double adjacent);
// exactly 0 for the zero vector
double getdistance(double dx, double dy);
// atan2(opposite, adjacent) within 2e-8 (a polynomial for the arctangent on [0, 1]) at a
// fraction of its cost, for callers that ask atan2 itself wherever an error that small could
// change what they decide; not for (0, 0)
inline double quickArcTan(double opposite, double adjacent) {
  const double ax = opposite < 0 ? -opposite : opposite, ay = adjacent < 0 ? -adjacent : adjacent;
  const bool steep = ax > ay;
  const double t = steep ? ay / ax : ax / ay, t2 = t * t;
  double r = t * (1 + t2 * (-0.3333314528 +
                            t2 * (0.1999355085 +
                                  t2 * (-0.1420889944 +
                                        t2 * (0.1065626393 +
                                              t2 * (-0.0752896400 +
                                                    t2 * (0.0429096138 + t2 * (-0.0161657367 + t2 * 0.0028662257))))))));
  if (steep) r = 1.57079632679489661923 - r;
  if (adjacent < 0) r = 3.14159265358979323846 - r;
  return opposite < 0 ? -r : r;
}
