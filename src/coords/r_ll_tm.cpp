/*
 * Converts between longitude and latitude in degrees and grid metres on an ellipsoid. The
 * ellipsoid, scale and origin are set first; getM and getPvn2 derive lengths and radii from them,
 * and getXY and getLL evaluate their series around those results. Both conversions overwrite the
 * scratch fields p, v and n2, so one object cannot serve two of them at once.
 */
#include "coords/r_ll_tm.h"

#include "coords/r_ll_datums.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double d2r = pi / 180.0;
constexpr double r2d = 180.0 / pi;
// The footpoint latitude is refined until its meridian arc is within a centimetre of the
// northing.
constexpr double arcTolerance = 0.01;
}  // namespace

void Ttm::setDatum(Tdatum* value) {
  fdatum = value;
  init(value->param.a, value->param.b);
}

// The axes are stored unscaled. F0 is multiplied in by getM and getPvn2, so it may be set before
// or after this call.
void Ttm::init(double aValue, double bValue) {
  a = aValue;
  b = bValue;
  n = (a - b) / (a + b);
  e2 = 1 - (b / a) * (b / a);
}

void Ttm::setRefLat(double value) {
  flat0 = value;
  lat0 = value * d2r;
}

void Ttm::setRefLong(double value) {
  flong0 = value;
  long0 = value * d2r;
}

double Ttm::rp(double base, int power) {
  double r = base;
  for (int i = 1; i < power; ++i) r *= base;
  return r;
}

// Meridian length from lat0 to lat in metres, already times F0. It is zero at lat0 and negative
// south of it, so getXY only has to add n0.
double Ttm::getM(double lat) const {
  double dl = lat - lat0, sl = lat + lat0;
  double n_2 = n * n, n_3 = n_2 * n;
  return b * F0 *
         ((1 + n + 1.25 * n_2 + 1.25 * n_3) * dl - (3 * n + 3 * n_2 + 21.0 / 8 * n_3) * std::sin(dl) * std::cos(sl) +
          (15.0 / 8 * n_2 + 15.0 / 8 * n_3) * std::sin(2 * dl) * std::cos(2 * sl) -
          (35.0 / 24) * n_3 * std::sin(3 * dl) * std::cos(3 * sl));
}

void Ttm::getPvn2(double lat, double& rho, double& nu, double& eta2) const {
  double s = std::sin(lat);
  double w = 1 - e2 * s * s;
  nu = a * F0 / std::sqrt(w);
  rho = a * F0 * (1 - e2) / (w * std::sqrt(w));
  eta2 = nu / rho - 1;
}

bool Ttm::getXY(double Long, double lat, double& x, double& y) {
  bool ok = std::fabs(Long - flong0) <= zonewidth;
  // Mirroring about the equator and the central meridian makes x grow westwards and y southwards:
  // with flong0 at 21, longitude 23 becomes 19.
  if (southPositive) {
    lat = -lat;
    Long = flong0 - (Long - flong0);
  }
  double phi = lat * d2r;
  double P = Long * d2r - long0;
  double t = std::tan(phi), t2 = t * t;
  getPvn2(phi, p, v, n2);
  double s = std::sin(phi), c = std::cos(phi);
  double c3 = c * c * c, c5 = c3 * c * c;
  double I = getM(phi) + n0;
  double II = v / 2 * s * c;
  double III = v / 24 * s * c3 * (5 - t2 + 9 * n2);
  double IIIA = v / 720 * s * c5 * (61 - 58 * t2 + t2 * t2);
  double IV = v * c;
  double V = v / 6 * c3 * (v / p - t2);
  double VI = v / 120 * c5 * (5 - 18 * t2 + t2 * t2 + 14 * n2 - 58 * t2 * n2);
  double P2 = P * P;
  y = I + P2 * (II + P2 * (III + P2 * IIIA));
  x = e0 + P * (IV + P2 * (V + P2 * VI));
  return ok;
}

bool Ttm::getLL(double& Long, double& lat, double x, double y) {
  double aF0 = a * F0;
  double phi = (y - n0) / aF0 + lat0;
  double M = getM(phi);
  // Each pass turns the leftover arc into an angle by dividing by a * F0. Ten passes is the limit
  // for a y that does not settle.
  for (int pass = 0; pass < 10 && std::fabs(y - n0 - M) > arcTolerance; ++pass) {
    phi += (y - n0 - M) / aF0;
    M = getM(phi);
  }
  getPvn2(phi, p, v, n2);
  double t = std::tan(phi), t2 = t * t, t4 = t2 * t2;
  double sec = 1 / std::cos(phi);
  double v3 = v * v * v, v5 = v3 * v * v, v7 = v5 * v * v;
  double VII = t / (2 * p * v);
  double VIII = t / (24 * p * v3) * (5 + 3 * t2 + n2 - 9 * t2 * n2);
  double IX = t / (720 * p * v5) * (61 + 90 * t2 + 45 * t4);
  double X = sec / v;
  double XI = sec / (6 * v3) * (v / p + 2 * t2);
  double XII = sec / (120 * v5) * (5 + 28 * t2 + 24 * t4);
  double XIIA = sec / (5040 * v7) * (61 + 662 * t2 + 1320 * t4 + 720 * t4 * t2);
  double D = x - e0, D2 = D * D;
  lat = (phi - D2 * (VII - D2 * (VIII - D2 * IX))) * r2d;
  Long = (long0 + D * (X - D2 * (XI - D2 * (XII - D2 * XIIA)))) * r2d;
  // Undoes the mirroring of getXY. The band test below is unaffected, since the distance from
  // flong0 keeps its size.
  if (southPositive) {
    lat = -lat;
    Long = flong0 - (Long - flong0);
  }
  return std::fabs(Long - flong0) <= zonewidth;
}

// The descendants' set-up keeps the inverse flattening of their ellipsoid in the scratch field v
// until the first projection overwrites it.
TuTM::TuTM() {
  v = 298.257223563;
  init(6378137, 6378137 * (1 - 1 / v));
  F0 = 0.9996;
  setZone(30);
  setRefLat(0);
  e0 = 500000;
  setSouth(false);
}

void TuTM::setSouth(bool value) {
  fsouth = value;
  n0 = value ? 10000000 : 0;
}

void TuTM::setZone(int value) {
  fzone = value;
  // Zones are six degrees wide: zone 30 gives 6 * 30 - 183 = -3.
  setRefLong(6.0 * value - 183);
}

Taus::Taus() { set94(true); }

// Also puts the zone back to 54, so setZone has to come after this call. In each branch v must be
// assigned before init, which derives the minor axis from it.
void Taus::set94(bool value) {
  f94 = value;
  if (value) {
    v = 298.257222101;
    init(6378137, 6378137 * (1 - 1 / v));
  } else {
    v = 298.25;
    init(6378160, 6378160 * (1 - 1 / v));
  }
  F0 = 0.9996;
  setRefLat(0);
  e0 = 500000;
  n0 = 10000000;
  setZone(54);
}

void Taus::setZone(int value) {
  fzone = value;
  setRefLong(6.0 * value - 183);
}
