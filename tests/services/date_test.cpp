#include "services/r_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Dates, JulianDaysBothWays) {
  struct Case {
    int y, m, d;
    double gmt, jd;
  } cases[] = {{9999, 1, 1, 0, 5373119.5}, {-4713, 1, 1, 12, 0},       {2000, 1, 1, 12, 2451545.0},
               {1582, 10, 15, 0, 2299160.5}, {1582, 10, 4, 0, 2299159.5}, {1899, 12, 30, 0, 2415018.5},
               {2024, 2, 29, 6, 2460369.75}, {1, 1, 1, 0, 1721423.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TdateMan::getJulianDate(c.y, c.m, c.d, c.gmt), c.jd) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    double gmt;
    TdateMan::DayFromJulian(c.jd, y, m, d, gmt);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_NEAR(gmt, c.gmt, 1e-6);
  }
  // no year 0 between 1 BC and AD 1
  EXPECT_DOUBLE_EQ(TdateMan::getJulianDate(1, 1, 1, 0) - TdateMan::getJulianDate(-1, 12, 31, 0), 1);

  TdateMan dm;
  int y, m, d, h, n, s;
  dm.DecodeJulian(2451545.0, y, m, d, h, n, s);
  EXPECT_EQ(dm.SQLtimestamp(y, m, d, h, n, s), "2000-01-01 12:00:00");
  // 0.4 seconds before midnight on 31 December rounds into the next year
  dm.DecodeJulian(TdateMan::getJulianDate(2020, 12, 31, 24 - 0.4 / 3600), y, m, d, h, n, s);
  EXPECT_EQ(dm.SQLtimestamp(y, m, d, h, n, s), "2021-01-01 00:00:00");
  // and from the last moment of 1 BC into AD 1: there is no year 0
  dm.DecodeJulian(TdateMan::getJulianDate(-1, 12, 31, 24 - 0.4 / 3600), y, m, d, h, n, s);
  EXPECT_EQ(dm.SQLtimestamp(y, m, d, h, n, s), "1-01-01 00:00:00");
  EXPECT_EQ(dm.DateTimeFromJulian(2415018.0), 0);
  EXPECT_DOUBLE_EQ(dm.DateTimeFromJulian(dm.DateTimeToJulian(45000.25)), 45000.25);
}

TEST(Dates, SqlTextsBothWays) {
  TdateMan dm;
  EXPECT_EQ(TdateMan::SQLtimestamp(2021, 3, 5, 14, 7, 9), "2021-03-05 14:07:09");
  EXPECT_EQ(TdateMan::SQLtimestamp(800, 3, 5, 14, 7, 9), "800-03-05 14:07:09");
  EXPECT_EQ(TdateMan::SQLtimestamp(-9999, 1, 1, 0, 0, 0), "-9999-01-01 00:00:00");
  EXPECT_EQ(dm.SQLtimestampDT(EncodeDate(2021, 3, 5) + EncodeTime(14, 7, 9, 45), true), "2021-03-05 14:07:09.045");
  EXPECT_EQ(dm.SQLdatestampDT(1e12), "invalid date");
  struct Case {
    const char* text;
    double jd;
  } cases[] = {{"2021-03-05", TdateMan::getJulianDate(2021, 3, 5, 0)},
               {"2021-03-05 14:07", TdateMan::getJulianDate(2021, 3, 5, 14 + 7 / 60.0)},
               // each part is a whole number: the seconds' fraction ends the reading
               {"2021-03-05 14:07:09.5", TdateMan::getJulianDate(2021, 3, 5, 14 + 7 / 60.0 + 9 / 3600.0)},
               {"-4713-01-01 12:00:00", 0},
               {"2024-02-29", TdateMan::getJulianDate(2024, 2, 29, 0)},
               {"", 0},
               {"Always", 0},
               // a part is any whole number a 32-bit field holds, and nothing larger
               {"2000000000-01-01", TdateMan::getJulianDate(2000000000, 1, 1, 0)},
               {"2147483648-01-01", 0},
               {"rubbish", 0}};
  for (const Case& c : cases) EXPECT_NEAR(dm.SQLtime(c.text), c.jd, 1e-9) << c.text;
  // a text whose year cannot be read leaves the working fields at their starting values
  dm.SQLtime("2021-03-05 14:07:09");
  dm.SQLtime("rubbish");
  EXPECT_EQ((std::vector<int>{dm.fyear, dm.fmonth, dm.fday, dm.fhour, dm.fmin, dm.fsec}),
            (std::vector<int>{0, 1, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(dm.SQLtimeDT("1899-12-31"), 1);
  int y, m, d, h, n, s;
  TdateMan::SQLdate("forever", y, m, d, h, n, s);
  EXPECT_EQ(y, 9999);
  // only setstamp lower-cases: here the open ends are taken as written
  TdateMan::SQLdate("FOREVER", y, m, d, h, n, s);
  EXPECT_EQ(y, 0);
  TdateMan::SQLdate("Always", y, m, d, h, n, s);
  EXPECT_EQ(y, 0);
  TdateMan::SQLdate("2021-3-x5", y, m, d, h, n, s);   // a broken part ends the reading
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 1);
  double dt;
  EXPECT_TRUE(dm.strToDate("20210305", dt));
  EXPECT_EQ(dt, EncodeDate(2021, 3, 5));
  EXPECT_TRUE(dm.strToDate("2021 March 5", dt));
  EXPECT_EQ(dt, EncodeDate(2021, 3, 5));
  EXPECT_TRUE(dm.strToDate("2021-02-30", dt));
  EXPECT_EQ(dt, dm.defaultdate);
  EXPECT_TRUE(dm.strToDate("2021 Smarch 5", dt));   // no month: an impossible date
  EXPECT_EQ(dt, dm.defaultdate);
  EXPECT_FALSE(dm.strToDate("2021 x! 5", dt));       // a short name that is no number
  EXPECT_FALSE(dm.strToDate("soon", dt));
  EXPECT_EQ(TdateMan::SQLfriendly("2021-03-05 00:00:00"), "2021-03-05");
  EXPECT_EQ(TdateMan::SQLfriendly("9999-01-01 00:00:00"), "Forever");
}

TEST(Dates, CalendarAndFailureValues) {
  EXPECT_EQ(EncodeDate(2023, 3, 15), 45000);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(TdateMan::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(TdateMan::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(TdateMan::DaysInMonth(-4, 2), 28);
  EXPECT_EQ(TdateMan::DaysInMonth(2021, 0), 0);
  EXPECT_EQ(TdateMan::dayOfWeek(2000, 1, 1), 6);
  EXPECT_EQ(TdateMan::dayOfWeek(2024, 1, 1), 1);
  // a week before the Julian days begin keeps the weekday of 1 January 4713 BC
  EXPECT_EQ(TdateMan::dayOfWeek(-4714, 12, 25), TdateMan::dayOfWeek(-4713, 1, 1));
  EXPECT_EQ(TdateMan::weekOfYear(2024, 1, 1), 1);
  EXPECT_EQ(TdateMan::weekOfYear(2021, 1, 1), 53);
  int rd = 0, rm = 0;
  TdateMan::reverseDayOfYear(60, 2024, rd, rm);
  EXPECT_EQ(rm * 100 + rd, 229);
  TdateMan::reverseDayOfYear(60, 2023, rd, rm);
  EXPECT_EQ(rm * 100 + rd, 301);
  EXPECT_TRUE(TdateMan::WholeDay(2451544.5));    // midnight before the J2000 noon
  EXPECT_FALSE(TdateMan::WholeDay(2451545.0));
  TdateMan dm;
  int dayOfMonth = 0;
  EXPECT_EQ(dm.dayOfWeekDt(EncodeDate(2024, 1, 1) + 0.75), 1);   // a Monday, in the evening
  EXPECT_EQ(dm.dayOfWeekDt(EncodeDate(2000, 1, 15), dayOfMonth), 6);
  EXPECT_EQ(dayOfMonth, 15);
  EXPECT_EQ(dm.EncodeDateTime(2021, 2, 30, 0, 0, 0), dm.defaultdate);
  EXPECT_EQ(dm.EncodeDateTime(2021, 2, 3, 25, 0, 0), dm.defaultdate);
  int y, m, d, h, n, s;
  dm.DecodeDateTime(-1e9, y, m, d, h, n, s);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20101201);
  // before 30 December 1899 the time still reads forward
  double early = dm.EncodeDateTime(1899, 12, 29, 6, 0, 0);
  dm.DecodeDateTime(early, y, m, d, h, n, s);
  EXPECT_EQ(dm.SQLtimestamp(y, m, d, h, n, s), "1899-12-29 06:00:00");
}

TEST(Dates, LongTimesWithTheirOpenEnds) {
  TlongTime a, b, always, forever;
  always.setstamp("ALWAYS");
  forever.setstamp("9999-12-31 23:59:59");
  EXPECT_TRUE(always.always());
  EXPECT_TRUE(forever.forever());
  TlongTime minus;
  minus.setstamp("-9999-06-01");
  EXPECT_TRUE(minus.always());
  EXPECT_EQ(always.timestamp(), "-9999-01-01 00:00:00");
  EXPECT_EQ(always.julian(), 0);
  EXPECT_EQ(forever.julian(), 5373119.5);
  a.setstamp("2021-03-05 14:07:09");
  b.setstamp("-500-03-05 14:07:09");
  EXPECT_EQ(a.timestamp(), "2021-03-05 14:07:09");
  EXPECT_FALSE(a.Greater(forever));
  EXPECT_TRUE(forever.Greater(a));
  EXPECT_FALSE(forever.Greater(forever));
  EXPECT_TRUE(a.Greater(always));
  EXPECT_TRUE(a.Greater(b));
  EXPECT_FALSE(b.Greater(a));
  TlongTime early;
  early.setstamp("800-03-05 14:07:09");
  EXPECT_TRUE(a.Greater(early));
  EXPECT_FALSE(early.Greater(a));
  EXPECT_FALSE(always.Greater(b));
  EXPECT_TRUE(a.GreaterOrEqual(a));
  EXPECT_TRUE(always.GreaterOrEqual(always));
  EXPECT_EQ(a.DaysGreaterThan(forever), -9999);
  EXPECT_EQ(forever.DaysGreaterThan(a), 9999);
  TlongTime undefinedTime;
  undefinedTime.setstamp("");
  EXPECT_TRUE(undefinedTime.undefined());
  EXPECT_EQ(undefinedTime.timestamp(), "");
  EXPECT_FALSE(undefinedTime.Greater(a));
  EXPECT_FALSE(a.Greater(undefinedTime));
  EXPECT_EQ(undefinedTime.LongDateTimeStr(), "undefined");

  TlongTime t;
  t.setstamp("2020-03-31");
  t.addMonth(-1);
  EXPECT_EQ(t.timestamp(), "2020-02-29 00:00:00");
  t.setstamp("2020-12-15");
  t.addMonth(13);
  EXPECT_EQ(t.timestamp(), "2022-01-15 00:00:00");
  // days are added through the date-time from 1900 on and through the Julian day before
  t.setstamp("2021-03-05 12:00:00");
  t.addTime(1.5);
  EXPECT_EQ(t.timestamp(), "2021-03-07 00:00:00");
  t.setstamp("1850-02-28 06:00:00");
  t.addTime(1.25);
  EXPECT_EQ(t.timestamp(), "1850-03-01 12:00:00");
  TlongTime open;
  open.setforever(true);
  open.addTime(10);
  EXPECT_TRUE(open.forever());
  t.timeZone = 1;
  t.setj(a.julian());
  EXPECT_EQ(t.timestamp(), "2021-03-05 15:07:09");
  EXPECT_NEAR(t.julian(), a.julian(), 1e-9);
}

// The forms that leave their result in the working fields, and the rarely used readers.
TEST(Dates, WorkingFieldsAndTheRarerForms) {
  TdateMan dm;
  const double dt = EncodeDate(2021, 3, 5) + EncodeTime(14, 7, 9, 45);
  dm.setgmtDt(dt);
  EXPECT_EQ(dm.fyear * 10000 + dm.fmonth * 100 + dm.fday, 20210305);
  EXPECT_EQ(dm.fhour * 10000 + dm.fmin * 100 + dm.fsec, 140709);
  EXPECT_NEAR(dm.EncodeJulian(), TdateMan::getJulianDate(2021, 3, 5, 14 + 7 / 60.0 + 9.045 / 3600.0), 1e-8);
  dm.DecodeDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0));
  EXPECT_EQ(dm.fyear * 10000 + dm.fmonth * 100 + dm.fday, 19991231);
  EXPECT_EQ(dm.fsec, 58);
  EXPECT_EQ(dm.minuteDt(dt), 7);
  // the date-time as a system time: the calendar fields, the milliseconds and the weekday
  // (Sunday 0: 5 March 2021 was a Friday)
  SYSTEMTIME st = dm.DateTimeToSysTime(dt);
  EXPECT_EQ(st.wYear * 10000 + st.wMonth * 100 + st.wDay, 20210305);
  EXPECT_EQ(st.wHour * 10000 + st.wMinute * 100 + st.wSecond, 140709);
  EXPECT_EQ(st.wMilliseconds, 45);
  EXPECT_EQ(st.wDayOfWeek, 5);

  // a Julian day into the working fields, to the rounded second, and into a date-time
  dm.DecodeJulian(2451545.0 + 0.6 / 86400);
  EXPECT_EQ(dm.fyear * 10000 + dm.fmonth * 100 + dm.fday, 20000101);
  EXPECT_EQ(dm.fhour * 10000 + dm.fmin * 100 + dm.fsec, 120001);
  EXPECT_EQ(dm.fmilli, 0);
  double back = 0;
  dm.DecodeJulian(TdateMan::getJulianDate(2021, 3, 5, 12), back);
  EXPECT_NEAR(back, EncodeDate(2021, 3, 5) + 0.5, 1e-9);
  dm.DecodeJulian(TdateMan::getJulianDate(-5000, 1, 1, 0), back);   // no date-time that far back
  EXPECT_EQ(back, dm.defaultdate);
  EXPECT_EQ(dm.defaultdate, EncodeDate(2010, 12, 1));

  dm.SQLdate("2021-03-05 14:07:09", back);
  EXPECT_NEAR(back, EncodeDate(2021, 3, 5) + EncodeTime(14, 7, 9, 0), 1e-9);

  TlongTime midnight, noon;
  midnight.setstamp("2021-03-05");
  noon.setstamp("2021-03-05 12:00:00");
  midnight.millisecond = 0;   // a stamp leaves the milliseconds of the clock it was made with
  EXPECT_TRUE(TdateMan::wholeday(midnight));
  EXPECT_FALSE(TdateMan::wholeday(noon));

  TlongTime t;
  t.setAlways(true);
  EXPECT_TRUE(t.always());
  EXPECT_FALSE(t.undefined());
  t.setAlways(false);
  EXPECT_FALSE(t.always());
  EXPECT_FALSE(t.forever());

  // the fields as a system time, shifted by the zone's hours, milliseconds dropped
  noon.millisecond = 500;
  SYSTEMTIME sys = noon.asSysTime();
  EXPECT_EQ(sys.wYear * 10000 + sys.wMonth * 100 + sys.wDay, 20210305);
  EXPECT_EQ(sys.wHour, 12);
  EXPECT_EQ(sys.wMilliseconds, 0);
  noon.timeZone = 1;   // an hour east: universal time is an hour earlier
  sys = noon.asSysTime();
  EXPECT_EQ(sys.wHour, 11);
  // without a zone the fields go over as they stand, not through a Julian day
  noon.timeZone = 0;
  noon.day = 30;
  noon.month = 2;
  sys = noon.asSysTime();
  EXPECT_EQ(sys.wMonth * 100 + sys.wDay, 230);
}

TEST(Dates, LongTimesCompareByValueWhateverTheWidthOfTheirYears) {
  struct Case {
    const char* later;
    const char* earlier;
  } cases[] = {{"2021-01-01 00:00:00", "800-01-01 00:00:00"},   {"-500-01-01 00:00:00", "-4000-01-01 00:00:00"},
               {"800-01-01 00:00:00", "-4000-01-01 00:00:00"},  {"2021-10-01 00:00:00", "2021-09-30 23:59:59"},
               {"10-01-01 00:00:00", "9-12-31 00:00:00"},       {"2021-01-01 00:00:01", "2021-01-01 00:00:00"}};
  for (const Case& c : cases) {
    TlongTime later, earlier;
    later.setstamp(c.later);
    earlier.setstamp(c.earlier);
    EXPECT_TRUE(later.Greater(earlier)) << c.later << " after " << c.earlier;
    EXPECT_FALSE(earlier.Greater(later)) << c.earlier << " not after " << c.later;
    EXPECT_FALSE(later.Greater(later)) << c.later;
    EXPECT_TRUE(later.GreaterOrEqual(earlier)) << c.later;
  }
}

TEST(Dates, TextsForPeople) {
  TdateMan dm;
  dm.inEnglish = true;
  EXPECT_EQ(dm.DayName(-1), "Sunday");
  EXPECT_EQ(dm.DayName(7), "Monday");
  EXPECT_EQ(dm.DayName(3), "Thurday");
  for (const char* s : {"March", "mar", "MAR", "3"}) EXPECT_EQ(TdateMan::MonthIndex(s), 2) << s;
  EXPECT_EQ(TdateMan::MonthIndex("12"), 11);
  EXPECT_EQ(TdateMan::MonthIndex("xyz"), -1);
  EXPECT_THROW(TdateMan::MonthIndex("x"), EConvertError);
  // two characters, however many bytes they take, are a month number
  EXPECT_THROW(TdateMan::MonthIndex("\u00e91"), EConvertError);
  EXPECT_EQ(dm.shortDateStr(2021, 6, 5), "5 June 2021");
  EXPECT_EQ(dm.shortDateStr(2021, 9, 5), "5 Sep 2021");
  EXPECT_EQ(dm.shortDateStr(2021, 5, 5), "5 May 2021");
  // a locale's names are cut by characters
  for (auto [name, shortName] : {std::pair{"ao\u00fbt", "ao\u00fbt"}, {"f\u00e9vrier", "f\u00e9v"}, {"September", "Sep"}})
    EXPECT_EQ(TdateMan::shortMonth(name), shortName) << name;
  EXPECT_EQ(dm.LongDateStr(2021, 3, 5), "5 March 2021");
  EXPECT_EQ(dm.LongDateStr(0.0), "Always");
  EXPECT_EQ(dm.LongDateStr(5373119.5), "Forever");
  EXPECT_EQ(TdateMan::TimeStrAMPM(0, 0), "12 midnight");
  EXPECT_EQ(TdateMan::TimeStrAMPM(12, 0), "12 Noon");
  EXPECT_EQ(TdateMan::TimeStrAMPM(0, 30), "12:30 a.m.");
  EXPECT_EQ(TdateMan::TimeStrAMPM(13, 5), "1:05 p.m.");
  EXPECT_EQ(TdateMan::TimeStrAMPM(12, 0, 1), "12:00:01 p.m.");
  EXPECT_EQ(dm.TimeStr(9, 5), "09:05");
  EXPECT_EQ(dm.TimeStr(9, 5, 7, 45), "09:05:07.045");
  EXPECT_EQ(dm.TimeStrDT(EncodeTime(10, 15, 59, 600), true), "10:16:00");
  EXPECT_EQ(dm.TimeStrDT(EncodeTime(23, 59, 59, 700), true), "00:00:00");
  EXPECT_EQ(dm.LongDateTimestrDT(EncodeDate(2021, 3, 5) + EncodeTime(14, 7, 9, 0)), "5 March 2021 14:07:09");
  // the 12-hour forms of a date-time round their seconds, or truncate them without the flag
  EXPECT_EQ(dm.TimeStrDTampm(EncodeTime(13, 5, 30, 600), true), "1:05:31 p.m.");
  EXPECT_EQ(dm.TimeStrDTampm(EncodeTime(13, 5, 30, 600), false), "1:05 p.m.");
  EXPECT_EQ(dm.TimeStrDTampm(EncodeTime(13, 5, 30, 600)), "1:05:30 p.m.");
  // month numbers by the first three letters of the names in use
  EXPECT_EQ(dm.StrToMonthNumber("mar"), 3);
  EXPECT_EQ(dm.StrToMonthNumber("December"), 12);
  EXPECT_EQ(dm.StrToMonthNumber("xyz"), -1);
  dm.useAmPm = true;
  EXPECT_EQ(dm.TimeStr(14, 7, 9, 45), "2:07:09 p.m.");
}
