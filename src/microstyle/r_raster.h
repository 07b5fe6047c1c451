// Pixel operations of the micro-style library on 24-bit, 8-bit and 1-bit rasters: single
// pixels, fades and blends, one-pixel lines, tinted lines, rectangle, mask and polygon fills
// and the highlight of an object.
//
// Rows of every raster here lie top-down in memory, as the platform's rasters are stored (it has
// no bottom-up bitmap to address). The direct-row forms take `pt0`, the address of the top row,
// and `rowL`, the bytes of one row: row y begins at pt0 + y * rowL.
// Take both from the raster's own row access (`scanLine(0)`, `stride()` / `rowL`).
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class TCanvas;
class TDIBSection;
class TbitmapMono;
class TtriangleTrans;
class Tregion;
class Tview;
struct TPen;

// An 8-bit grey work raster (index = grey level), rows top-down and padded to 4 bytes. It is
// painted through a 24-bit picture of itself, since the platform's painter draws on 24-bit
// rasters only; `strokeLines` paints and takes the grey back.
class Tbitmap8 {
public:
  Tbitmap8();
  Tbitmap8(int width, int height);
  ~Tbitmap8();
  Tbitmap8(Tbitmap8&&) noexcept;
  Tbitmap8& operator=(Tbitmap8&&) noexcept;
  // sizes below 0 count as 0; the bytes start black
  void setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int rowL() const { return rowL_; }
  static int rowLFor(int width) { return (width + 3) & ~3; }
  uint8_t* scanLine(int y) { return bytes_.data() + static_cast<size_t>(y) * rowL_; }
  const uint8_t* scanLine(int y) const { return bytes_.data() + static_cast<size_t>(y) * rowL_; }
  uint8_t at(int x, int y) const { return scanLine(y)[x]; }
  void fill(uint8_t value);
  // the polylines drawn aliased with the pen, whose red channel gives the grey written
  void strokeLines(const TpolyPoints& lines, const TPen& pen);
  // any drawing on a canvas over the raster; the red channel of what is drawn is kept. With
  // an area only that part is handed over and back, so small strokes on a large raster stay
  // cheap; drawing outside the area is lost.
  void paint(const std::function<void(TCanvas&)>& draw, const TRect* area = nullptr);
  // filled polygons (even-odd) in a grey level, outlined by the pen unless its width is 0
  void fillPolygon(const Tpoints& ring, uint8_t level);

private:
  int width_ = 0, height_ = 0, rowL_ = 0;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<TDIBSection> picture_;   // the 24-bit picture painted on, kept for reuse
};

class TBitOps : public TqvObject {
public:
  TBitOps();
  ~TBitOps() override;
  const char* className() const override { return "TBitOps"; }

  TDIBSection* pbm = nullptr;       // target of doFadePixel, set by tintLine (not owned)
  std::unique_ptr<TtriangleTrans> tt;   // triangle mapper of bittri, made on first use
  uint8_t newR = 0, newG = 0, newB = 0;
  double startPercent = 0, endPercent = 0, frequency = 0;
  TNotifyEvent onSetPixel;
  TNotifyEvent onCheckPixel;
  bool pendingOK = false;
  int32_t pendingx = 0, pendingy = 0;
  int32_t pendingOpacity = 0;
  double pendingU = 0;
  uint8_t pendingB = 0, pendingG = 0, pendingR = 0;
  bool pendingWhite = false;

  // ---- pixel access (x the column, y the row from the top)
  bool getPixel(const TDIBSection& bm24, int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const;
  bool getPixel(const TDIBSection& bm24, const uint8_t* pt0, int rowL, int x, int y, uint8_t& r, uint8_t& g,
                uint8_t& b) const;
  void getPixel(TbitmapMono& mono, int x, int y, bool& isWhite) const;
  // 1-bit rows from pt0 and rowL as given
  void getPixel(const TbitmapMono& mono, const uint8_t* pt0, int rowL, int x, int y, bool& isWhite) const;
  int getPixel8(const Tbitmap8&, const uint8_t* pt0, int rowL, int x, int y) const {
    return pt0[static_cast<size_t>(y) * rowL + x];
  }
  void setPixel(TDIBSection& bm24, int x, int y, uint8_t r, uint8_t g, uint8_t b) const;
  void setPixel(TDIBSection& bm24, int x, int y, const uint8_t* colourPt) const;
  void setPixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g, uint8_t b) const;
  void setPixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, TColor colour) const;
  void setPixel(TbitmapMono& mono, int x, int y, bool white) const;
  void setPixel(TbitmapMono& mono, uint8_t* pt0, int rowL, int x, int y, bool white) const;   // 1-bit rows
  uint8_t incrementPixel(Tbitmap8& bm8, int x, int y, uint8_t max) const;
  uint8_t decrementPixel(Tbitmap8& bm8, int x, int y, uint8_t min) const;
  void fill8bit(Tbitmap8& bm8, uint8_t b) const;
  void getPixelD(const TDIBSection& bm24, double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) const;
  void getPixelD(const TDIBSection& bm24, const uint8_t* pt0, int rowL, double x, double y, uint8_t& r,
                 uint8_t& g, uint8_t& b) const;

  // ---- fades and blends
  void fadePixel(TDIBSection& bm24, int x, int y, uint8_t r, uint8_t g, uint8_t b, double percent);
  void fadePixel(TDIBSection& bm24, uint8_t* pt0, int rowL, int x, int y, uint8_t r, uint8_t g, uint8_t b,
                 double percent);
  void fadePixels(TDIBSection& bm24, TbitmapMono& mono, TColor colour, double percent) const;
  void fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, TColor colour, int max, double maxpercent) const;
  void fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, int zero, int min, TColor mincolour, double minpercent,
                  int max, TColor maxcolour, double maxpercent) const;
  void fadePixels(TDIBSection& bm24, const Tbitmap8& bm8, int zero, int min, TColor mincolour,
                  double zerominpercent, double minpercent, int max, TColor maxcolour, double zeromaxpercent,
                  double maxpercent) const;
  void fadePixels(TDIBSection& bm24, const TDIBSection& bm24B, const Tbitmap8& bm8) const;
  void adjustColours(TDIBSection& bm24, bool makeGrey, double percent) const;
  void colourToGrey(TDIBSection& bm24) const { adjustColours(bm24, true, 100); }
  void colourToMono(const TDIBSection& bm24, TbitmapMono& mono);
  void processBitmap(TDIBSection& bm24);
  void merge(TDIBSection& bm24, const TDIBSection& topbm, TColor transparentColour) const;
  void blend(TDIBSection& base24, const TDIBSection& top24, const TRect& box, int opacity) const;

  // ---- lines
  void DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, int x1, int y1, int x2, int y2, uint8_t r, uint8_t g,
                uint8_t b, int opacity);
  void DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, int x1, int y1, int x2, int y2, TColor colour,
                int opacity);
  void DrawLine(TDIBSection& bm24, const Tpoints& a, TColor colour);
  void DrawLine(TDIBSection& bm24, uint8_t* pt0, int rowL, const Tpoints& a, TColor colour);
  void tintLine(TDIBSection& bm, const Tpoints& a);
  void tintLine(TDIBSection& bm, const Tpoints& a, uint8_t r, uint8_t g, uint8_t b, double startPercent,
                double endPercent) {
    tintLine(bm, a, r, g, b, startPercent, endPercent, 1);
  }
  void tintLine(TDIBSection& bm, const Tpoints& a, uint8_t r, uint8_t g, uint8_t b, double startPercent,
                double endPercent, double frequency);
  void doFadePixel(TObject* sender);

  // ---- area fills
  // every pixel of the region's rectangles inside the bitmap blended toward the colour; a
  // missing region fills nothing
  void FillRgn(TDIBSection& bm24, const Tregion* rg, TColor colour, int opacity);
  // every bit of the region's rectangles inside the mask set (white) or cleared
  void FillRgn(TbitmapMono& mono, const Tregion* rg, bool white);
  void FillRect(TDIBSection& bm24, const TRect& box, TColor colour, int opacity) {
    FillRect(bm24, box, colour, opacity, nullptr);
  }
  void FillRect(TDIBSection& bm24, const TRect& box, TColor colour, int opacity, const TNotifyEvent& onPixel);
  void FillMask(TDIBSection& bm24, TbitmapMono& mono, const TRect* bounds, TColor colour, int opacity) {
    doFillMask(bm24, mono, bounds, colour, opacity, 0, nullptr);
  }
  void FillMask(TDIBSection& bm24, TbitmapMono& mono, const TRect* bounds, const TNotifyEvent& onPixel) {
    doFillMask(bm24, mono, bounds, 0, 0, 0, onPixel);
  }
  void doFillMask(TDIBSection& bm24, TbitmapMono& mono, const TRect* bounds, TColor colour, int opacity,
                  int fillMode, const TNotifyEvent& onPixel);
  void polygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity, int edgewidth,
               TColor edgecolour, int edgeopacity, TbitmapMono* monoMask);
  void polygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity, int edgewidth,
               TColor edgecolour, int edgeopacity) {
    polygon(bm24, a, polys, colour, opacity, edgewidth, edgecolour, edgeopacity, nullptr);
  }
  void polygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity) {
    polygon(bm24, a, polys, colour, opacity, 0, 0, 0, nullptr);
  }
  void polygon(TDIBSection& bm24, const Tpoints& a, TColor colour, int opacity, int edgewidth, TColor edgecolour,
               int edgeopacity) {
    polygon(bm24, a, TiList{static_cast<int32_t>(a.size())}, colour, opacity, edgewidth, edgecolour, edgeopacity,
            nullptr);
  }
  void polygon(TDIBSection& bm24, const Tpoints& a, TColor colour, int opacity) {
    polygon(bm24, a, TiList{static_cast<int32_t>(a.size())}, colour, opacity, 0, 0, 0, nullptr);
  }
  void patternPolygon(TDIBSection& bm24, const Tpoints& a, const TiList& polys, TColor colour, int opacity,
                      const TNotifyEvent& onNeedPixel);
  void doNeedPixel2(TObject* sender);
  void highLightObject(TDIBSection& bm24, int obType, const Tpoints& a, const TiList& polys, bool selected);

  // ---- image transforms
  // the box of the bitmap onto the quadrilateral (upper left, upper right, lower right, lower
  // left) as two affine halves meeting on the diagonal from corner 2 to corner 4
  void bitquad(TCanvas& canvas, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const TDIBSection& bm);
  void bitquad(TCanvas& canvas, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, const TRect& box,
               const TDIBSection& bm, bool upperleft, bool lowerright);
  // one corner of a triangle that bittri copies: its pixel on the target and the matching
  // position on the source bitmap
  struct TbitCorner {
    TPoint target;
    xyrec source;
  };
  // fills the target triangle of the three corners from the matching triangle of bm24, inside
  // viewBox (the whole target when nil) and the target; onSetPixel hears of each pixel copied
  void bittri(TDIBSection& targetBM24, const TbitCorner (&corners)[3], const TDIBSection& bm24, const TRect* viewBox);
  // the same with the corners spelled out: (x1, y1) on the target matches (bmx1, bmy1) on bm24
  void bittri(TDIBSection& targetBM24, int x1, int y1, double bmx1, double bmy1, int x2, int y2, double bmx2,
              double bmy2, int x3, int y3, double bmx3, double bmy3, const TDIBSection& bm24, const TRect* viewBox) {
    bittri(targetBM24, {{{x1, y1}, {bmx1, bmy1}}, {{x2, y2}, {bmx2, bmy2}}, {{x3, y3}, {bmx3, bmy3}}}, bm24, viewBox);
  }
  // an area-averaged copy `height` rows high, white pixels left out; owned by the caller
  std::unique_ptr<TDIBSection> shrink(const TDIBSection& bm24, int height, TColor transparentcolour);
  // the bitmap turned a quarter into the target, its top-left pixel at (x, y)
  void revolve(TDIBSection& target24, const TDIBSection& bm24, int x, int y, bool clockwise) const;
  // the image whose lower-left corner is the world point (x1, y1), mp world units a pixel,
  // drawn into the view's canvas at the percentage; the screen rectangle drawn
  TRect RenderBitmap(Tview& view, const TDIBSection& bm, double x1, double y1, double mp, double percent);

private:
  // the one-pixel walk of a polyline: every pixel with its position along the line
  template <class F> void walkLine(const Tpoints& a, F&& visit) const;
  // blends the pixel at p toward (r, g, b) by f
  static void blendAt(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, double f);
};

// The even-odd pixel spans of rings of pixel points: a pixel is in when its centre is. Rows
// of the box only; each span is [x0, x1) of one row.
struct TpixelSpan {
  int32_t y, x0, x1;
};
void evenOddSpans(const Tpoints& a, const TiList& polys, const TRect& box, std::vector<TpixelSpan>& spans);
