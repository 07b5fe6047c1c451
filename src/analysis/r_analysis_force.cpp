// Lines of force (where lines of steepest ascent and descent crowd together: ridges and
// valleys) and catchments (the lines of descent that drain to a clicked point).
#include "analysis/r_analysis.h"

#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_wait.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kOutside = 2147483647;
constexpr int kRings = 80;

void dofade(Tbgr& c, Tbgr t, double percent) {
  if (!(percent > 0)) return;
  if (percent > 100) percent = 100;
  auto ch = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::clamp(roundEven(a + (b - a) * percent / 100), 0, 255));
  };
  c = Tbgr{ch(c.blue, t.blue), ch(c.green, t.green), ch(c.red, t.red)};
}

double rowPercent(int32_t r, int32_t h, double scale) { return h > 0 ? scale * r / h : 0; }

// the ring offsets: 36 directions from grid north, clockwise
struct Directions {
  double s[36], c[36];
  Directions() {
    for (int k = 0; k < 36; ++k) {
      s[k] = std::sin(k * 10 * kDeg);
      c[k] = std::cos(k * 10 * kDeg);
    }
  }
};
const Directions kDir;

}  // namespace

// ---------------------------------------------------------------- line search

double Tanalysis::lineZ(double x, double y) {
  double mp = view->mp();
  if (!(mp > 0) || cols() <= 0 || rows() <= 0) return kOutside;
  double qx = (x - view->leftx()) / mp, qy = (view->topy() - y) / mp;
  // a point on the last row or column may land a rounding error beyond it
  const double eps = 1e-9;
  if (!(qx >= -eps && qy >= -eps && qx <= cols() - 1 + eps && qy <= rows() - 1 + eps)) return kOutside;
  // the last row and column have no triangle beyond them: their nearest cell answers
  if (qx < cols() - 1 && qy < rows() - 1) return getZinter(x, y);
  return getZ(x, y);
}

bool Tanalysis::ringSearch(double x, double y, double z, bool ascending, double& bx, double& by, double& bz) {
  double mp = view->mp();
  bool found = false;
  for (int ring = 1; ring <= kRings && !found; ++ring) {
    double d = ring * mp;
    for (int k = 0; k < 36; ++k) {
      double px = x + d * kDir.s[k], py = y + d * kDir.c[k];
      double pz = lineZ(px, py);
      bool better = ascending ? (pz > z && (!found || pz > bz)) : (pz < z && (!found || pz < bz));
      if (better) {
        found = true;
        bx = px;
        by = py;
        bz = pz;
      }
    }
  }
  return found;
}

void Tanalysis::getSlopeLine(Txyvalues& line, int32_t limit, bool ascending, double base, double x, double y) {
  line.clear();
  line.push_back(xyrec{x, y});
  if (!(view->mp() > 0)) return;
  double z = lineZ(x, y);
  for (int searches = 0; searches < 1000 && static_cast<int32_t>(line.size()) < limit - 1 && z >= base; ++searches) {
    double bx, by, bz;
    if (!ringSearch(x, y, z, ascending, bx, by, bz)) break;
    x = bx;
    y = by;
    z = bz;
    line.push_back(xyrec{x, y});
  }
}

void Tanalysis::countLine(const Txyvalues& line, Tdepth1& counts) {
  if (line.size() < 2) return;
  Tpoints pts;
  pts.reserve(line.size());
  for (const xyrec& p : line) {
    // a point outside the grid counts as infinitely high and may lie far off: keep it on screen
    double qx = std::clamp((p.x - view->leftx()) / view->mp(), -1e6, 1e6);
    double qy = std::clamp((view->topy() - p.y) / view->mp(), -1e6, 1e6);
    pts.push_back(TPoint{roundEven(qx), roundEven(qy)});
  }
  rgn->polyLine(pts);
  rgn->execute([&](Trgn* g) {
    int32_t c = g->pendingx, r = g->pendingy;
    if (!counts.inView(c, r)) return;
    int32_t n = std::min(counts.getitem(c, r) + 1, 254);
    counts.setitem(c, r, n);
    if (n > maxB) maxB = static_cast<uint8_t>(n);
  });
}

// ---------------------------------------------------------------- lines of force

void Tanalysis::doForceLine(int32_t col, int32_t row, bool ascending) {
  double x, y;
  cellXY(col, row, x, y);
  Txyvalues line;
  getSlopeLine(line, 50, ascending, 0, x, y);
  goingUp = ascending;
  countLine(line, ascending ? *forceDepth1 : *forceDepth1a);
}

void Tanalysis::UpdateForceBm() {
  int32_t w = forceDepth->cols(), h = forceDepth->rows();
  forceDepth->clearZero();
  std::vector<uint8_t> work(static_cast<size_t>(w) * h);
  auto dopass = [&](int radius, int threshold, int value, const Tdepth1& counts) {
    std::fill(work.begin(), work.end(), 0);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        if (counts.getitem(c, r) <= threshold) continue;
        for (int dy = -radius; dy <= radius; ++dy) {
          int32_t yy = r + dy;
          if (yy < 0 || yy >= h) continue;
          int dx = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
          int32_t x0 = std::max(0, c - dx), x1 = std::min(w - 1, c + dx);
          if (x0 <= x1) std::fill(work.begin() + static_cast<size_t>(yy) * w + x0, work.begin() + static_cast<size_t>(yy) * w + x1 + 1, 1);
        }
      }
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c)
        if (work[static_cast<size_t>(r) * w + c]) forceDepth->setitem(c, r, value);
  };
  dopass(9, 1, 2, *forceDepth1a);
  dopass(7, 2, 3, *forceDepth1a);
  dopass(5, 3, 4, *forceDepth1a);
  dopass(3, 4, 5, *forceDepth1a);
  dopass(9, 2, 11, *forceDepth1);
  dopass(7, 3, 12, *forceDepth1);
  dopass(5, 4, 13, *forceDepth1);
  dopass(3, 5, 14, *forceDepth1);
  // a ridge core keeps below 200 so that no crowded ridge reads as a valley
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      int32_t n = forceDepth1->getitem(c, r);
      if (n > 2) forceDepth->setitem(c, r, 100 + std::min(n, 99));
    }
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c) {
      int32_t n = forceDepth1a->getitem(c, r);
      if (n > 2) forceDepth->setitem(c, r, 200 + n);
    }
}

void Tanalysis::DrawForceLines(Tview& v) {
  (void)v;
  int32_t w = bm->width(), h = bm->height();
  if (w <= 0 || h <= 0) return;
  if (forceDepth && (forceDepth->cols() != w || forceDepth->rows() != h)) forceDepth.reset();
  if (!forceDepth) {
    os->setabort(false);
    waitWithAbort("Generating lines of force", 0);
    forceDepth = std::make_unique<Tdepth1>();
    forceDepth1 = std::make_unique<Tdepth1>();
    forceDepth1a = std::make_unique<Tdepth1>();
    for (Tdepth1* d : {forceDepth.get(), forceDepth1.get(), forceDepth1a.get()}) {
      d->setSize(w, h);
      d->clearZero();
    }
    maxB = 0;
    forcestep = 4;
    bool aborted = false;
    for (int32_t r = 0; r < h && !aborted; r += static_cast<int32_t>(forcestep)) {
      wait(rowPercent(r, h, 40));
      for (int32_t c = 0; c < w; c += static_cast<int32_t>(forcestep)) {
        if (os->getabort()) {
          aborted = true;
          break;
        }
        doForceLine(c, r, false);
        doForceLine(c, r, true);
      }
    }
    UpdateForceBm();
    forceDepth1.reset();
    forceDepth1a.reset();
  }
  double p = forceOpacity / 100.0;
  if (!(p > 0)) return;
  static const double halo[4] = {3, 8, 15, 25};
  const Tbgr green{0, 255, 0}, red{0, 0, 255}, darkGreen{0, 128, 0};
  for (int32_t r = 0; r < h; ++r) {
    if (os->getabort()) break;
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < w; ++c, px += 3) {
      int32_t val = forceDepth->getitem(c, r);
      if (val <= 0) continue;
      Tbgr col{px[0], px[1], px[2]};
      if (val >= 2 && val <= 5) dofade(col, green, p * halo[val - 2]);
      else if (val >= 11 && val <= 14) dofade(col, red, p * halo[val - 11]);
      else if (val >= 100 && val < 200) dofade(col, red, std::min((val - 99) * 5, 100) * p);
      else if (val >= 200) dofade(col, darkGreen, std::min((val - 199) * 5, 100) * p);
      else continue;
      px[0] = col.blue;
      px[1] = col.green;
      px[2] = col.red;
    }
  }
}

// ---------------------------------------------------------------- catchment

void Tanalysis::doCatchLine2(int32_t col, int32_t row) {
  const double J = catchPx;
  int32_t c = roundEven(programRandom() * J + col - J / 2);
  int32_t r = roundEven(programRandom() * J + row - J / 2);
  if (c < 0 || r < 0 || c >= cols() || r >= rows()) return;
  if (!(depth->getitemi(c, r) / 1000.0 > 0)) return;
  double x, y;
  cellXY(c, r, x, y);
  double z = lineZ(x, y);
  Txyvalues line{xyrec{x, y}};
  for (int searches = 0; searches < 1001; ++searches) {
    double bx, by, bz;
    if (!ringSearch(x, y, z, false, bx, by, bz)) break;
    x = bx;
    y = by;
    z = bz;
    line.push_back(xyrec{x, y});
  }
  if (line.size() < 2) return;
  auto cl = std::make_unique<Tcatchline>();
  lineman->resample(line, catchPx * view->mp() / 3);
  cl->xy = std::move(line);
  cl->left = cl->right = cl->xy[0].x;
  cl->bottom = cl->top = cl->xy[0].y;
  for (const xyrec& p : cl->xy) {
    cl->left = std::min(cl->left, p.x);
    cl->right = std::max(cl->right, p.x);
    cl->bottom = std::min(cl->bottom, p.y);
    cl->top = std::max(cl->top, p.y);
  }
  catchLines.push_back(std::move(cl));
}

void Tanalysis::doCatchMent() {
  if (!catchLines.empty()) return;
  maxB = 0;
  os->setabort(false);
  waitWithAbort("determining catchment", 0);
  catchLines.clear();
  catchXY.clear();
  int32_t w = bm->width(), h = bm->height();
  // a spacing below one pixel (as a stored project may hold) would never advance
  int32_t step = std::max<int32_t>(1, catchPx);
  bool aborted = false;
  for (int32_t r = 0; r < h && !aborted; r += step) {
    wait(rowPercent(r, h, 100));
    for (int32_t c = 0; c < w; c += step) {
      if (os->getabort()) {
        aborted = true;
        break;
      }
      doCatchLine2(c, r);
    }
  }
  waitHide();
  waitFree();
}

void Tanalysis::applyCatchment() {
  if (catchLines.empty()) return;
  if (!catchDepth) catchDepth = std::make_unique<Tdepth1>();
  catchDepth->setSize(bm->width(), bm->height());
  catchDepth->clearZero();
  maxB = 0;
  for (const auto& line : catchLines) countLine(line->xy, *catchDepth);
}

void Tanalysis::DrawCatchment(Tview& v) {
  (void)v;
  if (catchMode != 1 || bm->width() <= 0 || bm->height() <= 0) return;
  if (catchPx < 1) catchPx = 1;
  if (catchLines.empty()) {
    doCatchMent();
    applyCatchment();
    if (maxB > 5) maxB = 5;
  }
  if (!catchDepth || catchDepth->cols() != bm->width() || catchDepth->rows() != bm->height() || maxB == 0) return;
  for (int32_t r = 0; r < bm->height(); ++r) {
    uint8_t* px = bm->rowPt(r);
    for (int32_t c = 0; c < bm->width(); ++c, px += 3) {
      int32_t a = catchDepth->getitem(c, r);
      if (a <= 0) continue;
      double d = static_cast<double>(std::min<int32_t>(a, maxB)) / maxB * catchOpacity / 100;
      px[0] = static_cast<uint8_t>(std::clamp(roundEven(px[0] + (255 - px[0]) * d), 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(roundEven(px[1] * (1 - d)), 0, 255));
      px[2] = static_cast<uint8_t>(std::clamp(roundEven(px[2] * (1 - d)), 0, 255));
    }
  }
}

bool Tanalysis::hitCatchment(double x, double y, double snap) {
  catchXY.clear();
  bool any = false;
  for (const auto& line : catchLines) {
    line->selected = x >= line->left - snap && x <= line->right + snap && y >= line->bottom - snap &&
                     y <= line->top + snap && lineman->DistanceLessThan(x, y, line->xy, snap);
    if (!line->selected) continue;
    if (!any) catchExtent = boxrec{line->left, line->top, line->right, line->bottom};
    else {
      catchExtent.left = std::min(catchExtent.left, line->left);
      catchExtent.bottom = std::min(catchExtent.bottom, line->bottom);
      catchExtent.right = std::max(catchExtent.right, line->right);
      catchExtent.top = std::max(catchExtent.top, line->top);
    }
    any = true;
  }
  catchActive = any;
  catchx = x;
  catchy = y;
  double h = getZ(x, y);
  if (!catchActive) return false;
  int32_t x1, y1, x2, y2;
  view->screenXY(catchExtent.left, catchExtent.top, x1, y1);
  view->screenXY(catchExtent.right, catchExtent.bottom, x2, y2);
  int32_t grow = 2 * catchPx;
  catchBox = TRect{std::min(x1, x2) - grow, std::min(y1, y2) - grow, std::max(x1, x2) + grow, std::max(y1, y2) + grow};
  if (!catchBm) catchBm = std::make_unique<TbitmapMono>();
  catchBm->setSize(bm->width(), bm->height());
  catchBm->fillBlack();
  catchBm->whiteBrush();
  TCanvas& dc = catchBm->dc();
  for (const auto& line : catchLines) {
    if (!line->selected) continue;
    Txyvalues part;
    for (const xyrec& p : line->xy) {
      if (getZ(p.x, p.y) < h) break;
      part.push_back(p);
    }
    if (part.size() < 2) continue;
    catchXY.push_back(part);
    Tpoints pts;
    for (const xyrec& p : part) {
      int32_t xi, yi;
      view->screenXY(p.x, p.y, xi, yi);
      pts.push_back(TPoint{xi, yi});
    }
    int32_t n = std::min<int32_t>(10, static_cast<int32_t>(pts.size()) - 3);
    if (n <= 1) continue;
    catchBm->solidPen(2 * catchPx, clWhite);
    dc.polyline(pts.data() + n, static_cast<int>(pts.size()) - n);
    catchBm->whitePen();
    // the line's start widens from half to double its width
    Tpoints head(pts.begin(), pts.begin() + n + 1);
    std::vector<TPoint> walked;
    rgn->polyLine(head);
    rgn->execute([&](Trgn* g) { walked.push_back(TPoint{g->pendingx, g->pendingy}); });
    for (size_t k = 0; k < walked.size(); ++k) {
      double u = walked.size() > 1 ? static_cast<double>(k) / (walked.size() - 1) : 0;
      int rad = std::max(1, roundEven((u * 3 + 1) * catchPx / 2));
      dc.ellipse(walked[k].x - rad, walked[k].y - rad, walked[k].x + rad + 1, walked[k].y + rad + 1);
    }
  }
  return catchActive;
}

void Tanalysis::DrawCatchmentHit(Tview& v) {
  if (!catchActive || !catchBm || !v.canvas) return;
  if (catchBm->width() != bm->width() || catchBm->height() != bm->height()) return;
  if (!livebm) livebm = std::make_unique<Tbm24>();
  copyImageInto(*livebm);
  const Tbgr red{0, 0, 255};
  int32_t r0 = std::max(0, catchBox.top), r1 = std::min(bm->height() - 1, catchBox.bottom);
  int32_t c0 = std::max(0, catchBox.left), c1 = std::min(bm->width() - 1, catchBox.right);
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c)
      if (catchBm->isWhite(c, r)) livebm->setPixel(c, r, red, 40);
  v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, livebm->width(), livebm->height()}, true);
}
