/*
 * Clips points, lines and polygons to a box, ring, polygon or view, and divides lines and polygons
 * along a cutting line. The findCuts overloads work out missing boxes and end in one version that
 * records where lines are crossed; the clip methods split lines there, keep the pieces inside and
 * have the line manager build areas from them. Pieces come back in results, with chains as working
 * store, and both are reused, so a caller must take what it needs before the next operation.
 * TCutLoop and TCutPoly start instead from a chain whose two ends lie on the rings.
 */
#include "geometry/r_Geom_clip.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_obtypes.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "geometry/r_base_view.h"

#include <algorithm>
#include <cmath>
#include <exception>

Tclipper::Tclipper() : li(std::make_unique<TlinesIntersect>()) {}

// Defined here because the header only forward-declares TlinesIntersect, and the unique_ptr needs
// the complete type to delete it.
Tclipper::~Tclipper() = default;

// ---------------------------------------------------------------- finding cuts

namespace {
struct Extent {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// the toolkit's box of the points; no points give a box that meets nothing
Extent boundsOf(const TpolyXyValues& xy) {
  Extent b{1, 1, -1, -1};
  theLineMan().bounds(b.x1, b.y1, b.x2, b.y2, xy);
  return b;
}
Extent boundsOf(const Txyvalues& xy) { return boundsOf(TpolyXyValues{xy}); }
}  // namespace

// Tests the segments of xy against those of the cutter. A position is the index of the segment's
// first vertex plus the fraction along it: a crossing halfway along the third segment (i = 3) is
// stored as 2 + 0.5 = 2.5. On success u has one list per line of xy, empty for a line without
// crossings, so callers must check each list.
bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
  u.clear();
  // Reset on every call, so that after a false result clipToPolygon can tell boxes that lie apart
  // from lines that merely do not cross.
  outside = false;
  if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) {
    outside = true;
    return false;
  }
  bool result = false;
  try {
    Tutil lists;
    u.resize(xy.size());
    for (size_t k = 0; k < xy.size(); ++k) {
      const Txyvalues& line = xy[k];
      // The box of xy as a whole has passed the test above; further lines, such as holes, are
      // often much smaller, so a test of their own box can save their whole segment loop.
      if (k > 0) {
        Extent b = boundsOf(line);
        if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2)) continue;
      }
      for (size_t i = 1; i < line.size(); ++i) {
        const xyrec& p = line[i - 1];
        const xyrec& q = line[i];
        if (!Ttrig::ExtentsIntersect(x1, y1, x2, y2, p.x, p.y, q.x, q.y)) continue;
        // The first segment is set once here and stays in li while the inner loops change only the
        // cutter's segment.
        li->x1 = p.x, li->y1 = p.y, li->x2 = q.x, li->y2 = q.y;
        for (const auto& c : cutter)
          for (size_t j = 1; j < c.size(); ++j) {
            li->x3 = c[j - 1].x, li->y3 = c[j - 1].y, li->x4 = c[j].x, li->y4 = c[j].y;
            // Segments on the same straight line may share a stretch rather than one point, so
            // they give no single position to cut at and are passed over.
            if (!li->intersects() || li->inSameLine()) continue;
            lists.addSorted(u[k], static_cast<double>(i - 1) + li->U1(), true, false);
            result = true;
          }
      }
    }
    if (!result) u.clear();
  } catch (const std::exception&) {
    errmsg(this, "find cuts");
  }
  return result;
}

// Wraps the single line as a set of one and unwraps its list. The set version empties its lists
// when nothing crosses, hence the test before all[0] is read.
bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
  TpolyDlist all;
  bool result = findCuts(x1, y1, x2, y2, x3, y3, x4, y4, TpolyXyValues{xy}, cutter, all);
  u = all.empty() ? Tdlist{} : all[0];
  return result;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
  return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
  return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

// This group works out the box of xy; the versions without any box, further down, work out the
// cutter's box and then come through here. A caller that already knows a box saves a pass over the
// points by giving it.
bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const TpolyXyValues& cutter, TpolyDlist& u) {
  Extent b = boundsOf(xy);
  return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const TpolyXyValues& cutter,
                        Tdlist& u) {
  Extent b = boundsOf(xy);
  return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const Txyvalues& cutter,
                        TpolyDlist& u) {
  Extent b = boundsOf(xy);
  return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                        Tdlist& u) {
  Extent b = boundsOf(xy);
  return findCuts(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
  Extent c = boundsOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
  Extent c = boundsOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
  Extent c = boundsOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
  Extent c = boundsOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

// ---------------------------------------------------------------- clipping

namespace {
// A text is clipped by its first point alone, so it is either wholly in or wholly out and is not
// cut.
bool isPoint(int32_t obType) { return obType == obPoint || obType == obText; }

// Gives a point to test a split piece by. The piece's ends may lie on the clip edge, where inside
// and outside are not clear cut, while the middle of its first segment lies between cuts and so
// speaks for the whole piece. The line needs at least two points.
xyrec firstSegmentMiddle(const Txyvalues& line) {
  return xyrec{(line[0].x + line[1].x) / 2, (line[0].y + line[1].y) / 2};
}
}  // namespace

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType) {
  Extent b = boundsOf(xy);
  return clipToBox(x1, y1, x2, y2, xy, obType, {b.x1, b.y1}, {b.x2, b.y2});
}

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType,
                            const xyrec& boundsMin, const xyrec& boundsMax) {
  const double minx = boundsMin.x, miny = boundsMin.y, maxx = boundsMax.x, maxy = boundsMax.y;
  // The ring repeats its first corner at the end, because findCuts looks only at segments between
  // neighbouring points and would otherwise miss the fourth side.
  const Txyvalues ring{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  return clipLoop(ring, xy, obType, minx, miny, maxx, maxy);
}

int32_t Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType) {
  Extent b = boundsOf(xy);
  return clipLoop(loop, xy, obType, b.x1, b.y1, b.x2, b.y2);
}

// Common core of the box and ring clips; minx .. maxy is the box of xy. Points need just an inside
// test, lines are split and filtered, and polygons need areas rebuilt from the loop and the pieces
// of their rings inside it.
int32_t Tclipper::clipLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType, double minx, double miny,
                           double maxx, double maxy) {
  if (!isPoint(obType) && obType != obLine && obType != obPolygon) return clipNothing;
  TlineMan& lm = theLineMan();
  Extent lb = boundsOf(loop);
  if (!Ttrig::BoxesOverlap(lb.x1, lb.y1, lb.x2, lb.y2, minx, miny, maxx, maxy)) return clipOutside;
  results.clear();
  chains.clear();
  if (isPoint(obType)) return lm.inLoop(xy[0][0].x, xy[0][0].y, loop) ? clipInside : clipOutside;
  if (obType == obLine) {
    Tdlist u;
    if (!findCuts(lb.x1, lb.y1, lb.x2, lb.y2, minx, miny, maxx, maxy, xy[0], loop, u))
      return lm.inLoop(xy[0][0].x, xy[0][0].y, loop) ? clipInside : clipOutside;
    TpolyXyValues pieces;
    lm.splitchain(xy[0], pieces, u);
    for (const auto& piece : pieces) {
      xyrec m = firstSegmentMiddle(piece);
      if (lm.inLoop(m.x, m.y, loop)) results.push_back(TpolyXyValues{piece});
    }
    return clipCut;
  }
  // Records the stage reached, for the message in the catch below; set it before a new stage
  // starts, or a failure is reported under the previous one.
  std::string step = "a";
  try {
    TpolyDlist u;
    bool cuts = findCuts(lb.x1, lb.y1, lb.x2, lb.y2, minx, miny, maxx, maxy, xy, loop, u);
    // With no crossing and the loop's first point outside the outer ring, the loop does not lie
    // within the object. The object is then wholly inside the loop or wholly apart from it, and
    // one of its vertices decides which.
    if (!cuts && !lm.inLoop(loop[0].x, loop[0].y, xy[0])) {
      step = "e";
      return lm.inLoop(xy[0][0].x, xy[0][0].y, loop) ? clipInside : clipOutside;
    }
    YoNumbers("u", static_cast<double>(u.size()));
    if (cuts) {
      step = "c " + std::to_string(u.size());
      TpolyXyValues islands;
      for (size_t k = 0; k < xy.size(); ++k) {
        // A ring without crossings is entirely on one side of the loop, so its first vertex
        // settles it. Those inside are held back as islands, since they do not touch the loop and
        // cannot help to divide it.
        if (k >= u.size() || u[k].empty()) {
          if (lm.inLoop(xy[k][0].x, xy[k][0].y, loop)) islands.push_back(xy[k]);
          continue;
        }
        step = "c1 " + std::to_string(k);
        TpolyXyValues pieces;
        lm.splitchain(xy[k], pieces, u[k]);
        step = "c2 " + std::to_string(pieces.size());
        for (const auto& piece : pieces) {
          xyrec m = firstSegmentMiddle(piece);
          if (lm.inLoop(m.x, m.y, loop)) chains.push_back(piece);
        }
      }
      step = "c3";
      // A ring's start vertex is normally no crossing, yet splitting also breaks the ring there.
      // With four edges and cuts at 0.5 and 2.5 the pieces run 0 to 0.5, 0.5 to 2.5 and 2.5 to 4;
      // the first and last meet at the start vertex and must be joined to reach from loop edge to
      // loop edge.
      lm.StitchLines(chains);
      step = "cc4";
      TpolyPolyXYvalues parts;
      lm.MakeManifold(loop, chains, parts);
      step = "c5";
      for (const auto& part : parts) {
        double sx, sy;
        // The loop is divided into parts on both sides of the object's edges; the seed point sorts
        // out those that lie outside the object or in a hole.
        if (!lm.seedPoint(sx, sy, part)) continue;
        if (lm.inPolygon(sx, sy, xy)) results.push_back(part);
      }
      // An island becomes a further ring of the first result whose outer ring contains it. The
      // break keeps it from being added to a second one.
      for (const auto& island : islands) {
        xyrec m = firstSegmentMiddle(island);
        for (auto& entry : results) {
          if (lm.inLoop(m.x, m.y, entry[0])) {
            entry.push_back(island);
            break;
          }
        }
      }
      step = "d";
      return clipCut;
    }
    step = "b";
    // Nothing crosses and the loop starts inside the outer ring, so the loop itself is the clipped
    // outline; the object's other rings that start within it are added as its holes.
    TpolyXyValues poly{loop};
    for (size_t k = 1; k < xy.size(); ++k)
      if (lm.inLoop(xy[k][0].x, xy[k][0].y, loop)) poly.push_back(xy[k]);
    results.push_back(std::move(poly));
    return clipAreaInside;
  } catch (const std::exception&) {
    errmsg(this, "clipToLoop: " + step);
    return clipNothing;
  }
}

// Clips to a polygon that may have holes; a polygon of one ring takes the simpler path through
// clipToLoop. Here inside means inPolygon, so a piece lying in a hole of poly is left out.
int32_t Tclipper::clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int32_t obType) {
  if (poly.size() == 1) return clipToLoop(poly[0], xy, obType);
  TlineMan& lm = theLineMan();
  results.clear();
  chains.clear();
  if (isPoint(obType)) return lm.inPolygon(xy[0][0].x, xy[0][0].y, poly) ? clipInside : clipOutside;
  if (obType != obLine && obType != obPolygon) return clipNothing;
  Extent pb = boundsOf(poly), ob = boundsOf(xy);
  TpolyDlist u;
  int32_t result;
  // Marks the rings or lines without crossings that lie inside as a whole. They join chains
  // further down, after the stitching, as they are already complete.
  std::vector<bool> inside(xy.size(), false);
  if (findCuts(pb.x1, pb.y1, pb.x2, pb.y2, ob.x1, ob.y1, ob.x2, ob.y2, xy, poly, u)) {
    for (size_t k = 0; k < xy.size(); ++k) {
      if (k < u.size() && !u[k].empty()) {
        TpolyXyValues pieces;
        lm.splitchain(xy[k], pieces, u[k]);
        for (const auto& piece : pieces) {
          xyrec m = firstSegmentMiddle(piece);
          if (lm.inPolygon(m.x, m.y, poly)) chains.push_back(piece);
        }
      } else {
        inside[k] = lm.inPolygon(xy[k][0].x, xy[k][0].y, poly);
      }
    }
    // Only ring pieces are joined; the pieces of a cut line must stay separate, because each
    // becomes a result of its own.
    if (obType == obPolygon) lm.StitchLines(chains);
    result = clipCut;
  } else if (outside) {
    return clipOutside;
  } else if (xy.size() > 1) {
    result = clipNothing;
    for (size_t k = 0; k < xy.size(); ++k)
      inside[k] = lm.inPolygon(xy[k][0].x, xy[k][0].y, poly);
  } else if (lm.inPolygon(xy[0][0].x, xy[0][0].y, poly)) {
    return clipInside;
  } else if (lm.inLoop(poly[0][0].x, poly[0][0].y, xy[0])) {
    results.push_back(poly);
    return clipAreaInside;
  } else {
    return clipOutside;
  }
  for (size_t k = 0; k < xy.size(); ++k)
    if (inside[k]) chains.push_back(xy[k]);
  if (obType == obLine) {
    // only a cut line set hands its lines out; with 0 the lines inside stay in chains
    if (result == clipCut)
      for (const auto& c : chains) results.push_back(TpolyXyValues{c});
    return result;
  }
  TpolyPolyXYvalues parts;
  lm.MakeManifold(poly, chains, parts);
  for (const auto& part : parts) {
    double sx, sy;
    if (!lm.seedPoint(sx, sy, part)) continue;
    // The parts come from the rings of both polygons, so a part belongs to the result only when
    // its seed point lies in both.
    if (lm.inPolygon(sx, sy, xy) && lm.inPolygon(sx, sy, poly)) results.push_back(part);
  }
  return clipCut;
}

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t marginPx, double minx,
                       double miny, double maxx, double maxy) {
  double vx1, vy1, vx2, vy2;
  view.bounds(vx1, vy1, vx2, vy2);
  // Turns the pixel margin into world units, to match the view's bounds. With 10 pixels and an
  // mp() of 0.5 the box grows by 5 on every side.
  const double grow = marginPx * view.mp();
  vx1 -= grow, vy1 -= grow, vx2 += grow, vy2 += grow;
  if (minx > maxx) {
    Extent b = boundsOf(xy);
    minx = b.x1, miny = b.y1, maxx = b.x2, maxy = b.y2;
  }
  if (!Ttrig::BoxesIntersect(vx1, vy1, vx2, vy2, minx, miny, maxx, maxy)) return clipOutside;
  if (view.rotation == 0) return clipToBox(vx1, vy1, vx2, vy2, xy, obType, {minx, miny}, {maxx, maxy});
  // A rotated view is not an upright rectangle in world coordinates, but it is one on the screen.
  // The object is therefore clipped there, against the pixel box, and the margin is used in pixels
  // without conversion.
  TpolyXyValues screen(xy.size());
  for (size_t k = 0; k < xy.size(); ++k) view.screenXYd(xy[k], screen[k]);
  const TRect& b = view.box;
  int32_t result = clipToBox(b.left - marginPx, b.top - marginPx, b.right + marginPx, b.bottom + marginPx, screen, obType);
  // These are the two codes for which the clip has put shapes into results; their points are in
  // screen coordinates and are turned back to world coordinates in place.
  if (result == clipAreaInside || result == clipCut) {
    for (auto& poly : results)
      for (auto& line : poly)
        for (auto& p : line) {
          double x, y;
          view.worldXY(x, y, p.x, p.y);
          p = xyrec{x, y};
        }
  }
  return result;
}

// Clips the cutter to the polygon as a line (type 2), then uses the pieces that lie inside as
// dividers. Codes other than clipCut and clipInside are passed on as they come.
int32_t Tclipper::cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter) {
  TlineMan& lm = theLineMan();
  int32_t result = clipToPolygon(poly, TpolyXyValues{cutter}, 2);
  if (result == clipCut) {
    // The dividers are copied out first, because results is cleared below and filled with the
    // parts.
    TpolyXyValues dividers;
    for (const auto& r : results)
      for (const auto& line : r) dividers.push_back(line);
    TpolyPolyXYvalues parts;
    lm.MakeManifold(poly, dividers, parts);
    results.clear();
    for (auto& part : parts) {
      // a part with no seed point (no ring of 4 points or more, so no area) is dropped: it has
      // no point to test against the polygon
      double sx, sy;
      if (lm.seedPoint(sx, sy, part) && lm.inPolygon(sx, sy, poly)) results.push_back(std::move(part));
    }
    return clipCut;
  }
  if (result == clipInside) {
    // A cutter wholly inside divides the polygon only if it is closed: then results gets the
    // polygon with a new hole, followed by the cut-out ring as a polygon of its own.
    if (!lm.closed(cutter)) return clipNotCrossed;
    results.clear();
    Txyvalues hole = cutter, ring = cutter;
    // Gives the two copies opposite directions, the hole a negative area and the ring a positive
    // one. A cutter with area -12 serves as the hole unchanged, and its reversed copy, with +12,
    // is the ring.
    if (lm.area(cutter) >= 0) std::reverse(hole.begin(), hole.end());
    else std::reverse(ring.begin(), ring.end());
    TpolyXyValues withHole = poly;
    withHole.push_back(hole);
    results.push_back(std::move(withHole));
    results.push_back(TpolyXyValues{ring});
    return clipInside;
  }
  return result;
}

int32_t Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter) {
  Extent b = boundsOf(line);
  return cutLine(line, cutter, b.x1, b.y1, b.x2, b.y2);
}

// The box x1 .. y2 is that of the line. Unlike a clip, this keeps the pieces on both sides of the
// cutter, one result per piece in the order splitchain gives them; without a crossing results
// stays empty.
int32_t Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter, double x1, double y1, double x2, double y2) {
  results.clear();
  Extent c = boundsOf(cutter);
  Tdlist u;
  if (!findCuts(c.x1, c.y1, c.x2, c.y2, x1, y1, x2, y2, line, cutter, u)) return clipOutside;
  TpolyXyValues pieces;
  theLineMan().splitchain(line, pieces, u);
  for (auto& piece : pieces) results.push_back(TpolyXyValues{std::move(piece)});
  return clipCut;
}

namespace {

// The ring turned to start (and end) at the position vertex + u; false when that cannot be
// done. The start is set exactly to p.
bool startRingAt(Txyvalues& ring, int32_t vertex, double u, const xyrec& p) {
  TlineMan& lm = theLineMan();
  if (vertex == 0 && u == 0) {
    ring.front() = p;
    ring.back() = p;
    return true;
  }
  Txyvalues tail;
  if (u == 0) {
    if (vertex <= 0 || vertex >= static_cast<int32_t>(ring.size()) - 1) return false;
    lm.splitChain(ring, tail, vertex);
  } else if (!lm.splitChain(ring, tail, vertex, u)) {
    return false;
  }
  // ring: start .. p, tail: p .. end (= start); the tail goes in front
  lm.prePend(ring, tail, false);
  // The point found on the ring may differ slightly from p, so both ends are set to p itself; the
  // chain then meets the ring without a gap.
  ring.front() = p;
  ring.back() = p;
  return true;
}

// the ring from p at its start cut at the position of q into the part up to q and the rest
bool splitRingAt(const Txyvalues& ring, const xyrec& q, Txyvalues& first, Txyvalues& rest) {
  TlineMan& lm = theLineMan();
  int32_t vertex;
  double u;
  if (!lm.PointOnLine(q.x, q.y, ring, vertex, u)) return false;
  first = ring;
  // At u = 0 the vertex must lie between the ends: a q at the start of the ring would leave one
  // part without length, so it counts as no cut.
  bool cut = u == 0 ? (vertex > 0 && vertex < static_cast<int32_t>(ring.size()) - 1)
                    : (vertex < static_cast<int32_t>(ring.size()) - 1);
  if (!cut) return false;
  if (u == 0)
    lm.splitChain(first, rest, vertex);
  else if (!lm.splitChain(first, rest, vertex, u))
    return false;
  first.back() = q;
  rest.front() = q;
  return true;
}

}  // namespace

// Take the square (0,0) (4,0) (4,4) (0,4) (0,0) and a chain from (2,0) to (2,4). Turned to start
// at (2,0), the ring splits at (2,4) into the side through (4,0) and (4,4) and the side through
// (0,4) and (0,0). The reversed chain closes the first side and the chain itself leads into the
// second. The chain must not be empty.
bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& chain) {
  TlineMan& lm = theLineMan();
  const xyrec p = chain.front(), q = chain.back();
  int32_t vp, vq;
  double up, uq;
  if (!lm.PointOnLine(p.x, p.y, loop, vp, up) || !lm.PointOnLine(q.x, q.y, loop, vq, uq)) return false;
  Txyvalues ring = loop;
  if (!startRingAt(ring, vp, up, p)) return false;
  Txyvalues first, rest;
  // Turning the ring renumbers its vertices, so vq and uq no longer hold and q is looked up again.
  if (!splitRingAt(ring, q, first, rest)) return false;
  Tutil lists;
  Txyvalues left = first;
  lists.append(left, chain, true);
  Txyvalues right = chain;
  lists.append(right, rest);
  // The members are set only now, after every step that can return false.
  a = std::move(left);
  b = std::move(right);
  x1 = p.x, y1 = p.y, x2 = q.x, y2 = q.y;
  return true;
}

TCutPoly::TCutPoly() : cl(std::make_unique<TCutLoop>()) {}

TCutPoly::~TCutPoly() = default;

// If both ends lie on one ring, that ring is split in two; if they lie on different rings, the
// chain joins these into one. Since results is cleared first, it is empty whenever this returns
// false.
bool TCutPoly::cut(const TpolyXyValues& poly, const Txyvalues& chain) {
  results.clear();
  TlineMan& lm = theLineMan();
  if (poly.size() == 1) {
    if (!cl->cut(poly[0], chain)) return false;
    results.push_back(TpolyXyValues{cl->a});
    results.push_back(TpolyXyValues{cl->b});
    return true;
  }
  const xyrec p = chain.front(), q = chain.back();
  int32_t ringP = -1, ringQ = -1, vertex;
  double u;
  // For each end the first ring that holds it is taken, and the search stops once both are found.
  for (size_t i = 0; i < poly.size() && (ringP < 0 || ringQ < 0); ++i) {
    if (ringP < 0 && lm.PointOnLine(p.x, p.y, poly[i], vertex, u)) ringP = static_cast<int32_t>(i);
    if (ringQ < 0 && lm.PointOnLine(q.x, q.y, poly[i], vertex, u)) ringQ = static_cast<int32_t>(i);
  }
  if (ringP < 0 || ringQ < 0) return false;
  TpolyXyValues loops;
  if (ringP == ringQ) {
    if (!cl->cut(poly[ringP], chain)) return false;
    loops.push_back(cl->a);
    loops.push_back(cl->b);
  } else {
    // both rings turned to start at the chain's ends, then joined along the chain
    Txyvalues r1 = poly[ringP], r2 = poly[ringQ];
    int32_t v1, v2;
    double w1, w2;
    if (!lm.PointOnLine(p.x, p.y, r1, v1, w1) || !startRingAt(r1, v1, w1, p)) return false;
    if (!lm.PointOnLine(q.x, q.y, r2, v2, w2) || !startRingAt(r2, v2, w2, q)) return false;
    Tutil lists;
    Txyvalues joined;
    // The ring of larger size leads and the other is inserted into it. The joined path runs round
    // the first ring, along the chain, round the second and back along the chain, so it closes
    // where it began. When r2 leads, the path starts at q and so takes the chain reversed first.
    // Sizes are compared without sign because rings may run in opposite directions.
    if (std::fabs(lm.area(r1)) >= std::fabs(lm.area(r2))) {
      joined = r1;
      lists.append(joined, chain);
      lists.append(joined, r2);
      lists.append(joined, chain, true);
    } else {
      joined = r2;
      lists.append(joined, chain, true);
      lists.append(joined, r1);
      lists.append(joined, chain);
    }
    loops.push_back(joined);
  }
  // The untouched rings go along too: after a split, a hole may belong to either of the new loops,
  // so the grouping into polygons is done afresh over all of them.
  for (size_t i = 0; i < poly.size(); ++i)
    if (static_cast<int32_t>(i) != ringP && static_cast<int32_t>(i) != ringQ) loops.push_back(poly[i]);
  lm.ParentPolys(loops, results, true);
  return true;
}
