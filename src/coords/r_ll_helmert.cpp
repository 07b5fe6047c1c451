/*
 * Moves longitude and latitude between a local datum and WGS 84 by way of geocentric coordinates.
 * loadTowgs must run first: it fills p and decides through valid and param3 whether nothing, three
 * translations or all seven parameters apply. The transforms then go from one ellipsoid to x, y,
 * z, apply the shift and return on the other ellipsoid, taking the height as 0 and dropping the
 * one that results.
 */
#include "coords/r_ll_helmert.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double d2r = pi / 180.0;
constexpr double r2d = 180.0 / pi;
}  // namespace

TtoWGS84::TtoWGS84() {
  wgs84.a = 6378137;
  // The factor is b/a of WGS 84, 1 - 1/298.257223563, which makes b about 6356752.314.
  wgs84.b = wgs84.a * 0.9966471893352525;
  wgs84.e2 = (wgs84.a * wgs84.a - wgs84.b * wgs84.b) / (wgs84.a * wgs84.a);
  wgs84.n = (wgs84.a - wgs84.b) / (wgs84.a + wgs84.b);
}

namespace {
// the text after the n-th comma, as it stands; empty when there are not that many commas
std::string afterComma(const std::string& s, size_t n) {
  size_t at = 0;
  for (size_t k = 0; k < n; ++k) {
    at = s.find(',', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return s.substr(at);
}
}  // namespace

// Seven zeros, matched as exact text, switch the shift off, while "0,0,0" still moves positions
// from one ellipsoid to the other. Axes refused by setAxes leave valid false.
void TtoWGS84::loadTowgs(const std::string& def, double a, double flattening) {
  if (def.empty() || def == "0,0,0,0,0,0,0") {
    valid = false;
    return;
  }
  valid = false;
  if (!setAxes(p, a, flattening)) return;
  std::vector<std::string> f = splitFields(def);
  auto num = [&](size_t i) { return i < f.size() ? strToDoubleDot(f[i]) : 0.0; };
  p.dx = num(0);
  p.dy = num(1);
  p.dz = num(2);
  const std::string rest = afterComma(def, 3);
  param3 = rest.empty() || rest == "0,0,0,0";
  if (param3) {
    valid = true;
    return;
  }
  // Rotations arrive in arc seconds, so 1 becomes about 0.00000485 radians; a scale of 20 parts
  // per million is kept as 0.00002.
  p.rx = num(3) / 3600.0 * d2r;
  p.ry = num(4) / 3600.0 * d2r;
  p.rz = num(5) / 3600.0 * d2r;
  // six numbers name rotations without a scale: not a set that can be applied. A seventh
  // field counts when text follows rz ("1,2,3,4,5,6," has none)
  valid = !afterComma(def, 6).empty();
  p.ppm = num(6) / 1e6;
}

void TtoWGS84::BursaWolf(double& x, double& y, double& z) const {
  double s = p.ppm;
  double X = (1 + s) * (x - p.rz * y + p.ry * z) + p.dx;
  double Y = (1 + s) * (p.rz * x + y - p.rx * z) + p.dy;
  double Z = (1 + s) * (-p.ry * x + p.rx * y + z) + p.dz;
  x = X;
  y = Y;
  z = Z;
}

// Flips the signs instead of inverting exactly, which leaves out products of small terms: a 500 m
// translation with a scale of 0.00002 differs by about a centimetre.
void TtoWGS84::ReverseBursaWolf(double& x, double& y, double& z) const {
  double s = p.ppm;
  double X = (1 - s) * (x + p.rz * y - p.ry * z) - p.dx;
  double Y = (1 - s) * (-p.rz * x + y + p.rx * z) - p.dy;
  double Z = (1 - s) * (p.ry * x - p.rx * y + z) - p.dz;
  x = X;
  y = Y;
  z = Z;
}

void TtoWGS84::GeoToXYZ(double Long, double lat, double altitude, double& x, double& y, double& z, const TdatumParam& p) {
  geoToXYZ(Long, lat, altitude, x, y, z, p);
}

void TtoWGS84::XYZtoGeo(double x, double y, double z, double& Long, double& lat, double& altitude, const TdatumParam& p) {
  xyzToGeo(x, y, z, Long, lat, altitude, p);
}

void TtoWGS84::transform(double& Long, double& lat) const {
  if (!valid) return;
  double x, y, z, h;
  geoToXYZ(Long, lat, 0, x, y, z, p);
  if (param3) {
    x += p.dx;
    y += p.dy;
    z += p.dz;
  } else {
    BursaWolf(x, y, z);
  }
  xyzToGeo(x, y, z, Long, lat, h, wgs84);
}

void TtoWGS84::reverseTransform(double& Long, double& lat) const {
  if (!valid) return;
  double x, y, z, h;
  geoToXYZ(Long, lat, 0, x, y, z, wgs84);
  if (param3) {
    x -= p.dx;
    y -= p.dy;
    z -= p.dz;
  } else {
    ReverseBursaWolf(x, y, z);
  }
  xyzToGeo(x, y, z, Long, lat, h, p);
}

void TtoWGS84::transformDegrees(double& Long, double& lat) const {
  // Leaving here spares an unshifted position the rounding of the trip through radians.
  if (!valid) return;
  double lo = Long * d2r, la = lat * d2r;
  transform(lo, la);
  Long = lo * r2d;
  lat = la * r2d;
}

void TtoWGS84::reverseTransformDegrees(double& Long, double& lat) const {
  if (!valid) return;
  double lo = Long * d2r, la = lat * d2r;
  reverseTransform(lo, la);
  Long = lo * r2d;
  lat = la * r2d;
}
