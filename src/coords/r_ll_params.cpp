#include "coords/r_ll_params.h"

#include "coords/r_ll.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_env.h"
#include "coords/r_ll_epsg.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Numbers in definition texts are written and read with "." whatever the user's number
// format: the items are separated by commas, so a decimal comma would split a number in two.
std::string num(double v) { return doubleToStringDot(v, 10); }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// set while the projection manager builds its own reader, which reads the setting itself
bool managerStarting = false;

}  // namespace

int32_t definitionNameCode(const std::string& n, bool selectorNames) {
  struct Entry {
    const char* name;
    int32_t code;
  };
  // "custom projection" is read as well as written: a definition saved for code 999 reads back
  // to 999 rather than leaving the reader on the system it had before (a saved project would
  // otherwise reopen on the British National Grid)
  static const Entry entries[] = {
      {"uk national grid", 0},        {"irish national grid", 66},
      {"irish transverse mercator", 67}, {"australian national grid (1984)", 300},
      {"australian national grid (1994)", 400}, {"french conic", 500},
      {"utm", 1},                     {"transverse mercator", 61},
      {"lamberts conic", 62},         {"oblique stereographic", 68},
      {"mercator", 64},               {"web psuedo-mercator", 69},
      {"netherlands rd new", 70},     {"lat/long (wgs84)", 101},
      {"lat/long", 100},              {"azimuth equal area", 3007},
      {"orthographic", 65},           {"unspecified xy", 99},
      {"custom projection", 999},     {"france rgf93 / lambert-93", 500},
  };
  for (const auto& e : entries)
    if (n == e.name) return e.code;
  if (selectorNames) {
    if (n.rfind("type", 0) == 0) return 101;
  } else {
    if (n == "wgs84") return 101;
    if (n == "none") return -1;
  }
  return -2;   // not a name
}

TProjParams::TProjParams() {
  std::string def = llSetting("settings", "default projection", "UK National Grid");
  if (managerStarting && lowerText(def).rfind("epsg", 0) == 0) {
    // the manager's reader does not exist yet: keep the number, the rest stays the default
    std::string rest = def.substr(def.find(',') == std::string::npos ? def.size() : def.find(',') + 1);
    isdefined = true;
    epsgcode = static_cast<int32_t>(strToDoubleDot(rest));
    return;
  }
  setdef(def);
}

void TProjParams::assign(const TProjParams& o) {
  reflatitude = o.reflatitude;
  reflongitude = o.reflongitude;
  refeasting = o.refeasting;
  refnorthing = o.refnorthing;
  parallelNorth = o.parallelNorth;
  parallelSouth = o.parallelSouth;
  scaling = o.scaling;
  datumName = o.datumName;
  projection = o.projection;
  epsgcode = o.epsgcode;
}

const char* fixedProjectionName(int32_t code) {
  switch (code) {
    case 0: return "UK National Grid";
    case 66: return "Irish National Grid";
    case 67: return "Irish Transverse Mercator";
    case 69: return "Web Psuedo-Mercator";
    case 70: return "Netherlands RD New";
    case 99: return "Unspecified XY";
    case 101: return "Lat/Long (WGS84)";
    case 999: return "Custom projection";
    default: return nullptr;
  }
}

std::string TProjParams::getdef() const {
  if (epsgcode > 0) return "epsg," + std::to_string(epsgcode);
  const std::string D = ",datum=" + quoted(datumName);
  const std::string origin = "lat=" + num(reflatitude) + ",long=" + num(reflongitude) + ",easting=" + num(refeasting) +
                             ",northing=" + num(refnorthing);
  int32_t p = projection;
  if (const char* fixed = fixedProjectionName(p)) return fixed;
  switch (p) {
    case 61:
      return "Transverse Mercator," + origin + ",scaling=" + num(scaling) + D + (southPositive ? ",south positive=yes" : "");
    case 62: return "Lamberts Conic," + origin + ",south=" + num(parallelSouth) + ",north=" + num(parallelNorth) + D;
    case 64: return "Mercator,easting=" + num(refeasting) + ",northing=" + num(refnorthing) + D;
    case 65: return "Orthographic," + origin + D;
    case 68: return "Oblique Stereographic," + origin + ",scaling=" + num(scaling) + D;
    case 100: return "Lat/Long,datum=" + quoted(datumName);
    case 3007: return "Azimuth Equal Area," + origin;
    case -1: return "none";
    default: break;
  }
  if (p >= 1 && p <= 60) return "UTM,zone=N" + std::to_string(p) + D;
  if (p >= 201 && p <= 260) return "UTM,zone=S" + std::to_string(p % 200) + D;
  if (p >= 347 && p <= 358) return "Australian National Grid (1984),zone=" + std::to_string(p - 300);
  if (p >= 447 && p <= 458) return "Australian National Grid (1994),zone=" + std::to_string(p - 400);
  if (p >= 542 && p <= 550) return "French conic,zone=" + std::to_string(p - 500);
  // Lambert-93, the Australian grids before a zone is chosen and the systems known by their
  // EPSG number alone are written by name rather than as an empty text: an empty text reads
  // back as the British National Grid, so a record saved for one of them would come back as
  // another system
  if (p == 300) return "Australian National Grid (1984)";
  if (p == 400) return "Australian National Grid (1994)";
  if (p == 500) return "France RGF93 / Lambert-93";
  if (p >= 10000 && p <= 100000) return "EPSG:" + std::to_string(p - 10000);
  return "";
}

namespace {
bool codeNumber(double v) { return std::isfinite(v) && v >= 0 && v <= 2147483647.0; }
}  // namespace

bool definitionNumbersInRange(const std::string& text) {
  std::string rest = lowerText(text);
  const std::string name = nextDefinitionItem(rest);
  if (name == "epsg") return codeNumber(strToDoubleDot(rest));
  if (name.rfind("epsg:", 0) == 0) return codeNumber(strToDoubleDot(name.substr(5)));
  while (!rest.empty()) {
    const std::string item = nextDefinitionItem(rest);
    const size_t eq = item.find('=');
    if (eq == std::string::npos || item.compare(0, eq, "zone") != 0) continue;
    // a zone is read whole ("zone=5") or after its hemisphere letter ("zone=n31")
    const std::string value = item.substr(eq + 1);
    for (const std::string& number : {value, value.empty() ? value : value.substr(1)}) {
      const double v = strToDoubleDot(number);
      if (!std::isfinite(v) || std::fabs(v) > 1000) return false;
    }
  }
  return true;
}

void TProjParams::setdef(const std::string& text) {
  if (text.empty()) {
    projection = 0;
    isdefined = false;
    return;
  }
  if (!definitionNumbersInRange(text)) return;
  isdefined = true;
  std::string rest = lowerText(text);
  std::string name = nextDefinitionItem(rest);
  if (name == "epsg") {
    int32_t n = static_cast<int32_t>(strToDoubleDot(rest));
    // the manager is made when there is none yet, rather than followed as nil
    TprojMan* pm = ensureProjMan();
    if (pm && pm->epsg) pm->epsg->getPP(*this, n);
    return;
  }
  int32_t code = definitionNameCode(name, false);
  if (code != -2) projection = code;
  if (code == -2 && name.rfind("epsg:", 0) == 0) {
    // the name form written for codes 10000 and up reads back to the same code
    int32_t n = static_cast<int32_t>(strToDoubleDot(name.substr(5)));
    if (n > 0 && n <= 90000) projection = 10000 + n;
    return;
  }
  while (!rest.empty()) {
    std::string item = nextDefinitionItem(rest);
    size_t eq = item.find('=');
    std::string key = eq == std::string::npos ? item : item.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    auto number = [&] { return strToDoubleDot(value); };
    int32_t p = projection;
    if (p == 1) {
      // an empty zone value has no first character to read: it is passed over
      if (key == "zone" && !value.empty()) {
        int z = static_cast<int>(strToDoubleDot(value.substr(1)));
        projection = value[0] == 's' ? z + 200 : z;
      } else if (key == "datum") {
        datumName = value;
      }
    } else if (p == 61 || p == 62 || p == 64 || p == 65 || p == 68 || p == 3007) {
      bool origin = p != 64;
      if (origin && key == "lat") reflatitude = number();
      else if (origin && key == "long") reflongitude = number();
      else if (key == "easting") refeasting = number();
      else if (key == "northing") refnorthing = number();
      else if ((p == 61 || p == 68) && key == "scaling") scaling = number();
      else if (p == 61 && key == "south positive") southPositive = value == "yes";
      else if (p == 62 && key == "south") parallelSouth = number();
      else if (p == 62 && key == "north") parallelNorth = number();
      else if (key == "datum" && p != 65 && p != 3007) datumName = value;
    } else if (p == 69) {
      refeasting = 0;
      refnorthing = 0;
      datumName.clear();
    } else if (p == 300 || p == 400 || p == 500) {
      if (key == "zone") projection = p + static_cast<int32_t>(number());
    }
  }
}

TprojMan::TprojMan() {
  // records made while the manager builds its own selector and reader cannot ask it yet
  struct Starting {
    Starting() { managerStarting = true; }
    ~Starting() { managerStarting = false; }
  } starting;
  setproc("create");
  log("Tprojman A");
  ll = std::make_unique<TlatLong>();
  flist = std::make_unique<TStringList>();
  log("Tprojman A");
  epsg = std::make_unique<Tepsg2>();
  log("Tprojman A");
  setproc("");
}

TprojMan::~TprojMan() {
  flist.reset();
  ll.reset();
  epsg.reset();
}

TStringList& TprojMan::projections() {
  static const struct {
    const char* term;
    int32_t code;
  } items[] = {{"Raw latitude and longitude", 101}, {"Undefined XY grid", 99}, {"Universal Transverse Mercator", 1},
               {"UK National Grid", 0},           {"Irish National Grid", 66}, {"Irish Transverse Mercator", 67},
               {"Australian National Grid (1984)", 347}, {"Australian National Grid (1994)", 447},
               {"French conic", 542},             {"Netherlands RD New", 70},  {"Mercator", 64},
               {"Web Psuedo-Mercator", 69},       {"Transverse Mercator", 61}, {"Lamberts conic", 62},
               {"Oblique Stereographic", 68},     {"Orthographic", 65},        {"Azimuth equal area", 3007}};
  flist->clear();
  for (const auto& it : items) Tos::addListID(*flist, llWord("projection", it.term), it.code);
  return *flist;
}

TStringList& TprojMan::customizableProjections() {
  projections();
  for (int i = flist->count() - 1; i >= 0; --i) {
    intptr_t c = reinterpret_cast<intptr_t>(flist->objects(i));
    if (c == 99 || c == 0 || c == 66 || c == 67) flist->deleteAt(i);
  }
  return *flist;
}

TStringList& TprojMan::customProjections() {
  flist->clear();
  return *flist;
}

int32_t TprojMan::basecode(int32_t code, int32_t& zone, bool& south) {
  zone = 0;
  south = false;
  if (code >= 1 && code <= 60) {
    zone = code;
    return 1;
  }
  if (code >= 201 && code <= 260) {
    zone = code - 200;
    south = true;
    return 1;
  }
  if (code >= 300 && code <= 399) {
    zone = std::clamp(code - 300, 47, 58);
    return 347;
  }
  if (code >= 400 && code <= 499) {
    zone = std::clamp(code - 400, 47, 58);
    return 447;
  }
  if (code >= 500 && code <= 599) {
    zone = std::clamp(code - 500, 42, 50);
    return 542;
  }
  return code;
}

int32_t TprojMan::getcode(int32_t base, int32_t zone, bool south) {
  if (base == 1) return std::clamp(zone, 1, 60) + (south ? 200 : 0);
  if (base == 347 || base == 447) return zone > 46 ? base + std::min(zone, 58) - 47 : base;
  if (base == 542) return zone > 41 ? 542 + std::min(zone, 50) - 42 : 542;
  return base;
}
