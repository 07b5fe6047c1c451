// Mapping points between two triangles by their affine coordinates, and the pixels of an
// integer triangle inside a view box.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>

struct TRect;

class TtriangleTrans : public TqvObject {
public:
  TtriangleTrans() = default;
  const char* className() const override { return "TtriangleTrans"; }

  double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0, sx3 = 0, sy3 = 0;   // the source triangle
  double dx2 = 0, dy2 = 0;   // edge from corner 1 to corner 2
  double dx3 = 0, dy3 = 0;   // edge from corner 1 to corner 3
  double u2 = 0, u3 = 0;     // affine coordinates of the last point resolved
  int32_t pendingX = 0, pendingY = 0;   // the pixel handed to the pixelTri callback

  void initSource(double x1, double y1, double x2, double y2, double x3, double y3);
  // Resolves u2, u3 so that the point = corner 1 + u2 edge 2 + u3 edge 3. A degenerate
  // source triangle (no area) has no such coordinates: both become 0, so the point maps to
  // the first corner and no caller meets an infinity.
  void getU(double inx, double iny);
  // The point in resolved and carried into the target triangle of the corners to1, to2, to3;
  // the second form carries a third value at each corner along.
  xyrec transform(const xyrec& in, const xyrec& to1, const xyrec& to2, const xyrec& to3);
  xyzrec transform(const xyrec& in, const xyzrec& to1, const xyzrec& to2, const xyzrec& to3);
  // the same with the coordinates spelled out
  void transform(double inx, double iny, double& x, double& y, double x1, double y1, double x2, double y2, double x3,
                 double y3) {
    const xyrec p = transform(xyrec{inx, iny}, xyrec{x1, y1}, xyrec{x2, y2}, xyrec{x3, y3});
    x = p.x, y = p.y;
  }
  void transform(double inx, double iny, double& x, double& y, double& z, double x1, double y1, double z1, double x2,
                 double y2, double z2, double x3, double y3, double z3) {
    const xyzrec p = transform(xyrec{inx, iny}, xyzrec{x1, y1, z1}, xyzrec{x2, y2, z2}, xyzrec{x3, y3, z3});
    x = p.x, y = p.y, z = p.z;
  }
  double getV(double inx, double iny, double v1, double v2, double v3);
  // with the last u2, u3
  double getV(double v1, double v2, double v3) const { return v1 + (v2 - v1) * u2 + (v3 - v1) * u3; }
  // every pixel of the triangle inside viewBox, row by row, through onPixel
  void pixelTri(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, const TRect& viewBox,
                const TNotifyEvent& onPixel);
};
