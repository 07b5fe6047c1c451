// Wide aliased polylines laid without the painter: the outline the painter's stroker builds
// for a pen two or more pixels wide with flat ends and round joins (each side offset by half
// the width, the inner side of a turn cut through the vertex, the outer side rounded by the
// arcs of cubic pieces it flattens), rounded to 1/64 pixel and scanned by the painter's
// fixed-point rule, so that the pixels are those the painter lights. Compared with the
// painter pixel for pixel over random polylines in tests/raster/thickline_test.cpp.
#pragma once
#include "platform/p_types.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace thickline {

// a corner of an outline in 1/64 pixel
struct Fixed {
  int64_t x, y;
  bool operator==(const Fixed& o) const { return x == o.x && y == o.y; }
};

// The closed outline (first corner repeated at the end) of the polyline stroked width pixels
// wide, flat-ended and round-joined, as the painter builds it. False when the polyline is not
// one stroked here: fewer than two distinct points, a width below 2, or a last point on the
// first (the painter then joins the ends as a ring).
bool outline(const TPoint* pts, int count, int width, std::vector<Fixed>& ring);

// The painter's runs of a closed outline, by the nonzero rule: put(y, x0, x1) for each run of
// pixels [x0, x1) of row y, rows in order. The outline must lie within the picture the painter
// draws into (its cuts at the picture's edges are not followed here).
template <class Put>
void scan(const std::vector<Fixed>& ring, Put&& put);

}  // namespace thickline

// Sets to level the pixels of a grey raster (stride bytes a row) inside the clip box that the
// painter lights stroking the polyline aliased into a picture of pictureWidth × pictureHeight
// with a solid pen width pixels wide (at least 2), flat ends and round joins. False (nothing
// drawn) when the stroke is not one laid here: see thickline::outline, and an outline reaching
// within a pixel of the picture's edge, whose cut the painter makes its own way.
bool strokeThickGrey(uint8_t* bits, int stride, int pictureWidth, int pictureHeight, const TRect& clip, const TPoint* pts,
                     int count, int width, uint8_t level);

// ---------------------------------------------------------------- the scan

namespace thickline {

struct Edge {
  int top, bottom;   // rows, both included
  int64_t x, step;   // 16.16 crossing at the top row's centre, and from row to row
  int winding;
};

void edges(const std::vector<Fixed>& ring, std::vector<Edge>& out);

template <class Put>
void scan(const std::vector<Fixed>& ring, Put&& put) {
  thread_local std::vector<Edge> kept;
  thread_local std::vector<Edge*> keptActive;
  thread_local std::vector<int64_t> keptCrossings;
  // the thread's own lists, reached once
  std::vector<Edge>& e = kept;
  std::vector<Edge*>& active = keptActive;
  std::vector<int64_t>& crossings = keptCrossings;   // x · 4 + winding + 1
  edges(ring, e);
  if (e.empty()) return;
  // edges by their top row, taken in as the rows reach them
  std::sort(e.begin(), e.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
  active.clear();
  size_t next = 0;
  for (int y = e.front().top; next < e.size() || !active.empty(); ++y) {
    while (next < e.size() && e[next].top == y) active.push_back(&e[next++]);
    if (active.empty()) continue;
    crossings.clear();
    for (size_t i = 0; i < active.size();) {
      Edge* a = active[i];
      const int64_t key = (a->x >> 16) * 4 + a->winding + 1;
      // a few crossings a row: kept in order as they come
      crossings.push_back(key);
      for (size_t k = crossings.size() - 1; k > 0 && crossings[k - 1] > key; --k) std::swap(crossings[k - 1], crossings[k]);
      if (a->bottom == y) {
        active[i] = active.back();
        active.pop_back();
      } else {
        a->x += a->step;
        ++i;
      }
    }
    int winding = 0, from = 0;
    for (const int64_t key : crossings) {
      const int x = static_cast<int>(key >> 2);
      if (winding != 0 && x > from) put(y, from, x);
      from = x;
      winding += static_cast<int>(key & 3) - 1;
    }
  }
}

}  // namespace thickline
