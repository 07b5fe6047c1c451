// Captions of features and the paths of their call-out arrows.
#include "geometry/r_base_trig.h"
#include "microstyle/r_style_drawers.h"
#include "styles/r_style.h"
#include "topology/r_Geom_sinuous.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }
constexpr double kPi = std::numbers::pi;

// 21 points of a cubic Bezier curve from t = 0 to 1
void bezierPoints(std::vector<TPoint>& points, double x0, double y0, double x1, double y1, double x2, double y2,
                  double x3, double y3) {
  for (int i = 0; i <= 20; ++i) {
    double x, y;
    Tsinuous::GetBezier(x, y, i / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
    points.push_back({rnd(x), rnd(y)});
  }
}
}  // namespace

void TstyleMan::ArrowPath(TCanvas* /*canvas*/, int tipSize, int x, int y, int tipx, int tipy, int pathType,
                          double labelRotation, const TRect& extent, std::vector<TPoint>& points,
                          double& arrowAngle) {
  points.clear();
  if (pathType == 5) pathType = std::abs(x - tipx) > std::abs(y - tipy) ? 4 : 3;
  const double leg = 1.5 * tipSize;
  switch (pathType) {
    case 0:
      points = {{x, y}, {tipx, tipy}};
      arrowAngle = Ttrig::arcTan(tipx - x, y - tipy);
      break;
    case 1:
      if (tipx < x && x - tipx < leg) x = rnd(tipx + leg);
      if (x < tipx && tipx - x < leg) x = rnd(tipx - leg);
      points = {{x, y}, {x, tipy}, {tipx, tipy}};
      arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
      break;
    case 2:
      if (tipy < y && y - tipy < leg) y = rnd(tipy + leg);
      if (y < tipy && tipy - y < leg) y = rnd(tipy - leg);
      points = {{x, y}, {tipx, y}, {tipx, tipy}};
      arrowAngle = y < tipy ? kPi : 0;
      break;
    case 3: {
      double ex = x > tipx ? tipx + tipSize : tipx - tipSize;
      double d = std::hypot(double(tipx - x), double(tipy - y)) / 4;
      double s = std::sin(labelRotation), c = std::cos(labelRotation);
      double x1 = y < tipy ? x - 2 * d * s : x + 2 * d * s;
      double y1 = y < tipy ? y + 2 * d * c : y - 2 * d * c;
      double x2 = tipx < x ? ex + d : ex - d;
      bezierPoints(points, x, y, x1, y1, x2, tipy, ex, tipy);
      if (tipSize > 0) points.push_back({tipx, tipy});
      arrowAngle = x <= tipx ? kPi / 2 : -kPi / 2;
      break;
    }
    case 4: {
      double ey = y > tipy ? tipy + tipSize : tipy - tipSize;
      double d = std::hypot(double(tipx - x), double(tipy - y)) / 4;
      double s = std::sin(labelRotation), c = std::cos(labelRotation);
      double x1 = x < tipx ? x + 2 * d * c : x - 2 * d * c;
      double y1 = x < tipx ? y + 2 * d * s : y - 2 * d * s;
      double y2 = tipy < y ? ey + d : ey - d;
      bezierPoints(points, x, y, x1, y1, tipx, y2, tipx, ey);
      if (tipSize > 0) points.push_back({tipx, tipy});
      arrowAngle = tipy < y ? 0 : kPi;
      break;
    }
    case 6:
      if (tipy < extent.top || tipy > extent.bottom) {
        int w = (extent.right - extent.left) / 4;
        if (extent.left + w <= tipx && tipx <= extent.right - w) {
          points = {{tipx, y}, {tipx, tipy}};
          arrowAngle = tipy >= y ? kPi : 0;
        } else if (tipx < extent.left || tipx > extent.right) {
          points = {{x, y}, {tipx, y}, {tipx, tipy}};
          arrowAngle = tipy >= y ? kPi : 0;
        } else {
          points = {{x, y}, {x, tipy}, {tipx, tipy}};
          arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
        }
      } else {
        points = {{x, tipy}, {tipx, tipy}};
        arrowAngle = tipx >= x ? kPi / 2 : -kPi / 2;
      }
      break;
    default: break;
  }
}

void TstyleMan::setStyleDef(Tstyledef* sd) {
  fstyleDef = sd ? sd : defStyleDef.get();
  fobType = fstyleDef->obType;
  if (LineHierarchy) LineHierarchy->styledef = fstyleDef;
  if (line) line->clear();
  if (fill) fill->clear();
  // nothing loaded: the manager's default symbol, font and caption
  if (symbol) symbol->load(nullptr);
  if (text) text->load(nullptr);
  if (caption) caption->load(nullptr);
}
