// 1-bit masks with direct bit access and a canvas that draws black (0) and white (1); the
// tint of a picture under a mask; a 24-bit picture with a transparent colour that draws
// itself stretched and interpolated into a target buffer, with per-pixel hooks.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
  // positions outside read black and are not written
  bool isWhite(int32_t col, int32_t row) const;
  void setPixel(int32_t col, int32_t row, bool white);
  void invert(int32_t col, int32_t row);
  // the bits of a row (0 at the top), brought up to date with the canvas
  const uint8_t* rowBits(int32_t row);
  // the start of the bits (the bottom row), every row brought up to date; none without rows
  const uint8_t* fpt();

  void Draw(TCanvas& target, int x, int y);
  // the 62 header bytes (headers and the two colour entries), then the rows bottom-up
  void savetofile(const std::string& filename);
  // the same at position 0 of a stream sized to it; the stream is rewound
  bool saveToMem(TMemoryStream& stream);
  // false, the mask unchanged, when the data is shorter than its headers say or not a mask
  bool LoadFromMem(TMemoryStream& stream);
  bool loadFromfile(const std::string& filename);

private:
  void rebuild();
  void pack();                      // the canvas picture into the bits
  bool loadBytes(const uint8_t* data, int64_t size);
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
  int32_t cols = 0, rows = 0, blocks = 0;
  std::vector<double> top;         // rows × blocks
  void build(const double* cells, const uint8_t* set, int32_t cols, int32_t rows, double unset);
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
  // The depth test in place of onPreValidPixel: a pixel outside the buffer or not nearer than
  // its cell is passed over, as one that onPreValidPixel marks not OK. Set only around one
  // drawing: the picture is shared.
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
};
