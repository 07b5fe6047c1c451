/*
 * Converts positions between longitude and latitude and map grids, each chosen by an integer code.
 * TlatLong keeps one object per projection family, made on demand by setcode and filled by setdef,
 * setP or the state plane selector. convertXY and convertLL pick the object by the current code;
 * getXY and getLL wrap them in range checks, the datum shift and a test of the result, and write
 * to the caller's variables only on success. TlatLong2 owns a TlatLong but handles the British and
 * Irish grids itself, with EPSG definitions to fall back on. The lazily made tables below are
 * shared by the selectors.
 */
#include "coords/r_ll.h"

#include "coords/r_ll_conic.h"
#include "coords/r_ll_datums.h"
#include "coords/r_ll_env.h"
#include "coords/r_ll_epsg.h"
#include "coords/r_ll_helmert.h"
#include "coords/r_ll_ortho.h"
#include "coords/r_ll_stateplane.h"
#include "coords/r_ll_velmor.h"
#include "coords/r_ostn15_gridref.h"
#include "coords/r_ll_params.h"
#include "coords/r_ll_tm.h"
#include "coords/r_ll_world.h"
#include "coords/r_ostn15.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

// Selectors use these three without making them again at each call: the datum table's pointer is
// copied when a TlatLong is built, and convertXY and convertLL call ostn directly. They must
// therefore outlive the last use of a selector.
std::unique_ptr<Tostn15> ostn;
std::unique_ptr<TprojMan> projMan;
std::unique_ptr<Tdatums> datumMan;

Tostn15* ensureOstn() {
  if (!ostn) ostn = std::make_unique<Tostn15>();
  return ostn.get();
}

TprojMan* ensureProjMan() {
  if (!projMan) projMan = std::make_unique<TprojMan>();
  return projMan.get();
}

Tdatums* ensureDatumMan() {
  if (!datumMan) datumMan = std::make_unique<Tdatums>();
  return datumMan.get();
}

// Call this only when no selector will be used again, since a TlatLong still holds the bare
// pointer to the datum table. A later ensure call would build a new table, but would not mend that
// pointer.
void finalizeCoordinates() {
  datumMan.reset();
  projMan.reset();
  ostn.reset();
}

namespace {

constexpr double r2d = 180.0 / std::numbers::pi;

// Numbers in definition texts are written and read with "." whatever the user's number
// format: the items are separated by commas, so a decimal comma would split a number in two.
std::string num(double v) { return doubleToStringDot(v, 10); }

// North zones are the codes 1 to 60 and south zones the same numbers plus 200, so zone 31 is 31 in
// the north and 231 in the south.
bool isUtm(int32_t c) { return (c >= 1 && c <= 60) || (c >= 201 && c <= 260); }
// 300 and 400 are the bare 1984 and 1994 series, to which setdef adds the zone. convertXY and
// convertLL accept only the codes with a zone, 47 to 58.
bool isAus(int32_t c) { return c == 300 || c == 400 || (c >= 347 && c <= 358) || (c >= 447 && c <= 458); }
// 500 is the national grid without a zone, and 542 to 550 are zones 42 to 50.
bool isFrance(int32_t c) { return c == 500 || (c >= 542 && c <= 550); }
// These codes share one Tglobe, which is told the code to work as. 3008 is left out because it has
// an object of its own.
bool isGlobe(int32_t c) { return c == 64 || c == 69 || (c >= 3001 && c <= 3007); }

}  // namespace

// The item is taken off the front of text, so the caller's string shrinks. The loop in setdef
// relies on that to end.
std::string nextDefinitionItem(std::string& text) { return Tos::GetnextEx(text, ','); }

// Gives 0 for the two codes that are known but have no number of their own, and -1 for a code
// outside the table. setProj treats both as no number.
int32_t epsgOfCode(int32_t code) {
  switch (code) {
    case 0: return 27700;
    case 66: return 29902;
    case 67: return 2157;
    case 69: return 3857;
    case 70: return 28992;
    case 101: return 4326;
    case 500: return 2154;
    case 99:
    case 10000: return 0;
    default: break;
  }
  // The zone codes keep a fixed distance from their EPSG numbers: 542 + 3400 = 3942, up to 550 for
  // 3950.
  if (code >= 542 && code <= 550) return code + 3400;
  return -1;
}

// The reverse of epsgOfCode. Failure is -1 because 0 is a real answer, the British grid, so
// callers must test for >= 0 and not for non-zero.
int32_t codeOfEpsg(int32_t n) {
  switch (n) {
    case 27700: return 0;
    case 29902: return 66;
    case 2157: return 67;
    case 3857: return 69;
    case 28992: return 70;
    case 4326: return 101;
    case 2154: return 500;
    default: break;
  }
  if (n >= 3942 && n <= 3950) return n - 3400;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// TlatLong

TlatLong::TlatLong() {
  // Taken before setcode runs, which reads the WGS 84 datum through it and hands the table on to
  // the projection objects.
  datums = ensureDatumMan();
  epsgCode = -1;
  isNi = true;
  ensureOstn();
  fp = std::make_unique<TProjParams>();
  // A new selector starts on the British grid; epsgCode stays -1, since setcode does not look the
  // number up.
  setcode(0);
  const int32_t custom[] = {1, 61, 62, 65, 3007, 68, 70, 64, 69};
  for (int32_t c : custom) {
    // Code 1 stands here for UTM as a whole, with the zone still to be chosen; getDisplayName
    // would call it zone 1. For the globe codes the call also creates the Tglobe object.
    std::string name = c == 1 ? llWord("projection", "UTM") : getDisplayName(c);
    Tos::addListID(customProjection, name, c);
  }
  auto addStd = [&](int32_t c, const std::string& suffix = "") { Tos::addListID(standardProjections, getDisplayName(c) + suffix, c); };
  for (int32_t c : {101, 99, 0, 66, 67}) addStd(c);
  for (int32_t c = 1; c <= 60; ++c) addStd(c, " WGS84");
  for (int32_t c = 201; c <= 260; ++c) addStd(c, " WGS84");
  for (int32_t c = 347; c <= 358; ++c) addStd(c);
  for (int32_t c = 447; c <= 458; ++c) addStd(c);
  for (int32_t c = 542; c <= 550; ++c) addStd(c);
  // 999 exists only as a list entry. setcode has no branch for it, so selecting it makes no object
  // and convertXY and convertLL answer false.
  addStd(999);
}

TlatLong::~TlatLong() = default;

// Selects the system and makes its object if there is none yet. Objects stay when the code
// changes, so coming back to a system such as 61 or 62 finds the parameters it had. A code without
// a branch, such as 99 or 101, is only stored. epsgCode is left alone except by the globe codes.
void TlatLong::setcode(int32_t code) {
  fcode = code;
  Tdatum* w84 = datums ? datums->wgs84 : nullptr;
  if (code == 0 || code == 66 || code == 67) {
    ensureOstn();
    if (code == 0 && !gridRef) gridRef = std::make_unique<TukGridRef>();
  } else if (code == 65) {
    if (!ortho) {
      ortho = std::make_unique<Tortho>();
      ortho->fdatum = w84;
    }
  } else if (code == 3008) {
    // Unlike the other objects this one is built afresh at each selection, so nothing set on it
    // earlier survives.
    velmor = std::make_unique<Tvelmor>(0, 0);
  } else if (isUtm(code)) {
    if (!utm) utm = std::make_unique<TuTM>();
    utm->fdatum = w84;
    // The remainder strips the hemisphere: 231 % 200 = 31, and 31 stays 31.
    utm->setZone(code % 200);
    utm->setSouth(code > 200);
  } else if (code == 61) {
    // An object that already exists keeps its origin, offsets, scale and datum. A definition that
    // names only some of the items therefore changes only those.
    if (!tm) {
      // a transverse Mercator defined without a datum works on WGS 84 at scale 1
      tm = std::make_unique<Ttm>();
      tm->setDatum(w84);
      tm->F0 = 1;
    }
  } else if (code == 62) {
    if (!lc) {
      lc = std::make_unique<TLambertsConic>();
      lc->fdatum = w84;
      lc->datums = datums;
    }
  } else if (isGlobe(code)) {
    if (!globe) globe = std::make_unique<Tglobe>();
    globe->fdatum = w84;
    globe->datums = datums;
    globe->fcode = code;
    // This also switches the datum shift off, since takesShift needs a positive number. setProj
    // writes its own number after calling setcode, so it is not lost there.
    epsgCode = 0;
  } else if (code == 68) {
    if (!stereo) {
      stereo = std::make_unique<TobliqueStereo>();
      stereo->datums = datums;
      stereo->setDatum(w84);
    }
  } else if (code == 70) {
    if (!dutch) dutch = std::make_unique<TdutchRDnew>();
  } else if (code == 100) {
    if (!raw) {
      raw = std::make_unique<Traw>();
      raw->datums = datums;
      raw->fdatum = w84;
    }
  } else if (isAus(code)) {
    // Only the object is made here. Its series and zone are passed just before each conversion,
    // because one Taus serves both series.
    if (!aus) aus = std::make_unique<Taus>();
  } else if (isFrance(code)) {
    if (!france) france = std::make_unique<Tfrance>(datums);
    // Zone 0 selects the national grid; 543 gives zone 43.
    france->setZone(code == 500 ? 0 : code - 500);
  }
}

// The bare projection from the system's own datum to the grid, with no range check and no shift.
// It answers false when the code has no object or its object reports failure. For UTM, Transverse
// Mercator and Australian codes the object's own verdict goes to inBand_ and the answer is true,
// so a position outside the zone is still converted; validLL reads inBand_ to tell the two apart.
bool TlatLong::convertXY(double Long, double lat, double& x, double& y) {
  int32_t c = fcode;
  if (c == 0) return ostn->getXY(Long, lat, x, y);
  if (c == 66) return ostn->getIrishXY(Long, lat, x, y, isNi);
  if (c == 67) return ostn->getIrishTmXY(Long, lat, x, y, isNi);
  if (c == 101) {
    x = Long;
    y = lat;
    return true;
  }
  if (isUtm(c) && utm) {
    utm->setSouth(c > 200);
    inBand_ = utm->getXY(Long, lat, x, y);
    return true;
  }
  if (c == 61 && tm) {
    inBand_ = tm->getXY(Long, lat, x, y);
    return true;
  }
  if (c == 62 && lc) return lc->getXY(Long, lat, x, y);
  if (isGlobe(c) && globe) {
    globe->getXY(Long, lat, x, y);
    return true;
  }
  if (c == 68 && stereo) return stereo->getXY(Long, lat, x, y);
  if (c == 65 && ortho) return ortho->getXY(Long, lat, x, y);
  if (c == 3008 && velmor) {
    // The map runs from the western to the eastern side of its Pacific cut, and the projection
    // takes longitudes in that span: a longitude west of the cut (-175 at 10 N) is Asia's lobe
    // at 185, not a point left of the Americas outside the map that reads back as nothing.
    const double edge = velmor->VelmorLeftedge(lat);
    if (Long < edge) Long += 360;
    else if (Long > edge + 360) Long -= 360;
    velmor->getXY(Long, lat, x, y);
    return true;
  }
  if (c == 70 && dutch) return dutch->getXY(Long, lat, x, y);
  if (c == 100 && raw) return raw->getRaw(Long, lat, x, y);
  if (((c >= 347 && c <= 358) || (c >= 447 && c <= 458)) && aus) {
    aus->set94(c > 400);
    // The series base comes off to leave the zone: 455 - 400 = 55 in the 1994 series, 355 - 300 =
    // 55 in the 1984 one.
    aus->setZone(c - (c > 400 ? 400 : 300));
    inBand_ = aus->getXY(Long, lat, x, y);
    return true;
  }
  if (isFrance(c) && france) return france->getXY(france->datum, Long, lat, x, y);
  return false;
}

// The reverse of convertXY, with the same choice of object and the same use of inBand_. The
// argument order differs between the objects: the OSTN15 calls take the grid position first, the
// others take the longitude and latitude first.
bool TlatLong::convertLL(double& Long, double& lat, double x, double y) {
  int32_t c = fcode;
  if (c == 0) return ostn->getLL(x, y, Long, lat);
  if (c == 66) return ostn->getIrishLL(x, y, Long, lat, isNi);
  if (c == 67) return ostn->getIrishTmLL(x, y, Long, lat, isNi);
  if (c == 101) {
    Long = x;
    lat = y;
    return true;
  }
  if (isUtm(c) && utm) {
    utm->setSouth(c > 200);
    inBand_ = utm->getLL(Long, lat, x, y);
    return true;
  }
  if (c == 61 && tm) {
    inBand_ = tm->getLL(Long, lat, x, y);
    return true;
  }
  if (c == 62 && lc) return lc->getLL(Long, lat, x, y);
  if (isGlobe(c) && globe) {
    globe->getLL(Long, lat, x, y);
    return true;
  }
  if (c == 68 && stereo) return stereo->getLL(Long, lat, x, y);
  if (c == 65 && ortho) return ortho->getLL(Long, lat, x, y);
  if (c == 3008 && velmor) {
    // This projection answers in radians, though convertXY gives it degrees, so the result goes
    // through separate variables and is scaled by r2d.
    double lo = 0, la = 0;
    if (!velmor->getLL(lo, la, x, y)) return false;
    Long = lo * r2d;
    lat = la * r2d;
    return true;
  }
  if (c == 70 && dutch) return dutch->getLL(Long, lat, x, y);
  if (c == 100 && raw) return raw->getWGS84(x, y, Long, lat);
  if (((c >= 347 && c <= 358) || (c >= 447 && c <= 458)) && aus) {
    aus->set94(c > 400);
    aus->setZone(c - (c > 400 ? 400 : 300));
    inBand_ = aus->getLL(Long, lat, x, y);
    return true;
  }
  if (isFrance(c) && france) return france->getLL(france->datum, Long, lat, x, y);
  return false;
}

// The shift belongs to EPSG-defined systems only: the codes of the fixed table (web Mercator,
// the French grids, RD New with its own shift) never take one. The British and Irish grids
// change their datum inside OSTN15: a Helmert shift laid before it would move every position
// by the datum difference a second time.
bool TlatLong::takesShift() const { return epsgCode > 0 && codeOfEpsg(epsgCode) < 0 && shift_ && shift_->valid; }

// This selector's own copy of the ellipsoid and shift its EPSG definition names.
void TlatLong::loadShift() {
  if (!shift_) shift_ = std::make_unique<TtoWGS84>();
  if (epsgCode <= 0) {
    shift_->loadTowgs("", 0, 0);
    return;
  }
  const std::string& d = fp->datumName;
  // The EPSG datum name has the form epsg,a,rf,factor, so the axis and the inverse flattening are
  // the first two fields after the first comma: "epsg,6378388,297,1" gives a = 6378388 and rf =
  // 297. A name without a comma yields no fields and both stay 0.
  std::vector<std::string> f = splitFields(d.substr(d.find(',') == std::string::npos ? d.size() : d.find(',') + 1));
  double a = f.size() > 0 ? strToDoubleDot(f[0]) : 0, rf = f.size() > 1 ? strToDoubleDot(f[1]) : 0;
  shift_->loadTowgs(fp->towgs84str, a, rf);
}

// Projects a WGS 84 position. x and y are written only when a finite result came out; on any
// failure, including an exception from a projection object, they keep the caller's values.
bool TlatLong::getXY(double Long, double lat, double& x, double& y) {
  if (!std::isfinite(Long) || !std::isfinite(lat) || std::fabs(Long) > 180 || std::fabs(lat) > 90) return false;
  try {
    // The shift comes before the projection because the projection works on the system's own
    // datum. Long and lat are copies here, so the caller does not see them change.
    if (takesShift()) shift_->reverseTransformDegrees(Long, lat);
    // a transverse Mercator has no position a quarter of the globe or more from its meridian
    double meridian = std::numeric_limits<double>::quiet_NaN();
    if (fcode == 61 && tm) meridian = tm->flong0;
    else if (isUtm(fcode)) meridian = (fcode % 200) * 6 - 183;
    else if ((fcode >= 347 && fcode <= 358) || (fcode >= 447 && fcode <= 458)) meridian = (fcode % 100) * 6 - 183;
    if (!std::isnan(meridian)) {
      // The difference is folded into -180 to 180 so that the date line does not count as
      // distance. For longitude -179 in zone 60, whose meridian is 177, it is -356 and becomes 4,
      // well inside the limit.
      double d = std::fmod(Long - meridian, 360.0);
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      if (std::fabs(d) >= 90) return false;
    }
    double xs = x, ys = y;
    if (!convertXY(Long, lat, xs, ys)) return false;
    if (std::isfinite(xs) && std::isfinite(ys)) {
      x = xs;
      y = ys;
      return true;
    }
  } catch (...) {
  }
  return false;
}

// Turns a grid position into WGS 84 longitude and latitude, in the reverse order of getXY: first
// unproject, then shift. Long and lat change only on success.
bool TlatLong::getLL(double x, double y, double& Long, double& lat) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  try {
    double lo = Long, la = lat;
    if (!convertLL(lo, la, x, y)) return false;
    if (!std::isfinite(lo) || !std::isfinite(la) || std::fabs(la) > 90) return false;
    // A grid position far outside the projection's domain gives a finite answer that is no
    // position: it does not project back onto the grid position
    double bx = x, by = y;
    // The check allows one grid unit each way: 500000 coming back as 500000.4 passes, as 500002 it
    // fails. It is written as a negated <= so that a NaN fails too. It must run before the shift,
    // because convertXY expects the system's own datum and a shifted position would miss by the
    // datum difference.
    if (!convertXY(lo, la, bx, by) || !(std::fabs(bx - x) <= 1 && std::fabs(by - y) <= 1)) return false;
    if (takesShift()) shift_->transformDegrees(lo, la);
    if (std::isfinite(lo) && std::isfinite(la)) {
      Long = lo;
      lat = la;
      return true;
    }
  } catch (...) {
  }
  return false;
}

bool TlatLong::validXY(double x, double y) {
  int32_t c = fcode;
  double lo, la;
  // The British grid is tested against a fixed box with its edges excluded, so the origin 0, 0
  // itself is not valid.
  if (c == 0) return x > 0 && x < 700000 && y > 0 && y < 1250000;
  // convertLL must stand first: it sets inBand_, which would otherwise still hold the verdict on
  // an earlier position. For these codes convertLL answers true whenever the object exists, so
  // inBand_ decides.
  if (isUtm(c) || c == 61 || (c >= 347 && c <= 358) || (c >= 447 && c <= 458)) return convertLL(lo, la, x, y) && inBand_;
  if (c == 66 || c == 67) return convertLL(lo, la, x, y);
  // The remaining systems have no test here and accept any position, even one that getLL would
  // refuse.
  return true;
}

bool TlatLong::validLL(double Long, double lat) {
  int32_t c = fcode;
  double x, y;
  if (c == 0) return Tostn15::BroadlyInRange(Long, lat);
  // As in validXY, the conversion runs first so that inBand_ belongs to this position.
  if (isUtm(c) || c == 61 || (c >= 347 && c <= 358) || (c >= 447 && c <= 458)) return convertXY(Long, lat, x, y) && inBand_;
  if (c == 66 || c == 67) return convertXY(Long, lat, x, y);
  return true;
}

bool TlatLong::ProbablyLL(double minx, double miny, double maxx, double maxy) {
  // A NaN in any bound makes its comparison false, and so the answer.
  return minx >= -180 && miny >= -90 && maxx <= 180 && maxy <= 90;
}

// Not the exact opposite of ProbablyLL: one degree of overshoot in longitude is tolerated. An
// extent reaching to 180.5 satisfies neither, and the caller has to decide.
bool TlatLong::ProbablyNotLL(double minx, double miny, double maxx, double maxy) {
  // Tested by hand because the comparisons below are false for a NaN and would let it pass as a
  // possible longitude and latitude.
  if (std::isnan(minx) || std::isnan(miny) || std::isnan(maxx) || std::isnan(maxy)) return true;
  return minx < -181 || miny < -90 || maxx > 181 || maxy > 90;
}

std::string TlatLong::getDisplayName(int32_t c) {
  auto wd = [](const std::string& t) { return llWord("projection", t); };
  switch (c) {
    case 0: return wd("UK National Grid");
    case 61: return wd("Transverse Mercator");
    case 62: return wd("Lamberts Conic");
    case 65: return wd("Orthographic");
    case 66: return wd("Irish National Grid");
    case 67: return wd("Irish Transverse Mercator");
    case 68: return wd("Oblique Stereographic");
    case 70: return wd("Netherlands RD New");
    case 99: return wd("Unspecified XY");
    case 100: return wd("Lat/Long");
    case 101: return wd("Lat/Long (WGS84)");
    case 999: return wd("Custom projection");
    default: break;
  }
  if (isGlobe(c)) {
    // A name can be asked for before any globe code was selected, so the object is made here. It
    // gets no datum until setcode selects such a code.
    if (!globe) globe = std::make_unique<Tglobe>();
    return wd(globe->getDisplayName(c));
  }
  if (c >= 1 && c <= 60) return wd("UTM") + " " + std::to_string(c);
  if (c >= 201 && c <= 260) return wd("UTM") + " " + std::to_string(c - 200) + " " + wd("South");
  if (c >= 347 && c <= 358) return wd("Australia ") + " " + std::to_string(c - 300) + " (ANG 1984)";
  if (c >= 447 && c <= 458) return wd("Australia ") + " " + std::to_string(c - 400) + " (ANG 1994)";
  // The name counts the zones from 1, so 542 shows as zone 1 and 550 as zone 9, while getdef
  // writes the same codes as 42 and 50.
  if (c >= 542 && c <= 550) return wd("France ") + wd(" Zone ") + std::to_string(c - 541);
  // Codes from 10000 up carry an EPSG number: 13857 is shown as EPSG:3857.
  if (c >= 10000 && c <= 100000) return "EPSG:" + std::to_string(c - 10000);
  return "";
}

std::string TlatLong::getName() {
  std::string n = getDisplayName(fcode);
  if (epsgCode > 0) n += " (EPSG:" + std::to_string(epsgCode) + ")";
  return n;
}

// A datum kept by this selector alone (written out in full, or an EPSG ellipsoid) is named by
// the text that made it, so that a definition or parameter record read back makes it again.
std::string TlatLong::datumNameOf(const Tdatum* d) const {
  // WGS 84 is the default and has no name, so datumPart leaves it out of a definition. The
  // comparison is by pointer: an equal datum kept elsewhere still gets its name written.
  if (!d || !datums || d == datums->wgs84) return "";
  return d == inlineDatum_.get() ? inlineDef_ : d == epsgDatum_.get() ? epsgDatumDef_ : datums->nameOf(d);
}

std::string TlatLong::datumPart(const Tdatum* d) const {
  std::string name = datumNameOf(d);
  if (name.empty()) return "";
  // The name is quoted because it can hold commas of its own, as epsg,a,rf,factor does.
  return ",datum=\"" + name + "\"";
}

// Writes the system as text for setdef to read. An EPSG system is written as its number alone,
// since its parameters come from the table again on reading. Where the object does not exist yet,
// the bare name or zero parameters are written.
std::string TlatLong::getdef() const {
  if (epsgCode > 0) return "epsg," + std::to_string(epsgCode);
  int32_t c = fcode;
  if (const char* fixed = fixedProjectionName(c)) return fixed;
  switch (c) {
    case 61:
      if (!tm) return "Transverse Mercator";
      return "Transverse Mercator,lat=" + num(tm->flat0) + ",long=" + num(tm->flong0) + ",easting=" + num(tm->e0) +
             ",northing=" + num(tm->n0) + ",scaling=" + num(tm->F0) + datumPart(tm->fdatum);
    case 62:
      if (!lc) return "Lamberts Conic";
      return "Lamberts Conic,lat=" + num(lc->reflatitude()) + ",long=" + num(lc->reflongitude()) + ",easting=" +
             num(lc->refeasting) + ",northing=" + num(lc->refnorthing) + ",south=" + num(lc->ParallelSouth()) +
             ",north=" + num(lc->ParallelNorth()) + datumPart(lc->fdatum);
    case 64:
      return "Mercator,easting=" + num(globe ? globe->refeasting : 0) + ",northing=" + num(globe ? globe->refnorthing : 0) +
             (globe ? datumPart(globe->fdatum) : "");
    case 68:
      if (!stereo) return "Oblique Stereographic";
      // The stereographic object keeps its origin in radians, while the texts and the parameter
      // record use degrees.
      return "Oblique Stereographic,lat=" + num(stereo->lat0 * r2d) + ",long=" + num(stereo->long0 * r2d) + ",easting=" +
             num(stereo->east0) + ",northing=" + num(stereo->north0) + ",scaling=" + num(stereo->F0) +
             datumPart(stereo->fdatum);
    case 65:
      if (!ortho) return "Orthographic";
      return "Orthographic,lat=" + num(ortho->mapCentreLat) + ",long=" + num(ortho->mapCentreLong) + ",easting=" +
             num(ortho->refeasting) + ",northing=" + num(ortho->refnorthing) + datumPart(ortho->fdatum);
    case 100: return "Lat/Long" + (raw ? datumPart(raw->fdatum) : "");
    case 500: return "France RGF93 / Lambert-93";
    case 3007:
      return "Azimuth Equal Area,lat=" + num(globe ? globe->reflatd : 0) + ",long=" + num(globe ? globe->reflongd : 0) +
             ",easting=" + num(globe ? globe->refeasting : 0) + ",northing=" + num(globe ? globe->refnorthing : 0);
    default: break;
  }
  if (c >= 1 && c <= 60) return "UTM,zone=N" + std::to_string(c);
  if (c >= 201 && c <= 260) return "UTM,zone=S" + std::to_string(c - 200);
  if (c >= 347 && c <= 358) return "Australian National Grid (1984),zone=" + std::to_string(c - 300);
  if (c >= 447 && c <= 458) return "Australian National Grid (1994),zone=" + std::to_string(c - 400);
  // The zone is written as 42 to 50, the amount setdef adds to 500.
  if (c >= 542 && c <= 550) return "French Conic,zone=" + std::to_string(c - 500);
  if (c >= 10000 && c <= 100000) return "EPSG:" + std::to_string(c - 10000);
  return "";
}

// Finds the datum for a name in one of three forms: an EPSG ellipsoid, a datum written out after
// "=", or a name in the table. The first two are kept one each per selector and rewritten in
// place, so a projection still pointing at one sees the new numbers. The result stays owned by the
// selector or the table, and is null if there is no table.
Tdatum* TlatLong::resolveDatum(const std::string& name) {
  if (!datums) return nullptr;
  std::string l = lowerText(name);
  size_t at = l.find("epsg,");
  if (at != std::string::npos) {
    std::vector<std::string> f = splitFields(name.substr(at + 5));
    double a = f.size() > 0 ? strToDoubleDot(f[0]) : 0;
    double rf = f.size() > 1 ? strToDoubleDot(f[1]) : 0;
    // a name without its scale factor keeps the ellipsoid at its size: a factor of 0 would
    // shrink it to a point and send every position to the false origin
    double k = f.size() > 2 ? strToDoubleDot(f[2]) : 1;
    if (!epsgDatum_) epsgDatum_ = std::make_unique<Tdatum>();
    if (setAxes(epsgDatum_->param, a, rf)) {
      epsgDatum_->sfactor = 0;   // the numbers changed: the scaled copy must follow
      epsgDatum_->setfactor(k);
    }
    epsgDatumDef_ = name;
    return epsgDatum_.get();
  }
  size_t eq = name.find('=');
  if (eq != std::string::npos) {
    // a datum written out in full: kept apart from the table so no table row changes
    if (!inlineDatum_) inlineDatum_ = std::make_unique<Tdatum>();
    // The text is loaded into a copy of the WGS 84 parameters, so the table's own row stays as it
    // is.
    TdatumParam work = datums->wgs84->param;
    datums->loaddatum(work, name.substr(eq + 1));
    inlineDatum_->param = work;
    inlineDatum_->sfactor = 0;
    inlineDatum_->setfactor(0.9996);
    inlineDef_ = name;
    return inlineDatum_.get();
  }
  if (Tdatum* d = datums->find(name)) return d;
  // An unknown name is not an error: it gives the table's first datum.
  return datums->datumAt(0);
}

// Gives the datum to the object of the current code, so setcode must have run first. Codes without
// a case ignore it.
void TlatLong::applyDatum(const std::string& value) {
  Tdatum* d = resolveDatum(value);
  if (!d) return;
  switch (fcode) {
    case 61:
      if (tm) tm->setDatum(d);
      break;
    case 62:
      if (lc) lc->fdatum = d;
      break;
    case 64:
      if (globe) globe->fdatum = d;
      break;
    case 68:
      if (stereo) stereo->setDatum(d);
      break;
    case 100:
      if (raw) raw->fdatum = d;
      break;
    default: break;
  }
}

void TlatLong::setdef(const std::string& text) {
  // Checked before anything changes, so a definition with a number out of range leaves the present
  // system as it was.
  if (!text.empty() && !definitionNumbersInRange(text)) return;
  // Cleared first because getdef and getP would otherwise go on reporting the former EPSG number,
  // and takesShift could apply its shift to the new system.
  epsgCode = -1;
  if (text.empty()) {
    setcode(99);
    return;
  }
  // Lower case throughout, so the names, keys and values below are compared without regard to
  // case.
  std::string rest = lowerText(text);
  std::string name = nextDefinitionItem(rest);
  if (name == "epsg") {
    TprojMan* pm = ensureProjMan();
    int32_t n = static_cast<int32_t>(strToDoubleDot(rest));
    TProjParams p;
    if (pm && pm->epsg && pm->epsg->getPP(p, n)) {
      epsgCode = n;
      setP(p);
    }
    return;
  }
  int32_t code = definitionNameCode(name, true);
  // With -2 the name is unknown: the current code stays, and the items that follow are applied to
  // that system.
  if (code != -2) setcode(code);
  // the stereographic origin takes the ellipsoid current when it is set, so its datum goes first
  double stereoLat = 0;
  bool stereoLatSet = false;
  while (!rest.empty()) {
    std::string item = nextDefinitionItem(rest);
    size_t eq = item.find('=');
    std::string key = eq == std::string::npos ? item : item.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    if (key == "type") continue;
    double v = strToDoubleDot(value);
    // Read anew for each item, because a zone item changes the code in the middle of the loop.
    int32_t c = fcode;
    if (c == 1 || isUtm(c)) {
      // The bare name gives code 1, and the zone's first letter is its hemisphere: "n31" sets 31
      // and "s31" sets 231. Once the code is no longer 1, a further zone item is ignored.
      if (key == "zone" && !value.empty() && c == 1) {
        int z = static_cast<int>(strToDoubleDot(value.substr(1)));
        setcode(value[0] == 's' ? z + 200 : z);
      }
    } else if (c == 61 && tm) {
      if (key == "lat") tm->setRefLat(v);
      else if (key == "long") tm->setRefLong(v);
      else if (key == "easting") tm->e0 = v;
      else if (key == "northing") tm->n0 = v;
      else if (key == "scaling") tm->F0 = v;
      else if (key == "datum") applyDatum(value);
      else if (key == "south positive") tm->southPositive = value == "yes";
    } else if (c == 62 && lc) {
      if (key == "lat") lc->setreflat(v);
      else if (key == "long") lc->setreflong(v);
      else if (key == "easting") lc->refeasting = v;
      else if (key == "northing") lc->refnorthing = v;
      else if (key == "south") lc->setps(v);
      else if (key == "north") lc->setpn(v);
      else if (key == "datum") applyDatum(value);
    } else if (c == 64 && globe) {
      if (key == "easting") globe->refeasting = v;
      else if (key == "northing") globe->refnorthing = v;
      else if (key == "datum") applyDatum(value);
    } else if (c == 65 && ortho) {
      if (key == "lat") ortho->setreflat(v);
      else if (key == "long") ortho->setreflong(v);
      else if (key == "easting") ortho->refeasting = v;
      else if (key == "northing") ortho->refnorthing = v;
    } else if (c == 3007 && globe) {
      if (key == "lat") globe->setreflat(v);
      else if (key == "long") globe->setreflong(v);
      else if (key == "easting") globe->refeasting = v;
      else if (key == "northing") globe->refnorthing = v;
    } else if (c == 68 && stereo) {
      if (key == "lat") {
        stereoLat = v;
        stereoLatSet = true;
      } else if (key == "long") stereo->setRefLong(v);
      else if (key == "easting") stereo->east0 = v;
      else if (key == "northing") stereo->north0 = v;
      else if (key == "scaling") stereo->F0 = v;
      else if (key == "datum") applyDatum(value);
    } else if (c == 300 || c == 400 || c == 500) {
      // The zone is added to the base code: 300 + 55 = 355, or 500 + 42 = 542. Without a zone item
      // the base code stands.
      if (key == "zone") setcode(c + static_cast<int32_t>(v));
    }
  }
  if (stereoLatSet && stereo) stereo->setRefLat(stereoLat);
}

// Fills the selector's own record and returns a reference to it, so the next getP or setP
// overwrites what the caller sees. Only fields that belong to the current projection are written;
// the others keep what they last held.
TProjParams& TlatLong::getP() {
  fp->projection = fcode;
  fp->epsgcode = epsgCode;
  if (epsgCode > 0) {
    if (TprojMan* pm = ensureProjMan(); pm && pm->epsg) pm->epsg->getPP(*fp, epsgCode);
    return *fp;
  }
  auto dname = [&](const Tdatum* d) { return datumNameOf(d); };
  switch (fcode) {
    case 61:
      if (tm) {
        fp->reflatitude = tm->flat0;
        fp->reflongitude = tm->flong0;
        fp->refeasting = tm->e0;
        fp->refnorthing = tm->n0;
        fp->scaling = tm->F0;
        fp->southPositive = tm->southPositive;
        fp->datumName = dname(tm->fdatum);
      }
      break;
    case 62:
      if (lc) {
        fp->reflatitude = lc->reflatitude();
        fp->reflongitude = lc->reflongitude();
        fp->refeasting = lc->refeasting;
        fp->refnorthing = lc->refnorthing;
        fp->parallelSouth = lc->ParallelSouth();
        fp->parallelNorth = lc->ParallelNorth();
        fp->datumName = dname(lc->fdatum);
      }
      break;
    case 64:
      if (globe) {
        fp->refeasting = globe->refeasting;
        fp->refnorthing = globe->refnorthing;
        fp->datumName = dname(globe->fdatum);
      }
      break;
    case 68:
      if (stereo) {
        fp->reflatitude = stereo->lat0 * r2d;
        fp->reflongitude = stereo->long0 * r2d;
        fp->refeasting = stereo->east0;
        fp->refnorthing = stereo->north0;
        fp->scaling = stereo->F0;
        fp->datumName = dname(stereo->fdatum);
      }
      break;
    case 65:
      if (ortho) {
        fp->reflatitude = ortho->mapCentreLat;
        fp->reflongitude = ortho->mapCentreLong;
        fp->refeasting = ortho->refeasting;
        fp->refnorthing = ortho->refnorthing;
        fp->datumName = dname(ortho->fdatum);
      }
      break;
    case 69:
      fp->refeasting = 0;
      fp->refnorthing = 0;
      fp->datumName.clear();
      break;
    case 3007:
      if (globe) {
        fp->reflatitude = globe->reflatd;
        fp->reflongitude = globe->reflongd;
        fp->refeasting = globe->refeasting;
        fp->refnorthing = globe->refnorthing;
      }
      break;
    default: break;
  }
  return *fp;
}

// Takes over a whole system from a record. A positive EPSG number wins over the other fields,
// which are then read again from the table. setcode runs before the fields are applied, because it
// makes the object that receives them.
void TlatLong::setP(const TProjParams& value) {
  // The caller may hand back the very record that getP returned, which is then already in place.
  if (&value != fp.get()) {
    fp->assign(value);
    // the record's orientation is part of the system it names: a south-oriented Transverse
    // Mercator handed in must not come out north-oriented because the copy leaves the flag out
    fp->southPositive = value.southPositive;
  }
  epsgCode = fp->epsgcode;
  if (epsgCode > 0) {
    if (TprojMan* pm = ensureProjMan(); pm && pm->epsg) pm->epsg->getPP(*fp, epsgCode);
  }
  // Reads the datum name and shift text from fp, so it has to follow the table lookup. It also has
  // to precede setcode, which clears epsgCode for the globe codes.
  loadShift();
  setcode(fp->projection);
  const TProjParams& p = *fp;
  switch (fcode) {
    case 61:
      if (tm) {
        tm->setRefLat(p.reflatitude);
        tm->setRefLong(p.reflongitude);
        tm->e0 = p.refeasting;
        tm->n0 = p.refnorthing;
        tm->F0 = p.scaling;
        tm->southPositive = p.southPositive;
        if (Tdatum* d = resolveDatum(p.datumName)) {
          // The datum is assigned directly here and not through setDatum, so init has to be given
          // its axes.
          tm->fdatum = d;
          tm->init(d->param.a, d->param.b);
        }
      }
      break;
    case 62:
      if (lc) {
        lc->setreflat(p.reflatitude);
        lc->setreflong(p.reflongitude);
        lc->refeasting = p.refeasting;
        lc->refnorthing = p.refnorthing;
        lc->setps(p.parallelSouth);
        lc->setpn(p.parallelNorth);
        if (Tdatum* d = resolveDatum(p.datumName)) lc->fdatum = d;
      }
      break;
    case 64:
      if (globe) {
        globe->refeasting = p.refeasting;
        globe->refnorthing = p.refnorthing;
        if (Tdatum* d = resolveDatum(p.datumName)) globe->fdatum = d;
      }
      break;
    case 68:
      if (stereo) {
        // The datum goes first for the same reason as in setdef: the origin is worked out on the
        // ellipsoid current at that moment.
        if (Tdatum* d = resolveDatum(p.datumName)) stereo->setDatum(d);
        stereo->setRefLat(p.reflatitude);
        stereo->setRefLong(p.reflongitude);
        stereo->east0 = p.refeasting;
        stereo->north0 = p.refnorthing;
        stereo->F0 = p.scaling;
      }
      break;
    case 65:
      if (ortho) {
        ortho->setreflat(p.reflatitude);
        ortho->setreflong(p.reflongitude);
        ortho->refeasting = p.refeasting;
        ortho->refnorthing = p.refnorthing;
      }
      break;
    case 69:
      if (globe) {
        // Web Mercator shares its object with the codes 64 and 3007, whose offsets would otherwise
        // stay in force and move every position.
        globe->refeasting = 0;
        globe->refnorthing = 0;
        globe->fdatum = datums ? datums->wgs84 : nullptr;
      }
      break;
    case 100:
      if (raw) {
        // an EPSG geographic system reaches its datum through its own shift alone
        if (epsgCode > 0) raw->fdatum = datums ? datums->wgs84 : nullptr;
        else if (Tdatum* d = resolveDatum(p.datumName)) raw->fdatum = d;
      }
      break;
    case 3007:
      if (globe) {
        globe->setreflat(p.reflatitude);
        globe->setreflong(p.reflongitude);
        globe->refeasting = p.refeasting;
        globe->refnorthing = p.refnorthing;
      }
      break;
    default: break;
  }
}

double TlatLong::TrueNorthBearing(double x, double y) { return trueNorthBearingOf(*this, x, y); }

// The selector is made on first request and calls back into this object when a zone is picked. The
// callback holds this, which is sound because the selector is owned here and goes with it.
TstatePlane& TlatLong::getSP() {
  if (!fsp) {
    fsp = std::make_unique<TstatePlane>();
    fsp->onSelect = [this](TObject* sender) { onStatePlane(sender); };
  }
  return *fsp;
}

// The zones are NAD83 definitions: they take the GRS 80 ellipsoid. The conic takes its scale
// on the standard parallels from its datum, and the table's WGS 84 row carries 0.9996, which
// would shrink every Lambert zone by 400 parts in a million: the zones get GRS 80 at scale 1.
void TlatLong::onStatePlane(TObject*) {
  if (!fsp) return;
  if (!spDatum_) {
    spDatum_ = std::make_unique<Tdatum>();
    setAxes(spDatum_->param, 6378137, 298.257222101);
    spDatum_->sfactor = 0;
    spDatum_->setfactor(1);
  }
  Tdatum* grs80 = spDatum_.get();
  if (fsp->isTransverse) {
    // setcode guarantees that tm exists, which the lines below use without a test; the conic
    // branch relies on it in the same way for lc.
    setcode(61);
    tm->setDatum(grs80);
    tm->setRefLong(fsp->reflong);
    tm->setRefLat(fsp->reflat);
    tm->e0 = fsp->refeasting;
    tm->n0 = fsp->refnorthing;
    tm->F0 = fsp->scaling;
  } else {
    setcode(62);
    lc->fdatum = grs80;
    lc->setreflong(fsp->reflong);
    lc->setreflat(fsp->reflat);
    lc->refeasting = fsp->refeasting;
    lc->refnorthing = fsp->refnorthing;
    lc->setps(fsp->parallel1);
    lc->setpn(fsp->parallel2);
  }
}

// Returns the grid step and writes its unit code to units, working on half the scale. Scale 50000
// gives s = 25000, which is no longer below 25000, so the step is 5 with unit 1. From 50000 to
// 450000 the bounds are inclusive: scale 100000 still gives 5.
double TlatLong::appropriateGrid(double scale, int32_t& units) {
  double s = scale / 2;
  if (s < 200) return units = 2, 1;
  if (s < 1000) return units = 2, 5;
  if (s < 2000) return units = 2, 10;
  if (s < 8000) return units = 2, 30;
  if (s < 25000) return units = 1, 1;
  if (s <= 50000) return units = 1, 5;
  if (s <= 150000) return units = 1, 10;
  if (s <= 250000) return units = 1, 20;
  if (s <= 450000) return units = 1, 30;
  if (s < 5000000) return units = 0, 1;
  return units = 0, 5;
}

// ---------------------------------------------------------------------------------------------
// TlatLong2

TlatLong2::TlatLong2() {
  // The marks between the steps record how far construction came: if a step throws, the last mark
  // names the one that was running.
  setproc("create");
  isNi = true;
  log("LL a");
  seterr("a");
  ensureOstn();
  log("LL b");
  seterr("b");
  // setEpsg uses projMan without a test, as the conversions do with ostn, so both are made here.
  ensureProjMan();
  log("LL c");
  seterr("c");
  fEpsgCode = 27700;
  log("LL d");
  seterr("d");
  // Must exist before setProj, which passes the code on to it.
  ll = std::make_unique<TlatLong>();
  log("LL e");
  seterr("e");
  setProj(0);
  log("LL f");
  setproc("");
}

TlatLong2::~TlatLong2() {
  ll.reset();
  fepsg.reset();
  pp.reset();
}

Tepsg2* TlatLong2::getEpsg() {
  if (!fepsg) fepsg = std::make_unique<Tepsg2>();
  return fepsg.get();
}

// Selects a system by code and keeps this object, its TlatLong and the EPSG number in step.
void TlatLong2::setProj(int32_t code) {
  fProjType = code;
  ll->setcode(code);
  int32_t n = epsgOfCode(code);
  // a code outside the table has no EPSG number: it must not take another system's shift
  if (n < 0) n = 0;
  // Written after setcode, which sets this field itself for the globe codes.
  ll->epsgCode = n;
  fEpsgCode = n;
}

void TlatLong2::setEpsg(int32_t number) {
  // The number alone is not enough for a repeat: setProj stores a number too, so the type must
  // also show that the system was set through an EPSG definition.
  if (number == fEpsgCode && fProjType == 10000) return;
  // Numbers in the fixed table use their own code, not the definition: 27700 becomes code 0 and so
  // goes through OSTN15.
  if (codeOfEpsg(number) >= 0) {
    setProj(codeOfEpsg(number));
    return;
  }
  fEpsgCode = number;
  // Zero or a negative number is remembered, but the system in use stays the same.
  if (number <= 0) return;
  if (!pp) pp = std::make_unique<TProjParams>();
  pp->projection = 10000;
  projMan->epsg->getPP(*pp, number);
  ll->setP(*pp);
  // No case in getXY or getLL matches 10000, so conversions now go to ll.
  fProjType = 10000;
}

// For the British grid OSTN15 is tried first and the EPSG definition takes over where it gives
// nothing. There is no answer to say which one supplied the position.
void TlatLong2::getXY(double Long, double lat, double& x, double& y) {
  switch (fProjType) {
    case 0: {
      if (ostn->getXY(Long, lat, x, y)) return;
      Tepsg2* e = getEpsg();
      // On for this call only, since the same Tepsg2 also serves the Irish fall-back.
      e->includeUK = true;
      e->setEPSG(27700);
      e->getXY(Long, lat, x, y);
      e->includeUK = false;
      return;
    }
    case 66:
    case 67: {
      bool irish = fProjType == 66;
      if (irish ? ostn->getIrishXY(Long, lat, x, y, isNi) : ostn->getIrishTmXY(Long, lat, x, y, isNi)) return;
      // The second attempt uses the other setting of isNi, so a position that fails under the
      // preferred one still gets its chance before the less direct EPSG definition is used.
      if (irish ? ostn->getIrishXY(Long, lat, x, y, !isNi) : ostn->getIrishTmXY(Long, lat, x, y, !isNi)) return;
      Tepsg2* e = getEpsg();
      e->setEPSG(irish ? 29903 : 2157);
      e->getXY(Long, lat, x, y);
      return;
    }
    // their grid is the longitude and latitude themselves
    case 99:
    case 101:
      x = Long;
      y = lat;
      return;
    // ll writes x and y only on success, so a position it cannot project leaves the caller's
    // values.
    default: ll->getXY(Long, lat, x, y);
  }
}

// On the national grid the answer says whether a position came out. A grid position that
// neither the transformation nor the fall-back definition converted leaves the caller's own
// numbers in place (the tile drawing's corners are not even set then), and those must not pass
// for a longitude and latitude while the fall-back is accepted.
bool TlatLong2::getLL(double x, double y, double& Long, double& lat) {
  switch (fProjType) {
    case 0: {
      if (ostn->getLL(x, y, Long, lat)) return true;
      Tepsg2* e = getEpsg();
      e->includeUK = true;
      e->setEPSG(27700);
      bool ok = e->getLL(x, y, Long, lat);
      e->includeUK = false;
      // The fall-back position may already be in Long and lat when acceptNonOSTN turns it down, so
      // a caller must go by the answer.
      return ok && acceptNonOSTN;
    }
    case 66:
    case 67: {
      bool irish = fProjType == 66;
      if (irish ? ostn->getIrishLL(x, y, Long, lat, isNi) : ostn->getIrishTmLL(x, y, Long, lat, isNi)) return true;
      if (irish ? ostn->getIrishLL(x, y, Long, lat, !isNi) : ostn->getIrishTmLL(x, y, Long, lat, !isNi)) return true;
      Tepsg2* e = getEpsg();
      e->setEPSG(irish ? 29903 : 2157);
      e->getLL(x, y, Long, lat);
      return true;
    }
    case 99:
    case 101:
      Long = x;
      lat = y;
      return true;
    default:
      // Long and lat stay as the caller set them when ll finds no position.
      ll->getLL(x, y, Long, lat);
      return true;
  }
}

bool TlatLong2::validLL(double Long, double lat) {
  int32_t c = fProjType;
  if (c == 0) {
    double x, y;
    // The rough range is tested before the real conversion, and only OSTN15 counts: a position
    // that getXY could reach just by its fall-back is not valid.
    return Tostn15::BroadlyInRange(Long, lat) && ostn->getXY(Long, lat, x, y);
  }
  // The world maps accept the full range of longitude and latitude, edges included.
  if (c == 64 || c == 69 || c == 101 || (c >= 3001 && c <= 3008)) return Long >= -180 && Long <= 180 && lat >= -90 && lat <= 90;
  return ll->validLL(Long, lat);
}

bool TlatLong2::validXY(double x, double y) {
  int32_t c = fProjType;
  if (c == 0) return x > 0 && x < 700000 && y > 0 && y < 1250000;
  // An unspecified grid has no limits, so any numbers pass.
  if (c == 99) return true;
  if (c == 101) return x >= -180 && x <= 180 && y >= -90 && y <= 90;
  // After setEpsg, ll holds the code of the underlying projection while fProjType is 10000, so the
  // test follows that projection.
  return ll->validXY(x, y);
}

double TlatLong2::TrueNorthBearing(double x, double y) { return trueNorthBearingOf(*this, x, y); }
