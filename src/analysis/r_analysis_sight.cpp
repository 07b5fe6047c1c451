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
#include <functional>
#include <string>
#include <vector>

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
//
// A line of sight is tested against the grid's surface, linear between the nodes along every
// grid line: it is sampled where it crosses the lines of its major axis (column lines for a
// line running more east-west than north-south, row lines otherwise), strictly between the
// eye and the target; a sample outside the grid never blocks.
//
// From an eye inside the grid the pass does not march every cell's line (cost cells ×
// distance): it marches rays from the eye at even angles, about a cell apart at the farthest
// cell, keeping along each the steepest ground seen so far, and judges a cell by the horizons
// of the two rays beside it. A cell whose target lies within a safety margin of those
// horizons, where the rays cannot tell, is marched on its own line as before.

namespace {

// the steepest rise from the eye, metres a cell, over an empty stretch
constexpr float kNoHorizon = -1e30f;

// the grid's heights (millimetres, row 0 northernmost) in metres by column and row
struct SightGrid {
  const int32_t* mm = nullptr;
  int32_t w = 0, h = 0;
  SightGrid(Tdepth4& depth) : mm(reinterpret_cast<const int32_t*>(depth.data())), w(depth.cols()), h(depth.rows()) {}
  float at(int32_t c, int32_t r) const { return static_cast<float>(mm[static_cast<size_t>(r) * w + c]) * 0.001f; }
  // the height where column line c is crossed at row position y, or row line r at column x
  float onColumn(int32_t c, double y) const {
    int32_t r = std::min(static_cast<int32_t>(y), h - 2);
    float f = static_cast<float>(y - r);
    return at(c, r) + (at(c, r + 1) - at(c, r)) * f;
  }
  float onRow(int32_t r, double x) const {
    int32_t c = std::min(static_cast<int32_t>(x), w - 2);
    float f = static_cast<float>(x - c);
    return at(c, r) + (at(c + 1, r) - at(c, r)) * f;
  }
};

// the steepest rise (ground − eye) / distance over the samples of the line from the eye at
// (ex, ey) towards (tx, ty), strictly between them; kNoHorizon when none lies in the grid
double marchHorizon(const SightGrid& g, double ex, double ey, double eyeZ, double tx, double ty) {
  double dx = tx - ex, dy = ty - ey;
  double len = std::hypot(dx, dy);
  double best = kNoHorizon;
  if (!(len > 0)) return best;
  if (std::fabs(dx) >= std::fabs(dy)) {
    int32_t step = dx > 0 ? 1 : -1;
    double slope = dy / dx, scale = len / std::fabs(dx);
    // column lines strictly between the eye's column position and the target's
    int32_t c = dx > 0 ? static_cast<int32_t>(std::floor(ex)) + 1 : static_cast<int32_t>(std::ceil(ex)) - 1;
    for (; dx > 0 ? c < tx : c > tx; c += step) {
      if (c < 0 || c >= g.w) continue;
      double y = ey + (c - ex) * slope;
      if (!(y >= 0 && y <= g.h - 1)) continue;
      double d = std::fabs(c - ex) * scale;
      best = std::max(best, (g.onColumn(c, y) - eyeZ) / d);
    }
  } else {
    int32_t step = dy > 0 ? 1 : -1;
    double slope = dx / dy, scale = len / std::fabs(dy);
    int32_t r = dy > 0 ? static_cast<int32_t>(std::floor(ey)) + 1 : static_cast<int32_t>(std::ceil(ey)) - 1;
    for (; dy > 0 ? r < ty : r > ty; r += step) {
      if (r < 0 || r >= g.h) continue;
      double x = ex + (r - ey) * slope;
      if (!(x >= 0 && x <= g.w - 1)) continue;
      double d = std::fabs(r - ey) * scale;
      best = std::max(best, (g.onRow(r, x) - eyeZ) / d);
    }
  }
  return best;
}

// whether a target at (c, r), z metres high, sees an eye at (ex, ey), eyeZ high
bool marchSight(const SightGrid& g, int32_t c, int32_t r, double z, double ex, double ey, double eyeZ) {
  double d = std::hypot(c - ex, r - ey);
  if (d == 0) return true;
  return (z - eyeZ) / d >= marchHorizon(g, ex, ey, eyeZ, c, r);
}

// The horizon of every cell seen from an eye: the steepest rise (ground − eye) / distance
// over the samples of the cell's line, strictly between the eye and the cell. A cell's line
// crosses the grid line one step nearer the eye between two nodes: its horizon there is the
// ground at the crossing (exact: linear between the nodes) or the horizon beyond it, which is
// taken as the two nodes' horizons interpolated. Rows are worked out from the eye's row
// outwards, each from the eye's column outwards, so both nodes are always done before.
struct Horizons {
  const SightGrid& g;
  double ex, ey, eyeZ;
  std::vector<float> h;   // per cell, row by row
  Horizons(const SightGrid& grid, double x, double y, double z) : g(grid), ex(x), ey(y), eyeZ(z) {}

  float at(int32_t c, int32_t r) const { return h[static_cast<size_t>(r) * g.w + c]; }

  // the crossing of cell (c, r)'s line with the grid line one step nearer the eye: the ground's
  // rise there and the horizons of its two nodes; false when the line crosses none
  bool crossing(int32_t c, int32_t r, double& ground, float& h1, float& h2, float& f) const {
    double dx = c - ex, dy = r - ey, ax = std::fabs(dx), ay = std::fabs(dy);
    if (ax >= ay) {
      if (ax <= 1) return false;
      int32_t cc = dx > 0 ? c - 1 : c + 1;
      double t = (ax - 1) / ax;   // the crossing's share of the way from the eye
      double y = ey + dy * t;
      if (!(y >= 0 && y <= g.h - 1)) return false;
      int32_t r0 = std::min(static_cast<int32_t>(y), g.h - 2);
      f = static_cast<float>(y - r0);
      double z = g.at(cc, r0) + (g.at(cc, r0 + 1) - g.at(cc, r0)) * f;
      ground = (z - eyeZ) / (std::sqrt(dx * dx + dy * dy) * t);
      h1 = at(cc, r0);
      h2 = at(cc, r0 + 1);
    } else {
      if (ay <= 1) return false;
      int32_t rr = dy > 0 ? r - 1 : r + 1;
      double t = (ay - 1) / ay;
      double x = ex + dx * t;
      if (!(x >= 0 && x <= g.w - 1)) return false;
      int32_t c0 = std::min(static_cast<int32_t>(x), g.w - 2);
      f = static_cast<float>(x - c0);
      double z = g.at(c0, rr) + (g.at(c0 + 1, rr) - g.at(c0, rr)) * f;
      ground = (z - eyeZ) / (std::sqrt(dx * dx + dy * dy) * t);
      h1 = at(c0, rr);
      h2 = at(c0 + 1, rr);
    }
    return true;
  }

  void cell(int32_t c, int32_t r) {
    double ground;
    float h1, h2, f;
    float v = kNoHorizon;
    if (crossing(c, r, ground, h1, h2, f)) v = static_cast<float>(std::max<double>(ground, h1 + (h2 - h1) * f));
    h[static_cast<size_t>(r) * g.w + c] = v;
  }
  // a row from the eye's column outwards, or two rows side by side
  void rows(int32_t r1, int32_t r2) {
    int32_t right = std::max<int32_t>(0, static_cast<int32_t>(std::ceil(ex)));
    for (int32_t c = right; c < g.w; ++c)
      for (int32_t r = r1; r <= r2; ++r) cell(c, r);
    for (int32_t c = std::min(right - 1, g.w - 1); c >= 0; --c)
      for (int32_t r = r1; r <= r2; ++r) cell(c, r);
  }
  // false when cancelled; the eye lies within the grid's nodes
  bool build() {
    h.assign(static_cast<size_t>(g.w) * g.h, kNoHorizon);
    // the rows less than a row from the eye depend on each other: they go column by column
    int32_t top = static_cast<int32_t>(std::floor(ey)), bottom = static_cast<int32_t>(std::ceil(ey));
    rows(top, std::min(bottom, g.h - 1));
    // Esc is polled every 32,768 cells or so, however wide the grid
    const int32_t poll = std::max<int32_t>(1, 32768 / std::max<int32_t>(1, g.w));
    for (int32_t r = bottom + 1; r < g.h; ++r) {
      if ((r - bottom) % poll == 0 && os->getabort()) return false;
      rows(r, r);
    }
    for (int32_t r = top - 1; r >= 0; --r) {
      if ((top - r) % poll == 0 && os->getabort()) return false;
      rows(r, r);
    }
    return true;
  }
};

// Lines of sight from one eye to every cell, target heights above the ground: seen[i] for
// cell i (row by row). Rows are judged from the top; false when cancelled, with the rows done
// so far judged. onRow is told each row before it is judged.
bool sweepSight(const SightGrid& g, double ex, double ey, double eyeZ, float target, std::vector<uint8_t>& seen,
                const std::function<bool(int32_t row)>& onRow) {
  seen.assign(static_cast<size_t>(g.w) * g.h, 0);
  bool onNodes = ex >= 0 && ey >= 0 && ex <= g.w - 1 && ey <= g.h - 1;
  if (!onNodes) {
    // an eye beyond the grid's last nodes: each cell's own line
    for (int32_t r = 0; r < g.h; ++r) {
      if (!onRow(r)) return false;
      for (int32_t c = 0; c < g.w; ++c)
        seen[static_cast<size_t>(r) * g.w + c] = marchSight(g, c, r, g.at(c, r) + target, ex, ey, eyeZ);
    }
    return true;
  }
  Horizons hz(g, ex, ey, eyeZ);
  if (!hz.build()) return false;
  // A cell whose rise to the target lies within this many metres (at its distance) of the
  // band its two nodes' horizons span is marched on its own line.
  constexpr double margin = 0.25;
  for (int32_t r = 0; r < g.h; ++r) {
    if (!onRow(r)) return false;
    for (int32_t c = 0; c < g.w; ++c) {
      double dx = c - ex, dy = r - ey;
      double d = std::sqrt(dx * dx + dy * dy);
      size_t i = static_cast<size_t>(r) * g.w + c;
      double z = g.at(c, r) + target;
      double ground;
      float h1, h2, f;
      if (!hz.crossing(c, r, ground, h1, h2, f)) {
        seen[i] = marchSight(g, c, r, z, ex, ey, eyeZ);
        continue;
      }
      double rise = (z - eyeZ) / d, tol = margin / d;
      double lo = std::max<double>(ground, std::min(h1, h2)), hi = std::max<double>(ground, std::max(h1, h2));
      if (rise > hi + tol) seen[i] = 1;
      else if (rise < lo - tol) seen[i] = 0;
      else seen[i] = marchSight(g, c, r, z, ex, ey, eyeZ);
    }
  }
  return true;
}

}  // namespace

bool Tanalysis::inSight(int32_t col, int32_t row) {
  towerCnt = 0;
  SightGrid g(*depth);
  if (g.w < 2 || g.h < 2) return false;
  double z = depth->getitemi(col, row) / 1000.0 + (viewshedH > 0.5 ? viewshedH : 0.5);
  if (towers.empty()) {
    if (!marchSight(g, col, row, z, col0, row0, obz)) return false;
    towerCnt = 1;
    return true;
  }
  for (const towerRec& t : towers)
    if (marchSight(g, col, row, z, t.xi, t.yi, t.z + t.h)) ++towerCnt;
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
    // Bad input gets a message and no pass: a grid too small to hold a line, or a viewpoint
    // off the grid or where the terrain has no height.
    std::string refusal;
    if (w < 2 || h < 2) refusal = "Lines of sight need an analysis area at least two cells wide and high.";
    else if (towers.empty()) {
      double tz = 0;
      // the area reaches a cell beyond its last column and row of nodes
      bool onGrid = col0 >= 0 && row0 >= 0 && col0 <= w && row0 <= h;
      if (!onGrid || !std::isfinite(obz)) refusal = "The viewpoint lies outside the analysis area.";
      else if (GBter && !GBter->ts.empty() && !GBter->ViewZ(shedx, shedy, tz))
        refusal = "The viewpoint lies outside the terrain.";
    }
    if (!refusal.empty()) {
      yo(refusal);
      setproc("");
      return;
    }
    waitWithAbort("determining lines of sight", 0);
    SightGrid grid(*depth);
    const float target = static_cast<float>(viewshedH > 0.5 ? viewshedH : 0.5);
    auto onRow = [&](int32_t r) {
      if (os->getabort()) return false;
      setpercent(static_cast<int32_t>(rowPercent(r, h)));
      wait(rowPercent(r, h));
      return true;
    };
    std::vector<uint8_t> seen;
    if (towers.empty()) {
      // the viewpoint's own cell sees it
      sweepSight(grid, col0, row0, obz, target, seen, onRow);
      for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
          if (seen[static_cast<size_t>(r) * w + c]) {
            shedDepth->setitem(c, r, 1);
            maxTowerCnt = 1;
          }
    } else {
      // each source in turn adds one to the cells that see it
      std::vector<uint8_t> counts(static_cast<size_t>(w) * h, 0);
      bool aborted = false;
      for (size_t k = 0; k < towers.size() && !aborted; ++k) {
        towerRec& t = towers[k];
        double e = t.z + t.h;
        auto rowOfAll = [&](int32_t r) {
          if (os->getabort()) return false;
          double p = (k + static_cast<double>(r) / h) * 100 / towers.size();
          setpercent(static_cast<int32_t>(p));
          wait(p);
          return true;
        };
        if (t.xi >= 0 && t.yi >= 0 && t.xi < w && t.yi < h) {
          aborted = !sweepSight(grid, t.xi, t.yi, e, target, seen, rowOfAll);
        } else {
          // a source off the grid: each cell's own line, samples off the grid never blocking
          seen.assign(static_cast<size_t>(w) * h, 0);
          for (int32_t r = 0; r < h && !aborted; ++r) {
            if (!rowOfAll(r)) aborted = true;
            else
              for (int32_t c = 0; c < w; ++c)
                seen[static_cast<size_t>(r) * w + c] = marchSight(grid, c, r, grid.at(c, r) + target, t.xi, t.yi, e);
          }
        }
        if (aborted) break;
        for (size_t i = 0; i < counts.size(); ++i)
          if (seen[i]) {
            ++counts[i];
            t.percent += 1;
            t.inSight = true;
          }
      }
      if (!aborted)
        for (int32_t r = 0; r < h; ++r)
          for (int32_t c = 0; c < w; ++c) {
            int32_t n = counts[static_cast<size_t>(r) * w + c];
            if (n > 0) shedDepth->setitem(c, r, std::min(n, 255));
            maxTowerCnt = std::max(maxTowerCnt, n);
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
