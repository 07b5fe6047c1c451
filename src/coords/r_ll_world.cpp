/*
 * Computes small-scale map projections selected by fcode, and shifts longitude and latitude
 * between WGS 84 and another datum. Callers of getXY and getLL use degrees, while the formulas
 * work in radians. Only codes 64 and 3007 apply the false origin, and only 64 reads the ellipsoid
 * of fdatum, which must therefore be set for it. Codes 64, 69 and 3007 have an inverse.
 */
#include "coords/r_ll_world.h"

#include "coords/r_ll_datums.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double d2r = pi / 180.0;
constexpr double r2d = 180.0 / pi;
constexpr double R = 6378137.0;
const double cos45 = std::cos(pi / 4);
}  // namespace

// Keeps both units in step: the formulas read reflong, while reflongitude() returns reflongd.
void Tglobe::setreflong(double value) {
  reflong = value * d2r;
  reflongd = value;
}

void Tglobe::setreflat(double value) {
  reflat = value * d2r;
  reflatd = value;
}

std::string Tglobe::getDisplayName(int code) {
  switch (code) {
    case 64: return "Mercator";
    case 69: return "Web Psuedo-Mercator";
    case 3001: return "Times";
    case 3002: return "Miller";
    case 3003: return "Gall";
    case 3004: return "Peters (Gall) Equal Area";
    case 3005: return "Cossin Equal Area";
    case 3006: return "Bonne Conic";
    case 3007: return "Azimuth Equal Area";
    default: return "";
  }
}

void Tglobe::MercatorXY(double Long, double lat, double& x, double& y) const {
  double A = fdatum->scaled.a, e = std::sqrt(fdatum->scaled.e2);
  double s = std::sin(lat);
  x = A * Long + refeasting;
  // The power term corrects the sphere's formula for the ellipsoid and is 1 when e is 0. At 90 N
  // the divisor 1 - s is zero and y becomes infinite.
  y = A / 2 * std::log(((1 + s) / (1 - s)) * std::pow((1 - e * s) / (1 + e * s), e)) + refnorthing;
}

void Tglobe::webMercatorXY(double Long, double lat, double& x, double& y) const {
  x = R * Long;
  y = R * std::log(std::tan(pi / 4 + lat / 2));
}

// The exact inverse of MercatorXY: no further factors on the answer, which would move every
// position taken to the grid and back (the latitude by 0.999375, the longitude by 0.9996).
void Tglobe::MercatorLL(double& Long, double& lat, double x, double y) const {
  double A = fdatum->scaled.a, e = std::sqrt(fdatum->scaled.e2);
  double xs = x - refeasting, ys = y - refnorthing;
  Long = xs / A;
  double t = std::exp(-ys / A);
  double phi = pi / 2 - 2 * std::atan(t);
  // Latitude stands on both sides of the ellipsoidal equation, so the sphere's answer is fed back
  // in. Each pass shrinks the error to about e * e of its size or less, so six are ample for an
  // earth ellipsoid.
  for (int i = 0; i < 6; ++i) {
    double es = e * std::sin(phi);
    phi = pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2));
  }
  lat = phi;
}

void Tglobe::WebMercatorLL(double& Long, double& lat, double x, double y) const {
  Long = x / R;
  lat = pi / 2 - 2 * std::atan2(std::exp(-y / R), 1.0);
}

void Tglobe::getXY(double Long, double lat, double& x, double& y) {
  double lam = Long * d2r, phi = lat * d2r;
  switch (fcode) {
    case 64: MercatorXY(lam, phi, x, y); break;
    case 69: webMercatorXY(lam, phi, x, y); break;
    case 3001: {
      // k narrows x towards the poles: it is 1 at the equator and about 0.911 at 60 degrees, where
      // cos(phi / 2) is 0.866.
      double k = 1 - (164.0 / 248.0) * (1 - std::cos(phi / 2));
      x = 1.3 * cos45 * k * R * lam;
      y = 1.3 * (1 + cos45) * R * std::tan(phi / 2);
      break;
    }
    case 3002:
      x = R * lam;
      // The factor is 1.25 * R. Dividing by 2.5 keeps the pole finite: 90 / 2.5 + 45 = 81 degrees,
      // which puts it at about 14.69 million metres.
      y = 7972671.25 * std::log(std::tan(phi / 2.5 + pi / 4));
      break;
    case 3003:
      x = R * lam * cos45;
      y = (1 + cos45) * R * std::tan(phi / 2);
      break;
    case 3004:
      x = R * lam * cos45;
      // Dividing by the cos45 that squeezes x restores the area, so regions keep their relative
      // sizes.
      y = R * std::sin(phi) / cos45;
      break;
    case 3005:
      x = R * lam * std::cos(phi);
      y = R * phi;
      break;
    case 3006: {
      double s1 = std::sin(reflat);
      double nu1 = 6378137.0 / std::sqrt(1 - 0.00669438 * s1 * s1);
      // Distance from the cone's apex, which is the origin of x and y, hence the minus sign on y.
      // The tangent is a divisor, so reflat must not be zero.
      double rho = nu1 / std::tan(reflat) - nu1 * (phi - reflat);
      double E = std::cos(phi) * nu1 * (lam - reflong) / rho;
      x = rho * std::sin(E);
      y = -rho * std::cos(E);
      break;
    }
    case 3007: {
      // Cosine of the angular distance from the reference point; a negative value means more than
      // 90 degrees away.
      double cosc = std::sin(reflat) * std::sin(phi) + std::cos(reflat) * std::cos(phi) * std::cos(lam - reflong);
      double k = std::sqrt(2 / (1 + cosc));
      x = R * k * std::cos(phi) * std::sin(lam - reflong);
      y = R * k * (std::cos(reflat) * std::sin(phi) - std::sin(reflat) * std::cos(phi) * std::cos(lam - reflong));
      if (cosc >= 0) {
        vertexhidden = false;
      } else {
        // Beyond the hemisphere: onto the rim circle in the point's own direction. The point
        // opposite the centre (cos c = -1) has an infinite k and so no direction: it goes to the
        // rim's east point like a point of no offset, rather than to a position that is no number.
        const double rim = R * std::sqrt(2.0);
        if (x != 0 || y != 0 || !std::isfinite(x) || !std::isfinite(y)) {
          double theta = (std::isfinite(x) && std::isfinite(y)) ? std::atan2(x, y) : pi / 2;
          x = rim * std::sin(theta);
          y = rim * std::cos(theta);
        } else {
          x = rim;
        }
        // A point up to about 0.06 degrees past the rim is moved onto it without counting as
        // hidden. Other codes leave vertexhidden as it was.
        vertexhidden = cosc < -0.001;
      }
      x += refeasting;
      y += refnorthing;
      break;
    }
    default: break;
  }
}

void Tglobe::getLL(double& Long, double& lat, double x, double y) {
  double lam = 0, phi = 0;
  switch (fcode) {
    case 64: MercatorLL(lam, phi, x, y); break;
    case 69: WebMercatorLL(lam, phi, x, y); break;
    case 3007: {
      double xs = x - refeasting, ys = y - refnorthing;
      // At the centre rho is zero and could not be divided by.
      if (xs == 0 && ys == 0) {
        phi = reflat;
        lam = reflong;
      } else {
        double rho = std::sqrt(xs * xs + ys * ys);
        // The divisor is 2 * R. On the rim rho is R * sqrt(2), so asin(0.7071) is 45 degrees and c
        // is 90. For rho beyond 2 * R asin has no answer, and the results are not numbers.
        double c = 2 * std::asin(rho / 12756274.0);
        phi = std::asin(std::cos(c) * std::sin(reflat) + ys * std::sin(c) * std::cos(reflat) / rho);
        lam = reflong + std::atan2(xs * std::sin(c), rho * std::cos(reflat) * std::cos(c) - ys * std::sin(reflat) * std::sin(c));
      }
      break;
    }
    default: break;
  }
  Long = lam * r2d;
  lat = phi * r2d;
}

bool Traw::getRaw(double long84, double lat84, double& Long, double& lat) const {
  Long = long84;
  lat = lat84;
  // The comparison is of pointers: the transform is skipped only when fdatum is the very object
  // held as wgs84.
  if (fdatum != datums->wgs84) datums->transformdegrees(datums->wgs84, fdatum, Long, lat);
  return true;
}

bool Traw::getWGS84(double Long, double lat, double& long84, double& lat84) const {
  long84 = Long;
  lat84 = lat;
  if (fdatum != datums->wgs84) datums->transformdegrees(fdatum, datums->wgs84, long84, lat84);
  return true;
}
