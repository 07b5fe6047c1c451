#include "analysis/r_Sun.h"

#include "services/r_date.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kTwoPi = 2 * M_PI;
constexpr double kEcc = 0.016718;

// into 0 .. 2π by whole turns
double wrapTurn(double a) {
  if (a >= 0) return a - std::trunc(a / kTwoPi) * kTwoPi;
  return a - std::trunc(a / kTwoPi - 1) * kTwoPi;
}

double clampedAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }
double clampedAcos(double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }

}  // namespace

// ---------------------------------------------------------------- observer

Tobserver::Tobserver() {
  flong = -5 * kDeg;
  flat = 55 * kDeg;
  setDT(Now());
}

void Tobserver::changed() {
  valid = false;
  if (onChange) onChange(this);
}

void Tobserver::setlat(double degrees) {
  flat = degrees * kDeg;
  changed();
}

void Tobserver::setlong(double degrees) {
  flong = degrees * kDeg;
  changed();
}

double Tobserver::getlat() const { return flat / kDeg; }
double Tobserver::getlong() const { return flong / kDeg; }

void Tobserver::setDT(double dateTime) {
  int y, m, d;
  // a date-time that is no date leaves the observer where it was
  if (!std::isfinite(dateTime) || !TryDecodeDate(dateTime, y, m, d)) return;
  fyear = y;
  fmonth = m;
  fday = d;
  // the day's fraction holds most whole minutes a hair short (00:02 as 119.99999 s): the small
  // allowance keeps them whole before the fraction of a second is dropped, and a time it lifts
  // to midnight stays the day's last second
  double seconds = std::trunc((dateTime - std::floor(dateTime)) * 86400 + 1e-6);
  if (seconds >= 86400) seconds = 86399;
  setTime(seconds / 3600);
}

double Tobserver::getDT() const {
  // a day the month does not have (set field by field) answers 0 rather than throwing out of
  // the searches that ask for it
  double d = 0;
  if (!TryEncodeDate(fyear, fmonth, fday, d)) return 0;
  return d + fgmt / 24;
}

void Tobserver::setTime(double hoursGmt) {
  fgmt = hoursGmt;
  fLocal = hoursGmt + fTZ;
  changed();
}

void Tobserver::setLocal(double hours) {
  fLocal = hours;
  setTime(hours - fTZ);
}

void Tobserver::setTZ(double hours) {
  fTZ = hours;
  changed();
}

void Tobserver::setDay(int32_t day) {
  fday = day;
  changed();
}

void Tobserver::setMonth(int32_t month) {
  fmonth = month;
  changed();
}

void Tobserver::setYear(int32_t year) {
  fyear = year;
  changed();
}

void Tobserver::refresh() {
  if (valid) return;
  fDate = getJulianDate(fday, fmonth, fgmt, fyear);
  fDayOfYear = fDate - getJulianDate(1, 1, 0, fyear);
  valid = true;
}

double Tobserver::getJDate() {
  refresh();
  return fDate;
}

double Tobserver::getDayOfYear() {
  refresh();
  return fDayOfYear;
}

void Tobserver::setJday(double jd) {
  int32_t y, m, d;
  double gmt;
  DayFromJulian(jd, y, m, d, gmt);
  fyear = y;
  fmonth = m;
  fday = d;
  fgmt = gmt;
  fLocal = gmt + fTZ;
  fDate = jd;
  fDayOfYear = jd - getJulianDate(1, 1, 0, y);
  changed();
}

double Tobserver::getJulianDate(int32_t day, int32_t month, double gmt, int32_t year) {
  return TdateMan::getJulianDate(year, month, day, gmt);
}

void Tobserver::DayFromJulian(double jd, int32_t& year, int32_t& month, int32_t& day, double& gmt) {
  // the decoding reads no state of the date service: making one here would read every time
  // zone for each date the sun's searches step through
  int h, n, s;
  TdateMan::splitJulian(jd, year, month, day, h, n, s);
  gmt = h + n / 60.0 + s / 3600.0;
}

double Tobserver::DateTimeFromJulian(double jd) { return jd - TdateMan::getJulianDate(1899, 12, 30, 0); }

void Tobserver::addDays(double days, int32_t& day, int32_t& month, int32_t& year) {
  double jd = getJulianDate(day, month, 6, year) + days;
  double gmt;
  DayFromJulian(jd, year, month, day, gmt);
}

observerRec Tobserver::getrec() const {
  observerRec r;
  r.lat = getlat();
  r.long_ = getlong();
  r.gmt = fgmt;
  r.timezone = fTZ;
  r.year = fyear;
  r.month = fmonth;
  r.day = fday;
  return r;
}

void Tobserver::setRec(const observerRec& r) {
  flat = r.lat * kDeg;
  flong = r.long_ * kDeg;
  fgmt = r.gmt;
  fTZ = r.timezone;
  fyear = r.year;
  fmonth = r.month;
  fday = r.day;
  fLocal = r.timezone + r.gmt;
  changed();
}

// ---------------------------------------------------------------- sun

Tsun::Tsun(Tobserver* observer) : ob(observer), ortho(std::make_unique<r_Sun::Tortho>()) {
  ob->onChange = [this](TObject* s) { onNewTime(s); };
  eg = 278.833540 * kDeg;
  wg = 282.596403 * kDeg;
  L0 = 64.975464 * kDeg;
  P0 = 349.383063 * kDeg;
  n0 = 151.950429 * kDeg;
  i = 5.145396 * kDeg;
  theta0 = 0.5181 * kDeg;
  pi0 = 0.9507 * kDeg;
  sqrecc = kEcc * kEcc;
  useZeroHorizon = false;
}

Tsun::~Tsun() {
  // the observer outlives this engine: its change event must not call into a freed one
  ob->onChange = nullptr;
}

void Tsun::onNewTime(TObject*) {
  sunValid = false;
  moonValid = false;
}

double Tsun::GetM(double epochLongitude, double perigeeLongitude) {
  double D = ob->getJDate() - 2444238.5;
  return wrapTurn(D * kTwoPi / 365.2422 + epochLongitude - perigeeLongitude);
}

double Tsun::GetGamma(double epochLongitude, double perigeeLongitude, double eccentricity) {
  double M = GetM(epochLongitude, perigeeLongitude);
  double E = M;
  // Newton's iteration converges within a few rounds for an orbit this round
  for (;;) {
    double delta = E - eccentricity * std::sin(E) - M;
    // a date that is no number never converges: it ends the rounds instead of looping for ever
    if (!std::isfinite(delta) || std::fabs(delta) <= 1e-7) break;
    E -= delta / (1 - eccentricity * std::cos(E));
  }
  v = 2 * std::atan(std::sqrt((1 + eccentricity) / (1 - eccentricity)) * std::tan(E / 2));
  return wrapTurn(perigeeLongitude + v);
}

void Tsun::GetRADEC(double& ra, double& dec, double eclipticLatitude, double eclipticLongitude) {
  if (currentYear != ob->fyear) {
    double T = (ob->getJDate() - ob->getDayOfYear() - 2415020) / 36525;
    obl = (23.452294 - (46.845 * T + 0.0059 * T * T - 0.00181 * T * T * T) / 3600) * kDeg;
    currentYear = ob->fyear;
  }
  if (imposedAngleToEcliptic != 0) obl = imposedAngleToEcliptic * kDeg;
  double b = eclipticLatitude, l = eclipticLongitude, e = obl;
  ra = wrapTurn(std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l)));
  dec = clampedAsin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l));
}

double Tsun::GetConstantB() {
  double T = (ob->getJDate() - ob->getDayOfYear() - 2415020) / 36525;
  double R = 6.6460656 + 2400.051262 * T + 0.00002581 * T * T;
  LastConstantB = 24 - R + 24.0 * (ob->fyear - 1900);
  return LastConstantB;
}

double Tsun::correctedTime(double hours) {
  // an infinite or undefined time never comes into the day by steps of 24: it reads as 0
  if (!std::isfinite(hours)) return 0;
  // whole days first, so that a far-off value needs no long loop
  hours -= 24 * std::floor(hours / 24);
  while (hours < 0) hours += 24;
  while (hours >= 24) hours -= 24;
  return hours;
}

double Tsun::GetLocalST() {
  double B = GetConstantB();
  double N = std::trunc(ob->getDayOfYear());
  return correctedTime(N * 0.0657098 - B + 1.002738 * ob->fgmt + ob->flong * 12 / M_PI);
}

void Tsun::GetBearingElevation(double& elevation, double& bearing, double dec, double ra) {
  double H = correctedTime(GetLocalST() - ra * 24 / kTwoPi) * 15 * kDeg;
  lastHourA = H;
  lastRA = ra;
  lastDec = dec;
  double phi = ob->flat;
  double a = clampedAsin(std::sin(dec) * std::sin(phi) + std::cos(dec) * std::cos(phi) * std::cos(H));
  double A = clampedAcos((std::sin(dec) - std::sin(phi) * std::sin(a)) / (std::cos(phi) * std::cos(a)));
  if (std::sin(H) > 0) A = kTwoPi - A;
  elevation = a;
  bearing = A;
}

namespace {
// the galactic pole and the galactic longitude of the ascending node on the equator
constexpr double kPoleRA = 192.25 * kDeg, kPoleDec = 27.4 * kDeg, kNode = 33 * kDeg;
}  // namespace

void Tsun::EclipticToRADEC(double& ra, double& dec, double eclipticLatitude, double eclipticLongitude) {
  const double e = 23.441884 * kDeg, b = eclipticLatitude, l = eclipticLongitude;
  ra = std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l));
  dec = clampedAsin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l));
}

void Tsun::GalacticToRADEC(double& ra, double& dec, double galacticLatitude, double galacticLongitude) {
  const double b = galacticLatitude, x = galacticLongitude - kNode;
  dec = clampedAsin(std::cos(b) * std::cos(kPoleDec) * std::sin(x) + std::sin(b) * std::sin(kPoleDec));
  ra = wrapTurn(std::atan2(std::cos(b) * std::cos(x),
                           std::sin(b) * std::cos(kPoleDec) - std::cos(b) * std::sin(kPoleDec) * std::sin(x)) +
                kPoleRA);
}

void Tsun::RAdecToGalactic(double& galacticLongitude, double& galacticLatitude, double dec, double raHours) {
  const double x = raHours * 15 * kDeg - kPoleRA;
  const double b =
      clampedAsin(std::cos(dec) * std::cos(kPoleDec) * std::cos(x) + std::sin(dec) * std::sin(kPoleDec));
  galacticLatitude = b;
  galacticLongitude = wrapTurn(
      std::atan2(std::sin(dec) - std::sin(b) * std::sin(kPoleDec), std::cos(dec) * std::sin(x) * std::cos(kPoleDec)) +
      kNode);
}

void Tsun::BearingElevationToRAdec(double& raHours, double& dec, double bearing, double elevation) {
  const double phi = ob->flat, a = elevation;
  dec = clampedAsin(std::sin(a) * std::sin(phi) + std::cos(a) * std::cos(phi) * std::cos(bearing));
  double H = clampedAcos((std::sin(a) - std::sin(dec) * std::sin(phi)) / (std::cos(dec) * std::cos(phi)));
  if (std::sin(bearing) > 0) H = kTwoPi - H;
  raHours = GetLocalST() - H * 12 / M_PI;
  if (raHours < 0) raHours += 24;
}

void Tsun::BearingElevationToGalactic(double& galacticLongitude, double& galacticLatitude, double bearing,
                                      double elevation) {
  double raHours = 0, dec = 0;
  BearingElevationToRAdec(raHours, dec, bearing, elevation);
  RAdecToGalactic(galacticLongitude, galacticLatitude, dec, raHours);
}

void Tsun::sun() {
  double jd = ob->getJDate();
  double lambda = GetGamma(eg, wg, kEcc);
  GetRADEC(SunRA, SunDec, 0, lambda);
  double e, b;
  GetBearingElevation(e, b, SunDec, SunRA);
  sunHourA = lastHourA;
  fSunE = e / kDeg;
  fSunB = b / kDeg;
  double r = (1 - sqrecc) / (1 + kEcc * std::cos(v));
  double dist = r * 1.495985e8 * 1000;
  if (fLastJD != 0 && fLastJD != jd) fVelocityFromSun = (dist - fDistanceToSun) / ((jd - fLastJD) * 24 * 1000);
  fDistanceToSun = dist;
  fSunDia = 0.533128 / r;
  sunValid = true;
  fLastJD = jd;
}

double Tsun::getSunE() {
  if (!sunValid) sun();
  return fSunE;
}

double Tsun::getSunB() {
  if (!sunValid) sun();
  return fSunB;
}

double Tsun::getSunD() {
  if (!sunValid) sun();
  return fDistanceToSun;
}

double Tsun::getSunDia() {
  if (!sunValid) sun();
  return fSunDia;
}
