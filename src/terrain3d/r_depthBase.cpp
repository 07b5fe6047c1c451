#include "terrain3d/r_depthBase.h"

#include "services/r_base_stream.h"

#include <algorithm>
#include <new>

namespace {

// the cell count of a size, 0 for sizes of 0 or below
size_t cellCount(int32_t cols, int32_t rows) {
  if (cols <= 0 || rows <= 0) return 0;
  return static_cast<size_t>(cols) * static_cast<size_t>(rows);
}

// Resizes the arrays of a buffer; a size the memory cannot hold leaves the buffer empty
// rather than ending the program in the middle of a redraw.
template <class... Vectors>
bool resizeCells(int32_t& fcols, int32_t& frows, int32_t cols, int32_t rows, Vectors&... cells) {
  size_t n = cellCount(cols, rows);
  try {
    (cells.resize(n), ...);
  } catch (const std::bad_alloc&) {
    n = 0;
    (std::vector<typename Vectors::value_type>().swap(cells), ...);
  }
  fcols = n ? cols : 0;
  frows = n ? rows : 0;
  return n > 0;
}

}  // namespace

// ---------------------------------------------------------------- Tdepth4

void Tdepth4::setSize(int32_t cols, int32_t rows) {
  resizeCells(fcols, frows, cols, rows, cells_);
  finfinity = 0xFFFFFFFFu;
  clear();
}

void Tdepth4::clear() {
  if (!cells_.empty()) std::memset(cells_.data(), 255, cells_.size() * sizeof(uint32_t));
}

float Tdepth4::getitemS(int32_t col, int32_t row) const {
  float f;
  std::memcpy(&f, &cells_[index(col, row)], sizeof f);
  return f;
}

void Tdepth4::setitemS(int32_t col, int32_t row, float value) {
  std::memcpy(&cells_[index(col, row)], &value, sizeof value);
}

void Tdepth4::getMinMax(uint32_t& min, uint32_t& max) const {
  bool any = false;
  uint32_t lo = 0, hi = 0;
  for (uint32_t c : cells_) {
    if (c == finfinity) continue;
    if (!any) {
      lo = hi = c;
      any = true;
    } else {
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
  }
  if (any) {
    min = lo;
    max = hi;
  }
}

// ---------------------------------------------------------------- Tdepth8

void Tdepth8::setSize(int32_t cols, int32_t rows) {
  resizeCells(fcols, frows, cols, rows, cells_, set_);
  clear();
}

namespace {
// Empties a buffer whose cells carry a set flag: no flag set, no range, no box.
void clearSet(std::vector<uint8_t>& set, double& fmin, double& fmax, TRect& fused) {
  if (!set.empty()) std::memset(set.data(), 0, set.size());
  fmin = depthExtent::unset;
  fmax = 0;
  fused = TRect{};
}

// the least and greatest depth of the cells that are set; unset and 0 when none is
template <class Cell, class Depth>
void minMaxOfSet(const std::vector<Cell>& cells, const std::vector<uint8_t>& set, Depth depth, double& min,
                 double& max) {
  min = depthExtent::unset;
  max = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!set[i]) continue;
    min = std::min(min, depth(cells[i]));
    max = std::max(max, depth(cells[i]));
  }
}

// Copies the cells of a box of one buffer into another at (leftx, topy), growing the target
// when it is smaller than the box. Cells outside either buffer are left out: a box reaching
// past the source would read beyond its cells.
template <class Buffer>
void copyBox(Buffer& target, const Buffer& source, const TRect& sourceBox, int32_t leftx, int32_t topy) {
  int32_t w = sourceBox.right - sourceBox.left + 1, h = sourceBox.bottom - sourceBox.top + 1;
  if (w <= 0 || h <= 0) return;
  if (target.cols() < w || target.rows() < h) target.setSize(w, h);
  for (int32_t r = sourceBox.top; r <= sourceBox.bottom; ++r) {
    for (int32_t c = sourceBox.left; c <= sourceBox.right; ++c) {
      if (!source.inView(c, r)) continue;
      int32_t tc = c - sourceBox.left + leftx, tr = r - sourceBox.top + topy;
      if (target.inView(tc, tr)) target.setitem(tc, tr, source.getitem(c, r));
    }
  }
}
}  // namespace

void Tdepth8::clear() { clearSet(set_, fmin, fmax, fused); }

void Tdepth8::copyFrom(const Tdepth8& source, const TRect& sourceBox, int32_t leftx, int32_t topy) {
  copyBox(*this, source, sourceBox, leftx, topy);
}

void Tdepth8::getMinMax(double& min, double& max) const {
  minMaxOfSet(cells_, set_, [](double d) { return d; }, min, max);
}

void Tdepth8::getitemxy(int32_t col, int32_t row, int32_t& x, int32_t& y) const {
  TPoint p = itemXYdirect(col, row);
  x = p.x;
  y = p.y;
}

void Tdepth8::setitemxy(int32_t col, int32_t row, int32_t x, int32_t y) {
  size_t i = index(col, row);
  int32_t pair[2] = {x, y};
  std::memcpy(&cells_[i], pair, sizeof pair);
  set_[i] = 1;
}

TPoint Tdepth8::itemXYdirect(int32_t col, int32_t row) const {
  size_t i = index(col, row);
  if (!set_[i]) return TPoint{2147483647, 2147483647};
  int32_t pair[2];
  std::memcpy(pair, &cells_[i], sizeof pair);
  return TPoint{pair[0], pair[1]};
}

// ---------------------------------------------------------------- Tdepth1

void Tdepth1::setSize(int32_t cols, int32_t rows) {
  resizeCells(fcols, frows, cols, rows, cells_);
  clear();
}

void Tdepth1::clear() { std::fill(cells_.begin(), cells_.end(), uint8_t(255)); }
void Tdepth1::clearZero() { std::fill(cells_.begin(), cells_.end(), uint8_t(0)); }

void Tdepth1::getMinMax(int32_t& min, int32_t& max) const {
  if (cells_.empty()) return;
  min = 255;
  max = -1;
  for (uint8_t b : cells_) {
    int32_t v = b == 255 ? -1 : b;
    min = std::min(min, v);
    max = std::max(max, v);
  }
}

namespace {
void putInt32(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t getInt32(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(u);
}
}  // namespace

void Tdepth1::savetomem(TMemoryStream& stream) const {
  stream.setSize(static_cast<int64_t>(8 + cells_.size()));
  uint8_t* out = stream.memory();
  putInt32(out, fcols);
  putInt32(out + 4, frows);
  if (!cells_.empty()) std::memcpy(out + 8, cells_.data(), cells_.size());
  stream.position = stream.size();
}

bool Tdepth1::loadfrommem(TMemoryStream& stream) {
  // the masks arrive inside analysis files: the header is outside input and is checked
  // against the bytes that are really there before anything is sized by it
  auto refuse = [this] {
    fcols = frows = 0;
    std::vector<uint8_t>().swap(cells_);
    return false;
  };
  int64_t size = stream.size();
  if (size < 8) return refuse();
  const uint8_t* in = stream.memory();
  int32_t cols = getInt32(in), rows = getInt32(in + 4);
  if (cols < 0 || rows < 0) return refuse();
  int64_t n = static_cast<int64_t>(cols) * rows;   // at most 2^62: no overflow in 64 bits
  if (n > size - 8) return refuse();
  if (n == 0) {
    fcols = frows = 0;
    cells_.clear();
    stream.position = 8;
    return true;
  }
  if (!resizeCells(fcols, frows, cols, rows, cells_)) return refuse();
  std::memcpy(cells_.data(), in + 8, static_cast<size_t>(n));
  stream.position = 8 + n;
  return true;
}

// ---------------------------------------------------------------- TdepthXY

void TdepthXY::setSize(int32_t cols, int32_t rows) {
  resizeCells(fcols, frows, cols, rows, cells_, set_);
  clear();
}

void TdepthXY::clear() { clearSet(set_, fmin, fmax, fused); }

void TdepthXY::setitem(int32_t col, int32_t row, const xydRec& value) {
  size_t i = index(col, row);
  cells_[i] = value;
  set_[i] = 1;
  depthExtent::note(fused, fmin, fmax, col, row, value.depth);
}

void TdepthXY::copyFrom(const TdepthXY& source, const TRect& sourceBox, int32_t leftx, int32_t topy) {
  copyBox(*this, source, sourceBox, leftx, topy);
}

void TdepthXY::getMinMax(double& min, double& max) const {
  minMaxOfSet(cells_, set_, [](const xydRec& r) { return r.depth; }, min, max);
}
