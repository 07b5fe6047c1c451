#include "raster/r_ecw.h"

#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_bitmapRaw.h"
#include "raster/r_blend.h"
#include "services/r_base.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char* const ecwLibraryName = "libNCSEcw.so";
const char* const ecwCompressorName = "libNCSEcwC.so";
const char* const ecwWriteFolder = "ecw write";

namespace {

using TopenView = int (*)(const char* path, void** view, void* callback);
using TcloseView = int (*)(void* view, int freeCache);
using TgetInfo = int (*)(void* view, TViewInfo** info);
using TsetView = int (*)(void* view, uint32_t bands, const uint32_t* bandList, uint32_t left, uint32_t top,
                         uint32_t right, uint32_t bottom, uint32_t width, uint32_t height);
using TreadBGR = int (*)(void* view, uint8_t* line);
using TreadBGRA = int (*)(void* view, uint32_t* line);

struct Tlib {
  TdynLib lib;
  TopenView open = nullptr;
  TcloseView close = nullptr;
  TgetInfo info = nullptr;
  TsetView set = nullptr;
  TreadBGR bgr = nullptr;
  TreadBGRA bgra = nullptr;
  bool ok() const { return open && close && info && set && bgr && bgra; }
};
std::vector<std::string>& libraryFolders() {
  static std::vector<std::string> f{programFolder()};
  return f;
}
// The library's handle and entries, defined before the bounds register below so that the
// register's reader closes its view, at the program's end, while the library is still there.
Tlib theLib;
Tlib& lib() { return theLib; }

// Loads the library when it is not loaded yet; false without it. failedMessage tells when it
// was there but refused.
bool loadLibrary(bool& failedMessage) {
  failedMessage = false;
  Tlib& l = lib();
  if (l.lib.loaded()) return l.ok();
  if (!l.lib.load(ecwLibraryName, libraryFolders())) {
    for (const std::string& f : libraryFolders())
      if (fileExists(includeTrailingSlash(f) + ecwLibraryName)) failedMessage = true;
    return false;
  }
  l.open = reinterpret_cast<TopenView>(l.lib.symbol("NCSOpenFileView"));
  l.close = reinterpret_cast<TcloseView>(l.lib.symbol("NCSCloseFileView"));
  l.info = reinterpret_cast<TgetInfo>(l.lib.symbol("NCSGetViewFileInfo"));
  l.set = reinterpret_cast<TsetView>(l.lib.symbol("NCSSetFileView"));
  l.bgr = reinterpret_cast<TreadBGR>(l.lib.symbol("NCSReadViewLineBGR"));
  l.bgra = reinterpret_cast<TreadBGRA>(l.lib.symbol("NCSReadViewLineBGRA"));
  // a library without every reading entry counts as one that could not be loaded: its
  // unbound entries are never called
  failedMessage = !l.ok();
  return l.ok();
}

// Unloads the library; readers still open afterwards read nothing and leave their views.
void unloadLibrary() {
  Tlib& l = lib();
  l.lib.unload();
  l.open = nullptr;
  l.close = nullptr;
  l.info = nullptr;
  l.set = nullptr;
  l.bgr = nullptr;
  l.bgra = nullptr;
}

std::unique_ptr<TecwMan> ecwMan;

double unitFactor(const TViewInfo& i) { return i.eCellSizeUnits == 3 ? 0.3048 : 1.0; }
int32_t rnd(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

bool ecwLibraryPresent() { return lib().ok(); }

void setEcwLibraryFolders(std::vector<std::string> folders) {
  releaseEcw();
  unloadLibrary();
  libraryFolders() = std::move(folders);
}

void ecwBounds(const TViewInfo& info, double& x1, double& y1, double& x2, double& y2, double& mp) {
  double f = unitFactor(info);
  mp = f * info.fCellIncrementX;
  x1 = f * info.fOriginX;
  y2 = f * info.fOriginY;
  x2 = f * info.nSizeX * info.fCellIncrementX + x1;
  y1 = y2 - f * info.nSizeY * std::fabs(info.fCellIncrementY);
}

bool ecwWindow(const TViewInfo& info, int32_t width, int32_t height, double x1, double y1, double mp, TecwWindow& w) {
  // pixels of no size would divide by zero in the snapping; an output of no pixels has no window
  if (mp <= 0 || width <= 0 || height <= 0) return false;
  double wx1 = std::nearbyint(x1 / mp) * mp, wy1 = std::nearbyint(y1 / mp) * mp;
  double wx2 = wx1 + width * mp, wy2 = wy1 + height * mp;
  double fx1, fy1, fx2, fy2, fmp;
  ecwBounds(info, fx1, fy1, fx2, fy2, fmp);
  if (fx2 <= wx1 || fx1 >= wx2 || fy2 <= wy1 || fy1 >= wy2) return false;
  double f = unitFactor(info);
  double cx = f * info.fCellIncrementX, cy = f * std::fabs(info.fCellIncrementY);
  double ox = f * info.fOriginX, oy = f * info.fOriginY;
  // a file whose cells have no size (or a negative one) gives no cell window: it would divide by zero
  if (cx <= 0 || cy <= 0) return false;
  w.left = rnd((wx1 - ox) / cx);
  w.top = rnd((oy - wy2) / cy);
  w.right = rnd((wx2 - ox) / cx);
  w.bottom = rnd((oy - wy1) / cy);
  w.xindent = 0;
  w.yindent = 0;
  if (w.left < 0) {
    w.xindent = -rnd(w.left * cx / mp);
    w.left = 0;
  }
  if (w.top < 0) {
    w.yindent = -rnd(w.top * cy / mp);
    w.top = 0;
  }
  w.right = std::min<int32_t>(w.right, static_cast<int32_t>(info.nSizeX) - 1);
  w.bottom = std::min<int32_t>(w.bottom, static_cast<int32_t>(info.nSizeY) - 1);
  if (w.left >= w.right || w.top >= w.bottom) return false;
  if (mp >= cx && mp >= cy) {
    w.wid = rnd((w.right - w.left) * cx / mp);
    w.hei = rnd((w.bottom - w.top) * cy / mp);
    w.factorx = w.factory = 1;
  } else {
    w.wid = w.right - w.left;
    w.hei = w.bottom - w.top;
    w.factorx = cx / mp;
    w.factory = cy / mp;
  }
  // a window cut to a sliver at the file's edge may come to no output pixel: such a view is
  // not asked of the library
  return w.wid > 0 && w.hei > 0;
}

bool ecwBandWindow(int32_t fileWidth, int32_t fileHeight, int32_t xleft, int32_t xright, int32_t y, int32_t rows,
                   TecwWindow& w) {
  int64_t bottom = static_cast<int64_t>(y) + rows - 1;
  w.left = std::max(xleft, 0);
  w.right = std::min(xright, fileWidth - 1);
  w.top = std::max(y, 0);
  w.bottom = static_cast<int32_t>(std::min<int64_t>(bottom, fileHeight - 1));
  w.xindent = w.left - xleft;
  w.yindent = w.top - y;
  w.factorx = w.factory = 1;
  if (rows <= 0 || w.left > w.right || w.top > w.bottom) return false;
  w.wid = w.right - w.left + 1;
  w.hei = w.bottom - w.top + 1;
  return true;
}

// ---------------------------------------------------------------- Tecw

Tecw::Tecw() {
  bool message;
  fpresent = loadLibrary(message);
}

void* Tecw::h() const { return lib().lib.handle(); }

Tecw::~Tecw() { clear(); }

void Tecw::clear() {
  if (view && lib().ok()) lib().close(view, 0);
  // the information belongs to the closed view: a header kept past it would point at freed memory
  view = nullptr;
  FileInfo = nullptr;
  rowBuf.clear();
  fname.clear();
}

void Tecw::setFilename(const std::string& name) {
  clear();
  kx1 = ky1 = kx2 = ky2 = kmp = 0;
  if (!fpresent) return;
  fname = name;
  TViewInfo* info = nullptr;
  // a view whose information the library does not give counts as a file that did not open:
  // every later step reads that information
  if (lib().open(nativePath(name).c_str(), &view, nullptr) != 0 || !view || lib().info(view, &info) != 0 || !info) {
    if (view) lib().close(view, 0);
    view = nullptr;
    fname.clear();
    return;
  }
  FileInfo = info;
  calibrated = !(info->szProjection && std::strcmp(info->szProjection, "RAW") == 0);
  fwidth = static_cast<int32_t>(info->nSizeX);
  fheight = static_cast<int32_t>(info->nSizeY);
  bitdepth = info->nBands * 8;
  fRowL = fwidth * info->nBands;
  BMProwL = static_cast<uint32_t>((fRowL + 3) & ~3);
  ecwBounds(*info, fx1, fy1, fx2, fy2, fmperp);
  if (!calibrated) OScalibration(name, fwidth, fheight, kx1, ky1, kx2, ky2, kmp);
}

bool Tecw::GetBand(int32_t xleft, int32_t xright, int32_t y, int32_t rows, uint8_t* pt) {
  if (!FileInfo || !view || !pt || !lib().ok()) return false;
  TecwWindow w;
  if (!ecwBandWindow(fwidth, fheight, xleft, xright, y, rows, w)) return false;
  if (lib().set(view, 3, bandList, static_cast<uint32_t>(w.left), static_cast<uint32_t>(w.top),
                static_cast<uint32_t>(w.right), static_cast<uint32_t>(w.bottom), static_cast<uint32_t>(w.wid),
                static_cast<uint32_t>(w.hei)) != 0)
    return false;
  keepWindow(w);
  bool four = FileInfo->bitDepth == 32;
  std::vector<uint8_t> line(static_cast<size_t>(w.wid) * (four ? 4 : 3));
  // a line lands at the band's own column, cut at the row's end
  size_t at = 3 * static_cast<size_t>(w.left);
  size_t room = BMProwL > at ? BMProwL - at : 0;
  size_t pixels = std::min<size_t>(static_cast<size_t>(w.wid), room / 3);
  for (int32_t i = 0; i < w.hei; ++i) {
    int32_t bandRow = w.yindent + i;
    uint8_t* row = pt + static_cast<size_t>(rows - 1 - bandRow) * BMProwL + at;
    if (four) {
      if (lib().bgra(view, reinterpret_cast<uint32_t*>(line.data())) != 0) continue;
      for (size_t k = 0; k < pixels; ++k) std::memcpy(row + 3 * k, line.data() + 4 * k, 3);
    } else {
      if (lib().bgr(view, line.data()) != 0) continue;
      std::memcpy(row, line.data(), 3 * pixels);
    }
  }
  return true;
}

bool Tecw::refreshView() {
  if (fname.empty()) return false;
  std::string name = fname;
  setFilename(name);
  return !fname.empty();
}

void Tecw::finishView() {
  if (view && lib().ok()) lib().close(view, 0);
  view = nullptr;
  FileInfo = nullptr;
}

bool Tecw::prepareView(int32_t width, int32_t height, double x1, double y1, double mp) {
  // without an open file there is no information to place a window by
  if (!FileInfo || !view || !lib().ok()) return false;
  TecwWindow w;
  if (!ecwWindow(*FileInfo, width, height, x1, y1, mp, w)) return false;
  keepWindow(w);
  rowBuf.assign(static_cast<size_t>(wid) * (FileInfo->bitDepth == 32 ? 4 : 3), 0);
  return lib().set(view, 3, bandList, static_cast<uint32_t>(w.left), static_cast<uint32_t>(w.top),
                   static_cast<uint32_t>(w.right), static_cast<uint32_t>(w.bottom), static_cast<uint32_t>(wid),
                   static_cast<uint32_t>(hei)) == 0;
}

void Tecw::keepWindow(const TecwWindow& w) {
  xindent = w.xindent;
  yindent = w.yindent;
  wid = w.wid;
  hei = w.hei;
  factorx = w.factorx;
  factory = w.factory;
}

bool Tecw::extractSize(int32_t leftx, int32_t topRow, int32_t rightX, int32_t bottomRow, double targetMp, int32_t& tw,
                       int32_t& th, double& r) const {
  // a resolution of 0 or below, or a window of no width, would divide by zero: nothing is read
  if (!FileInfo || fmperp <= 0 || targetMp <= 0) return false;
  if (kmp > 0) targetMp = targetMp * fmperp / kmp;
  double span = (rightX - leftx) * fmperp;
  int32_t n = rnd(span / targetMp);
  r = span / (n + 1);
  if (r <= 0) return false;
  tw = rnd(span / r);
  th = rnd((bottomRow - topRow) * fmperp / r);
  return tw > 0 && th > 0;
}

int32_t Tecw::GetExtract(uint8_t* target, int32_t rowL, int32_t leftx, int32_t topRow, int32_t rightX,
                         int32_t bottomRow, double targetMp) {
  int32_t tw, th;
  double r;
  if (!view || !extractSize(leftx, topRow, rightX, bottomRow, targetMp, tw, th, r)) return rowL;
  double x0 = leftx * fmperp + fx1, y0 = (fheight - bottomRow) * fmperp + fy1;
  if (!prepareView(tw, th, x0, y0, r)) return rowL;
  bool four = FileInfo->bitDepth == 32;
  // the view holds hei lines: a window cut at the file's edge has fewer than th to read
  int32_t lines = std::min(th, hei);
  for (int32_t i = 0; i < lines; ++i) {
    uint8_t* row = target + static_cast<int64_t>(th - 1 - i) * rowL;
    if (four) {
      // the line buffer prepareView sized for the view's wid pixels of four bytes; only the
      // blue, green and red bytes of the pixels the row holds are copied out
      if (lib().bgra(view, reinterpret_cast<uint32_t*>(rowBuf.data())) != 0) continue;
      int32_t n3 = std::min<int32_t>(wid, std::abs(rowL) / 3);
      for (int32_t k = 0; k < n3; ++k) std::memcpy(row + 3 * k, rowBuf.data() + 4 * k, 3);
    } else {
      if (lib().bgr(view, rowBuf.data()) != 0) continue;
      std::memcpy(row, rowBuf.data(), std::min<size_t>(rowBuf.size(), static_cast<size_t>(std::abs(rowL))));
    }
  }
  return rowL;
}

int32_t Tecw::GetExtract(uint8_t* target, int32_t leftx, int32_t topRow, int32_t rightX, int32_t bottomRow,
                         double targetMp) {
  // a resolution of 0 or below gives no row length: nothing is read
  if (targetMp <= 0) return 0;
  int32_t rowL = ((rnd((rightX - leftx) * fmperp / targetMp) * 3) + 3) & ~3;
  return GetExtract(target, rowL, leftx, topRow, rightX, bottomRow, targetMp);
}

bool Tecw::NewCalibratedFile(const std::string& filename, const TDIBSection& bm, double leftx, double bottomy,
                             double mp) {
  TecwCompress c;
  return c.NewCalibratedFile(filename, bm, leftx, bottomy, mp);
}

// ---------------------------------------------------------------- TecwCompress

namespace {
// the picture with each pixel repeated factor times both ways
TDIBSection enlarged(const TDIBSection& bm, int factor) {
  TDIBSection big(bm.width() * factor, bm.height() * factor);
  for (int y = 0; y < big.height(); ++y) {
    const uint8_t* src = bm.scanLine(y / factor);
    uint8_t* dst = big.scanLine(y);
    for (int x = 0; x < big.width(); ++x) std::memcpy(dst + 3 * x, src + 3 * (x / factor), 3);
  }
  return big;
}
bool endsWithNoCase(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}
// a compressor that keeps refusing as too small is not asked beyond this enlargement
constexpr int maxEnlargement = 32;
}  // namespace

TecwCompress::TecwCompress() : ecwLib(std::make_unique<TdynLib>()), compressLib(std::make_unique<TdynLib>()) {
  std::vector<std::string> folders;
  for (const std::string& f : libraryFolders()) folders.push_back(includeTrailingSlash(f) + ecwWriteFolder);
  // the library first, so that the compressor finds the one it was built with
  if (!ecwLib->load(ecwLibraryName, folders) || !compressLib->load(ecwCompressorName, folders)) return;
  allocClient = reinterpret_cast<decltype(allocClient)>(compressLib->symbol("NCSEcwCompressAllocClient"));
  freeClient = reinterpret_cast<decltype(freeClient)>(compressLib->symbol("NCSEcwCompressFreeClient"));
  compressOpen = reinterpret_cast<decltype(compressOpen)>(compressLib->symbol("NCSEcwCompressOpen"));
  compress = reinterpret_cast<decltype(compress)>(compressLib->symbol("NCSEcwCompress"));
  compressClose = reinterpret_cast<decltype(compressClose)>(compressLib->symbol("NCSEcwCompressClose"));
  present = allocClient && freeClient && compressOpen && compress && compressClose;
}

TecwCompress::~TecwCompress() {
  compressLib.reset();
  ecwLib.reset();
}

int TecwCompress::fillLine(TecwCompressClient* client, uint32_t line, float** lines) {
  auto* self = static_cast<TecwCompress*>(client->clientData);
  if (!self || !self->bm || line >= static_cast<uint32_t>(self->bm->height()) || !lines) return 1;
  self->lineNumber = static_cast<int32_t>(line);
  const uint8_t* row = self->bm->scanLine(static_cast<int>(line));
  for (int32_t x = 0; x < self->width; ++x) {
    lines[0][x] = row[3 * x + 2];   // red
    lines[1][x] = row[3 * x + 1];   // green
    lines[2][x] = row[3 * x];       // blue
  }
  if (self->onFillLine) self->onFillLine(self);
  return 0;
}

int TecwCompress::cancelled(TecwCompressClient* client) {
  auto* self = static_cast<TecwCompress*>(client->clientData);
  if (!self) return 1;
  if (self->onContinue) self->onContinue(self);
  return self->abort ? 1 : 0;
}

bool TecwCompress::NewCalibratedFile(const std::string& filename, const TDIBSection& source, double leftx,
                                     double bottomy, double cellSize) {
  error = 0;
  lineNumber = 0;
  if (!present) {
    error = -1;
    return false;
  }
  std::string native = nativePath(filename);
  // the client record holds the name in a fixed field: a longer name is refused rather than
  // copied past its end
  if (native.size() >= sizeof(TecwCompressClient::outputName)) {
    error = -1;
    return false;
  }
  leftX = leftx;
  mp = cellSize;
  topY = bottomy + source.height() * cellSize;
  bool jp2 = endsWithNoCase(filename, ".jp2");
  TDIBSection big;
  for (int factor = 1; factor <= maxEnlargement; ++factor) {
    if (factor > 1) big = enlarged(source, factor);
    bm = factor > 1 ? &big : &source;
    width = bm->width();
    height = bm->height();
    mp = cellSize / factor;
    client = allocClient();
    if (!client) {
      error = -1;
      break;
    }
    std::memcpy(client->outputName, native.c_str(), native.size() + 1);
    client->targetCompression = jp2 ? 1 : compressionRatio;
    client->outputType = jp2 ? 100 : 0;
    client->format = 4;
    client->width = static_cast<uint32_t>(width);
    client->height = static_cast<uint32_t>(height);
    client->inputBands = 3;
    client->readLine = &TecwCompress::fillLine;
    client->cancel = &TecwCompress::cancelled;
    client->clientData = this;
    client->cellIncrementX = mp;
    client->cellIncrementY = -mp;
    client->originX = leftX;
    client->originY = topY;
    error = compressOpen(client, 0);
    if (error == 0) {
      error = compress(client);
      int closed = compressClose(client);
      if (error == 0) error = closed;
    }
    freeClient(client);
    client = nullptr;
    if (error != ecwErrorTooSmall) break;
  }
  bm = nullptr;
  return error == 0;
}

// ---------------------------------------------------------------- TecwMan

TecwMan::TecwMan() {
  bool message;
  fpresent = loadLibrary(message);
  if (message) {
    errmsg("failed to load ECW library");
    ::log("Tecwman failed " + lib().lib.error());
  }
  fecw = std::make_unique<Tecw>();
}

TecwMan::~TecwMan() {
  fecw.reset();
  files.clear();
  unloadLibrary();
}

bool TecwMan::getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
  if (!fpresent || !fileExists(filename)) return false;
  fecw->setFilename(filename);
  if (fecw->calibrated || fecw->kmp == 0) {
    x1 = fecw->x1();
    y1 = fecw->y1();
    x2 = fecw->x2();
    y2 = fecw->y2();
    mp = fecw->mp();
  } else {
    x1 = fecw->kx1;
    y1 = fecw->ky1;
    x2 = fecw->kx2;
    y2 = fecw->ky2;
    mp = fecw->kmp;
  }
  return true;
}

Tecw* TecwMan::add(const std::string& filename) {
  if (!fpresent) return nullptr;
  for (auto& f : files)
    if (f.first == filename) return f.second.get();
  files.emplace_back(filename, std::make_unique<Tecw>());
  files.back().second->setFilename(filename);
  return files.back().second.get();
}

Tecw* TecwMan::getitem(const std::string& filename) const {
  for (const auto& f : files)
    if (f.first == filename) return f.second.get();
  return nullptr;
}

void TecwMan::close(Tecw* id) {
  files.erase(std::remove_if(files.begin(), files.end(), [&](auto& f) { return f.second.get() == id; }), files.end());
}

void TecwMan::close(const std::string& filename) {
  files.erase(std::remove_if(files.begin(), files.end(), [&](auto& f) { return f.first == filename; }), files.end());
}

bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2, double& mp) {
  if (!fileExists(filename)) return false;
  if (!ecwMan) ecwMan = std::make_unique<TecwMan>();
  return ecwMan->getBounds(filename, x1, y1, x2, y2, mp);
}

bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  double mp;
  return getBounds(filename, x1, y1, x2, y2, mp);
}

void releaseEcw() { ecwMan.reset(); }

// ---------------------------------------------------------------- TecwDraw

TecwDraw::TecwDraw() : temp(std::make_unique<TDIBSection>()) {}
TecwDraw::~TecwDraw() = default;

void TecwDraw::setFilename(const std::string& name) {
  if (name == fname) return;
  fname = name;
  ecw = std::make_unique<Tecw>();
  ecw->setFilename(name);
}

void TecwDraw::Draw(Tecw& e, Tview& view) {
  // a reader whose file did not open keeps the box of the file before: it draws nothing
  if (!e.present() || e.filename().empty() || e.mp() <= 0) return;
  TDIBSection* bm = view.fbm24 ? &view.fbm24->bitmap() : view.fbm;
  if (!bm) return;
  if (!Ttrig::BoxesIntersect(view.leftx(), view.bottomy(), view.rightx(), view.topy(), e.x1(), e.y1(), e.x2(), e.y2()))
    return;
  double left = std::max(view.leftx(), e.x1()), bottom = std::max(view.bottomy(), e.y1());
  double right = std::min(view.rightx(), e.x2()), top = std::min(view.topy(), e.y2());
  int32_t tx1, ty1, tx2, ty2;
  view.screenXY(left, top, tx1, ty1);
  view.screenXY(right, bottom, tx2, ty2);
  target = TRect{tx1, ty1, tx2, ty2};
  int32_t leftx = rnd((left - e.x1()) / e.mp()), topRow = rnd((e.y2() - top) / e.mp());
  int32_t rightX = std::min(rnd((right - e.x1()) / e.mp()), e.width() - 1);
  int32_t bottomRow = std::min(rnd((e.y2() - bottom) / e.mp()), e.height() - 1);
  int32_t tw, th;
  double r;
  bool enlarged = e.mp() > view.mp();
  if (!e.extractSize(leftx, topRow, rightX, bottomRow, enlarged ? e.mp() : view.mp(), tw, th, r)) return;
  // The scratch bitmap holds the whole extract: at the file's own resolution that is one cell
  // more each way than rightX − leftx by bottomRow − topRow, which would write past its end.
  if (temp->width() < tw || temp->height() < th)
    temp->setSize(std::max(tw, temp->width()), std::max(th, temp->height()));
  // the extract's lowest row is row th − 1 from the top, its rows going upwards in memory
  if (!enlarged) {
    // lines the library does not give leave the view's pixels as they were
    for (int y = std::max(0, ty2 - th); y < std::min(ty2, bm->height()); ++y)
      for (int x = std::max(0, tx1); x < std::min(tx1 + tw, bm->width()); ++x)
        std::memcpy(temp->scanLine(y - (ty2 - th)) + 3 * (x - tx1), bm->scanLine(y) + 3 * x, 3);
  }
  e.GetExtract(temp->scanLine(th - 1), -temp->stride(), leftx, topRow, rightX, bottomRow, enlarged ? e.mp() : view.mp());
  if (enlarged) {
    // the services object's stretch (plain copying, colour on colour when enlarging); a
    // program part running without the services object stretches on the canvas itself
    if (os && os->blend)
      os->blend->StretchBlt(bm->canvas(), tx1, ty1, tx2 + 1 - tx1, ty2 + 1 - ty1, *temp, 0, 0, tw, th, SRCCOPY);
    else
      bm->canvas().stretchDraw(TRect{tx1, ty1, tx2 + 1, ty2 + 1}, *temp, TRect{0, 0, tw, th}, false);
  } else {
    // the extract's lowest row lands on the target's lowest row (ty2 − 1), at its left column;
    // rows and pixels beyond the view's raster are never written
    const int top = ty2 - th;
    TRect dest = clippedTo(TRect{tx1, top, tx1 + tw, ty2}, TRect{0, 0, bm->width(), bm->height()});
    for (int y = dest.top; y < dest.bottom; ++y)
      std::memcpy(bm->scanLine(y) + 3 * dest.left, temp->scanLine(y - top) + 3 * (dest.left - tx1),
                  static_cast<size_t>(dest.width()) * 3);
  }
}

void TecwDraw::Draw(Tecw& e, Tview& view, int opacity) {
  if (opacity >= 100) {
    Draw(e, view);
    return;
  }
  TDIBSection* bm = view.fbm24 ? &view.fbm24->bitmap() : view.fbm;
  if (!bm) return;
  temp2 = std::make_unique<TDIBSection>(*bm);
  Draw(e, view);
  // the pixels of the target rectangle take back (1 − opacity) of what was under them
  double f = 1 - opacity / 100.0;
  TRect r = clippedTo(target, TRect{0, 0, std::min(bm->width(), temp2->width()), std::min(bm->height(), temp2->height())});
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* n = bm->scanLine(y);
    const uint8_t* o = temp2->scanLine(y);
    for (int i = 3 * r.left; i < 3 * r.right; ++i)
      n[i] = static_cast<uint8_t>(std::nearbyint(n[i] + (o[i] - n[i]) * f));
  }
}

void TecwDraw::Draw(Tview& view) {
  if (ecw) Draw(*ecw, view);
}

void TecwDraw::Draw(Tview& view, int opacity) {
  if (ecw) Draw(*ecw, view, opacity);
}
