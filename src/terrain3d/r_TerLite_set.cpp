// The file format test and the reader of one dataset.
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_Geom3D_cell.h"
#include "terrain3d/r_Geom3D_lanes.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_rows.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {
// box values are stored with 6 decimals; snapping keeps node arithmetic exact
double snap6(double v) { return std::nearbyint(v * 1e6) / 1e6; }
}  // namespace

bool validTerLite(const std::string& filename) {
  if (!Tos::FileExists(filename)) return false;
  // a file that is no SQLite database at all is refused before it is opened
  if (!isSqlite(filename)) return false;
  TliteDB db;
  db.setfile(filename);
  if (!db.valid()) return false;
  bool ok = false;
  TSQLiteStmt st = db.start("SELECT `value` FROM `settings` WHERE `group` = 'general' AND `key` = 'type'");
  if (st) {
    while (db.getnext(st))
      if (db.getstr(st, 0) == "terrain") ok = true;
    db.finish(st);
  }
  db.close();
  return ok;
}

bool TterLite2::initTables(TliteDB& db) {
  // a view or other object standing where a table belongs is not replaced, and is said
  for (const char* table : {"settings", "datasets"}) {
    TSQLiteStmt st = db.start("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type <> 'table'", {std::string(table)});
    std::string kind;
    if (st) {
      if (db.getnext(st)) kind = db.getstr(st, 0);
      db.finish(st);
    }
    if (!kind.empty()) {
      yo("The terrain model " + db.database() + " cannot be used: its " + table + " table is a " + kind + ".");
      return false;
    }
  }
  if (!db.tableExists("settings")) {
    db.ExecSQL("CREATE TABLE `settings` (`group` TEXT, `key` TEXT, `value` TEXT)");
    db.ExecSQL("INSERT INTO `settings` VALUES ('general', 'type', 'terrain')");
  }
  if (!db.tableExists("datasets"))
    db.ExecSQL(
        "CREATE TABLE `datasets` (`name` TEXT, `cellSize` DOUBLE DEFAULT 0, `count` INTEGER DEFAULT 0, `minx` DOUBLE "
        "DEFAULT 0, `miny` DOUBLE DEFAULT 0, `maxx` DOUBLE DEFAULT 0, `maxy` DOUBLE DEFAULT 0)");
  db.gettables();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TterSet

TterSet::TterSet(TliteDB* adb, const std::string& aname) : db(adb), name(aname) {
  if (!db) return;
  // the name is bound rather than written into the statement: a name read from a file with a
  // quote in it neither breaks the statement nor changes what it selects
  TSQLiteStmt st = db->start("SELECT * FROM `datasets` WHERE `name` = ?", {name});
  if (st) {
    if (db->getnext(st)) {
      cellsize = db->getdouble(st, 1);
      tiles = db->getint(st, 2);
      x1 = db->getdouble(st, 3);
      y1 = db->getdouble(st, 4);
      x2 = db->getdouble(st, 5);
      y2 = db->getdouble(st, 6);
    }
    db->finish(st);
  }
  // a box or cell size beyond any number cannot place a tile; the set is not used
  if (!std::isfinite(cellsize) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    refused = true;
}

TterSet::~TterSet() { clear(); }

uint64_t terCursor::nextSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

terSetCursor::terSetCursor() = default;
terSetCursor::~terSetCursor() = default;

// A surface asks for its posts through the set: the thread asking is the thread whose cursor
// holds the surface, so the posts' bookkeeping goes to that same cursor.
TgridGeom3& TterSet::surfaceOf(terSetCursor& c) {
  if (!c.gg) {
    c.gg = std::make_unique<TgridGeom3>([this](TObject* s) { doWantZ(s); });
    c.gg->onWantBlock = [this](int col, int row, double (&z)[4][4]) { return wantBlock(col, row, z); };
    if (surfaceSteps > 0) c.gg->setsteps(surfaceSteps);
  }
  return *c.gg;
}

void TterSet::setSurfaceSteps(int steps) {
  // the surface takes any count below 10 as 10, a count of 0 (a cell under half a pixel) too
  surfaceSteps = std::max(10, steps);
  ++view;
}

void TterSet::refresh(terSetCursor& c) const {
  c.lastTile = -1;
  c.lastBlock.tile = -1;
  // the posts of the last cell may have come from tiles no longer loaded
  c.lastCol = c.lastRow = INT_MIN;
  if (c.gg) {
    c.gg->lastCol = c.gg->lastRow = INT_MIN;
    if (surfaceSteps > 0 && c.gg->steps() != std::max(10, surfaceSteps)) c.gg->setsteps(surfaceSteps);
  }
  c.view = view;
}

namespace {
// the blob column and row of the post at (x, y), as gridZ finds them, false outside the blob
bool postIndex(const terTile& k, double x, double y, int& c, int& r) {
  double cf = std::trunc((x - k.x1) / k.cellsize + 1e-7), rf = std::trunc((y - k.y1) / k.cellsize + 1e-7);
  if (cf < 0 || cf > k.cols - 1 || rf < 0 || rf > k.rows - 1) return false;
  c = static_cast<int>(cf);
  r = static_cast<int>(rf);
  return true;
}

void mapPosts(terTile& t, double cellsize) {
  t.colOf.clear();
  t.rowOf.clear();
  if (t.empty || cellsize <= 0 || t.cols <= 0 || t.rows <= 0) return;
  double c0 = std::floor(t.x1 / cellsize) - 1, c1 = std::floor(t.x2 / cellsize) + 1;
  double r0 = std::floor(t.y1 / cellsize) - 1, r1 = std::floor(t.y2 / cellsize) + 1;
  // posts stand at whole multiples of the cell size; far-off or huge boxes keep the slow way
  if (!(c0 > -1e9 && c1 < 1e9 && r0 > -1e9 && r1 < 1e9) || c1 - c0 > 1e6 || r1 - r0 > 1e6) return;
  t.colFirst = static_cast<int32_t>(c0);
  t.rowFirst = static_cast<int32_t>(r0);
  t.colOf.resize(static_cast<size_t>(c1 - c0) + 1);
  t.rowOf.resize(static_cast<size_t>(r1 - r0) + 1);
  int c, r;
  for (size_t i = 0; i < t.colOf.size(); ++i) {
    double x = (t.colFirst + static_cast<int>(i)) * cellsize;
    t.colOf[i] = postIndex(t, x, t.y1, c, r) ? c : -1;
  }
  for (size_t i = 0; i < t.rowOf.size(); ++i) {
    double y = (t.rowFirst + static_cast<int>(i)) * cellsize;
    t.rowOf[i] = postIndex(t, t.x1, y, c, r) ? r : -1;
  }
  // The longest run of posts inside the tile's half-open box whose blob index rises with
  // theirs one for one; blocks of four posts from its start to three before its end.
  auto run = [cellsize](const std::vector<int32_t>& of, int32_t first, double lo, double hi, int32_t& from,
                        int32_t& to, int32_t& shift) {
    from = 0;
    to = -1;
    size_t best = 0;
    for (size_t i = 0; i < of.size();) {
      auto inside = [&](size_t k) {
        const double p = (first + static_cast<int>(k)) * cellsize;
        return of[k] >= 0 && lo <= p && p < hi;
      };
      if (!inside(i)) {
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < of.size() && inside(j) && of[j] - of[i] == static_cast<int32_t>(j - i)) ++j;
      if (j - i >= 4 && j - i > best) {
        best = j - i;
        from = first + static_cast<int32_t>(i);
        to = first + static_cast<int32_t>(j) - 4;
        shift = of[i] - from;
      }
      i = j;
    }
  };
  run(t.colOf, t.colFirst, t.x1, t.x2, t.quickC0, t.quickC1, t.colShift);
  run(t.rowOf, t.rowFirst, t.y1, t.y2, t.quickR0, t.quickR1, t.rowShift);
  // only rows the blob holds whole
  const int64_t wholeRows = t.cols > 0 ? static_cast<int64_t>(t.count / static_cast<size_t>(t.cols)) : 0;
  t.quickR1 = static_cast<int32_t>(std::min<int64_t>(t.quickR1, wholeRows - 4 - t.rowShift));
  t.anyNoData = std::find(t.store.begin(), t.store.end(), -999000) != t.store.end();
}
}  // namespace

namespace {
// how many posts a side the squares of the tile index have, as a shift
constexpr int kSquareShift = 5;
// with more tiles than this, a lookup finds its tile through the squares rather than trying each
constexpr size_t kTilesToTry = 4;
// the whole number at or below q, for |q| < 1e15
int64_t floorOf(double q) {
  const auto i = static_cast<int64_t>(q);
  return q < static_cast<double>(i) ? i - 1 : i;
}
// k := the square of the tile index that holds the block of posts from column c0 and row r0;
// false where the index does not reach
template <class Squares>
bool squareOf(const Squares& s, int c0, int r0, size_t& k) {
  const uint64_t c = static_cast<uint64_t>(int64_t{c0} - s.c0) >> kSquareShift,
                 r = static_cast<uint64_t>(int64_t{r0} - s.r0) >> kSquareShift;
  if (c >= static_cast<uint64_t>(s.cols) || r >= static_cast<uint64_t>(s.rows)) return false;
  k = static_cast<size_t>(r) * static_cast<size_t>(s.cols) + c;
  return true;
}
}  // namespace

const TterSet::tileSquares::whole* TterSet::heldSquare(int c0, int r0) const {
  size_t k;
  if (squares.held.empty() || !shortHeights || !squareOf(squares, c0, r0, k)) return nullptr;
  const tileSquares::whole& w = squares.held[k];
  return w.posts ? &w : nullptr;
}

// The twelve posts of a block the surface reads, each from the tile whose half-open box holds
// it (the one tile doWantZ takes it from where no two tiles overlap), in the order it asks for
// them: false, nothing kept, where one lies in no tile's box or is no height, to be asked for
// one by one. The tile of the last is the one doWantZ would leave last.
bool TterSet::blockFromTiles(int col, int row, double (&z)[4][4]) {
  static const int order[12][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                   {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}};
  int t = -1;
  double got[12];
  for (int k = 0; k < 12; ++k) {
    const int c = col + order[k][0], r = row + order[k][1];
    const double x = c * cellsize, y = r * cellsize;
    // inTile's answer: the set's box holds the post and the tile of the last one holds it too,
    // or the tile found afresh
    if (t < 0 || !(x1 <= x && x < x2 && y1 <= y && y < y2 && a[static_cast<size_t>(t)].x1 <= x &&
                   x < a[static_cast<size_t>(t)].x2 && a[static_cast<size_t>(t)].y1 <= y &&
                   y < a[static_cast<size_t>(t)].y2))
      t = inTile(x, y);
    int32_t m;
    if (t < 0 || !a[static_cast<size_t>(t)].postAt(c, r, m)) return false;
    got[k] = m / 1000.0;
  }
  for (int k = 0; k < 12; ++k) z[order[k][0]][order[k][1]] = got[k];
  z[0][0] = z[3][0] = z[0][3] = z[3][3] = 0;
  cur().lastTile = t;
  return true;
}

// The posts of a block read straight from one tile: only where doWantZ would take every one
// of them from that same tile (the tile of the last post while it holds the next), all are
// inside its blob and none is no data; anything else goes post by post.
bool TterSet::wantBlock(int col, int row, double (&z)[4][4]) {
  // without the short paths every post is asked of doWantZ one by one: the reference the
  // block reads below are checked against
  if (!shortHeights) return false;
  terSetCursor& c = cur();
  // unless this call reads a whole block, z holds no block it can build on next time
  const terSetCursor::blockRead b = c.lastBlock;
  c.lastBlock.tile = -1;
  auto holds = [this](int t, double x, double y) {
    const terTile& k = a[static_cast<size_t>(t)];
    return k.x1 <= x && x < k.x2 && k.y1 <= y && y < k.y2;
  };
  int t = -1;
  int cols[4], rows[4];
  // the sixteen posts of tile t in millimetres, row after row, into z in metres, kept as the
  // block the next call can build on
  auto take = [&](int tile, const int32_t (&mm)[16]) {
    // the sixteen divisions at once, each exactly rounded as one alone
    double metres[16];
    metresOf(mm, 16, metres);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) z[i][j] = metres[4 * j + i];
    c.lastBlock.tile = tile;
    c.lastBlock.z = &z;
    for (int i = 0; i < 4; ++i) {
      c.lastBlock.cols[i] = cols[i];
      c.lastBlock.rows[i] = rows[i];
    }
    c.lastTile = tile;
    return true;
  };
  if (shortHeights && !squares.first.empty()) {
    // No two tiles overlap: a tile whose quick range holds the block is the one tile whose box
    // holds its posts, the one found below, and the quick range is where the blob's columns and
    // rows rise one for one with the posts'. A square one tile holds names it at once.
    const tileSquares::whole* w = heldSquare(col, row);
    const size_t q = w ? static_cast<size_t>(w->tile) : blockTile(col, row, c.lastTile);
    if (q != a.size()) {
      t = static_cast<int>(q);
      const terTile& k = a[q];
      for (int i = 0; i < 4; ++i) {
        cols[i] = col + i + k.colShift;
        rows[i] = row + i + k.rowShift;
      }
      if (!k.anyNoData) {
        // a tile without no-data posts: the sixteen read in four rows and divided as below
        const size_t stride = static_cast<size_t>(k.cols);
        const int32_t* p = k.posts() + static_cast<size_t>(rows[0]) * stride + static_cast<size_t>(cols[0]);
        int32_t mm[16];
        for (int j = 0; j < 4; ++j, p += stride) std::memcpy(mm + 4 * j, p, sizeof(int32_t) * 4);
        return take(t, mm);
      }
    } else if (blockFromTiles(col, row, z)) {
      return true;
    }
  }
  if (t < 0) {
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
      xs[i] = (col + i) * cellsize;
      ys[i] = (row + i) * cellsize;
    }
    // the posts the surface reads, in the order it asks for them, start at (1, 0)
    t = c.lastTile >= 0 && c.lastTile < static_cast<int>(a.size()) && holds(c.lastTile, xs[1], ys[0])
            ? c.lastTile
            : inTile(xs[1], ys[0]);
    if (t < 0) return false;
    const terTile& k = a[static_cast<size_t>(t)];
    if (k.empty || k.cellsize <= 0 || !holds(t, xs[0], ys[0]) || !holds(t, xs[3], ys[3])) return false;
    const int64_t ic = static_cast<int64_t>(col) - k.colFirst, ir = static_cast<int64_t>(row) - k.rowFirst;
    if (ic >= 0 && ir >= 0 && ic + 4 <= static_cast<int64_t>(k.colOf.size()) &&
        ir + 4 <= static_cast<int64_t>(k.rowOf.size())) {
      for (int i = 0; i < 4; ++i) {
        cols[i] = k.colOf[static_cast<size_t>(ic) + i];
        rows[i] = k.rowOf[static_cast<size_t>(ir) + i];
        if (cols[i] < 0 || rows[i] < 0) return false;
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        if (!postIndex(k, xs[i], ys[i], cols[i], rows[i])) return false;
      }
    }
  }
  const terTile& k = a[static_cast<size_t>(t)];
  // rows and columns rise with i, so the last post is the one furthest into the blob
  if (!k.readable(cols[3], rows[3])) return false;
  const int32_t* blob = k.posts();
  size_t colAt[4], rowAt[4];
  for (int i = 0; i < 4; ++i) {
    colAt[i] = static_cast<size_t>(cols[i]);
    rowAt[i] = static_cast<size_t>(rows[i]) * static_cast<size_t>(k.cols);
  }
  if (b.tile == t && b.z == &z && b.cols[1] == cols[0] && b.cols[2] == cols[1] && b.cols[3] == cols[2] &&
      b.rows[0] == rows[0] && b.rows[1] == rows[1] && b.rows[2] == rows[2] && b.rows[3] == rows[3]) {
    for (int j = 0; j < 4; ++j) {
      int32_t m3 = blob[rowAt[j] + colAt[3]];
      if (m3 == -999000) return false;
      z[0][j] = z[1][j];
      z[1][j] = z[2][j];
      z[2][j] = z[3][j];
      z[3][j] = m3 / 1000.0;
    }
    c.lastBlock = b;
    for (int i = 0; i < 4; ++i) c.lastBlock.cols[i] = cols[i];
    c.lastTile = t;
    return true;
  }
  int32_t mm[16];
  for (int j = 0; j < 4; ++j) {
    const int32_t* line = blob + rowAt[j];
    int32_t m0 = line[colAt[0]], m1 = line[colAt[1]], m2 = line[colAt[2]], m3 = line[colAt[3]];
    // -999 m is stored as exactly -999000 mm, and no other value divides to it
    if (m0 == -999000 || m1 == -999000 || m2 == -999000 || m3 == -999000) return false;
    mm[4 * j] = m0;
    mm[4 * j + 1] = m1;
    mm[4 * j + 2] = m2;
    mm[4 * j + 3] = m3;
  }
  return take(t, mm);
}

void TterSet::prefetchPosts(double x, double y) const {
  if (a.empty() || !(cellsize > 0)) return;
  const double col = x / cellsize, row = y / cellsize;
  if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return;
  const int c0 = static_cast<int>(col) - 1, r0 = static_cast<int>(row) - 1;
  const int32_t* p;
  int64_t stride;
  const tileSquares::whole* w = heldSquare(c0, r0);
  if (w) {
    p = w->posts + (w->origin + int64_t{r0} * w->stride + c0);
    stride = w->stride;
  } else {
    const size_t t = blockTile(c0, r0, cur().lastTile);
    if (t == a.size()) return;
    const terTile& k = a[t];
    const int c = c0 + k.colShift, r = r0 + k.rowShift;
    stride = k.cols;
    p = k.posts() + static_cast<size_t>(r) * static_cast<size_t>(k.cols) + c;
  }
  // the ends of each of the block's four rows: every line the block touches
  for (int j = 0; j < 4; ++j, p += stride) {
    __builtin_prefetch(p);
    __builtin_prefetch(p + 3);
  }
}

void TterSet::makeSquares() {
  squares = tileSquares{};
  if (!tilesApart || a.size() <= kTilesToTry || !(cellsize > 0)) return;
  // each tile reaches from two posts west and south of its box to one beyond it: every post
  // of the box, every block its quick range holds, and the post below any point of the box
  // whatever the rounding of its division
  std::vector<int64_t> reach(4 * a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const terTile& t = a[i];
    const double b[4] = {t.x1 / cellsize, t.y1 / cellsize, t.x2 / cellsize, t.y2 / cellsize};
    for (double v : b)
      if (!(std::fabs(v) < 1e9)) return;
    reach[4 * i] = floorOf(b[0]) - 2;
    reach[4 * i + 1] = floorOf(b[1]) - 2;
    reach[4 * i + 2] = floorOf(b[2]) + 2;
    reach[4 * i + 3] = floorOf(b[3]) + 2;
  }
  int64_t c0 = reach[0], r0 = reach[1], c1 = reach[2], r1 = reach[3];
  for (size_t i = 1; i < a.size(); ++i) {
    c0 = std::min(c0, reach[4 * i]);
    r0 = std::min(r0, reach[4 * i + 1]);
    c1 = std::max(c1, reach[4 * i + 2]);
    r1 = std::max(r1, reach[4 * i + 3]);
  }
  const int64_t cols = ((c1 - c0) >> kSquareShift) + 1, rows = ((r1 - r0) >> kSquareShift) + 1;
  if (cols * rows > (int64_t{1} << 22)) return;
  tileSquares q;
  q.c0 = static_cast<int32_t>(c0);
  q.r0 = static_cast<int32_t>(r0);
  q.cols = static_cast<int32_t>(cols);
  q.rows = static_cast<int32_t>(rows);
  q.first.assign(static_cast<size_t>(cols * rows) + 1, 0);
  auto each = [&](size_t i, auto f) {
    for (int64_t r = (reach[4 * i + 1] - r0) >> kSquareShift; r <= (reach[4 * i + 3] - r0) >> kSquareShift; ++r)
      for (int64_t c = (reach[4 * i] - c0) >> kSquareShift; c <= (reach[4 * i + 2] - c0) >> kSquareShift; ++c)
        f(static_cast<size_t>(r * cols + c));
  };
  for (size_t i = 0; i < a.size(); ++i) each(i, [&](size_t k) { ++q.first[k + 1]; });
  for (size_t k = 1; k < q.first.size(); ++k) q.first[k] += q.first[k - 1];
  q.tiles.resize(static_cast<size_t>(q.first.back()));
  std::vector<int32_t> fill(q.first.begin(), q.first.end() - 1);
  for (size_t i = 0; i < a.size(); ++i)
    each(i, [&](size_t k) { q.tiles[static_cast<size_t>(fill[k]++)] = static_cast<int32_t>(i); });
  // The squares held whole by one tile's quick range: a lookup there goes from the square
  // straight to the posts. With no two tiles overlapping, that tile is the one a search of
  // the square's list finds for any block starting in the square.
  q.held.assign(static_cast<size_t>(cols * rows), tileSquares::whole{});
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < cols; ++c) {
      const size_t k = static_cast<size_t>(r * cols + c);
      const int64_t bc0 = c0 + (c << kSquareShift), br0 = r0 + (r << kSquareShift);
      const int64_t bc1 = bc0 + (1 << kSquareShift) - 1, br1 = br0 + (1 << kSquareShift) - 1;
      for (int32_t j = q.first[k]; j < q.first[k + 1]; ++j) {
        const terTile& t = a[static_cast<size_t>(q.tiles[static_cast<size_t>(j)])];
        if (t.empty || t.quickC1 < t.quickC0 || t.quickR1 < t.quickR0 || bc0 < t.quickC0 || bc1 > t.quickC1 ||
            br0 < t.quickR0 || br1 > t.quickR1)
          continue;
        tileSquares::whole& w = q.held[k];
        w.posts = t.posts();
        w.stride = t.cols;
        w.origin = int64_t{t.rowShift} * t.cols + t.colShift;
        w.tile = q.tiles[static_cast<size_t>(j)];
        w.anyNoData = t.anyNoData;
        break;
      }
    }
  squares = std::move(q);
  heldPieces = cellRows::edgeInverse();
}

size_t TterSet::blockTile(int c0, int r0, int last) const {
  if (squares.first.empty() || !shortHeights) {
    if (last >= 0 && last < static_cast<int>(a.size()) && a[static_cast<size_t>(last)].quickHolds(c0, r0))
      return static_cast<size_t>(last);
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].quickHolds(c0, r0)) return i;
    return a.size();
  }
  // No two tiles overlap, so at most one quick range holds the block: the one among those of
  // its square (mostly a single tile, away from the tiles' edges), whichever was read last.
  size_t k;
  if (!squareOf(squares, c0, r0, k)) return a.size();
  const int32_t* j = squares.tiles.data() + squares.first[k];
  const int32_t* end = squares.tiles.data() + squares.first[k + 1];
  for (; j < end; ++j)
    if (a[static_cast<size_t>(*j)].quickHolds(c0, r0)) return static_cast<size_t>(*j);
  return a.size();
}

int TterSet::inTile(double x, double y) const {
  if (!(x1 <= x && x < x2 && y1 <= y && y < y2)) return -1;
  if (!squares.first.empty() && shortHeights) {
    // no two tiles overlap: the one whose box holds the point, among those of its square
    const double qc = x / cellsize, qr = y / cellsize;
    if (!(std::fabs(qc) < 1e9 && std::fabs(qr) < 1e9)) return -1;
    const int64_t c = (floorOf(qc) - squares.c0) >> kSquareShift, r = (floorOf(qr) - squares.r0) >> kSquareShift;
    if (c < 0 || r < 0 || c >= squares.cols || r >= squares.rows) return -1;
    const size_t k = static_cast<size_t>(r * squares.cols + c);
    for (int32_t j = squares.first[k]; j < squares.first[k + 1]; ++j) {
      const int32_t i = squares.tiles[static_cast<size_t>(j)];
      const terTile& t = a[static_cast<size_t>(i)];
      if (t.x1 <= x && x < t.x2 && t.y1 <= y && y < t.y2) return i;
    }
    return -1;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const terTile& t = a[i];
    if (t.x1 <= x && x < t.x2 && t.y1 <= y && y < t.y2) return static_cast<int>(i);
  }
  return -1;
}

int TterSet::holdingTile(double x, double y) const {
  const int t = inTile(x, y);
  if (t >= 0) return t;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x1 <= x && x <= a[i].x2 && a[i].y1 <= y && y <= a[i].y2) return static_cast<int>(i);
  return -1;
}

bool TterSet::gridZ(int tile, double x, double y, double& z) const {
  z = -999;
  // a tile index that names no loaded tile reads nothing rather than memory beyond the array
  if (tile < 0 || tile >= static_cast<int>(a.size())) return false;
  const terTile& t = a[tile];
  // a cell size of 0 or less (a damaged datasets row) places no row or column: no height
  if (t.empty || t.cellsize <= 0) return false;
  // a hair of tolerance so that a node position computed in floating point finds its own row
  double rf = std::trunc((y - t.y1) / t.cellsize + 1e-7);
  double cf = std::trunc((x - t.x1) / t.cellsize + 1e-7);
  int row = rf < 0 ? 0 : rf > t.rows - 1 ? t.rows - 1 : static_cast<int>(rf);
  int col = cf < 0 ? 0 : cf > t.cols - 1 ? t.cols - 1 : static_cast<int>(cf);
  if (!t.readable(col, row)) return false;   // beyond the end of a short blob
  z = t.post(col, row) / 1000.0;
  return true;
}

bool TterSet::gridZ(double x, double y, double& z) const {
  int t = inTile(x, y);
  if (t < 0) {
    z = -999;
    return false;
  }
  return gridZ(t, x, y, z);
}

bool TterSet::loadTile(terTile& t) {
  sqlite3_blob* h = nullptr;
  int rc = SQLITE_ERROR;
  try {
    rc = q->SQLite3_blob_open(db->db(), "main", name, "tile", t.id, 0, &h);
  } catch (const std::exception&) {
    rc = SQLITE_ERROR;
  }
  if (rc != SQLITE_OK || !h) {
    if (h) q->SQLite3_blob_close(h);
    return false;
  }
  int64_t want = 0;
  if (__builtin_mul_overflow(4ll * t.cols, static_cast<int64_t>(t.rows), &want)) want = INT64_MAX;
  int64_t have = q->SQLite3_blob_bytes(h);
  int64_t n = std::min(want, have) / 4;
  if (n < 0) n = 0;
  t.store.assign(static_cast<size_t>(n), 0);
  auto* into = reinterpret_cast<uint8_t*>(t.store.data());
  bool ok = true;
  // read in pieces so that no single read asks for more than the library's int can say
  const int64_t piece = 1 << 24;
  for (int64_t off = 0; off < 4 * n && ok; off += piece) {
    int len = static_cast<int>(std::min(piece, 4 * n - off));
    ok = q->SQLite3_blob_read(h, into + off, len, static_cast<int>(off)) == SQLITE_OK;
  }
  // The heights are in memory now; the handle is not kept, so no read lock stays on the file
  // while another connection writes to it.
  q->SQLite3_blob_close(h);
  t.pt = nullptr;
  t.count = ok ? static_cast<size_t>(n) : 0;
  if (!ok) t.store.clear();
  return true;
}

void TterSet::closeTile(terTile& t) {
  if (t.pt) {
    try {
      q->SQLite3_blob_close(t.pt);
    } catch (const std::exception&) {
    }
    t.pt = nullptr;
  }
  t.store.clear();
  t.store.shrink_to_fit();
  t.count = 0;
}

bool TterSet::StartView(double bx1, double by1, double bx2, double by2) {
  if (refused || !(bx2 > x1 && by2 > y1 && bx1 < x2 && by1 < y2) || !db) {
    clear();
    inView = false;
    return false;
  }
  surfaceOf(cur());
  bool hadTiles = !a.empty();
  if (hadTiles) clearUseage();
  // The surface of a cell reads the posts of the cells around it: tiles within two cells of the
  // box are loaded too, so a lookup anywhere in the box finds every post it needs whatever was
  // looked up before.
  double m = 2 * cellsize;
  TSQLiteStmt st = db->start("SELECT * FROM " + quoteName(name + "_index") + " WHERE minx<? AND miny<? AND maxx>? AND maxy>?",
                             {snap6(bx2 + m), snap6(by2 + m), snap6(bx1 - m), snap6(by1 - m)});
  if (st) {
    while (db->getnext(st)) {
      int32_t id = db->getint(st, 0);
      // a tile whose box is beyond any number has no place on the ground: it is left out
      bool placed = true;
      for (int c = 1; c <= 4; ++c) placed = placed && std::isfinite(db->getdouble(st, c));
      if (!placed) continue;
      bool found = false;
      for (terTile& t : a)
        if (t.id == id) {
          t.used = true;
          found = true;
          break;
        }
      if (found || takeSpare(id)) continue;
      terTile t;
      t.id = id;
      t.cellsize = cellsize;
      // The index keeps the rows' y one cell less 1 mm higher than the nodes lie; the box is
      // taken back to the nodes so that heights stand where the imported grid put them.
      t.x1 = snap6(db->getdouble(st, 1));
      t.y1 = snap6(db->getdouble(st, 2) - cellsize + 0.001);
      t.x2 = snap6(db->getdouble(st, 3));
      t.y2 = snap6(db->getdouble(st, 4) - cellsize + 0.001);
      t.cols = db->getint(st, 5);
      t.rows = db->getint(st, 6);
      t.used = true;
      t.empty = false;
      // a row of no columns or rows has no grid to read: an empty tile, as one whose blob fails
      if (t.cols <= 0 || t.rows <= 0 || !loadTile(t)) t.empty = true;
      mapPosts(t, cellsize);
      a.push_back(std::move(t));
    }
    db->finish(st);
  }
  if (hadTiles) {
    for (int i = static_cast<int>(a.size()) - 1; i >= 0; --i)
      if (!a[i].used) {
        putAside(std::move(a[i]));
        a.erase(a.begin() + i);
      }
  }
  // every thread's cursor forgets the cells it read
  ++view;
  reachX1 = reachY1 = 0;
  reachX2 = reachY2 = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    const terTile& t = a[i];
    reachX1 = i ? std::min(reachX1, t.x1) : t.x1;
    reachY1 = i ? std::min(reachY1, t.y1) : t.y1;
    reachX2 = i ? std::max(reachX2, t.x2) : t.x2;
    reachY2 = i ? std::max(reachY2, t.y2) : t.y2;
  }
  // tiles cut from one grid meet along their edges; their half-open boxes never overlap
  tilesApart = true;
  for (size_t i = 0; i < a.size() && tilesApart; ++i)
    for (size_t j = i + 1; j < a.size() && tilesApart; ++j)
      if (a[i].x1 < a[j].x2 && a[j].x1 < a[i].x2 && a[i].y1 < a[j].y2 && a[j].y1 < a[i].y2) tilesApart = false;
  makeSquares();
  inView = !a.empty();
  return inView;
}

namespace {
size_t spareSize(const terTile& t) {
  return (t.store.capacity() + t.colOf.capacity() + t.rowOf.capacity()) * sizeof(int32_t) + sizeof(terTile);
}
}  // namespace

void TterSet::putAside(terTile&& t) {
  // a tile whose read failed is read again when next wanted, as before
  if (t.empty || t.pt || t.count == 0) {
    closeTile(t);
    return;
  }
  spareBytes += spareSize(t);
  spare.push_back(std::move(t));
  size_t drop = 0;
  while (drop < spare.size() && spareBytes > spareBudget) spareBytes -= spareSize(spare[drop++]);
  spare.erase(spare.begin(), spare.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool TterSet::takeSpare(int32_t id) {
  for (size_t i = 0; i < spare.size(); ++i) {
    if (spare[i].id != id) continue;
    spareBytes -= spareSize(spare[i]);
    a.push_back(std::move(spare[i]));
    spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
    a.back().used = true;
    return true;
  }
  return false;
}

void TterSet::clear() {
  spare.clear();
  spareBytes = 0;
  tilesApart = false;
  squares = tileSquares{};
  reachX1 = reachY1 = 0;
  reachX2 = reachY2 = -1;
  for (terTile& t : a)
    if (!t.empty) closeTile(t);
  a.clear();
  ++view;
}

void TterSet::clearUseage() {
  for (terTile& t : a) t.used = false;
  ++view;
}

void TterSet::doWantZ(TObject* sender) {
  auto* g = static_cast<TgridGeom3*>(sender);
  terSetCursor& c = cur();
  int& lastTile = c.lastTile;
  double z = -999;
  double x = g->requestedcol * cellsize, y = g->requestedrow * cellsize;
  bool ok;
  if (lastTile >= 0 && lastTile < static_cast<int>(a.size()) && a[lastTile].x1 <= x && x < a[lastTile].x2 &&
      a[lastTile].y1 <= y && y < a[lastTile].y2) {
    ok = gridZ(lastTile, x, y, z);
  } else {
    int t = inTile(x, y);
    // the nodes of the last row and column of a dataset belong to no tile's half-open box,
    // yet are held by the tile they end
    for (size_t i = 0; t < 0 && i < a.size(); ++i)
      if (a[i].x1 <= x && x <= a[i].x2 && a[i].y1 <= y && y <= a[i].y2) t = static_cast<int>(i);
    if (t < 0) {
      // a post outside every loaded tile is no height, never 0 m: a cell without one of its
      // own posts cannot answer, however often it is asked, and one beyond the cell's corners
      // is made up by the surface from the posts in line with it
      lastTile = -1;
      g->requestedZ = -999;
      c.validGG = false;
      return;
    }
    lastTile = t;
    ok = gridZ(t, x, y, z);
  }
  if (!ok) {
    // a post that cannot be read (a blob ending short of it) is no height either, never 0 m
    g->requestedZ = -999;
    c.validGG = false;
    return;
  }
  g->requestedZ = z;
  if (z == -999) c.validGG = false;
}

// The height of getZ(x, y) without the surface's machinery, where it is plain: the cell's block
// of posts lies whole in the tile wantBlock would read it from, and the twelve posts the
// surface uses are heights. Anything else is left to the surface.
bool TterSet::quickZ(double x, double y, double& z) {
  const double col = x / cellsize, row = y / cellsize;
  // north and east of the origin only, where truncating a fraction leaves 0 <= u, v < 1
  if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return false;
  const int ci = static_cast<int>(col), ri = static_cast<int>(row);
  const int c0 = ci - 1, r0 = ri - 1;
  terSetCursor& c = cur();
  int t = c.lastTile;
  if (t < 0 || t >= static_cast<int>(a.size()) || !a[static_cast<size_t>(t)].quickHolds(c0, r0)) {
    // the tile the surface's first post comes from: the last tile when its box holds it
    const double xb = (c0 + 1) * cellsize, ya = r0 * cellsize;
    if (t >= 0 && t < static_cast<int>(a.size())) {
      const terTile& k = a[static_cast<size_t>(t)];
      if (k.x1 <= xb && xb < k.x2 && k.y1 <= ya && ya < k.y2) return false;
    }
    t = inTile(xb, ya);
    if (t < 0 || !a[static_cast<size_t>(t)].quickHolds(c0, r0)) return false;
    c.lastTile = t;
  }
  bool plain = false;
  z = quickHeight(a[static_cast<size_t>(t)], col, row, c0, r0, plain);
  return plain;
}

double TterSet::quickHeight(const terTile& k, double col, double row, int c0, int r0, bool& plain) const {
  const size_t stride = static_cast<size_t>(k.cols);
  const int32_t* p = k.posts() + static_cast<size_t>(r0 + k.rowShift) * stride + (c0 + k.colShift);
  // -999 m is stored as exactly -999000 mm: a cell with such a post is the surface's to refuse.
  // The surface is linear in its posts: worked out in millimetres, one division gives metres.
  double mm = 0;
  plain = TgridGeom3::cellHeightOfRows(p, stride, -999000, col - (c0 + 1), row - (r0 + 1), mm);
  return plain ? mm / 1000.0 : 0;
}

// The squares are made only where no two tiles overlap and the cell size is sound. The tile
// whose quick range holds the cell's block holds the point, and it is the one tile that does,
// as inTile and quickZ would find. Where one tile holds the block's whole square, the posts'
// address comes from the square alone: a lookup mostly waits on its posts, and the fewer loads
// lie before theirs (and the fewer instructions between one lookup's posts and the next
// one's), the more of that wait lookups one after another share. So the lookup, the check for
// no data and the arithmetic run in one function, compiled once for AVX2 and once without.
struct TterSetHeld {
  // heldBlockAt's steps (and where the square is not held, tileHeight's): the first post of the
  // cell's block, its tile and the fractions
  struct located {
    const int32_t* posts;
    size_t stride;
    double u, v;
    int tile;
    bool anyNoData;
  };
  __attribute__((always_inline)) static bool locate(const TterSet& s, double x, double y, located& l) {
    if (!(s.x1 <= x && x < s.x2 && s.y1 <= y && y < s.y2)) return false;
    const double col = x / s.cellsize, row = y / s.cellsize;
    if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return false;
    const int ci = static_cast<int>(col), ri = static_cast<int>(row);
    const int c0 = ci - 1, r0 = ri - 1;
    size_t k;
    if (!squareOf(s.squares, c0, r0, k)) return false;
    const TterSet::tileSquares::whole& w = s.squares.held[k];
    if (w.posts) {
      l.posts = w.posts + (w.origin + int64_t{r0} * w.stride + c0);
      l.stride = static_cast<size_t>(w.stride);
      l.tile = w.tile;
      l.anyNoData = w.anyNoData;
    } else {
      // a square across tiles' edges: the tile among those listed for it, as tileHeight finds it
      const int32_t* j = s.squares.tiles.data() + s.squares.first[k];
      const int32_t* end = s.squares.tiles.data() + s.squares.first[k + 1];
      while (j < end && !s.a[static_cast<size_t>(*j)].quickHolds(c0, r0)) ++j;
      if (j == end) return false;
      const terTile& t = s.a[static_cast<size_t>(*j)];
      l.stride = static_cast<size_t>(t.cols);
      l.posts = t.posts() + static_cast<size_t>(r0 + t.rowShift) * l.stride + (c0 + t.colShift);
      l.tile = *j;
      l.anyNoData = t.anyNoData;
    }
    l.u = col - ci;
    l.v = row - ri;
    return true;
  }
  // the height as cellHeightOfRows or cellHeightOfHeights gives it, in the same lanes
#if defined(__x86_64__)
  __attribute__((target("avx2"))) static bool wideHeight(TterSet& s, double x, double y, double& z) {
    located l;
    if (!locate(s, x, y, l)) return false;
    double mm = 0;
    if (l.anyNoData ? !cellRows::rowsWide<true>(s.heldPieces, l.posts, l.stride, -999000, l.u, l.v, mm)
                    : !cellRows::rowsWide<false>(s.heldPieces, l.posts, l.stride, 0, l.u, l.v, mm))
      return false;
    s.cur().lastTile = l.tile;
    z = mm / 1000.0;
    return true;
  }
#endif
  static bool pairHeight(TterSet& s, double x, double y, double& z) {
    located l;
    if (!locate(s, x, y, l)) return false;
    double mm = 0;
    if (l.anyNoData ? !cellRows::rowsPlain<true>(s.heldPieces, l.posts, l.stride, -999000, l.u, l.v, mm)
                    : !cellRows::rowsPlain<false>(s.heldPieces, l.posts, l.stride, 0, l.u, l.v, mm))
      return false;
    s.cur().lastTile = l.tile;
    z = mm / 1000.0;
    return true;
  }
};

bool TterSet::heldHeight(double x, double y, double& z) {
  if (squares.held.empty() || !shortHeights) return false;
#if defined(__x86_64__)
  if (cellLanesWide()) return TterSetHeld::wideHeight(*this, x, y, z);
#endif
  return TterSetHeld::pairHeight(*this, x, y, z);
}

int TterSet::heldTile(double x, double y) const {
  if (squares.held.empty() || !shortHeights) return -1;
  TterSetHeld::located l;
  if (!TterSetHeld::locate(*this, x, y, l)) return -1;
  // the surface's arithmetic before it reads the posts runs while they are on their way
  const int32_t* p = l.posts;
  for (int j = 0; j < 4; ++j, p += l.stride) {
    __builtin_prefetch(p);
    __builtin_prefetch(p + 3);
  }
  return l.tile;
}

bool TterSet::tileHeight(double x, double y, double& z) {
  if (!shortHeights) return false;
  // inside the set's box too, where inTile looks
  if (!(x1 <= x && x < x2 && y1 <= y && y < y2)) return false;
  if (squares.first.empty()) {
    // few tiles (or overlapping ones): each tried in turn, the last read first
    if (!tilesApart || !(cellsize > 0) || a.empty()) return false;
    const double col = x / cellsize, row = y / cellsize;
    if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return false;
    const int c0 = static_cast<int>(col) - 1, r0 = static_cast<int>(row) - 1;
    terSetCursor& c = cur();
    const size_t t = blockTile(c0, r0, c.lastTile);
    if (t == a.size()) return false;
    bool plain = false;
    const double h = quickHeight(a[t], col, row, c0, r0, plain);
    if (!plain) return false;
    c.lastTile = static_cast<int>(t);
    z = h;
    return true;
  }
  // elsewhere the tile among those listed for the square
  const double col = x / cellsize, row = y / cellsize;
  if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return false;
  const int ci = static_cast<int>(col), ri = static_cast<int>(row);
  const int c0 = ci - 1, r0 = ri - 1;
  size_t k;
  if (!squareOf(squares, c0, r0, k)) return false;
  const int32_t* j = squares.tiles.data() + squares.first[k];
  const int32_t* end = squares.tiles.data() + squares.first[k + 1];
  while (j < end && !a[static_cast<size_t>(*j)].quickHolds(c0, r0)) ++j;
  if (j == end) return false;
  const terTile& t = a[static_cast<size_t>(*j)];
  const size_t stride = static_cast<size_t>(t.cols);
  const int32_t* p = t.posts() + static_cast<size_t>(r0 + t.rowShift) * stride + (c0 + t.colShift);
  double mm;
  if (!TgridGeom3::cellHeightOfRows(p, stride, -999000, col - ci, row - ri, mm)) return false;
  cur().lastTile = *j;
  z = mm / 1000.0;
  return true;
}

bool TterSet::heldBlockAt(double x, double y, heldBlock& b) const {
  if (!shortHeights || squares.held.empty()) return false;
  if (!(x1 <= x && x < x2 && y1 <= y && y < y2)) return false;
  const double col = x / cellsize, row = y / cellsize;
  if (!(col >= 0 && row >= 0 && col < 1e9 && row < 1e9)) return false;
  const int ci = static_cast<int>(col), ri = static_cast<int>(row);
  const int c0 = ci - 1, r0 = ri - 1;
  const tileSquares::whole* held = heldSquare(c0, r0);
  if (!held) return false;
  const tileSquares::whole& w = *held;
  b.posts = w.posts + (w.origin + int64_t{r0} * w.stride + c0);
  b.stride = static_cast<size_t>(w.stride);
  b.tile = w.tile;
  b.anyNoData = w.anyNoData;
  b.u = col - ci;
  b.v = row - ri;
  return true;
}

bool TterSet::beyondTiles(double x, double y) const {
  return shortHeights && !(reachX1 - cellsize < x && x < reachX2 + cellsize && reachY1 - cellsize < y && y < reachY2 + cellsize);
}

namespace {
// A point on a post's column or row (to a hair of rounding) lies on the edge of two cells. The
// lookup takes the cell east and north of it; when that one has no height (the post ends the
// data), the cell west or south of it gives the same height there.
bool onPostLine(double f) { return std::fabs(f - std::nearbyint(f)) < 1e-7; }
constexpr double intoCellBefore = 2e-7;
}  // namespace

template <class Lookup>
double TterSet::atPostsEdge(double x, double y, Lookup look) {
  terSetCursor& cc = cur();
  // every lookup of the surface starts valid; doWantZ clears it for a post that is no height
  auto lookup = [&](double c, double r) {
    cc.validGG = true;
    return look(c, r);
  };
  double z = lookup(x / cellsize, y / cellsize);
  if (z != -999) return z;
  const double col = x / cellsize, row = y / cellsize;
  const bool onCol = onPostLine(col), onRow = onPostLine(row);
  if (!onCol && !onRow) return z;
  const double c = onCol ? std::nearbyint(col) : col, r = onRow ? std::nearbyint(row) : row;
  // the cells about the point in turn: west, south, south-west
  if (onCol && (z = lookup(c - intoCellBefore, r)) != -999) return z;
  if (onRow && (z = lookup(c, r - intoCellBefore)) != -999) return z;
  if (onCol && onRow) z = lookup(c - intoCellBefore, r - intoCellBefore);
  return z;
}

// validGG tells whether every post the last lookup asked for was a height. The answer goes by
// the surface's own validity, kept with its cell: a post outside the data that only shapes
// the cell's edges is continued from the posts in line with it, so the cells along the data's
// edge keep their heights, while a cell missing one of its own four posts has none, also on a
// repeated lookup that asks for no posts.
double TterSet::getZ(double x, double y) {
  terSetCursor& cc = cur();
  // a cell size of 0 or less (a damaged datasets row) places no cell, and a point more than a
  // cell beyond the loaded tiles has no post of its cell: no height, as the surface would say
  cc.validGG = cellsize > 0 && !beyondTiles(x, y);
  if (!cc.validGG) return -999;
  double quick;
  if (shortHeights && quickZ(x, y, quick)) return quick;
  TgridGeom3& gg = surfaceOf(cc);
  // a cell holding a no-data post of its own never answers, also on a repeated lookup
  return atPostsEdge(x, y, [&gg](double c, double r) {
    double z = gg.getZ(c, r);
    return gg.valid ? z : -999;
  });
}

double TterSet::getZ(double x, double y, double& slope, double& bearing) {
  terSetCursor& cc = cur();
  cc.validGG = cellsize > 0 && !beyondTiles(x, y);
  if (!cc.validGG) return -999;
  TgridGeom3& gg = surfaceOf(cc);
  return atPostsEdge(x, y, [&](double c, double r) {
    double z = gg.getZ(c, r, cellsize, slope, bearing);
    return gg.valid ? z : -999;
  });
}

double TterSet::getZgradient(double x, double y, double& dzdx, double& dzdy) {
  dzdx = dzdy = 0;
  terSetCursor& cc = cur();
  cc.validGG = cellsize > 0 && !beyondTiles(x, y);
  if (!cc.validGG) return -999;
  TgridGeom3& gg = surfaceOf(cc);
  double dc = 0, dr = 0;
  double z = atPostsEdge(x, y, [&](double c, double r) {
    double h = gg.getZgradient(c, r, dc, dr);
    return gg.valid ? h : -999;
  });
  if (z == -999) return -999;
  dzdx = dc / cellsize;
  dzdy = dr / cellsize;
  return z;
}

namespace {
// postRowGradient of a node on post (bc, br) of the block from post column col and row row
// when the block lies across tiles; false where the surface must answer
bool blockAcrossTiles(const std::vector<terTile>& a, double cellsize, int col, int row, int bc, int br, double& z,
                      double& dzdx, double& dzdy) {
  // the post at column c and row r of the posts, from the one tile whose half-open box holds it
  int last = -1;
  auto post = [&](int c, int r, int32_t& m) {
    const double x = c * cellsize, y = r * cellsize;
    auto holds = [&](int k) {
      const terTile& t = a[static_cast<size_t>(k)];
      return t.x1 <= x && x < t.x2 && t.y1 <= y && y < t.y2;
    };
    if (last < 0 || !holds(last)) {
      last = -1;
      for (size_t k = 0; k < a.size() && last < 0; ++k)
        if (holds(static_cast<int>(k))) last = static_cast<int>(k);
      if (last < 0) return false;
    }
    return a[static_cast<size_t>(last)].postAt(c, r, m);
  };
  // every post of the block but its corners must be a height, as the surface takes them
  int32_t m[4][4] = {};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      if ((i == 0 || i == 3) && (j == 0 || j == 3)) continue;
      if (!post(col + i, row + j, m[i][j])) return false;
    }
  z = m[bc][br] / 1000.0;
  dzdx = (m[bc + 1][br] / 1000.0 - m[bc - 1][br] / 1000.0) / 2 / cellsize;
  dzdy = (m[bc][br + 1] / 1000.0 - m[bc][br - 1] / 1000.0) / 2 / cellsize;
  return true;
}
}  // namespace

void TterSet::postRowGradient(const double* xs, double y, int n, double* z, double* dzdx, double* dzdy,
                              uint8_t* done) {
  std::fill(done, done + n, uint8_t{0});
  if (cellsize <= 0 || n <= 0 || a.empty()) return;
  // the cell getZgradient would read and the post of it the node stands on
  int row, pr;   // the first row of the cells' blocks of posts; the node's post row in its cell
  if (!onPost(y / cellsize, row, pr)) return;
  // A node is read here where its cell's block of posts lies whole in one tile's quick range
  // (inside the tile's box and blob, in the blob's order), as a lookup of its height reads it;
  // any other node is left to getZgradient.
  int t = -1;
  const int32_t *below = nullptr, *at = nullptr, *above = nullptr;
  int shift = 0;
  bool checkNoData = false;
  size_t stride = 0;
  // the nodes' columns of posts, their x divided by the cell size, all at once
  thread_local std::vector<double> cols, line, south, north;
  if (cols.size() < static_cast<size_t>(n) + 2) cols.resize(static_cast<size_t>(n) + 2);
  divideAll(xs, cellsize, cols.data(), n);
  // A run of nodes one after another on posts one after another of one tile's row: its
  // heights and rates are worked out together, each post's height once.
  struct run {
    const int32_t *below = nullptr, *at = nullptr, *above = nullptr;
    int from = 0, bc = 0, len = 0;
  } r;
  auto finish = [&] {
    if (r.len == 0) return;
    const size_t len = static_cast<size_t>(r.len);
    if (line.size() < len + 2) line.resize(len + 2), south.resize(len + 2), north.resize(len + 2);
    // the heights of the row's posts from the one west of the first node to the one east of
    // the last, and of the posts south and north of each node
    metresOf(r.at + r.bc - 1, r.len + 2, line.data());
    metresOf(r.below + r.bc, r.len, south.data());
    metresOf(r.above + r.bc, r.len, north.data());
    for (size_t k = 0; k < len; ++k) {
      z[static_cast<size_t>(r.from) + k] = line[k + 1];
      // the halves of the rises north and east, each to be divided by the cell size
      south[k] = (north[k] - south[k]) / 2;
      north[k] = (line[k + 2] - line[k]) / 2;
      done[static_cast<size_t>(r.from) + k] = 1;
    }
    divideAll(north.data(), cellsize, dzdx + r.from, r.len);
    divideAll(south.data(), cellsize, dzdy + r.from, r.len);
    r.len = 0;
  };
  for (int i = 0; i < n; ++i) {
    int col, pc;
    if (!onPost(cols[static_cast<size_t>(i)], col, pc)) continue;
    if (t < 0 || !a[static_cast<size_t>(t)].quickHolds(col, row)) {
      t = -1;
      for (size_t k = 0; k < a.size(); ++k)
        if (!a[k].empty && a[k].quickHolds(col, row)) {
          t = static_cast<int>(k);
          break;
        }
      if (t < 0) {
        // a block across tiles: each post from the tile whose box holds it, as the surface
        // asks for them one by one
        if (blockAcrossTiles(a, cellsize, col, row, 1 + pc, 1 + pr, z[i], dzdx[i], dzdy[i])) done[i] = 1;
        continue;
      }
      const terTile& k = a[static_cast<size_t>(t)];
      stride = static_cast<size_t>(k.cols);
      const int32_t* first = k.posts() + static_cast<size_t>(row + k.rowShift) * stride;
      below = first + static_cast<size_t>(pr) * stride;
      at = below + stride;
      above = at + stride;
      shift = k.colShift;
      checkNoData = k.anyNoData;
    }
    const int bc = col + shift + 1 + pc;
    if (checkNoData) {
      const terTile& k = a[static_cast<size_t>(t)];
      if (blockHasNoData(k.posts() + static_cast<size_t>(row + k.rowShift) * stride + (col + shift), stride)) continue;
    }
    if (r.len > 0 && r.at == at && i == r.from + r.len && bc == r.bc + r.len) {
      ++r.len;
      continue;
    }
    finish();
    r.below = below;
    r.at = at;
    r.above = above;
    r.from = i;
    r.bc = bc;
    r.len = 1;
  }
  finish();
}

void TterSet::initPlane(int col, int row, bool lowerleft) {
  terSetCursor& c = cur();
  if (c.pm && col == c.lastCol && row == c.lastRow && lowerleft == c.lastLowerLeft) return;
  if (!c.pm) c.pm = std::make_unique<TplaneMin>();
  double cx = col * cellsize + x1, cy = row * cellsize + y1;
  double ax2, ay2, ax3, ay3;
  if (lowerleft) {
    ax2 = cx + cellsize;
    ay2 = cy + cellsize;
    ax3 = cx + cellsize;
    ay3 = cy;
  } else {
    ax2 = cx;
    ay2 = cy + cellsize;
    ax3 = cx + cellsize;
    ay3 = cy + cellsize;
  }
  double z1, z2, z3;
  bool ok1 = gridZ(cx, cy, z1), ok2 = gridZ(ax2, ay2, z2), ok3 = gridZ(ax3, ay3, z3);
  // A corner that is no height (missing or no data) leaves the facet without a height rather
  // than laying the plane through -999 m: such a plane would answer a pit of a kilometre.
  c.lastPlaneValid = ok1 && ok2 && ok3 && z1 != -999 && z2 != -999 && z3 != -999;
  c.pm->init(cx, cy, z1, ax2, ay2, z2, ax3, ay3, z3);
  c.lastCol = col;
  c.lastRow = row;
  c.lastLowerLeft = lowerleft;
}

bool TterSet::FacetZ(double x, double y, double& z, double& slope, double& bearing) {
  terSetCursor& c = cur();
  c.validGG = true;
  // a cell size of 0 or less places no facet, and a plane that gives no number is no height
  if (cellsize <= 0) return false;
  double colF = (x - x1) / cellsize, rowF = (y - y1) / cellsize;
  bool lowerleft = (rowF - std::trunc(rowF)) <= (colF - std::trunc(colF));
  initPlane(static_cast<int>(std::trunc(colF)), static_cast<int>(std::trunc(rowF)), lowerleft);
  // A facet that cannot be laid or gives no height answers false without a line in the run
  // log: lookups run on several threads at once, and the log is written from one thread only.
  if (!c.lastPlaneValid) return false;
  z = c.pm->z(x, y);
  slope = c.pm->slope();
  bearing = c.pm->bearing();
  return std::isfinite(z);
}
