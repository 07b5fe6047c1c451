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
