// The stretched transparent draw with its pixel rules called straight (see
// TtransparentBm24::stretchDrawDirect): for the drawers that run it for every tree of a view.
#pragma once
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace transparent_draw {
// p / 100.0 for the opacities p below 100, the same number the division gives
inline const std::array<double, 100> opacityShares = [] {
  std::array<double, 100> a{};
  for (size_t p = 0; p < a.size(); ++p) a[p] = static_cast<double>(p) / 100.0;
  return a;
}();
// a pixel's three bytes in one number, blue lowest
inline uint32_t pack(const Tbgr& c) { return uint32_t{c.blue} | uint32_t{c.green} << 8 | uint32_t{c.red} << 16; }
// the first column from col on, short of end, whose cell lies farther than nearer (a cell not
// set reads as unset); end when there is none
inline int32_t firstShownCol(const uint8_t* set, const double* cells, double unset, double nearer, int32_t col,
                             int32_t end) {
  for (; col < end; ++col)
    if ((set[col] ? cells[col] : unset) > nearer) break;
  return col;
}
// the same where bounds of the cells, one for each block of the row (blockTop), tell the
// blocks hidden whole: those are passed over without reading their cells
inline int32_t firstShownCol(const uint8_t* set, const double* cells, double unset, double nearer,
                             const double* blockTop, int32_t col, int32_t end) {
  // most pixels of a tree follow a shown one: a shown cell needs no bound (no bound lies
  // below its cells)
  if (col < end && (set[col] ? cells[col] : unset) > nearer) return col;
  while (col < end) {
    const int32_t b = col >> TdepthBounds::blockShift;
    const int32_t blockEnd = std::min((b + 1) << TdepthBounds::blockShift, end);
    if (!(blockTop[b] > nearer)) {
      col = blockEnd;
      continue;
    }
    for (; col < blockEnd; ++col)
      if ((set[col] ? cells[col] : unset) > nearer) return col;
  }
  return end;
}
// whether one of the n bounds from t lies farther than nearer (a bound that is no number
// does not), two at a time where the machine compares pairs of doubles
inline bool anyFarther(const double* t, int32_t n, double nearer) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128d d = _mm_set1_pd(nearer);
  for (; i + 2 <= n; i += 2)
    if (_mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(t + i), d)) != 0) return true;
#endif
  for (; i < n; ++i)
    if (t[i] > nearer) return true;
  return false;
}
// the first row from row, short of end, with one of the n bounds from top farther than nearer
// (rows `blocks` bounds apart; a bound that is no number is not farther); end when there is
// none. Most trees span two to four blocks: those widths compare each row in one go.
inline int32_t firstRowFarther(const double* top, size_t blocks, int32_t n, double nearer, int32_t row,
                               int32_t end) {
#if defined(__SSE2__)
  const __m128d d = _mm_set1_pd(nearer);
  switch (n) {
    case 2:
      for (; row < end; ++row, top += blocks)
        if (_mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(top), d)) != 0) return row;
      return end;
    case 3:
      // (the third bound alone in the low half: the high half compared is +0, never farther)
      for (; row < end; ++row, top += blocks)
        if (_mm_movemask_pd(_mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(top), d), _mm_cmpgt_sd(_mm_load_sd(top + 2), d))) != 0)
          return row;
      return end;
    case 4:
      for (; row < end; ++row, top += blocks)
        if (_mm_movemask_pd(_mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(top), d), _mm_cmpgt_pd(_mm_loadu_pd(top + 2), d))) != 0)
          return row;
      return end;
    default:
      break;
  }
#endif
  for (; row < end && !anyFarther(top, n, nearer); top += blocks) ++row;
  return row;
}
// the first index from 0 short of n whose value is x or more (n when there is none), of
// values that never fall, found by stepping from a guess
inline int32_t firstAtLeast(const int32_t* values, size_t n, int32_t x, size_t guess) {
  size_t i = std::min(guess, n);
  while (i > 0 && values[i - 1] >= x) --i;
  while (i < n && values[i] < x) ++i;
  return static_cast<int32_t>(i);
}
}  // namespace transparent_draw

template <class Rules>
void TtransparentBm24::stretchDrawDirect(const TrectD& target, const TRect& source, Rules& rules) {
  // a target whose pixel memory was refused has no rows to write into
  if (!bm0 || source.right - source.left <= 2 || source.bottom - source.top <= 2 || !bm0->hasPixels()) return;
  auto ceilEdge = [](double v) {
    auto t = static_cast<int32_t>(std::trunc(v));
    return v - std::trunc(v) != 0 ? t + 1 : t;
  };
  const TRect t{static_cast<int32_t>(std::trunc(target.left)), static_cast<int32_t>(std::trunc(target.top)),
                ceilEdge(target.right), ceilEdge(target.bottom)};
  if (t.right - t.left < 3 || t.bottom - t.top < 3) return;
  const double tw = t.right - t.left, th = t.bottom - t.top;
  const double sw = source.right - source.left, sh = source.bottom - source.top;
  TrawBitmap24& out = *bm0;
  const int32_t outW = out.width(), outH = out.height();
  // the target's rows, straight from its store (its pixels are held: see above)
  uint8_t* const outBits = out.dib().bits();
  const size_t outStride = static_cast<size_t>(out.dib().stride());
  // the picture is flipped or not for the whole box: the column map below is made so
  const bool flipped = flip;
  const bool slanted = topOffset != 0 || bottomOffset != 0;
  // the shifts of the rows lie between those of the top and bottom rows
  int32_t shiftLo = 0, shiftHi = 0;
  if (slanted) {
    const int32_t a = roundEven(topOffset), b = roundEven(bottomOffset);
    shiftLo = std::min(a, b) - 1;
    shiftHi = std::max(a, b) + 1;
  }
  // the box columns any row may show, and their indices in the box (c − t.left, or for a
  // flipped picture t.right − c as well)
  const int32_t colLo = std::max(t.left, -shiftHi), colHi = std::min(t.right, outW - 1 - shiftLo);
  if (colLo > colHi) return;
  int32_t kLo = colLo - t.left, kHi = colHi - t.left;
  if (flipped) {
    kLo = std::min(kLo, t.right - colHi);
    kHi = std::max(kHi, t.right - colLo);
  }
  // each box column's fraction of the box, source pixel and offset, worked out once for the box's
  // size when a first row of it is drawn (a tree behind nearer ones often has none): kept with
  // the box's samples where the picture keeps them, else for this drawing alone
  const size_t kCount = static_cast<size_t>(kHi - kLo + 1);
  // Rules whose shading of a drawn pixel's colour depends on its place in the box alone
  // (shade, told apart by a shadeKey below 2^24; their validPixel is shade at pendingUx, then
  // validPixelShaded) have it worked out once for a kept sample, with the picture's darkening. Edges
  // faded into what lies below depend on the target: those samples are kept unshaded.
  int32_t shadeKey = -1;
  if constexpr (requires { rules.shadeKey(); })
    if (!blendWithBackground) shadeKey = rules.shadeKey() | std::clamp(darkenPercent, 0, 100) << 24;
  TboxSamples* const box = boxSamples(source, t.right - t.left, t.bottom - t.top, shadeKey);
  if (!box && columnFraction_.size() < kCount) {
    columnFraction_.resize(kCount);
    columnPixel_.resize(kCount);
    columnOffset_.resize(kCount);
  }
  // indexed by the box index less kLo
  double* const fraction = box ? box->fraction.data() + kLo : columnFraction_.data();
  int32_t* const sourcePixel = box ? box->pixel.data() + kLo : columnPixel_.data();
  double* const sourceOffset = box ? box->offset.data() + kLo : columnOffset_.data();
  bool columnsKnown = box && box->columnsKnown;
  // the source column of a box column's fraction (not kept: the sum is cheap)
  auto sourceColumn = [&](double fraction) { return source.left + sw * fraction; };
  auto workOutColumns = [&] {
    // a kept box has every column worked out, for the boxes of its size cut otherwise
    const int32_t from = box ? 0 : kLo, to = box ? t.right - t.left : kHi;
    for (int32_t k = from; k <= to; ++k) {
      const std::ptrdiff_t i = k - kLo;
      fraction[i] = k / tw;
      const double x = sourceColumn(fraction[i]);
      // the conversion truncates as std::trunc does, and the column is a whole number a double holds
      sourcePixel[i] = static_cast<int32_t>(x);
      sourceOffset[i] = x - sourcePixel[i];
    }
    columnsKnown = true;
    if (box) box->columnsKnown = true;
  };
  // near the first box index (less kLo) whose source pixel is x or more: where the column
  // map puts x, which firstAtLeast corrects
  const double indexScale = tw / sw;
  auto indexOf = [&](int32_t x) {
    const double k = (x - source.left) * indexScale - kLo;
    return k <= 0 ? 0 : k >= static_cast<double>(kCount) ? kCount : static_cast<size_t>(k);
  };
  // the picture's pixel rows, straight from its store
  // (a picture without pixels samples none good: every pixel of the box is invalid)
  const bool pixelsHeld = hasPixels();
  const TDIBSection& pixels = dib();
  const uint8_t* const bits = pixelsHeld && fwidth > 0 && fheight > 0 ? pixels.bits() : nullptr;
  const size_t stride = static_cast<size_t>(pixels.stride());
  // Pixels whose sample finds no good pixel do nothing in rows where the rules' coordinates
  // stay and their invalid pixels are quiet: the opaque spans of the picture's rows tell them.
  const bool coordIdle = rules.coordIdle();
  const uint32_t key = uint32_t{tb} | uint32_t{tg} << 8 | uint32_t{tr} << 16;
  const double quietUpTo = rules.quietInvalidUpTo();
  // (without a depth test the rules' own test runs for every pixel in turn: none is passed over)
  const TopaqueSpans* spans = coordIdle && depthTest ? &opaqueSpans(source.left, source.right + 1) : nullptr;
  const int32_t spansLeft = spans ? spans->left : 0, spansRight = spans ? spans->right : 0;
  // the box index less kLo of column c: c − kStraight, or for a flipped picture kFlipped − c
  const int32_t kStraight = t.left + kLo, kFlipped = t.right - kLo;
  // the source columns xi whose pair xi, xi + 1 lies inside the picture: xi below this, unsigned
  const auto insideColumns = static_cast<uint32_t>(std::max(fwidth - 1, 0));
  // Bounds of the depths, when they were worked out from the cells of the test at its size.
  // Without a slant every row spans the same columns, and so the same blocks of the bounds:
  // a row they show hidden is told by those blocks alone.
  const TdepthBounds* bounds = nullptr;
  if (depthTest && depthTest->bounds && depthTest->bounds->cells == depthTest->cells &&
      depthTest->bounds->cols == depthTest->cols && depthTest->bounds->rows == depthTest->rows)
    bounds = depthTest->bounds;
  // the box's samples where they depend on the place in the box alone
  const bool kept = box && coordIdle && bits;
  const bool shadeKept = kept && shadeKey >= 0;
  const bool upright = bounds && !slanted;
  int32_t uprightRows = 0, blockFirst = 0, blockLast = -1;
  if (upright) {
    const int32_t first = std::max(t.left, 0), last = std::min(t.right, outW - 1);
    uprightRows = first <= last ? std::min(outH, depthTest->rows) : 0;
    blockFirst = first >> TdepthBounds::blockShift;
    blockLast = std::min(last, depthTest->cols - 1) >> TdepthBounds::blockShift;
  }
  for (int32_t row = std::max(t.top, 0); row <= t.bottom; ++row) {
    if (row >= outH) break;
    if (upright) {
      // the rows from here that the bounds show all hidden draw nothing and call no rule
      const int32_t end = std::min(t.bottom + 1, uprightRows);
      const size_t blocks = static_cast<size_t>(bounds->blocks);
      const double* top = bounds->top.data() + static_cast<size_t>(row) * blocks;
      const double nearer = depthTest->distance;
      const int32_t passed = row;
      if (blockFirst == blockLast) {
        for (top += blockFirst; row < end && !(*top > nearer); top += blocks) ++row;
      } else {
        const int32_t n = blockLast - blockFirst + 1;
        row = transparent_draw::firstRowFarther(top + blockFirst, blocks, n, nearer, row, end);
      }
      // pendingOK is left as testing each pixel of those rows leaves it
      if (row > passed) pendingOK = true;
      if (row >= end) break;
    }
    if (!columnsKnown) workOutColumns();
    int32_t shift = 0;
    if (slanted) {
      const double u = 1 - (row - t.top) / th;
      shift = roundEven(bottomOffset + (topOffset - bottomOffset) * u);
    }
    // the box's columns of this row that lie inside the target
    int32_t first = std::max(t.left, -shift), last = std::min(t.right, outW - 1 - shift);
    const double rowFraction = (row - t.top) / th;
    const double y0 = source.top + sh * rowFraction;
    // the two source rows a sample of this row reads while the reshaping leaves it
    const auto y0i = static_cast<int32_t>(y0);
    const double y0d = y0 - y0i;
    const uint8_t* const rowAbove = transparentRow(bits, stride, fwidth, fheight, y0i);
    const uint8_t* const rowBelow = transparentRow(bits, stride, fwidth, fheight, y0i + 1);
    const bool rowsInside = rowAbove && rowBelow;
    // in a quiet row, the reach of the rows sampled: a column that cannot reach a good pixel
    // is passed over
    const uint64_t* reachRow = nullptr;
    // the box columns this row's samples are kept for: all but in a quiet row
    int32_t keptFirst = 0, keptLast = t.right - t.left;
    if (spans && !(rowFraction > quietUpTo)) {
      // the columns whose source pixel pair meets the opaque pixels of the two rows sampled
      const int32_t yi = y0i;
      if (yi >= 0 && yi < static_cast<int32_t>(spans->first.size())) reachRow = spans->reachRow(yi);
      // the source pixels rise with the box index: the indices whose pair [xi, xi + 1]
      // reaches [lo, hi], of the whole box where it is kept (then cut to this drawing's)
      int32_t kA = 0, kB = -1;
      int32_t* const keptReach = box ? box->reach.data() + 2 * static_cast<size_t>(row - t.top) : nullptr;
      if (keptReach && keptReach[0] != boxReachUnknown) {
        kA = keptReach[0];
        kB = keptReach[1];
      } else {
        int32_t lo = spans->right + 1, hi = spans->left - 1;
        for (int32_t r : {yi, yi + 1})
          if (r >= 0 && r < static_cast<int32_t>(spans->first.size())) {
            lo = std::min(lo, spans->first[static_cast<size_t>(r)]);
            hi = std::max(hi, spans->last[static_cast<size_t>(r)]);
          }
        if (keptReach) {
          if (lo <= hi) {
            const int32_t* const all = box->pixel.data();
            const size_t columns = static_cast<size_t>(t.right - t.left) + 1;
            auto near = [&](int32_t x) {
              const double k = (x - source.left) * indexScale;
              return k <= 0 ? 0 : k >= static_cast<double>(columns) ? columns : static_cast<size_t>(k);
            };
            kA = transparent_draw::firstAtLeast(all, columns, lo - 1, near(lo - 1));
            kB = transparent_draw::firstAtLeast(all, columns, hi + 1, near(hi + 1)) - 1;
          }
          keptReach[0] = kA;
          keptReach[1] = kB;
        } else if (lo <= hi) {
          kA = kLo + transparent_draw::firstAtLeast(sourcePixel, kCount, lo - 1, indexOf(lo - 1));
          kB = kLo + transparent_draw::firstAtLeast(sourcePixel, kCount, hi + 1, indexOf(hi + 1)) - 1;
        }
      }
      keptFirst = kA;
      keptLast = kB;
      // (the source pixels rising, the first index of the box at or past kLo that reaches
      // is the first of those within the drawing's)
      kA = std::max(kA, kLo);
      kB = std::min(kB, kHi);
      if (kA > kB) continue;
      if (flipped) {
        first = std::max(first, t.right - kB);
        last = std::min(last, t.right - kA);
      } else {
        first = std::max(first, t.left + kA);
        last = std::min(last, t.left + kB);
      }
    }
    // the depths of the row when they decide; a row outside the buffer draws nothing
    const double* cells = nullptr;
    const uint8_t* set = nullptr;
    const double* blockTop = nullptr;
    int32_t depthCols = 0;
    double unsetDepth = 0, nearer = 0;
    if (depthTest) {
      if (row >= depthTest->rows || first > last) continue;
      depthCols = depthTest->cols;
      nearer = depthTest->distance;
      // a row whose cells the bounds show all hidden draws nothing and calls no rule
      if (!upright && bounds && bounds->hidden(row, first + shift, std::min(last + shift, depthCols - 1), nearer)) {
        pendingOK = true;
        continue;
      }
      cells = depthTest->cells + static_cast<size_t>(row) * depthCols;
      set = depthTest->set + static_cast<size_t>(row) * depthCols;
      unsetDepth = depthTest->unset;
      if (bounds) blockTop = bounds->top.data() + static_cast<size_t>(row) * static_cast<size_t>(bounds->blocks);
    }
    uint8_t* line = nullptr;
    // a pixel whose cell is not farther than the picture stays hidden and nothing happens for
    // it, as for every column past the buffer's
    const int32_t shownEnd = depthTest ? std::min(last + shift + 1, depthCols) : 0;
    // the box's last row tells the rules so
    const bool lastBoxRow = row + 1 == t.bottom;
    // the samples of this row of the box, kept for the next box of this size
    std::ptrdiff_t keptColumn0 = 0;
    uint32_t* const keptRow = kept ? boxRow(*box, row - t.top, keptFirst, keptLast, keptColumn0) : nullptr;
    // (the index in keptRow of the sample of box index kLo + k is keptAt + k)
    const std::ptrdiff_t keptAt = keptColumn0 + kLo;
    for (int32_t c = first; c <= last; ++c) {
      int32_t col = c + shift;
      pendingOK = true;
      if (depthTest) {
        // a run of hidden pixels is passed over at once
        col = blockTop ? transparent_draw::firstShownCol(set, cells, unsetDepth, nearer, blockTop, col, shownEnd)
                       : transparent_draw::firstShownCol(set, cells, unsetDepth, nearer, col, shownEnd);
        if (col >= shownEnd) break;
        c = col - shift;
        pendingCol = col;
        pendingRow = row;
      } else {
        pendingCol = col;
        pendingRow = row;
        rules.prePixel(*this);
        if (!pendingOK) continue;
      }
      const size_t k = static_cast<size_t>(flipped ? kFlipped - c : c - kStraight);
      const int32_t xi = sourcePixel[k];
      // a kept sample with coverage found a good pixel, so its column reaches one: the reach
      // test is asked only of the others
      uint32_t* const entry = keptRow ? keptRow + keptAt + static_cast<std::ptrdiff_t>(k) : nullptr;
      const bool keptGood = entry && *entry != boxSampleUnknown && (*entry >> 24) != 0;
      if (reachRow && !keptGood && xi >= spansLeft && xi < spansRight && !spans->mayReach(reachRow, xi)) continue;
      pendingUx = fraction[k];
      pendingUy = rowFraction;
      // the sample's colour, blue lowest: kept in a register, as its three bytes written one by
      // one and read back whole would stall the read behind the stores
      uint32_t sampled = 0;
      int coverage = 0;
      bool good;
      // the bilinear sample of the box pixel, worked out afresh
      auto sampleFresh = [&]() __attribute__((always_inline)) {
        if (rowsInside && static_cast<uint32_t>(xi) < insideColumns)
          return transparent_sample::sampleInside(rowAbove, rowBelow, key, xi, sourceOffset[k], y0d, sampled, coverage);
        Tbgr colour;
        const bool ok = sampleTransparentRows(rowAbove, rowBelow, fwidth, tr, tg, tb, xi, sourceOffset[k], y0d, colour, coverage);
        sampled = transparent_draw::pack(colour);
        return ok;
      };
      if (entry) {
        if (*entry == boxSampleUnknown) {
          good = sampleFresh();
          if constexpr (requires { rules.shadeKey(); })
            if (good && shadeKept) {
              Tbgr colour = transparent_sample::unpack(sampled);
              if (darkenPercent > 0) ::darken(colour, darkenPercent);
              rules.shade(colour, fraction[k]);
              sampled = transparent_draw::pack(colour);
            }
          // a sample is good exactly where it has some coverage
          *entry = (sampled & 0xFFFFFFu) | static_cast<uint32_t>(coverage) << 24;
        } else {
          sampled = *entry & 0xFFFFFFu;
          coverage = static_cast<int>(*entry >> 24);
          good = coverage != 0;
        }
      } else if (coordIdle) {
        good = sampleFresh();
      } else {
        pendingU = pendingUx;
        pendingColF = sourceColumn(fraction[k]);
        pendingRowF = y0;
        rules.coord(*this);
        Tbgr colour;
        good = sampleTransparent(bits, stride, fwidth, fheight, tr, tg, tb, pendingColF, pendingRowF, colour, coverage);
        sampled = transparent_draw::pack(colour);
      }
      if (!pendingOK || !good) {
        pendingCol = col;
        pendingRow = row;
        rules.invalidPixel(*this);
        continue;
      }
      pendingPercent = coverage;
      if (!line) line = outBits + static_cast<size_t>(row) * outStride;
      uint8_t* p = line + col * 3;
      const bool shaded = entry && shadeKept;
      const bool fade = coverage < 100 && blendWithBackground;
      if (!shaded && (fade || darkenPercent > 0)) {
        Tbgr colour = transparent_sample::unpack(sampled);
        if (fade) FadeColour(Tbgr{p[0], p[1], p[2]}, colour, coverage, colour);
        if (darkenPercent > 0) ::darken(colour, darkenPercent);
        sampled = transparent_draw::pack(colour);
      }
      pendingC = transparent_sample::unpack(sampled);
      if (lastBoxRow) pendingUy = 1;
      pendingRowF = rowFraction;
      pendingColF = fraction[flipped ? static_cast<size_t>(c - kStraight) : k];
      if constexpr (requires { rules.shadeKey(); }) {
        // (validPixel is shade at pendingUx, then validPixelShaded)
        if (!shaded) rules.shade(pendingC, pendingUx);
        rules.validPixelShaded(*this);
      } else {
        rules.validPixel(*this);
      }
      // the rules may have changed the colour byte by byte: it is read back the same way
      const Tbgr colour{pendingC.blue, pendingC.green, pendingC.red};
      if (doNotUpdateTarget) continue;
      if (fopacity > 99) {
        p[0] = colour.blue;
        p[1] = colour.green;
        p[2] = colour.red;
      } else {
        // as setPixel lays a colour at an opacity, on the pixel already found (mixChannel's
        // arithmetic, with its share of 100 looked up)
        const double share =
            fopacity >= 0 ? transparent_draw::opacityShares[static_cast<size_t>(fopacity)] : fopacity / 100.0;
        p[0] = static_cast<uint8_t>(roundEven(p[0] + share * (colour.blue - p[0])) & 255);
        p[1] = static_cast<uint8_t>(roundEven(p[1] + share * (colour.green - p[1])) & 255);
        p[2] = static_cast<uint8_t>(roundEven(p[2] + share * (colour.red - p[2])) & 255);
      }
    }
  }
}
