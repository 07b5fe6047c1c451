// 1-bit masks with direct bit access and a canvas that draws black (0) and white (1); the
// tint of a picture under a mask; a 24-bit picture with a transparent colour that draws
// itself stretched and interpolated into a target buffer, with per-pixel hooks.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TCanvas;
class TDIBSection;
class TMemoryStream;

struct TRGBQuad {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// The bits lie as in a 1-bit BMP: rows bottom-up, rowL bytes each, the most significant bit
// the leftmost pixel, a set bit white. The canvas paints a black-and-white picture of the
// mask (the platform's painter has no 1-bit target); once the canvas is in use that picture
// holds the mask, and the bits are brought up to date whenever they are read as memory.
// There are no device handles: the bits stand for the bitmap, the picture's canvas for the
// device context, and a pen is a value of that canvas, so nothing is made or deleted.
class TbitmapMono : public TObject {
public:
  TbitmapMono();
  ~TbitmapMono() override;
  const char* className() const override { return "TbitmapMono"; }
  const char* unitName() const override { return "r_BitBase"; }
  TbitmapMono(const TbitmapMono&) = delete;
  TbitmapMono& operator=(const TbitmapMono&) = delete;

  TBitmapFileHeader fh;
  TBitmapInfoHeader bi;
  int32_t fwidth = 0, fheight = 0;
  int32_t rowL = 0;                 // bytes per row, a multiple of 4
  int32_t fImageSize = 0;
  TRGBQuad colours[2];              // entry 0 black, entry 1 white

  int32_t width() const { return fwidth; }
  int32_t height() const { return fheight; }
  // stores the size; rebuilt (all black) only when both sides are positive
  void setSize(int32_t width, int32_t height);
  void setWidth(int32_t w) { setSize(w, fheight); }
  void setHeight(int32_t h) { setSize(fwidth, h); }
  void setwidth(int32_t w) { setWidth(w); }
  // the size becomes 0 × 0 and the bits go
  void clear();
  // the canvas: black pens and brushes draw 0 bits, white ones 1 bits
  TCanvas& getBMdc();
  TCanvas& dc() { return getBMdc(); }

  void fillBlack();
  void fillWhite();
  void blackPen();
  void whitePen();
  void blackBrush();
  void whiteBrush();
  void solidPen(int width, TColor colour);

  bool inRange(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < fwidth && row < fheight; }
  // Positions outside read black and are not written: a size with a side of 0 keeps the bits
  // of the last rebuild, so a position past the stored size would land in another row or
  // past the memory.
  bool isWhite(int32_t col, int32_t row) const;
  void setPixel(int32_t col, int32_t row, bool white);
  void invert(int32_t col, int32_t row);
  // the address of a row's bits (0 at the top), brought up to date with the canvas. Public:
  // with the canvas standing in for the device context, the bits are only current once packed
  // from it, so the drawers that read rows as memory read them here rather than from fpt.
  const uint8_t* getRow(int32_t row);
  // the start of the bits (the bottom row), every row brought up to date; none without rows
  const uint8_t* fpt();

  void Draw(TCanvas& target, int x, int y);
  // the 62 header bytes (headers and the two colour entries), then the rows bottom-up
  void savetofile(const std::string& filename);
  // the same at position 0 of a stream sized to it; the stream is rewound
  void saveToMem(TMemoryStream& stream);
  // whether there are bits to save (a size of at least one pixel each way)
  bool hasBits() const { return fImageSize > 0; }
  // cleared, then the mask the data holds; data shorter than its headers say, or not a mask,
  // leaves it empty (0 × 0, no bits) and allocates nothing
  void LoadFromMem(TMemoryStream& stream);
  void loadFromfile(const std::string& filename);

private:
  void rebuild();
  void freshTools();                // the canvas's pen and brush as on a new one: black pen, white brush
  void pack();                      // the canvas picture into the bits
  void loadBytes(const uint8_t* data, int64_t size);
  std::vector<uint8_t> bits_;
  std::unique_ptr<TDIBSection> picture_;   // the canvas's picture, while the canvas is in use
};

// Tints or greys a picture under the white and the black parts of a mask.
class Tmask : public TObject {
public:
  Tmask() { clear(); }
  const char* className() const override { return "Tmask"; }
  const char* unitName() const override { return "r_BitBase"; }
  TrawBitmap24* bm = nullptr;       // not owned
  TbitmapMono* mono = nullptr;      // not owned
  bool whiteGrey = false;
  int whiteTint = 0;
  Tbgr whiteColour = whiteBgr;
  bool blackGrey = false;
  int blackTint = 0;
  Tbgr blackColour = whiteBgr;
  void clear();
  // the mask laid on the picture at (x, y)
  void apply(int32_t x, int32_t y);
  void apply() { apply(0, 0); }
};

struct TrectD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Bounds of a depth buffer's cells for drawers that test pixels against it: per row and per
// block of eight columns, a depth that no cell of the block reads more than (a cell not set
// reads as unset). A drawer that stores only nearer depths than a cell held leaves them bounds
// still, only looser; one that may store a farther depth needs them worked out again.
struct TdepthBounds {
  static constexpr int32_t blockShift = 3;
  const double* cells = nullptr;   // the cells they were worked out from
  const uint8_t* set = nullptr;    // and beside each whether it is set
  double unset = 0;
  int32_t cols = 0, rows = 0, blocks = 0;
  std::vector<double> top;         // rows × blocks
  void build(const double* cells, const uint8_t* set, int32_t cols, int32_t rows, double unset);
  // The bound of the block holding the cell (col, row), inside the buffer, worked out afresh
  // from its cells: a drawer that stores into a cell and settles it keeps the bounds as tight
  // as build left them, whatever depth it stored.
  void settle(int32_t col, int32_t row) {
    const int32_t b = col >> blockShift, first = b << blockShift, end = std::min(first + (1 << blockShift), cols);
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(cols);
    double bound = -std::numeric_limits<double>::infinity();
#if defined(__SSE2__)
    if (end - first == 8) {
      bound = blockBound(cells + at + first, set + at + first, unset);
      top[static_cast<size_t>(row) * static_cast<size_t>(blocks) + static_cast<size_t>(b)] = bound;
      return;
    }
#endif
    for (int32_t c = first; c < end; ++c) {
      // a cell that reads as no number is never drawn over, so it needs no room in the bound
      const double v = set[at + static_cast<size_t>(c)] ? cells[at + static_cast<size_t>(c)] : unset;
      if (v > bound) bound = v;
    }
    top[static_cast<size_t>(row) * static_cast<size_t>(blocks) + static_cast<size_t>(b)] = bound;
  }
#if defined(__SSE2__)
  // the bound of a whole block of eight cells, as the loop of settle takes it: the cells not
  // set read as unset, and a cell that is no number leaves the bound as it was (max_pd keeps
  // its second operand then, and where the two are equal)
  static double blockBound(const double* c, const uint8_t* s, double unset) {
    const __m128i unsetBytes = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128());
    const __m128i w16 = _mm_unpacklo_epi8(unsetBytes, unsetBytes);
    const __m128i w32lo = _mm_unpacklo_epi16(w16, w16), w32hi = _mm_unpackhi_epi16(w16, w16);
    const __m128d u = _mm_set1_pd(unset);
    // the two cells from p, those not set read as unset
    auto pair = [u](__m128i notSetMask, const double* p) {
      const __m128d notSet = _mm_castsi128_pd(notSetMask);
      return _mm_or_pd(_mm_and_pd(notSet, u), _mm_andnot_pd(notSet, _mm_loadu_pd(p)));
    };
    __m128d m = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    m = _mm_max_pd(pair(_mm_unpacklo_epi32(w32lo, w32lo), c), m);
    m = _mm_max_pd(pair(_mm_unpackhi_epi32(w32lo, w32lo), c + 2), m);
    m = _mm_max_pd(pair(_mm_unpacklo_epi32(w32hi, w32hi), c + 4), m);
    m = _mm_max_pd(pair(_mm_unpackhi_epi32(w32hi, w32hi), c + 6), m);
    // neither lane is a NaN: the larger of the two
    return std::max(_mm_cvtsd_f64(m), _mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
  }
#endif
  // settle after the cell (col, row), inside the buffer, went from depth `before` to `after`
  // (a cell not set reads as unset): the bound stays where another cell holds it and the new
  // depth does not pass it, as settle(col, row) would leave it while the bounds are tight
  void settle(int32_t col, int32_t row, double before, double after) {
    const double bound = top[static_cast<size_t>(row) * static_cast<size_t>(blocks) + static_cast<size_t>(col >> blockShift)];
    if (before < bound && after <= bound) return;
    settle(col, row);
  }
  // true when no cell of the row from column first to last (both inside the buffer) can read
  // more than d
  bool hidden(int32_t row, int32_t first, int32_t last, double d) const {
    const double* t = top.data() + static_cast<size_t>(row) * static_cast<size_t>(blocks);
    for (int32_t b = first >> blockShift, e = last >> blockShift; b <= e; ++b)
      if (t[b] > d) return false;
    return true;
  }
};

class TtransparentBm24 : public TrawBitmap24 {
public:
  using TpixelEvent = std::function<void(TtransparentBm24* sender)>;
  TtransparentBm24();
  ~TtransparentBm24() override;

  uint8_t tr = 255, tg = 255, tb = 255;   // the transparent colour
  // sets tr, tg, tb from a colour (red in the low byte)
  void transparenColour(TColor value) {
    tr = static_cast<uint8_t>(value & 0xFF);
    tg = static_cast<uint8_t>((value >> 8) & 0xFF);
    tb = static_cast<uint8_t>((value >> 16) & 0xFF);
  }
  TrawBitmap24* bm0 = nullptr;            // the target, not owned
  int fopacity = 100;
  TpixelEvent onValidPixel, onPreValidPixel, onInvalidPixel, onCoord;
  // A depth buffer's cells, row by row, for the drawers that draw a pixel only where it lies
  // nearer than what the buffer holds: a cell not set reads as unset.
  struct TdepthTest {
    const double* cells = nullptr;
    const uint8_t* set = nullptr;
    int32_t cols = 0, rows = 0;
    double unset = 0;
    double distance = 0;   // a pixel is drawn where its cell reads more than this
    // bounds of these cells, when the drawer keeps them: rows they show hidden are passed
    // over whole; used only when they were worked out from these cells at this size
    const TdepthBounds* bounds = nullptr;
  };
  // The depth test stretchDrawDirect runs in place of rules.prePixel: a pixel outside the
  // buffer or not nearer than its cell is passed over, as one that onPreValidPixel marks not
  // OK in stretchDraw, which does not read it. Set only around one drawing: the picture is
  // shared.
  const TdepthTest* depthTest = nullptr;
  bool pendingOK = true;
  int32_t pendingCol = 0, pendingRow = 0;
  int pendingPercent = 0;
  double pendingUx = 0, pendingUy = 0;
  double pendingRowF = 0, pendingColF = 0;
  double pendingU = 0;
  Tbgr pendingC;
  bool flip = false;
  bool blendWithBackground = false;
  bool doNotUpdateTarget = false;
  int darkenPercent = 0;
  double topOffset = 0, bottomOffset = 0;

  TrawBitmap24* targetBitmap() const { return bm0; }
  void setTargetBitmap(TrawBitmap24* target) { bm0 = target; }
  int opacity() const { return fopacity; }
  void setOpacity(int value) { fopacity = value; }
  void setTransparenColour(TColor colour);

  // the source rectangle of this picture drawn into the target box of the target buffer
  void stretchDraw(const TrectD& target, const TRect& source);
  void stretchDraw(const TRect& target, const TRect& source);
  void stretchDraw(int32_t left, int32_t top, double multiply);
  void stretchDraw(const TRect& target);
  void stretchDraw(const TrectD& target) { stretchDraw(target, clientrect()); }

  // one sample of the source at a real position: false when no pixel near it is good;
  // coverage is 25 per good pixel of the four (100 at an exact pixel)
  bool sample(double x, double y, Tbgr& colour, int& coverage);

  // The stretched draw of stretchDraw with the pixel rules of `rules` called straight, in place
  // of the hooks: rules.prePixel (where there is no depthTest), rules.coord, rules.validPixel
  // and rules.invalidPixel, each as its hook is called, with the same pending fields set. The
  // rules also tell what lets pixels be passed over unseen: rules.coordIdle() is true when
  // rules.coord changes nothing at all for this drawing, and rules.quietInvalidUpTo() is the
  // vertical fraction of the box (0 at its top) down to which rules.invalidPixel does nothing.
  // Where both hold and the depth test decides, the pixels of such a row whose sample would
  // find no good pixel are passed over (the opaque spans below tell them), as are pixels the
  // depth test hides. It draws what stretchDraw draws with hooks that call the same rules (and,
  // where there is a depthTest, an onPreValidPixel hook that tests the depth as it says).
  // Defined in r_BitBase_direct.h.
  template <class Rules>
  void stretchDrawDirect(const TrectD& target, const TRect& source, Rules& rules);

  // For each row of the picture the first and last columns from left to right (both
  // inclusive, cut to the picture) that hold a pixel not of the transparent colour; first > last
  // where there is none. Worked out on first use for a column range and kept while the pixel
  // memory, the size and the transparent colour stay: a picture whose pixels are written
  // after it was loaded calls forgetOpaqueSpans. With them, for each row r, the columns c from
  // left short of right where a sample may find a good pixel: one of (c, r), (c + 1, r),
  // (c, r + 1) and (c + 1, r + 1) is not of the transparent colour (mayReach).
  struct TopaqueSpans {
    int32_t left = 0, right = -1;
    uint32_t stamp = 0;
    uint8_t tr = 0, tg = 0, tb = 0;
    std::vector<int32_t> first, last;
    // a bit for each column from left, `words` words a row
    size_t words = 0;
    std::vector<uint64_t> reach;
    // the row r's bits (r inside the picture)
    const uint64_t* reachRow(int32_t r) const { return reach.data() + static_cast<size_t>(r) * words; }
    // whether a sample at column c (left <= c < right) of the row whose bits these are may
    // find a good pixel
    bool mayReach(const uint64_t* row, int32_t c) const {
      const auto i = static_cast<uint32_t>(c - left);
      return (row[i >> 6] >> (i & 63) & 1) != 0;
    }
  };
  const TopaqueSpans& opaqueSpans(int32_t left, int32_t right);
  void forgetOpaqueSpans() {
    spans_.clear();
    forgetBoxSamples();
  }

  // What a direct draw works out for a box of w + 1 columns by h + 1 rows from the source
  // rectangle depends only on the place in the box, so the many trees drawn at one size
  // share it: for each box column its fraction of the box, whole source pixel
  // and the offset from it (once columnsKnown), and row by row the columns that may reach a
  // good pixel and the samples, worked out as the pixels first ask for them, each sample the
  // colour (blue lowest) with the coverage in the top byte, or boxSampleUnknown. Kept as the
  // opaque spans are kept; null when the box is too large to keep. Where shade is not -1 the
  // samples kept hold the colour after the rules' shading of that key (see stretchDrawDirect),
  // in boxes of their own.
  static constexpr uint32_t boxSampleUnknown = 0xFFFFFFFFu;
  static constexpr int32_t boxReachUnknown = std::numeric_limits<int32_t>::min();
  struct TboxSamples {
    // where a row's samples lie in the picture's store: a row holds the columns the drawings
    // asked of it, in a row whose pixels beside the good ones do nothing those its pixels may
    // reach (at least half of a crown's box lies beside it), in others the whole row; at is
    // the index of its first column held (-1: none held yet)
    struct Trow {
      int32_t at = -1, first = 0, last = -1;
    };
    std::vector<Trow> rows;
    // for each row, the first and last box columns whose sample may find a good pixel
    // (first > last: none), or boxReachUnknown first
    std::vector<int32_t> reach;
    bool columnsKnown = false;
    std::vector<double> fraction, offset;
    std::vector<int32_t> pixel;
  };
  TboxSamples* boxSamples(const TRect& source, int32_t w, int32_t h, int32_t shade = -1);
  // the samples of box row r, holding box columns first to last, with the index of the row's
  // column 0 (the row's columns are unknown when it is new); null when the store is full
  uint32_t* boxRow(TboxSamples& box, int32_t r, int32_t first, int32_t last, std::ptrdiff_t& column0) {
    TboxSamples::Trow& row = box.rows[static_cast<size_t>(r)];
    // a row held for fewer columns than now asked is held afresh
    if ((row.at < 0 || first < row.first || last > row.last) && !holdBoxRow(row, first, last)) return nullptr;
    column0 = -static_cast<std::ptrdiff_t>(row.first);
    return boxStore_.data() + row.at;
  }
  bool holdBoxRow(TboxSamples::Trow& row, int32_t first, int32_t last);
  // Each picture (a species in a season) keeps at most some 1 MB of samples and tables
  // (counted in 4-byte words), then starts afresh: a project of many species drawn near the
  // observer holds a few tens of MB of them at most.
  size_t boxSamplesMostHeld = size_t{1} << 18;

private:
  std::vector<TopaqueSpans> spans_;
  struct TboxKey {
    int32_t left, top, right, bottom, w, h, shade;
    bool operator==(const TboxKey&) const = default;
  };
  struct TboxKeyHash {
    size_t operator()(const TboxKey& k) const {
      uint64_t v = 1469598103934665603ull;
      for (int32_t x : {k.left, k.top, k.right, k.bottom, k.w, k.h, k.shade}) v = (v ^ static_cast<uint32_t>(x)) * 1099511628211ull;
      return static_cast<size_t>(v ^ (v >> 32));
    }
  };
  std::unordered_map<TboxKey, TboxSamples, TboxKeyHash> boxSamples_;
  // the boxes found last, by a few bits of their size and source column: a view draws its
  // trees at a few dozen sizes, mostly one after another at the same few, and the map's own
  // look-up (hash and bucket) costs more than the drawing of a tree hidden behind others.
  // The map's entries stay where they are until it is cleared, which clears these too.
  struct TboxRecent {
    TboxKey key{};
    TboxSamples* box = nullptr;
  };
  static constexpr size_t boxRecentCount = 32;
  std::array<TboxRecent, boxRecentCount> boxRecent_{};
  static size_t boxRecentSlot(const TboxKey& k) {
    return static_cast<size_t>(k.w * 5 + k.h * 3 + k.left) & (boxRecentCount - 1);
  }
  // the boxes' rows of samples, one after another, and the words their tables hold
  std::vector<uint32_t> boxStore_;
  size_t boxSamplesHeld_ = 0;
  void forgetBoxSamples() {
    boxRecent_.fill(TboxRecent{});
    boxSamples_.clear();
    boxStore_.clear();
    boxSamplesHeld_ = 0;
  }
  uint32_t boxSamplesStamp_ = 0;
  uint8_t boxSamplesTr_ = 0, boxSamplesTg_ = 0, boxSamplesTb_ = 0;
  // the fraction and source column of each box column of a direct draw
  std::vector<double> columnFraction_;
  std::vector<int32_t> columnPixel_;
  std::vector<double> columnOffset_;
};

namespace transparent_sample {
// a pixel's three bytes (blue lowest) and back
inline uint32_t load(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }
inline Tbgr unpack(uint32_t v) {
  return Tbgr{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
}
// each channel u of a moved toward v of b by f, u + (v − u) × f truncated and kept to a byte
inline uint32_t fade(uint32_t a, uint32_t b, double f) {
#if defined(__SSE2__)
  // the three channels at once in the same double arithmetic
  const __m128i zero = _mm_setzero_si128();
  const __m128i u = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero), zero);
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero), zero);
  const __m128i d = _mm_sub_epi32(v, u);
  const __m128d fv = _mm_set1_pd(f);
  const __m128d lo = _mm_add_pd(_mm_cvtepi32_pd(u), _mm_mul_pd(_mm_cvtepi32_pd(d), fv));
  const __m128d hi = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(u, 0xEE)),
                                _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(d, 0xEE)), fv));
  __m128i r = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
  // saturating packs keep each to 0..255, as a clamp does
  r = _mm_packs_epi32(r, r);
  r = _mm_packus_epi16(r, r);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(r)) & 0xFFFFFFu;
#else
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const int x = static_cast<int>(a >> s & 255), y = static_cast<int>(b >> s & 255);
    out |= static_cast<uint32_t>(std::clamp(static_cast<int>(x + (y - x) * f), 0, 255)) << s;
  }
  return out;
#endif
}
// the six bytes of two pixels side by side from p, the first in the low bits; read as a
// word and a half-word into registers, not gathered in memory and read back whole, which
// stalls the load behind the two smaller stores
inline uint64_t loadPair(const uint8_t* p) {
  uint32_t lo = 0;
  uint16_t hi = 0;
  std::memcpy(&lo, p, 4);
  std::memcpy(&hi, p + 4, 2);
  return uint64_t{lo} | uint64_t{hi} << 32;
}
// The sample of sampleTransparentRows where both rows are there and columns xi and xi + 1
// lie inside the picture, in pixels of three bytes (blue lowest); key is the transparent colour
inline bool sampleInside(const uint8_t* top, const uint8_t* below, uint32_t key, int32_t xi, double dx, double dy,
                         uint32_t& colour, int& coverage) {
  const uint64_t a = loadPair(top + static_cast<size_t>(xi) * 3), b = loadPair(below + static_cast<size_t>(xi) * 3);
  const uint32_t p0 = static_cast<uint32_t>(a) & 0xFFFFFFu, p1 = static_cast<uint32_t>(a >> 24);
  const uint32_t p3 = static_cast<uint32_t>(b) & 0xFFFFFFu, p2 = static_cast<uint32_t>(b >> 24);
  const bool g0 = p0 != key;
  if (dx == 0 && dy == 0) {
    colour = p0;
    coverage = g0 ? 100 : 0;
    return g0;
  }
  const bool g1 = p1 != key, g2 = p2 != key, g3 = p3 != key;
  coverage = 25 * (g0 + g1 + g2 + g3);
  if (coverage == 0) return false;
  uint32_t upper = 0, lower = 0;
  if (g0 || g1) upper = !g0 ? p1 : !g1 ? p0 : fade(p0, p1, dx);
  if (g2 || g3) lower = !g3 ? p2 : !g2 ? p3 : fade(p3, p2, dx);
  colour = !g2 && !g3 ? upper : !g0 && !g1 ? lower : fade(upper, lower, dy);
  return true;
}
}  // namespace transparent_sample

// The bilinear sample of TtransparentBm24::sample at column xi + dx between the rows top and
// below (none: outside the picture) of a picture of that width with transparent colour
// (tr, tg, tb), dy down from top.
inline bool sampleTransparentRows(const uint8_t* top, const uint8_t* below, int32_t width, uint8_t tr, uint8_t tg,
                                  uint8_t tb, int32_t xi, double dx, double dy, Tbgr& colour, int& coverage) {
  using namespace transparent_sample;
  const uint32_t key = uint32_t{tb} | uint32_t{tg} << 8 | uint32_t{tr} << 16;
  // a good pixel lies inside and is not the transparent colour
  auto good = [&](const uint8_t* line, int32_t c, uint32_t& p) {
    if (!line || c < 0 || c >= width) return false;
    p = load(line + c * 3);
    return p != key;
  };
  if (dx == 0 && dy == 0) {
    uint32_t p = 0;
    const bool ok = good(top, xi, p);
    // the pixel read is handed back even where it is the transparent colour
    if (top && xi >= 0 && xi < width) colour = unpack(p);
    coverage = ok ? 100 : 0;
    return ok;
  }
  uint32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
  const bool g0 = good(top, xi, p0), g1 = good(top, xi + 1, p1), g2 = good(below, xi + 1, p2), g3 = good(below, xi, p3);
  coverage = 25 * (g0 + g1 + g2 + g3);
  if (coverage == 0) return false;
  uint32_t upper = 0, lower = 0;
  if (g0 || g1) upper = !g0 ? p1 : !g1 ? p0 : fade(p0, p1, dx);
  if (g2 || g3) lower = !g3 ? p2 : !g2 ? p3 : fade(p3, p2, dx);
  if (!g2 && !g3) colour = unpack(upper);
  else if (!g0 && !g1) colour = unpack(lower);
  else colour = unpack(fade(upper, lower, dy));
  return true;
}

// the row r of pixel rows `stride` bytes apart from `bits` in a picture of width × height;
// none outside it or without pixels
inline const uint8_t* transparentRow(const uint8_t* bits, size_t stride, int32_t width, int32_t height, int32_t r) {
  if (!bits || r < 0 || r >= height || width <= 0) return nullptr;
  return bits + static_cast<size_t>(r) * stride;
}

// The bilinear sample of TtransparentBm24::sample over pixel rows `stride` bytes apart from
// `bits` (none: no pixel is good), for a picture of width × height with transparent colour
// (tr, tg, tb).
inline bool sampleTransparent(const uint8_t* bits, size_t stride, int32_t width, int32_t height, uint8_t tr, uint8_t tg,
                              uint8_t tb, double x, double y, Tbgr& colour, int& coverage) {
  const auto xi = static_cast<int32_t>(std::trunc(x));
  const auto yi = static_cast<int32_t>(std::trunc(y));
  const double dx = x - std::trunc(x), dy = y - std::trunc(y);
  return sampleTransparentRows(transparentRow(bits, stride, width, height, yi),
                               transparentRow(bits, stride, width, height, yi + 1), width, tr, tg, tb, xi, dx, dy,
                               colour, coverage);
}
