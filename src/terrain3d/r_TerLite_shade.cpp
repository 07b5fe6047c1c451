// The shade levels of a row of nodes of the terrain drawing, four or two at a time.
#include "terrain3d/r_TerLite_shade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_SHADE_AVX2 1
#endif

namespace {
// A row's level is worked out without branches from slope and bearing found with polynomial arc
// tangents (within 2e-8 rad, as quickArcTan): the level before rounding is then within about
// 1.3e-7 × intensity of the exact rule's (the shade rises at most 1.4 per degree of slope and
// 0.18 per degree of bearing). A node whose level lies within the margin of a half, or that
// the quick steps cannot judge, is handed back to be worked out in full.
//
// With ground rising gx east and gy north, the ground falls towards the bearing of (-gx, -gy);
// the rule shades by |a|, the angle between that bearing and the north-east (bearing + 45°
// turned into -180..180), which is the angle of the vector (-gx - gy, gx - gy) from north:
// |a| = atan2(|gx + gy|, gx - gy).
constexpr double kDegrees = 180 / M_PI;
const double kTan35 = std::tan(35 * M_PI / 180);
// a hair under the square of the gradient of 1.5 degrees: below it the rule leaves the ground
// white whatever its arc tangents give (as shadeOf)
const double kFlat2 = std::pow(std::tan(1.5 * M_PI / 180) * (1 - 1e-6), 2);

constexpr double c1 = -0.3333314528, c2 = 0.1999355085, c3 = -0.1420889944, c4 = 0.1065626393, c5 = -0.0752896400,
                 c6 = 0.0429096138, c7 = -0.0161657367, c8 = 0.0028662257;

inline double atanUnit(double t) {
  const double t2 = t * t;
  return t * (1 + t2 * (c1 + t2 * (c2 + t2 * (c3 + t2 * (c4 + t2 * (c5 + t2 * (c6 + t2 * (c7 + t2 * c8))))))));
}

struct Steps {
  double k, cap, margin;
  explicit Steps(double intensity)
      : k((0.9 * 3 / 500) * (intensity / 35) * 2.55),
        cap(std::min(60.0, 25 * (intensity / 35)) * 2.55),
        margin(1e-6 * (8 + intensity)) {}
};

// levels from i on, one node at a time; the nodes to work out in full go to redo
int levelsPlain(int i, int n, const double* gx, const double* gy, const Steps& st, uint8_t* out, int* redo) {
  int nr = 0;
  for (; i < n; ++i) {
    const double x = gx[i], y = gy[i];
    const double g2 = x * x + y * y;
    if (!(g2 < 1e300)) {
      redo[nr++] = i;
      continue;
    }
    const double s = std::min(35.0, atanUnit(std::min(std::sqrt(g2), kTan35)) * kDegrees);
    const double p = std::fabs(x + y), q = x - y, aq = std::fabs(q);
    double r = atanUnit(std::min(p, aq) / std::max(std::max(p, aq), 1e-300));
    r = p > aq ? M_PI / 2 - r : r;
    r = q < 0 ? M_PI - r : r;
    const double darker = std::max(0.0, std::min(st.cap, st.k * (r * kDegrees + 80) * (s - 1.5)));
    const double level = 255 - darker;
    const int whole = static_cast<int>(level + 0.5);
    const bool flat = g2 <= kFlat2;
    out[i] = flat ? 255 : static_cast<uint8_t>(whole);
    const bool near = std::fabs(level - static_cast<int>(level) - 0.5) < st.margin;
    redo[nr] = i;
    nr += near && !flat;
  }
  return nr;
}

#ifdef SILVANTA_SHADE_AVX2
__attribute__((target("avx2,fma"))) inline __m256d atanUnit4(__m256d t) {
  const __m256d t2 = _mm256_mul_pd(t, t);
  __m256d r = _mm256_set1_pd(c8);
  for (double c : {c7, c6, c5, c4, c3, c2, c1, 1.0}) r = _mm256_fmadd_pd(r, t2, _mm256_set1_pd(c));
  return _mm256_mul_pd(r, t);
}

// levels of the first nodes, four at a time; answers where it stopped
__attribute__((target("avx2,fma"))) int levelsAvx2(int n, const double* gx, const double* gy, const Steps& st,
                                                    uint8_t* out, int* redo, int& nr) {
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d tan35 = _mm256_set1_pd(kTan35), deg = _mm256_set1_pd(kDegrees), top = _mm256_set1_pd(35);
  const __m256d tiny = _mm256_set1_pd(1e-300), quarter = _mm256_set1_pd(M_PI / 2), half = _mm256_set1_pd(M_PI);
  const __m256d k = _mm256_set1_pd(st.k), cap = _mm256_set1_pd(st.cap), eighty = _mm256_set1_pd(80),
                slopeFrom = _mm256_set1_pd(1.5), white = _mm256_set1_pd(255), pointFive = _mm256_set1_pd(0.5),
                margin = _mm256_set1_pd(st.margin), flat2 = _mm256_set1_pd(kFlat2), huge = _mm256_set1_pd(1e300);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(gx + i), y = _mm256_loadu_pd(gy + i);
    const __m256d g2 = _mm256_fmadd_pd(x, x, _mm256_mul_pd(y, y));
    const __m256d g = _mm256_min_pd(_mm256_sqrt_pd(g2), tan35);
    const __m256d s = _mm256_min_pd(top, _mm256_mul_pd(atanUnit4(g), deg));
    const __m256d p = _mm256_andnot_pd(sign, _mm256_add_pd(x, y)), q = _mm256_sub_pd(x, y),
                  aq = _mm256_andnot_pd(sign, q);
    const __m256d t = _mm256_div_pd(_mm256_min_pd(p, aq), _mm256_max_pd(_mm256_max_pd(p, aq), tiny));
    __m256d r = atanUnit4(t);
    r = _mm256_blendv_pd(r, _mm256_sub_pd(quarter, r), _mm256_cmp_pd(p, aq, _CMP_GT_OQ));
    r = _mm256_blendv_pd(r, _mm256_sub_pd(half, r), _mm256_cmp_pd(q, zero, _CMP_LT_OQ));
    const __m256d shade = _mm256_mul_pd(_mm256_mul_pd(k, _mm256_fmadd_pd(r, deg, eighty)), _mm256_sub_pd(s, slopeFrom));
    const __m256d level = _mm256_sub_pd(white, _mm256_max_pd(zero, _mm256_min_pd(cap, shade)));
    const __m256d fraction = _mm256_sub_pd(level, _mm256_floor_pd(level));
    const __m256d near =
        _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(fraction, pointFive)), margin, _CMP_LT_OQ);
    const __m256d flat = _mm256_cmp_pd(g2, flat2, _CMP_LE_OQ);
    const __m256d odd = _mm256_andnot_pd(flat, _mm256_or_pd(near, _mm256_cmp_pd(g2, huge, _CMP_NLT_UQ)));
    const __m128i whole = _mm256_cvttpd_epi32(_mm256_blendv_pd(_mm256_add_pd(level, pointFive), white, flat));
    alignas(16) int32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), whole);
    for (int j = 0; j < 4; ++j) out[i + j] = static_cast<uint8_t>(w[j]);
    int mask = _mm256_movemask_pd(odd);
    while (mask) {
      const int j = __builtin_ctz(static_cast<unsigned>(mask));
      redo[nr++] = i + j;
      mask &= mask - 1;
    }
  }
  return i;
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}
#endif
}  // namespace

void shadeLevels(int n, const double* gx, const double* gy, double intensity, uint8_t* out, bool wide) {
  if (n <= 0) return;
  if (!(intensity > 0 && intensity < 1e6)) {
    // no intensity leaves the shade white wherever it is a number
    for (int i = 0; i < n; ++i)
      out[i] = intensity <= 0 && gx[i] * gx[i] + gy[i] * gy[i] < 1e300 ? 255 : shadeLevelInFull(gx[i], gy[i], intensity);
    return;
  }
  const Steps st(intensity);
  thread_local std::vector<int> redo;
  if (redo.size() < static_cast<size_t>(n)) redo.resize(static_cast<size_t>(n));
  int from = 0, nr = 0;
#ifdef SILVANTA_SHADE_AVX2
  if (wide && haveAvx2()) from = levelsAvx2(n, gx, gy, st, out, redo.data(), nr);
#else
  (void)wide;
#endif
  nr += levelsPlain(from, n, gx, gy, st, out, redo.data() + nr);
  for (int j = 0; j < nr; ++j) {
    const int i = redo[static_cast<size_t>(j)];
    out[i] = shadeLevelInFull(gx[i], gy[i], intensity);
  }
}
