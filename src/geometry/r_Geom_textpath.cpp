// Text along a path: the outline of a label recorded as a drawing path, straight at an
// anchor or letter by letter along a smooth curve, and the world box such a label covers.
//
// Layout codes: vJustify 0 centres the capitals on the anchor; 100 + p puts the baseline p %
// of the text height above it; 500 + p puts it (1 + p / 100) text heights below. hJustify 0
// centres, 1 starts and 2 ends at the anchor; 1000 + p lays the text along the curve through
// the anchor line (p 0 from its start, 100 centred, 200 to its end). maxgap is extra letter
// spacing in percent of the text height.
#include "geometry/r_Geom.h"

#include "geometry/r_Geom_sinuous.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"

#include <algorithm>
#include <cmath>

namespace {

int roundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

int baselineOffset(int32_t vJustify, int32_t TextHeight) {
  if (vJustify == 0) return TextHeight / 2;
  if (vJustify >= 100 && vJustify < 500) return -roundInt((vJustify - 100) / 100.0 * TextHeight);
  if (vJustify >= 500 && vJustify < 900) return roundInt((1 + (vJustify - 500) / 100.0) * TextHeight);
  return 0;
}

XFORM placed(double x, double y, double angle) {
  XFORM t;
  t.eM11 = std::cos(angle);
  t.eM12 = std::sin(angle);
  t.eM21 = -std::sin(angle);
  t.eM22 = std::cos(angle);
  t.eDx = x;
  t.eDy = y;
  return t;
}

// the characters of a UTF-8 text, one text each
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

void TlineMan::GetTextPath(TCanvas& canvas, const std::string& fontname, const Tpoints& a, int32_t TextHeight,
                           int32_t hJustify, int32_t vJustify, double rotation, const std::string& value,
                           const Tview& view, double maxgap, const Txyvalues& worldLine) {
  // without an anchor there is nowhere to put the text
  if (a.empty()) return;
  if (a.size() >= 2) rotation = std::atan2(static_cast<double>(a[1].y - a[0].y), static_cast<double>(a[1].x - a[0].x));
  canvas.font.name = fontname;
  canvas.font.height = 100;
  const TTextMetric tm = canvas.textMetrics();
  const int capital = tm.ascent - tm.internalLeading;
  if (capital > 0) canvas.font.height = roundInt(TextHeight * 100.0 / capital);
  canvas.setBkMode(TRANSPARENT);
  const std::vector<std::string> chars = characters(value);
  if (hJustify < 3 && maxgap != 0 && chars.size() > 1) canvas.setTextCharacterExtra(roundInt(TextHeight / 100.0 * maxgap));
  const int textWidth = canvas.textExtent(value).cx;
  const int baseline = baselineOffset(vJustify, TextHeight);

  // the alignment stays set on the canvas for its next text; the transform and graphics mode
  // are saved here and put back at the end (the geometry folder lies below the raster one,
  // whose transform stack would do this)
  canvas.setTextAlign(TA_BASELINE | TA_LEFT);
  const int saved = canvas.saveDC();
  canvas.setGraphicsMode(GM_ADVANCED);
  // a curve needs a world line of two points to lay the letters out by fractions of it;
  // without one the text is drawn straight, and along a curve of no length nothing is drawn
  if (hJustify >= 1000 && a.size() >= 2 && worldLine.size() >= 2) {
    curve->setXY(worldLine);
    const double L = curve->total;
    const double m = view.mp();
    const size_t n = chars.size();
    const double g = n < 2 ? 0 : (L - textWidth * m) / (n - 1);
    double s = 0, gap = 0;
    // Gaps are world lengths along the curve, so the text height they are measured in is
    // the world height of the letters. A maxgap of 0 sets no limit: the letters fill the curve.
    const double worldHeight = TextHeight * m;
    if (maxgap == 0 || (worldHeight != 0 && maxgap >= g / worldHeight * 100)) {
      gap = g;
    } else {
      gap = maxgap / 100.0 * worldHeight;
      s = (hJustify - 1000) / 100.0 * (L - textWidth * m) / 2;
    }
    canvas.beginPath();
    std::string before;
    for (size_t k = 0; k < n && L > 0; ++k) {
      const double w = k == 0 ? 0 : canvas.textExtent(before).cx * m + k * gap;
      const int own = canvas.textExtent(chars[k]).cx;
      const double u = (s + w + own * m / 2) / L;
      double wx = 0, wy = 0, sx = 0, sy = 0;
      curve->getXY(wx, wy, u);
      view.screenXYd(wx, wy, sx, sy);
      // the curve's direction is already the glyph's turn from the screen's x axis
      const double angle = curve->getDirection(u);
      canvas.setWorldTransform(placed(sx, sy, angle));
      // the glyph's baseline centre on the curve point
      canvas.textOut(-own / 2, baseline, chars[k]);
      before += chars[k];
    }
    canvas.setWorldTransform(XFORM{});
    canvas.endPath();
  } else {
    canvas.setWorldTransform(placed(a[0].x, a[0].y, rotation));
    int dx = 0;
    if (hJustify == 0) dx = -(textWidth / 2);
    else if (hJustify == 2) dx = -textWidth;
    canvas.beginPath();
    canvas.textOut(dx, baseline, value);
    canvas.endPath();
    canvas.setTextCharacterExtra(0);
  }
  canvas.restoreDC(saved);
}

void TlineMan::GetTextBounds(const std::string& fontname, double TextHeight, int32_t hJustify, int32_t vJustify,
                             double rotation, const std::string& value, double maxgap, const Txyvalues& xy,
                             double& x1, double& y1, double& x2, double& y2) {
  if (xy.empty() || !(TextHeight > 0)) return;
  Tview view;
  view.setmp(TextHeight / 100);
  const double m = view.mp();
  view.centrex = xy[0].x;
  view.centrey = xy[0].y;
  view.box = TRect{0, 0, 0, 0};
  Tpoints points;
  for (const auto& p : xy) {
    int32_t sx = 0, sy = 0;
    view.screenXY(p.x, p.y, sx, sy);
    points.push_back(TPoint{sx, sy});
  }
  const int height = roundInt(TextHeight / m);
  TDIBSection bm(100, 100);
  TCanvas canvas(bm);
  GetTextPath(canvas, fontname, points, height, hJustify, vJustify, rotation, value, view, maxgap, xy);
  const auto figures = canvas.pathPolygons();
  bool any = false;
  double left = 0, right = 0, top = 0, bottom = 0;
  for (const auto& f : figures)
    for (const auto& p : f) {
      if (!any) left = right = p.x, top = bottom = p.y, any = true;
      left = std::min<double>(left, p.x), right = std::max<double>(right, p.x);
      top = std::min<double>(top, p.y), bottom = std::max<double>(bottom, p.y);
    }
  if (!any) return;
  // screen pixels of the view measured from its centre, which lies on the first point
  int32_t cx = 0, cy = 0;
  view.screenXY(xy[0].x, xy[0].y, cx, cy);
  x1 = (left - cx) * m + xy[0].x;
  y1 = xy[0].y - (bottom - cy) * m;
  x2 = (right - cx) * m + xy[0].x;
  y2 = xy[0].y - (top - cy) * m;
}
