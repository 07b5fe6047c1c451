// The selector's projection as a MapInfo CoordSys clause, and back.
#include "coords/r_ll.h"

#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_tm.h"
#include "coords/r_ll_world.h"
#include "platform/p_strings.h"
#include "services/r_base.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string U = "\"m\"";

// numbers in the user's number format; without the program object there is none, and "." stands
std::string num(double v) { return os ? os->DoubleToString(10, v) : Tos::DoubleToStringUK(10, v); }

// the datum's MapInfo number, 0 for a datum without one
int32_t mifOf(const Tdatum* d) { return d ? d->mifcode : 0; }

// comma-separated fields, blanks around each dropped (published clauses write ", ")
std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    out.push_back(trimBlanks(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

}  // namespace

std::string TlatLong::getMIF() {
  const int32_t c = fcode;
  std::string body;
  if (c == 0) {
    body = "Earth Projection 8,79," + U + ",-2,49,0.9996012717,400000,-100000";
  } else if ((c >= 1 && c <= 60) || (c >= 201 && c <= 260)) {
    const int32_t zone = c > 200 ? c - 200 : c;
    body = "Earth Projection 8," + std::to_string(mifOf(utm ? utm->fdatum : nullptr)) + "," + U + "," +
           std::to_string(6 * zone - 183) + ",0,0.9996,500000," + (c > 200 ? "10000000" : "0");
  } else if (c == 61 && tm) {
    body = "Earth projection 8," + std::to_string(mifOf(tm->fdatum)) + "," + U + "," + num(tm->flong0) + "," +
           num(tm->flat0) + "," + num(tm->F0) + "," + num(tm->e0) + "," + num(tm->n0);
  } else if (c == 62 && lc) {
    body = "Earth projection 3," + std::to_string(mifOf(lc->fdatum)) + "," + U + "," + num(lc->reflongitude()) +
           "," + num(lc->reflatitude()) + "," + num(lc->ParallelSouth()) + "," + num(lc->ParallelNorth()) + "," +
           num(lc->refeasting) + "," + num(lc->refnorthing);
  } else if (c == 66) {
    body = "Earth Projection 8,42," + U + ",-8,53.5,1.000035,200000,250000";
  } else if (c == 67) {
    body = "Earth Projection 8,33," + U + ",-8,53.5,0.999820,600000,750000";
  } else if (c == 100) {
    body = "Earth projection 1," + std::to_string(mifOf(raw ? raw->fdatum : nullptr));
  } else if (c == 101) {
    body = "Earth projection 1,104";
  } else if (c >= 347 && c <= 358) {
    body = "Earth Projection 8,13," + U + "," + std::to_string(6 * (c - 347) + 99) + ",0,0.9996,500000,10000000";
  } else if (c >= 447 && c <= 458) {
    body = "Earth Projection 8,33," + U + "," + std::to_string(6 * (c - 447) + 99) + ",0,0.9996,500000,10000000";
  } else if (c >= 542 && c <= 550) {
    // the conic zones on RGF93, which clauses name by the GRS 80 datum number, written as the
    // conics they are
    const int zone = c - 500;
    body = "Earth Projection 3,33," + U + ",3," + num(zone) + "," + num(zone - 0.75) + "," + num(zone + 0.75) +
           ",1700000," + num(zone * 1000000.0 - 40800000.0);
  } else {
    body = "NonEarth Units " + U;
  }
  return "CoordSys " + body;
}

bool TlatLong::setMIF(const std::string& text) {
  std::string s = trimBlanks(text);
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // "coordsys " and then "earth projection " are passed over by their lengths
  if (s.rfind("coordsys", 0) == 0) s = s.size() > 9 ? s.substr(9) : std::string();
  if (s.rfind("nonearth", 0) == 0) {
    setcode(99);
    return true;
  }
  s = s.size() > 17 ? s.substr(17) : std::string();
  const std::vector<std::string> f = fields(s);
  // missing or unreadable numbers read as 0
  auto value = [&](size_t i) { return i < f.size() ? strToDoubleDot(f[i]) : 0.0; };
  const int32_t p = Tos::StrToInt(f[0]);
  const int32_t d = f.size() > 1 ? Tos::StrToInt(f[1]) : 0;
  auto select = [&](int32_t code) {
    setcode(code);
    return true;
  };
  if (p == 79) return select(0);
  if (p == 42) return select(66);
  Tdatum* datum = datums ? datums->findMif(d) : nullptr;
  if (p == 1) {
    if (d == 104) return select(101);
    if (!datum) return false;
    select(100);
    raw->fdatum = datum;
    return true;
  }
  if (p == 3) {
    if (!datum) return false;
    select(62);
    lc->setreflong(value(3));
    lc->setreflat(value(4));
    lc->setps(value(5));
    lc->setpn(value(6));
    lc->refeasting = value(7);
    lc->refnorthing = value(8);
    lc->fdatum = datum;
    return true;
  }
  if (p != 8) return false;
  const double lon = value(3), lat = value(4), scale = value(5);
  const double fe = f.size() > 6 ? Tos::StrToDoubleUK(f[6]) : 0, fn = f.size() > 7 ? Tos::StrToDoubleUK(f[7]) : 0;
  // the national grids are told by their parameters, as they are written
  if (d == 79 && near(lon, -2) && near(lat, 49) && near(scale, 0.9996012717) && near(fe, 400000) && near(fn, -100000))
    return select(0);
  if (d == 42 && near(lon, -8) && near(lat, 53.5) && near(scale, 1.000035) && near(fe, 200000) && near(fn, 250000))
    return select(66);
  if (d == 33 && near(lon, -8) && near(lat, 53.5) && near(scale, 0.99982) && near(fe, 600000) && near(fn, 750000))
    return select(67);
  const bool utmLike = near(lat, 0) && near(scale, 0.9996) && near(fe, 500000);
  // only zones 1 to 60 are UTM codes: a meridian of -183 would otherwise select code 0, the
  // British National Grid, and one of 177 + 6 the free transverse Mercator without its numbers
  const double cz = (lon + 183) / 6;
  const bool wholeZone = std::fabs(cz - std::nearbyint(cz)) < 1e-9 && cz >= 1 && cz <= 60;
  if (!datum) return false;
  select(61);
  tm->setRefLong(lon);
  tm->setRefLat(lat);
  tm->F0 = scale;
  tm->e0 = fe;
  tm->n0 = fn;
  tm->setDatum(datum);
  if (utmLike && wholeZone && (near(fn, 0) || near(fn, 10000000))) {
    const int32_t zone = static_cast<int32_t>(std::nearbyint(cz));
    Tdatum* tmDatum = tm->fdatum;
    if (near(fn, 0)) {
      select(zone);
    } else {
      select(zone + 200);
      if (lon >= 99 && lon <= 165) {
        const int32_t z = static_cast<int32_t>(std::nearbyint((lon - 99) / 6));
        if (d == 13) select(347 + z);
        else if (d == 33) select(447 + z);
      }
    }
    utm->fdatum = tmDatum;
  }
  return true;
}
