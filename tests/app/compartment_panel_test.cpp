// The compartment information panel of the Map tab: identities, its texts, selection and the
// pointer on the map.
#include "app/s3_compartmentPanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_navPanel.h"
#include "panel_fixture.h"
#include "geometry/r_base_hits.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "project/r_gaz2.h"
#include "project/s3_Objects_panel.h"
#include "project/s3_nfi.h"
#include "project/s3_nfiEdit.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_button.h"
#include "storage/r_sqlite.h"
#include "vector/r_shp.h"
#include "project/s3_Objects.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_edit.h"
#include "controls/r_edit_pickers.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"
#include "app/s3_toolPanel.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_subsidebar.h"
#include "raster/r_base_bitmap.h"
#include "platform/p_canvas.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {
class CompartmentPanelTest : public PanelTest {
protected:
  TcompartmentPanel& panel() { return *page().compartmentpanel; }
  // a context-woods layer with n squares, at the end of the feature layers
  TgobArray& woodsLayer(int n) {
    TfeatureLayers& f = *form->project->features;
    TfeatureLayer* l = f.getitem(f.add());
    l->setType(featureWoods);
    l->setG(std::make_unique<TgobArray>());
    for (int i = 0; i < n; ++i) {
      int k = l->g()->add(obPolygon, square(300000 + i * 100, 700000, 50));
      l->g()->getItem(k)->fcaption = "wood " + std::to_string(i);
    }
    l->woods->g = l->g();   // as the layer's drawing leaves it
    return *l->g();
  }
  // an inventory of two squares (woodland of young trees, and grassland) read for the map,
  // shown through an inventory layer whose objects are the overrides
  void inventory() {
    TgobArray g;
    g.addColumn("CATEGORY", "", ftString);
    g.addColumn("IFT_IOA", "", ftString);
    auto add = [&](double x, const char* category, const char* type) {
      Tgob* ob = g.getItem(g.add(obPolygon, square(x, 700000, 200)));
      ob->setdata("CATEGORY", category);
      ob->setdata("IFT_IOA", type);
    };
    add(300000, "Woodland", "Young trees");
    add(300250, "Non woodland", "Grassland");
    os->commonDataDir = data->path();
    ASSERT_TRUE(SaveVectorFile(g, 27700, data->file("nfi.shp")));
    openForestInventory(data->file("nfi.shp"), data->file("none.shp"));
    ASSERT_TRUE(nfi && nfi->valid());
    TfeatureLayers& f = *form->project->features;
    f.getitem(f.add())->setType(featureInventory);
    ASSERT_NE(nfi->alternate, nullptr);
    // the map over them: its redraws read the same polygons again
    page().vw->centrex = 300225;
    page().vw->centrey = 700100;
    page().vw->setscale(10000);
    nfi->read(299000, 699000, 301000, 701000);
    nfi->keepG();
    ASSERT_EQ(nfi->keptG().getcount(), 2);
  }
  void TearDown() override {
    PanelTest::TearDown();
    nfi.reset();
  }
  static std::vector<std::string> texts(const std::vector<TcompartmentPanel::Tline>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};
}  // namespace

TEST_F(CompartmentPanelTest, IdentitiesNameCompartmentsInventoryAndContextWoods) {
  Twoodland& w = blank(false);
  w.add("a", square(299000, 699000, 100));
  TgobArray& first = woodsLayer(1);
  TgobArray& second = woodsLayer(6);
  TcompartmentPanel& p = panel();
  struct Case {
    int id, index, nfi, woodsLayer, woods;
    Tgob* object;
  } cases[] = {
      {0, 0, -1, -1, -1, nullptr},
      {999999, 999999, -1, -1, -1, nullptr},
      {1000000, -1, 0, -1, -1, nullptr},   // no inventory is bound: the polygon is not found
      {2000000, -1, -1, 0, 0, first.getItem(0)},
      {3000005, -1, -1, 1, 5, second.getItem(5)},
      // layers and items that do not exist show nothing
      {2000001, -1, -1, -1, -1, nullptr},
      {7000000, -1, -1, -1, -1, nullptr},
      {-1, -1, -1, -1, -1, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    p.setId(k.id);
    EXPECT_EQ(p.fid, k.id);
    EXPECT_EQ(p.findex, k.index);
    EXPECT_EQ(p.fNfi, k.nfi);
    EXPECT_EQ(p.fwoodsLayer, k.woodsLayer);
    EXPECT_EQ(p.fWoods, k.woods);
    EXPECT_EQ(p.fgob, k.object);
    EXPECT_EQ(p.c, k.id == 0 ? w.getComp(0) : nullptr);
    auto lines = texts(p.contentLines(0));
    if (k.woods >= 0) EXPECT_EQ(lines.at(0), "Context woodlands ID: wood " + std::to_string(k.woods));
    else if (k.nfi < 0 && k.id != 0) { EXPECT_EQ(lines, std::vector<std::string>{"unclassified land"}); }
  }
  // the context woods select the polygon shown
  p.setId(3000005);
  EXPECT_EQ(form->project->features->getitem(1)->woods->fgob, second.getItem(5));
  // the edit tool hears of the compartment under the pointer, and of none elsewhere
  p.setId(0);
  EXPECT_EQ(page().s3e->editTool->polyid, 0);
  p.setId(2000000);
  EXPECT_EQ(page().s3e->editTool->polyid, -1);
}

TEST_F(CompartmentPanelTest, ContextWoodsShowTheirAreaSpeciesAndHeight) {
  blank(false);
  TgobArray& g = woodsLayer(1);
  Twoods& woods = *form->project->features->getitem(0)->woods;
  TcompartmentPanel& p = panel();
  p.setId(2000000);
  woods.fheight = 12.25;
  auto lines = texts(p.contentLines(0));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "area: " + os->DoubleToStr(2, g.getItem(0)->area() / 10000) + " hectares");
  EXPECT_EQ(lines[1], "area: " + os->DoubleToStr(2, 0.25) + " hectares");
  EXPECT_EQ(lines[2].rfind("species: ", 0), 0u);
  EXPECT_EQ(lines[3], "height: 12.2 m");
  EXPECT_EQ(p.contentColour(), RGB(235, 235, 255));
}

TEST_F(CompartmentPanelTest, StemsLinesOfStaticAndTemporalCompartments) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("k1", square(299000, 699000, 100)));   // one hectare
  c.a.clear();
  for (int spha : {600, 400}) {
    TcomponentRec& r = c.addComponent(1);
    r.stemsPerHectare = spha;
    r.height = 7.46;
  }
  c.refreshHectares();
  c.refreshPercents();
  ASSERT_EQ(c.fstems, 1000);
  TcompartmentPanel& p = panel();
  p.setId(0);
  auto lines = texts(p.contentLines(0));
  EXPECT_EQ(lines.at(0), "subcompartment: k1");
  EXPECT_TRUE(has(lines, "1.00 hectares"));
  EXPECT_TRUE(has(lines, "1000 stems per hectare"));
  EXPECT_TRUE(has(lines, "   600 stems (60%)"));
  EXPECT_TRUE(has(lines, "   400 stems (40%)"));
  EXPECT_TRUE(has(lines, "  height: 7.5m"));
  EXPECT_TRUE(has(lines, "propogation: planted as a crop"));
  // one component: no share
  c.deleteComponent(1);
  c.refreshPercents();
  p.setId(-1);
  p.setId(0);
  lines = texts(p.contentLines(0));
  EXPECT_TRUE(has(lines, "   600 stems"));

  // temporal: the yield class and the age, unknown for a planting before 1801
  Twoodland& t = blank(true);
  for (const char* events : {"1800=SS,14,100", "1990=SS,14,100"}) {
    Tcompartment& k = *t.getComp(t.add("t", square(299000, 699000, 100)));
    k.setEventDef(events);
    k.updateGob();
  }
  t.setYear(2020);
  // the stems of old plantings lie past the sample yield tables: give them some
  for (int i = 0; i < 2; ++i) {
    TcomponentRec& r = *t.getComp(i)->getComp(0);
    r.stems = 500;
    r.age = 2020 - r.planted;
  }
  p.setId(-1);
  p.setId(0);
  lines = texts(p.contentLines(0));
  auto stems = std::find_if(lines.begin(), lines.end(), [](const std::string& s) { return s.find(" stems") != std::string::npos && s.find("hectare") == std::string::npos; });
  ASSERT_NE(stems, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_NE(stems->find(", yield class 14, unknown age"), std::string::npos) << *stems;
  EXPECT_TRUE(has(lines, "Management:"));
  p.setId(1);
  lines = texts(p.contentLines(0));
  stems = std::find_if(lines.begin(), lines.end(), [](const std::string& s) { return s.find(" stems") != std::string::npos && s.find("hectare") == std::string::npos; });
  ASSERT_NE(stems, lines.end());
  EXPECT_NE(stems->find(", age: 30 years"), std::string::npos) << *stems;
  // clear-felled: the heading stays, the category's name goes
  Tcompartment& felled = *t.getComp(1);
  const std::string category = ForesterName(felled.foresterCode);
  ASSERT_TRUE(has(lines, category));
  felled.fisClearFell = true;
  lines = texts(p.contentLines(0));
  EXPECT_TRUE(has(lines, "Management:"));
  EXPECT_FALSE(has(lines, category));
}

TEST_F(CompartmentPanelTest, OpenLandRestockCoupesAndTheEditedPolygon) {
  Twoodland& w = blank(false);
  Tcompartment& c = *w.getComp(w.add("r", square(299000, 699000, 100)));
  c.a.clear();
  c.refreshPercents();
  c.finishYear = 2999;
  c.startYear = 2031;
  TcompartmentPanel& p = panel();
  p.setId(0);
  // a restock coupe at index 0 gets the restock background like any other
  EXPECT_EQ(p.contentColour(), RGB(255, 245, 245));
  auto lines = texts(p.contentLines(0));
  EXPECT_EQ(lines.at(0), "restock coupe: r");
  EXPECT_TRUE(has(lines, "restock year: 2031"));
  EXPECT_TRUE(has(lines, "open land"));
  c.lastFelled = 2010;
  lines = texts(p.contentLines(0));
  EXPECT_TRUE(has(lines, "clear felled in 2010"));

  // the edit tool's polygon: its area alone; the same identity again keeps it
  p.doPolyChanging(w.fg->getItem(0));
  p.setId(0);
  EXPECT_EQ(p.fgob, w.fg->getItem(0));
  lines = texts(p.contentLines(0));
  EXPECT_EQ(lines, std::vector<std::string>{"area: " + os->DoubleToStr(2, 1.0) + " hectares"});
  p.doPolyChanging(nullptr);
  EXPECT_EQ(p.fgob, nullptr);
  // the edit tool's hit list while shared vertices are dragged: the area of each hit polygon
  ThitList& hits = w.fg->hits();
  hits.clear();
  hits.item(hits.add()).index = 0;
  p.doPolyChanging(&hits);
  EXPECT_EQ(p.fhits, &hits);
  lines = texts(p.contentLines(0));
  EXPECT_EQ(lines, std::vector<std::string>{"area: " + os->DoubleToStr(2, 1.0) + " hectares"});
  p.doPolyChanging(nullptr);
  EXPECT_EQ(p.fhits, nullptr);
  hits.clear();

  // the Panorama page's distance box pushes the content down
  EXPECT_EQ(p.doDistanceStr(nullptr), os->gp(12));
  p.distanceStr = "1.25 km";
  EXPECT_EQ(p.doDistanceStr(nullptr), os->gp(28));
  // painted, the box's blue text stands over the background rather than under it
  p.setBounds(0, 0, 300, 200);
  TDIBSection bm(300, 200);
  p.paint(bm.canvas());
  int ink = 0;
  for (int y = os->gp(4); y < os->gp(20); ++y)
    for (int x = 300 - os->gp(108); x < 300 - os->gp(8); ++x)
      ink += GetRValue(bm.pixel(x, y)) < 128 && GetBValue(bm.pixel(x, y)) > 200;
  EXPECT_GT(ink, 10);
}

TEST_F(CompartmentPanelTest, StateFollowsTheWoodlandAndSelectionToggles) {
  Twoodland& w = blank(false);
  TcompartmentPanel& p = panel();
  p.setState(1);
  EXPECT_FALSE(p.visible());   // nothing to tell about
  w.add("a", square(299000, 699000, 100));
  w.add("b", square(299200, 699000, 100));
  p.setState(1);
  EXPECT_TRUE(p.visible());
  p.hidden = true;
  p.setState(0);
  p.setState(1);
  EXPECT_FALSE(p.visible());
  p.hidden = false;

  TselectTool& tool = *page().s3e->selectTool;
  p.setId(1);
  p.doSelect(nullptr);
  EXPECT_EQ(p.fselected, 1);
  EXPECT_EQ(p.fc, w.getComp(1));
  EXPECT_EQ(tool.selected(), 1);
  EXPECT_TRUE(p.ce->visible());
  EXPECT_EQ(p.ce->fc, w.getComp(1));
  // while selected, leaving the map keeps the panel
  p.setState(1);
  p.setState(0);
  EXPECT_TRUE(p.visible());
  // selecting it again deselects it and hides its editor
  p.doSelect(nullptr);
  EXPECT_EQ(p.fselected, -1);
  EXPECT_EQ(p.fc, nullptr);
  EXPECT_EQ(tool.selected(), -1);
  EXPECT_FALSE(p.ce->visible());

  // the editor's close cross clears everything and hides the panel
  p.setId(0);
  p.doSelect(nullptr);
  p.ce->closeHit();
  EXPECT_EQ(p.fselected, -1);
  EXPECT_FALSE(p.visible());

  // nothing is selected while the arc's handle is under the pointer
  page().s3e->arcTool->hit = 0;
  p.setId(0);
  p.doSelect(nullptr);
  EXPECT_EQ(p.fselected, -1);
  page().s3e->arcTool->hit = -1;
}

TEST_F(CompartmentPanelTest, DeletingFromTheEditorRemovesTheCompartment) {
  Twoodland& w = blank(false);
  w.add("a", square(299000, 699000, 100));
  w.add("b", square(299200, 699000, 100));
  TcompartmentPanel& p = panel();
  p.setId(1);
  p.doSelect(nullptr);
  Tcompartment* gone = w.getComp(1);
  answerNext<TpopMessage2>([](TpopMessage2& m) { m.modalResult = TModalResult::mrOk; });
  ASSERT_TRUE(p.ce->deleteCompartment());
  EXPECT_EQ(w.getCount(), 1);
  EXPECT_EQ(w.indexOf(gone), -1);
  EXPECT_EQ(p.fc, nullptr);
  EXPECT_EQ(p.c, nullptr);
  EXPECT_EQ(w.getComp(0)->name, "a");
  // one the woodland does not hold is at no position of it: its delete fails and nothing goes
  EXPECT_THROW(p.doDelete(nullptr), std::out_of_range);
  EXPECT_EQ(w.getCount(), 1);
}

TEST_F(CompartmentPanelTest, ThePointerOverTheMapShowsTheCompartmentUnderIt) {
  Twoodland& w = blank(false);
  TmapPage& pg = page();
  pg.vw->centrex = 300000;
  pg.vw->centrey = 700000;
  pg.vw->setscale(10000);
  // south-west of the centre, away from the viewpoint's arc, which takes the events over it
  w.add("under", square(299000, 699000, 400));
  form->project->viewPoints->setobx(300000);
  form->project->viewPoints->setoby(700000);
  form->project->viewPoints->setbearing(0);
  pg.doRefresh(nullptr);
  pg.doNavigate(pg.navPanel.get());
  settleDelayed();
  TcompartmentPanel& p = panel();
  ASSERT_TRUE(pg.arc->fvisible);
  int xi = 0, yi = 0;
  pg.vw->screenXY(299200, 699200, xi, yi);
  Application.simulateMouse(WM_MOUSEMOVE, pg.vp2->clientToScreen(TPoint{xi, yi}));
  Application.processMessages();
  EXPECT_TRUE(p.visible());
  EXPECT_EQ(p.findex, 0);
  EXPECT_EQ(p.c, w.getComp(0));
  // over the corner, away from the compartment
  Application.simulateMouse(WM_MOUSEMOVE, pg.vp2->clientToScreen(TPoint{3, 3}));
  Application.processMessages();
  EXPECT_EQ(p.c, nullptr);
  // leaving the Map tab drops what was shown
  p.setId(0);
  p.doSelect(nullptr);
  pg.leavePage();
  EXPECT_EQ(p.fid, -1);
  EXPECT_EQ(p.fselected, -1);
}

TEST_F(CompartmentPanelTest, InventoryPolygonsShowTheirTextsAndTheirOverride) {
  os->UKformatDecimals = true;   // the numbers typed and shown here have '.' decimals
  blank(false);
  inventory();
  TcompartmentPanel& p = panel();
  p.setId(1000000);
  EXPECT_EQ(p.fNfi, 0);
  EXPECT_EQ(p.fspecies, 1);
  const std::string area = "area: " + os->DoubleToStr(2, 4.0) + " hectares";
  EXPECT_EQ(texts(p.contentLines(0)),
            (std::vector<std::string>{"National Forest ID: 0", area, "Woodland", "Young trees"}));
  EXPECT_EQ(p.contentColour(), RGB(235, 255, 235));
  p.setId(1000001);
  EXPECT_EQ(texts(p.contentLines(0)),
            (std::vector<std::string>{"National Forest ID: 1", area, "Non woodland", "Grassland"}));
  // beyond the polygons read there is nothing to tell
  p.setId(1000002);
  EXPECT_EQ(p.fgob, nullptr);
  EXPECT_TRUE(p.contentLines(0).empty());

  // selecting the polygon shown opens its editor over the panel, with an override made at once
  p.setBounds(0, 0, 300, 400);
  p.setId(1000000);
  p.doSelect(nullptr);
  EXPECT_EQ(p.fnfiSelected, 0);
  ASSERT_TRUE(p.ne->visible());
  EXPECT_EQ(p.ne->index(), 0);
  EXPECT_EQ(p.ne->boundsRect(), (TRect{1, 1, 299, 399}));
  ASSERT_EQ(nfi->alternate->getcount(), 1);
  // an override is work the project's file lacks
  form->project->unsavedEdits = false;
  p.ne->heightEdit->settext("9.5");
  p.ne->doClick(p.ne->heightEdit.get());
  EXPECT_TRUE(form->project->unsavedEdits);
  p.ne->visibleBox->setchecked(false);
  p.ne->doClick(nullptr);
  // selecting it again deselects it, and the edits reach the override
  p.doSelect(nullptr);
  EXPECT_EQ(p.fnfiSelected, -1);
  EXPECT_FALSE(p.ne->visible());
  p.setId(-1);
  p.setId(1000000);
  auto lines = p.contentLines(0);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].text, "National Forest ID: 0 ");
  EXPECT_EQ(lines[1].text, "(modified)");
  EXPECT_TRUE(lines[1].bold);
  EXPECT_EQ(lines[1].colour, RGB(255, 0, 0));
  EXPECT_EQ(lines[1].x, -1);   // on the same line, after the id
  EXPECT_EQ(lines[3].text, "species: " + FullNamefromCode(1));
  EXPECT_EQ(lines[4].text, "height: 9.50");
  EXPECT_EQ(lines[5].text, "spacing: 3.00");
  EXPECT_EQ(lines[6].text, "plantation");
  EXPECT_EQ(lines[7].text, "hidden");
  EXPECT_EQ(lines[7].y - lines[6].y, os->gp(30));
  // for the eye: the panel as the pointer shows it, "(modified)" in red after the id; it
  // shows once the map's identities hold inventory polygons
  page().doNavigate(page().navPanel.get());
  waitFor([&] { return form->project->features->NFIcount() > 0; }, 10000);
  ASSERT_GT(form->project->features->NFIcount(), 0);
  p.setState(1);
  ASSERT_TRUE(p.visible());
  std::filesystem::create_directories("gallery");
  TDIBSection shot = Application.grab(&p);
  EXPECT_TRUE(shot.saveImage("gallery/compartment_inventory.png"));
  int red = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) red += shot.pixel(x, y) == RGB(255, 0, 0);
  EXPECT_GT(red, 10);

  // the editor's "Revert to original" drops the override and closes everything
  p.doSelect(nullptr);
  ASSERT_TRUE(p.ne->visible());
  EXPECT_TRUE(Application.grab(&p).saveImage("gallery/compartment_inventory_editor.png"));
  p.ne->doClick(p.ne->revertButton.get());
  EXPECT_EQ(nfi->alternate->getcount(), 0);
  EXPECT_FALSE(p.ne->visible());
  EXPECT_EQ(p.fnfiSelected, -1);
  EXPECT_EQ(p.fNfi, -1);
  p.setId(1000000);
  EXPECT_EQ(texts(p.contentLines(0)).at(2), "Woodland");

  // a compartment selected afterwards takes the inventory's selection away
  Twoodland& w = woodland();
  w.add("a", square(299000, 699000, 100));
  p.doSelect(nullptr);
  ASSERT_TRUE(p.ne->visible());
  p.setId(0);
  p.doSelect(nullptr);
  EXPECT_EQ(p.fselected, 0);
  EXPECT_EQ(p.fnfiSelected, -1);
  EXPECT_FALSE(p.ne->visible());
  EXPECT_TRUE(p.ce->visible());
  // the program then closes with the compartment selected (the tear-down), after its project
}

TEST_F(CompartmentPanelTest, TheWoodsEditorEditsThePolygonSelected) {
  os->UKformatDecimals = true;   // the numbers typed and shown here have '.' decimals
  blank(false);
  TgobArray& g = woodsLayer(3);
  Twoods& woods = *form->project->features->getitem(0)->woods;
  woods.heightFld.clear();   // the height goes into the polygon's own height
  TcompartmentPanel& p = panel();
  p.setBounds(0, 0, 300, 400);
  p.setId(2000001);
  p.doSelect(nullptr);
  ASSERT_TRUE(p.we->visible());
  EXPECT_EQ(p.we->fwoods, &woods);
  EXPECT_EQ(woods.fgob, g.getItem(1));
  EXPECT_EQ(p.we->boundsRect(), (TRect{1, 1, 299, 399}));
  // with the woods in the editor the panel stays, with nothing else to show
  p.setState(1);
  ASSERT_TRUE(p.visible());
  p.setState(0);
  EXPECT_TRUE(p.visible());
  // the pointer passing over another wood leaves the edits on the one selected
  p.setId(2000002);
  EXPECT_EQ(woods.fgob, g.getItem(1));
  p.we->htEdit->settext("17.5");
  p.we->doClick(p.we->htEdit.get());
  EXPECT_DOUBLE_EQ(g.getItem(1)->z, 17.5);
  EXPECT_NE(g.getItem(2)->z, 17.5);
  EXPECT_TRUE(p.we->changed);
  // closing empties the editor
  p.doClose(p.we.get());
  EXPECT_EQ(p.we->fwoods, nullptr);
  EXPECT_FALSE(p.we->visible());
  // a wood before its layer's first drawing is not looked up
  woods.g = nullptr;
  p.setId(2000000);
  EXPECT_EQ(p.fWoods, -1);
  EXPECT_TRUE(p.contentLines(0).empty() || texts(p.contentLines(0)) == std::vector<std::string>{"unclassified land"});
  woods.g = &g;
  p.setId(-1);
  // selecting a compartment empties it too
  woodland().add("a", square(299000, 699000, 100));
  p.setId(2000000);
  p.doSelect(nullptr);
  ASSERT_TRUE(p.we->visible());
  p.setId(0);
  p.doSelect(nullptr);
  EXPECT_FALSE(p.we->visible());
  EXPECT_EQ(p.fselected, 0);
  // and a wood selected while a compartment's editor is open closes that editor: one editor
  // at a time, none left open on a compartment no longer selected
  p.setId(2000000);
  p.doSelect(nullptr);
  EXPECT_TRUE(p.we->visible());
  EXPECT_FALSE(p.ce->visible());
  EXPECT_EQ(p.fselected, -1);
  EXPECT_EQ(p.fc, nullptr);
}

// The inventory editor's edits, made by clicks and keys on the window, are in the inventory
// layer's table of the working copy after each input (read on a connection of its own); they
// are no woodland edits, so the woodland's journal takes no step for them.
TEST_F(CompartmentPanelTest, InventoryEditsReachTheWorkingCopyAtOnceAndStayOutOfTheJournal) {
  os->UKformatDecimals = true;   // the numbers typed here have '.' decimals
  Twoodland& w = blank(false);
  inventory();
  TmapPage& pg = page();
  TfeatureLayers& layers = *form->project->features;
  const int layerId = layers.getitem(layers.IndexOfType(featureInventory))->id;
  // what a kill now would leave: the override rows of the layer's table, read on their own
  auto stored = [&] {
    TliteDB d;
    d.setfile(form->project->tempFile);
    std::vector<std::string> rows;
    TgobArray g;
    TdraDb r(d);
    if (!r.open(TfeatureLayers::layerTable(layerId)) || !r.read(g)) return rows;
    for (int i = 0; i < g.getcount(); ++i) {
      Tgob& o = *g.getItem(i);
      rows.push_back(o.getid() + "|" + o.getcol(0) + "|" + o.getcol(1) + "|" + o.getcol(4));
    }
    return rows;
  };
  // the viewpoint's arc away from the polygons, then the map drawn with their identities
  form->project->viewPoints->setobx(299000);
  form->project->viewPoints->setoby(701000);
  pg.doRefresh(nullptr);
  pg.doNavigate(pg.navPanel.get());
  waitFor([&] { return layers.NFIcount() > 0; }, 10000);
  ASSERT_GT(layers.NFIcount(), 0);
  // the attributes tool chosen in the tool list
  pg.side->open(5);
  waitFor([&] { return pg.toolPanel != nullptr; });
  ASSERT_NE(pg.toolPanel, nullptr);
  TsubSideItem* tool = pg.toolPanel->itemOf(21);
  ASSERT_NE(tool, nullptr);
  click(tool, tool->width() / 2, 4);
  waitFor([&] { return form->project->getTool() == 21; });
  ASSERT_EQ(form->project->getTool(), 21);
  const int32_t op = w.backUp->opId;

  int xi = 0, yi = 0;
  pg.vw->screenXY(300100, 700100, xi, yi);
  click(pg.vp2.get(), xi, yi);
  TcompartmentPanel& p = panel();
  waitFor([&] { return p.ne->visible(); });
  ASSERT_TRUE(p.ne->visible());
  ASSERT_EQ(p.ne->index(), 0);

  // the height typed: each keystroke is in the table at once
  Tedit& height = *p.ne->heightEdit;
  click(&height, height.width() - 2, height.height() / 2);
  if (!height.focused()) height.setFocus();
  Application.simulateKey(WM_KEYDOWN, VK_END);
  Application.simulateKey(WM_KEYUP, VK_END);
  for (int k = 0; k < 3; ++k) {
    Application.simulateKey(WM_KEYDOWN, VK_BACK);
    Application.simulateKey(WM_KEYUP, VK_BACK);
  }
  Application.simulateText("9.5");
  Application.processMessages();
  ASSERT_EQ(height.gettext(), "9.5");
  std::vector<std::string> rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "0|1|9.50|yes");
  // the check box clicked hides the polygon's trees; a check box tells of its click once its
  // new state is shown, and that is when the edit is made
  click(p.ne->visibleBox.get(), 4, p.ne->visibleBox->height() / 2);
  ASSERT_FALSE(p.ne->visibleBox->checked());
  waitFor([&] { return !p.ne->isVisible; });
  ASSERT_FALSE(p.ne->isVisible);
  EXPECT_EQ(stored(), std::vector<std::string>{"0|1|9.50|no"});
  EXPECT_EQ(w.backUp->opId, op) << "an inventory edit took a step of the woodland's journal";
  EXPECT_FALSE(w.backUp->undoAvailable());
  // "Revert to original" takes the override out of the table
  click(p.ne->revertButton.get());
  EXPECT_FALSE(p.ne->visible());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(w.backUp->opId, op);
}
