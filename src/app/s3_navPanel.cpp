/*
 * Lets the user move the map from a side menu or a small guide map, and keeps the guide in step
 * with the map's view. The navigation panel passes its view on to the guide, so both work on one
 * map view object: moving its centre or scale also moves the red rectangle at the guide's next
 * draw. Menu actions and guide clicks both change that view first and then fire onNavigate, which
 * tells the owner that the view has moved. setView must therefore come before any action, while a
 * missing gazetteer is tolerated and only leaves its entries without effect.
 */
#include "app/s3_navPanel.h"

#include "basemap/r_baseMap4.h"
#include "basemap/r_download.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_menu.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "raster/r_base_bitmap.h"

#include <algorithm>
#include <cmath>

namespace {
// How many times coarser than the map the guide starts, so that the map's extent shows as a small
// rectangle with country round it.
constexpr double guideFactor = 25;
}  // namespace

// ================================================================ TguidePanel

TguidePanel::TguidePanel(TWinControl* owner) : TQVcontrol(owner) {
  // the view control comes before the tile source: choosing the source redraws through it
  vs = std::make_unique<TviewPanel2>(this);
  view = vs->vw.get();
  vs->hint = "click to go to";
  vs->showHint = true;
  vs->onDraw = [this](Tview* v) { doDraw(v); };
  vs->onEvent = [this](Tview* v) { doEvent(v); };
  onResize = [this](TWinControl*) { doResize(); };
  // No main view is set yet, so the redraw inside this call records nothing in the history.
  reLoad();
}

TguidePanel::~TguidePanel() {
  // the view control goes first: it draws through this panel
  vs.reset();
  oswmts.reset();
}

void TguidePanel::doResize() { vs->setBounds(0, 0, width(), height()); }

// Both sources are dropped first, so at most one is set afterwards. An unset name falls back to
// Open Street Map; an unrecognised one leaves neither, which turns factive off: the guide is then
// not drawn and NaturalHeight keeps no room for it.
void TguidePanel::reLoad() {
  oswmts.reset();
  webTiles = nullptr;
  std::string source = getCommonData().getFile(baseGuideMap);
  if (source.empty()) source = "Open Street Map";
  if (source == "Open Street Map") webTiles = webTilesMan().FindOrAdd("osm", getCommonData().getFile(baseOsm), 19);
  else if (source == "Ordnance Survey Open Map") oswmts = std::make_unique<TosWmtsDB>();
  factive = webTiles || oswmts;
  redraw();
}

void TguidePanel::firstView() {
  view->centrex = mainView->centrex;
  view->centrey = mainView->centrey;
  // A map at 1:10,000 gives a guide at 1:250,000; one at 1:300,000 would give 1:7,500,000 and is
  // held at 1:5,000,000.
  view->setscale(std::min(mainView->scale() * guideFactor, maxScale));
  redraw();
}

void TguidePanel::redraw() {
  // Comes before the test for a source, so the history of map views is kept even when there is no
  // guide to draw.
  if (mainView && viewList) viewList->add(*mainView);
  if (!factive) return;
  if (view->scale() > maxScale) view->setscale(maxScale);
  vs->redraw();
  vs->refresh();
}

void TguidePanel::doDraw(Tview* v) {
  if (!v || !fbase || !factive || !v->fbm24) return;
  if (v->scale() > maxDrawScale) v->setscale(maxDrawScale);
  if (webTiles) webTiles->Draw(*v, fbase->baseMapDraw().latLong());
  if (oswmts) oswmts->draw(*v);
  // The tiles are lightened before the rectangle is drawn, so the red keeps its full strength.
  v->fbm24->lighten(40);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  v->screenXY(mainView->leftx(), mainView->topy(), x1, y1);
  v->screenXY(mainView->rightx(), mainView->bottomy(), x2, y2);
  TCanvas& cv = v->fbm24->cv();
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.pen.width = 3;
  // A clear brush leaves the tiles inside the rectangle visible; the solid style is put back
  // afterwards for whoever draws on this canvas next.
  cv.brush.style = TBrushStyle::bsClear;
  cv.rectangle(x1, y1, x2, y2);
  cv.brush.style = TBrushStyle::bsSolid;
}

void TguidePanel::doEvent(Tview* v) {
  if (!v) return;
  switch (vs->eventType) {
    case mvMove:
      // While the drag lasts the picture is only shown shifted; the centre changes once, when the
      // button is released.
      if (vs->dragging && vs->reallyMoved()) vs->refresh(v->cursorx - v->downx, v->cursory - v->downy);
      break;
    case mvLeftUp:
      if (vs->reallyMoved()) {
        const int dx = v->cursorx - v->downx, dy = v->cursory - v->downy;
        // The ground follows the pointer, so the centre goes the opposite way: 10 pixels to the
        // right at 20 metres per pixel takes it 200 metres west. Screen y grows downwards and
        // northings upwards, hence the plus sign below. The map itself stays where it is.
        v->centrex -= dx * v->mp();
        v->centrey += dy * v->mp();
        redraw();
      } else {
        double x = 0, y = 0;
        // A click takes the ground under the point where the button went down and centres both the
        // guide and the map on it.
        v->worldXY(x, y, v->downx, v->downy);
        v->centrex = x;
        v->centrey = y;
        mainView->centrex = x;
        mainView->centrey = y;
        vs->setCursor(crHourGlass);
        redraw();
        // The panel may be destroyed before the delayed call runs; the expired pointer then stops
        // it from touching freed members.
        std::weak_ptr<bool> alive = alive_;
        os->delay(50, [this, alive](TObject*) {
          if (alive.expired()) return;
          if (onNavigate) onNavigate(this);
          vs->setTool(vs->tool());
        }, "guidePanel doclick");
      }
      break;
    default: break;
  }
}

// ================================================================ TnavPanel

TnavPanel::TnavPanel(TWinControl* owner, TsideItem* item) : TQVcontrol(owner), sideItem(item) {
  // the open item hands the panel all the bar's free room, more than the menu and the square
  // guide map take: below the map nothing paints, which on this platform shows an undefined
  // raster, not what lay beneath; the panel fills with its colour there
  withBackground = true;
  colour = dlgColour;
  menu = std::make_unique<Tsidemenu>(this);
  menu->add("go to coordinate", 1);
  for (auto [caption, id] : {std::pair{"go to gazetter location", 11}, {"add this view to gazetter", 12},
                             {"delete gazetters location", 13}}) {
    Tsidemenuitem* it = menu->add(caption, id);
    // Entry 12 acts on the click itself, while the other two fill a submenu with the gazetteer's
    // names each time they open.
    if (id != 12) it->onPopulate = [this](TObject* s) { doPopulate(s); };
  }
  menu->onClick = [this](TObject* s) { doClick(s); };
  guide = std::make_unique<TguidePanel>(this);
  guide->onNavigate = [this](TObject* s) { doClick(s); };
  onResize = [this](TWinControl*) { doResize(); };
  TWinControl::setBounds(0, 0, owner->width(), NaturalHeight());
  sideItem->defaultHeight = NaturalHeight();
  doResize();
}

TnavPanel::~TnavPanel() {
  guide.reset();
  menu.reset();
}

int TnavPanel::NaturalHeight() const {
  int h = menu->naturalHeight();
  // The guide is square, so it needs as much height as the bar is wide.
  if (guide && guide->factive) h += sideItem->parent()->width();
  return h;
}

void TnavPanel::setView(Tview* value) {
  fview = value;
  guide->setView(value);
}

void TnavPanel::setBase(TbaseMap4* value) {
  fbase = value;
  guide->setBase(value);
}

void TnavPanel::update() {
  doGazChange();
  if (gaz) gaz->UpdateCurrent(*fview);
  guide->redraw();
}

void TnavPanel::doGazChange() {
  // Going to a place and deleting one need at least one entry; adding a view stays enabled, since
  // it can make the first.
  const bool any = gaz && !gaz->empty;
  menu->enable(11, any);
  menu->enable(13, any);
}

void TnavPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || (item->id != 11 && item->id != 13)) return;
  item->menu->clear();
  if (!gaz) return;
  TStringList& names = gaz->list();
  // The id is the name's index in the list and topid the action, so the third name under delete
  // carries 2 and 13. doClick turns the index back into a name.
  for (int i = 0; i < names.count(); ++i) item->menu->add(names[i], i)->topid = item->id;
}

void TnavPanel::doResize() {
  const int mh = menu->naturalHeight();
  menu->setBounds(0, 0, width(), mh);
  const int rest = height() - mh;
  // Square where there is room, otherwise cut to the height left below the menu: 280 wide with 250
  // left gives 280 by 250.
  guide->setBounds(0, mh, width(), std::min(width(), rest));
  if (gaz) doGazChange();
}

void TnavPanel::goTo(double x, double y) {
  fview->centrex = x;
  fview->centrey = y;
  guide->view->centrex = x;
  guide->view->centrey = y;
  guide->redraw();
  if (onNavigate) onNavigate(this);
}

bool TnavPanel::goToName(const std::string& name) {
  // An unknown name returns before either view is touched.
  if (!gaz || !gaz->find(name)) return false;
  fview->centrex = gaz->x();
  fview->centrey = gaz->y();
  guide->view->centrex = gaz->x();
  guide->view->centrey = gaz->y();
  // a row without a scale keeps the map's: a scale of 0 leaves the view no metres per pixel
  if (gaz->scale() > 0) fview->setscale(gaz->scale());
  update();
  sideItem->invalidate();
  if (onNavigate) onNavigate(this);
  return true;
}

bool TnavPanel::addView(const std::string& name) {
  if (name.empty()) {
    errmsg("blank name not allowed");
    return false;
  }
  if (!gaz) return false;
  // Stores the centre and scale that goToName later reads back.
  gaz->addOrUpdate(name, fview->centrex, fview->centrey, fview->scale());
  doGazChange();
  return true;
}

void TnavPanel::deleteName(const std::string& name) {
  if (!gaz) return;
  gaz->Delete(name);
  doGazChange();
}

void TnavPanel::doClick(TObject* sender) {
  // The guide has already moved the map's view, so the click only has to be passed on.
  if (sender == guide.get()) {
    if (onNavigate) onNavigate(this);
    return;
  }
  if (sender != menu.get()) return;
  TmenuItem3* chosen = menu->selectedMenuItem();
  // The action comes from topid, not from the id: the twelfth gazetteer name has id 11, which
  // would otherwise read as a menu entry.
  const intptr_t top = chosen && chosen->topid ? chosen->topid : menu->topId();
  const intptr_t id = chosen ? chosen->id : menu->id();
  auto nameAt = [this](intptr_t i) -> std::string {
    if (!gaz) return "";
    TStringList& names = gaz->list();
    // An index outside the current list gives an empty name, which the cases below ignore.
    return i >= 0 && i < names.count() ? names[static_cast<int>(i)] : std::string();
  };
  switch (top) {
    case 1: {
      TpickCoord pick;
      pick.withNG = true;
      pick.setx(fview->centrex);
      pick.sety(fview->centrey);
      if (pick.execute(menu->screenx(), menu->screeny()) == 1) goTo(pick.x(), pick.y());
      break;
    }
    case 11: {
      std::string name = nameAt(id);
      if (!name.empty()) goToName(name);
      break;
    }
    case 12: {
      TpickStr pick;
      pick.title = "Enter name for gazetteer item";
      if (pick.execute(menu->screenx(), menu->screeny()) == 1) addView(pick.value());
      break;
    }
    case 13: {
      std::string name = nameAt(id);
      if (!name.empty()) deleteName(name);
      break;
    }
    default: break;
  }
  menu->clearSel();
}
