// Pairs of boxes that meet, found by a sweep along x instead of testing every pair. The
// pairs come out as (i, j) with i < j, sorted by i and then j, which is the order in which
// a loop over all pairs would meet them.
#pragma once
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
