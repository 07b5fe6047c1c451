#include "app/silvanta3main.h"

#include "app/s3_mapPage.h"
#include "app/s3_projectPanel.h"
#include "analysis/r_analysisPage.h"
#include "app/s3_Utility.h"
#include "app/s3_viewPointPanel.h"
#include "app/s3_compartmentPanel.h"
#include "landscape/s3_landscape2.h"
#include "landscape/s3_landscape2_guide.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_render.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_ortho_page.h"
#include "landscape/s3_photo_page.h"
#include "terrain3d/r_orthoView2.h"
#include "vector/r_Dra.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "project/r_gaz2.h"
#include "mapview/r_viewPanel2.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_water.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_input.h"
#include "platform/p_files.h"
#include "project/s3_project.h"
#include "project/s3_nfi.h"
#include "project/s3_treeProfile.h"
#include "raster/r_Font.h"
#include "services/r_File.h"
#include "services/r_base_filekinds.h"
#include "services/r_wait.h"
#include "storage/r_recent2.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"

TForm1* Form1 = nullptr;

namespace {
struct TtabDef {
  const char* caption;
  int32_t id;
};
constexpr TtabDef tabDefs[] = {{"Map", tabMap},     {"Panorama", tabPanorama},       {"Orthographic view", tabOrtho},
                               {"Photo-montage", tabPhoto}, {"Surface analysis", tabAnalysis}, {"System set-up", tabSetUp}};

bool isEditControl(TWinControl* c) {
  if (!c) return false;
  std::string n = c->className();
  return c->nativeInput || n == "Tedit" || n == "Tmemo" || n == "TrichEdit" || n == "TEditControl";
}
}  // namespace

TForm1::TForm1() {
  Form1 = this;
  // the smallest window in which every item of the pages' side bars has its room: the rows that
  // do not scroll, the woodland panel's and the tree editor's, need 580 (design pixels; the
  // window's start scales them); in a narrow window the tab row moves left of the caption's
  // buttons
  minwidth = 720;
  minheight = 580;
  // the form as it is designed; the tab form's start places it from the box of the last close
  setCaption("Silvanta 3");
  setBounds(0, 0, 1204, 672);
  FormCreate();
}

TForm1::~TForm1() {
  if (!closed_) FormClose();
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormDestroy() { log("FormDestroy"); }

void TForm1::FormPaint(TObject*) {}

std::string TForm1::manualFile() { return includeTrailingSlash(os->fbasedir) + "Silvanta_3_manual.pdf"; }

void TForm1::makeProject() {
  std::string reason;
  bool readOnly = false;
  try {
    project = std::make_unique<Tsilvanta>("");
    if (!project->failed()) return;
    readOnly = project->readOnly;
    reason = "the project reported a failure";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  log("last project failed to load: " + reason);
  yo("last project failed to load");
  project.reset();
  // the working copy holds the user's unsaved work: it is moved aside, never deleted, and
  // only by the program that has it open
  std::string working = Tsilvanta::workingCopy();
  if (!readOnly && Tos::FileExists(working)) {
    std::string aside = Tsilvanta::setAside(working);
    yo(aside.empty() ? "The working copy " + working + " could not be moved aside."
                     : "The working copy was kept as " + aside);
  }
  project = std::make_unique<Tsilvanta>("");
}

void TForm1::FormCreate() {
  onHelp = [this](TObject*) { doClick(this); };
  start();
  setColor(clWhite);
  setMaximized(false);
  // a window closed maximized opens maximized, its restored box kept for the restore
  if (savedMaximized) setMaximized(true);
  onMaximized = [this](TObject* s) { doMaximized(s); };

  if (!recent2) recent2 = std::make_unique<Trecent2>();
  if (!commonData) commonData = std::make_unique<TcommonData>();
  if (!GBter) {
    GBter = std::make_unique<TterLite2>(commonData->getFile(baseTerrain));
    GBter->addSecondFile(TutilityPage::userTerrainFile());
  }
  // the forest inventory and its roads, when set-up found or fetched them
  if (!nfi) openForestInventory(commonData->getFile(baseForestInventory), commonData->getFile(baseForestTracks));
  profiles = std::make_unique<TtreeProfiles>(*r_settings::settings().db);
  makeProject();
  // the tree characters read afresh after the project's loading are the ones saved at close;
  // nothing of the loading keeps the first instance, which goes here
  profiles = std::make_unique<TtreeProfiles>(*r_settings::settings().db);
  showFileName(project->fname);
  setx(os->gp(300));
  started = true;

  onCloseQuery = [this](TForm*) { return FormClose(); };
  // keys reach the window whatever control of it lies under the pointer
  previousHook_ = Application.onMessage;
  Application.onMessage = [this](TMsg& msg, bool& handled) {
    if (previousHook_) previousHook_(msg, handled);
    if (handled || closed_) return;
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return;
    TWinControl* target = msg.hwnd ? msg.hwnd->topLevel() : nullptr;
    if (target && target != this) return;
    // the key messages carry no shift state: the keys held now give it
    uint32_t shift = 0;
    if (Application.keyDown(VK_SHIFT)) shift |= MK_SHIFT;
    if (Application.keyDown(VK_CONTROL)) shift |= MK_CONTROL;
    if (msg.message == WM_KEYDOWN) FormKeyDown(msg.wParam, shift);
    else FormKeyUp(msg.wParam, shift);
  };
}

void TForm1::showMain() {
  show();
  FormShow();
}

void TForm1::FormShow() {
  if (!started) return;
  started = false;
  // a close that comes before the start is due (a session ending as the window opens) has
  // taken the project and the program's data away: no tab or page is made after it
  std::weak_ptr<bool> alive = aliveFlag_;
  os->delay(50, [this, alive](TObject* s) {
    if (alive.expired() || closed_) return;
    doStart(s);
  }, "doStart");
}

void TForm1::doStart(TObject*) {
  for (const auto& t : tabDefs) add(t.caption, t.id);
  onSelect = [this](TObject* s) { doTab(s); };
  onLeaveTab = [this](TObject* s) { doLeaveTab(s); };
  redrawtabs(false);
  helpHint = "show manual";
  onNeedpage = [this](TObject* s) { doNeedPage(s); };
  doNeedPage(find(tabMap));
}

void TForm1::doNeedPage(TObject* sender) {
  auto* tab = dynamic_cast<TformTab*>(sender);
  if (!tab) return;
  firstTime = true;
  TWinControl* page = nullptr;
  switch (tab->id) {
    case tabMap: {
      mapPage = std::make_unique<TmapPage>(this);
      simpleWait(this, clientrect().width() / 2, static_cast<int>(std::lround(clientrect().height() * 0.4)) + 40);
      tab->page = mapPage.get();
      mapPage->setProject(project.get());
      os->delay(10, [this](TObject* s) { doClick(s); }, mapPage.get());
      page = mapPage.get();
      break;
    }
    // every other tab makes its page when first shown; the map page is there by then, made
    // with the tabs
    case tabPanorama:
      makeLandscapePage();
      page = landscapePage.get();
      laterTab2(tab);
      break;
    case tabPhoto: {
      photoPage = std::make_unique<TphotoPage>(this, project->db.get(), project->viewPoints.get(),
                                               project->woodland.get(), project->features.get(), os->gp(xDivide()));
      page = photoPage.get();
      break;
    }
    case tabAnalysis:
      analysisPage = std::make_unique<TanalysisPage>(this);
      bindAnalysisPage(*analysisPage, project.get(), mapPage->vw, true);
      page = analysisPage.get();
      break;
    case tabOrtho:
      orthoPage = std::make_unique<TorthoPage>(this);
      orthoPage->setProject(project.get());
      tab->page = orthoPage.get();
      reenterOrthoPage();
      page = orthoPage.get();
      break;
    case tabSetUp:
      utilityPage = std::make_unique<TutilityPage>(this, project->getLL());
      page = utilityPage.get();
      break;
    default: break;
  }
  if (page) tab->page = page;
}

void TForm1::makeLandscapePage() {
  setCursor(crHourGlass);
  Tlandscape* land = mapPage->landscape.get();
  TlandscapeMap2* map = mapPage->landscapeMap.get();
  landscapePage = std::make_unique<TlandscapePage>(this, land);
  land->drawing = true;
  // the draped base map moves to the observer (regenerated under its wait window)
  map->setCentre(project->viewPoints->fobx, project->viewPoints->foby);
  landscapePage->landscapeMap = map;
  landscapePage->viewMap->lm = map;
  land->depth = map->depth.get();
  landscapePage->landscapePanel->depth = map->depth.get();
  landscapePage->landscapePanel->idDepth = map->idDepth.get();
  // the viewpoint panel stands in the band between the render options and the guide map
  landscapeViewPoint = std::make_unique<TviewPointPanel>(landscapePage.get(), TviewPointPanel::onLandscapePage);
  landscapeViewPoint->mapView = mapPage->vw;
  landscapeViewPoint->onRefresh = [this](TObject* s) {
    if (landscapePage) landscapePage->doRefresh(s);
  };
  landscapeViewPoint->landscapePanel = landscapePage->landscapePanel.get();
  landscapeViewPoint->viewMap = landscapePage->viewMap.get();
  landscapeViewPoint->onAspect = [this](TObject* s) {
    if (landscapePage) landscapePage->doAspect(s);
  };
  landscapePage->renderPanel->onRefreshNeeded = [this] {
    if (landscapeViewPoint) landscapeViewPoint->requestRendering();
  };
  // a turned or tilted view shows in the viewpoint panel
  landscapePage->landscapePanel->onChangeView = [this](TObject* s) {
    if (!landscapePage) return;
    landscapePage->doChangeView(s);
    if (landscapeViewPoint) landscapeViewPoint->update();
  };
  landscapeCompartments = std::make_unique<TcompartmentPanel>(landscapePage.get(), nullptr);
  bindLandscapeCompartments();
  landscapeCompartments->setState(0);
  landscapePage->landscapePanel->onCursor = [this](TObject* s) { doLandscapeCursor(s); };
  landscapePage->onReenter = [this](TObject*) {
    if (landscapeViewPoint) landscapeViewPoint->reenter();
    if (landscapeCompartments) landscapeCompartments->setState(0);
  };
  land->onDrawing = [this](TObject* s) { doLandscapeDrawing(s); };
  landscapePage->onResize = [this](TWinControl*) { layoutLandscapePage(); };
  landscapePage->setSupress(true);
  landscapePage->setProject(project.get());
  landscapeViewPoint->setProject(project.get());
  // the page is made: an hourglass left over the window would say the program is still busy
  setCursor(crDefault);
}

void TForm1::bindLandscapeCompartments() {
  if (!landscapeCompartments) return;
  TcompartmentPanel& p = *landscapeCompartments;
  p.setWoodland(project && project->woodland ? project->woodland.get() : nullptr);
  p.features = project ? project->features.get() : nullptr;
  // identities of the panorama count the inventory polygons of its field of view
  p.nfiG = nfi && nfi->valid() ? &nfi->fovG() : nullptr;
}

void TForm1::doLandscapeCursor(TObject* sender) {
  if (!landscapePage) return;
  landscapePage->doCursor(sender);
  TlandscapePanel* lp = landscapePage->landscapePanel.get();
  if (!landscapeCompartments || sender != lp) return;
  TcompartmentPanel& p = *landscapeCompartments;
  if (lp->fOnView && lp->fOnMap) {
    bindLandscapeCompartments();
    p.setState(1);
    p.distanceStr = lp->distanceStr;
    p.setId(lp->fid);
  } else {
    p.setState(0);
  }
}

void TForm1::doLandscapeDrawing(TObject*) {
  if (!mapPage || !mapPage->landscape) return;
  const bool drawing = mapPage->landscape->drawing;
  // the level images a render was waiting for go to the disk once it is done, not before
  if (!drawing && mapPage->landscapeMap) mapPage->landscapeMap->storeLevels();
  if (!landscapeCompartments) return;
  // the panel keeps out of the way of a render
  landscapeCompartments->hidden = drawing;
  landscapeCompartments->setState(drawing ? 0 : 1);
}

void TForm1::layoutLandscapePage() {
  if (!landscapePage) return;
  landscapePage->doResize();
  if (!landscapeViewPoint) return;
  const int b = os->gp(landscapePage->ydivide - 16);
  landscapeViewPoint->setBounds(os->gp(320), landscapePage->height() - b, os->gp(320), b);
  if (!landscapeCompartments) return;
  // right of the guide map when it fits there, else over the render options
  const TRect guide = landscapePage->viewMap->boundsRect();
  const int w = os->gp(320);
  const int left = landscapePage->width() - guide.right >= w ? guide.right : 0;
  landscapeCompartments->setBounds(left, landscapePage->height() - b, w, b);
  landscapeCompartments->setState(0);
}

void TForm1::doTab(TObject* sender) {
  auto* tab = dynamic_cast<TformTab*>(sender);
  if (!tab) return;
  if (!firstTime) {
    // the Orthographic view draws through the map view's transform onto its live layer
    mapPage->vw->fbm24 = &mapPage->vp2->topBm();
    if (mapPage->landscape->timer) mapPage->landscape->timer->setEnabled(false);
    switch (tab->id) {
      case tabMap:
        mapPage->reenter();
        break;
      case tabAnalysis:
        // the wind turbines are taken again with the rest: one placed on the map while the tab
        // was left stands in the analysis
        bindAnalysisPage(*analysisPage, project.get(), nullptr, false);
        break;
      case tabPanorama:
        landscapePage->landscapePanel->reenter();
        laterTab2(tab);
        break;
      case tabOrtho: laterTab2(tab); break;
      case tabPhoto:
        photoPage->reenter();
        break;
      default: break;
    }
  }
  firstTime = false;
}

void TForm1::laterTab2(TformTab* tab) {
  // the window, or the tab, may be gone when the delay comes due
  std::weak_ptr<bool> alive = aliveFlag_;
  const int32_t id = tab->id;
  os->delay(100, [this, alive, id](TObject*) {
    if (alive.expired() || closed_) return;
    if (TformTab* t = find(id)) doTab2(t);
  }, "doTab2");
}

void TForm1::reenterOrthoPage() {
  TorthoPage* o = orthoPage.get();
  mapPage->vw->fbm24 = &mapPage->vp2->liveBm();
  if (project->features) {
    project->features->getWindfarm(*o->ov->windfarm, true);
    o->ov->idbm = project->features->idBm.get();
  }
  o->reenter(mapPage->vw);
}

void TForm1::doTab2(TObject* sender) {
  auto* tab = static_cast<TformTab*>(sender);
  if (tab->id == tabOrtho) {
    reenterOrthoPage();
    return;
  }
  if (tab->id != tabPanorama) return;
  TlandscapeMap2& map = *mapPage->landscapeMap;
  map.isPreview = false;
  map.reenter();
  landscapePage->reenter();
}

void TForm1::doLeaveTab(TObject* sender) {
  auto* tab = static_cast<TformTab*>(sender);
  if (tab->id == tabMap) mapPage->leavePage();
  // the analysis settings go into the project as the tab is left: the return to it reloads them
  if (tab->id == tabAnalysis) analysisPage->storeNow();
}

void TForm1::doClick(TObject* sender) {
  if (sender && sender == mapPage.get()) {
    redrawtabs(true);
    showFileName(project->fname);
    simpleFree();
    return;
  }
  if (sender == this) {
    setCursor(crHourGlass);
    os->ViewFile(manualFile());
    setCursor(crDefault);
  }
}

void TForm1::doMaximized(TObject* sender) {
  if (!mapPage) return;
  // while the window changes size the client shows the "no data" pattern, not a page
  // drawn for the old size
  resizing_ = !sender;
  if (resizing_) {
    mapPage->hide();
    invalidate();
    // a switch made without the pointer reports only its start: the page comes back once
    // the new size has been taken in
    std::weak_ptr<bool> alive = aliveFlag_;
    os->delay(10, [this, alive](TObject*) {
      if (alive.expired() || !resizing_) return;
      doMaximized(this);
    }, "doMaximized");
  } else {
    mapPage->show();
  }
}

void TForm1::showFileName(const std::string& name) {
  setFname(name);
  // a project open in another program is shown as what it is here; recovered work that the
  // project's file lacks, or an edit made since it was opened or saved, is as unsaved as a
  // project without a file
  const bool unsaved = name.empty() || (project && (project->recoveredUnsaved || project->unsavedEdits));
  const std::string state = project && project->readOnly ? "read-only" : unsaved ? "not saved" : "";
  setStatus(state);
}

bool TForm1::saveProject(int option, int screenx, int screeny) {
  if (option != TprojectPanel::itemSave && option != TprojectPanel::itemSaveAs) return false;
  std::string target = project->fname;
  if (option == TprojectPanel::itemSaveAs) {
    Tpick pick(this);
    if (!pick.Save(screenx, screeny, "project", fileSilvantaDb)) return false;
    target = pick.filename();
  }
  if (target.empty()) return false;
  // the analysis settings chosen since the tab was entered go with the project
  if (analysisPage) analysisPage->storeNow();
  // the user's file is replaced only by a whole snapshot of the working copy; on failure it
  // stays as it was and the project keeps its name and identity
  if (!project->saveProject(target, option == TprojectPanel::itemSaveAs)) {
    errmsg("The project was not saved.\r" + project->lastError);
    return false;
  }
  if (option == TprojectPanel::itemSaveAs) {
    recent->add("silvantadb", target);
    // the draped base-map images cached for the old identity serve the new one
    mapPage->landscapeMap->baseCache->copyMaps(project->uid);
    mapPage->landscapeMap->fid = project->uid;
    if (mapPage->projectPanel) mapPage->projectPanel->setname(target);
  }
  showFileName(project->fname);
  done();
  return true;
}

void TForm1::FormKeyDown(uint32_t key, uint32_t shift) {
  if (isEditControl(Application.focusedControl())) return;
  if (fsel && fsel->id == tabMap) mapPage->vp2->doKeyDown(this, static_cast<uint16_t>(key), shift);
}

void TForm1::FormKeyUp(uint32_t key, uint32_t shift) {
  if (isEditControl(Application.focusedControl())) return;
  if (key == VK_F1) {
    saveProject(project->fname.empty() ? TprojectPanel::itemSaveAs : TprojectPanel::itemSave);
    return;
  }
  if (fsel && fsel->id == tabMap) mapPage->vp2->doKeyUp(this, static_cast<uint16_t>(key), shift);
}

bool TForm1::FormClose() {
  if (closed_) return true;
  closed_ = true;
  Application.onMessage = previousHook_;
  setCursor(crHourGlass);
  sizeStatus = sizeClosing;
  r_settings::settings().writestring("screen", "maximized", os->BoolAsStr(maximized()));
  // a close before the tabs are made has no tab chosen
  if (fsel) fsel->page->hide();
  repaint();
  simpleWait(this, clientrect().width() / 2, static_cast<int>(std::lround(clientrect().height() * 0.4)) + 40);
  photoPage.reset();
  // the Panorama page draws with the map page's renderer: it goes before the map page
  if (TformTab* t = find(tabPanorama); t && t->page == landscapePage.get()) t->page = nullptr;
  if (mapPage && mapPage->landscape) mapPage->landscape->onDrawing = nullptr;
  landscapeCompartments.reset();
  landscapeViewPoint.reset();
  landscapePage.reset();
  if (mapPage) mapPage->closedown();
  analysisPage.reset();
  for (int i = 0; i < tabCount(); ++i) getTab(i)->page = nullptr;
  mapPage.reset();
  landscapePage.reset();
  utilityPage.reset();
  // the orthographic page draws through the map page's view and the project's feature layers,
  // and its rotor animation runs on a timer: it goes with them, so that no tick of that timer
  // draws through a view already freed
  orthoPage.reset();
  // the pages' panels hold the project's woodland and feature layers until they go (the
  // compartment panel reads the woodland as it hides, the feature panel lets go of the
  // layers' change handler): the project goes after every page
  project.reset();
  commonData.reset();
  if (profiles) {
    // a settings file that cannot take them (a full disk, a folder made read-only meanwhile)
    // loses the characters changed in this run, and says so in the log: the end goes on
    try {
      profiles->save();
    } catch (const std::exception& e) {
      log(std::string("tree characters not saved: ") + e.what());
    }
    profiles.reset();
  }
  GBter.reset();
  nfi.reset();
  closedown();
  simpleFree();
  return true;
}

void TForm1::paint(TCanvas& canvas) {
  TtabForm::paint(canvas);
  if (!closed_ && !resizing_) return;
  const TRect& r = clientrect();
  os->NullFill(canvas, r);
  if (!closed_) return;
  // while the pages go, the client area says what is happening
  canvas.font.name = formFontName;
  setFontSize(canvas.font, os->fontsize(12.0));
  canvas.font.styles = 0;
  canvas.font.color = clBlack;
  canvas.setBkMode(TRANSPARENT);
  fontman->spacing(canvas, 8);
  canvas.setTextAlign(TA_CENTER | TA_TOP);
  canvas.textOut(r.left + r.width() / 2, r.top + static_cast<int>(std::lround(r.height() * 0.4)), "saving settings...");
  canvas.setTextCharacterExtra(0);
  canvas.setTextAlign(TA_LEFT | TA_TOP);
}
