// Image transforms of TBitOps: quadrilaterals, shrinking, quarter turns and georeferenced
// images drawn into a view.
#include "microstyle/r_raster.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_blend.h"
#include "topology/r_Geom_triangle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Moves pixels between 24-bit bitmaps and onto canvases. bittri, shrink and revolve walk the
// pixels themselves, three bytes each through scanLine, while bitquad and RenderBitmap only work
// out corners or rectangles and leave the copying to Tblend. bittri also shares state with its
// callback: it stores the target position in pendingx and pendingy, then calls onSetPixel once the
// pixel is written.
inline int rnd(double v) { return static_cast<int>(std::lrint(v)); }
}  // namespace

void TBitOps::bitquad(TCanvas& cv, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                      const TDIBSection& bm) {
  bitquad(cv, x1, y1, x2, y2, x3, y3, x4, y4, TRect{0, 0, bm.width(), bm.height()}, bm, true, true);
}

// The quadrilateral is split along the diagonal from corner 2 to corner 4, and each half is drawn
// as a whole parallelogram clipped to its triangle. The two flags choose the halves, and box is
// the part of bm that is laid.
void TBitOps::bitquad(TCanvas& cv, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const TRect& box,
                      const TDIBSection& bm, bool upperleft, bool lowerright) {
  Tblend blend;
  Ttrans tr;
  auto half = [&](const TPoint (&tri)[3], const TPoint (&corners)[3]) {
    tr.saveclip(cv);
    // A failure while drawing is swallowed so that unclip still runs and the other half still gets
    // its turn.
    try {
      const int count = 3;
      cv.selectClipPolygon(tri, &count, 1, 2);
      int l = tri[0].x, r = tri[0].x, t = tri[0].y, b = tri[0].y;
      for (const TPoint& p : tri) l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
      cv.intersectClipRect(l, t, r, b);
      blend.PlgBlt(cv, corners, bm, box.left, box.top, box.width(), box.height());
    } catch (...) {
    }
    tr.unclip();
  };
  if (upperleft) half({{x1, y1}, {x2, y2}, {x4, y4}}, {{x1, y1}, {x2, y2}, {x4, y4}});
  // The parallelogram's fourth corner is second + third - first, so the first is chosen to make
  // that corner 3. For (0,0), (10,0), (12,8), (0,6) it is (-2,-2), which gives back (12,8).
  if (lowerright) half({{x4, y4}, {x2, y2}, {x3, y3}}, {{x2 + x4 - x3, y2 + y4 - y3}, {x2, y2}, {x4, y4}});
}

void TBitOps::bittri(TDIBSection& targetBM24, const TbitCorner (&corners)[3], const TDIBSection& bm24,
                     const TRect* viewBox) {
  // Made once and kept: a callback that called bittri again would replace the corners this walk
  // still uses.
  if (!tt) tt = std::make_unique<TtriangleTrans>();
  TtriangleTrans& t = *tt;
  const TPoint &a = corners[0].target, &b = corners[1].target, &c = corners[2].target;
  t.initSource(a.x, a.y, b.x, b.y, c.x, c.y);
  // A view box reaching past the target is cut to it: pixels that do not exist are neither
  // written nor handed to the callback.
  TRect clip{0, 0, targetBM24.width(), targetBM24.height()};
  if (viewBox) {
    clip.left = std::max(clip.left, viewBox->left);
    clip.top = std::max(clip.top, viewBox->top);
    clip.right = std::min(clip.right, viewBox->right);
    clip.bottom = std::min(clip.bottom, viewBox->bottom);
  }
  if (clip.isEmpty() || bm24.empty()) return;
  const int w = bm24.width(), h = bm24.height();
  t.pixelTri(a.x, a.y, b.x, b.y, c.x, c.y, clip, [&](TObject*) {
    const int tx = t.pendingX, ty = t.pendingY;
    // Mapping runs from target to source, so an enlarged image gets no holes.
    const xyrec at = t.transform(xyrec{static_cast<double>(tx), static_cast<double>(ty)}, corners[0].source,
                                 corners[1].source, corners[2].source);
    const double sx = at.x, sy = at.y;
    // the range test comes first so that a far-off position is never converted to int
    if (!(sx > -1 && sx < w && sy > -1 && sy < h)) return;
    // Rounding can still leave the bitmap: with w = 10, 9.6 becomes 10 and is dropped, while -0.4
    // becomes 0 and is kept.
    const int px = rnd(sx), py = rnd(sy);
    if (px < 0 || py < 0 || px >= w || py >= h) return;
    std::memmove(targetBM24.scanLine(ty) + 3 * tx, bm24.scanLine(py) + 3 * px, 3);
    if (onSetPixel) {
      pendingx = tx;
      pendingy = ty;
      onSetPixel(this);
    }
  });
}

std::unique_ptr<TDIBSection> TBitOps::shrink(const TDIBSection& bm24, int height, TColor) {
  const int sw = bm24.width(), sh = bm24.height();
  const int nh = std::max(2, height);
  const int nw = std::max(2, sh > 0 ? rnd(static_cast<double>(sw) * height / sh) : 2);
  auto out = std::make_unique<TDIBSection>(nw, nh);
  if (sw <= 0 || sh <= 0) {
    // a source of no pixels has nothing to average: every pixel counts nothing, so white
    out->fill(clWhite);
    return out;
  }
  const double fx = static_cast<double>(sw) / nw, fy = static_cast<double>(sh) / nh;
  for (int row = 0; row < nh; ++row) {
    if (os->getabort()) break;
    // The end is held just below sh, otherwise the last row would read the source row past the
    // bottom.
    double y0 = row * fy, y1 = std::min((row + 1) * fy, sh - 0.001);
    uint8_t* d = out->scanLine(row);
    for (int col = 0; col < nw; ++col) {
      const double x0 = col * fx, x1 = std::min((col + 1) * fx, sw - 0.001);
      double sum[3] = {0, 0, 0}, total = 0;
      const int ys = static_cast<int>(y0), ye = static_cast<int>(y1), xs = static_cast<int>(x0), xe = static_cast<int>(x1);
      for (int sy = ys; sy <= ye; ++sy) {
        double wy = 1;
        // Partly covered edge pixels count by their share. Shrinking 10 columns to 4, column 1
        // spans 2.5 to 5, so source columns 2 to 5 weigh 0.5, 1, 1 and 0.
        if (sy == ys) wy = 1 - (y0 - ys);
        if (sy == ye) wy = y1 - ye;
        const uint8_t* s = bm24.scanLine(sy);
        for (int sx = xs; sx <= xe; ++sx) {
          double wx = 1;
          if (sx == xs) wx = 1 - (x0 - xs);
          if (sx == xe) wx = x1 - xe;
          const uint8_t* p = s + 3 * sx;
          // Pure white adds neither colour nor weight, so thin lines on white keep their colour
          // instead of fading.
          if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
          const double w = wx * wy;
          for (int c = 0; c < 3; ++c) sum[c] += std::lrint(p[c] * w);
          total += w;
        }
      }
      // Each term was rounded before summing, so an average can pass 255: 255 at weight 0.25 adds
      // 64, and 64 / 0.25 is 256.
      for (int c = 0; c < 3; ++c)
        d[3 * col + c] =
            total > 0 ? static_cast<uint8_t>(std::clamp<long>(std::lrint(sum[c] / total), 0, 255)) : uint8_t{255};
    }
  }
  return out;
}

// Source pixel (0,0) lands on (x, y). To fill a target from its origin, pass (height - 1, 0)
// clockwise or (0, width - 1) otherwise, in source sizes. The bitmaps must be separate, as a turn
// in place would overwrite pixels not yet read.
void TBitOps::revolve(TDIBSection& target24, const TDIBSection& bm24, int x, int y, bool clockwise) const {
  for (int row = 0; row < bm24.height(); ++row) {
    const uint8_t* s = bm24.scanLine(row);
    for (int col = 0; col < bm24.width(); ++col) {
      const int tx = clockwise ? x - row : x + row, ty = clockwise ? y + col : y - col;
      if (tx < 0 || ty < 0 || tx >= target24.width() || ty >= target24.height()) continue;
      std::copy_n(s + 3 * col, 3, target24.scanLine(ty) + 3 * tx);
    }
  }
}

TRect TBitOps::RenderBitmap(Tview& view, const TDIBSection& bm, double x1, double y1, double mp, double percent) {
  // an image of no pixels or no size per pixel covers nothing, and a view without a canvas has
  // nowhere to draw: nothing is drawn
  if (bm.empty() || !(mp > 0) || !view.canvas) return TRect{};
  const double x2 = x1 + bm.width() * mp, y2 = y1 + bm.height() * mp;
  const double vl = view.leftx(), vr = view.rightx(), vb = view.bottomy(), vt = view.topy();
  if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, vl, vb, vr, vt)) return TRect{};
  const double cl = std::max(x1, vl), cr = std::min(x2, vr), cb = std::max(y1, vb), ct = std::min(y2, vt);
  const double m = view.mp();
  const TRect screen{rnd((cl - vl) / m), rnd((vt - ct) / m), rnd((cr - vl) / m), rnd((vt - cb) / m)};
  // Rows count down from the image's top edge y2 while world y grows upward. A 100 × 100 image at
  // (0,0) with mp 2, seen through a view from 50 to 150 both ways, gives source 25 to 75 on both
  // axes.
  const TRect source{rnd((cl - x1) / mp), rnd((y2 - ct) / mp), rnd((cr - x1) / mp), rnd((y2 - cb) / mp)};
  Tblend blend;
  if (percent == 100)
    blend.StretchBlt(*view.canvas, screen.left, screen.top, screen.width(), screen.height(), bm, source.left,
                     source.top, source.width(), source.height(), SRCCOPY);
  else
    blend.PercentBlend(*view.canvas, screen.left, screen.top, screen.width(), screen.height(), bm, source.left,
                       source.top, source.width(), source.height(), percent);
  return screen;
}
