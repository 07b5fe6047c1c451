// Solid polygon fills written on the calling thread. The toolkit's painter hands every batch
// of 96 or more spans of a fill to its global thread pool and waits for it, however few
// pixels the spans hold, so a polygon a hundred rows tall costs a wake of the pool's threads
// (hundreds of microseconds on a busy machine) for a few microseconds of work. Fills up to a
// size are therefore scanned here, by the painter's own fixed-point rule, and written straight
// into the picture; larger ones go to the painter, whose pool then pays for itself.
#pragma once
#include "platform/p_greyraster.h"
#include "platform/p_types.h"

#include <cstdint>

class TCanvas;
struct TPen;
struct TclipRuns;

// the largest fill, in pixels of its box, written on the calling thread; 0 hands every fill,
// frame and stroke to the painter
int64_t smallFillPixels();
void setSmallFillPixels(int64_t pixels);

// Fills the ring with the canvas's brush when the fill is small, solid, opaque, aliased and
// untransformed into the canvas's own picture under a clip the canvas knows exactly; false
// (nothing drawn) otherwise, for the painter to do it.
bool fillPolygonHere(TCanvas& canvas, const TPoint* pts, int count, bool winding);
// the same for several rings given as consecutive runs of points, one count a ring
bool fillPolygonsHere(TCanvas& canvas, const TPoint* pts, const int* counts, int ringCount, bool winding);

// The pixels a solid fill of the rings (consecutive runs of points, one count a ring; rings of
// fewer than two points left out) covers within the box, by the painter's rule, as runs along
// the box's rows: those the fills above write.
void fillRuns(const TPoint* pts, const int* counts, int ringCount, bool winding, const TRect& box, TclipRuns& runs);

// true when the canvas's clip is the outline of exactly these rings (the same points, in the
// same rings, filled by the same rule), narrowed or not: every pixel it lets through then lies
// in the rings' fill (fillRuns over the same rings)
bool clipIsWithinRings(TCanvas& canvas, const TPoint* pts, const int* counts, int ringCount, bool winding);

// A one-pixel frame along the inside of the rectangle in the canvas's solid pen, under the
// same conditions; false (nothing drawn) otherwise. The painter would hand a frame of some
// hundred pixels to its pool.
bool frameHere(TCanvas& canvas, const TRect& r);

// A polyline stroked with the pen the canvas's painter holds, under the same conditions as a
// fill; false (nothing drawn) otherwise. The toolkit's painter strokes a picture of 32-bit pixels with a solid colour on
// the calling thread but hands the spans of a 24-bit one to its pool, so the stroke is laid
// by the same painter, with the same pen, on a 32-bit picture of its own and the pixels it
// covered are copied in the pen's colour: the rasterising and so the pixels are the painter's.
// A pen of width 0 or 1 (the painter's one-pixel aliased pen), solid or dashed, is not laid
// by the painter at all: its pixels are stepped here as the painter steps them (p_thinpoly.h) and
// written straight into the picture, with no limit on the stroke's box.
bool strokePolylineHere(TCanvas& canvas, const TPoint* pts, int count);

// whether one-pixel strokes (above and below) are stepped here rather than laid by the
// painter on a scratch picture; off is the painter's way, for comparison (the same pixels)
bool thinPolylinesHere();
void setThinPolylinesHere(bool on);

// Whether strokePolylineHere steps a solid opaque one-pixel stroke (width 0 or 1) along the
// points itself, on a picture of width × height under a clip the canvas follows exactly when
// clipped, rather than hand it to the painter: code that steps such a stroke into pixels of
// its own (thinPolylinePixels) keeps to the pixels the canvas would give while this holds.
bool thinStrokeSteppedHere(const TPoint* pts, int count, int width, int height, bool clipped);

// The same stroke for a raster of one grey byte a pixel: the pixels the painter's stroke of
// the polyline with the pen covers inside the raster's clip box are set to level, as a canvas over a picture of that size, clipped to the box,
// would paint them in a pen whose red is level. False (nothing drawn) when the stroke is not
// one laid here; a clear pen draws nothing and answers false.
bool strokeGreyPolyline(const TgreyRaster& grey, const TPen& pen, const TPoint* pts, int count, uint8_t level);

// Several such strokes in turn, each over those before it; false (nothing drawn) unless every
// one is laid here.
struct TgreyStroke {
  const TPen* pen;
  const TPoint* points;
  int count;
  uint8_t level;
};
bool strokeGreyPolylines(const TgreyRaster& grey, const TgreyStroke* strokes, int count);
