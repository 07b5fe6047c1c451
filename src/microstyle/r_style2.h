// TpolyClip: the even-odd pixel mask of one polygon in a view, the visible pieces of its
// outline, and the fills painted through that mask into a 24-bit raster (solid, at an
// opacity with an edge band, tiled pattern, hatches, rows of symbols, scattered dots).
//
// The view's box is expected to start at (0, 0) and cover the target raster, so screen,
// mask and raster positions coincide; mask positions are kept apart all the same.
#pragma once
#include "geometry/r_base_coords.h"
#include "microstyle/r_raster.h"
#include "platform/p_types.h"
#include "services/r_base.h"
#include "styles/r_fancyStyle.h"

#include <cstdint>
#include <memory>
#include <vector>

class TDIBSection;
class TgobArray;
class TRgn;
class Tview;
class TbitmapMono;
class TmicroSymbols;
class TmicroStyle;
namespace r_fancyStyle {
class TFillData;
}

class TpolyClip : public TObject {
  struct Stamp;

public:
  TpolyClip();
  ~TpolyClip() override;
  const char* className() const override { return "TpolyClip"; }
  const char* unitName() const override { return "r_style2"; }
  TpolyClip(const TpolyClip&) = delete;
  TpolyClip& operator=(const TpolyClip&) = delete;

  TmicroStyle* ms = nullptr;          // the micro-style engine using this clipper (not owned); its
                                      // symbol set draws the symbol fills
  Tview* fview = nullptr;             // the view of the last Polygon (not owned)
  bool asmetres = false;
  std::vector<uint8_t> a;             // the mask, width × height bytes from the top; non-zero inside
  bool found = false;
  TRect scope;                        // the area of the textured fills, mask coordinates
  int32_t width = 0, height = 0;
  std::unique_ptr<Tbitmap8> bm8;      // work raster of painted edge strokes and of hatches left to the painter
  std::vector<Stamp> bm;              // the symbol stamps of the running symbol fill, for that call only
  std::unique_ptr<TbitmapMono> dotBm; // the stamp of one polygon-shaped dot, black on the dot
  uint8_t* pt08 = nullptr;            // bm8's top row (rows top-down)
  uint8_t* pt0 = nullptr;             // the target's top row (rows top-down)
  int32_t rowL8 = 0, rowL = 0;        // their row lengths
  int32_t pendingx = 0, pendingy = 0;
  TRect bounds;                       // the crossings of the last Polygon, both ends included
  TpolyPoints lines;                  // the visible pieces of the outline, screen pixels
  TpolyXyValues linesD;               // their world vertices, kept when wantWorldXY
  bool wantWorldXY = false;
  // hatches of solid one-pixel lines are stepped here and written into the work raster; off,
  // the painter draws every line (the same pixels)
  bool directHatch = true;
  // solid upright hatches of one colour (FillWithHatch's first form) are laid a row of the
  // mask at a time; off, pixel by pixel (the same pixels)
  bool rowHatch = true;
  // the stamps of plain symbols are kept between fills and drawn again only when the symbol,
  // its size or the set's settings change, and laid row by row over their ink; off, every
  // fill draws its stamps and lays them pixel by pixel (the same pixels)
  bool keepStamps = true;

  bool Polygon(Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy);
  bool Polygon(Tview& view, const TpolyXyValues& xy);
  // one mask of the polygon objects of the list that meet the view; overlaps cancel out
  void makeMask(Tview& view, TgobArray& polys);
  // inside the polygon at a mask position; false outside the mask
  bool inPoly(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && a[static_cast<size_t>(y) * width + x] != 0;
  }
  // the region of the mask's inside pixels, owned by the caller; nullptr when the mask is empty
  std::unique_ptr<TRgn> getAsRgn() const;
  int32_t px(double d) const;
  double pxd(double d) const;
  void getBm8(TDIBSection& bm24);
  // marks part of the work raster as painted, so that the next getBm8 clears it
  void markBm8(const TRect& r);
  void vertices(TDIBSection& bm24);

  // ---- plain fills
  void Fill(const TNotifyEvent& onPixel);
  void Fill(TDIBSection& bm24, TColor colour);
  void Fill(TDIBSection& bm24, TColor colour, double percent) { Fill(bm24, colour, percent, 0, 0, 0, false, false); }
  void Fill(TDIBSection& bm24, TColor colour, double percent, int edgewidth, TColor edgecolour, double edgeOpacity,
            bool edgeGraded, bool edgeOut);
  void FillWithPattern(TDIBSection& bm24, const TDIBSection& pattern24, TColor transParentColour) {
    FillWithPattern(bm24, pattern24, 0, 0, transParentColour);
  }
  void FillWithPattern(TDIBSection& bm24, const TDIBSection& pattern24, int leftx, int topy, TColor transParentColour);

  // ---- textured fills
  // one set of hatch lines: its line type (20 solid .. 24 dash-dot-dot), colour, width and
  // spacing in pixels, the dash, dot and gap lengths of a broken line in pixels, and its opacity
  // in percent
  struct ThatchLines {
    int linestyle = lineSolid;   // a TlineKind
    TColor colour = clBlack;
    int width = 1;
    int spacing = 1;
    int dash = 0, dot = 0, gap = 0;
    int opacity = 100;
  };
  void FillWithHatch(TDIBSection& bm24, int hatchstyle, TColor colour, int width, int spacing) {
    FillWithHatch(bm24, hatchstyle, {.colour = colour, .width = width, .spacing = spacing});
  }
  // one hatch drawn pixel by pixel over the scope (the opacity is not used)
  void FillWithHatch(TDIBSection& bm24, int hatchstyle, const ThatchLines& lines);
  void FillWithHatch(TDIBSection& bm24, int hatchstyle, int linestyle, TColor colour, int width, int spacing, int dash,
                     int dot, int gap) {
    FillWithHatch(bm24, hatchstyle,
                  {.linestyle = linestyle, .colour = colour, .width = width, .spacing = spacing, .dash = dash, .dot = dot,
                   .gap = gap});
  }
  // one or two interleaved hatches drawn with pens over the bounds
  void FillWithHatch(TDIBSection& bm24, int hatchstyle, const ThatchLines& lines1, const ThatchLines& lines2);
  void FillWithHatch(TDIBSection& bm24, int hatchstyle, int linestyle1, TColor colour1, int width1, int spacing1,
                     int dash1, int dot1, int gap1, int opacity1, int linestyle2, TColor colour2, int width2,
                     int spacing2, int dash2, int dot2, int gap2, int opacity2) {
    FillWithHatch(bm24, hatchstyle,
                  {.linestyle = linestyle1, .colour = colour1, .width = width1, .spacing = spacing1, .dash = dash1,
                   .dot = dot1, .gap = gap1, .opacity = opacity1},
                  {.linestyle = linestyle2, .colour = colour2, .width = width2, .spacing = spacing2, .dash = dash2,
                   .dot = dot2, .gap = gap2, .opacity = opacity2});
  }
  // rows of built-in symbols drawn from the symbol set of the engine ms
  void FillWithSymbol(TDIBSection& bm24, int option, TColor colour, int height, int spacing, int trim,
                      TmicroStyle* ms);
  void FillWithSymbol(TDIBSection& bm24, const r_fancyStyle::TFillData& fd);
  void FillWithDots(TDIBSection& bm24, const r_fancyStyle::TFillData& fd);

private:
  double pxd0(double d) const;
  // inside test at a screen position
  bool insideAt(int32_t x, int32_t y) const { return inPoly(x - box_.left, y - box_.top); }
  void rasterise(double xd1, double yd1, double xd2, double yd2, bool lastSegment, const xyrec& w1, const xyrec& w2);
  void applyCrossing(int32_t x, int32_t y, bool lastRow, bool& visible);
  void addToPiece(TPoint p1, TPoint p2, const xyrec& w1, const xyrec& w2);
  void endPiece();
  struct StampCache;
  std::unique_ptr<StampCache> stamps_;
  // fills the stamp (its size set) with the symbol code of the set drawn symbolHeight pixels
  // high at its centre, its lines linePx wide; without a set the stamp stays empty
  void stamp(TmicroSymbols* symbols, int code, int symbolHeight, int linePx, Stamp& st);
  void paintStamp(TDIBSection& bm24, const Stamp& st, int left, int top, int trim, TColor colour);
  bool polygonDot(TDIBSection& bm24, int x, int y, double r, int mode, TColor colour, bool& collapsed);
  TRect box_;             // the view's box at the last Polygon
  size_t pieces_ = 0;     // pieces ended so far
  bool firstCrossing_ = true;
  bool pieceOpen_ = false;
  TRect bm8Dirty_;                    // the part of bm8 painted since it was last cleared
  int32_t maskDirtyTop_ = 0, maskDirtyBottom_ = 0;   // mask rows that may hold inside bytes
  int32_t maskDirtyLeft_ = 0, maskDirtyRight_ = 0;   // and the columns of those rows
  // the edge band of the last Fill, one level a pixel over its area, and what it was worked
  // out from; kept between fills so that their room is not taken anew for every polygon
  std::vector<uint8_t> band_;
  // the lines of the last two-hatch fill stepped here, one byte a pixel over its area
  std::vector<uint8_t> hatchWork_;
  std::vector<TPoint> bandPoints_;
  std::vector<int> bandCounts_, bandWidths_;
};
