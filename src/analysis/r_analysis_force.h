// The line searches' surface, shared by the files of the lines of force and catchments: the pass
// driver (r_analysis_force.cpp), the plain search every wider path is checked against
// (r_analysis_force_search.cpp), its AVX2 and AVX-512 routines (r_analysis_force_avx2.cpp,
// r_analysis_force_avx512.cpp) and the per-cell judgements and bounds (r_analysis_force_cells.cpp).
#pragma once

#include "analysis/r_analysis.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SILVANTA_FORCE_AVX2 1
#endif

namespace forcelines {

constexpr double kDeg = M_PI / 180;
constexpr double kOutside = 2147483647;
constexpr int kRings = 80;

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
inline const Directions kDir;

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

  NodeBounds(const int32_t* mm, int32_t w, int32_t h, EscPoll& esc);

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
  // the rings judged: the near ones, the middle ones (with the near), all of them
  enum Tier { kNearTier, kMidTier, kAllTier };
  entry tiers[3][kEntries];
  entry& at(int32_t c, int32_t r, bool ascending, Tier tier) {
    const uint32_t key =
        static_cast<uint32_t>(c) * 0x9E3779B1u ^ static_cast<uint32_t>(r) * 0x85EBCA77u ^ (ascending ? 1u : 0u);
    return tiers[tier][(key ^ (key >> 15)) & (kEntries - 1)];
  }
  // whether e holds the rings for the cell (c, r) one way, judged for a height zz may stand for
  static bool holds(const entry& e, uint64_t pass, int32_t c, int32_t r, bool ascending, double zz) {
    return e.pass == pass && e.c == c && e.r == r && e.ascending == ascending && (ascending ? zz >= e.zz : zz <= e.zz);
  }
  // the calling thread's own
  static CellMasks& mine();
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

  LineSurface(const Tanalysis& an, std::mutex* m);

  // the per-cell bounds and caches of a whole pass (r_analysis_force_cells.cpp)
  void withSlopes(EscPoll& esc);
  void withShifts(EscPoll& esc);
  void withBounds(EscPoll& esc);
  double ringMargin(double qx, double qy, int ring) const;
  bool cannotBeat(double qx, double qy, int ring, double zz, bool ascending) const;
  bool nodesWithin(double qx, double qy, int ring, bool ascending, int32_t& bc0, int32_t& br0, int32_t& bc1,
                   int32_t& br1, bool cutFirst = false) const;
  using RingMask = unsigned __int128;
  bool ringsThatMayBeatInCell(int32_t c, int32_t r, double zz, bool ascending, RingMask& mask,
                              int upTo = kRings) const;
  RingMask edgeRings(int32_t c, int32_t r, int upTo) const;
  // The near rings (1..kNearRings) and the middle ones (1..kMidRings) judged node by node
  // (nearRings): about any centre of a cell, each node of the box at column and row offsets
  // −reach..reach from the cell's first node (reach = the rings + 2) marks the rings that may
  // read it, as markRings marks them for a block of one node. Those it marks lie among
  // markRings's marks (which marks a whole block of 2 × 2 nodes at once).
  static constexpr int kNearRings = 12;
  static constexpr int kMidRings = 28;
  struct NearBox {
    int32_t c, r;               // the cell
    int32_t bc0, br0, bc1, br1;   // the box of nodes, within the offsets above
    bool ascending;
    int32_t bound;   // a node may beat the height: going down at or under it, going up at or over
    int reach;       // kNearRings + 2 or kMidRings + 2
    int stride;      // the table's row: 32 or 64 offsets
  };
  // by row offset, `stride` column offsets from −reach
  static const uint32_t* nearRingTable(int rings);
  uint32_t nearRings(const NearBox& b) const;
  bool nodeBound(double zz, bool ascending, int32_t& bound) const;
  // whether the cell (c, r) is one of the grid's (a centre in it lies on the grid)
  bool cellOnGrid(int32_t c, int32_t r) const { return c >= 0 && r >= 0 && c < w - 1 && r < h - 1; }
  void markRings(double qx0, double qx1, double qy0, double qy1, int32_t bc0, int32_t br0, int32_t bc1, int32_t br1,
                 double zz, bool ascending, RingMask& mask, int upTo) const;
  RingMask hairRings(double qx, double qy, int upTo, RingMask known = 0) const;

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

  // getZinter's planes and heights, and the plain ring search (r_analysis_force_search.cpp)
  void planeOf(int32_t c, int32_t r, bool upper, Planes::entry& p) const;
  void planeThrough(int32_t c, int32_t r, bool upper, double z1, double z2, double z3, Planes::entry& p) const;
  static double onPlane(const Planes::entry& p, double x, double y);
  double inter(double x, double y, double qx, double qy, Planes& planes) const;
  bool settle(double x, double y, double& zz, double& zzErr, Planes& planes) const;
  double z(double x, double y, Planes& planes) const;
  // the point a search found: where it lies, its height, and how far getZinter's may lie from
  // that (0 when it is getZinter's own)
  struct Found {
    double x, y, z, err;
  };
  bool ringSearch(double x, double y, double& zz, double& zzErr, bool ascending, Found& out, Planes& planes,
                  int firstRing = 1) const;
  bool quickRing(double x, double y, int ring, double& zz, double& zzErr, bool ascending, Found& out,
                 Planes& planes) const;
  template <class Height>
  static bool bestOfMaybe(uint64_t maybe, double x, double y, double d, double zz, bool ascending, double& bx,
                          double& by, double& bz, Height&& height);
  bool innerRing(double x, double y, int ring, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                 Found& out, Planes& planes) const;
  double tolerance(const Planes::entry& p, int32_t c, int32_t r) const;
  double tolerance(const Planes::entry& p, double spread) const;
  // The points of a ring that byTriangles judges: the ring about (x, y) of radius d (world),
  // at grid position (qx0, qy0), of offsets o; cand the points that may be best and q their sgn
  // × quick heights (for the points in known, their sgn × heights themselves); szz the height to
  // beat as sgn × zz, and how far getZinter's may lie from it.
  struct RingCandidates {
    double x, y, d, qx0, qy0;
    const RingOffsets* o;
    const double* q;
    uint64_t cand, known;
    double sgn, szz, zzErr;
    // (byTriangles's answer, when too close to call) the points of cand that may still be best
    uint64_t left = 0;
  };
  int byTriangles(RingCandidates& rc, Found& out, Planes& planes) const;
  bool flatAround(int32_t c, int32_t r, int32_t& flat) const;
  int shiftedFirst(double x, double y, double& zz, double& zzErr, bool ascending, Found& out, Planes& planes) const;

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
  // The first ring judged on floats, eight or sixteen points at a time: the judge
  // (r_analysis_force_search.cpp) and its widths (r_analysis_force_avx2.cpp, r_analysis_force_avx512.cpp)
  // and the wide quick heights of the first ring, of a ring's least and of a ring about the grid's edge
  struct FirstRing {
    int32_t C, R, base;   // the centre's cell and its first node (mm)
    // of the points' sgn × heights less base (mm): the least and its first point, how far
    // getZinter's may lie from it, the points whose height may be as low as its may be, and
    // the least any off flat triangles may be
    float best, err, floor;
    int kb;
    uint64_t near;
    // the points on flat triangles, well inside them, whose values are getZinter's heights
    // to the bit (their node's), and the least of those values
    uint64_t flat;
    float flatFloor;
  };
  // The points that may be as low as the best (bit k for point k, from the points whose values
  // less their errors lie within the best's error of it, and those whose values equal it, at):
  // where the best lies on a flat triangle, a point after it exactly as high, on a flat
  // triangle too, is not better, as the plain search has it.
  static uint64_t nearOfFirstRing(uint64_t near, uint64_t at, const FirstRing& f) {
    near &= (uint64_t{1} << 36) - 1;
    if ((f.flat >> f.kb) & 1) near &= ~(at & f.flat) | (uint64_t{1} << f.kb);
    return near;
  }
  // the height of a value of a point on a flat triangle (its node's, as getZinter has it)
  static double flatHeight(const FirstRing& f, double sgn, float v) {
    return (f.base + static_cast<int32_t>(sgn * v)) / 1000.0;
  }
  bool firstRingShifted(double x, double y, double qx0, double qy0, double& zz, double& zzErr, bool ascending,
                        Found& out, Planes& planes) const;
  void firstRingErrors(float spread, double margin, float& onPlane, float& nearSide) const;
  __attribute__((target("avx2"))) float blockSpreadAvx2(const int32_t* n) const;
  __attribute__((target("avx2"))) void firstRingAvx2Lanes(double qx0, double qy0, double sgn, double margin,
                                                          FirstRing& f) const;
  __attribute__((target("avx512f"))) void firstRingAvx512Lanes(double qx0, double qy0, double sgn, double margin,
                                                               FirstRing& f) const;
  __attribute__((target("avx2"))) void firstRingAvx2(double qx0, double qy0, const RingOffsets& o, double sgn,
                                                     double reach, double* q, double& best, int& kb,
                                                     uint64_t& near) const;
  // A ring's points whose heights are known to the bit: those well inside a flat triangle (as
  // byTriangles judges them), bit k for point k; their least sgn × height (getZinter's, as
  // byTriangles has it) and the first of them at it; and the least sgn × quick height of the
  // others (infinity where there are none).
  struct RingLeast {
    uint64_t flat = 0;
    double flatLeast = std::numeric_limits<double>::infinity();
    int flatFirst = 0;
    double least = std::numeric_limits<double>::infinity();
  };
  // (and each point's sgn × quick height into q)
  __attribute__((target("avx2"))) void ringLeastAvx2(double qx0, double qy0, const RingOffsets& o, double sgn, double* q,
                                                     RingLeast& out) const;
  __attribute__((target("avx512f"))) void ringLeastAvx512(double qx0, double qy0, const RingOffsets& o, double sgn,
                                                          double* q, RingLeast& out) const;
  // a ring about the grid's edge (quickRing): its centre, radius (cells), edge band and last
  // column and row inside it, and sgn; what the routines give back
  struct EdgeRing {
    double qx0, qy0, dc, kEdge, hiC, hiR, sgn;
    double* q;
    uint64_t inside = 0, off = 0;
    double best = 0;
    int kb = 0;
  };
  __attribute__((target("avx2"))) void edgeRingAvx2(EdgeRing& e) const;
  __attribute__((target("avx2"))) uint32_t nearRingsAvx2(const NearBox& b) const;
  __attribute__((target("avx512f"))) uint32_t nearRingsAvx512(const NearBox& b) const;
  __attribute__((target("avx512f"))) void edgeRingAvx512(EdgeRing& e) const;
#endif

  // A line being traced: where it is and the height there (as ringSearch has them), and the
  // searches made.
  struct Tracing {
    Txyvalues* line = nullptr;
    bool ascending = false;
    double x = 0, y = 0, zz = 0, zzErr = 0;
    int32_t searches = 0;
    Planes planes;
  };

  // the tracing of lines (r_analysis_force_search.cpp; slopeLines in r_analysis_force.cpp)
  void startLine(Tracing& t, Txyvalues& line, bool ascending, double x, double y) const;
  bool stepLine(Tracing& t, int32_t limit, int32_t searches, double base) const;
  void slopeLine(Txyvalues& line, int32_t limit, int32_t searches, bool ascending, double base, double x,
                 double y, const std::atomic<bool>* halt = nullptr) const;
  template <class Next, class Done>
  void slopeLines(int32_t limit, int32_t searches, double base, Next&& next, Done&& done,
                  const std::atomic<bool>* halt = nullptr) const;
};

}  // namespace forcelines
