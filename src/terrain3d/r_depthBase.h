// Per-pixel buffers of the 3D views: one cell per screen pixel, row-major from the top left.
// They know nothing of projection; their users project, test the depth and write. Cell
// access is unchecked for speed: every reader and writer tests inView first.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <cstring>
#include <vector>

class TMemoryStream;

// The identity buffer of the panorama and the orthographic view: 32 bits a cell, all set
// when empty.
class Tdepth4 : public TObject {
public:
  const char* className() const override { return "Tdepth4"; }
  int32_t cols() const { return fcols; }
  int32_t rows() const { return frows; }
  uint32_t infinity() const { return finfinity; }

  // sizes of 0 or below give an empty buffer
  void setSize(int32_t cols, int32_t rows);
  void clear();
  bool inView(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < fcols && row < frows; }

  uint32_t getitem(int32_t col, int32_t row) const { return cells_[index(col, row)]; }
  void setitem(int32_t col, int32_t row, uint32_t value) { cells_[index(col, row)] = value; }
  int32_t getitemi(int32_t col, int32_t row) const { return static_cast<int32_t>(cells_[index(col, row)]); }
  void setitemi(int32_t col, int32_t row, int32_t value) { cells_[index(col, row)] = static_cast<uint32_t>(value); }
  float getitemS(int32_t col, int32_t row) const;
  void setitemS(int32_t col, int32_t row, float value);
  // the least and greatest cells that are not empty; untouched when all are empty
  void getMinMax(uint32_t& min, uint32_t& max) const;
  uint32_t* data() { return cells_.data(); }

private:
  size_t index(int32_t col, int32_t row) const { return static_cast<size_t>(col) + static_cast<size_t>(row) * fcols; }
  int32_t fcols = 0, frows = 0;
  uint32_t finfinity = 0xFFFFFFFFu;
  std::vector<uint32_t> cells_;
};

// The range of depths and the box of cells stored since the last clear, which the buffers
// with a set flag a cell (Tdepth8, TdepthXY) keep alike: note is called for every cell
// stored, so it stays inline.
namespace depthExtent {
constexpr double unset = 2147483647.0;
inline void note(TRect& used, double& lo, double& hi, int32_t col, int32_t row, double value) {
  if (lo == unset) {
    used = TRect{col, row, col, row};
  } else {
    if (col < used.left) used.left = col;
    if (col > used.right) used.right = col;
    if (row < used.top) used.top = row;
    if (row > used.bottom) used.bottom = row;
  }
  if (value < lo) lo = value;
  if (value > hi) hi = value;
}
}  // namespace depthExtent

// The depth buffer of every view: a double and a set flag a cell, with the range of values
// and the box of cells stored since the last clear.
class Tdepth8 : public TObject {
public:
  static constexpr double unset = depthExtent::unset;
  const char* className() const override { return "Tdepth8"; }
  int32_t cols() const { return fcols; }
  int32_t rows() const { return frows; }
  double min() const { return fmin; }
  double max() const { return fmax; }
  // the box of the cells stored since the last clear, its edges inclusive
  const TRect& used() const { return fused; }

  void setSize(int32_t cols, int32_t rows);
  void clear();
  bool inView(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < fcols && row < frows; }

  double getitem(int32_t col, int32_t row) const {
    size_t i = index(col, row);
    return set_[i] ? cells_[i] : unset;
  }
  void setitem(int32_t col, int32_t row, double value) {
    size_t i = index(col, row);
    cells_[i] = value;
    set_[i] = 1;
    depthExtent::note(fused, fmin, fmax, col, row, value);
  }
  // the cells row by row, and beside each whether it is set: a cell not set reads as unset
  const double* cellData() const { return cells_.data(); }
  const uint8_t* setData() const { return set_.data(); }
  // the cells of the source's box (edges inclusive) shifted by (leftx, topy); a buffer
  // smaller than the box is first sized to it (and so cleared)
  void copyFrom(const Tdepth8& source, const TRect& sourceBox, int32_t leftx, int32_t topy);
  void getMinMax(double& min, double& max) const;
  // an integer screen point kept in a cell's eight bytes in place of a depth
  void getitemxy(int32_t col, int32_t row, int32_t& x, int32_t& y) const;
  void setitemxy(int32_t col, int32_t row, int32_t x, int32_t y);
  TPoint itemXYdirect(int32_t col, int32_t row) const;

private:
  size_t index(int32_t col, int32_t row) const { return static_cast<size_t>(col) + static_cast<size_t>(row) * fcols; }
  int32_t fcols = 0, frows = 0;
  double fmin = unset, fmax = 0;
  TRect fused;
  std::vector<double> cells_;
  std::vector<uint8_t> set_;
};

// Byte masks of the analysis and the photo-montage: 0..254 a cell, 255 empty (read as -1).
class Tdepth1 : public TObject {
public:
  const char* className() const override { return "Tdepth1"; }
  int32_t cols() const { return fcols; }
  int32_t rows() const { return frows; }

  void setSize(int32_t cols, int32_t rows);
  void clear();
  void clearZero();
  bool inView(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < fcols && row < frows; }

  int32_t getitem(int32_t col, int32_t row) const {
    uint8_t b = cells_[index(col, row)];
    return b == 255 ? -1 : b;
  }
  // above 254 stores 254, below 0 empties the cell
  void setitem(int32_t col, int32_t row, int32_t value) {
    cells_[index(col, row)] = value > 254 ? 254 : value < 0 ? 255 : static_cast<uint8_t>(value);
  }
  // empty cells count as -1
  void getMinMax(int32_t& min, int32_t& max) const;
  // the cells row after row, as stored (255 empty)
  uint8_t* data() { return cells_.data(); }
  const uint8_t* data() const { return cells_.data(); }

  // cols and rows as signed 32-bit little-endian numbers, then the cells row after row; the
  // stream is sized to exactly that
  void savetomem(TMemoryStream& stream) const;
  // false, and the buffer left empty, when the header is negative, its cell count overflows
  // or more cells are announced than the stream holds
  bool loadfrommem(TMemoryStream& stream);

private:
  size_t index(int32_t col, int32_t row) const { return static_cast<size_t>(col) + static_cast<size_t>(row) * fcols; }
  int32_t fcols = 0, frows = 0;
  std::vector<uint8_t> cells_;
};

// what lies behind one pixel of the photo-montage
struct xydRec {
  double x = 0, y = 0, depth = 0;
  uint16_t slope = 0;
};

class TdepthXY : public TObject {
public:
  static constexpr double unset = depthExtent::unset;
  const char* className() const override { return "TdepthXY"; }
  int32_t cols() const { return fcols; }
  int32_t rows() const { return frows; }
  double min() const { return fmin; }
  double max() const { return fmax; }
  const TRect& used() const { return fused; }

  void setSize(int32_t cols, int32_t rows);
  void clear();
  bool inView(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < fcols && row < frows; }

  // a cell never set has only its depth defined, as 2147483647
  xydRec getitem(int32_t col, int32_t row) const {
    size_t i = index(col, row);
    if (set_[i]) return cells_[i];
    xydRec r;
    r.depth = unset;
    return r;
  }
  void setitem(int32_t col, int32_t row, const xydRec& value);
  void copyFrom(const TdepthXY& source, const TRect& sourceBox, int32_t leftx, int32_t topy);
  void getMinMax(double& min, double& max) const;

private:
  size_t index(int32_t col, int32_t row) const { return static_cast<size_t>(col) + static_cast<size_t>(row) * fcols; }
  int32_t fcols = 0, frows = 0;
  double fmin = unset, fmax = 0;
  TRect fused;
  std::vector<xydRec> cells_;
  std::vector<uint8_t> set_;
};
