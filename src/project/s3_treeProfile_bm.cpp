// One tree picture scaled, reshaped, tinted and placed into a target bitmap.
#include "geometry/r_base_random.h"
#include "project/s3_treeProfile.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"

#include <algorithm>
#include <cmath>

namespace {
// the crown base never reaches the top: the reshaping divides by what is left below it
constexpr double highestCanopy = 0.95;

uint8_t tinted(uint8_t v, int t) {
  if (t > 0) {
    t = std::min(t, 100);
    return static_cast<uint8_t>(roundEven(v + t / 100.0 * (255 - v)));
  }
  t = std::max(t, -100);
  return static_cast<uint8_t>(roundEven(v * (t + 100) / 100.0));
}
}  // namespace

TtreeBm::TtreeBm() : self_(std::make_shared<TtreeBm*>(this)) {}

// The strip may outlive this object, or this object the strip: the strip's hooks reach us
// through a cell that is emptied here, and the strip itself is not touched.
TtreeBm::~TtreeBm() { *self_ = nullptr; }

void TtreeBm::recomputeSourceW() {
  sourceW = bm_ && imagecnt_ > 0 ? bm_->width() / imagecnt_ : 0;
}

namespace {
// a hook of a strip that knows the placer it calls, so that a strip already hooked to a placer
// can be told from one hooked to another
template <class F>
struct TstripHook {
  std::shared_ptr<TtreeBm*> self;
  F call;
  void operator()(TtransparentBm24* s) const {
    if (*self) call(**self, s);
  }
};
template <class F>
TstripHook<F> stripHook(const std::shared_ptr<TtreeBm*>& self, F call) {
  return TstripHook<F>{self, call};
}
}  // namespace

void TtreeBm::setBm(TtransparentBm24* strip) {
  auto coord = [](TtreeBm& t, TtransparentBm24* s) { t.doCoord(s); };
  // a tree placed after another of the same strip finds its hooks in place: setting them
  // again for every tree costs more than the smaller trees' drawing
  if (strip && strip == bm_) {
    const auto* hook = strip->onCoord.target<TstripHook<decltype(coord)>>();
    if (hook && hook->self == self_ && strip->onValidPixel && strip->onPreValidPixel && strip->onInvalidPixel &&
        strip->onLoad) {
      recomputeSourceW();
      return;
    }
  }
  bm_ = strip;
  if (!bm_) {
    sourceW = 0;
    return;
  }
  std::shared_ptr<TtreeBm*> self = self_;
  bm_->onCoord = stripHook(self, coord);
  bm_->onPreValidPixel = [self](TtransparentBm24* s) {
    if (*self && (*self)->onPrePixel) (*self)->onPrePixel(s);
  };
  bm_->onValidPixel = [self](TtransparentBm24* s) {
    if (*self) (*self)->doValidPixel(s);
  };
  bm_->onInvalidPixel = [self](TtransparentBm24* s) {
    if (*self && (*self)->onInvalidPixel) (*self)->onInvalidPixel(s);
  };
  bm_->onLoad = [self](TrawBitmap24*) {
    if (*self) (*self)->recomputeSourceW();
  };
  recomputeSourceW();
}

void TtreeBm::setImagecnt(int count) {
  imagecnt_ = count;
  if (bm_) recomputeSourceW();
}

void TtreeBm::setIncline(double degrees) {
  incline_ = degrees;
  tanIncline = std::tan(degrees * M_PI / 180);
}

void TtreeBm::Place(int x, int y, int h) {
  if (!bm_ || !bm_->targetBitmap()) return;
  const int H = bm_->height();
  // an empty picture, or cells too narrow to hold anything beside their margin, draw nothing
  if (H <= 0 || imagecnt_ <= 0 || sourceW <= 8 || h <= 0) return;
  if (canopy == 0) canopy = defaultCanopy;
  if (imageindex >= imagecnt_) imageindex = 0;
  sourceX = imageindex * sourceW;
  int w = std::max(4, roundEven(static_cast<double>(sourceW - 8) / H * stretch * h));
  if (noStretching) h = roundEven(static_cast<double>(w) * H * imagecnt_ / bm_->width());
  bm_->topOffset = roundEven(h * tanIncline);
  bm_->bottomOffset = 0;
  TRect source{sourceX, 0, sourceX + sourceW - 8, H};
  TRect target{x - w / 2, y - h, x + w / 2, y};
  bm_->stretchDraw(target, source);
  bm_->topOffset = 0;
}

void TtreeBm::doCoord(TtransparentBm24* s) {
  const double H = s->height(), W = sourceW, X0 = sourceX;
  canopy = std::max(canopy, defaultCanopy);
  if (asBush) canopy = 0;
  canopy = std::min(canopy, highestCanopy);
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

void TtreeBm::doValidPixel(TtransparentBm24* s) {
  Tbgr& c = s->pendingC;
  if (redTint) c.red = tinted(c.red, redTint);
  if (greenTint) c.green = tinted(c.green, greenTint);
  if (blueTint) c.blue = tinted(c.blue, blueTint);
  double u = s->pendingUx;
  // light from the right: the left half darkens toward its edge
  if (u < 0.5) darken(c, (0.5 - u) * 90);
  if (onValidPixel) onValidPixel(s);
}

void TtreeBm::PlaceMultistem(int x, int y, int h) {
  if (!bm_) return;
  const int keepIndex = imageindex;
  const double keepIncline = tanIncline;
  const int keepDarken = bm_->darkenPercent;
  auto nextCell = [this]() {
    ++imageindex;
    if (imageindex >= imagecnt_) imageindex = 0;
  };
  tanIncline = 0;
  Place(x, y, h);
  tanIncline = 0.05 + 0.15 * os->random->value(101);
  nextCell();
  bm_->darkenPercent = 10;
  Place(x + h / 40, y, roundEven(0.8 * h));
  tanIncline = -0.1 - 0.2 * os->random->value(101);
  nextCell();
  bm_->darkenPercent = 20;
  Place(x - h / 100, y, roundEven(0.65 * h));
  imageindex = keepIndex;
  bm_->darkenPercent = keepDarken;
  tanIncline = keepIncline;
}

void TtreeBm::Place(int x, int y, double heightM, double spacingM, double ppm, int age) {
  if (!bm_ || bm_->height() <= 0) return;
  double n = sourceW * heightM / bm_->height();
  if (n > spacingM) {
    stretch = spacingM / n;
    canopy = std::min(defaultCanopy * n / spacingM, maxCanopy);
  } else {
    stretch = 1;
    canopy = defaultCanopy;
  }
  if (age < 10) stretch *= std::max((10 - age) / 10.0, 0.2);
  Place(x, y, roundEven(heightM * ppm));
}
