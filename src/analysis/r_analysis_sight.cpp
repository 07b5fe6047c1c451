// Lines of sight from the viewpoint or the wind turbines, and hard shadows of the sun: each a
// first pass that computes a grid during the rebuild and a second that paints it live.
#include "analysis/r_analysis.h"
#include "analysis/r_analysis_rows.h"

#include "analysis/r_analysis_sight_lanes.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_cpu.h"
#include "platform/p_window.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_wait.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_plain.h"
#include "terrain3d/r_depthBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_SIGHT_AVX2 1
#endif

namespace {

void blendPixel(uint8_t* p, Tbgr t, double percent) {
  Tbgr c{p[0], p[1], p[2]};
  if (percent > 0) FadeColour(c, t, std::min(percent, 100.0), c);
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

// the percentage of a pass, for the wait window and the progress range
double rowPercent(int32_t row, int32_t rows) { return rows > 0 ? row * 100.0 / rows : 100; }

}  // namespace

// ---------------------------------------------------------------- lines of sight
//
// A line of sight is tested against the grid's surface, linear between the nodes along every
// grid line: it is sampled where it crosses the lines of its major axis (column lines for a
// line running more east-west than north-south, row lines otherwise), strictly between the
// eye and the target; a sample outside the grid never blocks.
//
// From an eye inside the grid the pass does not march every cell's line (cost cells ×
// distance): one sweep outwards from the eye carries each cell's horizon on to the cells
// beyond it, and judges a cell at once where its target clears its nodes' horizons by a safety
// margin or stays under them. The few cells left, where the sweep cannot tell, are marched on
// their own lines, passing at once over stretches where the ground's block tops stay under
// the line, so the answer for them is the march's.

namespace {

// the steepest rise from the eye, metres a cell, over an empty stretch
constexpr float kNoHorizon = -1e30f;

// the grid's heights (millimetres, row 0 northernmost) in metres by column and row
struct SightGrid {
  const int32_t* mm = nullptr;
  int32_t w = 0, h = 0;
  SightGrid(Tdepth4& depth) : mm(reinterpret_cast<const int32_t*>(depth.data())), w(depth.cols()), h(depth.rows()) {}
  float at(int32_t c, int32_t r) const { return static_cast<float>(mm[static_cast<size_t>(r) * w + c]) * 0.001f; }
  // row r's heights into out, each exactly as at() gives it, four at a time
  void metres(int32_t r, float* out) const {
    using Four = int32_t __attribute__((vector_size(16)));
    using FourF = float __attribute__((vector_size(16)));
    const int32_t* in = mm + static_cast<size_t>(r) * w;
    int32_t c = 0;
    for (; c + 4 <= w; c += 4) {
      Four i;
      std::memcpy(&i, in + c, sizeof i);
      const FourF f = __builtin_convertvector(i, FourF) * 0.001f;
      std::memcpy(out + c, &f, sizeof f);
    }
    for (; c < w; ++c) out[c] = at(c, r);
  }
  // the height where column line c is crossed at row position y, or row line r at column x
  float onColumn(int32_t c, double y) const {
    int32_t r = std::min(static_cast<int32_t>(y), h - 2);
    float f = static_cast<float>(y - r);
    return at(c, r) + (at(c, r + 1) - at(c, r)) * f;
  }
  float onRow(int32_t r, double x) const {
    int32_t c = std::min(static_cast<int32_t>(x), w - 2);
    float f = static_cast<float>(x - c);
    return at(c, r) + (at(c + 1, r) - at(c, r)) * f;
  }
};

// the steepest rise (ground − eye) / distance over the samples of the line from the eye at
// (ex, ey) towards (tx, ty), strictly between them; kNoHorizon when none lies in the grid
double marchHorizon(const SightGrid& g, double ex, double ey, double eyeZ, double tx, double ty) {
  double dx = tx - ex, dy = ty - ey;
  double len = std::hypot(dx, dy);
  double best = kNoHorizon;
  if (!(len > 0)) return best;
  if (std::fabs(dx) >= std::fabs(dy)) {
    int32_t step = dx > 0 ? 1 : -1;
    double slope = dy / dx, scale = len / std::fabs(dx);
    // column lines strictly between the eye's column position and the target's
    int32_t c = dx > 0 ? static_cast<int32_t>(std::floor(ex)) + 1 : static_cast<int32_t>(std::ceil(ex)) - 1;
    for (; dx > 0 ? c < tx : c > tx; c += step) {
      if (c < 0 || c >= g.w) continue;
      double y = ey + (c - ex) * slope;
      if (!(y >= 0 && y <= g.h - 1)) continue;
      double d = std::fabs(c - ex) * scale;
      best = std::max(best, (g.onColumn(c, y) - eyeZ) / d);
    }
  } else {
    int32_t step = dy > 0 ? 1 : -1;
    double slope = dx / dy, scale = len / std::fabs(dy);
    int32_t r = dy > 0 ? static_cast<int32_t>(std::floor(ey)) + 1 : static_cast<int32_t>(std::ceil(ey)) - 1;
    for (; dy > 0 ? r < ty : r > ty; r += step) {
      if (r < 0 || r >= g.h) continue;
      double x = ex + (r - ey) * slope;
      if (!(x >= 0 && x <= g.w - 1)) continue;
      double d = std::fabs(r - ey) * scale;
      best = std::max(best, (g.onRow(r, x) - eyeZ) / d);
    }
  }
  return best;
}

// whether a target at (c, r), z metres high, sees an eye at (ex, ey), eyeZ high
bool marchSight(const SightGrid& g, int32_t c, int32_t r, double z, double ex, double ey, double eyeZ) {
  double d = std::hypot(c - ex, r - ey);
  if (d == 0) return true;
  return (z - eyeZ) / d >= marchHorizon(g, ex, ey, eyeZ, c, r);
}

// The highest node under blocks of the grid, at two sizes, in millimetres: block (bx, by) of a
// level covers the nodes of columns bx·size to bx·size + size and rows by·size to by·size +
// size, its last line shared with the next block, so that every sample taken between two
// nodes of a column or row line inside the block lies under its top.
struct BlockTops {
  // top[i] = max(top[i], row[i]) for n nodes, four at a time
  static void rowMax(int32_t* top, const int32_t* row, int32_t n) {
    using Four = int32_t __attribute__((vector_size(16)));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
      Four a, b;
      std::memcpy(&a, top + i, sizeof a);
      std::memcpy(&b, row + i, sizeof b);
      a = a > b ? a : b;
      std::memcpy(top + i, &a, sizeof a);
    }
    for (; i < n; ++i) top[i] = std::max(top[i], row[i]);
  }
#ifdef SILVANTA_SIGHT_AVX2
  // top[c] = the highest of rows r0..r1 at column c, for the w columns, eight at a time, each
  // held in a register over the rows
  __attribute__((target("avx2"))) static void columnTops(int32_t* top, const int32_t* mm, int32_t w, int32_t r0,
                                                         int32_t r1) {
    int32_t c = 0;
    for (; c + 8 <= w; c += 8) {
      const int32_t* p = mm + static_cast<size_t>(r0) * w + c;
      __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      for (int32_t r = r0 + 1; r <= r1; ++r)
        p += w, m = _mm256_max_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(top + c), m);
    }
    for (; c < w; ++c) {
      int32_t m = mm[static_cast<size_t>(r0) * w + c];
      for (int32_t r = r0 + 1; r <= r1; ++r) m = std::max(m, mm[static_cast<size_t>(r) * w + c]);
      top[c] = m;
    }
  }
  // t[bx] = the highest of colTop over columns bx·8 to bx·8 + 8 (the last column at most), for
  // the bw blocks of a row of blocks
  __attribute__((target("avx2"))) static void blockRow(int32_t* t, const int32_t* colTop, int32_t w, int32_t bw) {
    int32_t bx = 0;
    for (; bx * 8 + 8 <= w - 1 && bx < bw; ++bx) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colTop + bx * 8));
      __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
      m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
      m = _mm_max_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
      t[bx] = std::max(_mm_cvtsi128_si32(m), colTop[bx * 8 + 8]);
    }
    for (; bx < bw; ++bx) {
      const int32_t c1 = std::min(bx * 8 + 8, w - 1);
      int32_t m = colTop[bx * 8];
      for (int32_t c = bx * 8 + 1; c <= c1; ++c) m = std::max(m, colTop[c]);
      t[bx] = m;
    }
  }
#endif
  static constexpr int kLevels = 2;
  static constexpr int kShift[kLevels] = {3, 5};
  static constexpr int32_t kSize[kLevels] = {1 << kShift[0], 1 << kShift[1]};
#ifdef SILVANTA_SIGHT_AVX2
  static_assert(kSize[0] == 8, "blockRow takes the small blocks eight columns at a time");
#endif
  struct Level {
    int32_t bw = 0, bh = 0;
    std::vector<int32_t> top;   // block row by block row
  };
  Level level[kLevels];

  explicit BlockTops(const SightGrid& g) {
    // the small blocks from the nodes: for each row of blocks first each column's top over
    // the block's rows (a row on a block boundary belongs to the blocks above and below it),
    // then the top of each block's columns
    Level& l0 = level[0];
    const int32_t s = kSize[0];
    l0.bw = (g.w - 1) / s + 1;
    l0.bh = (g.h - 1) / s + 1;
    l0.top.resize(static_cast<size_t>(l0.bw) * l0.bh);
    std::vector<int32_t> colTop(g.w);
#ifdef SILVANTA_SIGHT_AVX2
    const bool wide = sightLanesWide();
#endif
    for (int32_t by = 0; by < l0.bh; ++by) {
      const int32_t r0 = by * s, r1 = std::min(r0 + s, g.h - 1);
#ifdef SILVANTA_SIGHT_AVX2
      if (wide) columnTops(colTop.data(), g.mm, g.w, r0, r1);
      else
#endif
      {
        std::memcpy(colTop.data(), g.mm + static_cast<size_t>(r0) * g.w, sizeof(int32_t) * g.w);
        for (int32_t r = r0 + 1; r <= r1; ++r) rowMax(colTop.data(), g.mm + static_cast<size_t>(r) * g.w, g.w);
      }
      int32_t* t = &l0.top[static_cast<size_t>(by) * l0.bw];
#ifdef SILVANTA_SIGHT_AVX2
      if (wide) {
        blockRow(t, colTop.data(), g.w, l0.bw);
        continue;
      }
#endif
      for (int32_t bx = 0; bx < l0.bw; ++bx) {
        const int32_t c1 = std::min(bx * s + s, g.w - 1);
        int32_t m = colTop[bx * s];
        for (int32_t c = bx * s + 1; c <= c1; ++c) m = std::max(m, colTop[c]);
        t[bx] = m;
      }
    }
    // each larger size from the one below
    for (int lvl = 1; lvl < kLevels; ++lvl) {
      const Level& lo = level[lvl - 1];
      Level& up = level[lvl];
      const int32_t k = kSize[lvl] / kSize[lvl - 1];
      up.bw = (lo.bw - 1) / k + 1;
      up.bh = (lo.bh - 1) / k + 1;
      up.top.assign(static_cast<size_t>(up.bw) * up.bh, INT32_MIN);
      for (int32_t by = 0; by < lo.bh; ++by)
        for (int32_t bx = 0; bx < lo.bw; ++bx) {
          int32_t& t = up.top[static_cast<size_t>(by / k) * up.bw + bx / k];
          t = std::max(t, lo.top[static_cast<size_t>(by) * lo.bw + bx]);
        }
    }
  }
};

// The lines from one eye to targets in the grid, each tested against the samples of
// marchHorizon: the same crossings, the ground linear between the two nodes there, worked out
// in millimetres in double precision. A stretch of a line is passed over at once where the top
// of the blocks it runs through stays under the line; only the stretches left are sampled.
class LineMarch {
public:
  LineMarch(const SightGrid& grid, const BlockTops& blockTops, double x, double y, double z)
      : g(grid), tops(blockTops), ex(x), ey(y), eyeMm(z * 1000) {}

  // whether the line to a target at (c, r), z metres high, passes under a sample of the ground
  bool blocked(int32_t c, int32_t r, double z) const {
    const double dx = c - ex, dy = r - ey;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return false;
    // the line's rise, millimetres a metre along it
    const double rise = (z * 1000 - eyeMm) / len;
    // along the major axis: columns for a line more east-west, rows otherwise
    if (std::fabs(dx) >= std::fabs(dy))
      return along<true>(Axis{ex, ey, dy / dx, rise * len / std::fabs(dx), c, g.w, g.h}, dx);
    return along<false>(Axis{ey, ex, dx / dy, rise * len / std::fabs(dy), r, g.h, g.w}, dy);
  }

private:
  const SightGrid& g;
  const BlockTops& tops;
  double ex, ey, eyeMm;
  // The line a sample over the last blocked line lay on, by the major axis (rows, columns) and
  // the way from the eye (back, on), −1 for none yet; and the one the last sampled stretch
  // found. The next cell's line, in much the same direction, is most often blocked on the same
  // line of the grid, so that sample is tried first.
  mutable int32_t hint[2][2] = {{-1, -1}, {-1, -1}};
  mutable int32_t hit = -1;

  // a line in the frame of its major axis u and minor axis v
  struct Axis {
    double eu, ev, slope;   // the eye, and the line's v for each step of u
    double rise;            // millimetres for each step of u
    int32_t tu, nu, nv;     // the target's line, the grid's extent along u and v
  };

  // the line of the block of a size holding line u that lies nearest the eye, but not nearer
  // than line first
  static int32_t blockStart(int32_t u, int32_t size, int32_t step, int32_t first) {
    return step > 0 ? std::max(first, u & ~(size - 1)) : std::min(first, u | (size - 1));
  }

  // Whether lines u0..u1 (u0 nearer the eye, both in the grid, inside one block of the level)
  // may hold a sample over the line: 0 where the blocks' top lies under the line all along,
  // 1 where it may and every sample lies in the grid, 2 where it may and some lie outside.
  // ByColumns: u counts columns (the blocks' x), otherwise rows.
  template <bool ByColumns, int Lvl>
  int mayRise(const Axis& a, int32_t u0, int32_t u1) const {
    constexpr int shift = BlockTops::kShift[Lvl];
    const double ta = u0 - a.eu, tb = u1 - a.eu;
    const double va = a.ev + ta * a.slope, vb = a.ev + tb * a.slope;
    const double lastV = a.nv - 1;
    double vlo = va < vb ? va : vb, vhi = va < vb ? vb : va;
    const int inside = vlo >= 0 && vhi <= lastV ? 1 : 2;
    vlo = std::max(0.0, vlo), vhi = std::min(lastV, vhi);
    if (vlo > vhi) return 0;   // no sample of the stretch lies in the grid
    const int32_t b0 = std::min(static_cast<int32_t>(vlo), a.nv - 2) >> shift;
    const int32_t b1 = std::min(static_cast<int32_t>(vhi), a.nv - 2) >> shift;
    const BlockTops::Level& l = tops.level[Lvl];
    const size_t su = ByColumns ? 1 : l.bw, sv = ByColumns ? l.bw : 1;
    const int32_t* t = l.top.data() + static_cast<size_t>(u0 >> shift) * su;
    // The stretch spans fewer lines than a block (|slope| <= 1), so it reaches across less than
    // a block and meets one block or two side by side: b1 is b0 or b0 + 1. Both are read
    // whichever it is, which spares a branch that goes either way.
    const int32_t m = std::max(t[b0 * sv], t[b1 * sv]);
    // the line's least height over the stretch (u0 lies nearer the eye), with a millimetre for
    // the rounding of the samples
    const double low = eyeMm - 1 + a.rise * std::fabs(a.rise >= 0 ? ta : tb);
    return m >= low ? inside : 0;
  }

  // whether a sample of lines u0..u1 (u0 nearer the eye) lies over the line; Inside: every
  // sample lies in the grid
  template <bool ByColumns, bool Inside>
  bool sampled(const Axis& a, int32_t u0, int32_t u1, int32_t step) const {
    // the heights' strides along u and v
    const size_t su = ByColumns ? 1 : g.w, sv = ByColumns ? g.w : 1;
    const double lastV = a.nv - 1;
    const int32_t lastI = a.nv - 2;
    const int32_t* col = g.mm + static_cast<size_t>(u0) * su;
    const ptrdiff_t colStep = step * static_cast<ptrdiff_t>(su);
    double t = u0 - a.eu;
    const double dt = step;
    // the line's height over line u, millimetres
    double line = eyeMm + a.rise * std::fabs(t);
    const double dLine = a.rise;
    for (int32_t u = u0;; u += step, t += dt, col += colStep, line += dLine) {
      const double v = a.ev + t * a.slope;
      if (Inside || (v >= 0 && v <= lastV)) {
        const int32_t i = std::min(static_cast<int32_t>(v), lastI);
        const double f = v - i;
        const int32_t* p = col + static_cast<size_t>(i) * sv;
        const double z0 = p[0];
        if (z0 + (p[sv] - z0) * f > line) {
          hit = u;
          return true;
        }
      }
      if (u == u1) return false;
    }
  }

  // Whether the sample on line u lies over the line, worked out as sampled() works it out in
  // the stretch of a small block that along() takes u in: the line's position and height
  // carried on from the stretch's first line. A sample over the line lies in no stretch that
  // mayRise passes over, so when this answers true so does along().
  template <bool ByColumns>
  bool sampleOver(const Axis& a, int32_t u0, int32_t u1, int32_t u, int32_t step) const {
    constexpr int32_t small = BlockTops::kSize[0] - 1;
    const int32_t k = step > 0 ? std::max(u0, u & ~small) : std::min(u0, u | small);
    const int32_t e = step > 0 ? std::min(u1, k | small) : std::max(u1, k & ~small);
    // whether every sample of the stretch lies in the grid, or none does, as mayRise tells
    const double ta = k - a.eu, tb = e - a.eu;
    const double va = a.ev + ta * a.slope, vb = a.ev + tb * a.slope;
    const double lastV = a.nv - 1;
    const double vlo = va < vb ? va : vb, vhi = va < vb ? vb : va;
    const bool inside = vlo >= 0 && vhi <= lastV;
    if (std::max(0.0, vlo) > std::min(lastV, vhi)) return false;
    double t = ta;
    double line = eyeMm + a.rise * std::fabs(t);
    const double dt = step;
    for (int32_t x = k; x != u; x += step) t += dt, line += a.rise;
    const double v = a.ev + t * a.slope;
    if (!inside && !(v >= 0 && v <= lastV)) return false;
    const int32_t i = std::min(static_cast<int32_t>(v), a.nv - 2);
    const double f = v - i;
    const size_t su = ByColumns ? 1 : g.w, sv = ByColumns ? g.w : 1;
    const int32_t* p = g.mm + static_cast<size_t>(u) * su + static_cast<size_t>(i) * sv;
    const double z0 = p[0];
    return z0 + (p[sv] - z0) * f > line;
  }

  // The lines strictly between the eye and the target, inside the grid, in blocks of both sizes,
  // the blocks taken from the target back towards the eye: a cell the march is asked about lies
  // close to the horizon, and when its line is blocked that is most often on ground nearer it
  // than the eye. Each stretch is still sampled from its end nearer the eye, so the samples are
  // those of any other order.
  template <bool ByColumns>
  bool along(const Axis& a, double du) const {
    const int32_t step = du > 0 ? 1 : -1;
    int32_t u0 = du > 0 ? static_cast<int32_t>(std::floor(a.eu)) + 1 : static_cast<int32_t>(std::ceil(a.eu)) - 1;
    int32_t u1 = a.tu - step;
    if (du > 0) u0 = std::max(u0, 0), u1 = std::min(u1, a.nu - 1);
    else u0 = std::min(u0, a.nu - 1), u1 = std::max(u1, 0);
    if (du > 0 ? u0 > u1 : u0 < u1) return false;
    int32_t& tried = hint[ByColumns][du > 0];
    if (tried >= 0 && (du > 0 ? tried >= u0 && tried <= u1 : tried <= u0 && tried >= u1) &&
        sampleOver<ByColumns>(a, u0, u1, tried, step))
      return true;
    // the large block of lines first..last, then each small block k..e within, last to first
    for (int32_t last = u1;;) {
      const int32_t first = blockStart(last, BlockTops::kSize[1], step, u0);
      if (mayRise<ByColumns, 1>(a, first, last))
        for (int32_t e = last;;) {
          const int32_t k = blockStart(e, BlockTops::kSize[0], step, first);
          const int may = mayRise<ByColumns, 0>(a, k, e);
          if (may == 1 ? sampled<ByColumns, true>(a, k, e, step) : may == 2 && sampled<ByColumns, false>(a, k, e, step)) {
            tried = hit;
            return true;
          }
          if (k == first) break;
          e = k - step;
        }
      if (first == u0) return false;
      last = first - step;
    }
  }
};

// A cell whose target lies within this many metres of the band its two nodes' horizons span
// is marched on its own line.
constexpr float kMargin = 0.05f;

// 1 seen, 0 hidden, 2 undecided: a target t over the eye against the band lo..hi
uint8_t judge(float t, float lo, float hi) {
  return static_cast<uint8_t>(2 - (t > hi + kMargin) - 2 * (t < lo - kMargin));
}

#ifdef SILVANTA_SIGHT_AVX2
// judge for eight targets at once, each to the byte judge gives it, stored at out
__attribute__((target("avx2"))) inline void judgeEights(__m256 t, __m256 lo, __m256 hi, uint8_t* out) {
  const __m256 margin = _mm256_set1_ps(kMargin);
  const __m256i two = _mm256_set1_epi32(2);
  // 2 − (t > hi + margin) − 2 (t < lo − margin), the comparisons' masks being −1
  const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(t, _mm256_add_ps(hi, margin), _CMP_GT_OQ));
  const __m256i below = _mm256_castps_si256(_mm256_cmp_ps(t, _mm256_sub_ps(lo, margin), _CMP_LT_OQ));
  const __m256i v = _mm256_add_epi32(_mm256_add_epi32(two, above), _mm256_add_epi32(below, below));
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v, v), _mm256_setzero_si256());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
}
#endif

std::atomic<bool> sightLanesWideNow{cpuWideAvx2()};

#ifdef SILVANTA_SIGHT_AVX2
// The cells c.. (before end) of a row whose lines run more north-south than east-west, eight
// at a time, each worked out as SightSweep::row works it out one by one, to the same bits:
// the same operations in the same order, max and min with their operands placed so that
// equal values give the same one. The nodes of the nearer row that eight cells lean on lie
// among the nine from the first one's, so they come from two loads of eight, one a node on
// from the other, and a shuffle of each.
// Answers the column it stopped at, where the nodes would reach past the row's end.
__attribute__((target("avx2"))) int32_t coneEights(int32_t c, int32_t end, int32_t w, double eyeX, double st,
                                                   float ty, float eye, float over, const float* zr,
                                                   const float* zn, const float* prev, float* cur, uint8_t* out) {
  const __m256d vEyeX = _mm256_set1_pd(eyeX), vSt = _mm256_set1_pd(st), four = _mm256_set_pd(3, 2, 1, 0);
  const __m256i lastC = _mm256_set1_epi32(w - 2);
  const __m256 one = _mm256_set1_ps(1), vEye = _mm256_set1_ps(eye), vOver = _mm256_set1_ps(over),
               vTy = _mm256_set1_ps(ty);
  for (; c + 8 <= end; c += 8) {
    // x = eyeX + (c − eyeX) · st, the crossing on the nearer row, and its node c0 = ⌊x⌋
    const __m256d xa = _mm256_add_pd(vEyeX, _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(c), four), vEyeX), vSt));
    const __m256d xb =
        _mm256_add_pd(vEyeX, _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(c + 4), four), vEyeX), vSt));
    const __m128i ia = _mm256_cvttpd_epi32(xa), ib = _mm256_cvttpd_epi32(xb);
    const __m256i c0 = _mm256_min_epi32(_mm256_set_m128i(ib, ia), lastC);
    const int32_t base = _mm256_cvtsi256_si32(c0);
    if (base + 9 > w || _mm256_extract_epi32(c0, 7) - base > 7) break;
    const __m256i at = _mm256_sub_epi32(c0, _mm256_set1_epi32(base));
    const __m256 f = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(xb, _mm256_cvtepi32_pd(_mm256_extracti128_si256(c0, 1)))),
                                     _mm256_cvtpd_ps(_mm256_sub_pd(xa, _mm256_cvtepi32_pd(_mm256_castsi256_si128(c0)))));
    const __m256 z0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(zn + base), at);
    const __m256 z1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(zn + base + 1), at);
    const __m256 h1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(prev + base), at);
    const __m256 h2 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(prev + base + 1), at);
    const __m256 ground = _mm256_sub_ps(_mm256_add_ps(z0, _mm256_mul_ps(_mm256_sub_ps(z1, z0), f)), vEye);
    // std::max(a, b) is _mm256_max_ps(b, a) and std::min(a, b) _mm256_min_ps(b, a)
    const __m256 through = _mm256_add_ps(_mm256_mul_ps(h1, _mm256_sub_ps(one, f)), _mm256_mul_ps(h2, f));
    _mm256_storeu_ps(cur + c, _mm256_mul_ps(_mm256_max_ps(through, ground), vTy));
    const __m256 lo = _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(h2, h1), ground), vTy);
    const __m256 hi = _mm256_mul_ps(_mm256_max_ps(_mm256_max_ps(h2, h1), ground), vTy);
    judgeEights(_mm256_add_ps(_mm256_loadu_ps(zr + c), vOver), lo, hi, out + c);
  }
  return c;
}

// The terms of the side chains' links (SightSweep::row) for the cells c.. (before end) of a row,
// each as link works it out, the node one step nearer the eye at column c + off: the ground
// there over the eye, 1 − k, and the horizon there times k.
__attribute__((target("avx2"))) void linkTerms(int32_t c, int32_t end, int32_t off, float fy, float eye,
                                               const float* inverse, const float* zr, const float* zn,
                                               const float* prev, float* ground, float* keep, float* taken) {
  const __m256 vFy = _mm256_set1_ps(fy), vEye = _mm256_set1_ps(eye), one = _mm256_set1_ps(1);
  for (; c + 8 <= end; c += 8) {
    const __m256 k = _mm256_mul_ps(vFy, _mm256_loadu_ps(inverse + c));
    const __m256 z0 = _mm256_loadu_ps(zr + c + off), z1 = _mm256_loadu_ps(zn + c + off);
    _mm256_storeu_ps(ground + c, _mm256_sub_ps(_mm256_add_ps(z0, _mm256_mul_ps(_mm256_sub_ps(z1, z0), k)), vEye));
    _mm256_storeu_ps(keep + c, _mm256_sub_ps(one, k));
    _mm256_storeu_ps(taken + c, _mm256_mul_ps(_mm256_loadu_ps(prev + c + off), k));
  }
  for (; c < end; ++c) {
    const float k = fy * inverse[c];
    const float z0 = zr[c + off], z1 = zn[c + off];
    ground[c] = z0 + (z1 - z0) * k - eye;
    keep[c] = 1 - k;
    taken[c] = prev[c + off] * k;
  }
}

// The judgements of the side chains' cells c.. (before end) once their horizons are in cur, as
// link makes them: the band between the ground and the two horizons one step nearer (the
// chain's, at c + off, and the nearer row's).
__attribute__((target("avx2"))) void linkJudgements(int32_t c, int32_t end, int32_t off, float over,
                                                    const float* factor, const float* zr, const float* prev,
                                                    const float* cur, const float* ground, uint8_t* out) {
  const __m256 vOver = _mm256_set1_ps(over);
  for (; c + 8 <= end; c += 8) {
    const __m256 h1 = _mm256_loadu_ps(cur + c + off), h2 = _mm256_loadu_ps(prev + c + off);
    const __m256 gr = _mm256_loadu_ps(ground + c), t = _mm256_loadu_ps(factor + c);
    // std::max(a, b) is _mm256_max_ps(b, a) and std::min(a, b) _mm256_min_ps(b, a)
    const __m256 lo = _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(h2, h1), gr), t);
    const __m256 hi = _mm256_mul_ps(_mm256_max_ps(_mm256_max_ps(h2, h1), gr), t);
    judgeEights(_mm256_add_ps(_mm256_loadu_ps(zr + c), vOver), lo, hi, out + c);
  }
  for (; c < end; ++c) {
    const float h1 = cur[c + off], h2 = prev[c + off], gr = ground[c], t = factor[c];
    out[c] = judge(zr[c] + over, std::max(gr, std::min(h1, h2)) * t, std::max(gr, std::max(h1, h2)) * t);
  }
}
#endif

// Lines of sight from one eye inside the grid's nodes to every cell, in one sweep outwards
// from the eye. The horizon of a cell is the height over the eye, above the cell, of the
// steepest line from the eye over the samples of the cell's own line strictly between the eye
// and the cell. It comes from the crossing of that line with the grid line one step nearer the
// eye, between two nodes: the ground there (exact: linear between the nodes) or the horizon
// beyond it, taken as the two nodes' horizons interpolated, whichever is higher, carried on to
// the cell by similar triangles. Along a line's major axis the crossing lies one whole step
// nearer, so that is one multiplication by a factor of the column (or the row): no square
// root and no division per cell. Rows are worked out from the eye's row outwards, so both
// nodes are always done before and two rows of horizons suffice.
// A cell whose target clears the band its two nodes' horizons span, or stays under it, by a
// safety margin is judged at once; any other is left undecided (2) for its own line.
struct SightSweep {
  const SightGrid& g;
  double ex, ey, eyeZ;
  float target;
  uint8_t* seen;
  // per column: |dx| / (|dx| − 1) where |dx| > 1 (the cell's distance over the crossing's on
  // the column line one step nearer), and 1 / |dx|
  std::vector<float> tx, invAx;
  // The side chains of a row in hand on the wide path (sightLanesWide), one for the rows south
  // of the eye and one for those north, which are worked out side by side: per column the
  // ground where the column line one step nearer is crossed (over the eye), 1 − k and the
  // nearer row's horizon there times k; where each side's chain starts and the horizon it
  // starts from; and what the judgements after the chains need.
  struct Links {
    std::vector<float> ground, keep, taken;
    const float *zr = nullptr, *prev = nullptr;
    float* cur = nullptr;
    uint8_t* out = nullptr;
    float over = 0, hR = 0, hL = 0;
    int32_t r0 = 0, l0 = 0;
  };
  mutable Links links[2];

  SightSweep(const SightGrid& grid, double x, double y, double z, float t, uint8_t* out)
      : g(grid), ex(x), ey(y), eyeZ(z), target(t), seen(out) {
    tx.resize(g.w);
    invAx.resize(g.w);
    for (Links& l : links) {
      l.ground.resize(g.w);
      l.keep.resize(g.w);
      l.taken.resize(g.w);
    }
    for (int32_t c = 0; c < g.w; ++c) {
      double ax = std::fabs(c - ex);
      tx[c] = ax > 1 ? static_cast<float>(ax / (ax - 1)) : 0;
      invAx[c] = ax > 0 ? static_cast<float>(1 / ax) : 0;
    }
  }

  // Row r beyond the eye's rows, its horizons into cur, from the row one step nearer the eye
  // (rn, horizons prev). The cells nearer the eye's column than the row's distance (their
  // lines run more north-south) each lean on the nearer row alone; the cells beyond, on either
  // side, lean on the cell one column nearer in this row as well, so each side is one chain
  // outwards.
  // zr and zn: the heights of rows r and rn in metres. On the wide path the side chains are
  // left in links[side] for linkChains and the judgements after them.
  void row(int32_t r, const float* zr, const float* zn, const float* prev, float* cur, int side) const {
    const double ay = std::fabs(r - ey);
    uint8_t* out = seen + static_cast<size_t>(r) * g.w;
    const float eye = static_cast<float>(eyeZ), over = static_cast<float>(target - eyeZ);
    // the columns whose lines run more north-south than east-west: cL < c < cR
    int32_t cR = std::clamp<int32_t>(static_cast<int32_t>(std::ceil(ex + ay)), 0, g.w);
    while (cR > 0 && cR - 1 - ex >= ay) --cR;
    while (cR < g.w && cR - ex < ay) ++cR;
    int32_t cL = std::clamp<int32_t>(static_cast<int32_t>(std::floor(ex - ay)), -1, g.w - 1);
    while (cL < g.w - 1 && ex - (cL + 1) >= ay) ++cL;
    while (cL >= 0 && ex - cL < ay) --cL;
    // held apart from the members: the stores into out may alias anything, which would make
    // the compiler read the members again for every cell
    const double eyeX = ex;
    const int32_t lastC = g.w - 2;
    const float *factor = tx.data(), *inverse = invAx.data();
    if (ay > 1) {
      const float ty = static_cast<float>(ay / (ay - 1));
      const double st = (ay - 1) / ay;
      int32_t c = cL + 1;
#ifdef SILVANTA_SIGHT_AVX2
      if (sightLanesWide()) c = coneEights(c, cR, g.w, eyeX, st, ty, eye, over, zr, zn, prev, cur, out);
#endif
      for (; c < cR; ++c) {
        // the nearer row crosses between two of its nodes
        const double x = eyeX + (c - eyeX) * st;
        const int32_t c0 = std::min(static_cast<int32_t>(x), lastC);
        const float f = static_cast<float>(x - c0);
        const float z0 = zn[c0], z1 = zn[c0 + 1];
        const float ground = z0 + (z1 - z0) * f - eye;
        const float h1 = prev[c0], h2 = prev[c0 + 1];
        cur[c] = std::max(ground, h1 * (1 - f) + h2 * f) * ty;
        out[c] = judge(zr[c] + over, std::max(ground, std::min(h1, h2)) * ty,
                       std::max(ground, std::max(h1, h2)) * ty);
      }
    } else {
      // the row next to the eye's row: no row line lies between these cells and the eye
      for (int32_t c = cL + 1; c < cR; ++c) cur[c] = kNoHorizon, out[c] = 2;
    }
    const float fy = static_cast<float>(ay);
    // One cell of a side's chain, from column c − step, whose horizon is h1, to column c
    // outwards; answers c's horizon.
    auto link = [&](int32_t c, int32_t step, float h1) {
      // the column line one step nearer crosses between this row and the nearer one
      const int32_t cc = c - step;
      const float k = fy * inverse[c], t = factor[c];
      const float z0 = zr[cc], z1 = zn[cc];
      const float ground = z0 + (z1 - z0) * k - eye;
      const float h2 = prev[cc];
      const float lo = std::max(ground, std::min(h1, h2)) * t, hi = std::max(ground, std::max(h1, h2)) * t;
      h1 = std::max(ground, h1 * (1 - k) + h2 * k) * t;
      cur[c] = h1;
      out[c] = judge(zr[c] + over, lo, hi);
      return h1;
    };
    // each side's cells within a column of the eye have no column line between them and it
    int32_t r0 = cR, l0 = cL;
    for (; r0 != g.w && !(std::fabs(r0 - eyeX) > 1); ++r0) cur[r0] = kNoHorizon, out[r0] = 2;
    for (; l0 != -1 && !(std::fabs(l0 - eyeX) > 1); --l0) cur[l0] = kNoHorizon, out[l0] = 2;
    // The two sides' chains are independent: each step of one waits for the one before, so
    // they go side by side, as far as the shorter reaches, then the longer alone.
    float hR = r0 != g.w ? cur[r0 - 1] : 0, hL = l0 != -1 ? cur[l0 + 1] : 0;
    const int32_t both = std::min(g.w - r0, l0 + 1);
#ifdef SILVANTA_SIGHT_AVX2
    if (sightLanesWide()) {
      // What does not wait for the carried horizon, eight cells at a time: the terms of each
      // link now, the judgements after the chains. The chains then carry only
      // max(ground, h1 · (1 − k) + h2 · k) · t, the same operations as link's.
      Links& l = links[side];
      linkTerms(r0, g.w, -1, fy, eye, inverse, zr, zn, prev, l.ground.data(), l.keep.data(), l.taken.data());
      linkTerms(0, l0 + 1, 1, fy, eye, inverse, zr, zn, prev, l.ground.data(), l.keep.data(), l.taken.data());
      l.zr = zr, l.prev = prev, l.cur = cur, l.out = out, l.over = over;
      l.r0 = r0, l.l0 = l0, l.hR = hR, l.hL = hL;
      return;
    }
#endif
    for (int32_t i = 0; i < both; ++i) {
      hR = link(r0 + i, 1, hR);
      hL = link(l0 - i, -1, hL);
    }
    for (int32_t c = r0 + both; c < g.w; ++c) hR = link(c, 1, hR);
    for (int32_t c = l0 - both; c >= 0; --c) hL = link(c, -1, hL);
  }

  // The rows less than a row from the eye (one row, or two when the eye lies between rows):
  // their cells' lines cross the column line one step nearer within these rows, so they go
  // column by column from the eye outwards.
  void eyeRows(int32_t top, int32_t bottom, float* hTop, float* hBottom) const {
    const float eye = static_cast<float>(eyeZ), over = static_cast<float>(target - eyeZ);
    auto cell = [&](int32_t c, int32_t cc, int32_t r, float* hr) {
      const double ax = std::fabs(c - ex);
      if (!(ax > 1)) {
        hr[c] = kNoHorizon;
        seen[static_cast<size_t>(r) * g.w + c] = 2;
        return;
      }
      // the crossing lies (|dx| − 1) / |dx| of the way from the eye
      const double y = ey + (r - ey) * (ax - 1) / ax;
      const float f = top == bottom ? 0.0f : std::clamp(static_cast<float>(y - top), 0.0f, 1.0f);
      const float z0 = g.at(cc, top), z1 = g.at(cc, bottom), t = tx[c];
      const float ground = z0 + (z1 - z0) * f - eye;
      const float h1 = hTop[cc], h2 = hBottom[cc];
      hr[c] = std::max(ground, h1 * (1 - f) + h2 * f) * t;
      seen[static_cast<size_t>(r) * g.w + c] = judge(g.at(c, r) + over, std::max(ground, std::min(h1, h2)) * t,
                                                     std::max(ground, std::max(h1, h2)) * t);
    };
    int32_t right = std::max<int32_t>(0, static_cast<int32_t>(std::ceil(ex)));
    for (int32_t c = right; c < g.w; ++c) {
      cell(c, c - 1, top, hTop);
      if (bottom != top) cell(c, c - 1, bottom, hBottom);
    }
    for (int32_t c = std::min(right - 1, g.w - 1); c >= 0; --c) {
      cell(c, c + 1, top, hTop);
      if (bottom != top) cell(c, c + 1, bottom, hBottom);
    }
  }

  // One side's chain of links: the cells c, c + step, ... (n of them) and the horizon carried.
  struct Chain {
    const float *ground, *keep, *taken;
    float* cur;
    int32_t c, n, step;
    float h;
  };
  // m links of each of N chains, the chains' steps interleaved: each link waits for the one
  // before it in its chain alone
  template <int N>
  static void linkChains(Chain* ch, int32_t m, const float* factor) {
    const float* ground[N];
    const float* keep[N];
    const float* taken[N];
    float* cur[N];
    int32_t c[N], step[N];
    float h[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j)
      ground[j] = ch[j].ground, keep[j] = ch[j].keep, taken[j] = ch[j].taken, cur[j] = ch[j].cur, c[j] = ch[j].c,
      step[j] = ch[j].step, h[j] = ch[j].h;
    for (int32_t i = 0; i < m; ++i) {
#pragma GCC unroll 4
      for (int j = 0; j < N; ++j) {
        const int32_t k = c[j];
        h[j] = std::max(ground[j][k], h[j] * keep[j][k] + taken[j][k]) * factor[k];
        cur[j][k] = h[j];
        c[j] = k + step[j];
      }
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) ch[j].c = c[j], ch[j].n -= m, ch[j].h = h[j];
  }

  // the side chains of the rows in links[0 .. rows − 1], then their judgements
  void finishRows(int rows) const {
    Chain ch[4];
    int n = 0;
    for (int k = 0; k < rows; ++k) {
      const Links& l = links[k];
      const Chain base{l.ground.data(), l.keep.data(), l.taken.data(), l.cur, 0, 0, 0, 0};
      if (l.r0 < g.w) {
        ch[n] = base;
        ch[n].c = l.r0, ch[n].n = g.w - l.r0, ch[n].step = 1, ch[n].h = l.hR;
        ++n;
      }
      if (l.l0 >= 0) {
        ch[n] = base;
        ch[n].c = l.l0, ch[n].n = l.l0 + 1, ch[n].step = -1, ch[n].h = l.hL;
        ++n;
      }
    }
    // all the chains together as far as the shortest reaches, then those left
    while (n > 0) {
      int32_t m = ch[0].n;
      for (int j = 1; j < n; ++j) m = std::min(m, ch[j].n);
      switch (n) {
        case 4: linkChains<4>(ch, m, tx.data()); break;
        case 3: linkChains<3>(ch, m, tx.data()); break;
        case 2: linkChains<2>(ch, m, tx.data()); break;
        default: linkChains<1>(ch, m, tx.data()); break;
      }
      int kept = 0;
      for (int j = 0; j < n; ++j)
        if (ch[j].n > 0) ch[kept++] = ch[j];
      n = kept;
    }
    for (int k = 0; k < rows; ++k) {
      const Links& l = links[k];
      linkJudgements(l.r0, g.w, -1, l.over, tx.data(), l.zr, l.prev, l.cur, l.ground.data(), l.out);
      linkJudgements(0, l.l0 + 1, 1, l.over, tx.data(), l.zr, l.prev, l.cur, l.ground.data(), l.out);
    }
  }

  // false when cancelled; the eye lies within the grid's nodes
  bool run() const {
    int32_t top = static_cast<int32_t>(std::floor(ey)), bottom = static_cast<int32_t>(std::ceil(ey));
    std::vector<float> hTop(g.w, kNoHorizon), hBottom(g.w, kNoHorizon);
    eyeRows(top, bottom, hTop.data(), bottom == top ? hTop.data() : hBottom.data());
    const float* eyeBottom = bottom == top ? hTop.data() : hBottom.data();
    // Esc is polled every 32,768 cells or so, however wide the grid
    const int32_t poll = std::max<int32_t>(1, 32768 / std::max<int32_t>(1, g.w));
    // The rows south of the eye and those north of it, outwards, a row of each at a time: per
    // way the row in hand and the one before it, their horizons and heights in metres.
    struct Way {
      int32_t r, end, step;
      std::vector<float> a, b, za, zb;
      const float* prev;
      float *cur, *zPrev, *zCur;
    };
    Way ways[2] = {{bottom + 1, g.h, 1, {}, {}, {}, {}, eyeBottom, nullptr, nullptr, nullptr},
                   {top - 1, -1, -1, {}, {}, {}, {}, hTop.data(), nullptr, nullptr, nullptr}};
    for (Way& w : ways) {
      w.a.resize(g.w), w.b.resize(g.w), w.za.resize(g.w), w.zb.resize(g.w);
      w.cur = w.a.data(), w.zPrev = w.za.data(), w.zCur = w.zb.data();
      g.metres(w.r - w.step, w.zPrev);
    }
    const bool wide = sightLanesWide();
    for (int32_t i = 1;; ++i) {
      int rows = 0;
      for (Way& w : ways) {
        if (w.r == w.end) continue;
        if (i % poll == 0 && os->getabort()) return false;
        g.metres(w.r, w.zCur);
        row(w.r, w.zCur, w.zPrev, w.prev, w.cur, rows++);
      }
      if (rows == 0) return true;
      if (wide) finishRows(rows);
      for (Way& w : ways) {
        if (w.r == w.end) continue;
        w.prev = w.cur;
        w.cur = w.cur == w.a.data() ? w.b.data() : w.a.data();
        std::swap(w.zPrev, w.zCur);
        w.r += w.step;
      }
    }
  }
};

// Lines of sight from one eye to every cell, target heights above the ground: seen[i] for
// cell i (row by row, w × h of them), each 1 or 0. Rows are judged from the top; false when
// cancelled, with the rows done so far judged and the rest not seen. onRow is told each row
// before it is judged.
bool sweepSight(const SightGrid& g, double ex, double ey, double eyeZ, float target, uint8_t* seen,
                const std::function<bool(int32_t row)>& onRow) {
  const size_t cells = static_cast<size_t>(g.w) * g.h;
  bool onNodes = ex >= 0 && ey >= 0 && ex <= g.w - 1 && ey <= g.h - 1;
  // the sweep judges every cell; without it every cell is left to its own line
  if (!onNodes) std::memset(seen, 2, cells);
  // an eye beyond the grid's last nodes: each cell's own line
  if (onNodes && !SightSweep(g, ex, ey, eyeZ, target, seen).run()) {
    std::memset(seen, 0, cells);
    return false;
  }
  BlockTops tops(g);
  LineMarch march(g, tops, ex, ey, eyeZ);
  for (int32_t r = 0; r < g.h; ++r) {
    uint8_t* out = seen + static_cast<size_t>(r) * g.w;
    if (!onRow(r)) {
      std::fill(out, seen + cells, 0);
      return false;
    }
    for (uint8_t *p = out, *end = out + g.w; (p = static_cast<uint8_t*>(std::memchr(p, 2, end - p))) != nullptr; ++p) {
      const int32_t c = static_cast<int32_t>(p - out);
      *p = !march.blocked(c, r, g.at(c, r) + target);
    }
  }
  return true;
}

// Every turbine is a source; rows are judged from the top, each against every turbine, so that
// an Esc leaves the rows done before it whole and the rest not seen. The sweep from each turbine
// on the grid's nodes judges most cells first; the cells it leaves undecided, and every cell of
// a turbine beyond the nodes, are marched on their own lines row by row. False when cancelled.
bool turbineSight(std::vector<towerRec>& towers, Tdepth1& shedDepth, int32_t& maxTowerCnt, const SightGrid& grid,
                  float target, const std::function<bool(int32_t)>& onRow) {
  const int32_t w = grid.w, h = grid.h;
  const size_t cells = static_cast<size_t>(w) * h, words = (cells + 63) / 64;
  const size_t n = towers.size();
  // per cell the turbines that see it; per turbine and row the cells of the row that see it
  std::vector<int32_t> counts(cells, 0);
  std::vector<std::vector<int32_t>> rowSeen(n, std::vector<int32_t>(static_cast<size_t>(h), 0));
  // per turbine: the cells left to march (one bit a cell), none when every cell is marched
  std::vector<std::vector<uint64_t>> undecided(n);
  std::vector<uint8_t> seen(cells);
  BlockTops tops(grid);
  std::vector<LineMarch> marches;
  marches.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const towerRec& t = towers[k];
    const double ex = t.xi, ey = t.yi, e = t.z + t.h;
    marches.emplace_back(grid, tops, ex, ey, e);
    const bool onNodes = ex >= 0 && ey >= 0 && ex <= w - 1 && ey <= h - 1;
    if (!onNodes) continue;
    if (!SightSweep(grid, ex, ey, e, target, seen.data()).run()) return false;
    std::vector<uint64_t>& left = undecided[k];
    left.assign(words, 0);
    for (size_t i = 0; i < cells; ++i) {
      if (seen[i] == 1) {
        ++counts[i];
        ++rowSeen[k][i / w];
      } else if (seen[i] == 2) {
        left[i / 64] |= uint64_t{1} << (i % 64);
      }
    }
  }
  int32_t done = h;
  for (int32_t r = 0; r < h; ++r) {
    if (!onRow(r)) {
      done = r;
      break;
    }
    for (size_t k = 0; k < n; ++k) {
      const std::vector<uint64_t>& left = undecided[k];
      const bool all = left.empty();
      for (int32_t c = 0; c < w; ++c) {
        const size_t i = static_cast<size_t>(r) * w + c;
        if (!all && !(left[i / 64] >> (i % 64) & 1)) continue;
        // a turbine's own cell sees it (its share counts the cell) but is not counted
        if (c == towers[k].xi && r == towers[k].yi) {
          ++rowSeen[k][static_cast<size_t>(r)];
          continue;
        }
        if (!marches[k].blocked(c, r, grid.at(c, r) + target)) {
          ++counts[i];
          ++rowSeen[k][static_cast<size_t>(r)];
        }
      }
    }
  }
  // only the rows judged count: the rest stay "not seen"
  for (size_t k = 0; k < n; ++k) {
    towerRec& t = towers[k];
    int64_t p = 0;
    for (int32_t r = 0; r < done; ++r) p += rowSeen[k][static_cast<size_t>(r)];
    t.percent = static_cast<double>(p);
    t.inSight = p > 0;
  }
  for (int32_t r = 0; r < done; ++r)
    for (int32_t c = 0; c < w; ++c) {
      const int32_t v = counts[static_cast<size_t>(r) * w + c];
      // a cell holds one byte: it keeps at most 254 turbines seeing it, and a count of 256
      // never wraps round to 0, "not seen"
      if (v > 0) shedDepth.setitem(c, r, std::min(v, 254));
      maxTowerCnt = std::max(maxTowerCnt, v);
    }
  return done == h;
}

}  // namespace

bool sightLanesWide() { return sightLanesWideNow.load(std::memory_order_relaxed); }

void setSightLanesWide(bool wide) { sightLanesWideNow = wide && cpuWideAvx2(); }

bool Tanalysis::site(int32_t col, int32_t row, double z, double sx, double sy, double e) {
  // a source's own cell sees it but is not counted
  if (col == sx && row == sy) return true;
  if (!marchSight(SightGrid(*depth), col, row, z, sx, sy, e)) return false;
  ++towerCnt;
  return true;
}

bool Tanalysis::inSight(int32_t col, int32_t row) {
  towerCnt = 0;
  const double z = depth->getitemi(col, row) / 1000.0 + (viewshedH > 0.5 ? viewshedH : 0.5);
  if (towers.empty()) return site(col, row, z, col0, row0, obz);
  // each turbine the cell sees is marked and counts the cell
  for (towerRec& t : towers)
    if (site(col, row, z, t.xi, t.yi, t.z + t.h)) {
      t.inSight = true;
      t.percent += 1;
    }
  return towerCnt > 0;
}

void Tanalysis::dotower(int32_t x, int32_t y) {
  TCanvas& cv = livebm->cv();
  cv.pen.color = clRed;
  cv.pen.width = 2;
  cv.pen.style = TPenStyle::psSolid;
  cv.brush.style = TBrushStyle::bsClear;
  cv.ellipse(x - 12, y - 12, x + 13, y + 13);
  cv.pen.color = clBlack;
  cv.pen.width = 1;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = clRed;
  cv.ellipse(x - 5, y - 5, x + 6, y + 6);
}

void Tanalysis::DrawViewShed(Tview& v, int pass) {
  int32_t w = cols(), h = rows();
  if (pass == 1) {
    setproc("DrawViewShed");
    os->setabort(false);
    if (!shedDepth) shedDepth = std::make_unique<Tdepth1>();
    // every way through the pass writes every cell of the mask, so a mask of the right size is
    // kept as it is rather than filled first
    if (shedDepth->cols() != w || shedDepth->rows() != h) shedDepth->setSize(w, h);
    // the pass writes every cell of the mask: none when there was no memory for it
    if (shedDepth->cols() != w || shedDepth->rows() != h) {
      setproc("");
      return;
    }
    maxTowerCnt = towerCnt = 0;
    view->screenXYd(shedx, shedy, col0, row0);
    obz = getZ(shedx, shedy) + obH;
    waitWithAbort("determining lines of sight", 0);
    towers.clear();
    if (useWindFarm && fwg && fwg->getcount() > 0) {
      for (int i = 0; i < fwg->getcount(); ++i) {
        Tgob* g = fwg->getItem(i);
        // a turbine without a point has no place to see from
        if (!g || g->xy.empty() || g->xy[0].empty()) continue;
        towerRec t;
        t.x = g->xy[0][0].x;
        t.y = g->xy[0][0].y;
        t.h = g->z;
        towers.push_back(t);
      }
      for (towerRec& t : towers) {
        t.z = getZ(t.x, t.y);
        view->screenXY(t.x, t.y, t.xi, t.yi);
        t.inSight = false;
        t.percent = 0;
      }
    }
    // Bad input gets a message and no pass: a grid too small to hold a line, or a viewpoint
    // off the grid or where the terrain has no height.
    std::string refusal;
    if (w < 2 || h < 2) refusal = "Lines of sight need an analysis area at least two cells wide and high.";
    else if (towers.empty()) {
      double tz = 0;
      // the area reaches a cell beyond its last column and row of nodes
      bool onGrid = col0 >= 0 && row0 >= 0 && col0 <= w && row0 <= h;
      if (!onGrid || !std::isfinite(obz)) refusal = "The viewpoint lies outside the analysis area.";
      else if (GBter && !GBter->ts.empty() && !GBter->ViewZ(shedx, shedy, tz))
        refusal = "The viewpoint lies outside the terrain.";
    }
    if (!refusal.empty()) {
      shedDepth->clearZero();
      waitHide();
      waitFree();
      yo(refusal);
      setproc("");
      return;
    }
    SightGrid grid(*depth);
    const float target = static_cast<float>(viewshedH > 0.5 ? viewshedH : 0.5);
    // Esc is polled once a row: each poll takes in pending input and shows the wait window's
    // frames, which once a cell would cost more than the lines themselves
    auto onRow = [&](int32_t r) {
      if (os->getabort()) return false;
      setpercent(static_cast<int32_t>(rowPercent(r, h)));
      wait(rowPercent(r, h));
      return true;
    };
    if (towers.empty()) {
      // every cell is 0 or 1 by now, the viewpoint's own cell seeing it: the mask takes them as
      // they are
      sweepSight(grid, col0, row0, obz, target, shedDepth->data(), onRow);
      // the viewpoint's own cell sees it but is not counted: it shows as not seen
      if (col0 == std::floor(col0) && row0 == std::floor(row0) && col0 < w && row0 < h)
        shedDepth->setitem(static_cast<int32_t>(col0), static_cast<int32_t>(row0), 0);
      if (std::memchr(shedDepth->data(), 1, static_cast<size_t>(w) * h)) maxTowerCnt = 1;
    } else {
      shedDepth->clearZero();
      turbineSight(towers, *shedDepth, maxTowerCnt, grid, target, onRow);
    }
    double cells = static_cast<double>(w) * h;
    for (towerRec& t : towers) t.percent = cells > 0 ? t.percent * 100 / cells : 0;
    waitHide();
    waitFree();
    setproc("");
  } else if (pass == 2) {
    // a live redraw before pass 1 has counted this image's cells (none yet, or the area has
    // changed since) has nothing to paint, and reading the counts would run past them
    if (!shedDepth || shedDepth->cols() != w || shedDepth->rows() != h || w <= 0 || !gridMatchesImage()) return;
    waitWithAbort("drawing lines of sight", 0);
    if (!livebm) livebm = std::make_unique<Tbm24>();
    copyImageInto(*livebm);
    bool aborted = false;
    for (int32_t r = 0; r < h && !aborted; ++r) {
      // polled once a row, as in pass 1: a poll takes in pending input
      if (os->getabort()) {
        aborted = true;
        break;
      }
      uint8_t* p = livebm->rowPt(r);
      for (int32_t c = 0; c < w; ++c, p += 3) {
        int32_t s = shedDepth->getitem(c, r);
        if (s == 0) {
          blendPixel(p, blackBgr, viewshedOpacity);
        } else if (s > 0 && !towers.empty()) {
          double d = s * 100.0 / maxTowerCnt;
          Tbgr t;
          if (d < 50) FadeColour(Tbgr{0, 255, 0}, Tbgr{0, 255, 255}, 2 * d, t);
          else FadeColour(Tbgr{0, 0, 255}, Tbgr{0, 255, 255}, (100 - d) * 2, t);
          blendPixel(p, t, viewshedOpacity);
        }
      }
    }
    if (!aborted) {
      if (towers.empty()) dotower(roundEven(col0), roundEven(row0));
      else
        for (const towerRec& t : towers) dotower(t.xi, t.yi);
    }
    if (v.canvas) v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, w, h}, false);
    waitHide();
    waitFree();
  }
}

bool Tanalysis::saveViewShedMask(const std::string& filename) {
  // before any pass there is no result: nothing is written
  if (!shedDepth || shedDepth->cols() <= 0 || shedDepth->rows() <= 0) return false;
  int oldCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  TbitmapMono m;
  m.setSize(shedDepth->cols(), shedDepth->rows());
  for (int32_t r = 0; r < shedDepth->rows(); ++r)
    for (int32_t c = 0; c < shedDepth->cols(); ++c)
      if (shedDepth->getitem(c, r) > 0) m.setPixel(c, r, true);
  bool ok;
  if (imageFileType(filename) == 3) {
    m.savetofile(filename);
    ok = Tos::FileExists(filename);
  } else {
    ok = BMsave(m, filename);
  }
  ok = ok && writeWorldFile(filename, m.width(), m.height(), view->leftx(), view->bottomy(), view->mp());
  Application.setScreenCursor(oldCursor);
  return ok;
}

// ---------------------------------------------------------------- hard shadow

namespace {

// Bounds of the heights the terrain model answers, over squares of the national grid. Where a
// sample of the sun's march lies above the highest height the model can answer in its square,
// it cannot be under the ground there, and where it lies below the lowest it is: the model is
// asked only in between, so the march gives the answer it gives asking at every sample.
//
// A cell of a dataset whose twelve posts lie in one tile and are heights has a surface of
// four edge curves, each a cubic Bezier whose control heights are its two posts and those
// posts moved by a fifth of the difference of their neighbours; the surface is the two
// curves across it blended linearly, plus the other two curves' rise over their chords
// blended the same way. Each curve lies within its control heights, and each rise within 0
// and its control rises, which bounds the cell. Any other cell (at a tile's edge, by a
// no-data post) is left unknown, and the model is asked there. A point no loaded tile comes
// near has no height: the model answers 0 there.
class HeightBounds {
public:
  // The squares over the box x1..x2, y1..y2, worked out in bands of rows on several threads;
  // complete() is false when stop() answered true before they were all done.
  HeightBounds(const TterLite2& ter, double x1, double y1, double x2, double y2, const std::function<bool()>& stop) {
    double fine = 0;
    bool anyTile = false;
    for (const auto& set : ter.ts) {
      if (!set || !(set->cellsize > 0)) continue;
      fine = fine > 0 ? std::min(fine, set->cellsize) : set->cellsize;
      for (const terTile& t : set->a) {
        const double m = 3 * set->cellsize;
        reachX1 = anyTile ? std::min(reachX1, t.x1 - m) : t.x1 - m;
        reachY1 = anyTile ? std::min(reachY1, t.y1 - m) : t.y1 - m;
        reachX2 = anyTile ? std::max(reachX2, t.x2 + m) : t.x2 + m;
        reachY2 = anyTile ? std::max(reachY2, t.y2 + m) : t.y2 + m;
        anyTile = true;
      }
    }
    if (!anyTile) return;   // no height anywhere: 0 everywhere
    x1 = std::max(x1, reachX1), y1 = std::max(y1, reachY1);
    x2 = std::min(x2, reachX2), y2 = std::min(y2, reachY2);
    if (!(x1 <= x2 && y1 <= y2)) return;
    // squares of the finest cells, larger where the box would need too many
    size = fine;
    while ((std::floor(x2 / size) - std::floor(x1 / size) + 1) * (std::floor(y2 / size) - std::floor(y1 / size) + 1) >
           double(1 << 23))
      size *= 2;
    inv = 1 / size;
    ix0 = std::floor(x1 * inv);
    iy0 = std::floor(y1 * inv);
    nx = static_cast<int32_t>(std::floor(x2 * inv) - ix0) + 1;
    ny = static_cast<int32_t>(std::floor(y2 * inv) - iy0) + 1;
    const size_t n = static_cast<size_t>(nx) * ny;
    // Made without being filled: each band fills its own rows, so that the memory is first
    // touched on the threads rather than all on this one.
    sq.reset(new Span[n]);
    state.reset(new uint8_t[n]);
    // each band writes the squares of its own rows alone, going over every cell that reaches
    // into them: a square's bounds are the least and greatest over the cells meeting it, in
    // whatever order they come
    const int32_t bands = std::min(ny, kBands);
    done = rowsOnThreads(
        1, bands, 1,
        [&](int32_t, int32_t b, const std::atomic<bool>&) {
          const Rows band{static_cast<int32_t>(int64_t{ny} * b / bands), static_cast<int32_t>(int64_t{ny} * (b + 1) / bands)};
          const size_t i0 = static_cast<size_t>(band.lo) * nx, i1 = static_cast<size_t>(band.hi) * nx;
          std::fill(sq.get() + i0, sq.get() + i1, Span{kTop, kBottom});
          std::fill(state.get() + i0, state.get() + i1, kOpen);
          for (const auto& set : ter.ts)
            if (set && set->cellsize > 0) addSet(*set, band);
          for (size_t i = i0; i < i1; ++i) {
            Span& q = sq[i];
            if (state[i] == kUnknown) q = Span{kBottom, kTop};
            else if (state[i] == kOpen) {
              // part of the square lies where no bounded cell answers: the model may answer 0 there
              q.lo = std::min<int16_t>(q.lo, 0);
              q.hi = std::max<int16_t>(q.hi, 0);
            }
          }
        },
        [](int32_t) {}, stop);
    state.reset();
  }
  bool complete() const { return done; }

  // lo <= any height the model answers at (x, y) <= hi, in metres
  void at(double x, double y, double& l, double& h) const {
    const double bx = std::floor(x * inv) - ix0, by = std::floor(y * inv) - iy0;
    if (bx >= 0 && by >= 0 && bx < nx && by < ny) {
      const Span q = sq[static_cast<size_t>(by) * nx + static_cast<size_t>(bx)];
      l = q.lo == kBottom ? -1e300 : q.lo * 0.1;
      h = q.hi == kTop ? 1e300 : q.hi * 0.1;
    } else if (x > reachX1 && x < reachX2 && y > reachY1 && y < reachY2) {
      l = -1e300;
      h = 1e300;
    } else {
      l = h = 0;
    }
  }

  // The lanes of the sun's rays: strips along the sun's bearing, each cut into lengths. A ray
  // stays in its strip and climbs rise metres for each metre it runs, so it clears every square
  // of its strip from a length on when its height less rise × run, which stays the same all
  // along it, is at least the highest of (top of the length's squares − rise × the length's
  // start) from that length on: that is kept for each length. (dx, dy) is the sun's bearing
  // as a unit vector.
  bool lanes(double dx, double dy, double rise, const std::function<bool()>& stop) {
    if (nx == 0) return true;
    sunDx = dx, sunDy = dy;
    // the box's corners along and across the bearing
    double sLo = 1e300, sHi = -1e300, tLo = 1e300, tHi = -1e300;
    for (double cx : {0.0, nx * size})
      for (double cy : {0.0, ny * size}) {
        sLo = std::min(sLo, cx * dx + cy * dy), sHi = std::max(sHi, cx * dx + cy * dy);
        tLo = std::min(tLo, cy * dx - cx * dy), tHi = std::max(tHi, cy * dx - cx * dy);
      }
    laneW = 2 * size;
    while (((sHi - sLo) / laneW + 3) * ((tHi - tLo) / laneW + 3) > double(1 << 22)) laneW *= 2;
    laneInv = 1 / laneW;
    // a square's own reach along and across, padded for the rounding of positions
    const double pad = 0.01 + 1e-9 * (std::fabs(ix0 * size) + std::fabs(iy0 * size));
    sFirst = sLo - pad - laneW, tFirst = tLo - pad - laneW;
    ns = static_cast<int32_t>((sHi - sFirst + pad) / laneW) + 2;
    nl = static_cast<int32_t>((tHi - tFirst + pad) / laneW) + 2;
    // filled by the bands, each its own lanes
    std::unique_ptr<int16_t[]> top(new int16_t[static_cast<size_t>(ns) * nl]);
    clear.reset(new float[static_cast<size_t>(ns) * nl]);
    const double half = (std::fabs(dx) + std::fabs(dy)) * size / 2 + pad;
    // in bands of lanes on several threads, each writing its own lanes
    const int32_t bands = std::min(nl, kBands);
    return rowsOnThreads(
        1, bands, 1,
        [&](int32_t, int32_t b, const std::atomic<bool>&) {
          const int32_t la = static_cast<int32_t>(int64_t{nl} * b / bands),
                        lb = static_cast<int32_t>(int64_t{nl} * (b + 1) / bands);
          // across the bearing the squares reaching lanes la..lb − 1 lie within these
          std::fill(top.get() + static_cast<size_t>(la) * ns, top.get() + static_cast<size_t>(lb) * ns, int16_t{0});
          const double tA = tFirst + la * laneW - half, tB = tFirst + lb * laneW + half;
          for (int32_t by = 0; by < ny; ++by) {
            const double cy = (by + 0.5) * size;
            int32_t bx0 = 0, bx1 = nx - 1;
            if (std::fabs(dy) > 1e-6) {
              // tc = cy·dx − cx·dy runs from tA to tB: a run of the row, a few squares wider
              const double u = (cy * dx - tA) / dy / size - 0.5, v = (cy * dx - tB) / dy / size - 0.5;
              bx0 = static_cast<int32_t>(std::clamp(std::floor(std::min(u, v)) - 2, 0.0, double(nx)));
              bx1 = static_cast<int32_t>(std::clamp(std::ceil(std::max(u, v)) + 2, -1.0, double(nx - 1)));
            }
            for (int32_t bx = bx0; bx <= bx1; ++bx) {
              const int16_t h = sq[static_cast<size_t>(by) * nx + bx].hi;
              if (h <= 0) continue;
              const double cx = (bx + 0.5) * size;
              const double sc = cx * dx + cy * dy, tc = cy * dx - cx * dy;
              const int32_t k0 = static_cast<int32_t>((sc - half - sFirst) * laneInv),
                            k1 = static_cast<int32_t>((sc + half - sFirst) * laneInv);
              const int32_t l0 = std::max(la, static_cast<int32_t>((tc - half - tFirst) * laneInv)),
                            l1 = std::min(lb - 1, static_cast<int32_t>((tc + half - tFirst) * laneInv));
              for (int32_t l = l0; l <= l1; ++l) {
                int16_t* lane = &top[static_cast<size_t>(l) * ns];
                for (int32_t k = k0; k <= k1; ++k) lane[k] = std::max(lane[k], h);
              }
            }
          }
          for (int32_t l = la; l < lb; ++l) {
            const int16_t* t = &top[static_cast<size_t>(l) * ns];
            float* c = &clear[static_cast<size_t>(l) * ns];
            double after = -1e300;
            for (int32_t k = ns - 1; k >= 0; --k) {
              const double need = t[k] == kTop ? 1e300 : t[k] * 0.1 - rise * (sFirst + k * laneW);
              after = std::max(after, need);
              // rounded up, with a hair for the rounding of the ray's positions
              float f = static_cast<float>(after + 1e-4);
              if (f < after + 1e-4) f = std::nextafter(f, std::numeric_limits<float>::infinity());
              c[k] = f;
            }
          }
        },
        [](int32_t) {}, stop);
  }
  // the lane of a ray through (x, y), -1 for one that meets no square; and where along it
  // (x, y) lies
  int32_t laneOf(double x, double y, double& s) const {
    s = 0;
    if (!clear) return -1;
    const double rx = x - ix0 * size, ry = y - iy0 * size;
    s = rx * sunDx + ry * sunDy;
    const double l = std::floor((ry * sunDx - rx * sunDy - tFirst) * laneInv);
    return l >= 0 && l < nl ? static_cast<int32_t>(l) : -1;
  }
  // whether a ray of lane l at s, whose height less rise × s is q, clears all the ground from
  // there on
  bool clears(int32_t l, double s, double q) const {
    if (l < 0) return true;
    const double k = std::floor((s - sFirst) * laneInv);
    if (k >= ns) return true;
    return q >= clear[static_cast<size_t>(l) * ns + static_cast<size_t>(std::max(k, 0.0))];
  }

private:
  // heights in decimetres, rounded outwards; kBottom and kTop stand for no bound
  struct Span {
    int16_t lo, hi;
  };
  static constexpr int16_t kBottom = INT16_MIN, kTop = INT16_MAX;
  enum : uint8_t { kOpen, kCovered, kUnknown };
  // work shared among the threads in this many bands
  static constexpr int32_t kBands = 64;
  // the rows of squares lo..hi − 1 of one band
  struct Rows {
    int32_t lo, hi;
  };
  bool done = true;
  double size = 1, inv = 1, ix0 = 0, iy0 = 0;
  int32_t nx = 0, ny = 0;
  std::unique_ptr<Span[]> sq;
  // while building: open (part of the square may have no height), covered (wholly inside a
  // bounded cell of some dataset) or unknown
  std::unique_ptr<uint8_t[]> state;
  double reachX1 = 0, reachY1 = 0, reachX2 = -1, reachY2 = -1;
  double sunDx = 0, sunDy = 0, laneW = 1, laneInv = 1, sFirst = 0, tFirst = 0;
  int32_t ns = 0, nl = 0;
  // lane by lane, for each length what a ray's height less rise × run must reach to clear the
  // ground from there on
  std::unique_ptr<float[]> clear;

  static int16_t down(double m) { return static_cast<int16_t>(std::clamp(std::floor(m * 10), -32767.0, 32766.0)); }
  static int16_t up(double m) {
    const double d = std::ceil(m * 10);
    return d > 32766 ? kTop : static_cast<int16_t>(std::max(d, -32767.0));
  }

  // the squares meeting x1..x2, y1..y2 in the rows of a band
  bool squares(double x1, double y1, double x2, double y2, Rows band, int32_t& b0, int32_t& c0, int32_t& b1,
               int32_t& c1) const {
    double fb0 = std::floor(x1 * inv) - ix0, fc0 = std::floor(y1 * inv) - iy0;
    double fb1 = std::ceil(x2 * inv) - 1 - ix0, fc1 = std::ceil(y2 * inv) - 1 - iy0;
    fb0 = std::max(fb0, 0.0), fc0 = std::max<double>(fc0, band.lo);
    fb1 = std::min<double>(fb1, nx - 1), fc1 = std::min<double>(fc1, band.hi - 1);
    if (fb0 > fb1 || fc0 > fc1) return false;
    b0 = static_cast<int32_t>(fb0), c0 = static_cast<int32_t>(fc0);
    b1 = static_cast<int32_t>(fb1), c1 = static_cast<int32_t>(fc1);
    return true;
  }
  void unknown(double x1, double y1, double x2, double y2, Rows band) {
    // a hair wider, so that a square whose edge the box's edge meets is unknown too
    const double hair = 1e-6 * size;
    int32_t b0, c0, b1, c1;
    if (!squares(x1 - hair, y1 - hair, x2 + 2 * hair, y2 + 2 * hair, band, b0, c0, b1, c1)) return;
    for (int32_t c = c0; c <= c1; ++c)
      for (int32_t b = b0; b <= b1; ++b) state[static_cast<size_t>(c) * nx + b] = kUnknown;
  }
  void add(size_t i, Span v, bool whole) {
    sq[i].lo = std::min(sq[i].lo, v.lo);
    sq[i].hi = std::max(sq[i].hi, v.hi);
    if (whole && state[i] == kOpen) state[i] = kCovered;
  }
  void bound(double x1, double y1, double x2, double y2, Span v, Rows band) {
    int32_t b0, c0, b1, c1;
    if (!squares(x1, y1, x2, y2, band, b0, c0, b1, c1)) return;
    for (int32_t c = c0; c <= c1; ++c)
      for (int32_t b = b0; b <= b1; ++b) {
        // wholly inside the cell
        const double sx = (ix0 + b) * size, sy = (iy0 + c) * size;
        add(static_cast<size_t>(c) * nx + b, v, sx >= x1 && sy >= y1 && sx + size <= x2 && sy + size <= y2);
      }
  }

  // A post of a dataset: the range of the heights the loaded tiles holding it give (tiles
  // share their edge posts), in millimetres.
  struct Post {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    uint8_t bad = 0;   // a tile holding it has no height for it
    bool none() const { return !bad && lo > hi; }
  };

  // the cells of a set reaching into the squares of a band
  void addSet(const TterSet& set, Rows band) {
    const double cs = set.cellsize;
    // the cells of the set's lattice meeting the squares' box, and the posts about them
    const double fc0 = std::floor(ix0 * size / cs) - 1, fr0 = std::floor(iy0 * size / cs) - 1;
    const double fc1 = std::floor((ix0 + nx) * size / cs) + 1, fr1 = std::floor((iy0 + ny) * size / cs) + 1;
    if (!(fc1 - fc0 < 1e7 && fr1 - fr0 < 1e7)) {
      // too many posts to go through: the model is asked everywhere the set has tiles
      for (const terTile& t : set.a) unknown(t.x1 - 2 * cs, t.y1 - 2 * cs, t.x2 + 2 * cs, t.y2 + 2 * cs, band);
      return;
    }
    // the band's rows of cells, with a row to spare each side for the hairs over cell edges
    const double br0 = std::floor((iy0 + band.lo) * size / cs) - 1, br1 = std::floor((iy0 + band.hi) * size / cs) + 1;
    const int32_t c0 = static_cast<int32_t>(fc0), r0 = static_cast<int32_t>(std::max(fr0, br0)),
                  r1 = static_cast<int32_t>(std::min(fr1, br1));
    const int32_t pc0 = c0 - 1, nw = static_cast<int32_t>(fc1 - fc0) + 4;
    const bool sameLattice = cs == size;
    std::vector<const terTile*> tiles;
    for (const terTile& t : set.a) {
      if (t.empty || t.colOf.empty() || t.rowOf.empty()) {
        // a tile without posts answers nothing inside its box: leave its cells to the model
        unknown(t.x1 - 2 * cs, t.y1 - 2 * cs, t.x2 + 2 * cs, t.y2 + 2 * cs, band);
        continue;
      }
      tiles.push_back(&t);
    }
    // four rows of posts at a time, post row p in ring[p % 4]
    std::vector<Post> ring(static_cast<size_t>(nw) * 4);
    auto postRow = [&](int32_t p) { return &ring[static_cast<size_t>(((p % 4) + 4) % 4) * nw]; };
    for (int32_t p = r0 - 1; p <= r1 + 2; ++p) {
      Post* row = postRow(p);
      std::fill(row, row + nw, Post{});
      const double y = p * cs;
      // the posts inside each tile's box, where the surface looks for them
      for (const terTile* t : tiles) {
        const int64_t j = static_cast<int64_t>(p) - t->rowFirst;
        if (j < 0 || j >= static_cast<int64_t>(t->rowOf.size()) || t->rowOf[j] < 0 || !(t->y1 <= y && y <= t->y2))
          continue;
        const int32_t br = t->rowOf[j];
        const int32_t i0 = std::max<int32_t>(0, pc0 - t->colFirst),
                      i1 = std::min<int32_t>(static_cast<int32_t>(t->colOf.size()), pc0 + nw - t->colFirst);
        for (int32_t i = i0; i < i1; ++i) {
          const int32_t bc = t->colOf[i];
          const double x = (t->colFirst + i) * cs;
          if (bc < 0 || !(t->x1 <= x && x <= t->x2)) continue;
          Post& q = row[t->colFirst + i - pc0];
          if (!t->readable(bc, br) || t->post(bc, br) == -999000) {
            q.bad = 1;
            continue;
          }
          q.lo = std::min(q.lo, t->post(bc, br));
          q.hi = std::max(q.hi, t->post(bc, br));
        }
      }
      // the cells of row p - 2, whose posts lie in rows p - 3 to p
      const int32_t r = p - 2;
      if (r < r0) continue;
      const Post* rows[4] = {postRow(r - 1), postRow(r), postRow(r + 1), postRow(r + 2)};
      for (int32_t c = c0; c <= static_cast<int32_t>(fc1); ++c) {
        const Post* g[4][4];
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) g[i][j] = &rows[j][c - 1 + i - pc0];
        bool own = true, edge = false, bad = false;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            const bool corner = (i == 0 || i == 3) && (j == 0 || j == 3), inner = i >= 1 && i <= 2 && j >= 1 && j <= 2;
            if (corner) continue;
            bad |= g[i][j]->bad != 0;
            edge |= g[i][j]->none();
            if (inner && g[i][j]->none()) own = false;
          }
        const double x1 = c * cs, y1 = r * cs, x2 = x1 + cs, y2 = y1 + cs;
        if (bad) {
          unknown(x1, y1, x2, y2, band);
          continue;
        }
        if (!own) continue;
        const Span v = cellBounds(g);
        if (sameLattice && !edge) {
          // the cell is a square
          const int64_t b = c - static_cast<int64_t>(ix0), q = r - static_cast<int64_t>(iy0);
          if (b >= 0 && q >= band.lo && b < nx && q < band.hi) add(static_cast<size_t>(q) * nx + static_cast<size_t>(b), v, true);
          continue;
        }
        // A cell beside one without all its own posts (which has no height of this set)
        // lends its height to the points on their common edge: its bounds reach a hair over
        // its edges.
        const double hair = edge ? 1e-6 * std::max(size, cs) : 0;
        bound(x1 - hair, y1 - hair, x2 + hair, y2 + hair, v, band);
      }
    }
  }

  // interval sums for the bounds of a cell
  struct Range {
    double lo, hi;
    Range operator+(Range o) const { return {lo + o.lo, hi + o.hi}; }
    Range operator-(Range o) const { return {lo - o.hi, hi - o.lo}; }
    Range operator*(double k) const { return k >= 0 ? Range{lo * k, hi * k} : Range{hi * k, lo * k}; }
  };

  // The bounds of a cell from its 4 × 4 block of posts (corners unread); an outer post
  // without height continues the slope of the two posts in line with it, as the surface does.
  static Span cellBounds(const Post* const (&p)[4][4]) {
    Range g[4][4];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) g[i][j] = Range{double(p[i][j]->lo), double(p[i][j]->hi)};
    for (int j = 1; j <= 2; ++j) {
      if (p[0][j]->none()) g[0][j] = g[1][j] * 2 - g[2][j];
      if (p[3][j]->none()) g[3][j] = g[2][j] * 2 - g[1][j];
    }
    for (int i = 1; i <= 2; ++i) {
      if (p[i][0]->none()) g[i][0] = g[i][1] * 2 - g[i][2];
      if (p[i][3]->none()) g[i][3] = g[i][2] * 2 - g[i][1];
    }
    double curveLo = 1e300, curveHi = -1e300, riseLo = 0, riseHi = 0;
    // the curves along the two rows of the cell: control heights within these
    for (int j = 1; j <= 2; ++j) {
      const Range q0 = g[0][j], q1 = g[1][j], q2 = g[2][j], q3 = g[3][j];
      for (Range v : {q1, q1 + (q2 - q0) * 0.2, q2 - (q3 - q1) * 0.2, q2}) {
        curveLo = std::min(curveLo, v.lo);
        curveHi = std::max(curveHi, v.hi);
      }
    }
    // the rise of the curves along the two columns over their chords
    for (int i = 1; i <= 2; ++i) {
      const Range q0 = g[i][0], q1 = g[i][1], q2 = g[i][2], q3 = g[i][3];
      for (Range v : {(q1 * 2 - q0 - q2) * 0.2, (q2 * 2 - q1 - q3) * 0.2}) {
        riseLo = std::min(riseLo, v.lo);
        riseHi = std::max(riseHi, v.hi);
      }
    }
    // millimetres to metres, with a margin of 2 mm for the rounding of the surface
    return Span{down((curveLo + riseLo) / 1000 - 0.002), up((curveHi + riseHi) / 1000 + 0.002)};
  }
};

// The box of every dataset of the terrain model: beyond it the model answers 0 m, which a
// ray that starts on the ground and climbs can never pass under.
bool terrainBox(double& x1, double& y1, double& x2, double& y2) {
  if (!GBter || GBter->ts.empty()) return false;
  bool first = true;
  for (const auto& s : GBter->ts) {
    if (!s) continue;
    if (first || s->x1 < x1) x1 = s->x1;
    if (first || s->y1 < y1) y1 = s->y1;
    if (first || s->x2 > x2) x2 = s->x2;
    if (first || s->y2 > y2) y2 = s->y2;
    first = false;
  }
  return !first;
}

// the height of the terrain model at a sample of the march
double marchGround(double x, double y) {
  double t = 0;
  if (GBter->draft) t = GBter->getZ(x, y);
  else if (!GBter->ViewZ(x, y, t)) t = 0;
  return t;
}

// The sun's march from a cell: samples a cell apart at first, then 2, 4 and 8 apart, until
// a sample has climbed 200 m over the grid's highest ground or leaves the terrain moving away from
// it. In shadow where a sample lies under the model's ground. Ground(x, y, h) tells whether h
// lies under the ground at (x, y), or -1 to end the march lit.
template <class Under>
bool sunMarch(double x0, double y0, double z0, double mp, double sunX, double sunY, double sunZ, double top,
              bool bounded, double bx1, double by1, double bx2, double by2, Under under) {
  double d = mp, e = mp;
  for (int k = 0;; ++k) {
    double x = x0 + sunX * d, y = y0 + sunY * d, h = z0 + sunZ * d;
    // a ray outside the terrain and moving away from it meets nothing more
    if (bounded && ((x < bx1 && sunX <= 0) || (x > bx2 && sunX >= 0) || (y < by1 && sunY <= 0) ||
                    (y > by2 && sunY >= 0)))
      return false;
    // each sample is held against the ground first: the one that first climbs past the top
    // still falls in shadow under higher ground beyond the area
    const int u = under(x, y, h, d);
    if (u > 0) return true;
    if (u < 0) return false;
    if (h > top) return false;
    d += e;
    if (k == 5 || k == 10 || k == 20) e *= 2;
  }
}
}  // namespace

bool Tanalysis::inShadow(int32_t col, int32_t row) {
  // a sun not above the horizon hides every cell (a ray that never climbs would march on for
  // ever over ground below it); with no terrain model nothing hides the sun
  if (!GBter || !(sunZ > 0)) return !(sunZ > 0);
  double x0, y0;
  cellXY(col, row, x0, y0);
  double z0 = depth->getitemi(col, row) / 1000.0;
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  bool bounded = terrainBox(bx1, by1, bx2, by2);
  // the height alone: the march needs no slope, and the same surface answers it
  return sunMarch(x0, y0, z0, view->mp(), sunX, sunY, sunZ, maxz + 200, bounded, bx1, by1, bx2, by2,
                  [](double x, double y, double h, double) { return h < marchGround(x, y) ? 1 : 0; });
}

void Tanalysis::DrawHardSun(Tview& v, int pass) {
  int32_t w = cols(), h = rows();
  if (pass == 1) {
    setproc("DrawHardSun");
    os->setabort(false);
    waitWithAbort("processing sun shadow", 0);
    if (!sunBm) sunBm = std::make_unique<TbitmapMono>();
    sunBm->setSize(w, h);
    if (w > 0 && h > 0) sunBm->fillBlack();
    computeSunVector();
    bool below = !(sunElevation > 0);
    const double mp = view->mp(), top = maxz + 200;
    // the ray's run over the ground for each unit of its length
    const double along = std::hypot(sunX, sunY), rise = along > 0 ? sunZ / along : 0;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    const bool bounded = terrainBox(bx1, by1, bx2, by2);
    // Bounds of the ground over every place a march can reach before it climbs past the top:
    // from the area out towards the sun.
    std::unique_ptr<HeightBounds> bounds;
    // Esc while the bounds are made ends the pass before its rows
    bool stopped = false;
    const std::function<bool()> esc = [&] { return stopped || (stopped = os->getabort()); };
    if (!below && GBter && !GBter->draft && sunZ > 0 && along > 0 && w > 0 && h > 0) {
      double ax1, ay1, ax2, ay2;
      cellXY(0, 0, ax1, ay2);
      cellXY(w - 1, h - 1, ax2, ay1);
      // the farthest sample: the first past the top, up to one 8-cell step beyond it (the
      // grid's heights are never below 0)
      const double reach = top / sunZ + 9 * mp;
      const double ex = sunX * reach, ey = sunY * reach;
      bounds = std::make_unique<HeightBounds>(*GBter, std::min(ax1, ax1 + ex) - mp, std::min(ay1, ay1 + ey) - mp,
                                              std::max(ax2, ax2 + ex) + mp, std::max(ay2, ay2 + ey) + mp, esc);
      if (bounds->complete()) bounds->lanes(sunX / along, sunY / along, rise, esc);
    }
    // The rows are marched on several threads. The heights the bounds leave open are read
    // from the model's tiles where a tile's posts give them straight; the model itself, which
    // keeps what it read last, is asked one thread at a time.
    std::mutex modelLock;
    std::unique_ptr<TterPlainHeights> plainHeights;
    if (bounds) plainHeights = std::make_unique<TterPlainHeights>(*GBter);
    auto ground = [&](double x, double y) {
      double t;
      if (plainHeights->height(x, y, t)) return t;
      std::lock_guard<std::mutex> lock(modelLock);
      return marchGround(x, y);
    };
    // what the threads read of the view and the sun, taken once: the calling thread handles
    // input between rows
    const double left = view->leftx(), topY = view->topy(), sx = sunX, sy = sunY, sz = sunZ;
    auto shaded = [&](int32_t c, int32_t r) {
      if (below) return true;
      if (!bounds) {
        std::lock_guard<std::mutex> lock(modelLock);
        return inShadow(c, r);
      }
      // the cell's centre as cellXY gives it
      const double x0 = left + c * mp, y0 = topY - r * mp;
      const double z0 = depth->getitemi(c, r) / 1000.0;
      const HeightBounds& b = *bounds;
      double s0;
      const int32_t lane = b.laneOf(x0, y0, s0);
      const double q = z0 - rise * s0;
      return sunMarch(x0, y0, z0, mp, sx, sy, sz, top, bounded, bx1, by1, bx2, by2,
                      [&](double x, double y, double hz, double d) {
                        // over all the ground left on the way: lit
                        if (b.clears(lane, s0 + d * along, q)) return -1;
                        double lo, hi;
                        b.at(x, y, lo, hi);
                        if (hz >= hi) return 0;
                        if (hz < lo) return 1;
                        return hz < ground(x, y) ? 1 : 0;
                      });
    };
    // each row into one of `ahead` slots, taken into the mask in row order on this thread
    constexpr int32_t ahead = 64;
    std::vector<uint8_t> slots(w > 0 && h > 0 ? static_cast<size_t>(std::min(h, ahead)) * w : 0);
    auto slot = [&](int32_t r) { return slots.data() + static_cast<size_t>(r % ahead) * w; };
    rowsOnThreads(
        w > 0 && !stopped ? h : 0, 1, ahead,
        [&](int32_t r, int32_t, const std::atomic<bool>& halt) {
          uint8_t* out = slot(r);
          for (int32_t c = 0; c < w; ++c) {
            // a long row ends early once Esc was pressed
            if ((c & 63) == 0 && halt.load(std::memory_order_relaxed)) return;
            out[c] = shaded(c, r) ? 1 : 0;
          }
        },
        [&](int32_t r) {
          if (stopped || (stopped = os->getabort())) return;
          setpercent(static_cast<int32_t>(rowPercent(r, h)));
          wait(rowPercent(r, h));
          const uint8_t* in = slot(r);
          for (int32_t c = 0; c < w; ++c)
            if (in[c]) sunBm->setPixel(c, r, true);
        },
        esc);
    waitHide();
    waitFree();
    setproc("");
  } else if (pass == 2) {
    // a mask made for a grid of another size (or an image of another grid) would be read out
    // of its rows: no overlay until pass 1 has run for this one
    if (os->getabort() || !sunBm || sunBm->width() != w || sunBm->height() != h || w <= 0 || !gridMatchesImage())
      return;
    setproc("DrawHardSun");
    if (!livebm) livebm = std::make_unique<Tbm24>();
    copyImageInto(*livebm);
    if (hardPercent > 0) {
      // a stored strength above 100 darkens to black: beyond it the factor turns negative and
      // the bytes would wrap round to light colours
      double f = 1 - std::min(hardPercent, 100) / 100.0;
      for (int32_t r = 0; r < h; ++r) {
        uint8_t* p = livebm->rowPt(r);
        for (int32_t c = 0; c < w; ++c, p += 3)
          if (sunBm->isWhite(c, r))
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(roundEven(p[k] * f));
      }
    }
    if (v.canvas) v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, w, h}, false);
    setproc("");
  }
}
