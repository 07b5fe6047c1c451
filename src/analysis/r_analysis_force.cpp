// Lines of force (where lines of steepest ascent and descent crowd together: ridges and
// valleys) and catchments (the lines of descent that drain to a clicked point).
#include "analysis/r_analysis.h"
#include "analysis/r_analysis_rows.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_cpu.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_wait.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_FORCE_AVX2 1
#endif

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kOutside = 2147483647;
constexpr int kRings = 80;

void dofade(Tbgr& c, Tbgr t, double percent) {
  if (!(percent > 0)) return;
  if (percent > 100) percent = 100;
  auto ch = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::clamp(roundEven(a + (b - a) * percent / 100), 0, 255));
  };
  c = Tbgr{ch(c.blue, t.blue), ch(c.green, t.green), ch(c.red, t.red)};
}

double rowPercent(int32_t r, int32_t h, double scale) { return h > 0 ? scale * r / h : 0; }

// std::max(0.0, t) without a branch: which side of a cell's diagonal a ring point falls on is
// as good as random, and a branch on it is mispredicted half the time. (maxsd answers its first
// operand when it is greater and its second otherwise, as std::max(0.0, t) does for every t:
// NaN and −0 give 0.)
inline double pastZero(double t) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(t), _mm_setzero_pd()));
#else
  return std::max(0.0, t);
#endif
}

// the ring offsets: 36 directions from grid north, clockwise
struct Directions {
  double s[36], c[36];
  Directions() {
    for (int k = 0; k < 36; ++k) {
      s[k] = std::sin(k * 10 * kDeg);
      c[k] = std::cos(k * 10 * kDeg);
    }
  }
};
const Directions kDir;

}  // namespace

// ---------------------------------------------------------------- line search
//
// The searches read the grid through a snapshot of its geometry, with the triangle planes of
// getZinter worked out in place (the same arithmetic, so the same heights) and no slope or
// bearing, which the search never uses. Being free of the engine's shared plane, lines are
// traced on several threads; what they find is then counted and kept in seed order.

namespace {

// Asks for Esc at most every 20 ms, for long loops on the calling thread; once it has
// answered true it keeps answering true.
struct EscPoll {
  std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
  bool stopped = false;
  bool operator()() {
    if (stopped) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - asked > std::chrono::milliseconds(20)) {
      asked = now;
      stopped = os->getabort();
    }
    return stopped;
  }
};

// The least and greatest node of square blocks of the grid, level l holding blocks of 2^l × 2^l
// nodes (level 0 the nodes themselves), so that the range of the nodes of a box is bounded
// with a few reads.
struct NodeBounds {
  struct level {
    int32_t w = 0, h = 0;
    std::vector<int32_t> lo, hi;
  };
  std::vector<level> levels;   // from level 1
  bool complete = true;        // false when Esc came before all levels were built

  NodeBounds(const int32_t* mm, int32_t w, int32_t h, EscPoll& esc) {
    const int32_t* plo = mm;
    const int32_t* phi = mm;
    int32_t pw = w, ph = h;
    while (pw > 1 || ph > 1) {
      level l;
      l.w = (pw + 1) / 2;
      l.h = (ph + 1) / 2;
      l.lo.resize(static_cast<size_t>(l.w) * l.h);
      l.hi.resize(l.lo.size());
      // each block of the level below, its last column and row repeated where it is odd
      for (int32_t r = 0; r < l.h; ++r) {
        if (esc()) {
          complete = false;
          return;
        }
        const size_t a = static_cast<size_t>(2 * r) * pw, b = static_cast<size_t>(std::min(2 * r + 1, ph - 1)) * pw;
        int32_t* lo = l.lo.data() + static_cast<size_t>(r) * l.w;
        int32_t* hi = l.hi.data() + static_cast<size_t>(r) * l.w;
        for (int32_t c = 0; c < l.w; ++c) {
          const size_t c0 = static_cast<size_t>(2 * c), c1 = static_cast<size_t>(std::min(2 * c + 1, pw - 1));
          lo[c] = std::min(std::min(plo[a + c0], plo[a + c1]), std::min(plo[b + c0], plo[b + c1]));
          hi[c] = std::max(std::max(phi[a + c0], phi[a + c1]), std::max(phi[b + c0], phi[b + c1]));
        }
      }
      levels.push_back(std::move(l));
      plo = levels.back().lo.data();
      phi = levels.back().hi.data();
      pw = levels.back().w;
      ph = levels.back().h;
    }
  }

  // the least and greatest node of columns c0..c1 and rows r0..r1, all inside the grid, or of a
  // few more nodes around them
  void range(const int32_t* mm, int32_t w, int32_t c0, int32_t r0, int32_t c1, int32_t r1, int32_t& lo,
             int32_t& hi) const {
    int l = 0;
    while (l < static_cast<int>(levels.size()) && ((c1 >> l) - (c0 >> l) > 3 || (r1 >> l) - (r0 >> l) > 3)) ++l;
    lo = std::numeric_limits<int32_t>::max();
    hi = std::numeric_limits<int32_t>::min();
    const int32_t* plo = l ? levels[l - 1].lo.data() : mm;
    const int32_t* phi = l ? levels[l - 1].hi.data() : mm;
    const int32_t lw = l ? levels[l - 1].w : w;
    for (int32_t r = r0 >> l; r <= r1 >> l; ++r)
      for (int32_t c = c0 >> l; c <= c1 >> l; ++c) {
        const size_t i = static_cast<size_t>(r) * lw + c;
        lo = std::min(lo, plo[i]);
        hi = std::max(hi, phi[i]);
      }
  }
};

// The rings that may beat a height, judged for a whole cell at once (ringsThatMayBeatInCell), as
// a thread keeps them for the searches after: the lines that reach a hollow end there one after
// another, and the searches of a valley floor go past the first ring again and again in the
// same few cells. Each entry holds the mask for one cell, one way (up or down), the rings
// judged (the near ones or all) and the height they were judged for, and the pass (surface)
// it belongs to.
struct CellMasks {
  struct entry {
    uint64_t pass = 0;
    int32_t c = 0, r = 0;
    bool ascending = false;
    int upTo = 0;   // the rings judged: 1..upTo
    double zz = 0;
    unsigned __int128 mask = 0;
  };
  static constexpr size_t kEntries = 1024;
  entry near[kEntries], all[kEntries];   // the near rings; all of them
  entry& at(int32_t c, int32_t r, bool ascending, bool allRings) {
    const uint32_t key = static_cast<uint32_t>(c) * 0x9E3779B1u ^ static_cast<uint32_t>(r) * 0x85EBCA77u ^ (ascending ? 1u : 0u);
    return (allRings ? all : near)[(key ^ (key >> 15)) & (kEntries - 1)];
  }
  // whether e holds the rings for the cell (c, r) one way, judged for a height zz may stand for
  static bool holds(const entry& e, uint64_t pass, int32_t c, int32_t r, bool ascending, double zz) {
    return e.pass == pass && e.c == c && e.r == r && e.ascending == ascending && (ascending ? zz >= e.zz : zz <= e.zz);
  }
  static CellMasks& mine() {
    static thread_local std::unique_ptr<CellMasks> masks;
    if (!masks) masks = std::make_unique<CellMasks>();
    return *masks;
  }
};

struct LineSurface {
  const Tanalysis* a;
  const int32_t* mm;
  int32_t w, h;
  double left, top, mp;
  std::mutex* fallback;   // the terrain model's lookups, one thread at a time
  // With bounds, a ring search skips the rings whose every node lies too far above (or below)
  // the height it must beat for any point of them to beat it.
  std::unique_ptr<NodeBounds> bounds;
  // how far an interpolated height may stray beyond its triangle's nodes by rounding: the
  // plane is worked out in world coordinates, so the error grows with x × y × z over mp²
  double slack = 0;

  // A ring is first judged on cheap heights, each the plane of its triangle in cell units
  // (`quick`), which differ from getZinter's by at most `margin`; only points that may be the
  // ring's best are then worked out as getZinter does. Off when the grid is too small or fine.
  bool quickRings = false;
  // the first ring's 36 quick heights four at a time (AVX2), where the grid's node indices fit
  // the gathers' 32 bits
  bool wide = false;
  bool wide512 = false;   // and AVX-512
  double inv = 0;      // 1 / mp
  double margin = 0;
  // The margin that the heights of a few nearby nodes need, |z| ≤ zabs and spread apart by at
  // most spread (metres): getZinter rounds the products y·z inside D, each multiplied by x (six
  // roundings of x·y·z), while the roundings of A·x, of the height differences times y, scale
  // with the spread alone (some 22 of x·y·spread); the terms the grid's margin gives beyond those
  // are kept as they are. So on low ground, where lines run long over gentle slopes, and on
  // smooth ground, the margin is far under the grid's `margin`.
  double xyTerm = 0, zTerm = 0;
  // the greatest |x|, |y| (world) and |z| of the grid, for the bound of a triangle's `tol`
  double xMax = 0, yMax = 0, zMax = 0;
  double localMargin(double zabs, double spread) const {
    const double zm = zabs + 1;
    return 2 * (xyTerm * (8 * zm + 27 * spread) + zm * zTerm) + 1e-8 * zm / mp + 1e-6;
  }

  // Each ring's 36 offsets in cell units, the very products the plain ring adds to the
  // centre, and for each arc of six points the least and greatest of them, so that the box of
  // cells an arc reads is known before its points are.
  static constexpr int kArc = 6;
  struct RingOffsets {
    double s[36], c[36];
    double sLo[36 / kArc], sHi[36 / kArc], cLo[36 / kArc], cHi[36 / kArc];
  };
  std::vector<RingOffsets> offsets;   // by ring, 1..kRings
  // The first ring is judged on every third point first: between two of them the quick
  // surface can fall no more than its steepest slope nearby (`slopes`, mm per cell, for each
  // block of 2 × 2 cells the greatest over it and the blocks beside) times the
  // distance, so a point between two high ones cannot be the best and is passed over.
  std::unique_ptr<float[]> slopes;
  int32_t slopesW = 0;   // blocks in a row of `slopes`
  // and the margin a first ring about a point of the block needs, from the heights of the nodes
  // a first ring reads (rounded up, and never over `margin`)
  std::unique_ptr<float[]> margins;
  double chord[3] = {0, 0, 0};   // the longest distance between points one and two steps apart
  // For a whole pass, every triangle's shift at once (float; by cell, upper then lower) and one
  // tol for them all (the greatest, with the float's rounding): lines of a pass cross most
  // cells many times over, and each shift worked out on the way costs a plane.
  std::unique_ptr<float[]> shifts;
  double shiftTol = 0;
  double shiftMost = 0;   // the greatest |shift|, metres
  // With shifts at hand (and AVX2), a first ring wholly inside the grid is first judged on
  // heights that the shifts bring within a hair of getZinter's (firstRingShifted): the
  // nodes' heights then fit floats, relative to a node nearby, where the grid's spread of
  // heights is under `kFloatSpread` millimetres.
  static constexpr int32_t kFloatSpread = 1 << 21;
  bool floatRing = false;
  // the first ring's offsets in cell units as floats, eight or sixteen at a time (points
  // 36..47 repeat points 0..11, so that the last eight or sixteen are whole)
  alignas(64) float ring1s[48], ring1c[48];
  // which of them: 0 none (the ring is searched as before), 8 (AVX2) or 16 (AVX-512) points at once
  int floatLanes = 0;

  // this surface's own number, that the cell masks a thread keeps (CellMasks) are its own
  const uint64_t pass = nextPass.fetch_add(1, std::memory_order_relaxed);
  static inline std::atomic<uint64_t> nextPass{1};

  LineSurface(const Tanalysis& an, std::mutex* m)
      : a(&an), mm(reinterpret_cast<const int32_t*>(an.depth->data())), w(an.cols()), h(an.rows()),
        left(an.view->leftx()), top(an.view->topy()), mp(an.view->mp()), fallback(m) {
    if (!(mp > 1e-3) || w < 3 || h < 3 || static_cast<double>(w) * h > 4e9) return;
    int32_t lo = 0, hi = 0;
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
      lo = std::min(lo, mm[i]);
      hi = std::max(hi, mm[i]);
    }
    const double zm = std::max(std::fabs(lo / 1000.0), std::fabs(hi / 1000.0)) + 1;
    const double xm = std::max(std::fabs(left), std::fabs(left + w * mp)) + 2 * mp;
    const double ym = std::max(std::fabs(top), std::fabs(top - h * mp)) + 2 * mp;
    xMax = xm, yMax = ym, zMax = zm;
    // getZinter's rounding, from the sizes of the terms it adds: the products y·z inside D,
    // each multiplied by x, are the largest (about 20 roundings of x·y·z in all); A·x and B·y
    // add as many again; C (about mp²) and the division add a relative error of a few
    // roundings of x / mp. Doubled, plus what the cell-unit plane and the rounded corner
    // positions may stray.
    const double u = std::numeric_limits<double>::epsilon() / 2;
    const double plane = 60 * u * xm * ym * zm / (0.99 * mp * mp) + zm * (40 * u * (xm + ym) / mp + 4 * u);
    margin = 2 * plane + 1e-8 * zm / mp + 1e-6;
    xyTerm = u * xm * ym / (0.99 * mp * mp);
    zTerm = 40 * u * (xm + ym) / mp + 4 * u;
    inv = 1 / mp;
    quickRings = margin < 1;
    if (!quickRings) return;
    wide = cpuWideAvx2() && static_cast<double>(w) * h + w < 2e9;
    floatRing = wide && static_cast<int64_t>(hi) - lo < kFloatSpread;
    if (floatRing) floatLanes = cpuWideAvx512() ? 16 : 8;
    wide512 = wide && cpuWideAvx512();
    offsets.resize(kRings + 1);
    for (int ring = 1; ring <= kRings; ++ring) {
      RingOffsets& o = offsets[ring];
      const double dc = (ring * mp) * inv;
      for (int k = 0; k < 36; ++k) {
        o.s[k] = dc * kDir.s[k];
        o.c[k] = dc * kDir.c[k];
      }
      for (int a = 0; a < 36 / kArc; ++a) {
        o.sLo[a] = o.cLo[a] = std::numeric_limits<double>::infinity();
        o.sHi[a] = o.cHi[a] = -std::numeric_limits<double>::infinity();
        for (int k = a * kArc; k < (a + 1) * kArc; ++k) {
          o.sLo[a] = std::min(o.sLo[a], o.s[k]);
          o.sHi[a] = std::max(o.sHi[a], o.s[k]);
          o.cLo[a] = std::min(o.cLo[a], o.c[k]);
          o.cHi[a] = std::max(o.cHi[a], o.c[k]);
        }
      }
    }
    for (int k = 0; k < 48; ++k) {
      ring1s[k] = static_cast<float>(offsets[1].s[k % 36]);
      ring1c[k] = static_cast<float>(offsets[1].c[k % 36]);
    }
    // (the points lie a rounding of the centre's position off these offsets: far under 1e-9)
    for (int step = 1; step <= 2; ++step)
      for (int k = 0; k < 36; ++k) {
        const int j = (k + step) % 36;
        const double d = std::hypot(offsets[1].s[j] - offsets[1].s[k], offsets[1].c[j] - offsets[1].c[k]);
        chord[step] = std::max(chord[step], d * (1 + 1e-9) + 1e-9);
      }
  }

  // the slope bound of every block of 2 × 2 cells; left empty when Esc comes first. (Its
  // memory is first touched a row at a time, between the asks for Esc: fresh pages are slow.)
  void withSlopes(EscPoll& esc) {
    if (!quickRings) return;
    slopesW = (w + 1) / 2;
    const int32_t bh = (h + 1) / 2;
    const size_t n = static_cast<size_t>(slopesW) * bh;
    std::unique_ptr<float[]> block(new float[n]);
    // the least and greatest node of each block and of the blocks beside it, mm
    std::unique_ptr<int32_t[]> lows(new int32_t[n]), highs(new int32_t[n]);
    for (int32_t br = 0; br < bh; ++br) {
      if (esc()) return;
      float* out = block.get() + static_cast<size_t>(br) * slopesW;
      int32_t* low = lows.get() + static_cast<size_t>(br) * slopesW;
      int32_t* high = highs.get() + static_cast<size_t>(br) * slopesW;
      std::fill(out, out + slopesW, 0.f);
      std::fill(low, low + slopesW, std::numeric_limits<int32_t>::max());
      std::fill(high, high + slopesW, std::numeric_limits<int32_t>::min());
      for (int32_t r = 2 * br; r <= std::min(2 * br + 1, h - 2); ++r) {
        const int32_t* p = mm + static_cast<size_t>(r) * w;
        for (int32_t c = 0; c + 1 < w; ++c) {
          const double z00 = p[c], z10 = p[c + 1], z01 = p[c + w], z11 = p[c + w + 1];
          // the gradients of the cell's two triangles, in mm per cell
          const double upper = (z10 - z00) * (z10 - z00) + (z01 - z00) * (z01 - z00);
          const double lower = (z11 - z01) * (z11 - z01) + (z11 - z10) * (z11 - z10);
          const float g = static_cast<float>(std::sqrt(std::max(upper, lower)) * (1 + 1e-5));
          out[c / 2] = std::max(out[c / 2], g);
          low[c / 2] = std::min({low[c / 2], p[c], p[c + 1], p[c + w], p[c + w + 1]});
          high[c / 2] = std::max({high[c / 2], p[c], p[c + 1], p[c + w], p[c + w + 1]});
        }
      }
      // the greatest of each block and the blocks beside it in the row
      auto beside = [&](auto* a, auto pick) {
        using T = std::remove_reference_t<decltype(*a)>;
        std::vector<T> row(a, a + slopesW);
        for (int32_t c = 0; c < slopesW; ++c)
          a[c] = pick(pick(row[static_cast<size_t>(std::max(0, c - 1))], row[static_cast<size_t>(c)]),
                      row[static_cast<size_t>(std::min(slopesW - 1, c + 1))]);
      };
      auto most = [](auto a, auto b) { return std::max(a, b); };
      auto least = [](auto a, auto b) { return std::min(a, b); };
      beside(out, most);
      beside(high, most);
      beside(low, least);
    }
    // and of the rows beside: a first ring about a point of cell (c, r) reads cells c − 2 ..
    // c + 2 and r − 2 .. r + 2 at most, which lie in the blocks beside the point's
    auto rowsBeside = [&](auto* grid, auto pick) -> bool {
      using T = std::remove_reference_t<decltype(*grid)>;
      std::vector<T> above(grid, grid + slopesW), here(slopesW);
      for (int32_t br = 0; br < bh; ++br) {
        if (esc()) return false;
        T* out = grid + static_cast<size_t>(br) * slopesW;
        std::copy(out, out + slopesW, here.begin());
        const T* below = br + 1 < bh ? out + slopesW : out;
        for (int32_t c = 0; c < slopesW; ++c)
          out[c] = pick(pick(above[static_cast<size_t>(c)], here[static_cast<size_t>(c)]), below[c]);
        std::swap(above, here);
      }
      return true;
    };
    if (!rowsBeside(block.get(), [](float a, float b) { return std::max(a, b); }) ||
        !rowsBeside(highs.get(), [](int32_t a, int32_t b) { return std::max(a, b); }) ||
        !rowsBeside(lows.get(), [](int32_t a, int32_t b) { return std::min(a, b); }))
      return;
    // the margins from those heights, rounded up to a float
    std::unique_ptr<float[]> local(new float[n]);
    for (size_t i = 0; i < n; ++i) {
      const double lo = lows[i] / 1000.0, hi = highs[i] / 1000.0;
      // (a block no cell reached, as a grid of a few cells may leave, keeps the grid's margin)
      const double need = lo <= hi ? localMargin(std::max(std::fabs(lo), std::fabs(hi)), hi - lo) * (1 + 1e-9) : margin;
      local[i] = std::nextafter(static_cast<float>(std::min(need, margin)), std::numeric_limits<float>::infinity());
    }
    slopes = std::move(block);
    margins = std::move(local);
  }

  // the shifts of all triangles (for grids of up to some four million cells: 8 bytes a cell);
  // none when Esc comes first
  void withShifts(EscPoll& esc) {
    if (!quickRings || static_cast<double>(w - 1) * (h - 1) > 4.2e6) return;
    const size_t cw = static_cast<size_t>(w - 1);
    // (eight floats more: firstRingShifted reads the shifts of four cells of a row at once,
    // the last a cell past the row's end)
    std::unique_ptr<float[]> out(new float[cw * static_cast<size_t>(h - 1) * 2 + 8]());
    // (the rows on several threads, each with its own greatest bound and shift)
    std::vector<double> worst(static_cast<size_t>(h - 1), 0), largest(static_cast<size_t>(h - 1), 0);
    const bool whole = rowsOnThreads(
        h - 1, 1, h - 1,
        [&](int32_t r, int32_t, const std::atomic<bool>&) {
          Planes::entry p;
          double most = 0, size = 0;
          for (int32_t c = 0; c + 1 < w; ++c)
            for (int lower = 0; lower < 2; ++lower) {
              // at a point well inside the triangle
              const double fx = lower ? 2.0 / 3 : 1.0 / 3;
              const double quick = quickIn(mm + static_cast<size_t>(r) * w + c, fx, fx);
              planeOf(c, r, !lower, p);
              const double shift = onPlane(p, left + (c + fx) * mp, top - (r + fx) * mp) - quick;
              const float f = static_cast<float>(shift);
              out[(static_cast<size_t>(r) * cw + c) * 2 + lower] = f;
              most = std::max(most, tolerance(p, c, r) + std::fabs(shift - f));
              size = std::max(size, std::fabs(static_cast<double>(f)));
            }
          worst[static_cast<size_t>(r)] = most;
          largest[static_cast<size_t>(r)] = size;
        },
        [](int32_t) {}, [&] { return esc(); });
    if (!whole) return;
    shifts = std::move(out);
    shiftTol = *std::max_element(worst.begin(), worst.end()) * (1 + 1e-9);
    shiftMost = *std::max_element(largest.begin(), largest.end());
  }

  // for a whole pass of line searches; none when Esc comes while they are built
  void withBounds(EscPoll& esc) {
    // (a cell far under a millimetre wide leaves the plane's divisor to rounding)
    if (!(mp > 1e-3) || w < 2 || h < 2) return;
    bounds = std::make_unique<NodeBounds>(mm, w, h, esc);
    if (!bounds->complete) {
      bounds.reset();
      return;
    }
    withSlopes(esc);
    int32_t lo, hi;
    bounds->range(mm, w, 0, 0, w - 1, h - 1, lo, hi);
    const double zmax = std::max(std::fabs(lo / 1000.0), std::fabs(hi / 1000.0)) + 1;
    const double xmax = std::max(std::fabs(left), std::fabs(left + w * mp)) + mp;
    const double ymax = std::max(std::fabs(top), std::fabs(top - h * mp)) + mp;
    // a few dozen roundings of terms as large as x·y·z, against a divisor of about mp²
    slack = 1e-13 * xmax * ymax * zmax / (mp * mp) + 1e-6;
  }

  // true when no point of the rings 1..ring about the point at grid column qx and row qy can
  // beat zz: every node their triangles (or the nearest cell at the last row and column) read
  // lies beyond zz by more than the slack. Off the grid a height is kOutside, which beats
  // every height going up and none going down: so the box of nodes must lie on the grid going
  // up, and going down it is cut at the last row and column (a hair past them the nearest cell
  // answers). It is never cut at the first row and column: a hair before them the terrain
  // model answers, which the grid does not bound.
  bool cannotBeat(double qx, double qy, int ring, double zz, bool ascending) const {
    int32_t c0, r0, c1, r1;
    if (!nodesWithin(qx, qy, ring, ascending, c0, r0, c1, r1)) return false;
    int32_t lo, hi;
    bounds->range(mm, w, c0, r0, c1, r1, lo, hi);
    return ascending ? hi / 1000.0 < zz - slack : lo / 1000.0 > zz + slack;
  }

  // The box of nodes the rings up to `ring` about (qx, qy) read, as cannotBeat says; false
  // where the bounds cannot speak for it.
  // With cutFirst (going down only), the box is cut at the first row and column too: the
  // points a hair before them, which the bounds cannot speak for, are then the caller's to
  // search (see hairRings).
  bool nodesWithin(double qx, double qy, int ring, bool ascending, int32_t& bc0, int32_t& br0, int32_t& bc1,
                   int32_t& br1, bool cutFirst = false) const {
    const double fc = std::floor(qx), fr = std::floor(qy);
    double c0 = fc - ring - 2, r0 = fr - ring - 2;
    double c1 = fc + ring + 2, r1 = fr + ring + 2;
    if (!ascending) {
      c1 = std::min<double>(c1, w - 1);
      r1 = std::min<double>(r1, h - 1);
      if (cutFirst) {
        c0 = std::max(c0, 0.0);
        r0 = std::max(r0, 0.0);
      }
    }
    if (!(c0 >= 0 && r0 >= 0 && c1 <= w - 1 && r1 <= h - 1 && c1 >= c0 && r1 >= r0)) return false;
    bc0 = static_cast<int32_t>(c0);
    br0 = static_cast<int32_t>(r0);
    bc1 = static_cast<int32_t>(c1);
    br1 = static_cast<int32_t>(r1);
    return true;
  }

  double node(int32_t c, int32_t r) const { return mm[static_cast<size_t>(r) * w + c] / 1000.0; }

  // The planes of the triangles a line search read last: the 36 points of a ring fall in a few
  // cells, and the plane's coefficients cost more than its height. Keyed by the triangle; one
  // per search, as the searches run on several threads. (Only the keys are set up: a plane is
  // read only once its triangle's key is in place, and a line of fifty points would otherwise
  // clear 6 kB of planes for a handful of them.)
  // Each triangle's entry also keeps, once a ring has needed it, the getZinter height less the
  // quick one at a point of it (`shift`): as the triangle's large rounding (that of D) is the
  // same for all its points, the shift gives any other point's getZinter height from its quick
  // one to within `tol`, far closer than the margin.
  struct Planes {
    struct entry {
      int32_t c = -1, r = -1;
      bool flat;
      bool shifted;
      double A, B, C, D;
      double shift, tol;
    } e[128];
    static int slot(int32_t c, int32_t r, bool upper) { return ((r & 7) * 8 + (c & 7)) * 2 + (upper ? 0 : 1); }
  };

  // getZinter's plane of a triangle of cell (c, r), keyed to it
  void planeOf(int32_t c, int32_t r, bool upper, Planes::entry& p) const {
    double x0 = left + c * mp, y0 = top - r * mp;
    double x1, y1, z1, x2, y2, z2, x3, y3, z3;
    if (upper) {
      x1 = x0, y1 = y0, z1 = node(c, r);
      x2 = x0, y2 = y0 - mp, z2 = node(c, r + 1);
      x3 = x0 + mp, y3 = y0, z3 = node(c + 1, r);
    } else {
      x1 = x0, y1 = y0 - mp, z1 = node(c, r + 1);
      x2 = x0 + mp, y2 = y0 - mp, z2 = node(c + 1, r + 1);
      x3 = x0 + mp, y3 = y0, z3 = node(c + 1, r);
    }
    p.c = c;
    p.r = r;
    p.flat = z2 == z1 && z3 == z1;
    if (p.flat) {
      p.D = z1;
    } else {
      p.A = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
      p.B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
      p.C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
      p.D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
    }
  }
  static double onPlane(const Planes::entry& p, double x, double y) {
    if (p.flat) return p.D;
    return p.C != 0 ? -(p.A * x + p.B * y + p.D) / p.C : 0;
  }

  // getZinter's height: the plane of the grid triangle under the point (x, y), which lies at
  // grid column qx = (x − left) / mp and row qy = (top − y) / mp
  double inter(double x, double y, double qx, double qy, Planes& planes) const {
    if (mp > 0 && w > 1 && h > 1) {
      // floor(qx) lies in 0..w − 2 exactly when qx lies in [0, w − 1), where it is the
      // truncation (a library call for floor costs more than the rest of a cached plane)
      if (qx >= 0 && qx < w - 1 && qy >= 0 && qy < h - 1) {
        int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
        const double fc = c, fr = r;
        double fx = qx - fc, fy = qy - fr;
        const bool upper = fx + fy <= 1;
        Planes::entry& p = planes.e[Planes::slot(c, r, upper)];
        if (p.c != c || p.r != r) {
          p.shifted = false;
          planeOf(c, r, upper, p);
        }
        return onPlane(p, x, y);
      }
    }
    if (!GBter) return 0;
    std::lock_guard<std::mutex> lock(*fallback);
    double s, b;
    return GBter->getZ(x, y, s, b);
  }

  // A height known only to within zzErr (a quick one) worked out exactly at (x, y), as z gives
  // it; answers whether it had to be.
  bool settle(double x, double y, double& zz, double& zzErr, Planes& planes) const {
    if (!(zzErr > 0)) return false;
    zz = z(x, y, planes);
    zzErr = 0;
    return true;
  }

  // the height a line search sees: interpolated within the grid, kOutside beyond it
  double z(double x, double y, Planes& planes) const {
    if (!(mp > 0) || w <= 0 || h <= 0) return kOutside;
    double qx = (x - left) / mp, qy = (top - y) / mp;
    // a point on the last row or column may land a rounding error beyond it
    const double eps = 1e-9;
    if (!(qx >= -eps && qy >= -eps && qx <= w - 1 + eps && qy <= h - 1 + eps)) return kOutside;
    // the last row and column have no triangle beyond them: their nearest cell answers
    if (qx < w - 1 && qy < h - 1) return inter(x, y, qx, qy, planes);
    return a->getZ(x, y);
  }

  // Rings 1..upTo as bits 1..upTo: a ring left out of the answer has no point that can beat
  // zz about any centre in the cell of column c and row r. A point's height is read from the
  // nodes of its cell, which lie within √2 cells of it, and lies between them to within the
  // slack: so a ring of radius r can beat zz only where a node beyond zz by no more than the
  // slack lies between r − √2 and r + √2 cells from the centre. Such nodes are found through
  // the node bounds, passing over blocks wholly beyond zz and blocks whose rings are all
  // marked already. False where the rings reach nodes the bounds cannot speak for (as
  // cannotBeat: going up, any ring off the grid; either way, a ring before the first row or
  // column).
  // Only rings 1..upTo are judged (bits beyond it are left 0): the nodes read are those of
  // the box about them alone.
  // Going down, the box is cut at the first row and column (a line ending near the top or
  // left edge would otherwise search every ring): points before them by more than a hair are
  // kOutside, which beats nothing going down, and the rings with a point within a hair of
  // them, where the terrain model answers, are the caller's to add for its centre (hairRings).
  // Judged for the whole cell at once, the rings hold for any centre of it and any height to
  // beat that no more nodes can beat than can beat zz (going down, any as low as zz or lower;
  // going up, any as high or higher). The box of nodes is that of any centre of the cell (the
  // same for all of them).
  using RingMask = unsigned __int128;
  bool ringsThatMayBeatInCell(int32_t c, int32_t r, double zz, bool ascending, RingMask& mask,
                              int upTo = kRings) const {
    int32_t bc0, br0, bc1, br1;
    if (!nodesWithin(c, r, upTo, ascending, bc0, br0, bc1, br1, !offsets.empty())) return false;
    mask = 0;
    markRings(c, c + 1.0, r, r + 1.0, bc0, br0, bc1, br1, zz, ascending, mask, upTo);
    return true;
  }

  // Marks in mask the rings 1..upTo that may read a node of the box bc0..bc1, br0..br1 beyond zz
  // by no more than the slack, about any centre in columns qx0..qx1 and rows qy0..qy1.
  void markRings(double qx0, double qx1, double qy0, double qy1, int32_t bc0, int32_t br0, int32_t bc1, int32_t br1,
                 double zz, bool ascending, RingMask& mask, int upTo) const {
    const double reach = std::sqrt(2.0) + 1e-6;
    const RingMask all = ((RingMask{1} << upTo) - 1) << 1;
    // whether node heights lo..hi (mm) hold one that is beyond zz by no more than the slack
    auto mayHold = [&](int32_t lo, int32_t hi) { return ascending ? hi / 1000.0 >= zz - slack : lo / 1000.0 <= zz + slack; };
    auto visit = [&](auto&& self, int l, int32_t bc, int32_t br) -> void {
      if (mask == all) return;
      const int32_t x0 = std::max(bc << l, bc0), y0 = std::max(br << l, br0);
      const int32_t x1 = std::min(((bc + 1) << l) - 1, bc1), y1 = std::min(((br + 1) << l) - 1, br1);
      if (x0 > x1 || y0 > y1) return;
      int32_t lo, hi;
      if (l == 0) {
        lo = hi = mm[static_cast<size_t>(br) * w + bc];
      } else {
        const NodeBounds::level& lv = bounds->levels[static_cast<size_t>(l - 1)];
        const size_t i = static_cast<size_t>(br) * lv.w + bc;
        lo = lv.lo[i];
        hi = lv.hi[i];
      }
      if (!mayHold(lo, hi)) return;
      // the rings that may read a node of the block
      // (the nearest and farthest the block lies from the centres, along each axis)
      const double dx = std::max({x0 - qx1, qx0 - x1, 0.0}), dy = std::max({y0 - qy1, qy0 - y1, 0.0});
      const double fx = std::max(x1 - qx0, qx1 - x0), fy = std::max(y1 - qy0, qy1 - y0);
      // (a square root of the sum of squares strays a few roundings from hypot's, far inside
      // the micrometre reach allows: and costs a fraction of it)
      const double near = std::sqrt(dx * dx + dy * dy) - reach, far = std::sqrt(fx * fx + fy * fy) + reach;
      const int first = std::max(1, static_cast<int>(std::ceil(near))), last = std::min(upTo, static_cast<int>(std::floor(far)));
      if (first > last) return;
      const RingMask span = ((RingMask{1} << (last - first + 1)) - 1) << first;
      if ((mask & span) == span) return;
      // A block of 2 × 2 nodes marks the rings of all four rather than parting them: a ring or two
      // more to search, against the hundreds of nodes visited along the edge of the reach when
      // a line ends where nothing nearby beats it.
      if (l <= 1) {
        mask |= span;
        return;
      }
      for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i) self(self, l - 1, 2 * bc + i, 2 * br + j);
    };
    int l = 0;
    while (l < static_cast<int>(bounds->levels.size()) && ((bc1 >> l) - (bc0 >> l) > 3 || (br1 >> l) - (br0 >> l) > 3)) ++l;
    for (int32_t br = br0 >> l; br <= br1 >> l; ++br)
      for (int32_t bc = bc0 >> l; bc <= bc1 >> l; ++bc) visit(visit, l, bc, br);
  }

  // Rings 1..upTo about grid position (qx, qy) with a point within a hair of the first column
  // or row (as bits of a RingMask): a height there may come from the terrain model. The band
  // is far wider than the rounding of a point's grid position.
  RingMask hairRings(double qx, double qy, int upTo) const {
    constexpr double kHair = 1e-6;   // cells
    RingMask hair = 0;
    for (int ring = 1; ring <= upTo; ++ring) {
      if (qx - ring > kHair && qy - ring > kHair) continue;
      const RingOffsets& o = offsets[static_cast<size_t>(ring)];
      for (int k = 0; k < 36; ++k)
        if (std::fabs(qx + o.s[k]) <= kHair || std::fabs(qy - o.c[k]) <= kHair) {
          hair |= RingMask{1} << ring;
          break;
        }
    }
    return hair;
  }

  // The search about (x, y) for a point beating zz. A height may be known only to within err
  // of getZinter's (zzErr, and the answer's bzErr: 0 when it is that height itself): a step
  // whose first ring has one point clearly best, and clearly beyond zz, on the quick heights
  // alone needs no height worked out exactly, and most steps of a line are such. The height is
  // worked out (as getZinter does, for the same point, so the same height) where a comparison
  // with it is too close to call, and before any ring past the first.
  // (firstRing 2: the first ring is known to hold no point beating zz)
  bool ringSearch(double x, double y, double& zz, double& zzErr, bool ascending, double& bx, double& by,
                  double& bz, double& bzErr, Planes& planes, int firstRing = 1) const {
    bzErr = 0;
    if (!quickRings) settle(x, y, zz, zzErr, planes);
    bool found = false;
    RingMask may = 0;
    bool masked = false;
    // The rings that may beat zz are first judged up to kNear only, from the nodes about them:
    // most searches that go past the first ring end within a few rings, and the rings beyond
    // are judged (from all the nodes within reach) only when none of those beats zz.
    constexpr int kNear = 12;
    bool nearOnly = false;
    double qx = 0, qy = 0;
    // the first ring of may, less one (the loop's step takes it there)
    auto beforeFirst = [&] {
      const uint64_t low = static_cast<uint64_t>(may);
      return (low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<uint64_t>(may >> 64))) - 1;
    };
    for (int ring = firstRing; ring <= kRings && !found; ++ring) {
      if (nearOnly && ring > kNear) {
        // none of the near rings beats zz: the rest, judged for the centre's whole cell and
        // kept for the searches after
        nearOnly = false;
        const int32_t c = static_cast<int32_t>(std::floor(qx)), r = static_cast<int32_t>(std::floor(qy));
        // (the cell's box of nodes is the centre's, which the bounds speak for)
        ringsThatMayBeatInCell(c, r, zz, ascending, may);
        CellMasks::mine().at(c, r, ascending, true) = CellMasks::entry{pass, c, r, ascending, kRings, zz, may};
        if (!ascending && (qx - kRings - 2 < 0 || qy - kRings - 2 < 0)) may |= hairRings(qx, qy, kRings);
        may &= ~((RingMask{1} << (kNear + 1)) - 1);
        if (!may) return false;
        ring = beforeFirst();
        continue;
      }
      if (masked && !((may >> ring) & 1)) continue;
      if (ring > 1) settle(x, y, zz, zzErr, planes);
      if (ring == 2 && bounds && !masked) {
        // the first ring found nothing: go on only with the rings that can
        qx = (x - left) / mp, qy = (top - y) / mp;
        const bool onGrid = std::fabs(qx) < 1e9 && std::fabs(qy) < 1e9;
        int32_t bc0, br0, bc1, br1;
        if (onGrid && nodesWithin(qx, qy, kRings, ascending, bc0, br0, bc1, br1, quickRings)) {
          // The rings judged for the centre's whole cell by an earlier search, where they hold
          // for zz (all of them, or the near ones); else the near ones, judged now and kept.
          // (The box of the near rings lies within the box of all of them.)
          const int32_t c = static_cast<int32_t>(std::floor(qx)), r = static_cast<int32_t>(std::floor(qy));
          CellMasks& masks = CellMasks::mine();
          CellMasks::entry* kept = &masks.at(c, r, ascending, true);
          if (!CellMasks::holds(*kept, pass, c, r, ascending, zz)) {
            kept = &masks.at(c, r, ascending, false);
            if (!CellMasks::holds(*kept, pass, c, r, ascending, zz)) {
              *kept = CellMasks::entry{pass, c, r, ascending, kNear, zz, 0};
              ringsThatMayBeatInCell(c, r, zz, ascending, kept->mask, kNear);
            }
          }
          may = kept->mask;
          if (!ascending && (qx - kept->upTo - 2 < 0 || qy - kept->upTo - 2 < 0)) may |= hairRings(qx, qy, kept->upTo);
          may &= ~RingMask{3};
          masked = true;
          nearOnly = kept->upTo < kRings;
          ring = may ? beforeFirst() : nearOnly ? kNear : kRings;
          continue;
        } else if (onGrid && cannotBeat(qx, qy, kRings, zz, ascending)) {
          return false;
        } else if (onGrid) {
          int none = 1, some = kRings;   // rings 1..none cannot beat zz; 1..some may
          while (some - none > 1) {
            const int mid = (none + some) / 2;
            if (cannotBeat(qx, qy, mid, zz, ascending)) none = mid;
            else some = mid;
          }
          ring = std::max(ring, none + 1);
        }
      }
      const double d = ring * mp;
      if (quickRings) {
        found = quickRing(x, y, ring, zz, zzErr, ascending, bx, by, bz, bzErr, planes);
        continue;
      }
      for (int k = 0; k < 36; ++k) {
        double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
        double pz = z(px, py, planes);
        bool better = ascending ? (pz > zz && (!found || pz > bz)) : (pz < zz && (!found || pz < bz));
        if (better) {
          found = true;
          bx = px;
          by = py;
          bz = pz;
        }
      }
    }
    return found;
  }

  // One ring of radius d, with the answer of the plain ring (the lowest, or highest, point of
  // the 36 that beats zz, the first of equals). Each point gets a quick height q, with its
  // exact height within margin of q, or its exact height where it lies at or next to the
  // grid's edge. A point whose q lies more than twice the margin beyond the best q cannot be
  // the best or equal it, and is not worked out.
  // (zz, zzErr and bzErr as ringSearch has them)
  bool quickRing(double x, double y, int ring, double& zz, double& zzErr, bool ascending, double& bx, double& by,
                 double& bz, double& bzErr, Planes& planes) const {
    constexpr double kEdge = 1e-6;   // cells: far beyond the rounding of the quick positions
    const double hiC = w - 1 - kEdge, hiR = h - 1 - kEdge;
    const double d = ring * mp;
    const double qx0 = (x - left) * inv, qy0 = (top - y) * inv, dc = d * inv;
    const double reach = dc * (1 + 1e-12) + 1e-9;
    if (qx0 - reach >= kEdge && qy0 - reach >= kEdge && qx0 + reach <= hiC && qy0 + reach <= hiR)
      return innerRing(x, y, ring, qx0, qy0, zz, zzErr, ascending, bx, by, bz, bzErr, planes);
    settle(x, y, zz, zzErr, planes);
    // (the first ring's quick points lie in the blocks beside the centre's, as inside the grid)
    const bool local = ring == 1 && slopes && qx0 >= 0 && qy0 >= 0 && qx0 < w && qy0 < h;
    const double margin =
        local ? std::min<double>(this->margin, margins[(static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) +
                                                       static_cast<size_t>(qx0) / 2])
              : this->margin;
    // (heights as sgn × height, least best, as innerRing has them)
    const double sgn = ascending ? -1 : 1, szz = sgn * zz;
    double q[36];
    uint64_t exact = 0;
    double best = std::numeric_limits<double>::infinity();
    int kb = 0;
#ifdef SILVANTA_FORCE_AVX2
    if (wide) {
      // the points on the grid and those off it four at a time; those within a hair of its
      // edge one by one, in their place in the order
      uint64_t inside, off;
      if (wide512) edgeRingAvx512(qx0, qy0, dc, kEdge, hiC, hiR, sgn, q, inside, off, best, kb);
      else edgeRingAvx2(qx0, qy0, dc, kEdge, hiC, hiR, sgn, q, inside, off, best, kb);
      exact = off;
      for (uint64_t hair = ((uint64_t{1} << 36) - 1) & ~(inside | off); hair; hair &= hair - 1) {
        const int k = std::countr_zero(hair);
        q[k] = sgn * z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
        exact |= uint64_t{1} << k;
        if (q[k] < best || (q[k] == best && k < kb)) best = q[k], kb = k;
      }
    } else
#endif
    for (int k = 0; k < 36; ++k) {
      const double qx = qx0 + dc * kDir.s[k], qy = qy0 - dc * kDir.c[k];
      double v;
      if (qx >= kEdge && qy >= kEdge && qx <= hiC && qy <= hiR) {
        const int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
        v = quickIn(mm + static_cast<size_t>(r) * w + c, qx - c, qy - r);
      } else if (qx < -kEdge || qy < -kEdge || qx > w - 1 + kEdge || qy > h - 1 + kEdge) {
        v = kOutside;
        exact |= uint64_t{1} << k;
      } else {
        v = z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
        exact |= uint64_t{1} << k;
      }
      q[k] = sgn * v;
      if (q[k] < best) best = q[k], kb = k;
    }
    // nothing can beat zz
    if (best - margin >= szz) return false;
    // the points that may be best, in order
    uint64_t maybe = 0;
    for (int k = 0; k < 36; ++k) maybe |= static_cast<uint64_t>(q[k] - best <= 2 * margin) << k;
    // one point clearly best, clearly beating zz; else told apart triangle by triangle
    const double err = (exact >> kb) & 1 ? 0 : margin;
    if (maybe == uint64_t{1} << kb && best + err < szz) {
      bx = x + d * kDir.s[kb];
      by = y + d * kDir.c[kb];
      bz = sgn * best;
      bzErr = err;
      return true;
    }
    const int verdict = byTriangles(x, y, d, qx0, qy0, offsets[static_cast<size_t>(ring)], q, maybe, exact, sgn, szz,
                                    0, bx, by, bz, bzErr, planes);
    if (verdict >= 0) return verdict == 1;
    return bestOfMaybe(maybe, x, y, d, zz, ascending, bx, by, bz,
                       [&](int k, double px, double py) { return (exact >> k) & 1 ? sgn * q[k] : z(px, py, planes); });
  }

  // Of the ring's points in maybe (bit k for point k, at distance d from (x, y)), the one whose
  // height, as height(k, px, py) gives it, is best and beyond zz, in point order: false when none.
  template <class Height>
  static bool bestOfMaybe(uint64_t maybe, double x, double y, double d, double zz, bool ascending, double& bx,
                          double& by, double& bz, Height&& height) {
    bool found = false;
    for (; maybe; maybe &= maybe - 1) {
      const int k = std::countr_zero(maybe);
      const double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
      const double pz = height(k, px, py);
      const bool better = ascending ? (pz > zz && (!found || pz > bz)) : (pz < zz && (!found || pz < bz));
      if (better) {
        found = true;
        bx = px;
        by = py;
        bz = pz;
      }
    }
    return found;
  }

  // The quick height of point k of a ring about grid position (qx0, qy0), the point inside
  // the grid and off its last row and column
  double quickAt(double qx0, double qy0, const RingOffsets& o, int k) const {
    const double qx = qx0 + o.s[k], qy = qy0 - o.c[k];
    const int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
    return quickIn(mm + static_cast<size_t>(r) * w + c, qx - c, qy - r);
  }

  // The quick height (metres) at (fx, fy) within the cell whose first node is n: the upper
  // triangle's plane, and past the diagonal the lower one's, which differs from it by the
  // cell's twist times the distance past the diagonal
  double quickIn(const int32_t* n, double fx, double fy) const {
    const double z00 = n[0], z10 = n[1], z01 = n[w], z11 = n[w + 1];
    return (z00 + (z10 - z00) * fx + (z01 - z00) * fy + (z11 + z00 - z01 - z10) * pastZero(fx + fy - 1)) * 0.001;
  }

#ifdef SILVANTA_FORCE_AVX2
  // the node at index i (row × 4 + column) of a block of 4 × 4 nodes, its rows two by two in
  // top and bottom, for each of four points
  __attribute__((target("avx2"))) static inline __m256d pickAvx2(__m256i top, __m256i bottom, __m128i i) {
    const __m256i at = _mm256_castsi128_si256(i);
    const __m128i a = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(top, at));
    const __m128i b = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bottom, at));
    return _mm256_cvtepi32_pd(_mm_blendv_epi8(a, b, _mm_cmpgt_epi32(i, _mm_set1_epi32(7))));
  }

  // the nodes of the cells whose first nodes lie at indices at, for each of four points
  __attribute__((target("avx2"))) void gatherNodesAvx2(__m128i at, __m256d& z00, __m256d& z10, __m256d& z01,
                                                       __m256d& z11) const {
    const int* n00 = reinterpret_cast<const int*>(mm);
    z00 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00, at, 4));
    z10 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + 1, at, 4));
    z01 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + w, at, 4));
    z11 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + w + 1, at, 4));
  }

  // quickIn's height (metres) of four points at (fx, fy) within cells of nodes z00..z11 (mm)
  __attribute__((target("avx2"))) static inline __m256d quickInAvx2(__m256d z00, __m256d z10, __m256d z01, __m256d z11,
                                                                    __m256d fx, __m256d fy) {
    const __m256d past = _mm256_max_pd(_mm256_sub_pd(_mm256_add_pd(fx, fy), _mm256_set1_pd(1)), _mm256_setzero_pd());
    const __m256d twist = _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(z11, z00), z01), z10);
    __m256d v = _mm256_add_pd(z00, _mm256_mul_pd(_mm256_sub_pd(z10, z00), fx));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_sub_pd(z01, z00), fy));
    v = _mm256_add_pd(v, _mm256_mul_pd(twist, past));
    return _mm256_mul_pd(v, _mm256_set1_pd(0.001));
  }

  // The sgn × quick heights of all 36 points of the first ring about (qx0, qy0), as quickAt
  // gives them, into q: best their least and kb its first point, near the points within reach
  // of it (bit k for point k). The ring lies inside the grid, off its last row and column.
  // Its points read the nodes of a block of 4 × 4 (or, where the ring's reach crosses a node
  // by a hair, 5): that block is read once and each point's nodes are picked from it in
  // registers; a larger one is read node by node.
  __attribute__((target("avx2"))) void firstRingAvx2(double qx0, double qy0, const RingOffsets& o, double sgn,
                                                     double reach, double* q, double& best, int& kb,
                                                     uint64_t& near) const {
    const __m256d cx = _mm256_set1_pd(qx0), cy = _mm256_set1_pd(qy0), sign = _mm256_set1_pd(sgn);
    // the block: columns c0..c0 + 3 and rows r0..r0 + 3, inside the grid, holding every
    // point's cell and the nodes right of and below it (the points lie within `out` of the
    // centre, the ring's radius in cells and a rounding or two, and the ring inside the grid)
    const double out = (mp * inv) * (1 + 1e-12) + 1e-9;
    int32_t c0 = static_cast<int32_t>(qx0 - out), r0 = static_cast<int32_t>(qy0 - out);
    const int32_t c1 = static_cast<int32_t>(qx0 + out) + 1, r1 = static_cast<int32_t>(qy0 + out) + 1;
    auto fit = [](int32_t& lo, int32_t hi, int32_t n) {
      if (hi - lo == 3) return true;
      if (hi - lo != 2) return false;
      if (lo + 3 <= n - 1) return true;
      return --lo >= 0;
    };
    const bool block = fit(c0, c1, w) && fit(r0, r1, h);
    __m256i top = _mm256_setzero_si256(), bottom = top;
    if (block) {
      const __m128i* b[4];
      for (int i = 0; i < 4; ++i) b[i] = reinterpret_cast<const __m128i*>(mm + static_cast<size_t>(r0 + i) * w + c0);
      top = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(b[0])), _mm_loadu_si128(b[1]), 1);
      bottom = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(b[2])), _mm_loadu_si128(b[3]), 1);
    }
    const __m128i origin = _mm_set1_epi32(r0 * 4 + c0);
    const __m128i width = _mm_set1_epi32(w);
    __m256d least = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    for (int k = 0; k < 36; k += 4) {
      const __m256d qx = _mm256_add_pd(cx, _mm256_loadu_pd(o.s + k)), qy = _mm256_sub_pd(cy, _mm256_loadu_pd(o.c + k));
      const __m128i c = _mm256_cvttpd_epi32(qx), r = _mm256_cvttpd_epi32(qy);
      const __m256d fx = _mm256_sub_pd(qx, _mm256_cvtepi32_pd(c)), fy = _mm256_sub_pd(qy, _mm256_cvtepi32_pd(r));
      __m256d z00, z10, z01, z11;
      if (block) {
        const __m128i at = _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(r, 2), c), origin);
        z00 = pickAvx2(top, bottom, at);
        z10 = pickAvx2(top, bottom, _mm_add_epi32(at, _mm_set1_epi32(1)));
        z01 = pickAvx2(top, bottom, _mm_add_epi32(at, _mm_set1_epi32(4)));
        z11 = pickAvx2(top, bottom, _mm_add_epi32(at, _mm_set1_epi32(5)));
      } else {
        gatherNodesAvx2(_mm_add_epi32(_mm_mullo_epi32(r, width), c), z00, z10, z01, z11);
      }
      const __m256d v = _mm256_mul_pd(sign, quickInAvx2(z00, z10, z01, z11, fx, fy));
      _mm256_storeu_pd(q + k, v);
      least = _mm256_min_pd(least, v);
    }
    __m128d m2 = _mm_min_pd(_mm256_castpd256_pd128(least), _mm256_extractf128_pd(least, 1));
    m2 = _mm_min_sd(m2, _mm_unpackhi_pd(m2, m2));
    best = _mm_cvtsd_f64(m2);
    const __m256d lo = _mm256_set1_pd(best), hi = _mm256_set1_pd(best + reach);
    uint64_t at = 0;
    near = 0;
    for (int k = 0; k < 36; k += 4) {
      const __m256d v = _mm256_loadu_pd(q + k);
      at |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, lo, _CMP_EQ_OQ))) << k;
      near |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(v, hi, _CMP_LE_OQ))) << k;
    }
    kb = at ? std::countr_zero(at) : 0;   // (the heights come from whole millimetres: one is the least)
  }

  // The least sgn × quick height (as quickAt has it) of the 36 points of a ring about (qx0,
  // qy0) of offsets o, lying inside the grid and off its last row and column: eight points at a
  // time, each cell's two rows of two nodes read as one 64-bit pair apiece.
  __attribute__((target("avx512f"))) double ringLeastAvx512(double qx0, double qy0, const RingOffsets& o,
                                                            double sgn) const {
    const __m512d cx = _mm512_set1_pd(qx0), cy = _mm512_set1_pd(qy0), sign = _mm512_set1_pd(sgn);
    __m512d least = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    for (int k = 0; k < 36; k += 8) {
      // (the last eight hold points 32..35 only)
      const __mmask8 m = k + 8 <= 36 ? 0xff : 0x0f;
      const __m512d qx = _mm512_add_pd(cx, _mm512_maskz_loadu_pd(m, o.s + k));
      const __m512d qy = _mm512_sub_pd(cy, _mm512_maskz_loadu_pd(m, o.c + k));
      least = _mm512_mask_min_pd(least, m, least, _mm512_mul_pd(sign, quickInAvx512(qx, qy, m)));
    }
    return _mm512_reduce_min_pd(least);
  }

  // quickIn's height (metres) at grid positions (qx, qy) for the lanes of m, inside the grid
  // and off its last row and column, step for step: each cell's two rows of two nodes read as
  // one 64-bit pair apiece
  __attribute__((target("avx512f"))) __m512d quickInAvx512(__m512d qx, __m512d qy, __mmask8 m) const {
    const __m256i c = _mm512_cvttpd_epi32(qx), r = _mm512_cvttpd_epi32(qy);
    const __m512d fx = _mm512_sub_pd(qx, _mm512_cvtepi32_pd(c)), fy = _mm512_sub_pd(qy, _mm512_cvtepi32_pd(r));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(w)), c);
    const __m512i top = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, at, reinterpret_cast<const long long*>(mm), 4);
    const __m512i bottom =
        _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, at, reinterpret_cast<const long long*>(mm + w), 4);
    const __m512d z00 = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(top)),
                  z10 = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(_mm512_srli_epi64(top, 32))),
                  z01 = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(bottom)),
                  z11 = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(_mm512_srli_epi64(bottom, 32)));
    const __m512d past = _mm512_max_pd(_mm512_sub_pd(_mm512_add_pd(fx, fy), _mm512_set1_pd(1)), _mm512_setzero_pd());
    const __m512d twist = _mm512_sub_pd(_mm512_sub_pd(_mm512_add_pd(z11, z00), z01), z10);
    __m512d h = _mm512_add_pd(z00, _mm512_mul_pd(_mm512_sub_pd(z10, z00), fx));
    h = _mm512_add_pd(h, _mm512_mul_pd(_mm512_sub_pd(z01, z00), fy));
    h = _mm512_add_pd(h, _mm512_mul_pd(twist, past));
    return _mm512_mul_pd(h, _mm512_set1_pd(0.001));
  }

  // the 32-bit halves (at which: 0, 2, 4, 6 or 1, 3, 5, 7) of four 64-bit pairs, as doubles
  __attribute__((target("avx2"))) static inline __m256d pairHalfAvx2(__m256i pairs, __m256i which) {
    return _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pairs, which)));
  }

  // ringLeastAvx512, four points at a time
  __attribute__((target("avx2"))) double ringLeastAvx2(double qx0, double qy0, const RingOffsets& o, double sgn) const {
    const __m256d cx = _mm256_set1_pd(qx0), cy = _mm256_set1_pd(qy0), sign = _mm256_set1_pd(sgn);
    const __m128i width = _mm_set1_epi32(w);
    const long long* const row0 = reinterpret_cast<const long long*>(mm);
    const long long* const row1 = reinterpret_cast<const long long*>(mm + w);
    // (the low and high 32 bits of each of four 64-bit pairs, in the first half)
    const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0), highs = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0);
    __m256d least = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    for (int k = 0; k < 36; k += 4) {
      const __m256d qx = _mm256_add_pd(cx, _mm256_loadu_pd(o.s + k)), qy = _mm256_sub_pd(cy, _mm256_loadu_pd(o.c + k));
      const __m128i c = _mm256_cvttpd_epi32(qx), r = _mm256_cvttpd_epi32(qy);
      const __m256d fx = _mm256_sub_pd(qx, _mm256_cvtepi32_pd(c)), fy = _mm256_sub_pd(qy, _mm256_cvtepi32_pd(r));
      const __m128i at = _mm_add_epi32(_mm_mullo_epi32(r, width), c);
      const __m256i top = _mm256_i32gather_epi64(row0, at, 4), bottom = _mm256_i32gather_epi64(row1, at, 4);
      const __m256d v = quickInAvx2(pairHalfAvx2(top, lows), pairHalfAvx2(top, highs), pairHalfAvx2(bottom, lows),
                                         pairHalfAvx2(bottom, highs), fx, fy);
      least = _mm256_min_pd(least, _mm256_mul_pd(sign, v));
    }
    __m128d m = _mm_min_pd(_mm256_castpd256_pd128(least), _mm256_extractf128_pd(least, 1));
    return _mm_cvtsd_f64(_mm_min_sd(m, _mm_unpackhi_pd(m, m)));
  }

  // The sgn × quick heights of the points of a ring of radius dc cells about (qx0, qy0) into q,
  // as quickRing has them, four at a time: those on the grid, kEdge or more inside its edge
  // (the bits of inside), and those off it by more than kEdge (kOutside, the bits of off). The
  // points between are left to the caller. best is the least of those given and kb its first
  // point (0 when there is none).
  __attribute__((target("avx2"))) void edgeRingAvx2(double qx0, double qy0, double dc, double kEdge, double hiC,
                                                    double hiR, double sgn, double* q, uint64_t& inside,
                                                    uint64_t& off, double& best, int& kb) const {
    const __m256d cx = _mm256_set1_pd(qx0), cy = _mm256_set1_pd(qy0), d = _mm256_set1_pd(dc),
                  edge = _mm256_set1_pd(kEdge), lastC = _mm256_set1_pd(hiC), lastR = _mm256_set1_pd(hiR),
                  before = _mm256_set1_pd(-kEdge), pastC = _mm256_set1_pd(w - 1 + kEdge),
                  pastR = _mm256_set1_pd(h - 1 + kEdge), sign = _mm256_set1_pd(sgn),
                  outside = _mm256_set1_pd(sgn * kOutside), none = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m128i width = _mm_set1_epi32(w);
    inside = off = 0;
    __m256d least = none;
    for (int k = 0; k < 36; k += 4) {
      const __m256d qx = _mm256_add_pd(cx, _mm256_mul_pd(d, _mm256_loadu_pd(kDir.s + k)));
      const __m256d qy = _mm256_sub_pd(cy, _mm256_mul_pd(d, _mm256_loadu_pd(kDir.c + k)));
      const __m256d in = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(qx, edge, _CMP_GE_OQ), _mm256_cmp_pd(qy, edge, _CMP_GE_OQ)),
                                       _mm256_and_pd(_mm256_cmp_pd(qx, lastC, _CMP_LE_OQ), _mm256_cmp_pd(qy, lastR, _CMP_LE_OQ)));
      const __m256d out = _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(qx, before, _CMP_LT_OQ), _mm256_cmp_pd(qy, before, _CMP_LT_OQ)),
                                       _mm256_or_pd(_mm256_cmp_pd(qx, pastC, _CMP_GT_OQ), _mm256_cmp_pd(qy, pastR, _CMP_GT_OQ)));
      const int bits = _mm256_movemask_pd(in);
      inside |= static_cast<uint64_t>(bits) << k;
      off |= static_cast<uint64_t>(_mm256_movemask_pd(out)) << k;
      __m256d v = outside;
      if (bits) {
        // (the points off the grid read its first node)
        const __m256d px = _mm256_and_pd(qx, in), py = _mm256_and_pd(qy, in);
        const __m128i c = _mm256_cvttpd_epi32(px), r = _mm256_cvttpd_epi32(py);
        const __m256d fx = _mm256_sub_pd(px, _mm256_cvtepi32_pd(c)), fy = _mm256_sub_pd(py, _mm256_cvtepi32_pd(r));
        __m256d z00, z10, z01, z11;
        gatherNodesAvx2(_mm_add_epi32(_mm_mullo_epi32(r, width), c), z00, z10, z01, z11);
        v = _mm256_blendv_pd(outside, _mm256_mul_pd(sign, quickInAvx2(z00, z10, z01, z11, fx, fy)), in);
      }
      _mm256_storeu_pd(q + k, v);
      least = _mm256_min_pd(least, _mm256_blendv_pd(none, v, _mm256_or_pd(in, out)));
    }
    __m128d m = _mm_min_pd(_mm256_castpd256_pd128(least), _mm256_extractf128_pd(least, 1));
    m = _mm_min_sd(m, _mm_unpackhi_pd(m, m));
    best = _mm_cvtsd_f64(m);
    kb = 0;
    const __m256d at = _mm256_set1_pd(best);
    for (int k = 0; k < 36; k += 4) {
      const uint64_t eq = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(q + k), at, _CMP_EQ_OQ))) << k;
      if (const uint64_t given = eq & (inside | off)) {
        kb = std::countr_zero(given);
        break;
      }
    }
  }

  // edgeRingAvx2, eight points at a time, each cell's two rows of two nodes read as one
  // 64-bit pair apiece
  __attribute__((target("avx512f"))) void edgeRingAvx512(double qx0, double qy0, double dc, double kEdge,
                                                         double hiC, double hiR, double sgn, double* q,
                                                         uint64_t& inside, uint64_t& off, double& best,
                                                         int& kb) const {
    const __m512d cx = _mm512_set1_pd(qx0), cy = _mm512_set1_pd(qy0), d = _mm512_set1_pd(dc),
                  edge = _mm512_set1_pd(kEdge), lastC = _mm512_set1_pd(hiC), lastR = _mm512_set1_pd(hiR),
                  before = _mm512_set1_pd(-kEdge), pastC = _mm512_set1_pd(w - 1 + kEdge),
                  pastR = _mm512_set1_pd(h - 1 + kEdge), sign = _mm512_set1_pd(sgn),
                  outside = _mm512_set1_pd(sgn * kOutside);
    inside = off = 0;
    __m512d least = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    for (int k = 0; k < 36; k += 8) {
      // (the last eight hold points 32..35 only)
      const __mmask8 points = k + 8 <= 36 ? 0xff : 0x0f;
      const __m512d qx = _mm512_add_pd(cx, _mm512_mul_pd(d, _mm512_maskz_loadu_pd(points, kDir.s + k)));
      const __m512d qy = _mm512_sub_pd(cy, _mm512_mul_pd(d, _mm512_maskz_loadu_pd(points, kDir.c + k)));
      const __mmask8 in = points & _mm512_cmp_pd_mask(qx, edge, _CMP_GE_OQ) & _mm512_cmp_pd_mask(qy, edge, _CMP_GE_OQ) &
                          _mm512_cmp_pd_mask(qx, lastC, _CMP_LE_OQ) & _mm512_cmp_pd_mask(qy, lastR, _CMP_LE_OQ);
      const __mmask8 out = points & (_mm512_cmp_pd_mask(qx, before, _CMP_LT_OQ) | _mm512_cmp_pd_mask(qy, before, _CMP_LT_OQ) |
                                     _mm512_cmp_pd_mask(qx, pastC, _CMP_GT_OQ) | _mm512_cmp_pd_mask(qy, pastR, _CMP_GT_OQ));
      inside |= static_cast<uint64_t>(in) << k;
      off |= static_cast<uint64_t>(out) << k;
      __m512d v = outside;
      // (the points off the grid read its first node)
      if (in)
        v = _mm512_mask_mov_pd(outside, in,
                               _mm512_mul_pd(sign, quickInAvx512(_mm512_maskz_mov_pd(in, qx), _mm512_maskz_mov_pd(in, qy), in)));
      _mm512_mask_storeu_pd(q + k, points, v);
      least = _mm512_mask_min_pd(least, in | out, least, v);
    }
    best = _mm512_reduce_min_pd(least);
    kb = 0;
    const __m512d at = _mm512_set1_pd(best);
    for (int k = 0; k < 36; k += 8) {
      const __mmask8 points = k + 8 <= 36 ? 0xff : 0x0f;
      const uint64_t eq = static_cast<uint64_t>(_mm512_mask_cmp_pd_mask(points, _mm512_maskz_loadu_pd(points, q + k), at, _CMP_EQ_OQ)) << k;
      if (const uint64_t given = eq & (inside | off)) {
        kb = std::countr_zero(given);
        break;
      }
    }
  }

  // four nodes from n on, less base, as floats
  __attribute__((target("avx2"))) static inline __m128 nodesAvx2(const int32_t* n, __m128i base) {
    return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n)), base));
  }
  // the node at index i (row × 4 + column) of a block of 4 × 4, its rows two by two in top and
  // bottom, for each of eight points (lower: those whose node lies in bottom)
  __attribute__((target("avx2"))) static inline __m256 pickNode(__m256 top, __m256 bottom, __m256i i, __m256 lower) {
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(top, i), _mm256_permutevar8x32_ps(bottom, i), lower);
  }
  __attribute__((target("avx2"))) static inline float minAvx2(__m256 a) {
    __m128 m = _mm_min_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    return _mm_cvtss_f32(_mm_min_ss(m, _mm_movehdup_ps(m)));
  }

  // The first ring about (x, y), at grid position (qx0, qy0), judged on getZinter's heights as
  // the triangles' shifts give them: each point's quick height in floats, relative to a node
  // of the 4 × 4 the ring reads (so that the floats carry the spread of those nodes, not
  // their height), plus its triangle's shift; a point too near a side of its triangle for the
  // floats to be sure which triangle getZinter takes keeps its quick height, within the margin.
  // Where one point is clearly best and clearly beats zz, that is the answer; else the points
  // that may be best are worked out as getZinter does (and zz with them). True when a point
  // beats zz (bx, by, bz and bzErr set).
  // The ring lies inside the grid, off its last row and column. Its points are worked out
  // eight at a time (firstRingAvx2Lanes) or sixteen (firstRingAvx512Lanes).
  struct FirstRing {
    int32_t C, R, base;   // the centre's cell and its first node (mm)
    // of the points' sgn × heights less base (mm): the least and its first point, how far
    // getZinter's may lie from it, the points whose height may be as low as its may be, and
    // the least any may be
    float best, err, floor;
    int kb;
    uint64_t near;
  };
  bool firstRingShifted(double x, double y, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                        double& bx, double& by, double& bz, double& bzErr, Planes& planes) const {
    const double sgn = ascending ? -1 : 1;
    FirstRing f;
    f.C = static_cast<int32_t>(qx0);
    f.R = static_cast<int32_t>(qy0);
    f.base = mm[static_cast<size_t>(f.R) * w + f.C];
    const size_t blockAt = (static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) + static_cast<size_t>(qx0) / 2;
    const double margin = slopes ? std::min<double>(this->margin, margins[blockAt]) : this->margin;
    if (floatLanes == 16) firstRingAvx512Lanes(qx0, qy0, sgn, margin, f);
    else firstRingAvx2Lanes(qx0, qy0, sgn, margin, f);
    // no point can beat zz (sgn ×, metres)
    const double szz = sgn * zz;
    if ((sgn * f.base + static_cast<double>(f.floor)) * 0.001 - 1e-9 >= szz + zzErr) return false;
    const double bestM = (sgn * f.base + static_cast<double>(f.best)) * 0.001, errM = f.err * 0.001 + 1e-9;
    if (f.near == uint64_t{1} << f.kb && bestM + errM < szz - zzErr) {
      bx = x + mp * kDir.s[f.kb];
      by = y + mp * kDir.c[f.kb];
      bz = sgn * bestM;
      bzErr = errM;
      return true;
    }
    // too close to call: the best is among near, worked out
    settle(x, y, zz, zzErr, planes);
    return bestOfMaybe(f.near, x, y, mp, zz, ascending, bx, by, bz,
                       [&](int, double px, double py) { return z(px, py, planes); });
  }

  // How far a point's value may stray from getZinter's height, millimetres: the floats'
  // roundings (some 28 of the nodes' spread, with the shift's size) and the position's (2^-23
  // of a cell along each axis, over slopes of at most the spread a cell), doubled, with the
  // rounding of the comparisons; and the shifts' tolerance or, for a point near a side of its
  // triangle (which keeps its quick height), the margin.
  void firstRingErrors(float spread, double margin, float& onPlane, float& nearSide) const {
    const double roundings = 2 * (32 * static_cast<double>(spread) + 2000 * shiftMost) * 0x1p-24 + 1e-5;
    onPlane = static_cast<float>((roundings + 1000 * shiftTol) * (1 + 0x1p-20));
    nearSide = static_cast<float>((roundings + 1000 * margin) * (1 + 0x1p-20));
  }

  // The spread of the first ring's block of 4 × 4 nodes from n on, from the nodes as whole
  // millimetres (the same as of their floats less a node, which hold them exactly)
  __attribute__((target("avx2"))) float blockSpreadAvx2(const int32_t* n) const {
    auto row = [](const int32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i r0 = row(n), r1 = row(n + w), r2 = row(n + 2 * w), r3 = row(n + 3 * w);
    __m128i least = _mm_min_epi32(_mm_min_epi32(r0, r1), _mm_min_epi32(r2, r3)),
            most = _mm_max_epi32(_mm_max_epi32(r0, r1), _mm_max_epi32(r2, r3));
    least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0x4e));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0x4e));
    least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0xb1));
    most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0xb1));
    return static_cast<float>(_mm_cvtsi128_si32(most) - _mm_cvtsi128_si32(least));
  }

  __attribute__((target("avx2"))) void firstRingAvx2Lanes(double qx0, double qy0, double sgn, double margin,
                                                          FirstRing& f) const {
    constexpr float kSide = 1e-6f;   // cells: far beyond the floats' rounding of a position
    const int32_t C = f.C, R = f.R;
    // the nodes of columns C − 1 .. C + 2 and rows R − 1 .. R + 2, less base, × sgn (so that the
    // least is best), rows two by two in top and bottom: exact, as the grid's spread fits
    const __m128i b4 = _mm_set1_epi32(f.base);
    const int32_t* const n = mm + (static_cast<size_t>(R) - 1) * w + (C - 1);
    const __m256 sg = _mm256_set1_ps(static_cast<float>(sgn));
    const __m256 top = _mm256_mul_ps(sg, _mm256_insertf128_ps(_mm256_castps128_ps256(nodesAvx2(n, b4)), nodesAvx2(n + w, b4), 1));
    const __m256 bottom =
        _mm256_mul_ps(sg, _mm256_insertf128_ps(_mm256_castps128_ps256(nodesAvx2(n + 2 * w, b4)), nodesAvx2(n + 3 * w, b4), 1));
    float onPlaneErr, nearSideErr;
    firstRingErrors(blockSpreadAvx2(n), margin, onPlaneErr, nearSideErr);
    // the shifts of cells C − 1 .. C + 1 of rows R − 1 .. R + 1 (upper, lower, one cell after
    // another), in millimetres × sgn
    const __m256 toMm = _mm256_set1_ps(static_cast<float>(1000 * sgn));
    const float* const sr = shifts.get() + ((static_cast<size_t>(R) - 1) * (w - 1) + (C - 1)) * 2;
    const __m256 sh0 = _mm256_mul_ps(toMm, _mm256_loadu_ps(sr)), sh1 = _mm256_mul_ps(toMm, _mm256_loadu_ps(sr + 2 * (w - 1))),
                 sh2 = _mm256_mul_ps(toMm, _mm256_loadu_ps(sr + 4 * (w - 1)));
    const __m256 ax = _mm256_set1_ps(static_cast<float>(qx0 - C)), ay = _mm256_set1_ps(static_cast<float>(qy0 - R));
    const __m256 one = _mm256_set1_ps(1), minusOne = _mm256_set1_ps(-1), zero = _mm256_setzero_ps(),
                 side = _mm256_set1_ps(kSide), farSide = _mm256_set1_ps(1 - kSide),
                 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity()),
                 onPlane = _mm256_set1_ps(onPlaneErr), nearSide = _mm256_set1_ps(nearSideErr);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256i oneI = _mm256_set1_epi32(1), zeroI = _mm256_setzero_si256();
    // each eight's values and values less their errors; the points near a side (bit k)
    alignas(32) float v[40], lows[40];
    __m256 least = inf, floor = inf;
    uint64_t odds = 0;
    for (int g = 0; g < 40; g += 8) {
      const __m256 sx = _mm256_add_ps(ax, _mm256_load_ps(ring1s + g)), sy = _mm256_sub_ps(ay, _mm256_load_ps(ring1c + g));
      // the point's cell within the block, column cc and row rr (0..2): a point a rounding
      // past the block's cells is taken in the cell beside it
      const __m256 flx = _mm256_min_ps(_mm256_max_ps(_mm256_floor_ps(sx), minusOne), one),
                   fly = _mm256_min_ps(_mm256_max_ps(_mm256_floor_ps(sy), minusOne), one);
      const __m256 fx = _mm256_sub_ps(sx, flx), fy = _mm256_sub_ps(sy, fly);
      const __m256i cc = _mm256_add_epi32(_mm256_cvtps_epi32(flx), oneI), rr = _mm256_add_epi32(_mm256_cvtps_epi32(fly), oneI);
      const __m256i i00 = _mm256_add_epi32(_mm256_slli_epi32(rr, 2), cc);
      const __m256 low0 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rr, oneI));    // its top nodes in bottom
      const __m256 low1 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rr, zeroI));   // its lower nodes in bottom
      const __m256 z00 = pickNode(top, bottom, i00, low0), z10 = pickNode(top, bottom, _mm256_add_epi32(i00, oneI), low0);
      const __m256 z01 = pickNode(top, bottom, _mm256_add_epi32(i00, _mm256_set1_epi32(4)), low1),
                   z11 = pickNode(top, bottom, _mm256_add_epi32(i00, _mm256_set1_epi32(5)), low1);
      const __m256 t = _mm256_sub_ps(_mm256_add_ps(fx, fy), one);
      const __m256 twist = _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(z11, z00), z01), z10);
      __m256 q = _mm256_add_ps(z00, _mm256_mul_ps(_mm256_sub_ps(z10, z00), fx));
      q = _mm256_add_ps(q, _mm256_mul_ps(_mm256_sub_ps(z01, z00), fy));
      q = _mm256_add_ps(q, _mm256_mul_ps(twist, _mm256_max_ps(t, zero)));
      // the triangle's shift: upper at 2 × cc, lower after it
      const __m256 lowerTri = _mm256_cmp_ps(t, zero, _CMP_GT_OQ);
      const __m256i si = _mm256_sub_epi32(_mm256_add_epi32(cc, cc), _mm256_castps_si256(lowerTri));
      const __m256 sh = _mm256_blendv_ps(
          _mm256_blendv_ps(_mm256_permutevar8x32_ps(sh0, si), _mm256_permutevar8x32_ps(sh1, si), low1),
          _mm256_permutevar8x32_ps(sh2, si), low0);
      // points near a side of their triangle
      const __m256 odd = _mm256_or_ps(
          _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(fx, side, _CMP_LT_OQ), _mm256_cmp_ps(fx, farSide, _CMP_GT_OQ)),
                       _mm256_or_ps(_mm256_cmp_ps(fy, side, _CMP_LT_OQ), _mm256_cmp_ps(fy, farSide, _CMP_GT_OQ))),
          _mm256_cmp_ps(_mm256_and_ps(t, magnitude), side, _CMP_LT_OQ));
      const __m256 val = _mm256_blendv_ps(_mm256_add_ps(q, sh), q, odd);
      const __m256 low = _mm256_sub_ps(val, _mm256_blendv_ps(onPlane, nearSide, odd));
      _mm256_store_ps(v + g, val);
      _mm256_store_ps(lows + g, low);
      odds |= static_cast<uint64_t>(_mm256_movemask_ps(odd)) << g;
      // (the fifth eight's last four repeat points 0..3)
      least = _mm256_min_ps(least, g < 32 ? val : _mm256_blend_ps(val, inf, 0xf0));
      floor = _mm256_min_ps(floor, low);
    }
    f.best = minAvx2(least);
    const __m256 lo = _mm256_set1_ps(f.best);
    uint64_t at = 0;
    for (int g = 0; g < 40; g += 8)
      at |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(v + g), lo, _CMP_EQ_OQ))) << g;
    f.kb = at ? std::countr_zero(at) : 0;   // (the values are finite: one is the least)
    f.err = (odds >> f.kb) & 1 ? nearSideErr : onPlaneErr;
    const __m256 reach = _mm256_set1_ps(f.best + f.err);
    uint64_t near = 0;
    for (int g = 0; g < 40; g += 8)
      near |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(lows + g), reach, _CMP_LE_OQ))) << g;
    f.near = near & ((uint64_t{1} << 36) - 1);
    f.floor = minAvx2(floor);
  }

  // as firstRingAvx2Lanes, sixteen points at a time: the block of 4 × 4 nodes fits one
  // register and the shifts of its cells two
  __attribute__((target("avx512f"))) void firstRingAvx512Lanes(double qx0, double qy0, double sgn, double margin,
                                                               FirstRing& f) const {
    constexpr float kSide = 1e-6f;
    const int32_t C = f.C, R = f.R;
    const int32_t* const n = mm + (static_cast<size_t>(R) - 1) * w + (C - 1);
    auto row = [](const int32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i r0 = row(n), r1 = row(n + w), r2 = row(n + 2 * w), r3 = row(n + 3 * w);
    __m512i nodes = _mm512_castsi128_si512(r0);
    nodes = _mm512_inserti32x4(nodes, r1, 1);
    nodes = _mm512_inserti32x4(nodes, r2, 2);
    nodes = _mm512_inserti32x4(nodes, r3, 3);
    const __m512 block =
        _mm512_mul_ps(_mm512_set1_ps(static_cast<float>(sgn)), _mm512_cvtepi32_ps(_mm512_sub_epi32(nodes, _mm512_set1_epi32(f.base))));
    float onPlaneErr, nearSideErr;
    firstRingErrors(blockSpreadAvx2(n), margin, onPlaneErr, nearSideErr);
    // the shifts: rows R − 1 and R in the first register, R + 1 in the second's first half
    const __m512 toMm = _mm512_set1_ps(static_cast<float>(1000 * sgn));
    const float* const sr = shifts.get() + ((static_cast<size_t>(R) - 1) * (w - 1) + (C - 1)) * 2;
    const __m512d firstRows =
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(sr))), _mm256_castps_pd(_mm256_loadu_ps(sr + 2 * (w - 1))), 1);
    const __m512 shA = _mm512_mul_ps(toMm, _mm512_castpd_ps(firstRows));
    const __m512 shB = _mm512_mul_ps(toMm, _mm512_castpd_ps(_mm512_zextpd256_pd512(_mm256_castps_pd(_mm256_loadu_ps(sr + 4 * (w - 1))))));
    const __m512 ax = _mm512_set1_ps(static_cast<float>(qx0 - C)), ay = _mm512_set1_ps(static_cast<float>(qy0 - R));
    const __m512 one = _mm512_set1_ps(1), minusOne = _mm512_set1_ps(-1), zero = _mm512_setzero_ps(),
                 side = _mm512_set1_ps(kSide), farSide = _mm512_set1_ps(1 - kSide),
                 inf = _mm512_set1_ps(std::numeric_limits<float>::infinity()),
                 onPlane = _mm512_set1_ps(onPlaneErr), nearSide = _mm512_set1_ps(nearSideErr);
    const __m512i oneI = _mm512_set1_epi32(1);
    // each sixteen's values, values less their errors, and points near a side, kept in
    // registers
    __m512 vals[3], lows[3];
    __mmask16 odds[3];
#pragma GCC unroll 3
    for (int g = 0; g < 48; g += 16) {
      const __m512 sx = _mm512_add_ps(ax, _mm512_load_ps(ring1s + g)), sy = _mm512_sub_ps(ay, _mm512_load_ps(ring1c + g));
      const __m512 flx = _mm512_min_ps(_mm512_max_ps(_mm512_roundscale_ps(sx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), minusOne), one),
                   fly = _mm512_min_ps(_mm512_max_ps(_mm512_roundscale_ps(sy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), minusOne), one);
      const __m512 fx = _mm512_sub_ps(sx, flx), fy = _mm512_sub_ps(sy, fly);
      const __m512i cc = _mm512_add_epi32(_mm512_cvtps_epi32(flx), oneI), rr = _mm512_add_epi32(_mm512_cvtps_epi32(fly), oneI);
      const __m512i i00 = _mm512_add_epi32(_mm512_slli_epi32(rr, 2), cc);
      const __m512 z00 = _mm512_permutexvar_ps(i00, block), z10 = _mm512_permutexvar_ps(_mm512_add_epi32(i00, oneI), block);
      const __m512 z01 = _mm512_permutexvar_ps(_mm512_add_epi32(i00, _mm512_set1_epi32(4)), block),
                   z11 = _mm512_permutexvar_ps(_mm512_add_epi32(i00, _mm512_set1_epi32(5)), block);
      const __m512 t = _mm512_sub_ps(_mm512_add_ps(fx, fy), one);
      const __m512 twist = _mm512_sub_ps(_mm512_sub_ps(_mm512_add_ps(z11, z00), z01), z10);
      __m512 q = _mm512_add_ps(z00, _mm512_mul_ps(_mm512_sub_ps(z10, z00), fx));
      q = _mm512_add_ps(q, _mm512_mul_ps(_mm512_sub_ps(z01, z00), fy));
      q = _mm512_add_ps(q, _mm512_mul_ps(twist, _mm512_max_ps(t, zero)));
      // the triangle's shift: at 8 × rr + 2 × cc, the lower after the upper
      const __mmask16 lowerTri = _mm512_cmp_ps_mask(t, zero, _CMP_GT_OQ);
      __m512i si = _mm512_add_epi32(_mm512_slli_epi32(rr, 3), _mm512_add_epi32(cc, cc));
      si = _mm512_mask_add_epi32(si, lowerTri, si, oneI);
      const __m512 sh = _mm512_permutex2var_ps(shA, si, shB);
      const __mmask16 odd = _mm512_cmp_ps_mask(fx, side, _CMP_LT_OQ) | _mm512_cmp_ps_mask(fx, farSide, _CMP_GT_OQ) |
                            _mm512_cmp_ps_mask(fy, side, _CMP_LT_OQ) | _mm512_cmp_ps_mask(fy, farSide, _CMP_GT_OQ) |
                            _mm512_cmp_ps_mask(_mm512_abs_ps(t), side, _CMP_LT_OQ);
      const __m512 val = _mm512_mask_blend_ps(odd, _mm512_add_ps(q, sh), q);
      vals[g / 16] = val;
      lows[g / 16] = _mm512_sub_ps(val, _mm512_mask_blend_ps(odd, onPlane, nearSide));
      odds[g / 16] = odd;
    }
    // (the third sixteen's last twelve repeat points 0..11)
    f.best = _mm512_reduce_min_ps(_mm512_min_ps(_mm512_min_ps(vals[0], vals[1]), _mm512_mask_blend_ps(0x000f, inf, vals[2])));
    const __m512 lo = _mm512_set1_ps(f.best);
    uint64_t at = 0, odd = 0;
    for (int g = 0; g < 3; ++g) {
      at |= static_cast<uint64_t>(_mm512_cmp_ps_mask(vals[g], lo, _CMP_EQ_OQ)) << (16 * g);
      odd |= static_cast<uint64_t>(odds[g]) << (16 * g);
    }
    f.kb = at ? std::countr_zero(at) : 0;   // (the values are finite: one is the least)
    f.err = (odd >> f.kb) & 1 ? nearSideErr : onPlaneErr;
    const __m512 reach = _mm512_set1_ps(f.best + f.err);
    uint64_t near = 0;
    for (int g = 0; g < 3; ++g) near |= static_cast<uint64_t>(_mm512_cmp_ps_mask(lows[g], reach, _CMP_LE_OQ)) << (16 * g);
    f.near = near & ((uint64_t{1} << 36) - 1);
    f.floor = _mm512_reduce_min_ps(_mm512_min_ps(_mm512_min_ps(lows[0], lows[1]), lows[2]));
  }
#endif

  // quickRing for a ring wholly inside the grid, off its edge, with the same answer. Heights
  // are compared as sgn × height, least first. Points are passed over where they cannot be the
  // best: on the first ring those between two points too high for the slope to reach down to
  // the best (`slopes`), on a wider one the arcs whose box of nodes lies wholly beyond zz. Then
  // the quick best is worked out exactly, and only points whose quick height lies within the
  // margin of that are worked out too: any other is beyond it.
  bool innerRing(double x, double y, int ring, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                 double& bx, double& by, double& bz, double& bzErr, Planes& planes) const {
    const RingOffsets& o = offsets[static_cast<size_t>(ring)];
    const double sgn = ascending ? -1 : 1;
    double szz = sgn * zz;   // (exact on the rings past the first, whose arcs it passes over)
    const size_t blockAt = (static_cast<size_t>(qy0) / 2) * static_cast<size_t>(slopesW) + static_cast<size_t>(qx0) / 2;
    const double margin = ring == 1 && slopes ? std::min<double>(this->margin, margins[blockAt]) : this->margin;
    double q[36];
    double best = std::numeric_limits<double>::infinity();
    int kb = -1;
    uint64_t have = 0;
    auto take = [&](int k) {
      const double v = sgn * quickAt(qx0, qy0, o, k);
      q[k] = v;
      have |= uint64_t{1} << k;
      if (v < best) best = v, kb = k;
    };
    uint64_t near = 0;   // the points within twice the margin of the best, once known
    bool nearKnown = false;
#ifdef SILVANTA_FORCE_AVX2
    if (ring == 1 && wide) {
      firstRingAvx2(qx0, qy0, o, sgn, 2 * margin, q, best, kb, near);
      have = (uint64_t{1} << 36) - 1;
      nearKnown = true;
    } else
#endif
    if (ring == 1 && slopes) {
      for (int k = 0; k < 36; k += 3) take(k);
      const double L = slopes[blockAt] * 0.001;
      const double e1 = L * chord[1] + 1e-6, e2 = L * chord[2] + 1e-6;
      const double reach = best + 2 * margin;
      for (int k = 0; k < 36; k += 3) {
        const double a = q[k], b = q[k == 33 ? 0 : k + 3];
        if (std::max(a - e1, b - e2) <= reach) take(k + 1);
        if (std::max(a - e2, b - e1) <= reach) take(k + 2);
      }
    } else if (ring > 1 && bounds) {
#ifdef SILVANTA_FORCE_AVX2
      // most rings past the first have no point that can beat zz: all their quick heights at
      // once say so sooner than the arcs one by one
      if (wide && (wide512 ? ringLeastAvx512(qx0, qy0, o, sgn) : ringLeastAvx2(qx0, qy0, o, sgn)) - margin >= szz + zzErr)
        return false;
#endif
      for (int a = 0; a < 36 / kArc; ++a) {
        int32_t lo, hi;
        bounds->range(mm, w, static_cast<int32_t>(qx0 + o.sLo[a]), static_cast<int32_t>(qy0 - o.cHi[a]),
                      static_cast<int32_t>(qx0 + o.sHi[a]) + 1, static_cast<int32_t>(qy0 - o.cLo[a]) + 1, lo, hi);
        // every quick height of the arc lies between its nodes
        if ((ascending ? -hi : lo) / 1000.0 - margin - 1e-6 >= szz) continue;
        for (int k = a * kArc; k < (a + 1) * kArc; ++k) take(k);
      }
    } else {
      for (int k = 0; k < 36; ++k) take(k);
    }
    // nothing can beat zz
    if (best - margin >= szz + zzErr) return false;
    // One point clearly best, whose height clearly beats zz: every other point's height lies
    // beyond its own, and so beyond this one's. Its height is left as the quick one.
    if (best + margin < szz - zzErr) {
      if (!nearKnown)
        for (uint64_t m = have; m; m &= m - 1) {
          const int k = std::countr_zero(m);
          near |= static_cast<uint64_t>(q[k] <= best + 2 * margin) << k;
        }
      if (near == uint64_t{1} << kb) {
        const double d = ring * mp;
        bx = x + d * kDir.s[kb];
        by = y + d * kDir.c[kb];
        bz = sgn * best;
        bzErr = margin;
        return true;
      }
      // else the points within reach of the best may still be told apart triangle by triangle
      const int verdict = byTriangles(x, y, ring * mp, qx0, qy0, o, q, near, 0, sgn, szz, zzErr, bx, by, bz, bzErr, planes);
      if (verdict >= 0) return verdict == 1;
    }
    if (settle(x, y, zz, zzErr, planes)) {
      szz = sgn * zz;
      if (best - margin >= szz) return false;
    }
    const double eb = sgn * z(x + (ring * mp) * kDir.s[kb], y + (ring * mp) * kDir.c[kb], planes);
    const double reach = eb + margin;
    uint64_t maybe = 0;
    for (uint64_t m = have; m; m &= m - 1) {
      const int k = std::countr_zero(m);
      if (q[k] <= reach) maybe |= uint64_t{1} << k;
    }
    return bestOfMaybe(maybe, x, y, ring * mp, zz, ascending, bx, by, bz,
                       [&](int k, double px, double py) { return k == kb ? sgn * eb : z(px, py, planes); });
  }

  // How far a getZinter height in the triangle of cell (c, r) may stray from its quick height
  // plus the triangle's shift: the roundings of A·x and B·y at both points, and the plane's
  // tilt and scale, which A, B and C hold to within some ten roundings of |x| (or |y|) times
  // the triangle's spread of heights over mp², over the width of a cell; and the quick
  // heights' own roundings. Far over the sum, as a bound that must hold.
  double tolerance(const Planes::entry& p, int32_t c, int32_t r) const {
    const double u = std::numeric_limits<double>::epsilon() / 2;
    const int32_t* n = mm + static_cast<size_t>(r) * w + c;
    const int32_t lo = std::min({n[0], n[1], n[w], n[w + 1]}), hi = std::max({n[0], n[1], n[w], n[w + 1]});
    const double spread = (static_cast<double>(hi) - lo) / 1000;
    if (p.flat) return 64 * u * zMax + 1e-12;
    if (!(std::fabs(p.C) > 0)) return std::numeric_limits<double>::infinity();
    return 64 * u * ((std::fabs(p.A) * xMax + std::fabs(p.B) * yMax) / std::fabs(p.C) + zMax + (xMax + yMax) * spread / mp) +
           1e-12;
  }

  // Of the ring's points in cand (bit k for point k, whose sgn × quick height is q[k], or for
  // the points in known its sgn × height itself), the
  // best as getZinter has it, from each triangle's shift (worked out where a triangle has none
  // yet): 1 when one point is clearly best and clearly beats zz (bx, by, bz and bzErr set), 0
  // when the best clearly does not, −1 when it is too close to call, or a point lies too near
  // its triangle's sides for the quick heights to be sure which triangle getZinter takes.
  // (Equal heights are always too close to call: the plain search then tells them apart.)
  int byTriangles(double x, double y, double d, double qx0, double qy0, const RingOffsets& o, const double* q,
                  uint64_t cand, uint64_t known, double sgn, double szz, double zzErr, double& bx, double& by, double& bz,
                  double& bzErr, Planes& planes) const {
    constexpr double kSide = 1e-6;   // cells: far beyond the rounding of the quick positions
    double v[36], e[36];
    int kb = -1;
    for (uint64_t m = cand; m; m &= m - 1) {
      const int k = std::countr_zero(m);
      if ((known >> k) & 1) {
        v[k] = q[k];
        e[k] = 0;
        if (kb < 0 || v[k] < v[kb]) kb = k;
        continue;
      }
      const double qx = qx0 + o.s[k], qy = qy0 - o.c[k];
      const int32_t c = static_cast<int32_t>(qx), r = static_cast<int32_t>(qy);
      const double fx = qx - c, fy = qy - r, t = fx + fy - 1;
      if (!(fx > kSide && fy > kSide && fx < 1 - kSide && fy < 1 - kSide && std::fabs(t) > kSide)) return -1;
      if (shifts) {
        v[k] = q[k] + sgn * static_cast<double>(shifts[(static_cast<size_t>(r) * (w - 1) + c) * 2 + (t < 0 ? 0 : 1)]);
        e[k] = shiftTol;
      } else if (const int at = Planes::slot(c, r, t < 0);
                 planes.e[at].c != c || planes.e[at].r != r || !planes.e[at].shifted) {
        const double exact = z(x + d * kDir.s[k], y + d * kDir.c[k], planes);
        Planes::entry& p = planes.e[at];
        if (p.c != c || p.r != r) return -1;
        p.shift = exact - sgn * q[k];
        p.tol = tolerance(p, c, r);
        p.shifted = true;
        v[k] = sgn * exact;
        e[k] = 0;
      } else {
        v[k] = q[k] + sgn * planes.e[at].shift;
        e[k] = planes.e[at].tol;
      }
      if (kb < 0 || v[k] < v[kb]) kb = k;
    }
    if (kb < 0) return -1;
    const double top = v[kb] + e[kb];
    for (uint64_t m = cand & ~(uint64_t{1} << kb); m; m &= m - 1) {
      const int k = std::countr_zero(m);
      if (!(v[k] - e[k] > top)) return -1;
    }
    if (top < szz - zzErr) {
      bx = x + d * kDir.s[kb];
      by = y + d * kDir.c[kb];
      bz = sgn * v[kb];
      bzErr = e[kb];
      return 1;
    }
    return v[kb] - e[kb] >= szz + zzErr ? 0 : -1;
  }

  // The first ring of a search about (x, y) by firstRingShifted where it can judge it: 1 when a
  // point beats zz (bx, by, bz and bzErr set), 0 when none does, −1 when the ring is to be
  // searched as before.
  int shiftedFirst(double x, double y, double& zz, double& zzErr, bool ascending, double& bx, double& by, double& bz,
                   double& bzErr, Planes& planes) const {
#ifdef SILVANTA_FORCE_AVX2
    if (!floatRing || !shifts) return -1;
    const double qx0 = (x - left) * inv, qy0 = (top - y) * inv;
    // inside the grid and off its last row and column, as quickRing's inner rings lie: the
    // centre is then a cell or more from the first and last rows and columns
    constexpr double kEdge = 1e-6;
    const double reach = (mp * inv) * (1 + 1e-12) + 1e-9;
    if (!(qx0 - reach >= kEdge && qy0 - reach >= kEdge && qx0 + reach <= w - 1 - kEdge && qy0 + reach <= h - 1 - kEdge))
      return -1;
    bzErr = 0;
    return firstRingShifted(x, y, qx0, qy0, zz, zzErr, ascending, bx, by, bz, bzErr, planes) ? 1 : 0;
#else
    (void)x, (void)y, (void)zz, (void)zzErr, (void)ascending, (void)bx, (void)by, (void)bz, (void)bzErr, (void)planes;
    return -1;
#endif
  }

  // A line being traced: where it is and the height there (as ringSearch has them), and the
  // searches made.
  struct Tracing {
    Txyvalues* line = nullptr;
    bool ascending = false;
    double x = 0, y = 0, zz = 0, zzErr = 0;
    int32_t searches = 0;
    Planes planes;
  };

  // from a world point
  void startLine(Tracing& t, Txyvalues& line, bool ascending, double x, double y) const {
    t.line = &line;
    t.ascending = ascending;
    t.x = x;
    t.y = y;
    t.searches = 0;
    line.clear();
    line.push_back(xyrec{x, y});
    if (!(mp > 0)) return;
    for (Planes::entry& e : t.planes.e) e.c = e.r = -1;
    t.zz = z(x, y, t.planes);
    t.zzErr = 0;
  }

  // One step of a line, at most limit − 1 points, going on while its height is at least base
  // and at most searches steps: false when the line ends.
  bool stepLine(Tracing& t, int32_t limit, int32_t searches, double base) const {
    if (!(mp > 0) || t.searches >= searches || static_cast<int32_t>(t.line->size()) >= limit - 1) return false;
    // whether the height is at least base, worked out exactly only where too close to call
    if (!(t.zz - t.zzErr >= base) &&
        (t.zz + t.zzErr < base || !(settle(t.x, t.y, t.zz, t.zzErr, t.planes) && t.zz >= base)))
      return false;
    double bx, by, bz, bzErr;
    const int first = shiftedFirst(t.x, t.y, t.zz, t.zzErr, t.ascending, bx, by, bz, bzErr, t.planes);
    if (first != 1 &&
        !ringSearch(t.x, t.y, t.zz, t.zzErr, t.ascending, bx, by, bz, bzErr, t.planes, first == 0 ? 2 : 1))
      return false;
    ++t.searches;
    // (each read on its own: the searches store them one by one, and a read of two at once
    // would wait for both stores to reach the cache rather than take them as they stand)
    asm("" : "+x"(bx), "+x"(by), "+x"(bz), "+x"(bzErr));
    t.x = bx;
    t.y = by;
    t.zz = bz;
    t.zzErr = bzErr;
    t.line->push_back(xyrec{bx, by});
    return true;
  }

  // a line of steepest ascent or descent from a world point, at most limit − 1 points, going on
  // while its height is at least base and at most searches steps
  // (or until halt, when given, is set: the line is then cut short)
  void slopeLine(Txyvalues& line, int32_t limit, int32_t searches, bool ascending, double base, double x,
                 double y, const std::atomic<bool>* halt = nullptr) const {
    auto t = std::make_unique<Tracing>();
    startLine(*t, line, ascending, x, y);
    while (!(halt && halt->load(std::memory_order_relaxed)) && stepLine(*t, limit, searches, base)) {
    }
  }

  // Lines traced side by side, a step of each in turn: a step waits mostly on its own
  // arithmetic, one after another, which the steps of the other lines fill. next(line,
  // ascending, x, y) gives the next line to trace (false when there is none) and done(line)
  // takes each traced line; limit, searches and base as slopeLine has them.
  template <class Next, class Done>
  void slopeLines(int32_t limit, int32_t searches, double base, Next&& next, Done&& done,
                  const std::atomic<bool>* halt = nullptr) const {
    constexpr int kSide = 2;
    Tracing t[kSide];
    bool live[kSide] = {};
    int running = 0;
    auto take = [&](int i) {
      Txyvalues* line;
      bool ascending;
      double x, y;
      live[i] = next(line, ascending, x, y);
      if (live[i]) startLine(t[i], *line, ascending, x, y), ++running;
    };
    for (int i = 0; i < kSide; ++i) take(i);
    while (running > 0) {
      if (halt && halt->load(std::memory_order_relaxed)) break;
      for (int i = 0; i < kSide; ++i)
        if (live[i] && !stepLine(t[i], limit, searches, base)) {
          --running;
          done(*t[i].line);
          take(i);
        }
    }
  }
};

}  // namespace

bool rowsOnThreads(int32_t rows, int32_t perRow, int32_t ahead,
                   const std::function<void(int32_t, int32_t, const std::atomic<bool>&)>& work,
                   const std::function<void(int32_t)>& done, const std::function<bool()>& stop) {
  if (rows <= 0 || perRow <= 0) return true;
  const int64_t total = static_cast<int64_t>(rows) * perRow;
  // as many threads as the cores the process may run on (under taskset or a container's
  // limit, fewer than the machine has: more would only take turns on them)
  unsigned cores = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    cores = static_cast<unsigned>(CPU_COUNT(&allowed));
  int32_t threads = static_cast<int32_t>(std::min(8u, std::max(1u, cores)));
  threads = static_cast<int32_t>(std::min<int64_t>(threads, std::max<int64_t>(1, total / 4)));
  std::atomic<int64_t> next{0};
  std::atomic<bool> halt{false};
  std::unique_ptr<std::atomic<int32_t>[]> left(new std::atomic<int32_t>[static_cast<size_t>(rows)]);
  for (int32_t r = 0; r < rows; ++r) left[static_cast<size_t>(r)].store(perRow);
  std::mutex m;
  std::condition_variable rowEnded, windowMoved;
  int32_t running = threads;
  // rows handed to done; raised under the lock, read without it while a row is let anyway
  std::atomic<int32_t> given{0};
  std::exception_ptr failure;   // what ended the work on a thread, under the lock
  auto run = [&] {
    for (int64_t i; !halt.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < total;) {
      const int32_t row = static_cast<int32_t>(i / perRow);
      if (row >= given.load(std::memory_order_acquire) + ahead) {
        std::unique_lock<std::mutex> lock(m);
        windowMoved.wait(lock, [&] { return halt.load() || row < given.load() + ahead; });
      }
      if (halt.load(std::memory_order_relaxed)) break;
      try {
        work(row, static_cast<int32_t>(i % perRow), halt);
      } catch (...) {
        // the first failure ends the work; it is thrown again on the calling thread
        std::lock_guard<std::mutex> lock(m);
        if (!failure) failure = std::current_exception();
        halt = true;
        windowMoved.notify_all();
        break;
      }
      if (left[static_cast<size_t>(row)].fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(m);
        rowEnded.notify_one();
      }
    }
    std::lock_guard<std::mutex> lock(m);
    --running;
    rowEnded.notify_one();
  };
  std::vector<std::thread> pool;
  auto asked = std::chrono::steady_clock::now();
  try {
    for (int32_t t = 0; t < threads; ++t) pool.emplace_back(run);
    for (int32_t r = 0; r < rows && !halt.load();) {
      bool whole;
      {
        std::unique_lock<std::mutex> lock(m);
        whole = rowEnded.wait_for(lock, std::chrono::milliseconds(20), [&] {
          return left[static_cast<size_t>(r)].load() == 0 || running == 0;
        }) && left[static_cast<size_t>(r)].load() == 0;
      }
      if (whole) {
        done(r);
        ++r;
        std::lock_guard<std::mutex> lock(m);
        given.fetch_add(1, std::memory_order_release);
        windowMoved.notify_all();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - asked >= std::chrono::milliseconds(20) || !whole) {
        asked = now;
        if (stop()) {
          std::lock_guard<std::mutex> lock(m);
          halt = true;
          windowMoved.notify_all();
        }
      }
    }
  } catch (...) {
    // a thread could not start, or done or stop failed: the threads end before the failure
    // goes on to the caller
    {
      std::lock_guard<std::mutex> lock(m);
      if (!failure) failure = std::current_exception();
      halt = true;
      windowMoved.notify_all();
    }
  }
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return !halt.load();
}

void Tanalysis::ringSearches(std::vector<TringQuery>& queries) {
  std::mutex m;
  // as the passes search: with the bounds of the nodes and of the slope, and the triangles'
  // shifts, the first ring first judged on them where it can be
  LineSurface surface(*this, &m);
  EscPoll esc;
  surface.withBounds(esc);
  surface.withShifts(esc);
  auto planes = std::make_unique<LineSurface::Planes>();
  for (TringQuery& q : queries) {
    for (LineSurface::Planes::entry& e : planes->e) e.c = e.r = -1;
    double z = q.z, zErr = 0, bzErr = 0;
    const int first = surface.shiftedFirst(q.x, q.y, z, zErr, q.ascending, q.bx, q.by, q.bz, bzErr, *planes);
    q.found = first == 1 ||
              surface.ringSearch(q.x, q.y, z, zErr, q.ascending, q.bx, q.by, q.bz, bzErr, *planes, first == 0 ? 2 : 1);
    // (a height left as the quick one is worked out: the caller has the exact one)
    if (q.found && bzErr > 0) q.bz = surface.z(q.bx, q.by, *planes);
  }
}

void Tanalysis::getSlopeLine(Txyvalues& line, int32_t limit, bool ascending, double base, double x, double y) {
  std::mutex m;
  LineSurface(*this, &m).slopeLine(line, limit, 1000, ascending, base, x, y);
}

namespace {
// One coordinate of the samples of a chain segment: p0 + d × k / span rounded to the nearest
// whole pixel, for k = 0, 1, ... A pixel chain works each sample out as lrint(p0 + d × (k /
// span)) in doubles; the exact value p0 + d·k/span lies either exactly halfway between two
// pixels or at least 1/(2 span) from halfway, far beyond the doubles' error here (values within
// a few million), so that away from halfway the double and the exact rounding agree. The
// exact rounding is carried from sample to sample in whole numbers (the remainder of
// 2·d·k + span over 2·span), and a sample exactly halfway is worked out as the chain has it.
struct ChainAxis {
  double p0, d, span;
  int64_t q = 0, r = 0, twoD = 0, twoSpan = 0;
  // from sample 0 (segments are short: no division is made for one)
  ChainAxis(double p0_, double d_, int64_t span_) : p0(p0_), d(d_), span(static_cast<double>(span_)) {
    twoD = 2 * static_cast<int64_t>(d);
    twoSpan = 2 * span_;
    r = span_;   // 2·d·0 + span
  }
  int32_t at(int64_t k) const {
    if (r == 0) return static_cast<int32_t>(std::lrint(p0 + d * (static_cast<double>(k) / span)));
    return static_cast<int32_t>(static_cast<int64_t>(p0) + q);
  }
  void next() {
    r += twoD;
    if (r >= twoSpan) r -= twoSpan, ++q;
    else if (r < 0) r += twoSpan, --q;
  }
};
}  // namespace

void Tanalysis::countLine(std::span<const xyrec> line, Tdepth1& counts, std::pair<int32_t, int32_t>* rows) {
  if (line.size() < 2) return;
  // The pixels a pixel chain of the line walks (Trgn::polyLine), each counted once a visit:
  // every segment between the line's points rounded to pixels in max(|dx|, |dy|) + 1 evenly
  // spaced samples, later segments without their first, which the segment before gave. Walked
  // here sample by sample in whole numbers (ChainAxis), so that the same pixels are counted
  // without a division and a call through a handler for each; lines are counted by the ten
  // thousand on the thread every pass waits for.
  const double left = view->leftx(), top = view->topy(), mp = view->mp();
  // The line's points as pixels first, the cells under them asked for from memory meanwhile:
  // a grid of 1,000 × 1,000 is larger than the caches, and a line's cells are read one after
  // another otherwise, each waiting for the last.
  static thread_local std::vector<TPoint> px;
  px.resize(line.size());
  uint8_t* const cells = counts.data();
  for (size_t i = 0; i < line.size(); ++i) {
    // a point outside the grid counts as infinitely high and may lie far off: keep it on screen
    // (rounded half to even, as roundEven has it, without a call into the library)
    px[i] = TPoint{static_cast<int32_t>(std::lrint(std::clamp((line[i].x - left) / mp, -1e6, 1e6))),
                   static_cast<int32_t>(std::lrint(std::clamp((top - line[i].y) / mp, -1e6, 1e6)))};
    if (counts.inView(px[i].x, px[i].y))
      __builtin_prefetch(cells + static_cast<size_t>(px[i].y) * counts.cols() + px[i].x, 1);
  }
  int32_t peak = maxB;
  auto count = [&](int32_t c, int32_t r) {
    if (!counts.inView(c, r)) return;
    const int32_t n = std::min(counts.getitem(c, r) + 1, 254);
    counts.setitem(c, r, n);
    peak = std::max(peak, n);
  };
  int32_t rowLo = px[0].y, rowHi = px[0].y;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const double x0 = px[i].x, y0 = px[i].y;
    rowLo = std::min(rowLo, px[i + 1].y);
    rowHi = std::max(rowHi, px[i + 1].y);
    const double dx = static_cast<double>(px[i + 1].x) - x0, dy = static_cast<double>(px[i + 1].y) - y0;
    const int64_t span = static_cast<int64_t>(std::max(std::fabs(dx), std::fabs(dy)));
    const int64_t kStart = i == 0 ? 0 : 1;
    if (span == 0) {
      // one sample, the first segment's only
      if (kStart == 0) count(px[i].x, px[i].y);
    } else {
      ChainAxis ax(x0, dx, span), ay(y0, dy, span);
      if (kStart == 1) ax.next(), ay.next();
      for (int64_t k = kStart; k <= span; ++k, ax.next(), ay.next()) count(ax.at(k), ay.at(k));
    }
  }
  maxB = static_cast<uint8_t>(peak);
  if (rows) {
    rows->first = std::min(rows->first, rowLo);
    rows->second = std::max(rows->second, rowHi);
  }
}

// ---------------------------------------------------------------- lines of force

void Tanalysis::doForceLine(int32_t col, int32_t row, bool ascending) {
  double x, y;
  cellXY(col, row, x, y);
  Txyvalues line;
  getSlopeLine(line, 50, ascending, 0, x, y);
  goingUp = ascending;
  countLine(line, ascending ? *forceDepth1 : *forceDepth1a);
}

namespace {

// forceDepth from the two count grids, where only rows lo..hi may hold a count (the rows any
// counted line reached): the rest are known to be 0 and are not read. The grids are read and
// written a row of bytes at a time (a byte of 255 is an empty cell, which counts as -1).
void spreadCounts(Tanalysis& a, int32_t lo, int32_t hi) {
  Tdepth1& out = *a.forceDepth;
  const Tdepth1& up = *a.forceDepth1;
  const Tdepth1& down = *a.forceDepth1a;
  const int32_t w = out.cols(), h = out.rows();
  out.clearZero();
  lo = std::max(lo, 0);
  hi = std::min(hi, h - 1);
  if (hi < lo || w <= 0) return;
  uint8_t* const outCells = out.data();
  auto row = [w](const Tdepth1& d, int32_t r) { return d.data() + static_cast<size_t>(r) * w; };
  // the count of a cell, an empty one as -1
  auto countOf = [](uint8_t b) { return b == 255 ? -1 : static_cast<int32_t>(b); };
  // the greatest count of each row: rows no line crossed are passed over
  auto rowMaxima = [&](const Tdepth1& counts) {
    std::vector<int32_t> m(static_cast<size_t>(h), 0);
    for (int32_t r = lo; r <= hi; ++r) {
      const uint8_t* cells = row(counts, r);
      int32_t most = 0;
      for (int32_t c = 0; c < w; ++c) most = std::max(most, countOf(cells[c]));
      m[static_cast<size_t>(r)] = most;
    }
    return m;
  };
  const std::vector<int32_t> maxDown = rowMaxima(down), maxUp = rowMaxima(up);
  // Each pass covers with a disc every cell over its threshold: on a row dy away a cell's disc
  // covers the cells at most dx(dy) along the row from it. So a cell of row y is covered when,
  // for some dy, the nearest cell over the threshold along row y − dy lies at most dx(dy) from
  // it: each counted row's distances along it are worked out once, and each covered row is the
  // rows' distances compared 16 cells at a time where the processor allows.
  const size_t bytes = static_cast<size_t>(w);
  std::vector<uint8_t> nearest(static_cast<size_t>(hi - lo + 1) * bytes);
  std::vector<uint8_t> counted(static_cast<size_t>(hi - lo + 1));
  std::vector<uint8_t> covered(bytes + 16);
  auto dopass = [&](int radius, int threshold, int value, const Tdepth1& counts, const std::vector<int32_t>& rowMax) {
    // the rows the discs reach
    int32_t from = h, to = -1;
    for (int32_t r = lo; r <= hi; ++r)
      if (rowMax[static_cast<size_t>(r)] > threshold) {
        from = std::min(from, std::max(0, r - radius));
        to = std::max(to, std::min(h - 1, r + radius));
      }
    if (to < from) return;
    int dxOf[2 * 9 + 1];
    for (int dy = -radius; dy <= radius; ++dy)
      dxOf[dy + radius] = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
    // the distance along each counted row to its nearest cell over the threshold, held at 255
    for (int32_t r = lo; r <= hi; ++r) {
      const size_t k = static_cast<size_t>(r - lo);
      counted[k] = rowMax[static_cast<size_t>(r)] > threshold;
      if (!counted[k]) continue;
      const uint8_t* cells = row(counts, r);
      uint8_t* d = nearest.data() + k * bytes;
      int32_t run = 255;
      for (int32_t c = 0; c < w; ++c) {
        run = countOf(cells[c]) > threshold ? 0 : std::min(run + 1, 255);
        d[c] = static_cast<uint8_t>(run);
      }
      run = 255;
      for (int32_t c = w - 1; c >= 0; --c) {
        run = d[c] == 0 ? 0 : std::min(run + 1, 255);
        d[c] = static_cast<uint8_t>(std::min<int32_t>(d[c], run));
      }
    }
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
#endif
    for (int32_t y = from; y <= to; ++y) {
      std::fill(covered.begin(), covered.end(), 0);
      for (int dy = -radius; dy <= radius; ++dy) {
        const int32_t r = y - dy;
        if (r < lo || r > hi || !counted[static_cast<size_t>(r - lo)]) continue;
        const uint8_t* d = nearest.data() + static_cast<size_t>(r - lo) * bytes;
        int32_t c = 0;
#if defined(__SSE2__)
        const __m128i reach = _mm_set1_epi8(static_cast<char>(dxOf[dy + radius]));
        for (; c + 16 <= w; c += 16) {
          const __m128i dd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c));
          // d ≤ reach, unsigned: min(d, reach) = d
          const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(dd, reach), dd);
          __m128i* cv = reinterpret_cast<__m128i*>(covered.data() + c);
          _mm_storeu_si128(cv, _mm_or_si128(_mm_loadu_si128(cv), in));
        }
#endif
        for (; c < w; ++c)
          if (d[c] <= dxOf[dy + radius]) covered[static_cast<size_t>(c)] = 0xff;
      }
      uint8_t* o = outCells + static_cast<size_t>(y) * w;
      int32_t c = 0;
#if defined(__SSE2__)
      for (; c + 16 <= w; c += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(covered.data() + c));
        __m128i* oc = reinterpret_cast<__m128i*>(o + c);
        _mm_storeu_si128(oc, _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, _mm_loadu_si128(oc))));
      }
#endif
      for (; c < w; ++c)
        if (covered[static_cast<size_t>(c)]) o[c] = static_cast<uint8_t>(value);
    }
  };
  dopass(9, 1, 2, down, maxDown);
  dopass(7, 2, 3, down, maxDown);
  dopass(5, 3, 4, down, maxDown);
  dopass(3, 4, 5, down, maxDown);
  dopass(9, 2, 11, up, maxUp);
  dopass(7, 3, 12, up, maxUp);
  dopass(5, 4, 13, up, maxUp);
  dopass(3, 5, 14, up, maxUp);
  // a ridge core keeps below 200 so that no crowded ridge reads as a valley
  for (int32_t r = lo; r <= hi; ++r) {
    if (maxUp[static_cast<size_t>(r)] <= 2) continue;
    const uint8_t* cells = row(up, r);
    for (int32_t c = 0; c < w; ++c) {
      int32_t n = countOf(cells[c]);
      if (n > 2) out.setitem(c, r, 100 + std::min(n, 99));
    }
  }
  for (int32_t r = lo; r <= hi; ++r) {
    if (maxDown[static_cast<size_t>(r)] <= 2) continue;
    const uint8_t* cells = row(down, r);
    for (int32_t c = 0; c < w; ++c) {
      int32_t n = countOf(cells[c]);
      if (n > 2) out.setitem(c, r, 200 + n);
    }
  }
}

}  // namespace

void Tanalysis::UpdateForceBm() { spreadCounts(*this, 0, forceDepth->rows() - 1); }

void Tanalysis::DrawForceLines(Tview& v) {
  (void)v;
  int32_t w = bm->width(), h = bm->height();
  if (w <= 0 || h <= 0) return;
  if (forceDepth && (forceDepth->cols() != w || forceDepth->rows() != h)) forceDepth.reset();
  if (!forceDepth && (cols() < 2 || rows() < 2)) {
    yo("Lines of force need an analysis area at least two cells wide and high.");
    return;
  }
  if (!forceDepth) {
    os->setabort(false);
    waitWithAbort("Generating lines of force", 0);
    maxB = 0;
    forcestep = 4;
    forceDepth = std::make_unique<Tdepth1>();
    forceDepth->setSize(w, h);
    forceDepth->clearZero();
    // The two count grids are kept from one generation to the next, so that a new one writes
    // into memory the process already has. An Esc during the set-up leaves the grid empty, as
    // no line was traced.
    static thread_local std::unique_ptr<Tdepth1> spare[2];
    std::unique_ptr<Tdepth1>* counts[2] = {&forceDepth1, &forceDepth1a};
    for (int k = 0; k < 2; ++k) {
      if (os->getabort()) break;
      *counts[k] = spare[k] ? std::move(spare[k]) : std::make_unique<Tdepth1>();
      (*counts[k])->setSize(w, h);
      (*counts[k])->clearZero();
    }
    auto keepSpares = [&] {
      for (int k = 0; k < 2; ++k) spare[k] = std::move(*counts[k]);
    };
    if (!forceDepth1a) {
      keepSpares();
      return;
    }
    const int32_t step = static_cast<int32_t>(forcestep);
    std::mutex fallback;
    LineSurface surface(*this, &fallback);
    // (the bounds take a while on a large grid: not after an Esc, which ends the pass below)
    EscPoll esc;
    if (!os->getabort()) surface.withBounds(esc);
    if (!os->getabort()) surface.withShifts(esc);
    // the rows the counted lines reach
    std::pair<int32_t, int32_t> reach{h, -1};
    // each row of seeds is traced on several threads and counted in seed order, rows ahead
    // of the one counted being traced meanwhile (a row cut short by Esc is not counted)
    const int32_t seeds = (w + step - 1) / step, seedRows = (h + step - 1) / step;
    constexpr int32_t kAhead = 16;
    std::vector<std::vector<Txyvalues>> down(kAhead, std::vector<Txyvalues>(static_cast<size_t>(seeds)));
    std::vector<std::vector<Txyvalues>> up = down;
    if (!os->getabort())
      rowsOnThreads(
        seedRows, seeds, kAhead,
        [&](int32_t row, int32_t i, const std::atomic<bool>& halt) {
          double x, y;
          cellXY(i * step, row * step, x, y);
          const size_t slot = static_cast<size_t>(row % kAhead);
          // the seed's two lines side by side
          int taken = 0;
          surface.slopeLines(
              50, 1000, 0,
              [&](Txyvalues*& line, bool& ascending, double& lx, double& ly) {
                if (taken == 2) return false;
                ascending = taken++ == 1;
                line = &(ascending ? up : down)[slot][static_cast<size_t>(i)];
                lx = x;
                ly = y;
                return true;
              },
              [](Txyvalues&) {}, &halt);
        },
        [&](int32_t row) {
          wait(rowPercent(row * step, h, 40));
          const size_t slot = static_cast<size_t>(row % kAhead);
          for (int32_t i = 0; i < seeds; ++i) {
            const Txyvalues& dn = down[slot][static_cast<size_t>(i)];
            const Txyvalues& un = up[slot][static_cast<size_t>(i)];
            goingUp = false;
            countLine(dn, *forceDepth1a, &reach);
            goingUp = true;
            countLine(un, *forceDepth1, &reach);
          }
        },
        [] { return os->getabort(); });
    spreadCounts(*this, reach.first, reach.second);
    keepSpares();
  }
  double p = forceOpacity / 100.0;
  if (!(p > 0)) return;
  static const double halo[4] = {3, 8, 15, 25};
  const Tbgr green{0, 255, 0}, red{0, 0, 255}, darkGreen{0, 128, 0};
  for (int32_t r = 0; r < h; ++r) {
    if (os->getabort()) break;
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < w; ++c, px += 3) {
      int32_t val = forceDepth->getitem(c, r);
      if (val <= 0) continue;
      Tbgr col{px[0], px[1], px[2]};
      if (val >= 2 && val <= 5) dofade(col, green, p * halo[val - 2]);
      else if (val >= 11 && val <= 14) dofade(col, red, p * halo[val - 11]);
      else if (val >= 100 && val < 200) dofade(col, red, std::min((val - 99) * 5, 100) * p);
      else if (val >= 200) dofade(col, darkGreen, std::min((val - 199) * 5, 100) * p);
      else continue;
      px[0] = col.blue;
      px[1] = col.green;
      px[2] = col.red;
    }
  }
}

// ---------------------------------------------------------------- catchment

namespace {
// a catchment line's seed after its jitter; the cell's height decides whether it is traced
struct CatchSeed {
  int32_t c = 0, r = 0;
  bool traced = false;
};
}  // namespace

void Tanalysis::doCatchLine2(int32_t col, int32_t row) {
  const double J = catchPx;
  int32_t c = roundEven(programRandom() * J + col - J / 2);
  int32_t r = roundEven(programRandom() * J + row - J / 2);
  if (c < 0 || r < 0 || c >= cols() || r >= rows()) return;
  if (!(depth->getitemi(c, r) / 1000.0 > 0)) return;
  double x, y;
  cellXY(c, r, x, y);
  std::mutex fallback;
  Txyvalues line;
  LineSurface(*this, &fallback).slopeLine(line, std::numeric_limits<int32_t>::max(), 1001, false,
                                          -std::numeric_limits<double>::infinity(), x, y);
  keepCatchLine(line);
}

namespace {
// a traced line (two points or more), resampled, as a catchment line with its extent, its
// points put in the store (on the thread that traced it, which so touches their memory first)
std::unique_ptr<Tcatchline> keptCatchLine(const Txyvalues& line, double gap, TcatchStore& store) {
  // resampled into the thread's own buffer, which keeps its memory from line to line
  static thread_local Txyvalues resampled;
  const Txyvalues* pts = &line;
  if (lineman->resample(line, gap, 0, resampled)) pts = &resampled;
  xyrec* at = store.take(pts->size());
  std::uninitialized_copy(pts->begin(), pts->end(), at);
  auto cl = std::make_unique<Tcatchline>();
  cl->xy = std::span<const xyrec>(at, pts->size());
  cl->left = cl->right = cl->xy[0].x;
  cl->bottom = cl->top = cl->xy[0].y;
  for (const xyrec& p : cl->xy) {
    cl->left = std::min(cl->left, p.x);
    cl->right = std::max(cl->right, p.x);
    cl->bottom = std::min(cl->bottom, p.y);
    cl->top = std::max(cl->top, p.y);
  }
  return cl;
}
}  // namespace

void Tanalysis::keepCatchLine(Txyvalues& line) {
  if (line.size() < 2) return;
  catchLines.push_back(keptCatchLine(line, catchPx * view->mp() / 3, catchStore));
}

void Tanalysis::doCatchMent() {
  if (!catchLines.empty()) return;
  if (cols() < 2 || rows() < 2) {
    yo("A catchment needs an analysis area at least two cells wide and high.");
    return;
  }
  maxB = 0;
  os->setabort(false);
  waitWithAbort("determining catchment", 0);
  catchLines.clear();
  catchStore.clear();
  catchXY.clear();
  int32_t w = bm->width(), h = bm->height();
  // a spacing below one pixel (as a stored project may hold) would never advance
  int32_t step = std::max<int32_t>(1, catchPx);
  const double J = catchPx;
  std::mutex fallback;
  LineSurface surface(*this, &fallback);
  EscPoll esc;
  if (!os->getabort()) surface.withBounds(esc);
  if (!os->getabort()) surface.withShifts(esc);
  // the count grid the lines go into
  if (!os->getabort()) {
    if (!catchDepth) catchDepth = std::make_unique<Tdepth1>();
    catchDepth->setSize(w, h);
    catchDepth->clearZero();
  }
  // The jitters are drawn in seed order by the calling thread, a row at a time as rows are
  // let to the threads; the lines are traced (and resampled) on several threads and kept and
  // counted into the tint in seed order as each row is whole, while the threads trace the
  // rows after. A row cut short by Esc is not kept.
  const int32_t perRow = (w + step - 1) / step, seedRows = (h + step - 1) / step;
  constexpr int32_t kAhead = 16;
  // (the seeds of a row are traced eight at a time, side by side)
  constexpr int32_t kChunk = 8;
  const int32_t chunks = (perRow + kChunk - 1) / kChunk;
  std::vector<std::vector<CatchSeed>> seeds(kAhead, std::vector<CatchSeed>(static_cast<size_t>(perRow)));
  std::vector<std::vector<std::unique_ptr<Tcatchline>>> made(kAhead);
  for (auto& slot : made) slot.resize(static_cast<size_t>(perRow));
  auto jitter = [&](int32_t row) {
    std::vector<CatchSeed>& slot = seeds[static_cast<size_t>(row % kAhead)];
    for (int32_t i = 0; i < perRow; ++i) {
      CatchSeed& sd = slot[static_cast<size_t>(i)];
      sd.c = roundEven(programRandom() * J + i * step - J / 2);
      sd.r = roundEven(programRandom() * J + row * step - J / 2);
      sd.traced = sd.c >= 0 && sd.r >= 0 && sd.c < cols() && sd.r < rows() && depth->getitemi(sd.c, sd.r) / 1000.0 > 0;
    }
  };
  for (int32_t row = 0; row < std::min(kAhead, seedRows); ++row) jitter(row);
  const double gap = catchPx * view->mp() / 3;
  if (!os->getabort())
    rowsOnThreads(
        seedRows, chunks, kAhead,
        [&](int32_t row, int32_t chunk, const std::atomic<bool>& halt) {
          const size_t slot = static_cast<size_t>(row % kAhead);
          const int32_t end = std::min(perRow, (chunk + 1) * kChunk);
          // traced into the thread's own buffers, which keep their memory from line to line
          static thread_local Txyvalues lines[kChunk];
          int32_t i = chunk * kChunk;
          surface.slopeLines(
              std::numeric_limits<int32_t>::max(), 1001, -std::numeric_limits<double>::infinity(),
              [&](Txyvalues*& line, bool& ascending, double& x, double& y) {
                for (; i < end; ++i) {
                  const CatchSeed& sd = seeds[slot][static_cast<size_t>(i)];
                  made[slot][static_cast<size_t>(i)].reset();
                  if (!sd.traced) continue;
                  line = &lines[i - chunk * kChunk];
                  ascending = false;
                  cellXY(sd.c, sd.r, x, y);
                  ++i;
                  return true;
                }
                return false;
              },
              [&](Txyvalues& line) {
                if (line.size() >= 2 && !halt.load(std::memory_order_relaxed))
                  made[slot][static_cast<size_t>(chunk * kChunk + (&line - lines))] = keptCatchLine(line, gap, catchStore);
              },
              &halt);
        },
        [&](int32_t row) {
          // (after an Esc the pass ends at the next ask: the row is not kept)
          if (os->getabort()) return;
          wait(rowPercent(row * step, h, 100));
          for (std::unique_ptr<Tcatchline>& line : made[static_cast<size_t>(row % kAhead)])
            if (line) {
              catchLines.push_back(std::move(line));
              countLine(catchLines.back()->xy, *catchDepth);
            }
          if (row + kAhead < seedRows) jitter(row + kAhead);
        },
        [] { return os->getabort(); });
  if (os->getabort()) {
    // the rows traced before the Esc would show as a whole catchment: none is kept, and the
    // catchment is switched off until it is asked for again
    clearCatchLines();
    if (catchDepth) catchDepth->clearZero();
    maxB = 0;
    catchActive = false;
    catchMode = 0;
    catchCancelled = true;
  }
  // what an earlier, larger pass held beyond this one's points is given back
  catchStore.trim();
  waitHide();
  waitFree();
}

void Tanalysis::applyCatchment() {
  if (catchLines.empty()) return;
  if (!catchDepth) catchDepth = std::make_unique<Tdepth1>();
  catchDepth->setSize(bm->width(), bm->height());
  catchDepth->clearZero();
  maxB = 0;
  for (const auto& line : catchLines) countLine(line->xy, *catchDepth);
}

void Tanalysis::DrawCatchment(Tview& v) {
  (void)v;
  if (catchMode != 1 || bm->width() <= 0 || bm->height() <= 0) return;
  if (catchPx < 1) catchPx = 1;
  if (catchLines.empty()) {
    // (the lines are counted into the tint as they are kept)
    doCatchMent();
    if (maxB > 5) maxB = 5;
  }
  if (!catchDepth || catchDepth->cols() != bm->width() || catchDepth->rows() != bm->height() || maxB == 0) return;
  for (int32_t r = 0; r < bm->height(); ++r) {
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < bm->width(); ++c, px += 3) {
      int32_t a = catchDepth->getitem(c, r);
      if (a <= 0) continue;
      double d = static_cast<double>(std::min<int32_t>(a, maxB)) / maxB * catchOpacity / 100;
      px[0] = static_cast<uint8_t>(std::clamp(roundEven(px[0] + (255 - px[0]) * d), 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(roundEven(px[1] * (1 - d)), 0, 255));
      px[2] = static_cast<uint8_t>(std::clamp(roundEven(px[2] * (1 - d)), 0, 255));
    }
  }
}

bool Tanalysis::hitCatchment(double x, double y, double snap) {
  catchXY.clear();
  // A point off the analysis area, or where the terrain has no height, gets a message and
  // selects nothing.
  {
    int32_t c = 0, r = 0;
    getColRow(x, y, c, r);
    double tz = 0;
    std::string refusal;
    if (!(c >= 0 && r >= 0 && c < cols() && r < rows())) refusal = "The point lies outside the analysis area.";
    else if (GBter && !GBter->ts.empty() && !GBter->ViewZ(x, y, tz)) refusal = "The point lies outside the terrain.";
    if (!refusal.empty()) {
      for (const auto& line : catchLines) line->selected = false;
      catchActive = false;
      yo(refusal);
      return false;
    }
  }
  bool any = false;
  for (const auto& line : catchLines) {
    line->selected = x >= line->left - snap && x <= line->right + snap && y >= line->bottom - snap &&
                     y <= line->top + snap && lineman->DistanceLessThan(x, y, line->xy, snap);
    if (!line->selected) continue;
    if (!any) catchExtent = boxrec{line->left, line->top, line->right, line->bottom};
    else {
      catchExtent.left = std::min(catchExtent.left, line->left);
      catchExtent.bottom = std::min(catchExtent.bottom, line->bottom);
      catchExtent.right = std::max(catchExtent.right, line->right);
      catchExtent.top = std::max(catchExtent.top, line->top);
    }
    any = true;
  }
  catchActive = any;
  catchx = x;
  catchy = y;
  double h = getZ(x, y);
  if (!catchActive) return false;
  int32_t x1, y1, x2, y2;
  view->screenXY(catchExtent.left, catchExtent.top, x1, y1);
  view->screenXY(catchExtent.right, catchExtent.bottom, x2, y2);
  int32_t grow = 2 * catchPx;
  catchBox = TRect{std::min(x1, x2) - grow, std::min(y1, y2) - grow, std::max(x1, x2) + grow, std::max(y1, y2) + grow};
  if (!catchBm) catchBm = std::make_unique<TbitmapMono>();
  catchBm->setSize(bm->width(), bm->height());
  catchBm->fillBlack();
  catchBm->whiteBrush();
  TCanvas& dc = catchBm->dc();
  for (const auto& line : catchLines) {
    if (!line->selected) continue;
    Txyvalues part;
    for (const xyrec& p : line->xy) {
      if (getZ(p.x, p.y) < h) break;
      part.push_back(p);
    }
    if (part.size() < 2) continue;
    catchXY.push_back(part);
    Tpoints pts;
    for (const xyrec& p : part) {
      int32_t xi, yi;
      view->screenXY(p.x, p.y, xi, yi);
      pts.push_back(TPoint{xi, yi});
    }
    int32_t n = std::min<int32_t>(10, static_cast<int32_t>(pts.size()) - 3);
    if (n <= 1) continue;
    catchBm->solidPen(2 * catchPx, clWhite);
    dc.polyline(pts.data() + n, static_cast<int>(pts.size()) - n);
    catchBm->whitePen();
    // the line's start widens from half to double its width
    Tpoints head(pts.begin(), pts.begin() + n + 1);
    std::vector<TPoint> walked;
    rgn->polyLine(head);
    rgn->execute([&](Trgn* g) { walked.push_back(TPoint{g->pendingx, g->pendingy}); });
    for (size_t k = 0; k < walked.size(); ++k) {
      double u = walked.size() > 1 ? static_cast<double>(k) / (walked.size() - 1) : 0;
      int rad = std::max(1, roundEven((u * 3 + 1) * catchPx / 2));
      dc.ellipse(walked[k].x - rad, walked[k].y - rad, walked[k].x + rad + 1, walked[k].y + rad + 1);
    }
  }
  return catchActive;
}

void Tanalysis::DrawCatchmentHit(Tview& v) {
  if (!catchActive || !catchBm || !v.canvas) return;
  if (catchBm->width() != bm->width() || catchBm->height() != bm->height()) return;
  if (!livebm) livebm = std::make_unique<Tbm24>();
  copyImageInto(*livebm);
  const Tbgr red{0, 0, 255};
  int32_t r0 = std::max(0, catchBox.top), r1 = std::min(bm->height() - 1, catchBox.bottom);
  int32_t c0 = std::max(0, catchBox.left), c1 = std::min(bm->width() - 1, catchBox.right);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      if (catchBm->isWhite(c, r)) livebm->setPixel(c, r, red, 40);
  v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, livebm->width(), livebm->height()}, true);
}
