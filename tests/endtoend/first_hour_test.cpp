// A forester's first hour on the sample project under an X server, by the pointer and the keys:
// the slope shading's tick redraws the Surface analysis, a transect's route takes the points it was
// dragged to, the current year typed and OK'd is the woodland's, a shapefile added as a feature
// layer is in the working copy at once, and a window closed maximised opens maximised after a
// restart and restores to its box. Each run is a child process under xvfb-run (road_fixture.h).
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis/s3_analysis_panels.h"
#include "app/s3_featurePanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_woodlandPanel.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base_ini.h"
#include "project/s3_woodland.h"
#include "road_fixture.h"
#include "road_support.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <string>
#include <vector>

namespace {

// the restore box the window is given before it is maximised and closed
constexpr int boxLeft = 320, boxTop = 180, boxWidth = 1280, boxHeight = 720;
const char* const xScreen = "1920x1080x24";

class FirstHourRun : public RoadStep {
protected:
  Twoodland& woods() { return *form->project->woodland.get(); }
  TmapPage& page() { return *form->mapPage; }
  TanalysisPage& analysis() { return *dynamic_cast<TanalysisPage*>(form->analysisPage.get()); }
  bool analysisDrawn() {
    auto* p = dynamic_cast<TanalysisPage*>(form->analysisPage.get());
    return p && p->am && !p->anl->redrawRequired && p->anl->cols() > 0 && p->anl->bm->width() == p->anl->cols();
  }
  // a side-bar item opened by a click on its caption strip, unless it is open already
  static void openItem(TsideBar& bar, int code) {
    TsideItem* it = bar.find(code);
    ASSERT_NE(it, nullptr) << code;
    if (!it->open()) click(it, it->width() / 2, it->capHt / 2);
  }
  static void press(int vk) {
    Application.simulateKey(WM_KEYDOWN, vk);
    Application.simulateKey(WM_KEYUP, vk);
    Application.processMessages();
  }
  static void drag(TPoint from, TPoint to) {
    Application.simulateMouse(WM_MOUSEMOVE, from);
    Application.simulateMouse(WM_LBUTTONDOWN, from);
    for (int k = 1; k <= 4; ++k)
      Application.simulateMouse(WM_MOUSEMOVE, TPoint{from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4},
                                MK_LBUTTON);
    Application.simulateMouse(WM_LBUTTONUP, to);
    Application.processMessages();
  }
  // the caption's maximise-or-restore button, pressed as the user presses it
  void maximizeButton() {
    click(form.get(), form->width() - form->capH() - form->capH() / 2, form->capH() / 2);
  }
  // every third pixel's brightness of the analysis image
  std::vector<int> analysisPicture() {
    Tanalysis& a = *analysis().anl;
    std::vector<int> v;
    for (int r = 0; r < a.rows(); r += 3)
      for (int c = 0; c < a.cols(); c += 3) {
        Tbgr p;
        a.bm->getPixel(c, r, p);
        v.push_back(p.blue + p.green + p.red);
      }
    return v;
  }

  void tickSteepSlope();
  void dragTransect();
  void typeCurrentYear();
  void addFeatureLayer();
};

void FirstHourRun::tickSteepSlope() {
  click(form->find(tabAnalysis));
  ASSERT_EQ(form->selected(), form->find(tabAnalysis));
  ASSERT_TRUE(waitFor([&] { return analysisDrawn(); }, 30000)) << "no analysis image";
  TanalysisPage& ap = analysis();
  openItem(*ap.sb, anlSlope);
  ASSERT_TRUE(waitFor([&] { return ap.am->si && ap.am->si->code == anlSlope; }));
  auto* slope = dynamic_cast<TslopePanel*>(ap.am->si->panel());
  ASSERT_NE(slope, nullptr);
  ASSERT_TRUE(waitFor([&] { return analysisDrawn(); }, 30000));
  const std::vector<int> before = analysisPicture();
  TcheckBox& box = *slope->slopeBox;
  const bool was = box.checked();
  click(&box, box.height() / 2, box.height() / 2);
  EXPECT_NE(box.checked(), was);
  // the image changes without a click on the map
  EXPECT_TRUE(waitFor([&] { return analysisDrawn() && analysisPicture() != before; }, 30000))
      << "the slope shading's tick left the analysis image as it was";
}

void FirstHourRun::dragTransect() {
  TanalysisPage& ap = analysis();
  openItem(*ap.sb, anlTransect);
  ASSERT_TRUE(waitFor([&] { return ap.am->fShowTransect; }));
  Tanalysis& a = *ap.anl;
  TviewPanel2& vp = *ap.am->vp;
  Tview& v = vp.view();
  ASSERT_EQ(a.xy.size(), 2u);
  auto screen = [&](const xyrec& p) {
    int32_t xi = 0, yi = 0;
    v.screenXY(p.x, p.y, xi, yi);
    return vp.clientToScreen(TPoint{xi, yi});
  };
  // three points along a diagonal of the map's upper half: the ends dragged to the first and
  // last, then the segment's middle to the second
  auto world = [&](int x, int y) {
    xyrec w;
    v.worldXY(w.x, w.y, x, y);
    return w;
  };
  const int w = vp.width(), h = vp.height();
  const xyrec want[3] = {world(w / 5, h / 8), world(w / 2, h / 4), world(4 * w / 5, 3 * h / 8)};
  drag(screen(a.xy[0]), screen(want[0]));
  drag(screen(a.xy[1]), screen(want[2]));
  ASSERT_EQ(a.xy.size(), 2u);
  const xyrec middle{(a.xy[0].x + a.xy[1].x) / 2, (a.xy[0].y + a.xy[1].y) / 2};
  drag(screen(middle), screen(want[1]));
  ASSERT_EQ(a.xy.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.xy[i].x, want[i].x, 1.5 * v.mp()) << i;
    EXPECT_NEAR(a.xy[i].y, want[i].y, 1.5 * v.mp()) << i;
  }
}

void FirstHourRun::typeCurrentYear() {
  click(form->find(tabMap));
  ASSERT_EQ(form->selected(), form->find(tabMap));
  openItem(*page().side, 2);
  ASSERT_NE(page().woodlandPanel, nullptr);
  TwoodlandPanel& panel = *page().woodlandPanel;
  Tsidemenuitem* year = panel.menu->find(3);
  ASSERT_NE(year, nullptr);
  ASSERT_TRUE(year->isEnabled());
  const int typed = woods().fyear == 2031 ? 2032 : 2031;
  bool answered = false;
  TTimer answer;
  answer.setInterval(30);
  answer.onTimer = [&](TTimer* t) {
    auto* pick = dynamic_cast<TvalueEdit*>(Application.modalForm());
    if (!pick) return;
    t->setEnabled(false);
    answered = true;
    click(pick->edit.get());
    // the window system gives the clicked box the focus; a simulated click does not
    pick->edit->setFocus();
    press(VK_END);
    for (int k = 0; k < 6; ++k) Application.simulateText("\b");
    Application.simulateText(std::to_string(typed));
    click(pick->okbut.get());
  };
  answer.setEnabled(true);
  click(year, year->width() / 3, year->height() / 2);
  EXPECT_TRUE(waitFor([&] { return answered && !Application.modalForm(); }, 10000)) << "no year pop-up";
  answer.setEnabled(false);
  EXPECT_EQ(woods().fyear, typed);
  EXPECT_EQ(year->leftText, std::to_string(typed));
}

void FirstHourRun::addFeatureLayer() {
  // a shapefile of one small wood beside the sample valley
  const std::string shp = RoadEnv::folder() + "documents/copse.shp";
  forceDirectories(extractFilePath(shp));
  {
    TgobArray g;
    g.add(6, Txyvalues{{299100, 700100}, {299300, 700100}, {299300, 700250}, {299100, 700100}});
    TwriteSHP writer;
    ASSERT_TRUE(writer.Write(g, shp));
  }
  openItem(*page().side, 4);
  ASSERT_NE(page().featurePanel, nullptr);
  TfeaturePanel& panel = *page().featurePanel;
  const int layersBefore = form->project->features->getCount();
  Tsidemenuitem& add = *panel.menu->find(1);
  ASSERT_TRUE(add.onPopulate);
  add.onPopulate(&add);
  TmenuItem3* entry = nullptr;
  for (int i = 0; i < add.menu->count(); ++i)
    if (add.menu->getMi(i)->id == featureWoods) entry = add.menu->getMi(i);
  ASSERT_NE(entry, nullptr);
  choices.push_back(shp);
  panel.menu->doClick(entry);
  ASSERT_TRUE(waitFor([&] { return form->project->features->getCount() == layersBefore + 1; }, 5000));
  // the new layer is in the working copy before anything else is done
  bool stored = false;
  for (const auto& [name, rows] : sqliteTables(workingCopy()))
    if (name == TfeatureLayers::tableName)
      for (const std::string& row : rows) stored = stored || row.find(shp) != std::string::npos;
  EXPECT_TRUE(stored) << "the layer of " << shp << " is not in the working copy";
}

}  // namespace

TEST_F(FirstHourRun, DISABLED_Walk) {
  ASSERT_TRUE(start());
  TForm1& w = openWindow();
  ASSERT_EQ(w.selected(), w.find(tabMap));
  ASSERT_GT(woods().getCount(), 0) << "the sample project";
  tickSteepSlope();
  dragTransect();
  typeCurrentYear();
  addFeatureLayer();
  // the window given its box, maximised by its caption button and closed
  w.setBounds(boxLeft, boxTop, boxWidth, boxHeight);
  Application.processMessages();
  maximizeButton();
  ASSERT_TRUE(w.maximized());
  EXPECT_TRUE(w.FormClose());
  form.reset();
  EXPECT_EQ(settings().readString("settings", "last box", ""),
            "yes," + std::to_string(boxLeft) + "," + std::to_string(boxTop) + "," + std::to_string(boxLeft + boxWidth) +
                "," + std::to_string(boxTop + boxHeight));
}

// The next start opens the window as main does, maximised, and its restore button brings
// back the box it had.
TEST_F(FirstHourRun, DISABLED_Restart) {
  ASSERT_TRUE(start());
  form = std::make_unique<TForm1>();
  form->showMain();
  ASSERT_TRUE(waitFor([&] { return form->mapPage && form->mapPage->boundsRect() == form->clientrect(); }, 30000));
  EXPECT_TRUE(form->maximized());
  EXPECT_EQ(form->left(), 0);
  EXPECT_EQ(form->top(), 0);
  EXPECT_EQ(form->width(), Application.screenWidth());
  maximizeButton();
  EXPECT_FALSE(form->maximized());
  EXPECT_EQ(form->boundsRect(), (TRect{boxLeft, boxTop, boxLeft + boxWidth, boxTop + boxHeight}));
  EXPECT_TRUE(form->FormClose());
  form.reset();
}

TEST(FirstHour, AForestersFirstHourOnTheSampleProjectUnderAnXServer) {
  if (RoadEnv::inChild()) GTEST_SKIP() << "a run does not start runs of its own";
  if (commandOutput("command -v xvfb-run").empty()) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_TRUE(roadSamples().error.empty()) << roadSamples().error;
  RoadLayout layout(true, true, true);
  ASSERT_TRUE(layout.installSampleProject());
  // each step ran as its own one test, and passed
  const auto ran = [](const RoadLayout::Result& r) {
    return r.status == 0 && r.output.find("[  PASSED  ] 1 test.") != std::string::npos;
  };
  const auto walk = layout.run("FirstHourRun.DISABLED_Walk", nullptr, {}, true, xScreen);
  ASSERT_TRUE(ran(walk)) << "the walk\n" << walk.output;
  const auto restart = layout.run("FirstHourRun.DISABLED_Restart", nullptr, {}, true, xScreen);
  EXPECT_TRUE(ran(restart)) << "the restart\n" << restart.output;
}
