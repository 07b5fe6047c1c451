#include "terrain3d/r_3dCoord.h"

#include "terrain3d/r_geomBase.h"

#include <cmath>

namespace {
constexpr double degPerRad = 180.0 / M_PI;
}

Tpanoramic2::Tpanoramic2() { scaleChanged(); }

void Tpanoramic2::scaleChanged() {
  ppd = fwid / ffov;
  ppr = ppd * degPerRad;
}

void Tpanoramic2::setWid(double value) {
  fwid = value;
  scaleChanged();
}

void Tpanoramic2::setFov(double value) {
  ffov = value;
  scaleChanged();
}

void Tpanoramic2::setCentre(double value) {
  fcentre = value;
  fcentreR = value / degPerRad;
}

void Tpanoramic2::setTilt(double value) {
  ftilt = value;
  ftiltR = value / degPerRad;
}

double Tpanoramic2::transform(double& bearing, double& elevation, double x, double y, double z) const {
  double dx = x - obx, dy = y - oby, dz = z - obz;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d == 0) {
    // the elevation of the eye itself is undefined: it is taken as the screen's centre
    bearing = 0;
    elevation = 0;
    return 0;
  }
  bearing = ArcTan(dx, dy) * degPerRad - fcentre;
  while (bearing < -180) bearing += 360;
  while (bearing > 180) bearing -= 360;
  elevation = ArcSin(dz / d) * degPerRad;
  return d;
}

double Tpanoramic2::screenXYd(double& xd, double& yd, double x, double y, double z) {
  double bearing, elevation;
  double d = transform(bearing, elevation, x, y, z);
  xd = fwid / 2 + bearing * ppd;
  yd = screenheight / 2 - (elevation - ftilt) * ppd;
  finXview = xd >= 0 && xd < fwid;
  finView = finXview && yd >= 0 && yd < screenheight;
  return d;
}

double Tpanoramic2::screenXY(int32_t& xi, int32_t& yi, double x, double y, double z) {
  // The pixel is the screen position rounded. Quick angles, within 2e-8 radians of the exact
  // ones, round to the same pixel unless the position lies within a hair of a pixel's edge or
  // the bearing within a hair of straight behind; there, and far off the screen, the exact
  // angles decide.
  const double dx = x - obx, dy = y - oby, dz = z - obz;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d != 0 && dy != 0 && ppd > 0) {
    const double margin = 1e-6 * degPerRad * ppd;   // 50 times the quick angles' error, in pixels
    double bearing = quickArcTan(dx, dy) * degPerRad - fcentre;
    while (bearing < -180) bearing += 360;
    while (bearing > 180) bearing -= 360;
    const double elevation = quickArcTan(dz, std::sqrt(dx * dx + dy * dy)) * degPerRad;
    const double xd = fwid / 2 + bearing * ppd;
    const double yd = screenheight / 2 - (elevation - ftilt) * ppd;
    auto clear = [margin](double v) { return std::fabs(v) < 1e9 && std::fabs(v - std::floor(v) - 0.5) > margin; };
    if (180 - std::fabs(bearing) > 1e-6 * degPerRad && clear(xd) && clear(yd)) {
      xi = static_cast<int32_t>(std::lrint(xd));
      yi = static_cast<int32_t>(std::lrint(yd));
      finXview = xi >= 0 && xi < fwid;
      finView = finXview && yi >= 0 && yi < screenheight;
      return d;
    }
  }
  double xd, yd;
  screenXYd(xd, yd, x, y, z);
  // far outside the screen the pixel saturates rather than overflowing
  auto toPixel = [](double v) {
    if (!(v > -2e9)) return int32_t(-2000000000);
    if (v > 2e9) return int32_t(2000000000);
    return static_cast<int32_t>(std::lrint(v));
  };
  xi = toPixel(xd);
  yi = toPixel(yd);
  finXview = xi >= 0 && xi < fwid;
  finView = finXview && yi >= 0 && yi < screenheight;
  return d;
}

int32_t Tpanoramic2::screenRow(double x, double y, double z) const {
  // The row is rounded from the elevation alone: where the quick elevation lies clear of a
  // pixel's edge it rounds as the exact one does, whichever screenXY would have used.
  const double dx = x - obx, dy = y - oby, dz = z - obz;
  const double h = std::sqrt(dx * dx + dy * dy);
  if (h != 0 && ppd > 0) {
    const double margin = 1e-6 * degPerRad * ppd;
    const double elevation = quickArcTan(dz, h) * degPerRad;
    const double yd = screenheight / 2 - (elevation - ftilt) * ppd;
    if (std::fabs(yd) < 1e9 && std::fabs(yd - std::floor(yd) - 0.5) > margin) return static_cast<int32_t>(std::lrint(yd));
  }
  double bearing, elevation;
  transform(bearing, elevation, x, y, z);
  const double yd = screenheight / 2 - (elevation - ftilt) * ppd;
  if (!(yd > -2e9)) return -2000000000;
  if (yd > 2e9) return 2000000000;
  return static_cast<int32_t>(std::lrint(yd));
}

void Tpanoramic2::bearEle(double& bear, double& ele, double pxX, double pxY) const {
  bear = (pxX - fwid / 2) / ppr + fcentreR;
  ele = (screenheight / 2 - pxY) / ppr + ftiltR;
}

void Tpanoramic2::anglesToXYZ(double bear, double ele, double distance, double& x, double& y, double& z) const {
  double ce = std::cos(ele);
  x = obx + distance * std::sin(bear) * ce;
  y = oby + distance * std::cos(bear) * ce;
  z = obz + distance * std::sin(ele);
}

void Tpanoramic2::coordToXYZ(double pxX, double pxY, double depth, double& x, double& y, double& z) const {
  double bear, ele;
  bearEle(bear, ele, pxX, pxY);
  anglesToXYZ(bear, ele, depth, x, y, z);
}

int32_t Tpanoramic2::heighti(double height, double distance) const {
  double h = std::lrint(height / distance * ppr);
  return h == 0 ? 1 : static_cast<int32_t>(h);
}

double Tpanoramic2::distance(double x, double y, double z) const {
  double dx = x - obx, dy = y - oby, dz = z - obz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
