#include "microstyle/r_style2.h"

#include "platform/p_region.h"
#include "microstyle/r_style2_engine.h"
#include "microstyle/r_style2_library.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_thinline.h"
#include "raster/r_BitBase.h"
#include "raster/r_strokeband.h"
#include "styles/r_fancyStyle_data.h"
#include "styles/r_symbol.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// screen positions and sizes far beyond any view are held to this many pixels before they
// become integers: rounded as they stand they would overflow and wrap to the other side
constexpr double farPixel = 1.0e8;

inline int32_t toPixel(double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -farPixel, farPixel)); }

inline uint8_t toward(uint8_t c, uint8_t t, double f) {
  return static_cast<uint8_t>(std::clamp<long>(std::lrint(c + (static_cast<double>(t) - c) * f), 0, 255));
}

// A blend toward one colour at one strength gives each channel a value that depends only on
// its old value: the 256 answers of each channel, worked out by `toward` itself.
struct TblendTable {
  TColor colour = 0;
  double f = 0;
  int percent = -1;   // of a table made by ofPercent; -1 otherwise
  uint8_t v[3][256];   // blue, green, red
  void blend(uint8_t* p) const {
    p[0] = v[0][p[0]];
    p[1] = v[1][p[1]];
    p[2] = v[2][p[2]];
  }
};

// The tables of the blends lately used on this thread. Tables are only dropped by `begin`, so
// the ones handed out stay valid until the next `begin`.
class TblendTables {
public:
  void begin() {
    if (tables_.size() > 64) tables_.clear();
  }
  const TblendTable& of(TColor colour, double f) {
    for (const auto& t : tables_)
      if (t->colour == colour && t->percent < 0 && t->f == f) return *t;
    auto t = std::make_unique<TblendTable>();
    t->colour = colour;
    t->f = f;
    const uint8_t target[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                               static_cast<uint8_t>(GetRValue(colour))};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 256; ++k) t->v[c][k] = toward(static_cast<uint8_t>(k), target[c], f);
    tables_.push_back(std::move(t));
    return *tables_.back();
  }
  // a blend by a whole percent: each channel c goes to round(percent × (t − c) / 100 + c)
  const TblendTable& ofPercent(TColor colour, int percent) {
    for (const auto& t : tables_)
      if (t->colour == colour && t->percent == percent) return *t;
    auto t = std::make_unique<TblendTable>();
    t->colour = colour;
    t->f = -1;
    t->percent = percent;
    const int target[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 256; ++k)
        t->v[c][k] = static_cast<uint8_t>(
            std::clamp<long>(std::lrint(static_cast<double>(percent) * (target[c] - k) / 100 + k), 0, 255));
    tables_.push_back(std::move(t));
    return *tables_.back();
  }

private:
  std::vector<std::unique_ptr<TblendTable>> tables_;
};

TblendTables& blendTables() {
  thread_local TblendTables tables;
  return tables;
}

// Asks for the 24-bit pixels x0 .. x1 of a row, to be read and written soon: a fill blends a
// polygon's rows one after the other, and each row's first pixels would otherwise wait on
// memory.
inline void prefetchPixels(const uint8_t* row, int32_t x0, int32_t x1) {
  if (x0 > x1) return;
  for (int32_t x = x0; x <= x1; x += 21) __builtin_prefetch(row + 3 * x, 1);
  __builtin_prefetch(row + 3 * x1 + 2, 1);
}

// Reads a byte of every 64 of the bytes from..to (both included) of the rows y0 .. y1 - 1:
// a polygon's rows lie far apart in a raster as wide as the view, each on a page of its own,
// and asked for all at once their waits overlap, where a loop over the pixels would meet
// them one row at a time. (Prefetches alone were seen to leave the waits where they were.)
template <class RowAt>
inline void touchRows(int32_t y0, int32_t y1, int32_t from, int32_t to, RowAt&& rowAt) {
  if (from > to) return;
  uint8_t touched = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* const row = rowAt(y);
    for (int32_t b = from; b < to; b += 64) touched ^= row[b];
    touched ^= row[to];
  }
  asm volatile("" : : "r"(touched));
}

inline void paintAt(uint8_t* p, TColor colour) {
  p[0] = static_cast<uint8_t>(GetBValue(colour));
  p[1] = static_cast<uint8_t>(GetGValue(colour));
  p[2] = static_cast<uint8_t>(GetRValue(colour));
}

// the top bit of each byte of v that is not zero
inline uint64_t nonZeroBytes(uint64_t v) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  return (((v & low7) + low7) | v) & ~low7;
}

// The first column from i on, before n, whose mask byte is set; n when none is.
inline int32_t maskRunStart(const uint8_t* m, int32_t i, int32_t n) {
  if constexpr (std::endian::native == std::endian::little)
    for (; n - i >= 8; i += 8) {
      uint64_t w;
      std::memcpy(&w, m + i, 8);
      if (const uint64_t set = nonZeroBytes(w)) return i + std::countr_zero(set) / 8;
    }
  for (; i < n && !m[i]; ++i) {
  }
  return i;
}

// The first column from i on, before n, whose mask byte is clear; n when none is.
inline int32_t maskRunEnd(const uint8_t* m, int32_t i, int32_t n) {
  if constexpr (std::endian::native == std::endian::little)
    for (; n - i >= 8; i += 8) {
      uint64_t w;
      std::memcpy(&w, m + i, 8);
      if (const uint64_t clear = ~nonZeroBytes(w) & 0x8080808080808080ULL) return i + std::countr_zero(clear) / 8;
    }
  for (; i < n && m[i]; ++i) {
  }
  return i;
}

// each channel's 256 values as they are: the blend of a pixel without band
struct TkeepTable {
  uint8_t v[3][256]{};
  constexpr TkeepTable() {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 256; ++k) v[c][k] = static_cast<uint8_t>(k);
  }
};
constexpr TkeepTable keepTable;

inline int floorMod(long v, long m) { return static_cast<int>(((v % m) + m) % m); }

// a uniform real in [0, 1) and a uniform integer in [0, n) of the program's random sequence
inline double uniform() { return programRandom(); }
inline int uniformInt(int n) { return n <= 0 ? 0 : static_cast<int>(programRandom() * n); }

}  // namespace

struct TpolyClip::Stamp {
  // What a stamp lays: its pixels, and the same as stretches of ink along each row
  struct Ink {
    std::vector<uint8_t> on;   // w × h, non-zero where the symbol is
    TRect box;                 // the box of the non-zero bytes, stamp pixels
    struct Run {
      int32_t x0, x1;          // stamp columns x0 .. x1 - 1 of one row, all inked
    };
    std::vector<Run> runs;     // row by row, left to right
    std::vector<uint32_t> rowRuns;   // h + 1 entries: row y's runs are rowRuns[y] .. rowRuns[y + 1] - 1
  };
  int w = 0, h = 0;
  TColor colour = 0;
  std::shared_ptr<const Ink> ink;   // shared with the clipper's kept stamps
  // the ink of pixels on (w × h, non-zero where the symbol is)
  void findInk(std::vector<uint8_t> on);
};

TpolyClip::TpolyClip() = default;
TpolyClip::~TpolyClip() = default;

// ---------------------------------------------------------------- mask

void TpolyClip::endPiece() {
  if (lines.size() > pieces_) {
    if (lines[pieces_].size() < 2) {
      lines.pop_back();
      if (wantWorldXY && linesD.size() > pieces_) linesD.pop_back();
    } else {
      ++pieces_;
    }
  }
}

void TpolyClip::addToPiece(TPoint p1, TPoint p2, const xyrec& w1, const xyrec& w2) {
  if (lines.size() == pieces_) {
    lines.emplace_back();
    if (wantWorldXY) linesD.resize(pieces_ + 1);
  }
  Tpoints& piece = lines[pieces_];
  const bool addStart = piece.empty() || !(piece.back() == p1);
  if (addStart) piece.push_back(p1);
  if (!(p2 == p1)) piece.push_back(p2);
  if (wantWorldXY) {
    Txyvalues& world = linesD[pieces_];
    if (addStart) world.push_back(w1);
    world.push_back(w2);
  }
}

void TpolyClip::applyCrossing(int32_t x, int32_t y, bool lastRow, bool& visible) {
  if (y < box_.top || y >= box_.bottom || x < box_.left) return;
  if (x < box_.right) visible = true;
  x = std::min(x, box_.right - 1);
  found = true;
  if (firstCrossing_) {
    bounds = TRect{x, y, x, y};
    firstCrossing_ = false;
  } else {
    bounds.left = std::min(bounds.left, x);
    bounds.right = std::max(bounds.right, x);
    bounds.top = std::min(bounds.top, y);
    bounds.bottom = std::max(bounds.bottom, y);
  }
  if (lastRow) return;
  // the mask's bytes last: a byte written may alias any member, which would be read again
  const int32_t my = y - box_.top;
  const int32_t c0 = std::max(scope.left, box_.left) - box_.left, c1 = x - box_.left + 1;
  maskDirtyTop_ = std::min(maskDirtyTop_, my);
  maskDirtyBottom_ = std::max(maskDirtyBottom_, my + 1);
  if (c0 < c1) {
    maskDirtyLeft_ = std::min(maskDirtyLeft_, c0);
    maskDirtyRight_ = std::max(maskDirtyRight_, c1);
  }
  uint8_t* const row = a.data() + static_cast<size_t>(my) * width;
  // the mask holds only 0 and 255: inverting is flipping every bit, eight bytes at a time
  int32_t c = c0;
  for (; c1 - c >= 8; c += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, row + c, 8);
    bytes = ~bytes;
    std::memcpy(row + c, &bytes, 8);
  }
  if (c < c1 && width - c >= 8 && std::endian::native == std::endian::little) {
    // the last few in one word of the row: its bytes from c1 on flip with zero
    uint64_t bytes;
    std::memcpy(&bytes, row + c, 8);
    bytes ^= ~uint64_t{0} >> (8 * (8 - (c1 - c)));
    std::memcpy(row + c, &bytes, 8);
    return;
  }
  for (; c < c1; ++c) row[c] ^= 0xFF;
}

void TpolyClip::rasterise(double xd1, double yd1, double xd2, double yd2, bool lastSegment, const xyrec& w1,
                          const xyrec& w2) {
  // ends rounded as reals: a segment far outside the view must not overflow, and only the
  // rows of the view are walked
  const double rx1 = std::nearbyint(xd1), ry1 = std::nearbyint(yd1);
  const double rx2 = std::nearbyint(xd2), ry2 = std::nearbyint(yd2);
  const TPoint p1{toPixel(xd1), toPixel(yd1)}, p2{toPixel(xd2), toPixel(yd2)};
  if (ry1 == ry2) {
    const double lo = std::min(rx1, rx2), hi = std::max(rx1, rx2);
    if (ry1 >= scope.top - 1 && ry1 <= scope.bottom) {
      if (hi >= scope.left && lo <= scope.right) addToPiece(p1, p2, w1, w2);
      else endPiece();
    }
    return;
  }
  double ax = rx1, ay = ry1, bx = rx2, by = ry2;
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  bool visible = false;
  const double yFrom = std::max(ay, static_cast<double>(box_.top));
  const double yTo = std::min(by, static_cast<double>(box_.bottom - 1));
  for (double y = yFrom; y <= yTo; y += 1) {
    const double xd = ax + (bx - ax) * (y - ay) / (by - ay);
    const double x = std::clamp(std::nearbyint(xd), static_cast<double>(box_.left) - 1, static_cast<double>(box_.right));
    applyCrossing(static_cast<int32_t>(x), static_cast<int32_t>(y), y == by, visible);
  }
  if (visible) {
    addToPiece(p1, p2, w1, w2);
    if (lastSegment) endPiece();
  } else {
    endPiece();
  }
}

bool TpolyClip::Polygon(Tview& view, const TpolyXyValues& xy) {
  return Polygon(view, xy, view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TpolyClip::Polygon(Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy) {
  try {
    fview = &view;
    found = false;
    pieces_ = 0;
    firstCrossing_ = true;
    box_ = view.box;
    double l, t, r, b;
    view.screenXYd(minx, maxy, l, t);
    view.screenXYd(maxx, miny, r, b);
    scope = TRect{toPixel(l), toPixel(t), toPixel(r) + 1, toPixel(b) + 1};
    if (scope.right - scope.left <= 0 && scope.bottom - scope.top <= 0) return false;
    scope = TRect{scope.left - 1, scope.top - 1, scope.right + 1, scope.bottom + 1};
    const int32_t w = box_.width() + 1, h = box_.height() + 1;
    if (w != width || h != height || a.size() != static_cast<size_t>(w) * h) {
      width = w;
      height = h;
      a.assign(static_cast<size_t>(w) * h, 0);
      maskDirtyTop_ = maskDirtyBottom_ = maskDirtyLeft_ = maskDirtyRight_ = 0;
    }
    scope.left = std::max(scope.left, box_.left);
    scope.top = std::max(scope.top, box_.top);
    if (scope.left >= scope.right || scope.top >= scope.bottom) return false;
    scope.right = std::min(scope.right, box_.right);
    scope.bottom = std::min(scope.bottom, box_.bottom);
    // crossings invert only the rows and columns of the last scope: clearing those clears the mask
    {
      const int32_t c0 = std::max(0, maskDirtyLeft_), c1 = std::min(maskDirtyRight_, width);
      if (c0 < c1)
        for (int32_t y = std::max(0, maskDirtyTop_); y < std::min(maskDirtyBottom_, height); ++y)
          std::memset(a.data() + static_cast<size_t>(y) * width + c0, 0, static_cast<size_t>(c1 - c0));
    }
    // the rows the crossings will flip, and those of the view's picture the fills will go
    // over, all in one go
    {
      const int32_t y0 = std::max(scope.top, box_.top), y1 = std::min(scope.bottom, box_.bottom);
      touchRows(y0 - box_.top, y1 - box_.top, scope.left - box_.left, std::min(width, scope.right - box_.left + 1) - 1,
                [&](int32_t y) { return a.data() + static_cast<size_t>(y) * width; });
      if (TDIBSection* const picture = view.getbm(); picture && !picture->empty()) {
        const int32_t from = std::max(0, scope.left), to = std::min(picture->width() - 1, scope.right);
        const int32_t r0 = std::max(0, y0), r1 = std::min(picture->height(), y1);
        touchRows(r0, r1, 3 * from, 3 * to + 2, [&](int32_t y) { return picture->scanLine(y); });
      }
    }
    maskDirtyTop_ = height;
    maskDirtyBottom_ = 0;
    maskDirtyLeft_ = width;
    maskDirtyRight_ = 0;
    lines.clear();
    linesD.clear();
    for (const Txyvalues& ring : xy) {
      if (ring.size() < 2) continue;
      double px0, py0;
      view.screenXYd(ring[0].x, ring[0].y, px0, py0);
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        double px1, py1;
        view.screenXYd(ring[i + 1].x, ring[i + 1].y, px1, py1);
        if ((py0 < box_.top && py1 < box_.top) || (py0 >= box_.bottom && py1 >= box_.bottom)) {
          // above or below: the piece goes on past it
        } else if (px0 < box_.left && px1 < box_.left) {
          endPiece();
        } else {
          rasterise(px0, py0, px1, py1, i + 2 == ring.size(), ring[i], ring[i + 1]);
        }
        px0 = px1;
        py0 = py1;
      }
      endPiece();
    }
    if (scope.left < bounds.left) bounds.left = scope.left;
    scope = TRect{scope.left - box_.left, scope.top - box_.top, scope.right - box_.left, scope.bottom - box_.top};
    return true;
  } catch (...) {
    return false;
  }
}

void TpolyClip::makeMask(Tview& view, TgobArray& polys) {
  fview = &view;
  box_ = view.box;
  width = box_.width() + 1;
  height = box_.height() + 1;
  a.assign(static_cast<size_t>(width) * height, 0);
  maskDirtyTop_ = 0;
  maskDirtyBottom_ = height;
  maskDirtyLeft_ = 0;
  maskDirtyRight_ = width;
  scope = TRect{0, 0, width, height};
  const double vl = view.leftx(), vr = view.rightx(), vb = view.bottomy(), vt = view.topy();
  for (int k = 0; k < polys.count(); ++k) {
    Tgob* g = polys[k];
    if (!g || g->obType() != obPolygon) continue;
    if (!Ttrig::BoxesIntersect(g->x1, g->y1, g->x2, g->y2, std::min(vl, vr), std::min(vb, vt), std::max(vl, vr),
                               std::max(vb, vt)))
      continue;
    const TpolyXyValues& poly = g->xy;
    for (const Txyvalues& ring : poly) {
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        double xa, ya, xb, yb;
        view.screenXYd(ring[i].x, ring[i].y, xa, ya);
        view.screenXYd(ring[i + 1].x, ring[i + 1].y, xb, yb);
        xa -= box_.left, xb -= box_.left, ya -= box_.top, yb -= box_.top;
        if ((ya < 0 && yb < 0) || (ya >= height && yb >= height) || (xa < 0 && xb < 0)) continue;
        double ax = std::nearbyint(xa), ay = std::nearbyint(ya), bx = std::nearbyint(xb), by = std::nearbyint(yb);
        if (ay == by) continue;
        if (ay > by) {
          std::swap(ax, bx);
          std::swap(ay, by);
        }
        for (double y = std::max(ay, 0.0); y < std::min(by, static_cast<double>(height)); y += 1) {
          const double x = std::nearbyint(ax + (bx - ax) * (y - ay) / (by - ay));
          if (x < 0) continue;
          uint8_t* row = a.data() + static_cast<size_t>(y) * width;
          const int32_t last = static_cast<int32_t>(std::min(x, static_cast<double>(width - 1)));
          for (int32_t c = 0; c <= last; ++c) row[c] = row[c] ? 0 : 255;
        }
      }
    }
  }
  found = false;
}

std::unique_ptr<TRgn> TpolyClip::getAsRgn() const {
  // each row's runs of inside bytes, a run reaching the row's end ending after the last column
  std::vector<TRect> runs;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = a.data() + static_cast<size_t>(y) * width;
    int32_t x = 0;
    while (x < width) {
      while (x < width && !row[x]) ++x;
      if (x >= width) break;
      const int32_t start = x;
      while (x < width && row[x]) ++x;
      runs.push_back(TRect{start, y, x, y + 1});
    }
  }
  if (runs.empty()) return nullptr;
  return std::make_unique<TRgn>(runs);
}

int32_t TpolyClip::px(double d) const {
  const int32_t r = static_cast<int32_t>(std::lrint(pxd0(d)));
  return (d > 0 && r == 0) ? 1 : r;
}

double TpolyClip::pxd(double d) const {
  double v = pxd0(d);
  // A legend swatch draws world-unit sizes as they would look at the legend's scale, not the
  // view's current one.
  if (asmetres && scaleForLegend > 0) {
    const double saved = fview->scale();
    fview->setscale(scaleForLegend);
    const double m = fview->mp();
    fview->setscale(saved);
    v = d / m;
  }
  return (d > 0 && v < 1) ? 1 : v;
}

double TpolyClip::pxd0(double d) const {
  if (asmetres) return d / fview->mp();
  return d * fview->ppmm() * fview->magnify;
}

void TpolyClip::markBm8(const TRect& r) {
  if (!bm8) return;
  const TRect c{std::max(0, r.left), std::max(0, r.top), std::min(bm8->width(), r.right), std::min(bm8->height(), r.bottom)};
  if (c.isEmpty()) return;
  bm8Dirty_ = bm8Dirty_.isEmpty() ? c
                                  : TRect{std::min(bm8Dirty_.left, c.left), std::min(bm8Dirty_.top, c.top),
                                          std::max(bm8Dirty_.right, c.right), std::max(bm8Dirty_.bottom, c.bottom)};
}

void TpolyClip::getBm8(TDIBSection& bm24) {
  try {
    if (!bm8) bm8 = std::make_unique<Tbitmap8>();
    if (bm8->width() != bm24.width() || bm8->height() != bm24.height()) {
      bm8->setSize(bm24.width(), bm24.height());
    } else if (!bm8Dirty_.isEmpty()) {
      // only this clipper paints the work raster: what it painted last is all there is to clear
      const TRect d{std::max(0, bm8Dirty_.left), std::max(0, bm8Dirty_.top), std::min(bm8->width(), bm8Dirty_.right),
                    std::min(bm8->height(), bm8Dirty_.bottom)};
      for (int y = d.top; y < d.bottom; ++y)
        if (d.left < d.right) std::memset(bm8->scanLine(y) + d.left, 0, d.right - d.left);
    }
    bm8Dirty_ = TRect{};
    rowL8 = bm8->rowL();
    pt08 = bm8->width() > 0 && bm8->height() > 0 ? bm8->scanLine(0) : nullptr;
    rowL = bm24.stride();
    pt0 = bm24.empty() ? nullptr : bm24.scanLine(0);
  } catch (...) {
  }
}

void TpolyClip::vertices(TDIBSection& bm24) {
  if (lines.empty()) return;
  const int k = os->gp(6);
  auto put = [&](int x, int y, int half, TColor c) {
    for (int j = -half; j <= half; ++j)
      for (int i = -half; i <= half; ++i) {
        const int xx = x + i, yy = y + j;
        if (xx < 0 || yy < 0 || xx >= bm24.width() || yy >= bm24.height() || !insideAt(xx, yy)) continue;
        paintAt(bm24.scanLine(yy) + 3 * xx, c);
      }
  };
  for (const Tpoints& piece : lines) {
    // every piece holds at least two points: a shorter one is dropped when it ends
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) {
      const TPoint P = piece[i];
      const TPoint prev = i > 0 ? piece[i - 1] : piece[n - 2];
      const TPoint next = i + 1 < n ? piece[i + 1] : piece[1];
      // one pixel from P toward q, as (ux, uy) from P
      auto unit = [&](TPoint q, double& ux, double& uy) {
        const double d = Ttrig::getdistance(P.x, P.y, q.x, q.y);
        ux = (q.x - P.x) / d;
        uy = (q.y - P.y) / d;
      };
      double ax, ay, bx, by;
      unit(prev, ax, ay);
      unit(next, bx, by);
      const double vx = bx - ax, vy = by - ay, len = Ttrig::getdistance(vx, vy);
      const int ex = static_cast<int>(std::lrint(P.x + k * (-vy) / len));
      const int ey = static_cast<int>(std::lrint(P.y + k * vx / len));
      for (int pass = 0; pass < 2; ++pass) {
        const TColor c = pass == 0 ? clWhite : clRed;
        bool first = true;
        // the stepping of the one-pixel line, without its end pixel
        const long dx = ex - P.x, dy = ey - P.y;
        const long steps = std::max(std::labs(dx), std::labs(dy));
        for (long s = 0; s < steps; ++s) {
          int x, y;
          if (std::labs(dx) < std::labs(dy)) {
            y = static_cast<int>(P.y + (dy > 0 ? s : -s));
            x = static_cast<int>(std::lrint(P.x + static_cast<double>(dx) * (y - P.y) / dy));
          } else {
            x = static_cast<int>(P.x + (dx > 0 ? s : -s));
            y = static_cast<int>(std::lrint(P.y + static_cast<double>(dy) * (x - P.x) / dx));
          }
          put(x, y, first ? (pass == 0 ? 2 : 1) : (pass == 0 ? 1 : 0), c);
          first = false;
        }
      }
    }
  }
}

// ---------------------------------------------------------------- plain fills

void TpolyClip::Fill(const TNotifyEvent& onPixel) {
  if (!found || !onPixel) return;
  for (int32_t y = bounds.top; y <= bounds.bottom; ++y)
    for (int32_t x = bounds.left; x <= bounds.right; ++x)
      if (insideAt(x, y)) {
        pendingx = x;
        pendingy = y;
        onPixel(this);
      }
}

void TpolyClip::Fill(TDIBSection& bm24, TColor colour) {
  if (!found || bm24.height() < 1) return;
  bounds.right = std::min(bounds.right, bm24.width() - 1);
  bounds.bottom = std::min(bounds.bottom, bm24.height() - 1);
  for (int32_t y = std::max(0, bounds.top); y <= bounds.bottom; ++y) {
    uint8_t* row = bm24.scanLine(y);
    for (int32_t x = std::max(0, bounds.left); x <= bounds.right; ++x)
      if (insideAt(x, y)) paintAt(row + 3 * x, colour);
  }
}

void TpolyClip::Fill(TDIBSection& bm24, TColor colour, double percent, int edgewidth, TColor edgecolour,
                     double edgeOpacity, bool edgeGraded, bool edgeOut) {
  if (!found || bm24.height() < 1) return;
  bounds.right = std::min(bounds.right, bm24.width() - 1);
  bounds.bottom = std::min(bounds.bottom, bm24.height() - 1);
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return;
  int w = edgewidth;
  if (edgeOut) w = -w;
  const int m = std::abs(w);
  // switched to the painter, the band's widths are stroked into the work raster in their greys
  const bool painted = w != 0 && bandsByStrokes();
  if (painted) {
    getBm8(bm24);
    for (const Tpoints& piece : lines)
      for (const TPoint& p : piece)
        markBm8(TRect{p.x - m - 2, p.y - m - 2, p.x + m + 3, p.y + m + 3});
    if (!lines.empty() && !edgeGraded) {
      TPen pen;
      pen.color = clWhite;
      pen.width = 2 * m;
      bm8->strokeLines(lines, pen);
    } else if (!lines.empty()) {
      const TRect strokeArea{bounds.left - m - 2, bounds.top - m - 2, bounds.right + m + 3, bounds.bottom + m + 3};
      bm8->paint([&](TCanvas& cv) {
        for (int s = m; s >= 1; --s) {
          const int level = static_cast<int>(std::lrint((1 - static_cast<double>(s) / (m + 1)) * 255));
          cv.pen = TPen{};
          cv.pen.color = RGB(level, level, level);
          cv.pen.width = 2 * s;
          for (const Tpoints& piece : lines)
            if (piece.size() >= 2) cv.polyline(piece.data(), static_cast<int>(piece.size()));
        }
      }, &strokeArea);
    }
  } else {
    rowL = bm24.stride();
    pt0 = bm24.empty() ? nullptr : bm24.scanLine(0);
  }
  const double f = percent / 100;
  if (w < 0) {
    bounds = TRect{std::max(0, bounds.left - m), std::max(0, bounds.top - m),
                   std::min(bm24.width() - 1, bounds.right + m), std::min(bm24.height() - 1, bounds.bottom + m)};
  }
  // The blends looked up in tables: the fill's, and the edge's for each grey of the band met,
  // each strength worked out as the blend per pixel would.
  TblendTables& tables = blendTables();
  tables.begin();
  const TblendTable& fill = tables.of(colour, f);
  if (w == 0) {
    // no band: the fill's blend over each row's inside pixels, the mask read a row at a time
    const int32_t xa = std::max({0, bounds.left, box_.left}), xb = std::min(bounds.right, box_.left + width - 1);
    const int32_t yb = std::min(bounds.bottom, box_.top + height - 1);
    for (int32_t y = std::max({0, bounds.top, box_.top}); y <= yb; ++y) {
      uint8_t* row = bm24.scanLine(y);
      if (y < yb) prefetchPixels(bm24.scanLine(y + 1), xa, xb);
      const uint8_t* mask = a.data() + static_cast<size_t>(y - box_.top) * width;
      for (int32_t x = xa; x <= xb; ++x)
        if (mask[x - box_.left]) fill.blend(row + 3 * x);
    }
    return;
  }
  const int32_t x0 = std::max(0, bounds.left);
  const int32_t left = box_.left;
  const int32_t xa = std::max(x0, left), xb = std::min(bounds.right + 1, left + width);
  // the rows of a target other than the view's picture, which Polygon read already
  if (w > 0 && (!fview || fview->getbm() != &bm24))
    touchRows(std::max(0, bounds.top), bounds.bottom + 1, 3 * xa, 3 * xb - 1, [&](int32_t y) { return bm24.scanLine(y); });
  // The band over the pixels blended below: each pixel's value v (0: none), its grey
  // greyOf[v], read from the work raster the painter stroked or, worked out here, one level
  // a pixel over exactly those pixels (the widths 2m, 2m - 2, .. 2, or one width of 2m
  // ungraded, each level in its grey).
  std::array<uint8_t, 256> greyOf{};
  TRect area;
  if (painted) {
    for (int v = 0; v < 256; ++v) greyOf[v] = static_cast<uint8_t>(v);
  } else if (!lines.empty()) {
    bandWidths_.clear();
    for (int s = m, v = 1; s >= 1; s = edgeGraded ? s - 1 : 0, ++v) {
      bandWidths_.push_back(2 * s);
      if (v < 256)
        greyOf[v] = edgeGraded ? static_cast<uint8_t>(std::lrint((1 - static_cast<double>(s) / (m + 1)) * 255)) : 255;
    }
    area = w > 0 ? TRect{xa, std::max(0, bounds.top), xb, bounds.bottom + 1}
                 : TRect{x0, std::max(0, bounds.top), bounds.right + 1, bounds.bottom + 1};
    bandPoints_.clear();
    bandCounts_.clear();
    for (const Tpoints& line : lines)
      if (line.size() >= 2) {
        bandPoints_.insert(bandPoints_.end(), line.begin(), line.end());
        bandCounts_.push_back(static_cast<int>(line.size()));
      }
    if (area.isEmpty() || bandCounts_.empty()) area = TRect{};
    else strokeBand(bandPoints_.data(), bandPoints_.size(), bandCounts_, bandWidths_, area, band_);
  }
  const size_t bandStride = static_cast<size_t>(std::max(0, area.width()));
  // the band's values of row y from column bandLeft on; nullptr where the row has none
  const int32_t bandLeft = painted ? 0 : area.left;
  auto bandRow = [&](int32_t y) -> const uint8_t* {
    if (painted) return bm8->scanLine(y);
    if (y < area.top || y >= area.bottom) return nullptr;
    return band_.data() + static_cast<size_t>(y - area.top) * bandStride;
  };
  std::array<const TblendTable*, 256> edge{};
  auto edgeTable = [&](int v) -> const TblendTable& {
    if (!edge[v]) {
      const int b = greyOf[v];
      edge[v] = &tables.of(edgecolour, w > 0 ? b / 255.0 * edgeOpacity / 100 : edgeOpacity * (b / 255.0) / 100);
    }
    return *edge[v];
  };
  if (w > 0) {
    // Only the mask's pixels change: each row walks the columns the mask has, with the
    // tables and rows in locals (a byte written may alias anything a pointer reaches), and
    // asks for the next row's pixels while it blends one.
    const uint8_t* const fv = fill.v[0];
    std::array<const uint8_t*, 256> ev{};
    // A band of a few levels has their tables looked up before the rows, level 0's keeping
    // the fill's values: each inside pixel then takes both lookups without a test, and the
    // mask is read a run of inside pixels at a time.
    const bool direct = !painted && bandWidths_.size() <= 16;
    if (direct) {
      ev[0] = keepTable.v[0];
      for (size_t v = 1; v <= bandWidths_.size(); ++v) ev[v] = edgeTable(static_cast<int>(v)).v[0];
    }
    const int32_t n = xb - xa;
    for (int32_t y = std::max(0, bounds.top); y <= bounds.bottom && n > 0; ++y) {
      const int32_t my = y - box_.top;
      if (my < 0 || my >= height) continue;
      uint8_t* p = bm24.scanLine(y) + 3 * xa;
      if (y < bounds.bottom) prefetchPixels(bm24.scanLine(y + 1), xa, xb - 1);
      const uint8_t* const band = bandRow(y);
      const uint8_t* const mask = a.data() + static_cast<size_t>(my) * width + (xa - left);
      if (direct) {
        const uint8_t* const bands = band ? band + (xa - bandLeft) : nullptr;
        for (int32_t i = maskRunStart(mask, 0, n); i < n; i = maskRunStart(mask, i, n)) {
          const int32_t j = maskRunEnd(mask, i, n);
          uint8_t* q = p + 3 * i;
          if (!bands) {
            for (int32_t k = i; k < j; ++k, q += 3) {
              q[0] = fv[q[0]];
              q[1] = fv[256 + q[1]];
              q[2] = fv[512 + q[2]];
            }
          } else {
            for (int32_t k = i; k < j; ++k, q += 3) {
              const uint8_t* const e = ev[bands[k]];
              const uint8_t v0 = fv[q[0]], v1 = fv[256 + q[1]], v2 = fv[512 + q[2]];
              q[0] = e[v0];
              q[1] = e[256 + v1];
              q[2] = e[512 + v2];
            }
          }
          i = j;
        }
        continue;
      }
      if (!band) {
        for (int32_t i = 0; i < n; ++i, p += 3)
          if (mask[i]) {
            p[0] = fv[p[0]];
            p[1] = fv[256 + p[1]];
            p[2] = fv[512 + p[2]];
          }
        continue;
      }
      const uint8_t* const bands = band + (xa - bandLeft);
      for (int32_t i = 0; i < n; ++i, p += 3) {
        if (!mask[i]) continue;
        uint8_t v0 = fv[p[0]], v1 = fv[256 + p[1]], v2 = fv[512 + p[2]];
        if (const uint8_t b = bands[i]) {
          const uint8_t* e = ev[b];
          if (!e) e = ev[b] = edgeTable(b).v[0];
          v0 = e[v0];
          v1 = e[256 + v1];
          v2 = e[512 + v2];
        }
        p[0] = v0;
        p[1] = v1;
        p[2] = v2;
      }
    }
    return;
  }
  for (int32_t y = std::max(0, bounds.top); y <= bounds.bottom; ++y) {
    uint8_t* row = bm24.scanLine(y);
    const uint8_t* band = bandRow(y);
    // the mask's row: positions outside the mask are outside the polygon
    const int32_t my = y - box_.top;
    const uint8_t* mask = my >= 0 && my < height ? a.data() + static_cast<size_t>(my) * width : nullptr;
    for (int32_t x = x0; x <= bounds.right; ++x) {
      const int b = band ? band[x - bandLeft] : 0;
      const int32_t mx = x - box_.left;
      if (mask && mx >= 0 && mx < width && mask[mx]) {
        fill.blend(row + 3 * x);
      } else if (b) {
        edgeTable(b).blend(row + 3 * x);
      }
    }
  }
}

void TpolyClip::FillWithPattern(TDIBSection& bm24, const TDIBSection& pattern24, int leftx, int topy,
                                TColor transParentColour) {
  const int pw = pattern24.width(), ph = pattern24.height();
  if (pw <= 0 || ph <= 0 || bm24.empty()) return;
  const int sl = scope.left + box_.left, st = scope.top + box_.top;
  leftx = sl - floorMod(static_cast<long>(sl) - leftx, pw);
  topy = st - floorMod(static_cast<long>(st) - topy, ph);
  const int cols = (scope.right + box_.left - leftx + pw - 1) / pw;
  const int rows = (scope.bottom + box_.top - topy + ph - 1) / ph;
  const uint8_t tb = GetBValue(transParentColour), tg = GetGValue(transParentColour), tr = GetRValue(transParentColour);
  for (int y = 0; y < ph; ++y) {
    const uint8_t* src = pattern24.scanLine(y);
    for (int x = 0; x < pw; ++x) {
      const uint8_t* s = src + 3 * x;
      if (s[0] == tb && s[1] == tg && s[2] == tr) continue;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          const int tx = leftx + c * pw + x, ty = topy + r * ph + y;
          if (tx < 0 || ty < 0 || tx >= bm24.width() || ty >= bm24.height() || !insideAt(tx, ty)) continue;
          std::memcpy(bm24.scanLine(ty) + 3 * tx, s, 3);
        }
    }
  }
}

// ---------------------------------------------------------------- hatches

void TpolyClip::FillWithHatch(TDIBSection& bm24, int hatchstyle, const ThatchLines& lines) {
  const int linestyle = lines.linestyle, dash = lines.dash, dot = lines.dot, gap = lines.gap;
  const TColor colour = lines.colour;
  if (linestyle < lineSolid || linestyle > lineDotDotDash) return;
  double P;
  switch (linestyle) {
    case lineDots: P = dot + gap; break;
    case lineDotDash: P = dash + dot + 2.0 * gap; break;
    case lineDotDotDash: P = dash + 2.0 * dot + 3.0 * gap; break;
    default: P = dash + gap; break;
  }
  // a broken line whose pieces add up to no length has no phase: nothing is drawn
  if (linestyle != lineSolid && P <= 0) return;
  const double u1 = dash / P, u2 = (dash + gap) / P, u3 = (dash + gap + dot) / P, u4 = (dash + dot + 2.0 * gap) / P,
               u5 = (dash + 2.0 * dot + 2.0 * gap) / P;
  auto drawn = [&](long n) {
    if (linestyle == lineSolid) return true;
    const double q = (n + 1000000.0) / P;
    const double ph = q - std::floor(q);
    switch (linestyle) {
      case lineDashed: return ph < u1;
      case lineDots: return ph < dot / P;
      case lineDotDash: return ph < u3 && (ph < u1 || ph > u2);
      case lineDotDotDash: return (ph < u3 && (ph < u1 || ph > u2)) || (u4 < ph && ph < u5);
    }
    return false;
  };
  // a negative or zero spacing would never step on
  int spacing = std::max(1, lines.spacing);
  if (hatchstyle == 2 || hatchstyle == 3 || hatchstyle == 4) spacing = std::max(1, static_cast<int>(std::lrint(spacing * 1.414)));
  const int W = std::max(1, lines.width);
  auto set = [&](int x, int y) {
    if (!inPoly(x, y)) return;
    const int sx = x + box_.left, sy = y + box_.top;
    if (sx < 0 || sy < 0 || sx >= bm24.width() || sy >= bm24.height()) return;
    paintAt(bm24.scanLine(sy) + 3 * sx, colour);
  };
  const TRect s = scope;
  if (rowHatch && linestyle == lineSolid && (hatchstyle == 5 || hatchstyle == 6 || hatchstyle == 7)) {
    // Every line is drawn and every pixel takes the one colour, so the pixels the lines below
    // set are laid row by row in any order: on each row the upright lines' columns (rows of
    // the scope) and, where a level line or its width reaches, the scope's whole width.
    const bool upright = hatchstyle != 6, level = hatchstyle != 5;
    const int firstX = (s.left / spacing) * spacing, firstY = (s.top / spacing) * spacing;
    const auto levelAt = [&](int y) {
      // the first level line at or below the row, on the pitch from firstY
      const long d = static_cast<long>(y) - firstY;
      const long line = firstY + (d <= 0 ? 0 : (d + spacing - 1) / spacing) * static_cast<long>(spacing);
      return line <= s.bottom && line - W < y;
    };
    const int rowFrom = std::max({level ? std::min(s.top, firstY - W + 1) : s.top, 0, -box_.top});
    const int rowTo = std::min({s.bottom, height - 1, bm24.height() - 1 - box_.top});
    // the mask's columns whose pixels lie in the raster
    const int colFrom = std::max(0, -box_.left), colTo = std::min(width, bm24.width() - box_.left);
    for (int y = rowFrom; y <= rowTo; ++y) {
      const uint8_t* const m = a.data() + static_cast<size_t>(y) * width;
      uint8_t* const row = bm24.scanLine(y + box_.top);
      const int shift = box_.left;
      if (level && levelAt(y))
        for (int x = std::max(s.left, colFrom); x <= std::min(s.right, colTo - 1); ++x)
          if (m[x]) paintAt(row + 3 * (x + shift), colour);
      if (upright && y >= s.top)
        for (int x = firstX; x <= s.right; x += spacing)
          for (int i = 0; i < W; ++i)
            if (x - i >= colFrom && x - i < colTo && m[x - i]) paintAt(row + 3 * (x - i + shift), colour);
    }
    return;
  }
  if (hatchstyle == 2 || hatchstyle == 3 || hatchstyle == 4) {
    for (int y = s.top; y <= s.bottom; ++y)
      for (int x = s.left; x <= s.right; ++x) {
        if ((hatchstyle == 3 || hatchstyle == 4) && floorMod(x + y, spacing) == 0 && drawn(x - y)) {
          set(x, y);
          for (int i = 1; i < W; ++i) set(x - i / 2, y - (i + 1) / 2);
        }
        if ((hatchstyle == 2 || hatchstyle == 4) && floorMod(x - y, spacing) == 0 && drawn(x + y)) {
          set(x, y);
          for (int i = 1; i < W; ++i) set(x + i / 2, y - (i + 1) / 2);
        }
      }
  }
  if (hatchstyle == 5 || hatchstyle == 7) {
    for (int y = s.top; y <= s.bottom; ++y) {
      if (!drawn(y)) continue;
      for (int x = (s.left / spacing) * spacing; x <= s.right; x += spacing) {
        set(x, y);
        for (int i = 1; i < W; ++i) set(x - i, y);
      }
    }
  }
  if (hatchstyle == 6 || hatchstyle == 7) {
    for (int y = (s.top / spacing) * spacing; y <= s.bottom; y += spacing)
      for (int x = s.left; x <= s.right; ++x) {
        if (!drawn(x)) continue;
        set(x, y);
        for (int i = 1; i < W; ++i) set(x, y - i);
      }
  }
  if (hatchstyle == 10) {
    int rowNo = s.top / spacing;
    for (int y = rowNo * spacing; y <= s.bottom; y += spacing, ++rowNo) {
      const int shift = (rowNo % 2 != 0) ? spacing / 2 : 0;
      for (int x = (s.left / spacing) * spacing + shift; x <= s.right; x += spacing)
        for (int j = 0; j < lines.width; ++j)
          for (int i = 0; i < lines.width; ++i) set(x + i, y + j);
    }
  }
}

namespace {

bool hatchPen(const TpolyClip::ThatchLines& lines, TColor colour, TPen& pen) {
  pen = TPen{};
  pen.color = colour;
  pen.width = std::max(1, lines.width);
  pen.endCap = TPenEnd::flat;
  pen.cosmetic = false;
  const int d = lines.dash, o = lines.dot, g = lines.gap;
  switch (lines.linestyle) {
    case lineSolid: return true;
    case lineDashed: pen.dashes = {d, g}; return true;
    case lineDots: pen.dashes = {o, g}; return true;
    case lineDotDash:
    case lineDotDotDash: pen.dashes = {o, g, d, g}; return true;
  }
  return false;
}

}  // namespace

void TpolyClip::FillWithHatch(TDIBSection& bm24, int hatchstyle, const ThatchLines& lines1,
                              const ThatchLines& lines2) {
  if (!bm8) bm8 = std::make_unique<Tbitmap8>();
  if (bm8->width() != bm24.width() || bm8->height() != bm24.height()) bm8->setSize(bm24.width(), bm24.height());
  const TRect b{std::max(0, bounds.left), std::max(0, bounds.top), std::min(bounds.right, bm24.width() - 1),
                std::min(bounds.bottom, bm24.height() - 1)};
  TPen pen1, pen2;
  const bool drawn = hatchPen(lines1, clWhite, pen1);
  const bool second = drawn && hatchPen(lines2, RGB(128, 128, 128), pen2);
  // Solid one-pixel lines are stepped here as the painter steps them (flat ends, the picture
  // the painter would draw into as large as the target) and written, in the painter's order,
  // into a work area of the fill's own as large as the area; wider and dashed lines go to the
  // painter through the work raster.
  const bool thinSolid = pen1.width <= 1 && pen1.dashes.empty() && (!second || (pen2.width <= 1 && pen2.dashes.empty()));
  const bool known = hatchstyle >= 2 && hatchstyle <= 7;
  const bool direct = drawn && directHatch && thinSolid && known && b.left <= b.right && b.top <= b.bottom;
  if (!direct)
    for (int y = b.top; y <= b.bottom; ++y)
      if (b.left <= b.right) std::memset(bm8->scanLine(y) + b.left, 0, b.right - b.left + 1);
  if (!drawn) return;
  // a spacing not above the width would merge the lines into a solid fill
  int spacing1 = lines1.spacing, spacing2 = lines2.spacing;
  if (spacing1 <= lines1.width) spacing1 = lines1.width + 1;
  if (spacing2 <= lines2.width) spacing2 = lines2.width + 1;
  // a width below 0 leaves a spacing that would never step on
  spacing1 = std::max(1, spacing1);
  spacing2 = std::max(1, spacing2);
  const long P = second ? spacing1 + spacing2 : spacing1;
  auto down = [&](long v) { return (v / P) * P; };
  auto up = [&](long v) { return v >= 0 ? ((v + P - 1) / P) * P : (v / P) * P; };
  const long left = down(bounds.left), top = down(bounds.top), right = up(bounds.right), bottom = up(bounds.bottom);
  const long H = bottom - top;
  const TRect hatchArea{b.left, b.top, b.right + 1, b.bottom + 1};
  // the work area's rows, b's width apart, from b's left column
  const size_t workStride = direct ? static_cast<size_t>(b.right - b.left + 1) : 0;
  if (direct) {
    hatchWork_.assign(workStride * static_cast<size_t>(b.bottom - b.top + 1), 0);
    const TRect device{0, 0, bm24.width(), bm24.height()};
    const TRect window{b.left, b.top, b.right + 1, b.bottom + 1};
    uint8_t* const work = hatchWork_.data();
    auto family = [&](long from, long to, auto&& line) {
      bool firstPen = true;
      for (long p = from; p < to;) {
        const bool two = second && !firstPen;
        line(p, static_cast<uint8_t>(GetRValue(two ? pen2.color : pen1.color)));
        p += two ? spacing2 : spacing1;
        if (second) firstPen = !firstPen;
      }
    };
    auto seg = [&](long x1, long y1, long x2, long y2, uint8_t v) {
      // the painter takes the ends as 32-bit integers
      thinLinePixels(static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                     static_cast<int32_t>(y2), false, device, window,
                     [&](int x, int y) { work[static_cast<size_t>(y - b.top) * workStride + (x - b.left)] = v; });
    };
    if (hatchstyle == 2 || hatchstyle == 4) family(left, right + H, [&](long c, uint8_t v) { seg(c - H, top, c, bottom, v); });
    if (hatchstyle == 3 || hatchstyle == 4) family(left - H, right, [&](long d, uint8_t v) { seg(d, bottom, d + H, top, v); });
    if (hatchstyle == 5 || hatchstyle == 7) family(left, right, [&](long x, uint8_t v) { seg(x, bottom, x, top, v); });
    if (hatchstyle == 6 || hatchstyle == 7) family(top, bottom, [&](long y, uint8_t v) { seg(left, y, right, y, v); });
  } else {
    markBm8(hatchArea);
    bm8->paint([&](TCanvas& cv) {
    auto family = [&](long from, long to, auto&& line) {
      bool firstPen = true;
      for (long p = from; p < to;) {
        cv.pen = (second && !firstPen) ? pen2 : pen1;
        line(p);
        p += (second && !firstPen) ? spacing2 : spacing1;
        if (second) firstPen = !firstPen;
      }
    };
    auto seg = [&](long x1, long y1, long x2, long y2) {
      const TPoint pts[2] = {{static_cast<int32_t>(x1), static_cast<int32_t>(y1)},
                             {static_cast<int32_t>(x2), static_cast<int32_t>(y2)}};
      cv.polyline(pts, 2);
    };
    if (hatchstyle == 2 || hatchstyle == 4) family(left, right + H, [&](long c) { seg(c - H, top, c, bottom); });
    if (hatchstyle == 3 || hatchstyle == 4) family(left - H, right, [&](long d) { seg(d, bottom, d + H, top); });
    if (hatchstyle == 5 || hatchstyle == 7) family(left, right, [&](long x) { seg(x, bottom, x, top); });
    if (hatchstyle == 6 || hatchstyle == 7) family(top, bottom, [&](long y) { seg(left, y, right, y); });
  }, &hatchArea);
  }
  // The hatch's pixels inside the polygon, found eight at a time from the work raster's and
  // the mask's bytes; a hatch below full opacity blended through its table.
  TblendTables& tables = blendTables();
  tables.begin();
  const TblendTable* blends[2] = {nullptr, nullptr};
  const int32_t maskLeft = box_.left;
  const int32_t xa = std::max(b.left, maskLeft), xb = std::min(b.right + 1, maskLeft + width);
  for (int y = b.top; y <= b.bottom; ++y) {
    const int32_t my = y - box_.top;
    if (my < 0 || my >= height) continue;
    uint8_t* const row = bm24.scanLine(y);
    // the lines' bytes of the row from column xa on
    const uint8_t* const work =
        direct ? hatchWork_.data() + static_cast<size_t>(y - b.top) * workStride + (xa - b.left) : bm8->scanLine(y) + xa;
    const uint8_t* const mask = a.data() + static_cast<size_t>(my) * width;
    auto put = [&](int x) {
      const uint8_t v = work[x - xa];
      const bool first = v == 255;
      const TColor c = first ? lines1.colour : lines2.colour;
      const int op = first ? lines1.opacity : lines2.opacity;
      if (op == 100) {
        paintAt(row + 3 * x, c);
      } else {
        const TblendTable*& t = blends[first ? 0 : 1];
        if (!t) t = &tables.ofPercent(c, op);
        t->blend(row + 3 * x);
      }
    };
    int x = xa;
    if constexpr (std::endian::native == std::endian::little)
      for (; xb - x >= 8; x += 8) {
        uint64_t line, inside;
        std::memcpy(&line, work + (x - xa), 8);
        std::memcpy(&inside, mask + (x - maskLeft), 8);
        // the top bit of each byte where both the line and the mask are non-zero
        uint64_t hit = nonZeroBytes(line) & nonZeroBytes(inside);
        for (; hit; hit &= hit - 1) put(x + std::countr_zero(hit) / 8);
      }
    for (; x < xb; ++x)
      if (work[x - xa] && mask[x - maskLeft]) put(x);
  }
}

// ---------------------------------------------------------------- symbols and dots

namespace {

// the first of the bytes m[x] .. m[end - 1] that is not zero (Inside) or zero (!Inside); end if none
template <bool Inside>
inline int32_t stampMaskFind(const uint8_t* m, int32_t x, int32_t end) {
  if constexpr (std::endian::native == std::endian::little)
    for (; end - x >= 8; x += 8) {
      uint64_t v;
      std::memcpy(&v, m + x, 8);
      const uint64_t hit = Inside ? nonZeroBytes(v) : nonZeroBytes(v) ^ 0x8080808080808080ULL;
      if (hit) return x + std::countr_zero(hit) / 8;
    }
  for (; x < end; ++x)
    if ((m[x] != 0) == Inside) return x;
  return end;
}

// eight pixels of one colour, as the raster holds them
struct TstampColour {
  uint8_t bytes[24];
  explicit TstampColour(TColor colour) {
    for (int i = 0; i < 8; ++i) paintAt(bytes + 3 * i, colour);
  }
  // paints the n > 0 pixels from p; the pattern repeats every pixel, so the last piece may
  // start over pixels already painted
  void lay(uint8_t* p, int32_t n) const {
    if (n >= 8) {
      uint8_t* const end = p + 3 * n;
      for (; end - p >= 24; p += 24) std::memcpy(p, bytes, 24);
      if (p != end) std::memcpy(end - 24, bytes, 24);
    } else if (n >= 4) {
      std::memcpy(p, bytes, 12);
      std::memcpy(p + 3 * n - 12, bytes, 12);
    } else if (n >= 2) {
      std::memcpy(p, bytes, 6);
      std::memcpy(p + 3 * n - 6, bytes, 6);
    } else {
      std::memcpy(p, bytes, 3);
    }
  }
};

}  // namespace

void TpolyClip::paintStamp(TDIBSection& bm24, const Stamp& st, int left, int top, int trim, TColor colour) {
  const int cx = left + st.w / 2, cy = top + st.h / 2;
  if (trim >= 1 && !insideAt(cx, cy)) return;
  const Stamp::Ink& ink = *st.ink;
  if (!keepStamps) {
    // pixel by pixel
    if (trim == 2) {
      for (int y = 0; y < st.h; ++y)
        for (int x = 0; x < st.w; ++x) {
          if (!ink.on[static_cast<size_t>(y) * st.w + x]) continue;
          const int tx = left + x, ty = top + y;
          if (tx < 0 || ty < 0 || tx >= bm24.width() || ty >= bm24.height()) continue;
          if (!insideAt(tx, ty)) return;
        }
    }
    for (int y = 0; y < st.h; ++y)
      for (int x = 0; x < st.w; ++x) {
        if (!ink.on[static_cast<size_t>(y) * st.w + x]) continue;
        const int tx = left + x, ty = top + y;
        if (tx < 0 || ty < 0 || tx >= bm24.width() || ty >= bm24.height()) continue;
        if (trim == 0 && !insideAt(tx, ty)) continue;
        paintAt(bm24.scanLine(ty) + 3 * tx, colour);
      }
    return;
  }
  // the stamp's ink within the raster, and for the trimmed-off pixels within the mask too, as
  // raster columns x0 .. x1 - 1 and rows y0 .. y1 - 1
  int x0 = std::max(0, left + ink.box.left), x1 = std::min(bm24.width(), left + ink.box.right);
  int y0 = std::max(0, top + ink.box.top), y1 = std::min(bm24.height(), top + ink.box.bottom);
  const int mx0 = box_.left, mx1 = box_.left + width, my0 = box_.top, my1 = box_.top + height;
  if (trim == 2) {
    // none of its ink in the raster may lie outside the polygon
    for (int y = y0; y < y1; ++y) {
      const Stamp::Ink::Run* r = ink.runs.data() + ink.rowRuns[y - top];
      const Stamp::Ink::Run* const re = ink.runs.data() + ink.rowRuns[y - top + 1];
      for (; r < re; ++r) {
        const int xa = std::max(x0, left + r->x0), xb = std::min(x1, left + r->x1);
        if (xa >= xb) continue;
        if (y < my0 || y >= my1 || xa < mx0 || xb > mx1) return;
        const uint8_t* m = a.data() + static_cast<size_t>(y - my0) * width;
        if (stampMaskFind<false>(m, xa - mx0, xb - mx0) < xb - mx0) return;
      }
    }
  }
  if (trim == 0) {
    // only the mask's rows and columns that may hold inside bytes
    x0 = std::max(x0, mx0 + std::max(0, maskDirtyLeft_));
    x1 = std::min(x1, mx0 + std::min(width, maskDirtyRight_));
    y0 = std::max(y0, my0 + std::max(0, maskDirtyTop_));
    y1 = std::min(y1, my0 + std::min(height, maskDirtyBottom_));
  }
  if (x0 >= x1 || y0 >= y1) return;
  const TstampColour paint(colour);
  const Stamp::Ink::Run* const runs = ink.runs.data();
  for (int y = y0; y < y1; ++y) {
    const Stamp::Ink::Run* r = runs + ink.rowRuns[y - top];
    const Stamp::Ink::Run* const re = runs + ink.rowRuns[y - top + 1];
    uint8_t* const row = bm24.scanLine(y);
    if (trim != 0) {
      for (; r < re; ++r) {
        const int xa = std::max(x0, left + r->x0), xb = std::min(x1, left + r->x1);
        if (xa < xb) paint.lay(row + 3 * xa, xb - xa);
      }
      continue;
    }
    // the mask's row, and the stretches of each run inside the polygon (mask columns)
    const uint8_t* const m = a.data() + static_cast<size_t>(y - my0) * width;
    uint8_t* const row0 = row + 3 * mx0;
    for (; r < re; ++r) {
      const int mb = std::min(x1, left + r->x1) - mx0;
      for (int ma = std::max(x0, left + r->x0) - mx0; ma < mb;) {
        ma = stampMaskFind<true>(m, ma, mb);
        if (ma >= mb) break;
        const int me = stampMaskFind<false>(m, ma, mb);
        paint.lay(row0 + 3 * ma, me - ma);
        ma = me;
      }
    }
  }
}

void TpolyClip::Stamp::findInk(std::vector<uint8_t> on) {
  auto k = std::make_shared<Ink>();
  k->box = TRect{w, h, 0, 0};
  k->rowRuns.assign(static_cast<size_t>(std::max(0, h)) + 1, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = on.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < w && row[x]) ++x;
      k->runs.push_back({x0, x});
      k->box = TRect{std::min(k->box.left, x0), std::min(k->box.top, y), std::max(k->box.right, x),
                     std::max(k->box.bottom, y + 1)};
    }
    k->rowRuns[static_cast<size_t>(y) + 1] = static_cast<uint32_t>(k->runs.size());
  }
  k->on = std::move(on);
  ink = std::move(k);
}

namespace {

// a black stamp w × h with the symbol drawn in white at its centre, its lines linePx wide
void drawStamp(TmicroSymbols* set, TsymbolElements* sym, int w, int h, int symbolHeight, int linePx,
               std::vector<uint8_t>& on) {
  on.assign(static_cast<size_t>(std::max(0, w)) * std::max(0, h), 0);
  if (!sym || w <= 0 || h <= 0 || symbolHeight <= 0) return;
  TDIBSection picture(w, h);
  set->DrawSymbol(picture.canvas(), w / 2, h / 2, symbolHeight, linePx, clWhite, clWhite, 0.0, sym);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = picture.scanLine(y);
    for (int x = 0; x < w; ++x) on[static_cast<size_t>(y) * w + x] = row[3 * x + 2];
  }
}

// What a stamp of a plain symbol is drawn from: the stamp's size and the symbol's height, the
// set's settings its drawing reads, and a copy of every field the symbol's elements are drawn
// from. Only symbols of lines, polygons, circles, rectangles and ellipses, none selected, are
// kept: their drawing reads nothing else (no fonts, no other symbols, no pictures), so a stamp
// drawn from equal inputs is the same stamp.
struct TstampElement {
  int32_t obType;
  bool transparent;
  TColor colour, fillColour;
  double cx, cy, radius, linewidth, width, height;
  Txyvalues xy;
  explicit TstampElement(const TelementRec& e)
      : obType(e.obType), transparent(e.transparent), colour(e.colour), fillColour(e.fillColour), cx(e.cx), cy(e.cy),
        radius(e.radius), linewidth(e.linewidth), width(e.width), height(e.height), xy(e.xy) {}
  bool same(const TelementRec& e) const {
    if (obType != e.obType || transparent != e.transparent || colour != e.colour || fillColour != e.fillColour ||
        cx != e.cx || cy != e.cy || radius != e.radius || linewidth != e.linewidth || width != e.width ||
        height != e.height || xy.size() != e.xy.size())
      return false;
    for (size_t i = 0; i < xy.size(); ++i)
      if (xy[i].x != e.xy[i].x || xy[i].y != e.xy[i].y) return false;
    return true;
  }
};

struct TstampKey {
  const TmicroSymbols* set = nullptr;
  int code = 0, w = 0, h = 0, symbolHeight = 0, linePx = 0;
  double fixedwidth = 0;
  bool overrideColours = false;
  TColor forcedColour = 0;
  int32_t insertionx = 0, insertiony = 0, maxheight = 0;
  bool operator==(const TstampKey&) const = default;
};

bool plainSymbol(const TmicroSymbols& set, const TsymbolElements& sym) {
  if (set.showselection) return false;
  for (const auto& e : sym.a) {
    if (e->selected) return false;
    if (e->obType != elLine && e->obType != elPolygon && e->obType != elCircle && e->obType != elRectangle &&
        e->obType != elEllipse)
      return false;
  }
  return true;
}

}  // namespace

// The stamps of plain symbols drawn lately by this clipper, with what each was drawn from and
// what the drawing left in the set, so that a fill of many polygons draws each symbol once.
struct TpolyClip::StampCache {
  struct Entry {
    TstampKey key;
    std::vector<TstampElement> elements;
    std::shared_ptr<const Stamp::Ink> ink;
    TRect lastSymbolBox;
    double maxScaling = 1;
  };
  std::vector<Entry> entries;
};

void TpolyClip::stamp(TmicroSymbols* symbols, int code, int symbolHeight, int linePx, Stamp& st) {
  const int w = st.w, h = st.h;
  TsymbolElements* sym = w > 0 && h > 0 && symbolHeight > 0 ? symbols->getSymbol(code) : nullptr;
  if (!sym || !keepStamps || !plainSymbol(*symbols, *sym)) {
    std::vector<uint8_t> on;
    drawStamp(symbols, sym, w, h, symbolHeight, linePx, on);
    st.findInk(std::move(on));
    return;
  }
  TstampKey key;
  key.set = symbols;
  key.code = code;
  key.w = w;
  key.h = h;
  key.symbolHeight = symbolHeight;
  key.linePx = linePx;
  key.fixedwidth = symbols->fixedwidth;
  key.overrideColours = symbols->overrideColours;
  key.forcedColour = symbols->forcedColour;
  key.insertionx = symbols->insertionx;
  key.insertiony = symbols->insertiony;
  key.maxheight = symbols->maxheight;
  if (!stamps_) stamps_ = std::make_unique<StampCache>();
  for (const StampCache::Entry& e : stamps_->entries) {
    if (!(e.key == key) || e.elements.size() != sym->a.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < e.elements.size(); ++i) same = e.elements[i].same(*sym->a[i]);
    if (!same) continue;
    st.ink = e.ink;
    symbols->lastSymbolBox = e.lastSymbolBox;
    symbols->maxScaling = e.maxScaling;
    return;
  }
  std::vector<uint8_t> on;
  drawStamp(symbols, sym, w, h, symbolHeight, linePx, on);
  st.findInk(std::move(on));
  if (stamps_->entries.size() >= 16) stamps_->entries.erase(stamps_->entries.begin());
  StampCache::Entry entry;
  entry.key = key;
  for (const auto& e : sym->a) entry.elements.emplace_back(*e);
  entry.ink = st.ink;
  entry.lastSymbolBox = symbols->lastSymbolBox;
  entry.maxScaling = symbols->maxScaling;
  stamps_->entries.push_back(std::move(entry));
}

namespace {

// frac(√(round(i / 10.6))) − 0.5; cells left or above the screen's origin have negative
// numbers, whose root does not exist, so they take the jitter of their mirror cell
double jitter(long i) {
  const double v = std::sqrt(static_cast<double>(std::lrint(std::fabs(i / 10.6))));
  return v - std::floor(v) - 0.5;
}

}  // namespace

void TpolyClip::FillWithSymbol(TDIBSection& bm24, int option, TColor colour, int symbolHeight, int spacing, int trim,
                               TmicroStyle* engine) {
  if (!found || spacing <= 0 || symbolHeight <= 0) return;
  TmicroSymbols* const symbols = engine->fsymbols.get();
  const int spacingY = std::max(1, static_cast<int>(std::lrint(spacing * 0.6)));
  const int stampCount = option == 23 ? 2 : 1;
  bm.assign(stampCount, Stamp{});
  std::vector<Stamp>& stamps = bm;
  for (int k = 0; k < stampCount; ++k) {
    int code = -1;
    switch (option) {
      case 20:
      case 22: code = 100; break;
      case 21: code = 102; break;
      case 23: code = k == 0 ? 100 : 102; break;
      case 24: code = 104; break;
      case 25: code = 106; break;
      case 26: code = 108; break;
      case 27: code = 4; break;
    }
    stamps[k].w = spacing;
    stamps[k].h = std::max(spacingY, symbolHeight);
    if (code >= 0) {
      stamp(symbols, code, symbolHeight, stamps[k].h / 20, stamps[k]);
    } else {
      stamps[k].findInk(std::vector<uint8_t>(static_cast<size_t>(stamps[k].w) * stamps[k].h, 0));
    }
  }
  const TRect vb = fview ? fview->box : TRect{};
  const long col0 = (scope.left + vb.left) / spacing;
  long row = (scope.top + vb.top) / spacingY;
  for (long y = row * spacingY - vb.top; y < scope.bottom; y += spacingY, ++row) {
    long col = col0;
    for (long x = col0 * spacing - vb.left - ((row % 2 != 0) ? spacing / 2 : 0); x < scope.right; x += spacing, ++col) {
      long cx = x, cy = y;
      if (option != 22) {
        cx = x + std::lrint(jitter(col + row) * spacing * 0.6);
        cy = y + std::lrint(jitter(col + row + 1000) * spacingY * 0.4);
      }
      // cells left of or above the screen's origin count on below zero: their stamp number
      // stays in 0 .. count - 1 all the same
      const Stamp& st = stamps[floorMod(row + col, stampCount)];
      paintStamp(bm24, st, static_cast<int>(cx) + box_.left, static_cast<int>(cy) + box_.top, trim, colour);
    }
  }
  bm.clear();
}

void TpolyClip::FillWithSymbol(TDIBSection& bm24, const r_fancyStyle::TFillData& fd) {
  const r_fancyStyle::TSymbolData& s1 = *fd.symbol;
  const bool hasSecond = fd.symbol2->symbolType != symNone;
  const int spacing = std::max(1, px(s1.spacing));
  const int spacingY = fd.squarespacing ? spacing : std::max(1, px(0.7 * s1.spacing));
  TmicroSymbols* const symbols = ms->fsymbols.get();
  bm.clear();
  std::vector<Stamp>& stamps = bm;
  stamps.reserve(2);
  for (const r_fancyStyle::TSymbolData* s : {fd.symbol.get(), hasSecond ? fd.symbol2.get() : nullptr}) {
    if (!s) continue;
    Stamp st;
    const int h = px(s->size);
    st.w = st.h = fd.squarespacing ? h : h + 2;
    st.colour = s->colour;
    stamp(symbols, s->symbolType, h, h / 20, st);
    stamps.push_back(std::move(st));
  }
  // the program's random sequence seeded with 1: the same fill on every draw
  setRandSeed(1);
  const int rnd = s1.randomness;
  int rowNo = 0;
  for (int y = scope.top; y < scope.bottom + stamps[0].h / 2; y += spacingY, ++rowNo) {
    int colNo = 0;
    const int shift = (!fd.squarespacing && rowNo % 2 != 0) ? spacing / 2 : 0;
    for (int x = scope.left - shift; x < scope.right + stamps[0].w / 2; x += spacing, ++colNo) {
      int cx = x, cy = y;
      if (rnd >= 1) {
        const int r1 = uniformInt(spacing), r2 = uniformInt(spacingY);
        cx = x + static_cast<int>(std::lrint((r1 - spacing / 2.0) * rnd / 100));
        cy = y + static_cast<int>(std::lrint((r2 - spacingY / 2.0) * rnd / 100));
      }
      size_t k = 0;
      if (stamps.size() > 1) {
        if (fd.symbolMix == 50) k = static_cast<size_t>((rowNo + colNo) % 2);
        else k = uniformInt(101) <= fd.symbolMix ? 1 : 0;
      }
      const Stamp& st = stamps[k];
      paintStamp(bm24, st, cx - st.w / 2 + box_.left, cy - st.h / 2 + box_.top, fd.symbolTrim, st.colour);
    }
  }
  bm.clear();
}

bool TpolyClip::polygonDot(TDIBSection& bm24, int x, int y, double r, int mode, TColor colour, bool& collapsed) {
  collapsed = false;
  const int R = static_cast<int>(std::lrint(r));
  const int half = R + 4, side = 2 * R + 9;
  if (!dotBm) dotBm = std::make_unique<TbitmapMono>();
  if (dotBm->width() < side) dotBm->setSize(side, side);
  dotBm->fillWhite();
  const int n = 4 + uniformInt(2);
  const double start = uniform();
  const double step = 2 * M_PI / n;
  Tpoints corners;
  double radius0 = 0;
  for (int k = 0; k <= n; ++k) {
    double angle = start, radius;
    if (k == 0) {
      radius = radius0 = r * (1 - uniform() / 3);
    } else if (k < n) {
      const double u = uniform();
      angle = start + k * step + (u - 0.5) * step / 4;
      radius = r * (1 - uniform() / 3);
    } else {
      radius = radius0;
    }
    const TPoint p{static_cast<int32_t>(std::lrint(half + 1 + std::sin(angle) * radius)),
                   static_cast<int32_t>(std::lrint(half + 1 + std::cos(angle) * radius))};
    // every corner takes its draws, a collapsed dot's too: the dots after it keep their places
    if (!corners.empty() && corners.back() == p) collapsed = true;
    corners.push_back(p);
  }
  if (collapsed) return false;
  try {
    TCanvas& cv = dotBm->dc();
    if (mode == 1) {
      dotBm->solidPen(std::max(1, static_cast<int>(std::lrint(r / 5))), clBlack);
      cv.polyline(corners.data(), static_cast<int>(corners.size()));
    } else {
      dotBm->blackPen();
      dotBm->blackBrush();
      cv.polygon(corners.data(), static_cast<int>(corners.size()));
    }
  } catch (...) {
    return false;
  }
  const int span = std::min(2 * half + 1, dotBm->width());
  for (int j = 0; j < span; ++j)
    for (int i = 0; i < span; ++i)
      if (!dotBm->isWhite(i, j) && !insideAt(x + i, y + j)) return false;
  for (int j = 0; j < span; ++j)
    for (int i = 0; i < span; ++i) {
      const int tx = x + i, ty = y + j;
      if (dotBm->isWhite(i, j) || tx < 0 || ty < 0 || tx >= bm24.width() || ty >= bm24.height()) continue;
      paintAt(bm24.scanLine(ty) + 3 * tx, colour);
    }
  return true;
}

void TpolyClip::FillWithDots(TDIBSection& bm24, const r_fancyStyle::TFillData& fd) {
  // the program's random sequence seeded with 1: the same dots on every draw
  setRandSeed(1);
  const double dotSize = std::max(1.0, pxd(fd.dotsize));
  const double s = fd.dotsizerandomness * 2 / 100;
  const double p = fd.dotspacerandomness / 100;
  const int spacing = std::max(3, px(fd.dotspacing));
  const TColor colour = fd.dotcolour;
  int rowNo = 0;
  for (int y = scope.top; y < scope.bottom; y += spacing, ++rowNo) {
    const int shift = (!fd.squarespacing && rowNo % 2 != 0) ? static_cast<int>(std::lrint(spacing / 2.0)) : 0;
    for (int x = scope.left + shift; x < scope.right; x += spacing) {
      const double r1 = uniform(), r2 = uniform();
      const int dx = x + static_cast<int>(std::lrint((r1 - 0.5) * p * spacing)) + box_.left;
      const int dy = y + static_cast<int>(std::lrint((r2 - 0.5) * p * spacing)) + box_.top;
      bool square = true;
      if (fd.polygonDots > 0) {
        const double size = s > 0 ? dotSize + (uniform() - 0.5) * s * dotSize : dotSize;
        bool collapsed = false;
        polygonDot(bm24, dx, dy, size / 2, fd.polygonDots, colour, collapsed);
        square = collapsed;
      }
      if (!square) continue;
      const int sideLen = static_cast<int>(std::lrint(s > 0 ? dotSize + (uniform() - 0.5) * s * dotSize : dotSize));
      for (int j = 0; j < sideLen; ++j)
        for (int i = 0; i < sideLen; ++i) {
          const int tx = dx + i, ty = dy + j;
          if (tx < 0 || ty < 0 || tx >= bm24.width() || ty >= bm24.height() || !insideAt(tx, ty)) continue;
          paintAt(bm24.scanLine(ty) + 3 * tx, colour);
        }
    }
  }
}
