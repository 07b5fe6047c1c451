// The Surface analysis page over the sample terrain, driven through the window system's event
// path: the default shading, settings kept across a leave and a reload, a click that moves the
// viewshed point, and Esc during the shading pass.
#include "../terrain3d/terrain_fixture.h"
#include "sample_terrain.h"
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis/s3_analysis.h"
#include "analysis/s3_analysis_panels.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidemenu.h"
#include "raster/r_BitBase.h"
#include "raster/r_wic.h"
#include "services/r_base.h"
#include "storage/r_settings.h"
#include "topology/r_Geom_step.h"
#include "controls/r_baseForm.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_slider.h"
#include "coords/r_ll.h"
#include "controls/r_edit_tabs.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "services/r_File.h"
#include "gdal_support.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_orthoView2.h"
#include "terrain3d/r_depthBase.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {


// c + (t - c) * p / 100 per channel, rounded
Tbgr toward(Tbgr c, Tbgr t, double p) {
  auto ch = [p](int a, int b) { return static_cast<uint8_t>(std::lround(a + (b - a) * p / 100)); };
  return Tbgr{ch(c.blue, t.blue), ch(c.green, t.green), ch(c.red, t.red)};
}

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  uint32_t start = getTickCount();
  while (!done()) {
    if (getTickCount() - start > static_cast<uint32_t>(ms)) return false;
    Application.processMessages();
  }
  return true;
}

int brightness(Tbgr c) { return c.blue + c.green + c.red; }

}  // namespace

class AnalysisPageTest : public TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    std::string terrain = sampleTerrain();
    ASSERT_FALSE(terrain.empty()) << "the sample terrain could not be made";
    GBter = std::make_unique<TterLite2>(terrain);
    db.setfile(file("project.db"));
    // the northern flank of the highest hill, down to the valley floor
    mapView.box = TRect{0, 0, 320, 240};
    mapView.centrex = 296000;
    mapView.centrey = 701800;
    mapView.setmp(10);
    form = std::make_unique<TForm>();
    form->setBounds(10, 10, 1000, 600);
    form->show();
    openPage();
  }
  void TearDown() override {
    page.reset();
    form.reset();
    GBter.reset();
    TerrainTest::TearDown();
  }

  void openPage() {
    page = std::make_unique<TanalysisPage>(form.get());
    page->setDb(&db);
    page->setLL(&ll);
    page->setView(&mapView);
    page->setBounds(0, 0, 1000, 600);
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->am && drawn(); })) << "the analysis map was never drawn";
  }
  // the analysis image has been built for the grid and shown
  bool drawn() const {
    return !page->anl->redrawRequired && page->anl->bm->width() == page->anl->cols() && page->anl->cols() > 0;
  }
  Tbgr pixel(int c, int r) const {
    Tbgr p;
    page->anl->bm->getPixel(c, r, p);
    return p;
  }
  double slopeAt(int c, int r) const { return (page->anl->depth2->getitem(c, r) & 0xFFFF) / 100.0; }
  double zAt(int c, int r) const { return page->anl->depth->getitemi(c, r) / 1000.0; }

  void click(TWinControl* c, int x, int y) {
    TPoint p = c->clientToScreen(TPoint{x, y});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
    Application.processMessages();
  }

  TliteDB db;
  TlatLong2 ll;
  Tview mapView;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TanalysisPage> page;
};

TEST_F(AnalysisPageTest, ANewProjectShowsSlopeAndAltitudeShadingWithSteepGroundDarker) {
  Tanalysis& a = *page->anl;
  ASSERT_EQ(a.cols(), 320);
  ASSERT_EQ(a.rows(), 240);
  // the steepest and the flattest cell of the view
  int sc = 0, sr = 0, fc = 0, fr = 0;
  for (int r = 0; r < a.rows(); ++r)
    for (int c = 0; c < a.cols(); ++c) {
      if (slopeAt(c, r) > slopeAt(sc, sr)) sc = c, sr = r;
      if (slopeAt(c, r) < slopeAt(fc, fr)) fc = c, fr = r;
    }
  ASSERT_GT(slopeAt(sc, sr), 15);
  ASSERT_LT(slopeAt(fc, fr), 2);
  // half way to the altitude colour, then toward black by the slope in degrees (25 % of a
  // 25-degree slope is full black)
  for (auto [c, r] : {std::pair{sc, sr}, std::pair{fc, fr}}) {
    Tbgr alt;
    GBter->colours()->getcolour(zAt(c, r), alt);
    Tbgr want = toward(toward(Tbgr{255, 255, 255}, alt, 50), Tbgr{0, 0, 0}, std::min(slopeAt(c, r), 100.0));
    Tbgr got = pixel(c, r);
    EXPECT_NEAR(got.red, want.red, 1) << c << "," << r;
    EXPECT_NEAR(got.green, want.green, 1) << c << "," << r;
    EXPECT_NEAR(got.blue, want.blue, 1) << c << "," << r;
  }
  EXPECT_LT(brightness(pixel(sc, sr)), brightness(pixel(fc, fr)));

  // the map control shows the picture with a margin: the grid fills four fifths of the width
  TviewPanel2& vp = *page->am->vp;
  EXPECT_NEAR(vp.view().mp(), 12.5, 1e-9);
  Tbgr centre, corner;
  vp.topBm().getPixel(vp.width() / 2, vp.height() / 2, centre);
  vp.topBm().getPixel(1, 1, corner);
  EXPECT_NE(brightness(centre), 3 * 255);
  EXPECT_NE(brightness(centre), brightness(corner));
}

TEST_F(AnalysisPageTest, SettingsAndTransectSurviveLeavingTheTabAndItsReload) {
  Tanalysis& a = *page->anl;
  a.slopemode = 5;
  a.altMode = 2 + 8;
  a.zStep = 10;
  a.sunMode = 1;
  a.xy = {{295000, 701000}, {296500, 702500}, {297000, 701200}};
  // leaving the tab stores; choosing it again reloads from the project
  page->storeNow();
  page->setDb(&db);
  page->reenter();
  EXPECT_EQ(a.slopemode, 5u);
  EXPECT_EQ(a.altMode, 10u);
  EXPECT_DOUBLE_EQ(a.zStep, 10);
  EXPECT_EQ(a.sunMode, 1u);
  ASSERT_EQ(a.xy.size(), 3u);
  EXPECT_DOUBLE_EQ(a.xy[1].x, 296500);
  ASSERT_TRUE(waitFor([&] { return drawn(); }));

  // without the store a reload would have returned to what was last stored
  a.slopemode = 1;
  page->setDb(&db);
  EXPECT_EQ(a.slopemode, 5u);

  // a panel already made shows what the reload brought, not what it showed before
  page->sb->open(anlSun);
  ASSERT_TRUE(waitFor([&] { return page->sunPanel != nullptr; }));
  ASSERT_FALSE(page->sunPanel->hardBox->checked());
  a.sunMode = 2;
  page->storeNow();
  a.sunMode = 0;
  page->setDb(&db);
  page->reenter();
  EXPECT_EQ(a.sunMode, 2u);
  EXPECT_TRUE(page->sunPanel->hardBox->checked()) << "the sun panel kept the settings of before the reload";

  // a page made anew over the project (the program started again) reads them as well
  page.reset();
  openPage();
  EXPECT_EQ(page->anl->altMode, 10u);
  EXPECT_EQ(page->anl->xy.size(), 3u);
}

TEST_F(AnalysisPageTest, AClickWithLinesOfSightOnMovesTheViewpointAndRefreshesTheLiveLayer) {
  Tanalysis& a = *page->anl;
  a.shedMode = 1;
  a.redrawRequired = true;
  page->sb->open(anlSight);
  ASSERT_TRUE(waitFor([&] { return page->am->si != nullptr && page->am->si->code == anlSight; }));
  TviewPanel2& vp = *page->am->vp;
  vp.redraw();
  ASSERT_TRUE(waitFor([&] { return drawn() && a.shedDepth != nullptr; }));

  for (TPoint at : {TPoint{vp.width() / 2 - 60, vp.height() / 2 + 30}, TPoint{vp.width() / 2 + 80, vp.height() / 2 - 40}}) {
    double wx, wy;
    vp.view().worldXY(wx, wy, at.x, at.y);
    click(&vp, at.x, at.y);
    ASSERT_TRUE(waitFor([&] { return std::abs(a.shedx - wx) < 1e-6 && std::abs(a.shedy - wy) < 1e-6; }))
        << a.shedx << " " << wx;
    // the pass ran from the new point: its own cell sees itself
    int32_t c, r;
    ASSERT_TRUE(a.getColRow(wx, wy, c, r));
    EXPECT_NEAR(a.col0, c, 1);
    EXPECT_NEAR(a.row0, r, 1);
    int seen = 0;
    for (int rr = 0; rr < a.rows(); ++rr)
      for (int cc = 0; cc < a.cols(); ++cc) seen += a.shedDepth->getitem(cc, rr) > 0;
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, a.cols() * a.rows());
  }
  // the live picture is the analysis image with the hidden ground darkened
  ASSERT_TRUE(page->am->bm3d);
  int darker = 0;
  for (int r = 0; r < a.rows(); r += 4)
    for (int c = 0; c < a.cols(); c += 4) {
      Tbgr live, base;
      page->am->bm3d->getPixel(c, r, live);
      a.bm->getPixel(c, r, base);
      if (a.shedDepth->getitem(c, r) == 0 && brightness(live) < brightness(base)) ++darker;
    }
  EXPECT_GT(darker, 0);
}

TEST_F(AnalysisPageTest, EscHeldDuringTheShadingPassEndsItThroughTheInputPump) {
  Tanalysis& a = *page->anl;
  const int mid = a.rows() / 2;
  ASSERT_NE(brightness(pixel(a.cols() / 2, mid)), 3 * 255);
  // Esc held down over the page: the pass clears the flag, then finds Esc on its first poll
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  a.DrawBaseMap();
  Application.simulateKey(WM_KEYUP, VK_ESCAPE);
  EXPECT_TRUE(os->getabort());
  for (int r : {0, mid, a.rows() - 1})
    for (int c = 0; c < a.cols(); c += 40) EXPECT_EQ(brightness(pixel(c, r)), 3 * 255) << c << "," << r;
  // released, the next pass shades the picture again
  os->setabort(false);
  a.DrawBaseMap();
  EXPECT_NE(brightness(pixel(a.cols() / 2, mid)), 3 * 255);
}

TEST_F(AnalysisPageTest, TheThreeDViewDrapesTheLivePictureOnlyInAWidePage) {
  Ttab* map = page->tabs->idTab(1);
  Ttab* solid = page->tabs->idTab(2);
  ASSERT_TRUE(map && solid);
  // a page 100 pixels wide or narrower makes no 3D page
  page->setBounds(0, 0, 90, 600);
  page->tabs->setSel(solid);
  EXPECT_EQ(page->viewPage, nullptr);
  EXPECT_EQ(page->am->analysisView, nullptr);

  page->setBounds(0, 0, 1000, 600);
  page->tabs->setSel(solid);
  ASSERT_NE(page->viewPage, nullptr);
  EXPECT_EQ(page->am->analysisView, page->viewPage.get());
  EXPECT_EQ(page->viewPage->ov->view(), page->anl->view.get());
  EXPECT_EQ(page->viewPage->ov->preferedBm, page->am->bm3d.get());

  page->tabs->setSel(map);
  EXPECT_EQ(page->am->analysisView, nullptr);

  // behind the map control and the 3D view lies the "no data" hatch
  for (TWinControl* c : {static_cast<TWinControl*>(page->am.get()), static_cast<TWinControl*>(page->viewPage.get())}) {
    TDIBSection img(40, 40);
    img.fill(clBlack);
    c->paint(img.canvas());
    int ground = 0, hatch = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        ground += img.pixel(x, y) == TColor(0xFFFAF0);
        hatch += img.pixel(x, y) == TColor(0xFFF0E1);
      }
    EXPECT_GT(ground, 400) << c->className();
    EXPECT_GT(hatch, 40) << c->className();
  }
}

TEST_F(AnalysisPageTest, ADragPansTheMapControlAndLeavesTheGridAlone) {
  TviewPanel2& vp = *page->am->vp;
  const double cx = vp.view().centrex, cy = vp.view().centrey, mp = vp.view().mp();
  const double gx = page->anl->view->centrex;
  const double shedx = page->anl->shedx;
  page->anl->shedMode = 1;
  TPoint from = vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2});
  Application.simulateMouse(WM_MOUSEMOVE, from);
  Application.simulateMouse(WM_LBUTTONDOWN, from);
  for (int d = 10; d <= 40; d += 10) Application.simulateMouse(WM_MOUSEMOVE, TPoint{from.x + d, from.y + d / 2}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{from.x + 40, from.y + 20});
  Application.processMessages();
  EXPECT_NEAR(vp.view().centrex, cx - 40 * mp, 1e-6);
  EXPECT_NEAR(vp.view().centrey, cy + 20 * mp, 1e-6);
  EXPECT_DOUBLE_EQ(page->anl->view->centrex, gx);
  // a pan is no click: the viewshed point stays
  EXPECT_DOUBLE_EQ(page->anl->shedx, shedx);
}

// The map control shows the analysis area with a margin: 1.25 times the map view's metres per
// pixel, whether the grid is at the map's resolution or at double it.
TEST_F(AnalysisPageTest, TheMapShowsTheWholeAnalysisAreaWithAMarginAtEitherResolution) {
  for (double magnify : {1.0, 2.0}) {
    page->anl->magnify = magnify;
    page->am->setMapView(&mapView);
    EXPECT_DOUBLE_EQ(page->anl->view->mp(), mapView.mp() / magnify) << magnify;
    EXPECT_DOUBLE_EQ(page->am->vp->view().mp(), mapView.mp() * 1.25) << magnify;
  }
}

TEST_F(AnalysisPageTest, TheTransectIsEditedOnTheMapWhileItsItemIsOpen) {
  Tanalysis& a = *page->anl;
  page->sb->open(anlTransect);
  ASSERT_TRUE(waitFor([&] { return page->am->fShowTransect; }));
  TviewPanel2& vp = *page->am->vp;
  Tview& v = vp.view();
  // a row a quarter down the grid: above the profile pane, inside the map page's view
  const double y = a.view->topy() - (a.view->topy() - a.view->bottomy()) / 4;
  a.xy = {{a.view->leftx() + 300, y}, {a.view->rightx() - 300, y}};
  auto screen = [&](double x, double yy) {
    int32_t xi, yi;
    v.screenXY(x, yy, xi, yi);
    return vp.clientToScreen(TPoint{xi, yi});
  };
  auto drag = [&](TPoint from, int dx, int dy) {
    Application.simulateMouse(WM_MOUSEMOVE, from);
    Application.simulateMouse(WM_LBUTTONDOWN, from);
    for (int k = 1; k <= 4; ++k)
      Application.simulateMouse(WM_MOUSEMOVE, TPoint{from.x + dx * k / 4, from.y + dy * k / 4}, MK_LBUTTON);
    Application.simulateMouse(WM_LBUTTONUP, TPoint{from.x + dx, from.y + dy});
    Application.processMessages();
  };
  // dragging a segment inserts exactly one vertex and drags it
  const double midx = (a.xy[0].x + a.xy[1].x) / 2;
  const double centre = v.centrex;
  drag(screen(midx, y), 0, 40);
  ASSERT_EQ(a.xy.size(), 3u);
  EXPECT_NEAR(a.xy[1].y, y - 40 * v.mp(), v.mp());
  EXPECT_NEAR(a.xy[1].x, midx, v.mp());
  EXPECT_DOUBLE_EQ(v.centrex, centre);   // editing the line is no pan
  // dragging a vertex moves it
  const double x0 = a.xy[0].x;
  drag(screen(x0, y), 20, 0);
  ASSERT_EQ(a.xy.size(), 3u);
  EXPECT_NEAR(a.xy[0].x, x0 + 20 * v.mp(), v.mp());
  // Delete over a vertex removes it, down to two points
  for (size_t want : {2u, 2u}) {
    Application.simulateMouse(WM_MOUSEMOVE, screen(a.xy[1].x, a.xy[1].y));
    Application.postMessage(&vp, WM_KEYUP, 46, 0);
    Application.processMessages();
    EXPECT_EQ(a.xy.size(), want);
  }
}

TEST_F(AnalysisPageTest, OpeningTheProfileKeepsTheMapCentredAndAClickBesideTheRouteChangesNothing) {
  Tanalysis& a = *page->anl;
  TviewPanel2& vp = *page->am->vp;
  ASSERT_TRUE(waitFor([&] { return vp.height() > 300; }));
  // the map control is laid out again at the height above the pane; its view keeps its centre
  const double cx = vp.view().centrex, cy = vp.view().centrey;
  page->sb->open(anlTransect);
  ASSERT_TRUE(waitFor([&] { return page->am->fShowTransect && page->am->transectView &&
                                   !page->am->transectView->xyzList.empty(); }));
  ASSERT_LT(vp.height(), page->am->height());
  EXPECT_EQ(vp.height(), page->am->yDivide);
  EXPECT_DOUBLE_EQ(vp.view().centrex, cx);
  EXPECT_DOUBLE_EQ(vp.view().centrey, cy);
  page->sb->open(anlSlope);
  ASSERT_TRUE(waitFor([&] { return !page->am->fShowTransect; }));
  EXPECT_DOUBLE_EQ(vp.view().centrey, cy);
  page->sb->open(anlTransect);
  ASSERT_TRUE(waitFor([&] { return page->am->fShowTransect; }));

  auto* panel = dynamic_cast<TtransectPanel*>(page->am->si->panel());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitFor([&] { return a.xy.size() == 2; }));
  panel->updateButtons();
  EXPECT_FALSE(panel->sidemenu->find(5)->fenabled) << "the map's own route has nothing to clear";
  // one click away from the route: the route and its profile as they were
  const Txyvalues route = a.xy;
  const size_t samples = page->am->transectView->xyzList.size();
  click(&vp, 30, 30);
  ASSERT_EQ(a.xy.size(), route.size());
  EXPECT_EQ(a.xy[0].x, route[0].x);
  EXPECT_EQ(a.xy[1].y, route[1].y);
  EXPECT_EQ(page->am->transectView->xyzList.size(), samples);
  // dragging an end of the straight route moves it; a straight route still has nothing to clear
  int32_t ex, ey;
  vp.view().screenXY(a.xy[1].x, a.xy[1].y, ex, ey);
  const TPoint end = vp.clientToScreen(TPoint{ex, ey});
  Application.simulateMouse(WM_MOUSEMOVE, end);
  Application.simulateMouse(WM_LBUTTONDOWN, end);
  for (int k = 1; k <= 4; ++k)
    Application.simulateMouse(WM_MOUSEMOVE, TPoint{end.x, end.y + 10 * k}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{end.x, end.y + 40});
  Application.processMessages();
  ASSERT_EQ(a.xy.size(), 2u);
  EXPECT_LT(a.xy[1].y, route[1].y);
  EXPECT_FALSE(panel->sidemenu->find(5)->fenabled);
  // the panel: 60 design pixels under its menu
  EXPECT_EQ(panel->height(), (os ? os->gp(60) : 60) + panel->sidemenu->naturalHeight());
}

TEST_F(AnalysisPageTest, EachAnalysisItemOpensItsOwnPanelWhichDrivesTheMap) {
  const std::pair<int, std::string> kinds[] = {{anlSight, "TviewshedPanel"}, {anlCatchment, "TcatchPanel"},
                                               {anlForce, "TforcePanel"},    {anlSlope, "TslopePanel"},
                                               {anlSun, "TsunPanel"},        {anlAltitude, "TaltitudePanel"}};
  for (const auto& [code, kind] : kinds) {
    page->sb->open(code);
    ASSERT_TRUE(waitFor([&] { return page->am->si != nullptr && page->am->si->code == code; })) << kind;
    TsideItem* item = page->am->si;
    ASSERT_NE(item->panel(), nullptr) << kind;
    EXPECT_EQ(std::string(static_cast<TQVcontrol*>(item->panel())->className()), kind);
  }

  // unticking slope shading in its panel reaches the engine and redraws the map without it
  page->sb->open(anlSlope);
  ASSERT_TRUE(waitFor([&] { return page->am->si != nullptr && page->am->si->code == anlSlope; }));
  auto* slope = dynamic_cast<TslopePanel*>(page->am->si->panel());
  ASSERT_NE(slope, nullptr);
  Tanalysis& a = *page->anl;
  ASSERT_TRUE(a.slopemode & 1) << "a new project shades by slope";
  ASSERT_TRUE(waitFor([&] { return drawn(); }));
  auto picture = [&] {
    std::vector<int> v;
    for (int r = 0; r < a.rows(); r += 3)
      for (int c = 0; c < a.cols(); c += 3) v.push_back(brightness(pixel(c, r)));
    return v;
  };
  const std::vector<int> shaded = picture();
  slope->slopeBox->setchecked(false);
  slope->doClick(slope->slopeBox.get());
  EXPECT_FALSE(a.slopemode & 1);
  ASSERT_TRUE(waitFor([&] { return drawn() && picture() != shaded; })) << "the map kept its slope shading";
}

TEST_F(AnalysisPageTest, TheGeneralPanelAboveTheSideBarFollowsThePointerAndSavesWhatTheTabShows) {
  TgeneralPanel& g = *page->generalPanel;
  EXPECT_EQ(g.boundsRect().top, 0);
  // the tabs of the strip are in the dialog colour: the one not chosen shows it at its left
  Application.processMessages();
  TDIBSection shot = Application.grab(page->tabs.get());
  const TRect box = page->tabs->item(1)->tabbox;
  ASSERT_FALSE(box.isEmpty());
  const TColor tab = shot.pixel(box.left + 3, (box.top + box.bottom) / 2);
  for (int shift : {0, 8, 16})   // each channel within the strip's slight shading of it
    EXPECT_NEAR((tab >> shift) & 0xFF, (dlgColour >> shift) & 0xFF, 8) << shift;
  EXPECT_EQ(page->sb->boundsRect().top, g.height());
  EXPECT_EQ(page->sb->width(), g.width());
  EXPECT_EQ(g.fmap, page->am.get());

  // the scale bar shows the analysis map's own scale before the pointer first comes over it,
  // and the same after it came and left
  TviewPanel2& vp = *page->am->vp;
  const double shown = vp.view().scale();
  ASSERT_GT(shown, 0);
  EXPECT_NEAR(g.mapScale, shown, shown * 1e-9);

  // the pointer over the grid shows its place; over the margin around it, nothing
  Application.simulateMouse(WM_MOUSEMOVE, vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2}));
  Application.processMessages();
  ASSERT_GE(g.col, 0);
  const std::string x = Tos::DoubleToStrUK(0, vp.view().worldx);
  EXPECT_EQ(g.positionText.rfind(x + ", ", 0), 0u) << g.positionText;
  EXPECT_NEAR(g.z, page->anl->getZ(vp.view().worldx, vp.view().worldy), 1e-9);
  Application.simulateMouse(WM_MOUSEMOVE, vp.clientToScreen(TPoint{3, 3}));
  Application.processMessages();
  EXPECT_EQ(g.col, -1);
  EXPECT_TRUE(g.positionText.empty());
  EXPECT_NEAR(g.mapScale, shown, shown * 1e-9);

  // the outline box reaches the engine as the user clicks it
  Tsidemenuitem* outline = g.sidemenu->find(1);
  const bool was = page->anl->withOutline;
  click(outline, 20, outline->height() / 2);
  ASSERT_TRUE(waitFor([&] { return page->anl->withOutline != was; }, 3000));

  // double resolution doubles the picture and keeps the map's scale, on return to the tab too
  Tsidemenuitem* fine = g.sidemenu->find(3);
  fine->checked = true;
  g.doClick(fine);
  page->reenter();
  ASSERT_TRUE(waitFor([&] { return drawn(); }));
  EXPECT_EQ(page->anl->cols(), 640);
  EXPECT_NEAR(vp.view().mp(), 12.5, 1e-9);

  // with the map chosen: the analysis image and its world file
  const std::string flat = file("flat.bmp");
  ASSERT_TRUE(g.saveImageAs(flat));
  EXPECT_TRUE(Tos::FileExists(file("flat.bpw")));
  std::unique_ptr<Tbm24> img = std::make_unique<Tbm24>();
  ASSERT_TRUE(BMload(*img, flat));
  EXPECT_EQ(img->width(), page->anl->cols());

  // the name is offered again under "Save image as"; choosing it writes over it
  Tsidemenuitem* save = g.sidemenu->find(4);
  g.doPopulate(save);
  ASSERT_GE(save->menu->count(), 2);
  EXPECT_EQ(save->menu->getMi(0)->caption, "browse");
  EXPECT_EQ(save->menu->getMi(1)->caption, flat);
  std::filesystem::remove(flat);
  g.sidemenu->doClick(save->menu->getMi(1));
  ASSERT_TRUE(waitFor([&] { return Tos::FileExists(flat); }, 3000));

  // with the 3D view chosen: its rendering at twice its width, and no world file
  page->tabs->setSel(page->tabs->idTab(2));
  ASSERT_NE(page->viewPage, nullptr);
  const std::string solid = file("solid.bmp");
  ASSERT_TRUE(g.saveImageAs(solid));
  EXPECT_FALSE(Tos::FileExists(file("solid.bpw")));
  ASSERT_TRUE(BMload(*img, solid));
  EXPECT_EQ(img->width(), 2 * page->viewPage->ov->width());

  // a file that cannot be written is said so, and nothing is flashed as done
  std::vector<std::string> said;
  std::vector<bool> flashed;
  onMessageBox = [&](Tyo*, const std::string& text) {
    said.push_back(text);
    return 0;
  };
  onDoneSignal = [&](bool success) { flashed.push_back(success); };
  const std::string nowhere = file("no such folder/solid.bmp");
  EXPECT_FALSE(g.saveImageAs(nowhere));
  onMessageBox = nullptr;
  onDoneSignal = nullptr;
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "The image was not written to " + nowhere + ".");
  EXPECT_TRUE(flashed.empty());
}

TEST_F(AnalysisPageTest, TheTransectItemShowsTheProfileBelowASplitterKeptInTheProject) {
  TanalysisMap2& m = *page->am;
  page->sb->open(anlTransect);
  ASSERT_TRUE(waitFor([&] { return m.fShowTransect && m.transectView && !m.transectView->xyzList.empty(); }))
      << "the profile was never computed";
  ASSERT_NE(m.si, nullptr);
  auto* panel = dynamic_cast<TtransectPanel*>(m.si->panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->transectView, m.transectView.get());
  // the whole menu, then the exaggeration and the base below it, inside the panel
  const int menuBottom = panel->sidemenu->boundsRect().bottom;
  EXPECT_EQ(panel->sidemenu->height(), panel->sidemenu->naturalHeight());
  EXPECT_GE(panel->multSlider->boundsRect().top, menuBottom);
  EXPECT_GT(panel->baseEdit->boundsRect().top, panel->multSlider->boundsRect().top);
  EXPECT_LE(panel->baseEdit->boundsRect().bottom, panel->height());
  // the map above, the splitter, the profile pane of 250 design pixels below
  const int pane = os->gp(250);
  EXPECT_EQ(m.yDivide, m.height() - pane);
  EXPECT_EQ(m.vp->height(), m.yDivide);
  EXPECT_EQ(m.ySplit->boundsRect().top, m.yDivide);
  EXPECT_EQ(m.transectView->boundsRect().top, m.ySplit->boundsRect().bottom);
  EXPECT_EQ(m.transectView->boundsRect().bottom, m.height());
  // the profile follows the engine's route
  const Tanalysis& a = *page->anl;
  ASSERT_GE(a.xy.size(), 2u);
  EXPECT_NEAR(m.transectView->xyzList.front().x, a.xy.front().x, 1e-6);

  // the splitter will not make the pane over 500 pixels; within the range it follows
  TPoint grip = m.ySplit->clientToScreen(TPoint{m.ySplit->width() / 2, 1});
  Application.simulateMouse(WM_MOUSEMOVE, grip);
  Application.simulateMouse(WM_LBUTTONDOWN, grip);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{grip.x, grip.y - (501 - pane)}, MK_LBUTTON);
  EXPECT_EQ(m.ySplit->boundsRect().top, m.height() - pane);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{grip.x, grip.y - 60}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{grip.x, grip.y - 60});
  Application.processMessages();
  EXPECT_EQ(m.height() - m.yDivide, pane + 60);
  EXPECT_EQ(m.vp->height(), m.yDivide);
  EXPECT_EQ(r_settings::settings().readInt(db, "transect", "height", 0), pane + 60);

  // another project bound: its exaggeration shows, and a change goes into it alone
  {
    TliteDB other;
    other.setfile(file("other.db"));
    r_settings::settings().writeDouble(other, "transect", "z magnify", 3);
    page->setDb(&other);
    EXPECT_EQ(m.transectView->zMagnify, 3);
    m.transectView->setZMagnify(2);
    EXPECT_EQ(r_settings::settings().readDouble(other, "transect", "z magnify", 0), 2);
    EXPECT_EQ(r_settings::settings().readDouble(db, "transect", "z magnify", 1), 1);
    page->setDb(&db);
    EXPECT_EQ(m.transectView->zMagnify, 1);
  }

  // another item gives the map the full height
  page->sb->open(anlSlope);
  ASSERT_TRUE(waitFor([&] { return !m.fShowTransect; }));
  EXPECT_EQ(m.vp->height(), m.height());
  EXPECT_FALSE(m.transectView->visible());

  // the pane's height comes back from the project
  page.reset();
  openPage();
  page->sb->open(anlTransect);
  ASSERT_TRUE(waitFor([&] { return page->am->fShowTransect && page->am->transectView; }));
  EXPECT_EQ(page->am->height() - page->am->yDivide, pane + 60);
}

TEST_F(AnalysisPageTest, AClickWithCatchmentOnSelectsTheLinesNearItAndTintsTheLiveLayer) {
  Tanalysis& a = *page->anl;
  a.catchMode = 1;
  a.catchPx = 12;   // coarse seeds keep the tracing short
  setRandSeed(5);
  page->sb->open(anlCatchment);
  ASSERT_TRUE(waitFor([&] { return page->am->si && page->am->si->code == anlCatchment; }));
  auto* panel = dynamic_cast<TcatchPanel*>(page->am->si->panel());
  ASSERT_NE(panel, nullptr);
  page->am->updateMap({});
  ASSERT_TRUE(waitFor([&] { return drawn() && !a.catchLines.empty(); }, 60000));
  EXPECT_FALSE(panel->sm->find(1)->fenabled);

  // the middle of the longest line
  const Tcatchline* longest = a.catchLines.front().get();
  for (const auto& l : a.catchLines)
    if (l->xy.size() > longest->xy.size()) longest = l.get();
  ASSERT_GT(longest->xy.size(), 10u);
  const xyrec at = longest->xy[longest->xy.size() / 4];
  TviewPanel2& vp = *page->am->vp;
  int32_t sx, sy;
  vp.view().screenXY(at.x, at.y, sx, sy);
  click(&vp, sx, sy);
  ASSERT_TRUE(waitFor([&] { return a.catchActive; }, 3000));
  EXPECT_NEAR(a.catchx, vp.view().worldx, 1e-6);
  // the panel hears of it: its exports are on
  EXPECT_TRUE(panel->sm->find(1)->fenabled);
  // the drained area shows red on the live picture
  ASSERT_TRUE(waitFor([&] {
    if (!page->am->bm3d || page->am->bm3d->width() != a.cols()) return false;
    int red = 0;
    for (int r = 0; r < a.rows(); r += 2)
      for (int c = 0; c < a.cols(); c += 2) {
        if (!a.catchBm->isWhite(c, r)) continue;
        Tbgr live, base;
        page->am->bm3d->getPixel(c, r, live);
        a.bm->getPixel(c, r, base);
        red += live.red > base.red && live.blue < base.blue;
      }
    return red > 0;
  }, 3000));

  // "Save catchment as mono bitmap", "Browse": the chooser's name gets the mask, which GDAL
  // reads as the analysis grid's size and place with the drained cells set
  if (havePython()) {
    const std::string mask = file("drained.bmp");
    std::vector<TfileDialogRequest> asked;
    onFileDialog = [&](const TfileDialogRequest& r) {
      asked.push_back(r);
      return std::vector<std::string>{mask};
    };
    Tsidemenuitem* mono = panel->sm->find(2);
    ASSERT_NE(mono, nullptr);
    panel->doPopulate(mono);
    ASSERT_GE(mono->menu->count(), 1);
    EXPECT_EQ(mono->menu->getMi(0)->caption, "Browse");
    panel->sm->doClick(mono->menu->getMi(0));
    // the menu hands the click on a moment later
    const bool written = waitFor([&] { return Tos::FileExists(mask); }, 5000);
    onFileDialog = nullptr;
    ASSERT_TRUE(written);
    ASSERT_EQ(asked.size(), 1u);
    // the chooser keeps the name in the catchment's recent files, which the entry then offers
    TStringList& recentMasks = getRecent().recentFilesOfType("catchment", {3, 4});
    EXPECT_GE(recentMasks.indexOf(mask), 0);
    int white = 0;
    for (int r = 0; r < a.rows(); ++r)
      for (int c = 0; c < a.cols(); ++c) white += a.catchBm->isWhite(c, r);
    const std::vector<std::string> seen = pythonLines(
        "import sys\n"
        "from osgeo import gdal\n"
        "d = gdal.Open(sys.argv[1])\n"
        "b = d.GetRasterBand(1).ReadAsArray()\n"
        "g = d.GetGeoTransform()\n"
        "print(d.RasterXSize, d.RasterYSize)\n"
        "print('%.3f %.3f %.3f' % (g[0], g[3], g[1]))\n"
        "print(int((b == b.max()).sum()))\n",
        {mask});
    ASSERT_EQ(seen.size(), 3u) << (seen.empty() ? "" : seen[0]);
    EXPECT_EQ(seen[0], std::to_string(a.cols()) + " " + std::to_string(a.rows()));
    char place[120];
    std::snprintf(place, sizeof place, "%.3f %.3f %.3f", a.view->leftx(), a.view->topy(), a.view->mp());
    EXPECT_EQ(seen[1], place);
    EXPECT_EQ(seen[2], std::to_string(white));
    EXPECT_GT(white, 0);
  }

  // "Clear current catchment" unselects every line and keeps the lines for the next click
  const size_t lines = a.catchLines.size();
  Tsidemenuitem* clearEntry = panel->sm->find(3);
  ASSERT_NE(clearEntry, nullptr);
  click(clearEntry, 20, clearEntry->height() / 2);
  ASSERT_TRUE(waitFor([&] { return !a.catchActive; }, 3000));
  EXPECT_EQ(a.catchLines.size(), lines);
  EXPECT_TRUE(std::none_of(a.catchLines.begin(), a.catchLines.end(), [](const auto& l) { return l->selected; }));
  EXPECT_FALSE(panel->sm->find(1)->fenabled);
  click(&vp, sx, sy);
  ASSERT_TRUE(waitFor([&] { return a.catchActive; }, 3000));

  // a click in the margin, far from every line, selects nothing
  click(&vp, 3, 3);
  ASSERT_TRUE(waitFor([&] { return !a.catchActive; }, 3000));
  EXPECT_FALSE(panel->sm->find(1)->fenabled);

  // with lines of sight on as well, the click is theirs even with the catchment item open:
  // the source moves and the selection stays; their pass is drawn over the catchment's tint
  click(&vp, sx, sy);
  ASSERT_TRUE(waitFor([&] { return a.catchActive; }, 3000));
  a.shedMode = 1;
  click(&vp, 3, 3);
  ASSERT_TRUE(waitFor([&] { return std::abs(a.shedx - vp.view().worldx) < 1e-6; }, 3000));
  EXPECT_TRUE(a.catchActive);
  page->am->updateLive();
  EXPECT_TRUE(waitFor([&] {
    int tinted = 0;
    for (int r = 0; r < a.rows(); r += 2)
      for (int c = 0; c < a.cols(); c += 2) {
        if (!a.catchBm->isWhite(c, r)) continue;
        Tbgr live, base;
        page->am->bm3d->getPixel(c, r, live);
        a.bm->getPixel(c, r, base);
        tinted += live.red > base.red && live.blue < base.blue;
      }
    return tinted == 0;
  }, 3000));
}

// Ticks that wait for the pointer to enter the map (lines of force, lines of sight, the sun) say
// so on the map until the pointer comes; then the map shows them and the words go.
TEST_F(AnalysisPageTest, ATickThatWaitsForThePointerSaysSoOnTheMapUntilItComes) {
  page->sb->open(anlForce);
  ASSERT_TRUE(waitFor([&] { return page->am->si != nullptr && page->am->si->code == anlForce; }));
  auto* force = dynamic_cast<TforcePanel*>(page->am->si->panel());
  ASSERT_NE(force, nullptr);
  TviewPanel2& vp = *page->am->vp;
  Tanalysis& a = *page->anl;
  // the pointer away from the map first
  Application.simulateMouse(WM_MOUSEMOVE, force->clientToScreen(TPoint{2, 2}));
  Application.processMessages();
  ASSERT_EQ(vp.statusStr(), "");
  click(force->showBox.get(), force->showBox->height() / 2, force->showBox->height() / 2);
  ASSERT_TRUE(force->showBox->checked());
  ASSERT_TRUE(waitFor([&] { return a.forceMode == 1; }, 3000));
  EXPECT_TRUE(a.changed);
  EXPECT_EQ(vp.statusStr(), TanalysisMap2::awaitText);
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(page.get()).saveImage("gallery/analysis_waits_for_the_pointer.png"));
  // the pointer comes onto the map: the map recomputes and the words go
  Application.simulateMouse(WM_MOUSEMOVE, vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2}));
  ASSERT_TRUE(waitFor([&] { return !a.changed && drawn(); }));
  EXPECT_EQ(vp.statusStr(), "");
  // unticking shows at once, with nothing to wait for
  click(force->showBox.get(), force->showBox->height() / 2, force->showBox->height() / 2);
  EXPECT_TRUE(waitFor([&] { return a.forceMode == 0; }, 3000));
  EXPECT_EQ(vp.statusStr(), "");
}

// Esc held as catchment, hard shadow or lines of force is computed, after the pointer entered
// the map: each pass ends at its first look at the key, so nothing is traced or shaded; once Esc
// is let go the next pass computes it whole.
TEST_F(AnalysisPageTest, EscEndsCatchmentHardShadowAndLinesOfForceAtTheirFirstLook) {
  Tanalysis& a = *page->anl;
  TviewPanel2& vp = *page->am->vp;
  auto shadowCells = [&] {
    int n = 0;
    if (a.sunBm)
      for (int r = 0; r < a.rows(); r += 2)
        for (int c = 0; c < a.cols(); c += 2) n += a.sunBm->isWhite(c, r);
    return n;
  };
  auto forceCells = [&] {
    int n = 0;
    if (a.forceDepth)
      for (int r = 0; r < a.rows(); r += 2)
        for (int c = 0; c < a.cols(); c += 2) n += a.forceDepth->getitem(c, r) != 0;
    return n;
  };
  struct Case {
    const char* name;
    std::function<void()> switchOn, switchOff;
    std::function<int()> done;
  } cases[] = {
      {"catchment", [&] { a.catchMode = 1; a.clearCatchLines(); },
       [&] { a.catchMode = 0; }, [&] { return static_cast<int>(a.catchLines.size()); }},
      {"hard shadow",
       [&] {
         // the sun below the horizon shades every cell that the pass reaches
         a.sunMode = 3;
         a.sunElevation = -1;
         a.needsHardSun = true;
       },
       [&] { a.sunMode = 0; a.needsHardSun = false; }, shadowCells},
      {"lines of force", [&] { a.forceMode = 1; a.forceDepth.reset(); },
       [&] { a.forceMode = 0; }, forceCells},
  };
  const TPoint away = form->clientToScreen(TPoint{2, 2});
  const TPoint onMap = vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool esc : {true, false}) {
      Application.simulateMouse(WM_MOUSEMOVE, away);
      Application.processMessages();
      k.switchOn();
      a.changed = true;
      if (esc) Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
      Application.simulateMouse(WM_MOUSEMOVE, onMap);
      ASSERT_TRUE(waitFor([&] { return !a.changed && drawn(); }, 60000));
      if (esc) {
        Application.simulateKey(WM_KEYUP, VK_ESCAPE);
        EXPECT_EQ(k.done(), 0) << "work done after Esc";
        os->setabort(false);
      } else {
        EXPECT_GT(k.done(), 0) << "nothing computed without Esc";
      }
    }
    k.switchOff();
  }
}

// A catchment pass ended by Esc keeps none of its lines and switches the catchment off: the
// panel's box is unticked, and ticking it again computes the catchment whole.
TEST_F(AnalysisPageTest, ACatchmentEndedByEscIsDroppedAndItsBoxUnticked) {
  page->sb->open(anlCatchment);
  ASSERT_TRUE(waitFor([&] { return page->am->si != nullptr && page->am->si->code == anlCatchment; }));
  auto* panel = dynamic_cast<TcatchPanel*>(page->am->si->panel());
  ASSERT_NE(panel, nullptr);
  TviewPanel2& vp = *page->am->vp;
  Tanalysis& a = *page->anl;
  const TPoint onMap = vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2});
  auto tick = [&] {
    Application.simulateMouse(WM_MOUSEMOVE, panel->clientToScreen(TPoint{2, 2}));
    Application.processMessages();
    click(panel->showBox.get(), panel->showBox->height() / 2, panel->showBox->height() / 2);
  };
  // Esc held as the box is ticked and the catchment computed
  Application.simulateKey(WM_KEYDOWN, VK_ESCAPE);
  tick();
  Application.simulateMouse(WM_MOUSEMOVE, onMap);
  waitFor([&] { return !a.changed && drawn(); }, 60000);
  waitFor([] { return false; }, 300);
  Application.simulateKey(WM_KEYUP, VK_ESCAPE);
  os->setabort(false);
  Application.processMessages();
  EXPECT_EQ(a.catchMode, 0u);
  EXPECT_TRUE(a.catchLines.empty());
  EXPECT_FALSE(panel->showBox->checked());
  // asked for again, it is computed whole
  tick();
  ASSERT_TRUE(waitFor([&] { return a.catchMode == 1; }, 3000));
  Application.simulateMouse(WM_MOUSEMOVE, onMap);
  ASSERT_TRUE(waitFor([&] { return !a.changed && drawn(); }, 60000));
  EXPECT_FALSE(a.catchLines.empty());
  EXPECT_TRUE(panel->showBox->checked());
}

// A drag made right after a recompute, its press taken while the rebuild polled for Esc, pans
// nothing: the map stays where the drag before it left it and still shows the image there.
TEST_F(AnalysisPageTest, ADragWhosePressCameDuringARecomputeLeavesTheMapWhereItWas) {
  TviewPanel2& vp = *page->am->vp;
  const double mp = vp.view().mp();
  const TPoint mid = vp.clientToScreen(TPoint{vp.width() / 2, vp.height() / 2});
  auto moveAndRelease = [&](TPoint start, int dx, int dy) {
    for (int k = 1; k <= 4; ++k)
      Application.simulateMouse(WM_MOUSEMOVE, TPoint{start.x + dx * k / 4, start.y + dy * k / 4}, MK_LBUTTON);
    Application.simulateMouse(WM_LBUTTONUP, TPoint{start.x + dx, start.y + dy});
    Application.processMessages();
  };
  // a pan first
  Application.simulateMouse(WM_MOUSEMOVE, mid);
  Application.simulateMouse(WM_LBUTTONDOWN, mid);
  moveAndRelease(mid, 40, 20);
  const double cx = vp.view().centrex, cy = vp.view().centrey;
  EXPECT_NEAR(cx, page->anl->view->centrex - 40 * mp, 1e-6);
  // the next press comes while the recompute runs
  const TPoint from = vp.clientToScreen(TPoint{30, 30});
  Application.simulateMouse(WM_MOUSEMOVE, from);
  page->anl->slopemode = 1;
  bool downSeen = false;
  auto previous = vp.onEvent;
  vp.onEvent = [&, previous](Tview* v) {
    downSeen = downSeen || vp.eventType == mvLeftDown;
    if (previous) previous(v);
  };
  Application.postMouse(WM_LBUTTONDOWN, from);
  page->am->updateMap({});
  ASSERT_FALSE(downSeen) << "the press did not come while the recompute ran";
  ASSERT_TRUE(drawn());
  moveAndRelease(from, 10, 10);
  vp.onEvent = previous;
  EXPECT_DOUBLE_EQ(vp.view().centrex, cx);
  EXPECT_DOUBLE_EQ(vp.view().centrey, cy);
}
