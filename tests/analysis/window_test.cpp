// The Surface analysis tab in the main window: its page made on first choice, the settings kept
// when the tab is left and chosen again (which reloads them), and F1 saving them with the
// project.
#include "../app/app_fixture.h"
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "app/s3_mapPage.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "vector/r_Dra.h"
#include "geometry/r_base_view.h"
#include "storage/r_sqlite.h"

namespace {
class AnalysisWindowTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
  }
  TanalysisPage* analysisPage() { return dynamic_cast<TanalysisPage*>(form->analysisPage.get()); }
  bool pageDrawn() {
    TanalysisPage* p = analysisPage();
    return p && p->am && !p->anl->redrawRequired && p->anl->cols() > 0;
  }
  void keyUp(int vk) {
    Application.postMessage(form.get(), WM_KEYUP, static_cast<uint32_t>(vk), 0);
    Application.processMessages();
  }
};
}  // namespace

TEST_F(AnalysisWindowTest, SettingsSurviveATabSwitchAndGoIntoTheSavedProject) {
  openWindow();
  ASSERT_EQ(form->analysisPage, nullptr);
  click(form->find(tabAnalysis));
  ASSERT_NE(analysisPage(), nullptr);
  waitFor([&] { return pageDrawn(); }, 10000);
  ASSERT_TRUE(pageDrawn());
  TanalysisPage& page = *analysisPage();
  // bound to the open project and analysing the map page's view
  EXPECT_EQ(page.fdb, form->project->db.get());
  EXPECT_NEAR(page.anl->view->centrex, form->mapPage->vw->centrex, 1e-6);
  EXPECT_EQ(page.anl->cols(), form->mapPage->vw->width());

  Tanalysis& a = *page.anl;
  a.slopemode = 3;
  a.altMode = 9;
  a.shedMode = 1;
  a.xy = {{a.view->leftx() + 100, a.view->bottomy() + 100}, {a.view->rightx() - 100, a.view->topy() - 100}};
  const double x1 = a.xy[1].x;

  // leave for the map and come back: the return reloads what the leave stored
  click(form->find(tabMap));
  click(form->find(tabAnalysis));
  waitFor([&] { return pageDrawn(); }, 10000);
  EXPECT_EQ(analysisPage(), &page);
  EXPECT_EQ(a.slopemode, 3u);
  EXPECT_EQ(a.altMode, 9u);
  EXPECT_EQ(a.shedMode, 1u);
  ASSERT_EQ(a.xy.size(), 2u);
  EXPECT_DOUBLE_EQ(a.xy[1].x, x1);

  // F1 while the tab shows: the saved file carries the settings changed since the last leave
  a.sunMode = 3;
  std::string target = data->file("documents/analysed.silvantadb");
  choices.push_back(target);
  keyUp(VK_F1);
  ASSERT_EQ(form->project->fname, target);
  TliteDB saved;
  saved.setfile(target);
  auto& s = r_settings::settings();
  s.setTable("analysis");
  EXPECT_EQ(s.readString(saved, "settings", "sun mode", ""), "3");
  EXPECT_EQ(s.readString(saved, "settings", "slope mode", ""), "3");
  s.setTable("settings");
}

TEST_F(AnalysisWindowTest, ThePageTakesTheTurbinesOfTheProjectsVisibleWindFarms) {
  openWindow();
  ASSERT_TRUE(form->project && form->project->features);
  TfeatureLayers& layers = *form->project->features;
  const double cx = form->mapPage->vw->centrex, cy = form->mapPage->vw->centrey;
  auto farm = [&](const std::string& options) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(featureWindFarm);
    l.setOptions(options);
    l.setG(std::make_unique<TgobArray>());
    return l.g();
  };
  TgobArray* on = farm("height=110.0");
  on->addPoint(cx - 500, cy);
  on->addPoint(cx + 500, cy);
  farm("height=90.0,visible=no")->addPoint(cx, cy + 500);

  click(form->find(tabAnalysis));
  ASSERT_NE(analysisPage(), nullptr);
  TgobArray& wg = analysisPage()->getWg();
  ASSERT_EQ(wg.getcount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(wg.getItem(i)->z, 110);
  EXPECT_DOUBLE_EQ(wg.getItem(1)->xy[0][0].x, cx + 500);

  // a turbine placed while the tab was left is there on return, and none twice
  on->addPoint(cx, cy - 500);
  click(form->find(tabMap));
  click(form->find(tabAnalysis));
  EXPECT_EQ(analysisPage()->getWg().getcount(), 3);
}

// The window system's close during the shading pass: the pass runs to its end, as only Esc
// ends it early, and the window closes once control is back in the loop.
TEST_F(AnalysisWindowTest, ACloseThatComesDuringTheShadingPassWaitsForItAndClosesAfterIt) {
  openWindow();
  click(form->find(tabAnalysis));
  waitFor([&] { return pageDrawn(); }, 10000);
  ASSERT_TRUE(pageDrawn());
  r_settings::settings().writestring("screen", "maximized", "unset");
  Tanalysis& a = *analysisPage()->anl;
  ASSERT_TRUE(a.slopemode != 0 || a.altMode != 0);
  const int32_t mid = a.rows() / 2;
  auto lit = [&](int32_t r) {
    Tbgr p;
    a.bm->getPixel(a.cols() / 2, r, p);
    return p.red + p.green + p.blue != 3 * 255;
  };
  ASSERT_TRUE(lit(mid));
  // the close comes as the pass starts: its looks for Esc take it in and hold it
  a.useBaseMap = true;
  a.onDrawBaseMap = [&](Tview*) { Application.simulateClose(form.get()); };
  a.DrawBaseMap();
  ASSERT_NE(form->analysisPage, nullptr);
  EXPECT_TRUE(lit(mid));
  EXPECT_FALSE(os->getabort());
  Application.processMessages();
  EXPECT_EQ(form->analysisPage, nullptr);
  EXPECT_EQ(form->project, nullptr);
  EXPECT_EQ(r_settings::settings().readString("screen", "maximized", ""), "no");
  os->setabort(false);
  EXPECT_FALSE(os->getabort());
}
