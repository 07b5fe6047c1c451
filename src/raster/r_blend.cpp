#include "raster/r_blend.h"

#include "platform/p_canvas.h"
#include "platform/p_clipmask.h"
#include "platform/p_simd.h"
#include "platform/p_smallfill.h"
#include "platform/p_window.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_strokeband.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {
inline bool maskWhite(const uint8_t* p) { return p[0] + p[1] + p[2] >= 384; }

// the part of a box that lies in the raster
TRect inside(const TRect& box, const TDIBSection& r) {
  return clippedTo(box, TRect{0, 0, r.width(), r.height()});
}

// the top left of a raster copied into another, as far as both reach
void copyTopLeft(TDIBSection& into, const TDIBSection& from) {
  int w = std::min(into.width(), from.width());
  for (int y = 0; y < std::min(into.height(), from.height()); ++y)
    std::memcpy(into.scanLine(y), from.scanLine(y), static_cast<size_t>(w) * 3);
}

// A scratch picture at least width × height, its top left width × height filled: it only
// grows, so that polygons of every size reuse it without a new picture (and painter) each;
// what lies beyond the top left is left over from earlier use and is never read.
void growAndFill(TDIBSection& picture, int width, int height, TColor colour) {
  if (picture.width() < width || picture.height() < height)
    picture.setSize(std::max(picture.width(), width), std::max(picture.height(), height));
  if (picture.empty()) return;
  const uint8_t bgr[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                          static_cast<uint8_t>(GetRValue(colour))};
  uint8_t* row0 = picture.scanLine(0);
  for (int x = 0; x < width; ++x) std::memcpy(row0 + x * 3, bgr, 3);
  for (int y = 1; y < height; ++y) std::memcpy(picture.scanLine(y), row0, static_cast<size_t>(width) * 3);
}

// the inside of the polygon drawn white on black
void paintInside(TDIBSection& mask, const Tpoints& points, const TiList& parts) {
  mask.fill(clBlack);
  TCanvas& c = mask.canvas();
  c.pen.color = clWhite;
  c.brush.color = clWhite;
  polygonParts(c, points, parts);
}

// A small box's rows are asked for from memory all at once: a polygon's rows lie far apart in
// the raster, and read one after another each would wait for its own.
void prefetchRuns(const TDIBSection& r, const TclipRuns& runs) {
  if (static_cast<int64_t>(runs.box.width()) * runs.box.height() > 65536) return;
  uint8_t seen = 0;
  for (int y = runs.box.top; y < runs.box.bottom; ++y) {
    const uint8_t* row = r.scanLine(y);
    for (int k = runs.begin(y); k < runs.end(y); k += 2) {
      for (int x = runs.xs[k]; x < runs.xs[k + 1]; x += 21) seen |= row[3 * x];
      seen |= row[3 * runs.xs[k + 1] - 1];
    }
  }
  asm volatile("" : : "r"(seen));
}

// Hands each run of device pixels of the box that lie in the canvas's raster and that its
// clip lets through to the writer, as (row, first column, column past the last). A clip the
// canvas follows is walked run by run; any other is read as the painter's picture of it.
template <class RunWriter>
void eachVisibleRun(TCanvas& canvas, const TRect& box, RunWriter run) {
  TDIBSection& r = canvas.target();
  TRect b = inside(box, r);
  if (b.isEmpty()) return;
  thread_local TclipRuns runs;
  if (!clipRuns(canvas, b, runs)) {
    for (int y = b.top; y < b.bottom; ++y) run(y, b.left, b.right);
    return;
  }
  if (runs.exact) {
    prefetchRuns(r, runs);
    for (int y = b.top; y < b.bottom; ++y)
      for (int k = runs.begin(y); k < runs.end(y); k += 2) run(y, runs.xs[k], runs.xs[k + 1]);
    return;
  }
  std::vector<uint8_t> visible;
  clipMask(canvas, b, visible);
  for (int y = b.top; y < b.bottom; ++y) {
    const uint8_t* vis = visible.data() + static_cast<size_t>(y - b.top) * b.width();
    for (int x = 0; x < b.width();) {
      if (!vis[x]) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < b.width() && vis[x]) ++x;
      run(y, b.left + from, b.left + x);
    }
  }
}

// Writes pixels straight into the canvas's raster, within its clip: for every device pixel
// of the box the writer gets the target pixel and its position.
template <class Writer>
void eachVisiblePixel(TCanvas& canvas, const TRect& box, Writer write) {
  TDIBSection& r = canvas.target();
  eachVisibleRun(canvas, box, [&](int y, int x0, int x1) {
    uint8_t* p = r.scanLine(y) + x0 * 3;
    for (int x = x0; x < x1; ++x, p += 3) write(p, x, y);
  });
}

// One channel t of a texture's pixel moved toward the colour's channel c by the grey gv at
// the opacity: round(t + (c - t) gv / 256 × opacity / 100), halves to even, within 0..255.
// Worked out in whole numbers: the value is a multiple of 1 / 25600, so a half is met only
// exactly, where the same sum in doubles is exact too, and the doubles' error elsewhere
// stays far below the 1 / 25600 between the value and a half.
inline uint8_t textureChannel(int c, int t, int gv, int opacity) {
  if (opacity > 100000 || opacity < -100000)
    return static_cast<uint8_t>(std::clamp(roundEven((c - t) * gv / 256.0 * opacity / 100.0 + t), 0, 255));
  const int64_t n = static_cast<int64_t>(c - t) * gv * opacity + int64_t{25600} * t;
  int64_t q = n >= 0 ? n / 25600 : -((-n + 25599) / 25600);
  const int64_t rest = n - q * 25600;
  if (rest > 12800 || (rest == 12800 && (q & 1))) ++q;
  return static_cast<uint8_t>(std::clamp<int64_t>(q, 0, 255));
}

// The painter's blend of one colour at a weight over every shade of each channel (blue,
// green, red; 256 each), kept from the last call of the same colour and weight.
const uint8_t* colourBlends(TColor colour, int weight) {
  thread_local TColor madeForColour = -1;
  thread_local int madeForWeight = -1;
  thread_local uint8_t blended[3 * 256];
  if (madeForColour != colour || madeForWeight != weight) {
    const int c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 256; ++d) blended[256 * k + d] = paintedBlend(c[k], d, weight);
    madeForColour = colour;
    madeForWeight = weight;
  }
  return blended;
}

// A picture's share (first 256) and the ground's share (next 256) of every shade when the
// painter lays the picture at a weight: a channel is their sum. Kept from the last weight.
const uint8_t* pictureShares(int weight) {
  thread_local int madeFor = -1;
  thread_local uint8_t shares[2 * 256];
  if (madeFor != weight) {
    for (int v = 0; v < 256; ++v) {
      shares[v] = static_cast<uint8_t>(paintedByteMul(v, weight));
      shares[256 + v] = static_cast<uint8_t>(paintedByteMul(v, 255 - paintedByteMul(255, weight)));
    }
    madeFor = weight;
  }
  return shares;
}

// The painter's blend worked out 16 bytes at a time in 16-bit lanes, the same sums as the
// tables above: a byte v times a weight a is paintedByteMul(v, a); a channel is the picture's
// share plus the ground's, wrapped to a byte as the tables' casts wrap it.
inline __m128i lanesByteMul(__m128i v, __m128i a) {
  // v a <= 255 · 255, and t + t / 256 + 128 < 65536: the sums stay in unsigned 16 bits
  const __m128i t = _mm_mullo_epi16(v, a);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}
inline __m128i lanesToBytes(__m128i lo, __m128i hi) {
  const __m128i low = _mm_set1_epi16(0xFF);
  return _mm_packus_epi16(_mm_and_si128(lo, low), _mm_and_si128(hi, low));
}

// One colour at one weight over runs of pixels: the colour's share of each channel, laid out
// for the 48 bytes of 16 pixels, and the ground's weight; a run under 16 bytes goes through
// the table.
struct TcolourLanes {
  __m128i share[6];
  __m128i keep;
  const uint8_t* table;   // colourBlends of the same colour and weight
  TcolourLanes(TColor colour, int weight, const uint8_t* blended) : table(blended) {
    const int c[3] = {paintedByteMul(GetBValue(colour), weight), paintedByteMul(GetGValue(colour), weight),
                      paintedByteMul(GetRValue(colour), weight)};
    alignas(16) uint16_t lanes[48];
    for (int k = 0; k < 48; ++k) lanes[k] = static_cast<uint16_t>(c[k % 3]);
    for (int k = 0; k < 6; ++k) share[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8 * k));
    keep = _mm_set1_epi16(static_cast<int16_t>(255 - paintedByteMul(255, weight)));
  }
  // 16 bytes from q, the first of them channel phase (0 blue, 1 green, 2 red)
  __m128i blended16(const uint8_t* q, int phase) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // 16 k bytes on from a pixel's start, a chunk begins at phase k
    const __m128i lo = _mm_add_epi16(lanesByteMul(_mm_unpacklo_epi8(v, zero), keep), share[2 * phase]);
    const __m128i hi = _mm_add_epi16(lanesByteMul(_mm_unpackhi_epi8(v, zero), keep), share[2 * phase + 1]);
    return lanesToBytes(lo, hi);
  }
  // the pixels [0, n) from p: the last 16 bytes are worked out first from the bytes as they
  // were and stored last, so the chunks before them may run over into them
  void run(uint8_t* p, int n) const {
    const int bytes = 3 * n;
    if (bytes >= 16) {
      const int last = bytes - 16;
      const __m128i tail = blended16(p + last, last % 3);
      for (int i = 0, phase = 0; i < last; i += 16, phase = phase == 2 ? 0 : phase + 1)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), blended16(p + i, phase));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + last), tail);
      return;
    }
    const uint8_t* const b = table;
    for (int i = 0; i < bytes; i += 3) {
      uint8_t* q = p + i;
      const uint8_t v0 = b[q[0]], v1 = b[256 + q[1]], v2 = b[512 + q[2]];
      q[0] = v0;
      q[1] = v1;
      q[2] = v2;
    }
  }
};

// The lanes of one colour at one weight, kept from the last call of the same colour and weight
// (their table, colourBlends, made current each call).
const TcolourLanes& colourLanesOf(TColor colour, int weight) {
  thread_local std::optional<TcolourLanes> kept;
  thread_local TColor keptColour = -1;
  thread_local int keptWeight = -1;
  const uint8_t* const blended = colourBlends(colour, weight);
  if (!kept || keptColour != colour || keptWeight != weight) {
    kept.emplace(colour, weight, blended);
    keptColour = colour;
    keptWeight = weight;
  }
  return *kept;
}

// A picture laid at one weight over runs of pixels: each byte the picture's share of its own
// byte plus the ground's share of the pixel's; a run under 16 bytes goes through the table.
struct TpictureLanes {
  __m128i weight, keep;
  const uint8_t* table;   // pictureShares of the same weight
  TpictureLanes(int w, const uint8_t* shares) : table(shares) {
    weight = _mm_set1_epi16(static_cast<int16_t>(w));
    keep = _mm_set1_epi16(static_cast<int16_t>(255 - paintedByteMul(255, w)));
  }
  __m128i blended16(const uint8_t* q, const uint8_t* s) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i lo = _mm_add_epi16(lanesByteMul(_mm_unpacklo_epi8(u, zero), weight),
                                     lanesByteMul(_mm_unpacklo_epi8(v, zero), keep));
    const __m128i hi = _mm_add_epi16(lanesByteMul(_mm_unpackhi_epi8(u, zero), weight),
                                     lanesByteMul(_mm_unpackhi_epi8(v, zero), keep));
    return lanesToBytes(lo, hi);
  }
  // the pixels [0, n) from p, the picture's from s; the last 16 bytes as in TcolourLanes
  void run(uint8_t* p, const uint8_t* s, int n) const {
    const int bytes = 3 * n;
    if (bytes >= 16) {
      const int last = bytes - 16;
      const __m128i tail = blended16(p + last, s + last);
      for (int i = 0; i < last; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), blended16(p + i, s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + last), tail);
      return;
    }
    const uint8_t* const sh = table;
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(sh[s[i]] + sh[256 + p[i]]);
  }
};

// where edgeBandOf puts the band: its widths, their colours and the rings' point counts
struct EdgeBandOut {
  std::vector<int>& widths;
  std::vector<Tbgr>& colours;
  std::vector<int>& counts;
};

// The edge band's widths 2 half, .. 2 (one width when not graded) and their colours, from the
// edge colour at the boundary to the fill's colour r pixels inside, and the rings' point counts
// as strokeBand takes them (none for a single ring).
void edgeBandOf(int half, bool graded, TColor edgeColour, TColor colour, const Tpoints& points, const TiList& parts,
                const EdgeBandOut& out) {
  std::vector<int>& widths = out.widths;
  std::vector<Tbgr>& colours = out.colours;
  std::vector<int>& counts = out.counts;
  for (int r = half; r >= 1; r = graded ? r - 1 : 0) {
    widths.push_back(2 * r);
    Tbgr f = bgr(edgeColour);
    if (graded) FadeColour(bgr(edgeColour), bgr(colour), static_cast<double>(r - 1) / half * 100, f);
    colours.push_back(f);
  }
  if (parts.size() > 1) {
    size_t k = 0;
    for (int32_t n : parts) {
      if (n < 0 || k + static_cast<size_t>(n) > points.size()) break;
      counts.push_back(n);
      k += static_cast<size_t>(n);
    }
    if (counts.empty()) counts.push_back(0);
  }
}

// a pixel of a raster, or nullptr outside it
inline const uint8_t* pixelAt(const TDIBSection& r, int x, int y) {
  if (x < 0 || y < 0 || x >= r.width() || y >= r.height()) return nullptr;
  return r.scanLine(y) + x * 3;
}
// Whether every pixel the canvas's clip lets through in the part of the box inside the raster
// lies in the fill of the polygon's rings (the first used points, in rings of the part
// counts that fit them, or one ring), as a mask of the polygon is filled; runs is then the
// clip's runs there.
bool clipWithinFill(TCanvas& canvas, const TRect& box, const Tpoints& points, size_t used, const TiList& parts,
                    bool winding, TclipRuns& runs) {
  const TRect b = inside(box, canvas.target());
  if (b.isEmpty() || !clipRuns(canvas, b, runs) || !runs.exact) return false;
  std::vector<int> counts;
  if (parts.size() > 1) {
    size_t k = 0;
    for (int32_t n : parts) {
      if (n < 0 || k + static_cast<size_t>(n) > used) break;
      counts.push_back(n);
      k += static_cast<size_t>(n);
    }
  } else {
    counts.push_back(static_cast<int>(used));
  }
  // a clip made of these very rings needs no scan to show it
  if (clipIsWithinRings(canvas, points.data(), counts.data(), static_cast<int>(counts.size()), winding)) return true;
  thread_local TclipRuns fill;
  fillRuns(points.data(), counts.data(), static_cast<int>(counts.size()), winding, b, fill);
  for (int y = b.top; y < b.bottom; ++y) {
    int f = fill.begin(y);
    const int fe = fill.end(y);
    for (int k = runs.begin(y); k < runs.end(y); k += 2) {
      while (f < fe && fill.xs[f + 1] <= runs.xs[k]) f += 2;
      if (f == fe || fill.xs[f] > runs.xs[k] || fill.xs[f + 1] < runs.xs[k + 1]) return false;
    }
  }
  return true;
}

}  // namespace

Tblend::Tblend()
    : tiny(std::make_unique<TDIBSection>(200, 200)),
      temp(std::make_unique<TDIBSection>()),
      trans(std::make_unique<Ttrans>()),
      tempmask(std::make_unique<TDIBSection>()) {}

Tblend::~Tblend() = default;

uint8_t Tblend::constantAlpha(double percent) {
  // the size of the percent capped, not its signed value: a percent below -100 would give
  // an alpha past 255, which a byte would wrap into a weaker blend
  percent = std::min(std::abs(percent), 100.0);
  return static_cast<uint8_t>(roundEven(percent * 255 / 100));
}

std::vector<std::pair<int, int>> Tblend::strips(int width, int height) const {
  std::vector<std::pair<int, int>> out;
  if (width <= 0 || height <= 0) return out;
  // a target higher than maxsize gets strips one column wide: a strip of no columns would
  // never end the walk
  int step = std::max(1, maxsize / height);
  for (int b = 0; b < width; b += step) out.emplace_back(b, std::min(step, width - b));
  return out;
}

TDIBSection& Tblend::grownTemp(int width, int height) {
  if (temp->width() < width || temp->height() < height)
    temp->setSize(std::max(temp->width(), width), std::max(temp->height(), height));
  return *temp;
}

// ---------------------------------------------------------------- strip-cut transfers

int Tblend::AlphaBlend(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                       int stop, int swidth, int sheight, uint8_t alpha) {
  if (height <= 0 || width <= 0 || swidth <= 0 || sheight <= 0 || source.empty()) return 0;
  int result = 0;
  // any failure makes the answer 0
  try {
    for (auto [b, w] : strips(width, height)) {
      int s0 = static_cast<int>(static_cast<int64_t>(b) * swidth / width);
      int s1 = static_cast<int>(static_cast<int64_t>(b + w) * swidth / width);
      // a source narrower than the strips would give a strip no source column, and the strip
      // would stay unblended: it takes the column it starts in
      if (s1 <= s0) s1 = s0 + 1;
      target.alphaBlend(TRect{left + b, top, left + b + w, top + height}, source,
                        TRect{sleft + s0, stop, sleft + s1, stop + sheight}, alpha);
      result = 1;
    }
  } catch (...) {
    return 0;
  }
  return result;
}

bool Tblend::PercentBlend(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source,
                          int sleft, int stop, int swidth, int sheight, double percent) {
  return AlphaBlend(target, left, top, width, height, source, sleft, stop, swidth, sheight, constantAlpha(percent)) != 0;
}

int Tblend::Blend32(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                    int stop, int swidth, int sheight) {
  return AlphaBlend(target, left, top, width, height, source, sleft, stop, swidth, sheight, 255);
}

bool Tblend::BitBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sourceX,
                    int sourceY, uint32_t rop) {
  // the painter only copies: another raster operation draws nothing and reports failure
  if (rop != SRCCOPY || height <= 0 || width <= 0 || source.empty()) return false;
  target.setHalftone(true);
  for (auto [b, w] : strips(width, height))
    target.stretchDraw(TRect{left + b, top, left + b + w, top + height}, source,
                       TRect{sourceX + b, sourceY, sourceX + b + w, sourceY + height}, false);
  return true;
}

bool Tblend::CopyRect(TCanvas& target, const TDIBSection& source, const TRect& targetBox, int sourceX, int sourceY) {
  return BitBlt(target, targetBox.left, targetBox.top, targetBox.width(), targetBox.height(), source, sourceX, sourceY,
                SRCCOPY);
}

bool Tblend::StretchBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source,
                        int sleft, int stop, int swidth, int sheight, uint32_t rop) {
  return StretchBlt(target, left, top, width, height, source, sleft, stop, swidth, sheight, rop,
                    width < swidth ? HALFTONE : COLORONCOLOR);
}

bool Tblend::StretchBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source,
                        int sleft, int stop, int swidth, int sheight, uint32_t rop, int stretchMode) {
  // the painter only copies: another raster operation draws nothing and reports failure
  if (rop != SRCCOPY || height <= 0 || width <= 0 || swidth <= 0 || sheight <= 0 || source.empty()) return false;
  target.setHalftone(stretchMode == HALFTONE);
  for (auto [b, w] : strips(width, height)) {
    // the source columns of the strip, truncated, so that one strip's last is the next's first
    int s0 = static_cast<int>(static_cast<int64_t>(b) * swidth / width);
    int s1 = static_cast<int>(static_cast<int64_t>(b + w) * swidth / width);
    // a source narrower than the strips would give a strip no source column, and the strip
    // would stay undrawn: it takes the column it starts in
    if (s1 <= s0) s1 = s0 + 1;
    target.stretchDraw(TRect{left + b, top, left + b + w, top + height}, source,
                       TRect{sleft + s0, stop, sleft + s1, stop + sheight}, stretchMode == HALFTONE);
  }
  return true;
}

bool Tblend::MaskBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source,
                     int sourceX, int sourceY, const TDIBSection& mask, int maskX, int maskY, bool whereWhite) {
  if (width <= 0 || height <= 0 || source.empty()) return false;
  // The mask is read as it is drawn, whatever colour its bottom-left pixel has: taking that
  // pixel's colour as the transparent one would turn the whole mask over whenever it is
  // black there (a polygon covering that corner tinted everything but itself).
  // Row by row: a pixel is copied where the clip lets it through, both the mask and the
  // source have a pixel for it, and the mask's is the wanted side
  TDIBSection& r = target.target();
  const TRect b = inside(TRect{left, top, left + width, top + height}, r);
  if (b.isEmpty()) return true;
  std::vector<uint8_t> visible;
  const bool clipped = clipMask(target, b, visible);
  const int toMask = maskX - left, toSource = sourceX - left;
  const int x0 = std::max({b.left, -toMask, -toSource});
  const int x1 = std::min({b.right, mask.width() - toMask, source.width() - toSource});
  for (int y = b.top; y < b.bottom && x0 < x1; ++y) {
    const int my = maskY + y - top, sy = sourceY + y - top;
    if (my < 0 || my >= mask.height() || sy < 0 || sy >= source.height()) continue;
    const uint8_t* m = mask.scanLine(my);
    const uint8_t* s = source.scanLine(sy);
    uint8_t* p = r.scanLine(y);
    const uint8_t* vis = clipped ? visible.data() + static_cast<size_t>(y - b.top) * b.width() : nullptr;
    for (int x = x0; x < x1; ++x) {
      if (vis && !vis[x - b.left]) continue;
      if (maskWhite(m + 3 * (x + toMask)) != whereWhite) continue;
      std::memcpy(p + 3 * x, s + 3 * (x + toSource), 3);
    }
  }
  return true;
}

bool Tblend::PlgBlt(TCanvas& target, const TPoint corners[3], const TDIBSection& source, int sleft, int stop,
                    int swidth, int sheight, const TDIBSection* mask, int maskX, int maskY) {
  if (swidth <= 0 || sheight <= 0 || source.empty()) return false;
  // the affine map that takes the source rectangle's corners to the three points
  XFORM m;
  m.eM11 = static_cast<double>(corners[1].x - corners[0].x) / swidth;
  m.eM12 = static_cast<double>(corners[1].y - corners[0].y) / swidth;
  m.eM21 = static_cast<double>(corners[2].x - corners[0].x) / sheight;
  m.eM22 = static_cast<double>(corners[2].y - corners[0].y) / sheight;
  m.eDx = corners[0].x - sleft * m.eM11 - stop * m.eM21;
  m.eDy = corners[0].y - sleft * m.eM12 - stop * m.eM22;
  const bool masked = mask && !mask->empty();
  // a masked copy puts back the target's pixels where the mask is black: they are kept first,
  // over the device box of the parallelogram under the transform already in force
  const XFORM w = target.worldTransform();
  const XFORM full = combineTransform(m, w);   // source pixels to device pixels: m first, then w
  const double det = full.eM11 * full.eM22 - full.eM12 * full.eM21;
  if (masked && det == 0) return false;
  TRect box;
  TDIBSection kept;
  if (masked) {
    TDIBSection& r = target.target();
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto [sx, sy] : {std::pair<double, double>{double(sleft), double(stop)}, {double(sleft + swidth), double(stop)},
                          {double(sleft), double(stop + sheight)}, {double(sleft + swidth), double(stop + sheight)}}) {
      const double dx = sx * full.eM11 + sy * full.eM21 + full.eDx, dy = sx * full.eM12 + sy * full.eM22 + full.eDy;
      x0 = std::min(x0, dx), y0 = std::min(y0, dy), x1 = std::max(x1, dx), y1 = std::max(y1, dy);
    }
    box = inside(TRect{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                       static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1},
                 r);
    if (box.isEmpty()) return true;
    kept.setSize(box.width(), box.height());
    for (int y = box.top; y < box.bottom; ++y)
      std::memcpy(kept.scanLine(y - box.top), r.scanLine(y) + 3 * box.left, static_cast<size_t>(box.width()) * 3);
  }
  int saved = target.saveDC();
  target.setGraphicsMode(GM_ADVANCED);
  target.modifyWorldTransform(m, MWT_LEFTMULTIPLY);
  TRect r{sleft, stop, sleft + swidth, stop + sheight};
  target.stretchDraw(r, source, r, true);
  TPen pen = target.pen;
  TBrush brush = target.brush;
  TFont font = target.font;
  target.restoreDC(saved);
  target.pen = pen;
  target.brush = brush;
  target.font = font;
  if (masked && !kept.empty()) {
    // each device pixel's centre taken back to the source, and the mask pixel there decides
    TDIBSection& out = target.target();
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        const double dx = x + 0.5 - full.eDx, dy = y + 0.5 - full.eDy;
        const double sx = (dx * full.eM22 - dy * full.eM21) / det, sy = (dy * full.eM11 - dx * full.eM12) / det;
        auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
        const int mx = wrap(maskX + static_cast<int>(std::floor(sx - sleft)), mask->width());
        const int my = wrap(maskY + static_cast<int>(std::floor(sy - stop)), mask->height());
        if (!maskWhite(mask->scanLine(my) + 3 * mx))
          std::memcpy(out.scanLine(y) + 3 * x, kept.scanLine(y - box.top) + 3 * (x - box.left), 3);
      }
  }
  return true;
}

// ---------------------------------------------------------------- whole pictures

bool Tblend::PercentBlend(TCanvas& target, const TDIBSection& source, int x, int y, double percent) {
  return PercentBlend(target, x, y, source.width(), source.height(), source, 0, 0, source.width(), source.height(),
                      percent);
}

bool Tblend::PercentBlend(TCanvas& target, const TDIBSection& source, int x, int y, int width, int height,
                          double percent) {
  return PercentBlend(target, x, y, width, height, source, 0, 0, width, height, percent);
}

bool Tblend::PercentBlend(TCanvas& target, TCanvas& source, int width, int height, double percent) {
  return PercentBlend(target, 0, 0, width, height, source.target(), 0, 0, width, height, percent);
}

bool Tblend::PercentBlend(TCanvas& target, TCanvas& source, const TRect& box, double percent) {
  return PercentBlend(target, box.left, box.top, box.width(), box.height(), source.target(), box.left, box.top,
                      box.width(), box.height(), percent);
}

void Tblend::PercentBlend(TCanvas& target, TCanvas& source, const TRect& box, double percent, const TDIBSection& mask,
                          bool invertMask, bool grayscale, TPoint maskOffset) {
  const TDIBSection& src = source.target();
  uint8_t alpha = percent >= 100 ? 255 : constantAlpha(percent);
  const int bw = std::max(0, box.right - box.left), bh = std::max(0, box.bottom - box.top);
  if (grayscale && bw > 0 && bh > 0) {
    // the source's box turned grey through the grey palette: the nearest grey of each pixel
    const size_t need = static_cast<size_t>(bw) * static_cast<size_t>(bh);
    if (tempGray.size() < need) tempGray.resize(need);
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        const uint8_t* s = pixelAt(src, box.left + x, box.top + y);
        tempGray[static_cast<size_t>(y) * bw + x] = s ? static_cast<uint8_t>((s[0] + s[1] + s[2] + 1) / 3) : 0;
      }
  }
  eachVisiblePixel(target, box, [&](uint8_t* p, int x, int y) {
    const uint8_t* m = pixelAt(mask, maskOffset.x + x - box.left, maskOffset.y + y - box.top);
    if (!m || maskWhite(m) == invertMask) return;
    const uint8_t* s = pixelAt(src, x, y);
    if (!s) return;
    uint8_t c[3] = {s[0], s[1], s[2]};
    if (grayscale) {
      const int gx = x - box.left, gy = y - box.top;
      if (gx < 0 || gy < 0 || gx >= bw || gy >= bh) return;
      c[0] = c[1] = c[2] = tempGray[static_cast<size_t>(gy) * bw + gx];
    }
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((c[k] * alpha + p[k] * (255 - alpha) + 127) / 255);
  });
}

void Tblend::PercentBlend(TCanvas& target, int width, int height, double percent,
                          const std::function<void(TCanvas& copy)>& onDraw) {
  if (width <= 0 || height <= 0 || !onDraw) return;
  TDIBSection copy(width, height);
  copyTopLeft(copy, target.target());
  // pending messages run before the handler draws and after the copy is shown
  Application.processMessages();
  onDraw(copy.canvas());
  PercentBlend(target, 0, 0, width, height, copy, 0, 0, width, height, percent);
  Application.processMessages();
}

// ---------------------------------------------------------------- tints

void Tblend::Tint(TCanvas& canvas, TRect box, TColor colour, int percent) { tintBox(canvas, box, colour, percent); }

void Tblend::tintBox(TCanvas& canvas, TRect box, TColor colour, int percent) {
  if (box.left > box.right) std::swap(box.left, box.right);
  if (box.top > box.bottom) std::swap(box.top, box.bottom);
  if (box.right - box.left < 1 || box.bottom - box.top < 1) return;
  if (colour < 0) {
    // greys lightened by percent, the right column and bottom row included
    uint8_t lightened[256];
    for (int g = 0; g < 256; ++g)
      lightened[g] = static_cast<uint8_t>(g < 255 ? std::min(255, g + roundEven(percent * (255 - g) / 100.0)) : 255);
    eachVisiblePixel(canvas, TRect{box.left, box.top, box.right + 1, box.bottom + 1}, [&](uint8_t* p, int, int) {
      p[0] = p[1] = p[2] = lightened[(p[0] + p[1] + p[2]) / 3];
    });
    return;
  }
  int w = box.right - box.left, h = box.bottom - box.top;
  if (customBM && w <= customBM->width() && h <= customBM->height() && drawsPlainDevicePixels(canvas)) {
    // the picture's top left laid unstretched: each channel is the picture's share plus the
    // ground's, each rounded as the painter rounds it, looked up
    const int weight = paintedOpacityWeight(constantAlpha(percent));
    const TpictureLanes lanes(weight, pictureShares(weight));
    const TDIBSection& source = *customBM;
    TDIBSection& r = canvas.target();
    eachVisibleRun(canvas, box, [&](int y, int x0, int x1) {
      lanes.run(r.scanLine(y) + 3 * x0, source.scanLine(y - box.top) + 3 * (x0 - box.left), x1 - x0);
    });
  } else if (customBM) {
    PercentBlend(canvas, box.left, box.top, w, h, *customBM, 0, 0, w, h, percent);
  } else if (drawsPlainDevicePixels(canvas)) {
    // one colour at one strength: each channel's answer depends only on its old value, so the
    // painter's blend of a solid picture is looked up per channel and written through the clip
    const int weight = paintedOpacityWeight(constantAlpha(percent));
    const TcolourLanes& lanes = colourLanesOf(colour, weight);
    TDIBSection& r = canvas.target();
    eachVisibleRun(canvas, box, [&](int y, int x0, int x1) { lanes.run(r.scanLine(y) + 3 * x0, x1 - x0); });
  } else {
    tiny->fill(colour);
    PercentBlend(canvas, box.left, box.top, w, h, *tiny, 0, 0, tiny->width(), tiny->height(), percent);
  }
}

void Tblend::Tint(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask,
                  bool invertMask) {
  Tint(canvas, box, colour, percent, mask, invertMask, TPoint{box.left, box.top});
}

namespace {

// One row's pixels [x0, x1) tinted: through the table of a colour's blend, as the sum of a
// picture's share and the ground's, or flat; where the mask (when masked) is on the wanted
// side. Everything in arguments and locals: a byte written may alias what a pointer reaches.
template <bool masked>
void blendRow(uint8_t* row, int x0, int x1, const uint8_t* m, int toMask, bool wantWhite, const uint8_t* blended,
              const uint8_t* shares, const uint8_t* source, int left, const uint8_t* flat) {
  if (blended) {
    for (int x = x0; x < x1; ++x) {
      if (masked && maskWhite(m + 3 * (x + toMask)) != wantWhite) continue;
      uint8_t* p = row + 3 * x;
      const uint8_t v0 = blended[p[0]], v1 = blended[256 + p[1]], v2 = blended[512 + p[2]];
      p[0] = v0;
      p[1] = v1;
      p[2] = v2;
    }
  } else if (shares) {
    for (int x = x0; x < x1; ++x) {
      if (masked && maskWhite(m + 3 * (x + toMask)) != wantWhite) continue;
      uint8_t* p = row + 3 * x;
      const uint8_t* s = source + 3 * (x - left);
      const uint8_t v0 = static_cast<uint8_t>(shares[s[0]] + shares[256 + p[0]]);
      const uint8_t v1 = static_cast<uint8_t>(shares[s[1]] + shares[256 + p[1]]);
      const uint8_t v2 = static_cast<uint8_t>(shares[s[2]] + shares[256 + p[2]]);
      p[0] = v0;
      p[1] = v1;
      p[2] = v2;
    }
  } else {
    const uint8_t f0 = flat[0], f1 = flat[1], f2 = flat[2];
    for (int x = x0; x < x1; ++x) {
      if (masked && maskWhite(m + 3 * (x + toMask)) != wantWhite) continue;
      uint8_t* p = row + 3 * x;
      p[0] = f0;
      p[1] = f1;
      p[2] = f2;
    }
  }
}

}  // namespace

bool Tblend::tintsPerPixel(TDIBSection& scratch, const TRect& box, TColor colour, int percent) {
  return colour >= 0 && (percent == 100 || (drawsPlainDevicePixels(scratch.canvas()) &&
                                            (!customBM || (box.width() <= customBM->width() &&
                                                           box.height() <= customBM->height()))));
}

void Tblend::tintPixels(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask,
                        bool invertMask, TPoint maskOffset, const TclipRuns* runs) {
  const int weight = paintedOpacityWeight(constantAlpha(percent));
  const uint8_t* blended = percent == 100 || customBM ? nullptr : colourBlends(colour, weight);
  const uint8_t* shares = percent != 100 && customBM ? pictureShares(weight) : nullptr;
  const uint8_t flat[3] = {static_cast<uint8_t>(GetBValue(colour)), static_cast<uint8_t>(GetGValue(colour)),
                           static_cast<uint8_t>(GetRValue(colour))};
  TDIBSection& r = canvas.target();
  const TDIBSection* own = customBM;
  const TcolourLanes colourLanes(colour, weight, blended);
  const TpictureLanes pictureLanes(weight, shares);
  const int toMaskX = maskOffset.x - box.left, toMaskY = maskOffset.y - box.top;
  auto run = [&, wantWhite = invertMask](int y, int x0, int x1) {
    const uint8_t* m = nullptr;
    if (mask) {
      const int my = y + toMaskY;
      if (my < 0 || my >= mask->height()) return;
      x0 = std::max(x0, -toMaskX);
      x1 = std::min(x1, mask->width() - toMaskX);
      m = mask->scanLine(my);
    }
    uint8_t* const row = r.scanLine(y);
    const uint8_t* const source = shares ? own->scanLine(y - box.top) : nullptr;
    if (m) blendRow<true>(row, x0, x1, m, toMaskX, wantWhite, blended, shares, source, box.left, flat);
    else if (x1 <= x0) return;
    else if (blended) colourLanes.run(row + 3 * x0, x1 - x0);
    else if (shares) pictureLanes.run(row + 3 * x0, source + 3 * (x0 - box.left), x1 - x0);
    else blendRow<false>(row, x0, x1, nullptr, 0, false, blended, shares, source, box.left, flat);
  };
  if (!runs) {
    eachVisibleRun(canvas, box, run);
    return;
  }
  prefetchRuns(r, *runs);
  for (int y = runs->box.top; y < runs->box.bottom; ++y)
    for (int k = runs->begin(y); k < runs->end(y); k += 2) run(y, runs->xs[k], runs->xs[k + 1]);
}

void Tblend::Tint(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask,
                  bool invertMask, TPoint maskOffset) {
  if (!mask) {
    tintBox(canvas, box, colour, percent);
    return;
  }
  if (box.isEmpty()) return;
  int w = box.width(), h = box.height();
  TDIBSection& t = grownTemp(w, h);
  // Where the tint of the scratch copy below is worked out per pixel from the pixel alone (a
  // flat fill, or a table of the painter's blend), it is applied straight to the pixels the
  // copy would reach: in the raster, through the clip, on the wanted side of the mask.
  if (tintsPerPixel(t, box, colour, percent)) {
    tintPixels(canvas, box, colour, percent, mask, invertMask, maskOffset, nullptr);
    return;
  }
  if (percent == 100) {
    TCanvas& tc = t.canvas();
    tc.brush.color = colour;
    tc.brush.style = TBrushStyle::bsSolid;
    tc.fillRect(TRect{0, 0, w, h});
  } else {
    // the canvas's pixels under the box, as far as it has them
    const TDIBSection& src = canvas.target();
    const int x0 = std::max(0, -box.left), x1 = std::min(w, src.width() - box.left);
    for (int y = std::max(0, -box.top); y < std::min(h, src.height() - box.top) && x0 < x1; ++y)
      std::memcpy(t.scanLine(y) + x0 * 3, src.scanLine(box.top + y) + (box.left + x0) * 3,
                  static_cast<size_t>(x1 - x0) * 3);
    tintBox(t.canvas(), TRect{0, 0, w, h}, colour, percent);
  }
  MaskBlt(canvas, box.left, box.top, w, h, t, 0, 0, *mask, maskOffset.x, maskOffset.y, invertMask);
}

void Tblend::Tint(TCanvas& canvas, int width, int height, TColor colour, int percent, const TDIBSection& mask,
                  bool invertMask) {
  Tint(canvas, TRect{0, 0, width, height}, colour, percent, &mask, !invertMask, TPoint{0, 0});
}

void Tblend::Tint(TCanvas& canvas, const TRect& box, const Tpoints& points, const TiList& parts, TColor colour,
                  int percent) {
  Tint(canvas, box, points, parts, colour, colour, 0, false, percent);
}

void Tblend::Tint(TCanvas& canvas, const TRect& box, const Tpoints& points, const TiList& parts, TColor colour,
                  TColor edgeColour, int edgeWidth, bool graded, int percent) {
  if (points.size() <= 3) return;
  // the points that the part counts reach. No counts make one ring of all points, as everywhere
  // else that points and parts are drawn: the translucent polygon of the services object hands
  // its parts on as given, and a one-ring polygon passed without counts would otherwise show
  // its outline with no fill at all.
  size_t used = 0;
  for (int32_t n : parts) {
    if (n < 0 || used + static_cast<size_t>(n) > points.size()) break;
    used += static_cast<size_t>(n);
  }
  if (parts.empty()) used = points.size();
  if (used == 0) return;
  TRect b = clippedTo(pointsBox(points.data(), used), box);
  if (b.isEmpty()) return;
  try {
    int half = edgeWidth / 2;
    const bool banded = !(colour == edgeColour || half < 1);
    const int tintPercent = banded && percent == 100 ? 101 : percent;
    // When the canvas's clip lets through only pixels of the polygon's fill, the mask lets
    // through every one of them: the tint goes straight through the clip's runs, and neither
    // the mask nor the outline drawn round it is needed.
    thread_local TclipRuns within;
    TDIBSection& scratch = grownTemp(b.width(), b.height());
    // the band's picture below covers the box
    const bool perPixel = banded ? colour >= 0 && (tintPercent == 100 || drawsPlainDevicePixels(scratch.canvas()))
                                 : tintsPerPixel(scratch, b, colour, percent);
    const bool winding = !tempmask->empty() && tempmask->canvas().polyFillMode() == WINDING;
    const bool direct = perPixel && clipWithinFill(canvas, b, points, used, parts, winding, within);
    if (!direct) {
      // the polygon's footprint over its own box, black on white: a mask of the whole canvas
      // would be cleared for every polygon, however small
      growAndFill(*tempmask, b.width(), b.height(), clWhite);
      if (tempmask->empty()) return;
      TCanvas& mc = tempmask->canvas();
      mc.pen = TPen{};
      mc.pen.color = clBlack;
      mc.brush = TBrush{};
      mc.brush.color = clBlack;
      Tpoints shifted(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(used));
      for (TPoint& q : shifted) {
        q.x -= b.left;
        q.y -= b.top;
      }
      polygonParts(mc, shifted, parts);
    }

    if (!banded) {
      if (direct) tintPixels(canvas, b, colour, percent, nullptr, false, TPoint{0, 0}, &within);
      else Tint(canvas, b, colour, percent, tempmask.get(), false, TPoint{0, 0});
      return;
    }
    if (direct && !bandsByStrokes()) {
      tintBanded(canvas, b, points, parts, {colour, edgeColour, half, graded, tintPercent}, within);
      return;
    }
    if (!polybm) polybm = std::make_unique<TDIBSection>();
    growAndFill(*polybm, b.width(), b.height(), colour);
    if (!bandsByStrokes()) {
      // the band, each width written where it leaves its colour
      std::vector<int> widths, counts;
      std::vector<Tbgr> colours;
      edgeBandOf(half, graded, edgeColour, colour, points, parts, {widths, colours, counts});
      std::vector<uint8_t> band;
      strokeBand(points.data(), points.size(), counts, widths, b, band);
      // the width and colours in locals (a byte written may alias them); eight pixels of no
      // band at a time, as most of the box is away from the outline
      const int n = b.width();
      const Tbgr* const colourOf = colours.data();
      for (int y = 0; y < b.height(); ++y) {
        const uint8_t* l = band.data() + static_cast<size_t>(y) * n;
        uint8_t* const row = polybm->scanLine(y);
        for (int x = 0; x < n; ++x) {
          if (n - x >= 8) {
            uint64_t word;
            std::memcpy(&word, l + x, 8);
            if (!word) {
              x += 7;
              continue;
            }
          }
          if (const uint8_t k = l[x]) std::memcpy(row + 3 * x, colourOf + (k - 1), 3);
        }
      }
    } else {
      TCanvas& pc = polybm->canvas();
      trans->move(pc, -b.left, -b.top, 0, 1);
      auto strokeRings = [&](TColor c, int width) {
        pc.pen = TPen{};
        pc.pen.color = c;
        pc.pen.width = width;
        pc.pen.cosmetic = false;
        polylineParts(pc, points, parts);
      };
      if (graded) {
        // from the edge colour at the boundary to the colour r pixels inside
        for (int r = half; r >= 1; --r) {
          Tbgr f;
          FadeColour(bgr(edgeColour), bgr(colour), static_cast<double>(r - 1) / half * 100, f);
          strokeRings(colouri(f), 2 * r);
        }
      } else {
        strokeRings(edgeColour, 2 * half);
      }
      trans->clear();
    }
    customBM = polybm.get();
    // above 100 the masked tint blends the picture instead of filling flat
    if (direct) tintPixels(canvas, b, colour, tintPercent, nullptr, false, TPoint{0, 0}, &within);
    else Tint(canvas, b, colour, tintPercent, tempmask.get(), false, TPoint{0, 0});
    customBM = nullptr;
  } catch (...) {
    customBM = nullptr;
  }
}

void Tblend::tintBanded(TCanvas& canvas, const TRect& b, const Tpoints& points, const TiList& parts,
                        const BandTint& tint, const TclipRuns& runs) {
  const TColor colour = tint.colour, edgeColour = tint.edgeColour;
  const int half = tint.half, percent = tint.percent;
  const bool graded = tint.graded;
  // the band's widths and colours, as the picture of colour and band has them
  std::vector<int> widths, counts;
  std::vector<Tbgr> colours;
  edgeBandOf(half, graded, edgeColour, colour, points, parts, {widths, colours, counts});
  thread_local std::vector<uint8_t> band;
  strokeBand(points.data(), points.size(), counts, widths, b, band);
  // The picture is the colour away from the band: there its blend is the colour's, laid in
  // lanes over the whole run. A band pixel's blend is worked out first from the ground as it
  // was, kept, and written over the run's afterwards.
  const int weight = paintedOpacityWeight(constantAlpha(percent));
  const uint8_t* const shares = pictureShares(weight);
  const TcolourLanes& lanes = colourLanesOf(colour, weight);
  TDIBSection& r = canvas.target();
  const int n = b.width();
  thread_local std::vector<uint8_t> kept;
  thread_local std::vector<int> at;
  kept.resize(3 * static_cast<size_t>(n));
  at.resize(static_cast<size_t>(n));
  // locals, not the thread's vectors: every byte written may alias them
  uint8_t* const keep = kept.data();
  int* const where = at.data();
  const uint8_t* const bandBytes = band.data();
  const Tbgr* const colourOf = colours.data();
  prefetchRuns(r, runs);
  for (int y = runs.box.top; y < runs.box.bottom; ++y) {
    const uint8_t* const l = bandBytes + static_cast<size_t>(y - b.top) * n - b.left;
    uint8_t* const row = r.scanLine(y);
    for (int k = runs.begin(y); k < runs.end(y); k += 2) {
      const int x0 = runs.xs[k], x1 = runs.xs[k + 1];
      int m = 0;
      eachNonZeroByte(l, x0, x1, [&](int x) __attribute__((always_inline)) {
        const uint8_t* c = reinterpret_cast<const uint8_t*>(colourOf + (l[x] - 1));
        const uint8_t* p = row + 3 * x;
        keep[3 * m] = static_cast<uint8_t>(shares[c[0]] + shares[256 + p[0]]);
        keep[3 * m + 1] = static_cast<uint8_t>(shares[c[1]] + shares[256 + p[1]]);
        keep[3 * m + 2] = static_cast<uint8_t>(shares[c[2]] + shares[256 + p[2]]);
        where[m++] = x;
      });
      if (x1 > x0) lanes.run(row + 3 * x0, x1 - x0);
      for (int i = 0; i < m; ++i) std::memcpy(row + 3 * where[i], keep + 3 * i, 3);
    }
  }
}

void Tblend::MonoAsColour(TCanvas& canvas, const TRect& box, TColor colour, const TDIBSection& mono) {
  Tbgr c = bgr(colour);
  eachVisiblePixel(canvas, box, [&](uint8_t* p, int x, int y) {
    const uint8_t* m = pixelAt(mono, x - box.left, y - box.top);
    if (m && !maskWhite(m)) std::memcpy(p, &c, 3);
  });
}

// ---------------------------------------------------------------- other pictures

namespace {
// Each grey's answers for every shade of each channel, made when the grey is first met and kept
// while the colour and opacity stay.
struct TtextureAnswers {
  TColor colour = -1;
  int opacity = 0;
  int c[3] = {0, 0, 0};
  std::vector<int16_t> slot;     // per grey: its table, or -1
  std::vector<uint8_t> tables;   // 3 × 256 answers per table
};
TtextureAnswers& textureAnswers(TColor colour, int opacity) {
  thread_local TtextureAnswers kept;
  if (kept.slot.empty() || kept.colour != colour || kept.opacity != opacity) {
    kept.slot.assign(256, -1);
    kept.tables.clear();
    kept.colour = colour;
    kept.opacity = opacity;
    kept.c[0] = GetBValue(colour);
    kept.c[1] = GetGValue(colour);
    kept.c[2] = GetRValue(colour);
  }
  return kept;
}

// The texture laid over the raster's pixels of the box the canvas lets through, where the grey
// of a pixel has ink: sixteen pixels at a time, inked(s) naming those of the sixteen from the
// source s that have ink by bits step apart, grey(s, i) the grey of pixel i from s. The source
// of pixel (px, py) is at(py, px); a run under sixteen pixels is read pixel by pixel, the
// last sixteen of a longer one read whole with the pixels already laid left out.
// within, when given: only the pixels of its runs, which are in pixels of the box's own (less
// its top left corner), are laid.
template <int step, class At, class Inked, class Grey>
void layTexture(TCanvas& target, const TRect& box, TColor colour, int opacity, At at, Inked inked16, Grey grey,
                const TclipRuns* within = nullptr) {
  TtextureAnswers& answers = textureAnswers(colour, opacity);
  TDIBSection& r = target.target();
  auto layRun = [&](int py, int x0, int x1) __attribute__((always_inline)) {
    const uint8_t* g = at(py, x0);
    uint8_t* p = r.scanLine(py) + 3 * x0;
    // locals, not the thread's tables: every byte written may alias them
    int16_t* const slots = answers.slot.data();
    const uint8_t* all = answers.tables.data();
    // the pixel i on from g and p, where its grey has ink
    auto lay = [&](int i) __attribute__((always_inline)) {
      const int gv = grey(g, i);
      if (slots[gv] < 0) {
        slots[gv] = static_cast<int16_t>(answers.tables.size() / 768);
        for (int k = 0; k < 3; ++k)
          for (int t = 0; t < 256; ++t) answers.tables.push_back(textureChannel(answers.c[k], t, gv, opacity));
        all = answers.tables.data();
      }
      const uint8_t* answer = all + static_cast<size_t>(slots[gv]) * 768;
      uint8_t* q = p + 3 * i;
      const uint8_t v0 = answer[q[0]], v1 = answer[256 + q[1]], v2 = answer[512 + q[2]];
      q[0] = v0;
      q[1] = v1;
      q[2] = v2;
    };
    int px = x0;
    for (; x1 - px >= 16; px += 16, g += 16 * step, p += 48)
      for (uint64_t inked = inked16(g); inked; inked &= inked - 1) lay(__builtin_ctzll(inked) / step);
    if (px == x1) return;
    if (px - x0 >= 16 - (x1 - px)) {
      // the last sixteen of the run, without the pixels already laid
      const int back = 16 - (x1 - px);
      g -= step * back;
      p -= 3 * back;
      for (uint64_t inked = inked16(g) >> (step * back) << (step * back); inked; inked &= inked - 1)
        lay(__builtin_ctzll(inked) / step);
      return;
    }
    for (int i = 0; px < x1; ++px, ++i)
      if (g[step * i]) lay(i);
  };
  eachVisibleRun(target, box, [&](int py, int x0, int x1) {
    if (!within) return layRun(py, x0, x1);
    const int row = py - box.top;
    if (row < within->box.top || row >= within->box.bottom) return;
    for (int k = within->begin(row); k < within->end(row); k += 2) {
      const int a = std::max(x0, within->xs[k] + box.left), b = std::min(x1, within->xs[k + 1] + box.left);
      if (a < b) layRun(py, a, b);
    }
  });
}
}  // namespace

void Tblend::Texture(TCanvas& target, const TDIBSection& grey, TColor colour, int opacity, int x, int y, int width,
                     int height) {
  if (width <= 0 || height <= 0) return;
  if (target.graphicsMode() != GM_ADVANCED || target.worldTransform() == XFORM{}) {
    // device pixels: the blend written straight into the raster through the clip, where the
    // grey has ink, instead of a copy blended and drawn back
    const TRect box{x, y, x + std::min(width, grey.width()), y + std::min(height, grey.height())};
    target.setHalftone(true);   // as the transfer this stands for leaves the canvas
    // Sixteen pixels at a time: the bits of their greys' blue bytes that are not zero (every
    // third bit of the 48 bytes' mask) name the pixels with ink; most of a band's picture
    // has none.
    const __m128i zero = _mm_setzero_si128();
    layTexture<3>(
        target, box, colour, opacity,
        [&](int py, int px) __attribute__((always_inline)) { return grey.scanLine(py - y) + 3 * (px - x); },
        [zero](const uint8_t* g) __attribute__((always_inline)) {
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16));
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 32));
          const uint64_t none = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) |
                                static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) << 16 |
                                static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, zero))) << 32;
          return ~none & 0x249249249249ull;
        },
        [](const uint8_t* g, int i) __attribute__((always_inline)) { return static_cast<int>(g[3 * i]); });
    return;
  }
  TDIBSection& t = grownTemp(width, height);
  const TDIBSection& src = target.target();
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (const uint8_t* s = pixelAt(src, x + c, y + r)) std::memcpy(t.scanLine(r) + c * 3, s, 3);
  Texture(t, grey, colour, opacity, 0, 0, width, height);
  BitBlt(target, x, y, width, height, t, 0, 0, SRCCOPY);
}

bool Tblend::TextureOfLevels(TCanvas& target, const uint8_t* levels, int stride, const uint8_t (&greyOfLevel)[256],
                             TColor colour, int opacity, int x, int y, int width, int height, const TclipRuns* within) {
  if (target.graphicsMode() == GM_ADVANCED && !(target.worldTransform() == XFORM{})) return false;
  if (width <= 0 || height <= 0) return true;
  target.setHalftone(true);   // as Texture leaves the canvas
  const __m128i zero = _mm_setzero_si128();
  layTexture<1>(
      target, TRect{x, y, x + width, y + height}, colour, opacity,
      [&](int py, int px) __attribute__((always_inline)) {
        return levels + static_cast<ptrdiff_t>(py - y) * stride + (px - x);
      },
      [zero](const uint8_t* l) __attribute__((always_inline)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
        return static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF);
      },
      [&greyOfLevel](const uint8_t* l, int i) __attribute__((always_inline)) { return static_cast<int>(greyOfLevel[l[i]]); },
      within);
  return true;
}

void Tblend::Texture(TDIBSection& target24, const TDIBSection& grey, TColor colour, int opacity, int x, int y,
                     int width, int height) {
  const int c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  // the pixels of the rectangle that the grey picture covers; the rectangle lies in the target
  int right = std::min(x + width, grey.width());
  int bottom = std::min(y + height, grey.height());
  for (int row = std::max(y, 0); row < bottom; ++row) {
    const uint8_t* g = grey.scanLine(row);
    uint8_t* p = target24.scanLine(row);
    for (int col = std::max(x, 0); col < right; ++col) {
      int gv = g[col * 3];
      if (gv == 0) continue;
      for (int k = 0; k < 3; ++k) {
        p[col * 3 + k] = textureChannel(c[k], p[col * 3 + k], gv, opacity);
      }
    }
  }
}

bool Tblend::MaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, const TDIBSection& mask) {
  try {
    // an empty box copies nothing and is no failure
    MaskBlt(canvas, box.left, box.top, box.width(), box.height(), picture, 0, 0, mask, 0, 0, false);
    return true;
  } catch (...) {
    return false;
  }
}

bool Tblend::ColourMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, TColor colour) {
  TDIBSection mask;
  ColourToMono(picture, mask, colour);
  return MaskDraw(canvas, box, picture, mask);
}

bool Tblend::WhiteMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture) {
  return ColourMaskDraw(canvas, box, picture, clWhite);
}

bool Tblend::WhiteMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, bool merge) {
  if (!merge) return WhiteMaskDraw(canvas, box, picture);
  Tbgr b = bgr(canvas.brush.color);
  eachVisiblePixel(canvas, box, [&](uint8_t* p, int x, int y) {
    const uint8_t* s = pixelAt(picture, x - box.left, y - box.top);
    if (!s || (s[0] == 255 && s[1] == 255 && s[2] == 255)) return;
    p[0] = s[0] & b.blue;
    p[1] = s[1] & b.green;
    p[2] = s[2] & b.red;
  });
  return true;
}

void Tblend::FeatherEdge(TCanvas& canvas, int width, int height, const Tpoints& points, const TiList& parts,
                         TColor colour, int edgeWidth, int percent, int steps) {
  if (width <= 0 || height <= 0 || points.size() < 3 || edgeWidth <= 0) return;
  if (steps <= 0) steps = 1;
  TDIBSection inside(width, height);
  paintInside(inside, points, parts);
  for (int i = 0; i < steps; ++i) {
    // wide faint bands first, then narrower and stronger ones toward the boundary
    TDIBSection layer(width, height);
    copyTopLeft(layer, canvas.target());
    TCanvas& lc = layer.canvas();
    lc.pen = TPen{};
    lc.pen.color = colour;
    lc.pen.width = std::max(1, 2 * edgeWidth * (steps - i) / steps);
    lc.pen.cosmetic = false;
    polylineParts(lc, points, parts);
    PercentBlend(canvas, layer.canvas(), TRect{0, 0, width, height}, percent * (i + 1.0) / steps, inside, false,
                 false, TPoint{0, 0});
  }
}

void Tblend::MaskPolygon(TCanvas& canvas, int width, int height, const Tpoints& points, const TiList& parts,
                         int percent, const std::function<void(TCanvas& copy)>& onWantDraw) {
  if (width <= 0 || height <= 0 || points.size() < 3 || !onWantDraw) return;
  TDIBSection copy(width, height);
  copyTopLeft(copy, canvas.target());
  onWantDraw(copy.canvas());
  TDIBSection inside(width, height);
  paintInside(inside, points, parts);
  PercentBlend(canvas, copy.canvas(), TRect{0, 0, width, height}, percent, inside, false, false, TPoint{0, 0});
}

std::vector<TColor> Tblend::graypalette() {
  std::vector<TColor> p(256);
  for (int n = 0; n < 256; ++n) p[static_cast<size_t>(n)] = RGB(n, n, n);
  return p;
}

std::vector<TColor> Tblend::tintPalette(uint8_t blackRed, uint8_t blackGreen, uint8_t blackBlue) {
  std::vector<TColor> p(256);
  auto entry = [](int n, int c) { return roundEven(n / 255.0 * (255 - c) + c); };
  for (int n = 0; n < 256; ++n)
    p[static_cast<size_t>(n)] = RGB(entry(n, blackRed), entry(n, blackGreen), entry(n, blackBlue));
  return p;
}

void Tblend::ColourToMono(const TDIBSection& colourBm, TDIBSection& mono, TColor colour) {
  mono.setSize(colourBm.width(), colourBm.height());
  Tbgr c = bgr(colour);
  for (int y = 0; y < colourBm.height(); ++y) {
    const uint8_t* s = colourBm.scanLine(y);
    uint8_t* d = mono.scanLine(y);
    for (int x = 0; x < colourBm.width(); ++x, s += 3, d += 3) {
      uint8_t v = (s[0] == c.blue && s[1] == c.green && s[2] == c.red) ? 255 : 0;
      d[0] = d[1] = d[2] = v;
    }
  }
}

std::vector<TRect> Tblend::MaskToRgn(const TDIBSection& mono, bool overlapping) {
  std::vector<TRect> out;
  int grow = overlapping ? 1 : 0;
  for (int y = 0; y < mono.height(); ++y) {
    const uint8_t* row = mono.scanLine(y);
    int x = 0;
    while (x < mono.width()) {
      if (!maskWhite(row + x * 3)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < mono.width() && maskWhite(row + x * 3)) ++x;
      out.push_back(TRect{start, y, x + grow, y + 1 + grow});
    }
  }
  return out;
}
