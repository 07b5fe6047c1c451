#include "analysis_fixture.h"
#include "platform/p_files.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

using AnalysisShade = AnalysisTest;

namespace {

constexpr double X0 = 400000, Y0 = 300000;
constexpr double kDeg = M_PI / 180;

double hills(double x, double y) {
  double u = (x - X0) / 1000, v = (y - Y0) / 1000;
  return 120 + 60 * std::sin(3.1 * u) * std::cos(2.3 * v) + 25 * std::sin(7.7 * u + 2.1 * v) + 40 * u * v;
}

bool haveTool(const std::string& name) { return !commandOutput("command -v " + name + " 2>/dev/null").empty(); }

// the cells of an ASCII grid, row 0 the northernmost
std::vector<std::vector<double>> readAsc(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  int cols = 0, rows = 0;
  double v;
  for (int i = 0; i < 6 && in >> key; ++i) {
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    if (key == "ncols") in >> cols;
    else if (key == "nrows") in >> rows;
    else if (key == "dx" || key == "dy" || key == "cellsize" || key == "xllcorner" || key == "yllcorner" ||
             key == "nodata_value" || key == "xllcenter" || key == "yllcenter")
      in >> v;
    else break;
  }
  std::vector<std::vector<double>> g(rows, std::vector<double>(cols));
  // the first number may already have been read as a key when there is no NODATA line
  bool pending = key != "nodata_value" && !key.empty() && std::isdigit(static_cast<unsigned char>(key[0]));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (pending) {
        g[r][c] = std::stod(key);
        pending = false;
      } else {
        in >> g[r][c];
      }
    }
  return g;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * (v.size() - 1))];
}

Tbgr pixel(Tanalysis& a, int c, int r) {
  Tbgr p;
  a.bm->getPixel(c, r, p);
  return p;
}

}  // namespace

TEST_F(AnalysisShade, SlopeAgreesWithHornsMethodOnTheSameNodes) {
  // 10 m nodes; the grid samples exactly the nodes so that both read the same heights
  makeTerrain(121, 121, X0, Y0, 10, hills);
  analyse(X0 + 600, Y0 + 600, 100, 100, 10);
  ASSERT_DOUBLE_EQ(anl->view->leftx(), X0 + 100);
  std::vector<double> diffs;
  for (int r = 1; r < 99; ++r)
    for (int c = 1; c < 99; ++c) {
      auto z = [&](int dc, int dr) { return hills(X0 + 100 + (c + dc) * 10, Y0 + 1100 - (r + dr) * 10); };
      double dzdx = ((z(1, -1) + 2 * z(1, 0) + z(1, 1)) - (z(-1, -1) + 2 * z(-1, 0) + z(-1, 1))) / 80;
      double dzdy = ((z(-1, -1) + 2 * z(0, -1) + z(1, -1)) - (z(-1, 1) + 2 * z(0, 1) + z(1, 1))) / 80;
      double horn = std::atan(std::hypot(dzdx, dzdy)) / kDeg;
      double s, b;
      double x, y;
      anl->cellXY(c, r, x, y);
      anl->getZ(x, y, s, b);
      diffs.push_back(std::fabs(s - horn));
    }
  // the terrain model's slope is that of its smooth surface at the node; Horn's averages a
  // 3 × 3 neighbourhood, so they differ most on sharp bends
  RecordProperty("horn_median", std::to_string(quantile(diffs, 0.5)));
  RecordProperty("horn_p95", std::to_string(quantile(diffs, 0.95)));
  EXPECT_LT(quantile(diffs, 0.5), 0.05);
  EXPECT_LT(quantile(diffs, 0.95), 0.1);
}

TEST_F(AnalysisShade, SlopeAndSunAngleAgreeWithGdaldem) {
  if (!haveTool("gdaldem")) GTEST_SKIP() << "gdaldem is not installed";
  makeTerrain(121, 121, X0, Y0, 10, hills);
  analyse(X0 + 600, Y0 + 600, 100, 100, 10);
  // the analysed area as an ASCII grid of its own cells
  std::string in = writeAsc("area.asc", 100, 100, X0 + 100, Y0 + 110, 10,
                            [&](double x, double y) { return anl->getZ(x, y); });
  std::string slope = file("slope.asc");
  ASSERT_EQ(std::system(("gdaldem slope -q -of AAIGrid " + in + " " + slope).c_str()), 0);
  auto gs = readAsc(slope);
  ASSERT_EQ(gs.size(), 100u);
  std::vector<double> diffs;
  for (int r = 1; r < 99; ++r)
    for (int c = 1; c < 99; ++c) diffs.push_back(std::fabs((anl->depth2->getitem(c, r) & 0xFFFF) / 100.0 - gs[r][c]));
  RecordProperty("gdal_slope_median", std::to_string(quantile(diffs, 0.5)));
  RecordProperty("gdal_slope_p95", std::to_string(quantile(diffs, 0.95)));
  EXPECT_LT(quantile(diffs, 0.5), 0.05);
  EXPECT_LT(quantile(diffs, 0.95), 0.1);

  struct Sun {
    double bearing, elevation;
  };
  for (Sun sun : {Sun{135, 30}, Sun{250, 12}, Sun{10, 55}}) {
    std::string shade = file("shade.asc");
    std::string cmd = "gdaldem hillshade -q -of AAIGrid -az " + Tos::DoubleToStrUK(1, sun.bearing) + " -alt " +
                      Tos::DoubleToStrUK(1, sun.elevation) + " " + in + " " + shade;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto gh = readAsc(shade);
    anl->sunBearing = sun.bearing;
    anl->sunElevation = sun.elevation;
    anl->computeSunVector();
    diffs.clear();
    for (int r = 1; r < 99; ++r)
      for (int c = 1; c < 99; ++c) {
        double ours = 1 + 254 * std::max(0.0, std::cos(anl->angleToSun(c, r)));
        diffs.push_back(std::fabs(ours - gh[r][c]));
      }
    RecordProperty("hillshade_" + std::to_string(int(sun.bearing)),
                   std::to_string(quantile(diffs, 0.5)) + " " + std::to_string(quantile(diffs, 0.95)));
    EXPECT_LT(quantile(diffs, 0.5), 1) << sun.bearing;
    EXPECT_LT(quantile(diffs, 0.95), 2) << sun.bearing;
  }
}

TEST_F(AnalysisShade, SlopeShadingAndSteepSlopesTintByTheirPercentages) {
  struct Case {
    double slopeDegrees;
    uint32_t slopemode;
    int slopepercent;
    double slopemax;
    Tbgr want;
  };
  const Case cases[] = {
      {10, 1, 25, 25, Tbgr{230, 230, 230}},   // 10 degrees at 25 percent darkens by 10 percent
      {25, 1, 100, 25, Tbgr{0, 0, 0}},         // 25 degrees or more at 100 percent is black
      {40, 1, 100, 25, Tbgr{0, 0, 0}},
      {30, 2, 0, 30, Tbgr{153, 153, 255}},     // at the steep limit: 40 percent red
      {30, 2, 0, 15, Tbgr{51, 51, 255}},       // at twice the limit: 80 percent
      {20, 2, 0, 25, Tbgr{255, 255, 255}},
  };
  for (const Case& k : cases) {
    double g = std::tan(k.slopeDegrees * kDeg);
    makeTerrain(41, 41, X0, Y0, 10, [&](double x, double) { return 500 + g * (x - X0); });
    analyse(X0 + 200, Y0 + 200, 40, 40, 5);
    anl->altMode = 0;
    anl->slopemode = k.slopemode;
    anl->slopepercent = k.slopepercent;
    // a cell exactly at the limit counts as steep: the limit is the cell's own stored slope
    anl->slopemax = k.slopemode == 2 && k.slopemax == k.slopeDegrees
                        ? (anl->depth2->getitem(20, 20) & 0xFFFF) / 100.0
                        : k.slopemax;
    anl->DrawBaseMap();
    Tbgr p = pixel(*anl, 20, 20);
    EXPECT_NEAR(p.blue, k.want.blue, 1) << k.slopeDegrees << " " << k.slopemode;
    EXPECT_NEAR(p.green, k.want.green, 1) << k.slopeDegrees;
    EXPECT_NEAR(p.red, k.want.red, 1) << k.slopeDegrees;
  }
}

TEST_F(AnalysisShade, ContoursOnAConeLieOnTheCirclesOfEachStep) {
  const double cx = X0 + 500, cy = Y0 + 500;
  // the terrain reaches past the view: its model has no smooth surface on its outer nodes
  makeTerrain(141, 141, X0 - 200, Y0 - 200, 10,
              [&](double x, double y) { return 100 - 0.1 * std::hypot(x - cx, y - cy); });
  analyse(cx, cy, 200, 200, 5);
  anl->altMode = 8;
  anl->slopemode = 0;
  anl->contourColour = Tbgr{0, 0, 255};
  anl->contourOpacity = 50;
  anl->DrawBaseMap();
  // 50 percent toward red on the contours of 50 m and 75 m, 25 percent on the others
  const Tbgr full{128, 128, 255}, half{191, 191, 255};
  std::vector<int> hits(20, 0);
  int stray = 0;
  for (int r = 0; r < 200; ++r)
    for (int c = 0; c < 200; ++c) {
      Tbgr p = pixel(*anl, c, r);
      if (isWhite(p)) continue;
      double x, y;
      anl->cellXY(c, r, x, y);
      double radius = std::hypot(x - cx, y - cy);
      int k = static_cast<int>(std::lround(radius / 50));   // circles every 50 m: z = 100 − 5k
      if (std::fabs(radius - 50 * k) > 5 || k < 1 || k > 14) {
        ++stray;
        continue;
      }
      double z = 100 - 5 * k;
      bool fifth = static_cast<int>(z / 5) % 5 == 0;
      Tbgr want = fifth ? full : half;
      EXPECT_NEAR(p.blue, want.blue, 1) << c << "," << r;
      EXPECT_NEAR(p.red, want.red, 1);
      ++hits[k];
    }
  EXPECT_EQ(stray, 0);
  // every circle that lies in the picture is drawn, its pixels about its circumference
  for (int k = 1; k <= 9; ++k) {
    double circumference = 2 * M_PI * 50 * k / 5;
    EXPECT_GT(hits[k], 0.8 * circumference) << k;
    EXPECT_LT(hits[k], 3 * circumference) << k;
  }
}

TEST_F(AnalysisShade, FlowLinesRepeatOnEveryRebuildAndFlatGroundSeedsNone) {
  makeTerrain(101, 101, X0, Y0, 10, hills);
  analyse(X0 + 500, Y0 + 500, 150, 150, 5);
  anl->slopemode = 4;
  anl->altMode = 0;
  anl->DrawBaseMap();
  // the paths and their intensities repeat: the running pixel counter, which marks every fifth
  // pixel darker, starts again with each drawing, whatever it was left at
  auto paths = [&] {
    std::vector<int> on;
    for (int r = 0; r < 150; ++r)
      for (int c = 0; c < 150; ++c) on.push_back(anl->slopeDepth->getitem(c, r));
    return on;
  };
  std::vector<int> first = paths();
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](int v) { return v > 0; }), 1000);
  for (uint32_t left : {1u, 2u, 3u, 4u}) {
    anl->cnt = left;
    anl->DrawBaseMap();
    EXPECT_TRUE(paths() == first) << left;
  }
  EXPECT_DOUBLE_EQ(anl->minslope, 0.5);

  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 42; });
  analyse(X0 + 200, Y0 + 200, 60, 60, 5);
  anl->slopemode = 4;
  anl->altMode = 0;
  anl->DrawBaseMap();
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 60; ++c) ASSERT_EQ(anl->slopeDepth->getitem(c, r), 0);
}

// A flow line starts from its own cell's slope and bearing: a seed on flat ground beside a
// slope draws nothing, a seed on a slope beside flat ground draws its line, and a seed in the
// last column and row (whose diagonal neighbour lies past the grid) is traced like any other.
TEST_F(AnalysisShade, AFlowLineStartsFromItsOwnCellsSlope) {
  // flat to the west of a terrace edge, rising to the east
  makeTerrain(61, 61, X0, Y0, 10, [](double x, double) { return 50 + std::max(0.0, x - X0 - 300) * 0.2; });
  analyse(X0 + 300, Y0 + 300, 100, 100, 5);
  anl->slopemode = 4;
  anl->altMode = 0;
  anl->DrawBaseMap();
  auto slope = [&](int c, int r) { return (anl->depth2->getitem(c, r) & 0xFFFF) / 100.0; };
  auto drawn = [&] {
    int n = 0;
    for (int r = 0; r < anl->rows(); ++r)
      for (int c = 0; c < anl->cols(); ++c) n += anl->slopeDepth->getitem(c, r) != 0;
    return n;
  };
  int flatBeside = -1, slopeBeside = -1;
  const int r = 50;
  for (int c = 0; c + 1 < anl->cols(); ++c) {
    if (flatBeside < 0 && slope(c, r) < 0.5 && slope(c + 1, r + 1) >= 0.5) flatBeside = c;
    if (slope(c, r) >= 0.5 && slope(c + 1, r + 1) >= 0.5 && slopeBeside < 0 && flatBeside >= 0) slopeBeside = c;
  }
  ASSERT_GE(flatBeside, 0);
  ASSERT_GE(slopeBeside, 0);
  anl->slopeDepth->clearZero();
  anl->doslopeLine(1, flatBeside, r);
  EXPECT_EQ(drawn(), 0) << "a seed on flat ground drew a line";
  anl->doslopeLine(1, slopeBeside, r);
  EXPECT_GT(drawn(), 0) << "a seed on the slope drew nothing";
  anl->slopeDepth->clearZero();
  const int last = anl->cols() - 1, bottom = anl->rows() - 1;
  ASSERT_GE(slope(last, bottom), 0.5);
  anl->doslopeLine(1, last, bottom);
  EXPECT_GT(drawn(), 0);
}

TEST_F(AnalysisShade, ASpacingOfZeroDrawsNothingAndEnds) {
  makeTerrain(41, 41, X0, Y0, 10, hills);
  analyse(X0 + 200, Y0 + 200, 60, 60, 5);
  anl->slopemode = 4;
  anl->altMode = 8;
  anl->sampleStep = 0;
  anl->zStep = 0;
  anl->flowLineMax = 0;
  anl->DrawBaseMap();
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 60; ++c) ASSERT_TRUE(isWhite(pixel(*anl, c, r)));
  anl->sampleStep = -3;
  anl->zStep = -5;
  anl->DrawBaseMap();
  EXPECT_TRUE(isWhite(pixel(*anl, 30, 30)));
}

TEST_F(AnalysisShade, SunShadingDarkensFacesTurnedFromTheSun) {
  // a ridge running north–south: its east face toward a morning sun, its west face away
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double) { return 300 - 0.5 * std::fabs(x - X0 - 200); });
  analyse(X0 + 200, Y0 + 200, 60, 60, 5);
  anl->altMode = 0;
  anl->slopemode = 0;
  anl->sunMode = 1;
  anl->sunPercent = 100;
  anl->sunBearing = 90;
  anl->sunElevation = 90 - std::atan(0.5) / kDeg;   // square on the east face
  anl->DrawBaseMap();
  Tbgr east = pixel(*anl, 45, 30), west = pixel(*anl, 15, 30);
  EXPECT_EQ(east.red, 255);
  EXPECT_LT(west.red, 120);
}

TEST_F(AnalysisShade, AltitudeColoursStretchedColoursAndTheOverAltitudeTint) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double) { return 100 + 0.5 * (x - X0); });
  analyse(X0 + 200, Y0 + 200, 60, 60, 5);   // heights 150 to 249.5 m
  anl->slopemode = 0;
  anl->altPercent = 50;
  TaltColours& colours = *GBter->colours();
  struct Case {
    uint32_t altMode;
    int col;
  };
  for (Case k : {Case{1, 10}, Case{2, 10}, Case{2, 59}, Case{17, 50}}) {
    anl->altMode = k.altMode;
    anl->overAlt = 200;
    anl->DrawBaseMap();
    double z = gridZ(k.col, 30);
    Tbgr want;
    if ((k.altMode & 7) == 1) colours.getcolour(z, want);
    else colours.getcolour(z, want, anl->localMinz, anl->localMaxz);
    FadeColour(whiteBgr, want, 50, want);
    if ((k.altMode & 16) && z >= 200) FadeColour(want, Tbgr{0, 0, 255}, 30, want);
    Tbgr got = pixel(*anl, k.col, 30);
    EXPECT_EQ(got.blue, want.blue) << k.altMode << " " << k.col;
    EXPECT_EQ(got.green, want.green) << k.altMode << " " << k.col;
    EXPECT_EQ(got.red, want.red) << k.altMode << " " << k.col;
  }
  // the stretched colours span the grid's own range: its highest cell takes the top of the ramp
  anl->altMode = 2;
  anl->DrawBaseMap();
  Tbgr top;
  colours.getcolour(1500, top);
  FadeColour(whiteBgr, top, 50, top);
  int hi = 0;
  for (int c = 0; c < 60; ++c)
    if (gridZ(c, 30) > gridZ(hi, 30)) hi = c;
  EXPECT_EQ(pixel(*anl, hi, 30).green, top.green);
}

TEST_F(AnalysisShade, TheRowPassPaintsTheBytesOfThePixelByPixelPass) {
  // hills and a steep rise, so that every slope, bearing and height step is met, at 2.5 m a
  // pixel between the nodes
  makeTerrain(61, 61, X0, Y0, 10, [](double x, double y) { return hills(x, y) + 0.2 * std::max(0.0, x - X0 - 380); });
  analyse(X0 + 300, Y0 + 300, 200, 200, 2.5);
  // a few cells with a stored slope or bearing past the range the grid's build writes
  for (int c = 0; c < 8; ++c) anl->depth2->setitem(c, 7, (c * 8000u + 5) | (c * 9000u + 7) << 16);
  // a coloured base map, so that no pixel starts grey
  anl->onDrawBaseMap = [&](Tview*) {
    for (int r = 0; r < anl->bm->height(); ++r) {
      uint8_t* p = anl->bm->rowPt(r);
      for (int c = 0; c < anl->bm->width(); ++c, p += 3)
        p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(255 - r), p[2] = static_cast<uint8_t>(c * r);
    }
  };
  struct Case {
    uint32_t slopemode, altMode, sunMode;
    bool baseMap;
    double slopemax, sunBearing, sunElevation;
  };
  const Case cases[] = {
      {1, 0, 1, false, 25, 135, 10},   // slope and sun on white: greys only
      {3, 1, 1, false, 8, 250, 35},    // altitude colours, steep slopes in red
      {3, 2, 1, true, 8, 20, 60},      // colours stretched to the area's heights, on the base map
      {1, 17, 0, true, 25, 135, 10},   // over-altitude tint
      {2, 9, 1, false, 4, 300, 5},     // contours
      {0, 26, 1, true, 25, 90, 0},     // contours, over-altitude, stretched colours; the sun level
  };
  for (const Case& k : cases) {
    anl->slopemode = k.slopemode;
    anl->altMode = k.altMode;
    anl->sunMode = k.sunMode;
    anl->useBaseMap = k.baseMap;
    anl->slopemax = k.slopemax;
    anl->sunBearing = k.sunBearing;
    anl->sunElevation = k.sunElevation;
    anl->overAlt = 150;
    anl->zStep = 2;
    anl->DrawBaseMap();
    std::vector<uint8_t> rows;
    for (int r = 0; r < 200; ++r) rows.insert(rows.end(), anl->bm->rowPt(r), anl->bm->rowPt(r) + 600);
    // the same picture a pixel at a time
    anl->bm->fillWhite();
    if (k.baseMap) anl->onDrawBaseMap(anl->view.get());
    anl->computeSunVector();
    std::vector<uint8_t> before;
    for (int r = 0; r < 200; ++r) before.insert(before.end(), anl->bm->rowPt(r), anl->bm->rowPt(r) + 600);
    for (int r = 0; r < 200; ++r)
      for (int c = 0; c < 200; ++c) anl->DrawPixel(c, r);
    int differ = 0, shaded = 0;
    for (int r = 0; r < 200; ++r)
      for (int i = 0; i < 600; ++i) {
        differ += anl->bm->rowPt(r)[i] != rows[static_cast<size_t>(r) * 600 + i];
        shaded += rows[static_cast<size_t>(r) * 600 + i] != before[static_cast<size_t>(r) * 600 + i];
      }
    EXPECT_EQ(differ, 0) << k.slopemode << " " << k.altMode << " " << k.sunMode;
    // most bytes were painted over, or the case shows nothing
    EXPECT_GT(shaded, 200 * 600 / 2) << k.slopemode << " " << k.altMode << " " << k.sunMode;
  }
}
