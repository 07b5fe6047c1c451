// The terrain of a map view's extent as a solid block in parallel projection: a grid of
// terrain heights draped with the map view's image, grey walls down to height 0, mapped
// objects standing up as columns of their height, and wind turbines with turning rotors.
#pragma once
#include "controls/r_base_control.h"
#include "geometry/r_base_coords.h"
#include "raster/r_ColourBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Tbm24;
class Tdepth4;
class Tdepth8;
class Tgradient;
class TgobArray;
class TorthoGraphic3;
class TplaneMin;
class Trgn;
class TTimer;
class TturbineData;
class Tview;

class TorthoView2 : public TQVcontrol {
public:
  explicit TorthoView2(TWinControl* owner);
  ~TorthoView2() override;
  const char* className() const override { return "TorthoView2"; }
  const char* unitName() const override { return "r_orthoView2"; }

  // ---- properties; angles in degrees
  Tview* view() const { return vw; }
  void setView(Tview* value);
  double zoom() const { return fzoom; }
  // 0 or below is refused
  void setZoom(double value);
  double bearing() const { return fbearing; }
  void setBear(double value);
  double elevation() const { return felevation; }
  // held to 0..90
  void setEle(double value);
  bool grey() const { return fgrey; }
  void setGrey(bool value);
  bool useNaturalColours() const { return fNatural; }
  void setNatural(bool value);

  void redraw();
  // the shown image into the target: stretched when the view is wide enough, else drawn
  // afresh at the target's width (and the target's height made proportional to the view's)
  void saveTo(Tbm24& targetBm);
  // at twice the view's size, or at a width with proportional height; false when nothing
  // could be drawn or written
  bool saveAs(const std::string& filename);
  bool saveAs(const std::string& filename, int32_t pixelwidth);
  // 40 frames of the rotors turning one third of a turn, at the target's width; false with
  // the reason in lastError when the file could not be written (an old file then stays)
  bool saveAnimation(Tbm24& targetbm, const std::string& filename);
  void paint(TCanvas& canvas) override;

  TNotifyEvent onOver, onCoord, onChange, onID;
  // after the scene is drawn, with the scene's bitmap as sender
  std::function<void(Tbm24* sender)> onPostDraw;
  bool fgrey = false;
  bool fNatural = false;
  bool withSky = false;
  bool supressanimation = true;
  // every pixel through the region's handler and the images' own reads and writes: the
  // plain path that the direct walk of plain ground and walls is checked against
  bool pixelByPixel = false;
  std::unique_ptr<TturbineData> turbine;
  int32_t pendingId = -1, lastId = -1;
  double pendingx = 0, pendingy = 0, pendingz = 0, pendingDepth = 0;
  double pendingHeight = 0;
  Tbgr pendingColour{100, 180, 100};
  Tbm24* idbm = nullptr;         // identities in the map view's pixel grid; not owned
  Tbm24* preferedBm = nullptr;   // draped instead of the map view's own image; not owned
  Tbm24* topBm = nullptr;        // the shown image: the scene plus the rotor blades
  TgobArray* g = nullptr;        // objects addressed by identity; not owned
  std::unique_ptr<TgobArray> windfarm;
  std::string lastError;

  // ---- what the view holds, for its page and for checks
  Tbm24& scene() { return *bm; }
  const Tdepth8& depthBuffer() const { return *depth; }
  const Tdepth4& identities() const { return *idBuf; }
  TorthoGraphic3& projection() { return *ortho; }
  const TRect& imageBox() const { return screenBox; }
  double metresPerPixel() const { return mp; }
  double cellSize() const { return cell; }
  void gridExtent(double& west, double& south, double& east, double& north) const {
    west = x1, south = y1, east = x2, north = y2;
  }
  int32_t gridCols() const { return cols; }
  int32_t gridRows() const { return rows; }
  int32_t frame() const { return timerTag; }
  bool animating() const;

  void doResize();
  void doMouseEvent();
  void doTimer();

private:
  void buildGrid();
  // the projection aimed at the grid centre from the bearing and elevation; turning the
  // block keeps the eye at turnRange, the grid's own diagonal is used when it is built
  void aim(double range);
  static constexpr double turnRange = 10000;
  double terrainZ(double x, double y) const;
  void prepareRays();
  // the pixels of the triangle of corners p, q, r as wall (wall true) or ground
  void triangle(const xyzrec& p, const xyzrec& q, const xyzrec& r, bool wall);
  void wall(double ax, double ay, double az, double bx, double by, double bz);
  // (mx, my) the position in the draped image, d the depth
  void groundPixel(int32_t xi, int32_t yi, double mx, double my, double d);
  // the triangle's region walked row by row without a handler call a pixel; pixels that
  // stand an object's column go to groundPixel; false when the images hold no pixels
  bool walkTriangle(double a0, double ax, double ay, double nv, const double (&M)[3][2], bool wall);
  void column(int32_t xi, int32_t yi, double d, int32_t id, Tbgr colour, double height);
  void drawTower(double x, double y, double z, double sinw, double cosw);
  void doDraw2();
  bool inImage(int32_t x, int32_t y) const;
  bool pointerAngle(int32_t x, int32_t y, double& degrees) const;
  void sizeTo(int32_t w, int32_t h);

  std::unique_ptr<TTimer> timer;
  int32_t timerTag = 0;
  bool dragging = false;
  int32_t downx = 0, downy = 0;
  int32_t flag = 0;
  double fbearing = 160, felevation = 15;
  double mp = 0, cell = 50, angle = 0;
  int32_t cols = 0, rows = 0;
  int32_t screenwidth = 0;
  Tbgr c{200, 200, 200};
  Tbgr lastColour{100, 180, 100};
  std::unique_ptr<Tgradient> grad;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double centrez = 0;
  TRect screenBox;
  Tview* vw = nullptr;
  std::unique_ptr<Tbm24> bm, ownTopBm;
  std::unique_ptr<Tdepth8> depth, alt;
  std::unique_ptr<Tdepth4> idBuf;
  std::unique_ptr<TorthoGraphic3> ortho;
  std::unique_ptr<TplaneMin> pl;
  double fzoom = 1, fmp = 0;
  std::unique_ptr<Trgn> rgn;
  // the eye-plane point of pixel (0, 0), its steps along a column and a row, and the view
  // direction toward the eye: every pixel's ray is S0 + x·Sx + y·Sy - t·V
  double S0[3] = {0, 0, 0}, Sx[3] = {0, 0, 0}, Sy[3] = {0, 0, 0}, V[3] = {0, 0, 1};
  Tbm24* mapBm = nullptr;        // the image being draped, during a draw
};
