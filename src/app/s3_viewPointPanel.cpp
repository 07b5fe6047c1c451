#include "app/s3_viewPointPanel.h"

#include "app/silvanta3main.h"

#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_arc.h"
#include "raster/r_base_bitmap.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "raster/r_Font.h"
#include "basemap/r_baseMap4.h"
#include "landscape/s3_landscape2_guide.h"
#include "landscape/silvanta3main_landscape.h"
#include "landscape/silvanta3main_page.h"
#include "landscape/silvanta3main_panel.h"
#include "landscape/silvanta3main_preview.h"
#include "landscape/s3_landscape2.h"
#include "raster/r_wic.h"
#include "storage/r_settings.h"
#include "terrain3d/r_imageSave.h"
#include "services/r_base_filekinds.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
const char* sliderCaptions[4] = {"field of view", "bearing of view", "tilt", "height above ground"};
}  // namespace

double TviewPointPanel::normalBearing(double b) {
  while (b < 0) b += 360;
  while (b >= 360) b -= 360;
  return b;
}

double TviewPointPanel::truncateTo(double value, double step) { return std::trunc(value / step) * step; }

TviewPointPanel::TviewPointPanel(TWinControl* owner, int anOption) : TQVcontrol(owner), option(anOption) {
  colour = dlgColour;
  rows = std::make_unique<TVscrollControl2>(this);
  rows->alwaysShowScroll = false;
  TWinControl* host = rows->panel();
  host->onPaint = [this](TWinControl*, TCanvas& c) { paintCaptions(c); };
  menu = std::make_unique<Tsidemenu>(host);
  if (option == onLandscapePage) {
    Tsidemenuitem* refresh = menu->add("REFRESH IMAGE", itemRefresh);
    refresh->fontColour = RGB(0, 128, 0);
    refresh->bold = true;
    refresh->specialcolour = RGB(220, 255, 220);
    refresh->specialDisabledColour = RGB(230, 240, 230);
    menu->enable(itemRefresh, false);
    refresh->onPostPaint = [this](TObject* s) { doPostPaint(s); };
    menu->add("range for views", itemRange);
    Tsidemenuitem* save = menu->add("save image as...", itemSaveImage);
    TmenuItem3* copy = save->menu->add("copy to clipboard", itemClipboard);
    copy->topid = itemSaveImage;
    copy->endOfGroup = true;
    for (int type : {fileJpeg, fileTiff, fileBmp})
      save->menu->add(os->fileDescription(type), type)->topid = itemSaveImage;
    save->menu->add("Animated GIF file (*.gif)", fileGif)->topid = itemSaveImage;
  }
  if (option == onMapPage) {
    menu->add("range for Panorama views", itemRange);
    menu->add("reset view point for current location", itemReset);
  }
  for (auto [caption, id] : {std::pair{"go to saved view point", itemGoTo}, {"delete saved view point", itemDelete}}) {
    Tsidemenuitem* it = menu->add(caption, id);
    it->onPopulate = [this](TObject* s) { doPopulate(s); };
  }
  menu->add("save current view point as", itemSaveAs)->endOfGroup = true;
  menu->add("export viewpoints", itemExport);
  menu->add("import viewpoints", itemImport);
  menu->onClick = [this](TObject* s) { doClick(s); };

  coordPanel = std::make_unique<TcoordPanel>(host);
  coordPanel->eastingCap = "observer easting";
  coordPanel->northingCap = "observer northing";
  coordPanel->withNG = true;
  coordPanel->onChange = [this](TObject* s) { doClick(s); };

  auto slider = [this, host](double lo, double hi, const std::string& units) {
    auto s = std::make_unique<TsliderLite2>(host);
    s->min = lo;
    s->max = hi;
    s->units = units;
    s->onChange = [this](TObject* o) { doClick(o); };
    return s;
  };
  fovSlider = slider(5, 180, "°");
  bearSlider = slider(0, 360, "°");
  tiltSlider = slider(-40, 40, "°");
  tiltSlider->step = 0.2;
  tiltSlider->decplaces = 1;
  altSlider = slider(1, 500, "m");
  altSlider->logarithmic = true;

  TWinControl::setBounds(0, 0, gp(280), gp(316));
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TviewPointPanel::~TviewPointPanel() = default;

std::string TviewPointPanel::rangeText(double metres) {
  return Tos::DoubleToStringUK(1, metres / 1000) + " km range";
}

TbaseMap4* TviewPointPanel::baseLayers() const {
  return fproject && fproject->baseMap ? fproject->baseMap.get() : nullptr;
}

void TviewPointPanel::showRange() {
  Tsidemenuitem* it = menu->find(itemRange);
  if (!it) return;
  TbaseMap4* layers = baseLayers();
  it->leftText = layers ? rangeText(layers->range) : std::string();
  it->invalidate();
}

void TviewPointPanel::setProject(Tsilvanta* project) {
  fproject = project;
  viewPoints = project ? project->viewPoints.get() : nullptr;
  showRange();
  if (Tsidemenuitem* save = menu->find(itemSaveImage)) {
    // an animation has turning rotors to show only while a wind farm is drawn at the map's scale
    const bool wind = project && project->features && mapView && project->features->hasWindfarm(mapView->scale());
    for (int i = 0; i < save->menu->count(); ++i)
      if (save->menu->getMi(i)->id == fileGif) save->menu->getMi(i)->enabled = wind;
  }
  doGazChange();
  loadPos(Tgaz2::currentName);
}

void TviewPointPanel::reenter() {
  if (fproject) setProject(fproject);
}

void TviewPointPanel::update() {
  if (!viewPoints) return;
  // showing the values is no edit of them
  updating_ = true;
  // a position being typed is the user's: the stored one would replace it before it is taken
  if (!coordPanel->editing()) {
    coordPanel->setx(viewPoints->obx());
    coordPanel->sety(viewPoints->oby());
  }
  updating_ = false;
  fovSlider->setValue(viewPoints->fov());
  bearSlider->setValue(normalBearing(viewPoints->bearing()));
  tiltSlider->setValue(viewPoints->tilt());
  altSlider->setValue(viewPoints->alt());
}

void TviewPointPanel::loadPos(const std::string& name) {
  if (!viewPoints) return;
  viewPoints->find(name);
  update();
}

void TviewPointPanel::doGazChange() {
  bool any = viewPoints && !viewPoints->empty;
  menu->enable(itemGoTo, any);
  menu->enable(itemDelete, any);
  menu->enable(itemExport, any);
}

void TviewPointPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || !viewPoints) return;
  item->menu->clear();
  TStringList& names = viewPoints->list();
  for (int i = 0; i < names.count(); ++i) item->menu->add(names[i], i)->topid = item->id;
}

void TviewPointPanel::requestRendering() {
  if (option == onLandscapePage) {
    menu->enable(itemRefresh, true);
    return;
  }
  // on the Map tab the landscape panel is the preview's: the preview renders when the pointer
  // next comes over the map
  if (auto* preview = landscapePanel ? dynamic_cast<Tpreview*>(landscapePanel->parent()) : nullptr)
    preview->changed = true;
  if (onRefresh) onRefresh(this);
}

Tlandscape* TviewPointPanel::panoramaLandscape() {
  return Form1 && Form1->landscapePage ? Form1->landscapePage->landscape : nullptr;
}

void TviewPointPanel::renderNow() {
  setCursor(crHourGlass);
  if (viewPoints && viewPoints->aspectChanged && Form1 && Form1->landscapePage) Form1->landscapePage->doResize();
  if (option == onLandscapePage) menu->enable(itemRefresh, false);
  if (landscapePanel) {
    // The landscape panel drops a request that comes within 2 s of its last render, taking it
    // for an echo of that render. This one is the user's own: a view chosen just after a render
    // would otherwise never be drawn, and the panel would go on showing the old one.
    landscapePanel->checkCnt = 0;
    landscapePanel->reenter();
  }
  if (viewMap && viewPoints) {
    const Tgaz2& v = *viewPoints;
    if (Tlandscape* land = landscapePanel ? landscapePanel->landscape : nullptr) {
      land->ox = v.fobx;
      land->oy = v.foby;
      land->fov = v.fov();
      land->bearing = v.bearing();
      if (land->landscapeMap) land->landscapeMap->setCentre(v.fobx, v.foby);
    }
    viewMap->bearing = v.bearing();
    viewMap->fov = v.fov();
    viewMap->reenter();
  }
  setCursor(crDefault);
}

void TviewPointPanel::resetViewpoint() {
  if (!viewPoints || !mapView) return;
  double x = mapView->leftx() + (mapView->rightx() - mapView->leftx()) / 4;
  double y = mapView->centrey;
  viewPoints->setobx(truncateTo(x, 25));
  viewPoints->setoby(truncateTo(y, 25));
  viewPoints->setbearing(90);
  viewPoints->settilt(0);
  viewPoints->setfov(35);
  viewPoints->setalt(3);
  update();
  renderNow();
  if (onRefresh) onRefresh(this);
}

void TviewPointPanel::changeRange() {
  TbaseMap4* layers = baseLayers();
  if (!layers) return;
  TvalueEdit2 pick;
  pick.caption = "Change range in metres";
  double value = layers->range;
  if (!pick.execute(value, menu->screenx(), menu->screeny())) return;
  if (value < 1000) {
    beep();
    return;
  }
  // the draped map of the landscape views uses the project's own base map, so one value
  // serves both; the base map stores it with its layers
  layers->range = std::nearbyint(value);
  requestRendering();
  showRange();
}

void TviewPointPanel::saveImage(int fileType) {
  Tlandscape* land = landscapePanel->landscape;
  // the picture as shown: with the rotors of a wind farm over the landscape
  Tbm24* source = &land->shown();
  if (fileType == itemClipboard) {
    // the success flash only for a picture that is on the clipboard
    if (source->saveToClipboard()) done();
    else errmsg("The picture could not be put on the clipboard.");
    return;
  }
  const bool animation = fileType == fileGif;
  TimagePage24 page(nullptr);
  page.setSourcebm(source);
  if (animation) {
    page.maxwidth = 800;
    page.images = 40;
  }
  if (!page.execute(menu->screenx(), menu->screeny()) || !page.targetbm()) return;
  Tbm24& target = *page.targetbm();
  Tpick chooser(this);
  if (!chooser.Save(menu->screenx(), menu->screeny(), "image", fileType)) return;
  const std::string file = chooser.filename();
  bool ok = false;
  std::string why;
  if (animation) {
    setCursor(crHourGlass);
    ok = land->saveAnimation(target, file, &why);
    setCursor(crDefault);
  } else if (target.width() == source->width()) {
    ok = BMsave(*source, file);
  } else if (target.width() < source->width()) {
    source->Draw(target, TRect{0, 0, target.width(), target.height()}, 100);
    ok = BMsave(target, file);
  } else {
    // wider than the screen's picture: the landscape is drawn again at the size asked for
    setCursor(crHourGlass);
    land->DrawTo(target);
    setCursor(crDefault);
    ok = BMsave(target, file);
  }
  // a file that could not be written is said so: the success flash would tell the user an image
  // is there that is not
  if (ok) done();
  else errmsg("The image was not written to " + file + "." + (why.empty() ? "" : "\r" + why));
}

void TviewPointPanel::doPostPaint(TObject* sender) {
  auto* it = dynamic_cast<Tsidemenuitem*>(sender);
  if (!it || !it->isEnabled() || it->raster().empty()) return;
  TCanvas& c = it->raster().canvas();
  const int w = it->width(), h = it->fheight > 0 ? it->fheight : it->height();
  c.brush.color = clLime;
  for (const TRect& r : {TRect{0, 0, w, 2}, TRect{0, h - 2, w, h}, TRect{0, 0, 2, h}, TRect{w - 2, 0, w, h}})
    c.fillRect(r);
}

void TviewPointPanel::doClick(TObject* sender) {
  if (updating_) return;
  if (sender == menu.get()) {
    TmenuItem3* chosen = menu->selectedMenuItem();
    const intptr_t top = chosen && chosen->topid ? chosen->topid : menu->topId();
    const intptr_t id = chosen ? chosen->id : menu->id();
    TStringList& names = viewPoints->list();
    switch (top) {
      case itemReset: resetViewpoint(); break;
      case itemRefresh:
        renderNow();
        // the Panorama page's bearing scale is drawn for the renderer's bearing, which has
        // just changed: unless the page is painted again the scale reads the old bearings
        // under the new picture
        if (onRefresh) onRefresh(this);
        break;
      case itemRange: changeRange(); break;
      case itemSaveImage:
        saveImage(static_cast<int>(id));
        break;
      // a click on the button itself before its list was first opened comes with the button's
      // id, not a name's index: only a name chosen from the list is loaded or deleted (with
      // three or four names the button's id would be a name's index), and only one still there
      case itemGoTo:
        if (chosen && id >= 0 && id < names.count()) {
          loadPos(names[static_cast<int>(id)]);
          renderNow();
          if (onRefresh) onRefresh(this);
        }
        break;
      case itemDelete:
        if (chosen && id >= 0 && id < names.count()) viewPoints->Delete(names[static_cast<int>(id)]);
        doGazChange();
        break;
      case itemSaveAs: {
        TpickStr pick;
        pick.title = "Enter name for view point";
        if (pick.execute(menu->screenx(), menu->screeny()) == 1) {
          const std::string& name = pick.value();
          if (name.empty()) errmsg("blank name not allowed");
          else viewPoints->SaveCurrentAs(name);
        }
        doGazChange();
        break;
      }
      case itemExport: {
        Tpick pick(this);
        // a file that could not be written is said so: the user would count on views not kept
        if (pick.Save(menu->screenx(), menu->screeny(), "viewpoints", fileViews) &&
            !viewPoints->exportCsv(pick.filename()))
          errmsg("The viewpoints could not be written to " + pick.filename() + ".");
        break;
      }
      case itemImport: {
        Tpick pick(this);
        if (pick.Open(menu->screenx(), menu->screeny(), "viewpoints", fileViews)) {
          // a file with another header changes nothing; rows refused as unreadable are named
          if (viewPoints->importCsv(pick.filename()) && !viewPoints->importMessage.empty())
            errmsg(viewPoints->importMessage);
          // views imported into an empty store must be reachable at once: the items that need a
          // named view follow the store
          doGazChange();
          update();
        }
        break;
      }
      default: break;
    }
    menu->setsel(nullptr);
    return;
  }
  Tlandscape* land = panoramaLandscape();
  if (sender == fovSlider.get()) {
    viewPoints->setfov(fovSlider->value());
    if (land) land->fov = viewPoints->fov();
  } else if (sender == bearSlider.get()) {
    viewPoints->setbearing(bearSlider->value());
    if (land) land->bearing = viewPoints->bearing();
  } else if (sender == tiltSlider.get()) {
    viewPoints->settilt(tiltSlider->value());
    if (land) land->tilt = viewPoints->tilt();
  } else if (sender == altSlider.get()) {
    viewPoints->setalt(altSlider->value());
  } else if (sender == coordPanel.get()) {
    viewPoints->setobx(coordPanel->x());
    viewPoints->setoby(coordPanel->y());
  } else {
    return;
  }
  requestRendering();
}

int TviewPointPanel::rowsHeight() const {
  return menu->naturalHeight() + coordPanel->NaturalHeight() + gp(2) + 4 * gp(25);
}

void TviewPointPanel::doResize() {
  // the container first, then the rows across its inner width, which a scroll bar narrows
  rows->setBounds(0, 0, width(), height());
  rows->setmax(rowsHeight());
  const int w = rows->innerWidth();
  menu->setBounds(0, 0, w, menu->naturalHeight());
  int y = menu->naturalHeight();
  coordPanel->setBounds(gp(40), y, w, coordPanel->NaturalHeight());
  y += coordPanel->height() + gp(2);
  for (TsliderLite2* s : {fovSlider.get(), bearSlider.get(), tiltSlider.get(), altSlider.get()}) {
    s->TWinControl::setBounds(gp(140), y, std::max(10, w - gp(140) - gp(8)), s->height());
    y += gp(25);
  }
}

void TviewPointPanel::paintCaptions(TCanvas& canvas) {
  canvas.setBkMode(TRANSPARENT);
  canvas.font.name = os->ffontname;
  setFontSize(canvas.font, os->fontsize());
  canvas.font.color = clBlack;
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  if (!fontman) return;
  TsliderLite2* sliders[4] = {fovSlider.get(), bearSlider.get(), tiltSlider.get(), altSlider.get()};
  for (int i = 0; i < 4; ++i) fontman->CaptionL(canvas, gp(3), sliders[i], sliderCaptions[i]);
}

// ---------------------------------------------------------------- the arc panel

TarcPanel::TarcPanel(TWinControl* owner, TarcFov* anArc)
    : TQVcontrol(owner), bm(std::make_unique<Tbm24>()), view(std::make_unique<Tview>()), arc(anArc) {
  onResize = [this](TWinControl*) { doResize(); };
}

TarcPanel::~TarcPanel() = default;

void TarcPanel::doResize() { bm->setsize(std::max(1, width()), std::max(1, height())); }

void TarcPanel::redraw() { redraw(os->isMouseButtonDown()); }

void TarcPanel::redraw(bool buttonDown) {
  // a view not yet drawn has no scale: the shift is worked out at one metre a pixel rather than
  // divided by nought
  const double mp = view->mp() > 0 ? view->mp() : 1;
  if (buttonDown) {
    dragx = static_cast<int>(std::nearbyint(-(arc->fx - view->centrex) / mp));
    dragy = static_cast<int>(std::nearbyint((arc->fy - view->centrey) / mp));
  } else {
    view->centrex = arc->fx;
    view->centrey = arc->fy;
    view->setmp(arc->fmp / 8);
    view->fbm24 = bm.get();
    view->canvas = &bm->cv();
    view->box = TRect{0, 0, bm->width(), bm->height()};
    // an exception must not leave an event handler: the program would end
    try {
      project->Draw(*view);
    } catch (const std::exception& e) {
      log(std::string("arc panel drawing failed: ") + e.what());
    }
    dragx = dragy = 0;
  }
  invalidate();
}

void TarcPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  const int w = width(), h = height();
  canvas.draw(dragx, dragy, bm->bitmap());
  if (dragx > 0) os->NullFill(canvas, TRect{0, 0, dragx, h});
  if (dragx < 0) os->NullFill(canvas, TRect{w + dragx, 0, w, h});
  if (dragy > 0) os->NullFill(canvas, TRect{0, 0, w, dragy});
  if (dragy < 0) os->NullFill(canvas, TRect{0, h + dragy, w, h});
  canvas.pen.width = 1;
  canvas.pen.color = clBlack;
  canvas.moveTo(w - 1, 0);
  canvas.lineTo(w - 1, h);
  const int x = w / 2, y = h / 2;
  canvas.pen.width = 2;
  canvas.pen.color = clRed;
  canvas.moveTo(x - 10, y);
  canvas.lineTo(x + 10, y);
  canvas.moveTo(x, y - 10);
  canvas.lineTo(x, y + 10);
  const double b = arc->fbearing * M_PI / 180, sb = std::sin(b), cb = std::cos(b);
  const int tx = static_cast<int>(std::nearbyint(x + 100 * sb)), ty = static_cast<int>(std::nearbyint(y - 100 * cb));
  canvas.pen.color = clBlue;
  canvas.moveTo(x, y);
  canvas.lineTo(tx, ty);
  for (int side : {1, -1}) {
    canvas.moveTo(tx, ty);
    canvas.lineTo(static_cast<int>(std::nearbyint(x + 88 * sb + side * 6 * cb)),
                  static_cast<int>(std::nearbyint(y - 88 * cb + side * 6 * sb)));
  }
}
