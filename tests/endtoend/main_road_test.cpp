// The main road end to end, as a new user takes it: start, a new temporal project, a compartment
// drawn with the polygon tool and given trees, the viewpoint set to look at it, the Panorama and
// the Surface analysis, "Save project as", a moved viewpoint saved with F1 and the window
// closed; then a second start that finds it all again. Each run is a child process (see
// road_fixture.h); the parent's tests below start the runs and read their results.
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "app/s3_mapPage.h"
#include "app/s3_projectPanel.h"
#include "app/s3_setUp.h"
#include "app/s3_toolPanel.h"
#include "app/s3_viewPointPanel.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_subsidebar.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "controls/r_edit_list.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_canvas.h"
#include "platform/p_imageio.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "road_fixture.h"
#include "road_support.h"
#include "storage/r_sqlite.h"
#include "storage/r_sqlite_end.h"
#include "terrain3d/r_depthBase.h"
#include "vector/r_Dra.h"
#include "mapview/s3_events.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>

#include <unistd.h>

namespace {

std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}
double number(const std::string& s) { return s.empty() ? std::nan("") : std::stod(s); }

int brightness(Tbgr c) { return c.blue + c.green + c.red; }
// c + (t - c) * p / 100 per channel, rounded
Tbgr toward(Tbgr c, Tbgr t, double p) {
  auto ch = [p](int a, int b) { return static_cast<uint8_t>(std::lround(a + (b - a) * p / 100)); };
  return Tbgr{ch(c.blue, t.blue), ch(c.green, t.green), ch(c.red, t.red)};
}
bool isSky(const Tbgr& p) { return p.red == 200 && p.green == 210 && p.blue == 255; }

// the area of a closed ring in hectares, about its first vertex so that national-grid
// products do not cancel
double shoelaceHa(const Txyvalues& ring) {
  double s = 0;
  const double x0 = ring[0].x, y0 = ring[0].y;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    s += (ring[i].x - x0) * (ring[i + 1].y - y0) - (ring[i + 1].x - x0) * (ring[i].y - y0);
  return std::fabs(s) / 2 / 10000;
}

std::string ringText(const Txyvalues& ring) {
  std::string s;
  for (const xyrec& p : ring) s += exact(p.x) + " " + exact(p.y) + " ";
  return s;
}
Txyvalues ringFrom(const std::string& text) {
  Txyvalues ring;
  std::istringstream in(text);
  std::string x, y;
  while (in >> x >> y) ring.push_back({number(x), number(y)});
  return ring;
}

// where the compartment is drawn: six corners around the map's centre, in pixels of the map
constexpr int corners = 6, radiusPx = 60;
constexpr double valleyX = 299000, valleyY = 700000, mapScale = 10000;
// the observer stands this far south of the compartment's centre, looking north at it
constexpr double viewDistance = 500, viewFov = 60;
// the widest crown the sample species reach at twenty years, metres: the margin of the
// predicted bearing span
constexpr double crownWidth = 6;

}  // namespace

// ---------------------------------------------------------------- the steps, in their child

class RoadRun : public RoadStep {
protected:
  Twoodland& woods() { return *form->project->woodland.get(); }
  TmapPage& page() { return *form->mapPage; }
  TprojectPanel& projectPanel() {
    page().side->open(1);
    return *page().projectPanel;
  }
  // a sub-item of the project panel chosen as a click on it in the item's quick menu does
  void choose(intptr_t top, intptr_t sub, const std::string& caption = "") {
    TprojectPanel& panel = projectPanel();
    Tsidemenuitem& it = *panel.menu->find(top);
    if (it.onPopulate) it.onPopulate(&it);
    TmenuItem3* entry = nullptr;
    for (int i = 0; i < it.menu->count(); ++i)
      if (it.menu->getMi(i)->id == sub && (caption.empty() || it.menu->getMi(i)->caption == caption))
        entry = it.menu->getMi(i);
    ASSERT_NE(entry, nullptr) << "no entry " << sub << " " << caption;
    // the menu passes the click on a moment later
    int clicks = 0;
    auto previous = panel.menu->onClick;
    panel.menu->onClick = [&clicks, previous](TObject* s) {
      ++clicks;
      previous(s);
    };
    panel.menu->doClick(entry);
    waitFor([&] { return clicks > 0; });
    panel.menu->onClick = previous;
    EXPECT_EQ(clicks, 1);
  }
  TviewPointPanel& viewPointPanel() {
    page().side->open(3);
    return *page().viewPointPanel;
  }
  // the observer typed into the viewpoint panel and its bearing set on the slider
  void setViewpoint(double x, double y, double bearing) {
    TviewPointPanel& vp = viewPointPanel();
    Tgaz2& store = *form->project->viewPoints;
    vp.coordPanel->xedit->settext(exact(x));
    vp.coordPanel->doClick(vp.coordPanel->xedit.get());
    waitFor([&] { return store.obx() == x; });
    vp.coordPanel->yedit->settext(exact(y));
    vp.coordPanel->doClick(vp.coordPanel->yedit.get());
    waitFor([&] { return store.oby() == y; });
    vp.bearSlider->setValue(bearing);
    vp.doClick(vp.bearSlider.get());
    // wide enough that the compartment fills only the middle of the view
    vp.fovSlider->setValue(viewFov);
    vp.doClick(vp.fovSlider.get());
    Application.processMessages();
  }
  TanalysisPage* analysisPage() { return dynamic_cast<TanalysisPage*>(form->analysisPage.get()); }
  bool analysisDrawn() {
    TanalysisPage* p = analysisPage();
    return p && p->am && !p->anl->redrawRequired && p->anl->cols() > 0 && p->anl->bm->width() == p->anl->cols();
  }
  bool panoramaRendered(int after) {
    if (!form->landscapePage) return false;
    TlandscapePanel& panel = *form->landscapePage->landscapePanel;
    return panel.renders > after && !panel.drawing;
  }
  // a screenshot of the whole screen, kept as test output, when the run takes them
  bool screenshot(const std::string& name, TDIBSection& shot) {
    if (RoadEnv::shots().empty()) return false;
    Application.processMessages();
    shot = Application.grabScreen();
    EXPECT_GT(shot.width(), 0) << name;
    if (shot.width() == 0) return false;
    EXPECT_TRUE(encodeImage(shot, RoadEnv::shots() + name + ".png", "png"));
    return true;
  }
  // the step tells its parent that the trees are given, then waits to be killed
  void offerKill() {
    if (RoadEnv::get("SILVANTA_ROAD_KILL").empty()) return;
    // what the working copy holds at this moment, read through SQLite itself
    RoadFacts f = facts();
    std::string tables;
    for (const auto& [name, rows] : sqliteTables(workingCopy())) {
      tables += name + ":";
      for (const auto& r : rows) tables += std::to_string(std::hash<std::string>{}(r)) + ",";
      tables += ";";
    }
    f.set("tables at kill", tables);
    ASSERT_TRUE(f.save());
    const char byte = 'k';
    ASSERT_EQ(::write(RoadEnv::signalFd(), &byte, 1), 1);
    for (;;) Application.processMessages();
  }

  void firstRun();
  void secondRun();
};

void RoadRun::firstRun() {
  const bool withSpecies = fileExists(RoadEnv::species());
  bool setUpShown = false;
  TTimer guard;
  guard.setInterval(50);
  guard.onTimer = [&](TTimer*) {
    if (auto* d = dynamic_cast<TsetUpDlg*>(Application.modalForm())) {
      setUpShown = true;
      d->modalResult = TModalResult::mrCancel;
    }
  };
  guard.setEnabled(true);
  ASSERT_TRUE(start());
  guard.setEnabled(false);
  EXPECT_FALSE(setUpShown);
  TForm1& w = openWindow();
  ASSERT_EQ(w.selected(), w.find(tabMap));

  // "Create new project", "Empty temporal project"
  choose(1, 13);
  waitFor([&] { return woods().isTemporal(); });
  ASSERT_TRUE(woods().isTemporal());
  ASSERT_EQ(woods().getCount(), 0);
  EXPECT_EQ(w.filename(), "");

  // the map over the sample valley, the polygon tool and six clicks, closing on the first
  TmapPage& p = page();
  p.vw->centrex = valleyX;
  p.vw->centrey = valleyY;
  p.vw->setscale(mapScale);
  p.redrawMap();
  page().side->open(5);
  ASSERT_NE(p.toolPanel, nullptr);
  // the panel settles on its current tool first
  ASSERT_TRUE(waitFor([&] {
    TsubSideItem* current = p.toolPanel->itemOf(w.project->getTool());
    return current && current->open();
  }));
  p.toolPanel->itemOf(6)->click();
  ASSERT_EQ(w.project->getTool(), 6);
  TviewPanel2& map = *p.vp2;
  const int cx = map.width() / 2, cy = map.height() / 2;
  Txyvalues clicked;
  std::vector<TPoint> pixels;
  for (int k = 0; k < corners; ++k) {
    const double a = 2 * std::numbers::pi * k / corners;
    pixels.push_back(TPoint{cx + static_cast<int>(std::lround(radiusPx * std::cos(a))),
                            cy - static_cast<int>(std::lround(radiusPx * std::sin(a)))});
  }
  pixels.push_back(pixels.front());
  for (TPoint px : pixels) {
    xyrec at;
    p.vw->worldXY(at.x, at.y, px.x, px.y);
    clicked.push_back(at);
    click(&map, px.x, px.y);
  }
  waitFor([&] { return woods().getCount() == 1; });
  ASSERT_TRUE(waitFor([&] { return woods().getCount() == 1; }));
  Tcompartment& c = *woods().getComp(0);
  ASSERT_NE(c.gob, nullptr);
  ASSERT_EQ(c.gob->xy.size(), 1u);
  const Txyvalues ring = c.gob->xy[0];
  // the clicked points exactly, in the order the woodland keeps its rings (either way round)
  ASSERT_EQ(ring.size(), clicked.size());
  const bool reversed = ring[1].x != clicked[1].x || ring[1].y != clicked[1].y;
  for (size_t i = 0; i < ring.size(); ++i) {
    const xyrec& want = clicked[reversed ? ring.size() - 1 - i : i];
    EXPECT_EQ(ring[i].x, want.x) << i;
    EXPECT_EQ(ring[i].y, want.y) << i;
  }
  EXPECT_NEAR(c.hectares, shoelaceHa(clicked), 1e-9);

  // its trees: a planting of Sitka spruce twenty years before the woodland's year, committed
  // as the compartment editor commits each change it makes
  const int planted = woods().fyear - 20;
  const std::string events = std::to_string(planted) + "=SS,14,100";
  c.setEventDef(events);
  woods().commitCompartment(c);
  woods().setYear(woods().fyear);
  // the map shows the compartment in its new colours, as after an edit in the editor
  page().redrawMap();
  if (withSpecies) {
    ASSERT_GE(c.getCount(), 1) << c.getEventDef();
    EXPECT_EQ(c.getComp(0)->planted, planted);
  }
  RoadFacts f = facts();
  f.set("ring", ringText(ring));
  f.set("events", c.getEventDef());
  f.set("hectares", exact(c.hectares));
  ASSERT_TRUE(f.save());
  offerKill();

  // the viewpoint, typed into the viewpoint panel: south of the compartment, facing it
  double mx = 0, my = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) mx += ring[i].x, my += ring[i].y;
  mx /= static_cast<double>(ring.size() - 1);
  my /= static_cast<double>(ring.size() - 1);
  const double obx = std::round(mx), oby = std::round(my - viewDistance);
  setViewpoint(obx, oby, 0);
  Tgaz2& vps = *w.project->viewPoints;
  EXPECT_DOUBLE_EQ(vps.obx(), obx);
  EXPECT_DOUBLE_EQ(vps.oby(), oby);
  EXPECT_DOUBLE_EQ(vps.bearing(), 0);
  EXPECT_DOUBLE_EQ(vps.fov(), viewFov);
  TDIBSection shot;
  if (screenshot("road_map", shot)) {
    // the screen shows the window: its tab row with the Map tab chosen, and the compartment's
    // colour inside its ring, laid over the base map at the woodland's opacity
    TDIBSection own = Application.grab(&w);
    const TPoint origin = w.clientToScreen(TPoint{0, 0});
    auto onScreen = [&](TWinControl* c, int x, int y) {
      const TPoint s = c->clientToScreen(TPoint{x, y});
      EXPECT_EQ(shot.pixel(s.x, s.y), own.pixel(s.x - origin.x, s.y - origin.y)) << c->className() << " " << x << "," << y;
      return shot.pixel(s.x, s.y);
    };
    std::vector<TColor> tabs;
    for (int i = 0; i < w.tabCount(); ++i) tabs.push_back(onScreen(w.getTab(i), 3, w.getTab(i)->height() / 2));
    ASSERT_EQ(tabs.size(), 6u);
    for (size_t i = 2; i < tabs.size(); ++i) EXPECT_EQ(tabs[i], tabs[1]) << "tab " << i;
    EXPECT_NE(tabs[0], tabs[1]) << "the chosen tab stands out";
    // off the viewpoint arc's bearing line, which runs through the compartment's middle
    const int ix = cx - radiusPx / 2, iy = cy + radiusPx / 3;
    const TColor inside = onScreen(&map, ix, iy);
    Tbgr under;
    map.baseBm().getPixel(ix, iy, under);
    if (withSpecies) {
      const Tbgr want = toward(under, c.getComp(0)->getColour(), woods().opacity);
      EXPECT_NEAR(GetRValue(inside), want.red, 2);
      EXPECT_NEAR(GetGValue(inside), want.green, 2);
      EXPECT_NEAR(GetBValue(inside), want.blue, 2);
    }
  }

  // the Panorama tab renders the compartment, within its predicted bearing span only
  click(w.find(tabPanorama));
  ASSERT_EQ(w.selected(), w.find(tabPanorama));
  ASSERT_TRUE(waitFor([&] { return panoramaRendered(0); }, 120000)) << "no panorama was rendered";
  // the trees of summer in place of the species colours, chosen in the render options and
  // drawn on "REFRESH IMAGE"
  TlandscapePanel& panoramaPanel = *w.landscapePage->landscapePanel;
  TrenderPanel& options = *w.landscapePage->renderPanel;
  options.optionsBox->setItemID(woSummer);
  options.doClick(options.optionsBox.get());
  ASSERT_EQ(woods().foption, woSummer);
  Tsidemenuitem* refresh = w.landscapeViewPoint->menu->find(7);
  ASSERT_NE(refresh, nullptr);
  ASSERT_TRUE(refresh->isEnabled());
  const int rendered = panoramaPanel.renders;
  click(refresh);
  ASSERT_TRUE(waitFor([&] { return panoramaRendered(rendered); }, 120000)) << "no panorama was rendered";
  Tlandscape& land = *p.landscape;
  Tbm24& bm = *land.bm;
  Tdepth4& ids = *p.landscapeMap->idDepth;
  const int W = bm.width(), H = bm.height();
  ASSERT_GT(W, 100);
  EXPECT_DOUBLE_EQ(land.bearing, 0);
  EXPECT_DOUBLE_EQ(land.fov, viewFov);
  for (int col = 0; col < W; col += 29) {
    Tbgr top;
    bm.getPixel(col, 0, top);
    EXPECT_TRUE(isSky(top)) << "column " << col;
  }
  const double pxPerDegree = W / land.fov;
  double lo = 1e9, hi = -1e9, nearest = 1e9;
  for (const xyrec& q : ring) {
    const double b = std::remainder(std::atan2(q.x - obx, q.y - oby) * 180 / std::numbers::pi - land.bearing, 360.0);
    lo = std::min(lo, b);
    hi = std::max(hi, b);
    nearest = std::min(nearest, std::hypot(q.x - obx, q.y - oby));
  }
  const int margin = static_cast<int>(std::ceil(std::atan2(crownWidth, nearest) * 180 / std::numbers::pi * pxPerDegree)) + 1;
  const int c1 = static_cast<int>(std::floor(W / 2.0 + lo * pxPerDegree)) - margin;
  const int c2 = static_cast<int>(std::ceil(W / 2.0 + hi * pxPerDegree)) + margin;
  int within = 0, outside = 0;
  for (int col = 0; col < W; ++col)
    for (int row = 0; row < H; ++row)
      if (ids.getitem(col, row) == 0) (col >= c1 && col <= c2 ? within : outside)++;
  ASSERT_TRUE(c1 > 0 && c2 < W - 1) << "the compartment must fill only the middle of the view";
  EXPECT_EQ(outside, 0) << "columns " << c1 << ".." << c2;
  // the water layer comes from the water database of the common data, and only from there
  EXPECT_EQ(GBwater != nullptr, fileExists(RoadEnv::folder() + "data/Tarnwick/common data/GBwater.db"));
  // trees stand only where the species database gives them their heights
  if (withSpecies) {
    EXPECT_GT(within, 100);
    EXPECT_GT(land.treesDrawn, 0);
  } else {
    EXPECT_EQ(land.treesDrawn, 0);
  }
  if (screenshot("road_panorama", shot)) {
    TlandscapePanel& panel = *w.landscapePage->landscapePanel;
    const TPoint top = panel.clientToScreen(TPoint{panel.width() / 2, 0});
    Tbgr sky{255, 210, 200};
    EXPECT_EQ(shot.pixel(top.x, top.y), colouri(sky)) << "sky at the top of the Panorama";
  }

  // the Surface analysis draws its default slope and altitude shading: steep ground darker
  click(w.find(tabAnalysis));
  ASSERT_TRUE(waitFor([&] { return analysisDrawn(); }, 30000)) << "no analysis image";
  Tanalysis& a = *analysisPage()->anl;
  auto slopeAt = [&](int col, int row) { return (a.depth2->getitem(col, row) & 0xFFFF) / 100.0; };
  auto zAt = [&](int col, int row) { return a.depth->getitemi(col, row) / 1000.0; };
  int sc = 0, sr = 0, fc = 0, fr = 0;
  for (int row = 0; row < a.rows(); ++row)
    for (int col = 0; col < a.cols(); ++col) {
      if (slopeAt(col, row) > slopeAt(sc, sr)) sc = col, sr = row;
      if (slopeAt(col, row) < slopeAt(fc, fr)) fc = col, fr = row;
    }
  ASSERT_GT(slopeAt(sc, sr), slopeAt(fc, fr) + 5);
  for (auto [col, row] : {std::pair{sc, sr}, std::pair{fc, fr}}) {
    Tbgr alt, got;
    GBter->colours()->getcolour(zAt(col, row), alt);
    const Tbgr want = toward(toward(Tbgr{255, 255, 255}, alt, 50), Tbgr{0, 0, 0}, std::min(slopeAt(col, row), 100.0));
    a.bm->getPixel(col, row, got);
    EXPECT_NEAR(got.red, want.red, 1) << col << "," << row;
    EXPECT_NEAR(got.green, want.green, 1) << col << "," << row;
    EXPECT_NEAR(got.blue, want.blue, 1) << col << "," << row;
  }
  Tbgr steep, flat;
  a.bm->getPixel(sc, sr, steep);
  a.bm->getPixel(fc, fr, flat);
  EXPECT_LT(brightness(steep), brightness(flat));
  // an analysis setting of the user's own, which the saved file must carry
  a.zStep = 25;

  // back to the map, and "Save project as" a file of the test's folder
  click(w.find(tabMap));
  const std::string saved = RoadEnv::folder() + "documents/road.silvantadb";
  choices.push_back(saved);
  click(projectPanel().menu->find(4));
  ASSERT_TRUE(fileExists(saved)) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(w.filename(), saved);
  // every table of the saved file as the working copy holds it at that save
  const auto workingTables = sqliteTables(workingCopy()), savedTables = sqliteTables(saved);
  ASSERT_FALSE(savedTables.empty());
  EXPECT_EQ(savedTables.size(), workingTables.size());
  for (size_t i = 0; i < std::min(savedTables.size(), workingTables.size()); ++i) {
    EXPECT_EQ(savedTables[i].first, workingTables[i].first);
    EXPECT_TRUE(savedTables[i].second == workingTables[i].second) << "table " << savedTables[i].first;
  }

  // the viewpoint moved and F1: saved to the same file without asking
  const size_t asked = requests.size();
  setViewpoint(obx + 100, oby - 50, 10);
  boxes.clear();
  keyUp(VK_F1);
  EXPECT_EQ(requests.size(), asked);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  {
    Tsilvanta check(saved);
    ASSERT_FALSE(check.failed());
    EXPECT_DOUBLE_EQ(check.viewPoints->obx(), obx + 100);
    EXPECT_DOUBLE_EQ(check.viewPoints->oby(), oby - 50);
  }
  f = facts();
  f.set("saved", saved);
  f.set("obx", exact(obx + 100));
  f.set("oby", exact(oby - 50));
  f.set("bearing", "10");
  f.set("z step", "25");
  ASSERT_TRUE(f.save());
  // the window closed as its close button closes it
  EXPECT_TRUE(w.FormClose());
  form.reset();
}

void RoadRun::secondRun() {
  RoadFacts f = facts();
  const Txyvalues ring = ringFrom(f["ring"]);
  ASSERT_GE(ring.size(), 4u) << "the first run left no ring";
  ASSERT_TRUE(start());
  TForm1& w = openWindow();
  const std::string saved = f["saved"];
  // the working copy, then the recent file opened through "Open project": the same both times
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "working copy" : "open project");
    ASSERT_EQ(woods().getCount(), 1);
    Tcompartment& c = *woods().getComp(0);
    const Txyvalues& got = c.gob->xy.at(0);
    ASSERT_EQ(got.size(), ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
      EXPECT_NEAR(got[i].x, ring[i].x, 1e-9) << i;
      EXPECT_NEAR(got[i].y, ring[i].y, 1e-9) << i;
    }
    EXPECT_EQ(c.getEventDef(), f["events"]);
    if (fileExists(RoadEnv::species())) {
      woods().setYear(woods().fyear);
      ASSERT_GE(c.getCount(), 1);
      EXPECT_EQ(c.getComp(0)->rawcode, 1);   // Sitka spruce
    }
    Tgaz2& vps = *w.project->viewPoints;
    EXPECT_DOUBLE_EQ(vps.obx(), number(f["obx"]));
    EXPECT_DOUBLE_EQ(vps.oby(), number(f["oby"]));
    EXPECT_DOUBLE_EQ(vps.bearing(), number(f["bearing"]));
    EXPECT_EQ(w.project->getTool(), 6);
    EXPECT_EQ(w.filename(), saved);
    click(w.find(tabAnalysis));
    ASSERT_TRUE(waitFor([&] { return analysisDrawn(); }, 30000));
    EXPECT_DOUBLE_EQ(analysisPage()->anl->zStep, number(f["z step"]));
    click(w.find(tabMap));
    if (pass == 0) {
      // "Open project" of the recent file
      choose(2, 21, saved);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
  }
  // the saved file's folder gone before F1: an error, and the working copy stays whole
  std::error_code ec;
  std::filesystem::remove_all(extractFilePath(saved), ec);
  boxes.clear();
  keyUp(VK_F1);
  EXPECT_TRUE(boxSaid("not saved"));
  EXPECT_FALSE(fileExists(saved));
  EXPECT_EQ(sqliteIntegrity(workingCopy()), "ok");
  EXPECT_EQ(woods().getCount(), 1);
  EXPECT_TRUE(w.FormClose());
  form.reset();
}

TEST_F(RoadRun, DISABLED_First) { firstRun(); }
TEST_F(RoadRun, DISABLED_Second) { secondRun(); }

// after the kill: the working copy opens whole and holds what was last written to it
TEST_F(RoadRun, DISABLED_AfterKill) {
  RoadFacts f = facts();
  ASSERT_FALSE(f["tables at kill"].empty());
  EXPECT_EQ(sqliteIntegrity(workingCopy()), "ok");
  std::string tables;
  for (const auto& [name, rows] : sqliteTables(workingCopy())) {
    tables += name + ":";
    for (const auto& r : rows) tables += std::to_string(std::hash<std::string>{}(r)) + ",";
    tables += ";";
  }
  EXPECT_EQ(tables, f["tables at kill"]);
  ASSERT_TRUE(start());
  openWindow();
  // the start says that it recovered the killed run's work, and nothing else
  EXPECT_EQ(boxes, std::vector<std::string>{Tsilvanta::recoveredMessage});
  EXPECT_TRUE(woods().isTemporal());
  // the compartment drawn and its trees, never saved, are there
  ASSERT_EQ(woods().getCount(), 1);
  EXPECT_EQ(woods().getComp(0)->getEventDef(), f["events"]);
  EXPECT_EQ(ringText(woods().getComp(0)->gob->xy.at(0)), f["ring"]);
  EXPECT_EQ(listFolder(configFolder(), "current unreadable*").size(), 0u);
}

// without the terrain the set-up dialog shows; its Cancel ends the program before any window
TEST_F(RoadRun, DISABLED_NoTerrain) {
  bool shown = false;
  TTimer cancel;
  cancel.setInterval(50);
  cancel.onTimer = [&](TTimer* t) {
    auto* d = dynamic_cast<TsetUpDlg*>(Application.modalForm());
    if (!d) return;
    t->setEnabled(false);
    shown = true;
    click(d->cancelBut.get());
  };
  cancel.setEnabled(true);
  EXPECT_FALSE(start());
  EXPECT_TRUE(shown);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_FALSE(fileExists(workingCopy()));
}

// the sample project as run.sh installs it: the program opens on it, the compartments in their
// colours inside their rings on the Map tab
TEST_F(RoadRun, DISABLED_Sample) {
  ASSERT_TRUE(start());
  TForm1& w = openWindow();
  ASSERT_EQ(w.selected(), w.find(tabMap));
  ASSERT_EQ(woods().getCount(), 12);
  TmapPage& p = page();
  p.redrawMap();
  Tbm24& shown = p.vp2->topBm();
  Tbm24& base = p.vp2->baseBm();
  int checked = 0;
  for (int i = 0; i < woods().getCount(); ++i) {
    Tcompartment& c = *woods().getComp(i);
    // the centre of the ring's bounds lies inside these rounded rings
    const double x = (c.gob->x1 + c.gob->x2) / 2, y = (c.gob->y1 + c.gob->y2) / 2;
    int32_t xi = 0, yi = 0;
    p.vw->screenXY(x, y, xi, yi);
    ASSERT_TRUE(xi > 0 && yi > 0 && xi < shown.width() && yi < shown.height()) << c.name;
    Tbgr under, got;
    base.getPixel(xi, yi, under);
    shown.getPixel(xi, yi, got);
    // the woodland is laid over the base map at its opacity, a mixture in stripes of its
    // components' colours
    bool matched = false;
    std::string seen;
    for (int k = 0; k < c.getCount(); ++k) {
      const Tbgr want = toward(under, c.getComp(k)->getColour(), woods().opacity);
      matched = matched || (std::abs(got.red - want.red) <= 2 && std::abs(got.green - want.green) <= 2 &&
                            std::abs(got.blue - want.blue) <= 2);
      seen += " " + std::to_string(want.red) + "," + std::to_string(want.green) + "," + std::to_string(want.blue);
    }
    EXPECT_TRUE(matched) << c.name << ": " << int(got.red) << "," << int(got.green) << "," << int(got.blue)
                         << " is none of" << seen;
    if (matched) ++checked;
  }
  EXPECT_EQ(checked, 12);
}

// The program started and quit as main runs it, its window closed as its close button closes
// it; then the program's end. The parent checks the exit status: a store freed through the
// SQLite binding after it went, in the static destruction, would end the process by a signal.
TEST_F(RoadRun, DISABLED_Quit) {
  // a first start writes the web servers' settings as the other runs do; the program's own
  // start then makes the services afresh, as main's does
  ASSERT_TRUE(start());
  treeMan.reset();
  recent2.reset();
  r_settings::release();
  os.reset();
  bool closed = false;
  TTimer close;
  close.setInterval(50);
  close.onTimer = [&](TTimer* t) {
    TForm* main = Application.mainForm();
    if (!main || !main->visible() || !Form1 || !Form1->mapPage) return;
    t->setEnabled(false);
    // the yield tables in use, as the woodland's drawing uses them: their statements are open
    // (the run's species file, as the first start took it)
    treeMan = std::make_unique<TtreeMan>(*r_settings::settings().db, RoadEnv::species(), os->fconfig + "custom trees/");
    uint32_t stems = 0;
    EXPECT_GT(treeMan->treeHeight(1, 12, 30, stems), 0);
    closed = true;
    main->close();
  };
  close.setEnabled(true);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(closed);
  finalizeProgram();
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(treeMan, nullptr);
}

// ---------------------------------------------------------------- the runs, from the parent

namespace {
class MainRoad : public ::testing::Test {
protected:
  void SetUp() override {
    if (RoadEnv::inChild()) GTEST_SKIP() << "a run does not start runs of its own";
    if (!roadSamples().error.empty()) GTEST_FAIL() << roadSamples().error;
  }
  static void expectPassed(const RoadLayout::Result& r, const std::string& what) {
    EXPECT_EQ(r.status, 0) << what << "\n" << r.output;
  }
};
}  // namespace

TEST_F(MainRoad, TheFirstRunIsFoundAgainByTheSecond) {
  RoadLayout layout(true, true, true);
  expectPassed(layout.run("First"), "the first run");
  expectPassed(layout.run("Second"), "the second run");
}

TEST_F(MainRoad, WithoutSpeciesOrWaterBothRunsGoThrough) {
  struct Case {
    const char* name;
    bool water, species;
  } cases[] = {{"without species.db", true, false}, {"without the water database", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadLayout layout(true, c.water, c.species);
    expectPassed(layout.run("First"), "the first run");
    expectPassed(layout.run("Second"), "the second run");
  }
}

TEST_F(MainRoad, AFirstRunKilledAfterTheTreesLeavesAWorkingCopyThatOpens) {
  RoadLayout layout(true, true, true);
  bool signalled = false;
  const auto r = layout.run(
      "First",
      [&](pid_t pid, int fd) {
        char byte = 0;
        signalled = ::read(fd, &byte, 1) == 1;
        ::kill(pid, SIGKILL);
      },
      {{"SILVANTA_ROAD_KILL", "1"}});
  ASSERT_TRUE(signalled) << r.output;
  EXPECT_EQ(r.status, -SIGKILL);
  expectPassed(layout.run("AfterKill"), "the start after the kill");
}

TEST_F(MainRoad, TheProgramStartsAndQuitsWithExitCodeZero) {
  RoadLayout layout(true, true, true);
  ASSERT_TRUE(layout.installSampleProject());
  const auto r = layout.run("Quit");
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(MainRoad, WithoutTheTerrainTheSetUpDialogsCancelEndsTheProgram) {
  RoadLayout layout(false, true, true);
  expectPassed(layout.run("NoTerrain"), "the start without terrain");
}

TEST_F(MainRoad, TheSampleProjectOpensInItsColours) {
  RoadLayout layout(true, true, true);
  ASSERT_TRUE(layout.installSampleProject());
  expectPassed(layout.run("Sample"), "the start on the sample project");
}

TEST_F(MainRoad, TheFirstRunOnAnXServerShowsTheMapAndThePanorama) {
  if (commandOutput("command -v xvfb-run").empty()) GTEST_SKIP() << "xvfb-run is not installed";
  RoadLayout layout(true, true, true);
  // a folder of each pass's own: the two locale runs go side by side and each clears its pictures
  const char* pass = std::getenv("SILVANTA_TEST_PASS");
  const std::string shots = std::string(SILVANTA_BINARY_DIR) + "/gallery/" + (pass ? std::string(pass) + "/" : "");
  forceDirectories(shots);
  deleteFile(shots + "road_map.png");
  deleteFile(shots + "road_panorama.png");
  expectPassed(layout.run("First", nullptr, {{"SILVANTA_ROAD_SHOTS", shots}}, true), "the first run under Xvfb");
  EXPECT_TRUE(fileExists(shots + "road_map.png"));
  EXPECT_TRUE(fileExists(shots + "road_panorama.png"));
}
