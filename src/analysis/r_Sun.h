// Where the sun stands for an observer at a place and a time: the low-precision solar theory
// of the epoch 1980 January 0.0 (Julian day 2444238.5), with Kepler's equation solved by
// Newton's iteration. Angles are radians inside and degrees at the surface; times are hours
// of Greenwich Mean Time; longitudes are positive to the east.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <functional>

struct observerRec {
  double lat = 0, long_ = 0;   // degrees
  double gmt = 0;              // hours
  double timezone = 0;         // hours
  int32_t year = 0, month = 0, day = 0;
};

// An observer's place and GMT date and time, with its Julian day cached.
class Tobserver : public TObject {
public:
  // longitude −5°, latitude 55°, the date and time of the computer's clock taken as GMT
  Tobserver();
  const char* className() const override { return "Tobserver"; }

  std::function<void(TObject* sender)> onChange;
  double flat = 0, flong = 0;   // radians
  double fDate = 0;             // Julian day of the date and time
  double fDayOfYear = 0;        // days since 1 January 0h GMT of the year
  double fTZ = 0, fLocal = 0, fgmt = 0;
  bool valid = false;
  int32_t fyear = 2000, fmonth = 1, fday = 1;
  double altitude = 0;          // metres above sea level

  void setlat(double degrees);
  void setlong(double degrees);
  double getlat() const;
  double getlong() const;
  // year, month and day from the date-time; the time of day in whole seconds
  void setDT(double dateTime);
  double getDT() const;
  void setTime(double hoursGmt);
  void setLocal(double hours);
  void setTZ(double hours);
  void setDay(int32_t day);
  void setMonth(int32_t month);
  void setYear(int32_t year);
  double getJDate();
  double getDayOfYear();
  void setJday(double jd);
  static double getJulianDate(int32_t day, int32_t month, double gmt, int32_t year);
  static void DayFromJulian(double jd, int32_t& year, int32_t& month, int32_t& day, double& gmt);
  static double DateTimeFromJulian(double jd);
  static void addDays(double days, int32_t& day, int32_t& month, int32_t& year);
  observerRec getrec() const;
  void setRec(const observerRec& r);

private:
  void changed();
  void refresh();
};

// The position engine over an observer; the sun's part of it.
class Tsun : public TObject {
public:
  explicit Tsun(Tobserver* observer);
  // the observer stays the caller's; it no longer reports to this engine
  ~Tsun() override;
  Tsun(const Tsun&) = delete;
  Tsun& operator=(const Tsun&) = delete;
  const char* className() const override { return "Tsun"; }

  double age = 0, eg = 0, wg = 0, obl = 0, v = 0;
  double LastConstantB = 0;
  double fSunE = 0, fSunB = 0, fSunDia = 0;
  double fDistanceToSun = 0, fVelocityFromSun = 0;
  double fLastJD = 0;
  double lastHourA = 0;
  double SunRA = 0, SunDec = 0;
  double sqrecc = 0;
  int32_t currentYear = 0;
  bool sunValid = false, moonValid = false;
  Tobserver* ob = nullptr;   // not owned
  double lastRA = 0, lastDec = 0;
  double sunHourA = 0;
  bool useZeroHorizon = false;
  double imposedAngleToEcliptic = 0;   // degrees; 0 computes the obliquity
  double L0 = 0, P0 = 0, n0 = 0, i = 0, theta0 = 0, pi0 = 0;

  void sun();
  double getSunE();
  double getSunB();
  double getSunD();
  double getSunDia();

  double GetM(double epochLongitude, double perigeeLongitude);
  double GetGamma(double epochLongitude, double perigeeLongitude, double eccentricity);
  void GetRADEC(double& ra, double& dec, double eclipticLatitude, double eclipticLongitude);
  double GetConstantB();
  static double correctedTime(double hours);
  double GetLocalST();
  void GetBearingElevation(double& elevation, double& bearing, double dec, double ra);

private:
  void onNewTime(TObject* sender);
};
