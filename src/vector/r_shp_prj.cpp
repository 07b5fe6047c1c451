// The coordinate system of a vector file and the move of its coordinates onto the project's
// grid, the British National Grid. A projection text is told apart by its top-level keyword,
// name and authority code; positions in another system go through WGS 84 degrees with the
// program's own converters.
#include "coords/r_ll.h"
#include "coords/r_ll_epsg.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace shp {

namespace {

std::string upperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// the first double-quoted text after at
std::string quotedAfter(const std::string& text, size_t at) {
  size_t a = text.find('"', at);
  if (a == std::string::npos) return "";
  size_t b = text.find('"', a + 1);
  return b == std::string::npos ? "" : text.substr(a + 1, b - a - 1);
}

// the EPSG code of the definition as a whole: an authority (or identifier) that closes the
// outermost bracket, 0 when there is none
int32_t topLevelCode(const std::string& text) {
  const std::string up = upperText(text);
  for (const char* word : {"AUTHORITY[", "ID["}) {
    size_t at = up.rfind(word);
    if (at == std::string::npos) continue;
    size_t close = up.find(']', at);
    if (close == std::string::npos || up.find_first_not_of(" \t\r\n]", close + 1) != std::string::npos) continue;
    const std::string inner = up.substr(at, close - at);
    if (inner.find("\"EPSG\"") == std::string::npos) continue;
    size_t comma = inner.find(',');
    if (comma == std::string::npos) continue;
    std::string digits;
    for (size_t i = comma + 1; i < inner.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(inner[i]))) digits += inner[i];
      else if (!digits.empty()) break;
    if (digits.empty() || digits.size() > 6) continue;
    return static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
  }
  return 0;
}

bool balanced(const std::string& text) {
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (depth < 0) return false;
  }
  return depth == 0 && !quoted;
}

}  // namespace

TprjSystem readProjection(const std::string& text) {
  TprjSystem s;
  size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string::npos) return s;   // an empty file states nothing: the project's grid
  const std::string up = upperText(text.substr(first));
  auto starts = [&](const char* word) { return up.rfind(word, 0) == 0; };
  const bool projected = starts("PROJCS[") || starts("PROJCRS[");
  const bool geographic = starts("GEOGCS[") || starts("GEOGCRS[") || starts("GEODCRS[");
  if (starts("LOCAL_CS[") || starts("ENGCRS[")) return s;   // local coordinates, taken as they are
  if ((!projected && !geographic) || !balanced(up)) {
    s.kind = TprjSystem::Kind::unreadable;
    return s;
  }
  s.name = quotedAfter(text, first);
  s.epsg = topLevelCode(text);
  const std::string name = upperText(s.name);
  if (s.epsg == 27700 || name.find("BRITISH_NATIONAL_GRID") != std::string::npos ||
      name.find("BRITISH NATIONAL GRID") != std::string::npos)
    return TprjSystem{TprjSystem::Kind::project, 27700, s.name};
  if (geographic) {
    // WGS 84 and ETRS89 degrees agree to well under a metre in Great Britain
    const bool wgs = s.epsg == 4326 || s.epsg == 4258 || up.find("WGS_1984") != std::string::npos ||
                     up.find("WGS 84") != std::string::npos || up.find("WGS84") != std::string::npos ||
                     up.find("ETRS") != std::string::npos || up.find("EUROPEAN_TERRESTRIAL") != std::string::npos;
    s.kind = wgs ? TprjSystem::Kind::lonLat : TprjSystem::Kind::unknown;
    return s;
  }
  if (s.epsg == 0 && (name.find("WEB_MERCATOR") != std::string::npos || name.find("PSEUDO-MERCATOR") != std::string::npos ||
                      name.find("PSEUDO_MERCATOR") != std::string::npos))
    s.epsg = 3857;   // the web map grid, as files without authority codes name it
  if (s.epsg == 0) {
    // UTM zones on WGS 84 as files without authority codes name them
    size_t z = name.find("UTM_ZONE_");
    if (z == std::string::npos) z = name.find("UTM ZONE ");
    if (z != std::string::npos && (name.find("WGS_1984") != std::string::npos || name.find("WGS 84") != std::string::npos)) {
      int zone = std::atoi(name.c_str() + z + 9);
      size_t after = name.find_first_not_of("0123456789", z + 9);
      char hemi = after == std::string::npos ? 'N' : name[after];
      if (zone >= 1 && zone <= 60 && (hemi == 'N' || hemi == 'S')) s.epsg = (hemi == 'N' ? 32600 : 32700) + zone;
    }
  }
  s.kind = s.epsg > 0 ? TprjSystem::Kind::epsg : TprjSystem::Kind::unknown;
  return s;
}

Treprojection::Treprojection() = default;
Treprojection::~Treprojection() = default;

bool Treprojection::setup(const TprjSystem& system, std::string& why) {
  why.clear();
  source_.reset();
  lonLat_ = active_ = false;
  sourceTag_.clear();
  if (system.kind == TprjSystem::Kind::project) return true;
  if (system.kind == TprjSystem::Kind::unreadable) {
    why = "its projection text cannot be read";
    return false;
  }
  const std::string named = system.name.empty() ? std::string("without a name") : "\"" + system.name + "\"";
  // every move onto the grid takes its datum shift from the projection database
  if (system.kind == TprjSystem::Kind::lonLat || system.kind == TprjSystem::Kind::epsg) {
    if (epsgDatabasePath().empty()) {
      why = missingEpsgDatabase(named);
      return false;
    }
  }
  grid_ = std::make_unique<TlatLong2>();
  grid_->setProj(0);
  if (system.kind == TprjSystem::Kind::lonLat) {
    lonLat_ = true;
    active_ = true;
    sourceTag_ = "lon/lat";
    return true;
  }
  if (system.kind == TprjSystem::Kind::epsg) {
    source_ = std::make_unique<TlatLong2>();
    source_->setEpsg(system.epsg);
    if (source_->latLong()->epsgCode == system.epsg) {
      active_ = true;
      sourceTag_ = "EPSG:" + std::to_string(system.epsg);
      return true;
    }
    why = "its coordinate system " + named + " (EPSG:" + std::to_string(system.epsg) + ") is not one the program can convert";
    source_.reset();
    return false;
  }
  why = "its coordinate system " + named + " is not one the program knows";
  return false;
}

bool Treprojection::convert(TpolyXyValues& parts) {
  if (!active_) return true;
  for (Txyvalues& part : parts)
    for (xyrec& p : part) {
      double lon = p.x, lat = p.y;
      if (!lonLat_) {
        // the fall-back answer of a conversion outside its refined grid still places the point
        source_->acceptNonOSTN = true;
        if (!source_->getLL(p.x, p.y, lon, lat) || !std::isfinite(lon) || !std::isfinite(lat)) return false;
      }
      if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 180)) return false;
      double x = NAN, y = NAN;
      grid_->getXY(lon, lat, x, y);
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
      p.x = x;
      p.y = y;
    }
  return true;
}

bool Treprojection::convertBox(double& x1, double& y1, double& x2, double& y2) {
  if (!active_) return true;
  constexpr int steps = 16;
  Txyvalues edge;
  edge.reserve(4 * steps);
  for (int i = 0; i < steps; ++i) {
    const double f = double(i) / steps;
    edge.push_back(xyrec{x1 + (x2 - x1) * f, y1});
    edge.push_back(xyrec{x2, y1 + (y2 - y1) * f});
    edge.push_back(xyrec{x2 - (x2 - x1) * f, y2});
    edge.push_back(xyrec{x1, y2 - (y2 - y1) * f});
  }
  TpolyXyValues parts{std::move(edge)};
  if (!convert(parts)) return false;
  double a1 = INFINITY, b1 = INFINITY, a2 = -INFINITY, b2 = -INFINITY;
  for (const xyrec& p : parts[0]) {
    a1 = std::min(a1, p.x), b1 = std::min(b1, p.y);
    a2 = std::max(a2, p.x), b2 = std::max(b2, p.y);
  }
  // an edge bends little between steps a sixteenth of it apart: a thousandth of the box and
  // a metre more hold its bulge
  const double margin = 1 + std::max(a2 - a1, b2 - b1) / 1000;
  x1 = a1 - margin, y1 = b1 - margin, x2 = a2 + margin, y2 = b2 + margin;
  return true;
}

bool setUpForSet(const std::string& shpName, Treprojection& move, std::string& said) {
  said.clear();
  const std::string prjName = shapeCompanion(shpName, "prj");
  if (!fileExists(prjName)) {
    move.setup(TprjSystem{}, said);
    return true;
  }
  std::string text, why;
  if (!readFileBytes(prjName, text)) why = "it cannot be read";
  else move.setup(readProjection(text), why);
  if (why.empty()) return true;
  said = prjName + ": " + why + "; the shapefile is not read";
  return false;
}

}  // namespace shp
