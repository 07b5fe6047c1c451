// Reading GeoPackage files. Every geometry blob is decoded by the checked decoder of the
// vector tables (decodeGeometry), which honours the header's envelope size and rejects
// counts that run past the blob; what it answers is then shaped to the object type the
// layer declares. A layer's R-tree is the one named after its table and geometry column.
#include "vector/r_GeoPackage.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

constexpr int64_t idGPKG = 0x47504B47, idGP10 = 0x47503130;

std::string lower(std::string s) { return lowerAscii(std::move(s)); }

// whether a column of this declared type holds binary values (a blob, or a geometry of its
// own beside the layer's), which no text field can hold
bool blobColumn(const std::string& declared) {
  std::string t = declared;
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (size_t open = t.find('('); open != std::string::npos) t.resize(open);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  static const char* const kinds[] = {"BLOB", "GEOMETRY", "POINT", "LINESTRING", "POLYGON", "MULTIPOINT",
                                      "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION", "CIRCULARSTRING",
                                      "COMPOUNDCURVE", "CURVEPOLYGON", "MULTICURVE", "MULTISURFACE", "CURVE", "SURFACE"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return t == k; });
}


// the object type a layer's objects get
int32_t objectTypeOf(int32_t raw, const std::string& table) {
  switch (raw) {
    case obPoint: return table.find("Text") != std::string::npos ? obText : obPoint;
    case obLine: return obLine;
    case obPolygon: return obPolygon;
    case obMultipoint: return obPoint;
    case obMultiline: return obLine;
    case obMultipolygon: return obPolygon;
    default: return obNone;
  }
}

void keepRings(TpolyXyValues& rings) {
  rings.erase(std::remove_if(rings.begin(), rings.end(), [](const Txyvalues& r) { return r.size() < 4; }), rings.end());
}

// A polygon's rings as objects hold them: rings of fewer than 4 vertices dropped, outer rings
// clockwise and holes the other way, found by containment (the object model tells a hole by
// its direction, and GIS tools write a polygon's rings either way round). False when no ring
// is left.
bool orientedRings(TpolyXyValues& rings) {
  keepRings(rings);
  shp::orientRings(rings);
  return !rings.empty();
}

// The elements of any decoded blob: one entry per point, line or polygon.
bool elements(const uint8_t* blob, int64_t size, TpolyPolyXYvalues& out) {
  out.clear();
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string error;
  int32_t t = decodeGeometry(blob, size, parts, polys, error);
  switch (t) {
    case obPoint:
    case obMultipoint:
    case obLine:
    case obMultiline:
      for (Txyvalues& p : parts)
        if (!p.empty()) out.push_back(TpolyXyValues{std::move(p)});
      break;
    case obPolygon:
      if (orientedRings(parts)) out.push_back(std::move(parts));
      break;
    case obMultipolygon:
      for (TpolyXyValues& p : polys)
        if (orientedRings(p)) out.push_back(std::move(p));
      break;
    default: return false;
  }
  return true;
}

// the object kind of a blob's own geometry type: 0 when it cannot be read
int32_t blobKind(const uint8_t* blob, int64_t size) {
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string error;
  switch (decodeGeometry(blob, size, parts, polys, error)) {
    case obPoint:
    case obMultipoint: return obPoint;
    case obLine:
    case obMultiline: return obLine;
    case obPolygon:
    case obMultipolygon: return obPolygon;
    default: return obNone;
  }
}

// a number of a box condition: six decimals and a full stop
std::string sixDecimals(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
}

// the condition on an R-tree's columns for the boxes that overlap (x1, y1)-(x2, y2)
std::string boxCondition(double x1, double y1, double x2, double y2) {
  return "minx<" + sixDecimals(x2) + " AND miny<" + sixDecimals(y2) + " AND maxx>" + sixDecimals(x1) +
         " AND maxy>" + sixDecimals(y1);
}

bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2, double by2) {
  return ax1 < bx2 && ay1 < by2 && ax2 > bx1 && ay2 > by1;
}

}  // namespace

bool decodeGeom(int32_t obType, TpolyXyValues& parts, const uint8_t* blob, int64_t size) {
  parts.clear();
  TpolyPolyXYvalues all;
  if (!elements(blob, size, all))
    return obType != obPoint && obType != obText && obType != obLine && obType != 200 && obType != 201 &&
           obType != obPolygon;
  switch (obType) {
    case obPoint:
    case obText:
      // an element without a vertex (an empty ring or line) gives no point
      if (!all.empty() && !all[0].empty() && !all[0][0].empty()) parts.push_back(Txyvalues{all[0][0][0]});
      return !parts.empty();
    case obLine:
    case 200:
    case 201:
      // the types 200 and 201 are lines as well
      if (!all.empty() && !all[0].empty()) parts.push_back(std::move(all[0][0]));
      return !parts.empty() && !parts[0].empty();
    case obPolygon:
      if (!all.empty()) parts = std::move(all[0]);
      keepRings(parts);
      return !parts.empty();
    default: return true;
  }
}

bool decodeMultiGeom(int32_t obType, TpolyPolyXYvalues& polys, const uint8_t* blob, int64_t size) {
  if (!elements(blob, size, polys)) return false;
  if (obType == obMultipolygon || obType == obPolygon) {
    for (TpolyXyValues& p : polys) keepRings(p);
    polys.erase(std::remove_if(polys.begin(), polys.end(), [](const TpolyXyValues& p) { return p.empty(); }),
                polys.end());
  }
  return !polys.empty();
}

bool decodeGeom(int32_t obType, TpolyXyValues& parts, const TMemoryStream& stream) {
  return decodeGeom(obType, parts, stream.memory(), stream.size());
}

bool decodeMultiGeom(int32_t obType, TpolyPolyXYvalues& polys, const TMemoryStream& stream) {
  return decodeMultiGeom(obType, polys, stream.memory(), stream.size());
}

// The conversion of a layer's positions onto the national grid by its srs id (none for the
// grid itself or no system); false, with why, for a system the program cannot convert.
static bool layerProjection(TliteDB& d, int32_t srsId, shp::Treprojection& move, std::string& why) {
  if (srsId <= 0 || srsId == 27700) return true;
  shp::TprjSystem system;
  TSQLiteStmt q = d.cached("SELECT organization, organization_coordsys_id, definition, srs_name FROM "
                           "`gpkg_spatial_ref_sys` WHERE srs_id = ?", {int64_t(srsId)});
  if (q) {
    if (d.getnext(q)) {
      system = shp::readProjection(d.getstr(q, 2));
      if (lower(d.getstr(q, 0)) == "epsg") {
        const int32_t code = d.getint(q, 1);
        if (system.kind == shp::TprjSystem::Kind::unreadable || system.kind == shp::TprjSystem::Kind::unknown) {
          system.kind = shp::TprjSystem::Kind::epsg;
          system.epsg = code;
        }
        if (code == 27700) system.kind = shp::TprjSystem::Kind::project;
        if (code == 4326 || code == 4258) system.kind = shp::TprjSystem::Kind::lonLat;
      }
      if (system.name.empty()) system.name = d.getstr(q, 3);
    } else {
      system.kind = shp::TprjSystem::Kind::unknown;
      system.name = "srs_id " + std::to_string(srsId);
    }
    d.release(q);
  }
  return move.setup(system, why);
}

bool gpkgLayers(const std::string& filename, TStringList& list) {
  auto refuse = [&](const std::string& why) {
    log("GeoPackage " + filename + " refused: " + why);
    return false;
  };
  if (notARegularFile(filename)) return refuse(notARegularFileWhy);
  if (!Tos::FileExists(filename)) return false;
  if (fileSize(filename) == 0) return refuse("it holds 0 bytes");
  TliteDB db;
  db.suppressErrorMessages = true;
  db.readOnly = true;
  db.setfile(filename);
  if (!db.valid()) return refuse("it is not an SQLite database");
  if (!db.tableExists("gpkg_geometry_columns")) return refuse("it holds no table gpkg_geometry_columns");
  list.clear();
  TSQLiteStmt s = db.start("SELECT * FROM `gpkg_geometry_columns`");
  if (s) {
    while (db.getnext(s)) list.add(db.getstr(s, 0));
    db.finish(s);
  }
  return true;
}

bool gpkgAttributeTables(const std::string& filename, TStringList& list) {
  if (notARegularFile(filename) || !Tos::FileExists(filename) || fileSize(filename) == 0) return false;
  TliteDB db;
  db.suppressErrorMessages = true;
  db.readOnly = true;
  db.setfile(filename);
  if (!db.valid() || !db.tableExists("gpkg_contents")) return false;
  list.clear();
  TSQLiteStmt s = db.start("SELECT `table_name` FROM `gpkg_contents` WHERE `data_type` = 'attributes'");
  if (s) {
    while (db.getnext(s)) list.add(db.getstr(s, 0));
    db.finish(s);
  }
  return true;
}

TtableRec::TtableRec() : columns(std::make_unique<Tcolumns>()) {}
TtableRec::~TtableRec() = default;

struct TreadGpKg::Row {
  std::vector<std::pair<std::string, std::string>> values;   // every column but the geometry
  const uint8_t* blob = nullptr;
  int blobSize = 0;
};

TreadGpKg::TreadGpKg()
    : mem(std::make_unique<TMemoryStream>()), db(std::make_unique<TliteDB>()), geomTables(std::make_unique<TStringList>()) {}

size_t TreadGpKg::tableCount() const { return static_cast<size_t>(geomTables->count()); }

TtableRec& TreadGpKg::tableAt(size_t i) const {
  return *static_cast<TtableRec*>(geomTables->objects(static_cast<int>(i)));
}

TreadGpKg::~TreadGpKg() { closeStatement(); }

// the raw type of a geometry type name, matched exactly (upper case); 0 for any other
int32_t TreadGpKg::geomType(const std::string& name) {
  static const std::vector<std::pair<std::string, int32_t>> types = {
      {"POINT", obPoint},           {"LINESTRING", obLine},          {"POLYGON", obPolygon},
      {"MULTIPOINT", obMultipoint}, {"MULTILINESTRING", obMultiline}, {"MULTIPOLYGON", obMultipolygon}};
  for (auto& [n, t] : types)
    if (n == name) return t;
  return obNone;
}

TtableRec* TreadGpKg::findTable(const std::string& name) {
  int i = geomTables->indexOf(name);
  return i < 0 ? nullptr : &tableAt(static_cast<size_t>(i));
}

TtableRec* TreadGpKg::getTable(int index) {
  if (index < 0 || index >= static_cast<int>(tableCount())) return nullptr;
  TtableRec& t = tableAt(static_cast<size_t>(index));
  t.name = (*geomTables)[index];
  return &t;
}

int32_t TreadGpKg::getEpsg(int index) {
  TtableRec* t = getTable(index);
  return t ? t->epsg : 0;
}

void TreadGpKg::setname(const std::string& name) {
  closeStatement();
  fname = name;
  frecords = 0;
  fvalid = false;
  geomTables->clear();
  tableRecs_.clear();
  fcount = 0;
  fversion = 0;
  fdatasets = 1;
  if (!Tos::FileExists(name)) return;
  db = std::make_unique<TliteDB>();
  db->suppressErrorMessages = true;
  db->setfile(name);
  if (!db->valid()) return;
  int64_t appId = std::strtoll(db->getstr("PRAGMA application_id").c_str(), nullptr, 10);
  if (appId != idGPKG && appId != idGP10) return;
  if (appId == idGP10) {
    major = 1, minor = 0;
  } else {
    int64_t v = std::strtoll(db->getstr("PRAGMA user_version;").c_str(), nullptr, 10);
    major = static_cast<int32_t>(v / 10000);
    minor = static_cast<int32_t>((v % 10000) / 100);
  }
  if (!db->tableExists("gpkg_geometry_columns")) return;
  fvalid = true;
  if (db->tableExists("Tarnwick_metadata")) {
    auto value = [&](const std::string& key) {
      std::string v;
      TSQLiteStmt s = db->cached("SELECT `value` FROM `Tarnwick_metadata` WHERE `key` = ?", {key});
      if (s) {
        if (db->getnext(s)) v = db->getstr(s, 0);
        db->release(s);
      }
      return v;
    };
    fversion = Tos::StrToDoubleUK(value("version"));
    if (!(fversion > 0)) fversion = 1;
    fdatasets = std::max(1, Tos::StrToInt(value("data sets")));
  }
  {
    TSQLiteStmt s = db->start("SELECT min(min_x), min(min_y), max(max_x), max(max_y) FROM `gpkg_contents`");
    if (s) {
      if (db->getnext(s)) {
        fminx = db->getdouble(s, 0), fminy = db->getdouble(s, 1);
        fmaxx = db->getdouble(s, 2), fmaxy = db->getdouble(s, 3);
      }
      db->finish(s);
    }
  }
  TSQLiteStmt s = db->start("SELECT * FROM `gpkg_geometry_columns`");
  if (s) {
    while (db->getnext(s)) {
      auto t = std::make_unique<TtableRec>();
      t->gpkg = this;
      t->name = db->getstr(s, 0);
      t->geomColumn = db->getstr(s, 1);
      t->rawObtype = geomType(db->getstr(s, 2));
      t->obType = objectTypeOf(t->rawObtype, t->name);
      const std::string declared = db->getstr(s, 2);
      // GIS tools write layers of mixed or unnamed kinds as GEOMETRY (or a collection): their
      // rows are read by the kind each blob holds rather than left out
      t->anyGeometry = t->obType == obNone && (declared == "GEOMETRY" || declared == "GEOMETRYCOLLECTION");
      t->epsg = db->getint(s, 3);
      geomTables->add(t->name, t.get());
      tableRecs_.push_back(std::move(t));
    }
    db->finish(s);
  }
  fcount = static_cast<int32_t>(tableCount());
  for (size_t i = 0; i < tableCount(); ++i) {
    TtableRec& t = tableAt(i);
    // the index is looked for under the geometry column name geom
    t.hasRtree = db->tableExists("rtree_" + t.name + "_geom");
    if (i == 0) withRtree = t.hasRtree;
    t.records = static_cast<uint32_t>(std::max<int64_t>(0, std::strtoll(db->getstr("SELECT count(*) FROM " + quoteName(t.name)).c_str(), nullptr, 10)));
    frecords += t.records;
    // the name is bound, not written into the statement: a layer name is the file's text and
    // may hold a quote
    TSQLiteStmt b = db->cached("SELECT min_x,min_y,max_x,max_y FROM `gpkg_contents` WHERE table_name = ?", {t.name});
    if (b) {
      if (db->getnext(b)) t.x1 = db->getdouble(b, 0), t.y1 = db->getdouble(b, 1), t.x2 = db->getdouble(b, 2), t.y2 = db->getdouble(b, 3);
      db->release(b);
    }
    // a layer in another system is read onto the grid, its box with it
    auto move = std::make_shared<shp::Treprojection>();
    if (!layerProjection(*db, t.epsg, *move, t.refused)) {
      log("GeoPackage " + name + ": layer " + t.name + ": " + t.refused);
    } else if (move->active()) {
      t.move = move;
      if (!move->convertBox(t.x1, t.y1, t.x2, t.y2)) t.x1 = t.y1 = t.x2 = t.y2 = 0;
    }
    TSQLiteStmt c = db->start("SELECT * FROM " + quoteName(t.name) + " LIMIT 0");
    if (c) {
      const std::string pk = lower(db->getPrimaryCol(t.name));
      for (int k = 0; k < db->ColumnCount(c); ++k) {
        std::string n = db->ColumnName(c, k);
        // the feature id and the geometry are not attribute columns
        if (lower(n) == lower(t.geomColumn) || (!pk.empty() && lower(n) == pk)) continue;
        int type = db->ColumnType(c, k);
        const char* declared = q->Sqlite3_ColumnDeclType(c, k);
        // binary values (a second geometry, a blob) are no attribute the objects can hold
        if (declared && blobColumn(declared)) continue;
        if (n.rfind("qv_", 0) == 0) {
          if (!t.qvColumns) t.qvColumns = std::make_unique<Tcolumns>();
          t.qvColumns->Add(type, n)->rawIndex = k;
        } else {
          t.columns->Add(type, n)->rawIndex = k;
        }
      }
      db->finish(c);
    }
  }
}

namespace {
// the field type of a column by its declared GeoPackage type: columns keep their types (not
// all text), so that numbers and dates go on to other formats as numbers and dates
int32_t gpkgFieldType(const std::string& declared) {
  std::string t = declared;
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (size_t open = t.find('('); open != std::string::npos) t.resize(open);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // booleans are stored as 0 and 1 and stay those numbers
  if (t == "INTEGER" || t == "INT" || t == "MEDIUMINT" || t == "SMALLINT" || t == "TINYINT" || t == "BOOLEAN")
    return ftInteger;
  if (t == "REAL" || t == "FLOAT" || t == "DOUBLE") return ftFloat;
  if (t == "DATE") return ftDate;
  if (t == "DATETIME") return ftDateTime;
  return ftString;
}

// the decimals a real's text needs to be written back exactly (trailing zeros need none)
int realPlaces(std::string_view text) {
  if (!text.empty() && text.front() == '"') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  char buf[400];
  if (text.find_first_of("eE") != std::string_view::npos) {
    double v = 0;
    const auto got = std::from_chars(text.data(), text.data() + text.size(), v);
    if (got.ec != std::errc() || !std::isfinite(v)) return 0;
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return 0;
    text = std::string_view(buf, static_cast<size_t>(res.ptr - buf));
  }
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return 0;
  size_t end = text.size();
  while (end > point + 1 && text[end - 1] == '0') --end;
  return static_cast<int>(end - point - 1);
}

// Real columns take the decimals their values need, so that each is shown and written as the
// file holds it (at most 15, what a double holds); a column without values keeps its own.
void fitRealPlaces(TgobArray& list) {
  Tcolumns& cols = list.getColumns();
  for (int c = 0; c < cols.getcount(); ++c) {
    Tcolumn& col = *cols.getitem(c);
    if (col.fttype != ftFloat) continue;
    int places = -1;
    for (int i = 0; i < list.getcount(); ++i) {
      Tgob* g = list.getItem(i);
      if (!g || c >= g->dataCount()) continue;
      const std::string& v = g->fdataList[c];
      if (!v.empty()) places = std::max(places, realPlaces(v));
    }
    if (places >= 0) col.decplaces = std::min(places, 15);
  }
}

// whether every vertex is a finite number (a sum of the vertices times zero is NaN exactly
// when one is not, which the loop adds up without a branch)
bool finiteParts(const TpolyXyValues& parts) {
  double zero = 0;
  for (const Txyvalues& p : parts)
    for (const xyrec& v : p) zero += v.x * 0.0 + v.y * 0.0;
  return zero == 0;
}

bool finiteElements(const TpolyPolyXYvalues& elements) {
  for (const TpolyXyValues& e : elements)
    if (!finiteParts(e)) return false;
  return true;
}

// the elements moved onto the grid; false when a position cannot be
bool moveElements(shp::Treprojection& move, TpolyPolyXYvalues& elements) {
  for (TpolyXyValues& e : elements)
    if (!move.convert(e)) return false;
  return true;
}

// The objects a decoded blob gives: one for a point, line or polygon, and one for each
// element of a multipoint, multiline or multipolygon, each with the element's parts (a
// polygon's rings of fewer than 4 vertices dropped). Nothing for an empty geometry.
void objectsOf(int32_t blobType, bool asText, TpolyXyValues& parts, TpolyPolyXYvalues& polys,
               std::vector<std::pair<int32_t, TpolyXyValues>>& out) {
  out.clear();
  auto polygon = [&](TpolyXyValues& rings) {
    if (orientedRings(rings)) out.push_back({obPolygon, std::move(rings)});
  };
  switch (blobType) {
    case obPoint:
    case obMultipoint:
      for (Txyvalues& p : parts)
        if (!p.empty()) out.push_back({asText ? obText : obPoint, TpolyXyValues{Txyvalues{p[0]}}});
      break;
    case obLine:
    case obMultiline:
      for (Txyvalues& p : parts)
        if (!p.empty()) out.push_back({obLine, TpolyXyValues{std::move(p)}});
      break;
    case obPolygon: polygon(parts); break;
    case obMultipolygon:
      for (TpolyXyValues& poly : polys) polygon(poly);
      break;
    default: break;
  }
}
}  // namespace

namespace {
// The text of a column's value as SQLite's own conversion to text gives it, into text (whose
// room is reused row after row). Whole numbers and the reals whose shortest form has at most
// 15 significant digits in plain notation (almost every stored measure) are written here,
// which is much quicker than SQLite's conversion; every other value is converted by SQLite.
void valueText(TSQLiteStmt r, int k, std::string& text) {
  switch (q->Sqlite3_ColumnType(r, k)) {
    case SQLITE_INTEGER: {
      char buf[24];
      const auto res = std::to_chars(buf, buf + sizeof buf, q->Sqlite3_ColumnInt64(r, k));
      text.assign(buf, res.ptr);
      return;
    }
    case SQLITE_FLOAT:
      if (gpkgRealText(q->Sqlite3_ColumnDouble(r, k), text)) return;
      break;
    case SQLITE_BLOB:
      // binary values are no text: a blob in a column of another type reads as no value
      text.clear();
      return;
    default: break;
  }
  // a text may hold NUL characters: the length is the library's byte count, read after the text
  const unsigned char* t = q->Sqlite3_ColumnText16(r, k);
  const int n = t ? q->Sqlite3_ColumnBytes(r, k) : 0;
  text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(n > 0 ? n : 0));
}
}  // namespace

bool gpkgRealText(double v, std::string& out) {
  // SQLite writes plain notation from 1e-4 to below 1e15, and exponents beyond
  const double a = std::fabs(v);
  if (!(a >= 1e-4 && a < 1e15)) return false;
  // the shortest digits that read back as v; SQLite writes 15 significant digits, so any
  // value those hold comes out in the same digits
  char buf[48];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return false;
  int significant = 0;
  bool started = false, point = false;
  for (const char* c = buf; c < res.ptr; ++c) {
    if (*c == '.') point = true;
    else if (*c != '-') {
      started = started || *c != '0';
      if (started) ++significant;
    }
  }
  if (significant > 15) return false;
  out.assign(buf, res.ptr);
  // a whole number keeps one decimal, as SQLite writes it
  if (!point) out += ".0";
  return true;
}

std::string TreadGpKg::readNotes(const std::string& filename, const std::string& layer) const {
  std::string notes;
  auto add = [&](const std::string& s) { notes += (notes.empty() ? "" : "\n") + filename + ": layer " + layer + ": " + s; };
  if (emptyLeftOut > 0)
    add(std::to_string(emptyLeftOut) + " feature" + (emptyLeftOut == 1 ? " has" : "s have") +
        " no geometry and " + (emptyLeftOut == 1 ? "was" : "were") + " left out with " +
        (emptyLeftOut == 1 ? "its row" : "their rows"));
  if (nonFiniteLeftOut > 0)
    add(std::to_string(nonFiniteLeftOut) + " feature" + (nonFiniteLeftOut == 1 ? " has" : "s have") +
        " a vertex that is not a finite number and " + (nonFiniteLeftOut == 1 ? "was" : "were") + " left out; the first: feature " +
        firstNonFinite);
  if (damagedLeftOut > 0)
    add(std::to_string(damagedLeftOut) + " feature" + (damagedLeftOut == 1 ? " has" : "s have") +
        " a damaged geometry and " + (damagedLeftOut == 1 ? "was" : "were") + " left out; the first: feature " +
        firstDamaged);
  if (!blobColumns.empty()) {
    std::string names;
    for (const std::string& n : blobColumns) names += (names.empty() ? "" : ", ") + n;
    add("the column" + std::string(blobColumns.size() == 1 ? " " : "s ") + names +
        (blobColumns.size() == 1 ? " holds" : " hold") + " binary values (blobs), which are not read");
  }
  return notes;
}

namespace {

// Bounds the statements of a connection for the life of the guard: each stops once it runs
// past a deadline, or once the library holds more than a budget of memory beyond what it held
// at the start (sorts and the tables of recursive queries are kept in memory, not in temporary
// files, so that they count). No text or blob may be longer than the file could hold.
class TlayerReadGuard {
public:
  TlayerReadGuard(TliteDB& d, int64_t memoryBudget, double seconds, int64_t fileBytes)
      : d_(d), budget_(memoryBudget), seconds_(seconds),
        until_(std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))) {
    if (!q || !d.db()) return;
    try {
      atStart_ = q->SQLite3_MemoryUsed();
      q->SQLite3_ProgressHandler(d.db(), 10000, &TlayerReadGuard::check, this);
      // SQLITE_LIMIT_LENGTH
      q->SQLite3_Limit(d.db(), 0, static_cast<int>(std::clamp<int64_t>(fileBytes + (1 << 20), 1 << 20, 1000000000)));
      d.RawExecSQL("PRAGMA temp_store = MEMORY");
      armed_ = true;
    } catch (const std::exception&) {
    }
  }
  ~TlayerReadGuard() {
    if (!armed_) return;
    try {
      q->SQLite3_ProgressHandler(d_.db(), 0, nullptr, nullptr);
    } catch (const std::exception&) {
    }
  }
  TlayerReadGuard(const TlayerReadGuard&) = delete;
  TlayerReadGuard& operator=(const TlayerReadGuard&) = delete;

  bool stopped() {
    if (!late_ && !big_) check(this);
    return late_ || big_;
  }
  bool tripped() const { return late_ || big_; }
  std::string why() const {
    if (late_) {
      const std::string n = formatSeconds(seconds_);
      return "reading it takes longer than " + n + (n == "1" ? " second" : " seconds");
    }
    return "reading it takes more than " + std::to_string(budget_) + " bytes of memory";
  }

private:
  static std::string formatSeconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", s);
    return text;
  }
  static int check(void* arg) {
    auto* g = static_cast<TlayerReadGuard*>(arg);
    if (std::chrono::steady_clock::now() > g->until_) g->late_ = true;
    try {
      if (q && q->SQLite3_MemoryUsed() - g->atStart_ > g->budget_) g->big_ = true;
    } catch (const std::exception&) {
    }
    return g->late_ || g->big_ ? 1 : 0;
  }

  TliteDB& d_;
  int64_t budget_;
  double seconds_;
  std::chrono::steady_clock::time_point until_;
  int64_t atStart_ = 0;
  bool armed_ = false, late_ = false, big_ = false;
};

}  // namespace

bool TreadGpKg::readLayer(TgobArray& list, int32_t& srsId, const std::string& filename, const std::string& layer) {
  zmDropped = false;
  emptyLeftOut = nonFiniteLeftOut = damagedLeftOut = 0;
  firstNonFinite.clear();
  firstDamaged.clear();
  blobColumns.clear();
  lastError.clear();
  if (!Tos::FileExists(filename)) return false;
  TliteDB d;
  d.suppressErrorMessages = true;
  d.readOnly = true;
  d.setfile(filename);
  if (!d.valid() || !d.tableExists("gpkg_geometry_columns")) return false;
  std::string geomColumn, typeName;
  bool found = false;
  TSQLiteStmt s = d.cached("SELECT column_name, geometry_type_name, srs_id FROM `gpkg_geometry_columns` WHERE table_name = ?",
                           {layer});
  if (s) {
    if (d.getnext(s)) {
      geomColumn = d.getstr(s, 0);
      typeName = d.getstr(s, 1);
      srsId = d.getint(s, 2);
      found = true;
    }
    d.release(s);
  }
  if (!found) {
    // a table without geometry (an attribute table beside the layers) is no layer: said so
    const bool table = d.exists("sqlite_master", Twhere{"type IN ('table', 'view') AND name = ?", {layer}});
    lastError = table ? filename + ": table " + layer + " holds no geometry (an attribute table), so it is not read as a layer"
                      : filename + ": it holds no layer " + layer;
    return false;
  }
  const int32_t raw = geomType(typeName);
  // a layer of any geometry ("GEOMETRY") takes each object's type from its blob
  if (objectTypeOf(raw, layer) == obNone && typeName != "GEOMETRY" && typeName != "GEOMETRYCOLLECTION") {
    lastError = filename + ": layer " + layer + " has geometries of type " + typeName + ", which are not read";
    return false;
  }
  const bool asText = objectTypeOf(raw, layer) == obText;
  // the layer's coordinate system: objects in another come onto the national grid
  shp::Treprojection move;
  std::string why;
  if (!layerProjection(d, srsId, move, why)) {
    lastError = filename + ": layer " + layer + ": " + why + "; it is not read";
    return false;
  }
  // declared column types and the feature id, which becomes each object's id
  std::vector<std::pair<std::string, std::string>> declared;
  std::string key;
  TSQLiteStmt info = d.cached("SELECT name, type, pk FROM pragma_table_info(?)", {layer});
  if (info) {
    while (d.getnext(info)) {
      declared.push_back({lower(d.getstr(info, 0)), d.getstr(info, 1)});
      if (d.getint(info, 2) == 1 && key.empty()) key = lower(d.getstr(info, 0));
    }
    d.release(info);
  }
  int64_t made = 0;
  // What a read may take is bounded by what the file holds: a view computes its rows, and a
  // small file may give rows, values or work without end. Past the memory budget or the
  // deadline the read stops and loads nothing.
  const int64_t fileBytes = std::max<int64_t>(0, fileSize(filename));
  const int64_t budget = std::min(maxLayerBytes, layerBytesFloor + layerBytesPerFileByte * fileBytes);
  TlayerReadGuard guard(d, budget, layerSecondsFloor + static_cast<double>(fileBytes) / layerBytesPerSecond,
                        fileBytes);
  try {
    list.clear();
    TSQLiteStmt r = d.start("SELECT * FROM " + quoteName(layer));
    if (!r) {
      if (!d.tableExists(layer))
        lastError = filename + ": layer " + layer + ": the file lists it but holds no table or view of that name; it is not read";
      else if (guard.stopped())
        lastError = filename + ": layer " + layer + ": " + guard.why() + "; it is not read";
      else
        lastError = filename + ": layer " + layer + ": its table cannot be read; it is not read";
      return false;
    }
    const int n = d.ColumnCount(r);
    int geomAt = -1, keyAt = -1;
    std::vector<int> dataAt;
    for (int k = 0; k < n; ++k) {
      const std::string name = d.ColumnName(r, k);
      const std::string low = lower(name);
      if (geomAt < 0 && low == lower(geomColumn)) {
        geomAt = k;
        continue;
      }
      if (keyAt < 0 && !key.empty() && low == key) {
        keyAt = k;
        continue;
      }
      int32_t type = ftString;
      bool blob = false;
      for (auto& [c, t] : declared)
        if (c == low) type = gpkgFieldType(t), blob = blobColumn(t);
      if (blob) {
        blobColumns.push_back(name);
        continue;
      }
      list.addColumn(name, "", type);
      dataAt.push_back(k);
    }
    int used = 0;
    TpolyXyValues parts;
    TpolyPolyXYvalues polys;
    std::vector<std::pair<int32_t, TpolyXyValues>> objects;
    std::string error;
    // one row's values, their room reused from row to row
    TStringList values;
    for (size_t k = 0; k < dataAt.size(); ++k) values.add("");
    std::string text;
    // the decimals each real column's values need, found as they are read
    std::vector<int> places(dataAt.size(), -1);
    std::vector<bool> real(dataAt.size());
    for (size_t k = 0; k < dataAt.size(); ++k) real[k] = list.getColumns().getitem(static_cast<int>(k))->fttype == ftFloat;
    int64_t rows = 0, bytes = 0;
    // the layer is left unread, with why, when a view gives more than a layer may hold or the
    // user cancels
    auto stop = [&](const std::string& why) {
      lastError = filename + ": layer " + layer + ": " + why + "; it is not read";
      d.finish(r);
      list.clear();
      list.updateBounds();
      return false;
    };
    while (d.getnext(r)) {
      if (++rows > maxLayerRows) return stop("it gives more than " + std::to_string(maxLayerRows) + " rows");
      // the clock and the library's memory are read every 256 rows; in between the flags the
      // library's progress calls set are enough
      if ((rows & 255) == 0 ? guard.stopped() : guard.tripped()) return stop(guard.why());
      if ((rows & 1023) == 0 && os && os->getabort()) return stop("reading was cancelled");
      int size = 0;
      const void* data = nullptr;
      if (geomAt < 0 || !d.getBlob(r, geomAt, size, data) || !data) {
        ++emptyLeftOut;
        continue;
      }
      bytes += size + static_cast<int64_t>(sizeof(Tgob));
      if (bytes > budget) return stop("its objects take more than " + std::to_string(budget) + " bytes");
      bool zm = false;
      const int32_t type = decodeGeometry(static_cast<const uint8_t*>(data), size, parts, polys, error, &zm);
      if (type == obNone) {
        // a damaged geometry gives no object; the rest of the layer is read, and the first
        // damaged feature is named with its fault
        if (damagedLeftOut++ == 0)
          firstDamaged = (keyAt >= 0 ? d.getstr(r, keyAt) : std::to_string(rows)) + " (" + error + ")";
        continue;
      }
      zmDropped = zmDropped || zm;
      bool finite = finiteParts(parts);
      for (const TpolyXyValues& p : polys) finite = finite && finiteParts(p);
      if (!finite) {
        // a vertex no map can place: the feature is refused, and named
        if (nonFiniteLeftOut++ == 0) firstNonFinite = keyAt >= 0 ? d.getstr(r, keyAt) : std::to_string(used);
        continue;
      }
      objectsOf(type, asText, parts, polys, objects);
      if (objects.empty()) ++emptyLeftOut;
      for (auto& [kind, p] : objects) {
        if (used >= list.getcount()) list.setlengthOfArray(list.getcount() + 1000);
        list.add(used, kind, std::move(p));
        Tgob& g = *list.getItem(used);
        // the row put together apart and the object's list copied from it: the list and
        // each value at their exact size, not grown with spare room
        // each value in the object's own form, as setcol keeps it (a value holding a comma
        // quoted)
        if (!dataAt.empty()) {
          for (size_t k = 0; k < dataAt.size(); ++k) {
            valueText(r, dataAt[k], text);
            if (real[k] && !text.empty()) places[k] = std::max(places[k], realPlaces(text));
            bytes += static_cast<int64_t>(text.size() + sizeof(std::string));
            if (text.find(',') != std::string::npos) text = "\"" + text + "\"";
            values.setString(static_cast<int>(k), text);
          }
          g.fdataList.assign(values);
          list.setChanged(true);
        }
        if (keyAt >= 0) {
          if (q->Sqlite3_ColumnType(r, keyAt) == SQLITE_INTEGER) {
            // a whole-number id in the digits SQLite's own conversion writes
            const int64_t id = q->Sqlite3_ColumnInt64(r, keyAt);
            char buf[24];
            g.fid.assign(buf, std::to_chars(buf, buf + sizeof buf, id).ptr);
            g.uid = static_cast<uint32_t>(id);
          } else {
            g.fid = d.getstr(r, keyAt);
            g.uid = static_cast<uint32_t>(d.getint64(r, keyAt));
          }
        }
        ++used;
        ++made;
      }
    }
    // the library stopped the statement (the guard's deadline or memory, or damage): not
    // the end of the rows
    if (guard.stopped()) return stop(guard.why());
    if (d.lastGetNext == SQLITE_TOOBIG) return stop("a row holds a value longer than the whole file");
    if (d.lastGetNext != SQLITE_DONE) return stop("its rows cannot be read (the file is damaged)");
    if (bytes > budget) return stop("its objects take more than " + std::to_string(budget) + " bytes");
    d.finish(r);
    const int capacity = list.getcount();
    list.setlengthOfArray(used);
    if (move.active())
      for (int i = 0; i < list.getcount(); ++i) {
        Tgob& g = *list.getItem(i);
        if (!move.convert(g.xy)) {
          lastError = filename + ": layer " + layer + ", feature " + g.fid +
                      ": a position lies outside what its coordinate system converts; the layer is not read";
          list.clear();
          list.updateBounds();
          return false;
        }
        g.updateBounds();
      }
    log("gpkg layer a " + std::to_string(capacity) + " " + std::to_string(made));
    log("gpkg layer b");
    try {
      list.updateBounds();
    } catch (const std::exception&) {
      log("update bounds failed");
    }
    log("gpkg layer c");
    // real columns shown and written with the decimals their values need (at most 15, what a
    // double holds); a column without values keeps its own
    for (size_t k = 0; k < places.size(); ++k)
      if (places[k] >= 0) list.getColumns().getitem(static_cast<int>(k))->decplaces = std::min(places[k], 15);
    return used > 0;
  } catch (const std::exception& e) {
    log("gpkg layer failed " + std::to_string(list.getcount()) + " " + std::to_string(made));
    lastError = filename + ": layer " + layer + ": " + e.what();
    list.clear();
    return false;
  }
}

// ---- the bulk and sequential reads

void TreadGpKg::applyQv(Tgob& g, const std::string& column, const std::string& value) {
  auto d = [&] { return Tos::StrToDoubleUK(value); };
  const std::string c = lower(column);
  if (c == "qv_minx") g.x1 = d();
  else if (c == "qv_miny") g.y1 = d();
  else if (c == "qv_maxx") g.x2 = d();
  else if (c == "qv_maxy") g.y2 = d();
  else if (c == "qv_caption") g.fcaption = value;
  else if (c == "qv_id") g.fid = value;
  else if (c == "qv_style_number") g.styleNumber = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
  else if (c == "qv_label_x") g.labelx = d();
  else if (c == "qv_label_y") g.labely = d();
  else if (c == "qv_tip_x") g.tipx = d();
  else if (c == "qv_tip_y") g.tipy = d();
  else if (c == "qv_rotation") (g.obType() == obText ? g.textrotation : g.labelRotation) = d();
  else if (c == "qv_height") g.textheight = d();
  else if (c == "qv_hjustify") g.setHjustify(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
  else if (c == "qv_vjustify") g.setVjustify(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
}

void TreadGpKg::markInView(TtableRec& t, const std::set<int32_t>& ids, int index, bool hasBox, double x1, double y1,
                           double x2, double y2) {
  if (!ids.empty() && !ids.count(index)) {
    t.inView = false;
    return;
  }
  if (!t.refused.empty()) {
    t.inView = false;
    return;
  }
  // a converted layer whose box could not be converted is read whole, its objects by their own boxes
  const bool boxKnown = !(t.move && t.x1 == 0 && t.x2 == 0);
  t.inView = !hasBox || !boxKnown || Ttrig::BoxesIntersect(x1, y1, x2, y2, t.x1, t.y1, t.x2, t.y2);
}

// Rows in a box come through the layer's R-tree when it has one; without it every row is
// read and its geometry's own box decides.
std::string TreadGpKg::selectSql(const TtableRec& t, const std::string& where) const {
  std::string sql = "SELECT * FROM " + quoteName(t.name);
  // the R-tree of a layer in another system is in that system: its rows are read whole and
  // their boxes tried on the grid
  if (!where.empty() && useRtree && t.hasRtree && !t.move)
    sql += " WHERE rowid IN (SELECT id FROM " + quoteName("rtree_" + t.name + "_geom") + " WHERE " + where + ")";
  return sql;
}

// The statements of the bulk read of one layer. In a box, the ids the layer's R-tree holds
// under it are fetched first, then the rows whose fid is among them, at most 50 ids a
// statement.
std::vector<std::string> TreadGpKg::bulkSql(const TtableRec& t, const std::string& where) {
  if (where.empty() || !useRtree || !t.hasRtree || t.move) return {selectSql(t, std::string())};
  std::vector<std::string> out;
  std::vector<int64_t> ids;
  TSQLiteStmt q = db->start("SELECT id FROM " + quoteName("rtree_" + t.name + "_geom") + " WHERE " + where);
  if (!q) return out;
  while (db->getnext(q)) ids.push_back(db->getint64(q, 0));
  db->finish(q);
  for (size_t at = 0; at < ids.size(); at += 50) {
    std::string list;
    for (size_t k = at; k < std::min(ids.size(), at + 50); ++k) list += (k > at ? "," : "") + std::to_string(ids[k]);
    out.push_back("SELECT * FROM " + quoteName(t.name) + " WHERE fid IN (" + list + ")");
  }
  return out;
}

void TreadGpKg::closeStatement() {
  if (stmt && db) {
    TSQLiteStmt s = static_cast<TSQLiteStmt>(stmt);
    db->finish(s);
  }
  stmt = nullptr;
  waiting_.clear();
}

bool TreadGpKg::read(TgobArray& list, double x1, double y1, double x2, double y2, const std::set<int32_t>& dataSets) {
  if (!fvalid) return false;
  closeStatement();
  const bool hasBox = x1 != 0 || x2 != 0;
  const std::string where = hasBox ? boxCondition(x1, y1, x2, y2) : std::string();
  bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  list.clear();
  for (size_t i = 0; i < tableCount(); ++i) {
    TtableRec& t = tableAt(i);
    markInView(t, dataSets, static_cast<int>(i), hasBox, x1, y1, x2, y2);
  }
  listColumns(list.getColumns(), [](const TtableRec& t) { return t.inView; });
  // polygons first, then lines, then points, so that smaller objects draw over larger
  const int32_t passes[] = {obPolygon, obLine, obPoint, obText};
  for (int32_t pass : passes) {
    for (size_t i = 0; i < tableCount(); ++i) {
      TtableRec& t = tableAt(i);
      if (!t.inView || (t.obType != pass && !t.anyGeometry)) continue;
      for (const std::string& sql : bulkSql(t, where)) {
        TSQLiteStmt s = db->start(sql);
        if (!s) continue;
        const int n = db->ColumnCount(s);
        std::vector<std::string> names;
        int geomAt = -1;
        for (int k = 0; k < n; ++k) {
          names.push_back(db->ColumnName(s, k));
          if (geomAt < 0 && lower(names.back()) == lower(t.geomColumn)) geomAt = k;
        }
        // each value goes into its own layer's column
        std::vector<int> listAt(static_cast<size_t>(n), -1);
        for (int k = 0; k < n; ++k) {
          const int own = k == geomAt ? -1 : t.columns->indexOf(names[k]);
          if (own >= 0 && static_cast<size_t>(own) < t.listNames.size())
            listAt[static_cast<size_t>(k)] = list.columns().indexOf(t.listNames[static_cast<size_t>(own)]);
        }
        TpolyPolyXYvalues parts;
        while (db->getnext(s)) {
          int size = 0;
          const void* data = nullptr;
          if (geomAt < 0 || !db->getBlob(s, geomAt, size, data) || !data) continue;
          // a layer of any geometry gives, in each pass, the objects whose blobs are of its kind
          const int32_t kind = t.anyGeometry ? blobKind(static_cast<const uint8_t*>(data), size) : t.obType;
          if (kind != pass) continue;
          if (!decodeMultiGeom(kind, parts, static_cast<const uint8_t*>(data), size) || !finiteElements(parts)) continue;
          if (t.move && !moveElements(*t.move, parts)) continue;
          const bool rtreeBoxed = useRtree && t.hasRtree && !t.move;
          auto fill = [&](Tgob& g) {
            g.groupId = static_cast<uint8_t>(i);
            for (int k = 0; k < n; ++k) {
              if (k == geomAt) continue;
              if (names[k].find("qv_") != std::string::npos) {
                if (fversion >= 1) applyQv(g, names[k], db->getstr(s, k));
              } else if (listAt[static_cast<size_t>(k)] >= 0) {
                g.setcol(listAt[static_cast<size_t>(k)], db->getstr(s, k));
              }
            }
          };
          if (t.rawObtype == obMultipolygon && includeMultiObjects) {
            double gx1, gy1, gx2, gy2;
            theLineMan().bounds(gx1, gy1, gx2, gy2, parts);
            if (hasBox && !rtreeBoxed && !boxesMeet(gx1, gy1, gx2, gy2, x1, y1, x2, y2)) continue;
            int at = list.add(-1, obMultipolygon, TpolyXyValues{});
            Tgob& g = *list.getItem(at);
            g.polyxy = parts;
            if (fversion < 1) g.x1 = gx1, g.y1 = gy1, g.x2 = gx2, g.y2 = gy2;
            fill(g);
            continue;
          }
          for (TpolyXyValues& p : parts) {
            if (kind != obPolygon) p.resize(1);
            if (kind == obPoint || kind == obText) p[0].resize(1);
            double gx1, gy1, gx2, gy2;
            theLineMan().bounds(gx1, gy1, gx2, gy2, p);
            if (hasBox && !rtreeBoxed && !Ttrig::BoxesIntersect(gx1, gy1, gx2, gy2, x1, y1, x2, y2)) continue;
            int at = list.add(-1, kind, std::move(p));
            Tgob& g = *list.getItem(at);
            // from version 1 on the bounds are the "qv_" bound columns' alone
            if (fversion >= 1) g.x1 = g.y1 = g.x2 = g.y2 = 0;
            fill(g);
          }
        }
        db->finish(s);
      }
    }
  }
  list.updateBounds();
  fitRealPlaces(list);
  return list.getcount() > 0;
}

void TreadGpKg::listColumns(Tcolumns& target, const std::function<bool(const TtableRec&)>& wanted) {
  target.clear();
  for (size_t i = 0; i < tableCount(); ++i) {
    TtableRec* t = &tableAt(i);
    t->listNames.clear();
    if (!wanted(*t)) continue;
    for (int c = 0; c < t->columns->getcount(); ++c) {
      const Tcolumn& col = *t->columns->getitem(c);
      std::string name = col.name;
      // a column of this name from another layer holds values of another type: this layer's
      // column is a column of its own, named after the layer
      const int there = target.indexOf(name);
      if (there >= 0 && target.getitem(there)->fttype != col.fttype) {
        name = col.name + " (" + t->name + ")";
        for (int k = 2; target.indexOf(name) >= 0; ++k) name = col.name + " (" + t->name + " " + std::to_string(k) + ")";
      }
      // no default: an object of another layer has no value in this layer's columns, not 0
      if (target.indexOf(name) < 0) target.Add(col.fttype, name)->Default.clear();
      t->listNames.push_back(name);
    }
  }
}

void TreadGpKg::startRead(Tcolumns* columns) { startRead(0, 0, 0, 0, {}, {}, columns); }
void TreadGpKg::startRead(const std::set<int32_t>& tableIds, Tcolumns* columns) {
  startRead(0, 0, 0, 0, tableIds, {}, columns);
}
void TreadGpKg::startRead(double x1, double y1, double x2, double y2, const std::set<int32_t>& types, Tcolumns* columns) {
  startRead(x1, y1, x2, y2, {}, types, columns);
}

void TreadGpKg::startRead(double x1, double y1, double x2, double y2, const std::set<int32_t>& tableIds,
                          const std::set<int32_t>& types, Tcolumns* columns) {
  closeStatement();
  fhasBox = x1 != 0 || x2 != 0;
  fwhere = fhasBox ? boxCondition(x1, y1, x2, y2) : std::string();
  bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  fTypes = types;
  fcolumns = columns;
  cnt = 0;
  ftr = nullptr;
  if (!columns) return;
  for (size_t i = 0; i < tableCount(); ++i) {
    TtableRec& t = tableAt(i);
    markInView(t, tableIds, static_cast<int>(i), fhasBox, x1, y1, x2, y2);
  }
  listColumns(*columns, [this](const TtableRec& t) {
    return t.inView && (fTypes.empty() || fTypes.count(t.obType) || fTypes.count(t.rawObtype));
  });
}

bool TreadGpKg::openNextTable() {
  closeStatement();
  while (cnt < static_cast<int32_t>(tableCount())) {
    TtableRec& t = tableAt(static_cast<size_t>(cnt++));
    // a layer the program cannot bring onto the grid is not read
    if (!t.refused.empty()) continue;
    if (!(fTypes.empty() || fTypes.count(t.obType) || fTypes.count(t.rawObtype) || t.anyGeometry)) continue;
    TSQLiteStmt s = db->start(selectSql(t, fwhere));
    if (!s) continue;
    stmt = s;
    ftr = &t;
    fObType = t.obType;
    fcolnames.clear();
    geomIndex_ = -1;
    for (int k = 0; k < db->ColumnCount(s); ++k) {
      fcolnames.push_back(db->ColumnName(s, k));
      if (geomIndex_ < 0 && lower(fcolnames.back()) == lower(t.geomColumn)) geomIndex_ = k;
    }
    return true;
  }
  return false;
}

// the next row of the open tables whose geometry decodes and meets the box; its elements go
// to pxy
bool TreadGpKg::nextRow(Row& row) {
  for (;;) {
    if (!stmt && !openNextTable()) return false;
    TSQLiteStmt s = static_cast<TSQLiteStmt>(stmt);
    if (!db->getnext(s)) {
      closeStatement();
      continue;
    }
    int size = 0;
    const void* data = nullptr;
    if (geomIndex_ < 0 || !db->getBlob(s, geomIndex_, size, data) || !data) continue;
    rowKind_ = ftr->anyGeometry ? blobKind(static_cast<const uint8_t*>(data), size) : ftr->obType;
    if (rowKind_ == 0 || (ftr->anyGeometry && !fTypes.empty() && !fTypes.count(rowKind_))) continue;
    // an object with a vertex no map can place is not drawn
    if (!decodeMultiGeom(rowKind_, pxy, static_cast<const uint8_t*>(data), size) || !finiteElements(pxy)) continue;
    if (ftr->move && !moveElements(*ftr->move, pxy)) continue;
    fObType = rowKind_;
    if (fhasBox && !(useRtree && ftr->hasRtree && !ftr->move)) {
      double gx1, gy1, gx2, gy2;
      theLineMan().bounds(gx1, gy1, gx2, gy2, pxy);
      if (!Ttrig::BoxesIntersect(gx1, gy1, gx2, gy2, bx1, by1, bx2, by2)) continue;
    }
    row.values.clear();
    for (int k = 0; k < static_cast<int>(fcolnames.size()); ++k) {
      if (k == geomIndex_) continue;
      // a value goes by the name its layer's column has in the caller's list
      const int own = ftr->columns->indexOf(fcolnames[k]);
      const std::string& name = own >= 0 && static_cast<size_t>(own) < ftr->listNames.size()
                                    ? ftr->listNames[static_cast<size_t>(own)]
                                    : fcolnames[k];
      row.values.push_back({name, db->getstr(s, k)});
    }
    return true;
  }
}

bool TreadGpKg::getNext(Tgob& gob) {
  if (waiting_.empty()) {
    Row row;
    if (!nextRow(row)) return false;
    waitingValues_ = row.values;
    multiCount = 0;
    if (ftr->rawObtype == obMultipolygon && includeMultiObjects) {
      gob.clear();
      gob.setType(obMultipolygon);
      gob.polyxy = std::move(pxy);
      if (fversion < 1) theLineMan().bounds(gob.x1, gob.y1, gob.x2, gob.y2, gob.polyxy);
      for (auto& [n, v] : waitingValues_) {
        if (n.rfind("qv_", 0) == 0) applyQv(gob, n, v);
        else if (fcolumns && fcolumns->indexOf(n) >= 0) gob.setdata(n, v);
      }
      return true;
    }
    waiting_ = std::move(pxy);
    std::reverse(waiting_.begin(), waiting_.end());
  }
  TpolyXyValues parts = std::move(waiting_.back());
  waiting_.pop_back();
  ++multiCount;
  gob.clear();
  gob.setType(rowKind_);
  if (rowKind_ != obPolygon) parts.resize(1);
  if (rowKind_ == obPoint || rowKind_ == obText) parts[0].resize(1);
  gob.xy = std::move(parts);
  // from version 1 on the bounds are the "qv_" bound columns' alone
  if (fversion < 1) theLineMan().bounds(gob.x1, gob.y1, gob.x2, gob.y2, gob.xy);
  for (auto& [n, v] : waitingValues_) {
    if (n.rfind("qv_", 0) == 0) applyQv(gob, n, v);
    else if (fcolumns && fcolumns->indexOf(n) >= 0) gob.setdata(n, v);
  }
  return true;
}

bool TreadGpKg::getNext() {
  Row row;
  xy.clear();
  if (!nextRow(row)) return false;
  if (ftr->rawObtype >= 10 && ftr->rawObtype <= 12) return true;
  if (!pxy.empty()) xy = std::move(pxy[0]);
  pxy.clear();
  return true;
}
