#include "analysis/r_analysis.h"

#include "analysis/r_Sun.h"
#include "basemap/r_water.h"
#include "coords/r_ll.h"
#include "geometry/r_base_view.h"
#include "platform/p_bytes.h"
#include "platform/p_canvas.h"
#include "platform/p_pages.h"
#include "platform/p_window.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_stream.h"
#include "services/r_wait.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kGroup = "settings";
constexpr double kDeg = M_PI / 180;

void putU32(TMemoryStream& s, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  s.write(b, 4);
}

// a box value in whole millimetres as an unsigned 32-bit number
uint32_t millimetres(double v) { return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(v * 1000))); }

TColor colourOf(Tbgr c) { return c.red + 256 * c.green + 65536 * c.blue; }

}  // namespace

// ---------------------------------------------------------------- catchment line

Tcatchline::~Tcatchline() = default;

void Tcatchline::setPoints(Txyvalues points) { xy.assign(std::move(points)); }

void Tcatchline::savetomem(TMemoryStream& stream) {
  Txyvalues points;
  xy.read(points);
  Tanalysis::saveLineToMem(points, stream, left, bottom, right, top);
}

void Tcatchline::loadfrommem(TMemoryStream& stream) {
  Txyvalues points;
  Tanalysis::loadLineFrommem(points, stream, left, bottom, right, top);
  setPoints(std::move(points));
}

// ---------------------------------------------------------------- catchment store

namespace {
// bytes a block: 2 MB, one huge page, some thousand lines of a pass
constexpr size_t kStoreBlock = size_t{1} << 21;
}  // namespace

void TcatchBlockFree::operator()(uint8_t* p) const { unmapLargePages(p, bytes); }

uint8_t* TcatchStore::take(size_t n, size_t points) {
  std::lock_guard<std::mutex> lock(m_);
  // the next block with room, kept from an earlier pass or made; a block left with less room
  // than a line needs is passed over
  while (current_ < blocks_.size() && blocks_[current_].size - blocks_[current_].used < n) ++current_;
  if (current_ == blocks_.size()) {
    Block b;
    size_t bytes = 0;
    // left unwritten: the thread that puts the path in touches it first
    uint8_t* at = mapLargePages(std::max(n, kStoreBlock), bytes);
    if (!at) throw std::bad_alloc();
    b.size = bytes;
    b.bytes = std::unique_ptr<uint8_t, TcatchBlockFree>(at, TcatchBlockFree{bytes});
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_[current_];
  uint8_t* at = b.bytes.get() + b.used;
  b.used += n;
  used_ += n;
  points_ += points;
  return at;
}

void TcatchStore::clear() {
  std::lock_guard<std::mutex> lock(m_);
  for (Block& b : blocks_) b.used = 0;
  current_ = 0;
  points_ = used_ = 0;
}

void TcatchStore::trim() {
  std::lock_guard<std::mutex> lock(m_);
  std::erase_if(blocks_, [](const Block& b) { return b.used == 0; });
  current_ = blocks_.empty() ? 0 : blocks_.size() - 1;
}

void TcatchStore::release() {
  std::lock_guard<std::mutex> lock(m_);
  blocks_.clear();
  current_ = 0;
  points_ = used_ = 0;
}

size_t TcatchStore::heldBytes() const {
  std::lock_guard<std::mutex> lock(m_);
  size_t n = 0;
  for (const Block& b : blocks_) n += b.size;
  return n;
}

size_t TcatchStore::usedBytes() const {
  std::lock_guard<std::mutex> lock(m_);
  return used_;
}

size_t TcatchStore::pointsHeld() const {
  std::lock_guard<std::mutex> lock(m_);
  return points_;
}

// ---------------------------------------------------------------- life cycle

Tanalysis::Tanalysis() {
  setproc("create");
  redrawRequired = true;
  magnify = 1;
  seterr("bm");
  bm = std::make_unique<Tbm24>();
  bm->setsize(1000, 1000);
  seterr("depth");
  depth = std::make_unique<Tdepth4>();
  depth2 = std::make_unique<Tdepth4>();
  seterr("rgn");
  rgn = std::make_unique<Trgn>();
  pb = std::make_unique<TplaneBasic>();
  seterr("view");
  view = std::make_unique<Tview>();
  view->fbm24 = bm.get();
  view->fbm = &bm->dib();
  view->canvas = &bm->cv();
  seterr("clear");
  clear();
  seterr("pm");
  pm = std::make_unique<TplaneMin>();
  mask = std::make_unique<Tmask>();
  fwg = std::make_unique<TgobArray>();
  setproc("");
}

Tanalysis::~Tanalysis() {
  // a destructor must not throw: a failing database is reported in the log instead
  try {
    storeNow();
  } catch (const std::exception& e) {
    log(std::string("storing on close failed: ") + e.what());
  }
  clearCatchLines();
}

void Tanalysis::clear() {
  slopepercent = 25;
  sunPercent = 40;
  hardPercent = 40;
  altPercent = 50;
  slopemax = 25;
  zStep = 5;
  sampleStep = 10;
  contourColour = Tbgr{0, 0, 160};
  overAlt = 100;
  overOpacity = 30;
  contourOpacity = 50;
  forceOpacity = 50;
  forcestep = 2;
  flowLineMax = 25;
  flowLineOpacity = 80;
  viewshedOpacity = 40;
  minslope = 1.4;
  sunBearing = 135;
  sunElevation = 10;
  obX = obY = 0;
  obH = 1.6;
  shedx = shedy = 0;
  viewshedH = 0;
  sunMode = 0;
  slopemode = 1;
  altMode = 1;
  forceMode = 0;
  shedMode = 0;
  catchMode = 0;
  catchOpacity = 50;
  catchPx = 6;
  useWindFarm = true;
  useBaseMap = false;
  flowLineConstant = flowLineMax / 5;
  clearCatchLines();
  catchStore.release();
  forceDepth.reset();
  bm->setsize(1000, 1000);
  view->box = TRect{0, 0, 1000, 1000};
}

void Tanalysis::clearCatchLines() {
  catchLines.clear();
  // (the blocks stay for the next pass, which then writes into memory the process has)
  catchStore.clear();
  catchBm.reset();
  catchXY.clear();
}

void Tanalysis::setDb(TliteDB* db) {
  fdb = db;
  if (!fdb) return;
  auto& s = r_settings::settings();
  withOutline = s.readString(*fdb, "settings", "options", "analysis with woodland", "no") == "yes";
  loadFromfile();
}

// ---------------------------------------------------------------- storage

void Tanalysis::saveLineToMem(std::span<const xyrec> line, TMemoryStream& stream, double left, double bottom, double right,
                              double top) {
  stream.setSize(0);
  stream.position = 0;
  if (line.size() < 2) return;
  putU32(stream, millimetres(left));
  putU32(stream, millimetres(bottom));
  putU32(stream, millimetres(right));
  putU32(stream, millimetres(top));
  for (const xyrec& p : line) {
    stream.write(&p.x, 8);
    stream.write(&p.y, 8);
  }
  stream.position = 0;
}

void Tanalysis::loadLineFrommem(Txyvalues& line, TMemoryStream& stream, double& left, double& bottom, double& right,
                                double& top) {
  line.clear();
  if (stream.size() < 20) return;
  const uint8_t* m = stream.memory();
  left = le32(m) / 1000.0;
  bottom = le32(m + 4) / 1000.0;
  right = le32(m + 8) / 1000.0;
  top = le32(m + 12) / 1000.0;
  int64_t n = stream.size() / 16 - 1;
  line.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    std::memcpy(&line[i].x, m + 16 + 16 * i, 8);
    std::memcpy(&line[i].y, m + 24 + 16 * i, 8);
  }
}

void Tanalysis::savetofile() {
  if (!fdb) return;
  TliteDB& d = *fdb;
  auto& s = r_settings::settings();
  s.setTable("analysis");
  try {
    s.writeInt(d, kGroup, "slope percent", slopepercent);
    s.writeInt(d, kGroup, "sun percent", sunPercent);
    s.writeInt(d, kGroup, "hard percent", hardPercent);
    s.writeInt(d, kGroup, "alt percent", altPercent);
    s.writeDouble(d, kGroup, "slope max", slopemax);
    s.writeDouble(d, kGroup, "z step", zStep);
    s.writeInt(d, kGroup, "sample step", sampleStep);
    s.writeInt(d, kGroup, "contour colour", colourOf(contourColour));
    s.writeDouble(d, kGroup, "over alt", overAlt);
    s.writeInt(d, kGroup, "over opacity", overOpacity);
    s.writeInt(d, kGroup, "contour opacity", contourOpacity);
    s.writeInt(d, kGroup, "force opacity", forceOpacity);
    s.writestring(d, kGroup, "force step", std::to_string(forcestep));
    s.writeDouble(d, kGroup, "flow line max", flowLineMax);
    s.writeInt(d, kGroup, "flow line opacity", flowLineOpacity);
    s.writeInt(d, kGroup, "view shed opacity", viewshedOpacity);
    s.writeDouble(d, kGroup, "min slope", minslope);
    s.writeDouble(d, kGroup, "sun bearing", sunBearing);
    s.writeDouble(d, kGroup, "sun elevation", sunElevation);
    s.writeDouble(d, kGroup, "observer x", obX);
    s.writeDouble(d, kGroup, "observer y", obY);
    s.writeDouble(d, kGroup, "observer height", obH);
    s.writeDouble(d, kGroup, "viewshed x", shedx);
    s.writeDouble(d, kGroup, "viewshed y", shedy);
    s.writeDouble(d, kGroup, "viewshed height", viewshedH);
    s.writestring(d, kGroup, "sun mode", std::to_string(sunMode));
    s.writestring(d, kGroup, "slope mode", std::to_string(slopemode));
    s.writestring(d, kGroup, "alt mode", std::to_string(altMode));
    s.writestring(d, kGroup, "force mode", std::to_string(forceMode));
    s.writestring(d, kGroup, "shed mode", std::to_string(shedMode));
    s.writestring(d, kGroup, "catch mode", std::to_string(catchMode));
    s.writeInt(d, kGroup, "catch opacity", catchOpacity);
    s.writeInt(d, kGroup, "catch pixels", catchPx);
    s.writeBool(d, kGroup, "with woodland", withOutline);
    s.writeBool(d, kGroup, "use windfarm", useWindFarm);
    s.writeBool(d, kGroup, "use base map", useBaseMap);
    s.writeDouble(d, kGroup, "magnify", magnify);
    s.writeInt(d, kGroup, "catchment lines", 0);
    s.eraseSection(d, "catchment lines");
    TMemoryStream mem;
    if (!xy.empty()) {
      double l = xy[0].x, r = xy[0].x, b = xy[0].y, t = xy[0].y;
      for (const xyrec& p : xy) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        b = std::min(b, p.y);
        t = std::max(t, p.y);
      }
      saveLineToMem(xy, mem, l, b, r, t);
      s.writeBlob(d, kGroup, "transect", &mem);
    } else {
      s.eraseValue(d, kGroup, "transect");
    }
    if (forceDepth) {
      forceDepth->savetomem(mem);
      s.writeBlob(d, kGroup, "force depth", &mem);
    } else {
      s.eraseValue(d, kGroup, "force depth");
    }
  } catch (...) {
    s.setTable("settings");
    throw;
  }
  s.setTable("settings");
}

namespace {
// a stored mode: a bit set of a few low bits; text that is not a whole number reads 0
uint32_t readMode(TsettingsDB& s, TliteDB& d, const std::string& key, uint32_t deflt) {
  uint32_t v = 0;
  std::string t = s.readString(d, kGroup, key, std::to_string(deflt));
  return Tos::StrToCardinal(t, v) ? v : 0;
}
}  // namespace

void Tanalysis::loadFromfile() {
  clear();
  if (!fdb) return;
  TliteDB& d = *fdb;
  auto& s = r_settings::settings();
  s.setTable("analysis");
  try {
    slopepercent = s.readInt(d, kGroup, "slope percent", slopepercent);
    sunPercent = s.readInt(d, kGroup, "sun percent", sunPercent);
    hardPercent = s.readInt(d, kGroup, "hard percent", hardPercent);
    altPercent = s.readInt(d, kGroup, "alt percent", altPercent);
    slopemax = s.readDouble(d, kGroup, "slope max", slopemax);
    zStep = s.readDouble(d, kGroup, "z step", zStep);
    sampleStep = s.readInt(d, kGroup, "sample step", sampleStep);
    contourColour = bgr(static_cast<TColor>(s.readInt(d, kGroup, "contour colour", colourOf(contourColour))));
    overAlt = s.readDouble(d, kGroup, "over alt", overAlt);
    overOpacity = s.readInt(d, kGroup, "over opacity", overOpacity);
    contourOpacity = s.readInt(d, kGroup, "contour opacity", contourOpacity);
    forceOpacity = s.readInt(d, kGroup, "force opacity", forceOpacity);
    forcestep = readMode(s, d, "force step", forcestep);
    flowLineMax = s.readDouble(d, kGroup, "flow line max", flowLineMax);
    flowLineOpacity = s.readInt(d, kGroup, "flow line opacity", flowLineOpacity);
    viewshedOpacity = s.readInt(d, kGroup, "view shed opacity", viewshedOpacity);
    minslope = s.readDouble(d, kGroup, "min slope", minslope);
    sunBearing = s.readDouble(d, kGroup, "sun bearing", sunBearing);
    sunElevation = s.readDouble(d, kGroup, "sun elevation", sunElevation);
    obX = s.readDouble(d, kGroup, "observer x", obX);
    obY = s.readDouble(d, kGroup, "observer y", obY);
    obH = s.readDouble(d, kGroup, "observer height", obH);
    shedx = s.readDouble(d, kGroup, "viewshed x", shedx);
    shedy = s.readDouble(d, kGroup, "viewshed y", shedy);
    viewshedH = s.readDouble(d, kGroup, "viewshed height", viewshedH);
    sunMode = readMode(s, d, "sun mode", sunMode);
    slopemode = readMode(s, d, "slope mode", slopemode);
    altMode = readMode(s, d, "alt mode", altMode);
    forceMode = 0;
    shedMode = readMode(s, d, "shed mode", shedMode);
    catchMode = readMode(s, d, "catch mode", catchMode);
    catchOpacity = s.readInt(d, kGroup, "catch opacity", catchOpacity);
    catchPx = s.readInt(d, kGroup, "catch pixels", catchPx);
    withOutline = s.readString(d, kGroup, "with woodland", Tos::BoolAsStr(withOutline)) == "yes";
    useWindFarm = s.readString(d, kGroup, "use windfarm", Tos::BoolAsStr(useWindFarm)) != "no";
    useBaseMap = s.readString(d, kGroup, "use base map", Tos::BoolAsStr(useBaseMap)) == "yes";
    magnify = s.readDouble(d, kGroup, "magnify", magnify);
    // only whole-cell magnifications give a grid that covers the map view
    if (magnify != 2) magnify = 1;
    flowLineConstant = flowLineMax / 5;
    s.readInt(d, kGroup, "catchment lines", 0);
    s.eraseSection(d, "catchment lines");
    TMemoryStream mem;
    double l, b, r, t;
    if (s.readBlob(d, kGroup, "transect", mem)) loadLineFrommem(xy, mem, l, b, r, t);
    else xy.clear();
    if (s.exists(d, kGroup, "force depth") && s.readBlob(d, kGroup, "force depth", mem)) {
      if (!forceDepth) forceDepth = std::make_unique<Tdepth1>();
      mem.position = 0;
      // a grid whose stored sizes do not fit its bytes is left absent, as a missing one is,
      // and generated when lines of force are next drawn
      if (!forceDepth->loadfrommem(mem)) forceDepth.reset();
    }
  } catch (...) {
    s.setTable("settings");
    throw;
  }
  s.setTable("settings");
}

void Tanalysis::storeWoodlandFlag() {
  r_settings::settings().writestring(*fdb, "settings", "options", "analysis with woodland",
                                     Tos::BoolAsStr(withOutline));
}

void Tanalysis::storeNow() {
  if (!fdb) return;
  storeWoodlandFlag();
  savetofile();
}

// ---------------------------------------------------------------- the grid

int32_t Tanalysis::cols() const { return depth->cols(); }
int32_t Tanalysis::rows() const { return depth->rows(); }

void Tanalysis::setMapView(Tview* mapView) {
  setproc("setMapView");
  clearCatchLines();
  forceDepth.reset();
  fmapView = mapView;
  int32_t w = roundEven(mapView->width() * magnify);
  int32_t h = roundEven(mapView->height() * magnify);
  const double mp = mapView->mp() / magnify;
  view->centrex = mapView->centrex;
  view->centrey = mapView->centrey;
  // below a millimetre a pixel the view has no usable scale (an unset view reads so); its
  // grid would be empty of meaning and its shadow march endless
  bool usable = mp >= 0.001 && std::isfinite(mp);
  if (!usable || w <= 0 || h <= 0) w = h = 0;
  if (usable) view->setmp(mp);
  view->box = TRect{0, 0, w, h};
  bm->setsize(w, h);
  view->fbm24 = bm.get();
  view->fbm = &bm->dib();
  view->canvas = &bm->cv();
  depth->setSize(w, h);
  depth2->setSize(w, h);
  minz = 2147483647;
  maxz = 0;
  if (w > 0) {
    double left = view->leftx(), right = view->rightx(), top = view->topy(), bottom = view->bottomy();
    if (!(obX >= left && obX <= right && obY >= bottom && obY <= top)) {
      obX = view->centrex;
      obY = view->centrey;
    }
    if (!(shedx >= left && shedx <= right && shedy >= bottom && shedy <= top)) {
      shedx = view->centrex;
      shedy = view->centrey;
    }
    fLL->getLL(view->centrex, view->centrey, view->long_, view->lat);
    GBter->StartView(left, bottom, right, top);
    // a row's heights, slopes and bearings asked of the terrain model as one list
    std::vector<double> xs(static_cast<size_t>(w)), ys(xs.size()), zs(xs.size(), 0.0), slopes(xs.size(), 0.0),
        bearings(xs.size(), 0.0);
    for (int32_t c = 0; c < w; ++c) xs[static_cast<size_t>(c)] = left + c * mp;
    for (int32_t r = 0; r < h; ++r) {
      double y = top - r * mp;
      std::fill(ys.begin(), ys.end(), y);
      GBter->getZs(w, xs.data(), ys.data(), zs.data(), slopes.data(), bearings.data());
      for (int32_t c = 0; c < w; ++c) {
        const size_t i = static_cast<size_t>(c);
        double z = zs[i], slope = slopes[i], bearing = bearings[i];
        double sd = slope / kDeg, bd = bearing / kDeg;
        if (!std::isfinite(sd)) sd = 0;
        if (!std::isfinite(bd)) bd = 0;
        bd = std::fmod(bd, 360.0);
        if (bd < 0) bd += 360;
        // a slope the model could not give (NaN at a gap) is stored flat, and the stored value
        // stays within 0 .. 90 degrees: outside that it would spill into the bearing's 16 bits
        uint32_t s100 = static_cast<uint32_t>(std::clamp(roundEven(sd * 100), 0, 9000));
        // a bearing that rounds up to 360.00 degrees is stored as 0: the one direction, and the
        // readers look bearings up by the hundredth of a degree in tables of 0 .. 359.99
        uint32_t b100 = static_cast<uint32_t>(roundEven(bd * 100)) % 36000;
        depth2->setitem(c, r, s100 | b100 << 16);
        if (!(z >= 0)) z = 0;
        if (z < minz) minz = z;
        if (z > maxz) maxz = z;
        depth->setitemi(c, r, static_cast<int32_t>(std::nearbyint(z * 1000)));
      }
    }
  }
  // an empty grid has no heights: its range reads 0 to 0, not the start value
  if (minz > maxz) minz = maxz;
  localMinz = minz;
  localMaxz = maxz;
  setproc("");
}

void Tanalysis::cellXY(double col, double row, double& x, double& y) const {
  x = view->leftx() + col * view->mp();
  y = view->topy() - row * view->mp();
}

// A point reads the cell that was sampled at its own position: cell (c, r) holds the terrain at
// left + c × mp, top − r × mp, and every lookup and every analysis uses that one rule. Counting
// columns from one here would read the terrain one cell to the east and south of the point.
bool Tanalysis::getColRow(double x, double y, int32_t& col, int32_t& row) const {
  double mp = view->mp();
  col = static_cast<int32_t>(std::nearbyint((x - view->leftx()) / mp));
  row = static_cast<int32_t>(std::nearbyint((view->topy() - y) / mp));
  return col >= 0 && row >= 0 && col < cols() && row < rows();
}

double Tanalysis::getZ(double x, double y) const {
  double s, b;
  return getZ(x, y, s, b);
}

double Tanalysis::getZ(double x, double y, double& slope, double& bearing) const {
  slope = bearing = 0;
  // an empty grid has no cell to clamp into: sea level rather than a read past it
  if (cols() <= 0 || rows() <= 0) return 0;
  int32_t c, r;
  getColRow(x, y, c, r);
  c = std::clamp(c, 0, cols() - 1);
  r = std::clamp(r, 0, rows() - 1);
  uint32_t sb = depth2->getitem(c, r);
  slope = (sb & 0xFFFF) / 100.0;
  bearing = (sb >> 16) / 100.0;
  return depth->getitemi(c, r) / 1000.0;
}

double Tanalysis::getZinter(double x, double y) {
  double s, b;
  return getZinter(x, y, s, b);
}

double Tanalysis::getZinter(double x, double y, double& slope, double& bearing) {
  double mp = view->mp();
  slope = bearing = 0;
  if (mp > 0 && cols() > 1 && rows() > 1) {
    double qx = (x - view->leftx()) / mp, qy = (view->topy() - y) / mp;
    // rounded down, not towards zero: a point just left of or above the grid would otherwise
    // take the first column or row and be extrapolated from it instead of read from the terrain
    double fc = std::floor(qx), fr = std::floor(qy);
    if (fc >= 0 && fc < cols() - 1 && fr >= 0 && fr < rows() - 1) {
      int32_t c = static_cast<int32_t>(fc), r = static_cast<int32_t>(fr);
      double fx = qx - fc, fy = qy - fr;
      double x0 = view->leftx() + c * mp, y0 = view->topy() - r * mp;
      auto z = [&](int32_t cc, int32_t rr) { return depth->getitemi(cc, rr) / 1000.0; };
      // corners listed anticlockwise, so the plane's bearing is the terrain model's
      if (fx + fy <= 1)
        pm->init(x0, y0, z(c, r), x0, y0 - mp, z(c, r + 1), x0 + mp, y0, z(c + 1, r));
      else
        pm->init(x0, y0 - mp, z(c, r + 1), x0 + mp, y0 - mp, z(c + 1, r + 1), x0 + mp, y0, z(c + 1, r));
      slope = pm->slope();
      bearing = pm->bearing();
      return pm->z(x, y);
    }
  }
  return GBter->getZ(x, y, slope, bearing);
}

// ---------------------------------------------------------------- painting

TRect Tanalysis::extentRect(const Tview& v) const {
  int32_t x1, y1, x2, y2;
  v.screenXY(view->leftx(), view->topy(), x1, y1);
  v.screenXY(view->rightx(), view->bottomy(), x2, y2);
  return TRect{x1, y1, x2, y2};
}

void Tanalysis::copyImageInto(Tbm24& target) {
  if (target.width() != bm->width() || target.height() != bm->height()) target.setsize(bm->width(), bm->height());
  if (bm->width() <= 0 || bm->height() <= 0) return;
  for (int32_t r = 0; r < bm->height(); ++r) std::memcpy(target.rowPt(r), bm->rowPt(r), 3 * bm->width());
}

void Tanalysis::computeSunVector() {
  double b = sunBearing * kDeg, e = sunElevation * kDeg;
  sunX = std::sin(b) * std::cos(e);
  sunY = std::cos(b) * std::cos(e);
  sunZ = std::sin(e);
}

bool Tanalysis::gridMatchesImage() const { return bm->width() == cols() && bm->height() == rows(); }

void Tanalysis::DrawBaseMap() {
  setproc("DrawBaseMap");
  changed = false;
  needsHardSun = false;
  // a load since the last grid build left the image at its initial size: build the grid for
  // the bound view first, so that no pass reads past the grid
  if (!gridMatchesImage() && fmapView) setMapView(fmapView);
  if (bm->width() <= 0 || bm->height() <= 0 || !gridMatchesImage()) {
    setproc("");
    return;
  }
  bm->fillWhite();
  if (useBaseMap && onDrawBaseMap) onDrawBaseMap(view.get());
  if (sunMode != 0) computeSunVector();
  if (slopemode != 0 || altMode != 0 || (sunMode & 1)) {
    // a long pass: Esc ends it at the next row, leaving the rows below white
    os->setabort(false);
    const int32_t h = bm->height();
    // the wait window is made once; a row only moves its percentage (making it anew each
    // row would start a painter thread per row and take longer than the pass itself)
    waitWithAbort("shading the surface", 0);
    DrawPixelRows(0, h, [&](int32_t r) {
      wait(100.0 * r / h);
      return !os->getabort();
    });
    waitHide();
  }
  if (slopemode & 4) DrawSlopeLines(*view);
  if (forceMode != 0) DrawForceLines(*view);
  if (catchMode == 1) DrawCatchment(*view);
  if (GBwater) GBwater->Draw2(*view);
  if ((sunMode & 2) && !redrawflags.count(1)) DrawHardSun(*view, 1);
  if (shedMode & 1) DrawViewShed(*view, 1);
  setproc("");
}

void Tanalysis::Draw(Tview& screen) {
  if (redrawRequired) {
    redrawRequired = false;
    DrawBaseMap();
  }
  // an empty grid (a view without a usable scale) has no image to show
  if (bm->width() > 0 && bm->height() > 0) {
    TRect page = extentRect(screen);
    os->drawPage(*screen.canvas, view->box, page);
    screen.canvas->stretchDraw(page, bm->dib(), TRect{0, 0, bm->width(), bm->height()}, true);
  }
  waitHide();
  waitFree();
}

void Tanalysis::DrawWoodland(Tview& v) {
  if (!withOutline || !fg || fg->getcount() == 0) return;
  TCanvas& cv = *v.canvas;
  TRect clip = extentRect(v);
  cv.selectClipRect(&clip);
  cv.pen.color = clRed;
  cv.pen.width = 1;
  cv.pen.style = TPenStyle::psSolid;
  double l = view->leftx(), r = view->rightx(), t = view->topy(), b = view->bottomy();
  Tpoints pts;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* g = fg->getItem(i);
    if (!g || g->x2 < l || g->x1 > r || g->y2 < b || g->y1 > t) continue;
    for (const Txyvalues& ring : g->xy) {
      pts.clear();
      for (const xyrec& p : ring) {
        int32_t xi, yi;
        v.screenXY(p.x, p.y, xi, yi);
        pts.push_back(TPoint{xi, yi});
      }
      cv.polyline(pts.data(), static_cast<int>(pts.size()));
    }
  }
  cv.selectClipRect(nullptr);
}

Txyvalues Tanalysis::defaultTransect() const {
  if (!fmapView) return {};
  double l = fmapView->leftx(), r = fmapView->rightx(), my = (fmapView->topy() + fmapView->bottomy()) / 2;
  double w = r - l;
  return {xyrec{l + w / 8, my}, xyrec{r - w / 8, my}};
}

void Tanalysis::DrawTransectPath(Tview& v) {
  if (xy.size() == 1) xy.clear();
  if (!xy.empty()) {
    double l = xy[0].x, r = xy[0].x, b = xy[0].y, t = xy[0].y;
    for (const xyrec& p : xy) {
      l = std::min(l, p.x);
      r = std::max(r, p.x);
      b = std::min(b, p.y);
      t = std::max(t, p.y);
    }
    if (r < fmapView->leftx() || l > fmapView->rightx() || t < fmapView->bottomy() || b > fmapView->topy()) xy.clear();
  }
  if (xy.empty()) xy = defaultTransect();
  TCanvas& cv = *v.canvas;
  cv.pen.color = clRed;
  cv.pen.width = 2;
  cv.pen.style = TPenStyle::psSolid;
  cv.brush.color = 0x000080;   // maroon
  cv.brush.style = TBrushStyle::bsSolid;
  Tpoints pts;
  for (const xyrec& p : xy) {
    int32_t xi, yi;
    v.screenXY(p.x, p.y, xi, yi);
    pts.push_back(TPoint{xi, yi});
  }
  cv.polyline(pts.data(), static_cast<int>(pts.size()));
  for (const TPoint& p : pts) cv.fillRect(TRect{p.x - 3, p.y - 3, p.x + 4, p.y + 4});
}

bool Tanalysis::saveImage(const std::string& filename) {
  // an empty image is no export: say so rather than write a file of nothing
  if (bm->width() <= 0 || bm->height() <= 0) return false;
  int oldCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  Tbm24* image = bm.get();
  std::unique_ptr<Tbm24> copy;
  if (catchActive) {
    copy = std::make_unique<Tbm24>();
    copyImageInto(*copy);
    image = copy.get();
    const Tbgr red{0, 0, 255};
    // a selection outlives the mask when the grid is built again (the tab chosen anew drops
    // the mask, not the selection): the export then carries the lines and the disc only
    if (catchBm && catchBm->width() == copy->width() && catchBm->height() == copy->height())
      for (int32_t r = 0; r < copy->height(); ++r)
        for (int32_t c = 0; c < copy->width(); ++c)
          if (catchBm->isWhite(c, r)) copy->setPixel(c, r, red, catchOpacity / 2);
    TbitmapMono lines;
    lines.setSize(copy->width(), copy->height());
    lines.fillBlack();
    TCanvas& lc = lines.dc();
    lines.whitePen();
    Txyvalues points;
    for (const auto& line : catchLines) {
      if (!line->selected) continue;
      line->xy.read(points);
      Tpoints pts;
      for (const xyrec& p : points) {
        int32_t xi, yi;
        view->screenXY(p.x, p.y, xi, yi);
        pts.push_back(TPoint{xi, yi});
      }
      lc.polyline(pts.data(), static_cast<int>(pts.size()));
    }
    for (int32_t r = 0; r < copy->height(); ++r)
      for (int32_t c = 0; c < copy->width(); ++c)
        if (lines.isWhite(c, r)) copy->setPixel(c, r, red, catchOpacity);
    int32_t cx, cy;
    view->screenXY(catchx, catchy, cx, cy);
    TCanvas& cv = copy->cv();
    cv.pen.color = clBlack;
    cv.pen.width = 1;
    cv.brush.color = clRed;
    cv.brush.style = TBrushStyle::bsSolid;
    cv.ellipse(cx - 6, cy - 6, cx + 7, cy + 7);
  }
  bool ok = imageFileType(filename) == 3 ? (image->savetofile(filename), Tos::FileExists(filename))
                                          : BMsave(*image, filename);
  ok = ok && writeWorldFile(filename, image->width(), image->height(), view->leftx(), view->bottomy(), view->mp());
  Application.setScreenCursor(oldCursor);
  return ok;
}
