// The scan-line rasteriser of the 3D views: screen shapes (polygons with holes, rectangles,
// canvas paths, pixel chains of polylines, white pixels of a 1-bit mask) walked pixel by
// pixel through a handler, with an optional value interpolated across the screen by a plane.
//
// One membership rule holds for every region: a pixel is in when its centre is inside, by
// the even-odd (or, for paths drawn so, the winding) rule; a centre exactly on an edge
// belongs to the region on the edge's right. Spans are therefore half-open along each scan
// line, rectangles lose their right column and bottom row, and polygons that share an edge
// never share or miss a pixel.
#pragma once
#include "geometry/r_base_coords.h"
#include "platform/p_types.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TplaneBasic;
class TbitmapMono;
class TCanvas;
struct TPen;

// A region as bands of rectangles: bands from top to bottom, rectangles left to right
// within a band, rows of equal spans merged into one band. Right and bottom edges are
// outside, as a rectangle's are.
class TscanRegion {
public:
  std::vector<TRect> rects;
  bool empty() const { return rects.empty(); }
  // the smallest rectangle holding every rectangle; all 0 when empty
  TRect bounds() const;
  bool contains(int32_t x, int32_t y) const;
  // the pixels in the region
  int64_t area() const;

  static TscanRegion fromRect(const TRect& box, const TRect* clip);
  // Several closed rings given as consecutive runs of points, one count a ring; scan
  // converted together by the even-odd rule, or the non-zero winding rule when winding is
  // set. Only the rows and columns of the clip are converted, so a shape far larger than
  // the clip costs no more than the clip.
  static TscanRegion fromPolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding,
                                  const TRect* clip);
  // the same into this region, reusing its memory
  void makePolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding, const TRect* clip);
};

// The pixels of a polyline, kept as its sampled segments so that a line of any length costs
// nothing until it is walked, and a walk with a clip visits only the pixels near the clip.
class TpixelChain {
public:
  void clear() { segs_.clear(), fcount = 0; }
  bool empty() const { return fcount == 0; }
  int64_t count() const { return fcount; }
  // each segment in max(|dx|, |dy|) + 1 samples rounded to pixels, later segments without
  // their first sample; fewer than two points give nothing
  void setPolyline(const TPoint* points, size_t n);
  // N + 1 evenly spaced pixels from one end to the other, N = max(|dx|, |dy|); nothing for
  // two equal points
  void setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // every pixel in chain order, with its index; with a clip only those inside it
  void walk(const TRect* clip, const std::function<void(int32_t x, int32_t y, int64_t index)>& onPixel) const;
  Tpoints points() const;

private:
  struct Seg {
    double x0, y0, dx, dy;
    int64_t w;        // samples of the whole segment
    int64_t kStart;   // the first sample walked: 1 where the previous segment gave it
    int64_t first;    // chain index of sample kStart
  };
  std::vector<Seg> segs_;
  int64_t fcount = 0;
};

class Trgn : public TObject {
public:
  using TpixelEvent = std::function<void(Trgn* sender)>;

  Trgn();
  ~Trgn() override;
  Trgn(const Trgn&) = delete;
  Trgn& operator=(const Trgn&) = delete;
  const char* className() const override { return "Trgn"; }
  const char* unitName() const override { return "r_rgnBase"; }

  // what the next execute walks (mode); every walk returns to the region
  enum TwalkMode : int32_t {
    modeRegion = 0,   // the region (the state after creation and after every walk)
    modeChain = 1,    // one pixel chain
    modeMask = 2,     // a 1-bit bitmap
    modeChains = 3    // several pixel chains
  };
  int32_t mode = modeRegion;
  int32_t tag = 0;
  TObject* ob = nullptr;          // free for the user
  int32_t pendingx = 0, pendingy = 0;
  int64_t pendingCnt = 0;
  double pendingU = 0;
  bool inflate = false;           // also the right column and bottom row of every rectangle

  const TscanRegion* region() const { return hasRegion_ ? &rg : nullptr; }
  bool doingAline() const { return fdoingAline; }
  // the clip rectangle for the regions made afterwards and for chain and mask walks;
  // nullptr removes it
  void setClip(const TRect* box);
  void setclip(const TRect* box) { setClip(box); }
  const TRect* clip() const { return clipRgn ? &*clipRgn : nullptr; }
  // the region's bounding rectangle, all 0 without a region
  TRect boundingBox() const;

  // deletes the region and forgets the plane
  void clear();
  void polygonRgn(const Tpoints& points);
  void polygonRgn(const Tpoints& points, const TiList& counts);
  void rectRgn(const TRect& box);
  // the canvas's current path, by its fill mode; the path is used up
  void pathRgn(TCanvas& dc);
  void bitRgn(int32_t leftx, int32_t topy, TbitmapMono* mono);

  // a plane through (screen x, screen y, value) three times: pendingU follows it during
  // the next walk
  void usePlane(double x1, double y1, double u1, double x2, double y2, double u2, double x3, double y3, double u3);

  void polyLine(const Tpoints& points);
  void polyLine(const Tpoints& points, const TiList& counts);
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // the closed ring's sum of (y_i + y_next)/2 (x_next - x_i) is negative
  static bool clockwise(const Tpoints& points);

  // Walks the current mode, calling onPixel once a pixel. True when a region walk found
  // region data. An exception from the handler ends the walk quietly. Afterwards the mode
  // is 0 again and the plane is gone; the region and the clip stay.
  bool execute(const TpixelEvent& onPixel);

  // the chains for tests and callers that want the pixels themselves
  const TpixelChain& chain() const { return p; }
  const std::vector<TpixelChain>& chains() const { return pp; }

private:
  void makePolygons(const TPoint* points, const int32_t* counts, int32_t ringCount, bool winding);
  bool walkRegion(const TpixelEvent& onPixel);
  void walkChain(const TpixelChain& c, const TpixelEvent& onPixel);
  void walkMono(const TpixelEvent& onPixel);

  TscanRegion rg;                // kept between shapes so that its memory is reused
  bool hasRegion_ = false;
  std::optional<TRect> clipRgn;   // the clip rectangle itself, in place of a region of it
  std::unique_ptr<TplaneBasic> pb;
  TpixelChain p;
  std::vector<TpixelChain> pp;
  TbitmapMono* mono = nullptr;
  int32_t bleft = 0, btop = 0;
  bool fdoingAline = false;
};

// Pixel chains walked with pendingU = i/m, and thick lines through a 1-bit mask painted with
// a pen. Its execute always answers false and frees the chains it walked; a thick line's mask
// stays until the next polyLine.
class TlineRgn : public TObject {
public:
  using TpixelEvent = std::function<void(TlineRgn* sender)>;
  TlineRgn();
  ~TlineRgn() override;
  const char* className() const override { return "TlineRgn"; }
  const char* unitName() const override { return "r_rgnBase"; }

  // what the next execute walks (mode)
  enum TwalkMode : int32_t {
    modeChain = 0,    // one polyline's pixel chain
    modeChains = 1,   // several polylines' chains
    modeThick = 2     // the pixels a pen paints along the polyline
  };
  int32_t mode = modeChain;
  int32_t pendingx = 0, pendingy = 0;
  int64_t pendingCnt = 0;
  double pendingU = 0;
  void setClip(const TRect* box);

  void polyLine(const Tpoints& points) { polyLine(points, TiList{}); }
  void polyLine(const Tpoints& points, const TiList& counts);
  // a thick line: the pen's width (0 counts as 1), drawn white into a mask of the work box
  void polyLine(const Tpoints& points, const TPen& pen) { polyLine(points, TiList{}, pen); }
  void polyLine(const Tpoints& points, const TiList& counts, const TPen& pen);
  void polyLine(const Tpoints& points, int32_t width) { polyLine(points, TiList{}, width); }
  void polyLine(const Tpoints& points, const TiList& counts, int32_t width);
  bool execute(const TpixelEvent& onPixel);

private:
  std::optional<TRect> clipRgn;   // the clip rectangle itself, in place of a region of it
  std::vector<TpixelChain> chains_;
  std::unique_ptr<TbitmapMono> thick_;
  TRect work_;
};
