#include "analysis_fixture.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_stream.h"

#include <cmath>

using AnalysisGrid = AnalysisTest;

namespace {
constexpr double X0 = 400000, Y0 = 300000;

// degrees between two bearings, the short way round
double bearingGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }
}  // namespace

TEST_F(AnalysisGrid, HeightsMatchTheTerrainAndLookupsReadTheCellOfThePoint) {
  // a dome over 1 km of 10 m nodes, sampled at 4 m a cell so that cells fall between nodes
  makeTerrain(101, 101, X0, Y0, 10, [](double x, double y) {
    double dx = x - X0 - 500, dy = y - Y0 - 500;
    return 50 + 80 * std::exp(-(dx * dx + dy * dy) / 90000);
  });
  analyse(X0 + 500, Y0 + 500, 200, 150, 4);
  ASSERT_EQ(anl->cols(), 200);
  ASSERT_EQ(anl->rows(), 150);
  EXPECT_DOUBLE_EQ(anl->view->leftx(), X0 + 100);
  EXPECT_DOUBLE_EQ(anl->view->topy(), Y0 + 800);
  double worst = 0;
  for (int r = 0; r < anl->rows(); r += 7)
    for (int c = 0; c < anl->cols(); c += 7) {
      double x = X0 + 100 + c * 4, y = Y0 + 800 - r * 4;
      double want = GBter->getZ(x, y);
      worst = std::max(worst, std::fabs(gridZ(c, r) - want));
      // the lookups answer the cell whose world point this is, with no step east or south
      EXPECT_DOUBLE_EQ(anl->getZ(x, y), gridZ(c, r));
      int32_t col, row;
      ASSERT_TRUE(anl->getColRow(x + 1.9, y - 1.9, col, row));
      EXPECT_EQ(col, c);
      EXPECT_EQ(row, r);
    }
  EXPECT_LE(worst, 0.0005);
  // every cell holds what the terrain model gives its point alone: the height in millimetres,
  // slope and bearing in hundredths of a degree
  int differ = 0;
  for (int r = 0; r < anl->rows(); ++r)
    for (int c = 0; c < anl->cols(); ++c) {
      double slope, bearing;
      const double z = GBter->getZ(X0 + 100 + c * 4, Y0 + 800 - r * 4, slope, bearing);
      double b = std::fmod(bearing * 180 / M_PI, 360.0);
      if (b < 0) b += 360;
      const uint32_t s100 = static_cast<uint32_t>(std::nearbyint(slope * 180 / M_PI * 100));
      const uint32_t b100 = static_cast<uint32_t>(std::nearbyint(b * 100)) % 36000;
      differ += anl->depth->getitemi(c, r) != static_cast<int32_t>(std::nearbyint(z * 1000)) ||
                anl->depth2->getitem(c, r) != (s100 | b100 << 16);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_DOUBLE_EQ(anl->minz, anl->localMinz);
  EXPECT_GT(anl->maxz, 120);
  // outside the grid: no cell, and the height of the nearest edge cell
  int32_t col, row;
  EXPECT_FALSE(anl->getColRow(X0 + 97, Y0 + 500, col, row));
  EXPECT_EQ(col, -1);
  EXPECT_DOUBLE_EQ(anl->getZ(X0 - 5000, Y0 + 800), gridZ(0, 0));
}

TEST_F(AnalysisGrid, OnARampTheViewpointHeightIsTheGroundUnderIt) {
  // rising 1 m a metre to the east: a lookup one cell off would be off by a cell's rise
  makeTerrain(61, 61, X0, Y0, 10, [](double x, double) { return x - X0; });
  analyse(X0 + 300, Y0 + 300, 100, 100, 5);
  for (double x : {X0 + 50.0, X0 + 175.0, X0 + 300.0, X0 + 545.0})
    EXPECT_NEAR(anl->getZ(x, Y0 + 300), x - X0, 0.001) << x;
  anl->shedx = X0 + 175;
  anl->shedy = Y0 + 300;
  anl->obH = 1.6;
  anl->DrawViewShed(*anl->view, 1);
  EXPECT_NEAR(anl->obz, 175 + 1.6, 0.001);
  EXPECT_DOUBLE_EQ(anl->col0, 25);
}

TEST_F(AnalysisGrid, InterpolationReproducesTiltedPlanesAndTheirSlopeAndBearing) {
  struct Plane {
    double gx, gy;
  };
  // gradients east and north; the bearing stored is the direction in which the ground falls
  const Plane planes[] = {{0.3, 0.1}, {-0.5, 0}, {0, 0.2}, {0.7, -0.7}, {-0.05, -0.12}};
  for (const Plane& p : planes) {
    makeTerrain(41, 41, X0, Y0, 10, [&](double x, double y) { return 300 + p.gx * (x - X0) + p.gy * (y - Y0); });
    analyse(X0 + 200, Y0 + 200, 60, 60, 5);
    double slope = std::atan(std::hypot(p.gx, p.gy)) * 180 / M_PI;
    double fall = std::atan2(-p.gx, -p.gy) * 180 / M_PI;
    for (double fx : {0.13, 0.5, 0.81})
      for (double fy : {0.07, 0.5, 0.93}) {
        double x = X0 + 60 + fx * 280, y = Y0 + 60 + fy * 280;
        double s, b;
        double z = anl->getZinter(x, y, s, b);
        EXPECT_NEAR(z, 300 + p.gx * (x - X0) + p.gy * (y - Y0), 0.001);
        EXPECT_NEAR(s * 180 / M_PI, slope, 0.02);
        EXPECT_LE(bearingGap(b * 180 / M_PI, fall), 0.02) << p.gx << " " << p.gy;
        double cs, cb;
        anl->getZ(x, y, cs, cb);
        EXPECT_NEAR(cs, slope, 0.02);
        EXPECT_LE(bearingGap(cb, fall), 0.02) << p.gx << " " << p.gy;
      }
  }
}

TEST_F(AnalysisGrid, PointsJustOffTheGridTakeTheTerrainModelsHeight) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double) { return (x - X0) * (x - X0) / 100; });
  analyse(X0 + 200, Y0 + 200, 60, 60, 5);
  const double left = anl->view->leftx(), top = anl->view->topy();
  for (const auto& [x, y] : {std::pair{left - 2.5, Y0 + 200.0}, std::pair{X0 + 200.0, top + 2.5}}) {
    double s, b, ts, tb;
    EXPECT_DOUBLE_EQ(anl->getZinter(x, y, s, b), GBter->getZ(x, y, ts, tb)) << x << " " << y;
  }
}

TEST_F(AnalysisGrid, DoubleResolutionCoversTheSameAreaAtHalfTheCell) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double) { return x - X0; });
  analyse(X0 + 200, Y0 + 200, 80, 60, 4);
  double left = anl->view->leftx(), bottom = anl->view->bottomy();
  anl->magnify = 2;
  anl->setMapView(&mapView);
  EXPECT_EQ(anl->cols(), 160);
  EXPECT_EQ(anl->rows(), 120);
  EXPECT_DOUBLE_EQ(anl->view->mp(), 2);
  EXPECT_DOUBLE_EQ(anl->view->leftx(), left);
  EXPECT_DOUBLE_EQ(anl->view->bottomy(), bottom);
  EXPECT_EQ(anl->bm->width(), 160);
}

TEST_F(AnalysisGrid, PointsLeftAtTheOriginMoveToTheCentreAndBadViewsGiveAnEmptyGrid) {
  makeTerrain(21, 21, X0, Y0, 10, [](double, double) { return 10; });
  anl = std::make_unique<Tanalysis>();
  EXPECT_EQ(anl->obX, 0);
  analyse(X0 + 100, Y0 + 100, 40, 40, 5);
  EXPECT_DOUBLE_EQ(anl->obX, X0 + 100);
  EXPECT_DOUBLE_EQ(anl->shedy, Y0 + 100);
  // a view of size 0 and one without a scale: nothing to sample, every pass a no-op
  for (double mp : {5.0, 0.0}) {
    mapView.box = TRect{0, 0, mp > 0 ? 0 : 40, 40};
    mapView.setmp(mp);
    anl->setMapView(&mapView);
    EXPECT_EQ(anl->cols() * anl->rows(), 0);
    EXPECT_EQ(anl->minz, 0);
    EXPECT_EQ(anl->maxz, 0);
    anl->sunMode = 3;
    anl->shedMode = 1;
    anl->slopemode = 7;
    anl->altMode = 25;
    anl->DrawBaseMap();
    EXPECT_EQ(anl->getZ(X0, Y0), 0);
    EXPECT_FALSE(anl->saveImage(file("empty.bmp")));
  }
}

// before the national terrain is fetched the model has no file: every height is one it cannot give
TEST_F(AnalysisGrid, WhereTheTerrainModelHasNoDataTheGridIsSeaLevel) {
  GBter = std::make_unique<TterLite2>(file("absent.terDb"));
  analyse(X0, Y0, 30, 20, 10);
  EXPECT_EQ(anl->cols(), 30);
  EXPECT_EQ(anl->maxz, 0);
  EXPECT_EQ(anl->minz, 0);
  EXPECT_EQ(anl->getZinter(X0 + 3, Y0 + 3), 0);
  anl->sunMode = 3;
  anl->shedMode = 1;
  anl->DrawBaseMap();
}

TEST_F(AnalysisGrid, ExportedImageCarriesAWorldFileOfTheGrid) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double y) { return (x - X0) * 0.2 + (y - Y0) * 0.1; });
  analyse(X0 + 200, Y0 + 200, 50, 40, 6);
  anl->DrawBaseMap();
  for (const char* name : {"a.bmp", "a.tif", "a.jpg"}) {
    std::string f = file(name);
    ASSERT_TRUE(anl->saveImage(f)) << name;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(getImageSize(f, w, h));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 40);
    double x, y, mp;
    ASSERT_TRUE(getWorldFile(worldFileName(f), x, y, mp)) << name;
    EXPECT_DOUBLE_EQ(mp, 6);
    EXPECT_NEAR(x, anl->view->leftx(), 6);
    EXPECT_NEAR(y, anl->view->topy(), 6);
  }
}
