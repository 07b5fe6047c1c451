// The scale, tools and viewpoint panels of the Map tab, driven through the page.
#include "app/s3_compartmentPanel.h"
#include "app/s3_featurePanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_navPanel.h"
#include "app/s3_projectPanel.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4_control.h"
#include "basemap/r_baseMap4_panels.h"
#include "basemap/r_VecDraw4.h"
#include "vector/r_shp.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "tables/r_dataTable.h"
#include "tables/r_Table2.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_preview.h"
#include "raster/r_base_bitmap.h"
#include "mapview/r_viewPanel2.h"
#include "app/s3_scalePanel.h"
#include "controls/r_edit_quick.h"
#include "controls/r_edit_scroll.h"
#include "app/s3_toolPanel.h"
#include "app/s3_viewPointPanel.h"
#include "app/s3_woodlandPanel.h"
#include "held_process.h"
#include "small_geopackage.h"
#include "app_fixture.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "controls/r_edit_slider.h"
#include "geometry/r_base_units.h"
#include "platform/p_strings.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "mapview/s3_events_item.h"
#include "controls/r_edit_check.h"
#include "project/r_gaz2.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"
#include "project/s3_Objects.h"
#include "project/s3_Objects_panel.h"
#include "storage/r_sqlite.h"

#include <csignal>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>

namespace {
class MapPanelsTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
    openWindow();
  }
  TmapPage& page() { return *form->mapPage; }
  static void key(int vk) {
    Application.simulateKey(WM_KEYDOWN, vk);
    Application.simulateKey(WM_KEYUP, vk);
    Application.processMessages();
  }
};
}  // namespace

// A project whose stored map position has no scale (a damaged file) keeps the view's scale
// when it is bound: a scale of 0 would draw nothing.
TEST_F(MapPanelsTest, AProjectWithoutAStoredScaleKeepsTheViewsScale) {
  ASSERT_TRUE(form->project && form->project->gaz);
  page().vw->setscale(25000);
  form->project->gaz->fscale = 0;
  page().setProject(form->project.get());
  EXPECT_EQ(page().vw->scale(), 25000);
  form->project->gaz->fscale = 10000;
  page().setProject(form->project.get());
  EXPECT_EQ(page().vw->scale(), 10000);
}

// Binding a project names in the title the file its own settings name, whatever name the
// project object held; a project whose settings name none is "not saved".
TEST_F(MapPanelsTest, BindingAProjectTitlesItWithTheFileItsSettingsName) {
  Tsilvanta& project = *form->project;
  const std::string saved = data->path() + "documents/named.silvantadb";
  ASSERT_TRUE(project.saveProject(saved, false));
  project.fname = "stale.silvantadb";
  page().setProject(&project);
  EXPECT_EQ(project.fname, saved);
  EXPECT_EQ(form->filename(), saved);
  EXPECT_EQ(form->status(), "");
  r_settings::settings().writestring(*project.db, "general", "filename", "");
  page().setProject(&project);
  EXPECT_EQ(project.fname, "");
  EXPECT_EQ(form->filename(), "");
  EXPECT_EQ(form->status(), "not saved");
}

// The landscape shows a wind farm as the map shows it at the scale the map view has now,
// not at the scale of the viewpoint it read before the map was zoomed.
TEST_F(MapPanelsTest, TheLandscapeShowsAWindFarmAtTheMapViewsScaleNow) {
  ASSERT_TRUE(form->project && form->project->features);
  TfeatureLayers& layers = *form->project->features;
  TfeatureLayer* farm = layers.getitem(layers.add());
  farm->setType(featureWindFarm);
  farm->dropIn = 50000;   // shown at 1:50,000 and smaller scales
  farm->setG(std::make_unique<TgobArray>());
  farm->g()->addPoint(299000, 700000);
  Tlandscape& land = *page().landscape;
  for (const auto& [scale, shown] : {std::pair{100000.0, true}, {10000.0, false}, {60000.0, true}}) {
    page().vw->setscale(scale);
    land.reenter();
    EXPECT_EQ(land.windRender != nullptr, shown) << scale;
  }
  layers.Delete(layers.indexOf(farm));
}

TEST_F(MapPanelsTest, QuickMenuListsNeatScalesAroundTheCurrentScale) {
  page().vw->setscale(25000);
  TmenuItem3 root;
  TscalePanel& sp = *page().scalePanel;
  sp.doPopulate(root);
  ASSERT_GE(root.count(), 3);
  const int n = root.count() - 1;
  ASSERT_EQ(static_cast<int>(sp.quickScales.size()), n);
  EXPECT_GE(sp.quickScales.front(), 25000.0 / 12);
  // the entry before the first in the map view's list lies below a twelfth
  TneatScale& ns = page().vp2->neatScale();
  int first = 0;
  while (first < ns.count() && ns.getItem(first) < sp.quickScales.front()) ++first;
  ASSERT_GT(first, 0);
  EXPECT_LT(ns.getItem(first - 1), 25000.0 / 12);
  const int last = first + n - 1;
  ASSERT_LT(last + 1, ns.count());
  EXPECT_DOUBLE_EQ(ns.getItem(last), sp.quickScales.back());
  EXPECT_GT(ns.getItem(last + 1), 300000);
  EXPECT_LE(sp.quickScales.back(), 300000);
  int bold = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(root.getMi(i)->id, std::llround(sp.quickScales[static_cast<size_t>(i)] * 100));
    if (root.getMi(i)->bold) {
      ++bold;
      EXPECT_DOUBLE_EQ(sp.quickScales[static_cast<size_t>(i)], 25000);
    }
  }
  EXPECT_EQ(bold, 1);
  EXPECT_TRUE(root.getMi(n - 1)->endOfGroup);
  // only an entry equal to the scale is bold: a scale between neat ones marks none
  page().vw->setscale(25000.3);
  sp.doPopulate(root);
  for (int i = 0; i < root.count(); ++i) EXPECT_FALSE(root.getMi(i)->bold) << i;
  page().vw->setscale(25000);
  sp.doPopulate(root);
  EXPECT_EQ(root.getMi(n)->caption, "custom scale");
  EXPECT_EQ(root.getMi(n)->id, TscalePanel::customScaleId);

  // an entry's id is its scale times 100, and choosing it sets the map's scale to that
  page().vw->setscale(50000000);
  sp.doPopulate(root);
  ASSERT_GE(sp.quickScales.size(), 2u);
  const double big = sp.quickScales.back();
  const intptr_t bigId = root.getMi(static_cast<int>(sp.quickScales.size()) - 1)->id;
  EXPECT_EQ(bigId, std::llround(big * 100));
  ASSERT_TRUE(sp.doQuickChoice(bigId));
  EXPECT_DOUBLE_EQ(page().vw->scale(), big);
  ASSERT_TRUE(sp.doQuickChoice(2500000));
  EXPECT_DOUBLE_EQ(page().vw->scale(), 25000);
  EXPECT_FALSE(sp.doQuickChoice(0));

  // the pointer resting on the panel's quick-menu arrow opens the menu of those scales
  Application.simulateMouse(WM_MOUSEMOVE, sp.quickArrow->clientToScreen(TPoint{4, 4}));
  waitFor([&] { return sp.quickArrow->qm != nullptr; }, 3000);
  ASSERT_NE(sp.quickArrow->qm, nullptr) << "the quick menu never opened";
  EXPECT_EQ(sp.quickArrow->root().count(), static_cast<int>(sp.quickScales.size()) + 1);
  sp.quickArrow->hidemenu();
}

// A change in the feature layers panel ("clear all feature layers" here) is drawn on the map a
// moment later, after the panel has finished with the click, not inside it.
TEST_F(MapPanelsTest, AFeatureLayersChangeIsDrawnAfterThePanelsClick) {
  page().side->open(4);
  Application.processMessages();
  ASSERT_NE(page().featurePanel, nullptr);
  settleDelayed();   // the drawings the opening set off are done
  const int before = page().mapDraws;
  page().featurePanel->menu->forceclick(2);
  EXPECT_EQ(page().mapDraws, before) << "the map was drawn inside the panel's click";
  waitFor([&] { return page().mapDraws > before; }, 10000);
  EXPECT_GT(page().mapDraws, before);
}

// Edits of the feature layers made by the pointer and keys are work the project's file lacks:
// layers moved and removed on their items, and a context wood's height typed in the woods
// editor. The caption bar says "not saved" after each until the project is saved again, the working
// copy (read on its own) holds the edit, and a project without a file asks before it is
// replaced, keeping the work on "No".
TEST_F(MapPanelsTest, FeatureLayerEditsAreUnsavedWorkUntilTheProjectIsSaved) {
  os->UKformatDecimals = true;   // the heights typed here have '.' decimals
  TfeatureLayers& layers = *form->project->features;
  // a press and release on one of a layer item's boxes, as the pointer gives it
  auto clickBox = [&](int index, TRect TsubSideItem::*box) {
    TsubSideItem* item = page().featurePanel->getItem(index);
    item->repaint();
    Application.processMessages();
    const TRect r = item->*box;
    ASSERT_FALSE(r.isEmpty());
    const TPoint p = item->clientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Application.simulateMouse(WM_MOUSEMOVE, p);
    Application.processMessages();
    Application.simulateMouse(WM_LBUTTONDOWN, p);
    Application.simulateMouse(WM_LBUTTONUP, p);
    settleDelayed();   // a removal comes a moment after the click
  };
  // what a kill now would leave, read on a connection of its own: the layers' titles in their
  // order, or the heights of the context woods of the last layer
  auto working = [] { return os->fconfig + Tsilvanta::workingCopyName; };
  auto titles = [&] {
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(working());
    std::string out;
    TSQLiteStmt st = d.start("SELECT `title` FROM `feature layers` ORDER BY ROWID");
    while (st && d.getnext(st)) out += d.getstr(st, 0) + ";";
    d.finish(st);
    return out;
  };
  int woodsLayerId = -1;
  auto heights = [&] {
    TgobArray g;
    TdraDb r(working());
    if (!r.open(TfeatureLayers::layerTable(woodsLayerId)) || !r.read(g)) return std::string("unread");
    std::string out;
    for (int i = 0; i < g.getcount(); ++i) out += Tos::DoubleToStrUK(1, Tos::StrToDoubleUK(g.getItem(i)->getdata("height"))) + ";";
    return out;
  };
  // the woods editor on wood 1 of the last layer, opened by the attributes tool's click on it
  const double woodX = page().vw->centrex, woodY = page().vw->centrey;
  auto square = [](double x0, double y0, double side) {
    return TpolyXyValues{{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}}};
  };
  auto typeHeight = [&](const std::string& text) {
    TcompartmentPanel& p = *page().compartmentpanel;
    if (!p.we->visible()) {
      if (form->project->getTool() != 21) {
        TscalePanel& sp = *page().scalePanel;
        sp.Redraw();
        click(&sp, (sp.toolBox.left + sp.toolBox.right) / 2, (sp.toolBox.top + sp.toolBox.bottom) / 2);
      }
      ASSERT_EQ(form->project->getTool(), 21);
      int xi = 0, yi = 0;
      page().vw->screenXY(woodX + 150, woodY, xi, yi);
      click(page().vp2.get(), xi, yi);
      waitFor([&] { return p.we->visible(); });
      ASSERT_TRUE(p.we->visible());
    }
    Tedit& height = *p.we->htEdit;
    click(&height, height.width() - 2, height.height() / 2);
    // the offscreen platform does not always move the focus on a click
    if (!height.focused()) height.setFocus();
    Application.simulateKey(WM_KEYDOWN, VK_END);
    Application.simulateKey(WM_KEYUP, VK_END);
    for (int k = 0; k < 6; ++k) {
      Application.simulateKey(WM_KEYDOWN, VK_BACK);
      Application.simulateKey(WM_KEYUP, VK_BACK);
    }
    Application.simulateText(text);
    Application.processMessages();
    ASSERT_EQ(height.gettext(), text);
  };
  const struct Case {
    const char* what;
    const char* name;
    std::function<void()> prepare;       // the layers, before the project is saved
    std::function<void(int)> edit;       // the n-th edit (0, 1, 2)
    std::function<std::string()> stored;
    std::string before, after[3];
    int layersLeft;   // the layers the project holds at the end
  } cases[] = {
      {"feature layers moved and removed on their items", "fences",
       [&] {
         for (int type : {featureDeerFence, featurePowerLine, featureSolarFarm}) {
           TfeatureLayer& l = *layers.getitem(layers.add());
           l.setType(type);
           l.title = featureName(type);
           l.setG(std::make_unique<TgobArray>());
         }
         page().side->open(4);
         Application.processMessages();
         ASSERT_NE(page().featurePanel, nullptr);
         ASSERT_EQ(page().featurePanel->count(), 3);
       },
       [&](int n) {
         if (n == 0) clickBox(0, &TsubSideItem::downBox);
         else clickBox(n == 1 ? 2 : 0, &TsubSideItem::closeBox);
       },
       titles,
       "deer fence;powerline;solar farm;",
       {"powerline;deer fence;solar farm;", "powerline;deer fence;", "deer fence;"},
       1},
      {"a context wood's height typed in the woods editor", "woods",
       [&] {
         layers.clear();
         TfeatureLayer& l = *layers.getitem(layers.add());
         l.setType(featureWoods);
         l.title = "context woods";
         l.setG(std::make_unique<TgobArray>());
         // the woods' heights in their column "height", where the editor writes the height typed
         l.g()->addColumn("height", "", ftFloat, 1);
         for (int i = 0; i < 2; ++i) {
           Tgob& wood = *l.g()->getItem(l.g()->add(obPolygon, square(woodX + 300 * i, woodY - 100, 200)));
           wood.fcaption = "wood " + std::to_string(i);
           wood.setdata("height", "8.0");
         }
         ASSERT_EQ(l.woods->heightFld, "height");
         woodsLayerId = l.id;
         // the map drawn with the woods' identities under the pointer, at a scale that shows them
         page().vw->setscale(10000);
         page().doNavigate(page().navPanel.get());
         waitFor([&] { return layers.getId(woodX + 150, woodY) == 2000000; }, 10000);
         ASSERT_EQ(layers.getId(woodX + 150, woodY), 2000000);
       },
       [&](int n) { typeHeight(n == 0 ? "17.5" : n == 1 ? "12" : "9.5"); },
       heights,
       "8.0;8.0;",
       {"17.5;8.0;", "12.0;8.0;", "9.5;8.0;"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(c.prepare());
    ASSERT_TRUE(layers.save());
    ASSERT_TRUE(form->project->saveProject(data->path() + "documents/" + c.name + ".silvantadb", false));
    form->showFileName(form->project->fname);
    ASSERT_EQ(form->status(), "");
    ASSERT_EQ(c.stored(), c.before);
    ASSERT_NO_FATAL_FAILURE(c.edit(0));
    EXPECT_EQ(c.stored(), c.after[0]);
    EXPECT_EQ(form->status(), "not saved");
    form->saveProject(3);
    EXPECT_EQ(form->status(), "");
    ASSERT_NO_FATAL_FAILURE(c.edit(1));
    EXPECT_EQ(c.stored(), c.after[1]);
    EXPECT_EQ(form->status(), "not saved");

    // a project without a file: after an edit, "Empty static project" asks first, and "No"
    // keeps the work
    form->project->fname.clear();
    form->project->unsavedEdits = false;
    ASSERT_NO_FATAL_FAILURE(c.edit(2));
    EXPECT_EQ(c.stored(), c.after[2]);
    EXPECT_TRUE(form->project->unsavedEdits);
    page().side->open(1);
    Application.processMessages();
    ASSERT_NE(page().projectPanel, nullptr);
    std::vector<std::string> asked;
    onMessageBox = [&](Tyo*, const std::string& text) {
      asked.push_back(text);
      return 2;
    };
    Tsidemenuitem& create = *page().projectPanel->menu->find(1);
    if (create.onPopulate) create.onPopulate(&create);
    TmenuItem3* blank = nullptr;
    for (int i = 0; i < create.menu->count(); ++i)
      if (create.menu->getMi(i)->id == 11) blank = create.menu->getMi(i);
    ASSERT_NE(blank, nullptr);
    page().projectPanel->menu->doClick(blank);
    waitFor([&] { return !asked.empty(); }, 2000);
    onMessageBox = nullptr;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "This project has not been saved: its changes will be lost. Go on?");
    EXPECT_EQ(c.stored(), c.after[2]);
    EXPECT_EQ(layers.getCount(), c.layersLeft);
  }
}

// Layers that leave the list other than through the panel (the project closed, opened again or
// blanked) take their items and settings controls with them at once: the panel never shows or
// draws a layer the list has freed, and follows the layers that join it.
TEST_F(MapPanelsTest, FeaturePanelFollowsLayerListChangesMadeElsewhere) {
  TfeatureLayers& layers = *form->project->features;
  layers.clear();
  for (int type : {featureDeerFence, featurePowerLine, featureSolarFarm}) {
    TfeatureLayer& l = *layers.getitem(layers.add());
    l.setType(type);
    l.title = featureName(type);
    l.setG(std::make_unique<TgobArray>());
  }
  ASSERT_TRUE(layers.save());
  page().side->open(4);
  Application.processMessages();
  ASSERT_NE(page().featurePanel, nullptr);
  TfeaturePanel& panel = *page().featurePanel;
  ASSERT_EQ(panel.count(), 3);
  panel.doNeedPanel(panel.getItem(1));
  ASSERT_NE(panel.control(panel.getItem(1)), nullptr);
  // the panel's items show the list's layers, in its order
  auto shown = [&] {
    std::string out;
    for (int i = 0; i < panel.count(); ++i) {
      TfeatureLayer* l = panel.layerOf(panel.getItem(i));
      out += l == layers.getitem(i) && l ? l->title + ";" : std::string("?;");
    }
    return out;
  };
  auto clearEnabled = [&] { return panel.menu->find(2)->isEnabled(); };

  layers.clear();   // as closing the project does
  EXPECT_EQ(panel.count(), 0);
  EXPECT_FALSE(clearEnabled());
  page().doNavigate(page().navPanel.get());   // the panel is shaded for the scale again
  Application.processMessages();

  TfeatureLayer& added = *layers.getitem(layers.add());
  added.setType(featureWoods);
  added.title = "woods";
  EXPECT_EQ(panel.count(), 1);
  EXPECT_TRUE(clearEnabled());

  layers.load(*form->project->db);   // the saved layers, read back
  EXPECT_EQ(shown(), "deer fence;powerline;solar farm;");
  layers.exchange(0, 2);
  layers.Delete(1);
  EXPECT_EQ(shown(), "solar farm;deer fence;");
  page().doNavigate(page().navPanel.get());
  Application.processMessages();
}

TEST_F(MapPanelsTest, ClickingTheToolTextSwitchesBetweenPanAndAttributes) {
  TscalePanel& sp = *page().scalePanel;
  sp.Redraw();
  ASSERT_FALSE(sp.toolBox.isEmpty());
  auto clickTool = [&] {
    int x = (sp.toolBox.left + sp.toolBox.right) / 2, y = (sp.toolBox.top + sp.toolBox.bottom) / 2;
    click(&sp, x, y);
    sp.Redraw();
  };
  EXPECT_EQ(page().toolname, "pan");
  clickTool();
  EXPECT_EQ(form->project->getTool(), 21);
  EXPECT_EQ(page().toolname, "attributes");
  clickTool();
  EXPECT_EQ(form->project->getTool(), 1);
  form->project->setTool(6);
  page().doChangeTool(nullptr);
  EXPECT_EQ(page().toolname, "polygon");
  clickTool();
  EXPECT_EQ(form->project->getTool(), 1);
  // a click beside the text switches nothing
  click(&sp, 4, 4);
  EXPECT_EQ(form->project->getTool(), 1);
}

TEST_F(MapPanelsTest, CoordinateLineShowsTheCentreOffTheMapAndThePointerOnIt) {
  os->UKformatDecimals = true;   // the shown numbers in the form this test reads
  TscalePanel& sp = *page().scalePanel;
  page().vw->centrex = 301234;
  page().vw->centrey = 702345;
  sp.Redraw();
  EXPECT_EQ(sp.coordText.rfind("centre: ", 0), 0u);
  EXPECT_NE(sp.coordText.find("301,234"), std::string::npos) << sp.coordText;
  EXPECT_EQ(sp.gridText.find(' '), std::string::npos);
  EXPECT_FALSE(sp.heightText.empty());
  // the coordinate band as the whole panel draws it
  auto band = [&sp] {
    std::vector<uint8_t> rows;
    for (int r = os->gp(28) - 1; r < sp.bm->height() - os->gp(13); ++r)
      rows.insert(rows.end(), sp.bm->rowPt(r), sp.bm->rowPt(r) + sp.bm->width() * 3);
    return rows;
  };
  const std::vector<uint8_t> whole = band();
  TPoint p = page().vp2->clientToScreen(TPoint{10, 10});
  Application.simulateMouse(WM_MOUSEMOVE, p);
  Application.processMessages();
  EXPECT_TRUE(page().vp2->mouseInView());
  EXPECT_EQ(sp.coordText.find("centre"), std::string::npos) << sp.coordText;
  // off the map again: the centre's line is drawn over the pointer's without a trace of it
  Application.simulateMouse(WM_MOUSEMOVE, sp.clientToScreen(TPoint{sp.width() / 2, 4}));
  Application.processMessages();
  ASSERT_FALSE(page().vp2->mouseInView());
  EXPECT_EQ(sp.coordText.rfind("centre: ", 0), 0u);
  EXPECT_TRUE(band() == whole);
  Application.simulateMouse(WM_MOUSEMOVE, p);
  Application.processMessages();
  GBter.reset();
  sp.Redraw();
  EXPECT_TRUE(sp.heightText.empty());
  for (int code : {1, 6, 12, 15, 16, 21, 55, 56, 61, 62, 63}) EXPECT_FALSE(TmapPage::toolName(code).empty());
  EXPECT_EQ(TmapPage::toolName(2), "");
}

TEST_F(MapPanelsTest, ToolsPanelAlwaysHasACurrentTool) {
  form->project->setTool(2);
  page().side->open(5);
  ASSERT_NE(page().toolPanel, nullptr);
  TtoolPanel& tp = *page().toolPanel;
  waitFor([&] { return form->project->getTool() == 1; });
  EXPECT_EQ(form->project->getTool(), 1);
  EXPECT_TRUE(tp.itemOf(1)->open());
  EXPECT_EQ(page().toolname, "pan");
  EXPECT_FALSE(tp.menu->find(1)->isEnabled());
  EXPECT_FALSE(tp.menu->find(2)->isEnabled());

  // the open item is framed in blue, the others are not
  auto framed = [](TsubSideItem* it) {
    it->repaint();
    TColor c = it->raster().pixel(1, it->height() / 2);
    return c == clBlue;
  };
  EXPECT_TRUE(framed(tp.itemOf(1)));
  EXPECT_FALSE(framed(tp.itemOf(21)));

  TsubSideItem* polygon = tp.itemOf(6);
  polygon->click();
  EXPECT_TRUE(polygon->open());
  EXPECT_FALSE(tp.itemOf(1)->open());
  EXPECT_EQ(form->project->getTool(), 6);
  EXPECT_EQ(page().toolname, "polygon");
  // pan, closed by that choice, leaves polygon the current tool
  waitFor([] { return false; }, 60);
  EXPECT_EQ(form->project->getTool(), 6);
  EXPECT_TRUE(polygon->open());
  polygon->click();   // closing the open tool returns to pan shortly after
  EXPECT_FALSE(polygon->open());
  waitFor([&] { return tp.itemOf(1)->open(); });
  EXPECT_EQ(form->project->getTool(), 1);

  tp.setTool(2);
  EXPECT_EQ(form->project->getTool(), 1);
  tp.setTool(15);
  EXPECT_EQ(form->project->getTool(), 15);
  // the current tool set again stays the current tool
  tp.setTool(15);
  waitFor([] { return false; }, 60);
  EXPECT_EQ(form->project->getTool(), 15);
  EXPECT_TRUE(tp.itemOf(15)->open());

  // one edit in the woodland's journal offers undo; undoing it offers redo
  Twoodland& woods = *form->project->woodland.get();
  ASSERT_EQ(tp.backUp, woods.backUp.get());
  TgobArray& g = *woods.fg;
  tp.backUp->startOp();
  int i = g.add(6, TpolyXyValues{{{0, 0}, {100, 0}, {100, 100}, {0, 0}}});
  tp.backUp->newGob(*g[i]);
  tp.backUp->finishOp();
  EXPECT_TRUE(tp.menu->find(1)->isEnabled());
  EXPECT_FALSE(tp.menu->find(2)->isEnabled());
  click(tp.menu->find(1));
  EXPECT_FALSE(tp.menu->find(1)->isEnabled());
  EXPECT_TRUE(tp.menu->find(2)->isEnabled());
}

// The current tool's item is open as soon as the panel is made, before the bar has its width:
// its panel still spans the item and shows the help text on white, with no unpainted band.
TEST_F(MapPanelsTest, TheCurrentToolsOpenItemShowsItsHelpAcrossTheWholeItem) {
  const int tool = 1;
  form->project->setTool(tool);
  page().side->open(5);
  ASSERT_NE(page().toolPanel, nullptr);
  TtoolPanel& tp = *page().toolPanel;
  TsubSideItem* item = tp.itemOf(tool);
  waitFor([&] { return item->open() && item->panel() && item->panel()->showing(); });
  ASSERT_TRUE(item->open());
  auto* pop = dynamic_cast<TtoolItem*>(item->panel());
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->width(), tp.width() - os->gp(16));
  // the item as the screen shows it: below its caption strip, the panel's white ground with
  // dark text pixels, and no black band beside it
  Application.processMessages();
  const TDIBSection shown = Application.grab(item);
  const TRect box = pop->boundsRect();
  int white = 0, dark = 0, all = 0;
  for (int y = box.top + os->gp(4); y < box.bottom - os->gp(4); ++y)
    for (int x = os->gp(4); x < item->width() - os->gp(4); ++x) {
      const TColor c = shown.pixel(x, y);
      ++all;
      white += c == clWhite;
      dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    }
  ASSERT_GT(all, 0);
  EXPECT_GT(white, all * 7 / 10) << "white " << white << " of " << all;
  EXPECT_GT(dark, 30) << "the help text";
  EXPECT_LT(dark, all / 5) << "a black band";
}

TEST_F(MapPanelsTest, TheToolListHighlightsTheCurrentToolAlone) {
  // the tool list as it opens on a project whose tool is the polygon, by a click on its caption
  form->project->setTool(6);
  TsideItem* tools = page().side->find(5);
  click(tools, tools->width() / 2, tools->capHt / 2);
  ASSERT_NE(page().toolPanel, nullptr);
  TtoolPanel& tp = *page().toolPanel;
  // what the item shows, as last painted: the open item is framed in blue
  auto framed = [](TsubSideItem* it) { return it->raster().pixel(1, it->height() / 2) == clBlue; };
  auto framedItems = [&] {
    std::vector<int> codes;
    for (TsubSideItem* it : tp.a)
      if (framed(it)) codes.push_back(it->id);
    return codes;
  };
  // the items are painted a moment after the list opens or the tool changes
  auto framedAlone = [&](int code) {
    waitFor([&] { return framedItems() == std::vector<int>{code}; }, 10000);
    return framedItems();
  };
  EXPECT_EQ(framedAlone(6), std::vector<int>{6});

  // "Attributes" chosen by a click on its caption: only it is framed
  TsubSideItem* attributes = tp.itemOf(21);
  click(attributes, attributes->width() / 2, attributes->capHt / 2);
  EXPECT_EQ(framedAlone(21), std::vector<int>{21});
  EXPECT_EQ(form->project->getTool(), 21);

  // a tool chosen elsewhere (the scale panel's text, a project opened with its own tool) opens
  // its item in the list
  form->project->setTool(15);
  page().doChangeTool(nullptr);
  EXPECT_EQ(framedAlone(15), std::vector<int>{15});
  EXPECT_TRUE(tp.itemOf(15)->open());
  EXPECT_FALSE(attributes->open());
}

TEST_F(MapPanelsTest, EachToolShowsItsCursorAndItsPopOutActsOnTheMapsTools) {
  page().side->open(5);
  ASSERT_NE(page().toolPanel, nullptr);
  TtoolPanel& tp = *page().toolPanel;
  TsubSideItem* polygon = tp.itemOf(6);
  click(polygon, polygon->width() / 2, 4);
  ASSERT_TRUE(polygon->open());
  auto* pop = dynamic_cast<TtoolItem*>(polygon->panel());
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->tool(), 6);
  EXPECT_EQ(pop->width(), tp.width() - os->gp(16));
  ASSERT_NE(pop->guideBox, nullptr);
  // the help text and the box give the pop-out its height, and the item makes room for it
  EXPECT_GT(pop->height(), os->gp(60));
  EXPECT_GE(polygon->height(), pop->height());
  ASSERT_TRUE(pop->showing());
  EXPECT_FALSE(page().s3e->polyTool->withGuides);
  click(pop->guideBox, 4, pop->guideBox->height() / 2);
  waitFor([&] { return page().s3e->polyTool->withGuides; });
  EXPECT_TRUE(page().s3e->polyTool->withGuides);
  EXPECT_TRUE(r_settings::settings().readBool("tools", "polygon guides", false));

  // the map view takes the tool's own cursor picture, not the plain arrow
  EXPECT_EQ(page().vp2->cursor(), 6);
  TDIBSection polygonCursor, cutterCursor;
  ASSERT_TRUE(Application.cursorImage(6, polygonCursor, clRed));
  ASSERT_TRUE(Application.cursorImage(16, cutterCursor, clRed));
  auto drawn = [](const TDIBSection& bm) {
    int n = 0;
    for (int y = 0; y < bm.height(); ++y)
      for (int x = 0; x < bm.width(); ++x) n += bm.pixel(x, y) != clRed;
    return n;
  };
  EXPECT_GT(drawn(polygonCursor), 40);
  EXPECT_LT(drawn(polygonCursor), 32 * 32 / 2);
  int differ = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) differ += polygonCursor.pixel(x, y) != cutterCursor.pixel(x, y);
  EXPECT_GT(differ, 20);

  // the brush's pop-out shows its size, and a new size reaches the brush
  TsubSideItem* brush = tp.itemOf(61);
  click(brush, brush->width() / 2, 4);
  auto* brushPop = dynamic_cast<TtoolItem*>(brush->panel());
  ASSERT_NE(brushPop, nullptr);
  ASSERT_NE(brushPop->bufferEdit, nullptr);
  EXPECT_EQ(brushPop->bufferEdit->value(), page().s3e->brushTool->size);
  brushPop->bufferEdit->setValue(37);
  brushPop->doClick(brushPop->bufferEdit);
  EXPECT_EQ(page().s3e->brushTool->size, 37);
  EXPECT_EQ(page().vp2->cursor(), 61);
}

// Every part of the Map tab's left column is painted by a control: a panel's own paint or a
// child over it. An area nothing paints shows the raster's blank: pure black, rows deep.
// (Edit boxes are the platform's own and are not in the picture.)
TEST_F(MapPanelsTest, TheLeftColumnAndItsPanelsLeaveNoAreaUnpainted) {
  auto longestBlackRun = [](TWinControl* c, int width) {
    std::vector<TRect> native;
    std::function<void(TWinControl*)> collect = [&](TWinControl* p) {
      for (TWinControl* child : p->controls()) {
        if (!child->visible()) continue;
        if (child->nativeInput) {
          TPoint a = c->screenToClient(child->clientToScreen(TPoint{0, 0}));
          native.push_back(TRect{a.x, a.y, a.x + child->width(), a.y + child->height()});
        } else {
          collect(child);
        }
      }
    };
    collect(c);
    const TDIBSection shot = Application.grab(c);
    EXPECT_FALSE(shot.empty());
    // black drawn on purpose is lines and letters; a blank area is black several rows deep
    auto blank = [&](int x, int y) {
      for (const TRect& r : native)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return false;
      for (int d = 0; d < 4; ++d)
        if (shot.pixel(x, y + d) != clBlack) return false;
      return true;
    };
    int longest = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0, run = 0; x < std::min(width, shot.width()); ++x) {
        run = blank(x, y) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    return longest;
  };
  for (int item : {2, 3, 20}) {
    page().side->open(item);
    settleDelayed();
    TWinControl* panel = item == 2   ? static_cast<TWinControl*>(page().woodlandPanel.get())
                         : item == 3 ? static_cast<TWinControl*>(page().viewPointPanel.get())
                                     : static_cast<TWinControl*>(page().navPanel.get());
    ASSERT_NE(panel, nullptr) << item;
    ASSERT_TRUE(panel->visible()) << item;
    EXPECT_LT(longestBlackRun(panel, panel->width()), 20) << "panel of item " << item;
  }
  // the page's left column, where the preview, the scale panel and the side bar meet, with
  // the navigate panel stretched over the bar's free room
  int bottom = 0;
  for (TWinControl* c : {static_cast<TWinControl*>(page().preview.get()),
                         static_cast<TWinControl*>(page().scalePanel.get()),
                         static_cast<TWinControl*>(page().side.get())})
    bottom = std::max(bottom, c->top() + c->height());
  EXPECT_EQ(bottom, page().height());
  EXPECT_LT(longestBlackRun(&page(), page().divide()), 20);
}

TEST_F(MapPanelsTest, ViewpointResetBearingsAndSavedViewpoints) {
  page().side->open(3);
  ASSERT_NE(page().viewPointPanel, nullptr);
  TviewPointPanel& vp = *page().viewPointPanel;
  Tgaz2& store = *form->project->viewPoints;
  EXPECT_FALSE(vp.menu->find(2)->isEnabled());
  EXPECT_FALSE(vp.menu->find(3)->isEnabled());
  EXPECT_FALSE(vp.menu->find(10)->isEnabled());
  EXPECT_TRUE(vp.menu->find(11)->isEnabled());

  struct Reset {
    double left, right, y, obx, oby;
  } resets[] = {{0, 410, 660012, 100, 660000}, {-410, 0, -37, -300, -25}, {1000, 1100, 99.9, 1025, 75}};
  Tview view;
  vp.mapView = &view;
  for (const auto& r : resets) {
    view.box = TRect{0, 0, 410, 100};
    view.setmp((r.right - r.left) / 410);
    view.centrex = (r.left + r.right) / 2;
    view.centrey = r.y;
    int refreshes = 0;
    vp.onRefresh = [&](TObject*) { ++refreshes; };
    vp.resetViewpoint();
    EXPECT_DOUBLE_EQ(store.obx(), r.obx) << r.left;
    EXPECT_DOUBLE_EQ(store.oby(), r.oby) << r.left;
    EXPECT_DOUBLE_EQ(vp.coordPanel->x(), r.obx);
    EXPECT_DOUBLE_EQ(vp.coordPanel->y(), r.oby);
    EXPECT_EQ(store.bearing(), 90);
    EXPECT_EQ(store.fov(), 35);
    EXPECT_EQ(store.alt(), 3);
    EXPECT_EQ(store.tilt(), 0);
    EXPECT_EQ(refreshes, 1);
  }
  for (auto [stored, shown] : {std::pair{-30.0, 330.0}, {390.0, 30.0}, {0.0, 0.0}, {360.0, 0.0}}) {
    store.setbearing(stored);
    vp.update();
    EXPECT_DOUBLE_EQ(vp.bearSlider->value(), shown) << stored;
  }
  // an easting typed into the panel moves the observer and asks for a new rendering
  int refreshes = 0;
  vp.onRefresh = [&](TObject*) { ++refreshes; };
  vp.coordPanel->xedit->settext("301250");
  vp.coordPanel->doClick(vp.coordPanel->xedit.get());
  waitFor([&] { return refreshes > 0; }, 2000);
  EXPECT_DOUBLE_EQ(store.obx(), 301250);
  EXPECT_GE(refreshes, 1);
  // moving a slider writes its value into the store
  vp.fovSlider->setValue(60);
  vp.doClick(vp.fovSlider.get());
  EXPECT_DOUBLE_EQ(store.fov(), 60);

  // each slider's caption stands right-aligned just left of it, not at the panel's left edge
  Application.processMessages();
  TWinControl* host = vp.rows->panel();
  const TDIBSection shown = Application.grab(host);
  const TRect tilt = vp.tiltSlider->boundsRect();
  auto inked = [&](int x0, int x1) {
    int n = 0;
    for (int y = tilt.top; y < tilt.bottom && y < shown.height(); ++y)
      for (int x = x0; x < x1; ++x) {
        const TColor c = shown.pixel(x, y);
        n += (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 300;
      }
    return n;
  };
  EXPECT_EQ(inked(0, tilt.left / 2), 0) << "the caption \"tilt\" stands at the left edge";
  EXPECT_GT(inked(tilt.left / 2, tilt.left), 0) << "no caption left of the tilt slider";

  store.SaveCurrentAs("ridge");
  vp.doGazChange();
  EXPECT_TRUE(vp.menu->find(2)->isEnabled());
  EXPECT_TRUE(vp.menu->find(10)->isEnabled());

  // a click on "go to" or "delete" itself before its list of names was opened reaches the
  // panel with the button's own id in place of a name's index: nothing is loaded or deleted,
  // and no program error is reported, also where the ids 2 and 3 are indices of names
  for (const char* name : {"saddle", "summit", "valley"}) {
    store.setobx(store.obx() + 500);
    store.SaveCurrentAs(name);
  }
  store.setobx(301250);
  vp.doGazChange();
  const double obx = store.obx();
  int errors = 0;
  form->onError = [&](TObject*) { ++errors; };
  for (int item : {2, 3}) {
    Tsidemenuitem* button = vp.menu->find(item);
    ASSERT_EQ(button->menu->count(), 0) << item;
    click(button, 20, 5);
    const uint32_t start = getTickCount();
    while (getTickCount() - start < 200) Application.processMessages();
  }
  form->onError = nullptr;
  EXPECT_EQ(errors, 0);
  EXPECT_DOUBLE_EQ(store.obx(), obx);
  EXPECT_EQ(store.list().count(), 4);
}

TEST_F(MapPanelsTest, TheRangeForPanoramaViewsIsAskedInMetresAndRefusedBelow1000) {
  page().side->open(3);
  ASSERT_NE(page().viewPointPanel, nullptr);
  TviewPointPanel& vp = *page().viewPointPanel;
  std::vector<intptr_t> ids;
  for (int i = 0; i < vp.menu->count(); ++i) ids.push_back(vp.menu->getitem(i)->id);
  EXPECT_EQ(ids, (std::vector<intptr_t>{6, 1, 2, 3, 4, 10, 11}));
  Tsidemenuitem& range = *vp.menu->find(6);
  EXPECT_EQ(range.caption(), "range for Panorama views");
  TbaseMap4& layers = *form->project->baseMap.get();
  layers.range = 10000;
  vp.reenter();
  EXPECT_EQ(range.leftText, "10 km range");
  struct Case {
    const char* typed;
    double range;
    const char* text;
    int refreshes;
  } cases[] = {{"2500", 2500, "2.5 km range", 1},
               {"999", 2500, "2.5 km range", 0},
               {"12345.6", 12346, "12.3 km range", 1},
               {"3250", 3250, "3.2 km range", 1},
               {"3350", 3350, "3.4 km range", 1},
               {"1000", 1000, "1 km range", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int refreshes = 0;
    vp.onRefresh = [&](TObject*) { ++refreshes; };
    answerModal([&](TForm* f) {
      if (auto* e = dynamic_cast<TvalueEdit2*>(f)) e->edit->settext(c.typed);
    }, TModalResult::mrOk);
    vp.menu->forceclick(6);
    EXPECT_EQ(layers.range, c.range);
    EXPECT_EQ(range.leftText, c.text);
    EXPECT_EQ(refreshes, c.refreshes);
  }
  // the base map stores the range with its layers, and reads it back
  ASSERT_TRUE(layers.save(*form->project->db));
  layers.range = 0;
  layers.load(*form->project->db);
  EXPECT_EQ(layers.range, 1000);
}

TEST_F(MapPanelsTest, EveryRedrawOfTheMapRenewsTheWoodlandIdentities) {
  Twoodland& woods = *form->project->woodland.get();
  TfeatureLayers& features = *form->project->features;
  const double x = page().vw->centrex, y = page().vw->centrey, half = 20 * page().vw->mp();
  const int k = woods.add("A1", TpolyXyValues{{{x - half, y - half}, {x + half, y - half}, {x + half, y + half},
                                                {x - half, y + half}, {x - half, y - half}}});
  ASSERT_GE(k, 0);
  page().redrawMap();
  EXPECT_EQ(features.getId(x, y), k);
  EXPECT_TRUE(features.inWoods(x, y));
  EXPECT_FALSE(features.inWoods(x + 3 * half, y));
  EXPECT_FALSE(features.wantIds);
  // the compartment moved: the next redraw finds it at its new place only
  Tgob& shape = *woods.getComp(k)->gob;
  for (auto& p : shape.xy[0]) p.x += 4 * half;
  shape.updateBounds();
  page().redrawMap();
  EXPECT_FALSE(features.inWoods(x, y));
  EXPECT_EQ(features.getId(x + 4 * half, y), k);
}

TEST_F(MapPanelsTest, ViewpointNamesAndViewsFilesAreChecked) {
  page().side->open(3);
  TviewPointPanel& vp = *page().viewPointPanel;
  Tgaz2& store = *form->project->viewPoints;
  // an empty name is refused
  TTimer answer;
  answer.setInterval(30);
  answer.onTimer = [&](TTimer* t) {
    auto* pick = dynamic_cast<TpickStr*>(Application.modalForm());
    if (!pick) return;
    t->setEnabled(false);
    pick->edit->settext("");
    click(pick->okbut.get());
  };
  answer.setEnabled(true);
  vp.menu->forceclick(4);
  waitFor([&] { return !answer.enabled() && Application.modalForm() == nullptr; }, 10000);
  waitFor([&] { return !boxes.empty(); }, 10000);
  EXPECT_TRUE(boxSaid("blank name not allowed"));
  EXPECT_EQ(store.list().count(), 0);

  // a views file with another header changes nothing
  store.SaveCurrentAs("kept");
  std::string bad = data->file("documents/bad.views");
  writeFileAtomic(bad, "name,x,y\r\n\"other\",1,2\r\n");
  choices.push_back(bad);
  boxes.clear();
  vp.menu->forceclick(11);
  waitFor([&] { return choices.empty(); }, 10000);
  Application.processMessages();
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(store.list().count(), 1);
  EXPECT_EQ(store.list()[0], "kept");

  // exported and imported again, the names come back
  std::string good = data->file("documents/good.views");
  choices.push_back(good);
  vp.menu->forceclick(10);
  waitFor([&] { return fileExists(good); }, 10000);
  store.Delete("kept");
  choices.push_back(good);
  boxes.clear();
  vp.menu->forceclick(11);
  waitFor([&] { return store.list().count() == 1; }, 10000);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(store.list().count(), 1);

  // views that cannot be written are said so: the name chosen is taken by a folder
  const std::string taken = data->file("documents/taken.views");
  forceDirectories(taken);
  choices.push_back(taken);
  vp.menu->forceclick(10);
  waitFor([&] { return !boxes.empty(); }, 10000);
  EXPECT_TRUE(boxSaid("could not be written"));

  // the program's own chooser opens where the menu was clicked, for the export and the import
  for (intptr_t item : {10, 11}) {
    SCOPED_TRACE(item);
    const TPoint at = ownChooserOpenedBy([&] { vp.menu->forceclick(item); });
    ASSERT_NE(at.y, -1) << "no chooser opened";
    EXPECT_EQ(at.y, vp.menu->screeny());
  }
}

TEST_F(MapPanelsTest, TheViewpointArcFollowsTheViewpointAndItsGroundHeight) {
  TmapPage& p = page();
  p.vw->centrex = 300000;
  p.vw->centrey = 700000;
  p.vw->setscale(25000);
  page().side->open(3);
  TviewPointPanel& vp = *p.viewPointPanel;
  vp.mapView = p.vw;
  vp.resetViewpoint();   // the panel's refresh goes to the page
  TarcTool& arcTool = *p.s3e->arcTool;
  Tgaz2& store = *form->project->viewPoints;
  EXPECT_DOUBLE_EQ(arcTool.obx, store.obx());
  EXPECT_DOUBLE_EQ(arcTool.oby, store.oby());
  EXPECT_DOUBLE_EQ(arcTool.bearing, 90);
  p.redrawMap();
  // the sample terrain lies under the observer; its height is well above the sea
  EXPECT_GT(arcTool.obz, 1);
  EXPECT_NE(arcTool.obz, 11);

  // An edge of the field of view dragged on the map: the arc's own drag gives twice the edge's
  // angle, up to 720 degrees across the line of sight (ArcTest); the view stored and rendered
  // is held to what the landscape views take.
  struct Pull {
    int dx, dy;          // the pointer from the observer's pixel (the line of sight runs east)
    double stored, tol;  // the field of view stored once let go
  } pulls[] = {{100, -2, 15, 1e-9}, {-17, 100, 150, 1e-9}, {100, 26, 2 * (std::atan2(100, -26) * 180 / M_PI - 90), 1}};
  for (const Pull& pull : pulls) {
    SCOPED_TRACE(pull.dx);
    p.vp2->refresh();
    const TPoint o = p.arc->controlPts.at(0), edge = p.arc->controlPts.at(2);
    Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(edge));
    Application.processMessages();
    ASSERT_EQ(arcTool.hit, 2);
    Application.simulateMouse(WM_LBUTTONDOWN, p.vp2->clientToScreen(edge));
    const TPoint to = p.vp2->clientToScreen(TPoint{o.x + pull.dx, o.y + pull.dy});
    Application.simulateMouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Application.processMessages();
    ASSERT_TRUE(arcTool.dragging);
    Application.simulateMouse(WM_LBUTTONUP, to);
    Application.processMessages();
    EXPECT_NEAR(store.fov(), pull.stored, pull.tol);
    EXPECT_NEAR(arcTool.fov, store.fov(), 0.05) << "the arc shows the stored view once let go";
  }
  // away from any terrain data the height is 0; with no terrain model at all it is 11 m
  store.setobx(100000);
  store.setoby(100000);
  p.redrawMap();
  EXPECT_EQ(arcTool.obz, 0);
  GBter.reset();
  p.redrawMap();
  EXPECT_EQ(arcTool.obz, 11);
}

// A map tool asks the page for the ground height at a point: the terrain's height there, 0 m
// away from its data.
TEST_F(MapPanelsTest, AToolAskingForAHeightGetsTheTerrainsOrNought) {
  Ts3Events& events = *page().s3e;
  ASSERT_TRUE(events.onNeedZ);
  auto ask = [&](double x, double y) {
    events.pendingX = x;
    events.pendingY = y;
    events.pendingZ = -1;
    events.onNeedZ(&events);
    return events.pendingZ;
  };
  ASSERT_NE(GBter, nullptr);
  const double ground = ask(300000, 700000);
  EXPECT_GT(ground, 1);
  EXPECT_DOUBLE_EQ(ground, GBter->getZ(300000, 700000));
  EXPECT_EQ(ask(100000, 100000), 0);
}

TEST_F(MapPanelsTest, TheImageWithTheViewpointCarriesTheArc) {
  TmapPage& p = page();
  p.vw->centrex = 300000;
  p.vw->centrey = 700000;
  p.vw->setscale(25000);
  form->project->viewPoints->setobx(300000);
  form->project->viewPoints->setoby(700000);
  p.doRefresh(nullptr);
  p.redrawMap();
  p.vp2->refresh();
  ASSERT_TRUE(p.saveImage(data->file("plain.bmp"), false));
  ASSERT_TRUE(p.saveImage(data->file("arc.bmp"), true));
  std::string a, b;
  readFileBytes(data->file("plain.bmp"), a);
  readFileBytes(data->file("arc.bmp"), b);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  // both lie on the same ground
  std::string wa, wb;
  readFileBytes(data->file("plain.bpw"), wa);
  readFileBytes(data->file("arc.bpw"), wb);
  EXPECT_EQ(wa, wb);
}

TEST_F(MapPanelsTest, TheArcPanelTakesThePreviewsPlaceAndShiftsItsPictureWhileDragged) {
  TmapPage& p = page();
  TarcTool& arcTool = *p.s3e->arcTool;
  TarcPanel& ap = *p.arcPanel;
  EXPECT_FALSE(ap.visible());
  EXPECT_EQ(ap.boundsRect(), p.preview->boundsRect());
  ap.setBounds(0, 0, 200, 120);   // room to look at, as with the preview open
  arcTool.hit = 0;
  p.doArcHit(&arcTool);
  EXPECT_TRUE(ap.visible());
  EXPECT_FALSE(p.preview->visible());

  TarcFov& a = *ap.arc;
  a.fx = 300000;
  a.fy = 700000;
  a.fmp = 16;
  a.fbearing = 90;
  ASSERT_EQ(ap.project, form->project.get());
  ap.redraw(false);
  ap.bm->fillAll(Tbgr{255, 255, 255});   // a blank picture shows the shift plainly
  EXPECT_EQ(ap.dragx, 0);
  EXPECT_DOUBLE_EQ(ap.view->mp(), 2);
  EXPECT_DOUBLE_EQ(ap.view->centrex, 300000);
  // the observer dragged 50 m east and 20 m north at 2 m a pixel
  a.fx += 50;
  a.fy += 20;
  ap.redraw(true);
  EXPECT_EQ(ap.dragx, -25);
  EXPECT_EQ(ap.dragy, 10);
  TDIBSection shot = Application.grab(&ap);
  auto isWhite = [&](int x, int y) { return shot.pixel(x, y) == clWhite; };
  int whiteRight = 0, whiteLeft = 0;
  for (int y = 20; y < 100; ++y) {
    whiteRight += isWhite(200 - 10, y);
    whiteLeft += isWhite(20, y);
  }
  EXPECT_EQ(whiteLeft, 80);    // the old picture, moved
  EXPECT_LT(whiteRight, 80);   // the no-data strip where nothing was drawn
  EXPECT_EQ(shot.pixel(100, 60 - 5), clRed);                       // the cross
  EXPECT_EQ(shot.pixel(100 + 50, 60), clBlue);                     // the arrow, due east

  arcTool.hit = -1;
  p.doArcHit(&arcTool);
  EXPECT_FALSE(ap.visible());
  EXPECT_TRUE(p.preview->visible());

  // the arc released while its panel is open: the preview comes back showing its picture
  arcTool.hit = 0;
  p.doArcHit(&arcTool);
  ASSERT_TRUE(ap.visible());
  TlandscapePanel& lp = *p.preview->landscapePanel;
  Tbm24& picture = *lp.landscape->bm;
  picture.setsize(std::max(lp.width(), 20), std::max(lp.height(), 20));
  picture.fillAll(Tbgr{0, 0, 200});
  p.doArcHit(nullptr);
  EXPECT_FALSE(ap.visible());
  EXPECT_TRUE(p.preview->visible());
  Tbgr c;
  lp.frame().getPixel(5, 5, c);
  EXPECT_EQ(c.red, 200) << "the preview was not repainted with the renderer's picture";
}

// A GeoPackage of several tables gives a feature layer and a base-map layer the table the user
// chooses: "Choose table" lists the file's layers but not its attribute table, and a file that
// holds only an attribute table is refused in words.
TEST_F(MapPanelsTest, LayersFromAGeoPackageOfSeveralTablesTakeTheChosenTable) {
  const std::string file = data->path() + "estate.gpkg";
  ASSERT_TRUE(makeSmallGeoPackage(
      file,
      {{"woods", "POLYGON", {{{299000, 699000}, {299100, 699000}, {299100, 699100}, {299000, 699000}}}},
       {"power", "LINESTRING",
        {{{299000, 699000}, {299500, 699200}}, {{299500, 699200}, {300000, 699300}}, {{300000, 699300}, {300400, 699900}}}}},
      {"species"}));
  const std::string lookup = data->path() + "lookup.gpkg";
  ASSERT_TRUE(makeSmallGeoPackage(lookup, {}, {"species"}));
  std::vector<std::string> offered;
  auto chooseTable = [&offered](const std::string& name) {
    answerModal(
        [&offered, name](TForm* m) {
          auto* list = dynamic_cast<TPopList2*>(m);
          if (!list) return;
          offered = {list->caption};
          for (int i = 0; i < list->lb->count(); ++i) {
            offered.push_back(list->lb->items()[i]);
            if (list->lb->items()[i] == name) list->lb->setItemIndex(i);
          }
        },
        TModalResult::mrOk);
  };
  auto entry = [](TmenuItem3& menu, intptr_t id) -> TmenuItem3* {
    for (int i = 0; i < menu.count(); ++i)
      if (menu.getMi(i)->id == id) return menu.getMi(i);
    return nullptr;
  };

  // a power-line layer
  page().side->open(4);
  Application.processMessages();
  ASSERT_NE(page().featurePanel, nullptr);
  TfeaturePanel& fp = *page().featurePanel;
  TfeatureLayers& layers = *form->project->features;
  const int before = layers.getCount();
  Tsidemenuitem& add = *fp.menu->find(1);
  fp.doPopulate(&add);
  TmenuItem3* powerline = entry(*add.menu, featurePowerLine);
  ASSERT_NE(powerline, nullptr);
  choices.push_back(file);
  chooseTable("power");
  fp.menu->doClick(powerline);
  waitFor([&] { return layers.getCount() > before; }, 10000);
  ASSERT_EQ(layers.getCount(), before + 1);
  EXPECT_EQ(offered, (std::vector<std::string>{"Choose table", "woods", "power"}));
  TfeatureLayer& line = *layers.getitem(0);
  EXPECT_EQ(line.featureType(), featurePowerLine);
  EXPECT_EQ(line.sourceLayer, "power");
  ASSERT_NE(line.g(), nullptr);
  ASSERT_EQ(line.g()->getcount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(line.g()->getItem(i)->obType(), obLine) << i;
  // a file of an attribute table alone adds nothing, and says why
  choices.push_back(lookup);
  fp.doPopulate(&add);
  fp.menu->doClick(entry(*add.menu, featurePowerLine));
  waitFor([&] { return boxSaid(lookup); }, 10000);
  EXPECT_TRUE(boxSaid(lookup + ": the GeoPackage holds no layer with geometry, only the attribute table species"));
  EXPECT_EQ(layers.getCount(), before + 1);
  settleDelayed();

  // a base-map layer: "Add layer" > "File" offers GeoPackage files
  page().side->open(10);
  Application.processMessages();
  ASSERT_NE(page().basePanel, nullptr);
  TbaseMapPanel& bp = *page().basePanel;
  TbaseMap4& base = *form->project->baseMap.get();
  const int baseBefore = base.count();
  Tsidemenuitem& addLayer = *bp.menu->find(1);
  bp.doPopulate(&addLayer);
  TmenuItem3* geoPackage = nullptr;
  for (int i = 0; i < addLayer.menu->count(); ++i)
    if (addLayer.menu->getMi(i)->caption == "File") geoPackage = entry(*addLayer.menu->getMi(i), 1211);
  ASSERT_NE(geoPackage, nullptr);
  choices.push_back(file);
  chooseTable("power");
  offered.clear();
  bp.menu->doClick(geoPackage);
  waitFor([&] { return base.count() > baseBefore; }, 10000);
  ASSERT_EQ(base.count(), baseBefore + 1);
  EXPECT_EQ(offered, (std::vector<std::string>{"Choose table", "woods", "power"}));
  TbaseMapSet& set = *base.getItem(0);
  EXPECT_EQ(set.name, "estate (power)");
  EXPECT_EQ(set.bmr->ftable, "power");
  EXPECT_DOUBLE_EQ(set.bmr->x2, 300400);
  EXPECT_DOUBLE_EQ(set.bmr->y2, 699900);
  auto threeLines = [](TbaseMapRec& rec) {
    ASSERT_NE(rec.vecDraw, nullptr);
    TgobArray* g = rec.vecDraw->g();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->getcount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->getItem(i)->obType(), obLine) << i;
  };
  threeLines(*set.bmr);
  // the layer's stored settings name the table, so the project opens it again from it
  TbaseMapSet again;
  again.setFormat(set.format());
  again.setParams(set.getParams());
  threeLines(*again.bmr);
}

TEST_F(MapPanelsTest, TheBasemapItemShowsTheProjectsBaseMapAtTheMapScale) {
  TmapPage& p = page();
  EXPECT_EQ(p.basePanel, nullptr);
  p.side->open(10);
  ASSERT_NE(p.basePanel, nullptr);
  TbaseMapPanel& bp = *p.basePanel;
  ASSERT_NE(form->project->baseMap.get(), nullptr);
  EXPECT_EQ(bp.baseMap(), form->project->baseMap.get());
  EXPECT_DOUBLE_EQ(bp.scale(), p.vw->scale());
  // the panel takes the scale of each redraw
  p.vw->setscale(p.vw->scale() / 4);
  p.redrawMap();
  waitFor([&] { return bp.scale() == p.vw->scale(); });
  EXPECT_DOUBLE_EQ(bp.scale(), p.vw->scale());
  // a layer added, moved or removed makes the draped map draw itself again; the panel marks
  // the base map changed, and the map and the renderer take it at the next pointer event
  p.landscapeMap->changed = false;
  p.landscape->baseMapChanged = false;
  ASSERT_TRUE(bp.onNeedRedraw);
  form->project->baseMap.get()->setChanged(true);
  bp.onNeedRedraw(&bp);
  EXPECT_TRUE(p.landscapeMap->changed);
  EXPECT_FALSE(p.landscape->baseMapChanged);
  EXPECT_TRUE(form->project->baseMap.get()->changed());
  Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(TPoint{p.vp2->width() / 2, p.vp2->height() / 2}));
  Application.processMessages();
  EXPECT_FALSE(form->project->baseMap.get()->changed());
  EXPECT_TRUE(p.landscape->baseMapChanged);
  // and a change made while the Map tab was left is taken in at the first pointer event on the
  // map after the tab is entered again
  p.landscape->baseMapChanged = false;
  form->project->baseMap.get()->setChanged(true);
  p.reenter();
  EXPECT_TRUE(form->project->baseMap.get()->changed());
  Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(TPoint{p.vp2->width() / 2 + 5, p.vp2->height() / 2}));
  Application.processMessages();
  EXPECT_FALSE(form->project->baseMap.get()->changed());
  EXPECT_TRUE(p.landscape->baseMapChanged);
  // so does a change the panel reports as navigation
  p.landscape->baseMapChanged = false;
  ASSERT_TRUE(bp.onChange);
  bp.onChange(&bp);
  EXPECT_TRUE(p.landscape->baseMapChanged);
}

TEST_F(MapPanelsTest, ThePreviewOpensFromItsCaptionAndRendersTheViewpoint) {
  TmapPage& p = page();
  Tpreview& pv = *p.preview;
  EXPECT_EQ(pv.project, form->project.get());
  EXPECT_EQ(pv.landscape, p.landscape.get());
  ASSERT_FALSE(pv.open);
  EXPECT_EQ(pv.height(), pv.capHt);
  EXPECT_FALSE(pv.landscapePanel->visible());   // the caption's text stays readable
  Tgaz2& v = *form->project->viewPoints;
  v.setobx(299000);
  v.setoby(699713);
  v.setalt(2);
  v.setbearing(320);
  click(&pv, 8, pv.capHt / 2);
  EXPECT_TRUE(pv.open);
  EXPECT_EQ(pv.height(), os->gp(180));
  EXPECT_EQ(p.scalePanel->top(), pv.height());
  EXPECT_TRUE(pv.landscapePanel->visible());
  waitFor([&] { return pv.landscapePanel->renders > 0 && !pv.landscapePanel->drawing; }, 30000);
  EXPECT_GT(pv.landscapePanel->renders, 0);
  Tbgr top;
  p.landscape->bm->getPixel(p.landscape->bm->width() / 2, 0, top);
  EXPECT_TRUE(top.red == 200 && top.green == 210 && top.blue == 255);

  // a view turned in the viewpoint panel is rendered once the pointer comes back to the map
  p.side->open(3);
  ASSERT_NE(p.viewPointPanel, nullptr);
  TviewPointPanel& vp = *p.viewPointPanel;
  const int before = pv.landscapePanel->renders;
  vp.bearSlider->setValue(100);
  vp.doClick(vp.bearSlider.get());
  EXPECT_TRUE(pv.changed);
  auto pointTo = [&](int x, int y) {
    Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(TPoint{x, y}));
    Application.processMessages();
  };
  pointTo(40, 40);
  waitFor([&] { return pv.landscapePanel->renders > before && !pv.landscapePanel->drawing; }, 30000);
  EXPECT_GT(pv.landscapePanel->renders, before);
  EXPECT_FALSE(pv.changed);
  EXPECT_DOUBLE_EQ(p.landscape->bearing, 100);
  // a base-map layer changed elsewhere: the next pointer move draws the map again and tells
  // the renderer
  TbaseMap4& layers = *form->project->baseMap.get();
  layers.setChanged(true);
  p.landscape->baseMapChanged = false;
  pointTo(60, 60);
  EXPECT_FALSE(layers.changed());
  EXPECT_TRUE(p.landscape->baseMapChanged);

  // closed again, the column gives the room back
  click(&pv, 8, pv.capHt / 2);
  EXPECT_FALSE(pv.open);
  EXPECT_EQ(p.scalePanel->top(), pv.capHt);
  EXPECT_FALSE(pv.landscapePanel->visible());
}

// A move by the guide map draws the map, and a moment later the views come into step with the
// stored viewpoint: the preview renders it (with the pointer nowhere near the map) and the arc
// shows it. A position being typed in the Viewpoint panel meanwhile is kept, not replaced by
// the stored one before its pause commits it.
TEST_F(MapPanelsTest, AMoveByTheNavigatePanelBringsTheViewsIntoStepAMomentLater) {
  TmapPage& p = page();
  Tpreview& pv = *p.preview;
  click(&pv, 8, pv.capHt / 2);
  ASSERT_TRUE(pv.open);
  waitFor([&] { return pv.landscapePanel->renders > 0 && !pv.landscapePanel->drawing; }, 30000);
  Tgaz2& v = *form->project->viewPoints;
  v.setbearing(250);
  v.setfov(40);
  p.side->open(20);
  Application.processMessages();
  TguidePanel& guide = *p.navPanel->guide;
  ASSERT_GT(guide.vs->width(), 0);
  const int before = pv.landscapePanel->renders;
  click(guide.vs.get());
  waitFor([&] { return pv.landscapePanel->renders > before && !pv.landscapePanel->drawing; }, 30000);
  EXPECT_GT(pv.landscapePanel->renders, before) << "the preview was not rendered after the move";
  TarcTool& arcTool = *p.s3e->arcTool;
  EXPECT_DOUBLE_EQ(arcTool.bearing, 250);
  EXPECT_DOUBLE_EQ(arcTool.fov, 40);
  EXPECT_DOUBLE_EQ(p.landscape->bearing, 250);
  EXPECT_DOUBLE_EQ(v.bearing(), 250);

  p.side->open(3);
  Application.processMessages();
  ASSERT_NE(p.viewPointPanel, nullptr);
  TcoordPanel& typed = *p.viewPointPanel->coordPanel;
  EXPECT_TRUE(typed.ngEdit->visible()) << "the observer's grid reference row is not shown";
  typed.xedit->settext("301250");
  typed.doClick(typed.xedit.get());
  p.navPanel->goTo(p.vw->centrex + 500, p.vw->centrey);
  waitFor([&] { return v.obx() == 301250; }, 3000);
  EXPECT_DOUBLE_EQ(v.obx(), 301250) << "the typed easting was replaced";
  EXPECT_DOUBLE_EQ(arcTool.obx, 301250);
}

// A view chosen whole in the viewpoint panel is rendered in the preview and shown by the arc
// at once, with the pointer nowhere near the map; a draped map whose coarse level is still to
// be drawn has the preview rendered again when the pointer comes over the map.
TEST_F(MapPanelsTest, ChosenViewpointsRenderAtOnceAndAnUndrawnCoarseLevelAtThePointer) {
  TmapPage& p = page();
  Tpreview& pv = *p.preview;
  TlandscapePanel& lp = *pv.landscapePanel;
  Tgaz2& v = *form->project->viewPoints;
  v.setobx(299000);
  v.setoby(699713);
  v.setalt(2);
  v.setbearing(320);
  click(&pv, 8, pv.capHt / 2);
  ASSERT_TRUE(pv.open);
  auto rendered = [&](int before) {
    waitFor([&] { return lp.renders > before && !lp.drawing && !lp.timer; }, 30000);
    return lp.renders > before;
  };
  ASSERT_TRUE(rendered(0));
  p.side->open(3);
  ASSERT_NE(p.viewPointPanel, nullptr);
  TviewPointPanel& vp = *p.viewPointPanel;
  TarcTool& arcTool = *p.s3e->arcTool;

  // reset: the observer a quarter across the map, looking east
  int before = lp.renders;
  ASSERT_TRUE(vp.menu->forceclick(1));
  const double x = TviewPointPanel::truncateTo(p.vw->leftx() + (p.vw->rightx() - p.vw->leftx()) / 4, 25);
  EXPECT_DOUBLE_EQ(v.obx(), x);
  EXPECT_DOUBLE_EQ(arcTool.obx, x);
  EXPECT_DOUBLE_EQ(p.arc->fx, x) << "the arc on the map moved";
  EXPECT_TRUE(rendered(before)) << "the reset view waited for the pointer";
  EXPECT_DOUBLE_EQ(p.landscape->ox, x);
  EXPECT_DOUBLE_EQ(p.landscape->bearing, 90);
  EXPECT_FALSE(pv.changed);

  // a saved view point: chosen from the sub-menu, it is rendered as well
  v.setobx(299500);
  v.setbearing(200);
  v.SaveCurrentAs("ridge");
  vp.doGazChange();
  v.setbearing(10);
  Tsidemenuitem& go = *vp.menu->find(2);
  go.onPopulate(&go);
  ASSERT_EQ(go.menu->count(), 1);
  before = lp.renders;
  vp.menu->doClick(go.menu->getMi(0));   // the menu passes the click on 50 ms later
  waitFor([&] { return v.bearing() == 200; }, 2000);
  EXPECT_DOUBLE_EQ(v.bearing(), 200);
  EXPECT_DOUBLE_EQ(arcTool.bearing, 200);
  EXPECT_TRUE(rendered(before)) << "the saved view waited for the pointer";
  EXPECT_DOUBLE_EQ(p.landscape->bearing, 200);
  EXPECT_DOUBLE_EQ(p.landscape->ox, 299500);

  // a slider's change is only offered: the preview is marked changed, the arc follows at
  // once, and the preview renders when the pointer next comes over the map
  before = lp.renders;
  vp.bearSlider->setValue(150);
  vp.doClick(vp.bearSlider.get());
  EXPECT_TRUE(pv.changed);
  EXPECT_DOUBLE_EQ(arcTool.bearing, 150);
  waitFor([] { return false; }, 500);
  EXPECT_EQ(lp.renders, before);
  for (int i = 0; i < 100 && lp.renders == before; ++i) {
    Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(TPoint{40 + i % 20, 40}));
    waitFor([] { return false; }, 100);
  }
  EXPECT_TRUE(rendered(before));
  EXPECT_DOUBLE_EQ(p.landscape->bearing, 150);

  // a base-map layer added or removed leaves the coarse level to be drawn: the pointer on
  // the map has the preview rendered (and the level drawn) without any change of the view
  ASSERT_FALSE(pv.changed);
  ASSERT_FALSE(p.landscapeMap->pendingRedraw());
  p.landscapeMap->doNeedsRedraw(nullptr);
  ASSERT_TRUE(p.landscapeMap->pendingRedraw());
  before = lp.renders;
  for (int i = 0; i < 100 && lp.renders == before; ++i) {
    TPoint at = p.vp2->clientToScreen(TPoint{40 + i % 20, 40});
    Application.simulateMouse(WM_MOUSEMOVE, at);
    waitFor([] { return false; }, 100);
  }
  EXPECT_TRUE(rendered(before));
  EXPECT_FALSE(p.landscapeMap->pendingRedraw());
  // once drawn, pointer moves render nothing more
  before = lp.renders;
  for (int i = 0; i < 10; ++i) {
    Application.simulateMouse(WM_MOUSEMOVE, p.vp2->clientToScreen(TPoint{60 + i, 60}));
    waitFor([] { return false; }, 50);
  }
  waitFor([] { return false; }, 500);
  EXPECT_EQ(lp.renders, before);
}

// The preview's pointer and drags reach the map: the ground point under the pointer is marked
// on the map and told to the compartment panel, and the mark goes when the pointer is over
// the sky; a drag turns the stored viewpoint and the arc with the render; letting go of the
// arc on the map stores its view, renders the preview and brings the compartment panel back.
TEST_F(MapPanelsTest, ThePreviewsPointerAndDragReachTheMapAndTheViewpoint) {
  TmapPage& p = page();
  Tpreview& pv = *p.preview;
  TlandscapePanel& lp = *pv.landscapePanel;
  TarcTool& arcTool = *p.s3e->arcTool;
  TcompartmentPanel& cp = *p.compartmentpanel;
  Tgaz2& v = *form->project->viewPoints;
  v.setobx(299000);
  v.setoby(699713);
  v.setalt(2);
  v.setbearing(320);
  v.settilt(0);
  p.vw->centrex = 299000;
  p.vw->centrey = 700500;
  p.vw->setscale(25000);
  p.doRefresh(nullptr);
  click(&pv, 8, pv.capHt / 2);
  ASSERT_TRUE(pv.open);
  waitFor([&] { return lp.renders > 0 && !lp.drawing && !lp.timer; }, 30000);
  ASSERT_GT(lp.renders, 0);
  p.redrawMap();
  auto pointAt = [&](TPoint at) {
    Application.simulateMouse(WM_MOUSEMOVE, lp.clientToScreen(at));
    Application.processMessages();
  };

  // ground in front of the observer, far enough out to be marked clear of the observer
  TPoint ground{lp.width() / 2, 0};
  for (int y = lp.height() / 4; y < lp.height() - 2; ++y) {
    pointAt(TPoint{ground.x, y});
    if (lp.fOnMap && lp.fd > 300 && lp.fd < 3000) {
      ground.y = y;
      break;
    }
  }
  ASSERT_GT(ground.y, 0) << "no ground 300 m to 3 km off in the preview";
  pointAt(TPoint{ground.x, 2});   // the sky
  ASSERT_EQ(arcTool.mapX, 0);
  int32_t xi = 0, yi = 0;
  p.vw->screenXY(lp.fx, lp.fy, xi, yi);   // the ground point's place on the map
  const TColor unmarked = Application.grab(p.vp2.get()).pixel(xi, yi);
  cp.fstate = 0;
  pointAt(ground);
  ASSERT_TRUE(lp.fOnMap);
  EXPECT_TRUE(p.lastCursorIn);
  EXPECT_DOUBLE_EQ(arcTool.mapX, lp.fx);
  EXPECT_DOUBLE_EQ(arcTool.mapY, lp.fy);
  EXPECT_EQ(cp.fstate, 1);
  EXPECT_EQ(Application.grab(p.vp2.get()).pixel(xi, yi), RGB(255, 255, 0)) << "the mark on the map";
  // the sky: no ground point, so no mark and nothing for the panel
  pointAt(TPoint{lp.width() / 2, 2});
  ASSERT_FALSE(lp.fOnMap);
  EXPECT_EQ(arcTool.mapX, 0);
  EXPECT_FALSE(p.lastCursorIn);
  EXPECT_EQ(cp.fstate, 0);
  EXPECT_EQ(Application.grab(p.vp2.get()).pixel(xi, yi), unmarked);

  // a drag to the right turns the view to the left; the store and the arc follow the render
  const TPoint from = lp.clientToScreen(ground);
  Application.simulateMouse(WM_LBUTTONDOWN, from);
  Application.simulateMouse(WM_MOUSEMOVE, TPoint{from.x + 40, from.y}, MK_LBUTTON);
  Application.simulateMouse(WM_LBUTTONUP, TPoint{from.x + 40, from.y});
  Application.processMessages();
  EXPECT_LT(p.landscape->bearing, 319);
  EXPECT_GT(p.landscape->bearing, 280);
  EXPECT_DOUBLE_EQ(v.bearing(), p.landscape->bearing);
  EXPECT_DOUBLE_EQ(arcTool.bearing, p.landscape->bearing);
  EXPECT_DOUBLE_EQ(p.arc->fbearing, p.landscape->bearing) << "the arc drawn on the map";
  waitFor([&] { return !lp.drawing && !lp.timer; }, 30000);

  // the arc's bearing handle dragged on the map and let go
  const TPoint handle = p.arc->controlPts.at(1);
  auto onMap = [&](int dx, int dy) { return p.vp2->clientToScreen(TPoint{handle.x + dx, handle.y + dy}); };
  Application.simulateMouse(WM_MOUSEMOVE, onMap(0, 0));
  Application.processMessages();
  ASSERT_EQ(arcTool.hit, 1);
  const double before = v.bearing();
  const int renders = lp.renders;
  cp.fstate = 0;
  Application.simulateMouse(WM_LBUTTONDOWN, onMap(0, 0));
  // across the line of sight, which runs north-west
  Application.simulateMouse(WM_MOUSEMOVE, onMap(30, -30), MK_LBUTTON);
  Application.processMessages();
  ASSERT_TRUE(arcTool.dragging);
  EXPECT_DOUBLE_EQ(p.landscape->bearing, arcTool.bearing) << "the renderer follows the drag";
  Application.simulateMouse(WM_LBUTTONUP, onMap(30, -30));
  Application.processMessages();
  EXPECT_FALSE(arcTool.dragging);
  EXPECT_GT(std::fabs(std::remainder(arcTool.bearing - before, 360)), 5);
  EXPECT_DOUBLE_EQ(v.bearing(), arcTool.bearing);
  EXPECT_EQ(cp.fstate, 1);
  waitFor([&] { return lp.renders > renders && !lp.drawing && !lp.timer; }, 30000);
  EXPECT_GT(lp.renders, renders) << "the preview renders the view let go";
  EXPECT_NEAR(p.landscape->bearing, arcTool.bearing, 0.05);   // stored to a tenth of a degree
}

namespace {
// Every statement stepped and every blob opened through the program's SQLite binding, with the
// text of each statement, while one of these lives.
struct SqlWatch {
  using Tstep = int (*)(TSQLiteStmt);
  using TblobOpen = int (*)(TSQLiteDB, const char*, const char*, const char*, int64_t, int, TSQLiteBlob*);
  static inline Tstep step = nullptr;
  static inline TblobOpen blobOpen = nullptr;
  static inline const char* (*sqlOf)(TSQLiteStmt) = nullptr;
  static inline std::vector<std::string> seen;
  SqlWatch() {
    seen.clear();
    step = q->pstep;
    blobOpen = q->pblobopen;
    void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (lib) sqlOf = reinterpret_cast<const char* (*)(TSQLiteStmt)>(dlsym(lib, "sqlite3_sql"));
    q->pstep = [](TSQLiteStmt s) {
      const char* text = sqlOf ? sqlOf(s) : nullptr;
      seen.push_back(text ? text : "?");
      return step(s);
    };
    q->pblobopen = [](TSQLiteDB db, const char* d, const char* t, const char* c, int64_t row, int flags,
                      TSQLiteBlob* out) {
      seen.push_back(std::string("blob ") + t + "." + c);
      return blobOpen(db, d, t, c, row, flags, out);
    };
  }
  ~SqlWatch() {
    q->pstep = step;
    q->pblobopen = blobOpen;
  }
  static std::string list() {
    std::string s;
    for (const auto& t : seen) s += t + "\n";
    return s;
  }
};
}  // namespace

TEST_F(MapPanelsTest, PointerMovesOverTheMapAskNoDatabaseAndShowWhatLiesUnderThePointer) {
  page().redrawMap();
  Application.processMessages();
  TscalePanel& sp = *page().scalePanel;
  const int w = page().vp2->width(), h = page().vp2->height();
  const std::vector<TPoint> spots{{10, 10}, {w - 12, h / 2}, {w / 2, h - 12}, {12, h - 12}};
  std::vector<std::string> coords, heights;
  std::vector<std::pair<double, double>> at;
  {
    SqlWatch watch;
    for (const TPoint& p : spots) {
      const std::string before = sp.coordText;
      Application.simulateMouse(WM_MOUSEMOVE, page().vp2->clientToScreen(p));
      waitFor([&] { return sp.coordText != before; }, 10000);
      ASSERT_TRUE(page().vp2->mouseInView());
      coords.push_back(sp.coordText);
      heights.push_back(sp.heightText);
      at.emplace_back(page().vw->worldx, page().vw->worldy);
    }
    EXPECT_TRUE(SqlWatch::seen.empty()) << SqlWatch::list();
  }
  // what was shown is what a fresh look-up gives at each place, in the same number format
  for (size_t i = 0; i < spots.size(); ++i) {
    const auto [x, y] = at[i];
    const int32_t keep = units->LinearDecPlaces;
    units->LinearDecPlaces = 0;
    EXPECT_EQ(coords[i], units->CoordStr(x, y, 0.0, units->coordinateFormat, true, 0)) << i;
    units->LinearDecPlaces = keep;
    EXPECT_EQ(heights[i].rfind(Tos::DoubleToStrUK(1, GBter->getZ(x, y)) + " m (", 0), 0u) << heights[i];
  }
}

// Views imported from a file: a row with a number that is not finite is refused, and the one
// message names the file, the count and why; a name in Windows-1252 keeps the UTF-8 names of
// the file as they are. What was stored is read on a connection of its own.
TEST_F(MapPanelsTest, ImportedViewsRefuseNonFiniteRowsAndDecodeEachName) {
  page().side->open(3);
  TviewPointPanel& vp = *page().viewPointPanel;
  EXPECT_FALSE(vp.menu->find(2)->isEnabled());
  const std::string views = data->file("documents/mixed.views");
  writeFileAtomic(views, std::string(Tgaz2::csvHeader) +
                             "\r\n\"Glen \xC3\x86r\xC3\xB8\",1,2\r\n\"Caf\xE9 hill\",3,4\r\n\"lost\",nan,4\r\n"
                             "\"far\",5,1e999\r\n\"M\xC3\xBCller\",5,6\r\n");
  choices.push_back(views);
  boxes.clear();
  vp.menu->forceclick(11);
  waitFor([&] { return !boxes.empty(); }, 10000);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "2 rows of " + views +
                          " were not taken: a number in each is not finite (nan, infinity or too large a number); the "
                          "first is row 4, counting the header as row 1.");
  // the imported views can be gone to, deleted and exported at once
  for (int item : {2, 3, 10}) EXPECT_TRUE(vp.menu->find(item)->isEnabled()) << item;
  form->project->db->endUpdate();
  TliteDB stored;
  stored.setfile(form->project->tempFile);
  std::vector<std::string> names;
  TSQLiteStmt s = stored.start("SELECT `name` FROM `viewpoints` WHERE `name` <> 'current location' ORDER BY ROWID");
  while (s && stored.getnext(s)) names.push_back(stored.getstr(s, 0));
  stored.finish(s);
  EXPECT_EQ(names, (std::vector<std::string>{"Glen \u00C6r\u00F8", "Caf\u00E9 hill", "M\u00FCller"}));
}

// A second program on the same working copy. The first holds the system's lock on it; the
// second is told and chooses between quitting and opening the project read-only, on which
// nothing done through its window reaches the working copy and the project's own name is not
// saved over. The lock goes with a killed program, and the next start opens the working copy.
TEST_F(MapPanelsTest, ASecondProgramIsToldAndOpensTheProjectReadOnly) {
  const std::string mine = data->file("documents/mine.silvantadb");
  choices.push_back(mine);
  Application.postMessage(form.get(), WM_KEYUP, VK_F1, 0);
  Application.processMessages();
  ASSERT_TRUE(fileExists(mine));
  form.reset();
  const std::string working = Tsilvanta::workingCopy();
  std::string before;
  ASSERT_TRUE(readFileBytes(working, before));

  // the other program: a process that holds the working copy's lock until it is killed
  pid_t other = -1;
  const char took = forkAndHold([] { return Tsilvanta::takeWorkingCopyLock() == TfileLock::Result::taken ? 'y' : 'n'; },
                                other);
  ASSERT_GT(other, 0);
  ASSERT_EQ(took, 'y');

  int answer = 2;
  onMessageBox = [&](Tyo*, const std::string& text) {
    boxes.push_back(text);
    return answer;
  };
  boxes.clear();
  EXPECT_FALSE(openWorkingCopy()) << "Quit";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], Tsilvanta::openElsewhereMessage);
  answer = 1;
  boxes.clear();
  EXPECT_TRUE(openWorkingCopy()) << "Open read-only";
  EXPECT_EQ(boxes.size(), 1u);

  openWindow();
  ASSERT_TRUE(form->project->readOnly);
  EXPECT_EQ(form->status(), "read-only");
  EXPECT_EQ(form->filename(), mine);
  // a viewpoint saved through its panel
  page().side->open(3);
  TviewPointPanel& vp = *page().viewPointPanel;
  TTimer name;
  name.setInterval(30);
  name.onTimer = [&](TTimer* t) {
    auto* pick = dynamic_cast<TpickStr*>(Application.modalForm());
    if (!pick) return;
    t->setEnabled(false);
    pick->setValue("seen here");
    click(pick->okbut.get());
  };
  name.setEnabled(true);
  vp.menu->forceclick(4);
  auto saved = [&] { return form->project->viewPoints->list().indexOf("seen here") >= 0; };
  waitFor([&] { return saved() && Application.modalForm() == nullptr; }, 10000);
  EXPECT_TRUE(saved());
  // F1 would save over the other program's file: refused, said once
  boxes.clear();
  Application.postMessage(form.get(), WM_KEYUP, VK_F1, 0);
  Application.processMessages();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(Tsilvanta::readOnlySaveMessage), std::string::npos) << boxes[0];
  form.reset();

  std::string after;
  ASSERT_TRUE(readFileBytes(working, after));
  EXPECT_TRUE(after == before) << "the working copy changed";
  TliteDB stored;
  stored.setfile(working);
  EXPECT_EQ(stored.getstr("SELECT count(*) FROM `viewpoints` WHERE `name` = 'seen here'"), "0");
  stored.close();

  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  boxes.clear();
  EXPECT_TRUE(openWorkingCopy());
  EXPECT_TRUE(boxes.empty());
  openWindow();
  EXPECT_FALSE(form->project->readOnly);
  EXPECT_EQ(form->status(), "");
  form.reset();
  Tsilvanta::releaseWorkingCopyLock();
}

// "Save project as" never replaces a working copy, however its name is spelt: neither the own
// one of the program that has it open nor, from a second program open read-only beside it,
// the first program's, through "./", a symbolic link or a hard link. The read-only program
// saves under new names only. What the first program holds stays the same file, whole.
TEST_F(MapPanelsTest, SaveAsNeverReplacesAWorkingCopyAndAReadOnlyProgramSavesOnlyUnderNewNames) {
  const std::string working = Tsilvanta::workingCopy();
  const std::string dotted = configFolder() + "./" + Tsilvanta::workingCopyName;
  const std::string mine = data->file("documents/mine.silvantadb");
  auto saveAs = [&](const std::string& target) {
    boxes.clear();
    choices.push_back(target);
    page().side->open(1);
    ASSERT_NE(page().projectPanel, nullptr);
    page().projectPanel->menu->forceclick(TprojectPanel::itemSaveAs);
    Application.processMessages();
  };
  struct stat before {};
  ASSERT_EQ(::stat(working.c_str(), &before), 0);
  // the program that has it open
  saveAs(dotted);
  EXPECT_TRUE(boxSaid(Tsilvanta::workingCopySaveMessage));
  saveAs(mine);
  ASSERT_TRUE(fileExists(mine));
  form.reset();

  // the first program: a process with the project open on the working copy until it is killed
  pid_t first = -1;
  const char opened = forkAndHold(
      [] {
        auto* p = new Tsilvanta("");
        r_settings::settings().writestring(*p->db, "test", "marker", "first");
        return p->readOnly ? 'r' : 'w';
      },
      first);
  ASSERT_GT(first, 0);
  ASSERT_EQ(opened, 'w');
  openWindow();
  ASSERT_TRUE(form->project->readOnly);
  const std::string symbolic = data->file("documents/link.silvantadb");
  const std::string hard = data->file("documents/hard.silvantadb");
  const std::string other = data->file("documents/other.silvantadb");
  ASSERT_EQ(::symlink(working.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(::link(working.c_str(), hard.c_str()), 0);
  ASSERT_TRUE(copyFile(mine, other, false));
  std::string otherBytes;
  ASSERT_TRUE(readFileBytes(other, otherBytes));
  struct {
    std::string target, said;
  } const refused[] = {
      {dotted, Tsilvanta::workingCopySaveMessage},   {working, Tsilvanta::workingCopySaveMessage},
      {symbolic, Tsilvanta::workingCopySaveMessage}, {hard, Tsilvanta::workingCopySaveMessage},
      {mine, Tsilvanta::readOnlySaveMessage},        {other, Tsilvanta::readOnlyNewNameMessage},
  };
  for (const auto& c : refused) {
    saveAs(c.target);
    EXPECT_TRUE(boxSaid("The project was not saved.")) << c.target;
    EXPECT_TRUE(boxSaid(c.said)) << c.target;
  }
  // a new name takes the read-only project's work
  const std::string fresh = data->file("documents/fresh.silvantadb");
  saveAs(fresh);
  EXPECT_FALSE(boxSaid("The project was not saved."));
  EXPECT_TRUE(fileExists(fresh));
  form.reset();

  // the first program's working copy is the same file, with its work, and sound
  struct stat after {};
  ASSERT_EQ(::stat(working.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  struct stat link {};
  ASSERT_EQ(::lstat(symbolic.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_TRUE(sameFile(hard, working));
  std::string now;
  ASSERT_TRUE(readFileBytes(other, now));
  EXPECT_EQ(now, otherBytes);
  {
    TliteDB look;
    look.setfile(working);
    EXPECT_EQ(look.getstr("PRAGMA quick_check"), "ok");
    EXPECT_EQ(look.getstr("SELECT `value` FROM `settings` WHERE `group` = 'test' AND `key` = 'marker'"), "first");
  }
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  Tsilvanta::releaseWorkingCopyLock();
}

// The attribute editor of a shapefile layer, driven as a user drives it: a cell edit given up
// with Esc, the cell typed into again and taken with Enter, then OK. The Esc was pressed while
// no drawing ran, so the redraw that OK brings draws the layer with its new value.
TEST_F(MapPanelsTest, AnEscPressedInTheAttributeEditorLeavesTheLayerDrawnAfterOk) {
  TmapPage& p = page();
  Tview& v = *p.vw;
  const double cx = (v.leftx() + v.rightx()) / 2, cy = (v.bottomy() + v.topy()) / 2;
  const double side = (v.rightx() - v.leftx()) / 4;
  TgobArray g;
  g.getColumns().Add(ftString, "name");
  const int i = g.add(6, TpolyXyValues{{{cx - side, cy - side}, {cx + side, cy - side}, {cx + side, cy + side},
                                        {cx - side, cy + side}, {cx - side, cy - side}}});
  g.getItem(i)->setcol(0, "Oak");
  const std::string file = data->file("documents/woods.shp");
  ASSERT_TRUE(SaveVectorFile(g, file));
  auto centre = [&] {
    Tbgr px;
    p.vp2->baseBm().getPixel(p.vp2->width() / 2, p.vp2->height() / 2, px);
    return std::vector<int>{px.red, px.green, px.blue};
  };
  const std::vector<int> empty = centre();
  p.side->open(10);
  ASSERT_NE(p.basePanel, nullptr);
  choices.push_back(file);
  ASSERT_TRUE(p.basePanel->addLayer(int(baseFile) + fileShapefile, ""));
  settleDelayed();
  const std::vector<int> drawn = centre();
  ASSERT_NE(drawn, empty) << "the layer was not drawn at all";
  TlayerControl* c = p.basePanel->control(0);
  ASSERT_TRUE(c && c->menu);
  bool okEnabled = false;
  onNextModal([&](TForm* m) {
    auto* e = dynamic_cast<TattributeEdit*>(m);
    if (!e) {
      m->modalResult = TModalResult::mrCancel;
      return;
    }
    TQVgrid* gr = e->ftable->grid();
    const int col = e->ftable->visColumns->indexOf("NAME");
    gr->scrollIntoView(col, 0);
    gr->redraw();
    TRect box;
    if (gr->getCellRect(box, col, 0)) {
      const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
      click(gr, x, y);
      key(VK_ESCAPE);
      click(gr, x, y);
      Application.simulateText("Ash");
      key(VK_RETURN);
      okEnabled = e->okbut->isEnabled();
      click(e->okbut.get());
    }
    if (e->modalResult == TModalResult::mrNone) e->modalResult = TModalResult::mrCancel;
  });
  c->menu->forceclick(1);
  EXPECT_TRUE(okEnabled);
  TgobArray* objects = form->project->baseMap.get()->getItem(0)->bmr->vecDraw->g();
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects->getItem(0)->getcol(objects->getColumns().indexOf("NAME")), "Ash");
  settleDelayed();
  EXPECT_EQ(centre(), drawn) << "the layer is missing from the map after OK";
}
