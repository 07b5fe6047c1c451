/*
 * Translates between Windows zone names and IANA ids and derives offsets and yearly change rules,
 * all through QTimeZone. The functions that take an IANA id build their zone anew through zoneOf
 * and return false, with their outputs untouched, when the database lacks it. Only the list of
 * Windows names is kept between calls.
 */
#include "platform/p_timezone.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {
QTimeZone zoneOf(const std::string& iana) {
  if (iana.empty()) return QTimeZone();
  return QTimeZone(QByteArray::fromStdString(iana));
}

// the rule of a transition at local wall time before it
TzoneRule ruleOf(const QDateTime& atUtc, int offsetBeforeSeconds) {
  // Shifting the UTC instant by the old offset makes its date and time fields read as the wall
  // clock. London's autumn change at 01:00 UTC, with 3600 before it, gives 02:00.
  QDateTime local = atUtc.toUTC().addSecs(offsetBeforeSeconds);
  QDate d = local.date();
  TzoneRule r;
  r.month = d.month();
  // Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0.
  r.weekday = d.dayOfWeek() % 7;
  r.week = (d.day() - 1) / 7 + 1;
  // In a 31-day month day 25 counts as week 4 above but becomes 5, while day 24 stays 4.
  if (d.day() + 7 > d.daysInMonth()) r.week = 5;     // the last of its weekday in the month
  r.hour = local.time().hour();
  r.minute = local.time().minute();
  return r;
}
}  // namespace

std::vector<std::string> windowsZoneNames() {
  std::vector<std::string> out;
  // every Windows name Qt's table maps to a zone the database has
  static const QList<QByteArray> windowsIds = [] {
    QList<QByteArray> l;
    for (const QByteArray& iana : QTimeZone::availableTimeZoneIds()) {
      QByteArray w = QTimeZone::ianaIdToWindowsId(iana);
      // Several IANA ids share one Windows name, so repeats are dropped.
      if (!w.isEmpty() && !l.contains(w)) l.append(w);
    }
    return l;
  }();
  for (const QByteArray& w : windowsIds) out.push_back(w.toStdString());
  return out;
}

std::string ianaZoneOfWindowsName(const std::string& windowsName) {
  QByteArray w = QByteArray::fromStdString(windowsName);
  QByteArray id = QTimeZone::windowsIdToDefaultIanaId(w);
  if (!id.isEmpty() && QTimeZone(id).isValid()) return id.toStdString();
  // the table may name a zone by an older alias that this database has dropped
  for (const QByteArray& other : QTimeZone::windowsIdToIanaIds(w))
    if (QTimeZone(other).isValid()) return other.toStdString();
  // Empty for a name the table lacks, else a default id that zoneOf will find invalid.
  return id.toStdString();
}

bool zoneYear(const std::string& iana, int year, TzoneYear& out) {
  QTimeZone z = zoneOf(iana);
  if (!z.isValid()) return false;
  out = TzoneYear();
  QDateTime mid(QDate(year, 1, 15), QTime(12, 0), Qt::UTC);
  // Leaves daylight time out, so a southern zone in its January summer still gives its standard
  // offset.
  int standard = z.standardTimeOffset(mid);
  out.bias = -standard / 60;
  QDateTime start(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
  QDateTime end(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
  for (const QTimeZone::OffsetData& t : z.transitions(start, end)) {
    // One second earlier the old offset still holds.
    int before = z.offsetFromUtc(t.atUtc.addSecs(-1));
    if (t.daylightTimeOffset > 0) {
      out.daylightDate = ruleOf(t.atUtc, before);
      out.daylightBias = -t.daylightTimeOffset / 60;
    } else {
      out.standardDate = ruleOf(t.atUtc, before);
    }
  }
  if (out.daylightDate.month == 0 || out.standardDate.month == 0) {
    // no daylight time this year (or only a change of the standard offset)
    out.daylightDate = out.standardDate = TzoneRule();
    out.daylightBias = 0;
  }
  // Only the part up to the first slash is cut: America/Argentina/Salta shows as Argentina/Salta.
  out.display = z.displayName(QTimeZone::StandardTime, QTimeZone::OffsetName).toStdString() + " " +
                iana.substr(iana.find('/') == std::string::npos ? 0 : iana.find('/') + 1);
  return true;
}

bool zoneOffsetAt(const std::string& iana, int64_t utcSeconds, int32_t& offsetSeconds, bool& daylight) {
  QTimeZone z = zoneOf(iana);
  if (!z.isValid()) return false;
  QDateTime t = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
  offsetSeconds = z.offsetFromUtc(t);
  daylight = z.isDaylightTime(t);
  return true;
}

bool zoneUtcOfLocal(const std::string& iana, int64_t localSeconds, int64_t& utcSeconds) {
  QTimeZone z = zoneOf(iana);
  if (!z.isValid()) return false;
  // UTC here only splits the seconds into date and time, which the next line reads again as wall
  // time in the zone.
  QDateTime wall = QDateTime::fromSecsSinceEpoch(localSeconds, Qt::UTC);
  QDateTime local(wall.date(), wall.time(), z);
  utcSeconds = local.toSecsSinceEpoch();
  return true;
}

std::string systemZoneIana() { return QTimeZone::systemTimeZoneId().toStdString(); }

std::string systemZoneWindowsName() {
  return QTimeZone::ianaIdToWindowsId(QTimeZone::systemTimeZoneId()).toStdString();
}

std::string systemZoneDaylightName() {
  QTimeZone z = QTimeZone::systemTimeZone();
  // True for a zone that had daylight time in any year, not just this one.
  if (!z.isValid() || !z.hasDaylightTime()) return std::string();
  return z.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, QLocale(QLocale::English)).toStdString();
}
