// Arithmetic over whole rows of numbers, four at a time where the processor can: each answer is
// the one the same operation on one number gives (the operations are exactly rounded), so
// callers get the same bits either way.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

// out[i] = a[i] / d for i < n
void divideAll(const double* a, double d, double* out, int n);
// out[i] = mm[i] / 1000.0 for i < n: heights in millimetres to metres
void metresOf(const int32_t* mm, int n, double* out);

// Where a node at v (a coordinate in posts, x / cellsize or y / cellsize) stands, as a height
// lookup finds it: first, the first post of the 4 × 4 blocks of the cells it lies in, and p, its
// post in its cell (0 on the cell's lower edge, 1 on its upper). False where v lies between
// posts or too far out.
inline bool onPost(double v, int& first, int& p) {
  if (!(std::fabs(v) < 1e9)) return false;
  const int i = static_cast<int>(std::trunc(v));
  const double f = v - i;
  if (!(f < 1e-7 || f > 1 - 1e-7)) return false;
  p = f < 1e-7 ? 0 : 1;
  first = i - 1;
  return true;
}

// Whether the 4 × 4 block of posts from first (rows stride apart) holds a no-data height in any
// post but its corners, which the surface does not read.
inline bool blockHasNoData(const int32_t* first, size_t stride) {
  for (int br = 0; br < 4; ++br, first += stride)
    for (int b = 0; b < 4; ++b)
      if (!((b == 0 || b == 3) && (br == 0 || br == 3)) && first[b] == -999000) return true;
  return false;
}
