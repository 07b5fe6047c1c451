// Wide aliased polylines laid without the painter: the outline the painter's stroker builds
// for a pen two or more pixels wide with flat ends and round joins (each side offset by half
// the width, the inner side of a turn cut through the vertex, the outer side rounded by the
// arcs of cubic pieces it flattens), rounded to 1/64 pixel and scanned by the painter's
// fixed-point rule, so that the pixels are those the painter lights. Compared with the
// painter pixel for pixel over random polylines in tests/raster/thickline_test.cpp.
#pragma once
#include "platform/p_greyraster.h"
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

// Closed rings (each one's first corner repeated at its end) filled together by the nonzero
// rule: the corners of all rings in turn, and where each ring ends.
struct Outline {
  std::vector<Fixed> corners;
  std::vector<size_t> ends;
  void clear() {
    corners.clear();
    ends.clear();
  }
};

// How a stroke's ends are made: flat or round, and whether a line ending on its first point
// is still a line with two ends (a polyline's, which the painter never closes) or, as a
// path's figure, a ring joined all round (which is not outlined here).
struct Ends {
  bool round = false;
  bool heldOpen = false;
};

// The outline of the polyline stroked width pixels wide, round-joined, with the ends as
// asked, as the painter builds it: one ring, or with a dash pattern (on, off, on, ... in
// pixels, as a pen gives it) one ring a dash. False when the polyline is not one stroked
// here: fewer than two distinct points, a width below 2, a last point on the first unless the
// ends are held open (dashed, never), or a dash that closes on itself.
bool outline(const TPoint* pts, int count, int width, Outline& out, const std::vector<int>* dashes = nullptr,
             const Ends& ends = Ends{});

// The outline of a solid polyline with flat ends whose points (x, y pairs) need not be whole;
// false as outline gives it, or when the last point is the first.
bool outlineAt(const double* xy, int count, int width, Outline& out);

// A run of pixels [x0, x1) of row y.
struct Run {
  int y, x0, x1;
};

// The runs the painter lights for a lone straight segment from a to b of a path stroked width
// pixels wide with flat ends: it lays such a segment as a slanted rectangle, its corners snapped
// to 1/64 pixel and its rows stepped in 16.16 fixed point, not through the stroker. The
// picture (pictureWidth × pictureHeight) bounds the rows and columns as the painter bounds
// them; a and b must lie within it. Rows in order.
void lineRuns(TPoint a, TPoint b, double width, int pictureWidth, int pictureHeight, std::vector<Run>& out);

// The picture a scan is cut to: its rows and columns, all four included.
struct Picture {
  int top, bottom, left, right;
};

// The painter's runs of an outline, by the nonzero rule (or with evenOdd, the even-odd rule):
// put(y, x0, x1) for each run of pixels [x0, x1) of row y, rows in order. Without a picture the
// outline must lie within the one the painter draws into; with one, the outline is cut at its
// edges as the painter cuts it: rows beyond it dropped, the parts of edges beyond its sides
// laid along the sides.
template <bool evenOdd = false, class Put>
void scan(const Outline& outline, Put&& put, const Picture* picture = nullptr);

}  // namespace thickline

// Sets to level the pixels of a grey raster inside its clip box that the painter lights
// stroking the polyline aliased into a picture of the raster's size with a solid pen width pixels wide (at least 2), flat ends and round joins. False (nothing
// drawn) when the stroke is not one laid here: see thickline::outline, a dashed stroke with a
// point off the picture, a solid one with a point more than 4096 pixels off it, or a picture
// more than 16384 pixels across. An outline reaching beyond the picture's edges is cut there
// as the painter cuts it. With dashes (on, off, on, ... in pixels, as the pen gives them) each
// dash is outlined as the painter's dashing cuts it.
bool strokeThickGrey(const TgreyRaster& grey, const TPoint* pts, int count, int width, uint8_t level, const std::vector<int>* dashes = nullptr,
                     const thickline::Ends& ends = thickline::Ends{});

// Raises to level (leaving a pixel as it is where it is higher already) the pixels of a grey
// raster inside its clip box that the painter lights stroking the polyline of count points,
// given as x, y pairs that need not be whole, with a solid pen width pixels wide (at least 2),
// flat ends and round joins, as strokeThickGrey sets them. False (nothing drawn) when the
// polyline has fewer than two distinct points, ends on its first, or has a point more than
// 4096 pixels off the picture, or the picture is more than 16384 pixels across.
bool raiseThickGrey(const TgreyRaster& grey, const double* xy, int count, int width, uint8_t level);

class TCanvas;

// Lays the stroke of the canvas's pen along the points straight into the canvas's picture,
// pixel for pixel as its painter would: as a polyline (asPath false) or as the figure of a
// path (asPath true: repeated points dropped, a figure of one segment laid as the painter lays
// a lone segment, a figure ending on its start left to the painter as a ring). Only a solid,
// opaque pen two or more pixels wide, flat or round-ended, round-joined, on a canvas painting
// plainly in device pixels with no path open, under no clip or one whose pixels are known,
// and a stroke that keeps clear of the picture's edges; false (nothing drawn) otherwise, or
// while switched off, for the painter to draw it.
bool strokeOnCanvasHere(TCanvas& canvas, const TPoint* pts, int count, bool asPath);

// The drawers whose wide strokes and fills go onto a canvas (the composite line's back line,
// dashed base, end casings and heads) lay them through strokeOnCanvasHere and fillOnCanvasHere
// while this is on; off, the canvas draws them all as before. For comparing the two in tests
// and benchmarks.
void setCanvasStrokesHere(bool here);
bool canvasStrokesHere();

// Fills the polygon with the canvas's solid brush straight into the canvas's picture, pixel for
// pixel as its painter would, by the canvas's fill rule, when the canvas draws no outline (a
// clear pen), the brush is solid and opaque, the canvas paints plainly in device pixels with no
// path open under no clip or one whose pixels are known, and the polygon keeps clear of the
// picture's edges; false (nothing drawn) otherwise, or while the strokes above are switched
// off. A polygon that is an upright rectangle the painter fills its own way: it stays with it.
bool fillOnCanvasHere(TCanvas& canvas, const TPoint* pts, int count);

// The drawers that lay wide strokes here (the micro-style line's mask) do so while this is on;
// switched off they stroke through the painter as before. For comparing the two in tests and
// benchmarks.
void setThickStrokesHere(bool here);
bool thickStrokesHere();

// ---------------------------------------------------------------- the scan

namespace thickline {

struct Edge {
  int top, bottom;   // rows, both included
  int64_t x, step;   // 16.16 crossing at the top row's centre, and from row to row
  int winding;
  // (room for edges is made without clearing it: each is written whole before it is read)
  Edge() {}
  Edge(int t, int b, int64_t x0, int64_t s, int w) : top(t), bottom(b), x(x0), step(s), winding(w) {}
};

void edges(const Outline& outline, std::vector<Edge>& out, const Picture* picture = nullptr);

template <bool evenOdd, class Put>
void scan(const Outline& outline, Put&& put, const Picture* picture) {
  thread_local std::vector<Edge> kept;
  thread_local std::vector<Edge*> keptActive;
  thread_local std::vector<int> keptStarts;
  thread_local std::vector<Edge*> keptRow;
  // the thread's own lists, reached once
  std::vector<Edge>& e = kept;
  edges(outline, e, picture);
  if (e.empty()) return;
  // the edges by their top row (a count of each row's first, then its edges in turn)
  int top = e[0].top, bottom = e[0].bottom;
  for (const Edge& a : e) top = std::min(top, a.top), bottom = std::max(bottom, a.bottom);
  const int rows = bottom - top + 1;
  // a row's count, then the end of its share, then (placing its edges from the back) its start
  keptStarts.assign(static_cast<size_t>(rows) + 1, 0);
  int* const starts = keptStarts.data();
  for (const Edge& a : e) ++starts[a.top - top];
  for (int r = 1; r < rows; ++r) starts[r] += starts[r - 1];
  starts[rows] = static_cast<int>(e.size());
  keptActive.resize(e.size());
  Edge** const active = keptActive.data();
  for (auto a = e.rbegin(); a != e.rend(); ++a) active[--starts[a->top - top]] = &*a;
  // the crossings of a row in order along it: the active edges kept sorted by their crossing,
  // which changes little from row to row (held in plain locals, which the runs laid cannot
  // reach)
  keptRow.resize(e.size());
  Edge** const row = keptRow.data();
  size_t count = 0;
  for (int y = top; y <= bottom; ++y) {
    const int r = y - top;
    for (int k = starts[r]; k < starts[r + 1]; ++k) row[count++] = active[k];
    for (size_t i = 1; i < count; ++i) {
      Edge* a = row[i];
      const int64_t x = a->x >> 16;
      size_t k = i;
      for (; k > 0 && (row[k - 1]->x >> 16) > x; --k) row[k] = row[k - 1];
      row[k] = a;
    }
    // where the outline overlaps itself the runs between crossings touch: one run from where
    // the winding leaves 0 to where it comes back (by the even-odd rule, from where it turns
    // odd to where it turns even)
    int winding = 0, from = 0;
    size_t keep = 0;
    for (size_t i = 0; i < count; ++i) {
      Edge* a = row[i];
      const int x = static_cast<int>(a->x >> 16);
      const int bottomRow = a->bottom;
      const bool wasOut = evenOdd ? (winding & 1) == 0 : winding == 0;
      if (wasOut) from = x;
      winding += a->winding;
      if (bottomRow != y) {
        a->x += a->step;
        row[keep++] = a;
      }
      const bool nowOut = evenOdd ? (winding & 1) == 0 : winding == 0;
      if (!wasOut && nowOut && x > from) put(y, from, x);
    }
    count = keep;
  }
}

}  // namespace thickline
