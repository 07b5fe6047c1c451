// The pixels the painter lights for a solid aliased line one pixel wide (its cosmetic pen),
// with capped ends (round or square) or flat ones, worked out here so that many short lines
// can be written without a call of the painter each.
//
// The painter first cuts the line to a box one pixel beyond the picture it draws into (in
// floating point, so an end cut there is no longer on a whole pixel; its clip plays no part in
// this), then steps along the longer
// axis in 26.6 fixed point: each end is pushed half a pixel outward, every row (or column)
// whose centre lies between the ends is lit once, at the 16.16 position of the line there,
// rounded by a rule of its own (a half step back at a capped start, half a unit up when the
// slope is positive). The result is compared with the painter pixel for pixel over random lines
// and clips (tests/platform/thinline_test.cpp).
#pragma once
#include "platform/p_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace thinline {

// cuts the line to the box [xmin, xmax] × [ymin, ymax]; false when nothing of it is left
inline bool cut(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin, double xmax, double ymax) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
  // moves the end (ex, ey) along the line from its other end (ox, oy) onto x = edge
  auto ontoX = [](double& ex, double& ey, double ox, double oy, double edge) {
    ey += (oy - ey) / (ox - ex) * (edge - ex);
    ex = edge;
  };
  auto ontoY = [](double& ex, double& ey, double ox, double oy, double edge) {
    ex += (ox - ex) / (oy - ey) * (edge - ey);
    ey = edge;
  };
  if (x1 < xmin) {
    if (x2 <= xmin) return false;
    ontoX(x1, y1, x2, y2, xmin);
  } else if (x1 > xmax) {
    if (x2 >= xmax) return false;
    ontoX(x1, y1, x2, y2, xmax);
  }
  if (x2 < xmin) ontoX(x2, y2, x1, y1, xmin);
  else if (x2 > xmax) ontoX(x2, y2, x1, y1, xmax);
  if (y1 < ymin) {
    if (y2 <= ymin) return false;
    ontoY(x1, y1, x2, y2, ymin);
  } else if (y1 > ymax) {
    if (y2 >= ymax) return false;
    ontoY(x1, y1, x2, y2, ymax);
  }
  if (y2 < ymin) ontoY(x2, y2, x1, y1, ymin);
  else if (y2 > ymax) ontoY(x2, y2, x1, y1, ymax);
  return true;
}

// the whole pixels [lo, hi) of one axis
struct Span {
  int64_t lo, hi;
};

// Steps from (a1, b1) to (a2, b2), 26.6 fixed point, a the longer axis, calling lit(a, b)
// with the whole pixels whose a lies in aSpan and b in bSpan, in order of a.
template <class Lit>
void step(int64_t a1, int64_t b1, int64_t a2, int64_t b2, bool capped, Span aSpan, Span bSpan, Lit&& lit) {
  const int64_t alo = aSpan.lo, ahi = aSpan.hi, blo = bSpan.lo, bhi = bSpan.hi;
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  // the slope in 16.16, cut toward zero
  const int64_t inc = (b2 - b1) * 65536 / (a2 - a1);
  int64_t b = b1 * 1024;   // 16.16
  if (capped) {
    b -= inc >> 1;   // half a step back for the capped start
    a1 -= 32;        // both ends half a pixel outward
    a2 += 32;
  }
  const int64_t first = (a1 + 32) >> 6, last = (a2 + 32) >> 6;   // last: one past
  if (first == last) return;
  b += ((first * 64) + (inc > 0 ? 32 : 0) - a1) * inc >> 6;
  // the pixel at a is the painter's after a - first steps; b moves one way only, so the
  // pixels within [blo, bhi) are one run of a, found by halving
  const auto bAt = [&](int64_t a) { return (b + (a - first) * inc) >> 16; };
  const auto firstWhere = [&](int64_t lo, int64_t hi, auto&& holds) {
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (holds(mid)) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  int64_t from = std::max(first, alo), to = std::min(last, ahi);
  if (from >= to) return;
  if (inc >= 0) {
    const int64_t hi = to;
    from = firstWhere(from, hi, [&](int64_t a) { return bAt(a) >= blo; });
    to = firstWhere(from, hi, [&](int64_t a) { return bAt(a) >= bhi; });
  } else {
    const int64_t hi = to;
    from = firstWhere(from, hi, [&](int64_t a) { return bAt(a) < bhi; });
    to = firstWhere(from, hi, [&](int64_t a) { return bAt(a) < blo; });
  }
  for (int64_t a = from, at = b + (from - first) * inc; a < to; ++a, at += inc) lit(a, at >> 16);
}

}  // namespace thinline

// Calls put(x, y) for each pixel inside window of the line from (x1, y1) to (x2, y2), device
// pixels, that the painter lights drawing into a picture of the device's size (rectangles
// with right and bottom excluded), its ends capped or flat. A clip only lets some of these
// pixels through: the line's pixels do not depend on it.
template <class Put>
void thinLinePixels(double x1, double y1, double x2, double y2, bool capped, const TRect& device, const TRect& window,
                    Put&& put) {
  if (!thinline::cut(x1, y1, x2, y2, device.left - 1, device.top - 1, device.right + 1, device.bottom + 1)) return;
  const auto fixed = [](double v) { return static_cast<int64_t>(static_cast<int>(v * 64.)); };
  const int64_t fx1 = fixed(x1), fy1 = fixed(y1), fx2 = fixed(x2), fy2 = fixed(y2);
  const int64_t dx = fx2 > fx1 ? fx2 - fx1 : fx1 - fx2, dy = fy2 > fy1 ? fy2 - fy1 : fy1 - fy2;
  if (dx < dy)
    thinline::step(fy1, fx1, fy2, fx2, capped, {window.top, window.bottom}, {window.left, window.right},
                   [&](int64_t y, int64_t x) { put(static_cast<int>(x), static_cast<int>(y)); });
  else if (dx > 0)
    thinline::step(fx1, fy1, fx2, fy2, capped, {window.left, window.right}, {window.top, window.bottom},
                   [&](int64_t x, int64_t y) { put(static_cast<int>(x), static_cast<int>(y)); });
}

// The part of raster that capped lines between the marks' end points (members a and b) can
// light: the box of their ends grown by the pixel a capped end reaches beyond, cut to raster.
template <class Marks>
TRect cappedLinesArea(const Marks& marks, const TRect& raster) {
  TRect reach{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& m : marks)
    reach = TRect{std::min({reach.left, m.a.x, m.b.x}), std::min({reach.top, m.a.y, m.b.y}),
                  std::max({reach.right, m.a.x, m.b.x}), std::max({reach.bottom, m.a.y, m.b.y})};
  return TRect{std::max(raster.left, reach.left - 1), std::max(raster.top, reach.top - 1),
               std::min(raster.right, reach.right + 2), std::min(raster.bottom, reach.bottom + 2)};
}
