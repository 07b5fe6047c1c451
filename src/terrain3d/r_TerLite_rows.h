// Arithmetic over whole rows of numbers, four at a time where the processor can: each answer is
// the one the same operation on one number gives (the operations are exactly rounded), so
// callers get the same bits either way.
#pragma once
#include <cstdint>

// out[i] = a[i] / d for i < n
void divideAll(const double* a, double d, double* out, int n);
// out[i] = mm[i] / 1000.0 for i < n: heights in millimetres to metres
void metresOf(const int32_t* mm, int n, double* out);
