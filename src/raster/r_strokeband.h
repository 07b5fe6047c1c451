// Edge bands of nested strokes worked out per pixel: which of several round-ended,
// round-joined aliased strokes along the same polylines, drawn widest first, leaves its
// colour on each pixel of an area, without stroking through the painter once per width.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <vector>

// The polylines are points[0 .. counts[0]), the next counts[1] points, and so on (one
// polyline of all points when counts is empty); a ring is drawn closed only when its last
// point repeats its first. widths go from the widest to the narrowest, each at least 2
// pixels (a one-pixel line is the painter's own stepping, not an outline). out gets one byte
// per pixel of the area, row by row: k + 1 for the narrowest stroke widths[k] whose outline
// holds the pixel's centre, 0 where no stroke reaches. Round joins and ends are taken as
// true circles: the painter's flattened arcs differ at a few pixels of the outermost ring
// of a width (see tests/raster/strokeband_test.cpp).
void strokeBand(const TPoint* points, size_t count, const std::vector<int>& counts, const std::vector<int>& widths,
                const TRect& area, std::vector<uint8_t>& out);

// The drawers of graded edge bands (the fill drawer's perimeter, the blender's polygon tint,
// the clipper's fills) work their bands out here; switched off, they stroke each width
// through the painter as before. For comparing the two in tests and benchmarks.
void setBandsByStrokes(bool painter);
bool bandsByStrokes();
