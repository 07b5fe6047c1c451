// Rising, setting and the seasons: searches that step the observer's time and watch a body's
// elevation cross a horizon angle, then go back and repeat with steps ten times finer.
#include "analysis/r_Sun.h"

#include "services/r_base.h"

#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kTwoPi = 2 * M_PI;
constexpr double kEcc = 0.016718;

constexpr double kSunHorizonEx = -0.71;
constexpr double kHorizonDT = -0.8266666666666667;
constexpr double kMoonHorizonEx2 = -0.26;
constexpr double kFinestDT = 1.1574074074074074e-6;   // 0.1 s in days
constexpr double kSearchDays = 2;                      // no body is searched for longer

// puts an observer's date and time back on leaving a search
struct KeepObserver {
  Tobserver* ob;
  observerRec rec;
  explicit KeepObserver(Tobserver* o) : ob(o), rec(o->getrec()) {}
  ~KeepObserver() { ob->setRec(rec); }
};

enum SearchMode { untilBelow = 0, crossUp = 1, crossDown = 2 };

// Steps at most a day from jd0 (back in time when the body is up at the start) to the step at
// which it rises, then on from there to the step at which it sets. up(jd) places the body at jd
// and says whether it stands above the horizon; bearing is read as each crossing is found.
template <class Up>
bool stepRiseSetJD(double jd0, double s, Up&& up, const double& bearing, double& riseJD, double& riseBearing,
                   double& setJD, double& setBearing) {
  bool startUp = up(jd0);
  double jd = jd0;
  bool found = false;
  double step = startUp ? -s : s;
  for (double t = 0; t <= 1; t += s) {
    jd += step;
    if (up(jd) != startUp) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  // the rise is where the search stopped: stepping back, the last step before the body rose
  riseJD = jd;
  riseBearing = bearing;
  double js = jd + s;
  for (double t = 0; t <= 1; t += s, js += s) {
    if (!up(js)) {
      setJD = js;
      setBearing = bearing;
      break;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- by local hours

bool Tsun::SunRiseSet(double& rise, double& set, double& setBearing, double& riseBearing) {
  return sunRiseSetEx(rise, set, false, setBearing, riseBearing);
}

bool Tsun::sunRiseSetEx(double& rise, double& set, bool fine, double& setBearing, double& riseBearing) {
  rise = set = 0;
  if (!ob) return false;
  double horizon = useZeroHorizon ? 0 : kSunHorizonEx;
  const double s = fine ? 5 : 60;
  double keepGmt = ob->fgmt;
  double kept = 0;
  // the sun's elevation at a local time in seconds, keeping the bearing of the step before
  auto at = [&](double seconds) {
    kept = fSunB;
    ob->setLocal(seconds / 3600);
    sun();
    return fSunE;
  };
  // first hour from the start at which the sun is above (or below) the horizon; -1 past the limit
  auto coarse = [&](double startHour, int maxHours, bool wantAbove) {
    for (int k = 0; k <= maxHours; ++k) {
      double e = at((startHour + k) * 3600);
      if ((e > horizon) == wantAbove) return static_cast<int>(startHour) + k;
    }
    return -1;
  };
  // the first whole step of s within the hour before hour k where the state is reached
  auto fineCount = [&](int k, bool wantAbove) {
    double from = (k - 1) * 3600.0;
    long steps = std::lround(3600 / s);
    long first = std::lround(from / s);
    for (long n = 0; n <= steps; ++n) {
      double e = at((first + n) * s);
      if ((e > horizon) == wantAbove) return first + n;
    }
    return first + steps;
  };

  bool found = true;
  // a sun that stays down for two days has no rise to find
  int k = coarse(0, static_cast<int>(kSearchDays * 24), true);
  if (k < 0) {
    found = false;
  } else {
    long count = fineCount(k, true);
    rise = (count * s - 1) / 3600;
    riseBearing = kept;
    int kSet = coarse(12, 12, false);
    if (kSet < 0) kSet = 24;
    count = fineCount(kSet, false);
    set = (count * s - 1) / 3600;
    setBearing = kept;
  }
  ob->setTime(keepGmt);
  return found;
}

// ---------------------------------------------------------------- by Julian day

bool Tsun::sunRiseSetEx2(double& riseJD, double& setJD, bool fine, double& setBearing, double& riseBearing) {
  riseJD = setJD = 0;
  if (!ob) return false;
  KeepObserver keep(ob);
  double jd0 = ob->getJDate();
  const double s = (fine ? 5 : 60) / 86400.0;
  auto up = [&](double jd) {
    ob->setJday(jd);
    sun();
    return fSunE > kSunHorizonEx;
  };
  bool found = stepRiseSetJD(jd0, s, up, fSunB, riseJD, riseBearing, setJD, setBearing);
  ob->setRec(keep.rec);
  sun();
  return found;
}

bool Tsun::moonRiseSetEx2(double& riseJD, double& setJD, double& setBearing, double& riseBearing) {
  riseJD = setJD = 0;
  if (!ob) return false;
  KeepObserver keep(ob);
  double jd0 = ob->getJDate();
  const double s = 1800 / 86400.0;
  auto up = [&](double jd) {
    ob->setJday(jd);
    Moon();
    return fMoonE > kMoonHorizonEx2;
  };
  bool found = stepRiseSetJD(jd0, s, up, fMoonB, riseJD, riseBearing, setJD, setBearing);
  if (!found) beep();
  ob->setRec(keep.rec);
  Moon();
  return found;
}

// ---------------------------------------------------------------- by date-time

double Tsun::elevationAt(double dateTime, bool moon) {
  ob->setDT(dateTime);
  // setDT keeps whole seconds; the finest pass needs tenths
  double frac = dateTime - std::floor(dateTime);
  ob->setTime(frac * 24);
  if (moon) {
    Moon();
    return fMoonE;
  }
  sun();
  return fSunE;
}

// One pass: moves by the step until the stop condition or a day has passed.
bool Tsun::dtSearch(double start, double step, double horizon, bool moon, int mode, double& result) {
  double t = start;
  double e = elevationAt(t, moon);
  long maxSteps = std::lround(std::ceil(1 / std::fabs(step)));
  for (long n = 0; n < maxSteps; ++n) {
    double prev = e;
    t += step;
    e = elevationAt(t, moon);
    bool stop = mode == untilBelow ? e < horizon
                : mode == crossUp  ? (e >= horizon && prev < horizon)
                                   : (e < horizon && prev >= horizon);
    if (stop) {
      result = t;
      return true;
    }
  }
  result = t;
  if (mode == crossUp) return e >= horizon;
  if (mode == crossDown) return e < horizon;
  return false;
}

bool Tsun::dtRefined(double start, double step, double horizon, bool moon, int mode, double& result) {
  bool found = dtSearch(start, step, horizon, moon, mode, result);
  if (!found) return false;
  while (std::fabs(step / 10) > kFinestDT) {
    step /= 10;
    double from = result - 15 * step;
    double r = result;
    if (!dtSearch(from, step, horizon, moon, mode, r)) break;
    result = r;
  }
  return true;
}

bool Tsun::sunRiseSetDT(double& rise, double& set, double& setBearing, double& riseBearing) {
  rise = set = 0;
  if (!ob) return false;
  KeepObserver keep(ob);
  double z = ob->fTZ;
  double noon = std::trunc(ob->getDT()) + 0.5 - z / 24;
  const double step = 50.0 / 1440;
  double r = 0;
  // a sun already down at noon has neither a rise before nor a set after it that day
  bool found = elevationAt(noon, false) >= kHorizonDT && dtRefined(noon, -step, kHorizonDT, false, untilBelow, r);
  if (found) {
    // the search ends at the last step below the horizon
    rise = r + z / 24;
    riseBearing = fSunB;
    double sset = 0;
    found = dtRefined(noon, step, kHorizonDT, false, untilBelow, sset);
    if (found) {
      set = sset + z / 24;
      setBearing = fSunB;
    }
  }
  ob->setRec(keep.rec);
  sun();
  return found;
}

bool Tsun::moonRiseSetDT(double& rise, double& set, bool dayBefore, double& setBearing, double& riseBearing) {
  rise = set = 0;
  if (!ob) return false;
  KeepObserver keep(ob);
  double z = ob->fTZ;
  double midnight = std::trunc(ob->getDT()) - z / 24;
  const double step = 50.0 / 1440;
  double r = 0;
  bool found = dtRefined(midnight, step, kHorizonDT, true, crossUp, r);
  if (!found && dayBefore) found = dtRefined(midnight - 0.5, step, kHorizonDT, true, crossUp, r);
  if (found) {
    rise = r + z / 24;
    riseBearing = fMoonB;
    double s = 0;
    if (dtRefined(r, step, kHorizonDT, true, crossDown, s)) {
      set = s + z / 24;
      setBearing = fMoonB;
    }
  }
  ob->setRec(keep.rec);
  sun();
  Moon();
  return found;
}

namespace {
// The next moonrise or moonset from the observer's time: search(r) finds the crossing in
// universal days and leaves the moon placed there; the answer is in the observer's zone
// with the moon's bearing at it, and the observer and both bodies are put back as they were.
template <class Search>
bool nextMoonEvent(Tsun& s, double& dateTime, double& bearing, Search&& search) {
  dateTime = 0;
  if (!s.ob) return false;
  KeepObserver keep(s.ob);
  double z = s.ob->fTZ;
  double r = 0;
  bool found = search(r);
  if (found) {
    dateTime = r + z / 24;
    bearing = s.fMoonB;
  }
  s.ob->setRec(keep.rec);
  s.sun();
  s.Moon();
  return found;
}
}  // namespace

bool Tsun::NextMoonRiseDT(double& dateTime, double& bearing) {
  return nextMoonEvent(*this, dateTime, bearing, [this](double& r) {
    if (!dtRefined(ob->getDT(), 3000.0 / 86400, kHorizonDT, true, crossUp, r)) return false;
    // only a crossing seen counts: a moon already up at the start is no rise
    double before = elevationAt(r - kFinestDT * 10, true);
    double at = elevationAt(r, true);
    return before < kHorizonDT && at >= kHorizonDT;
  });
}

bool Tsun::NextMoonSetDT(double& dateTime, double& bearing) {
  return nextMoonEvent(*this, dateTime, bearing, [this](double& r) {
    if (!dtRefined(ob->getDT(), 3000.0 / 86400, kHorizonDT, true, crossDown, r)) return false;
    elevationAt(r, true);
    return true;
  });
}

// ---------------------------------------------------------------- next or last crossing

bool Tsun::GetHorizonEvent(bool next, const std::string& planet, bool& rise, double& hours, int32_t& year,
                           int32_t& month, int32_t& day) {
  if (!ob) return false;
  KeepObserver keep(ob);
  const observerRec start = keep.rec;
  bool known = true;
  auto above = [&](double gmt) {
    observerRec r = start;
    r.gmt = gmt;
    ob->setRec(r);
    if (!planet.empty()) {
      double e = 0, b = 0;
      known = NamedPlanet(planet, e, b) != 0;
      return e > 0;
    }
    Moon();
    return fMoonE > 0;
  };
  double t = start.gmt;
  bool state = above(t);
  if (!known) return false;
  rise = !state;
  double step = next ? 1 : -1;
  bool expected = !state;
  double travelled = 0;
  bool found = true;
  while (std::fabs(step) >= 0.0016666666666666668) {
    t += step;
    travelled += std::fabs(step);
    // a body that stays on one side of the horizon has no crossing to find
    if (travelled > kSearchDays * 24 + 2) {
      found = false;
      break;
    }
    if (above(t) == expected) {
      step /= -10;
      expected = !expected;
    }
  }
  ob->setRec(start);
  if (!found) return false;
  year = start.year;
  month = start.month;
  day = start.day;
  double days = std::floor(t / 24);
  if (days != 0) {
    Tobserver::addDays(days, day, month, year);
    t -= days * 24;
  }
  hours = t;
  return true;
}

bool Tsun::GetNextMoonRiseSet(int32_t& day, int32_t& month, bool& rise, double& hours, int32_t& year) {
  return GetHorizonEvent(true, "", rise, hours, year, month, day);
}

bool Tsun::GetLastMoonRiseSet(int32_t& day, int32_t& month, bool& rise, double& hours, int32_t& year) {
  bool ok = GetHorizonEvent(false, "", rise, hours, year, month, day);
  rise = !rise;
  return ok;
}

// ---------------------------------------------------------------- seasons

double Tsun::doEquinox(int32_t year, int32_t month, double targetRA) {
  if (!ob) return 0;
  KeepObserver keep(ob);
  observerRec r = keep.rec;
  r.year = year;
  r.month = month;
  r.day = 15;
  r.gmt = 0;
  ob->setRec(r);
  auto ra = [&]() {
    double a = 0, d = 0;
    GetRADEC(a, d, 0, GetGamma(eg, wg, kEcc));
    if (month == 3 && a > M_PI) a -= kTwoPi;
    return a;
  };
  double jd = ob->getJDate();
  bool side = targetRA > ra();
  double step = 1;
  // the sun's right ascension always crosses within the month; the cap only guards odd input
  for (int n = 0; n < 1000 && std::fabs(step) >= 1e-6; ++n) {
    jd += step;
    ob->setJday(jd);
    if ((targetRA > ra()) != side) {
      step /= -10;
      side = !side;
    }
  }
  return Tobserver::DateTimeFromJulian(jd);
}

double Tsun::vernalEquinox(int32_t year) { return doEquinox(year, 3, 0); }
double Tsun::summerSolstice(int32_t year) { return doEquinox(year, 6, M_PI / 2); }
double Tsun::autumnalEquinox(int32_t year) { return doEquinox(year, 9, M_PI); }
double Tsun::winterSolstice(int32_t year) { return doEquinox(year, 12, 3 * M_PI / 2); }

// ---------------------------------------------------------------- refraction and bearings

double Tsun::Refraction(double elevation) {
  return 1.02 / std::tan((elevation + 10.3 / (elevation + 5.11)) * kDeg) / 60 * 34 / 32;
}

double Tsun::riseSet(double declination, double& riseBearing, double& setBearing) {
  double phi = ob ? ob->flat : 0;
  double d = declination;
  double c = std::acos(std::sin(d) / std::cos(phi));
  riseBearing = c / kDeg;
  setBearing = 360 - c / kDeg;
  double H = std::acos(-std::sin(phi) * std::cos(phi) * std::cos(c) / (std::cos(d) * std::cos(phi)));
  if (std::sin(c) > 0) H = kTwoPi - H;
  return H;
}
