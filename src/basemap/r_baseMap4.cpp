/*
 * Keeps the stacked layers of the base map, stores them in a project database, and paints them
 * into a view. Each layer in the list owns a record whose settings travel as key=value text;
 * loading sets the format first, then the parameters, because setting the format replaces the
 * record. Drawing runs from the last layer to the first with one shared drawer, which prepares the
 * layer's source, paints it into a bitmap of its own and blends that into the view. Masks and
 * terrain are the exceptions: they work on the view's own picture. Default source locations come
 * from a shared store of recent locations.
 */
#include "basemap/r_baseMap4.h"

#include "basemap/r_Http.h"
#include "basemap/r_VecDraw4.h"
#include "basemap/r_download.h"
#include "basemap/r_gridWarp.h"
#include "basemap/r_water.h"
#include "basemap/r_wms2.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_ecw.h"
#include "raster/r_wic.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <random>
#include <set>

using r_VecDraw4::TstyleOpt;
using r_VecDraw4::TvecDraw4;

// Made by the first call of getCommonData and shared by all layers; reach it through that
// function, since it is null until then.
std::unique_ptr<TcommonData> commonData;

namespace {

std::string lower(std::string s) { return lowerAscii(std::move(s)); }

// the grid box of a GeoTIFF in another system once warped onto the grid; false (why naming
// the reason, or empty for an image without a georeference of its own) when it has none
bool gridBoxOf(const std::string& file, double& x1, double& y1, double& x2, double& y2, std::string& why) {
  TgridWarpPlan plan;
  if (!gridWarpPlan(file, plan, why)) return false;
  x1 = plan.x1, y1 = plan.y1, x2 = plan.x2, y2 = plan.y2;
  return true;
}

// the image a layer draws: a GeoTIFF in another system warped onto the grid, else the file
std::string imageOnGrid(const std::string& fname) {
  std::string why;
  const std::string warped = gridWarpedCopy(fname, why);
  // Three outcomes: a warped copy is drawn in place of the file; an empty answer without a reason
  // means the file is drawn as it is; an empty answer with a reason is logged, and the file is
  // still drawn.
  if (!warped.empty()) return warped;
  if (!why.empty()) log(fname + ": " + why);
  return fname;
}

// to_chars pays no regard to the locale, so the decimal sign is a dot everywhere and toReal can
// read the text back. For example, 55.5 with 6 decimals gives "55.500000".
std::string fixed(double v, int decimals) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// a whole number, or 0 for anything that is not one
int64_t toInt(const std::string& s) {
  std::string t = trimBlanks(s);
  int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be a number: "12px", "1.5", "+5" and a value too large for 64 bits
  // all give 0, as does an empty text. Callers therefore cannot tell a stored 0 from text that was
  // not understood.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

double toReal(const std::string& s) {
  std::string t = trimBlanks(s);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

std::string quotedExt(int fileType) { return "\"" + Tos::getEXT(fileType) + "\""; }

// The text between the first two double quotes, or empty when there is no such pair. It undoes
// quotedExt: from a name such as File of type "shp" it returns shp.
std::string extensionIn(const std::string& name) {
  size_t a = name.find('"');
  if (a == std::string::npos) return "";
  size_t b = name.find('"', a + 1);
  if (b == std::string::npos) return "";
  return name.substr(a + 1, b - a - 1);
}

// The type lookup works on file names, so the extension is given a dummy name in front. No
// extension gives 0, which marks a format left open.
int fileTypeOfExt(const std::string& ext) { return ext.empty() ? 0 : Tos::getFileType("x." + ext); }

int currentYear() {
  if (dateman) return dateman->getyear();
  // before the date services exist (a tool or a test without them) the clock is read here
  auto now = std::chrono::system_clock::now();
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
  return static_cast<int>(ymd.year());
}

std::string agencyLine() {
  return "Contains OS data \u00A9 Crown copyright and database right (" + std::to_string(currentYear()) + ")";
}
const char* forestryLine = "Contains Forestry Commission information licensed under the Open Government License v3.0";
const char* osmLine = "\u00A9 OpenStreetMap contributors";

// The setting replaces only the scheme and host. The tile path is appended here and begins with a
// slash, so a configured host should not end with one.
std::string osmTemplate() { return serviceSetting("osm host", "http://tile.openstreetmap.org") + "/{Z}/{X}/{Y}.png"; }
std::string osmNoLabelsTemplate() {
  return serviceSetting("osm no labels host", "https://tiles.wmflabs.org") + "/osm-no-labels/{Z}/{X}/{Y}.png";
}

Trecent2& theRecent() {
  if (!recent2) recent2 = std::make_unique<Trecent2>();
  return *recent2;
}

std::string yesNo(bool v) { return v ? "yes" : "no"; }

// one ECW notice a session: the library is an optional part of the system
void noteMissingEcw() {
  // Set only once the notice has been shown. While the library is present the flag stays false, so
  // each call asks again.
  static bool said = false;
  if (said || ecwLibraryPresent()) return;
  said = true;
  yo("ECW images cannot be shown: the ECW library is not installed.");
}

}  // namespace

// ============================================================================ type names

std::string BaseTypeName(int code) {
  switch (code) {
    case basePlainColour: return "plain colour";
    case baseWater: return "rivers, lakes, and sea";
    case baseTileFolder: return "directory of bitmap tiles";
    case baseWms: return "Web Map Service";
    case baseXyzTiles: return "Web Map Tile Service";
    case baseTerrain: return "Terrain (altitude)";
    case baseForestInventory: return "National Forest Inventory";
    case baseForestTracks: return "National forest tracks";
    case baseOpenMap: return "Ordnance Survey Open Map";
    case baseOsm: return "Open Street Map";
    case baseOsmNoLabels: return "Open Street Map (no labels)";
    case baseAerial: return "Aerial photography";
    case baseGuideMap: return "Navigation guide map";
    case baseFile: return "File";
    case baseFolder: return "Directory of files";
    case baseMask: return "Mask";
    default: break;
  }
  // A combined code is the kind plus a file type in its last three digits, so code % 1000 recovers
  // the type. The comparisons below rely on the kinds rising in the order file, folder, mask, end.
  // A type of 256 or more, or one without an extension, has no name.
  if (code > baseFile && code < baseKindEnd) {
    int ft = code % 1000;
    if (ft >= 256 || Tos::getEXT(ft).empty()) return "";
    if (code < baseFolder) return "File of type " + quotedExt(ft);
    if (code < baseMask) return "Directory of files of type " + quotedExt(ft);
    return quotedExt(ft) + " file as mask";
  }
  return "";
}

// The inverse of BaseTypeName, without regard to case. The kind is returned and the file type
// comes back separately in fileType, 0 when the name quotes no extension; the caller adds the two
// to get the combined code.
int baseTypeCode(const std::string& name, int& fileType) {
  fileType = 0;
  std::string s = lower(name);
  static const std::pair<const char*, int> exact[] = {
      {"plain colour", basePlainColour},
      {"rivers, lakes, and sea", baseWater},
      {"directory of bitmap tiles", baseTileFolder},
      {"web map service", baseWms},
      {"web map services", baseWms},
      {"web map tile service", baseXyzTiles},
      {"open street map", baseOsm},
      {"open street map (no labels)", baseOsmNoLabels},
      {"aerial photography", baseAerial},
      {"terrain (altitude)", baseTerrain},
      {"national forest inventory", baseForestInventory},
      {"national forest tracks", baseForestTracks},
      {"ordnance survey open map", baseOpenMap}};
  // Whole names are tried before the prefixes below, so the fixed kinds never depend on how their
  // names begin.
  for (const auto& e : exact)
    if (s == e.first) return e.second;
  if (s.rfind("file", 0) == 0) {
    fileType = fileTypeOfExt(extensionIn(name));
    return baseFile;
  }
  if (s.rfind("directory of files", 0) == 0) {
    fileType = fileTypeOfExt(extensionIn(name));
    return baseFolder;
  }
  if (s == "mask") return baseMask;
  if (s.find("file as mask") != std::string::npos) {
    fileType = fileTypeOfExt(extensionIn(name));
    return baseMask;
  }
  // An unknown name ends as plain colour. That is not final for a stored layer: loadFromList takes
  // the kind from the "type" key whenever the record is still plain colour.
  return basePlainColour;
}

// ============================================================================ TcommonData

TcommonData::TcommonData() { theRecent(); }

TcommonData& getCommonData() {
  if (!commonData) commonData = std::make_unique<TcommonData>();
  return *commonData;
}

// A remembered location wins. Otherwise a default is looked for in the common data directory, or
// built from a service address, and then remembered. When nothing is found the empty result does
// not count as remembered, so the next call searches again and can pick up a file added in the
// meantime.
std::string TcommonData::getFile(int type) {
  std::string key = BaseTypeName(type);
  std::string loc = theRecent().getLoc(key);
  if (!loc.empty()) return loc;
  std::string dir = os ? os->commonDataDir : std::string();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // Gives the full path only when the file is there. Without a common data directory the answer is
  // empty, so a bare relative name is never tried against the current directory.
  auto existing = [&](const std::string& rel) {
    std::string f = dir + rel;
    return !dir.empty() && fileExists(f) ? f : std::string();
  };
  switch (type) {
    case baseWater: loc = existing("GBwater.db"); break;
    case baseTerrain: loc = existing("GBterrain.terDb"); break;
    case baseForestInventory: loc = existing("nf_roads/National_Forest_Inventory_Woodland_GB_2018.shp"); break;
    case baseForestTracks: loc = existing("nf_roads/National_Forest_Estate_Roads_GB.shp"); break;
    case baseOpenMap: loc = openMapXyzTemplate(); break;
    case baseOsm: loc = osmTemplate(); break;
    case baseOsmNoLabels: loc = osmNoLabelsTemplate(); break;
    case baseGuideMap: loc = "Open Street Map"; break;
    default: break;
  }
  theRecent().setLoc(key, loc);
  return loc;
}

void TcommonData::setFile(int type, const std::string& value) { theRecent().setLoc(BaseTypeName(type), value); }

// Kinds with a known publisher answer with a built-in credit line whatever setCopy has stored; the
// text in the store is used for the other kinds alone.
std::string TcommonData::getCopy(int type) {
  switch (type) {
    case baseWater:
    case baseTerrain:
    case baseOpenMap: return agencyLine();
    case baseForestInventory:
    case baseForestTracks: return forestryLine;
    case baseOsm:
    case baseOsmNoLabels: return osmLine;
    default: return theRecent().getCopy(BaseTypeName(type));
  }
}

void TcommonData::setCopy(int type, const std::string& value) { theRecent().setCopy(BaseTypeName(type), value); }

// Tests the remembered location only and looks for no default, so dataFile has to be called first
// where a default should count. Plain colour, open map, file and folder layers pass without a
// location.
bool TcommonData::valid(int type) {
  if (type == basePlainColour || type == baseOpenMap || type == baseFile || type == baseFolder) return true;
  std::string loc = theRecent().getLoc(BaseTypeName(type));
  if (loc.empty()) return false;
  switch (type) {
    case baseWater: return validWaterFile(loc);
    case baseTerrain: return validTerLite(loc);
    case baseAerial: {
      // Aerial photography has three forms of source: a tile address, "file=" with a path, or an
      // extension followed by "dir=" with a folder. "tif dir=/maps/air" splits at the first equals
      // sign into "tif dir" and "/maps/air", and the folder is then checked for existence.
      size_t eq = loc.find('=');
      if (eq == std::string::npos) return ValidWMTS(loc);
      std::string head = loc.substr(0, eq), rest = loc.substr(eq + 1);
      if (head.find("dir") != std::string::npos) return directoryExists(rest);
      return fileExists(rest);
    }
    default: return true;
  }
}

// ============================================================================ TbaseMapRec

TbaseMapRec::TbaseMapRec() { clear(); }
TbaseMapRec::~TbaseMapRec() { clear(); }

// vecDraw holds bare pointers to the four style options, so they are dropped together. The values
// set here are the ones loadFromList assumes for absent keys, apart from the kinds with defaults
// of their own in setType. The kind itself, the file class and the bounds are left as they are.
void TbaseMapRec::clear() {
  pointOpt.reset();
  lineOpt.reset();
  polyOpt.reset();
  textOpt.reset();
  vecDraw.reset();
  fname.clear();
  ftable.clear();
  files.reset();
  terLiteDraw.reset();
  visible = true;
  dropIn = 0;
  dropOut = 10000000;
  colour = 15138790;
  waterColour = 16770780;
  foreshoreColour = 12517370;
  ftype = 5;
  ftitle.clear();
  fservice.clear();
  grey = extGrey = false;
  blackColour = extBlackColour = 0;
  intensity = 100;
  extOpacity = 100;
  opacity = 100;
  defaultLat = 55.5;
  defaultLong = -5.5;
  defaultScale = 10000;
  isUK = true;
}

// The range is half open: a scale equal to dropIn shows the layer and one equal to dropOut hides
// it. Two layers that meet at 50000 therefore change over there without both being drawn.
bool TbaseMapRec::isVisible(double scale) const { return visible && dropIn <= scale && scale < dropOut; }

// Sets the kind together with its own defaults, overwriting colour, intensity or source for some
// kinds. Values read or copied from elsewhere must be applied after this call. For aerial
// photography it also opens the common source through setName.
void TbaseMapRec::setType(int32_t code) {
  fbasetype = code;
  switch (code) {
    case baseWater: colour = 16744512; break;
    case baseTerrain: {
      // the model is made over a file only: one made over none would hold no heights and never
      // be made again once the terrain database comes
      if (!GBter) {
        std::string f = getCommonData().dataFile(baseTerrain);
        if (!f.empty()) GBter = std::make_unique<TterLite2>(f);
      }
      // The drawer may be made over no model at all, when no terrain database is known yet.
      // drawLayer gives it the current model before each drawing.
      if (!terLiteDraw) terLiteDraw = std::make_unique<TterLiteDraw>(GBter.get());
      intensity = 50;
      colour = 128;
      break;
    }
    case baseOsm:
    case baseOsmNoLabels: fname = getCommonData().dataFile(code); break;
    case baseAerial: setName(getCommonData().dataFile(baseAerial)); break;
    default: break;
  }
}

// Makes an option set only for the kinds of object the drawer holds, and hands over all four
// pointers, null ones included, so that the drawer keeps none to a set freed above.
void TbaseMapRec::makeStyleOptions() {
  pointOpt.reset();
  lineOpt.reset();
  polyOpt.reset();
  textOpt.reset();
  if (!vecDraw) return;
  const bSet& kinds = vecDraw->obTypes;
  if (kinds.test(1)) pointOpt = std::make_unique<TstyleOpt>(1);
  if (kinds.test(2)) lineOpt = std::make_unique<TstyleOpt>(2);
  if (kinds.test(6)) polyOpt = std::make_unique<TstyleOpt>(6);
  if (kinds.test(20)) textOpt = std::make_unique<TstyleOpt>(20);
  vecDraw->pointOpt = pointOpt.get();
  vecDraw->lineOpt = lineOpt.get();
  vecDraw->polyOpt = polyOpt.get();
  vecDraw->textOpt = textOpt.get();
}

// Opens the source of a layer: settles its file class, makes the vector drawer or the folder list,
// and finds the bounds. fbasetype, ftype, fileClass and ftable must be right beforehand, as they
// decide how the text is read. An empty source only clears the name.
void TbaseMapRec::setName(const std::string& source) {
  fname = source;
  if (source.empty()) return;
  aerialType = 0;
  if (fbasetype == baseAerial) {
    aerialType = baseXyzTiles;
    if (source.rfind("file=", 0) == 0) {
      fname = source.substr(5);
      ftype = Tos::getFileType(fname);
      fileClass = Tos::FileClass(ftype);
      aerialType = baseFile;
    } else if (source.find("dir=") != std::string::npos) {
      // The first three characters before the equals sign name the format. "tif dir=/maps/air"
      // gives the path "/maps/air" and the file type of "tif"; a head that begins with anything
      // else gives whatever type those three characters map to.
      size_t eq = source.find('=');
      std::string head = source.substr(0, eq);
      fname = source.substr(eq + 1);
      ftype = fileTypeOfExt(head.substr(0, std::min<size_t>(3, head.size())));
      fileClass = Tos::FileClass(ftype);
      aerialType = baseFolder;
    }
    // A tile address has no file to open and no bounds to find.
    if (aerialType == baseXyzTiles) return;
  }
  bool vector = fileClass == 1;
  if (vector) vecDraw = std::make_unique<TvecDraw4>();
  bool folder = fbasetype == baseFolder || aerialType == baseFolder;
  if (folder) {
    files = std::make_unique<TStringList>();
    if (directoryExists(fname)) Tos::FileList(fname, Tos::getEXT(ftype), *files);
    if (ftype == fileEcw && files->count() > 0) noteMissingEcw();
    if (vector) {
      vecDraw->setFiles(*files);
      x1 = vecDraw->x1;
      y1 = vecDraw->y1;
      x2 = vecDraw->x2;
      y2 = vecDraw->y2;
    } else {
      // The first placed image sets the box and later ones widen it. Starting from the bounds
      // already in the record would pull them into the union. When no image can be placed the
      // bounds stay unchanged.
      bool first = true;
      std::string notPlaced;
      for (int i = 0; i < files->count(); ++i) {
        double a1, b1, a2, b2;
        std::string refused, why;
        bool ok = ftype == fileEcw ? getBounds((*files)[i], a1, b1, a2, b2)
                              : getCalibration((*files)[i], a1, b1, a2, b2, refused);
        // an image in another system covers the box it is warped onto
        if (!ok && ftype != fileEcw) ok = gridBoxOf((*files)[i], a1, b1, a2, b2, why);
        // Reasons are gathered into a single message for the folder, so that a folder full of
        // unplaced images does not raise one message each. The reason from the warp is preferred
        // to the one from the calibration.
        if (!ok && (!why.empty() || !refused.empty()))
          notPlaced += "\r" + (*files)[i] + ": " + (why.empty() ? refused : why);
        if (!ok) continue;
        if (first) {
          x1 = a1, y1 = b1, x2 = a2, y2 = b2;
          first = false;
        } else {
          x1 = std::min(x1, a1), y1 = std::min(y1, b1), x2 = std::max(x2, a2), y2 = std::max(y2, b2);
        }
      }
      if (!notPlaced.empty()) yo("Images of the folder " + fname + " that are not placed:" + notPlaced);
    }
  } else if (vector) {
    vecDraw->setFilename(fname, ftable);
    x1 = vecDraw->x1;
    y1 = vecDraw->y1;
    x2 = vecDraw->x2;
    y2 = vecDraw->y2;
  } else if (ftype >= 3 && ftype <= 5) {
    std::string refused;
    // a pipe or a device is never read as the layer's image, and the user is told why
    if (notARegularFile(fname)) yo(fname + ": " + notARegularFileWhy + "; the image is not placed");
    if (fileExists(fname) && !getCalibration(fname, x1, y1, x2, y2, refused)) {
      // an image in another system is drawn warped onto the grid, where the warp puts it
      TgridWarpPlan plan;
      std::string why;
      if (gridWarpPlan(fname, plan, why)) x1 = plan.x1, y1 = plan.y1, x2 = plan.x2, y2 = plan.y2;
      else if (!why.empty() || !refused.empty())
        yo(fname + ": " + (why.empty() ? refused : why) + "; the image is not placed");
    }
  } else if (ftype == fileEcw) {
    if (fileExists(fname) && !getBounds(fname, x1, y1, x2, y2)) noteMissingEcw();
  }
  // Comes last because it reads the kinds of object from the drawer, which has its files only now.
  if (vector) makeStyleOptions();
}

// setType goes first because it overwrites colour, intensity and, for some kinds, the source; the
// copies below then put the source record's values in place. The vector drawer, file list and
// style options are not copied, and no file is opened for the copied name.
void TbaseMapRec::assign(TbaseMapRec& source) {
  setType(source.fbasetype);
  colour = source.colour;
  visible = source.visible;
  dropIn = source.dropIn;
  dropOut = source.dropOut;
  waterColour = source.waterColour;
  foreshoreColour = source.foreshoreColour;
  ftype = source.ftype;
  fileClass = source.fileClass;
  fname = source.fname;
  ftable = source.ftable;
  fservice = source.fservice;
  grey = source.grey;
  extGrey = source.extGrey;
  blackColour = source.blackColour;
  extBlackColour = source.extBlackColour;
  intensity = source.intensity;
  extOpacity = source.extOpacity;
  defaultLat = source.defaultLat;
  defaultLong = source.defaultLong;
  defaultScale = source.defaultScale;
  isUK = source.isUK;
}

void TbaseMapRec::loadFromList(const TStringList& list) {
  // the last value of each key, keys without regard to case, values trimmed
  auto value = [&](const char* key, bool& found) {
    found = false;
    std::string v;
    for (int i = 0; i < list.count(); ++i) {
      const std::string& line = list[i];
      // The split is at the first equals sign, so a value may hold others:
      // "source=file=/maps/a.tif" gives the key "source" and the value "file=/maps/a.tif".
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (lower(trimBlanks(line.substr(0, eq))) == key) {
        v = trimBlanks(line.substr(eq + 1));
        found = true;
      }
    }
    return v;
  };
  auto str = [&](const char* key, const std::string& def) {
    bool found;
    std::string v = value(key, found);
    return found ? v : def;
  };
  // The default stands in for a missing key only. A key that is present with text that is no
  // number gives 0.
  auto num = [&](const char* key, int64_t def) {
    bool found;
    std::string v = value(key, found);
    return found ? toInt(v) : def;
  };
  auto real = [&](const char* key, double def) {
    bool found;
    std::string v = value(key, found);
    return found ? toReal(v) : def;
  };
  // Only "yes", in any case, is true; every other value of a key that is present counts as no.
  auto flag = [&](const char* key, bool def) {
    bool found;
    std::string v = value(key, found);
    return found ? lower(v) == "yes" : def;
  };
  // A record whose kind is already set keeps it, whatever the "type" key says. This comes before
  // the other values because setType would overwrite some of them.
  if (fbasetype == basePlainColour) setType(static_cast<int32_t>(num("type", 0)));
  visible = flag("visible", true);
  dropIn = static_cast<uint32_t>(num("drop in", 0));
  dropOut = static_cast<uint32_t>(num("drop out", 10000000));
  colour = static_cast<TColor>(num("colour", 15138790));
  waterColour = static_cast<TColor>(num("water colour", 16770780));
  foreshoreColour = static_cast<TColor>(num("foreshore colour", 12517370));
  // Terrain has other defaults, the same as in setType: shading at 50 and contours in colour 128.
  // Without this branch a terrain layer with no such keys would take the general colour and an
  // intensity of 100.
  if (isTerrain()) {
    intensity = static_cast<int32_t>(num("intensity", 50));
    colour = static_cast<TColor>(num("colour", 128));
  } else {
    intensity = static_cast<int32_t>(num("intensity", 100));
  }
  grey = flag("grey", false);
  opacity = static_cast<int32_t>(num("opacity", 100));
  extGrey = flag("external grey", false);
  extOpacity = static_cast<int32_t>(num("external opacity", 100));
  blackColour = static_cast<TColor>(num("black colour", 0));
  extBlackColour = static_cast<TColor>(num("external black colour", 0));
  ftype = static_cast<int32_t>(num("file type", 5));
  // the class follows the file type, so that a layer whose format was left open (0) still
  // opens a vector file as one
  if (ftype >= 0 && ftype < 256) fileClass = Tos::FileClass(ftype);
  ftitle = str("title", "");
  std::string source = str("source", "");
  // The table has to be known before setName below, which passes it on when it opens a vector
  // file.
  ftable = str("table", "");
  fservice = str("service", "");
  defaultLat = real("lat", 55.5);
  defaultLong = real("long", -5.5);
  defaultScale = static_cast<int32_t>(num("scale", 10000));
  isUK = flag("is uk", true);
  // Files, folders and masks are opened here, after file type, class and table have been read. The
  // other kinds only keep the text.
  if (fbasetype == baseFile || fbasetype == baseFolder || fbasetype == baseMask) setName(source);
  else fname = source;
  if (terLiteDraw) {
    terLiteDraw->contourSpacing = real("contour spacing", 10);
    terLiteDraw->colourIntensity = static_cast<int>(num("altitude colours", 0));
  }
}

// Writes the type and those values that differ from what loadFromList assumes for an absent key.
// The two functions must keep the same defaults: a default changed in one alone would alter every
// saved layer that relied on it. Style options are not written.
void TbaseMapRec::saveToList(TStringList& list) {
  list.clear();
  list.add("type=" + std::to_string(fbasetype));
  if (!visible) list.add("visible=no");
  if (dropIn != 0) list.add("drop in=" + std::to_string(dropIn));
  if (dropOut < 10000000) list.add("drop out=" + std::to_string(dropOut));
  if (colour != 15138790) list.add("colour=" + std::to_string(colour));
  if (waterColour != 16770780) list.add("water colour=" + std::to_string(waterColour));
  if (foreshoreColour != 12517370) list.add("foreshore colour=" + std::to_string(foreshoreColour));
  if (intensity != (isTerrain() ? 50 : 100)) list.add("intensity=" + std::to_string(intensity));
  if (grey) list.add("grey=yes");
  if (opacity != 100) list.add("opacity=" + std::to_string(opacity));
  if (blackColour != 0) list.add("black colour=" + std::to_string(blackColour));
  if (extGrey) list.add("external grey=yes");
  if (extOpacity != 100) list.add("external opacity=" + std::to_string(extOpacity));
  if (extBlackColour != 0) list.add("external black colour=" + std::to_string(extBlackColour));
  if (!ftitle.empty()) list.add("title=" + ftitle);
  if (!fname.empty()) list.add("source=" + fname);
  if (!ftable.empty()) list.add("table=" + ftable);
  if (!fservice.empty()) list.add("service=" + fservice);
  if (ftype != fileJpeg) list.add("file type=" + std::to_string(ftype));
  if (defaultLat != 55.5) list.add("lat=" + fixed(defaultLat, 6));
  if (defaultLong != -5.5) list.add("long=" + fixed(defaultLong, 6));
  if (defaultScale != 10000) list.add("scale=" + std::to_string(defaultScale));
  if (!isUK) list.add("is uk=" + yesNo(false));
  if (terLiteDraw && isTerrain()) {
    if (terLiteDraw->contourSpacing != 10) list.add("contour spacing=" + fixed(terLiteDraw->contourSpacing, 6));
    if (terLiteDraw->colourIntensity > 0) list.add("altitude colours=" + std::to_string(terLiteDraw->colourIntensity));
  }
}

// ============================================================================ TbaseMapSet

namespace {
int32_t randomUid() {
  // Seeded once and kept for the run. The range 0 to 99998 holds 99999 values, the number newUid
  // tests against.
  static std::mt19937 gen{std::random_device{}()};
  return static_cast<int32_t>(std::uniform_int_distribution<int>(0, 99998)(gen));
}
}  // namespace

TbaseMapSet::TbaseMapSet() : bmr(std::make_unique<TbaseMapRec>()), uid(randomUid()) {}
TbaseMapSet::~TbaseMapSet() = default;

void TbaseMapSet::setFormat(int32_t code) {
  fformat = code;
  bmr = std::make_unique<TbaseMapRec>();
  if (code < baseFile) {
    bmr->setType(code);
  } else {
    bmr->setType(code / 1000 * 1000);
    bmr->ftype = code % 1000;
    bmr->fileClass = bmr->ftype < 256 ? Tos::FileClass(bmr->ftype) : 0;
  }
}

std::string TbaseMapSet::getParams() {
  TStringList list;
  bmr->saveToList(list);
  std::string out;
  for (int i = 0; i < list.count(); ++i) out += list[i] + "\r\n";
  return out;
}

// Takes text of several lines with any line ending, or one line of items parted by commas. Empty
// text changes nothing, so the defaults of setType remain; loading an empty list would put the
// general ones in their place.
void TbaseMapSet::setParams(const std::string& text) {
  if (text.empty()) return;
  TStringList list;
  bool oneLine = text.find('\r') == std::string::npos && text.find('\n') == std::string::npos;
  // getParams ends even a single line with a line break, so its own output does not come this way
  // and a comma in a path or title survives.
  if (oneLine && text.find(',') != std::string::npos) {
    std::string rest = text;
    while (!rest.empty()) {
      std::string item = Tos::getnext(rest);
      if (!item.empty()) list.add(item);
    }
  } else {
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find_first_of("\r\n", pos);
      std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (!line.empty()) list.add(line);
      if (end == std::string::npos) break;
      pos = end + 1;
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
  }
  bmr->loadFromList(list);
}

// ============================================================================ TbaseMap4

TbaseMap4::TbaseMap4(TliteDB* database) : bmd(std::make_unique<TbaseMapDraw>()) {
  range = 10000;
  if (database) load(*database);
}

TbaseMap4::~TbaseMap4() {
  // An exception leaving a destructor would end the program, so a failed save is logged instead.
  // With abandon set nothing is written.
  try {
    if (db && !abandon) save(*db);
  } catch (const std::exception& e) {
    log(std::string("basemap save failed: ") + e.what());
  }
  onChange = nullptr;
  close();
}

TbaseMapSet* TbaseMap4::getItem(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return a[static_cast<size_t>(index)].get();
}

// Raising the flag also marks the view as changed and moves the generation on. Passing false
// clears fchanged alone, so those who follow the other two still see that something happened.
void TbaseMap4::setChanged(bool value) {
  fchanged = value;
  if (value) {
    fViewChanged = true;
    ++generation_;
  }
}

void TbaseMap4::fireChange() {
  if (onChange) onChange(this);
}

void TbaseMap4::close() { a.clear(); }

void TbaseMap4::clear() {
  close();
  range = 10000;
  fireChange();
}

int32_t TbaseMap4::newUid() const {
  std::set<int32_t> used;
  for (const auto& e : a) used.insert(e->uid);
  // With fewer than 99999 ids in use at least one value of the range is free, so the loop below
  // comes to an end. A full range gives -1.
  if (used.size() >= 99999) return -1;
  for (;;) {
    int32_t u = randomUid();
    if (!used.count(u)) return u;
  }
}

// The handler runs before the caller can set format or parameters, so at that moment the layer is
// still a plain default. addAtTop raises the flag but does not call the handler.
int TbaseMap4::add(const std::string& name) {
  auto e = std::make_unique<TbaseMapSet>();
  e->name = name;
  e->uid = newUid();
  a.push_back(std::move(e));
  setChanged(true);
  fireChange();
  return count() - 1;
}

int TbaseMap4::addAtTop(const std::string& name) {
  auto e = std::make_unique<TbaseMapSet>();
  e->name = name;
  e->uid = newUid();
  a.insert(a.begin(), std::move(e));
  setChanged(true);
  return 0;
}

// The index is not checked here or in exchange; it has to lie between 0 and count() - 1.
void TbaseMap4::Delete(int index) {
  a.erase(a.begin() + index);
  setChanged(true);
  fireChange();
}

void TbaseMap4::exchange(int index1, int index2) {
  std::swap(a[static_cast<size_t>(index1)], a[static_cast<size_t>(index2)]);
  setChanged(true);
}

void TbaseMap4::initTable(TliteDB& database) {
  if (database.tableExists("basemap")) return;
  database.ExecSQL("CREATE TABLE IF NOT EXISTS \"basemap\" (\"uid\" INTEGER, \"name\" TEXT, \"type\" TEXT, "
                   "\"params\" TEXT, \"copyright\" TEXT)");
  database.gettables();
}

void TbaseMap4::load(TliteDB& database) {
  // The handler is held back so that clear does not announce an empty map half way; it is put back
  // at the end and called once. The range is read after clear, which resets it to 10000.
  TNotifyEvent held = onChange;
  onChange = nullptr;
  clear();
  db = &database;
  range = r_settings::settings().readDouble(database, "view", "range", 10000);
  initTable(database);
  bool hasUid = database.columnExists("basemap", "uid");
  std::set<int32_t> seen;
  TSQLiteStmt stmt = database.start("SELECT * FROM \"basemap\"");
  if (stmt) {
    int columns = database.ColumnCount(stmt);
    // Columns are read by position. A table without a uid column has everything one place further
    // left, so the name is column 0 instead of 1. A column beyond the row's width reads as empty.
    int first = hasUid ? 1 : 0;
    auto column = [&](int c) { return c < columns ? database.getstr(stmt, c) : std::string(); };
    while (database.getnext(stmt)) {
      int32_t uid;
      if (hasUid) {
        uid = database.getint(stmt, 0);
        // The first row with a given uid is kept and later ones are skipped. Rows without uids get
        // random ones, drawn again until unused.
        if (seen.count(uid)) continue;
      } else {
        do uid = randomUid();
        while (seen.count(uid));
      }
      seen.insert(uid);
      auto e = std::make_unique<TbaseMapSet>();
      e->name = column(first);
      e->uid = uid;
      int ft = 0;
      int code = baseTypeCode(column(first + 1), ft);
      // Adds the file type to the kind, giving setFormat the combined code from which save writes
      // the same type name again.
      if (code >= baseFile) code += ft;
      e->setFormat(code);
      e->setParams(column(first + 2));
      e->bmr->copyright = column(first + 3);
      a.push_back(std::move(e));
    }
    database.finish(stmt);
  }
  onChange = held;
  fireChange();
}

bool TbaseMap4::save(TliteDB& database) {
  // the old table goes only when the new one is complete: drop, create and insert commit
  // together or not at all
  if (database.inTrans) return false;
  database.beginUpdate();
  bool ok = database.ExecSQL("DROP TABLE IF EXISTS \"basemap\"") &&
            database.ExecSQL("CREATE TABLE \"basemap\" (\"uid\" INTEGER, \"name\" TEXT, \"type\" TEXT, "
                             "\"params\" TEXT, \"copyright\" TEXT)");
  for (const auto& e : a) {
    if (!ok) break;
    // The values are bound to the statement, so quotes in a name or a path need no escaping.
    ok = database.ExecSQLwith(
        "INSERT INTO \"basemap\" (\"uid\", \"name\", \"type\", \"params\", \"copyright\") VALUES (?, ?, ?, ?, ?)",
        {std::to_string(e->uid), e->name, BaseTypeName(e->fformat), e->getParams(), e->bmr->copyright});
  }
  // a commit refused (another connection reading, a full disc) rolls back as a whole
  database.lastError.clear();
  database.endUpdate();
  if (!database.lastError.empty()) ok = false;
  database.gettables();
  // The range is stored only after the table was written, so a failed save leaves the old range
  // beside the old table.
  if (ok) r_settings::settings().writeDouble(database, "view", "range", range);
  return ok;
}

// The first layer made ends on top, as Draw paints the last one first: water, open map, then
// terrain at the bottom. With these limits, scale 60000 shows terrain only; at exactly 100000 the
// open map begins and terrain stops.
void TbaseMap4::makeDefaultBasemap(TliteDB* database) {
  clear();
  TcommonData& cd = getCommonData();
  // the default sources are registered first, so that a file present on this machine counts
  cd.dataFile(baseWater);
  cd.dataFile(baseTerrain);
  auto layer = [&](int type, const std::string& params) {
    int i = add(BaseTypeName(type));
    TbaseMapSet& e = *a[static_cast<size_t>(i)];
    // Replaces the random id by the layer's place in the list, counted from 1.
    e.uid = i + 1;
    e.setFormat(type);
    e.setParams(params);
  };
  if (cd.valid(baseWater)) layer(baseWater, "type=1\rdrop out=50000\ropacity=70\rsource=" + cd.dataFile(baseWater));
  if (cd.valid(baseOpenMap)) layer(baseOpenMap, "type=51\rdrop in=100000\ropacity=65\rsource=" + cd.dataFile(baseOpenMap));
  // For terrain the opacity drives the contour lines, so 0 sets their intensity to 0, while
  // shading keeps its default of 50 and the altitude colours get 70. No source is given, since the
  // terrain model is shared by the whole program.
  if (cd.valid(baseTerrain)) layer(baseTerrain, "type=6\rcolour=128\rdrop out=100000\ropacity=0\raltitude colours=70");
  if (database) save(*database);
}

void TbaseMap4::importFromVersion2(TQVini& ini) {
  close();
  TcommonData& cd = getCommonData();
  // The old settings hold strengths, not switches: a positive "aerial" becomes the opacity of an
  // aerial layer, and 0 or less means the default base map. "altitude" counts only beside a
  // positive "aerial", while "water" is looked at in both cases.
  int aerial = ini.readInteger("project", "aerial", 0);
  if (aerial <= 0) {
    makeDefaultBasemap(db);
  } else {
    if (cd.valid(baseAerial)) {
      int i = add("Aerial photography");
      TbaseMapSet& e = *a[static_cast<size_t>(i)];
      e.setFormat(baseAerial);
      e.bmr->opacity = aerial;
      e.bmr->setName(cd.dataFile(baseAerial));
    }
    int altitude = ini.readInteger("project", "altitude", 0);
    if (altitude > 0) {
      int i = add("Terrain (altitude)");
      TbaseMapSet& e = *a[static_cast<size_t>(i)];
      e.setFormat(baseTerrain);
      e.setParams("type=6\rcolour=128\rdrop out=100000\ropacity=0\raltitude colours=" + std::to_string(altitude));
    }
  }
  int water = ini.readInteger("project", "water", 0);
  if (water > 0 && cd.valid(baseWater)) {
    addAtTop("Water");
    TbaseMapSet& e = *a[0];
    e.setFormat(baseWater);
    e.bmr->opacity = water;
    e.bmr->setName(cd.dataFile(baseWater));
  }
  // Default layers are numbered from 1 and added ones at random, so all are numbered afresh in
  // list order.
  for (size_t i = 0; i < a.size(); ++i) a[i]->uid = static_cast<int32_t>(i + 1);
}

void TbaseMap4::Draw(Tview& view) {
  setproc("Draw");
  // Cleared before the loop, so a change made while drawing is still flagged afterwards.
  fchanged = false;
  // From the last to the first, so that layer 0 is painted over all others and a mask alters only
  // the layers after it in the list.
  for (int i = count() - 1; i >= 0; --i) {
    TbaseMapSet& e = *a[static_cast<size_t>(i)];
    if (!e.bmr || !e.bmr->isVisible(view.scale())) continue;
    bmd->setBmr(e.bmr.get());
    log("basemap draw " + std::to_string(i));
    bmd->Draw(view);
  }
  log("basemap draw finished");
  setproc("");
}

// ============================================================================ TbaseMapDraw

TbaseMapDraw::TbaseMapDraw()
    : bm(std::make_unique<Tbm24>()), mono(std::make_unique<TbitmapMono>()), flatLong(std::make_unique<TlatLong2>()) {}

TbaseMapDraw::~TbaseMapDraw() = default;

// Keeps a bare pointer: the layer has to live until the drawing is done or another one is set.
void TbaseMapDraw::setBmr(TbaseMapRec* layer) {
  bmr = layer;
  if (layer && layer->fbasetype == baseWater) flatLong->setProj(0);
}

void TbaseMapDraw::step(const std::string& name, uint32_t start) {
  log("drawing " + name + ": " + std::to_string(getTickCount() - start));
}

void TbaseMapDraw::white() { bm->fillAll(Tbgr{255, 255, 255}); }

// Chooses the drawers for this layer. Those of the previous layer are let go first, so a source
// that cannot be opened leaves a null pointer, which drawLayer handles, and never the last layer's
// picture. The tile clients belong to the tile manager and are only forgotten here.
void TbaseMapDraw::prepare(Tview&, TbaseMapRec& r) {
  osWmts = nullptr;
  wms.reset();
  wicDir.reset();
  wic.reset();
  webTiles = nullptr;
  auto rasterFolder = [&](const std::string& folder, int type) {
    // A missing folder or a failed load leaves wicDir null, and drawLayer then paints white.
    if (!directoryExists(folder)) return;
    wicDir = std::make_unique<TwicDir>();
    // GeoTIFFs in another system are drawn warped onto the grid, as a layer of one image is
    wicDir->onGridBox = gridBoxOf;
    wicDir->onGridCopy = [](const std::string& file, std::string& why) { return gridWarpedCopy(file, why); };
    if (!wicDir->load(folder, type)) wicDir.reset();
  };
  switch (r.fbasetype) {
    case baseTileFolder: rasterFolder(r.fname, r.ftype); break;
    case baseWms:
      // the capabilities come in the background, once for each service; until they are in,
      // the layer is not drawn
      if (std::string caps; !r.fname.empty() && !r.fservice.empty() && wmsCapabilitiesAtHand(r.fname, caps)) {
        wms = std::make_unique<Twms2>();
        wms->setUrl(r.fname, caps);
        wms->image().clear();
        // The service text is the layer's title, while the request needs its name. When no layer
        // has that title the image is left without layers.
        int layer = wms->LayerFromTitle(r.fservice);
        if (layer >= 0)
          if (TwmsLayer2* l = wms->getItem(layer)) wms->image().addLayer(l->name);
      }
      break;
    case baseXyzTiles:
      if (!r.fname.empty() && !r.ftitle.empty()) webTiles = webTilesMan().FindOrAdd(r.ftitle, r.fname, 19);
      break;
    case baseTerrain: r.terLiteDraw->contourColour = r.colour; break;
    // the tile manager's one national-grid client: it fetches missing tiles in the background,
    // and a client made for each draw would drop those fetches at every redraw
    case baseOpenMap: osWmts = webTilesMan().OpenMap(); break;
    case baseOsm:
    case baseOsmNoLabels:
      // The address is fetched again for each draw, so a source changed in the common data is
      // taken up without the layer being made anew.
      r.fname = getCommonData().dataFile(r.fbasetype);
      webTiles = webTilesMan().FindOrAdd(r.fbasetype == baseOsm ? "osm" : "osm-nolabels", r.fname, 19);
      break;
    case baseAerial:
      if (r.aerialType == 0 || r.aerialType == baseXyzTiles) {
        // a layer without an address draws white; it never binds the name "aerial" to an empty
        // template for the rest of the run
        if (!r.fname.empty()) webTiles = webTilesMan().FindOrAdd("aerial", r.fname, 19);
      } else if (r.aerialType == baseFile) {
        if (r.fileClass == 2 && fileExists(r.fname)) wic = std::make_unique<Twic>(imageOnGrid(r.fname));
      } else if (r.aerialType == baseFolder && r.fileClass == 2) {
        rasterFolder(r.fname, r.ftype);
      }
      break;
    case baseFile:
      if (r.fileClass == 2 && fileExists(r.fname)) wic = std::make_unique<Twic>(imageOnGrid(r.fname));
      break;
    case baseFolder:
      if (r.fileClass == 2) rasterFolder(r.fname, r.ftype);
      break;
    default: break;
  }
  lastType = r.fbasetype;
}

void TbaseMapDraw::drawMask(Tview& view, TbaseMapRec& r) {
  int w = view.width(), h = view.height();
  mono->setSize(w, h);
  mono->fillBlack();
  // The mask bitmap starts at 0,0, so the view's box is moved there while the polygons are painted
  // and put back before the picture is touched. White in the bitmap then means inside a polygon.
  TRect keep = view.box;
  view.box = TRect{0, 0, w, h};
  // a mask over a raster file type has no vector drawer: no shape, so all of it lies outside
  if (r.vecDraw) r.vecDraw->DrawMono(view, mono.get());
  view.box = keep;
  Tbm24* target = view.fbm24;
  if (!target) return;
  Tbgr inTint = bgr(r.blackColour), outTint = bgr(r.extBlackColour);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      bool inside = mono->isWhite(col, row);
      int op = inside ? r.opacity : r.extOpacity;
      bool gr = inside ? r.grey : r.extGrey;
      TColor tint = inside ? r.blackColour : r.extBlackColour;
      // Full opacity without grey changes nothing, so the pixel is neither read nor written.
      if (op >= 100 && !gr) continue;
      int x = keep.left + col, y = keep.top + row;
      Tbgr p;
      target->getPixel(x, y, p);
      // A mask fades the picture below instead of hiding it: an opacity of 70 lightens the pixel
      // by 30. Grey comes after that, plain for a tint of 0 and otherwise with the tint of its
      // side.
      if (op < 100) lighten(p, 100 - op);
      if (gr) {
        if (tint == 0) grayed(p);
        else grayed(p, inside ? inTint : outTint);
      }
      target->setPixel(x, y, p);
    }
}

// Paints with the drawers that prepare has chosen, so it must follow prepare for the same record.
// White stands for a raster or tile source that could not be opened; a pixel left alone keeps the
// key colour and lets the layers below show.
void TbaseMapDraw::drawLayer(Tview& view, TbaseMapRec& r) {
  // a vector layer whose source was never given (a project row without one) has no drawer:
  // it draws nothing rather than failing the whole map
  auto vectorDraw = [&]() {
    if (r.vecDraw) r.vecDraw->Draw(view);
  };
  switch (r.fbasetype) {
    case basePlainColour: bm->fillAll(bgr(r.colour)); break;
    case baseWater:
      step("water1", drawStart);
      // Opened at the first draw that finds the file and then shared by all water layers. For that
      // reason the colours are set again before each drawing.
      if (!GBwater) {
        std::string f = getCommonData().dataFile(baseWater);
        if (!f.empty() && fileExists(f)) GBwater = std::make_unique<TwaterGB>(f);
      }
      step("water1a", drawStart);
      if (GBwater) {
        GBwater->riverColour = r.colour;
        GBwater->seaColour = r.waterColour;
        GBwater->sandColour = r.foreshoreColour;
        GBwater->Draw2(view);
      }
      step("water2", drawStart);
      break;
    case baseTileFolder:
      if (wicDir) wicDir->Draw(view);
      else white();
      break;
    case baseWms:
      // With address and service given but no drawer yet, the capabilities are still on their way:
      // nothing is painted, so the layer stays transparent. White shows only when one of the two
      // is missing.
      if (wms) wms->image().Draw(view, flatLong->epsgcode());
      else if (r.fname.empty() || r.fservice.empty()) white();
      break;
    case baseXyzTiles:
    case baseOsm:
    case baseOsmNoLabels:
      if (r.fbasetype != baseXyzTiles) step("osm", drawStart);
      if (webTiles) {
        webTiles->highQuality = highQuality;
        webTiles->markMissing = isMapView;
        webTiles->Draw(view, *flatLong);
      } else {
        white();
      }
      break;
    case baseTerrain:
      step("terrain1", drawStart);
      {
        // the program's terrain model may have been closed or replaced since the layer was
        // made: it paints from the model of now, never from one that is gone
        r.terLiteDraw->setModel(GBter.get());
        r.terLiteDraw->shadeIntensity = r.intensity;
        r.terLiteDraw->contourIntensity = r.opacity;
        // The model's surface steps follow the view of its last view-form StartView: the view
        // drawn now, for this drawing only. The view may be gone before the model is asked again
        // (an export's, a level of the drape), and whoever gave the model its view before (the
        // orthographic page) keeps its own steps.
        Tview* before = GBter ? GBter->vw : nullptr;
        if (GBter) GBter->StartView(view);
        try {
          r.terLiteDraw->draw(view);
        } catch (...) {
          if (GBter) GBter->vw = before;
          throw;
        }
        if (GBter) GBter->vw = before;
      }
      step("terrain2", drawStart);
      break;
    case baseOpenMap:
      step("open map", drawStart);
      if (osWmts) {
        osWmts->markMissing = isMapView;
        osWmts->draw(view);
      }
      else white();
      break;
    case baseAerial:
      if (r.aerialType == 0 || r.aerialType == baseXyzTiles) {
        if (!webTiles) {
          white();
        } else if (view.mp() < 10 || isMapView) {
          webTiles->markMissing = isMapView;
          webTiles->Draw(view, *flatLong);
        } else {
          // Outside the map view, when view.mp() is 10 or more, the tiles are held at zoom level
          // 9. The lock is released afterwards because the tile manager hands the same client to
          // later drawings.
          webTiles->setZoom(9);
          webTiles->lockZoomLevel = true;
          webTiles->highQuality = highQuality;
          webTiles->Draw(view, *flatLong);
          webTiles->lockZoomLevel = false;
        }
      } else if (r.aerialType == baseFile) {
        if (r.fileClass == 1) vectorDraw();
        else if (wic) wic->Draw(view);
      } else if (r.aerialType == baseFolder) {
        if (r.fileClass == 1) vectorDraw();
        else if (wicDir) wicDir->Draw(view);
        else white();
      }
      break;
    case baseFile:
      if (r.fileClass == 1) vectorDraw();
      else if (wic) wic->Draw(view);
      break;
    case baseFolder:
      if (r.fileClass == 1) vectorDraw();
      else if (wicDir) wicDir->Draw(view);
      else white();
      break;
    default: break;
  }
}

// Paints one layer into the view and gives the view back with its box, canvas and bitmap as they
// were. The order is fixed: prepare the source, paint into the layer's bitmap, then grey and
// brightness, then blend. Layers outside their scale range and views under 100 pixels in width or
// height draw nothing, so 99 by 500 is skipped.
void TbaseMapDraw::Draw(Tview& view) {
  if (!bmr || !bmr->isVisible(view.scale())) return;
  TbaseMapRec& r = *bmr;
  uint32_t start = getTickCount();
  drawStart = start;
  isMapView = view.tag == mapViewTag;
  TCanvas* keepCanvas = view.canvas;
  Tbm24* keepBm = view.fbm24;
  step("aa", start);
  if (view.width() < 100 || view.height() < 100) return;
  prepare(view, r);
  // the map view marks the tiles its web layers lack; the landscape's drape does not
  if (webTiles) webTiles->markMissing = isMapView;
  if (osWmts) osWmts->markMissing = isMapView;
  step("a " + std::to_string(r.fbasetype), start);
  // A mask reworks the picture already in the view's bitmap and needs none of the layer bitmap
  // steps below.
  if (r.fbasetype == baseMask) {
    drawMask(view, r);
    step("b", start);
    return;
  }
  r.changed = false;
  // Terrain is painted straight into the view's own bitmap, so the grey, brightness and blending
  // steps are passed over for it; its intensity and opacity go to the terrain drawer instead.
  bool terrain = r.isTerrain();
  int w = view.width(), h = view.height();
  TRect keepBox = view.box;
  if (!terrain) {
    bm->setsize(w, h);
    // Marks every pixel as not drawn. Pixels that still have this colour at the end are left out
    // when the layer is laid over the view.
    bm->fillAll(bgr(baseMapKeyColour));
    // a vector file draws over the picture below
    bool vectorFile =
        (r.fbasetype == baseFile || (r.fbasetype == baseAerial && r.aerialType == baseFile)) && r.fileClass == 1;
    if (vectorFile && keepBm) {
      // With the picture below as its ground, a pixel that no object touches is blended with its
      // own value and so stays as it was, unless grey or brightness is set.
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
          Tbgr p;
          keepBm->getPixel(keepBox.left + col, keepBox.top + row, p);
          bm->setPixel(col, row, p);
        }
    }
    // From here the view draws into the layer's bitmap. Each way out below has to restore canvas
    // and bitmap, or the caller would go on drawing into a buffer the next layer wipes.
    view.fbm24 = bm.get();
    view.canvas = &bm->cv();
  }
  step("b", start);
  view.box = TRect{0, 0, w, h};
  try {
    drawLayer(view, r);
  } catch (...) {
    // The caller may catch the exception and use the view again, so all three are restored before
    // it is passed on.
    view.box = keepBox;
    view.canvas = keepCanvas;
    view.fbm24 = keepBm;
    throw;
  }
  step("c", start);
  if (!terrain) {
    // Grey and brightness change every pixel, the undrawn ones of the key colour too: one that
    // no longer holds the key colour afterwards is blended as the rest of the layer is.
    if (r.grey) bm->makeMonochrome(r.blackColour);
    // 100 is neutral: 130 lightens by 30 and 60 darkens by 40. The bytes of a pixel lie in the
    // order blue, green, red.
    if (r.intensity != 100) {
      for (int row = 0; row < h; ++row) {
        uint8_t* p = bm->rowPt(row);
        for (int col = 0; col < w; ++col, p += 3) {
          Tbgr c{p[0], p[1], p[2]};
          if (r.intensity >= 100) lighten(c, r.intensity - 100);
          else darken(c, 100 - r.intensity);
          p[0] = c.blue;
          p[1] = c.green;
          p[2] = c.red;
        }
      }
    }
  }
  step("d", start);
  view.box = keepBox;
  if (!terrain) {
    if (keepBm) {
      // The view may be narrowed to one rectangle of its buffer (a redraw of part of the map),
      // so the layer's bitmap is laid in at the box's place by the copy at an opacity, which
      // takes a bitmap of any size; blending asks for two of one size and would drop the layer.
      bool everyPixel = r.fbasetype == baseOsm || r.fbasetype == baseOsmNoLabels;
      bm->Draw(*keepBm, keepBox.left, keepBox.top, r.opacity, everyPixel ? clNone : baseMapKeyColour);
    } else if (keepCanvas) {
      // a view with neither buffer nor canvas has nowhere to show the layer
      bm->Draw(*keepCanvas, keepBox.left, keepBox.top);
    }
  }
  step("e", start);
  view.canvas = keepCanvas;
  view.fbm24 = keepBm;
  step("f", start);
}

// Draws the street map directly into the view, without a layer, a layer bitmap or an opacity. It
// uses the same "osm" client as the layers do, so both go through one set of tiles.
void TbaseMapDraw::DrawOSM(Tview& view) {
  webTilesMan().FindOrAdd("osm", getCommonData().dataFile(baseOsm), 19)->Draw(view, *flatLong);
}

// The form for a callback that hands over a pointer; null is ignored. It draws the layer last
// given to setBmr, or nothing when there is none.
void TbaseMapDraw::doDraw(Tview* sender) {
  if (sender) Draw(*sender);
}
