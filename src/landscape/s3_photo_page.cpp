/*
 * Ties the photograph store, the tree renderer and a single view to a side bar of four panels. A
 * panel is built when the side bar asks for it in doNeedPanel, and later openings bind it to the
 * view again in doOpen. Because the panels share the view's handlers, the one bound last receives
 * its drawing and pointer events. A change of photograph comes back through doClick, which
 * refreshes the panels built so far and sets which items can be opened. Pointer moves go to
 * doCoord, which reads a depth from the open panel's grid for paint to show.
 */
#include "landscape/s3_photo_page.h"

#include "basemap/r_baseMap4.h"
#include "controls/r_edit_sidebar.h"
#include "geometry/r_base_random.h"
#include "geometry/r_base_view.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_panels.h"
#include "landscape/s3_photo_trees.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_canvas.h"
#include "platform/p_files.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_settings.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_depthBase.h"

#include <cmath>
#include <random>

// The order of creation matters: tm is given a pointer to the store, the slider is a child of the
// view, and the closing doResize sizes the side bar, the read-out bitmap, the view and the slider
// without testing them for null.
TphotoPage::TphotoPage(TWinControl* owner, TliteDB* database, Tgaz2* viewPoints, Twoodland* woodland,
                       TfeatureLayers* layers, int divide)
    : TQVcontrol(owner), db(database), alive(std::make_shared<bool>(true)) {
  // the mesh takes its heights from the terrain model; the page makes it when none exists yet
  if (!GBter) {
    const std::string terrain = getCommonData().getFile(baseTerrain);
    // With no file named or found GBter stays null, and the mesh then works with heights of 0.
    if (!terrain.empty() && fileExists(terrain)) GBter = std::make_unique<TterLite2>(terrain);
  }
  lastUid = projectUid();
  coordBm = std::make_unique<Tbm24>();
  mon = std::make_unique<Tmontage>(database);
  mon->viewPoints = viewPoints;
  tm = std::make_unique<TtreeMontage>(woodland, layers, mon.get());
  // A divide of 0, the default argument, or less takes 300, passed through os->gp when os exists.
  xdivide = divide > 0 ? divide : (os ? os->gp(300) : 300);
  vp = std::make_unique<TviewPanel2>(this);
  vp->hide();
  vp->zoomSnap = false;
  vp->onCoord = [this](Tview* v) { doCoord(v); };
  sideBar = std::make_unique<TsideBar>(this);
  sideBar->onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  sideBar->onOpen = [this](TObject* s) { doOpen(s); };
  sideBar->add("photograph", itemPhotograph);
  // These three work on a selected photograph, so they start disabled; doClick enables them once
  // the store has one.
  for (auto [cap, code] : {std::pair{"parameters of view", itemView}, std::pair{"image mask", itemMask},
                           std::pair{"export image", itemExport}})
    sideBar->add(cap, code)->setEnabled(false);
  // The delayed call may come after the page is gone. It holds just a weak pointer to alive, which
  // expires with the page, and tests it before touching this.
  std::weak_ptr<bool> life = alive;
  if (os) os->delay(100, [this, life](TObject*) {
    if (!life.expired()) doClick(this);
  });
  fovControl = std::make_unique<TfovControl>(vp.get());
  fovControl->hide();
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TphotoPage::~TphotoPage() {
  *alive = false;
  // the panels and the view point into the store: they go before it
  if (vp) {
    // These handlers capture the page or a panel; left in place, they could be called while the
    // objects behind them are being taken down below.
    vp->onDraw = vp->onDrawLive = vp->onRefresh = vp->onEvent = vp->onCoord = nullptr;
  }
  // the side bar lets go of the panels, which then go before the view and the store
  sideBar.reset();
  photoPanel.reset();
  barrelPanel.reset();
  woodPanel.reset();
  savepanel.reset();
  // The slider is a child of the view, and barrelPanel has a pointer to it: it goes after that
  // panel and before the view.
  fovControl.reset();
  vp.reset();
  tm.reset();
  mon.reset();
}

// Returns 0 without a database. A stored 0 counts as missing: a number from 0 to 9999998 is then
// drawn and written at once, so that later calls can read it back.
int TphotoPage::projectUid() {
  if (!db) return 0;
  TsettingsDB& s = r_settings::settings();
  int id = s.readInt(*db, "general", "uid", 0);
  if (id == 0) {
    std::random_device rd;
    id = static_cast<int>(rd() % 9999999);
    s.writeInt(*db, "general", "uid", id);
  }
  return id;
}

// A number that differs from lastUid means that another project now lies behind the same db
// pointer: the selection, the read-out and the view of the old one are dropped before the table is
// set up, and the delayed doClick returns the side bar to its first item.
void TphotoPage::reenter() {
  const int id = projectUid();
  if (id != lastUid) {
    lastUid = id;
    mon->select(-1);
    readoutShown = false;
    vp->hide();
    mon->initTable();
    invalidate();
    std::weak_ptr<bool> life = alive;
    if (os) os->delay(100, [this, life](TObject*) {
      if (!life.expired()) doClick(this);
    });
  }
  // Done for an unchanged project too, because the map viewpoint may have moved since, and these
  // buttons depend on how it differs from the photograph's.
  if (barrelPanel) barrelPanel->updateButtons();
}

void TphotoPage::doResize() {
  const int top = os ? os->gp(16) : 16;
  sideBar->setBounds(0, 0, xdivide, height());
  coordBm->setsize(os ? os->gp(300) : 300, top);
  // The view lies below the strip in which paint writes the name and the read-out. With a page 250
  // wide and xdivide 300 the remainder would be -50; it is held at 1.
  vp->setBounds(xdivide, top, std::max(1, width() - xdivide), std::max(1, height() - top));
  // Centred with the width just given to the view, so the view has to be sized first.
  fovControl->setBounds((vp->width() - fovControl->width()) / 2, os ? os->gp(4) : 4, fovControl->width(),
                        fovControl->height());
}

void TphotoPage::doClick(TObject* sender) {
  const bool selected = mon->uid >= 0;
  if (sender == this) {
    // Item 1 is itemPhotograph, the one panel that is of use before a photograph is selected.
    sideBar->open(1);
    for (int code = itemView; code <= itemExport; ++code) sideBar->find(code)->setEnabled(false);
    return;
  }
  invalidate();
  readoutShown = false;
  vp->setVisible(selected);
  // Panels built earlier are told even while closed, since they keep data derived from the
  // photograph. With nothing selected their changeImage returns at once.
  if (barrelPanel) barrelPanel->changeImage();
  if (woodPanel) woodPanel->changeImage();
  if (savepanel) savepanel->changeImage();
  for (int code = itemView; code <= itemExport; ++code) sideBar->find(code)->setEnabled(selected);
}

// The page owns the panel it builds here; the side bar's item receives a plain pointer, which is
// why the destructor removes the side bar first.
void TphotoPage::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item) return;
  switch (item->code) {
    case itemPhotograph:
      photoPanel = std::make_unique<TphotoPanel>(item, mon.get());
      photoPanel->setVp(vp.get());
      photoPanel->onChange = [this](TObject* s) { doClick(s); };
      item->setPanel(photoPanel.get());
      break;
    case itemView:
      barrelPanel = std::make_unique<TbarrelPanel>(item, mon.get(), fovControl.get());
      barrelPanel->setVp(vp.get());
      item->setPanel(barrelPanel.get());
      break;
    case itemMask:
      woodPanel = std::make_unique<TwoodPanel>(item, mon.get());
      woodPanel->tm = tm.get();
      woodPanel->setVp(vp.get());
      item->setPanel(woodPanel.get());
      break;
    case itemExport:
      savepanel = std::make_unique<TsavePanel>(item, mon.get());
      // Has to be set before setVp, which calls changeImage and there renders the trees through
      // tm.
      savepanel->tm = tm.get();
      savepanel->setVp(vp.get());
      item->setPanel(savepanel.get());
      break;
    default: return;
  }
  // the opening that follows a creation is dropped (below), so the creation settles the slider:
  // it belongs to the view parameters alone and would otherwise stay over the mask or export view
  fovControl->setVisible(item->code == itemView);
  // Taken after the panel is built, so a slow build does not use up the 100 ms that doOpen allows.
  // With cnt at 5000, an opening at 5060 is dropped and one at 5100 is handled.
  cnt = getTickCount();
}

void TphotoPage::doOpen(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item) return;
  // the opening that follows a panel's creation was handled with the creation
  if (getTickCount() - cnt < 100) return;
  fovControl->setVisible(item->code == itemView && mon->uid >= 0);
  switch (item->code) {
    case itemPhotograph: if (photoPanel) photoPanel->setVp(vp.get()); break;
    case itemView: if (barrelPanel) barrelPanel->setVp(vp.get()); break;
    case itemMask: if (woodPanel) woodPanel->setVp(vp.get()); break;
    case itemExport: if (savepanel) savepanel->setVp(vp.get()); break;
    default: break;
  }
}

void TphotoPage::doCoord(Tview* view) {
  if (!view) return;
  double d = Tdepth8::unset;
  const int openItem = sideBar->fselected ? sideBar->fselected->code : 0;
  // rounded halves to even, as every pixel position of the renders is
  const long x = roundEven(view->worldx), y = roundEven(view->worldy);
  if ((openItem == itemMask || openItem == itemExport) && tm->depth->cols() > 0) {
    // The grid's row 0 is at the top while world y runs upward: with 3000 rows, y 0 reads row
    // 2999.
    const int col = static_cast<int>(x), row = tm->depth->rows() - static_cast<int>(y) - 1;
    if (tm->depth->inView(col, row)) d = tm->depth->getitem(col, row);
  }
  if (openItem == itemView && barrelPanel) {
    // The surface grid has its own size, so the position is scaled first. For a photograph of 4000
    // by 3000 and a grid of 1000 by 750, r is 0.25 and the point (2000, 1000) reads column 500,
    // row 750 - 250 - 1 = 499.
    const double r = static_cast<double>(barrelPanel->depthXY->cols()) / mon->p.width;
    const int col = roundEven(view->worldx * r);
    const int row = barrelPanel->depthXY->rows() - roundEven(view->worldy * r) - 1;
    if (barrelPanel->depthXY->inView(col, row)) d = barrelPanel->depthXY->getitem(col, row).depth;
  }
  readout = d < Tdepth8::unset ? "depth: " + Tos::DoubleToStrUK(0, d) + "m" : "";
  coordBm->fillAll(Tbgr{220, 220, 220});
  if (!readout.empty()) {
    TCanvas& cv = coordBm->cv();
    cv.setTextAlign(0);
    const TSize ext = cv.textExtent(readout);
    cv.brush.style = TBrushStyle::bsClear;
    cv.textOut(coordBm->width() - (os ? os->gp(4) : 4) - ext.cx, (coordBm->height() - ext.cy) / 2, readout);
  }
  readoutShown = true;
  // Just the read-out's box at the top right is repainted, as this runs while the pointer moves.
  invalidate(TRect{width() - coordBm->width(), 0, width(), coordBm->height()});
}

void TphotoPage::paint(TCanvas& canvas) {
  if (os) os->NullFill(canvas, TRect{0, 0, width(), height()});
  const int top = os ? os->gp(16) : 16;
  if (mon && mon->uid >= 0) {
    canvas.brush = TBrush{};
    canvas.brush.color = TColor(0xDCDCDC);
    canvas.fillRect(TRect{xdivide, 0, width(), top});
    canvas.brush.style = TBrushStyle::bsClear;
    const TSize ext = canvas.textExtent(mon->name);
    canvas.textOut(xdivide + (os ? os->gp(8) : 8), (top - ext.cy) / 2, mon->name);
  }
  // Drawn after the strip's grey fill, which would otherwise cover it.
  if (coordBm->hasPixels() && readoutShown && mon && mon->uid >= 0) coordBm->Draw(canvas, width() - coordBm->width(), 0);
}
