/*
 * These tests pin the time zone and season arithmetic of TdateMan. The zone tests build each
 * expected moment with EncodeDateTime, convert it by zone name, index or system time, and compare
 * in days, so a tolerance of 0.5 / 86400 is half a second. They also read the zone records behind
 * the conversions and compare the clock functions with Now(). The season tests check Julian days
 * of equinoxes and solstices, then the mapping from dates to zodiac signs.
 */
#include "platform/p_strings.h"
#include "services/r_date.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <string>

namespace {
struct Instant {
  int y, m, d, h, n, s;
};
}  // namespace

// Around the transitions of 2024, as zdump -v gives them.
TEST(TimeZones, ConversionsAroundTransitionsAgreeWithTheDatabase) {
  TdateMan dm;
  struct Case {
    const char* zone;
    Instant utc, local;
    bool daylight;
    // Both passes through a repeated hour are marked false. London's 01:00 to 01:59 on 27 October
    // 2024 happens twice, so its local time alone can't say which UTC moment was meant.
    bool unique = true;     // the local time is not one of an hour that a change repeats
  };
  const Case cases[] = {
      {"GMT Standard Time", {2024, 3, 31, 0, 59, 59}, {2024, 3, 31, 0, 59, 59}, false},
      {"GMT Standard Time", {2024, 3, 31, 1, 0, 0}, {2024, 3, 31, 2, 0, 0}, true},
      {"GMT Standard Time", {2024, 10, 27, 0, 59, 59}, {2024, 10, 27, 1, 59, 59}, true, false},
      {"GMT Standard Time", {2024, 10, 27, 1, 0, 0}, {2024, 10, 27, 1, 0, 0}, false, false},
      {"Eastern Standard Time", {2024, 3, 10, 6, 59, 59}, {2024, 3, 10, 1, 59, 59}, false},
      {"Eastern Standard Time", {2024, 3, 10, 7, 0, 0}, {2024, 3, 10, 3, 0, 0}, true},
      {"Eastern Standard Time", {2024, 11, 3, 5, 59, 59}, {2024, 11, 3, 1, 59, 59}, true, false},
      {"Eastern Standard Time", {2024, 11, 3, 6, 0, 0}, {2024, 11, 3, 1, 0, 0}, false, false},
      {"AUS Eastern Standard Time", {2024, 4, 6, 15, 59, 59}, {2024, 4, 7, 2, 59, 59}, true, false},
      {"AUS Eastern Standard Time", {2024, 4, 6, 16, 0, 0}, {2024, 4, 7, 2, 0, 0}, false, false},
      {"AUS Eastern Standard Time", {2024, 10, 5, 15, 59, 59}, {2024, 10, 6, 1, 59, 59}, false},
      {"AUS Eastern Standard Time", {2024, 10, 5, 16, 0, 0}, {2024, 10, 6, 3, 0, 0}, true},
      {"India Standard Time", {2024, 6, 1, 0, 0, 0}, {2024, 6, 1, 5, 30, 0}, false},
      {"india standard time", {2024, 12, 31, 20, 0, 0}, {2025, 1, 1, 1, 30, 0}, false},
  };
  for (const Case& c : cases) {
    double utc = dm.EncodeDateTime(c.utc.y, c.utc.m, c.utc.d, c.utc.h, c.utc.n, c.utc.s);
    double local = dm.EncodeDateTime(c.local.y, c.local.m, c.local.d, c.local.h, c.local.n, c.local.s);
    EXPECT_NEAR(dm.localtimeFromName(c.zone, utc), local, 0.5 / 86400) << c.zone << " " << c.utc.m << "/" << c.utc.d;
    // No zone has an offset of -99, so a call that leaves hours unwritten fails the next check.
    double hours = -99;
    bool dst = dm.isDaylightSaving(c.zone, utc, hours);
    // The difference is in days. Rounding it to whole minutes removes floating point noise before
    // the division: India gives 330 minutes, hence 5.5 hours.
    EXPECT_DOUBLE_EQ(hours, std::round((local - utc) * 1440) / 60);
    // zones without daylight time count as in it whenever they are on standard time
    if (!sameText(c.zone, "India Standard Time")) {
      EXPECT_EQ(dst, c.daylight) << c.zone << " " << c.utc.m << "/" << c.utc.d;
    } else {
      EXPECT_TRUE(dst);
    }
    // and back, away from the hour that a change repeats
    if (c.unique) {
      EXPECT_NEAR(dm.GMTfromLocalTime(c.zone, local), utc, 0.5 / 86400) << c.zone;
    }
  }
  // the same through a system time and a Julian day
  SYSTEMTIME sys;
  // The half second is there to be carried through: the checks on sys allow only 1e-9 day, about
  // 0.09 ms, so dropping the milliseconds would fail them.
  sys.wYear = 2024, sys.wMonth = 7, sys.wDay = 1, sys.wHour = 12, sys.wMinute = 0, sys.wSecond = 0,
  sys.wMilliseconds = 500;
  EXPECT_NEAR(dm.localtimeFromName("GMT Standard Time", sys), dm.EncodeDateTime(2024, 7, 1, 13, 0, 0) + 0.5 / 86400,
              1e-9);
  // The Julian day goes in, but an ordinary date value comes out: noon UTC less four hours of
  // summer offset is 08:00 in New York.
  double jd = dm.EncodeJulian(2024, 7, 1, 12.0);
  EXPECT_NEAR(dm.localtimeFromNameJD("Eastern Standard Time", jd), dm.EncodeDateTime(2024, 7, 1, 8, 0, 0), 1e-6);
  int london = dm.TimeZones().indexOf("GMT Standard Time");
  // A negative index would make the lookup below meaningless, so the test stops here if the zone
  // isn't listed.
  ASSERT_GE(london, 0);
  EXPECT_NEAR(dm.LocalTimeFromIndex(london, sys), dm.EncodeDateTime(2024, 7, 1, 13, 0, 0) + 0.5 / 86400, 1e-9);
}

TEST(TimeZones, RecordsFollowTheYearsRulesAndUnknownNamesAreLondon) {
  TdateMan dm;
  ASSERT_GT(dm.TimeZones().count(), 50);
  TIME_ZONE_INFORMATION gmt = dm.getTzi("GMT Standard Time");
  EXPECT_EQ(gmt.Bias, 0);
  // The biases are minutes to add to local time to reach UTC, and the daylight bias comes on top:
  // London in summer is 0 - 60, one hour ahead; New York is 300 - 60 = 240, four hours behind.
  EXPECT_EQ(gmt.DaylightBias, -60);
  EXPECT_EQ(gmt.DaylightDate.wMonth, 3);
  EXPECT_EQ(gmt.DaylightDate.wDay, 5);          // the last
  EXPECT_EQ(gmt.DaylightDate.wDayOfWeek, 0);    // Sunday
  EXPECT_EQ(gmt.DaylightDate.wHour, 1);
  EXPECT_EQ(gmt.StandardDate.wMonth, 10);
  // The hour is on the clock in force before the change, so 02:00 summer time is 01:00 UTC, which
  // agrees with the transition cases above.
  EXPECT_EQ(gmt.StandardDate.wHour, 2);
  TIME_ZONE_INFORMATION ny = dm.getTzi("Eastern Standard Time");
  EXPECT_EQ(ny.Bias, 300);
  EXPECT_EQ(ny.DaylightDate.wMonth, 3);
  EXPECT_EQ(ny.DaylightDate.wDay, 2);           // the second Sunday
  EXPECT_EQ(ny.StandardDate.wMonth, 11);
  EXPECT_EQ(ny.StandardDate.wDay, 1);
  TIME_ZONE_INFORMATION india = dm.getTzi("India Standard Time");
  EXPECT_EQ(india.Bias, -330);
  EXPECT_EQ(india.DaylightBias, 0);
  // Month 0 marks a zone that has no change of clocks, so the other date fields carry no rule.
  EXPECT_EQ(india.DaylightDate.wMonth, 0);

  double july = dm.EncodeDateTime(2024, 7, 15, 12, 0, 0), january = dm.EncodeDateTime(2024, 1, 15, 12, 0, 0);
  double hours = 0;
  EXPECT_NEAR(dm.localtimeFromName("Nowhere Standard Time", july), dm.EncodeDateTime(2024, 7, 15, 13, 0, 0), 1e-6);
  EXPECT_TRUE(dm.isDaylightSaving("Nowhere Standard Time", july, hours));
  EXPECT_EQ(hours, 1);
  // Checked straight after the July call, before the January call can alter this field.
  EXPECT_EQ(dm.lastDaylightBias, -60);
  EXPECT_FALSE(dm.isDaylightSaving("Nowhere Standard Time", january, hours));
  EXPECT_EQ(hours, 0);
  EXPECT_NEAR(dm.localtimeFromName("Nowhere Standard Time", january), january, 1e-9);

  // the two-argument and the clock's form of the daylight test
  EXPECT_TRUE(dm.isDaylightSaving("GMT Standard Time", july));
  EXPECT_FALSE(dm.isDaylightSaving("GMT Standard Time", january));
  // a zone without a daylight bias passes the test all year: its bias alone matches its offset
  EXPECT_TRUE(dm.isDaylightSaving("India Standard Time", january));
  EXPECT_TRUE(dm.isDaylightSaving("India Standard Time"));

  // the computer's own zone: the local time of now agrees with the clock's local time
  double local = dm.LocalTimeFromGMT(dm.getgmtDt());
  // The two sides read the clock at different moments, hence two seconds of tolerance instead of
  // equality.
  EXPECT_NEAR(local, Now(), 2.0 / 86400);
  EXPECT_NEAR(dm.getLocalTime(), Now(), 2.0 / 86400);
  EXPECT_EQ(dm.fyear, dm.getyear());   // also left in the working fields (a test run at New Year aside)
  SYSTEMTIME utc = dm.getgmt();
  EXPECT_NEAR(dm.SysTimeToLocalTime(utc), Now(), 2.0 / 86400);
  // the clock's readers by their other names
  EXPECT_NEAR(dm.GMT(), dm.getgmtDt(), 2.0 / 86400);
  EXPECT_EQ(dm.gmtSystemTime().wYear, dm.thisYear());
  // Comparing addresses shows that both names return the same object, not equal copies.
  EXPECT_EQ(&dm.localNow(), &dm.getLocal());
  // The zone depends on the computer running the test, so the daylight name is checked only where
  // it is known.
  if (dm.TimeZone() == "GMT Standard Time") {
    EXPECT_EQ(dm.DaylightName(), "British Summer Time");
  }
}

TEST(Seasons, EquinoxesSolsticesAndSigns) {
  TdateMan dm;
  EXPECT_DOUBLE_EQ(TdateMan::springEquiox(2010), 2455276.230555);
  // Each event is a 2010 base moved by 365.2437 days a year, forwards or backwards: winter 2012
  // adds two such years, summer 2009 takes one off.
  EXPECT_NEAR(TdateMan::springEquiox(2011) - TdateMan::springEquiox(2010), 365.2437, 1e-8);
  EXPECT_NEAR(TdateMan::winterSolstice(2012), 2455552.484722 + 2 * 365.2437, 1e-8);
  EXPECT_NEAR(TdateMan::summerSolstice(2009), 2455368.977777 - 365.2437, 1e-8);
  EXPECT_DOUBLE_EQ(TdateMan::autumnEquiox(2010), 2455462.63125);
  // in their months: June 21 and September 23 of 2010
  int y, m, d;
  double gmt;
  for (auto [jd, month, day] : {std::tuple{TdateMan::summerSolstice(2010), 6, 21},
                                std::tuple{TdateMan::autumnEquiox(2010), 9, 23}}) {
    TdateMan::DayFromJulian(jd, y, m, d, gmt);
    // Month and day are joined into one number, 621 or 923, so one comparison covers both.
    EXPECT_EQ(m * 100 + d, month * 100 + day);
  }
  TdateMan::DayFromJulian(TdateMan::springEquiox(2010), y, m, d, gmt);
  EXPECT_EQ(y, 2010);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 20);
  // Julian days begin at noon: the fraction .230555 is 5.53 hours, which gives 17.53 as the
  // decimal hour.
  EXPECT_NEAR(gmt, 17.53, 0.02);

  EXPECT_EQ(dm.ZodiacFromDate(3, 20), 11);
  EXPECT_EQ(dm.ZodiacFromDate(3, 21), 0);
  // Sign 9 spans the turn of the year, so early January and late December must give the same
  // index.
  EXPECT_EQ(dm.ZodiacFromDate(1, 5), 9);
  EXPECT_EQ(dm.ZodiacFromDate(12, 22), 9);
  // An impossible month gives -1. Since getZodiac accepts -1 and answers Pisces, a caller has to
  // test for it first.
  EXPECT_EQ(dm.ZodiacFromDate(13, 1), -1);
  EXPECT_EQ(dm.getZodiac(-1).name, "Pisces");
  EXPECT_EQ(dm.getZodiac(12).name, "Aries");
  // Indexes wrap by twelve in both directions: -13 + 24 = 11, the same sign as -1.
  EXPECT_EQ(dm.getZodiac(-13).ch, 105);
  EXPECT_EQ(dm.zodiacs().count(), 12);
}
