// Device-independent rasters and a drawing context over them, in place of DIB sections and
// GDI device contexts. A raster holds blue-green-red pixels, 3 bytes each, rows padded to
// 4 bytes and stored top-down; its canvas paints into the same memory.
#pragma once
#include "platform/p_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCanvas;

class TDIBSection {
public:
  TDIBSection() = default;
  TDIBSection(int width, int height) { setSize(width, height); }
  ~TDIBSection();
  TDIBSection(const TDIBSection& other);
  TDIBSection& operator=(const TDIBSection& other);

  // Rebuilds the pixel store; the pixels are cleared to black. A canvas taken before stays
  // valid and draws into the new pixels, keeping its pen, brush and font (its clip,
  // transform and path start afresh, as on a new device context). Sizes below 0 count as 0;
  // false when the store cannot be had.
  bool setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }                   // bytes per row, a multiple of 4
  static int strideFor(int width) { return ((width * 3) + 3) & ~3; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  // Row y counted from the top of the picture.
  uint8_t* scanLine(int y) { return bits_ + static_cast<size_t>(y) * stride_; }
  const uint8_t* scanLine(int y) const { return bits_ + static_cast<size_t>(y) * stride_; }
  uint8_t* bits() { return bits_; }
  const uint8_t* bits() const { return bits_; }
  size_t byteSize() const { return static_cast<size_t>(stride_) * height_; }

  TColor pixel(int x, int y) const;                        // clNone outside
  void setPixel(int x, int y, TColor c);                   // ignored outside
  void fill(TColor c);

  // The drawing context on this raster, made on first use and kept with the raster.
  TCanvas& canvas();
  bool hasCanvas() const { return canvas_ != nullptr; }
  void releaseCanvas();

  // Image files through the platform's codecs (BMP, PNG, JPEG, TIFF, GIF by extension or
  // contents); false when the file cannot be read or written.
  bool loadImage(const std::string& fileName);
  bool saveImage(const std::string& fileName, int quality = -1) const;

  // Pictures of at least this many bytes take memory of their own from the system, in whole
  // 2 MB pages that the kernel may back with huge pages, and start from its zeroed pages
  // without being cleared again. Smaller ones come from the heap.
  static constexpr size_t mappedFrom = size_t(2) << 20;
  // true when the pixels lie in such memory of their own (tests)
  bool ownMapping() const { return mapped_; }
  // the bytes of pixel memory held, which may exceed what the present size needs (tests)
  size_t heldBytes() const { return capacity_; }

private:
  void allocate(int width, int height);
  void releaseStore();
  int width_ = 0, height_ = 0, stride_ = 0;
  uint8_t* bits_ = nullptr;
  // the pixel memory, kept through changes of size as long as the pixels fit in it
  uint8_t* store_ = nullptr;
  size_t capacity_ = 0;
  bool mapped_ = false;
  std::unique_ptr<TCanvas> canvas_;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TPenEnd { round, square, flat };
enum class TPenJoin { round, bevel, miter };

constexpr int fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

struct TPen {
  TColor color = clBlack;
  std::vector<int> dashes;       // a user dash pattern in pixels: on, off, on, ...; empty uses style
  int width = 1;                 // 0 draws one pixel wide, as 1
  TPenStyle style = TPenStyle::psSolid;
  TPenEnd endCap = TPenEnd::round;
  TPenJoin join = TPenJoin::round;
  bool cosmetic = true;          // width in device pixels, not scaled by the world transform
};

struct TBrush {
  TColor color = clWhite;
  TBrushStyle style = TBrushStyle::bsSolid;
};

struct TFont {
  std::string name = "Arial";
  // pixels: negative gives the character (em) height, positive the cell height
  int height = -13;
  int styles = 0;                // fsBold | fsItalic | fsUnderline | fsStrikeOut
  TColor color = clBlack;
  int orientation = 0;           // tenths of a degree, counter-clockwise
  bool antialias = true;
  int weight = 0;                // 0 follows fsBold; else 100 (thin) .. 900 (black)
  void setSize(int points, int pixelsPerInch = 96) { height = -((points * pixelsPerInch + 36) / 72); }
};

// a corner of a gradient fill: position and colour
struct TTriVertex {
  int x = 0, y = 0;
  TColor color = clBlack;
};

struct TTextMetric {
  int height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
};

// text alignment flags as SetTextAlign takes them
constexpr int TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int GM_COMPATIBLE = 1, GM_ADVANCED = 2;
constexpr int MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;

class TCanvas {
public:
  explicit TCanvas(TDIBSection& target);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TDIBSection& target() { return target_; }

  // the current drawing tools; changes take effect at the next drawing call
  TPen pen;
  TBrush brush;
  TFont font;

  // outlines with the pen; areas filled with the brush and outlined with the pen
  void moveTo(int x, int y);
  void lineTo(int x, int y);
  TPoint penPos() const { return penPos_; }
  void polyline(const TPoint* pts, int count);
  void polygon(const TPoint* pts, int count);
  void polyPolygon(const TPoint* pts, const int* counts, int polyCount);
  void polyPolyline(const TPoint* pts, const int* counts, int lineCount);
  void setPolyFillMode(int mode) { fillMode_ = mode; }     // ALTERNATE or WINDING
  int polyFillMode() const { return fillMode_; }
  // pixels left..right-1, top..bottom-1, outline drawn inside
  void rectangle(int left, int top, int right, int bottom);
  void rectangle(const TRect& r) { rectangle(r.left, r.top, r.right, r.bottom); }
  void ellipse(int left, int top, int right, int bottom);
  void fillRect(const TRect& r);                            // brush only, no outline
  void frameRect(const TRect& r);                           // one-pixel frame in the brush colour
  TColor pixel(int x, int y) const { return target_.pixel(x, y); }
  void setPixel(int x, int y, TColor c);

  // text, placed by the alignment flags; an opaque background unless the brush is clear.
  // Between beginPath and endPath the text adds its outlines to the path instead.
  void textOut(int x, int y, const std::string& text);
  void setTextAlign(int flags) { textAlign_ = flags; }
  int textAlign() const { return textAlign_; }
  void setBkMode(int mode) { bkMode_ = mode; }
  int bkMode() const { return bkMode_; }
  TSize textExtent(const std::string& text);
  int textWidth(const std::string& text) { return textExtent(text).cx; }
  int textHeight(const std::string& text) { return textExtent(text).cy; }
  TTextMetric textMetrics();

  // clipping: a rectangle in device pixels replaces the clip; intersect narrows it (logical
  // coordinates); an empty rectangle pointer removes the clip
  void selectClipRect(const TRect* deviceRect);
  void intersectClipRect(int left, int top, int right, int bottom);
  void selectClipPolygon(const TPoint* pts, const int* counts, int polyCount, int mode);
  bool hasClip() const;

  // world transform: only honoured in the advanced graphics mode, as on Windows
  int setGraphicsMode(int mode);
  int graphicsMode() const { return graphicsMode_; }
  XFORM worldTransform() const { return xform_; }
  bool setWorldTransform(const XFORM& x);
  bool modifyWorldTransform(const XFORM& x, int mode);

  // Paths: between beginPath and endPath the drawing calls of lines and shapes add figures
  // to the path instead of drawing; the closed path is then stroked, filled or made the clip.
  void beginPath();
  void endPath();
  void abortPath();
  void closeFigure();
  bool pathOpen() const { return pathState_ == 1; }
  bool hasPath() const { return pathState_ == 2; }
  bool strokePath();
  bool fillPath();
  bool strokeAndFillPath();
  // combines the clip with the path (RGN_AND, RGN_COPY, RGN_OR, RGN_DIFF); false without a path
  bool selectClipPath(int mode);
  // the path's figures as polygons in device pixels, curves flattened; empty without a path
  std::vector<std::vector<TPoint>> pathPolygons();
  // the outline of the path stroked with the current pen becomes the path
  bool widenPath();

  // colour gradients: a box from its top-left to its bottom-right corner, vertical or
  // horizontal; triangles with their three corner colours interpolated
  void gradientBox(const TRect& box, TColor first, TColor second, bool vertical);
  void gradientTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c);
  // a source raster drawn at a constant opacity (0 transparent .. 255 opaque)
  void alphaBlend(const TRect& dest, const TDIBSection& source, const TRect& sourceRect, int opacity);

  void arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
  // The arc of the ellipse in the box from its radial through (x1, y1) to its radial through
  // (x2, y2), in the arc direction as seen on the screen (equal radials give the whole
  // ellipse), after a line from the pen position to the arc's start; the pen position ends
  // at the arc's end. While a path is open both join the path's figure.
  void arcTo(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
  void setArcDirection(int direction) { arcDirection_ = direction; }   // AD_COUNTERCLOCKWISE or AD_CLOCKWISE
  int arcDirection() const { return arcDirection_; }
  void roundRect(int left, int top, int right, int bottom, int w, int h);
  void setTextCharacterExtra(int pixels) { charExtra_ = pixels; }
  int textCharacterExtra() const { return charExtra_; }

  // the state of tools, clip and transform, saved and restored in stack order
  int saveDC();
  bool restoreDC(int level);                                // -1 restores the last saved

  // pixels of another raster onto this one; stretched smoothly when halftone is set
  void draw(int x, int y, const TDIBSection& source);
  // the same, leaving out the source's pixels of the transparent colour (a bitmap drawn with
  // its transparent colour set); through the world transform, smoothed when halftone is set
  void drawTransparent(int x, int y, const TDIBSection& source, TColor transparentColour);
  void stretchDraw(const TRect& dest, const TDIBSection& source, const TRect& sourceRect, bool halftone);
  void setHalftone(bool on) { halftone_ = on; }
  bool halftone() const { return halftone_; }

  // the painter's private state; only the platform layer reads it
  struct Impl;
  Impl* impl() { return impl_.get(); }
  // follows the raster's memory after its size changed
  void rebind();

private:
  void applyTransform();
  int pathState_ = 0;   // 0 none, 1 open, 2 closed
  int charExtra_ = 0;
  TDIBSection& target_;
  std::unique_ptr<Impl> impl_;
  TPoint penPos_;
  int fillMode_ = ALTERNATE;
  int arcDirection_ = AD_COUNTERCLOCKWISE;
  int textAlign_ = TA_LEFT | TA_TOP;
  int bkMode_ = OPAQUE;
  int graphicsMode_ = GM_COMPATIBLE;
  XFORM xform_;
  bool halftone_ = false;
  struct Saved;
  std::vector<Saved> saved_;
};
