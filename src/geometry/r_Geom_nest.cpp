// Ring orientation and polygon nesting, stitching line pieces into lines and loops, and
// cutting outlines into polygons.
#include "geometry/r_Geom.h"

#include "geometry/r_Geom_clip.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace {
// One entry for each ring, held at the same index as the ring, so the two lists must not be
// reordered apart.
struct looprec {
  int32_t parent = -1;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  // Signed: outer rings are turned until it is positive, holes until it is negative.
  double area = 0;
  bool isIsland = false;      // CheckPolygon: at odd nesting depth, a hole
  bool hasChildren = false;   // ParentPolys: some ring has this one as parent
};

void reverseRing(Txyvalues& ring) { std::reverse(ring.begin(), ring.end()); }

// the smallest ring that holds each ring's test point, the first such on equal areas
template <class TestPoint>
void findParents(TlineMan& lm, const TpolyXyValues& rings, std::vector<looprec>& recs, TestPoint testPoint) {
  for (size_t f = 0; f < rings.size(); ++f) {
    xyrec p;
    if (!testPoint(f, p)) continue;
    for (size_t a = 0; a < rings.size(); ++a) {
      if (a == f) continue;
      // Only a strictly larger ring can be a parent. This keeps parent links from forming a
      // circle, which the depth count in CheckPolygon relies on to end.
      if (!(std::fabs(recs[f].area) < std::fabs(recs[a].area))) continue;
      if (!Ttrig::BoxesIntersect(recs[f].minx, recs[f].miny, recs[f].maxx, recs[f].maxy, recs[a].minx, recs[a].miny,
                                 recs[a].maxx, recs[a].maxy))
        continue;
      int32_t parent = recs[f].parent;
      if (parent >= 0 && !(std::fabs(recs[parent].area) > std::fabs(recs[a].area))) continue;
      if (lm.inLoop(p.x, p.y, rings[a])) recs[f].parent = static_cast<int32_t>(a);
    }
  }
}

std::vector<looprec> describe(TlineMan& lm, const TpolyXyValues& rings, const Tdlist& areas) {
  std::vector<looprec> recs(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    lm.bounds(recs[i].minx, recs[i].miny, recs[i].maxx, recs[i].maxy, rings[i]);
    recs[i].area = areas[i];
  }
  return recs;
}
}  // namespace

// ================================================================ orientation

void TlineMan::CheckClockwise(TpolyXyValues& rings) {
  for (size_t i = 0; i < rings.size(); ++i) {
    double a = area(rings[i]);
    // The first ring ends with a positive area, the others with a negative one. A ring with area 0
    // stays as it is.
    if (i == 0 ? a < 0 : a > 0) reverseRing(rings[i]);
  }
}

void TlineMan::CheckClockwiseAndOrder(TpolyXyValues& rings) {
  if (rings.empty()) return;
  if (rings.size() == 1) {
    if (area(rings[0]) < 0) reverseRing(rings[0]);
    return;
  }
  Tdlist areas(rings.size());
  size_t largest = 0;
  for (size_t i = 0; i < rings.size(); ++i) {
    areas[i] = area(rings[i]);
    if (std::fabs(areas[i]) > std::fabs(areas[largest])) largest = i;
  }
  // Rings and areas are swapped together, so the areas still fit when the direction is set below.
  // Areas -3, 8 and 2 become 8, -3 and 2, and just the last ring is reversed.
  if (largest != 0) {
    std::swap(rings[0], rings[largest]);
    std::swap(areas[0], areas[largest]);
  }
  for (size_t i = 0; i < rings.size(); ++i)
    if (i == 0 ? areas[i] < 0 : areas[i] > 0) reverseRing(rings[i]);
}

// Closes each ring, drops those with next to no area, then finds the nesting to tell outer rings
// from holes, and finally lists each outer ring followed by its holes. The parent links go by ring
// index, so once they are set the rings are moved only at the end.
void TlineMan::CheckPolygon(TpolyXyValues& rings) {
  if (rings.empty()) return;
  if (rings.size() == 1) {
    // one ring: the steps below, without the lists they keep for several
    closeLoop(rings[0]);
    const double a = area(rings[0]);
    if (std::fabs(a) < trig->equality) rings.clear();
    else if (a < 0) reverseRing(rings[0]);
    return;
  }
  Tdlist areas(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    closeLoop(rings[i]);
    areas[i] = area(rings[i]);
  }
  // Going from the back, an erase shifts only entries already checked. Both lists shrink together
  // to keep their indexes in step.
  for (size_t i = rings.size(); i-- > 0;) {
    if (std::fabs(areas[i]) < trig->equality) {
      rings.erase(rings.begin() + i);
      areas.erase(areas.begin() + i);
    }
  }
  if (rings.empty()) return;
  if (rings.size() == 1) {
    if (areas[0] < 0) reverseRing(rings[0]);
    return;
  }
  std::vector<looprec> recs = describe(*this, rings, areas);
  findParents(*this, rings, recs, [&](size_t f, xyrec& p) {
    if (rings[f].empty()) return false;
    p = rings[f][0];
    return true;
  });
  for (size_t i = 0; i < recs.size(); ++i) {
    int depth = 0;
    // Counting parents up to the outermost ring gives 0 for an outer ring, 1 for a hole and 2 for
    // a ring inside that hole, which is an outer ring again.
    for (int32_t p = recs[i].parent; p >= 0; p = recs[p].parent) ++depth;
    recs[i].isIsland = (depth & 1) != 0;
  }
  for (size_t i = 0; i < recs.size(); ++i) {
    bool island = recs[i].isIsland;
    if ((recs[i].area < 0 && !island) || (!(recs[i].area < 0) && island)) {
      reverseRing(rings[i]);
      recs[i].area = -recs[i].area;
    }
  }
  // outer rings from the largest area to the smallest, equal areas in input order
  std::vector<size_t> order;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].isIsland) continue;
    order.push_back(i);
    // Insertion from the end: outer areas 5, 9 and 7 give 5, then 9 5, then 9 7 5.
    for (size_t k = order.size() - 1; k > 0 && recs[order[k - 1]].area < recs[i].area; --k)
      std::swap(order[k - 1], order[k]);
  }
  // every ring lands once: a hole's parent is always an outer ring
  TpolyXyValues taken = std::move(rings);
  rings.clear();
  rings.reserve(taken.size());
  for (size_t outer : order) {
    rings.push_back(std::move(taken[outer]));
    for (size_t i = 0; i < recs.size(); ++i)
      if (recs[i].parent == static_cast<int32_t>(outer)) rings.push_back(std::move(taken[i]));
  }
}

// Makes one polygon of a ring with its direct children as holes, so a hole with a ring inside it
// also becomes the outer ring of a polygon. The polygons hold copies; loops itself is closed in
// place, and a single loop is also turned in place.
void TlineMan::ParentPolys(TpolyXyValues& loops, TpolyPolyXYvalues& polys, bool saveInnerIslands) {
  polys.clear();
  if (loops.empty()) return;
  setproc("ParentPolys");
  std::vector<looprec> recs;
  try {
    seterr("a0");
    for (auto& loop : loops) closeLoop(loop);
    seterr("a1");
    if (loops.size() == 1) {
      if (area(loops[0]) < 0) reverseRing(loops[0]);
      polys.push_back(TpolyXyValues{loops[0]});
      setproc("");
      return;
    }
    seterr("a");
    Tdlist areas(loops.size());
    for (size_t i = 0; i < loops.size(); ++i) areas[i] = area(loops[i]);
    recs = describe(*this, loops, areas);
    seterr("b");
    findParents(*this, loops, recs, [&](size_t j, xyrec& p) {
      const Txyvalues& ring = loops[j];
      if (ring.empty()) return false;
      // Finds the first edge along which x grows and takes a point 0.12345 of the way along it.
      // For an edge from (0, 0) to (10, 20) that is (1.2345, 2.469).
      size_t k = 0;
      while (k + 1 < ring.size() && ring[k].x >= ring[k + 1].x) ++k;
      // a loop without a segment along which x grows has no test point
      if (k + 1 >= ring.size()) return false;
      p = xyrec{ring[k].x + (ring[k + 1].x - ring[k].x) * 0.12345, ring[k].y + (ring[k + 1].y - ring[k].y) * 0.12345};
      return true;
    });
    seterr("c");
    for (const auto& r : recs)
      if (r.parent >= 0) recs[r.parent].hasChildren = true;
    seterr("d");
    for (size_t j = 0; j < loops.size(); ++j) {
      // For an outer ring, a hole in it and an island in that hole, the result is the outer ring
      // with the hole, and the hole with the island. The island alone is added as a third polygon
      // only if saveInnerIslands is set.
      if (recs[j].parent >= 0 && !recs[j].hasChildren && !saveInnerIslands) continue;
      TpolyXyValues poly;
      poly.push_back(loops[j]);
      if (recs[j].area < 0) reverseRing(poly.back());
      for (size_t k = 0; k < loops.size(); ++k) {
        if (recs[k].parent != static_cast<int32_t>(j)) continue;
        poly.push_back(loops[k]);
        // A copy is turned, since the same ring can be a hole here and the outer ring of another
        // polygon.
        if (recs[k].area > 0) reverseRing(poly.back());
      }
      polys.push_back(std::move(poly));
    }
    seterr("e");
  } catch (...) {
    log("ParentPolys error: " + ferr);
  }
  setproc("");
}

// ================================================================ stitching

void TlineMan::StitchLines(TpolyXyValues& lines) { doStitchLines(lines, 0, 0, 0, 0, trig->equality, 0); }

void TlineMan::StitchLines(TpolyXyValues& lines, double snap) { doStitchLines(lines, 0, 0, 0, 0, snap, 0); }

void TlineMan::StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy, double snap) {
  doStitchLines(lines, minx, miny, maxx, maxy, snap, 1);
}

void TlineMan::StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap) {
  doStitchLines(lines, x, 0, 0, 0, snap, 2);
}

void TlineMan::StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap) {
  doStitchLines(lines, 0, y, 0, 0, snap, 3);
}

void TlineMan::doStitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy, double snap,
                             int option) {
  // With fewer than two lines nothing is touched, so a lone line whose ends nearly meet is not
  // closed.
  if (lines.size() < 2) return;
  // p is always a point of the line being extended
  auto match = [&](const xyrec& p, const xyrec& q) {
    // Strictly within snap in x and in y, so a snap of 0 matches nothing, not even equal points.
    if (!(std::fabs(p.x - q.x) < snap && std::fabs(p.y - q.y) < snap)) return false;
    switch (option) {
      case 1:
        // Ends within snap of a box edge stay open, so lines cut off at the box are not joined
        // there.
        return std::fabs(p.x - minx) >= snap && std::fabs(p.x - maxx) >= snap && std::fabs(p.y - miny) >= snap &&
               std::fabs(p.y - maxy) >= snap;
      case 2: return std::fabs(p.x - minx) <= snap;
      case 3: return std::fabs(p.y - miny) <= snap;
      default: return true;
    }
  };
  auto mayStart = [&](const Txyvalues& line) {
    switch (option) {
      case 2: return line.front().x - minx <= snap || line.back().x - minx <= snap;
      case 3: return line.front().y - miny <= snap || line.back().y - miny <= snap;
      default: return true;
    }
  };
  auto closeLine = [&](Txyvalues& line) {
    // Ends no further apart than equality are merged into one point; a wider gap, still within
    // snap, is bridged by an extra point.
    if (Ttrig::getdistance(line.front().x, line.front().y, line.back().x, line.back().y) <= trig->equality)
      line.back() = line.front();
    else
      line.push_back(line.front());
  };
  Tutil lists;
  TiList hitsA, hitsB;
  // A finished line can still be absorbed by a later one; only lines still holding points
  // at the end are kept, so no piece comes out twice.
  std::vector<size_t> finished;
  const size_t lastIndex = lines.size() - 1;
  try {
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].empty()) continue;
    if (n != lastIndex) {
      // every join empties another line, so the passes end after as many joins as there are lines
      for (size_t pass = 0; pass <= lines.size(); ++pass) {
        Txyvalues& line = lines[n];
        if (!mayStart(line)) break;
        // a single point matches itself: it counts as closed and never joins
        if (match(line.front(), line.back())) {
          closeLine(line);
          break;
        }
        hitsA.clear();
        hitsB.clear();
        for (size_t l = 0; l < lines.size(); ++l) {
          if (l == n || lines[l].size() < 2) continue;
          const Txyvalues& other = lines[l];
          if (match(line.front(), other.back()) || match(line.front(), other.front()))
            hitsA.push_back(static_cast<int32_t>(l));
          if (match(line.back(), other.back()) || match(line.back(), other.front()))
            hitsB.push_back(static_cast<int32_t>(l));
          // Only an end with exactly one candidate is joined, so two hits at both ends settle it:
          // at a junction it is unclear which line continues.
          if (hitsA.size() >= 2 && hitsB.size() >= 2) break;
        }
        size_t absorbed;
        if (hitsA.size() == 1) {
          absorbed = hitsA[0];
          Txyvalues& other = lines[absorbed];
          // The flag is true when other touches with its first point instead of its last; for
          // append below it is the reverse.
          prePend(line, other, !match(line.front(), other.back()));
        } else if (hitsB.size() == 1) {
          absorbed = hitsB[0];
          Txyvalues& other = lines[absorbed];
          lists.append(line, other, match(line.back(), other.back()));
        } else {
          break;
        }
        // The absorbed line is emptied, not erased, so the indexes in finished and the reference
        // line stay valid. Later searches skip it for having fewer than two points.
        lines[absorbed].clear();
        if (match(line.front(), line.back())) closeLine(line);
      }
    }
    if (!lines[n].empty()) finished.push_back(n);
  }
  } catch (const std::exception&) {
    // the lines finished so far are kept; the rest are lost
    yo("Stitch lines error");
  }
  TpolyXyValues result;
  for (size_t n : finished)
    if (!lines[n].empty()) result.push_back(std::move(lines[n]));
  lines = std::move(result);
}

// ================================================================ cutting outlines

void TlineMan::MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
  MakeManifold(Txyvalues{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}, chains, results);
}

void TlineMan::MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int32_t ellipseSteps,
                            const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  Txyvalues edge;
  // without steps there is no outline: a bearing of 360 * k / 0 is no number and would put
  // points that are no numbers into the results
  if (ellipseSteps > 0) {
    // One point more than the steps, so the outline returns to its start. Bearings begin at the y
    // axis: with positive radii, four steps give top, right, bottom, left and top again.
    for (int32_t k = 0; k <= ellipseSteps; ++k) {
      double b = 2 * std::numbers::pi * k / ellipseSteps;
      edge.push_back(xyrec{centrex + xRadius * std::sin(b), centreY + yRadius * std::cos(b)});
    }
  }
  MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  setproc("MakeManifold");
  seterr("a1");
  results.clear();
  TpolyXyValues loops{edge};
  TpolyXyValues closedChains;
  seterr("a2");
  if (chains.empty()) {
    setproc("");
    return;
  }
  auto cutter = std::make_unique<TCutLoop>();
  seterr("a");
  try {
    for (const auto& chain : chains) {
      // Closed chains are held back until all open ones have cut, so they are never cut
      // themselves; ParentPolys then nests them.
      if (closed(chain)) {
        closedChains.push_back(chain);
        continue;
      }
      if (chain.size() < 2) continue;   // a chain without a first segment has no midpoint to place it
      double mx = (chain[0].x + chain[1].x) / 2, my = (chain[0].y + chain[1].y) / 2;
      // The midpoint of the chain's first segment picks the loop to cut: (0, 0) and (4, 2) give
      // (2, 1). Only the first loop holding it is tried, and a failed cut leaves that loop whole.
      for (size_t i = 0; i < loops.size(); ++i) {
        if (!inLoop(mx, my, loops[i])) continue;
        if (cutter->cut(loops[i], chain)) {
          loops[i] = cutter->a;
          loops.push_back(cutter->b);
        }
        break;
      }
    }
    seterr("b");
    for (const auto& c : closedChains) loops.push_back(c);
    seterr("c");
    // With true, a closed chain inside another ring gives a hole in that ring and also a polygon
    // of its own.
    ParentPolys(loops, results, true);
    seterr("d");
  } catch (const std::exception&) {
  }
  setproc("");
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  setproc("MakeManifold (polys)");
  results.clear();
  results.push_back(poly);
  if (chains.empty()) {
    setproc("");
    return;
  }
  auto cutter = std::make_unique<TCutPoly>();
  for (const auto& chain : chains) {
    try {
      seterr("a");
      if (closed(chain)) {
        seterr("b");
        for (auto& result : results) {
          if (inPolygon(chain[0].x, chain[0].y, result)) {
            // The chain becomes one more ring of the polygon, taken as it is, not turned and not
            // made a polygon of its own.
            result.push_back(chain);
            break;
          }
        }
        continue;
      }
      seterr("c");
      if (chain.size() < 2) continue;   // a chain without a first segment has no midpoint to place it
      double mx = (chain[0].x + chain[1].x) / 2, my = (chain[0].y + chain[1].y) / 2;
      for (size_t i = 0; i < results.size(); ++i) {
        if (!inPolygon(mx, my, results[i])) continue;
        if (cutter->cut(results[i], chain)) {
          // The erase shifts the later polygons, so the loop must end after this cut. The parts go
          // to the end, where later chains find them.
          results.erase(results.begin() + i);
          for (auto& part : cutter->results) results.push_back(std::move(part));
        }
        break;
      }
    } catch (const std::exception&) {
      break;
    }
  }
  setproc("");
}

void TlineMan::snapOrdinates(TpolyXyValues& rings, double snap) const {
  // a snap that is no positive size has no grid: 1 / snap would turn every coordinate into
  // no number, so the points stay where they are
  if (!(snap > 0) || !std::isfinite(snap)) return;
  const double f = 1 / snap;
  auto snapped = [&](double v) {
    double whole = std::trunc(v);
    // Both truncations go towards zero, and the grid starts anew at each whole number. With snap
    // 0.25, 3.8 becomes 3 + 3 * 0.25 = 3.75 and -3.8 becomes -3.75.
    return whole + std::trunc((v - whole) * f) * snap;
  };
  for (auto& ring : rings)
    for (auto& p : ring) {
      p.x = snapped(p.x);
      p.y = snapped(p.y);
    }
}
