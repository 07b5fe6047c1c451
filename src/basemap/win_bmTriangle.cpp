/*
 * Draws a rectangle of a raster onto a four-cornered shape, split along the diagonal from
 * bottom-left to top-right. Each half is a parallelogram copy clipped to its triangle through the
 * shared clip state, so no caller may have a save of its own pending there. With smoothing on, an
 * oversized source first goes through a scratch bitmap.
 */
#include "basemap/win_bmTriangle.h"

#include "basemap/win_base.h"
#include "basemap/win_bmp.h"
#include "platform/p_canvas.h"
#include "platform/p_plgblt.h"

#include <algorithm>
#include <cmath>

TbmTriangle::TbmTriangle() : temp(std::make_unique<Tbmp>(50, 50)) {}
TbmTriangle::~TbmTriangle() = default;

void TbmTriangle::drawRect(const TDIBSection& source, TCanvas& target, const TRect& sourceBox,
                           const TquadPoint& targetBox) {
  const TPoint* q = targetBox.p;
  const TDIBSection* src = &source;
  TRect box = sourceBox;
  if (withsmoothing) {
    int minx = std::min({q[0].x, q[1].x, q[2].x, q[3].x}), maxx = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
    int miny = std::min({q[0].y, q[1].y, q[2].y, q[3].y}), maxy = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
    double w = maxx - minx, h = maxy - miny, ws = sourceBox.width(), hs = sourceBox.height();
    if (ws > 0 && hs > 0 && (w < ws || h < hs)) {
      // The larger ratio keeps the proportions without falling below the target's extent: a 200 by
      // 100 source for a 50 by 40 extent gives 0.4, so 80 by 40.
      double f = std::max(h / hs, w / ws);
      int nw = std::max(1, static_cast<int>(std::nearbyint(ws * f)));
      int nh = std::max(1, static_cast<int>(std::nearbyint(hs * f)));
      if (temp->width() < nw || temp->height() < nh)
        temp->resize(std::max(nw, temp->width()), std::max(nh, temp->height()));
      temp->dc().stretchDraw(TRect{0, 0, nw, nh}, source, sourceBox, true);
      src = &temp->raster();
      box = TRect{0, 0, nw, nh};
    }
  }
  Tclip& c = clip();
  // upper triangle: bottom-left, top-left, top-right
  c.save(target);
  target.beginPath();
  target.moveTo(q[0].x, q[0].y);
  target.lineTo(q[1].x, q[1].y);
  target.lineTo(q[2].x, q[2].y);
  target.lineTo(q[0].x, q[0].y);
  target.closeFigure();
  target.endPath();
  if (c.selectPath()) {
    TPoint upper[3] = {q[1], q[2], q[0]};
    plgBlt(target, upper, *src, box, withsmoothing);
  }
  // Without this restore the next save would find the upper triangle as the clip and intersect the
  // lower one with it.
  c.restore();
  // lower triangle: its parallelogram's lower-right corner is the bottom-right corner
  c.save(target);
  target.beginPath();
  target.moveTo(q[0].x, q[0].y);
  target.lineTo(q[2].x, q[2].y);
  target.lineTo(q[3].x, q[3].y);
  target.lineTo(q[0].x, q[0].y);
  target.closeFigure();
  target.endPath();
  if (c.selectPath()) {
    // The missing top-left is top-right plus bottom-left minus bottom-right: (12,0) + (0,10) -
    // (10,10) gives (2,0).
    TPoint lower[3] = {TPoint{q[2].x + q[0].x - q[3].x, q[2].y + q[0].y - q[3].y}, q[2], q[0]};
    plgBlt(target, lower, *src, box, withsmoothing);
  }
  c.restore();
}
