// The terrain model and the altitude colours.
#include "geometry/r_base_view.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<TterLite2> GBter;
int softner = 1;

// ---------------------------------------------------------------------------------------------
// TaltColours

namespace {
struct ColourRow {
  Tbgr TaltColours::*field;
  const char* id;
};
const ColourRow colourRows[] = {
    {&TaltColours::mMinus100, "alt minus 100"}, {&TaltColours::mMinus10, "alt minus 10"},
    {&TaltColours::mMinus0, "alt minus 0"},     {&TaltColours::m0, "alt 0"},
    {&TaltColours::m150, "alt 150"},            {&TaltColours::m300, "alt 300"},
    {&TaltColours::m450, "alt 450"},            {&TaltColours::m1000, "alt 1000"},
    {&TaltColours::m1500, "alt 1500"},          {&TaltColours::contour, "contour colour"},
};

Tbgr fadeTo(const Tbgr& from, const Tbgr& to, double percent) {
  auto ch = [&](uint8_t a, uint8_t b) {
    double v = std::nearbyint((static_cast<double>(b) - a) * percent / 100 + a);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  return Tbgr{ch(from.blue, to.blue), ch(from.green, to.green), ch(from.red, to.red)};
}

// The sets asked in turn for the height at (x, y): the set findSet chooses answers, or is set
// aside for this look-up and the next one chosen is asked. Each pass either ends or sets a
// set aside, and the base set may answer twice (the second time from the cell it holds), so
// the passes are bounded. ask(set) answers whether the set gave a height; a failure while
// finding a set counts as no set, and a failure inside the set as no height there.
template <class Ask>
bool firstSetAnswer(TterLite2& t, double x, double y, Ask ask) {
  for (auto& s : t.ts) s->cur().validValue = true;
  for (size_t pass = 0; pass < t.ts.size() + 2; ++pass) {
    TterSet* s = nullptr;
    try {
      s = t.findSet(x, y);
    } catch (const std::exception&) {
      s = nullptr;
    }
    if (!s) break;
    bool answered = false;
    try {
      answered = ask(*s);
    } catch (const std::exception&) {
      answered = false;
    }
    if (answered) return true;
    s->cur().validValue = false;
  }
  return false;
}

// The height at a point from the finest set's tile that holds it, the cursor then pointing
// at that set and tile; false, z untouched, where the set has none there (an error reading
// the tile counts as none). ViewZ and the batch getZs take this step alike.
template <class Cursor>
bool heightInFineTile(TterSet& fine, int tile, Cursor& c, double x, double y, double& z, double& slope,
                      double& bearing) {
  double h = -999;
  try {
    h = fine.getZ(x, y, slope, bearing);
  } catch (const std::exception&) {
    h = -999;
  }
  if (h == -999) return false;
  c.lastset = &fine;
  c.lastTile = tile;
  c.flastResolution = fine.cellsize;
  z = h;
  return true;
}
}  // namespace

TaltColours::TaltColours(TliteDB* adb) : db(adb) {
  if (!db) return;
  if (!db->tableExists("colours")) init("colours");
  load("colours");
}

void TaltColours::init(const std::string& table) {
  db->ExecSQL("CREATE TABLE " + quoteName(table) +
              " (`id` TEXT, `b` INTEGER, `g` INTEGER, `r` INTEGER, `comment` TEXT)");
  db->gettables();
  saveto(table);
}

void TaltColours::load(const std::string& table) {
  for (const ColourRow& c : colourRows) {
    // the ids are this file's own constants, none holding a quote
    TSQLiteStmt st = db->cached("SELECT b,g,r FROM " + quoteName(table) + " WHERE `id` = '" + c.id + "'", {});
    if (!st) continue;
    if (db->getnext(st)) {
      // a stored value outside a byte is held to the byte's range rather than wrapped
      auto byte = [&](int col) { return static_cast<uint8_t>(std::clamp(db->getint(st, col), 0, 255)); };
      this->*(c.field) = Tbgr{byte(0), byte(1), byte(2)};
    }
    db->release(st);
  }
  withsea = db->getColumnValue(table, "comment", "`id` = 'with sea'") == "yes";
}

void TaltColours::saveto(const std::string& table) {
  db->ExecSQL("DELETE FROM " + quoteName(table));
  for (const ColourRow& c : colourRows) {
    const Tbgr& v = this->*(c.field);
    db->addnewRow(table, std::string("'") + c.id + "'," + std::to_string(v.blue) + "," + std::to_string(v.green) + "," +
                             std::to_string(v.red) + ",''");
  }
  db->addnewRow(table, std::string("'with sea',0,0,0,'") + (withsea ? "yes" : "no") + "'");
}

void TaltColours::getcolour(double z, Tbgr& colour, double intensity) const {
  z = std::clamp(z, -100.0, 1500.0);
  double b = std::nearbyint(z * 100);
  if (b <= 0 && !withsea) {
    colour = m0;
  } else if (b < -999) {
    colour = fadeTo(mMinus100, mMinus10, (b + 10000) / 9000 * 100);
  } else if (b <= 0) {
    colour = fadeTo(mMinus10, mMinus0, (b + 1000) / 1000 * 100);
  } else if (b <= 15000) {
    colour = fadeTo(m0, m150, b / 15000 * 100);
  } else if (b <= 30000) {
    colour = fadeTo(m150, m300, (b - 15000) / 15000 * 100);
  } else if (b <= 45000) {
    colour = fadeTo(m300, m450, (b - 30000) / 15000 * 100);
  } else if (b <= 100000) {
    colour = fadeTo(m450, m1000, (b - 45000) / 55000 * 100);
  } else {
    colour = fadeTo(m1000, m1500, (b - 100000) / 50000 * 100);
  }
  if (intensity < 100) colour = fadeTo(whiteBgr, colour, intensity);
}

TColor TaltColours::getcolour(double z) const {
  Tbgr c;
  getcolour(z, c, 100);
  return colouri(c);
}

TColor TaltColours::getcolour(double z, double intensity) const {
  Tbgr c;
  getcolour(z, c, intensity);
  return colouri(c);
}

void TaltColours::getcolour(double z, Tbgr& colour, double minz, double maxz) const {
  // a range of no height (level ground) is painted as its lowest colour, not a division by 0
  double span = maxz - minz;
  getcolour(span != 0 ? (z - minz) / span * 1500 : 0, colour, 100);
}

// ---------------------------------------------------------------------------------------------
// TterLite2

TterLite2::TterLite2(const std::string& filename) : fname(filename) {
  useFineSets = true;
  lastBox = boxrec{};
  setSunPosition(30, 135);
}

TterLite2::~TterLite2() {
  clear();
  fcolours.reset();
  db2.reset();
  db.reset();
}

void TterLite2::setFname(const std::string& value) {
  clear();
  fcolours.reset();
  db.reset();
  if (!value.empty() && Tos::FileExists(value)) {
    fname = value;
    load();
  }
}

namespace {
// Opens a terrain model's file. A named pipe or a device (a link to one) is never opened, and a
// file that is no database is not read: each is said in words naming the file, not as the
// library's error.
void openTerrainFile(TliteDB& d, const std::string& file) {
  if (notARegularFile(file)) {
    d.suppressErrorMessages = true;
    yo("The terrain model " + file + " cannot be opened: it is not a regular file (it is a named pipe, a device or a "
       "folder).");
    return;
  }
  const bool there = fileExists(file);
  d.suppressErrorMessages = true;
  d.setfile(file);
  if (!d.valid()) {
    // the model stays without this file: what later asks it is answered with nothing, unsaid
    if (there) yo("The terrain model " + file + " cannot be opened: it is not a database (it is damaged or of another kind).");
    return;
  }
  d.suppressErrorMessages = false;
}

// the tables made where missing; a file where they cannot be made is closed (said once)
void prepareTerrainFile(TliteDB& d) {
  if (!d.valid() || TterLite2::initTables(d)) return;
  d.suppressErrorMessages = true;
  d.close();
}
}  // namespace

void TterLite2::load() {
  if (db) return;
  db = std::make_unique<TliteDB>();
  openTerrainFile(*db, fname);
  prepareTerrainFile(*db);
  reLoad();
  fcolours = std::make_unique<TaltColours>(db.get());
}

void TterLite2::addSecondFile(const std::string& filename) {
  // Sets read from the second file that is let go would read a closed database at the next
  // lookup: they go with it, and every thread's cursor forgets them.
  if (db2) {
    const TliteDB* old = db2.get();
    if (std::erase_if(ts, [old](const std::unique_ptr<TterSet>& s) { return s->db == old; }) > 0) ++sets;
  }
  db2.reset();
  db2 = std::make_unique<TliteDB>();
  openTerrainFile(*db2, filename);
  prepareTerrainFile(*db2);
  // The file's sets enter the model at its next reLoad: the main window adds the file before
  // the model's first use, so the first load reads both files.
}

void TterLite2::reLoad() {
  clear();
  TStringList keys;
  keys.duplicates = TDuplicates::dupAccept;
  auto gather = [&](TliteDB* d) {
    // a first file that could not be opened or given its tables (closed, said once) has no
    // datasets to read: asking it would raise out of every StartView
    if (!d || !d->tableExists("datasets")) return;
    TSQLiteStmt st = d->start("SELECT * FROM `datasets`");
    if (!st) return;
    while (d->getnext(st)) {
      std::string size = Tos::DoubleToStrUK(1, d->getdouble(st, 1));
      while (size.size() < 7) size = "0" + size;
      keys.add(size + "=" + d->getstr(st, 0), d);
    }
    d->finish(st);
  };
  gather(db.get());
  gather(db2.get());
  keys.sort();
  std::string refusedSets;
  for (int i = keys.count() - 1; i >= 0; --i) {
    std::string key = keys[i];
    std::string name = key.substr(key.find('=') + 1);
    auto* from = static_cast<TliteDB*>(keys.objects(i));
    auto set = std::make_unique<TterSet>(from, name);
    if (set->refused) {
      refusedSets += (refusedSets.empty() ? "" : "\r") + from->database() + ": the terrain set \"" + name +
                     "\" has a box or cell size that is not a finite number; it is not used.";
      continue;
    }
    ts.push_back(std::move(set));
  }
  if (!refusedSets.empty()) yo(refusedSets);
}

void TterLite2::forgetSet(const std::string& file, const std::string& name) {
  const size_t before = ts.size();
  std::erase_if(ts, [&](const std::unique_ptr<TterSet>& s) { return s->name == name && s->db && s->db->database() == file; });
  // every thread's cursor forgets the set it last read
  if (ts.size() != before) ++sets;
}

void TterLite2::clear() {
  ts.clear();
  // every thread's cursor forgets the set it last read
  ++sets;
}

double TterLite2::cellSize() {
  if (ts.empty()) load();
  return ts.empty() ? 0 : ts[0]->cellsize;
}

bool TterLite2::StartView(Tview& view) {
  vw = &view;
  return StartView(view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TterLite2::StartView(double x1, double y1, double x2, double y2) {
  load();
  log("START VIEW ****************************");
  bool any = false;
  size_t n = useFineSets ? ts.size() : std::min<size_t>(ts.size(), 1);
  for (size_t i = 0; i < n; ++i) {
    TterSet& s = *ts[i];
    if (s.StartView(x1, y1, x2, y2)) {
      any = true;
      int steps = 4;
      // a view without a positive size of pixel counts as none (no division by 0)
      if (vw && vw->mp() > 0) steps = static_cast<int>(std::nearbyint(s.cellsize * 0.25 / vw->mp()));
      s.setSurfaceSteps(steps);
    }
  }
  lastBox = boxrec{x1, y2, x2, y1};
  return any;
}

TterSet* TterLite2::findSet(double x, double y) {
  if (!db) load();
  lookup& c = cursor();
  c.lastset = nullptr;
  c.lastTile = -1;
  if (ts.empty()) return nullptr;
  if (useFineSets) {
    for (int i = static_cast<int>(ts.size()) - 1; i >= 0; --i) {
      TterSet& s = *ts[i];
      if (!s.cur().validValue) continue;
      int t = s.inTile(x, y);
      if (t >= 0) {
        c.lastTile = t;
        c.lastset = &s;
        break;
      }
    }
  }
  if (!c.lastset) {
    c.lastset = ts[0].get();
    c.lastTile = c.lastset->inTile(x, y);
  }
  c.flastResolution = c.lastset->cellsize;
  return c.lastset;
}

bool TterLite2::ViewZ(double x, double y, double& z, double& slope, double& bearing) {
  // The finest set holds a point whose cell's block of posts lies in one of its tiles' quick
  // range, that tile holding the point: the set and tile findSet would choose first, asked
  // straight. Without a height there, the sets are asked in turn below, as ever.
  lookup& c = cursor();
  if (useFineSets && !ts.empty()) {
    TterSet& fine = *ts.back();
    const int t = fine.heldTile(x, y);
    if (t >= 0) {
      for (auto& s : ts) s->cur().validValue = true;
      if (heightInFineTile(fine, t, c, x, y, z, slope, bearing)) return true;
    }
  }
  return viewZFromSets(x, y, z, slope, bearing);
}

bool TterLite2::viewZFromSets(double x, double y, double& z, double& slope, double& bearing) {
  lookup& c = cursor();
  if (c.lastset) c.lastset->prefetchPosts(x, y);
  for (auto& s : ts) s->cur().validValue = true;
  // Each pass either ends or clears a set; the base set may answer twice (the second time
  // from the cell it holds). A cell whose nodes include a stored no-data height never answers,
  // so the passes are bounded and such a lookup ends without a height.
  size_t passes = ts.size() + 2;
  for (size_t pass = 0; pass < passes; ++pass) {
    TterSet* s = nullptr;
    try {
      s = findSet(x, y);
    } catch (const std::exception&) {
      s = nullptr;
    }
    if (!s) break;
    double h = -999;
    try {
      h = s->getZ(x, y, slope, bearing);
    } catch (const std::exception&) {
      h = -999;
    }
    if (h != -999) {
      z = h;
      return true;
    }
    s->cur().validValue = false;
    z = 0;
  }
  z = 0;
  slope = 0;
  bearing = 0;
  return false;
}

bool TterLite2::ViewZ(double x, double y, double& z) {
  // The finest set answers a point in the tile it last read where the posts are plain: the set
  // and tile findSet would choose, and the height getZ would give.
  if (useFineSets && !ts.empty() && ts.back()->lastTileHeight(x, y, z)) {
    lookup& c = cursor();
    c.lastset = ts.back().get();
    c.lastTile = c.lastset->cur().lastTile;
    c.flastResolution = c.lastset->cellsize;
    return true;
  }
  if (firstSetAnswer(*this, x, y, [&](TterSet& s) {
        const double h = s.getZ(x, y);
        if (h == -999) return false;
        z = h;
        return true;
      }))
    return true;
  z = 0;
  return false;
}

bool TterLite2::ViewZgradient(double x, double y, double& z, double& dzdx, double& dzdy) {
  if (firstSetAnswer(*this, x, y, [&](TterSet& s) {
        const double h = s.getZgradient(x, y, dzdx, dzdy);
        if (h == -999) return false;
        z = h;
        return true;
      }))
    return true;
  z = 0;
  dzdx = dzdy = 0;
  return false;
}

void TterLite2::ViewRowGradient(double x0, double y, double dx, int n, double* z, double* dzdx, double* dzdy,
                                uint8_t* ok) {
  if (n <= 0) return;
  if (!db) load();
  thread_local std::vector<double> xs;
  if (xs.size() < static_cast<size_t>(n)) xs.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) xs[static_cast<size_t>(i)] = x0 + i * dx;
  std::fill(ok, ok + n, uint8_t{0});
  // With one dataset every node is that set's to answer, and nodes on its posts read them
  // directly; the rest, and every node where several sets share the ground, go one by one.
  if (ts.size() == 1 && ts[0]->cellsize > 0 && std::fabs(dx - ts[0]->cellsize) <= 1e-9 * ts[0]->cellsize)
    ts[0]->postRowGradient(xs.data(), y, n, z, dzdx, dzdy, ok);
  for (int i = 0; i < n; ++i)
    if (!ok[i]) ok[i] = ViewZgradient(xs[static_cast<size_t>(i)], y, z[i], dzdx[i], dzdy[i]) ? 1 : 0;
}

bool TterLite2::ViewZ(double x, double y, double& z, double& angleToSun) {
  double slope, bearing;
  if (!ViewZ(x, y, z, slope, bearing)) return false;
  angleToSun = std::fabs(cursor().lastset->surface()->plane().angleToLine(0, 0, 0, sx, sy, sz));
  return true;
}

bool TterLite2::FacetZ(double x, double y, double& z, double& slope, double& bearing) {
  if (firstSetAnswer(*this, x, y, [&](TterSet& s) {
        double h;
        // a facet that cannot be laid leaves h unset: no height from this set, as -999 is
        if (!s.FacetZ(x, y, h, slope, bearing) || h == -999) return false;
        z = h;
        return true;
      }))
    return true;
  z = 0;
  slope = 0;
  bearing = 0;
  return false;
}

bool TterLite2::GridZ(double x, double y, double& z) {
  if (firstSetAnswer(*this, x, y, [&](TterSet& s) {
        double h;
        const int tile = cursor().lastTile;
        if (!s.gridZ(tile, x, y, h) || h == -999) return false;
        z = h;
        return true;
      }))
    return true;
  z = 0;
  return false;
}

double TterLite2::getZ(double x, double y) {
  lookup& c = cursor();
  return getZ(x, y, c.lastSlope, c.lastBearing);
}

double TterLite2::getZ(double x, double y, double& slope, double& bearing) {
  double z = 0;
  bool found = draft ? FacetZ(x, y, z, slope, bearing) : ViewZ(x, y, z, slope, bearing);
  return found ? z : 0;
}

void TterLite2::getZs(int n, const double* xs, const double* ys, double* zs) {
  // far enough ahead for the posts to arrive, near enough that they are still in the cache
  constexpr int ahead = 8;
  double slope, bearing;
  if (draft || !useFineSets || ts.empty()) {
    for (int i = 0; i < n; ++i) {
      double z = 0;
      const bool found = draft ? FacetZ(xs[i], ys[i], z, slope, bearing) : ViewZ(xs[i], ys[i], z);
      zs[i] = found ? z : 0;
    }
    return;
  }
  // The finest set's posts of a point where it reads them straight from a square one tile
  // holds (as ViewZ would first), found once, asked for while the points before it are worked
  // out; any other point is ViewZ's.
  TterSet& fine = *ts.back();
  terSetCursor& fineCursor = fine.cur();
  lookup& c = cursor();
  TterSet::heldBlock held[ahead];
  bool have[ahead] = {};
  auto ask = [&](int i) {
    const int k = i % ahead;
    have[k] = fine.heldBlockAt(xs[i], ys[i], held[k]);
    if (have[k]) {
      const int32_t* p = held[k].posts;
      // the ends of each of the block's four rows: every line the block touches
      for (int j = 0; j < 4; ++j, p += held[k].stride) {
        __builtin_prefetch(p);
        __builtin_prefetch(p + 3);
      }
    } else if (c.lastset) {
      c.lastset->prefetchPosts(xs[i], ys[i]);
    }
  };
  for (int i = 0; i < std::min(n, ahead); ++i) ask(i);
  for (int i = 0; i < n; ++i) {
    const int k = i % ahead;
    double z = 0;
    bool found;
    if (have[k] && !held[k].anyNoData) {
      z = TgridGeom3::cellHeightOfHeights(held[k].posts, held[k].stride, held[k].u, held[k].v) / 1000.0;
      fineCursor.lastTile = held[k].tile;
      c.lastset = &fine;
      c.lastTile = held[k].tile;
      c.flastResolution = fine.cellsize;
      found = true;
    } else {
      found = ViewZ(xs[i], ys[i], z);
    }
    zs[i] = found ? z : 0;
    if (i + ahead < n) ask(i + ahead);
  }
}

void TterLite2::getZs(int n, const double* xs, const double* ys, double* zs, double* slopes, double* bearings) {
  if (draft || !useFineSets || ts.empty()) {
    for (int i = 0; i < n; ++i) zs[i] = getZ(xs[i], ys[i], slopes[i], bearings[i]);
    return;
  }
  // ViewZ's steps for each point, with what stays the same from one point to the next taken
  // once: the cursor, and the sets' marks of an answer, which only the sets' turns clear
  TterSet& fine = *ts.back();
  lookup& c = cursor();
  bool marked = false;
  for (int i = 0; i < n; ++i) {
    const double x = xs[i], y = ys[i];
    const int t = fine.heldTile(x, y);
    if (t >= 0) {
      if (!marked) {
        for (auto& s : ts) s->cur().validValue = true;
        marked = true;
      }
      if (heightInFineTile(fine, t, c, x, y, zs[i], slopes[i], bearings[i])) continue;
    }
    marked = false;
    double z = 0;
    zs[i] = viewZFromSets(x, y, z, slopes[i], bearings[i]) ? z : 0;
  }
}

void TterLite2::setSunPosition(double ele, double bear) {
  double b = bear * M_PI / 180, e = ele * M_PI / 180;
  sx = std::sin(b);
  sy = std::cos(b);
  sz = std::tan(e);
}

double TterLite2::SlopeShade(double maxSlopeDegrees, double slope, double bearing) {
  double s = std::fabs(slope) * 180 / M_PI;
  if (s > maxSlopeDegrees) s = maxSlopeDegrees;
  double a = bearing * 180 / M_PI + 45;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  if (s - 1.5 <= 0) return 0;
  return std::min(25.0, 0.9 * (std::fabs(a) + 80) * 3 * (s - 1.5) / 500);
}

void TterLite2::DrawView(const TNotifyEvent& onPixelReady) {
  if (!db) load();
  const TRect b = vw->box;
  // Pixels go in blocks that share one cell of the base set, so the lookups of a block read
  // the cell the set holds: the pixel columns (rows) whose map x (y) falls in the same cell
  // column (row) form a block's width (height).
  const TterSet* base = ts[0].get();
  auto cellOf = [&](double v, double origin) { return std::floor((v - origin) / base->cellsize); };
  auto runs = [&](int from, int to, bool alongX) {
    std::vector<std::pair<int, int>> out;   // [first, last] pixel of each block, in pixel order
    double last = 0;
    for (int i = from; i < to; ++i) {
      double x, y;
      if (alongX) vw->worldXY(x, y, i, b.top);
      else vw->worldXY(x, y, b.left, i);
      const double cell = alongX ? cellOf(x, base->x1) : cellOf(y, base->y1);
      if (out.empty() || cell != last) out.emplace_back(i, i);
      else out.back().second = i;
      last = cell;
    }
    return out;
  };
  const auto cols = runs(b.left, b.right, true);
  const auto rows = runs(b.top, b.bottom, false);
  // from the bottom row upwards, block by block, each block's rows from its bottom up
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    for (const auto& c : cols)
      for (int row = r->second; row >= r->first; --row)
        for (int col = c.first; col <= c.second; ++col) {
          double x, y;
          vw->worldXY(x, y, col, row);
          pendingZ = getZ(x, y, pendingSlope, pendingBearing);
          pendingcol = col;
          pendingRow = row;
          onPixelReady(this);
        }
}

void TterLite2::remake() {
  clear();
  fcolours.reset();
  db.reset();
  if (Tos::FileExists(fname)) os->deletefile(fname);
  db = std::make_unique<TliteDB>();
  db->setfile(fname);
  initTables(*db);
}

bool TterLite2::add(const std::string& sourceDir, const std::string& group, int fType) {
  TStringList files;
  if (!Tos::FileList(sourceDir, Tos::getEXT(fType), files)) return false;
  clear();
  fcolours.reset();
  db.reset();
  int index;
  {
    TterDbEdit edit(fname);
    edit.showProgress = false;
    edit.textIndexIds = true;
    edit.Delete(group);
    index = edit.add(group, files);
  }
  return index >= 0;
}
