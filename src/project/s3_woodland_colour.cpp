// Open ground of a compartment's character, the colour of any point of a compartment under
// the woodland's render option, and the random trees placed in a compartment.
#include "project/s3_woodland.h"
#include "project/s3_woodland_util.h"

#include "geometry/r_base_random.h"
#include "geometry/r_base_view.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

using namespace woodland_util;

double colourStep = 30;

namespace {
constexpr int maskSide = 250;

// even-odd over every ring, whether or not a ring repeats its first point. Trees are placed by
// this rule, the one the map fills the compartment by, rather than "inside the first ring and
// none of the later ones": that rule would leave bare the second part of a compartment in two
// parts and an island the cutter kept inside a hole.
bool insideRings(const TpolyXyValues& rings, double x, double y) {
  bool in = false;
  for (const Txyvalues& r : rings) {
    const size_t n = r.size();
    if (n < 3) continue;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const xyrec& p = r[i];
      const xyrec& q = r[j];
      if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
  }
  return in;
}

Tbgr greyBgr(uint8_t v) { return Tbgr{v, v, v}; }
Tbgr rgbBgr(uint8_t r, uint8_t g, uint8_t b) { return Tbgr{b, g, r}; }
}  // namespace

// ---------------------------------------------------------------- the open-ground mask

void Tcharacter::discardMask() {
  mono.reset();
  total = cnt = 0;
}

void Tcharacter::setXY() {
  Tgob* g = compartment->gob;
  g->updateBounds(false);
  const double w = g->x2 - g->x1, h = g->y2 - g->y1;
  const double longer = std::max(w, h);
  // a polygon of no extent gets a mask of one pixel rather than a division by 0
  const double mp = longer > 0 ? longer / maskSide * 1.01 : 1;
  const int cols = std::max(1, longer > 0 && w >= h ? maskSide : roundEven(w / mp));
  const int rows = std::max(1, longer > 0 && h > w ? maskSide : roundEven(h / mp));
  // the mask's view: centred on the middle of the bounds, the mask's pixels its box
  if (!view) view = std::make_unique<Tview>();
  view->box = TRect{0, 0, cols, rows};
  view->centrex = (g->x1 + g->x2) / 2;
  view->centrey = (g->y1 + g->y2) / 2;
  view->setmp(mp);
  if (!mono) mono = std::make_unique<TbitmapMono>();
  mono->setSize(cols, rows);
  mono->fillBlack();
  a.clear();
  polys.clear();
  for (const Txyvalues& ring : g->xy) {
    if (ring.size() < 3) continue;
    for (const xyrec& p : ring) {
      double xd, yd;
      view->screenXYd(p.x, p.y, xd, yd);
      a.push_back(TPoint{roundEven(xd), roundEven(yd)});
    }
    polys.push_back(static_cast<int32_t>(ring.size()));
  }
  total = 0;
  cnt = 0;
  reverse = false;
  if (!a.empty()) {
    TRect clip{0, 0, cols, rows};
    TscanRegion r = TscanRegion::fromPolygons(a.data(), polys.data(), static_cast<int32_t>(polys.size()), false, &clip);
    for (const TRect& b : r.rects)
      for (int row = b.top; row < b.bottom; ++row)
        for (int col = b.left; col < b.right; ++col) {
          mono->setPixel(col, row, true);
          ++total;
        }
  }
  if (fpercent > 0) {
    int p = fpercent;
    fpercent = 0;
    setPercent(p);
  }
}

void Tcharacter::setPercent(int value) {
  if (value == fpercent) return;
  fpercent = value;
  if (!mono) return;
  if (value >= 1 && value <= 99) {
    // the polygon white again, then discs of black until the share is reached. The mask is
    // blackened first: after a 100 % share it is white outside the polygon too, and discs
    // falling there would count towards the share while the polygon stayed too open.
    mono->fillBlack();
    if (!a.empty()) {
      TRect clip{0, 0, mono->width(), mono->height()};
      TscanRegion r =
          TscanRegion::fromPolygons(a.data(), polys.data(), static_cast<int32_t>(polys.size()), false, &clip);
      for (const TRect& b : r.rects)
        for (int row = b.top; row < b.bottom; ++row)
          for (int col = b.left; col < b.right; ++col) mono->setPixel(col, row, true);
    }
    // the black discs are the open ground up to half; above it the white remainder is
    reverse = value > 50;
    if (reverse) value = 100 - value;
    const int target = roundEven(total * (value / 100.0));
    cnt = 0;
    if (!a.empty()) setRandSeed(static_cast<uint32_t>(a[0].x + a[0].y));
    const int w = mono->width(), h = mono->height();
    while (static_cast<int>(cnt) < target) {
      const int cx = os->random->RandomI(76, w), cy = os->random->RandomI(76, h);
      int radius = 0;
      switch (grainClamped()) {
        case 0: radius = 3 + os->random->RandomI(76, 12); break;
        case 1: radius = 3 + os->random->RandomI(76, 8); break;
        case 2: radius = 2 + os->random->RandomI(76, 6); break;
        case 3: radius = 2 + os->random->RandomI(76, 4); break;
        default: radius = 2 + os->random->RandomI(76, 2); break;
      }
      const int r2 = radius * radius;
      for (int row = std::max(0, cy - radius); row <= std::min(h - 1, cy + radius) && cnt < target; ++row)
        for (int col = std::max(0, cx - radius); col <= std::min(w - 1, cx + radius) && cnt < target; ++col) {
          const int dx = col - cx, dy = row - cy;
          if (dx * dx + dy * dy > r2 || !mono->isWhite(col, row)) continue;
          mono->setPixel(col, row, false);
          ++cnt;
        }
    }
  } else if (value == 100) {
    mono->fillWhite();
    reverse = true;
  } else {
    // no open ground: black with black meaning closed
    mono->fillBlack();
    reverse = true;
  }
}

bool Tcharacter::inMask(double x, double y) const {
  if (!mono || !view) return false;
  double c, r;
  view->screenXYd(x, y, c, r);
  if (c < 0 || r < 0) return false;
  const int col = static_cast<int>(c), row = static_cast<int>(r);
  if (!mono->inRange(col, row)) return false;
  const bool white = mono->isWhite(col, row);
  return reverse ? white : !white;
}

// ---------------------------------------------------------------- colours

Tbgr TcomponentRec::getColour() const {
  if (woodland->foption == woAge) {
    uint8_t r = 0, g = 0, b = 0;
    treeManager().ageColourByBand(ageband, r, g, b);
    return rgbBgr(r, g, b);
  }
  return fcolour;
}

bool Tcompartment::inClearing(double x, double y) {
  if (character->fpercent < 1) return false;
  if (!character->mono) character->setXY();
  return character->inMask(x, y);
}

TcomponentRec& Tcompartment::stripeComponent(double x, double y, bool alongDiff) {
  if (a.back()->startPercent == 0) refreshPercents();
  const double v = alongDiff ? std::fabs(x - y) : std::fabs(x + y);
  const double q = v / colourStep;
  const double p = (q - std::floor(q)) * 100;
  for (int i = getCount() - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)]->startPercent <= p) return *a[static_cast<size_t>(i)];
  return *a.front();
}

Tbgr Tcompartment::colour(double x, double y, int xi, int yi, bool wantOpen, bool& isOpen) {
  isOpen = false;
  if (wantOpen && character->fpercent > 0 && !character->mono) character->setXY();
  const int opt = option();
  auto& tm = treeManager();
  uint8_t r = 0, g = 0, b = 0;
  switch (opt) {
    case woWinter:
    case woSpring:
    case woSummer:
    case woAutumn:
    case woSpecies: {
      Tbgr c;
      const int bare = fisClearFell ? speciesClearFelled : speciesOpenGround;
      if (a.empty()) c = woodland->speciesColour(bare);
      else if (a.size() == 1) c = a.front()->fcolour;
      else c = stripeComponent(x, y, source == 1).fcolour;
      if (a.size() <= 1 && (xi != 0 || yi != 0) && (yi % 2 == 0)) {
        if ((source == 1 && (xi + yi) % 8 == 0) || (source == 3 && (xi - yi) % 8 == 0)) c = blackBgr;
      }
      if (!a.empty() && wantOpen && character->fpercent > 0 && character->inMask(x, y)) {
        isOpen = true;
        FadeColour(c, whiteBgr, 50, c);
      }
      return c;
    }
    case woLandUse: return greyBgr(180);
    case woAge:
      if (isTemporal()) {
        if (a.empty()) {
          isOpen = true;
          return whiteBgr;
        }
        if (a.size() == 1) return a.front()->getColour();
        return stripeComponent(x, y, true).getColour();
      }
      if (lastColourCode != staticAge) {
        tm.ageColour(staticAge, r, g, b);
        lastcolour = rgbBgr(r, g, b);
        lastColourCode = staticAge;
      }
      return lastcolour;
    case woFelling:
      if (lastColourCode != fellingPhase) {
        tm.FellingColourByPhase(fellingPhase, r, g, b);
        lastcolour = rgbBgr(r, g, b);
        lastColourCode = fellingPhase;
      }
      fEmpty = fellingPhase == 24;
      return lastcolour;
    case woSchematic:
      tm.schematicColour(schematicCode, r, g, b);
      return rgbBgr(r, g, b);
    case woForester: return bgr(tm.ForesterColour(foresterCode));
    case woDensity: {
      const int band = woodland->fstats->densityBandOf(fstemsPerHectare);
      tm.DensityColour(band, r, g, b);
      return rgbBgr(r, g, b);
    }
    default: return greyBgr(180);
  }
}

Tbgr Tcompartment::colour(double x, double y) {
  bool open = false;
  return colour(x, y, 0, 0, false, open);
}

Tbgr Tcompartment::naturalColour() const {
  uint8_t r = 0, g = 0, b = 0;
  schematicNaturalColour(schematicCode, r, g, b);
  return rgbBgr(r, g, b);
}

void Tcompartment::startDraw() {
  setRandSeed(100);
  lastColourCode = -1;
}

// ---------------------------------------------------------------- trees

bool Tcompartment::getTreeXY(double& x, double& y, bool& onOpen) {
  onOpen = false;
  const double left = gob->x1, bottom = gob->y1, width = gob->x2 - gob->x1, height = gob->y2 - gob->y1;
  Trandom& rnd = *os->random;
  for (int tries = 0; tries < 201; ++tries) {
    flastRandom = rnd.value(79);
    x = left + rnd.value(79) * width;
    y = bottom + rnd.value(79) * height;
    if (woodland->fov) {
      woodland->fobX = woodland->fov->obX();
      woodland->fobY = woodland->fov->obY();
    }
    if (!insideRings(gob->xy, x, y)) continue;
    if (std::fabs(x - woodland->fobX) <= 500 && std::fabs(y - woodland->fobY) <= 500) {
      const int col = roundEven(x - woodland->fobX + 500), row = roundEven(y - woodland->fobY + 500);
      if (woodland->closeBm->isWhite(col, row)) continue;
      woodland->closeBm->setPixel(col, row, true);
    }
    if (character->fpercent > 0) {
      // the mask is made here when no colour has asked for it yet: without it every tree
      // would stand as if the ground were closed
      if (!character->mono) character->setXY();
      if (character->inMask(x, y)) {
        if (character->regrowthHt == 0) continue;
        onOpen = true;
      }
    }
    return true;
  }
  return false;
}

void Tcompartment::getTree(double& x, double& y, int& profileUid, int& age, double& ht, int& rawSpecies,
                           int& pictureSpecies) {
  rawSpecies = pictureSpecies = 1;
  ht = 0;
  age = 0;
  profileUid = 0;
  bool onOpen = false;
  if (!getTreeXY(x, y, onOpen)) return;
  Trandom& rnd = *os->random;
  TcomponentRec* chosen = nullptr;
  if (a.size() == 1) {
    chosen = a.front().get();
  } else if (a.size() > 1) {
    const int r = rnd.value(78, 100);
    int pos = 0;
    for (size_t i = 1; i < a.size(); ++i)
      if (a[i]->startPercent < r) ++pos;
    chosen = a[static_cast<size_t>(pos)].get();
  }
  if (chosen) {
    rawSpecies = chosen->rawcode;
    profileUid = chosen->profileUid;
    pictureSpecies = chosen->alternateCode;
    if (chosen->mixed && rnd.value(78, 10) % 2 == 1) {
      // an alias that names no second picture species keeps the first: 0 has no picture
      int second = aliasAlt2(chosen->rawcode);
      if (second > 0) pictureSpecies = second;
    }
    ht = chosen->height;
    age = chosen->age;
  } else {
    rawSpecies = pictureSpecies = fisClearFell ? speciesClearFelled : speciesOpenGround;
    ht = fisClearFell ? 1 : 0;
  }
  if (ht > 0) {
    const double c = rnd.value(78) * 0.9 + 0.1;
    if (character->propogation != 0) {
      ht *= 0.8 + 0.2 * c;
    } else if (isTemporal()) {
      age = roundEven(age * c);
      if (chosen) ht = treeManager().treeHeight(pictureSpecies, chosen->yieldclass, age);
    } else {
      age = roundEven(ht / 15 * 20);
      age = roundEven(age * c);
      ht *= c;
    }
    if (onOpen) ht *= character->regrowthHt;
    ht *= aliasHeightFactor(rawSpecies);
  }
}
