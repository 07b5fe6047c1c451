// Hit records: what a pick on the map found (object, ring, vertex, position and kind), and
// the list of hits of one pick.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

// hit kinds, combined by or
constexpr int32_t hittest_none = 0;
constexpr int32_t hittest_inside = 1;
constexpr int32_t hittest_line = 2;
constexpr int32_t hittest_vertex = 4;
constexpr int32_t hittest_start = 8;
constexpr int32_t hittest_finish = 16;
constexpr int32_t hittest_point = 32;
constexpr int32_t hittest_text = 64;
constexpr int32_t hittest_caption = 128;
constexpr int32_t hittest_error = 256;

class Thitrec : public TObject {
public:
  Thitrec() = default;
  ~Thitrec() override = default;
  const char* className() const override { return "Thitrec"; }
  Thitrec(const Thitrec&) = delete;
  Thitrec& operator=(const Thitrec&) = delete;

  double x = 0, y = 0;       // world position of the hit
  double u = 0;              // position along the edge from vertex to the next, 0 .. 1
  int32_t hittype = 0;
  int32_t vertex = 0;        // the vertex hit, or the first vertex of the edge hit
  int32_t loop = 0;          // the ring or line part hit
  int32_t index = 0;         // the object's index in the list searched
  int32_t obType = 0;
  int32_t uid = 0;           // -1 when none (after clear)
  int32_t closest = 0;       // index in allhits of the nearest hit
  Txyzvalues allhits;        // every hit along one line: vertex, fraction, distance
  TpolyXyValues xy;          // a copy of the hit object's rings
  TObject* tag = nullptr;    // the object list whose hit test made the record; not owned

  void clear();
  void assign(const Thitrec& source);
  // the same kind of hit on the same object, wherever on it
  bool isSame(const Thitrec& source) const {
    return hittype == source.hittype && uid == source.uid && obType == source.obType;
  }
};

// The hits of one pick, in the order found. The list frees the records it made (add) and
// the records handed over to it (append or assign with clearSource); records added with
// add(h) stay their owner's.
class ThitList : public TObject {
public:
  ThitList() = default;
  ~ThitList() override { clear(); }
  const char* className() const override { return "ThitList"; }
  ThitList(const ThitList&) = delete;
  ThitList& operator=(const ThitList&) = delete;

  bool isAnEnd = false;

  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  Thitrec& getitem(int index) const { return *a.at(index).rec; }
  Thitrec& item(int index) const { return getitem(index); }
  Thitrec& operator[](int index) const { return getitem(index); }
  // true while the list owns any of its records. Ownership is kept per record: a record
  // added from elsewhere (add(h)) is never freed by the list, even beside records it owns,
  // where one flag for the whole list would free the other owner's record too.
  bool owns() const;

  // a new empty record owned by the list; answers its index
  int add();
  // a record held elsewhere, not owned; answers its index
  int add(Thitrec* h);
  void clear();
  void deleteAt(int index);
  void assign(ThitList& source, bool clearSource = false);
  void append(ThitList& source, bool clearSource = false);
  int IndexOf(int32_t uid) const;
  bool inList(int32_t index) const;
  bool IncludesObType(int32_t obType) const;
  // deletes, from the last to the first, every hit of another type
  void PurgeAllBut(int32_t obType);
  // keeps the hits of the most frequent of the types 20, 2, 1 and 6 (ties to the later)
  void PurgeAllButCommonest();

private:
  struct Entry {
    Thitrec* rec = nullptr;
    std::unique_ptr<Thitrec> owned;   // set when the list owns rec
  };
  std::vector<Entry> a;
};
