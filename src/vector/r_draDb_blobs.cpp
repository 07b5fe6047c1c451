// The two blob codecs of vector tables and of the undo journal: GeoPackage geometry blobs and
// the 112-byte style-attribute record.
//
// A geometry blob is the GeoPackage binary header ("GP", version 0, flags, the spatial
// reference id, an envelope minx, maxx, miny, maxy for everything but points) followed by
// Well-Known Binary, all little-endian. A multiline's lines follow their count packed, each
// its vertex count and vertices without an element header; multipoints and multipolygons
// carry the element headers of Well-Known Binary. The reader takes either layout of both
// multilines and multipoints.
#include "geometry/r_Geom.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "vector/r_Dra.h"
#include "services/r_Data.h"
#include "vector/r_draDb.h"
#include "vector/r_shp_internal.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

namespace {

constexpr uint8_t flagLittleEndian = 0x01;
constexpr uint8_t flagEnvelopeXY = 0x02;   // envelope indicator 1: minx, maxx, miny, maxy
constexpr uint8_t flagEmpty = 0x10;
constexpr uint8_t flagExtended = 0x20;     // an extension's own geometry type follows

constexpr uint32_t wkbPoint = 1, wkbLineString = 2, wkbPolygon = 3, wkbMultiPoint = 4, wkbMultiLineString = 5,
                   wkbMultiPolygon = 6;

// ---- writing

class Writer {
public:
  explicit Writer(uint8_t* p) : p_(p) {}
  void u8(uint8_t v) { p_[pos_++] = v; }
  void u32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = byteswap32(v);
    std::memcpy(p_ + pos_, &v, 4);
    pos_ += 4;
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double d) {
    uint64_t v = std::bit_cast<uint64_t>(d);
    if constexpr (std::endian::native == std::endian::big) v = byteswap64(v);
    std::memcpy(p_ + pos_, &v, 8);
    pos_ += 8;
  }
  void points(const Txyvalues& xy) {
    for (const xyrec& p : xy) {
      f64(p.x);
      f64(p.y);
    }
  }
  // a Well-Known Binary element header: byte order, then type
  void wkb(uint32_t type) {
    u8(1);
    u32(type);
  }
  size_t pos() const { return pos_; }

private:
  static uint32_t byteswap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  static uint64_t byteswap64(uint64_t v) {
    return (static_cast<uint64_t>(byteswap32(static_cast<uint32_t>(v))) << 32) | byteswap32(static_cast<uint32_t>(v >> 32));
  }
  uint8_t* p_;
  size_t pos_ = 0;
};

struct Envelope {
  bool any = false;
  double minx = 0, maxx = 0, miny = 0, maxy = 0;
  void add(const Txyvalues& xy) {
    for (const xyrec& p : xy) {
      if (!any) {
        minx = maxx = p.x;
        miny = maxy = p.y;
        any = true;
      } else {
        if (p.x < minx) minx = p.x;
        if (p.x > maxx) maxx = p.x;
        if (p.y < miny) miny = p.y;
        if (p.y > maxy) maxy = p.y;
      }
    }
  }
};

size_t ringsSize(const TpolyXyValues& rings) {
  size_t n = 4;
  for (const Txyvalues& r : rings) n += 4 + 16 * r.size();
  return n;
}

// ---- reading

struct BlobError {
  std::string why;
};

class Reader {
public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t pos = 0;
  bool little = true;

  void need(uint64_t k) const {
    if (pos + k > n_)
      throw BlobError{"the geometry blob is truncated: " + std::to_string(n_) + " bytes where at least " +
                      std::to_string(pos + k) + " are needed"};
  }
  uint8_t u8() {
    need(1);
    return p_[pos++];
  }
  uint32_t u32() {
    need(4);
    uint32_t v;
    std::memcpy(&v, p_ + pos, 4);
    pos += 4;
    if ((std::endian::native == std::endian::little) != little)
      v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
  }
  double f64() {
    need(8);
    uint64_t v;
    std::memcpy(&v, p_ + pos, 8);
    pos += 8;
    if ((std::endian::native == std::endian::little) != little) {
      uint64_t r = 0;
      for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
      v = r;
    }
    return std::bit_cast<double>(v);
  }
  // ordinates per vertex of the geometry being read: x and y, then z and m when it has them,
  // which are passed over
  int dims = 2;
  bool zm = false;   // some vertex had z or m
  // count points, checked against what is left before anything is made
  Txyvalues points(uint32_t count) {
    need(static_cast<uint64_t>(count) * 8 * static_cast<uint64_t>(dims));
    Txyvalues xy(count);
    if (dims == 2 && little == (std::endian::native == std::endian::little)) {
      // plain x,y pairs in this machine's order: the vertices as they lie
      static_assert(sizeof(xyrec) == 16);
      if (count) std::memcpy(static_cast<void*>(xy.data()), p_ + pos, size_t(count) * 16);
      pos += size_t(count) * 16;
      return xy;
    }
    for (xyrec& p : xy) {
      p.x = f64();
      p.y = f64();
      pos += 8 * static_cast<size_t>(dims - 2);
    }
    return xy;
  }
  // a vertex alone: x and y, the further ordinates passed over
  xyrec vertex() {
    need(8 * static_cast<uint64_t>(dims));
    xyrec p{f64(), f64()};
    pos += 8 * static_cast<size_t>(dims - 2);
    return p;
  }
  // A geometry type in either published form of the third and fourth ordinates: 1000, 2000
  // or 3000 added for z, m or both, or the high flag bits; answers the plain type and sets
  // the ordinates per vertex.
  uint32_t type() {
    uint32_t t = u32();
    bool z = (t & 0x80000000u) != 0, m = (t & 0x40000000u) != 0;
    if (t & 0x20000000u) {
      // a spatial reference id follows the type; it says nothing about the vertices
      u32();
    }
    t &= 0x0FFFFFFFu;
    if (t >= 1000 && t < 4000) {
      uint32_t kind = t / 1000;
      z = z || kind == 1 || kind == 3;
      m = m || kind == 2 || kind == 3;
      t %= 1000;
    }
    dims = 2 + (z ? 1 : 0) + (m ? 1 : 0);
    if (dims > 2) zm = true;
    return t;
  }
  void byteOrder() {
    uint8_t bo = u8();
    if (bo > 1) throw BlobError{"the geometry blob has an invalid byte order mark " + std::to_string(bo)};
    little = bo == 1;
  }
  void elementHeader(uint32_t expected) {
    byteOrder();
    uint32_t t = type();
    if (t != expected)
      throw BlobError{"an element of type " + std::to_string(t) + " where type " + std::to_string(expected) +
                      " was expected"};
  }
  TpolyXyValues rings() {
    uint32_t n = u32();
    need(static_cast<uint64_t>(n) * 4);
    TpolyXyValues r;
    r.reserve(n);
    for (uint32_t i = 0; i < n; ++i) r.push_back(points(u32()));
    return r;
  }
  bool atEnd() const { return pos == n_; }

private:
  const uint8_t* p_;
  size_t n_;
};

// Reads the elements of a multi-geometry in the standard layout, or, when that does not
// account for the blob exactly, in the packed layout of older tables.
template <class Standard, class Packed>
void readElements(Reader& r, Standard standard, Packed packed) {
  const Reader start = r;
  std::string standardError;
  try {
    Reader s = start;
    standard(s);
    if (s.atEnd()) {
      r = s;
      return;
    }
    standardError = "the geometry blob has bytes left over after its last element";
  } catch (const BlobError& e) {
    standardError = e.why;
  }
  try {
    Reader p = start;
    packed(p);
    if (p.atEnd()) {
      r = p;
      return;
    }
  } catch (const BlobError&) {
  }
  throw BlobError{standardError};
}

int32_t readWkb(Reader& r, TpolyXyValues& parts, TpolyPolyXYvalues& polys) {
  r.byteOrder();
  uint32_t type = r.type();
  switch (type) {
    case wkbPoint: {
      xyrec v = r.vertex();
      double x = v.x, y = v.y;
      // an empty point is written with not-a-number coordinates
      if (!(std::isnan(x) && std::isnan(y))) parts.push_back(Txyvalues{{x, y}});
      return obPoint;
    }
    case wkbLineString: {
      Txyvalues xy = r.points(r.u32());
      if (!xy.empty()) parts.push_back(std::move(xy));
      return obLine;
    }
    case wkbPolygon: parts = r.rings(); return obPolygon;
    case wkbMultiPoint: {
      uint32_t n = r.u32();
      readElements(
          r,
          [&](Reader& s) {
            parts.clear();
            for (uint32_t i = 0; i < n; ++i) {
              s.elementHeader(wkbPoint);
              parts.push_back(Txyvalues{s.vertex()});
            }
          },
          [&](Reader& p) {
            parts.clear();
            for (const xyrec& pt : p.points(n)) parts.push_back(Txyvalues{pt});
          });
      return obMultipoint;
    }
    case wkbMultiLineString: {
      uint32_t n = r.u32();
      readElements(
          r,
          [&](Reader& s) {
            parts.clear();
            for (uint32_t i = 0; i < n; ++i) {
              s.elementHeader(wkbLineString);
              parts.push_back(s.points(s.u32()));
            }
          },
          [&](Reader& p) {
            parts.clear();
            for (uint32_t i = 0; i < n; ++i) parts.push_back(p.points(p.u32()));
          });
      return obMultiline;
    }
    case wkbMultiPolygon: {
      uint32_t n = r.u32();
      readElements(
          r,
          [&](Reader& s) {
            polys.clear();
            for (uint32_t i = 0; i < n; ++i) {
              s.elementHeader(wkbPolygon);
              polys.push_back(s.rings());
            }
          },
          [&](Reader& p) {
            polys.clear();
            for (uint32_t i = 0; i < n; ++i) polys.push_back(p.rings());
          });
      return obMultipolygon;
    }
    default: throw BlobError{"the geometry blob is of unknown type " + std::to_string(type)};
  }
}

}  // namespace

void loadmem(int32_t obType, const TpolyXyValues& parts, const TpolyPolyXYvalues& polys, TMemoryStream& mem,
             int32_t srsId) {
  Envelope env;
  if (obType == obMultipolygon) {
    for (const TpolyXyValues& poly : polys)
      for (const Txyvalues& ring : poly) env.add(ring);
  } else {
    for (const Txyvalues& part : parts) env.add(part);
  }
  static const TpolyXyValues none;
  static const TpolyPolyXYvalues noPolys;
  // polygon rings as other GIS programs read them: the outer ring first and clockwise, its
  // holes after it anticlockwise, whatever order and direction they were drawn in
  TpolyXyValues oriented;
  if (obType == obPolygon && env.any) {
    oriented = shp::orientedRings(parts);
    // a polygon object of several outer rings is, for every other reader, a multipolygon
    TpolyPolyXYvalues split;
    TlineMan& lm = theLineMan();
    for (Txyvalues& ring : oriented) {
      if (split.empty() || lm.area(ring) >= 0) split.emplace_back();
      split.back().push_back(std::move(ring));
    }
    if (split.size() > 1) {
      loadmem(obMultipolygon, TpolyXyValues(), split, mem, srsId);
      return;
    }
    oriented = split.empty() ? TpolyXyValues() : std::move(split[0]);
  }
  // an object without any vertex is written as the empty geometry of its type
  const TpolyXyValues& p = env.any ? (obType == obPolygon ? oriented : parts) : none;
  const TpolyPolyXYvalues& pp = env.any ? polys : noPolys;
  const bool isPointLike = obType == obPoint || obType == obText;
  const bool withEnvelope = env.any && !isPointLike;
  const size_t header = withEnvelope ? 40 : 8;

  size_t body = 0;
  switch (obType) {
    case obPoint:
    case obText: body = 5 + 16; break;
    case obLine: body = 5 + 4 + 16 * (p.empty() ? 0 : p[0].size()); break;
    case obPolygon: body = 5 + ringsSize(p); break;
    case obMultiline:
      body = 5 + 4;
      for (const Txyvalues& part : p) body += 4 + 16 * part.size();
      break;
    case obMultipoint:
      body = 5 + 4;
      for (const Txyvalues& part : p) body += (5 + 16) * part.size();
      break;
    case obMultipolygon:
      body = 5 + 4;
      for (const TpolyXyValues& poly : pp) body += 5 + ringsSize(poly);
      break;
    default:
      // no geometry encoding for this type: nothing is stored
      mem.setSize(0);
      mem.position = 0;
      return;
  }
  mem.setSize(static_cast<int64_t>(header + body));
  Writer w(mem.memory());
  w.u8('G');
  w.u8('P');
  w.u8(0);
  w.u8(static_cast<uint8_t>(flagLittleEndian | (withEnvelope ? flagEnvelopeXY : 0) | (env.any ? 0 : flagEmpty)));
  w.i32(srsId);
  if (withEnvelope) {
    w.f64(env.minx);
    w.f64(env.maxx);
    w.f64(env.miny);
    w.f64(env.maxy);
  }
  switch (obType) {
    case obPoint:
    case obText:
      w.wkb(wkbPoint);
      if (env.any && !p.empty() && !p[0].empty()) {
        w.f64(p[0][0].x);
        w.f64(p[0][0].y);
      } else {
        w.f64(std::numeric_limits<double>::quiet_NaN());
        w.f64(std::numeric_limits<double>::quiet_NaN());
      }
      break;
    case obLine:
      w.wkb(wkbLineString);
      w.u32(p.empty() ? 0 : static_cast<uint32_t>(p[0].size()));
      if (!p.empty()) w.points(p[0]);
      break;
    case obPolygon:
      w.wkb(wkbPolygon);
      w.u32(static_cast<uint32_t>(p.size()));
      for (const Txyvalues& ring : p) {
        w.u32(static_cast<uint32_t>(ring.size()));
        w.points(ring);
      }
      break;
    case obMultiline:
      // the lines follow their count packed, each its vertex count and vertices, without the
      // byte order and type that Well-Known Binary puts before each (the reader takes both)
      w.wkb(wkbMultiLineString);
      w.u32(static_cast<uint32_t>(p.size()));
      for (const Txyvalues& part : p) {
        w.u32(static_cast<uint32_t>(part.size()));
        w.points(part);
      }
      break;
    case obMultipoint: {
      uint32_t n = 0;
      for (const Txyvalues& part : p) n += static_cast<uint32_t>(part.size());
      w.wkb(wkbMultiPoint);
      w.u32(n);
      for (const Txyvalues& part : p)
        for (const xyrec& pt : part) {
          w.wkb(wkbPoint);
          w.f64(pt.x);
          w.f64(pt.y);
        }
      break;
    }
    case obMultipolygon:
      w.wkb(wkbMultiPolygon);
      w.u32(static_cast<uint32_t>(pp.size()));
      for (const TpolyXyValues& poly : pp) {
        w.wkb(wkbPolygon);
        w.u32(static_cast<uint32_t>(poly.size()));
        for (const Txyvalues& ring : poly) {
          w.u32(static_cast<uint32_t>(ring.size()));
          w.points(ring);
        }
      }
      break;
    default: break;
  }
  mem.position = 0;
}

void loadmem(int32_t obType, const TpolyXyValues& parts, TMemoryStream& mem, int32_t srsId) {
  loadmem(obType, parts, TpolyPolyXYvalues(), mem, srsId);
}

int32_t decodeGeometry(const uint8_t* bytes, int64_t size, TpolyXyValues& parts, TpolyPolyXYvalues& polys,
                       std::string& error, bool* zm) {
  parts.clear();
  polys.clear();
  error.clear();
  if (zm) *zm = false;
  try {
    if (!bytes || size <= 0) throw BlobError{"the object has no geometry blob"};
    Reader r(bytes, static_cast<size_t>(size));
    r.need(8);
    if (bytes[0] != 'G' || bytes[1] != 'P') throw BlobError{"the blob is not a GeoPackage geometry"};
    static const int envelopeSizes[] = {0, 32, 48, 48, 64};
    if (bytes[3] & flagExtended)
      throw BlobError{"the geometry blob is in the extended GeoPackage form, whose geometry types are not read"};
    int indicator = (bytes[3] >> 1) & 7;
    if (indicator > 4) throw BlobError{"the geometry blob has an unknown envelope type " + std::to_string(indicator)};
    r.pos = 8;
    r.need(static_cast<uint64_t>(envelopeSizes[indicator]));
    r.pos += static_cast<size_t>(envelopeSizes[indicator]);
    const int32_t type = readWkb(r, parts, polys);
    if (!r.atEnd())
      throw BlobError{"the geometry blob has " + std::to_string(static_cast<size_t>(size) - r.pos) +
                      " bytes after its geometry"};
    if (zm) *zm = r.zm;
    return type;
  } catch (const BlobError& e) {
    parts.clear();
    polys.clear();
    error = e.why;
    return 0;
  }
}

int32_t unloadmem(TpolyXyValues& parts, TpolyPolyXYvalues& polys, const TMemoryStream& mem, std::string& error) {
  return decodeGeometry(mem.memory(), mem.size(), parts, polys, error);
}

int32_t unloadmem(TpolyXyValues& parts, TpolyPolyXYvalues& polys, const TMemoryStream& mem) {
  std::string error;
  return unloadmem(parts, polys, mem, error);
}

void polygonRings(TpolyXyValues& parts, TpolyPolyXYvalues& polys) {
  for (TpolyXyValues& poly : polys)
    for (Txyvalues& ring : poly) parts.push_back(std::move(ring));
  polys.clear();
}

int32_t unloadmem(TpolyXyValues& parts, const TMemoryStream& mem) {
  TpolyPolyXYvalues polys;
  return unloadmem(parts, polys, mem);
}

// ---------------------------------------------------------------------------------------------
// style attributes

namespace {

template <class T>
void put(uint8_t* p, size_t at, T v) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  if constexpr (sizeof(T) == 4) {
    uint32_t u = std::bit_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(u >> (8 * i));
  } else {
    uint64_t u = std::bit_cast<uint64_t>(v);
    for (size_t i = 0; i < 8; ++i) p[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

template <class T>
T get(const uint8_t* p, size_t at) {
  if constexpr (sizeof(T) == 4) {
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[at + i]) << (8 * i);
    return std::bit_cast<T>(u);
  } else {
    uint64_t u = 0;
    for (size_t i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[at + i]) << (8 * i);
    return std::bit_cast<T>(u);
  }
}

void toBytes(const TstyleAtt& r, uint8_t* p) {
  put(p, 0, r.attSize);
  put(p, 4, int32_t(0));
  put(p, 8, r.textheight);
  put(p, 16, r.textrotation);
  put(p, 24, r.labelRotation);
  put(p, 32, r.labelFactor);
  put(p, 40, r.labelJustify);
  put(p, 44, int32_t(0));
  put(p, 48, r.labelx);
  put(p, 56, r.labely);
  put(p, 64, r.tipx);
  put(p, 72, r.tipy);
  put(p, 80, r.farea);
  put(p, 88, r.flength);
  put(p, 96, r.tipType);
  put(p, 100, r.justifyFlags);
  put(p, 104, r.symbolMultiply);
  put(p, 108, int32_t(0));
}

void fromBytes(TstyleAtt& r, const uint8_t* p) {
  r.attSize = get<int32_t>(p, 0);
  r.textheight = get<double>(p, 8);
  r.textrotation = get<double>(p, 16);
  r.labelRotation = get<double>(p, 24);
  r.labelFactor = get<double>(p, 32);
  r.labelJustify = get<int32_t>(p, 40);
  r.labelx = get<double>(p, 48);
  r.labely = get<double>(p, 56);
  r.tipx = get<double>(p, 64);
  r.tipy = get<double>(p, 72);
  r.farea = get<double>(p, 80);
  r.flength = get<double>(p, 88);
  r.tipType = get<int32_t>(p, 96);
  r.justifyFlags = get<int32_t>(p, 100);
  r.symbolMultiply = get<int32_t>(p, 104);
}

// the record of the object's current values, area and length as cached
void currentStyle(const Tgob& g, TstyleAtt& rec) {
  rec.attSize = styleAttSize;
  rec.textheight = g.textheight;
  rec.textrotation = g.textrotation;
  rec.labelRotation = g.labelRotation;
  rec.labelFactor = g.labelFactor;
  rec.labelJustify = g.labelJustify;
  rec.labelx = g.labelx;
  rec.labely = g.labely;
  rec.tipx = g.tipx;
  rec.tipy = g.tipy;
  rec.farea = g.farea;
  rec.flength = g.flength;
  rec.tipType = g.tipType;
  rec.justifyFlags = g.justifyFlags;
  rec.symbolMultiply = g.symbolMultiply;
}

}  // namespace

void getStyleAtt(Tgob& g, TstyleAtt& rec) {
  currentStyle(g, rec);
  rec.farea = g.getarea();
  rec.flength = g.getlength();
}

void setStyleAtt(Tgob& g, const TstyleAtt& rec) {
  g.textheight = rec.textheight;
  g.textrotation = rec.textrotation;
  g.labelRotation = rec.labelRotation;
  g.labelFactor = rec.labelFactor;
  g.labelJustify = rec.labelJustify;
  g.labelx = rec.labelx;
  g.labely = rec.labely;
  g.tipx = rec.tipx;
  g.tipy = rec.tipy;
  g.farea = 0;   // computed afresh when next asked for
  g.flength = rec.flength;
  g.tipType = rec.tipType;
  g.justifyFlags = rec.justifyFlags;
  g.symbolMultiply = rec.symbolMultiply;
}

void saveStyleAtt(Tgob& g, TMemoryStream& mem) {
  TstyleAtt rec;
  getStyleAtt(g, rec);
  mem.setSize(styleAttSize);
  toBytes(rec, mem.memory());
  mem.position = 0;
}

void loadStyleAtt(Tgob& g, const uint8_t* bytes, int64_t size) {
  uint8_t buf[styleAttSize];
  TstyleAtt rec;
  currentStyle(g, rec);
  toBytes(rec, buf);
  if (bytes && size > 0) std::memcpy(buf, bytes, static_cast<size_t>(std::min<int64_t>(size, styleAttSize)));
  fromBytes(rec, buf);
  setStyleAtt(g, rec);
}

void loadStyleAtt(Tgob& g, const TMemoryStream& mem) { loadStyleAtt(g, mem.memory(), mem.size()); }

std::string storedColumnValue(Tgob& g, int32_t code) { return code >= 0 ? g.getcol(code) : std::string(); }
