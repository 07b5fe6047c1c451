// Dates and times: date-time values (days since 30 December 1899, the fraction the time of
// day), their parts, and the date services object `dateman`.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

// A date or time that cannot be encoded.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// false for dates outside 1 January 1 .. 31 December 9999 and days that do not exist
bool TryEncodeDate(int year, int month, int day, double& dateTime);
double EncodeDate(int year, int month, int day);            // throws EConvertError
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& time);
double EncodeTime(int hour, int minute, int second, int millisecond);   // throws EConvertError
// Days before 30 December 1899 count back in the integer part; the fraction is still the
// time of day.
void DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond);
int DayOfWeek(double dateTime);                              // 1 Sunday .. 7 Saturday
double Now();
double Date();

class TdateMan {
public:
  TdateMan();
  virtual ~TdateMan();

  std::string LongDateStr(int year, int month, int day) const;
  std::string LongDateTimestr(int year, int month, int day, int hour, int minute) const;
  std::string LongDateTimestr(int year, int month, int day, int hour, int minute, int second) const;
  std::string timeStr(int hour, int minute) const;
  std::string timeStr(int hour, int minute, int second) const;
  std::string monthName(int month) const;

  bool useAmPm = false;
  bool inEnglish = false;
};

extern std::unique_ptr<TdateMan> dateman;
