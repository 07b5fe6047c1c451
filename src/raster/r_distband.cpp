#include "raster/r_distband.h"

#include "raster/r_thickline.h"

#include <algorithm>
#include <atomic>
#include <climits>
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
  std::vector<int> halfRun;      // by |b|, b odd: the largest odd a with a² + b² <= limit², or -1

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
    halfRun.assign(static_cast<size_t>(lim) + 3, -1);
    for (int b = 1; b <= lim; b += 2) {
      int a = -1;
      while ((a + 2) * (a + 2) + b * b <= lim * lim) a += 2;
      halfRun[static_cast<size_t>(b)] = a;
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

// a segment of the polyline from a to b, and which of its ends are the polyline's own
struct BandSegment {
  TPoint a, b;
  bool freeStart, freeEnd;
};

// The pixels of the raster's clip whose centres lie within width/2 of the segment, between its
// two ends, raised to their greys across it. At a free end (freeStart, freeEnd) the stroke
// ends flat; a centre on that edge counts as on any other edge of the painter's fill (in on a
// lower or right edge).
void distAlong(const TgreyRaster& grey, const BandSegment& seg, int width, int off, const uint8_t* across,
               double fromT = 0, double toT = 1) {
  uint8_t* const bits = grey.bits;
  const int stride = grey.stride;
  const TRect& clip = grey.clip;
  const TPoint a = seg.a, b = seg.b;
  const bool freeStart = seg.freeStart, freeEnd = seg.freeEnd;
  const double ax = a.x, ay = a.y, dx = b.x - ax, dy = b.y - ay;
  const double L = std::sqrt(dx * dx + dy * dy), invL = 1 / L;
  const double h = width * 0.5;
  // along, in whole numbers: 0 <= S2 <= 2 L², S2 = q·d, q = (2x + 1 - 2 a.x, 2y + 1 - 2 a.y)
  const int64_t idx = int64_t{b.x} - a.x, idy = int64_t{b.y} - a.y;
  // or a part of it, from fromT to toT of the way along, cut off a hair outward
  const int64_t whole = 2 * (idx * idx + idy * idy);
  const int64_t s2From = fromT > 0 ? static_cast<int64_t>(std::floor(fromT * static_cast<double>(whole))) : 0;
  const int64_t twoL2 = toT < 1 ? static_cast<int64_t>(std::ceil(toT * static_cast<double>(whole))) : whole;
  // an end's edge keeps the centres on it where its outward normal (-d at the start, d at
  // the end) points right, or down
  const bool startKeeps = -idx > 0 || (idx == 0 && -idy > 0), endKeeps = idx > 0 || (idx == 0 && idy > 0);
  const bool startStrict = freeStart && !startKeeps, endStrict = freeEnd && !endKeeps;
  auto alongOk = [&](int64_t s2) {
    return (startStrict ? s2 > s2From : s2 >= s2From) && (endStrict ? s2 < twoL2 : s2 <= twoL2);
  };
  // the side whose outward normal (-dy, dx) points right, or down on a level segment, keeps
  // the centres on its edges
  const bool keepsPlus = -dy > 0 || (dy == 0 && dx > 0);
  const double sigma = keepsPlus ? -1 : 1;
  // u = sigma · 2T / L, T = (X - ax)(-dy) + (Y - ay) dx, (X, Y) a pixel's centre: off + u
  // steps by `step` a column and by `rowStep` a row
  const double step = sigma * (-2 * dy) * invL, rowStep = sigma * (2 * dx) * invL;
  // the rows the segment's rectangle reaches
  const double reachY = h * std::fabs(dx) * invL;
  const int y0 = std::max(clip.top, distCeil(std::min(ay, ay + dy) - reachY - 0.5));
  const int y1 = std::min(clip.bottom - 1, distFloor(std::max(ay, ay + dy) + reachY - 0.5));
  if (y0 > y1) return;
  // across, |T| <= hL: on a row the columns between two lines, found with a little room (the
  // tables answer for the centres beyond the band), their ends stepping row by row
  const double hL = h * L + 1e-6;
  const double ry0 = y0 + 0.5 - ay;
  double lo = -1e300, hi = 1e300, dLo = 0, dHi = 0;
  if (dy != 0) {
    const double t0 = (ry0 * dx - hL) / dy, t1 = (ry0 * dx + hL) / dy;
    lo = ax - 0.5 + std::min(t0, t1) - 1e-6;
    hi = ax - 0.5 + std::max(t0, t1) + 1e-6;
    dLo = dHi = dx / dy;
  }
  // the first centre of the row y0's column 0: u there exact where it is whole (a level or
  // upright segment), so that a centre on an edge is found there
  double uRow = (sigma * ((1 - 2 * ax) * -dy + (2 * ry0) * dx)) / L + off;
  int64_t c0 = (1 - 2 * int64_t{a.x}) * idx + (2 * int64_t{y0} + 1 - 2 * int64_t{a.y}) * idy;
  // along on a row: S2 = 2 dx x + c0 is 0 at x = rs and 2 L² at x = re, both stepping row by
  // row; the columns between them, a hair wider at an end joined to the next piece (whose
  // own pixels and the join's hold the same greys there), and set right in whole numbers at
  // a free end
  double rs = 0, re = 0, dR = 0;
  if (idx != 0) {
    rs = static_cast<double>(s2From - c0) / (2.0 * idx);
    re = static_cast<double>(twoL2 - c0) / (2.0 * idx);
    dR = -static_cast<double>(idy) / static_cast<double>(idx);
  }
  const bool startLow = idx > 0;   // the start bounds the columns from the left
  const bool freeLow = startLow ? freeStart : freeEnd, freeHigh = startLow ? freeEnd : freeStart;
  // a segment whose band lies well inside the clip needs no column held to it
  const bool inside = std::min(ax, ax + dx) - h - 2 >= clip.left && std::max(ax, ax + dx) + h + 2 < clip.right &&
                      std::min(ay, ay + dy) - h - 2 >= clip.top && std::max(ay, ay + dy) + h + 2 < clip.bottom;
  const uint32_t fixedStep = static_cast<uint32_t>(static_cast<int32_t>(std::lrint(step * 65536)));
  uint8_t* row = bits + static_cast<std::ptrdiff_t>(y0) * stride;
  for (int y = y0; y <= y1; ++y, lo += dLo, hi += dHi, uRow += rowStep, c0 += 2 * idy, rs += dR, re += dR, row += stride) {
    if (dy == 0 && std::fabs((y + 0.5 - ay) * dx) > hL) continue;
    double l = lo, r = hi;
    if (idx != 0) {
      l = std::max(l, (startLow ? rs : re) - 1e-9);
      r = std::min(r, (startLow ? re : rs) + 1e-9);
    } else if (!alongOk(c0)) {
      continue;
    }
    int64_t x0, x1;
    if (inside) {
      x0 = distCeil(l);
      x1 = distFloor(r);
    } else {
      x0 = std::max(clip.left, distCeil(std::max(l, clip.left - 1.0)));
      x1 = std::min(clip.right - 1, distFloor(std::min(r, clip.right + 1.0)));
    }
    if (freeLow && x0 <= x1 + 1) {
      if (x0 > clip.left && alongOk(2 * idx * (x0 - 1) + c0)) --x0;
      else if (x0 <= x1 && !alongOk(2 * idx * x0 + c0)) ++x0;
    }
    if (freeHigh && x1 >= x0 - 1) {
      if (x1 < clip.right - 1 && alongOk(2 * idx * (x1 + 1) + c0)) ++x1;
      else if (x1 >= x0 && !alongOk(2 * idx * x1 + c0)) --x1;
    }
    if (x0 > x1) continue;
    // stepped in 16.16 along the row: exact where the values are whole (a level or upright
    // segment), elsewhere off by far less than the painter's own rounding
    uint32_t v = static_cast<uint32_t>((uRow + static_cast<double>(x0) * step) * 65536 + 0.5);
    uint8_t* p = row + x0;
    uint8_t* const end = row + x1 + 1;
#pragma GCC unroll 2
    for (; p < end; ++p, v += fixedStep) {
      const uint8_t g = across[v >> 16];
      *p = std::max(*p, g);
    }
  }
}

// The pixels of the clip whose centres lie within width/2 of the inner point c, on the outer
// side of the turn there, raised to their greys about it: the round join. The join fills the
// wedge between the two pieces' ends, the centres past the end of the piece coming in (along
// `in`) and short of the start of the piece going on (along `out`); the rest of the circle the
// pieces cover themselves, but beyond the far end of a piece shorter than half the width,
// where the stroke has its flat end.
void distRound(uint8_t* bits, int stride, const TRect& clip, TPoint c, TPoint in, TPoint out, const DistBandTables& t) {
  const int width = t.limit;
  const uint8_t* const round = t.round.data();
  // centres on rows whose |2 (y + 1/2 - c.y)| is at most the width
  const int reach = (width + 1) / 2;
  const int y0 = std::max(clip.top, c.y - reach), y1 = std::min(clip.bottom - 1, c.y + reach);
  // with q = 2 (centre - c) = (a, b): q·in >= 0 and q·out <= 0, each a bound on a for a row
  const double inX = in.x, inY = in.y, outX = -out.x, outY = -out.y;
  const double invIn = inX != 0 ? 1 / inX : 0, invOut = outX != 0 ? 1 / outX : 0;
  for (int y = y0; y <= y1; ++y) {
    const int b = 2 * (y - c.y) + 1;
    const int amax = t.halfRun[static_cast<size_t>(std::abs(b))];
    if (amax < 0) continue;
    // a within [-amax, amax], a inX + b inY >= 0 and -(a outX + b outY) >= 0, with a little
    // room: the pieces' own pixels hold the same greys along those lines
    double lo = -amax, hi = amax;
    auto bound = [&](double k, double inv, double rest) {
      // k a + rest >= 0
      if (k > 0) lo = std::max(lo, -rest * inv - 1e-9);
      else if (k < 0) hi = std::min(hi, -rest * inv + 1e-9);
      else if (rest < 0) hi = lo - 1;
    };
    bound(inX, invIn, b * inY);
    bound(outX, invOut, b * outY);
    if (lo > hi) continue;
    // x from the odd a within [lo, hi]: a = 2 k + 1, k = x - c.x
    const int k0 = distCeil((lo - 1) * 0.5), k1 = distFloor((hi - 1) * 0.5);
    const int x0 = std::max(clip.left, c.x + k0);
    const int x1 = std::min(clip.right - 1, c.x + k1);
    if (x0 > x1) continue;
    int a = 2 * (x0 - c.x) + 1;
    int m = a * a + b * b;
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

bool distanceBand(const TgreyRaster& grey, const TPoint* pts, int count, int width, const uint8_t* greys) {
  uint8_t* const bits = grey.bits;
  const int stride = grey.stride, pictureWidth = grey.width, pictureHeight = grey.height;
  const TRect& clip = grey.clip;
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
  // The painter's round join at a point where the inside of the turn walks on to a piece no
  // longer than half the width takes shapes of its own (that side rounded as well, arcs the
  // long way round): such points are awkward. The pieces that meet at one are stroked as the
  // painter strokes them, a run of them as one polyline, at the widths that make a point of
  // the run awkward; the distances stand for the narrower strokes there and for every stroke
  // elsewhere.
  thread_local std::vector<int64_t> length2;     // each piece's length squared
  thread_local std::vector<char> awkward;        // by point
  thread_local std::vector<int64_t> critical;    // by point: the length squared of the piece its join's inside walks on to
  thread_local std::vector<int> exactFrom;       // by piece: the narrowest stroke laid as the painter's, or width + 1
  length2.resize(n - 1);
  for (size_t j = 0; j + 1 < n; ++j) {
    const int64_t dx = int64_t{points[j + 1].x} - points[j].x, dy = int64_t{points[j + 1].y} - points[j].y;
    length2[j] = dx * dx + dy * dy;
  }
  const int64_t ww = int64_t{width} * width;
  // The painter strokes one side of the line going on and the other coming back. At a point
  // it cuts the inside of the turn through the point unless the piece that side walks on to
  // is no longer than half the width (then it rounds that side too): the piece after the
  // point where the side going on is the inside (a turn toward its normal (dy, -dx)), the
  // piece before it otherwise. Near a free end (within a width along the line), or where the
  // line runs straight on or turns straight back, either piece counts.
  thread_local std::vector<double> along;        // by point: the length of the line up to it
  along.resize(n);
  along[0] = 0;
  for (size_t j = 0; j + 1 < n; ++j) along[j + 1] = along[j] + std::sqrt(static_cast<double>(length2[j]));
  awkward.assign(n, 0);
  critical.assign(n, INT64_MAX);
  bool anyAwkward = false;
  for (size_t i = 1; i + 1 < n; ++i) {
    const int64_t ax = int64_t{points[i].x} - points[i - 1].x, ay = int64_t{points[i].y} - points[i - 1].y;
    const int64_t bx = int64_t{points[i + 1].x} - points[i].x, by = int64_t{points[i + 1].y} - points[i].y;
    const int64_t cross = ax * by - ay * bx;
    const bool nearEnd = std::min(along[i], along[n - 1] - along[i]) <= width;
    critical[i] = cross < 0 && !nearEnd   ? length2[i]
                  : cross > 0 && !nearEnd ? length2[i - 1]
                                          : std::min(length2[i - 1], length2[i]);
    awkward[i] = 4 * critical[i] <= ww;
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
      int64_t shortest = INT64_MAX;
      for (; e + 1 < n && (awkward[e] || awkward[e + 1]); ++e)
        if (awkward[e]) shortest = std::min(shortest, critical[e]);
      // the pieces j .. e - 1, points j .. e (the last not awkward); the strokes of widths c
      // and up, c² >= 4 shortest, make one of the run's points awkward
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
  // A run's first and last pieces, where long, are laid the painter's way only near the
  // awkward point at their inner end: up to `reach` from it, their flat ends there inside the
  // band, which the distances lay beyond them (a pixel on from there) at every width.
  const double reach = width / 2.0 + 2;
  thread_local std::vector<double> cutAt;   // by piece: 0 uncut; > 0 cut this far from its start; < 0 from its end
  cutAt.assign(n - 1, 0);
  for (const auto& [j, e] : runs) {
    const double first = std::sqrt(static_cast<double>(length2[j])), last = std::sqrt(static_cast<double>(length2[e - 1]));
    if (first > reach + 1) cutAt[j] = -reach / first;
    if (last > reach + 1 && e - 1 != j) cutAt[e - 1] = reach / last;
  }
  // the runs' points as they are stroked, each run's from runStart[r]; a run cut so short
  // that it would close on itself is left to the painter with the rest
  thread_local std::vector<double> xy;
  thread_local std::vector<size_t> runStart;
  xy.clear();
  runStart.clear();
  for (const auto& [j, e] : runs) {
    runStart.push_back(xy.size());
    for (size_t k = j; k <= e; ++k) {
      double x = points[k].x, y = points[k].y;
      if (k == j && cutAt[j] < 0) {
        // a point `reach` from the awkward one, toward the start
        x = points[j + 1].x + (points[j].x - points[j + 1].x) * -cutAt[j];
        y = points[j + 1].y + (points[j].y - points[j + 1].y) * -cutAt[j];
      } else if (k == e && cutAt[e - 1] > 0) {
        x = points[e - 1].x + (points[e].x - points[e - 1].x) * cutAt[e - 1];
        y = points[e - 1].y + (points[e].y - points[e - 1].y) * cutAt[e - 1];
      }
      xy.push_back(x);
      xy.push_back(y);
    }
    const size_t first = runStart.back(), last = xy.size() - 2;
    if (xy[first] == xy[last] && xy[first + 1] == xy[last + 1]) return false;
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
    const bool freeStart = j == 0, freeEnd = j + 2 == n;
    if (cutAt[j] < 0) {
      // the first piece of a run: laid at every width from its start to a pixel past the cut
      const double t = 1 + cutAt[j];
      const double step = -cutAt[j] / reach;   // a pixel, as a share of the piece
      distAlong(grey, {points[j], points[j + 1], freeStart, false}, width, off, full.across.data(), 0,
                std::min(1.0, t + step));
      if (limit >= 2)
        distAlong(grey, {points[j], points[j + 1], false, freeEnd}, limit, off, tablesUpTo(limit).across.data(), t, 1);
      continue;
    }
    if (cutAt[j] > 0) {
      // the last piece of a run: laid at every width from a pixel short of the cut to its end
      const double t = cutAt[j], step = cutAt[j] / reach;
      distAlong(grey, {points[j], points[j + 1], false, freeEnd}, width, off, full.across.data(),
                std::max(0.0, t - step), 1);
      if (limit >= 2)
        distAlong(grey, {points[j], points[j + 1], freeStart, false}, limit, off, tablesUpTo(limit).across.data(), 0, t);
      continue;
    }
    if (limit < 2) continue;
    distAlong(grey, {points[j], points[j + 1], freeStart, freeEnd}, limit, off, tablesUpTo(limit).across.data());
  }
  // (a polyline ending on its first point has its two flat ends there, as any other)
  for (size_t i = 1; i + 1 < n; ++i) {
    const int limit = awkward[i] ? exactFrom[i] - 1 : width;
    if (limit < 2) continue;
    const TPoint c = points[i], p = points[i - 1], q = points[i + 1];
    distRound(bits, stride, clip, c, TPoint{c.x - p.x, c.y - p.y}, TPoint{q.x - c.x, q.y - c.y}, tablesUpTo(limit));
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    const auto& [j, e] = runs[r];
    // (checked above: each run is one the painter strokes here)
    for (int w = width; w >= exactFrom[j]; --w)
      raiseThickGrey(grey, xy.data() + runStart[r], static_cast<int>(e - j + 1), w, greys[w]);
  }
  return true;
}

void setBandByDistance(bool on) { distBandOn.store(on, std::memory_order_relaxed); }
bool bandByDistance() { return distBandOn.load(std::memory_order_relaxed); }
