#include "raster/r_thickline.h"

#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_smallfill.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace thickline {

namespace {

constexpr double thickPi = 3.14159265358979323846;
// the length of a quarter circle's control arms, a radius long
constexpr double thickKappa = 0.5522847498;

struct P {
  double x, y;
  bool operator==(const P& o) const { return x == o.x && y == o.y; }
  bool operator!=(const P& o) const { return !(*this == o); }
};

// nearly equal, relative to the smaller: the stroker's test of points that meet
bool near(double a, double b) { return std::fabs(a - b) * 1000000000000. <= std::min(std::fabs(a), std::fabs(b)); }
bool nearZero(double d) { return std::fabs(d) <= 0.000000000001; }

// Answers that depend only on a direction or an angle, not on where the stroke lies or how
// wide it is, kept per thread: the strokes of one line at several widths (a shaded band) turn
// through the same directions, so most of their joins ask again what an earlier width asked.
// An answer is kept under the exact bits of the values it was worked out from, so a kept
// answer is the one working it out again would give.
template <int Bits>
class KeptAnswers {
public:
  // the answer kept for (a, b), or work(a, b) worked out and kept
  template <class Work>
  double of(double a, double b, Work&& work) {
    uint64_t ka, kb;
    std::memcpy(&ka, &a, sizeof ka);
    std::memcpy(&kb, &b, sizeof kb);
    // whole numbers keep their low bits clear: the bits are stirred before the slot is taken
    uint64_t h = ka ^ (kb * 0xC2B2AE3D27D4EB4Full) ^ (kb >> 31);
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    const size_t slot = static_cast<size_t>(h >> (64 - Bits));
    Slot& s = slots_[slot];
    if (s.held && s.a == ka && s.b == kb) return s.value;
    s.value = work(a, b);
    s.a = ka;
    s.b = kb;
    s.held = true;
    return s.value;
  }

private:
  struct Slot {
    uint64_t a = 0, b = 0;
    double value = 0;
    bool held = false;
  };
  Slot slots_[size_t{1} << Bits];
};

// the direction (dx, dy) in degrees counter-clockwise from the x axis, y upward, in [0, 360)
double workDirectionAngle(double dx, double dy) {
  const double theta = std::atan2(-dy, dx) * (180 / thickPi);
  const double t = theta < 0 ? theta + 360 : theta;
  return near(t, 360) ? 0 : t;
}

double directionAngle(double dx, double dy) {
  thread_local KeptAnswers<10> kept;
  return kept.of(dx, dy, workDirectionAngle);
}

struct Line {
  P a, b;
  double dx() const { return b.x - a.x; }
  double dy() const { return b.y - a.y; }
  double length() const { return std::hypot(dx(), dy()); }
  bool isNull() const { return near(a.x, b.x) && near(a.y, b.y); }
  // degrees counter-clockwise from the x axis, y upward, in [0, 360)
  double angle() const { return directionAngle(dx(), dy()); }
  double angleTo(const Line& l) const {
    if (isNull() || l.isNull()) return 0;
    const double delta = l.angle() - angle();
    const double d = delta < 0 ? delta + 360 : delta;
    return near(delta, 360) ? 0 : d;
  }
  // the angle from the x axis to the line, as angleTo from a line along the axis gives it
  // (whose own angle is -0)
  double fromAxis() const { return isNull() ? 0 : angle() + 0.0; }
  // a line from a at right angles, turned clockwise on the screen, len long
  Line normal(double len) const {
    Line n{a, P{a.x + dy(), a.y - dx()}};
    const double old = n.length();
    if (old > 0) n.b = P{n.a.x + len * (n.dx() / old), n.a.y + len * (n.dy() / old)};
    return n;
  }
  // 0 none (parallel), 1 crossing within both, 2 crossing beyond one of them
  int crossing(const Line& l) const {
    const P p{b.x - a.x, b.y - a.y}, q{l.a.x - l.b.x, l.a.y - l.b.y}, c{a.x - l.a.x, a.y - l.a.y};
    const double den = p.y * q.x - p.x * q.y;
    if (den == 0 || !std::isfinite(den)) return 0;
    const double r = 1 / den;
    const double na = (q.y * c.x - q.x * c.y) * r;
    if (na < 0 || na > 1) return 2;
    const double nb = (p.x * c.y - p.y * c.x) * r;
    if (nb < 0 || nb > 1) return 2;
    return 1;
  }
};

struct Cubic {
  double x1, y1, x2, y2, x3, y3, x4, y4;
  // the left part up to t, leaving this the right part
  void splitLeft(double t, Cubic& left) {
    left.x1 = x1;
    left.y1 = y1;
    left.x2 = x1 + t * (x2 - x1);
    left.y2 = y1 + t * (y2 - y1);
    left.x3 = x2 + t * (x3 - x2);
    left.y3 = y2 + t * (y3 - y2);
    x3 = x3 + t * (x4 - x3);
    y3 = y3 + t * (y4 - y3);
    x2 = left.x3 + t * (x3 - left.x3);
    y2 = left.y3 + t * (y3 - left.y3);
    left.x3 = left.x2 + t * (left.x3 - left.x2);
    left.y3 = left.y2 + t * (left.y3 - left.y2);
    left.x4 = x1 = left.x3 + t * (x2 - left.x3);
    left.y4 = y1 = left.y3 + t * (y2 - left.y3);
  }
  Cubic between(double t0, double t1) const {
    if (t0 == 0 && t1 == 1) return *this;
    Cubic c = *this, part{};
    c.splitLeft(t0, part);
    c.splitLeft((t1 - t0) / (1 - t0), part);
    return part;
  }
  // halves at t = 1/2
  void halves(Cubic& first, Cubic& second) const {
    const double ax = (x1 + x2) * .5, ay = (y1 + y2) * .5, bx = (x2 + x3) * .5, by = (y2 + y3) * .5;
    const double cx = (x3 + x4) * .5, cy = (y3 + y4) * .5;
    const double abx = (ax + bx) * .5, aby = (ay + by) * .5, bcx = (bx + cx) * .5, bcy = (by + cy) * .5;
    const double mx = (abx + bcx) * .5, my = (aby + bcy) * .5;
    const Cubic f{x1, y1, ax, ay, abx, aby, mx, my}, s{mx, my, bcx, bcy, cx, cy, x4, y4};
    first = f;
    second = s;
  }
};

// the Bernstein weights at t
void weights(double t, double& a, double& b, double& c, double& d) {
  const double m = 1. - t;
  b = m * m;
  c = t * t;
  d = c * t;
  a = b * m;
  b *= 3. * t;
  c *= 3. * m;
}

// the parameter of the prototype quarter arc from (1, 0) to (0, 1) at an angle in degrees
double workArcParameter(double angle) {
  if (nearZero(angle)) return 0;
  if (near(angle, 90)) return 1;
  const double radians = angle * (thickPi / 180);
  const double cosA = std::cos(radians), sinA = std::sin(radians);
  const double k = thickKappa;
  double tc = angle / 90;
  for (int i = 0; i < 2; ++i)
    tc -= ((((2 - 3 * k) * tc + 3 * (k - 1)) * tc) * tc + 1 - cosA) / (((6 - 9 * k) * tc + 6 * (k - 1)) * tc);
  double ts = tc;
  for (int i = 0; i < 2; ++i)
    ts -= ((((3 * k - 2) * ts - 6 * k + 3) * ts + 3 * k) * ts - sinA) / (((9 * k - 6) * ts + 12 * k - 6) * ts + 3 * k);
  return 0.5 * (tc + ts);
}

double arcParameter(double angle) {
  thread_local KeptAnswers<10> kept;
  return kept.of(angle, 0, [](double a, double) { return workArcParameter(a); });
}

// the point of the circle of centre (cx, cy), radius r at an angle, along the cubic quarters
P arcPoint(double left, double top, double w, double h, double angle) {
  const double w2 = w / 2, h2 = h / 2;
  const double theta = angle - 360 * static_cast<int>(std::floor(angle / 360));
  double t = theta / 90;
  const int quadrant = static_cast<int>(t);
  t -= quadrant;
  t = arcParameter(90 * t);
  if (quadrant & 1) t = 1 - t;
  double a, b, c, d;
  weights(t, a, b, c, d);
  P p{a + b + c * thickKappa, d + c + b * thickKappa};
  if (quadrant == 1 || quadrant == 2) p.x = -p.x;
  if (quadrant == 0 || quadrant == 1) p.y = -p.y;
  return P{left + w / 2 + w2 * p.x, top + h / 2 + h2 * p.y};
}

// The cubic pieces (three points each) of the arc of the ellipse in the box from startAngle
// through sweep degrees, built from its quarters; count 0 when there is none.
void arcCubics(double x, double y, double w, double h, double startAngle, double sweep, P* out, int& count) {
  count = 0;
  if (std::isnan(x) || std::isnan(y) || std::isnan(w) || std::isnan(h) || std::isnan(startAngle) || std::isnan(sweep))
    return;
  if (w == 0 && h == 0) return;
  const double w2 = w / 2, w2k = w2 * thickKappa, h2 = h / 2, h2k = h2 * thickKappa;
  const P pts[13] = {{x + w, y + h2},
                     {x + w, y + h2 + h2k}, {x + w2 + w2k, y + h}, {x + w2, y + h},
                     {x + w2 - w2k, y + h}, {x, y + h2 + h2k}, {x, y + h2},
                     {x, y + h2 - h2k}, {x + w2 - w2k, y}, {x + w2, y},
                     {x + w2 + w2k, y}, {x + w, y + h2 - h2k}, {x + w, y + h2}};
  if (sweep > 360) sweep = 360;
  else if (sweep < -360) sweep = -360;
  if (startAngle == 0.0) {
    if (sweep == 360.0) {
      for (int i = 11; i >= 0; --i) out[count++] = pts[i];
      return;
    }
    if (sweep == -360.0) {
      for (int i = 1; i <= 12; ++i) out[count++] = pts[i];
      return;
    }
  }
  int startSegment = static_cast<int>(std::floor(startAngle / 90));
  int endSegment = static_cast<int>(std::floor((startAngle + sweep) / 90));
  double startT = (startAngle - startSegment * 90) / 90;
  double endT = (startAngle + sweep - endSegment * 90) / 90;
  const int delta = sweep > 0 ? 1 : -1;
  if (delta < 0) {
    startT = 1 - startT;
    endT = 1 - endT;
  }
  if (nearZero(startT - 1.0)) {
    startT = 0;
    startSegment += delta;
  }
  if (nearZero(endT)) {
    endT = 1;
    endSegment -= delta;
  }
  startT = arcParameter(startT * 90);
  endT = arcParameter(endT * 90);
  const bool splitAtStart = !nearZero(startT);
  const bool splitAtEnd = !nearZero(endT - 1.0);
  const int end = endSegment + delta;
  if (startSegment == end) return;
  const P endPoint = arcPoint(x, y, w, h, startAngle + sweep);
  for (int i = startSegment; i != end; i += delta) {
    const int j = 3 * (3 - ((i % 4) + 4) % 4);
    Cubic b = delta > 0 ? Cubic{pts[j + 3].x, pts[j + 3].y, pts[j + 2].x, pts[j + 2].y, pts[j + 1].x, pts[j + 1].y, pts[j].x, pts[j].y}
                        : Cubic{pts[j].x, pts[j].y, pts[j + 1].x, pts[j + 1].y, pts[j + 2].x, pts[j + 2].y, pts[j + 3].x, pts[j + 3].y};
    if (startSegment == endSegment && near(startT, endT)) {
      count = 0;
      return;
    }
    if (i == startSegment) {
      if (i == endSegment && splitAtEnd) b = b.between(startT, endT);
      else if (splitAtStart) b = b.between(startT, 1);
    } else if (i == endSegment && splitAtEnd) {
      b = b.between(0, endT);
    }
    out[count++] = P{b.x2, b.y2};
    out[count++] = P{b.x3, b.y3};
    out[count++] = P{b.x4, b.y4};
  }
  out[count - 1] = endPoint;
}

// The stroker's walk: the outline as the outline mapper takes it in, curves flattened into
// straight pieces as they come.
class Stroker {
public:
  std::vector<P>& out;
  double width;
  P back1{0, 0}, back2{0, 0};

  Stroker(std::vector<P>& o, double w) : out(o), width(w) {}

  void moveTo(P p) {
    back2 = back1;
    back1 = p;
    out.clear();
    out.push_back(p);
  }
  void lineTo(P p) {
    back2 = back1;
    back1 = p;
    out.push_back(p);
  }
  void cubicTo(P c1, P c2, P e) {
    back2 = c2 == e ? c1 : c2;
    back1 = e;
    flatten(Cubic{out.back().x, out.back().y, c1.x, c1.y, c2.x, c2.y, e.x, e.y});
  }
  // the cubic in straight pieces, halved until its arms lie near enough to its chord
  void flatten(const Cubic& c) {
    constexpr double threshold = 0.25;
    Cubic stack[10];
    int levels[10];
    stack[0] = c;
    levels[0] = 9;
    int top = 0;
    while (top >= 0) {
      Cubic* b = &stack[top];
      const double y4y1 = b->y4 - b->y1, x4x1 = b->x4 - b->x1;
      double l = std::fabs(x4x1) + std::fabs(y4y1), d;
      if (l > 1.) {
        d = std::fabs(x4x1 * (b->y1 - b->y2) - y4y1 * (b->x1 - b->x2)) +
            std::fabs(x4x1 * (b->y1 - b->y3) - y4y1 * (b->x1 - b->x3));
      } else {
        d = std::fabs(b->x1 - b->x2) + std::fabs(b->y1 - b->y2) + std::fabs(b->x1 - b->x3) + std::fabs(b->y1 - b->y3);
        l = 1.;
      }
      if (d < threshold * l || levels[top] == 0) {
        out.push_back(P{b->x4, b->y4});
        --top;
      } else {
        Cubic first, second;
        b->halves(first, second);
        b[1] = first;
        b[0] = second;
        levels[top + 1] = --levels[top];
        ++top;
      }
    }
  }

  Line axisLine{P{0, 0}, P{0, 0}};
  double axisAngle = 0;

  // whether the line is longer than d, by its length as the stroker works it out where the
  // square of it is too close to call
  static bool longerThan(const Line& l, double d) {
    const double q = l.dx() * l.dx() + l.dy() * l.dy(), dd = d * d;
    if (q > dd * (1 + 1e-9)) return true;
    if (q < dd * (1 - 1e-9)) return false;
    return l.length() > d;
  }

  // whether the angle from the line across to the last piece is past a right angle: by more
  // than 0.01 degree (round joins) or by more than the stroker's fuzz (flat ones)
  static bool beyondRightAngle(const Line& across, const Line& prev, bool round) {
    const double sx = across.dx(), sy = across.dy(), px = prev.dx(), py = prev.dy();
    // the turn from the one to the other, counter-clockwise with y upward
    const double cross = -(sx * py - sy * px), dot = sx * px + sy * py;
    const double m = std::sqrt((sx * sx + sy * sy) * (px * px + py * py));
    const double eps = 1e-3 * m;
    if (m > 1e-6 && std::isfinite(m)) {
      if (cross < -eps) return true;                  // a turn the other way round: near 360
      if (dot < -eps) return true;                    // well past a right angle
      if (cross > eps && dot > eps) return false;     // well short of one
    }
    const double angle = across.angleTo(prev);
    return round ? angle > 90.01 : angle > 90 && !near(angle, 90);
  }

  enum Join { flat, round };
  void join(P focal, const Line& next, Join kind) {
    if (near(back1.x, next.a.x) && near(back1.y, next.a.y)) return;
    const Line prev{back2, back1};
    const int crossing = prev.crossing(next);
    const double offset = width / 2;
    // On the inside of a turn the outline cuts through the vertex; a round join does so only
    // when the next piece reaches beyond the half width. Whether the turn is an inside one is
    // the angle from the line across the gap to the last piece: past a right angle (by a
    // hundredth of a degree for a round join). The angle is worked out by the stroker's own
    // steps only where a plain test of signs is too close to call.
    bool inside;
    if (kind == flat) inside = crossing == 1 || beyondRightAngle(Line{prev.b, next.a}, prev, false);
    else inside = longerThan(next, offset) && (crossing == 1 || beyondRightAngle(Line{prev.b, next.a}, prev, true));
    if (inside) {
      lineTo(focal);
      lineTo(next.a);
      return;
    }
    if (kind == flat) {
      lineTo(next.a);
      return;
    }
    // the last piece's angle is most often the one worked out for it as the next piece
    const double l1 = prev.a == axisLine.a && prev.b == axisLine.b ? axisAngle : prev.fromAxis();
    const double l2 = next.fromAxis();
    axisLine = next;
    axisAngle = l2;
    const double sweep = std::fabs(l2 - l1);
    P cubics[15];
    int count = 0;
    arcCubics(focal.x - offset, focal.y - offset, offset * 2, offset * 2, l1 + 90, -sweep, cubics, count);
    for (int i = 0; i < count; i += 3) cubicTo(cubics[i], cubics[i + 1], cubics[i + 2]);
    lineTo(next.a);
  }

  // A round end from the last segment's end round to the next segment's start: two cubic
  // quarters of a circle about the end point, their arms as long as the stroker makes them.
  void roundCap(P focal, const Line& next) {
    if (near(back1.x, next.a.x) && near(back1.y, next.a.y)) return;
    const Line prev{back2, back1};
    const double arm = thickKappa * (width / 2);
    auto moved = [](const Line& l, double dx, double dy) { return Line{P{l.a.x + dx, l.a.y + dy}, P{l.b.x + dx, l.b.y + dy}}; };
    auto lengthened = [](Line l, double len) {
      const double old = l.length();
      if (old > 0) l.b = P{l.a.x + len * (l.dx() / old), l.a.y + len * (l.dy() / old)};
      return l;
    };
    // the first arm along the last segment, onward from its end
    Line l1 = prev;
    if (prev.dx() * next.dx() + prev.dy() * next.dy() > 0) l1 = Line{prev.b, prev.a};
    else l1 = moved(l1, l1.dx(), l1.dy());
    l1 = lengthened(l1, arm);
    // the second through the point straight out from the end, at right angles to the segment
    Line l2{focal, prev.b};
    l2 = moved(l2, -l2.dy(), l2.dx());
    l2 = lengthened(l2, arm);
    cubicTo(l1.b, l2.b, l2.a);
    l2 = Line{l2.a, P{l2.a.x - l2.dx(), l2.a.y - l2.dy()}};
    l1 = moved(l1, next.a.x - l1.a.x, next.a.y - l1.a.y);
    cubicTo(l2.b, l1.b, l1.a);
  }

  void cap(P focal, const Line& next, bool round) {
    if (round) roundCap(focal, next);
    else join(focal, next, flat);
  }

  // one side along the points, in order or reversed; its first offset line
  Line side(const P* pts, int count, bool reversed, bool capFirst, bool roundCaps) {
    const double offset = width / 2;
    auto at = [&](int i) { return reversed ? pts[count - 1 - i] : pts[i]; };
    P prev = at(0);
    bool first = true;
    Line start{P{0, 0}, P{0, 0}};
    for (int i = 1; i < count; ++i) {
      const P e = at(i);
      Line line{prev, e};
      if (line.a == line.b) continue;
      const Line n = line.normal(offset);
      line.a = P{line.a.x + n.dx(), line.a.y + n.dy()};
      line.b = P{line.b.x + n.dx(), line.b.y + n.dy()};
      if (first) {
        if (capFirst) cap(prev, line, roundCaps);
        else moveTo(line.a);
        start = line;
        first = false;
      } else {
        join(prev, line, round);
      }
      lineTo(line.b);
      prev = e;
    }
    return start;
  }
};

int64_t to64(double v) {
  const double f = v * 64;
  return f >= 0.0 ? static_cast<int64_t>(static_cast<int>(f + 0.5)) : static_cast<int64_t>(static_cast<int>(f - 0.5));
}

}  // namespace

namespace {

// One subpath stroked into the outline as a ring of its own. False when it closes on itself,
// unless it is held open (a polyline's, whose ends are capped even where they meet).
bool strokeSubpath(const std::vector<P>& points, double width, Outline& out, bool roundCaps = false,
                   bool heldOpen = false) {
  thread_local std::vector<P> path;
  path.clear();
  int distinct = 1;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i] != points[i - 1]) ++distinct;
  // a subpath of one point leaves nothing
  if (distinct < 2) return true;
  if (points.front() == points.back() && !heldOpen) return false;
  Stroker s(path, width);
  const int count = static_cast<int>(points.size());
  const Line start = s.side(points.data(), count, false, false, roundCaps);
  s.side(points.data(), count, true, true, roundCaps);
  if (!start.isNull()) s.cap(points.front(), start, roundCaps);
  // the ring closed back to its first corner
  if (path.back() != path.front()) path.push_back(path.front());
  for (const P& p : path) out.corners.push_back(Fixed{to64(p.x), to64(p.y)});
  out.ends.push_back(out.corners.size());
  return true;
}

// The dashes of the polyline as the painter's dashing cuts them, each a subpath stroked in
// turn: the pattern in pen widths (as the pen holds it) times the width, walked along the
// pieces from the first point, a dash running on over a vertex as one subpath.
bool strokeDashes(const std::vector<P>& pts, double width, const std::vector<int>& pattern, Outline& out, bool roundCaps) {
  double dashes[32];
  std::vector<double> inWidths;
  const double w = std::max(1.0, width);
  for (int d : pattern) inWidths.push_back(std::max(1, d) / w);
  if (inWidths.size() % 2) inWidths.push_back(inWidths.back());
  int dashCount = std::min(static_cast<int>(inWidths.size()), 32);
  double longest = 0, sum = 0;
  for (int i = 0; i < dashCount; ++i) {
    dashes[i] = std::max(inWidths[static_cast<size_t>(i)], 0.0) * width;
    sum += dashes[i];
    longest = std::max(longest, dashes[i]);
  }
  if (nearZero(sum)) return true;
  dashCount = dashCount & -2;
  int idash = 0;
  double pos = 0, doffset = 0, estart = 0;
  thread_local std::vector<P> sub;
  sub.clear();
  bool hasMoveTo = false;
  P moveToPos = pts[0];
  P prev = pts[0];
  for (size_t k = 1; k < pts.size(); ++k) {
    const P e = pts[k];
    const Line cline{prev, e};
    const double elen = cline.length();
    const double estop = estart + elen;
    bool done = pos >= estop;
    while (!done) {
      P p2;
      const bool hasOffset = doffset > 0;
      const bool evenDash = (idash & 1) == 0;
      const double dpos = pos + dashes[idash] - doffset - estart;
      if (dpos > elen) {
        doffset = dashes[idash] - (dpos - elen);
        pos = estop;
        done = true;
        p2 = cline.b;
      } else {
        const double t = dpos / elen;
        p2 = P{cline.a.x + (cline.b.x - cline.a.x) * t, cline.a.y + (cline.b.y - cline.a.y) * t};
        pos = dpos + estart;
        done = pos >= estop;
        if (++idash >= dashCount) idash = 0;
        doffset = 0;
      }
      if (evenDash) {
        // a dash carried on from the last piece goes on in the same subpath
        if (!hasOffset || !hasMoveTo) {
          if (sub.size() > 1 && !strokeSubpath(sub, width, out, roundCaps)) return false;
          sub.clear();
          sub.push_back(moveToPos);
          hasMoveTo = true;
        }
        sub.push_back(p2);
      }
      moveToPos = p2;
    }
    estart = estop;
    prev = e;
  }
  return sub.size() < 2 || strokeSubpath(sub, width, out, roundCaps);
}

}  // namespace

bool outline(const TPoint* pts, int count, int width, Outline& out, const std::vector<int>* dashes, const Ends& ends) {
  out.clear();
  if (count < 2 || width < 2) return false;
  thread_local std::vector<P> points;
  points.clear();
  for (int i = 0; i < count; ++i) points.push_back(P{static_cast<double>(pts[i].x), static_cast<double>(pts[i].y)});
  int distinct = 1;
  for (int i = 1; i < count; ++i)
    if (points[static_cast<size_t>(i)] != points[static_cast<size_t>(i - 1)]) ++distinct;
  // the last distinct point on the first makes a ring of it, joined all round (dashed or not)
  if (distinct < 2) return false;
  if (dashes && !dashes->empty())
    return points.front() != points.back() && strokeDashes(points, width, *dashes, out, ends.round);
  if (points.front() == points.back() && !ends.heldOpen) return false;
  return strokeSubpath(points, width, out, ends.round, ends.heldOpen);
}

// outline's work for a solid polyline with flat ends whose points need not be whole
bool outlineAt(const double* xy, int count, int width, Outline& out) {
  out.clear();
  if (count < 2 || width < 2) return false;
  thread_local std::vector<P> points;
  points.clear();
  for (int i = 0; i < count; ++i) points.push_back(P{xy[2 * i], xy[2 * i + 1]});
  int distinct = 1;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i] != points[i - 1]) ++distinct;
  if (distinct < 2 || points.front() == points.back()) return false;
  return strokeSubpath(points, width, out);
}

void addRingEdgesCut(const Fixed* ring, size_t count, std::vector<Edge>& out, const Picture* picture);
Edge* addRingEdgesInside(const Fixed* ring, size_t count, Edge* e);

namespace {

// a float to 16.16, held within the range the painter keeps it in
int64_t lineFixed(double v) {
  const double t = v * 65536.;
  if (t > static_cast<double>(INT32_MAX) * 65536.) return static_cast<int64_t>(INT32_MAX) * 65536;
  if (t < static_cast<double>(INT32_MIN) * 65536.) return static_cast<int64_t>(INT32_MIN) * 65536;
  return static_cast<int64_t>(t);
}

// a quotient, huge rather than infinite where the divisor is 0
double lineDivide(double x, double y) {
  if (y == 0) return x > 0 ? 1e20 : -1e20;
  return x / y;
}

// whether two values fall within the same 1/64 pixel, as the painter compares them
bool sameSixtyFourth(double a, double b) { return static_cast<int>((b - a) * 64.) == 0; }

P snapped(P p) { return P{std::floor(p.x * 64) * (1 / 64.), std::floor(p.y * 64) * (1 / 64.)}; }

}  // namespace

void lineRuns(TPoint a, TPoint b, double width, int pictureWidth, int pictureHeight, std::vector<Run>& out) {
  out.clear();
  // the picture's last column and row, both included
  const int left = 0, top = 0, right = pictureWidth - 1, bottom = pictureHeight - 1;
  if (a == b || !(width > 0) || right < left || bottom < top) return;
  P pa{static_cast<double>(a.x), static_cast<double>(a.y)}, pb{static_cast<double>(b.x), static_cast<double>(b.y)};
  const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
  // the width relative to the segment's length, as the painter carries it
  double w = width / len;
  if (sameSixtyFourth(pa.y, pb.y)) {
    // a level segment is turned into an upright one across it
    const double x = (pa.x + pb.x) * 0.5f;
    const double dx = std::fabs(pb.x - pa.x) * 0.5f;
    const double y = pa.y, dy = w * dx;
    pa = P{x, y - dy};
    pb = P{x, y + dy};
    w = 1 / w;
  }
  if (sameSixtyFourth(pa.x, pb.x)) {
    if (pa.y > pb.y) std::swap(pa, pb);
    const double dy = pb.y - pa.y;
    const double halfWidth = 0.5f * w * dy;
    double l = pa.x - halfWidth, r = pa.x + halfWidth;
    l = std::clamp(l, static_cast<double>(left), static_cast<double>(right + 1));
    r = std::clamp(r, static_cast<double>(left), static_cast<double>(right + 1));
    pa.y = std::clamp(pa.y, static_cast<double>(top), static_cast<double>(bottom + 1));
    pb.y = std::clamp(pb.y, static_cast<double>(top), static_cast<double>(bottom + 1));
    if (sameSixtyFourth(l, r) || sameSixtyFourth(pa.y, pb.y)) return;
    const int iTop = static_cast<int>(pa.y + 0.5f);
    const int iBottom = pb.y < 0.5f ? -1 : static_cast<int>(pb.y - 0.5f);
    const int iLeft = static_cast<int>(l + 0.5f);
    const int iRight = r < 0.5f ? -1 : static_cast<int>(r - 0.5f);
    if (iRight < iLeft) return;
    for (int y = iTop; y <= iBottom; ++y) out.push_back(Run{y, iLeft, iRight + 1});
    return;
  }
  if (pa.y > pb.y) std::swap(pa, pb);
  const double half = 0.5f * w;
  const P delta{(pb.x - pa.x) * half, (pb.y - pa.y) * half};
  const P perp{delta.y, -delta.x};
  P ctop, cleft, cright, cbottom;
  if (pa.x < pb.x) {
    ctop = P{pa.x + perp.x, pa.y + perp.y};
    cleft = P{pa.x - perp.x, pa.y - perp.y};
    cright = P{pb.x + perp.x, pb.y + perp.y};
    cbottom = P{pb.x - perp.x, pb.y - perp.y};
  } else {
    ctop = P{pa.x - perp.x, pa.y - perp.y};
    cleft = P{pb.x - perp.x, pb.y - perp.y};
    cright = P{pa.x + perp.x, pa.y + perp.y};
    cbottom = P{pb.x + perp.x, pb.y + perp.y};
  }
  ctop = snapped(ctop);
  cbottom = snapped(cbottom);
  cleft = snapped(cleft);
  cright = snapped(cright);
  const double topLeftSlope = lineDivide(cleft.x - ctop.x, cleft.y - ctop.y);
  const double bottomLeftSlope = lineDivide(cbottom.x - cleft.x, cbottom.y - cleft.y);
  const double topRightSlope = lineDivide(cright.x - ctop.x, cright.y - ctop.y);
  const double bottomRightSlope = lineDivide(cbottom.x - cright.x, cbottom.y - cright.y);
  const int64_t topLeftStep = lineFixed(topLeftSlope), topRightStep = lineFixed(topRightSlope);
  const int64_t bottomLeftStep = lineFixed(bottomLeftSlope), bottomRightStep = lineFixed(bottomRightSlope);
  const int iTop = static_cast<int>(ctop.y + 0.5f);
  int iLeft = cleft.y < 0.5f ? -1 : static_cast<int>(cleft.y - 0.5f);
  int iRight = cright.y < 0.5f ? -1 : static_cast<int>(cright.y - 0.5f);
  int iBottom = cbottom.y < 0.5f ? -1 : static_cast<int>(cbottom.y - 0.5f);
  int iMiddle = std::min(iLeft, iRight);
  // the row arithmetic in single precision where the painter's is
  int64_t leftA = lineFixed(ctop.x + 0.5f + (static_cast<float>(iTop) + 0.5f - ctop.y) * topLeftSlope);
  int64_t leftB = lineFixed(cleft.x + 0.5f + (static_cast<float>(iLeft) + 1.5f - cleft.y) * bottomLeftSlope);
  int64_t rightA = lineFixed(ctop.x - 0.5f + (static_cast<float>(iTop) + 0.5f - ctop.y) * topRightSlope);
  int64_t rightB = lineFixed(cright.x - 0.5f + (static_cast<float>(iRight) + 1.5f - cright.y) * bottomRightSlope);
  int y = iTop;
  // rows down to next (held to the picture), the left and right crossings stepping as given
  auto segment = [&](int& next, int64_t& li, int64_t& ri, int64_t ls, int64_t rs) {
    const int ny = std::min(next + 1, top);
    if (y < ny) {
      li += ls * (ny - y);
      ri += rs * (ny - y);
      y = ny;
    }
    if (next > bottom) next = bottom;
    for (; y <= next; ++y) {
      const int x1 = std::max(static_cast<int>(li >> 16), left);
      const int x2 = std::min(static_cast<int>(ri >> 16), right);
      if (x2 >= x1) out.push_back(Run{y, x1, x2 + 1});
      li += ls;
      ri += rs;
    }
  };
  segment(iMiddle, leftA, rightA, topLeftStep, topRightStep);
  segment(iRight, leftB, rightA, bottomLeftStep, topRightStep);
  segment(iLeft, leftA, rightB, topLeftStep, bottomRightStep);
  segment(iBottom, leftB, rightB, bottomLeftStep, bottomRightStep);
}

void edges(const Outline& outline, std::vector<Edge>& out, const Picture* picture) {
  out.clear();
  const std::vector<Fixed>& ring = outline.corners;
  size_t from = 0;
  if (!picture) {
    // each side of a ring gives one edge at most: they are written straight into room made
    // for all of them, which is then cut to those written
    out.resize(ring.size());
    Edge* e = out.data();
    for (const size_t end : outline.ends) {
      e = addRingEdgesInside(ring.data() + from, end - from, e);
      from = end;
    }
    out.resize(static_cast<size_t>(e - out.data()));
    return;
  }
  for (const size_t end : outline.ends) {
    addRingEdgesCut(ring.data() + from, end - from, out, picture);
    from = end;
  }
}

namespace {

// The painter's cut of an edge (crossing xFP at row iTop, stepping slopeFP a row, down to row
// iBottom) at a side of the picture, sideFP in 16.16 (the left side, or with right the right
// one): the part beyond the side is laid as an upright edge along it, what is left of the edge
// stays in xFP, iTop and iBottom. True when nothing of the edge is left.
bool cutAtSide(int64_t& xFP, int& iTop, int& iBottom, int64_t slopeFP, int64_t sideFP, bool right, int winding,
               std::vector<Edge>& out) {
  if (xFP == sideFP) {
    if ((slopeFP > 0) ^ right) return false;
    out.push_back(Edge{iTop, iBottom, sideFP, 0, winding});
    return true;
  }
  const int64_t lastFP = xFP + slopeFP * (iBottom - iTop);
  if (lastFP == sideFP) {
    if ((slopeFP < 0) ^ right) return false;
    out.push_back(Edge{iTop, iBottom, sideFP, 0, winding});
    return true;
  }
  if ((lastFP < sideFP) ^ (xFP < sideFP)) {
    // the edge crosses the side: rows down to where it does are cut off the top or the bottom
    const int64_t deltaY = static_cast<int64_t>(static_cast<double>(sideFP - xFP) / (static_cast<double>(slopeFP) * (1. / 65536.)));
    if ((xFP < sideFP) ^ right) {
      const int iHeight = static_cast<int>((deltaY + 1) >> 16);
      const int iMiddle = iTop + iHeight;
      out.push_back(Edge{iTop, iMiddle, sideFP, 0, winding});
      if (iMiddle == iBottom) return true;
      xFP += slopeFP * (iHeight + 1);
      iTop = iMiddle + 1;
    } else {
      const int iHeight = static_cast<int>(deltaY >> 16);
      const int iMiddle = iTop + iHeight;
      if (iMiddle != iBottom) {
        out.push_back(Edge{iMiddle + 1, iBottom, sideFP, 0, winding});
        iBottom = iMiddle;
      }
    }
    return false;
  }
  if ((xFP < sideFP) ^ right) {
    out.push_back(Edge{iTop, iBottom, sideFP, 0, winding});
    return true;
  }
  return false;
}

// A side a-b of a ring as the scanner steps it over the rows from rowFirst to rowLast: the rows
// whose centres it crosses (none when top > bottom), its 16.16 crossing at the top row's centre
// and its step from row to row (upright when a.x == b.x), and its winding.
struct SideRows {
  int top, bottom, winding;
  bool upright;
  int64_t x, step;
};

[[gnu::always_inline]] inline SideRows sideRows(Fixed a, Fixed b, int rowFirst, int rowLast) {
  SideRows r;
  r.winding = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    r.winding = -1;
  }
  r.top = std::max(rowFirst, static_cast<int>((a.y + 32) >> 6));
  r.bottom = std::min(rowLast, static_cast<int>((b.y - 32) >> 6));
  r.upright = b.x == a.x;
  r.x = 32768 + a.x * 1024;
  r.step = 0;
  if (r.top > r.bottom || r.upright) return r;
  const double slope = static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
  r.step = static_cast<int64_t>(slope * 65536.);
  r.x += (r.step * ((static_cast<int64_t>(r.top) << 16) + 32768 - a.y * 1024)) >> 16;
  return r;
}

}  // namespace

// the edges of a ring's sides, cut to the picture as the painter cuts them
void addRingEdgesCut(const Fixed* ring, size_t count, std::vector<Edge>& out, const Picture* picture) {
  const int64_t leftFP = int64_t{picture->left} * 65536;
  const int64_t rightFP = (int64_t{picture->right} + 1) * 65536;
  for (size_t i = 0; i + 1 < count; ++i) {
    SideRows r = sideRows(ring[i], ring[i + 1], picture->top, picture->bottom);
    if (r.top > r.bottom) continue;
    if (r.upright) {
      out.push_back(Edge{r.top, r.bottom, std::clamp(r.x, leftFP, rightFP), 0, r.winding});
      continue;
    }
    if (cutAtSide(r.x, r.top, r.bottom, r.step, leftFP, false, r.winding, out) ||
        cutAtSide(r.x, r.top, r.bottom, r.step, rightFP, true, r.winding, out))
      continue;
    out.push_back(Edge{r.top, r.bottom, r.x, r.step, r.winding});
  }
}

// the edges of a ring wholly inside the picture, written from e on; the end of those written
Edge* addRingEdgesInside(const Fixed* ring, size_t count, Edge* e) {
  for (size_t i = 0; i + 1 < count; ++i) {
    const SideRows r = sideRows(ring[i], ring[i + 1], INT_MIN, INT_MAX);
    if (r.top > r.bottom) continue;
    *e++ = Edge{r.top, r.bottom, r.x, r.step, r.winding};
  }
  return e;
}

}  // namespace thickline

namespace {
std::atomic<bool> thickHere{true};

// a run of row y from `from` up to `to` cut to the clip box; false when nothing of it is left
inline bool cutToClip(const TRect& clip, int y, int& from, int& to) {
  if (y < clip.top || y >= clip.bottom) return false;
  from = std::max(from, clip.left);
  to = std::min(to, clip.right);
  return to > from;
}
}  // namespace

void setThickStrokesHere(bool here) { thickHere.store(here, std::memory_order_relaxed); }
bool thickStrokesHere() { return thickHere.load(std::memory_order_relaxed); }

bool strokeThickGrey(const TgreyRaster& grey, const TPoint* pts, int count, int width, uint8_t level,
                     const std::vector<int>* dashes, const thickline::Ends& ends) {
  uint8_t* const bits = grey.bits;
  const int stride = grey.stride, pictureWidth = grey.width, pictureHeight = grey.height;
  const TRect& clip = grey.clip;
  if (count < 2 || width < 2) return false;
  // points outside the picture stay with the painter; a stroke whose outline reaches beyond
  // the picture's edges is cut there as the painter cuts it
  const TRect bounds = pointsBox(pts, static_cast<size_t>(count));
  const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
  // (a dashed stroke's pieces wholly off the picture the painter's dashing passes over: its
  // points must lie on the picture; a solid one's may lie a little way off it)
  const bool dashed = dashes && !dashes->empty();
  const int off = dashed ? 0 : 4096;
  if (x0 < -off || y0 < -off || x1 >= pictureWidth + off || y1 >= pictureHeight + off || pictureWidth > 16384 ||
      pictureHeight > 16384 || width > 4096)
    return false;
  const int reach = width / 2 + 2;
  const bool inside = x0 - reach >= 0 && y0 - reach >= 0 && x1 + reach <= pictureWidth - 2 && y1 + reach <= pictureHeight - 2;
  const thickline::Picture picture{0, pictureHeight - 1, 0, pictureWidth - 1};
  // a pattern repeated many thousand times over its extent the painter lays as a faint solid
  // line instead: such patterns stay with it
  if (dashes && !dashes->empty()) {
    int64_t pattern = 0;
    for (int d : *dashes) pattern += std::max(1, d);
    if (static_cast<int64_t>(std::max(x1 - x0, y1 - y0) + 2 * width) > 1000 * pattern) return false;
  }
  thread_local thickline::Outline ring;
  if (!thickline::outline(pts, count, width, ring, dashes, ends)) return false;
  thickline::scan(
      ring,
      [&](int y, int from, int to) {
        if (!cutToClip(clip, y, from, to)) return;
        uint8_t* const p = bits + static_cast<std::ptrdiff_t>(y) * stride + from;
        const size_t n = static_cast<size_t>(to - from);
        // most runs of a narrow stroke are short: two stores from either end that overlap
        // between them cover one of up to 16 bytes
        if (n > 16) {
          std::memset(p, level, n);
        } else if (n >= 8) {
          const uint64_t eight = 0x0101010101010101ull * level;
          std::memcpy(p, &eight, 8);
          std::memcpy(p + n - 8, &eight, 8);
        } else if (n >= 4) {
          const uint32_t four = 0x01010101u * level;
          std::memcpy(p, &four, 4);
          std::memcpy(p + n - 4, &four, 4);
        } else {
          p[0] = level;
          p[n / 2] = level;
          p[n - 1] = level;
        }
      },
      inside ? nullptr : &picture);
  return true;
}

bool raiseThickGrey(const TgreyRaster& grey, const double* xy, int count, int width, uint8_t level) {
  uint8_t* const bits = grey.bits;
  const int stride = grey.stride, pictureWidth = grey.width, pictureHeight = grey.height;
  const TRect& clip = grey.clip;
  if (count < 2 || width < 2 || width > 4096 || pictureWidth > 16384 || pictureHeight > 16384) return false;
  double x0 = xy[0], y0 = xy[1], x1 = x0, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  if (!(x0 >= -4096 && y0 >= -4096 && x1 < pictureWidth + 4096 && y1 < pictureHeight + 4096)) return false;
  const int reach = width / 2 + 2;
  const bool inside = x0 - reach >= 0 && y0 - reach >= 0 && x1 + reach <= pictureWidth - 2 && y1 + reach <= pictureHeight - 2;
  const thickline::Picture picture{0, pictureHeight - 1, 0, pictureWidth - 1};
  thread_local thickline::Outline ring;
  if (!thickline::outlineAt(xy, count, width, ring)) return false;
  thickline::scan(
      ring,
      [&](int y, int from, int to) {
        if (!cutToClip(clip, y, from, to)) return;
        uint8_t* const p = bits + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = from; x < to; ++x) p[x] = std::max(p[x], level);
      },
      inside ? nullptr : &picture);
  return true;
}

namespace {
std::atomic<bool> canvasHere{true};

// the box of the points, widened by reach on every side; empty when a point lies so far out
// that the box would not fit the numbers
TRect reachOf(const TPoint* pts, int count, int reach) {
  const TRect bounds = pointsBox(pts, static_cast<size_t>(count));
  const int x0 = bounds.left, y0 = bounds.top, x1 = bounds.right, y1 = bounds.bottom;
  constexpr int far = 1 << 24;
  if (x0 < -far || y0 < -far || x1 > far || y1 > far) return TRect{};
  return TRect{x0 - reach, y0 - reach, x1 + reach + 1, y1 + reach + 1};
}
// Writes runs of one colour into a canvas's picture, cut to the canvas's clip where it has one.
class RunWriter {
public:
  RunWriter(TDIBSection& target, const TclipRuns* clip, TColor colour) : target_(target), clip_(clip) {
    bgr_[0] = static_cast<uint8_t>(GetBValue(colour));
    bgr_[1] = static_cast<uint8_t>(GetGValue(colour));
    bgr_[2] = static_cast<uint8_t>(GetRValue(colour));
    // four pixels of the colour as three words, laid four pixels at a time
    uint8_t bytes[12];
    for (int i = 0; i < 12; ++i) bytes[i] = bgr_[i % 3];
    std::memcpy(quad_, bytes, sizeof quad_);
  }
  // the pixels [from, to) of row y, whatever the clip
  void put(int y, int from, int to) const {
    uint8_t* p = target_.scanLine(y) + 3 * from;
    int n = to - from;
    for (; n >= 4; n -= 4, p += 12) {
      std::memcpy(p, &quad_[0], 4);
      std::memcpy(p + 4, &quad_[1], 4);
      std::memcpy(p + 8, &quad_[2], 4);
    }
    for (; n > 0; --n, p += 3) {
      p[0] = bgr_[0];
      p[1] = bgr_[1];
      p[2] = bgr_[2];
    }
  }
  // those of them the clip lets through
  void putClipped(int y, int from, int to) const {
    if (!clip_) return put(y, from, to);
    for (int k = clip_->begin(y); k < clip_->end(y); k += 2) {
      const int a = std::max(from, clip_->xs[k]), b = std::min(to, clip_->xs[k + 1]);
      if (a < b) put(y, a, b);
    }
  }

private:
  TDIBSection& target_;
  const TclipRuns* clip_;
  uint8_t bgr_[3];
  uint32_t quad_[3];
};

// whether the canvas paints plainly into its own picture in device pixels, with no path open
bool paintsPlainly(TCanvas& canvas) {
  return !canvas.pathOpen() && !(canvas.graphicsMode() == GM_ADVANCED && !(canvas.worldTransform() == XFORM{})) &&
         drawsPlainDevicePixels(canvas);
}
}  // namespace

void setCanvasStrokesHere(bool here) { canvasHere.store(here, std::memory_order_relaxed); }
bool canvasStrokesHere() { return canvasHere.load(std::memory_order_relaxed); }

bool strokeOnCanvasHere(TCanvas& canvas, const TPoint* pts, int count, bool asPath) {
  // with the small fills off every stroke is the painter's
  if (!canvasStrokesHere() || count < 1 || smallFillPixels() == 0) return false;
  const TPen& pen = canvas.pen;
  if (pen.width < 2 || pen.style != TPenStyle::psSolid || !pen.dashes.empty() || pen.join != TPenJoin::round ||
      pen.endCap == TPenEnd::square || pen.color < 0 || pen.color > 0xFFFFFF)
    return false;
  if (!paintsPlainly(canvas)) return false;
  const bool round = pen.endCap == TPenEnd::round;
  // a path's figure drops a point repeating the one before it
  thread_local std::vector<TPoint> figure;
  if (asPath) {
    figure.assign(pts, pts + 1);
    for (int i = 1; i < count; ++i)
      if (!(pts[i] == figure.back())) figure.push_back(pts[i]);
    // a figure of one point strokes nothing
    if (figure.size() < 2) return true;
    // one ending on its start is a ring, joined all round
    if (figure.size() > 2 && figure.front() == figure.back()) return false;
    pts = figure.data();
    count = static_cast<int>(figure.size());
  } else if (count < 2) {
    return false;
  }
  TDIBSection& target = canvas.target();
  const int pictureWidth = target.width(), pictureHeight = target.height();
  // the stroke lies within half the width of its points, but for the arcs' flattening; the
  // painter cuts a stroke reaching the picture's edge its own way
  if (pen.width > (1 << 20)) return false;
  const TRect box = reachOf(pts, count, pen.width / 2 + 2);
  if (box.isEmpty() || box.left < 0 || box.top < 0 || box.right > pictureWidth - 1 || box.bottom > pictureHeight - 1) return false;
  thread_local TclipRuns clip;
  const bool clipped = canvas.hasClip();
  if (clipped && (!clipRuns(canvas, box, clip) || !clip.exact)) return false;
  // a lone segment of a path with flat ends is laid by the painter as a slanted rectangle
  const bool loneSegment = asPath && count == 2 && !round;
  const RunWriter runWriter(target, clipped ? &clip : nullptr, pen.color);
  auto putClipped = [&](int y, int from, int to) { runWriter.putClipped(y, from, to); };
  if (loneSegment) {
    if (clipped) {
      // the painter bounds the rectangle's corners by the clip's box: only a segment wholly
      // inside the clip, or wholly outside it, is sure to be laid as here
      bool whole = true, none = true;
      for (int y = box.top; y < box.bottom; ++y) {
        const int b = clip.begin(y), e = clip.end(y);
        none = none && b == e;
        whole = whole && e - b == 2 && clip.xs[b] <= box.left && clip.xs[b + 1] >= box.right;
      }
      if (none) return true;
      if (!whole) return false;
    }
    thread_local std::vector<thickline::Run> runs;
    thickline::lineRuns(pts[0], pts[1], pen.width, pictureWidth, pictureHeight, runs);
    // the segment lies wholly inside the clip, if there is one
    for (const thickline::Run& r : runs) runWriter.put(r.y, r.x0, r.x1);
  } else {
    thread_local thickline::Outline ring;
    if (!thickline::outline(pts, count, pen.width, ring, nullptr, thickline::Ends{round, !asPath})) {
      // a polyline of one point repeated strokes nothing
      bool one = true;
      for (int i = 1; i < count; ++i) one = one && pts[i] == pts[0];
      return one;
    }
    thickline::scan(ring, putClipped);
  }
  return true;
}

bool fillOnCanvasHere(TCanvas& canvas, const TPoint* pts, int count) {
  if (!canvasStrokesHere() || count < 3 || smallFillPixels() == 0) return false;
  const TBrush& brush = canvas.brush;
  if (canvas.pen.style != TPenStyle::psClear || brush.style != TBrushStyle::bsSolid || brush.color < 0 ||
      brush.color > 0xFFFFFF || !paintsPlainly(canvas))
    return false;
  // an upright rectangle of four corners (or five, the first repeated) the painter fills as a
  // rectangle
  auto same = [&](int a, int b) { return pts[a].x == pts[b].x; };
  auto level = [&](int a, int b) { return pts[a].y == pts[b].y; };
  if ((count == 4 || (count == 5 && pts[0] == pts[4])) && same(0, 3) && same(1, 2) && level(0, 1) && level(2, 3) &&
      pts[0].x < pts[2].x && pts[0].y < pts[2].y)
    return false;
  TDIBSection& target = canvas.target();
  // a pixel is filled when its centre lies inside: the box of the corners holds them all
  const TRect box = reachOf(pts, count, 0);
  if (box.isEmpty() || box.left < 0 || box.top < 0 || box.right > target.width() - 1 || box.bottom > target.height() - 1)
    return false;
  thread_local TclipRuns clip;
  const bool clipped = canvas.hasClip();
  if (clipped && (!clipRuns(canvas, box, clip) || !clip.exact)) return false;
  thread_local thickline::Outline ring;
  ring.clear();
  for (int i = 0; i < count; ++i) ring.corners.push_back(thickline::Fixed{int64_t{pts[i].x} * 64, int64_t{pts[i].y} * 64});
  ring.corners.push_back(ring.corners.front());
  ring.ends.push_back(ring.corners.size());
  const RunWriter runWriter(target, clipped ? &clip : nullptr, brush.color);
  auto putClipped = [&](int y, int from, int to) { runWriter.putClipped(y, from, to); };
  if (canvas.polyFillMode() == WINDING) thickline::scan(ring, putClipped);
  else thickline::scan<true>(ring, putClipped);
  return true;
}
