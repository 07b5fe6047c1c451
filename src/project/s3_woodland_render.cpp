// The tree renderer of the landscape views: one tree picture stretched to its screen size
// behind nearer things, shaded on its left, with a soft shadow at its foot, seasonal greying
// and distance haze.
#include "project/s3_woodland.h"

#include "geometry/r_base_random.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int shadeSize = 700;
constexpr int speckles = 2001;
constexpr uint32_t infiniteDepth = 2147483647u;
}  // namespace

TtreeRender::TtreeRender() {
  shadeBm = std::make_unique<Tbm24>();
  shadeBm->setsize(shadeSize, shadeSize);
  // concentric filled ellipses inset by 1 to 255 pixels, each in the grey of its inset: the
  // grey level of a pixel is the largest inset whose ellipse still holds its centre
  const double half = shadeSize / 2.0;
  for (int row = 0; row < shadeSize; ++row) {
    uint8_t* line = shadeBm->rowPt(row);
    for (int col = 0; col < shadeSize; ++col) {
      double r = std::hypot(col + 0.5 - half, row + 0.5 - half);
      int level = static_cast<int>(std::floor(half - r));
      level = std::clamp(level, 0, 255);
      line[col * 3] = line[col * 3 + 1] = line[col * 3 + 2] = static_cast<uint8_t>(level);
    }
  }
  // 2001 black speckles at places drawn from the program's generator
  for (int i = 0; i < speckles; ++i) {
    int col = static_cast<int>(programRandom() * shadeSize);
    int row = static_cast<int>(programRandom() * shadeSize);
    shadeBm->setPixel(col, row, blackBgr);
  }
}

TtreeRender::~TtreeRender() = default;

bool TtreeRender::visibleAt(int col, int row) const {
  return depth->inView(col, row) && depth->getitem(col, row) > distance;
}

void TtreeRender::DrawTree(Tdepth8& depthBuffer, TrawBitmap24& bitmap, double stretchX, double heightM, double dist,
                           int aseason, int aspecies, int hi, int yi, int axi) {
  depth = &depthBuffer;
  distance = dist;
  if (!visibleAt(axi, yi) && !visibleAt(axi, yi - hi)) return;
  setproc("drawTree");
  season = aseason;
  species = aspecies;
  bm = &bitmap;
  xi = axi;
  tbm = treeManager().getImage(species, season);
  if (!tbm || !tbm->hasPixels() || tbm->height() < 1) {
    setproc("");
    return;
  }
  const int frameW = tbm->width() / 4;
  const double aspect = static_cast<double>(frameW) / tbm->height();
  double f = hi * aspect / 2;
  if (f < 2) {
    setproc("");
    return;
  }
  const int frame = os->random->RandomI(77, 3);
  if (heightM < 3) {
    const double k = isBroadLeaf(species) ? 0.2 : 0.4;
    f *= k + (1 - k) * (1 - heightM / 3);
  }
  int w = std::max(2, roundEven(f * stretchX));
  t = TRect{xi - w, yi - hi, xi + w, yi};
  drawShadow(hi, yi);

  // the picture is shared through the tree manager's cache: its hooks are ours only while
  // this tree is drawn
  TtransparentBm24& p = *tbm;
  auto savedPre = p.onPreValidPixel, savedValid = p.onValidPixel;
  TrawBitmap24* savedTarget = p.bm0;
  p.tr = p.tg = p.tb = 255;
  p.bm0 = bm;
  p.onPreValidPixel = [this](TtransparentBm24* s) { doPreValid(s); };
  p.onValidPixel = [this](TtransparentBm24* s) { doValid(s); };
  p.stretchDraw(t, TRect{frame * frameW, 0, (frame + 1) * frameW, p.height()});
  p.onPreValidPixel = savedPre;
  p.onValidPixel = savedValid;
  p.bm0 = savedTarget;
  setproc("");
}

void TtreeRender::drawShadow(int hi, int yi) {
  const int h1 = roundEven(hi * 0.5), h2 = roundEven(hi * 0.3);
  const int i = (h1 + h2) / 8;
  const TRect r{xi - h1, yi - i, xi + h2, yi + i / 2};
  // a rectangle with rows has columns too: its height needs h1 + h2 of at least 8
  if (r.bottom <= r.top) return;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      if (!bm->inRange(col, row) || !depth->inView(col, row)) continue;
      double d = depth->getitem(col, row);
      if (!(d > distance - 2 && d < infiniteDepth)) continue;
      int sc = roundEven(shadeSize * static_cast<double>(col - r.left) / (r.right - r.left));
      int sr = roundEven(shadeSize * static_cast<double>(row - r.top) / (r.bottom - r.top));
      Tbgr s;
      // the rectangle's right and bottom edges would sample one past the picture
      shadeBm->getPixel(std::min(sc, shadeSize - 1), std::min(sr, shadeSize - 1), s);
      if (s.red > 0) bm->darken(col, row, s.red / 255.0 * 5);
    }
  }
}

void TtreeRender::doPreValid(TtransparentBm24* s) {
  if (!depth->inView(s->pendingCol, s->pendingRow) || !(depth->getitem(s->pendingCol, s->pendingRow) > distance))
    s->pendingOK = false;
}

void TtreeRender::doValid(TtransparentBm24* s) {
  Tbgr c = s->pendingC;
  const bool bare = season == seasonWinter || season == seasonAutumn;
  if (species == 6 && bare) FadeColour(c, Tbgr{140, 140, 140}, 25, c);
  if (bare) FadeColour(c, Tbgr{120, 120, 120}, os->random->RandomI(77, 80), c);
  const int col = s->pendingCol, row = s->pendingRow;
  depth->setitem(col, row, distance);
  if (idDepth && idDepth->inView(col, row)) idDepth->setitemi(col, row, id);
  // the tree is at least 2 pixels either side of its foot: the span is never 0
  const double rel = static_cast<double>(col - t.left) / (t.right - t.left);
  if (rel < 0.4) darken(c, (1 - rel / 0.4) * 70);
  if (greyTree) {
    grayed(c);
    lighten(c, 40);
  }
  if (FadeRange > 0) FadeColour(c, bgr(fadeToColour), std::min(distance * 100 / FadeRange, 85.0), c);
  if (FadeWithDensity && density < 100) lighten(c, 70 - density * 0.7);
  s->pendingC = c;
  if (onValidPixel) {
    validX = col;
    validY = row;
    onValidPixel(this);
  }
}
