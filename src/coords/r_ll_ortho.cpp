#include "coords/r_ll_ortho.h"

#include "platform/p_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double rad = pi / 180;
constexpr double hiddenLimit = 1.5723671231216916;   // 90.09 degrees

// a quotient that rounding took past -1 or 1 back onto it; one with no value keeps none
double clampUnit(double v) { return v > 1 ? 1 : v < -1 ? -1 : v; }

double into180(double v) {
  if (v < -180) v += 360;
  if (v > 180) v -= 360;
  return v;
}
// whole turns off until the value lies in -180 .. 180
double intoRange(double v) {
  while (v < -180) v += 360;
  while (v > 180) v -= 360;
  return v;
}
}  // namespace

void Tortho::setreflong(double value) {
  mapCentreLong = into180(value);
  initialized = false;
}

void Tortho::setreflat(double value) {
  mapCentreLat = value;
  initialized = false;
}

bool Tortho::CentreLL(double& Long, double& lat) {
  if (lat > 90 || lat < -90) return false;
  hidden = false;
  const double phi = lat * rad, lambda = (Long - mapCentreLong) * rad;
  const double rm = ER * std::cos(phi);
  const double s = ER * std::sin(lambda) * std::cos(phi);
  const double r = std::sqrt(rm * std::cos(lambda) * rm * std::cos(lambda) + ER * std::sin(phi) * ER * std::sin(phi));
  const double theta = std::atan2(ER * std::sin(phi), rm * std::cos(lambda)) - mapCentreLat * rad;
  lat = std::asin(std::sin(theta) * r / ER);
  Long = std::atan2(s, r * std::cos(theta));
  return true;
}

bool Tortho::getXY(double Long, double lat, double& x, double& y) {
  if (!CentreLL(Long, lat)) return false;
  hidden = std::fabs(Long) > hiddenLimit;
  double px = ER * std::sin(Long) * std::cos(lat);
  double py = ER * std::sin(lat);
  if (hidden) {
    const double theta = std::atan2(px, py);
    px = ER * std::sin(theta);
    py = ER * std::cos(theta);
  }
  x = px + refeasting;
  y = py + refnorthing;
  return true;
}

bool Tortho::getLL(double& Long, double& lat, double x, double y) {
  const double xr = x - refeasting, yr = y - refnorthing;
  if (ER * ER >= xr * xr + yr * yr) return doOrthoLL(Long, lat, xr, yr);
  Long = 0;
  lat = 0;
  return false;
}

bool Tortho::doOrthoLL(double& Long, double& lat, double x, double y) {
  hidden = false;
  // the radius of the small circle at x
  const double r = ER * std::sin(std::acos(x / ER));
  // On the rim y equals r, and rounding leaves y / r a hair above 1 at most bearings: the
  // arcsines of these quotients are taken of values brought back to -1 .. 1, or the rim would
  // have no position.
  double theta = r == 0 ? 0 : std::asin(clampUnit(y / r)) + mapCentreLat * rad;
  if (theta < -pi) theta += 2 * pi;
  if (theta > pi) theta -= 2 * pi;
  const double y2 = r * std::sin(theta);
  lat = std::asin(clampUnit(y2 / ER)) / rad;
  const double q = x / (ER * std::cos(lat * rad));
  if (std::fabs(lat) == 90 && !(std::fabs(q) <= 1)) Long = 90;
  else Long = std::asin(clampUnit(q)) / rad;
  // the back of the rotated meridian circle
  if (std::fabs(theta) > pi / 2) Long = Long > 0 ? 180 - Long : -180 - Long;
  Long = into180(Long + mapCentreLong);
  return true;
}

double Tortho::OrthoBearing(double long0, double lat0, double long1, double lat1) {
  long0 = intoRange(long0);
  long1 = intoRange(long1);
  if (lat0 < -90 || lat0 > 90 || lat1 < -90 || lat1 > 90) return 0;
  setreflong(long0);
  setreflat(lat0);
  const double saved = ER;
  ER = 100;
  double x = 0, y = 0;
  getXY(long1, lat1, x, y);
  ER = saved;
  return std::atan2(x, y) / rad;
}

double Tortho::OrthoBearing(double long1, double lat1) {
  const double saved = ER;
  ER = 100;
  double x = 0, y = 0;
  getXY(long1, lat1, x, y);
  ER = saved;
  double b = std::atan2(x, y);
  if (b < 0) b += 2 * pi;
  return b / rad;
}

void Tortho::OrthoPerimeter(double& Long, double& lat, double bearing) {
  const double b = bearing * rad;
  doOrthoLL(Long, lat, ER * std::sin(b), ER * std::cos(b));
}

void Tortho::OrthoPerimeter(double& Long, double& lat, double bearing, double factor) {
  const double b = bearing * rad;
  doOrthoLL(Long, lat, factor * ER * std::sin(b), factor * ER * std::cos(b));
  const double cl = mapCentreLong, cp = mapCentreLat;
  mapCentreLong = cl + 180;
  mapCentreLat = -cp;
  doOrthoLL(hiddenLong, hiddenLat, -ER * std::sin(b), ER * std::cos(b));
  mapCentreLong = cl;
  mapCentreLat = cp;
}

void Tortho::orthoGrid(TCanvas& dc, int x1, int y1, int x2, int y2, double elevation, double bearing,
                       double scope) {
  // A globe whose size is no number or nothing (a scope of 0, a box of no width), or a view
  // centre of no number, gives pixels of no number, whose conversion to integers is undefined:
  // such a view shows no globe.
  const double radius = ((x2 - x1) / 2.0) / std::sin(scope * rad);
  if (!std::isfinite(radius) || radius == 0 || !std::isfinite(elevation) || !std::isfinite(bearing)) return;
  const double savedLong = mapCentreLong, savedLat = mapCentreLat;
  ER = radius;
  setreflong(bearing);
  setreflat(elevation);
  hidden = false;
  const int latFrom = static_cast<int>(std::nearbyint(std::trunc(elevation) - 2 * scope));
  const int latTo = static_cast<int>(std::nearbyint(std::trunc(elevation) + 2 * scope + 1));
  const int lonFrom = static_cast<int>(std::nearbyint(std::trunc(bearing) - 2 * scope));
  const int lonTo = static_cast<int>(std::nearbyint(std::trunc(bearing) + 2 * scope + 1));
  bool started = false;
  // a row below the south pole is refused by getXY, which then leaves x, y (and hidden) as the
  // last point set them
  double x = 0, y = 0;
  auto plot = [&](double Long, double lat) {
    if (lat > 90) {
      lat = 180 - lat;
      Long += 180;
    }
    Long = into180(Long);
    getXY(Long, lat, x, y);
    if (hidden) return;
    const int px = static_cast<int>(std::nearbyint((x1 + x2) / 2.0 + x));
    const int py = static_cast<int>(std::nearbyint((y1 + y2) / 2.0 - y));
    if (!started) dc.moveTo(px, py);
    else dc.lineTo(px, py);
    started = true;
  };
  for (int row = latFrom; row <= latTo; ++row) {
    started = false;
    for (int col = lonFrom; col <= lonTo; ++col) plot(col, row);
  }
  for (int col = lonFrom; col <= lonTo; ++col) {
    started = false;
    for (int row = latFrom; row <= latTo; ++row) plot(col, row);
  }
  ER = 6378137;
  mapCentreLong = savedLong;
  mapCentreLat = savedLat;
}

void Tortho::OrthoPath(double Long, double lat, double /*bearing*/) {
  setreflong(Long);
  setreflat(lat);
  hidden = false;
}
