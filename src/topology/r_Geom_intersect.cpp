/*
 * Finds where segments and polylines cross and records the crossings as positions along both. The
 * segment test measures how far the ends of segment 1 lie from the line through segment 2, then
 * turns those distances into fractions along the two segments, plus flags that describe the latest
 * test. The polyline code feeds segment pairs through one shared tester and keeps the hits sorted
 * by position along A: the whole part is a vertex index, the fraction a place on the segment after
 * it.
 */
#include "topology/r_Geom_intersect.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"

#include <cmath>

namespace {
bool sameWithin(double a, double b, double snap) { return std::fabs(a - b) <= snap; }
bool atLeast(double a, double b, double snap) { return a > b || sameWithin(a, b, snap); }
bool atMost(double a, double b, double snap) { return a < b || sameWithin(a, b, snap); }
}  // namespace

// ---------------------------------------------------------------- two segments

bool TlinesIntersect::intersects() {
  fcongruent = fendtoend = fInSameLine = fOverLap = false;
  end1 = end2 = end3 = end4 = false;
  fx0 = fy0 = 0;
  double fa, fb, fxa, fya, fxb, fyb;
  bool side1, side2;
  double da = TlineMan::DistanceToInfiniteLine(x1, y1, x3, y3, x4, y4, fa, fxa, fya, side1);
  double db = TlineMan::DistanceToInfiniteLine(x2, y2, x3, y3, x4, y4, fb, fxb, fyb, side2);
  ua = fa;
  ub = fb;
  bool onA = sameWithin(da, 0, snap), onB = sameWithin(db, 0, snap);
  // Two ends on the same side cannot cross the line. An end within snap goes on regardless of
  // side, because it may still touch.
  if (side1 == side2 && !onA && !onB) return false;
  if (onA && onB) {
    // segment 1 lies on the line of segment 2
    fx0 = x1;
    fy0 = y1;
    fInSameLine = true;
    auto same = [this](double ax, double ay, double bx, double by) {
      return sameWithin(ax, bx, snap) && sameWithin(ay, by, snap);
    };
    if (same(x1, y1, x3, y3) && same(x2, y2, x4, y4)) {
      fcongruent = fendtoend = fOverLap = true;
      return true;
    }
    if (same(x1, y1, x4, y4) && same(x2, y2, x3, y3)) {
      fendtoend = fOverLap = true;
      return true;
    }
    // Projects the ends of segment 2 onto segment 1. With segment 1 from (0,0) to (10,0) and
    // segment 2 from (2,0) to (6,0), u3 is 20/100 = 0.2 and u4 is 0.6.
    double dx = x2 - x1, dy = y2 - y1;
    double len2 = dx * dx + dy * dy;
    if (len2 == 0) return false;
    u3 = ((x3 - x1) * dx + (y3 - y1) * dy) / len2;
    if (u3 <= 0 || u3 >= 1) return false;
    u4 = ((x4 - x1) * dx + (y4 - y1) * dy) / len2;
    if (u4 <= 0 || u4 >= 1) return false;
    // segment 2 strictly inside segment 1: an overlap, not a meeting
    fOverLap = true;
    return false;
  }
  // The crossing divides segment 1 in the ratio of the two distances: 1 and 3 give t = 0.25.
  double t = std::fabs(da) / (std::fabs(da) + std::fabs(db));
  // Until here ua and ub hold where the ends project onto segment 2, so ub has to be computed
  // before ua is overwritten. Projections 0.2 and 0.6 with t = 0.25 give ub = 0.3.
  ub = ua + (ub - ua) * t;
  ua = t;
  if (!(atLeast(ua, 0, snap) && atMost(ua, 1, snap) && atLeast(ub, 0, snap) && atMost(ub, 1, snap))) return false;
  // Fractions close to an end become exactly 0 or 1, which the == tests below rely on.
  if (sameWithin(ua, 0, snap)) ua = 0;
  if (sameWithin(ua, 1, snap)) ua = 1;
  if (sameWithin(ub, 0, snap)) ub = 0;
  if (sameWithin(ub, 1, snap)) ub = 1;
  end1 = ua == 0;
  end2 = ua == 1;
  end3 = ub == 0;
  end4 = ub == 1;
  fendtoend = end1 || end2 || end3 || end4;
  fx0 = x1 + (x2 - x1) * ua;
  fy0 = y1 + (y2 - y1) * ua;
  return true;
}

// Reads the flags and fractions left by the last intersects(), so call it only after an overlap
// was reported. For a contained segment 2 its own fractions fall outside 0 to 1: segment 1 from 0
// to 10 against 2 to 6 gives -0.5 and 2.
void TlinesIntersect::getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const {
  if (fcongruent) {
    u1a = 0, u1b = 1, u2a = 0, u2b = 1;
  } else if (fendtoend) {
    u1a = 0, u1b = 1, u2a = 1, u2b = 0;
  } else {
    u1a = u3;
    u1b = u4;
    double dx = x4 - x3, dy = y4 - y3;
    double len2 = dx * dx + dy * dy;
    // a segment 2 without length has no positions along it
    u2a = len2 == 0 ? 0 : ((x1 - x3) * dx + (y1 - y3) * dy) / len2;
    u2b = len2 == 0 ? 0 : ((x2 - x3) * dx + (y2 - y3) * dy) / len2;
  }
}

// ---------------------------------------------------------------- polylines

TpolyIntersect::TpolyIntersect() : li(std::make_unique<TlinesIntersect>()) {}

TpolyIntersect::~TpolyIntersect() = default;

void TpolyIntersect::record(double x, double y, int s, double px, double py, Exclusion e, size_t n) {
  // y counts vertices along B, so with 4 points the ends are exactly 0 and 3.
  if (e == Exclusion::ends && (y == 0 || y == static_cast<double>(n) - 1)) return;
  size_t at = 0;
  while (at < results.size() && results[at].x <= x) ++at;
  // The entry before the insertion point has the largest x not above the new one, so this single
  // comparison finds a duplicate. A crossing at vertex 3 of A turns up as 2 + 1 and again as 3 +
  // 0; the first is kept.
  if (at > 0 && results[at - 1].x == x) return;   // one crossing per position on A
  results.insert(results.begin() + at, xyzrec{x, y, static_cast<double>(s)});
  resultsXY.insert(resultsXY.begin() + std::min(at, resultsXY.size()), xyrec{px, py});
  size_t c = 0;
  while (c < cutB.size() && cutB[c] <= y) ++c;
  cutB.insert(cutB.begin() + c, y);
}

void TpolyIntersect::segmentTest(double x1, double y1, double x2, double y2, const Txyvalues& b, int v, int s,
                                 Exclusion e) {
  if (!keepResults) {
    results.clear();
    resultsXY.clear();
    cutB.clear();
  }
  // Tested after the clearing above, so a segment without length leaves no results from an earlier
  // call.
  if (x1 == x2 && y1 == y2) return;
  li->x1 = x1;
  li->y1 = y1;
  li->x2 = x2;
  li->y2 = y2;
  size_t n = b.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const xyrec& p = b[i];
    const xyrec& q = b[i + 1];
    if (!Ttrig::ExtentsIntersect(x1, y1, x2, y2, p.x, p.y, q.x, q.y, 0.1)) continue;
    li->x3 = p.x;
    li->y3 = p.y;
    li->x4 = q.x;
    li->y4 = q.y;
    if (!li->intersects()) continue;
    double U1 = li->U1(), U2 = li->U2();
    // excludeends drops hits near the ends of either tested segment, whereas e looks at the ends
    // of the whole of B. A fraction of 0.9995 is dropped, 0.998 stays.
    if (excludeends || U1 < 0 || U1 > 1 || U2 < 0 || U2 > 1) {
      if (U1 <= 0.0001 || U1 >= 0.999 || U2 <= 0.0001 || U2 >= 0.999) continue;
    }
    double vi = static_cast<double>(v), ii = static_cast<double>(i);
    // A shared segment is stored as its two end vertices. With v = 2 and i = 5, the same direction
    // gives 2 with 5 and 3 with 6; opposite directions give 2 with 6 and 3 with 5.
    if (li->overlaps()) {
      if (li->congruent()) {
        record(vi, ii, s, li->x0(), li->y0(), e, n);
        record(vi + 1, ii + 1, s, li->x0(), li->y0(), e, n);
      } else {
        record(vi, ii + 1, s, li->x0(), li->y0(), e, n);
        record(vi + 1, ii, s, li->x0(), li->y0(), e, n);
      }
    } else {
      record(vi + U1, ii + U2, s, li->x0(), li->y0(), e, n);
    }
  }
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool excludeEnds) {
  results.clear();
  cutB.clear();
  segmentTest(x1, y1, x2, y2, xy, 0, 0, excludeEnds ? Exclusion::ends : Exclusion::none);
  return !results.empty();
}

void TpolyIntersect::trimEnds(bool wasExcluding, size_t aCount) {
  // Results are sorted along A, so its end vertices can only be at the front and back. Removing
  // the back may empty the list, hence the second check.
  if (results.empty() || !wasExcluding) return;
  double eq = trig->equality;
  if (std::fabs(results.back().x - (static_cast<double>(aCount) - 1)) <= eq) results.pop_back();
  if (!results.empty() && std::fabs(results.front().x) <= eq) results.erase(results.begin());
}

bool TpolyIntersect::intersects(const Txyvalues& a, const TpolyXyValues& xy) {
  bool was = excludeends;
  // Excluding per segment would also lose crossings at the inner vertices of A. It is therefore
  // switched off during the loop, and trimEnds applies the caller's setting to the ends of the
  // whole polyline.
  excludeends = false;
  keepResults = true;
  results.clear();
  cutB.clear();
  for (size_t s = 0; s < xy.size(); ++s)
    for (size_t v = 0; v + 1 < a.size(); ++v)
      segmentTest(a[v].x, a[v].y, a[v + 1].x, a[v + 1].y, xy[s], static_cast<int>(v), static_cast<int>(s),
                  Exclusion::none);
  keepResults = false;
  trimEnds(was, a.size());
  excludeends = was;
  return !results.empty();
}

bool TpolyIntersect::intersects(const Txyvalues& a, const Txyvalues& b) {
  bool was = excludeends;
  excludeends = false;
  // Makes segmentTest add to the lists instead of clearing them for each segment of A.
  keepResults = true;
  results.clear();
  cutB.clear();
  resultsXY.clear();
  for (size_t v = 0; v + 1 < a.size(); ++v)
    segmentTest(a[v].x, a[v].y, a[v + 1].x, a[v + 1].y, b, static_cast<int>(v), 0, Exclusion::none);
  keepResults = false;
  trimEnds(was, a.size());
  excludeends = was;
  return !results.empty();
}
