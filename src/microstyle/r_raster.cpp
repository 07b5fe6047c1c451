/*
 * Draws and fades into 24-bit bitmaps, with 1-bit masks, 8-bit level maps, lines, regions and
 * polygons choosing the pixels and the strength. Shapes become pixel runs in evenOddSpans or
 * single pixels in walkLine, and each pixel is then written or mixed toward a colour. Handlers see
 * the current pixel through the object's pending fields: a loop fills them, calls the handler and
 * uses what it left there. One object therefore serves one loop at a time, and a handler must not
 * start another on it. Pixels are stored blue, green, red, while the parameters come as red,
 * green, blue.
 */
#include "microstyle/r_raster.h"

#include "geometry/r_base_obtypes.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "topology/r_Geom_region.h"
#include "topology/r_Geom_step.h"
#include "topology/r_Geom_triangle.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

namespace {

// A factor past 0..1 (a percentage or opacity above 100 or below 0) would put the channel
// outside 0..255, and a byte taking it would wrap to an unrelated shade (white faded toward
// black by 150 % would come out mid-grey): the channel stops at 0 or 255 instead.
inline uint8_t toward(uint8_t c, uint8_t t, double f) {
  // Moves c toward t by the fraction f and rounds: 200 toward 100 at 0.25 gives 175. At 0 the
  // channel stays, at 1 it becomes t.
  const long v = std::lrint(c + (static_cast<double>(t) - c) * f);
  return static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
}

inline bool inside(const TDIBSection& bm, int x, int y) {
  return x >= 0 && y >= 0 && x < bm.width() && y < bm.height();
}

inline bool sameSize(const TDIBSection& a, int w, int h) { return a.width() == w && a.height() == h; }

}  // namespace

// ---------------------------------------------------------------- Tbitmap8

Tbitmap8::Tbitmap8() = default;
Tbitmap8::Tbitmap8(int width, int height) { setSize(width, height); }
Tbitmap8::~Tbitmap8() = default;
Tbitmap8::Tbitmap8(Tbitmap8&&) noexcept = default;
Tbitmap8& Tbitmap8::operator=(Tbitmap8&&) noexcept = default;

// Also clears the map to level 0, even when the size stays the same. Negative sizes count as 0,
// which leaves a map without pixels.
void Tbitmap8::setSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Rows start rowL_ bytes apart, which need not equal the width, so a row must be reached through
  // scanLine rather than by multiplying with the width.
  rowL_ = rowLFor(width_);
  bytes_.assign(static_cast<size_t>(rowL_) * height_, 0);
}

void Tbitmap8::fill(uint8_t value) { std::fill(bytes_.begin(), bytes_.end(), value); }

void Tbitmap8::strokeLines(const TpolyPoints& lines, const TPen& pen) {
  if (lines.empty()) return;
  // only the strokes' own box, widened by the pen, is handed over
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Tpoints& line : lines)
    for (const TPoint& p : line)
      box = TRect{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
  const int grow = pen.width + 2;
  // The pen reaches past its points, and right and bottom are exclusive, hence the extra 1: a pen
  // 4 wide widens the box by 6 pixels on each side.
  const TRect area{box.left - grow, box.top - grow, box.right + grow + 1, box.bottom + grow + 1};
  paint([&](TCanvas& cv) {
    cv.pen = pen;
    for (const Tpoints& line : lines)
      if (line.size() >= 2) cv.polyline(line.data(), static_cast<int>(line.size()));
  }, &area);
}

// Lends the level map a canvas: the levels are copied into a 24-bit picture as greys, `draw` works
// on that, and the result is read back. Limiting this to `area` saves copying the whole map twice
// for a small stroke.
void Tbitmap8::paint(const std::function<void(TCanvas&)>& draw, const TRect* area) {
  if (width_ <= 0 || height_ <= 0) return;
  TRect r{0, 0, width_, height_};
  if (area)
    r = TRect{std::max(0, area->left), std::max(0, area->top), std::min(width_, area->right),
              std::min(height_, area->bottom)};
  if (r.isEmpty()) return;
  // The picture is kept for the next call. Old content outside the area does no harm, because it
  // is neither drawn on nor read back.
  if (!picture_) picture_ = std::make_unique<TDIBSection>();
  if (picture_->width() != width_ || picture_->height() != height_) picture_->setSize(width_, height_);
  TDIBSection& picture = *picture_;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* d = picture.scanLine(y);
    const uint8_t* s = scanLine(y);
    for (int x = r.left; x < r.right; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
  }
  TCanvas& cv = picture.canvas();
  // Keeps the drawing inside the part that was loaded and will be read back; the clip is lifted
  // afterwards, since the canvas is used again.
  cv.intersectClipRect(r.left, r.top, r.right, r.bottom);
  draw(cv);
  cv.selectClipRect(nullptr);
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* s = picture.scanLine(y);
    uint8_t* d = scanLine(y);
    // The level is read from the red channel, so a pen's red part decides it: white writes 255 and
    // pure blue writes 0.
    for (int x = r.left; x < r.right; ++x) d[x] = s[3 * x + 2];
  }
}

// The level replaces what was there and is not added to it. By the even-odd rule, parts that the
// ring covers twice stay unfilled.
void Tbitmap8::fillPolygon(const Tpoints& ring, uint8_t level) {
  std::vector<TpixelSpan> spans;
  evenOddSpans(ring, TiList{static_cast<int32_t>(ring.size())}, TRect{0, 0, width_, height_}, spans);
  for (const TpixelSpan& s : spans) std::memset(scanLine(s.y) + s.x0, level, s.x1 - s.x0);
}

// ---------------------------------------------------------------- spans

void evenOddSpans(const Tpoints& a, const TiList& polys, const TRect& box, std::vector<TpixelSpan>& spans) {
  spans.clear();
  // The old spans are already cleared, so each early return leaves the caller an empty list, not
  // that of the previous polygon.
  if (box.isEmpty() || a.empty()) return;
  struct Edge {
    double x0, y0, x1, y1;
  };
  std::vector<Edge> edges;
  auto addRing = [&](size_t from, size_t count) {
    if (count < 2) return;
    for (size_t i = 0; i < count; ++i) {
      const TPoint& p = a[from + i];
      // The modulo joins the last point to the first, so a ring may be given open or closed; a
      // repeated first point only makes an edge of no height, which is dropped.
      const TPoint& q = a[from + (i + 1) % count];
      // Level edges cross no scan line, and their height of 0 would be divided by below.
      if (p.y != q.y) edges.push_back({double(p.x), double(p.y), double(q.x), double(q.y)});
    }
  };
  // With no count or a single one, all the points form one ring and the count itself is not read.
  if (polys.size() < 2) {
    addRing(0, a.size());
  } else {
    size_t at = 0;
    for (int32_t n : polys) {
      // A negative count, or one that runs past the points, ends the reading; the rings before it
      // are still filled.
      if (n < 0 || at + n > a.size()) break;
      addRing(at, static_cast<size_t>(n));
      at += n;
    }
  }
  if (edges.empty()) return;
  double ymin = edges[0].y0, ymax = ymin;
  for (const Edge& e : edges) {
    ymin = std::min({ymin, e.y0, e.y1});
    ymax = std::max({ymax, e.y0, e.y1});
  }
  const int y0 = std::max<int>(box.top, static_cast<int>(std::floor(ymin)));
  const int y1 = std::min<int>(box.bottom, static_cast<int>(std::ceil(ymax)) + 1);
  std::vector<double> xs;
  for (int y = y0; y < y1; ++y) {
    // Rows are tested at the height of their pixel centres. The points have whole coordinates, so
    // this line never runs exactly through a vertex.
    const double cy = y + 0.5;
    xs.clear();
    for (const Edge& e : edges) {
      const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      // The lower end belongs to the edge and the upper end does not, so two edges that share a
      // vertex are not both counted at it.
      if (cy < lo || cy >= hi) continue;
      xs.push_back(e.x0 + (e.x1 - e.x0) * (cy - e.y0) / (e.y1 - e.y0));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings are taken in pairs, which leaves holes and double overlaps empty. Crossings
    // at 10 and 20 give ceil(9.5) = 10 and ceil(19.5) = 20, so pixels 10 to 19 are filled and a
    // neighbour that starts at 20 does not overlap.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // pixels whose centres lie between the two crossings
      const int l = std::max<int>(box.left, static_cast<int>(std::ceil(xs[i] - 0.5)));
      const int r = std::min<int>(box.right, static_cast<int>(std::ceil(xs[i + 1] - 0.5)));
      if (l < r) spans.push_back({y, l, r});
    }
  }
}

// ---------------------------------------------------------------- TBitOps

TBitOps::TBitOps() = default;
TBitOps::~TBitOps() = default;

// two unit variables that nothing sets or reads; a bitmap manager set here would be freed when
// the program ends
std::unique_ptr<TObject> bitman;
void* ecwH = nullptr;

void TBitOps::blendAt(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, double f) {
  p[0] = toward(p[0], b, f);
  p[1] = toward(p[1], g, f);
  p[2] = toward(p[2], r, f);
}

bool TBitOps::getPixel(const TDIBSection& bm24, int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const {
  return getPixel(bm24, nullptr, 0, x, y, r, g, b);
}

// pt0 is the start of row 0 with rowL bytes between rows, which spares a scanLine call for each
// pixel; with a null pt0 the bitmap is asked and rowL is not used. Outside the bitmap the colour
// is black and the result false.
bool TBitOps::getPixel(const TDIBSection& bm24, const uint8_t* pt0, int rowL, int x, int y, uint8_t& r, uint8_t& g,
                       uint8_t& b) const {
  if (!inside(bm24, x, y)) {
    r = g = b = 0;
    return false;
  }
  const uint8_t* p = (pt0 ? pt0 + static_cast<size_t>(y) * rowL : bm24.scanLine(y)) + 3 * x;
  b = p[0];
  g = p[1];
  r = p[2];
  return true;
}

// Does not check the position: x and y must lie inside the mask.
void TBitOps::getPixel(TbitmapMono& mono, int x, int y, bool& isWhite) const {
  const uint8_t* row = mono.getRow(y);
  // The leftmost pixel is the highest bit of its byte: x 10 is in byte 1, shifted down by 5.
  isWhite = (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void TBitOps::getPixel(const TbitmapMono&, const uint8_t* pt0, int rowL, int x, int y, bool& isWhite) const {
  isWhite = (pt0[static_cast<size_t>(y) * rowL + (x >> 3)] >> (7 - (x & 7))) & 1;
}

void TBitOps::setPixel(TDIBSection& bm24, int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
  setPixel(bm24, nullptr, 0, x, y, r, g, b);
}

// colourPt must point to three bytes in the bitmap's own order: blue, green, red.
void TBitOps::setPixel(TDIBSection& bm24, int x, int y, const uint8_t* colourPt) const {
  if (!inside(bm24, x, y)) return;
  std::memcpy(bm24.scanLine(y) + 3 * x, colourPt, 3);
}

void TBitOps::setPixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g,
                       uint8_t b) const {
  if (!inside(bm24, x, y)) return;
  uint8_t* p = (pt0 ? pt0 + static_cast<size_t>(y) * rowL : bm24.scanLine(y)) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

void TBitOps::setPixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, TColor colour) const {
  setPixel(bm24, pt0, rowL, x, y, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Through the mask's own pixel write: once its canvas is in use the mask is held in its
// picture, and bits written beside it would be lost; that write also drops points outside,
// where a raw bit write would land in another row or past the memory.
void TBitOps::setPixel(TbitmapMono& mono, int x, int y, bool white) const { mono.setPixel(x, y, white); }

void TBitOps::setPixel(TbitmapMono&, uint8_t* pt0, int rowL, int x, int y, bool white) const {
  uint8_t& byte = pt0[static_cast<size_t>(y) * rowL + (x >> 3)];
  // The same bit order as in reading: x 10 gives 0x80 >> 2 = 0x20 in byte 1. Nothing checks the
  // position here, so the caller must keep it inside the mask.
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  byte = white ? (byte | bit) : (byte & ~bit);
}

// Counts up to max and returns the new level; a level already at or above max stays as it is.
// Outside the map the result is 0, which the caller cannot tell from a real level of 0.
uint8_t TBitOps::incrementPixel(Tbitmap8& bm8, int x, int y, uint8_t max) const {
  if (x < 0 || y < 0 || x >= bm8.width() || y >= bm8.height()) return 0;
  uint8_t& v = bm8.scanLine(y)[x];
  if (v < max) ++v;
  return v;
}

uint8_t TBitOps::decrementPixel(Tbitmap8& bm8, int x, int y, uint8_t min) const {
  if (x < 0 || y < 0 || x >= bm8.width() || y >= bm8.height()) return 0;
  uint8_t& v = bm8.scanLine(y)[x];
  if (v > min) --v;
  return v;
}

void TBitOps::fill8bit(Tbitmap8& bm8, uint8_t b) const {
  for (int y = 0; y < bm8.height(); ++y) std::memset(bm8.scanLine(y), b, bm8.width());
}

void TBitOps::getPixelD(const TDIBSection& bm24, double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) const {
  getPixelD(bm24, nullptr, 0, x, y, r, g, b);
}

void TBitOps::getPixelD(const TDIBSection& bm24, const uint8_t* pt0, int rowL, double x, double y, uint8_t& r,
                        uint8_t& g, uint8_t& b) const {
  // positions below zero take the pixels of the floor, so the weights stay in 0..1; positions
  // far past the bitmap are held where an integer can take them (they read white all the same)
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  // At -2 both columns or rows of the sample lie outside, so a far negative position still finds
  // no pixel after the clamp.
  const int ix = static_cast<int>(std::clamp(fx0, -2.0, 1e9)), iy = static_cast<int>(std::clamp(fy0, -2.0, 1e9));
  const double fx = x - fx0, fy = y - fy0;
  // The share of each of the four neighbours. At x 10.25 and y 5 pixel 10 gets 0.75, pixel 11 gets
  // 0.25 and the row below 0; a whole position returns the pixel itself.
  const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const int dx[4] = {0, 1, 0, 1}, dy[4] = {0, 0, 1, 1};
  double sw = 0, sr = 0, sg = 0, sb = 0;
  for (int k = 0; k < 4; ++k) {
    uint8_t pr, pg, pb;
    // Neighbours outside are left out and the sums divided by the weight that remains, so edges do
    // not darken. At x -0.25 and y 0 only pixel 0 counts, with 0.75, and dividing by 0.75 gives
    // back its own colour.
    if (!getPixel(bm24, pt0, rowL, ix + dx[k], iy + dy[k], pr, pg, pb)) continue;
    sw += w[k];
    sr += w[k] * pr;
    sg += w[k] * pg;
    sb += w[k] * pb;
  }
  // With no weight inside the bitmap the answer is white, unlike getPixel, which gives black.
  if (sw <= 0) {
    r = g = b = 255;
    return;
  }
  r = static_cast<uint8_t>(std::min<long>(255, std::lrint(sr / sw)));
  g = static_cast<uint8_t>(std::min<long>(255, std::lrint(sg / sw)));
  b = static_cast<uint8_t>(std::min<long>(255, std::lrint(sb / sw)));
}

void TBitOps::fadePixel(TDIBSection& bm24, int x, int y, uint8_t r, uint8_t g, uint8_t b, double percent) {
  fadePixel(bm24, nullptr, 0, x, y, r, g, b, percent);
}

// Writes without testing the position, so callers must first check that the pixel lies inside, as
// the line methods do. The old colour goes into the pending fields, where the handler can read it.
void TBitOps::fadePixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g, uint8_t b,
                        double percent) {
  uint8_t* p = (pt0 ? pt0 + static_cast<size_t>(y) * rowL : bm24.scanLine(y)) + 3 * x;
  pendingB = p[0];
  pendingG = p[1];
  pendingR = p[2];
  const double f = percent / 100;
  pendingU = f;
  if (onCheckPixel) {
    onCheckPixel(this);
    // The handler stops the pixel by setting pendingU to 0 or less. Otherwise the strength remains
    // the given percentage, while changed pending colours become the starting point of the fade.
    if (pendingU <= 0) return;
  }
  p[0] = toward(pendingB, b, f);
  p[1] = toward(pendingG, g, f);
  p[2] = toward(pendingR, r, f);
}

// Fades the pixels whose mask bit is set; a mask of another size changes nothing.
void TBitOps::fadePixels(TDIBSection& bm24, TbitmapMono& mono, TColor colour, double percent) const {
  if (!sameSize(bm24, mono.width(), mono.height())) return;
  const double f = percent / 100;
  for (int y = 0; y < bm24.height(); ++y) {
    const uint8_t* bits = mono.getRow(y);
    uint8_t* row = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x)
      if ((bits[x >> 3] >> (7 - (x & 7))) & 1)
        blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), f);
  }
}

void TBitOps::fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, TColor colour, int max, double maxpercent) const {
  // a strength scale of no size (max 0 or less) would divide by it: nothing is faded
  if (!sameSize(bm24, bm8.width(), bm8.height()) || max <= 0) return;
  for (int y = 0; y < bm24.height(); ++y) {
    const uint8_t* s = bm8.scanLine(y);
    uint8_t* row = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x) {
      int m = s[x];
      if (m == 0) continue;
      m = std::min(m, max);
      // The strength rises in proportion to the level up to max: with max 100 and maxpercent 80,
      // level 50 fades by 0.4, and level 200 is first cut to 100 and fades by 0.8.
      const double f = static_cast<double>(m) / max * maxpercent / 100;
      blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), f);
    }
  }
}

// The simple two-sided form, in which both ramps start at strength 0 beside the neutral level.
void TBitOps::fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, int zero, int min, TColor mincolour,
                         double minpercent, int max, TColor maxcolour, double maxpercent) const {
  fadePixels(bm24, bm8, zero, min, mincolour, 0, minpercent, max, maxcolour, 0, maxpercent);
}

void TBitOps::fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, int zero, int min, TColor mincolour,
                         double zerominpercent, double minpercent, int max, TColor maxcolour, double zeromaxpercent,
                         double maxpercent) const {
  if (!sameSize(bm24, bm8.width(), bm8.height())) return;
  for (int y = 0; y < bm24.height(); ++y) {
    const uint8_t* s = bm8.scanLine(y);
    uint8_t* row = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x) {
      int m = s[x];
      // Tested before the clamp, because the clamp could move a neutral pixel to a limit and so
      // colour it.
      if (m == zero) continue;
      m = std::clamp(m, std::min(min, max), std::max(min, max));
      double f;
      TColor target;
      // a side whose limit is the neutral value has no ramp to divide along: its pixels stay
      if (m > zero) {
        if (max == zero) continue;
        // Runs from zeromaxpercent beside the neutral level to maxpercent at max. With zero 128,
        // max 228 and percentages 10 and 90, level 178 is halfway and gives 0.1 + 0.4 = 0.5.
        f = zeromaxpercent / 100 + static_cast<double>(m - zero) / (max - zero) * (maxpercent - zeromaxpercent) / 100;
        target = maxcolour;
      } else {
        if (min == zero) continue;
        f = zerominpercent / 100 + static_cast<double>(zero - m) / (zero - min) * (minpercent - zerominpercent) / 100;
        target = mincolour;
      }
      // toward only limits the channel to a byte; a strength above 1 would still carry the colour
      // past its target, so it is held here.
      f = std::clamp(f, 0.0, 1.0);
      blendAt(row + 3 * x, GetRValue(target), GetGValue(target), GetBValue(target), f);
    }
  }
}

// The level map acts as opacity for the second picture: 255 replaces the pixel, 0 leaves it and 51
// mixes in one fifth.
void TBitOps::fadePixels(TDIBSection& bm24, const TDIBSection& bm24B, const Tbitmap8& bm8) const {
  // the second picture must match as well: a smaller one would be read past its rows
  if (!sameSize(bm24, bm8.width(), bm8.height()) || !sameSize(bm24B, bm24.width(), bm24.height())) return;
  for (int y = 0; y < bm24.height(); ++y) {
    const uint8_t* s = bm8.scanLine(y);
    const uint8_t* t = bm24B.scanLine(y);
    uint8_t* row = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x)
      if (s[x]) blendAt(row + 3 * x, t[3 * x + 2], t[3 * x + 1], t[3 * x], s[x] / 255.0);
  }
}

void TBitOps::adjustColours(TDIBSection& bm24, bool makeGrey, double percent) const {
  // A percent of 100 or more keeps the colours, 70 moves them 0.3 of the way to white and 0 makes
  // the bitmap white.
  const double f = 1 - percent / 100;
  for (int y = 0; y < bm24.height(); ++y) {
    uint8_t* p = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x, p += 3) {
      // The grey is the plain mean of the three channels, so 30, 60 and 90 become 60. It is made
      // before the fade, which then works on the grey.
      if (makeGrey) p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      if (percent < 100) blendAt(p, 255, 255, 255, f);
    }
  }
}

// The handler onSetPixel chooses black or white from the pending colour; without one the mask
// keeps its size and content.
void TBitOps::colourToMono(const TDIBSection& bm24, TbitmapMono& mono) {
  if (!onSetPixel) return;
  mono.setSize(bm24.width(), bm24.height());
  for (int y = 0; y < bm24.height(); ++y) {
    const uint8_t* p = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x, p += 3) {
      pendingB = p[0];
      pendingG = p[1];
      pendingR = p[2];
      // Set for each pixel, so a handler that says nothing gives black and not the answer of the
      // pixel before.
      pendingWhite = false;
      onSetPixel(this);
      mono.setPixel(x, y, pendingWhite);
    }
  }
}

// Offers each pixel to onCheckPixel and writes back whatever the pending colours then hold;
// without a handler the bitmap stays as it was.
void TBitOps::processBitmap(TDIBSection& bm24) {
  for (int y = 0; y < bm24.height(); ++y) {
    uint8_t* p = bm24.scanLine(y);
    for (int x = 0; x < bm24.width(); ++x, p += 3) {
      pendingx = x;
      pendingy = y;
      pendingB = p[0];
      pendingG = p[1];
      pendingR = p[2];
      if (onCheckPixel) onCheckPixel(this);
      p[0] = pendingB;
      p[1] = pendingG;
      p[2] = pendingR;
    }
  }
}

void TBitOps::merge(TDIBSection& bm24, const TDIBSection& topbm, TColor transparentColour) const {
  // only where both bitmaps have pixels: a smaller top bitmap leaves the rest of bm24 as it
  // was rather than copying bytes from past its rows
  const int w = std::min(bm24.width(), topbm.width()), h = std::min(bm24.height(), topbm.height());
  const uint8_t tb = GetBValue(transparentColour), tg = GetGValue(transparentColour), tr = GetRValue(transparentColour);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = topbm.scanLine(y);
    uint8_t* d = bm24.scanLine(y);
    for (int x = 0; x < w; ++x)
      if (s[3 * x] != tb || s[3 * x + 1] != tg || s[3 * x + 2] != tr) std::memcpy(d + 3 * x, s + 3 * x, 3);
  }
}

void TBitOps::blend(TDIBSection& base24, const TDIBSection& top24, const TRect& box, int opacity) const {
  // A box that reaches beyond the right or bottom edge of either bitmap cancels the whole blend,
  // whereas one that starts left of or above 0 is only cut.
  if (box.right > base24.width() || box.right > top24.width() || box.bottom > base24.height() ||
      box.bottom > top24.height())
    return;
  const double f = opacity / 100.0;
  const int w = std::min(base24.width(), top24.width()), h = std::min(base24.height(), top24.height());
  // Right and bottom belong to the box. The test above also lets a box end at the size itself: in
  // bitmaps 100 high a bottom of 100 is accepted, and the last row blended is 99.
  for (int y = std::max(0, box.top); y <= std::min(box.bottom, h - 1); ++y) {
    uint8_t* d = base24.scanLine(y);
    const uint8_t* s = top24.scanLine(y);
    for (int x = std::max(0, box.left); x <= std::min(box.right, w - 1); ++x)
      blendAt(d + 3 * x, s[3 * x + 2], s[3 * x + 1], s[3 * x], f);
  }
}

// ---------------------------------------------------------------- lines

namespace {

// the pixels of one segment from (x1, y1) up to, not including, (x2, y2), with the fraction
// of the way along the stepping coordinate
template <class F> void stepSegment(int x1, int y1, int x2, int y2, F&& visit) {
  const long dx = static_cast<long>(x2) - x1, dy = static_cast<long>(y2) - y1;
  // Steps along the longer axis, so neighbouring pixels touch and the line has no gaps. Two equal
  // points visit nothing, which also avoids a division by 0.
  if (std::labs(dx) < std::labs(dy)) {
    const int s = dy > 0 ? 1 : -1;
    for (long y = y1; y != y2; y += s)
      visit(static_cast<int>(std::lrint(x1 + static_cast<double>(dx) * (y - y1) / dy)), static_cast<int>(y),
            static_cast<double>(y - y1) / dy);
  } else if (dx != 0) {
    // From (0, 0) to (4, 2) this visits x 0 to 3 with y 0, 0, 1, 2, since lrint by default rounds
    // halves to the even number. The end point is left to the caller.
    const int s = dx > 0 ? 1 : -1;
    for (long x = x1; x != x2; x += s)
      visit(static_cast<int>(x), static_cast<int>(std::lrint(y1 + static_cast<double>(dy) * (x - x1) / dx)),
            static_cast<double>(x - x1) / dx);
  }
}

}  // namespace

// An opacity of 100 writes straight through pt0, which must not be null, and calls no handler;
// other values go through fadePixel and so through onCheckPixel.
void TBitOps::DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, int x1, int y1, int x2, int y2, uint8_t r,
                       uint8_t g, uint8_t b, int opacity) {
  auto put = [&](int x, int y) {
    if (!inside(bm24, x, y)) return;
    if (opacity == 100) {
      uint8_t* p = pt0 + static_cast<size_t>(y) * rowL + 3 * x;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    } else {
      fadePixel(bm24, pt0, rowL, x, y, r, g, b, opacity);
    }
  };
  stepSegment(x1, y1, x2, y2, [&](int x, int y, double) { put(x, y); });
  // stepSegment stops before the end, so the last pixel is added here; it is also what draws a
  // line from a point to itself.
  put(x2, y2);
}

void TBitOps::DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, int x1, int y1, int x2, int y2, TColor colour,
                       int opacity) {
  DrawLine(bm24, pt0, rowL, x1, y1, x2, y2, GetRValue(colour), GetGValue(colour), GetBValue(colour), opacity);
}

void TBitOps::DrawLine(TDIBSection& bm24, const Tpoints& a, TColor colour) {
  if (bm24.empty()) return;
  DrawLine(bm24, bm24.scanLine(0), bm24.stride(), a, colour);
}

// Visits the pixels of a polyline with a position u from 0 to 1. A joint is visited once, as the
// start of the next segment, so a fade is not doubled there.
template <class F> void TBitOps::walkLine(const Tpoints& a, F&& visit) const {
  const size_t n = a.size();
  if (n == 0) return;
  if (n == 1) {
    visit(a[0].x, a[0].y, 1.0);
    return;
  }
  // Each segment takes an equal share of u, whatever its length: with three points the middle one
  // is at 0.5 even when the first leg is much longer.
  const double last = static_cast<double>(n - 1);
  for (size_t i = 0; i + 1 < n; ++i)
    stepSegment(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y,
                [&](int x, int y, double t) { visit(x, y, (static_cast<double>(i) + t) / last); });
  visit(a[n - 1].x, a[n - 1].y, 1.0);
}

void TBitOps::DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, const Tpoints& a, TColor colour) {
  walkLine(a, [&](int x, int y, double u) {
    if (!inside(bm24, x, y)) return;
    // Set again for each pixel, because the handler may change the colour for the one it is asked
    // about.
    pendingR = GetRValue(colour);
    pendingG = GetGValue(colour);
    pendingB = GetBValue(colour);
    if (onCheckPixel) {
      pendingx = x;
      pendingy = y;
      pendingU = u;
      pendingOK = true;
      onCheckPixel(this);
      // The handler can leave gaps, for a dashed line for example, by clearing pendingOK.
      if (!pendingOK) return;
    }
    uint8_t* p = pt0 + static_cast<size_t>(y) * rowL + 3 * x;
    p[0] = pendingB;
    p[1] = pendingG;
    p[2] = pendingR;
  });
}

// Draws nothing itself: it walks the line and leaves each pixel inside the bitmap to onSetPixel.
void TBitOps::tintLine(TDIBSection& bm, const Tpoints& a) {
  walkLine(a, [&](int x, int y, double u) {
    if (!inside(bm, x, y)) return;
    pendingx = x;
    pendingy = y;
    pendingU = u;
    if (onSetPixel) onSetPixel(this);
  });
}

void TBitOps::tintLine(TDIBSection& bm, const Tpoints& a, uint8_t r, uint8_t g, uint8_t b, double startP,
                       double endP, double freq) {
  pbm = &bm;
  newR = r;
  newG = g;
  newB = b;
  startPercent = startP;
  endPercent = endP;
  frequency = freq;
  // The handler and pbm stay set after the call, so a caller that needs its own onSetPixel has to
  // assign it again afterwards.
  onSetPixel = [this](TObject* sender) { doFadePixel(sender); };
  tintLine(bm, a);
}

void TBitOps::doFadePixel(TObject*) {
  if (!pbm) return;
  // Below 1 the line becomes a scatter: a pixel is faded only when its random number is under the
  // frequency. At exactly 1 no number is drawn.
  if (frequency != 1) {
    if (!(programRandom() < frequency)) return;
  }
  // The strength runs along the line: from 20 to 80 percent the middle, at u 0.5, is faded by 50.
  const double percent =
      endPercent == startPercent ? startPercent : startPercent + (endPercent - startPercent) * pendingU;
  // fadePixel puts its strength into pendingU, which here holds the position along the line, so it
  // is saved and put back.
  const double keepU = pendingU;
  fadePixel(*pbm, pendingx, pendingy, newR, newG, newB, percent);
  pendingU = keepU;
}

// ---------------------------------------------------------------- area fills

void TBitOps::FillRgn(TDIBSection& bm24, const Tregion* rg, TColor colour, int opacity) {
  if (!rg || bm24.empty()) return;
  const double f = opacity / 100.0;
  // Right and bottom are exclusive. The rectangles are filled one by one, so a pixel covered by
  // two of them would be faded twice.
  for (const TRect& r : rg->rects) {
    const int y0 = std::max(0, r.top), y1 = std::min(r.bottom, bm24.height());
    const int x0 = std::max(0, r.left), x1 = std::min(r.right, bm24.width());
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = bm24.scanLine(y);
      for (int x = x0; x < x1; ++x) blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), f);
    }
  }
}

void TBitOps::FillRgn(TbitmapMono& mono, const Tregion* rg, bool white) {
  if (!rg) return;
  for (const TRect& r : rg->rects) {
    const int y0 = std::max(0, r.top), y1 = std::min(r.bottom, mono.height());
    const int x0 = std::max(0, r.left), x1 = std::min(r.right, mono.width());
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mono.setPixel(x, y, white);
  }
}

void TBitOps::FillRect(TDIBSection& bm24, const TRect& box, TColor colour, int opacity, const TNotifyEvent& onPixel) {
  // A bitmap lower than 10 rows is left untouched.
  if (bm24.height() < 10) return;
  const int y0 = std::max(0, box.top), y1 = std::min(box.bottom, bm24.height());
  const int x0 = std::max(0, box.left), x1 = std::min(box.right, bm24.width());
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = bm24.scanLine(y);
    for (int x = x0; x < x1; ++x) {
      if (!onPixel) {
        blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), opacity / 100.0);
        continue;
      }
      pendingx = x;
      pendingy = y;
      // Opacity and colour are set again for each pixel, so a change by the handler lasts for that
      // pixel only. An opacity of 0 or less skips the pixel, and one above 100 counts as 100.
      pendingOpacity = opacity;
      pendingR = GetRValue(colour);
      pendingG = GetGValue(colour);
      pendingB = GetBValue(colour);
      onPixel(this);
      if (pendingOpacity > 0) blendAt(row + 3 * x, pendingR, pendingG, pendingB, std::min(1.0, pendingOpacity / 100.0));
    }
  }
}

void TBitOps::doFillMask(TDIBSection& bm24, TbitmapMono& mono, const TRect* bounds, TColor colour, int opacity,
                         int fillMode, const TNotifyEvent& onPixel) {
  // Right and bottom are inclusive here, unlike in FillRect, so the whole bitmap ends at width - 1
  // and height - 1.
  TRect box = bounds ? *bounds : TRect{0, 0, bm24.width() - 1, bm24.height() - 1};
  box.left = std::max(0, box.left);
  box.top = std::max(0, box.top);
  box.right = std::min(box.right, bm24.width() - 1);
  box.bottom = std::min(box.bottom, bm24.height() - 1);
  if (box.left > box.right || box.top > box.bottom) return;
  for (int y = box.top; y <= box.bottom; ++y) {
    // Pixels beyond the mask are not filled in any mode, also when the mask is inverted.
    if (y >= mono.height()) break;
    const uint8_t* bits = mono.getRow(y);
    uint8_t* row = bm24.scanLine(y);
    for (int x = box.left; x <= box.right && x < mono.width(); ++x) {
      bool on = (bits[x >> 3] >> (7 - (x & 7))) & 1;
      // Mode 10 fills where the mask is clear. Mode 11 does so only on each fourth diagonal, where
      // x + y is 0, 4, 8 and so on.
      if (fillMode == 10) on = !on;
      else if (fillMode == 11) on = !on && (x + y) % 4 == 0;
      if (!on) continue;
      if (!onPixel) {
        blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), opacity / 100.0);
        continue;
      }
      pendingx = x;
      pendingy = y;
      pendingOpacity = opacity;
      onPixel(this);
      if (pendingOpacity > 0) blendAt(row + 3 * x, pendingR, pendingG, pendingB, std::min(1.0, pendingOpacity / 100.0));
    }
  }
}

void TBitOps::polygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity,
                      int edgewidth, TColor edgecolour, int edgeopacity, TbitmapMono* monoMask) {
  if (bm24.empty() || a.empty()) return;
  // A solid fill without a mask needs no mixing, so the canvas draws it; the spans below serve
  // translucent or masked fills.
  if (opacity == 100 && !monoMask) {
    TCanvas& cv = bm24.canvas();
    cv.brush.color = colour;
    cv.brush.style = TBrushStyle::bsSolid;
    Tos::polygon(cv, a, polys);
    return;
  }
  std::vector<TpixelSpan> spans;
  evenOddSpans(a, polys, TRect{0, 0, bm24.width(), bm24.height()}, spans);
  if (spans.empty()) return;
  // the edge band: the outline stroked 2 × edgewidth wide, of which only the inner half
  // lies on the fill
  Tbitmap8 edge;
  if (edgewidth > 0) {
    edge.setSize(bm24.width(), bm24.height());
    TpolyPoints rings;
    size_t at = 0;
    // The same reading of the counts as in evenOddSpans, so that the edge follows the rings that
    // were filled.
    const TiList counts = polys.size() < 2 ? TiList{static_cast<int32_t>(a.size())} : polys;
    for (int32_t n : counts) {
      if (n <= 0 || at + n > a.size()) break;
      Tpoints ring(a.begin() + at, a.begin() + at + n);
      // strokeLines draws open lines, so the first point is repeated to give the last side its
      // edge as well.
      ring.push_back(ring.front());
      rings.push_back(std::move(ring));
      at += n;
    }
    TPen pen;
    // White, because the level is read back from the red channel: pixels under the stroke become
    // non-zero.
    pen.color = clWhite;
    pen.width = 2 * edgewidth;
    pen.endCap = TPenEnd::round;
    edge.strokeLines(rings, pen);
  }
  const double f = opacity / 100.0, ef = edgeopacity / 100.0;
  for (const TpixelSpan& s : spans) {
    uint8_t* row = bm24.scanLine(s.y);
    const uint8_t* bits = monoMask && s.y < monoMask->height() ? monoMask->getRow(s.y) : nullptr;
    // Rows below the mask count as unset and stay untouched, as do columns to the right of it.
    if (monoMask && !bits) continue;
    for (int x = s.x0; x < s.x1; ++x) {
      if (bits && (x >= monoMask->width() || !((bits[x >> 3] >> (7 - (x & 7))) & 1))) continue;
      // An edge pixel takes the edge colour instead of the fill, not on top of it, so the two
      // opacities do not add up.
      if (edgewidth > 0 && edge.at(x, s.y))
        blendAt(row + 3 * x, GetRValue(edgecolour), GetGValue(edgecolour), GetBValue(edgecolour), ef);
      else
        blendAt(row + 3 * x, GetRValue(colour), GetGValue(colour), GetBValue(colour), f);
    }
  }
}

// Leaves colour and opacity of each inner pixel to the handler; the given colour and opacity are
// only what it starts from. Without a handler nothing is drawn.
void TBitOps::patternPolygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity,
                             const TNotifyEvent& onNeedPixel) {
  if (!onNeedPixel) return;
  std::vector<TpixelSpan> spans;
  evenOddSpans(a, polys, TRect{0, 0, bm24.width(), bm24.height()}, spans);
  for (const TpixelSpan& s : spans) {
    uint8_t* row = bm24.scanLine(s.y);
    for (int x = s.x0; x < s.x1; ++x) {
      pendingx = x;
      pendingy = s.y;
      pendingOpacity = opacity;
      pendingR = GetRValue(colour);
      pendingG = GetGValue(colour);
      pendingB = GetBValue(colour);
      onNeedPixel(this);
      if (pendingOpacity > 0) blendAt(row + 3 * x, pendingR, pendingG, pendingB, std::min(1.0, pendingOpacity / 100.0));
    }
  }
}

void TBitOps::doNeedPixel2(TObject*) {
  // The second modulo keeps k in 0..9 for negative sums too: -3 becomes 7.
  const int k = ((pendingx + pendingy) % 10 + 10) % 10;
  // Makes diagonal stripes that repeat every 10 pixels: sums ending in 0 and 2 are yellow, and
  // those ending in 1 keep the given colour. The others keep the opacity they came with, which is
  // 0 from highLightObject, so the map shows through.
  if (k == 0 || k == 2) {
    pendingR = 255;
    pendingG = 255;
    pendingB = 0;
    pendingOpacity = 100;
  } else if (k == 1) {
    pendingOpacity = 100;
  }
}

void TBitOps::highLightObject(TDIBSection& bm24, int obType, const Tpoints& a, const TiList& polys, bool selected) {
  TCanvas& cv = bm24.canvas();
  cv.pen.color = clRed;
  cv.pen.width = 4;
  cv.pen.style = TPenStyle::psSolid;
  cv.pen.dashes.clear();
  auto outline = [&](TColor c, int w, bool draw) {
    cv.pen.color = c;
    cv.pen.width = w;
    if (draw) Tos::polyline(cv, a, polys);
  };
  switch (obType) {
    case obPoint:
    case obText: {
      if (a.empty()) break;
      cv.brush.style = TBrushStyle::bsClear;
      cv.ellipse(a[0].x - 12, a[0].y - 12, a[0].x + 12, a[0].y + 12);
      cv.pen.color = RGB(255, 255, 0);
      // The yellow inner ring marks an object that is not selected; a selected one shows red
      // alone.
      if (!selected) cv.ellipse(a[0].x - 10, a[0].y - 10, a[0].x + 10, a[0].y + 10);
      break;
    }
    case obLine:
      outline(clRed, 4, true);
      // Narrower than the red line beneath, so about 1 pixel of red stays visible on each side; a
      // selected object keeps the full red line.
      outline(RGB(255, 255, 0), 2, !selected);
      break;
    case obPolygon:
      // The stripes come before the outline, which then covers their ends. A selected polygon has
      // red between its yellow stripes; for others the middle stripe is yellow as well.
      patternPolygon(bm24, a, polys, selected ? clRed : RGB(255, 255, 0), 0,
                     [this](TObject* s) { doNeedPixel2(s); });
      outline(clRed, 4, true);
      outline(RGB(255, 255, 0), 2, !selected);
      break;
    default:
      return;
  }
  // The pen belongs to the bitmap's canvas and outlives this call, so later drawing starts from
  // black and width 1.
  cv.pen.color = clBlack;
  cv.pen.width = 1;
}
