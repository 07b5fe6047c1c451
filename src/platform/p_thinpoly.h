// The pixels the painter lights for a solid aliased polyline one pixel wide (a pen of width 0
// or 1, untransformed), worked out here so that a stroke can be written straight into a
// picture or a mask without the painter laying it on a scratch picture first.
//
// The painter draws such a polyline piece by piece, each piece stepped as a single line is
// (p_thinline.h: cut to a box a pixel beyond the picture in floating point, 26.6 ends, one
// pixel a row or column along the longer axis at a 16.16 position), but it carries from piece
// to piece the last pixel it lit, the way it went (down, up, right or left) and whether that
// piece ran within a quarter pixel a step of an axis, and uses them where two pieces meet:
// - a piece whose first pixel is the last one lit starts a step later (no pixel twice);
// - a piece that turns onto the other axis, or leaves a gap of more than a pixel, starts a
//   step earlier (no gap at the corner); two near-axis pieces meeting on the slant count as
//   a turn too;
// - a piece going on the same way whose first pixel is more than a pixel off the last one
//   across the longer axis is shifted by half a step;
// - a piece that doubles back along its axis gets a cap at its start (half a pixel more), and
//   a capped start whose first row (or column) lies one before the last pixel's begins on the
//   last pixel's row instead;
// - cutting a piece's far end, or the whole piece, at the box forgets the last pixel.
// The first and last pieces of an open polyline are capped when the pen's ends are not flat.
// A dashed pen's pattern runs on from piece to piece in 1/64 pixel, each pixel a step of 64
// along the longer axis, a piece stepped backwards reading the pattern backwards from where
// the piece ends (Dashes).
// A polyline whose last point is its first is a ring: no caps, and its first piece meets the
// last one as if that had just been drawn (without its own corrections). The pieces are
// stepped with do-while loops, so a piece shortened to nothing by the rules above still
// lights one pixel, as the painter's does.
// Compared with the painter pixel for pixel over random polylines and clips
// (tests/platform/thinpoly_test.cpp).
#pragma once
#include "platform/p_types.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace thinpoly {

// the way a piece was stepped; the two ways along one axis differ by one of the masks
enum Way : int { noWay = 0, downWay = 1, upWay = 2, rightWay = 4, leftWay = 8, acrossRows = 3, acrossColumns = 12 };

// A dash pattern as the painter steps it for a one-pixel pen: the ends of its dashes and gaps
// in 1/64 pixel from the pattern's start (each entry at least 1 and at most 65536), forwards
// and for the pattern read backwards, and where along it the polyline starts.
struct Dashes {
  std::vector<int> ends, backEnds;
  int length = 0;
  int offset = 0;
  // from the pen's pattern in pixels (dash, gap, dash, ...) and its offset, as the painter
  // reads them; false for a pattern it draws solid (none, or more than 1024 entries)
  template <class Lengths>
  bool set(const Lengths& pattern, double start) {
    const int n = static_cast<int>(pattern.size());
    if (n == 0 || n > 1024) return false;
    ends.resize(static_cast<size_t>(n));
    backEnds.resize(static_cast<size_t>(n));
    const auto sixtyFourths = [](double v) { return static_cast<int>(std::clamp(v * 64, 1., 65536.)); };
    length = 0;
    for (int i = 0; i < n; ++i) ends[static_cast<size_t>(i)] = length += sixtyFourths(pattern[i]);
    length = 0;
    for (int i = 0; i < n; ++i) backEnds[static_cast<size_t>(i)] = length += sixtyFourths(pattern[n - 1 - i]);
    offset = static_cast<int>(start * 64);
    return true;
  }
};

// A piece made ready for stepping along its longer axis a (y for a steep piece, x for a
// shallow one), in the order of growing a: 26.6 ends, the 16.16 slope of the shorter axis b
// and its 16.16 position at a0.
struct Piece {
  bool steep = false, reversed = false;
  int a0 = 0, a1 = 0;         // 26.6, a0 <= a1
  int64_t inc = 0, b = 0;     // 16.16
  int way = noWay;
};

class Walker {
 public:
  // a picture of width × height pixels; pixels outside it are never reported; a pen dashed
  // by the pattern, or solid without one
  Walker(int width, int height, const Dashes* dashes = nullptr)
      : w_(width), h_(height), xlo_(-1.0), ylo_(-1.0), xhi_(width + 1.0), yhi_(height + 1.0), dashes_(dashes) {}

  // Calls put(x, y) for every pixel of the polyline inside the picture, in the painter's order
  // (a pixel may come more than once). capped: the pen's ends are not flat.
  template <class Put>
  void polyline(const TPoint* pts, int count, bool capped, Put&& put) {
    if (count < 2) return;
    lastX_ = lastY_ = INT_MIN;
    way_ = noWay;
    nearAxis_ = false;
    if (dashes_) dashAt_ = dashes_->offset;
    const bool ring = pts[0] == pts[count - 1];
    if (ring) {
      // the first piece meets the last as the painter would have left it
      const TPoint& from = count > 2 ? pts[count - 2] : pts[count - 1];
      endOfPiece(from.x, from.y, pts[0].x, pts[0].y);
    }
    const bool caps = capped && !ring;
    // each piece starts where the one before ended: the painter keeps the old start only after
    // a piece under a pixel long that lit nothing, which whole-pixel points never give
    for (int i = 1; i < count; ++i)
      piece(pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y, caps && i == 1, caps && i == count - 1, put);
  }

 private:
  // Cuts the piece to the box a pixel beyond the picture; false when none of it is left.
  // Moving the far end, or losing the whole piece, forgets the last pixel lit.
  bool cut(double& x1, double& y1, double& x2, double& y2) {
    if (x1 < xlo_) {
      if (x2 <= xlo_) return lost();
      y1 += (y2 - y1) / (x2 - x1) * (xlo_ - x1);
      x1 = xlo_;
    } else if (x1 > xhi_) {
      if (x2 >= xhi_) return lost();
      y1 += (y2 - y1) / (x2 - x1) * (xhi_ - x1);
      x1 = xhi_;
    }
    if (x2 < xlo_ || x2 > xhi_) {
      const double edge = x2 < xlo_ ? xlo_ : xhi_;
      lastX_ = INT_MIN;
      y2 += (y2 - y1) / (x2 - x1) * (edge - x2);
      x2 = edge;
    }
    if (y1 < ylo_) {
      if (y2 <= ylo_) return lost();
      x1 += (x2 - x1) / (y2 - y1) * (ylo_ - y1);
      y1 = ylo_;
    } else if (y1 > yhi_) {
      if (y2 >= yhi_) return lost();
      x1 += (x2 - x1) / (y2 - y1) * (yhi_ - y1);
      y1 = yhi_;
    }
    if (y2 < ylo_ || y2 > yhi_) {
      const double edge = y2 < ylo_ ? ylo_ : yhi_;
      lastX_ = INT_MIN;
      x2 += (x2 - x1) / (y2 - y1) * (edge - y2);
      y2 = edge;
    }
    return true;
  }
  bool lost() {
    lastX_ = INT_MIN;
    return false;
  }

  // Cuts and orders the piece; false when nothing of it is stepped (cut away, or its ends the
  // same in 26.6).
  bool ready(double x1, double y1, double x2, double y2, Piece& p) {
    if (!cut(x1, y1, x2, y2)) return false;
    const auto fixed = [](double v) { return static_cast<int>(v * 64.); };
    int ax = fixed(x1), ay = fixed(y1), bx = fixed(x2), by = fixed(y2);
    const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
    p.steep = dx < dy;
    if (!p.steep && dx == 0) return false;
    if (p.steep) {
      std::swap(ax, ay);
      std::swap(bx, by);
    }
    // now a along the longer axis: (ax, ay) → (bx, by) read as (a, b)
    p.reversed = ax > bx;
    if (p.reversed) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    p.a0 = ax;
    p.a1 = bx;
    p.inc = static_cast<int64_t>(by - ay) * 65536 / (bx - ax);
    p.b = static_cast<int64_t>(ay) * 1024;
    p.way = p.steep ? (p.reversed ? upWay : downWay) : (p.reversed ? leftWay : rightWay);
    return true;
  }

  // the pixel at step a of b, as (x, y)
  static std::pair<int, int> at(const Piece& p, int a, int64_t b) {
    const int bb = static_cast<int>(b >> 16);
    return p.steep ? std::pair<int, int>{bb, a} : std::pair<int, int>{a, bb};
  }

  // The last pixel and way of the piece as stepped without caps or corrections: where the
  // painter takes a ring's first piece to start from.
  void endOfPiece(double x1, double y1, double x2, double y2) {
    lastX_ = lastY_ = INT_MIN;
    Piece p;
    if (!ready(x1, y1, x2, y2, p)) return;
    const int lo = (p.a0 + 32) >> 6;
    const int hi = (p.a1 + 32) >> 6;
    if (lo == hi) return;
    p.b += (static_cast<int64_t>(lo * 64 + (p.inc > 0 ? 32 : 0) - p.a0) * p.inc) >> 6;
    const auto end = p.reversed ? at(p, lo, p.b) : at(p, hi - 1, p.b + (hi - lo - 1) * p.inc);
    lastX_ = end.first;
    lastY_ = end.second;
    way_ = p.way;
    nearAxis_ = std::abs(p.inc) < (1 << 14);
  }

  // One piece from (x1, y1) to (x2, y2), capped at its start and end as drawn.
  template <class Put>
  void piece(double x1, double y1, double x2, double y2, bool capStart, bool capEnd, Put& put) {
    Piece p;
    if (!ready(x1, y1, x2, y2, p)) return;
    // caps in stepping order: low a and high a
    bool capLo = p.reversed ? capEnd : capStart, capHi = p.reversed ? capStart : capEnd;
    // doubling back along the same axis caps the turn
    if ((way_ ^ (p.steep ? acrossRows : acrossColumns)) == p.way) (p.reversed ? capHi : capLo) = true;
    int a0 = p.a0, a1 = p.a1;
    if (capLo) {
      a0 -= 32;
      p.b -= p.inc >> 1;
    }
    if (capHi) a1 += 32;
    int lo = (a0 + 32) >> 6, hi = (a1 + 32) >> 6;
    if (capLo && (p.steep ? lastY_ : lastX_) == lo + 1) ++lo;
    if (lo == hi) return;
    p.b += (static_cast<int64_t>(lo * 64 + (p.inc > 0 ? 32 : 0) - a0) * p.inc) >> 6;
    std::pair<int, int> first = at(p, lo, p.b), end = at(p, hi - 1, p.b + (hi - lo - 1) * p.inc);
    if (p.reversed) std::swap(first, end);
    const bool nearAxis = std::abs(p.inc) < (1 << 14);
    if (lastX_ > INT_MIN) {
      const int ox = std::abs(lastX_ - first.first), oy = std::abs(lastY_ - first.second);
      if (ox == 0 && oy == 0) {
        if (p.reversed) {
          --hi;
        } else {
          ++lo;
          p.b += p.inc;
        }
      } else if (way_ != p.way && ((nearAxis && nearAxis_ && ox != 0 && oy != 0) || ox > 1 || oy > 1)) {
        if (p.reversed) {
          ++hi;
        } else {
          --lo;
          p.b -= p.inc;
        }
      } else if (way_ == p.way && ox <= 1 && oy > 1) {
        p.b += p.inc >> 1;
        // the last pixel moves across the axis with the shift (its step stays)
        end = at(p, p.reversed ? lo : hi - 1, p.reversed ? p.b : p.b + (hi - lo - 1) * p.inc);
      }
    }
    way_ = p.way;
    nearAxis_ = nearAxis;
    int a = lo;
    int64_t b = p.b;
    const auto inside = [&](int x, int y) {
      return static_cast<unsigned>(x) < static_cast<unsigned>(w_) && static_cast<unsigned>(y) < static_cast<unsigned>(h_);
    };
    if (!dashes_) {
      // one loop for each axis, the test of the picture's edges as two unsigned compares
      const int64_t inc = p.inc;
      if (p.steep) {
        do {
          const int x = static_cast<int>(b >> 16);
          if (static_cast<unsigned>(x) < static_cast<unsigned>(w_) && static_cast<unsigned>(a) < static_cast<unsigned>(h_))
            put(x, a);
          b += inc;
        } while (++a < hi);
      } else {
        do {
          const int y = static_cast<int>(b >> 16);
          if (static_cast<unsigned>(a) < static_cast<unsigned>(w_) && static_cast<unsigned>(y) < static_cast<unsigned>(h_))
            put(a, y);
          b += inc;
        } while (++a < hi);
      }
    } else {
      // where in the pattern the piece's first pixel falls (a piece stepped backwards reads
      // the pattern backwards from its far end); the pattern moves on by the piece's steps
      const Dashes& d = *dashes_;
      const int n = static_cast<int>(d.ends.size()), span = (hi - lo) * 64;
      const int* ends = p.reversed ? d.backEnds.data() : d.ends.data();
      int into = (p.reversed ? d.length - dashAt_ - span : dashAt_) + 32;
      into %= d.length;
      if (into < 0) into += d.length;
      int k = 0;
      while (k < n - 1 && into >= ends[k]) ++k;
      const int odd = p.reversed ? 0 : 1;   // dashes are the even entries read forwards
      dashAt_ = (dashAt_ + span) % d.length;
      do {
        if ((k + odd) & 1) {
          const auto [x, y] = at(p, a, b);
          if (inside(x, y)) put(x, y);
        }
        into += 64;
        if (into >= ends[k]) k = (k + 1) % n;
        into %= d.length;
        b += p.inc;
      } while (++a < hi);
    }
    lastX_ = end.first;
    lastY_ = end.second;
  }

  int w_, h_;
  double xlo_, ylo_, xhi_, yhi_;
  int lastX_ = INT_MIN, lastY_ = INT_MIN;
  int way_ = noWay;
  bool nearAxis_ = false;
  const Dashes* dashes_;
  int dashAt_ = 0;   // where along the pattern the next piece starts, 1/64 pixel
};

}  // namespace thinpoly

// Calls put(x, y) for each pixel inside a picture of width × height pixels that the painter
// lights drawing the polyline with a solid aliased pen of width 0 or 1, untransformed, its
// ends capped (round or square) or flat. The painter's clip plays no part in which pixels
// these are; it only lets some of them through.
// dashes: the pen's pattern (Dashes::set), or none for a solid pen
template <class Put>
void thinPolylinePixels(const TPoint* pts, int count, bool capped, int width, int height, Put&& put,
                        const thinpoly::Dashes* dashes = nullptr) {
  thinpoly::Walker(width, height, dashes).polyline(pts, count, capped, put);
}
