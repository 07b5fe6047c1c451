// Small helpers shared by the warping code.
#pragma once
#include <memory>

// the larger of two reals; the first when they are equal
inline double greatest(double a, double b) { return b > a ? b : a; }
// frees what the pointer holds and leaves it empty
template <class T>
void unassign(std::unique_ptr<T>& p) {
  p.reset();
}
