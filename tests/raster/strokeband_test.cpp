#include "platform/p_canvas.h"
#include "raster/r_bitmapRaw.h"
#include "raster/r_blend.h"
#include "raster/r_strokeband.h"

#include "switch_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <random>
#include <vector>

namespace {

struct Tlines {
  std::vector<TPoint> points;
  std::vector<int> counts;
};

// the painter's nested strokes: widest first, each in grey 20 × (its index + 1)
std::vector<uint8_t> painted(const Tlines& l, const std::vector<int>& widths, int side) {
  TDIBSection bm(side, side);
  bm.fill(clBlack);
  TCanvas& cv = bm.canvas();
  for (size_t k = 0; k < widths.size(); ++k) {
    cv.pen = TPen{};
    cv.pen.width = widths[k];
    const int g = 20 * static_cast<int>(k + 1);
    cv.pen.color = RGB(g, g, g);
    if (l.counts.empty()) cv.polyline(l.points.data(), static_cast<int>(l.points.size()));
    else cv.polyPolyline(l.points.data(), l.counts.data(), static_cast<int>(l.counts.size()));
  }
  std::vector<uint8_t> out(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) out[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(GetRValue(bm.pixel(x, y)) / 20);
  return out;
}

struct Tcompared {
  long band = 0, differing = 0, apart = 0;   // apart: differing by more than one stroke
};

Tcompared compare(const Tlines& l, const std::vector<int>& widths, int side) {
  const std::vector<uint8_t> want = painted(l, widths, side);
  std::vector<uint8_t> got;
  strokeBand(l.points.data(), l.points.size(), l.counts, widths, TRect{0, 0, side, side}, got);
  Tcompared c;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] || got[i]) ++c.band;
    if (want[i] != got[i]) ++c.differing;
    if (std::abs(want[i] - got[i]) > 1) ++c.apart;
  }
  return c;
}

}  // namespace

// Along level and upright edges the strokes' outlines of odd widths run through pixel
// centres; those pixels must fall on the same side as the painter's.
TEST(StrokeBand, UprightRingsAndLinesGiveThePaintersPixels) {
  const std::vector<std::vector<int>> widthSets = {{2}, {3}, {6, 4, 2}, {5, 4, 3, 2}, {7, 5, 3}};
  const std::vector<Tlines> shapes = {
      {{{10, 10}, {40, 10}, {40, 30}, {10, 30}, {10, 10}}, {}},
      {{{12, 8}, {12, 44}, {30, 44}}, {}},   // open: round ends
      {{{5, 5}, {50, 5}, {50, 50}, {5, 50}, {5, 5}, {20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}}, {5, 5}},
  };
  for (const auto& widths : widthSets)
    for (size_t s = 0; s < shapes.size(); ++s) {
      const Tcompared c = compare(shapes[s], widths, 64);
      EXPECT_GT(c.band, 0);
      EXPECT_EQ(c.differing, 0) << "shape " << s << ", widest " << widths.front();
    }
}

// Slanted edges and round corners: the painter flattens its arcs and rounds its outline to
// 1/64 pixel, so a few centres within a hair of a ring's edge fall the other way; each such
// pixel takes the neighbouring stroke (one grade of the band), and they are rare.
TEST(StrokeBand, SlantedRingsDifferFromThePainterOnlyAtAFewOutlinePixels) {
  std::mt19937 rng(11);
  const std::vector<std::vector<int>> widthSets = {{6, 4, 2}, {3, 2}, {5, 4, 3, 2}, {12, 10, 8, 6, 4, 2}};
  for (const auto& widths : widthSets) {
    Tcompared all;
    for (int t = 0; t < 120; ++t) {
      Tlines l;
      const int x = 12 + static_cast<int>(rng() % 5), y = 12 + static_cast<int>(rng() % 5);
      const int n = 3 + t % 5;
      for (int k = 0; k < n; ++k) l.points.push_back({x + static_cast<int>(rng() % 40), y + static_cast<int>(rng() % 40)});
      if (t % 2 == 0) l.points.push_back(l.points.front());   // a closed ring; odd t: open lines
      const Tcompared c = compare(l, widths, 72);
      all.band += c.band;
      all.differing += c.differing;
      all.apart += c.apart;
    }
    EXPECT_EQ(all.apart, 0) << "widest " << widths.front();
    EXPECT_LT(all.differing * 200, all.band) << "widest " << widths.front() << ": " << all.differing << " of " << all.band;
    std::printf("widest %d: %ld of %ld band pixels differ by one stroke\n", widths.front(), all.differing, all.band);
  }
}

// The blender's polygon tint with an edge band: the band worked out here against the
// painter stroking each width, upright and slanted rings, graded or not, in parts.
TEST(StrokeBand, TheBlendersEdgeTintMatchesThePaintersStrokes) {
  const std::vector<std::pair<Tpoints, TiList>> shapes = {
      {{{10, 10}, {70, 10}, {70, 50}, {10, 50}, {10, 10}}, {}},
      {{{5, 5}, {75, 5}, {75, 55}, {5, 55}, {5, 5}, {25, 20}, {50, 20}, {50, 40}, {25, 40}, {25, 20}}, {5, 5}},
      {{{8, 6}, {71, 12}, {66, 55}, {12, 44}, {8, 6}}, {}},
      {{{30, 20}, {52, 26}, {36, 41}, {30, 20}}, {}},
  };
  const SwitchGuard keep(bandsByStrokes(), setBandsByStrokes);
  long differing = 0, banded = 0;
  for (int width : {2, 3, 4, 7})
    for (bool graded : {true, false})
      for (size_t k = 0; k < shapes.size(); ++k) {
        TDIBSection pictures[2] = {TDIBSection(80, 60), TDIBSection(80, 60)};
        for (int byStrokes = 0; byStrokes < 2; ++byStrokes) {
          pictures[byStrokes].fill(RGB(240, 230, 200));
          setBandsByStrokes(byStrokes == 1);
          Tblend b;
          b.Tint(pictures[byStrokes].canvas(), TRect{0, 0, 80, 60}, shapes[k].first, shapes[k].second, RGB(100, 180, 90),
                 RGB(0, 0, 160), width, graded, 70);
        }
        setBandsByStrokes(keep.was());
        int here = 0, worst = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 80; ++x) {
            const TColor a = pictures[0].pixel(x, y), c = pictures[1].pixel(x, y);
            if (a == c) continue;
            ++here;
            for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((c >> shift) & 255)));
          }
        const std::string what = "width " + std::to_string(width) + (graded ? " graded" : "") + ", shape " + std::to_string(k);
        if (k < 2) {
          EXPECT_EQ(here, 0) << what;
        }
        // one grade: 70 % of the widest gap between the fill's and the edge's channels over the grades
        EXPECT_LE(worst, 180 * 70 / 100 / (graded ? std::max(1, width / 2) : 1) + 2) << what;
        differing += here;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 80; ++x) banded += pictures[1].pixel(x, y) != RGB(240, 230, 200);
      }
  EXPECT_LT(differing * 100, banded) << differing << " of " << banded;
}

namespace {

// Every width on its own over the rows it reaches, each pixel raised to the width's level
// (its index + 1) where the width's round ends or band hold its centre.
std::vector<uint8_t> bandByWidths(const Tlines& l, const std::vector<int>& widths, const TRect& area) {
  const int aw = area.width();
  std::vector<uint8_t> out(static_cast<size_t>(aw) * area.height(), 0);
  auto raise = [&](int y, double xl, double xr, bool leftOpen, uint8_t k) {
    if (!(xl <= xr)) return;
    const int x0 = std::max(area.left, leftOpen ? static_cast<int>(std::floor(xl - 0.5)) + 1
                                                : static_cast<int>(std::ceil(xl - 0.5)));
    const int x1 = std::min(area.right, static_cast<int>(std::floor(xr - 0.5)) + 1);
    for (int x = x0; x < x1; ++x) {
      uint8_t& v = out[static_cast<size_t>(y - area.top) * aw + (x - area.left)];
      v = std::max(v, k);
    }
  };
  auto segment = [&](TPoint a, TPoint b) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, dx = bx - ax, dy = by - ay, L = dx * dx + dy * dy;
    for (size_t i = 0; i < widths.size(); ++i) {
      const uint8_t k = static_cast<uint8_t>(i + 1);
      const double h = widths[i] / 2.0, h2 = h * h;
      const int y0 = std::max(area.top, static_cast<int>(std::floor(std::min(ay, by) - h)) - 1);
      const int y1 = std::min(area.bottom, static_cast<int>(std::ceil(std::max(ay, by) + h)) + 1);
      for (int y = y0; y < y1; ++y) {
        const double cy = y + 0.5, ry = cy - ay, rb = cy - by;
        if (ry * ry <= h2) raise(y, ax - std::sqrt(h2 - ry * ry), ax + std::sqrt(h2 - ry * ry), false, k);
        if (rb * rb <= h2 && L > 0) raise(y, bx - std::sqrt(h2 - rb * rb), bx + std::sqrt(h2 - rb * rb), false, k);
        if (L <= 0) continue;
        if (dy == 0) {
          if (ry * ry < h2 || (ry * ry == h2 && ry > 0)) raise(y, std::min(ax, bx), std::max(ax, bx), false, k);
        } else if (dx == 0) {
          if (cy >= std::min(ay, by) && cy <= std::max(ay, by)) raise(y, ax - h, ax + h, true, k);
        } else {
          double t0 = ax - ry * (dy / dx), t1 = t0 + L / dx;
          if (t0 > t1) std::swap(t0, t1);
          const double mid = ax + ry * (dx / dy), across = h * std::sqrt(L) / std::abs(dy);
          raise(y, std::max(t0, mid - across), std::min(t1, mid + across), false, k);
        }
      }
    }
  };
  size_t at = 0;
  for (int n : l.counts) {
    for (int i = 1; i < n; ++i) segment(l.points[at + i - 1], l.points[at + i]);
    at += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace

// The band equals each width worked out on its own with both round ends of every segment:
// random rings and open lines (some with repeated points, some closed rings all of one point
// or ending on a repeat), widths narrowing, widening,
// repeated and of one pixel, in areas that hold the shapes and areas that cut them.
TEST(StrokeBand, EqualsEachWidthWithBothEndsOfEverySegment) {
  std::mt19937 rng(41);
  const std::vector<std::vector<int>> widthSets = {{12, 10, 8, 6, 4, 2}, {3, 2}, {7, 5, 4, 3, 2, 1}, {2, 6, 4},
                                                  {5, 5, 3}, {9}, {1, 2, 3, 4}};
  int banded = 0;
  for (int shape = 0; shape < 60; ++shape) {
    Tlines l;
    const int rings = 1 + static_cast<int>(rng() % 2);
    for (int r = 0; r < rings; ++r) {
      const int n = 2 + static_cast<int>(rng() % 5);
      for (int i = 0; i < n; ++i) {
        // some level and upright edges among slanted ones
        TPoint p{static_cast<int>(rng() % 50), static_cast<int>(rng() % 50)};
        if (i > 0 && rng() % 7 == 0) p = l.points.back();
        else if (i > 0 && rng() % 3 == 0) p.y = l.points.back().y;
        else if (i > 0 && rng() % 3 == 0) p.x = l.points.back().x;
        l.points.push_back(p);
      }
      if (shape % 2 == 0) l.points.push_back(l.points[l.points.size() - static_cast<size_t>(n)]);
      l.counts.push_back(static_cast<int>(l.points.size()) - (r == 0 ? 0 : l.counts[0]));
    }
    // closed rings of one point over and over, and ending on their first point repeated
    if (shape == 0) l = {{{20, 20}, {20, 20}, {20, 20}}, {3}};
    if (shape == 1) l = {{{10, 10}, {40, 12}, {30, 30}, {10, 10}, {10, 10}, {25, 5}, {25, 5}, {45, 40}, {25, 5}}, {5, 4}};
    auto compare = [&](const Tlines& lines, const std::vector<int>& widths, const TRect& area) {
      std::vector<uint8_t> got;
      strokeBand(lines.points.data(), lines.points.size(), lines.counts, widths, area, got);
      const std::vector<uint8_t> want = bandByWidths(lines, widths, area);
      ASSERT_EQ(got.size(), want.size());
      int wrong = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        wrong += got[i] != want[i];
        banded += got[i] != 0;
      }
      EXPECT_EQ(wrong, 0) << "shape " << shape << ", " << widths.size() << " widths from " << widths[0] << " at "
                          << area.left << ", " << area.top;
    };
    for (const std::vector<int>& widths : widthSets)
      for (const TRect& area : {TRect{-8, -8, 58, 58}, TRect{10, 5, 40, 30}}) compare(l, widths, area);
    // wide round ends, and the same far out, where the rows' sums round at a coarser step
    if (shape % 6 == 0)
      for (const int far : {0, 33554000}) {
        Tlines moved = l;
        for (TPoint& p : moved.points) p = TPoint{p.x + far, p.y - far};
        compare(moved, {45, 38, 21, 9, 2}, TRect{far - 30, -far - 30, far + 80, -far + 80});
      }
  }
  EXPECT_GT(banded, 100000);
}
