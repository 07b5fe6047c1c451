#include "raster/r_strokeband.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool byStrokes = false;

// floor and ceiling of a value within the range of int
inline int bandFloor(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i);
}
inline int bandCeil(double v) {
  const int i = static_cast<int>(v);
  return i + (v > i);
}

// A stroke of half-width h along a segment covers the centres within h of it: on each row
// a run from the round end at each point and one from the band between them. Along a level
// or upright segment an odd width puts the band's edges on pixel centres; the painter keeps
// those on the lower and on the right edge, not on the upper and left ones.
//
// Each row of a segment is worked out once for all widths: one run per width for each of
// the row's pieces (the round end at either point, the band between them), the pieces' runs
// written one piece at a time.
class TbandWork {
public:
  TbandWork(const std::vector<int>& widths, const TRect& area, uint8_t* out)
      : n_(widths.size()), left_(area.left), right_(area.right), top_(area.top), bottom_(area.bottom),
        aw_(static_cast<size_t>(area.width())), out_(out),
        // a centre's offset is held within a pixel or two of the area before it becomes an
        // integer: the run it gives within the area is the same
        lo_(static_cast<double>(area.left) - 2), hi_(static_cast<double>(area.right) + 2),
        // the runs of a piece nest, each width's over the wider ones; a level written only
        // where the next level's run does not reach gives each pixel the highest level whose
        // run holds it all the same, as long as levels do not wrap past 255
        skipNext_(widths.size() <= 255) {
    h_.resize(n_);
    h2_.resize(n_);
    across_.resize(n_);
    y0_.resize(n_);
    y1_.resize(n_);
    x0_.resize(n_);
    x1_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      h_[i] = widths[i] / 2.0;
      h2_[i] = h_[i] * h_[i];
      maxH2_ = std::max(maxH2_, h2_[i]);
    }
  }

  // withStart: the round end at a is raised too; along a polyline each inner point's end is
  // the one the segment before raised already, over the same rows
  void segment(TPoint a, TPoint b, bool withStart) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, dx = bx - ax, dy = by - ay;
    const double L = dx * dx + dy * dy, rootL = std::sqrt(L);
    const bool slanted = dx != 0 && dy != 0;
    const double dyOverDx = slanted ? dy / dx : 0, LOverDx = slanted ? L / dx : 0, dxOverDy = slanted ? dx / dy : 0;
    int ya = INT_MAX, yb = INT_MIN;
    for (size_t i = 0; i < n_; ++i) {
      const double h = h_[i];
      across_[i] = slanted ? h * rootL / std::abs(dy) : 0;
      y0_[i] = std::max(top_, static_cast<int>(std::floor(std::min(ay, by) - h)) - 1);
      y1_[i] = std::min(bottom_, static_cast<int>(std::ceil(std::max(ay, by) + h)) + 1);
      ya = std::min(ya, y0_[i]);
      yb = std::max(yb, y1_[i]);
    }
    const double yLow = std::min(ay, by), yHigh = std::max(ay, by), xLow = std::min(ax, bx), xHigh = std::max(ax, bx);
    for (int y = ya; y < yb; ++y) {
      uint8_t* row = out_ + static_cast<size_t>(y - top_) * aw_;
      const double cy = y + 0.5, ry = cy - ay, rb = cy - by;
      if (withStart && ry * ry <= maxH2_) cap(row, y, ax, ry);
      if (L <= 0) continue;
      if (rb * rb <= maxH2_) cap(row, y, bx, rb);
      if (dy == 0) {
        for (size_t i = 0; i < n_; ++i)
          if (within(y, i) && (ry * ry < h2_[i] || (ry * ry == h2_[i] && ry > 0))) run(i, xLow, xHigh, false);
          else empty(i);
      } else if (dx == 0) {
        const bool along = cy >= yLow && cy <= yHigh;
        for (size_t i = 0; i < n_; ++i)
          if (along && within(y, i)) run(i, ax - h_[i], ax + h_[i], true);
          else empty(i);
      } else {
        // along the segment: 0 <= (c - a)·d <= L; across it: |(c - a) × d| <= h |d|
        double t0 = ax - ry * dyOverDx, t1 = t0 + LOverDx;
        if (t0 > t1) std::swap(t0, t1);
        const double mid = ax + ry * dxOverDy;
        for (size_t i = 0; i < n_; ++i)
          if (within(y, i)) run(i, std::max(t0, mid - across_[i]), std::min(t1, mid + across_[i]), false);
          else empty(i);
      }
      raise(row);
    }
  }

private:
  bool within(int y, size_t i) const { return y >= y0_[i] && y < y1_[i]; }
  void empty(size_t i) { x0_[i] = x1_[i] = 0; }

  // the round end at x on a row ry below its centre
  void cap(uint8_t* row, int y, double x, double ry) {
    for (size_t i = 0; i < n_; ++i)
      if (within(y, i) && ry * ry <= h2_[i]) {
        const double s = std::sqrt(h2_[i] - ry * ry);
        run(i, x - s, x + s, false);
      } else {
        empty(i);
      }
    raise(row);
  }

  // width i's run: the columns of the area whose centres x + 0.5 lie in [xl, xr], or in
  // (xl, xr] when leftOpen, from the area's left edge
  void run(size_t i, double xl, double xr, bool leftOpen) {
    if (!(xl <= xr)) {
      empty(i);
      return;
    }
    const double l = std::clamp(xl - 0.5, lo_, hi_), r = std::clamp(xr - 0.5, lo_, hi_);
    x0_[i] = std::max(leftOpen ? bandFloor(l) + 1 : bandCeil(l), left_) - left_;
    x1_[i] = std::min(bandFloor(r) + 1, right_) - left_;
  }

  // the row's pixels of each width's run raised to the width's level (its index + 1)
  void raise(uint8_t* row) const {
    for (size_t i = 0; i < n_; ++i) {
      const int a = x0_[i], b = x1_[i];
      if (a >= b) continue;
      const uint8_t k = static_cast<uint8_t>(i + 1);
      if (skipNext_ && i + 1 < n_) {
        const int c = std::max(a, x0_[i + 1]), d = std::min(b, x1_[i + 1]);
        if (c < d) {
          raiseSpan(row, a, c, k);
          raiseSpan(row, d, b, k);
          continue;
        }
      }
      raiseSpan(row, a, b, k);
    }
  }

  static void raiseSpan(uint8_t* row, int a, int b, uint8_t k) {
    for (int x = a; x < b; ++x)
      if (row[x] < k) row[x] = k;
  }

  const size_t n_;
  const int left_, right_, top_, bottom_;
  const size_t aw_;
  uint8_t* const out_;
  const double lo_, hi_;
  const bool skipNext_;
  double maxH2_ = 0;
  std::vector<double> h_, h2_, across_;
  std::vector<int> y0_, y1_, x0_, x1_;
};

}  // namespace

void strokeBand(const TPoint* points, size_t count, const std::vector<int>& counts, const std::vector<int>& widths,
                const TRect& area, std::vector<uint8_t>& out) {
  const int aw = std::max(0, area.width()), ah = std::max(0, area.height());
  out.assign(static_cast<size_t>(aw) * ah, 0);
  if (!aw || !ah || widths.empty() || count == 0) return;
  TbandWork work(widths, area, out.data());
  size_t at = 0;
  auto polyline = [&](size_t from, size_t n) {
    for (size_t i = 1; i < n; ++i) work.segment(points[from + i - 1], points[from + i], i == 1);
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
