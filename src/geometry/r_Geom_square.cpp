// Shape regularisation: slivers, the dominant edge direction, squaring corners to it and
// removing vertices where a line hardly turns.
#include "geometry/r_Geom.h"

#include "geometry/r_base_trig.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double quarter = pi / 2;

double bearing(const xyrec& a, const xyrec& b) { return Ttrig::arcTan(b.x - a.x, b.y - a.y); }

double fold(double v, double t) {
  while (v < t - pi / 4) v += quarter;
  while (v > t + pi / 4) v -= quarter;
  return v;
}

// the segment bearings of a ring
std::vector<double> bearings(const Txyvalues& ring) {
  std::vector<double> b;
  for (size_t k = 0; k + 1 < ring.size(); ++k) b.push_back(bearing(ring[k], ring[k + 1]));
  return b;
}

double turnAt(const Txyvalues& xy, size_t prev, size_t at, size_t next) {
  return std::fabs(Ttrig::changeOfDirection(xy[prev].x, xy[prev].y, xy[at].x, xy[at].y, xy[next].x, xy[next].y));
}

}  // namespace

bool TlineMan::isSliver(const Txyvalues& xy) {
  const int count = static_cast<int>(xy.size());
  if (count >= 10) return false;
  // a line of two points has no corner: its one "turn" would be taken from a segment of no
  // length, and the answer would depend on which way the line runs
  if (count < 3) return false;
  int score = 0;
  for (int i = 0; i <= count - 2; ++i) {
    const int prev = i == 0 ? count - 2 : i - 1;
    const double turn = turnAt(xy, prev, i, i + 1) * 57.29577951308232;
    if (turn > 178) score += 2;
    else if (turn > 175) score += 1;
  }
  return score > 1;
}

double TlineMan::findPolyAxis(const Txyvalues& xy) {
  if (xy.size() < 2) return 0;
  const double t = bearing(xy[0], xy[1]);
  double sum = 0, weight = 0;
  for (size_t k = 0; k + 1 < xy.size(); ++k) {
    const double h = std::hypot(xy[k + 1].x - xy[k].x, xy[k + 1].y - xy[k].y);
    sum += fold(bearing(xy[k], xy[k + 1]), t) * h;
    weight += h;
  }
  // a ring whose points all coincide has no weighted mean (0 / 0): its first bearing stands
  return weight > 0 ? sum / weight : t;
}

double TlineMan::findLongPolyAxis(const Txyvalues& xy) {
  double axis = findPolyAxis(xy);
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (const auto& p : xy) {
    const double r = std::hypot(p.x, p.y), b = Ttrig::arcTan(p.x, p.y);
    const double X = r * std::sin(b - axis), Y = r * std::cos(b - axis);
    if (first) minX = maxX = X, minY = maxY = Y, first = false;
    minX = std::min(minX, X), maxX = std::max(maxX, X), minY = std::min(minY, Y), maxY = std::max(maxY, Y);
  }
  if (maxX - minX > maxY - minY) axis = Ttrig::inPi(axis + quarter);
  return axis;
}

void TlineMan::MakeSquare(TpolyXyValues& rings) {
  if (rings.empty() || rings[0].size() < 2) return;
  double angle = bearing(rings[0][0], rings[0][1]);
  {
    double sum = 0, weight = 0;
    for (const auto& ring : rings)
      for (size_t k = 0; k + 1 < ring.size(); ++k) {
        const double h = std::hypot(ring[k + 1].x - ring[k].x, ring[k + 1].y - ring[k].y);
        sum += fold(bearing(ring[k], ring[k + 1]), angle) * h;
        weight += h;
      }
    if (weight > 0) angle = sum / weight;   // rings without length: the first bearing stands
  }
  auto quarterOf = [&](double b) {
    int q = static_cast<int>(std::nearbyint((b - angle) / quarter));
    while (q < 0) q += 4;
    while (q > 3) q -= 4;
    return q;
  };
  // points between two segments running the same way go, but a ring keeps its three corners:
  // a flat triangle would otherwise fold into an out-and-back line without area
  for (auto& ring : rings) {
    std::vector<int> q;
    for (double b : bearings(ring)) q.push_back(quarterOf(b));
    for (int s = static_cast<int>(q.size()) - 2; s >= 0; --s)
      if (q[s] == q[s + 1] && ring.size() > 4) {
        ring.erase(ring.begin() + s + 1);
        q.erase(q.begin() + s + 1);
      }
  }
  // Corners meet where the lines through the neighbouring midpoints along the snapped
  // directions cross. The crossing is solved with direction vectors relative to the first
  // midpoint: tangents of bearings are infinite for east and west sides and the absolute
  // coordinates of the national grid would swallow the digits of the offsets.
  for (int pass = 0; pass < 5; ++pass) {
    for (auto& ring : rings) {
      const int n = static_cast<int>(ring.size());
      if (n == 0) continue;   // no last point to set
      const std::vector<double> b = bearings(ring);
      auto snap = [&](double v) { return angle + std::nearbyint((v - angle) / quarter) * quarter; };
      for (int c = 0; c <= n - 2; ++c) {
        const int in = c == 0 ? n - 2 : c - 1;
        const double b1 = snap(b[in]), b2 = snap(b[c]);
        const xyrec& inStart = ring[in];
        const xyrec m1{(inStart.x + ring[c].x) / 2, (inStart.y + ring[c].y) / 2};
        const xyrec m2{(ring[c].x + ring[c + 1].x) / 2, (ring[c].y + ring[c + 1].y) / 2};
        const double d1x = std::sin(b1), d1y = std::cos(b1), d2x = std::sin(b2), d2y = std::cos(b2);
        const double cross = d1x * d2y - d1y * d2x;
        if (std::fabs(cross) < 1e-9) continue;   // the two sides run the same way
        // a corner whose incoming side runs within a ten-thousandth of a turn of north stays
        const double turns = Ttrig::in2pi(b1) / (2 * pi);
        if (std::fabs(turns - std::trunc(turns)) < 0.0001) continue;
        const double ox = m2.x - m1.x, oy = m2.y - m1.y;
        const double s = (ox * d2y - oy * d2x) / cross;
        ring[c] = {m1.x + s * d1x, m1.y + s * d1y};
      }
      ring[n - 1] = ring[0];
    }
  }
  // as above, a ring keeps its three corners however little it turns at them
  for (auto& ring : rings)
    for (int v = static_cast<int>(ring.size()) - 2; v >= 1; --v)
      if (turnAt(ring, v - 1, v, v + 1) < pi / 20 && ring.size() > 4) ring.erase(ring.begin() + v);
}

void TlineMan::straighten(Txyvalues& xy, double minangle) {
  const double limit = minangle * 0.0174532925199433;
  bool deleted = true;
  while (deleted) {
    deleted = false;
    if (xy.size() < 3) return;
    for (int v = static_cast<int>(xy.size()) - 2; v >= 1; --v)
      if (turnAt(xy, v - 1, v, v + 1) < limit) {
        xy.erase(xy.begin() + v);
        deleted = true;
      }
  }
}
