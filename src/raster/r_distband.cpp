#include "raster/r_distband.h"

#include "raster/r_thickline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> distBandOn{true};

// The greys of one band by what a pixel's position gives directly:
// - across a segment, by k = floor(u) + distOffset, where u is twice the centre's signed
//   distance from the segment's line, its sign chosen so that centres on an edge lie on the
//   negative side: there the narrowest stroke holding the centre is n = -floor(u) (the edge
//   counts), on the positive side n = floor(u) + 1 (it does not);
// - about an inner point, by m = 4 d², d the centre's distance from the point: a whole number
//   (the centre lies half a pixel off the point's grid both ways) that is never a square, so
//   the narrowest stroke is n = floor(sqrt(m)) + 1.
// n below 2 is the stroke of width 2; n beyond the width, no stroke (0, which raises nothing).
// Only the strokes up to limit (at most the width) are in the tables; wider ones give 0.
struct DistBandTables {
  int width = -1, limit = -1;
  std::vector<uint8_t> greys;
  std::vector<uint8_t> across;   // by k
  std::vector<uint8_t> round;    // by m, up to width²

  static constexpr int distOffset(int width) { return width + 3; }

  void set(int w, int lim, const uint8_t* g) {
    if (w == width && lim == limit && std::memcmp(greys.data(), g, static_cast<size_t>(w) + 1) == 0) return;
    width = w;
    limit = lim;
    greys.assign(g, g + w + 1);
    auto greyOf = [&](int n) -> uint8_t { return n > lim ? 0 : greys[static_cast<size_t>(std::max(n, 2))]; };
    const int off = distOffset(w);
    across.assign(static_cast<size_t>(2 * off + 1), 0);
    for (int k = 0; k <= 2 * off; ++k) {
      const int f = k - off;
      across[static_cast<size_t>(k)] = greyOf(f >= 0 ? f + 1 : -f);
    }
    round.assign(static_cast<size_t>(w) * w + 1, 0);
    int n = 0;
    for (int m = 0; m <= w * w; ++m) {
      while (n * n <= m) ++n;   // n = floor(sqrt(m)) + 1
      round[static_cast<size_t>(m)] = greyOf(n);
    }
  }
};

inline int distFloor(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i);
}
inline int distCeil(double v) {
  const int i = static_cast<int>(v);
  return i + (v > i);
}

// the largest s with s² <= r, r >= 0
int distRootFloor(int r) {
  int s = static_cast<int>(std::sqrt(static_cast<double>(r)));
  while (s > 0 && s * s > r) --s;
  while ((s + 1) * (s + 1) <= r) ++s;
  return s;
}

inline int64_t distFloorDiv(int64_t a, int64_t b) {   // b > 0
  const int64_t q = a / b;
  return q - ((a % b) < 0);
}

// The columns x with k x + c >= 0 (or > 0 when strict) narrowed into [x0, x1].
inline void distHalfLine(int64_t k, int64_t c, bool strict, int64_t& x0, int64_t& x1) {
  if (k > 0) {
    // x >= -c / k
    x0 = std::max(x0, strict ? distFloorDiv(-c, k) + 1 : -distFloorDiv(c, k));
  } else if (k < 0) {
    // x <= c / -k
    x1 = std::min(x1, strict ? -distFloorDiv(-c, -k) - 1 : distFloorDiv(c, -k));
  } else if (strict ? c <= 0 : c < 0) {
    x1 = x0 - 1;
  }
}

// The pixels of the clip whose centres lie within width/2 of the segment from a to b, between
// its two ends, raised to their greys across it. At a free end (freeStart, freeEnd) the
// stroke ends flat; a centre on that edge counts as on any other edge of the painter's fill
// (in on a lower or right edge).
void distAlong(uint8_t* bits, int stride, const TRect& clip, TPoint a, TPoint b, bool freeStart, bool freeEnd, int width,
               int off, const uint8_t* across) {
  const double ax = a.x, ay = a.y, dx = b.x - ax, dy = b.y - ay;
  const double L2 = dx * dx + dy * dy, L = std::sqrt(L2);
  const double h = width * 0.5;
  // across: |T| <= hL, T = (X - ax)(-dy) + (Y - ay) dx, (X, Y) a pixel's centre, with a
  // little room, where the tables answer for the centres beyond the band
  const double hL = h * L * (1 + 1e-12) + 1e-9;
  // along, in whole numbers: 0 <= q·d <= 2 L², q = (2x + 1 - 2 a.x, 2y + 1 - 2 a.y)
  const int64_t idx = int64_t{b.x} - a.x, idy = int64_t{b.y} - a.y, twoL2 = 2 * (idx * idx + idy * idy);
  // an end's edge keeps the centres on it where its outward normal (-d at the start, d at
  // the end) points right, or down
  const bool startKeeps = -idx > 0 || (idx == 0 && -idy > 0), endKeeps = idx > 0 || (idx == 0 && idy > 0);
  const bool startStrict = freeStart && !startKeeps, endStrict = freeEnd && !endKeeps;
  // the side whose outward normal (-dy, dx) points right, or down on a level segment, keeps
  // the centres on its edges
  const bool keepsPlus = -dy > 0 || (dy == 0 && dx > 0);
  const double sigma = keepsPlus ? -1 : 1;
  const double step = sigma * (-2 * dy) / L;
  // the rows the segment's rectangle reaches
  const double reachY = h * std::fabs(dx) / L;
  const int y0 = std::max(clip.top, distCeil(std::min(ay, ay + dy) - reachY - 0.5));
  const int y1 = std::min(clip.bottom - 1, distFloor(std::max(ay, ay + dy) + reachY - 0.5));
  const double invDy = dy != 0 ? 1 / dy : 0;
  for (int y = y0; y <= y1; ++y) {
    const double ry = y + 0.5 - ay;
    int64_t x0 = clip.left, x1 = clip.right - 1;
    // along: 2 dx x + c0 in [0, 2 L²]
    const int64_t c0 = (1 - 2 * int64_t{a.x}) * idx + (2 * int64_t{y} + 1 - 2 * int64_t{a.y}) * idy;
    distHalfLine(2 * idx, c0, startStrict, x0, x1);
    distHalfLine(-2 * idx, twoL2 - c0, endStrict, x0, x1);
    if (x0 > x1) continue;
    if (dy != 0) {
      double t0 = (ry * dx - hL) * invDy, t1 = (ry * dx + hL) * invDy;
      if (t0 > t1) std::swap(t0, t1);
      x0 = std::max<int64_t>(x0, distCeil(std::max(ax + t0 - 0.5, clip.left - 1.0)));
      x1 = std::min<int64_t>(x1, distFloor(std::min(ax + t1 - 0.5, clip.right + 1.0)));
    } else if (std::fabs(ry * dx) > hL) {
      continue;
    }
    if (x0 > x1) continue;
    // twice the signed distance of the first centre, times L: a whole number, exact, so that
    // a centre on an edge (where the quotient is whole) is found there
    const double e = (2.0 * x0 + 1 - 2 * ax) * -dy + (2 * ry) * dx;
    double v = (sigma * e) / L + off;
    uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
    for (int64_t x = x0; x <= x1; ++x, v += step) {
      const uint8_t g = across[static_cast<int>(v)];
      row[x] = std::max(row[x], g);
    }
  }
}

// The pixels of the clip whose centres lie within width/2 of the inner point c, on the outer
// side of the turn there, raised to their greys about it: the round join. The join fills the
// wedge between the two pieces' ends, the centres past the end of the piece coming in (along
// `in`) and short of the start of the piece going on (along `out`); the rest of the circle the
// pieces cover themselves, but beyond the far end of a piece shorter than half the width,
// where the stroke has its flat end.
void distRound(uint8_t* bits, int stride, const TRect& clip, TPoint c, TPoint in, TPoint out, int width,
               const uint8_t* round) {
  const int ww = width * width;
  // centres on rows whose |2 (y + 1/2 - c.y)| is at most the width
  const int reach = (width + 1) / 2;
  const int y0 = std::max(clip.top, c.y - reach), y1 = std::min(clip.bottom - 1, c.y + reach);
  // with q = 2 (centre - c) = (a, b): q·in >= 0 and q·out <= 0, each a bound on a for a row
  const double inX = in.x, inY = in.y, outX = out.x, outY = out.y;
  for (int y = y0; y <= y1; ++y) {
    const int b = 2 * (y - c.y) + 1, bb = b * b;
    if (bb > ww) continue;
    const int amax = distRootFloor(ww - bb);
    // a = 2 (x - c.x) + 1, odd, within [-amax, amax]
    double lo = -amax - 0.5, hi = amax + 0.5;
    // a inX + b inY >= 0 and a outX + b outY <= 0, with a little room: the pieces' own
    // pixels hold the same greys along those lines
    auto bound = [&](double k, double rest) {
      // k a + rest >= 0
      if (k > 0) lo = std::max(lo, -rest / k - 1e-9);
      else if (k < 0) hi = std::min(hi, -rest / k + 1e-9);
      else if (rest < 0) hi = lo - 1;
    };
    bound(inX, b * inY);
    bound(-outX, -b * outY);
    if (lo > hi) continue;
    // x from the odd a within [lo, hi]: a = 2 k + 1, k = x - c.x
    const int k0 = distCeil((lo - 1) * 0.5), k1 = distFloor((hi - 1) * 0.5);
    const int x0 = std::max(clip.left, c.x + k0);
    const int x1 = std::min(clip.right - 1, c.x + k1);
    if (x0 > x1) continue;
    int a = 2 * (x0 - c.x) + 1;
    int m = a * a + bb;
    uint8_t* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = x0; x <= x1; ++x) {
      const uint8_t g = round[m];
      row[x] = std::max(row[x], g);
      m += 4 * a + 4;
      a += 2;
    }
  }
}

}  // namespace

bool distanceBand(uint8_t* bits, int stride, int pictureWidth, int pictureHeight, const TRect& clip, const TPoint* pts,
                  int count, int width, const uint8_t* greys) {
  if (count < 2 || width < 2 || width > 255) return false;
  thread_local std::vector<TPoint> points;
  points.clear();
  constexpr int32_t far = 1 << 24;
  for (int i = 0; i < count; ++i) {
    const TPoint p = pts[i];
    if (p.x < -far || p.x > far || p.y < -far || p.y > far) return false;
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  const size_t n = points.size();
  if (n < 2) return false;
  // The painter's round join at a point next to a piece no longer than half the width takes
  // shapes of its own (the inside of the turn rounded as well, arcs the long way round): such
  // points are awkward. The pieces that meet at one are stroked as the painter strokes them,
  // a run of them as one polyline, at the widths that make the point awkward; the distances
  // stand for the narrower strokes there and for every stroke elsewhere.
  thread_local std::vector<int64_t> length2;     // each piece's length squared
  thread_local std::vector<char> awkward;        // by point
  thread_local std::vector<int> exactFrom;       // by piece: the narrowest stroke laid as the painter's, or width + 1
  length2.resize(n - 1);
  for (size_t j = 0; j + 1 < n; ++j) {
    const int64_t dx = int64_t{points[j + 1].x} - points[j].x, dy = int64_t{points[j + 1].y} - points[j].y;
    length2[j] = dx * dx + dy * dy;
  }
  const int64_t ww = int64_t{width} * width;
  awkward.assign(n, 0);
  bool anyAwkward = false;
  for (size_t i = 1; i + 1 < n; ++i) {
    awkward[i] = 4 * std::min(length2[i - 1], length2[i]) <= ww;
    anyAwkward = anyAwkward || awkward[i];
  }
  exactFrom.assign(n - 1, width + 1);
  thread_local std::vector<std::pair<size_t, size_t>> runs;   // [first point, last point] of each run
  runs.clear();
  if (anyAwkward) {
    for (size_t j = 0; j + 1 < n;) {
      if (!awkward[j] && !awkward[j + 1]) {
        ++j;
        continue;
      }
      size_t e = j;
      int64_t shortest = length2[j];
      while (e + 1 < n && (awkward[e] || awkward[e + 1])) shortest = std::min(shortest, length2[e++]);
      // the pieces j .. e - 1, points j .. e; the strokes of widths c and up, c² >= 4 shortest
      int c = 2;
      while (int64_t{c} * c < 4 * shortest) ++c;
      for (size_t k = j; k < e; ++k) exactFrom[k] = c;
      // a run the painter's way must be one it strokes as a polyline, wholly on the picture
      // or near it
      if (points[j] == points[e] || pictureWidth > 16384 || pictureHeight > 16384) return false;
      for (size_t k = j; k <= e; ++k)
        if (points[k].x < -4096 || points[k].y < -4096 || points[k].x >= pictureWidth + 4096 ||
            points[k].y >= pictureHeight + 4096)
          return false;
      runs.emplace_back(j, e);
      j = e;
    }
  }
  if (clip.isEmpty()) return true;
  thread_local DistBandTables full, narrow;
  full.set(width, width, greys);
  const int off = DistBandTables::distOffset(width);
  auto tablesUpTo = [&](int limit) -> const DistBandTables& {
    if (limit >= width) return full;
    narrow.set(width, limit, greys);
    return narrow;
  };
  for (size_t j = 0; j + 1 < n; ++j) {
    const int limit = exactFrom[j] - 1;
    if (limit < 2) continue;
    distAlong(bits, stride, clip, points[j], points[j + 1], j == 0, j + 2 == n, limit, off,
              tablesUpTo(limit).across.data());
  }
  // (a polyline ending on its first point has its two flat ends there, as any other)
  for (size_t i = 1; i + 1 < n; ++i) {
    const int limit = awkward[i] ? exactFrom[i] - 1 : width;
    if (limit < 2) continue;
    const TPoint c = points[i], p = points[i - 1], q = points[i + 1];
    distRound(bits, stride, clip, c, TPoint{c.x - p.x, c.y - p.y}, TPoint{q.x - c.x, q.y - c.y}, limit,
              tablesUpTo(limit).round.data());
  }
  for (const auto& [j, e] : runs)
    for (int w = width; w >= exactFrom[j]; --w)
      if (!raiseThickGrey(bits, stride, pictureWidth, pictureHeight, clip, points.data() + j, static_cast<int>(e - j + 1), w,
                          greys[w]))
        return false;
  return true;
}

void setBandByDistance(bool on) { distBandOn.store(on, std::memory_order_relaxed); }
bool bandByDistance() { return distBandOn.load(std::memory_order_relaxed); }
