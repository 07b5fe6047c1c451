/*
 * Puts the analysis settings on side panels, with the shared layout and captions in
 * TanalysisPanel. Data goes two ways: reenter copies the engine's fields into the controls, and
 * doClick copies the controls back and asks for a redraw. That request comes in three forms:
 * update has the map redraw now, live takes the map's updateLive path, and markChanged only flags
 * the engine until the pointer enters the map. Where updateButtons reads the check boxes, it has
 * to run after they are set. The catchment, view shed, transect and general panels also write
 * results to files.
 */
#include "analysis/s3_analysis_panels.h"

#include "analysis/r_Sun.h"
#include "analysis/r_analysis.h"
#include "analysis/r_analysisPage.h"
#include "analysis/s3_analysis.h"
#include "controls/r_edit_button.h"
#include "controls/r_edit_check.h"
#include "controls/r_edit_date.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_filebutton.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidebar.h"
#include "services/r_File.h"
#include "coords/r_ll.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_view.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_canvas.h"
#include "raster/r_BitBase.h"
#include "raster/r_BitBase_georef.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "raster/r_wic.h"
#include "services/r_date.h"
#include "terrain3d/r_orthoView2.h"
#include "topology/r_Geom_region.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {


// an edit's number with either '.' or ',' as the decimal point; false for anything else
bool editNumber(const Tedit& e, double& v) {
  // The text is copied before the comma is replaced, so "12,5" reads as 12.5 while the edit itself
  // stays as typed. Callers that get false leave the engine's matching value alone.
  std::string t = e.gettext();
  std::replace(t.begin(), t.end(), ',', '.');
  return !t.empty() && Tos::StrToDoubleUK(t, v) && std::isfinite(v);
}

// a file name from the save (or open) chooser, opened at the side menu's click, for the file
// types in the recent group, which remembers the choice; empty when cancelled
std::string pickAtMenu(TWinControl* owner, const Tsidemenu& menu, bool save, std::initializer_list<int> types,
                       const std::string& group) {
  Tpick pick(owner);
  TfileTypes wanted;
  for (int t : types) wanted.set(static_cast<size_t>(t));
  bool ok = save ? pick.Save(menu.screenx(), menu.screeny(), group, wanted)
                 : pick.Open(menu.screenx(), menu.screeny(), group, wanted);
  return ok ? pick.filename() : std::string();
}


}  // namespace

TColor analysisPanelColour() { return Tos::FadeColour(RGB(60, 80, 40), clWhite, 85); }

// The height is set before onResize is connected, so this first setBounds does not run doResize
// while the derived class has yet to create its controls.
TanalysisPanel::TanalysisPanel(TWinControl* owner, TanalysisMap2* map, int designHeight)
    : TQVcontrol(owner), map(map) {
  colour = analysisPanelColour();
  setBounds(0, 0, width(), os->gp(designHeight));
  onResize = [this](TWinControl*) { doResize(); };
}

Tanalysis& TanalysisPanel::anl() const { return *map->anl; }

// Flags the change and shows the waiting text without redrawing. Callers that want the result at
// once use update instead, or as well.
void TanalysisPanel::markChanged() {
  anl().changed = true;
  map->vp->setStatus(TanalysisMap2::awaitText);
}

// Stacks the visible children in the order controls() gives them, each kind with its own indent
// and row height. In design units, a check box at 4 is followed by a slider at 26 and by the next
// row at 48. Kinds not named here, such as buttons, take the last branch, and hidden controls take
// no row.
void TanalysisPanel::doResize() {
  auto d = [](int v) { return os->gp(v); };
  int y = d(4), w = width();
  for (TWinControl* c : controls()) {
    if (!c->visible()) continue;
    if (auto* menu = dynamic_cast<Tsidemenu*>(c)) {
      int h = menu->naturalHeight();
      c->setBounds(0, y, w, h);
      y += h + d(4);
    } else if (dynamic_cast<TcheckBox*>(c)) {
      c->setBounds(d(20), y, std::max(0, w - d(24)), d(18));
      y += d(22);
    } else if (dynamic_cast<TsliderLite*>(c)) {
      c->setBounds(d(100), y, std::max(0, w - d(100) - d(sliderEnd)), d(16));
      y += d(22);
    } else if (dynamic_cast<Tedit*>(c)) {
      c->setBounds(d(editLeft), y, d(editWidth), d(20));
      y += d(24);
    } else {
      c->setBounds(d(20), y, std::max(0, w - d(40)), d(22));
      y += d(26);
    }
  }
  // a panel whose rows need more than its designed height grows, so that its last row is not
  // hidden under the next side item
  const int needed = y + d(4);
  // The panel only grows here. If setBounds brings doResize back, the second pass finds the same
  // rows and needed equal to height(), so it ends there.
  if (needed > height()) {
    setBounds(left(), top(), width(), needed);
    if (auto* item = dynamic_cast<TsideItem*>(parent())) item->doChangeHeight(this);
  }
}

// The caption keeps a bare pointer to its control and uses it at each paint, so the control has to
// live as long as the panel paints.
void TanalysisPanel::caption(TWinControl* control, const std::string& left, const std::string& right) {
  captions.push_back(Caption{control, left, right});
}

void TanalysisPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = colour;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(TRect{0, 0, width(), height()});
  canvas.setBkMode(TRANSPARENT);
  canvas.font.color = clBlack;
  // the font manager writes each caption beside its control, in silver while the control is
  // disabled, and hides it with the control
  for (const Caption& c : captions) {
    if (!c.left.empty()) fontman->CaptionL(canvas, c.control, c.left);
    if (!c.right.empty()) fontman->CaptionR(canvas, c.control, c.right);
  }
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  const int inset = os->gp(4);
  // Each separator sits 2 pixels above its control and is dotted by setting every second pixel; it
  // goes away with a hidden control.
  for (TWinControl* c : separatorsAbove) {
    if (!c->visible()) continue;
    const int y = c->top() - 2;
    for (int x = inset; x < width() - inset; x += 2) canvas.setPixel(x, y, TColor(0x808080));
  }
}

void TanalysisPanel::update() { map->updateMap({1}); }

void TanalysisPanel::live() { map->updateLive(); }

// Returns a bare pointer, which the caller hands to the owning member with reset. Clicks reach
// doClick with the box as sender, which is how doClick can tell the controls apart.
TcheckBox* TanalysisPanel::makeBox(const std::string& caption) {
  auto* b = new TcheckBox(this);
  b->setCaption(caption);
  b->setColour(colour);
  b->onClick = [this](TObject* s) { doClick(s); };
  return b;
}

TsliderLite* TanalysisPanel::makeSlider(double min, double max, int decimals) {
  auto* s = new TsliderLite(this);
  s->min = min;
  s->max = max;
  s->setDec(decimals);
  s->backColour = colour;
  s->onChange = [this](TObject* sender) { doClick(sender); };
  return s;
}

// ---------------------------------------------------------------- ridges and valleys

TforcePanel::TforcePanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 60) {
  showBox.reset(makeBox("Show lines of force"));
  opacitySlider.reset(makeSlider(0, 100, 0));
  caption(opacitySlider.get(), "opacity", "%");
  reenter();
}

void TforcePanel::doClick(TObject* sender) {
  if (sender == showBox.get()) {
    anl().forceMode = showBox->checked() ? 1 : 0;
    // switching on waits for the pointer to enter the map; switching off shows at once
    if (showBox->checked()) markChanged();
    else update();
  } else if (sender == opacitySlider.get()) {
    anl().forceOpacity = opacitySlider->getPosi();
    update();
  }
}

void TforcePanel::reenter() {
  showBox->setchecked(anl().forceMode != 0);
  opacitySlider->setPos(anl().forceOpacity);
  updateButtons();
}

// ---------------------------------------------------------------- catchment

TcatchPanel::TcatchPanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 145) {
  sm = std::make_unique<Tsidemenu>(this);
  // The list order is the menu order, while the numbers are the ids that menuAction acts on. Each
  // submenu carries the entry's id as topid, so a file chosen in it still tells doClick which
  // entry it belongs to.
  for (int entry : {1, 4, 2}) {
    Tsidemenuitem* it = sm->add(entry == 1   ? "Save catchment as vector polygon"
                                : entry == 4 ? "Save catchment as flow lines"
                                             : "Save catchment as mono bitmap",
                                entry);
    it->menu->topid = entry;
    it->onPopulate = [this](TObject* s) { doPopulate(s); };
    doPopulate(it);
  }
  sm->add("Clear current catchment", 3);
  sm->onClick = [this](TObject* s) { doClick(s); };
  showBox.reset(makeBox("Show catchment"));
  opacitySlider.reset(makeSlider(0, 100, 0));
  caption(opacitySlider.get(), "opacity", "%");
  fineBox.reset(makeBox("Use fine resolution"));
  reenter();
}

void TcatchPanel::doClick(TObject* sender) {
  Tanalysis& a = anl();
  if (sender == sm.get()) {
    // A choice in a submenu names its entry through topid; without one, the menu's own topId()
    // decides.
    TmenuItem3* chosen = sm->selectedMenuItem();
    int entry = static_cast<int>(chosen && chosen->topid ? chosen->topid : sm->topId());
    sm->clearSel();
    std::string name;
    if (entry == 1 || entry == 4 || entry == 2) {
      // a recent file is written over directly; "Browse", or the entry itself, asks
      if (chosen && chosen->id == 100) name = chosen->caption;
      else if (entry == 2) name = pickAtMenu(this, *sm, true, {3, 4}, "catchment");
      else name = pickAtMenu(this, *sm, true, {1, 6}, "catchment");
      if (name.empty()) return;
    } else if (entry != 3) {
      return;
    }
    menuAction(entry, name);
    return;
  }
  if (sender == showBox.get()) {
    // Switching either way makes the catchment inactive, the state that updateButtons reads to
    // disable the menu entries.
    a.catchMode = showBox->checked() ? 1 : 0;
    a.catchActive = false;
    markChanged();
    update();
  } else if (sender == opacitySlider.get()) {
    a.catchOpacity = opacitySlider->getPosi();
    update();
  } else if (sender == fineBox.get()) {
    // Fine resolution halves catchPx from 12 to 6. The catchment and flow lines held so far were
    // made with the old value, so both are cleared, and new work waits for the pointer.
    a.catchPx = fineBox->checked() ? 6 : 12;
    map->clearCatchment();
    a.catchActive = false;
    a.clearCatchLines();
    markChanged();
  }
}

// Rebuilds the list each time, clearing the old items first so that they do not pile up. Only
// recent files of the types the entry writes are offered: 3 and 4 for the bitmap entry, 1 and 6
// for the two vector entries. A sender that is not a menu item is ignored.
void TcatchPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item) return;
  item->menu->clear();
  TmenuItem3* browse = item->menu->add("Browse", 1);
  std::set<int> types = item->id == 2 ? std::set<int>{3, 4} : std::set<int>{1, 6};
  TStringList& files = getRecent().recentFilesOfType("catchment", types);
  browse->endOfGroup = files.count() > 0;
  // The id 100 marks a recent file, whose caption doClick takes as the file name without asking.
  for (int i = 0; i < files.count(); ++i) item->menu->add(files[i], 100);
}

void TcatchPanel::reenter() {
  showBox->setchecked(anl().catchMode == 1);
  opacitySlider->setPos(anl().catchOpacity);
  fineBox->setchecked(anl().catchPx <= 6);
  updateButtons();
}

// All four entries, clearing included, need an active catchment. menuAction calls reenter after
// clearing so that this runs and disables them.
void TcatchPanel::updateButtons() {
  for (int id : {1, 2, 3, 4})
    if (Tsidemenuitem* it = sm->find(id)) it->setEnabled(anl().catchActive);
  invalidate();
}

// Shows the hourglass during the work and then puts back whatever cursor was there before. The map
// is updated after each entry, even when a save reported failure.
void TcatchPanel::menuAction(int entry, const std::string& filename) {
  int old = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  if (entry == 1) saveAsPolygons(filename);
  else if (entry == 4) saveAsFlowLines(filename);
  else if (entry == 2) saveAsMono(filename);
  else if (entry == 3) {
    map->clearCatchment();
    anl().catchActive = false;
    reenter();
  }
  Application.setScreenCursor(old);
  update();
}


namespace {
// writes the objects to a drawing file or shapefile, saying "done" or "failed"; an empty list
// writes nothing
bool saveObjects(TgobArray& g, const std::string& filename) {
  if (g.getcount() == 0) {
    yo("failed");
    return false;
  }
  // A shapefile header holds the bounding box of its shapes, so the list's bounds are brought up
  // to date before writing.
  g.updateBounds();
  bool ok = SaveVectorFile(g, filename);
  if (ok) done();
  else yo("failed");
  return ok;
}
}  // namespace

bool TcatchPanel::saveAsPolygons(const std::string& filename) {
  Tanalysis& a = anl();
  TgobArray g;
  if (a.catchActive && a.catchBm) {
    int32_t x1, y1, x2, y2;
    // The extent is in map metres; its converted corners may come in either order, hence the min
    // and max. Growing by 2 * catchPx takes in the edge: with catchPx 6, columns 100 to 300 become
    // 88 to 312, and are then held inside the bitmap.
    a.view->screenXY(a.catchExtent.left, a.catchExtent.top, x1, y1);
    a.view->screenXY(a.catchExtent.right, a.catchExtent.bottom, x2, y2);
    int32_t grow = 2 * a.catchPx;
    int32_t minx = std::max(0, std::min(x1, x2) - grow), miny = std::max(0, std::min(y1, y2) - grow);
    int32_t maxx = std::min(a.catchBm->width() - 1, std::max(x1, x2) + grow);
    int32_t maxy = std::min(a.catchBm->height() - 1, std::max(y1, y2) + grow);
    // the set pixels of the box as a region, traced back into polygons in map metres
    TrgnMake rm;
    TpolyPolyXYvalues polys;
    if (HRGN region = rm.MonoToRgn(minx, miny, maxx, maxy, *a.catchBm)) rm.RgnToXY(*a.view, region, polys);
    TTidyLine tl;
    for (TpolyXyValues& poly : polys) {
      // Runs backward so that erasing a ring does not shift those still to be visited. A closed
      // ring needs at least 4 points, a triangle with its first point repeated; polygons left
      // without rings are not added.
      for (int k = static_cast<int>(poly.size()) - 1; k >= 0; --k) {
        tl.tidy(*a.view, poly[k]);
        if (poly[k].size() < 4) poly.erase(poly.begin() + k);
      }
      if (!poly.empty()) g.add(obPolygon, poly);
    }
  }
  return saveObjects(g, filename);
}

bool TcatchPanel::saveAsFlowLines(const std::string& filename) {
  TgobArray g;
  // a flow line of one point makes no line object
  for (const Txyvalues& line : anl().catchXY)
    if (line.size() > 1) g.add(obLine, line);
  return saveObjects(g, filename);
}

bool TcatchPanel::saveAsMono(const std::string& filename) {
  Tanalysis& a = anl();
  // The search stops at the first white pixel, which is enough to show that the catchment is not
  // empty. A bitmap without any writes nothing.
  bool any = false;
  if (a.catchActive && a.catchBm)
    for (int32_t r = 0; r < a.catchBm->height() && !any; ++r)
      for (int32_t c = 0; c < a.catchBm->width() && !any; ++c) any = a.catchBm->isWhite(c, r);
  if (!any) {
    yo("failed");
    return false;
  }
  bool ok;
  // Type 3 takes the mono bitmap as it is; other types get a 24-bit copy in pure black and white.
  if (imageFileType(filename) == 3) {
    a.catchBm->savetofile(filename);
    ok = Tos::FileExists(filename);
  } else {
    Tbm24 copy;
    copy.setsize(a.catchBm->width(), a.catchBm->height());
    for (int32_t r = 0; r < copy.height(); ++r)
      for (int32_t c = 0; c < copy.width(); ++c)
        copy.setPixel(c, r, a.catchBm->isWhite(c, r) ? Tbgr{255, 255, 255} : Tbgr{0, 0, 0}, 100);
    ok = BMsave(copy, filename);
  }
  // The world file places the image on the map from the view's left and bottom edges and its
  // metres per pixel. It is written only after the image succeeded, and done() needs both.
  ok = ok && writeWorldFile(filename, a.catchBm->width(), a.catchBm->height(), a.view->leftx(),
                            a.view->bottomy(), a.view->mp());
  if (ok) done();
  return ok;
}

// ---------------------------------------------------------------- sun

TsunPanel::TsunPanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 170) {
  withBox.reset(makeBox("Show sun light"));
  // setAnglesByDate clamps to these same ranges, 45 to 315 and 0 to 70, so the two places have to
  // change together.
  bearSlider.reset(makeSlider(45, 315, 0));
  eleSlider.reset(makeSlider(0, 70, 0));
  timeBut = std::make_unique<Tbutton>(this);
  timeBut->setCaption("Set angles by date and time (GMT)");
  timeBut->onClick = [this](TObject*) {
    // the date pop-up of the button; the chosen GMT date-time sets the angles
    doClick(timeBut.get());
  };
  percentSlider.reset(makeSlider(0, 70, 0));
  hardBox.reset(makeBox("Show hard shadow"));
  hardSlider.reset(makeSlider(0, 100, 0));
  // the sliders reach almost to the right edge and show their unit inside, after the value
  sliderEnd = 4;
  caption(bearSlider.get(), "Sun's bearing");
  caption(eleSlider.get(), "Sun's elevation");
  caption(percentSlider.get(), "opacity");
  caption(hardSlider.get(), "opacity");
  for (TsliderLite* s : {bearSlider.get(), eleSlider.get(), percentSlider.get(), hardSlider.get()}) {
    s->rightMargin = os->gp(40);
    s->units = s == bearSlider.get() || s == eleSlider.get() ? "\xC2\xB0" : "%";
  }
  reenter();
}

// The observer gets the view's position and the GMT time before sun() computes, as both angles are
// read from that result. Observer and sun are made once and kept in the engine. Tsun is given the
// observer's address, so the observer must exist first and has to outlast its use by the sun.
void TsunPanel::setAnglesByDate(double dateTime) {
  Tanalysis& a = anl();
  if (!a.observer) a.observer = std::make_unique<Tobserver>();
  double lon = a.view->long_, lat = a.view->lat;
  a.observer->setlong(lon);
  a.observer->setlat(lat);
  a.observer->setDT(dateTime);
  if (!a.sun) a.sun = std::make_unique<Tsun>(a.observer.get());
  a.sun->sun();
  // the sliders hold the angles to their ranges: a sun below the horizon stands at 0
  bearSlider->setPos(std::clamp(std::nearbyint(a.sun->getSunB()), 45.0, 315.0));
  eleSlider->setPos(std::clamp(std::nearbyint(a.sun->getSunE()), 0.0, 70.0));
  a.needsHardSun = hardBox->checked();
  // For any sender but the hard shadow's slider and the time button, doClick copies the whole
  // group of sun settings, so passing one slider carries both angles to the engine.
  doClick(eleSlider.get());
}

void TsunPanel::doClick(TObject* sender) {
  Tanalysis& a = anl();
  // The hard shadow's opacity takes the live path and returns, so it neither flags the engine as
  // changed nor touches the other settings.
  if (sender == hardSlider.get()) {
    a.hardPercent = hardSlider->getPosi();
    live();
    return;
  }
  if (sender == timeBut.get()) {
    Tpickdate2 pick;
    pick.withTime = true;
    pick.setDate(Now());
    if (!pick.execute(timeBut.get())) return;
    setAnglesByDate(pick.date());
    return;
  }
  // sunMode is a sum of bits, 1 for sunlight and 2 for the hard shadow: both boxes ticked give 3.
  // reenter takes it apart with the same masks.
  a.sunMode = (withBox->checked() ? 1 : 0) + (hardBox->checked() ? 2 : 0);
  a.sunBearing = bearSlider->getPos();
  a.sunElevation = eleSlider->getPos();
  a.sunPercent = percentSlider->getPosi();
  a.needsHardSun = hardBox->checked();
  markChanged();
  // the enabling follows the boxes at once: the sliders of a sun switched off would stay
  // usable (and those of one switched on unusable) until the panel is next re-read
  updateButtons();
}

void TsunPanel::reenter() {
  Tanalysis& a = anl();
  withBox->setchecked(a.sunMode & 1);
  hardBox->setchecked(a.sunMode & 2);
  bearSlider->setPos(a.sunBearing);
  eleSlider->setPos(a.sunElevation);
  percentSlider->setPos(a.sunPercent);
  hardSlider->setPos(a.hardPercent);
  updateButtons();
}

// The hard shadow belongs to the sunlight: its box needs sunlight on, and its slider needs both
// boxes. The tick of hardBox is not cleared here.
void TsunPanel::updateButtons() {
  bool on = withBox->checked();
  bearSlider->setEnable(on);
  eleSlider->setEnable(on);
  percentSlider->setEnable(on);
  timeBut->setEnabled(on);
  hardBox->setEnabled(on);
  hardSlider->setEnable(on && hardBox->checked());
  invalidate();
}

// ---------------------------------------------------------------- altitude

TaltitudePanel::TaltitudePanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 205) {
  editWidth = 50;
  colourBox.reset(makeBox("Show altitude colours"));
  altSlider.reset(makeSlider(0, 100, 0));
  rangebox.reset(makeBox("Use colours for local altitude range"));
  aboveBox.reset(makeBox("Show altitudes above"));
  aboveEdit = std::make_unique<Tedit>(this);
  aboveEdit->numeric = 4;
  aboveEdit->delay = 500;
  aboveEdit->onChange = [this](TObject* s) { doClick(s); };
  aboveSlider.reset(makeSlider(0, 50, 0));
  contourBox.reset(makeBox("Show contours"));
  contourEdit = std::make_unique<Tedit>(this);
  contourEdit->numeric = 4;
  contourEdit->delay = 500;
  contourEdit->onChange = [this](TObject* s) { doClick(s); };
  contourSlider.reset(makeSlider(0, 100, 0));
  caption(altSlider.get(), "opacity");
  caption(aboveEdit.get(), "altitudes above", "metres");
  caption(aboveSlider.get(), "opacity", "%");
  caption(contourEdit.get(), "contour spacing", "metres");
  caption(contourSlider.get(), "opacity");
  separatorsAbove = {aboveBox.get(), contourBox.get()};
  reenter();
}

// The sender is not looked at: any control stores the panel. altMode is a sum of 1 for altitude
// colours, or 2 instead when they use the local range, 8 for contours and 16 for altitudes above.
// Local colours with contours give 2 + 8 = 10.
void TaltitudePanel::doClick(TObject*) {
  Tanalysis& a = anl();
  uint32_t mode = 0;
  if (colourBox->checked()) mode += rangebox->checked() ? 2 : 1;
  if (aboveBox->checked()) mode += 16;
  if (contourBox->checked()) mode += 8;
  a.altMode = mode;
  if (colourBox->checked()) a.altPercent = altSlider->getPosi();
  a.overOpacity = aboveSlider->getPosi();
  a.contourOpacity = contourSlider->getPosi();
  // the enabling follows the boxes at once, not only when the panel is next re-read
  updateButtons();
  // an edit that does not read as a number ends the change here
  double v;
  // The mode and opacities are stored by now, but without a readable spacing the map is not
  // updated. The contour edit is read first, so an unreadable altitude still lets zStep through.
  if (!editNumber(*contourEdit, v)) return;
  a.zStep = v;
  if (!editNumber(*aboveEdit, v)) return;
  a.overAlt = v;
  update();
}

void TaltitudePanel::reenter() {
  Tanalysis& a = anl();
  // The mask 7 covers both colour values, so either one ticks the first box, and the value 2 alone
  // decides the local range: a mode of 10 ticks colours, local range and contours.
  colourBox->setchecked((a.altMode & 7) != 0);
  rangebox->setchecked(a.altMode & 2);
  aboveBox->setchecked(a.altMode & 16);
  contourBox->setchecked(a.altMode & 8);
  altSlider->setPos(a.altPercent);
  aboveSlider->setPos(a.overOpacity);
  contourSlider->setPos(a.contourOpacity);
  aboveEdit->settext(Tos::DoubleToStrUK(getdecplaces(a.overAlt, 2), a.overAlt));
  contourEdit->settext(Tos::DoubleToStrUK(getdecplaces(a.zStep, 2), a.zStep));
  updateButtons();
}

void TaltitudePanel::updateButtons() {
  bool c = colourBox->checked();
  rangebox->setEnabled(c);
  altSlider->setEnable(c);
  contourEdit->setEnabled(contourBox->checked());
  contourSlider->setEnable(contourBox->checked());
  aboveEdit->setEnabled(aboveBox->checked());
  aboveSlider->setEnable(aboveBox->checked());
  invalidate();
}

// ---------------------------------------------------------------- slope

TslopePanel::TslopePanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 170) {
  slopeBox.reset(makeBox("Show slope shading"));
  slopeSlider.reset(makeSlider(0, 100, 0));
  overBox.reset(makeBox("Show steep slope"));
  overSlider.reset(makeSlider(5, 80, 0));
  flowBox.reset(makeBox("Show flow lines"));
  flowSlider.reset(makeSlider(5, 45, 0));
  flowOpSlider.reset(makeSlider(10, 100, 0));
  sampleSlider.reset(makeSlider(2, 20, 0));
  caption(slopeSlider.get(), "shading intensity");
  caption(overSlider.get(), "Slopes over", "degrees");
  caption(flowSlider.get(), "Maximum slope");
  caption(flowOpSlider.get(), "Opacity", "%");
  caption(sampleSlider.get(), "sample spacing", "pixels");
  separatorsAbove = {overBox.get(), flowBox.get()};
  reenter();
}

void TslopePanel::doClick(TObject*) {
  Tanalysis& a = anl();
  a.slopemode = (slopeBox->checked() ? 1 : 0) + (overBox->checked() ? 2 : 0) + (flowBox->checked() ? 4 : 0);
  a.slopepercent = slopeSlider->getPosi();
  a.slopemax = overSlider->getPos();
  a.flowLineMax = flowSlider->getPos();
  a.flowLineOpacity = flowOpSlider->getPosi();
  a.sampleStep = sampleSlider->getPosi();
  updateButtons();
  update();
}

void TslopePanel::reenter() {
  Tanalysis& a = anl();
  slopeBox->setchecked(a.slopemode & 1);
  overBox->setchecked(a.slopemode & 2);
  flowBox->setchecked(a.slopemode & 4);
  slopeSlider->setPos(a.slopepercent);
  overSlider->setPos(a.slopemax);
  flowSlider->setPos(a.flowLineMax);
  flowOpSlider->setPos(a.flowLineOpacity);
  sampleSlider->setPos(a.sampleStep);
  updateButtons();
}

void TslopePanel::updateButtons() {
  slopeSlider->setEnable(slopeBox->checked());
  overSlider->setEnable(overBox->checked());
  bool f = flowBox->checked();
  flowSlider->setEnable(f);
  flowOpSlider->setEnable(f);
  sampleSlider->setEnable(f);
  invalidate();
}

// ---------------------------------------------------------------- lines of sight

TviewshedPanel::TviewshedPanel(TWinControl* owner, TanalysisMap2* map) : TanalysisPanel(owner, map, 188) {
  editLeft = 200;
  showBox.reset(makeBox("Show view shed"));
  windBox.reset(makeBox("Use wind farm"));
  auto edit = [this](int mode) {
    auto e = std::make_unique<Tedit>(this);
    e->numeric = mode;
    e->onChange = [this](TObject* s) { doClick(s); };
    return e;
  };
  xedit = edit(1);
  yedit = edit(1);
  hEdit = edit(4);
  h2Edit = edit(4);
  opacitySlider.reset(makeSlider(0, 100, 0));
  std::bitset<256> masks;
  masks.set(3);
  masks.set(4);
  saveBut = std::make_unique<TsaveFileButton>(this, masks, 3, "analysis");
  saveBut->setCaption("Save as mask image");
  saveBut->onResult = [this](TObject* s) { doClick(s); };
  updateBut = std::make_unique<Tbutton>(this);
  updateBut->setCaption("Update map");
  updateBut->ffenabled = false;
  // The hidden button takes no row in doResize, yet stays in use: doClick passes it as sender to
  // bring about an immediate update.
  updateBut->setVisible(false);
  updateBut->onClick = [this](TObject* s) { doClick(s); };
  caption(xedit.get(), "easting", "metres");
  caption(yedit.get(), "northing", "metres");
  caption(hEdit.get(), "source height above ground", "metres");
  caption(h2Edit.get(), "observer height above ground", "metres");
  caption(opacitySlider.get(), "opacity", "%");
  reenter();
}

// Opacity, update, saving and switching off are dealt with first and return. What is left changes
// the view shed itself: the value is stored and the engine flagged, and the result waits for the
// pointer.
void TviewshedPanel::doClick(TObject* sender) {
  Tanalysis& a = anl();
  if (sender == opacitySlider.get()) {
    a.viewshedOpacity = opacitySlider->getPosi();
    live();
    return;
  }
  if (sender == updateBut.get()) {
    updateBut->setEnabled(false);
    update();
    return;
  }
  if (sender == saveBut.get()) {
    saveMask(saveBut->filename());
    return;
  }
  if (sender == showBox.get() && !showBox->checked()) {
    a.shedMode = 0;
    // Going through the button's branch updates the map at once, so switching off does not wait
    // for the pointer.
    doClick(updateBut.get());
    // the controls of the switched-off lines of sight are disabled at once, not left usable
    // until the panel is next re-read
    updateButtons();
    return;
  }
  a.shedMode = showBox->checked() ? 1 : 0;
  a.useWindFarm = windBox->checked();
  double v;
  if (sender == xedit.get() || sender == yedit.get()) {
    Tedit& e = sender == xedit.get() ? *xedit : *yedit;
    if (!editNumber(e, v)) return;
    // The typed coordinate is checked together with the stored other one. Moving the point in both
    // directions takes two edits, and the halfway point has to lie inside the terrain too. With no
    // grid (cols() of 0 or less) there is nothing to check against and the value is taken.
    const double x = sender == xedit.get() ? v : a.shedx, y = sender == yedit.get() ? v : a.shedy;
    // a typed point off the analysed terrain is not taken: the grid would move it to its centre
    const bool inside = a.cols() <= 0 || (x >= a.view->leftx() && x <= a.view->rightx() &&
                                          y >= a.view->bottomy() && y <= a.view->topy());
    e.setvalid(inside);
    const std::string said = inside ? "" : "outside the terrain: not used";
    if (said != pointMessage) {
      pointMessage = said;
      invalidate();
    }
    // The engine keeps its last accepted point, while the message stands until an accepted
    // coordinate or reenter removes it.
    if (!inside) return;
    (sender == xedit.get() ? a.shedx : a.shedy) = v;
  } else if (sender == hEdit.get()) {
    if (!editNumber(*hEdit, v)) return;
    a.obH = v;
  } else if (sender == h2Edit.get()) {
    if (!editNumber(*h2Edit, v)) return;
    a.viewshedH = v;
  }
  markChanged();
  updateButtons();
  updateBut->setEnabled(true);
}

TviewshedPanel::~TviewshedPanel() = default;

void TviewshedPanel::doResize() {
  // The base lays out the visible children in rows and may make the panel higher, so the button is
  // placed afterwards, from the new height().
  TanalysisPanel::doResize();
  auto d = [](int v) { return os->gp(v); };
  // the save button at the bottom right
  const int w = d(130), h = d(22);
  // The qualified call runs TWinControl's own setBounds, whatever the button class may define
  // under that name.
  saveBut->TWinControl::setBounds(std::max(0, width() - w - d(8)), std::max(0, height() - h - d(4)), w, h);
}

void TviewshedPanel::paint(TCanvas& canvas) {
  TanalysisPanel::paint(canvas);
  if (pointMessage.empty()) return;
  // at the foot, left of the save button
  canvas.font.color = clRed;
  canvas.setBkMode(TRANSPARENT);
  canvas.setTextAlign(TA_LEFT | TA_BASELINE);
  const TRect b = saveBut->boundsRect();
  canvas.textOut(os->gp(8), (b.top + b.bottom) / 2 + 4, pointMessage);
}

bool TviewshedPanel::saveMask(const std::string& filename) {
  if (filename.empty()) return false;
  // a mask that could not be saved is said to have failed, not done
  if (!anl().saveViewShedMask(filename)) {
    yo("failed");
    return false;
  }
  done();
  return true;
}

void TviewshedPanel::reenter() {
  Tanalysis& a = anl();
  showBox->setchecked(a.shedMode & 1);
  windBox->setchecked(a.useWindFarm);
  xedit->settext(Tos::DoubleToStrUK(0, a.shedx));
  yedit->settext(Tos::DoubleToStrUK(0, a.shedy));
  // The edits show the stored point again, so an earlier refusal no longer applies: the invalid
  // marks and the message go.
  xedit->setvalid(true);
  yedit->setvalid(true);
  pointMessage.clear();
  hEdit->settext(Tos::DoubleToStrUK(1, a.obH));
  h2Edit->settext(Tos::DoubleToStrUK(1, a.viewshedH));
  opacitySlider->setPos(a.viewshedOpacity);
  updateButtons();
}

void TviewshedPanel::updateButtons() {
  Tanalysis& a = anl();
  bool on = showBox->checked();
  // An empty wind farm counts as none: the box is disabled, and even if it is ticked the single
  // source point stays editable.
  bool turbines = a.fwg && a.fwg->getcount() > 0;
  windBox->setEnabled(on && turbines);
  opacitySlider->setEnable(on);
  h2Edit->setEnabled(on);
  saveBut->setEnabled(on);
  // the single source point is not used with the wind farm
  bool point = on && !(turbines && windBox->checked());
  xedit->setEnabled(point);
  yedit->setEnabled(point);
  hEdit->setEnabled(point);
  invalidate();
}

// ---------------------------------------------------------------- transect

TtransectPanel::TtransectPanel(TWinControl* owner, TanalysisMap2* map)
    : TanalysisPanel(owner, map, 60), transectView(map->transectView.get()) {
  sidemenu = std::make_unique<Tsidemenu>(this);
  sidemenu->add("Clear route", 5);
  Tsidemenuitem* load = sidemenu->add("Load route from file", 1);
  Tsidemenuitem* route = sidemenu->add("Save route to file", 2);
  Tsidemenuitem* section = sidemenu->add("Save transect to file", 3);
  sidemenu->add("Save image of transect", 4);
  // Gives a menu item its sub-entries. topid repeats the item's id so that doClick can name the
  // entry from a chosen sub-entry; the sub-entry's own id then says in which form to load or save.
  auto sub = [](Tsidemenuitem* it, std::initializer_list<std::pair<const char*, int>> entries) {
    it->menu = std::make_unique<TmenuItem3>();
    it->menu->id = it->id;
    it->menu->topid = it->id;
    for (auto [caption, id] : entries) it->menu->add(caption, id);
  };
  sub(load, {{"from a line", 1}, {"from a series of points", 2}});
  sub(route, {{"as a line", 1}, {"as a series of points", 2}});
  // The ids here are 2 and 3, not 1 and 2 as above: menuAction tests for 3 to save a polygon.
  sub(section, {{"as section points", 2}, {"as a section polygon", 3}});
  sidemenu->onClick = [this](TObject* s) { doClick(s); };
  multSlider.reset(makeSlider(1, 4, 2));
  baseEdit = std::make_unique<Tedit>(this);
  baseEdit->numeric = 1;
  baseEdit->onChange = [this](TObject* s) { doClick(s); };
  // The map owns the chart, which may be null. It reports each recomputed profile through
  // onVertex, and doClick answers by re-reading the panel.
  if (transectView) transectView->onVertex = [this](TObject* s) { doClick(s); };
  caption(multSlider.get(), "vertical exaggeration");
  caption(baseEdit.get(), "base altitude", "metres");
  setBounds(0, 0, width(), (os ? os->gp(60) : 60) + sidemenu->naturalHeight());
  reenter();
}

// Places the three controls by hand, the slider 8 and the edit 28 units below the menu. The base's
// row layout is not used, and the height is not changed.
void TtransectPanel::doResize() {
  auto d = [](int v) { return os ? os->gp(v) : v; };
  const int top = sidemenu->naturalHeight();
  sidemenu->setBounds(0, 0, width(), top);
  multSlider->setBounds(d(130), top + d(8), std::max(0, width() - d(130) - d(2)), d(16));
  baseEdit->setBounds(d(130), top + d(28), d(40), d(20));
}

void TtransectPanel::paint(TCanvas& canvas) {
  TanalysisPanel::paint(canvas);
  // a dotted grey line along the bottom row
  for (int x = 0; x < width(); x += 2) canvas.setPixel(x, height() - 1, RGB(128, 128, 128));
}

void TtransectPanel::doClick(TObject* sender) {
  if (!transectView) return;
  if (sender == sidemenu.get()) {
    TmenuItem3* chosen = sidemenu->selectedMenuItem();
    int entry = static_cast<int>(chosen && chosen->topid ? chosen->topid : sidemenu->topId());
    int subId = chosen ? static_cast<int>(chosen->id) : 0;
    // the file entries act through one of their sub-entries
    if ((entry == 1 || entry == 2 || entry == 3) && subId == 0) {
      sidemenu->clearSel();
      return;
    }
    std::string name;
    if (entry == 1) name = pickAtMenu(this, *sidemenu, false, {1, 6}, "analysis");
    else if (entry == 2 || entry == 3) name = pickAtMenu(this, *sidemenu, true, {1, 6}, "analysis");
    else if (entry == 4) name = pickAtMenu(this, *sidemenu, true, {3, 4, 5}, "analysis");
    // the entry runs, then the highlight goes
    if (entry == 5 || !name.empty()) menuAction(entry, subId, name);
    sidemenu->clearSel();
    return;
  }
  // Sent at the end of RefreshProfile. A plain redraw does not raise onVertex, so the two branches
  // below do not lead back here.
  if (sender == transectView) {
    reenter();
  } else if (sender == multSlider.get()) {
    transectView->setZMagnify(multSlider->getPos());
    transectView->redraw();
    transectView->refresh();
  } else if (sender == baseEdit.get()) {
    double v;
    if (!editNumber(*baseEdit, v)) return;
    transectView->setZ0(v);
    transectView->redraw();
    transectView->refresh();
  }
}

void TtransectPanel::reenter() {
  if (!transectView) return;
  multSlider->setPos(transectView->zMagnify);
  baseEdit->settext(Tos::DoubleToStrUK(0, transectView->z0));
  updateButtons();
}

void TtransectPanel::updateButtons() {
  // Clearing is offered only for a route of more than two points.
  if (Tsidemenuitem* it = sidemenu->find(5)) it->setEnabled(anl().xy.size() > 2);
  invalidate();
}

// doClick has already made sure that transectView is not null. The menu state and the map are
// refreshed at the end for each entry, whether or not it succeeded.
void TtransectPanel::menuAction(int entry, int sub, const std::string& filename) {
  TtransectView& tv = *transectView;
  switch (entry) {
    case 5:
      // The map is updated between the clearing and RefreshProfile, so the profile is taken from
      // whatever route the engine holds after that update.
      anl().xy.clear();
      update();
      tv.RefreshProfile();
      tv.redraw();
      tv.refresh();
      break;
    case 1:
      // the map draws the loaded route first: a route wholly off the map is replaced there by
      // the default one, and the profile is of the route the map shows
      if (tv.loadRoute(filename, sub == 2, false)) {
        update();
        tv.RefreshProfile();
        tv.redraw();
      }
      break;
    case 2: tv.saveRoute(filename, sub == 2); break;
    case 3: tv.saveTransect(filename, sub == 3); break;
    case 4: tv.saveChartImage(filename); break;
    default: break;
  }
  updateButtons();
  update();
}

// ---------------------------------------------------------------- general options

TgeneralPanel::TgeneralPanel(TWinControl* owner)
    : TQVcontrol(owner), sidemenu(std::make_unique<Tsidemenu>(this)), bm(std::make_unique<Tbm24>()) {
  for (auto [caption, id] : {std::pair<const char*, int>{"Show woodland compartments", 1}, {"Use base map", 2},
                             {"Use double resolution", 3}}) {
    Tsidemenuitem* it = sidemenu->add(caption, id);
    it->asCheckBox = true;
    // a check box reports itself, not through the menu
    it->onCheckBox = [this](TObject* s) { doClick(s); };
  }
  Tsidemenuitem* save = sidemenu->add("Save image as", 4);
  save->menu->topid = 4;
  save->onPopulate = [this](TObject* s) { doPopulate(s); };
  // filled now as well, so that the item holds its list before it first opens
  doPopulate(save);
  sidemenu->onClick = [this](TObject* s) { doClick(s); };
  // Leaves 44 units under the menu for the strip with the scale bar and pointer position that
  // doCoord draws. onResize is connected after this, so bm gets its size at a later resize.
  int h = sidemenu->naturalHeight() + (os ? os->gp(44) : 44);
  setBounds(0, 0, width(), h);
  onResize = [this](TWinControl*) { doResize(); };
}

TgeneralPanel::~TgeneralPanel() = default;

// Null is allowed: the methods that need the map test for it. The boxes are set directly from the
// engine, not through doClick, so the map is not redrawn by it.
void TgeneralPanel::setMap(TanalysisMap2* map) {
  fmap = map;
  if (!fmap || !fmap->anl) return;
  Tanalysis& a = *fmap->anl;
  sidemenu->find(1)->checked = a.withOutline;
  sidemenu->find(2)->checked = a.useBaseMap;
  sidemenu->find(3)->checked = a.magnify > 1;
  sidemenu->invalidate();
  // the scale bar shows the map's scale from the first paint, before the pointer comes
  doCoord(nullptr);
}

void TgeneralPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || item->id != 4) return;
  item->menu->clear();
  item->menu->add("browse", 1)->endOfGroup = true;
  TStringList& files = getRecent().getGroup("analysis");
  // At most 20 recent files are listed. The id 2 tells doClick to take the caption as the file
  // name, while 1 opens the chooser.
  for (int i = 0; i < files.count() && i < 20; ++i) item->menu->add(files[i], 2);
}

void TgeneralPanel::doClick(TObject* sender) {
  if (!fmap || !fmap->anl) return;
  Tanalysis& a = *fmap->anl;
  if (sender == sidemenu.get()) {
    TmenuItem3* chosen = sidemenu->selectedMenuItem();
    intptr_t top = chosen && chosen->topid ? chosen->topid : sidemenu->topId();
    if (top != 4) return;
    // the item itself, clicked without its list, browses
    intptr_t id = chosen ? chosen->id : 1;
    std::string name;
    if (id == 1) name = pickAtMenu(this, *sidemenu, true, {3, 4, 5}, "analysis");
    else if (id == 2) name = chosen->caption;
    sidemenu->clearSel();
    if (!name.empty()) saveImageAs(name);
    return;
  }
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item) return;
  switch (item->id) {
    case 1:
      // the outlines are a live overlay
      a.withOutline = item->checked;
      fmap->updateLive();
      break;
    case 2:
      a.useBaseMap = item->checked;
      a.DrawBaseMap();
      fmap->vp->redraw();
      break;
    case 3: {
      // The view is handed to the engine again after magnify has changed, and the flag is set
      // before the map is redrawn, so that the redraw meets the new factor.
      a.magnify = item->checked ? 2 : 1;
      int old = Application.screenCursor();
      Application.setScreenCursor(crHourGlass);
      if (fmap->fmapView) a.setMapView(fmap->fmapView);
      a.redrawRequired = true;
      Application.setScreenCursor(old);
      fmap->vp->redraw();
      break;
    }
    default:
      break;
  }
}

bool TgeneralPanel::saveImageAs(const std::string& filename) {
  if (!fmap || !fmap->anl || filename.empty()) return false;
  getRecent().add("analysis", filename);
  // what the tab shows: the 3D rendering, or the analysis image with its world file
  // (the map holds the 3D view while the "3D view" tab is chosen)
  TanalysisView* view3D = fmap->analysisView;
  bool ok = view3D && view3D->ov ? view3D->ov->saveAs(filename) : fmap->anl->saveImage(filename);
  // a picture that was not written is said so, not flashed as done
  if (ok) done();
  else errmsg("The image was not written to " + filename + ".");
  return ok;
}

// Redraws the strip for the view under the pointer, or without a position when view is null. A col
// of -1 says that no terrain cell is under the pointer; row, z and slope then still hold the
// values of the last cell.
void TgeneralPanel::doCoord(Tview* view) {
  col = -1;
  positionText.clear();
  if (view && fmap && fmap->anl) {
    Tanalysis& a = *fmap->anl;
    x = view->worldx;
    y = view->worldy;
    int32_t c, r;
    if (a.cols() > 0 && a.getColRow(x, y, c, r)) {
      col = c;
      row = r;
      double b;
      z = a.getZ(x, y, slope, b);
      positionText = Tos::DoubleToStrUK(0, x) + ", " + Tos::DoubleToStrUK(0, y) + "    altitude: " +
                     Tos::DoubleToStrUK(1, z) + "m   slope:" + Tos::DoubleToStrUK(1, slope) + "\xC2\xB0";
    }
  }
  int top = sidemenu->naturalHeight();
  if (bm->width() > 0 && bm->height() > 0) {
    TCanvas& cv = bm->cv();
    cv.brush.color = dlgColour;
    cv.brush.style = TBrushStyle::bsSolid;
    cv.fillRect(TRect{0, 0, bm->width(), bm->height()});
    // the scale of the analysis map: its own view while the pointer is over it, else the one
    // the map shows now
    mapScale = view ? view->scale() : fmap ? fmap->vp->view().scale() : 0;
    const double scale = mapScale;
    if (os) {
      const int x0 = os->gp(8), y0 = os->gp(21), w = bm->width() - os->gp(100);
      try {
        os->DrawMiniScaleBar(cv, x0, y0, w, scale);
      } catch (const std::exception&) {
        // If the bar cannot be drawn at the map's scale, it is drawn for 10000, so that the strip
        // is not left without one.
        log("miniscalebar error");
        os->DrawMiniScaleBar(cv, x0, y0, w, 10000);
      }
    }
    if (!positionText.empty()) {
      cv.font.color = clBlue;
      cv.setBkMode(TRANSPARENT);
      cv.setTextAlign(TA_LEFT | TA_TOP);
      cv.textOut(os ? os->gp(8) : 8, os ? os->gp(28) : 28, positionText);
    }
  }
  invalidate(TRect{0, top, width(), height()});
}

void TgeneralPanel::doResize() {
  int top = sidemenu->naturalHeight();
  // One pixel column is left free at the right for the grey line that paint draws.
  sidemenu->setBounds(0, 0, std::max(0, width() - 1), top);
  if (height() > top) {
    bm->setsize(width(), height() - top);
    // The resized strip is drawn without a position; the text returns with the next call for a
    // view over the terrain.
    doCoord(nullptr);
  }
}

void TgeneralPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.pen.color = RGB(128, 128, 128);
  canvas.moveTo(width() - 1, 0);
  canvas.lineTo(width() - 1, height());
  if (bm->width() > 0 && bm->height() > 0)
    canvas.stretchDraw(TRect{0, sidemenu->naturalHeight(), bm->width(), sidemenu->naturalHeight() + bm->height()},
                       bm->dib(), TRect{0, 0, bm->width(), bm->height()}, false);
}
