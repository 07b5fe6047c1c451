#include "analysis_fixture.h"
#include "analysis/r_analysis_sight_lanes.h"
#include "platform/p_cpu.h"
#include "platform/p_window.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"

#include "switch_guard.h"

#include <algorithm>
#include <cmath>

using AnalysisSight = AnalysisTest;

namespace {

constexpr double X0 = 400000, Y0 = 300000;

double valley(double x, double y) {
  double u = (x - X0) / 1000, v = (y - Y0) / 1000;
  return 80 + 90 * std::pow(u - 0.5, 2) * 4 + 40 * std::sin(6.3 * v) * std::cos(4.1 * u) + 15 * std::sin(11 * u * v);
}

// a ridge 20 m high running north to south at x = X0 + crest, 50 m wide each side, on a plain of 100 m
double ridge(double x, double crest) { return 100 + std::max(0.0, 20 - 0.4 * std::fabs(x - X0 - crest)); }

}  // namespace

TEST_F(AnalysisSight, AgreesWithARayMarchExceptWhereTheLineGrazesTheGround) {
  makeTerrain(141, 141, X0 - 200, Y0 - 200, 10, valley);
  analyse(X0 + 500, Y0 + 500, 120, 120, 8);
  anl->shedx = X0 + 520;
  anl->shedy = Y0 + 470;
  anl->shedMode = 1;
  anl->DrawViewShed(*anl->view, 1);
  int n = anl->cols(), m = anl->rows();
  auto z = [&](int c, int r) { return gridZ(std::clamp(c, 0, n - 1), std::clamp(r, 0, m - 1)); };
  auto bilinear = [&](double c, double r) {
    int c0 = static_cast<int>(std::floor(c)), r0 = static_cast<int>(std::floor(r));
    double fc = c - c0, fr = r - r0;
    return (z(c0, r0) * (1 - fc) + z(c0 + 1, r0) * fc) * (1 - fr) + (z(c0, r0 + 1) * (1 - fc) + z(c0 + 1, r0 + 1) * fc) * fr;
  };
  int agree = 0, grazing = 0, wrong = 0, hidden = 0;
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      if (std::hypot(c - anl->col0, r - anl->row0) < 1) continue;
      double target = z(c, r) + 0.5, len = std::hypot(anl->col0 - c, anl->row0 - r);
      bool seen = true;
      double clearance = 1e9, step = 0;
      for (double s = 0.25; s < len; s += 0.25) {
        double t = s / len, pc = c + (anl->col0 - c) * t, pr = r + (anl->row0 - r) * t;
        double gap = target + t * (anl->obz - target) - bilinear(pc, pr);
        if (gap < 0) seen = false;
        if (std::fabs(gap) < std::fabs(clearance)) {
          clearance = gap;
          int ic = static_cast<int>(std::lround(pc)), ir = static_cast<int>(std::lround(pr));
          step = std::max({std::fabs(z(ic + 1, ir) - z(ic, ir)), std::fabs(z(ic - 1, ir) - z(ic, ir)),
                           std::fabs(z(ic, ir + 1) - z(ic, ir)), std::fabs(z(ic, ir - 1) - z(ic, ir))});
        }
      }
      hidden += !seen;
      bool ours = anl->shedDepth->getitem(c, r) > 0;
      if (ours == seen) ++agree;
      else if (std::fabs(clearance) <= step) ++grazing;
      else ++wrong;
    }
  RecordProperty("agree", agree);
  RecordProperty("grazing", grazing);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(hidden, n * m / 10);   // the terrain hides a fair part, so the test means something
  EXPECT_GT(agree, 0.9 * n * m);
}

TEST_F(AnalysisSight, BehindAStraightRidgeTheHiddenBandFollowsSimilarTriangles) {
  const double crest = 600;
  makeTerrain(301, 61, X0, Y0, 5, [&](double x, double) { return ridge(x, crest); });
  analyse(X0 + 700, Y0 + 150, 200, 40, 5);   // x from X0 + 200 to X0 + 1200
  const double D = 200;
  anl->shedx = X0 + crest - D;
  anl->shedy = Y0 + 150;
  anl->obH = 50;
  anl->DrawViewShed(*anl->view, 1);
  int row = static_cast<int>(std::lround(anl->row0));
  int crestCol = static_cast<int>(std::lround((X0 + crest - anl->view->leftx()) / 5));
  int last = crestCol;
  for (int c = crestCol + 1; c < anl->cols(); ++c)
    if (anl->shedDepth->getitem(c, row) == 0) last = c;
  // hidden while the line from the eye to a point s beyond the crest passes under it:
  // s < D (H − t) / (E − H) with the eye E = 50 m, the ridge H = 20 m and the target t = 0.5 m
  double band = D * (20 - 0.5) / (50 - 20);
  EXPECT_NEAR((last - crestCol) * 5.0, band, 5);
  // the near side of the ridge is seen
  for (int c = 1; c < crestCol; ++c)
    if (std::fabs(c - anl->col0) > 0.5) { EXPECT_GT(anl->shedDepth->getitem(c, row), 0) << c; }
}

TEST_F(AnalysisSight, SourcesTargetHeightsAndTheViewpointsOwnCell) {
  const double crest = 600;
  makeTerrain(301, 61, X0, Y0, 5, [&](double x, double) { return ridge(x, crest); });
  analyse(X0 + 700, Y0 + 150, 200, 40, 5);
  anl->shedx = X0 + 400;
  anl->shedy = Y0 + 150;
  anl->obH = 50;   // above the ridge, so that the target height moves the end of the hidden band
  auto seenCells = [&] {
    int n = 0;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) n += anl->shedDepth->getitem(c, r) > 0;
    return n;
  };
  anl->DrawViewShed(*anl->view, 1);
  // the viewpoint stands on a cell, which sees it but is not counted: it shows as not seen,
  // while its neighbours are seen
  ASSERT_EQ(anl->col0, std::floor(anl->col0));
  EXPECT_EQ(anl->shedDepth->getitem(static_cast<int>(anl->col0), static_cast<int>(anl->row0)), 0);
  EXPECT_EQ(anl->shedDepth->getitem(static_cast<int>(anl->col0) + 1, static_cast<int>(anl->row0)), 1);
  EXPECT_TRUE(anl->inSight(static_cast<int>(anl->col0), static_cast<int>(anl->row0)));
  EXPECT_EQ(anl->towerCnt, 0);
  int at05 = seenCells();
  anl->viewshedH = 0.3;   // raised to 0.5
  anl->DrawViewShed(*anl->view, 1);
  EXPECT_EQ(seenCells(), at05);
  anl->viewshedH = 2;
  anl->DrawViewShed(*anl->view, 1);
  EXPECT_GT(seenCells(), at05);

  // two turbines of 100 m on either side of the ridge: the viewpoint no longer counts
  anl->viewshedH = 0;
  anl->obH = 1.6;
  anl->DrawViewShed(*anl->view, 1);
  at05 = seenCells();
  anl->fwg->addPoint(X0 + 300, Y0 + 150);
  anl->fwg->addPoint(X0 + 900, Y0 + 150);
  anl->fwg->getItem(0)->z = 100;
  anl->fwg->getItem(1)->z = 100;
  anl->fwg->add();   // a turbine without a point is no source
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(anl->towers.size(), 2u);
  EXPECT_EQ(anl->maxTowerCnt, 2);
  EXPECT_TRUE(anl->towers[0].inSight);
  EXPECT_GT(anl->towers[0].percent, 50);
  EXPECT_LE(anl->towers[0].percent, 100);
  int row = anl->rows() / 2;
  EXPECT_EQ(anl->shedDepth->getitem(static_cast<int>(anl->col0), row), 2);
  // a turbine's own cell is not counted for that turbine, only for the other one
  EXPECT_EQ(anl->shedDepth->getitem(anl->towers[0].xi, anl->towers[0].yi), 1);
  // with the wind farm off the viewpoint is the only source again
  anl->useWindFarm = false;
  anl->DrawViewShed(*anl->view, 1);
  EXPECT_TRUE(anl->towers.empty());
  EXPECT_EQ(seenCells(), at05);
}

// Before pass 1 has counted the cells of the image in hand no mask is saved and a live redraw
// paints nothing: neither before the first pass nor after the area has grown since.
TEST_F(AnalysisSight, BeforeAPassOfThisAreaNoMaskIsSavedAndNothingPainted) {
  makeTerrain(61, 61, X0, Y0, 10, [](double, double) { return 50; });
  analyse(X0 + 300, Y0 + 300, 40, 30, 10);
  anl->shedx = X0 + 300;
  anl->shedy = Y0 + 300;
  anl->DrawBaseMap();
  const std::string mask = file("early.bmp");
  EXPECT_FALSE(anl->saveViewShedMask(mask));
  EXPECT_FALSE(Tos::FileExists(mask));
  anl->DrawViewShed(*anl->view, 2);
  EXPECT_FALSE(anl->livebm);

  anl->DrawViewShed(*anl->view, 1);
  analyse(X0 + 300, Y0 + 300, 60, 40, 10);
  anl->DrawBaseMap();
  anl->DrawViewShed(*anl->view, 2);
  EXPECT_FALSE(anl->livebm);
  // once counted, the area paints
  anl->DrawViewShed(*anl->view, 1);
  anl->DrawViewShed(*anl->view, 2);
  ASSERT_TRUE(anl->livebm);
  EXPECT_EQ(anl->livebm->width(), 60);
}

// A cell seen from more turbines than a byte counts stays seen, at the largest count it keeps
TEST_F(AnalysisSight, ACellSeenByMoreThan255TurbinesStaysSeen) {
  makeTerrain(61, 61, X0, Y0, 10, [](double, double) { return 50; });
  analyse(X0 + 300, Y0 + 300, 8, 8, 10);
  for (int i = 0; i < 256; ++i) {
    anl->fwg->addPoint(X0 + 300, Y0 + 300);
    anl->fwg->getItem(i)->z = 20;
  }
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(anl->towers.size(), 256u);
  EXPECT_EQ(anl->shedDepth->getitem(1, 1), 254);
}

TEST_F(AnalysisSight, ARidgeOutsideTheAreaHidesNothing) {
  // the ridge lies east of the analysed area, the turbine beyond it
  makeTerrain(301, 61, X0, Y0, 5, [&](double x, double) { return ridge(x, 1300); });
  analyse(X0 + 600, Y0 + 150, 200, 40, 5);   // x from X0 + 100 to X0 + 1100
  anl->fwg->addPoint(X0 + 1450, Y0 + 150);
  anl->fwg->getItem(0)->z = 10;
  anl->DrawViewShed(*anl->view, 1);
  for (int r = 0; r < anl->rows(); r += 5)
    for (int c = 0; c < anl->cols(); c += 5) ASSERT_EQ(anl->shedDepth->getitem(c, r), 1) << c << "," << r;
}

TEST_F(AnalysisSight, EscStopsThePassAndTheMaskShowsTheRestAsNotSeen) {
  makeTerrain(61, 61, X0, Y0, 10, [](double, double) { return 50; });
  analyse(X0 + 300, Y0 + 300, 60, 40, 10);
  // Esc half way (the key sets the abort flag): the rows after it stay "not seen"
  anl->onPercent = [&](TObject*) {
    if (anl->percent() >= 50) os->setabort(true);
  };
  anl->DrawViewShed(*anl->view, 1);
  anl->onPercent = nullptr;
  EXPECT_GT(anl->shedDepth->getitem(5, 5), 0);
  int firstEmpty = -1;
  for (int r = 0; r < anl->rows() && firstEmpty < 0; ++r)
    if (anl->shedDepth->getitem(5, r) == 0) firstEmpty = r;
  EXPECT_GE(firstEmpty, 20);
  ASSERT_LE(firstEmpty, 22);
  for (int r = firstEmpty; r < anl->rows(); ++r) EXPECT_EQ(anl->shedDepth->getitem(30, r), 0);

  for (const char* name : {"mask.bmp", "mask.tif"}) {
    std::string f = file(name);
    ASSERT_TRUE(anl->saveViewShedMask(f)) << name;
    double x, y, mp;
    ASSERT_TRUE(getWorldFile(worldFileName(f), x, y, mp));
    EXPECT_DOUBLE_EQ(mp, 10);
  }
  TbitmapMono back;
  back.loadFromfile(file("mask.bmp"));
  ASSERT_EQ(back.width(), 60);
  EXPECT_TRUE(back.isWhite(5, 5));
  EXPECT_FALSE(back.isWhite(5, firstEmpty));

  // pass 2 paints the unseen rows darker and draws the marker
  os->setabort(false);
  anl->DrawBaseMap();
  anl->DrawViewShed(*anl->view, 2);
  Tbgr seen, unseen;
  anl->livebm->getPixel(5, 5, seen);
  anl->livebm->getPixel(5, anl->rows() - 2, unseen);
  EXPECT_GT(seen.green, unseen.green);

  // with turbines the rows done before the Esc hold the count of every turbine, one on the
  // grid's nodes and one beyond them, and each turbine's share is of those rows alone
  anl->fwg->addPoint(X0 + 250, Y0 + 300);
  anl->fwg->addPoint(X0 + 800, Y0 + 320);
  anl->fwg->getItem(0)->z = 20;
  anl->fwg->getItem(1)->z = 20;
  anl->onPercent = [&](TObject*) {
    if (anl->percent() >= 50) os->setabort(true);
  };
  anl->DrawViewShed(*anl->view, 1);
  anl->onPercent = nullptr;
  ASSERT_EQ(anl->towers.size(), 2u);
  int done = -1;
  for (int r = 0; r < anl->rows() && done < 0; ++r)
    if (anl->shedDepth->getitem(5, r) == 0) done = r;
  EXPECT_GE(done, 20);
  ASSERT_LE(done, 22);
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); c += 7) ASSERT_EQ(anl->shedDepth->getitem(c, r), r < done ? 2 : 0) << c << "," << r;
  EXPECT_EQ(anl->maxTowerCnt, 2);
  for (const towerRec& t : anl->towers) EXPECT_NEAR(t.percent, 100.0 * done / anl->rows(), 1e-9);
}

namespace {
// The straightforward pass: every cell's own line to the eye, sampled where it crosses the
// grid lines of its major axis strictly between the ends, the ground linear between the two
// nodes there; seen when the line passes over every sample. clearance: the least gap between
// the line and the ground, below the ground negative.
std::vector<int> referenceSight(const Tanalysis& a, double ex, double ey, double eyeZ, double target,
                                std::vector<double>* clearance = nullptr) {
  int w = a.cols(), h = a.rows();
  auto z = [&](int c, int r) { return a.depth->getitemi(c, r) / 1000.0; };
  std::vector<int> seen(static_cast<size_t>(w) * h, 0);
  if (clearance) clearance->assign(seen.size(), 1e9);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      double zt = z(c, r) + target, dx = c - ex, dy = r - ey;
      bool ok = true;
      double least = 1e9;
      if (std::fabs(dx) >= std::fabs(dy)) {
        for (int x = static_cast<int>(std::ceil(std::min<double>(ex, c))); x <= std::max<double>(ex, c); ++x) {
          double t = (x - ex) / dx;   // 0 at the eye, 1 at the target
          if (!(t > 0 && t < 1) || x < 0 || x >= w) continue;
          double y = ey + t * dy;
          if (y < 0 || y > h - 1) continue;
          int r0 = std::min(static_cast<int>(y), h - 2);
          double g = z(x, r0) + (z(x, r0 + 1) - z(x, r0)) * (y - r0);
          if (eyeZ + t * (zt - eyeZ) < g) ok = false;
          least = std::min(least, std::fabs(eyeZ + t * (zt - eyeZ) - g));
        }
      } else {
        for (int yy = static_cast<int>(std::ceil(std::min<double>(ey, r))); yy <= std::max<double>(ey, r); ++yy) {
          double t = (yy - ey) / dy;
          if (!(t > 0 && t < 1) || yy < 0 || yy >= h) continue;
          double x = ex + t * dx;
          if (x < 0 || x > w - 1) continue;
          int c0 = std::min(static_cast<int>(x), w - 2);
          double g = z(c0, yy) + (z(c0 + 1, yy) - z(c0, yy)) * (x - c0);
          if (eyeZ + t * (zt - eyeZ) < g) ok = false;
          least = std::min(least, std::fabs(eyeZ + t * (zt - eyeZ) - g));
        }
      }
      seen[static_cast<size_t>(r) * w + c] = ok;
      if (clearance) (*clearance)[static_cast<size_t>(r) * w + c] = least;
    }
  return seen;
}
}  // namespace

TEST_F(AnalysisSight, ThePassAgreesCellForCellWithEachCellsOwnLine) {
  // rough ground: hills, a valley and short-wave bumps, from eyes in the valley, on a slope,
  // between cells and at the grid's corner, and from two turbines, one of them off the grid.
  // A cell may differ from its own line only where that line passes within a metre of the
  // ground, and at most one cell in 200 does.
  makeTerrain(141, 141, X0 - 200, Y0 - 200, 10, [](double x, double y) {
    return valley(x, y) + 6 * std::sin((x - X0) / 23) * std::cos((y - Y0) / 31);
  });
  analyse(X0 + 500, Y0 + 500, 110, 90, 9);
  const int cells = anl->cols() * anl->rows();
  struct Eye {
    double x, y, h;
  };
  for (const Eye& e : {Eye{X0 + 520, Y0 + 470, 1.6}, Eye{X0 + 213, Y0 + 777, 5}, Eye{X0 + 504.5, Y0 + 100.5, 1.6},
                       Eye{X0 + 10, Y0 + 900, 30}}) {
    anl->shedx = e.x;
    anl->shedy = e.y;
    anl->obH = e.h;
    anl->DrawViewShed(*anl->view, 1);
    std::vector<double> clearance;
    std::vector<int> want = referenceSight(*anl, anl->col0, anl->row0, anl->obz, 0.5, &clearance);
    int differ = 0, hidden = 0, far = 0, cellFar = 0;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) {
        size_t i = static_cast<size_t>(r) * anl->cols() + c;
        hidden += !want[i];
        if ((anl->shedDepth->getitem(c, r) > 0) != (want[i] != 0)) {
          ++differ;
          if (clearance[i] > 1) ++far;
        }
        // the engine's own test of one cell: seen from the viewpoint counts one source
        const bool seen = anl->inSight(c, r);
        if (seen != (want[i] != 0) && clearance[i] > 1) ++cellFar;
        if (seen) {
          EXPECT_EQ(anl->towerCnt, 1);
        }
      }
    EXPECT_EQ(far, 0) << e.x << " " << e.y;
    EXPECT_EQ(cellFar, 0) << e.x << " " << e.y;
    EXPECT_LE(differ, cells / 200) << e.x << " " << e.y;
    EXPECT_GT(hidden, cells / 20) << e.x << " " << e.y;
  }
  anl->fwg->addPoint(X0 + 300, Y0 + 600);
  anl->fwg->addPoint(X0 + 1200, Y0 + 450);   // east of the area
  anl->fwg->getItem(0)->z = 60;
  anl->fwg->getItem(1)->z = 90;
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(anl->towers.size(), 2u);
  std::vector<int> counts(static_cast<size_t>(cells), 0);
  std::vector<double> least(static_cast<size_t>(cells), 1e9);
  for (const towerRec& t : anl->towers) {
    std::vector<double> clearance;
    std::vector<int> s = referenceSight(*anl, t.xi, t.yi, t.z + t.h, 0.5, &clearance);
    for (size_t i = 0; i < s.size(); ++i) {
      counts[i] += s[i];
      least[i] = std::min(least[i], clearance[i]);
    }
  }
  int differ = 0, far = 0, cellFar = 0;
  // each turbine a cell sees is marked and counts the cell
  for (towerRec& t : anl->towers) {
    t.inSight = false;
    t.percent = 0;
  }
  int counted = 0;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) {
      size_t i = static_cast<size_t>(r) * anl->cols() + c;
      if (anl->shedDepth->getitem(c, r) != counts[i]) {
        ++differ;
        if (least[i] > 1) ++far;
      }
      // one cell against every turbine: the count of those that see it
      const bool seen = anl->inSight(c, r);
      counted += anl->towerCnt;
      if (least[i] > 1 && (anl->towerCnt != counts[i] || seen != (counts[i] > 0))) ++cellFar;
    }
  EXPECT_GT(counted, 0);
  // a turbine's own cell sees it without being counted: the first turbine stands on the area
  EXPECT_EQ(anl->towers[0].percent + anl->towers[1].percent, counted + 1);
  for (const towerRec& t : anl->towers) EXPECT_EQ(t.inSight, t.percent > 0);
  EXPECT_EQ(far, 0);
  EXPECT_EQ(cellFar, 0);
  EXPECT_LE(differ, cells / 200);
}

TEST_F(AnalysisSight, FromASourceOffTheAreaEveryCellGetsExactlyItsOwnLine) {
  // Off the grid there is no sweep: every cell's line is marched, passing over stretches whose
  // ground stays under it, and must give the straightforward march's answer wherever the line
  // clears the ground by more than rounding. Narrow walls on the lines where stretches meet
  // make a stretch passed over that should not have been show.
  // walls along every 16th column and row of the grid below (which starts at X0 − 150, Y0 + 600)
  auto wall = [](double m) {
    double off = std::fabs(std::remainder(m, 80.0));
    return std::max(0.0, 9 * (1 - off / 7.5));
  };
  makeTerrain(321, 181, X0 - 200, Y0 - 200, 5, [&](double x, double y) {
    return valley(x, y) + 6 * std::sin((x - X0) / 23) * std::cos((y - Y0) / 31) +
           std::max(wall(x - (X0 - 150)), wall(Y0 + 600 - y));
  });
  analyse(X0 + 600, Y0 + 200, 300, 160, 5);
  struct Source {
    double x, y, h;
  };
  // The last source stands north of the area between the columns of nodes 95 and 96, beside the
  // wall on column 96: its lines south run between those columns, where the samples lean on the
  // wall's column, shared by the blocks either side of it.
  for (const Source& s : {Source{X0 + 1380, Y0 + 230, 40}, Source{X0 - 180, Y0 + 650, 25},
                          Source{X0 + 300, Y0 + 680, 60}, Source{X0 + 328, Y0 + 640, 15}}) {
    anl->fwg = std::make_unique<TgobArray>();
    anl->fwg->addPoint(s.x, s.y);
    anl->fwg->getItem(0)->z = s.h;
    anl->DrawViewShed(*anl->view, 1);
    ASSERT_EQ(anl->towers.size(), 1u);
    const towerRec& t = anl->towers[0];
    ASSERT_FALSE(t.xi >= 0 && t.yi >= 0 && t.xi < anl->cols() && t.yi < anl->rows());
    std::vector<double> clearance;
    std::vector<int> want = referenceSight(*anl, t.xi, t.yi, t.z + t.h, 0.5, &clearance);
    int differ = 0, hidden = 0;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) {
        size_t i = static_cast<size_t>(r) * anl->cols() + c;
        hidden += !want[i];
        if ((anl->shedDepth->getitem(c, r) > 0) != (want[i] != 0) && clearance[i] > 1e-6) ++differ;
      }
    EXPECT_EQ(differ, 0) << s.x << " " << s.y;
    EXPECT_GT(hidden, anl->cols() * anl->rows() / 20) << s.x << " " << s.y;
    EXPECT_LT(hidden, anl->cols() * anl->rows() * 19 / 20) << s.x << " " << s.y;
  }
}

TEST_F(AnalysisSight, BadInputGetsAMessageAndNoPass) {
  std::vector<std::string> said;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 0;
  };
  // the analysis area reaches past the terrain's east edge: a viewpoint there has no ground
  makeTerrain(61, 61, X0, Y0, 10, [](double, double) { return 50; });
  analyse(X0 + 600, Y0 + 300, 60, 40, 10);
  anl->shedx = X0 + 800;
  anl->shedy = Y0 + 300;
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("outside the terrain"), std::string::npos);
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) ASSERT_EQ(anl->shedDepth->getitem(c, r), 0);
  // a viewpoint off the analysis area
  anl->shedx = X0 + 2000;
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[1].find("outside the analysis area"), std::string::npos);
  // an area one row high
  analyse(X0 + 300, Y0 + 300, 60, 1, 10);
  anl->shedx = X0 + 300;
  anl->shedy = Y0 + 300;
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_NE(said[2].find("two cells"), std::string::npos);
  onMessageBox = nullptr;
}

TEST_F(AnalysisSight, TheWideSweepGivesTheSameCellsAsThePlainOne) {
  if (!cpuWideAvx2()) GTEST_SKIP() << "no AVX2 here, or the plain paths were asked for";
  const SwitchGuard kept(sightLanesWide(), setSightLanesWide);
  // rough ground, eyes on a cell, between cells, near each edge and in a corner, so that rows
  // end where eight cells would lean on nodes past the row's end
  makeTerrain(141, 141, X0 - 200, Y0 - 200, 10, [](double x, double y) {
    return valley(x, y) + 6 * std::sin((x - X0) / 23) * std::cos((y - Y0) / 31) + 3 * std::sin((x + y - X0) / 7);
  });
  analyse(X0 + 500, Y0 + 500, 117, 93, 9);
  struct Eye {
    double x, y, h;
  };
  for (const Eye& e : {Eye{X0 + 520, Y0 + 470, 1.6}, Eye{X0 + 213.3, Y0 + 777.7, 5}, Eye{X0 + 1008, Y0 + 510, 2},
                       Eye{X0 + 3, Y0 + 96, 30}, Eye{X0 + 990, Y0 + 905, 12}}) {
    anl->shedx = e.x;
    anl->shedy = e.y;
    anl->obH = e.h;
    std::vector<int> cells[2];
    for (bool wide : {false, true}) {
      setSightLanesWide(wide);
      ASSERT_EQ(sightLanesWide(), wide);
      // the pass keeps a mask of the right size as it finds it: every cell must be written
      // afresh, none left at the 255 put there first
      if (anl->shedDepth) anl->shedDepth->clear();
      anl->DrawViewShed(*anl->view, 1);
      int unwritten = 0;
      for (int r = 0; r < anl->rows(); ++r)
        for (int c = 0; c < anl->cols(); ++c) {
          cells[wide].push_back(anl->shedDepth->getitem(c, r));
          unwritten += cells[wide].back() > 1;
        }
      EXPECT_EQ(unwritten, 0) << e.x << " " << e.y << (wide ? " wide" : " plain");
    }
    int differ = 0, hidden = 0;
    for (size_t i = 0; i < cells[0].size(); ++i) {
      differ += cells[0][i] != cells[1][i];
      hidden += cells[0][i] == 0;
    }
    EXPECT_EQ(differ, 0) << e.x << " " << e.y;
    // enough of the area hidden and seen that the comparison means something
    EXPECT_GT(hidden, static_cast<int>(cells[0].size()) / 20) << e.x << " " << e.y;
    EXPECT_LT(hidden, static_cast<int>(cells[0].size()) * 19 / 20) << e.x << " " << e.y;
  }
}
