// Time zones by Windows name over the IANA database, the seasons and the zodiac.
#include "platform/p_strings.h"
#include "platform/p_timezone.h"
#include "services/r_date.h"

#include <cmath>
#include <vector>

struct TdateZones {
  TStringList names;
  std::vector<std::unique_ptr<Ttz>> records;
  std::string tzname, tzdayname;
  int year = 0;
  TStringList zodiacNames;
  std::vector<Tzodiac> signs;
};

namespace {
const char* const fallbackZone = "GMT Standard Time";

SYSTEMTIME ruleTime(const TzoneRule& r) {
  SYSTEMTIME s;
  s.wMonth = static_cast<uint16_t>(r.month);
  s.wDayOfWeek = static_cast<uint16_t>(r.weekday);
  s.wDay = static_cast<uint16_t>(r.week);
  s.wHour = static_cast<uint16_t>(r.hour);
  s.wMinute = static_cast<uint16_t>(r.minute);
  return s;
}

int64_t secondsOf(double dt) { return std::llround((dt - 25569.0) * 86400.0); }
double dateTimeOf(int64_t secs) { return static_cast<double>(secs) / 86400.0 + 25569.0; }

// Adds a Windows zone with its record of this year's rules; false (nothing added) when the
// table or the database does not know it.
bool addZone(TdateZones& z, const std::string& name, int year) {
  auto rec = std::make_unique<Ttz>();
  rec->iana = ianaZoneOfWindowsName(name);
  TzoneYear y;
  if (rec->iana.empty() || !zoneYear(rec->iana, year, y)) return false;
  rec->tzi.Bias = y.bias;
  rec->tzi.DaylightBias = y.daylightBias;
  rec->tzi.StandardDate = ruleTime(y.standardDate);
  rec->tzi.DaylightDate = ruleTime(y.daylightDate);
  rec->zone = y.display;
  rec->index = z.names.count();
  z.names.add(name, rec.get());
  z.records.push_back(std::move(rec));
  return true;
}
}  // namespace

TdateZones& TdateMan::zones() {
  if (zones_) return *zones_;
  zones_ = std::make_shared<TdateZones>();
  TdateZones& z = *zones_;
  z.year = getyear();
  for (const std::string& name : windowsZoneNames()) addZone(z, name, z.year);
  if (z.names.indexOf(fallbackZone) < 0) {
    // without a zone database the fallback zone still exists, as plain GMT
    auto rec = std::make_unique<Ttz>();
    rec->zone = "(UTC) Greenwich Mean Time";
    rec->index = z.names.count();
    z.names.add(fallbackZone, rec.get());
    z.records.push_back(std::move(rec));
  }
  z.tzname = systemZoneWindowsName();
  if (!z.tzname.empty()) {
    z.tzdayname = systemZoneDaylightName();
    if (z.tzdayname == "GMT Daylight Time") z.tzdayname = "British Summer Time";
  }
  return z;
}

TStringList& TdateMan::TimeZones() { return zones().names; }
const std::string& TdateMan::TimeZone() { return zones().tzname; }
const std::string& TdateMan::DaylightName() { return zones().tzdayname; }

namespace {
// the zone of a name, without regard to case; the fallback zone for others; none when the
// database lacks it
const Ttz* findZone(TdateZones& z, const std::string& windowsname) {
  TStringList& names = z.names;
  int i = names.indexOf(windowsname);
  // a name the database lists under another zone's name is looked up on first use
  if (i < 0 && addZone(z, windowsname, z.year)) i = names.count() - 1;
  if (i < 0) i = names.indexOf(fallbackZone);
  return i < 0 ? nullptr : static_cast<const Ttz*>(names.objects(i));
}

// seconds east of universal time at a universal date-time; 0 (GMT) without the zone
int32_t offsetAt(const Ttz* z, double gmtDt, bool* daylight = nullptr) {
  int32_t offset = 0;
  bool dst = false;
  if (!z || z->iana.empty() || !zoneOffsetAt(z->iana, secondsOf(gmtDt), offset, dst)) offset = 0, dst = false;
  if (daylight) *daylight = dst;
  return offset;
}
}  // namespace

double TdateMan::localtimeFromName(const std::string& windowsname, double gmtDt) {
  return gmtDt + offsetAt(findZone(zones(), windowsname), gmtDt) / 86400.0;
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
  const Ttz* z = index >= 0 && index < names.count() ? static_cast<const Ttz*>(names.objects(index)) : nullptr;
  double dt = SysTimeToDateTime(sys) + sys.wMilliseconds / 86400000.0;
  return dt + offsetAt(z, dt) / 86400.0;
}

double TdateMan::GMTfromLocalTime(const std::string& windowsname, double localDT) {
  const Ttz* z = findZone(zones(), windowsname);
  int64_t local = static_cast<int64_t>(std::floor((localDT - 25569.0) * 86400.0 + 1e-6));
  int64_t utc = local;
  if (!z || z->iana.empty() || !zoneUtcOfLocal(z->iana, local, utc)) utc = local;
  return dateTimeOf(utc);
}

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
  DecodeDateTime(dt);
  return dt;
}

bool TdateMan::isDaylightSaving(const std::string& windowsname) { return isDaylightSaving(windowsname, getgmtDt()); }

bool TdateMan::isDaylightSaving(const std::string& windowsname, double gmt) {
  double hours = 0;
  return isDaylightSaving(windowsname, gmt, hours);
}

bool TdateMan::isDaylightSaving(const std::string& windowsname, double gmt, double& timeDiffHrs) {
  const Ttz* z = findZone(zones(), windowsname);
  double local = gmt + offsetAt(z, gmt) / 86400.0;
  int d = static_cast<int>(std::lround((local - gmt) * 1440.0));
  TIME_ZONE_INFORMATION tzi = z ? z->tzi : TIME_ZONE_INFORMATION();
  lastDaylightBias = tzi.DaylightBias;
  timeDiffHrs = d / 60.0;
  return tzi.Bias + tzi.DaylightBias == -d;
}

TIME_ZONE_INFORMATION TdateMan::getTzi(const std::string& value) {
  const Ttz* z = findZone(zones(), value);
  return z ? z->tzi : TIME_ZONE_INFORMATION();
}

// ---------------------------------------------------------------- seasons and the zodiac

namespace {
constexpr double tropicalYear = 365.2437;
}
double TdateMan::springEquiox(int year) { return 2455276.230555 + (year - 2010) * tropicalYear; }
double TdateMan::summerSolstice(int year) { return 2455368.977777 + (year - 2010) * tropicalYear; }
double TdateMan::autumnEquiox(int year) { return 2455462.63125 + (year - 2010) * tropicalYear; }
double TdateMan::winterSolstice(int year) { return 2455552.484722 + (year - 2010) * tropicalYear; }

TStringList& TdateMan::zodiacs() {
  TdateZones& z = zones();
  if (z.signs.empty()) {
    z.signs = {{"Aries", 94, 3, 21, 4, 19},        {"Taurus", 95, 4, 20, 5, 20},  {"Gemini", 96, 5, 21, 6, 20},
               {"Cancer", 97, 6, 21, 7, 22},       {"Leo", 98, 7, 23, 8, 22},     {"Virgo", 99, 8, 23, 9, 22},
               {"Libra", 100, 9, 23, 10, 23},      {"Scorpio", 101, 10, 24, 11, 21},
               {"Sagittarius", 102, 11, 22, 12, 21}, {"Capricorn", 103, 12, 22, 1, 19},
               {"Aquarius", 104, 1, 20, 2, 18},    {"Pisces", 105, 2, 19, 3, 20}};
    for (Tzodiac& s : z.signs) z.zodiacNames.add(s.name, &s);
  }
  return z.zodiacNames;
}

const Tzodiac& TdateMan::getZodiac(int index) {
  zodiacs();
  while (index < 0) index += 12;
  return zones().signs[static_cast<size_t>(index % 12)];
}

int TdateMan::ZodiacFromDate(int month, int day) {
  zodiacs();
  const auto& signs = zones().signs;
  for (size_t i = 0; i < signs.size(); ++i) {
    const Tzodiac& s = signs[i];
    if ((month == s.startmonth && day >= s.startday) || (month == s.endmonth && day <= s.endday))
      return static_cast<int>(i);
  }
  return -1;
}
