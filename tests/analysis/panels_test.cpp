// The side panels: what each control writes into the engine, and the catchment exports.
#include "analysis/s3_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis/s3_analysis_panels.h"
#include "analysis_fixture.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "raster/r_base_bitmap.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "services/r_base.h"
#include "services/r_date.h"
#include "topology/r_Geom_step.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include "controls/r_edit_menu.h"
#include "platform/p_files.h"
#include "platform/p_window.h"
#include "services/r_File.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double X0 = 400000, Y0 = 300000;

class AnalysisPanels : public AnalysisTest {
protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    onMessageBox = [this](Tyo*, const std::string& text) {
      messages.push_back(text);
      return 1;
    };
    // a slope falling to the south
    makeTerrain(81, 81, X0 - 100, Y0 - 100, 10, [](double, double y) { return 100 + 0.1 * (y - Y0); });
    analyse(X0 + 300, Y0 + 300, 60, 60, 10);
    map = std::make_unique<CountingMap>(*this);
  }
  void TearDown() override {
    onMessageBox = nullptr;
    map.reset();
    AnalysisTest::TearDown();
  }
  // the analysis map over the engine, counting what the panels ask of it
  struct CountingMap : TanalysisMap2 {
    explicit CountingMap(AnalysisPanels& t) : TanalysisMap2(nullptr, t.anl.get()), t(t) {}
    using TanalysisMap2::updateMap;
    void updateMap(const std::set<int>& flags) override {
      ++t.updates;
      EXPECT_EQ(flags, std::set<int>{1});
      if (t.onUpdate) t.onUpdate();
    }
    void updateLive() override { ++t.lives; }
    void clearCatchment() override {
      ++t.clears;
      TanalysisMap2::clearCatchment();
    }
    AnalysisPanels& t;
  };
  std::unique_ptr<CountingMap> map;
  // what the map does on an update besides counting it
  std::function<void()> onUpdate;
  std::vector<std::string> messages;
  int updates = 0, lives = 0, clears = 0;
};

}  // namespace

TEST_F(AnalysisPanels, CatchmentExportsWriteWhatIsSelectedAndFailWithoutIt) {
  TcatchPanel p(nullptr, map.get());
  std::string poly = file("c.shp"), lines = file("l.dra"), mono = file("m.bmp");
  // nothing selected: "failed" and no file
  EXPECT_FALSE(p.saveAsPolygons(poly));
  EXPECT_FALSE(p.saveAsFlowLines(lines));
  EXPECT_FALSE(p.saveAsMono(mono));
  EXPECT_EQ(messages, (std::vector<std::string>{"failed", "failed", "failed"}));
  EXPECT_FALSE(Tos::FileExists(poly) || Tos::FileExists(lines) || Tos::FileExists(mono));

  anl->catchMode = 1;
  setRandSeed(11);
  anl->DrawCatchment(*anl->view);
  ASSERT_TRUE(anl->hitCatchment(X0 + 300, Y0 + 200, 100));
  messages.clear();
  int white = 0;
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 60; ++c) white += anl->catchBm->isWhite(c, r);
  ASSERT_TRUE(p.saveAsPolygons(poly));
  ASSERT_TRUE(p.saveAsFlowLines(lines));
  ASSERT_TRUE(p.saveAsMono(mono));
  EXPECT_TRUE(messages.empty());
  std::unique_ptr<TgobArray> g;
  ASSERT_TRUE(GetVectorFile(g, poly));
  ASSERT_GE(g->getcount(), 1);
  EXPECT_EQ(g->getItem(0)->obType(), obPolygon);
  // the drained area lies upslope (north) of the clicked point, and covers the mask
  EXPECT_GT(g->getItem(0)->y2, Y0 + 250);
  double area = 0;
  for (int i = 0; i < g->getcount(); ++i) area += std::fabs(g->getItem(i)->getarea());
  EXPECT_NEAR(area, white * 100.0, white * 100.0 * 0.3);
  ASSERT_TRUE(GetVectorFile(g, lines));
  EXPECT_EQ(g->getcount(), static_cast<int>(anl->catchXY.size()));
  EXPECT_TRUE(Tos::FileExists(file("m.bpw")));
}

// A file that cannot be written is "failed", not done; a flow line of one point makes no object
TEST_F(AnalysisPanels, CatchmentExportsThatCannotBeWrittenFailAndOnePointLinesAreLeftOut) {
  TcatchPanel p(nullptr, map.get());
  anl->catchMode = 1;
  setRandSeed(11);
  anl->DrawCatchment(*anl->view);
  ASSERT_TRUE(anl->hitCatchment(X0 + 300, Y0 + 200, 100));
  const auto lines = static_cast<int>(
      std::count_if(anl->catchXY.begin(), anl->catchXY.end(), [](const Txyvalues& l) { return l.size() > 1; }));
  ASSERT_GT(lines, 0);
  anl->catchXY.push_back(Txyvalues{xyrec{X0 + 300, Y0 + 200}});
  messages.clear();
  EXPECT_FALSE(p.saveAsFlowLines(file("no-folder/l.dra")));
  EXPECT_FALSE(p.saveAsPolygons(file("no-folder/c.shp")));
  EXPECT_EQ(messages, (std::vector<std::string>{"failed", "failed"}));
  messages.clear();
  ASSERT_TRUE(p.saveAsFlowLines(file("l.shp")));
  EXPECT_TRUE(messages.empty());
  std::unique_ptr<TgobArray> g;
  ASSERT_TRUE(GetVectorFile(g, file("l.shp")));
  EXPECT_EQ(g->getcount(), lines);
  for (int i = 0; i < g->getcount(); ++i) EXPECT_GE(g->getItem(i)->xy.at(0).size(), 2u);
}

TEST_F(AnalysisPanels, FineResolutionDropsTheCatchmentAndForceOpacityUpdatesAtOnce) {
  TcatchPanel c(nullptr, map.get());
  anl->catchMode = 1;
  anl->DrawCatchment(*anl->view);
  ASSERT_FALSE(anl->catchLines.empty());
  c.fineBox->setchecked(false);
  c.doClick(c.fineBox.get());
  EXPECT_EQ(anl->catchPx, 12);
  EXPECT_TRUE(anl->catchLines.empty());
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(anl->changed);

  TforcePanel f(nullptr, map.get());
  anl->changed = false;
  f.showBox->setchecked(true);
  f.doClick(f.showBox.get());
  EXPECT_EQ(anl->forceMode, 1u);
  EXPECT_TRUE(anl->changed);
  EXPECT_EQ(updates, 0);
  f.opacitySlider->setPos(30);
  f.doClick(f.opacitySlider.get());
  EXPECT_EQ(anl->forceOpacity, 30);
  EXPECT_EQ(updates, 1);
}

TEST_F(AnalysisPanels, SunByDateHoldsTheAnglesToTheSliders) {
  anl->view->long_ = -3;
  anl->view->lat = 55;
  TsunPanel p(nullptr, map.get());
  // the date button goes with "Show sun light", drawn and pointed at as enabled or not
  EXPECT_FALSE(p.timeBut->isEnabled());
  EXPECT_EQ(p.timeBut->cursor(), crNo);
  p.withBox->setchecked(true);
  p.doClick(p.withBox.get());
  EXPECT_TRUE(p.timeBut->isEnabled());
  EXPECT_EQ(p.timeBut->cursor(), crHandPoint);
  double noon = 0, midnight = 0;
  ASSERT_TRUE(TryEncodeDate(2025, 6, 21, noon));
  midnight = noon;
  noon += 0.5;
  p.setAnglesByDate(noon);
  // about 58.4 degrees high, due south at 12:12 local apparent time
  EXPECT_NEAR(anl->sunElevation, 58, 1.01);
  EXPECT_NEAR(anl->sunBearing, 176, 3);
  EXPECT_TRUE(anl->changed);
  // below the horizon at midnight: elevation 0, the bearing held at the slider's end
  p.setAnglesByDate(midnight);
  EXPECT_EQ(anl->sunElevation, 0);
  EXPECT_TRUE(anl->sunBearing == 45 || anl->sunBearing == 315) << anl->sunBearing;
  EXPECT_EQ(anl->sunMode, 1u);
  // the hard-shadow opacity redraws the live layer only
  p.hardSlider->setPos(70);
  p.doClick(p.hardSlider.get());
  EXPECT_EQ(anl->hardPercent, 70);
  EXPECT_EQ(lives, 1);
}

TEST_F(AnalysisPanels, SunByDateTakesTheHourAndMinutePicked) {
  anl->view->long_ = -3;
  anl->view->lat = 55;
  if (!dateman) dateman = std::make_unique<TdateMan>();
  TsunPanel p(nullptr, map.get());
  p.withBox->setchecked(true);
  p.doClick(p.withBox.get());
  // the pop-up, once it shows, is given 18:00 GMT at midsummer and closed with OK
  bool withTime = false;
  std::function<void(int)> answer = [&](int tries) {
    os->delay(20, [&, tries](TObject*) {
      auto* pick = dynamic_cast<Tpickdate2*>(Application.modalForm());
      if (!pick) {
        if (tries > 0) answer(tries - 1);
        return;
      }
      withTime = pick->withTime && pick->hrBox && pick->minBox;
      pick->setDate(dateman->EncodeDateTime(2025, 6, 21, 18, 0, 0));
      pick->modalResult = TModalResult::mrOk;
    });
  };
  answer(250);
  p.doClick(p.timeBut.get());
  EXPECT_TRUE(withTime);
  // low in the west-north-west (at noon it stands 58 degrees high in the south)
  EXPECT_NEAR(anl->sunElevation, 21, 1.01);
  EXPECT_NEAR(anl->sunBearing, 281, 2.01);
}

TEST_F(AnalysisPanels, AltitudeModesAndEditNumbers) {
  TaltitudePanel p(nullptr, map.get());
  p.colourBox->setchecked(true);
  p.rangebox->setchecked(true);
  p.aboveBox->setchecked(false);
  p.contourBox->setchecked(false);
  p.contourEdit->settext("5");
  p.aboveEdit->settext("100");
  p.doClick(p.colourBox.get());
  EXPECT_EQ(anl->altMode, 2u);
  // each edit box and slider goes with its own box
  EXPECT_TRUE(p.altSlider->enabled());
  EXPECT_FALSE(p.aboveEdit->enabled());
  EXPECT_FALSE(p.aboveSlider->enabled());
  EXPECT_FALSE(p.contourEdit->enabled());
  EXPECT_FALSE(p.contourSlider->enabled());
  p.contourBox->setchecked(true);
  p.aboveBox->setchecked(true);
  p.doClick(p.contourBox.get());
  EXPECT_EQ(anl->altMode, 26u);
  EXPECT_TRUE(p.aboveEdit->enabled());
  EXPECT_TRUE(p.contourEdit->enabled());
  EXPECT_TRUE(p.contourSlider->enabled());
  int before = updates;
  // an empty spacing ends the change: nothing after it is read, no update
  p.contourEdit->settext("");
  p.aboveEdit->settext("250");
  p.doClick(p.contourEdit.get());
  EXPECT_EQ(anl->zStep, 5);
  EXPECT_EQ(anl->overAlt, 100);
  EXPECT_EQ(updates, before);
  // a comma reads as the decimal point
  p.contourEdit->settext("1,5");
  p.doClick(p.contourEdit.get());
  EXPECT_EQ(anl->zStep, 1.5);
  EXPECT_EQ(anl->overAlt, 250);
  // a negative spacing is taken, and the engine draws no contours for it
  p.contourEdit->settext("-3");
  p.doClick(p.contourEdit.get());
  EXPECT_EQ(anl->zStep, -3);
  anl->DrawBaseMap();
  // reading back shows the engine's values
  anl->altMode = 1 + 8;
  p.reenter();
  EXPECT_TRUE(p.colourBox->checked());
  EXPECT_FALSE(p.rangebox->checked());
  EXPECT_TRUE(p.contourBox->checked());
  EXPECT_FALSE(p.aboveBox->checked());
}

// A number typed into an altitude box reaches the engine once the typing has paused for half
// a second, not at each key.
TEST_F(AnalysisPanels, AltitudeBoxesTakeATypedNumberAfterAPause) {
  TForm host;
  host.setBounds(100, 100, 320, 280);
  host.show();
  Application.setMainForm(&host);
  TaltitudePanel p(&host, map.get());
  p.setBounds(0, 0, 300, 260);
  p.show();
  p.contourBox->setchecked(true);
  p.aboveEdit->settext("100");
  p.contourEdit->settext("");
  p.doClick(p.contourBox.get());
  Application.processMessages();
  const int before = updates;
  p.contourEdit->setFocus();
  Application.simulateText("8");
  const uint32_t typed = getTickCount();
  while (getTickCount() - typed < 150) Application.processMessages();
  EXPECT_EQ(p.contourEdit->gettext(), "8");
  EXPECT_EQ(anl->zStep, 5);
  EXPECT_EQ(updates, before);
  while (anl->zStep != 8 && getTickCount() - typed < 3000) Application.processMessages();
  EXPECT_EQ(anl->zStep, 8);
  EXPECT_GE(getTickCount() - typed, 450u);
  EXPECT_EQ(updates, before + 1);
  Application.setMainForm(nullptr);
}

TEST_F(AnalysisPanels, LinesOfSightEditsAndEnabling) {
  TviewshedPanel p(nullptr, map.get());
  p.showBox->setchecked(true);
  p.doClick(p.showBox.get());
  EXPECT_EQ(anl->shedMode, 1u);
  // no turbines: the wind farm box stays disabled and the source point boxes enabled
  EXPECT_FALSE(p.windBox->fenabled);
  EXPECT_TRUE(p.xedit->enabled());
  double h = anl->obH;
  for (const char* bad : {"", "abc"}) {
    p.hEdit->settext(bad);
    p.doClick(p.hEdit.get());
    EXPECT_EQ(anl->obH, h) << bad;
  }
  p.hEdit->settext("1,5");
  p.doClick(p.hEdit.get());
  EXPECT_EQ(anl->obH, 1.5);
  // the hidden "Update map" button, made disabled, is enabled by a change, which waits for the
  // pointer
  EXPECT_TRUE(p.updateBut->ffenabled);
  EXPECT_FALSE(p.updateBut->visible());
  EXPECT_TRUE(anl->changed);
  EXPECT_EQ(updates, 0);
  // a typed source point off the analysed terrain is refused with a word in the panel
  ASSERT_GT(anl->cols(), 0);
  const Tview& g = *anl->view;
  const double midx = (g.leftx() + g.rightx()) / 2, midy = (g.bottomy() + g.topy()) / 2;
  anl->shedx = midx;
  anl->shedy = midy;
  const struct {
    bool east;
    double typed;
    bool taken;
  } points[] = {{true, g.rightx() + 10, false}, {false, g.bottomy() - 10, false}, {true, g.leftx() + 10, true},
                {false, g.topy() - 10, true},   {true, 5, false}};
  for (const auto& k : points) {
    Tedit& e = k.east ? *p.xedit : *p.yedit;
    double& kept = k.east ? anl->shedx : anl->shedy;
    const double before = kept;
    anl->changed = false;
    e.settext(Tos::DoubleToStrUK(0, k.typed));
    p.doClick(&e);
    if (k.taken) EXPECT_NEAR(kept, k.typed, 0.5) << k.typed;
    else EXPECT_EQ(kept, before) << k.typed;
    EXPECT_EQ(anl->changed, k.taken) << k.typed;
    EXPECT_EQ(p.pointMessage.empty(), k.taken) << k.typed;
    EXPECT_EQ(e.valid(), k.taken) << k.typed;
  }
  p.reenter();
  EXPECT_TRUE(p.pointMessage.empty());
  // unchecking updates the map at once through the hidden button, which that disables
  p.showBox->setchecked(false);
  p.doClick(p.showBox.get());
  EXPECT_EQ(anl->shedMode, 0u);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(p.updateBut->ffenabled);
  EXPECT_FALSE(p.saveBut->enabled());

  // the mask: "failed" and no file before a pass, the image and its world file after one
  p.showBox->setchecked(true);
  p.doClick(p.showBox.get());
  EXPECT_TRUE(p.saveBut->enabled());
  messages.clear();
  EXPECT_FALSE(p.saveMask(file("none.bmp")));
  EXPECT_EQ(messages, std::vector<std::string>{"failed"});
  EXPECT_FALSE(Tos::FileExists(file("none.bmp")));
  anl->DrawViewShed(*anl->view, 1);
  ASSERT_TRUE(p.saveMask(file("seen.bmp")));
  EXPECT_TRUE(Tos::FileExists(file("seen.bmp")));
  EXPECT_TRUE(Tos::FileExists(file("seen.bpw")));
  // a mask that cannot be written is "failed" too
  messages.clear();
  EXPECT_FALSE(p.saveMask(file("no-folder/seen.bmp")));
  EXPECT_EQ(messages, std::vector<std::string>{"failed"});
}

TEST_F(AnalysisPanels, SlopeModeSumsItsBoxes) {
  TslopePanel p(nullptr, map.get());
  p.slopeBox->setchecked(true);
  p.overBox->setchecked(false);
  p.flowBox->setchecked(true);
  p.sampleSlider->setPos(7);
  p.doClick(p.flowBox.get());
  EXPECT_EQ(anl->slopemode, 5u);
  EXPECT_EQ(anl->sampleStep, 7);
  EXPECT_FALSE(p.overSlider->enabled());
  EXPECT_TRUE(p.flowOpSlider->enabled());
  EXPECT_EQ(updates, 1);
}

TEST_F(AnalysisPanels, TransectBaseAndExaggeration) {
  map->setShowTransect(true);
  TtransectView& view = *map->transectView;
  TtransectPanel p(nullptr, map.get());
  p.baseEdit->settext("");
  p.doClick(p.baseEdit.get());
  EXPECT_EQ(view.z0, 0);
  p.baseEdit->settext("-3");
  p.doClick(p.baseEdit.get());
  EXPECT_EQ(view.z0, -3);
  p.baseEdit->settext("1,5");
  p.doClick(p.baseEdit.get());
  EXPECT_EQ(view.z0, 1.5);
  p.multSlider->setPos(2.5);
  p.doClick(p.multSlider.get());
  EXPECT_EQ(view.zMagnify, 2.5);
  // a new profile brings the panel back in step
  view.zMagnify = 3;
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 300, Y0 + 300}};
  view.RefreshProfile();
  EXPECT_EQ(p.multSlider->getPos(), 3);
}

TEST_F(AnalysisPanels, GeneralOptionsDoubleResolutionPointerAndSave) {
  TgeneralPanel p(nullptr);
  map->fmapView = &mapView;
  anl->withOutline = true;
  p.setMap(map.get());
  EXPECT_TRUE(p.sidemenu->find(1)->checked);
  EXPECT_FALSE(p.sidemenu->find(3)->checked);
  // double resolution doubles the image and drops the catchment lines and force grid
  anl->catchMode = 1;
  anl->DrawCatchment(*anl->view);
  ASSERT_FALSE(anl->catchLines.empty());
  Tsidemenuitem* dbl = p.sidemenu->find(3);
  dbl->checked = true;
  p.doClick(dbl);
  EXPECT_EQ(anl->bm->width(), 120);
  EXPECT_EQ(anl->bm->height(), 120);
  EXPECT_TRUE(anl->catchLines.empty());
  dbl->checked = false;
  p.doClick(dbl);
  EXPECT_EQ(anl->bm->width(), 60);

  // the pointer inside the grid shows its position, height and slope; outside, nothing
  p.setBounds(0, 0, 300, p.height());
  p.doResize();
  Tview v;
  v.worldx = X0 + 300;
  v.worldy = Y0 + 250;
  p.doCoord(&v);
  EXPECT_GE(p.col, 0);
  EXPECT_NEAR(p.z, 100 + 0.1 * 250, 0.01);
  EXPECT_EQ(p.positionText.rfind("400300, 300250    altitude: 125.0m   slope:", 0), 0u) << p.positionText;
  v.worldx = X0 - 5000;
  p.doCoord(&v);
  EXPECT_EQ(p.col, -1);
  EXPECT_TRUE(p.positionText.empty());
  p.doCoord(nullptr);
  EXPECT_EQ(p.col, -1);
  // the area below the menu is on the dialog colour
  Tbgr corner;
  p.bm->getPixel(p.bm->width() - 2, p.bm->height() - 2, corner);
  EXPECT_EQ(RGB(corner.red, corner.green, corner.blue), dlgColour);

  // saving writes the picture with its world file and remembers the name
  anl->DrawBaseMap();
  std::string name = file("picture.bmp");
  ASSERT_TRUE(p.saveImageAs(name));
  EXPECT_TRUE(Tos::FileExists(name));
  EXPECT_TRUE(Tos::FileExists(file("picture.bpw")));
}

TEST_F(AnalysisPanels, TransectAndCatchmentMenus) {
  map->setShowTransect(true);
  TtransectView& view = *map->transectView;
  TtransectPanel p(nullptr, map.get());
  // "Clear route" is on only while the route has a bend: not for a straight one, dragged or not
  anl->xy = anl->defaultTransect();
  ASSERT_EQ(anl->xy.size(), 2u);
  p.updateButtons();
  EXPECT_FALSE(p.sidemenu->find(5)->fenabled);
  anl->xy[1].y += 50;
  p.updateButtons();
  EXPECT_FALSE(p.sidemenu->find(5)->fenabled);
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 300, Y0 + 300}, xyrec{X0 + 400, Y0 + 300}};
  p.updateButtons();
  EXPECT_TRUE(p.sidemenu->find(5)->fenabled);
  // through the menu as a click reports it: the menu, not the item, is the sender
  p.sidemenu->doClick(p.sidemenu->find(5));
  EXPECT_TRUE(anl->xy.empty());
  EXPECT_FALSE(p.sidemenu->find(5)->fenabled);
  // a route saved to a type that is neither a drawing file nor a shapefile: said, not done
  anl->xy = {xyrec{X0 + 100, Y0 + 100}, xyrec{X0 + 300, Y0 + 300}};
  p.menuAction(2, 1, file("route.kml"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(Tos::FileExists(file("route.kml")));
  p.menuAction(2, 2, file("route.dra"));
  EXPECT_TRUE(Tos::FileExists(file("route.dra")));
  // a loaded route is drawn by the map before its profile is taken: one wholly off the map is
  // replaced there by the default route, and the profile is of the route the map shows
  TgobArray off;
  off.add(obLine, Txyvalues{xyrec{X0 + 50000, Y0}, xyrec{X0 + 50400, Y0}});
  const std::string offName = file("off.dra");
  ASSERT_TRUE(SaveVectorFile(off, offName));
  onUpdate = [this] { anl->xy = anl->defaultTransect(); };
  p.menuAction(1, 1, offName);
  onUpdate = nullptr;
  ASSERT_EQ(anl->xy.size(), 2u);
  ASSERT_FALSE(view.xyzList.empty());
  EXPECT_DOUBLE_EQ(view.xyzList[0].x, anl->xy[0].x);
  EXPECT_DOUBLE_EQ(view.xyzList[0].y, anl->xy[0].y);

  TcatchPanel c(nullptr, map.get());
  EXPECT_FALSE(c.sm->find(1)->fenabled);
  anl->catchMode = 1;
  anl->DrawCatchment(*anl->view);
  ASSERT_TRUE(anl->hitCatchment(X0 + 300, Y0 + 200, 100));
  c.reenter();
  EXPECT_TRUE(c.sm->find(1)->fenabled);

  // a recent file of the catchment group lists under the vector entries, not under the
  // bitmap's, and choosing it writes over it without asking
  std::string recentName = file("recent.dra");
  { std::ofstream(recentName) << "x"; }
  const auto oldSize = std::filesystem::file_size(recentName);
  getRecent().add("catchment", recentName);
  Tsidemenuitem* flow = c.sm->find(4);
  c.doPopulate(flow);
  c.doPopulate(c.sm->find(2));
  ASSERT_EQ(flow->menu->count(), 2);
  EXPECT_EQ(flow->menu->getMi(0)->caption, "Browse");
  EXPECT_EQ(flow->menu->getMi(1)->caption, recentName);
  EXPECT_EQ(c.sm->find(2)->menu->count(), 1);
  c.sm->doClick(flow->menu->getMi(1));
  for (uint32_t start = getTickCount(); std::filesystem::file_size(recentName) == oldSize && getTickCount() - start < 5000;)
    Application.processMessages();
  std::unique_ptr<TgobArray> written;
  ASSERT_TRUE(GetVectorFile(written, recentName) && written);
  EXPECT_EQ(written->getcount(), static_cast<int>(anl->catchXY.size()));

  c.sm->doClick(c.sm->find(3));
  EXPECT_FALSE(anl->catchActive);
  EXPECT_FALSE(c.sm->find(2)->fenabled);
  EXPECT_EQ(clears, 1);
}

TEST_F(AnalysisPanels, ControlsLieInRowsInTheirOrder) {
  TslopePanel p(nullptr, map.get());
  p.setBounds(0, 0, 300, 200);
  p.doResize();
  std::vector<TWinControl*> rows = {p.slopeBox.get(),  p.slopeSlider.get(), p.overBox.get(),     p.overSlider.get(),
                                    p.flowBox.get(),   p.flowSlider.get(),  p.flowOpSlider.get(), p.sampleSlider.get()};
  for (size_t k = 1; k < rows.size(); ++k) {
    EXPECT_GT(rows[k]->boundsRect().top, rows[k - 1]->boundsRect().top) << k;
    EXPECT_LE(rows[k]->boundsRect().right, 300) << k;
  }
  // sliders leave room on their left for a caption, which the panel writes there
  EXPECT_GT(p.slopeSlider->boundsRect().left, p.slopeBox->boundsRect().left);
  TDIBSection img(300, 200);
  p.paint(img.canvas());
  TRect s = p.overSlider->boundsRect();
  int ink = 0;
  for (int y = s.top; y < s.bottom; ++y)
    for (int x = 0; x < s.left; ++x) ink += img.pixel(x, y) != analysisPanelColour();
  EXPECT_GT(ink, 20);
}

TEST_F(AnalysisPanels, CaptionsBesideTheirControlsAreGreyedWithThem) {
  TslopePanel p(nullptr, map.get());
  p.setBounds(0, 0, 300, p.height());
  p.doResize();
  // dark and silver-grey pixels of the painted panel within a box
  auto ink = [&](const TRect& box) {
    TDIBSection img(p.width(), p.height());
    p.paint(img.canvas());
    std::pair<int, int> darkGrey{0, 0};
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = std::max(0, box.left); x < std::min(p.width(), box.right); ++x) {
        TColor c = img.pixel(x, y);
        int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        if (hi < 110) ++darkGrey.first;
        else if (hi <= 205 && hi - lo <= 12) ++darkGrey.second;
      }
    return darkGrey;
  };
  const TRect s = p.slopeSlider->boundsRect(), u = p.sampleSlider->boundsRect();
  const TRect leftOfShading{0, s.top, s.left, s.bottom}, rightOfSpacing{u.right, u.top, p.width(), u.bottom};
  struct Case {
    bool shading, flow;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& k : cases) {
    p.slopeBox->setchecked(k.shading);
    p.flowBox->setchecked(k.flow);
    p.doClick(p.flowBox.get());
    ASSERT_EQ(p.slopeSlider->enabled(), k.shading);
    auto [dark, grey] = ink(leftOfShading);
    // "shading intensity" in black beside an enabled slider, in silver beside a disabled one
    if (k.shading) EXPECT_GT(dark, 20);
    else EXPECT_EQ(dark, 0);
    if (!k.shading) { EXPECT_GT(grey, 20); }
    // the unit "pixels" right of the sample spacing slider follows it the same way
    auto [unitDark, unitGrey] = ink(rightOfSpacing);
    if (k.flow) EXPECT_GT(unitDark, 10);
    else EXPECT_EQ(unitDark, 0) << unitGrey;
    if (!k.flow) { EXPECT_GT(unitGrey, 10); }
  }
}

TEST_F(AnalysisPanels, EveryRowLiesInsideItsPanel) {
  std::vector<std::unique_ptr<TanalysisPanel>> panels;
  panels.push_back(std::make_unique<TviewshedPanel>(nullptr, map.get()));
  panels.push_back(std::make_unique<TcatchPanel>(nullptr, map.get()));
  panels.push_back(std::make_unique<TforcePanel>(nullptr, map.get()));
  panels.push_back(std::make_unique<TslopePanel>(nullptr, map.get()));
  panels.push_back(std::make_unique<TsunPanel>(nullptr, map.get()));
  panels.push_back(std::make_unique<TaltitudePanel>(nullptr, map.get()));
  for (size_t k = 0; k < panels.size(); ++k) {
    TanalysisPanel& p = *panels[k];
    p.setBounds(0, 0, 300, p.height());
    p.doResize();
    for (TWinControl* c : p.controls()) {
      if (!c->visible()) continue;
      EXPECT_LE(c->boundsRect().bottom, p.height()) << "panel " << k;
    }
  }
}

TEST_F(AnalysisPanels, RowsStandWhereEachPanelPlacesThem) {
  auto d = [](int v) { return os->gp(v); };
  const int w = 300;
  // edit boxes: 60 wide from 200 for lines of sight, 50 wide from 160 for altitudes
  TviewshedPanel sight(nullptr, map.get());
  sight.setBounds(0, 0, w, sight.height());
  sight.doResize();
  for (Tedit* e : {sight.xedit.get(), sight.yedit.get(), sight.hEdit.get(), sight.h2Edit.get()}) {
    EXPECT_EQ(e->left(), d(200));
    EXPECT_EQ(e->width(), d(60));
  }
  TaltitudePanel alt(nullptr, map.get());
  alt.setBounds(0, 0, w, alt.height());
  alt.doResize();
  for (Tedit* e : {alt.aboveEdit.get(), alt.contourEdit.get()}) {
    EXPECT_EQ(e->left(), d(160));
    EXPECT_EQ(e->width(), d(50));
  }
  // sliders end 50 before the right edge; the sun panel's 4, keeping 40 inside for the unit
  EXPECT_EQ(alt.altSlider->boundsRect().right, w - d(50));
  TsunPanel sun(nullptr, map.get());
  sun.setBounds(0, 0, w, sun.height());
  sun.doResize();
  for (TsliderLite* s : {sun.bearSlider.get(), sun.eleSlider.get(), sun.percentSlider.get(), sun.hardSlider.get()}) {
    EXPECT_EQ(s->boundsRect().right, w - d(4));
    EXPECT_EQ(s->rightMargin, d(40));
  }
  EXPECT_EQ(sun.bearSlider->units, "\xC2\xB0");
  EXPECT_EQ(sun.hardSlider->units, "%");

  // dotted grey lines 2 pixels above the groups' check boxes, and nowhere between
  auto dotsAbove = [&](TanalysisPanel& p, TWinControl* c) {
    TDIBSection img(w, p.height());
    p.paint(img.canvas());
    int grey = 0;
    for (int x = 0; x < w; ++x) grey += img.pixel(x, c->top() - 2) == TColor(0x808080);
    return grey;
  };
  TslopePanel slope(nullptr, map.get());
  slope.setBounds(0, 0, w, slope.height());
  slope.doResize();
  EXPECT_GT(dotsAbove(slope, slope.overBox.get()), w / 3);
  EXPECT_GT(dotsAbove(slope, slope.flowBox.get()), w / 3);
  EXPECT_EQ(dotsAbove(slope, slope.slopeSlider.get()), 0);
  EXPECT_GT(dotsAbove(alt, alt.aboveBox.get()), w / 3);
  EXPECT_GT(dotsAbove(alt, alt.contourBox.get()), w / 3);
  EXPECT_EQ(dotsAbove(alt, alt.rangebox.get()), 0);
}
