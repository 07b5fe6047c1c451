// Time zones by Windows name over the IANA database, the seasons and the zodiac.
#include "platform/p_strings.h"
#include "platform/p_timezone.h"
#include "services/r_date.h"

#include <cmath>
#include <vector>

namespace {
const char* const fallbackZone = "GMT Standard Time";

// The year is left at 0, which marks the transition as a yearly rule. wDay then holds the week of
// the month, not a calendar day.
SYSTEMTIME ruleTime(const TzoneRule& r) {
  SYSTEMTIME s;
  s.wMonth = static_cast<uint16_t>(r.month);
  s.wDayOfWeek = static_cast<uint16_t>(r.weekday);
  s.wDay = static_cast<uint16_t>(r.week);
  s.wHour = static_cast<uint16_t>(r.hour);
  s.wMinute = static_cast<uint16_t>(r.minute);
  return s;
}

// 25569 is the date-time value of 1 January 1970, so this gives Unix seconds, rounded to the
// nearest: 25569.5 becomes 43200. dateTimeOf is the inverse.
int64_t secondsOf(double dt) { return std::llround((dt - 25569.0) * 86400.0); }
double dateTimeOf(int64_t secs) { return static_cast<double>(secs) / 86400.0 + 25569.0; }

// A Windows zone with its record of this year's rules; none when the database lacks it.
std::unique_ptr<Ttz> zoneRecord(const std::string& name, int year) {
  // The index stays 0 here; the caller sets it when it puts the record in the list.
  auto rec = std::make_unique<Ttz>();
  rec->iana = ianaZoneOfWindowsName(name);
  TzoneYear y;
  if (rec->iana.empty() || !zoneYear(rec->iana, year, y)) return nullptr;
  rec->tzi.Bias = y.bias;
  rec->tzi.DaylightBias = y.daylightBias;
  rec->tzi.StandardDate = ruleTime(y.standardDate);
  rec->tzi.DaylightDate = ruleTime(y.daylightDate);
  rec->zone = y.display;
  return rec;
}
}  // namespace

// Ownership is split: the string list carries bare pointers, while zoneRecords owns the records.
// Each pointer is taken before the move, and it stays good because moving a unique_ptr leaves the
// record where it is.
void TdateMan::readZones() {
  ftimezones = std::make_unique<TStringList>();
  int year = getyear();
  for (const std::string& name : windowsZoneNames()) {
    std::unique_ptr<Ttz> rec = zoneRecord(name, year);
    if (!rec) continue;
    rec->index = ftimezones->count();
    ftimezones->add(name, rec.get());
    zoneRecords.push_back(std::move(rec));
  }
  if (ftimezones->indexOf(fallbackZone) < 0) {
    // without a zone database the fallback zone still exists, as plain GMT
    auto rec = std::make_unique<Ttz>();
    // The iana field stays empty, and that is what makes offsetAt and GMTfromLocalTime apply no
    // offset for this record.
    rec->zone = "(UTC) Greenwich Mean Time";
    rec->index = ftimezones->count();
    ftimezones->add(fallbackZone, rec.get());
    zoneRecords.push_back(std::move(rec));
  }
  fTZname = systemZoneWindowsName();
  if (!fTZname.empty()) {
    fTZdayname = systemZoneDaylightName();
    if (fTZdayname == "GMT Daylight Time") fTZdayname = "British Summer Time";
  }
}

// The zone of a name, without regard to case; the fallback zone for others; none when the
// database lacks it. The list comes from the platform's table of Windows names, which knows
// some zones only under an alias the zone database has dropped (India Standard Time is one):
// a name the list lacks but the database can place is added to the list when first asked.
const Ttz* TdateMan::findZone(const std::string& windowsname) {
  TStringList& names = *ftimezones;
  int i = names.indexOf(windowsname);
  if (i < 0) {
    // A name added here makes the list longer, but pointers returned earlier stay valid, since
    // growing zoneRecords moves only the owning pointers. Setting i along with the index also
    // keeps the fallback lookup below from running.
    if (std::unique_ptr<Ttz> rec = zoneRecord(windowsname, getyear())) {
      rec->index = i = names.count();
      names.add(windowsname, rec.get());
      zoneRecords.push_back(std::move(rec));
    }
  }
  if (i < 0) i = names.indexOf(fallbackZone);
  return i < 0 ? nullptr : static_cast<const Ttz*>(names.objects(i));
}

namespace {
// seconds east of universal time at a universal date-time; 0 (GMT) without the zone
int32_t offsetAt(const Ttz* z, double gmtDt, bool* daylight = nullptr) {
  int32_t offset = 0;
  bool dst = false;
  // Both values are reset on failure, so nothing a failed lookup may have written gets through.
  if (!z || z->iana.empty() || !zoneOffsetAt(z->iana, secondsOf(gmtDt), offset, dst)) offset = 0, dst = false;
  if (daylight) *daylight = dst;
  return offset;
}
}  // namespace

double TdateMan::localtimeFromName(const std::string& windowsname, double gmtDt) {
  return gmtDt + offsetAt(findZone(windowsname), gmtDt) / 86400.0;
}

double TdateMan::localtimeFromName(const std::string& windowsname, const SYSTEMTIME& sys) {
  double dt = SysTimeToDateTime(sys) + sys.wMilliseconds / 86400000.0;
  return localtimeFromName(windowsname, dt);
}

double TdateMan::localtimeFromNameJD(const std::string& windowsname, double gmtJ) {
  return localtimeFromName(windowsname, DateTimeFromJulian(gmtJ));
}

double TdateMan::LocalTimeFromIndex(int index, const SYSTEMTIME& sys) {
  TStringList& names = TimeZones();
  // An index outside the list gives a null zone and so no offset; the fallback zone is not looked
  // up by name.
  const Ttz* z = index >= 0 && index < names.count() ? static_cast<const Ttz*>(names.objects(index)) : nullptr;
  double dt = SysTimeToDateTime(sys) + sys.wMilliseconds / 86400000.0;
  return dt + offsetAt(z, dt) / 86400.0;
}

double TdateMan::GMTfromLocalTime(const std::string& windowsname, double localDT) {
  const Ttz* z = findZone(windowsname);
  // The time is cut down to whole seconds, not rounded as in secondsOf: 59.7 seconds gives 59. The
  // added millionth keeps a whole second that floating point stored slightly low, such as
  // 59.9999995, from dropping to 59.
  int64_t local = static_cast<int64_t>(std::floor((localDT - 25569.0) * 86400.0 + 1e-6));
  int64_t utc = local;
  // When the conversion fails, the local time is taken as universal time, still without its
  // fraction of a second.
  if (!z || z->iana.empty() || !zoneUtcOfLocal(z->iana, local, utc)) utc = local;
  return dateTimeOf(utc);
}

// This asks the database directly for the computer's own zone, so neither the zone list nor its
// fallback plays a part.
double TdateMan::LocalTimeFromGMT(double gmtDT) {
  int64_t secs = static_cast<int64_t>(std::floor((gmtDT - 25569.0) * 86400.0 + 1e-6));
  int32_t offset = 0;
  bool dst = false;
  std::string iana = systemZoneIana();
  if (iana.empty() || !zoneOffsetAt(iana, secs, offset, dst)) offset = 0;
  return dateTimeOf(secs + offset);
}

double TdateMan::SysTimeToLocalTime(const SYSTEMTIME& sys) { return LocalTimeFromGMT(SysTimeToDateTime(sys)); }

double TdateMan::getLocalTime() {
  double dt = LocalTimeFromGMT(getgmtDt());
  // The decode is made for its side effect: the working date and time fields end up holding local
  // time, not the universal time read from the clock just before.
  DecodeDateTime(dt);
  return dt;
}

bool TdateMan::isDaylightSaving(const std::string& windowsname) { return isDaylightSaving(windowsname, getgmtDt()); }

bool TdateMan::isDaylightSaving(const std::string& windowsname, double gmt) {
  double hours = 0;
  return isDaylightSaving(windowsname, gmt, hours);
}

bool TdateMan::isDaylightSaving(const std::string& windowsname, double gmt, double& timeDiffHrs) {
  const Ttz* z = findZone(windowsname);
  double local = gmt + offsetAt(z, gmt) / 86400.0;
  // Minutes east of universal time, rounded because subtracting two large day values leaves a tiny
  // error. A zone 19800 seconds ahead gives 330, and timeDiffHrs becomes 5.5: the whole offset,
  // not just the daylight part.
  int d = static_cast<int>(std::lround((local - gmt) * 1440.0));
  TIME_ZONE_INFORMATION tzi = z ? z->tzi : TIME_ZONE_INFORMATION();
  // Each call overwrites this member, so it reflects the zone asked about last.
  lastDaylightBias = tzi.DaylightBias;
  timeDiffHrs = d / 60.0;
  return tzi.Bias + tzi.DaylightBias == -d;
}

TIME_ZONE_INFORMATION TdateMan::getTzi(const std::string& value) {
  const Ttz* z = findZone(value);
  return z ? z->tzi : TIME_ZONE_INFORMATION();
}

// ---------------------------------------------------------------- seasons and the zodiac

namespace {
constexpr double tropicalYear = 365.2437;
}
// Each season is a fixed Julian day in 2010 moved by whole mean years, so it is an approximation.
// For 2011 this gives 2455276.230555 + 365.2437 = 2455641.474255; earlier years subtract.
double TdateMan::springEquiox(int year) { return 2455276.230555 + (year - 2010) * tropicalYear; }
double TdateMan::summerSolstice(int year) { return 2455368.977777 + (year - 2010) * tropicalYear; }
double TdateMan::autumnEquiox(int year) { return 2455462.63125 + (year - 2010) * tropicalYear; }
double TdateMan::winterSolstice(int year) { return 2455552.484722 + (year - 2010) * tropicalYear; }

void TdateMan::makeZodiac() {
  // The ranges include both end days and cover the year without gaps or overlaps, each sign
  // starting the day after the one before ends. Each touches exactly two neighbouring months,
  // which ZodiacFromDate relies on.
  signs = {{"Aries", 94, 3, 21, 4, 19},        {"Taurus", 95, 4, 20, 5, 20},  {"Gemini", 96, 5, 21, 6, 20},
           {"Cancer", 97, 6, 21, 7, 22},       {"Leo", 98, 7, 23, 8, 22},     {"Virgo", 99, 8, 23, 9, 22},
           {"Libra", 100, 9, 23, 10, 23},      {"Scorpio", 101, 10, 24, 11, 21},
           {"Sagittarius", 102, 11, 22, 12, 21}, {"Capricorn", 103, 12, 22, 1, 19},
           {"Aquarius", 104, 1, 20, 2, 18},    {"Pisces", 105, 2, 19, 3, 20}};
  fzodiac = std::make_unique<TStringList>();
  // The list points into the signs vector, so the loop must go by reference, and signs must not be
  // resized afterwards.
  for (Tzodiac& sign : signs) fzodiac->add(sign.name, &sign);
}

const Tzodiac& TdateMan::getZodiac(int index) {
  while (index < 0) index += 12;
  // The index wraps round the circle: 12 is Aries again and -1 becomes 11, Pisces. makeZodiac must
  // have filled signs first.
  return signs[static_cast<size_t>(index % 12)];
}

// Testing the start and end months separately lets Capricorn span the new year: 5 January matches
// its end month with 5 <= 19. A month outside 1 to 12 gives -1, but the day is not checked, so day
// 40 of March still gives Aries.
int TdateMan::ZodiacFromDate(int month, int day) {
  for (size_t i = 0; i < signs.size(); ++i) {
    const Tzodiac& s = signs[i];
    if ((month == s.startmonth && day >= s.startday) || (month == s.endmonth && day <= s.endday))
      return static_cast<int>(i);
  }
  return -1;
}
