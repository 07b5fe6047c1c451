// The transect's profile over a plane and a cone, its chart, and its route and section files.
#include "analysis/s3_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis_fixture.h"
#include "controls/r_edit_input.h"
#include "platform/p_canvas.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double X0 = 400000, Y0 = 300000;

double plane(double x, double y) { return 100 + 0.1 * (x - X0) + 0.05 * (y - Y0); }
double cone(double x, double y) { return 200 - 0.2 * std::hypot(x - X0 - 250, y - Y0 - 250); }

bool haveTool(const std::string& name) { return !commandOutput("command -v " + name + " 2>/dev/null").empty(); }

class AnalysisTransect : public AnalysisTest {
protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    onMessageBox = [this](Tyo*, const std::string& text) {
      messages.push_back(text);
      return 1;
    };
  }
  void TearDown() override {
    onMessageBox = nullptr;
    tv.reset();
    map.reset();
    AnalysisTest::TearDown();
  }
  // a 5 m grid over 500 m square and the chart 600 × 200 pixels
  void setUpOn(const std::function<double(double, double)>& f) {
    makeTerrain(121, 121, X0 - 50, Y0 - 50, 5, f);
    analyse(X0 + 250, Y0 + 250, 100, 100, 5);
    map = std::make_unique<TanalysisMap2>(nullptr, anl.get());
    tv = std::make_unique<TtransectView>(nullptr, map.get());
    tv->setBounds(0, 0, 600, 200);
    tv->doResize();
  }
  std::vector<std::string> messages;
  // the analysis map the chart belongs to, over the engine
  std::unique_ptr<TanalysisMap2> map;
  std::unique_ptr<TtransectView> tv;
};

}  // namespace

TEST_F(AnalysisTransect, PlaneSamplesLieAtEveryStepAcrossVertices) {
  setUpOn(plane);
  // east 103 m then north 51 m: 154 m, 30 steps of 5 m
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 203, Y0 + 100}, xyrec{X0 + 203, Y0 + 151}};
  tv->RefreshProfile();
  ASSERT_EQ(tv->xyzList.size(), 31u);
  EXPECT_DOUBLE_EQ(tv->planLength(), 150);
  for (size_t i = 0; i < tv->xyzList.size(); ++i) {
    double d = 5.0 * i;
    double ex = d <= 103 ? X0 + 100 + d : X0 + 203, ey = d <= 103 ? Y0 + 100 : Y0 + 100 + d - 103;
    EXPECT_NEAR(tv->xyzList[i].x, ex, 1e-9) << i;
    EXPECT_NEAR(tv->xyzList[i].y, ey, 1e-9) << i;
    EXPECT_NEAR(tv->xyzList[i].z, plane(ex, ey), 1e-3) << i;
  }
  EXPECT_NEAR(tv->minz, plane(X0 + 100, Y0 + 100), 1e-3);
  EXPECT_EQ(tv->minzD, 0);
  EXPECT_EQ(tv->maxzD, 150);
  // the east leg climbs 0.5 m a step, the north leg 0.25: the first step is the steepest
  EXPECT_NEAR(tv->maxSlope, std::atan(0.1) * 180 / M_PI, 1e-3);
  EXPECT_DOUBLE_EQ(tv->maxSlopeD, 2.5);
  EXPECT_GT(tv->slopeLength, 150);
  EXPECT_LT(tv->slopeLength, 151);
  // the gradient turns only at the bend
  EXPECT_NEAR(tv->xyzList[5].a, 0, 1e-3);
  EXPECT_EQ(tv->xyzList.front().a, 0);
  EXPECT_EQ(tv->xyzList.back().a, 0);

  // along a contour of the plane every sample is equally low and high: the first is marked
  anl->xy = {xyrec{X0 + 100, Y0 + 300}, xyrec{X0 + 200, Y0 + 100}};
  tv->RefreshProfile();
  ASSERT_GT(tv->xyzList.size(), 40u);
  EXPECT_EQ(tv->minzD, 0);
  EXPECT_EQ(tv->maxzD, 0);
  EXPECT_NEAR(tv->maxSlope, 0, 0.01);
}

TEST_F(AnalysisTransect, ConeMarksItsTopAndTheFirstOfEqualLows) {
  setUpOn(cone);
  anl->xy = {xyrec{X0 + 150, Y0 + 250}, xyrec{X0 + 350, Y0 + 250}};
  tv->RefreshProfile();
  ASSERT_EQ(tv->xyzList.size(), 41u);
  EXPECT_EQ(tv->maxzD, 100);
  EXPECT_NEAR(tv->maxz, 200, 0.5);
  // the chart is drawn: the section fill lies under the top, the sky above is white
  Tbgr p;
  int x = tv->margin + static_cast<int>(std::nearbyint(100 / tv->mp));
  tv->bm->getPixel(x, 200 - tv->margin - 3, p);
  EXPECT_FALSE(p.red == 255 && p.green == 255 && p.blue == 255);
}

// A route shorter than one step has one sample and no plan length: its chart still stands in
// the picture, the markers' circles (the blue "Steepest" one drawn last) round the sample at
// the left margin.
TEST_F(AnalysisTransect, ARouteShorterThanAStepChartsItsOneSample) {
  setUpOn(plane);
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 103, Y0 + 100}};
  tv->RefreshProfile();
  ASSERT_EQ(tv->xyzList.size(), 1u);
  EXPECT_GT(tv->mp, 0);
  const int cx = tv->margin, cy = 200 - tv->margin - static_cast<int>(std::nearbyint(tv->xyzList[0].z / tv->mp));
  int ring = 0;
  for (int r = std::max(0, cy - 12); r <= std::min(199, cy + 12); ++r)
    for (int c = std::max(0, cx - 12); c <= cx + 12; ++c) {
      Tbgr p;
      tv->bm->getPixel(c, r, p);
      ring += p.blue > 200 && p.red < 80 && p.green < 80;
    }
  EXPECT_GT(ring, 20);
}

TEST_F(AnalysisTransect, DegenerateRoutesGiveNoProfile) {
  setUpOn(plane);
  for (const Txyvalues& r : {Txyvalues{}, Txyvalues{xyrec{X0 + 10, Y0 + 10}},
                             Txyvalues{xyrec{X0 + 10, Y0 + 10}, xyrec{X0 + 10, Y0 + 10}},
                             Txyvalues{xyrec{X0, Y0}, xyrec{X0 + 1e9, Y0}}}) {
    anl->xy = r;
    tv->RefreshProfile();
    EXPECT_TRUE(tv->xyzList.empty());
  }
  // no profile, no section: said so and nothing written
  const std::string f = file("none.shp");
  EXPECT_FALSE(tv->saveTransect(f, false));
  EXPECT_FALSE(Tos::FileExists(f));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(AnalysisTransect, SectionsAndRoutesReadBack) {
  setUpOn(plane);
  // two samples: five section points and a five-point ring
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 107, Y0 + 100}};
  tv->RefreshProfile();
  ASSERT_EQ(tv->xyzList.size(), 2u);
  for (const char* ext : {".dra", ".shp"}) {
    SCOPED_TRACE(ext);
    std::string pts = file(std::string("section") + ext), ring = file(std::string("ring") + ext);
    ASSERT_TRUE(tv->saveTransect(pts, false));
    ASSERT_TRUE(tv->saveTransect(ring, true));
    std::unique_ptr<TgobArray> g;
    ASSERT_TRUE(GetVectorFile(g, pts));
    ASSERT_EQ(g->getcount(), 5);
    EXPECT_NEAR(g->getItem(2)->xy[0][0].x, 5, 1e-6);
    EXPECT_NEAR(g->getItem(2)->xy[0][0].y, plane(X0 + 105, Y0 + 100), 0.01);
    EXPECT_NEAR(g->getItem(3)->xy[0][0].x, 5, 1e-6);
    EXPECT_NEAR(g->getItem(3)->xy[0][0].y, 0, 1e-6);
    ASSERT_TRUE(GetVectorFile(g, ring));
    ASSERT_EQ(g->getcount(), 1);
    EXPECT_EQ(g->getItem(0)->obType(), obPolygon);
    EXPECT_EQ(g->getItem(0)->xy[0].size(), 5u);
    if (std::string(ext) == ".shp" && haveTool("ogrinfo")) {
      std::string out = commandOutput("ogrinfo -al -so '" + pts + "' 2>&1");
      EXPECT_NE(out.find("Feature Count: 5"), std::string::npos) << out;
      // shapefile columns are written in capitals
      EXPECT_NE(out.find("ALTITUDE: Real"), std::string::npos) << out;
    }
  }
  // a route saved as points and as a line comes back as the same route
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 200, Y0 + 120}, xyrec{X0 + 210, Y0 + 220}};
  Txyvalues keep = anl->xy;
  for (bool asPoints : {false, true}) {
    std::string name = file(asPoints ? "routePts.shp" : "route.dra");
    ASSERT_TRUE(tv->saveRoute(name, asPoints));
    anl->xy = {xyrec{X0, Y0}, xyrec{X0 + 1, Y0}};
    ASSERT_TRUE(tv->loadRoute(name, asPoints));
    ASSERT_EQ(anl->xy.size(), keep.size());
    for (size_t k = 0; k < keep.size(); ++k) {
      EXPECT_NEAR(anl->xy[k].x, keep[k].x, 1e-3);
      EXPECT_NEAR(anl->xy[k].y, keep[k].y, 1e-3);
    }
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(AnalysisTransect, SavesToOtherTypesWriteNothingAndSaySo) {
  setUpOn(plane);
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 200, Y0 + 100}};
  tv->RefreshProfile();
  std::string txt = file("route.txt");
  EXPECT_FALSE(tv->saveRoute(txt, false));
  EXPECT_FALSE(tv->saveTransect(file("section.csv"), true));
  EXPECT_FALSE(Tos::FileExists(txt));
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(AnalysisTransect, FilesWithoutALineLeaveTheRoute) {
  setUpOn(plane);
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 200, Y0 + 100}};
  Txyvalues keep = anl->xy;
  TgobArray one;
  one.addPoint(X0 + 5, Y0 + 5);
  std::string single = file("single.dra");
  ASSERT_TRUE(SaveVectorFile(one, single));
  EXPECT_FALSE(tv->loadRoute(single, true));
  EXPECT_FALSE(tv->loadRoute(single, false));
  EXPECT_FALSE(tv->loadRoute(file("missing.shp"), false));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "line not found");
  EXPECT_EQ(anl->xy.size(), keep.size());
  EXPECT_EQ(anl->xy[0].x, keep[0].x);
  // a line a million kilometres long (another grid's file) is refused
  TgobArray far;
  far.add(obLine, Txyvalues{xyrec{0, 0}, xyrec{1e9, 0}});
  std::string farName = file("far.dra");
  ASSERT_TRUE(SaveVectorFile(far, farName));
  EXPECT_FALSE(tv->loadRoute(farName, false));
  EXPECT_EQ(anl->xy[0].x, keep[0].x);
}

TEST_F(AnalysisTransect, ChartImageIs2400PixelsWide) {
  setUpOn(cone);
  anl->xy = {xyrec{X0 + 150, Y0 + 250}, xyrec{X0 + 350, Y0 + 250}};
  tv->RefreshProfile();
  std::string name = file("chart.bmp");
  ASSERT_TRUE(tv->saveChartImage(name));
  TDIBSection img;
  ASSERT_TRUE(img.loadImage(name));
  EXPECT_EQ(img.width(), 2400);
  EXPECT_EQ(img.height(), 800);
  // the screen chart keeps its own size
  EXPECT_EQ(tv->bm->width(), 600);
  // a chart that cannot be written flashes no "done"
  int dones = 0;
  onDoneSignal = [&](bool) { ++dones; };
  EXPECT_FALSE(tv->saveChartImage(file("no such folder/chart.bmp")));
  EXPECT_EQ(dones, 0);
  EXPECT_TRUE(tv->saveChartImage(name));
  EXPECT_EQ(dones, 1);
  onDoneSignal = nullptr;
}

TEST_F(AnalysisTransect, ExaggerationAndBaseLiveInTheProject) {
  setUpOn(plane);
  TliteDB db;
  db.setfile(file("project.db"));
  // the chart keeps its values in the database of the project the engine is bound to
  anl->fdb = &db;
  {
    TtransectView v(nullptr, map.get());
    EXPECT_EQ(v.zMagnify, 1);
    EXPECT_EQ(v.z0, 0);
    v.setZMagnify(2.25);
    v.setZ0(40);
    // a value that is not a number is ignored
    v.setZMagnify(std::nan(""));
    v.setZ0(std::nan(""));
    EXPECT_EQ(v.zMagnify, 2.25);
  }
  EXPECT_EQ(r_settings::settings().readDouble(db, "transect", "z magnify", 0), 2.25);
  TtransectView again(nullptr, map.get());
  EXPECT_EQ(again.zMagnify, 2.25);
  EXPECT_EQ(again.z0, 40);
  // any other number is taken as the slider or the project gives it
  again.setZMagnify(0);
  EXPECT_EQ(again.zMagnify, 0);
  // (the database goes with the test: the engine lets go of it first)
  anl->fdb = nullptr;
}

// The footer's exaggeration text stands on the footer's own line, from the middle of the width,
// and only while the exaggeration is not 1.
TEST_F(AnalysisTransect, TheExaggerationTextSharesTheFooterLineOnlyWhenNotOne) {
  setUpOn(cone);
  tv->setBounds(0, 0, 1200, 300);
  tv->doResize();
  anl->xy = {xyrec{X0 + 150, Y0 + 250}, xyrec{X0 + 350, Y0 + 250}};
  auto inkFromMiddle = [&](int rowsFrom, int rowsTo) {
    const int W = tv->bm->width(), H = tv->bm->height(), top = H - tv->margin + 4;
    int ink = 0;
    for (int r = top + rowsFrom; r < std::min(H, top + rowsTo); ++r)
      for (int c = W / 2; c < W / 2 + 150; ++c) {
        Tbgr p;
        tv->bm->getPixel(c, r, p);
        ink += p.red < 128 && p.green < 128 && p.blue < 128;
      }
    return ink;
  };
  tv->zMagnify = 1;
  tv->RefreshProfile();
  EXPECT_EQ(inkFromMiddle(0, 30), 0);
  tv->zMagnify = 2;
  tv->redraw();
  EXPECT_GT(inkFromMiddle(0, 10), 0) << "the text starts on the footer's top line";
  // the chart writes in the program's font
  const std::string font = os->ffontname;
  os->ffontname = "DejaVu Sans";
  tv->redraw();
  EXPECT_EQ(tv->bm->cv().font.name, "DejaVu Sans");
  os->ffontname = font;
}
