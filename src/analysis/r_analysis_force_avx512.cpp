// The AVX-512 routines of the ring search: the least of a ring, a ring about the grid's edge,
// and the first ring on floats sixteen points at a time. Each answers as its plain counterpart
// in r_analysis_force_search.cpp does, to the last bit.
#include "analysis/r_analysis_force.h"

#ifdef SILVANTA_FORCE_AVX2
#include <immintrin.h>

#include <bit>

namespace forcelines {

namespace {

// The nodes (mm) of the cells at grid positions (qx, qy) for the lanes of m, inside the grid
// and off its last row and column, and the positions within them: each cell's two rows of two
// nodes read as one 64-bit pair apiece
struct CellsAvx512 {
  __m512d fx, fy, z00, z10, z01, z11;
};
__attribute__((target("avx512f"))) CellsAvx512 cellsAvx512(const LineSurface& s, __m512d qx, __m512d qy, __mmask8 m) {
  const __m256i c = _mm512_cvttpd_epi32(qx), r = _mm512_cvttpd_epi32(qy);
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(s.w)), c);
  const __m512i top = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, at, reinterpret_cast<const long long*>(s.mm), 4);
  const __m512i bottom =
      _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), m, at, reinterpret_cast<const long long*>(s.mm + s.w), 4);
  return CellsAvx512{_mm512_sub_pd(qx, _mm512_cvtepi32_pd(c)), _mm512_sub_pd(qy, _mm512_cvtepi32_pd(r)),
                     _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(top)),
                     _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(_mm512_srli_epi64(top, 32))),
                     _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(bottom)),
                     _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(_mm512_srli_epi64(bottom, 32)))};
}

// quickIn's height (metres) in those cells, step for step
__attribute__((target("avx512f"))) __m512d quickInAvx512(const CellsAvx512& n) {
  const __m512d past = _mm512_max_pd(_mm512_sub_pd(_mm512_add_pd(n.fx, n.fy), _mm512_set1_pd(1)), _mm512_setzero_pd());
  const __m512d twist = _mm512_sub_pd(_mm512_sub_pd(_mm512_add_pd(n.z11, n.z00), n.z01), n.z10);
  __m512d h = _mm512_add_pd(n.z00, _mm512_mul_pd(_mm512_sub_pd(n.z10, n.z00), n.fx));
  h = _mm512_add_pd(h, _mm512_mul_pd(_mm512_sub_pd(n.z01, n.z00), n.fy));
  h = _mm512_add_pd(h, _mm512_mul_pd(twist, past));
  return _mm512_mul_pd(h, _mm512_set1_pd(0.001));
}
__attribute__((target("avx512f"))) __m512d quickInAvx512(const LineSurface& s, __m512d qx, __m512d qy, __mmask8 m) {
  return quickInAvx512(cellsAvx512(s, qx, qy, m));
}

}  // namespace

// The least sgn × quick height (as quickAt has it) of the 36 points of a ring about (qx0,
// qy0) of offsets o, lying inside the grid and off its last row and column, and of the points
// well inside flat triangles the least height, as byTriangles has them: eight points at a
// time, each cell's two rows of two nodes read as one 64-bit pair apiece.
__attribute__((target("avx512f"))) void LineSurface::ringLeastAvx512(double qx0, double qy0, const RingOffsets& o,
                                                                     double sgn, double* q, RingLeast& out) const {
  const __m512d cx = _mm512_set1_pd(qx0), cy = _mm512_set1_pd(qy0), sign = _mm512_set1_pd(sgn);
  const __m512d side = _mm512_set1_pd(1e-6), farSide = _mm512_set1_pd(1 - 1e-6), one = _mm512_set1_pd(1),
                zero = _mm512_setzero_pd();
  const __m512d inf = _mm512_set1_pd(std::numeric_limits<double>::infinity());
  __m512d least = inf, flatLeast = inf;
  uint64_t flats = 0;
  // each flat point's sgn × node (mm)
  alignas(64) double nodes[40];
  for (int k = 0; k < 36; k += 8) {
    // (the last eight hold points 32..35 only)
    const __mmask8 m = k + 8 <= 36 ? 0xff : 0x0f;
    const __m512d qx = _mm512_add_pd(cx, _mm512_maskz_loadu_pd(m, o.s + k));
    const __m512d qy = _mm512_sub_pd(cy, _mm512_maskz_loadu_pd(m, o.c + k));
    const CellsAvx512 n = cellsAvx512(*this, qx, qy, m);
    const __m512d v = _mm512_mul_pd(sign, quickInAvx512(n));
    _mm512_mask_storeu_pd(q + k, m, v);
    const __m512d t = _mm512_sub_pd(_mm512_add_pd(n.fx, n.fy), one);
    const __mmask8 inside = _mm512_cmp_pd_mask(n.fx, side, _CMP_GT_OQ) & _mm512_cmp_pd_mask(n.fy, side, _CMP_GT_OQ) &
                            _mm512_cmp_pd_mask(n.fx, farSide, _CMP_LT_OQ) & _mm512_cmp_pd_mask(n.fy, farSide, _CMP_LT_OQ) &
                            _mm512_cmp_pd_mask(_mm512_abs_pd(t), side, _CMP_GT_OQ);
    // the upper triangle's nodes (c, r), (c, r + 1), (c + 1, r), of height its first; the
    // lower's (c, r + 1), (c + 1, r + 1), (c + 1, r), of height its first
    const __mmask8 upper = _mm512_cmp_pd_mask(t, zero, _CMP_LT_OQ);
    const __mmask8 upperFlat = _mm512_cmp_pd_mask(n.z01, n.z00, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(n.z10, n.z00, _CMP_EQ_OQ);
    const __mmask8 lowerFlat = _mm512_cmp_pd_mask(n.z11, n.z01, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(n.z10, n.z01, _CMP_EQ_OQ);
    const __mmask8 flat = m & inside & ((upper & upperFlat) | (static_cast<__mmask8>(~upper) & lowerFlat));
    const __m512d node = _mm512_mul_pd(sign, _mm512_mask_blend_pd(upper, n.z01, n.z00));
    _mm512_store_pd(nodes + k, node);
    flatLeast = _mm512_mask_min_pd(flatLeast, flat, flatLeast, node);
    least = _mm512_mask_min_pd(least, m & static_cast<__mmask8>(~flat), least, v);
    flats |= static_cast<uint64_t>(flat) << k;
  }
  out.flat = flats;
  out.least = _mm512_reduce_min_pd(least);
  if (flats) {
    // (a division rounds in step with its dividend: the least node gives the least height)
    const double lowest = _mm512_reduce_min_pd(flatLeast);
    out.flatLeast = lowest / 1000.0;
    for (uint64_t f = flats; f; f &= f - 1)
      if (nodes[std::countr_zero(f)] == lowest) {
        out.flatFirst = std::countr_zero(f);
        break;
      }
  }
}

// edgeRingAvx2, eight points at a time, each cell's two rows of two nodes read as one
// 64-bit pair apiece
__attribute__((target("avx512f"))) void LineSurface::edgeRingAvx512(EdgeRing& e) const {
  const double qx0 = e.qx0, qy0 = e.qy0, dc = e.dc, kEdge = e.kEdge, hiC = e.hiC, hiR = e.hiR, sgn = e.sgn;
  double* const q = e.q;
  uint64_t &inside = e.inside, &off = e.off;
  double& best = e.best;
  int& kb = e.kb;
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
                             _mm512_mul_pd(sign, quickInAvx512(*this, _mm512_maskz_mov_pd(in, qx), _mm512_maskz_mov_pd(in, qy), in)));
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

// nearRings, the box's row of nodes sixteen at a time
__attribute__((target("avx512f"))) uint32_t LineSurface::nearRingsAvx512(const NearBox& b) const {
  const uint32_t* table = nearRingTable(b.reach - 2);
  const __m512i bound = _mm512_set1_epi32(b.bound);
  // the box's columns among the offsets of a table row (from −reach), as runs of sixteen lanes
  const int32_t from = b.bc0 - (b.c - b.reach), count = b.bc1 - b.bc0 + 1;
  const uint64_t lanes = ((uint64_t{1} << count) - 1) << from;
  const int runs = b.stride / 16;
  __mmask16 m[4];
  for (int k = 0; k < 4; ++k) m[k] = static_cast<__mmask16>(lanes >> (16 * k));
  __m512i bits = _mm512_setzero_si512();
  for (int32_t nr = b.br0; nr <= b.br1; ++nr) {
    // (the lanes off the box are never read)
    const int32_t* row = mm + (static_cast<ptrdiff_t>(nr) * w + b.c - b.reach);
    const uint32_t* t = table + static_cast<size_t>(nr - b.r + b.reach) * static_cast<size_t>(b.stride);
    for (int k = 0; k < runs; ++k) {
      if (!m[k]) continue;
      const __m512i v = _mm512_maskz_loadu_epi32(m[k], row + 16 * k);
      const __mmask16 hold =
          b.ascending ? _mm512_mask_cmpge_epi32_mask(m[k], v, bound) : _mm512_mask_cmple_epi32_mask(m[k], v, bound);
      bits = _mm512_mask_or_epi32(bits, hold, bits, _mm512_loadu_si512(t + 16 * k));
    }
  }
  return static_cast<uint32_t>(_mm512_reduce_or_epi32(bits));
}

// as firstRingAvx2Lanes, sixteen points at a time: the block of 4 × 4 nodes fits one
// register and the shifts of its cells two
__attribute__((target("avx512f"))) void LineSurface::firstRingAvx512Lanes(double qx0, double qy0, double sgn, double margin,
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
  // each sixteen's values, values less their errors, points near a side and points on flat
  // triangles (their values exact), kept in registers
  __m512 vals[3], lows[3];
  __mmask16 odds[3], flats[3];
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
    // a flat triangle's height is that of its nodes, all as high
    const __mmask16 upperFlat = _mm512_cmp_ps_mask(z10, z00, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(z01, z00, _CMP_EQ_OQ);
    const __mmask16 lowerFlat = _mm512_cmp_ps_mask(z10, z11, _CMP_EQ_OQ) & _mm512_cmp_ps_mask(z01, z11, _CMP_EQ_OQ);
    const __mmask16 flat = static_cast<__mmask16>(~odd & ((lowerTri & lowerFlat) | (~lowerTri & upperFlat)));
    __m512 val = _mm512_mask_blend_ps(odd, _mm512_add_ps(q, sh), q);
    val = _mm512_mask_blend_ps(flat, val, _mm512_mask_blend_ps(lowerTri, z00, z11));
    vals[g / 16] = val;
    lows[g / 16] = _mm512_mask_sub_ps(val, static_cast<__mmask16>(~flat), val, _mm512_mask_blend_ps(odd, onPlane, nearSide));
    odds[g / 16] = odd;
    flats[g / 16] = flat;
  }
  // (the third sixteen's last twelve repeat points 0..11)
  f.best = _mm512_reduce_min_ps(_mm512_min_ps(_mm512_min_ps(vals[0], vals[1]), _mm512_mask_blend_ps(0x000f, inf, vals[2])));
  const __m512 lo = _mm512_set1_ps(f.best);
  uint64_t at = 0, odd = 0, flat = 0;
  for (int g = 0; g < 3; ++g) {
    at |= static_cast<uint64_t>(_mm512_cmp_ps_mask(vals[g], lo, _CMP_EQ_OQ)) << (16 * g);
    odd |= static_cast<uint64_t>(odds[g]) << (16 * g);
    flat |= static_cast<uint64_t>(flats[g]) << (16 * g);
  }
  f.kb = at ? std::countr_zero(at) : 0;   // (the values are finite: one is the least)
  f.flat = flat & ((uint64_t{1} << 36) - 1);
  f.err = (f.flat >> f.kb) & 1 ? 0.0f : (odd >> f.kb) & 1 ? nearSideErr : onPlaneErr;
  const __m512 reach = _mm512_set1_ps(f.best + f.err);
  uint64_t near = 0;
  for (int g = 0; g < 3; ++g) near |= static_cast<uint64_t>(_mm512_cmp_ps_mask(lows[g], reach, _CMP_LE_OQ)) << (16 * g);
  f.near = nearOfFirstRing(near, at, f);
  const __m512 none = _mm512_set1_ps(std::numeric_limits<float>::infinity());
  f.floor = _mm512_reduce_min_ps(_mm512_min_ps(_mm512_min_ps(_mm512_mask_blend_ps(flats[0], lows[0], none),
                                                              _mm512_mask_blend_ps(flats[1], lows[1], none)),
                                               _mm512_mask_blend_ps(flats[2], lows[2], none)));
  f.flatFloor = _mm512_reduce_min_ps(_mm512_min_ps(_mm512_min_ps(_mm512_mask_blend_ps(flats[0], none, vals[0]),
                                                                  _mm512_mask_blend_ps(flats[1], none, vals[1])),
                                                   _mm512_mask_blend_ps(flats[2], none, vals[2])));
}

}  // namespace forcelines

#endif
