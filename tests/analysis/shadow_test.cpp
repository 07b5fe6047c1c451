#include "analysis_fixture.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <chrono>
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

}  // namespace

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
  }
  // a sun a millionth of a degree up over a plain: the march ends, nothing is shadowed
  anl->sunElevation = 1e-6;
  auto start = std::chrono::steady_clock::now();
  anl->DrawHardSun(*anl->view, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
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
  for (int hard : {40, 0}) {
    anl->hardPercent = hard;
    anl->DrawHardSun(*anl->view, 2);
    Tbgr shade, lit;
    anl->livebm->getPixel(c, 10, shade);
    anl->livebm->getPixel(5, 10, lit);
    EXPECT_EQ(shade.red, hard ? 153 : 255);
    EXPECT_EQ(lit.red, 255);
    live.getPixel(c, 10, shade);
    EXPECT_EQ(shade.red, hard ? 153 : 255);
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
