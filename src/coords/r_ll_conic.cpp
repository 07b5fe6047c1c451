#include "coords/r_ll_conic.h"

#include "coords/r_ll_datums.h"
#include "coords/r_ll_helmert.h"
#include "coords/r_ll_params.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double d2r = pi / 180.0;
constexpr double r2d = 180.0 / pi;

struct LambertConstants {
  double e, a, k, n, F, rho0;
};

double lambertT(double phi, double e) {
  double es = e * std::sin(phi);
  return std::tan(pi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), e / 2);
}

double lambertM(double phi, double e) {
  double s = std::sin(phi);
  return std::cos(phi) / std::sqrt(1 - e * e * s * s);
}

LambertConstants lambertConstants(const TLambertsConic& lc, const Tdatum& d) {
  LambertConstants c{};
  c.e = std::sqrt(d.param.e2);
  c.a = d.param.a;
  c.k = d.sfactor;
  double m1 = lambertM(lc.parallel1, c.e), m2 = lambertM(lc.parallel2, c.e);
  double t1 = lambertT(lc.parallel1, c.e), t2 = lambertT(lc.parallel2, c.e);
  double t0 = lambertT(lc.reflat, c.e);
  c.n = std::log(m1 / m2) / std::log(t1 / t2);
  c.F = m1 / (c.n * std::pow(t1, c.n));
  c.rho0 = c.a * c.F * std::pow(t0, c.n);
  return c;
}
}  // namespace

double TLambertsConic::reflongitude() const { return reflong * r2d; }
double TLambertsConic::reflatitude() const { return reflat * r2d; }
double TLambertsConic::ParallelSouth() const { return parallel1 * r2d; }
double TLambertsConic::ParallelNorth() const { return parallel2 * r2d; }
void TLambertsConic::setreflong(double value) { reflong = value * d2r; }
void TLambertsConic::setreflat(double value) { reflat = value * d2r; }
void TLambertsConic::setps(double value) { parallel1 = value * d2r; }
void TLambertsConic::setpn(double value) { parallel2 = value * d2r; }

bool TLambertsConic::getXY(double Long, double lat, double& x, double& y) { return getXY(fdatum, Long, lat, x, y); }
bool TLambertsConic::getLL(double& Long, double& lat, double x, double y) { return getLL(fdatum, Long, lat, x, y); }

bool TLambertsConic::getXY(const Tdatum* datum, double Long, double lat, double& x, double& y) {
  LambertConstants c = lambertConstants(*this, *datum);
  double rho = c.a * c.F * std::pow(lambertT(lat * d2r, c.e), c.n);
  double theta = c.n * (Long * d2r - reflong);
  x = rho * std::sin(theta) * c.k + refeasting;
  y = (c.rho0 - rho * std::cos(theta)) * c.k + refnorthing;
  return true;
}

bool TLambertsConic::getLL(const Tdatum* datum, double& Long, double& lat, double x, double y) {
  LambertConstants c = lambertConstants(*this, *datum);
  double xs = (x - refeasting) / c.k;
  double ys = c.rho0 - (y - refnorthing) / c.k;
  double rho = std::sqrt(xs * xs + ys * ys);
  double theta = std::atan2(xs, ys);
  double t = std::pow(rho / (c.a * c.F), 1 / c.n);
  double phi = pi / 2 - 2 * std::atan(t);
  for (int i = 0; i < 15; ++i) {
    double es = c.e * std::sin(phi);
    phi = pi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), c.e / 2));
  }
  double lam = theta / c.n + reflong;
  Long = lam * r2d;
  lat = phi * r2d;
  return true;
}

Tfrance::Tfrance(Tdatums* table) {
  setZone(0);
  datums = table;
  datum = table->find("RGF93: France");
  datum->setfactor(1);
}

void Tfrance::setZone(int z) {
  fzone = z;
  if (z == 0) {
    setreflong(3);
    setreflat(46.5);
    setps(44);
    setpn(49);
    refeasting = 700000;
    refnorthing = 6600000;
    return;
  }
  if (z < 42) z = 42;
  if (z > 50) z = 50;
  setreflong(3);
  setreflat(z);
  setps(z - 0.75);
  setpn(z + 0.75);
  refeasting = 1700000;
  refnorthing = z * 1000000.0 - 40800000.0;
}

TobliqueStereo::TobliqueStereo() : pp(std::make_unique<TProjParams>()) {
  setEllipsoid(6377397.155, 299.15281);
  F0 = 1;
  setRefLat(0);
  setRefLong(0);
}

TobliqueStereo::~TobliqueStereo() = default;

void TobliqueStereo::setEllipsoid(double a, double flattening) {
  fa = a;
  double f = 1 / flattening;
  e2 = 2 * f - f * f;
  ecc = std::sqrt(e2);
}

// a sphere (a = b) gives an infinite inverse flattening, whose flattening 1/rf is 0: e2 = 0
void TobliqueStereo::setDatum(Tdatum* value) {
  fdatum = value;
  setEllipsoid(value->param.a, value->param.a / (value->param.a - value->param.b));
}

double TobliqueStereo::conformalLat(double lat) const {
  double es = ecc * std::sin(lat);
  return 2 * std::atan(std::tan(pi / 4 + lat / 2) * std::pow((1 - es) / (1 + es), ecc / 2)) - pi / 2;
}

void TobliqueStereo::setRefLat(double value) {
  lat0 = value * d2r;
  cLat = conformalLat(lat0);
  double s = std::sin(lat0);
  m0 = std::cos(lat0) / std::sqrt(1 - e2 * s * s);
  sina0 = std::sin(cLat);
  cosa0 = std::cos(cLat);
  sina1 = s;
  cosa1 = std::cos(lat0);
  m1 = m0;
}

void TobliqueStereo::setRefLong(double value) {
  long0 = value * d2r;
  sing0 = std::sin(long0);
  cosg0 = std::cos(long0);
}

void TobliqueStereo::setP(const TProjParams& value) {
  if (&value != pp.get()) {
    pp->assign(value);
    pp->isdefined = value.isdefined;
    pp->towgs84str = value.towgs84str;
    pp->singleParallel = value.singleParallel;
    pp->southPositive = value.southPositive;
  }
  east0 = pp->refeasting;
  north0 = pp->refnorthing;
  setRefLat(pp->reflatitude);
  setRefLong(pp->reflongitude);
  F0 = pp->scaling;
}

bool TobliqueStereo::getXY(double Long, double lat, double& x, double& y) const {
  double phi = lat * d2r;
  double chi = conformalLat(phi);
  double dl = Long * d2r - long0;
  double A = 2 * fa * F0 * m0 / (cosa0 * (1 + sina0 * std::sin(chi) + cosa0 * std::cos(chi) * std::cos(dl)));
  x = A * std::cos(chi) * std::sin(dl) + east0;
  y = A * (cosa0 * std::sin(chi) - sina0 * std::cos(chi) * std::cos(dl)) + north0;
  return true;
}

bool TobliqueStereo::getLL(double& Long, double& lat, double x, double y) const {
  double xs = x - east0, ys = y - north0;
  double rho = std::sqrt(xs * xs + ys * ys);
  if (rho == 0) {
    // The false origin is the projection's centre; the formulas below would divide 0 by 0
    // there and give no position for the one point that is surely in the projection.
    Long = long0 * r2d;
    lat = lat0 * r2d;
    return true;
  }
  double c = 2 * std::atan2(rho * cosa0, 2 * fa * F0 * m0);
  double chi = std::asin(std::cos(c) * sina0 + ys * std::sin(c) * cosa0 / rho);
  double lam = long0 + std::atan(xs * std::sin(c) / (rho * cosa0 * std::cos(c) - ys * sina0 * std::sin(c)));
  double e4 = e2 * e2, e6 = e4 * e2;
  double phi = chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12) * std::sin(2 * chi) + (7 * e4 / 48 + 29 * e6 / 240) * std::sin(4 * chi) +
               (7 * e6 / 120) * std::sin(6 * chi);
  Long = lam * r2d;
  lat = phi * r2d;
  return true;
}

namespace {
constexpr double rdE = 0.08169683;
constexpr double rdN = 1.000475857;
constexpr double rdM = 1.007576465;
constexpr double rdChi0 = 0.909684757;
constexpr double rdLambda0 = 0.094032038;
constexpr double rd2Rk = 12764113.4588700218;
}  // namespace

TdutchRDnew::TdutchRDnew() : wgs(std::make_unique<TtoWGS84>()) {
  sinXo = std::sin(rdChi0);
  cosXo = std::cos(rdChi0);
  e2 = rdE * rdE;
  wgs->loadTowgs("565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725", 6377397.155, 299.15281);
}

TdutchRDnew::~TdutchRDnew() = default;

bool TdutchRDnew::getXY(double Long, double lat, double& x, double& y) const {
  double lam = Long * d2r, phi = lat * d2r;
  wgs->reverseTransform(lam, phi);
  double s = std::sin(phi), es = rdE * s;
  double w = rdM * std::pow(((1 + s) / (1 - s)) * std::pow((1 - es) / (1 + es), rdE), rdN);
  double chi = std::asin((w - 1) / (w + 1));
  double L = rdN * (lam - rdLambda0);
  double g = 1 + std::sin(chi) * sinXo + std::cos(chi) * cosXo * std::cos(L);
  x = rd2Rk * std::cos(chi) * std::sin(L) / g + 155000;
  y = rd2Rk * (std::sin(chi) * cosXo - std::cos(L) * std::cos(chi) * sinXo) / g + 463000;
  return true;
}

bool TdutchRDnew::getLL(double& Long, double& lat, double x, double y) const {
  double dx = x - 155000, dy = y - 463000;
  double i = std::atan2(dx, dy + 37197327.96);
  double j = std::atan2(dx, 4379954.188 - dy) - i;
  double chi = 2 * std::atan2(dy - dx * std::tan(j / 2), rd2Rk) + rdChi0;
  double L = 2 * i + j + rdLambda0;
  double lam = (L - rdLambda0) / rdN + rdLambda0;
  double sc = std::sin(chi);
  double psi = 0.5 * std::log((1 + sc) / ((1 - sc) * rdM)) / rdN;
  double phi = 2 * std::atan(std::exp(psi)) - pi / 2;
  for (int k = 0; k < 4; ++k) {
    double es = rdE * std::sin(phi);
    phi -= (1 - es * es) * (std::log(std::tan(phi / 2 + pi / 4) * std::pow((1 - es) / (1 + es), rdE / 2)) - psi) * std::cos(phi) /
           (1 - e2);
  }
  wgs->transform(lam, phi);
  Long = lam * r2d;
  lat = phi * r2d;
  return true;
}
