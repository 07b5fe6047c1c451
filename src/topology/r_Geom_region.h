// Regions made from screen polygons and 1-bit masks, and traced back into rings of pixels
// and polygons in world coordinates (TrgnMake); thinning of traced staircase lines
// (TTidyLine).
//
// A region is a list of pixel rectangles, each one run of set pixels in one row, with right
// and bottom outside the rectangle. Pixel coordinates have x to the right and y downwards.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <vector>

class TbitmapMono;
class Tview;

class Tregion {
public:
  std::vector<TRect> rects;   // in rows from the top, left to right within a row
  TRect box;                  // the bounding box, right and bottom outside
  bool contains(int32_t x, int32_t y) const;
};
using HRGN = Tregion*;

// one run of set pixels of a mask row, both ends inclusive
struct yxxRec {
  int32_t x1 = 0, x2 = 0, y = 0;
};

class TrgnMake : public TqvObject {
public:
  TrgnMake();
  ~TrgnMake() override;
  const char* className() const override { return "TrgnMake"; }

  std::vector<yxxRec> yxx;   // the runs of the last mask scan
  int32_t cnt = 0;           // runs in use
  int32_t limit = 2000;      // capacity of the run list, raised by 500 whenever it is reached
  int32_t pendingX = 0, pendingY = 0;
  bool whiteAsBlack = false; // mask scans take clear pixels as set

  // the polygons filled (or, with a line width of 1 or more, drawn as lines) on the region
  // surface and scanned back as a region; a holds the points of all rings one after
  // another, polys the number of points of each ring (empty: one ring of all points).
  // With another region, drawing is clipped to it combined by mode (1 and, 2 or, 3 xor,
  // 4 difference, 5 copy).
  HRGN PolyRgn(int32_t width, int32_t height, const Tpoints& a, const TiList& polys);
  HRGN PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, const Tpoints& a, const TiList& polys);
  HRGN PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, const Tpoints& a, const TiList& polys,
               const Tregion* other, int32_t mode, int32_t linewidth);
  // whether the pixel is set after the last polygon region; false outside its box
  bool ptInRgn(int32_t x, int32_t y) const;
  const TRect& box() const { return fbox; }
  TbitmapMono& mono() { return *bm; }

  // the runs of set pixels of the whole mask or of a box of it (inclusive) as a region;
  // nullptr when no pixel is set
  HRGN MonoToRgn(TbitmapMono& mono);
  HRGN MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, TbitmapMono& mono);

  // the outline rings of a region, in pixels: each closed, its pixels on the region's edge
  bool RgnToXY(const Tregion* r, TpolyPoints& xy);
  // the same as polygons in world coordinates through the view
  bool RgnToXY(const Tview& view, const Tregion* r, TpolyPolyXYvalues& polys);
  // a new region with the same rectangles, owned by the caller
  std::unique_ptr<Tregion> CopyRgn(const Tregion* source) const;
  // onPixel for every pixel of the runs of the last mask scan, row by row
  void ProcessRgn(const TNotifyEvent& onPixel);
  void refreshBm(int32_t width, int32_t height);

private:
  HRGN scan(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, TbitmapMono& mono);
  void addRun(int32_t x1, int32_t x2, int32_t y);
  std::unique_ptr<Tregion> r;
  std::unique_ptr<TbitmapMono> bm;    // the drawing surface of the polygon regions
  std::unique_ptr<TbitmapMono> mBm;   // the surface on which outlines are traced
  TRect fbox;
};

class TTidyLine : public TqvObject {
public:
  TTidyLine() = default;
  const char* className() const override { return "TTidyLine"; }

  double minResolution = 0.5;    // the least segment length kept, in world units
  double angularPrecision = 3.0; // the width in degrees of one direction step

  // the stretch from vertex start to vertex finish thinned; the rest of the line kept
  void tidy(double min, int32_t start, int32_t finish, Txyvalues& xy);
  void tidy(double min, Txyvalues& xy);
  // min = four pixels of the view
  void tidy(const Tview& view, Txyvalues& xy);
  // xy := the screen points in world coordinates, then tidied
  void tidy(const Tview& view, Txyvalues& xy, const Tpoints& points);
};
