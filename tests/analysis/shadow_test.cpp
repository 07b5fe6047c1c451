#include "analysis_fixture.h"
#include "sample_terrain.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <cmath>

using AnalysisShadow = AnalysisTest;

namespace {

constexpr double X0 = 400000, Y0 = 300000;
constexpr double kDeg = M_PI / 180;

// a ridge 20 m high running north to south at x = X0 + crest, 50 m wide each side, on a plain of 100 m
double ridge(double x, double crest) { return 100 + std::max(0.0, 20 - 0.4 * std::fabs(x - X0 - crest)); }

int shadowed(Tanalysis& a) {
  int n = 0;
  for (int r = 0; r < a.rows(); ++r)
    for (int c = 0; c < a.cols(); ++c) n += a.sunBm->isWhite(c, r);
  return n;
}

struct Sun {
  double bearing, elevation;
};
// along the grid's axes and between them, and low to very low
const Sun kSuns[] = {{0, 10},  {90, 10},  {180, 6},   {270, 10}, {45, 10}, {135, 4},
                     {200, 10}, {333, 3}, {90, 1.5}, {225, 0.4}, {0, 0.4}};

// Pass 1 under each sun against each cell's own march asking the terrain model at every
// sample: no cell may differ. The suns must leave a fair share of the cells in shadow and
// of them lit, or the comparison shows little.
void expectEachCellsOwnMarch(Tanalysis& a) {
  int shaded = 0, cells = 0;
  for (const Sun& sun : kSuns) {
    a.sunBearing = sun.bearing;
    a.sunElevation = sun.elevation;
    a.DrawHardSun(*a.view, 1);
    int differ = 0;
    for (int r = 0; r < a.rows(); ++r)
      for (int c = 0; c < a.cols(); ++c) {
        const bool want = a.inShadow(c, r);
        shaded += want;
        differ += a.sunBm->isWhite(c, r) != want;
      }
    cells += a.rows() * a.cols();
    EXPECT_EQ(differ, 0) << sun.bearing << " " << sun.elevation;
  }
  EXPECT_GT(shaded, cells / 10);
  EXPECT_LT(shaded, cells * 9 / 10);
}

}  // namespace

TEST_F(AnalysisShadow, ThePassShadesTheCellsEachCellsOwnMarchShades) {
  // Over two tiles side by side with a hole of no data in the first, on hollows and knolls...
  auto crate = [](double x, double y) {
    return 100 + 25 * std::sin(2 * M_PI * (x - X0) / 300) * std::sin(2 * M_PI * (y - Y0) / 260) + 0.05 * (x - X0);
  };
  auto holed = [&](double x, double y) {
    return std::hypot(x - X0 - 300, y - Y0 - 250) < 12 ? -9999 : crate(x, y);
  };
  GBter.reset();
  build("two.terDb", "grid",
        {writeAsc("west.asc", 101, 121, X0, Y0, 5, holed), writeAsc("east.asc", 100, 121, X0 + 505, Y0, 5, crate)});
  GBter = std::make_unique<TterLite2>(file("two.terDb"));
  analyse(X0 + 500, Y0 + 300, 80, 90, 5);
  expectEachCellsOwnMarch(*anl);
  // ...over a field of posts standing 9 m over their neighbours here and there, where the
  // surface bulges most between its posts...
  auto pillars = [](double x, double y) {
    const uint32_t i = static_cast<uint32_t>(std::lround((x - X0) / 5)), j = static_cast<uint32_t>(std::lround((y - Y0) / 5));
    const uint32_t k = (i * 2654435761u) ^ (j * 2246822519u);
    return 100 + 0.02 * (x - X0) + ((k >> 7) % 10 < 3 ? 9.0 : 0.0);
  };
  makeTerrain(81, 81, X0, Y0, 5, pillars);
  analyse(X0 + 200, Y0 + 200, 100, 100, 3);
  expectEachCellsOwnMarch(*anl);
  // ...and on the sample terrain, whose tiles of fine data lie over coarse data, at the west
  // edge of the fine data
  std::string terrain = sampleTerrain();
  ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
  GBter = std::make_unique<TterLite2>(terrain);
  analyse(292000, 704600, 90, 70, 40);
  expectEachCellsOwnMarch(*anl);
}

TEST_F(AnalysisShadow, ARidgeCastsAShadowOfItsHeightOverTheTangentOfTheSun) {
  makeTerrain(301, 41, X0, Y0, 5, [](double x, double) { return ridge(x, 400); });
  analyse(X0 + 600, Y0 + 100, 400, 20, 2);   // x from X0 + 200 to X0 + 1000
  anl->sunBearing = 270;                     // the sun in the west, the shadow to the east
  for (double e : {10.0, 15.0, 20.0}) {   // below the 21.8 degrees of the far slope
    anl->sunElevation = e;
    anl->DrawHardSun(*anl->view, 1);
    int row = 10, crestCol = static_cast<int>(std::lround((X0 + 400 - anl->view->leftx()) / 2));
    int last = -1;
    for (int c = crestCol; c < anl->cols(); ++c)
      if (anl->sunBm->isWhite(c, row)) last = c;
    double length = 20 / std::tan(e * kDeg);
    // the march steps 8 cells at a time by the time it reaches the crest
    EXPECT_NEAR((last - crestCol) * 2.0, length, 16) << e;
    // the sunny side of the ridge and the plain before it are lit
    for (int c = 0; c < crestCol - 2; ++c) ASSERT_FALSE(anl->sunBm->isWhite(c, row)) << e << " " << c;
  }
}

TEST_F(AnalysisShadow, SunAtOrBelowTheHorizonAndOddBearings) {
  makeTerrain(61, 61, X0, Y0, 10, [](double, double) { return 100; });
  analyse(X0 + 300, Y0 + 300, 40, 30, 10);
  for (double e : {0.0, -5.0}) {
    anl->sunElevation = e;
    anl->DrawHardSun(*anl->view, 1);
    EXPECT_EQ(shadowed(*anl), 40 * 30) << e;
    // a cell's own march with the sun not climbing: in shadow at once (a flat ray over the
    // plain never rises past the top nor passes under the ground)
    EXPECT_TRUE(anl->inShadow(20, 15)) << e;
  }
  // a sun a millionth of a degree up over a plain: the march ends, nothing is shadowed (how
  // soon it ends is measured in bench/shadow_grazing.cpp)
  anl->sunElevation = 1e-6;
  anl->DrawHardSun(*anl->view, 1);
  EXPECT_EQ(shadowed(*anl), 0);
  // a bearing of 720 degrees is north
  anl->sunElevation = 10;
  anl->sunBearing = 720;
  anl->computeSunVector();
  EXPECT_NEAR(anl->sunX, 0, 1e-12);
  EXPECT_NEAR(anl->sunY, std::cos(10 * kDeg), 1e-12);
}

TEST_F(AnalysisShadow, TerrainBeyondTheAreaCastsShadowsIntoIt) {
  // the ridge lies west of the analysed area
  makeTerrain(301, 41, X0, Y0, 5, [](double x, double) { return ridge(x, 300); });
  analyse(X0 + 800, Y0 + 100, 300, 20, 2);   // x from X0 + 500
  anl->sunBearing = 270;
  anl->sunElevation = 3;   // a shadow 380 m long, reaching X0 + 680
  anl->DrawHardSun(*anl->view, 1);
  EXPECT_TRUE(anl->sunBm->isWhite(0, 10));
  EXPECT_FALSE(anl->sunBm->isWhite(anl->cols() - 1, 10));
}

TEST_F(AnalysisShadow, TheSampleThatClimbsPastTheTopStillMeetsHigherGroundBeyondTheArea) {
  // flat ground at 100 m (the top is 300 m) and, east of the area, a plateau at 1000 m
  const double left = X0 + 100 - 20 * 2 / 2;   // the grid's left edge: centre − width × mp / 2
  const double plateau = left + 10 * 2 + 341;
  makeTerrain(121, 21, X0, Y0, 5, [&](double x, double) { return x >= plateau ? 1000.0 : 100.0; });
  analyse(X0 + 100, Y0 + 50, 20, 5, 2);
  ASSERT_DOUBLE_EQ(anl->maxz, 100);
  anl->sunBearing = 90;
  anl->sunElevation = 30;
  anl->DrawHardSun(*anl->view, 1);
  // From column 10 the last sample under the top (386 m along the ray, 334 m east) is on the
  // plain and the next one (402 m along, 301 m high, 348 m east) is on the plateau: shadow.
  // From column 3 that sample still falls short of the plateau: lit.
  EXPECT_TRUE(anl->sunBm->isWhite(10, 2));
  EXPECT_TRUE(anl->inShadow(10, 2));
  EXPECT_FALSE(anl->sunBm->isWhite(3, 2));
  EXPECT_FALSE(anl->inShadow(3, 2));
}

TEST_F(AnalysisShadow, PassTwoDarkensByTheHardPercentAndEscKeepsTheRestLit) {
  makeTerrain(301, 41, X0, Y0, 5, [](double x, double) { return ridge(x, 400); });
  analyse(X0 + 600, Y0 + 100, 400, 20, 2);
  anl->sunBearing = 270;
  anl->sunElevation = 10;
  anl->slopemode = 0;
  anl->altMode = 0;
  anl->sunMode = 2;
  anl->DrawBaseMap();   // pass 1 runs within the rebuild
  int c = static_cast<int>(std::lround((X0 + 420 - anl->view->leftx()) / 2));
  ASSERT_TRUE(anl->sunBm->isWhite(c, 10));
  // the live layer: the grid view draws into a picture of its own meanwhile
  Tbm24 live;
  live.setsize(anl->cols(), anl->rows());
  TCanvas* own = anl->view->canvas;
  anl->view->canvas = &live.cv();
  // a strength above 100 (a hand-edited setting) darkens to black, not round to light
  for (auto [hard, red] : {std::pair{40, 153}, {0, 255}, {150, 0}}) {
    anl->hardPercent = hard;
    anl->DrawHardSun(*anl->view, 2);
    Tbgr shade, lit;
    anl->livebm->getPixel(c, 10, shade);
    anl->livebm->getPixel(5, 10, lit);
    EXPECT_EQ(shade.red, red) << hard;
    EXPECT_EQ(lit.red, 255);
    live.getPixel(c, 10, shade);
    EXPECT_EQ(shade.red, red) << hard;
  }
  anl->view->canvas = own;
  // a rebuild asked to keep the mask keeps it
  anl->sunElevation = 80;
  anl->redrawflags = {1};
  anl->DrawBaseMap();
  EXPECT_TRUE(anl->sunBm->isWhite(c, 10));

  // Esc in the first row: the rest stays lit and pass 2 is skipped while the flag is set
  anl->sunElevation = -1;
  anl->onPercent = [&](TObject*) { os->setabort(true); };
  anl->DrawHardSun(*anl->view, 1);
  anl->onPercent = nullptr;
  EXPECT_TRUE(anl->sunBm->isWhite(3, 0));
  EXPECT_EQ(shadowed(*anl), anl->cols());
  anl->livebm.reset();
  anl->DrawHardSun(*anl->view, 2);
  EXPECT_FALSE(anl->livebm);
  os->setabort(false);
}
