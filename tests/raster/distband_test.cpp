#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_distband.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int side = 160;

// the greys of a band of the width by stroke width: apart by 10, darker as the stroke widens
std::vector<uint8_t> bandGreys(int width) {
  std::vector<uint8_t> g(static_cast<size_t>(width) + 1, 0);
  for (int n = 2; n <= width; ++n) g[static_cast<size_t>(n)] = static_cast<uint8_t>(250 - 10 * n);
  return g;
}

// the stroke a grey belongs to: 2 .. width, and width + 1 for no stroke
int strokeOf(uint8_t grey, int width) { return grey == 0 ? width + 1 : (250 - grey) / 10; }

// the painter's band: strokes of the widths down to the narrowest (2 unless given),
// flat-ended and round-joined, widest first, each in its grey
std::vector<uint8_t> painted(const std::vector<TPoint>& pts, int width, int narrowest = 2) {
  TDIBSection bm(side, side);
  bm.fill(clBlack);
  TCanvas& cv = bm.canvas();
  const std::vector<uint8_t> greys = bandGreys(width);
  for (int n = width; n >= narrowest; --n) {
    cv.pen = TPen{};
    cv.pen.width = n;
    const int g = greys[static_cast<size_t>(n)];
    cv.pen.color = RGB(g, g, g);
    cv.pen.endCap = TPenEnd::flat;
    cv.pen.join = TPenJoin::round;
    cv.polyline(pts.data(), static_cast<int>(pts.size()));
  }
  std::vector<uint8_t> out(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) out[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>(GetRValue(bm.pixel(x, y)));
  return out;
}

std::vector<uint8_t> here(const std::vector<TPoint>& pts, int width, const TRect& clip, bool* laid) {
  std::vector<uint8_t> out(static_cast<size_t>(side) * side, 0);
  const std::vector<uint8_t> greys = bandGreys(width);
  *laid = distanceBand({out.data(), side, side, side, clip}, pts.data(), static_cast<int>(pts.size()), width, greys.data());
  return out;
}

// Where a pixel's centre lies against the polyline's ideal strokes: its distance to the
// polyline (across a segment between its ends, or from a joined point), and its distance to
// the nearest flat end's edge among the centres that edge bounds.
struct Place {
  double d = 1e9, toEnd = 1e9;
};

Place placeOf(const std::vector<TPoint>& pts, int width, int x, int y) {
  std::vector<TPoint> q;
  for (const TPoint& p : pts)
    if (q.empty() || !(q.back() == p)) q.push_back(p);
  const double cx = x + 0.5, cy = y + 0.5;
  Place pl;
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    const double ax = q[i].x, ay = q[i].y, dx = q[i + 1].x - ax, dy = q[i + 1].y - ay, L = std::hypot(dx, dy);
    const double along = ((cx - ax) * dx + (cy - ay) * dy) / L, across = std::fabs((cx - ax) * -dy + (cy - ay) * dx) / L;
    if (along >= 0 && along <= L) pl.d = std::min(pl.d, across);
    if (across <= width / 2.0 + 0.5) {
      if (i == 0) pl.toEnd = std::min(pl.toEnd, std::fabs(along));
      if (i + 2 == q.size()) pl.toEnd = std::min(pl.toEnd, std::fabs(along - L));
    }
  }
  // a join: past the end of the piece coming in, short of the start of the one going on
  for (size_t i = 1; i + 1 < q.size(); ++i) {
    const double qx = cx - q[i].x, qy = cy - q[i].y;
    if (qx * (q[i].x - q[i - 1].x) + qy * (q[i].y - q[i - 1].y) >= 0 &&
        qx * (q[i + 1].x - q[i].x) + qy * (q[i + 1].y - q[i].y) <= 0)
      pl.d = std::min(pl.d, std::hypot(qx, qy));
  }
  return pl;
}

struct Tally {
  int laid = 0;         // polylines whose band was worked out from the distances
  long band = 0;        // pixels in the band, either way
  long differing = 0;
  long apart = 0;       // differing by more than one stroke
  long apartOffEnd = 0; // of those, the ones whose centre is not on a flat end's edge
  long farFromEdge = 0; // differing, though further than the tolerance from every edge
  double worst = 0;     // the furthest a differing pixel's centre lies from the edge between its strokes
};

constexpr double tolerance = 0.2;

void compare(const std::vector<TPoint>& pts, int width, Tally& t) {
  bool laid = false;
  const std::vector<uint8_t> got = here(pts, width, TRect{0, 0, side, side}, &laid);
  // declined (a run of short pieces closing on itself): the line drawer strokes every width
  if (!laid) return;
  ++t.laid;
  const std::vector<uint8_t> want = painted(pts, width);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const size_t i = static_cast<size_t>(y) * side + x;
      if (want[i] == 0 && got[i] == 0) continue;
      ++t.band;
      if (want[i] == got[i]) continue;
      ++t.differing;
      const int a = strokeOf(want[i], width), b = strokeOf(got[i], width);
      const Place pl = placeOf(pts, width, x, y);
      // a centre on a flat end's edge: the painter rounds the end's corners each width its
      // own way, and the centre falls in some widths and out of others
      const bool onEnd = pl.toEnd < 1e-9;
      if (std::abs(a - b) != 1) {
        ++t.apart;
        t.apartOffEnd += !onEnd;
      }
      // the edge between the strokes min(a, b) and max(a, b), or a flat end's edge
      const double off = std::min(std::fabs(pl.d - std::min(a, b) / 2.0), pl.toEnd);
      t.worst = std::max(t.worst, off);
      if (off > tolerance) ++t.farFromEdge;
    }
}

}  // namespace

// Level and upright segments put the edges of odd widths through pixel centres: the painter
// keeps those on the lower and right edges and not on the upper and left ones, and so must
// the band. Whole-numbered corners and straight pieces leave nothing to round, so every pixel
// is the painter's, the flat ends and the round joins included.
TEST(DistanceBand, LevelAndUprightLinesGiveThePaintersBand) {
  const std::vector<std::vector<TPoint>> lines = {
      {{20, 40}, {120, 40}},
      {{120, 40}, {20, 40}},
      {{40, 20}, {40, 130}},
      {{40, 130}, {40, 20}},
      {{20, 30}, {100, 30}, {100, 120}},
      {{30, 30}, {130, 30}, {130, 130}, {30, 130}, {30, 30}},
  };
  for (int width = 2; width <= 13; ++width)
    for (size_t l = 0; l < lines.size(); ++l) {
      bool laid = false;
      const std::vector<uint8_t> got = here(lines[l], width, TRect{0, 0, side, side}, &laid);
      ASSERT_TRUE(laid);
      const std::vector<uint8_t> want = painted(lines[l], width);
      long band = 0, differing = 0;
      for (size_t i = 0; i < want.size(); ++i) {
        band += want[i] != 0;
        differing += want[i] != got[i];
      }
      EXPECT_GE(band, 90 * width);
      // the round joins' arcs are the painter's chords: only straight pieces are exact
      if (l < 4) EXPECT_EQ(differing, 0) << "line " << l << " width " << width;
      else EXPECT_LT(differing, band / 50) << "line " << l << " width " << width;
    }
}

// Random polylines of widths 2 to 24 against the painter's band stroked width by width:
// short and long pieces, sharp turns and turns straight back, points given twice, three
// points on a line, rings, points off the picture. A pixel may differ only where its centre
// lies within the tolerance of the edge between the two strokes (the painter's chords and
// 1/64-pixel corners), or of a flat end's edge; it then differs by one stroke, and few do.
TEST(DistanceBand, RandomPolylinesGiveThePaintersBandButAtItsEdges) {
  std::mt19937 rng(11);
  Tally t;
  for (int round = 0; round < 600; ++round) {
    const int width = 2 + round % 23;
    const int kind = round % 8;
    const int step = kind == 0 ? 3 : kind == 1 ? 9 : kind == 6 ? 120 : 35;
    std::vector<TPoint> pts;
    int x = 40 + static_cast<int>(rng() % 80), y = 40 + static_cast<int>(rng() % 80);
    pts.push_back({x, y});
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k) {
      const int px = x, py = y;
      x += static_cast<int>(rng() % (2 * step + 1)) - step;
      y += static_cast<int>(rng() % (2 * step + 1)) - step;
      if (kind == 2 && k % 2 == 1) {
        // straight back, or nearly, along the piece before
        const TPoint before = pts[pts.size() - 2];
        x = before.x + static_cast<int>(rng() % 5) - 2;
        y = before.y + static_cast<int>(rng() % 5) - 2;
      }
      if (kind == 3 && k % 3 == 1) {
        // on along the same line
        x = px + (px - pts[pts.size() - 2].x);
        y = py + (py - pts[pts.size() - 2].y);
      }
      if (kind == 4 && k % 2 == 1) pts.push_back({px, py});   // a point given twice
      if (kind == 5) (k % 2 ? x : y) = k % 2 ? px : py;        // level and upright pieces
      pts.push_back({x, y});
    }
    if (kind == 7 && pts.size() > 2) pts.push_back(pts.front());   // a ring
    bool distinct = false;
    for (const TPoint& p : pts) distinct = distinct || !(p == pts.front());
    if (!distinct) continue;
    compare(pts, width, t);
    if (HasFatalFailure()) return;
  }
  std::printf("distance band: %d of 600 polylines, %ld of %ld band pixels differ (%.3f %%), %ld by more than one "
              "stroke, %ld further than %.2f px from an edge; the furthest %.3f px\n",
              t.laid, t.differing, t.band, 100.0 * t.differing / t.band, t.apart, t.farFromEdge, tolerance, t.worst);
  EXPECT_GT(t.laid, 580);
  EXPECT_GT(t.band, 500000);
  EXPECT_EQ(t.farFromEdge, 0);
  EXPECT_EQ(t.apartOffEnd, 0);
  EXPECT_LT(t.apart, t.band / 5000);
  EXPECT_LT(t.differing, t.band / 100);
}
