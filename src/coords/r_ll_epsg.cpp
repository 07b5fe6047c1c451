/*
 * Turns an EPSG number into a ready projection and converts positions between WGS 84 degrees and
 * that system's grid. setEPSG has getPP read the method and parameter list into fp, derives the
 * ellipsoid in datum, fills the projection object the method needs and loads the datum shift into
 * w. getXY shifts a position off WGS 84 before projecting it; getLL unprojects before shifting
 * back. Both refuse while fcode is 0, so setEPSG must have succeeded first. WKTtoList makes a
 * key=value list of the same kind out of projection text.
 */
#include "coords/r_ll_epsg.h"

#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_env.h"
#include "coords/r_ll_helmert.h"
#include "coords/r_ll_params.h"
#include "coords/r_ll_tm.h"
#include "coords/r_ll_world.h"
#include "geometry/r_base_trig.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// the items of a WKT body, quotes dropped
std::vector<std::string> items(const std::string& body) {
  std::vector<std::string> out;
  std::string rest = body;
  while (!rest.empty()) out.push_back(Tos::getnext(rest));
  return out;
}

// An index past the end gives an empty text, which strToDoubleDot reads as 0, so a short clause
// yields zeros instead of a read out of bounds.
std::string item(const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : std::string(); }

std::unique_ptr<TliteDB> openEpsg() {
  std::string path = epsgDatabasePath();
  // Without the file the connection is to where it belongs, and each lookup fails in the
  // storage layer, which says so. The file is only read: a missing one is never made (an
  // empty database left in its place would hide the real one's absence).
  if (path.empty()) path = llProgramFolder() + "epsg.db";
  auto db = std::make_unique<TliteDB>();
  db->readOnly = true;
  db->setfile(path);
  return db;
}

}  // namespace

// The program folder is tried first, so a copy there hides one in resources; the result is empty
// when neither has the file.
std::string epsgDatabasePath() {
  std::string folder = llProgramFolder();
  for (const std::string& p : {folder + "epsg.db", folder + "resources/epsg.db"})
    if (fileExists(p)) return p;
  return "";
}

std::string missingEpsgDatabase(const std::string& system) {
  return "the projection database epsg.db is missing (looked for in " + llProgramFolder() + " and its resources folder), "
         "so positions in " + system + " cannot be moved onto the British National Grid";
}

Tepsg2::Tepsg2() {
  setproc("create");
  db = openEpsg();
  w = std::make_unique<TtoWGS84>();
  fp = std::make_unique<TProjParams>();
  datum = std::make_unique<Tdatum>();
  setproc("");
}

// The projection objects are handed plain pointers to datum, so they are released before it. wm
// points to wmDatum_, which goes only after this body, with the remaining members.
Tepsg2::~Tepsg2() {
  lc.reset();
  tm.reset();
  stereo.reset();
  dutch.reset();
  wm.reset();
  w.reset();
  datum.reset();
  fp.reset();
  db.reset();
}

// An empty name means a geographic system, 100, and -1 an unknown method. Names must match
// exactly, but the conics match by their beginning, so endings such as _1SP pass here and are told
// apart in getPP.
int32_t Tepsg2::projCode(const std::string& name) {
  if (name.empty()) return 100;
  if (name == "Transverse_Mercator" || name == "Transverse_Mercator_South_Orientated") return 61;
  if (name.rfind("Lambert_Conformal_Conic", 0) == 0 || name.rfind("Lambert_Conic_Conformal", 0) == 0) return 62;
  if (name == "Oblique_Stereographic") return 68;
  if (name == "WGS 84 / Pseudo-Mercator" || name == "Web Pseudo-Mercator") return 69;
  if (name == "Netherlands RD New") return 68;
  return -1;
}

bool Tepsg2::supported(const std::string& methodName) const { return projCode(methodName) != -1; }

// An empty method is refused here, although projCode alone would answer 100 for it.
// unsupportedName gets the bare number when there is no method, and the number with the quoted
// method when the method is unknown; success leaves it as it was.
bool Tepsg2::supported(int32_t n) {
  std::string method;
  if (db) method = db->getS("epsg", "projection", "code=" + std::to_string(n));
  if (method.empty() || method == "unknown") {
    unsupportedName = std::to_string(n);
    return false;
  }
  if (!supported(method)) {
    unsupportedName = std::to_string(n) + " \"" + method + "\"";
    return false;
  }
  return true;
}

bool Tepsg2::codeExists(int32_t n) { return db && db->exists("epsg", "code=" + std::to_string(n)); }

std::string Tepsg2::EPSGname(int32_t n) {
  if (!db) return "";
  return db->getS("epsg", "name", "code=" + std::to_string(n));
}

// The number is not used. w is shared state: getPP loads it here while it reads the parameters,
// and setEPSG loads it again as its last step.
void Tepsg2::setCode(double a, double f, int32_t, const std::string& towgs84) {
  w->loadTowgs(towgs84, a, f);
}

// Three numbers are answered without the database, and then only scaling, epsgcode and projection
// are set; the other fields of p keep their earlier values. Projection 0, for 27700 without
// includeUK, has no case in getXY or getLL, so the number is accepted but its conversions answer
// false.
bool Tepsg2::getPP(TProjParams& p, int32_t n) {
  p.scaling = 1;
  p.epsgcode = n;
  if (n == 27700 && !includeUK) {
    p.projection = 0;
    return true;
  }
  if (n == 28992) {
    p.projection = 70;
    return true;
  }
  if (n == 3857) {
    p.projection = 69;
    return true;
  }
  std::string method, params;
  if (db) {
    // the number is an integer written by the program, never outside text
    TSQLiteStmt st = db->start("SELECT * FROM `epsg` WHERE code=" + std::to_string(n));
    if (st) {
      if (db->getnext(st)) {
        // Columns are taken by position, so the table has to keep the order code, name, projection
        // method, parameter list.
        method = db->getstr(st, 2);
        params = db->getstr(st, 3);
        ++reads;
      }
      db->finish(st);
    }
  }
  TStringList list;
  list.setText(params);
  bool ok = getPP(p, method, list);
  if (!ok) p.epsgcode = 0;
  return ok;
}

bool Tepsg2::getPP(TProjParams& p, const std::string& methodName, const TStringList& list) {
  p.scaling = 1;
  std::string name = methodName;
  // Method names may be written with blanks: "Transverse Mercator" has to become
  // "Transverse_Mercator" before projCode can match it.
  for (char& c : name)
    if (c == ' ') c = '_';
  p.projection = projCode(name);
  if (p.projection == -1) {
    unsupportedName = name;
    return false;
  }
  unsupportedName.clear();
  p.southPositive = name == "Transverse_Mercator_South_Orientated";
  p.singleParallel = p.projection == 62 && name.find("_1SP") != std::string::npos;
  const std::string spheroid = Tos::ReadS(list, "spheroid", "6377563.396,299.3249646");
  std::vector<std::string> sf = splitFields(spheroid);
  double a = strToDoubleDot(item(sf, 0)), f = strToDoubleDot(item(sf, 1));
  double k = Tos::ReadDUK(list, "scale_factor", 1);
  // setEPSG takes this text apart again as prefix, a, inverse flattening and scale, so the
  // spheroid must stay at two fields. For the conics this is the only way the scale factor
  // travels, since p.scaling stays 1 for them.
  p.datumName = "epsg," + spheroid + "," + Tos::DoubleToStrUK(10, k);
  p.towgs84str = Tos::ReadS(list, "towgs84", "");
  setCode(a, f, p.epsgcode, p.towgs84str);
  double A = Tos::ReadDUK(list, "angle units", 1), U = Tos::ReadDUK(list, "unit", 1);
  p.refeasting = Tos::ReadDUK(list, "false_easting", 0) * U;
  p.refnorthing = Tos::ReadDUK(list, "false_northing", 0) * U;
  double primem = Tos::ReadDUK(list, "primem", 0), cm = Tos::ReadDUK(list, "central_meridian", 0);
  double originDefault = p.projection == 61 ? 0 : 40;
  double origin = Tos::ReadDUK(list, "latitude_of_origin", originDefault);
  switch (p.projection) {
    case 61:
    case 68:
      p.reflatitude = origin * A;
      p.reflongitude = primem + cm;
      p.scaling = k;
      return true;
    case 62: {
      p.reflongitude = primem + cm;
      if (Tos::IndexOfKey(list, "standard_parallel_1") < 0 || Tos::IndexOfKey(list, "standard_parallel_2") < 0)
        p.singleParallel = true;
      // One parallel is expressed as two that nearly coincide: an origin of 46.5 gives north 46.5
      // and south 46.49999. With equal parallels the usual two-parallel formula for the cone
      // constant would come to 0/0.
      if (p.singleParallel) {
        p.parallelNorth = origin * A;
        p.parallelSouth = p.parallelNorth - 0.00001;
        p.reflatitude = p.parallelNorth;
      } else {
        p.reflatitude = origin * A;
        p.parallelNorth = Tos::ReadDUK(list, "standard_parallel_2", 40) * A;
        p.parallelSouth = Tos::ReadDUK(list, "standard_parallel_1", 40) * A;
        // The two parallels may be listed in either order: 49 as the first and 44 as the second
        // are read as south 49 and north 44, and are exchanged here.
        if (!(p.parallelSouth <= p.parallelNorth)) Ttrig::swap(p.parallelSouth, p.parallelNorth);
      }
      return true;
    }
    case 100: {
      // a geographic system: longitude and latitude on its own datum, reached by its shift;
      // a row without its ellipsoid, or no row at all, is no system
      return Tos::IndexOfKey(list, "spheroid") >= 0;
    }
    default: return false;
  }
}

// Asking again for the held number does nothing. getPP writes straight into fp, so after a refusal
// fp may be half changed; setting fcode to 0 keeps getXY and getLL from using it and lets the next
// call read afresh. Numbers 3857 and 28992 load an empty shift at the end, as the previous
// definition's shift would otherwise stay in force.
void Tepsg2::setEPSG(int32_t n) {
  if (n == fcode) return;
  if (!getPP(*fp, n)) {
    fcode = 0;
    return;
  }
  fcode = n;
  // Skips the prefix up to the first comma: "epsg,6377563.396,299.3249646,0.9996012717" leaves a,
  // inverse flattening and scale, from which b comes to about 6356256.909.
  std::vector<std::string> f = splitFields(fp->datumName.substr(fp->datumName.find(',') + 1));
  double a = strToDoubleDot(item(f, 0)), rf = strToDoubleDot(item(f, 1)), k = strToDoubleDot(item(f, 2));
  datum->param.a = a;
  datum->param.b = a * (1 - 1 / rf);
  datum->param.e2 = (datum->param.a * datum->param.a - datum->param.b * datum->param.b) / (datum->param.a * datum->param.a);
  datum->param.n = (datum->param.a - datum->param.b) / (datum->param.a + datum->param.b);
  datum->sfactor = 0;   // the numbers changed: the scaled copy must follow
  datum->setfactor(k);
  switch (fp->projection) {
    case 61:
      if (!tm) tm = std::make_unique<Ttm>();
      tm->setRefLat(fp->reflatitude);
      tm->setRefLong(fp->reflongitude);
      tm->e0 = fp->refeasting;
      tm->n0 = fp->refnorthing;
      tm->F0 = fp->scaling;
      tm->southPositive = fp->southPositive;
      tm->setDatum(datum.get());
      break;
    case 62:
      if (!lc) lc = std::make_unique<TLambertsConic>();
      lc->setreflat(fp->reflatitude);
      lc->setreflong(fp->reflongitude);
      lc->refeasting = fp->refeasting;
      lc->refnorthing = fp->refnorthing;
      lc->setps(fp->parallelSouth);
      lc->setpn(fp->parallelNorth);
      lc->fdatum = datum.get();
      break;
    case 68:
      if (!stereo) stereo = std::make_unique<TobliqueStereo>();
      stereo->setDatum(datum.get());
      stereo->setRefLong(fp->reflongitude);
      stereo->east0 = fp->refeasting;
      stereo->north0 = fp->refnorthing;
      stereo->setRefLat(fp->reflatitude);
      stereo->F0 = fp->scaling;
      break;
    case 69:
      // The globe gets an ellipsoid of its own because datum is refilled in place by each later
      // definition. It never changes, so it is built once.
      if (!wm) {
        wm = std::make_unique<Tglobe>();
        wm->fcode = 69;
        wmDatum_ = std::make_unique<Tdatum>();
        setAxes(wmDatum_->param, 6378137, 298.257223563);
        wmDatum_->sfactor = 0;
        wmDatum_->setfactor(1);
        wm->fdatum = wmDatum_.get();
      }
      break;
    case 70:
      if (!dutch) dutch = std::make_unique<TdutchRDnew>();
      break;
    default: break;
  }
  // the two numbers answered without a row carry no shift of their own
  if (n == 3857 || n == 28992) w->loadTowgs("", 0, 0);
  else w->loadTowgs(fp->towgs84str, datum->param.a, datum->param.a / (datum->param.a - datum->param.b));
}

namespace {
// the longitude's distance from a central meridian, in degrees, taken the short way round
double fromMeridian(double Long, double meridian) {
  // fmod keeps the sign of the difference, so both corrections are needed: 179 against a meridian
  // of -177 gives 356, then -4, and the distance is 4.
  double d = std::fmod(Long - meridian, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}
}  // namespace

bool Tepsg2::getXY(double Long, double lat, double& x, double& y) {
  if (fcode == 0) return false;
  // a longitude and latitude that name no place on the globe (not a number, beyond the poles
  // or past the date line) have no grid position: the projections would answer one anyway
  if (!std::isfinite(Long) || !std::isfinite(lat) || std::fabs(Long) > 180 || std::fabs(lat) > 90) return false;
  // a transverse Mercator has no position a quarter of the globe or more from its meridian
  if (fp->projection == 61 && fromMeridian(Long, fp->reflongitude) >= 90) return false;
  if (fp->projection == 70) return dutch && dutch->getXY(Long, lat, x, y);
  // The projections work on the system's own datum, so the shift has to come before them. Long and
  // lat are copies, and the caller's values stay as they were.
  w->reverseTransformDegrees(Long, lat);
  switch (fp->projection) {
    case 61:
      if (!tm) return false;
      tm->getXY(Long, lat, x, y);   // beyond the band still gets its coordinates
      return true;
    case 62: return lc && lc->getXY(Long, lat, x, y);
    case 68: return stereo && stereo->getXY(Long, lat, x, y);
    case 69:
      if (!wm) return false;
      wm->getXY(Long, lat, x, y);
      return true;
    case 100:
      x = Long;
      y = lat;
      return true;
    default: return false;
  }
}

bool Tepsg2::getLL(double x, double y, double& Long, double& lat) {
  if (fcode == 0) return false;
  // Work goes on in copies so that a refusal leaves the caller's Long and lat alone; only the
  // Dutch projection is given the caller's variables directly, and it also skips the check by
  // projecting back.
  double lo = Long, la = lat;
  switch (fp->projection) {
    case 61:
      if (!tm) return false;
      tm->getLL(lo, la, x, y);
      break;
    case 62:
      if (!lc || !lc->getLL(lo, la, x, y)) return false;
      break;
    case 68:
      if (!stereo || !stereo->getLL(lo, la, x, y)) return false;
      break;
    case 69:
      if (!wm) return false;
      wm->getLL(lo, la, x, y);
      break;
    case 100:
      lo = x;
      la = y;
      break;
    case 70: return dutch && dutch->getLL(Long, lat, x, y);
    default: return false;
  }
  // far outside the projection's domain the inverse still answers, with no position: such an
  // answer does not project back onto the grid position
  if (fp->projection != 100) {
    if (!std::isfinite(lo) || !std::isfinite(la) || std::fabs(la) > 90) return false;
    double bx = x, by = y;
    bool back = false;
    switch (fp->projection) {
      case 61: tm->getXY(lo, la, bx, by); back = true; break;
      case 62: back = lc->getXY(lo, la, bx, by); break;
      case 68: back = stereo->getXY(lo, la, bx, by); break;
      case 69: wm->getXY(lo, la, bx, by); back = true; break;
      default: break;
    }
    // Written as a negated "within 1 grid unit" so that a result that is not a number is refused
    // too. The comparison comes before the datum shift, while lo and la are still on the
    // projection's own datum.
    if (!back || !(std::fabs(bx - x) <= 1 && std::fabs(by - y) <= 1)) return false;
  }
  w->transformDegrees(lo, la);
  Long = lo;
  lat = la;
  return true;
}

// Reads the text in one pass, with a keyword, body and current word kept per bracket depth. A
// clause is written out when its bracket closes, so inner clauses come before outer ones: SPHEROID
// precedes the DATUM around it.
std::string Tepsg2::WKTtoList(const std::string& s, TStringList& list) {
  constexpr int maxDepth = 10;
  std::string keyword[maxDepth + 1], body[maxDepth + 1], word[maxDepth + 1];
  bool open[maxDepth + 1];
  for (bool& o : open) o = true;
  int depth = 0;
  bool firstUnit = true;
  for (char c : s) {
    if (c == ',') {
      word[depth].clear();
      if (open[depth]) body[depth] += ',';
    } else if (c == '[') {
      // deeper nesting than the reader keeps is not read any further
      if (depth == maxDepth) break;
      keyword[depth + 1] = word[depth];
      // Once a clause opens inside another, the outer body stops growing. What it has by then
      // begins with its name, which is all that datum, projcs and geogcs need.
      open[depth] = false;
      ++depth;
      body[depth].clear();
    } else if (c == ']') {
      // a closing bracket without its opening one ends the reading
      if (depth == 0) break;
      const std::string& kw = keyword[depth];
      if (!body[depth].empty() && kw != "AUTHORITY" && kw != "AXIS") {
        std::string key = kw;
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = body[depth];
        std::vector<std::string> it = items(value);
        if (key == "spheroid") {
          value = item(it, 1) + "," + item(it, 2);
        } else if (key == "primem") {
          value = item(it, 1);
        } else if (key == "datum" || key == "projcs" || key == "geogcs") {
          value = item(it, 0);
        } else if (key == "parameter") {
          // A parameter is listed under its own name: PARAMETER["false_easting",400000] becomes
          // false_easting=400000, the key getPP looks for.
          key = item(it, 0);
          value = item(it, 1);
        } else if (key == "unit") {
          value = item(it, 1);
          // In a projected system the angular unit closes first, inside GEOGCS, and the linear one
          // later. Radians per unit are turned into degrees per unit: a degree gives 1, a grad of
          // 0.015707963 gives 0.9.
          if (firstUnit) {
            firstUnit = false;
            key = "angle units";
            value = Tos::DoubleToStrUK(8, strToDoubleDot(value) / 0.017453292519943);
          }
        }
        list.add(key + "=" + value);
      }
      // Empties and reopens this depth for the next clause beside the one just closed, whose own
      // inner clauses may have shut it.
      if (!body[depth].empty()) {
        body[depth].clear();
        open[depth] = true;
      }
      --depth;
    } else {
      // The word is gathered even when the body is shut, since it may be the keyword of the next
      // inner clause.
      if (open[depth]) body[depth] += c;
      word[depth] += c;
    }
  }
  return "unknown";
}

// Its spheroid numbers are the ones getPP falls back on when a list names none.
const char* britishNationalGridWkt() {
  return "PROJCS[\"OSGB_1936_British_National_Grid\",GEOGCS[\"GCS_OSGB 1936\",DATUM[\"D_OSGB_1936\",SPHEROID[\"Airy_1830\","
         "6377563.396,299.3249646]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],PROJECTION["
         "\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",49],PARAMETER[\"central_meridian\",-2],PARAMETER["
         "\"scale_factor\",0.9996012717],PARAMETER[\"false_easting\",400000],PARAMETER[\"false_northing\",-100000],UNIT["
         "\"Meter\",1]]";
}

// Opens a connection of its own, so no Tepsg2 is needed. A row with an empty text counts as none,
// and the file is then left untouched.
bool writeWKT(int32_t n, const std::string& fileName) {
  std::unique_ptr<TliteDB> db = openEpsg();
  std::string wkt;
  if (db->exists("epsg", "`code` = " + std::to_string(n))) wkt = db->getS("epsg", "wkt", "`code` = " + std::to_string(n));
  if (wkt.empty()) return false;
  llWriteTextFile(fileName, wkt);
  return true;
}
