// Lines of force on parallel ridges, and the catchment of a Y of valleys against a D8
// catchment computed here on the same cells.
#include "analysis_fixture.h"
#include "analysis/r_analysis_force.h"
#include "geometry/r_Geom.h"
#include "sample_terrain.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_rgnBase.h"
#include "topology/r_Geom_step.h"
#include "platform/p_window.h"
#include "services/r_base_lent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <vector>

using AnalysisForce = AnalysisTest;

namespace {

constexpr double X0 = 400000, Y0 = 300000;
constexpr double kLambda = 200;   // metres between ridges

// parallel ridges running north-south with a slight tilt down to the south
// (a tilt much slighter than this makes the lines of one seed row run exactly east or west, one
// over another, so that the seed rows themselves count as cores)
double ridges(double x, double y) {
  return 150 + 20 * std::sin(2 * M_PI * (x - X0) / kLambda) + 0.1 * (y - Y0);
}

// distance in metres from x to the nearest x0 + kλ
double offLattice(double x, double x0) { return std::fabs(std::remainder(x - x0, kLambda)); }

Tbgr pixel(Tanalysis& a, int c, int r) {
  Tbgr p;
  a.bm->getPixel(c, r, p);
  return p;
}

}  // namespace

TEST_F(AnalysisForce, RidgeAndValleyCoresLieOnTheSineCrestsAndTroughs) {
  // the terrain reaches beyond the grid on every side, so that no edge cell reads 0
  makeTerrain(181, 141, X0 - 50, Y0 - 50, 5, ridges);
  // 8 ridges across, 5 m a cell
  analyse(X0 + 400, Y0 + 300, 160, 120, 5);
  anl->forceMode = 1;
  anl->altMode = 0;
  anl->slopemode = 0;
  anl->DrawBaseMap();
  ASSERT_TRUE(anl->forceDepth);
  EXPECT_EQ(anl->forcestep, 4u);
  EXPECT_FALSE(anl->forceDepth1);
  int ridgeCores = 0, valleyCores = 0, ridgeOff = 0, valleyOff = 0;
  double mp = 5;
  // a frame of ten cells is left out: ascending lines step out of the grid there, and
  // descending ones that reach the edge gather along it
  for (int r = 10; r < 110; ++r)
    for (int c = 10; c < 150; ++c) {
      int v = anl->forceDepth->getitem(c, r);
      double x, y;
      anl->cellXY(c, r, x, y);
      if (v >= 100 && v < 200) {
        ++ridgeCores;
        if (offLattice(x, X0 + kLambda / 4) > 2 * mp) ++ridgeOff;
      } else if (v >= 200) {
        ++valleyCores;
        if (offLattice(x, X0 + 3 * kLambda / 4) > 2 * mp) ++valleyOff;
      }
    }
  std::printf("lines of force: ridge cores %d (%d off), valley cores %d (%d off)\n", ridgeCores, ridgeOff, valleyCores,
              valleyOff);
  EXPECT_GT(ridgeCores, 200);
  EXPECT_GT(valleyCores, 200);
  EXPECT_EQ(ridgeOff, 0);
  EXPECT_EQ(valleyOff, 0);
  // ridges are tinted red, valleys green
  int c = static_cast<int>((kLambda / 4 + 2 * kLambda) / mp), cv = static_cast<int>((3 * kLambda / 4 + 2 * kLambda) / mp);
  Tbgr ridge = pixel(*anl, c, 60), valley = pixel(*anl, cv, 60);
  EXPECT_GT(ridge.red, ridge.green);
  EXPECT_GT(valley.green, valley.red);

  // kept while the grid stands: a second rebuild reuses it; a new grid drops it
  const Tdepth1* kept = anl->forceDepth.get();
  anl->DrawBaseMap();
  EXPECT_EQ(anl->forceDepth.get(), kept);
  analyse(X0 + 400, Y0 + 300, 160, 120, 5);
  EXPECT_FALSE(anl->forceDepth);
}

TEST_F(AnalysisForce, TintFollowsTheValueTable) {
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 42; });
  analyse(X0 + 200, Y0 + 200, 40, 40, 10);
  anl->forceMode = 1;
  anl->altMode = 0;
  anl->slopemode = 0;
  anl->DrawBaseMap();
  ASSERT_TRUE(anl->forceDepth);
  anl->forceDepth->clearZero();
  // hand-set values: a valley core of 3 lines, a saturated one, the innermost ridge halo
  anl->forceDepth->setitem(5, 5, 203);
  anl->forceDepth->setitem(6, 5, 230);
  anl->forceDepth->setitem(7, 5, 14);
  anl->forceDepth->setitem(8, 5, 120);
  anl->forceOpacity = 50;
  anl->DrawBaseMap();
  auto px = [&](int c) { return pixel(*anl, c, 5); };
  // white towards dark green by 20 × 0.5 percent
  EXPECT_EQ(px(5).red, 230);
  EXPECT_EQ(px(5).green, 242);
  EXPECT_EQ(px(5).blue, 230);
  // 100 × 0.5 percent
  EXPECT_EQ(px(6).red, 128);
  EXPECT_EQ(px(6).green, 192);
  // towards red by 25 × 0.5 percent
  EXPECT_EQ(px(7).red, 255);
  EXPECT_EQ(px(7).green, 223);
  // a ridge core of 21 lines: fully red at half strength
  EXPECT_EQ(px(8).green, 128);
  EXPECT_EQ(px(8).red, 255);

  anl->forceOpacity = 0;
  anl->DrawBaseMap();
  for (int c = 5; c <= 8; ++c) EXPECT_EQ(px(c).green, 255);

  // a grid of another size, as a project stored for another image holds, is made afresh
  anl->forceDepth->setSize(3, 2);
  anl->forceDepth->clearZero();
  anl->forceOpacity = 50;
  anl->DrawBaseMap();
  ASSERT_TRUE(anl->forceDepth);
  EXPECT_EQ(anl->forceDepth->cols(), anl->bm->width());
  EXPECT_EQ(anl->forceDepth->rows(), anl->bm->height());
}

TEST_F(AnalysisForce, CoresCountCrossingsAndHalosRingThem) {
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 42; });
  analyse(X0 + 200, Y0 + 200, 40, 40, 10);
  anl->forceDepth = std::make_unique<Tdepth1>();
  anl->forceDepth1 = std::make_unique<Tdepth1>();
  anl->forceDepth1a = std::make_unique<Tdepth1>();
  for (Tdepth1* d : {anl->forceDepth.get(), anl->forceDepth1.get(), anl->forceDepth1a.get()}) {
    d->setSize(40, 40);
    d->clearZero();
  }
  anl->forceDepth1a->setitem(20, 20, 3);   // valley core, three lines
  anl->forceDepth1->setitem(10, 10, 6);    // ridge core, six lines
  anl->forceDepth1->setitem(20, 20, 9);    // a ridge core under a valley core gives way
  anl->UpdateForceBm();
  EXPECT_EQ(anl->forceDepth->getitem(20, 20), 203);
  EXPECT_EQ(anl->forceDepth->getitem(10, 10), 106);
  // rings of the ridge halo around (10, 10): radius 3 inner, 9 outer
  EXPECT_EQ(anl->forceDepth->getitem(12, 10), 14);
  EXPECT_EQ(anl->forceDepth->getitem(10, 14), 13);
  EXPECT_EQ(anl->forceDepth->getitem(16, 10), 12);
  EXPECT_EQ(anl->forceDepth->getitem(10, 1), 11);
  EXPECT_EQ(anl->forceDepth->getitem(0, 0), 0);
  // the valley of three lines only reaches the first three valley passes, then the ridge's
  // halo passes (written later) take the cells they cover
  EXPECT_EQ(anl->forceDepth->getitem(20, 28), 11);
  EXPECT_EQ(anl->forceDepth->getitem(28, 28), 0);
}

TEST_F(AnalysisForce, SlopeLinesStopOnFlatGroundAndAscentLeavesTheGridOnce) {
  makeTerrain(81, 81, X0 - 100, Y0 - 100, 10, [](double x, double) { return 100 + 0.1 * (x - X0); });
  analyse(X0 + 300, Y0 + 300, 60, 60, 10);
  Txyvalues up, down;
  double x, y;
  anl->cellXY(30, 30, x, y);
  anl->getSlopeLine(up, 1000, true, 0, x, y);
  anl->getSlopeLine(down, 1000, false, 0, x, y);
  // straight east up the plane, out of the grid once; straight west down it to the edge
  ASSERT_GT(up.size(), 20u);
  for (size_t k = 1; k + 1 < up.size(); ++k) EXPECT_NEAR(up[k].y, y, 1e-6);
  EXPECT_GT(up.back().x, anl->view->leftx() + 59 * 10);
  EXPECT_NEAR(up[up.size() - 2].x, anl->view->leftx() + 59 * 10, 1e-6);
  EXPECT_GE(down.back().x, anl->view->leftx() - 1e-6);
  EXPECT_LT(down.back().x, anl->view->leftx() + 10);
  // the limit holds
  anl->getSlopeLine(up, 10, true, 0, x, y);
  EXPECT_EQ(up.size(), 9u);
  // the first search is made whatever the base and the limit: a line starting under its base
  // takes that one step and ends, and so do the passes' lines
  for (int32_t limit : {50, 2}) {
    const double base = limit == 50 ? 1000 : 0;
    anl->getSlopeLine(down, limit, false, base, x, y);
    ASSERT_EQ(down.size(), 2u) << limit;
    EXPECT_NEAR(down[1].x, x - 10, 1e-6);
    std::mutex m;
    Txyvalues traced;
    forcelines::LineSurface(*anl, &m).slopeLine(traced, limit, 1000, false, base, x, y);
    ASSERT_EQ(traced.size(), 2u) << limit;
    EXPECT_EQ(traced[1].x, down[1].x);
    EXPECT_EQ(traced[1].y, down[1].y);
  }

  // flat ground farther than 80 rings from every edge: no line either way
  makeTerrain(201, 201, X0, Y0, 10, [](double, double) { return 42; });
  analyse(X0 + 1000, Y0 + 1000, 200, 200, 10);
  anl->cellXY(100, 100, x, y);
  anl->getSlopeLine(up, 50, true, 0, x, y);
  anl->getSlopeLine(down, 50, false, 0, x, y);
  EXPECT_EQ(up.size(), 1u);
  EXPECT_EQ(down.size(), 1u);
}

namespace {

// a Y of valleys: two branches from the north-east and north-west (at 45 degrees, so that D8's
// diagonal steps can follow them) join at (X0, Y0) and run south as one; every valley falls
// 5 cm a metre to the south and its sides rise 0.3 a metre
double yValleys(double x, double y) {
  double dx = x - X0, dy = y - Y0;
  double side = dy <= 0 ? std::fabs(dx) : std::min(std::fabs(dx - dy), std::fabs(dx + dy));
  return 100 + 0.05 * dy + 0.3 * side * M_SQRT1_2;
}

struct D8 {
  int w, h;
  std::vector<int> to;      // index of the downstream cell, -1 at a pit or edge
  std::vector<int> acc;     // cells draining through each cell, itself included
};

D8 d8(const std::function<double(int, int)>& z, int w, int h) {
  D8 g{w, h, std::vector<int>(w * h, -1), std::vector<int>(w * h, 1)};
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      double best = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          int cc = c + dc, rr = r + dr;
          if ((dc == 0 && dr == 0) || cc < 0 || rr < 0 || cc >= w || rr >= h) continue;
          double drop = (z(c, r) - z(cc, rr)) / std::hypot(dc, dr);
          if (drop > best) {
            best = drop;
            g.to[r * w + c] = rr * w + cc;
          }
        }
    }
  std::vector<int> order(w * h);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return z(a % w, a / w) > z(b % w, b / w); });
  for (int i : order)
    if (g.to[i] >= 0) g.acc[g.to[i]] += g.acc[i];
  return g;
}

}  // namespace

TEST_F(AnalysisForce, CatchmentAtAJunctionMatchesTheD8Catchment) {
  makeTerrain(141, 141, X0 - 700, Y0 - 700, 10, yValleys);
  const int n = 120;
  const double mp = 10;
  analyse(X0, Y0, n, n, mp);
  anl->catchMode = 1;
  anl->altMode = 0;
  anl->slopemode = 0;
  setRandSeed(7);
  anl->DrawBaseMap();
  ASSERT_GT(anl->catchLines.size(), 300u);
  ASSERT_TRUE(anl->catchDepth);

  int jc, jr;
  ASSERT_TRUE(anl->getColRow(X0, Y0, jc, jr));
  ASSERT_TRUE(anl->hitCatchment(X0, Y0, 10 * mp));
  ASSERT_TRUE(anl->catchBm);
  EXPECT_FALSE(anl->catchXY.empty());

  // D8 on the same cells: a cell belongs when its path passes within one cell of the junction
  D8 g = d8([&](int c, int r) { return gridZ(c, r); }, n, n);
  std::vector<int> in(n * n, -1);
  std::function<bool(int)> drains = [&](int i) {
    if (in[i] >= 0) return in[i] == 1;
    int c = i % n, r = i / n;
    bool yes = std::abs(c - jc) <= 1 && std::abs(r - jr) <= 1;
    if (!yes && g.to[i] >= 0) yes = drains(g.to[i]);
    in[i] = yes ? 1 : 0;
    return yes;
  };
  int both = 0, either = 0;
  for (int i = 0; i < n * n; ++i) {
    bool a = drains(i), b = anl->catchBm->isWhite(i % n, i / n);
    both += a && b;
    either += a || b;
  }
  double iou = static_cast<double>(both) / either;
  int nd = 0, nm = 0;
  for (int i = 0; i < n * n; ++i) {
    nd += drains(i);
    nm += anl->catchBm->isWhite(i % n, i / n);
  }
  std::printf("catchment: %d cells by D8, %d in the mask, %d in both\n", nd, nm, both);
  std::printf("catchment: intersection over union with D8 %.3f\n", iou);
  EXPECT_GT(iou, 0.8);

  // the busiest catchment cells lie on D8 channels (cells draining 30 or more)
  int busy = 0, onChannel = 0;
  for (int r = 1; r < n - 1; ++r)
    for (int c = 1; c < n - 1; ++c) {
      if (anl->catchDepth->getitem(c, r) < 20) continue;
      ++busy;
      bool near = false;
      for (int dr = -2; dr <= 2 && !near; ++dr)
        for (int dc = -2; dc <= 2 && !near; ++dc) {
          int cc = std::clamp(c + dc, 0, n - 1), rr = std::clamp(r + dr, 0, n - 1);
          near = g.acc[rr * n + cc] >= 30;
        }
      onChannel += near;
    }
  EXPECT_GT(busy, 50);
  EXPECT_GE(onChannel, busy * 95 / 100) << busy;

  // the overlay paints red where the mask is white
  TDIBSection screen(n, n);
  Tview sv;
  sv.box = TRect{0, 0, n, n};
  sv.centrex = X0;
  sv.centrey = Y0;
  sv.setmp(mp);
  sv.canvas = &screen.canvas();
  anl->DrawCatchmentHit(sv);
  ASSERT_TRUE(anl->livebm);
  Tbgr p;
  anl->livebm->getPixel(jc, jr - 5, p);
  EXPECT_GT(p.red, p.green);

  // a click off the area selects nothing, with a message
  std::vector<std::string> said;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 0;
  };
  EXPECT_FALSE(anl->hitCatchment(X0 - 5000, Y0, 10 * mp));
  onMessageBox = nullptr;
  EXPECT_FALSE(anl->catchActive);
  for (const auto& l : anl->catchLines) ASSERT_FALSE(l->selected);
  ASSERT_EQ(said.size(), 1u);
}

TEST_F(AnalysisForce, BadInputGetsAMessageAndNoPass) {
  std::vector<std::string> said;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 0;
  };
  // the area reaches past the terrain's east edge, where there is no ground
  makeTerrain(61, 61, X0, Y0, 10, [](double x, double y) { return 50 + 0.1 * (x - X0) + 0.05 * (y - Y0); });
  analyse(X0 + 600, Y0 + 300, 60, 40, 10);
  anl->catchMode = 1;
  anl->DrawCatchment(*anl->view);
  ASSERT_FALSE(anl->catchLines.empty());
  ASSERT_TRUE(said.empty());
  // a click on a line's seed, on the ground, selects it
  const xyrec& on = anl->catchLines.front()->xy.front();
  ASSERT_TRUE(anl->hitCatchment(on.x, on.y, 10 * anl->view->mp()));
  ASSERT_TRUE(said.empty());
  // the same line within the snap distance of points on no ground or off the area selects nothing
  const struct {
    double x, y;
    const char* says;
  } outlets[] = {{X0 + 605, on.y, "outside the terrain"}, {X0 + 2000, Y0 + 300, "outside the analysis area"}};
  for (const auto& o : outlets) {
    said.clear();
    EXPECT_FALSE(anl->hitCatchment(o.x, o.y, 1000));
    ASSERT_EQ(said.size(), 1u) << o.says;
    EXPECT_NE(said[0].find(o.says), std::string::npos) << said[0];
    EXPECT_FALSE(anl->catchActive);
    EXPECT_TRUE(anl->catchXY.empty());
    for (const auto& l : anl->catchLines) ASSERT_FALSE(l->selected);
  }

  // an area one row high: neither pass starts
  analyse(X0 + 300, Y0 + 300, 60, 1, 10);
  said.clear();
  anl->clearCatchLines();
  anl->DrawCatchment(*anl->view);
  anl->forceMode = 1;
  anl->forceDepth.reset();
  anl->DrawForceLines(*anl->view);
  ASSERT_EQ(said.size(), 2u);
  for (const std::string& s : said) EXPECT_NE(s.find("two cells"), std::string::npos) << s;
  EXPECT_TRUE(anl->catchLines.empty());
  EXPECT_FALSE(anl->forceDepth);
  onMessageBox = nullptr;
}

TEST_F(AnalysisForce, CatchmentSeedsFollowTheLatticeAndBadSpacingEnds) {
  makeTerrain(81, 81, X0 - 100, Y0 - 100, 10,
              [](double x, double y) { return 100 + 0.1 * (x - X0) + 0.05 * (y - Y0); });
  analyse(X0 + 300, Y0 + 300, 60, 60, 10);
  anl->catchMode = 1;
  setRandSeed(3);
  anl->DrawCatchment(*anl->view);
  // one line from each jittered seed of the 6-pixel lattice (a few jitter off the grid)
  EXPECT_GT(anl->catchLines.size(), 80u);
  EXPECT_LE(anl->catchLines.size(), 100u);
  for (const auto& l : anl->catchLines) {
    int c, r;
    anl->getColRow(l->xy[0].x, l->xy[0].y, c, r);
    // within 3 pixels of a lattice point
    EXPECT_LE(std::abs(std::remainder(c, 6.0)), 3);
    EXPECT_LE(std::abs(std::remainder(r, 6.0)), 3);
    // resampled to about catchPx × mp / 3 (the step count is rounded, so a step may exceed it a little)
    for (size_t k = 1; k < l->xy.size(); ++k)
      ASSERT_LE(std::hypot(l->xy[k].x - l->xy[k - 1].x, l->xy[k].y - l->xy[k - 1].y), 1.5 * 6 * 10 / 3.0);
  }
  // a stored spacing of 0 traces on a one-pixel lattice and ends
  anl->clearCatchLines();
  anl->catchPx = 0;
  anl->DrawCatchment(*anl->view);
  EXPECT_GT(anl->catchLines.size(), 1000u);

  // sea cells (height 0) seed nothing
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 0; });
  analyse(X0 + 200, Y0 + 200, 40, 40, 10);
  anl->catchMode = 1;
  anl->DrawCatchment(*anl->view);
  EXPECT_TRUE(anl->catchLines.empty());
}

namespace {
// the height a line search sees, through getZinter: kOutside off the grid
double referenceZ(Tanalysis& a, double px, double py) {
  const double mp = a.view->mp();
  double qx = (px - a.view->leftx()) / mp, qy = (a.view->topy() - py) / mp;
  if (!(qx >= -1e-9 && qy >= -1e-9 && qx <= a.cols() - 1 + 1e-9 && qy <= a.rows() - 1 + 1e-9)) return 2147483647.0;
  if (qx < a.cols() - 1 && qy < a.rows() - 1) return a.getZinter(px, py);
  return a.getZ(px, py);
}

// the plain ring search: the first of rings 1..80 with a point beating z, and its best point
// (the first of equals) among the 36
bool referenceRing(Tanalysis& a, double x, double y, double z, bool ascending, double& bx, double& by, double& bz) {
  const double mp = a.view->mp();
  bool found = false;
  for (int ring = 1; ring <= 80 && !found; ++ring)
    for (int d = 0; d < 36; ++d) {
      double px = x + ring * mp * std::sin(d * 10 * (M_PI / 180)), py = y + ring * mp * std::cos(d * 10 * (M_PI / 180));
      double pz = referenceZ(a, px, py);
      bool better = ascending ? pz > z && (!found || pz > bz) : pz < z && (!found || pz < bz);
      if (better) found = true, bx = px, by = py, bz = pz;
    }
  return found;
}

// Each search's answer against the plain search's, point for point: the answers found
int expectPlainAnswers(Tanalysis& a, const std::vector<Tanalysis::TringQuery>& queries) {
  int found = 0;
  for (const Tanalysis::TringQuery& q : queries) {
    double wx = 0, wy = 0, wz = 0;
    const bool want = referenceRing(a, q.x, q.y, q.z, q.ascending, wx, wy, wz);
    EXPECT_EQ(q.found, want) << q.x << " " << q.y << " " << q.z << " " << q.ascending;
    if (!want || !q.found) continue;
    ++found;
    EXPECT_EQ(q.bx, wx) << q.x << " " << q.y << " " << q.z << " " << q.ascending;
    EXPECT_EQ(q.by, wy) << q.x << " " << q.y << " " << q.z << " " << q.ascending;
    EXPECT_EQ(q.bz, wz) << q.x << " " << q.y << " " << q.z << " " << q.ascending;
  }
  return found;
}

// A line of steepest ascent or descent as the engine traced it one step after another through
// getZinter: rings of 36 points; after the first search it goes on while it has fewer than
// limit − 1 points, fewer than searches steps and a height of at least base.
Txyvalues referenceLine(Tanalysis& a, double x, double y, bool ascending, size_t limit, int searches, double base) {
  double z = referenceZ(a, x, y);
  Txyvalues line{xyrec{x, y}};
  // the first search is always made
  for (int k = 0; k == 0 || (k < searches && line.size() + 1 < limit && z >= base); ++k) {
    double bx = 0, by = 0, bz = 0;
    if (!referenceRing(a, x, y, z, ascending, bx, by, bz)) break;
    x = bx, y = by, z = bz;
    line.push_back(xyrec{x, y});
  }
  return line;
}

// The catchment lines as the engine traced them one after another: each seed jittered, a line
// of steepest descent, resampled.
std::vector<Txyvalues> referenceCatchLines(Tanalysis& a) {
  const double mp = a.view->mp();
  std::vector<Txyvalues> lines;
  setRandSeed(1);
  const double J = a.catchPx;
  for (int r = 0; r < a.rows(); r += a.catchPx)
    for (int c0 = 0; c0 < a.cols(); c0 += a.catchPx) {
      int c = roundEven(programRandom() * J + c0 - J / 2), rr = roundEven(programRandom() * J + r - J / 2);
      if (c < 0 || rr < 0 || c >= a.cols() || rr >= a.rows() || !(a.depth->getitemi(c, rr) > 0)) continue;
      double x, y;
      a.cellXY(c, rr, x, y);
      Txyvalues line = referenceLine(a, x, y, false, SIZE_MAX, 1001, -HUGE_VAL);
      if (line.size() < 2) continue;
      lineman->resample(line, a.catchPx * mp / 3);
      lines.push_back(line);
    }
  return lines;
}
}  // namespace

namespace {
// hollows and knolls 40 cells apart on a tilted plane, far inside a grid of 5 m cells: a line
// ends in a hollow or on a knoll, or leaves it for a lower or higher one 40 rings off
double eggCrate(double x, double y) {
  return 100 + 15 * std::sin(2 * M_PI * (x - X0) / 200) * std::sin(2 * M_PI * (y - Y0) / 200) + 0.02 * (x - X0) +
         0.01 * (y - Y0);
}
constexpr int kCrate = 240;   // cells a side of its grid

// a shallow bowl in the middle of the same grid, its slope falling from a centimetre a step on
// the rim to nothing at the bottom: near the bottom a step falls by less than a millimetre, so
// that heights beaten barely, and points of equal height, are common
double gentleBowl(double x, double y) {
  const double cx = X0 + kCrate * 2.5, cy = Y0 + kCrate * 2.5;
  return 100 + 2e-6 * ((x - cx) * (x - cx) + (y - cy) * (y - cy));
}

// treads a metre apart in height across the same tilted plane, each wholly flat: many points
// of a ring lie at one height, beaten by none on their tread and tied on the next
double terraces(double x, double y) { return 100 + std::floor(0.02 * (x - X0) + 0.01 * (y - Y0)); }
}  // namespace

TEST_F(AnalysisForce, CatchmentLinesAndCellsMatchOneLineAfterAnotherOnTheSampleTerrain) {
  std::string terrain = sampleTerrain();
  ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
  GBter = std::make_unique<TterLite2>(terrain);
  // the northern flank of the highest hill down to the valley floor
  analyse(296000, 701800, 160, 120, 10);
  anl->catchMode = 1;
  std::vector<Txyvalues> want = referenceCatchLines(*anl);
  setRandSeed(1);
  anl->DrawCatchment(*anl->view);
  ASSERT_EQ(anl->catchLines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(anl->catchLines[i]->xy.size(), want[i].size()) << i;
    for (size_t k = 0; k < want[i].size(); ++k) {
      ASSERT_EQ(anl->catchLines[i]->xy[k].x, want[i][k].x) << i << " " << k;
      ASSERT_EQ(anl->catchLines[i]->xy[k].y, want[i][k].y) << i << " " << k;
    }
  }
  // the engine's own one-seed trace, seed after seed, gives the pass's lines, and counting
  // them again gives the pass's count grid
  {
    std::vector<std::unique_ptr<Tcatchline>> pass;
    pass.swap(anl->catchLines);
    std::vector<int> passCounts;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) passCounts.push_back(anl->catchDepth->getitem(c, r));
    EXPECT_GT(*std::max_element(passCounts.begin(), passCounts.end()), 1);
    setRandSeed(1);
    for (int r = 0; r < anl->bm->height(); r += anl->catchPx)
      for (int c = 0; c < anl->bm->width(); c += anl->catchPx) anl->doCatchLine2(c, r);
    ASSERT_EQ(anl->catchLines.size(), pass.size());
    for (size_t i = 0; i < pass.size(); ++i) {
      ASSERT_EQ(anl->catchLines[i]->xy.size(), pass[i]->xy.size()) << i;
      EXPECT_EQ(anl->catchLines[i]->left, pass[i]->left) << i;
      EXPECT_EQ(anl->catchLines[i]->top, pass[i]->top) << i;
      for (size_t k = 0; k < pass[i]->xy.size(); ++k) {
        ASSERT_EQ(anl->catchLines[i]->xy[k].x, pass[i]->xy[k].x) << i << " " << k;
        ASSERT_EQ(anl->catchLines[i]->xy[k].y, pass[i]->xy[k].y) << i << " " << k;
      }
    }
    anl->catchDepth->clearZero();
    anl->applyCatchment();
    std::vector<int> counts;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) counts.push_back(anl->catchDepth->getitem(c, r));
    EXPECT_EQ(counts, passCounts);
    EXPECT_EQ(static_cast<int>(anl->maxB), *std::max_element(counts.begin(), counts.end()));
  }
  // and over hollows far inside the grid, where a line ends or jumps to a lower hollow, down
  // a bowl too shallow near its bottom for the heights of a step to differ by much, and down
  // flat treads, where many points of a ring are of one height
  for (auto ground : {eggCrate, gentleBowl, terraces}) {
    makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, ground);
    analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, kCrate, kCrate, 5);
    anl->clearCatchLines();
    anl->catchMode = 1;
    std::vector<Txyvalues> crate = referenceCatchLines(*anl);
    setRandSeed(1);
    anl->DrawCatchment(*anl->view);
    ASSERT_EQ(anl->catchLines.size(), crate.size());
    for (size_t i = 0; i < crate.size(); ++i) {
      ASSERT_EQ(anl->catchLines[i]->xy.size(), crate[i].size()) << i;
      for (size_t k = 0; k < crate[i].size(); ++k) {
        ASSERT_EQ(anl->catchLines[i]->xy[k].x, crate[i][k].x) << i << " " << k;
        ASSERT_EQ(anl->catchLines[i]->xy[k].y, crate[i][k].y) << i << " " << k;
      }
    }
  }
  GBter = std::make_unique<TterLite2>(terrain);
  analyse(296000, 701800, 160, 120, 10);
  anl->clearCatchLines();
  anl->catchMode = 1;
  want = referenceCatchLines(*anl);
  setRandSeed(1);
  anl->DrawCatchment(*anl->view);
  // three outlets: the engine's catchment cells are those the reference lines drain to them
  std::vector<xyrec> outlets;
  for (const auto& line : anl->catchLines)
    if (outlets.size() < 3 && line->xy.size() >= 30) outlets.push_back(line->xy[line->xy.size() * 2 / 3]);
  ASSERT_EQ(outlets.size(), 3u);
  auto cellsAt = [&](const xyrec& p) {
    EXPECT_TRUE(anl->hitCatchment(p.x, p.y, 10 * anl->view->mp()));
    std::vector<bool> cells;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) cells.push_back(anl->catchBm->isWhite(c, r));
    return cells;
  };
  std::vector<std::vector<bool>> got;
  for (const xyrec& p : outlets) got.push_back(cellsAt(p));
  anl->catchLines.clear();
  for (Txyvalues& xy : want) {
    auto l = std::make_unique<Tcatchline>();
    l->left = l->right = xy[0].x;
    l->bottom = l->top = xy[0].y;
    for (const xyrec& p : xy) {
      l->left = std::min(l->left, p.x);
      l->right = std::max(l->right, p.x);
      l->bottom = std::min(l->bottom, p.y);
      l->top = std::max(l->top, p.y);
    }
    l->setPoints(xy);
    anl->catchLines.push_back(std::move(l));
  }
  for (size_t i = 0; i < outlets.size(); ++i) {
    std::vector<bool> ref = cellsAt(outlets[i]);
    EXPECT_GT(std::count(ref.begin(), ref.end(), true), 50) << i;
    EXPECT_EQ(got[i], ref) << i;
  }
}


// The kept lines' paths live in the engine's store: a pass run again writes into the memory
// the last one held, reading the same points, a smaller pass gives back what it does not
// reach, and a reset of the engine frees it all.
TEST_F(AnalysisForce, CatchmentStoreIsReusedRunAfterRunAndGivenBack) {
  makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, eggCrate);
  analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, kCrate, kCrate, 5);
  anl->catchMode = 1;
  auto run = [&](int px) {
    anl->clearCatchLines();
    anl->catchPx = px;
    setRandSeed(1);
    anl->DrawCatchment(*anl->view);
    std::vector<Txyvalues> lines;
    size_t points = 0;
    for (const auto& l : anl->catchLines) {
      lines.emplace_back(l->xy.begin(), l->xy.end());
      points += l->xy.size();
    }
    EXPECT_EQ(anl->catchStore.pointsHeld(), points);
    return lines;
  };
  const std::vector<Txyvalues> first = run(2);
  const size_t held = anl->catchStore.heldBytes();
  ASSERT_GT(held, 0u);
  ASSERT_GT(first.size(), 5000u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(run(2), first) << k;
    EXPECT_EQ(anl->catchStore.heldBytes(), held) << k;
  }
  // the lines kept hold their paths in the store, each in bytes of its own, all the store's
  std::vector<std::pair<const uint8_t*, const uint8_t*>> spans;
  size_t bytes = 0;
  for (const auto& l : anl->catchLines) {
    const std::span<const uint8_t> path = l->xy.pathBytes();
    ASSERT_FALSE(path.empty());
    spans.emplace_back(path.data(), path.data() + path.size());
    bytes += path.size();
  }
  EXPECT_EQ(bytes, anl->catchStore.usedBytes());
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first);
  anl->clear();
  EXPECT_TRUE(anl->catchLines.empty());
  EXPECT_EQ(anl->catchStore.heldBytes(), 0u);

  // the store itself over several blocks: refilled in place after a clear, the blocks a
  // smaller fill does not reach given back by a trim
  TcatchStore store;
  std::vector<uint8_t*> at;
  for (int k = 0; k < 30; ++k) at.push_back(store.take(100000, 10));
  const size_t blocks = store.heldBytes();
  EXPECT_GE(blocks, size_t{2} << 21);
  EXPECT_EQ(store.usedBytes(), 3000000u);
  EXPECT_EQ(store.pointsHeld(), 300u);
  for (size_t k = 1; k < at.size(); ++k) EXPECT_NE(at[k - 1], at[k]);
  store.clear();
  EXPECT_EQ(store.pointsHeld(), 0u);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(store.take(100000, 10), at[static_cast<size_t>(k)]) << k;
  store.clear();
  for (int k = 0; k < 5; ++k) store.take(100000, 10);
  store.trim();
  EXPECT_EQ(store.heldBytes(), size_t{1} << 21);
  store.release();
  EXPECT_EQ(store.heldBytes(), 0u);
}

// A kept line's points come back from its path to the last bit, as the traced line
// resampled: steps of the near rings (a byte each), of the far ones (three bytes), points a
// hair off a step and points anywhere (kept as their doubles), a line of one step.
TEST_F(AnalysisForce, CatchmentPathsGiveTheTracedPointsBackToTheBit) {
  const double mp = 2.5, gap = 6 * mp / 3;
  // a step as the ring searches make it
  auto stepped = [&](const xyrec& p, int ring, int k) {
    const double d = ring * mp;
    return xyrec{p.x + d * forcelines::kDir.s[k], p.y + d * forcelines::kDir.c[k]};
  };
  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const struct {
    const char* what;
    int steps;
    std::function<int()> ring;
    int nudgeEvery;   // every so many points one ulp off the step (0: none)
    bool anywhere;    // points not on a ring at all
  } cases[] = {
      {"first ring", 400, [] { return 1; }, 0, false},
      {"near rings", 300, [&] { return 1 + pick(7); }, 0, false},
      {"far rings", 200, [&] { return 8 + pick(73); }, 0, false},
      {"a hair off", 300, [] { return 1; }, 7, false},
      {"anywhere", 50, [] { return 1; }, 0, true},
      {"one step", 1, [] { return 1; }, 0, false},
  };
  for (const auto& c : cases) {
    Txyvalues traced{xyrec{300000.0 + pick(1000) * 0.37, 700000.0 - pick(1000) * 0.61}};
    size_t want = 16;
    int k = pick(36);
    for (int i = 0; i < c.steps; ++i) {
      k = (k + 35 + pick(3)) % 36;
      const int ring = c.ring();
      xyrec next = stepped(traced.back(), ring, k);
      if (c.anywhere) next = xyrec{traced.back().x + pick(1000) * 0.013, traced.back().y - pick(1000) * 0.017};
      if (c.nudgeEvery && i % c.nudgeEvery == 3) next.x = std::nextafter(next.x, 1e9);
      const bool literal = c.anywhere || (c.nudgeEvery && i % c.nudgeEvery == 3);
      want += literal ? 17 : ring <= 7 ? 1 : 3;
      traced.push_back(next);
    }
    Txyvalues resampled;
    if (!lineman->resample(traced, gap, 0, resampled)) resampled = traced;
    std::vector<uint8_t> path;
    Txyvalues points;
    TcatchPoints::makePath(traced, mp, gap, path, points);
    EXPECT_EQ(path.size(), want) << c.what;
    ASSERT_EQ(points.size(), resampled.size()) << c.what;
    EXPECT_EQ(std::memcmp(points.data(), resampled.data(), points.size() * sizeof(xyrec)), 0) << c.what;
    TcatchPoints line;
    line.setPath(path.data(), path.size(), mp, gap, points.size());
    Txyvalues back;
    line.read(back);
    ASSERT_EQ(back.size(), resampled.size()) << c.what;
    EXPECT_EQ(std::memcmp(back.data(), resampled.data(), back.size() * sizeof(xyrec)), 0) << c.what;
    ASSERT_EQ(line.size(), resampled.size()) << c.what;
    for (size_t i = 0; i < line.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint64_t>(line[i].x), std::bit_cast<uint64_t>(resampled[i].x)) << c.what << " " << i;
      ASSERT_EQ(std::bit_cast<uint64_t>(line[i].y), std::bit_cast<uint64_t>(resampled[i].y)) << c.what << " " << i;
    }
  }
}

// The count grid of kept lines holds, cell by cell, the visits of each line's pixel chain (the
// rasteriser's walk of the line rounded to pixels): corners shared by two segments counted
// once, segments of no length, ties halfway between pixels, a line running far off the grid
// and counts held at 254.
TEST_F(AnalysisForce, LineCountsAreThePixelChainsVisits) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double y) { return 100 + 0.1 * (x - X0) + 0.05 * (y - Y0); });
  analyse(X0 + 200, Y0 + 200, 40, 30, 10);
  const double mp = anl->view->mp(), left = anl->view->leftx(), top = anl->view->topy();
  auto at = [&](double c, double r) { return xyrec{left + c * mp, top - r * mp}; };
  const std::vector<Txyvalues> lines = {
      {at(1, 1), at(30, 12), at(30, 12), at(5, 25)},           // a corner, a segment of no length
      {at(2.5, 3.5), at(9.5, 6.5), at(0.5, 28.5)},             // ends halfway between pixels
      {at(20, 20), at(20, 20), at(21, 5)},                     // a first segment of no length
      {at(39, 0), at(0, 29)},                                  // corner to corner
      {at(10, 10), at(1e7, 1e7), at(10, 12)},                  // far off the grid and back
      {at(-5, 14), at(50, 14.5)},                              // across and beyond both sides
      {at(7, 7)},                                              // one point: not counted
  };
  // and lines of a few points each on whole and half pixels, where many samples of a segment
  // fall exactly halfway between two pixels
  std::mt19937 random(7);
  std::vector<Txyvalues> drawn = lines;
  for (int k = 0; k < 400; ++k) {
    Txyvalues xy;
    const int points = 2 + static_cast<int>(random() % 5);
    for (int p = 0; p < points; ++p)
      xy.push_back(at(static_cast<int>(random() % 110) / 2.0 - 5, static_cast<int>(random() % 80) / 2.0 - 5));
    drawn.push_back(xy);
  }
  std::vector<int> want(static_cast<size_t>(anl->cols()) * anl->rows(), 0);
  Trgn rgn;
  auto walk = [&](const Txyvalues& xy) {
    if (xy.size() < 2) return;
    Tpoints pts;
    for (const xyrec& p : xy)
      pts.push_back(TPoint{roundEven(std::clamp((p.x - left) / mp, -1e6, 1e6)),
                           roundEven(std::clamp((top - p.y) / mp, -1e6, 1e6))});
    rgn.polyLine(pts);
    rgn.execute([&](Trgn* g) {
      if (g->pendingx < 0 || g->pendingy < 0 || g->pendingx >= anl->cols() || g->pendingy >= anl->rows()) return;
      int& n = want[static_cast<size_t>(g->pendingy) * anl->cols() + g->pendingx];
      n = std::min(n + 1, 254);
    });
  };
  anl->clearCatchLines();
  for (const Txyvalues& xy : drawn) {
    auto l = std::make_unique<Tcatchline>();
    l->setPoints(xy);
    anl->catchLines.push_back(std::move(l));
    walk(xy);
  }
  // one line 300 times over: its cells hold 254
  for (int k = 0; k < 300; ++k) {
    auto l = std::make_unique<Tcatchline>();
    l->setPoints({at(3, 20), at(12, 22)});
    anl->catchLines.push_back(std::move(l));
    walk({at(3, 20), at(12, 22)});
  }
  anl->applyCatchment();
  std::vector<int> got;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) got.push_back(anl->catchDepth->getitem(c, r));
  EXPECT_EQ(got, want);
  EXPECT_EQ(*std::max_element(want.begin(), want.end()), 254);
  EXPECT_EQ(anl->maxB, 254);
  // the passes' own count, without the rasteriser, takes the same pixels
  Tdepth1 fast;
  fast.setSize(anl->cols(), anl->rows());
  fast.clearZero();
  anl->maxB = 0;
  for (const Txyvalues& xy : drawn) anl->countLine(xy, fast);
  for (int k = 0; k < 300; ++k) anl->countLine(Txyvalues{at(3, 20), at(12, 22)}, fast);
  std::vector<int> quick;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) quick.push_back(fast.getitem(c, r));
  EXPECT_EQ(quick, want);
  EXPECT_EQ(anl->maxB, 254);
  // corners and crossings count more than once
  EXPECT_GT(std::count_if(want.begin(), want.end(), [](int n) { return n > 1 && n < 254; }), 3);
}

// A search for a height barely beaten on some ring passes over no point that could beat it:
// heights to beat a little above and below the ground's own, up and down, against the plain
// search, point for point; and heights so far beyond the ground's that no node of the first
// dozen rings reaches them, which only a hollow or knoll farther off can beat.
TEST_F(AnalysisForce, RingSearchesMatchThePlainSearchNearTheHeightToBeat) {
  makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, eggCrate);
  analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, kCrate, kCrate, 5);
  auto check = [&](std::vector<Tanalysis::TringQuery>& queries) {
    anl->ringSearches(queries);
    return expectPlainAnswers(*anl, queries);
  };
  std::vector<Tanalysis::TringQuery> queries;
  for (int r = 3; r < anl->rows(); r += 23)
    for (int c = 5; c < anl->cols(); c += 19)
      for (bool ascending : {false, true}) {
        // from where a line ends, in a hollow or on a knoll, and from a point on a flank; and
        // from a node and from the middle of a cell, where ring points lie on the sides of
        // their triangles
        double sx, sy, nx, ny, mx, my;
        anl->cellXY(c + 0.37, r + 0.61, sx, sy);
        anl->cellXY(c, r, nx, ny);
        anl->cellXY(c + 0.5, r + 0.5, mx, my);
        Txyvalues line;
        anl->getSlopeLine(line, 1000, ascending, -1e9, sx, sy);
        for (const xyrec& p : {line.front(), line.back(), xyrec{nx, ny}, xyrec{mx, my}}) {
          const double z0 = referenceZ(*anl, p.x, p.y);
          for (double dz : {-20.0, -2.0, -0.2, -0.02, 0.0, 0.02, 0.2, 2.0, 20.0}) {
            Tanalysis::TringQuery q;
            q.x = p.x, q.y = p.y, q.z = z0 + dz, q.ascending = ascending;
            queries.push_back(q);
          }
        }
      }
  EXPECT_GT(check(queries), 1000);
  int far = 0, beyondDozen = 0;
  for (const Tanalysis::TringQuery& q : queries) {
    if (!q.found) continue;
    far += std::hypot(q.bx - q.x, q.by - q.y) > 10 * anl->view->mp();
    beyondDozen += std::fabs(q.z - referenceZ(*anl, q.x, q.y)) > 10 && std::hypot(q.bx - q.x, q.by - q.y) > 15 * anl->view->mp();
  }
  // many answers lie beyond the tenth ring, where whole arcs are passed over
  EXPECT_GT(far, 5);
  EXPECT_GT(beyondDozen, 5);

  // and a few cells inside the first and last column and row, along each of which runs a
  // ditch (on a gentle slope; off the grid beyond them no point counts going down, and the
  // last ones' points take the nearest node): heights that only the points over the ditch
  // beat, some rings off
  makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, [](double x, double y) {
    const double top = Y0 + kCrate * 5, right = X0 + (kCrate - 1) * 5, bottom = top - (kCrate - 1) * 5;
    auto ditch = [](double d) { return 5 * std::exp(-std::pow(d / 3, 2)); };
    return 100 + 0.02 * (x - X0) - 0.01 * (y - Y0) - ditch(x - X0) - ditch(top - y) - ditch(right - x) -
           ditch(y - bottom);
  });
  analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, kCrate, kCrate, 5);
  ASSERT_EQ(anl->cols(), kCrate);
  ASSERT_EQ(anl->rows(), kCrate);
  queries.clear();
  for (const auto& [c, r] : std::initializer_list<std::pair<double, double>>{
           {1.3, 120.4}, {3.3, 120.4}, {6.8, 77.1}, {120.4, 1.6}, {90.2, 4.3}, {2.2, 3.7}, {30.6, 2.9},
           {238.7, 120.4}, {236.3, 60.2}, {232.8, 177.1}, {120.4, 238.4}, {150.2, 235.7}, {237.2, 236.9},
           {209.6, 237.1}, {238.4, 3.1}, {2.6, 238.2}})
    for (bool ascending : {false, true})
      for (double dz : {-0.5, -1.0, -2.0, -3.0}) {
        Tanalysis::TringQuery q;
        anl->cellXY(c, r, q.x, q.y);
        q.z = referenceZ(*anl, q.x, q.y) + (ascending ? -dz : dz);
        q.ascending = ascending;
        queries.push_back(q);
      }
  check(queries);
  int offFirst = 0, offLast = 0;
  for (const Tanalysis::TringQuery& q : queries) {
    const double c = (q.x - anl->view->leftx()) / anl->view->mp(), r = (anl->view->topy() - q.y) / anl->view->mp();
    const bool off = q.found && !q.ascending && std::hypot(q.bx - q.x, q.by - q.y) > 2 * anl->view->mp();
    (c > 200 || r > 200 ? offLast : offFirst) += off;
  }
  EXPECT_GT(offFirst, 5);
  EXPECT_GT(offLast, 5);
}

// The rings judged for a whole cell, as one search keeps them for the next in that cell, hold
// for every point of the cell: on flat ground with a few small hollows and knolls some way off
// (which alone beat its height), searches from points all over a few cells, corner to corner,
// against the plain search.
TEST_F(AnalysisForce, RingsJudgedForAWholeCellHoldForEveryPointOfIt) {
  // hollows and knolls at these cells from the middle (120, 120), each a bump of 10 m
  // spread over a couple of nodes
  const std::pair<double, double> hollows[] = {{17.3, 4.6}, {-9.2, 23.5}, {3.1, -31.7}, {-28.4, -12.2}, {40.6, 41.1}};
  const std::pair<double, double> knolls[] = {{-16.7, 5.4}, {10.2, -24.5}, {-3.6, 33.2}, {27.4, 13.3}, {-44.1, -39.8}};
  makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, [&](double x, double y) {
    double z = 100;
    auto bump = [&](const std::pair<double, double>& at) {
      return 10 * std::exp(-(std::pow(x - (X0 + (120 + at.first) * 5), 2) + std::pow(y - (Y0 + (120 + at.second) * 5), 2)) / 9);
    };
    for (const auto& at : hollows) z -= bump(at);
    for (const auto& at : knolls) z += bump(at);
    return z;
  });
  analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, kCrate, kCrate, 5);
  std::vector<Tanalysis::TringQuery> queries;
  // (in each cell the heights that the hollows' or knolls' cores alone beat come first, then
  // those more of them beat: the rings kept for the first do not hold for the others)
  for (const auto& [c, r] : std::initializer_list<std::pair<int, int>>{{120, 120}, {121, 118}, {117, 123}, {124, 125}})
    for (bool ascending : {false, true})
      for (double dz : {8.0, 4.0, 0.0})
        for (int i = 0; i < 7; ++i)
          for (int j = 0; j < 7; ++j) {
            Tanalysis::TringQuery q;
            anl->cellXY(c + i / 6.0 * 0.999, r + j / 6.0 * 0.999, q.x, q.y);
            q.z = ascending ? 100 + dz : 100 - dz;
            q.ascending = ascending;
            queries.push_back(q);
          }
  anl->ringSearches(queries);
  expectPlainAnswers(*anl, queries);
  int beyondDozen = 0;
  for (const Tanalysis::TringQuery& q : queries)
    beyondDozen += q.found && std::hypot(q.bx - q.x, q.by - q.y) > 12.5 * anl->view->mp();
  // most answers lie past the near rings, judged for the whole cell
  EXPECT_GT(beyondDozen, static_cast<int>(queries.size()) / 3);
}

namespace {
// The lines-of-force grid from the two count grids, each pass a filled disc drawn around every
// cell over its threshold, cell by cell.
std::vector<int> referenceForce(const Tdepth1& up, const Tdepth1& down) {
  const int w = up.cols(), h = up.rows();
  std::vector<int> out(static_cast<size_t>(w) * h, 0);
  auto pass = [&](int radius, int threshold, int value, const Tdepth1& counts) {
    std::vector<bool> white(out.size(), false);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        if (counts.getitem(c, r) <= threshold) continue;
        for (int dy = -radius; dy <= radius; ++dy) {
          const int dx = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
          for (int xx = c - dx; xx <= c + dx; ++xx)
            if (xx >= 0 && xx < w && r + dy >= 0 && r + dy < h) white[static_cast<size_t>(r + dy) * w + xx] = true;
        }
      }
    for (size_t i = 0; i < out.size(); ++i)
      if (white[i]) out[i] = value;
  };
  pass(9, 1, 2, down);
  pass(7, 2, 3, down);
  pass(5, 3, 4, down);
  pass(3, 4, 5, down);
  pass(9, 2, 11, up);
  pass(7, 3, 12, up);
  pass(5, 4, 13, up);
  pass(3, 5, 14, up);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (up.getitem(c, r) > 2) out[static_cast<size_t>(r) * w + c] = 100 + std::min(up.getitem(c, r), 99);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (down.getitem(c, r) > 2) out[static_cast<size_t>(r) * w + c] = std::min(200 + down.getitem(c, r), 254);
  return out;
}
}  // namespace

TEST_F(AnalysisForce, LinesOfForceMatchTheLinesTracedOneAfterAnotherOnTheSampleTerrain) {
 for (int ground = 0; ground < 4; ++ground) {
  SCOPED_TRACE(ground);
  if (ground == 0) {
    std::string terrain = sampleTerrain();
    ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
    GBter = std::make_unique<TterLite2>(terrain);
    // hill tops, where ascents end, and valley floors and the sea, where descents end
    analyse(296000, 701800, 160, 120, 10);
  } else {
    makeTerrain(kCrate + 21, kCrate + 21, X0 - 50, Y0 - 50, 5, ground == 1 ? eggCrate : ground == 2 ? gentleBowl : terraces);
    // (the bowl's rows a few cells short of a multiple of 16, the crate's a multiple)
    analyse(X0 + kCrate * 2.5, Y0 + kCrate * 2.5, ground == 2 ? kCrate - 3 : kCrate, kCrate, 5);
  }
  anl->forceDepth.reset();
  anl->forceMode = 1;
  anl->DrawForceLines(*anl->view);
  ASSERT_TRUE(anl->forceDepth);
  std::vector<int> got(static_cast<size_t>(anl->cols()) * anl->rows());
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) got[static_cast<size_t>(r) * anl->cols() + c] = anl->forceDepth->getitem(c, r);

  anl->forceDepth1 = std::make_unique<Tdepth1>();
  anl->forceDepth1a = std::make_unique<Tdepth1>();
  for (Tdepth1* d : {anl->forceDepth1.get(), anl->forceDepth1a.get()}) {
    d->setSize(anl->cols(), anl->rows());
    d->clearZero();
  }
  size_t ends = 0;
  for (int r = 0; r < anl->rows(); r += 4)
    for (int c = 0; c < anl->cols(); c += 4) {
      double x, y;
      anl->cellXY(c, r, x, y);
      for (bool ascending : {false, true}) {
        Txyvalues want = referenceLine(*anl, x, y, ascending, 50, 1000, 0), line;
        anl->getSlopeLine(line, 50, ascending, 0, x, y);
        ASSERT_EQ(line.size(), want.size()) << c << " " << r << " " << ascending;
        for (size_t k = 0; k < want.size(); ++k) {
          ASSERT_EQ(line[k].x, want[k].x);
          ASSERT_EQ(line[k].y, want[k].y);
        }
        ends += want.size() < 49;
        anl->doForceLine(c, r, ascending);
      }
    }
  // many lines end on a top or a floor with nothing to beat within 80 rings
  EXPECT_GT(ends, 100u);
  anl->UpdateForceBm();
  int differ = 0, marked = 0;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) {
      differ += anl->forceDepth->getitem(c, r) != got[static_cast<size_t>(r) * anl->cols() + c];
      marked += anl->forceDepth->getitem(c, r) > 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(marked, 1000);
  // and the grid is the one drawn disc by disc from the same counts
  const std::vector<int> discs = referenceForce(*anl->forceDepth1, *anl->forceDepth1a);
  EXPECT_EQ(got, discs);
 }
}

namespace {
// wait windows that press Esc once their percentage reaches `at`
struct EscAtPercent : TwaitLender {
  double at = 0;
  double reached = -1;
  void percent(double value) {
    reached = std::max(reached, value);
    if (value >= at) os->setabort(true);
  }
  std::unique_ptr<TwaitWindowBase> makeWaitWindow(TWinControl*) override {
    struct Lent : TwaitWindowBase {
      EscAtPercent& to;
      explicit Lent(EscAtPercent& t) : to(t) {}
      void setcaption(const std::string&) override {}
      void setcaption2(const std::string&) override {}
      void setpercent(double value) override { to.percent(value); }
      void setShowPercent(bool) override {}
      void stop() override {}
      void showFrame() override {}
    };
    return std::make_unique<Lent>(*this);
  }
  std::unique_ptr<TspinnerBase> makeSpinner(TWinControl*, int, int) override { return nullptr; }
};
}  // namespace

// An Esc during the generation ends the seeding; the grid is made from the lines traced so far.
// No line is counted twice or taken from another seed row: every valley core after the Esc has
// at most the crossings the whole pass gives that cell.
TEST_F(AnalysisForce, AnEscDuringTheGenerationKeepsTheLinesTracedBeforeIt) {
  std::string terrain = sampleTerrain();
  ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
  GBter = std::make_unique<TterLite2>(terrain);
  analyse(296000, 701800, 400, 300, 10);
  anl->forceMode = 1;
  anl->forceDepth.reset();
  anl->DrawForceLines(*anl->view);
  ASSERT_TRUE(anl->forceDepth);
  const int n = anl->cols() * anl->rows();
  std::vector<int> whole(static_cast<size_t>(n));
  int wholeMarked = 0;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) {
      whole[static_cast<size_t>(r) * anl->cols() + c] = anl->forceDepth->getitem(c, r);
      wholeMarked += anl->forceDepth->getitem(c, r) > 0;
    }

  EscAtPercent esc;
  esc.at = 12;
  TForm host;
  Application.setMainForm(&host);
  TwaitLender& lent = waitLender();
  setServicesLenders({&helpersLender(), &fontsLender(), &esc, &progressLender(), &inputLender()});
  anl->forceDepth.reset();
  anl->DrawForceLines(*anl->view);
  setServicesLenders({&helpersLender(), &fontsLender(), &lent, &progressLender(), &inputLender()});
  Application.setMainForm(nullptr);
  const bool aborted = os->getabort();
  os->setabort(false);
  ASSERT_TRUE(aborted) << "the pass ended before the Esc, at " << esc.reached << " %";
  ASSERT_TRUE(anl->forceDepth);
  int marked = 0, valleyCores = 0;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) {
      const int v = anl->forceDepth->getitem(c, r), all = whole[static_cast<size_t>(r) * anl->cols() + c];
      marked += v > 0;
      if (v >= 200) {
        ++valleyCores;
        EXPECT_GE(all, v) << c << " " << r;
      }
    }
  EXPECT_GT(valleyCores, 0);
  // (how many rows the threads traced before the Esc was seen depends on the machine: at most all)
  EXPECT_GT(marked, 0);
  EXPECT_LE(marked, wholeMarked);
}
