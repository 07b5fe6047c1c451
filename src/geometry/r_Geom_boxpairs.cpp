/*
 * Both searches sort box indices by left edge, leaving the boxes in place, and scan until one
 * starts too far right. Within one set the scan runs forward from each box; across two sets a
 * binary search picks its start. Results are finally sorted back into index order.
 */
#include "geometry/r_Geom_boxpairs.h"

#include <algorithm>
#include <numeric>

std::vector<std::pair<int32_t, int32_t>> boxPairs(const std::vector<TsweepBox>& boxes, double margin) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<int32_t> order;
  boxPairs(boxes, margin, pairs, order);
  return pairs;
}

void boxPairs(const std::vector<TsweepBox>& boxes, double margin, std::vector<std::pair<int32_t, int32_t>>& pairs,
              std::vector<int32_t>& order) {
  pairs.clear();
  const int32_t n = static_cast<int32_t>(boxes.size());
  order.resize(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return boxes[a].minx < boxes[b].minx || (boxes[a].minx == boxes[b].minx && a < b);
  });
  for (int32_t k = 0; k < n; ++k) {
    const TsweepBox& a = boxes[order[k]];
    for (int32_t m = k + 1; m < n; ++m) {
      const TsweepBox& b = boxes[order[m]];
      // Later boxes start no further left, so none of them can be near either; the y test below
      // may only skip, since y is unsorted.
      if (b.minx - a.maxx > margin) break;
      if (b.miny - a.maxy > margin || a.miny - b.maxy > margin) continue;
      int32_t i = order[k], j = order[m];
      // Sweep order follows minx, so the index at k can be the larger one.
      pairs.emplace_back(std::min(i, j), std::max(i, j));
    }
  }
  std::sort(pairs.begin(), pairs.end());
}

std::vector<std::vector<int32_t>> boxMatches(const std::vector<TsweepBox>& first, const std::vector<TsweepBox>& second,
                                             double margin) {
  std::vector<std::vector<int32_t>> matches;
  std::vector<int32_t> order;
  boxMatches(first, second, margin, matches, order);
  return matches;
}

void boxMatches(const std::vector<TsweepBox>& first, const std::vector<TsweepBox>& second, double margin,
                std::vector<std::vector<int32_t>>& matches, std::vector<int32_t>& order) {
  matches.resize(first.size());
  // Clearing keeps each inner list's capacity for the next call.
  for (auto& m : matches) m.clear();
  order.resize(second.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return second[a].minx < second[b].minx; });
  // the widest box of the second set bounds how far back a search has to start
  double widest = 0;
  for (const auto& b : second) widest = std::max(widest, b.maxx - b.minx);
  for (size_t i = 0; i < first.size(); ++i) {
    const TsweepBox& a = first[i];
    // With a.minx 10, margin 1 and widest 4 the search starts at 5: a box starting before 5 ends
    // before 9, over 1 away.
    double from = a.minx - margin - widest;
    auto it = std::lower_bound(order.begin(), order.end(), from,
                               [&](int32_t k, double v) { return second[k].minx < v; });
    for (; it != order.end(); ++it) {
      const TsweepBox& b = second[*it];
      if (b.minx - a.maxx > margin) break;
      // A box narrower than the widest can still end too far left.
      if (a.minx - b.maxx > margin) continue;
      if (b.miny - a.maxy > margin || a.miny - b.maxy > margin) continue;
      matches[i].push_back(*it);
    }
    std::sort(matches[i].begin(), matches[i].end());
  }
}
