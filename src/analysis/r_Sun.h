// Where the sun stands for an observer at a place and a time: the low-precision solar theory
// of the epoch 1980 January 0.0 (Julian day 2444238.5), with Kepler's equation solved by
// Newton's iteration. Angles are radians inside and degrees at the surface; times are hours
// of Greenwich Mean Time; longitudes are positive to the east.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TCanvas;
struct TRect;

struct observerRec {
  double lat = 0, long_ = 0;   // degrees; `long` is a keyword of the language, hence the underscore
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

namespace r_Sun {

// A sphere seen from far away: longitude and latitude (degrees) to plane coordinates and back,
// the plane's origin at (refeasting, refnorthing) over the centre.
class Tortho : public TObject {
public:
  Tortho() { orthoInit(); }
  const char* className() const override { return "Tortho"; }

  bool initialized = false;
  double forthodistance = 0;             // percent of the radius
  double mapCentreLong = 0, mapCentreLat = 0;
  bool hidden = false;                   // the last point projected lies on the far side
  double hiddenLong = 0, hiddenLat = 0;
  double ER = 6378137;
  double refeasting = 0, refnorthing = 0;

  void orthoInit();
  void setreflong(double degrees);
  void setreflat(double degrees);
  // degrees in, radians out: the point turned so that the centre lies at 0, 0
  bool CentreLL(double longitude, double latitude, double& turnedLong, double& turnedLat) const;
  void getXY(double latitude, double longitude, double& x, double& y);
  bool getLL(double x, double y, double& longitude, double& latitude) const;
  // x, y relative to the centre; degrees out
  void doOrthoLL(double x, double y, double& longitude, double& latitude) const;
  void OrthoPerimeter(double bearing, double& longitude, double& latitude) const;
  void OrthoPerimeter(double bearing, double factor, double& longitude, double& latitude);
  double OrthoBearing(double latitude, double longitude, double centreLat, double centreLong);
  void orthoGrid(TCanvas& dc, const TRect& box, double halfWidthAngle, double bearing, double elevation);
};

}  // namespace r_Sun

// The position engine over an observer: sun, moon and planets, their rising and setting,
// and the seasons.
class Tsun : public TObject {
public:
  // the engine needs its observer: it takes over the observer's change event
  explicit Tsun(Tobserver* observer);
  // the observer stays the caller's; it no longer reports to this engine
  ~Tsun() override;
  Tsun(const Tsun&) = delete;
  Tsun& operator=(const Tsun&) = delete;
  const char* className() const override { return "Tsun"; }

  // the moon's elements at the epoch
  double L0 = 0, P0 = 0, n0 = 0, i = 0, theta0 = 0, pi0 = 0;
  double age = 0, eg = 0, wg = 0, obl = 0, v = 0;
  double LastConstantB = 0;
  double fSunE = 0, fSunB = 0, fSunDia = 0;
  double fDistanceToSun = 0, fVelocityFromSun = 0;
  double fLastJD = 0;
  double lastHourA = 0;
  double SunRA = 0, SunDec = 0;
  double sqrecc = 0;
  int32_t currentYear = 0;
  // the moon, seen from the observer
  double GammaM = 0, BetaM = 0, gamma0 = 0;
  double fDistanceToMoon = 0, fVelocityFromMoon = 0;
  double fPhase = 0, Mdia = 0, MHorizParallax = 0;
  double fMoonE = 0, fMoonB = 0;
  double flastMoonJD = 0;
  double fumbraradius = 0, fpenumbraRadius = 0;
  double uncorrectedGM = 0, UncorrectedBM = 0;
  bool fwaxing = false;
  bool sunValid = false, moonValid = false;
  double MoonRA = 0, MoonDec = 0, MoonHourA = 0;
  Tobserver* ob = nullptr;   // not owned
  std::unique_ptr<r_Sun::Tortho> ortho;
  double lastRA = 0, lastDec = 0;
  double sunHourA = 0;
  bool useZeroHorizon = false;
  double imposedAngleToEcliptic = 0;   // degrees; 0 computes the obliquity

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

  // Sky coordinates. Angles are radians; a right ascension "in hours" is hours.
  // The ecliptic at the fixed obliquity 23.441884 degrees; the right ascension is left as the
  // arc tangent gives it, -π .. π.
  static void EclipticToRADEC(double& ra, double& dec, double eclipticLatitude, double eclipticLongitude);
  // galactic coordinates of the 1950 system: pole at 192.25, 27.4 degrees, node at 33 degrees;
  // the right ascension 0 .. 2π
  static void GalacticToRADEC(double& ra, double& dec, double galacticLatitude, double galacticLongitude);
  static void RAdecToGalactic(double& galacticLongitude, double& galacticLatitude, double dec, double raHours);
  // the point of the sky at a bearing and elevation for the observer at its time
  void BearingElevationToRAdec(double& raHours, double& dec, double bearing, double elevation);
  void BearingElevationToGalactic(double& galacticLongitude, double& galacticLatitude, double bearing,
                                  double elevation);

  void Moon();
  double getMoonE();
  double getMoonB();
  double getMoonD();
  double getMoonPhase();
  bool getWaxing();
  double sunMoonAngle();
  // geocentric right ascension and declination (radians) of a planet of these elements;
  // answers its distance from the earth in metres
  double planetRADEC(double& ra, double& dec, double period, double epochLongitude, double perihelionLongitude,
                     double eccentricity, double semiMajorAxis, double inclination, double nodeLongitude);
  // moves the observer to that Julian day; 0 for a name not known
  double NamedPlanet(double jd, const std::string& name, double& ra, double& dec);
  // elevation and bearing in radians at the observer's time
  double NamedPlanet(const std::string& name, double& elevation, double& bearing);
  // shades the dark part of a moon disc, its lit side toward the sun; answers the turn (radians)
  double moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius);
  void moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius, double turn);
  void moonShade(TCanvas& canvas, int centreX, int centreY, double phase, int radius, double turn, bool dark);
  static double terminator(double sunLongitude, double sunLatitude, double longitude);

  // Rising and setting. Every search puts the observer's date and time back as it found them.
  // Hours of local time; false (and 0) where the sun does not rise within two days.
  bool SunRiseSet(double& rise, double& set, double& setBearing, double& riseBearing);
  bool sunRiseSetEx(double& rise, double& set, bool fine, double& setBearing, double& riseBearing);
  bool sunRiseSetEx2(double& riseJD, double& setJD, bool fine, double& setBearing, double& riseBearing);
  // local date-times; 0 where not found
  bool sunRiseSetDT(double& rise, double& set, double& setBearing, double& riseBearing);
  bool moonRiseSetDT(double& rise, double& set, bool dayBefore, double& setBearing, double& riseBearing);
  bool moonRiseSetEx2(double& riseJD, double& setJD, double& setBearing, double& riseBearing);
  // the next crossing after the observer's date-time, as a local date-time
  bool NextMoonRiseDT(double& dateTime, double& bearing);
  bool NextMoonSetDT(double& dateTime, double& bearing);
  // the next (or last) crossing of the horizon by a planet, or the moon when the name is empty;
  // GMT hours and date; false where none falls within two days
  bool GetHorizonEvent(bool next, const std::string& planet, bool& rise, double& hours, int32_t& year,
                       int32_t& month, int32_t& day);
  bool GetNextMoonRiseSet(int32_t& day, int32_t& month, bool& rise, double& hours, int32_t& year);
  bool GetLastMoonRiseSet(int32_t& day, int32_t& month, bool& rise, double& hours, int32_t& year);
  // GMT date-times
  double vernalEquinox(int32_t year);
  double summerSolstice(int32_t year);
  double autumnalEquinox(int32_t year);
  double winterSolstice(int32_t year);
  double doEquinox(int32_t year, int32_t month, double targetRA);
  // degrees of lift at an elevation in degrees
  static double Refraction(double elevation);
  // bearings (degrees) where a body of this declination (radians) rises and sets; answers an
  // hour angle in radians
  double riseSet(double declination, double& riseBearing, double& setBearing);

private:
  void onNewTime(TObject* sender);
  double elevationAt(double dateTime, bool moon);
  bool dtSearch(double start, double step, double horizon, bool moon, int mode, double& result);
  bool dtRefined(double start, double step, double horizon, bool moon, int mode, double& result);
};
