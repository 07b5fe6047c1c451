// The height of a cell from its 4 × 4 posts, as TgridGeom3::cellHeight and cellHeightOfRows
// work it out, held here so that a terrain set's lookup can run the arithmetic inline, in the
// same lanes and so to the same bits.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cellRows {
// The parameter of a cell's edges at x: every edge has its controls' x at 0.4 and 0.6 of the
// side whatever the heights, so one inverse serves them all. Held as a cubic Hermite piece
// per 1/256 of the side, through the inverse and its rate at both ends of the piece: that
// leaves an error below 1e-11 without the Newton steps (and their divisions) of
// parameterQuick.
struct inversePiece {
  double a0, a1, a2, a3;
};
constexpr int inversePieces = 256;

// the pieces, made on first use
const inversePiece* edgeInverse();

__attribute__((always_inline)) inline double edgeParameter(const inversePiece* pieces, double x) {
  const double s = x * inversePieces;
  const int k = std::min(static_cast<int>(s), inversePieces - 1);
  const double t = s - k;
  const inversePiece& p = pieces[k];
  return ((p.a3 * t + p.a2) * t + p.a1) * t + p.a0;
}

// The four edges' heights at their parameters from their posts, as TgridEdge::setHeights shapes
// them, side by side, one edge a lane (bottom, top, left, right): lanes are worked out apart by
// the operations of one edge, each exactly rounded, so every lane holds the bits one edge
// worked out alone gives. The same code serves the plain processor (pairs of lanes) and one
// with AVX2 (all four at once).
typedef double edgeLanes __attribute__((vector_size(32)));

__attribute__((always_inline)) inline double cellHeightLanes(const inversePiece* pieces, const double (&g)[4][4],
                                                             double u, double v) {
  const double pu = edgeParameter(pieces, u), pv = edgeParameter(pieces, v);
  const edgeLanes q0 = {g[0][1], g[0][2], g[1][0], g[2][0]};
  const edgeLanes q1 = {g[1][1], g[1][2], g[1][1], g[2][1]};
  const edgeLanes q2 = {g[2][1], g[2][2], g[1][2], g[2][2]};
  const edgeLanes q3 = {g[3][1], g[3][2], g[1][3], g[2][3]};
  const edgeLanes p = {pu, pu, pv, pv};
  const double a = 0.4;
  const edgeLanes a0 = q1, a1 = q1 + a * (q2 - q0) / 2, a2 = q2 - a * (q3 - q1) / 2, a3 = q2;
  const edgeLanes cy = 3 * (a1 - a0);
  const edgeLanes by = 3 * (a2 - a1) - cy;
  const edgeLanes ay = a3 - a0 - cy - by;
  const edgeLanes e = ((ay * p + by) * p + cy) * p + a0;
  const double zb = e[0], zt = e[1], zl = e[2], zr = e[3];
  const double zls = g[1][1] + v * (g[1][2] - g[1][1]), zrs = g[2][1] + v * (g[2][2] - g[2][1]);
  return zb + (zt - zb) * v + (zl - zls) + ((zr - zrs) - (zl - zls)) * u;
}

#if defined(__x86_64__)
// cellHeightOfRows with the posts' rows read four at a time and turned into the edges' lanes
// as whole numbers: the same operations on the same numbers as cellHeightLanes, so the same bits
// checked: false where one of the twelve posts is noData; unchecked for rows known to hold
// heights alone, so that nothing waits on a branch over the posts
template <bool checked>
__attribute__((target("avx2"), always_inline)) inline bool rowsWide(const inversePiece* pieces, const int32_t* p,
                                                           size_t stride, int32_t noData, double u, double v,
                                                           double& z) {
  const double pu = edgeParameter(pieces, u), pv = edgeParameter(pieces, v);
  const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride));
  const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * stride));
  const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * stride));
  // lanes bottom, top, left, right: q0 = (r1[0], r2[0], r0[1], r0[2]), q1 = (r1[1], r2[1],
  // r1[1], r1[2]), q2 = (r1[2], r2[2], r2[1], r2[2]), q3 = (r1[3], r2[3], r3[1], r3[2]): the
  // twelve posts, none of the block's corners
  const __m128i lo = _mm_unpacklo_epi32(r1, r2), hi = _mm_unpackhi_epi32(r1, r2);
  const __m128i m0 = _mm_unpacklo_epi64(lo, _mm_srli_si128(r0, 4));
  const __m128i m1 = _mm_unpackhi_epi64(lo, _mm_slli_si128(r1, 4));
  const __m128i m2 = _mm_unpacklo_epi64(hi, _mm_srli_si128(r2, 4));
  const __m128i m3 = _mm_unpackhi_epi64(hi, _mm_slli_si128(r3, 4));
  if constexpr (checked) {
    const __m128i nd = _mm_set1_epi32(noData);
    const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(m0, nd), _mm_cmpeq_epi32(m1, nd)),
                                     _mm_or_si128(_mm_cmpeq_epi32(m2, nd), _mm_cmpeq_epi32(m3, nd)));
    if (_mm_movemask_epi8(bad)) return false;
  } else {
    (void)noData;
  }
  const __m256d q0 = _mm256_cvtepi32_pd(m0), q1 = _mm256_cvtepi32_pd(m1), q2 = _mm256_cvtepi32_pd(m2),
                q3 = _mm256_cvtepi32_pd(m3);
  const __m256d pp = _mm256_set_pd(pv, pv, pu, pu);
  // a·(q2 - q0)/2 as 0.2·(q2 - q0): 0.2 is 0.4 halved to the bit and halving is exact, so the
  // one rounding gives the bits of the two
  const __m256d fifth = _mm256_set1_pd(0.2), three = _mm256_set1_pd(3);
  const __m256d a0 = q1;
  const __m256d a1 = _mm256_add_pd(q1, _mm256_mul_pd(fifth, _mm256_sub_pd(q2, q0)));
  const __m256d a2 = _mm256_sub_pd(q2, _mm256_mul_pd(fifth, _mm256_sub_pd(q3, q1)));
  const __m256d a3 = q2;
  const __m256d cy = _mm256_mul_pd(three, _mm256_sub_pd(a1, a0));
  const __m256d by = _mm256_sub_pd(_mm256_mul_pd(three, _mm256_sub_pd(a2, a1)), cy);
  const __m256d ay = _mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(a3, a0), cy), by);
  __m256d e = _mm256_add_pd(_mm256_mul_pd(ay, pp), by);
  e = _mm256_add_pd(_mm256_mul_pd(e, pp), cy);
  e = _mm256_add_pd(_mm256_mul_pd(e, pp), a0);
  // the straight lines down the cell's west and east sides, side by side: q1's upper lanes
  // are posts (1, 1) and (2, 1), q2's (1, 2) and (2, 2); then each side's edge less its line
  const __m128d g1 = _mm256_extractf128_pd(q1, 1), g2 = _mm256_extractf128_pd(q2, 1);
  const __m128d straight = _mm_add_pd(g1, _mm_mul_pd(_mm_set1_pd(v), _mm_sub_pd(g2, g1)));
  const __m128d bulge = _mm_sub_pd(_mm256_extractf128_pd(e, 1), straight);
  const __m128d bt = _mm256_castpd256_pd128(e);
  const double zb = _mm_cvtsd_f64(bt), zt = _mm_cvtsd_f64(_mm_unpackhi_pd(bt, bt));
  const double dl = _mm_cvtsd_f64(bulge), dr = _mm_cvtsd_f64(_mm_unpackhi_pd(bulge, bulge));
  z = zb + (zt - zb) * v + dl + (dr - dl) * u;
  return true;
}
#endif

// the same without AVX2: the twelve posts into a block of doubles
template <bool checked>
__attribute__((always_inline)) inline bool rowsPlain(const inversePiece* pieces, const int32_t* p, size_t stride,
                                                     int32_t noData, double u, double v, double& z) {
  const int32_t* p1 = p + stride;
  const int32_t* p2 = p1 + stride;
  const int32_t* p3 = p2 + stride;
  const int32_t m[12] = {p[1], p[2], p1[0], p1[1], p1[2], p1[3], p2[0], p2[1], p2[2], p2[3], p3[1], p3[2]};
  if constexpr (checked) {
    for (int32_t k : m)
      if (k == noData) return false;
  } else {
    (void)noData;
  }
  const double g[4][4] = {{0, static_cast<double>(m[2]), static_cast<double>(m[6]), 0},
                          {static_cast<double>(m[0]), static_cast<double>(m[3]), static_cast<double>(m[7]),
                           static_cast<double>(m[10])},
                          {static_cast<double>(m[1]), static_cast<double>(m[4]), static_cast<double>(m[8]),
                           static_cast<double>(m[11])},
                          {0, static_cast<double>(m[5]), static_cast<double>(m[9]), 0}};
  z = cellHeightLanes(pieces, g, u, v);
  return true;
}
}  // namespace cellRows
