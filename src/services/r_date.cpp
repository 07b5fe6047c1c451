#include "services/r_date.h"

#include "platform/p_files.h"

#include <cmath>
#include <cstdio>

std::unique_ptr<TdateMan> dateman;

namespace {
// days from 1 January of year 1 to 30 December 1899
constexpr long dateDelta = 693594;

long daysBeforeYear(long y) {
  --y;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

const char* const englishMonths[12] = {"January", "February", "March", "April", "May", "June",
                                       "July", "August", "September", "October", "November", "December"};

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return days[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, double& dateTime) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  long n = daysBeforeYear(year);
  for (int m = 1; m < month; ++m) n += DaysInMonth(year, m);
  n += day - 1;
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
  time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
  return true;
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
  double t;
  if (!TryEncodeTime(hour, minute, second, millisecond, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
  long n = static_cast<long>(std::trunc(dateTime)) + dateDelta;   // days since 1 January of year 1
  if (n < 0) {
    year = month = day = 0;
    return;
  }
  long y = n / 146097 * 400 + 1;
  n %= 146097;
  long c = n / 36524;
  if (c == 4) c = 3;
  y += c * 100;
  n -= c * 36524;
  y += n / 1461 * 4;
  n %= 1461;
  long a = n / 365;
  if (a == 4) a = 3;
  y += a;
  n -= a * 365;
  int m = 1;
  while (n >= DaysInMonth(static_cast<int>(y), m)) n -= DaysInMonth(static_cast<int>(y), m++);
  year = static_cast<int>(y);
  month = m;
  day = static_cast<int>(n) + 1;
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond) {
  double frac = std::fabs(dateTime - std::trunc(dateTime));
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000LL) ms = 86399999LL;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

int DayOfWeek(double dateTime) {
  long n = static_cast<long>(std::trunc(dateTime)) + dateDelta;   // 1 January of year 1 was a Monday
  return static_cast<int>((n + 1) % 7) + 1;
}

double Now() { return nowDateTime(); }
double Date() { return std::trunc(nowDateTime()); }

TdateMan::TdateMan() = default;
TdateMan::~TdateMan() = default;

std::string TdateMan::monthName(int month) const {
  if (month < 1 || month > 12) return std::string();
  return englishMonths[month - 1];
}

std::string TdateMan::LongDateStr(int year, int month, int day) const {
  return std::to_string(day) + " " + monthName(month) + " " + std::to_string(year);
}

std::string TdateMan::timeStr(int hour, int minute) const {
  if (!useAmPm) return two(hour) + ":" + two(minute);
  int h = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(h) + ":" + two(minute) + (hour < 12 ? " am" : " pm");
}

std::string TdateMan::timeStr(int hour, int minute, int second) const {
  if (!useAmPm) return two(hour) + ":" + two(minute) + ":" + two(second);
  int h = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(h) + ":" + two(minute) + ":" + two(second) + (hour < 12 ? " am" : " pm");
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute) const {
  return LongDateStr(year, month, day) + " " + timeStr(hour, minute);
}

std::string TdateMan::LongDateTimestr(int year, int month, int day, int hour, int minute, int second) const {
  return LongDateStr(year, month, day) + " " + timeStr(hour, minute, second);
}
