// What the shapefile readers share: decoding one record's content, nesting polygon rings,
// and the byte order of the files.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TlatLong2;

namespace shp {

// the shapefile's words: sizes and offsets big-endian, the rest little-endian
inline int32_t getbig(const uint8_t* p) { return beI32(p); }
inline int32_t getlittle(const uint8_t* p) { return leI32(p); }
inline double getdouble(const uint8_t* p) { return leDouble(p); }

// Why a main file is not a shapefile, for the line that refuses it: its size (below 0 when it
// could not be opened) and its first 100 bytes, or null when they are known not to be a
// shapefile's header. Empty when they are one.
inline std::string headerFault(int64_t fileSize, const uint8_t* head) {
  if (fileSize < 0) return "it cannot be opened";
  if (fileSize < 100)
    return "it holds " + std::to_string(fileSize) + " bytes, less than a shapefile's header of 100";
  if (!head || head[2] != 0x27 || head[3] != 0x0A) return "it does not begin with a shapefile's header";
  return "";
}

// Walks the records of a main file without its index: one after another from the end of the
// header, each as long as its header says; stops at the first header that cannot be read or a
// record that would run past the end. Calls found(offset, size) for each.
template <class Stream>
void walkRecords(Stream& f, int64_t fileSize, const std::function<void(int64_t, int64_t)>& found) {
  int64_t at = 100;
  uint8_t h[8];
  while (at + 8 <= fileSize) {
    f.setPos(at);
    if (f.read(h, 8) != 8) break;
    const int32_t len = getbig(h + 4);
    if (len < 0) break;
    const int64_t size = int64_t(len) * 2 + 8;
    if (at + size > fileSize) break;
    found(at, size);
    at += size;
  }
}

// An index may point several entries at one record, or at records that overlap: a small
// index could then make a large file read the same bytes without end. For each entry (its
// offset and size), the entry whose record it overlaps, the one of lower offset (the first
// listed when both start together), or -1 when its bytes are its own. Entries of no size
// overlap nothing.
template <class Entries, class Offset, class Size>
std::vector<int32_t> overlappingEntries(const Entries& entries, Offset offsetOf, Size sizeOf) {
  std::vector<int32_t> order, first(entries.size(), -1);
  order.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (sizeOf(entries[i]) > 0) order.push_back(static_cast<int32_t>(i));
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return offsetOf(entries[a]) < offsetOf(entries[b]); });
  int32_t owner = -1;
  int64_t end = 0;
  for (int32_t i : order) {
    const int64_t at = offsetOf(entries[i]), size = sizeOf(entries[i]);
    if (owner >= 0 && at < end) {
      first[i] = owner;
      continue;
    }
    owner = i;
    end = at + size;
  }
  return first;
}

enum class Kind { none, point, line, polygon, multipoint };
Kind kindOf(int32_t shapeType);

// Decodes a record's content (from its shape type on, n bytes) into parts, every coordinate
// times multiply; a multipoint gives one part per point. A point repeating the previous
// point of its part is left out. False, with error set, when the content does not hold
// what its counts say, or when a vertex is not a finite number (NaN or infinite); nothing is
// read or allocated beyond the n bytes. decodeShapeParts is the same without the last check.
bool decodeShape(const uint8_t* content, size_t n, double multiply, int32_t& shapeType, TpolyXyValues& parts,
                 std::string& error);
bool decodeShapeParts(const uint8_t* content, size_t n, double multiply, int32_t& shapeType, TpolyXyValues& parts,
                      std::string& error);

// The record's box (after its shape type), in file units: the point itself for points.
bool recordBox(const uint8_t* content, size_t n, double& x1, double& y1, double& x2, double& y2);

// Nests the rings of one polygon record into polygons by depth: a ring inside an even number
// of rings is an outer ring, inside an odd number a hole of the ring just around it, so an
// island in a hole is a polygon of its own. Each polygon is normalised (rings closed, rings
// of no area dropped, outer rings clockwise, holes anticlockwise); polygons left without a
// ring are dropped. equality is the coordinate tolerance used meanwhile.
void nestRings(TpolyXyValues& rings, TpolyPolyXYvalues& polys, double equality);

// What a projection text (".prj", or a GeoPackage's definition) says of its coordinates.
struct TprjSystem {
  enum class Kind {
    project,      // the British National Grid, or nothing stated: taken as they are
    lonLat,       // WGS 84 (or ETRS89) degrees
    epsg,         // another system, by its EPSG code
    unknown,      // a system the program cannot name a code for
    unreadable    // not a projection text
  };
  Kind kind = Kind::project;
  int32_t epsg = 0;
  std::string name;   // the definition's own name
};
TprjSystem readProjection(const std::string& text);

// Moves coordinates of a file's system onto the British National Grid.
class Treprojection {
public:
  Treprojection();
  ~Treprojection();
  // false, with why saying so, for a system the program cannot convert
  bool setup(const TprjSystem& system, std::string& why);
  bool active() const { return active_; }
  // false when a position cannot be converted; parts are then partly converted
  bool convert(TpolyXyValues& parts);
  // the box on the grid that holds a box of the file's system: its edges, walked in steps
  // and moved, with a margin for the bulge of an edge between two steps
  bool convertBox(double& x1, double& y1, double& x2, double& y2);
  // what the positions are moved from, "" when they are taken as they are
  const std::string& source() const { return sourceTag_; }

private:
  std::unique_ptr<TlatLong2> source_, grid_;
  bool lonLat_ = false, active_ = false;
  std::string sourceTag_;
};

// The system of a shapefile set by its projection file: move is set up to bring its
// positions onto the grid (and stays idle for the grid or without the file). False, with
// said the message naming the projection file and what is wrong, when the set cannot be
// placed on the grid.
bool setUpForSet(const std::string& shpName, Treprojection& move, std::string& said);

// a stored dBase date (yyyymmdd) in the form both shapefile readers give it; other text as it is
std::string shownDate(const std::string& stored);

// The rings of one polygon object as files want them: each outer ring clockwise followed by
// its holes anticlockwise, a hole being a ring inside an odd number of others; rings closed,
// empty rings left out, no other ring dropped.
TpolyXyValues orientedRings(const TpolyXyValues& rings);
void orientRings(TpolyXyValues& rings);   // the same in place

}  // namespace shp
