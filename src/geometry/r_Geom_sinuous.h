// Tsinuous: a smooth curve of cubic Bezier segments through every vertex of a line, with
// points and directions at a position u along the whole curve (0 the first vertex, 1 the
// last).
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <vector>

class Tsinuous : public TObject {
public:
  Tsinuous() = default;
  const char* className() const override { return "Tsinuous"; }

  // builds the curve through the points
  void setXY(const Txyvalues& xy);
  const Txyvalues& xy() const { return fxy; }
  // the same from integer points
  void setXYi(const Tpoints& points);
  // the point at position u, clamped to 0 .. 1
  void getXY(double& x, double& y, double u);
  // the point of one segment at its own parameter (0 .. 1)
  void getXY(double& x, double& y, double segmentU, int controlIndex) const;
  // the curve as a polyline of trunc(total / maxstep) + 2 points
  void GetXY(Txyvalues& curve, double maxstep);
  // the direction of the curve at u, from the point at u - 0.005 to the point at u + 0.005:
  // its angle from the x axis, counted counter-clockwise as seen on a screen whose y axis
  // points down (a curve going east gives 0, one going north -pi/2)
  double getDirection(double u);
  // the point at parameter t of one cubic segment
  static void GetBezier(double& x, double& y, double t, double x0, double y0, double x1, double y1, double x2,
                        double y2, double x3, double y3);

  Txyvalues a;                     // vertex i at 3i, its two handles at 3i + 1 and 3i + 2
  std::vector<double> control;     // the fraction of the length reached at each vertex
  double endchange = -1;           // turn at the last vertex of an open curve; -1 the one before
  double localU = 0;
  int controlIndex = 0;
  double total = 0;                // the curve's length, measured by setXY
  double totalLength() const { return total; }

private:
  Txyvalues fxy;
  std::vector<double> lengths;
  bool isClosed = false;
};
