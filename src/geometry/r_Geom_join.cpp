// Overlap of rings and polygons, identical rings, shared and doubled edges, and joining
// polygons along the edges they share.
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace {

struct Box {
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// A ring without points gives a box of zeros at the origin, which looks like a real place, so
// callers have to deal with empty rings themselves.
Box boxOf(const Txyvalues& xy) {
  Box b;
  if (xy.empty()) return b;
  b.minx = b.maxx = xy[0].x;
  b.miny = b.maxy = xy[0].y;
  for (const auto& p : xy) {
    b.minx = std::min(b.minx, p.x), b.maxx = std::max(b.maxx, p.x);
    b.miny = std::min(b.miny, p.y), b.maxy = std::max(b.maxy, p.y);
  }
  return b;
}

Box boxOf(const TpolyXyValues& xy) {
  Box b;
  bool first = true;
  for (const auto& ring : xy) {
    // Empty rings are passed over, as their zero box would stretch the result to the origin.
    if (ring.empty()) continue;
    const Box r = boxOf(ring);
    if (first) b = r, first = false;
    else b.minx = std::min(b.minx, r.minx), b.miny = std::min(b.miny, r.miny), b.maxx = std::max(b.maxx, r.maxx),
    b.maxy = std::max(b.maxy, r.maxy);
  }
  return b;
}

// Both boxes grow, so gaps of up to twice grow still count as meeting: with 0.1, boxes ending at 1
// and starting at 1.15 meet. Touching boxes meet even with a grow of 0.
bool meet(const Box& a, const Box& b, double grow) {
  return a.minx - grow <= b.maxx + grow && b.minx - grow <= a.maxx + grow && a.miny - grow <= b.maxy + grow &&
         b.miny - grow <= a.maxy + grow;
}

// Carries a message out of cutAtShared to Join, which shows it and gives up the join.
class JoinError : public std::exception {
public:
  explicit JoinError(std::string t) : text(std::move(t)) {}
  std::string text;
};

}  // namespace

// ============================================================================ overlap

int32_t TlineMan::Overlap(const Txyvalues& a, const Txyvalues& b) {
  // The result is 0 for apart, 1 for a inside b, 2 for crossing and 3 for b inside a. The tests
  // build on each other: the later ones count on the earlier ones having ruled out a mixed
  // position.
  if (a.empty() || b.empty()) return 0;
  if (!assumeBounds && !meet(boxOf(a), boxOf(b), 0)) return 0;
  // A single point has no segment to take a middle from, so it is settled before a[1] is read.
  if (a.size() == 1) return inLoop(a[0].x, a[0].y, b) ? 1 : 0;
  const bool aClosed = a.front() == a.back();
  // The middles of the segments are tested rather than the vertices, which may lie on the border
  // of b when the rings share corners. If some middles are in and others out, the rings cross.
  const bool firstIn = inLoop((a[0].x + a[1].x) / 2, (a[0].y + a[1].y) / 2, b);
  for (size_t k = 1; k + 1 < a.size(); ++k)
    if (inLoop((a[k].x + a[k + 1].x) / 2, (a[k].y + a[k + 1].y) / 2, b) != firstIn) return 2;
  int32_t status = 0;
  // A long segment can cut through a corner of b and still have its middle outside, so all segment
  // pairs are checked too. The strict limits leave out meetings at segment ends, so rings that
  // only touch there do not count as crossing.
  for (size_t i = 0; i + 1 < a.size(); ++i)
    for (size_t j = 0; j + 1 < b.size(); ++j)
      if (linesCross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b[j].x, b[j].y, b[j + 1].x, b[j + 1].y, status) &&
          u1 > 0 && u1 < 1 && u2 > 0 && u2 < 1)
        return 2;
  if (firstIn) return 1;
  // With no crossing found, one point of b stands for the whole ring. An open line encloses
  // nothing, so only a closed a can give 3.
  if (aClosed && inLoop(b[0].x, b[0].y, a)) return 3;
  return 0;
}

int32_t TlineMan::Overlap(const Txyvalues& a, const TpolyXyValues& b) {
  int32_t result = 0;
  for (size_t r = 0; r < b.size(); ++r) {
    const int32_t code = Overlap(a, b[r]);
    if (code == 2) return 2;
    // The first ring decides between 0, 1 and 3. Later rings matter only when they cross a, which
    // gives 2 at once.
    if (r == 0) result = code;
  }
  return result;
}

int32_t TlineMan::Overlap(const TpolyXyValues& a, const TpolyXyValues& b) {
  int32_t result = 0;
  for (size_t r = 0; r < a.size(); ++r) {
    const int32_t code = Overlap(a[r], b);
    if (code == 2) return 2;
    if (r == 0) result = code;
  }
  return result;
}

// ============================================================================ identical

bool TlineMan::identical(const Txyvalues& a, const Txyvalues& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  Tutil lists;
  int i = lists.indexOf(b, a[0].x, a[0].y);
  if (i < 0) return false;
  const bool isClosed = closed(a);
  // An open line has a fixed start, so its first point must be the first of b. A closed ring may
  // begin at any of its vertices.
  if (!isClosed && i >= 1) return false;
  const int count = static_cast<int>(a.size());
  // The closing point of a ring repeats the first, which has already been matched, so it is left
  // out.
  const int m = isClosed ? count - 1 : count;
  for (int k = 1; k < m; ++k) {
    ++i;
    // Past the end the walk goes on at 1, because the last point of a ring is the same as point 0.
    // With 5 points and a[0] found at b[3], the points compared are b[4], b[1] and b[2]. The walk
    // only goes forward, so a ring run the other way is not identical.
    if (i > count - 1) i = 1;
    if (!equal(a[k], b[i])) return false;
  }
  return true;
}

bool TlineMan::identical(const TpolyXyValues& a, const TpolyXyValues& b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) return identical(a[0], b[0]);
  Tutil lists;
  // Rings are paired by the first point of each ring of a, so their order in the two polygons may
  // differ.
  for (const auto& ring : a) {
    if (ring.empty()) continue;
    const Txyvalues* match = nullptr;
    for (const auto& other : b)
      if (lists.inList(other, ring[0].x, ring[0].y)) {
        match = &other;
        break;
      }
    if (!match || !identical(ring, *match)) return false;
  }
  return true;
}

// ============================================================================ doubled and shared edges

bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) {
  links.clear();
  const int count = static_cast<int>(xy.size());
  Tutil lists;
  for (int i = 0; i <= count - 3; ++i) {
    if (lists.inList(links, i)) continue;
    for (int j = count - 2; j >= i + 2; --j) {
      if (lists.inList(links, j)) continue;
      // A doubled segment is run once in each direction, so the start of one is compared with the
      // end of the other.
      if (equal(xy[i], xy[j + 1]) && equal(xy[i + 1], xy[j])) {
        // The later segment takes over the coordinates of the earlier one, so both hold exactly
        // the same numbers afterwards. This is why the ring is not const.
        xy[j + 1] = xy[i];
        xy[j] = xy[i + 1];
        // The two indexes go in as a pair, so links is not ascending, and a segment already in it
        // is not paired again.
        links.push_back(i);
        links.push_back(j);
        break;
      }
    }
  }
  return !links.empty();
}

bool TlineMan::SelfAdjacent(TpolyXyValues& xy, TpolyIlist& links) {
  links.assign(xy.size(), TiList{});
  bool any = false;
  // The call stands before the || so that it runs for every ring; the other way round, the rings
  // after the first hit would get no links.
  for (size_t r = 0; r < xy.size(); ++r) any = SelfAdjacent(xy[r], links[r]) || any;
  return any;
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB, bool checkBounds) {
  linksA.clear();
  linksB.clear();
  if (a.empty() || b.empty()) return false;
  const double eq = trig->equality;
  const Box bb = boxOf(b);
  if (checkBounds && !meet(boxOf(a), bb, eq)) return false;
  Tutil lists;
  // Holds for each point of a its index in b, with -1 for no match.
  TiList match(a.size(), -1);
  for (size_t i = 0; i < a.size(); ++i) {
    if (checkBounds && !Ttrig::inBox(a[i].x, a[i].y, bb.minx, bb.miny, bb.maxx, bb.maxy)) continue;
    match[i] = lists.indexOf(b, a[i].x, a[i].y, eq);
  }
  // a closed b repeats its first point as its last, so a match of 0 may also be that last
  // vertex, where b's last segment ends
  const int32_t lastB = static_cast<int32_t>(b.size()) - 1;
  const bool bClosed = lastB > 0 && closed(b);
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    int32_t m = match[i];
    if (m == 0 && bClosed) m = lastB;
    // Shared edges run in opposite directions, so b's index has to fall by one as a's rises. If
    // a[4] and a[5] match b[8] and b[7], the links are 4 and 7. On a closed b of 5 points, matches
    // 0 and 3 become 4 and 3 and give segment 3.
    if (m > 0 && match[i + 1] >= 0 && m == match[i + 1] + 1) {
      linksA.push_back(static_cast<int32_t>(i));
      linksB.push_back(match[i + 1]);
    }
  }
  return !linksA.empty();
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b) {
  TiList la, lb;
  return Adjacent(a, b, la, lb, false);
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB,
                        bool checkBounds) {
  linksA.clear();
  linksB.clear();
  if (checkBounds && !meet(boxOf(a), boxOf(b), trig->equality)) return false;
  try {
    TiList la, lb;
    for (size_t i = 0; i < a.size(); ++i)
      for (size_t j = 0; j < b.size(); ++j) {
        if (!Adjacent(a[i], b[j], la, lb, checkBounds)) continue;
        for (size_t k = 0; k < la.size(); ++k) {
          // Each link names a ring and a segment in it. Entry k of linksA and entry k of linksB
          // describe the same edge.
          linksA.push_back(TPoint{static_cast<int32_t>(i), la[k]});
          linksB.push_back(TPoint{static_cast<int32_t>(j), lb[k]});
        }
      }
  } catch (const std::exception&) {
    yo("Adjacent error");
    // Links gathered before the failure are dropped, which also makes the result false.
    linksA.clear();
  }
  return !linksA.empty();
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) {
  for (const auto& ra : a)
    for (const auto& rb : b)
      for (size_t i = 0; i + 1 < ra.size(); ++i)
        for (size_t j = 0; j + 1 < rb.size(); ++j)
          if (equal(ra[i], rb[j + 1]) && equal(ra[i + 1], rb[j])) return true;
  return false;
}

// ============================================================================ joins

namespace {

// The ring's pieces between its shared segments, appended to pieces. The second ring's pieces
// begin after the first ring's: counting its pieces from the first of the list would run its
// kept edges on from the ends of the first ring's pieces, wherever those ends lie.
void cutAtShared(const Txyvalues& ring, const TiList& shared, TpolyXyValues& pieces) {
  Tutil lists;
  const int count = static_cast<int>(ring.size());
  // p is the piece being filled. It points one past the list whenever the next kept segment has to
  // open a new piece.
  size_t p = pieces.size();
  bool kept = false;
  for (int k = 0; k + 1 < count; ++k) {
    if (!lists.inList(shared, k)) {
      if (p >= pieces.size()) {
        p = pieces.size();
        pieces.emplace_back();
      }
      lists.add(pieces[p], ring[k].x, ring[k].y);
      // Each kept segment adds only its start, so the last one has to add the end point too.
      if (k == count - 2) lists.add(pieces[p], ring[k + 1].x, ring[k + 1].y);
      kept = true;
    } else if (kept) {
      if (p >= pieces.size()) throw JoinError("xx");
      // a piece of a single kept segment still closes here: dropping it would lose that
      // segment of the outline
      if (pieces[p].empty()) {
        pieces.erase(pieces.begin() + p);
        p = pieces.empty() ? 0 : pieces.size() - 1;
      } else {
        // The start of the shared segment is the end of the last kept one and closes the piece. In
        // a ring of 5 points with segment 1 shared, the pieces are points 0, 1 and points 2, 3, 4.
        lists.add(pieces[p], ring[k].x, ring[k].y);
        ++p;
      }
      kept = false;
    } else {
      kept = false;
    }
  }
  while (!pieces.empty() && pieces.back().size() < 2) pieces.pop_back();
}

}  // namespace

bool TlineMan::Join(Txyvalues& a, const Txyvalues& b, bool checkbounds) {
  TiList linksA, linksB;
  if (!Adjacent(a, b, linksA, linksB, checkbounds)) return false;
  // A ring has one segment fewer than points. When all of them are shared nothing of the outline
  // is left, so a becomes empty and the join still counts as done.
  if (static_cast<int>(linksA.size()) < static_cast<int>(a.size()) - 1) {
    TpolyXyValues pieces;
    try {
      cutAtShared(a, linksA, pieces);
      cutAtShared(b, linksB, pieces);
    } catch (const JoinError& e) {
      // The pieces were built apart from a, so a is unchanged when the join is given up.
      yo(e.text);
      return false;
    }
    StitchLines(pieces);
    a = pieces.empty() ? Txyvalues{} : pieces[0];
  } else {
    a.clear();
  }
  return true;
}

bool TlineMan::Join(TpolyXyValues& a, TpolyXyValues& b, bool checkbounds, bool allowseparated) {
  bool result = false;
  if (a.size() == 1 && b.size() == 1) {
    result = Join(a[0], b[0], checkbounds);
    if (!result && allowseparated) {
      a.push_back(b[0]);
      result = true;
    }
  } else {
    // The early exit is not taken with allowseparated, since rings that lie apart still have to be
    // added to a.
    if (checkbounds && !allowseparated && !meet(boxOf(a), boxOf(b), trig->equality)) return false;
    std::vector<bool> used(b.size(), false);
    for (auto& ring : a)
      for (size_t j = 0; j < b.size(); ++j) {
        // A ring of b goes into one ring of a at most. A ring of a can have become empty in an
        // earlier round, when all its edges were shared, and is removed after the loop.
        if (used[j] || ring.empty()) continue;
        if (Join(ring, b[j], true)) {
          used[j] = true;
          result = true;
        }
      }
    a.erase(std::remove_if(a.begin(), a.end(), [](const Txyvalues& r) { return r.empty(); }), a.end());
    for (size_t j = 0; j < b.size(); ++j)
      if (!used[j]) a.push_back(b[j]);
    if (allowseparated) result = true;
  }
  // The rings of b are part of a by now, so b is emptied to keep them from being held twice.
  if (result) b.clear();
  return result;
}

bool TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy) {
  // Works on a copy, because SelfAdjacent changes coordinates and a has to stay as it is.
  Txyvalues ring = a;
  TiList links;
  if (!SelfAdjacent(ring, links)) return false;
  Tutil lists;
  TpolyXyValues pieces;
  pieces.emplace_back();
  bool previousAppended = false;
  for (size_t k = 0; k < ring.size(); ++k) {
    if (lists.inList(links, static_cast<int32_t>(k))) {
      // The start of a doubled segment closes the piece before it. With 10 points and segments 2
      // and 6 doubled, the pieces are points 0 to 2, 3 to 6 and 7 to 9. Points 3 and 6 coincide,
      // as do 2 and 7, so the middle piece is a closed ring and the outer two can be stitched.
      // Between consecutive doubled segments nothing is added.
      if (previousAppended && !pieces.back().empty()) lists.add(pieces.back(), ring[k].x, ring[k].y);
      pieces.emplace_back();
      previousAppended = false;
    } else {
      lists.add(pieces.back(), ring[k].x, ring[k].y);
      previousAppended = true;
    }
  }
  // a lone point left after a doubled last segment is no ring of its own
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const Txyvalues& p) { return p.size() < 2; }),
               pieces.end());
  StitchLines(pieces);
  xy = std::move(pieces);
  return true;
}

bool TlineMan::SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy) {
  // The output is emptied before a is read, so a and xy must not be the same object.
  xy.clear();
  bool any = false;
  for (const auto& ring : a) {
    TpolyXyValues split;
    if (SelfJoin(ring, split)) {
      any = true;
      for (auto& r : split) xy.push_back(std::move(r));
    } else {
      xy.push_back(ring);
    }
  }
  // xy is filled only if at least one ring was split. Otherwise it is empty and the result is
  // false, and a still describes the polygon.
  if (!any) xy.clear();
  return any;
}
