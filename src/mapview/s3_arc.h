// The viewpoint arc on the map: observer, bearing and the two edges of the field of view as
// four handles that a drag moves, with a lightened band and labels.
#pragma once
#include "geometry/r_base_coords.h"

#include <memory>

class Tview;
class Trgn;

class TarcFov {
public:
  TarcFov();
  ~TarcFov();
  TarcFov(const TarcFov&) = delete;
  TarcFov& operator=(const TarcFov&) = delete;

  std::unique_ptr<Trgn> rgn;
  Tview* fview = nullptr;        // the view of the last draw; not owned
  Tpoints controlPts;            // 0 observer, 1 bearing, 2 bearing + fov/2, 3 bearing - fov/2
  bool fvisible = true;
  bool fObOff = false;
  double fx = 0, fy = 0;
  double fbearing = 0;
  double ffov = 35;
  double fmp = 1;
  int32_t dx = 0, dy = 0;
  int32_t fhit = -1;             // 4: a right click places the observer
  Txyvalues controlXY;
  double oz = 0;

  // the last handle within 5 pixels of (x, y), or -1
  int32_t hit(int32_t x, int32_t y);
  void drag(Tview& view);
  void draw(Tview& view, double ox, double oy, double bearing, double fieldOfView);
  void draw(Tview&) {}
  // the bearing of a vector in degrees clockwise from grid north, 0 .. 360
  static double direction(double ex, double ey);
  // the rasteriser's current pixel of its bitmap (its ob) lightened toward white by the
  // percentage in the rasteriser's tag
  void doPixel(Trgn* sender);

private:
  void lighten(Tview& view, int percent);
  void drawLabel(Tview& view, int handle, double pxmm);
};
