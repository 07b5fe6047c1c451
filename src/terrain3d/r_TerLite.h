// Terrain databases (".terDb"): SQLite files with the tables settings, datasets, one tile
// table and its "_index" table per dataset, and colours. A dataset is a grid of heights at
// one cell size cut into tiles, each a blob of signed 32-bit little-endian millimetres, row 0
// southernmost. TterSet reads one dataset; TterLite2, the terrain model, ranks the datasets of
// two files and answers heights, slopes and bearings; TaltColours turns heights into colours;
// TterLiteDraw paints the terrain into a map view.
#pragma once
#include "geometry/r_base_coords.h"
#include "raster/r_ColourBase.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite_cursor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TgridGeom3;
class TplaneMin;
class Tview;
class Tgradient;
class Tbm24;
class TDIBSection;
struct sqlite3_blob;
namespace cellRows {
struct inversePiece;
}

// true when the file exists and its settings table marks it as a terrain database
bool validTerLite(const std::string& filename);

// One open tile of a dataset. Its heights are read from the blob once when the tile is
// loaded, so a lookup never goes back to the database; a blob shorter than its grid leaves
// the missing nodes unreadable. They stay in the blob's order, rows of columns: posts laid
// in pages of 4 × 4 blocks touch fewer cache lines a lookup, yet measured slower.
struct terTile {
  // the tile's box: x of the first and last columns of nodes, y of the first and last rows
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double cellsize = 0;
  int32_t id = 0;
  int32_t cols = 0, rows = 0;
  bool used = false;
  bool empty = false;
  sqlite3_blob* pt = nullptr;
  // the nodes read from the blob, millimetres: count of them in the blob's order, the rest
  // unreadable
  size_t count = 0;
  std::vector<int32_t> store;
  const int32_t* posts() const { return store.data(); }
  // the post at blob column c and row r, both inside the grid
  bool readable(int c, int r) const { return static_cast<size_t>(cols) * static_cast<size_t>(r) + c < count; }
  int32_t post(int c, int r) const { return store[static_cast<size_t>(r) * static_cast<size_t>(cols) + c]; }
  // The blob column of the post at x = (colFirst + i) × cellsize is colOf[i], -1 where it lies
  // outside; rows the same way. Worked out once per tile by the same arithmetic as a single
  // post's, so that a block of posts reads without dividing.
  int32_t colFirst = 0, rowFirst = 0;
  std::vector<int32_t> colOf, rowOf;
  // The post of grid column c and row r (x = c × cellsize, y = r × cellsize) into m: false
  // where the tile has no post there, its blob ends short of it, or it holds no height.
  bool postAt(int64_t c, int64_t r, int32_t& m) const {
    const int64_t ic = c - colFirst, ir = r - rowFirst;
    if (empty || ic < 0 || ir < 0 || ic >= static_cast<int64_t>(colOf.size()) || ir >= static_cast<int64_t>(rowOf.size()))
      return false;
    const int bcol = colOf[static_cast<size_t>(ic)], brow = rowOf[static_cast<size_t>(ir)];
    if (bcol < 0 || brow < 0 || !readable(bcol, brow)) return false;
    m = post(bcol, brow);
    return m != -999000;
  }
  // The cells whose 4 × 4 block of posts a height can be read from straight: the block from
  // post column c (x = c × cellsize) and row r lies inside the tile's box and its blob, at blob
  // column c + colShift and row r + rowShift, for quickC0 <= c <= quickC1 and quickR0 <= r <=
  // quickR1.
  int32_t quickC0 = 0, quickC1 = -1, quickR0 = 0, quickR1 = -1;
  int32_t colShift = 0, rowShift = 0;
  bool anyNoData = true;   // some post read is no data
  bool quickHolds(int c, int r) const {
    return static_cast<uint32_t>(c - quickC0) <= static_cast<uint32_t>(quickC1 - quickC0) &&
           static_cast<uint32_t>(r - quickR0) <= static_cast<uint32_t>(quickR1 - quickR0) && quickC1 >= quickC0 &&
           quickR1 >= quickR0;
  }
};

// What one thread's lookups in a set keep from one to the next: the tile last read, the block
// of posts last read whole, the surface of the cell and the facet last worked out.
struct terSetCursor {
  terSetCursor();
  ~terSetCursor();
  int lastTile = -1;
  int lastCol = -1, lastRow = -1;
  bool lastLowerLeft = false;
  bool lastPlaneValid = false;   // all three posts of the last facet were heights
  bool validValue = true;
  bool validGG = true;
  // The block last read whole into z: its tile, blob columns and rows. A block one column to
  // the east in the same z keeps three of its columns and reads one.
  struct blockRead {
    int tile = -1;
    int cols[4] = {}, rows[4] = {};
    const void* z = nullptr;
  } lastBlock;
  std::unique_ptr<TgridGeom3> gg;
  std::unique_ptr<TplaneMin> pm;
  // the set's view (its tiles as loaded) the cursor's cells were read in
  uint64_t view = 0;
};

class TterSet : public TObject {
public:
  TterSet(TliteDB* db, const std::string& name);
  ~TterSet() override;
  const char* className() const override { return "TterSet"; }
  const char* unitName() const override { return "r_TerLite"; }
  TterSet(const TterSet&) = delete;
  TterSet& operator=(const TterSet&) = delete;

  TliteDB* db = nullptr;   // not owned
  std::string name;
  int tiles = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, cellsize = 0;
  std::vector<terTile> a;
  bool inView = false;
  // the set's box or cell size is not a finite number: it gives no tiles
  bool refused = false;
  // the calling thread's cursor, its cells forgotten when the tiles changed since it was used
  terSetCursor& cur() const {
    terSetCursor& c = cursors.get();
    if (c.view != view) refresh(c);
    return c;
  }
  // A height alone is worked out straight from the posts of the tile holding its cell's block
  // where they are all heights, and a point well beyond the tiles has no height without
  // asking for posts, as the surface would answer; false sends every lookup through the
  // surface, which then asks doWantZ for each of its posts, and has each tile tried in turn.
  bool shortHeights = true;

  int inTile(double x, double y) const;
  // inTile, and for a point on the data's last column or row of posts (in no tile's half-open
  // box) the tile those posts end
  int holdingTile(double x, double y) const;
  bool gridZ(int tile, double x, double y, double& z) const;
  bool gridZ(double x, double y, double& z) const;
  bool StartView(double bx1, double by1, double bx2, double by2);
  void clear();
  void clearUseage();
  double getZ(double x, double y);
  double getZ(double x, double y, double& slope, double& bearing);
  // the height with its rates of rise east and north, metres per metre
  double getZgradient(double x, double y, double& dzdx, double& dzdy);
  // getZgradient of the nodes xs[i] (i < n) of the row at y, read straight from the
  // posts where a node stands on a post (the surface's height there is the post's and its
  // rates are the central differences of the posts beside it); done[i] is 0 where the node
  // must be looked up with getZgradient instead
  void postRowGradient(const double* xs, double y, int n, double* z, double* dzdx, double* dzdy, uint8_t* done);
  bool FacetZ(double x, double y, double& z, double& slope, double& bearing);
  void initPlane(int col, int row, bool lowerleft);
  // Asks the memory for the posts of the cell of (x, y) in the tile last read, without waiting
  // for them: a lookup that comes a little later finds them at hand.
  void prefetchPosts(double x, double y) const;
  // getZ(x, y) where no two loaded tiles overlap and the cell's block of posts lies plain in
  // one tile's quick range, so that tile is the one inTile finds; false where it may not be
  bool lastTileHeight(double x, double y, double& z) { return heldHeight(x, y, z) || tileHeight(x, y, z); }
  // lastTileHeight where the tiles are found through their squares (many tiles, none
  // overlapping): the posts' address from the square alone where one tile holds it whole, and
  // the height worked out in the same call, so that a lookup waits on its posts behind as few
  // instructions as may be. False elsewhere.
  bool heldHeight(double x, double y, double& z);
  // The tile whose quick range holds the block of posts of the cell of (x, y), found as
  // heldHeight finds it (so the tile holding the point, the one inTile finds); -1 where
  // heldHeight would not find one. The memory is asked for that block's posts, without
  // waiting for them.
  int heldTile(double x, double y) const;
  // Where lastTileHeight reads the posts of (x, y) from a square of posts one tile holds whole:
  // the first post of the cell's block and the tile's row stride, the tile, whether its posts
  // must be checked for heights, and the point's fractions of its cell. False elsewhere.
  struct heldBlock {
    const int32_t* posts = nullptr;
    size_t stride = 0;
    int tile = -1;
    bool anyNoData = true;
    double u = 0, v = 0;
  };
  bool heldBlockAt(double x, double y, heldBlock& b) const;
  // the calling thread's surface and facet
  TgridGeom3* surface() const { return cur().gg.get(); }
  TplaneMin* plane() const { return cur().pm.get(); }
  // the steps of the edges of every thread's surface
  void setSurfaceSteps(int steps);

private:
  friend struct TterSetHeld;
  void doWantZ(TObject* sender);
  bool quickZ(double x, double y, double& z);
  // lastTileHeight where the square of posts is not held by one tile
  bool tileHeight(double x, double y, double& z);
  // the pieces of the edges' inverse, while squares are held
  const cellRows::inversePiece* heldPieces = nullptr;
  // the height of quickZ from the posts of tile t, whose quick range holds the cell's block
  double quickHeight(const terTile& k, double col, double row, int c0, int r0, bool& plain) const;
  bool tilesApart = false;   // no two loaded tiles' boxes overlap
  // The loaded tiles by where they lie: post columns and rows are cut into squares of 32 posts,
  // and each square lists the tiles whose box (and so whose quick range) reaches into it, so a
  // lookup far from the tile it read last finds its tile among a few. Made when the tiles are
  // loaded; empty while any two tiles overlap, and not used without shortHeights.
  struct tileSquares {
    int32_t c0 = 0, r0 = 0, cols = 0, rows = 0;
    std::vector<int32_t> first, tiles;   // the tiles of square k: tiles[first[k] .. first[k + 1])
    // Square k, where every block starting in it lies in one tile's quick range: the block from
    // post column c and row r starts at posts[origin + r · stride + c] of that tile. posts is
    // null where the square's tiles must be tried.
    struct whole {
      const int32_t* posts = nullptr;
      int64_t origin = 0, stride = 0;
      int32_t tile = -1;
      bool anyNoData = true;   // the tile's anyNoData: its posts must be checked
    };
    std::vector<whole> held;
  } squares;
  void makeSquares();
  // the square's entry where one tile holds every block starting in the square, else null
  const tileSquares::whole* heldSquare(int c0, int r0) const;
  // the tile whose quick range holds the block of posts from column c0 and row r0, the tile
  // last read first; a.size() when none does
  size_t blockTile(int c0, int r0, int last) const;
  // The box of the loaded tiles. A point more than a cell beyond it has a post of its cell
  // outside every tile, so it has no height: told at once, without asking for the posts.
  double reachX1 = 0, reachY1 = 0, reachX2 = -1, reachY2 = -1;
  bool beyondTiles(double x, double y) const;
  bool wantBlock(int col, int row, double (&z)[4][4]);
  // the posts of a block across tiles, each from its own tile, as doWantZ takes them
  bool blockFromTiles(int col, int row, double (&z)[4][4]);
  // the calling thread's surface, made when first wanted
  TgridGeom3& surfaceOf(terSetCursor& c);
  mutable perThreadCursor<terSetCursor> cursors;
  // bumped whenever the loaded tiles change: every thread's cursor then forgets its cells
  uint64_t view = 1;
  int surfaceSteps = 0;   // 0: the surface's own
  void refresh(terSetCursor& c) const;
  // Tiles read for an earlier view and not needed by the present one, oldest first: a later
  // view takes them back as they were read instead of reading them again. Held up to
  // spareBudget bytes; clear frees them.
  std::vector<terTile> spare;
  size_t spareBytes = 0;
  static constexpr size_t spareBudget = size_t(64) << 20;
  void putAside(terTile&& t);
  // the tile of the id from the spare ones onto the end of a, marked used; false when none
  bool takeSpare(int32_t id);
  // look(col, row) at the point, and on a post's line whose cell has no height, in the cell
  // west or south of it
  template <class Lookup>
  double atPostsEdge(double x, double y, Lookup look);
  bool loadTile(terTile& t);
  void closeTile(terTile& t);
};

// Heights to colours along a ramp of nine key colours from -100 m to 1500 m.
class TaltColours : public TObject {
public:
  explicit TaltColours(TliteDB* db);
  const char* className() const override { return "TaltColours"; }
  const char* unitName() const override { return "r_TerLite"; }

  TliteDB* db = nullptr;   // not owned
  Tbgr mMinus100{64, 0, 0}, mMinus10{255, 128, 128}, mMinus0{255, 245, 240}, m0{70, 235, 180}, m150{50, 210, 100},
      m300{144, 188, 208}, m450{64, 156, 192}, m1000{255, 208, 216}, m1500{255, 255, 255}, contour{64, 64, 128};
  bool withsea = true;

  void init(const std::string& table);
  void load(const std::string& table);
  void saveto(const std::string& table);
  void getcolour(double z, Tbgr& colour, double intensity) const;
  void getcolour(double z, Tbgr& colour) const { getcolour(z, colour, 100); }
  TColor getcolour(double z) const;
  TColor getcolour(double z, double intensity) const;
  // a local range of heights spread over the land ramp
  void getcolour(double z, Tbgr& colour, double minz, double maxz) const;
};

// The terrain model over the national file and the user's own file.
class TterLite2 : public TqvObject {
public:
  explicit TterLite2(const std::string& filename);
  ~TterLite2() override;
  const char* className() const override { return "TterLite2"; }
  const char* unitName() const override { return "r_TerLite"; }
  TterLite2(const TterLite2&) = delete;
  TterLite2& operator=(const TterLite2&) = delete;

  std::vector<std::unique_ptr<TterSet>> ts;   // coarsest first; ts[0] the base set
  std::unique_ptr<TliteDB> db, db2;
  Tview* vw = nullptr;                         // not owned
  double sx = 0, sy = 0, sz = 0;
  boxrec lastBox;
  double pendingZ = 0, pendingSlope = 0, pendingBearing = 0;
  int pendingcol = 0, pendingRow = 0;
  bool useFineSets = true;
  bool draft = false;
  // What the calling thread's last lookup found: the set and tile that answered, the set's
  // cell size, and the slope and bearing of getZ(x, y).
  struct lookup {
    TterSet* lastset = nullptr;   // not owned
    int lastTile = -1;
    double flastResolution = 0;   // property lastResolution
    double lastSlope = 0, lastBearing = 0;
    uint64_t sets = 0;   // the sets it was found among
  };
  lookup& cursor() const {
    lookup& c = cursors.get();
    if (c.sets != sets) {
      c.lastset = nullptr;
      c.lastTile = -1;
      c.sets = sets;
    }
    return c;
  }

  // bumped whenever the datasets are read again (a reload, an import, a new file): what is
  // kept from the model's heights keeps the generation it came from
  uint64_t generation() const { return sets; }
  // property filename: read as filename(), written through setFname (an empty name lets the
  // file go)
  const std::string& filename() const { return fname; }
  void setFname(const std::string& value);
  TaltColours* colours() const { return fcolours.get(); }
  double lastResolution() const { return cursor().flastResolution; }
  double cellSize();

  void load();
  void addSecondFile(const std::string& filename);
  // creates the settings table with its marker row and the datasets table when missing
  static bool initTables(TliteDB& db);
  void reLoad();
  // The set of that name read from that file is let go, its tables gone from the file: asked
  // again, the missing tables would be an error at every view. Other sets stay as they were read.
  void forgetSet(const std::string& file, const std::string& name);
  void clear();
  bool StartView(Tview& view);
  bool StartView(double x1, double y1, double x2, double y2);
  TterSet* findSet(double x, double y);
  double getZ(double x, double y);
  double getZ(double x, double y, double& slope, double& bearing);
  // The heights of the n points (xs[i], ys[i]) into zs[i], each as getZ gives it (0 where
  // there is none) but without its slope, so lastSlope and lastBearing stay as they are. The
  // posts of a point a few places ahead are asked for while one is worked out: over points
  // that lie apart it is several times quicker than one getZ after another.
  void getZs(int n, const double* xs, const double* ys, double* zs);
  // the same with each point's slope and bearing, as getZ(x, y, slope, bearing) gives them
  void getZs(int n, const double* xs, const double* ys, double* zs, double* slopes, double* bearings);
  bool ViewZ(double x, double y, double& z, double& slope, double& bearing);
  bool ViewZ(double x, double y, double& z);
  // as ViewZ, with the surface's rates of rise east and north in place of slope and bearing
  bool ViewZgradient(double x, double y, double& z, double& dzdx, double& dzdy);
  // ViewZgradient of the nodes x0 + i·dx (i < n) along the row at y; ok[i] as its answer
  void ViewRowGradient(double x0, double y, double dx, int n, double* z, double* dzdx, double* dzdy, uint8_t* ok);
  // the height, and the angle between the ground's plane there and the line to the sun
  bool ViewZ(double x, double y, double& z, double& angleToSun);
  bool FacetZ(double x, double y, double& z, double& slope, double& bearing);
  bool GridZ(double x, double y, double& z);
  void setSunPosition(double ele, double bear);
  static double SlopeShade(double maxSlopeDegrees, double slope, double bearing);
  void DrawView(const TNotifyEvent& onPixelReady);
  void remake();
  // imports the height files of a folder (file type 11 or 154) into the first file as a
  // dataset, replacing one of that name; the file is closed afterwards
  bool add(const std::string& sourceDir, const std::string& group, int fType);

private:
  // ViewZ once the finest set's straight answer is not to be had: the sets in turn
  bool viewZFromSets(double x, double y, double& z, double& slope, double& bearing);
  std::string fname;
  std::unique_ptr<TaltColours> fcolours;
  mutable perThreadCursor<lookup> cursors;
  // bumped whenever the sets are made again: a cursor's set is then gone
  uint64_t sets = 1;
};

// The one terrain model of the program, nil until made; the coarsening of terrain drawing.
extern std::unique_ptr<TterLite2> GBter;
extern int softner;

// Paints altitude tints, hill shading and contours into a map view.
class TterLiteDraw : public TqvObject {
public:
  explicit TterLiteDraw(TterLite2* ter);
  ~TterLiteDraw() override;
  // binds the painter to another terrain model (or none), loading its colours
  void setModel(TterLite2* t);
  const char* className() const override { return "TterLiteDraw"; }
  const char* unitName() const override { return "r_TerLite"; }

  Tview* view = nullptr;       // not owned
  TterLite2* ter = nullptr;    // not owned
  // the model's altitude colours, the object it holds now (a reload replaces it); not owned
  TaltColours* colours() const { return ter ? ter->colours() : nullptr; }
  bool withContours = true, suppressContours = false, withslope = true;
  double shadeIntensity = 50, contourIntensity = 50, contourSpacing = 10;
  TColor contourColour = 128;
  int colourIntensity = 0;
  double quad = 0;   // the quad size in metres of the last drawing
  // quads are shaded and tinted straight into the target rather than through two gradient
  // triangles on a patch; both give the same pixels
  bool directQuads = true;

  int px(double length) const;
  bool getZ(double x, double y, double& z, double& shade);
  // the shade of a surface rising gx and gy metres per metre east and north
  static double shadeOf(double gx, double gy);
  void draw(Tview& v);

  struct corner {
    double x = 0, y = 0, z = 0, shade = 0;
  };
  void doTri(const TRect& rect, bool forColour, const corner& c1, const corner& c2, const corner& c3);
  // the contour mask: grey levels, one byte a pixel, as large as the view's box
  std::vector<uint8_t> bm8;
  int bm8Width = 0, bm8Height = 0;

private:
  void maskLine(int xa, int ya, int xb, int yb, int width, uint8_t grey);
  // the contour lines of one triangle into the mask
  void contourTri(const corner& c1, const corner& c2, const corner& c3);
  // a quad tinted (colours: the corners' altitude colours, or none) and shaded (red: the
  // corners' shades as the red of faded white, or none) straight into the target, as its two
  // gradient triangles on a patch would; sx, sy: the corners' pixels, in the order of the
  // quad's corners
  void shadeQuad(TDIBSection* target, const TRect& rect, const int32_t* sx, const int32_t* sy, const double* red,
                 const TColor* colours);
  std::unique_ptr<Tgradient> grad;
  std::unique_ptr<Tbm24> patch;
  // A quad's corners relative to its box decide, pixel by pixel, which triangle holds the
  // pixel's centre and with what weights; an unrotated drawing has a few shapes, worked out once.
  struct quadPixel {
    int tri = -1;   // -1: no triangle holds the centre
    double wa = 0, wb = 0, wc = 0;
  };
  struct quadShape {
    int key[10] = {};
    std::vector<quadPixel> pixels;   // row by row over the quad's box
  };
  std::vector<quadShape> shapes;
  size_t lastShape = 0, nextShape = 0;
  const quadShape& shapeOf(const TRect& rect, const int32_t* sx, const int32_t* sy);
};
