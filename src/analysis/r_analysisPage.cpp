/*
 * Runs the Surface analysis page: a side bar of parameter panels beside two tabs, a flat map and a
 * 3D view, all working on one engine that the page owns. Costly changes go through updateMap,
 * which marks the engine for a redraw; cheap ones go through updateLive, which only lays the
 * overlays over the finished picture again. doDrawLive composes that picture in bm3d and hands it
 * to the map or, while analysisView is set, to the 3D view. The transect route is shared state:
 * the mouse edits it here, the engine draws it and may replace it, and the profile pane follows.
 */
#include "analysis/r_analysisPage.h"

#include "analysis/r_analysis.h"
#include "analysis/s3_analysis.h"
#include "analysis/s3_analysis_panels.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_tabs.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "basemap/r_baseMap4.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "storage/r_settings.h"
#include "terrain3d/r_orthoView2.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace {

struct TsideDef {
  const char* caption;
  int32_t code;
};
// The side bar gets its items in this order; the code, not the position, decides in doNeedPanel
// which panel an item opens.
constexpr TsideDef sideItems[] = {{"Slope", anlSlope},        {"Altitude", anlAltitude},
                                  {"Lines of sight", anlSight}, {"Catchment", anlCatchment},
                                  {"Ridges and valleys", anlForce}, {"Sun", anlSun},
                                  {"Transect", anlTransect}};

constexpr int32_t tabMapId = 1, tab3dId = 2;

int gp(int pixels) { return os ? os->gp(pixels) : pixels; }

}  // namespace

// ---------------------------------------------------------------- the analysis map

TanalysisMap2::TanalysisMap2(TWinControl* owner, Tanalysis* engine) : TQVcontrol(owner), anl(engine) {
  vp = std::make_unique<TviewPanel2>(this);
  // nothing is drawn before the first layout gives the control its size
  vp->supressRedraw = true;
  // The first layout with a real size also installs the drawing and event callbacks and lifts the
  // suppression set above.
  onResize = [this](TWinControl*) { doResize(); };
}

// Delayed calls queued with os hold only a weak pointer to alive_ besides the bare this, so the
// flag goes false before anything is freed. The panel's callbacks are cut before the panel itself
// goes, so that none can run on a half-destroyed map.
TanalysisMap2::~TanalysisMap2() {
  *alive_ = false;
  ySplit.reset();
  transectView.reset();
  vp->onDraw = nullptr;
  vp->onDrawLive = nullptr;
  vp->onEvent = nullptr;
  vp.reset();
}

// The grid's extent in the pixels of v. The frame and the stretched picture both use it, so they
// stay together when the map is panned.
TRect TanalysisMap2::extentRect(const Tview& v) const {
  int32_t x1, y1, x2, y2;
  v.screenXY(anl->view->leftx(), anl->view->topy(), x1, y1);
  v.screenXY(anl->view->rightx(), anl->view->bottomy(), x2, y2);
  return TRect{x1, y1, x2, y2};
}

// A null view is only remembered and leaves the engine and the panel as they were. Otherwise the
// panel starts from a copy of the grid's view but keeps its own pixel box. Example: a grid of 2 m
// per pixel with magnify 1 shows at 2.5 m per pixel, so the picture takes 80 % of its own size; a
// grid of 1 m with magnify 2 also shows at 2.5.
void TanalysisMap2::setMapView(Tview* mapView) {
  fmapView = mapView;
  if (!mapView) return;
  anl->setMapView(mapView);
  vp->view().assign(*anl->view);
  vp->view().box = TRect{0, 0, std::max(0, vp->width()), std::max(0, vp->height())};
  // the grid with a margin; a grid of double resolution keeps the map's own scale
  vp->view().setmp(anl->view->mp() * std::max(1.0, anl->magnify) * 1.25);
}

// The profile pane and its split bar are made the first time they are asked for and afterwards
// only shown or hidden. The stored height is read at that moment only, and a failed read leaves
// the default.
void TanalysisMap2::setShowTransect(bool value) {
  fShowTransect = value;
  if (value && !transectView) {
    transectView = std::make_unique<TtransectView>(this, this);
    ySplit = std::make_unique<THsplit>(this);
    ySplit->onDrag = [this](TObject*) { doSplit(); };
    ySplit->onDragged = [this](TObject*) { doSplit(); };
    fpaneHeight = gp(250);
    if (anl->fdb) {
      try {
        fpaneHeight = r_settings::settings().readInt(*anl->fdb, "transect", "height", gp(250));
      } catch (const std::exception& e) {
        log(std::string("reading the profile pane's height failed: ") + e.what());
      }
    }
  }
  doResize();
}

// Serves both the drag and its end. While dragging only the bar moves; on release its final
// position becomes the pane height, is stored in the project and the page is laid out again.
void TanalysisMap2::doSplit() {
  if (!ySplit) return;
  const int32_t H = height();
  if (ySplit->dragging()) {
    int32_t top = ySplit->top() + ySplit->dy();
    int32_t pane = H - top;
    // A pane height outside 100 to 500 pixels is ignored and the bar stays at its last accepted
    // place. In a control 800 high, a top of 550 gives a pane of 250 and is taken; a top of 720
    // gives 80 and is not.
    if (pane > 99 && pane <= 500) ySplit->setBounds(0, top, ySplit->width(), ySplit->height());
    return;
  }
  yDivide = ySplit->top();
  fpaneHeight = H - yDivide;
  if (anl->fdb) {
    try {
      r_settings::settings().writeInt(*anl->fdb, "transect", "height", fpaneHeight);
    } catch (const std::exception& e) {
      log(std::string("storing the profile pane's height failed: ") + e.what());
    }
  }
  doResize();
}

void TanalysisMap2::recomputeProfile() {
  if (transectView) transectView->RefreshProfile();
}

// The flags replace those of an earlier request rather than adding to them; an empty set asks for
// the hard shadows to be worked out again too.
void TanalysisMap2::updateMap(const std::set<int>& flags) {
  vp->setStatus("");
  anl->redrawRequired = true;
  anl->redrawflags = flags;
  vp->redraw();
}

// The engine is marked at once and only the redraw waits, so a redraw that comes sooner for
// another reason already uses the new state.
void TanalysisMap2::updateMap(int delayMs, const std::set<int>& flags) {
  vp->setStatus("");
  anl->redrawRequired = true;
  anl->redrawflags = flags;
  std::weak_ptr<bool> alive = alive_;
  os->delay(static_cast<uint32_t>(delayMs), [this, alive](TObject*) {
    // The map may have been destroyed during the wait, so this must be tested before any member is
    // touched.
    if (alive.expired() || !*alive.lock()) return;
    vp->redraw();
  }, "analysis map");
}

void TanalysisMap2::updateLive() { vp->redrawLive(); }

// Drops the selection but keeps the traced lines, so a later click can select among them without a
// new pass. It does not redraw; the caller does.
void TanalysisMap2::clearCatchment() {
  anl->catchActive = false;
  for (auto& line : anl->catchLines) line->selected = false;
}

// Shares the height between map, split bar and profile pane. With a height of 700, a pane height
// of 250 and a bar of 4, the map takes 450, the bar starts there and the profile gets the 246
// below 454. A control without a size is left untouched.
void TanalysisMap2::doResize() {
  if (width() <= 0 || height() <= 0) return;
  yDivide = height();
  if (fShowTransect && transectView) {
    const int32_t split = gp(4);
    yDivide = std::max(0, height() - fpaneHeight);
    ySplit->setBounds(0, yDivide, width(), split);
    ySplit->show();
    ySplit->bringToFront();
    transectView->setBounds(0, yDivide + split, width(), std::max(0, height() - yDivide - split));
    transectView->show();
    std::weak_ptr<bool> alive = alive_;
    os->delay(50, [this, alive](TObject*) {
      // The pane may have been hidden within the 50 ms, so its state is tested again as well as
      // the map's life.
      if (alive.expired() || !*alive.lock() || !transectView || !fShowTransect) return;
      transectView->doClick();
    }, "transect profile");
  } else if (transectView) {
    // kept for the next time the transect shows, out of the map's way
    ySplit->hide();
    transectView->hide();
  }
  vp->onDraw = [this](Tview* v) { doDraw(v); };
  vp->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  vp->onEvent = [this](Tview* v) { doEvent(v); };
  vp->setBounds(0, 0, width(), yDivide);
  // Released only now that the callbacks and the size are in place; the full redraw that follows
  // is the first one able to draw.
  vp->supressRedraw = false;
  updateMap(200, {});
}

void TanalysisMap2::paint(TCanvas& canvas) {
  if (os) os->NullFill(canvas, clientRect());
}

void TanalysisMap2::doDraw(Tview* v) {
  if (!v || !v->canvas) return;
  TRect r = extentRect(*v);
  TCanvas& cv = *v->canvas;
  cv.pen.color = clBlack;
  cv.pen.width = 1;
  cv.pen.style = TPenStyle::psSolid;
  // Left and top step one pixel out while right and bottom do not, because a rectangle's right and
  // bottom already lie just past its last pixel. The frame thus surrounds the picture without
  // covering it.
  TPoint frame[5] = {{r.left - 1, r.top - 1}, {r.right, r.top - 1}, {r.right, r.bottom}, {r.left - 1, r.bottom},
                     {r.left - 1, r.top - 1}};
  cv.polyline(frame, 5);
  anl->Draw(*v);
  if (anl->catchCancelled) {
    // Cleared before the callback, so that one cancelled pass is reported once even if the
    // callback leads to another draw.
    anl->catchCancelled = false;
    // the catchment panel unticks its box
    if (si && si->code == anlCatchment && onParamChange) onParamChange(si);
  }
}

// Composes the live picture from the engine's finished image without rebuilding the grid. Nothing
// is shown while that image has no size.
void TanalysisMap2::doDrawLive(Tview* v) {
  Tanalysis& a = *anl;
  if (!bm3d) bm3d = std::make_unique<Tbm24>();
  const int32_t w = a.bm->width(), h = a.bm->height();
  if (w <= 0 || h <= 0) return;
  bm3d->setsize(w, h);
  auto copyImage = [&] {
    // Copied row by row at three bytes a pixel, since rows in a bitmap may be padded.
    for (int32_t r = 0; r < h; ++r) std::memcpy(bm3d->rowPt(r), a.bm->rowPt(r), 3 * static_cast<size_t>(w));
  };
  // The base copy is needed even when no overlay is on, as woodland and transect are drawn
  // straight onto it.
  copyImage();
  // the grid view draws into the live picture until the overlays are done
  TCanvas* own = a.view->canvas;
  a.view->canvas = &bm3d->cv();
  // each overlay paints the whole picture from the analysis image: the last one on shows
  if (a.catchActive) {
    copyImage();
    a.DrawCatchmentHit(*a.view);
  }
  if (a.shedMode & 1) {
    copyImage();
    a.DrawViewShed(*a.view, 2);
  }
  if (a.sunMode & 2) {
    copyImage();
    a.DrawHardSun(*a.view, 2);
  }
  a.DrawWoodland(*a.view);
  bool routeReplaced = false;
  if (fShowTransect) {
    // drawing puts a default route in place of one it cannot show; the profile follows it
    const Txyvalues before = a.xy;
    a.DrawTransectPath(*a.view);
    // The sizes are compared first because std::equal walks the old route for as many points as
    // the new one has.
    routeReplaced = a.xy.size() != before.size() ||
                    !std::equal(a.xy.begin(), a.xy.end(), before.begin(),
                                [](const xyrec& p, const xyrec& q) { return p.x == q.x && p.y == q.y; });
  }
  // The engine's view gets its own canvas back before the 3D view or the profile can use it.
  a.view->canvas = own;
  if (analysisView) {
    // The 3D view only borrows the picture; bm3d stays owned by the map.
    analysisView->ov->preferedBm = bm3d.get();
    analysisView->reenter();
  } else if (v && v->canvas) {
    v->canvas->stretchDraw(extentRect(*v), bm3d->dib(), TRect{0, 0, w, h}, true);
  }
  if (routeReplaced) recomputeProfile();
}

void TanalysisMap2::pan(Tview* v) {
  // a pan moves the map control only: the analysis grid stays as it is
  int32_t dx = v->cursorx - v->downx, dy = v->cursory - v->downy;
  // Dragging 40 pixels right at 2.5 m per pixel moves the centre 100 m west, so the ground follows
  // the pointer. The y term has the opposite sign because screen rows grow downwards and northings
  // upwards.
  v->centrex -= dx * v->mp();
  v->centrey += dy * v->mp();
  vp->redraw();
}

// Finds what the pointer would grip. hitV −1 means nothing; hitV with hitU 0 is a vertex; hitU
// above 0 is a place within the segment that starts at hitV. Vertices are tried first, since near
// a segment's end both would match.
void TanalysisMap2::hitTransect(const Tview& v) {
  hitV = -1;
  hitU = 0;
  const Txyvalues& line = anl->xy;
  const double tol = 3 * v.mp(), px = v.worldx, py = v.worldy;
  for (size_t i = 0; i < line.size(); ++i)
    if (std::hypot(line[i].x - px, line[i].y - py) <= tol) {
      hitV = static_cast<int32_t>(i);
      return;
    }
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    double ax = line[i].x, ay = line[i].y, bx = line[i + 1].x - ax, by = line[i + 1].y - ay;
    double len2 = bx * bx + by * by;
    // Two coincident points make a segment without length, which would divide by zero below.
    if (len2 <= 0) continue;
    // The pointer's projection as a fraction of the segment. From (0, 0) to (100, 0) with the
    // pointer at (40, 3), u is 4000 / 10000 = 0.4 and the nearest point (40, 0) lies 3 m off, a
    // hit at the 7.5 m tolerance of a 2.5 m scale.
    double u = ((px - ax) * bx + (py - ay) * by) / len2;
    if (u <= 0 || u >= 1) continue;
    if (std::hypot(ax + u * bx - px, ay + u * by - py) <= tol) {
      hitV = static_cast<int32_t>(i);
      hitU = u;
      return;
    }
  }
}

void TanalysisMap2::doTransectEvent(Tview* v) {
  Txyvalues& line = anl->xy;
  switch (vp->eventType) {
    case mvMove:
      // The hit test runs only between drags, so the grip found before the press holds for the
      // whole drag.
      if (!vp->dragging) {
        anl->view->worldx = v->worldx;
        anl->view->worldy = v->worldy;
        hitTransect(*v);
        vp->pendingCursor = hitV >= 0 ? handTool : 0;
        if (onCoord) onCoord(this);
      } else if (hitV < 0) {
        if (vp->reallyMoved()) vp->refresh(v->cursorx - v->downx, v->cursory - v->downy);
      } else {
        // Dragging a segment adds a single point: a grip on segment 1 inserts vertex 2, then hitU
        // 0 and the raised hitV make every further move shift that vertex.
        if (hitU > 0) {
          line.insert(line.begin() + hitV + 1, xyrec{v->worldx, v->worldy});
          hitU = 0;
          ++hitV;
        } else if (hitV < static_cast<int32_t>(line.size())) {
          line[hitV] = xyrec{v->worldx, v->worldy};
          if (onCoord) onCoord(this);
        }
        updateLive();
        recomputeProfile();
      }
      break;
    case mvLeftUp:
      // With nothing gripped the drag was a pan. The early return means onMouseEvent is not told
      // of this release.
      if (vp->reallyMoved() && hitV < 0) {
        pan(v);
        return;
      }
      break;
    case mvLeave:
      if (onCoord) onCoord(nullptr);
      break;
    case mvKeyUp:
      // A route keeps at least two points. The grip is dropped after the removal because its index
      // would now name another vertex.
      if (v->key == 46 && hitV >= 0 && line.size() > 2 && hitV < static_cast<int32_t>(line.size())) {
        line.erase(line.begin() + hitV);
        hitV = -1;
        updateLive();
        recomputeProfile();
      }
      break;
    default: break;
  }
  if (onMouseEvent) onMouseEvent(this);
}

void TanalysisMap2::doEvent(Tview* v) {
  if (!v) return;
  // While the transect shows, the mouse belongs to the route, so a click neither moves the
  // viewpoint nor selects catchment lines.
  if (fShowTransect) {
    doTransectEvent(v);
    return;
  }
  switch (vp->eventType) {
    case mvMove:
      if (vp->dragging) {
        // a press that has not yet moved past the click tolerance shows nothing dragged
        if (vp->reallyMoved()) vp->refresh(v->cursorx - v->downx, v->cursory - v->downy);
      } else {
        anl->view->worldx = v->worldx;
        anl->view->worldy = v->worldy;
        if (onCoord) onCoord(this);
      }
      break;
    case mvLeftUp:
      if (vp->reallyMoved()) {
        pan(v);
        return;
      }
      // Lines of sight come before the catchment: with both on, a click moves the viewpoint and
      // leaves the selection alone.
      if (anl->shedMode & 1) {
        anl->shedx = v->worldx;
        anl->shedy = v->worldy;
        anl->DrawViewShed(*anl->view, 1);
        if (si && si->code == anlSight && onParamChange) onParamChange(si);
      } else if (anl->catchMode == 1) {
        // the lines passing within ten grid pixels of the point; a click that drops the
        // selection is reported too, so that the overlay and the panel's exports go with it
        const bool was = anl->catchActive;
        const bool hit = anl->hitCatchment(v->worldx, v->worldy, 10 * anl->view->mp());
        if ((hit || was) && si && si->code == anlCatchment && onParamChange) onParamChange(si);
      }
      break;
    case mvLeave:
      if (onCoord) onCoord(nullptr);
      break;
    case mvEnter:
      // Changes still waiting are drawn when the pointer enters the map. The current hard-shadow
      // mask is kept unless needsHardSun says it must be made again.
      if (anl->changed) {
        if (anl->needsHardSun) updateMap({});
        else updateMap({1});
      }
      break;
    default: break;
  }
  if (onMouseEvent) onMouseEvent(this);
}

// ---------------------------------------------------------------- the 3D page

TanalysisView::TanalysisView(TWinControl* owner, TanalysisMap2* m) : TQVcontrol(owner), map(m) {
  ov = std::make_unique<TorthoView2>(this);
  onResize = [this](TWinControl*) { doResize(); };
}

TanalysisView::~TanalysisView() { ov.reset(); }

void TanalysisView::doResize() {
  ov->setBounds(0, 0, std::max(0, width()), std::max(0, height()));
  reenter();
}

void TanalysisView::paint(TCanvas& canvas) {
  if (os) os->NullFill(canvas, clientRect());
}

void TanalysisView::reenter() {
  if (!map || !map->anl) return;
  ov->setView(map->anl->view.get());
  // Before the first live drawing there is no composed picture to hand over.
  if (map->bm3d) ov->preferedBm = map->bm3d.get();
  ov->redraw();
}

// ---------------------------------------------------------------- the page

TanalysisPage::TanalysisPage(TWinControl* owner) : TQVcontrol(owner) {
  generalPanel = std::make_unique<TgeneralPanel>(this);
  sb = std::make_unique<TsideBar>(this);
  sb->onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  sb->onOpen = [this](TObject* s) { doOpen(s); };
  sb->onClose = [this](TObject* s) { doClose(s); };
  for (const auto& d : sideItems) {
    TsideItem* it = sb->add(d.caption, d.code);
    if (d.code == anlForce) it->setSubCaption("Lines of force");
  }
  anl = std::make_unique<Tanalysis>();
  tabs = std::make_unique<Ttabs>(this);
  tabs->colour = dlgColour;
  tabs->add("Map", tabMapId);
  tabs->add("3D view", tab3dId);
  tabs->onTab = [this](Ttab* t) { doTab(t); };
  colour = dlgColour;
  onResize = [this](TWinControl*) { doResize(); };
}

TanalysisPage::~TanalysisPage() {
  // the settings go into the project before the map lets go of the engine's pictures
  storeNow();
  // The pages belong to am and viewPage, so the tabs must forget them before those are freed.
  for (int i = 0; i < tabs->count(); ++i) tabs->item(i)->fpage = nullptr;
  sb->clear();
  altPanel.reset();
  slopePanel.reset();
  forcePanel.reset();
  catchPanel.reset();
  viewshedPanel.reset();
  transectPanel.reset();
  sunPanel.reset();
  transectView = nullptr;
  generalPanel.reset();
  viewPage.reset();
  // The 3D page has just been freed and the map's borrowed pointer to it must not outlive it.
  if (am) am->analysisView = nullptr;
  anl.reset();
  am.reset();
  tabs.reset();
  sb.reset();
}

// Failures are logged and go no further. The destructor calls this, and an exception leaving a
// destructor would end the program.
void TanalysisPage::storeNow() {
  if (!anl) return;
  try {
    anl->storeNow();
  } catch (const std::exception& e) {
    log(std::string("storing the analysis settings failed: ") + e.what());
  }
}

void TanalysisPage::setDb(TliteDB* db) {
  fdb = db;
  anl->setDb(db);
  // the profile's exaggeration and base belong to the project now bound
  if (am && am->transectView) am->transectView->readSettings();
}

void TanalysisPage::setLL(TlatLong2* ll) {
  fLL = ll;
  anl->setLL(ll);
}

void TanalysisPage::setG(TgobArray* g) {
  fg = g;
  anl->setG(g);
}

// The view is remembered even before the map exists; doTab passes it on when it makes the map.
void TanalysisPage::setView(Tview* v) {
  fview = v;
  if (am) am->setMapView(v);
}

void TanalysisPage::SetOnDrawBaseMap(std::function<void(Tview* view)> draw) { anl->onDrawBaseMap = std::move(draw); }

TgobArray& TanalysisPage::getWg() { return *anl->fwg; }

void TanalysisPage::reenter() {
  if (!am) return;
  am->setMapView(fview);
  am->updateMap(200, {});
  // the settings were reloaded from the project: panels made earlier would otherwise show,
  // and on the next edit write back, what was there before
  for (TanalysisPanel* panel : madePanels()) panel->reenter();
}

// Panels are made on demand by doNeedPanel, so any of these may still be null and is left out.
std::vector<TanalysisPanel*> TanalysisPage::madePanels() const {
  std::vector<TanalysisPanel*> made;
  for (TanalysisPanel* p : std::initializer_list<TanalysisPanel*>{altPanel.get(), slopePanel.get(), forcePanel.get(),
                                                                 catchPanel.get(), viewshedPanel.get(),
                                                                 transectPanel.get(), sunPanel.get()})
    if (p) made.push_back(p);
  return made;
}

void TanalysisPage::doResize() {
  const int32_t w = gp(300), H = std::max(0, height());
  // the general options panel at its own height, the side bar below it
  const int32_t top = std::min(H, generalPanel->height());
  generalPanel->setBounds(0, 0, w, top);
  sb->setBounds(0, top, w, H - top);
  tabs->setBounds(w, 0, std::max(0, width() - w), H);
  // The first layout selects the Map tab, and that selection makes the map through doTab; later
  // layouts only resize.
  if (!am && tabs->count() > 0) tabs->setSel(tabs->item(0));
  else tabs->doResize();
}

void TanalysisPage::doTab(Ttab* tab) {
  if (!tab) return;
  if (tab->id == tabMapId) {
    if (!am) {
      setCursor(crHourGlass);
      am = std::make_unique<TanalysisMap2>(tabs.get(), anl.get());
      am->setMapView(fview);
      am->onParamChange = [this](TObject* s) { doParamChange(s); };
      am->onCoord = [this](TObject* s) {
        // A null sender means that the pointer has left the map, and the general panel is then
        // given no view to show.
        if (generalPanel && am) generalPanel->doCoord(s ? &am->vp->view() : nullptr);
      };
      generalPanel->setMap(am.get());
      tab->setPage(am.get());
      am->show();
      setCursor(crDefault);
    }
    // From here on doDrawLive stretches its picture onto the map again instead of feeding the 3D
    // page.
    am->analysisView = nullptr;
  } else if (tab->id == tab3dId) {
    if (!viewPage && am && width() > 100) {
      viewPage = std::make_unique<TanalysisView>(tabs.get(), am.get());
      tab->setPage(viewPage.get());
      viewPage->show();
    }
    if (viewPage) {
      // The map is attached first, so that updateLive sends its picture to the 3D page rather than
      // to the hidden map.
      am->analysisView = viewPage.get();
      am->updateLive();
      viewPage->reenter();
    }
  }
}

void TanalysisPage::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item) return;
  TanalysisPanel* panel = nullptr;
  // Takes the panel class from the type of the field, makes the panel on first use and gives the
  // same one back afterwards.
  auto make = [&](auto& field) {
    using Panel = typename std::remove_reference_t<decltype(field)>::element_type;
    if (!field) field = std::make_unique<Panel>(item, am.get());
    panel = field.get();
  };
  switch (item->code) {
    case anlTransect:
      // the profile pane comes first: the panel takes it and edits its exaggeration and base
      am->setShowTransect(true);
      transectView = am->transectView.get();
      make(transectPanel);
      break;
    case anlSight: make(viewshedPanel); break;
    case anlCatchment: make(catchPanel); break;
    case anlForce: make(forcePanel); break;
    case anlSlope: make(slopePanel); break;
    case anlSun: make(sunPanel); break;
    case anlAltitude: make(altPanel); break;
    default: return;
  }
  // Run for new and old panels alike, so that each shows the engine's present settings before it
  // appears.
  panel->reenter();
  item->setPanel(panel);
}

void TanalysisPage::doOpen(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!am) return;
  // The open item tells the map which panel to notify of a click or a cancelled pass.
  am->si = item;
  bool show = item && item->code == anlTransect;
  // The layout is redone only when the pane really appears or goes, not on every change of item.
  if (show != am->fShowTransect) {
    am->setShowTransect(show);
    doResize();
  }
}

void TanalysisPage::doClose(TObject*) {
  if (!am) return;
  am->si = nullptr;
  if (am->fShowTransect) am->setShowTransect(false);
}

void TanalysisPage::doParamChange(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item || !am) return;
  // The map itself changes only these two, by a click or a cancelled pass, so their panel reads
  // the engine again and the overlays are laid anew.
  if (item->code != anlSight && item->code != anlCatchment) return;
  if (auto* panel = dynamic_cast<TanalysisPanel*>(item->panel())) panel->reenter();
  am->updateLive();
}

void TanalysisPage::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  // the strip behind the general options panel
  canvas.brush.color = colour;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(TRect{0, 0, sb->width(), sb->top()});
}


// ---------------------------------------------------------------- binding to the project

void bindAnalysisPage(TanalysisPage& page, Tsilvanta* project, Tview* mapView, bool first) {
  // The database, coordinates and woodland are bound before the page is refreshed, so that the
  // refresh already works with the new project.
  page.setDb(project->db.get());
  page.setLL(project->baseMap->bmd->flatLong.get());
  page.setG(project->woodland->fg);
  if (first) {
    page.setView(mapView);
    // The callback keeps the bare project pointer, so the project must outlive every drawing of
    // the base map.
    page.SetOnDrawBaseMap([project](Tview* v) { project->doDrawBase(*v); });
  }
  // Emptied before filling, as binding again would otherwise add the turbines to those of the
  // earlier call.
  page.getWg().clearObjects();
  project->features->getWindfarmHeights(page.getWg());
  // Comes last because it redraws the map and refills the panels from what was bound above. On the
  // first binding the page's own layout starts the drawing.
  if (!first) page.reenter();
}
