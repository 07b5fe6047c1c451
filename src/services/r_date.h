// Dates and times: date-time values (days since 30 December 1899, the fraction the time of
// day), astronomical Julian days, SQL date and timestamp texts, timestamps with the open
// ends "always" and "forever", and the texts of dates and times for people.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A date or time that cannot be encoded.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

bool IsLeapYear(int year);
// false for dates outside 1 January 1 .. 31 December 9999 and days that do not exist
bool TryEncodeDate(int year, int month, int day, double& dateTime);
double EncodeDate(int year, int month, int day);            // throws EConvertError
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& time);
double EncodeTime(int hour, int minute, int second, int millisecond);   // throws EConvertError
// Days before 30 December 1899 count back in the integer part; the fraction is still the
// time of day. False for values outside the years 1 to 9999.
bool TryDecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeDate(double dateTime, int& year, int& month, int& day);      // throws EConvertError
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond);
double Now();
double Date();

// A calendar time as the system clock gives it; wDayOfWeek 0 is Sunday.
struct SYSTEMTIME {
  uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Julian days of the open ends
constexpr double alwaysJD = 0;
constexpr double foreverJD = 5373119.5;

class TdateMan;
class TStringList;

// A Windows time zone's record: universal = local + Bias, plus DaylightBias in daylight
// time or StandardBias in standard time; a transition whose year is 0 is a yearly rule (in
// its month, the wDay-th (5: last) wDayOfWeek at wHour local time).
struct TIME_ZONE_INFORMATION {
  int32_t Bias = 0;
  SYSTEMTIME StandardDate;
  int32_t StandardBias = 0;
  SYSTEMTIME DaylightDate;
  int32_t DaylightBias = 0;
};

// One time zone of the zone list.
struct Ttz : public TObject {
  const char* className() const override { return "Ttz"; }
  const char* unitName() const override { return "r_date"; }
  TIME_ZONE_INFORMATION tzi;
  int32_t index = 0;
  std::string zone;              // the display name
  std::string iana;              // the database's zone behind the Windows name
};

// One sign of the zodiac.
struct Tzodiac : public TObject {
  Tzodiac() = default;
  Tzodiac(std::string name, char ch, int32_t startmonth, int32_t startday, int32_t endmonth, int32_t endday)
      : name(std::move(name)), ch(ch), startmonth(startmonth), startday(startday), endmonth(endmonth), endday(endday) {}
  const char* className() const override { return "Tzodiac"; }
  const char* unitName() const override { return "r_date"; }
  std::string name;
  char ch = 0;
  int32_t startmonth = 0, startday = 0, endmonth = 0, endday = 0;
};

// A timestamp that may also be "always" (before everything) or "forever" (after
// everything), or undefined.
class TlongTime : public TObject {
public:
  TlongTime();                                  // the current universal time
  ~TlongTime() override = default;
  const char* className() const override { return "TlongTime"; }
  const char* unitName() const override { return "r_date"; }

private:
  int32_t mode = 1;                             // 0 always, 1 a date, 2 forever
  bool fundefined = false;

public:
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  double timeZone = 0;                          // hours east of universal time

  // the properties always, forever, undefined, timestamp, dateTime and julian, each read
  // through its getter and written through its setter
  bool getalways() const { return mode == 0; }
  bool getforever() const { return mode == 2; }
  bool always() const { return getalways(); }
  bool forever() const { return getforever(); }
  void setAlways(bool value);
  void setforever(bool value);
  bool undefined() const { return fundefined; }
  void setUndefined(bool value) { fundefined = value; }
  std::string getstamp() const;
  std::string timestamp() const { return getstamp(); }
  void setstamp(const std::string& value);
  double getdt() const;
  double dateTime() const { return getdt(); }
  void setdt(double value);
  double getj() const;
  double julian() const { return getj(); }
  void setj(double value);
  SYSTEMTIME asSysTime() const;
  void assign(const TlongTime* source);
  bool Greater(const TlongTime& a) const;
  bool GreaterOrEqual(const TlongTime& a) const;
  double DaysGreaterThan(const TlongTime& a) const;
  void addTime(double days);
  void addMonth(int months);
  double timeInHours() const { return hour + minute / 60.0 + second / 3600.0; }
  std::string LongDateTimeStr() const;
  std::string LongDateStr() const;
};

class TdateMan : public TObject {
public:
  TdateMan();
  ~TdateMan() override;
  const char* className() const override { return "TdateMan"; }
  const char* unitName() const override { return "r_date"; }
  TdateMan(const TdateMan&) = delete;
  TdateMan& operator=(const TdateMan&) = delete;

private:
  std::unique_ptr<TStringList> ftimezones;      // Windows zone names, each carrying its Ttz
  std::string fTZname;                          // the computer's zone
  std::string fTZdayname;                       // its daylight-time name
  std::unique_ptr<TStringList> fzodiac;         // the sign names, each carrying its Tzodiac

public:
  double defaultdate = 0;                       // 1 December 2010, for dates that cannot be encoded

private:
  std::unique_ptr<TlongTime> flocal;

public:
  bool useAmPm = false;
  bool inEnglish = false;
  int32_t lastDaylightBias = 0;
  // the working date and time: every decode and every reading of the clock leaves it here
  int32_t fyear = 0, fmonth = 0, fday = 0, fhour = 0, fmin = 0, fsec = 0, fmilli = 0;

  // ---- clock
  SYSTEMTIME getgmt();
  double getgmtDt();
  void setgmtDt(double value);
  int32_t getyear();
  double NowJD();
  TlongTime& getLocal();
  // the clock's readers by the names the rest of the program knows them by
  double GMT() { return getgmtDt(); }
  void setGMT(double value) { setgmtDt(value); }
  SYSTEMTIME gmtSystemTime() { return getgmt(); }
  TlongTime& localNow() { return getLocal(); }
  int32_t thisYear() { return getyear(); }

  // ---- Julian days
  static double getJulianDate(int year, int month, double day, double gmt);
  double EncodeJulian(int year, int month, int day, int hour, int minute, double second);
  double EncodeJulian(int year, int month, int day, double gmt);
  double EncodeJulian();
  static void DayFromJulian(double JD, int& year, int& month, int& day, double& gmt);
  void DecodeJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second);
  // DecodeJulian's date and time, rounded to the second, without keeping them as the service's
  // current date: for callers that want only the split (no service needs to be made for it)
  static void splitJulian(double jd, int& year, int& month, int& day, int& hour, int& minute, int& second);
  void DecodeJulian(double jd, double& dt);
  void DecodeJulian(double jd);
  double DateTimeToJulian(double dt);
  double DateTimeFromJulian(double jd);

  // ---- date-time values
  double EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
  double EncodeDateTime(int year, int month, int day, double hour);
  double EncodeDateTime();
  void DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& milli);
  void DecodeDateTime(double dt, int& year, int& month, int& day, int& hour, int& minute, int& second);
  void DecodeDateTime(double dt);
  void DecodeTimeDT(double dt, int& hour, int& minute, int& second, int& milli);
  SYSTEMTIME DateTimeToSysTime(double dt);
  double SysTimeToDateTime(const SYSTEMTIME& sys);
  int minuteDt(double dt);

  // ---- calendar
  static int DaysInMonth(int year, int month);
  static int dayOfyear(int year, int month, int day);
  static void reverseDayOfYear(int dayOfYear, int year, int& day, int& month);
  static int dayOfWeek(int year, int month, int day);   // 0 Sunday .. 6 Saturday
  int dayOfWeekDt(double dt);
  int dayOfWeekDt(double dt, int& dayOfMonth);
  static int weekOfYear(int year, int month, int day);
  static bool wholeday(const TlongTime& t);
  static bool WholeDay(double jd);

  // ---- SQL texts
  static std::string str2(int i);
  static std::string str3(int i);
  std::string SQLtimestamp();
  std::string SQLtimestamp(double julianDate);
  static std::string SQLtimestamp(int year, int month, int day, int hour, int minute, int second);
  std::string SQLtimestamp2(double julianDate);
  std::string SQLtimestampDT(double dt);
  std::string SQLtimestampDT(double dt, bool withMilliSeconds);
  std::string SQLtimeOnlyStampDT(double dt, bool withMilliSeconds);
  std::string SQLdatestamp();
  std::string SQLdatestamp(double jd);
  std::string SQLdatestamp2(double jd);
  std::string SQLdatestampDT(double dt);
  double SQLtime(const std::string& value);
  double SQLtimeDT(const std::string& value);
  static void SQLdate(const std::string& value, int& year, int& month, int& day, int& hour, int& minute, int& second);
  void SQLdate(const std::string& value, double& dt);
  bool strToDate(const std::string& s, double& dt);
  static std::string SQLfriendly(const std::string& SQLstamp);

  // ---- texts for people
  std::string DayName(int index) const;          // 0 Monday .. 6 Sunday
  std::string MonthName(int index) const;        // 0 January .. 11 December; 12 .. 23 abbreviated
  static int MonthIndex(const std::string& name);   // throws EConvertError for a short non-number
  int StrToMonthNumber(const std::string& s) const;
  std::string LongDateStr(int year, int month, int day) const;
  std::string shortDateStr(int year, int month, int day) const;
  // a month name as short dates show it: its first three characters when it has more than four
  static std::string shortMonth(const std::string& name);
  std::string LongDateStr(double jd);
  std::string LongDateStrDT(double dt);
  std::string shortDateStrDT(double dt);
  std::string LongDateTimestr(int year, int month, int day, int hour, int minute) const;
  std::string LongDateTimestr(int year, int month, int day, int hour, int minute, int second) const;
  std::string LongDateTimestr(double jd);
  std::string LongDateTimestrDT(double dt, bool withseconds);
  std::string LongDateTimestrDT(double dt);
  std::string TimeStr(int hour, int min) const;
  std::string TimeStr(int hour, int min, int sec) const;
  std::string TimeStr(int hour, int min, int sec, int milli) const;
  static std::string TimeStrAMPM(int hour, int min);
  static std::string TimeStrAMPM(int hour, int min, int sec);
  std::string TimeStr(double jd);
  std::string TimeStrDT(double dt, bool withseconds);
  std::string TimeStrDT(double dt, bool withseconds, bool withMilliseconds);
  std::string TimeStrDT(double dt);
  std::string TimeStrDTampm(double dt, bool withseconds);
  std::string TimeStrDTampm(double dt);

  // ---- time zones by their Windows names, from the IANA database; a name not in the
  // list is "GMT Standard Time", and a zone the database lacks answers as GMT
  TStringList& TimeZones() { return *ftimezones; }   // Windows names, each carrying its Ttz
  const std::string& TimeZone() const { return fTZname; }          // the computer's zone
  const std::string& DaylightName() const { return fTZdayname; }   // its daylight-time name
  double localtimeFromName(const std::string& windowsname, const SYSTEMTIME& sys);
  double localtimeFromName(const std::string& windowsname, double gmtDt);
  double localtimeFromNameJD(const std::string& windowsname, double gmtJ);
  double LocalTimeFromIndex(int index, const SYSTEMTIME& sys);
  double GMTfromLocalTime(const std::string& windowsname, double localDT);
  double LocalTimeFromGMT(double gmtDT);
  double SysTimeToLocalTime(const SYSTEMTIME& sys);
  double getLocalTime();
  double LocalTime() { return getLocalTime(); }
  bool isDaylightSaving(const std::string& windowsname);
  bool isDaylightSaving(const std::string& windowsname, double gmt);
  bool isDaylightSaving(const std::string& windowsname, double gmt, double& timeDiffHrs);
  TIME_ZONE_INFORMATION getTzi(const std::string& value);
  // ---- seasons (Julian days, universal time) and the zodiac
  static double springEquiox(int year);
  static double summerSolstice(int year);
  static double autumnEquiox(int year);
  static double winterSolstice(int year);
  TStringList& zodiacs() { return *fzodiac; }   // the sign names, each carrying its Tzodiac
  const Tzodiac& getZodiac(int index);
  int ZodiacFromDate(int month, int day);

private:
  void keep(int y, int m, int d, int h, int n, int s, int ms);
  void readZones();                             // the zone list and the computer's zone
  void makeZodiac();
  const Ttz* findZone(const std::string& windowsname);
  std::vector<std::unique_ptr<Ttz>> zoneRecords;   // the records the zone names carry
  std::vector<Tzodiac> signs;                   // the records the sign names carry
};

extern std::unique_ptr<TdateMan> dateman;
