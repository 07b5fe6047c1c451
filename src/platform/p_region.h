// A region of device pixels, the handle the drawing code keeps for clips: made from
// rectangles or polygons, combined with another region, and laid on a canvas as its clip.
// Coordinates have x to the right and y downwards; right and bottom edges lie outside.
#pragma once
#include "platform/p_types.h"

#include <memory>
#include <vector>

class TCanvas;

class TRgn {
public:
  TRgn();
  explicit TRgn(const TRect& rect);
  // the union of the rectangles (empty ones add nothing)
  explicit TRgn(const std::vector<TRect>& rects);
  // rings one after another in pts, counts giving the points of each; ALTERNATE fills by the
  // even-odd rule, WINDING by the non-zero rule
  static TRgn fromPolygons(const TPoint* pts, const int* counts, int polyCount, int mode);
  ~TRgn();
  TRgn(const TRgn& other);
  TRgn& operator=(const TRgn& other);
  TRgn(TRgn&& other) noexcept;
  TRgn& operator=(TRgn&& other) noexcept;

  bool isEmpty() const;
  // the smallest rectangle holding the region; all 0 when empty
  TRect bounds() const;
  bool contains(int x, int y) const;
  // the region as disjoint rectangles, in bands from the top
  std::vector<TRect> rects() const;
  // this region combined with another: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF (this less other)
  // or RGN_COPY (the other); false, unchanged, for any other mode
  bool combine(const TRgn& other, int mode);

  // the platform's private state; only the platform layer reads it
  struct Impl;
  Impl* impl() const { return impl_.get(); }

private:
  std::unique_ptr<Impl> impl_;
};

// the canvas's clip becomes a copy of the region; nullptr removes the clip
void SelectClipRgn(TCanvas& canvas, const TRgn* region);
// the canvas's clip combined with the region by mode (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF,
// RGN_COPY); a canvas without a clip counts as its whole raster. False for another mode.
bool ExtSelectClipRgn(TCanvas& canvas, const TRgn& region, int mode);
