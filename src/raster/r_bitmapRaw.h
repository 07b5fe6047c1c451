// The working 24-bit raster: blue-green-red pixels with direct row access and a drawing
// context on the same memory. Row 0 is the top row of the picture; the raster's own row
// access hides how the rows lie in memory.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <memory>
#include <string>

class TDIBSection;
class TCanvas;

class TrawBitmap24 {
public:
  TrawBitmap24();
  virtual ~TrawBitmap24();
  TrawBitmap24(const TrawBitmap24&) = delete;
  TrawBitmap24& operator=(const TrawBitmap24&) = delete;

  int32_t fwidth = 0;
  int32_t fheight = 0;
  int32_t rowL = 0;               // bytes per row, a multiple of 4

  int32_t width() const { return fwidth; }
  int32_t height() const { return fheight; }
  int32_t rowLength() const { return rowL; }
  // sets the size and rebuilds the pixel store; the pixels are black afterwards
  void setsize(int32_t width, int32_t height);
  // the drawing context on the raster, made on first use and kept until the size changes
  TCanvas& getBMdc();
  // the first byte of a row, row 0 at the top
  uint8_t* rowPt(int32_t row);
  // a 24-bit BMP file; nothing happens when it is missing or holds other pixels
  void loadfromFile(const std::string& filename);
  // a BMP file of that name among the program's resources
  bool loadFromResource(const std::string& name);
  // copies the source rectangle into the target rectangle, stretched smoothly when the sizes differ
  void DrawExtract(TCanvas& dc, const TRect& source, const TRect& target);
  // clamped into the raster; an empty raster gives white
  void getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const;

  TDIBSection& dib() { return *dib_; }
  const TDIBSection& dib() const { return *dib_; }

protected:
  virtual void doChangeSize() {}
  bool loadFromBytes(const std::string& bytes);

private:
  std::unique_ptr<TDIBSection> dib_;
};
