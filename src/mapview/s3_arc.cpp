/*
 * Keeps an observer point, a bearing and a field of view on a map and paints them as radials, a
 * lightened band with text, handles and labels into the view's current 24-bit layer. A draw stores
 * the values and works out where the four handles lie on screen; a hit test against those
 * positions records the handle taken, and a drag turns the view's world position into a new value
 * for it. Dragging leaves the handle positions alone, so they follow only at the next draw. Band
 * and labels share one region object, which must be set before it is lightened.
 */
#include "mapview/s3_arc.h"

#include "geometry/r_base_units.h"
#include "geometry/r_base_view.h"
#include "raster/r_ColourBase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "terrain3d/r_rgnBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double degToRad = std::numbers::pi / 180;

// an angle in whole degrees with its unit, as the program writes angles
std::string degreesText(double value) {
  if (units) return units->anglestr(value, 0, true, 200);
  return Tos::DoubleToStrUK(0, value) + "\xC2\xB0";
}

// Moves each channel the given percentage of its way to 255: a channel of 55 at 50 percent becomes
// 155.
Tbgr towardWhite(Tbgr c, int percent) {
  auto f = [percent](uint8_t v) { return static_cast<uint8_t>(roundEven(v + (255 - v) * percent / 100.0)); };
  return Tbgr{f(c.blue), f(c.green), f(c.red)};
}
}  // namespace

// until the first draw the handles lie far outside any view, so that nothing hits them
TarcFov::TarcFov() : rgn(std::make_unique<Trgn>()), controlPts(4, TPoint{-1000000, -1000000}), controlXY(4) {}

TarcFov::~TarcFov() = default;

// The swapped atan2 arguments make 0 north and angles grow clockwise: an offset of (1, 0) gives
// 90, and (-1, 0) gives -90, wrapped to 270.
double TarcFov::direction(double ex, double ey) {
  double a = std::atan2(ex, ey) / degToRad;
  while (a < 0) a += 360;
  while (a >= 360) a -= 360;
  return a;
}

// Where handles overlap the highest index wins, since the loop runs on after a match. The result,
// -1 for none, stays in fhit for the drag.
int32_t TarcFov::hit(int32_t x, int32_t y) {
  int32_t result = -1;
  for (int32_t i = 0; i < 4; ++i) {
    const TPoint& p = controlPts[static_cast<size_t>(i)];
    if (p.x >= x - 5 && p.x < x + 5 && p.y >= y - 5 && p.y < y + 5) result = i;
  }
  fhit = result;
  return result;
}

void TarcFov::drag(Tview& view) {
  const double px = view.worldx, py = view.worldy;
  switch (fhit) {
    case 0:
      fx = px;
      fy = py;
      break;
    case 1: fbearing = direction(px - fx, py - fy); break;
    case 2:
    case 3: {
      // The wrap keeps the angle right across north: with the bearing at 350 and handle 2 pulled
      // to 20, -330 becomes 30 and the field of view 60.
      double a = fhit == 2 ? direction(px - fx, py - fy) - fbearing : fbearing - direction(px - fx, py - fy);
      while (a < 0) a += 360;
      // twice the edge's angle, up to 720 degrees when the edge is pulled across the bearing
      // line: the map page brings it into what the landscape views take
      ffov = 2 * a;
      break;
    }
    // The hit test yields no 4. This case moves the observer and turns the bearing to the view's
    // centre.
    case 4:
      fx = px;
      fy = py;
      fbearing = direction(view.centrex - px, view.centrey - py);
      break;
    default: break;
  }
}

// Reads and writes the same pixel, so a pixel visited twice would be lightened twice. The region's
// tag carries the percentage.
void TarcFov::doPixel(Trgn* sender) {
  Tbm24& bm = *dynamic_cast<Tbm24*>(sender->ob);
  Tbgr c;
  bm.getPixel(sender->pendingx, sender->pendingy, c);
  bm.setPixel(sender->pendingx, sender->pendingy, towardWhite(c, sender->tag));
}

void TarcFov::lighten(Tview& view, int percent) {
  rgn->ob = view.fbm24;
  rgn->tag = percent;
  rgn->execute([this](Trgn* r) { doPixel(r); });
}

void TarcFov::draw(Tview& view, double ox, double oy, double bearing, double fieldOfView) {
  fx = ox;
  fy = oy;
  fbearing = bearing;
  ffov = fieldOfView;
  fmp = view.mp();
  fview = &view;
  int32_t oxi = 0, oyi = 0;
  view.screenXY(ox, oy, oxi, oyi);
  fObOff = !view.box.contains(oxi, oyi);
  double x1 = view.leftx(), x2 = view.rightx(), y1 = view.bottomy(), y2 = view.topy();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const double W = x2 - x1;
  // The radials are a third of the view's width long, so from more than a full width away they
  // cannot reach it. The fields above are already stored by then, but the handles keep their
  // former positions.
  if (ox < x1 - W || ox > x2 + W || oy < y1 - W || oy > y2 + W) return;
  const double R = W / 3;
  // The order is the handle numbering that the drag switches on: bearing 90 with a field of view
  // of 60 puts handles 1, 2 and 3 at 90, 120 and 60. Handle 0 has radius 0, so its angle does not
  // matter.
  const double angles[4] = {0, bearing, bearing + fieldOfView / 2, bearing - fieldOfView / 2};
  for (int i = 0; i < 4; ++i) {
    const double b = angles[i] * degToRad, r = i == 0 ? 0 : R;
    controlXY[static_cast<size_t>(i)] = xyrec{ox + r * std::sin(b), oy + r * std::cos(b)};
    int32_t xi = 0, yi = 0;
    view.screenXY(controlXY[static_cast<size_t>(i)].x, controlXY[static_cast<size_t>(i)].y, xi, yi);
    controlPts[static_cast<size_t>(i)] = TPoint{xi + dx, yi + dy};
  }
  // A hidden arc still has its handle positions updated; only the painting is left out.
  if (!fvisible) return;
  const double Rp = R / fmp;
  // sizes on paper by the view's own pixels per millimetre (the style code's magnification
  // is not applied to the arc)
  const double pxmm = view.ppmm();
  // At least one pixel, so that thin lines survive a low resolution: 0.1 mm at 4 pixels per
  // millimetre would round to 0.
  auto px = [pxmm](double mm) { return std::max(1, roundEven(pxmm * mm)); };
  TCanvas& cv = view.fbm24->cv();
  const TPoint O = controlPts[0];
  const double X = O.x, Y = O.y;
  const double b = bearing * degToRad, half = fieldOfView / 2 * degToRad;

  // a. the three radials
  cv.pen = TPen{};
  cv.pen.width = std::max(2, px(0.3));
  cv.pen.color = clBlue;
  cv.moveTo(O.x, O.y);
  cv.lineTo(controlPts[1].x, controlPts[1].y);
  cv.pen.color = clRed;
  for (int i : {2, 3}) {
    cv.moveTo(O.x, O.y);
    cv.lineTo(controlPts[static_cast<size_t>(i)].x, controlPts[static_cast<size_t>(i)].y);
  }

  // b. the band between 0.8 R and 0.87 R across the field of view: a closed path from 0.8 of
  // the way to handle 2, counter-clockwise along the inner circle to the radial through
  // handle 3 and clockwise back along the outer one; its region is lightened
  {
    const TPoint h2 = controlPts[2], h3 = controlPts[3];
    const int r1 = roundEven(0.8 * Rp), r2 = roundEven(0.87 * Rp);
    cv.beginPath();
    cv.moveTo(roundEven(X + 0.8 * (h2.x - X)), roundEven(Y + 0.8 * (h2.y - Y)));
    cv.setArcDirection(AD_COUNTERCLOCKWISE);
    // The handles give only the directions in which the arcs start and end. The second arcTo first
    // draws a line from the current point, which makes the side at handle 3; closeFigure makes the
    // side at handle 2.
    cv.arcTo(O.x - r1, O.y - r1, O.x + r1, O.y + r1, h2.x, h2.y, h3.x, h3.y);
    cv.setArcDirection(AD_CLOCKWISE);
    cv.arcTo(O.x - r2, O.y - r2, O.x + r2, O.y + r2, h3.x, h3.y, h2.x, h2.y);
    cv.setArcDirection(AD_COUNTERCLOCKWISE);
    cv.closeFigure();
    cv.endPath();
    rgn->setClip(&view.box);
    rgn->pathRgn(cv);
    lighten(view, 30);

    // c. the two texts along the arc
    if (!fontman) fontman = std::make_unique<TfontMan>();
    // The texts follow the lightening, which would otherwise fade them too.
    cv.font.name = os && !os->fontname().empty() ? os->fontname() : cv.font.name;
    cv.font.height = -px(2.1);
    cv.font.color = clBlack;
    cv.setBkMode(TRANSPARENT);
    fontman->Arctext3(cv, O.x, O.y, 0.816 * Rp, b, 0.85, 2 * half, " FIELD OF VIEW " + degreesText(fieldOfView) + " ",
                      false);
    // Wrapped for the text only: a bearing of -10 is shown as 350 while the stored value stays.
    double shown = bearing;
    while (shown < 0) shown += 360;
    while (shown >= 360) shown -= 360;
    fontman->Arctext3(cv, O.x, O.y, 0.856 * Rp, b, 0.75, 0, " BEARING " + degreesText(shown) + " ", false);
    cv.setBkMode(OPAQUE);
    cv.setTextAlign(TA_LEFT | TA_TOP);
  }

  // d. handles, the bearing handle with an arrowhead first
  cv.pen = TPen{};
  cv.pen.width = px(0.1);
  cv.pen.color = clRed;
  const double s = px(8);
  {
    const double hx = controlPts[1].x, hy = controlPts[1].y, sb = std::sin(b), cb = std::cos(b);
    // The tip lies s beyond the handle, the base corners 0.3 s beyond it and 0.2 s to either side.
    // Screen y grows downwards, hence the minus on the cosine: for bearing 0 and s = 30 the
    // offsets are (0, -30), (6, -9) and (-6, -9).
    TPoint head[3] = {
        TPoint{roundEven(hx + s * sb), roundEven(hy - s * cb)},
        TPoint{roundEven(hx + 0.3 * s * sb + 0.2 * s * cb), roundEven(hy - 0.3 * s * cb + 0.2 * s * sb)},
        TPoint{roundEven(hx + 0.3 * s * sb - 0.2 * s * cb), roundEven(hy - 0.3 * s * cb - 0.2 * s * sb)}};
    cv.brush.color = clBlue;
    cv.brush.style = TBrushStyle::bsSolid;
    cv.pen.color = clBlue;
    cv.polygon(head, 3);
  }
  cv.pen.color = clRed;
  cv.brush.color = RGB(255, 255, 0);
  for (int i = 0; i < 4; ++i) {
    // The circles scale with the paper size, whereas the hit test's square stays ten pixels wide.
    const int r = px(i < 2 ? 1.2 : 0.8);
    const TPoint& p = controlPts[static_cast<size_t>(i)];
    cv.ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
  }

  // e. labels
  cv.font.height = -px(2.5);
  drawLabel(view, 0, pxmm);
  drawLabel(view, 1, pxmm);
}

// Measures and writes with the font the canvas already has, so the caller sets name and height
// first.
void TarcFov::drawLabel(Tview& view, int handle, double pxmm) {
  TCanvas& cv = view.fbm24->cv();
  auto px = [pxmm](double mm) { return std::max(1, roundEven(pxmm * mm)); };
  const std::string word = handle == 0 ? "Observer" : "Bearing";
  const std::string height = handle == 0 ? " " + Tos::DoubleToStrUK(0, oz) + "m" : "";
  const TSize we = cv.textExtent(word), he = height.empty() ? TSize{0, 0} : cv.textExtent(height);
  const int m = px(0.5);
  const int w = we.cx + he.cx + 2 * m, h = std::max(we.cy, he.cy) + 2 * m;
  const TPoint p{controlPts[static_cast<size_t>(handle)].x, controlPts[static_cast<size_t>(handle)].y + px(5)};
  // Grown by half a label, so one centred just outside still shows its inner part: 40 pixels wide
  // and centred 15 left of the view, it keeps 5 pixels.
  const TRect grown{view.box.left - w / 2, view.box.top - h / 2, view.box.right + w / 2, view.box.bottom + h / 2};
  if (!grown.contains(p.x, p.y)) return;
  // Adding the full w to the left edge keeps an odd width whole, where two halves of 41 would give
  // 40.
  const TRect box{p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h};
  rgn->setClip(&view.box);
  rgn->rectRgn(box);
  lighten(view, 50);
  cv.setBkMode(TRANSPARENT);
  cv.setTextAlign(TA_LEFT | TA_TOP);
  const int tx = box.left + m, ty = box.top + m;
  cv.font.color = clBlack;
  cv.textOut(tx, ty, word);
  if (!height.empty()) {
    cv.font.color = clBlue;
    cv.textOut(tx + we.cx, ty, height);
  }
  cv.setBkMode(OPAQUE);
}
