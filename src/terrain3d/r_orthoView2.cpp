#include "terrain3d/r_orthoView2.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_Gif.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "terrain3d/r_trans.h"
#include "terrain3d/r_windBase.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

namespace {
constexpr double radPerDeg = M_PI / 180.0;
// ground rows below the image whose columns may reach up into it (a column rises from its
// foot, so feet above the image never show)
constexpr int32_t rowsBelow = 40;
const Tbgr white{255, 255, 255};
const Tbgr lightGrey{200, 200, 200};

Tbgr greyed(Tbgr c) {
  uint8_t m = static_cast<uint8_t>(std::lrint((c.blue + c.green + c.red) / 3.0));
  return Tbgr{m, m, m};
}

// Calls visit(ob, x, y) for each point object of the set that lies inside the view's
// bounds: the wind turbines that the view may show.
template <class Visit>
void eachPointInView(TgobArray& set, const Tview& view, Visit&& visit) {
  double l, b, r, t;
  view.bounds(l, b, r, t);
  for (int i = 0; i < set.count(); ++i) {
    Tgob* ob = set.item(i);
    if (!ob || ob->obType() != obPoint || ob->xy.empty() || ob->xy[0].empty()) continue;
    double x = ob->xy[0][0].x, y = ob->xy[0][0].y;
    if (x < l || x > r || y < b || y > t) continue;
    visit(ob, x, y);
  }
}
}  // namespace

TorthoView2::TorthoView2(TWinControl* owner)
    : TQVcontrol(owner), turbine(std::make_unique<TturbineData>()), windfarm(std::make_unique<TgobArray>()),
      timer(std::make_unique<TTimer>()), grad(std::make_unique<Tgradient>()), bm(std::make_unique<Tbm24>()),
      ownTopBm(std::make_unique<Tbm24>()), depth(std::make_unique<Tdepth8>()), alt(std::make_unique<Tdepth8>()),
      idBuf(std::make_unique<Tdepth4>()), ortho(std::make_unique<TorthoGraphic3>()),
      pl(std::make_unique<TplaneMin>()), rgn(std::make_unique<Trgn>()) {
  topBm = ownTopBm.get();
  windfarm->addColumn("height", "", ftFloat);
  windfarm->addColumn("apron", "", ftFloat);
  timer->setInterval(50);
  timer->setEnabled(false);
  timer->onTimer = [this](TTimer*) { doTimer(); };
  onResize = [this](TWinControl*) { doResize(); };
  onMouseEvent = [this](TObject*) { doMouseEvent(); };
}

TorthoView2::~TorthoView2() {
  timer->setEnabled(false);
  timer->onTimer = nullptr;
  onResize = nullptr;
}

bool TorthoView2::animating() const { return timer->enabled(); }

// ---------------------------------------------------------------- properties

void TorthoView2::setView(Tview* value) {
  vw = value;
  buildGrid();
}

void TorthoView2::setZoom(double value) {
  fzoom = value;
  mp = fzoom * fmp;
  redraw();
  repaint();
}

void TorthoView2::aim(double range) {
  ortho->setViewpoint((x1 + x2) / 2, (y1 + y2) / 2, centrez, fbearing, felevation, range);
}

void TorthoView2::setBear(double value) {
  fbearing = value;
  aim(turnRange);
  redraw();
}

void TorthoView2::setEle(double value) {
  felevation = value;
  aim(turnRange);
  redraw();
}

void TorthoView2::setGrey(bool value) {
  fgrey = value;
  redraw();
}

void TorthoView2::setNatural(bool value) {
  fNatural = value;
  redraw();
}

// ---------------------------------------------------------------- grid

double TorthoView2::terrainZ(double x, double y) const { return GBter ? GBter->getZ(x, y) : 0; }

void TorthoView2::buildGrid() {
  if (!vw) return;
  double l, b, r, t;
  vw->bounds(l, b, r, t);
  cell = std::min(std::max(r - l, t - b) / 50, 100.0);
  // a control under 100 pixels keeps the grid it had
  if (width() < 100) return;
  if (!(cell > 0)) {
    // a view of no extent has no grid to lay on multiples of its cell: nothing is drawn
    mp = 0;
    return;
  }
  if (screenwidth == 0) screenwidth = width();
  auto up = [this](double v) {
    double q = v / cell, tq = std::trunc(q);
    return (q - tq > 0 ? tq + 1 : tq) * cell;
  };
  auto down = [this](double v) { return std::trunc(v / cell) * cell; };
  x1 = up(l), y1 = up(b), x2 = down(r), y2 = down(t);
  cols = static_cast<int32_t>(std::lrint((x2 - x1) / cell)) + 1;
  rows = static_cast<int32_t>(std::lrint((y2 - y1) / cell)) + 1;
  if (cols < 1 || rows < 1) {
    // a view narrower than a cell holds no node: no grid to size
    mp = 0;
    return;
  }
  // The model answers only inside the box it was last given, so it is given the view, whose
  // box holds the grid, before the centre's height is read: read first, the centre would
  // stand at 0 m whenever the model last worked elsewhere.
  if (GBter) GBter->StartView(*vw);
  centrez = terrainZ((x1 + x2) / 2, (y1 + y2) / 2);
  double range = std::hypot(x2 - x1, y2 - y1);
  aim(range);
  fmp = range / screenwidth;
  mp = fzoom * fmp;
  alt->setSize(cols, rows);
  alt->clear();
  // a row's heights at once, through the model's list lookup
  std::vector<double> xs(static_cast<size_t>(cols)), ys(static_cast<size_t>(cols)), zs(static_cast<size_t>(cols));
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t col = 0; col < cols; ++col) {
      xs[static_cast<size_t>(col)] = x1 + col * cell;
      ys[static_cast<size_t>(col)] = y1 + row * cell;
    }
    if (GBter) GBter->getZs(cols, xs.data(), ys.data(), zs.data());
    for (int32_t col = 0; col < cols; ++col) alt->setitem(col, row, GBter ? zs[static_cast<size_t>(col)] : 0);
  }
}

// ---------------------------------------------------------------- drawing

bool TorthoView2::inImage(int32_t x, int32_t y) const {
  return x >= 0 && y >= 0 && x < bm->width() && y < bm->height() && depth->inView(x, y);
}

void TorthoView2::prepareRays() {
  double p[3][3];
  const int32_t at[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int k = 0; k < 3; ++k) ortho->worldFromScreen(screenBox, at[k][0], at[k][1], 0, mp, p[k][0], p[k][1], p[k][2]);
  for (int i = 0; i < 3; ++i) {
    S0[i] = p[0][i];
    Sx[i] = p[1][i] - p[0][i];
    Sy[i] = p[2][i] - p[0][i];
  }
  V[0] = ortho->A, V[1] = ortho->B, V[2] = ortho->C;
}

void TorthoView2::triangle(const xyzrec& p, const xyzrec& q, const xyzrec& r, bool isWall) {
  pl->init(p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z);
  double nv = pl->A * V[0] + pl->B * V[1] + pl->C * V[2];
  double nn = std::sqrt(pl->A * pl->A + pl->B * pl->B + pl->C * pl->C);
  // a degenerate triangle, or one seen edge-on, covers no pixel
  if (!(nn > 0) || std::fabs(nv) < 1e-9 * nn) return;
  double a0 = pl->A * S0[0] + pl->B * S0[1] + pl->C * S0[2] + pl->D;
  double ax_ = pl->A * Sx[0] + pl->B * Sx[1] + pl->C * Sx[2];
  double ay_ = pl->A * Sy[0] + pl->B * Sy[1] + pl->C * Sy[2];
  Tpoints pts(4);
  double xd, yd, d;
  ortho->screenXY(screenBox, xd, yd, d, p.x, p.y, p.z, mp);
  pts[0] = TPoint{pixelOf(xd), pixelOf(yd)};
  ortho->screenXY(screenBox, xd, yd, d, q.x, q.y, q.z, mp);
  pts[1] = TPoint{pixelOf(xd), pixelOf(yd)};
  ortho->screenXY(screenBox, xd, yd, d, r.x, r.y, r.z, mp);
  pts[2] = TPoint{pixelOf(xd), pixelOf(yd)};
  pts[3] = pts[0];
  // the map image's position is affine in the pixel too: three pixels fix it
  double M[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  if (!isWall) {
    const int32_t at[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
      const int32_t xi = at[k][0], yi = at[k][1];
      double t = (a0 + ax_ * xi + ay_ * yi) / nv;
      vw->screenXYd(S0[0] + xi * Sx[0] + yi * Sy[0] - t * V[0], S0[1] + xi * Sx[1] + yi * Sy[1] - t * V[1], M[k][0],
                    M[k][1]);
      M[k][0] -= vw->box.left, M[k][1] -= vw->box.top;
    }
    for (int c = 0; c < 2; ++c) M[1][c] -= M[0][c], M[2][c] -= M[0][c];
  }
  rgn->polygonRgn(pts);
  if (!pixelByPixel && walkTriangle(a0, ax_, ay_, nv, M, isWall)) return;
  rgn->execute([&](Trgn* s) {
    const int32_t xi = s->pendingx, yi = s->pendingy;
    double t = (a0 + ax_ * xi + ay_ * yi) / nv;
    if (isWall) {
      if (!inImage(xi, yi) || !(t < depth->getitem(xi, yi))) return;
      depth->setitem(xi, yi, t);
      bm->setPixel(xi, yi, c);
      idBuf->setitemi(xi, yi, -2);
    } else {
      groundPixel(xi, yi, M[0][0] + xi * M[1][0] + yi * M[2][0], M[0][1] + xi * M[1][1] + yi * M[2][1], t);
    }
  });
}

bool TorthoView2::walkTriangle(double a0, double ax, double ay, double nv, const double (&M)[3][2], bool isWall) {
  const TscanRegion* region = rgn->region();
  if (!region) return true;
  const int32_t w = bm->width(), h = bm->height();
  uint8_t* const image = bm->imageData();
  const ptrdiff_t stride = bm->rowLength();
  const int32_t mw = mapBm->width(), mh = mapBm->height();
  const uint8_t* const map = mapBm->imageData();
  const ptrdiff_t mapStride = mapBm->rowLength();
  const uint8_t* const ids = idbm ? idbm->imageData() : nullptr;
  const ptrdiff_t idStride = idbm ? idbm->rowLength() : 0;
  // images without pixels (their memory refused) read white: the plain path knows how
  if (!image || !map) return false;
  const Tbgr wallColour = c;
  try {
    for (const TRect& r : region->rects)
      for (int32_t yi = r.top; yi < r.bottom; ++yi) {
        const bool rowInImage = yi >= 0 && yi < h && yi < depth->rows();
        // rows below the image are walked only for the columns standing there
        if (!rowInImage && (isWall || !ids)) continue;
        uint8_t* const row = rowInImage ? image + yi * stride : nullptr;
        for (int32_t xi = r.left; xi < r.right; ++xi) {
          // the same sums as the plain path, so that depths and positions agree to the bit
          double t = (a0 + ax * xi + ay * yi) / nv;
          const bool inside = rowInImage && xi >= 0 && xi < w && xi < depth->cols();
          if (isWall) {
            if (!inside || !(t < depth->getitem(xi, yi))) continue;
            depth->setitem(xi, yi, t);
            std::memcpy(row + xi * 3, &wallColour, 3);
            idBuf->setitemi(xi, yi, -2);
            continue;
          }
          // without objects, hidden ground is turned away before its place in the map
          if (!ids && (!inside || !(t < depth->getitem(xi, yi)))) continue;
          const double mx = M[0][0] + xi * M[1][0] + yi * M[2][0], my = M[0][1] + xi * M[1][1] + yi * M[2][1];
          if (!(mx >= 0 && my >= 0 && mx <= mw - 1 && my <= mh - 1)) continue;
          if (ids && idbm->inRange(mx, my)) {
            const uint8_t* p = ids + static_cast<int32_t>(my) * idStride + static_cast<int32_t>(mx) * 3;
            if (colouri(Tbgr{p[0], p[1], p[2]}) != 0xFFFFFF) {
              // an object's column
              groundPixel(xi, yi, mx, my, t);
              continue;
            }
          }
          if (!inside || !(t < depth->getitem(xi, yi))) continue;
          depth->setitem(xi, yi, t);
          idBuf->setitemi(xi, yi, -1);
          Tbgr col = interpolatedPixel(map, mapStride, mw, mh, mx, my);
          if (fgrey) col = greyed(col);
          std::memcpy(row + xi * 3, &col, 3);
        }
      }
  } catch (...) {
    // a failing identity handler ends the triangle, as it ends a region walk
  }
  return true;
}

void TorthoView2::wall(double ax, double ay, double az, double bx, double by, double bz) {
  triangle({ax, ay, 0}, {ax, ay, az}, {bx, by, bz}, true);
  triangle({ax, ay, 0}, {bx, by, bz}, {bx, by, 0}, true);
}

// One pixel of the draped ground, or the foot of an object's column. Pixels below the image
// are walked for their columns only: every buffer access is tested first.
void TorthoView2::groundPixel(int32_t xi, int32_t yi, double mx, double my, double d) {
  if (!mapBm->inRange(mx, my)) return;
  int32_t id = -1;
  if (idbm && idbm->inRange(mx, my)) {
    TColor v;
    idbm->getPixel(static_cast<int32_t>(mx), static_cast<int32_t>(my), v);
    if (v != 0xFFFFFF) id = v;
  }
  if (id == -1) {
    // the identity only where the ground is seen: a hidden pixel would answer the pointer
    // with what lies behind
    if (!inImage(xi, yi) || !(d < depth->getitem(xi, yi))) return;
    depth->setitem(xi, yi, d);
    idBuf->setitemi(xi, yi, -1);
    Tbgr col;
    mapBm->getPixelD(mx, my, col);
    bm->setPixel(xi, yi, fgrey ? greyed(col) : col);
    return;
  }
  Tbgr colour;
  double height;
  if (g && id >= 0 && id < g->count() && g->item(id)) {
    int32_t style = g->item(id)->styleNumber;
    height = style == 1 ? 15 : style == 3 ? 4 : 10;
    colour = Tbgr{0, 0, 255};
  } else {
    if (id != lastId && onID) {
      pendingColour = Tbgr{100, 180, 100};
      pendingId = lastId = id;
      onID(this);
      lastColour = pendingColour;
    }
    if (fNatural) colour = lastColour;
    else mapBm->getPixelD(mx, my, colour);
    height = pendingHeight;
  }
  if (fgrey && (id < 0 || id >= 1000000)) colour = greyed(colour);
  column(xi, yi, d, id, colour, height);
}

void TorthoView2::column(int32_t xi, int32_t yi, double d, int32_t id, Tbgr colour, double height) {
  Tbgr top = colour;
  darken(top, static_cast<int>(programRandom() * 25));
  Tbgr side = top;
  darken(side, 20);
  int32_t h = pixelOf(height / mp);
  if (h < 0) return;
  for (int32_t m = 0; m <= h; ++m) {
    int32_t y = yi - m;
    if (!inImage(xi, y) || !(d < depth->getitem(xi, y))) continue;
    depth->setitem(xi, y, d);
    idBuf->setitemi(xi, y, id);
    bm->setPixel(xi, y, m == h ? top : side);
  }
}

void TorthoView2::drawTower(double x, double y, double z, double sinw, double cosw) {
  double hub = turbine->hubHeight;
  double xbd, ybd, db, xhd, yhd, dh;
  ortho->screenXY(screenBox, xbd, ybd, db, x, y, z, mp);
  ortho->screenXY(screenBox, xhd, yhd, dh, x, y, z + hub, mp);
  int32_t xb = pixelOf(xbd), yb = pixelOf(ybd), xh = pixelOf(xhd), yh = pixelOf(yhd);
  // whether a pixel of the tower at depth d lies in the image in front of what is drawn there
  auto front = [this](int32_t xi, int32_t yi, double d) { return inImage(xi, yi) && d < depth->getitem(xi, yi); };
  // The tower is drawn row by row against the depths only. A straight line from foot to hub
  // drawn without a depth test would show a tower through the hill or wood that hides it,
  // so none is drawn.
  if (yh == yb) {
    // a tower shorter than one row: one pixel at its foot
    if (front(xb, yb, db)) bm->setPixel(xb, yb, white);
  } else if (yh < yb) {
    for (int32_t yi = yb; yi >= yh; --yi) {
      double u = static_cast<double>(yi - yb) / (yh - yb);
      int32_t xi = pixelOf(xb + u * (xh - xb));
      double du = db + u * (dh - db);
      // The tower is three pixels wide, its shaded side on the left. Each of the three is
      // tested against the depths: where the middle one shows beside a nearer wood, the
      // side pixel over the wood would put the tower in front of it.
      if (front(xi, yi, du)) bm->setPixel(xi, yi, white);
      if (front(xi - 1, yi, du)) bm->setPixel(xi - 1, yi, lightGrey);
      if (front(xi + 1, yi, du)) bm->setPixel(xi + 1, yi, white);
    }
  }
  // the nacelle, from the hub back against the wind
  double tx = x - sinw * hub / 8, ty = y - cosw * hub / 8;
  double ttx, tty, td;
  ortho->screenXY(screenBox, ttx, tty, td, tx, ty, z + hub, mp);
  int32_t k = std::max(std::abs(pixelOf(ttx) - xh), std::abs(pixelOf(tty) - yh));
  for (int32_t i = 0; k > 0 && i <= k; ++i) {
    double f = static_cast<double>(i) / k;
    double px, py, pd;
    ortho->screenXY(screenBox, px, py, pd, x + (tx - x) * f, y + (ty - y) * f, z + hub, mp);
    int32_t xi = pixelOf(px), yi = pixelOf(py);
    // the shaded pixel under the nacelle is tested on its own: under a nacelle that shows
    // above a nearer wood it would otherwise be painted onto the wood
    if (front(xi, yi, pd)) bm->setPixel(xi, yi, white);
    if (front(xi, yi + 1, pd)) bm->setPixel(xi, yi + 1, lightGrey);
  }
}

void TorthoView2::redraw() {
  if (mp == 0 || !vw || bm->width() <= 0 || bm->height() <= 0) return;
  setproc("redraw");
  timer->setEnabled(false);
  lastId = -1;
  setRandSeed(1);
  // the image to drape stands in the map view's own while the scene is drawn; the view has
  // its own back however the drawing ends
  struct GiveBack {
    Tview* view;
    Tbm24* own;
    ~GiveBack() { view->fbm24 = own; }
  } giveBack{vw, vw->fbm24};
  if (preferedBm) vw->fbm24 = preferedBm;
  mapBm = vw->bm24();
  bm->fillWhite();
  if (withSky) {
    TRect sky{0, 0, bm->width(), pixelOf(bm->height() * 0.85)};
    grad->gradBox(bm->cv(), sky, 14469300, 0xFFFFFF);
  }
  depth->clear();
  idBuf->clear();
  if (mapBm && mapBm->width() > 0 && mapBm->height() > 0) {
    TRect clip{0, 0, bm->width(), bm->height() + rowsBelow};
    rgn->setClip(&clip);
    prepareRays();
    auto node = [this](int32_t col, int32_t row, double& x, double& y, double& z) {
      x = x1 + col * cell, y = y1 + row * cell, z = alt->getitem(col, row);
    };
    double ax, ay, az, bx, by, bz, cx, cy, cz, dx, dy, dz;
    seterr("walls");
    c = lightGrey;
    for (int32_t row : {0, rows - 1})
      for (int32_t col = 0; col + 1 < cols; ++col) {
        node(col, row, ax, ay, az);
        node(col + 1, row, bx, by, bz);
        wall(ax, ay, az, bx, by, bz);
      }
    c = Tbgr{180, 180, 180};
    for (int32_t col : {0, cols - 1})
      for (int32_t row = 0; row + 1 < rows; ++row) {
        node(col, row, ax, ay, az);
        node(col, row + 1, bx, by, bz);
        wall(ax, ay, az, bx, by, bz);
      }
    seterr("ground");
    for (int32_t row = 0; row + 1 < rows; ++row)
      for (int32_t col = 0; col + 1 < cols; ++col) {
        node(col, row, ax, ay, az);
        node(col, row + 1, bx, by, bz);
        node(col + 1, row + 1, cx, cy, cz);
        node(col + 1, row, dx, dy, dz);
        triangle({ax, ay, az}, {bx, by, bz}, {cx, cy, cz}, false);
        triangle({ax, ay, az}, {cx, cy, cz}, {dx, dy, dz}, false);
      }
    seterr("turbines");
    if (windfarm->count() > 0) {
      double w = turbine->winddirection * radPerDeg;
      double sinw = std::sin(w), cosw = std::cos(w);
      double l, b, r, t;
      vw->bounds(l, b, r, t);
      for (int i = 0; i < windfarm->count(); ++i) {
        Tgob* ob = windfarm->item(i);
        if (!ob || ob->obType() != obPoint || ob->xy.empty() || ob->xy[0].empty()) continue;
        const double x = ob->xy[0][0].x, y = ob->xy[0][0].y;
        if (ob->z == 0) ob->z = terrainZ(x, y);
        turbine->setHeight(Tos::StrToDoubleUK(ob->getdata("height")));
        // a tower outside the map view's extent is not drawn
        if (x < l || x > r || y < b || y > t) continue;
        drawTower(x, y, ob->z, sinw, cosw);
      }
    }
  }
  // the page draws into scene() here, e.g. its copyright line
  if (onPostDraw) onPostDraw(bm.get());
  doDraw2();
  mapBm = nullptr;
  setproc("");
}

void TorthoView2::doDraw2() {
  timer->setEnabled(false);
  copyPixels(*bm, *topBm);
  if (windfarm->count() > 0 && vw && mp > 0) {
    double w = turbine->winddirection * radPerDeg;
    double sinw = std::sin(w), cosw = std::cos(w);
    eachPointInView(*windfarm, *vw, [&](Tgob* ob, double x, double y) {
      double z = ob->z;
      double a0 = static_cast<double>(ob->uid) + timerTag * turbine->windspeed;
      turbine->setHeight(Tos::StrToDoubleUK(ob->getdata("height")));
      turbine->apronRadius = Tos::StrToDoubleUK(ob->getdata("apron"));
      double hub = turbine->hubHeight, radius = turbine->radius;
      double hxd, hyd, hd;
      ortho->screenXY(screenBox, hxd, hyd, hd, x, y, z + hub, mp);
      // The grey edges of all three blades first, then their white: what a pixel shows does
      // not hang on which blade came first, so the picture a third of a turn on is the same.
      for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 3; ++k) {
          // whole turns taken off, so that a third of a turn later the blades stand exactly
          // where the previous ones stood
          double a = std::fmod(a0 + 120 * k, 360.0) * radPerDeg;
          double e = std::sin(a) * radius;
          double tx = x + cosw * e, ty = y - sinw * e, tz = hub + z + std::cos(a) * radius;
          double txd, tyd, td;
          ortho->screenXY(screenBox, txd, tyd, td, tx, ty, tz, mp);
          int32_t n = std::max(std::abs(pixelOf(txd) - pixelOf(hxd)), std::abs(pixelOf(tyd) - pixelOf(hyd)));
          for (int32_t i = 0; n > 0 && i <= n; ++i) {
            double f = static_cast<double>(i) / n;
            if (pass == 0 && !(f < 0.6)) break;
            double px, py, pd;
            ortho->screenXY(screenBox, px, py, pd, x + (tx - x) * f, y + (ty - y) * f,
                            z + hub + (tz - z - hub) * f, mp);
            int32_t xi = pixelOf(px), yi = pixelOf(py);
            if (!inImage(xi, yi) || xi >= topBm->width() || yi >= topBm->height()) continue;
            if (!(pd < depth->getitem(xi, yi))) continue;
            if (pass == 1) topBm->setPixel(xi, yi, white);
            else if (xi + 1 < topBm->width() && yi + 1 < topBm->height()) topBm->setPixel(xi + 1, yi + 1, lightGrey);
          }
        }
    });
  }
  if (flag == 0) {
    if (!dragging && !supressanimation) timer->setEnabled(true);
    if (topBm->width() == width()) {
      if (dragging) repaint();
      else invalidate();
    }
  }
}

void TorthoView2::doTimer() {
  timer->setEnabled(false);
  doDraw2();
  ++timerTag;
  if (!supressanimation) timer->setEnabled(true);
}

void TorthoView2::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  if (topBm->width() == width() && topBm->width() > 0) topBm->Draw(canvas, 0, 0);
}

// ---------------------------------------------------------------- size and pointer

void TorthoView2::sizeTo(int32_t w, int32_t h) {
  bm->setsize(w, h);
  topBm->setsize(w, h);
  depth->setSize(w, h);
  idBuf->setSize(w, h);
  screenBox = TRect{0, 0, w, h};
  screenwidth = w;
}

void TorthoView2::doResize() {
  sizeTo(width(), height());
  if (vw) {
    buildGrid();
    redraw();
  }
}

bool TorthoView2::pointerAngle(int32_t x, int32_t y, double& degrees) const {
  degrees = std::atan2(x - width() / 2.0, y - height() / 2.0) / radPerDeg;
  return true;
}

void TorthoView2::doMouseEvent() {
  const int32_t x = mousex, y = mousey;
  switch (mouseEvent) {
    case qvLeftDown:
      dragging = true;
      downx = x, downy = y;
      showHint = false;
      pendingId = -1;
      pointerAngle(x, y, angle);
      break;
    case qvMouseMove:
      if (dragging) {
        if (height() > 0) {
          felevation += static_cast<double>(y - downy) / height() * 90;
          if (felevation < 0) setEle(0);
          else if (felevation > 90) setEle(90);
        }
        downx = x, downy = y;
        double now;
        pointerAngle(x, y, now);
        fbearing += now - angle;
        fbearing -= 360 * std::floor(fbearing / 360);
        centrez = terrainZ((x1 + x2) / 2, (y1 + y2) / 2);
        aim(turnRange);
        redraw();
        angle = now;
        if (onChange) onChange(this);
      } else {
        pendingId = idBuf->inView(x, y) ? idBuf->getitemi(x, y) : -1;
        if (onCoord && depth->inView(x, y)) {
          pendingDepth = depth->getitem(x, y);
          ortho->worldFromScreen(screenBox, x, y, pendingDepth, mp, pendingx, pendingy, pendingz);
          onCoord(this);
        }
        if (onOver) onOver(this);
      }
      break;
    case qvLeftUp:
      dragging = false;
      timer->setEnabled(true);
      break;
    case qvMouseLeave:
      pendingId = -1;
      if (onOver) onOver(this);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- exports

void TorthoView2::saveTo(Tbm24& targetBm) {
  if (targetBm.width() <= 0 || width() <= 0 || height() <= 0) return;
  if (topBm->width() >= targetBm.width() && flag == 0) {
    TRect dest{0, 0, targetBm.width(), targetBm.height()};
    targetBm.cv().stretchDraw(dest, topBm->bitmap(), TRect{0, 0, topBm->width(), topBm->height()}, true);
    return;
  }
  int32_t w = targetBm.width();
  int32_t h = pixelOf(static_cast<double>(w) * height() / width());
  if (h <= 0) return;
  targetBm.setsize(w, h);
  topBm = &targetBm;
  bm->setsize(w, h);
  depth->setSize(w, h);
  idBuf->setSize(w, h);
  screenBox = TRect{0, 0, w, h};
  screenwidth = w;
  if (vw) {
    buildGrid();
    redraw();
  }
  topBm = ownTopBm.get();
  if (flag == 0) doResize();
}

bool TorthoView2::saveAs(const std::string& filename) { return saveAs(filename, 2 * width()); }

bool TorthoView2::saveAs(const std::string& filename, int32_t pixelwidth) {
  if (pixelwidth <= 0 || width() <= 0) return false;
  Tbm24 target;
  target.setsize(pixelwidth, std::max(1, pixelOf(static_cast<double>(pixelwidth) * height() / width())));
  saveTo(target);
  return BMsave(target, filename);
}

bool TorthoView2::saveAnimation(Tbm24& targetbm, const std::string& filename) {
  lastError.clear();
  if (targetbm.width() <= 0 || width() <= 0) {
    lastError = "no image to animate";
    return false;
  }
  TanimatedGif gif;
  timer->setEnabled(false);
  flag = 1;
  for (int i = 0; i < 40; ++i) {
    saveTo(targetbm);
    gif.add(targetbm);
    ++timerTag;
  }
  bool ok = gif.savetofile(filename);
  if (!ok) lastError = gif.error;
  flag = 0;
  timer->setEnabled(true);
  doResize();
  return ok;
}
