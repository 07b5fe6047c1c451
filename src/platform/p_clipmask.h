// Which device pixels of a box the clip of a canvas lets through, for code that writes
// pixels straight into a raster's rows but must keep to the clip its callers set.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <vector>

class TCanvas;

// false when the canvas has no clip (every pixel is visible); otherwise inside holds one
// byte per pixel of the box, row by row, 1 where the clip lets the pixel through
bool clipMask(TCanvas& canvas, const TRect& box, std::vector<uint8_t>& inside);

// The same pixels as runs along the rows of the box: row y (box.top <= y < box.bottom) lets
// through x in [xs[k], xs[k + 1]) for k = first[y - box.top], +2, .. < first[y - box.top + 1].
// Runs are ascending and apart. Worked out from the clip's outline by scanlines in the
// painter's own fixed-point steps, then cut to the rectangles and regions that narrowed it;
// no picture is made.
struct TclipRuns {
  TRect box;
  std::vector<int> first;
  std::vector<int> xs;
  // the pixels are those the painter lets through; false when the clip was made in a way
  // the canvas does not follow (the runs are then those of the painter's outline of it)
  bool exact = true;
  int begin(int y) const { return first[static_cast<size_t>(y - box.top)]; }
  int end(int y) const { return first[static_cast<size_t>(y - box.top) + 1]; }
};
// false when the canvas has no clip, as clipMask
bool clipRuns(TCanvas& canvas, const TRect& box, TclipRuns& runs);

// A polygon clip (TCanvas::selectClipPolygon) is handed to the canvas's painter only when the
// painter first draws through it; the fills, hatches and symbols that write the raster
// themselves read it as runs, so a clip they alone fill through never costs the painter the
// rasterising of its outline. Off hands every polygon clip to the painter as it is set (the
// pixels are the same either way).
bool polygonClipsKeptBack();
void setPolygonClipsKeptBack(bool on);

// A state saved on a canvas (TCanvas::saveDC) is saved by its painter only when the painter is
// next used, and dropped unsaved when it is restored first; off saves it with the painter at
// once (the same drawing either way).
bool painterSavesKeptBack();
void setPainterSavesKeptBack(bool on);

// The runs of the last outlines scanned are kept, moved to the origin by whole pixels, for an
// outline of the same rings moved by whole pixels (the painter's steps give the same pixels,
// moved); off scans every outline afresh (the same runs either way).
bool keepMovedOutlines();
void setKeepMovedOutlines(bool on);

// true when the canvas draws with its painter active, in device pixels (no transform) and by
// plain source-over: the state in which a picture blended through the painter at an opacity
// lands as the blend worked out here, pixel for pixel
bool drawsPlainDevicePixels(TCanvas& canvas);

// The weight the painter gives a picture drawn opaque at opacity alpha / 255 over a raster:
// full opacity copies; below it the opacity as a byte is scaled by an aliased span's full
// coverage of 255 in 256ths (found against the painter for every alpha)
inline int paintedOpacityWeight(int alpha) { return alpha >= 255 ? 255 : (255 * alpha) >> 8; }
// x · a / 255 by the painter's rounding
inline int paintedByteMul(int x, int a) {
  const int t = x * a;
  return (t + (t >> 8) + 0x80) >> 8;
}
// one channel of an opaque picture's value s drawn at weight w (0..255) over d, as the painter
// lays it: the picture's share and the ground's are each rounded on their own
inline uint8_t paintedBlend(int s, int d, int w) {
  return static_cast<uint8_t>(paintedByteMul(s, w) + paintedByteMul(d, 255 - paintedByteMul(255, w)));
}
