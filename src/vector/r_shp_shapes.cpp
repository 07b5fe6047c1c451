// Shape records, ring nesting, units and companion names shared by the shapefile readers.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace shp {

// Turns the raw bytes of a shape record into scaled vertex lists, sorts loose rings into polygons
// with holes, and finds a shapefile's companion files and length unit. Type codes are first folded
// into a Kind, so the Z and M variants take the same path as the plain ones and their extra values
// are not read. Decoding checks sizes and counts before it touches vertices, then refuses vertices
// that are not finite. Ring nesting is a separate step on decoded rings, and it borrows the
// tolerance in the shared trig object while it runs.
Kind kindOf(int32_t shapeType) {
  switch (shapeType) {
    case shpPoint:
    case shpPointZ:
    case shpPointM: return Kind::point;
    case shpPolyline:
    case shpPolylineZ:
    case shpPolylineM: return Kind::line;
    case shpPolygon:
    case shpPolygonZ:
    case shpPolygonM: return Kind::polygon;
    case shpMultipoint:
    case shpMultipointZ:
    case shpMultipointM: return Kind::multipoint;
    default: return Kind::none;
  }
}

namespace {
// Drops a vertex exactly equal to the one just before it, so a ring's closing point survives. NaN
// never equals itself, so such a vertex is kept and finiteVertices can still find it.
void addPoint(Txyvalues& part, double x, double y) {
  if (!part.empty() && part.back().x == x && part.back().y == y) return;
  part.push_back(xyrec{x, y});
}
}  // namespace

namespace {
// A vertex that is not a finite number has no place on any map: the record is refused, as a
// damaged one is. (A sum of the vertices times zero is NaN exactly when one of them is not
// finite, which costs the loop of every record next to nothing.)
bool finiteVertices(const TpolyXyValues& parts, std::string& error) {
  double zero = 0;
  for (const Txyvalues& p : parts)
    for (const xyrec& v : p) zero += v.x * 0.0 + v.y * 0.0;
  // Needs strict IEEE arithmetic: a build that lets the compiler assume there are no NaNs could
  // fold this test to true.
  if (zero == 0) return true;
  error = "a vertex is not a finite number";
  return false;
}
}  // namespace

// On failure parts is empty, whichever stage refused the record, but shapeType may already be set.
bool decodeShape(const uint8_t* c, size_t n, double multiply, int32_t& shapeType, TpolyXyValues& parts,
                 std::string& error) {
  if (!decodeShapeParts(c, n, multiply, shapeType, parts, error)) return false;
  if (finiteVertices(parts, error)) return true;
  parts.clear();
  return false;
}

bool decodeShapeParts(const uint8_t* c, size_t n, double multiply, int32_t& shapeType, TpolyXyValues& parts,
                      std::string& error) {
  parts.clear();
  if (n < 4) {
    error = "no shape type";
    return false;
  }
  shapeType = getlittle(c);
  switch (kindOf(shapeType)) {
    // A null or unknown type succeeds with no parts, so success does not promise a vertex.
    case Kind::none: return true;
    case Kind::point: {
      if (n < 20) {
        error = "point cut short";
        return false;
      }
      parts.push_back(Txyvalues{{getdouble(c + 4) * multiply, getdouble(c + 12) * multiply}});
      return true;
    }
    case Kind::multipoint: {
      if (n < 40) {
        error = "multipoint header cut short";
        return false;
      }
      int32_t np = getlittle(c + 36);
      // The product is taken in 64 bits, where no count can overflow it. Three points need 40 + 48
      // = 88 bytes.
      if (np < 0 || static_cast<uint64_t>(np) * 16 > n - 40) {
        error = "multipoint count past the record";
        return false;
      }
      parts.reserve(static_cast<size_t>(np));
      for (int32_t i = 0; i < np; ++i) {
        const uint8_t* p = c + 40 + 16 * static_cast<size_t>(i);
        // Each point becomes a part of its own, and repeated points are kept, unlike in lines and
        // polygons.
        parts.push_back(Txyvalues{{getdouble(p) * multiply, getdouble(p + 8) * multiply}});
      }
      return true;
    }
    case Kind::line:
    case Kind::polygon: {
      if (n < 44) {
        error = "header cut short";
        return false;
      }
      int32_t nparts = getlittle(c + 36), npoints = getlittle(c + 40);
      if (nparts < 0 || npoints < 0) {
        error = "negative counts";
        return false;
      }
      // One part of five points needs 44 + 4 + 80 = 128 bytes. A longer record is accepted, which
      // lets the Z and M variants through with their trailing values.
      const uint64_t need = 44 + uint64_t(nparts) * 4 + uint64_t(npoints) * 16;
      if (need > n) {
        error = "counts past the record";
        return false;
      }
      const uint8_t* starts = c + 44;
      const uint8_t* pts = starts + 4 * static_cast<size_t>(nparts);
      parts.reserve(static_cast<size_t>(nparts));
      for (int32_t p = 0; p < nparts; ++p) {
        int32_t from = getlittle(starts + 4 * p);
        // A part ends where the next one starts, and the last ends at the point count: starts 0
        // and 4 with 10 points give 0 to 4 and 4 to 10.
        int32_t to = p + 1 < nparts ? getlittle(starts + 4 * (p + 1)) : npoints;
        // Together these tests keep from and to within 0 and npoints, so the loop below stays
        // inside the bytes already checked against n.
        if (from < 0 || to > npoints || from > to) {
          parts.clear();
          error = "part start outside the points";
          return false;
        }
        Txyvalues part;
        part.reserve(static_cast<size_t>(to - from));
        for (int32_t i = from; i < to; ++i) {
          const uint8_t* q = pts + 16 * static_cast<size_t>(i);
          addPoint(part, getdouble(q) * multiply, getdouble(q + 8) * multiply);
        }
        // a part of no points is left out: a layer's objects are kept in the project's layer
        // table by a line's first part, so an empty first part would store the line with no
        // points and lose it when the project is opened again
        if (!part.empty()) parts.push_back(std::move(part));
      }
      return true;
    }
  }
  return true;
}

// Reads the box without decoding the vertices. The values are in file units, not multiplied as
// decodeShapeParts does, and the outputs are untouched on failure.
bool recordBox(const uint8_t* c, size_t n, double& x1, double& y1, double& x2, double& y2) {
  if (n < 4) return false;
  Kind k = kindOf(getlittle(c));
  if (k == Kind::none) return false;
  if (k == Kind::point) {
    if (n < 20) return false;
    // A point record stores no box, so its one position serves as both corners.
    x1 = x2 = getdouble(c + 4);
    y1 = y2 = getdouble(c + 12);
    return true;
  }
  if (n < 36) return false;
  x1 = getdouble(c + 4);
  y1 = getdouble(c + 12);
  x2 = getdouble(c + 20);
  y2 = getdouble(c + 28);
  return true;
}

void nestRings(TpolyXyValues& rings, TpolyPolyXYvalues& polys, double equality) {
  polys.clear();
  TlineMan& lm = theLineMan();
  const double saved = trig->equality;
  // The tolerance is shared by other code, so every way out of this function must pass the line
  // that restores it.
  trig->equality = equality;
  struct Info {
    double area = 0, absArea = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int parent = -1;
    bool hasTest = false;
    xyrec test;
  };
  std::vector<Info> info(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    lm.closeLoop(rings[i]);
    Info& r = info[i];
    r.area = lm.area(rings[i]);
    r.absArea = std::fabs(r.area);
    lm.bounds(r.x1, r.y1, r.x2, r.y2, rings[i]);
    // a point on the ring a little way along its first edge: inside every ring that holds
    // the ring, outside the others, when rings do not cross
    const Txyvalues& ring = rings[i];
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      // An edge of no length would put the test point on a vertex. A ring without a usable edge
      // gets no test point and stays at the top level.
      if (ring[k].x == ring[k + 1].x && ring[k].y == ring[k + 1].y) continue;
      r.test = xyrec{ring[k].x + (ring[k + 1].x - ring[k].x) * 0.12345, ring[k].y + (ring[k + 1].y - ring[k].y) * 0.12345};
      r.hasTest = true;
      break;
    }
  }
  if (rings.size() > 1) {
    for (size_t f = 0; f < rings.size(); ++f) {
      if (!info[f].hasTest) continue;
      for (size_t a = 0; a < rings.size(); ++a) {
        // A parent must be strictly larger, so rings of equal area never nest in each other and
        // parent links cannot form a cycle.
        if (a == f || !(info[f].absArea < info[a].absArea)) continue;
        if (!Ttrig::BoxesIntersect(info[f].x1, info[f].y1, info[f].x2, info[f].y2, info[a].x1, info[a].y1, info[a].x2,
                                   info[a].y2))
          continue;
        int p = info[f].parent;
        // Keeps the smallest ring that holds this one, whatever the input order: with nested areas
        // 100, 50 and 10, the ring of 10 ends with 50 as parent.
        if (p >= 0 && !(info[a].absArea < info[p].absArea)) continue;
        if (lm.inLoop(info[f].test.x, info[f].test.y, rings[a])) info[f].parent = static_cast<int>(a);
      }
    }
  }
  std::vector<int> depth(rings.size(), 0);
  for (size_t i = 0; i < rings.size(); ++i) {
    int d = 0;
    // Counts the rings around this one: an island is 0, its lake 1, an islet in the lake 2. Even
    // depths start a polygon, odd ones are holes of their direct parent.
    for (int p = info[i].parent; p >= 0 && d <= static_cast<int>(rings.size()); p = info[p].parent) ++d;
    depth[i] = d;
  }
  for (size_t i = 0; i < rings.size(); ++i) {
    if (depth[i] % 2 != 0) continue;
    TpolyXyValues poly;
    poly.push_back(rings[i]);
    for (size_t k = 0; k < rings.size(); ++k)
      if (info[k].parent == static_cast<int>(i) && depth[k] % 2 != 0) poly.push_back(rings[k]);
    lm.CheckPolygon(poly);
    if (!poly.empty()) polys.push_back(std::move(poly));
  }
  trig->equality = saved;
}

}  // namespace shp

// Multipoints give 0 just as null shapes do, although decodeShapeParts can read them.
int32_t shapeTypeToObType(int32_t shapeType) {
  switch (shp::kindOf(shapeType)) {
    case shp::Kind::point: return 1;
    case shp::Kind::line: return 2;
    case shp::Kind::polygon: return 6;
    default: return 0;
  }
}

// Swaps the last three characters for ext, which comes without a dot: roads.shp with dbf gives
// roads.dbf. When nothing is found the plain name is still returned, so callers must check that
// the file exists.
std::string shapeCompanion(const std::string& shpName, const std::string& ext) {
  std::string base = shpName.size() >= 3 ? shpName.substr(0, shpName.size() - 3) : shpName;
  std::string name = base + ext;
  if (fileExists(name)) return name;
  std::string found = findCaseInsensitive(name);
  if (fileExists(found)) return found;
  // the main file's own letter case
  bool upper = !shpName.empty() && std::isupper(static_cast<unsigned char>(shpName.back()));
  std::string other = base + ext;
  if (upper)
    for (size_t i = base.size(); i < other.size(); ++i) other[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[i])));
  return fileExists(other) ? other : name;
}

// Gives metres per file unit. Without a readable projection file the user's setting decides.
double shapefileUnit(const std::string& shpName) {
  std::string prj = shapeCompanion(shpName, "prj");
  std::string text;
  if (!readFileBytes(prj, text)) return os->shapefilesinfeet ? 1200.0 / 3937.0 : 1.0;
  text = lowerAscii(text);
  // Must be tested before the plain foot, whose text is a prefix of this one. The two feet differ
  // by about 0.6 m over a million feet.
  if (text.find("unit[\"foot_us") != std::string::npos) return 1200.0 / 3937.0;
  if (text.find("unit[\"foot") != std::string::npos) return 0.3048;
  return 1.0;
}
