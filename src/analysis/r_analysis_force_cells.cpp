// The bounds and per-cell judgements of the line searches: the least and greatest node of
// blocks of the grid, the slope and margin of each block, the triangles' shifts, and the
// rings that may beat a height about a cell, as a thread keeps them.
#include "analysis/r_analysis_force.h"
#include "analysis/r_analysis_rows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace forcelines {

NodeBounds::NodeBounds(const int32_t* mm, int32_t w, int32_t h, EscPoll& esc) {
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

CellMasks& CellMasks::mine() {
  static thread_local std::unique_ptr<CellMasks> masks;
  if (!masks) masks = std::make_unique<CellMasks>();
  return *masks;
}

// the slope bound of every block of 2 × 2 cells; left empty when Esc comes first. (Its
// memory is first touched a row at a time, between the asks for Esc: fresh pages are slow.)
void LineSurface::withSlopes(EscPoll& esc) {
  if (!quickRings) return;
  slopesW = (w + 1) / 2;
  const int32_t bh = (h + 1) / 2;
  const size_t n = static_cast<size_t>(slopesW) * bh;
  std::unique_ptr<float[]> block(new float[n]);
  // the least and greatest node of each block and of the blocks beside it, mm
  std::unique_ptr<int32_t[]> lows(new int32_t[n]), highs(new int32_t[n]);
  // (the rows of blocks on several threads, each its own)
  auto blockRow = [&](int32_t br) {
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
  };
  if (!rowsOnThreads(
          bh, 1, bh, [&](int32_t br, int32_t, const std::atomic<bool>&) { blockRow(br); }, [](int32_t) {},
          [&] { return esc(); }))
    return;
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

// the shifts of all triangles (for grids of up to some sixteen million cells, 4,096 × 4,096:
// 8 bytes a cell); none when Esc comes first
void LineSurface::withShifts(EscPoll& esc) {
  if (!quickRings || static_cast<double>(w - 1) * (h - 1) > 16.8e6) return;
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
        // (each node's height worked out once along the row: the cell's right-hand nodes are
        // the next one's left-hand nodes)
        const int32_t* row = mm + static_cast<size_t>(r) * w;
        double z00 = node(0, r), z01 = node(0, r + 1);
        for (int32_t c = 0; c + 1 < w; ++c) {
          const double z10 = node(c + 1, r), z11 = node(c + 1, r + 1);
          const int32_t* n = row + c;
          const int32_t lo = std::min({n[0], n[1], n[w], n[w + 1]}), hi = std::max({n[0], n[1], n[w], n[w + 1]});
          const double spread = (static_cast<double>(hi) - lo) / 1000;
          for (int lower = 0; lower < 2; ++lower) {
            // at a point well inside the triangle
            const double fx = lower ? 2.0 / 3 : 1.0 / 3;
            const double quick = quickIn(n, fx, fx);
            if (lower) planeThrough(c, r, false, z01, z11, z10, p);
            else planeThrough(c, r, true, z00, z01, z10, p);
            const double shift = onPlane(p, left + (c + fx) * mp, top - (r + fx) * mp) - quick;
            const float f = static_cast<float>(shift);
            out[(static_cast<size_t>(r) * cw + c) * 2 + lower] = f;
            most = std::max(most, tolerance(p, spread) + std::fabs(shift - f));
            size = std::max(size, std::fabs(static_cast<double>(f)));
          }
          z00 = z10;
          z01 = z11;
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
void LineSurface::withBounds(EscPoll& esc) {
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

// The margin a ring of radius `ring` about grid position (qx, qy), wholly inside the grid,
// needs: that of the heights of the nodes its points' cells read, and those of the cells beside
// them (where a point lies within a hair of a side, getZinter may take the triangle across it),
// as the first ring's block margins have it; never over the grid's `margin`. On low or smooth
// ground it is far under the grid's, which grows as the cells shrink.
double LineSurface::ringMargin(double qx, double qy, int ring) const {
  if (!bounds) return margin;
  const double dc = (ring * mp) * inv;
  const int32_t c0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(qx - dc)) - 2),
                r0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(qy - dc)) - 2),
                c1 = std::min<int32_t>(w - 1, static_cast<int32_t>(std::floor(qx + dc)) + 3),
                r1 = std::min<int32_t>(h - 1, static_cast<int32_t>(std::floor(qy + dc)) + 3);
  int32_t lo, hi;
  bounds->range(mm, w, c0, r0, c1, r1, lo, hi);
  const double zl = lo / 1000.0, zh = hi / 1000.0;
  return std::min(margin, localMargin(std::max(std::fabs(zl), std::fabs(zh)), zh - zl) * (1 + 1e-9));
}

// true when no point of the rings 1..ring about the point at grid column qx and row qy can
// beat zz: every node their triangles (or the nearest cell at the last row and column) read
// lies beyond zz by more than the slack. Off the grid a height is kOutside, which beats
// every height going up and none going down: so the box of nodes must lie on the grid going
// up, and going down it is cut at the last row and column (a hair past them the nearest cell
// answers). It is never cut at the first row and column: a hair before them the terrain
// model answers, which the grid does not bound.
bool LineSurface::cannotBeat(double qx, double qy, int ring, double zz, bool ascending) const {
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
bool LineSurface::nodesWithin(double qx, double qy, int ring, bool ascending, int32_t& bc0, int32_t& br0, int32_t& bc1,
                              int32_t& br1, bool cutFirst) const {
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
bool LineSurface::ringsThatMayBeatInCell(int32_t c, int32_t r, double zz, bool ascending, RingMask& mask,
                                         int upTo) const {
  int32_t bc0, br0, bc1, br1;
  mask = 0;
  if (!nodesWithin(c, r, upTo, ascending, bc0, br0, bc1, br1, !offsets.empty())) {
    // Going up about a cell near the grid's edge: the rings that reach within two cells of it
    // are marked whole (a point off the grid beats every height going up, and one within a
    // hair of it reads the terrain model), and the rest are judged from the nodes of the box
    // cut at the edge, where every node they read lies.
    if (!ascending || offsets.empty() || !cellOnGrid(c, r)) return false;
    mask = edgeRings(c, r, upTo);
    bc0 = std::max(c - upTo - 2, 0);
    br0 = std::max(r - upTo - 2, 0);
    bc1 = std::min(c + upTo + 2, w - 1);
    br1 = std::min(r + upTo + 2, h - 1);
  }
  if (upTo == kNearRings || upTo == kMidRings) {
    // (the node bound may leave no node at all: then no ring but the edge's can beat zz)
    NearBox b{c, r, bc0, br0, bc1, br1, ascending, 0, upTo + 2, upTo == kNearRings ? 32 : 64};
    if (nodeBound(zz, ascending, b.bound)) mask |= RingMask{nearRings(b)};
    return true;
  }
  markRings(c, c + 1.0, r, r + 1.0, bc0, br0, bc1, br1, zz, ascending, mask, upTo);
  return true;
}

// The node bound of a height zz, as markRings's test has it: going down, a node v may beat zz
// when v / 1000 ≤ zz + slack, going up when v / 1000 ≥ zz − slack; both hold for a run of
// whole numbers that ends at `bound` (v ≤ bound, or v ≥ bound). False when no node may.
bool LineSurface::nodeBound(double zz, bool ascending, int32_t& bound) const {
  const double lim = ascending ? zz - slack : zz + slack;
  auto may = [&](int64_t v) { return ascending ? v / 1000.0 >= lim : v / 1000.0 <= lim; };
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (!may(ascending ? hi : lo)) return false;
  if (may(ascending ? lo : hi)) {
    bound = static_cast<int32_t>(ascending ? lo : hi);
    return true;
  }
  // (lim lies well inside the range of the nodes here: its thousandfold a few steps off)
  int64_t v = static_cast<int64_t>(std::clamp(std::floor(lim * 1000), static_cast<double>(lo), static_cast<double>(hi)));
  if (ascending) {
    while (v < hi && !may(v)) ++v;
    while (v > lo && may(v - 1)) --v;
  } else {
    while (v > lo && !may(v)) --v;
    while (v < hi && may(v + 1)) ++v;
  }
  bound = static_cast<int32_t>(v);
  return true;
}

// For each node offset (dx, dy) from a cell's first node, the rings 1..rings (kNearRings or
// kMidRings) that may read the node about a centre of the cell (bit k for ring k): markRings's
// span for a block of that one node. Rows of 32 or 64 offsets, from −(rings + 2).
const uint32_t* LineSurface::nearRingTable(int rings) {
  auto make = [](int upTo, int stride) {
    const int far = upTo + 2, n = 2 * far + 1;
    std::vector<uint32_t> t(static_cast<size_t>(n) * static_cast<size_t>(stride), 0);
    const double reach = std::sqrt(2.0) + 1e-6;
    for (int dy = -far; dy <= far; ++dy)
      for (int dx = -far; dx <= far; ++dx) {
        // (as markRings has it for the centres qx0 = 0 .. qx1 = 1 and a block x0 = x1 = dx)
        const double x = dx, y = dy;
        const double nx = std::max({x - 1.0, 0.0 - x, 0.0}), ny = std::max({y - 1.0, 0.0 - y, 0.0});
        const double fx = std::max(x - 0.0, 1.0 - x), fy = std::max(y - 0.0, 1.0 - y);
        const double near = std::sqrt(nx * nx + ny * ny) - reach, farthest = std::sqrt(fx * fx + fy * fy) + reach;
        const int first = std::max(1, static_cast<int>(std::ceil(near)));
        const int last = std::min(upTo, static_cast<int>(std::floor(farthest)));
        if (first > last) continue;
        t[static_cast<size_t>(dy + far) * static_cast<size_t>(stride) + static_cast<size_t>(dx + far)] =
            ((uint32_t{1} << (last - first + 1)) - 1) << first;
      }
    return t;
  };
  static const std::vector<uint32_t> nearTable = make(kNearRings, 32), midTable = make(kMidRings, 64);
  return rings == kNearRings ? nearTable.data() : midTable.data();
}

// The near rings about the cell b.c, b.r that the nodes of the box may beat with (the plain
// reference of nearRingsAvx2 and nearRingsAvx512, which give the same bits)
uint32_t LineSurface::nearRings(const NearBox& b) const {
#ifdef SILVANTA_FORCE_AVX2
  if (wide512) return nearRingsAvx512(b);
  if (wide) return nearRingsAvx2(b);
#endif
  const uint32_t* table = nearRingTable(b.reach - 2);
  uint32_t bits = 0;
  for (int32_t nr = b.br0; nr <= b.br1; ++nr) {
    const int32_t* row = mm + static_cast<size_t>(nr) * w;
    const uint32_t* t = table + static_cast<size_t>(nr - b.r + b.reach) * static_cast<size_t>(b.stride);
    for (int32_t nc = b.bc0; nc <= b.bc1; ++nc)
      if (b.ascending ? row[nc] >= b.bound : row[nc] <= b.bound) bits |= t[nc - b.c + b.reach];
  }
  return bits;
}

// Rings 1..upTo about any centre in the cell (c, r) that read a node within two cells of the
// grid's first or last column or row, or beyond it: a ring of radius k reads the nodes of
// columns c − k .. c + k + 2 at most (and rows likewise), and is judged from the nodes only
// where c − k − 2 ≥ 0 and c + k + 2 ≤ w − 1, as nodesWithin has it.
LineSurface::RingMask LineSurface::edgeRings(int32_t c, int32_t r, int upTo) const {
  const int32_t room = std::min({c, r, w - 1 - c, h - 1 - r}) - 2;   // rings up to this stay inside
  if (room >= upTo) return 0;
  const int first = std::max(1, room + 1);
  return (((RingMask{1} << (upTo - first + 1)) - 1) << first);
}

// Marks in mask the rings 1..upTo that may read a node of the box bc0..bc1, br0..br1 beyond zz
// by no more than the slack, about any centre in columns qx0..qx1 and rows qy0..qy1.
void LineSurface::markRings(double qx0, double qx1, double qy0, double qy1, int32_t bc0, int32_t br0, int32_t bc1, int32_t br1,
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
// (the rings of known are the caller's already, and are not looked at)
LineSurface::RingMask LineSurface::hairRings(double qx, double qy, int upTo, RingMask known) const {
  constexpr double kHair = 1e-6;   // cells
  RingMask hair = 0;
  for (int ring = 1; ring <= upTo; ++ring) {
    if ((known >> ring) & 1) continue;
    // (a ring whose columns, or rows, all lie more than a hair to one side of the first: its
    // offsets stray from the ring's radius by a rounding, far under the pad)
    const double pad = 1e-9 * ring;
    const bool column = qx - ring - pad <= kHair && qx + ring + pad >= -kHair;
    const bool row = qy - ring - pad <= kHair && qy + ring + pad >= -kHair;
    if (!column && !row) continue;
    const RingOffsets& o = offsets[static_cast<size_t>(ring)];
    for (int k = 0; k < 36; ++k)
      if (std::fabs(qx + o.s[k]) <= kHair || std::fabs(qy - o.c[k]) <= kHair) {
        hair |= RingMask{1} << ring;
        break;
      }
  }
  return hair;
}

}  // namespace forcelines
