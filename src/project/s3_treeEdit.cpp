// The tree preview, the tree character editor and the species alias editor.
#include "project/s3_treeEdit.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "controls/r_edit_tabs.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "project/s3_treeProfile.h"
#include "project/s3_treebase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_BitBase.h"
#include "raster/r_Font.h"
#include "raster/r_base_bitmap.h"
#include "storage/r_sqlite.h"
#include "services/r_base_filekinds.h"

#include <algorithm>
#include <cmath>



// The order matters: fillSpecies adds these codes first, and TcoreSpeciesBox recognises core rows
// by index alone, so rows 0 to 6 of that box must be these seven.
const std::array<int, 7> coreSpecies = {1, 2, 5, 6, 8, 13, 15};

// Decides whether a picture differs by season: TtreeView then shows its season tabs, and
// TaliasPanel draws four seasons instead of one tree.
bool isDeciduousPicture(int alternateCode) { return alternateCode == 6 || alternateCode == 13 || alternateCode == 15; }

namespace {
// Red sits in the low byte, then green, then blue.
constexpr TColor corePale = 240 + 255 * 256 + 240 * 65536;

int gp(int pixels) { return os->gp(pixels); }

// The vector owns the control and the returned pointer only borrows it, so it is valid until the
// panel's destructor clears the vector.
template <class T>
T* child(TWinControl* owner, std::vector<std::unique_ptr<TWinControl>>& keep) {
  auto p = std::make_unique<T>(owner);
  T* raw = p.get();
  keep.push_back(std::move(p));
  return raw;
}

// Whole steps without decimals; the panels store most percentages as fractions and convert by 100
// on the way in and out.
TsliderLite2* slider(TWinControl* owner, std::vector<std::unique_ptr<TWinControl>>& keep, const std::string& caption,
                     double lo, double hi, const std::string& units) {
  TsliderLite2* s = child<TsliderLite2>(owner, keep);
  s->caption = caption;
  s->min = lo;
  s->max = hi;
  s->step = 1;
  s->decplaces = 0;
  s->units = units;
  return s;
}

// the core species at the top of the list on a pale green unless selected
class TcoreSpeciesBox : public TcomboBox {
public:
  using TcomboBox::TcomboBox;
  // The base class draws the row first; a core row is then painted over in full, so its text has
  // to be written again. The brush goes clear for the text to keep the pale fill behind it, and
  // back to solid for whatever is drawn next on the same canvas.
  void drawItem(TCanvas& c, int index, const TRect& rect, bool selected, bool inList) override {
    TcomboBox::drawItem(c, index, rect, selected, inList);
    if (selected || index < 0 || index >= static_cast<int>(coreSpecies.size()) || !inList) return;
    c.brush.color = corePale;
    c.fillRect(rect);
    c.font.color = clBlack;
    c.brush.style = TBrushStyle::bsClear;
    c.textOut(rect.left + gp(4), rect.top + (rect.bottom - rect.top - c.textHeight("X")) / 2, (*items_)[index]);
    c.brush.style = TBrushStyle::bsSolid;
  }
};

bool isCore(int code) { return std::find(coreSpecies.begin(), coreSpecies.end(), code) != coreSpecies.end(); }

// the name of a species in the tree manager's list, else its full name
std::string speciesName(int code) {
  TStringList& all = treeManager().species();
  // A negative index means the code is not in the manager's list.
  int i = Tos::ListIndexOfID(all, code);
  return i >= 0 ? all[i] : FullNamefromCode(code);
}

// the height of a picture species at an age, at its default yield class
double heightAt(int alternateCode, int age) {
  // Fixing the yield class leaves height dependent on species and age alone, so heights within one
  // preview can be compared with each other.
  return treeManager().treeHeight(alternateCode, defYieldClass(alternateCode), age);
}

// a tree of a picture species drawn into the preview's bitmap
bool placeTree(TtreeBm& tb, Tbm24& target, int alternateCode, int season, int cell, TPoint at, int h, bool multistem) {
  const int x = at.x, y = at.y;
  TtransparentBm24* strip = treeManager().getImage(alternateCode, season);
  // Nothing is drawn for a missing picture or a height of zero or less. The callers ignore the
  // result and still write the label, so a very low preview shows labels without trees.
  if (!strip || !strip->hasPixels() || h <= 0) return false;
  strip->setTargetBitmap(&target);
  tb.setBm(strip);
  // The strip is split into four cells, so cell must be 0 to 3; the callers pass k % 4, a season
  // number or 2.
  tb.setImagecnt(4);
  tb.imageindex = cell;
  if (multistem) tb.PlaceMultistem(x, y, h);
  else tb.Place(x, y, h);
  return true;
}

void fillWhite(Tbm24& bm) {
  TCanvas& c = bm.cv();
  c.brush.style = TBrushStyle::bsSolid;
  c.brush.color = clWhite;
  c.fillRect(TRect{0, 0, bm.width(), bm.height()});
}

// x and y give the middle of the text, not its corner: a text 40 pixels wide at x = 100 starts at
// 80.
void centredText(Tbm24& bm, int x, int y, const std::string& text) {
  TCanvas& c = bm.cv();
  c.font.setSize(8);
  c.font.color = clBlack;
  c.brush.style = TBrushStyle::bsClear;
  c.textOut(x - c.textWidth(text) / 2, y - c.textHeight(text) / 2, text);
  c.brush.style = TBrushStyle::bsSolid;
}
}  // namespace

// ---------------------------------------------------------------- TtreeView

TtreeView::TtreeView(TWinControl* aowner) : TQVcontrol(aowner), bm(std::make_unique<Tbm24>()) {
  colour = clWhite;
  tabs = child<Ttabs>(this, kids_);
  // The ids are the season numbers that later go to getImage, which is why winter, last in the
  // row, has id 0.
  tabs->add("spring", 1);
  tabs->add("summer", 2);
  tabs->add("autumn", 3);
  tabs->add("winter", 0);
  tabs->setItemid(1);
  tabs->hide();
  tabs->onTab = [this](Ttab* t) {
    // The season is stored before the callback runs, because the listener's redraw reads it from
    // the view.
    season = t->id;
    if (onSeason) onSeason(this);
  };
  onResize = [this](TWinControl*) { layout(true); };
}

TtreeView::~TtreeView() {
  // Detached first, so that no resize can reach layout, which uses tabs, while the children are
  // being destroyed.
  onResize = nullptr;
  kids_.clear();
}

void TtreeView::setProfile(TtreeProfile* p) {
  // Worked out before layout, which uses it to show or hide the tabs and so to size the bitmap. No
  // profile counts as not deciduous.
  deciduous = p && isDeciduousPicture(p->altSpecies());
  fprofile = nullptr;
  // No redraw is asked for here. TtreePanel::reenter is itself the onNeedRedraw handler and calls
  // setProfile, so a notification from this point would lead back into it; fprofile is also null
  // meanwhile, which keeps layout(true) silent too.
  layout(false);
  fprofile = p;
}

int TtreeView::bitmapTop() const { return tabs->visible() ? tabs->tabHeight() : 0; }

void TtreeView::layout(bool notify) {
  tabs->setBounds(0, 0, width(), tabs->tabHeight());
  // Must come before the bitmap is sized, since bitmapTop counts the tab height only while the
  // tabs are visible.
  tabs->setVisible(deciduous);
  // At least one pixel each way, even when the view is collapsed or lower than its tabs.
  bm->setsize(std::max(1, width()), std::max(1, height() - bitmapTop()));
  if (notify && fprofile && onNeedRedraw) onNeedRedraw(this);
}

void TtreeView::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  // Painting only copies the bitmap below the tabs. The trees were drawn into it earlier by the
  // redraw of whichever panel is using the view.
  bm->Draw(canvas, 0, bitmapTop());
}

// ---------------------------------------------------------------- TtreePanel

TtreePanel::TtreePanel(TWinControl* aowner, TtreeProfiles* p)
    : TQVcontrol(aowner), fprofiles(p), treeBm(std::make_unique<TtreeBm>()) {
  colour = dlgColour;
  auto& keep = kids_;
  menu = child<Tsidemenu>(this, keep);
  menu->add("create new tree character", 1);
  Tsidemenuitem* edit = menu->add("edit tree character", 2);
  // The submenu is rebuilt each time it is populated, so it follows renamed, added and deleted
  // characters. It starts at index 1 and thus leaves out the first character.
  edit->onPopulate = [this, edit](TObject*) {
    edit->menu->clear();
    for (int i = 1; i < fprofiles->count(); ++i) edit->menu->add(fprofiles->getItem(i)->name, i);
  };
  menu->add("delete this tree character", 3)->endOfGroup = true;
  menu->add("export tree characters and aliases", 4);
  menu->add("import tree characters and aliases", 5);
  menu->onClick = [this](TObject*) {
    // Both values are read before clearSel drops the selection. They have to be told apart because
    // the ids overlap: character 3 in the submenu also has id 3, yet must lead to doMenu(2, 3) and
    // not to deletion. A click on the edit item itself does nothing.
    const int id = static_cast<int>(menu->id());
    const bool entry = menu->selectedMenuItem() != nullptr;
    menu->clearSel();
    // an entry of "edit tree character" carries the index of its character
    if (entry) doMenu(2, id);
    else if (id != 2) doMenu(id, 0);
  };
  nameEdit = child<Tedit>(this, keep);
  nameEdit->onChange = [this](TObject*) { nameTyped(nameEdit->gettext()); };
  speciesBox = child<TcoreSpeciesBox>(this, keep);
  speciesBox->onClick = [this](TObject*) { speciesChosen(speciesBox->itemId()); };
  defaultBox = child<TcheckBox>(this, keep);
  defaultBox->setCaption("default tree character for species");
  defaultBox->onClick = [this](TObject*) { defaultTicked(defaultBox->checked()); };
  bushBox = child<TcheckBox>(this, keep);
  bushBox->setCaption("as bush (no lower trunk)");
  bushBox->onClick = [this](TObject*) { bushTicked(bushBox->checked()); };
  multiSlider = slider(this, keep, "% that are multi-stem ", 0, 100, "%");
  tabs = child<Ttabs>(this, keep);
  tabs->add("Mature tree", 1);
  tabs->add("Sapling", 2);
  tabs->setItemid(1);
  tabs->onTab = [this](Ttab*) {
    refreshControls();
    redraw();
  };
  densityBox = child<TcheckBox>(this, keep);
  densityBox->setCaption("adjust canopy and width according to planting density");
  densityBox->onClick = [this](TObject*) { densityTicked(densityBox->checked()); };
  canopySlider = slider(this, keep, "canopy height", 0, 100, "%");
  widthSlider = slider(this, keep, "width", 10, 200, "%");
  upliftSlider = slider(this, keep, "edge uplift", 0, 100, "%");
  ageBox = child<TcomboBox>(this, keep);
  // The item id is the age itself, so ageChosen can store it directly.
  for (int y = 5; y <= 20; ++y) ageBox->add(std::to_string(y) + " years", y);
  ageBox->onClick = [this](TObject*) { ageChosen(ageBox->itemId()); };
  canopyYSlider = slider(this, keep, "sapling canopy height", 0, 100, "%");
  widthYSlider = slider(this, keep, "sapling width", 10, 100, "%");
  upliftYSlider = slider(this, keep, "sapling edge uplift", 0, 100, "%");
  // All these sliders share one handler, which tells them apart by the captured pointer.
  for (TsliderLite2* s : {multiSlider, canopySlider, widthSlider, upliftSlider, canopyYSlider, widthYSlider,
                          upliftYSlider})
    s->onChange = [this, s](TObject*) { sliderMoved(s); };
  onResize = [this](TWinControl*) { doResize(); };
  // Has to run before the panel's height is taken below, as it gives upliftSlider its place.
  doResize();
  // as tall as its rows, which the side item takes as the panel's height when it is given it
  setBounds(left(), top(), width(), upliftSlider->boundsRect().bottom + gp(6));
  refreshControls();
}

TtreePanel::~TtreePanel() {
  onResize = nullptr;
  // The view is not owned and its callbacks capture this panel, so they are removed before the
  // panel goes. A view that is still set must therefore be alive at this point.
  if (fview) {
    fview->onSeason = nullptr;
    fview->onNeedRedraw = nullptr;
  }
  kids_.clear();
}

void TtreePanel::fillSpecies() {
  // doResize calls this on every resize, but the list is filled only on the first.
  if (filled_) return;
  filled_ = true;
  speciesBox->clear();
  for (int code : coreSpecies) speciesBox->add(speciesName(code), code);
  TStringList& all = treeManager().species();
  for (int i = 0; i < all.count(); ++i) {
    int code = Tos::ListID(all, i);
    // Core species were added above, so they are skipped here and appear only once.
    if (!isCore(code)) speciesBox->add(all[i], code);
  }
}

void TtreePanel::doResize() {
  fillSpecies();
  // Below 200 units the layout stops shrinking; at that width the boxes beside the captions are
  // still 200 - 170 - 8 = 22 units wide.
  const int w = std::max(gp(200), width());
  const int x = gp(170), cw = w - x - gp(8);
  menu->setBounds(0, 0, w, menu->naturalHeight());
  int y = menu->height() + gp(6);
  nameEdit->setBounds(x, y, cw, gp(22));
  speciesBox->setBounds(x, y += gp(28), cw, gp(22));
  defaultBox->setBounds(gp(8), y += gp(28), w - gp(16), gp(20));
  bushBox->setBounds(gp(8), y += gp(24), w - gp(16), gp(20));
  multiSlider->setBounds(gp(8), y += gp(26), w - gp(16), gp(40));
  tabs->setBounds(0, y += gp(46), w, tabs->tabHeight());
  y += tabs->tabHeight() + gp(6);
  densityBox->setBounds(gp(8), y, w - gp(16), gp(20));
  // Shares its row with densityBox, just as each sapling slider shares one with its mature
  // counterpart. refreshControls shows only the set that belongs to the chosen tab.
  ageBox->setBounds(x, y, gp(100), gp(22));
  y += gp(28);
  canopySlider->setBounds(gp(8), y, w - gp(16), gp(40));
  canopyYSlider->setBounds(gp(8), y, w - gp(16), gp(40));
  y += gp(46);
  widthSlider->setBounds(gp(8), y, w - gp(16), gp(40));
  widthYSlider->setBounds(gp(8), y, w - gp(16), gp(40));
  y += gp(46);
  upliftSlider->setBounds(gp(8), y, w - gp(16), gp(40));
  upliftYSlider->setBounds(gp(8), y, w - gp(16), gp(40));
}

void TtreePanel::setTreeView(TtreeView* view) {
  fview = view;
  if (fview) fview->setProfile(fprofile);
}

// Needs a profile, and speciesBox must already show its species, because the caption is taken from
// the box's text. The tick means that the species' default is this very character, compared by
// pointer.
void TtreePanel::captionDefault() {
  defaultBox->setCaption("default character for \"" + speciesBox->gettext() + "\"");
  defaultBox->setchecked(fprofiles->getDefault(fprofile->species()) == fprofile);
}

// Shows a character, or none when p is null. The fields go to the controls first, then the view
// gets the profile, which may resize its bitmap, and only then is the preview drawn.
void TtreePanel::setTreeProfile(TtreeProfile* p) {
  fprofile = p;
  if (fview) fview->onSeason = [this](TObject*) { redraw(); };
  if (fprofile) {
    nameEdit->settext(fprofile->name);
    speciesBox->setselid(fprofile->species());
    bushBox->setchecked(fprofile->asBush);
    multiSlider->setValue(fprofile->multistem);
    densityBox->setchecked(fprofile->setFromDensity);
    canopySlider->setValue(fprofile->canopy * 100);
    widthSlider->setValue(fprofile->stretch * 100);
    upliftSlider->setValue(fprofile->uplift * 100);
    ageBox->setselid(fprofile->saplingAge);
    canopyYSlider->setValue(fprofile->canopyY * 100);
    widthYSlider->setValue(fprofile->stretchY * 100);
    upliftYSlider->setValue(fprofile->upliftY * 100);
    const double d = fprofile->getDefaultCanopy();
    treeBm->defaultCanopy = d;
    treeBm->stretch = fprofile->stretch;
    treeBm->uplift = fprofile->uplift;
    treeBm->asBush = fprofile->asBush;
    // The stored canopy is a fraction of the way from the species' default canopy to 0.9. With a
    // default of 0.3, 0 gives 0.3, 0.5 gives 0.6 and 1 gives 0.9.
    treeBm->canopy = d + (0.9 - d) * fprofile->canopy;
    captionDefault();
  }
  // with none, the controls keep what they showed and are disabled
  if (fview) fview->setProfile(fprofile);
  refreshControls();
  redraw();
}

// Takes over the view: the profile is set again and onNeedRedraw now points to this panel,
// replacing any handler that was there before.
void TtreePanel::reenter(TObject*) {
  if (fview) {
    fview->setProfile(fprofile);
    fview->onNeedRedraw = [this](TObject* s) { reenter(s); };
  }
  redraw();
}

void TtreePanel::refreshControls() {
  const bool on = fprofile != nullptr;
  const bool mature = tabs->itemid() != 2;
  nameEdit->setenabled(on);
  speciesBox->setEnabled(on);
  defaultBox->setEnabled(on);
  bushBox->setEnabled(on);
  multiSlider->setenable(on);
  tabs->setEnabled(on);
  densityBox->setEnabled(on);
  ageBox->setEnabled(on);
  // The test of on comes first, so fprofile is not read when there is none.
  const bool density = on && fprofile->setFromDensity, bush = on && fprofile->asBush;
  // Canopy height is locked both for a bush, which has no lower trunk, and when planting density
  // sets it. Density also locks the mature width, but leaves the sapling values free.
  canopySlider->setenable(on && !density && !bush);
  widthSlider->setenable(on && !density);
  upliftSlider->setenable(on);
  canopyYSlider->setenable(on && !bush);
  widthYSlider->setenable(on);
  upliftYSlider->setenable(on);
  for (TWinControl* c : std::initializer_list<TWinControl*>{densityBox, canopySlider, widthSlider, upliftSlider})
    c->setVisible(mature);
  for (TWinControl* c : std::initializer_list<TWinControl*>{ageBox, canopyYSlider, widthYSlider, upliftYSlider})
    c->setVisible(!mature);
  // Editing and exporting need more than the first character, which the edit submenu does not
  // list.
  const bool several = fprofiles->count() > 1;
  menu->enable(2, several);
  menu->enable(4, several);
  menu->enable(3, on);
}

// Five ages spread evenly from 1 to the age of maturity, rounded to whole years. For 10 the steps
// are 1, 3.25, 5.5, 7.75 and 10, giving 1, 3, 6, 8 and 10. An age below 1 is taken as 1, so all
// five are then 1.
std::array<int, 5> TtreePanel::previewAges(int saplingAge) {
  std::array<int, 5> ages{};
  const double s = std::max(1, saplingAge);
  for (int k = 0; k < 5; ++k) ages[static_cast<size_t>(k)] = roundEven(k * (s - 1) / 4 + 1);
  return ages;
}

// Draws the character at five ages, with a second row of multi-stem trees if it has any. Without a
// profile the preview is left white.
void TtreePanel::redraw() {
  rowsDrawn = 0;
  if (!fview) return;
  Tbm24& bm = *fview->bm;
  fillWhite(bm);
  if (fprofile) {
    const int alt = fprofile->altSpecies();
    const int s = fprofile->saplingAge;
    // The height at maturity is the scale: a tree of that height fills its half of the bitmap,
    // before room for the label is taken off.
    const double H = heightAt(alt, s);
    const int half = bm.height() / 2;
    const std::array<int, 5> ages = previewAges(s);
    // Shares of the width, adding up to 1, with more room for older trees: a bitmap 400 wide gives
    // 40, 60, 80, 100 and 120.
    const double shares[5] = {0.10, 0.15, 0.20, 0.25, 0.30};
    const double d = fprofile->getDefaultCanopy();
    rowsDrawn = fprofile->multistem > 0 ? 2 : 1;
    for (int row = 0; row < rowsDrawn; ++row) {
      const int bottom = row == 0 ? half : bm.height();
      double left = 0;
      for (int k = 0; k < 5; ++k) {
        const double bw = bm.width() * shares[k];
        const int age = ages[static_cast<size_t>(k)];
        // How far the tree has moved from sapling to mature shape. At 6 of 10 years f is 0.6, so a
        // width of 0.5 as sapling and 1.0 when mature becomes 0.8. The last tree has f = 1 and
        // shows the mature values.
        const double f = std::min(static_cast<double>(age) / s, 1.0);
        treeBm->stretch = fprofile->stretchY + f * (fprofile->stretch - fprofile->stretchY);
        treeBm->uplift = fprofile->upliftY + f * (fprofile->uplift - fprofile->upliftY);
        treeBm->defaultCanopy = d;
        // The canopy fraction is blended first and then mapped to the range from the default
        // canopy to 0.9, as in setTreeProfile.
        treeBm->canopy = d + (fprofile->canopyY + f * (fprofile->canopy - fprofile->canopyY)) * (0.9 - d);
        treeBm->asBush = fprofile->asBush;
        // Without a height at maturity the box is 0, which makes th negative, and placeTree then
        // draws nothing.
        const int boxH = H > 0 ? roundEven(half * heightAt(alt, age) / H) : 0;
        // The 20 pixels leave room for the label: the trunk stands 18 above the bottom of the row
        // and the text is centred 10 above it.
        double th = boxH - 20;
        // A widened tree is drawn lower in proportion: 80 pixels at a stretch of 1.25 become 64.
        if (treeBm->stretch > 1) th /= treeBm->stretch;
        const int cx = static_cast<int>(left + bw / 2);
        // With five trees and four cells, the last tree uses the first cell again.
        placeTree(*treeBm, bm, alt, fview->season, k % 4, {cx, bottom - 18}, static_cast<int>(th), row == 1);
        std::string label = age == 1 ? "1 year" : std::to_string(age) + " years";
        if (k == 4) label += " and more";
        if (row == 1) label += " multi-stem";
        centredText(bm, cx, bottom - 10, label);
        left += bw;
      }
    }
  }
  fview->invalidate();
}

void TtreePanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = colour;
  // Covers whatever the base class painted, so it has to come before the captions.
  canvas.fillRect(clientRect());
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.font.setSize(9);
  // beside their boxes, in silver while the boxes are disabled (no character shown)
  if (fontman) {
    fontman->CaptionL(canvas, nameEdit, "name of character");
    fontman->CaptionL(canvas, speciesBox, "species to preview");
    // the age box stands alone on the sapling tab: its caption says what the years are
    fontman->CaptionL(canvas, ageBox, "age of maturity");
  }
  canvas.brush.style = TBrushStyle::bsSolid;
}

// This handler and those below use fprofile without testing it. They rely on refreshControls
// disabling the controls while no character is set.
void TtreePanel::nameTyped(const std::string& text) { fprofile->name = text; }

void TtreePanel::speciesChosen(int code) {
  // Comes first, since the default canopy, the caption and the picture species all depend on it.
  fprofile->setSpecies(code);
  treeBm->defaultCanopy = fprofile->getDefaultCanopy();
  captionDefault();
  // The new species may have season pictures where the old one had none, or the reverse, so the
  // view must rearrange its tabs and bitmap before the redraw.
  if (fview) fview->setProfile(fprofile);
  redraw();
}

void TtreePanel::defaultTicked(bool) {
  // a click on the box, ticking or unticking, makes this character its species' default
  fprofiles->setDefault(fprofile->species(), fprofile);
}

void TtreePanel::bushTicked(bool on) {
  fprofile->asBush = on;
  treeBm->asBush = on;
  // Being a bush locks or frees both canopy sliders.
  refreshControls();
  redraw();
}

void TtreePanel::densityTicked(bool on) {
  fprofile->setFromDensity = on;
  refreshControls();
  redraw();
}

void TtreePanel::sliderMoved(TsliderLite2* s) {
  const double v = s->value() / 100;
  const double d = fprofile->getDefaultCanopy();
  // The multi-stem share is kept as a whole percentage; the other sliders are stored as fractions.
  // The commas make each branch below a single statement that updates both the profile and treeBm.
  if (s == multiSlider) fprofile->multistem = s->valuei();
  else if (s == canopySlider) fprofile->canopy = v, treeBm->canopy = d + (0.9 - d) * v;
  else if (s == widthSlider) fprofile->stretch = v, treeBm->stretch = v;
  else if (s == upliftSlider) fprofile->uplift = v, treeBm->uplift = v;
  else if (s == canopyYSlider) fprofile->canopyY = v, treeBm->canopy = d + (0.9 - d) * v;
  else if (s == widthYSlider) fprofile->stretchY = v, treeBm->stretch = v;
  else if (s == upliftYSlider) fprofile->upliftY = v, treeBm->uplift = v;
  redraw();
}

void TtreePanel::ageChosen(int years) { fprofile->saplingAge = years; }

// index is used only by id 2, where it is the character's place in fprofiles.
void TtreePanel::doMenu(int id, int index) {
  switch (id) {
    case 1: setTreeProfile(fprofiles->getItem(fprofiles->add())); break;
    case 2: setTreeProfile(fprofiles->getItem(index)); break;
    case 3: {
      // the first character stays
      int i = fprofiles->find(fprofile);
      if (i > 0) fprofiles->Delete(i);
      // Clears the pointer here and in the view, so neither keeps a deleted character.
      setTreeProfile(nullptr);
      break;
    }
    case 4:
    case 5: {
      Tpick pick(this);
      pick.allowOverwrite = true;
      const int x = menu->screenx(), y = menu->screeny();
      if (id == 4) {
        // Cancelling the dialog leaves everything as it was.
        if (!pick.Save(x, y, "trees", fileSqlite)) return;
        TliteDB db;
        db.setfile(pick.filename());
        fprofiles->exportTo(db);
        done();
      } else {
        if (!pick.Open(x, y, "trees", fileSqlite)) return;
        TliteDB db;
        db.setfile(pick.filename());
        fprofiles->importFrom(db);
        // The panel does not go on showing a character picked before the import.
        setTreeProfile(nullptr);
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------- TaliasPanel

TaliasPanel::TaliasPanel(TWinControl* aowner, TtreeProfiles* p)
    : TQVcontrol(aowner), fprofiles(p), treeBm(std::make_unique<TtreeBm>()) {
  colour = dlgColour;
  auto& keep = kids_;
  speciesBox = child<TcomboBox>(this, keep);
  speciesBox->onClick = [this](TObject*) { speciesChosen(speciesBox->itemId()); };
  baseBox = child<TcomboBox>(this, keep);
  baseBox->onClick = [this](TObject*) { baseChosen(baseBox->itemId()); };
  base2Box = child<TcomboBox>(this, keep);
  base2Box->onClick = [this](TObject*) { base2Chosen(base2Box->itemId()); };
  // The range is provisional; setHeightRange replaces it once a species is chosen.
  heightSlider = slider(this, keep, "height after 25 years", 0, 50, "m");
  heightSlider->onChange = [this](TObject*) { heightChosen(heightSlider->value()); };
  redSlider = slider(this, keep, "red tint", -50, 50, "%");
  greenSlider = slider(this, keep, "green tint", -50, 50, "%");
  blueSlider = slider(this, keep, "blue tint", -50, 50, "%");
  for (TsliderLite2* s : {redSlider, greenSlider, blueSlider}) s->onChange = [this, s](TObject*) { tintChosen(s); };
  onResize = [this](TWinControl*) { doResize(); };
  // Must follow the creation of all controls: the first call reaches speciesChosen through
  // fillOnce, and that sets the boxes and sliders.
  doResize();
  setBounds(left(), top(), width(), blueSlider->boundsRect().bottom + gp(6));
}

TaliasPanel::~TaliasPanel() {
  onResize = nullptr;
  if (fview) fview->onNeedRedraw = nullptr;
  kids_.clear();
}

void TaliasPanel::fillOnce() {
  if (filled_) return;
  filled_ = true;
  TStringList& all = treeManager().species();
  for (int i = 0; i < all.count(); ++i) {
    int code = Tos::ListID(all, i);
    // Only species outside the core list can be given an alias here; the core species are offered
    // below as the pictures to base them on.
    if (!isCore(code)) speciesBox->add(all[i], code);
  }
  // the core species in the order of the list
  for (int i = 0; i < all.count(); ++i) {
    int code = Tos::ListID(all, i);
    if (isCore(code)) {
      baseBox->add(all[i], code);
      base2Box->add(all[i], code);
    }
  }
  // The first species is selected straight away, so the handlers have an alias to edit. With an
  // empty list nothing is chosen.
  if (speciesBox->count() > 0) {
    speciesBox->setIndex(0);
    speciesChosen(speciesBox->itemId());
  }
}

void TaliasPanel::doResize() {
  const int w = std::max(gp(200), width());
  const int x = gp(90), cw = w - x - gp(8);
  int y = gp(6);
  speciesBox->setBounds(x, y, cw, gp(22));
  baseBox->setBounds(x, y += gp(28), cw, gp(22));
  base2Box->setBounds(x, y += gp(28), cw, gp(22));
  heightSlider->setBounds(gp(8), y += gp(28), w - gp(16), gp(40));
  redSlider->setBounds(gp(8), y += gp(46), w - gp(16), gp(40));
  greenSlider->setBounds(gp(8), y += gp(46), w - gp(16), gp(40));
  blueSlider->setBounds(gp(8), y += gp(46), w - gp(16), gp(40));
  fillOnce();
}

void TaliasPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.brush.color = colour;
  canvas.fillRect(clientRect());
  canvas.brush.style = TBrushStyle::bsClear;
  canvas.font.setSize(9);
  if (fontman) {
    fontman->CaptionL(canvas, speciesBox, "species");
    fontman->CaptionL(canvas, baseBox, "based on");
    fontman->CaptionL(canvas, base2Box, "and");
  }
  canvas.brush.style = TBrushStyle::bsSolid;
}

void TaliasPanel::setTreeView(TtreeView* view) { fview = view; }

double TaliasPanel::height25() const {
  // The height of the base picture itself, without htFactor.
  return heightAt(fprofiles->alias(species).altspecies, 25);
}

// The slider runs from 0.2 to 1.8 times the base picture's height at 25 years. For 20 m that is 4
// to 36 m, and a factor of 1.2 puts it at 24. The limits are set before the value.
void TaliasPanel::setHeightRange() {
  const int h25 = roundEven(height25());
  heightSlider->min = roundEven(0.2 * h25);
  // a picture species without heights at 25 years gives the range 0 to 0, which the slider
  // would divide by: it keeps one metre
  heightSlider->max = std::max(heightSlider->min + 1, static_cast<double>(roundEven(1.8 * h25)));
  heightSlider->minCaption = std::to_string(static_cast<int>(heightSlider->min)) + "m";
  heightSlider->maxCaption = std::to_string(static_cast<int>(heightSlider->max)) + "m";
  heightSlider->setValue(h25 * fprofiles->alias(species).htFactor);
  heightSlider->invalidate();
}

void TaliasPanel::speciesChosen(int code) {
  // Set first, because setHeightRange and redraw look up the alias through it.
  species = code;
  TtreeAlias& a = fprofiles->alias(code);
  baseBox->setselid(a.altspecies);
  const bool mixed = isMixed(code);
  if (mixed) base2Box->setselid(a.altSpecies2);
  base2Box->setVisible(mixed);
  // paint also captions base2Box, whose visibility may just have changed.
  invalidate();
  redSlider->setValue(a.redTint);
  greenSlider->setValue(a.greenTint);
  blueSlider->setValue(a.blueTint);
  setHeightRange();
  redraw();
}

void TaliasPanel::baseChosen(int code) {
  fprofiles->alias(species).altspecies = code;
  // htFactor is kept while the base height changes, so the slider moves: at 1.2, going from a 20 m
  // picture to a 15 m one changes 24 m to 18 m.
  setHeightRange();
  redraw();
}

void TaliasPanel::base2Chosen(int code) {
  // The height range stays, since height25 looks only at the first base species.
  fprofiles->alias(species).altSpecies2 = code;
  redraw();
}

void TaliasPanel::heightChosen(double metres) {
  const double h = height25();
  // Avoids dividing by zero, and the negated test also stops a NaN. Otherwise 24 m over a base of
  // 20 m is stored as 1.2. No redraw follows, because the preview does not use the factor.
  if (!(h > 0)) return;
  fprofiles->alias(species).htFactor = metres / h;
}

void TaliasPanel::tintChosen(TsliderLite2* s) {
  TtreeAlias& a = fprofiles->alias(species);
  const int v = s->valuei();
  if (s == redSlider) a.redTint = v;
  else if (s == greenSlider) a.greenTint = v;
  else if (s == blueSlider) a.blueTint = v;
  redraw();
}

void TaliasPanel::reenter(TObject*) {
  if (fview) {
    // Without a profile the view hides its season tabs, which are not needed as all four seasons
    // are drawn together.
    fview->setProfile(nullptr);
    fview->onNeedRedraw = [this](TObject* s) { reenter(s); };
  }
  redraw();
}

void TaliasPanel::redraw() {
  if (!fview) return;
  Tbm24& bm = *fview->bm;
  fillWhite(bm);
  const TtreeAlias& a = fprofiles->alias(species);
  treeBm->redTint = a.redTint;
  treeBm->greenTint = a.greenTint;
  treeBm->blueTint = a.blueTint;
  // The shape is held neutral, so that the preview varies only with the pictures and the tint.
  treeBm->stretch = 1;
  treeBm->uplift = 0;
  treeBm->canopy = 0;
  treeBm->asBush = false;
  const int w = bm.width(), ht = bm.height();
  const int d = roundEven(0.05 * w);
  // A mixed species with no second picture chosen is drawn as a single tree.
  const bool mixed = isMixed(species) && a.altSpecies2 > 0;
  // A mixed species becomes two trees, each 5% of the width from the centre: 20 pixels either side
  // on a bitmap 400 wide. The default canopy is set before each one, as it belongs to the picture
  // species.
  auto tree = [&](int season, int cell, int x, int y, int h) {
    if (mixed) {
      treeBm->defaultCanopy = defaultCanopyOf(a.altspecies);
      placeTree(*treeBm, bm, a.altspecies, season, cell, {x - d, y}, h, false);
      treeBm->defaultCanopy = defaultCanopyOf(a.altSpecies2);
      placeTree(*treeBm, bm, a.altSpecies2, season, cell, {x + d, y}, h, false);
    } else {
      treeBm->defaultCanopy = defaultCanopyOf(a.altspecies);
      placeTree(*treeBm, bm, a.altspecies, season, cell, {x, y}, h, false);
    }
  };
  // The first base species alone decides between four seasons and one tree, also for a mixed
  // species.
  if (isDeciduousPicture(a.altspecies)) {
    // Two rows fit: on a bitmap 300 high the trees are 120 tall and stand at 135 and 285, so their
    // tops are at 15 and 165.
    const int h = roundEven(0.4 * ht);
    const struct {
      int season, x, y;
      const char* label;
    } four[] = {{1, w / 4, roundEven(0.45 * ht), "spring"},
                {2, 3 * w / 4, roundEven(0.45 * ht), "summer"},
                {3, w / 4, roundEven(0.95 * ht), "autumn"},
                {0, 3 * w / 4, roundEven(0.95 * ht), "winter"}};
    for (const auto& t : four) {
      // The season number doubles as the cell, so each quarter also shows a different tree from
      // its strip.
      tree(t.season, t.season, t.x, t.y, h);
      centredText(bm, t.x, t.y + 8, t.label);
    }
  } else {
    tree(2, 2, w / 2, roundEven(0.8 * ht), roundEven(0.6 * ht));
  }
  fview->invalidate();
}
