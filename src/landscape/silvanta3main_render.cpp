/*
 * Offers the display choices for woodland (option, year, density, grey shading and aspect ratio)
 * and passes them on. The controls share doClick, which updates the woodland or the viewpoints, or
 * writes a setting to the project's database, and then calls onRefreshNeeded. Going the other way,
 * setPage rebuilds the option list and doResize lays the controls out and reloads the stored
 * settings. The project's database must therefore be open before the panel is clicked or reaches
 * 100 pixels in width.
 */
#include "landscape/silvanta3main_render.h"

#include "controls/r_edit_check.h"
#include "controls/r_edit_list.h"
#include "controls/r_edit_slider.h"
#include "platform/p_canvas.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "raster/r_Font.h"
#include "project/s3_project.h"
#include "project/s3_woodland.h"
#include "services/r_wait.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"

#include <cmath>

namespace {
TsettingsDB& prefs() { return r_settings::settings(); }
const char* const group = "woodland";
}  // namespace

TrenderPanel::TrenderPanel(TWinControl* owner, Tsilvanta* p) : TQVcontrol(owner), project(p) {
  // A borrowed pointer taken once: the project must keep this same woodland object for as long as
  // the panel lives.
  woodland = p->woodland.get();
  optionsBox = std::make_unique<TlistBox>(this);
  optionsBox->itemHeight = 14;
  optionsBox->onListClick = [this](TObject*) { doClick(optionsBox.get()); };
  yearBox = std::make_unique<TcomboBox>(this);
  // The item id is the year itself, so doClick can use itemId() directly without adding an offset.
  for (int y = 1940; y <= 2100; ++y) yearBox->add(std::to_string(y), y);
  yearBox->onClick = [this](TObject*) { doClick(yearBox.get()); };
  greyBox = std::make_unique<TcheckBox>(this);
  greyBox->setCaption("Show the Forest Inventory in grey");
  greyBox->setColour(dlgColour);
  greyBox->onClick = [this](TObject*) { doClick(greyBox.get()); };
  greyBaseBox = std::make_unique<TcheckBox>(this);
  greyBaseBox->setCaption("Show the background in grey");
  greyBaseBox->setColour(dlgColour);
  greyBaseBox->onClick = [this](TObject*) { doClick(greyBaseBox.get()); };
  densityBox = std::make_unique<TsliderLite2>(this);
  densityBox->min = 10;
  densityBox->max = 100;
  densityBox->units = "%";
  densityBox->minCaption = "10%";
  densityBox->maxCaption = "100%";
  densityBox->caption = "visual density";
  densityBox->onChange = [this](TObject*) { doClick(densityBox.get()); };
  aspectSlider = std::make_unique<TsliderLite2>(this);
  aspectSlider->min = 1;
  aspectSlider->max = 5;
  aspectSlider->step = 0.05;
  aspectSlider->decplaces = 2;
  aspectSlider->caption = "aspect ratio";
  // Set before onChange is assigned, so the starting value cannot come back through doClick as a
  // user's change.
  aspectSlider->setValue(p->viewPoints->aspect());
  aspectSlider->onChange = [this](TObject*) { doClick(aspectSlider.get()); };
  // Comes after the controls are made, because setPage reaches doResize and UpdateButtons, which
  // use them.
  setPage(1);
  onResize = [this](TWinControl*) { doResize(); };
}

TrenderPanel::~TrenderPanel() = default;

bool TrenderPanel::temporal() const { return woodland->isTemporal(); }

void TrenderPanel::setPage(int page) {
  fpage = page;
  // Read before the list is cleared, or the selection would be lost; an empty list, as at
  // construction, gives 4. Page 2 replaces it with the woodland's own option.
  int option = optionsBox->count() > 0 ? optionsBox->getItemId() : 4;
  optionsBox->items().clear();
  if (page == 2) {
    for (int code : {woWinter, woSpring, woSummer, woAutumn}) optionsBox->add(optionname(code), code);
    option = woodland->foption;
  }
  optionsBox->add("species code colour", 4);
  optionsBox->add("age", 6);
  optionsBox->add("felling", 7);
  if (temporal()) {
    optionsBox->add("schematic", 8);
    optionsBox->add("management category", 9);
  }
  optionsBox->add("stocking density", 10);
  optionsBox->setItemID(option);
  setOption(option);
  // The number of entries sets the list's height, so the controls below it have to move after a
  // refill.
  doResize();
  if (temporal()) yearBox->setselid(woodland->fyear);
}

int TrenderPanel::getOption() const { return optionsBox->getItemId(); }

// A negative value stands for the woodland's current option, and one that is not in the list
// becomes 4: asking for 8 on a woodland that is not temporal selects 4. A value equal to the
// current option returns at once and leaves the list selection alone. Unlike doClick, this neither
// writes the setting nor calls doRefresh.
void TrenderPanel::setOption(int value) {
  if (value == woodland->foption) return;
  if (value < 0) value = woodland->foption;
  bool listed = false;
  for (int i = 0; i < optionsBox->count(); ++i) listed = listed || optionsBox->id(i) == value;
  if (!listed) value = 4;
  optionsBox->setItemID(value);
  woodland->setOption(value);
  UpdateButtons();
}

void TrenderPanel::reenter() {
  setPage(2);
  // Needed for a narrow panel: on page 2 setOption finds the option unchanged and returns early,
  // and doResize stops below 100 pixels, so neither would update the buttons.
  UpdateButtons();
}

// An exception ends the update at that point and is swallowed, so callers such as doResize carry
// on.
void TrenderPanel::UpdateButtons() {
  try {
    greyBox->setEnabled(!greyBaseBox->checked());
    // Density can be set just for options below 4; species code colour, age and the later entries
    // disable it.
    densityBox->setenable(woodland->foption < 4);
    yearBox->setEnabled(temporal());
    invalidate();
  } catch (...) {
  }
}

void TrenderPanel::doClick(TObject* sender) {
  TliteDB* db = project->db.get();
  bool handled = false;
  if (sender == optionsBox.get()) {
    woodland->setOption(optionsBox->getItemId());
    // Saves what the woodland holds after the call, not what the list asked for; the year below is
    // treated the same way.
    prefs().writeInt(*db, group, "render option", woodland->foption);
    UpdateButtons();
    handled = true;
  }
  if (sender == yearBox.get()) {
    const int year = yearBox->itemId();
    wait("updating data for " + std::to_string(year));
    woodland->setYear(year);
    prefs().writeInt(*db, group, "year", woodland->fyear);
    waitHide();
    waitFree();
    handled = true;
  }
  if (sender == densityBox.get()) {
    // Rounded to a whole percentage, so 72.6 is stored as 73. The woodland object is not told; the
    // value goes to the settings alone.
    prefs().writeInt(*db, group, "visual density", static_cast<int>(std::lrint(densityBox->value())));
    handled = true;
  }
  if (sender == aspectSlider.get()) {
    project->viewPoints->setaspect(aspectSlider->value());
    // Raised before doRefresh, so that the refresh handler can tell a new aspect ratio from the
    // other changes.
    project->viewPoints->aspectChanged = true;
    handled = true;
  }
  if (sender == greyBox.get()) {
    prefs().writeBool(*db, group, "grey forest inventory", greyBox->checked());
    handled = true;
  }
  if (sender == greyBaseBox.get()) {
    prefs().writeBool(*db, group, "grey base", greyBaseBox->checked());
    UpdateButtons();
    handled = true;
  }
  // Runs after the settings are written, so a handler that reads them back gets the new values. An
  // unknown sender causes no refresh.
  if (handled) doRefresh();
}

void TrenderPanel::doRefresh() {
  if (onRefreshNeeded) onRefreshNeeded();
}

void TrenderPanel::doResize() {
  if (width() < 100) return;
  const int L = os->gp(8);
  // With 14-pixel rows, a list of four entries is 4 * 14 + 4 = 60 pixels high, and y carries the
  // offset down from there.
  const int listH = optionsBox->count() * optionsBox->itemHeight + 4;
  optionsBox->setBounds(L, os->gp(24), width() - 2 * L, listH);
  const int boxW = width() - 2 * L;
  int y = os->gp(24) + listH + os->gp(6);
  // the check boxes then fit their widths to their captions
  greyBaseBox->setBounds(L, y, greyBox->width(), os->gp(16));
  y += os->gp(20);
  greyBox->setBounds(L, y, greyBaseBox->width(), os->gp(16));
  y += os->gp(16) + os->gp(24);
  densityBox->setBounds(L, y, os->gp(160), os->gp(22));
  y += os->gp(22) + os->gp(28);
  aspectSlider->setBounds(L, y, os->gp(160), os->gp(22));
  yearBox->setBounds(L + boxW - os->gp(80), y, os->gp(80), os->gp(20));
  yearBox->setVisible(temporal());
  // The stored settings overwrite what the controls show at each layout, which is why doClick must
  // save a change first. A project without stored values gets both boxes unchecked and 100%
  // density.
  greyBox->setchecked(prefs().readBool(*project->db, group, "grey forest inventory", false));
  greyBaseBox->setchecked(prefs().readBool(*project->db, group, "grey base", false));
  densityBox->setValue(prefs().readInt(*project->db, group, "visual density", 100));
  UpdateButtons();
}

void TrenderPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  // solid: the canvas keeps the clear brush of the captions below from the last paint
  canvas.brush.color = dlgColour;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(clientRect());
  canvas.pen.color = 0x808080;
  canvas.moveTo(width() - 1, 0);
  canvas.lineTo(width() - 1, height());
  canvas.brush.style = TBrushStyle::bsClear;
  // Without a font manager the background and the right edge are still drawn, just not the
  // captions.
  if (!fontman) return;
  fontman->CaptionT(canvas, optionsBox.get(), "Display woodlands for:");
  fontman->CaptionL(canvas, yearBox.get(), "year");
}
