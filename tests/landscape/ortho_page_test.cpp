// The orthographic page: identities and their heights, the zoom, bearing and tilt items, the
// two project settings, the information box and the coordinate caption.
#include "landscape_fixture.h"
#include "raster/r_Font.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_ortho_page.h"
#include "platform/p_window.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "terrain3d/r_orthoView2.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

class OrthoPageTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    form = std::make_unique<TForm>();
    form->setBounds(10, 10, 800, 500);
    form->show();
    pageOwner = std::make_unique<TorthoPage>(form.get());
    page = pageOwner.get();
    page->setBounds(0, 0, 800, 500);
    page->setProject(project.get());
    mapBm.setsize(400, 300);
    mapBm.fillWhite();
    pictureView(mapView, 1000);
  }
  void TearDown() override {
    pageOwner.reset();
    form.reset();
    LandscapeTest::TearDown();
  }
  void pictureView(Tview& v, double mp) {
    v.setppmm(4);
    v.box = TRect{0, 0, mapBm.width(), mapBm.height()};
    v.fbm24 = &mapBm;
    v.centrex = obx;
    v.centrey = oby;
    v.setmp(mp / 100);
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TorthoPage> pageOwner;
  TorthoPage* page = nullptr;
  Tbm24 mapBm;
  Tview mapView;
};

TEST(OrthoIdentities, RangesOfTheIdentityCode) {
  struct Case {
    int id, kind, layer, item;
  };
  const Case cases[] = {{0, 0, 0, 0}, {999999, 0, 0, 999999}, {1999999, 1, 0, 999999}, {1000000, 1, 0, 0},
                        {2000000, 2, 0, 0}, {3000005, 2, 1, 5}};
  for (const Case& k : cases) {
    int kind, layer, item;
    ASSERT_TRUE(TorthoPage::identityKind(k.id, kind, layer, item));
    EXPECT_EQ(kind, k.kind) << k.id;
    EXPECT_EQ(layer, k.layer) << k.id;
    EXPECT_EQ(item, k.item) << k.id;
  }
  int kind, layer, item;
  EXPECT_FALSE(TorthoPage::identityKind(-1, kind, layer, item));
}

TEST_F(OrthoPageTest, HeightsZoomAndSettings) {
  double fx, fy;
  at(400, 10, fx, fy);
  const int c = plant(fx, fy, 150);
  page->ov->pendingId = c;
  page->ov->pendingHeight = 0;
  page->doId(page->ov.get());
  EXPECT_DOUBLE_EQ(page->ov->pendingHeight, woods().getComp(c)->height());
  page->ov->pendingId = 2000000;
  page->doId(page->ov.get());
  EXPECT_DOUBLE_EQ(page->ov->pendingHeight, 10);
  page->ov->pendingHeight = 7;
  page->ov->pendingId = 1500000;   // no inventory: the height stays
  page->doId(page->ov.get());
  EXPECT_DOUBLE_EQ(page->ov->pendingHeight, 7);

  // re-entering draws the view, and once more when the delayed event comes 100 ms later;
  // the handler of that event redraws for a delayed event only
  int draws = 0;
  const auto postDraw = page->ov->onPostDraw;
  page->ov->onPostDraw = [&](Tbm24* b) {
    ++draws;
    if (postDraw) postDraw(b);
  };
  page->reenter(&mapView);
  EXPECT_EQ(draws, 1);
  for (const uint32_t start = getTickCount(); draws < 2 && getTickCount() - start < 2000;)
    Application.processMessages();
  EXPECT_EQ(draws, 2);
  page->doClick(page);
  EXPECT_EQ(draws, 2);
  page->ov->onPostDraw = postDraw;
  TorthoControl& oc = *page->ocon;
  for (auto [percent, zoom] : {std::pair{75, 1.3333}, std::pair{300, 0.3333}}) {
    oc.menu->find(3)->setPercent(percent);
    oc.command(3, 0);
    EXPECT_NEAR(page->ov->zoom(), zoom, 1e-4);
  }
  page->ov->setZoom(0.5);
  oc.doUpdate(page->ov.get());
  EXPECT_EQ(oc.menu->find(3)->percent(), 200);
  // the wheel over the view zooms in forward and out backward, within the item's range
  const TPoint middle = page->ov->clientToScreen(TPoint{400, 250});
  Application.simulateWheel(middle, 120);
  Application.processMessages();
  EXPECT_EQ(oc.menu->find(3)->percent(), 240);
  EXPECT_NEAR(page->ov->zoom(), 100.0 / 240, 1e-9);
  for (int k = 0; k < 12; ++k) Application.simulateWheel(middle, -120);
  Application.processMessages();
  EXPECT_EQ(oc.menu->find(3)->percent(), 75);
  EXPECT_NEAR(page->ov->zoom(), 100.0 / 75, 1e-9);

  // a check box changed leaves the menu without highlight, as a chosen item does
  oc.menu->setHigh(oc.menu->find(2));
  oc.menu->find(2)->checked = true;
  oc.doClick(oc.menu->find(2));
  EXPECT_FALSE(oc.menu->find(2)->highlit());
  EXPECT_TRUE(page->ov->grey());
  EXPECT_TRUE(r_settings::settings().readBool(*project->db, "ortho", "grey base", false));
  oc.menu->find(6)->checked = true;
  oc.doClick(oc.menu->find(6));
  EXPECT_TRUE(r_settings::settings().readBool(*project->db, "ortho", "natural", false));
  // a new page takes both from the project
  TorthoPage other(form.get());
  other.setProject(project.get());
  EXPECT_TRUE(other.ov->fgrey);
  EXPECT_TRUE(other.ov->fNatural);
  EXPECT_TRUE(other.ocon->menu->find(2)->checked);

  // "save image as..." lists its targets when opened; the GIF only with a wind farm in view
  Tsidemenuitem* save = oc.menu->find(1);
  ASSERT_TRUE(save->onPopulate);
  save->onPopulate(save);
  ASSERT_EQ(save->menu->count(), 5);
  EXPECT_EQ(save->menu->getMi(0)->caption, "copy to clipboard");
  EXPECT_EQ(save->menu->getMi(0)->id, 99);
  EXPECT_TRUE(save->menu->getMi(0)->endOfGroup);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(save->menu->getMi(k)->id, k + 2);
    EXPECT_EQ(save->menu->getMi(k)->caption, os->fileDescription(k + 2));
  }
  EXPECT_EQ(save->menu->getMi(4)->caption, "animated GIF file (*.gif)");
  EXPECT_EQ(save->menu->getMi(4)->id, 161);
  EXPECT_FALSE(save->menu->getMi(4)->enabled);
  TfeatureLayers& layers = *project->features;
  TfeatureLayer& farm = *layers.getitem(layers.add());
  farm.setType(featureWindFarm);
  farm.setG(std::make_unique<TgobArray>());
  farm.g()->addPoint(mapView.centrex, mapView.centrey);
  save->onPopulate(save);
  ASSERT_EQ(save->menu->count(), 5);
  EXPECT_TRUE(save->menu->getMi(4)->enabled);
}

// The zoom typed into the zoom item's value pop-out, as the user reaches it: the pointer rests
// on the item's arrow, moves into the pop-out, clicks its box and types; leaving it with the
// pointer closes it and the zoom takes the value. Enter does not close it.
TEST_F(OrthoPageTest, AZoomTypedIntoTheItemsPopOutTakesEffect) {
  Application.setMainForm(form.get());
  page->reenter(&mapView);
  TorthoControl& oc = *page->ocon;
  Tsidemenuitem& item = *oc.menu->find(3);
  const TPoint away = page->ov->clientToScreen(TPoint{500, 300});
  auto type = [&](const std::string& text, int lastKey) {
    Application.simulateMouse(WM_MOUSEMOVE, away);
    Application.simulateMouse(WM_MOUSEMOVE, item.clientToScreen(TPoint{item.width() - 4, item.height() / 2}));
    Application.processMessages();
    TvaluePopOut* pop = item.valuePopOut.get();
    ASSERT_TRUE(pop && pop->visible()) << "the arrow opens the pop-out";
    const TPoint box = pop->edit->clientToScreen(TPoint{pop->edit->width() / 2, pop->edit->height() / 2});
    Application.simulateMouse(WM_MOUSEMOVE, box);
    Application.simulateMouse(WM_LBUTTONDOWN, box);
    Application.simulateMouse(WM_LBUTTONUP, box);
    Application.processMessages();
    // the window system gives the clicked box the focus; a simulated click does not
    pop->edit->setFocus();
    Application.simulateKey(WM_KEYDOWN, VK_END);
    Application.simulateKey(WM_KEYUP, VK_END);
    for (int k = 0; k < 4; ++k) Application.simulateText("\b");
    Application.simulateText(text);
    if (lastKey) {
      Application.simulateKey(WM_KEYDOWN, lastKey);
      Application.simulateKey(WM_KEYUP, lastKey);
    } else {
      Application.simulateMouse(WM_MOUSEMOVE, away);
    }
    Application.processMessages();
    if (lastKey) {
      EXPECT_TRUE(pop->visible()) << text;
      Application.simulateMouse(WM_MOUSEMOVE, away);
      Application.processMessages();
    }
    EXPECT_FALSE(pop->visible()) << text;
  };
  const struct {
    const char* typed;
    int lastKey;   // 0: the pointer leaves the pop-out
    int percent;   // the item's value afterwards
  } cases[] = {{"150", VK_RETURN, 150}, {"250", 0, 250}, {"40", VK_RETURN, 250}};
  for (const auto& k : cases) {
    type(k.typed, k.lastKey);
    EXPECT_EQ(item.percent(), k.percent) << k.typed;
    EXPECT_NEAR(page->ov->zoom(), 100.0 / k.percent, 1e-9) << k.typed;
  }
  Application.setMainForm(nullptr);
}

TEST_F(OrthoPageTest, InformationBoxAndCoordinateCaption) {
  double fx, fy;
  at(400, 10, fx, fy);
  plant(fx, fy, 150);
  const int open = woods().add("bare", TpolyXyValues{{{fx, fy}, {fx + 50, fy}, {fx + 50, fy + 50}, {fx, fy}}});
  TorthoInfo& info = *page->info;
  // fid starts at 0: compartment 0 shows nothing until another identity was seen
  info.setId(0);
  EXPECT_TRUE(info.lines.empty());
  info.setId(open);
  ASSERT_EQ(info.lines.size(), 2u);
  EXPECT_EQ(info.lines[0], "subcompartment: bare");
  EXPECT_EQ(info.lines[1], "Open ground");
  info.lines.clear();
  info.setId(open);   // the same object: the box is not rebuilt
  EXPECT_TRUE(info.lines.empty());
  info.setId(0);
  ASSERT_GE(info.lines.size(), 2u);
  EXPECT_EQ(info.lines[0], "subcompartment: c0");
  info.setId(3000005);
  ASSERT_EQ(info.lines.size(), 1u);
  EXPECT_EQ(info.lines[0], "3000005");
  EXPECT_EQ(info.fwoodsLayer, 1);
  // a context-woods box is as big as its bitmap, whatever the number's width
  EXPECT_EQ(info.width(), os->gp(120));
  EXPECT_EQ(info.height(), os->gp(60));
  info.setId(-1);
  EXPECT_FALSE(info.visible());

  page->ov->pendingDepth = 120;
  page->ov->pendingId = 4;
  page->ov->pendingx = 299000.4, page->ov->pendingy = 700000.6, page->ov->pendingz = 55.5;
  page->doCoord(page->ov.get());
  EXPECT_TRUE(page->oc->visible());
  EXPECT_EQ(page->oc->fcaption, "x = 299000  y = 700001  z = 56");
  // the whole text fits inside the caption, whose right edge stays 4 design pixels in
  TCanvas& cv = page->oc->bm->cv();
  // in the program's font at its default size
  EXPECT_EQ(cv.font.name, os->fontname());
  TFont programFont;
  setFontSize(programFont, os->fontsize());
  EXPECT_EQ(cv.font.height, programFont.height);
  EXPECT_LE(cv.textExtent(page->oc->fcaption).cx + os->gp(4), page->oc->width());
  // a context-woods box writes its number in that font too, even as the first box shown
  TorthoInfo fresh(page);
  fresh.ov = page->ov.get();
  fresh.setId(2000007);
  ASSERT_EQ(fresh.lines, std::vector<std::string>{"2000007"});
  EXPECT_EQ(fresh.bm->cv().font.name, os->fontname());
  EXPECT_EQ(fresh.bm->cv().font.height, programFont.height);
  EXPECT_EQ(page->oc->bm->width(), page->oc->width());
  EXPECT_EQ(page->oc->left() + page->oc->width(), page->width() - os->gp(4));
  page->ov->pendingDepth = 2147483647.0;
  page->doCoord(page->ov.get());
  EXPECT_FALSE(page->oc->visible());
}

// Inventory woodland stands at its own tree height and, in natural colours, in its own
// colour, whatever object the view drew before it; the information box names the polygon.
TEST_F(OrthoPageTest, InventoryWoodlandTakesItsOwnHeightAndColour) {
  os->commonDataDir = data->path();
  TgobArray g;
  g.addColumn("CATEGORY", "", ftString);
  g.addColumn("IFT_IOA", "", ftString);
  auto square = [&](double cx, double cy, const char* type) {
    Tgob* ob = g.getItem(g.add(obPolygon, TpolyXyValues{{{cx - 100, cy - 100}, {cx + 100, cy - 100},
                                                         {cx + 100, cy + 100}, {cx - 100, cy + 100},
                                                         {cx - 100, cy - 100}}}));
    ob->setdata("CATEGORY", "Woodland");
    ob->setdata("IFT_IOA", type);
  };
  square(obx - 500, oby, "Conifer");
  square(obx + 500, oby, "Young trees");
  ASSERT_TRUE(SaveVectorFile(g, 27700, file("nfi.shp")));
  openForestInventory(file("nfi.shp"), file("none.shp"));
  ASSERT_TRUE(nfi && nfi->valid());
  TfeatureLayers& layers = *project->features;
  layers.getitem(layers.add())->setType(featureInventory);
  page->reenter(&mapView);
  TgobArray& kept = nfi->keptG();
  ASSERT_EQ(kept.getcount(), 2);

  struct Case {
    const char* type;
    double height;
    bool west;
  };
  for (const Case& k : {Case{"Conifer", 12, true}, Case{"Young trees", 4, false}}) {
    int item = -1;
    for (int i = 0; i < kept.getcount(); ++i)
      if ((kept.getItem(i)->x2 < obx) == k.west) item = i;
    ASSERT_GE(item, 0) << k.type;
    const Tgob& ob = *kept.getItem(item);
    for (bool grey : {false, true}) {
      page->ov->fNatural = true;
      page->ov->fgrey = grey;
      page->ov->pendingId = 1000000 + item;
      page->ov->pendingHeight = 99;          // a woodland compartment drawn just before
      page->ov->pendingColour = Tbgr{100, 180, 100};
      page->doId(page->ov.get());
      EXPECT_DOUBLE_EQ(page->ov->pendingHeight, k.height) << k.type;
      Tbgr want = nfi->getColour(ob);
      if (!grey) darken(want, 10);
      const Tbgr got = page->ov->pendingColour;
      EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue)
          << k.type << (grey ? " on grey" : "");
    }
    // the colour the view chose stays without natural colours
    page->ov->fNatural = false;
    page->ov->pendingColour = Tbgr{100, 180, 100};
    page->doId(page->ov.get());
    EXPECT_EQ(page->ov->pendingColour.green, 180);

    TorthoInfo& info = *page->info;
    info.setId(1000000 + item);
    ASSERT_EQ(info.lines.size(), 3u);
    EXPECT_EQ(info.lines[0], "National Forest Inventory");
    EXPECT_EQ(info.lines[1], "compartment: " + ob.getid());
    EXPECT_EQ(info.lines[2], k.type);
    EXPECT_TRUE(info.visible());
  }
  // an identity past the polygons the map holds changes nothing
  page->ov->pendingHeight = 7;
  page->ov->pendingId = 1000000 + kept.getcount();
  page->doId(page->ov.get());
  EXPECT_DOUBLE_EQ(page->ov->pendingHeight, 7);
  nfi.reset();
}
