#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_Geom3D_cell.h"
#include "terrain3d/r_Geom3D_lanes.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "terrain3d/r_geomBase.h"
#include "platform/p_cpu.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// TplaneMin

void TplaneMin::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                     double z3) {
  A = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
  B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
  C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
  isFlat = z2 == z1 && z3 == z1;
  flatZ = z1;
  isVertical = C == 0;
  sq = 0;
}

void TplaneMin::init(double x, double y, double z, double a, double b, double c) {
  A = a;
  B = b;
  C = c;
  D = -(a * x + b * y + c * z);
  isFlat = a == 0 && b == 0;
  flatZ = z;
  isVertical = c == 0;
  sq = 0;
}

void TplaneMin::init(double a, double b, double c, double d) {
  A = a;
  B = b;
  C = c;
  D = d;
  isFlat = a == 0 && b == 0;
  flatZ = c != 0 ? -d / c : 0;
  isVertical = c == 0;
  sq = 0;
}

double TplaneMin::z(double x, double y) const {
  if (isFlat) return flatZ;
  if (C != 0) return -(A * x + B * y + D) / C;
  return 0;
}

double TplaneMin::slope() const {
  double t = ArcTan(C, std::sqrt(A * A + B * B));
  double s = t >= 0 ? M_PI / 2 - t : M_PI / 2 + t;
  if (std::fabs(s) < 1e-6) return 0;
  return s;
}

double TplaneMin::bearing() const { return Ttrig::inPi(ArcTan(A, B)); }

double TplaneMin::SinOfAngleToLine(double x1, double y1, double z1, double x2, double y2, double z2) {
  double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  if (sq == 0) sq = std::sqrt(A * A + B * B + C * C);
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // a line of no length, or a plane of no normal, makes no angle: 0 rather than NaN, which
  // would pass through every comparison of the sight lines built on it
  if (len == 0 || sq == 0) return 0;
  return (A * dx + B * dy + C * dz) / (len * sq);
}

double TplaneMin::angleToLine(double x1, double y1, double z1, double x2, double y2, double z2) {
  return ArcSin(SinOfAngleToLine(x1, y1, z1, x2, y2, z2));
}

void TplaneMin::UnitVector(double& ua, double& ub, double& uc) {
  if (sq == 0) sq = std::sqrt(A * A + B * B + C * C);
  // a normal of no length has no direction: (0, 0, 0) rather than a division by 0
  if (sq == 0) {
    ua = ub = uc = 0;
    return;
  }
  ua = A / sq;
  ub = B / sq;
  uc = C / sq;
}

// ---------------------------------------------------------------------------------------------
// TplaneLite

bool TplaneLite::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                      double z3) {
  TplaneMin::init(x1, y1, z1, x2, y2, z2, x3, y3, z3);
  fslope = 2147483647.0;
  denom = std::sqrt(A * A + B * B + C * C);
  fbear = TplaneMin::bearing() * 180 / M_PI;
  if (!std::isfinite(denom) || !std::isfinite(fbear)) {
    denom = 1;
    return false;
  }
  return true;
}

bool TplaneLite::init(double a, double b, double c, double d) {
  TplaneMin::init(a, b, c, d);
  fslope = 2147483647.0;
  denom = std::sqrt(A * A + B * B + C * C);
  fbear = TplaneMin::bearing() * 180 / M_PI;
  if (!std::isfinite(denom) || denom == 0) {
    denom = 1;
    return false;
  }
  return true;
}

double TplaneLite::slope() {
  if (fslope == 2147483647.0) {
    double s = TplaneMin::slope() * 180 / M_PI;
    if (std::fabs(s) < 1e-4) s = 0;
    fslope = s;
  }
  return fslope;
}

double TplaneLite::distanceFromPlane(double x, double y, double z) const {
  return (A * x + B * y + C * z + D) / denom;
}

double TplaneLite::DistanceFromPlaneEx(double x, double y, double z, double& fx, double& fy, double& fz) const {
  double d = distanceFromPlane(x, y, z);
  fx = x - d / denom * A;
  fy = y - d / denom * B;
  fz = z - d / denom * C;
  return d;
}

double TplaneLite::quickbearingRadians(const xyzrec& p1, const xyzrec& p2, const xyzrec& p3) const {
  const double x1 = p1.x, y1 = p1.y, z1 = p1.z, x2 = p2.x, y2 = p2.y, z2 = p2.z, x3 = p3.x, y3 = p3.y, z3 = p3.z;
  double a = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
  double b = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
  return ArcTan(a, b);
}

double TplaneLite::quickbearing(const xyzrec& p1, const xyzrec& p2, const xyzrec& p3) const {
  return quickbearingRadians(p1, p2, p3) * 180 / M_PI;
}

bool TplaneLite::lineintersects(double x1, double y1, double z1, double x2, double y2, double z2, double& u) const {
  return lineIntersects(abcdRec{A, B, C, D}, x1, y1, z1, x2, y2, z2, u);
}

bool TplaneLite::lineintersects(const xyzrec& from, const xyzrec& to, double& u, xyzrec& at) const {
  const double x1 = from.x, y1 = from.y, z1 = from.z;
  double dx = to.x - x1, dy = to.y - y1, dz = to.z - z1;
  double den = A * dx + B * dy + C * dz;
  if (std::fabs(den) < 1e-6) return false;
  u = -(A * x1 + B * y1 + C * z1 + D) / den;
  at = {x1 + u * dx, y1 + u * dy, z1 + u * dz};
  return true;
}

// ---------------------------------------------------------------------------------------------
// TplaneBasic

void TplaneBasic::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                       double z3) {
  A = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
  B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
  C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
  isFlat = z2 == z1 && z3 == z1;
  flatz = z1;
}

void TplaneBasic::init(double x, double y, double z, double slope, double bearing) {
  double s = slope * M_PI / 180, b = bearing * M_PI / 180;
  init(x, y, z, x + std::sin(b) * std::cos(s), y + std::cos(b) * std::cos(s), z + std::sin(s), x + std::cos(b),
       y - std::sin(b), z);
}

double TplaneBasic::z(double x, double y) const {
  if (isFlat) return flatz;
  if (C != 0) return -(A * x + B * y + D) / C;
  return 0;
}

double TplaneBasic::y(double x, double z) const {
  if (!isFlat && B != 0) return -(A * x + C * z + D) / B;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// free functions

double SinOfAngleToLine(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2) {
  double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  double n = std::sqrt(p.A * p.A + p.B * p.B + p.C * p.C);
  double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // no angle without a line or a normal: 0, as the method gives
  if (n == 0 || len == 0) return 0;
  return (p.A * dx + p.B * dy + p.C * dz) / (len * n);
}

double AngleToLine(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2) {
  return ArcSin(SinOfAngleToLine(p, x1, y1, z1, x2, y2, z2));
}

bool lineIntersects(const abcdRec& p, double x1, double y1, double z1, double x2, double y2, double z2, double& u) {
  double den = (x1 - x2) * p.A + (y1 - y2) * p.B + (z1 - z2) * p.C;
  if (std::fabs(den) < 1e-6) return false;
  u = (p.A * x1 + p.B * y1 + p.C * z1 + p.D) / den;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TgridEdge

void TgridEdge::init(int steps, double a0, double a1, double a2, double a3) {
  z0 = a0;
  z1 = a1;
  z2 = a2;
  z3 = a3;
  setsteps(steps);
}

void TgridEdge::setsteps(int n) {
  fsteps = n;
  cx = 3 * f;
  bx = 3 * (1 - 2 * f) - 3 * f;
  ax = 1 - cx - bx;
  cy = 3 * (z1 - z0);
  by = 3 * (z2 - z1) - cy;
  ay = z3 - z0 - cy - by;
  // The x column depends on f and the steps alone: it is built again only when one of them
  // changed; the heights are sampled afresh every time.
  if (xy.size() == static_cast<size_t>(n) + 1 && tableF == f) {
    sampleHeights();
    return;
  }
  tableF = f;
  xy.resize(static_cast<size_t>(n) + 1);
  xy[0] = {0, 0};
  for (int k = 1; k < n; ++k) {
    double u = static_cast<double>(k) / n;
    xy[k] = {((ax * u + bx) * u + cx) * u, 0};
  }
  xy[n] = {1, 0};
  sampleHeights();
  for (remembered& m : memo) m = remembered{};
  inverse.resize(inverseSteps + 1);
  for (int k = 0; k <= inverseSteps; ++k) inverse[k] = parameterAt(static_cast<double>(k) / inverseSteps);
}

void TgridEdge::sampleHeights() {
  const int n = static_cast<int>(xy.size()) - 1;
  if (n < 1) return;
  xy[0].y = z0;
  for (int k = 1; k < n; ++k) xy[k].y = zAtParameter(static_cast<double>(k) / n);
  xy[n].y = z3;
}

// The table gives the segment and a first parameter; a few Newton steps on x(u) then find the
// parameter whose x is exactly the one asked for, so an edge over a linear run of posts is the
// straight line itself and a tilted plane keeps its slope everywhere in the cell.
double TgridEdge::parameterAt(double x) {
  int n = fsteps;
  int k = 1;
  while (k < n && x > xy[k].x) ++k;
  double d = (x - xy[k - 1].x) / (xy[k].x - xy[k - 1].x);
  localU = d;
  double u = (k - 1 + d) / n;
  if (x <= 0 || x >= 1) return u;
  for (int i = 0; i < 4; ++i) {
    double fx = ((ax * u + bx) * u + cx) * u - x;
    double dfx = (3 * ax * u + 2 * bx) * u + cx;
    if (dfx <= 0) break;
    double du = fx / dfx;
    u -= du;
    if (std::fabs(du) < 1e-15) break;
  }
  return u;
}

double TgridEdge::parameterFrom(double x, double guess) {
  if (x <= 0 || x >= 1 || xy.empty()) return parameterAt(x);
  for (const remembered& m : memo)
    if (m.x == x && m.guess == guess) return m.u;
  double u = solveFrom(x, guess);
  memo[memoNext] = {x, guess, u};
  memoNext = (memoNext + 1) % 4;
  return u;
}

double TgridEdge::solveFrom(double x, double guess) {
  double u = guess;
  for (int i = 0; i < 4; ++i) {
    double fx = ((ax * u + bx) * u + cx) * u - x;
    double dfx = (3 * ax * u + 2 * bx) * u + cx;
    if (dfx <= 0) return parameterAt(x);
    double du = fx / dfx;
    u -= du;
    if (std::fabs(du) < 1e-15) break;
  }
  return u;
}

double TgridEdge::parameterQuick(double x) {
  // a post itself: the answer parameterAt gives, without its walk
  if (x == 0 && xy.size() == static_cast<size_t>(fsteps) + 1) {
    localU = 0;
    return 0;
  }
  if (!(x > 0 && x < 1) || inverse.size() != inverseSteps + 1) return parameterAt(x);
  double s = x * inverseSteps;
  int k = std::min(static_cast<int>(s), inverseSteps - 1);
  double u = inverse[k] + (inverse[k + 1] - inverse[k]) * (s - k);
  for (int i = 0; i < 2; ++i) {
    double fx = ((ax * u + bx) * u + cx) * u - x;
    double dfx = (3 * ax * u + 2 * bx) * u + cx;
    if (dfx <= 0) return parameterAt(x);
    u -= fx / dfx;
  }
  return u;
}

double TgridEdge::findTrueZ(double x) {
  double u = parameterAt(x);
  return ((ay * u + by) * u + cy) * u + z0;
}

double TgridEdge::findZ(double x, double& straight) {
  straight = z0 + x * (z3 - z0);
  return findTrueZ(x);
}

// ---------------------------------------------------------------------------------------------
// TgridGeom3

TgridGeom3::TgridGeom3(TNotifyEvent onWantZ) : fonWantz(std::move(onWantZ)) {
  pl = std::make_unique<TplaneMin>();
  topE = std::make_unique<TgridEdge>();
  leftE = std::make_unique<TgridEdge>();
  bottomE = std::make_unique<TgridEdge>();
  rightE = std::make_unique<TgridEdge>();
  setsteps(10);
  if (!lineman) lineman = std::make_unique<TlineMan>();
}

TgridGeom3::~TgridGeom3() = default;

void TgridGeom3::setsteps(int value) {
  if (value < 10) value = 10;
  fsteps = value;
  topE->setsteps(value);
  leftE->setsteps(value);
  bottomE->setsteps(value);
  rightE->setsteps(value);
}

double TgridGeom3::post(int col, int row) {
  requestedcol = col;
  requestedrow = row;
  fonWantz(this);
  return requestedZ;
}

void TgridGeom3::init(int col, int row) {
  if (col == lastCol && row == lastRow) return;
  allZero = true;
  valid = true;
  static const int order[12][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                   {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}};
  if (onWantBlock && onWantBlock(col - 1, row - 1, gz)) {
    // the twelve posts of the order above, without the corners of the block
    const double q[12] = {gz[1][0], gz[2][0], gz[0][1], gz[1][1], gz[2][1], gz[3][1],
                          gz[0][2], gz[1][2], gz[2][2], gz[3][2], gz[1][3], gz[2][3]};
    for (double z : q)
      if (z == -999) {
        valid = false;
        break;
      }
    for (double z : q)
      if (z != 0) {
        allZero = false;
        break;
      }
  } else {
    for (const auto& o : order) {
      double z = post(col - 1 + o[0], row - 1 + o[1]);
      gz[o[0]][o[1]] = z;
      if (z == -999) valid = false;
      if (z != 0) allZero = false;
    }
    if (!valid) outerFromInner();
  }
  if (!allZero) {
    const double a = 0.4;
    const bool ready = bottomE->ready(fsteps, a) && topE->ready(fsteps, a) && leftE->ready(fsteps, a) &&
                       rightE->ready(fsteps, a);
    auto build = [&](TgridEdge& e, double q0, double q1, double q2, double q3) {
      if (ready) {
        e.setHeights(q1, q1 + a * (q2 - q0) / 2, q2 - a * (q3 - q1) / 2, q2);
        return;
      }
      e.f = a;
      e.init(fsteps, q1, q1 + a * (q2 - q0) / 2, q2 - a * (q3 - q1) / 2, q2);
    };
    build(*bottomE, gz[0][1], gz[1][1], gz[2][1], gz[3][1]);
    build(*topE, gz[0][2], gz[1][2], gz[2][2], gz[3][2]);
    build(*leftE, gz[1][0], gz[1][1], gz[1][2], gz[1][3]);
    build(*rightE, gz[2][0], gz[2][1], gz[2][2], gz[2][3]);
  }
  lastCol = col;
  lastRow = row;
}

// The cell's own four posts bound the patch; the eight outside them only shape its edges. At
// the edge of the data (or beside a hole) an outer post has no height: it continues the slope
// of the two posts in line with it, so the cells along the edge keep their heights, a plane
// stays a plane, and nothing is borrowed from beyond the data. Without all four of its own
// posts the cell has no height.
void TgridGeom3::outerFromInner() {
  if (gz[1][1] == -999 || gz[2][1] == -999 || gz[1][2] == -999 || gz[2][2] == -999) return;
  for (int j = 1; j <= 2; ++j) {
    if (gz[0][j] == -999) gz[0][j] = 2 * gz[1][j] - gz[2][j];
    if (gz[3][j] == -999) gz[3][j] = 2 * gz[2][j] - gz[1][j];
  }
  for (int i = 1; i <= 2; ++i) {
    if (gz[i][0] == -999) gz[i][0] = 2 * gz[i][1] - gz[i][2];
    if (gz[i][3] == -999) gz[i][3] = 2 * gz[i][2] - gz[i][1];
  }
  valid = true;
  allZero = true;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      if (((i == 1 || i == 2) || (j == 1 || j == 2)) && gz[i][j] != 0) allZero = false;
}

bool TgridGeom3::edgesShaped() const { return bottomE->ready(fsteps, 0.4) && leftE->ready(fsteps, 0.4); }

double TgridGeom3::getZ(double col, double row) {
  int ci = static_cast<int>(std::trunc(col)), ri = static_cast<int>(std::trunc(row));
  const double u = col - ci, v = row - ri;
  if (edgesShaped()) {
    // Once the edges have their shape, the parameters depend on the fractions alone: solved
    // before the posts are fetched, their arithmetic runs while the posts are on their way.
    const double pu = bottomE->parameterQuick(u), pv = leftE->parameterQuick(v);
    init(ci, ri);
    if (allZero) return 0;
    lastPu = pu;
    lastPv = pv;
    return patchAt(u, v, pu, pv);
  }
  init(ci, ri);
  if (allZero) return 0;
  return patchZ(u, v, lastPu, lastPv, false);
}

double TgridGeom3::patchZ(double u, double v, double& pu, double& pv, bool near) {
  // The four edges share f and their steps, so one solve gives the parameter of top and
  // bottom at u and one that of left and right at v.
  pu = near ? bottomE->parameterFrom(u, pu) : bottomE->parameterQuick(u);
  pv = near ? leftE->parameterFrom(v, pv) : leftE->parameterQuick(v);
  return patchAt(u, v, pu, pv);
}

double TgridGeom3::patchAt(double u, double v, double pu, double pv) const {
  double zb = bottomE->zAtParameter(pu);
  double zt = topE->zAtParameter(pu);
  double zl = leftE->zAtParameter(pv), zls = leftE->z0 + v * (leftE->z3 - leftE->z0);
  double zr = rightE->zAtParameter(pv), zrs = rightE->z0 + v * (rightE->z3 - rightE->z0);
  return zb + (zt - zb) * v + (zl - zls) + ((zr - zrs) - (zl - zls)) * u;
}

double TgridGeom3::getZgradient(double col, double row, double& dzdcol, double& dzdrow) {
  int ci = static_cast<int>(std::trunc(col)), ri = static_cast<int>(std::trunc(row));
  const double u = col - ci, v = row - ri;
  // solved before the posts are fetched where the edges' shape allows, as in getZ
  const bool early = edgesShaped();
  double pu = early ? bottomE->parameterQuick(u) : 0, pv = early ? leftE->parameterQuick(v) : 0;
  init(ci, ri);
  dzdcol = dzdrow = 0;
  if (allZero) return 0;
  if (!early) {
    pu = bottomE->parameterQuick(u);
    pv = leftE->parameterQuick(v);
  }
  lastPu = pu;
  lastPv = pv;
  const double zb = bottomE->zAtParameter(pu), zt = topE->zAtParameter(pu);
  const double zl = leftE->zAtParameter(pv), zls = leftE->z0 + v * (leftE->z3 - leftE->z0);
  const double zr = rightE->zAtParameter(pv), zrs = rightE->z0 + v * (rightE->z3 - rightE->z0);
  // the edges share their x, so one rate of x serves top and bottom, one left and right
  const double xu = bottomE->dxAtParameter(pu), xv = leftE->dxAtParameter(pv);
  const double du = xu > 0 ? 1 / xu : 0, dv = xv > 0 ? 1 / xv : 0;
  const double dzb = bottomE->dzAtParameter(pu), dzt = topE->dzAtParameter(pu);
  const double dzl = leftE->dzAtParameter(pv) * dv - (leftE->z3 - leftE->z0);
  const double dzr = rightE->dzAtParameter(pv) * dv - (rightE->z3 - rightE->z0);
  dzdcol = (dzb + (dzt - dzb) * v) * du + ((zr - zrs) - (zl - zls));
  dzdrow = (zt - zb) + dzl + (dzr - dzl) * u;
  return zb + (zt - zb) * v + (zl - zls) + ((zr - zrs) - (zl - zls)) * u;
}

namespace cellRows {
const inversePiece* edgeInverse() {
  static const std::vector<inversePiece> pieces = [] {
    TgridEdge e(0.4);
    e.init(10, 0, 0, 0, 0);
    std::vector<double> u(inversePieces + 1), m(inversePieces + 1);
    for (int k = 0; k <= inversePieces; ++k) {
      u[k] = e.parameterAt(static_cast<double>(k) / inversePieces);
      // the rate of the parameter along x, per piece
      m[k] = 1 / (e.dxAtParameter(u[k]) * inversePieces);
    }
    std::vector<inversePiece> p(inversePieces);
    for (int k = 0; k < inversePieces; ++k)
      p[k] = {u[k], m[k], 3 * (u[k + 1] - u[k]) - 2 * m[k] - m[k + 1], 2 * (u[k] - u[k + 1]) + m[k] + m[k + 1]};
    return p;
  }();
  return pieces.data();
}
}  // namespace cellRows

namespace {
using cellRows::inversePiece;
using cellRows::edgeInverse;
using cellRows::cellHeightLanes;
#if defined(__x86_64__)
__attribute__((target("avx2"))) double cellHeightAvx2(const inversePiece* pieces, const double (&g)[4][4], double u,
                                                       double v) {
  return cellHeightLanes(pieces, g, u, v);
}

template <bool checked>
__attribute__((target("avx2"))) bool cellHeightOfRowsAvx2(const inversePiece* pieces, const int32_t* p,
                                                           size_t stride, int32_t noData, double u, double v,
                                                           double& z) {
  return cellRows::rowsWide<checked>(pieces, p, stride, noData, u, v, z);
}

bool haveAvx2() { return cpuWideAvx2(); }
#endif
}  // namespace

// the four edges in one AVX2 register: where the processor has them, unless a test asks for pairs
std::atomic<bool> cellLanesWideNow{cpuWideAvx2()};
void setCellLanesWide(bool wide) {
#if defined(__x86_64__)
  cellLanesWideNow.store(wide && haveAvx2(), std::memory_order_relaxed);
#else
  (void)wide;
#endif
}

double TgridGeom3::cellHeight(const double (&g)[4][4], double u, double v) {
  const inversePiece* pieces = edgeInverse();
#if defined(__x86_64__)
  if (cellLanesWide()) return cellHeightAvx2(pieces, g, u, v);
#endif
  return cellHeightLanes(pieces, g, u, v);
}

namespace {
// cellHeightOfRows without AVX2
template <bool checked>
__attribute__((noinline)) bool cellHeightOfRowsPlain(const inversePiece* pieces, const int32_t* p, size_t stride,
                                                     int32_t noData, double u, double v, double& z) {
  return cellRows::rowsPlain<checked>(pieces, p, stride, noData, u, v, z);
}
}  // namespace

namespace {
// The inverse and the processor's kind, asked once: a lookup of heights reads them for every
// point, and a plain load leaves the call a jump to the arithmetic.
std::atomic<const inversePiece*> rowsPieces{nullptr};
__attribute__((noinline, cold)) const inversePiece* firstRowsPieces() {
  const inversePiece* p = edgeInverse();
  rowsPieces.store(p, std::memory_order_release);
  return p;
}
}  // namespace

bool TgridGeom3::cellHeightOfRows(const int32_t* p, size_t stride, int32_t noData, double u, double v, double& z) {
  const inversePiece* pieces = rowsPieces.load(std::memory_order_acquire);
  if (__builtin_expect(pieces == nullptr, 0)) pieces = firstRowsPieces();
#if defined(__x86_64__)
  if (cellLanesWide()) return cellHeightOfRowsAvx2<true>(pieces, p, stride, noData, u, v, z);
#endif
  return cellHeightOfRowsPlain<true>(pieces, p, stride, noData, u, v, z);
}

double TgridGeom3::cellHeightOfHeights(const int32_t* p, size_t stride, double u, double v) {
  const inversePiece* pieces = rowsPieces.load(std::memory_order_acquire);
  if (__builtin_expect(pieces == nullptr, 0)) pieces = firstRowsPieces();
  double z = 0;
#if defined(__x86_64__)
  if (cellLanesWide()) {
    cellHeightOfRowsAvx2<false>(pieces, p, stride, 0, u, v, z);
    return z;
  }
#endif
  cellHeightOfRowsPlain<false>(pieces, p, stride, 0, u, v, z);
  return z;
}

double TgridGeom3::getZ(double col, double row, double cellsize, double& slope, double& bearing) {
  if (edgesShaped() && col - std::trunc(col) <= 0.9999 && row - std::trunc(row) <= 0.9999) {
    // The edges' parameters hang on the fractions alone: those of the point and of its two
    // samples are solved before the posts are fetched, so that their arithmetic runs while the
    // posts are on their way. The same solves in the same order as one after another below.
    const int ci = static_cast<int>(std::trunc(col)), ri = static_cast<int>(std::trunc(row));
    const double c2 = col + 0.000025, r2 = row + 0.0001, c3 = col + 0.0001, r3 = row + 0.00005;
    if (static_cast<int>(std::trunc(c2)) == ci && static_cast<int>(std::trunc(r2)) == ri &&
        static_cast<int>(std::trunc(c3)) == ci && static_cast<int>(std::trunc(r3)) == ri) {
      const double u = col - ci, v = row - ri;
      const double pu = bottomE->parameterQuick(u), pv = leftE->parameterQuick(v);
      const double pu2 = bottomE->parameterFrom(c2 - ci, pu), pv2 = leftE->parameterFrom(r2 - ri, pv);
      const double pu3 = bottomE->parameterFrom(c3 - ci, pu), pv3 = leftE->parameterFrom(r3 - ri, pv);
      init(ci, ri);
      if (allZero) {
        slope = 0;
        bearing = 0;
        return 0;
      }
      lastPu = pu;
      lastPv = pv;
      const double h = patchAt(u, v, pu, pv);
      const double z2 = patchAt(c2 - ci, r2 - ri, pu2, pv2), z3 = patchAt(c3 - ci, r3 - ri, pu3, pv3);
      pl->init(col * cellsize, row * cellsize, h, (col + 0.0001) * cellsize, (row + 0.00005) * cellsize, z3,
               (col + 0.000025) * cellsize, (row + 0.0001) * cellsize, z2);
      bearing = pl->bearing();
      slope = pl->slope();
      return h;
    }
  }
  double h = getZ(col, row);
  if (allZero) {
    slope = 0;
    bearing = 0;
    return h;
  }
  double z1 = h;
  bool moved = false;
  if (col - std::trunc(col) > 0.9999) {
    col = std::trunc(col) + 1 - 0.0001 - 0.00001;
    moved = true;
  }
  if (row - std::trunc(row) > 0.9999) {
    row = std::trunc(row) + 1 - 0.0001 - 0.00001;
    moved = true;
  }
  if (moved) z1 = getZ(col, row);
  // the samples lie in the cell of the point: their parameters start from the point's
  const int ci = static_cast<int>(std::trunc(col)), ri = static_cast<int>(std::trunc(row));
  const double pu0 = lastPu, pv0 = lastPv;
  auto sample = [&](double c, double r) {
    if (static_cast<int>(std::trunc(c)) != ci || static_cast<int>(std::trunc(r)) != ri || ci != lastCol ||
        ri != lastRow)
      return getZ(c, r);
    double pu = pu0, pv = pv0;
    return patchZ(c - ci, r - ri, pu, pv, true);
  };
  double z2 = sample(col + 0.000025, row + 0.0001);
  double z3 = sample(col + 0.0001, row + 0.00005);
  // taken anticlockwise seen from above, so that the bearing is the direction of fall
  pl->init(col * cellsize, row * cellsize, z1, (col + 0.0001) * cellsize, (row + 0.00005) * cellsize, z3,
           (col + 0.000025) * cellsize, (row + 0.0001) * cellsize, z2);
  bearing = pl->bearing();
  slope = pl->slope();
  return h;
}

// ---------------------------------------------------------------------------------------------
// TgridGeom2

namespace {
// Catmull-Rom from z1 to z2 as a Bézier with inner controls z1 + (z2 - z0)/6, z2 - (z3 - z1)/6
double cr(double z0, double z1, double z2, double z3, double u) {
  double b0 = z1, b1 = z1 + (z2 - z0) / 6, b2 = z2 - (z3 - z1) / 6, b3 = z2;
  return b0 + 3 * (b1 - b0) * u + 3 * (b2 - 2 * b1 + b0) * u * u + (b3 - 3 * b2 + 3 * b1 - b0) * u * u * u;
}
double bicubic(const double w[4][4], double s, double t) {
  double v[4];
  for (int b = 0; b < 4; ++b) v[b] = cr(w[0][b], w[1][b], w[2][b], w[3][b], s);
  return cr(v[0], v[1], v[2], v[3], t);
}
}  // namespace

TgridGeom2::TgridGeom2(double xc, double yc, TNotifyEvent onWantZ)
    : pl(std::make_unique<TplaneMin>()), xcell(xc), ycell(yc), fonWantZ(std::move(onWantZ)) {}

TgridGeom2::~TgridGeom2() = default;

double TgridGeom2::post(int c, int r) {
  col = c;
  row = r;
  fonWantZ(this);
  return requestedZ;
}

void TgridGeom2::fetchBlock(int ci, int ri) {
  if (haveBlock && ci == fcol && ri == frow) return;
  for (int b = 0; b < 4; ++b)
    for (int a = 0; a < 4; ++a) z[a][b] = post(ci - 1 + a, ri - 1 + b);
  isZero = z[1][1] == 0 && z[2][1] == 0 && z[1][2] == 0 && z[2][2] == 0;
  haveBlock = true;
  fcol = ci;
  frow = ri;
}

double TgridGeom2::diagonal(int parity, int c, int r, double s, double t) {
  double(*w)[4] = parity == 0 ? z2 : z3;
  bool& have = parity == 0 ? have2 : have3;
  int& kc = parity == 0 ? fcol2 : fcol3;
  int& kr = parity == 0 ? frow2 : frow3;
  if (!have || kc != c || kr != r) {
    for (int b = 0; b < 4; ++b)
      for (int a = 0; a < 4; ++a) w[a][b] = post(c + a - b, r - 2 + a + b);
    have = true;
    kc = c;
    kr = r;
  }
  if (parity == 0) {
    angleX = s;
    angleY = t;
  } else {
    angleX3 = s;
    angleY3 = t;
  }
  return bicubic(w, s, t);
}

double TgridGeom2::getCurvedZ(double c, double r) {
  int ci = static_cast<int>(std::trunc(c)), ri = static_cast<int>(std::trunc(r));
  double fx = c - ci, fy = r - ri;
  fetchBlock(ci, ri);
  if (isZero) return 0;
  double r1 = bicubic(z, fx, fy);
  if (!smoothen) return r1;
  // the diamond of each lattice holding the point, by the cell's parity and the fractions
  auto diamond = [&](int kase, int& dc, int& dr) {
    switch (kase) {
      case 0: dc = ci + 1; dr = ri - 1; break;
      case 1: dc = ci + 1; dr = ri; break;
      case 2: dc = ci; dr = ri - 1; break;
      default: dc = ci; dr = ri; break;
    }
  };
  bool odd = ((ci + ri) & 1) != 0;
  int evenCase, oddCase;
  if (odd) {
    evenCase = fy > fx ? 3 : 0;
    oddCase = fx + fy > 1 ? 1 : 2;
  } else {
    evenCase = fx + fy > 1 ? 1 : 2;
    oddCase = fy > fx ? 3 : 0;
  }
  int dc, dr;
  diamond(evenCase, dc, dr);
  double r2 = diagonal(0, dc, dr, ((c - dc) + (r - dr)) / 2, ((r - dr) - (c - dc)) / 2);
  diamond(oddCase, dc, dr);
  double r3 = diagonal(1, dc, dr, ((c - dc) + (r - dr)) / 2, ((r - dr) - (c - dc)) / 2);
  return (r1 + r2 + r3) / 3;
}

double TgridGeom2::getCurvedZ(double c, double r, double& slope, double& bearing) {
  double za = getCurvedZ(c - 0.001, r);
  double h = getCurvedZ(c, r);
  double zb = getCurvedZ(c, r + 0.001);
  pl->init((c - 0.001) * xcell, r * ycell, za, c * xcell, r * ycell, h, c * xcell, (r + 0.001) * ycell, zb);
  slope = pl->slope();
  bearing = pl->bearing();
  return h;
}

double TgridGeom2::facetZ(double c, double r) {
  int ci = static_cast<int>(std::trunc(c)), ri = static_cast<int>(std::trunc(r));
  double fx = c - ci, fy = r - ri;
  if (!((haveBlock || haveFacet) && ci == fcol && ri == frow)) {
    z[1][1] = post(ci, ri);
    z[2][1] = post(ci + 1, ri);
    z[1][2] = post(ci, ri + 1);
    z[2][2] = post(ci + 1, ri + 1);
    fcol = ci;
    frow = ri;
    haveFacet = true;
    // the cell's corners alone are held: the curved surface here still fetches its whole
    // block, rather than reading the outer posts of another cell
    haveBlock = false;
  }
  double p00 = z[1][1], p10 = z[2][1], p01 = z[1][2], p11 = z[2][2];
  if (fx + fy <= 1) return p00 + fx * (p10 - p00) + fy * (p01 - p00);
  return p01 + fx * (p11 - p01) + (1 - fy) * (p10 - p11);
}
