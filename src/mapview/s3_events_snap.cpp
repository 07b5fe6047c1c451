// Snapping: the pointer is put on the point that a tool found, so that the next click lands
// exactly on it; the tools keep no separate snapped position.
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_events.h"
#include "platform/p_window.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"

#include <cmath>
#include <string>

namespace snapping {
double snapPx = defaultSnapPx;
Tview* fvw = nullptr;
TWinControl* snapWindow = nullptr;
std::unique_ptr<TsnapTo> delayedSnap;
// a snap whose timer has fired: it stays until the next one, never freed inside its own timer
std::unique_ptr<TsnapTo> spentSnap;
// where the last snap put the pointer: the point and its pixel
bool warped = false;
double warpX = 0, warpY = 0;
int32_t warpXi = 0, warpYi = 0;

void reset() {
  delayedSnap.reset();
  spentSnap.reset();
  warped = false;
  fvw = nullptr;
  snapWindow = nullptr;
  snapPx = defaultSnapPx;
}
}  // namespace snapping

using namespace snapping;

namespace {
bool inRange(double x, double y) {
  const double d = snapPx * fvw->mp();
  return std::fabs(fvw->worldx - x) <= d && std::fabs(fvw->worldy - y) <= d;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TsnapTo

TsnapTo::TsnapTo(Tview* aview, double ax, double ay) : view(aview), timer(std::make_unique<TTimer>()), x(ax), y(ay) {
  timer->setInterval(50);
  timer->onTimer = [this](TTimer*) { doTimer(); };
  timer->setEnabled(true);
}

TsnapTo::~TsnapTo() { timer->setEnabled(false); }

void TsnapTo::doTimer() {
  timer->setEnabled(false);
  const bool within = snapToNow(x, y);
  if (within && onSnapped) onSnapped(this);
  if (delayedSnap.get() == this) spentSnap = std::move(delayedSnap);
}

// ---------------------------------------------------------------------------------------------
// module functions

bool snapTo(double x, double y, const TNotifyEvent& onSnapped) {
  delayedSnap.reset();
  spentSnap.reset();
  if (!inRange(x, y)) return false;
  // The pointer still on the pixel a snap to this very point put it on: the move that the
  // warp itself reports asks for nothing new.
  if (warped && x == warpX && y == warpY) {
    int32_t xi = 0, yi = 0;
    fvw->screenXY(fvw->worldx, fvw->worldy, xi, yi);
    if (xi == warpXi && yi == warpYi) return true;
  }
  delayedSnap = std::make_unique<TsnapTo>(fvw, x, y);
  delayedSnap->onSnapped = onSnapped;
  return true;
}

bool snapTo(double x, double y) { return snapTo(x, y, nullptr); }

bool snapTo(double& newx, double& newy, double x, double y) {
  const double d = snapPx * fvw->mp();
  if (std::fabs(newx - x) > d || std::fabs(newy - y) > d) return false;
  newx = x;
  newy = y;
  return true;
}

bool snapToNow(double x, double y) {
  if (!inRange(x, y)) return false;
  if (!snapWindow) return true;
  fvw->worldx = x;
  fvw->worldy = y;
  int32_t xi = 0, yi = 0;
  fvw->screenXY(x, y, xi, yi);
  warped = true;
  warpX = x;
  warpY = y;
  warpXi = xi;
  warpYi = yi;
  // moves the system pointer only where the window system lets a program do so
  Application.setCursorPos(snapWindow->clientToScreen(TPoint{xi, yi}));
  return true;
}

bool canSnap(double x, double y) { return inRange(x, y); }

bool addOk(Txyvalues& xy, double x, double y) {
  const size_t n = xy.size();
  if (n >= 1 && xy[n - 1].x == x && xy[n - 1].y == y) return false;
  if (n >= 2 && xy[n - 2].x == x && xy[n - 2].y == y) return false;
  xy.push_back(xyrec{x, y});
  return true;
}

xyrec makeXy(double x, double y) { return xyrec{x, y}; }

namespace {
// a square of half-size k about the point: red border, the colour blended at half strength
// inside, the 3 x 3 pixels at the centre left alone
void pingSquare(double x, double y, Tbgr c, int k) {
  Tbm24& bm = *fvw->fbm24;
  int32_t px = 0, py = 0;
  fvw->screenXY(x, y, px, py);
  int32_t col = 0, row = 0;
  try {
    for (row = py - k; row <= py + k; ++row) {
      if (row < 0 || row >= bm.height()) continue;
      for (col = px - k; col <= px + k; ++col) {
        if (col < 0 || col >= bm.width()) continue;
        if (row == py - k || row == py + k || col == px - k || col == px + k) {
          bm.setPixel(col, row, Tbgr{0, 0, 255});
        } else if (std::abs(row - py) > 1 || std::abs(col - px) > 1) {
          Tbgr old;
          bm.getPixel(col, row, old);
          auto mix = [](uint8_t o, uint8_t n) { return static_cast<uint8_t>(roundEven(o + (n - o) * 0.5)); };
          bm.setPixel(col, row, Tbgr{mix(old.blue, c.blue), mix(old.green, c.green), mix(old.red, c.red)});
        }
      }
    }
  } catch (const std::exception&) {
    yo("ping " + std::to_string(col) + " " + std::to_string(row));
    yo(std::to_string(px) + "\n" + std::to_string(py) + "\n" + std::to_string(k));
  }
}
}  // namespace

void cornerPing(double x, double y) { pingSquare(x, y, Tbgr{255, 255, 0}, 6); }
void linePing(double x, double y) { pingSquare(x, y, Tbgr{0, 255, 255}, 4); }
void ping(bool isCorner, double x, double y) {
  if (isCorner) cornerPing(x, y);
  else linePing(x, y);
}
void ping(const Thitrec& hit) { ping(hit.u == 0, hit.x, hit.y); }

// ---------------------------------------------------------------------------------------------
// TsnapLayers

void TsnapLayers::clear() { a.clear(); }

int TsnapLayers::add(TgobArray* g) {
  auto l = std::make_unique<TsnapLayer>();
  l->g = g;
  a.push_back(std::move(l));
  return static_cast<int>(a.size()) - 1;
}

TsnapLayer* TsnapLayers::getItem(int index) const {
  return a[static_cast<size_t>(index)].get();
}

bool TsnapLayers::snap(double x, double y, double snap) {
  flay = nullptr;
  for (auto& l : a) {
    if (!l->g->hitEdge(x, y, snap)) continue;
    flay = l.get();
    // the layer's first hit record
    fhit = &l->g->hits().getitem(0);
    fx = fhit->x;
    fy = fhit->y;
    fu = fhit->u;
    return true;
  }
  return false;
}
