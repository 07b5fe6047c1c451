// The 128-bit integer and double lanes the drawing loops are written in. On x86-64 these are
// the processor's own SSE2 instructions; elsewhere (ARM and others) the same names come from
// the portable header library that maps them onto that processor's vectors or plain code, so
// the loops build and give the same bytes everywhere.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif

#include <cstdint>

// Each x in [x0, x1) whose byte l[x] is not zero, in order: sixteen bytes at a time, the last
// sixteen of a long run read whole with those already seen left out (so l must be readable
// from x0 to x1 only, and a run under sixteen bytes is read byte by byte).
template <class Each>
inline void eachNonZeroByte(const uint8_t* l, int x0, int x1, Each each) {
  const __m128i zero = _mm_setzero_si128();
  auto inked16 = [&](int x) __attribute__((always_inline)) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x));
    return static_cast<uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF);
  };
  int x = x0;
  for (; x1 - x >= 16; x += 16)
    for (uint32_t inked = inked16(x); inked; inked &= inked - 1) each(x + __builtin_ctz(inked));
  if (x == x1) return;
  if (x - x0 >= 16 - (x1 - x)) {
    const int back = 16 - (x1 - x);
    for (uint32_t inked = inked16(x - back) >> back << back; inked; inked &= inked - 1)
      each(x - back + __builtin_ctz(inked));
    return;
  }
  for (; x < x1; ++x)
    if (l[x]) each(x);
}
