// Arithmetic over whole rows of numbers for the terrain's row lookups.
#include "terrain3d/r_TerLite_rows.h"

#include "platform/p_cpu.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_ROWS_AVX2 1
#endif

namespace {
#ifdef SILVANTA_ROWS_AVX2
bool haveAvx2() { return cpuWideAvx2(); }

// Writes whole groups of four and returns how many numbers that covered, leaving the rest to the
// caller: n = 10 returns 8. Call it only where haveAvx2() holds, as other processors fault on its
// instructions.
__attribute__((target("avx2"))) int divideAvx2(const double* a, double d, double* out, int n) {
  const __m256d by = _mm256_set1_pd(d);
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_loadu_pd(a + i), by));
  return i;
}

__attribute__((target("avx2"))) int metresAvx2(const int32_t* mm, int n, double* out) {
  // Divides as the one-number loop does: multiplying by 0.001 could round to other bits.
  const __m256d thousand = _mm256_set1_pd(1000.0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mm + i));
    _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_cvtepi32_pd(m), thousand));
  }
  return i;
}
#endif
}  // namespace

void divideAll(const double* a, double d, double* out, int n) {
  int i = 0;
#ifdef SILVANTA_ROWS_AVX2
  if (haveAvx2()) i = divideAvx2(a, d, out, n);
#endif
  // Goes on where the wide part stopped, or from 0 without it.
  for (; i < n; ++i) out[i] = a[i] / d;
}

void metresOf(const int32_t* mm, int n, double* out) {
  int i = 0;
#ifdef SILVANTA_ROWS_AVX2
  if (haveAvx2()) i = metresAvx2(mm, n, out);
#endif
  // An int32 becomes a double exactly, so the division alone rounds, here and in metresAvx2.
  for (; i < n; ++i) out[i] = mm[i] / 1000.0;
}
