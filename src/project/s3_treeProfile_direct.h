// A tree picture placed with its owner's pixel rules called straight: the crown reshaping, the
// tint and shade and the placing of the picture's box and stems, shared by the placing through
// the picture's hooks (s3_treeProfile_bm.cpp) and the drawer's own (s3_treeProfile_draw.cpp).
#pragma once
#include "project/s3_treeProfile.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_direct.h"
#include "raster/r_ColourBase.h"
#include "geometry/r_base_random.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>

namespace tree_bm {
// the crown base never reaches the top: the reshaping divides by what is left below it
constexpr double highestCanopy = 0.95;

inline uint8_t tinted(uint8_t v, int t) {
  if (t > 0) {
    t = std::min(t, 100);
    return static_cast<uint8_t>(roundEven(v + t / 100.0 * (255 - v)));
  }
  t = std::max(t, -100);
  return static_cast<uint8_t>(roundEven(v * (t + 100) / 100.0));
}
}  // namespace tree_bm

inline void TtreeBm::doCoord(TtransparentBm24* s) {
  const double H = s->height(), W = sourceW, X0 = sourceX;
  canopy = std::max(canopy, defaultCanopy);
  if (asBush) canopy = 0;
  canopy = std::min(canopy, tree_bm::highestCanopy);
  if (canopy == defaultCanopy && uplift <= 0) return;
  double x = s->pendingColF, y = s->pendingRowF, u = s->pendingU;
  int a = roundEven(std::fabs(x - X0 - W / 2));
  double c = 0.5 - std::fabs(u - 0.5);
  double d = H * (1 - 2 * c * canopy);
  if (y < d || a > 35) {
    y = y * (1 - defaultCanopy) / (1 - canopy);
    double side = 4 * std::fabs(u - 0.5);
    y = y * (1 + side * side * uplift / 4);
    if (a < 30 && y >= H - 24) y = H - 25;
    else if (a >= 30 && y >= H) y = H - 1;
  } else {
    if (d >= H - 24 || y >= H - 24) return;
    double t = (y - d) / ((H - 24) - d);
    double d2 = d * (1 - defaultCanopy) / (1 - canopy);
    y = d2 + ((H - 24) - d2) * t;
    if (y >= H - 25) y = H - 26;
    if (y <= d) y = roundEven(d + 1);
  }
  s->pendingRowF = y;
}

inline bool TtreeBm::coordIdle() const {
  double c = std::max(canopy, defaultCanopy);
  if (asBush) c = 0;
  c = std::min(c, tree_bm::highestCanopy);
  // the crown base doCoord would keep is the one held, and it leaves the position
  return c == canopy && c == defaultCanopy && uplift <= 0;
}

inline void TtreeBm::shade(Tbgr& c, double u) const {
  if (redTint) c.red = tree_bm::tinted(c.red, redTint);
  if (greenTint) c.green = tree_bm::tinted(c.green, greenTint);
  if (blueTint) c.blue = tree_bm::tinted(c.blue, blueTint);
  // light from the right: the left half darkens toward its edge
  if (u < 0.5) darken(c, (0.5 - u) * 90);
}

inline int32_t TtreeBm::shadeKey() const {
  // tinted() holds a tint to ±100
  auto byte = [](int t) { return static_cast<int32_t>(std::clamp(t, -100, 100) + 100); };
  return byte(redTint) | byte(greenTint) << 8 | byte(blueTint) << 16;
}

template <class Then>
void TtreeBm::doValidPixel(TtransparentBm24* s, Then&& then) {
  shade(s->pendingC, s->pendingUx);
  then(s);
}

template <class Draw>
void TtreeBm::placeBox(int x, int y, int h, Draw&& draw) {
  if (!bm_ || !bm_->targetBitmap()) return;
  const int H = bm_->height();
  if (canopy == 0) canopy = defaultCanopy;
  if (imageindex >= imagecnt_) imageindex = 0;
  sourceX = imageindex * sourceW;
  int w = std::max(4, roundEven(static_cast<double>(sourceW - 8) / H * stretch * h));
  if (noStretching) h = roundEven(static_cast<double>(w) * H * imagecnt_ / bm_->width());
  bm_->topOffset = roundEven(h * tanIncline);
  TRect source{sourceX, 0, sourceX + sourceW - 8, H};
  TRect target{x - w / 2, y - h, x + w / 2, y};
  draw(target, source);
  // the strip is shared (the tree manager's cache): a lean left on it would lean the woodland
  // renderer's next plain drawing of the same picture
  bm_->topOffset = 0;
}

template <class PlaceOne>
void TtreeBm::placeStems(int x, int y, int h, PlaceOne&& placeOne) {
  // the cell, lean and darkening held before are put back afterwards: a caller's lean or
  // darkening would otherwise be lost after every multi-stem tree
  const int keepIndex = imageindex;
  const double keepIncline = tanIncline;
  const int keepDarken = bm_->darkenPercent;
  auto nextCell = [this]() {
    ++imageindex;
    if (imageindex >= imagecnt_) imageindex = 0;
  };
  tanIncline = 0;
  placeOne(x, y, h);
  tanIncline = 0.05 + 0.15 * os->random->value(101);
  nextCell();
  bm_->darkenPercent = 10;
  placeOne(x + h / 40, y, roundEven(0.8 * h));
  tanIncline = -0.1 - 0.2 * os->random->value(101);
  nextCell();
  bm_->darkenPercent = 20;
  placeOne(x - h / 100, y, roundEven(0.65 * h));
  imageindex = keepIndex;
  bm_->darkenPercent = keepDarken;
  tanIncline = keepIncline;
}

// the strip's rules of a direct placing: the crown reshaping and the tint and shade of this
// object around the owner's rules
template <class Owner>
struct TtreeBm::TdirectRules {
  TtreeBm& tb;
  Owner& owner;
  bool idle;
  bool coordIdle() const { return idle; }
  double quietInvalidUpTo() const { return owner.quietInvalidUpTo(); }
  void prePixel(TtransparentBm24& s) { owner.prePixel(&s); }
  void coord(TtransparentBm24& s) { tb.doCoord(&s); }
  void validPixel(TtransparentBm24& s) {
    tb.doValidPixel(&s, [this](TtransparentBm24* strip) { owner.validPixel(strip); });
  }
  // the tint and shade worked out once for a kept sample, and the rest of validPixel for a
  // pixel whose colour has had them
  int32_t shadeKey() const { return tb.shadeKey(); }
  void shade(Tbgr& c, double u) const { tb.shade(c, u); }
  void validPixelShaded(TtransparentBm24& s) { owner.validPixel(&s); }
  void invalidPixel(TtransparentBm24& s) { owner.invalidPixel(&s); }
};

template <class Owner>
void TtreeBm::Place(int x, int y, int h, Owner& owner) {
  placeBox(x, y, h, [this, &owner](const TRect& target, const TRect& source) {
    // whether the reshaping is idle is told afresh for each stem: a stem's pixels may have
    // settled the crown base the next one starts from
    TdirectRules<Owner> rules{*this, owner, coordIdle()};
    bm_->stretchDrawDirect(TrectD{static_cast<double>(target.left), static_cast<double>(target.top),
                                  static_cast<double>(target.right), static_cast<double>(target.bottom)},
                           source, rules);
  });
}

template <class Owner>
void TtreeBm::PlaceMultistem(int x, int y, int h, Owner& owner) {
  placeStems(x, y, h, [this, &owner](int sx, int sy, int sh) { Place(sx, sy, sh, owner); });
}
