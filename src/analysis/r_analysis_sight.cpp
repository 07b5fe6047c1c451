// Lines of sight from the viewpoint or the wind turbines, and hard shadows of the sun: each a
// first pass that computes a grid during the rebuild and a second that paints it live.
#include "analysis/r_analysis.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_wait.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

namespace {

void blendPixel(uint8_t* p, Tbgr t, double percent) {
  Tbgr c{p[0], p[1], p[2]};
  if (percent > 0) FadeColour(c, t, std::min(percent, 100.0), c);
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
}

// the percentage of a pass, for the wait window and the progress range
double rowPercent(int32_t row, int32_t rows) { return rows > 0 ? row * 100.0 / rows : 100; }

}  // namespace

// ---------------------------------------------------------------- lines of sight

bool Tanalysis::site(int32_t c, int32_t r, double z, double sx, double sy, double e) {
  double b = std::hypot(sx - c, sy - r);
  if (b == 0) return true;
  int32_t w = cols(), h = rows();
  for (double s = 0; s < b; s += 1) {
    double t = s / b;
    int32_t sc = roundEven(c + (sx - c) * t), sr = roundEven(r + (sy - r) * t);
    if (sc < 0 || sr < 0 || sc >= w || sr >= h) continue;
    if (z + t * (e - z) < depth->getitemi(sc, sr) / 1000.0) return false;
  }
  ++towerCnt;
  return true;
}

bool Tanalysis::inSight(int32_t col, int32_t row) {
  towerCnt = 0;
  double z = depth->getitemi(col, row) / 1000.0 + (viewshedH > 0.5 ? viewshedH : 0.5);
  if (towers.empty()) return site(col, row, z, col0, row0, obz);
  for (towerRec& t : towers) {
    int32_t before = towerCnt;
    site(col, row, z, t.xi, t.yi, t.z + t.h);
    if (towerCnt > before) {
      t.inSight = true;
      t.percent += 1;
    }
  }
  return towerCnt > 0;
}

void Tanalysis::drawMarker(int32_t x, int32_t y) {
  TCanvas& cv = livebm->cv();
  cv.pen.color = clRed;
  cv.pen.width = 2;
  cv.pen.style = TPenStyle::psSolid;
  cv.brush.style = TBrushStyle::bsClear;
  cv.ellipse(x - 12, y - 12, x + 13, y + 13);
  cv.pen.color = clBlack;
  cv.pen.width = 1;
  cv.brush.style = TBrushStyle::bsSolid;
  cv.brush.color = clRed;
  cv.ellipse(x - 5, y - 5, x + 6, y + 6);
}

void Tanalysis::DrawViewShed(Tview& v, int pass) {
  int32_t w = cols(), h = rows();
  if (pass == 1) {
    setproc("DrawViewShed");
    os->setabort(false);
    if (!shedDepth) shedDepth = std::make_unique<Tdepth1>();
    shedDepth->setSize(w, h);
    shedDepth->clearZero();
    maxTowerCnt = towerCnt = 0;
    view->screenXYd(shedx, shedy, col0, row0);
    obz = getZ(shedx, shedy) + obH;
    waitWithAbort("determining lines of sight", 0);
    towers.clear();
    if (useWindFarm && fwg && fwg->getcount() > 0) {
      for (int i = 0; i < fwg->getcount(); ++i) {
        Tgob* g = fwg->getItem(i);
        if (!g || g->xy.empty() || g->xy[0].empty()) continue;
        towerRec t;
        t.x = g->xy[0][0].x;
        t.y = g->xy[0][0].y;
        t.h = g->z;
        towers.push_back(t);
      }
      for (towerRec& t : towers) {
        t.z = getZ(t.x, t.y);
        view->screenXY(t.x, t.y, t.xi, t.yi);
        t.inSight = false;
        t.percent = 0;
      }
    }
    for (int32_t r = 0; r < h; ++r) {
      if (os->getabort()) break;
      setpercent(static_cast<int32_t>(rowPercent(r, h)));
      wait(rowPercent(r, h));
      for (int32_t c = 0; c < w; ++c) {
        if (inSight(c, r)) shedDepth->setitem(c, r, towerCnt);
        maxTowerCnt = std::max(maxTowerCnt, towerCnt);
      }
    }
    double cells = static_cast<double>(w) * h;
    for (towerRec& t : towers) t.percent = cells > 0 ? t.percent * 100 / cells : 0;
    waitHide();
    waitFree();
    setproc("");
  } else if (pass == 2) {
    if (!shedDepth || shedDepth->cols() != w || shedDepth->rows() != h || w <= 0 || !gridMatchesImage()) return;
    waitWithAbort("drawing lines of sight", 0);
    if (!livebm) livebm = std::make_unique<Tbm24>();
    copyImageInto(*livebm);
    bool aborted = false;
    for (int32_t r = 0; r < h && !aborted; ++r) {
      if (os->getabort()) {
        aborted = true;
        break;
      }
      uint8_t* p = livebm->rowPt(r);
      for (int32_t c = 0; c < w; ++c, p += 3) {
        int32_t s = shedDepth->getitem(c, r);
        if (s == 0) {
          blendPixel(p, blackBgr, viewshedOpacity);
        } else if (s > 0 && !towers.empty() && maxTowerCnt > 0) {
          double d = s * 100.0 / maxTowerCnt;
          Tbgr t;
          if (d < 50) FadeColour(Tbgr{0, 255, 0}, Tbgr{0, 255, 255}, 2 * d, t);
          else FadeColour(Tbgr{0, 0, 255}, Tbgr{0, 255, 255}, (100 - d) * 2, t);
          blendPixel(p, t, viewshedOpacity);
        }
      }
    }
    if (!aborted) {
      if (towers.empty()) drawMarker(roundEven(col0), roundEven(row0));
      else
        for (const towerRec& t : towers) drawMarker(t.xi, t.yi);
    }
    if (v.canvas) v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, w, h}, false);
    waitHide();
    waitFree();
  }
}

bool Tanalysis::saveViewShedMask(const std::string& filename) {
  if (!shedDepth || shedDepth->cols() <= 0 || shedDepth->rows() <= 0) return false;
  int oldCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  TbitmapMono m;
  m.setSize(shedDepth->cols(), shedDepth->rows());
  for (int32_t r = 0; r < shedDepth->rows(); ++r)
    for (int32_t c = 0; c < shedDepth->cols(); ++c)
      if (shedDepth->getitem(c, r) > 0) m.setPixel(c, r, true);
  bool ok;
  if (imageFileType(filename) == 3) {
    m.savetofile(filename);
    ok = Tos::FileExists(filename);
  } else {
    ok = BMsave(m, filename);
  }
  if (ok) ok = MakeWorldFile(filename, m.width(), m.height(), view->leftx(), view->bottomy(), view->mp());
  Application.setScreenCursor(oldCursor);
  return ok;
}

// ---------------------------------------------------------------- hard shadow

namespace {
// The box of every dataset of the terrain model: beyond it the model answers 0 m, which a
// ray that starts on the ground and climbs can never pass under.
bool terrainBox(double& x1, double& y1, double& x2, double& y2) {
  if (!GBter || GBter->ts.empty()) return false;
  bool first = true;
  for (const auto& s : GBter->ts) {
    if (!s) continue;
    if (first || s->x1 < x1) x1 = s->x1;
    if (first || s->y1 < y1) y1 = s->y1;
    if (first || s->x2 > x2) x2 = s->x2;
    if (first || s->y2 > y2) y2 = s->y2;
    first = false;
  }
  return !first;
}
}  // namespace

bool Tanalysis::inShadow(int32_t col, int32_t row) {
  if (!GBter || !(sunZ > 0)) return !(sunZ > 0);
  double x0, y0;
  cellXY(col, row, x0, y0);
  double z0 = depth->getitemi(col, row) / 1000.0;
  double mp = view->mp();
  double d = mp, e = mp;
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  bool bounded = terrainBox(bx1, by1, bx2, by2);
  for (int k = 0;; ++k) {
    double x = x0 + sunX * d, y = y0 + sunY * d, h = z0 + sunZ * d;
    if (h > maxz + 200) return false;
    // a ray outside the terrain and moving away from it meets nothing more
    if (bounded && ((x < bx1 && sunX <= 0) || (x > bx2 && sunX >= 0) || (y < by1 && sunY <= 0) ||
                    (y > by2 && sunY >= 0)))
      return false;
    // the height alone: the march needs no slope, and the same surface answers it
    double t = 0;
    if (GBter->draft) t = GBter->getZ(x, y);
    else if (!GBter->ViewZ(x, y, t)) t = 0;
    if (h < t) return true;
    d += e;
    if (k == 5 || k == 10 || k == 20) e *= 2;
  }
}

void Tanalysis::DrawHardSun(Tview& v, int pass) {
  int32_t w = cols(), h = rows();
  if (pass == 1) {
    setproc("DrawHardSun");
    os->setabort(false);
    waitWithAbort("processing sun shadow", 0);
    if (!sunBm) sunBm = std::make_unique<TbitmapMono>();
    sunBm->setSize(w, h);
    if (w > 0 && h > 0) sunBm->fillBlack();
    computeSunVector();
    bool below = !(sunElevation > 0);
    for (int32_t r = 0; r < h; ++r) {
      if (os->getabort()) break;
      setpercent(static_cast<int32_t>(rowPercent(r, h)));
      wait(rowPercent(r, h));
      for (int32_t c = 0; c < w; ++c)
        if (below || inShadow(c, r)) sunBm->setPixel(c, r, true);
    }
    waitHide();
    waitFree();
    setproc("");
  } else if (pass == 2) {
    if (os->getabort() || !sunBm || sunBm->width() != w || sunBm->height() != h || w <= 0 || !gridMatchesImage())
      return;
    setproc("DrawHardSun");
    if (!livebm) livebm = std::make_unique<Tbm24>();
    copyImageInto(*livebm);
    if (hardPercent > 0) {
      double f = 1 - std::min(hardPercent, 100) / 100.0;
      for (int32_t r = 0; r < h; ++r) {
        uint8_t* p = livebm->rowPt(r);
        for (int32_t c = 0; c < w; ++c, p += 3)
          if (sunBm->isWhite(c, r))
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(roundEven(p[k] * f));
      }
    }
    if (v.canvas) v.canvas->stretchDraw(extentRect(v), livebm->dib(), TRect{0, 0, w, h}, false);
    setproc("");
  }
}
