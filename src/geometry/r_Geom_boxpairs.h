// Pairs of boxes that meet, found by a sweep along x instead of testing every pair. The
// pairs come out as (i, j) with i < j, sorted by i and then j, which is the order in which
// a loop over all pairs would meet them.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

struct TsweepBox {
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// every pair of boxes lying no more than margin apart on both axes (touching counts)
std::vector<std::pair<int32_t, int32_t>> boxPairs(const std::vector<TsweepBox>& boxes, double margin);

// the boxes of a second set that lie no more than margin apart from each box of the first:
// one list per box of the first set, ascending
std::vector<std::vector<int32_t>> boxMatches(const std::vector<TsweepBox>& first, const std::vector<TsweepBox>& second,
                                             double margin);

// The same into lists the caller keeps (order is scratch space), so that calls made again and
// again allocate nothing once the lists have grown.
void boxPairs(const std::vector<TsweepBox>& boxes, double margin, std::vector<std::pair<int32_t, int32_t>>& pairs,
              std::vector<int32_t>& order);
void boxMatches(const std::vector<TsweepBox>& first, const std::vector<TsweepBox>& second, double margin,
                std::vector<std::vector<int32_t>>& matches, std::vector<int32_t>& order);

// The cell of a square grid that holds a coordinate, and one hash key for a cell's two
// numbers, for the grids that find near points without testing every pair.
// A coordinate beyond what a cell number can say lands in the outermost cell; one that is not a
// number in cell 0, so no input makes the conversion undefined.
inline int64_t cellOf(double v, double cell) {
  double c = std::floor(v / cell);
  if (!(c == c)) return 0;
  constexpr double limit = 4611686018427387904.0;   // 2^62
  if (c > limit) return static_cast<int64_t>(limit);
  if (c < -limit) return -static_cast<int64_t>(limit);
  return static_cast<int64_t>(c);
}
inline uint64_t cellKey(int64_t ix, int64_t iy) {
  return static_cast<uint64_t>(ix) * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(iy) + 0x632BE59BD9B4E019ull);
}
