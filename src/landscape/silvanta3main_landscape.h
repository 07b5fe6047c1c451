// The perspective renderer of the landscape views: the ground from the project's current
// viewpoint with the draped base map, the woodland as blocks or as individual trees, under a
// sky gradient, into a 24-bit bitmap with a per-pixel depth and object-identity buffer.
// Ground heights come from a polar disk of terrain heights around the observer, built once
// per observer position and interpolated by triangles.
#pragma once
#include "geometry/r_base_coords.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Tsilvanta;
class TterLite2;
class TlandscapeMap2;
class Tdepth8;
class Tdepth4;
class TtreeRender;
class TtreeProfileDraw;
class Tbm24;
class TplaneLite;
class Tpanoramic2;
class Tgradient;
class Tfov;
class TCanvas;
class Twoodland;
class Tcompartment;
class Tgob;
class TbitmapMono;
class Tview;
class TfeatureLayers;
class TwindRender;
class TTimer;
class TpolyTest;
struct TdepthBounds;

// the bearing of one column of the terrain disk; the first value is not used
struct colrec {
  double unused = 0, sine = 0, cosine = 1;
};

class Tlandscape : public TqvObject {
public:
  Tlandscape();
  ~Tlandscape() override;
  const char* className() const override { return "Tlandscape"; }
  const char* unitName() const override { return "Silvanta3main"; }
  Tlandscape(const Tlandscape&) = delete;
  Tlandscape& operator=(const Tlandscape&) = delete;

  // ---- what the host binds
  Tsilvanta* fproject = nullptr;          // not owned
  TlandscapeMap2* landscapeMap = nullptr; // not owned
  // the raster point-in-polygon tester the inventory's trees are placed with
  std::unique_ptr<TpolyTest> polyTest;
  Tdepth8* depth = nullptr;               // the draped map's buffer; not owned
  std::unique_ptr<TtreeRender> treeRender;
  bool baseMapChanged = false;
  std::unique_ptr<Tbm24> bm;
  TRect box{};
  std::unique_ptr<TplaneLite> pl;
  std::unique_ptr<Tpanoramic2> panoramic;
  std::unique_ptr<Tgradient> grad;
  std::unique_ptr<TtreeProfileDraw> tpd;
  std::unique_ptr<Tfov> fv;
  bool saving = false;
  bool fenabled = false;
  bool drawing = false;
  bool useGreyTrees = false;
  bool useGreyBase = false;
  double ox = -1, oy = -1, oz = 0;
  double oh = 0;
  int width = 0, height = 0;
  TNotifyEvent onRedraw, onPaint, onProgress, onDrawing;
  int page = 1;
  TCanvas* hostCanvas = nullptr;          // not owned
  int woodlandRender = 1;
  int visualDensity = 100;
  bool draft = false;
  bool supress = false;
  bool supressAnimation = true;
  // the turbines of the project's wind farms; exists only while a wind farm is visible
  std::unique_ptr<TwindRender> windRender;
  // turns the rotors every 50 ms; made only while the animation is not suppressed
  std::unique_ptr<TTimer> timer;
  // the scale which layers show at when no map page tells the scale its map view has now
  double mapScale = 10000;
  // the scale of the map page's map view now (bound by the map page): a wind farm shows in
  // the landscape as it shows on the map, also after the map was zoomed since the stored
  // viewpoint was read
  std::function<double()> currentMapScale;

  // ---- the terrain disk (its heights change only through initDisk)
  std::vector<colrec> sc;
  Txyzvalues zBuf;
  std::vector<double> distance;
  double minrange = 1;
  double rstep = 0;
  int cols = 0, rows = 0;
  double maxRange = 0;

  double bearing = 0, fov = 35, tilt = 0;
  int pendingxi = 0, pendingyi = 0;
  double pendingDepth = 0;
  // trees and undergrowth plants handed to the drawer by the last render
  int treesDrawn = 0;
  // false when the terrain has no height at the observer: the view then shows the sky
  // with a message instead of ground seen from sea level
  bool observerOnTerrain = true;
  // what the last render told the user in place of the view; empty when it drew the view
  std::string message;
  // Plain ground that a bound on its height shows to lie behind ground already drawn is
  // turned away before its height and pixel are worked out; false works both out for every
  // pixel, as the reference for the renders the bound must leave unchanged.
  bool skipHiddenGround = true;
  // Hidden ground is told by the height each pixel's cell triangle gives along its column's
  // ray, and passed over as far as that stays hidden; false bounds it by the cells' highest
  // corners alone, as the reference for the renders.
  bool exactGroundBound = true;
  // A compartment's trees are tested against its mask through rows packed to bits once each;
  // false reads the painted mask at every tree, as the reference for the renders.
  bool packTreeMask = true;
  // The next compartment's mask is made black again only where the last one painted it
  // white; false blackens the whole mask every time, as the reference for the renders.
  bool clearPaintedMask = true;
  // The compartments' trees pass over the rows of their pictures that bounds of the depths,
  // worked out once the ground is drawn, show hidden; false tests every pixel of every tree,
  // as the reference for the renders.
  bool boundTreeRows = true;
  // A compartment's mask is read at each tree from the fills of its own outline and of the
  // later compartments' over it, worked out as runs along the rows, and from a picture of their
  // strokes alone, so that no mask is painted and cleared whole for each compartment; false
  // paints the mask, as the reference for the renders.
  bool maskFromRuns = true;
  // the mask the last compartment's trees were tested against when masks are painted
  // (maskFromRuns false); null before any was planted
  const TbitmapMono* lastTreeMask() const { return treeMask.get(); }

  // ---- entry points
  void setProject(Tsilvanta* value) { fproject = value; }
  void setEnabled(bool value);
  void setSize(int w, int h);
  void Changeview(TObject* sender = nullptr);
  // collects the visible wind farms' turbines on the terrain disk before a render
  void reenter();
  void redraw();
  void doRedraw(TObject*) { redraw(); }
  void DrawTo(Tbm24& target);
  bool abort() const;

  // ---- the terrain disk and the callbacks of the feature layers and turbines
  void initDisk(double x, double y);
  double diskZ(double x, double y, double& d) const;
  double diskZ(double x, double y) const {
    double d;
    return diskZ(x, y, d);
  }
  // diskZ, the same to the bit, for the trees of a render on the render's thread: they stand
  // many to a triangle, whose plane is kept from the last tree on it
  double plantZ(double x, double y, double& d);
  void getXYZ(double radius, double bearingRad, double& x, double& y, double& z) const;
  void doNeedDiskZ(TObject* sender);
  void doNeedScreenXY(TObject* sender);
  void doNeedBearing(TObject* sender);
  // gone once the renderer is: callbacks held elsewhere test it before they call in
  std::weak_ptr<bool> aliveFlag() const { return alive; }
  // whether the disk is built for the observer it names
  bool diskBuilt() const { return ox != -1 && !zBuf.empty(); }

  void doFovPixel(Tfov* sender);
  // ---- the wind farm
  void doWantXY(TObject* sender);
  // the rotor timer's tick: the rotors face the layer's wind, turn a step and are shown
  void doTimer(TObject* sender);
  // towers into the target against the shared depth, then the rotors over them into the
  // wind renderer's top bitmap
  void redrawWindfarm(Tbm24& target);
  // 40 frames of the view with turning rotors as a looping GIF at the target's size; false,
  // with the reason in error, when there is no wind farm or the file cannot be written
  bool saveAnimation(Tbm24& target, const std::string& fileName, std::string* error = nullptr);
  // what the view shows: the last rotor drawing over the landscape when there is one
  Tbm24& shown() const;
  void redrawTrees(Tbm24& target);

private:
  // the ring diskZ found last: trees of one compartment and the pixels of one wedge row mostly
  // fall in the ring of the point before, which is tried before the ring radii are searched
  mutable std::atomic<int> diskRing{0};
  // counts the disk's builds: what is worked out from its heights is kept until the next one
  uint64_t diskBuilds = 0;
  // the terrain model and its generation the disk was built from: a render after the terrain
  // changed (datasets added, removed or edited) builds it again, wherever the observer stands
  const TterLite2* diskModel = nullptr;
  uint64_t diskTerrain = 0;
  // a delayed call that comes due after the renderer is gone does nothing
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  Tbm24* out = nullptr;   // the bitmap of the render under way
  // its first row and the bytes from one row to the next, while the ground pass draws into it
  uint8_t* outRow0 = nullptr;
  ptrdiff_t outStride = 0;
  // set while an animation keeps the screen's depth and identity buffers aside itself: the
  // export's own stay in place for its rotors until it gives the screen's back
  bool holdExportBuffers = false;
  bool windVisible();
  Twoodland* woodland() const;
  void progress();
  void drawSky(Tbm24& target);
  // the message, centred on the target
  void drawMessage(Tbm24& target);
  // the wedge's tree-free mask: water, roads, power lines, tracks and wind farms of the
  // switched-on layers
  // the power lines, solar farms and deer fences stand up in the target against the depth
  void draw3dFeatures(Tbm24& target, double degreesPerPixel);
  // the height and colour of an inventory identity; false when it names no kept polygon
  bool inventoryItem(int32_t n, double x, double y, double& h, Tbgr& c);
  // the height and colour of a context-woods identity; false when it names no polygon
  bool contextWood(int32_t n, double x, double y, double& h, Tbgr& c);
  int woodlandOption() const;
  Tbgr getColour(int species, bool inventory, double x, double y) const;

  // ---- the ground pass's record of what it has filled, for turning away hidden ground
  struct GroundCover;
  std::unique_ptr<GroundCover> cover;
  void startGroundCover(Tbm24& target);
  // true when the ground of the pixel being played back cannot show
  bool groundHidden(Tfov& f);
  // the screen pixel of a ground point of the wedge's current pixel (the cover's quick row where
  // useCover allows and the cover knows its column)
  // one ground sample drawn; false when it was turned away before its end
  bool fovPixel(Tfov& f);
  void groundPixel(const Tfov& f, double x, double y, double z, bool useCover, int32_t& xi, int32_t& yi,
                   bool& inXview, bool& inView);
  // groundHidden where the row lies within one ring and on one side of the column's cell
  // diagonal: the height the pixel will get, along the column's ray, against the slope; when
  // hidden, the white pixels are passed over as far out as the ray stays hidden
  bool groundHiddenAlongRay(int32_t c, int32_t j, bool upper, double slope);
  // the height along column c's ray (disk column j) in the triangle of the ring slot, upper
  // or not, as a + b * distance; false when the triangle's heights are not all numbers
  bool rayLine(int32_t c, int32_t j, int ring, bool upper, double& a, double& b);
  void triangleLine(int32_t c, int32_t j, int ring, bool upper, double& a, double& b);
  // groundHidden for a column whose ray runs along the edge between disk columns j and j + 1
  bool groundHiddenOnEdge(int32_t c, int32_t j, double slope);
  // diskZ of the pixel being played back, from what the record keeps of its column and row
  double groundZ(Tfov& f, double& d);
  // the height of the cell between ring slot ring - 1 and ring and disk columns col and
  // col + 1 at a point, on its triangle beside the outer ring's next column (upper) or not
  double cellZ(int ring, int col, bool upper, double x, double y) const;
  // diskZ, taking the planes of triangles from keep where it has them and keeping those it lays
  double diskZIn(double x, double y, double& d, GroundCover* keep) const;

  // the ground pass filled the column from row top down to the row before end
  void groundFilled(Tfov& f, int32_t col, int32_t top, int32_t end);

  // ---- tree placement state of one redrawTrees call
  struct Planting;
  // a compartment's tree mask, kept from render to render with the box (edges exclusive)
  // that may hold white
  std::unique_ptr<TbitmapMono> treeMask;
  TRect treeMaskWhite{};
  // the pixels the masks' outlines are stroked over, each outline marked with a number of its
  // own (a count that goes up by one an outline, from render to render), so that they are
  // never cleared between compartments, and the last number given
  std::vector<uint32_t> maskStrokes;
  uint32_t maskStrokeCount = 0;
  // the mask of the compartment n as runs and strokes; false, nothing done, when its outlines
  // are not ones the runs follow, for the mask to be painted
  bool maskRuns(Planting& p, Tgob& g, int n);
  bool inMaskRuns(const Planting& p, int32_t xi, int32_t yi) const;
  // bounds of the depths for the compartments' trees: trees only ever store nearer depths,
  // which leaves them bounds; the undergrowth's wobble may store farther ones
  std::unique_ptr<TdepthBounds> depthBounds;
  void doProjectGob(Planting& p, Tcompartment& c, int n);
  // the mask painted: the compartment white, the later ones over it black
  void paintMask(Planting& p, Tgob& g, int n);
  // the compartment's trees and undergrowth, through its mask
  void plantCompartment(Planting& p, Tcompartment& c, int n);
  // the trees of one context-woods (option 0) or inventory (option 1) object
  void doGob(Planting& p, Tgob& g, int n, int32_t species, int option);
  double distanceTo(const Planting& p, const Tgob& g) const;
  void placeTrees(Planting& p, Tcompartment& c, int n, int stems);
  void placeUndergrowth(Planting& p, Tcompartment& c, int n);
  double getHeight(Planting& p, Tcompartment& c, bool onOpen, int& age);
  bool inMono(Planting& p, double x, double y) const;
};
