// Points along a line, line editing (closing, cutting, trimming, moving, turning) and line
// cleaning (duplicates, short segments, spikes, resampling).
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_util.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// more points than this are never made from one line: a gap that small is not meant
constexpr double maxNewPoints = 1e7;

xyrec pointAlong(const xyrec& p, const xyrec& q, double f) { return xyrec{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}; }

// the point at position vertex + f of the line; positions beyond it give its ends
xyrec pointAt(const Txyvalues& xy, int32_t vertex, double f) {
  int32_t last = static_cast<int32_t>(xy.size()) - 1;
  if (vertex < 0) return xy.front();
  if (vertex >= last) return xy.back();
  return f == 0 ? xy[vertex] : pointAlong(xy[vertex], xy[vertex + 1], f);
}

// a position split into its vertex and fraction; positions that are not numbers or lie far
// beyond any line stay at its start or its far end
void splitPos(double position, int32_t& vertex, double& f) {
  if (!(position > -2e9 && position < 2e9)) {
    vertex = position > 0 ? 2000000000 : 0;
    f = 0;
    return;
  }
  double whole = std::trunc(position);
  vertex = static_cast<int32_t>(whole);
  f = position - whole;
}

}  // namespace

// ================================================================ points along a line

void TlineMan::getCut(const Txyvalues& xy, double u, double& x, double& y) const {
  // an empty line has no point to give, and a position before the start (or none at all)
  // would index before the first vertex: the origin and the first vertex stand for them
  if (xy.empty()) {
    x = y = 0;
    return;
  }
  double last = static_cast<double>(xy.size() - 1);
  if (u > last) u = last;
  if (!(u >= 0)) u = 0;
  int32_t i;
  double f;
  splitPos(u, i, f);
  if (f != 0) {
    Ttrig::getCut(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, f, x, y);
  } else {
    x = xy[i].x;
    y = xy[i].y;
  }
}

void TlineMan::LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy, double percent) {
  double total = linelength(xy);
  x = y = 0;
  if (xy.empty()) return;
  x = xy[0].x;
  y = xy[0].y;
  if (xy.size() == 1) return;
  auto take = [&](size_t i, double p, double f) {
    const xyrec &a = xy[i], &b = xy[i + 1];
    if (p == 0) {
      // a segment without length has neither a direction nor fractions
      x = a.x;
      y = a.y;
      dx = dy = 0;
      fvc = static_cast<double>(i);
      u1 = 0;
      return;
    }
    x = a.x + f * (b.x - a.x);
    y = a.y + f * (b.y - a.y);
    dx = (b.x - a.x) / p;
    dy = (b.y - a.y) / p;
    fvc = static_cast<double>(i);
    u1 = f;
  };
  const size_t lastSeg = xy.size() - 2;
  double d = total * percent / 100;
  if (d <= 0) {
    double p = Ttrig::getdistance(xy[0].x, xy[0].y, xy[1].x, xy[1].y);
    take(0, p, p != 0 ? d / p : 0);
  } else if (percent < 100) {
    double s = 0;
    size_t lastWithLength = lastSeg;
    for (size_t i = 0; i <= lastSeg; ++i) {
      double p = Ttrig::getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
      if (p == 0) continue;
      lastWithLength = i;
      if (d <= s + p) {
        take(i, p, (d - s) / p);
        return;
      }
      s += p;
    }
    // rounding left the distance a hair beyond the summed length: the end of the line
    double p = Ttrig::getdistance(xy[lastWithLength].x, xy[lastWithLength].y, xy[lastWithLength + 1].x,
                                  xy[lastWithLength + 1].y);
    take(lastWithLength, p, 1);
  } else {
    double p = Ttrig::getdistance(xy[lastSeg].x, xy[lastSeg].y, xy[lastSeg + 1].x, xy[lastSeg + 1].y);
    take(lastSeg, p, p != 0 ? (p + d - total) / p : 0);
  }
}

void TlineMan::LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent) {
  double dx = 0, dy = 0;
  LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::LinePercentPoint(double& u, const Txyvalues& xy, double percent) {
  double x, y, dx = 0, dy = 0;
  // a line of one point or none takes no segment: its position is the start, not the one
  // an earlier call left in the fields
  fvc = 0;
  u1 = 0;
  LinePercentPoint(x, y, dx, dy, xy, percent);
  u = fvc + u1;
}

namespace {
Txyvalues toDoubles(const Tpoints& xy) {
  Txyvalues d(xy.size());
  for (size_t i = 0; i < xy.size(); ++i) d[i] = xyrec{double(xy[i].x), double(xy[i].y)};
  return d;
}
int32_t roundPixel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}
}  // namespace

void TlineMan::LinePercentPoint(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy, double percent) {
  double fx, fy;
  LinePercentPoint(fx, fy, dx, dy, toDoubles(xy), percent);
  x = roundPixel(fx);
  y = roundPixel(fy);
}

void TlineMan::LinePercentPoint(int32_t& x, int32_t& y, const Tpoints& xy, double percent) {
  double dx = 0, dy = 0;
  LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::lineFromEnd(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy, double distance,
                           bool fromStart) {
  double total = linelength(xy);
  double percent = 50;
  if (total > 0) percent = fromStart ? std::min(distance / total * 100, 50.0) : std::max((total - distance) / total * 100, 50.0);
  LinePercentPoint(x, y, dx, dy, xy, percent);
}

// ================================================================ tests

bool TlineMan::equal(const xyrec& a, const xyrec& b, double snap) const {
  return std::fabs(a.x - b.x) <= snap && std::fabs(a.y - b.y) <= snap;
}

bool TlineMan::equal(const xyrec& a, const xyrec& b) const { return equal(a, b, trig->equality); }

bool TlineMan::closed(const Txyvalues& xy) const { return xy.size() >= 2 && equal(xy.front(), xy.back()); }

bool TlineMan::closed(const Txyvalues& xy, double snap) const {
  if (xy.size() < 4) return false;
  const xyrec &f = xy.front(), &l = xy.back();
  return Ttrig::inBox(l.x, l.y, f.x - snap, f.y - snap, f.x + snap, f.y + snap);
}

bool TlineMan::acute(const Txyvalues& xy) const {
  for (size_t i = 1; i + 1 < xy.size(); ++i) {
    double turn =
        Ttrig::changeOfDirection(xy[i - 1].x, xy[i - 1].y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    if (std::fabs(turn) > std::numbers::pi / 2) return true;
  }
  return false;
}

// ================================================================ editing

void TlineMan::closeLoop(Txyvalues& xy) const {
  if (xy.size() < 3) return;
  if (equal(xy.front(), xy.back()))
    xy.back() = xy.front();
  else
    xy.push_back(xy.front());
}

void TlineMan::shorten(Txyvalues& xy, int32_t shortenby) const {
  if (shortenby <= 0 || shortenby >= static_cast<int32_t>(xy.size())) return;
  xy.erase(xy.begin(), xy.begin() + shortenby);
}

void TlineMan::shorten(Txyvalues& xy, int32_t vertex, double u) const {
  if (vertex < 0 || vertex >= static_cast<int32_t>(xy.size())) return;
  xy.erase(xy.begin(), xy.begin() + vertex);
  if (u != 0 && xy.size() >= 2) xy[0] = pointAlong(xy[0], xy[1], u);
}

void TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex) const {
  if (vertex < 0 || vertex >= static_cast<int32_t>(a.size())) {
    b.clear();
    return;
  }
  b.assign(a.begin() + vertex, a.end());
  a.resize(vertex + 1);
}

bool TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex, double u) const {
  if (vertex < 0 || vertex >= static_cast<int32_t>(a.size()) - 1 || vertex + u <= 0) return false;
  if (u == 0) {
    splitChain(a, b, vertex);
    return true;
  }
  xyrec p = pointAlong(a[vertex], a[vertex + 1], u);
  Txyvalues tail;
  try {
    tail.reserve(a.size() - vertex);
    tail.push_back(p);
    tail.insert(tail.end(), a.begin() + vertex + 1, a.end());
  } catch (const std::exception&) {
    YoNumbers("split chain move", static_cast<double>(a.size()), static_cast<double>(a.size() - vertex), vertex, u);
    return false;
  }
  try {
    a.resize(vertex + 1);
    a.push_back(p);
  } catch (const std::exception&) {
    YoNumbers("split chain", static_cast<double>(a.size()), static_cast<double>(tail.size()), vertex, u);
    return false;
  }
  b = std::move(tail);
  return true;
}

namespace {
// the positions to cut at, from the last to the first, with the points to pin them to
struct Cut {
  double position;
  bool pinned;
  xyrec point;
};

bool cutIntoPieces(const TlineMan& lm, const Txyvalues& a, TpolyXyValues& pieces, const std::vector<Cut>& cuts) {
  const double last = static_cast<double>(a.size()) - 1;
  std::vector<Cut> kept;
  for (size_t k = 0; k < cuts.size(); ++k) {
    double p = cuts[k].position;
    if (k > 0 && p == cuts[k - 1].position) continue;
    if (!(p > 0 && p < last)) continue;   // the ends, and positions off the line
    kept.push_back(cuts[k]);
  }
  pieces.assign(kept.size() + 1, Txyvalues{});
  pieces[0] = a;
  size_t freePiece = kept.size();
  std::vector<double> positions(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) positions[k] = kept[k].position;
  bool any = false;
  for (size_t k = kept.size(); k-- > 0;) {
    int32_t vertex;
    double f;
    splitPos(positions[k], vertex, f);
    Txyvalues cutOff;
    if (!lm.splitChain(pieces[0], cutOff, vertex, f)) continue;
    if (kept[k].pinned && !cutOff.empty()) {
      pieces[0].back() = kept[k].point;
      cutOff.front() = kept[k].point;
    }
    pieces[freePiece--] = std::move(cutOff);
    any = true;
    // earlier positions on the same segment now lie on the shortened segment
    for (size_t e = 0; e < k; ++e) {
      int32_t ev;
      double ef;
      splitPos(positions[e], ev, ef);
      if (ev == vertex && f > 0) positions[e] = ev + ef / f;
    }
  }
  // pieces of positions that could not be cut are left out
  pieces.erase(std::remove_if(pieces.begin() + 1, pieces.end(), [](const Txyvalues& p) { return p.empty(); }),
               pieces.end());
  for (auto& piece : pieces) lm.eliminateDuplicates(piece);
  return any;
}
}  // namespace

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& pieces, const Tdlist& u) const {
  std::vector<Cut> cuts;
  for (double p : u) cuts.push_back(Cut{p, false, {}});
  return cutIntoPieces(*this, a, pieces, cuts);
}

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& pieces, const Txyzvalues& xyu) const {
  std::vector<Cut> cuts;
  for (const auto& r : xyu) cuts.push_back(Cut{r.z, true, xyrec{r.x, r.y}});
  return cutIntoPieces(*this, a, pieces, cuts);
}

void TlineMan::prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const {
  Tutil lists;
  Txyvalues joined = b;
  if (reverse) std::reverse(joined.begin(), joined.end());
  lists.append(joined, a);
  a.clear();
  for (const auto& p : joined) lists.add(a, p);
}

void TlineMan::truncate(Txyvalues& xy, double u) const {
  int32_t vertex;
  double f;
  splitPos(u, vertex, f);
  truncate(xy, vertex, f);
}

void TlineMan::truncate(Txyvalues& xy, int32_t vertex, double u) const {
  const int32_t n = static_cast<int32_t>(xy.size());
  if (vertex < 0 || vertex >= n) return;
  if (u != 0 && vertex + 1 < n) {
    xyrec p = pointAlong(xy[vertex], xy[vertex + 1], u);
    xy.resize(vertex + 2);
    xy.back() = p;
  } else {
    xy.resize(vertex + 1);
  }
}

void TlineMan::truncate(Txyvalues& xy, int32_t vertex1, double u1, int32_t vertex2, double u2) const {
  if (xy.empty()) return;
  if (vertex1 + u1 > vertex2 + u2) {
    std::swap(vertex1, vertex2);
    std::swap(u1, u2);
  }
  const int32_t n = static_cast<int32_t>(xy.size());
  if (vertex1 < 0 || vertex1 >= n) return;
  xyrec start = pointAt(xy, vertex1, u1);
  truncate(xy, vertex2, u2);
  xy.erase(xy.begin(), xy.begin() + std::min<int32_t>(vertex1, static_cast<int32_t>(xy.size()) - 1));
  xy.front() = start;
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double u1, int32_t vertex2,
                       double u2) const {
  // a line without points holds no stretch; positions off the line are held to its ends below
  if (vertex1 + u1 == vertex2 + u2 || source.empty()) return false;
  if (vertex1 + u1 > vertex2 + u2) {
    std::swap(vertex1, vertex2);
    std::swap(u1, u2);
  }
  const int32_t last = static_cast<int32_t>(source.size()) - 1;
  vertex1 = std::clamp(vertex1, 0, last);
  vertex2 = std::clamp(vertex2, 0, last);
  Txyvalues stretch;
  stretch.reserve(vertex2 - vertex1 + 2);
  stretch.push_back(pointAt(source, vertex1, u1));
  for (int32_t k = vertex1 + 1; k <= vertex2; ++k) stretch.push_back(source[k]);
  if (u2 > 0 && vertex2 < last) stretch.push_back(pointAt(source, vertex2, u2));
  xy = std::move(stretch);
  return true;
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, double u1, double u2) const {
  int32_t v1, v2;
  double f1, f2;
  splitPos(u1, v1, f1);
  splitPos(u2, v2, f2);
  return extract(xy, source, v1, f1, v2, f2);
}

void TlineMan::shift(TpolyXyValues& rings, double dx, double dy) const {
  for (auto& ring : rings)
    for (auto& p : ring) {
      p.x += dx;
      p.y += dy;
    }
}

void TlineMan::stretch(TpolyXyValues& rings, double x0, double y0, double fx, double fy) const {
  for (auto& ring : rings)
    for (auto& p : ring) {
      p.x = x0 + fx * (p.x - x0);
      p.y = y0 + fy * (p.y - y0);
    }
}

void TlineMan::stretch(TpolyXyValues& rings, double x0, double y0, double fx, double fy, double rotation) const {
  const double g = rotation * 0.0174532925199433;
  const double cg = std::cos(g), sg = std::sin(g);
  for (auto& ring : rings)
    for (auto& p : ring) {
      double dx = p.x - x0, dy = p.y - y0;
      double r = Ttrig::getdistance(dx, dy);
      double t = std::atan2(dy, dx);
      double pp = r * std::cos(t + g), q = r * std::sin(t + g);
      double d1 = (fx - 1) * pp, d2 = (fy - 1) * q;
      p.x += d1 * cg + d2 * sg;
      p.y += -d1 * sg + d2 * cg;
    }
}

void TlineMan::rotate(TpolyXyValues& rings, double x0, double y0, double radians) const {
  for (auto& ring : rings)
    for (auto& p : ring) {
      double r = Ttrig::getdistance(p.x - x0, p.y - y0);
      double b = Ttrig::arcTan(p.x - x0, p.y - y0) + radians;
      p.x = x0 + r * std::sin(b);
      p.y = y0 + r * std::cos(b);
    }
}

// ================================================================ cleaning

namespace {
bool mergeEqualNeighbours(Txyvalues& xy, const TlineMan& lm, double snap) {
  bool removed = false;
  for (size_t a = xy.size(); a-- > 1;) {
    if (!lm.equal(xy[a], xy[a - 1], snap)) continue;
    xy[a] = xyrec{(xy[a].x + xy[a - 1].x) / 2, (xy[a].y + xy[a - 1].y) / 2};
    xy.erase(xy.begin() + (a - 1));
    removed = true;
  }
  return removed;
}
}  // namespace

bool TlineMan::eliminateDuplicates(Txyvalues& xy) const { return mergeEqualNeighbours(xy, *this, trig->equality); }

void TlineMan::eliminateDuplicates(Txyvalues& xy, double snap) const { mergeEqualNeighbours(xy, *this, snap); }

namespace {
// evenly spaced points along the line; false when nothing is to be done. `start` is told how
// many points will be placed (the line's last point not among them) before the first is.
template <class Len, class Start, class Place>
bool evenSteps(size_t n, double maxgap, int32_t minsteps, Len lengthOf, Start start, Place place) {
  if (!(maxgap > 0) || n < 2) return false;
  // (one buffer for the lengths on each thread: lines are resampled by the thousand, some on
  // several threads at once)
  static thread_local std::vector<double> lengths;
  lengths.resize(n - 1);
  double total = 0;
  for (size_t i = 0; i + 1 < n; ++i) total += lengths[i] = lengthOf(i);
  if (total == 0 || !std::isfinite(total)) return false;
  double want = std::nearbyint(total / maxgap);
  if (want < minsteps) want = minsteps;
  if (!(want > 0) || want > maxNewPoints) return false;
  const int64_t steps = static_cast<int64_t>(want);
  const double step = total / static_cast<double>(steps);
  start(static_cast<size_t>(steps));
  int64_t placed = 0;
  double c = 0;
  for (size_t i = 0; i + 1 < n && placed < steps; ++i) {
    double L = lengths[i];
    if (L == 0) continue;
    double dist = c;
    while (dist < L && placed < steps) {
      place(i, dist / L);
      ++placed;
      dist += step;
    }
    c = dist - L;
  }
  return true;
}
}  // namespace

bool TlineMan::resample(Txyvalues& xy, double maxgap, int32_t minsteps) const {
  Txyvalues out;
  if (!resample(xy, maxgap, minsteps, out)) return false;
  xy = std::move(out);
  return true;
}

bool TlineMan::resample(const Txyvalues& xy, double maxgap, int32_t minsteps, Txyvalues& out) const {
  out.clear();
  bool done = evenSteps(
      xy.size(), maxgap, minsteps,
      [&](size_t i) { return Ttrig::getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y); },
      // the points and the line's last, in memory of their own size
      [&](size_t steps) { out.reserve(steps + 1); },
      [&](size_t i, double f) { out.push_back(pointAlong(xy[i], xy[i + 1], f)); });
  if (!done) return false;
  out.push_back(xy.back());
  return true;
}

void TlineMan::resample(Tpoints& xy, double maxgap) const {
  Tpoints out;
  auto len = [&](size_t i) {
    return Ttrig::getdistance(double(xy[i].x), double(xy[i].y), double(xy[i + 1].x), double(xy[i + 1].y));
  };
  auto place = [&](size_t i, double f) {
    out.push_back(TPoint{roundPixel(xy[i].x + f * (double(xy[i + 1].x) - xy[i].x)),
                         roundPixel(xy[i].y + f * (double(xy[i + 1].y) - xy[i].y))});
  };
  if (!evenSteps(xy.size(), maxgap, 0, len, [&](size_t steps) { out.reserve(steps + 1); }, place)) return;
  out.push_back(xy.back());
  xy = std::move(out);
}

void TlineMan::resampleWithoutloss(Txyvalues& xy, double maxgap) const {
  if (!(maxgap > 0) || xy.empty()) return;
  Tutil lists;
  Txyvalues out;
  for (size_t i = 0; i < xy.size(); ++i) {
    lists.add(out, xy[i]);
    if (i + 1 >= xy.size()) continue;
    double length = Ttrig::getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    if (!(length > maxgap)) continue;
    double k = std::trunc(length / maxgap);
    if (k > maxNewPoints) continue;   // a gap that small is not meant
    for (double j = 1; j <= k; ++j) lists.add(out, pointAlong(xy[i], xy[i + 1], j / (k + 1)));
  }
  xy = std::move(out);
}

bool TlineMan::removeShortSegments(Txyvalues& xy, double minlength) const {
  if (!(minlength > 0) || xy.size() < 2) return false;
  auto dist = [&](size_t a, size_t b) { return Ttrig::getdistance(xy[a].x, xy[a].y, xy[b].x, xy[b].y); };
  std::vector<double> len(xy.size() - 1);
  for (size_t i = 0; i < len.size(); ++i) len[i] = dist(i, i + 1);
  // the recorded lengths keep their indices; only a merged entry is updated
  int64_t j = static_cast<int64_t>(len.size()) - 1;
  bool found = false;
  for (int64_t i = j; i >= 0; --i) {
    if (!(len[i] < minlength)) continue;
    found = true;
    if (i == 0) {
      if (xy.size() > 2) xy.erase(xy.begin() + 1);
    } else if (i < j && len[i - 1] > len[i + 1]) {
      len[i] = dist(i, i + 2);
      xy.erase(xy.begin() + (i + 1));
    } else {
      len[i - 1] = dist(i - 1, i + 1);
      xy.erase(xy.begin() + i);
    }
    --j;
  }
  return found;
}

namespace {
// Runs work(wrap) on the ring with its closing point (the first again) taken off, and closes
// it again after; wrap(i) steps round the open ring from either end. Fewer than three points
// are left alone.
template <class Work>
void onOpenRing(const TlineMan& lm, Txyvalues& xy, Work&& work) {
  if (xy.size() < 3) return;
  bool wasClosed = lm.closed(xy);
  if (wasClosed) xy.pop_back();
  auto wrap = [&](int64_t i) {
    int64_t n = static_cast<int64_t>(xy.size());
    return i < 0 ? n - 1 : i >= n ? 0 : i;
  };
  work(wrap);
  if (wasClosed) lm.closeLoop(xy);
}
}  // namespace

void TlineMan::eliminateSpikes(Txyvalues& xy) const {
  onOpenRing(*this, xy, [&](auto wrap) {
    // the walk stops below three points: a two-point remainder would see its own ends as the
    // two sides of a spike and be emptied
    for (int64_t n = static_cast<int64_t>(xy.size()) - 2; n >= 0 && xy.size() >= 3; --n) {
      if (n >= static_cast<int64_t>(xy.size())) n = static_cast<int64_t>(xy.size()) - 1;
      int64_t before = wrap(n - 1), after = wrap(n + 1);
      if (!equal(xy[before], xy[after])) continue;
      // n is the tip of an out-and-back spike: the point after it and the tip go
      xy.erase(xy.begin() + after);
      if (after < n) --n;
      xy.erase(xy.begin() + n);
    }
  });
}

void TlineMan::eliminateSpikes(Txyvalues& xy, double minangle) const {
  onOpenRing(*this, xy, [&](auto wrap) {
    int64_t i = static_cast<int64_t>(xy.size()) - 1;
    while (i >= 0 && xy.size() > 2) {
      if (i >= static_cast<int64_t>(xy.size())) i = static_cast<int64_t>(xy.size()) - 1;
      const xyrec &a = xy[wrap(i - 1)], &b = xy[i], &c = xy[wrap(i + 1)];
      double angle = Ttrig::AngleBetweenLines(a.x, a.y, b.x, b.y, c.x, c.y);
      if (minangle > angle) {
        xy.erase(xy.begin() + i);
        if (i < static_cast<int64_t>(xy.size()) - 2) continue;
      }
      --i;
    }
  });
}
