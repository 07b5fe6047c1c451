/*
 * Answers from the processor and two environment variables which wide paths may run, each answer
 * being worked out once and kept. The AVX-512 and FMA answers build on the AVX2 one, so asking for
 * the plain paths turns off all three.
 */
#include "platform/p_cpu.h"

#include <cstdlib>
#include <cstring>

bool cpuPlainPathsAsked() {
  static const bool asked = [] {
    const char* v = std::getenv("SILVANTA_PLAIN_SIMD");
    // Unset, empty or "0" does not ask for the plain paths.
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return asked;
}

bool cpuWideAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool yes = [] {
    __builtin_cpu_init();
    return !cpuPlainPathsAsked() && __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
#else
  return false;
#endif
}

bool cpuWideAvx512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool yes = [] {
    __builtin_cpu_init();
    const char* v = std::getenv("SILVANTA_SIMD");
    const bool avx2AtMost = v && std::strcmp(v, "avx2") == 0;
    return cpuWideAvx2() && !avx2AtMost && __builtin_cpu_supports("avx512f") != 0;
  }();
  return yes;
#else
  return false;
#endif
}

bool cpuWideAvx2Fma() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool yes = [] {
    __builtin_cpu_init();
    return cpuWideAvx2() && __builtin_cpu_supports("fma") != 0;
  }();
  return yes;
#else
  return false;
#endif
}
