// The analysis engine of the Surface analysis tab: its settings and what it keeps in the
// project's table "analysis", the analysis grid sampled from the terrain model over the map's
// view (heights in millimetres; slope and bearing in hundredths of a degree), the per-pixel
// shading, flow lines, lines of sight and hard shadows, and the export of the picture.
//
// Cell (c, r) of the grid and pixel (c, r) of the analysis image stand for the world point
// (left + c × mp, top − r × mp); every lookup maps a world point back by the same rule, so a
// point at the left edge reads column 0.
#pragma once
#include "geometry/r_base_coords.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TliteDB;
class TlatLong2;
class TgobArray;
class Tview;
class Tbm24;
class TbitmapMono;
class Tmask;
class Tdepth4;
class Tdepth1;
class Trgn;
class TplaneBasic;
class TplaneMin;
class TMemoryStream;
class Tobserver;
class Tsun;

// one wind turbine as a source of lines of sight
struct towerRec {
  double x = 0, y = 0;      // map metres
  double z = 0;             // ground height at the turbine
  double h = 0;             // turbine height
  int32_t xi = 0, yi = 0;   // the turbine's cell
  bool inSight = false;     // seen from at least one cell
  double percent = 0;       // cells that see it, then their share of all cells in percent
};

// The paths of the catchment lines a pass keeps (TcatchPoints), in large blocks taken by the
// tracing threads and used again by the next pass: line by line they cost a call to the
// allocator each and the first touch of fresh pages on every pass. The blocks are whole 2 MB
// pages marked for huge pages. Clearing forgets the paths but keeps the blocks; a pass frees,
// as it ends, the blocks it did not reach, so that the store holds no more than the last pass
// needed.
// gives a block of the store back to the system
struct TcatchBlockFree {
  size_t bytes = 0;   // as mapped
  void operator()(uint8_t* p) const;
};

class TcatchStore {
public:
  // room for n bytes of a line of the given number of points, which stays put until the
  // store is cleared; safe on several threads
  uint8_t* take(size_t n, size_t points);
  // the paths forgotten, the blocks kept for the next pass
  void clear();
  // frees the blocks nothing was put into since the store was last cleared
  void trim();
  // frees every block
  void release();
  // the memory held, in bytes; the bytes and the lines' points put in since the store was last
  // cleared
  size_t heldBytes() const;
  size_t usedBytes() const;
  size_t pointsHeld() const;

private:
  struct Block {
    std::unique_ptr<uint8_t, TcatchBlockFree> bytes;
    size_t size = 0, used = 0;
  };
  std::vector<Block> blocks_;
  size_t current_ = 0;   // the block being filled; those before it are full
  size_t points_ = 0, used_ = 0;
  mutable std::mutex m_;
};

// The points of one catchment line. A line a pass keeps holds its path, not its points: where
// it starts and, for each step of the descent, the ring and direction the step took (a byte
// for a step of the first seven rings), as bytes in the engine's store, with the grid's metres
// per pixel and the gap the line was resampled to. Its points are worked out again when read:
// each step the very sum the tracing made, and the steps resampled as the tracing resampled
// them, so that the same doubles come back; a step that the sum would not give to the last bit
// is kept as its two doubles (makePath checks each). A line made from points keeps its own copy.
class TcatchPoints {
public:
  TcatchPoints() = default;
  TcatchPoints(const TcatchPoints&) = delete;
  TcatchPoints& operator=(const TcatchPoints&) = delete;

  // the number of points
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // every point, in order, into out (emptied first): how the points are read
  void read(Txyvalues& out) const;
  // one point; the calling thread reads the whole line once and keeps its points for the
  // line it read last
  xyrec operator[](size_t k) const;
  xyrec front() const { return (*this)[0]; }
  xyrec back() const { return (*this)[count_ - 1]; }
  struct iterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = xyrec;
    using difference_type = std::ptrdiff_t;
    using pointer = const xyrec*;
    using reference = xyrec;
    const TcatchPoints* of = nullptr;
    size_t k = 0;
    xyrec operator*() const { return (*of)[k]; }
    iterator& operator++() { return ++k, *this; }
    iterator operator++(int) { iterator was = *this; ++k; return was; }
    bool operator==(const iterator& o) const { return k == o.k; }
  };
  iterator begin() const { return iterator{this, 0}; }
  iterator end() const { return iterator{this, count_}; }

  // the line's own copy of points
  void assign(Txyvalues points);
  // A traced line (its points as the search gave them, two or more) as a path: the bytes into
  // path, and the line resampled as it is read into points. steps (metres per pixel) as the
  // search stepped, gap as the line is resampled.
  static void makePath(const Txyvalues& traced, double step, double gap, std::vector<uint8_t>& path,
                       Txyvalues& points);
  // the path made by makePath, its bytes where they stay while the line is kept, of a line
  // of count points
  void setPath(const uint8_t* bytes, size_t n, double step, double gap, size_t count);
  // the path's bytes (none for a line of its own points)
  std::span<const uint8_t> pathBytes() const { return {path_, pathBytes_}; }

private:
  // the traced points of a path
  static void walk(const uint8_t* path, size_t n, double step, Txyvalues& out);
  const uint8_t* path_ = nullptr;
  uint32_t pathBytes_ = 0;
  uint32_t count_ = 0;
  double step_ = 0, gap_ = 0;
  uint64_t id_ = 0;   // for the points the calling thread keeps
  Txyvalues own_;
};

// one catchment line
class Tcatchline : public TObject {
public:
  Tcatchline() = default;
  Tcatchline(const Tcatchline&) = delete;
  Tcatchline& operator=(const Tcatchline&) = delete;
  ~Tcatchline() override;
  const char* className() const override { return "Tcatchline"; }
  bool selected = false;
  double left = 0, bottom = 0, right = 0, top = 0;
  // the line's points: a path in the engine's store for the lines a pass keeps, or the line's own.
  // Not a plain list of points: a catchment over a 4000-cell square keeps some 190 million
  // points, 3 GB as doubles against well under 800 MB as paths; read() gives the very doubles
  // the tracing made, and a line made from points (setPoints, loadfrommem) holds them as they are.
  TcatchPoints xy;
  // the line's own copy of points
  void setPoints(Txyvalues points);
  void savetomem(TMemoryStream& stream);
  void loadfrommem(TMemoryStream& stream);
};

class Tanalysis : public TqvObject {
public:
  Tanalysis();
  ~Tanalysis() override;
  Tanalysis(const Tanalysis&) = delete;
  Tanalysis& operator=(const Tanalysis&) = delete;
  const char* className() const override { return "Tanalysis"; }
  const char* unitName() const override { return "r_analysis"; }

  // ---- bindings, never owned
  TliteDB* fdb = nullptr;
  TlatLong2* fLL = nullptr;
  TgobArray* fg = nullptr;
  Tview* fmapView = nullptr;
  // draws the project's base map and feature layers into the view passed as sender
  std::function<void(Tview* sender)> onDrawBaseMap;
  std::unique_ptr<TgobArray> fwg;   // the wind-turbine points, z their height; filled by the page

  // ---- the grid and its pictures
  std::unique_ptr<Tbm24> bm;
  std::unique_ptr<Tview> view;
  double magnify = 1;
  std::unique_ptr<Tdepth4> depth, depth2;
  double minz = 0, maxz = 0, localMinz = 0, localMaxz = 0;
  std::unique_ptr<Tbm24> livebm;
  std::unique_ptr<TbitmapMono> sunBm, catchBm;
  std::unique_ptr<Tmask> mask;
  std::unique_ptr<Tdepth1> shedDepth, slopeDepth, catchDepth, forceDepth;
  std::unique_ptr<Trgn> rgn;
  std::unique_ptr<TplaneBasic> pb;
  std::unique_ptr<TplaneMin> pm;
  Tdlist slopeList;

  // ---- settings (stored in the table "analysis")
  int32_t slopepercent = 25, sunPercent = 40, hardPercent = 40, altPercent = 50;
  double slopemax = 25, zStep = 5;
  int32_t sampleStep = 10;
  Tbgr contourColour{0, 0, 160};
  double overAlt = 100;
  int32_t overOpacity = 30, contourOpacity = 50, forceOpacity = 50;
  uint32_t forcestep = 2;
  double flowLineMax = 25;
  int32_t flowLineOpacity = 80, viewshedOpacity = 40;
  double minslope = 1.4;
  double sunBearing = 135, sunElevation = 10;
  double obX = 0, obY = 0, obH = 1.6;
  double shedx = 0, shedy = 0, viewshedH = 0;
  uint32_t sunMode = 0, slopemode = 1, altMode = 1, forceMode = 0, shedMode = 0, catchMode = 0;
  int32_t catchOpacity = 50, catchPx = 6;
  bool withOutline = false, useWindFarm = true, useBaseMap = false;
  double flowLineConstant = 5;

  // ---- working state
  double sunX = 0, sunY = 0, sunZ = 0;
  double col0 = 0, row0 = 0, obz = 0;
  std::vector<towerRec> towers;
  int32_t towerCnt = 0, maxTowerCnt = 0;
  std::vector<std::unique_ptr<Tcatchline>> catchLines;
  TcatchStore catchStore;   // the points of the lines a pass keeps
  TpolyXyValues catchXY;
  boxrec catchExtent;
  TRect catchBox;
  double catchx = 0, catchy = 0;
  bool catchActive = false;
  // a catchment pass was ended by Esc: nothing of it is kept and the catchment is switched
  // off; the page tells the catchment panel and clears the flag
  bool catchCancelled = false;
  Txyvalues xy;   // the transect line, map metres
  uint8_t maxB = 0;
  bool goingUp = false;
  uint32_t cnt = 0;
  bool redrawRequired = true;
  std::set<int> redrawflags;   // 1: keep the current hard-shadow mask
  bool changed = false, needsHardSun = false;
  // made by the sun panel on first use; the engine frees them with itself
  std::unique_ptr<Tobserver> observer;
  std::unique_ptr<Tsun> sun;

  // ---- binding and storage
  void setDb(TliteDB* db);
  void setLL(TlatLong2* ll) { fLL = ll; }
  void setG(TgobArray* g) { fg = g; }
  void clear();
  void clearCatchLines();
  void loadFromfile();
  void savetofile();
  // Writes the settings, the transect and "analysis with woodland" now, when a database is
  // bound. The page calls it when its tab is left and before the project is saved, so that
  // neither a tab switch (which reloads) nor a save loses them.
  void storeNow();
  static void saveLineToMem(std::span<const xyrec> line, TMemoryStream& stream, double left, double bottom, double right,
                            double top);
  static void loadLineFrommem(Txyvalues& line, TMemoryStream& stream, double& left, double& bottom, double& right,
                              double& top);

  // ---- the grid
  void setMapView(Tview* mapView);
  int32_t cols() const;
  int32_t rows() const;
  // the nearest cell of a world point; true when it lies inside the grid
  bool getColRow(double x, double y, int32_t& col, int32_t& row) const;
  // height of the nearest cell, clamped into the grid (0 without a grid)
  double getZ(double x, double y) const;
  // the same with the cell's slope and bearing in degrees
  double getZ(double x, double y, double& slope, double& bearing) const;
  // height on the triangle of grid nodes under the point; slope and bearing in radians.
  // Outside the interpolable part of the grid the terrain model answers.
  double getZinter(double x, double y);
  double getZinter(double x, double y, double& slope, double& bearing);
  // the world point of a cell
  void cellXY(double col, double row, double& x, double& y) const;

  // ---- painting
  void DrawBaseMap();
  void Draw(Tview& screen);
  void DrawWoodland(Tview& v);
  void DrawTransectPath(Tview& v);
  // the route the drawing puts in place of none: across the middle of the map view, an
  // eighth of its width in from each side; empty without a map view
  Txyvalues defaultTransect() const;
  bool saveImage(const std::string& filename);

  // ---- slope, altitude and contour shading, flow lines
  // one pixel's shading in its plain form: the drawing goes through DrawPixelRows, which must
  // give the same bytes
  void DrawPixel(int32_t col, int32_t row);
  // the rows firstRow .. endRow − 1 of DrawPixel's pixels, to the same bytes, with what the
  // settings decide worked out once for all of them; goOn, when given, is asked before each
  // row and false ends the pass there
  void DrawPixelRows(int32_t firstRow, int32_t endRow, const std::function<bool(int32_t row)>& goOn = {});
  double angleToSun(int32_t col, int32_t row) const;
  void DrawSlopeLines(Tview& v);
  void doslopeLine(int32_t step, int32_t col, int32_t row);

  // ---- lines of sight
  // pass 1 refuses (with a message, no pass) a grid under two cells a side and a viewpoint
  // off the grid or off the terrain
  void DrawViewShed(Tview& v, int pass);
  // whether the cell sees its sources (the viewpoint, or the towers); sets towerCnt
  bool inSight(int32_t col, int32_t row);
  bool saveViewShedMask(const std::string& filename);

  // ---- sun
  void computeSunVector();
  void DrawHardSun(Tview& v, int pass);
  bool inShadow(int32_t col, int32_t row);

  // ---- lines of force
  std::unique_ptr<Tdepth1> forceDepth1, forceDepth1a;   // ascending and descending crossings
  void DrawForceLines(Tview& v);
  // traces one line from a pixel and counts the pixels it crosses, through the rasteriser
  // and doForcePixel (the passes count the same pixels with countLine)
  void doForceLine(int32_t col, int32_t row, bool ascending);
  // the rasteriser's per-pixel callback of doForceLine: one crossing more in the ascending
  // (goingUp) or descending grid, a cell at 254 staying 254; maxB follows
  void doForcePixel(int32_t col, int32_t row);
  // a line of steepest ascent or descent from a world point: its first search is always
  // made, and it goes on while its height is at least base, under 1000 searches and under
  // limit − 1 points
  void getSlopeLine(Txyvalues& line, int32_t limit, bool ascending, double base, double x, double y);
  // For each query, the best point of the first ring around (x, y) holding one higher (or
  // lower) than z, as the passes search (found false when no ring of 80 holds one).
  struct TringQuery {
    double x = 0, y = 0, z = 0;
    bool ascending = false;
    bool found = false;
    double bx = 0, by = 0, bz = 0;
  };
  void ringSearches(std::vector<TringQuery>& queries);
  void UpdateForceBm();

  // ---- catchment
  void DrawCatchment(Tview& v);
  void doCatchMent();
  void doCatchLine2(int32_t col, int32_t row);
  // a traced line (two points or more) resampled and kept with its box
  void keepCatchLine(Txyvalues& line);
  // counts the lines into catchDepth through the rasteriser and doCatchPixel
  void applyCatchment();
  // the rasteriser's per-pixel callback of applyCatchment: one line more in the cell, a cell at
  // 254 staying 254; maxB follows
  void doCatchPixel(int32_t col, int32_t row);
  // counts the pixels the line (two points or more) passes into the grid as the rasteriser
  // walks them, without it (the passes' fast count); rows, when given, is widened to the rows
  // of the line's points, as rounded to pixels
  void countLine(std::span<const xyrec> line, Tdepth1& counts, std::pair<int32_t, int32_t>* rows = nullptr);
  // selects the lines passing within snap metres of the point; true when any was
  bool hitCatchment(double x, double y, double snap);
  // one pixel of a selected line's start in the catchment mask: a white disc whose radius
  // grows from half to double the line's half width as u runs from 0 to 1
  void doCatchPixel2(int32_t x, int32_t y, double u);
  void DrawCatchmentHit(Tview& v);

private:
  // the line's points as pixels of the grid view, as countLine takes them
  Tpoints gridPixels(std::span<const xyrec> line) const;
  // the image and the grid are of one size (a load resets the image until the grid is rebuilt)
  bool gridMatchesImage() const;
  void storeWoodlandFlag();
  void copyImageInto(Tbm24& target);
  // the screen rectangle of the grid's extent in a view
  TRect extentRect(const Tview& v) const;
  // one source marker on the live picture: a red ring round a red dot
  void dotower(int32_t x, int32_t y);
  // whether the cell (col, row), z metres high, sees a source at pixel position (sx, sy) with
  // its eye e metres high; a cell that sees it adds one to towerCnt
  bool site(int32_t col, int32_t row, double z, double sx, double sy, double e);
  void doSlopePixel(int32_t col, int32_t row, double u);
};
