#include "terrain3d/r_fov.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_geomBase.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double radPerDeg = M_PI / 180.0;
constexpr uint8_t whiteByte = 255;

// a position rounded halves to even, saturated far outside any bitmap so that no
// coordinate, however wild, overflows
int32_t toPixel(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int32_t>(std::lrint(v));
}

double inPi(double a) {
  if (a >= -M_PI && a <= M_PI) return a;
  a = std::fmod(a, 2 * M_PI);
  if (a > M_PI) a -= 2 * M_PI;
  else if (a < -M_PI) a += 2 * M_PI;
  return a;
}

inline void putIdentity(uint8_t* p, uint32_t id) {
  p[0] = static_cast<uint8_t>(id >> 16);
  p[1] = static_cast<uint8_t>(id >> 8);
  p[2] = static_cast<uint8_t>(id);
}

inline bool pixelWhite(const uint8_t* p) { return p[0] == whiteByte && p[1] == whiteByte && p[2] == whiteByte; }
inline int32_t pixelIdentity(const uint8_t* p) { return p[2] | (p[1] << 8) | (p[0] << 16); }

// The bits of the columns whose white pixel at distance d is not passed over: !(d < hiddenTo),
// so a hiddenTo that is no number passes nothing over. A word of 64 columns with no bit set
// keeps in nearest the nearest hiddenTo of its columns (-infinity otherwise); while none of
// them changes, a row nearer than that has no bit in the word either.
void hiddenColumnsShown(double d, const double* hiddenTo, int32_t n, uint64_t* bits, double* nearest) {
  const size_t words = (static_cast<size_t>(n) + 63) / 64;
  for (size_t k = 0; k < words; ++k) {
    if (d < nearest[k]) {
      bits[k] = 0;
      continue;
    }
    const double* h = hiddenTo + k * 64;
    const int32_t m = std::min<int32_t>(64, n - static_cast<int32_t>(k * 64));
    uint64_t w = 0;
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128d dd = _mm_set1_pd(d);
    for (; j + 8 <= m; j += 8) {
      const unsigned a = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(dd, _mm_loadu_pd(h + j)))) |
                         static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(dd, _mm_loadu_pd(h + j + 2)))) << 2 |
                         static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(dd, _mm_loadu_pd(h + j + 4)))) << 4 |
                         static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnlt_pd(dd, _mm_loadu_pd(h + j + 6)))) << 6;
      w |= static_cast<uint64_t>(a) << j;
    }
#endif
    for (; j < m; ++j) w |= static_cast<uint64_t>(!(d < h[j])) << j;
    bits[k] = w;
    double lo = -std::numeric_limits<double>::infinity();
    if (w == 0) {
      // every hiddenTo of the word is a number beyond d
      lo = h[0];
      for (int32_t i = 1; i < m; ++i) lo = std::min(lo, h[i]);
    }
    nearest[k] = lo;
  }
}

}  // namespace

Tfov::Tfov()
    : idbm(std::make_unique<Tbm24>()),
      polyMono(std::make_unique<TbitmapMono>()),
      whiteSpace(std::make_unique<TbitmapMono>()),
      whiteView(std::make_unique<Tview>()) {
  // 2000 columns by 4000 rows until init() sizes them to the view; the wedge itself (range,
  // field of view) is set by init(), so until then nothing is mapped or played back.
  idbm->setsize(2000, 4000);
  idbm->fillWhite();
  polyMono->setSize(2000, 4000);
}

Tfov::~Tfov() = default;

// ---------------------------------------------------------------- mapping

double Tfov::angleOf(double x, double y) const { return inPi(ArcTan(x - x0, y - y0) - b); }

void Tfov::bitmapPosition(double x, double y, double& col, double& row) const {
  double dx = x - x0, dy = y - y0;
  double a = angleOf(x, y);
  col = (a / (f / 2) + 1) * fW / 2;
  row = fH * std::pow(std::max(dx * dx + dy * dy, 1.0) / r2, 0.2);
}

void Tfov::worldPoint(double col, double row, double& x, double& y) const {
  double d = r * std::pow(std::max(row, 0.1) / fH, 2.5);
  double bearing = b + (fW > 0 ? 2 * col / fW - 1 : 0) * f / 2;
  x = x0 + d * std::sin(bearing);
  y = y0 + d * std::cos(bearing);
}

boxrec Tfov::extentFor(double range, double fov, double grow) const {
  double xs[12], ys[12];
  int n = 0;
  xs[n] = x0, ys[n++] = y0;
  for (int i = 0; i <= 10; ++i) {
    double a = b - fov / 2 + i * fov / 10;
    xs[n] = x0 + range * std::sin(a);
    ys[n++] = y0 + range * std::cos(a);
  }
  boxrec e{xs[0], ys[0], xs[0], ys[0]};
  for (int i = 1; i < n; ++i) {
    e.left = std::min(e.left, xs[i]);
    e.right = std::max(e.right, xs[i]);
    e.top = std::max(e.top, ys[i]);
    e.bottom = std::min(e.bottom, ys[i]);
  }
  e.left -= grow;
  e.right += grow;
  e.top += grow;
  e.bottom -= grow;
  return e;
}

boxrec Tfov::RangeExtent(double range) const { return extentFor(range, f, 0); }

boxrec Tfov::RangeExtentPlus(double range) const { return extentFor(range, f * 1.1, 100); }

// ---------------------------------------------------------------- set up

void Tfov::init(double xo, double yo, double bearing, double fov, double range, int32_t width) {
  x0 = std::isfinite(xo) ? xo : 0;
  y0 = std::isfinite(yo) ? yo : 0;
  b = std::isfinite(bearing) ? bearing * radPerDeg : 0;
  // a field of view of nothing, less than nothing or more than a full turn, a range of
  // nothing or a negative width would divide by zero below; each is kept to the nearest
  // value that makes sense
  if (!std::isfinite(fov) || fov < 0.01) fov = 0.01;
  if (fov > 360) fov = 360;
  f = fov * radPerDeg;
  r = std::isfinite(range) && range >= 1 ? range : 1;
  r2 = r * r;
  x1 = x0 + r * std::sin(b - f / 2);
  y1 = y0 + r * std::cos(b - f / 2);
  x2 = x0 + r * std::sin(b + f / 2);
  y2 = y0 + r * std::cos(b + f / 2);
  fextent = RangeExtent(r);

  width = std::max<int32_t>(width, 0);
  // the bitmaps of the last view are kept at the same size: clear() whitens what it painted
  if (idbm->width() != width || idbm->height() != 2 * width || !idbm->hasPixels()) {
    idbm->setsize(width, 2 * width);
    wholeBitmapDirty = true;
  }
  fW = idbm->hasPixels() ? idbm->width() : 0;
  fH = fW > 0 ? idbm->height() : 0;
  // the scratch mask is blackened by each object that uses it
  if (fW <= 0) polyMono->clear();
  else if (polyMono->width() != fW || polyMono->height() != fH) polyMono->setSize(fW, fH);

  // above half a turn the half angle's cosine is negative and the counts below with it: the
  // mask keeps at least one row and column
  double h0 = f / 2;
  if (std::cos(h0) > 2 * std::sin(h0)) {
    wh = 4000;
    ww = std::max(1, toPixel(8000 * std::sin(h0) / std::cos(h0)));
  } else {
    ww = 4000;
    double h = 2000 * std::cos(h0) / std::sin(h0);
    wh = h >= 1 ? std::min(4000, toPixel(h)) : 1;
  }
  wmp = 5000.0 / wh;
  // the mask is made all black at a new size, and kept (black) at the size it has
  if (whiteSpace->width() != ww || whiteSpace->height() != wh) {
    whiteSpace->setSize(ww, wh);
    whitePainted = false;
  }
  whiteView->box = TRect{0, 0, ww, wh};
  whiteView->centrex = 0;
  whiteView->centrey = 2500;
  whiteView->setmp(wmp);

  sinb = std::sin(b);
  cosb = std::cos(b);
  clear();
}

void Tfov::clear() {
  if (fW > 0) {
    if (wholeBitmapDirty || writtenLeft.size() != static_cast<size_t>(fH)) {
      idbm->fillWhite();
      writtenLeft.assign(static_cast<size_t>(fH), std::numeric_limits<int32_t>::max());
      writtenRight.assign(static_cast<size_t>(fH), std::numeric_limits<int32_t>::min());
    } else {
      for (int32_t rw = std::max(writtenTop, 0); rw <= std::min(writtenBottom, fH - 1); ++rw) {
        int32_t& lo = writtenLeft[static_cast<size_t>(rw)];
        int32_t& hi = writtenRight[static_cast<size_t>(rw)];
        if (lo < hi) std::memset(idbm->rowPt(rw) + 3 * static_cast<size_t>(lo), whiteByte, 3 * static_cast<size_t>(hi - lo));
        lo = std::numeric_limits<int32_t>::max();
        hi = std::numeric_limits<int32_t>::min();
      }
    }
    wholeBitmapDirty = false;
  }
  writtenTop = std::numeric_limits<int32_t>::max();
  writtenBottom = -1;
  // Only painting makes the mask other than black: a mask nothing was painted on since it
  // was last blackened is left as it is. It is large and most renders paint nothing on it;
  // its canvas (three bytes a pixel) is made by the first painting, which sets its own tools.
  if (whitePainted) whiteSpace->fillBlack();
  whitePainted = false;
}

// ---------------------------------------------------------------- culling and look-ups

bool Tfov::inView(double x, double y) const {
  // A quick bearing, within 2e-8 of the exact one, decides wherever it lies clear of the
  // view's edges; near them, and where the exact bearing takes its own rule, the exact one does.
  const double dx = x - x0, dy = y - y0;
  if (dy != 0) {
    const double a = std::fabs(inPi(quickArcTan(dx, dy) - b)), margin = 1e-6;
    if (a < f / 2 - margin) return true;
    if (a > f / 2 + margin) return false;
  }
  return std::fabs(angleOf(x, y)) < f / 2;
}

bool Tfov::inView(Tgob& ob) const {
  if (ob.x2 < fextent.left || ob.x1 > fextent.right || ob.y2 < fextent.bottom || ob.y1 > fextent.top) return false;
  if (inView((ob.x1 + ob.x2) / 2, (ob.y1 + ob.y2) / 2)) return true;
  if (ob.xy.empty() || ob.xy[0].empty()) return false;
  const Txyvalues& ring = ob.xy[0];
  return doesLineIntersect(ring, x0, y0, x1, y1) || doesLineIntersect(ring, x0, y0, x2, y2);
}

bool Tfov::inView(Tgob& ob, double maxRange) const {
  if (!inView(ob)) return false;
  if (maxRange <= 0) return true;
  return getdistance((ob.x1 + ob.x2) / 2 - x0, (ob.y1 + ob.y2) / 2 - y0) < maxRange;
}

int32_t Tfov::getIndex(double x, double y) const {
  if (!inView(x, y) || fW <= 0) return -1;
  double c, rw;
  bitmapPosition(x, y, c, rw);
  int32_t ci = toPixel(c), ri = toPixel(rw);
  if (ci < 0 || ri < 0 || ci >= fW || ri >= fH) return -1;
  const uint8_t* p = idbm->rowPt(ri) + 3 * ci;
  return pixelWhite(p) ? -1 : pixelIdentity(p);
}

void Tfov::maskPixel(double x, double y, double& col, double& row) const {
  double dx = x - x0, dy = y - y0;
  double across = dx * cosb - dy * sinb;
  double along = dx * sinb + dy * cosb;
  col = ww / 2.0 + across / wmp;
  row = (5000 - along) / wmp;
}

bool Tfov::isWhitespace(double x, double y) const {
  if (!whitePainted) return false;
  double c, rw;
  maskPixel(x, y, c, rw);
  int32_t ci = toPixel(c), ri = toPixel(rw);
  return whiteSpace->isWhite(ci, ri);
}

// ---------------------------------------------------------------- painting

void Tfov::add(TgobArray& objects, int32_t start) {
  for (int32_t i = 0; i < objects.getcount(); ++i) {
    try {
      Tgob* ob = objects.getItem(i);
      if (!ob || ob->state == gsHidden || !inView(*ob)) continue;
      paint(*ob, static_cast<uint32_t>(start + i));
    } catch (...) {
      log("addgob " + std::to_string(i));
    }
  }
}

void Tfov::paint(Tgob& ob, int32_t identity) {
  if (fW <= 0) return;
  uint32_t id = static_cast<uint32_t>(identity) & 0xFFFFFFu;
  bool anyInside = false, anyLeft = false, anyRight = false;
  int32_t maxRow = INT32_MIN;
  std::vector<std::vector<TPoint>> rings;
  rings.reserve(ob.xy.size());
  for (const Txyvalues& ring : ob.xy) {
    std::vector<TPoint> px;
    px.reserve(ring.size());
    for (const xyrec& p : ring) {
      double a = angleOf(p.x, p.y);
      double c, rw;
      bitmapPosition(p.x, p.y, c, rw);
      if (a > f / 2) anyRight = true;
      else if (a < -f / 2) anyLeft = true;
      else anyInside = true;
      TPoint q{toPixel(c), toPixel(rw)};
      maxRow = std::max(maxRow, q.y);
      if (px.empty() || !(px.back() == q)) px.push_back(q);
    }
    rings.push_back(std::move(px));
  }
  if (!anyInside) return;
  // Wider than a half turn, the wedge leaves out less than a half turn behind the observer,
  // and a straight edge between two corners in view may pass through it; mapping the corners
  // alone would then fill across the wedge. Such an object is cut to the wedge ray by ray.
  if (f > M_PI) {
    bool leaves = anyLeft && anyRight;
    for (const Txyvalues& ring : ob.xy)
      for (size_t i = 0; i + 1 < ring.size() && !leaves; ++i) {
        const double a1 = angleOf(ring[i].x, ring[i].y);
        const double a2 = a1 + inPi(angleOf(ring[i + 1].x, ring[i + 1].y) - a1);
        leaves = std::max(a1, a2) > f / 2 || std::min(a1, a2) < -f / 2;
      }
    if (leaves) {
      rayFill(ob.xy, id);
      return;
    }
  }
  if (!anyLeft || !anyRight) {
    // holes of three points or fewer are dropped, before or after repeated pixels go
    std::vector<std::vector<TPoint>> kept;
    for (size_t i = 0; i < rings.size(); ++i) {
      if (i > 0 && (ob.xy[i].size() <= 3 || rings[i].size() <= 3)) continue;
      kept.push_back(std::move(rings[i]));
    }
    fillRings(kept, id);
  } else {
    invertFill(ob.xy, maxRow, id);
  }
}

// The rings filled even-odd with their outlines, aliased: every pixel holds one identity.
void Tfov::fillRings(const std::vector<std::vector<TPoint>>& rings, uint32_t identity) {
  if (rings.empty() || rings[0].empty()) return;
  Tpoints pts;
  TiList counts;
  for (const auto& ring : rings) {
    pts.insert(pts.end(), ring.begin(), ring.end());
    counts.push_back(static_cast<int32_t>(ring.size()));
  }
  const TRect bitmapBox{0, 0, fW, fH};
  TscanRegion region =
      TscanRegion::fromPolygons(pts.data(), counts.data(), static_cast<int32_t>(counts.size()), false, &bitmapBox);
  for (const TRect& rc : region.rects)
    for (int32_t y = rc.top; y < rc.bottom; ++y) {
      if (rc.left < rc.right) noteWritten(y, rc.left, rc.right);
      uint8_t* p = idbm->rowPt(y) + 3 * rc.left;
      for (int32_t x = rc.left; x < rc.right; ++x, p += 3) putIdentity(p, identity);
    }
  // the outline adds the pixels along the right and bottom edges that the fill leaves out
  for (const auto& ring : rings) {
    Tpoints closed(ring.begin(), ring.end());
    closed.push_back(ring.front());
    TpixelChain chain;
    chain.setPolyline(closed.data(), closed.size());
    chain.walk(&bitmapBox, [&](int32_t x, int32_t y, int64_t) {
      noteWritten(y, x, x + 1);
      putIdentity(idbm->rowPt(y) + 3 * x, identity);
    });
  }
}

// An object that reaches round both sides of the wedge (or surrounds the observer): every
// edge inverts the column below it down to the observer, so that what lies between the
// observer and an odd number of edges ends up set.
void Tfov::invertFill(const TpolyXyValues& rings, int32_t maxRow, uint32_t identity) {
  polyMono->fillBlack();
  for (const Txyvalues& ring : rings) {
    size_t n = ring.size();
    if (n < 2) continue;
    std::vector<TPoint> px(n);
    for (size_t i = 0; i < n; ++i) {
      double c, rw;
      bitmapPosition(ring[i].x, ring[i].y, c, rw);
      px[i] = TPoint{toPixel(c), toPixel(rw)};
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      TPoint a = px[i], e = px[i + 1];
      bool aIn = a.x >= 0 && a.x < fW, eIn = e.x >= 0 && e.x < fW;
      if (!aIn && !eIn) continue;
      if (a.x == e.x) continue;
      if (a.x > e.x) std::swap(a, e);
      int32_t cFrom = std::max(a.x, 0), cTo = std::min(e.x - 1, fW - 1);
      double span = static_cast<double>(e.x) - a.x;
      for (int32_t c = cFrom; c <= cTo; ++c) {
        int32_t top = toPixel(a.y + (static_cast<double>(e.y) - a.y) * (c - a.x) / span);
        top = std::min(top, fH - 1);
        for (int32_t rw = top; rw >= 0; --rw) polyMono->invert(c, rw);
      }
    }
  }
  int32_t last = std::min(maxRow, fH - 1);
  for (int32_t rw = 0; rw <= last; ++rw) {
    uint8_t* p = idbm->rowPt(rw);
    for (int32_t c = 0; c < fW; ++c, p += 3)
      if (polyMono->isWhite(c, rw)) {
        noteWritten(rw, c, c + 1);
        putIdentity(p, identity);
      }
  }
}

void Tfov::rayFill(const TpolyXyValues& rings, uint32_t identity) {
  if (fW <= 0 || fH <= 0) return;
  std::vector<double> ts;
  for (int32_t c = 0; c < fW; ++c) {
    // the column's bearing as the playback takes it
    const double bearing = b + (2.0 * c / fW - 1) * f / 2;
    const double dx = std::sin(bearing), dy = std::cos(bearing);
    ts.clear();
    for (const Txyvalues& ring : rings) {
      const size_t n = ring.size();
      if (n < 2) continue;
      // a ring given without its closing point is closed all the same
      const bool closed = ring.front().x == ring.back().x && ring.front().y == ring.back().y;
      const size_t edges = closed ? n - 1 : n;
      for (size_t i = 0; i < edges; ++i) {
        const xyrec& p = ring[i];
        const xyrec& q = ring[(i + 1) % n];
        // relative to the observer; the side of the ray's line decides a crossing, so that a
        // corner on the line counts once
        const double px = p.x - x0, py = p.y - y0, qx = q.x - x0, qy = q.y - y0;
        const double sp = dx * py - dy * px, sq = dx * qy - dy * qx;
        if ((sp > 0) == (sq > 0)) continue;
        const double ex = qx - px, ey = qy - py;
        const double denom = dx * ey - dy * ex;
        if (denom == 0) continue;
        const double t = (px * ey - py * ex) / denom;
        if (t > 0) ts.push_back(t);
      }
    }
    if (ts.empty()) continue;
    std::sort(ts.begin(), ts.end());
    // the observer is inside when the ray leaves the rings an odd number of times
    bool inside = ts.size() % 2 == 1;
    double from = 0;
    auto fill = [&](double d1, double d2) {
      if (d1 >= r) return;
      d2 = std::min(d2, r);
      const double lo = fH * std::pow(d1 / r, 0.4), hi = fH * std::pow(d2 / r, 0.4);
      const int32_t r1 = std::max<int32_t>(0, static_cast<int32_t>(std::ceil(lo)));
      const int32_t r2 = std::min<int32_t>(fH - 1, static_cast<int32_t>(std::floor(hi)));
      for (int32_t rw = r1; rw <= r2; ++rw) {
        noteWritten(rw, c, c + 1);
        putIdentity(idbm->rowPt(rw) + 3 * c, identity);
      }
    };
    for (double t : ts) {
      if (inside) fill(from, t);
      inside = !inside;
      from = t;
    }
  }
}

void Tfov::addWhitespace(Tgob& ob, double radius) {
  // an object without vertices paints nothing, yet counts as painted like any other
  if (ob.xy.empty()) {
    whitePainted = true;
    return;
  }
  TCanvas& cv = whiteSpace->getBMdc();
  int32_t k = std::max(1, toPixel(radius / wmp));
  auto toMask = [&](const Txyvalues& ring, Tpoints& out) {
    for (const xyrec& p : ring) {
      double c, rw;
      maskPixel(p.x, p.y, c, rw);
      // far outside the mask the painter only needs the direction of the edge
      out.push_back(TPoint{std::clamp(toPixel(c), -10000000, 10000000), std::clamp(toPixel(rw), -10000000, 10000000)});
    }
  };
  switch (ob.obType()) {
    case obPoint: {
      if (ob.xy[0].empty()) break;
      Tpoints p;
      toMask(Txyvalues{ob.xy[0][0]}, p);
      whiteSpace->whitePen();
      whiteSpace->whiteBrush();
      cv.ellipse(p[0].x - k, p[0].y - k, p[0].x + k, p[0].y + k);
      break;
    }
    case obLine: {
      whiteSpace->solidPen(k, clWhite);
      for (const Txyvalues& part : ob.xy) {
        Tpoints p;
        toMask(part, p);
        if (p.size() >= 2) cv.polyline(p.data(), static_cast<int>(p.size()));
      }
      whiteSpace->whitePen();
      break;
    }
    case obPolygon: {
      Tpoints pts;
      TiList counts;
      for (const Txyvalues& ring : ob.xy) {
        size_t before = pts.size();
        toMask(ring, pts);
        counts.push_back(static_cast<int32_t>(pts.size() - before));
      }
      if (radius > 0) whiteSpace->solidPen(k, clWhite);
      else whiteSpace->whitePen();
      whiteSpace->whiteBrush();
      cv.setPolyFillMode(ALTERNATE);
      polygonParts(cv, pts, counts);
      whiteSpace->whitePen();
      break;
    }
    default:
      break;
  }
  whitePainted = true;
}

// ---------------------------------------------------------------- playback

void Tfov::playBack(const TpixelEvent& onPixel, const std::vector<double>* whiteHiddenTo) {
  if (fW <= 0 || fH <= 0) return;
  const double* hiddenTo =
      whiteHiddenTo && whiteHiddenTo->size() >= static_cast<size_t>(fW) ? whiteHiddenTo->data() : nullptr;
  std::vector<double> sines(static_cast<size_t>(fW)), cosines(static_cast<size_t>(fW));
  for (int32_t c = 0; c < fW; ++c) {
    double bearing = b + (2.0 * c / fW - 1) * f / 2;
    sines[static_cast<size_t>(c)] = std::sin(bearing);
    cosines[static_cast<size_t>(c)] = std::cos(bearing);
  }
  // Per row, a bit for each column whose pixel is called: set where the white pixel is not
  // passed over by its column's hiddenTo, and where the pixel holds an identity. Most white
  // pixels are passed over, so the calls are found from the bits rather than pixel by pixel.
  const size_t words = (static_cast<size_t>(fW) + 63) / 64;
  std::vector<uint64_t> calls(words);
  std::vector<double> nearest(words, -std::numeric_limits<double>::infinity());
  // the identity pixels of a row lie within the columns written on it
  const bool spansKnown = !wholeBitmapDirty && writtenLeft.size() == static_cast<size_t>(fH) &&
                          writtenRight.size() == static_cast<size_t>(fH);
  // Asking for the abort flag takes in pending key input, which costs more than a row of
  // pixels: the flag itself is read every row, the input taken in every 20 ms.
  auto lastPoll = std::chrono::steady_clock::now();
  bool aborted = os->getabort();
  for (int32_t rw = 0; rw < fH; ++rw) {
    if (!aborted) {
      auto now = std::chrono::steady_clock::now();
      if (now - lastPoll >= std::chrono::milliseconds(20)) {
        lastPoll = now;
        aborted = os->getabort();
      } else {
        aborted = os->fabort;
      }
    }
    // once aborted, no row is played back
    if (aborted) break;
    double d = r * std::pow(std::max<double>(rw, 0.1) / fH, 2.5);
    const uint8_t* row = idbm->rowPt(rw);
    if (hiddenTo) {
      // the call in a column changes its own hiddenTo only, after its bit is read
      hiddenColumnsShown(d, hiddenTo, fW, calls.data(), nearest.data());
      int32_t lo = 0, hi = fW;
      if (spansKnown) {
        lo = std::max(writtenLeft[static_cast<size_t>(rw)], 0);
        hi = std::min(writtenRight[static_cast<size_t>(rw)], fW);
      }
      for (int32_t c = lo; c < hi;) {
        if (c + 8 <= hi) {
          // eight white pixels (24 bytes) are told at once
          uint64_t w0, w1, w2;
          std::memcpy(&w0, row + 3 * static_cast<size_t>(c), 8);
          std::memcpy(&w1, row + 3 * static_cast<size_t>(c) + 8, 8);
          std::memcpy(&w2, row + 3 * static_cast<size_t>(c) + 16, 8);
          if ((w0 & w1 & w2) == ~uint64_t(0)) {
            c += 8;
            continue;
          }
        }
        if (!pixelWhite(row + 3 * static_cast<size_t>(c))) calls[static_cast<size_t>(c) >> 6] |= uint64_t(1) << (c & 63);
        ++c;
      }
    } else {
      std::fill(calls.begin(), calls.end(), ~uint64_t(0));
      if (fW % 64) calls[words - 1] = (uint64_t(1) << (fW % 64)) - 1;
    }
    for (size_t k = 0; k < words; ++k) {
      for (uint64_t bits = calls[k]; bits != 0; bits &= bits - 1) {
        const int32_t c = static_cast<int32_t>(k * 64 + static_cast<size_t>(std::countr_zero(bits)));
        const uint8_t* p = row + 3 * static_cast<size_t>(c);
        const bool white = pixelWhite(p);
        if (white && hiddenTo && d < hiddenTo[c]) continue;
        fisWhite = white;
        fisInWhitespace = false;
        pendingx = x0 + d * sines[static_cast<size_t>(c)];
        pendingy = y0 + d * cosines[static_cast<size_t>(c)];
        if (!fisWhite) {
          if (isWhitespace(pendingx, pendingy)) {
            fisWhite = true;
            fisInWhitespace = true;
          } else {
            pendingid = pixelIdentity(p);
          }
        }
        currentCol = c;
        currentRow = rw;
        currentDistance = d;
        onPixel(this);
        // the call may have moved the column's hiddenTo: its word is worked out afresh
        nearest[k] = -std::numeric_limits<double>::infinity();
      }
    }
  }
}
