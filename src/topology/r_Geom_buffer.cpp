/*
 * Builds offset lines and buffer outlines at a signed distance from lines, rings and points. In
 * the round-cornered forms loadLoop turns the source into a chain of straight and arc links in q,
 * selfcuts collects in u the positions where the chain crosses itself, and makecut cuts it there
 * and moves the pieces that pass its tests to results. These steps share q, u and the distance v,
 * so v is set first and they run in that order. Further forms filter, merge and stitch the pieces,
 * while the bevelled offsets and the symbol walk do without the chain.
 */
#include "topology/r_Geom_buffer.h"

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_intersect.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"
#include "topology/r_Geom_links.h"
#include "topology/r_Geom_overlay.h"
#include "topology/r_Geom_tidy.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;

// consecutive equal points give segments without a direction; they are left out
Txyvalues withoutRepeats(const Txyvalues& xy) {
  Txyvalues out;
  out.reserve(xy.size());
  for (const auto& p : xy)
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  return out;
}

// Radians clockwise from the positive y axis: the x difference goes first, to match the sine for x
// and cosine for y in atBearing.
double bearing(const xyrec& p, const xyrec& q) { return Ttrig::arcTan(q.x - p.x, q.y - p.y); }

// A negative r gives the point on the opposite side, so a negative distance in ExecuteRightArea
// lands to the left of the line.
xyrec atBearing(double x, double y, double r, double b) { return xyrec{x + r * std::sin(b), y + r * std::cos(b)}; }

Txyvalues reversed(const Txyvalues& xy) { return Txyvalues(xy.rbegin(), xy.rend()); }
}  // namespace

TbufferLite::~TbufferLite() {
  results.clear();
  resultsi.clear();
}

// ---------------------------------------------------------------- the link chain

void TbufferLite::loadLoop(const Txyvalues& line, bool closed) {
  // Links are appended to q, so several lines can share one chain. A closed line must repeat its
  // first point at the end, because closing adds at most a corner arc and no segment.
  const Txyvalues xy = withoutRepeats(line);
  const size_t n = xy.size();
  double g0 = 0, gFirst = 0;
  // On the outer side of a turn, where turn and v differ in sign, the two offset segments part and
  // an arc about the source point joins them. On the inner side they overlap, and a straight
  // connector keeps the chain continuous; the surplus is left to the cutting and purging.
  auto corner = [&](const xyrec& at, double gPrev, double g, bool connector, double ox, double oy) {
    double turn = Ttrig::inPi(g - gPrev);
    if (turn / v < 0) {
      Tlink arc;
      arc.x1 = at.x;
      arc.y1 = at.y;
      if (v > 0) {
        // This arc runs anticlockwise, so g2 must not exceed g1. Going north and then west, gPrev
        // is 0 and g is 3 pi / 2: g1 becomes pi / 2 and g2 drops from 2 pi to 0, a quarter turn.
        arc.curve = 2;
        arc.g1 = Ttrig::in2pi(gPrev + pi / 2);
        arc.g2 = g + pi / 2;
        while (arc.g2 > arc.g1) arc.g2 -= 2 * pi;
      } else {
        // The mirror case, a right turn with the offset on the left: the arc runs clockwise and g2
        // is raised until it is not below g1.
        arc.curve = 1;
        arc.g1 = Ttrig::in2pi(gPrev - pi / 2);
        arc.g2 = g - pi / 2;
        while (arc.g2 < arc.g1) arc.g2 += 2 * pi;
      }
      q.push_back(arc);
    } else if (connector && !q.empty() && q.back().curve == 0 && q.back().g1 != g) {
      Tlink c;
      c.x1 = q.back().x2;
      c.y1 = q.back().y2;
      c.x2 = at.x + ox;
      c.y2 = at.y + oy;
      c.g1 = Ttrig::in2pi(Ttrig::arcTan(c.x2 - c.x1, c.y2 - c.y1));
      c.g2 = Ttrig::getdistance(c.x1, c.y1, c.x2, c.y2);
      q.push_back(c);
    }
  };
  double ox = 0, oy = 0;
  for (size_t s = 0; s + 1 < n; ++s) {
    double g = Ttrig::in2pi(bearing(xy[s], xy[s + 1]));
    // the offset: distance v at a right angle to the right of the segment
    ox = v * std::cos(g);
    oy = -v * std::sin(g);
    if (s > 0) corner(xy[s], g0, g, true, ox, oy);
    Tlink l;
    l.x1 = xy[s].x + ox;
    l.y1 = xy[s].y + oy;
    l.x2 = xy[s + 1].x + ox;
    l.y2 = xy[s + 1].y + oy;
    l.g1 = g;
    l.g2 = Ttrig::getdistance(xy[s].x, xy[s].y, xy[s + 1].x, xy[s + 1].y);
    // Flag 1 marks the first link of a line, so that selfcuts and getextract can tell one line of
    // a shared chain from the next.
    l.flags = s == 0 ? 1 : 0;
    q.push_back(l);
    if (s == 0) gFirst = g;
    g0 = g;
  }
  // a line needs a point: an empty one raises the list's index error here
  if (closed) {
    // No connector is asked for here, so at an inner closing corner the last offset segment's end
    // and the first one's start stay apart.
    corner(xy.at(0), g0, gFirst, false, 0, 0);
  } else {
    // An open line ends in a link of no length. pointAt answers with the start of the last link
    // for a position at or past the chain's end, which is then the true end point.
    Tlink end;
    end.x1 = end.x2 = xy.at(n - 1).x + ox;
    end.y1 = end.y2 = xy.at(n - 1).y + oy;
    end.g1 = g0;
    end.g2 = 0;
    q.push_back(end);
  }
  q.at(q.size() - 1).flags = 2;
}

xyrec TbufferLite::pointAt(double position) const {
  const size_t nl = q.size();
  // A position is a link number plus the fraction along that link: 3.25 is a quarter of the way
  // through link 3. It must not be negative, as the whole part becomes an unsigned index.
  double whole = std::trunc(position);
  size_t k = static_cast<size_t>(whole);
  double f = position - whole;
  if (k >= nl) {
    k = nl - 1;
    f = 0;
  }
  const Tlink& l = q.at(k);
  if (l.curve == 0) return xyrec{l.x1 + f * (l.x2 - l.x1), l.y1 + f * (l.y2 - l.y1)};
  // On an arc x1, y1 is the centre and g1, g2 are its first and last bearings; a straight link
  // holds its bearing and length there instead.
  return atBearing(l.x1, l.y1, std::fabs(v), l.g1 + f * (l.g2 - l.g1));
}

void TbufferLite::addArc(Txyvalues& line, const Tlink& l, double f1, double f2) const {
  // About one step for every 15 degrees, and at least two: a quarter turn taken whole gives 6
  // steps and so 7 points.
  int steps = static_cast<int>(std::nearbyint(std::fabs((l.g2 - l.g1) * (f2 - f1)) / (pi / 12)));
  if (steps < 2) steps = 2;
  for (int i = 0; i <= steps; ++i) {
    double f = f1 + (f2 - f1) * i / steps;
    xyrec p = atBearing(l.x1, l.y1, std::fabs(v), l.g1 + f * (l.g2 - l.g1));
    util->add(line, p.x, p.y);
  }
}

// Writes the chain from position s to position t, where s must not be above t. A stretch within
// one link is handled first; otherwise the rest of the starting link, the whole links between and
// the part of the last link before t follow in turn.
void TbufferLite::getextract(double s, double t, Txyvalues& line) const {
  line.clear();
  const size_t nl = q.size();
  const double links = static_cast<double>(nl);
  xyrec p = pointAt(s);
  util->add(line, p.x, p.y);
  double ks = std::trunc(s);
  double fs = s - ks;
  if (t < ks + 1) {
    size_t k = std::min(static_cast<size_t>(ks), nl - 1);
    if (q[k].curve != 0 && ks < links) addArc(line, q[k], fs, t - ks);
    p = pointAt(t);
    util->add(line, p.x, p.y);
    if (line.size() == 2) {
      // With a midpoint added, the purge in makecut, which samples halfway between the first two
      // points, looks a quarter of the way along such a piece.
      xyrec m{(line[0].x + line[1].x) / 2, (line[0].y + line[1].y) / 2};
      line.insert(line.begin() + 1, m);
    }
    return;
  }
  size_t kStart = static_cast<size_t>(ks);
  if (kStart < nl && q[kStart].curve != 0) addArc(line, q[kStart], fs, 1);
  double kt = std::trunc(t);
  for (size_t k = kStart + 1; static_cast<double>(k) < kt && k < nl; ++k) {
    const Tlink& l = q[k];
    if (l.curve == 0) {
      util->add(line, l.x1, l.y1);
      util->add(line, l.x2, l.y2);
    } else {
      addArc(line, l, 0, 1);
    }
  }
  // When t equals the number of links, no link stands at kt to take a part of.
  if (t < links) {
    const Tlink& l = q[static_cast<size_t>(kt)];
    double ft = t - kt;
    // If t falls exactly on the first link of another line, that link's start belongs to the next
    // piece and is left out.
    if (ft != 0 || (l.flags & 1) == 0) {
      if (l.curve != 0) {
        addArc(line, l, 0, ft);
      } else {
        util->add(line, l.x1, l.y1);
        p = pointAt(t);
        util->add(line, p.x, p.y);
      }
    }
  }
}

// ---------------------------------------------------------------- where the chain crosses itself

void TbufferLite::addCut(double position) {
  // The chain's two ends are no cuts, since makecut adds them itself. Written as a negated test,
  // it also drops a position that is not a number.
  if (!(position > 0 && position < static_cast<double>(q.size()))) return;
  util->addSorted(u, position, true);
}

// Tells whether a point on the arc's circle lies within its sweep, and how far along. The bearing
// from the centre is first shifted by whole turns to the side of g1 towards which the arc runs.
// For an arc from pi / 2 down to 0, a point at bearing pi / 4 gives the fraction 0.5.
bool TbufferLite::curvecut(const Tlink& arc, double x, double y, double& fraction) const {
  cutStep = "curvecut";
  double b = Ttrig::arcTan(x - arc.x1, y - arc.y1);
  if (arc.curve == 1) {
    cutStep = "curvecut 1";
    while (b < arc.g1) b += 2 * pi;
    cutStep = "curvecut 1a";
    while (b > arc.g1 + 2 * pi) b -= 2 * pi;
  } else {
    cutStep = "curvecut 2";
    while (b > arc.g1) b -= 2 * pi;
    cutStep = "curvecut 2a";
    while (b < arc.g1 - 2 * pi) b += 2 * pi;
  }
  fraction = (b - arc.g1) / (arc.g2 - arc.g1);
  return fraction >= 0 && fraction <= 1;
}

// Link a must be the straight one and b the arc; selfcuts swaps its indices to keep to that.
void TbufferLite::lineCurve(int32_t a, int32_t b) {
  const char* step = "linecurve";
  double d = 0;
  try {
    const Tlink& s = q[a];
    const Tlink& c = q[b];
    double uc, xc, yc;
    step = "a1";
    d = TlineMan::DistanceToInfiniteLine(c.x1, c.y1, s.x1, s.y1, s.x2, s.y2, uc, xc, yc);
    double len = Ttrig::getdistance(s.x1, s.y1, s.x2, s.y2);
    const double r = std::fabs(v);
    // A line that merely touches the circle gives no cut, nor does the link of no length that ends
    // an open line.
    if (!(d < r) || len == 0) return;
    step = "a2";
    double h = std::sqrt(v * v - d * d);
    double f = Ttrig::getdistance(s.x1, s.y1, xc, yc);
    // The circle is met at h on either side of the foot of the perpendicular. As f has no sign, uc
    // tells whether the foot lies ahead of the start or behind it, where only h - f can fall on
    // the link. With length 10, radius 5, d 3 and the foot 4 along, h is 4 and the candidates are
    // 0 and 0.8.
    double candidates[2];
    int count = 0;
    if (uc > 0) candidates[count++] = (f - h) / len;
    candidates[count++] = uc >= 0 ? (f + h) / len : (h - f) / len;
    for (int k = 0; k < count; ++k) {
      double t = candidates[k];
      if (t < 0 || t > 1) continue;
      step = "a3";
      double px = s.x1 + t * (s.x2 - s.x1), py = s.y1 + t * (s.y2 - s.y1);
      double fraction;
      if (!curvecut(c, px, py, fraction)) continue;
      step = "a4";
      addCut(a + t);
      addCut(b + fraction);
    }
  } catch (const std::exception&) {
    // Caught here, a failure costs only this pair and selfcuts goes on with the next.
    yo(std::string("bufferLite ") + step + " " + Tos::DoubleToString(3, '.', d));
  }
}

void TbufferLite::curveCurve(int32_t a, int32_t b) {
  const Tlink& ca = q[a];
  const Tlink& cb = q[b];
  double D = Ttrig::getdistance(ca.x1, ca.y1, cb.x1, cb.y1);
  cutDistance = D;
  const double r = std::fabs(v);
  if (!(D > 0 && D < 2 * r)) return;
  // Both circles have radius r, so their common points lie h to either side of the midpoint
  // between the centres. For radius 5 and centres (0, 0) and (6, 0), h is 4 and the points are (3,
  // 4) and (3, -4).
  double h = std::sqrt(v * v - (D / 2) * (D / 2));
  double mx = (ca.x1 + cb.x1) / 2, my = (ca.y1 + cb.y1) / 2;
  double dx = (cb.x1 - ca.x1) * h / D, dy = (cb.y1 - ca.y1) * h / D;
  const xyrec points[2] = {{mx - dy, my + dx}, {mx + dy, my - dx}};
  for (const auto& p : points) {
    double fa, fb;
    if (curvecut(ca, p.x, p.y, fa) && curvecut(cb, p.x, p.y, fb)) {
      addCut(a + fa);
      addCut(b + fb);
    }
  }
}

bool TbufferLite::selfcuts() {
  u.clear();
  const int32_t nl = static_cast<int32_t>(q.size());
  // Fewer than three links hold no pair that are not neighbours; u stays empty and makecut takes
  // the chain whole.
  if (nl < 3) return false;
  const double e = trig->equality;
  // a failure ends the scan with the cuts found so far, and its box names the test it was in
  cutStep = "";
  try {
    for (int32_t p = 0; p <= nl - 3; ++p) {
      // A cut at the first link of a further line keeps a piece from running on from one source
      // line into another.
      if (p > 0 && (q[p].flags & 1) != 0) addCut(p);
      // neighbours are never tested against each other
      for (int32_t i = p + 2; i < nl; ++i) {
        const Tlink& a = q[p];
        const Tlink& b = q[i];
        if (a.curve == 0 && b.curve == 0) {
          cutStep = "lineline";
          double ax = a.x2 - a.x1, ay = a.y2 - a.y1, bx = b.x2 - b.x1, by = b.y2 - b.y1;
          double denom = ax * by - ay * bx;
          // Parallel links are skipped, overlapping ones included, and so is a link of no length.
          if (denom == 0 || !std::isfinite(denom)) continue;
          double cx = b.x1 - a.x1, cy = b.y1 - a.y1;
          double t = (cx * by - cy * bx) / denom;
          double w = (cx * ay - cy * ax) / denom;
          // The tolerance e keeps a crossing at a link's very end from being lost to rounding.
          // When link 2 and link 6 halve each other, t and w are both 0.5 and the cuts are 2.5 and
          // 6.5.
          if (t < -e || t > 1 + e || w < -e || w > 1 + e) continue;
          addCut(p + t);
          addCut(i + w);
        } else if (a.curve == 0) {
          cutStep = "linecurve";
          lineCurve(p, i);
        } else if (b.curve == 0) {
          cutStep = "linecurve";
          lineCurve(i, p);
        } else {
          cutStep = "curvecurve";
          curveCurve(p, i);
        }
      }
    }
  } catch (const std::exception&) {
    std::string marker = cutStep;
    if (marker == "curvecurve") marker += " " + Tos::DoubleToString(3, '.', cutDistance);
    yo(marker);
  }
  return !u.empty();
}

// ---------------------------------------------------------------- cutting and purging

void TbufferLite::makecut(const TpolyXyValues& source) {
  const size_t nl = q.size();
  TlineMan& lm = theLineMan();
  const double links = static_cast<double>(nl);
  // Without cuts the whole chain becomes one result, with no test of its area or nearness.
  if (u.empty()) {
    Txyvalues line;
    getextract(0, links, line);
    results.push_back(std::move(line));
    q.clear();
    return;
  }
  // Slightly less than the distance itself, so that rounding does not condemn points lying exactly
  // on the offset.
  const double near = std::fabs(v) * 0.9999999;
  // whether the point lies closer than near to the source lines
  auto tooNear = [&](double x, double y) {
    for (const auto& ring : source) {
      for (size_t k = 0; k + 1 < ring.size(); ++k) {
        const xyrec& a = ring[k];
        const xyrec& b = ring[k + 1];
        // A point outside the segment's box widened by near cannot be too near, which saves the
        // exact distance. The first segment of a ring is measured without this test.
        if (k > 0 && (x < std::min(a.x, b.x) - near || x > std::max(a.x, b.x) + near ||
                      y < std::min(a.y, b.y) - near || y > std::max(a.y, b.y) + near))
          continue;
        double f, xc, yc;
        if (TlineMan::DistanceTo(x, y, a.x, a.y, b.x, b.y, f, xc, yc) < near) return true;
      }
    }
    return false;
  };
  // Adding both ends gives one piece more than there are cuts: cuts at 1.5 and 4.2 in a chain of 6
  // links give 0 to 1.5, 1.5 to 4.2 and 4.2 to 6.
  Tdlist positions;
  positions.reserve(u.size() + 2);
  positions.push_back(0);
  positions.insert(positions.end(), u.begin(), u.end());
  positions.push_back(links);
  // Closed pieces below this area are small loops left by the cutting; at a distance of 10 the
  // limit is 1.
  const double smallArea = v * v / 100;
  Txyvalues piece;
  for (size_t k = 0; k + 1 < positions.size(); ++k) {
    try {
      getextract(positions[k], positions[k + 1], piece);
      if (piece.size() <= 1) continue;
      if (piece.front() == piece.back() && std::fabs(lm.area(piece)) < smallArea) continue;
      if (purge) {
        // Cuts lie at a piece's ends, so one sample decides for the whole piece. It is taken away
        // from the cut, where the distance is close to v on either side and would tell nothing.
        double mx = (piece[0].x + piece[1].x) / 2, my = (piece[0].y + piece[1].y) / 2;
        if (tooNear(mx, my)) continue;
      }
      results.push_back(piece);
    } catch (const std::exception&) {
      // a piece that cannot be tested is left out
    }
  }
  q.clear();
}

void TbufferLite::runLine(const Txyvalues& xy, bool closed) {
  q.clear();
  u.clear();
  loadLoop(xy, closed);
  // The return value is not needed: makecut sees from u whether there were cuts.
  selfcuts();
  makecut(TpolyXyValues{xy});
}

// ---------------------------------------------------------------- the forms

void TbufferLite::execute(const Txyvalues& xy, double dist, bool closed) {
  results.clear();
  v = dist;
  // Names the stage reached, for the message if something throws.
  std::string step = "xa";
  try {
    runLine(xy, closed);
    step = "xb";
    if (closed && !results.empty()) {
      // When the chain was cut, its first and last pieces may fail to meet, for instance at an
      // inner closing corner; the first point is then added to the last piece. A lone piece is
      // left as it is, because its end is compared with itself.
      const xyrec first = results.front().front();
      Txyvalues& last = results.back();
      step = "xe " + std::to_string(results.size()) + " " + std::to_string(last.size());
      if (!(last.back() == first) && !(last.back() == results.front().back())) last.push_back(first);
    }
    step = "xf";
  } catch (const std::exception&) {
    q.clear();
    yo(step);
  }
}

void TbufferLite::execute(const Tpoints& xy, double dist, bool closed) {
  Txyvalues d;
  d.reserve(xy.size());
  for (const auto& p : xy) d.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(p.y)});
  execute(d, dist, closed);
  // resultsi receives the rounded lines with at least two points, while results keeps the
  // unrounded ones.
  resultsi.clear();
  for (const auto& line : results) {
    Tpoints pts;
    for (const auto& p : line)
      util->add(pts, static_cast<int32_t>(std::nearbyint(p.x)), static_cast<int32_t>(std::nearbyint(p.y)));
    if (pts.size() > 1) resultsi.push_back(std::move(pts));
  }
}

void TbufferLite::execute(const TpolyXyValues& xy, double dist) {
  results.clear();
  // A lone point has no segment to take a direction from, so it gets a circle.
  if (xy.size() == 1 && xy[0].size() == 1) {
    execute(xy[0][0].x, xy[0][0].y, dist);
    return;
  }
  v = dist;
  try {
    q.clear();
    u.clear();
    TlineMan& lm = theLineMan();
    // All lines go into one chain, so crossings between different lines are cut too, and makecut
    // then measures each piece against all of them.
    for (const auto& line : xy) loadLoop(line, lm.closed(line));
    selfcuts();
    makecut(xy);
  } catch (const std::exception&) {
    q.clear();
    yo("xa");
  }
}

void TbufferLite::execute(double x, double y, double dist) {
  results.clear();
  Txyvalues ring;
  // 101 points at 3.6 degrees; the last, at 2 pi, comes back to the first.
  for (int i = 0; i <= 100; ++i) ring.push_back(atBearing(x, y, dist, i * pi / 50));
  results.push_back(std::move(ring));
}

void TbufferLite::executeTorus(const Txyvalues& xy, double dist) {
  // The negative distance gives the left side. Its pieces must be moved out before the second
  // call, which clears results; they end up ahead of the right side's.
  execute(xy, -dist, true);
  TpolyXyValues inner = std::move(results);
  execute(xy, dist, true);
  inner.insert(inner.end(), results.begin(), results.end());
  results = std::move(inner);
}

void TbufferLite::executeClosed(const Txyvalues& xy, double dist) {
  std::string step = "aa";
  try {
    results.clear();
    // The smallest ring is a triangle with its first point repeated, four points.
    if (xy.size() <= 3) return;
    execute(xy, dist, true);
    step = "bb " + std::to_string(results.size());
    TlineMan& lm = theLineMan();
    // The allowance is for arcs drawn as chords: halfway along a 15 degree step the chord is only
    // about 0.991 of the distance from the centre.
    const double near = 0.95 * dist;
    // Backwards, so that erasing an entry does not shift those still to be looked at.
    for (size_t k = results.size(); k-- > 0;) {
      double mx, my;
      lm.LineMidPoint(mx, my, results[k]);
      if (lm.DistanceLessThan(mx, my, xy, near)) results.erase(results.begin() + k);
    }
    lm.StitchLines(results);
  } catch (const std::exception&) {
    yo(step);
    results.clear();
  }
}

// Adds the pieces to results, cutting both sides wherever a new piece crosses one already there,
// so that StitchLines can later join them at the crossings.
void TbufferLite::mergeInto(const TpolyXyValues& pieces) {
  TlineMan& lm = theLineMan();
  // Within this method pi is the intersection finder and hides the constant of that name.
  TpolyIntersect& pi = *lm.polyIntersect;
  Tutil lists;
  for (const auto& a : pieces) {
    Tdlist positions;
    // Counting down from the size at the start leaves out the parts appended below: of a line cut
    // in three, the first part keeps slot j and the other two go to the end.
    for (size_t j = results.size(); j-- > 0;) {
      if (!pi.intersects(a, results[j])) continue;
      TpolyXyValues cut;
      pi.breakLineB(results[j], cut);
      if (cut.size() > 1) {
        results[j] = cut[0];
        for (size_t k = 1; k < cut.size(); ++k) results.push_back(cut[k]);
        // The crossings are gathered as positions along a, over all results it meets, so that a is
        // split just once afterwards.
        for (const auto& r : pi.results) lists.addSorted(positions, r.x, true);
      }
    }
    if (positions.empty()) {
      results.push_back(a);
    } else {
      TpolyXyValues cut;
      lm.splitchain(a, cut, positions);
      for (auto& c : cut) results.push_back(std::move(c));
    }
  }
}

// The full outline round a line: both sides are offset, the right one of the reversed line being
// the left, half circles are added at open ends, and everything is merged, purged and stitched. If
// that does not give closed rings only, the outline is rebuilt from faces.
void TbufferLite::ExecuteRoundEnded(const Txyvalues& line, double dist, bool checkForClosed) {
  results.clear();
  TlineMan& lm = theLineMan();
  const Txyvalues xy = withoutRepeats(line);
  if (xy.size() == 1) {
    Txyvalues ring;
    for (int i = 0; i <= 40; ++i) ring.push_back(atBearing(xy[0].x, xy[0].y, dist, i * pi / 20));
    results.push_back(std::move(ring));
    return;
  }
  const bool closed = checkForClosed && lm.closed(xy);
  execute(xy, dist, closed);
  TpolyXyValues a = std::move(results);
  execute(reversed(xy), dist, closed);
  mergeInto(a);
  if (!closed) {
    const size_t n = xy.size();
    auto semicircle = [&](const xyrec& end, const xyrec& before) {
      // From the left of the line's direction at this end, through straight ahead, to the right,
      // in 20 steps of 9 degrees. At an end reached going north it runs from west over north to
      // east.
      double start = bearing(before, end) - pi / 2;
      Txyvalues half;
      for (int i = 0; i <= 20; ++i) half.push_back(atBearing(end.x, end.y, dist, start + i * pi / 20));
      return half;
    };
    mergeInto(TpolyXyValues{semicircle(xy[0], xy[1])});
    mergeInto(TpolyXyValues{semicircle(xy[n - 1], xy[n - 2])});
  }
  // Where the buffer overlaps itself, pieces of one side run inside the other's reach: they
  // are no part of the outline, and left in they keep the rings from closing.
  const double near = 0.95 * std::fabs(dist);
  for (size_t k = results.size(); k-- > 0;) {
    double mx, my;
    lm.LineMidPoint(mx, my, results[k]);
    if (lm.DistanceLessThan(mx, my, xy, near)) results.erase(results.begin() + k);
  }
  lm.StitchLines(results);
  // A proper ring has at least four points and ends exactly on its first; a single result that
  // fails this sends the whole line to the slower way below.
  const bool allClosed = !results.empty() && std::all_of(results.begin(), results.end(), [](const Txyvalues& r) {
    return r.size() >= 4 && r.front() == r.back();
  });
  if (allClosed) return;
  // Where the offsets tangle past what their crossings resolve, the outline is made from the
  // rounded outline of each segment on its own: all of them made into one network, its faces
  // within the distance of the line taken, and the outline walked round them.
  std::vector<TpolyXyValues> stadiums;
  for (size_t k = 0; k + 1 < xy.size(); ++k) {
    // A half circle round each end of the segment, both clockwise: the first stops where the
    // second starts on the other side, so the long sides arise simply from joining the points.
    auto arc = [&](const xyrec& end, const xyrec& before, Txyvalues& ring) {
      double start = bearing(before, end) - pi / 2;
      for (int i = 0; i <= 20; ++i) ring.push_back(atBearing(end.x, end.y, dist, start + i * pi / 20));
    };
    Txyvalues ring;
    arc(xy[k + 1], xy[k], ring);
    arc(xy[k], xy[k + 1], ring);
    ring.push_back(ring.front());
    stadiums.push_back(TpolyXyValues{std::move(ring)});
  }
  TvertexTidy tidy;
  tidy.logging = false;
  std::vector<TpolyXyValues*> objects;
  for (auto& st : stadiums) objects.push_back(&st);
  tidy.tidyParts(objects);
  TpolyXyValues lines;
  tidy.SaveAsLines(lines);
  TlinksLite net;
  net.logging = false;
  net.MakeFromLines(lines);
  net.DeleteDangles();
  net.traceAllFaces(true);
  auto& faces = net.tracedFaces(0);
  std::vector<char> inside(faces.size(), 0);
  for (size_t f = 0; f < faces.size(); ++f) {
    double sx, sy;
    // No edge of the network passes through a face, so one inner point settles whether the face
    // belongs to the buffer.
    faces[f].seed(sx, sy);
    inside[f] = lm.DistanceLessThan(sx, sy, xy, std::fabs(dist));
  }
  std::vector<Txyvalues> outlines, holes;
  // A face number outside the list counts as not belonging to the buffer.
  walkFaceBoundaries(
      net, [&](int32_t face) { return face >= 0 && face < static_cast<int32_t>(inside.size()) && inside[face]; },
      outlines, holes);
  results.clear();
  // Outlines come first and holes after them, with nothing in results to mark where one group
  // ends.
  for (auto& r : outlines) results.push_back(std::move(r));
  for (auto& r : holes) results.push_back(std::move(r));
}

void TbufferLite::ExecuteRightLine(const Txyvalues& xy, double dist) {
  execute(xy, dist, false);
  theLineMan().StitchLines(results);
}

// The left of a line is the right of its reverse, so the result runs from the line's end to its
// start.
void TbufferLite::ExecuteLeftLine(const Txyvalues& xy, double dist) { ExecuteRightLine(reversed(xy), dist); }

void TbufferLite::ExecuteRightArea(const Txyvalues& line, double dist) {
  results.clear();
  const Txyvalues xy = withoutRepeats(line);
  const size_t n = xy.size();
  // the end segments' perpendiculars: a line of fewer than two points raises the list's index error
  xyrec startOffset = atBearing(xy.at(0).x, xy.at(0).y, dist, bearing(xy.at(0), xy.at(1)) + pi / 2);
  xyrec endOffset = atBearing(xy[n - 1].x, xy[n - 1].y, dist, bearing(xy[n - 2], xy[n - 1]) + pi / 2);
  execute(xy, dist, false);
  // The way back that closes the area: from the end's offset, along the source in reverse, to the
  // start's offset. For (0, 0) to (0, 10) at distance 2 it is (2, 10), (0, 10), (0, 0), (2, 0).
  Txyvalues back;
  back.push_back(endOffset);
  for (size_t k = n; k-- > 0;) util->add(back, xy[k].x, xy[k].y);
  util->add(back, startOffset.x, startOffset.y);
  results.push_back(std::move(back));
  theLineMan().StitchLines(results);
}

void TbufferLite::ExecuteLeftArea(const Txyvalues& xy, double dist) { ExecuteRightArea(reversed(xy), dist); }

// ---------------------------------------------------------------- bevelled offsets

void TbufferLite::simpleOffsets(const Txyvalues& xy, double w, bool backward, Txyvalues& out) const {
  // Appends the offset at distance w to the left of the direction of travel; with backward set the
  // line is walked from its last point, which gives the right side of the source in reverse order.
  TlineMan& lm = theLineMan();
  const size_t n = xy.size();
  bool first = true;
  double b0 = 0;
  for (size_t k = 0; k + 1 < n; ++k) {
    const xyrec& p = backward ? xy[n - 1 - k] : xy[k];
    const xyrec& q2 = backward ? xy[n - 2 - k] : xy[k + 1];
    double dx = q2.x - p.x, dy = q2.y - p.y;
    double len = Ttrig::getdistance(dx, dy);
    if (len == 0) continue;
    double b = Ttrig::arcTan(dx, dy);
    // to the left of the direction of travel
    double ox = -dy * w / len, oy = dx * w / len;
    xyrec P{p.x + ox, p.y + oy}, Q{q2.x + ox, q2.y + oy};
    // The turn from b0 is brought between about -pi and pi. The limits are a little off pi, so
    // that an exact reversal counts as -pi and takes the inner branch whatever the rounding.
    if (!first) {
      while (b <= b0 - 1.001 * pi) b += 2 * pi;
      while (b > b0 + 0.999 * pi) b -= 2 * pi;
      // No turn or a left turn is the inner side: the two offsets are trimmed to their crossing.
      // On a right turn P is added after the previous end, and the edge between them is the bevel.
      if (b - b0 <= 0) {
        // At distance 1, going north to (0, 10) and then west, the offsets x = -1 and y = 9 meet
        // at (-1, 9), which replaces (-1, 10). If they do not cross, the old end stays and the
        // line goes on straight to Q.
        if (out.size() >= 2 && lm.linesCross(out[out.size() - 2], out.back(), P, Q)) out.back() = xyrec{lm.fxc, lm.fyc};
      } else {
        out.push_back(P);
      }
    } else {
      out.push_back(P);
    }
    out.push_back(Q);
    b0 = b;
    first = false;
  }
}

void TbufferLite::executeSimpleLine(const Tpoints& xy, double dist) {
  resultsi.clear();
  Txyvalues d;
  for (const auto& p : xy) d.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(p.y)});
  Txyvalues ring;
  simpleOffsets(d, dist, false, ring);
  Txyvalues back;
  simpleOffsets(d, dist, true, back);
  ring.insert(ring.end(), back.begin(), back.end());
  // Closes the ring of both sides. A line without two different points has no offsets and raises
  // the index error here, which goes to the caller.
  ring.push_back(ring.at(0));
  Tpoints pts;
  for (const auto& p : ring)
    util->add(pts, static_cast<int32_t>(std::nearbyint(p.x)), static_cast<int32_t>(std::nearbyint(p.y)));
  resultsi.push_back(std::move(pts));
}

void TbufferLite::executeSimpleRightLine(const Txyvalues& xy, double dist) {
  results.clear();
  Txyvalues out;
  if (dist >= 0) {
    // The right side is found by walking backwards, then turned round so that the result runs in
    // the direction of the source.
    simpleOffsets(xy, dist, true, out);
    std::reverse(out.begin(), out.end());
  } else {
    simpleOffsets(xy, -dist, false, out);
  }
  results.push_back(std::move(out));
}

void TbufferLite::executeSimpleRightArea(const Txyvalues& xy, double dist) {
  results.clear();
  Txyvalues out;
  // The source is added against the direction of its offset, so that the two make a ring and do
  // not cross over at the ends.
  if (dist >= 0) {
    simpleOffsets(xy, dist, true, out);
    for (const auto& p : xy) out.push_back(p);
  } else {
    simpleOffsets(xy, -dist, false, out);
    for (size_t k = xy.size(); k-- > 0;) out.push_back(xy[k]);
  }
  out.push_back(out.at(0));
  results.push_back(std::move(out));
}

// ---------------------------------------------------------------- symbols along a line

void TbufferLite::symbolLine(const Txyvalues& xy, double step) {
  // The distance left over from one segment is carried into the next, so spacing runs on through
  // corners: with step 4 and segments of 10, symbols stand at 0, 4 and 8, then at 2 and 6. step
  // must be above zero, since d ends the loop only by growing past len.
  double remnant = 0;
  pendingcnt = 0;
  for (size_t k = 0; k + 1 < xy.size(); ++k) {
    double dx = xy[k + 1].x - xy[k].x, dy = xy[k + 1].y - xy[k].y;
    double len = Ttrig::getdistance(dx, dy);
    // Here y goes first, so this is the angle from the x axis, unlike the bearings used for the
    // buffers.
    pendingRot = Ttrig::arcTan(dy, dx);
    double d = remnant;
    // A segment of no length never enters this loop, so there is no division by zero and remnant
    // passes on unchanged.
    while (d < len) {
      pendingx = xy[k].x + dx * d / len;
      pendingy = xy[k].y + dy * d / len;
      // During the call pendingcnt is the number of the symbol, counted from 0; after the walk it
      // is their total.
      if (onSymbol) onSymbol(this);
      ++pendingcnt;
      d += step;
    }
    remnant = d - len;
  }
}

void TbufferLite::symbolLine(const Tpoints& xy, double step) {
  Txyvalues d;
  for (const auto& p : xy) d.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(p.y)});
  symbolLine(d, step);
}
