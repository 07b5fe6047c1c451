// The 24-bit bitmap with a canvas, the off-screen buffer of views and panels; a stack of
// canvas world transforms and clips; gradient fills of boxes and triangles.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base.h"

#include <array>
#include <vector>

class TCanvas;

// a vertex of the gradient fill: its position and its colour channels as 16-bit values
// (colour value × 256)
struct TTRIVERTEX {
  int32_t x = 0, y = 0;
  uint16_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
};

// stretch modes of the block transfers
constexpr int COLORONCOLOR = 3, HALFTONE = 4;

// A polygon or polyline in parts: more than one part count draws one ring or line per
// count; otherwise all points form one ring or line. Counts that run past the points stop.
void polygonParts(TCanvas& canvas, const Tpoints& points, const TiList& parts);
void polylineParts(TCanvas& canvas, const Tpoints& points, const TiList& parts);

class Tbm24 : public TrawBitmap24 {
public:
  Tbm24();
  ~Tbm24() override;
  // the canvas on the buffer, made on first use; it always draws into the current pixels,
  // through every change of size and every load. The canvas belongs to the pixel store,
  // which rebinds it whenever its memory is made afresh, so no size handler rebinds it here
  // and onChangeSize stays free for the buffer's owner.
  TCanvas& cv();
  TCanvas& getcv() { return cv(); }
  TrawBitmap24& getRaw() { return *this; }
  using TrawBitmap24::Draw;
  // the whole buffer copied onto a canvas at (0, 0)
  void Draw(TCanvas& canvas) { Draw(canvas, 0, 0); }
  // the polygon filled with the canvas's brush colour at an opacity, through a clip of its
  // path; one ring when parts has fewer than 2 entries
  void fillPolygon(const Tpoints& points, const TiList& parts, int opacity);
};

// The source's pixels into the target, which takes the source's size first.
void copyPixels(Tbm24& source, Tbm24& target);

// Pushes and pops of a canvas's world transform, and saved clip states. Pops undo exactly
// what the matching push saved, in reverse order.
class Ttrans : public TObject {
public:
  Ttrans() = default;
  ~Ttrans() override = default;   // the stacks go without touching any canvas
  const char* className() const override { return "Ttrans"; }

  // saves the canvas's graphics mode and transform, then puts space first: coordinates go
  // through (rotation by sine and cosine, scale, then the shift) before the transform in force
  void move(TCanvas& canvas, double dx, double dy, double sine, double cosine, double scaleX, double scaleY);
  void move(TCanvas& canvas, double dx, double dy, double sine, double cosine, double scale) {
    move(canvas, dx, dy, sine, cosine, scale, scale);
  }
  void move(TCanvas& canvas, double dx, double dy, double sine, double cosine) {
    move(canvas, dx, dy, sine, cosine, 1, 1);
  }
  void move(TCanvas& canvas, double dx, double dy, double rotation);
  // puts back the last saved transform and graphics mode; false when nothing was saved
  bool clear();
  void clearAll();
  int depth() const { return static_cast<int>(a.size()); }

  // saves the canvas's state (not its pen, brush and font) on the clip stack
  void saveclip(TCanvas& canvas);
  // saves, then narrows the clip to the rectangle
  void clip(TCanvas& canvas, int left, int top, int right, int bottom);
  // saves, then narrows the clip to the canvas's closed path; false (state restored) without one
  bool clipToPath(TCanvas& canvas, bool keepAll);
  bool clipToPath(TCanvas& canvas) { return clipToPath(canvas, false); }
  // restores the state of the last saved clip
  void unclip();

  // the painter's transform holds doubles: the values are not cut to single precision
  XFORM space;

private:
  struct XformRec {
    XFORM form;
    int mode = 0;
  };
  struct dcRec {
    TCanvas* canvas = nullptr;
    int saved = 0;
  };
  TCanvas* fcanvas = nullptr;
  std::vector<XformRec> a;
  std::vector<dcRec> dcr;
};

constexpr int GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2;

// the platform's gradient fill: boxes or triangles of corner colours; 0 when nothing was drawn
using TgradientFillFunc = int (*)(TCanvas& canvas, const TTRIVERTEX* vertices, int vertexCount, const uint32_t* mesh,
                                  int meshCount, int mode);

// Colour gradients through the platform's gradient fill.
class Tgradient : public TObject {
public:
  Tgradient();
  ~Tgradient() override;
  const char* className() const override { return "Tgradient"; }

  // the bound gradient fill, or none: then every fill does nothing, but `gradBox` and
  // `gradBoxH` draw their flat mid-colour. The painter's own gradient fill is bound at
  // creation: there is no system library to load and no module handle to keep.
  TgradientFillFunc pt = nullptr;

  // boxes (two vertex indices each: upper left, lower right) or triangles (three indices);
  // 0 when nothing could be drawn
  int GradientFill(TCanvas& canvas, const TTRIVERTEX* vertices, int vertexCount, const uint32_t* mesh, int meshCount,
                   int mode);
  void sc(int index, int x, int y, TColor colour);
  void tr(int index, int a, int b, int c);
  // top to bottom; nothing unless box.top < box.bottom. When the fill fails the box is
  // filled flat with the half-way colour.
  void gradBox(TCanvas& canvas, const TRect& box, TColor colourTop, TColor colourBottom);
  void gradBoxH(TCanvas& canvas, const TRect& box, TColor colourLeft, TColor colourRight);
  void GradientTriangle(TCanvas& canvas, int x1, int y1, TColor colour1, int x2, int y2, TColor colour2, int x3, int y3,
                        TColor colour3);
  // a fan of triangles from the points to a seed
  void gradepoly(TCanvas& canvas, const TPoint* points, uint16_t count, int seedX, int seedY, TColor edgeColour,
                 TColor seedColour);

  std::vector<TTRIVERTEX> corners;
  std::vector<std::array<uint32_t, 3>> tri;
};
