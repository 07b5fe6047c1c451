// The photograph drawn corrected for lens barrel, rotation and keystone: the picture is cut
// into 20 × 20 cells whose 21 × 21 corners are moved by the correction, and each cell is
// drawn as two affine triangles sampled bilinearly. In a map view whose world is the
// photograph (x to the right, y upward from the bottom edge, one unit a pixel) the user sets
// the correction by dragging ten handles.
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <array>
#include <cstdint>
#include <memory>

class Tbm24;
class TrawBitmap24;
class Tview;
class Twic;
class TviewPanel2;
class Trgn;
class TplaneBasic;

struct barrelParams {
  double frot = 0;        // radians, counter-clockwise in the view
  double fv = 1, fh = 1, fsqueeze = 1;
};

struct ctrlRec {
  double x = 0, y = 0;    // corrected position, photograph coordinates
  double px = 0, py = 0;  // source position in the photograph
  int32_t xi = 0, yi = 0; // screen pixel in the view last computed for
};

// Draws one source rectangle of the photograph onto four target corners as two affine
// triangles. Each triangle is made a polygon region, whose pixels the region walks one by one;
// cells that share an edge never share or miss a pixel.
class TbmPatch : public TqvObject {
public:
  TbmPatch();
  ~TbmPatch() override;
  const char* className() const override { return "TbmPatch"; }
  const char* unitName() const override { return "r_bmBarrel"; }

  std::unique_ptr<Trgn> rgn;             // rasterises each triangle, calling doPixel once a pixel
  TPoint pt[4]{};                        // the target points of the cell being drawn
  TrawBitmap24* target = nullptr;        // not owned
  int32_t opacity = 100;
  bool grey = false;
  // the source x and the source y as planes over the target pixel, put through each triangle
  std::unique_ptr<TplaneBasic> px, py;
  const TrawBitmap24* sourceBM = nullptr;  // the photograph's pixels, decoded once; not owned
  Twic* sourceWic = nullptr;               // the photograph; not owned
  // source pixels: left, top, right, bottom with rows counted downward
  TRect sourceBox{};

  // t1..t4 are the targets of the source box's left-top, right-top, right-bottom, left-bottom
  void draw(TrawBitmap24& target, TPoint t1, TPoint t2, TPoint t3, TPoint t4, int32_t opacity);
  void drawTriangle(TrawBitmap24& target, double sx1, double sy1, TPoint t1, double sx2, double sy2, TPoint t2,
                    double sx3, double sy3, TPoint t3, int32_t opacity);
  // one target pixel of the triangle (the region's pending x and y): the photograph's bilinear
  // colour at the planes' source position, grey when asked, written at the opacity
  void doPixel(Trgn* sender);
};

// The handles of the correction grid, by the number `TbmBarrel::hit` holds (−1 for none).
enum TbarrelHandle : int32_t {
  handleBottomLeft = 0,     // bottom-left corner: keystone, "tilt"
  handleBottomRight = 1,    // bottom-right corner: keystone, "tilt"
  handleTopRight = 2,       // top-right corner: keystone, "tilt"
  handleTopLeft = 3,        // top-left corner: keystone, "tilt"
  handleBottom = 4,         // bottom middle: "vertical barrel"
  handleRight = 5,          // right middle: "horizontal barrel"
  handleTop = 6,            // top middle: "vertical barrel"
  handleLeft = 7,           // left middle: "horizontal barrel"
  handleRotate = 8,         // right of the photograph: "rotate"
  handleCentre = 9,         // centre: moves the photograph against the view, "shift bearing and tilt"
  handleCount = 10,
};

class TbmBarrel : public TqvObject {
public:
  TbmBarrel();
  ~TbmBarrel() override;
  const char* className() const override { return "TbmBarrel"; }
  const char* unitName() const override { return "r_bmBarrel"; }

  TviewPanel2* fvp = nullptr;            // not owned
  Twic* wic = nullptr;                   // not owned
  std::unique_ptr<Tbm24> photo;          // the photograph decoded once a load
  std::unique_ptr<Tbm24> gridBm;
  TRect gridBox{};
  std::unique_ptr<TbmPatch> bmp;
  bool fDrawToBase = false;
  int32_t hit = -1;
  int32_t fwidth = 0, fheight = 0;
  double frot = 0, fv = 1, fh = 1, fSqueeze = 1;
  double sing = 0, cosg = 1, tang = 0;
  double x0 = 0, y0 = 0;
  std::array<ctrlRec, handleCount> pt{};
  std::array<std::array<ctrlRec, 21>, 21> grid{};   // [column][row]
  TNotifyEvent onChanged, onDragged, onStartDraw, onPostDraw;
  int32_t opacity = 50;
  bool grey = false;

  static const char* handleHint(int handle);

  void setVp(TviewPanel2* view);
  void setDraw(bool toBase);
  // false when the photograph could not be decoded (the grid is then empty)
  bool load(Twic* photo);
  // the same from a picture already in memory (copied)
  bool load(const TrawBitmap24& picture);
  bool isClear() const;
  void clear();
  void setrot(double radians);
  barrelParams getParams() const;
  void setparams(const barrelParams& p);
  void refreshGrid(Tview& view);
  void DrawDirect(Tview& view, int32_t opacity);
  void DrawTo(Tview& view);
  void doDraw(Tview& view);
  void doDrawLive(Tview& view);
  void doEvent(Tview& view);
  // one step of a handle drag to a world point; false for the centre handle and no handle
  bool dragHandle(int handle, double x, double y);

private:
  void placeHandles();
  void computePoint(ctrlRec& c, double fx, double fy, const Tview& view) const;
  void drawCells(TrawBitmap24& target, int32_t opacity);
  void drawHandles(Tview& view);
};

// A view over a whole bitmap at one world unit a pixel, centred on (centrex, centrey): how
// the photo-montage draws the corrected photograph into its own buffers.
void pictureView(Tview& view, Tbm24& bm, double centrex, double centrey);
