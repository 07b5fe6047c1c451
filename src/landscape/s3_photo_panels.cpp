/*
 * Holds the four side-bar panels that choose a photograph, fit the terrain surface to it, paint
 * its mask and export the montage. They point to the same Tmontage, so its record p, its mask and
 * its picture grid bb are shared state. Binding a panel with setVp replaces handlers and settings
 * that the panel before it left on the view and on bb. A menu click arrives in doClick and, in the
 * last three panels, goes on to command, which edits the shared state and asks the view to draw
 * again. Edits that must reach the database set mon->changed.
 */
#include "landscape/s3_photo_panels.h"

#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "basemap/r_download.h"
#include "geometry/r_base_view.h"
#include "landscape/r_bmBarrel.h"
#include "landscape/r_perspLite.h"
#include "landscape/s3_photo.h"
#include "landscape/s3_photo_trees.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_canvas.h"
#include "platform/p_window.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_base_filekinds.h"
#include "services/r_wait.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_Geom3D.h"
#include "terrain3d/r_depthBase.h"
#include "terrain3d/r_geomBase.h"
#include "terrain3d/r_rgnBase.h"

#include <algorithm>
#include <exception>
#include <cmath>

namespace {

TsettingsDB& prefs() { return r_settings::settings(); }

Tbgr pixelOf(const Tbm24& bm, int c, int r) {
  Tbgr p;
  bm.getPixel(c, r, p);
  return p;
}

// Sets v up so that its screenXY turns a photograph position into a mask column and row: the box
// is the mask's size, the centre is the mask's middle, and one world unit is one cell. It has to
// be repeated whenever the mask changes size.
void setMaskView(Tview& v, const TbitmapMono& mask) {
  v.setppmm(4);
  v.box = TRect{0, 0, mask.width(), mask.height()};
  v.centrex = mask.width() / 2.0;
  v.centrey = mask.height() / 2.0;
  v.setmp(1);
}

}  // namespace

// At 100 or more the colour comes back as it is; below that the missing part is greyed, so a
// saturation of 30 greys by 70. The colour is passed by value, which leaves the caller's pixel
// alone.
Tbgr saturate(Tbgr c, int saturation) {
  if (saturation < 100) grayed(c, 100 - saturation);
  return c;
}

// Mixes channel by channel: 200 laid over 100 at 50 percent gives 100 + 100 * 50 / 100 = 150.
// Percentages beyond 0 or 100 return one colour whole, which keeps the mixed value within a byte.
Tbgr layOver(Tbgr below, Tbgr over, int percent) {
  if (percent >= 100) return over;
  if (percent <= 0) return below;
  auto ch = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::nearbyint(a + (b - a) * percent / 100.0)); };
  return Tbgr{ch(below.blue, over.blue), ch(below.green, over.green), ch(below.red, over.red)};
}

// ============================================================================ TphotoPanel

TphotoPanel::TphotoPanel(TWinControl* owner, Tmontage* m) : TQVcontrol(owner), mon(m) {
  menu = std::make_unique<Tsidemenu>(this);
  Tsidemenuitem* add = menu->add("add photograph to project", itemAdd);
  // The entry's id is the file kind, and topid names the main item it hangs under; doClick needs
  // both to know what was chosen.
  for (int t : {fileJpeg, fileTiff, fileBmp}) add->menu->add(os->fileDescription(t), t)->topid = itemAdd;
  Tsidemenuitem* choose = menu->add("choose photo from project", itemChoose);
  choose->onPopulate = [this](TObject* s) { doPopulate(s); };
  menu->add("delete from project", itemDelete);
  menu->add("save as", itemSave);
  menu->onClick = [this](TObject* s) { doClick(s); };
  setBounds(0, 0, width(), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  UpdateButtons();
}

TphotoPanel::~TphotoPanel() = default;

void TphotoPanel::setVp(TviewPanel2* view) {
  fvp = view;
  if (!view) return;
  // The other panels set these handlers. Without taking them off, their overlays would go on being
  // drawn over the plain picture that doDraw paints from mon->wic.
  mon->bb->onPostDraw = nullptr;
  view->onRefresh = nullptr;
  view->onDrawLive = nullptr;
  view->onDraw = [this](Tview* v) { doDraw(v); };
  view->onEvent = [this](Tview* v) { doEvent(v); };
  view->redraw();
}

void TphotoPanel::frame() {
  if (!fvp || mon->uid < 0) return;
  Tview& v = fvp->view();
  // a hidden view learns its size only when shown: frame it on the size it is given
  if (v.width() != fvp->width() || v.height() != fvp->height()) fvp->doResize();
  const double w = mon->p.width, h = mon->p.height;
  v.centrex = w / 2;
  v.centrey = h / 2;
  // The larger ratio decides, so that the whole photograph fits, with a tenth to spare. A
  // photograph of 4000 by 3000 in a view of 800 by 500 gives ratios of 5 and 6, hence 6.6
  // photograph pixels to a screen pixel.
  v.setmp(std::max(w / v.width(), h / v.height()) * 1.1);
}

// The store also selects the photograph it adds, so the steps that follow are those of choose. A
// refused file leaves the view, the menu and the page as they were.
bool TphotoPanel::addFile(const std::string& filename) {
  if (!mon->add(filename)) return false;
  frame();
  if (fvp) fvp->redraw();
  UpdateButtons();
  if (onChange) onChange(this);
  return true;
}

void TphotoPanel::choose(int id) {
  mon->select(id);
  frame();
  if (fvp) fvp->redraw();
  UpdateButtons();
  if (onChange) onChange(this);
}

void TphotoPanel::deleteSelected() {
  if (mon->uid >= 0 && mon->Delete(mon->uid)) {
    UpdateButtons();
    // The listener is told after the deletion, because the page reads mon->uid anew to decide
    // whether the view stays visible.
    if (onChange) onChange(this);
  }
}

void TphotoPanel::doClick(TObject*) {
  // For an entry of a submenu, topId gives the main item and id the entry's own code: a file kind
  // under itemAdd, a photograph's uid under itemChoose.
  const intptr_t top = menu->topId(), id = menu->id();
  switch (top) {
    case itemAdd: {
      Tpick pick(this);
      if (pick.Open(menu->screenx(), menu->screeny(), "photo", static_cast<int>(id))) addFile(pick.filename());
      break;
    }
    case itemChoose: choose(static_cast<int>(id)); break;
    case itemDelete: deleteSelected(); break;
    case itemSave: {
      Tpick pick(this);
      TfileTypes types;
      types.set(fileBmp).set(fileTiff).set(fileJpeg);
      // a write that failed is said: silence would pass for a saved picture
      if (pick.Save(menu->screenx(), menu->screeny(), "photo", types) && !mon->saveRawimage(pick.filename()))
        yo("\"" + pick.filename() + "\" could not be written");
      break;
    }
    default: break;
  }
  menu->clearSel();
}

void TphotoPanel::doPopulate(TObject* item) {
  auto* it = dynamic_cast<Tsidemenuitem*>(item);
  if (!it || it->id != itemChoose) return;
  // The list is rebuilt from the store at this point, so it shows photographs added or deleted
  // since the last time. The uid serves as the entry's id, which doClick hands to choose.
  it->menu->clear();
  for (int i = 0; i < mon->list->count(); ++i) it->menu->add((*mon->list)[i], mon->listUid(i))->topid = itemChoose;
}

void TphotoPanel::UpdateButtons() {
  menu->enable(itemChoose, mon->list->count() > 0);
  menu->enable(itemDelete, mon->uid >= 0);
  menu->enable(itemSave, mon->uid >= 0);
}

void TphotoPanel::doDraw(Tview* view) {
  if (!view || mon->uid < 0 || !mon->wic || !view->canvas) return;
  int x1, y1, x2, y2;
  // World y runs upward and screen y downward, so the photograph's corner (0, 0) comes out below
  // the opposite one. The minima and maxima below turn the two corners into a proper target
  // rectangle.
  view->screenXY(0, 0, x1, y1);
  view->screenXY(mon->p.width, mon->p.height, x2, y2);
  mon->wic->Draw(*view->canvas, TRect{0, 0, mon->wic->width(), mon->wic->height()},
                 TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
}

void TphotoPanel::doResize() {
  menu->setBounds(0, 0, width(), menu->naturalHeight());
  UpdateButtons();
}

void TphotoPanel::paint(TCanvas& canvas) {
  canvas.brush = TBrush{};
  canvas.brush.color = dlgColour;
  canvas.fillRect(TRect{0, 0, width(), height()});
}

// ============================================================================ TbarrelPanel

TbarrelPanel::TbarrelPanel(TWinControl* owner, Tmontage* m, TfovControl* fc)
    : TQVcontrol(owner), sfcBm(std::make_unique<Tbm24>()), sfcView(std::make_unique<Tview>()),
      mapView(std::make_unique<Tview>()), bm(std::make_unique<Tbm24>()), fovControl(fc),
      peL(std::make_unique<TperspLite>()), mon(m), fd(m->fd.get()), depthXY(std::make_unique<TdepthXY>()),
      rgn(std::make_unique<Trgn>()) {
  menu = std::make_unique<Tsidemenu>(this);
  // Adds a number item with its range, decimals and units. It shows the low end of its range until
  // updateButtons puts in the photograph's value.
  auto value = [this](const char* caption, int id, double lo, double hi, int dec, const char* units) {
    Tsidemenuitem* it = menu->add(caption, id);
    it->min = lo, it->max = hi, it->decplaces = dec, it->units = units;
    it->setValueD(lo);
    return it;
  };
  value("X ordinate of observer", itemX, 0, 500000, 0, " m");
  value("Y ordinate of observer", itemY, 0, 1200000, 0, " m");
  value("bearing", itemBearing, 0, 360, 2, "\xC2\xB0");
  value("field of view", itemFov, 0, 150, 2, "\xC2\xB0")->endOfGroup = true;
  menu->add("reset this viewpoint to current map viewpoint", itemFromMap);
  menu->add("set map viewpoint to this viewpoint", itemToMap)->endOfGroup = true;
  value("tilt", itemTilt, -20, 20, 2, "\xC2\xB0");
  Tsidemenuitem* pano = menu->add("panoramic projection", itemPanoramic);
  pano->asCheckBox = true;
  // The item itself is passed on as the sender, which is how doClick tells the check box from an
  // ordinary menu click.
  pano->onCheckBox = [this, pano](TObject*) { doClick(pano); };
  value("height of observer above ground", itemHeight, 0, 500, 1, " m");
  menu->add("clear transformation", itemClear);
  menu->add("save transformation as", itemSaveTransform);
  Tsidemenuitem* saved = menu->add("load saved transformation", itemLoadTransform);
  saved->onPopulate = [this](TObject* s) { doPopulate(s); };
  TliteDB& db = *mon->db;
  menu->add("opacity of photo", itemOpacity)->setPercent(prefs().readInt(db, "photo", "opacity", 50));
  horizonTreeHt = prefs().readDouble(db, "photo", "horizon tree ht", 15);
  value("horizon tree height", itemHorizonTrees, 0, 100, 0, "m")->setValueD(horizonTreeHt);
  menu->onClick = [this](TObject* s) { doClick(s); };
  mon->onLoad = [this](TObject* s) { doClick(s); };
  setBounds(0, 0, width(), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  updateButtons();
}

TbarrelPanel::~TbarrelPanel() {
  // The handler captures this panel, and the store outlives it: left in place, the next loaded
  // correction would call a destroyed object.
  if (mon) mon->onLoad = nullptr;
}

// Raising the flag also marks the photograph as changed; lowering it leaves mon->changed alone, so
// an edit waiting to be written is not lost.
void TbarrelPanel::doSurfaceChanged(bool value) {
  fsurfaceChanged = value;
  if (value) mon->changed = true;
}

void TbarrelPanel::setVp(TviewPanel2* view) {
  fvp = view;
  if (!view) return;
  view->onRefresh = nullptr;
  TbmBarrel& bb = *mon->bb;
  bb.setVp(view);
  bb.onPostDraw = nullptr;
  bb.onDragged = [this](TObject* s) { doDragged(s); };
  bb.onChanged = [this](TObject* s) { doChanged(s); };
  // The terrain surface is painted at the start of the grid's drawing, so that the photograph is
  // then laid over it at the opacity set below.
  bb.onStartDraw = [this](TObject*) { doSurfaceDraw(&fvp->view()); };
  bb.opacity = prefs().readInt(*mon->db, "photo", "opacity", 50);
  // Comes last, since it loads the picture and asks for the redraw, which needs the handlers
  // above.
  changeImage();
}

void TbarrelPanel::changeImage() {
  if (mon->uid < 0) return;
  TbmBarrel& bb = *mon->bb;
  bb.setparams(mon->bp);
  bb.load(mon->wic.get());
  // The map square depends on the observer's place alone: 2000 by 2000 pixels at one metre each,
  // centred on the observer, so it reaches 1000 m to each side. It is drawn again here when that
  // place differs from the one last drawn.
  if (mon->p.x != lastox || mon->p.y != lastoy) {
    constexpr int side = 2000;
    bm->setsize(side, side);
    bm->fillWhite();
    mapView->box = TRect{0, 0, side, side};
    mapView->centrex = mon->p.x;
    mapView->centrey = mon->p.y;
    mapView->setmp(1);
    mapView->fbm24 = bm.get();
    mapView->canvas = &bm->cv();
    // the tiles the cache holds; a missing one is drawn as the map marks it. A cache that
    // cannot be read leaves the square white: the surface is then white and grey as without it
    try {
      if (TosWmtsDB* tiles = webTilesMan().OpenMap()) tiles->draw(*mapView);
    } catch (const std::exception& e) {
      log(std::string("surface map not drawn: ") + e.what());
    }
    // Recorded after a failed drawing too, so a cache that cannot be read is not tried again until
    // the place changes.
    lastox = mon->p.x;
    lastoy = mon->p.y;
  }
  if (fovControl) {
    fovControl->setFov(mon->p.fov);
    fovControl->onChanged = [this](TObject*) { doClick(fovControl); };
  }
  const int w = mon->p.width, h = mon->p.height;
  // The surface is rendered with its longer side at 1000 pixels and the other in proportion, at
  // least 1: a photograph of 4000 by 3000 gets 1000 by 750.
  int sw = 1000, sh = 1000;
  if (w > h) sh = std::max(1, static_cast<int>(std::nearbyint(1000.0 * h / w)));
  else if (h > w) sw = std::max(1, static_cast<int>(std::nearbyint(1000.0 * w / h)));
  sfcBm->setsize(sw, sh);
  pictureView(*sfcView, *sfcBm, sw / 2.0, sh / 2.0);
  fsurfaceChanged = true;
  if (fvp) fvp->redraw();
  updateButtons();
}

// Fills depthXY with a map position, a depth and a slope for the surface's pixels. The mesh is
// laid over the field of view, its nodes are projected to pixels, and its cells are filled from
// the nearest row outward. That order is what hides far ground behind near ground, because
// doPixel2 keeps the first record a pixel receives.
void TbarrelPanel::initSurface2() {
  const photoParams& p = mon->p;
  fd->setView(p.x, p.y, p.bearing, p.fov);
  peL->setBear(p.bearing);
  peL->setTilt(p.tilt);
  peL->fpanorama = p.isPanoramic;
  peL->xo = p.x;
  peL->yo = p.y;
  // observerHeight is measured from the ground, so it is added to the mesh's zo, which is read
  // after setView has placed the mesh.
  peL->zo = fd->zo + p.observerHeight;
  peL->setFov(p.fov);
  const TRect box{0, 0, sfcBm->width(), sfcBm->height()};
  // Pixels to a degree on the surface bitmap: 1000 pixels over 50 degrees make 20. It follows
  // setFov because it divides by the projection's own field of view.
  peL->fppd = box.right / peL->ffov;
  const double mp = fvp ? fvp->view().mp() : 1;
  // Screen pixels to a degree, which doDragged uses to turn a drag into an angle. A photograph
  // 4000 wide over 50 degrees, shown at 5 photograph pixels to a screen pixel, gives 80 / 5 = 16.
  // A field of view or scale of 0 gives 1 and avoids the division.
  ppd = p.fov > 0 && mp > 0 ? p.width / p.fov / mp : 1;
  for (nodeRec& n : fd->a) peL->imageXY(n.x, n.y, n.z, box, n.xi, n.yi);
  depthXY->setSize(box.right, box.bottom);
  depthXY->clear();
  // The highest pixel row reached so far on each bearing. Rows count downward, so a smaller number
  // is higher, and 99999 lies below the whole picture.
  std::vector<int> horizon(static_cast<size_t>(fd->cols), 99999);
  for (int row = 0; row + 1 < fd->rows; ++row) {
    // surfaceTriangle reads this member to find the distance of the triangles it is given.
    currentRow = row;
    for (int col = 0; col + 1 < fd->cols; ++col) {
      const nodeRec& f0 = fd->getItem(col, row + 1);
      const nodeRec& f1 = fd->getItem(col + 1, row + 1);
      // A cell is skipped when both far corners lie below the horizon of their bearings, since
      // nearer ground hides it. With both horizons at 400, corners at 410 and 420 are skipped,
      // while one at 395 is enough to draw the cell. Equality passes because the neighbour just
      // drawn may have set the horizon from the corner the two share.
      if (!(f0.yi <= horizon[static_cast<size_t>(col)] || f1.yi <= horizon[static_cast<size_t>(col) + 1])) continue;
      auto idx = [&](int c, int r) { return c + r * fd->cols; };
      // The cell is cut into two triangles whose corners are listed in the same turning sense. The
      // facing test in surfaceTriangle depends on that order.
      surfaceTriangle(idx(col, row), idx(col, row + 1), idx(col + 1, row));
      surfaceTriangle(idx(col, row + 1), idx(col + 1, row + 1), idx(col + 1, row));
      // Raised after both triangles are filled, so a cell is not judged against its own corners.
      horizon[static_cast<size_t>(col)] = std::min(horizon[static_cast<size_t>(col)], f0.yi);
      horizon[static_cast<size_t>(col) + 1] = std::min(horizon[static_cast<size_t>(col) + 1], f1.yi);
    }
  }
}

void TbarrelPanel::surfaceTriangle(int b, int c, int d) {
  const nodeRec* n[3] = {&fd->a[static_cast<size_t>(b)], &fd->a[static_cast<size_t>(c)], &fd->a[static_cast<size_t>(d)]};
  // The first corner is repeated to close the ring for the facing test; the region below takes the
  // three corners without the repeat.
  const Tpoints ring{TPoint{n[0]->xi, n[0]->yi}, TPoint{n[1]->xi, n[1]->yi}, TPoint{n[2]->xi, n[2]->yi},
                     TPoint{n[0]->xi, n[0]->yi}};
  // a triangle whose pixel ring runs clockwise faces away from the camera
  if (clockwise(ring)) return;
  // The plane, the depth and the slope hold for the whole triangle. They are left in members
  // because the region calls doPixel2 for its pixels without passing them.
  fd->loadPlane(b, c, d);
  // The whole cell takes the distance of its near row, so depth moves in steps from row to row.
  rowDepth_ = fd->distance[static_cast<size_t>(currentRow)];
  // Kept in tenths: a slope of 12.34 becomes 123. renderSurface divides by 10 again.
  slope10_ = static_cast<int16_t>(std::nearbyint(fd->slope() * 10));
  const TRect box{0, 0, sfcBm->width(), sfcBm->height()};
  rgn->setClip(&box);
  rgn->polygonRgn(Tpoints{ring.begin(), ring.begin() + 3});
  rgn->execute([this](Trgn* sender) { doPixel2(sender); });
}

// Finds where the line of sight through one pixel meets the current triangle's plane, and records
// that map position. The pixel comes from the region's pending position, the plane from loadPlane.
void TbarrelPanel::doPixel2(Trgn* sender) {
  const int x = sender->pendingx, y = sender->pendingy;
  if (x < 0 || y < 0 || x >= sfcBm->width() || y >= sfcBm->height()) return;
  // The first record stays. Rows are filled from the nearest outward, so a pixel already taken
  // shows ground that hides this triangle.
  if (depthXY->getitem(x, y).depth != TdepthXY::unset) return;
  const TRect box{0, 0, sfcBm->width(), sfcBm->height()};
  double px, py, pz;
  // Gives a point on the pixel's line of sight at a distance of 1000. That length does not affect
  // the result, because t is measured in lengths of the same vector.
  peL->worldXYZ(x, y, 1000, box, px, py, pz);
  const double dx = px - peL->xo, dy = py - peL->yo, dz = pz - peL->zo;
  // the mesh's plane lies relative to the observer: the camera stands at (xo - fxo, yo - fyo, zo)
  const TplaneMin& pl = *fd->pm;
  const double ox = peL->xo - fd->fxo, oy = peL->yo - fd->fyo, oz = peL->zo;
  const double den = pl.A * dx + pl.B * dy + pl.C * dz;
  // a ray (nearly) parallel to the plane records nothing; nor does one that meets the plane
  // behind the camera, as a ray so nearly parallel to it may
  const double size = std::sqrt(pl.A * pl.A + pl.B * pl.B + pl.C * pl.C) * std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(std::fabs(den) > 1e-12 * size)) return;
  // Solves A x + B y + C z + D = 0 along the ray. For level ground at 0 (C = 1, the others 0), an
  // eye at 20 and dz = -10, den is -10 and t is -20 / -10 = 2: the ground lies two ray lengths
  // out.
  const double t = -(pl.A * ox + pl.B * oy + pl.C * oz + pl.D) / den;
  if (t <= 0) return;
  xydRec r;
  r.x = peL->xo + t * dx;
  r.y = peL->yo + t * dy;
  r.depth = rowDepth_;
  // The record's slope is unsigned, so a negative value would wrap to a very steep one; it is held
  // at 0.
  r.slope = static_cast<uint16_t>(std::max<int16_t>(0, slope10_));
  depthXY->setitem(x, y, r);
}

// Colours the surface bitmap from depthXY, column by column from the top row down. Going down a
// column the ground comes nearer, so a sudden fall in depth marks the crest of a ridge that stands
// before farther ground.
void TbarrelPanel::renderSurface() {
  initSurface2();
  sfcBm->fillWhite();
  const int w = sfcBm->width(), h = sfcBm->height();
  for (int col = 0; col < w; ++col) {
    // Starting from the unset depth makes the first ground below the sky count as a jump as well.
    double prev = TdepthXY::unset;
    for (int row = 0; row < h; ++row) {
      xydRec r = depthXY->getitem(col, row);
      if (r.depth >= TdepthXY::unset) continue;
      const double jump = prev - r.depth;
      // A crest more than 350 nearer than what lies above it gets a red dot at the height that
      // trees of horizonTreeHt would reach there. Odd columns alone are marked, which makes a
      // dotted line, and a dot above the picture's top is dropped.
      if (jump > 350 && col % 2 == 1) {
        const int th = static_cast<int>(std::nearbyint(peL->objectHeight(horizonTreeHt, r.depth)));
        if (row - th >= 0) sfcBm->setPixel(col, row - th, Tbgr{0, 0, 255});
      }
      Tbgr c{255, 255, 255};
      // Starting at -1 makes the range test fail when there is no map bitmap, and the pixel then
      // goes on to the grey shading.
      int32_t mx = -1, my = -1;
      if (bm->width() > 0) mapView->screenXY(r.x, r.y, mx, my);
      if (mx >= 0 && my >= 0 && mx < bm->width() && my < bm->height()) {
        bm->getPixel(mx, my, c);
      } else if (jump > 50) {
        // Beyond the map square, crests are shaded by the size of the jump. Just over 50 gives a
        // light grey near 200, 300 gives a fade of 50 and grey 100, and 550 or more gives black.
        const double fade = std::min(100.0, (jump - 50) / 5);
        const uint8_t g = static_cast<uint8_t>(std::nearbyint(200 * (1 - fade / 100)));
        c = Tbgr{g, g, g};
      }
      // Steeper ground is darker by 1.4 percent for a unit of slope. A stored 250 means 25.0, so
      // 35 percent, and a channel of 200 becomes 130. The lower bound of 0 keeps very steep ground
      // black instead of negative.
      const double dark = r.slope * 1.4 / 10;
      auto dk = [&](uint8_t v) { return static_cast<uint8_t>(std::nearbyint(v * std::max(0.0, 1 - dark / 100))); };
      c = Tbgr{dk(c.blue), dk(c.green), dk(c.red)};
      sfcBm->setPixel(col, row, c);
      prev = r.depth;
    }
  }
}

void TbarrelPanel::doSurfaceDraw(Tview* view) {
  // the grid raises this at every drawing of the view, also with no photograph selected: the
  // parameters of one just deleted would still paint its surface over the empty view
  if (!view || mon->uid < 0 || !view->bm24()) return;
  renderSurface();
  int x1, y1, x2, y2;
  view->screenXY(0, 0, x1, y1);
  view->screenXY(mon->p.width, mon->p.height, x2, y2);
  double l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
  // While the slider is being dragged the record keeps its old field of view, so the finished
  // surface is merely stretched about its centre. Dragging from 50 to 60 degrees gives k = 1.2;
  // doClick stores the new value on release.
  if (fovControl && fovControl->scroll->dragging && fovControl->fov() != mon->p.fov && mon->p.fov > 0) {
    const double k = fovControl->fov() / mon->p.fov, cx = (l + r) / 2, cy = (t + b) / 2;
    l = cx + (l - cx) * k, r = cx + (r - cx) * k, t = cy + (t - cy) * k, b = cy + (b - cy) * k;
  }
  auto px = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  view->bm24()->cv().stretchDraw(TRect{px(l), px(t), px(r), px(b)}, sfcBm->bitmap(),
                                 TRect{0, 0, sfcBm->width(), sfcBm->height()}, false);
}

// Carries out one menu item on the shared record. The value items take the number the menu already
// holds, and their edits go through doSurfaceChanged so that the photograph is marked for writing.
void TbarrelPanel::command(int id) {
  Tsidemenuitem* it = menu->find(id);
  photoParams& p = mon->p;
  auto redraw = [this] {
    if (fvp) fvp->redraw();
  };
  switch (id) {
    case itemClear:
      mon->bb->clear();
      redraw();
      updateButtons();
      break;
    case itemSaveTransform: saveTransformAs(); break;
    case itemFov:
      p.fov = it->fvalueD;
      doSurfaceChanged(true);
      if (fovControl) fovControl->setFov(p.fov);
      updateButtons();
      redraw();
      break;
    case itemBearing: case itemX: case itemY:
      (id == itemBearing ? p.bearing : id == itemX ? p.x : p.y) = it->fvalueD;
      doSurfaceChanged(true);
      updateButtons();
      redraw();
      break;
    case itemHeight:
      p.observerHeight = it->fvalueD;
      doSurfaceChanged(true);
      redraw();
      break;
    case itemTilt:
      p.tilt = it->fvalueD;
      doSurfaceChanged(true);
      redraw();
      break;
    case itemPanoramic:
      // the switch alone does not mark the photograph changed: the record takes it with the
      // next write-back another edit causes
      p.isPanoramic = it->checked;
      initSurface2();
      redraw();
      break;
    case itemOpacity:
      mon->bb->opacity = it->percent();
      prefs().writeInt(*mon->db, "photo", "opacity", it->percent());
      if (fvp) fvp->redrawLive();
      break;
    case itemHorizonTrees:
      horizonTreeHt = it->fvalueD;
      redraw();
      break;
    case itemFromMap:
      // Place, bearing and field of view are copied; the photograph's tilt and observer height
      // stay. Without a map viewpoint nothing is copied.
      if (mon->viewPoints) {
        p.x = mon->viewPoints->obx();
        p.y = mon->viewPoints->oby();
        p.bearing = mon->viewPoints->bearing();
        p.fov = mon->viewPoints->fov();
      }
      updateButtons();
      doSurfaceChanged(true);
      redraw();
      break;
    case itemToMap:
      // The reverse copy leaves the photograph's record untouched, so it is neither marked as
      // changed nor drawn again. updateButtons follows because the two viewpoints now agree.
      if (mon->viewPoints) {
        mon->viewPoints->setobx(p.x);
        mon->viewPoints->setoby(p.y);
        mon->viewPoints->setbearing(p.bearing);
        mon->viewPoints->setfov(p.fov);
      }
      updateButtons();
      break;
    default: break;
  }
}

// Serves four sources, told apart by the sender: the field-of-view slider, the store after it has
// loaded a correction, the panoramic check box and, for the rest, the menu.
void TbarrelPanel::doClick(TObject* sender) {
  if (fovControl && sender == fovControl) {
    // During the drag the view is merely redrawn; the record, the buttons and the changed mark
    // wait for the release.
    if (!fovControl->scroll->dragging) {
      mon->p.fov = fovControl->fov();
      updateButtons();
      doSurfaceChanged(true);
    }
    if (fvp) fvp->redraw();
    return;
  }
  if (sender == mon) {
    mon->bb->setparams(mon->bp);
    if (fvp) fvp->redraw();
    updateButtons();
    return;
  }
  if (sender && sender == menu->find(itemPanoramic)) {
    command(itemPanoramic);
    return;
  }
  // an entry of the saved corrections' list names the correction to load
  TmenuItem3* chosen = menu->selectedMenuItem();
  const intptr_t top = chosen && chosen->topid ? chosen->topid : menu->topId();
  if (top == 3) {
    // The caption is the key here, because the entries of this list share one id.
    if (chosen) loadSavedTransform(chosen->caption);
    menu->clearSel();
    return;
  }
  command(static_cast<int>(menu->id()));
  menu->clearSel();
}

void TbarrelPanel::saveTransformAs() {
  if (mon->uid < 0) return;
  TpickStr pick;
  pick.title = "Enter name for transformation";
  // A result other than 1 ends the dialogue with nothing saved. The name is trimmed afterwards, so
  // that one made of spaces counts as blank.
  if (pick.execute(menu->screenx(), menu->screeny()) != 1) return;
  const std::string name = Tos::Trim(pick.value());
  if (name.empty()) {
    errmsg("blank name not allowed");
    return;
  }
  mon->saveTransform(name);
  // The first correction saved makes the load item available.
  updateButtons();
}

void TbarrelPanel::loadSavedTransform(const std::string& name) {
  // the store's load event has already laid the correction on the grid
  if (mon->uid < 0 || !mon->loadTransform(name)) return;
  mon->changed = true;
  if (fovControl) fovControl->setFov(mon->p.fov);
  doSurfaceChanged(true);
  updateButtons();
  if (fvp) fvp->redraw();
}

void TbarrelPanel::doChanged(TObject*) {
  // The grid holds the correction while it is being edited. Its numbers go into the record p,
  // which is what gets stored, and into bp, which is what changeImage hands back to the grid; the
  // two have to stay equal.
  const barrelParams b = mon->bb->getParams();
  mon->p.frot = b.frot, mon->p.fsqueeze = b.fsqueeze, mon->p.fh = b.fh, mon->p.fv = b.fv;
  mon->bp = b;
  mon->changed = true;
  updateButtons();
}

void TbarrelPanel::doDragged(TObject*) {
  // ppd was set by the last surface drawing. At 16 pixels to a degree, a baseDragx of 32 takes 2
  // degrees off the bearing and a baseDragy of 16 adds 1 degree of tilt. A call without movement
  // just redraws.
  if (fvp && (fvp->baseDragx != 0 || fvp->baseDragy != 0) && ppd > 0) {
    mon->p.bearing -= fvp->baseDragx / ppd;
    mon->p.tilt += fvp->baseDragy / ppd;
    updateButtons();
    doSurfaceChanged(true);
  }
  if (fvp) fvp->redraw();
}

void TbarrelPanel::doPopulate(TObject* item) {
  auto* it = dynamic_cast<Tsidemenuitem*>(item);
  if (!it || it->id != itemLoadTransform) return;
  it->menu->clear();
  // Read afresh from the table. The entries all carry the id 1, so the name itself is what
  // identifies the choice.
  TSQLiteStmt s = mon->db->start("SELECT `name` FROM `photo transforms`");
  while (mon->db->getnext(s)) it->menu->add(mon->db->getstr(s, 0), 1)->topid = itemLoadTransform;
  mon->db->finish(s);
}

// Brings the menu in line with the record: which items can be used, and the numbers they show. It
// has to follow a change of selection, parameters, correction or saved list.
void TbarrelPanel::updateButtons() {
  const bool sel = mon->uid >= 0;
  bool anySaved = false;
  if (sel) {
    const std::string saved = mon->db->getstr("SELECT COUNT(*) FROM `photo transforms`");
    anySaved = !saved.empty() && saved != "0";
  }
  // No rotation and three factors of 1 leave the picture as it is, so there is nothing to clear or
  // to save.
  const bool notClear = sel && !(mon->bp.frot == 0 && mon->bp.fv == 1 && mon->bp.fh == 1 && mon->bp.fsqueeze == 1);
  menu->enable(itemClear, notClear);
  menu->enable(itemSaveTransform, notClear);
  menu->enable(itemLoadTransform, sel && anySaved);
  // Walks the codes as an unbroken run: an item whose code falls between these two takes the same
  // state.
  for (int id = itemFov; id <= itemTilt; ++id) menu->enable(id, sel);
  if (!sel) {
    menu->enable(itemFromMap, false);
    menu->enable(itemToMap, false);
    return;
  }
  const photoParams& p = mon->p;
  // Cuts to two decimals without rounding, so 123.456 shows as 123.45. The comparison below cuts
  // the photograph's bearing and field of view in the same way.
  auto trunc2 = [](double v) { return std::trunc(v * 100) / 100; };
  menu->find(itemFov)->setValueD(trunc2(p.fov));
  menu->find(itemBearing)->setValueD(trunc2(p.bearing));
  menu->find(itemX)->setValueD(p.x);
  menu->find(itemY)->setValueD(p.y);
  menu->find(itemHeight)->setValueD(p.observerHeight);
  menu->find(itemTilt)->setValueD(p.tilt);
  menu->find(itemPanoramic)->checked = p.isPanoramic;
  bool differs = false;
  if (mon->viewPoints) {
    auto txt = [](double v, int dec) { return Tos::DoubleToStrUK(dec, v); };
    // The viewpoints are compared as text at the precision shown, so a difference too small to see
    // does not count: 350000.2 and 350000.4 are the same place.
    differs = txt(p.x, 0) != txt(mon->viewPoints->obx(), 0) || txt(p.y, 0) != txt(mon->viewPoints->oby(), 0) ||
              txt(trunc2(p.bearing), 2) != txt(mon->viewPoints->bearing(), 2) ||
              txt(trunc2(p.fov), 2) != txt(mon->viewPoints->fov(), 2);
  }
  menu->enable(itemFromMap, differs);
  menu->enable(itemToMap, differs);
}

void TbarrelPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

// ============================================================================ TwoodPanel

TwoodPanel::TwoodPanel(TWinControl* owner, Tmontage* m)
    : TQVcontrol(owner), mon(m), brushbm(std::make_unique<TbitmapMono>()), maskView(std::make_unique<Tview>()) {
  menu = std::make_unique<Tsidemenu>(this);
  // These two are read without the project's database, so they are not tied to the project. The
  // mask's opacity, tool and diameter are kept with the project and read in UpdateButtons.
  imageOpacity = prefs().readInt("photo", "image opacity", 50);
  treeOpacity = prefs().readInt("photo", "tree opacity", 50);
  menu->add("photograph intensity", itemPhotoIntensity)->setPercent(imageOpacity);
  menu->add("image opacity", itemImageOpacity)->setPercent(treeOpacity);
  menu->add("clear mask", itemClearMask);
  menu->add("mask opacity", itemMaskOpacity)->setPercent(40);
  Tsidemenuitem* t = menu->add("tool", itemTool);
  t->menu->add("pan", toolPan)->topid = itemTool;
  t->menu->add("masking brush", toolBrush)->topid = itemTool;
  t->menu->add("eraser", toolEraser)->topid = itemTool;
  Tsidemenuitem* d = menu->add("mask tool diameter", itemDiameter);
  d->min = 2, d->max = 100, d->units = " pixels";
  d->setValueI(20);
  menu->onClick = [this](TObject* s) { doClick(s); };
  setBounds(0, 0, width(), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  log("create");
  UpdateButtons();
}

TwoodPanel::~TwoodPanel() = default;

void TwoodPanel::setVp(TviewPanel2* view) {
  fvp = view;
  log("vp a");
  TbmBarrel& bb = *mon->bb;
  bb.setVp(view);
  bb.setDraw(true);
  bb.opacity = imageOpacity;
  // Takes off the handlers of the view parameters panel; otherwise its surface would still be
  // painted and a drag would still turn the bearing.
  bb.onPostDraw = bb.onDragged = bb.onChanged = bb.onStartDraw = nullptr;
  log("vp a1 " + std::to_string(brushbm->width()));
  wait("generating image");
  changeImage();
  // Needed here as well, since changeImage returns early without a photograph. It reads the stored
  // tool, which the next line gives to the view.
  UpdateButtons();
  view->setTool(tool);
  view->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  view->onEvent = [this](Tview* v) { doEvent(v); };
  view->onRefresh = [this](Tview* v) { doRefresh(v); };
  log("vp b3");
  view->redraw();
  log("vp b4");
  waitHide();
}

void TwoodPanel::changeImage() {
  if (mon->uid < 0) return;
  mon->bb->setparams(mon->bp);
  mon->bb->load(mon->wic.get());
  // The mask view has to follow the size of the new photograph's mask, or strokes would land on
  // the wrong cells.
  setMaskView(*maskView, *mon->mask);
  UpdateButtons();
}

void TwoodPanel::setDiameter(int value) {
  log("diameter a " + std::to_string(value));
  // A value of 0 leaves the earlier brush as it is.
  if (value == 0) return;
  // held to the menu's 2 .. 100 pixels: a diameter read from a project made elsewhere could
  // ask for a brush bitmap of any size
  fdiameter = std::clamp(value, 2, 100);
  brushbm->setSize(fdiameter, fdiameter);
  // The brush is kept as a stencil, a white disc on black; doRefresh lays its white pixels over
  // the view to show the brush at the pointer.
  brushbm->fillBlack();
  brushbm->whiteBrush();
  brushbm->whitePen();
  brushbm->dc().ellipse(0, 0, fdiameter, fdiameter);
  log("diameter b0");
  // the mask is painted with a pen of the brush's width in photograph pixels; the strokes
  // take it from the diameter and the bound view's scale when they are drawn
  if (fvp) log("diameter b");
  log("diameter c");
}

// Takes opacity, diameter and tool from the project's settings, not from the members. A new value
// must therefore be written to the settings before this is called, or the old one comes back.
void TwoodPanel::UpdateButtons() {
  const bool sel = mon->uid >= 0;
  for (int id = itemClearMask; id <= itemDiameter; ++id) menu->enable(id, sel);
  opacity = prefs().readInt(*mon->db, "photo", "mask opacity", 40);
  setDiameter(prefs().readInt(*mon->db, "photo", "mask tool diameter", 20));
  tool = prefs().readInt(*mon->db, "photo", "mask tool", toolBrush);
  // a stored code that is no tool of this panel is the masking brush, the default
  if (tool != toolPan && tool != toolBrush && tool != toolEraser) tool = toolBrush;
  menu->find(itemMaskOpacity)->setPercent(opacity);
  menu->find(itemDiameter)->setValueI(fdiameter);
  menu->find(itemTool)->leftText = tool == toolPan ? "pan" : tool == toolBrush ? "masking brush" : "eraser";
  menu->find(itemPhotoIntensity)->setPercent(imageOpacity);
}

void TwoodPanel::command(int id, int sub) {
  Tsidemenuitem* it = menu->find(id);
  switch (id) {
    case itemClearMask:
      // White stands for unmasked, so a white mask lets the trees show everywhere.
      mon->mask->fillWhite();
      mon->changed = true;
      // The mask is laid on in doDrawLive, so the live drawing is enough here.
      fvp->redrawLive();
      break;
    case itemMaskOpacity:
      opacity = it->percent();
      prefs().writeInt(*mon->db, "photo", "mask opacity", opacity);
      fvp->redrawLive();
      break;
    case itemTool:
      tool = sub;
      it->leftText = tool == toolPan ? "pan" : tool == toolBrush ? "masking brush" : "eraser";
      prefs().writeInt(*mon->db, "photo", "mask tool", tool);
      fvp->setTool(tool);
      it->invalidate();
      break;
    case itemDiameter:
      setDiameter(it->fValueI);
      // Stores the diameter after setDiameter has limited it, not the number typed.
      prefs().writeInt(*mon->db, "photo", "mask tool diameter", fdiameter);
      break;
    case itemPhotoIntensity:
      imageOpacity = it->percent();
      prefs().writeInt("photo", "image opacity", imageOpacity);
      mon->bb->opacity = imageOpacity;
      fvp->redraw();
      break;
    case itemImageOpacity:
      treeOpacity = it->percent();
      prefs().writeInt("photo", "tree opacity", treeOpacity);
      fvp->redraw();
      break;
    default: break;
  }
}

void TwoodPanel::doClick(TObject*) {
  command(static_cast<int>(menu->topId()), static_cast<int>(menu->id()));
  menu->clearSel();
}

// Gives the mask cell under a photograph position. The cell is filled in even when the result is
// false, so a stroke can start or pass outside the mask and still run on in a straight line.
bool TwoodPanel::maskPixel(double x, double y, int& col, int& row) const {
  maskView->screenXY(x, y, col, row);
  return mon->mask->inRange(col, row);
}

void TwoodPanel::paintStroke(int c1, int r1, int c2, int r2, int width, bool white) {
  TbitmapMono& m = *mon->mask;
  // The platform's painter cannot draw on a 1-bit mask, so the mask has no pen of its own: the
  // round pen of the stroke's width (worked out at each stroke from the brush and the view's
  // scale) is laid down here as discs along the line, one a pixel step, the same pixels
  const int n = std::max(std::abs(c2 - c1), std::abs(r2 - r1));
  // A width below 1 counts as 1, so a stroke on a strongly enlarged view still marks the mask.
  const double rad = std::max(1, width) / 2.0;
  for (int i = 0; i <= n; ++i) {
    const double cx = c1 + (n ? (c2 - c1) * static_cast<double>(i) / n : 0);
    const double cy = r1 + (n ? (r2 - r1) * static_cast<double>(i) / n : 0);
    // Goes through the square around the disc and keeps the cells within the radius. The range
    // test is made for each cell, so a disc across the mask's edge is cut off there.
    for (int r = static_cast<int>(std::floor(cy - rad)); r <= static_cast<int>(std::ceil(cy + rad)); ++r)
      for (int c = static_cast<int>(std::floor(cx - rad)); c <= static_cast<int>(std::ceil(cx + rad)); ++c)
        if ((c - cx) * (c - cx) + (r - cy) * (r - cy) <= rad * rad && m.inRange(c, r)) m.setPixel(c, r, white);
  }
}

// Handles the pointer for the three tools. A press records the start, moves paint or shift the
// picture, and the release settles the result. The other button changes the tool.
void TwoodPanel::doEvent(Tview* view) {
  TviewPanel2& vp = *fvp;
  const bool brush = tool == toolBrush || tool == toolEraser;
  switch (vp.eventType) {
    case mvLeftDown:
      vp.dragging = true;
      if (brush) {
        double x, y;
        view->worldXY(x, y, view->downx, view->downy);
        // Nothing is painted at the press; the cell is kept as the start of the first stroke
        // segment.
        maskPixel(x, y, lastCol, lastRow);
        // Gathers, in screen pixels, the area the pointer covers during this drag; doRefresh
        // composes that area alone.
        brushBox = TRect{view->downx, view->downy, view->downx, view->downy};
      }
      break;
    case mvMove:
      if (vp.dragging) {
        if (tool == toolPan) {
          // During a pan the picture is shown shifted by the drag, while the view's centre stays
          // put until the release.
          vp.redrawLive(view->cursorx - view->downx, view->cursory - view->downy);
        } else if (brush) {
          double x, y;
          view->worldXY(x, y, view->cursorx, view->cursory);
          int c, r;
          maskPixel(x, y, c, r);
          // The diameter is in screen pixels, so it is multiplied by the scale: 20 pixels at 3
          // photograph pixels each paint a stroke 60 wide. The eraser paints white, the brush
          // black.
          paintStroke(lastCol, lastRow, c, r, static_cast<int>(std::nearbyint(fdiameter * view->mp())), tool == toolEraser);
          // The next segment starts where this one ended, which leaves no gap when the pointer
          // moves fast.
          lastCol = c, lastRow = r;
          brushBox.left = std::min(brushBox.left, view->cursorx);
          brushBox.right = std::max(brushBox.right, view->cursorx);
          brushBox.top = std::min(brushBox.top, view->cursory);
          brushBox.bottom = std::max(brushBox.bottom, view->cursory);
          mon->changed = true;
          vp.refresh();
        }
      } else if (brush) {
        // Without a drag, the refresh just moves the brush mark along with the pointer.
        vp.refresh();
      }
      break;
    case mvLeftUp:
      if (tool == toolPan) {
        // A drag of 30 pixels to the right at 2 photograph pixels each moves the centre 60 to the
        // left. The y term has the opposite sign because world y runs upward.
        view->centrex -= (view->cursorx - view->downx) * view->mp();
        view->centrey += (view->cursory - view->downy) * view->mp();
        // The centre now holds the movement; an offset left behind would count it twice.
        vp.baseDragx = vp.baseDragy = 0;
        vp.redraw();
      } else {
        // After a stroke the live picture is composed again, which settles the area that doRefresh
        // had been showing.
        vp.redrawLive();
      }
      vp.dragging = false;
      break;
    case mvOtherDown:
      // Goes round from pan to masking brush to eraser and back to pan. The choice is stored
      // before UpdateButtons reads it again.
      tool = tool == toolPan ? toolBrush : tool == toolBrush ? toolEraser : toolPan;
      prefs().writeInt(*mon->db, "photo", "mask tool", tool);
      vp.setTool(tool);
      vp.refresh();
      UpdateButtons();
      break;
    case mvLeave:
      if (brush) vp.refresh();
      break;
    default: break;
  }
}

void TwoodPanel::doDrawLive(Tview* view) {
  if (!view->bm24() || mon->uid < 0 || !tm) return;
  // The trees are rendered at the first drawing, not when the panel is built, and again while the
  // mesh has no field of view yet.
  if (first || mon->fd->empty()) {
    tm->updateView();
    first = false;
  }
  Tbm24& out = *view->bm24();
  const TColor wc = TtreeMontage::turbineColour(mon->p.windGrey);
  // Works backward from the screen: each view pixel is turned into a photograph position and then
  // into a mask cell. The same cell indexes the mask, tm->used and tm->bm, so the three have to
  // agree in size.
  for (int r = 0; r < out.height(); ++r)
    for (int c = 0; c < out.width(); ++c) {
      double x, y;
      view->worldXY(x, y, c, r);
      int mc, mr;
      if (!maskPixel(x, y, mc, mr)) continue;
      if (mon->mask->isWhite(mc, mr)) {
        if (!tm->used->inView(mc, mr)) continue;
        // A 1 marks a tree pixel, whose colour comes from tm->bm; a 2 marks a turbine, painted in
        // the single grey of wc. Other values leave the photograph showing.
        const int m = tm->used->getitem(mc, mr);
        if (m == 1)
          out.setPixel(c, r, layOver(pixelOf(out, c, r), saturate(pixelOf(*tm->bm, mc, mr), mon->p.treeSaturation), treeOpacity));
        else if (m == 2)
          out.setPixel(c, r, bgr(wc));
      } else {
        // Masked cells get a red tint instead of trees, as strong as the mask opacity.
        out.setPixel(c, r, layOver(pixelOf(out, c, r), Tbgr{0, 0, 255}, opacity));
      }
    }
}

void TwoodPanel::doRefresh(Tview* view) {
  if (!view->bm24() || !fvp->mouseInView() || (tool != toolBrush && tool != toolEraser)) return;
  Tbm24& out = *view->bm24();
  const bool painting = fvp->dragging;
  // While painting, the area brushed so far is composed again so that the stroke shows at once,
  // without a drawing of the whole view.
  if (painting && tm && tm->used->cols() > 0) {
    const int rad = fdiameter / 2;   // the brush radius
    // brushBox holds pointer positions, so it is widened by the brush's radius to cover the
    // painted discs and then cut to the view.
    const int l = std::max(0, brushBox.left - rad), t = std::max(0, brushBox.top - rad);
    const int rr = std::min(out.width() - 1, brushBox.right + rad), b = std::min(out.height() - 1, brushBox.bottom + rad);
    const TColor wc = TtreeMontage::turbineColour(mon->p.windGrey);
    for (int r = t; r <= b; ++r)
      for (int c = l; c <= rr; ++c) {
        double x, y;
        view->worldXY(x, y, c, r);
        int mc, mr;
        if (!maskPixel(x, y, mc, mr) || !tm->used->inView(mc, mr)) continue;
        const bool white = mon->mask->isWhite(mc, mr);
        const int m = tm->used->getitem(mc, mr);
        // Starts from the base picture, not from what is on the screen: the tint would otherwise
        // be laid over itself at each move and grow darker.
        Tbgr p = pixelOf(fvp->baseBm(), c, r);
        if (m == 2) p = bgr(wc);
        else if (m == 1 && white)
          p = layOver(p, saturate(pixelOf(*tm->bm, mc, mr), mon->p.treeSaturation), treeOpacity);
        if (!white) p = layOver(p, Tbgr{0, 0, 255}, opacity);
        out.setPixel(c, r, p);
      }
    // The masking brush is already visible by its red trail; the eraser goes on to get its mark.
    if (tool == toolBrush) return;
  }
  // Channels run blue, green, red: the masking brush is marked in red, the eraser in yellow.
  const Tbgr col = tool == toolBrush ? Tbgr{0, 0, 255} : Tbgr{0, 255, 255};
  for (int r = 0; r < brushbm->height(); ++r)
    for (int c = 0; c < brushbm->width(); ++c) {
      if (!brushbm->isWhite(c, r)) continue;
      // Centres the stencil on the pointer: at cursor x 100 a diameter of 20 covers columns 90 to
      // 109.
      const int x = view->cursorx - fdiameter / 2 + c, y = view->cursory - fdiameter / 2 + r;
      if (x >= 0 && y >= 0 && x < out.width() && y < out.height()) out.setPixel(x, y, layOver(pixelOf(out, x, y), col, 50));
    }
}

void TwoodPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

// ============================================================================ TsavePanel

TsavePanel::TsavePanel(TWinControl* owner, Tmontage* m) : TQVcontrol(owner), mon(m), maskView(std::make_unique<Tview>()) {
  menu = std::make_unique<Tsidemenu>(this);
  Tsidemenuitem* s = menu->add("season", itemSeason);
  // The ids are the season codes of the record, so winter is 0 although it stands last in the
  // menu.
  for (auto [cap, id] : {std::pair{"spring", 1}, std::pair{"summer", 2}, std::pair{"autumn", 3}, std::pair{"winter", 0}})
    s->menu->add(cap, id)->topid = itemSeason;
  menu->add("photograph intensity", itemPhotoIntensity)->setPercent(50);
  Tsidemenuitem* g = menu->add("show photo in black and white", itemGrey);
  g->asCheckBox = true;
  g->onCheckBox = [this](TObject* s2) { doClick(s2); };
  menu->add("tree colour saturation", itemSaturation)->setPercent(50);
  Tsidemenuitem* w = menu->add("windfarm colour", itemWindColour);
  w->setPercent(100);
  w->asGrey = true;
  w->endOfGroup = true;
  Tsidemenuitem* save = menu->add("save as", itemSaveAs);
  for (int t : {fileJpeg, fileTiff, fileBmp}) save->menu->add(os->fileDescription(t), t)->topid = itemSaveAs;
  menu->onClick = [this](TObject* s2) { doClick(s2); };
  setBounds(0, 0, width(), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
}

TsavePanel::~TsavePanel() = default;

void TsavePanel::setVp(TviewPanel2* view) {
  fvp = view;
  TbmBarrel& bb = *mon->bb;
  bb.setVp(view);
  bb.setDraw(true);
  // Holds until changeImage replaces it with the photograph's own intensity; without a photograph
  // it stays at 100.
  bb.opacity = 100;
  bb.onPostDraw = bb.onStartDraw = bb.onChanged = nullptr;
  static const char* seasons[] = {"winter", "spring", "summer", "autumn"};
  // the season comes from the stored record: a damaged value must not index past the names
  menu->find(itemSeason)->leftText = seasons[std::clamp(mon->p.season, 0, 3)];
  menu->find(itemPhotoIntensity)->setPercent(mon->p.photoIntensity);
  menu->find(itemSaturation)->setPercent(mon->p.treeSaturation);
  menu->find(itemWindColour)->setPercent(mon->p.windGrey);
  menu->find(itemGrey)->checked = false;
  view->onDrawLive = [this](Tview* v) { doDrawLive(v); };
  view->onEvent = [this](Tview* v) { doEvent(v); };
  view->onRefresh = [this](Tview* v) { doRefresh(v); };
  view->setTool(toolPan);
  // Called after the handlers are set, because it asks for a redraw that has to reach doDrawLive.
  changeImage();
}

void TsavePanel::changeImage() {
  if (mon->uid < 0) return;
  wait("generating image");
  mon->bb->setparams(mon->bp);
  mon->bb->load(mon->wic.get());
  mon->bb->opacity = mon->p.photoIntensity;
  setMaskView(*maskView, *mon->mask);
  const photoParams& p = mon->p;
  // The mesh is set from the record as it stands now, so edits made to the view parameters are in
  // it before the trees are rendered again.
  mon->fd->setView(p.x, p.y, p.bearing, p.fov);
  tm->updateView();
  fvp->redraw();
  waitHide();
}

// Composes the export rectangle at the photograph's own resolution, whatever the view shows: the
// photograph first, then trees and turbines over it. It returns false, after a message of its own,
// when there is nothing to draw.
bool TsavePanel::saveAs(const std::string& filename) {
  // without a photograph or its rendered trees there is nothing to draw from
  if (mon->uid < 0 || !tm || tm->bm->width() <= 0) {
    yo("There is no montage to save");
    return false;
  }
  const TphotoBox& ib = mon->p.imageBox;
  const int H = mon->p.height;
  // Turns the rectangle, whose y runs upward, into bitmap rows and cuts it to the picture. With H
  // 3000, Top 500 and Bottom 2500, the rows run from 3000 - 2500 = 500 to 3000 - 500 = 2500.
  int left = std::max(0, ib.Left), right = std::min(tm->bm->width(), ib.Right);
  int top = std::max(0, H - ib.Bottom), bottom = std::min(tm->bm->height(), H - ib.Top);
  // a rectangle wholly outside the photograph, or turned inside out, leaves no pixel: an image
  // of no size cannot be written, and the user is told so
  if (right <= left || bottom <= top) {
    yo("The export rectangle lies outside the photograph: nothing was saved");
    return false;
  }
  const int w = right - left, h = bottom - top;
  Tbm24 out;
  out.setsize(w, h);
  out.fillWhite();
  Tview v;
  // The centre goes back to upward y: for those rows h is 2000, and 3000 - 500 - 1000 gives 1500,
  // the middle of the rectangle.
  pictureView(v, out, left + w / 2.0, H - top - h / 2.0);
  mon->bb->DrawDirect(v, mon->p.photoIntensity);
  const Tbgr wc = bgr(TtreeMontage::turbineColour(mon->p.windGrey));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int pc = left + c, pr = top + r;
      // Read without a range test, because the rectangle was cut to tm->bm above; this relies on
      // tm->used having the same size.
      const int m = tm->used->getitem(pc, pr);
      if (m == 1 && mon->mask->isWhite(pc, pr)) out.setPixel(c, r, saturate(pixelOf(*tm->bm, pc, pr), mon->p.treeSaturation));
      else if (m == 2) out.setPixel(c, r, wc);
    }
  // written beside the target and moved over it only when complete: a failed write keeps
  // any earlier file
  return BMsave(out, filename);
}

void TsavePanel::command(int id, int sub) {
  Tsidemenuitem* it = menu->find(id);
  photoParams& p = mon->p;
  auto redraw = [this] { fvp->redraw(); };
  switch (id) {
    case itemGrey:
      mon->bb->grey = it->checked;
      redraw();
      break;
    case itemSaveAs: {
      Tpick pick(this);
      // sub is the file kind chosen in the submenu. A cancelled dialogue ends here, before the
      // hourglass is set.
      if (!pick.Save(menu->screenx(), menu->screeny(), "photo", sub)) break;
      Application.setScreenCursor(crHourGlass);
      wait("saving image");
      const bool ok = saveAs(pick.filename());
      Application.setScreenCursor(crDefault);
      waitHide();
      // a file that could not be written is said so, never flashed as done
      if (ok) done();
      else yo("\"" + pick.filename() + "\" could not be written");
      break;
    }
    // These edits change the photograph's record in memory only: the store is not marked
    // changed, and they reach the database when the photograph is written back after another
    // edit.
    case itemSeason:
      p.season = sub;
      it->leftText = sub == 0 ? "winter" : sub == 1 ? "spring" : sub == 2 ? "summer" : "autumn";
      Application.setScreenCursor(crHourGlass);
      wait("generating image");
      // A season changes the trees themselves, so they are rendered again before the redraw. The
      // other settings here act while the picture is being drawn and need no new rendering.
      tm->updateView();
      redraw();
      Application.setScreenCursor(crDefault);
      waitHide();
      break;
    case itemPhotoIntensity:
      p.photoIntensity = it->percent();
      mon->bb->opacity = p.photoIntensity;
      redraw();
      break;
    case itemSaturation:
      // Applied to each tree pixel as it is laid on, in doDrawLive and in saveAs, so the rendered
      // trees keep their full colour and the setting can be raised again without loss.
      p.treeSaturation = it->percent();
      redraw();
      break;
    case itemWindColour:
      p.windGrey = it->percent();
      redraw();
      break;
    default: break;
  }
}

void TsavePanel::doClick(TObject* sender) {
  // the check box's change comes from its own item, a delayed call after the click
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (item && item->asCheckBox) command(static_cast<int>(item->id), 0);
  else command(static_cast<int>(menu->topId()), static_cast<int>(menu->id()));
  menu->clearSel();
}

void TsavePanel::doDrawLive(Tview* view) {
  const Tbgr wc = bgr(TtreeMontage::turbineColour(mon->p.windGrey));
  if (first || mon->fd->empty()) {
    tm->updateView();
    first = false;
  }
  Tbm24& out = *view->bm24();
  for (int r = 0; r < out.height(); ++r)
    for (int c = 0; c < out.width(); ++c) {
      double x, y, mx, my;
      view->worldXY(x, y, c, r);
      // The position is kept unrounded as well: the rounded cell is used for the mask and
      // tm->used, while the fraction goes to getPixelD for the tree's colour.
      maskView->screenXYd(x, y, mx, my);
      const int mc = static_cast<int>(std::nearbyint(mx)), mr = static_cast<int>(std::nearbyint(my));
      if (!mon->mask->inRange(mc, mr) || !mon->mask->isWhite(mc, mr)) continue;
      const int m = tm->used->getitem(mc, mr);
      if (m == 1) {
        Tbgr t;
        tm->bm->getPixelD(mx + 0.5, my + 0.5, t);
        out.setPixel(c, r, saturate(t, mon->p.treeSaturation));
      } else if (m == 2) {
        out.setPixel(c, r, wc);
      }
    }
}

void TsavePanel::doRefresh(Tview* view) {
  const TphotoBox& ib = mon->p.imageBox;
  int x1, y1, x2, y2;
  // y runs upward in the record, so Bottom is the rectangle's upper edge on the screen, and (Left,
  // Bottom) becomes its top left corner.
  view->screenXY(ib.Left, ib.Bottom, x1, y1);
  view->screenXY(ib.Right, ib.Top, x2, y2);
  // Kept in the member because doEvent tests the pointer against it and dragEdges moves its sides.
  T = TRect{x1, y1, x2, y2};
  TCanvas& cv = *view->canvas;
  cv.pen = TPen{};
  cv.pen.color = clRed;
  cv.pen.width = 2;
  cv.brush = TBrush{};
  cv.brush.style = TBrushStyle::bsClear;
  cv.rectangle(T);
}

// hit is a set of bits: 2 left, 8 right, 4 top, 16 bottom, and a corner has two of them. The
// rectangle's sides are moved on the screen and then written back to the record in photograph
// pixels.
void TsavePanel::dragEdges(int x, int y) {
  // A side stops one pixel short of the opposite one, so the rectangle cannot turn inside out on
  // the screen: with T.right at 200, a pointer at 250 leaves the left side at 199.
  if (hit & 2) T.left = std::min(x, T.right - 1);
  if (hit & 8) T.right = std::max(x, T.left + 1);
  if (hit & 4) T.top = std::min(y, T.bottom - 1);
  if (hit & 16) T.bottom = std::max(y, T.top + 1);
  double l, t, r, b;
  fvp->view().worldXY(l, t, T.left, T.top);
  fvp->view().worldXY(r, b, T.right, T.bottom);
  TphotoBox& ib = mon->p.imageBox;
  ib.Left = static_cast<int>(std::nearbyint(l));
  // The lower screen edge goes to Top and the upper one to Bottom, matching the record's upward y.
  ib.Top = static_cast<int>(std::nearbyint(b));
  ib.Right = static_cast<int>(std::nearbyint(r));
  ib.Bottom = static_cast<int>(std::nearbyint(t));
  mon->changed = true;
}

void TsavePanel::doEvent(Tview* view) {
  TviewPanel2& vp = *fvp;
  switch (vp.eventType) {
    case mvMove:
      // The zone is worked out while no drag is under way and then stays fixed, so a side goes on
      // following the pointer even when the two drift apart.
      if (!vp.dragging) {
        // the edge zones of the rectangle within 5 pixels, without the inside flag
        hit = os->boxHit(T, view->cursorx, view->cursory, 5) & ~1;
        // The side edges share one cursor, top and bottom another, and each diagonal pair of
        // corners has its own; away from the edges it stays 1.
        int cursor = 1;
        if (hit == 2 || hit == 8) cursor = 43;
        else if (hit == 4 || hit == 16) cursor = 44;
        else if (hit == (2 | 4) || hit == (8 | 16)) cursor = 46;
        else if (hit == (8 | 4) || hit == (2 | 16)) cursor = 45;
        vp.setTool(cursor);
      } else if (hit == 0) {
        // A drag that began away from the edges pans the picture, as the pan tool of the mask
        // panel does.
        vp.redrawLive(view->cursorx - view->downx, view->cursory - view->downy);
      } else {
        dragEdges(view->cursorx, view->cursory);
        vp.refresh();
      }
      break;
    case mvLeftDown: vp.dragging = true; break;
    case mvLeftUp:
      // Just a pan has something to settle at the release. A dragged edge has already been written
      // to the record by dragEdges at each move.
      if (hit == 0) {
        view->centrex -= (view->cursorx - view->downx) * view->mp();
        view->centrey += (view->cursory - view->downy) * view->mp();
        vp.baseDragx = vp.baseDragy = 0;
        vp.redraw();
      }
      break;
    default: break;
  }
}

void TsavePanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }
