#include "raster/r_strokeband.h"

#include "platform/p_simd.h"

#include <algorithm>
#include <array>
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

// the row's pixels [a, b) raised to level k
inline void bandRaiseSpan(uint8_t* row, int a, int b, uint8_t k) {
  for (int x = a; x < b; ++x)
    if (row[x] < k) row[x] = k;
}

// bandFrom[j]: the lanes j .. 15 of sixteen set, the others clear (j from 0 to 16)
struct TbandLanes {
  alignas(16) uint8_t from[17][16]{};
  constexpr TbandLanes() {
    for (int j = 0; j <= 16; ++j)
      for (int l = 0; l < 16; ++l) from[j][l] = l >= j ? 0xFF : 0;
  }
};
constexpr TbandLanes bandLanes;

// The runs of the round ends, row by row, for one list of widths. The end of half-width h
// about an integer point x holds, on the row whose centre lies r = k + 1/2 from the point's,
// the centres within s = sqrt(h² - r²) of x: the columns from x + lo to x + hi - 1, where lo
// and hi are the same run about 0. That holds exactly, not only nearly: s + 1/2 is either an
// integer, when the sums are exact, or at least 1 / (8h + 4) from one, far more than the
// rounding of x ± s - 1/2 moves it while x and h stay within 2^26 and 2^19.
struct TcapRuns {
  std::vector<int> widths;
  int reach = 0;               // rows k from -reach to reach
  std::vector<int> lo, hi;     // [(k + reach) × widths + i]; lo > hi where the end has no run
  void set(const std::vector<int>& w) {
    if (w == widths) return;
    widths = w;
    const size_t n = w.size();
    double maxH = 0;
    for (int v : w) maxH = std::max(maxH, v / 2.0);
    reach = static_cast<int>(std::ceil(maxH)) + 1;
    lo.assign(static_cast<size_t>(2 * reach + 1) * n, 1 << 30);
    hi.assign(lo.size(), -(1 << 30));
    for (int k = -reach; k <= reach; ++k) {
      const double r = k + 0.5;
      for (size_t i = 0; i < n; ++i) {
        const double h = w[i] / 2.0, h2 = h * h;
        if (!(r * r <= h2)) continue;
        const double s = std::sqrt(h2 - r * r);
        const size_t at = static_cast<size_t>(k + reach) * n + i;
        lo[at] = bandCeil((0.0 - s) - 0.5);
        hi[at] = bandFloor((0.0 + s) - 0.5) + 1;
      }
    }
  }
};

// The room of the per-width values, kept from call to call.
struct TbandScratch {
  std::vector<double> h, h2, across;
  std::vector<int> y0, y1, runFrom, runTo;
};

// A stroke of half-width h along a segment covers the centres within h of it: on each row
// a run from the round end at each point and one from the band between them. Along a level
// or upright segment an odd width puts the band's edges on pixel centres; the painter keeps
// those on the lower and on the right edge, not on the upper and left ones.
//
// Each row of a segment is worked out once for all widths, one shape of the row at a time
// (the round end at either point, the band between them): each width's run of the shape,
// from the narrowest index to the widest, written as it is found.
class TbandWork {
public:
  TbandWork(const std::vector<int>& widths, const TRect& area, uint8_t* out, bool near, const TcapRuns* caps,
            TbandScratch& scratch)
      : n_(widths.size()), left_(area.left), right_(area.right), top_(area.top), bottom_(area.bottom),
        aw_(static_cast<size_t>(area.width())), out_(out),
        end_(out + static_cast<size_t>(area.width()) * static_cast<size_t>(area.height())),
        // a centre's offset is held within a pixel or two of the area before it becomes an
        // integer: the run it gives within the area is the same
        lo_(static_cast<double>(area.left) - 2), hi_(static_cast<double>(area.right) + 2),
        // the runs of a shape nest, each width's within the wider ones; a level written only
        // where the next index's run does not reach gives each pixel the highest level whose
        // run holds it all the same, as long as levels do not wrap past 255
        skipNext_(widths.size() <= 255), near_(near), caps_(caps), h_(scratch.h), h2_(scratch.h2),
        across_(scratch.across), y0_(scratch.y0), y1_(scratch.y1), runFrom_(scratch.runFrom), runTo_(scratch.runTo) {
    h_.resize(n_);
    h2_.resize(n_);
    across_.resize(n_);
    y0_.resize(n_);
    y1_.resize(n_);
    runFrom_.resize(n_);
    runTo_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      h_[i] = widths[i] / 2.0;
      h2_[i] = h_[i] * h_[i];
      maxH2_ = std::max(maxH2_, h2_[i]);
      if (i > 0 && widths[i] > widths[i - 1]) narrowing_ = false;
    }
    counted_ = near_ && caps_ && narrowing_ && skipNext_;
  }

  // withStart: the round end at a is raised too; along a polyline each inner point's end is
  // the one the segment before raised already, over the same rows
  void segment(TPoint a, TPoint b, bool withStart) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, dx = bx - ax, dy = by - ay;
    const double L = dx * dx + dy * dy, rootL = std::sqrt(L);
    const bool slanted = dx != 0 && dy != 0;
    const double dyOverDx = slanted ? dy / dx : 0, LOverDx = slanted ? L / dx : 0, dxOverDy = slanted ? dx / dy : 0;
    const double* const h = h_.data();
    const double* const h2 = h2_.data();
    double* const across = across_.data();
    int* const y0 = y0_.data();
    int* const y1 = y1_.data();
    int ya = INT_MAX, yb = INT_MIN, allFrom = INT_MIN, allTo = INT_MAX;
    for (size_t i = 0; i < n_; ++i) {
      across[i] = slanted ? h[i] * rootL / std::abs(dy) : 0;
      y0[i] = std::max(top_, static_cast<int>(std::floor(std::min(ay, by) - h[i])) - 1);
      y1[i] = std::min(bottom_, static_cast<int>(std::ceil(std::max(ay, by) + h[i])) + 1);
      ya = std::min(ya, y0[i]);
      yb = std::max(yb, y1[i]);
      allFrom = std::max(allFrom, y0[i]);
      allTo = std::min(allTo, y1[i]);
    }
    const double yLow = std::min(ay, by), yHigh = std::max(ay, by), xLow = std::min(ax, bx), xHigh = std::max(ax, bx);
    for (int y = ya; y < yb; ++y) {
      uint8_t* const row = out_ + static_cast<size_t>(y - top_) * aw_;
      const double cy = y + 0.5, ry = cy - ay, rb = cy - by;
      // the rows of every width are most of the segment's
      const bool all = y >= allFrom && y < allTo;
      auto within = [&](size_t i) { return all || (y >= y0[i] && y < y1[i]); };
      if (counted_) {
        // Every width's run of a shape is worked out, an empty one as from >= to, without a
        // branch that depends on the width; the runs nest and are counted per pixel.
        int* const from = runFrom_.data();
        int* const to = runTo_.data();
        auto inRows = [&](size_t i) { return all | ((y >= y0[i]) & (y < y1[i])); };
        auto capAt = [&](int x, int k) {
          const size_t at = static_cast<size_t>(k + caps_->reach) * n_;
          const int* const lo = caps_->lo.data() + at;
          const int* const hi = caps_->hi.data() + at;
          for (size_t i = 0; i < n_; ++i) {
            const int f = std::max(x + lo[i], left_) - left_, t = std::min(x + hi[i], right_) - left_;
            from[i] = f;
            to[i] = inRows(i) ? t : f;
          }
          raiseCounted(row, from, to);
        };
        if (withStart && ry * ry <= maxH2_) capAt(a.x, y - a.y);
        if (L <= 0) continue;
        if (rb * rb <= maxH2_) capAt(b.x, y - b.y);
        if (dy == 0) {
          int f = 0, t = 0;
          if (!run(xLow, xHigh, false, f, t)) continue;
          const double r2 = ry * ry;
          for (size_t i = 0; i < n_; ++i) {
            const bool on = inRows(i) & ((r2 < h2[i]) | ((r2 == h2[i]) & (ry > 0)));
            from[i] = f;
            to[i] = on ? t : f;
          }
        } else if (dx == 0) {
          if (!(cy >= yLow && cy <= yHigh)) continue;
          for (size_t i = 0; i < n_; ++i) {
            const int f = nearRunFrom(ax - h[i], true), t = nearRunTo(ax + h[i]);
            from[i] = f;
            to[i] = inRows(i) ? t : f;
          }
        } else {
          double t0 = ax - ry * dyOverDx, t1 = t0 + LOverDx;
          if (t0 > t1) std::swap(t0, t1);
          const double mid = ax + ry * dxOverDy;
          // where the band's two sides cross over, the run's ends cross too: empty
          size_t i = 0;
          if (pairs_) {
            // two widths at a time, each lane as the lines below work it out
            const __m128d vt0 = _mm_set1_pd(t0), vt1 = _mm_set1_pd(t1), vmid = _mm_set1_pd(mid), half = _mm_set1_pd(0.5);
            const __m128i vy = _mm_set1_epi32(y), vall = _mm_set1_epi32(all ? -1 : 0);
            for (; i + 2 <= n_; i += 2) {
              const __m128d ac = _mm_loadu_pd(across + i);
              // max(t0, v) and min(t1, v) as std::max and std::min take them
              const __m128d l = _mm_sub_pd(_mm_max_pd(_mm_sub_pd(vmid, ac), vt0), half);
              const __m128d r = _mm_sub_pd(_mm_min_pd(_mm_add_pd(vmid, ac), vt1), half);
              const __m128i f = pairFrom(l), t = pairTo(r);
              const __m128i ya = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y0 + i));
              const __m128i yz = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y1 + i));
              const __m128i in = _mm_or_si128(vall, _mm_andnot_si128(_mm_cmpgt_epi32(ya, vy), _mm_cmpgt_epi32(yz, vy)));
              _mm_storel_epi64(reinterpret_cast<__m128i*>(from + i), f);
              _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(_mm_and_si128(in, t), _mm_andnot_si128(in, f)));
            }
          }
          for (; i < n_; ++i) {
            const int f = nearRunFrom(std::max(t0, mid - across[i]), false), t = nearRunTo(std::min(t1, mid + across[i]));
            from[i] = f;
            to[i] = inRows(i) ? t : f;
          }
        }
        raiseCounted(row, from, to);
        continue;
      }
      // the round end at x on a row r below its centre
      auto cap = [&](double x, double r) {
        shapeRuns(row, [&](size_t i, int& x0, int& x1) {
          if (!within(i) || !(r * r <= h2[i])) return false;
          const double s = std::sqrt(h2[i] - r * r);
          return run(x - s, x + s, false, x0, x1);
        });
      };
      // the round end at an integer point x on the row k + 1/2 below it, from the table
      auto capOf = [&](int x, int k) {
        const size_t at = static_cast<size_t>(k + caps_->reach) * n_;
        const int* const lo = caps_->lo.data() + at;
        const int* const hi = caps_->hi.data() + at;
        shapeRuns(row, [&](size_t i, int& x0, int& x1) {
          if (!within(i)) return false;
          x0 = std::max(x + lo[i], left_) - left_;
          x1 = std::min(x + hi[i], right_) - left_;
          return x0 < x1;
        });
      };
      if (withStart && ry * ry <= maxH2_) {
        if (caps_) capOf(a.x, y - a.y);
        else cap(ax, ry);
      }
      if (L <= 0) continue;
      if (rb * rb <= maxH2_) {
        if (caps_) capOf(b.x, y - b.y);
        else cap(bx, rb);
      }
      if (dy == 0) {
        shapeRuns(row, [&](size_t i, int& x0, int& x1) {
          return within(i) && (ry * ry < h2[i] || (ry * ry == h2[i] && ry > 0)) && run(xLow, xHigh, false, x0, x1);
        });
      } else if (dx == 0) {
        if (cy >= yLow && cy <= yHigh)
          shapeRuns(row, [&](size_t i, int& x0, int& x1) { return within(i) && run(ax - h[i], ax + h[i], true, x0, x1); });
      } else {
        // along the segment: 0 <= (c - a)·d <= L; across it: |(c - a) × d| <= h |d|
        double t0 = ax - ry * dyOverDx, t1 = t0 + LOverDx;
        if (t0 > t1) std::swap(t0, t1);
        const double mid = ax + ry * dxOverDy;
        shapeRuns(row, [&](size_t i, int& x0, int& x1) {
          return within(i) && run(std::max(t0, mid - across[i]), std::min(t1, mid + across[i]), false, x0, x1);
        });
      }
    }
  }

private:
  // the columns of the area whose centres x + 0.5 lie in [xl, xr], or in (xl, xr] when
  // leftOpen, [x0, x1) from the area's left edge; false when there are none
  bool run(double xl, double xr, bool leftOpen, int& x0, int& x1) const {
    if (!(xl <= xr)) return false;
    double l = xl - 0.5, r = xr - 0.5;
    if (!near_) {
      l = std::clamp(l, lo_, hi_);
      r = std::clamp(r, lo_, hi_);
    }
    x0 = std::max(leftOpen ? bandFloor(l) + 1 : bandCeil(l), left_) - left_;
    x1 = std::min(bandFloor(r) + 1, right_) - left_;
    return x0 < x1;
  }

  // run's ends as run gives them when near, whether or not the run has pixels: xl > xr
  // gives from >= to
  int nearRunFrom(double xl, bool leftOpen) const {
    const double l = xl - 0.5;
    return std::max(leftOpen ? bandFloor(l) + 1 : bandCeil(l), left_) - left_;
  }
  int nearRunTo(double xr) const { return std::min(bandFloor(xr - 0.5) + 1, right_) - left_; }

  // nearRunFrom (not left-open) and nearRunTo of two values at once, xl - 0.5 and xr - 0.5
  // given, in the two low lanes
  static __m128i pairLanes(__m128d m) { return _mm_shuffle_epi32(_mm_castpd_si128(m), _MM_SHUFFLE(3, 3, 2, 0)); }
  __m128i pairMax(__m128i a, __m128i b) const {
    const __m128i m = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  }
  __m128i pairFrom(__m128d l) const {
    const __m128i i = _mm_cvttpd_epi32(l);
    // bandCeil: one up where the value lies above its truncation
    const __m128i c = _mm_sub_epi32(i, pairLanes(_mm_cmpgt_pd(l, _mm_cvtepi32_pd(i))));
    const __m128i left = _mm_set1_epi32(left_);
    return _mm_sub_epi32(pairMax(c, left), left);
  }
  __m128i pairTo(__m128d r) const {
    const __m128i i = _mm_cvttpd_epi32(r);
    // bandFloor + 1: one down where the value lies below its truncation
    const __m128i c = _mm_add_epi32(_mm_add_epi32(i, pairLanes(_mm_cmplt_pd(r, _mm_cvtepi32_pd(i)))), _mm_set1_epi32(1));
    const __m128i right = _mm_set1_epi32(right_), m = _mm_cmpgt_epi32(c, right);
    return _mm_sub_epi32(_mm_or_si128(_mm_andnot_si128(m, c), _mm_and_si128(m, right)), _mm_set1_epi32(left_));
  }

  // the runs [from[i], to[i]) of every width, nested, empty ones as from >= to: each pixel of
  // the widest raised to the number of runs holding it
  void raiseCounted(uint8_t* row, const int* from, const int* to) const {
    if (from[0] < to[0]) raiseNested(row, from, to, n_);
  }

  // One shape of a row: runOf(i, x0, x1) gives width i's run, or false where it has none;
  // each run's pixels raised to the width's level (its index + 1). Widths that never widen
  // give runs that nest, each within the one before: the first without pixels ends the shape.
  template <class RunOf>
  __attribute__((always_inline)) void shapeRuns(uint8_t* row, RunOf&& runOf) {
    if (narrowing_ && skipNext_) {
      // the runs nest, each within the one before: a pixel's level is the number of runs
      // that hold it, counted sixteen pixels at a time
      int* const from = runFrom_.data();
      int* const to = runTo_.data();
      size_t k = 0;
      while (k < n_ && runOf(k, from[k], to[k])) ++k;
      if (k > 0) raiseNested(row, from, to, k);
      return;
    }
    if (narrowing_) {
      int p0 = 0, p1 = 0;   // the run before, not yet written
      size_t i = 0;
      for (; i < n_; ++i) {
        int a = 0, b = 0;
        if (!runOf(i, a, b)) break;
        if (i > 0) raiseOutside(row, p0, p1, a, b, static_cast<uint8_t>(i));
        p0 = a;
        p1 = b;
      }
      if (i > 0) bandRaiseSpan(row, p0, p1, static_cast<uint8_t>(i));
      return;
    }
    int in0 = 0, in1 = 0;   // the run of the next index, empty as in0 >= in1
    for (size_t i = n_; i-- > 0;) {
      int a = 0, b = 0;
      if (!runOf(i, a, b)) {
        in0 = in1 = 0;
        continue;
      }
      raiseOutside(row, a, b, in0, in1, static_cast<uint8_t>(i + 1));
      in0 = a;
      in1 = b;
    }
  }

  // the k nested runs [from[i], to[i]) (an empty one as from >= to), the widest not empty:
  // each pixel of the widest raised to the number of runs holding it (under 256)
  void raiseNested(uint8_t* row, const int* from, const int* to, size_t k) const {
    const int end = to[0];
    int x = from[0];
    for (; x < end && row + x + 16 <= end_; x += 16) {
      __m128i count = _mm_setzero_si128();
      for (size_t i = 0; i < k; ++i) {
        const int lo = std::min(std::max(from[i] - x, 0), 16), hi = std::min(std::max(to[i] - x, 0), 16);
        const __m128i in = _mm_andnot_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(bandLanes.from[hi])),
                                            _mm_load_si128(reinterpret_cast<const __m128i*>(bandLanes.from[lo])));
        count = _mm_sub_epi8(count, in);
      }
      __m128i* const p = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(p, _mm_max_epu8(_mm_loadu_si128(p), count));
    }
    // the last pixels of the area, where sixteen would run past its end
    for (; x < end; ++x) {
      uint8_t c = 0;
      for (size_t i = 0; i < k; ++i) c += x >= from[i] && x < to[i];
      row[x] = std::max(row[x], c);
    }
  }

  // the pixels [a, b) raised to level k, but for those of [in0, in1) when the next level's
  // run is there to raise them higher
  void raiseOutside(uint8_t* row, int a, int b, int in0, int in1, uint8_t k) const {
    const int c = std::max(a, in0), d = std::min(b, in1);
    if (skipNext_ && c < d) {
      bandRaiseSpan(row, a, c, k);
      bandRaiseSpan(row, d, b, k);
    } else {
      bandRaiseSpan(row, a, b, k);
    }
  }

  const size_t n_;
  const int left_, right_, top_, bottom_;
  const size_t aw_;
  uint8_t* const out_;
  const uint8_t* const end_;
  const double lo_, hi_;
  const bool skipNext_;
  // Points, area and widths all small: a run that has pixels lies within a few segment
  // lengths and widths of its segment's ends, well within the range of int, so its ends
  // become integers as they are.
  const bool near_;
  const TcapRuns* const caps_;   // the round ends' runs, when near
  bool counted_ = false;         // near, narrowing, under 256 widths: runs counted per pixel
  bool pairs_ = true;            // the slanted bands' runs worked out two widths at a time
  bool narrowing_ = true;
  double maxH2_ = 0;
  std::vector<double>&h_, &h2_, &across_;
  std::vector<int>&y0_, &y1_;
  std::vector<int>&runFrom_, &runTo_;   // the runs of one shape of a row, widest first
};

}  // namespace

void strokeBand(const TPoint* points, size_t count, const std::vector<int>& counts, const std::vector<int>& widths,
                const TRect& area, std::vector<uint8_t>& out) {
  const int aw = std::max(0, area.width()), ah = std::max(0, area.height());
  out.assign(static_cast<size_t>(aw) * ah, 0);
  if (!aw || !ah || widths.empty() || count == 0) return;
  constexpr int32_t nearLimit = 1 << 26;
  auto isNear = [&](int32_t v) { return v > -nearLimit && v < nearLimit; };
  bool near = isNear(area.left) && isNear(area.top) && isNear(area.right) && isNear(area.bottom);
  for (int wd : widths) near = near && isNear(wd) && wd < (1 << 20);
  for (size_t i = 0; i < count && near; ++i) near = isNear(points[i].x) && isNear(points[i].y);
  // the widths seldom change from one call to the next
  thread_local TcapRuns caps;
  if (near) caps.set(widths);
  thread_local TbandScratch scratch;
  TbandWork work(widths, area, out.data(), near, near ? &caps : nullptr, scratch);
  size_t at = 0;
  auto polyline = [&](size_t from, size_t n) {
    // a closed ring's first point is its last: the end the last segment that moves raises
    // there is the same as the first segment's start
    bool start = true;
    if (n >= 3 && points[from] == points[from + n - 1])
      for (size_t i = 1; i < n && start; ++i) start = points[from + i - 1] == points[from + i];
    for (size_t i = 1; i < n; ++i) work.segment(points[from + i - 1], points[from + i], i == 1 && start);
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
