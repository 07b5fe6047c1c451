#include "app/s3_mapPage.h"
#include "app/s3_featurePanel.h"

#include "app/s3_compartmentPanel.h"
#include "app/s3_navPanel.h"
#include "app/s3_projectPanel.h"
#include "app/s3_scalePanel.h"
#include "app/s3_toolPanel.h"
#include "app/s3_viewPointPanel.h"
#include "app/s3_woodlandPanel.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_baseMap4_control.h"
#include "basemap/r_download.h"
#include "basemap/r_tileFetch.h"
#include "basemap/r_water.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_subsidebar.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_landscape2.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_preview.h"
#include "mapview/r_viewPanel2.h"
#include "mapview/s3_arc.h"
#include "mapview/s3_events.h"
#include "platform/p_defer.h"
#include "platform/p_files.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_edit.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_stream.h"
#include "services/r_fault.h"
#include "services/r_wait.h"
#include "services/r_zip.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
int gp(int v) { return os->gp(v); }

struct TsideDef {
  const char* caption;
  int32_t id;
};
constexpr TsideDef sideItems[] = {{"Project", 1}, {"Woodland", 2}, {"Feature layers", 4}, {"Basemap", 10},
                                  {"Viewpoint", 3}, {"Tools", 5},    {"Navigate", 20}};


// A panel shown by an item of the bar comes off it and is freed, and its owner's pointer is
// cleared; one on no item is freed all the same.
template <class P>
void clearSidePanel(TsideBar& side, std::unique_ptr<P>& panel) {
  if (!panel) return;
  TWinControl* p = panel.release();
  if (!side.clear(p)) delete p;
}
}  // namespace

std::string TmapPage::toolName(int code) {
  switch (code) {
    case toolPan: return "pan";
    case toolPolygon: return "polygon";
    case toolEdit: return "edit shape";
    case toolTape: return "tape measure";
    case toolCutter: return "cutter";
    case toolAttributes: return "attributes";
    case toolSnap: return "snap polygons";
    case toolJoin: return "join polygons";
    case toolBrush: return "polygon brush";
    case toolEraser: return "polygon erase brush";
    case toolModify: return "polygon modify brush";
    default: return "";
  }
}

TmapPage::TmapPage(TWinControl* owner) : TQVcontrol(owner) {
  vp2 = std::make_unique<TviewPanel2>(this);
  vw = vp2->vw.get();
  vw->tag = mapViewTag;
  s3e = std::make_unique<Ts3Events>(vp2.get());
  s3e->onDraw = [this](Tview* v) { doDraw(v); };
  s3e->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  // after a wheel zoom the dispatcher passes the view: the scale panel follows
  s3e->onChanged = [this](Tview* v) { doNavigate(v); };
  s3e->arcTool->onViewChanged = [this](TObject* s) { doChangeView(s); };
  s3e->arcTool->onHit = [this](TObject* s) { doArcHit(s); };
  // the main window's project, when there is one: its woodland's list, undo journal and
  // database go to the dispatcher now (setProject binds them again for whatever it binds)
  Tsilvanta* mainProject = Form1 ? Form1->project.get() : nullptr;
  if (mainProject) bindDispatcher(*mainProject);
  s3e->onLiveChanged = [this](TObject* s) { doLiveChanged(s); };
  s3e->onPostRefresh = [this](Tview* v) { doPostRefresh(v); };
  arc = s3e->arcTool->arc.get();
  arcPanel = std::make_unique<TarcPanel>(this, arc);
  arcPanel->hide();

  previewOpen = r_settings::settings().readString("settings", "preview open", "no") == "yes";
  // the renderer draws over the draped map's depth buffer and redraws the map when asked
  landscapeMap = std::make_unique<TlandscapeMap2>();
  landscape = std::make_unique<Tlandscape>();
  landscape->landscapeMap = landscapeMap.get();
  landscape->currentMapScale = [this] { return vp2 ? vp2->view().scale() : 0.0; };
  landscape->depth = landscapeMap->depth.get();
  landscape->onRedraw = [this](TObject* s) {
    if (landscapeMap) landscapeMap->doRedraw(s);
  };
  if (mainProject) bindDrapedMap(*mainProject);
  preview = std::make_unique<Tpreview>(this, landscape.get());
  preview->landscapePanel->depth = landscapeMap->depth.get();
  preview->landscapePanel->idDepth = landscapeMap->idDepth.get();
  preview->landscapePanel->onChangeView = [this](TObject* s) { doChangeView(s); };
  preview->landscapePanel->onCursor = [this](TObject* s) { doCursor(s); };
  preview->open = previewOpen;
  preview->onOpen = [this](TObject* s) { doPreviewOpen(s); };

  scalePanel = std::make_unique<TscalePanel>(this, vp2.get());

  side = std::make_unique<TsideBar>(this);
  side->colour = 11827280;
  side->withGradient = false;
  side->onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  side->onOpen = [this](TObject* s) { doOpen(s); };
  for (const auto& d : sideItems) side->add(d.caption, d.id);
  // the Map tab's side bar has no tool strip of its own
  if (side->tools) side->tools->hide();

  if (TsideItem* item = side->find(20)) {
    navPanel = std::make_unique<TnavPanel>(item, item);
    navPanel->mapVp = vp2.get();
    navPanel->setView(vw);
    navPanel->onNavigate = [this](TObject* s) { doNavigate(s); };
    navPanel->setBounds(0, 0, item->width(), navPanel->NaturalHeight());
    item->setPanel(navPanel.get());
  }
  s3e->onCoord = [this](Tview* v) { doCoord(v); };
  compartmentpanel = std::make_unique<TcompartmentPanel>(this, mainProject ? mainProject->woodland.get() : nullptr);
  compartmentpanel->hide();
  compartmentpanel->mapPage = this;
  compartmentpanel->selectTool = s3e->selectTool.get();
  compartmentpanel->editTool = s3e->editTool.get();
  compartmentpanel->arcTool = s3e->arcTool.get();
  // rows of the editor ask through it as well
  compartmentpanel->ce->onNeedRedrawLive = [this](TObject*) {
    if (compartmentpanel) doChangeView(compartmentpanel->ce.get());
  };
  s3e->selectTool->onSelect = [this](TObject* s) {
    if (compartmentpanel) compartmentpanel->doSelect(s);
  };
  s3e->editTool->em->onPolyChanging = [this](TObject* s) {
    if (compartmentpanel) compartmentpanel->doPolyChanging(s);
  };

  onResize = [this](TWinControl*) { doResize(); };
  // the map is drawn at once from what is cached; tiles and map pictures fetched in the
  // background draw it again as they come
  tileListener = addTileListener([this] {
    // the draped map of the landscape views takes them at its next render
    if (landscape) landscape->baseMapChanged = true;
    redrawMap();
  });
  // a service that cannot be reached is told once, on the map, for a while
  onTileServiceNotice = [this, guard = std::weak_ptr<int>(alive)](const std::string& text) {
    if (guard.expired()) return;
    vp2->setStatus(text);
    postCall(
        [this, guard, text] {
          if (!guard.expired() && vp2->statusStr() == text) vp2->setStatus("");
        },
        10000);
  };
}

TmapPage::~TmapPage() {
  // freeing raises nothing here (destructors cannot), so no step of it has a failure to log
  removeTileListener(tileListener);
  onTileServiceNotice = nullptr;
  // the dispatcher, the preview, the renderer and the draped map it draws over, then the side
  // bar, which lets go of the panels (and frees its items) before the panels go
  s3e.reset();
  preview.reset();
  landscape.reset();
  landscapeMap.reset();
  side->clear();
  navPanel.reset();
  woodlandPanel.reset();
  compartmentpanel.reset();
  basePanel.reset();
  featurePanel.reset();
  arcPanel.reset();
  projectPanel.reset();
  toolPanel.reset();
  viewPointPanel.reset();
  side.reset();
}

int TmapPage::divide() const {
  auto* form = dynamic_cast<TtabForm*>(parent());
  return form ? form->xDivide() : gp(300);
}

void TmapPage::doResize() {
  int w = divide(), H = height();
  int h = preview->open ? gp(180) : preview->capHt;
  preview->setBounds(0, 0, w, h);
  arcPanel->setBounds(0, 0, w, h);
  scalePanel->setBounds(0, h, w, scalePanel->height());
  int t = h + scalePanel->height();
  side->setBounds(0, t, w, std::max(0, H - t));
  compartmentpanel->setBounds(0, t, w, std::max(0, H - t + 1));
  // a map view given a new size draws itself at once; drawn again here only when it did not
  const int drawsBefore = mapDraws;
  vp2->setBounds(w, 0, std::max(0, width() - w), H);
  if (mapDraws == drawsBefore) redrawMap();
  else if (scalePanel) scalePanel->Redraw();
  landscape->setEnabled(true);
  if (fproject) showTitle();
}

void TmapPage::doPreviewOpen(TObject*) {
  previewOpen = preview->open;
  int w = divide(), H = height();
  int h = preview->open ? gp(180) : preview->capHt;
  preview->setBounds(0, 0, w, h);
  arcPanel->setBounds(0, 0, w, h);
  scalePanel->setBounds(0, h, w, scalePanel->height());
  int t = h + scalePanel->height();
  side->setBounds(0, t, w, std::max(0, H - t));
  compartmentpanel->setBounds(0, t, w, std::max(0, H - t + 1));
}

void TmapPage::showTitle() {
  if (Form1 && fproject) Form1->showFileName(fproject->fname);
}

void TmapPage::doJournalChanged(TObject* sender) {
  if (toolPanel) toolPanel->doBackupChanged(sender);
  noteUnsavedWork();
}

void TmapPage::noteUnsavedWork() {
  if (!fproject) return;
  // the project now holds work its file lacks until it is saved
  fproject->unsavedEdits = true;
  showTitle();
}

void TmapPage::redrawMap() {
  if (vp2->width() <= 0 || vp2->height() <= 0) return;
  vp2->redraw();
  if (scalePanel) scalePanel->Redraw();
}

void TmapPage::arcFromViewpoint() {
  TarcTool& t = *s3e->arcTool;
  t.obx = fproject->viewPoints->obx();
  t.oby = fproject->viewPoints->oby();
  t.bearing = fproject->viewPoints->bearing();
  t.fov = fproject->viewPoints->fov();
  // the renderer's camera is read back into the viewpoint after view changes, so it must
  // not keep a view from before the viewpoint was changed elsewhere
  landscape->bearing = fproject->viewPoints->bearing();
  landscape->tilt = fproject->viewPoints->tilt();
  landscape->fov = fproject->viewPoints->fov();
}

void TmapPage::doDraw(Tview* view) {
  ++mapDraws;
  setproc("doDraw");
  navPanel->update();
  if (basePanel) basePanel->setscale(view->scale());
  if (featurePanel) featurePanel->setScale(view->scale());
  // the identity bitmap under the pointer is drawn with the map
  fproject->features->wantIds = true;
  view->tag = mapViewTag;
  TbaseMapDraw& drawer = *fproject->baseMap->bmd;
  drawer.highQuality = true;
  fproject->doDrawBase(*view);
  drawer.highQuality = false;
  // the identity map is drawn again with the next base layer only while the wheel zooms
  fproject->features->wantIds = vp2->eventType == mvZoomed;
  // the inventory's polygons read for this map are kept for the views that ask about them
  if (::nfi && ::nfi->valid()) ::nfi->keepG();
  // the observer's ground height; without terrain there, 11 m
  double z = 11;
  try {
    if (GBter) {
      GBter->StartView(view->leftx(), view->bottomy(), view->rightx(), view->topy());
      z = GBter->getZ(fproject->viewPoints->obx(), fproject->viewPoints->oby());
    }
  } catch (const std::exception&) {
    z = 11;
  }
  s3e->arcTool->obz = z;
  preview->reenter();
  setproc("");
}

void TmapPage::doDrawLive(Tview* view) {
  fproject->features->wantIds = true;
  // the woodland, points and wind farms; the project catches and logs its own failures
  fproject->doDrawLive(*view);
  fproject->features->RefreshWoodlandIDmap();
  fproject->features->wantIds = false;
}

void TmapPage::doPostRefresh(Tview* view) {
  fproject->DrawCopyright(*view->bm24(), view->ppmm(), view->scale());
}

void TmapPage::doCoord(Tview* view) {
  setproc("doCoord");
  try {
    scalePanel->doCoord(vp2.get());
    compartmentpanel->doCoord(vw);
    // the draped map's coarse level is still to be drawn (a base-map layer was added or
    // removed): the preview renders again
    const bool userChange = preview->changed;
    if (landscapeMap->pendingRedraw()) preview->changed = true;
    if (!vp2->dragging) {
      // layers changed since the last draw: the map and the landscape views follow now
      if (takeLayerChanges()) {
        RedrawMapAndPreview(true);
      } else if (preview->changed) {
        // the user's own change is not one of the echoes the panel drops just after a render;
        // the coarse level alone waits out that pause, so that a level that cannot be drawn
        // (no terrain) asks for no render on every pointer move
        if (userChange) preview->landscapePanel->checkCnt = 0;
        preview->redraw();
      }
      // the pointer's place marked in the preview; the mark is a nicety and may fail
      try {
        if (view->tag == mvLeave) preview->landscapePanel->showCursor(0, 0);
        else preview->landscapePanel->showCursor(vw->worldx, vw->worldy);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
    log("doCoord " + os->getProc());
  }
  setproc("");
}

void TmapPage::doNeedZ(TObject*) { s3e->pendingZ = GBter->getZ(s3e->pendingX, s3e->pendingY); }

// Every change a map tool hands over is journalled and written through before the next input:
// a polygon change list, or the vertex edits of the shape editor. A change of any other kind,
// or one with no woodland to take it, would be lost without a word: it is a program fault.
void TmapPage::doLiveChanged(TObject* sender) {
  setproc("doLiveChanged");
  Twoodland* woods = fproject && fproject->woodland ? fproject->woodland.get() : nullptr;
  auto* list = dynamic_cast<TgobChangeList*>(sender);
  auto* vertices = dynamic_cast<TvertexChange*>(sender);
  const bool pending = (list && list->count() > 0) || (vertices && vertices->count() > 0);
  if (!list && !vertices) {
    programFault(std::string("a map tool's change of kind ") + (sender ? classNameOf(sender) : "none") +
                 " reached no handler");
  } else if (!woods) {
    if (pending) programFault("a map tool's change came with no woodland to take it");
  } else {
    const uint32_t takenBack = woods->takenBack;
    if (list) woods->doChange(*list);
    else woods->doChange(*vertices);
    // a change the disk would not take made every compartment anew, as an undo does: the
    // compartment the panel and its editor show is taken afresh, as after an undo, and the
    // shape editor takes its selected polygon again from the list read anew
    if (woods->takenBack != takenBack) {
      if (s3e) s3e->listRemade();
      if (compartmentpanel) compartmentpanel->compartmentsRebuilt();
    }
  }
  if (fproject && fproject->features) fproject->features->RefreshWoodlandIDmap();
  // the landscape preview shows the woodland as it was: offer to draw it again
  if (list && preview) preview->redrawNeeded();
  // the panel shows the compartment's area, which the change may have altered
  if (compartmentpanel) compartmentpanel->invalidate();
  setproc("");
}

void TmapPage::doArcHit(TObject* sender) {
  TarcTool& t = *s3e->arcTool;
  if (sender == &t) {
    // on the observer handle the small map takes the preview's place, elsewhere it goes
    if (t.hit == 0) {
      vp2->setCursor(crHourGlass);
      preview->hide();
      arcPanel->project = fproject;
      arcPanel->show();
      arcPanel->redraw();
      vp2->setCursor(crDefault);
    } else {
      arcPanel->hide();
      preview->show();
    }
    return;
  }
  if (arcPanel->visible()) {
    arcPanel->hide();
    preview->show();
    preview->landscapePanel->simpleRefresh();
  }
  std::weak_ptr<bool> alive = alive_;
  os->delay(20, [this, alive](TObject*) {
    if (!alive.expired()) doChangeView(arcPanel.get());
  }, "arc hit");
}

void TmapPage::bindDispatcher(Tsilvanta& project) {
  Twoodland* woods = project.woodland.get();
  s3e->setG(woods ? woods->fg : nullptr);
  s3e->backUp = woods ? woods->backUp.get() : nullptr;
  s3e->setDb(project.db.get());
  if (project.features)
    s3e->onNeedRefreshIDS = [this](TObject* s) {
      if (fproject && fproject->features) fproject->features->doRefreshWoodlandIDmap(s);
    };
}

void TmapPage::bindDrapedMap(Tsilvanta& project) {
  landscapeMap->setId(project.uid);
  landscapeMap->baseMap = project.baseMap.get();
  landscapeMap->features = project.features.get();
  landscapeMap->woodland = project.woodland.get();
}

void TmapPage::setProject(Tsilvanta* project) {
  setproc("setProject");
  waitFree();
  wait("loading project");
  fproject = project;
  // the draped map is the new project's (its base map, feature layers and woodland are the
  // objects of the project now bound, which a project made anew would not share)
  bindDrapedMap(*project);
  landscape->setProject(project);
  // the feature layers stand on the renderer's terrain disk and project through its camera
  Tlandscape* land = landscape.get();
  std::weak_ptr<bool> still = land->aliveFlag();
  auto bound = [land, still](void (Tlandscape::*handler)(TObject*)) {
    return [land, still, handler](TObject* s) {
      if (auto a = still.lock(); a && *a) (land->*handler)(s);
    };
  };
  project->onNeedZ = bound(&Tlandscape::doNeedDiskZ);
  project->features->setNeedZ(project->onNeedZ);
  project->features->setNeedXY(bound(&Tlandscape::doNeedScreenXY));
  project->features->setNeedBearing(bound(&Tlandscape::doNeedBearing));
  preview->project = project;
  preview->landscapePanel->clear();
  Twoodland* woods = project->woodland.get();
  // a panel rebound here does not lay the side bar out while it takes the new project: its
  // item's size change is held meanwhile and goes back to the bar's handler after
  auto quietly = [](TsideItem* it, const std::function<void()>& rebind) {
    auto keep = it ? it->onchangesize : nullptr;
    if (it) it->onchangesize = nullptr;
    rebind();
    if (it) it->onchangesize = keep;
  };
  // until the woodland panel exists, the item names the display theme
  if (woodlandPanel) {
    quietly(woodlandPanel->sideItem, [&] { woodlandPanel->setProject(project); });
  } else if (TsideItem* it = side->find(2)) {
    const int option = woods->foption;
    it->caption = "woodland|" + (option > 3 ? optionname(option) : std::string("species")) + " map";
    it->invalidate();
  }
  if (basePanel) {
    basePanel->onChange = nullptr;
    quietly(side->find(10), [&] { basePanel->setBase(project->baseMap.get()); });
    basePanel->onChange = [this](TObject* s) { doNavigate(s); };
  }
  if (featurePanel) {
    featurePanel->onChange = nullptr;
    quietly(side->find(4), [&] { featurePanel->setLayers(project->features.get()); });
    featurePanel->onChange = [this](TObject* s) { doNavigate(s); };
  }
  // the project's database is opened anew with each file it loads: the dispatcher, the tools
  // panel's journal and the other panels let go of what the project held before
  bindDispatcher(*project);
  if (woods->backUp) woods->backUp->onChanged = [this](TObject* s) { doJournalChanged(s); };
  compartmentpanel->setWoodland(woods);
  compartmentpanel->features = project->features.get();
  if (projectPanel) {
    projectPanel->project = project;
    projectPanel->setname(project->fname);
  }
  navPanel->gaz = project->gaz.get();
  navPanel->setBase(project->baseMap.get());
  navPanel->guide->viewList = project->viewList.get();
  project->viewPoints->find("current location");
  vw->centrex = project->gaz->x();
  vw->centrey = project->gaz->y();
  if (GBter) GBter->StartView(vw->centrex - 12000, vw->centrey - 12000, vw->centrex + 12000, vw->centrey + 12000);
  if (!GBwater) {
    std::string water = commonData->getFile(baseWater);
    if (Tos::FileExists(water)) GBwater = std::make_unique<TwaterGB>(water);
  }
  // a gazetteer without a scale (a damaged project) keeps the view's scale: 0 would draw nothing
  if (project->gaz && project->gaz->scale() > 0) vw->setscale(project->gaz->scale());
  s3e->onNeedZ = [this](TObject* s) { doNeedZ(s); };
  arcFromViewpoint();
  s3e->snapLayers->clear();
  for (int i = 0; i < project->features->getCount(); ++i)
    if (TgobArray* g = project->features->getitem(i)->g()) s3e->snapLayers->add(g);
  navPanel->lastscale = vw->scale();
  navPanel->guide->setView(vw);
  navPanel->guide->firstView();
  doChangeTool(nullptr);
  if (TsideItem* it = side->find(20)) it->invalidate();
  if (viewPointPanel) viewPointPanel->setProject(project);
  // the title names the file the project's own settings name
  if (project->db && project->db->valid())
    project->fname = r_settings::settings().readString(*project->db, "general", "filename", "");
  showTitle();
  vp2->setCursor(crHourGlass);
  landscape->bearing = s3e->arcTool->bearing;
  landscape->fov = s3e->arcTool->fov;
  doNavigate(navPanel.get());
  waitFree();
  setproc("");
}

void TmapPage::doChangeProject(TObject*) { setProject(fproject); }

void TmapPage::blankMap() {
  if (arc) arc->fvisible = false;
  vp2->clear();
}

void TmapPage::blankForLoad() {
  blankMap();
  preview->landscapePanel->clear();
  // the panel's compartment belongs to the woodland the load replaces, and so does the
  // polygon the shape editor holds selected: let go while that list is still there
  releaseWoodland();
}

void TmapPage::releaseWoodland() {
  if (compartmentpanel) {
    compartmentpanel->setIndex(-1);
    // the compartment open in the panel's editor is freed too: the editor would write edits
    // into it
    if (compartmentpanel->fc) compartmentpanel->setSel(-1);
  }
  if (s3e) s3e->dropSelection();
}

void TmapPage::reenter() {
  vp2->setCursor(crHourGlass);
  // layers changed on another tab: the map follows at the next pointer event (doCoord), the
  // preview here
  const bool changed = fproject->features->changed || fproject->baseMap->changed();
  fproject->features->RefreshIDmap(*vw);
  vp2->doRedrawLive(this);
  doRefresh(nullptr);
  if (woodlandPanel) woodlandPanel->reenter();
  if (viewPointPanel) viewPointPanel->reenter();
  if (changed && preview->open) {
    landscapeMap->changed = true;
    landscapeMap->reenter();
    preview->redraw();
  }
  vp2->setTool(vp2->tool());
}

void TmapPage::leavePage() {
  compartmentpanel->setId(-1);
  compartmentpanel->doSelect(nullptr);
}

void TmapPage::closedown() {
  setproc("closedown");
  // the journal outlives nothing of this page: it goes with the project, which goes first
  if (toolPanel && toolPanel->backUp) {
    toolPanel->backUp->onChanged = nullptr;
    toolPanel->backUp = nullptr;
  }
  // so does the woodland's list: the dispatcher and its tools let go of it (and of the
  // compartment the shape editor holds) while it is still there
  if (s3e) {
    s3e->setG(nullptr);
    s3e->backUp = nullptr;
    s3e->setDb(nullptr);
  }
  // the page does no more map work: the steps it posted and the tiles still coming would
  // reach the preview and the draped map freed below
  removeTileListener(tileListener);
  tileListener = 0;
  onTileServiceNotice = nullptr;
  alive_ = std::make_shared<bool>(true);
  alive = std::make_shared<int>(0);
  onResize = nullptr;
  if (landscapeMap) {
    // the renderer and the preview's panel draw over the draped map's buffers: they let go of
    // them before it goes
    landscape->landscapeMap = nullptr;
    landscape->depth = nullptr;
    if (preview) {
      preview->landscapePanel->depth = nullptr;
      preview->landscapePanel->idDepth = nullptr;
    }
    landscapeMap.reset();
  }
  if (preview) previewOpen = preview->open;
  r_settings::settings().writestring("settings", "preview open", previewOpen ? "yes" : "no");
  preview.reset();
  // the viewpoint and navigate panels come off their items; the compartment panel lies over
  // the side bar on no item and goes as well
  clearSidePanel(*side, viewPointPanel);
  clearSidePanel(*side, navPanel);
  compartmentpanel.reset();
  GBter.reset();
  GBwater.reset();
  log("mappage closedown");
  setproc("");
}

void TmapPage::RedrawMapAndPreview(bool full) {
  if (full) {
    doNavigate(navPanel.get());
  } else {
    if (vp2->width() > 0 && vp2->height() > 0) vp2->redrawLive();
    preview->redrawNeeded();
  }
}

// An edit of the feature layers reaches the working copy before the next input: a run that
// ended before the project was saved or closed would otherwise lose it.
void TmapPage::doFeaturesEdited(TObject* sender) {
  if (fproject) fproject->doFeaturesChanged(sender);
  noteUnsavedWork();
}

void TmapPage::doNavigate(TObject* sender) {
  const std::string step = "doNavigate " + std::string(sender ? classNameOf(sender) : "");
  setproc(step);
  log(step);
  if (dynamic_cast<Tview*>(sender)) {
    // the map's own transform (a wheel zoom on the map): only the scale panel follows
    scalePanel->Redraw();
  } else if (sender && sender == basePanel.get()) {
    navPanel->guide->setView(vw);
    navPanel->guide->firstView();
    // the user asks again: services that did not answer are asked at once
    webTilesMan().askAgain();
    redrawMap();
    landscape->baseMapChanged = true;
    preview->reenter();
  } else if (sender && sender == featurePanel.get()) {
    // the map is drawn again once the panel has finished with the click that made the change
    doFeaturesEdited(sender);
    std::weak_ptr<bool> alive = alive_;
    os->delay(40, [this, alive](TObject*) {
      if (!alive.expired()) doNavigate(navPanel.get());
    }, "featurePanel change");
  } else if (sender && (sender == navPanel.get() || sender == compartmentpanel.get())) {
    log("doNavigate redraw");
    s3e->setG(fproject->woodland->fg);
    redrawMap();
    if (arc) arc->fvisible = true;
    vp2->refresh();
    // the tool's own cursor again, after the hourglass of a load or a redraw
    vp2->setTool(vp2->tool());
    std::weak_ptr<bool> alive = alive_;
    os->delay(50, [this, alive](TObject*) {
      if (alive.expired()) return;
      // the Panorama and other tabs draw with the same renderer: the preview is not rendered
      // behind them (entering the Map tab again brings its views into step)
      if (!visible()) return;
      // the stored viewpoint is the one every view reads: the arc takes it first, so that a
      // view set in the meantime by a panel is not replaced by the arc's older one
      if (!s3e->arcTool->dragging) arcFromViewpoint();
      doChangeView(s3e->arcTool.get());
    }, "mapPage doNavigate");
    showTitle();
    waitFree();
  } else if (sender && sender == fproject) {
    showTitle();
  }
  setproc("");
}

void TmapPage::doChangeTool(TObject* sender) {
  int code = fproject->getTool();
  vp2->setTool(code);
  toolname = toolName(code);
  scalePanel->Redraw();
  // the tool list opens the current tool's item, whoever chose the tool: otherwise a tool
  // chosen on the scale panel left the list showing the tool before as the current one
  if (toolPanel && sender != toolPanel.get()) toolPanel->setTool(code);
}

void TmapPage::followArc() {
  TarcTool& t = *s3e->arcTool;
  landscape->bearing = t.bearing;
  // The landscape views take 15 to 150 degrees: the Panorama of a wider view has no ground at
  // all. An edge of the arc pulled across its bearing line (above 360 degrees) closes the view
  // to the narrowest; the arc shows the stored view once let go.
  landscape->fov = t.fov > 360 ? 15 : std::clamp(t.fov, 15.0, 150.0);
  if (!t.dragging) t.fov = landscape->fov;
  // the stored viewpoint is the one every panel and view reads: it takes the arc's whole view,
  // or the Viewpoint panel and the Photo-montage would go on showing the view before
  Tgaz2& v = *fproject->viewPoints;
  v.setobx(t.obx);
  v.setoby(t.oby);
  v.setbearing(t.bearing);
  v.setfov(landscape->fov);
}

void TmapPage::doChangeView(TObject* sender) {
  TarcTool& t = *s3e->arcTool;
  Tgaz2& v = *fproject->viewPoints;
  TlandscapePanel* lp = preview->landscapePanel.get();
  TcompartmentEdit* editor = compartmentpanel->ce.get();
  if (sender && sender == lp) {
    // the preview was turned or tilted by a drag: the stored view and the arc follow it
    if (preview->open) {
      v.setbearing(landscape->bearing);
      v.settilt(landscape->tilt);
      if (landscape->fov != v.fov()) {
        v.setfov(landscape->fov);
        preview->redraw();
      }
      if (viewPointPanel) viewPointPanel->update();
      arcFromViewpoint();
      vp2->refresh();
    }
  } else if (sender && sender == editor) {
    // the compartment editor changed what the woodland looks like: the map and the legend
    // follow it as on entering the tab. Its edits reach the woodland without a change list,
    // which would offer the preview's refresh: the preview, showing the trees as they were
    // with nothing to say so, is marked changed and renders at the next pointer move
    reenter();
    preview->changed = true;
  } else if (sender && sender == arcPanel.get()) {
    followArc();
  } else if (sender == &t) {
    // the arc's values reach the store before anything is rendered from it: a right click
    // places the observer with no drag before it, and its view is stored and rendered at once
    followArc();
    if (!t.dragging) doArcHit(nullptr);
  }
  if (viewPointPanel) {
    v.setbearing(landscape->bearing);
    v.settilt(landscape->tilt);
    v.setfov(landscape->fov);
    viewPointPanel->update();
    if (sender != &t) {
      arcFromViewpoint();
      vp2->refresh();
    } else if (viewPointPanel->visible()) {
      compartmentpanel->setState(0);
    }
  }
  if (sender == &t && !t.dragging) {
    // the arc let go: the view it set is stored and rendered, as a view chosen whole is,
    // however soon after the last render
    v.setbearing(landscape->bearing);
    v.setfov(landscape->fov);
    vp2->setCursor(crHourGlass);
    renderPreview();
    lp->invalidate();
    vp2->setTool(vp2->tool());
    // the panel lies over the side bar and follows the pointer on the map: the views brought
    // into step later (after a navigation from the side bar, a project set) must not raise it
    // under a pointer resting on the side bar, where it would take the next click
    if (vp2->mouseInView()) compartmentpanel->setState(1);
    waitHide();
  }
}

void TmapPage::doCursor(TObject*) {
  TlandscapePanel& lp = *preview->landscapePanel;
  const bool in = lp.fOnView && lp.fOnMap;
  if (in || lastCursorIn) {
    try {
      TarcTool& t = *s3e->arcTool;
      t.mapX = 0;
      if (in) {
        // the mark is drawn only where it can be seen whole
        int32_t xi = 0, yi = 0;
        vw->screenXY(lp.fx, lp.fy, xi, yi);
        const int margin = 4;
        if (xi >= margin && yi >= margin && xi < vw->width() - margin && yi < vw->height() - margin) {
          t.mapX = lp.fx;
          t.mapY = lp.fy;
        }
      }
      vp2->refresh();
      if (in) compartmentpanel->setCoordinate(lp.fx, lp.fy, 0);
      else compartmentpanel->setCoordinate(0, 0, -1);
    } catch (const std::exception&) {
      log("doCursor ERROR");
      return;
    }
  }
  lastCursorIn = in;
}

bool TmapPage::takeLayerChanges() {
  TbaseMap4& layers = *fproject->baseMap;
  TfeatureLayers& features = *fproject->features;
  if (!features.changed && !layers.changed()) return false;
  features.changed = false;
  layers.setChanged(false);
  landscape->baseMapChanged = true;
  return true;
}

void TmapPage::renderPreview() {
  preview->landscapePanel->checkCnt = 0;
  preview->changed = true;
  preview->redraw();
}

void TmapPage::doRefresh(TObject*) {
  // the viewpoint panel renders or marks the preview itself; here the arc follows the viewpoint
  arcFromViewpoint();
  try {
    s3e->arcTool->obz = GBter->getZ(fproject->viewPoints->obx(), fproject->viewPoints->oby());
  } catch (const std::exception&) {
    log("doRefresh error");
  }
  vp2->refresh();
}

void TmapPage::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item || !fproject) return;
  switch (item->code) {
    case 1:
      projectPanel = std::make_unique<TprojectPanel>(item, this);
      projectPanel->project = fproject;
      projectPanel->setname(fproject->fname);
      projectPanel->onChangeProject = [this](TObject* s) { doChangeProject(s); };
      projectPanel->setBounds(0, 0, item->width(), projectPanel->height());
      item->setPanel(projectPanel.get());
      break;
    case 2:
      woodlandPanel = std::make_unique<TwoodlandPanel>(item, item);
      woodlandPanel->mapPage = this;
      item->maxheight = side->getMaxHeight();
      woodlandPanel->setProject(fproject);
      woodlandPanel->setBounds(0, 0, item->width(), woodlandPanel->NaturalHeight());
      item->setPanel(woodlandPanel.get());
      break;
    case 3:
      viewPointPanel = std::make_unique<TviewPointPanel>(item, TviewPointPanel::onMapPage);
      viewPointPanel->mapView = vw;
      viewPointPanel->setProject(fproject);
      viewPointPanel->onRefresh = [this](TObject* s) { doRefresh(s); };
      viewPointPanel->landscapePanel = preview->landscapePanel.get();
      viewPointPanel->setBounds(0, 0, item->width(), viewPointPanel->height());
      item->setPanel(viewPointPanel.get());
      break;
    case 5:
      toolPanel = std::make_unique<TtoolPanel>(item, fproject, item, s3e.get());
      toolPanel->mapPage = this;
      toolPanel->onChangeTool = [this](TObject* s) { doChangeTool(s); };
      toolPanel->setMax(side->getMaxHeight());
      if (toolPanel->backUp) toolPanel->backUp->onChanged = [this](TObject* s) { doJournalChanged(s); };
      item->setPanel(toolPanel.get());
      // bound once the item holds the panel: before, a change of height would ask for a panel again.
      // The panel re-fits its tools while shut too (the bar's room or its scroll bar changed): a
      // shut item only takes the new open height, since laying the bar out for it would open it
      // and shut the item the user has open
      toolPanel->onChangeHeight2 = [item](TObject* s) {
        if (item->open()) item->doChangeHeight(s);
        else item->setPanel(item->panel());
      };
      break;
    case 10: {
      basePanel = std::make_unique<TbaseMapPanel>(item, item);
      basePanel->setMax(side->getMaxHeight());
      basePanel->setBase(fproject->baseMap.get());
      basePanel->setscale(vw->scale());
      basePanel->setBounds(0, 0, item->width(), basePanel->height());
      item->setPanel(basePanel.get());
      basePanel->onChangeHeight = [item](TObject* s) { item->doChangeHeight(s); };
      basePanel->onChange = [this](TObject* s) { doNavigate(s); };
      // a layer added, removed, moved or restyled: the draped map draws itself again; the panel
      // marks the base map changed, and the map follows at the next pointer event (doCoord)
      basePanel->onNeedRedraw = [this](TObject* s) { landscapeMap->doNeedsRedraw(s); };
      break;
    }
    case 4:
      featurePanel = std::make_unique<TfeaturePanel>(item, item);
      featurePanel->setMax(side->getMaxHeight());
      featurePanel->setLayers(fproject->features.get());
      featurePanel->setScale(vw->scale());
      featurePanel->setBounds(0, 0, item->width(), featurePanel->height());
      item->setPanel(featurePanel.get());
      featurePanel->onChangeHeight = [item](TObject* s) { item->doChangeHeight(s); };
      featurePanel->onChange = [this](TObject* s) { doNavigate(s); };
      break;
    default: break;
  }
}

void TmapPage::doOpen(TObject* sender) {
  auto* sub = dynamic_cast<TsubSideItem*>(sender);
  if (!sub) return;
  if (auto* bar = dynamic_cast<TsubSideBar*>(sub->panel()))
    if (TsideBar* owner = sub->getSideBar()) bar->setMax(owner->getMaxHeight());
}

bool TmapPage::saveImage(const std::string& fileName, bool withViewpoint) {
  Tbm24& live = vp2->liveBm();
  // with the viewpoint: the top layer, which carries the arc and the tool's overlay
  Tbm24& chosen = withViewpoint ? vp2->topBm() : live;
  const int type = Tos::getFileType(fileName);
  const double mp = vw->mp(), left = vw->leftx(), bottom = vw->bottomy();
  if (type == fileBmp || type == fileTiff || type == fileJpeg) {
    if (!BMsave(chosen, fileName)) return false;
    // a world file that cannot be written is a picture not saved
    return writeWorldFile(fileName, live.width(), live.height(), left, bottom, mp);
  }
  if (type != fileZip) return false;
  std::string p = Tos::ExtractFilePrefix(fileName);
  std::string T = os->getTempDir();
  std::string jpg = T + p + ".jpg", jgw = T + p + ".jgw", wkt = T + p + ".wkt";
  bool ok = BMsave(chosen, jpg) && writeWorldFile(jpg, live.width(), live.height(), left, bottom, mp);
  if (ok) {
    // the projection: the program's resource "GBWKT", or without it "gb.wkt" of the program
    // folder; a package without its projection is not written
    std::string text;
    const std::string resource = findCaseInsensitive(os->resourcedir + "GBWKT.wkt");
    if (fileExists(resource) && readFileBytes(resource, text) && !text.empty())
      ok = writeFileAtomic(wkt, text);
    else
      ok = copyFile(findCaseInsensitive(os->basedir() + "gb.wkt"), wkt, false);
  }
  if (ok) {
    Tzip zip;
    zip.add(jpg);
    zip.add(jgw);
    zip.add(wkt);
    // a package that cannot be written raises the zip writer's error to the caller
    zip.zip(fileName);
  }
  for (const auto& f : {jpg, jgw, wkt})
    if (Tos::FileExists(f)) deleteFile(f);
  return ok;
}
