#include "topology/r_Geom_step.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"

#include <cmath>

namespace {
uint32_t randSeedValue = 0;
}

void setRandSeed(uint32_t seed) { randSeedValue = seed; }

double programRandom() {
  randSeedValue = randSeedValue * 134775813u + 1u;
  return randSeedValue / 4294967296.0;
}

void TstepLine::setMinMax(double aMin, double aMax) {
  min = aMin;
  max = aMax;
  randomMode = aMin > 0 && aMax > 0;
}

void TstepLine::setA(const Tpoints& points) {
  a = points;
  asInteger = true;
  start();
}

void TstepLine::setXy(const Txyvalues& xy) {
  fxy = xy;
  theLineMan().eliminateDuplicates(fxy);
  asInteger = false;
  start();
}

int32_t TstepLine::pointCount() const {
  return static_cast<int32_t>(asInteger ? a.size() : fxy.size());
}

xyrec TstepLine::vertex(int32_t i) const {
  if (asInteger) return xyrec{static_cast<double>(a[i].x), static_cast<double>(a[i].y)};
  return fxy[i];
}

double TstepLine::segmentLength(int32_t i) const {
  xyrec p = vertex(i), q = vertex(i + 1);
  return Ttrig::getdistance(p.x, p.y, q.x, q.y);
}

void TstepLine::segmentDirection(int32_t i) {
  xyrec p = vertex(i), q = vertex(i + 1);
  double len = Ttrig::getdistance(p.x, p.y, q.x, q.y);
  if (len > 0) {
    fsing = (q.y - p.y) / len;
    fcosg = (q.x - p.x) / len;
  }
}

void TstepLine::start() {
  remnant = 0;
  total = asInteger ? theLineMan().linelength(a) : theLineMan().linelength(fxy);
  if (fspacing == 0) fspacing = 10;
  if (startOffset) {
    double q = total / fspacing;
    remnant = (q - std::trunc(q)) * fspacing / 2;
  }
  used = remnant;
  fpos = remnant;
  cnt = 0;
  vcnt = 0;
  sCnt = -1;
  fsing = fcosg = 0;
  if (pointCount() < 2) {
    // nothing to walk: the first call ends the walk
    d = 0;
    u = 0;
    used = total + 1;
    return;
  }
  d = segmentLength(0);
  segmentDirection(0);
  // a first segment without length (a repeated integer point) has no fraction: the walk
  // starts at its point and the direction stays 0, where 0 / 0 would hand out a point that
  // is not a number
  u = d > 0 ? remnant / d : 0;
}

bool TstepLine::getNext(double& x, double& y) {
  if (used > total) return false;
  fpos = used;
  if (randomMode && used == 0) setRandSeed(99);
  xyrec p = vertex(cnt), q = vertex(cnt + 1);
  x = p.x + u * (q.x - p.x);
  y = p.y + u * (q.y - p.y);
  foldsing = fsing;
  foldcosg = fcosg;
  double step;
  if (randomMode) step = min + programRandom() * (max - min);
  else if ((vcnt & 1) != 0 && fspacing2 > 0) step = fspacing2;
  else step = fspacing;
  // a step that does not move would never end the walk
  if (!(step > 0)) step = total > 0 ? total : 1;
  remnant += step;
  used += step;
  ++vcnt;
  ++sCnt;
  const int32_t last = pointCount() - 1;
  while (remnant > d && used <= total) {
    ++cnt;
    if (cnt >= last) {
      used = total + 1;
      break;
    }
    remnant -= d;
    d = segmentLength(cnt);
    if (d > 0) segmentDirection(cnt);
  }
  u = d > 0 ? remnant / d : 0;   // as at the start: no fraction of a segment without length
  return true;
}

bool TstepLine::getNext(int32_t& xi, int32_t& yi) {
  double x, y;
  if (!getNext(x, y)) return false;
  xi = static_cast<int32_t>(std::nearbyint(x));
  yi = static_cast<int32_t>(std::nearbyint(y));
  return true;
}

bool TstepLine::getNextLossless(double& x, double& y) {
  const int32_t n = pointCount();
  if (cnt >= n) return false;
  if (cnt == n - 1) {
    xyrec p = vertex(cnt);
    x = p.x;
    y = p.y;
    ++cnt;
    return true;
  }
  // the point and its direction first: a segment's first vertex is handed out with the
  // direction of the segment before it, as getNext hands out a point on a vertex
  xyrec p = vertex(cnt), q = vertex(cnt + 1);
  x = p.x + u * (q.x - p.x);
  y = p.y + u * (q.y - p.y);
  foldsing = fsing;
  foldcosg = fcosg;
  if (u == 0) {
    if (cnt > 0) {
      d = segmentLength(cnt);
      fsing = (q.y - p.y) / d;
      fcosg = (q.x - p.x) / d;
    }
    const double n = d / fspacing;
    steps = static_cast<int32_t>(std::trunc(n));
    if (n - std::trunc(n) > 0) ++steps;
    vcnt = 0;
  }
  ++vcnt;
  u = static_cast<double>(vcnt) / steps;
  if (vcnt >= steps) {
    u = 0;
    ++cnt;
  }
  return true;
}
