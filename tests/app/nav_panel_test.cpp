// The navigation panel of the Map tab and its guide map.
#include "app/s3_navPanel.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_strings.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "panel_fixture.h"
#include "project/r_gaz2.h"

namespace {
class NavPanelTest : public PanelTest {
protected:
  TnavPanel& nav() { return *page().navPanel; }
};
}  // namespace

TEST_F(NavPanelTest, GazetteerEntriesAreAddedVisitedAndDeleted) {
  TnavPanel& n = nav();
  Tgaz2& gaz = *form->project->gaz;
  ASSERT_EQ(n.gaz, &gaz);
  EXPECT_EQ(n.mapVp, page().vp2.get());
  EXPECT_DOUBLE_EQ(n.lastscale, page().vw->scale());
  n.doGazChange();
  EXPECT_FALSE(n.menu->find(11)->isEnabled());
  EXPECT_FALSE(n.menu->find(13)->isEnabled());
  EXPECT_TRUE(n.menu->find(12)->isEnabled());

  TmapPage& p = page();
  p.vw->centrex = 301000;
  p.vw->centrey = 702000;
  p.vw->setscale(25000);
  ASSERT_TRUE(n.addView("ridge"));
  EXPECT_TRUE(n.menu->find(11)->isEnabled());
  EXPECT_TRUE(n.menu->find(13)->isEnabled());
  ASSERT_EQ(gaz.list().count(), 1);
  EXPECT_EQ(gaz.list()[0], "ridge");

  // an empty name is refused with the panel's message, through the menu's own pop-up
  answerNext<TpickStr>([](TpickStr& pick) {
    pick.edit->settext("");
    pick.modalResult = TModalResult::mrOk;
  });
  n.menu->forceclick(12);
  waitFor([&] { return !boxes.empty(); }, 2000);
  EXPECT_TRUE(boxSaid("blank name not allowed"));
  EXPECT_EQ(gaz.list().count(), 1);

  // going there moves the map, sets its scale, records the view and redraws
  int navigated = 0;
  n.onNavigate = [&](TObject*) { ++navigated; };
  p.vw->centrex = 290000;
  p.vw->centrey = 690000;
  p.vw->setscale(5000);
  ASSERT_TRUE(n.goToName("ridge"));
  EXPECT_DOUBLE_EQ(p.vw->centrex, 301000);
  EXPECT_DOUBLE_EQ(p.vw->centrey, 702000);
  EXPECT_DOUBLE_EQ(p.vw->scale(), 25000);
  EXPECT_EQ(navigated, 1);
  TviewList& history = *form->project->viewList;
  ASSERT_GE(history.count(), 1);
  EXPECT_DOUBLE_EQ(history.a[static_cast<size_t>(history.index())].x, 301000);
  EXPECT_FALSE(n.goToName("nowhere"));
  EXPECT_EQ(navigated, 1);
  // a row without a scale moves the map and keeps its scale
  gaz.addOrUpdate("flat", 302000, 703000, 0);
  ASSERT_TRUE(n.goToName("flat"));
  EXPECT_DOUBLE_EQ(p.vw->centrex, 302000);
  EXPECT_DOUBLE_EQ(p.vw->scale(), 25000);
  n.deleteName("flat");

  n.deleteName("ridge");
  EXPECT_EQ(gaz.list().count(), 0);
  EXPECT_FALSE(n.menu->find(11)->isEnabled());
}

TEST_F(NavPanelTest, TheGuideOpensAtTwentyFiveTimesTheMapScaleUpToFiveMillion) {
  TguidePanel& g = *nav().guide;
  const struct {
    double map, guide;
  } cases[] = {{10000, 250000}, {200000, 5000000}, {400000, 5000000}, {2000, 50000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.map);
    page().vw->setscale(k.map);
    page().vw->centrex = 305000;
    g.firstView();
    EXPECT_DOUBLE_EQ(g.view->scale(), k.guide);
    EXPECT_DOUBLE_EQ(g.view->centrex, 305000);
  }
  // a guide zoomed out by hand is held at 1:5,000,000 on its next redraw
  g.view->setscale(9000000);
  g.redraw();
  EXPECT_DOUBLE_EQ(g.view->scale(), TguidePanel::maxScale);
}

TEST_F(NavPanelTest, WithoutAGuideSourceTheGuideStaysBlankAndThePanelIsTheMenuAlone) {
  TnavPanel& n = nav();
  ASSERT_TRUE(n.guide->factive);   // the street map by default
  EXPECT_GT(n.NaturalHeight(), n.menu->naturalHeight());
  getCommonData().setFile(99, "a map of somewhere else");
  n.guide->reLoad();
  EXPECT_FALSE(n.guide->factive);
  EXPECT_EQ(n.guide->webTiles, nullptr);
  EXPECT_EQ(n.NaturalHeight(), n.menu->naturalHeight());
  getCommonData().setFile(99, "Open Street Map");
  n.guide->reLoad();
  EXPECT_TRUE(n.guide->factive);
}

TEST_F(NavPanelTest, AClickOnTheGuideMovesTheMapThereAndKeepsItsScale) {
  TmapPage& p = page();
  p.side->open(20);
  Application.processMessages();
  TguidePanel& g = *nav().guide;
  p.vw->centrex = 300000;
  p.vw->centrey = 700000;
  p.vw->setscale(10000);
  g.firstView();
  ASSERT_GT(g.vs->width(), 20);
  const int xi = g.vs->width() / 4, yi = g.vs->height() / 4;
  double x = 0, y = 0;
  g.view->worldXY(x, y, xi, yi);
  const int before = form->project->viewList->count();
  TWinControl* hit = Application.controlAtPos(g.vs->clientToScreen(TPoint{xi, yi}));
  ASSERT_NE(hit, nullptr);
  click(g.vs.get(), xi, yi);
  waitFor([&] { return p.vw->centrex != 300000; }, 2000);
  EXPECT_DOUBLE_EQ(p.vw->centrex, x) << "clicked on " << hit->className();
  EXPECT_DOUBLE_EQ(p.vw->centrey, y);
  EXPECT_DOUBLE_EQ(p.vw->scale(), 10000);
  // the move is in the view history
  waitFor([&] { return form->project->viewList->count() > before; }, 2000);
  TviewList& history = *form->project->viewList;
  EXPECT_DOUBLE_EQ(history.a[static_cast<size_t>(history.index())].x, x);
}

// The menu itself: a coordinate typed into its pop-up centres the map and the guide there;
// a name chosen from the "go to" list moves the map to it; a name chosen from the "delete"
// list goes from the gazetteer.
TEST_F(NavPanelTest, TheMenuGoesToACoordinateAndToANameAndDeletesAName) {
  TnavPanel& n = nav();
  TmapPage& p = page();
  Tgaz2& gaz = *form->project->gaz;
  int navigated = 0;
  n.onNavigate = [&](TObject*) { ++navigated; };
  p.vw->setscale(10000);
  answerNext<TpickCoord>([](TpickCoord& pick) {
    pick.xedit->setText("305000");
    pick.yedit->setText("705000");
    pick.modalResult = TModalResult::mrOk;
  });
  n.menu->forceclick(1);
  waitFor([&] { return navigated > 0; }, 2000);
  EXPECT_EQ(navigated, 1);
  EXPECT_DOUBLE_EQ(p.vw->centrex, 305000);
  EXPECT_DOUBLE_EQ(p.vw->centrey, 705000);
  EXPECT_DOUBLE_EQ(n.guide->view->centrex, 305000);
  EXPECT_DOUBLE_EQ(n.guide->view->centrey, 705000);
  EXPECT_DOUBLE_EQ(p.vw->scale(), 10000);

  gaz.addOrUpdate("burn", 296000, 698000, 5000);
  gaz.addOrUpdate("ridge", 301000, 702000, 25000);
  n.doGazChange();
  Tsidemenuitem& go = *n.menu->find(11);
  go.onPopulate(&go);
  ASSERT_EQ(go.menu->count(), 2);
  EXPECT_EQ(go.menu->getMi(1)->caption, "ridge");
  n.menu->doClick(go.menu->getMi(1));   // the menu passes the click on 50 ms later
  waitFor([&] { return navigated > 1; }, 2000);
  EXPECT_DOUBLE_EQ(p.vw->centrex, 301000);
  EXPECT_DOUBLE_EQ(p.vw->centrey, 702000);
  EXPECT_DOUBLE_EQ(p.vw->scale(), 25000);

  Tsidemenuitem& del = *n.menu->find(13);
  del.onPopulate(&del);
  ASSERT_EQ(del.menu->count(), 2);
  n.menu->doClick(del.menu->getMi(0));
  waitFor([&] { return gaz.list().count() == 1; }, 2000);
  ASSERT_EQ(gaz.list().count(), 1);
  EXPECT_EQ(gaz.list()[0], "ridge");
}
