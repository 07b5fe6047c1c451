// The working 24-bit raster: blue-green-red pixels with direct row access and a drawing
// context on the same memory. Row 0 is the top row of the picture. In memory the rows lie
// top-down (the platform's painter cannot wrap bottom-up rows); rowPt hides that, and BMP
// files and streams are still written bottom-up.
#pragma once
#include "platform/p_types.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"
#include "services/r_base_stream.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TDIBSection;
class TCanvas;
class TMemoryStream;

// The 14-byte file header and 40-byte info header of a BMP file, kept ready for saving.
struct TBitmapFileHeader {
  uint16_t bfType = 19778;          // "BM"
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0, bfReserved2 = 0;
  uint32_t bfOffBits = 54;
};
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0, biHeight = 0;
  uint16_t biPlanes = 1, biBitCount = 24;
  uint32_t biCompression = 0, biSizeImage = 0;
  int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0, biClrImportant = 0;
};
// little-endian forms of the two headers: 14 and 40 bytes
void writeFileHeader(const TBitmapFileHeader& h, uint8_t* out);
void writeInfoHeader(const TBitmapInfoHeader& h, uint8_t* out);
TBitmapFileHeader readFileHeader(const uint8_t* in);
TBitmapInfoHeader readInfoHeader(const uint8_t* in);

// the same as the colour unit's, kept here for the row walkers
inline Tbgr MakeRGB(uint8_t red, uint8_t green, uint8_t blue) { return Tbgr{blue, green, red}; }
inline uint8_t* GetOffset(void* buffer, int offset) { return static_cast<uint8_t*>(buffer) + offset; }
// the part of a box that lies in another; empty when they do not overlap
inline TRect clippedTo(const TRect& box, const TRect& limit) {
  return TRect{std::max(box.left, limit.left), std::max(box.top, limit.top), std::min(box.right, limit.right),
               std::min(box.bottom, limit.bottom)};
}

// The colour at (col, row) of a picture of 24-bit rows (the first at base, stride bytes apart;
// w × h pixels), the pixels' centres at .5: mixed from the four nearest pixels with reads
// clamped into the picture, each channel rounded to the nearest whole (ties to even, as
// nearbyint: adding 2^52 to a value in 0 .. 2^52 rounds it so without the library call).
inline Tbgr interpolatedPixel(const uint8_t* base, ptrdiff_t stride, int32_t w, int32_t h, double col, double row) {
  auto xi = static_cast<int32_t>(std::trunc(col));
  auto yi = static_cast<int32_t>(std::trunc(row));
  double fx = col - std::trunc(col), fy = row - std::trunc(row);
  if (fx < 0.5) {
    --xi;
    fx = 0.5 - fx;
  } else {
    fx = 1.5 - fx;
  }
  if (fy < 0.5) {
    --yi;
    fy = 0.5 - fy;
  } else {
    fy = 1.5 - fy;
  }
  const int32_t xa = std::clamp(xi, 0, w - 1), xb = std::clamp(xi + 1, 0, w - 1);
  const uint8_t* r0 = base + std::clamp(yi, 0, h - 1) * stride;
  const uint8_t* r1 = base + std::clamp(yi + 1, 0, h - 1) * stride;
  const uint8_t *p00 = r0 + xa * 3, *p10 = r0 + xb * 3, *p01 = r1 + xa * 3, *p11 = r1 + xb * 3;
  const double w00 = fx * fy, w10 = (1 - fx) * fy, w01 = fx * (1 - fy), w11 = (1 - fx) * (1 - fy);
  auto mix = [&](int k) {
    constexpr double big = 4503599627370496.0;
    const double v = p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11;
    return static_cast<uint8_t>(std::min(255, static_cast<int>((v + big) - big)));
  };
  return Tbgr{mix(0), mix(1), mix(2)};
}

// The program's resources are files in its resources folder (a Linux program carries none in
// its executable): the file of a resource name, with or without ".bmp", found whatever the
// letter case; "" when there is none or it is empty.
std::string resourceFile(const std::string& name);

class TrawBitmap24 : public TObject {
public:
  using TsizeEvent = std::function<void(TrawBitmap24* sender)>;

  TrawBitmap24();
  ~TrawBitmap24() override;
  const char* className() const override { return "TrawBitmap24"; }
  const char* unitName() const override { return "r_bitmapRaw"; }
  TrawBitmap24(const TrawBitmap24&) = delete;
  TrawBitmap24& operator=(const TrawBitmap24&) = delete;

  TMemoryStream mem;              // the pixel rows of the last load, as the file holds them
  TBitmapFileHeader fh;
  TBitmapInfoHeader bi;
  int32_t fwidth = 0;
  int32_t fheight = 0;
  int32_t rowL = 0;               // bytes per row, a multiple of 4
  int32_t fImageSize = 0;         // rowL × height
  int32_t dCnt = 0;               // samples taken by the last integer-centre interpolated read
  TRect fbox;                     // (0, 0, width − 1, height − 1)
  TRect fboxPlus;                 // (0, 0, width, height)
  TsizeEvent onChangeSize;        // after every change of size
  TsizeEvent onLoad;              // after every successful load

  // ---- size and lifetime
  int32_t width() const { return fwidth; }
  int32_t height() const { return fheight; }
  void setWidth(int32_t w) { setsize(w, fheight); }
  void setHeight(int32_t h) { setsize(fwidth, h); }
  void setWid(int32_t w) { setWidth(w); }
  void setHei(int32_t h) { setHeight(h); }
  const TRect& clientrect() const { return fbox; }
  const TRect& clientrectPlus() const { return fboxPlus; }
  int32_t imageSize() const { return fImageSize; }
  int32_t rowLength() const { return rowL; }
  // stores the size and rebuilds; the pixels are black afterwards
  void setsize(int32_t width, int32_t height);
  // drops the pixel memory (made again on the next access); the size stays
  void clear();
  // true while there is pixel memory (a size of 0 or a refused allocation leaves none)
  bool hasPixels();
  // the pixel store and its drawing context, made on demand
  TDIBSection& getBitmap();
  TDIBSection& bitmap() { return getBitmap(); }
  TCanvas& getBMdc();
  TCanvas& dc() { return getBMdc(); }
  // the first byte of the top row's memory; rows follow top-down, rowL bytes apart
  uint8_t* imageData();
  // the start of the pixel memory as it stands, none while there is none (nothing is made)
  uint8_t* fpt();
  // the first byte of a row, row 0 at the top; no range check
  uint8_t* rowPt(int32_t row);
  const uint8_t* rowPt(int32_t row) const;
  bool inRange(double col, double row) const {
    return col >= 0 && row >= 0 && col <= fwidth - 1 && row <= fheight - 1;
  }

  // ---- plain pixels: writes outside are dropped, reads are clamped into the buffer
  void setPixel(int32_t col, int32_t row, Tbgr c);
  void setPixel(int32_t col, int32_t row, TColor colour) { setPixel(col, row, bgr(colour)); }
  void setPixel(int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b) { setPixel(col, row, Tbgr{b, g, r}); }
  void setPixelR(int32_t col, int32_t row, uint8_t value);
  void setPixelG(int32_t col, int32_t row, uint8_t value);
  void setPixelB(int32_t col, int32_t row, uint8_t value);
  // an empty buffer gives white
  void getPixel(int32_t col, int32_t row, Tbgr& c) const;
  void getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const;
  void getPixel(int32_t col, int32_t row, TColor& colour) const;
  void getPixeli(int32_t col, int32_t row, Tbgr& c) const { getPixel(col, row, c); }

  // ---- fills
  void fillWhite();
  void fillBlack();
  void fillAll(Tbgr colour);
  // the box cut to clientrect (the last column and row are never filled), at an opacity
  void fillRect(const TRect& box, Tbgr colour, int percent);

  // ---- files, memory, resources, clipboard
  // nothing happens when the folder is missing or there are no pixels
  void savetofile(const std::string& filename);
  // nothing happens when the file is missing, not 24-bit, truncated or of an absurd size
  void loadfromFile(const std::string& filename);
  // the BMP file's bytes: the two headers, then the rows bottom-up; empty without pixels
  std::string saveToBytes();
  // the BMP form read from position 0, the stream left after the pixels; false (the
  // buffer unchanged) when refused
  bool loadfromMem(TMemoryStream& stream);
  // the BMP form written at position 0 of a stream sized to it, left after the pixels;
  // false (headers only) when there are no pixels
  bool saveToMem(TMemoryStream& stream);
  // a BMP among the program's resources; false when missing or empty
  bool loadFromResource(const std::string& name);
  bool saveToClipboard();
  // the BMP form held in memory; false (the buffer unchanged) when it is refused
  bool loadFromBytes(const std::string& bytes);

  // ---- writes at an opacity (percent 0 nothing .. 100 opaque)
  void setPixel(int32_t col, int32_t row, double percent, uint8_t r, uint8_t g, uint8_t b);
  void setPixel(int32_t col, int32_t row, Tbgr c, int percent);
  // one colour spread over the pixels that a real position touches
  void setPixel(double col, double row, double percent, uint8_t r, uint8_t g, uint8_t b);
  void setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Tbgr c);

  // ---- interpolated reads
  // bilinear with pixel centres at half-integer positions; the edges repeat
  void getPixelD(double col, double row, Tbgr& c) const;
  // bilinear with pixel centres at integer positions; outside samples take the colour passed
  // in (useInitialValues) or black; leaves the count of samples in dCnt
  void getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b, bool useInitialValues);
  void getPixelD(double col, double row, uint8_t& r, uint8_t& g, uint8_t& b) {
    getPixelD(col, row, r, g, b, false);
  }

  // ---- tone changes
  void darken(int32_t col, int32_t row, double percent);
  void darken(double percent);
  void lighten(int32_t col, int32_t row, double percent);
  void lighten(double percent);
  void makeGrey(int32_t col, int32_t row);
  void makeGrey();
  void makeMonochrome(TColor colour);

  // ---- another buffer of the same size blended in
  void blend(TrawBitmap24& source, double percent, TColor transparentColour, int32_t left, int32_t top);
  void blend(TrawBitmap24& source, double percent, bool whiteIsTransparent, int32_t left, int32_t top);
  void blend(TrawBitmap24& source, double percent);

  // ---- drawing into another buffer, inside the target and its canvas's clip
  void Draw(TrawBitmap24& target, int32_t x, int32_t y, int percent, TColor transparentColour);
  void Draw(TrawBitmap24& target, int32_t x, int32_t y, int percent) { Draw(target, x, y, percent, clNone); }
  void Draw(TrawBitmap24& target, const TRect& box, int percent);
  void DrawD(TrawBitmap24& target, double x, double y, int percent, TColor transparentColour);
  void DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent);

  // ---- drawing onto a canvas
  void Draw(TCanvas& dc, int32_t x, int32_t y);
  void Draw(TCanvas& dc, const TRect& box);
  void DrawExtract(TCanvas& dc, int32_t x, int32_t y, const TRect& extract);
  void DrawExtract(TCanvas& dc, const TRect& source, const TRect& target);

  TDIBSection& dib() { return *dib_; }
  const TDIBSection& dib() const { return *dib_; }
  // changes whenever the pixel memory is made afresh: a new size or a picture loaded (pixels
  // written into the memory leave it as it was)
  uint32_t pixelsStamp() const { return pixelsStamp_; }

protected:
  // the pixel memory, made when the buffer has a size but none yet
  bool ensurePixels() const;

private:
  void init();
  void setLayout(int32_t width, int32_t height);
  using TreadAt = std::function<bool(int64_t offset, void* to, int64_t count)>;
  bool loadBmp(int64_t totalSize, const TreadAt& readAt);
  // a box of device pixels in a colour at a constant alpha (255 opaque), inside the canvas's clip
  void fillBox(const TRect& box, Tbgr colour, int alpha);
  // the source's top-left part of the box's size laid onto the box at a constant alpha, inside
  // the canvas's clip
  void blendBox(const TrawBitmap24& source, const TRect& box, int alpha);
  void drawD(TrawBitmap24& target, double x, double y, double multiply, int percent, TColor transparentColour);
  std::unique_ptr<TDIBSection> dib_;
  mutable bool allocFailed_ = false;          // the last allocation was refused: no retry until resized
  uint32_t pixelsStamp_ = 0;
  std::unique_ptr<TrawBitmap24> tempbm;      // scratch of the translucent box fill
};
