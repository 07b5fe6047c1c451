// Tview: the mapping between world coordinates (metres in the map's grid) and the pixels of
// one drawing surface: centre, rotation (degrees, clockwise on the surface), scale and the
// pixels per millimetre of the output device, from which follow the metres per pixel and the
// world edges of the pixel box. Pixel x grows to the right and pixel y downwards.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <memory>

class TCanvas;
class TDIBSection;
class Tbm24;
class Tunits;
class TlongTime;

// the tag the map page gives its view; base-map and terrain drawing treat a view so tagged as the
// main map (more steps per cell, the map-only layers)
constexpr int32_t mapViewTag = 99;

class Tview : public TObject {
public:
  Tview();
  ~Tview() override;
  Tview(const Tview&) = delete;
  Tview& operator=(const Tview&) = delete;

  Txyzvalues views;                 // the view history: a centre and its metres per pixel
  std::unique_ptr<TlongTime> fLongTime;   // a timestamp attached to the view, made on first use
  TDIBSection* fbm = nullptr;       // not owned
  Tbm24* fbm24 = nullptr;           // not owned
  std::function<void(Tview* sender)> onScale;
  int32_t tag = 0;
  double centrex = 0, centrey = 0;
  double rotation = 0;              // degrees; 0 is north up
  double mpy = 0;                   // vertical metres per pixel; 0 the same as horizontal
  bool neatScale = false;           // every scale set is first rounded to a neat scale
  TRect box;                        // the view's pixels on its canvas
  TRect* crop = nullptr;            // not owned
  TCanvas* canvas = nullptr;        // not owned
  Tunits* units = nullptr;          // the measurement units service
  double worldx = 0, worldy = 0;    // world position under the cursor
  double long_ = 0, lat = 0;        // longitude and latitude of the centre, degrees, where the owner sets them
  boxrec extent;                    // the world rectangle the zoom operations aim at
  double magnify = 1;               // pixels = millimetres * ppmm * magnify
  Txyvalues xyValues;
  int32_t downx = 0, downy = 0;
  int32_t cursorx = 0, cursory = 0;
  int32_t snapPixels = 3;
  int32_t cursor = 0;
  uint16_t key = 0;
  bool keydown = false;              // the last key event was a press
  uint32_t shiftState = 0;          // MK_SHIFT, MK_CONTROL and button flags of the last pointer event
  TRect xyBox;                      // pixel bounds of the last converted line, clipped to box
  TRect rawXYbox;                   // the same before clipping
  bool recordViews = false;

  // ---- properties
  double scale() const { return fscale; }
  void setscale(double value);
  double mp() const { return fmp; }
  void setmp(double value);
  double ppmm() const { return fppmm; }
  void setppmm(double value);
  double snap() const { return fsnap; }
  bool isScreen() const { return fIsScreen; }
  TDIBSection* bm() const { return fbm; }
  Tbm24* bm24() const { return fbm24; }
  int32_t width() const { return box.right - box.left; }
  int32_t height() const { return box.bottom - box.top; }
  TDIBSection* getbm() const { return fbm; }
  int32_t getwid() const { return width(); }
  TlongTime& getLongTime();
  TlongTime& LongTime() { return getLongTime(); }
  int32_t gethei() const { return height(); }

  // empties the history and the point list, zeroes extent, magnify 1, drops the timestamp
  void clear();

  double leftx() const;
  double rightx() const;
  double topy() const;
  double bottomy() const;

  // ---- points
  void screenXYd(double x, double y, double& xd, double& yd) const;
  // rounded to whole pixels, halves to even
  void screenXY(double x, double y, int32_t& xi, int32_t& yi) const;
  // the exact inverse of screenXYd
  void worldXY(double& x, double& y, double xi, double yi) const;
  // turns a world point about the centre by -rotation
  void rotateXY(double& x, double& y) const;

  // ---- lines and polygons to pixels; repeated pixels are dropped
  void screenXYd(const Txyvalues& world, Txyvalues& screen) const;
  // true when at least two distinct pixels remain
  bool screenXY(const Txyvalues& xy, Tpoints& a);
  // all rings in one pixel list with the pixel count of each ring in polys; holes of fewer
  // than 4 points or of 3 pixels or fewer are left out; true when a ring remains
  bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys);
  bool screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys);
  // the same with buffers that only grow; aCnt and pCnt give the parts used
  bool screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int32_t& aCnt, int32_t& pCnt);
  // the pixel of the first point of the first ring
  bool screenXY(const TpolyXyValues& xy, int32_t& xi, int32_t& yi) const;

  // ---- extents
  void bounds(double& x1, double& y1, double& x2, double& y2) const;
  void RotatedExtent(double& x1, double& y1, double& x2, double& y2) const;
  bool InView(double x, double y, int32_t marginPx) const;
  bool needsClip(double x1, double y1, double x2, double y2, int32_t marginPx) const;

  // ---- zooming to extent
  void ZoomToExtentPlus(double marginFactor = 1);
  void ZoomToExtent();

  // ---- history and saved states
  void recordView();
  void GoToPriorView();
  void saveView(ViewRec& v) const;
  void restoreView(const ViewRec& v);
  bool equalView(const ViewRec& v) const;
  bool reallyMoved() const;
  void assign(const Tview& source);

private:
  template <class Rings>
  int32_t ringsToPixels(const Rings& xy, Tpoints& a, TiList& polys, bool onlyGrow, int32_t& ringsKept);
  void widenBox(int32_t xi, int32_t yi, bool first);
  void finishBoxes();
  double screenPpmm() const;

  double fsnap = 0;
  double fscale = 10000;
  double fmp = 0;
  double fppmm = 0;
  bool fIsScreen = false;
};
