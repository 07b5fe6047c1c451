// One tree drawn by character into a view, with depth, identity, trunk foot and shadow.
#include "geometry/r_base_random.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treeProfile_direct.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "terrain3d/r_depthBase.h"

#include <algorithm>
#include <cmath>

namespace {
// the soft shadow lies under the tree's lowest fifth: above it a transparent pixel does nothing
constexpr double shadowTop = 0.8;
}  // namespace

// Keeps the row-block bounds in step after validPixel has stored distance_, with before as the
// depth the cell held until then. A bound may stand too high for a while, since it still covers
// each cell below it, so a lowering waits in unsettled_ and many pixels of one block share a
// single settling.
[[gnu::always_inline]] inline void TtreeProfileDraw::stored(int32_t col, int32_t row, double before) {
  // Each row has blocks entries, one for each run of columns: with 40 blocks, row 2 and block 3
  // give 83. settleKept takes the index apart again, so the two must change together.
  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(row) * settle_->blocks + (col >> TdepthBounds::blockShift);
  const double bound = settle_->top[static_cast<size_t>(at)];
  // another cell holds the bound, and the depth stored does not pass it
  if (before < bound && distance_ <= bound) return;
  // a bound that must rise rises at once
  if (distance_ > bound) {
    settle_->settle(col, row);
    return;
  }
  // Only one block can wait at a time, so the former one is settled before its index is
  // overwritten; otherwise its bound would stay too high.
  if (at != unsettled_) {
    settleKept();
    unsettled_ = at;
  }
}

// Records a drawn pixel of the tree in the depth, the bounds and the identities, then calls
// onPixel, and at the middle of the bottom row carries the trunk downwards. Each map is tested for
// its own view, as depth and identities are separate and either may be null.
[[gnu::always_inline]] inline void TtreeProfileDraw::validPixel(TtransparentBm24* s) {
  // The draw scales the span between the two opacities: with minOpacity 40, opacity 100 and a draw
  // of 0.5 the pixel gets 70.
  if (randomOpacity) s->setOpacity(roundEven(os->random->value(100) * (opacity - minOpacity) + minOpacity));
  const int col = s->pendingCol, row = s->pendingRow;
  if (depth_ && depth_->inView(col, row)) {
    // The old depth must be read before setitem replaces it, because stored needs it to tell
    // whether this cell held the bound.
    const double before = settle_ ? depth_->getitem(col, row) : 0;
    depth_->setitem(col, row, distance_);
    if (settle_) stored(col, row, before);
  }
  if (idDepth_ && idDepth_->inView(col, row)) idDepth_->setitemi(col, row, id_);
  if (onPixel) onPixel(s);
  // the trunk carried a little into the ground, so trees stand in the terrain, not on it
  if (s->pendingUy == 1 && s->pendingUx > 0.4 && s->pendingUx < 0.6 && depth_ && target_) carryTrunk(s, col, row);
}

// Lays the foot shadow on the target where the picture is transparent. It changes neither depth
// nor identity, and leaves out ground lying 6 or more beyond the tree.
[[gnu::always_inline]] inline void TtreeProfileDraw::invalidPixel(TtransparentBm24* s) {
  const int col = s->pendingCol, row = s->pendingRow;
  if (!depth_ || !target_ || !depth_->inView(col, row)) return;
  if (!(depth_->getitem(col, row) - distance_ < 6)) return;
  // The ellipse is centred on u = 0 and v = 0.95. Its upper radius 0.15 is 0.95 less shadowTop, so
  // a change to shadowTop needs that divisor changed too.
  double u = (s->pendingUx - 0.5) * 2, v = s->pendingUy, r;
  if (v > 0.95) r = (v - 0.95) / 0.05;
  else if (v > shadowTop) r = (0.95 - v) / 0.15;
  else return;
  // At u = 0 and v = 0.875, r is 0.5 and e is 0.5, so the ground darkens by 10; outside the
  // ellipse e is not positive.
  double e = 1 - std::sqrt(u * u + r * r);
  // an elliptical shadow around the foot, darkest at the trunk
  if (e > 0) target_->darken(col, row, 20 * e);
}

// Paints up to ten rows below the trunk's bottom pixel, blending the tree's colour into the
// ground. The callers' checks matter: depth_ and target_ are used here without a test.
void TtreeProfileDraw::carryTrunk(TtransparentBm24* s, int32_t col, int32_t row) {
  const Tbgr tree = s->pendingC;
  for (int k = 1; k <= 10; ++k) {
    int r = row + k;
    // A row out of view or already nearer is passed over without ending the loop, so lower rows
    // still get their chance.
    if (!depth_->inView(col, r)) continue;
    const double before = depth_->getitem(col, r);
    if (!(before > distance_)) continue;
    depth_->setitem(col, r, distance_);
    if (settle_) settle_->settle(col, r, before, distance_);
    int percent = os->random->value(102, 70);
    Tbgr back;
    target_->getPixel(col, r, back);
    // At 70 percent a ground value of 100 and a tree value of 50 give 65, so some ground shows
    // through the carried trunk.
    auto mix = [percent](int b, int t) { return static_cast<uint8_t>(roundEven(b + (t - b) * percent / 100.0)); };
    target_->setPixel(col, r, Tbgr{mix(back.blue, tree.blue), mix(back.green, tree.green), mix(back.red, tree.red)});
  }
}

// the pixel rules as the picture's drawing loop calls them straight
struct TtreeProfileDraw::Trules {
  TtreeProfileDraw& draw;
  // Must agree with the height below which invalidPixel returns at once, so both use shadowTop.
  double quietInvalidUpTo() const { return shadowTop; }
  void prePixel(TtransparentBm24* s) { draw.prePixel(s); }
  void validPixel(TtransparentBm24* s) { draw.validPixel(s); }
  void invalidPixel(TtransparentBm24* s) { draw.invalidPixel(s); }
};

// The hooks capture this, so the object has to stay at its address while treeBm_ can call them.
// They serve the placing without directRules; onPrePixel is also what place checks before it hands
// the depth test to the strip.
TtreeProfileDraw::TtreeProfileDraw(TtreeProfiles*) : treeBm_(std::make_unique<TtreeBm>()) {
  treeBm_->onPrePixel = [this](TtransparentBm24* s) { prePixel(s); };
  treeBm_->onValidPixel = [this](TtransparentBm24* s) { validPixel(s); };
  treeBm_->onInvalidPixel = [this](TtransparentBm24* s) { invalidPixel(s); };
}

TtreeProfileDraw::~TtreeProfileDraw() = default;

// Compares the pointer alone, so edits inside the same profile do not set changed.
void TtreeProfileDraw::setProfile(TtreeProfile* p) {
  if (p != profile_) changed = true;
  profile_ = p;
}

void TtreeProfileDraw::setAltSpecies(int code) {
  if (code != altSpecies_) changed = true;
  altSpecies_ = code;
}

// An age of 0 means not given: place then works one out from the height for each tree.
void TtreeProfileDraw::setAge(int years) {
  if (years != age_) changed = true;
  age_ = years;
}

void TtreeProfileDraw::setSeason(int s) {
  if (s != season_) changed = true;
  season_ = s;
}

// Zero height, spacing and world position switch off the age from height, the density rule and the
// multi-stem choice.
void TtreeProfileDraw::place(TrawBitmap24& targetBm, Tdepth8* depth, int species, int x, int y, int h,
                             double distance) {
  place(targetBm, depth, nullptr, species, 0, x, y, h, 0, 0, distance, 0, 0);
}

// Draws one tree in three steps: it binds the maps for this call, refreshes picture and shape if
// needed, then places one or several stems whose pixels come back through the rules above.
void TtreeProfileDraw::place(TrawBitmap24& targetBm, Tdepth8* depth, Tdepth4* idDepth, int species, int id, int x,
                             int y, int h, double worldx, double worldy, double distance, double heightM,
                             double spacingM) {
  if (!profile_) return;
  distance_ = distance;
  depth_ = depth;
  // The bounds are used only if they describe these very cells at the same size; with bounds of
  // another map, settling would index the wrong blocks.
  settle_ = depth && depthBounds && depthBounds->cells == depth->cellData() && depthBounds->cols == depth->cols() &&
                    depthBounds->rows == depth->rows()
                ? depthBounds
                : nullptr;
  unsettled_ = -1;
  idDepth_ = idDepth;
  id_ = id;
  target_ = &targetBm;
  const bool ageFromHeight = age_ == 0;
  // A height of 10 gives 25 years. Setting the age and putting it back both mark changed, so such
  // trees go through the full set-up.
  if (ageFromHeight) setAge(roundEven(2.5 * heightM));
  TtreeProfile& pr = *profile_;
  TtreeBm& tb = *treeBm_;
  if (changed || keepSetUp) {
    TtransparentBm24* strip = strip_;
    if (changed || species != keptSpecies_ || &targetBm != keptTarget_) {
      int p = altSpecies_ ? altSpecies_ : pr.altSpecies();
      strip = nullptr;
      TtreeMan& man = treeManager();
      // A custom picture is sought under the species itself, the common one under the alternative
      // species p.
      if (man.custom) strip = man.custom->getImage(species, season_);
      if (!strip) strip = man.getImage(p, season_);
      strip_ = strip;
      if (strip) {
        strip->setTargetBitmap(&targetBm);
        tb.setBm(strip);
      }
      keptCanopy_ = pr.getDefaultCanopy();
      const TtreeAlias& a = profiles->alias(species);
      tb.redTint = a.redTint;
      tb.greenTint = a.greenTint;
      tb.blueTint = a.blueTint;
      keptSpecies_ = species;
      keptTarget_ = &targetBm;
      if (keepSetUp) changed = false;
    }
    // a tree drawn with random opacity left its strip at the last pixel's value
    if (strip) strip->setOpacity(opacity);
    tb.defaultCanopy = keptCanopy_;
    tb.asBush = pr.asBush;
    double st = pr.stretch * stretchWidth;
    double cn = pr.canopy;
    if (pr.setFromDensity && spacingM != 0 && strip && strip->height() > 0) {
      // the strip holds four pictures side by side
      double w = 0.5 * heightM / 4 * strip->width() / strip->height();
      // For a 20 m tree and a strip of 800 by 400, w is 5. A spacing of 4 narrows the stretch to
      // 0.8 and raises the crown base by 1.25, up to maxCanopy.
      if (w > spacingM) {
        st = spacingM / w;
        cn = std::min(tb.defaultCanopy * w / spacingM, tb.maxCanopy);
      }
    }
    const int a = age_;
    const double s = pr.saplingAge;
    // With saplingAge 15 the young shape holds to age 5, age 10 lies halfway (t = 0.5) and 15 has
    // the full shape. Age 0 takes the full shape too.
    if (a != 0 && a < s) {
      if (a <= s / 3) {
        tb.stretch = pr.stretchY;
        tb.uplift = pr.upliftY;
        tb.canopy = pr.canopyY;
      } else {
        double t = (a - s / 3) / (2 * s / 3);
        tb.stretch = pr.stretchY + (st - pr.stretchY) * t;
        tb.uplift = pr.upliftY + (pr.uplift - pr.upliftY) * t;
        tb.canopy = pr.canopyY + (cn - pr.canopyY) * t;
      }
    } else {
      tb.stretch = st;
      tb.uplift = pr.uplift;
      tb.canopy = cn;
    }
  }
  // Put back before the early return below, or the next tree would keep this one's age.
  if (ageFromHeight) setAge(0);
  // without a picture there is nothing to draw
  if (!strip_ || !strip_->hasPixels()) return;
  if (tb.bm() != strip_) tb.setBm(strip_);
  strip_->setTargetBitmap(&targetBm);
  tb.setImagecnt(4);
  tb.imageindex = os->random->value(103, 4);
  tb.noStretching = altSpecies_ == speciesClearFelled;
  tb.defaultCanopy = defaultCanopyOf(profiles->alias(species).altspecies);
  tb.asBush = pr.asBush;
  // without the wobble the test before each pixel is the depth alone, read by the strip itself
  // where the rules are called straight; through the hooks every pixel asks prePixel
  TtransparentBm24::TdepthTest test;
  if (directRules && depth_ && !depthWobble && tb.onPrePixel) {
    test.cells = depth_->cellData();
    test.set = depth_->setData();
    test.cols = depth_->cols();
    test.rows = depth_->rows();
    test.unset = Tdepth8::unset;
    test.distance = distance_;
    test.bounds = depthBounds;
    strip_->depthTest = &test;
  }
  // The choice hangs on the world position and not on a random draw, so a tree keeps its stems
  // from one drawing to the next.
  const bool multistem = pr.multistem > 0 && worldx != 0 && CoordPercent(worldx, worldy) < pr.multistem;
  if (directRules) {
    Trules rules{*this};
    if (multistem) tb.PlaceMultistem(x, y, h, rules);
    else tb.Place(x, y, h, rules);
  } else if (multistem) {
    tb.PlaceMultistem(x, y, h);
  } else {
    tb.Place(x, y, h);
  }
  // test lives only in this call, so the strip must not keep its address.
  strip_->depthTest = nullptr;
  // The last block touched has no later pixel to settle it.
  settleKept();
}

// Undoes the index made in stored: the remainder is the block, shifted back to its first column,
// and the quotient is the row. Calling it with nothing waiting does no harm.
void TtreeProfileDraw::settleKept() {
  if (unsettled_ >= 0 && settle_) {
    const auto blocks = static_cast<std::ptrdiff_t>(settle_->blocks);
    settle_->settle(static_cast<int32_t>(unsettled_ % blocks) << TdepthBounds::blockShift,
                    static_cast<int32_t>(unsettled_ / blocks));
  }
  unsettled_ = -1;
}

// Refuses a pixel unless the depth held is strictly greater than the tree's, so at equal depth
// what was drawn first stays. Without a depth map each pixel passes.
void TtreeProfileDraw::prePixel(TtransparentBm24* s) {
  if (!depth_) return;
  double test = distance_;
  // The offsets take turns from pixel to pixel, and wobble_ runs on from one tree to the next,
  // which roughens the edge where a tree meets a surface.
  if (depthWobble) {
    static const double steps[3] = {0.4, -0.4, 0};
    test += steps[wobble_];
    wobble_ = (wobble_ + 1) % 3;
  }
  const int col = s->pendingCol, row = s->pendingRow;
  if (!depth_->inView(col, row) || !(depth_->getitem(col, row) > test)) s->pendingOK = false;
}
