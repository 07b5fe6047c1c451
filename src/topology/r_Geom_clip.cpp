#include "topology/r_Geom_clip.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "topology/r_Geom_intersect.h"

#include <cmath>

Tclipper::Tclipper() : li(std::make_unique<TlinesIntersect>()), box(std::make_unique<Tbox>()) {}

Tclipper::~Tclipper() = default;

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

bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& chain) {
  if (loop.size() < 4 || chain.size() < 2) return false;
  TlineMan& lm = theLineMan();
  const xyrec p = chain.front(), q = chain.back();
  int32_t vp, vq;
  double up, uq;
  if (!lm.PointOnLine(p.x, p.y, loop, vp, up) || !lm.PointOnLine(q.x, q.y, loop, vq, uq)) return false;
  Txyvalues ring = loop;
  if (!startRingAt(ring, vp, up, p)) return false;
  Txyvalues first, rest;
  if (!splitRingAt(ring, q, first, rest)) return false;
  Tutil lists;
  Txyvalues left = first;
  lists.append(left, chain, true);
  Txyvalues right = chain;
  lists.append(right, rest);
  a = std::move(left);
  b = std::move(right);
  return true;
}

TCutPoly::TCutPoly() : cl(std::make_unique<TCutLoop>()) {}

TCutPoly::~TCutPoly() = default;

bool TCutPoly::cut(const TpolyXyValues& poly, const Txyvalues& chain) {
  results.clear();
  if (poly.empty() || chain.size() < 2) return false;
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
  for (size_t i = 0; i < poly.size(); ++i)
    if (static_cast<int32_t>(i) != ringP && static_cast<int32_t>(i) != ringQ) loops.push_back(poly[i]);
  // The holes nest into the parts; they do not become polygons of their own, so the parts
  // cover exactly the polygon that was cut.
  lm.ParentPolys(loops, results, false);
  return true;
}
