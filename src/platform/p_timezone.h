// Time zones from the IANA database, named by their Windows names through Qt's table
// ("GMT Standard Time" is Europe/London).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A yearly transition as Windows keeps it: in month, the week-th (5: last) weekday
// (0 Sunday) at hour:minute of local time before the change.
struct TzoneRule {
  int month = 0, week = 0, weekday = 0, hour = 0, minute = 0;
};

struct TzoneYear {
  int32_t bias = 0;            // minutes: universal = local + bias (standard time)
  int32_t daylightBias = 0;    // added in daylight time (−60 for one hour ahead)
  TzoneRule standardDate;      // back to standard time; month 0 without daylight time
  TzoneRule daylightDate;      // into daylight time
  std::string display;         // "(UTC+00:00) London" style
};

// The Windows names of the zones the database knows, in Qt's order.
std::vector<std::string> windowsZoneNames();
// The IANA zone of a Windows name; empty when unknown.
std::string ianaZoneOfWindowsName(const std::string& windowsName);
// The zone's offsets and yearly rules as they stand in the given year; false when the
// database does not have the zone.
bool zoneYear(const std::string& iana, int year, TzoneYear& out);
// The zone's offset from universal time at a universal instant (seconds since 1970),
// and whether that is daylight time; false when the database does not have the zone.
bool zoneOffsetAt(const std::string& iana, int64_t utcSeconds, int32_t& offsetSeconds, bool& daylight);
// The universal instant of a local wall time (seconds since 1970 as if it were universal)
// in the zone; a time in the gap of a spring change is taken an hour on.
bool zoneUtcOfLocal(const std::string& iana, int64_t localSeconds, int64_t& utcSeconds);
// The computer's own zone: its IANA id, its Windows name and its daylight-time name.
std::string systemZoneIana();
std::string systemZoneWindowsName();
std::string systemZoneDaylightName();
