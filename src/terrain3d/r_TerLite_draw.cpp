// Terrain map drawing: altitude tints, hill shading and contours over what the view holds.
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_shade.h"
#include "terrain3d/r_geomBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// the bitmap a view draws into
TDIBSection* viewBitmap(Tview& v) {
  if (v.fbm24) return &v.fbm24->dib();
  return v.fbm;
}

uint8_t fade(uint8_t from, uint8_t to, double percent) {
  double v = std::nearbyint(from + (static_cast<double>(to) - from) * percent / 100);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// fade(from, 0, (255 - level) / 2.55) for every from, one row of 256 per level
const uint8_t* darkening(int level) {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    for (int l = 0; l < 256; ++l)
      for (int f = 0; f < 256; ++f) t[static_cast<size_t>(l) * 256 + f] = fade(static_cast<uint8_t>(f), 0, (255 - l) / 2.55);
    return t;
  }();
  return table.data() + static_cast<size_t>(level) * 256;
}

// out[i] = (a[i] + b[i] + 1) / 2 for i < n, sixteen at a time
void roundedUpMeans(const uint8_t* a, const uint8_t* b, int n, uint8_t* out) {
  int i = 0;
#ifdef __SSE2__
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
#endif
  for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

// the grey white turns to under each level: darkening(level)[255], white itself at 255
const uint8_t* whiteGreys() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256);
    for (int l = 0; l < 256; ++l) t[static_cast<size_t>(l)] = l >= 255 ? 255 : darkening(l)[255];
    return t;
  }();
  return table.data();
}

// whether the sixteen pixels from d (three bytes each) are all white
inline bool allWhite16(const uint8_t* d) {
#ifdef __SSE2__
  const __m128i ones = _mm_set1_epi8(-1);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)),
                b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16)),
                c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(_mm_and_si128(a, b), c), ones)) == 0xFFFF;
#else
  for (int k = 0; k < 48; ++k)
    if (d[k] != 255) return false;
  return true;
#endif
}

// the pixel at d (blue, green, red) darkened by a row of darkening()
inline void darken(uint8_t* d, const uint8_t* darker) {
  d[0] = darker[d[0]];
  d[1] = darker[d[1]];
  d[2] = darker[d[2]];
}

// blend(target pixel, patch pixel) for each pixel of the patch drawn at rect that falls on the
// target and that take(x, y) takes
template <class Take, class F>
void blendPatch(TDIBSection* target, Tbm24& patch, const TRect& rect, Take take, F blend) {
  if (!target) return;
  for (int py = rect.top; py < rect.bottom; ++py) {
    if (py < 0 || py >= target->height()) continue;
    const uint8_t* src = patch.rowPt(py - rect.top);
    uint8_t* dst = target->scanLine(py);
    for (int pxl = rect.left; pxl < rect.right; ++pxl) {
      if (pxl < 0 || pxl >= target->width() || !take(pxl, py)) continue;
      blend(dst + 3 * pxl, src + 3 * (pxl - rect.left));
    }
  }
}
}  // namespace

TterLiteDraw::TterLiteDraw(TterLite2* t) : ter(t) {
  if (ter && !ter->colours()) ter->load();
  grad = std::make_unique<Tgradient>();
  patch = std::make_unique<Tbm24>();
}

TterLiteDraw::~TterLiteDraw() = default;

void TterLiteDraw::setModel(TterLite2* t) {
  if (t == ter) return;
  ter = t;
  if (ter && !ter->colours()) ter->load();
}

int TterLiteDraw::px(double length) const {
  double ppmm = view->ppmm();
  int v = static_cast<int>(std::nearbyint(length * ppmm));
  if (v == 0 && length > 0) v = 1;
  return v;
}

namespace {
// the square of a gradient a hair under that of 1.5 degrees: below it the slope test of shadeOf
// answers 0 whatever the rounding of its arc tangent
const double kFlatGradient2 = std::pow(std::tan(1.5 * M_PI / 180) * (1 - 1e-6), 2);
}  // namespace

double TterLiteDraw::shadeOf(double gx, double gy) {
  // ground too gentle to shade needs no arc tangents
  if (gx * gx + gy * gy <= kFlatGradient2) return 0;
  // slope and bearing of the plane whose normal is (-gx, -gy, 1), as the surface's tangent
  // plane gives them
  double slope = std::atan(std::sqrt(gx * gx + gy * gy));
  if (std::fabs(slope) < 1e-6) slope = 0;
  // a slope of 1.5 degrees or less is not shaded, whatever way it falls
  if (slope * 180 / M_PI - 1.5 <= 0) return 0;
  return TterLite2::SlopeShade(35, slope, ArcTan(-gx, -gy));
}

uint8_t shadeLevelInFull(double gx, double gy, double intensity) {
  const double t = std::min(60.0, TterLiteDraw::shadeOf(gx, gy) / 35 * intensity);
  return Tos::fadeByte(255, 0, std::clamp(t, 0.0, 100.0));
}

uint8_t shadeLevel(double gx, double gy, double intensity) {
  const double g2 = gx * gx + gy * gy;
  if (g2 <= kFlatGradient2 || !(std::fabs(intensity) < 1e6)) return shadeLevelInFull(gx, gy, intensity);
  // The steps of shadeOf and TterLite2::SlopeShade with arc tangents within 2e-8 rad and
  // products in place of quotients: the level before rounding is then within about
  // 1.3e-7 × intensity of the exact one, as the shade rises at most 1.4 per degree of slope and
  // 0.18 per degree of bearing.
  constexpr double degrees = 180 / M_PI;
  double s = std::min(35.0, quickArcTan(std::sqrt(g2), 1.0) * degrees);
  double a = quickArcTan(-gx, -gy) * degrees + 45;
  if (a > 180) a -= 360;
  const double shade = s - 1.5 <= 0 ? 0 : std::min(25.0, (0.9 * 3 / 500) * (std::fabs(a) + 80) * (s - 1.5));
  const double t = std::clamp(std::min(60.0, shade * (intensity / 35)), 0.0, 100.0);
  const double level = 255 - 2.55 * t;
  const double fraction = level - std::floor(level);
  // near a half the exact arc tangents decide which way it rounds
  if (std::fabs(fraction - 0.5) < 1e-6 * (8 + std::fabs(intensity))) return shadeLevelInFull(gx, gy, intensity);
  return static_cast<uint8_t>(static_cast<int>(level + 0.5));
}

bool TterLiteDraw::getZ(double x, double y, double& z, double& shade) {
  double gx = 0, gy = 0;
  if (ter && ter->ViewZgradient(x, y, z, gx, gy)) {
    shade = shadeOf(gx, gy);
    return true;
  }
  shade = 0;
  return false;
}

void TterLiteDraw::maskLine(int xa, int ya, int xb, int yb, int width, uint8_t grey) {
  // a line of the given width: a square of that side stamped at every pixel of the line,
  // both end pixels included
  int half = (width - 1) / 2;
  auto stamp = [&](int x, int y) {
    for (int j = y - half; j < y - half + width; ++j) {
      if (j < 0 || j >= bm8Height) continue;
      for (int i = x - half; i < x - half + width; ++i)
        if (i >= 0 && i < bm8Width) bm8[static_cast<size_t>(j) * bm8Width + i] = grey;
    }
  };
  int dx = std::abs(xb - xa), dy = -std::abs(yb - ya);
  int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    stamp(xa, ya);
    if (xa == xb && ya == yb) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      xa += sx;
    }
    if (e2 <= dx) {
      err += dx;
      ya += sy;
    }
  }
}

void TterLiteDraw::doTri(const TRect& rect, bool forColour, const corner& c1, const corner& c2, const corner& c3) {
  const corner* cs[3] = {&c1, &c2, &c3};
  if ((withslope && shadeIntensity > 0) || colourIntensity > 0) {
    if (rect.right - rect.left == 0 || rect.bottom - rect.top == 0) return;
    int xs[3], ys[3];
    TColor col[3];
    for (int i = 0; i < 3; ++i) {
      int32_t x, y;
      view->screenXY(cs[i]->x, cs[i]->y, x, y);
      xs[i] = x - rect.left;
      ys[i] = y - rect.top;
      if (forColour) {
        col[i] = colours() ? colours()->getcolour(cs[i]->z) : clWhite;
      } else {
        double t = std::min(60.0, cs[i]->shade / 35 * shadeIntensity);
        col[i] = Tos::FadeColour(clWhite, clBlack, t);
      }
    }
    grad->GradientTriangle(patch->cv(), xs[0], ys[0], col[0], xs[1], ys[1], col[1], xs[2], ys[2], col[2]);
  }
  if (forColour) return;
  contourTri(c1, c2, c3);
}

void TterLiteDraw::contourTri(const corner& c1, const corner& c2, const corner& c3) {
  if (suppressContours || !withContours || contourIntensity <= 0 || bm8.empty()) return;
  const corner* cs[3] = {&c1, &c2, &c3};
  // lowest, highest and middle corners: the first corner holding the least or greatest height
  double least = std::min({c1.z, c2.z, c3.z}), most = std::max({c1.z, c2.z, c3.z});
  int lo = 0, hi = 0;
  while (cs[lo]->z != least) ++lo;
  while (cs[hi]->z != most) ++hi;
  if (hi == lo) hi = (lo + 1) % 3;
  int mid = 3 - lo - hi;
  const corner& L = *cs[lo];
  const corner& M = *cs[mid];
  const corner& H = *cs[hi];
  double q = L.z / contourSpacing;
  double n = std::trunc(q);
  if (q != n) n += 1;
  if (n < 1) n = 1;
  double h = n * contourSpacing;
  auto cut = [](const corner& a, const corner& b, double level, double& x, double& y) {
    // a level is cut only from an edge that rises through it: b.z > a.z
    double u = (level - a.z) / (b.z - a.z);
    x = a.x + u * (b.x - a.x);
    y = a.y + u * (b.y - a.y);
  };
  int wide = px(0.12), thin = px(0.07);
  while (h < H.z) {
    long k = std::lround(std::nearbyint(h / contourSpacing));
    double px1, py1, qx, qy;
    cut(L, H, h, px1, py1);
    if (L.z <= h && h < M.z) cut(L, M, h, qx, qy);
    else cut(M, H, h, qx, qy);
    int width;
    uint8_t grey;
    if (k % 10 == 0) {
      width = wide;
      grey = 255;
    } else if (k % 5 == 0) {
      width = wide;
      grey = 140;
    } else {
      width = thin;
      grey = 80;
    }
    int32_t ax, ay, bx, by;
    view->screenXY(qx, qy, ax, ay);
    view->screenXY(px1, py1, bx, by);
    ax -= view->box.left;
    bx -= view->box.left;
    ay -= view->box.top;
    by -= view->box.top;
    maskLine(ax, ay, bx, by, width, grey);
    maskLine(bx, by, ax, ay, width, grey);
    h += contourSpacing;
  }
}

namespace {
// the quad's two triangles by their corners, the one drawn last first: where both hold a
// pixel's centre, the last drawn gives its shade
const int quadTris[2][3] = {{2, 3, 0}, {0, 1, 2}};
}  // namespace

const TterLiteDraw::quadShape& TterLiteDraw::shapeOf(const TRect& rect, const int32_t* sx, const int32_t* sy) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int key[10] = {w, h};
  for (int k = 0; k < 4; ++k) {
    key[2 + 2 * k] = sx[k] - rect.left;
    key[3 + 2 * k] = sy[k] - rect.top;
  }
  // a drawing's quads mostly repeat the shape before them
  if (lastShape < shapes.size() && std::equal(key, key + 10, shapes[lastShape].key)) return shapes[lastShape];
  for (size_t i = 0; i < shapes.size(); ++i)
    if (std::equal(key, key + 10, shapes[i].key)) {
      lastShape = i;
      return shapes[i];
    }
  // a new shape takes the next slot in turn once the store is full (rotated views make many)
  if (shapes.size() < 32) {
    lastShape = shapes.size();
    shapes.emplace_back();
  } else {
    lastShape = nextShape;
    nextShape = (nextShape + 1) % shapes.size();
  }
  quadShape& q = shapes[lastShape];
  std::copy(key, key + 10, q.key);
  q.pixels.assign(static_cast<size_t>(w) * h, quadPixel{});
  // The corners at their pixels within the quad; each pixel takes the shade at its centre
  // from the triangle holding it, with the weights worked out as the gradient fill of a
  // triangle works them out, so that both give the same pixels.
  double px[4], py[4];
  for (int k = 0; k < 4; ++k) {
    px[k] = key[2 + 2 * k];
    py[k] = key[3 + 2 * k];
  }
  // the parts of each triangle's weights that hold for every pixel of the quad
  struct triWeights {
    double bd, db, da, ad, det;
    bool flat;
  } tw[2];
  for (int n = 0; n < 2; ++n) {
    const int a = quadTris[n][0], b = quadTris[n][1], d = quadTris[n][2];
    tw[n].bd = py[b] - py[d];
    tw[n].db = px[d] - px[b];
    tw[n].da = py[d] - py[a];
    tw[n].ad = px[a] - px[d];
    tw[n].det = tw[n].bd * (px[a] - px[d]) + tw[n].db * (py[a] - py[d]);
    tw[n].flat = std::abs(tw[n].det) < 1e-12;
  }
  // A pixel is the quad's when its centre lies inside the quad's outline: a ray from the centre
  // eastwards crosses the outline an odd number of times, an edge through the centre itself not
  // counted. Neighbouring quads share their corners' pixels and so their edges, and a centre on
  // a shared edge is the quad's east of it alone: every pixel belongs to one quad, also in a
  // turned view where the quads' boxes overlap. In doubled pixels corners are even and centres
  // odd, so the test is exact and no centre meets a corner or an east-west edge.
  auto owns = [&](int xx, int yy) {
    const int64_t X = 2 * xx + 1, Y = 2 * yy + 1;
    bool inside = false;
    for (int k = 0; k < 4; ++k) {
      const int64_t ax = 2 * key[2 + 2 * k], ay = 2 * key[3 + 2 * k];
      const int64_t bx = 2 * key[2 + 2 * ((k + 1) % 4)], by = 2 * key[3 + 2 * ((k + 1) % 4)];
      if ((ay > Y) == (by > Y)) continue;
      const int64_t lhs = (X - ax) * (by - ay), rhs = (Y - ay) * (bx - ax);
      if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
    }
    return inside;
  };
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      if (!owns(xx, yy)) continue;
      double cx = xx + 0.5, cy = yy + 0.5;
      quadPixel& p = q.pixels[static_cast<size_t>(yy) * w + xx];
      // the nearest to holding it where rounding leaves the centre a hair outside both
      quadPixel best;
      double bestLeast = -1e300;
      for (int n = 0; n < 2; ++n) {
        if (tw[n].flat) continue;
        const int d = quadTris[n][2];
        double wa = (tw[n].bd * (cx - px[d]) + tw[n].db * (cy - py[d])) / tw[n].det;
        double wb = (tw[n].da * (cx - px[d]) + tw[n].ad * (cy - py[d])) / tw[n].det;
        double wc = 1 - wa - wb;
        if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) {
          const double least = std::min({wa, wb, wc});
          if (least > bestLeast) bestLeast = least, best = quadPixel{n, wa, wb, wc};
          continue;
        }
        best = quadPixel{n, wa, wb, wc};
        break;
      }
      p = best;
    }
  return q;
}

namespace {
// The level a one-pixel quad paints, for the levels of its triangle's corners t weighed by wa,
// wb and wc as paintQuad weighs them, where one weight is 0: a table of 256 × 256 by the
// levels of the two corners that weigh, t[a] and t[b] (the quad's corners), as long as the
// weights stay; none where all three weigh. midway: the level is always that of the two
// corners' mean rounded up, (x + y + 1) / 2, as for a pixel centred on the quad's diagonal.
const uint8_t* pairLevels(const int* t, double wa, double wb, double wc, int& a, int& b, bool& midway) {
  const double w[3] = {wa, wb, wc};
  int zero = -1;
  for (int k = 0; k < 3 && zero < 0; ++k)
    if (w[k] == 0) zero = k;
  if (zero < 0) return nullptr;
  a = t[zero == 0 ? 1 : 0];
  b = t[zero == 2 ? 1 : 2];
  struct table {
    double wa = -1, wb = -1, wc = -1;
    int zero = -1;
    bool midway = false;
    std::vector<uint8_t> level;
  };
  thread_local table last;
  if (last.wa != wa || last.wb != wb || last.wc != wc || last.zero != zero || last.level.empty()) {
    last.level.resize(256 * 256);
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y) {
        // the levels at the corners of the triangle, 0 for the one that weighs nothing, as
        // 0 × any level is
        double red[3] = {0, 0, 0};
        red[zero == 0 ? 1 : 0] = x;
        red[zero == 2 ? 1 : 2] = y;
        last.level[static_cast<size_t>(x) * 256 + y] =
            static_cast<uint8_t>(std::clamp(static_cast<int>(wa * red[0] + wb * red[1] + wc * red[2] + 0.5), 0, 255));
      }
    last.wa = wa, last.wb = wb, last.wc = wc, last.zero = zero;
    last.midway = true;
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y) last.midway = last.midway && last.level[static_cast<size_t>(x) * 256 + y] == (x + y + 1) / 2;
  }
  midway = last.midway;
  return last.level.data();
}

// fade(from, to, intensity) for every from and to, at from * 256 + to: the tint of one
// drawing is one intensity, so the table is kept until another is asked for
const uint8_t* tintTable(int intensity) {
  struct table {
    int intensity = -1;
    std::vector<uint8_t> level;
  };
  thread_local table last;
  if (last.intensity != intensity || last.level.empty()) {
    last.level.resize(256 * 256);
    for (int from = 0; from < 256; ++from)
      for (int to = 0; to < 256; ++to)
        last.level[static_cast<size_t>(from) * 256 + to] =
            fade(static_cast<uint8_t>(from), static_cast<uint8_t>(to), intensity);
    last.intensity = intensity;
  }
  return last.level.data();
}

// For k < 4: clamp(int(wa * a[k] + wb * b[k] + wc * c[k] + 0.5), 0, 255) into out[k], each
// sum taken in that order, as the one-value form takes it, so that the bytes are the same.
inline void weighCorners(double wa, double wb, double wc, const double* a, const double* b, const double* c,
                         uint8_t* out) {
#ifdef __SSE2__
  const __m128d ma = _mm_set1_pd(wa), mb = _mm_set1_pd(wb), mc = _mm_set1_pd(wc), half = _mm_set1_pd(0.5);
  const __m128d lo = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(ma, _mm_loadu_pd(a)), _mm_mul_pd(mb, _mm_loadu_pd(b))), _mm_mul_pd(mc, _mm_loadu_pd(c))),
      half);
  const __m128d hi = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(ma, _mm_loadu_pd(a + 2)), _mm_mul_pd(mb, _mm_loadu_pd(b + 2))),
                                           _mm_mul_pd(mc, _mm_loadu_pd(c + 2))),
                                half);
  // truncated toward zero, then saturated to 16 and to 8 bits: the clamp to 0..255
  const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
#else
  for (int k = 0; k < 4; ++k)
    out[k] = static_cast<uint8_t>(std::clamp(static_cast<int>(wa * a[k] + wb * b[k] + wc * c[k] + 0.5), 0, 255));
#endif
}

// the quad's pixels in the part of its box on the target, tinted and shaded by its shape's
// triangles and weights (see TterLiteDraw::shadeQuad)
template <class Shape>
void paintQuad(TDIBSection* target, const TRect& rect, const Shape& q, const double* red, const TColor* colours,
               int colourIntensity) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  const int yFrom = std::max(0, -rect.top), yTo = std::min(h, target->height() - rect.top);
  const int xFrom = std::max(0, -rect.left), xTo = std::min(w, target->width() - rect.left);
  if (yFrom >= yTo || xFrom >= xTo) return;
  // each corner's colour channel by channel in the target's order (blue, green, red), then
  // its shade level: one pixel's four values are weighed together
  double corners[4][4] = {};
  for (int k = 0; k < 4; ++k) {
    if (colours) {
      corners[k][0] = GetBValue(colours[k]);
      corners[k][1] = GetGValue(colours[k]);
      corners[k][2] = GetRValue(colours[k]);
    }
    if (red) corners[k][3] = red[k];
  }
  // the tint of a pixel of each colour toward each colour; a pixel of another quad is that
  // quad's to tint
  const uint8_t* tint = colours ? tintTable(colourIntensity) : nullptr;
  const uint8_t* darkest = darkening(0);
  for (int yy = yFrom; yy < yTo; ++yy) {
    uint8_t* dst = target->scanLine(rect.top + yy) + 3 * (rect.left + xFrom);
    const auto* p = q.pixels.data() + static_cast<size_t>(yy) * w + xFrom;
    for (int xx = xFrom; xx < xTo; ++xx, ++p, dst += 3) {
      if (p->tri < 0) continue;
      const int* t = quadTris[p->tri];
      uint8_t s[4];
      weighCorners(p->wa, p->wb, p->wc, corners[t[0]], corners[t[1]], corners[t[2]], s);
      // the pixel is read once and written once: tint, then shade, in registers
      const bool shaded = red && s[3] < 255;
      if (!tint && !shaded) continue;
      unsigned b = dst[0], g = dst[1], r = dst[2];
      if (tint) {
        b = tint[b * 256 + s[0]];
        g = tint[g * 256 + s[1]];
        r = tint[r * 256 + s[2]];
      }
      if (shaded) {
        const uint8_t* darker = darkest + s[3] * 256;
        b = darker[b];
        g = darker[g];
        r = darker[r];
      }
      dst[0] = static_cast<uint8_t>(b);
      dst[1] = static_cast<uint8_t>(g);
      dst[2] = static_cast<uint8_t>(r);
    }
  }
}
}  // namespace

void TterLiteDraw::shadeQuad(TDIBSection* target, const TRect& rect, const int32_t* sx, const int32_t* sy,
                             const double* red, const TColor* colours) {
  if (!target || (!red && !colours)) return;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  // the part of the quad's box on the target
  const int yFrom = std::max(0, -rect.top), yTo = std::min(h, target->height() - rect.top);
  const int xFrom = std::max(0, -rect.left), xTo = std::min(w, target->width() - rect.left);
  if (yFrom >= yTo || xFrom >= xTo) return;
  paintQuad(target, rect, shapeOf(rect, sx, sy), red, colours, colourIntensity);
}

void TterLiteDraw::draw(Tview& v) {
  view = &v;
  if (!ter) return;
  if (v.scale() > 200000) return;
  bool contours = withContours && contourIntensity != 0;
  bool shading = withslope && shadeIntensity != 0;
  if (!contours && !shading && colourIntensity == 0) return;
  bm8.clear();
  bm8Width = bm8Height = 0;
  if (withContours && contourIntensity > 0) {
    bm8Width = std::max(0, v.box.right - v.box.left);
    bm8Height = std::max(0, v.box.bottom - v.box.top);
    bm8.assign(static_cast<size_t>(bm8Width) * bm8Height, 0);
  }
  double scale = v.scale();
  int steps = scale >= 25000 ? 1 : scale >= 12500 ? 2 : scale >= 7000 ? 3 : scale >= 2500 ? 5 : 8;
  if (v.tag == mapViewTag && steps < 8 && scale <= 100000) ++steps;
  double cell = ter->cellSize();
  if (cell <= 0) return;
  double dx = softner * (cell / steps);
  quad = dx;
  auto snapDown = [&](double a) { return std::trunc(a / dx) * dx; };
  auto snapUp = [&](double a) {
    double t = std::trunc(a / dx) * dx;
    return a / dx != std::trunc(a / dx) ? t + dx : t;
  };
  // the ground the view shows: turned, its box on the ground is wider than the view's own
  double bx1, by1, bx2, by2;
  v.bounds(bx1, by1, bx2, by2);
  double x1 = snapDown(bx1), x2 = snapUp(bx2);
  double y1 = snapDown(by1), y2 = snapUp(by2);
  ter->StartView(x1, y1, x2, y2);
  log("terrain1b");
  TDIBSection* target = viewBitmap(v);
  int nx = static_cast<int>(std::ceil((x2 - x1) / dx - 1e-9));
  int ny = static_cast<int>(std::ceil((y2 - y1) / dx - 1e-9));
  if (nx <= 0 || ny <= 0) {
    // no quad to draw: the marks as after the quads and after the contours, of which there are none
    log("terrain1c");
    log("terrain1d");
    return;
  }
  // The corners of one row of quads are looked up once and serve the row below and the row
  // above, so each node of the drawing is computed once, in order along the rows.
  struct rowCorner {
    double z = 0, shade = 0, red = 255;
    bool ok = false;
  };
  const bool shadeTris = (withslope && shadeIntensity > 0) || colourIntensity > 0;
  std::vector<rowCorner> lower(static_cast<size_t>(nx) + 1), upper(static_cast<size_t>(nx) + 1);
  std::vector<double> rz(static_cast<size_t>(nx) + 1), rgx(rz.size()), rgy(rz.size());
  std::vector<uint8_t> rok(rz.size()), rlevel(rz.size());
  // The upright drawing of the shade alone needs no heights, only each node's level and
  // whether it has one. Where the model holds one dataset and the nodes step along its posts,
  // the levels of the nodes on posts come straight from the posts, those on the data's edges
  // and beside holes from a surface over the same posts, and any others are looked up one by
  // one as the whole row's lookup would look them up.
  const bool contoursOn = !suppressContours && withContours && contourIntensity > 0 && !bm8.empty();
  const bool upright = v.rotation == 0;
  const bool shadeAlone = upright && directQuads && target && withslope && shadeIntensity > 0 && colourIntensity <= 0 &&
                          !contoursOn;
  std::unique_ptr<TpostRows> postRows;
  if (shadeAlone && ter->db && ter->ts.size() == 1) {
    TterSet* s = ter->ts[0].get();
    if (s->cellsize > 0 && std::fabs(dx - s->cellsize) <= 1e-9 * s->cellsize) postRows = std::make_unique<TpostRows>(*s);
  }
  std::vector<uint8_t> levelRows[2], okRows[2];
  if (shadeAlone)
    for (int k = 0; k < 2; ++k) levelRows[k].resize(static_cast<size_t>(nx) + 1), okRows[k].resize(static_cast<size_t>(nx) + 1);
  auto lookLevels = [&](int k, double y) {
    uint8_t* level = levelRows[k].data();
    uint8_t* ok = okRows[k].data();
    const int n = nx + 1;
    if (postRows) {
      // 1: a level, 2: no height, 0: looked up here
      postRows->levels(x1, y, dx, n, shadeIntensity, level, ok);
      for (uint8_t* left = ok; (left = static_cast<uint8_t*>(std::memchr(left, 0, static_cast<size_t>(ok + n - left))));
           ++left) {
        const int i = static_cast<int>(left - ok);
        double z, gx, gy;
        ter->ViewRowGradient(x1 + i * dx, y, dx, 1, &z, &gx, &gy, ok + i);
        if (ok[i]) shadeLevels(1, &gx, &gy, shadeIntensity, level + i);
      }
      for (uint8_t* none = ok; (none = static_cast<uint8_t*>(std::memchr(none, 2, static_cast<size_t>(ok + n - none))));
           ++none)
        *none = 0;
      return;
    }
    ter->ViewRowGradient(x1, y, dx, n, rz.data(), rgx.data(), rgy.data(), ok);
    shadeLevels(n, rgx.data(), rgy.data(), shadeIntensity, level);
  };
  auto lookRow = [&](std::vector<rowCorner>& row, double y) {
    ter->ViewRowGradient(x1, y, dx, nx + 1, rz.data(), rgx.data(), rgy.data(), rok.data());
    // the red of the faded white, the whole row at once; the triangles on a patch fade from
    // the shade itself
    if (shadeTris) shadeLevels(nx + 1, rgx.data(), rgy.data(), shadeIntensity, rlevel.data());
    for (int i = 0; i <= nx; ++i) {
      rowCorner& k = row[static_cast<size_t>(i)];
      const size_t n = static_cast<size_t>(i);
      k.ok = rok[n] != 0;
      k.z = k.ok ? rz[n] : 0;
      if (k.ok && shadeTris) k.red = rlevel[n];
      k.shade = k.ok && !directQuads ? shadeOf(rgx[n], rgy[n]) : 0;
    }
  };
  // Unrotated, a node's pixel column follows from its x alone and its pixel row from its y
  // alone: both are worked out once for the whole drawing.
  std::vector<int32_t> colPixel, rowPixel;
  if (upright) {
    colPixel.resize(static_cast<size_t>(nx) + 1);
    rowPixel.resize(static_cast<size_t>(ny) + 1);
    int32_t unused;
    for (int i = 0; i <= nx; ++i) v.screenXY(x1 + i * dx, y1, colPixel[static_cast<size_t>(i)], unused);
    for (int j = 0; j <= ny; ++j) v.screenXY(x1, y1 + j * dx, unused, rowPixel[static_cast<size_t>(j)]);
  }
  // the shape of the last upright quad and its size (shapeOf's store keeps it while no other
  // shape is asked for)
  const quadShape* uprightShape = nullptr;
  int shapeW = -1, shapeH = -1;
  if (shadeAlone) {
    // As the upright quads below, without heights, tints or contours, from the rows of levels.
    int lo = 0, up = 1;
    lookLevels(lo, y1);
    const int targetWidth = target->width();
    const quadShape* shape = nullptr;
    int shapeW = -1, shapeH = -1;
    const uint8_t* pairs = nullptr;   // the one-pixel quad's level by two corners, when it weighs two
    int pairA = 0, pairB = 0;
    bool midway = false;
    std::vector<uint8_t> pixelLevels(static_cast<size_t>(nx) + 1);
    // every quad one pixel wide; those from iFrom to iTo on the target
    bool unitColumns = true;
    const int iFrom = std::clamp(-colPixel[0], 0, nx), iTo = std::clamp(targetWidth - colPixel[0], iFrom, nx);
    for (int i = 0; i < nx && unitColumns; ++i)
      unitColumns = colPixel[static_cast<size_t>(i) + 1] - colPixel[static_cast<size_t>(i)] == 1;
    const uint8_t* darkest = darkening(0);
    const uint8_t* whiteGrey = whiteGreys();
    for (int j = 0; j < ny; ++j) {
      lookLevels(up, y1 + j * dx + dx);
      const uint8_t *lowLevel = levelRows[lo].data(), *upLevel = levelRows[up].data();
      const uint8_t *lowOk = okRows[lo].data(), *upOk = okRows[up].data();
      const int32_t ra = rowPixel[static_cast<size_t>(j)], rb = rowPixel[static_cast<size_t>(j) + 1];
      const int32_t top = std::min(ra, rb), h = std::abs(rb - ra);
      uint8_t* line = h == 1 && top >= 0 && top < target->height() ? target->scanLine(top) : nullptr;
      if (unitColumns && line && !std::memchr(lowOk, 0, static_cast<size_t>(nx) + 1) &&
          !std::memchr(upOk, 0, static_cast<size_t>(nx) + 1)) {
        // A row of one-pixel quads, all with their levels, as the quads one by one below paint
        // them: the shape of a quad of one pixel is fetched as the first of them would fetch it.
        if (shapeW != 1 || shapeH != 1) {
          const int32_t sx[4] = {colPixel[0], colPixel[0], colPixel[1], colPixel[1]}, sy[4] = {ra, rb, rb, ra};
          shape = &shapeOf(TRect{colPixel[0], top, colPixel[1], top + 1}, sx, sy);
          shapeW = shapeH = 1;
          const quadPixel& p = shape->pixels.front();
          pairs = p.tri >= 0 ? pairLevels(quadTris[p.tri], p.wa, p.wb, p.wc, pairA, pairB, midway) : nullptr;
        }
        if (pairs) {
          // the levels of the two corners that weigh, quad by quad
          const uint8_t* byA = (pairA == 0 || pairA == 3 ? lowLevel : upLevel) + (pairA >= 2 ? 1 : 0);
          const uint8_t* byB = (pairB == 0 || pairB == 3 ? lowLevel : upLevel) + (pairB >= 2 ? 1 : 0);
          uint8_t* levels = pixelLevels.data();
          if (midway) {
            roundedUpMeans(byA + iFrom, byB + iFrom, iTo - iFrom, levels + iFrom);
          } else {
            for (int i = iFrom; i < iTo; ++i) levels[i] = pairs[byA[i] * 256 + byB[i]];
          }
          uint8_t* d = line + 3 * (colPixel[0] + iFrom);
          for (int i = iFrom; i < iTo;) {
            const int end = std::min(iTo, i + 16);
            if (end - i == 16 && allWhite16(d)) {
              // sixteen white pixels, each the grey of its level
              for (; i < end; ++i, d += 3) d[0] = d[1] = d[2] = whiteGrey[levels[i]];
              continue;
            }
            for (; i < end; ++i, d += 3) {
              const int level = levels[i];
              if (level >= 255) continue;
              const uint8_t* darker = darkest + level * 256;
              if ((d[0] & d[1] & d[2]) == 255) {
                // white, as the map mostly is under the shade: one grey
                d[0] = d[1] = d[2] = darker[255];
                continue;
              }
              darken(d, darker);
            }
          }
          std::swap(lo, up);
          continue;
        }
      }
      for (int i = 0; i < nx; ++i) {
        const size_t n = static_cast<size_t>(i);
        const int32_t ca = colPixel[n], cb = colPixel[n + 1];
        const TRect rect{std::min(ca, cb), top, std::max(ca, cb), top + h};
        if (!(lowOk[n] && upOk[n] && upOk[n + 1] && lowOk[n + 1])) {
          if (v.canvas) v.canvas->rectangle(rect);
          continue;
        }
        const int w = rect.right - rect.left;
        if (w == 0 || h == 0) return;   // quads narrower than a pixel end the drawing
        // the corners' levels in the order of the quad's corners
        const uint8_t corner[4] = {lowLevel[n], upLevel[n], upLevel[n + 1], lowLevel[n + 1]};
        if (w != shapeW || h != shapeH) {
          const int32_t sx[4] = {ca, ca, cb, cb}, sy[4] = {ra, rb, rb, ra};
          shape = &shapeOf(rect, sx, sy);
          shapeW = w;
          shapeH = h;
          pairs = nullptr;
          if (w == 1 && h == 1) {
            const quadPixel& p = shape->pixels.front();
            if (p.tri >= 0) pairs = pairLevels(quadTris[p.tri], p.wa, p.wb, p.wc, pairA, pairB, midway);
          }
        }
        if (w == 1 && line) {
          if (rect.left < 0 || rect.left >= targetWidth) continue;
          int level;
          if (pairs) {
            level = pairs[corner[pairA] * 256 + corner[pairB]];
          } else {
            const quadPixel& p = shape->pixels.front();
            if (p.tri < 0) continue;
            const int* t = quadTris[p.tri];
            level = std::clamp(static_cast<int>(p.wa * corner[t[0]] + p.wb * corner[t[1]] + p.wc * corner[t[2]] + 0.5),
                               0, 255);
          }
          if (level < 255) darken(line + 3 * rect.left, darkening(level));
          continue;
        }
        const double red[4] = {double(corner[0]), double(corner[1]), double(corner[2]), double(corner[3])};
        paintQuad(target, rect, *shape, red, nullptr, colourIntensity);
      }
      std::swap(lo, up);
    }
    log("terrain1c");
    log("terrain1d");
    return;
  }
  lookRow(lower, y1);
  for (int j = 0; j < ny; ++j) {
    double y = y1 + j * dx;
    lookRow(upper, y + dx);
    if (upright && directQuads) {
      // Upright, every quad of the row spans the same pixel rows, its columns follow from its
      // corners' x, and its shape from its size; a quad of one pixel is painted in place.
      const int32_t ra = rowPixel[static_cast<size_t>(j)], rb = rowPixel[static_cast<size_t>(j) + 1];
      const int32_t top = std::min(ra, rb), h = std::abs(rb - ra);
      uint8_t* line = target && h == 1 && top >= 0 && top < target->height() ? target->scanLine(top) : nullptr;
      const int targetWidth = target ? target->width() : 0;
      for (int i = 0; i < nx; ++i) {
        const rowCorner* rc[4] = {&lower[static_cast<size_t>(i)], &upper[static_cast<size_t>(i)],
                                  &upper[static_cast<size_t>(i) + 1], &lower[static_cast<size_t>(i) + 1]};
        const int32_t ca = colPixel[static_cast<size_t>(i)], cb = colPixel[static_cast<size_t>(i) + 1];
        const TRect rect{std::min(ca, cb), top, std::max(ca, cb), top + h};
        if (!(rc[0]->ok && rc[1]->ok && rc[2]->ok && rc[3]->ok)) {
          if (v.canvas) v.canvas->rectangle(rect);
          continue;
        }
        const int w = rect.right - rect.left;
        if (w == 0 || h == 0) return;   // quads narrower than a pixel end the drawing
        if (shadeTris && target) {
          if (w != shapeW || h != shapeH) {
            const int32_t sx[4] = {ca, ca, cb, cb}, sy[4] = {ra, rb, rb, ra};
            uprightShape = &shapeOf(rect, sx, sy);
            shapeW = w;
            shapeH = h;
          }
          const double red[4] = {rc[0]->red, rc[1]->red, rc[2]->red, rc[3]->red};
          if (colourIntensity > 0) {
            TColor tints[4];
            for (int k = 0; k < 4; ++k) tints[k] = colours() ? colours()->getcolour(rc[k]->z) : clWhite;
            paintQuad(target, rect, *uprightShape, red, tints, colourIntensity);
          } else if (w == 1 && line) {
            const quadPixel& p = uprightShape->pixels.front();
            if (p.tri >= 0 && rect.left >= 0 && rect.left < targetWidth) {
              const int* t = quadTris[p.tri];
              const int level =
                  std::clamp(static_cast<int>(p.wa * red[t[0]] + p.wb * red[t[1]] + p.wc * red[t[2]] + 0.5), 0, 255);
              if (level < 255) darken(line + 3 * rect.left, darkening(level));
            }
          } else {
            paintQuad(target, rect, *uprightShape, red, nullptr, colourIntensity);
          }
        }
        if (contoursOn) {
          const double x = x1 + i * dx;
          corner c[4] = {{x, y}, {x, y + dx}, {x + dx, y + dx}, {x + dx, y}};
          for (int k = 0; k < 4; ++k) c[k].z = rc[k]->z;
          contourTri(c[0], c[1], c[2]);
          contourTri(c[2], c[3], c[0]);
        }
      }
      std::swap(lower, upper);
      continue;
    }
    for (int i = 0; i < nx; ++i) {
      double x = x1 + i * dx;
      const rowCorner* rc[4] = {&lower[static_cast<size_t>(i)], &upper[static_cast<size_t>(i)],
                                &upper[static_cast<size_t>(i) + 1], &lower[static_cast<size_t>(i) + 1]};
      corner c[4] = {{x, y}, {x, y + dx}, {x + dx, y + dx}, {x + dx, y}};
      bool all = true;
      double red[4];
      for (int k = 0; k < 4; ++k) {
        all = all && rc[k]->ok;
        c[k].z = rc[k]->z;
        c[k].shade = rc[k]->shade;
        red[k] = rc[k]->red;
      }
      // the corners' pixels, in the order of c
      int32_t sx[4], sy[4];
      if (upright) {
        sx[0] = sx[1] = colPixel[static_cast<size_t>(i)];
        sx[2] = sx[3] = colPixel[static_cast<size_t>(i) + 1];
        sy[0] = sy[3] = rowPixel[static_cast<size_t>(j)];
        sy[1] = sy[2] = rowPixel[static_cast<size_t>(j) + 1];
      } else {
        for (int k = 0; k < 4; ++k) v.screenXY(c[k].x, c[k].y, sx[k], sy[k]);
      }
      // the quad's box: in a turned view any corner may lie furthest in any direction
      TRect rect{std::min({sx[0], sx[1], sx[2], sx[3]}), std::min({sy[0], sy[1], sy[2], sy[3]}),
                 std::max({sx[0], sx[1], sx[2], sx[3]}), std::max({sy[0], sy[1], sy[2], sy[3]})};
      if (!all) {
        if (v.canvas) {
          if (upright) {
            v.canvas->rectangle(rect);
          } else {
            const TPoint outline[4] = {{sx[0], sy[0]}, {sx[1], sy[1]}, {sx[2], sy[2]}, {sx[3], sy[3]}};
            v.canvas->polygon(outline, 4);
          }
        }
        continue;
      }
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      if (w == 0 || h == 0) return;   // quads narrower than a pixel end the drawing
      if (directQuads) {
        if (shadeTris) {
          TColor tints[4];
          if (colourIntensity > 0)
            for (int k = 0; k < 4; ++k) tints[k] = colours() ? colours()->getcolour(c[k].z) : clWhite;
          shadeQuad(target, rect, sx, sy, red, colourIntensity > 0 ? tints : nullptr);
        }
        contourTri(c[0], c[1], c[2]);
        contourTri(c[2], c[3], c[0]);
        continue;
      }
      if (patch->width() < w || patch->height() < h)
        patch->setsize(std::max(patch->width(), w), std::max(patch->height(), h));
      // the pixels of the box that are this quad's
      const quadShape& own = shapeOf(rect, sx, sy);
      auto mine = [&](int pxl, int py) {
        return own.pixels[static_cast<size_t>(py - rect.top) * w + (pxl - rect.left)].tri >= 0;
      };
      if (colourIntensity > 0) {
        patch->fillWhite();
        doTri(rect, true, c[0], c[1], c[2]);
        doTri(rect, true, c[2], c[3], c[0]);
        blendPatch(target, *patch, rect, mine, [&](uint8_t* d, const uint8_t* s) {
          for (int ch = 0; ch < 3; ++ch) d[ch] = fade(d[ch], s[ch], colourIntensity);
        });
      }
      patch->fillWhite();
      doTri(rect, false, c[0], c[1], c[2]);
      doTri(rect, false, c[2], c[3], c[0]);
      blendPatch(target, *patch, rect, mine, [](uint8_t* d, const uint8_t* s) {
        uint8_t red = s[2];
        if (red >= 255) return;
        const uint8_t* darker = darkening(red);
        for (int ch = 0; ch < 3; ++ch) d[ch] = darker[d[ch]];
      });
    }
    std::swap(lower, upper);
  }
  log("terrain1c");
  if (!suppressContours && withContours && contourIntensity > 0 && target) {
    Tbgr cc = bgr(contourColour);
    const uint8_t cb[3] = {cc.blue, cc.green, cc.red};
    for (int j = 0; j < bm8Height; ++j) {
      int py = j + v.box.top;
      if (py < 0 || py >= target->height()) continue;
      uint8_t* dst = target->scanLine(py);
      for (int i = 0; i < bm8Width; ++i) {
        uint8_t m = bm8[static_cast<size_t>(j) * bm8Width + i];
        int pxl = i + v.box.left;
        if (m == 0 || pxl < 0 || pxl >= target->width()) continue;
        double percent = m * contourIntensity / 255;
        uint8_t* d = dst + 3 * pxl;
        for (int ch = 0; ch < 3; ++ch) d[ch] = fade(d[ch], cb[ch], percent);
      }
    }
  }
  log("terrain1d");
}
