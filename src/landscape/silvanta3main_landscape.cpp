#include "landscape/silvanta3main_landscape.h"

#include "basemap/r_baseMap4.h"
#include "geometry/r_base_random.h"
#include "landscape/s3_landscape2.h"
#include "project/s3_Objects.h"
#include "project/s3_nfi.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "platform/p_window.h"
#include "project/s3_treeProfile.h"
#include "platform/p_canvas.h"
#include "project/s3_woodland.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_restore.h"
#include "services/r_wait.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3dCoord.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"
#include "terrain3d/r_geomBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double twoPi = 2 * M_PI;
constexpr int32_t inventoryBase = 1000000, woodsBase = 2000000;

Trandom& rnd() { return *os->random; }

Tbgr rgb(uint8_t r, uint8_t g, uint8_t b) { return Tbgr{b, g, r}; }

// The plane through one triangle of a cell of the terrain disk, laid through its corners as
// seen from the observer: in national-grid metres its coefficients cancel to metres of error in
// the tiny cells beside the eye. Only its height is wanted, so the sums of a plane's own init,
// which would also work out its bearing and normal, are done here and nothing more.
struct CellPlane {
  enum Kind : uint8_t { level, degenerate, sloped } kind = level;
  double z = 0, A = 0, B = 0, C = 1, D = 0;
};

CellPlane cellPlane(const xyzrec& p1, const xyzrec& p2, const xyzrec& p3, double ox, double oy) {
  CellPlane pl;
  const double x1 = p1.x - ox, y1 = p1.y - oy, z1 = p1.z;
  const double x2 = p2.x - ox, y2 = p2.y - oy, z2 = p2.z;
  const double x3 = p3.x - ox, y3 = p3.y - oy, z3 = p3.z;
  if (z2 == z1 && z3 == z1) {
    pl.z = z1;
    return pl;
  }
  pl.C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  if (pl.C == 0) {
    pl.kind = CellPlane::degenerate;
    return pl;
  }
  pl.kind = CellPlane::sloped;
  pl.A = y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
  pl.B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
  pl.D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
  return pl;
}

double planeZ(const CellPlane& pl, double x, double y, double ox, double oy) {
  switch (pl.kind) {
    case CellPlane::level: return pl.z;
    case CellPlane::degenerate: return 0;
    default: return -(pl.A * (x - ox) + pl.B * (y - oy) + pl.D) / pl.C;
  }
}

}  // namespace

Tlandscape::Tlandscape() {
  supressAnimation = true;
  page = 1;
  draft = false;
  visualDensity = 100;
  woodlandRender = 1;
  bm = std::make_unique<Tbm24>();
  grad = std::make_unique<Tgradient>();
  pl = std::make_unique<TplaneLite>();
  fv = std::make_unique<Tfov>();
  panoramic = std::make_unique<Tpanoramic2>();
  polyTest = std::make_unique<TpolyTest>();
  tpd = std::make_unique<TtreeProfileDraw>(profiles.get());
  out = bm.get();
}

// What the ground pass has filled, column by column, and how high the disk's ground can rise
// in each of its cells: enough to know that a pixel of plain ground would land behind ground
// already drawn, before its height and screen position are worked out.
struct Tlandscape::GroundCover {
  bool on = false;
  // per screen column: every row from this one to the foot is filled
  std::vector<int32_t> filledFrom;
  // per screen column: the tangent of the highest elevation that still lands at or below
  // filledFrom; not a number until asked for
  std::vector<double> slope;
  // per wedge column: 0 not yet seen, 1 its pixels land in the screen column of the same
  // number and in one column of the disk, 2 neither is sure
  std::vector<uint8_t> state;
  std::vector<int32_t> diskCol;
  std::vector<double> uCol;   // and its share of that column's width
  // per ring slot and disk column: the highest height diskZ can answer within the cell (slot 0
  // inside the first ring, slot rows beyond the last)
  std::vector<double> cellTop;
  uint64_t cellTopDisk = std::numeric_limits<uint64_t>::max();   // the disk build they were worked out for
  double cellTopOz = 0;
  int32_t cells = 0;   // disk columns of cells
  // per wedge column: no white ground nearer than this can show, so the playback passes it
  // over
  std::vector<double> hiddenTo;
  int zRing = 0;       // the ring slot of the last height worked out by groundZ
  // per wedge column: the plane of the cell triangle its last height came from, and which
  // (twice the ring slot, plus one for the upper triangle; -1 none yet)
  std::vector<CellPlane> plane;
  std::vector<int> planeKey;
  // Per wedge column: the direction of its ray, and the height along the ray within the cell
  // triangle of key lineKey (as planeKey) as lineA + lineB * distance, which is what the
  // triangle's plane gives at the ray's points. Over a stretch of one triangle the tangent of
  // the elevation, lineB + (lineA - eye) / distance, runs one way, so its ends bound it.
  std::vector<double> dirX, dirY, lineA, lineB;
  std::vector<int> lineKey;
  // Per ring slot below triRings, disk column from triJ0 on (triSpan of them, round the turn)
  // and triangle (lower, upper): the height its plane gives at the eye and the plane's rises
  // per metre east and north, from which the line along any ray follows; not a number until
  // asked for. Wedge columns side by side share their disk column's triangles.
  std::vector<double> triLine;
  int32_t triJ0 = 0, triSpan = 0, triRings = 0;
  // the planes of the last triangles the trees stood on, by their key (as planeKey, with the
  // disk column) modulo keptCells, for the disk build and the observer they were laid for
  static constexpr size_t keptCells = 4096;
  std::vector<int64_t> keptKey;
  std::vector<CellPlane> keptPlane;
  uint64_t keptDisk = std::numeric_limits<uint64_t>::max();
  double keptOx = 0, keptOy = 0;
  // the wedge row under way: its distance within rounding, and the ring slots that can hold it
  int32_t row = -1;
  bool rowOn = false;
  double nearDistance = 0, farDistance = 0;
  int ringLo = 0, ringHi = 0;
  double vLo = 0, vHi = 1;   // the row's share of the way from the inner ring to the outer
  double obz = 0, tilt = 0, halfHeight = 0, ppd = 0;
  // Per screen row, the tangents of the elevations a little inside its lower and upper edges
  // (rows without both edges well inside a right angle have none), and per screen column the
  // row of the last ground pixel: a pixel whose elevation's tangent lies between a row's two
  // rounds to that row however its elevation is worked out.
  std::vector<double> rowTanLo, rowTanHi;
  std::vector<int32_t> lastRow;
  static constexpr int32_t rowUnknown = std::numeric_limits<int32_t>::min();
  // the row of plain ground in screen column c whose elevation has the tangent t: -1 for any
  // row above the top, rowUnknown where t lies near a row's edge or below the foot
  int32_t rowOf(int32_t c, double t) {
    const int32_t n = static_cast<int32_t>(rowTanLo.size());
    if (n == 0 || !(t == t)) return rowUnknown;
    int32_t& last = lastRow[static_cast<size_t>(c)];
    int32_t r = std::clamp(last, 0, n - 1);
    while (r > 0 && t >= rowTanHi[static_cast<size_t>(r)]) --r;
    while (r < n - 1 && t <= rowTanLo[static_cast<size_t>(r)]) ++r;
    if (rowTanLo[static_cast<size_t>(r)] < t && t < rowTanHi[static_cast<size_t>(r)]) return last = r;
    if (r == 0 && t > aboveTop) return -1;
    return rowUnknown;
  }
  double aboveTop = std::numeric_limits<double>::infinity();
  // The tangent of the highest elevation that lands at or below row from: the pixel rounds to
  // that row or below while its position is less than half a pixel above it. 0.48 leaves 0.02
  // of a pixel, far more than the angles' rounding; the corner bound keeps 0.4.
  double slopeFrom(int32_t from, bool exact) const {
    const double lift = exact ? 0.48 : 0.4;
    const double limit = (tilt + (halfHeight - from + lift) / ppd) * M_PI / 180;
    return limit >= M_PI / 2    ? std::numeric_limits<double>::infinity()
           : limit <= -M_PI / 2 ? -std::numeric_limits<double>::infinity()
                                : std::tan(limit);
  }
  // slopeFrom for every row from 0 to the foot, worked out once a render for the bound
  // slopeExact says
  std::vector<double> slopeOfRow;
  bool slopeExact = true;
};

Tlandscape::~Tlandscape() {
  *alive = false;
  log("Tlandscape destroy a");
  zBuf.clear();
  polyTest.reset();
  timer.reset();
  fv.reset();
  windRender.reset();
  treeRender.reset();
  panoramic.reset();
  bm.reset();
  grad.reset();
  pl.reset();
  tpd.reset();
  log("Tlandscape destroy b");
}

bool Tlandscape::abort() const { return os->getabort(); }

Twoodland* Tlandscape::woodland() const {
  if (!fproject || !fproject->woodland) return nullptr;
  return fproject->woodland.get();
}

int Tlandscape::woodlandOption() const {
  Twoodland* w = woodland();
  return w ? w->foption : woSummer;
}

void Tlandscape::setEnabled(bool value) {
  fenabled = value;
  std::weak_ptr<bool> still = alive;
  if (value)
    os->delay(50, [this, still](TObject* s) {
      if (auto a = still.lock(); a && *a) Changeview(s);
    }, "landscape change view");
}

void Tlandscape::setSize(int w, int h) {
  if (w < 100 || h < 100) return;
  width = w;
  height = h;
  bm->setsize(w, h);
  bm->fillWhite();
  if (onPaint) onPaint(this);
  box = TRect{0, 0, w, h};
  ox = -1;
  Changeview(this);
}

void Tlandscape::Changeview(TObject*) {
  if (width < 100 || height < 100) return;
  if (!fenabled || !fproject || !GBter) return;
  double obx = ox, oby = oy;
  TliteDB& db = *fproject->db;
  TSQLiteStmt s = db.start("SELECT * FROM viewpoints WHERE name = 'current location'");
  while (s && db.getnext(s)) {
    // a row of a table narrower than the viewpoints table (a file of another make) has no
    // tilt, perhaps no bearing: columns it does not have are not read
    if (db.ColumnCount(s) < 10) continue;
    obx = db.getdouble(s, 4);
    oby = db.getdouble(s, 5);
    oh = db.getdouble(s, 6);
    fov = db.getdouble(s, 7);
    bearing = db.getdouble(s, 8);
    tilt = db.getdouble(s, 9);
  }
  db.finish(s);
  os->setabort(false);
  if (obx != ox || oby != oy) initDisk(obx, oby);
  panoramic->setWid(width);
  panoramic->screenheight = height;
  panoramic->setCentre(bearing);
  panoramic->setTilt(tilt);
  panoramic->setFov(fov);
  panoramic->obx = obx;
  panoramic->oby = oby;
  panoramic->obz = oz + oh;
}

void Tlandscape::redraw() { DrawTo(*bm); }

void Tlandscape::progress() {
  if (!saving && onProgress) onProgress(this);
}

// ---------------------------------------------------------------------------------------------
// the terrain disk

void Tlandscape::initDisk(double x, double y) {
  if (!fenabled || !fproject || !GBter) return;
  setproc("Tlandscape.initDisk");
  draft = width < 500;
  maxRange = draft ? 10000 : 80000;
  rows = draft ? 100 : 500;
  cols = draft ? 181 : 721;
  fproject->features->ox = x;
  fproject->features->oy = y;
  GBter->StartView(x - maxRange, y - maxRange, x + maxRange, y + maxRange);
  zBuf.assign(static_cast<size_t>(cols) * rows, xyzrec{});
  ++diskBuilds;
  diskModel = GBter.get();
  diskTerrain = GBter->generation();
  distance.assign(static_cast<size_t>(rows), 0);
  sc.assign(static_cast<size_t>(cols), colrec{});
  minrange = 1;
  rstep = twoPi / (cols - 1);
  for (int j = 0; j < cols; ++j) {
    const double b = j * rstep;
    sc[static_cast<size_t>(j)] = colrec{0, std::sin(b), std::cos(b)};
  }
  for (int i = 0; i < rows; ++i) {
    const double f = static_cast<double>(i) / (rows - 1);
    distance[static_cast<size_t>(i)] = minrange + maxRange * f * f;
  }
  ox = x;
  oy = y;
  // outside the data the model answers 0 m: an eye there would look from sea level
  double z = 0;
  observerOnTerrain = GBter->ViewZ(x, y, z);
  oz = observerOnTerrain ? z : 0;
  bool aborted = false;
  // a ring's heights are asked for together: on the outer rings its points lie cells apart
  std::vector<double> ringX(static_cast<size_t>(cols)), ringY(static_cast<size_t>(cols)),
      ringZ(static_cast<size_t>(cols));
  for (int i = 0; i < rows; ++i) {
    if (os->getabort()) {
      aborted = true;
      continue;
    }
    const double r = distance[static_cast<size_t>(i)];
    xyzrec* row = &zBuf[static_cast<size_t>(i) * cols];
    for (int j = 0; j < cols; ++j) {
      const colrec& c = sc[static_cast<size_t>(j)];
      xyzrec& p = row[j];
      p.x = x + r * c.sine;
      p.y = y + r * c.cosine;
      ringX[static_cast<size_t>(j)] = p.x;
      ringY[static_cast<size_t>(j)] = p.y;
    }
    GBter->getZs(cols, ringX.data(), ringY.data(), ringZ.data());
    for (int j = 0; j < cols; ++j) row[j].z = ringZ[static_cast<size_t>(j)];
  }
  // A disk with unfilled rings would show sea-level ground out there in every render that
  // follows without a new size; left unbuilt, the next render builds it again.
  if (aborted) ox = -1;
  setproc("");
}

double Tlandscape::diskZ(double x, double y, double& d) const { return diskZIn(x, y, d, nullptr); }

double Tlandscape::plantZ(double x, double y, double& d) {
  if (!cover) cover = std::make_unique<GroundCover>();
  GroundCover& g = *cover;
  // the planes hold for the disk and the observer they were laid for
  if (g.keptKey.size() != GroundCover::keptCells || g.keptDisk != diskBuilds || !(g.keptOx == ox && g.keptOy == oy)) {
    g.keptKey.assign(GroundCover::keptCells, -1);
    g.keptPlane.resize(GroundCover::keptCells);
    g.keptDisk = diskBuilds;
    g.keptOx = ox;
    g.keptOy = oy;
  }
  return diskZIn(x, y, d, &g);
}

double Tlandscape::diskZIn(double x, double y, double& d, GroundCover* keep) const {
  d = std::hypot(x - ox, y - oy);
  if (zBuf.empty()) return 0;
  // the first ring whose radius is at least d; the radii rise, so a binary search finds the
  // ring that a scan from the centre would, and the ring of the last point is that ring
  // whenever d lies beyond its inner radius and within its own
  int i = diskRing.load(std::memory_order_relaxed);
  if (!(i >= 1 && static_cast<size_t>(i) < distance.size() && distance[static_cast<size_t>(i - 1)] < d &&
        d <= distance[static_cast<size_t>(i)])) {
    auto it = std::lower_bound(distance.begin(), distance.end(), d);
    if (it == distance.end()) return 0;
    i = static_cast<int>(it - distance.begin());
    // within the first ring there is no inner ring to interpolate from: the observer's ground
    if (i == 0) return oz;
    diskRing.store(i, std::memory_order_relaxed);
  }
  const double r0 = distance[static_cast<size_t>(i - 1)], r1 = distance[static_cast<size_t>(i)];
  const double v = (d - r0) / (r1 - r0);
  // The bearing decides only the cell's column and which of its two triangles holds the
  // point, never the height within it. A quick bearing, within 2e-8 of the exact one, makes
  // both decisions wherever it is far enough from a column's edge and from the cell's
  // diagonal; near them the exact bearing does, so every point gets the triangle it always got.
  const double fx = x - ox, fy = y - oy;
  double a = quickArcTan(fx, fy);
  if (a < 0) a += twoPi;
  double f = a / twoPi * (cols - 1);
  const double margin = 1e-6 / twoPi * (cols - 1);   // 50 times the quick bearing's error
  int col = static_cast<int>(f);
  // a point a hair west of north has a bearing that rounds to a whole turn: it lies in the
  // last column's cell, not in a column past the ring's end
  if (col > cols - 2) col = cols - 2;
  double u = f - col;
  if (f - margin < 0 || static_cast<int>(f - margin) != static_cast<int>(f + margin) || f + margin >= cols - 1 ||
      std::fabs(u - v) <= margin) {
    a = std::atan2(fx, fy);
    if (a < 0) a += twoPi;
    f = a / twoPi * (cols - 1);
    col = static_cast<int>(f);
    if (col > cols - 2) col = cols - 2;
    u = f - col;
  }
  if (keep) {
    // the plane of a triangle met before is taken as it was laid then
    const bool upper = u > v;
    const int64_t key = (static_cast<int64_t>(i) * cols + col) * 2 + (upper ? 1 : 0);
    const size_t slot = static_cast<size_t>(key) & (GroundCover::keptCells - 1);
    if (keep->keptKey[slot] != key) {
      const size_t m = static_cast<size_t>(i - 1) * cols + col, c = static_cast<size_t>(cols);
      keep->keptPlane[slot] = upper ? cellPlane(zBuf[m], zBuf[m + c + 1], zBuf[m + 1], ox, oy)
                                    : cellPlane(zBuf[m], zBuf[m + c], zBuf[m + c + 1], ox, oy);
      keep->keptKey[slot] = key;
    }
    return planeZ(keep->keptPlane[slot], x, y, ox, oy);
  }
  return cellZ(i, col, u > v, x, y);
}

double Tlandscape::cellZ(int ring, int col, bool upper, double x, double y) const {
  const size_t m = static_cast<size_t>(ring - 1) * cols + col;
  const size_t c = static_cast<size_t>(cols);
  const xyzrec& p1 = zBuf[m];
  const xyzrec& p2 = upper ? zBuf[m + c + 1] : zBuf[m + c];
  const xyzrec& p3 = upper ? zBuf[m + 1] : zBuf[m + c + 1];
  return planeZ(cellPlane(p1, p2, p3, ox, oy), x, y, ox, oy);
}

void Tlandscape::startGroundCover(Tbm24& target) {
  if (!cover) cover = std::make_unique<GroundCover>();
  GroundCover& g = *cover;
  g.on = false;
  // the record holds only while the depths start empty, one wedge column lies over each
  // screen column and the camera stands where the disk and the wedge were made
  if (!skipHiddenGround || !depth || !fv || !panoramic || rows < 2 || cols < 2) return;
  if (zBuf.size() != static_cast<size_t>(rows) * cols || distance.size() != static_cast<size_t>(rows)) return;
  if (depth->min() != Tdepth8::unset || depth->cols() != target.width() || fv->W() != target.width()) return;
  if (!(panoramic->pixelsPerDegree() > 0) || panoramic->screenwidth() != target.width()) return;
  if (panoramic->obx != ox || panoramic->oby != oy || !std::isfinite(panoramic->obz)) return;
  if (fv->obX() != ox || fv->obY() != oy) return;
  const int32_t screenRows = depth->rows();
  g.filledFrom.assign(static_cast<size_t>(target.width()), screenRows);
  g.slope.assign(static_cast<size_t>(target.width()), std::nan(""));
  g.state.assign(static_cast<size_t>(fv->W()), 0);
  g.diskCol.assign(static_cast<size_t>(fv->W()), 0);
  g.uCol.assign(static_cast<size_t>(fv->W()), 0);
  const double inf = std::numeric_limits<double>::infinity();
  // the bounds hold as long as the disk they were worked out from: renders of one observer
  // share them
  if (g.cellTopDisk != diskBuilds || g.cells != cols - 1 ||
      g.cellTop.size() != static_cast<size_t>(rows + 1) * (cols - 1) || !(g.cellTopOz == oz)) {
    g.cells = cols - 1;
    g.cellTop.assign(static_cast<size_t>(rows + 1) * g.cells, 0);
    for (int j = 0; j < g.cells; ++j) g.cellTop[static_cast<size_t>(j)] = std::isfinite(oz) ? oz : inf;
    for (int i = 1; i < rows; ++i) {
      const xyzrec* inner = &zBuf[static_cast<size_t>(i - 1) * cols];
      const xyzrec* outer = &zBuf[static_cast<size_t>(i) * cols];
      double* top = &g.cellTop[static_cast<size_t>(i) * g.cells];
      for (int j = 0; j < g.cells; ++j) {
        const double z[4] = {inner[j].z, inner[j + 1].z, outer[j].z, outer[j + 1].z};
        double hi = z[0], lo = z[0];
        bool finite = true;
        for (double v : z) {
          finite = finite && std::isfinite(v);
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        // The point lies in the cell by its bearing and radius but is given the height of a
        // plane through three corners; near the arcs and the diagonal it may lie a little
        // outside that triangle, where the plane climbs past the corners by a small share of
        // the cell's rise. A flat triangle gives 0.
        top[j] = finite ? std::max(hi + 0.02 * (hi - lo) + 0.01, 0.0) : inf;
      }
    }
    g.cellTopDisk = diskBuilds;
    g.cellTopOz = oz;
  }
  // Ground nearer than 2 m with a height is never drawn (doFovPixel turns it away once it has
  // its distance): its white pixels are passed over from the start, but in column 0, which is
  // played back for the progress calls. Ground without a height there is drawn far away.
  bool nearKnown = exactGroundBound && std::isfinite(oz);
  for (int i = 0; nearKnown && i < rows && (i == 0 || distance[static_cast<size_t>(i - 1)] < 2); ++i)
    for (int j = 0; nearKnown && j < cols; ++j) nearKnown = std::isfinite(zBuf[static_cast<size_t>(i) * cols + j].z);
  g.hiddenTo.assign(static_cast<size_t>(fv->W()), nearKnown ? 2 * (1 - 1e-9) : 0);
  if (!g.hiddenTo.empty()) g.hiddenTo[0] = 0;
  g.plane.assign(static_cast<size_t>(fv->W()), CellPlane{});
  g.planeKey.assign(static_cast<size_t>(fv->W()), -1);
  g.dirX.assign(static_cast<size_t>(fv->W()), 0);
  g.dirY.assign(static_cast<size_t>(fv->W()), 0);
  g.lineA.assign(static_cast<size_t>(fv->W()), 0);
  g.lineB.assign(static_cast<size_t>(fv->W()), 0);
  g.lineKey.assign(static_cast<size_t>(fv->W()), -1);
  {
    // the disk columns the wedge's bearings cross, with one to spare on each side, and the
    // rings out to its range; a view wider than a quarter turn works its triangles out each time
    const double step = twoPi / (cols - 1), left = std::fmod((bearing - fov / 2) * M_PI / 180, twoPi);
    const double fovRad = fov * M_PI / 180;
    g.triSpan = std::isfinite(left) && std::isfinite(fovRad) && fovRad > 0 && fovRad <= M_PI / 2
                    ? static_cast<int32_t>(std::ceil(fovRad / step)) + 4
                    : 0;
    g.triJ0 = g.triSpan > 0 ? static_cast<int32_t>(std::floor((left < 0 ? left + twoPi : left) / step)) - 2 : 0;
    g.triRings = static_cast<int32_t>(std::lower_bound(distance.begin(), distance.end(), fv->range()) - distance.begin()) + 2;
    g.triRings = std::min(g.triRings, rows);
    g.triLine.assign(g.triSpan > 0 ? static_cast<size_t>(g.triRings) * g.triSpan * 6 : 0, std::nan(""));
  }
  g.row = -1;
  g.zRing = 0;
  g.obz = panoramic->obz;
  g.tilt = panoramic->tilt();
  g.halfHeight = panoramic->screenheight / 2;
  g.ppd = panoramic->pixelsPerDegree();
  // Row r takes the elevations whose screen position lies within half a pixel of it; the
  // tangents are taken 1e-5 radians inside the edges, far more than the quick elevation's
  // error or the margin at which the camera asks the exact one, so the camera's row is r.
  const double margin = 1e-5, degree = M_PI / 180, limit = 89.9 * degree;
  auto edge = [&g, degree](int32_t k) { return (g.tilt + (g.halfHeight - (k - 0.5)) / g.ppd) * degree; };
  g.rowTanLo.assign(static_cast<size_t>(screenRows), inf);
  g.rowTanHi.assign(static_cast<size_t>(screenRows), -inf);
  for (int32_t r = 0; r < screenRows; ++r) {
    const double hi = edge(r) - margin, lo = edge(r + 1) + margin;
    if (std::fabs(hi) < limit && std::fabs(lo) < limit && lo < hi) {
      g.rowTanLo[static_cast<size_t>(r)] = std::tan(lo);
      g.rowTanHi[static_cast<size_t>(r)] = std::tan(hi);
    }
  }
  g.aboveTop = std::fabs(edge(0) + margin) < limit ? std::tan(edge(0) + margin) : inf;
  g.lastRow.assign(static_cast<size_t>(target.width()), screenRows - 1);
  g.slopeExact = exactGroundBound;
  g.slopeOfRow.resize(static_cast<size_t>(screenRows) + 1);
  for (int32_t r = 0; r <= screenRows; ++r) g.slopeOfRow[static_cast<size_t>(r)] = g.slopeFrom(r, g.slopeExact);
  g.on = true;
}

bool Tlandscape::groundHidden(Tfov& f) {
  if (!cover || !cover->on) return false;
  GroundCover& g = *cover;
  const int32_t c = f.currentCol;
  if (c < 0 || c >= static_cast<int32_t>(g.state.size()) || g.state[static_cast<size_t>(c)] == 2) return false;
  const double dx = f.pendingx - ox, dy = f.pendingy - oy;
  if (g.state[static_cast<size_t>(c)] == 0) {
    const double hd = std::hypot(dx, dy);
    if (!(hd >= 1)) return false;
    // The column's bearing is the same at every distance to far below a pixel: where it lies
    // well inside the screen column and the disk column, so does every point of the column.
    double bearingDeg = 0, elevation = 0;
    panoramic->transform(bearingDeg, elevation, f.pendingx, f.pendingy, oz);
    const double xd = panoramic->screenwidth() / 2 + bearingDeg * g.ppd;
    double a = std::atan2(dx, dy);
    if (a < 0) a += twoPi;
    const double fc = a / twoPi * (cols - 1), margin = 1e-6 / twoPi * (cols - 1);
    const int lo = static_cast<int>(std::floor(fc - margin)), hi = static_cast<int>(std::floor(fc + margin));
    const bool screenSure = std::fabs(xd - c) <= 0.25;
    const bool sure = screenSure && lo == hi && lo >= 0 && hi <= cols - 2;
    // a column whose ray runs along the edge between two disk columns: each pixel takes a
    // triangle of either cell, and the bound must allow for all four
    const bool onEdge = !sure && exactGroundBound && screenSure && hi == lo + 1 && lo >= 0 && hi <= cols - 2;
    g.state[static_cast<size_t>(c)] = sure ? 1 : onEdge ? 3 : 2;
    g.diskCol[static_cast<size_t>(c)] = lo;
    g.uCol[static_cast<size_t>(c)] = fc - lo;
    g.dirX[static_cast<size_t>(c)] = dx / hd;
    g.dirY[static_cast<size_t>(c)] = dy / hd;
    if (!sure && !onEdge) return false;
  }
  if (f.currentRow != g.row) {
    g.row = f.currentRow;
    const double hd = std::hypot(dx, dy);
    g.rowOn = hd >= 3 && hd < 1e9;
    g.nearDistance = hd * (1 - 1e-9);
    g.farDistance = hd * (1 + 1e-9);
    g.ringLo = static_cast<int>(std::lower_bound(distance.begin(), distance.end(), g.nearDistance) - distance.begin());
    g.ringHi = static_cast<int>(std::lower_bound(distance.begin(), distance.end(), g.farDistance) - distance.begin());
    if (g.ringLo == g.ringHi && g.ringLo >= 1 && g.ringLo < rows) {
      const double r0 = distance[static_cast<size_t>(g.ringLo - 1)], r1 = distance[static_cast<size_t>(g.ringLo)];
      g.vLo = std::clamp((g.nearDistance - r0) / (r1 - r0) - 0.005, 0.0, 1.0);
      g.vHi = std::clamp((g.farDistance - r0) / (r1 - r0) + 0.005, 0.0, 1.0);
    }
  }
  if (!g.rowOn) return false;
  const int32_t j = g.diskCol[static_cast<size_t>(c)];
  double& slope = g.slope[static_cast<size_t>(c)];
  if (std::isnan(slope)) {
    const int32_t from = g.filledFrom[static_cast<size_t>(c)];
    if (from >= 0 && static_cast<size_t>(from) < g.slopeOfRow.size() && exactGroundBound == g.slopeExact) {
      slope = g.slopeOfRow[static_cast<size_t>(from)];
    } else {
      slope = g.slopeFrom(from, exactGroundBound);
    }
  }
  if (g.state[static_cast<size_t>(c)] == 3)
    return g.ringLo == g.ringHi && g.ringLo >= 1 && g.ringLo < rows && groundHiddenOnEdge(c, j, slope);
  const double u = g.uCol[static_cast<size_t>(c)];
  if (exactGroundBound && g.ringLo == g.ringHi && g.ringLo >= 1 && g.ringLo < rows && (u > g.vHi || u < g.vLo))
    return groundHiddenAlongRay(c, j, u > g.vHi, slope);
  double zTop;
  if (g.ringLo == g.ringHi && g.ringLo >= 1 && g.ringLo < rows) {
    // Within one ring the height is that of the cell's triangle at the column's share of the
    // cell's width and the row's share of the ring. The plane is laid in grid metres, where
    // the arc bows out of the chord between the cell's corners: a point may lie a little
    // outside its triangle, where the plane climbs past it by a small part of the cell's rise.
    // The shares are widened for that (the slope across the cell is at most the rise), and
    // the rise allowed once more.
    const xyzrec* inner = &zBuf[static_cast<size_t>(g.ringLo - 1) * cols + j];
    const xyzrec* outer = inner + cols;
    const double a = inner[0].z, b = inner[1].z, cz = outer[0].z, d = outer[1].z;
    const double hi = std::max(std::max(a, b), std::max(cz, d)), lo = std::min(std::min(a, b), std::min(cz, d));
    if (!std::isfinite(hi) || !std::isfinite(lo)) return false;
    const double v = (g.vLo + g.vHi) / 2;
    const double z = u > v ? a + u * (b - a) + v * (d - b) : a + u * (d - cz) + v * (cz - a);
    zTop = std::max(z + (hi - lo) * (0.005 + (g.vHi - g.vLo) / 2 + 0.02) + 0.01, 0.0);
  } else {
    zTop = g.cellTop[static_cast<size_t>(g.ringLo) * g.cells + j];
    for (int i = g.ringLo + 1; i <= g.ringHi; ++i) zTop = std::max(zTop, g.cellTop[static_cast<size_t>(i) * g.cells + j]);
  }
  const double dz = zTop - g.obz;
  // the steepest the point can be seen at: the nearest distance for ground above the eye
  if (!(dz <= (dz >= 0 ? g.nearDistance : g.farDistance) * slope)) return false;
  // The rows further out lie farther away under the same bearing, and filledFrom only ever
  // rises up the screen: every ring slot from this one outward whose highest ground cannot
  // show at its nearest distance (looking up) or its farthest (looking down) hides the
  // column's white pixels, up to the first slot that might show. Column 0 is still played
  // back for the progress calls.
  if (c != 0) {
    int k = std::max(g.ringLo, 1);
    for (; k <= rows; ++k) {
      const double top = g.cellTop[static_cast<size_t>(k) * g.cells + j] - g.obz;
      const double reach = slope >= 0 ? distance[static_cast<size_t>(k - 1)] * (1 - 1e-7)
                           : k < rows ? distance[static_cast<size_t>(k)] * (1 + 1e-7)
                                      : std::numeric_limits<double>::infinity();
      if (!(top <= reach * slope)) break;
    }
    g.hiddenTo[static_cast<size_t>(c)] =
        k > rows ? std::numeric_limits<double>::infinity() : distance[static_cast<size_t>(k - 1)] * (1 - 1e-7);
  }
  return true;
}

void Tlandscape::triangleLine(int32_t c, int32_t j, int ring, bool upper, double& a, double& b) {
  GroundCover& g = *cover;
  double own[3];
  double* t = own;
  int32_t k = j - g.triJ0;
  if (k < 0) k += cols - 1;
  const bool kept = k >= 0 && k < g.triSpan && ring < g.triRings;
  if (kept) t = &g.triLine[((static_cast<size_t>(ring) * g.triSpan + k) * 2 + (upper ? 1 : 0)) * 3];
  if (!kept || std::isnan(t[0])) {
    // the same triangle, corners in the same order, as groundZ and diskZ lay their planes through
    const size_t m = static_cast<size_t>(ring - 1) * cols + j, n = static_cast<size_t>(cols);
    const CellPlane pl = upper ? cellPlane(zBuf[m], zBuf[m + n + 1], zBuf[m + 1], ox, oy)
                               : cellPlane(zBuf[m], zBuf[m + n], zBuf[m + n + 1], ox, oy);
    t[0] = t[1] = t[2] = 0;
    if (pl.kind == CellPlane::level) t[0] = pl.z;
    else if (pl.kind == CellPlane::sloped) {
      t[0] = -pl.D / pl.C;
      t[1] = pl.A / pl.C;
      t[2] = pl.B / pl.C;
    }
  }
  a = t[0];
  b = -(t[1] * g.dirX[static_cast<size_t>(c)] + t[2] * g.dirY[static_cast<size_t>(c)]);
}

bool Tlandscape::groundHiddenOnEdge(int32_t c, int32_t j, double slope) {
  GroundCover& g = *cover;
  constexpr double slack = 1e-9;
  // the four triangles of the two cells beside the edge, as lines along the ray; false when a
  // height there is no number
  double a[4], b[4];
  auto lines = [&](int ring) {
    bool finite = true;
    for (int t = 0; t < 4; ++t) {
      triangleLine(c, j + (t >> 1), ring, (t & 1) != 0, a[t], b[t]);
      finite = finite && std::isfinite(a[t]) && std::isfinite(b[t]);
    }
    return finite;
  };
  auto hiddenAt = [&](double d) {
    for (int t = 0; t < 4; ++t)
      if (!(b[t] + (a[t] - g.obz) / d + slack <= slope)) return false;
    return true;
  };
  int ring = g.ringLo;
  if (!lines(ring)) return false;
  for (int t = 0; t < 4; ++t) {
    const double e = a[t] - g.obz;
    if (!(b[t] + e / (e >= 0 ? g.nearDistance : g.farDistance) + slack <= slope)) return false;
  }
  if (c == 0) return true;
  // on through the rest of the ring, then ring by ring, as groundHiddenAlongRay goes
  double r1 = distance[static_cast<size_t>(ring)];
  if (!hiddenAt(r1)) return true;
  double& hiddenTo = g.hiddenTo[static_cast<size_t>(c)];
  for (;;) {
    const double r0 = r1;
    if (++ring >= rows) {
      const double top = g.cellTop[static_cast<size_t>(rows) * g.cells + j] - g.obz;
      const bool all = slope >= 0 && top <= r0 * (1 - 1e-7) * slope;
      hiddenTo = std::max(hiddenTo, all ? std::numeric_limits<double>::infinity() : r0 * (1 - 1e-7));
      return true;
    }
    r1 = distance[static_cast<size_t>(ring)];
    const double top = std::max(g.cellTop[static_cast<size_t>(ring) * g.cells + j],
                                g.cellTop[static_cast<size_t>(ring) * g.cells + j + 1]) - g.obz;
    if (top <= (slope >= 0 ? r0 * (1 - 1e-7) : r1 * (1 + 1e-7)) * slope) continue;
    if (!lines(ring) || !(hiddenAt(r0) && hiddenAt(r1))) {
      hiddenTo = std::max(hiddenTo, r0 * (1 - 1e-7));
      return true;
    }
  }
}

bool Tlandscape::rayLine(int32_t c, int32_t j, int ring, bool upper, double& a, double& b) {
  GroundCover& g = *cover;
  const int key = 2 * ring + (upper ? 1 : 0);
  if (g.lineKey[static_cast<size_t>(c)] != key) {
    triangleLine(c, j, ring, upper, g.lineA[static_cast<size_t>(c)], g.lineB[static_cast<size_t>(c)]);
    g.lineKey[static_cast<size_t>(c)] = key;
  }
  a = g.lineA[static_cast<size_t>(c)];
  b = g.lineB[static_cast<size_t>(c)];
  return std::isfinite(a) && std::isfinite(b);
}

bool Tlandscape::groundHiddenAlongRay(int32_t c, int32_t j, bool upper, double slope) {
  GroundCover& g = *cover;
  // A tangent this much below the slope is below it however the pixel's own height and
  // distance round: they differ from the line's by far less.
  constexpr double slack = 1e-9;
  int ring = g.ringLo;
  double a = 0, b = 0;
  if (!rayLine(c, j, ring, upper, a, b)) return false;
  // the row's pixels lie between the near and the far distance: the steeper end decides
  const double e = a - g.obz;
  if (!(b + e / (e >= 0 ? g.nearDistance : g.farDistance) + slack <= slope)) return false;
  // Column 0 is still played back for the progress calls.
  if (c == 0) return true;
  // The ray runs on through the rest of this triangle, then through each ring's upper triangle
  // (the part of the ring nearer than the column's share) and its lower one in turn; filledFrom
  // only ever rises up the screen, so every stretch whose two ends lie below the slope stays
  // hidden. The white pixels are passed over up to the first stretch that might show.
  const double u = g.uCol[static_cast<size_t>(c)];
  auto hiddenAt = [&](double d) { return b + (a - g.obz) / d + slack <= slope; };
  double r0 = distance[static_cast<size_t>(ring - 1)], r1 = distance[static_cast<size_t>(ring)];
  double split = r0 + u * (r1 - r0);
  double& hiddenTo = g.hiddenTo[static_cast<size_t>(c)];
  // A stretch hidden at its start but not at its end climbs into view: its tangent rises with
  // the distance only where its height lies below the eye, and reaches the slope at a distance
  // worked out from the line. The pixels are passed over short of that, and short of the
  // stretch's end by as much as at the start of a stretch.
  auto passPart = [&]() {
    const double e = a - g.obz, room = slope - slack - b;
    const double end = upper ? split - 1e-7 * split - 1e-3 * (r1 - r0) : r1 * (1 - 1e-7);
    if (e < 0 && room < 0) {
      const double stop = std::min(e / room * (1 - 1e-7), end);
      if (stop > hiddenTo) hiddenTo = stop;
    }
    return true;
  };
  if (!hiddenAt(upper ? split : r1)) return exactGroundBound ? passPart() : true;
  for (;;) {
    if (upper) {
      upper = false;
    } else {
      ++ring;
      r0 = r1;
      if (ring >= rows) {
        // beyond the last ring the disk answers sea level
        const double top = g.cellTop[static_cast<size_t>(rows) * g.cells + j] - g.obz;
        const bool all = slope >= 0 && top <= r0 * (1 - 1e-7) * slope;
        hiddenTo = std::max(hiddenTo, all ? std::numeric_limits<double>::infinity() : r0 * (1 - 1e-7));
        return true;
      }
      upper = true;
      r1 = distance[static_cast<size_t>(ring)];
      split = r0 + u * (r1 - r0);
      // a ring whose highest ground cannot show at its nearest distance (looking up) or its
      // farthest (looking down) is passed whole, without its triangles
      const double top = g.cellTop[static_cast<size_t>(ring) * g.cells + j] - g.obz;
      if (top <= (slope >= 0 ? r0 * (1 - 1e-7) : r1 * (1 + 1e-7)) * slope) {
        upper = false;
        continue;
      }
    }
    if (!rayLine(c, j, ring, upper, a, b) || !hiddenAt(upper ? r0 : split)) break;
    if (!hiddenAt(upper ? split : r1)) return passPart();
  }
  // Short of the start of the stretch that might show by more than the rounding of the ring a
  // pixel is put in, and of the side of the diagonal it is taken to lie on.
  const double stop = upper ? r0 * (1 - 1e-7) : split - 1e-7 * split - 1e-3 * (r1 - r0);
  if (stop > hiddenTo) hiddenTo = stop;
  return true;
}

double Tlandscape::groundZ(Tfov& f, double& d) {
  const double x = f.pendingx, y = f.pendingy;
  const int32_t c = f.currentCol;
  if (!cover || !cover->on || c < 0 || c >= static_cast<int32_t>(cover->state.size()) ||
      cover->state[static_cast<size_t>(c)] != 1 || rows < 2 || cols < 2)
    return diskZ(x, y, d);
  GroundCover& g = *cover;
  d = std::hypot(x - ox, y - oy);
  // the ring of the row before holds most pixels of this one
  int i = g.zRing;
  if (!(i >= 1 && i < rows && distance[static_cast<size_t>(i - 1)] < d && d <= distance[static_cast<size_t>(i)])) {
    i = static_cast<int>(std::lower_bound(distance.begin(), distance.end(), d) - distance.begin());
    if (i < 1 || i >= rows) return diskZ(x, y, d);
    g.zRing = i;
  }
  const double r0 = distance[static_cast<size_t>(i - 1)], r1 = distance[static_cast<size_t>(i)];
  const double v = (d - r0) / (r1 - r0);
  // The column's bearing lies clear of the disk's column edges by diskZ's margin, so diskZ
  // takes the same disk column; and where the column's share lies clear of the row's by twice
  // that margin, diskZ's quick or exact bearing picks the same triangle as the share does.
  const double u = g.uCol[static_cast<size_t>(c)], margin = 1e-6 / twoPi * (cols - 1);
  if (std::fabs(u - v) <= 2 * margin) return diskZ(x, y, d);
  // the rows of a column run through each cell's triangles in turn: a plane is laid once
  const bool upper = u > v;
  const int key = 2 * i + (upper ? 1 : 0);
  CellPlane& pl = g.plane[static_cast<size_t>(c)];
  if (g.planeKey[static_cast<size_t>(c)] != key) {
    const size_t m = static_cast<size_t>(i - 1) * cols + g.diskCol[static_cast<size_t>(c)];
    const size_t n = static_cast<size_t>(cols);
    pl = upper ? cellPlane(zBuf[m], zBuf[m + n + 1], zBuf[m + 1], ox, oy)
               : cellPlane(zBuf[m], zBuf[m + n], zBuf[m + n + 1], ox, oy);
    g.planeKey[static_cast<size_t>(c)] = key;
  }
  return planeZ(pl, x, y, ox, oy);
}

void Tlandscape::groundFilled(Tfov& f, int32_t col, int32_t top, int32_t end) {
  if (!cover || !cover->on || col != f.currentCol || col < 0 || col >= static_cast<int32_t>(cover->filledFrom.size()))
    return;
  int32_t& from = cover->filledFrom[static_cast<size_t>(col)];
  if (end >= from && top < from) {
    from = top;
    cover->slope[static_cast<size_t>(col)] = std::nan("");
  }
}

void Tlandscape::getXYZ(double radius, double b, double& x, double& y, double& z) const {
  x = ox + radius * std::sin(b);
  y = oy + radius * std::cos(b);
  z = diskZ(x, y);
}

void Tlandscape::doNeedDiskZ(TObject* sender) {
  if (auto* layer = dynamic_cast<TfeatureLayer*>(sender)) {
    double d = 0;
    layer->pendingZ = diskZ(layer->pendingX, layer->pendingY, d);
    layer->pendingDistance = d;
  } else if (auto* turbine = dynamic_cast<Tturbine*>(sender)) {
    double d = 0;
    turbine->pendingZ = diskZ(turbine->pendingX, turbine->pendingY, d);
    turbine->pendingDistance = d;
    int32_t xi = 0, yi = 0;
    panoramic->screenXY(xi, yi, turbine->pendingX, turbine->pendingY, turbine->pendingZ);
    turbine->pendingXi = xi;
    turbine->pendingYi = yi;
    turbine->pendingOK = true;
  }
}

void Tlandscape::doNeedScreenXY(TObject* sender) {
  if (auto* layer = dynamic_cast<TfeatureLayer*>(sender)) {
    int32_t xi = 0, yi = 0;
    panoramic->screenXY(xi, yi, layer->pendingX, layer->pendingY, layer->pendingZ);
    layer->pendingXi = xi;
    layer->pendingYi = yi;
    layer->pendingInView = xi >= 0 && xi < width && yi >= 0 && yi < height;
  }
}

void Tlandscape::doNeedBearing(TObject* sender) {
  if (auto* layer = dynamic_cast<TfeatureLayer*>(sender)) {
    double slope = 0, b = 0;
    GBter->getZ(layer->pendingX, layer->pendingY, slope, b);
    layer->pendingBearing = b;
  }
}

// ---------------------------------------------------------------------------------------------
// rendering

void Tlandscape::drawSky(Tbm24& target) {
  const int h = target.height(), w = target.width();
  const int y = roundEven(0.7 * h);
  // turbines stand under a lower, greyer sky
  const bool wind = windVisible();
  if (wind && timer) timer->setEnabled(false);
  Tbgr top = wind ? rgb(140, 190, 225) : rgb(200, 210, 255);
  if (useGreyBase) top = rgb(220, 220, 220);
  Tbgr bottom = wind ? rgb(220, 220, 220) : whiteBgr;
  if (y > 0) grad->gradBox(target.cv(), TRect{0, 0, w, y}, colouri(top), colouri(bottom));
  // the gradient's first row is the top colour exactly, whatever the painter's rounding
  uint8_t* row0 = target.rowPt(0);
  for (int x = 0; x < w; ++x) {
    row0[x * 3] = top.blue;
    row0[x * 3 + 1] = top.green;
    row0[x * 3 + 2] = top.red;
  }
  for (int r = std::max(y, 0); r < h; ++r) {
    uint8_t* p = target.rowPt(r);
    for (int x = 0; x < w; ++x) {
      p[x * 3] = bottom.blue;
      p[x * 3 + 1] = bottom.green;
      p[x * 3 + 2] = bottom.red;
    }
  }
}

void Tlandscape::drawMessage(Tbm24& target) {
  TCanvas& c = target.cv();
  c.font.name = os->fontname().empty() ? "Open Sans" : os->fontname();
  c.font.height = -os->fontsize(12);
  c.font.color = clBlack;
  c.setBkMode(TRANSPARENT);
  c.textOut((target.width() - c.textWidth(message)) / 2, (target.height() - c.textHeight(message)) / 2, message);
}

Tbgr Tlandscape::getColour(int species, bool inventory, double x, double y) const {
  const int stripe = roundEven((inventory ? x : y) / 3);
  if (stripe % 2 != 0) return rgb(180, 180, 180);
  Twoodland* w = woodland();
  return w ? w->speciesColour(species) : rgb(100, 140, 100);
}

void Tlandscape::DrawTo(Tbm24& target) {
  if (width < 100 || height < 100 || supress) return;
  // a target with no pixels has nothing to draw into
  if (target.width() <= 0 || target.height() <= 0) return;
  setproc("Tlandscape.DrawTo");
  // a disk built from other terrain is built again, as is one left unbuilt by an abort,
  // before anything is drawn from it
  if (ox != -1 && GBter && (diskModel != GBter.get() || diskTerrain != GBter->generation())) ox = -1;
  if (ox == -1 && fenabled && fproject && GBter) Changeview(this);

  saving = &target != bm.get();
  Tbm24* screenBm = bm.get();
  // the shared buffers hold the screen's scene; an export drawn at another size gives it back
  std::unique_ptr<Tdepth8> keptDepth;
  std::unique_ptr<Tdepth4> keptIds;
  if (saving && landscapeMap && !holdExportBuffers) {
    keptDepth = std::make_unique<Tdepth8>(*landscapeMap->depth);
    keptIds = std::make_unique<Tdepth4>(*landscapeMap->idDepth);
  }
  panoramic->setWid(target.width());
  panoramic->screenheight = target.height();
  Twoodland* w = woodland();
  TbaseMap4* layers = fproject && fproject->baseMap ? fproject->baseMap.get() : nullptr;
  // a base map of no range would drape nothing: the usual 10 km stands in
  if (landscapeMap) landscapeMap->baseCache->setRange(layers && layers->range > 0 ? layers->range : 10000);

  useGreyBase = useGreyTrees = false;
  if (page == 2 && fproject) {
    TsettingsDB& s = r_settings::settings();
    useGreyBase = s.readBool(*fproject->db, "woodland", "grey base", false);
    useGreyTrees = s.readBool(*fproject->db, "woodland", "grey forest inventory", false);
  }

  drawing = true;
  if (onDrawing) onDrawing(this);
  if (hostCanvas) {
    target.fillWhite();
    if (!saving && onPaint) onPaint(this);
  }
  log("redraw a");
  os->setabort(false);
  if (w) w->fov = fv.get();
  log("redraw a1");
  fv->init(ox, oy, bearing, fov, 20000, target.width());
  if (landscapeMap && fproject) {
    landscapeMap->baseMap = layers;
    landscapeMap->features = fproject->features.get();
    if (baseMapChanged) {
      landscapeMap->changed = true;
      if (layers) layers->fchanged = false;
      if (fproject->features) fproject->features->changed = false;
      baseMapChanged = false;
    }
    landscapeMap->setCentre(ox, oy);
  }
  const double degreesPerPixel = fov / target.width();
  log("redraw a1a");
  // the inventory's polygons within 10 km in the wedge
  if (nfi && nfi->valid()) nfi->keep(*fv, 10000);
  // tree-free ground first, then the context woods; the woodland's compartments carry
  // identities from 0
  log("redraw a2");
  if (fproject && fproject->features) fproject->features->doWhiteSpace(*fv);
  log("redraw a3");
  // the inventory's polygons and the switched-on context woods join the identities
  if (fproject && fproject->features) fproject->features->addWoodlandIDs(*fv);
  log("redraw a4");
  if (w && w->fg) fv->add(*w->fg, 0);
  progress();
  log("redraw a5");

  TrestoreOnExit<int> keepRender(woodlandRender);  // the render changes it for its own length only
  woodlandRender = draft || woodlandOption() >= 4 ? 1 : 2;

  if (fenabled && fproject && GBter) {
    log("redraw b1");
    if (landscapeMap && onRedraw) {
      // the buffers start the render empty and of the target's size, then the draped map is
      // brought up to date
      landscapeMap->depth->setSize(target.width(), target.height());
      landscapeMap->idDepth->setSize(target.width(), target.height());
      onRedraw(this);
    }
    log("redraw b2");
    progress();
    log("redraw b3");
    drawSky(target);
    log("redraw b4");
    message.clear();
    if (!observerOnTerrain) {
      message = "The viewpoint lies outside the terrain.";
      log(message);
      drawMessage(target);
    } else if (!abort() && depth) {
      // depth is the draped map's own buffer: the map page binds the two together and lets go
      // of them together, so the stages below draw over the draped map without asking again
      // the pixel handler and the trees draw into the render's target
      out = &target;
      outRow0 = target.height() > 1 ? target.rowPt(0) : nullptr;
      outStride = target.height() > 1 ? target.rowPt(1) - target.rowPt(0) : 0;
      if (woodlandRender == 1) {
        log("redraw a6");
        startGroundCover(target);
        fv->playBack([this](Tfov* f) { doFovPixel(f); }, cover && cover->on ? &cover->hiddenTo : nullptr);
        log("redraw a7");
        draw3dFeatures(target, degreesPerPixel);
        progress();
      } else {
        log("redraw b5");
        startGroundCover(target);
        fv->playBack([this](Tfov* f) { doFovPixel(f); }, cover && cover->on ? &cover->hiddenTo : nullptr);
        log("redraw b6");
        redrawTrees(target);
        log("redraw b7");
        draw3dFeatures(target, degreesPerPixel);
      }
      out = bm.get();
      outRow0 = nullptr;
      if (!abort() && windRender && windVisible()) redrawWindfarm(target);
    }
  }
  woodlandRender = keepRender.saved();
  log("redraw c");
  drawing = false;
  if (!saving && onDrawing) onDrawing(this);
  if (saving) {
    panoramic->setWid(screenBm->width());
    panoramic->screenheight = screenBm->height();
    saving = false;
    if (keptDepth) {
      *landscapeMap->depth = *keptDepth;
      *landscapeMap->idDepth = *keptIds;
      // the on-screen rotors are drawn again against the screen's own buffers
      if (windRender && !windRender->supressRotors && windVisible()) redrawWindfarm(*screenBm);
    }
  }
  if (page == 2) {
    if (fproject) fproject->DrawCopyright(*bm, os->fppmm);
  } else {
    waitHide();
    waitFree();
  }
  setproc("");
}

// The standing features (fences, power lines, solar panels) against the render's depths; the
// layers ask this renderer for heights, screen positions and bearings through the callbacks
// the map page bound when it gave the renderer the project.
// Called only from the drawing stages of DrawTo, which run with a project and a depth buffer.
void Tlandscape::draw3dFeatures(Tbm24& target, double degreesPerPixel) {
  if (os->getabort()) return;
  TfeatureLayers& f = *fproject->features;
  f.ox = ox;
  f.oy = oy;
  f.Draw3d(target, *depth, degreesPerPixel, false);
}

bool Tlandscape::inventoryItem(int32_t n, double x, double y, double& h, Tbgr& c) {
  // a context wood's identity wrapped round into this range (see contextWood) may come
  // without an inventory, or lie past the inventory's items
  if (!nfi || n - inventoryBase >= nfi->fovG().getcount()) return false;
  Tgob* ob = nfi->fovG().getItem(n - inventoryBase);
  if (!ob) return false;
  int32_t species = 0, propagation = 0;
  double spacing = 0;
  h = 0;
  if (nfi->valid() && !nfi->getTree(*ob, species, h, spacing, propagation)) species = 1;
  c = getColour(species, true, x, y);
  if (useGreyTrees || useGreyBase) grayed(c);
  return true;
}

bool Tlandscape::contextWood(int32_t n, double x, double y, double& h, Tbgr& c) {
  TfeatureLayer* l = fproject->features->getitem((n - woodsBase) / 1000000);
  // Identities are 24-bit colours: those of a context-woods layer from list index 17 on wrap
  // round into the range of the first layers and name a layer that is no context wood, or an
  // object it does not have. Such a sample is taken for plain ground rather than followed.
  if (!l->woods || !l->g() || n % 1000000 >= l->g()->getcount()) return false;
  Tgob* ob = l->g()->getItem(n % 1000000);
  if (!ob) return false;
  int32_t species = 0, propagation = 0;
  double spacing = 0;
  l->woods->getTree(*ob, species, propagation, spacing, h);
  c = getColour(species, false, x, y);
  if (useGreyTrees || useGreyBase) grayed(c);
  return true;
}

// The screen pixel of the ground point (x, y, z) of the wedge's current pixel. Where the cover
// may be used and knows the column's pixels all land in the screen column of its number, that
// column at the row the elevation rounds to (the distance worked out with the height is the
// ground distance the elevation is over); otherwise through the camera.
inline void Tlandscape::groundPixel(const Tfov& f, double x, double y, double z, bool useCover, int32_t& xi,
                                    int32_t& yi, bool& inXview, bool& inView) {
  if (useCover && cover && cover->on && f.currentCol >= 0 && f.currentCol < static_cast<int32_t>(cover->state.size()) &&
      cover->state[static_cast<size_t>(f.currentCol)] == 1) {
    xi = f.currentCol;
    const int32_t quick = std::isfinite(z) && std::isfinite(pendingDepth)
                              ? cover->rowOf(xi, (z - cover->obz) / pendingDepth)
                              : GroundCover::rowUnknown;
    yi = quick != GroundCover::rowUnknown ? quick : panoramic->screenRow(x, y, z);
    inXview = xi < panoramic->screenwidth();
    inView = inXview && yi >= 0 && yi < panoramic->screenheight;
  } else {
    panoramic->screenXY(xi, yi, x, y, z);
    inXview = panoramic->inXview();
    inView = panoramic->inView();
  }
}

// A sample drawn through to its end, at the first column of every 200th row of the wedge,
// lets the host repaint the picture so far; a sample turned away on the way does not.
void Tlandscape::doFovPixel(Tfov* sender) {
  if (!fovPixel(*sender)) return;
  if (sender->currentCol == 0 && sender->currentRow % 200 == 0) {
    if (onProgress) onProgress(this);
    else if (onPaint) onPaint(this);
  }
}

bool Tlandscape::fovPixel(Tfov& f) {
  const double x = f.pendingx, y = f.pendingy;
  const int32_t n = f.pendingid;
  // plain ground, most of the pixels, has no compartment to look up
  Twoodland* w = !f.isWhite() && n >= 0 && n < inventoryBase ? woodland() : nullptr;
  Tcompartment* comp = w ? w->getComp(n) : nullptr;
  // Ground that cannot show is turned away before its height is worked out. A compartment's
  // floor under individual trees lands where plain ground would: in a column that white ground
  // has set up, it is turned away where the column's white ground is known hidden, or where
  // the test for white ground finds it hidden (which moves the column's bound on, for the
  // floor's pixels further out, mostly behind the compartment's nearer rows).
  if (f.isWhite()) {
    if (groundHidden(f)) return false;
  } else if (comp && woodlandRender == 2 && cover && cover->on && f.currentCol >= 0 &&
             f.currentCol < static_cast<int32_t>(cover->state.size())) {
    const size_t col = static_cast<size_t>(f.currentCol);
    const uint8_t state = cover->state[col];
    // a compartment whose open ground is still to be laid out lays it out below, at the pixel
    // it always has, for the random sequences that draws on
    const Tcharacter& ch = *comp->character;
    if ((state == 1 || state == 3) && !(ch.fpercent > 0 && !ch.mono) &&
        (f.currentDistance < cover->hiddenTo[col] || groundHidden(f)))
      return false;
  }
  double z = groundZ(f, pendingDepth);
  const bool finiteGround = std::isfinite(z) && std::isfinite(pendingDepth);
  if (!finiteGround) {
    z = 0;
    pendingDepth = 100000;
  }
  if (pendingDepth < 2) return false;
  Tdepth8& dp = *depth;
  Tdepth4* ids = landscapeMap->idDepth.get();
  Tbm24& target = *out;
  // the rows of the target lie rowStride bytes apart from the first, while the render lasts
  auto put = [&](int col, int row, Tbgr c) {
    uint8_t* p = (outRow0 ? outRow0 + static_cast<ptrdiff_t>(row) * outStride : target.rowPt(row)) + col * 3;
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
  };
  // a context wood: its layer's kind gives the trees of the polygon
  double h = 0;
  Tbgr c{};
  bool inClear = false;
  const bool wood = !f.isWhite() && !comp &&
                    (n >= woodsBase ? contextWood(n, x, y, h, c) : n >= inventoryBase && inventoryItem(n, x, y, h, c));
  // an inventory polygon marked felled holds no woodland: its ground shows untinted
  const bool felledInventory = wood && n < woodsBase && nfi && nfi->feature == "Felled";

  if (f.isWhite() || (!comp && !wood)) {
    // plain ground
    bool inXview = false, inView = false;
    groundPixel(f, x, y, z, true, pendingxi, pendingyi, inXview, inView);
    // ground above the top row still covers its column from the top row down
    if (!inView) {
      if (!inXview || pendingyi >= 0) return false;
      pendingyi = 0;
    }
    // ground behind what is already drawn there is most of the wedge: it is turned away
    // before its colour is looked up
    if (!dp.inView(pendingxi, pendingyi) || dp.getitem(pendingxi, pendingyi) <= pendingDepth) return false;
    Tbgr c = f.isInWhitespace() ? rgb(230, 230, 230)
                                : landscapeMap->getPixel(x, y, pendingDepth);
    if (c.blue > c.red && c.blue > c.green) {
      if (pendingyi % 2 == 1) {
        const bool lift = rnd().value(81, 4) == 1;
        const int p = rnd().value(81, 5);
        if (lift) c.blue = fadeByte(c.blue, 255, p);
        else darken(c, p);
        const double s = std::sin(pendingDepth / 10);
        if (s > 0) darken(c, rnd().value(81) * s * 8);
      }
      if (rnd().value(81, 5) != 1) darken(c, 8);
      if (std::lrint(pendingDepth) % 10 == 0 && rnd().value(81, 100) == 1) c = whiteBgr;
    }
    if (useGreyBase) grayed(c);
    put(pendingxi, pendingyi, c);
    dp.setitem(pendingxi, pendingyi, pendingDepth);
    int r = pendingyi + 1;
    for (; r < dp.rows() && dp.getitem(pendingxi, r) > pendingDepth; ++r) {
      put(pendingxi, r, c);
      dp.setitem(pendingxi, r, pendingDepth);
    }
    if (cover && cover->on && pendingxi == f.currentCol && pendingxi >= 0 &&
        pendingxi < static_cast<int32_t>(cover->filledFrom.size())) {
      // groundFilled, in place for the pixels drawn most
      int32_t& from = cover->filledFrom[static_cast<size_t>(pendingxi)];
      if (r >= from && pendingyi < from) {
        from = pendingyi;
        cover->slope[static_cast<size_t>(pendingxi)] = std::nan("");
      }
    }
    return true;
  }

  // a compartment or a context wood
  if (comp && woodlandRender == 1) {
    h = comp->height();
    c = comp->colour(x, y, 0, 0, false, inClear);
  } else if (comp) {
    // Under individual trees the floor's colour and open ground are wanted only where the
    // floor shows, which near compartments seldom do: they are looked up once it shows. The
    // open-ground mask is made here all the same, at the first pixel of the compartment that
    // gets this far, for the random sequences it draws on.
    Tcharacter& ch = *comp->character;
    if (ch.fpercent > 0 && !ch.mono) ch.setXY();
  }
  int32_t xi = 0, yi = 0;
  bool inXview = false, inView = false;
  // the floor under trees as for plain ground, unless the woodland is drawn as flat colour
  groundPixel(f, x, y, z, woodlandRender != 1 && finiteGround, xi, yi, inXview, inView);
  // ground above the top row still covers its column from the top row down
  if (!inView && (!inXview || yi >= 0)) return false;
  if (woodlandRender == 1) {
    int32_t xt = 0, yt = 0;
    panoramic->screenXY(xt, yt, x, y, z + h);
    // a canopy whose top rises above the picture still stands in it from the top row down:
    // turned away, a near block would leave a hole in the view down to its ground
    if (!panoramic->inView() && (!panoramic->inXview() || yt >= 0)) return false;
    if (h == 0 && dp.getitem(xi, std::max(yi, 0)) > pendingDepth)
      FadeColour(c, landscapeMap->getPixel(x, y, pendingDepth), 60, c);
    pendingxi = xi;
    for (int r = yt; r <= yi + 9; ++r) {
      if (dp.inView(xi, r) && dp.getitem(xi, r) > pendingDepth) {
        put(xi, r, c);
        dp.setitem(xi, r, pendingDepth);
        ids->setitemi(xi, r, n);
      }
      if (r == yt && h != 0) darken(c, 15);
    }
    return true;
  }
  // the floor under individual trees
  bool flag = false;
  const int top = std::max(yi, 0);
  if (!dp.inView(xi, top) || dp.getitem(xi, top) <= pendingDepth) return false;
  if (comp) comp->colour(x, y, 0, 0, true, inClear);
  int r = top;
  for (; dp.inView(xi, r) && dp.getitem(xi, r) > pendingDepth; ++r) {
    if (r == top) {
      c = landscapeMap->getPixel(x, y, pendingDepth);
      flag = rnd().value(80, 5) == 0;
      const int opt = woodlandOption();
      const Tbgr tint = opt == woWinter || opt == woAutumn ? rgb(128, 64, 0) : rgb(0, 128, 0);
      const int k = inClear ? (flag ? 45 : 20) : (flag ? 85 : 40);
      if (!felledInventory) FadeColour(c, tint, rnd().value(80, k), c);
      if ((useGreyBase || useGreyTrees) && n >= inventoryBase) grayed(c);
    }
    put(xi, r, c);
    if (r == top + 2 && flag) {
      for (int dx = 1; dx <= 2; ++dx)
        if (xi - dx >= 0) put(xi - dx, r, c);
    }
    ids->setitemi(xi, r, n);
    dp.setitem(xi, r, pendingDepth);
  }
  if (r > top) groundFilled(f, xi, top, r);
  return true;
}
