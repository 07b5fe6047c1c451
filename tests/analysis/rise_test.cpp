// Rising, setting and the seasons, checked against an independent ephemeris.
#include "analysis/r_Sun.h"
#include "observer_place.h"
#include "services/r_date.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reference events computed with PyEphem 4.1.4 (Debian package python3-ephem): the centre of the
// body 49.6 minutes of arc below the horizon, no refraction, observer at sea level; date-times
// in days since 30 December 1899, GMT.
struct RiseRef {
  int year, month, day;
  double lat, lon, rise, set;
};
const RiseRef kSunEvents[] = {
    {2029, 3, 28, 57.37, 1.17, 47205.232478, 47205.768834},
    {2023, 12, 24, 56.34, -3.00, 45284.364757, 45284.651148},
    {2045, 7, 7, 52.39, -4.92, 53150.171733, 53150.862227},
    {2009, 12, 11, 58.69, -1.53, 40158.366078, 40158.632975},
    {2024, 5, 22, 57.28, -4.75, 45434.156588, 45434.866094},
    {2040, 1, 26, 57.35, 0.45, 51161.341121, 51161.674081},
    {1997, 9, 28, 50.89, -3.96, 35701.257905, 35701.750390},
    {2014, 8, 18, 58.85, -1.97, 41869.190201, 41869.825005},
    {1986, 11, 23, 57.84, 1.20, 31739.331690, 31739.642281},
    {1998, 1, 8, 51.11, -4.57, 35803.347392, 35803.687476},
    {2017, 8, 7, 56.49, -5.83, 42954.192200, 42954.847206},
    {2044, 12, 14, 53.26, -1.77, 52945.343886, 52945.658768},
    {1986, 12, 13, 54.99, -5.29, 31759.359576, 31759.661497},
    {2028, 1, 6, 55.69, 0.43, 46758.351209, 46758.654430},
    {2037, 8, 23, 53.00, 0.80, 50275.202780, 50275.795528},
    {2026, 5, 8, 50.70, -1.11, 46150.185283, 46150.816677}
};
const RiseRef kMoonEvents[] = {
    {2020, 1, 25, 55.90, -2.87, 43855.376685, 43855.706808},
    {2045, 10, 1, 51.51, -3.21, 53236.818696, 53237.572925},
    {1989, 7, 9, 51.22, -2.52, 32698.466443, 32698.949952},
    {2039, 9, 5, 58.54, 0.95, 51018.828402, 51019.393615},
    {1989, 12, 12, 55.35, -0.84, 32854.610688, 32855.409819},
    {2029, 10, 18, 58.88, -0.05, 47409.636485, 47410.145775},
    {2013, 2, 7, 52.79, -1.62, 41312.222070, 41312.581272},
    {2015, 7, 22, 56.74, -5.14, 42207.475470, 42207.949998},
    {2014, 10, 1, 50.16, -0.46, 41913.552591, 41913.938010},
    {2032, 6, 3, 51.77, -4.63, 48368.066066, 48368.641720},
    {2044, 12, 4, 54.23, -1.41, 52935.608678, 52936.393372},
    {1990, 1, 19, 54.96, -1.96, 32892.071039, 32892.434706},
    {2043, 9, 12, 56.06, -5.17, 52486.697760, 52486.902161},
    {2034, 12, 13, 53.47, -2.11, 49291.406338, 49291.777432},
    {1997, 8, 20, 55.06, -2.20, 35662.849280, 35663.373710},
    {1993, 4, 5, 55.16, 1.19, 34064.725080, 34065.190864}
};

struct SeasonRef {
  int year;
  double march, june, september, december;
};
const SeasonRef kSeasons[] = {
    {1980, 29300.465002, 29393.241089, 29486.881073, 29576.705551},
    {1991, 33318.126402, 33410.888152, 33504.533341, 33594.370503},
    {2003, 37701.041543, 37793.799040, 37887.449164, 37977.294193},
    {2016, 42449.187532, 42541.940516, 42635.598065, 42725.447252},
    {2026, 46101.615202, 46194.350363, 46288.003581, 46377.868054},
    {2038, 50484.528028, 50577.256400, 50670.918050, 50760.792954},
    {2050, 54867.429934, 54960.147632, 55053.811077, 55143.693058}
};

}  // namespace

TEST(SunEvents, RiseAndSetAgreeWithTheEphemerisWithinTwoMinutes) {
  Tobserver ob;
  Tsun sun(&ob);
  double worst = 0;
  for (const auto& c : kSunEvents) {
    place(ob, c.year, c.month, c.day, 15.5, c.lat, c.lon);
    double rise, set, sb, rb;
    ASSERT_TRUE(sun.sunRiseSetDT(rise, set, sb, rb));
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_NEAR(rise, c.rise, 2.0 / 1440);
    EXPECT_NEAR(set, c.set, 2.0 / 1440);
    EXPECT_GT(rb, 30);
    EXPECT_LT(rb, 150);
    EXPECT_GT(sb, 210);
    EXPECT_LT(sb, 330);
    worst = std::max({worst, std::fabs(rise - c.rise), std::fabs(set - c.set)});
    // the observer is put back as it was
    EXPECT_EQ(ob.fgmt, 15.5);
    EXPECT_EQ(ob.fday, c.day);
  }
  std::printf("sun rise and set: worst %.2f minutes\n", worst * 1440);
}

TEST(SunEvents, LocalHoursJulianDaysAndTheZeroHorizonAgree) {
  Tobserver ob;
  Tsun sun(&ob);
  const auto& c = kSunEvents[0];
  place(ob, c.year, c.month, c.day, 12, c.lat, c.lon);
  double rise, set, sb, rb;
  ASSERT_TRUE(sun.sunRiseSetEx(rise, set, true, sb, rb));
  double riseDT = std::trunc(c.rise), setDT = std::trunc(c.set);
  // the hourly searches use a horizon 0.12 degrees higher than the date-time ones
  EXPECT_NEAR(rise, (c.rise - riseDT) * 24, 3.0 / 60);
  EXPECT_NEAR(set, (c.set - setDT) * 24, 3.0 / 60);
  EXPECT_EQ(ob.fgmt, 12);
  // the plain form steps a minute at a time: the same events to within a step
  {
    double riseC, setC, sbC, rbC;
    ASSERT_TRUE(sun.SunRiseSet(riseC, setC, sbC, rbC));
    EXPECT_NEAR(riseC, rise, 1.1 / 60);
    EXPECT_NEAR(setC, set, 1.1 / 60);
    EXPECT_NEAR(rbC, rb, 0.5);
    EXPECT_NEAR(sbC, sb, 0.5);
    EXPECT_NE(riseC, rise) << "minute steps cannot land on the five-second result here";
    EXPECT_EQ(ob.fgmt, 12);
  }
  sun.useZeroHorizon = true;
  double rise0, set0;
  ASSERT_TRUE(sun.sunRiseSetEx(rise0, set0, true, sb, rb));
  EXPECT_GT(rise0, rise);
  EXPECT_LT(set0, set);
  sun.useZeroHorizon = false;
  // by Julian day, searching from an hour before the rise
  place(ob, c.year, c.month, c.day, (c.rise - riseDT) * 24 - 1, c.lat, c.lon);
  double riseJD, setJD;
  ASSERT_TRUE(sun.sunRiseSetEx2(riseJD, setJD, true, sb, rb));
  double epoch = Tobserver::getJulianDate(30, 12, 0, 1899);
  EXPECT_NEAR(riseJD - epoch, c.rise, 3.0 / 1440);
  EXPECT_NEAR(setJD - epoch, c.set, 3.0 / 1440);
  // from an hour after that rise, on the same one-minute steps, the search steps back and
  // stops at the last step before the sun rose
  ASSERT_TRUE(sun.sunRiseSetEx2(riseJD, setJD, false, sb, rb));
  const double minute = 60 / 86400.0;
  ob.setJday(riseJD + 60 * minute);
  double backJD, backSetJD;
  ASSERT_TRUE(sun.sunRiseSetEx2(backJD, backSetJD, false, sb, rb));
  EXPECT_NEAR(backJD, riseJD - minute, 2 / 86400.0);   // the observer keeps tenths of seconds
}

TEST(SunEvents, PolarDayAndNightReportNotFoundAndEnd) {
  Tobserver ob;
  Tsun sun(&ob);
  double rise = 1, set = 1, sb, rb;
  // 78 degrees north: no sunrise in December, no sunset in June
  place(ob, 2025, 12, 21, 12, 78, 15);
  EXPECT_FALSE(sun.sunRiseSetDT(rise, set, sb, rb));
  EXPECT_EQ(rise, 0);
  EXPECT_EQ(set, 0);
  EXPECT_FALSE(sun.sunRiseSetEx(rise, set, false, sb, rb));
  EXPECT_EQ(rise, 0);
  EXPECT_EQ(ob.fgmt, 12);
  EXPECT_FALSE(sun.sunRiseSetEx2(rise, set, false, sb, rb));
  EXPECT_EQ(rise, 0);
  place(ob, 2025, 6, 21, 12, 78, 15);
  EXPECT_FALSE(sun.sunRiseSetDT(rise, set, sb, rb));
  EXPECT_EQ(rise, 0);
}

TEST(MoonEvents, RiseAndSetAgreeWithTheEphemerisWithinFiveMinutes) {
  Tobserver ob;
  Tsun sun(&ob);
  double worst = 0;
  for (const auto& c : kMoonEvents) {
    place(ob, c.year, c.month, c.day, 0, c.lat, c.lon);
    double rise, set, sb, rb;
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    ASSERT_TRUE(sun.moonRiseSetDT(rise, set, false, sb, rb));
    EXPECT_NEAR(rise, c.rise, 5.0 / 1440);
    EXPECT_NEAR(set, c.set, 5.0 / 1440);
    worst = std::max({worst, std::fabs(rise - c.rise), std::fabs(set - c.set)});
    // the next rise from midnight is the same event
    double next, bearing;
    ASSERT_TRUE(sun.NextMoonRiseDT(next, bearing));
    EXPECT_NEAR(next, c.rise, 5.0 / 1440);
    EXPECT_NEAR(bearing, rb, 0.1);
    place(ob, c.year, c.month, c.day, (c.rise - std::trunc(c.rise)) * 24 + 0.1, c.lat, c.lon);
    ASSERT_TRUE(sun.NextMoonSetDT(next, bearing));
    EXPECT_NEAR(next, c.set, 5.0 / 1440);
    // by Julian day in half-hour steps from an hour before the rise, to a horizon 0.57
    // degrees lower: the first step past each event, so after it and within the step and a
    // few minutes more
    const double hour = (c.rise - std::trunc(c.rise)) * 24 - 1;
    place(ob, c.year, c.month, c.day, hour, c.lat, c.lon);
    double riseJD, setJD;
    ASSERT_TRUE(sun.moonRiseSetEx2(riseJD, setJD, sb, rb));
    const double epoch = Tobserver::getJulianDate(30, 12, 0, 1899);
    EXPECT_GT(riseJD - epoch, c.rise - 5.0 / 1440);
    EXPECT_LT(riseJD - epoch, c.rise + 35.0 / 1440);
    EXPECT_GT(setJD - epoch, c.set - 35.0 / 1440);
    EXPECT_LT(setJD - epoch, c.set + 35.0 / 1440);
    EXPECT_NEAR(ob.fgmt, hour, 1e-6);
  }
  std::printf("moon rise and set: worst %.2f minutes\n", worst * 1440);
}

TEST(MoonEvents, HorizonEventsCrossMidnightAndEndWhereNothingCrosses) {
  Tobserver ob;
  Tsun sun(&ob);
  const auto& c = kMoonEvents[0];
  // from 23:00 the day before the table's rise, the next event is found with a date and hours below 24
  double riseGmt = (c.rise - std::trunc(c.rise)) * 24;
  int32_t y = c.year, m = c.month, d = c.day;
  Tobserver::addDays(-1, d, m, y);
  place(ob, y, m, d, 23, c.lat, c.lon);
  bool rise = false;
  double hours = -1;
  int32_t ry = 0, rm = 0, rd = 0;
  // step to the crossing after the table's rise by starting just before it
  place(ob, c.year, c.month, c.day, riseGmt - 0.5, c.lat, c.lon);
  ASSERT_TRUE(sun.GetHorizonEvent(true, "", rise, hours, ry, rm, rd));
  EXPECT_TRUE(rise);
  EXPECT_LT(hours, 24);
  EXPECT_GE(hours, 0);
  // the zero horizon lies above the table's, so the crossing comes a few minutes later
  double found = Tobserver::getJulianDate(rd, rm, hours, ry) - Tobserver::getJulianDate(30, 12, 0, 1899);
  EXPECT_GT(found, c.rise - 1.0 / 1440);
  EXPECT_LT(found, c.rise + 15.0 / 1440);
  EXPECT_EQ(ob.fgmt, riseGmt - 0.5);
  // a search that crosses midnight: from 22:00 at a late rise, or backward across it
  place(ob, 2025, 3, 31, 23.5, 52, -1);
  ASSERT_TRUE(sun.GetNextMoonRiseSet(rd, rm, rise, hours, ry));
  EXPECT_LT(hours, 24);
  double last = 0;
  ASSERT_TRUE(sun.GetLastMoonRiseSet(rd, rm, rise, last, ry));
  // a planet found by name also crosses
  place(ob, 2025, 3, 31, 12, 52, -1);
  ASSERT_TRUE(sun.GetHorizonEvent(true, "Jupiter", rise, hours, ry, rm, rd));
  EXPECT_TRUE(ry == 2025 && rm >= 3 && rm <= 4);
  // far north a summer moon low in the south may stay down: at 85 north in 2025 the moon
  // stays below the horizon for days around its southern standstill
  bool anyUnbounded = false;
  for (int day = 1; day <= 28; ++day) {
    place(ob, 2025, 6, day, 0, 85, 0);
    sun.Moon();
    if (sun.GetHorizonEvent(true, "", rise, hours, ry, rm, rd)) continue;
    anyUnbounded = true;
  }
  EXPECT_TRUE(anyUnbounded);
  // an unknown planet has no events
  EXPECT_FALSE(sun.GetHorizonEvent(true, "vulcan", rise, hours, ry, rm, rd));
}

TEST(Seasons, EquinoxesAndSolsticesWithinNinetyMinutes) {
  Tobserver ob;
  Tsun sun(&ob);
  place(ob, 2000, 1, 1, 7, 52, 0);
  double worst = 0;
  for (const auto& c : kSeasons) {
    SCOPED_TRACE(c.year);
    double got[4] = {sun.vernalEquinox(c.year), sun.summerSolstice(c.year), sun.autumnalEquinox(c.year),
                     sun.winterSolstice(c.year)};
    double want[4] = {c.march, c.june, c.september, c.december};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k], want[k], 90.0 / 1440) << k;
      worst = std::max(worst, std::fabs(got[k] - want[k]));
    }
  }
  EXPECT_EQ(ob.fyear, 2000);
  EXPECT_EQ(ob.fgmt, 7);
  std::printf("seasons: worst %.1f minutes\n", worst * 1440);
}

TEST(Seasons, RefractionAndRiseBearings) {
  // about 34 minutes of arc at the horizon, under one at 45 degrees
  EXPECT_NEAR(Tsun::Refraction(0), 0.5 * 34 / 32, 0.05);
  EXPECT_LT(Tsun::Refraction(45), 1.2 / 60);
  // the formula has no value where it divides by zero
  EXPECT_TRUE(std::isnan(Tsun::Refraction(-5.11)));
  Tobserver ob;
  Tsun sun(&ob);
  place(ob, 2025, 6, 21, 12, 52, 0);
  double rb, sb;
  // a body on the equator rises due east at any latitude
  sun.riseSet(0, rb, sb);
  EXPECT_NEAR(rb, 90, 1e-9);
  EXPECT_NEAR(sb, 270, 1e-9);
  // the summer sun rises north of east: cos(bearing) = sin(dec) / cos(lat)
  sun.riseSet(23.44 * M_PI / 180, rb, sb);
  EXPECT_NEAR(rb, std::acos(std::sin(23.44 * M_PI / 180) / std::cos(52 * M_PI / 180)) * 180 / M_PI, 1e-9);
  // a body that never sets has no rise or set bearing: the arc cosine has no value there
  double H = sun.riseSet(60 * M_PI / 180, rb, sb);
  EXPECT_TRUE(std::isnan(rb));
  EXPECT_TRUE(std::isnan(H));
}
