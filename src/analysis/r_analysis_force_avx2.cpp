// The AVX2 routines of the ring search: the first ring's quick heights, the least of a ring,
// a ring about the grid's edge, and the first ring on floats eight points at a time. Each
// answers as its plain counterpart in r_analysis_force_search.cpp does, to the last bit.
#include "analysis/r_analysis_force.h"

#ifdef SILVANTA_FORCE_AVX2
#include <immintrin.h>

#include <bit>

namespace forcelines {

namespace {

// the node at index i (row × 4 + column) of a block of 4 × 4 nodes, its rows two by two in
// top and bottom, for each of four points
__attribute__((target("avx2"))) inline __m256d pickAvx2(__m256i top, __m256i bottom, __m128i i) {
  const __m256i at = _mm256_castsi128_si256(i);
  const __m128i a = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(top, at));
  const __m128i b = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bottom, at));
  return _mm256_cvtepi32_pd(_mm_blendv_epi8(a, b, _mm_cmpgt_epi32(i, _mm_set1_epi32(7))));
}

// the nodes of the cells whose first nodes lie at indices at, for each of four points
__attribute__((target("avx2"))) void gatherNodesAvx2(const LineSurface& s, __m128i at, __m256d& z00, __m256d& z10, __m256d& z01,
                                                                           __m256d& z11) {
  const int* n00 = reinterpret_cast<const int*>(s.mm);
  z00 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00, at, 4));
  z10 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + 1, at, 4));
  z01 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + s.w, at, 4));
  z11 = _mm256_cvtepi32_pd(_mm_i32gather_epi32(n00 + s.w + 1, at, 4));
}

// quickIn's height (metres) of four points at (fx, fy) within cells of nodes z00..z11 (mm)
__attribute__((target("avx2"))) inline __m256d quickInAvx2(__m256d z00, __m256d z10, __m256d z01, __m256d z11,
                                                                  __m256d fx, __m256d fy) {
  const __m256d past = _mm256_max_pd(_mm256_sub_pd(_mm256_add_pd(fx, fy), _mm256_set1_pd(1)), _mm256_setzero_pd());
  const __m256d twist = _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(z11, z00), z01), z10);
  __m256d v = _mm256_add_pd(z00, _mm256_mul_pd(_mm256_sub_pd(z10, z00), fx));
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_sub_pd(z01, z00), fy));
  v = _mm256_add_pd(v, _mm256_mul_pd(twist, past));
  return _mm256_mul_pd(v, _mm256_set1_pd(0.001));
}

// the 32-bit halves (at which: 0, 2, 4, 6 or 1, 3, 5, 7) of four 64-bit pairs, as doubles
__attribute__((target("avx2"))) inline __m256d pairHalfAvx2(__m256i pairs, __m256i which) {
  return _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(pairs, which)));
}

// four nodes from n on, less base, as floats
__attribute__((target("avx2"))) inline __m128 nodesAvx2(const int32_t* n, __m128i base) {
  return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n)), base));
}
// the node at index i (row × 4 + column) of a block of 4 × 4, its rows two by two in top and
// bottom, for each of eight points (lower: those whose node lies in bottom)
__attribute__((target("avx2"))) inline __m256 pickNode(__m256 top, __m256 bottom, __m256i i, __m256 lower) {
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(top, i), _mm256_permutevar8x32_ps(bottom, i), lower);
}
__attribute__((target("avx2"))) inline double minAvx2(__m256d a) {
  const __m128d m = _mm_min_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
  return _mm_cvtsd_f64(_mm_min_sd(m, _mm_unpackhi_pd(m, m)));
}
__attribute__((target("avx2"))) inline float minAvx2(__m256 a) {
  __m128 m = _mm_min_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
  m = _mm_min_ps(m, _mm_movehl_ps(m, m));
  return _mm_cvtss_f32(_mm_min_ss(m, _mm_movehdup_ps(m)));
}

}  // namespace

// The sgn × quick heights of all 36 points of the first ring about (qx0, qy0), as quickAt
// gives them, into q: best their least and kb its first point, near the points within reach
// of it (bit k for point k). The ring lies inside the grid, off its last row and column.
// Its points read the nodes of a block of 4 × 4 (or, where the ring's reach crosses a node
// by a hair, 5): that block is read once and each point's nodes are picked from it in
// registers; a larger one is read node by node.
__attribute__((target("avx2"))) void LineSurface::firstRingAvx2(double qx0, double qy0, const RingOffsets& o, double sgn,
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
      gatherNodesAvx2(*this, _mm_add_epi32(_mm_mullo_epi32(r, width), c), z00, z10, z01, z11);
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

// ringLeastAvx512, four points at a time
__attribute__((target("avx2"))) void LineSurface::ringLeastAvx2(double qx0, double qy0, const RingOffsets& o, double sgn,
                                                                 double* q, RingLeast& out) const {
  const __m256d cx = _mm256_set1_pd(qx0), cy = _mm256_set1_pd(qy0), sign = _mm256_set1_pd(sgn);
  const __m256d side = _mm256_set1_pd(1e-6), farSide = _mm256_set1_pd(1 - 1e-6), one = _mm256_set1_pd(1),
                zero = _mm256_setzero_pd(), magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m128i width = _mm_set1_epi32(w);
  const long long* const row0 = reinterpret_cast<const long long*>(mm);
  const long long* const row1 = reinterpret_cast<const long long*>(mm + w);
  // (the low and high 32 bits of each of four 64-bit pairs, in the first half)
  const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0), highs = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0);
  __m256d least = inf, flatLeast = inf;
  uint64_t flats = 0;
  // each flat point's sgn × node (mm)
  alignas(32) double nodes[36];
  for (int k = 0; k < 36; k += 4) {
    const __m256d qx = _mm256_add_pd(cx, _mm256_loadu_pd(o.s + k)), qy = _mm256_sub_pd(cy, _mm256_loadu_pd(o.c + k));
    const __m128i c = _mm256_cvttpd_epi32(qx), r = _mm256_cvttpd_epi32(qy);
    const __m256d fx = _mm256_sub_pd(qx, _mm256_cvtepi32_pd(c)), fy = _mm256_sub_pd(qy, _mm256_cvtepi32_pd(r));
    const __m128i at = _mm_add_epi32(_mm_mullo_epi32(r, width), c);
    const __m256i top = _mm256_i32gather_epi64(row0, at, 4), bottom = _mm256_i32gather_epi64(row1, at, 4);
    const __m256d z00 = pairHalfAvx2(top, lows), z10 = pairHalfAvx2(top, highs), z01 = pairHalfAvx2(bottom, lows),
                  z11 = pairHalfAvx2(bottom, highs);
    const __m256d v = _mm256_mul_pd(sign, quickInAvx2(z00, z10, z01, z11, fx, fy));
    _mm256_storeu_pd(q + k, v);
    // the points well inside a flat triangle, as byTriangles has them (the upper triangle's
    // nodes (c, r), (c, r + 1), (c + 1, r), of height its first; the lower's (c, r + 1),
    // (c + 1, r + 1), (c + 1, r), of height its first)
    const __m256d t = _mm256_sub_pd(_mm256_add_pd(fx, fy), one);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(fx, side, _CMP_GT_OQ), _mm256_cmp_pd(fy, side, _CMP_GT_OQ)),
                      _mm256_and_pd(_mm256_cmp_pd(fx, farSide, _CMP_LT_OQ), _mm256_cmp_pd(fy, farSide, _CMP_LT_OQ))),
        _mm256_cmp_pd(_mm256_and_pd(t, magnitude), side, _CMP_GT_OQ));
    const __m256d upper = _mm256_cmp_pd(t, zero, _CMP_LT_OQ);
    const __m256d upperFlat = _mm256_and_pd(_mm256_cmp_pd(z01, z00, _CMP_EQ_OQ), _mm256_cmp_pd(z10, z00, _CMP_EQ_OQ));
    const __m256d lowerFlat = _mm256_and_pd(_mm256_cmp_pd(z11, z01, _CMP_EQ_OQ), _mm256_cmp_pd(z10, z01, _CMP_EQ_OQ));
    const __m256d flat = _mm256_and_pd(inside, _mm256_blendv_pd(lowerFlat, upperFlat, upper));
    const __m256d node = _mm256_mul_pd(sign, _mm256_blendv_pd(z01, z00, upper));
    _mm256_store_pd(nodes + k, node);
    flatLeast = _mm256_min_pd(flatLeast, _mm256_blendv_pd(inf, node, flat));
    least = _mm256_min_pd(least, _mm256_blendv_pd(v, inf, flat));
    flats |= static_cast<uint64_t>(_mm256_movemask_pd(flat)) << k;
  }
  out.flat = flats;
  out.least = minAvx2(least);
  if (flats) {
    // (a division rounds in step with its dividend: the least node gives the least height)
    const double lowest = minAvx2(flatLeast);
    out.flatLeast = lowest / 1000.0;
    for (uint64_t f = flats; f; f &= f - 1)
      if (nodes[std::countr_zero(f)] == lowest) {
        out.flatFirst = std::countr_zero(f);
        break;
      }
  }
}

// The sgn × quick heights of the points of the ring e.dc cells about (e.qx0, e.qy0) into e.q,
// as quickRing has them, four at a time: those on the grid, kEdge or more inside its edge
// (the bits of inside), and those off it by more than kEdge (kOutside, the bits of off). The
// points between are left to the caller. best is the least of those given and kb its first
// point (0 when there is none).
__attribute__((target("avx2"))) void LineSurface::edgeRingAvx2(EdgeRing& e) const {
  const double qx0 = e.qx0, qy0 = e.qy0, dc = e.dc, kEdge = e.kEdge, hiC = e.hiC, hiR = e.hiR, sgn = e.sgn;
  double* const q = e.q;
  uint64_t &inside = e.inside, &off = e.off;
  double& best = e.best;
  int& kb = e.kb;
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
      gatherNodesAvx2(*this, _mm_add_epi32(_mm_mullo_epi32(r, width), c), z00, z10, z01, z11);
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

// The spread of the first ring's block of 4 × 4 nodes from n on, from the nodes as whole
// millimetres (the same as of their floats less a node, which hold them exactly)
__attribute__((target("avx2"))) float LineSurface::blockSpreadAvx2(const int32_t* n) const {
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

__attribute__((target("avx2"))) void LineSurface::firstRingAvx2Lanes(double qx0, double qy0, double sgn, double margin,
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
  // each eight's values and values less their errors; the points near a side and those on
  // flat triangles, whose values are exact (bit k)
  alignas(32) float v[40], lows[40];
  __m256 least = inf, floor = inf, flatFloor = inf;
  uint64_t odds = 0, flats = 0;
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
    // a flat triangle's height is that of its nodes, all as high
    const __m256 upperFlat = _mm256_and_ps(_mm256_cmp_ps(z10, z00, _CMP_EQ_OQ), _mm256_cmp_ps(z01, z00, _CMP_EQ_OQ));
    const __m256 lowerFlat = _mm256_and_ps(_mm256_cmp_ps(z10, z11, _CMP_EQ_OQ), _mm256_cmp_ps(z01, z11, _CMP_EQ_OQ));
    const __m256 flat = _mm256_andnot_ps(odd, _mm256_blendv_ps(upperFlat, lowerFlat, lowerTri));
    const __m256 val = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_add_ps(q, sh), q, odd), _mm256_blendv_ps(z00, z11, lowerTri), flat);
    const __m256 low = _mm256_blendv_ps(_mm256_sub_ps(val, _mm256_blendv_ps(onPlane, nearSide, odd)), val, flat);
    _mm256_store_ps(v + g, val);
    _mm256_store_ps(lows + g, low);
    odds |= static_cast<uint64_t>(_mm256_movemask_ps(odd)) << g;
    flats |= static_cast<uint64_t>(_mm256_movemask_ps(flat)) << g;
    // (the fifth eight's last four repeat points 0..3)
    least = _mm256_min_ps(least, g < 32 ? val : _mm256_blend_ps(val, inf, 0xf0));
    floor = _mm256_min_ps(floor, _mm256_blendv_ps(low, inf, flat));
    flatFloor = _mm256_min_ps(flatFloor, _mm256_blendv_ps(inf, val, flat));
  }
  f.best = minAvx2(least);
  const __m256 lo = _mm256_set1_ps(f.best);
  uint64_t at = 0;
  for (int g = 0; g < 40; g += 8)
    at |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(v + g), lo, _CMP_EQ_OQ))) << g;
  f.kb = at ? std::countr_zero(at) : 0;   // (the values are finite: one is the least)
  f.flat = flats & ((uint64_t{1} << 36) - 1);
  f.err = (f.flat >> f.kb) & 1 ? 0.0f : (odds >> f.kb) & 1 ? nearSideErr : onPlaneErr;
  const __m256 reach = _mm256_set1_ps(f.best + f.err);
  uint64_t near = 0;
  for (int g = 0; g < 40; g += 8)
    near |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(lows + g), reach, _CMP_LE_OQ))) << g;
  f.near = nearOfFirstRing(near, at, f);
  f.floor = minAvx2(floor);
  f.flatFloor = minAvx2(flatFloor);
}

// nearRings, the box's row of nodes eight at a time
__attribute__((target("avx2"))) uint32_t LineSurface::nearRingsAvx2(const NearBox& b) const {
  const uint32_t* table = nearRingTable(b.reach - 2);
  const __m256i bound = _mm256_set1_epi32(b.bound);
  // the box's columns among the offsets of a table row (from −reach), as runs of eight lanes
  const int32_t from = b.bc0 - (b.c - b.reach), to = b.bc1 - (b.c - b.reach);
  const int runs = b.stride / 8;
  __m256i in[8];
  bool any[8];
  for (int k = 0; k < runs; ++k) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(8 * k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    in[k] = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(from), at),
                                                _mm256_cmpgt_epi32(at, _mm256_set1_epi32(to))),
                                _mm256_set1_epi32(-1));
    any[k] = !_mm256_testz_si256(in[k], in[k]);
  }
  __m256i bits = _mm256_setzero_si256();
  for (int32_t nr = b.br0; nr <= b.br1; ++nr) {
    // (the lanes off the box are never read)
    const int32_t* row = mm + (static_cast<ptrdiff_t>(nr) * w + b.c - b.reach);
    const uint32_t* t = table + static_cast<size_t>(nr - b.r + b.reach) * static_cast<size_t>(b.stride);
    for (int k = 0; k < runs; ++k) {
      if (!any[k]) continue;
      const __m256i v = _mm256_maskload_epi32(row + 8 * k, in[k]);
      // going down a node may beat when not over the bound, going up when not under it
      const __m256i beyond = b.ascending ? _mm256_cmpgt_epi32(bound, v) : _mm256_cmpgt_epi32(v, bound);
      const __m256i hold = _mm256_andnot_si256(beyond, in[k]);
      bits = _mm256_or_si256(bits, _mm256_and_si256(hold, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 8 * k))));
    }
  }
  __m128i m = _mm_or_si128(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
  m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0x4e));
  m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0xb1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(m));
}

}  // namespace forcelines

#endif
