// Drawing a 24-bit picture into a box of a canvas, a bitmap or a Tbm24: unscaled, stretched
// with halftone, or resampled bilinearly when enlarged beyond a limit, every pixel passing
// through the display settings of a layer (opacity, intensity, grey or tinted monochrome,
// white as transparent) with a different treatment inside and outside a mask.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>

class TCanvas;
class TDIBSection;
class TbitmapMono;
class Tbm24;

// the display settings of one drawing
struct maskRec {
  int opacity = 100;             // inside the mask, or everywhere without one
  int intensity = 100;           // below 100 washes the colours toward white
  int outerOpacity = 100;
  int outerIntensity = 100;
  bool grey = false;
  bool outergrey = false;
  TColor monoColour = 0;         // above 0: tinted monochrome inside, this colour at black
  TColor outMonoColour = 0;      // above 0: the tint outside, with outergrey
  bool whiteIsTransparent = false;
  bool isVector = false;         // a rendering of vector data: no washing without a mask
  uint8_t whiteLimit = 250;      // near white: all three channels at least this
};

class TmaskBase : public TObject {
public:
  TmaskBase() { clear(); }
  ~TmaskBase() override = default;
  const char* className() const override { return "TmaskBase"; }
  const char* unitName() const override { return "r_bmSmooth"; }

  TRect target;                  // the rectangle being drawn
  int mr = -1, mg = -1, mb = -1;     // channels of monoColour, -1 without a tint
  int mor = -1, mog = -1, mob = -1;  // channels of outMonoColour
  std::function<void(TmaskBase* sender)> onPixel;  // decides inside (pendingWhite) per pixel
  int32_t pendingCol = 0, pendingRow = 0;
  bool pendingWhite = true;
  maskRec m;
  TRect viewBox;                 // its top-left corner is where the mask's origin lies

  // the mask's bits: the lowest row address (its bottom row) and the bytes per row; taken on
  // first use, forgotten by `clear`, `setMono` and `start`
  const uint8_t* pt0 = nullptr;
  int32_t rowL = 0;

  // the settings back to their start values, the mask's bits forgotten; the mask and the
  // per-pixel handler stay
  void clear();
  static void clear(maskRec& r);
  TbitmapMono* mono() const { return fmono; }
  void setMono(TbitmapMono* mask) {
    fmono = mask;
    pt0 = nullptr;
  }
  bool maskUsed() const;
  void start();
  // inside: no mask and no handler, the handler's answer, or a white mask bit; positions
  // beyond the mask are outside
  bool isWhite(int32_t col, int32_t row);
  // the colour to write for a source colour r, g, b over the current target colour
  void ProcessPixel(int32_t col, int32_t row, uint8_t currentR, uint8_t currentG, uint8_t currentB, uint8_t& r,
                    uint8_t& g, uint8_t& b);

private:
  TbitmapMono* fmono = nullptr;  // not owned
};

class TbmSmooth : public TqvObject {
public:
  TbmSmooth();
  ~TbmSmooth() override;
  const char* className() const override { return "TbmSmooth"; }
  const char* unitName() const override { return "r_bmSmooth"; }

  TmaskBase& mask() { return *fmask; }
  std::unique_ptr<TDIBSection> temp2;     // scratch of the target's size, only grows
  double multiplyLimit = 1.0;             // enlargements beyond this are resampled bilinearly
  std::unique_ptr<TDIBSection> temp;      // scratch of the source's size, only grows
  bool forceNotSmooth = false;
  TCanvas* suppliedCanvas = nullptr;      // when set, drawing goes to it; not owned

  // the sourceWidth × sourceHeight top-left part of the source into the target rectangle
  void Draw(TCanvas& canvas, const TRect& target, const TDIBSection& source, int sourceWidth, int sourceHeight);
  void Draw(TDIBSection& bm24, const TRect& target, const TDIBSection& source, int sourceWidth, int sourceHeight);
  // a raw source: row r (0 at the top) starts at sourceBuf + r × sourceRowL
  void Draw(TDIBSection& bm24, const TRect& target, const uint8_t* sourceBuf, int sourceRowL, int sourceWidth,
            int sourceHeight);
  void Draw(Tbm24& bm, const TRect& target, const uint8_t* sourceBuf, int sourceRowL, int sourceWidth,
            int sourceHeight);
  // bm composed onto baseBm through the display settings
  void Draw(TDIBSection& baseBm, const TDIBSection& bm) { Draw(baseBm, bm, 0, 0); }
  void Draw(TDIBSection& baseBm, const TDIBSection& bm, int left, int top);
  // every pixel of the box (right column and bottom row included) faded toward the colour
  void FadeRect(TDIBSection& baseBm, const TRect& box, TColor colour, double percent);

  // the bilinear sample of the smooth path: pixels outside the source are left out
  static void smoothSample(const uint8_t* const* rows, int sourceWidth, int sourceHeight, double x, double y,
                           uint8_t& r, uint8_t& g, uint8_t& b);

private:
  struct Target;
  struct Source;
  void doDraw(Target& t, const TRect& target, const Source& s);
  std::unique_ptr<TmaskBase> fmask;
};
