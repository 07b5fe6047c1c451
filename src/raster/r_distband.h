// A shaded band along a polyline worked out from each pixel's distance to it, in place of
// stroking the polyline once per width. The band is what strokes of widths `width` down to 2,
// flat-ended and round-joined, widest first, each in its own grey, leave behind: a pixel ends
// in the grey of the narrowest stroke holding its centre. A stroke of width n holds the
// centres within n/2 of the polyline as its ideal outline has it: across each segment between
// its ends (flat at the polyline's two free ends), and round about each inner point on the
// outer side of the turn there.
//
// The painter flattens the round joins into chords and rounds its outline to 1/64 pixel, so
// a centre within a hair of a stroke's edge may fall the other way there: such a pixel takes
// the neighbouring stroke's grey. A centre on the edge of a level or upright segment's stroke
// (odd widths put those edges through pixel centres) falls as the painter's: on the lower and
// right edges inside, on the upper and left ones outside. Compared with the painter in
// tests/raster/distband_test.cpp.
#pragma once
#include "platform/p_greyraster.h"
#include "platform/p_types.h"

#include <cstdint>

// Raises the pixels of a grey raster, inside its clip box, to the band's greys: each pixel
// held by a stroke of width n from 2 to width and by none narrower becomes max(its byte,
// greys[n]); greys holds width + 1 bytes, the greys of the strokes by width (greys[0] and
// greys[1] unused), and must not grow with n. Where the inside of a turn walks on to a piece
// no longer than half a stroke's width, the painter's round join takes shapes of its own: the
// pieces meeting there are stroked as it strokes them, near it, at those widths. False (nothing drawn) when the band is
// not laid here: fewer than two distinct points, a width below 2 or above 255, a point more
// than 2^24 pixels off the origin, or pieces to be stroked that close on themselves or lie
// more than 4096 pixels off the picture. A polyline whose last point is its first has its two
// flat ends there, as the painter strokes it.
bool distanceBand(const TgreyRaster& grey, const TPoint* pts, int count, int width, const uint8_t* greys);

// The micro-style line's shaded band is worked out here while this is on; switched off, it is
// stroked width by width as before. For comparing the two in tests and benchmarks.
void setBandByDistance(bool on);
bool bandByDistance();
