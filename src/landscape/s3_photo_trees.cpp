#include "landscape/s3_photo_trees.h"

#include "controls/r_edit_slider.h"
#include "geometry/r_base_trig.h"
#include "geometry/r_base_view.h"
#include "landscape/r_bmBarrel.h"
#include "landscape/r_perspLite.h"
#include "landscape/s3_photo.h"
#include "platform/p_canvas.h"
#include "project/s3_project_layers.h"
#include "project/s3_treeProfile.h"
#include "project/s3_woodland.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_geomBase.h"
#include "terrain3d/r_windBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

TtreeMontage::TtreeMontage(Twoodland* woodland, TfeatureLayers* featureLayers, Tmontage* store)
    : mon(store), wd(woodland), layers(featureLayers), pel(std::make_unique<TperspLite>()),
      tpd(std::make_unique<TtreeProfileDraw>(profiles.get())), bm(std::make_unique<Tbm24>()),
      used(std::make_unique<Tdepth1>()), depth(std::make_unique<Tdepth8>()) {}

TtreeMontage::~TtreeMontage() = default;

int TtreeMontage::densityAt(double distance) {
  const double d = std::min(distance, 5000.0);
  return roundEven((1 - d / 5000) * 95 + 5);
}

TColor TtreeMontage::turbineColour(int windGrey) {
  // a fade takes its percentage within 0..100: a value read from a damaged record spills no
  // channel into the next
  const int g = roundEven(64 + (255 - 64) * std::clamp(windGrey, 0, 100) / 100.0);
  return static_cast<TColor>(g | g << 8 | g << 16);
}

void TtreeMontage::updateView() {
  // no photograph selected: there is no mask to size the buffers by
  if (!mon || mon->uid < 0) return;
  const photoParams& p = mon->p;
  const int w = mon->mask->width(), h = mon->mask->height();
  bm->setsize(w, h);
  used->setSize(w, h);
  used->clearZero();
  TfovDepth& fd = *mon->fd;
  fd.setView(p.x, p.y, p.bearing, p.fov);
  if (wd) {
    // the Panorama's view cone would put its own observer back at every tree scattered:
    // the photograph's observer holds here (the Panorama sets its cone again when it renders)
    wd->fov = nullptr;
    wd->fobX = p.x;
    wd->fobY = p.y;
  }
  pel->setBear(p.bearing);
  pel->setTilt(p.tilt);
  pel->fpanorama = p.isPanoramic;
  pel->xo = p.x;
  pel->yo = p.y;
  pel->zo = fd.zo + p.observerHeight;
  pel->setFov(p.fov);
  pel->fppd = w / pel->ffov;
  depth->setSize(w, h);
  depth->clear();
  drawTerrain();
  bm->fillWhite();
  Tview v;
  pictureView(v, *bm, w / 2.0, h / 2.0);
  mon->bb->DrawDirect(v, 100);
  drawTrees();
  drawLayers();
}

void TtreeMontage::drawTerrain() {
  TfovDepth& fd = *mon->fd;
  const TRect box{0, 0, bm->width(), bm->height()};
  for (nodeRec& n : fd.a) pel->imageXY(n.x, n.y, n.z, box, n.xi, n.yi);
  // front to back: a cell whose far edge lies below every nearer skyline of its columns is hidden
  std::vector<int> horizon(static_cast<size_t>(fd.cols), 9999);
  for (int row = 0; row + 1 < fd.rows; ++row)
    for (int col = 0; col + 1 < fd.cols; ++col) {
      const nodeRec& f0 = fd.getItem(col, row + 1);
      const nodeRec& f1 = fd.getItem(col + 1, row + 1);
      if (!(f0.yi <= horizon[static_cast<size_t>(col)] || f1.yi <= horizon[static_cast<size_t>(col) + 1])) continue;
      auto idx = [&](int c, int r) { return c + r * fd.cols; };
      drawTriangle(idx(col, row), idx(col, row + 1), idx(col + 1, row));
      drawTriangle(idx(col, row + 1), idx(col + 1, row + 1), idx(col + 1, row));
      horizon[static_cast<size_t>(col)] = std::min(horizon[static_cast<size_t>(col)], f0.yi);
      horizon[static_cast<size_t>(col) + 1] = std::min(horizon[static_cast<size_t>(col) + 1], f1.yi);
    }
}

void TtreeMontage::drawTriangle(int b, int c, int d) {
  TfovDepth& fd = *mon->fd;
  const TRect box{0, 0, bm->width(), bm->height()};
  double xs[3], ys[3], zs[3];
  const int ids[3] = {b, c, d};
  for (int i = 0; i < 3; ++i) {
    const nodeRec& n = fd.a[static_cast<size_t>(ids[i])];
    double r = pel->imageXY(n.x, n.y, n.z, box, xs[i], ys[i]);
    if (r <= 0 && !pel->fpanorama) return;   // behind the camera: no picture of it
    zs[i] = fd.distance[static_cast<size_t>(ids[i] / fd.cols)];
  }
  const double det = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
  // three corners on one line cover no pixel, and the plane through them divides by nought
  if (det == 0) return;
  const double A = ((zs[1] - zs[0]) * (ys[2] - ys[0]) - (zs[2] - zs[0]) * (ys[1] - ys[0])) / det;
  const double B = ((xs[1] - xs[0]) * (zs[2] - zs[0]) - (xs[2] - xs[0]) * (zs[1] - zs[0])) / det;
  const int x0 = std::max(0, static_cast<int>(std::trunc(std::min({xs[0], xs[1], xs[2]}))));
  const int x1 = std::min(box.right - 1, static_cast<int>(std::trunc(std::max({xs[0], xs[1], xs[2]}))));
  const int y0 = std::max(0, static_cast<int>(std::trunc(std::min({ys[0], ys[1], ys[2]}))));
  const int y1 = std::min(box.bottom - 1, static_cast<int>(std::trunc(std::max({ys[0], ys[1], ys[2]}))));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // crossing count of the pixel against the three edges
      bool inside = false;
      for (int i = 0, j = 2; i < 3; j = i++)
        if ((ys[i] > y) != (ys[j] > y) && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i]) inside = !inside;
      if (!inside) continue;
      double z = zs[0] + A * (x - xs[0]) + B * (y - ys[0]);
      if (z < depth->getitem(x, y)) depth->setitem(x, y, z);
    }
}

void TtreeMontage::drawTrees() {
  used->clearZero();
  treesDrawn = 0;
  if (!wd) return;
  for (int n = 0; n < wd->getCount(); ++n) {
    Tcompartment* c = wd->getComp(n);
    c->refreshPercents();
    // a compartment without its polygon has no box to scatter trees in
    if (c->fEmpty || !c->gob) continue;
    int stems = c->fstems;
    // a compartment with no stocking (a clear fell given its stems below) has no spacing of
    // its own: 100 / sqrt(0) would be infinite, so the drawer is told 3 m
    double spacing = c->fstemsPerHectare > 0 ? 100 / std::sqrt(c->fstemsPerHectare) : 3;
    if (stems == 0 && c->fisClearFell) stems = roundEven(c->hectares * 3000);
    if (stems <= 0) continue;
    drawCompartment(*c, stems, spacing);
  }
}

void TtreeMontage::drawCompartment(Tcompartment& c, int stems, double spacing) {
  const photoParams& p = mon->p;
  const Tgob& g = *c.gob;
  const double d = getdistance((g.x1 + g.x2) / 2 - p.x, (g.y1 + g.y2) / 2 - p.y);
  const int density = densityAt(d);
  const int k = roundEven(static_cast<double>(stems) * density / 100);
  const TRect box{0, 0, bm->width(), bm->height()};
  c.startDraw();
  tpd->onPixel = [this](TtransparentBm24* s) { doPixel(s); };
  tpd->opacity = 100;
  tpd->randomOpacity = false;
  tpd->depthWobble = false;
  for (int i = 0; i < k; ++i) {
    try {
      double x, y, ht;
      int profileUid, age, raw, alt;
      c.getTree(x, y, profileUid, age, ht, raw, alt);
      if (ht <= 0 || !pel->inViewPlus(x, y, 0.5)) continue;
      const double dist = getdistance(x - p.x, y - p.y);
      const double z = mon->fd->getZ(x, y);
      int bx, by, tx, ty;
      // a tree whose base lies behind the camera (close below one tilted far up, as dragging the
      // photograph allows) would come out mirrored through the picture's centre, in the sky
      if (pel->imageXY(x, y, z, box, bx, by) <= 0) continue;
      pel->imageXY(x, y, z + ht, box, tx, ty);
      const int h = std::max(8, by - ty);
      tpd->setProfile(profiles->getItem(profiles->find(profileUid, raw)));
      tpd->setAge(age);
      tpd->setAltSpecies(alt);
      tpd->setSeason(p.season);
      tpd->place(*bm, depth.get(), nullptr,
                 0, raw, bx, by, h, x, y, dist - 1, ht, spacing);
      ++treesDrawn;
    } catch (...) {
      // a tree that fails is left out; the others are drawn
    }
  }
  tpd->onPixel = nullptr;
}

void TtreeMontage::doPixel(TtransparentBm24* sender) {
  if (sender && used->inView(sender->pendingCol, sender->pendingRow)) used->setitem(sender->pendingCol, sender->pendingRow, 1);
}

void TtreeMontage::drawLayers() {
  bool windFarm = false;
  for (int i = 0; layers && i < layers->count(); ++i)
    if (TfeatureLayer* l = layers->getitem(i); l && l->featureType() == featureWindFarm) windFarm = true;
  if (!windFarm) return;
  log("a");
  if (!windRender) {
    windRender = std::make_unique<TwindRender>();
    windRender->directDraw = true;
  }
  TwindRender& w = *windRender;
  // the turbines of every wind-farm layer, shown on the map or not: the photograph shows what
  // is planned
  layers->getWindfarm(*w.g, true);
  for (int i = 0; i < w.g->count(); ++i) {
    Tgob& ob = *w.g->item(i);
    ob.z = mon->fd->getZ(ob.xy[0][0].x, ob.xy[0][0].y);
  }
  // the rotors face the wind set for the wind farm, as in the landscape views, not the
  // renderer's starting 45 degrees
  if (layers->hasWindfarm(1)) w.setWindDirection(layers->windDirection());
  log("b " + std::to_string(w.g->count()));
  w.usedBuf = used.get();
  log("c");
  w.getRotors();
  log("d");
  w.colour = turbineColour(mon->p.windGrey);
  w.onWantXY = [this](TObject* s) { doWantXY(s); };
  w.pixelsPerRadian = pel->fppd * 57.29577951308232;
  log("e");
  w.DrawTowers(*bm, *depth);
  log("f");
  w.DrawRotors(*bm);
  log("g");
}

void TtreeMontage::doWantXY(TObject* sender) {
  auto* wr = dynamic_cast<TwindRender*>(sender);
  if (!wr) return;
  double fx, fy;
  wr->pendingD = pel->imageXY(wr->pendingx, wr->pendingy, wr->pendingz, fx, fy);
  const double w = bm->width(), h = bm->height();
  wr->pendingXd = w / 2 * (fx + 1);
  wr->pendingYd = h / 2 - w / 2 * fy;
  // a point almost level with the camera's side projects far out: held to a range an integer
  // pixel can take
  wr->pendingxi = roundEven(std::clamp(wr->pendingXd, -1e9, 1e9));
  wr->pendingyi = roundEven(std::clamp(wr->pendingYd, -1e9, 1e9));
}

// ---------------------------------------------------------------------------- TfovControl

TfovControl::TfovControl(TWinControl* owner) : TQVcontrol(owner) {
  scroll = new TsliderLite2(this);
  scroll->caption = "Field of view fine tuning";
  scroll->decplaces = 2;
  scroll->step = 0.05;
  scroll->units = "\xC2\xB0";
  scroll->onChange = [this](TObject* s) { doClick(s); };
  onClick = [this](TWinControl*) { doClick(this); };
  setFov(40);
  setBounds(left(), top(), os->gp(400), os->gp(28));
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TfovControl::~TfovControl() { delete scroll; }

void TfovControl::setFov(double value) {
  ffov = value;
  scroll->min = std::max(std::nearbyint(value - 5), 10.0);
  // a value below 5 degrees would give a range that ends before it starts
  scroll->max = std::max(scroll->min, std::min(std::nearbyint(value + 5), 150.0));
  scroll->setValue(value);
  invalidate();
}

void TfovControl::doClick(TObject* sender) {
  if (sender == this) {
    setFov(scroll->value());
    return;
  }
  ffov = scroll->value();
  if (onChanged) onChanged(this);
}

void TfovControl::doResize() {
  const int m = os->gp(40);
  scroll->TWinControl::setBounds(m, os->gp(2), width() - 2 * m, os->gp(22));
}

void TfovControl::paint(TCanvas& canvas) {
  canvas.brush = TBrush{};
  canvas.brush.color = dlgColour;
  canvas.pen = TPen{};
  canvas.rectangle(0, 0, width(), height());
}
