// The per-pixel pass of altitude colours, steep slopes, slope and sun shading, over-altitude
// tint and contours, and the flow lines painted over it.
#include "analysis/r_analysis.h"

#include "geometry/r_base_view.h"
#include "platform/p_cpu.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SILVANTA_SHADE_AVX2 1
#endif

namespace {

constexpr double kDeg = M_PI / 180;
constexpr Tbgr kRed{0, 0, 255};

// c + (t − c) × p / 100 per channel, p within 0..100, rounded
void blend(Tbgr& c, Tbgr t, double p) {
  if (!(p > 0)) return;
  if (p > 100) p = 100;
  FadeColour(c, t, p, c);
}

// v rounded to the nearest whole number, halves to even, as std::nearbyint rounds in the
// default mode, for |v| below 2^51: adding and taking away 1.5 × 2^52 leaves no fraction
inline double nearestEven(double v) {
  constexpr double shift = 6755399441055744.0;
  return (v + shift) - shift;
}
// one channel of blend's answer, worked the same way (a percent within 0..100)
inline uint8_t fadeChannel(int base, int target, double percent) {
  int v = static_cast<int>(nearestEven(base + (target - base) * percent / 100.0));
  if (v > 255) v = 255;
  return static_cast<uint8_t>(v & 255);
}
inline void blendInline(Tbgr& c, Tbgr t, double p) {
  if (!(p > 0)) return;
  if (p > 100) p = 100;
  // a grey toward a grey (white toward black, the common case) gives one grey
  if (c.blue == c.green && c.green == c.red && t.blue == t.green && t.green == t.red) {
    c.blue = c.green = c.red = fadeChannel(c.blue, t.blue, p);
    return;
  }
  c.blue = fadeChannel(c.blue, t.blue, p);
  c.green = fadeChannel(c.green, t.green, p);
  c.red = fadeChannel(c.red, t.red, p);
}

#ifdef SILVANTA_SHADE_AVX2
// blendInline with the three channels of a colour worked out side by side, each as
// fadeChannel works it out (the same operations in the same order, so the same bytes)
__attribute__((target("avx2"))) inline void blendInlineAvx2(Tbgr& c, Tbgr t, double p) {
  if (!(p > 0)) return;
  if (p > 100) p = 100;
  if (c.blue == c.green && c.green == c.red && t.blue == t.green && t.green == t.red) {
    c.blue = c.green = c.red = fadeChannel(c.blue, t.blue, p);
    return;
  }
  const __m128i base = _mm_setr_epi32(c.blue, c.green, c.red, 0), target = _mm_setr_epi32(t.blue, t.green, t.red, 0);
  const __m256d b = _mm256_cvtepi32_pd(base);
  __m256d v = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(target, base)), _mm256_set1_pd(p)),
                            _mm256_set1_pd(100.0));
  v = _mm256_add_pd(b, v);
  // (nearestEven's shift, in and out)
  const __m256d shift = _mm256_set1_pd(6755399441055744.0);
  v = _mm256_sub_pd(_mm256_add_pd(v, shift), shift);
  const __m128i n = _mm_and_si128(_mm_min_epi32(_mm256_cvttpd_epi32(v), _mm_set1_epi32(255)), _mm_set1_epi32(255));
  // (each within 0..255: the bytes of the three, packed)
  const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(n, n), n)));
  c.blue = static_cast<uint8_t>(bytes);
  c.green = static_cast<uint8_t>(bytes >> 8);
  c.red = static_cast<uint8_t>(bytes >> 16);
}
#endif

// The shading of DrawPixel, a row at a time, to the same bytes: the settings' tests are made
// once for the pass, and the sines and cosines angleToSun takes of a cell's stored slope and
// bearing (hundredths of a degree) are looked up in tables made once for the pass from the
// same expressions, leaving the arc sine the one function a cell still calls.
class ShadePass {
public:
  explicit ShadePass(Tanalysis& a) : a_(a) {
    const uint32_t alt = a.altMode & 7;
    colours_ = (alt == 1 || alt == 2) && a.altPercent > 0 && GBter ? GBter->colours() : nullptr;
    if (colours_) altKept_.assign(160001, 0);
    localRange_ = alt == 2;
    steep_ = (a.slopemode & 2) != 0;
    slopeShade_ = (a.slopemode & 1) && a.slopepercent > 0;
    sun_ = a.sunMode != 0;
    over_ = (a.altMode & 16) != 0;
    contours_ = (a.altMode & 8) && a.zStep > 0;
    // each stored slope's degrees and slope shading, from the same expressions
    slopes_.resize(kSlopes);
    if (slopeShade_) slopeShades_.resize(kSlopes);
    for (uint32_t i = 0; i < kSlopes; ++i) {
      slopes_[i] = i / 100.0;
      if (slopeShade_) slopeShades_[i] = std::min(a.slopepercent * slopes_[i] / 25, 100.0);
    }
    if (!sun_) return;
    len_ = std::sqrt(a.sunX * a.sunX + a.sunY * a.sunY + a.sunZ * a.sunZ);
    sinS_.resize(kSlopes), cosS_.resize(kSlopes), sinB_.resize(kBearings), cosB_.resize(kBearings);
    for (uint32_t i = 0; i < kSlopes; ++i) {
      const double s = i / 100.0 * kDeg;
      sinS_[i] = std::sin(s), cosS_[i] = std::cos(s);
    }
    for (uint32_t i = 0; i < kBearings; ++i) {
      const double b = i / 100.0 * kDeg + M_PI;
      sinB_[i] = std::sin(b), cosB_[i] = std::cos(b);
    }
  }

  void row(int32_t r) {
#ifdef SILVANTA_SHADE_AVX2
    if (wide_) return rowAvx2(r);
#endif
    rowOf<false>(r);
  }

private:
#ifdef SILVANTA_SHADE_AVX2
  // (the row's code inlined whole, its colours blended three channels at a time)
  __attribute__((target("avx2"), flatten)) void rowAvx2(int32_t r) { rowOf<true>(r); }
#endif

  template <bool Wide>
  static void blendOf(Tbgr& c, Tbgr t, double p) {
#ifdef SILVANTA_SHADE_AVX2
    if constexpr (Wide) return blendInlineAvx2(c, t, p);
#endif
    blendInline(c, t, p);
  }

  template <bool Wide>
  void rowOf(int32_t r) {
    Tanalysis& a = a_;
    uint8_t* const row = a.bm->rowPt(r);
    const int32_t w = a.bm->width();
    if (w <= 0) return;
    const size_t n = static_cast<size_t>(w);
    // In three rounds over the row, so that the pixels side by side overlap the long chains of
    // each (an arc sine, divisions): each pixel's colour up to its steep slopes; then its
    // slope and sun shading, a round each; then the rest. Each pixel gets the same steps in
    // the same order as before.
    blue_.resize(n), green_.resize(n), red_.resize(n), shades_.resize(n);
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t* p = row + 3 * c;
      const uint32_t sb = a.depth2->getitem(c, r), si = sb & 0xFFFF;
      const double slope = si < kSlopes ? slopes_[si] : si / 100.0;
      Tbgr k = a.useBaseMap ? Tbgr{p[0], p[1], p[2]} : whiteBgr;
      if (colours_) {
        const double z = a.depth->getitemi(c, r) / 1000.0;
        // on white the blend of each centimetre's colour is kept with the colour
        if (a.useBaseMap) blendOf<Wide>(k, altColour(z, false), a.altPercent);
        else k = altColour(z, true);
      }
      if (steep_ && slope >= a.slopemax) blendOf<Wide>(k, kRed, slope >= 2 * a.slopemax ? 80 : 40);
      blue_[c] = k.blue, green_[c] = k.green, red_[c] = k.red;
      if (slopeShade_) shades_[c] = si < kSlopes ? slopeShades_[si] : std::min(a.slopepercent * slope / 25, 100.0);
    }
    if (slopeShade_) shadeRow<Wide>(w);
    if (sun_) {
      for (int32_t c = 0; c < w; ++c) {
        const double angle = std::min(angleToSun(a.depth2->getitem(c, r)), M_PI / 2);
        shades_[c] = a.sunPercent * angle / (M_PI / 2);
      }
      shadeRow<Wide>(w);
    }
    for (int32_t c = 0; c < w; ++c) {
      uint8_t* p = row + 3 * c;
      Tbgr k{static_cast<uint8_t>(blue_[c]), static_cast<uint8_t>(green_[c]), static_cast<uint8_t>(red_[c])};
      if (over_ && a.depth->getitemi(c, r) / 1000.0 >= a.overAlt) blendOf<Wide>(k, kRed, a.overOpacity);
      // the contours read the grid's triangles around the pixel, as DrawPixel does
      if (contours_) {
        double x, y;
        a.cellXY(c, r, x, y);
        double h = a.view->mp() / 2;
        double z1 = a.getZinter(x - h, y - h), z2 = a.getZinter(x - h, y + h), z3 = a.getZinter(x + h, y + h),
               z4 = a.getZinter(x + h, y - h);
        double hi = std::max(std::max(z1, z2), std::max(z3, z4)), lo = std::min(std::min(z1, z2), std::min(z3, z4));
        double upper = std::trunc(hi / a.zStep), lower = std::trunc(lo / a.zStep);
        if (upper != lower)
          blendOf<Wide>(k, a.contourColour, std::fmod(upper, 5) == 0 ? a.contourOpacity : a.contourOpacity / 2);
      }
      p[0] = k.blue;
      p[1] = k.green;
      p[2] = k.red;
    }
  }

  // Each of the row's w colours (blue_, green_, red_) blended toward black at its percentage
  // in shades_, as blendInline blends it
  template <bool Wide>
  void shadeRow(int32_t w) {
    int32_t c = 0;
#ifdef SILVANTA_SHADE_AVX2
    if constexpr (Wide) c = shadeRowAvx2(w);
#endif
    for (; c < w; ++c) {
      Tbgr k{static_cast<uint8_t>(blue_[c]), static_cast<uint8_t>(green_[c]), static_cast<uint8_t>(red_[c])};
      blendInline(k, blackBgr, shades_[c]);
      blue_[c] = k.blue, green_[c] = k.green, red_[c] = k.red;
    }
  }

#ifdef SILVANTA_SHADE_AVX2
  // shadeRow four pixels at a time, each channel as fadeChannel works it out toward 0 (a grey
  // gives three alike, as blendInline's one): the pixels done (a multiple of four)
  __attribute__((target("avx2"))) int32_t shadeRowAvx2(int32_t w) {
    const __m256d zero = _mm256_setzero_pd(), hundred = _mm256_set1_pd(100.0),
                  shift = _mm256_set1_pd(6755399441055744.0);
    const __m128i most = _mm_set1_epi32(255);
    int32_t* const channels[3] = {blue_.data(), green_.data(), red_.data()};
    int32_t c = 0;
    for (; c + 4 <= w; c += 4) {
      const __m256d raw = _mm256_loadu_pd(shades_.data() + c);
      // (a percentage not over 0, or none, leaves the colour; one over 100 counts as 100)
      const __m256d p = _mm256_min_pd(raw, hundred);
      const __m128i keep = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
          _mm256_castpd_si256(_mm256_cmp_pd(raw, zero, _CMP_GT_OQ)), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
      for (int32_t* ch : channels) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + c));
        __m256d v = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(_mm_setzero_si128(), b)), p), hundred);
        v = _mm256_add_pd(_mm256_cvtepi32_pd(b), v);
        v = _mm256_sub_pd(_mm256_add_pd(v, shift), shift);
        const __m128i f = _mm_and_si128(_mm_min_epi32(_mm256_cvttpd_epi32(v), most), most);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ch + c), _mm_blendv_epi8(b, f, keep));
      }
    }
    return c;
  }
#endif

private:
  static constexpr uint32_t kSlopes = 9001, kBearings = 36000;

  // The altitude colour of a height, as TaltColours::getcolour gives it, or with onWhite that
  // colour blended at the altitude percentage into white: the colour follows the height in
  // whole centimetres (within −100 .. 1500 m), so each centimetre's is worked out once and
  // kept (a pass asks one of the two kinds only).
  Tbgr altColour(double z, bool onWhite) {
    double h = localRange_ ? (a_.localMaxz - a_.localMinz != 0
                                  ? (z - a_.localMinz) / (a_.localMaxz - a_.localMinz) * 1500
                                  : 0)
                           : z;
    const double cm = nearestEven(std::clamp(h, -100.0, 1500.0) * 100);
    Tbgr t;
    auto colour = [&] {
      colours_->getcolour(h, t, 100);
      if (onWhite) {
        Tbgr w = whiteBgr;
        blendInline(w, t, a_.altPercent);
        t = w;
      }
    };
    if (!(cm >= -10000 && cm <= 150000)) {
      colour();
      return t;
    }
    uint32_t& kept = altKept_[static_cast<size_t>(cm + 10000)];
    if (kept == 0) {
      colour();
      kept = 1u << 24 | t.blue | t.green << 8 | t.red << 16;
    }
    return Tbgr{static_cast<uint8_t>(kept), static_cast<uint8_t>(kept >> 8), static_cast<uint8_t>(kept >> 16)};
  }

  // angleToSun of a cell's stored slope and bearing
  double angleToSun(uint32_t sb) const {
    const uint32_t si = sb & 0xFFFF, bi = sb >> 16;
    double sinS, cosS, sinB, cosB;
    if (si < kSlopes) {
      sinS = sinS_[si], cosS = cosS_[si];
    } else {
      const double s = si / 100.0 * kDeg;
      sinS = std::sin(s), cosS = std::cos(s);
    }
    if (bi < kBearings) {
      sinB = sinB_[bi], cosB = cosB_[bi];
    } else {
      const double b = bi / 100.0 * kDeg + M_PI;
      sinB = std::sin(b), cosB = std::cos(b);
    }
    const double nx = sinS * sinB, ny = sinS * cosB, nz = -cosS;
    if (len_ == 0) return M_PI / 2;
    const double sine = std::clamp((nx * a_.sunX + ny * a_.sunY + nz * a_.sunZ) / len_, -1.0, 1.0);
    return std::asin(sine) + M_PI / 2;
  }

  Tanalysis& a_;
  bool wide_ = cpuWideAvx2();
  TaltColours* colours_ = nullptr;
  bool localRange_ = false, steep_ = false, slopeShade_ = false, sun_ = false, over_ = false, contours_ = false;
  double len_ = 0;
  std::vector<double> sinS_, cosS_, sinB_, cosB_;
  std::vector<double> slopes_, slopeShades_;   // by stored slope (hundredths of a degree)
  // the row's colours up to their shading, and the percentages of a round of shading
  std::vector<int32_t> blue_, green_, red_;
  std::vector<double> shades_;
  // the colour of each centimetre from −100 m, kept as 1 << 24 | red << 16 | green << 8 | blue
  // once asked, 0 before
  std::vector<uint32_t> altKept_;
};

}  // namespace

void Tanalysis::DrawPixelRows(int32_t firstRow, int32_t endRow, const std::function<bool(int32_t)>& goOn) {
  ShadePass pass(*this);
  for (int32_t r = firstRow; r < endRow; ++r) {
    if (goOn && !goOn(r)) break;
    pass.row(r);
  }
}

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
  // the line starts from the slope and bearing of the cell it starts in (the grid's cells are
  // counted from 0 here, one per image pixel: pixel (c, r) is cell (c, r))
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
    // a maximum of 0 or less (a setting edited by hand) would divide by it: full strength
    double w = flowLineMax > 0 ? (s + flowLineConstant) / flowLineMax : 1;
    if (cnt % 5 == 0) w *= 2;
    w = std::min(w, 1.0);
    if (!(w >= 0)) w = 0;
    slopeDepth->setitem(col, row, roundEven(w * 255));
  }
  ++cnt;
}
