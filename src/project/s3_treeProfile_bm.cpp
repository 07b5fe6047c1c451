// One tree picture scaled, reshaped, tinted and placed into a target bitmap.
#include "geometry/r_base_random.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treeProfile_direct.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"

#include <algorithm>
#include <cmath>

TtreeBm::TtreeBm() : self_(std::make_shared<TtreeBm*>(this)) {}

// The strip may outlive this object, or this object the strip: the strip's hooks reach us
// through a cell that is emptied here, and the strip itself is not touched.
TtreeBm::~TtreeBm() { *self_ = nullptr; }

void TtreeBm::recomputeSourceW() {
  sourceW = bm_ ? bm_->width() / imagecnt_ : 0;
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
  placeBox(x, y, h, [this](const TRect& target, const TRect& source) { bm_->stretchDraw(target, source); });
}

void TtreeBm::doValidPixel(TtransparentBm24* s) {
  doValidPixel(s, [this](TtransparentBm24* strip) {
    if (onValidPixel) onValidPixel(strip);
  });
}

void TtreeBm::PlaceMultistem(int x, int y, int h) {
  placeStems(x, y, h, [this](int sx, int sy, int sh) { Place(sx, sy, sh); });
}

void TtreeBm::Place(int x, int y, double heightM, double spacingM, double ppm, int age) {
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
