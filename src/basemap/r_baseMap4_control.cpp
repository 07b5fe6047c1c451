/*
 * Lets the user build a project's list of base-map layers in a side bar and edit the settings of
 * each one. `TbaseMapPanel` keeps one bar item per layer of its `TbaseMap4`, in the same order,
 * and `setOf` pairs the two by index, so an add, delete or swap has to be made in both. An item's
 * `TlayerControl` is made when the bar first asks for a panel. It holds a raw pointer to the
 * layer's `TbaseMapRec`, writes edits straight into it and then calls `onChanged`. The panel's
 * `doClick` receives that call, passes it on through `onChange2` and marks the base map as
 * changed.
 */
#include "basemap/r_baseMap4_control.h"

#include "basemap/r_VecDraw4.h"
#include "basemap/r_baseMap4.h"
#include "basemap/r_baseMap4_panels.h"
#include "basemap/r_baseMap4_style.h"
#include "basemap/r_tileFetch.h"
#include "basemap/r_wms2.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_popout.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "raster/r_Font.h"
#include "services/r_base_filekinds.h"
#include "storage/r_recent2.h"
#include "styles/r_edit_colour.h"
#include "terrain3d/r_TerLite.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cmath>

// When set, these two hooks run in place of the editors' own `execute`. They are static, so one
// setting serves every control, and a result of 1 means the edit was accepted.
std::function<int(TurlEdit& editor)> TlayerControl::onUrlEdit;
std::function<int(TattributeEdit& editor)> TlayerControl::onAttributeEdit;

namespace {

// Without `os` the term itself is returned, so captions still have text when no word lists are
// loaded.
std::string wdb(const std::string& term) { return os ? os->wd("basemap", term) : term; }
std::string wdg(const std::string& term) { return os ? os->wd("general", term) : term; }

// Mask codes are the family base plus a file type, so they run from 3000 to 3999; `baseKindEnd`
// (4000) is already outside.
bool isMaskType(int32_t t) { return t >= baseMask && t < baseKindEnd; }

}  // namespace

// ============================================================================ TlayerControl

TlayerControl::TlayerControl(TWinControl* owner) : TQVcontrol(owner) {
  // The child controls made here serve any layer type, and `UpdateButtons` shows the ones that
  // fit. Terrain, mask, style and menu controls are made later, when a layer needs them, so their
  // pointers must be tested before use.
  getCommonData();
  colour = dlgColour;
  setBounds(0, 0, gp(240), gp(100));
  auto click = [this](TObject* s) { doClick(s); };
  colourBut = std::make_unique<TcolourButton>(this);
  colourBut->setCaption(wdb("Land colour"));
  colourBut->onSelect = click;
  waterColourBut = std::make_unique<TcolourButton>(this);
  waterColourBut->setCaption(wdb("Sea and lake colour"));
  waterColourBut->onSelect = click;
  foreColourBut = std::make_unique<TcolourButton>(this);
  foreColourBut->setCaption(wdb("Foreshore colour"));
  foreColourBut->onSelect = click;
  serviceBox = std::make_unique<TcomboBox>(this);
  serviceBox->caption = wdb("layer");
  serviceBox->onChange = click;
  dirBut = std::make_unique<Tbutton>(this);
  dirBut->setCaption(wdg("Choose location"));
  dirBut->onClick = click;
  urlBut = std::make_unique<Tbutton>(this);
  urlBut->setCaption(wdg("Choose URL"));
  urlBut->onClick = click;
  greyBox = std::make_unique<TcheckBox>(this);
  greyBox->setCaption(wdb("Display in grayscale"));
  greyBox->onClick = click;
  greyBut = std::make_unique<TcolourButton>(this);
  greyBut->setCaption("Grey tint");
  greyBut->onSelect = click;
  // This range is an offset from 100: -50 to 75 stands for a stored intensity of 50 to 175.
  // `setBmr` changes it to a plain 0 to 100 for terrain.
  intensityBox = std::unique_ptr<TsliderLite>(makeSlider(-50, 75, 2));
  opacityBox = std::unique_ptr<TsliderLite>(makeSlider(0, 100, 1));
  visPopOut = std::make_unique<TvisPopOut>(this);
  visPopOut->onChange = click;
  visArrow = std::make_unique<TautoPopOutArrow>(this);
  // The arrow keeps a raw pointer to the pop-out, so the pop-out has to be made first and outlive
  // it.
  visArrow->popOut = visPopOut.get();
  onResize = [this](TWinControl*) { doResize(); };
  UpdateButtons();
}

TlayerControl::~TlayerControl() {
  // The handler is dropped first, so that no layout runs on a control that is partly taken down.
  // The arrow goes before the pop-out it points to.
  onResize = nullptr;
  visArrow.reset();
  visPopOut.reset();
  menu.reset();
}

// Scales a layout measure by `os`; without it the measure is used as it stands.
int TlayerControl::gp(int v) const { return os ? os->gp(v) : v; }

// The result is -1 when no layer is set. That matches no `TbaseKind`, so the type tests elsewhere
// simply fail and need no null check of their own.
int32_t TlayerControl::type() const { return bmr ? bmr->baseType() : -1; }

// Only layers of a single file or a folder of files count, and only with file class 1. Masks are
// left out, although they too are read from drawings and shapefiles.
bool TlayerControl::isVector() const {
  return bmr && (type() == baseFile || type() == baseFolder) && bmr->fileClass == 1;
}

// Returns a raw pointer that the caller must take into a `unique_ptr`. Changes of every slider
// made here arrive in `doClick`, which tells the sliders apart by sender.
TsliderLite* TlayerControl::makeSlider(double min, double max, double step) {
  auto* s = new TsliderLite(this);
  s->min = min;
  s->max = max;
  s->fstep = step;
  s->units = "%";
  s->onChange = [this](TObject* o) { doClick(o); };
  return s;
}

// Can be called again without harm, since what already exists is kept.
void TlayerControl::makeTerrainControls() {
  if (!spaceBox) {
    spaceBox = std::make_unique<TcomboBox>(this);
    spaceBox->caption = wdb("contour spacing");
    // The ids are tenths of a metre, because an id is a whole number and 2.5 metres is not: it
    // becomes 25. `doClick` divides by 10 to get metres, and `UpdateButtons` multiplies by 10 to
    // find the entry again.
    const std::pair<const char*, int> spacings[] = {{"1 metre", 10},   {"2.5 metres", 25}, {"5 metre", 50},
                                                    {"10 metre", 100}, {"25 metre", 250},  {"50 metre", 500},
                                                    {"100 metre", 1000}};
    for (const auto& [caption, id] : spacings) spaceBox->add(wdb(caption), id);
    // Index 3 is the 10 metre entry. The handler is attached after this, so the preset choice
    // cannot reach `doClick` and be written into the layer.
    spaceBox->setIndex(3);
    spaceBox->onChange = [this](TObject* s) { doClick(s); };
  }
  if (!altBox) altBox = std::unique_ptr<TsliderLite>(makeSlider(0, 100, 1));
}

void TlayerControl::makeMaskControls() {
  // `extGreyBox` stands for all three controls, which are made together.
  if (extGreyBox) return;
  auto click = [this](TObject* s) { doClick(s); };
  extGreyBox = std::make_unique<TcheckBox>(this);
  extGreyBox->setCaption(wdb("Areas outside mask in grayscale"));
  extGreyBox->onClick = click;
  extGreyBut = std::make_unique<TcolourButton>(this);
  extGreyBut->setCaption("Grey tint");
  extGreyBut->onSelect = click;
  extOpacityBox = std::unique_ptr<TsliderLite>(makeSlider(0, 100, 1));
}

// Ties the control to a layer, which stays owned by its `TbaseMapSet`; null leaves the control
// without a layer. The terrain controls must exist before `doResize` and `UpdateButtons`, as both
// use them untested for a terrain layer. Mask controls are first made in `UpdateButtons`, after
// the layout here, so they get their places at the next `doResize`, such as the one `doOpen` runs.
void TlayerControl::setBmr(TbaseMapRec* layer) {
  bmr = layer;
  if (layer && layer->baseType() == baseWater) colourBut->setCaption(wdb("River colour"));
  if (layer && layer->isTerrain()) {
    colourBut->setCaption(wdb("Contour colour"));
    intensityBox->min = 0;
    intensityBox->max = 100;
    intensityBox->fstep = 1;
    makeTerrainControls();
  }
  // The attribute table is offered for a single drawing or shapefile only, not for folders, masks
  // or other file types.
  withDatatable = layer && layer->baseType() == baseFile && (layer->ftype == fileDrawing || layer->ftype == fileShapefile);
  if (withDatatable && !menu) {
    menu = std::make_unique<Tsidemenu>(this);
    menu->add(wdb("Edit attribute table"), 1);
    menu->onClick = [this](TObject* s) { doClick(s); };
  }
  // Emptied so that `fillServices`, which leaves a filled list alone, can load the titles for this
  // layer's address.
  serviceBox->clear();
  doResize();
  visPopOut->setBmr(layer);
  UpdateButtons();
}

// Copies the layer's values into the controls and decides which of them are shown and enabled. It
// changes nothing in the layer, and with no layer set it hides the controls that depend on one.
void TlayerControl::UpdateButtons() {
  int32_t t = type();
  TbaseMapRec* r = bmr;
  TterLiteDraw* ter = r ? r->terLiteDraw.get() : nullptr;
  if (r) {
    colourBut->setcoli(r->colour);
    waterColourBut->setcoli(r->waterColour);
    foreColourBut->setcoli(r->foreshoreColour);
    greyBox->setchecked(r->grey);
    greyBut->setcoli(r->blackColour);
    greyBut->setEnabled(r->grey);
    // For a mask the first grey setting covers the inside only; the outside has `extGrey` and a
    // tint of its own.
    if (isMaskType(t)) greyBox->setCaption(wdb("Areas inside mask in grayscale"));
  }
  // The spacing is rounded after multiplying by 10, so that a value such as 2.5 finds id 25
  // exactly.
  if (r && r->isTerrain()) {
    // setBmr has made the terrain controls, and a terrain layer has its drawer from its type on
    spaceBox->setselid(static_cast<int32_t>(std::nearbyint(ter->contourSpacing * 10)));
    altBox->setPos(ter->colourIntensity);
    // With a contour opacity of 0 no contours show, so their colour and spacing are disabled until
    // it is raised again.
    bool contours = ter->contourIntensity > 0;
    colourBut->setEnabled(contours);
    spaceBox->setEnabled(contours);
  }
  if (r && isMaskType(t)) {
    makeMaskControls();
    extGreyBox->setchecked(r->extGrey);
    extGreyBut->setcoli(r->extBlackColour);
    extGreyBut->setEnabled(r->extGrey);
    extOpacityBox->setPos(r->extOpacity);
  }
  // Types that have a colour button get no grey setting, and the others get the grey setting in
  // its place.
  bool withColour = r && (t == basePlainColour || t == baseWater || t == baseTerrain);
  colourBut->setVisible(withColour);
  waterColourBut->setVisible(r && t == baseWater);
  foreColourBut->setVisible(r && t == baseWater);
  greyBox->setVisible(r && !withColour);
  greyBut->setVisible(greyBox->visible());
  if (extGreyBox) {
    extGreyBox->setVisible(isMaskType(t));
    extGreyBut->setVisible(isMaskType(t));
    extOpacityBox->setVisible(isMaskType(t));
  }
  dirBut->setVisible(t == baseTileFolder);
  if (t == baseTileFolder) dirBut->setCaption(wdb("Choose location of raster files"));
  urlBut->setVisible(t == baseWms || t == baseXyzTiles);
  serviceBox->setVisible(t == baseWms);
  if (spaceBox) spaceBox->setVisible(t == baseTerrain);
  if (altBox) altBox->setVisible(t == baseTerrain);
  intensityBox->setVisible(r != nullptr);
  opacityBox->setVisible(r != nullptr);
  if (menu) menu->setVisible(withDatatable);
  if (r) {
    // Terrain shows its intensity as stored, while other layers show the difference from 100: a
    // stored 120 puts the slider at 20. `doClick` makes the opposite conversion.
    intensityBox->setPos(r->isTerrain() ? r->intensity : r->intensity - 100);
    opacityBox->setPos(r->opacity);
  }
  visArrow->setVisible(r != nullptr);
  invalidate();
}

// Gives the height the layer's settings need, as screen units. The values of `h` are unscaled and
// have to follow the rows that `doResize` lays out. For water these are a margin of 8, three
// colour rows and two sliders at 24 each, which makes 128; the rest of the 155 leaves room for the
// visibility line at the bottom.
int32_t TlayerControl::naturalHeight() const {
  int32_t t = type();
  int h = 100;
  if (!bmr) return gp(h);
  if (t == basePlainColour || (t >= baseOpenMap && t <= baseAerial)) h = 116;
  else if (t == baseWater) h = 155;
  else if (t == baseWms) h = 186;
  else if (t == baseXyzTiles) h = 150;
  else if (t == baseTerrain) h = 160;
  else if (isMaskType(t)) h = 134;
  else if (t == baseTileFolder || t == baseFile || t == baseFolder) h = 130;
  int extra = 0;
  // Style panels and the menu report heights that are already scaled, so they are added after
  // `gp`. The panels count only once `makeStylePanels` has made them, so the result can grow after
  // the first layout.
  if (isVector()) {
    for (const auto* p : {&polyPanel, &linePanel, &pointPanel, &textPanel})
      if (*p) extra += (*p)->NaturalHeight();
    if (menu) extra += menu->naturalHeight();
  }
  return gp(h) + extra;
}

void TlayerControl::doChanged() {
  if (onChanged) onChanged(this);
}

// Takes the events of all child controls except the style panels, which call `doChanged` directly.
// It writes the new value into the layer first and reports it afterwards, so whoever listens reads
// the new state. An unknown sender changes nothing and reports nothing.
void TlayerControl::doClick(TObject* sender) {
  if (!bmr) return;
  TbaseMapRec& r = *bmr;
  TterLiteDraw* ter = r.terLiteDraw.get();
  // An optional control that has not been made gives false here, so a null pointer is never
  // matched with a null sender.
  auto is = [sender](const auto& p) { return p && sender == static_cast<TObject*>(p.get()); };
  if (menu && sender == static_cast<TObject*>(menu.get())) {
    if (menu->id() == 1) editAttributes();
    menu->clearSel();
    menu->highlight(0);
    return;
  }
  if (is(colourBut) || is(waterColourBut) || is(foreColourBut)) {
    if (is(colourBut)) {
      r.colour = colourBut->colourI();
      // The terrain drawer keeps its own contour colour, which has to follow the layer's.
      if (r.isTerrain()) ter->contourColour = r.colour;
    } else if (is(waterColourBut)) {
      r.waterColour = waterColourBut->colourI();
    } else {
      r.foreshoreColour = foreColourBut->colourI();
    }
    UpdateButtons();
    doChanged();
    return;
  }
  if (is(dirBut)) {
    Tpick pick(this);
    // Cancelling the choice leaves the layer untouched. A tile folder is searched for by the
    // layer's own file type.
    if (!pick.chooseDir(dirBut.get(), r.baseType() == baseTileFolder ? r.ftype : 211, "raster")) return;
    if (r.baseType() == baseTileFolder) r.fname = pick.path();
    r.changed = true;
    invalidate();
    doChanged();
    return;
  }
  if (is(urlBut)) {
    editUrl();
    return;
  }
  if (is(serviceBox)) {
    r.fservice = serviceBox->gettext();
  } else if (is(greyBox)) {
    r.grey = greyBox->checked();
    greyBut->setEnabled(r.grey);
  } else if (is(greyBut)) {
    r.blackColour = greyBut->colourI();
  } else if (is(extGreyBox)) {
    r.extGrey = extGreyBox->checked();
    extGreyBut->setEnabled(r.extGrey);
  } else if (is(extGreyBut)) {
    r.extBlackColour = extGreyBut->colourI();
  } else if (is(altBox)) {
    ter->colourIntensity = altBox->getPosi();
  } else if (is(intensityBox)) {
    // the slider's steps of 2 from -50 would pass its right end; the layer keeps to the range
    int32_t v = std::clamp(intensityBox->getPosi(), static_cast<int32_t>(intensityBox->min),
                           static_cast<int32_t>(intensityBox->max));
    // For example, a slider value of -20 is stored as 80 for an ordinary layer but as it stands
    // for terrain. At the right end a slider value of 76 is cut to 75 and stored as 175.
    r.intensity = r.isTerrain() ? v : v + 100;
  } else if (is(opacityBox)) {
    r.opacity = opacityBox->getPosi();
    // On a terrain layer the opacity slider governs the contours. `UpdateButtons` then has to run,
    // since reaching or leaving 0 switches the contour colour and spacing off or on.
    if (r.isTerrain()) ter->contourIntensity = r.opacity;
    r.changed = true;
    UpdateButtons();
    doChanged();
    return;
  } else if (is(extOpacityBox)) {
    r.extOpacity = extOpacityBox->getPosi();
  } else if (is(visPopOut)) {
    // The repaint renews the line made by `visibilityText`, which reads the layer's scale limits
    // at each paint.
    invalidate();
  } else if (is(spaceBox)) {
    // The id is in tenths of a metre, so 25 gives 2.5. The divisor must stay a floating-point
    // number, or the half metre would be lost.
    ter->contourSpacing = spaceBox->itemId() / 10.0;
  } else {
    return;
  }
  r.changed = true;
  doChanged();
}

// Needs a layer to be set, which `doClick` has checked. Cancelling, or accepting the address the
// layer already has, ends the edit without a change.
void TlayerControl::editUrl() {
  TbaseMapRec& r = *bmr;
  int32_t t = r.baseType();
  if (t != baseWms && t != baseXyzTiles) return;
  TurlEdit e(t);
  e.setUrl(r.fname);
  int result = onUrlEdit ? onUrlEdit(e) : e.execute(urlBut.get());
  if (result != 1) return;
  std::string address = e.edit->gettext();
  if (address == r.fname) return;
  // the pointer shows the wait until the new source is taken, whichever kind it is
  setCursor(crHourGlass);
  if (t == baseWms) {
    // The service is asked for its layers before the address is taken. If none come, the method
    // returns with the layer's old address still in place.
    Twms2 wms;
    wms.setUrl(address);
    if (wms.layers().empty()) {
      setCursor(crDefault);
      serviceBox->clear();
      serviceBox->setEnabled(false);
      if (!wms.capabilitiesWarning().empty()) yo(wms.capabilitiesWarning());
      return;
    }
    r.fname = address;
    serviceBox->clear();
    // The item's id is its place in the service's list, while the layer stores the title. A new
    // address always starts with the service's first layer.
    for (size_t i = 0; i < wms.layers().size(); ++i) serviceBox->add(wms.layers()[i].second->title, static_cast<int32_t>(i));
    r.fservice = wms.layers().front().second->title;
    serviceBox->setIndex(0);
    serviceBox->setEnabled(true);
  } else {
    r.ftitle = e.nameEdit->gettext();
    r.fname = address;
    r.fservice.clear();
  }
  setCursor(crDefault);
  r.changed = true;
  invalidate();
  doChanged();
}

// The editor works on the objects the layer's drawer holds, so nothing can be edited until
// `vecDraw` and its array exist.
void TlayerControl::editAttributes() {
  TbaseMapRec& r = *bmr;
  if (!r.vecDraw) return;
  TgobArray* g = r.vecDraw->g();
  if (!g) return;
  TattributeEdit e;
  e.filename = r.fname;
  e.setG(g);
  int result = onAttributeEdit ? onAttributeEdit(e) : e.execute(menu.get());
  // `updateOriginal` is called only for an accepted edit, and before `doChanged`, so that
  // listeners find the edited attributes.
  if (result == 1) {
    e.updateOriginal();
    r.changed = true;
    doChanged();
  }
}

// Loads the service's layer titles once for an address. `doResize` calls this at every layout of a
// Web Map Service layer, so the early return is what keeps a resize from sending a request each
// time. The address is noted before the request, which makes a failed one count as asked.
void TlayerControl::fillServices(bool fromResize) {
  TbaseMapRec& r = *bmr;
  // an address whose capabilities did not come is not asked again at every resize
  if (serviceBox->count() > 0 || r.fname.empty() || servicesAskedFor_ == r.fname) {
    serviceBox->setEnabled(serviceBox->count() > 0);
    return;
  }
  servicesAskedFor_ = r.fname;
  setCursor(crHourGlass);
  Twms2 wms;
  wms.setUrl(r.fname);
  setCursor(crDefault);
  if (wms.layers().empty() && !wms.capabilitiesWarning().empty()) tellServiceNotice(wms.capabilitiesWarning());
  for (size_t i = 0; i < wms.layers().size(); ++i) serviceBox->add(wms.layers()[i].second->title, static_cast<int32_t>(i));
  serviceBox->setEnabled(serviceBox->count() > 0);
  if (serviceBox->count() > 0) {
    // A stored title is looked up by its text, so it is still found when the service lists its
    // layers in another order. If it is gone, the first layer is chosen.
    int found = serviceBox->items().indexOf(r.fservice);
    serviceBox->setIndex(found >= 0 ? found : 0);
    // the layer takes the layer the list shows: a title the service lacks would draw nothing
    // while the list named its first layer
    r.fservice = serviceBox->gettext();
  }
  r.changed = true;
  invalidate();
  // Reports the change to the owner when the call came from a layout, where no edit handler would
  // do it.
  if (fromResize) doChanged();
}

// Makes one style panel for each kind of object the layer's drawer holds. Until the drawer exists
// this returns without setting `stylesMade_`, so each later `doResize` tries again; once made, the
// panels are kept.
void TlayerControl::makeStylePanels() {
  if (stylesMade_ || !isVector() || !bmr->vecDraw) return;
  stylesMade_ = true;
  TbaseMapRec& r = *bmr;
  const auto& kinds = r.vecDraw->obTypes;
  // Labels are offered for a single file, not for a folder of files, and text objects never get
  // them.
  bool labels = r.baseType() == baseFile;
  auto make = [&](std::unique_ptr<TstylePanel>& panel, int kind, bool withLabels) {
    if (!kinds.test(static_cast<size_t>(kind))) return;
    panel = std::make_unique<TstylePanel>(this);
    panel->fbmr = bmr;
    panel->withStyle = kind == obLine || kind == obPolygon;
    panel->withLabels = withLabels;
    panel->setType(kind);
    panel->onChange = [this](TObject*) { doChanged(); };
  };
  make(polyPanel, obPolygon, labels);
  make(linePanel, obLine, labels);
  make(pointPanel, obPoint, labels);
  make(textPanel, obText, false);
}

// Lays the controls out from the top, with `y` as the running position; the menu and visibility
// arrow are placed from the bottom. The extra steps in `y` keep room for text that `paint` draws,
// so a change here usually needs one in `paint` and `naturalHeight` too.
void TlayerControl::doResize() {
  if (!bmr) return;
  int32_t t = type();
  int w = width();
  int m = gp(8);
  // Sliders and lists start here, leaving the space to their left for the captions that `paint`
  // draws.
  int sx = gp(140);
  int sw = std::max(gp(40), w - sx - m);
  int y = m;
  bool files = t == baseFile || t == baseFolder || isMaskType(t);
  // Leaves a line at the top for the file name.
  if (files) y += gp(16);
  // Moves on by a fixed 24 units whatever the height of the control, so a taller control would run
  // into the next row.
  auto row = [&](TWinControl* c, int x, int width, int height) {
    c->setBounds(x, y, width, height);
    y += gp(24);
  };
  // The type is tested along with the visibility because `setBmr` lays out before `UpdateButtons`
  // has shown the button for the first time.
  if (colourBut->visible() || t == basePlainColour || t == baseWater || t == baseTerrain)
    row(colourBut.get(), m, gp(140), gp(20));
  if (t == baseWater) {
    row(waterColourBut.get(), m, gp(140), gp(20));
    row(foreColourBut.get(), m, gp(140), gp(20));
  }
  if (t == baseTileFolder) {
    row(dirBut.get(), m, gp(200), gp(20));
    // Room for the folder's path, which is painted under the button.
    y += gp(14);
  }
  if (t == baseWms || t == baseXyzTiles) {
    urlBut->setBounds(m, y, gp(100), gp(20));
    // The 24 is the button's row and the 26 holds two lines of the address, which `paint` sets 13
    // apart.
    y += gp(24) + gp(26);
  }
  if (t == baseWms) {
    row(serviceBox.get(), sx, sw, gp(20));
    fillServices(true);
  }
  if (t == baseTerrain) {
    row(spaceBox.get(), sx, sw, gp(20));
    row(altBox.get(), sx, sw, gp(18));
  }
  if (t != basePlainColour && t != baseWater && t != baseTerrain) {
    greyBox->setBounds(m, y, gp(200), gp(18));
    greyBut->setBounds(w - m - gp(80), y, gp(80), gp(20));
    y += gp(24);
  }
  row(intensityBox.get(), sx, sw, gp(18));
  row(opacityBox.get(), sx, sw, gp(18));
  // The pointer test matters in the first layout from `setBmr`, which runs before the mask
  // controls exist.
  if (isMaskType(t) && extGreyBox) {
    extGreyBox->setBounds(m, y, gp(200), gp(18));
    extGreyBut->setBounds(w - m - gp(80), y, gp(80), gp(20));
    y += gp(24);
    row(extOpacityBox.get(), sx, sw, gp(18));
  }
  // Made at this point so that new panels are placed in the same pass, below the sliders.
  makeStylePanels();
  for (const auto* p : {&polyPanel, &linePanel, &pointPanel, &textPanel})
    if (*p) {
      (*p)->setBounds(0, y, w, (*p)->NaturalHeight());
      y += (*p)->NaturalHeight();
    }
  int bottom = height();
  if (menu) {
    int mh = menu->naturalHeight();
    menu->setBounds(0, bottom - mh, w, mh);
    bottom -= mh;
  }
  visArrow->setBounds(w - gp(16) - gp(4), bottom - gp(16) - gp(2), gp(16), gp(16));
  laidOut_ = true;
}

// Limits of 0 and 10000000, the values a new layer starts with, count as no limit at that end.
// With 0 and 50000 the text is "visible below 1:50000"; with 25000 and 10000000 it is "visible at
// or above 1:25000".
std::string TlayerControl::visibilityText() const {
  if (!bmr) return "";
  const uint32_t in = bmr->dropIn, out = bmr->dropOut;
  if (in == 0 && out == 10000000) return wdb("visible at all scales");
  if (in == 0) return wdb("visible below 1:") + std::to_string(out);
  if (out == 10000000) return wdb("visible at or above 1:") + std::to_string(in);
  return wdb("visible between 1:") + std::to_string(in) + wdb(" and 1:") + std::to_string(out);
}

void TlayerControl::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = dlgColour;
  canvas.fillRect(clientRect());
  canvas.font.color = dlgFontColour;
  canvas.setBkMode(TRANSPARENT);
  if (!bmr) return;
  int32_t t = type();
  int m = gp(8);
  if (t == baseFile || t == baseFolder || isMaskType(t)) {
    canvas.font.color = clBlue;
    canvas.textOut(m, gp(4), Tos::shortenedFilename(canvas, width() - gp(16), bmr->fname));
    canvas.font.color = dlgFontColour;
  }
  if (intensityBox->visible())
    fontman->CaptionL(canvas, intensityBox.get(), wdb(bmr->isTerrain() ? "slope shade" : "intensity"));
  if (opacityBox->visible()) {
    const char* cap = bmr->isTerrain() ? "contour opacity" : isMaskType(t) ? "opacity inside" : "opacity";
    fontman->CaptionL(canvas, opacityBox.get(), wdb(cap));
  }
  if (extOpacityBox && extOpacityBox->visible()) fontman->CaptionL(canvas, extOpacityBox.get(), wdb("opacity outside"));
  if (serviceBox->visible()) fontman->CaptionL(canvas, serviceBox.get(), wdb("layer"));
  if (spaceBox && spaceBox->visible()) fontman->CaptionL(canvas, spaceBox.get(), wdb("contour spacing"));
  if (altBox && altBox->visible()) fontman->CaptionL(canvas, altBox.get(), wdb("altitude colours"));
  // The visibility line takes the bar item's font colour, which the panel's `setscale` changes
  // with the layer's visibility at the current scale.
  canvas.font.color = ssi ? ssi->fontcolour : dlgFontColour;
  std::string vis = visibilityText();
  canvas.textOut(visArrow->left() - canvas.textWidth(vis) - gp(4), visArrow->top() + (gp(16) - canvas.textHeight(vis)) / 2, vis);
  canvas.font.color = clBlue;
  if (t == baseTileFolder && dirBut->visible()) {
    canvas.textOut(dirBut->left(), dirBut->top() + dirBut->height() + gp(2),
                   Tos::shortenedFilename(canvas, width() - gp(16), bmr->fname));
  }
  if ((t == baseWms || t == baseXyzTiles) && urlBut->visible()) {
    // the address wrapped into lines that fit the control
    int maxw = width() - 4 * urlBut->left();
    int y = urlBut->top() + urlBut->height() + gp(2);
    std::string rest = bmr->fname;
    while (!rest.empty() && y < height()) {
      // The piece is shortened one character at a time until it fits. It keeps at least one
      // character, so `rest` shrinks in every round and the loop ends even in a very narrow
      // control.
      size_t n = rest.size();
      while (n > 1 && canvas.textWidth(rest.substr(0, n)) > maxw) --n;
      canvas.textOut(urlBut->left(), y, rest.substr(0, n));
      rest.erase(0, n);
      y += gp(13);
    }
  }
}

// ============================================================================ TbaseMapPanel

namespace {
// the single-file types of the "File" submenu, and those a folder layer can hold. GeoPackage
// files (211) come after the shapefiles: each base-map layer takes one of the file's layers.
constexpr int singleFileTypes[] = {4, 5, 3, 14, 1, 6, 211, 146, 125};
constexpr int folderTypes[] = {4, 5, 3, 14, 1, 6};
// Type 211 is absent from the recent files: `addLayer` asks for a GeoPackage's table only after a
// file dialog, and a recent entry carries nothing but the file name.
constexpr int recentFileTypes[] = {1, 3, 4, 5, 6, 14, 125, 146};

// the colour of a plain-colour layer in its item's caption
class TswatchBox : public TQVcontrol {
public:
  using TQVcontrol::TQVcontrol;
  const char* className() const override { return "TswatchBox"; }
  void paint(TCanvas& canvas) override {
    // The owner sets `colour`; `doPostPaint` keeps it equal to the layer's.
    canvas.brush.color = colour;
    canvas.brush.style = TBrushStyle::bsSolid;
    canvas.fillRect(clientRect());
  }
};
}  // namespace

TbaseMapPanel::TbaseMapPanel(TWinControl* owner, TsideItem* sideItem) : TsubSideBar(owner, sideItem) {
  // `os` must exist before a panel is made, as it is read here without the fallback that
  // `TlayerControl` has.
  setMax(os->gp(300));
  onlyOneOpen = true;
  Tsidemenuitem* add = menu->add(wdb("Add layer"), menuAddLayer);
  add->onPopulate = [this](TObject* s) { doPopulate(s); };
  menu->add(wdb("Clear all layers"), menuClearLayers);
  menu->onClick = [this](TObject* s) { doClick(s); };
  TsubSideBar::onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  TsubSideBar::onOpen = [this](TObject* s) { doOpen(s); };
  onReorder = [this](TObject* s) { doReorder(s); };
  // Hiding shares the handler for moving and removing; `doReorder` reads from the item's `hit`
  // which of them was meant.
  onHide = [this](TObject* s) { doReorder(s); };
  enableClear();
}

TbaseMapPanel::~TbaseMapPanel() {
  // The base map is not owned here and may live on, so its handler, which holds this panel's
  // pointer, must be taken off.
  if (fbase) fbase->onChange = nullptr;
  clearItems();
}

// `parts_` is keyed by item pointer and has to be emptied together with the items. Otherwise a new
// item at a reused address would find the control of an old one.
void TbaseMapPanel::clearItems() {
  clear();
  parts_.clear();
}

TColor TbaseMapPanel::visibleColour() { return Tos::FadeColour(15386796, clBlack, 5); }

// Finds the layer by the item's place in the bar. The result is null without a base map, for a
// null item, or when the place lies outside the layer list.
TbaseMapSet* TbaseMapPanel::setOf(TsubSideItem* item) const {
  if (!fbase || !item) return nullptr;
  int i = find(item);
  return i >= 0 && i < fbase->count() ? fbase->getItem(i) : nullptr;
}

// Null for an index out of range and for an item whose panel has not been asked for yet.
TlayerControl* TbaseMapPanel::control(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  auto it = parts_.find(getItem(index));
  return it == parts_.end() ? nullptr : it->second.control.get();
}

void TbaseMapPanel::enableClear() { menu->enable(menuClearLayers, fbase && fbase->count() > 0); }

// Takes the base map to show, or null for none, and rebuilds the items from it. The pointer is
// kept but not owned, so the base map must outlive its use here.
void TbaseMapPanel::setBase(TbaseMap4* base) {
  setproc("TbaseMapPanel.setBase");
  seterr("a");
  fbase = base;
  clearItems();
  if (base) {
    seterr("b");
    // From here on the base map's own notifications also refit the bar.
    base->onChange = [this](TObject* s) { doChange(s); };
    for (int i = 0; i < base->count(); ++i) {
      TbaseMapSet* set = base->getItem(i);
      // an item's id is a whole number, too small for the layer itself: the layer's uid
      // stands in, and the layer is found by the item's place in the list (setOf)
      int at = add(set->name, set->uid);
      TsubSideItem* it = getItem(at);
      it->active = set->bmr->visible;
      it->colour = visibleColour();
      it->fontcolour = clBlack;
      it->onPostPaint = [this](TObject* s) { doPostPaint(s); };
    }
    seterr("c");
    doChange(this);
  }
  RefreshSize();
  enableClear();
  setproc("");
}

// The height is set before the owner is told, so that `onChangeHeight` reads the new one.
void TbaseMapPanel::doChange(TObject*) {
  setBounds(left(), top(), width(), naturalHeight());
  if (onChangeHeight) onChangeHeight(this);
  if (onChange) onChange(this);
}

// Recolours the items by whether their layers show at this scale; the layers are not changed. The
// scale is kept even without a base map, and `doReorder` uses it again after a layer is hidden or
// shown.
void TbaseMapPanel::setscale(double scale) {
  fscale = scale;
  if (!fbase) return;
  for (int i = 0; i < count() && i < fbase->count(); ++i) {
    TsubSideItem* it = getItem(i);
    bool visible = fbase->getItem(i)->bmr->isVisible(scale);
    it->colour = visible ? visibleColour() : hiddenColour;
    it->fontcolour = visible ? TColor(clBlack) : hiddenFontColour;
    it->invalidate();
  }
}

// Fills the "Add layer" submenu afresh each time, so that the recent files and the sources
// available are current. Each entry's code is what `addLayer` later receives.
void TbaseMapPanel::doPopulate(TObject* sender) {
  auto* smi = dynamic_cast<Tsidemenuitem*>(sender);
  if (!smi) return;
  TmenuItem3& m = *smi->menu;
  m.clear();
  TcommonData& cd = getCommonData();
  for (int code = 0; code <= 98; ++code) {
    if (code == baseTileFolder || code == baseForestInventory || code == baseForestTracks || code == baseOsmNoLabels)
      continue;
    // The number range has gaps, and a code without a name gets no entry. A named type whose
    // source is not valid is listed but disabled.
    std::string name = BaseTypeName(code);
    if (name.empty()) continue;
    m.add(name, code)->enabled = cd.valid(code);
  }
  TmenuItem3* file = m.add(BaseTypeName(baseFile), baseFile);
  for (int t : singleFileTypes) file->add(BaseTypeName(baseFile + t), baseFile + t);
  // Marks the last entry before the next group, so it must be set before that group is added.
  file->getMi(file->count() - 1)->endOfGroup = true;
  file->add("\"dra\" file of polygons as mask", baseMask + int{fileDrawing});
  file->add("\"shp\" file of polygons as mask", baseMask + int{fileShapefile});
  TStringList recent;
  bSet kinds;
  for (int t : recentFileTypes) kinds.set(static_cast<size_t>(t));
  if (recent2 && recent2->getRecent(kinds, recent)) {
    file->getMi(file->count() - 1)->endOfGroup = true;
    // All recent files share one code, so the path travels in the caption and `addLayer` has to be
    // given both.
    for (int i = 0; i < recent.count(); ++i) file->add(recent[i], menuRecentFile);
  }
  TmenuItem3* dir = m.add(BaseTypeName(baseFolder), baseFolder);
  for (int t : folderTypes) dir->add(BaseTypeName(baseFolder + t), baseFolder + t);
  bSet folders;
  folders.set(fileFolder);
  if (recent2 && recent2->getRecent(folders, recent)) {
    dir->getMi(dir->count() - 1)->endOfGroup = true;
    for (int i = 0; i < recent.count(); ++i) dir->add(recent[i], menuRecentFolder);
  }
}

// Adds a layer for a menu code and opens its settings. All questions to the user and checks of the
// file come before `addAtTop`, so each return of false leaves the list as it was. The remainder of
// a family code by 1000 is the file type: 1004 is a single file of type 4, 2004 a folder of them.
bool TbaseMapPanel::addLayer(int code, const std::string& caption) {
  if (!fbase) return false;
  std::string source, table;
  int fileType = 0;
  if (code == menuRecentFolder) {
    // A recent folder's caption holds the path and then an extension in brackets. From "maps/tiles
    // [png]" come the source "maps/tiles" and the made-up name "x.png", from which the file type
    // is read.
    size_t open = caption.find('[');
    size_t close = caption.find(']', open);
    source = caption.substr(0, open);
    while (!source.empty() && source.back() == ' ') source.pop_back();
    fileType = Tos::getFileType("x." + caption.substr(open + 1, close - open - 1));
  } else if (code == menuRecentFile) {
    source = caption;
    fileType = Tos::getFileType(caption);
  } else if (code <= baseFile) {
    // accepted as it stands
  } else if (code > baseFolder && code < baseMask) {
    Tpick pick(this);
    if (!pick.chooseDir(menu->screenx(), menu->screeny(), Tos::getEXT(code % 1000), code % 1000)) return false;
    source = pick.path();
  } else {
    Tpick pick(this);
    if (!pick.Open(menu->screenx(), menu->screeny(), code % 1000)) return false;
    source = pick.filename();
    // a GeoPackage holds several layers: the user says which one the layer takes
    if (code < baseFolder && code % 1000 == fileGeoPackage) {
      table = pick.table().empty() ? chooseLayerTable(source, menu->screenx(), menu->screeny()) : pick.table();
      // Without a chosen table there is nothing to draw, so the layer is not added.
      if (table.empty()) return false;
    }
    if (code > baseMask && code < baseKindEnd) {
      // a mask needs polygons: a drawing file holding any, or a shapefile of polygons
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      bSet kinds;
      int t = code % 1000;
      if (t != fileDrawing && t != fileShapefile) return false;
      // The header is enough to tell which kinds of object the file holds. A drawing may hold
      // others beside polygons, but a shapefile must hold exactly one kind.
      if (!r_VecDraw4::vectorFileHeader(source, x1, y1, x2, y2, kinds) || !kinds.test(obPolygon)) return false;
      if (t == fileShapefile && kinds.count() != 1) return false;
    }
  }
  std::string name;
  int full = code;
  if ((code > baseFile && code < baseFolder) || code == menuRecentFile) {
    // The menu code for recent entries names no layer type, so the real one is built from the
    // family and the file's type: type 5 gives 1005 here, and 2005 for a folder.
    if (code == menuRecentFile) full = baseFile + fileType;
    name = Tos::ExtractFilePrefix(source);
    // The table keeps layers from one file apart: table "paths" of "parks" is named "parks
    // (paths)".
    if (!table.empty()) name += " (" + table + ")";
  } else if (code == menuRecentFolder) {
    full = baseFolder + fileType;
    name = BaseTypeName(full);
  } else {
    name = BaseTypeName(code);
  }
  int at = fbase->addAtTop(name);
  TbaseMapSet* set = fbase->getItem(at);
  // The type is set before the source name, and `ftable` before `setName` too, so both are in
  // place when the source is taken.
  set->setFormat(full);
  if (full == baseAerial) {
    // No file is chosen for aerial photography; its source comes from the register.
    set->bmr->setName(getCommonData().dataFile(baseAerial));
  } else {
    set->bmr->ftable = table;
    set->bmr->setName(source);
  }
  // The item must be in the bar before the click. A panel asked for by the click finds its layer
  // through the item's index, and item 0 now stands for the new layer.
  addItemAtTop(*set);
  enableClear();
  getItem(0)->click();
  if (onNeedRedraw) onNeedRedraw(this);
  doChange(this);
  doOpen(getItem(0));
  return true;
}

// Gives the item the same set-up as `setBase` does; a change to one belongs in the other.
void TbaseMapPanel::addItemAtTop(TbaseMapSet& set) {
  addAtTop(set.name, set.uid);
  TsubSideItem* it = getItem(0);
  it->active = set.bmr->visible;
  it->colour = visibleColour();
  it->fontcolour = clBlack;
  it->onPostPaint = [this](TObject* s) { doPostPaint(s); };
}

// Serves two senders: a layer's control reporting an edit, and the bar's menu. The control is
// recognised by its type and returns early, so the menu's state is not read for it.
void TbaseMapPanel::doClick(TObject* sender) {
  if (dynamic_cast<TlayerControl*>(sender)) {
    if (onChange2) onChange2(this);
    if (fbase) fbase->setChanged(true);
    return;
  }
  // an entry of the "Add layer" menu carries its code; the buttons themselves carry theirs.
  // "File" and "Directory of files" carry their family's code but only open their submenus.
  if (TmenuItem3* chosen = menu->selectedMenuItem()) {
    if (chosen->count() == 0) addLayer(static_cast<int>(menu->id()), chosen->caption);
  } else if (menu->id() == menuClearLayers) {
    // The controls go before the layers, because each holds a raw pointer to its layer's record.
    clearItems();
    if (fbase) fbase->clear();
    enableClear();
    if (onNeedRedraw) onNeedRedraw(this);
    doChange(this);
  }
  menu->clearSel();
  menu->highlight(0);
}

// Carries out what the user chose on an item, in the layer list as well as in the bar. It needs a
// base map and a sender that is a `TsubSideItem`, neither of which is tested.
void TbaseMapPanel::doReorder(TObject* sender) {
  auto* item = static_cast<TsubSideItem*>(sender);
  setproc("TbaseMapPanel.doReorder");
  seterr("d");
  if (onNeedRedraw) onNeedRedraw(this);
  // The index is taken once, before anything is removed, since it is used for both lists.
  int i = find(item);
  seterr("e");
  switch (item->hit) {
    case subHitRemove:
      log("delete 1");
      fbase->Delete(i);
      log("delete 2");
      deleteItem(i);
      // The pointer serves only as a key here; the entry must not stay behind for a later item at
      // the same address.
      parts_.erase(item);
      log("delete 3");
      setBounds(left(), top(), width(), naturalHeight());
      if (onChangeHeight) onChangeHeight(this);
      fbase->setChanged(true);
      log("delete 4");
      setproc("");
      return;
    case subHitDown:
      // Both lists are swapped at the same two places, or the items would show the settings of
      // each other's layers.
      fbase->exchange(i, i + 1);
      exchange(i, i + 1);
      break;
    case subHitUp:
      fbase->exchange(i, i - 1);
      exchange(i, i - 1);
      break;
    case subHitHide:
      // The item's `active` is copied into the layer, so it must already hold the new state.
      // `setscale` then renews the item's colours.
      fbase->getItem(i)->bmr->visible = item->active;
      setscale(fscale);
      break;
    default:
      setproc("");
      return;
  }
  seterr("f");
  fbase->setChanged(true);
  setproc("");
}

void TbaseMapPanel::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  TbaseMapSet* set = setOf(item);
  if (!set) return;
  // Creates an empty entry on the first call. Later calls find the control and return, so an item
  // keeps one control.
  auto& control = parts_[item].control;
  if (control) return;
  control = std::make_unique<TlayerControl>(item);
  TlayerControl* c = control.get();
  c->ssi = item;
  c->setBounds(0, 0, item->width(), c->naturalHeight());
  // `setBmr` comes before `onChanged` is attached. Its layout can load a service's titles and
  // report a change, which would otherwise mark the base map as changed just because a panel was
  // made.
  c->setBmr(set->bmr.get());
  c->onChanged = [this](TObject* s) { doClick(s); };
  // The height is set a second time because before `setBmr` the control had no layer type to
  // measure.
  c->setBounds(0, 0, item->width(), c->naturalHeight());
  item->setPanel(c);
  // a new layer's item is opened before the bar lays it out at its width: the control follows
  // the item's width at every layout of the item, or it keeps the width of an item not yet
  // laid out, with its captions cut and the rest of the item unpainted
  item->onVisible = [c](TObject* s) {
    auto* it = static_cast<TsubSideItem*>(s);
    if (c->width() != it->width()) c->setBounds(c->left(), c->top(), it->width(), c->height());
  };
  doOpen(item);
}

void TbaseMapPanel::doOpen(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  if (!item) return;
  try {
    if (auto* c = dynamic_cast<TlayerControl*>(item->panel())) {
      c->setBounds(c->left(), c->top(), c->width(), c->naturalHeight());
      // Called outright, so that the layout also runs when the bounds stayed the same, for example
      // to place controls made since the last one.
      c->doResize();
    }
  } catch (...) {
    // a failed layout leaves the control as it was
  }
}

// Runs after an item is painted and keeps a colour swatch in the caption of plain-colour layers. A
// swatch left over from another layer type is hidden, not destroyed.
void TbaseMapPanel::doPostPaint(TObject* sender) {
  auto* item = dynamic_cast<TsubSideItem*>(sender);
  TbaseMapSet* set = setOf(item);
  try {
    if (!item) return;
    auto& swatch = parts_[item].swatch;
    if (!set || set->bmr->baseType() != basePlainColour) {
      if (swatch) swatch->hide();
      return;
    }
    if (!swatch) swatch = std::make_unique<TswatchBox>(item);
    int x = item->captionX;
    TRect box{x + os->gp(8), os->gp(3), x + os->gp(28), item->capHt - os->gp(2)};
    // Colour and bounds are applied only where they differ, so painting an unchanged item does not
    // itself ask for the swatch to be repainted or moved.
    if (swatch->colour != set->bmr->colour) {
      swatch->colour = set->bmr->colour;
      swatch->invalidate();
    }
    if (swatch->boundsRect() != box) swatch->setBounds(box.left, box.top, box.width(), box.height());
    swatch->show();
  } catch (const std::exception& e) {
    log(std::string("TbasemapPanel doPostPaint ") + e.what() + " " + (set ? "yes" : "no"));
  }
}
