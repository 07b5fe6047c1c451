// The Panorama tab of the real window: made on its first choice around the Map page's
// renderer, it renders the open project from the current viewpoint; its viewpoint panel
// offers "REFRESH IMAGE" after a change and renders when it is chosen.
#include "app/s3_compartmentPanel.h"
#include "app/s3_mapPage.h"
#include "app/s3_viewPointPanel.h"
#include "app/s3_woodlandPanel.h"
#include "controls/r_edit_list.h"
#include "landscape/s3_landscape2_guide.h"
#include "project/s3_woodland.h"
#include "app_fixture.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_modal.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_wait_win.h"
#include "platform/p_files.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "geometry/r_base_view.h"
#include "storage/r_sqlite.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_imageSave.h"
#include "vector/r_Dra.h"

#include <QImage>
#include <QImageReader>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <thread>

namespace {
class PanoramaTabTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
  }
  // the observer in the sample terrain's river valley, looking up the valley
  static void look(Tgaz2& v, double bearing) {
    v.setobx(299000);
    v.setoby(699713);
    v.setalt(2);
    v.setfov(60);
    v.setbearing(bearing);
    v.settilt(0);
  }
  // how long a render may take on a loaded machine or in a slow (sanitised) build
  static constexpr int renderCap = 180000;
  static bool isSky(const Tbgr& p) { return p.red == 200 && p.green == 210 && p.blue == 255; }
  // a blank project whose one compartment, "ahead", lies in the view at 320 degrees; the
  // Panorama tab chosen
  static Twoodland& oneCompartmentAheadOnThePanorama(TForm1& w) {
    look(*w.project->viewPoints, 320);
    auto& woods = *w.project->woodland.get();
    woods.blankProject(true);
    w.mapPage->setProject(w.project.get());
    woods.add("ahead", {{{298500, 700000}, {298700, 700000}, {298700, 700200}, {298500, 700200}, {298500, 700000}}});
    click(w.find(tabPanorama));
    return woods;
  }
  // the Panorama page's first finished picture, for as long as a loaded machine may take
  void awaitPicture() const {
    const TlandscapePanel& p = *form->landscapePage->landscapePanel;
    waitFor([&] { return p.renders > 0 && !p.drawing && skyAboveGround(); }, renderCap);
  }
  // the renderer's last picture: sky along the top row, ground in the bottom row
  bool skyAboveGround() const {
    Tlandscape& land = *form->mapPage->landscape;
    Tbm24& bm = *land.bm;
    Tdepth8& depth = *form->mapPage->landscapeMap->depth;
    if (bm.width() < 100 || bm.height() < 100) return false;
    for (int c = 0; c < bm.width(); c += 23) {
      Tbgr top, bottom;
      bm.getPixel(c, 0, top);
      bm.getPixel(c, bm.height() - 1, bottom);
      if (!isSky(top) || isSky(bottom)) return false;
      if (!(depth.getitem(c, bm.height() - 1) < Tdepth8::unset)) return false;
    }
    return true;
  }
};
}  // namespace

TEST_F(PanoramaTabTest, ChoosingTheTabRendersTheProjectFromTheViewpoint) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_EQ(w.selected(), w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePage& page = *w.landscapePage;
  EXPECT_EQ(page.landscape, w.mapPage->landscape.get());
  EXPECT_EQ(page.landscapePanel->depth, w.mapPage->landscapeMap->depth.get());
  awaitPicture();
  ASSERT_TRUE(skyAboveGround()) << "no panorama was rendered";
  Tlandscape& land = *w.mapPage->landscape;
  EXPECT_DOUBLE_EQ(land.bearing, 320);
  EXPECT_DOUBLE_EQ(land.fov, 60);
  // the level images the picture was drawn over go to the base-map cache once it is done
  TlandscapeMap2& levels = *w.mapPage->landscapeMap;
  TbaseCache& cache = *levels.baseCache;
  auto stored = [&](int level) { return fileExists(cache.fileOf(cache.projectId(), level)); };
  waitFor([&] { return stored(1) && stored(2) && stored(3); }, 20000);
  ASSERT_TRUE(stored(1) && stored(2) && stored(3));
  cache.flush();
  for (int level = 1; level <= 3; ++level) {
    std::string bytes;
    ASSERT_TRUE(readFileBytes(cache.fileOf(cache.projectId(), level), bytes)) << level;
    Tbm24& image = level == 1 ? *levels.bm1 : level == 2 ? *levels.bm2 : *levels.bm3;
    EXPECT_TRUE(bytes == image.saveToBytes()) << level;
  }
  // the page shows the picture: the panel's top row is sky as well
  Tbgr p;
  page.landscapePanel->frame().getPixel(page.landscapePanel->width() / 2, 0, p);
  EXPECT_TRUE(isSky(p));
  // the viewpoint panel stands in the band below the picture
  ASSERT_NE(w.landscapeViewPoint, nullptr);
  EXPECT_TRUE(w.landscapeViewPoint->visible());
  EXPECT_GE(w.landscapeViewPoint->top(), page.landscapePanel->boundsRect().bottom);

  // back to the Map tab and again: the page is kept, not made anew
  TlandscapePage* first = w.landscapePage.get();
  click(w.find(tabMap));
  EXPECT_TRUE(w.mapPage->visible());
  click(w.find(tabPanorama));
  EXPECT_EQ(w.landscapePage.get(), first);
}

// The Panorama tab's first choice moves the draped base map to the observer while its page is
// made: the regeneration runs under its wait window before the tab is selected and the page
// shown; the later step only re-enters the map and the page.
TEST_F(PanoramaTabTest, TheFirstChoiceCentresTheBaseMapOnTheObserverWhileThePageIsMade) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  Tgaz2& v = *w.project->viewPoints;
  TlandscapeMap2& map = *w.mapPage->landscapeMap;
  bool made = false;
  double cx = 0, cy = 0, x = -1, y = -1;
  auto need = w.onNeedpage;
  w.onNeedpage = [&](TObject* s) {
    need(s);
    if (made || !w.landscapePage) return;
    made = true;
    cx = map.ox;
    cy = map.oy;
    x = v.fobx;
    y = v.foby;
  };
  click(w.find(tabPanorama));
  awaitPicture();
  w.onNeedpage = need;
  ASSERT_TRUE(made);
  EXPECT_EQ(cx, x);
  EXPECT_EQ(cy, y);
  EXPECT_EQ(map.ox, v.fobx);
  EXPECT_EQ(w.selected()->id, tabPanorama);
  EXPECT_TRUE(w.landscapePage->visible());
  // the hourglass shown while the page is made goes with the making
  EXPECT_EQ(w.cursor(), crDefault);
}

// The render options are written on the panel's colour however often the panel was painted
// and at whatever sizes before.
TEST_F(PanoramaTabTest, TheRenderOptionsStandOnThePanelsColour) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  awaitPicture();
  TrenderPanel& panel = *w.landscapePage->renderPanel;
  // the margin left of the list and the boxes, top to bottom
  auto margin = [&] {
    int other = 0;
    const TDIBSection& shown = panel.raster();
    for (int y = 0; y < shown.height(); ++y) other += shown.pixel(os->gp(3), y) != TColor(dlgColour);
    return other;
  };
  // shown as the user first sees it, then painted again at another size and at its own
  panel.repaint();
  EXPECT_EQ(margin(), 0);
  const TRect box = panel.boundsRect();
  panel.setBounds(box.left, box.top, box.width(), box.height() - 20);
  panel.repaint();
  EXPECT_EQ(margin(), 0) << "smaller";
  panel.setBounds(box.left, box.top, box.width(), box.height());
  panel.repaint();
  EXPECT_EQ(margin(), 0) << "back";
  EXPECT_EQ(panel.raster().height(), panel.height());
}

TEST_F(PanoramaTabTest, TheCompartmentPanelTellsWhatLiesUnderThePointer) {
  TForm1& w = openWindow();
  auto& woods = oneCompartmentAheadOnThePanorama(w);
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePage& page = *w.landscapePage;
  TlandscapePanel& lp = *page.landscapePanel;
  ASSERT_NE(w.landscapeCompartments, nullptr);
  TcompartmentPanel& p = *w.landscapeCompartments;
  EXPECT_EQ(p.woodland, &woods);
  EXPECT_EQ(p.selectTool, nullptr);
  awaitPicture();
  ASSERT_TRUE(skyAboveGround());
  // in the band, right of the guide map when there is room, else at the left edge
  const TRect guide = page.viewMap->boundsRect();
  const TRect box = p.boundsRect();
  EXPECT_EQ(box.left, page.width() - guide.right >= os->gp(320) ? guide.right : 0);
  EXPECT_EQ(box.top, guide.top);
  EXPECT_EQ(box.width(), os->gp(320));
  EXPECT_EQ(box.height(), guide.height());
  // after the render it shows; a render hides it
  EXPECT_FALSE(p.hidden);
  EXPECT_TRUE(p.visible());
  w.mapPage->landscape->drawing = true;
  w.mapPage->landscape->onDrawing(nullptr);
  EXPECT_TRUE(p.hidden);
  EXPECT_FALSE(p.visible());
  w.mapPage->landscape->drawing = false;
  w.mapPage->landscape->onDrawing(nullptr);

  // the pointer over the compartment in the view: its identity and distance
  lp.fOnView = lp.fOnMap = true;
  lp.fid = 0;
  lp.distanceStr = "1.2 km";
  lp.onCursor(&lp);
  EXPECT_TRUE(p.visible());
  EXPECT_EQ(p.findex, 0);
  EXPECT_EQ(p.c, woods.getComp(0));
  EXPECT_EQ(p.distanceStr, "1.2 km");
  EXPECT_EQ(p.contentLines(0).at(0).text, "subcompartment: ahead");
  EXPECT_TRUE(page.viewMap->onMap);
  // off the view it goes
  lp.fOnView = false;
  lp.onCursor(&lp);
  EXPECT_FALSE(p.visible());
  EXPECT_FALSE(page.viewMap->onMap);
}

// On a busy machine the page's layout can change while the first render waits for its
// timer: the render then falls inside the page's re-entry pause and draws nothing. The
// re-entry that ends the pause must still get its picture.
TEST_F(PanoramaTabTest, ALayoutChangeWhileTheFirstRenderWaitsStillEndsInAPicture) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePage& page = *w.landscapePage;
  TlandscapePanel& panel = *page.landscapePanel;
  waitFor([&] { return panel.timer != nullptr; }, renderCap);
  ASSERT_NE(panel.timer, nullptr);
  page.setSupress(true);   // what the page's resize handler does
  panel.doTimer();         // the timer's tick falls inside the pause
  awaitPicture();
  EXPECT_TRUE(skyAboveGround()) << "the render that fell inside the pause left the panorama blank";
}

TEST_F(PanoramaTabTest, AChangedViewWaitsForRefreshImageAndThenRenders) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePanel& panel = *w.landscapePage->landscapePanel;
  awaitPicture();
  ASSERT_TRUE(skyAboveGround());
  TviewPointPanel& vp = *w.landscapeViewPoint;
  Tsidemenuitem* refresh = vp.menu->find(7);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->caption(), "REFRESH IMAGE");
  EXPECT_FALSE(refresh->isEnabled());

  // a new bearing from the slider is only offered
  const int before = panel.renders;
  vp.bearSlider->setValue(205);
  vp.doClick(vp.bearSlider.get());
  EXPECT_DOUBLE_EQ(w.project->viewPoints->bearing(), 205);
  EXPECT_DOUBLE_EQ(w.mapPage->landscape->bearing, 205);   // the renderer follows the slider
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(panel.timer, nullptr);   // no render is on its way
  EXPECT_EQ(panel.renders, before);

  // a change of the render options offers it too, and renders nothing either
  refresh->setEnabled(false);
  TcheckBox& grey = *w.landscapePage->renderPanel->greyBox;
  const bool wasGrey = grey.checked();
  click(&grey);
  EXPECT_NE(grey.checked(), wasGrey);
  waitFor([&] { return refresh->isEnabled(); });   // the box tells its change once it is drawn
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(panel.timer, nullptr);
  EXPECT_EQ(panel.renders, before);

  // choosing it renders the view the viewpoint now holds
  click(refresh);
  EXPECT_FALSE(refresh->isEnabled());
  waitFor([&] { return panel.renders > before && !panel.drawing; }, renderCap);
  EXPECT_GT(panel.renders, before);
  EXPECT_DOUBLE_EQ(w.mapPage->landscape->bearing, 205);
  EXPECT_TRUE(skyAboveGround());
  // the panel holds the tab's guide map, whose wedge now points along the new bearing
  EXPECT_EQ(vp.viewMap, w.landscapePage->viewMap.get());
  EXPECT_DOUBLE_EQ(w.landscapePage->viewMap->bearing, 205);
  // the page's bearing scale is drawn for the new bearing: what it shows equals a fresh paint
  TlandscapePage& pg = *w.landscapePage;
  Application.processMessages();
  auto scaleRow = [&] {
    std::vector<uint32_t> row;
    const int y = pg.height() - os->gp(pg.ydivide) + 2;
    for (int x = 0; x < pg.width(); ++x) row.push_back(pg.raster().pixel(x, y));
    return row;
  };
  const std::vector<uint32_t> shown = scaleRow();
  pg.repaint();
  EXPECT_EQ(shown, scaleRow()) << "the bearing scale still shows the old bearing";

  // the panel's aspect event lays the page out again at the render options' aspect ratio
  ASSERT_TRUE(vp.onAspect);
  pg.renderPanel->aspectSlider->setValue(4);
  vp.onAspect(&vp);
  EXPECT_NEAR(double(panel.width()) / panel.height(), 4, 0.05);
  waitFor([&] { return !panel.drawing; }, renderCap);

  // every re-entry of the page re-enters the viewpoint panel, which then shows the store
  w.project->viewPoints->setfov(50);
  w.landscapePage->reenter();
  EXPECT_DOUBLE_EQ(vp.fovSlider->value(), 50);
  waitFor([&] { return !panel.drawing; }, renderCap);
}

TEST_F(PanoramaTabTest, ThePanoramaViewpointPanelSetsTheRangeAndSavesThePicture) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePanel& panel = *w.landscapePage->landscapePanel;
  awaitPicture();
  ASSERT_TRUE(skyAboveGround());
  TviewPointPanel& vp = *w.landscapeViewPoint;
  std::vector<intptr_t> ids;
  for (int i = 0; i < vp.menu->count(); ++i) ids.push_back(vp.menu->getitem(i)->id);
  EXPECT_EQ(ids, (std::vector<intptr_t>{7, 6, 5, 2, 3, 4, 10, 11}));
  EXPECT_EQ(vp.menu->find(6)->caption(), "range for views");
  EXPECT_EQ(vp.menu->find(6)->leftText, "10 km range");

  // a new range is only offered for rendering, with the lime frame round "REFRESH IMAGE"
  Tsidemenuitem& refresh = *vp.menu->find(7);
  answerModal([](TForm* f) {
    if (auto* e = dynamic_cast<TvalueEdit2*>(f)) e->edit->settext("3260");
  }, TModalResult::mrOk);
  vp.menu->forceclick(6);
  EXPECT_EQ(w.project->baseMap.get()->range, 3260);
  EXPECT_EQ(vp.menu->find(6)->leftText, "3.3 km range");
  EXPECT_TRUE(refresh.isEnabled());
  refresh.repaint();
  Application.processMessages();
  EXPECT_EQ(refresh.raster().pixel(1, 1), clLime);
  EXPECT_EQ(refresh.raster().pixel(refresh.width() / 2, 1), clLime);
  EXPECT_NE(refresh.raster().pixel(refresh.width() / 2, 5), clLime);

  Tsidemenuitem& save = *vp.menu->find(5);
  std::vector<std::string> captions;
  for (int i = 0; i < save.menu->count(); ++i) captions.push_back(save.menu->getMi(i)->caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"copy to clipboard", os->fileDescription(5), os->fileDescription(4),
                                                 os->fileDescription(3), "Animated GIF file (*.gif)"}));
  // no wind farm drawn at the map's scale: no rotors to animate, the stills stay offered
  EXPECT_FALSE(save.menu->getMi(4)->enabled);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(save.menu->getMi(i)->enabled) << i;

  // at the picture's own width it is written as it is; narrower, it is scaled down; wider,
  // the landscape is drawn again at that size
  Tbm24& picture = *w.mapPage->landscape->bm;
  struct Case {
    int type, width;
    const char* name;
  } cases[] = {{4, picture.width(), "same.tif"}, {5, 200, "small.jpg"}, {3, picture.width() + 300, "wide.bmp"}};
  const int screenWidth = picture.width();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string f = data->file(c.name);
    choices.push_back(f);
    answerModal([&](TForm* form) {
      auto* dlg = dynamic_cast<TQVdlg*>(form);
      auto* page = dlg ? dynamic_cast<TimagePage24*>(dlg->fwin) : nullptr;
      if (!page) return;
      page->widthField().settext(std::to_string(c.width));
      page->doClick();
    }, TModalResult::mrOk);
    TmenuItem3* entry = nullptr;
    for (int i = 0; i < save.menu->count(); ++i)
      if (save.menu->getMi(i)->id == c.type) entry = save.menu->getMi(i);
    ASSERT_NE(entry, nullptr);
    vp.menu->doClick(entry);
    waitFor([&] { return fileExists(f); }, 10000);
    Tbm24 written;
    ASSERT_TRUE(BMload(written, f));
    EXPECT_EQ(written.width(), c.width);
    EXPECT_EQ(written.height(), static_cast<int>(std::lround(static_cast<double>(picture.height()) * c.width / picture.width())));
    if (c.width > picture.width()) {
      Tbgr top, bottom;
      written.getPixel(c.width / 2, 0, top);
      written.getPixel(c.width / 2, written.height() - 1, bottom);
      EXPECT_TRUE(isSky(top));
      EXPECT_FALSE(isSky(bottom));
    }
    if (c.width == picture.width()) {
      Tbgr a, b;
      for (int x = 0; x < picture.width(); x += 37) {
        picture.getPixel(x, picture.height() / 2, a);
        written.getPixel(x, picture.height() / 2, b);
        EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue)
            << x << ": " << int(a.red) << "," << int(a.green) << "," << int(a.blue) << " / " << int(b.red) << ","
            << int(b.green) << "," << int(b.blue);
      }
    }
  }
  EXPECT_EQ(picture.width(), screenWidth);   // the screen's picture keeps its size
  EXPECT_FALSE(boxSaid("not written"));
  // a file that cannot be written is said so: the name chosen is taken by a folder
  const std::string taken = data->file("taken.tif");
  forceDirectories(taken);
  choices.push_back(taken);
  answerModal([&](TForm* form) {
    auto* dlg = dynamic_cast<TQVdlg*>(form);
    if (auto* page = dlg ? dynamic_cast<TimagePage24*>(dlg->fwin) : nullptr) page->doClick();
  }, TModalResult::mrOk);
  vp.menu->doClick(save.menu->getMi(2));
  waitFor([&] { return boxSaid("not written"); }, 10000);
  EXPECT_TRUE(boxSaid("not written"));
  boxes.clear();

  // a turbine 600 m up the view, facing the observer: the animation is offered and, once the
  // view is rendered with it, writes 40 frames of turning rotors that loop without end
  TfeatureLayers& layers = *w.project->features;
  TfeatureLayer* farm = layers.getitem(layers.add());
  farm->setType(featureWindFarm);
  farm->setOptions("height=150.0,apron=20.0,direction=320.0");
  farm->dropIn = 0;
  farm->dropOut = 1e9;
  farm->setG(std::make_unique<TgobArray>());
  const double b = 320 * M_PI / 180;
  farm->g()->addPoint(299000 + 600 * std::sin(b), 699713 + 600 * std::cos(b));
  vp.reenter();
  TmenuItem3* gifEntry = save.menu->getMi(4);
  EXPECT_TRUE(gifEntry->enabled);
  const int before = panel.renders;
  vp.requestRendering();
  click(&refresh);
  waitFor([&] { return panel.renders > before && !panel.drawing; }, renderCap);
  ASSERT_NE(w.mapPage->landscape->windRender, nullptr) << "the render has no wind farm";

  const std::string gif = data->file("turning.gif");
  choices.push_back(gif);
  std::string offered;
  answerModal([&](TForm* form) {
    auto* dlg = dynamic_cast<TQVdlg*>(form);
    auto* page = dlg ? dynamic_cast<TimagePage24*>(dlg->fwin) : nullptr;
    if (!page) return;
    offered = page->widthField().gettext();
    page->widthField().settext("300");
    page->doClick();
  }, TModalResult::mrOk);
  vp.menu->doClick(gifEntry);
  waitFor([&] { return fileExists(gif); }, 60000);
  EXPECT_EQ(offered, "800");   // an animation is at most 800 pixels wide
  EXPECT_FALSE(boxSaid("not written"));
  QImageReader reader(QString::fromStdString(gif));
  ASSERT_EQ(reader.imageCount(), 40);
  EXPECT_EQ(reader.loopCount(), -1) << "loops endlessly";
  std::vector<QImage> frames;
  for (int k = 0; k < 40; ++k) {
    EXPECT_EQ(reader.nextImageDelay(), 100);
    frames.push_back(reader.read().convertToFormat(QImage::Format_RGB888));
    ASSERT_EQ(frames.back().width(), 300);
  }
  int turning = 0;
  for (int k = 1; k < 40; ++k) turning += frames[k] != frames[0];
  EXPECT_GT(turning, 30) << "the rotors stand still";
}

// One viewpoint: however it is set (a right click on the map before the Viewpoint panel was
// ever opened, an easting typed, a slider of either viewpoint panel), the arc on the map, the
// renderer, both viewpoint panels and the stored row read back through a connection of their
// own show the same bearing.
TEST_F(PanoramaTabTest, OneViewpointIsShownAlikeHoweverItIsSet) {
  TForm1& w = openWindow();
  Tgaz2& v = *w.project->viewPoints;
  look(v, 2);
  TmapPage& mp = *w.mapPage;
  mp.vw->centrex = 299000;
  mp.vw->centrey = 700500;
  mp.vw->setscale(25000);
  mp.doRefresh(nullptr);
  auto storedBearing = [&] {
    TliteDB fresh;
    fresh.setfile(w.project->tempFile);
    return std::stod(fresh.getstr("SELECT `bearing` FROM `viewpoints` WHERE `name` = 'current location'"));
  };
  // every place the map tab shows the bearing, named for the message of a difference
  auto expectEverywhere = [&](double bearing, const char* how) {
    SCOPED_TRACE(how);
    EXPECT_NEAR(v.bearing(), bearing, 0.05) << "the viewpoint";
    EXPECT_NEAR(storedBearing(), bearing, 0.05) << "the stored row";
    EXPECT_NEAR(mp.s3e->arcTool->bearing, bearing, 0.05) << "the arc";
    EXPECT_NEAR(mp.landscape->bearing, bearing, 0.05) << "the renderer";
    if (mp.viewPointPanel) {
      EXPECT_NEAR(mp.viewPointPanel->bearSlider->value(), bearing, 0.5) << "the Viewpoint panel";
    }
  };
  // the same, as the condition a wait ends on: some of the places follow after a short delay
  auto everywhere = [&](double bearing) {
    auto near = [&](double b, double within) { return std::abs(b - bearing) <= within; };
    return near(v.bearing(), 0.05) && near(storedBearing(), 0.05) && near(mp.s3e->arcTool->bearing, 0.05) &&
           near(mp.landscape->bearing, 0.05) && (!mp.viewPointPanel || near(mp.viewPointPanel->bearSlider->value(), 0.5));
  };

  // a right click below and a little east of the map's centre: the observer looks at the
  // centre, a little west of north
  Tview& view = *mp.vw;
  const TPoint at{mp.vp2->width() / 2 + 30, mp.vp2->height() / 2 + 130};
  double wx = 0, wy = 0;
  view.worldXY(wx, wy, at.x, at.y);
  const double toCentre = TarcFov::direction(view.centrex - wx, view.centrey - wy);
  ASSERT_GT(toCentre, 300);
  Application.simulateMouse(WM_MOUSEMOVE, mp.vp2->clientToScreen(at));
  Application.simulateMouse(WM_RBUTTONDOWN, mp.vp2->clientToScreen(at));
  Application.simulateMouse(WM_RBUTTONUP, mp.vp2->clientToScreen(at));
  // the arc's hit is handled after a short delay
  waitFor([&] { return std::abs(v.obx() - wx) <= 1 && std::abs(v.oby() - wy) <= 1 && everywhere(toCentre); }, 10000);
  EXPECT_NEAR(v.obx(), wx, 1);
  EXPECT_NEAR(v.oby(), wy, 1);
  expectEverywhere(toCentre, "a right click");
  // the Viewpoint panel, opened only now, shows that view
  mp.side->open(3);
  ASSERT_NE(mp.viewPointPanel, nullptr);
  TviewPointPanel& vp = *mp.viewPointPanel;
  expectEverywhere(toCentre, "the Viewpoint panel opened after the right click");
  Application.processMessages();
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(form.get()).saveImage("gallery/viewpoint_after_right_click.png"));

  // an easting typed into the Viewpoint panel moves the observer and keeps the bearing
  vp.coordPanel->xedit->settext("299100");
  vp.coordPanel->doClick(vp.coordPanel->xedit.get());
  waitFor([&] { return v.obx() == 299100 && mp.s3e->arcTool->obx == 299100; });
  EXPECT_DOUBLE_EQ(v.obx(), 299100);
  expectEverywhere(toCentre, "an easting typed");

  // the panel's bearing slider
  vp.bearSlider->setValue(120);
  vp.doClick(vp.bearSlider.get());
  waitFor([&] { return everywhere(120); }, 10000);
  expectEverywhere(120, "the Map tab's slider");

  // the Panorama tab shows it too, and its own slider with "REFRESH IMAGE" sets it for the map
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  awaitPicture();
  TviewPointPanel& pvp = *w.landscapeViewPoint;
  EXPECT_NEAR(pvp.bearSlider->value(), 120, 0.5);
  EXPECT_NEAR(w.landscapePage->viewMap->bearing, 120, 0.05);
  EXPECT_NEAR(w.mapPage->landscape->bearing, 120, 0.05);
  pvp.bearSlider->setValue(200);
  pvp.doClick(pvp.bearSlider.get());
  click(pvp.menu->find(7));
  TlandscapePanel& panel = *w.landscapePage->landscapePanel;
  const int renders = panel.renders;
  waitFor([&] { return panel.renders > renders && !panel.drawing; }, renderCap);
  EXPECT_TRUE(Application.grab(form.get()).saveImage("gallery/panorama_after_its_slider.png"));
  click(w.find(tabMap));
  waitFor([&] { return everywhere(200); }, 10000);
  expectEverywhere(200, "the Panorama tab's slider");
}

// At 1500 x 950 the band has no room right of the guide map, so the compartment panel lies
// over the render options. A finished render shows it there (the render's end asks for the
// panel as the pointer's move over the view does); the pointer passing over the panel puts it
// away and the render options are on top again.
TEST_F(PanoramaTabTest, AfterARefreshThePointerOnTheCompartmentPanelUncoversTheRenderOptions) {
  TForm1& w = openWindow();
  w.setBounds(0, 0, 1500, 950);
  Application.processMessages();
  oneCompartmentAheadOnThePanorama(w);
  ASSERT_NE(w.landscapePage, nullptr);
  TlandscapePage& page = *w.landscapePage;
  TlandscapePanel& lp = *page.landscapePanel;
  TrenderPanel& options = *page.renderPanel;
  TcompartmentPanel& p = *w.landscapeCompartments;
  awaitPicture();
  ASSERT_TRUE(skyAboveGround());
  ASSERT_LT(page.width() - page.viewMap->boundsRect().right, os->gp(320));
  EXPECT_EQ(p.boundsRect(), options.boundsRect());
  // the control on top at a point of the render options' list, as the pointer would meet it
  const TPoint inOptions = options.clientToScreen(TPoint{options.width() / 2, options.height() / 3});
  auto onTop = [&]() -> TWinControl* {
    TWinControl* c = Application.controlAtPos(inOptions);
    while (c && c != &p && c != &options) c = c->parent();
    return c;
  };

  // the pointer rests on the tab strip while the image is refreshed
  TviewPointPanel& vp = *w.landscapeViewPoint;
  Tsidemenuitem& refresh = *vp.menu->find(7);
  vp.bearSlider->setValue(300);
  vp.doClick(vp.bearSlider.get());
  ASSERT_TRUE(refresh.isEnabled());
  const int before = lp.renders;
  click(&refresh);
  Application.simulateMouse(WM_MOUSEMOVE, w.find(tabMap)->clientToScreen(TPoint{5, 5}));
  waitFor([&] { return lp.renders > before && !lp.drawing; }, renderCap);
  ASSERT_GT(lp.renders, before);
  Application.processMessages();
  EXPECT_TRUE(p.visible());
  EXPECT_EQ(onTop(), &p);
  std::filesystem::create_directories("gallery");
  EXPECT_TRUE(Application.grab(&page).saveImage("gallery/panorama_after_refresh.png"));

  // the pointer passes over it: the render options are what it meets
  Application.simulateMouse(WM_MOUSEMOVE, inOptions);
  Application.processMessages();
  EXPECT_FALSE(p.visible());
  EXPECT_EQ(onTop(), &options);
  EXPECT_TRUE(Application.grab(&page).saveImage("gallery/panorama_after_refresh_pointer.png"));
}

// A year chosen in the Panorama's year list is the woodland's current year on the Map tab too.
TEST_F(PanoramaTabTest, AYearChosenOnThePanoramaIsTheMapsCurrentYear) {
  TForm1& w = openWindow();
  look(*w.project->viewPoints, 320);
  auto& woods = *w.project->woodland.get();
  woods.blankProject(false);
  w.mapPage->setProject(w.project.get());
  w.mapPage->side->open(2);
  ASSERT_NE(w.mapPage->woodlandPanel, nullptr);
  TwoodlandPanel& panel = *w.mapPage->woodlandPanel;
  const int year = woods.fyear == 2035 ? 2036 : 2035;
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  TcomboBox& years = *w.landscapePage->renderPanel->yearBox;
  ASSERT_TRUE(years.visible());
  years.setselid(year);
  years.onClick(&years);
  ASSERT_EQ(woods.fyear, year);
  click(w.find(tabMap));
  waitFor([&] { return mapTabReady(); }, 10000);
  settleDelayed();
  EXPECT_EQ(panel.menu->find(TwoodlandPanel::itemYear)->leftText, std::to_string(year));
}

// A project whose every opening fails (its database cannot be made at all) still stands over an
// empty database with its viewpoints: the window opens on it, the Panorama page is made around
// the observer, and the viewpoint panel moves the stored view.
TEST_F(PanoramaTabTest, AProjectThatCannotOpenStillHasItsViewpoints) {
  forceTempFile = data->path() + "no such folder/work.silvantadb";
  TForm1& w = openWindow();
  forceTempFile.clear();
  ASSERT_TRUE(w.project->failed());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "last project failed to load"), boxes.end());
  ASSERT_NE(w.project->viewPoints, nullptr);
  Tgaz2& v = *w.project->viewPoints;
  look(v, 320);
  click(w.find(tabPanorama));
  ASSERT_NE(w.landscapePage, nullptr);
  EXPECT_EQ(w.mapPage->landscapeMap->ox, v.fobx);
  EXPECT_EQ(w.mapPage->landscapeMap->oy, v.foby);
  TviewPointPanel& vp = *w.landscapeViewPoint;
  vp.bearSlider->setValue(205);
  vp.doClick(vp.bearSlider.get());
  EXPECT_DOUBLE_EQ(v.bearing(), 205);
  EXPECT_DOUBLE_EQ(w.mapPage->landscape->bearing, 205);
  // the map page's arc follows the viewpoint
  click(w.find(tabMap));
  w.mapPage->doRefresh(nullptr);
  EXPECT_DOUBLE_EQ(w.mapPage->s3e->arcTool->bearing, 205);
  EXPECT_EQ(w.mapPage->s3e->arcTool->obx, v.fobx);
}
