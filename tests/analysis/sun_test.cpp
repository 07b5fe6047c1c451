#include "analysis/r_Sun.h"
#include "services/r_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kDeg = M_PI / 180;

struct SunPlace {
  double elevation, bearing, distanceAU;
};

// NOAA's general solar position equations (no refraction), longitudes east positive
SunPlace noaa(double jd, double gmtHours, double latitude, double longitude) {
  double T = (jd - 2451545) / 36525;
  double L = std::fmod(280.46646 + T * (36000.76983 + T * 0.0003032), 360);
  double M = 357.52911 + T * (35999.05029 - 0.0001537 * T);
  double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  double C = std::sin(M * kDeg) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
             std::sin(2 * M * kDeg) * (0.019993 - 0.000101 * T) + std::sin(3 * M * kDeg) * 0.000289;
  double trueLong = L + C, trueAnom = M + C;
  double r = 1.000001018 * (1 - e * e) / (1 + e * std::cos(trueAnom * kDeg));
  double omega = 125.04 - 1934.136 * T;
  double appLong = trueLong - 0.00569 - 0.00478 * std::sin(omega * kDeg);
  double meanObl = 23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - T * 0.001813))) / 60) / 60;
  double obl = meanObl + 0.00256 * std::cos(omega * kDeg);
  double dec = std::asin(std::sin(obl * kDeg) * std::sin(appLong * kDeg));
  double y = std::pow(std::tan(obl * kDeg / 2), 2);
  double eqTime = 4 / kDeg *
                  (y * std::sin(2 * L * kDeg) - 2 * e * std::sin(M * kDeg) +
                   4 * e * y * std::sin(M * kDeg) * std::cos(2 * L * kDeg) - 0.5 * y * y * std::sin(4 * L * kDeg) -
                   1.25 * e * e * std::sin(2 * M * kDeg));
  double tst = std::fmod(gmtHours * 60 + eqTime + 4 * longitude, 1440);
  if (tst < 0) tst += 1440;
  double ha = tst / 4 < 0 ? tst / 4 + 180 : tst / 4 - 180;
  double lat = latitude * kDeg;
  double zen = std::acos(std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(ha * kDeg));
  double a = std::acos(std::clamp((std::sin(lat) * std::cos(zen) - std::sin(dec)) / (std::cos(lat) * std::sin(zen)),
                                  -1.0, 1.0)) / kDeg;
  double az = ha > 0 ? std::fmod(a + 180, 360) : std::fmod(540 - a, 360);
  return {90 - zen / kDeg, az, r};
}

double bearingGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

}  // namespace

TEST(SunPosition, AgreesWithTheNoaaEquationsOverACenturyOfBritishPlaces) {
  std::mt19937 rng(20261213);
  std::uniform_int_distribution<int> year(1950, 2050), month(1, 12), day(1, 28);
  std::uniform_real_distribution<double> hours(0, 24), lat(50, 61), lon(-8, 2);
  Tobserver ob;
  Tsun sun(&ob);
  double worstE = 0, worstB = 0, worstD = 0;
  for (int k = 0; k < 3000; ++k) {
    int y = year(rng), m = month(rng), d = day(rng);
    double h = hours(rng), la = lat(rng), lo = lon(rng);
    ob.setlat(la);
    ob.setlong(lo);
    ob.setYear(y);
    ob.setMonth(m);
    ob.setDay(d);
    ob.setTime(h);
    SunPlace ref = noaa(ob.getJDate(), h, la, lo);
    worstE = std::max(worstE, std::fabs(sun.getSunE() - ref.elevation));
    worstB = std::max(worstB, bearingGap(sun.getSunB(), ref.bearing));
    worstD = std::max(worstD, std::fabs(sun.getSunD() / 1.495985e11 - ref.distanceAU));
  }
  RecordProperty("worst_elevation", std::to_string(worstE));
  RecordProperty("worst_bearing", std::to_string(worstB));
  RecordProperty("worst_distance_au", std::to_string(worstD));
  EXPECT_LT(worstE, 0.1);
  EXPECT_LT(worstB, 0.15);
  EXPECT_LT(worstD, 0.001);
}

TEST(SunPosition, MidsummerAndMidwinterNoonAtFiftyFiveNorth) {
  Tobserver ob;
  Tsun sun(&ob);
  ob.setlat(55);
  ob.setlong(-5);
  ob.setDT(EncodeDate(2025, 6, 21) + 0.5);
  EXPECT_NEAR(sun.getSunE(), 58.2, 0.05);
  EXPECT_NEAR(sun.getSunB(), 170.5, 0.05);
  EXPECT_NEAR(sun.getSunD(), 1.5204e11, 0.0001e11);
  EXPECT_NEAR(sun.getSunDia(), 0.5246, 0.0001);
  ob.setDT(EncodeDate(2025, 12, 21) + 0.5);
  EXPECT_NEAR(sun.getSunE(), 11.5, 0.05);
  EXPECT_NEAR(sun.getSunB(), 175.7, 0.05);
  // at midnight the sun is below the horizon, a little east of north
  ob.setTime(0);
  EXPECT_LT(sun.getSunE(), 0);
  EXPECT_GT(sun.getSunB(), 0);
  EXPECT_LT(sun.getSunB(), 360);
}

TEST(SunPosition, ObserverDropsTheFractionOfASecondAndCachesItsJulianDay) {
  Tobserver ob;
  ob.setDT(EncodeDate(2024, 3, 9) + (23 * 3600 + 59 * 60 + 59.6) / 86400);
  EXPECT_DOUBLE_EQ(ob.fgmt, 23 + 59 / 60.0 + 59 / 3600.0);
  EXPECT_EQ(ob.fday, 9);
  // whole minutes stay whole, though the day's fraction holds them a hair short
  for (int minute : {2, 9, 601, 1439}) {
    ob.setDT(EncodeDate(2024, 3, 9) + minute * 60 / 86400.0);
    EXPECT_DOUBLE_EQ(ob.fgmt * 60, minute) << minute;
  }
  // no date: the observer stays where it was
  ob.setDT(NAN);
  EXPECT_EQ(ob.fday, 9);
  EXPECT_DOUBLE_EQ(ob.fgmt, 1439 / 60.0);
  // 1 January 0h is day 0 of the year; the epoch 1980 January 0.0 is 2444238.5
  ob.setYear(1980);
  ob.setMonth(1);
  ob.setDay(1);
  ob.setTime(0);
  EXPECT_DOUBLE_EQ(ob.getJDate(), 2444239.5);
  EXPECT_DOUBLE_EQ(ob.getDayOfYear(), 0);
  ob.setTZ(1);
  ob.setLocal(13);
  EXPECT_DOUBLE_EQ(ob.fgmt, 12);
  EXPECT_DOUBLE_EQ(ob.getDayOfYear(), 0.5);
  ob.setJday(2451545.0);
  EXPECT_EQ(ob.fyear, 2000);
  EXPECT_DOUBLE_EQ(ob.fgmt, 12);
  EXPECT_DOUBLE_EQ(ob.fLocal, 13);
  // a day the month does not have gives no date-time, and throws nothing
  ob.setMonth(2);
  ob.setDay(30);
  EXPECT_EQ(ob.getDT(), 0);

  // the observer's split and encoding are the date service's, to the rounded second and its carry
  TdateMan dm;
  for (double jd : {2451545.0, 2460676.4999999, 2444238.5 + 59.6 / 86400, 2460310.5 - 0.4 / 86400}) {
    int32_t y, m, d;
    double gmt;
    Tobserver::DayFromJulian(jd, y, m, d, gmt);
    int ey, em, ed, eh, en, es;
    dm.DecodeJulian(jd, ey, em, ed, eh, en, es);
    EXPECT_EQ(y * 10000 + m * 100 + d, ey * 10000 + em * 100 + ed) << jd;
    EXPECT_DOUBLE_EQ(gmt, eh + en / 60.0 + es / 3600.0) << jd;
    EXPECT_DOUBLE_EQ(Tobserver::getJulianDate(d, m, gmt, y), dm.EncodeJulian(ey, em, ed, eh, en, es)) << jd;
  }
}

TEST(SunPosition, AnImposedObliquityHoldsWhateverTheYear) {
  Tobserver ob;
  Tsun sun(&ob);
  ob.setDT(EncodeDate(2025, 6, 21) + 0.5);
  sun.getSunE();
  EXPECT_NEAR(sun.obl / kDeg, 23.44, 0.01);
  sun.imposedAngleToEcliptic = 10;
  ob.setYear(1990);
  sun.getSunE();
  EXPECT_DOUBLE_EQ(sun.obl / kDeg, 10);
  EXPECT_NEAR(sun.SunDec / kDeg, std::asin(std::sin(10 * kDeg) * std::sin(sun.GetGamma(sun.eg, sun.wg, 0.016718))) / kDeg,
              1e-9);
  ob.setYear(2030);
  sun.getSunE();
  EXPECT_DOUBLE_EQ(sun.obl / kDeg, 10);
}

namespace {
struct Sky {
  double ra, dec;   // radians
};
// the equatorial direction of a unit vector
Sky skyOf(const double v[3]) { return {std::atan2(v[1], v[0]), std::asin(v[2])}; }
double angleGap(double a, double b) { return std::fabs(std::remainder(a - b, 2 * M_PI)); }
}  // namespace

// The galactic conversions against the rotation matrix of the 1950 galactic system, the
// galactic centre and pole at their catalogue places, and each the other's inverse.
TEST(SkyCoordinates, GalacticAgreesWithTheRotationMatrixOf1950) {
  // rows: the galactic x (centre), y and z (pole) axes in 1950 equatorial coordinates
  const double m[3][3] = {{-0.066988739, -0.872755766, -0.483538915},
                          {0.492728466, -0.450346958, 0.744584633},
                          {-0.867600811, -0.188374602, 0.460199785}};
  const double places[][2] = {{0, 0}, {90, 0}, {180, -30}, {232.25, 51.12}, {300, 60}, {45, -75}, {359, 5}};
  for (const auto& p : places) {
    const double l = p[0] * kDeg, b = p[1] * kDeg;
    const double g[3] = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
    double e[3];
    for (int k = 0; k < 3; ++k) e[k] = m[0][k] * g[0] + m[1][k] * g[1] + m[2][k] * g[2];
    const Sky want = skyOf(e);
    double ra = 0, dec = 0;
    Tsun::GalacticToRADEC(ra, dec, b, l);
    EXPECT_GE(ra, 0);
    EXPECT_LT(ra, 2 * M_PI);
    EXPECT_LT(angleGap(ra, want.ra), 1e-6) << p[0] << " " << p[1];
    EXPECT_NEAR(dec, want.dec, 1e-6) << p[0] << " " << p[1];
    double l2 = 0, b2 = 0;
    Tsun::RAdecToGalactic(l2, b2, dec, ra * 12 / M_PI);
    EXPECT_GE(l2, 0);
    EXPECT_LE(l2, 2 * M_PI);   // a hair below 0 comes round to a whole turn
    EXPECT_LT(angleGap(l2, l), 1e-9) << p[0] << " " << p[1];
    EXPECT_NEAR(b2, b, 1e-9) << p[0] << " " << p[1];
  }
  // the galactic centre at 17h 42.4m, -28 degrees 55 minutes; the pole at 12h 49m, +27.4
  double ra = 0, dec = 0;
  Tsun::GalacticToRADEC(ra, dec, 0, 0);
  EXPECT_NEAR(ra * 12 / M_PI, 17 + 42.4 / 60, 0.1 / 60);
  EXPECT_NEAR(dec / kDeg, -(28 + 55.0 / 60), 1.0 / 60);
  Tsun::GalacticToRADEC(ra, dec, 90 * kDeg, 123 * kDeg);
  EXPECT_NEAR(ra / kDeg, 192.25, 1e-9);
  EXPECT_NEAR(dec / kDeg, 27.4, 1e-9);
}

// The ecliptic at the fixed obliquity: the solstices and the equinoxes, a general point
// against the turn of the sky about the equinox, and a right ascension left at -90 degrees.
TEST(SkyCoordinates, EclipticAtTheFixedObliquity) {
  const double obliquity = 23.441884;
  struct Case {
    double latitude, longitude, ra, dec;   // degrees
  };
  const Case cases[] = {{0, 0, 0, 0},
                        {0, 90, 90, obliquity},
                        {0, 180, 180, 0},
                        {0, 270, -90, -obliquity}};
  for (const Case& k : cases) {
    double ra = 0, dec = 0;
    Tsun::EclipticToRADEC(ra, dec, k.latitude * kDeg, k.longitude * kDeg);
    EXPECT_NEAR(ra / kDeg, k.ra, 1e-9) << k.longitude;
    EXPECT_NEAR(dec / kDeg, k.dec, 1e-9) << k.longitude;
  }
  const double e = obliquity * kDeg;
  for (auto [b, l] : {std::pair{4.875, 139.686}, std::pair{-40.0, 20.0}, std::pair{70.0, 300.0}}) {
    const double br = b * kDeg, lr = l * kDeg;
    const double x = std::cos(br) * std::cos(lr), y = std::cos(br) * std::sin(lr), z = std::sin(br);
    const double v[3] = {x, y * std::cos(e) - z * std::sin(e), y * std::sin(e) + z * std::cos(e)};
    const Sky want = skyOf(v);
    double ra = 0, dec = 0;
    Tsun::EclipticToRADEC(ra, dec, br, lr);
    EXPECT_LT(angleGap(ra, want.ra), 1e-12) << l;
    EXPECT_NEAR(dec, want.dec, 1e-12) << l;
  }
}

// A bearing and elevation for the observer turned back into the sky: the zenith, the south
// and east points of the horizon, and the inverse of the engine's own bearing and elevation.
TEST(SkyCoordinates, BearingAndElevationBackToTheSky) {
  Tobserver ob;
  Tsun sun(&ob);
  ob.setlat(55);
  ob.setlong(-5);
  ob.setDT(EncodeDate(2025, 6, 21) + 22.0 / 24);
  const double lst = sun.GetLocalST();
  struct Case {
    double bearing, elevation, dec, hoursAfterLst;   // degrees, hours
  };
  const Case cases[] = {{0, 90, 55, 0}, {180, 0, -35, 0}, {90, 0, 0, 6}, {270, 0, 0, -6}};
  for (const Case& k : cases) {
    double ra = 0, dec = 0;
    sun.BearingElevationToRAdec(ra, dec, k.bearing * kDeg, k.elevation * kDeg);
    EXPECT_GE(ra, 0);
    EXPECT_LT(ra, 24);
    EXPECT_NEAR(dec / kDeg, k.dec, 1e-6) << k.bearing;
    EXPECT_NEAR(std::remainder(ra - (lst + k.hoursAfterLst), 24), 0, 1e-6) << k.bearing;
  }
  for (double raH : {0.5, 5.0, 11.0, 17.7, 23.2})
    for (double decD : {-20.0, 10.0, 40.0, 80.0}) {
      double elevation = 0, bearing = 0;
      sun.GetBearingElevation(elevation, bearing, decD * kDeg, raH * M_PI / 12);
      double ra = 0, dec = 0;
      sun.BearingElevationToRAdec(ra, dec, bearing, elevation);
      EXPECT_NEAR(std::remainder(ra - raH, 24), 0, 1e-6) << raH << " " << decD;
      EXPECT_NEAR(dec / kDeg, decD, 1e-6) << raH << " " << decD;
    }
  // the galactic centre seen from here comes back to galactic 0, 0
  double ra = 0, dec = 0;
  Tsun::GalacticToRADEC(ra, dec, 0, 0);
  double elevation = 0, bearing = 0;
  sun.GetBearingElevation(elevation, bearing, dec, ra);
  double l = 0, b = 0;
  sun.BearingElevationToGalactic(l, b, bearing, elevation);
  EXPECT_LT(angleGap(l, 0), 1e-6);
  EXPECT_NEAR(b, 0, 1e-6);
}

// A far-off or non-finite value must end the hour wrap and Newton's rounds instead of looping
TEST(SunPosition, FarOffAndNonFiniteValuesEndTheirLoops) {
  const struct {
    double hours, expected;
  } cases[] = {{25, 1}, {-1, 23}, {-49, 23}, {INFINITY, 0}, {-INFINITY, 0}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Tsun::correctedTime(c.hours), c.expected) << c.hours;
  for (double far : {1e18, -1e18}) {
    const double h = Tsun::correctedTime(far);
    EXPECT_TRUE(h >= 0 && h < 24) << far;
  }
  Tobserver ob;
  Tsun sun(&ob);
  EXPECT_TRUE(std::isnan(sun.GetGamma(4.87, 4.93, NAN)));
  EXPECT_TRUE(std::isfinite(sun.GetGamma(4.87, 4.93, 0.0167)));
}

// The observer belongs to the caller and may outlive the engine that took over its change event.
TEST(SunPosition, AnObserverOutlivesItsEngine) {
  Tobserver ob;
  {
    Tsun sun(&ob);
    EXPECT_TRUE(static_cast<bool>(ob.onChange));
  }
  EXPECT_FALSE(static_cast<bool>(ob.onChange)) << "the observer still calls the freed engine";
  ob.setlat(50);
  EXPECT_DOUBLE_EQ(ob.getlat(), 50);
}
