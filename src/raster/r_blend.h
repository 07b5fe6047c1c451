// The blending toolkit of the services object: block transfers cut into strips, constant-
// opacity blends, tints of boxes and polygons (with a graded edge band), blends through a
// mask, textures and masked copies. Boxes are in device pixels of the target canvas. A mask
// is a black-and-white 24-bit picture: a pixel counts as white when its mean is 128 or more.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TCanvas;
class TDIBSection;
struct TclipRuns;
class Ttrans;

// raster operations of the block transfers
constexpr uint32_t SRCCOPY = 0x00CC0020, MERGECOPY = 0x00C000CA;

class Tblend : public TObject {
public:
  Tblend();
  ~Tblend() override;
  const char* className() const override { return "Tblend"; }
  const char* unitName() const override { return "r_blend"; }
  Tblend(const Tblend&) = delete;
  Tblend& operator=(const Tblend&) = delete;

  std::unique_ptr<TDIBSection> tiny;       // solid-colour source of the box tint, 200 × 200
  std::unique_ptr<TDIBSection> temp;       // scratch picture, grown and never shrunk
  std::unique_ptr<TDIBSection> polybm;     // colour and edge picture of the polygon tint
  std::unique_ptr<Ttrans> trans;
  int32_t maxsize = 25000000;              // target pixels per transfer
  // scratch for grey conversion: one byte a pixel, the index of the nearest entry of the
  // grey palette (the platform has no 8-bit palette bitmaps); grown and never shrunk
  std::vector<uint8_t> tempGray;
  std::unique_ptr<TDIBSection> tempmask;   // scratch mask
  const TDIBSection* customBM = nullptr;   // when set, the box tint blends this picture

  // the constant alpha of a percentage: round(|percent| × 255 / 100), percent capped at 100
  static uint8_t constantAlpha(double percent);
  // the strips of a transfer of that size: first target column and width of each
  std::vector<std::pair<int, int>> strips(int width, int height) const;

  // ---- strip-cut transfers; true while every strip succeeds
  int AlphaBlend(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                 int stop, int swidth, int sheight, uint8_t alpha);
  bool PercentBlend(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                    int stop, int swidth, int sheight, double percent);
  // the blend at full constant alpha weighted by each source pixel's own alpha; the pixel
  // store has three bytes a pixel and no alpha, so every source pixel counts as opaque
  int Blend32(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
              int stop, int swidth, int sheight);
  bool BitBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sourceX,
              int sourceY, uint32_t rop);
  bool CopyRect(TCanvas& target, const TDIBSection& source, const TRect& targetBox, int sourceX, int sourceY);
  // halftone when the target is narrower than the source, colour-on-colour otherwise
  bool StretchBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                  int stop, int swidth, int sheight, uint32_t rop);
  bool StretchBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sleft,
                  int stop, int swidth, int sheight, uint32_t rop, int stretchMode);
  // the source copied where the mask (read at maskX, maskY) is black, or white with whereWhite:
  // the painter has no four-way raster operations, so the side of the mask that takes the
  // source stands for the pair of copy and keep that the masked copy is asked for
  bool MaskBlt(TCanvas& target, int left, int top, int width, int height, const TDIBSection& source, int sourceX,
               int sourceY, const TDIBSection& mask, int maskX, int maskY, bool whereWhite = false);
  // the source rectangle copied onto the parallelogram of three corners (top left, top
  // right, bottom left); with a mask (read from maskX, maskY, repeated when smaller than the
  // source) only where the mask is white, the target kept where it is black
  bool PlgBlt(TCanvas& target, const TPoint corners[3], const TDIBSection& source, int sleft, int stop, int swidth,
              int sheight, const TDIBSection* mask = nullptr, int maskX = 0, int maskY = 0);

  // ---- constant-opacity blends of whole pictures
  bool PercentBlend(TCanvas& target, const TDIBSection& source, int x, int y, double percent);
  bool PercentBlend(TCanvas& target, const TDIBSection& source, int x, int y, int width, int height, double percent);
  bool PercentBlend(TCanvas& target, TCanvas& source, int width, int height, double percent);
  bool PercentBlend(TCanvas& target, TCanvas& source, const TRect& box, double percent);
  // the source's box shown at percent (copied at 100 or more), grey when asked, where the
  // mask (at maskOffset) is white, or black with invertMask; the target's own pixels elsewhere
  void PercentBlend(TCanvas& target, TCanvas& source, const TRect& box, double percent, const TDIBSection& mask,
                    bool invertMask, bool grayscale, TPoint maskOffset);
  void PercentBlend(TCanvas& target, TCanvas& source, const TRect& box, double percent, const TDIBSection& mask) {
    PercentBlend(target, source, box, percent, mask, false, false, TPoint{box.left, box.top});
  }
  // a handler draws on a copy of the target's (0, 0, width, height), shown back at percent
  void PercentBlend(TCanvas& target, int width, int height, double percent,
                    const std::function<void(TCanvas& copy)>& onDraw);

  // ---- tints
  // the box (both edges included for colour -1, which lightens the greys) at percent
  void Tint(TCanvas& canvas, TRect box, TColor colour, int percent);
  void Tint(TCanvas& canvas, const TRect& box, const Tpoints& points, const TiList& parts, TColor colour, int percent);
  void Tint(TCanvas& canvas, const TRect& box, const Tpoints& points, const TiList& parts, TColor colour,
            TColor edgeColour, int edgeWidth, bool graded, int percent);
  // the box tint only where the mask (read in canvas coordinates, or at the offset) is black,
  // or white with invertMask
  void Tint(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask, bool invertMask);
  void Tint(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask, bool invertMask,
            TPoint maskOffset);
  // the area (0, 0, width, height) tinted where the mask is white, or black with invertMask
  void Tint(TCanvas& canvas, int width, int height, TColor colour, int percent, const TDIBSection& mask,
            bool invertMask = false);
  // the colour painted where the mask, placed at the box's corner, is black
  void MonoAsColour(TCanvas& canvas, const TRect& box, TColor colour, const TDIBSection& mono);

  // ---- other pictures
  void Texture(TCanvas& target, const TDIBSection& grey, TColor colour, int opacity, int x, int y, int width,
               int height);
  void Texture(TDIBSection& target24, const TDIBSection& grey, TColor colour, int opacity, int x, int y, int width,
               int height);
  // The same blend from a picture of levels in place of the greys: width × height bytes, rows
  // stride apart, a pixel of level v standing for a grey whose blue byte is greyOfLevel[v]
  // (level 0: no ink), blended as Texture blends the grey picture they stand for, only within
  // the runs given (in the levels' own pixels) as though the levels beyond them were 0; false
  // (nothing done) when the target does not draw device pixels, where that picture is needed
  bool TextureOfLevels(TCanvas& target, const uint8_t* levels, int stride, const uint8_t (&greyOfLevel)[256],
                       TColor colour, int opacity, int x, int y, int width, int height,
                       const TclipRuns* within = nullptr);
  // the picture where the mask is black, the canvas where it is white
  bool MaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, const TDIBSection& mask);
  bool ColourMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, TColor colour);
  bool WhiteMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture);
  // the picture's non-white pixels, merged with the canvas's brush colour when merge is set
  bool WhiteMaskDraw(TCanvas& canvas, const TRect& box, const TDIBSection& picture, bool merge);
  // an edge band of the colour inside the polygon, in steps of narrowing pens with rising opacity
  void FeatherEdge(TCanvas& canvas, int width, int height, const Tpoints& points, const TiList& parts, TColor colour,
                   int edgeWidth, int percent, int steps);
  // a handler draws on a copy of the canvas, shown inside the polygon at percent
  void MaskPolygon(TCanvas& canvas, int width, int height, const Tpoints& points, const TiList& parts, int percent,
                   const std::function<void(TCanvas& copy)>& onWantDraw);
  static std::vector<TColor> graypalette();
  // from the colour (entry 0) to white (entry 255)
  static std::vector<TColor> tintPalette(uint8_t blackRed, uint8_t blackGreen, uint8_t blackBlue);
  // the mono picture sized like the colour one: white where the colour is, black elsewhere
  static void ColourToMono(const TDIBSection& colourBm, TDIBSection& mono, TColor colour);
  // one rectangle per run of white pixels in each row; one pixel larger right and below
  // when overlapping
  static std::vector<TRect> MaskToRgn(const TDIBSection& mono, bool overlapping);

private:
  // the box tint with the picture already on a canvas
  void tintBox(TCanvas& canvas, TRect box, TColor colour, int percent);
  // whether the tint of a scratch copy of the box is worked out per pixel from the pixel alone
  bool tintsPerPixel(TDIBSection& scratch, const TRect& box, TColor colour, int percent);
  // that tint applied to the canvas's pixels in place: on the wanted side of the mask (when
  // given) within the clip, or of the given runs (in the raster, within the clip)
  void tintPixels(TCanvas& canvas, const TRect& box, TColor colour, int percent, const TDIBSection* mask,
                  bool invertMask, TPoint maskOffset, const TclipRuns* runs);
  TDIBSection& grownTemp(int width, int height);
  // the polygon's tint with its band (widths 2 half .. 2) straight through runs of its clip
  // that lie within its fill (in the raster, within the box b)
  struct BandTint {
    TColor colour, edgeColour;
    int half;   // the band's half width in pixels
    bool graded;
    int percent;
  };
  void tintBanded(TCanvas& canvas, const TRect& b, const Tpoints& points, const TiList& parts, const BandTint& tint,
                  const TclipRuns& runs);
};
