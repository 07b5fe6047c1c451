#include "topology/r_Geom_tidy.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxpairs.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_trig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Box {
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bool empty = true;
  void add(const xyrec& p) {
    if (empty) {
      minx = maxx = p.x;
      miny = maxy = p.y;
      empty = false;
      return;
    }
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
};

Box boxOf(const TpolyXyValues& parts) {
  Box b;
  for (const auto& part : parts)
    for (const auto& p : part) b.add(p);
  return b;
}

TsweepBox sweepBox(const Box& b) {
  // an object without points meets nothing
  if (b.empty) return TsweepBox{1e300, 1e300, -1e300, -1e300};
  return TsweepBox{b.minx, b.miny, b.maxx, b.maxy};
}

// exact coordinates as a key: equal numbers give equal keys (-0 counts as 0)
struct XYKey {
  uint64_t x, y;
  bool operator==(const XYKey&) const = default;
};
XYKey keyOf(double x, double y) {
  if (x == 0) x = 0;
  if (y == 0) y = 0;
  return XYKey{std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)};
}
uint64_t pairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}

// An open-addressing table of keys to 32-bit values, emptied without freeing it: the tables
// of the graph cost no allocation once they have grown to the inputs' size. The slots' states
// lie apart from the keys, so that emptying the table clears one byte a slot.
template <class K>
class FlatMap {
public:
  void reset(size_t expected) {
    size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    if (slots.size() != cap) slots.resize(cap);
    states.assign(cap, 0);
    mask = cap - 1;
    taken = 0;
  }
  // the value of the key, added with v when missing; second is whether it was added
  std::pair<uint32_t*, bool> tryEmplace(const K& key, uint32_t v) {
    if ((taken + 1) * 2 > slots.size()) grow();
    size_t i = hashOf(key) & mask, tomb = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      const uint8_t state = states[i];
      if (state == 0) break;
      if (state == 2) {
        if (tomb == SIZE_MAX) tomb = i;
      } else if (slots[i].key == key) {
        return {&slots[i].value, false};
      }
    }
    if (tomb != SIZE_MAX) i = tomb;
    else ++taken;
    slots[i] = Slot{key, v};
    states[i] = 1;
    return {&slots[i].value, true};
  }
  uint32_t* find(const K& key) {
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
      if (states[i] == 0) return nullptr;
      if (states[i] == 1 && slots[i].key == key) return &slots[i].value;
    }
  }
  void erase(const K& key) {
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
      if (states[i] == 0) return;
      if (states[i] == 1 && slots[i].key == key) {
        states[i] = 2;
        return;
      }
    }
  }

private:
  struct Slot {
    K key{};
    uint32_t value = 0;
  };
  static size_t hashOf(const XYKey& k) { return mix(k.x * 0x9E3779B97F4A7C15ull ^ k.y); }
  static size_t hashOf(uint64_t k) { return mix(k); }
  void grow() {
    std::vector<Slot> old = std::move(slots);
    std::vector<uint8_t> oldStates = std::move(states);
    slots.assign(old.size() * 2, Slot{});
    states.assign(old.size() * 2, 0);
    mask = slots.size() - 1;
    taken = 0;
    for (size_t k = 0; k < old.size(); ++k)
      if (oldStates[k] == 1) tryEmplace(old[k].key, old[k].value);
  }
  std::vector<Slot> slots;
  std::vector<uint8_t> states;   // 0 empty, 1 taken, 2 freed
  size_t mask = 0, taken = 0;
};

// A float no greater than the value, and one no less: boxes rounded outwards to floats meet
// whenever the exact boxes meet, so a test on the floats passes every pair the exact test
// would pass.
float floatBelow(double v) {
  constexpr float most = std::numeric_limits<float>::max();
  // widened by more than the half step that rounding to a float may add
  const double w = v - std::fabs(v) * 0x1p-22 - 1e-38;
  if (w >= most) return most;
  return w > -most ? static_cast<float>(w) : -std::numeric_limits<float>::infinity();
}
float floatAbove(double v) {
  constexpr float most = std::numeric_limits<float>::max();
  const double w = v + std::fabs(v) * 0x1p-22 + 1e-38;
  if (w <= -most) return -most;
  return w < most ? static_cast<float>(w) : std::numeric_limits<float>::infinity();
}

// progress only when the shown whole percentage changes
struct Progress {
  TqvObject& owner;
  int32_t last = -1;
  void set(double percent) {
    // Below 2^52, adding and taking away 2^52 rounds to the nearest whole number with halves
    // to even, as nearbyint does in the default rounding mode, without a call into the maths
    // library for every segment.
    const double rounded = percent >= 0 && percent < 0x1p52 ? (percent + 0x1p52) - 0x1p52 : std::nearbyint(percent);
    int32_t p = static_cast<int32_t>(rounded);
    if (p == last) return;
    last = p;
    owner.setpercent(p);
  }
};

}  // namespace

struct TvertexTidy::Scratch {
  FlatMap<XYKey> vertexOf;
  FlatMap<uint64_t> segmentOf;
  std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
  std::vector<uint32_t> candidates, wide;
  // the segments' boxes side by side, for the small graph's test of every later segment
  std::vector<double> minx, maxx, miny, maxy;
  // the same rounded outwards to floats from an origin, four to an instruction
  std::vector<float> fminx, fmaxx, fminy, fmaxy;
  std::vector<uint32_t> hits;
  // the segments at each vertex: those of vertex v are atList[atStart[v] .. atStart[v + 1])
  std::vector<uint32_t> atStart, atList, atOther;
  // the line being assembled, copied out at its final size
  Txyvalues line;
  // snapping and inserting vertices
  std::vector<TsweepBox> boxes;
  std::vector<std::vector<int32_t>> later, others;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<int32_t> order;
  std::vector<Txyi> entries;
  std::vector<int32_t> near;
  std::vector<double> entryX, entryY;
  // a vertex of another object and its place in the order of collection
  struct Collected {
    double x, y;
    uint32_t rank;
  };
  std::vector<Collected> collected;
  std::vector<uint32_t> onSegmentRank;
  Txyzvalues onSegment;
  Txyvalues out;
};

TvertexTidy::TvertexTidy() = default;

TvertexTidy::~TvertexTidy() {
  log("Tvertextidy " + std::to_string(xyi.capacity()) + " " + std::to_string(lnk.capacity()));
  xyi.clear();
  lnk.clear();
  log("TvertexTidy destroyed");
}

// ---------------------------------------------------------------- snapping and inserting vertices

void TvertexTidy::tidyParts(const std::vector<TpolyXyValues*>& objects) {
  setproc("setg");
  if (os) os->fstatusStr = "Snapping vertices";
  fparts = objects;
  fg = nullptr;
  if (!scratch) scratch = std::make_unique<Scratch>();
  if (objects.size() > 1) snapVertices(objects);
  seterr("bb");
  insertVertices(objects);
  seterr("d");
  lcnt = 0;
  setproc("");
}

void TvertexTidy::snapVertices(const std::vector<TpolyXyValues*>& objects) {
  const size_t n = objects.size();
  std::vector<TsweepBox>& boxes = scratch->boxes;
  boxes.resize(n);
  for (size_t k = 0; k < n; ++k) boxes[k] = sweepBox(boxOf(*objects[k]));
  // for each object, the later objects whose boxes meet its box grown by snap
  std::vector<std::vector<int32_t>>& later = scratch->later;
  if (later.size() < n) later.resize(n);
  for (size_t k = 0; k < n; ++k) later[k].clear();
  boxPairs(boxes, snap, scratch->pairs, scratch->order);
  for (const auto& [d, i] : scratch->pairs) later[d].push_back(i);
  const double cell = std::max(snap, 1e-9);
  std::vector<Txyi>& entries = scratch->entries;
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  for (size_t d = 0; d + 1 < n; ++d) {
    if (later[d].empty()) continue;
    const TsweepBox& e = boxes[d];
    const double ex1 = e.minx - snap, ey1 = e.miny - snap, ex2 = e.maxx + snap, ey2 = e.maxy + snap;
    entries.clear();
    for (int32_t i : later[d]) {
      const TpolyXyValues& parts = *objects[i];
      for (size_t part = 0; part < parts.size(); ++part)
        for (size_t v = 0; v < parts[part].size(); ++v) {
          const xyrec& p = parts[part][v];
          if (Ttrig::inBox(p.x, p.y, ex1, ey1, ex2, ey2))
            entries.push_back(Txyi{p.x, p.y, i, static_cast<int32_t>(part), static_cast<int32_t>(v)});
        }
    }
    if (entries.empty()) continue;
    // a few hundred entries are simply compared with each vertex; more go into a grid
    const bool few = entries.size() <= 256;
    grid.clear();
    if (!few)
      for (size_t k = 0; k < entries.size(); ++k)
        grid[cellKey(cellOf(entries[k].x, cell), cellOf(entries[k].y, cell))].push_back(static_cast<int32_t>(k));
    // Each vertex of D in turn takes every entry within snap; an entry that moved is
    // compared at its new place by the vertices of D that follow, as when all are compared.
    std::vector<int32_t>& near = scratch->near;
    // the entries' places side by side, for comparing two at a time
    std::vector<double>& ex = scratch->entryX;
    std::vector<double>& ey = scratch->entryY;
    if (few) {
      ex.resize(entries.size()), ey.resize(entries.size());
      for (size_t k = 0; k < entries.size(); ++k) ex[k] = entries[k].x, ey[k] = entries[k].y;
    }
    for (const auto& part : *objects[d])
      for (const auto& p : part) {
        near.clear();
        if (few) {
          const size_t m = entries.size();
          size_t k = 0;
#if defined(__SSE2__)
          // |p - entry| <= snap on both axes, as the scalar test below: the sign bit cleared
          const __m128d px = _mm_set1_pd(p.x), py = _mm_set1_pd(p.y), tolerance = _mm_set1_pd(snap);
          const __m128d sign = _mm_set1_pd(-0.0);
          for (; k + 1 < m; k += 2) {
            const __m128d dx = _mm_andnot_pd(sign, _mm_sub_pd(px, _mm_loadu_pd(ex.data() + k)));
            const __m128d dy = _mm_andnot_pd(sign, _mm_sub_pd(py, _mm_loadu_pd(ey.data() + k)));
            const int bits = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(dx, tolerance), _mm_cmple_pd(dy, tolerance)));
            if (!bits) continue;
            if (bits & 1) near.push_back(static_cast<int32_t>(k));
            if (bits & 2) near.push_back(static_cast<int32_t>(k + 1));
          }
#endif
          for (; k < m; ++k)
            if (std::fabs(p.x - ex[k]) <= snap && std::fabs(p.y - ey[k]) <= snap) near.push_back(static_cast<int32_t>(k));
          for (int32_t n : near) {
            Txyi& en = entries[n];
            (*objects[en.i])[en.loop][en.v] = p;
            en.x = ex[n] = p.x;
            en.y = ey[n] = p.y;
          }
          continue;
        }
        const int64_t cx = cellOf(p.x, cell), cy = cellOf(p.y, cell);
        for (int64_t ix = cx - 1; ix <= cx + 1; ++ix)
          for (int64_t iy = cy - 1; iy <= cy + 1; ++iy) {
            auto it = grid.find(cellKey(ix, iy));
            if (it == grid.end()) continue;
            for (int32_t k : it->second)
              if (std::fabs(p.x - entries[k].x) <= snap && std::fabs(p.y - entries[k].y) <= snap) near.push_back(k);
          }
        for (int32_t k : near) {
          Txyi& en = entries[k];
          (*objects[en.i])[en.loop][en.v] = p;
          const uint64_t from = cellKey(cellOf(en.x, cell), cellOf(en.y, cell));
          const uint64_t to = cellKey(cx, cy);
          en.x = p.x;
          en.y = p.y;
          if (from == to) continue;
          auto& list = grid[from];
          list.erase(std::remove(list.begin(), list.end(), k), list.end());
          grid[to].push_back(k);
        }
      }
  }
}

void TvertexTidy::insertVertices(const std::vector<TpolyXyValues*>& objects) {
  TlineMan& lm = theLineMan();
  const size_t n = objects.size();
  std::vector<TsweepBox>& boxes = scratch->boxes;
  boxes.resize(n);
  for (size_t k = 0; k < n; ++k) boxes[k] = sweepBox(boxOf(*objects[k]));
  std::vector<std::vector<int32_t>>& others = scratch->others;
  boxMatches(boxes, boxes, snap, others, scratch->order);
  std::vector<Scratch::Collected>& collected = scratch->collected;
  Txyzvalues& list = scratch->onSegment;   // x, y and the position u along the segment
  std::vector<uint32_t>& listRank = scratch->onSegmentRank;
  // the new points of a part; swapped with the part, so the two buffers serve every part
  Txyvalues& out = scratch->out;
  for (size_t d = 0; d < n; ++d) {
    const TsweepBox& e = boxes[d];
    const double ex1 = e.minx - snap, ey1 = e.miny - snap, ex2 = e.maxx + snap, ey2 = e.maxy + snap;
    collected.clear();
    // in list order, part by part: of two vertices at one place along a segment the first
    // collected goes in, whatever order the search below meets them in
    for (int32_t i : others[d]) {
      if (static_cast<size_t>(i) == d) continue;
      for (const auto& part : *objects[i])
        for (const auto& p : part)
          if (Ttrig::inBox(p.x, p.y, ex1, ey1, ex2, ey2))
            collected.push_back({p.x, p.y, static_cast<uint32_t>(collected.size())});
    }
    seterr("c " + std::to_string(collected.size()));
    if (collected.empty()) continue;
    std::sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    for (auto& part : *objects[d]) {
      if (part.size() < 2) continue;
      out.clear();
      out.reserve(part.size());
      for (size_t s = 0; s + 1 < part.size(); ++s) {
        const xyrec& a = part[s];
        const xyrec& b = part[s + 1];
        out.push_back(a);
        double bx1 = std::min(a.x, b.x), bx2 = std::max(a.x, b.x);
        double by1 = std::min(a.y, b.y), by2 = std::max(a.y, b.y);
        if (bx2 - bx1 < snap) {
          double m = (bx1 + bx2) / 2;
          bx1 = m - snap / 2, bx2 = m + snap / 2;
        }
        if (by2 - by1 < snap) {
          double m = (by1 + by2) / 2;
          by1 = m - snap / 2, by2 = m + snap / 2;
        }
        bx1 -= snap, bx2 += snap, by1 -= snap, by2 += snap;
        list.clear();
        listRank.clear();
        // the first point not west of the box, by halving without a branch on each step
        const Scratch::Collected* it = collected.data();
        if (size_t len = collected.size(); len > 0) {
          while (len > 1) {
            const size_t half = len / 2;
            it = it[half - 1].x < bx1 ? it + half : it;
            len -= half;
          }
          it += it->x < bx1;
        }
        const Scratch::Collected* const end = collected.data() + collected.size();
        for (; it != end && it->x <= bx2; ++it) {
          const xyrec p{it->x, it->y};
          if (p.y < by1 || p.y > by2) continue;
          if (p == a || p == b) continue;
          double u;
          if (!lm.PointOnLine(p.x, p.y, a.x, a.y, b.x, b.y, snap, u) || !(u > 0 && u < 1)) continue;
          size_t at = 0;
          while (at < list.size() && !(list[at].z > u)) ++at;
          if (at > 0 && list[at - 1].z == u) {
            if (it->rank < listRank[at - 1]) {
              list[at - 1] = xyzrec{p.x, p.y, u};
              listRank[at - 1] = it->rank;
            }
            continue;
          }
          list.insert(list.begin() + at, xyzrec{p.x, p.y, u});
          listRank.insert(listRank.begin() + static_cast<std::ptrdiff_t>(at), it->rank);
        }
        for (const auto& q : list) out.push_back(xyrec{q.x, q.y});
      }
      out.push_back(part.back());
      part.swap(out);
    }
  }
}

// ---------------------------------------------------------------- the graph of segments

void TvertexTidy::initLinks() {
  setproc("initLinks");
  if (os) os->fstatusStr = "Finding intersections";
  Progress progress{*this};
  xyi.clear();
  lnk.clear();
  cnt = 0;
  lcnt = 0;
  if (!scratch) scratch = std::make_unique<Scratch>();
  takePartsOfG();
  size_t points = 0;
  for (const auto* parts : fparts)
    for (const auto& part : *parts) points += part.size();
  xyi.reserve(points);
  lnk.reserve(points);
  FlatMap<XYKey>& vertexOf = scratch->vertexOf;
  FlatMap<uint64_t>& segmentOf = scratch->segmentOf;
  vertexOf.reset(points);
  segmentOf.reset(points);
  auto vertex = [&](double x, double y) -> uint32_t {
    auto [it, added] = vertexOf.tryEmplace(keyOf(x, y), static_cast<uint32_t>(xyi.size()));
    if (added) {
      // built in place, as the segments are
      Txyi& v = xyi.emplace_back();
      v.x = x;
      v.y = y;
    }
    return *it;
  };
  // appends the segment unless it exists in either direction; answers whether it was added
  auto addSegment = [&](uint32_t a, uint32_t b) -> bool {
    if (a == b) return false;
    auto [it, added] = segmentOf.tryEmplace(pairKey(a, b), static_cast<uint32_t>(lnk.size()));
    if (!added) return false;
    // built in place: a copy of a segment assembled on the stack stalls on its own stores
    Tlnk& l = lnk.emplace_back();
    l.a = a;
    l.b = b;
    l.minx = std::min(xyi[a].x, xyi[b].x), l.maxx = std::max(xyi[a].x, xyi[b].x);
    l.miny = std::min(xyi[a].y, xyi[b].y), l.maxy = std::max(xyi[a].y, xyi[b].y);
    ++xyi[a].i;
    ++xyi[b].i;
    return true;
  };
  const size_t objects = fparts.size();
  for (size_t p = 0; p < objects; ++p) {
    progress.set(objects > 0 ? p * 20.0 / objects : 0);
    for (const auto& part : *fparts[p]) {
      // the end of one segment is the start of the next: its vertex is looked up once
      bool haveLast = false;
      uint32_t last = 0;
      for (size_t v = 0; v + 1 < part.size(); ++v) {
        // a point that is no number is no place: its segments take no part
        if (!std::isfinite(part[v].x) || !std::isfinite(part[v].y) || !std::isfinite(part[v + 1].x) ||
            !std::isfinite(part[v + 1].y)) {
          haveLast = false;
          continue;
        }
        uint32_t a = haveLast ? last : vertex(part[v].x, part[v].y);
        uint32_t b = vertex(part[v + 1].x, part[v + 1].y);
        addSegment(a, b);
        last = b;
        haveLast = true;
      }
    }
  }

  // Crossings: every pair of segments whose boxes meet, found through a grid of the
  // segments' boxes; segments made by splitting join the grid and are tested in turn.
  TlinesIntersect li;
  double extent = 0, sizes = 0;
  Box all;
  for (const auto& l : lnk) {
    all.add(xyrec{l.minx, l.miny});
    all.add(xyrec{l.maxx, l.maxy});
    sizes += std::max(l.maxx - l.minx, l.maxy - l.miny);
  }
  if (!all.empty) extent = std::max({all.maxx - all.minx, all.maxy - all.miny, std::fabs(all.minx), std::fabs(all.miny)});
  double cell = lnk.empty() ? 1 : 2 * sizes / static_cast<double>(lnk.size());
  cell = std::max({cell, extent * 1e-9, 1e-9});
  if (!std::isfinite(cell)) cell = 1e300;
  // A few hundred segments are simply tried against each other; more go into a grid.
  const bool small = lnk.size() <= 400;
  auto& grid = scratch->grid;
  grid.clear();
  // Segments spanning more cells than this are kept aside and tried against every segment, so
  // that the work of one box is bounded whatever the sizes and positions of the input.
  constexpr double maxCells = 4096;
  auto cellSpan = [&](double x1, double y1, double x2, double y2) {
    return (static_cast<double>(cellOf(x2, cell)) - cellOf(x1, cell) + 1) *
           (static_cast<double>(cellOf(y2, cell)) - cellOf(y1, cell) + 1);
  };
  std::vector<uint32_t>& wide = scratch->wide;
  wide.clear();
  auto addToGrid = [&](uint32_t s) {
    if (small) return;
    const Tlnk& l = lnk[s];
    if (cellSpan(l.minx, l.miny, l.maxx, l.maxy) > maxCells) {
      wide.push_back(s);
      return;
    }
    int64_t x1 = cellOf(l.minx, cell), x2 = cellOf(l.maxx, cell), y1 = cellOf(l.miny, cell), y2 = cellOf(l.maxy, cell);
    for (int64_t ix = x1; ix <= x2; ++ix)
      for (int64_t iy = y1; iy <= y2; ++iy) grid[cellKey(ix, iy)].push_back(s);
  };
  for (uint32_t s = 0; s < lnk.size(); ++s) addToGrid(s);
  // only segments whose boxes meet (touching counts) are tested
  auto meets = [](const Tlnk& p, const Tlnk& q) {
    return Ttrig::BoxesIntersect(p.minx, p.miny, p.maxx, p.maxy, q.minx, q.miny, q.maxx, q.maxy);
  };
  auto setBox = [&](Tlnk& l) {
    l.minx = std::min(xyi[l.a].x, xyi[l.b].x), l.maxx = std::max(xyi[l.a].x, xyi[l.b].x);
    l.miny = std::min(xyi[l.a].y, xyi[l.b].y), l.maxy = std::max(xyi[l.a].y, xyi[l.b].y);
  };
  std::vector<double>& boxMinx = scratch->minx;
  std::vector<double>& boxMaxx = scratch->maxx;
  std::vector<double>& boxMiny = scratch->miny;
  std::vector<double>& boxMaxy = scratch->maxy;
  boxMinx.clear(), boxMaxx.clear(), boxMiny.clear(), boxMaxy.clear();
  std::vector<float>& floatMinx = scratch->fminx;
  std::vector<float>& floatMaxx = scratch->fmaxx;
  std::vector<float>& floatMiny = scratch->fminy;
  std::vector<float>& floatMaxy = scratch->fmaxy;
  floatMinx.clear(), floatMaxx.clear(), floatMiny.clear(), floatMaxy.clear();
  // relative to the corner of all boxes the floats keep fine steps at grid coordinates
  const double ox = all.empty ? 0 : all.minx, oy = all.empty ? 0 : all.miny;
  auto keepBox = [&](size_t s) {
    const Tlnk& l = lnk[s];
    boxMinx[s] = l.minx, boxMaxx[s] = l.maxx, boxMiny[s] = l.miny, boxMaxy[s] = l.maxy;
    floatMinx[s] = floatBelow(l.minx - ox), floatMaxx[s] = floatAbove(l.maxx - ox);
    floatMiny[s] = floatBelow(l.miny - oy), floatMaxy[s] = floatAbove(l.maxy - oy);
  };
  // segment s becomes a -> u and the rest u -> b is added; answers the new segment or -1.
  // The degrees stay the number of segment ends at each vertex.
  auto split = [&](uint32_t s, uint32_t u) -> int64_t {
    Tlnk& l = lnk[s];
    const uint32_t a = l.a, b = l.b;
    uint32_t* it = segmentOf.find(pairKey(a, b));
    if (it && *it == s) segmentOf.erase(pairKey(a, b));
    segmentOf.tryEmplace(pairKey(a, u), s);
    lnk[s].b = u;
    setBox(lnk[s]);
    if (small && s < boxMinx.size()) keepBox(s);
    ++xyi[u].i;
    --xyi[b].i;
    size_t before = lnk.size();
    if (!addSegment(u, b)) return -1;
    addToGrid(static_cast<uint32_t>(before));
    return static_cast<int64_t>(before);
  };
  std::vector<uint32_t>& candidates = scratch->candidates;
  for (uint32_t p = 0; p < lnk.size(); ++p) {
    progress.set(p * 80.0 / lnk.size() + 20);
    candidates.clear();
    if (small) {
      // every later segment is tried, without a branch on the outcome: the index is written
      // at the end of the list and kept when the boxes meet
      const Tlnk& l = lnk[p];
      const double gx1 = l.minx, gy1 = l.miny, gx2 = l.maxx, gy2 = l.maxy;
      const size_t n = lnk.size();
      if (boxMinx.size() < n) {
        const size_t from = boxMinx.size();
        boxMinx.resize(n), boxMaxx.resize(n), boxMiny.resize(n), boxMaxy.resize(n);
        // eight boxes that meet nothing (no comparison with NaN holds) follow the last, so
        // that the loop below needs no tail
        constexpr float none = std::numeric_limits<float>::quiet_NaN();
        for (auto* f : {&floatMinx, &floatMaxx, &floatMiny, &floatMaxy}) {
          f->resize(n + 8);
          std::fill(f->begin() + static_cast<std::ptrdiff_t>(n), f->end(), none);
        }
        for (size_t q = from; q < n; ++q) keepBox(q);
      }
      std::vector<uint32_t>& hits = scratch->hits;
      if (hits.size() < n) hits.resize(n);
      uint32_t* out = hits.data();
      size_t found = 0;
      const double *x1s = boxMinx.data(), *x2s = boxMaxx.data(), *y1s = boxMiny.data(), *y2s = boxMaxy.data();
      auto exact = [&](uint32_t q) {
        return static_cast<size_t>((x1s[q] <= gx2) & (x2s[q] >= gx1) & (y1s[q] <= gy2) & (y2s[q] >= gy1));
      };
      uint32_t q = p + 1;
#if defined(__SSE2__)
      // Four float boxes to an instruction pick the few that may meet; each of those is tested
      // exactly and written out in order, so the list is that of the exact test alone.
      const float *fx1s = floatMinx.data(), *fx2s = floatMaxx.data(), *fy1s = floatMiny.data(),
                  *fy2s = floatMaxy.data();
      const __m128 vx1 = _mm_set1_ps(floatBelow(gx1 - ox)), vx2 = _mm_set1_ps(floatAbove(gx2 - ox));
      const __m128 vy1 = _mm_set1_ps(floatBelow(gy1 - oy)), vy2 = _mm_set1_ps(floatAbove(gy2 - oy));
      auto four = [&](uint32_t at) {
        return _mm_movemask_ps(
            _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(fx1s + at), vx2), _mm_cmpge_ps(_mm_loadu_ps(fx2s + at), vx1)),
                       _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(fy1s + at), vy2), _mm_cmpge_ps(_mm_loadu_ps(fy2s + at), vy1))));
      };
      for (; q < n; q += 8) {
        int bits = four(q) | four(q + 4) << 4;
        while (bits) {
          const uint32_t r = q + static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(bits)));
          out[found] = r;
          found += exact(r);
          bits &= bits - 1;
        }
      }
#endif
      for (; q < n; ++q) {
        out[found] = q;
        found += exact(q);
      }
      candidates.assign(out, out + found);
    } else {
      const Tlnk& l = lnk[p];
      if (cellSpan(l.minx, l.miny, l.maxx, l.maxy) > maxCells) {
        for (uint32_t q = p + 1; q < lnk.size(); ++q) candidates.push_back(q);
      } else {
        int64_t x1 = cellOf(l.minx, cell), x2 = cellOf(l.maxx, cell);
        int64_t y1 = cellOf(l.miny, cell), y2 = cellOf(l.maxy, cell);
        for (int64_t ix = x1; ix <= x2; ++ix)
          for (int64_t iy = y1; iy <= y2; ++iy) {
            auto it = grid.find(cellKey(ix, iy));
            if (it == grid.end()) continue;
            for (uint32_t q : it->second)
              if (q > p) candidates.push_back(q);
          }
        for (uint32_t q : wide)
          if (q > p) candidates.push_back(q);
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    auto consider = [&](int64_t s) {
      if (s >= 0 && meets(lnk[p], lnk[static_cast<size_t>(s)])) candidates.push_back(static_cast<uint32_t>(s));
    };
    for (size_t c = 0; c < candidates.size(); ++c) {
      const uint32_t q = candidates[c];
      // most candidates are neighbours along a line, told by their ends before any copy
      if (lnk[p].a == lnk[q].a || lnk[p].a == lnk[q].b || lnk[p].b == lnk[q].a || lnk[p].b == lnk[q].b) continue;
      // copies: a split below adds segments and may move the list
      const Tlnk lp = lnk[p], lq = lnk[q];
      if (!meets(lp, lq)) continue;
      li.x1 = xyi[lp.a].x, li.y1 = xyi[lp.a].y, li.x2 = xyi[lp.b].x, li.y2 = xyi[lp.b].y;
      li.x3 = xyi[lq.a].x, li.y3 = xyi[lq.a].y, li.x4 = xyi[lq.b].x, li.y4 = xyi[lq.b].y;
      if (!li.intersects()) continue;
      if (li.endtoend()) {
        // An end of one segment on the inside of the other is a junction: the other segment
        // is split there, so that no two lines of the result pass through one point
        // without meeting there (a third line through a crossing already split, a ring
        // touching itself); left whole, the network's faces would overlap. The split gives
        // the end its two more segment ends.
        const bool pEnd = li.end1 || li.end2, qEnd = li.end3 || li.end4;
        if (pEnd && !qEnd) {
          consider(split(q, li.end1 ? lp.a : lp.b));
        } else if (qEnd && !pEnd) {
          consider(split(p, li.end3 ? lq.a : lq.b));
        } else {
          // end to end: the meeting is a junction of p's end
          if (li.end1) ++xyi[lp.a].i;
          if (li.end2) ++xyi[lp.b].i;
        }
        continue;
      }
      const uint32_t u = vertex(li.x0(), li.y0());
      int64_t restP = split(p, u);
      int64_t restQ = split(q, u);
      xyi[u].i = 4;
      consider(restP);
      consider(restQ);
    }
  }
  cnt = static_cast<int32_t>(xyi.size());
  lcnt = static_cast<int32_t>(lnk.size());
  setproc("");
}

// ---------------------------------------------------------------- assembling lines

void TvertexTidy::SaveAsLines(TpolyXyValues& lines) {
  setproc("SaveAsLines");
  seterr("a");
  if (lcnt == 0) initLinks();
  seterr("b");
  // the lines already in the list are written over, keeping their storage
  size_t count = 0;
  if (os) os->fstatusStr = "Assembling boundaries";
  Progress progress{*this};
  // the segments at each vertex, in array order, in one flat list kept from call to call
  if (!scratch) scratch = std::make_unique<Scratch>();
  std::vector<uint32_t>& atStart = scratch->atStart;
  std::vector<uint32_t>& atList = scratch->atList;
  atStart.assign(xyi.size() + 1, 0);
  for (const Tlnk& l : lnk) {
    ++atStart[l.a + 1];
    ++atStart[l.b + 1];
  }
  for (size_t v = 0; v < xyi.size(); ++v) atStart[v + 1] += atStart[v];
  atList.resize(atStart.back());
  // beside each segment at a vertex, the vertex at its other end, so that following a line
  // reads one list instead of every segment's ends
  std::vector<uint32_t>& atOther = scratch->atOther;
  atOther.resize(atStart.back());
  {
    std::vector<uint32_t>& fill = scratch->candidates;
    fill.assign(atStart.begin(), atStart.end() - 1);
    for (uint32_t s = 0; s < lnk.size(); ++s) {
      const uint32_t a = lnk[s].a, b = lnk[s].b;
      atList[fill[a]] = s, atOther[fill[a]++] = b;
      atList[fill[b]] = s, atOther[fill[b]++] = a;
    }
  }
  bool found = false;
  Txyvalues& line = scratch->line;
  auto emit = [&] {
    if (count < lines.size()) lines[count].assign(line.begin(), line.end());
    else lines.emplace_back(line.begin(), line.end());
    ++count;
  };
  auto follow = [&](uint32_t c, uint32_t prior) {
    found = true;
    while (xyi[c].i == 2) {
      int64_t next = -1;
      uint32_t other = 0;
      for (uint32_t k = atStart[c]; k < atStart[c + 1]; ++k) {
        if (atOther[k] != prior) {
          next = atList[k];
          other = atOther[k];
          break;
        }
      }
      if (next < 0 || lnk[next].used) break;
      line.push_back(xyrec{xyi[other].x, xyi[other].y});
      lnk[next].used = true;
      prior = c;
      c = other;
    }
  };
  for (int pass = 0; pass < 10; ++pass) {
    if (pass >= 2 && !found) break;
    found = false;
    for (uint32_t j = 0; j < lnk.size(); ++j) {
      if (lnk[j].used) continue;
      progress.set(lcnt > 0 ? j * 100.0 / lcnt : 0);
      const uint32_t a = lnk[j].a, b = lnk[j].b;
      if (pass > 0 || xyi[a].i != 2) {
        line.assign({xyrec{xyi[a].x, xyi[a].y}, xyrec{xyi[b].x, xyi[b].y}});
        lnk[j].used = true;
        follow(b, a);
        emit();
      } else if (xyi[b].i != 2) {
        line.assign({xyrec{xyi[b].x, xyi[b].y}, xyrec{xyi[a].x, xyi[a].y}});
        lnk[j].used = true;
        follow(a, b);
        emit();
      }
    }
  }
  lines.resize(count);
  seterr("c");
  setproc("");
}

void TvertexTidy::insertIntersections(Txyvalues& xy) {
  if (xy.size() < 2) return;
  TlineMan& lm = theLineMan();
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  lm.bounds(minx, miny, maxx, maxy, xy);
  for (int32_t k = 0; k < cnt && k < static_cast<int32_t>(xyi.size()); ++k) {
    const Txyi& j = xyi[k];
    if (j.i <= 2) continue;
    if (j.x < minx - snap || j.x > maxx + snap || j.y < miny - snap || j.y > maxy + snap) continue;
    int32_t vertex;
    double u;
    if (!lm.PointOnLine(j.x, j.y, snap, xy, vertex, u)) continue;
    // a junction that is a vertex of the line already adds nothing: a second copy beside it
    // would be a segment of no length, and every later load would add one more
    const xyrec p{j.x, j.y};
    if (xy[vertex] == p || (vertex + 1 < static_cast<int32_t>(xy.size()) && xy[vertex + 1] == p)) continue;
    xy.insert(xy.begin() + vertex + 1, p);
  }
}

void TvertexTidy::insertIntersections(TpolyXyValues& xy) {
  for (auto& part : xy) insertIntersections(part);
}

void TvertexTidy::saveIntersections(Txyvalues& xy) {
  xy.clear();
  for (int32_t k = 0; k < cnt && k < static_cast<int32_t>(xyi.size()); ++k)
    if (xyi[k].i > 2) xy.push_back(xyrec{xyi[k].x, xyi[k].y});
}
