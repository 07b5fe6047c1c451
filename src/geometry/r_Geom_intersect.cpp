/*
 * Tests two segments for a meeting and builds on that to find, store and apply the crossings of
 * whole polylines. A polyline test goes through segmentTest, which loads each segment pair into
 * the one shared li, asks it for a meeting and passes the positions to record. A position is the
 * segment index plus the fraction along it, so 2.25 is a quarter along segment 2. The calls that
 * break lines or insert vertices read results and cutB as the last test left them, so they must
 * follow that test before another one runs and before the lines change.
 */
#include "geometry/r_Geom_intersect.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxpairs.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>

namespace {
// The limit itself counts as equal, so with a snap of 0 only identical values pass.
bool sameWithin(double a, double b, double snap) { return std::fabs(a - b) <= snap; }
bool atLeast(double a, double b, double snap) { return a > b || sameWithin(a, b, snap); }
bool atMost(double a, double b, double snap) { return a < b || sameWithin(a, b, snap); }
}  // namespace

// ---------------------------------------------------------------- two segments

bool TlinesIntersect::intersects() {
  // The flags and the point are reset on every call because callers reuse one object for many
  // pairs, and the returns further down leave whatever was set by then.
  fcongruent = fendtoend = fInSameLine = fOverLap = false;
  // the end flags belong to this pair alone: a congruent or reversed pair (which sets none of
  // them) must not be read with the flags of the pair tested before it
  end1 = end2 = end3 = end4 = false;
  fx0 = fy0 = 0;
  double fa, fb, fxa, fya, fxb, fyb;
  bool side1, side2;
  // Both ends of segment 1 are measured against the endless line through segment 2. The distances
  // tell where segment 1 reaches that line, and fa and fb are the positions of the two feet along
  // segment 2.
  double da = TlineMan::DistanceToInfiniteLine(x1, y1, x3, y3, x4, y4, fa, fxa, fya, side1);
  double db = TlineMan::DistanceToInfiniteLine(x2, y2, x3, y3, x4, y4, fb, fxb, fyb, side2);
  ua = fa;
  ub = fb;
  bool onA = sameWithin(da, 0, snap), onB = sameWithin(db, 0, snap);
  // Two ends on the same side cannot cross the line, unless one of them is close enough to count
  // as lying on it.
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
    // The same stretch run in the opposite direction: fendtoend without fcongruent is how
    // getOverlap recognises it.
    if (same(x1, y1, x4, y4) && same(x2, y2, x3, y3)) {
      fendtoend = fOverLap = true;
      return true;
    }
    double dx = x2 - x1, dy = y2 - y1;
    double len2 = dx * dx + dy * dy;
    if (len2 == 0) return false;
    // The projections of points 3 and 4 are fractions of segment 1. With segment 1 from (0,0) to
    // (10,0) and segment 2 from (2,0) to (6,0), u3 is 0.2 and u4 is 0.6. The result is then false
    // with fOverLap set, so a caller interested in this case has to look at the flag as well.
    u3 = ((x3 - x1) * dx + (y3 - y1) * dy) / len2;
    if (u3 <= 0 || u3 >= 1) return false;
    u4 = ((x4 - x1) * dx + (y4 - y1) * dy) / len2;
    if (u4 <= 0 || u4 >= 1) return false;
    // segment 2 strictly inside segment 1: an overlap, not a meeting
    fOverLap = true;
    return false;
  }
  // The distances to the line shrink evenly along segment 1, so their ratio gives the crossing.
  // With da 1 and db 3, t is 0.25, and feet at 0.2 and 0.6 put ub at 0.2 + 0.4 * 0.25 = 0.3. The
  // sum is not zero here, since the case of both ends on the line has already returned.
  double t = std::fabs(da) / (std::fabs(da) + std::fabs(db));
  ub = ua + (ub - ua) * t;
  ua = t;
  // The tolerance is a distance: along each segment it is that distance as a part of the
  // segment's length, so a crossing on a long edge moves no further onto a vertex than on a
  // short one.
  const double len1 = std::hypot(x2 - x1, y2 - y1), len2 = std::hypot(x4 - x3, y4 - y3);
  const double tol1 = len1 > 0 ? snap / len1 : snap, tol2 = len2 > 0 ? snap / len2 : snap;
  if (!(atLeast(ua, 0, tol1) && atMost(ua, 1, tol1) && atLeast(ub, 0, tol2) && atMost(ub, 1, tol2))) return false;
  // Positions near an end become exactly 0 or 1. The end flags below compare with ==, and record
  // relies on whole numbers to recognise a vertex.
  if (sameWithin(ua, 0, tol1)) ua = 0;
  if (sameWithin(ua, 1, tol1)) ua = 1;
  if (sameWithin(ub, 0, tol2)) ub = 0;
  if (sameWithin(ub, 1, tol2)) ub = 1;
  end1 = ua == 0;
  end2 = ua == 1;
  end3 = ub == 0;
  end4 = ub == 1;
  // Outside the one-line case this is set when the crossing falls on an end of either segment, so
  // a T-shaped meeting sets it too.
  fendtoend = end1 || end2 || end3 || end4;
  fx0 = x1 + (x2 - x1) * ua;
  fy0 = y1 + (y2 - y1) * ua;
  return true;
}

void TlinesIntersect::getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const {
  // The congruent case has to come first, because it sets fendtoend as well and would otherwise be
  // read as a reversed pair.
  if (fcongruent) {
    u1a = 0, u1b = 1, u2a = 0, u2b = 1;
  } else if (fendtoend) {
    u1a = 0, u1b = 1, u2a = 1, u2b = 0;
  } else {
    // Segment 2 lies within segment 1 here, so the ends of segment 1 can fall outside 0 .. 1 on
    // segment 2. For segments from 0 to 10 and from 2 to 6 on one axis, u1a and u1b are 0.2 and
    // 0.6, while u2a and u2b are -0.5 and 2.
    u1a = u3;
    u1b = u4;
    double dx = x4 - x3, dy = y4 - y3;
    double len2 = dx * dx + dy * dy;
    // a segment 2 without length has no positions along it
    u2a = len2 == 0 ? 0 : ((x1 - x3) * dx + (y1 - y3) * dy) / len2;
    u2b = len2 == 0 ? 0 : ((x2 - x3) * dx + (y2 - y3) * dy) / len2;
  }
}

bool TlinesIntersect::TeeJunction() const {
  double u, xc, yc;
  // This limit is fixed and much finer than the default snap, so a pair that intersects() treats
  // as touching at an end need not pass here.
  const double near = 1e-7;
  return TlineMan::DistanceTo(x1, y1, x3, y3, x4, y4, u, xc, yc) < near ||
         TlineMan::DistanceTo(x2, y2, x3, y3, x4, y4, u, xc, yc) < near ||
         TlineMan::DistanceTo(x3, y3, x1, y1, x2, y2, u, xc, yc) < near ||
         TlineMan::DistanceTo(x4, y4, x1, y1, x2, y2, u, xc, yc) < near;
}

namespace {
// the foot (fx, fy) of point p on the segment s1-s2 when it falls within it (ends
// included), and its distance d from p
bool footOn(const xyrec& p, const xyrec& s1, const xyrec& s2, double& fx, double& fy, double& d) {
  const double x = p.x, y = p.y, sx1 = s1.x, sy1 = s1.y, sx2 = s2.x, sy2 = s2.y;
  double dx = sx2 - sx1, dy = sy2 - sy1;
  double len2 = dx * dx + dy * dy;
  if (len2 == 0) return false;
  double u = ((x - sx1) * dx + (y - sy1) * dy) / len2;
  // The foot is not clamped to the nearer end: a point beyond either end has no foot, and the
  // outputs stay as they were.
  if (u < 0 || u > 1) return false;
  fx = sx1 + u * dx;
  fy = sy1 + u * dy;
  d = Ttrig::getdistance(x, y, fx, fy);
  return true;
}
}  // namespace

double TlinesIntersect::Distance() {
  bool found = false;
  double best = 0;
  // Keeps the nearest candidate so far together with its two points. On a tie the earlier
  // candidate stays, so the order of the calls decides which points are reported.
  auto consider = [&](double d, double ax, double ay, double bx, double by) {
    if (found && !(d < best)) return;
    found = true;
    best = d;
    closestXa = ax, closestYa = ay, closestXb = bx, closestYb = by;
  };
  double fx, fy, d;
  // A foot on segment 1 is passed as the first point and a foot on segment 2 as the second, which
  // keeps the a and b results on their own segments.
  if (footOn({x3, y3}, {x1, y1}, {x2, y2}, fx, fy, d)) consider(d, fx, fy, x3, y3);
  if (footOn({x4, y4}, {x1, y1}, {x2, y2}, fx, fy, d)) consider(d, fx, fy, x4, y4);
  if (footOn({x1, y1}, {x3, y3}, {x4, y4}, fx, fy, d)) consider(d, x1, y1, fx, fy);
  if (footOn({x2, y2}, {x3, y3}, {x4, y4}, fx, fy, d)) consider(d, x2, y2, fx, fy);
  if (!found) {
    consider(Ttrig::getdistance(x1, y1, x3, y3), x1, y1, x3, y3);
    consider(Ttrig::getdistance(x2, y2, x3, y3), x2, y2, x3, y3);
    consider(Ttrig::getdistance(x1, y1, x4, y4), x1, y1, x4, y4);
    consider(Ttrig::getdistance(x2, y2, x4, y4), x2, y2, x4, y4);
  }
  return best;
}

double TlinesIntersect::angle1() {
  double pts[4] = {x1, y1, x2, y2};
  // The bearing is taken again as soon as a coordinate differs at all. The -99 test is still
  // needed for the first call, because the stored points start as zeros and could equal a segment
  // whose coordinates are all zero.
  if (fangleA == -99 || !std::equal(pts, pts + 4, angleAPoints)) {
    std::copy(pts, pts + 4, angleAPoints);
    fangleA = Ttrig::arcTan(x2 - x1, y2 - y1);
  }
  return fangleA;
}

double TlinesIntersect::angle2() {
  double pts[4] = {x3, y3, x4, y4};
  if (fAngleB == -99 || !std::equal(pts, pts + 4, angleBPoints)) {
    std::copy(pts, pts + 4, angleBPoints);
    fAngleB = Ttrig::arcTan(x4 - x3, y4 - y3);
  }
  return fAngleB;
}

// ---------------------------------------------------------------- polylines

TpolyIntersect::TpolyIntersect() : li(std::make_unique<TlinesIntersect>()) {}

TpolyIntersect::~TpolyIntersect() = default;

std::string TpolyIntersect::stepMarker() const {
  // The position is put into text only here, from the fields that record fills, and only when the
  // step is the recording one.
  if (err != "a9") return err;
  return "a9 " + Tos::DoubleToStrUK(3, recordX) + " " + Tos::DoubleToStrUK(3, recordY) + " " + std::to_string(recordSet);
}

void TpolyIntersect::record(double x, double y, int s, double px, double py, Exclusion e, size_t n) {
  // the step marker names the crossing being recorded, should a failure report it
  err = "a9";
  recordX = x;
  recordY = y;
  recordSet = s;
  // The exact comparison works because intersects() has already turned near-end positions into 0
  // or 1. On a line of 5 points the first vertex is 0 and the last is segment 3 plus 1, which is
  // 4.
  if (e == Exclusion::ends && (y == 0 || y == static_cast<double>(n) - 1)) return;
  // The list is kept ascending by x as it grows, so no sort is needed later, and an equal x would
  // sit directly before the insertion place.
  size_t at = 0;
  while (at < results.size() && results[at].x <= x) ++at;
  if (at > 0 && results[at - 1].x == x) return;   // one crossing per position on A
  results.insert(results.begin() + at, xyzrec{x, y, static_cast<double>(s)});
  // The place is capped at the size of resultsXY, so the iterator stays valid even if that list is
  // the shorter one.
  resultsXY.insert(resultsXY.begin() + std::min(at, resultsXY.size()), xyrec{px, py});
  // cutB is ordered by the position on B alone, so its index does not match that of results.
  // Crossings (0.5, 3.2) and (1.5, 1.1) leave cutB as 1.1, 3.2.
  size_t c = 0;
  while (c < cutB.size() && cutB[c] <= y) ++c;
  cutB.insert(cutB.begin() + c, y);
}

void TpolyIntersect::segmentTest(const xyrec& p1, const xyrec& p2, const Txyvalues& b, int v, int s, Exclusion e, int k,
                                 const std::vector<int32_t>* candidates) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  err = "a1";
  // A single test starts from empty lists. The calls that run through several segments or lines
  // set keepResults first, so that each round adds to the crossings of the one before.
  if (!keepResults) {
    results.clear();
    resultsXY.clear();
    cutB.clear();
  }
  // A probe without length meets nothing. The test stands after the clearing, so crossings of an
  // earlier single test do not survive it.
  if (x1 == x2 && y1 == y2) return;
  li->x1 = x1;
  li->y1 = y1;
  li->x2 = x2;
  li->y2 = y2;
  const size_t n = b.size();
  // with a segment excluded, it and its neighbours are skipped; on a closed line the last
  // segment is the neighbour of segment 0
  int skipLow = -2, skipHigh = -2, skipWrap = -2;
  if (e == Exclusion::segment) {
    skipLow = k - 1;
    skipHigh = k + 1;
    if (k == 0 && n >= 2 && theLineMan().closed(b)) skipWrap = static_cast<int>(n) - 2;
  }
  err = "a2";
  // The count is unsigned, so an empty line needs its own case: 0 - 1 would wrap to a huge number
  // of segments.
  const size_t tests = candidates ? candidates->size() : (n > 0 ? n - 1 : 0);
  for (size_t c = 0; c < tests; ++c) {
    const size_t i = candidates ? static_cast<size_t>((*candidates)[c]) : c;
    int ii = static_cast<int>(i);
    if (e == Exclusion::segment && ((ii >= skipLow && ii <= skipHigh) || ii == skipWrap)) continue;
    const xyrec& p = b[i];
    const xyrec& q = b[i + 1];
    // Pairs whose boxes lie apart are dropped before the costlier test. lineTest and doSelfCuts
    // use the same 0.1 when they choose their pairs.
    if (!Ttrig::ExtentsIntersect(x1, y1, x2, y2, p.x, p.y, q.x, q.y, 0.1)) continue;
    li->x3 = p.x;
    li->y3 = p.y;
    li->x4 = q.x;
    li->y4 = q.y;
    bool found;
    try {
      found = li->intersects();
    } catch (const std::exception&) {
      // A failing pair counts as not meeting and is reported, and the remaining segments are still
      // tested.
      found = false;
      std::ostringstream msg;
      msg << "TPolyIntersects: ouch\n" << st(x1) << "\n" << st(y1) << "\n" << st(x2) << "\n" << st(y2) << "\n" << i
          << "\n0";
      yo(msg.str());
    }
    if (!found) continue;
    double U1 = li->U1(), U2 = li->U2();
    // A position outside 0 .. 1 satisfies one of the inner limits, so such a meeting is dropped
    // even when excludeends is off.
    if (excludeends || U1 < 0 || U1 > 1 || U2 < 0 || U2 > 1) {
      if (U1 <= 0.0001 || U1 >= 0.999 || U2 <= 0.0001 || U2 >= 0.999) continue;
    }
    double vi = static_cast<double>(v), di = static_cast<double>(i);
    // A shared segment is recorded as its two end vertices. If segment 2 of A matches segment 5 of
    // B, the entries are (2, 5) and (3, 6), or (2, 6) and (3, 5) when B runs the other way.
    if (li->overlaps()) {
      if (li->congruent()) {
        record(vi, di, s, li->x0(), li->y0(), e, n);
        record(vi + 1, di + 1, s, li->x0(), li->y0(), e, n);
      } else {
        record(vi, di + 1, s, li->x0(), li->y0(), e, n);
        record(vi + 1, di, s, li->x0(), li->y0(), e, n);
      }
    } else {
      record(vi + U1, di + U2, s, li->x0(), li->y0(), e, n);
    }
  }
  err = "a11";
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy, bool excludeEnds) {
  results.clear();
  cutB.clear();
  // The probe is segment 0 of its own, so the x of each result is simply the fraction along it.
  segmentTest({x1, y1}, {x2, y2}, xy, 0, 0, excludeEnds ? Exclusion::ends : Exclusion::none);
  return !results.empty();
}

void TpolyIntersect::trimEnds(bool wasExcluding, size_t aCount) {
  if (results.empty() || !wasExcluding) return;
  double eq = trig->equality;
  // Results ascend by x, so only the last and the first entry need a look. With 4 points in A, the
  // last vertex is at position 3.
  if (std::fabs(results.back().x - (static_cast<double>(aCount) - 1)) <= eq) results.pop_back();
  err = "d";
  if (!results.empty() && std::fabs(results.front().x) <= eq) results.erase(results.begin());
}

void TpolyIntersect::lineTest(const Txyvalues& a, const Txyvalues& b, int s) {
  const size_t na = a.size() > 0 ? a.size() - 1 : 0, nb = b.size() > 0 ? b.size() - 1 : 0;
  // Short pairs are tested in full: 63 by 64 segments take this way, while 64 by 64 reach the
  // limit and go through the boxes.
  if (na * nb < 4096) {
    for (size_t v = 0; v < na; ++v)
      segmentTest(a[v], a[v + 1], b, static_cast<int>(v), s, Exclusion::none);
    return;
  }
  // the same tests, limited beforehand to the segments of b whose boxes come near
  auto boxes = [](const Txyvalues& l) {
    // The size minus one is good only for a line with points. The limit above guarantees that,
    // since a line without segments makes the product 0.
    std::vector<TsweepBox> out(l.size() - 1);
    for (size_t i = 0; i + 1 < l.size(); ++i)
      out[i] = TsweepBox{std::min(l[i].x, l[i + 1].x), std::min(l[i].y, l[i + 1].y), std::max(l[i].x, l[i + 1].x),
                         std::max(l[i].y, l[i + 1].y)};
    return out;
  };
  // near has one list per segment of a, so near[v] belongs to segment v. Its margin must not be
  // smaller than the one in segmentTest, or pairs accepted there would never be offered.
  const auto near = boxMatches(boxes(a), boxes(b), 0.1);
  for (size_t v = 0; v < na; ++v)
    segmentTest(a[v], a[v + 1], b, static_cast<int>(v), s, Exclusion::none, -1, &near[v]);
}

bool TpolyIntersect::intersects(const Txyvalues& a, const TpolyXyValues& xy) {
  bool was = excludeends;
  // With excludeends left on, segmentTest would drop crossings near every inner vertex of a. It is
  // switched off for the run, trimEnds then removes only those at the ends of the whole line, and
  // the caller's setting is put back.
  excludeends = false;
  keepResults = true;
  results.clear();
  cutB.clear();
  for (size_t s = 0; s < xy.size(); ++s) lineTest(a, xy[s], static_cast<int>(s));
  keepResults = false;
  trimEnds(was, a.size());
  excludeends = was;
  return !results.empty();
}

bool TpolyIntersect::intersects(const Txyvalues& a, const Txyvalues& b) {
  bool was = excludeends;
  // Tells the handler whether all segments had been tested. A failure after that point still
  // reports the crossings found, while an earlier one returns false.
  bool counted = false;
  try {
    err = "a";
    excludeends = false;
    keepResults = true;
    results.clear();
    cutB.clear();
    resultsXY.clear();
    lineTest(a, b, 0);
    err = "b";
    counted = true;
    keepResults = false;
    err = results.empty() || !was ? "c0" : "c";
    trimEnds(was, a.size());
    err = "e";
  } catch (const std::exception&) {
    // keepResults must not stay on after a failure, or the next single test would add to these
    // crossings.
    keepResults = false;
    log("TpolyIntersect.intersects " + stepMarker());
    excludeends = was;
    return counted && !results.empty();
  }
  excludeends = was;
  return !results.empty();
}

bool TpolyIntersect::intersects(int index, const Txyvalues& xy) {
  results.clear();
  cutB.clear();
  // The bounds-checked access throws for an index that has no segment, so index may run up to the
  // point count less 2.
  segmentTest(xy.at(index), xy.at(index + 1), xy, 0, 0, Exclusion::segment, index);
  return !results.empty();
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy) {
  keepResults = true;
  results.clear();
  resultsXY.clear();
  cutB.clear();
  // Here excludeends keeps its effect on each meeting, as it is not switched off and no trimming
  // follows.
  for (size_t s = 0; s < xy.size(); ++s) segmentTest({x1, y1}, {x2, y2}, xy[s], 0, static_cast<int>(s), Exclusion::none);
  keepResults = false;
  return !results.empty();
}

void TpolyIntersect::getCut(const Txyvalues& b, int index, double& x, double& y) const {
  // The index counts along B in cutB, not in results, and one out of range throws.
  theLineMan().getCut(b, cutB.at(index), x, y);
}

void TpolyIntersect::breakLine(const Txyvalues& a, TpolyXyValues& xy) const {
  if (results.empty()) return;
  Tdlist u;
  for (const auto& r : results) u.push_back(r.x);
  theLineMan().splitchain(a, xy, u);
}

void TpolyIntersect::breakLineB(const Txyvalues& b, TpolyXyValues& xy) const {
  if (results.empty()) return;
  Tdlist u;
  // Results are ordered along A, so their positions on B can come in any order and are sorted
  // before the cut. Each y is taken whatever its z, so this suits a test against one line, not a
  // set.
  for (const auto& r : results) u.push_back(r.y);
  std::sort(u.begin(), u.end());
  theLineMan().splitchain(b, xy, u);
}

void TpolyIntersect::insertresults(Txyvalues& a, Txyvalues& b) {
  if (results.empty()) return;
  std::string step = "a";
  try {
    TlineMan& lm = theLineMan();
    Tutil lists;
    const double eq = trig->equality;
    if (!a.empty()) {
      step = "b";
      // the points are taken from the line as it came, before any vertex goes in: with two
      // crossings on one segment, the earlier one read on the line after the later one went in
      // would land on the shortened segment, off the crossing
      const Txyvalues original = a;
      // Going from the last crossing to the first keeps the segment indexes of those still to come
      // valid, since each insertion moves only what lies behind it. A crossing on an existing
      // vertex has no fraction and adds nothing.
      for (size_t k = results.size(); k-- > 0;) {
        double x = results[k].x;
        double whole = std::trunc(x);
        if (x - whole > eq) {
          double px, py;
          lm.getCut(original, x, px, py);
          lists.insert(a, static_cast<int>(whole), px, py);
        }
      }
    }
    step = "c";
    insertresults(b);
    step = "f";
  } catch (const std::exception&) {
    errmsg(std::string(className()) + " insertResults: " + step);
  }
}

void TpolyIntersect::insertresults(Txyvalues& b) {
  if (results.empty()) return;
  std::string step = "d";
  try {
    TlineMan& lm = theLineMan();
    Tutil lists;
    const double eq = trig->equality;
    Tdlist u = cutB;
    std::sort(u.begin(), u.end());
    // The positions refer to b before any insertion, so all points are read from this copy while b
    // itself grows.
    const Txyvalues original = b;
    step = "e";
    for (size_t k = u.size(); k-- > 0;) {
      double y = u[k];
      double whole = std::trunc(y);
      if (y - whole > eq) {
        double px, py;
        lm.getCut(original, y, px, py);
        lists.insert(b, static_cast<int>(whole), px, py);
      }
    }
  } catch (const std::exception&) {
    errmsg(std::string(className()) + " insertResults: " + step);
  }
}

bool TpolyIntersect::polysIntersect(TpolyXyValues& linesA, TpolyXyValues& linesB, TpolyXyValues& xy) {
  TlineMan& lm = theLineMan();
  Tutil lists;
  bool any = false;
  // Counting down keeps appended pieces out of the running loop. New pieces of B are met by the
  // next line of A, while those of a cut line of A are not tested again.
  for (size_t i = linesA.size(); i-- > 0;) {
    Tdlist positions;
    for (size_t j = linesB.size(); j-- > 0;) {
      if (!intersects(linesA[i], linesB[j])) continue;
      any = true;
      TpolyXyValues pieces;
      breakLineB(linesB[j], pieces);
      if (!pieces.empty()) {
        linesB[j] = pieces[0];
        for (size_t p = 1; p < pieces.size(); ++p) linesB.push_back(pieces[p]);
      }
      // B is cut at once, but the positions on A are collected over all lines of B, because they
      // count along the uncut line.
      for (const auto& r : results) lists.addSorted(positions, r.x, true);
    }
    if (!positions.empty()) {
      TpolyXyValues pieces;
      lm.splitchain(linesA[i], pieces, positions);
      if (!pieces.empty()) {
        linesA[i] = pieces[0];
        for (size_t p = 1; p < pieces.size(); ++p) linesA.push_back(pieces[p]);
      }
    }
  }
  if (any) {
    xy.clear();
    for (const auto& l : linesA) xy.push_back(l);
    for (const auto& l : linesB) xy.push_back(l);
  }
  return any;
}

void TpolyIntersect::spaghetti(TpolyXyValues& xy, bool breakLines) {
  TlineMan& lm = theLineMan();
  // The boxes are taken once, before any vertex is added; added vertices lie on the lines, so the
  // pairs need not be chosen again.
  std::vector<TsweepBox> boxes(xy.size());
  for (size_t i = 0; i < xy.size(); ++i) lm.bounds(boxes[i].minx, boxes[i].miny, boxes[i].maxx, boxes[i].maxy, xy[i]);
  Txyvalues nodes;
  for (const auto& [i, j] : boxPairs(boxes, 0)) {
    if (!intersects(xy[i], xy[j])) continue;
    if (breakLines) {
      // The points must be read before insertresults, because the positions in cutB no longer fit
      // xy[j] once it has gained vertices.
      for (double y : cutB) {
        double px, py;
        lm.getCut(xy[j], y, px, py);
        nodes.push_back(xyrec{px, py});
      }
    }
    insertresults(xy[i], xy[j]);
  }
  if (!breakLines || nodes.empty()) return;
  // The search below uses the same order, x and then y, and would miss nodes if the two orders
  // differed.
  std::sort(nodes.begin(), nodes.end(), [](const xyrec& a, const xyrec& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto isNode = [&](const xyrec& p) {
    return std::binary_search(nodes.begin(), nodes.end(), p,
                              [](const xyrec& a, const xyrec& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  };
  TpolyXyValues out;
  for (const auto& line : xy) {
    Txyvalues piece;
    for (size_t k = 0; k < line.size(); ++k) {
      piece.push_back(line[k]);
      // a node ends one piece and starts the next: at the line's first or last vertex this
      // leaves a piece of that single point
      if (isNode(line[k])) {
        out.push_back(piece);
        piece.assign(1, line[k]);
      }
    }
    if (!piece.empty()) out.push_back(piece);
  }
  xy = std::move(out);
}

bool TpolyIntersect::selfCuts(const Txyvalues& xy) { return doSelfCuts(xy, nullptr); }

bool TpolyIntersect::selfCuts(const Txyvalues& xy, TpolyXyValues& lines) { return doSelfCuts(xy, &lines); }

bool TpolyIntersect::doSelfCuts(const Txyvalues& xy, TpolyXyValues* lines) {
  const size_t n = xy.size();
  // Two segments that are not neighbours need at least four points.
  if (n < 4) return false;
  resultsXY.clear();
  results.clear();
  cutB.clear();
  // segments i and j >= i + 2 whose boxes lie within 0.1 of each other, in the order of i, then j
  std::vector<TsweepBox> boxes(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    boxes[i] = TsweepBox{std::min(xy[i].x, xy[i + 1].x), std::min(xy[i].y, xy[i + 1].y),
                         std::max(xy[i].x, xy[i + 1].x), std::max(xy[i].y, xy[i + 1].y)};
  }
  Tdlist list;
  Tutil lists;
  for (const auto& [i, j] : boxPairs(boxes, 0.1)) {
    // Neighbouring segments share a vertex and would be found to meet at every corner.
    if (j < i + 2) continue;
    li->x1 = xy[i].x, li->y1 = xy[i].y, li->x2 = xy[i + 1].x, li->y2 = xy[i + 1].y;
    li->x3 = xy[j].x, li->y3 = xy[j].y, li->x4 = xy[j + 1].x, li->y4 = xy[j + 1].y;
    if (!li->intersects()) continue;
    // Drops a meeting at the very start of the line. On a closed ring the last segment ends where
    // segment 0 begins, which is no crossing.
    if (!(i + li->U1() > 0)) continue;
    // A crossing is passed twice, so both positions go into the list: segment 1 at 0.5 and segment
    // 4 at 0.25 give 1.5 and 4.25. resultsXY gets one point for the two, so it does not run
    // parallel to results.
    lists.addSorted(list, i + li->U1(), true);
    lists.addSorted(list, j + li->U2(), true);
    if (!lines) resultsXY.push_back(xyrec{li->x0(), li->y0()});
  }
  if (list.empty()) return false;
  if (lines) {
    // In this form only lines is filled, and results and resultsXY stay empty.
    theLineMan().splitchain(xy, *lines, list);
  } else {
    for (double p : list) results.push_back(xyzrec{p, p, 0});
  }
  return true;
}
