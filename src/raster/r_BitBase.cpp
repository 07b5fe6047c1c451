#include "raster/r_BitBase.h"

#include "platform/p_canvas.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
inline bool pictureWhite(const uint8_t* p) { return p[0] + p[1] + p[2] >= 384; }

int32_t monoRowLength(int64_t width) {
  int64_t bytes = width / 8 + (width % 8 ? 1 : 0);
  bytes = (bytes + 3) & ~int64_t(3);
  return bytes > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(bytes);
}
}  // namespace

// ---------------------------------------------------------------- TbitmapMono

TbitmapMono::TbitmapMono() {
  colours[0] = TRGBQuad{0, 0, 0, 0};
  colours[1] = TRGBQuad{255, 255, 255, 0};
}

TbitmapMono::~TbitmapMono() = default;

void TbitmapMono::setSize(int32_t width, int32_t height) {
  fwidth = width;
  fheight = height;
  if (width > 0 && height > 0) rebuild();
}

void TbitmapMono::rebuild() {
  rowL = monoRowLength(fwidth);
  int64_t image = static_cast<int64_t>(rowL) * fheight;
  // a size whose bits cannot be held (too large for the file's 32-bit sizes, or refused by
  // the allocator) leaves no bits: reads give black and writes are dropped, nothing lands
  // past the memory
  if (rowL == 0 || image > std::numeric_limits<int32_t>::max() - 62) image = 0;
  fImageSize = static_cast<int32_t>(image);
  fh = TBitmapFileHeader{};
  fh.bfSize = static_cast<uint32_t>(fImageSize + 62);
  fh.bfOffBits = 62;
  bi = TBitmapInfoHeader{};
  bi.biWidth = fwidth;
  bi.biHeight = fheight;
  bi.biBitCount = 1;
  bi.biSizeImage = static_cast<uint32_t>(fImageSize);
  try {
    bits_.assign(static_cast<size_t>(fImageSize), 0);
  } catch (const std::bad_alloc&) {
    bits_.clear();
    fImageSize = 0;
  }
  // a canvas in use follows the new size, all black like the bits, and starts again with the
  // tools of a fresh one
  if (picture_) {
    picture_->setSize(fImageSize > 0 ? fwidth : 0, fImageSize > 0 ? fheight : 0);
    freshTools();
  }
}

void TbitmapMono::freshTools() {
  TCanvas& c = picture_->canvas();
  c.pen = TPen{};
  c.brush = TBrush{};
}

void TbitmapMono::clear() {
  fwidth = fheight = 0;
  rowL = fImageSize = 0;
  bits_.clear();
  if (picture_) {
    picture_->setSize(0, 0);
    freshTools();
  }
}

TCanvas& TbitmapMono::getBMdc() {
  if (!picture_) {
    picture_ = std::make_unique<TDIBSection>();
    if (fImageSize > 0 && picture_->setSize(fwidth, fheight) && !picture_->empty()) {
      for (int32_t r = 0; r < fheight; ++r) {
        const uint8_t* b = bits_.data() + static_cast<size_t>(fheight - 1 - r) * rowL;
        uint8_t* p = picture_->scanLine(r);
        for (int32_t c = 0; c < fwidth; ++c, p += 3) p[0] = p[1] = p[2] = (b[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
      }
    }
  }
  return picture_->canvas();
}

void TbitmapMono::fillBlack() {
  std::fill(bits_.begin(), bits_.end(), 0);
  if (picture_) picture_->fill(clBlack);
}

void TbitmapMono::fillWhite() {
  std::fill(bits_.begin(), bits_.end(), 255);
  if (picture_) picture_->fill(clWhite);
}

void TbitmapMono::blackPen() { solidPen(1, clBlack); }
void TbitmapMono::whitePen() { solidPen(1, clWhite); }

void TbitmapMono::blackBrush() {
  TBrush b;
  b.color = clBlack;
  getBMdc().brush = b;
}

void TbitmapMono::whiteBrush() {
  TBrush b;
  b.color = clWhite;
  getBMdc().brush = b;
}

void TbitmapMono::solidPen(int width, TColor colour) {
  TPen p;
  p.color = colour;
  p.width = width;
  p.cosmetic = width <= 1;
  getBMdc().pen = p;
}

bool TbitmapMono::isWhite(int32_t col, int32_t row) const {
  if (!inRange(col, row) || fImageSize <= 0) return false;
  if (picture_ && !picture_->empty()) return pictureWhite(picture_->scanLine(row) + col * 3);
  return bits_[static_cast<size_t>(fheight - 1 - row) * rowL + (col >> 3)] & (0x80 >> (col & 7));
}

void TbitmapMono::setPixel(int32_t col, int32_t row, bool white) {
  if (!inRange(col, row) || fImageSize <= 0) return;
  if (picture_ && !picture_->empty()) {
    uint8_t* p = picture_->scanLine(row) + col * 3;
    p[0] = p[1] = p[2] = white ? 255 : 0;
    return;
  }
  uint8_t& b = bits_[static_cast<size_t>(fheight - 1 - row) * rowL + (col >> 3)];
  if (white) b |= static_cast<uint8_t>(0x80 >> (col & 7));
  else b &= static_cast<uint8_t>(~(0x80 >> (col & 7)));
}

void TbitmapMono::invert(int32_t col, int32_t row) { setPixel(col, row, !isWhite(col, row)); }

const uint8_t* TbitmapMono::fpt() {
  if (fheight <= 0 || !getRow(fheight - 1)) return nullptr;
  for (int32_t r = 0; r < fheight - 1; ++r) getRow(r);
  return bits_.data();
}

const uint8_t* TbitmapMono::getRow(int32_t row) {
  // The bits and the canvas's picture keep the layout of the last rebuild, which the headers
  // record; a size set without a rebuild (one side not positive) has no rows of its own.
  if (row < 0 || row >= fheight || fImageSize <= 0 || fwidth != bi.biWidth || fheight != bi.biHeight) return nullptr;
  uint8_t* b = bits_.data() + static_cast<size_t>(fheight - 1 - row) * rowL;
  if (picture_ && !picture_->empty()) {
    // the row packed from the canvas's picture: the picture holds the mask while it exists;
    // eight pixels make a byte, the leftmost its top bit; the bits past the width are no
    // pixels and keep what the last fill, size or load put there
    const uint8_t* p = picture_->scanLine(row);
    const int32_t whole = fwidth >> 3;
    for (int32_t k = 0; k < whole; ++k, p += 24) {
      // eight pixels all black or all white, as most of a painted mask is, are told at once
      uint64_t w0, w1, w2;
      std::memcpy(&w0, p, 8);
      std::memcpy(&w1, p + 8, 8);
      std::memcpy(&w2, p + 16, 8);
      if ((w0 | w1 | w2) == 0) {
        b[k] = 0;
        continue;
      }
      if ((w0 & w1 & w2) == ~uint64_t(0)) {
        b[k] = 0xFF;
        continue;
      }
      unsigned v = 0;
      for (int i = 0; i < 8; ++i) v = (v << 1) | (pictureWhite(p + 3 * i) ? 1u : 0u);
      b[k] = static_cast<uint8_t>(v);
    }
    if (const int32_t rest = fwidth & 7) {
      unsigned v = b[whole] & (0xFFu >> rest);
      for (int32_t i = 0; i < rest; ++i, p += 3)
        if (pictureWhite(p)) v |= 0x80u >> i;
      b[whole] = static_cast<uint8_t>(v);
    }
  }
  return b;
}

void TbitmapMono::pack() {
  for (int32_t r = 0; r < fheight; ++r) getRow(r);
}

void TbitmapMono::Draw(TCanvas& target, int x, int y) {
  if (fImageSize <= 0) return;
  TDIBSection shown(fwidth, fheight);
  for (int32_t r = 0; r < fheight; ++r) {
    uint8_t* p = shown.scanLine(r);
    for (int32_t c = 0; c < fwidth; ++c, p += 3) {
      const TRGBQuad& q = colours[isWhite(c, r) ? 1 : 0];
      p[0] = q.blue;
      p[1] = q.green;
      p[2] = q.red;
    }
  }
  target.draw(x, y, shown);
}

namespace {
void writeColours(const TRGBQuad (&colours)[2], uint8_t* out) {
  for (int i = 0; i < 2; ++i) {
    out[i * 4] = colours[i].blue;
    out[i * 4 + 1] = colours[i].green;
    out[i * 4 + 2] = colours[i].red;
    out[i * 4 + 3] = colours[i].reserved;
  }
}
}  // namespace

void TbitmapMono::savetofile(const std::string& filename) {
  if (fImageSize <= 0) return;
  pack();
  uint8_t head[62];
  writeFileHeader(fh, head);
  writeInfoHeader(bi, head + 14);
  writeColours(colours, head + 54);
  int fd = fileHandleCreate(filename);
  if (fd < 0) return;
  if (fileHandleWrite(fd, head, 62)) fileHandleWrite(fd, bits_.data(), fImageSize);
  fileHandleClose(fd);
}

void TbitmapMono::saveToMem(TMemoryStream& stream) {
  stream.setSize(62 + std::max(0, fImageSize));
  uint8_t* p = stream.memory();
  pack();
  writeFileHeader(fh, p);
  writeInfoHeader(bi, p + 14);
  writeColours(colours, p + 54);
  if (fImageSize > 0) std::memcpy(p + 62, bits_.data(), static_cast<size_t>(fImageSize));
  stream.position = 0;
}

void TbitmapMono::loadBytes(const uint8_t* data, int64_t size) {
  clear();
  if (!data || size < 62) return;
  TBitmapFileHeader f = readFileHeader(data);
  TBitmapInfoHeader info = readInfoHeader(data + 14);
  if (f.bfType != 19778 || info.biWidth <= 0 || info.biHeight <= 0) return;
  int32_t rl = monoRowLength(info.biWidth);
  // exactly as saved: the rows must all be there, so a short or absurd header allocates nothing
  if (rl == 0 || static_cast<int64_t>(rl) * info.biHeight > size - 62) return;
  for (int i = 0; i < 2; ++i)
    colours[i] = TRGBQuad{data[54 + i * 4], data[55 + i * 4], data[56 + i * 4], data[57 + i * 4]};
  setSize(info.biWidth, info.biHeight);
  if (fImageSize <= 0) return;
  std::memcpy(bits_.data(), data + 62, static_cast<size_t>(fImageSize));
  if (picture_) {
    // the canvas's picture shows the loaded bits
    for (int32_t r = 0; r < fheight; ++r) {
      uint8_t* p = picture_->scanLine(r);
      const uint8_t* b = bits_.data() + static_cast<size_t>(fheight - 1 - r) * rowL;
      for (int32_t c = 0; c < fwidth; ++c, p += 3) p[0] = p[1] = p[2] = (b[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    }
  }
}

void TbitmapMono::LoadFromMem(TMemoryStream& stream) { loadBytes(stream.memory(), stream.size()); }

void TbitmapMono::loadFromfile(const std::string& filename) {
  std::string bytes;
  // a file that cannot be read holds no mask
  if (!fileExists(filename) || !readFileBytes(filename, bytes)) bytes.clear();
  loadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
}

// ---------------------------------------------------------------- Tmask

void Tmask::clear() {
  whiteGrey = blackGrey = false;
  whiteTint = blackTint = 0;
  whiteColour = blackColour = whiteBgr;
}

void Tmask::apply(int32_t x, int32_t y) {
  if (!bm || !mono) return;
  for (int32_t row = 0; row < mono->height(); ++row) {
    int32_t ty = y + row;
    if (ty < 0 || ty >= bm->height()) continue;
    for (int32_t col = 0; col < mono->width(); ++col) {
      int32_t tx = x + col;
      if (tx < 0 || tx >= bm->width()) continue;
      bool white = mono->isWhite(col, row);
      int tint = white ? whiteTint : blackTint;
      if (tint > 0) bm->setPixel(tx, ty, white ? whiteColour : blackColour, tint);
      if (white ? whiteGrey : blackGrey) bm->makeGrey(tx, ty);
    }
  }
}

// ---------------------------------------------------------------- TdepthBounds

void TdepthBounds::build(const double* cellData, const uint8_t* set, int32_t columns, int32_t rowCount,
                         double unset) {
  cells = cellData;
  this->set = set;
  this->unset = unset;
  cols = std::max(columns, 0);
  rows = cellData && set ? std::max(rowCount, 0) : 0;
  blocks = (cols + (1 << blockShift) - 1) >> blockShift;
  top.assign(static_cast<size_t>(rows) * static_cast<size_t>(blocks), -std::numeric_limits<double>::infinity());
  for (int32_t r = 0; r < rows; ++r) {
    const size_t at = static_cast<size_t>(r) * static_cast<size_t>(cols);
    const double* row = cellData + at;
    const uint8_t* rowSet = set + at;
    double* t = top.data() + static_cast<size_t>(r) * static_cast<size_t>(blocks);
    int32_t b = 0;
#if defined(__SSE2__)
    // the whole blocks eight cells at a time, as settle works one out
    for (const int32_t whole = cols >> blockShift; b < whole; ++b)
      t[b] = blockBound(row + (b << blockShift), rowSet + (b << blockShift), unset);
#endif
    for (; b < blocks; ++b) {
      const int32_t first = b << blockShift, end = std::min(first + (1 << blockShift), cols);
      double bound = -std::numeric_limits<double>::infinity();
      for (int32_t c = first; c < end; ++c) {
        // a cell that reads as no number is never drawn over, so it needs no room in the bound
        const double v = rowSet[c] ? row[c] : unset;
        bound = v > bound ? v : bound;
      }
      t[b] = bound;
    }
  }
}

// ---------------------------------------------------------------- TtransparentBm24

TtransparentBm24::TtransparentBm24() = default;
TtransparentBm24::~TtransparentBm24() = default;

void TtransparentBm24::setTransparenColour(TColor colour) {
  tr = static_cast<uint8_t>(GetRValue(colour));
  tg = static_cast<uint8_t>(GetGValue(colour));
  tb = static_cast<uint8_t>(GetBValue(colour));
}

bool TtransparentBm24::sample(double x, double y, Tbgr& colour, int& coverage) {
  // the rows straight from the pixel store, made first when it is not there yet
  const bool pixels = fwidth > 0 && fheight > 0 && hasPixels();
  const TDIBSection& d = dib();
  return sampleTransparent(pixels ? d.bits() : nullptr, pixels ? static_cast<size_t>(d.stride()) : 0, fwidth, fheight,
                           tr, tg, tb, x, y, colour, coverage);
}

const TtransparentBm24::TopaqueSpans& TtransparentBm24::opaqueSpans(int32_t left, int32_t right) {
  left = std::max(left, 0);
  right = std::min(right, fwidth - 1);
  const uint32_t stamp = pixelsStamp();
  for (const TopaqueSpans& s : spans_)
    if (s.left == left && s.right == right && s.stamp == stamp && s.tr == tr && s.tg == tg && s.tb == tb) return s;
  // the pictures of a strip are few: a stale or surplus entry makes room
  std::erase_if(spans_, [&](const TopaqueSpans& s) { return s.stamp != stamp || s.tr != tr || s.tg != tg || s.tb != tb; });
  if (spans_.size() >= 16) spans_.erase(spans_.begin());
  TopaqueSpans& s = spans_.emplace_back();
  s.left = left;
  s.right = right;
  s.stamp = stamp;
  s.tr = tr;
  s.tg = tg;
  s.tb = tb;
  const int32_t rows = fheight > 0 && hasPixels() ? fheight : 0;
  s.first.assign(static_cast<size_t>(rows), right + 1);
  s.last.assign(static_cast<size_t>(rows), left - 1);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* line = dib().scanLine(r);
    auto good = [&](int32_t c) {
      const uint8_t* p = line + c * 3;
      return !(p[2] == tr && p[1] == tg && p[0] == tb);
    };
    int32_t c = left;
    while (c <= right && !good(c)) ++c;
    if (c > right) continue;
    s.first[static_cast<size_t>(r)] = c;
    c = right;
    while (!good(c)) --c;
    s.last[static_cast<size_t>(r)] = c;
  }
  // the good pixels of each row as bits, then a row's reach: its bits and the next row's,
  // each with its right neighbour's
  const int32_t n = std::max(right - left + 1, 0);
  s.words = (static_cast<size_t>(n) + 63) / 64;
  std::vector<uint64_t> good(static_cast<size_t>(rows) * s.words, 0);
  for (int32_t r = 0; r < rows; ++r) {
    if (s.first[static_cast<size_t>(r)] > s.last[static_cast<size_t>(r)]) continue;
    const uint8_t* line = dib().scanLine(r);
    uint64_t* bits = good.data() + static_cast<size_t>(r) * s.words;
    for (int32_t c = s.first[static_cast<size_t>(r)]; c <= s.last[static_cast<size_t>(r)]; ++c) {
      const uint8_t* p = line + c * 3;
      if (!(p[2] == tr && p[1] == tg && p[0] == tb))
        bits[static_cast<size_t>(c - left) >> 6] |= uint64_t{1} << ((c - left) & 63);
    }
  }
  s.reach.assign(good.size(), 0);
  for (int32_t r = 0; r < rows; ++r) {
    uint64_t* out = s.reach.data() + static_cast<size_t>(r) * s.words;
    const uint64_t* a = good.data() + static_cast<size_t>(r) * s.words;
    const uint64_t* b = r + 1 < rows ? a + s.words : nullptr;
    for (size_t w = 0; w < s.words; ++w) out[w] = a[w] | (b ? b[w] : 0);
    // column c reaches c + 1: each bit takes the one above it, across words
    for (size_t w = 0; w < s.words; ++w) out[w] |= (out[w] >> 1) | (w + 1 < s.words ? out[w + 1] << 63 : 0);
  }
  return s;
}

TtransparentBm24::TboxSamples* TtransparentBm24::boxSamples(const TRect& source, int32_t w, int32_t h, int32_t shade) {
  // a box larger than this is drawn seldom and would crowd out the small ones
  constexpr size_t largestBox = size_t{1} << 16;
  if (w < 0 || h < 0) return nullptr;
  const size_t n = (static_cast<size_t>(w) + 1) * (static_cast<size_t>(h) + 1);
  if (n > largestBox) return nullptr;
  // samples of other pixels or of another transparent colour are dropped
  const uint32_t stamp = pixelsStamp();
  if (boxSamplesStamp_ != stamp || boxSamplesTr_ != tr || boxSamplesTg_ != tg || boxSamplesTb_ != tb) {
    forgetBoxSamples();
    boxSamplesStamp_ = stamp;
    boxSamplesTr_ = tr;
    boxSamplesTg_ = tg;
    boxSamplesTb_ = tb;
  }
  const TboxKey key{source.left, source.top, source.right, source.bottom, w, h, shade};
  TboxRecent& recent = boxRecent_[boxRecentSlot(key)];
  if (recent.box && recent.key == key) return recent.box;
  if (auto it = boxSamples_.find(key); it != boxSamples_.end()) {
    recent = TboxRecent{key, &it->second};
    return &it->second;
  }
  // the column tables (two doubles and a pixel), and for each row its reach and where its
  // samples lie; the samples count as their rows are held (boxRow)
  const size_t tables = 5 * (static_cast<size_t>(w) + 1) + 5 * (static_cast<size_t>(h) + 1);
  if (boxSamplesHeld_ + boxStore_.size() + tables > boxSamplesMostHeld) forgetBoxSamples();
  boxSamplesHeld_ += tables;
  TboxSamples& box = boxSamples_[key];
  box.rows.assign(static_cast<size_t>(h) + 1, TboxSamples::Trow{});
  box.reach.assign(2 * (static_cast<size_t>(h) + 1), boxReachUnknown);
  const size_t columns = static_cast<size_t>(w) + 1;
  box.fraction.resize(columns);
  box.offset.resize(columns);
  box.pixel.resize(columns);
  boxRecent_[boxRecentSlot(key)] = TboxRecent{key, &box};
  return &box;
}

bool TtransparentBm24::holdBoxRow(TboxSamples::Trow& row, int32_t first, int32_t last) {
  const auto n = static_cast<size_t>(last - first + 1);
  if (boxSamplesHeld_ + boxStore_.size() + n > boxSamplesMostHeld) return false;
  // the store's room doubles from a sixteenth of the most, and never passes the most
  if (boxStore_.size() + n > boxStore_.capacity())
    boxStore_.reserve(std::min(boxSamplesMostHeld,
                               std::max({boxStore_.size() + n, 2 * boxStore_.capacity(), boxSamplesMostHeld / 16})));
  row.at = static_cast<int32_t>(boxStore_.size());
  row.first = first;
  row.last = last;
  boxStore_.resize(boxStore_.size() + n, boxSampleUnknown);
  return true;
}

void TtransparentBm24::stretchDraw(const TrectD& target, const TRect& source) {
  // a target whose pixel memory was refused has no rows to write into
  if (!bm0 || source.right - source.left <= 2 || source.bottom - source.top <= 2 || !bm0->hasPixels()) return;
  auto ceilEdge = [](double v) {
    auto t = static_cast<int32_t>(std::trunc(v));
    return v - std::trunc(v) != 0 ? t + 1 : t;
  };
  TRect t{static_cast<int32_t>(std::trunc(target.left)), static_cast<int32_t>(std::trunc(target.top)),
          ceilEdge(target.right), ceilEdge(target.bottom)};
  if (t.right - t.left < 3 || t.bottom - t.top < 3) return;
  const double tw = t.right - t.left, th = t.bottom - t.top;
  const double sw = source.right - source.left, sh = source.bottom - source.top;
  TrawBitmap24& out = *bm0;
  // rows and columns outside the target are skipped: the loops keep to the target's
  for (int32_t row = std::max(t.top, 0); row <= t.bottom; ++row) {
    if (row >= out.height()) break;
    int32_t shift = 0;
    if (topOffset != 0 || bottomOffset != 0) {
      double u = 1 - (row - t.top) / th;
      shift = roundEven(bottomOffset + (topOffset - bottomOffset) * u);
    }
    // the box's columns of this row that lie inside the target
    const int32_t first = std::max(t.left, -shift), last = std::min(t.right, out.width() - 1 - shift);
    uint8_t* line = nullptr;
    for (int32_t c = first; c <= last; ++c) {
      const int32_t col = c + shift;
      pendingOK = true;
      if (onPreValidPixel) {
        pendingCol = col;
        pendingRow = row;
        onPreValidPixel(this);
        if (!pendingOK) continue;
      }
      int32_t boxCol = flip ? t.right + t.left - c : c;
      pendingUx = (boxCol - t.left) / tw;
      pendingUy = (row - t.top) / th;
      double x = source.left + sw * pendingUx, y = source.top + sh * pendingUy;
      if (onCoord) {
        pendingU = pendingUx;
        pendingColF = x;
        pendingRowF = y;
        onCoord(this);
        x = pendingColF;
        y = pendingRowF;
      }
      Tbgr colour;
      int coverage = 0;
      if (!pendingOK || !sample(x, y, colour, coverage)) {
        if (onInvalidPixel) {
          pendingCol = col;
          pendingRow = row;
          onInvalidPixel(this);
        }
        continue;
      }
      pendingPercent = coverage;
      if (!line) line = out.rowPt(row);
      uint8_t* p = line + col * 3;
      if (coverage < 100 && blendWithBackground) FadeColour(Tbgr{p[0], p[1], p[2]}, colour, coverage, colour);
      if (darkenPercent > 0) ::darken(colour, darkenPercent);
      if (onValidPixel) {
        pendingC = colour;
        if (row + 1 == t.bottom) pendingUy = 1;
        pendingRowF = (row - t.top) / th;
        pendingColF = (c - t.left) / tw;
        onValidPixel(this);
        colour = pendingC;
      }
      if (doNotUpdateTarget) continue;
      if (fopacity > 99) std::memcpy(p, &colour, 3);
      else out.setPixel(col, row, colour, fopacity);
    }
  }
}

void TtransparentBm24::stretchDraw(const TRect& target, const TRect& source) {
  stretchDraw(TrectD{static_cast<double>(target.left), static_cast<double>(target.top),
                     static_cast<double>(target.right), static_cast<double>(target.bottom)},
              source);
}

void TtransparentBm24::stretchDraw(int32_t left, int32_t top, double multiply) {
  stretchDraw(TrectD{static_cast<double>(left), static_cast<double>(top), left + fwidth * multiply,
                     top + fheight * multiply},
              clientrect());
}

void TtransparentBm24::stretchDraw(const TRect& target) {
  if (!bm0 || fwidth <= 0) return;
  stretchDraw(target.left, target.top, static_cast<double>(target.right - target.left) / fwidth);
}
