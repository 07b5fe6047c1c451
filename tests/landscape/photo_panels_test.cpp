// The Photo-montage panels and page: edits of the photograph's record reaching the database,
// the export's pixels and its rectangle, failed exports, the mask brush, and the side items
// following the selection.
#include "landscape_fixture.h"
#include "basemap/r_download.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_pickers.h"
#include "geometry/r_base_view.h"
#include "landscape/r_bmBarrel.h"
#include "landscape/r_perspLite.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_page.h"
#include "landscape/s3_photo_panels.h"
#include "landscape/s3_photo_trees.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_filedialog.h"
#include "platform/p_files.h"
#include "platform/p_imageio.h"
#include "platform/p_window.h"
#include "project/s3_project_layers.h"
#include "raster/r_BitBase.h"
#include "raster/r_wic.h"
#include "services/r_log.h"
#include "storage/r_recent2.h"

#include <tuple>

namespace {
constexpr int W = 600, H = 300;
const Tbgr sky{230, 200, 150}, ground{60, 150, 90};
}  // namespace

class PhotoPanelsTest : public LandscapeTest {
protected:
  void SetUp() override {
    LandscapeTest::SetUp();
    Tbm24 photo;
    photo.setsize(W, H);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) photo.setPixel(c, r, r < H / 2 ? sky : ground);
    ASSERT_TRUE(BMsave(photo, file("photo.bmp")));
    ASSERT_TRUE(BMsave(photo, file("second.bmp")));
    look(320, 60, 0, 2);
    double fx, fy;
    at(600, 314, fx, fy);
    plant(fx, fy, 150);
    form = std::make_unique<TForm>();
    form->setBounds(10, 10, 900, 500);
    form->show();
    viewOwner = std::make_unique<TviewPanel2>(form.get());
    view = viewOwner.get();
    view->setBounds(0, 0, W, H);
    mon = std::make_unique<Tmontage>(project->db.get());
    mon->viewPoints = project->viewPoints.get();
    tm = std::make_unique<TtreeMontage>(&woods(), project->features.get(), mon.get());
  }
  void TearDown() override {
    viewOwner.reset();
    form.reset();
    tm.reset();
    mon.reset();
    LandscapeTest::TearDown();
  }
  photoParams stored(int uid) {
    TSQLiteStmt s = project->db->start("SELECT `params` FROM `photos` WHERE `uid` = " + std::to_string(uid));
    TMemoryStream m;
    if (project->db->getnext(s)) project->db->getBlob(s, 0, m);
    project->db->finish(s);
    return photoParamsFrom(m.memory(), static_cast<size_t>(m.size()));
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TviewPanel2> viewOwner;
  TviewPanel2* view = nullptr;
  // runs the message loop until done or the time is up: menu choices reach their panels
  // through a delayed event
  static void pump(const std::function<bool()>& done, int ms = 5000) {
    const uint32_t start = getTickCount();
    while (!done() && getTickCount() - start < static_cast<uint32_t>(ms)) Application.processMessages();
  }
  std::unique_ptr<Tmontage> mon;
  std::unique_ptr<TtreeMontage> tm;
};

TEST_F(PhotoPanelsTest, EditsOfTheRecordAreWrittenBackOnTheNextSelection) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  ASSERT_TRUE(mon->add(file("second.bmp")));
  ASSERT_TRUE(mon->select(0));
  TbarrelPanel bp(form.get(), mon.get(), nullptr);
  bp.setVp(view);
  // the projection check box alone switches the camera but does not mark the record changed:
  // another photograph chosen leaves the stored one as it was
  bp.menu->find(12)->checked = true;
  bp.doClick(bp.menu->find(12));
  EXPECT_TRUE(mon->p.isPanoramic);
  EXPECT_TRUE(bp.peL->fpanorama) << "the surface's camera was not set up anew";
  EXPECT_FALSE(mon->changed);
  ASSERT_TRUE(mon->select(1));
  EXPECT_FALSE(stored(0).isPanoramic);
  EXPECT_FALSE(stored(1).isPanoramic);

  // the export settings alone, one at a time: they change the record in memory only, and
  // another photograph chosen leaves the stored one as it was
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  sp.setVp(view);
  struct Case {
    int id, sub, percent;
    std::function<int(const photoParams&)> field;
    int want;
  };
  const Case cases[] = {{5, 0, 0, [](const photoParams& p) { return p.season; }, 0},
                        {6, 0, 70, [](const photoParams& p) { return p.photoIntensity; }, 70},
                        {7, 0, 30, [](const photoParams& p) { return p.treeSaturation; }, 30},
                        {8, 0, 10, [](const photoParams& p) { return p.windGrey; }, 10}};
  for (const Case& k : cases) {
    ASSERT_TRUE(mon->select(0));
    const int before = k.field(stored(0));
    ASSERT_NE(before, k.want) << k.id;
    // chosen through the panel's menu: a percent item, or "winter" in the season's list
    if (k.id != 5) {
      sp.menu->find(k.id)->setPercent(k.percent);
      ASSERT_TRUE(sp.menu->forceclick(k.id));
    } else {
      TmenuItem3* winter = sp.menu->find(5)->menu->getMi(3);
      ASSERT_EQ(winter->id, k.sub);
      sp.menu->doClick(winter);
      pump([&] { return mon->p.season == 0; });
    }
    EXPECT_EQ(k.field(mon->p), k.want) << k.id;
    EXPECT_FALSE(mon->changed) << k.id;
    ASSERT_TRUE(mon->select(1));
    EXPECT_EQ(k.field(stored(0)), before) << k.id;
    EXPECT_NE(k.field(stored(1)), k.want) << k.id;
  }
  // with another edit after them, the record goes to the database whole, the season and the
  // projection with it
  ASSERT_TRUE(mon->select(0));
  TmenuItem3* winter = sp.menu->find(5)->menu->getMi(3);
  sp.menu->doClick(winter);
  pump([&] { return mon->p.season == 0; });
  bp.setVp(view);
  bp.menu->find(12)->checked = true;
  bp.doClick(bp.menu->find(12));
  ASSERT_FALSE(mon->changed);
  bp.menu->find(8)->setValueD(3.5);
  bp.command(8);
  ASSERT_TRUE(mon->changed);
  ASSERT_TRUE(mon->select(1));
  EXPECT_EQ(stored(0).season, 0);
  EXPECT_TRUE(stored(0).isPanoramic);
  EXPECT_DOUBLE_EQ(stored(0).observerHeight, 3.5);
}

TEST_F(PhotoPanelsTest, ExportAppliesIntensitySaturationAndRectangle) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  sp.setVp(view);
  ASSERT_GT(tm->treesDrawn, 0);
  // full rectangle: the stored size; intensity 50 fades the photograph halfway to white
  mon->p.photoIntensity = 50;
  mon->p.treeSaturation = 0;
  ASSERT_TRUE(sp.saveAs(file("out.bmp")));
  Tbm24 out;
  ASSERT_TRUE(BMload(out, file("out.bmp")));
  ASSERT_EQ(out.width(), W);
  ASSERT_EQ(out.height(), H);
  int trees = 0;
  for (int r = 1; r < H; ++r)
    for (int c = 0; c < W - 1; ++c) {
      Tbgr p;
      out.getPixel(c, r, p);
      if (tm->used->getitem(c, r) == 1) {
        ++trees;
        EXPECT_LE(std::abs(p.red - p.green) + std::abs(p.green - p.blue), 2) << "a tree at saturation 0 is grey";
      } else {
        const Tbgr& src = r < H / 2 ? sky : ground;
        ASSERT_NEAR(p.red, (255 + src.red) / 2.0, 1) << c << "," << r;
        ASSERT_NEAR(p.green, (255 + src.green) / 2.0, 1) << c << "," << r;
      }
    }
  EXPECT_GT(trees, 20);
  // a masked tree pixel keeps the photograph
  mon->mask->fillBlack();
  ASSERT_TRUE(sp.saveAs(file("masked.bmp")));
  ASSERT_TRUE(BMload(out, file("masked.bmp")));
  for (int r = 1; r < H; r += 3)
    for (int c = 0; c < W - 1; c += 3)
      if (tm->used->getitem(c, r) == 1) {
        Tbgr p;
        out.getPixel(c, r, p);
        ASSERT_NEAR(p.green, (255 + (r < H / 2 ? sky : ground).green) / 2.0, 1);
      }
  // a rectangle partly beyond the photograph is cut to it, the trees staying in place
  mon->mask->fillWhite();
  mon->p.imageBox = TphotoBox{-100, 100, 300, 400};
  ASSERT_TRUE(sp.saveAs(file("part.bmp")));
  ASSERT_TRUE(BMload(out, file("part.bmp")));
  EXPECT_EQ(out.width(), 300);
  EXPECT_EQ(out.height(), H - 100);
  // outside or inverted: a message and nothing written
  for (TphotoBox b : {TphotoBox{700, 0, 900, 100}, TphotoBox{400, 0, 100, 300}}) {
    boxes.clear();
    mon->p.imageBox = b;
    EXPECT_FALSE(sp.saveAs(file("none.bmp")));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(fileExists(file("none.bmp")));
  }
  boxes.clear();
  // a write that fails answers false and leaves what stood there
  mon->p.imageBox = TphotoBox{0, 0, W, H};
  ASSERT_TRUE(forceDirectories(file("taken.jpg/")));
  EXPECT_FALSE(sp.saveAs(file("taken.jpg")));
  EXPECT_TRUE(directoryExists(file("taken.jpg")));
  EXPECT_FALSE(sp.saveAs(file("no such folder/out.jpg")));
  // black and white, as the check box's delayed change sets it: the photograph turns grey
  Tsidemenuitem* grey = sp.menu->find(9);
  grey->checked = true;
  grey->onCheckBox(grey);
  EXPECT_TRUE(mon->bb->grey);
  mon->p.photoIntensity = 100;
  ASSERT_TRUE(sp.saveAs(file("grey.bmp")));
  ASSERT_TRUE(BMload(out, file("grey.bmp")));
  for (int r : {5, H - 5}) {
    ASSERT_NE(tm->used->getitem(5, r), 1);
    Tbgr p;
    out.getPixel(5, r, p);
    EXPECT_LE(std::abs(p.red - p.green) + std::abs(p.green - p.blue), 2) << r;
    EXPECT_NE(p.green, (r < H / 2 ? sky : ground).green) << r;
  }
}

TEST_F(PhotoPanelsTest, SavingThroughTheMenuReportsAFailedWrite) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  sp.setVp(view);
  // the chooser notes each file among the recent ones, in this test's own configuration
  recent2.reset();
  std::string answer;
  onFileDialog = [&](const TfileDialogRequest&) { return std::vector<std::string>{answer}; };
  answer = file("montage.jpg");
  sp.command(1, 5);
  EXPECT_TRUE(fileExists(answer));
  EXPECT_TRUE(boxes.empty());
  // a name the writer cannot take: a folder stands there
  answer = file("taken.jpg");
  ASSERT_TRUE(forceDirectories(answer + "/"));
  sp.command(1, 5);
  onFileDialog = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not be written"), std::string::npos) << boxes[0];
  boxes.clear();
  recent2.reset();
}

// "save as" of the photograph panel writes the stored photograph to the file the user names.
TEST_F(PhotoPanelsTest, ThePhotographIsSavedAsTheStoredImage) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TphotoPanel pp(form.get(), mon.get());
  pp.setBounds(W + 10, 0, 250, 300);
  pp.setVp(view);
  // the panel drives the view: its events go to the panel, which does nothing with them
  EXPECT_EQ(pp.vp(), view);
  EXPECT_TRUE(static_cast<bool>(view->onEvent));
  recent2.reset();
  std::string answer = file("copy.png");
  onFileDialog = [&](const TfileDialogRequest&) { return std::vector<std::string>{answer}; };
  ASSERT_TRUE(pp.menu->forceclick(4));
  int w = 0, h = 0;
  ASSERT_TRUE(imageFileSize(answer, w, h)) << "no picture written";
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  EXPECT_TRUE(boxes.empty());
  // a name the writer cannot take (a folder stands there) is said, not passed over
  answer = file("taken.png");
  ASSERT_TRUE(forceDirectories(answer + "/"));
  ASSERT_TRUE(pp.menu->forceclick(4));
  onFileDialog = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not be written"), std::string::npos) << boxes[0];
  boxes.clear();
  recent2.reset();
}

TEST_F(PhotoPanelsTest, ExportRectangleEdgesStopOnePixelShort) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  sp.setVp(view);
  view->view().centrex = W / 2.0;
  view->view().centrey = H / 2.0;
  view->view().setmp(1);
  sp.doRefresh(&view->view());
  const TRect t0 = sp.T;
  sp.hit = 2;   // the left edge, dragged past the right one
  sp.dragEdges(t0.right + 50, t0.top);
  EXPECT_EQ(sp.T.left, t0.right - 1);
  EXPECT_EQ(mon->p.imageBox.Right - mon->p.imageBox.Left, 1);
  EXPECT_TRUE(mon->changed);
}

// The season item names the record's season; a damaged stored value names the nearest one.
TEST_F(PhotoPanelsTest, TheExportPanelShowsTheRecordsSeason) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  for (auto [season, want] : {std::pair{0, "winter"}, std::pair{2, "summer"}, std::pair{3, "autumn"},
                              std::pair{9, "autumn"}, std::pair{-4, "winter"}}) {
    mon->p.season = season;
    sp.setVp(view);
    EXPECT_EQ(sp.menu->find(TsavePanel::itemSeason)->leftText, want) << season;
  }
}

// The pointer finds the export rectangle's edges by the services' edge zones: 5 pixels out
// from and 5 (less one) in from each edge, and the cursor tells which.
TEST_F(PhotoPanelsTest, ExportRectangleEdgesAreFoundWithinFivePixels) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TsavePanel sp(form.get(), mon.get());
  sp.tm = tm.get();
  sp.setVp(view);
  sp.T = TRect{100, 80, 300, 220};
  const int midY = 150, midX = 200;
  struct Case {
    int x, y, hit, tool;
  };
  for (Case c : {Case{100, midY, 2, 43}, Case{95, midY, 2, 43}, Case{104, midY, 2, 43}, Case{105, midY, 0, 1},
                 Case{94, midY, 0, 1}, Case{296, midY, 8, 43}, Case{295, midY, 0, 1}, Case{304, midY, 8, 43},
                 Case{305, midY, 0, 1}, Case{midX, 80, 4, 44}, Case{midX, 224, 16, 44}, Case{100, 80, 6, 46},
                 Case{300, 219, 24, 46}, Case{300, 80, 12, 45}, Case{100, 219, 18, 45}, Case{midX, midY, 0, 1}}) {
    view->dragging = false;
    view->eventType = mvMove;
    view->view().cursorx = c.x;
    view->view().cursory = c.y;
    sp.doEvent(&view->view());
    EXPECT_EQ(sp.hit, c.hit) << c.x << "," << c.y;
    EXPECT_EQ(view->tool(), c.tool) << c.x << "," << c.y;
  }
}

TEST_F(PhotoPanelsTest, MaskBrushScalesWithTheViewAndRightClickCyclesTheTool) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TwoodPanel wp(form.get(), mon.get());
  wp.tm = tm.get();
  wp.setVp(view);
  view->view().setmp(2);
  auto logText = [] {
    if (!r_log::log) return std::string();
    std::string text = r_log::log->list ? r_log::log->list->text() : std::string();
    text += r_log::log->temp ? r_log::log->temp->text() : std::string();
    if (!r_log::log->filename().empty()) text += Tos::ReadTextFile(r_log::log->filename());
    return text;
  };
  const size_t logged = logText().size();
  wp.setDiameter(20);
  EXPECT_EQ(wp.diameter(), 20);
  EXPECT_EQ(wp.vp(), view);
  // the brush's steps in the run log, the pen's step with a view bound
  const std::string steps = logText().substr(logged);
  const size_t a = steps.find("diameter a 20"), b0 = steps.find("diameter b0"),
               b = steps.find("diameter b", b0 == std::string::npos ? 0 : b0 + 1), c = steps.find("diameter c");
  ASSERT_NE(a, std::string::npos) << steps;
  ASSERT_NE(b0, std::string::npos) << steps;
  ASSERT_NE(b, std::string::npos) << steps;
  ASSERT_NE(c, std::string::npos) << steps;
  EXPECT_LT(a, b0);
  EXPECT_LT(b0, b);
  EXPECT_LT(b, c);
  mon->changed = false;
  wp.paintStroke(100, 150, 300, 150, static_cast<int>(std::nearbyint(20 * view->view().mp())), false);
  int painted = 0;
  for (int r = 0; r < H; ++r) painted += mon->mask->isWhite(200, r) ? 0 : 1;
  EXPECT_NEAR(painted, 40, 1);
  // clear mask
  ASSERT_TRUE(wp.menu->forceclick(1));
  EXPECT_TRUE(mon->changed);
  EXPECT_TRUE(mon->mask->isWhite(200, 150));
  // right button: masking brush, eraser, pan, masking brush; stored for the project
  EXPECT_EQ(wp.tool, 61);
  for (int want : {62, 1, 61}) {
    view->eventType = mvOtherDown;
    wp.doEvent(&view->view());
    EXPECT_EQ(wp.tool, want);
    EXPECT_EQ(r_settings::settings().readInt(*project->db, "photo", "mask tool", 0), want);
  }
  // stored settings out of range (a project file from elsewhere): the diameter is held to
  // 2 .. 100 pixels and an unknown tool is the masking brush
  for (auto [stored, tool, diameter, toolNow] : {std::tuple{500, 7, 100, 61}, {1, 62, 2, 62}}) {
    r_settings::settings().writeInt(*project->db, "photo", "mask tool diameter", stored);
    r_settings::settings().writeInt(*project->db, "photo", "mask tool", tool);
    wp.UpdateButtons();
    EXPECT_EQ(wp.diameter(), diameter) << stored;
    EXPECT_EQ(wp.brushbm->width(), diameter) << stored;
    EXPECT_EQ(wp.tool, toolNow) << tool;
  }
}

// While a stroke is painted only its rectangle, grown by the brush radius, is composed again
// on the top layer; beyond it the top layer is the live layer as it was drawn.
TEST_F(PhotoPanelsTest, PaintingComposesTheStrokeGrownByTheBrushRadius) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TwoodPanel wp(form.get(), mon.get());
  wp.tm = tm.get();
  wp.setVp(view);
  ASSERT_EQ(wp.diameter(), 20);
  ASSERT_EQ(wp.tool, 61);
  // the photograph over the whole view, one photograph pixel a screen pixel
  view->view().centrex = W / 2.0;
  view->view().centrey = H / 2.0;
  view->view().setmp(1);
  view->redraw();
  const Tbgr marker{255, 0, 255};
  view->liveBm().fillAll(marker);
  view->doMouseDown(TMouseButton::mbLeft, 0, 300, 150);
  view->doMouseMove(0, 310, 150);
  auto composed = [&](int c, int r) {
    Tbgr p;
    view->topBm().getPixel(c, r, p);
    return colouri(p) != colouri(marker);
  };
  // the stroke from column 300 to 310 on row 150, grown by 10 pixels
  for (auto [c, r, want] : {std::tuple{320, 150, true}, {321, 150, false}, {290, 150, true}, {289, 150, false},
                            {305, 160, true}, {305, 161, false}, {305, 140, true}, {305, 139, false}})
    EXPECT_EQ(composed(c, r), want) << c << ", " << r;
  view->doMouseUp(TMouseButton::mbLeft, 0, 310, 150);
}

TEST_F(PhotoPanelsTest, PageSideItemsFollowTheSelection) {
  TphotoPage page(form.get(), project->db.get(), project->viewPoints.get(), &woods(), project->features.get(), 300);
  page.setBounds(0, 0, 900, 500);
  page.doClick(&page);
  page.sideBar->open(1);
  for (int code = 2; code <= 4; ++code) EXPECT_FALSE(page.sideBar->find(code)->fenabled) << code;
  ASSERT_NE(page.photoPanel, nullptr);
  EXPECT_FALSE(page.photoPanel->menu->find(2)->isEnabled());
  ASSERT_TRUE(page.photoPanel->addFile(file("photo.bmp")));
  for (int code = 2; code <= 4; ++code) EXPECT_TRUE(page.sideBar->find(code)->fenabled) << code;
  EXPECT_TRUE(page.vp->visible());
  // framed on the whole photograph with a tenth to spare on the tighter side
  const double mp = std::max(double(W) / page.vp->view().width(), double(H) / page.vp->view().height()) * 1.1;
  EXPECT_NEAR(page.vp->view().mp(), mp, 1e-9);
  // each panel takes its turn at the view; the read-out shows depths where the terrain lies
  page.sideBar->open(4);
  ASSERT_NE(page.savepanel, nullptr);
  forceDirectories("gallery");
  EXPECT_TRUE(Application.grab(&page).saveImage("gallery/photo_montage_export.png"));
  page.vp->view().worldx = W / 2.0;
  page.vp->view().worldy = H / 2.0 - 50;
  page.doCoord(&page.vp->view());
  EXPECT_EQ(page.readout.rfind("depth: ", 0), 0u) << page.readout;
  page.vp->view().worldy = H - 5;   // the sky
  page.doCoord(&page.vp->view());
  EXPECT_EQ(page.readout, "");
  // over the sky the read-out box stays at the top right corner, grey and empty
  EXPECT_EQ(Application.grab(&page).pixel(page.width() - 10, 5), TColor(0xDCDCDC));
  page.sideBar->open(2);
  EXPECT_TRUE(page.fovControl->visible());
  page.sideBar->open(3);
  EXPECT_FALSE(page.fovControl->visible());
  // deleting the selected photograph hides the view and disables the other items
  page.sideBar->open(1);
  page.photoPanel->deleteSelected();
  EXPECT_FALSE(page.vp->visible());
  for (int code = 2; code <= 4; ++code) EXPECT_FALSE(page.sideBar->find(code)->fenabled) << code;
  // another project in the working copy: the list is read again and nothing is selected
  ASSERT_TRUE(page.photoPanel->addFile(file("second.bmp")));
  r_settings::settings().writeInt(*project->db, "general", "uid", page.lastUid + 1);
  page.reenter();
  EXPECT_EQ(page.mon->uid, -1);
  EXPECT_FALSE(page.vp->visible());
  EXPECT_EQ(page.mon->list->count(), 1);
  // the page opens its first item again
  pump([&] { return page.sideBar->find(1)->fenabled && !page.sideBar->find(2)->fenabled; });
  EXPECT_TRUE(page.sideBar->find(1)->fenabled);
  for (int code = 2; code <= 4; ++code) EXPECT_FALSE(page.sideBar->find(code)->fenabled) << code;
  // the photograph chosen from the panel's list, as the user picks it
  TphotoPanel& pp = *page.photoPanel;
  Tsidemenuitem* choose = pp.menu->find(2);
  ASSERT_TRUE(choose->onPopulate);
  choose->onPopulate(choose);
  ASSERT_EQ(choose->menu->count(), 1);
  EXPECT_EQ(choose->menu->getMi(0)->caption, "second.bmp");
  pp.menu->doClick(choose->menu->getMi(0));
  pump([&] { return page.mon->uid >= 0; });
  EXPECT_GE(page.mon->uid, 0);
  EXPECT_TRUE(page.vp->visible());
  for (int code = 2; code <= 4; ++code) EXPECT_TRUE(page.sideBar->find(code)->fenabled) << code;
}

TEST_F(PhotoPanelsTest, ViewParametersPanelFitsTheCamera) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TbarrelPanel bp(form.get(), mon.get(), nullptr);
  bp.setVp(view);
  // the surface takes the photograph's aspect at 1000 pixels on the longer side
  EXPECT_EQ(bp.sfcBm->width(), 1000);
  EXPECT_EQ(bp.sfcBm->height(), 500);
  // the photograph's viewpoint is the project's: both viewpoint commands are off
  EXPECT_FALSE(bp.menu->find(13)->isEnabled());
  EXPECT_FALSE(bp.menu->find(14)->isEnabled());
  mon->p.bearing += 0.01;
  bp.updateButtons();
  EXPECT_TRUE(bp.menu->find(13)->isEnabled());
  EXPECT_TRUE(bp.menu->find(14)->isEnabled());
  // a bearing reached by dragging shows truncated
  mon->p.bearing = 90.129;
  bp.updateButtons();
  EXPECT_DOUBLE_EQ(bp.menu->find(5)->fvalueD, 90.12);
  // dragging 50 pixels right at 10 pixels a degree turns the camera 5 degrees left
  bp.ppd = 10;
  view->baseDragx = 50;
  view->baseDragy = -20;
  mon->changed = false;
  bp.doDragged(mon->bb.get());
  EXPECT_NEAR(mon->p.bearing, 85.129, 1e-9);
  EXPECT_NEAR(mon->p.tilt, -2, 1e-9);
  EXPECT_TRUE(mon->changed);
  // a drag tilts by what it moved, past the menu's range too
  bp.ppd = 10;
  view->baseDragx = 0;
  view->baseDragy = -250;
  bp.doDragged(mon->bb.get());
  EXPECT_NEAR(mon->p.tilt, -27, 1e-9);
  view->baseDragx = view->baseDragy = 0;
  // the menu's entry is the tilt (its pop-out takes values within -20 to 20 only)
  mon->changed = false;
  bp.menu->find(10)->setValueD(-12.5);
  bp.command(10);
  EXPECT_EQ(mon->p.tilt, -12.5);
  EXPECT_TRUE(mon->changed);
  // saved lens corrections: none, then one, which the panel applies when loaded
  EXPECT_FALSE(bp.menu->find(3)->isEnabled());
  mon->p.frot = 0.05;
  mon->saveTransform("lens");
  bp.updateButtons();
  EXPECT_TRUE(bp.menu->find(3)->isEnabled());
  mon->p.frot = 0;
  ASSERT_TRUE(mon->loadTransform("lens"));
  EXPECT_DOUBLE_EQ(mon->bb->frot, 0.05);
  // the surface: sky above, the terrain below, each ground pixel knowing its point and depth
  bp.menu->find(12)->checked = false;
  mon->p.bearing = 320, mon->p.tilt = 0;
  bp.renderSurface();
  Tbgr top;
  bp.sfcBm->getPixel(500, 10, top);
  EXPECT_EQ(colouri(top), TColor(0xFFFFFF));
  const xydRec near = bp.depthXY->getitem(500, 400);
  ASSERT_LT(near.depth, TdepthXY::unset);
  EXPECT_GT(near.depth, 9);
  EXPECT_LT(near.depth, 200);
  // the recorded ground point lies on the camera's ray through the pixel, on the terrain
  EXPECT_NEAR(mon->fd->getZ(near.x, near.y), GBter->getZ(near.x, near.y), 2);
  EXPECT_LT(std::hypot(near.x - obx, near.y - oby), 200);
  // the photograph deleted, the view drawn again paints no surface of it
  Tview& v = view->view();
  v.centrex = W / 2.0, v.centrey = H / 2.0;
  v.setmp(1);
  ASSERT_TRUE(mon->Delete(mon->uid));
  Tbm24& shown = *v.bm24();
  shown.fillRect(TRect{0, 0, shown.width(), shown.height()}, Tbgr{0, 0, 0}, 100);
  bp.doSurfaceDraw(&view->view());
  Tbgr middle;
  shown.getPixel(W / 2, H / 2, middle);
  EXPECT_EQ(colouri(middle), TColor(0));
}

// Lens corrections are saved under a name the user gives and loaded again by choosing that
// name from the menu's list; a name is a value like any other, quotes included.
TEST_F(PhotoPanelsTest, SavedTransformationsAreNamedAndChosenFromTheMenu) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TbarrelPanel bp(form.get(), mon.get(), nullptr);
  bp.setVp(view);
  TTimer answer;
  std::string typed;
  answer.setInterval(30);
  answer.onTimer = [&](TTimer* t) {
    auto* pick = dynamic_cast<TpickStr*>(Application.modalForm());
    if (!pick) return;
    t->setEnabled(false);
    pick->setValue(typed);
    pick->modalResult = TModalResult::mrOk;
  };
  auto saveAs = [&](const std::string& name) {
    typed = name;
    answer.setEnabled(true);
    bp.command(2);
  };
  mon->p.fov = 48.5, mon->p.frot = 0.05, mon->p.fsqueeze = 1.1, mon->p.fh = 0.9, mon->p.fv = 1.2;
  saveAs("  Farmer's lens ");
  EXPECT_EQ(project->db->GetRowCount("photo transforms"), 1);
  EXPECT_EQ(project->db->getS("photo transforms", "rot", {"`name` = ?", {std::string("Farmer's lens")}}), "0.05");
  // a blank name is refused
  saveAs("   ");
  EXPECT_EQ(boxes.size(), 1u);
  boxes.clear();
  EXPECT_EQ(project->db->GetRowCount("photo transforms"), 1);
  // the list offers the saved name; choosing it takes the correction back into the photograph
  mon->bb->clear();
  mon->p.fov = 30, mon->p.frot = 0, mon->p.fsqueeze = 1, mon->p.fh = 1, mon->p.fv = 1;
  mon->changed = false;
  bp.updateButtons();
  Tsidemenuitem* list = bp.menu->find(3);
  ASSERT_TRUE(list->isEnabled());
  bp.doPopulate(list);
  ASSERT_EQ(list->menu->count(), 1);
  TmenuItem3* entry = list->menu->getMi(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->caption, "Farmer's lens");
  bp.menu->doClick(entry);
  const uint32_t start = getTickCount();
  while (mon->p.frot == 0 && getTickCount() - start < 3000) Application.processMessages();
  EXPECT_DOUBLE_EQ(mon->p.fov, 48.5);
  EXPECT_DOUBLE_EQ(mon->p.frot, 0.05);
  EXPECT_DOUBLE_EQ(mon->p.fsqueeze, 1.1);
  // laid on the grid, and not cleared again: the list's entries carry the id of "clear"
  EXPECT_DOUBLE_EQ(mon->bb->frot, 0.05);
  EXPECT_TRUE(mon->changed);
}

// The surface under the photograph carries the national grid map within a kilometre of the
// observer (the map square is drawn once per observer position) and is white or grey beyond.
TEST_F(PhotoPanelsTest, SurfaceTakesTheMapTextureNearTheObserver) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  // the map's tile cache in the test's own folder, let go at the end
  struct Tiles {
    explicit Tiles(const std::string& dir) {
      releaseWebTiles();
      forcedDir = dir;
    }
    ~Tiles() { releaseWebTiles(); }
  } tiles(data->path() + "tiles/");
  // the map's cache holds a blue tile for every tile of the observer's square
  Tview square;
  square.box = TRect{0, 0, 2000, 2000};
  square.centrex = mon->p.x;
  square.centrey = mon->p.y;
  square.setmp(1);
  TosWmtsDB& client = *webTilesMan().OpenMap();
  TStringList need;
  client.DownloadCheck(square, need);
  ASSERT_FALSE(client.tiles.empty());
  TDIBSection tile(256, 256);
  tile.fill(RGB(0, 0, 220));
  std::string png;
  ASSERT_TRUE(encodeImageToBytes(tile, "png", png));
  TMemoryStream mem;
  mem.write(png.data(), static_cast<int64_t>(png.size()));
  const std::string table = std::to_string(client.zoomLevel);
  client.database().ExecSQL("CREATE TABLE IF NOT EXISTS \"" + table +
                            "\" (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
  for (const auto& [c, r] : client.tiles)
    client.database().ExecSQL("INSERT INTO \"" + table + "\" (col, row, date, tile) VALUES (" + std::to_string(c) +
                                  ", " + std::to_string(r) + ", " + std::to_string(julianDayNow()) + ", ?)",
                              &mem);

  TbarrelPanel bp(form.get(), mon.get(), nullptr);
  bp.setVp(view);
  ASSERT_EQ(bp.bm->width(), 2000);
  EXPECT_EQ(bp.lastox, mon->p.x);
  mon->p.bearing = 320, mon->p.tilt = 0;
  bp.renderSurface();
  int mapped = 0, plain = 0;
  for (int row = 0; row < bp.sfcBm->height(); row += 5)
    for (int col = 0; col < bp.sfcBm->width(); col += 5) {
      const xydRec g = bp.depthXY->getitem(col, row);
      if (g.depth >= TdepthXY::unset) continue;
      Tbgr c;
      bp.sfcBm->getPixel(col, row, c);
      const bool inSquare = std::fabs(g.x - mon->p.x) < 990 && std::fabs(g.y - mon->p.y) < 990;
      const bool outSquare = std::fabs(g.x - mon->p.x) > 1010 || std::fabs(g.y - mon->p.y) > 1010;
      if (inSquare) {
        ++mapped;
        EXPECT_GT(c.blue, c.red + 40) << "ground " << g.x << ", " << g.y << " is not the map's colour";
      } else if (outSquare && c.red != 255) {
        ++plain;
        EXPECT_EQ(c.red, c.blue) << "ground beyond the map square is white or grey";
      }
    }
  EXPECT_GT(mapped, 100);
  EXPECT_GT(plain, 10);
}

// The lens correction's handles, driven by the pointer over the photograph: the rotation
// handle shows its hint, and dragged straight above the centre it turns the photograph a
// quarter; the release hands the correction to the photograph's record.
TEST_F(PhotoPanelsTest, DraggingTheRotationHandleTurnsThePhotographAndRecordsIt) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TbarrelPanel bp(form.get(), mon.get(), nullptr);
  bp.setBounds(W + 10, 0, 250, 400);   // beside the photograph, as the side bar holds it
  bp.setVp(view);
  Tview& v = view->view();
  v.centrex = W / 2.0;
  v.centrey = H / 2.0;
  v.setmp(1.25);
  TbmBarrel& bb = *mon->bb;
  bb.refreshGrid(v);
  const TPoint handle{bb.pt[8].xi, bb.pt[8].yi};
  ASSERT_TRUE(handle.x > 0 && handle.x < W && handle.y > 0 && handle.y < H) << handle.x << "," << handle.y;
  auto at = [&](int x, int y) { return view->clientToScreen(TPoint{x, y}); };
  Application.simulateMouse(WM_MOUSEMOVE, at(handle.x - 20, handle.y));
  Application.simulateMouse(WM_MOUSEMOVE, at(handle.x, handle.y));
  EXPECT_EQ(bb.hit, 8);
  EXPECT_EQ(view->hint, "rotate");
  mon->changed = false;
  // straight above the centre, 100 photograph pixels up
  int32_t tx = 0, ty = 0;
  v.screenXY(W / 2.0, H / 2.0 + 100, tx, ty);
  Application.simulateMouse(WM_LBUTTONDOWN, at(handle.x, handle.y));
  for (int k = 1; k <= 4; ++k)
    Application.simulateMouse(WM_MOUSEMOVE,
                              at(handle.x + (tx - handle.x) * k / 4, handle.y + (ty - handle.y) * k / 4));
  Application.simulateMouse(WM_LBUTTONUP, at(tx, ty));
  EXPECT_NEAR(bb.frot, M_PI / 2, 0.02);
  EXPECT_EQ(bb.hit, -1);
  EXPECT_NEAR(mon->p.frot, bb.frot, 1e-12) << "the release did not reach the photograph's record";
  EXPECT_TRUE(mon->changed);
  // away from every handle the hint goes
  Application.simulateMouse(WM_MOUSEMOVE, at(20, 20));
  EXPECT_EQ(bb.hit, -1);
  EXPECT_TRUE(view->hint.empty()) << view->hint;
}

// The fine-tuning slider over the photograph sets the photograph's field of view once it is
// let go; while it is dragged only the surface is stretched.
TEST_F(PhotoPanelsTest, TheFieldOfViewSliderSetsThePhotographsFieldOfView) {
  ASSERT_TRUE(mon->add(file("photo.bmp")));
  TfovControl fc(form.get());
  TbarrelPanel bp(form.get(), mon.get(), &fc);
  bp.setBounds(W + 10, 0, 250, 400);
  bp.setVp(view);
  EXPECT_DOUBLE_EQ(fc.fov(), mon->p.fov);
  mon->changed = false;
  const double want = mon->p.fov + 2.5;
  fc.scroll->setValue(want);
  fc.scroll->dragging = true;
  fc.scroll->onChange(fc.scroll);
  EXPECT_NE(mon->p.fov, want) << "taken while the slider was still dragged";
  fc.scroll->dragging = false;
  fc.scroll->onChange(fc.scroll);
  EXPECT_DOUBLE_EQ(mon->p.fov, want);
  EXPECT_TRUE(mon->changed);
  EXPECT_DOUBLE_EQ(bp.menu->find(4)->fvalueD, std::trunc(want * 100) / 100);
}
