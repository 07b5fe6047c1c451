// The per-pixel pass of altitude colours, steep slopes, slope and sun shading, over-altitude
// tint and contours, and the flow lines painted over it.
#include "analysis/r_analysis.h"

#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr Tbgr kRed{0, 0, 255};

// c + (t − c) × p / 100 per channel, p within 0..100, rounded
void blend(Tbgr& c, Tbgr t, double p) {
  if (!(p > 0)) return;
  if (p > 100) p = 100;
  FadeColour(c, t, p, c);
}

}  // namespace

double Tanalysis::angleToSun(int32_t col, int32_t row) const {
  uint32_t sb = depth2->getitem(col, row);
  double s = (sb & 0xFFFF) / 100.0 * kDeg;
  // The grid's bearing is the direction in which the ground falls; the plane whose angle to
  // the sun is taken rises toward the opposite bearing, so that a face turned to the sun is
  // the one lit.
  double b = (sb >> 16) / 100.0 * kDeg + M_PI;
  double nx = std::sin(s) * std::sin(b), ny = std::sin(s) * std::cos(b), nz = -std::cos(s);
  double len = std::sqrt(sunX * sunX + sunY * sunY + sunZ * sunZ);
  if (len == 0) return M_PI / 2;
  double sine = std::clamp((nx * sunX + ny * sunY + nz * sunZ) / len, -1.0, 1.0);
  return std::asin(sine) + M_PI / 2;
}

void Tanalysis::DrawPixel(int32_t col, int32_t row) {
  uint8_t* p = bm->rowPt(row) + 3 * col;
  uint32_t sb = depth2->getitem(col, row);
  double z = depth->getitemi(col, row) / 1000.0;
  double slope = (sb & 0xFFFF) / 100.0;
  Tbgr c = useBaseMap ? Tbgr{p[0], p[1], p[2]} : whiteBgr;
  uint32_t alt = altMode & 7;
  if ((alt == 1 || alt == 2) && altPercent > 0 && GBter && GBter->colours()) {
    Tbgr t;
    if (alt == 1) GBter->colours()->getcolour(z, t);
    else GBter->colours()->getcolour(z, t, localMinz, localMaxz);
    blend(c, t, altPercent);
  }
  if ((slopemode & 2) && slope >= slopemax) blend(c, kRed, slope >= 2 * slopemax ? 80 : 40);
  if ((slopemode & 1) && slopepercent > 0) blend(c, blackBgr, std::min(slopepercent * slope / 25, 100.0));
  if (sunMode != 0) {
    double a = std::min(angleToSun(col, row), M_PI / 2);
    blend(c, blackBgr, sunPercent * a / (M_PI / 2));
  }
  if ((altMode & 16) && z >= overAlt) blend(c, kRed, overOpacity);
  // a spacing of 0 or less (or not a number) has no contours to draw
  if ((altMode & 8) && zStep > 0) {
    double x, y;
    cellXY(col, row, x, y);
    double h = view->mp() / 2;
    double z1 = getZinter(x - h, y - h), z2 = getZinter(x - h, y + h), z3 = getZinter(x + h, y + h),
           z4 = getZinter(x + h, y - h);
    double hi = std::max(std::max(z1, z2), std::max(z3, z4)), lo = std::min(std::min(z1, z2), std::min(z3, z4));
    double upper = std::trunc(hi / zStep), lower = std::trunc(lo / zStep);
    if (upper != lower) blend(c, contourColour, std::fmod(upper, 5) == 0 ? contourOpacity : contourOpacity / 2);
  }
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

void Tanalysis::DrawSlopeLines(Tview& v) {
  (void)v;
  if (!slopeDepth) slopeDepth = std::make_unique<Tdepth1>();
  slopeDepth->setSize(bm->width(), bm->height());
  slopeDepth->clearZero();
  setRandSeed(1);
  // every drawing marks the same pixels darker: the running pixel counter starts again
  cnt = 0;
  // a seed spacing below one pixel would never advance
  if (sampleStep >= 1) {
    for (int32_t r = 0; r < bm->height(); r += sampleStep)
      for (int32_t c = 0; c < bm->width(); c += sampleStep) doslopeLine(sampleStep, c, r);
  }
  for (int32_t r = 0; r < bm->height(); ++r) {
    uint8_t* p = bm->rowPt(r);
    for (int32_t c = 0; c < bm->width(); ++c, p += 3) {
      int32_t v8 = slopeDepth->getitem(c, r);
      if (v8 == 0) continue;
      double f = 1 - (v8 / 3.0) / 255 * flowLineOpacity / 100;
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(roundEven(p[k] * f), 0, 255));
    }
  }
}

void Tanalysis::doslopeLine(int32_t step, int32_t col, int32_t row) {
  int32_t c = col + static_cast<int32_t>(programRandom() * step) - step / 2;
  int32_t r = row + static_cast<int32_t>(programRandom() * step) - step / 2;
  minslope = 0.5;
  if (c < 0 || r < 0 || c >= bm->width() || r >= bm->height()) return;
  double mp = view->mp();
  double x, y;
  cellXY(c, r, x, y);
  uint32_t sb = depth2->getitem(c, r);
  double slope = (sb & 0xFFFF) / 100.0;
  if (!(slope >= minslope)) return;
  double b = (sb >> 16) / 100.0 * kDeg, prev = b;
  Tpoints pts{TPoint{c, r}};
  slopeList.assign(1, slope);
  double d = 3 * mp;
  for (int i = 0; i < 19; ++i) {
    x += d * std::sin(b);
    y += d * std::cos(b);
    double s, nb;
    getZinter(x, y, s, nb);
    s /= kDeg;
    int32_t xi, yi;
    view->screenXY(x, y, xi, yi);
    pts.push_back(TPoint{xi, yi});
    slopeList.push_back(s);
    double turn = std::remainder((nb - prev) / kDeg, 360.0);
    if (turn > 60 || s < minslope) break;
    prev = nb;
    b = nb;
  }
  rgn->polyLine(pts);
  rgn->execute([this](Trgn* g) { doSlopePixel(g->pendingx, g->pendingy, g->pendingU); });
}

void Tanalysis::doSlopePixel(int32_t col, int32_t row, double u) {
  if (slopeDepth->inView(col, row) && !slopeList.empty()) {
    size_t i = std::min(static_cast<size_t>(std::max(0.0, std::trunc(u))), slopeList.size() - 1);
    double f = u - std::trunc(u);
    double s = slopeList[i];
    if (f != 0 && i + 1 < slopeList.size()) s = slopeList[i] + f * (slopeList[i + 1] - slopeList[i]);
    double w = flowLineMax > 0 ? (s + flowLineConstant) / flowLineMax : 1;
    if (cnt % 5 == 0) w *= 2;
    w = std::min(w, 1.0);
    if (!(w >= 0)) w = 0;
    slopeDepth->setitem(col, row, roundEven(w * 255));
  }
  ++cnt;
}
