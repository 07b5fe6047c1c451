#include "raster/r_strokeband.h"

#include <algorithm>
#include <cmath>

namespace {

bool byStrokes = false;

// the pixels of a row of the area whose centres x + 0.5 lie in [xl, xr], or in (xl, xr]
// when leftOpen, raised to level k
inline void raise(uint8_t* row, const TRect& area, double xl, double xr, bool leftOpen, uint8_t k) {
  if (!(xl <= xr)) return;
  int x0 = leftOpen ? static_cast<int>(std::floor(xl - 0.5)) + 1 : static_cast<int>(std::ceil(xl - 0.5));
  int x1 = static_cast<int>(std::floor(xr - 0.5)) + 1;
  x0 = std::max(x0, area.left);
  x1 = std::min(x1, area.right);
  for (int x = x0; x < x1; ++x)
    if (row[x - area.left] < k) row[x - area.left] = k;
}

}  // namespace

void strokeBand(const TPoint* points, size_t count, const std::vector<int>& counts, const std::vector<int>& widths,
                const TRect& area, std::vector<uint8_t>& out) {
  const int aw = std::max(0, area.width()), ah = std::max(0, area.height());
  out.assign(static_cast<size_t>(aw) * ah, 0);
  if (!aw || !ah || widths.empty() || count == 0) return;
  // A stroke of half-width h along a segment covers the centres within h of it: on each row
  // a run from the round end at each point and one from the band between them. Along a
  // level or upright segment an odd width puts the band's edges on pixel centres; the
  // painter keeps those on the lower and on the right edge, not on the upper and left ones.
  // withStart: the round end at a is raised too; along a polyline each inner point's end is
  // the one the segment before raised already, over the same rows
  auto segment = [&](TPoint a, TPoint b, bool withStart) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, dx = bx - ax, dy = by - ay;
    const double L = dx * dx + dy * dy, rootL = std::sqrt(L);
    const bool slanted = dx != 0 && dy != 0;
    const double dyOverDx = slanted ? dy / dx : 0, LOverDx = slanted ? L / dx : 0, dxOverDy = slanted ? dx / dy : 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      const uint8_t k = static_cast<uint8_t>(i + 1);
      const double h = widths[i] / 2.0, h2 = h * h, across = slanted ? h * rootL / std::abs(dy) : 0;
      const int y0 = std::max(area.top, static_cast<int>(std::floor(std::min(ay, by) - h)) - 1);
      const int y1 = std::min(area.bottom, static_cast<int>(std::ceil(std::max(ay, by) + h)) + 1);
      for (int y = y0; y < y1; ++y) {
        uint8_t* row = out.data() + static_cast<size_t>(y - area.top) * aw;
        const double cy = y + 0.5, ry = cy - ay;
        if (withStart && ry * ry <= h2) {
          const double s = std::sqrt(h2 - ry * ry);
          raise(row, area, ax - s, ax + s, false, k);
        }
        const double rb = cy - by;
        if (rb * rb <= h2 && L > 0) {
          const double s = std::sqrt(h2 - rb * rb);
          raise(row, area, bx - s, bx + s, false, k);
        }
        if (L <= 0) continue;
        if (dy == 0) {
          if (ry * ry < h2 || (ry * ry == h2 && ry > 0)) raise(row, area, std::min(ax, bx), std::max(ax, bx), false, k);
        } else if (dx == 0) {
          if (cy >= std::min(ay, by) && cy <= std::max(ay, by)) raise(row, area, ax - h, ax + h, true, k);
        } else {
          // along the segment: 0 <= (c - a)·d <= L; across it: |(c - a) × d| <= h |d|
          double t0 = ax - ry * dyOverDx, t1 = t0 + LOverDx;
          if (t0 > t1) std::swap(t0, t1);
          const double mid = ax + ry * dxOverDy;
          raise(row, area, std::max(t0, mid - across), std::min(t1, mid + across), false, k);
        }
      }
    }
  };
  size_t at = 0;
  auto polyline = [&](size_t from, size_t n) {
    for (size_t i = 1; i < n; ++i) segment(points[from + i - 1], points[from + i], i == 1);
  };
  if (counts.empty()) {
    polyline(0, count);
    return;
  }
  for (int n : counts) {
    if (n < 0 || at + static_cast<size_t>(n) > count) break;
    polyline(at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
  }
}

void setBandsByStrokes(bool painter) { byStrokes = painter; }
bool bandsByStrokes() { return byStrokes; }
