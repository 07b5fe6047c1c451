/*
 * Converts moments between date-time values (days since 30 December 1899), Julian days, calendar
 * fields and texts. TdateMan does the arithmetic and formatting, with the calendar fields as the
 * meeting point: TryEncodeDate and TryDecodeDate serve date-time values, getJulianDate and
 * DayFromJulian serve Julian days. Some of its methods, such as DecodeJulian and SQLtime, also
 * store the fields through keep, and the forms of EncodeJulian and EncodeDateTime without
 * arguments read them back. TlongTime is one timestamp whose mode makes it a real moment or an
 * open end, and it borrows the shared dateman for its conversions.
 */
#include "services/r_date.h"

#include "platform/p_files.h"
#include "platform/p_locale.h"
#include "platform/p_strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <cstdio>

std::unique_ptr<TdateMan> dateman;

namespace {
// the day number of 30 December 1899, counting 1 January of year 1 as day 1
constexpr long dateDelta = 693594;

long daysBeforeYear(long y) {
  --y;
  // Counts 365 days for each year before y plus the leap days among them. For 1900 this is 693135
  // + 474 - 18 + 4 = 693595, so 1 January 1900 gets the value 693595 + 1 - 693594 = 2.
  return y * 365 + y / 4 - y / 100 + y / 400;
}

// The list starts on Monday, while dayOfWeek gives 0 for Sunday. DayName wraps its index, so
// dayOfWeek less 1 fits: Sunday's -1 becomes 6.
const char* const englishDays[7] = {"Monday", "Tuesday", "Wednesday", "Thurday", "Friday", "Saturday", "Sunday"};
const char* const englishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

double INT(double v) { return std::trunc(v); }

// The leading whole number of a text (after blanks and a sign); false when the text is
// not entirely that number.
bool wholeNumber(const std::string& s, long& v) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  size_t start = i;
  long long r = 0;
  bool fits = true;   // a number beyond the 32-bit range is not one
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (fits) r = r * 10 + (s[i] - '0');
    // Once the number is too large no more digits are added, which also keeps r from overflowing
    // on long texts. The limit is one higher for negative numbers, as in 32-bit integers.
    if (r > 2147483647LL + (neg ? 1 : 0)) fits = false;
  }
  // Takes back the digit that went too far, leaving the leading digits that fit in v.
  if (!fits) r /= 10;
  v = static_cast<long>(neg ? -r : r);
  // v is set even when the result is false: "12abc" gives 12 and false, and readStamp relies on
  // those leading digits.
  return fits && i > start && i == s.size();
}

// Takes the text up to the next separator off the front; the whole rest when there is none.
std::string takeUntil(std::string& s, char sep) {
  size_t p = s.find(sep);
  std::string part = s.substr(0, p);
  s = p == std::string::npos ? std::string() : s.substr(p + 1);
  return part;
}

// The fields of a timestamp or date text; false when not even the year could be read.
bool readStamp(const std::string& value, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  year = 0;
  month = 1;
  day = 1;
  hour = minute = second = 0;
  std::string s = value;
  // The sign is removed first because "-" is also the separator; "-4713-01-01" would otherwise
  // start with an empty year. It is put back at the end.
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  std::string parts[6];
  parts[0] = takeUntil(s, '-');
  parts[1] = takeUntil(s, '-');
  parts[2] = takeUntil(s, ' ');
  if (!s.empty()) {
    parts[3] = takeUntil(s, ':');
    parts[4] = takeUntil(s, ':');
    parts[5] = s;
  }
  int* targets[6] = {&year, &month, &day, &hour, &minute, &second};
  // A text that ends after the day skips the time fields, so they keep their zeros.
  bool hasTime = !parts[3].empty() || !parts[4].empty() || !parts[5].empty();
  for (int i = 0; i < 6; ++i) {
    if (i >= 3 && !hasTime) break;
    long v;
    if (wholeNumber(parts[i], v)) {
      *targets[i] = static_cast<int>(v);
      continue;
    }
    // Without a year nothing is usable; the other fields then still hold 1 January, midnight.
    if (i == 0) return false;
    // a part that is not a whole number keeps its leading digits and ends the reading
    if (!parts[i].empty() && parts[i][0] >= '0' && parts[i][0] <= '9') *targets[i] = static_cast<int>(v);
    // So "2021-03-04 05:06:07.250" reads as second 7, and "2021" alone as 1 January 2021.
    break;
  }
  if (neg) year = -year;
  return true;
}

// the calendar fields of a system time; the milliseconds and the weekday stay 0
SYSTEMTIME sysTimeOf(int y, int m, int d, int h, int n, int s) {
  SYSTEMTIME st;
  st.wYear = static_cast<uint16_t>(y);
  st.wMonth = static_cast<uint16_t>(m);
  st.wDay = static_cast<uint16_t>(d);
  st.wHour = static_cast<uint16_t>(h);
  st.wMinute = static_cast<uint16_t>(n);
  st.wSecond = static_cast<uint16_t>(s);
  return st;
}
}  // namespace

// ---------------------------------------------------------------- date-time values

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, double& dateTime) {
  // The month is tested before DaysInMonth is asked about it. On false dateTime is left unwritten,
  // so callers must test the result.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > TdateMan::DaysInMonth(year, month))
    return false;
  long n = daysBeforeYear(year);
  for (int m = 1; m < month; ++m) n += TdateMan::DaysInMonth(year, m);
  n += day;
  dateTime = static_cast<double>(n - dateDelta);
  return true;
}

double EncodeDate(int year, int month, int day) {
  double d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  // The result is a fraction of a day, below 1 for the ranges accepted above: 6 o'clock is 0.25,
  // noon 0.5.
  time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
  return true;
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
  double t;
  if (!TryEncodeTime(hour, minute, second, millisecond, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

bool TryDecodeDate(double dateTime, int& year, int& month, int& day) {
  // Limits the value to 1 January of year 1 (-693593) through the end of 9999; 2958466 would be 1
  // January 10000. Values that are not finite must be refused before the cast to a whole number.
  if (!std::isfinite(dateTime) || dateTime <= -dateDelta || dateTime >= 2958466) return false;
  long n = static_cast<long>(std::trunc(dateTime)) + dateDelta - 1;   // days since 1 January of year 1
  // Peels off whole calendar cycles: 146097 days in 400 years, 36524 in a century, 1461 in four
  // years, 365 in a year.
  long y = n / 146097 * 400 + 1;
  n %= 146097;
  long c = n / 36524;
  // The last day of a 400-year cycle, such as 31 December 2000, has n = 146096 and would count as
  // a fifth century; it belongs to the fourth. The same cap on a below handles 31 December of a
  // leap year, where 1460 / 365 gives 4.
  if (c == 4) c = 3;
  y += c * 100;
  n -= c * 36524;
  y += n / 1461 * 4;
  n %= 1461;
  long a = n / 365;
  if (a == 4) a = 3;
  y += a;
  n -= a * 365;
  // From here n is the day of the year counted from 0; the months are taken off until the rest
  // fits, hence the 1 added to the day.
  int m = 1;
  while (n >= TdateMan::DaysInMonth(static_cast<int>(y), m)) n -= TdateMan::DaysInMonth(static_cast<int>(y), m++);
  year = static_cast<int>(y);
  month = m;
  day = static_cast<int>(n) + 1;
  return true;
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
  if (!TryDecodeDate(dateTime, year, month, day)) throw EConvertError("Invalid date-time value");
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond) {
  // The time is the size of the fraction whatever the sign: -1.25 is 29 December 1899 at 6
  // o'clock, matching combine.
  double frac = std::isfinite(dateTime) ? std::fabs(dateTime - std::trunc(dateTime)) : 0;
  long long ms = static_cast<long long>(std::floor(frac * 86400000.0 + 0.5));
  // Rounding can reach a full 24 hours. The date is decoded separately and would not move on, so
  // the time is held at 23:59:59.999.
  if (ms >= 86400000LL) ms = 86399999LL;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

double Now() { return nowDateTime(); }
double Date() { return std::trunc(nowDateTime()); }

namespace {
// The date plus the time; before 30 December 1899 the time counts away from zero, as the
// decoding reads it.
double combine(double date, double time) { return date < 0 ? date - time : date + time; }
}  // namespace

// ---------------------------------------------------------------- TdateMan

TdateMan::TdateMan() {
  defaultdate = EncodeDate(2010, 12, 1);
  readZones();
  flocal = std::make_unique<TlongTime>();
  makeZodiac();
}

TdateMan::~TdateMan() = default;

// Remembers the fields last read, for the encoders without arguments. A later call that keeps its
// own fields replaces them, so use them directly after the decoding they come from.
void TdateMan::keep(int y, int m, int d, int h, int n, int s, int ms) {
  fyear = y;
  fmonth = m;
  fday = d;
  fhour = h;
  fmin = n;
  fsec = s;
  fmilli = ms;
}

SYSTEMTIME TdateMan::getgmt() {
  SYSTEMTIME st = DateTimeToSysTime(utcNowDateTime());
  // Besides returning the time this replaces the kept fields, and so do getgmtDt, getyear and
  // NowJD, which build on it.
  keep(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  return st;
}

double TdateMan::getgmtDt() {
  SYSTEMTIME st = getgmt();
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// Stores the fields of value through keep; the system clock is not changed.
void TdateMan::setgmtDt(double value) { DecodeDateTime(value); }

int32_t TdateMan::getyear() { return getgmt().wYear; }

double TdateMan::NowJD() { return DateTimeToJulian(getgmtDt()); }

TlongTime& TdateMan::getLocal() {
  // The same object is refilled and returned on each call, so a caller that needs the value later
  // must copy it.
  flocal->setdt(Now());
  return *flocal;
}

double TdateMan::getJulianDate(int year, int month, double day, double gmt) {
  // Years carry no 0: -1 is 1 BC and becomes 0 here, so that the arithmetic runs without a gap.
  // DayFromJulian reverses this at its end.
  double Y = year < 0 ? year + 1 : year;
  double M = month;
  double D = day;
  // Day 0 of month 0 stands for 31 December of the year before: month 0 becomes 12 below and the
  // year drops by one.
  if (month == 0 && day == 0) D = 31;
  // January and February count as months 13 and 14 of the previous year, which puts the leap day
  // at the end of the counted year.
  if (M < 3) {
    M += 12;
    Y -= 1;
  }
  // INT cuts toward zero; the extra 0.75 makes negative years round downward instead.
  double C = Y >= 0 ? INT(365.25 * Y) : INT(365.25 * Y - 0.75);
  double E = INT(30.6001 * (M + 1));
  double A = INT(Y / 100);
  double B = 2 - A + INT(A / 4);
  // the Julian calendar before October 1582; in that month the days from the 15th take
  // the Gregorian correction
  if (Y < 1582 || (Y == 1582 && M < 10) || (Y == 1582 && M == 10 && D < 15)) B = 0;
  // For 1 January 2000 at 0 hours Y is 1999 and M 13, so B = -13, C = 730134, E = 428 and D = 1,
  // giving 2451544.5.
  double jd = B + C + E + D + 1720994.5 + gmt / 24;
  return std::isfinite(jd) ? jd : 0;
}

double TdateMan::EncodeJulian(int year, int month, int day, int hour, int minute, double second) {
  return getJulianDate(year, month, day, hour + minute / 60.0 + second / 3600.0);
}

double TdateMan::EncodeJulian(int year, int month, int day, double gmt) { return getJulianDate(year, month, day, gmt); }

double TdateMan::EncodeJulian() { return EncodeJulian(fyear, fmonth, fday, fhour, fmin, fsec + fmilli / 1000.0); }

void TdateMan::DayFromJulian(double JD, int& year, int& month, int& day, double& gmt) {
  double I = std::trunc(JD + 0.5);
  double F = (JD + 0.5) - I;
  // 2299160 is 4 October 1582, the last day of the Julian calendar; later days have the Gregorian
  // correction undone before the split.
  if (I > 2299160) {
    double A = std::trunc((I - 1867216.25) / 36524.25);
    I = I + 1 + A - std::trunc(A / 4);
  }
  double C = I + 1524;
  double Dy = std::trunc((C - 122.1) / 365.25);
  double E = std::trunc(365.25 * Dy);
  double G = std::trunc((C - E) / 30.6001);
  double d = C - E + F - std::trunc(30.6001 * G);
  day = static_cast<int>(std::trunc(d));
  gmt = (d - std::trunc(d)) * 24;
  // G is the month plus 1, with January and February as 14 and 15. For 2451544.5 G is 14 and Dy is
  // 6715, which gives month 1 and year 6715 - 4715 = 2000.
  month = static_cast<int>(G < 13.5 ? G - 1 : G - 13);
  double y = month > 2.5 ? Dy - 4716 : Dy - 4715;
  if (y <= 0) y -= 1;
  year = static_cast<int>(y);
}

void TdateMan::DecodeJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  // The fields are worked out by splitJulian and then kept, with the milliseconds as 0 because the
  // seconds were rounded.
  splitJulian(jd, year, month, day, hour, minute, second);
  keep(year, month, day, hour, minute, second, 0);
}

void TdateMan::splitJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  double hours;
  DayFromJulian(jd, year, month, day, hours);
  hour = static_cast<int>(std::trunc(hours));
  double x = (hours - hour) * 60;
  minute = static_cast<int>(std::trunc(x));
  // A Julian day in a double is only exact to some hundred-thousandths of a second, so cutting
  // could turn 10:00:00 into 09:59:59. Rounding avoids that but can yield 60, which is carried
  // through as far as the year: 31 December 2020 23:59:59.7 becomes 1 January 2021 00:00:00.
  second = static_cast<int>(std::nearbyint((x - minute) * 60));
  if (second >= 60) {
    second = 0;
    if (++minute >= 60) {
      minute = 0;
      if (++hour >= 24) {
        hour = 0;
        if (++day > DaysInMonth(year, month)) {
          day = 1;
          if (++month > 12) {
            month = 1;
            // signed years have no year 0: the year after 1 BC (-1) is AD 1
            year = year == -1 ? 1 : year + 1;
          }
        }
      }
    }
  }
}

void TdateMan::DecodeJulian(double jd, double& dt) {
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
  double date, time;
  // Years outside 1 to 9999 have no date-time value, so dt becomes defaultdate; the kept fields
  // still hold what was decoded.
  if (TryEncodeDate(y, m, d, date) && TryEncodeTime(h, n, s, 0, time)) dt = combine(date, time);
  else dt = defaultdate;
}

void TdateMan::DecodeJulian(double jd) {
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
}

double TdateMan::DateTimeToJulian(double dt) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
  keep(y, m, d, h, n, s, 0);
  return getJulianDate(y, m, d, h + n / 60.0 + (s + ms / 1000.0) / 3600.0);
}

double TdateMan::DateTimeFromJulian(double jd) {
  // The base is 2415018.5, so 2451544.5 gives 36526, 1 January 2000. Moments before the base are
  // held at 0.
  double v = jd - getJulianDate(1899, 12, 30, 0);
  return v < 0 ? 0 : v;
}

double TdateMan::EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  double date, time;
  // An impossible field does not raise an error but yields defaultdate, so a caller cannot tell it
  // from a real 1 December 2010.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return defaultdate;
  return combine(date, time);
}

double TdateMan::EncodeDateTime(int year, int month, int day, double hour) {
  double date;
  if (!TryEncodeDate(year, month, day, date)) return defaultdate;
  // hour is a decimal number, 6.5 for half past six, and is not checked against 24.
  return combine(date, hour / 24);
}

double TdateMan::EncodeDateTime() { return EncodeDateTime(fyear, fmonth, fday, fhour, fmin, fsec); }

void TdateMan::DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                              int& milli) {
  if (!TryDecodeDate(dt, year, month, day)) {
    // These fields repeat the defaultdate set in the constructor; change both together so that
    // failed encoding and failed decoding agree.
    year = 2010;
    month = 12;
    day = 1;
    hour = minute = second = milli = 0;
    return;
  }
  DecodeTime(dt, hour, minute, second, milli);
}

void TdateMan::DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  int ms;
  DecodeDateTime(dt, year, month, day, hour, minute, second, ms);
}

void TdateMan::DecodeDateTime(double dt) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
  keep(y, m, d, h, n, s, ms);
}

void TdateMan::DecodeTimeDT(double dt, int& hour, int& minute, int& second, int& milli) {
  if (!std::isfinite(dt)) {
    hour = minute = second = milli = 0;
    return;
  }
  DecodeTime(dt, hour, minute, second, milli);
}

SYSTEMTIME TdateMan::DateTimeToSysTime(double dt) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
  SYSTEMTIME st = sysTimeOf(y, m, d, h, n, s);
  st.wMilliseconds = static_cast<uint16_t>(ms);
  // SYSTEMTIME also counts the weekday from Sunday as 0, so dayOfWeek fits without a shift.
  st.wDayOfWeek = static_cast<uint16_t>(dayOfWeek(y, m, d));
  return st;
}

double TdateMan::SysTimeToDateTime(const SYSTEMTIME& sys) {
  // The milliseconds and the weekday of sys are ignored; impossible fields give defaultdate.
  return EncodeDateTime(sys.wYear, sys.wMonth, sys.wDay, sys.wHour, sys.wMinute, sys.wSecond);
}

int TdateMan::minuteDt(double dt) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  return n;
}

// ---------------------------------------------------------------- calendar

int TdateMan::DaysInMonth(int year, int month) {
  static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Months outside 1 to 12 have 0 days; month 0 gets there through the leading 0 of the table.
  if (month < 0 || month > 12) return 0;
  return days[month] + ((month == 2 && year >= 0 && IsLeapYear(year)) ? 1 : 0);
}

int TdateMan::dayOfyear(int year, int month, int day) {
  int n = day;
  // Adds the full months before the given one: 1 March 2020 is 31 + 29 + 1 = 61.
  for (int m = 1; m < month; ++m) n += DaysInMonth(year, m);
  return n;
}

void TdateMan::reverseDayOfYear(int dayOfYear, int year, int& day, int& month) {
  // The inverse of dayOfyear: day 61 of 2020 gives 1 March. The search stops at December, so a
  // number past the end of the year gives a day above 31.
  month = 1;
  while (month < 12 && dayOfYear > DaysInMonth(year, month)) dayOfYear -= DaysInMonth(year, month++);
  day = dayOfYear;
}

int TdateMan::dayOfWeek(int year, int month, int day) {
  // Asked at 11 hours, the Julian day plus 1.5 ends in about 0.46, so rounding the remainder of 7
  // gives the weekday. For 1 January 2000 it is 6.46, hence 6, a Saturday.
  double j = getJulianDate(year, month, day, 11);
  double f = (j + 1.5) / 7;
  // the fraction is taken downward, so that dates before the Julian days begin (negative
  // days) still give 0 to 6 and not a negative weekday
  int r = static_cast<int>(std::nearbyint((f - std::floor(f)) * 7));
  return r == 7 ? 0 : r;
}

int TdateMan::dayOfWeekDt(double dt) {
  int d;
  return dayOfWeekDt(dt, d);
}

int TdateMan::dayOfWeekDt(double dt, int& dayOfMonth) {
  int y, m, h, n, s;
  DecodeDateTime(dt, y, m, dayOfMonth, h, n, s);
  return dayOfWeek(y, m, dayOfMonth);
}

int TdateMan::weekOfYear(int year, int month, int day) {
  int a = dayOfWeek(year, 1, 1);
  // Weeks run from Monday, so Sunday counts as day 7 here.
  if (a == 0) a = 7;
  // The week holding 1 January is week 1 when that day falls on Monday to Thursday; otherwise week
  // 1 starts on the next Monday.
  int first = a >= 1 && a <= 4 ? 1 : 0;
  // Adding a shifts the count so that it steps up on Mondays: 4 January 2021, with 1 January a
  // Friday, gives (4 + 5 - 2) / 7 + 0 = 1.
  int w = (dayOfyear(year, month, day) + a - 2) / 7 + first;
  if (w == 0 && first == 0) return 53;
  // Late December can belong to week 1 of the next year: 31 December 2019 computes as 53, but 1
  // January 2020 is a Wednesday, so the result is 1.
  if (w == 53) {
    int next = dayOfWeek(year + 1, 1, 1);
    if (next >= 1 && next <= 4) return 1;
  }
  return w;
}

bool TdateMan::wholeday(const TlongTime& t) {
  return t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
}

bool TdateMan::WholeDay(double jd) {
  // Julian days begin at noon: midnight is a fraction of one half, within half a second
  double f = jd - std::floor(jd);
  return std::fabs(f - 0.5) < 0.5 / 86400;
}

// ---------------------------------------------------------------- SQL texts

std::string TdateMan::str2(int i) { return (i >= 0 && i < 10 ? "0" : "") + std::to_string(i); }

std::string TdateMan::str3(int i) {
  std::string s = std::to_string(i);
  while (s.size() < 3) s = "0" + s;
  return s;
}

std::string TdateMan::SQLtimestamp(int year, int month, int day, int hour, int minute, int second) {
  return std::to_string(year) + "-" + str2(month) + "-" + str2(day) + " " + str2(hour) + ":" + str2(minute) + ":" +
         str2(second);
}

std::string TdateMan::SQLtimestamp() { return SQLtimestampDT(Now()); }

std::string TdateMan::SQLtimestamp(double julianDate) {
  int y, m, d, h, n, s;
  DecodeJulian(julianDate, y, m, d, h, n, s);
  return SQLtimestamp(y, m, d, h, n, s);
}

std::string TdateMan::SQLtimestamp2(double julianDate) {
  // Compared exactly: this recognises the marker value itself, not a Julian day computed close to
  // it.
  if (julianDate == alwaysJD) return "Always";
  if (julianDate == foreverJD) return "Forever";
  return SQLtimestamp(julianDate);
}

std::string TdateMan::SQLtimestampDT(double dt) { return SQLtimestampDT(dt, false); }

std::string TdateMan::SQLtimestampDT(double dt, bool withMilliSeconds) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
  std::string r = SQLtimestamp(y, m, d, h, n, s);
  return withMilliSeconds ? r + "." + str3(ms) : r;
}

std::string TdateMan::SQLtimeOnlyStampDT(double dt, bool withMilliSeconds) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  std::string r = str2(h) + ":" + str2(n) + ":" + str2(s);
  return withMilliSeconds ? r + "." + str3(ms) : r;
}

std::string TdateMan::SQLdatestamp() { return SQLdatestampDT(Now()); }

std::string TdateMan::SQLdatestamp(double jd) {
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
  return std::to_string(y) + "-" + str2(m) + "-" + str2(d);
}

std::string TdateMan::SQLdatestamp2(double jd) {
  if (jd == alwaysJD) return "Always";
  if (jd == foreverJD) return "Forever";
  return SQLdatestamp(jd);
}

std::string TdateMan::SQLdatestampDT(double dt) {
  int y, m, d;
  // Decodes directly instead of through DecodeDateTime, which would show a bad value as 1 December
  // 2010.
  if (!TryDecodeDate(dt, y, m, d)) return "invalid date";
  return std::to_string(y) + "-" + str2(m) + "-" + str2(d);
}

double TdateMan::SQLtime(const std::string& value) {
  // 0 means no date here. This early return leaves the kept fields alone, while an unreadable text
  // below replaces them before it also gives 0.
  if (value.empty() || value == "always") return 0;
  int y, m, d, h, n, s;
  bool read = readStamp(value, y, m, d, h, n, s);
  keep(y, m, d, h, n, s, 0);
  if (!read) return 0;
  return EncodeJulian(y, m, d, h, n, s);
}

double TdateMan::SQLtimeDT(const std::string& value) {
  double jd = SQLtime(value);
  return jd == 0 ? 0 : DateTimeFromJulian(jd);
}

void TdateMan::SQLdate(const std::string& value, int& year, int& month, int& day, int& hour, int& minute,
                       int& second) {
  // the open ends as written; setstamp lower-cases its text before it comes here
  month = day = 1;
  hour = minute = second = 0;
  if (value.empty() || value == "always") {
    // The years -9999 and 9999 mark the open ends, the same ones that getstamp writes and setstamp
    // recognises.
    year = -9999;
    return;
  }
  if (value == "forever") {
    year = 9999;
    return;
  }
  // The result is not tested: an unreadable text gives year 0, 1 January, midnight.
  readStamp(value, year, month, day, hour, minute, second);
}

void TdateMan::SQLdate(const std::string& value, double& dt) {
  int y, m, d, h, n, s;
  SQLdate(value, y, m, d, h, n, s);
  // Years below 1 cannot be encoded, so "always", an empty text and an unreadable one give
  // defaultdate, while "forever" gives 1 January 9999.
  dt = EncodeDateTime(y, m, d, h, n, s);
}

bool TdateMan::strToDate(const std::string& s, double& dt) {
  try {
    // Three forms are read: "20210304", "2021-03-04" and "2021 Mar 4", the last with a month name
    // or number.
    long y = 0, m = 0, d = 0;
    if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string::npos) {
      y = std::stol(s.substr(0, 4));
      m = std::stol(s.substr(4, 2));
      d = std::stol(s.substr(6, 2));
    } else if (s.size() == 10 && s[4] == '-' && s[7] == '-') {
      if (!wholeNumber(s.substr(0, 4), y) || !wholeNumber(s.substr(5, 2), m) || !wholeNumber(s.substr(8, 2), d))
        return false;
    } else {
      std::string rest = s;
      std::string ys = takeUntil(rest, ' ');
      std::string ms = takeUntil(rest, ' ');
      if (rest.empty() || !wholeNumber(ys, y) || !wholeNumber(rest, d)) return false;
      // a name that is no month gives month 0, an impossible date
      m = MonthIndex(ms) + 1;
    }
    double v;
    // A text in a known form with an impossible date, such as 2021-02-30, still returns true, with
    // defaultdate in dt. False means that the form was not recognised, and dt is then unchanged.
    dt = TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), v) ? v : defaultdate;
    return true;
  } catch (...) {
    // MonthIndex throws for a month of one or two characters that is not a number; that counts as
    // an unreadable text.
    return false;
  }
}

std::string TdateMan::SQLfriendly(const std::string& SQLstamp) {
  // This is the timestamp text of Julian day 0, noon on 1 January 4713 BC.
  if (SQLstamp == "-4713-01-01 12:00:00") return "Always";
  std::string s = SQLstamp;
  // Midnight is cut off before the next test, so 9999-01-01 is recognised with or without its
  // time.
  if (s.size() > 9 && s.substr(s.size() - 9) == " 00:00:00") s = s.substr(0, s.size() - 9);
  if (s == "9999-01-01") return "Forever";
  return s;
}

// ---------------------------------------------------------------- texts for people

std::string TdateMan::DayName(int index) const {
  while (index < 0) index += 7;
  while (index > 6) index -= 7;
  return inEnglish ? englishDays[index] : localeDayName(index);
}

std::string TdateMan::MonthName(int index) const {
  // Indexes count from 0 for January. 12 to 23 select the locale's second form of the names and
  // give an empty text in English.
  if (inEnglish) return index >= 0 && index < 12 ? englishMonths[index] : std::string();
  if (index >= 0 && index < 12) return localeMonthName(index, false);
  if (index >= 12 && index < 24) return localeMonthName(index - 12, true);
  return std::string();
}

int TdateMan::MonthIndex(const std::string& name) {
  static const char* const abbr[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  // counted in characters, not bytes
  if (utf8Characters(name).size() < 3) {
    long v;
    if (!wholeNumber(name, v)) throw EConvertError("'" + name + "' is not a valid integer value");
    // The result counts from 0, so "3" gives 2. Names are matched against the English
    // abbreviations whatever inEnglish says; StrToMonthNumber uses the current names and counts
    // from 1.
    return static_cast<int>(v) - 1;
  }
  std::string three = lowerAscii(name.substr(0, 3));
  for (int i = 0; i < 12; ++i)
    if (three == abbr[i]) return i;
  return -1;
}

int TdateMan::StrToMonthNumber(const std::string& s) const {
  // the first three letters, not bytes: a locale's "février" is compared on "fév"
  auto firstThree = [](const std::string& t) {
    const std::vector<std::string> chars = utf8Characters(t);
    std::string r;
    for (size_t i = 0; i < chars.size() && i < 3; ++i) r += chars[i];
    return lowerAscii(r);
  };
  const std::string three = firstThree(s);
  for (int i = 0; i < 12; ++i)
    if (firstThree(MonthName(i)) == three) return i + 1;
  return -1;
}

std::string TdateMan::LongDateStr(int year, int month, int day) const {
  return std::to_string(day) + " " + MonthName(month - 1) + " " + std::to_string(year);
}

std::string TdateMan::shortDateStr(int year, int month, int day) const {
  return std::to_string(day) + " " + shortMonth(MonthName(month - 1)) + " " + std::to_string(year);
}

std::string TdateMan::shortMonth(const std::string& name) {
  // counted in characters, not bytes: a locale's "août" stays whole, and no name is cut
  // inside a character
  const std::vector<std::string> chars = utf8Characters(name);
  // Names of up to four characters stay whole, longer ones keep three: "June" stays, "September"
  // becomes "Sep".
  if (chars.size() <= 4) return name;
  return chars[0] + chars[1] + chars[2];
}

std::string TdateMan::LongDateStr(double jd) {
  if (jd == alwaysJD) return "Always";
  if (jd == foreverJD) return "Forever";
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
  return LongDateStr(y, m, d);
}

std::string TdateMan::LongDateStrDT(double dt) {
  int y, m, d, h, n, s;
  DecodeDateTime(dt, y, m, d, h, n, s);
  return LongDateStr(y, m, d);
}

std::string TdateMan::shortDateStrDT(double dt) {
  int y, m, d, h, n, s;
  DecodeDateTime(dt, y, m, d, h, n, s);
  return shortDateStr(y, m, d);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute) const {
  return LongDateStr(year, month, day) + " " + TimeStr(hour, minute);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute, int second) const {
  return LongDateStr(year, month, day) + " " + TimeStr(hour, minute, second);
}

std::string TdateMan::LongDateTimestr(double jd) {
  if (jd == alwaysJD) return "Always";
  if (jd == foreverJD) return "Forever";
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
  return LongDateTimestr(y, m, d, h, n, s);
}

std::string TdateMan::LongDateTimestrDT(double dt, bool withseconds) {
  int y, m, d, h, n, s;
  DecodeDateTime(dt, y, m, d, h, n, s);
  return withseconds ? LongDateTimestr(y, m, d, h, n, s) : LongDateTimestr(y, m, d, h, n);
}

std::string TdateMan::LongDateTimestrDT(double dt) { return LongDateTimestrDT(dt, true); }

namespace {
std::string twelveHour(int hour, int min, int sec, bool withSeconds) {
  // Seconds that are not shown do not count, so the form without them tests the minutes alone for
  // noon and midnight.
  bool zero = min == 0 && (!withSeconds || sec == 0);
  std::string tail = ":" + TdateMan::str2(min) + (withSeconds ? ":" + TdateMan::str2(sec) : std::string());
  if (hour < 12) {
    // The hour after midnight is written as 12: 0:05 gives "12:05 a.m.", and exactly 0:00 gives
    // "12 midnight".
    if (hour == 0) hour = 12;
    if (hour == 12 && zero) return "12 midnight";
    return std::to_string(hour) + tail + " a.m.";
  }
  // 13 becomes 1 while 12 stays, so 12:30 gives "12:30 p.m.".
  if (hour > 12) hour -= 12;
  if (hour == 12 && zero) return "12 Noon";
  return std::to_string(hour) + tail + " p.m.";
}

// seconds rounded with halves to even, carrying into the minutes and hours
void roundSeconds(int& h, int& n, int& s, int ms) {
  s = static_cast<int>(std::nearbyint(s + ms / 1000.0));
  if (s >= 60) {
    s = 0;
    if (++n >= 60) {
      n = 0;
      // There is no date to carry into, so 23:59:59.700 wraps to 00:00:00.
      if (++h >= 24) h = 0;
    }
  }
}
}  // namespace

std::string TdateMan::TimeStrAMPM(int hour, int min) { return twelveHour(hour, min, 0, false); }
std::string TdateMan::TimeStrAMPM(int hour, int min, int sec) { return twelveHour(hour, min, sec, true); }

std::string TdateMan::TimeStr(int hour, int min) const {
  return useAmPm ? TimeStrAMPM(hour, min) : str2(hour) + ":" + str2(min);
}

std::string TdateMan::TimeStr(int hour, int min, int sec) const {
  return useAmPm ? TimeStrAMPM(hour, min, sec) : str2(hour) + ":" + str2(min) + ":" + str2(sec);
}

std::string TdateMan::TimeStr(int hour, int min, int sec, int milli) const {
  // The a.m. and p.m. form has no milliseconds and drops them.
  return useAmPm ? TimeStrAMPM(hour, min, sec) : str2(hour) + ":" + str2(min) + ":" + str2(sec) + "." + str3(milli);
}

std::string TdateMan::TimeStr(double jd) {
  int y, m, d, h, n, s;
  DecodeJulian(jd, y, m, d, h, n, s);
  return TimeStr(h, n, s);
}

std::string TdateMan::TimeStrDT(double dt, bool withseconds) { return TimeStrDT(dt, withseconds, false); }

std::string TdateMan::TimeStrDT(double dt, bool withseconds, bool withMilliseconds) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  // Milliseconds bring the seconds with them, whatever withseconds says, and nothing is rounded.
  if (withMilliseconds) return TimeStr(h, n, s, ms);
  if (withseconds) {
    // Rounded to the nearest second because the milliseconds are not shown; without seconds the
    // minute is simply cut, so 10:15:59 gives 10:15.
    roundSeconds(h, n, s, ms);
    return TimeStr(h, n, s);
  }
  return TimeStr(h, n);
}

std::string TdateMan::TimeStrDT(double dt) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  // Unlike the form with withseconds this one cuts the milliseconds: 10:15:30.700 gives 10:15:30
  // here and 10:15:31 there.
  return TimeStr(h, n, s);
}

std::string TdateMan::TimeStrDTampm(double dt, bool withseconds) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  if (!withseconds) return TimeStrAMPM(h, n);
  roundSeconds(h, n, s, ms);
  return TimeStrAMPM(h, n, s);
}

std::string TdateMan::TimeStrDTampm(double dt) {
  int h, n, s, ms;
  DecodeTimeDT(dt, h, n, s, ms);
  return TimeStrAMPM(h, n, s);
}

// ---------------------------------------------------------------- TlongTime

namespace {
TdateMan& dates() {
  static TdateMan spare;   // for timestamps used before the services object exists
  // Looked up on each call, so dateman takes over as soon as it is set. Settings such as useAmPm
  // belong to one object and do not pass from one to the other.
  return dateman ? *dateman : spare;
}
}  // namespace

TlongTime::TlongTime() {
  // Uses the free functions and not dates(): the TdateMan constructor creates a TlongTime, so
  // dates() could be entered again while its spare is still being built.
  const double utc = utcNowDateTime();
  DecodeDate(utc, year, month, day);
  DecodeTime(utc, hour, minute, second, millisecond);
  mode = 1;
  timeZone = 0;
}

void TlongTime::setAlways(bool value) {
  // Mode 0 is always, 1 a moment given by the fields, 2 forever. Clearing the flag goes back to
  // the fields as they were left.
  mode = value ? 0 : 1;
  fundefined = false;
}

void TlongTime::setforever(bool value) {
  mode = value ? 2 : 1;
  fundefined = false;
}

std::string TlongTime::getstamp() const {
  if (fundefined) return std::string();
  if (mode == 0) return "-9999-01-01 00:00:00";
  if (mode == 2) return "9999-01-01 00:00:00";
  return TdateMan::SQLtimestamp(year, month, day, hour, minute, second);
}

void TlongTime::setstamp(const std::string& value) {
  if (value.empty()) {
    fundefined = true;
    // An undefined value also gets mode 0, so getdt and getj, which look at the mode alone, treat
    // it as always.
    mode = 0;
    return;
  }
  fundefined = false;
  std::string v = lowerAscii(value);
  // Comparing the beginning is enough, so that the stamps getstamp writes for the open ends come
  // back as modes and not as dates.
  if (v == "always" || v.compare(0, 5, "-9999") == 0) mode = 0;
  else if (v == "forever" || v.compare(0, 4, "9999") == 0) mode = 2;
  else {
    TdateMan::SQLdate(v, year, month, day, hour, minute, second);
    mode = 1;
  }
}

double TlongTime::getdt() const {
  // The open ends need an ordinary date here: 1 January 1900 for always and 1 January 9999 for
  // forever. The time zone plays no part, unlike in getj.
  if (mode == 0) return EncodeDate(1900, 1, 1);
  if (mode == 2) return EncodeDate(9999, 1, 1);
  return dates().EncodeDateTime(year, month, day, hour, minute, second);
}

void TlongTime::setdt(double value) {
  int ms;
  dates().DecodeDateTime(value, year, month, day, hour, minute, second, ms);
  mode = 1;
  fundefined = false;
}

double TlongTime::getj() const {
  if (mode == 0) return alwaysJD;
  if (mode == 2) return foreverJD;
  // The fields are local time and the Julian day is universal, so the zone is taken off here and
  // added back in setj.
  return TdateMan::getJulianDate(year, month, day, timeInHours()) - timeZone / 24;
}

void TlongTime::setj(double value) {
  dates().DecodeJulian(value + timeZone / 24, year, month, day, hour, minute, second);
  mode = 1;
  fundefined = false;
}

SYSTEMTIME TlongTime::asSysTime() const {
  // Without an offset the fields are already universal, which saves the trip through a Julian day
  // and its rounding.
  if (timeZone == 0) return sysTimeOf(year, month, day, hour, minute, second);
  // the fields moved to universal time
  double jd = TdateMan::getJulianDate(year, month, day, timeInHours()) - timeZone / 24;
  int y, m, d, h, n, s;
  TdateMan& dm = dates();
  dm.DecodeJulian(jd, y, m, d, h, n, s);
  return sysTimeOf(y, m, d, h, n, s);
}

void TlongTime::assign(const TlongTime* source) {
  // A null source changes nothing. timeZone is not among the copied fields, so this object keeps
  // its own.
  if (!source) return;
  year = source->year;
  month = source->month;
  day = source->day;
  hour = source->hour;
  minute = source->minute;
  second = source->second;
  millisecond = source->millisecond;
  mode = source->mode;
  fundefined = source->fundefined;
}

bool TlongTime::Greater(const TlongTime& a) const {
  // an undefined value is later than nothing and nothing is later than it
  if (fundefined || a.fundefined) return false;
  // Always is later than nothing, and forever is later than everything but another forever. After
  // these tests both values are real moments.
  if (mode == 0) return false;
  if (mode == 2) return a.mode != 2;
  if (a.mode == 0) return true;
  if (a.mode == 2) return false;
  // by value, field by field to the second, as the timestamps hold them: their texts in
  // character order would put year 800 after 2021 (the years carry no leading zeros)
  auto fields = [](const TlongTime& t) { return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second); };
  return fields(*this) > fields(a);
}

bool TlongTime::GreaterOrEqual(const TlongTime& a) const {
  // Two undefined values count as equal here, although Greater gives false for them.
  if (fundefined || a.fundefined) return fundefined && a.fundefined;
  if (mode == 0) return a.mode == 0;
  if (mode == 2) return true;
  // Equality is read from the displayed texts, which reach to the second, so a difference in
  // milliseconds does not count.
  return Greater(a) || (a.mode == 1 && LongDateTimeStr() == a.LongDateTimeStr());
}

double TlongTime::DaysGreaterThan(const TlongTime& a) const {
  if (fundefined || a.fundefined) return 0;
  if (mode == a.mode && mode != 1) return 0;
  // 9999 and -9999 stand for a distance without end whenever one side is an open end and the other
  // is not the same one.
  if (mode == 0) return -9999;
  if (a.mode == 0) return 9999;
  if (mode == 1 && a.mode == 2) return -9999;
  if (mode == 2) return 9999;
  // Before 30 December 1899 the time in a date-time value counts away from zero: 6 and 18 o'clock
  // on the 29th are -1.25 and -1.75, so subtracting would give the wrong sign. Julian days run
  // evenly.
  if (year < 1900 || a.year < 1900) return julian() - a.julian();
  return dateTime() - a.dateTime();
}

void TlongTime::addTime(double days) {
  // Open ends do not move, however many days are added.
  if (mode != 1) return;
  if (year < 1900) setj(julian() + days);
  else setdt(dateTime() + days);
}

void TlongTime::addMonth(int months) {
  month += months;
  while (month > 12) {
    month -= 12;
    ++year;
  }
  while (month <= 0) {
    month += 12;
    --year;
  }
  // The day is held to the length of the new month: 31 January plus one month is 28 or 29
  // February. The old day is not remembered, so a further month gives the 28th or 29th of March.
  day = std::min(day, TdateMan::DaysInMonth(year, month));
}

std::string TlongTime::LongDateTimeStr() const {
  // Tested before the mode, because setstamp gives an undefined value mode 0, which would read as
  // "always".
  if (fundefined) return "undefined";
  if (mode == 0) return "always";
  if (mode == 2) return "forever";
  return dates().LongDateTimestr(year, month, day, hour, minute, second);
}

std::string TlongTime::LongDateStr() const {
  if (fundefined) return "undefined";
  if (mode == 0) return "always";
  if (mode == 2) return "forever";
  return dates().LongDateStr(year, month, day);
}
