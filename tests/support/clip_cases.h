// The clips a drawing test draws through: none, a rectangle, a polygon, and a polygon narrowed
// by a rectangle.
#pragma once
#include "platform/p_canvas.h"

#include <vector>

enum class Clip { none, rect, polygon, polygonNarrowed };

inline void setClip(TCanvas& cv, Clip clip, const std::vector<TPoint>& ring, const TRect& r) {
  if (clip == Clip::rect) cv.selectClipRect(&r);
  if (clip == Clip::polygon || clip == Clip::polygonNarrowed) {
    const int n = static_cast<int>(ring.size());
    cv.selectClipPolygon(ring.data(), &n, 1, ALTERNATE);
    if (clip == Clip::polygonNarrowed) cv.intersectClipRect(r.left, r.top, r.right, r.bottom);
  }
}
