#include "coords/r_ll_ortho.h"

#include "platform/p_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double rad = pi / 180;
constexpr double hiddenLimit = 1.5723671231216916;   // 90.09 degrees

double clampUnit(double v) { return std::max(-1.0, std::min(1.0, v)); }

double into180(double v) {
  if (v < -180) v += 360;
  if (v > 180) v -= 360;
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
  if (!(lat >= -90 && lat <= 90)) return false;
  hidden = false;
  const double phi = lat * rad, lambda = (Long - mapCentreLong) * rad;
  const double rm = ER * std::cos(phi);
  const double s = ER * std::sin(lambda) * std::cos(phi);
  const double r = std::hypot(rm * std::cos(lambda), ER * std::sin(phi));
  const double theta = std::atan2(ER * std::sin(phi), rm * std::cos(lambda)) - mapCentreLat * rad;
  lat = std::asin(clampUnit(std::sin(theta) * r / ER));
  Long = std::atan2(s, r * std::cos(theta));
  return true;
}

bool Tortho::getXY(double Long, double lat, double& x, double& y) {
  if (!(lat >= -90 && lat <= 90) || !std::isfinite(Long)) return false;
  double rl = Long, rp = lat;
  CentreLL(rl, rp);
  hidden = std::fabs(rl) > hiddenLimit;
  // the projected point straight from the rotation: the same values as ER sin and cos of the
  // rotated angles, without the rounding of going through them
  const double phi = lat * rad, lambda = (Long - mapCentreLong) * rad, phi0 = mapCentreLat * rad;
  double px = ER * std::cos(phi) * std::sin(lambda);
  double py = ER * (std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(lambda));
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
  // the inverse through the angular distance c from the centre: exact to the rim, where
  // the small-circle form divides by a vanishing radius
  const double rho = std::hypot(x, y);
  const double phi0 = mapCentreLat * rad;
  if (rho == 0 || !(ER > 0)) {
    lat = mapCentreLat;
    Long = mapCentreLong;
    return true;
  }
  const double c = std::asin(clampUnit(rho / ER));
  const double sinc = std::sin(c), cosc = std::cos(c);
  lat = std::asin(clampUnit(cosc * std::sin(phi0) + y * sinc * std::cos(phi0) / rho)) / rad;
  const double dl = std::atan2(x * sinc, rho * cosc * std::cos(phi0) - y * sinc * std::sin(phi0)) / rad;
  Long = into180(mapCentreLong + dl);
  return true;
}

double Tortho::OrthoBearing(double long0, double lat0, double long1, double lat1) {
  if (!std::isfinite(long0) || !std::isfinite(long1)) return 0;
  long0 = std::remainder(long0, 360.0);
  long1 = std::remainder(long1, 360.0);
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
  mapCentreLong = into180(cl + 180);
  mapCentreLat = -cp;
  doOrthoLL(hiddenLong, hiddenLat, -ER * std::sin(b), ER * std::cos(b));
  mapCentreLong = cl;
  mapCentreLat = cp;
}

void Tortho::orthoGrid(TCanvas& dc, int x1, int y1, int x2, int y2, double elevation, double bearing,
                       double scope) {
  // a scope of nothing (or of no number), or one whose sine gives the globe no size, shows no globe
  if (!(scope > 0) || !(std::sin(scope * rad) > 0) || x2 <= x1 || !std::isfinite(elevation) ||
      !std::isfinite(bearing))
    return;
  const double savedER = ER, savedLong = mapCentreLong, savedLat = mapCentreLat;
  ER = ((x2 - x1) / 2.0) / std::sin(scope * rad);
  setreflong(bearing);
  setreflat(elevation);
  hidden = false;
  const int latFrom = static_cast<int>(std::nearbyint(std::trunc(elevation) - 2 * scope));
  const int latTo = static_cast<int>(std::nearbyint(std::trunc(elevation) + 2 * scope + 1));
  const int lonFrom = static_cast<int>(std::nearbyint(std::trunc(bearing) - 2 * scope));
  const int lonTo = static_cast<int>(std::nearbyint(std::trunc(bearing) + 2 * scope + 1));
  bool started = false;
  auto plot = [&](double Long, double lat) {
    if (lat > 90) {
      lat = 180 - lat;
      Long += 180;
    }
    Long = into180(Long);
    double x = 0, y = 0;
    if (!getXY(Long, lat, x, y) || hidden) return;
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
  ER = savedER;
  mapCentreLong = savedLong;
  mapCentreLat = savedLat;
}

void Tortho::OrthoPath(double Long, double lat, double /*bearing*/) {
  setreflong(Long);
  setreflat(lat);
  hidden = false;
}
