// Hit tests of an object list: by point (with edges and vertices found for snapping), and
// by box, circle, line and polygon. Every test rejects objects by their boxes first.
#include "geometry/r_Geom.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_trig.h"
#include "vector/r_Dra.h"

#include <algorithm>

// Finds the objects of a list that a point, box, circle, line or polygon touches. The point tests
// run through doHit, which also leaves the kinds of hit in hittest and a polygon around the point
// in polyIn. The area tests share areaHit and differ only in the exact test they hand to it.
// Except where the caller passes a hit list, both paths refill fhits, so results must be read
// before the next test. hitPolyOuterLoop stands apart and changes none of these. Type filters are
// sets of codes from 0 to 255, and codes outside that range are dropped.
bSet makeSet(std::initializer_list<int> codes) {
  bSet s;
  for (int c : codes)
    if (c >= 0 && c < 256) s.set(static_cast<size_t>(c));
  return s;
}

bSet defaultHitTypes() { return makeSet({obPoint, obLine, obPolygon, obText}); }

namespace {
// The range is checked first, so a negative code answers false instead of turning into a huge
// index.
bool inSet(const bSet& set, int32_t code) { return code >= 0 && code < 256 && set.test(static_cast<size_t>(code)); }
}  // namespace

// Adds at most one hit for an object, in list order and not by distance. The result tells whether
// the list holds a hit: a point inside a polygon with withInside false sets polyIn but adds
// nothing, so the answer can still be false.
bool TgobArray::doHit(ThitList& hitlist, bool withInside, double x, double y, double snap, bool justOne,
                      const bSet& obTypes) {
  hitlist.clear();
  hittest = 0;
  polyIn = -1;
  TlineMan& lm = theLineMan();
  // Set before PointOnLine is called, and left set on return.
  lm.snaptocorners = true;
  const double sx1 = x - snap, sy1 = y - snap, sx2 = x + snap, sy2 = y + snap;
  for (int i = 0; i < getcount(); ++i) {
    Tgob* g = slot(i);
    if (!g || g->state == gsHidden || !inSet(obTypes, g->fobtype)) continue;
    // Tested before each further candidate, so the first object hit ends the search even when a
    // later one lies nearer.
    if (justOne && hitlist.getcount() > 0) break;
    if (!Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, sx1, sy1, sx2, sy2)) continue;
    // A text with a single vertex is handled as a point; one with more is tested along its line
    // below.
    bool pointLike = g->fobtype == obPoint || (g->fobtype == obText && !g->xy.empty() && g->xy[0].size() == 1);
    // Overlap with the snap box is enough here, with no test of distance. With snap 2, a point 1.5
    // away in both x and y is a hit although it lies about 2.12 away.
    if (pointLike) {
      Thitrec& h = hitlist.getitem(hitlist.add());
      h.obType = g->fobtype;
      h.index = i;
      h.uid = static_cast<int32_t>(g->uid);
      h.vertex = 0;
      h.u = 0;
      h.hittype = hittest_point | hittest_vertex;
      if (!g->xy.empty() && !g->xy[0].empty()) {
        h.x = g->xy[0][0].x;
        h.y = g->xy[0][0].y;
      }
      hittest |= h.hittype;
      continue;
    }
    bool partHit = false;
    for (size_t loop = 0; loop < g->xy.size() && !partHit; ++loop) {
      const Txyvalues& part = g->xy[loop];
      int32_t vertex = 0;
      double u = 0;
      if (!lm.PointOnLine(x, y, snap, part, vertex, u)) continue;
      partHit = true;
      bool isText = g->fobtype == obText;
      // partHit is already true, so leaving here ends the search of this text without a hit,
      // unless the point is at a vertex or fHjustify is 32.
      if (isText && !(u == 0 || g->fHjustify == 32)) break;
      Thitrec& h = hitlist.getitem(hitlist.add());
      h.vertex = vertex;
      h.u = u;
      h.loop = static_cast<int32_t>(loop);
      h.index = i;
      h.uid = static_cast<int32_t>(g->uid);
      h.obType = g->fobtype;
      h.x = lm.xc();
      h.y = lm.yc();
      // A u of 0 means that a vertex was met: the hit then takes the exact coordinates of the
      // vertex in place of the position found on the line.
      if (u != 0) {
        h.hittype = hittest_line;
      } else {
        h.hittype = hittest_line | hittest_vertex;
        h.x = part[static_cast<size_t>(vertex)].x;
        h.y = part[static_cast<size_t>(vertex)].y;
        if (vertex == 0) {
          h.hittype |= hittest_start;
          hitlist.isAnEnd = true;
        }
        // In a part of 5 vertices, vertex 4 is the finish. A part with one vertex is both start
        // and finish. Polygon loops get these marks too, as the type is not asked.
        if (vertex == static_cast<int32_t>(part.size()) - 1) {
          h.hittype |= hittest_finish;
          hitlist.isAnEnd = true;
        }
      }
      if (isText) h.hittype |= hittest_text;
      hittest |= h.hittype;
    }
    // Asked only when no edge was within snap, so an edge hit comes before an inside hit and
    // polyIn stays unset for it.
    if (!partHit && g->fobtype == obPolygon && lm.inPolygon(x, y, g->xy)) {
      if (withInside) {
        Thitrec& h = hitlist.getitem(hitlist.add());
        h.obType = g->fobtype;
        h.index = i;
        h.uid = static_cast<int32_t>(g->uid);
        h.hittype = hittest_inside;
        hittest |= hittest_inside;
      }
      // Where polygons overlap, a later one replaces an earlier one, so the last one reached in
      // the list remains.
      polyIn = i;
    }
  }
  // Each hit points back to the list it came from, and that pointer holds only while this list
  // exists.
  for (int k = 0; k < hitlist.getcount(); ++k) hitlist.getitem(k).tag = this;
  return hitlist.getcount() > 0;
}

bool TgobArray::hit(double x, double y, double snap, const bSet& obTypes) {
  return doHit(*fhits, true, x, y, snap, false, obTypes);
}

// Returns the index of the first object hit, or -1. A polygon that merely surrounds the point
// counts as well.
int TgobArray::hitOne(double x, double y, double snap) {
  if (!doHit(*fhits, true, x, y, snap, true, defaultHitTypes())) return -1;
  return fhits->getitem(0).index;
}

// With a snap of 0 a polygon counts when the point is inside it or on its edge.
int TgobArray::hitPoly(double x, double y) {
  if (!doHit(*fhits, true, x, y, 0, true, makeSet({obPolygon}))) return -1;
  return fhits->getitem(0).index;
}

// Being inside a polygon is not a hit here, but polyIn still tells of it.
bool TgobArray::hitEdge(double x, double y, double snap) {
  return doHit(*fhits, false, x, y, snap, false, makeSet({obLine, obPolygon}));
}

bool TgobArray::hitEdge(double x, double y, double snap, bool justOne) {
  return doHit(*fhits, false, x, y, snap, justOne, makeSet({obPoint, obLine, obPolygon}));
}

// Leaves the hits in fhits alone, although hittest and polyIn are still overwritten.
bool TgobArray::hitEdge(ThitList& hitlist, double x, double y, double snap) {
  return doHit(hitlist, false, x, y, snap, false, makeSet({obLine, obPolygon}));
}

bool TgobArray::hitEdge(ThitList& hitlist, double x, double y, double snap, const bSet& obTypes) {
  return doHit(hitlist, false, x, y, snap, false, obTypes);
}

// Looks at the first loop only, so a point in a hole counts as inside. Hidden polygons are not
// passed over, and the first match in list order is returned.
int TgobArray::hitPolyOuterLoop(double x, double y) {
  TlineMan& lm = theLineMan();
  for (int i = 0; i < getcount(); ++i) {
    Tgob* g = getItem(i);
    if (!g || g->fobtype != obPolygon || g->xy.empty()) continue;
    if (Ttrig::inBox(x, y, g->x1, g->y1, g->x2, g->y2) && lm.inLoop(x, y, g->xy[0])) return i;
  }
  return -1;
}

// The common walk of the area tests: box rejection, then the toolkit's test of the parts.
template <class Test>
bool TgobArray::areaHit(const bSet& obTypes, double bx1, double by1, double bx2, double by2, bool refreshBounds,
                        Test test) {
  fhits->clear();
  for (int i = 0; i < getcount(); ++i) {
    Tgob* g = getItem(i);
    if (!g || g->state == gsHidden || !inSet(obTypes, g->fobtype)) continue;
    // Must come before the box test, or an object could be rejected by an outdated box. Only
    // LineHit asks for it.
    if (refreshBounds) g->updateBounds();
    if (!Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, bx1, by1, bx2, by2)) continue;
    // The toolkit tests a text as a point, while the hit recorded below keeps the object's own
    // type.
    int32_t asType = g->fobtype == obText ? obPoint : g->fobtype;
    if (!test(*g, asType)) continue;
    Thitrec& h = fhits->getitem(fhits->add());
    h.index = i;
    h.obType = g->fobtype;
  }
  return fhits->getcount() > 0;
}

bool TgobArray::BoxHit(double bx1, double by1, double bx2, double by2, const bSet& obTypes) {
  // The corners may come in any order: an x pair of 10 and 2 becomes 2 and 10, as the box
  // comparison expects the lower value first.
  Ttrig::order(bx1, bx2);
  Ttrig::order(by1, by2);
  TlineMan& lm = theLineMan();
  return areaHit(obTypes, bx1, by1, bx2, by2, false, [&](Tgob& g, int32_t t) {
    return lm.BoxHit(g.xy, t, 0, 0, 0, 0, bx1, by1, bx2, by2);
  });
}

bool TgobArray::CircleHit(double x, double y, double radius, const bSet& obTypes) {
  TlineMan& lm = theLineMan();
  // The square around the circle only sorts out distant objects; one that touches just a corner of
  // it is left to CircleHit to decide.
  return areaHit(obTypes, x - radius, y - radius, x + radius, y + radius, false,
                 [&](Tgob& g, int32_t t) { return lm.CircleHit(g.xy, t, 0, 0, 0, 0, x, y, radius); });
}

bool TgobArray::LineHit(const Txyvalues& linexy, double snap, const bSet& obTypes) {
  TlineMan& lm = theLineMan();
  double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
  lm.bounds(lx1, ly1, lx2, ly2, linexy);
  // Without the margin, objects within snap of the line but outside its box would be lost. A level
  // line at y = 50 with snap 2 has to reach from 48 to 52.
  return areaHit(obTypes, lx1 - snap, ly1 - snap, lx2 + snap, ly2 + snap, true,
                 [&](Tgob& g, int32_t t) { return lm.LineHit(g.xy, t, 0, 0, 0, 0, linexy, snap); });
}

bool TgobArray::PolyHit(const TpolyXyValues& poly, const bSet& obTypes) {
  TlineMan& lm = theLineMan();
  double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  lm.bounds(px1, py1, px2, py2, poly);
  return areaHit(obTypes, px1, py1, px2, py2, false,
                 [&](Tgob& g, int32_t t) { return lm.PolyHit(g.xy, t, 0, 0, 0, 0, poly); });
}

bool TgobArray::PolyHit(const Txyvalues& poly, const bSet& obTypes) {
  // The single loop becomes a polygon of one part, so both forms give the same answer.
  return PolyHit(TpolyXyValues{poly}, obTypes);
}
