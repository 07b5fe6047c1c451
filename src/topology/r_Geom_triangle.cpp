#include "topology/r_Geom_triangle.h"

#include "platform/p_types.h"
#include "topology/r_Geom_region.h"

#include <algorithm>
#include <cmath>

void TtriangleTrans::initSource(double x1, double y1, double x2, double y2, double x3, double y3) {
  sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2, sx3 = x3, sy3 = y3;
  dx2 = x2 - x1, dy2 = y2 - y1;
  dx3 = x3 - x1, dy3 = y3 - y1;
}

void TtriangleTrans::getU(double inx, double iny) {
  // Solved by Cramer's rule on the two edges: the slope forms lose digits as an edge nears
  // the vertical and divide by zero on a vertical one, the determinant form does neither.
  const double det = dx2 * dy3 - dx3 * dy2;
  const double size = std::max({std::fabs(dx2), std::fabs(dy2), std::fabs(dx3), std::fabs(dy3)});
  if (!(std::fabs(det) > size * size * 1e-14) || !std::isfinite(det)) {
    u2 = u3 = 0;
    return;
  }
  const double px = inx - sx1, py = iny - sy1;
  u2 = (px * dy3 - py * dx3) / det;
  u3 = (dx2 * py - dy2 * px) / det;
}

xyrec TtriangleTrans::transform(const xyrec& in, const xyrec& to1, const xyrec& to2, const xyrec& to3) {
  getU(in.x, in.y);
  return {to1.x + (to2.x - to1.x) * u2 + (to3.x - to1.x) * u3, to1.y + (to2.y - to1.y) * u2 + (to3.y - to1.y) * u3};
}

xyzrec TtriangleTrans::transform(const xyrec& in, const xyzrec& to1, const xyzrec& to2, const xyzrec& to3) {
  const xyrec p = transform(in, xyrec{to1.x, to1.y}, xyrec{to2.x, to2.y}, xyrec{to3.x, to3.y});
  return {p.x, p.y, to1.z + (to2.z - to1.z) * u2 + (to3.z - to1.z) * u3};
}

double TtriangleTrans::getV(double inx, double iny, double v1, double v2, double v3) {
  getU(inx, iny);
  return getV(v1, v2, v3);
}

void TtriangleTrans::pixelTri(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              const TRect& viewBox, const TNotifyEvent& onPixel) {
  if (!onPixel) return;
  initSource(x1, y1, x2, y2, x3, y3);
  if (viewBox.isEmpty()) return;
  // The triangle's region is the region maker's (run rectangles, the view box laid over
  // it), in place of a system polygon region; only the part of the triangle's box inside the
  // view box is rasterised.
  const int32_t minx = std::max(std::min({x1, x2, x3}), viewBox.left);
  const int32_t maxx = std::min(std::max({x1, x2, x3}), viewBox.right - 1);
  const int32_t miny = std::max(std::min({y1, y2, y3}), viewBox.top);
  const int32_t maxy = std::min(std::max({y1, y2, y3}), viewBox.bottom - 1);
  if (maxx < minx || maxy < miny) return;
  // The region maker covers pixels from 0 up: the triangle and the view box are shifted so
  // that the part to rasterise starts there, and the pixels shifted back, so that negative
  // pixel coordinates are visited like any others.
  const int32_t sx = minx, sy = miny;
  const TRect shifted{viewBox.left - sx, viewBox.top - sy, viewBox.right - sx, viewBox.bottom - sy};
  Tregion box;
  box.rects.push_back(shifted);
  box.box = shifted;
  const Tpoints corners = {TPoint{x1 - sx, y1 - sy}, TPoint{x2 - sx, y2 - sy}, TPoint{x3 - sx, y3 - sy},
                           TPoint{x1 - sx, y1 - sy}};
  TrgnMake maker;
  HRGN r = maker.PolyRgn(0, 0, maxx - sx, maxy - sy, corners, TiList{}, &box, 1, 0);
  if (!r) return;
  for (const TRect& rect : r->rects)
    for (int32_t y = rect.top + sy; y < rect.bottom + sy; ++y)
      for (int32_t x = rect.left + sx; x < rect.right + sx; ++x) {
        pendingY = y;
        pendingX = x;
        onPixel(this);
      }
}
