// The two sets of 1,000 adjacent compartments the overlay benchmarks share: wavy shared
// boundaries of 50 vertices a compartment at national grid coordinates; the second set's
// compartments are narrower and taller, so that their borders cross the first's.
#pragma once
#include "geometry/r_base_coords.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace compartments {

constexpr int columns = 40, rows = 25;   // 1,000 compartments a set

struct Grid {
  double x0, y0, w, h, amplitude;
  // the points of the edge from node (i, j) to the next node along x or along y; both
  // neighbours of an edge build the same points
  Txyvalues edge(int i, int j, bool alongX, int segments) const {
    Txyvalues e;
    double ax = x0 + i * w, ay = y0 + j * h;
    double bx = alongX ? ax + w : ax, by = alongX ? ay : ay + h;
    // boundaries of the outside stay straight, so that the two sets cover the same ground
    bool outside = alongX ? (j == 0 || j == rows) : (i == 0 || i == columns);
    for (int k = 0; k <= segments; ++k) {
      double f = static_cast<double>(k) / segments;
      double wiggle = outside ? 0 : amplitude * std::sin(f * 3 * std::numbers::pi) * ((i + j) % 2 ? 1 : -1);
      e.push_back(xyrec{ax + f * (bx - ax) + (alongX ? 0 : wiggle), ay + f * (by - ay) + (alongX ? wiggle : 0)});
    }
    return e;
  }
  // clockwise: up the left edge, along the top, down the right edge, back along the bottom
  TpolyXyValues cell(int i, int j) const {
    Txyvalues ring;
    auto append = [&](Txyvalues e, bool reverse) {
      if (reverse) std::reverse(e.begin(), e.end());
      for (const auto& p : e)
        if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
    };
    append(edge(i, j, false, 13), false);
    append(edge(i, j + 1, true, 12), false);
    append(edge(i + 1, j, false, 13), true);
    append(edge(i, j, true, 12), true);
    return TpolyXyValues{ring};
  }
  std::vector<TpolyXyValues> cells() const {
    std::vector<TpolyXyValues> all;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) all.push_back(cell(i, j));
    return all;
  }
};

const Grid setA{300000, 700000, 100, 100, 2};
const Grid setB{300000, 700000, 100, 100, 1.5};
// the second set's compartments are narrower and taller: their borders cross the first's
const Grid setBShifted{300000 + 31, 700000 + 17, 97.5, 103, 1.5};

}  // namespace compartments
