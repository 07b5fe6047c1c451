/*
 * Projects longitude and latitude onto an interrupted world map and reads map points back. The
 * constructor measures the cap's centre and scale through getXY and only then sets started, which
 * switches the cap on. After that getXY picks a formula by position, getLL tries the inverse of
 * each formula and keeps an answer that projects back onto the point, and processLine and
 * VelmorSea both fill the shared results. The boundaries in getXY, region, inZone and cross have
 * to agree, or points land on the wrong side of a cut.
 */
#include "coords/r_ll_velmor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {
constexpr double pi = std::numbers::pi;
constexpr double rad = pi / 180;
}  // namespace

Tvelmor::Tvelmor(double centreX, double centreY) {
  long0 = -20 * rad;
  ear = 6367467;
  c = 1.4;
  p0 = ear * c;
  k = 15 * rad;
  leftSplit = -28;
  leftK = 35 * rad;
  // Radius from the cone's apex at 35 N by the lobes' rule rho = p0 - ear * (phi - k). The
  // American lobe hinges there and not at 15 N.
  leftP0 = p0 - (leftK - k) * ear;
  leftRk = std::cos(leftK) * ear;
  rk = std::cos(k) * ear;
  centrex = centreX;
  centrey = centreY;
  started = false;
  // With started still false these calls use the lobe formula even at the pole. On 20 E theta is
  // zero, so y depends on latitude alone, and the difference over 30 degrees gives step, about
  // 111133 metres a degree.
  double x = 0;
  getXY(20, -60, x, step);
  getXY(20, -90, ax, ay);
  step = (step - ay) / 30;
  getXY(0, 90, x, by);
  getXY(0, -90, polex, poley);
  started = true;
}

Tvelmor::~Tvelmor() { clear(); }

// An empty lookup is what makes getLL build its table, so the next getLL after this fills it
// again.
void Tvelmor::clear() {
  results.clear();
  lookup.clear();
}

// The cap's limit moves south evenly going east from 20 E: -40 at 20, -44 at 80, and nearly -64
// just before 20 is reached again.
double Tvelmor::VelmorEdge(double Long) const {
  if (Long < 20) Long += 360;
  return -40 - (Long - 20) / 15;
}

// Both arcs give -190 at 52 N, so the cut has no step there. The northern one ends at -169 at 67
// N, the value VelmorLeftedge uses beyond it.
double Tvelmor::Getalaska(double lat) const {
  // the southern arc meets the cut's straight part south of the equator at -148.009
  if (lat < 52) return -190 + 28.88 * (1 - std::cos(pi * (52 - lat) / 80));
  return -179.5 - 10.5 * std::cos(pi * (lat - 52) / 15);
}

double Tvelmor::VelmorLeftedge(double lat) const {
  if (lat >= 0 && lat <= 67) return Getalaska(lat);
  if (lat >= -56 && lat < 0) return -148 - lat;
  return -169;
}

// Unlike region, this sorts out longitudes written from the other side of the Pacific cut. At 52 N
// the edge is -190, so 175 lies past -190 + 360 = 170 and counts as lobe 0. The north has no
// number of its own here; inNorth is set on the side.
int32_t Tvelmor::inZone(double Long, double lat) {
  inNorth = Long < -28 ? lat >= 35 : lat >= 15;
  if (InAntarctica(Long, lat)) return 4;
  int32_t lobe = Long <= -28 ? 0 : Long <= 70 ? 1 : 3;
  const double edge = VelmorLeftedge(lat);
  if (lobe == 0 && Long < edge) lobe = 3;
  else if (lobe == 3 && Long > edge + 360) lobe = 0;
  return lobe;
}

double Tvelmor::integral(double lat) const {
  const double d = lat - k;
  return (1 + 0.007 * std::sin(3.5 * d)) * d * (1 + 0.0003 * d / rad);
}

double Tvelmor::factor(double lat) const { return 1 - 0.025 * std::sin(3.5 * lat); }

// Parallels keep their true length, so q drops below 1 away from the pole and the circle stays
// open: at 60 S it is 0.5 / 0.5236, about 0.955.
void Tvelmor::antArcticLLtoXY(double Long, double lat, double& x, double& y) const {
  const double b = (lat + 90) * step;
  if (Long > 360) Long -= 360;
  double la = (Long - 20) * rad;
  // The tolerance keeps a longitude a hair under 20 on the starting side of the gap: 19.999 stays
  // near angle zero, while 19.99 goes round to almost a full turn.
  if (la < -0.0001) la += 2 * pi;
  // At the pole b is zero, and any finite q then gives (ax, ay).
  const double q = b == 0 ? 1 : ear * std::cos(lat * rad) / b;
  x = b * std::sin(q * la) + ax;
  y = b * std::cos(q * la) + ay;
}

// Must choose exactly as getXY does, because fits relies on it to reject an inverse worked out
// with the wrong formula.
int32_t Tvelmor::region(double Long, double lat) const {
  if (started && InAntarctica(Long, lat)) return 4;
  const int32_t lobe = Long <= -28 ? 0 : Long <= 70 ? 1 : 3;
  const double phir = lat * rad - k;
  if (phir >= 0 && (lobe != 0 || phir + k >= leftK)) return 2;
  return lobe;
}

void Tvelmor::getXY(double Long, double lat, double& x, double& y) {
  if (started && InAntarctica(Long, lat)) {
    antArcticLLtoXY(Long, lat, x, y);
    return;
  }
  const double phi = lat * rad;
  const double phir = phi - k;
  const int32_t lobe = Long <= -28 ? 0 : Long <= 70 ? 1 : 3;
  const double lambda = Long * rad + long0;
  double rho = 0, theta = 0;
  // The north begins at 15 N, but at 35 N above the American lobe. At 15 N rho is p0 by either
  // formula and theta comes to lambda * rk / p0 for lobes 1 and 3, so they join the north without
  // a step.
  if (phir >= 0 && (lobe != 0 || phir + k >= leftK)) {
    rho = p0 - ear * integral(phi);
    theta = ear * std::cos(phi) * lambda / rho;
  } else {
    rho = p0 - ear * phir;
    const double C = lobe == 0 ? -67 : lobe == 1 ? 20 : 125;
    const double cl = C * rad + long0;
    const double spread = ear * std::cos(phi) * (lambda - cl) / rho;
    if (lobe == 1) {
      theta = spread + cl * rk / p0;
    } else if (lobe == 0) {
      const double p0r = std::fabs(phi - leftK);
      // The lobe's bend grows up to 30 degrees (0.5236 radians) from 35 N and is constant beyond.
      // There 0.03 * 1 + 0.1 * 0.5236 = 0.08236, so the two branches meet.
      const double b0 = p0r < 0.5235987755982989 ? 0.03 * std::sin(3 * p0r) + 0.1 * p0r : 0.08235987755982989;
      theta = cl * leftRk / leftP0 + spread + b0;
    } else {
      const double a = std::fabs(phir);
      const double b3 = a < 0.5235987755982989 ? 0.03 * std::sin(3 * a) : 0.03;
      theta = cl * rk / p0 + spread - 5 * b3;
    }
  }
  x = rho * std::sin(theta) + centrex;
  y = p0 - rho * std::cos(theta) + centrey;
}

bool Tvelmor::fits(double Long, double lat, double x, double y, int32_t expected) {
  if (!std::isfinite(Long) || !std::isfinite(lat) || lat < -90 || lat > 90) return false;
  const double edge = VelmorLeftedge(lat);
  // The slack lets points on the cut itself pass despite rounding. The cap is exempt, as its
  // formula brings longitudes 360 apart to the same angle.
  if (expected != 4 && (Long < edge - 1e-9 || Long > edge + 360 + 1e-9)) return false;
  if (region(Long, lat) != expected) return false;
  double px = 0, py = 0;
  getXY(Long, lat, px, py);
  return std::hypot(px - x, py - y) < 1e-4;
}

bool Tvelmor::getLL(double& Long, double& lat, double x, double y) {
  if (lookup.empty()) {
    lookup.resize(76);
    for (int i = 0; i <= 75; ++i) lookup[i] = p0 - ear * integral((15.0 + i) * rad);
    zone1 = (-28 * rad + long0) * rk / p0;
    zone3 = (70 * rad + long0) * rk / p0;
    zone0centre = (-65 * rad + long0) * rk / p0;
    zone1centre = (20 * rad + long0) * rk / p0;
    zone3centre = (135 * rad + long0) * rk / p0;
  }
  const double xr = x - centrex, yr = y - centrey - p0;
  const double theta = std::atan2(xr, -yr);
  const double rho = std::hypot(xr, yr);
  // Each part of the map has its own formula; the point is tried against each part and
  // accepted from the first whose answer projects back onto it. The latitudes follow from
  // rho exactly (the north through the monotonic integral, solved by bisection), and the
  // longitudes from theta, so every point drawn is read back where it was drawn.
  // the north
  if (rho < p0 && rho >= lookup[75]) {
    double lo = k, hi = pi / 2;
    for (int it = 0; it < 200 && hi - lo > 1e-15; ++it) {
      const double mid = (lo + hi) / 2;
      if (p0 - ear * integral(mid) > rho) lo = mid;
      else hi = mid;
    }
    const double phi = (lo + hi) / 2;
    const double cosphi = std::cos(phi);
    // At the pole the longitude cannot be divided out, so the point is compared with the stored
    // height by and answered as longitude 0.
    if (cosphi > 1e-12) {
      const double lam = theta * rho / (ear * cosphi);
      const double lon = (lam - long0) / rad, la = phi / rad;
      if (fits(lon, la, x, y, 2)) {
        Long = lon * rad;
        lat = phi;
        return true;
      }
    } else if (std::hypot(xr, yr + p0 - (by - centrey)) < 1e-4) {
      Long = 0;
      lat = pi / 2;
      return true;
    }
  }
  // the three lobes
  {
    // Inverse of the lobes' radius rule. The offsets below have to repeat the theta terms of
    // getXY, or fits refuses the lobe's points.
    const double phi = k + (p0 - rho) / ear;
    const double cosphi = std::cos(phi);
    if (phi > -pi / 2 && cosphi > 1e-12) {
      for (int32_t lobe : {1, 0, 3}) {
        const double C = lobe == 0 ? -67 : lobe == 1 ? 20 : 125;
        const double cl = C * rad + long0;
        double offset = 0;
        if (lobe == 1) {
          offset = cl * rk / p0;
        } else if (lobe == 0) {
          const double p0r = std::fabs(phi - leftK);
          offset = cl * leftRk / leftP0 +
                   (p0r < 0.5235987755982989 ? 0.03 * std::sin(3 * p0r) + 0.1 * p0r : 0.08235987755982989);
        } else {
          const double a = std::fabs(phi - k);
          offset = cl * rk / p0 - 5 * (a < 0.5235987755982989 ? 0.03 * std::sin(3 * a) : 0.03);
        }
        const double lam = cl + (theta - offset) * rho / (ear * cosphi);
        const double lon = (lam - long0) / rad, la = phi / rad;
        if (fits(lon, la, x, y, lobe)) {
          Long = std::remainder(lon, 360.0) * rad;
          lat = phi;
          return true;
        }
      }
    }
  }
  // the Antarctic cap
  if (started) {
    const double r = std::hypot(xr - (polex - centrex), yr + p0 - (poley - centrey));
    if (step > 0 && r / step <= 60) {
      const double la = -90 + r / step;
      const double phi = la * rad;
      double alpha = std::atan2(xr - (ax - centrex), yr + p0 - (ay - centrey));
      if (alpha < 0) alpha += 2 * pi;
      const double q = r == 0 ? 1 : ear * std::cos(phi) / r;
      // the cap leaves a gap where its 20 E meridian meets itself: just west of that
      // meridian the map angle lies just below zero, which atan2 gives as just below 2 pi
      for (double angle : {alpha, alpha - 2 * pi}) {
        const double lamA = angle / q;
        if (!(lamA < 2 * pi)) continue;
        const double lon = lamA / rad + 20;
        for (double candidate : {lon, lon - 360}) {
          if (fits(candidate, la, x, y, 4)) {
            Long = std::remainder(candidate, 360.0) * rad;
            lat = phi;
            return true;
          }
        }
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------- lines and the outline

void Tvelmor::add(size_t part, double lat, double Long) {
  // Moves the longitude by at most one turn to lie between the two sides of the cut, because getXY
  // picks a lobe from the longitude as given.
  const double edge = VelmorLeftedge(lat);
  if (Long < edge) Long += 360;
  else if (Long > edge + 360) Long -= 360;
  double x = 0, y = 0;
  getXY(Long, lat, x, y);
  if (results.size() <= part) results.resize(part + 1);
  results[part].push_back({x, y});
}

bool Tvelmor::cross(double x1, double y1, double x2, double y2, double& ax1, double& ay1, double& ax2, double& ay2) {
  const int32_t z1 = inZone(x1, y1), z2 = inZone(x2, y2);
  if (z1 == z2) return false;
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  // A crossing whose parameter divides by nothing (ends at one latitude on either side of the
  // Antarctic boundary, say) has no position: it fails as an arithmetic failure, which ends
  // the part without crossing points.
  auto ratio = [](double num, double den) {
    if (den == 0) throw std::domain_error("crossing of a cut divides by zero");
    return num / den;
  };
  if (z1 == 4 || z2 == 4) {
    // the parameters at which each end's boundary latitude is met, averaged
    const double e1 = VelmorEdge(x1), e2 = VelmorEdge(x2);
    const double d = (y2 - y1);
    const double t = (ratio(e1 - y1, d) + ratio(e2 - y1, d)) / 2;
    const double x = lerp(x1, x2, t);
    // InAntarctica is a strict test, so the edge latitude itself belongs to the lobe and the cap's
    // point lies 0.001 below it. Along 80 E from -40 to -50 the edge is -44, t is 0.4, and the
    // points fall at -44 and -44.001.
    const double capLat = VelmorEdge(x) - 0.001, outLat = VelmorEdge(x);
    ax1 = x, ax2 = x;
    ay1 = z1 == 4 ? capLat : outLat;
    ay2 = z2 == 4 ? capLat : outLat;
    return true;
  }
  if ((z1 == 0 && z2 == 1) || (z1 == 1 && z2 == 0)) {
    const double t = ratio(-28 - x1, x2 - x1);
    const double lat = lerp(y1, y2, t);
    ax1 = z1 == 0 ? -28 : -27.99;
    ax2 = z2 == 0 ? -28 : -27.99;
    ay1 = ay2 = lat;
    return true;
  }
  if ((z1 == 1 && z2 == 3) || (z1 == 3 && z2 == 1)) {
    const double t = ratio(70 - x1, x2 - x1);
    const double lat = lerp(y1, y2, t);
    const bool eastwards = x2 > x1;
    ax1 = z1 == 1 ? 70 : (eastwards ? 70.019 : 70.01);
    ax2 = z2 == 1 ? 70 : (eastwards ? 70.019 : 70.01);
    ay1 = ay2 = lat;
    return true;
  }
  // the Pacific cut between lobes 3 and 0
  double a = x1 > 0 ? x1 - 360 : x1, b = x2 > 0 ? x2 - 360 : x2;
  const double d = b - a;
  // Longitudes above zero were lowered by 360, so they compare directly with the edge. Along 52 N
  // from 160 to -150, a is -200 and d is 50; t is 10 / 50 = 0.2, and the two points get longitudes
  // 169.999 and -189.999.
  const double t = (ratio(VelmorLeftedge(y1) - a, d) + ratio(VelmorLeftedge(y2) - a, d)) / 2;
  const double lat = lerp(y1, y2, t);
  const double edge = VelmorLeftedge(lat);
  ax1 = z1 == 3 ? edge + 360 - 0.001 : edge + 0.001;
  ax2 = z2 == 3 ? edge + 360 - 0.001 : edge + 0.001;
  ay1 = ay2 = lat;
  return true;
}

// Needs at least one point, because the last one is added after the loop. A single point gives one
// part holding just that point.
void Tvelmor::processLine(const Txyvalues& xy) {
  clear();
  size_t part = 0;
  for (size_t n = 0; n + 1 < xy.size(); ++n) {
    add(part, xy[n].y, xy[n].x);
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    bool crossed = false;
    // Floating point here raises nothing by itself: a crossing that comes out as no number
    // (from ends that are no numbers) counts as an arithmetic failure like a division by zero.
    try {
      crossed = cross(xy[n].x, xy[n].y, xy[n + 1].x, xy[n + 1].y, cx1, cy1, cx2, cy2);
      if (crossed && !(std::isfinite(cx1) && std::isfinite(cy1) && std::isfinite(cx2) && std::isfinite(cy2))) {
        ++part;
        continue;
      }
    } catch (const std::exception&) {
      ++part;
      continue;
    }
    if (crossed) {
      add(part, cy1, cx1);
      ++part;
      add(part, cy2, cx2);
    }
  }
  add(part, xy.back().y, xy.back().x);
}

// Takes the longitude without the shift made in add, so the outline can follow both sides of a
// cut. results[0] must already exist.
void Tvelmor::addXY(double Long, double lat) {
  double x = 0, y = 0;
  getXY(Long, lat, x, y);
  results[0].push_back({x, y});
  minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
}

// Goes straight to the cap formula, which getXY does not use while started is false.
void Tvelmor::addXYcap(double Long, double lat) {
  double x = 0, y = 0;
  antArcticLLtoXY(Long, lat, x, y);
  results[0].push_back({x, y});
  minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
}

void Tvelmor::VelmorSea() {
  // With the cap off, points on or past its boundary are drawn by the lobes' formulas. The outline
  // is one continuous line, so the order of the loops below is the drawing order: down the Pacific
  // edge, round the lobes and the cap, and up the other side of the cut.
  started = false;
  doingSea = true;
  clear();
  results.emplace_back();
  minx = miny = 2147483647;
  maxx = maxy = -2147483647;
  for (int lat = 90; lat >= -55; --lat) addXY(VelmorLeftedge(lat), lat);
  // where the line of longitude -148 - lat meets the Antarctic boundary; the search stops at
  // the pole whatever happens
  {
    // The two lines meet where lat = -40 - (192 - lat) / 15, at about -56.571. The later search,
    // starting from -60, ends at the same latitude on the other side of the cut.
    double lat = -55;
    for (int n = 0; n < 40000 && lat > -90; ++n, lat -= 0.001)
      if (lat < VelmorEdge(-148 - lat)) break;
    addXY(-148 - lat, lat);
  }
  for (int lon = -85; lon <= -25; lon += 5) {
    const double l = lon > -28 ? -28 : lon;
    addXY(l, VelmorEdge(l));
  }
  for (int lat = -55; lat <= 35; ++lat) addXY(-28, lat);
  for (int lat = 35; lat >= -60; --lat) addXY(-27.9999, lat);
  addXY(-27.9999, VelmorEdge(-27.9999));
  for (int lon = -20; lon <= 15; lon += 5) addXY(lon, VelmorEdge(lon));
  // 19.999 and 19.99 fall on opposite sides of the tolerance in antArcticLLtoXY, so the line runs
  // down one side of the cap's gap to the pole and back up the other.
  addXYcap(19.999, VelmorEdge(19.999));
  addXYcap(19.999, -90);   // the pole, (ax, ay)
  for (int lat = -89; lat <= -65; ++lat) addXYcap(19.99, lat);
  addXYcap(19.99, VelmorEdge(19.99));
  // Runs westwards round the cap's rim. The last value, -340, becomes 20, where the cap and lobe 1
  // share the point at 40 S.
  for (int lon = 15; lon >= -340; lon -= 5) {
    const double l = lon < -180 ? lon + 360 : lon;
    addXYcap(l, VelmorEdge(l));
  }
  for (int lon = 20; lon <= 70; lon += 5) addXY(lon, VelmorEdge(lon));
  for (int lat = -40; lat <= 15; ++lat) addXY(70, lat);
  for (int lat = 15; lat >= -40; --lat) addXY(70.0001, lat);
  addXY(70.0001, VelmorEdge(70.0001));
  for (int lon = 75; lon <= 265; lon += 5) addXY(lon, VelmorEdge(lon));
  {
    double lat = -60;
    for (int n = 0; n < 1000000 && lat < 0; ++n, lat += 0.0001)
      if (lat >= VelmorEdge(212 - lat)) break;
    addXY(212 - lat, lat);
  }
  for (int h = -22; h <= -1; ++h) addXY(272 - 2.5 * (h + 24), 2.5 * h);
  for (int lat = 0; lat <= 67; ++lat) addXY(Getalaska(lat) + 360, lat);
  for (int lat = 70; lat <= 90; ++lat) addXY(191, lat);
  started = true;
  doingSea = false;
}
