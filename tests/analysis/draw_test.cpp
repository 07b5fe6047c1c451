#include "analysis_fixture.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"

#include <cmath>

using AnalysisDraw = AnalysisTest;

namespace {
constexpr double X0 = 400000, Y0 = 300000;

// the live picture the grid view draws into while overlays are painted
struct LivePicture {
  explicit LivePicture(Tanalysis& a) : anl(a), own(a.view->canvas) {
    bm.setsize(a.cols(), a.rows());
    bm.fillWhite();
    a.view->canvas = &bm.cv();
  }
  ~LivePicture() { anl.view->canvas = own; }
  Tbgr at(int c, int r) {
    Tbgr p;
    bm.getPixel(c, r, p);
    return p;
  }
  Tanalysis& anl;
  TCanvas* own;
  Tbm24 bm;
};
}  // namespace

TEST_F(AnalysisDraw, TheTransectIsReplacedWhenShortOrOutOfViewAndDrawnWithItsVertices) {
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 20; });
  analyse(X0 + 200, Y0 + 200, 80, 80, 4);   // x from X0 + 40 to X0 + 360
  LivePicture live(*anl);
  for (Txyvalues line : {Txyvalues{{X0 + 100, Y0 + 100}}, Txyvalues{{X0 + 5000, Y0}, {X0 + 6000, Y0}}, Txyvalues{}}) {
    anl->xy = line;
    anl->DrawTransectPath(*anl->view);
    ASSERT_EQ(anl->xy.size(), 2u);
    EXPECT_DOUBLE_EQ(anl->xy[0].x, X0 + 40 + 40);
    EXPECT_DOUBLE_EQ(anl->xy[1].x, X0 + 360 - 40);
    EXPECT_DOUBLE_EQ(anl->xy[0].y, Y0 + 200);
  }
  // a vertex square in maroon, the line red between
  EXPECT_EQ(live.at(10, 40).red, 128);
  EXPECT_EQ(live.at(10, 40).blue, 0);
  EXPECT_EQ(live.at(40, 40).red, 255);
  EXPECT_EQ(live.at(40, 40).green, 0);
  // a line inside the view stays as it is
  anl->xy = {{X0 + 100, Y0 + 100}, {X0 + 200, Y0 + 150}, {X0 + 300, Y0 + 100}};
  anl->DrawTransectPath(*anl->view);
  EXPECT_EQ(anl->xy.size(), 3u);
}

TEST_F(AnalysisDraw, WoodlandOutlinesOnlyWhenAskedFor) {
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 20; });
  analyse(X0 + 200, Y0 + 200, 80, 80, 4);
  TgobArray woods;
  TpolyXyValues ring{{{X0 + 100, Y0 + 100}, {X0 + 200, Y0 + 100}, {X0 + 200, Y0 + 200}, {X0 + 100, Y0 + 200},
                      {X0 + 100, Y0 + 100}}};
  woods.add(obPolygon, ring);
  woods.getItem(0)->updateBounds();
  anl->setG(&woods);
  int col = (100 - 40) / 4, row = (360 - 150) / 4;   // on the western edge
  for (bool on : {false, true}) {
    LivePicture live(*anl);
    anl->withOutline = on;
    anl->DrawWoodland(*anl->view);
    EXPECT_EQ(live.at(col, row).green, on ? 0 : 255) << on;
    EXPECT_EQ(live.at(col + 5, row).green, 255);
  }
}

TEST_F(AnalysisDraw, ALoadBeforeTheGridIsRebuiltDrawsTheBoundView) {
  makeTerrain(41, 41, X0, Y0, 10, [](double x, double) { return (x - X0) * 0.3; });
  analyse(X0 + 200, Y0 + 200, 60, 50, 5);
  TliteDB db;
  db.setfile(file("p.db"));
  anl->setDb(&db);   // the load resets the picture to its initial size
  EXPECT_EQ(anl->bm->width(), 1000);
  anl->shedMode = 1;
  anl->sunMode = 3;
  anl->DrawBaseMap();
  EXPECT_EQ(anl->bm->width(), 60);
  EXPECT_EQ(anl->shedDepth->cols(), 60);
  anl->setDb(nullptr);
}

TEST_F(AnalysisDraw, AnImageWithACatchmentSelectionCarriesItsMarks) {
  makeTerrain(41, 41, X0, Y0, 10, [](double, double) { return 20; });
  analyse(X0 + 200, Y0 + 200, 80, 80, 4);
  anl->altMode = 0;
  anl->slopemode = 0;
  anl->DrawBaseMap();
  auto line = std::make_unique<Tcatchline>();
  line->selected = true;
  line->setPoints({{X0 + 60, Y0 + 300}, {X0 + 340, Y0 + 300}});
  anl->catchLines.push_back(std::move(line));
  // a selection without its mask, as one kept when the grid was built again
  anl->catchActive = true;
  anl->catchx = X0 + 200;
  anl->catchy = Y0 + 100;
  anl->catchOpacity = 50;
  std::string f = file("catch.bmp");
  ASSERT_TRUE(anl->saveImage(f));
  Tbm24 back;
  back.loadfromFile(f);
  Tbgr p;
  back.getPixel(40, 15, p);   // on the selected line
  EXPECT_EQ(p.red, 255);
  EXPECT_EQ(p.green, 128);
  back.getPixel(40, 65, p);   // the disc at the clicked point
  EXPECT_EQ(p.red, 255);
  EXPECT_EQ(p.green, 0);
  back.getPixel(10, 40, p);
  EXPECT_EQ(p.green, 255);
  // the analysis image itself is untouched
  anl->bm->getPixel(40, 15, p);
  EXPECT_EQ(p.green, 255);
}
