// Where lines and rings cross themselves or each other, crossings made into vertices, and
// the loops of a self-crossing line peeled off into rings.
#include "geometry/r_Geom.h"

#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace {

bool shareEnd(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d) {
  return a == c || a == d || b == c || b == d;
}

struct Box {
  double minx, miny, maxx, maxy;
};
Box segBox(const xyrec& a, const xyrec& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
// An empty ring gets a box of zeros at the origin. That does no harm in the ring-to-ring search
// below, where such a ring has no segments to loop over.
Box ringBox(const Txyvalues& r) {
  Box b{0, 0, 0, 0};
  if (r.empty()) return b;
  b = {r[0].x, r[0].y, r[0].x, r[0].y};
  for (const auto& p : r) b = {std::min(b.minx, p.x), std::min(b.miny, p.y), std::max(b.maxx, p.x), std::max(b.maxy, p.y)};
  return b;
}
// Touching boxes count as meeting. The box of a horizontal or vertical segment has no height or no
// width, so strict comparisons would lose crossings on it.
bool meet(const Box& a, const Box& b) {
  return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

}  // namespace

// segments sharing an end point exactly are joined there, not crossing
bool TlineMan::segmentsCross(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d) {
  if (shareEnd(a, b, c, d)) return false;
  return linesCross(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, crossstatus);
}

// Stops at the first crossing. Neighbouring segments are not compared, so j starts two past i and
// a line of fewer than four points has no pair to test.
bool TlineMan::selfCuts(const Txyvalues& xy) {
  const int count = static_cast<int>(xy.size());
  const bool isClosed = closed(xy);
  for (int i = 0; i < count - 3; ++i)
    for (int j = i + 2; j < count - 1; ++j) {
      // In a closed line the first and last segments are neighbours too, through the closing
      // point.
      if (i == 0 && j == count - 2 && isClosed) continue;
      if (segmentsCross(xy[i], xy[i + 1], xy[j], xy[j + 1])) return true;
    }
  return false;
}

// Tests only the segment between the two vertices, given in either order, against the rest of the
// line. The segments that touch it are left out by index: for vertices 3 and 4 of 8 points, s runs
// over 0 to 1 and 5 to 6. An index outside the line answers false.
bool TlineMan::selfCuts(const Txyvalues& xy, int32_t vertex1, int32_t vertex2) {
  const int32_t a = std::min(vertex1, vertex2), b = std::max(vertex1, vertex2);
  const int32_t count = static_cast<int32_t>(xy.size());
  if (a < 0 || b >= count) return false;
  for (int32_t s = 0; s <= a - 2; ++s)
    if (segmentsCross(xy[a], xy[b], xy[s], xy[s + 1])) return true;
  for (int32_t s = b + 1; s <= count - 2; ++s)
    if (segmentsCross(xy[a], xy[b], xy[s], xy[s + 1])) return true;
  return false;
}

bool TlineMan::selfCuts(const TpolyXyValues& rings, int32_t loop, int32_t vertex1, int32_t vertex2) {
  const Txyvalues& ring = rings[loop];
  bool found = selfCuts(ring, vertex1, vertex2);
  if (vertex1 < 0) vertex1 = static_cast<int32_t>(ring.size()) - 2;
  for (size_t r = 0; r < rings.size() && !found; ++r) {
    if (static_cast<int32_t>(r) == loop) continue;
    found = linescross(ring[vertex1].x, ring[vertex1].y, ring[vertex1 + 1].x, ring[vertex1 + 1].y, rings[r]);
  }
  return found;
}

bool TlineMan::selfCuts(const TpolyXyValues& rings) {
  for (const auto& ring : rings)
    if (selfCuts(ring)) return true;
  for (size_t j = 0; j + 1 < rings.size(); ++j)
    for (size_t k = j + 1; k < rings.size(); ++k)
      if (linescross(rings[j], rings[k])) return true;
  return false;
}

// Collects positions along the line: the whole part is the segment's first vertex, the fraction
// the way along it. Each crossing gives two, one on either segment, so segments 0 and 2 crossing
// at their middles give 0.5 and 2.5. This is the form applySelfCuts takes.
bool TlineMan::selfcuts(const Txyvalues& xy, Tdlist& u) {
  u.clear();
  Tutil lists;
  const int count = static_cast<int>(xy.size());
  const double last = count - 1;
  for (int i = 0; i < count - 3; ++i)
    for (int j = i + 2; j < count - 1; ++j) {
      if (!segmentsCross(xy[i], xy[i + 1], xy[j], xy[j + 1])) continue;
      const double a = i + u1, b = j + u2;
      // A crossing at the very start or end of the line falls on a vertex that is already there,
      // so it gets no position. As j is at least 2, only a can lie at the start.
      if (a > 0) lists.addSorted(u, a, true, true);
      if (b < last) lists.addSorted(u, b, true, true);
    }
  return !u.empty();
}

// Looks only for crossings between different rings, not of a ring with itself. u gets one list per
// ring in the same order, also when nothing is found.
bool TlineMan::selfcuts(const TpolyXyValues& rings, TpolyDlist& u) {
  u.assign(rings.size(), Tdlist{});
  if (rings.size() < 2) return false;
  Tutil lists;
  // the boxes are tested here, so the segment test skips its own; it is switched back off after
  assumeBounds = true;
  std::vector<Box> boxes;
  for (const auto& r : rings) boxes.push_back(ringBox(r));
  bool any = false;
  for (size_t j = 0; j + 1 < rings.size(); ++j)
    for (size_t k = j + 1; k < rings.size(); ++k) {
      if (!meet(boxes[j], boxes[k])) continue;
      const Txyvalues& a = rings[j];
      const Txyvalues& b = rings[k];
      for (size_t l = 0; l + 1 < a.size(); ++l) {
        const Box sl = segBox(a[l], a[l + 1]);
        // One comparison with the whole box of the other ring spares the inner loop for segments
        // that lie away from it.
        if (!meet(sl, boxes[k])) continue;
        for (size_t m = 0; m + 1 < b.size(); ++m) {
          if (!meet(sl, segBox(b[m], b[m + 1]))) continue;
          if (!segmentsCross(a[l], a[l + 1], b[m], b[m + 1])) continue;
          // The same crossing goes into both lists, as a position on each ring, so that applying
          // each list to its own ring gives both a vertex there.
          lists.addSorted(u[j], l + u1, true, true);
          lists.addSorted(u[k], m + u2, true, true);
          any = true;
        }
      }
    }
  assumeBounds = false;
  return any;
}

// The positions must be in ascending order. Working from the end keeps the vertex numbers of the
// positions still to come valid, since new points land behind them.
void TlineMan::applySelfCuts(Txyvalues& xy, const Tdlist& u) {
  if (u.empty()) return;
  // from the last position back: each insertion shortens its segment, so the earlier
  // positions on it are rescaled to the part that now ends at the new point
  Tdlist pos = u;
  Tutil lists;
  for (size_t n = pos.size(); n-- > 0;) {
    const int32_t p = static_cast<int32_t>(std::trunc(pos[n]));
    const double d = pos[n] - p;
    // A whole position lies on a vertex, which is simply repeated. Going on would divide by a d of
    // zero below and, at the last vertex, read past the end of the line.
    if (d == 0) {
      lists.insert(xy, p, xy[p].x, xy[p].y);
      continue;
    }
    // With 2.25 and 2.75 on one segment, 2.75 goes in first and 2.25 becomes 2 + 0.25 / 0.75 =
    // 2.333: a third of the shortened segment is the same place as a quarter of the whole one.
    for (size_t e = 0; e < n; ++e)
      if (static_cast<int32_t>(std::trunc(pos[e])) == p) pos[e] = p + (pos[e] - p) / d;
    const xyrec a = xy[p], b = xy[p + 1];
    lists.insert(xy, p, a.x + (b.x - a.x) * d, a.y + (b.y - a.y) * d);
  }
}

// The line is rebuilt point by point in loops[0]. When the next segment cuts that chain, the part
// behind the cut is taken off and closed as a ring of its own, and the chain goes on from what is
// left. The result is true only if a ring was peeled off; with two points or fewer, loops is left
// as it was.
bool TlineMan::splitIntoLoops(const Txyvalues& xy, TpolyXyValues& loops) {
  if (xy.size() <= 2) return false;
  loops.clear();
  polyIntersect->excludeends = false;
  if (xy.size() == 3) {
    loops.push_back(xy);
    return false;
  }
  Tutil lists;
  bool result = false;
  std::string step = "a";
  try {
    loops.emplace_back();
    lists.add(loops[0], xy[0].x, xy[0].y);
    step = "b";
    lists.add(loops[0], xy[1].x, xy[1].y);
    step = "c";
    for (size_t r = 1; r + 1 < xy.size(); ++r) {
      step = std::to_string(r);
      Txyvalues& chain = loops[0];
      if (polyIntersect->intersects(xy[r].x, xy[r].y, xy[r + 1].x, xy[r + 1].y, chain, true)) {
        const Txyzvalues found = polyIntersect->results;
        for (size_t c = 0; c < found.size(); ++c) {
          step = "e " + std::to_string(c);
          const double pos = found[c].y;
          // Fetched anew for each crossing, because the push_back below can move the contents of
          // loops and leave an older reference dangling.
          Txyvalues& ch = loops[0];
          // The new segment starts at the chain's last vertex, so meeting it there is a join. The
          // size is read again each time, which also drops positions on a part that an earlier cut
          // has removed.
          if (!(pos < static_cast<double>(ch.size()) - 1)) continue;
          const int32_t vertex = static_cast<int32_t>(std::floor(pos));
          Txyvalues tail;
          if (!splitChain(ch, tail, vertex, pos - vertex) || tail.empty()) continue;
          tail.push_back(tail.front());
          step = "ea " + std::to_string(c) + " " + std::to_string(tail.size());
          loops.push_back(std::move(tail));
          result = true;
        }
      }
      // The end point is added only after the test, so a segment is not compared with itself.
      lists.add(loops[0], xy[r + 1].x, xy[r + 1].y);
      step = "f " + std::to_string(r);
    }
    if (loops[0].empty()) loops.erase(loops.begin());
  } catch (...) {
    // A failure is reported with the last step reached and goes no further; the caller gets the
    // loops made so far.
    yo("Tlineman splitintoloops: " + step);
  }
  return result;
}
