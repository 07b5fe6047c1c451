/*
 * Blends translucent bands, discs and text boxes into a 24-bit bitmap. The polyline, halo and
 * highlight calls share one path: freshMask wipes the mask, the shape goes onto it in white with
 * unwanted parts painted black, and fademask blends what is still white. The mask is one member
 * reused by these calls, so each has to finish blending before the next begins. highlightObject
 * and highlightObjects first turn map coordinates into pixels with the view's screenXY. textout
 * needs no mask: it fades a rectangle and writes the text over it.
 */
#include "mapview/r_bufLine2.h"

#include "geometry/r_base_obtypes.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"

#include <algorithm>
#include <cmath>

TbufLine2::TbufLine2() : mono(std::make_unique<TbitmapMono>()) {}

TbufLine2::~TbufLine2() = default;

// Right and bottom are inclusive, hence the limits of width - 1 and height - 1. A box wholly off
// the bitmap comes back with left beyond right or top beyond bottom, so the callers' loops run
// zero times.
TRect TbufLine2::clip(const Tbm24& bm24, TRect box) {
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, bm24.width() - 1);
  box.bottom = std::min(box.bottom, bm24.height() - 1);
  return box;
}

// Needs at least one point, because the box starts from a[0]; the callers return early on an empty
// list. Half the pen width is added on each side: points (10,10) and (20,10) with width 5 give the
// box 8,8 to 22,12.
TRect TbufLine2::boxOf(const Tpoints& a, int32_t width) {
  TRect r{a[0].x, a[0].y, a[0].x, a[0].y};
  for (const TPoint& p : a) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  const int32_t h = width / 2;
  return TRect{r.left - h, r.top - h, r.right + h, r.bottom + h};
}

// Returns a reference to the shared mask, so a second call wipes the shape drawn after the first.
// The bitmap is resized only when the target's size differs; the black fill is needed each time to
// remove the previous shape.
TbitmapMono& TbufLine2::freshMask(Tbm24& bm24) {
  if (mono->width() != bm24.width() || mono->height() != bm24.height()) mono->setSize(bm24.width(), bm24.height());
  mono->fillBlack();
  mono->whitePen();
  mono->whiteBrush();
  return *mono;
}

// No bounds check is made here; fadeRect and fademask clip their box before calling.
void TbufLine2::fadePixel(Tbm24& bm24, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, double percent) {
  bm24.setPixel(x, y, percent, r, g, b);
}

void TbufLine2::fadeRect(Tbm24& bm24, TRect box, TColor colour, int32_t opacity) {
  if (!bm24.hasPixels()) return;
  box = clip(bm24, box);
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      fadePixel(bm24, x, y, static_cast<uint8_t>(GetRValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                static_cast<uint8_t>(GetBValue(colour)), opacity);
}

// The box only limits the scan: a white mask pixel outside it is never blended, so it must cover
// the whole stroke. Mask and bitmap are read at the same x and y, which is why freshMask gives
// them equal sizes.
void TbufLine2::fademask(Tbm24& bm24, TbitmapMono& mask, TRect box, TColor colour, int32_t opacity) {
  if (!bm24.hasPixels()) return;
  box = clip(bm24, box);
  for (int32_t y = box.top; y <= box.bottom; ++y)
    for (int32_t x = box.left; x <= box.right; ++x)
      if (mask.isWhite(x, y))
        fadePixel(bm24, x, y, static_cast<uint8_t>(GetRValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                  static_cast<uint8_t>(GetBValue(colour)), opacity);
}

void TbufLine2::fademask(Tbm24& bm24, TbitmapMono& mask, TColor colour, int32_t opacity) {
  fademask(bm24, mask, TRect{0, 0, bm24.width() - 1, bm24.height() - 1}, colour, opacity);
}

void TbufLine2::polyline(Tbm24& bm24, const Tpoints& a, int32_t width, TColor colour, int32_t opacity) {
  if (a.empty() || !bm24.hasPixels()) return;
  TbitmapMono& m = freshMask(bm24);
  m.solidPen(std::max(1, width), clWhite);
  m.dc().polyline(a.data(), static_cast<int>(a.size()));
  fademask(bm24, m, boxOf(a, width), colour, opacity);
}

// Around a single point both widths are radii, not pen widths: width 10 with innerwidth 6 leaves a
// ring between radius 6 and 10. An innerwidth of 0 leaves the full disc.
void TbufLine2::halo(Tbm24& bm24, int32_t x, int32_t y, int32_t width, int32_t innerwidth, TColor colour,
                     int32_t opacity) {
  if (!bm24.hasPixels()) return;
  TbitmapMono& m = freshMask(bm24);
  m.dc().ellipse(x - width, y - width, x + width, y + width);
  if (innerwidth > 0) {
    m.blackBrush();
    m.dc().ellipse(x - innerwidth, y - innerwidth, x + innerwidth, y + innerwidth);
  }
  fademask(bm24, m, TRect{x - width, y - width, x + width, y + width}, colour, opacity);
}

void TbufLine2::halo(Tbm24& bm24, const Tpoints& a, int32_t width, int32_t innerwidth, TColor colour, int32_t opacity) {
  if (a.empty() || !bm24.hasPixels()) return;
  TbitmapMono& m = freshMask(bm24);
  m.solidPen(std::max(1, width), clWhite);
  m.dc().polyline(a.data(), static_cast<int>(a.size()));
  if (innerwidth > 0) {
    // The narrower black stroke runs along the same path and takes out the middle: width 12 with
    // innerwidth 4 leaves a strip of about 4 pixels on each side.
    m.solidPen(innerwidth, clBlack);
    m.dc().polyline(a.data(), static_cast<int>(a.size()));
  }
  fademask(bm24, m, boxOf(a, width), colour, opacity);
}

// The opacity applies to the box only; the text is written over it with the canvas's current font.
// The box is padded from the text size: an extent of 50 by 20 gives w = 58 and h = 24, and with
// hjustify 6 and xi = 100 it starts at x = 71.
void TbufLine2::textout(Tbm24& bm24, int32_t xi, int32_t yi, const std::string& s, TColor colour, int32_t opacity) {
  if (!bm24.hasPixels()) return;
  TCanvas& cv = bm24.dc();
  const TSize ext = cv.textExtent(s);
  const int32_t h = static_cast<int32_t>(std::nearbyint(ext.cy * 1.2));
  const int32_t w = ext.cx + static_cast<int32_t>(std::nearbyint(ext.cy * 0.4));
  int32_t x = xi, y = yi;
  if (hjustify == 2) x -= w;
  else if (hjustify == 6) x -= w / 2;
  if (vjustify == 6) y -= h / 2;
  else if (vjustify == 8 || vjustify == 24) y -= h;
  fadeRect(bm24, TRect{x, y, x + w - 1, y + h - 1}, colour, opacity);
  // With a solid brush the text would paint its own background over the faded box. The style is
  // put back because the canvas belongs to the bitmap and is used by others.
  const TBrushStyle keep = cv.brush.style;
  cv.brush.style = TBrushStyle::bsClear;
  if (fontman) {
    // the capitals sit on the box's middle row, whatever the font's descent and leading
    const int previous = TfontMan::align(cv, TA_CENTER);
    fontman->VCentredText(cv, x + w / 2, y, y + h - 1, s);
    cv.setTextAlign(previous);
  } else {
    cv.textOut(x + (w - ext.cx) / 2, y + (h - ext.cy) / 2, s);
  }
  cv.brush.style = keep;
}

void TbufLine2::halo(Tbm24& bm24, const Tpoints& a, const TiList& polys, int32_t width, int32_t innerwidth,
                     TColor colour, int32_t opacity, bool withFill) {
  if (a.empty() || !bm24.hasPixels()) return;
  TbitmapMono& m = freshMask(bm24);
  TCanvas& cv = m.dc();
  // Each count is the number of points in one ring; without counts all the points are taken as a
  // single ring.
  std::vector<int> counts(polys.begin(), polys.end());
  if (counts.empty()) counts.push_back(static_cast<int>(a.size()));
  m.solidPen(std::max(1, width), clWhite);
  if (counts.size() < 2) cv.polyline(a.data(), static_cast<int>(a.size()));
  else cv.polyPolyline(a.data(), counts.data(), static_cast<int>(counts.size()));
  if (innerwidth > 0) {
    // the fill's outline is one pixel: with the band's wide pen still set it would whiten the
    // inner half of the band again, and the halo would not be only its outer half
    m.solidPen(1, clWhite);
    // Here innerwidth is only a switch, its size is not used: blackening the whole interior
    // removes the inner half of the band, so width 12 leaves about 6 pixels outside the boundary.
    m.blackBrush();
    if (counts.size() < 2) cv.polygon(a.data(), static_cast<int>(a.size()));
    else cv.polyPolygon(a.data(), counts.data(), static_cast<int>(counts.size()));
    if (withFill) {
      cv.brush.color = clWhite;
      cv.brush.style = TBrushStyle::bsDiagCross;
      if (counts.size() < 2) cv.polygon(a.data(), static_cast<int>(a.size()));
      else cv.polyPolygon(a.data(), counts.data(), static_cast<int>(counts.size()));
      cv.brush.style = TBrushStyle::bsSolid;
    }
  }
  fademask(bm24, m, boxOf(a, width), colour, opacity);
}

void TbufLine2::highlightObject(Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t width,
                                int32_t innerwidth, TColor colour, int32_t opacity, bool withFill) {
  if (!view.fbm24 || xy.empty()) return;
  Tpoints a;
  TiList polys;
  // Nothing is drawn when the view cannot convert the object or no points come out, so a[0] below
  // exists.
  if (!view.screenXY(xy, a, polys) || a.empty()) return;
  switch (obType) {
    case obPoint:
    case obText: halo(*view.fbm24, a[0].x, a[0].y, width, innerwidth, colour, opacity); break;
    case obLine: halo(*view.fbm24, a, width, innerwidth, colour, opacity); break;
    case obPolygon: halo(*view.fbm24, a, polys, width, innerwidth, colour, opacity, withFill); break;
    default: break;
  }
}

// One mask for the whole set means that overlapping objects blend once, where a highlightObject
// call for each would blend the overlap repeatedly.
void TbufLine2::highlightObjects(Tview& view, const TpolyPolyXYvalues& xy, const TiList& obType, int32_t width,
                                 int32_t innerwidth, TColor colour, int32_t opacity) {
  if (!view.fbm24 || !view.fbm24->hasPixels()) return;
  TbitmapMono& m = freshMask(*view.fbm24);
  TCanvas& cv = m.dc();
  std::vector<Tpoints> pts(xy.size());
  std::vector<std::vector<int>> counts(xy.size());
  // Objects beyond the end of obType, or of type 0 or below, keep an empty point list. The later
  // loops test for that before they read obType[i], so a short type list is never read past its
  // end.
  for (size_t i = 0; i < xy.size() && i < obType.size(); ++i) {
    if (obType[i] <= 0) continue;
    TiList polys;
    if (!view.screenXY(xy[i], pts[i], polys)) pts[i].clear();
    counts[i].assign(polys.begin(), polys.end());
    if (counts[i].empty()) counts[i].push_back(static_cast<int>(pts[i].size()));
  }
  // All white strokes are drawn before any black one. The band on an edge shared by two polygons
  // therefore falls to their two interiors, and neighbours end up with one common outline.
  m.solidPen(std::max(1, width), clWhite);
  for (size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].empty()) continue;
    if (obType[i] == 1 || obType[i] == 20) {
      const TPoint p = pts[i][0];
      cv.ellipse(p.x - width, p.y - width, p.x + width, p.y + width);
    } else {
      cv.polyPolyline(pts[i].data(), counts[i].data(), static_cast<int>(counts[i].size()));
    }
  }
  // lines and polygons lose their middles (an inner width of 0 is a one-pixel pen, and a
  // polygon's interior is cut out whatever it is); points keep their discs
  m.solidPen(std::max(1, innerwidth), clBlack);
  m.blackBrush();
  for (size_t i = 0; i < pts.size(); ++i) {
    if (pts[i].empty()) continue;
    if (obType[i] == 2) cv.polyPolyline(pts[i].data(), counts[i].data(), static_cast<int>(counts[i].size()));
    else if (obType[i] == 6) cv.polyPolygon(pts[i].data(), counts[i].data(), static_cast<int>(counts[i].size()));
  }
  // No common box is gathered for the objects, so the whole bitmap is scanned.
  fademask(*view.fbm24, m, colour, opacity);
}
