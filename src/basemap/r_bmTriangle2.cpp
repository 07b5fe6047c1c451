/*
 * Warps a source bitmap into a four-cornered shape on a pixel event, a raw bitmap, a DIB or a
 * canvas. Each Draw overload works out a clip rectangle and hands the corners to drawQuad, which
 * splits the shape into two triangles. For each triangle two planes are laid through the corners,
 * one giving the source column and one the source row, and a region lists the target pixels to
 * fill. Sources are set beforehand and are not owned. The planes and the region are members reused
 * by every triangle, so one object draws one shape at a time.
 */
#include "basemap/r_bmTriangle2.h"

#include "platform/p_canvas.h"
#include "raster/r_bitmapRaw.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_rgnBase.h"

#include <algorithm>
#include <cmath>

TbmTriangle2::TbmTriangle2()
    : screenRg(std::make_unique<Trgn>()), xpm(std::make_unique<TplaneMin>()), ypm(std::make_unique<TplaneMin>()) {}
TbmTriangle2::~TbmTriangle2() = default;

// A non-null picture here takes precedence over the one given to setBM24; passing null lets that
// one be used again.
void TbmTriangle2::setBM(const TDIBSection* source) {
  fbm = source;
  rowL2 = source ? source->stride() : 0;
}

// This overload has no bitmap whose size could bound the region, so without a clipBox it draws
// nothing.
void TbmTriangle2::Draw(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  if (!clipBox) return;
  double x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
  drawQuad(Ttarget::event, nullptr, *clipBox, x, y);
}

void TbmTriangle2::Draw(TrawBitmap24& bm24, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
  TRect limit{0, 0, bm24.width(), bm24.height()};
  if (clipBox) limit = clippedTo(limit, *clipBox);
  double x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
  drawQuad(Ttarget::raw, &bm24, limit, x, y);
}

void TbmTriangle2::Draw(TDIBSection& bm, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
  // The DIB branch in triangle writes through scanLine without checking the column or row, so this
  // limit must stay within the bitmap.
  TRect limit{0, 0, bm.width(), bm.height()};
  if (clipBox) limit = clippedTo(limit, *clipBox);
  double x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
  drawQuad(Ttarget::dib, &bm, limit, x, y);
}

void TbmTriangle2::Draw(TCanvas& canvas, const TRect& canvasBox, double x1, double y1, double x2, double y2, double x3,
                        double y3, double x4, double y4) {
  // A clipBox replaces canvasBox instead of being intersected with it; either one is then cut to
  // the size of the canvas target.
  TRect limit = clipBox ? *clipBox : canvasBox;
  limit = clippedTo(limit, TRect{0, 0, canvas.target().width(), canvas.target().height()});
  double x[4] = {x1, x2, x3, x4}, y[4] = {y1, y2, y3, y4};
  drawQuad(Ttarget::canvas, &canvas, limit, x, y);
}

void TbmTriangle2::drawQuad(Ttarget kind, void* target, const TRect& limit, const double* x, const double* y) {
  // The size has to come from the same picture that sample will read, hence the same preference
  // for fbm.
  int W = fbm ? fbm->width() : (fbm24 ? fbm24->width() : 0);
  int H = fbm ? fbm->height() : (fbm24 ? fbm24->height() : 0);
  if (W <= 0 || H <= 0 || limit.isEmpty()) return;
  // upper triangle: top-left, top-right, bottom-left; lower: top-right, bottom-right, bottom-left
  const double ux[3] = {x[0], x[1], x[3]}, uy[3] = {y[0], y[1], y[3]};
  const double uc[3] = {0.0, double(W), 0.0}, ur[3] = {0.0, 0.0, double(H)};
  triangle(kind, target, limit, ux, uy, uc, ur);
  const double lx[3] = {x[1], x[2], x[3]}, ly[3] = {y[1], y[2], y[3]};
  // Source corners run to W and H, not W-1 and H-1. For a 100 by 50 source the lower triangle maps
  // to (100,0), (100,50) and (0,50), and sample clamps the overshoot to the last column and row.
  const double lc[3] = {double(W), double(W), 0.0}, lr[3] = {0.0, double(H), double(H)};
  triangle(kind, target, limit, lx, ly, lc, lr);
}

// The pixels of the triangle's polygon region within the limit.
void TbmTriangle2::triangle(Ttarget kind, void* target, const TRect& limit, const double px[3], const double py[3],
                            const double col[3], const double row[3]) {
  // Twice the signed area, so either winding is accepted.
  double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  // three corners in a line have no region, and no planes can be laid through them
  if (std::fabs(area) < 1e-9) return;
  // The planes use the unrounded corners, so the mapping keeps its fractions although the region
  // below is built from whole pixels.
  xpm->init(px[0], py[0], col[0], px[1], py[1], col[1], px[2], py[2], col[2]);
  ypm->init(px[0], py[0], row[0], px[1], py[1], row[1], px[2], py[2], row[2]);
  // corners to whole pixels, halves to the even one
  auto at = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
  screenRg->setClip(&limit);
  screenRg->polygonRgn(Tpoints{TPoint{at(px[0]), at(py[0])}, TPoint{at(px[1]), at(py[1])}, TPoint{at(px[2]), at(py[2])}});
  screenRg->execute([&](Trgn* sender) {
    const int c = sender->pendingx, r = sender->pendingy;
    // The planes are evaluated at the pixel's whole coordinates, with no half-pixel offset.
    Tbgr colour = sample(xpm->z(c, r), ypm->z(c, r));
    // a pixel event, when assigned, takes every pixel in place of the target
    if (onPixel || kind == Ttarget::event) {
      // The handler reads these fields through the sender; they hold only until the next pixel
      // overwrites them.
      pendingX = c;
      pendingY = r;
      pendingC = colour;
      if (onPixel) onPixel(this);
      return;
    }
    switch (kind) {
      case Ttarget::event:
        break;
      case Ttarget::raw:
        static_cast<TrawBitmap24*>(target)->setPixel(c, r, colour);
        break;
      case Ttarget::dib: {
        uint8_t* p = static_cast<TDIBSection*>(target)->scanLine(r) + 3 * c;
        p[0] = colour.blue;
        p[1] = colour.green;
        p[2] = colour.red;
        break;
      }
      case Ttarget::canvas:
        static_cast<TCanvas*>(target)->setPixel(c, r, RGB(colour.red, colour.green, colour.blue));
        break;
    }
  });
  // The region outlives this call while the limit belongs to the caller, so the clip is removed
  // before returning.
  screenRg->setClip(nullptr);
}

Tbgr TbmTriangle2::sample(double c, double r) const {
  if (!fbm) {
    Tbgr out = whiteBgr;
    if (fbm24) fbm24->getPixelD(c, r, out);
    return out;
  }
  int w = fbm->width(), h = fbm->height();
  auto at = [&](int i, int j) {
    i = std::clamp(i, 0, w - 1);
    j = std::clamp(j, 0, h - 1);
    return fbm->scanLine(j) + 3 * i;
  };
  // The blend is truncated, not rounded: from 10 to 20 at 0.25 gives 12.5, stored as 12.
  auto mix = [](int u, int v, double f) { return std::clamp(static_cast<int>(u + (v - u) * f), 0, 255); };
  // Truncation goes toward zero, so a column of -0.5 gives xi 0 and dx -0.5. A fraction of zero or
  // below means no blending on that axis, and the clamped edge pixel is used.
  int xi = static_cast<int>(std::trunc(c)), yi = static_cast<int>(std::trunc(r));
  double dx = c - xi, dy = r - yi;
  const uint8_t* a = at(xi, yi);
  uint8_t out[3];
  if (dx <= 0 && dy <= 0) {
    return Tbgr{a[0], a[1], a[2]};
  }
  const uint8_t* b = at(xi + 1, yi);
  const uint8_t* c2 = at(xi, yi + 1);
  const uint8_t* d = at(xi + 1, yi + 1);
  for (int k = 0; k < 3; ++k) {
    int top = dx > 0 ? mix(a[k], b[k], dx) : a[k];
    if (dy > 0) {
      int bottom = dx > 0 ? mix(c2[k], d[k], dx) : c2[k];
      out[k] = static_cast<uint8_t>(mix(top, bottom, dy));
    } else {
      out[k] = static_cast<uint8_t>(top);
    }
  }
  return Tbgr{out[0], out[1], out[2]};
}
