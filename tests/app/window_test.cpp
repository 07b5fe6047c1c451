// The main window driven as a user would: its tabs, F1 saving through the project's one safe
// save, the recovery from a working copy that will not open, and the close in order.
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "app/s3_mapPage.h"
#include "app/s3_projectPanel.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_preview.h"
#include "landscape/s3_ortho_page.h"
#include "landscape/s3_photo_page.h"
#include "landscape/silvanta3main_page.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_events.h"
#include "project/s3_woodland.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "terrain3d/r_orthoView2.h"
#include "vector/r_Dra.h"
#include "app_fixture.h"
#include "controls/r_edit_sidebar.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "services/r_Monitors.h"
#include "services/r_base_ini.h"
#include "storage/r_sqlite.h"

namespace {
class WindowTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    writePathsList("terrain=" + sampleTerrain() + "\r\n");
    ASSERT_TRUE(start());
  }
  static bool isProjectFile(const std::string& f) {
    std::string error;
    return Tsilvanta::checkProjectFile(f, true, error);
  }
  void keyUp(int vk) {
    // the key the window system gives the main window, queued as it would queue it
    Application.postMessage(form.get(), WM_KEYUP, static_cast<uint32_t>(vk), 0);
    Application.processMessages();
  }
};
}  // namespace

TEST_F(WindowTest, TabsComeAfterTheFirstShowAndEachPageIsMadeOnFirstChoice) {
  form = std::make_unique<TForm1>();
  EXPECT_EQ(form->tabCount(), 0);
  EXPECT_TRUE(form->started);
  form->setBounds(0, 0, 1204, 700);
  form->showMain();
  EXPECT_EQ(form->tabCount(), 0);   // the tabs come 50 ms later
  waitFor([&] { return form->selected() != nullptr; }, 60000);
  ASSERT_EQ(form->tabCount(), 6);
  const std::pair<const char*, int> expected[] = {{"Map", 1}, {"Panorama", 2}, {"Orthographic view", 5},
                                                  {"Photo-montage", 3}, {"Surface analysis", 4}, {"System set-up", 9}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(form->getTab(i)->name(), expected[i].first);
    EXPECT_EQ(form->getTab(i)->id, expected[i].second);
  }
  ASSERT_EQ(form->selected(), form->find(tabMap));
  ASSERT_NE(form->mapPage, nullptr);
  EXPECT_TRUE(form->mapPage->visible());
  EXPECT_EQ(form->filename(), "");
  EXPECT_EQ(form->status(), "not saved");
  EXPECT_EQ(form->landscapePage, nullptr);

  click(form->find(tabPanorama));
  EXPECT_EQ(form->selected(), form->find(tabPanorama));
  ASSERT_NE(form->landscapePage, nullptr);
  EXPECT_FALSE(form->mapPage->visible());
  click(form->find(tabMap));
  EXPECT_TRUE(form->mapPage->visible());
  EXPECT_FALSE(form->landscapePage->visible());

  // the map page lays out its left column at the window's divide
  TmapPage& page = *form->mapPage;
  EXPECT_EQ(page.side->width(), page.divide());
  EXPECT_EQ(page.vp2->left(), page.divide());
  EXPECT_EQ(page.side->count(), 7);
  EXPECT_EQ(page.side->getitem(0)->caption, "Project");
  EXPECT_EQ(page.side->getitem(6)->code, 20);
}

// the inventory the set-up page fetched into the common data folder is opened though no
// location names it
TEST_F(WindowTest, TheInventoryInTheCommonDataFolderIsOpenedWithoutALocation) {
  ASSERT_EQ(includeTrailingSlash(os->commonDataDir), commonFolder());
  ASSERT_EQ(recent2->getLoc("National Forest Inventory"), "");
  forceDirectories(commonFolder() + "nf_roads");
  ASSERT_TRUE(writeFileAtomic(commonFolder() + "nf_roads/National_Forest_Estate_Roads_GB.shp", ""));
  form = std::make_unique<TForm1>();
  EXPECT_NE(nfi, nullptr);
}

TEST_F(WindowTest, TheOrthographicAndPhotoMontageTabsMakeTheirPages) {
  openWindow();
  click(form->find(tabOrtho));
  auto* ortho = dynamic_cast<TorthoPage*>(form->orthoPage.get());
  ASSERT_NE(ortho, nullptr);
  EXPECT_TRUE(ortho->visible());
  // the block view covers the Map tab's area
  EXPECT_EQ(ortho->ov->view(), form->mapPage->vw);
  settleDelayed();   // the second drawing comes a moment later
  forceDirectories("gallery");
  EXPECT_TRUE(Application.grab(ortho).saveImage("gallery/orthographic_page.png"));
  click(form->find(tabPhoto));
  auto* photo = dynamic_cast<TphotoPage*>(form->photoPage.get());
  ASSERT_NE(photo, nullptr);
  waitFor([&] { return photo->photoPanel != nullptr; }, 5000);
  ASSERT_NE(photo->photoPanel, nullptr);
  EXPECT_FALSE(photo->vp->visible());   // no photograph yet
  // back to the tab after another project was opened into the working copy: deselected
  click(form->find(tabMap));
  // the orthographic view drew over the map's live layer; the map's transform is the top
  // layer's again, which the copyright lines and the arc are written on
  EXPECT_EQ(form->mapPage->vw->bm24(), &form->mapPage->vp2->topBm());
  r_settings::settings().writeInt(*form->project->db, "general", "uid", photo->lastUid + 1);
  click(form->find(tabPhoto));
  EXPECT_EQ(photo->lastUid, r_settings::settings().readInt(*form->project->db, "general", "uid", 0));
  click(form->find(tabOrtho));
  EXPECT_TRUE(ortho->visible());
}

TEST_F(WindowTest, F1WithoutAFileNameSavesAsAndThenSavesToThatFile) {
  openWindow();
  // a draped base-map image cached for the project as it was
  TbaseCache& cache = *form->mapPage->landscapeMap->baseCache;
  const int before = form->project->uid;
  cache.setId(before);
  cache.wid = TbaseCache::minWid;
  Tbm24 level;
  level.setsize(cache.wid, cache.wid);
  level.fillAll(Tbgr{10, 200, 30});
  cache.add(1, level);
  std::string target = data->file("documents/first.silvantadb");
  choices.push_back(target);
  keyUp(VK_F1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, TfileDialogKind::save);
  EXPECT_TRUE(isProjectFile(target));
  EXPECT_EQ(form->filename(), target);
  EXPECT_EQ(form->status(), "");
  EXPECT_EQ(form->project->fname, target);
  EXPECT_GE(recent->getGroup("silvantadb").indexOf(target), 0);
  const int uid = form->project->uid;
  // the saved-as project has an identity of its own, and the cached image follows it
  EXPECT_NE(uid, before);
  EXPECT_EQ(form->mapPage->landscapeMap->projectId(), uid);
  Tbm24 got;
  ASSERT_TRUE(cache.get(1, got));
  EXPECT_EQ(got.width(), TbaseCache::minWid);

  // now with a name: saved to it without asking, same identity, whichever control of the
  // window the key was given to
  deleteFile(target);
  Application.postMessage(form->mapPage->vp2.get(), WM_KEYUP, VK_F1, 0);
  Application.processMessages();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(isProjectFile(target));
  EXPECT_EQ(form->project->uid, uid);
  EXPECT_TRUE(boxes.empty());
}

// The caption bar names the project, the window's own title stays the program's; "save as"
// asks for a project file every time, a named project too.
// F1 on the Surface analysis tab saves the settings chosen there with the project, though the
// tab was never left
TEST_F(WindowTest, F1OnTheAnalysisTabSavesItsSettingsWithTheProject) {
  openWindow();
  click(form->find(tabAnalysis));
  auto* page = dynamic_cast<TanalysisPage*>(form->analysisPage.get());
  ASSERT_NE(page, nullptr);
  page->anl->zStep = 7;
  const std::string target = data->file("documents/analysed.silvantadb");
  choices.push_back(target);
  keyUp(VK_F1);
  ASSERT_TRUE(isProjectFile(target));
  TliteDB saved;
  saved.setfile(target);
  r_settings::settings().setTable("analysis");
  const double stored = r_settings::settings().readDouble(saved, "settings", "z step", 0);
  r_settings::settings().setTable("settings");
  EXPECT_DOUBLE_EQ(stored, 7);
}

TEST_F(WindowTest, TheCaptionNamesTheProjectAndSaveAsAsksForAProjectFile) {
  openWindow();
  EXPECT_EQ(form->caption(), "Silvanta 3");
  EXPECT_EQ(form->filename(), "");
  choices.push_back(data->path() + "documents/first.silvantadb");
  keyUp(VK_F1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(form->filename(), data->path() + "documents/first.silvantadb");
  EXPECT_EQ(form->caption(), "Silvanta 3");

  const std::string elsewhere = data->path() + "woods/";
  forceDirectories(elsewhere);
  ASSERT_TRUE(form->project->saveProject(elsewhere + "second.silvantadb", false));
  form->showFileName(form->project->fname);
  EXPECT_EQ(form->filename(), elsewhere + "second.silvantadb");
  choices.push_back("");
  keyUp(VK_F1);   // saves to its file without asking
  EXPECT_EQ(requests.size(), 1u);
  ASSERT_FALSE(form->saveProject(4));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, TfileDialogKind::save);
  ASSERT_FALSE(requests[1].filters.empty());
  EXPECT_EQ(requests[1].filters.front().second, "silvantadb");
  EXPECT_EQ(form->project->fname, elsewhere + "second.silvantadb");
}

TEST_F(WindowTest, CancelledSaveAsAndASaveIntoAVanishedFolderChangeNothing) {
  openWindow();
  choices.push_back("");
  keyUp(VK_F1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(form->filename(), "");
  EXPECT_EQ(recent->getGroup("silvantadb").count(), 0);

  // a project saved once, whose folder then goes: the save says so and nothing else changes
  std::string folder = data->path() + "gone/";
  forceDirectories(folder);
  ASSERT_TRUE(form->project->saveProject(folder + "p.silvantadb", false));
  form->showFileName(form->project->fname);
  ASSERT_TRUE(deleteFile(folder + "p.silvantadb"));
  ASSERT_TRUE(removeDir(excludeTrailingSlash(folder)));
  boxes.clear();
  keyUp(VK_F1);
  EXPECT_FALSE(directoryExists(folder));
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(boxSaid("not saved"));
  EXPECT_EQ(form->project->fname, folder + "p.silvantadb");
  EXPECT_EQ(form->filename(), folder + "p.silvantadb");
}

TEST_F(WindowTest, AWorkingCopyOfRandomBytesIsKeptAsideAndABlankProjectOpens) {
  std::string working = configFolder() + "current.silvantadb";
  std::string junk(64 * 1024, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
  ASSERT_TRUE(writeFileAtomic(working, junk));
  openWindow();
  EXPECT_FALSE(boxes.empty());
  // the bytes are still there, beside the new working copy, under a dated name
  std::string kept;
  for (const auto& e : listFolder(configFolder(), "current unreadable*"))
    kept = configFolder() + e.name;
  ASSERT_FALSE(kept.empty());
  std::string back;
  ASSERT_TRUE(readFileBytes(kept, back));
  EXPECT_EQ(back, junk);
  EXPECT_TRUE(boxSaid(kept));
  EXPECT_TRUE(isProjectFile(working));
  EXPECT_EQ(form->filename(), "");
}

TEST_F(WindowTest, ClosingWritesTheWindowStateAndLeavesAWorkingCopyThatReopens) {
  openWindow();
  r_settings::settings().writestring("screen", "maximized", "unset");
  form->project->gaz->setscale(12345);
  form->FormClose();
  EXPECT_EQ(form->project, nullptr);
  EXPECT_EQ(form->mapPage, nullptr);
  EXPECT_EQ(GBter, nullptr);
  EXPECT_EQ(commonData, nullptr);
  EXPECT_EQ(profiles, nullptr);
  EXPECT_EQ(r_settings::settings().readString("screen", "maximized", ""), "no");
  form.reset();
  // the next start reopens the working copy as it was left
  Tsilvanta again("");
  EXPECT_FALSE(again.failed());
  EXPECT_EQ(again.gaz->scale(), 12345);
}

TEST_F(WindowTest, ClosingTheMapPageLetsGoOfTheWoodlandBeforeTheProjectGoes) {
  openWindow();
  auto& w = *form->project->woodland.get();
  const int k = w.add("k", TpolyXyValues{{{299000, 699000}, {299100, 699000}, {299100, 699100}, {299000, 699100},
                                          {299000, 699000}}});
  Tgob* held = w.getComp(k)->gob;
  Ts3Events& events = *form->mapPage->s3e;
  events.setG(w.fg);
  // a compartment held by the shape editor, as a click with the edit tool leaves it
  events.editTool->em->setGob(held);
  // the main window's close runs the map page's close before it frees the project: nothing of
  // the dispatcher points into the woodland afterwards
  form->mapPage->closedown();
  EXPECT_EQ(events.liveG(), nullptr);
  EXPECT_EQ(events.editTool->em->fgob, nullptr);
  EXPECT_EQ(events.editTool->em->fg, nullptr);
  EXPECT_EQ(held->state, 0);
  form->FormClose();
  EXPECT_EQ(form->project, nullptr);
}

// The map page's close frees the draped map, the preview and the viewpoint, navigate and
// compartment panels, keeps the preview's open state for the next run, and runs none of the
// steps it had posted; the window's close after it ends cleanly.
TEST_F(WindowTest, TheMapPagesCloseFreesItsViewsAndPanelsAndKeepsThePreviewsState) {
  openWindow();
  TmapPage& page = *form->mapPage;
  page.side->open(3);
  ASSERT_NE(page.viewPointPanel, nullptr);
  TsideItem* viewpointItem = page.side->find(3);
  TsideItem* navigateItem = page.side->find(20);
  ASSERT_NE(navigateItem->panel(), nullptr);
  r_settings::settings().writestring("settings", "preview open", "unset");
  page.preview->open = true;
  // an arc let go posts a step that reaches the preview a moment later
  page.doArcHit(nullptr);
  page.closedown();
  EXPECT_EQ(r_settings::settings().readString("settings", "preview open", ""), "yes");
  EXPECT_EQ(page.landscapeMap, nullptr);
  EXPECT_EQ(page.landscape->landscapeMap, nullptr);
  EXPECT_EQ(page.preview, nullptr);
  EXPECT_EQ(page.viewPointPanel, nullptr);
  EXPECT_EQ(page.navPanel, nullptr);
  EXPECT_EQ(page.compartmentpanel, nullptr);
  EXPECT_EQ(viewpointItem->panel(), nullptr);
  EXPECT_EQ(navigateItem->panel(), nullptr);
  EXPECT_EQ(GBter, nullptr);
  EXPECT_EQ(GBwater, nullptr);
  settleDelayed();
  ASSERT_TRUE(form->FormClose());
  EXPECT_EQ(form->mapPage, nullptr);
}

// The left column is the window's divide, however little of the page the map is left.
TEST_F(WindowTest, TheMapPagesLeftColumnIsTheWindowsDivide) {
  openWindow();
  TmapPage& page = *form->mapPage;
  const int w = form->xDivide();
  page.setBounds(page.left(), page.top(), w + 4, page.height());
  Application.processMessages();
  EXPECT_EQ(page.divide(), w);
  EXPECT_EQ(page.side->width(), w);
  EXPECT_EQ(page.preview->width(), w);
  EXPECT_EQ(page.vp2->left(), w);
  EXPECT_EQ(page.vp2->width(), 4);
}

// The help button hands the manual to the shell, which logs a file that is not there; the
// window says nothing of its own
TEST_F(WindowTest, TheHelpButtonLeavesAMissingManualToTheShell) {
  openWindow();
  ASSERT_FALSE(fileExists(TForm1::manualFile()));
  ASSERT_TRUE(form->onHelp);
  boxes.clear();
  form->onHelp(form.get());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->cursor(), crDefault);
}

TEST_F(WindowTest, MaximizingShowsTheMapPageAgainAtTheNewSize) {
  openWindow();
  bool hiddenDuring = false;
  auto previous = form->onMaximized;
  form->onMaximized = [&, previous](TObject* s) {
    previous(s);
    if (!s) hiddenDuring = !form->mapPage->visible();
  };
  form->doCommand(-1);
  waitFor([&] { return form->mapPage->visible() && form->mapPage->width() == form->clientrect().width(); });
  EXPECT_TRUE(form->maximized());
  EXPECT_TRUE(hiddenDuring);
  EXPECT_TRUE(form->mapPage->visible());
  EXPECT_EQ(form->mapPage->width(), form->clientrect().width());
}

// The window manager learns the smallest size, so that neither its own sizing nor a box the
// program is given can make the window smaller than its caption and tabs need.
TEST_F(WindowTest, TheWindowManagerIsToldTheSmallestSize) {
  openWindow();
  const TSize smallest{os->gp(720), os->gp(580)};
  EXPECT_EQ(form->minimumSize(), smallest);
  // the window system's resize goes past the form's own setBounds
  form->TWinControl::setBounds(0, 0, 600, 400);
  Application.processMessages();
  EXPECT_EQ(form->width(), smallest.cx);
  EXPECT_EQ(form->height(), smallest.cy);
}

// A new size draws the map once, and that drawing is the one a redraw at the new size gives.
TEST_F(WindowTest, ANewSizeDrawsTheMapOnceAsARedrawWould) {
  openWindow();
  TmapPage& page = *form->mapPage;
  for (auto [w, h] : {std::pair{900, 560}, {1100, 640}}) {
    SCOPED_TRACE(w);
    const int before = page.mapDraws;
    page.setBounds(page.left(), page.top(), w, h);
    Application.processMessages();
    ASSERT_EQ(page.vp2->width(), w - page.divide());
    ASSERT_EQ(page.vp2->height(), h);
    EXPECT_EQ(page.mapDraws, before + 1);
    Tbm24& base = page.vp2->baseBm();
    ASSERT_EQ(base.width(), page.vp2->width());
    const std::string drawn = base.saveToBytes();
    page.redrawMap();
    EXPECT_EQ(page.mapDraws, before + 2);
    EXPECT_TRUE(drawn == base.saveToBytes());
  }
}

TEST_F(WindowTest, AWindowClosedMaximizedOpensMaximizedAndRestoresToTheBoxItHadBefore) {
  TRect t = workarea();
  settings().writestring("settings", "last box", "yes,20,30,820,630");
  form = std::make_unique<TForm1>();
  form->showMain();
  waitFor([&] { return form->mapPage && form->mapPage->boundsRect() == form->clientrect(); }, 60000);
  EXPECT_TRUE(form->maximized());
  EXPECT_EQ(form->left(), t.left);
  EXPECT_EQ(form->top(), t.top);
  EXPECT_EQ(form->width(), t.width());
  // the caption's restore button, pressed as the user presses it
  int cell = form->width() - form->capH() - form->capH() / 2;
  TPoint p = form->clientToScreen(TPoint{cell, 10});
  Application.simulateMouse(WM_MOUSEMOVE, p);
  Application.simulateMouse(WM_LBUTTONDOWN, p);
  Application.simulateMouse(WM_LBUTTONUP, p);
  Application.processMessages();
  EXPECT_FALSE(form->maximized());
  EXPECT_EQ(form->boundsRect(), Rect(t.left + 20, t.top + 30, t.left + 820, t.top + 630));
  form->closedown();
  EXPECT_EQ(settings().readString("settings", "last box", ""),
            "no," + std::to_string(t.left + 20) + "," + std::to_string(t.top + 30) + ",800,600");
}

TEST_F(WindowTest, KeysReachTheMapViewOnlyOnTheMapTab) {
  openWindow();
  Tview& v = *form->mapPage->vw;
  v.key = 0;
  keyUp('X');
  EXPECT_EQ(v.key, 'X');
  EXPECT_EQ(v.shiftState, 0u);
  // a key with Shift and Ctrl held reaches the view with them
  Application.simulateKey(WM_KEYDOWN, VK_SHIFT);
  Application.simulateKey(WM_KEYDOWN, VK_CONTROL);
  keyUp('Z');
  EXPECT_EQ(v.key, 'Z');
  EXPECT_EQ(v.shiftState, MK_SHIFT | MK_CONTROL);
  Application.simulateKey(WM_KEYUP, VK_CONTROL);
  Application.simulateKey(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(v.key, VK_SHIFT);
  EXPECT_EQ(v.shiftState, 0u);
  click(form->find(tabPhoto));
  ASSERT_EQ(form->selected(), form->find(tabPhoto));
  v.key = 0;
  keyUp('Y');
  EXPECT_EQ(v.key, 0);
}

// A new size that reaches the map while it draws (its page laid out again meanwhile) is not
// lost: no drawing starts inside another, and once the drawing under way has ended the map
// is drawn at the new size, as a redraw at that size draws it.
TEST_F(WindowTest, ANewSizeThatComesWhileTheMapDrawsIsDrawnOnceTheDrawingEnds) {
  openWindow();
  TmapPage& page = *form->mapPage;
  TviewPanel2& map = *page.vp2;
  const int w0 = map.width();
  auto draw = map.onDraw;
  int depth = 0, deepest = 0;
  std::vector<int> drawnAt;
  bool resizeNow = true;
  map.onDraw = [&](Tview* v) {
    deepest = std::max(deepest, ++depth);
    draw(v);
    drawnAt.push_back(v->box.width());
    if (resizeNow) {
      resizeNow = false;
      page.setBounds(page.left(), page.top(), page.width() - 120, page.height());
      os->getabort();
    }
    --depth;
  };
  page.redrawMap();
  Application.processMessages();
  const int w1 = map.width();
  ASSERT_EQ(w1, w0 - 120);
  EXPECT_EQ(deepest, 1);
  ASSERT_GE(drawnAt.size(), 2u);
  EXPECT_EQ(drawnAt.front(), w0);
  EXPECT_EQ(drawnAt.back(), w1);
  Tbm24& base = map.baseBm();
  ASSERT_EQ(base.width(), w1);
  const std::string drawn = base.saveToBytes();
  map.onDraw = draw;
  page.redrawMap();
  EXPECT_TRUE(drawn == base.saveToBytes());
}

// The window system's close while long work runs (here the map's drawing, which looks for Esc
// through the input pump): the work runs on, as only Esc ends it early, nothing is freed under
// it, and once control is back in the loop the window closes as any close does, saving the
// window state and the project.
TEST_F(WindowTest, ACloseThatComesWhileTheMapDrawsWaitsForTheDrawingAndClosesAfterIt) {
  openWindow();
  r_settings::settings().writestring("screen", "maximized", "unset");
  TviewPanel2& map = *form->mapPage->vp2;
  auto draw = map.onDraw;
  bool closeNow = true, stopAsked = false, pageKept = false;
  map.onDraw = [&](Tview* v) {
    draw(v);
    if (!closeNow) return;
    closeNow = false;
    Application.simulateClose(form.get());
    os->setabort(false);
    stopAsked = os->getabort();
    pageKept = form->mapPage && form->project && GBter;
  };
  form->mapPage->redrawMap();
  EXPECT_FALSE(stopAsked);
  EXPECT_TRUE(pageKept);
  ASSERT_NE(form->mapPage, nullptr);
  map.onDraw = draw;
  form->project->gaz->setscale(23456);
  Application.processMessages();
  EXPECT_EQ(form->mapPage, nullptr);
  EXPECT_EQ(form->project, nullptr);
  EXPECT_EQ(GBter, nullptr);
  EXPECT_EQ(r_settings::settings().readString("screen", "maximized", ""), "no");
  // the close waits no more: later work runs on
  os->setabort(false);
  EXPECT_FALSE(os->getabort());
  form.reset();
  Tsilvanta again("");
  EXPECT_FALSE(again.failed());
  EXPECT_EQ(again.gaz->scale(), 23456);
}

// At the smallest size the window manager allows, the tabs end left of the caption's buttons:
// a click on the help, minimise, maximise or close button reaches the caption, not a tab.
TEST_F(WindowTest, AtTheSmallestSizeTheTabsLeaveTheCaptionButtonsFree) {
  openWindow();
  form->TWinControl::setBounds(0, 0, 300, 200);
  Application.processMessages();
  EXPECT_EQ(form->width(), form->minimumSize().cx);
  // the page is refitted, and the tabs laid out, a moment after the window system's new size
  waitFor([&] { return mapTabReady(); });
  ASSERT_TRUE(mapTabReady());
  ASSERT_GT(form->tabCount(), 0);
  TformTab* last = form->getTab(form->tabCount() - 1);
  const int buttons = form->width() - 4 * form->capH();
  EXPECT_LE(last->left() + last->width(), buttons);
  for (int k = 0; k < 4; ++k) {
    const TPoint p = form->clientToScreen(TPoint{buttons + k * form->capH() + form->capH() / 2, form->capH() / 2});
    EXPECT_EQ(Application.controlAtPos(p), static_cast<TWinControl*>(form.get())) << "button " << k;
  }
}

// The window system's close, or the session's end, that comes while a dialog's own loop runs
// inside a handler (here the save-as chooser of F1): the handler goes on with the window's
// project once the chooser is answered and saves it; the window closes after that, once
// control is back in the outermost loop, as any close does.
TEST_F(WindowTest, ACloseThatComesWhileTheSaveAsChooserIsUpClosesOnceTheSaveIsDone) {
  for (bool sessionEnd : {false, true}) {
    SCOPED_TRACE(sessionEnd ? "session end" : "close button");
    // a project without a file, whose F1 asks where to save it
    deleteFile(Tsilvanta::workingCopy());
    openWindow();
    ASSERT_EQ(form->project->fname, "");
    r_settings::settings().writestring("screen", "maximized", "unset");
    form->project->gaz->setscale(23456);
    const std::string target = data->file(sessionEnd ? "documents/ended.silvantadb" : "documents/closed.silvantadb");
    bool pageKept = false;
    onFileDialog = [&](const TfileDialogRequest&) {
      // the chooser runs the message loop while it is up
      if (sessionEnd) Application.simulateSessionEnd();
      else Application.simulateClose(form.get());
      for (int i = 0; i < 3; ++i) Application.processMessages();
      pageKept = form->mapPage && form->project && GBter;
      return std::vector<std::string>{target};
    };
    keyUp(VK_F1);
    EXPECT_TRUE(pageKept);
    EXPECT_TRUE(isProjectFile(target));
    waitFor([&] { return !form->mapPage; });
    EXPECT_EQ(form->mapPage, nullptr);
    EXPECT_EQ(form->project, nullptr);
    EXPECT_EQ(r_settings::settings().readString("screen", "maximized", ""), "no");
    form.reset();
    Tsilvanta again("");
    EXPECT_FALSE(again.failed());
    EXPECT_EQ(again.fname, target);
    EXPECT_EQ(again.gaz->scale(), 23456);
  }
}

// A close that comes while the work a tab sets off is under way: as the tab's page is made
// (its delayed steps still to come), or from inside the panorama's render. The window closes,
// every page goes, and what the user had is saved as by any close.
TEST_F(WindowTest, ACloseWhileATabsWorkRunsClosesTheWindowAndSavesTheProject) {
  struct Case {
    const char* name;
    int32_t tab;
    bool inRender;
  };
  for (const Case c : {Case{"panorama, as chosen", tabPanorama, false}, Case{"panorama, in its render", tabPanorama, true},
                       Case{"orthographic", tabOrtho, false}, Case{"photo-montage", tabPhoto, false},
                       Case{"analysis", tabAnalysis, false}, Case{"set-up", tabSetUp, false}}) {
    SCOPED_TRACE(c.name);
    openWindow();
    r_settings::settings().writestring("screen", "maximized", "unset");
    form->project->gaz->setscale(34567);
    bool closeAsked = false;
    if (c.inRender) {
      click(form->find(c.tab));
      Tlandscape& land = *form->mapPage->landscape;
      auto drawing = land.onDrawing;
      land.onDrawing = [&, drawing](TObject* s) {
        if (drawing) drawing(s);
        if (!closeAsked && form->mapPage && form->mapPage->landscape->drawing) {
          closeAsked = true;
          Application.simulateClose(form.get());
        }
      };
    } else {
      TPoint p = form->find(c.tab)->clientToScreen(TPoint{5, 5});
      Application.simulateMouse(WM_MOUSEMOVE, p);
      Application.simulateMouse(WM_LBUTTONDOWN, p);
      Application.simulateMouse(WM_LBUTTONUP, p);
      Application.simulateClose(form.get());
      closeAsked = true;
    }
    // a render may take long on a loaded machine or in a slow build
    waitFor([&] { return closeAsked; }, 180000);
    ASSERT_TRUE(closeAsked);
    waitFor([&] { return !form->mapPage; }, 180000);
    EXPECT_EQ(form->mapPage, nullptr);
    EXPECT_EQ(form->landscapePage, nullptr);
    EXPECT_EQ(form->orthoPage, nullptr);
    EXPECT_EQ(form->photoPage, nullptr);
    EXPECT_EQ(form->analysisPage, nullptr);
    EXPECT_EQ(form->utilityPage, nullptr);
    EXPECT_EQ(form->project, nullptr);
    EXPECT_EQ(r_settings::settings().readString("screen", "maximized", ""), "no");
    // delayed steps the tab had set off come due with the pages gone
    settleDelayed();
    form.reset();
    Tsilvanta again("");
    EXPECT_FALSE(again.failed());
    EXPECT_EQ(again.gaz->scale(), 34567);
  }
}

// A close that comes as the window is first shown, before its tabs are made (their start is
// set off for a moment later): the start, due after the close, makes no tab or page over the
// project the close let go of.
TEST_F(WindowTest, ACloseBeforeTheTabsAreMadeLeavesNoPageBehind) {
  form = std::make_unique<TForm1>();
  form->setBounds(0, 0, 1204, 700);
  form->project->gaz->setscale(45678);
  form->showMain();
  Application.simulateClose(form.get());
  Application.processMessages();
  ASSERT_EQ(form->project, nullptr);
  settleDelayed();
  EXPECT_EQ(form->tabCount(), 0);
  EXPECT_EQ(form->mapPage, nullptr);
  form.reset();
  Tsilvanta again("");
  EXPECT_FALSE(again.failed());
  EXPECT_EQ(again.gaz->scale(), 45678);
}
