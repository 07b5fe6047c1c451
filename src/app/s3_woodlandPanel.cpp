/*
 * Stacks a side menu, an opacity slider and a legend, and ties them to the woodland of the open
 * project. Clicks on the menu and slider moves both arrive in doClick, which asks for a year, a
 * file or a confirmation and hands the answer to one of the action methods. These change the
 * woodland, write year, theme or opacity to the project's settings when its database is open, and
 * redraw the map through mapPage if there is one. setProject has to run before the panel can be
 * laid out, because it makes the legend that the layout methods wait for.
 */
#include "app/s3_woodlandPanel.h"

#include "app/s3_compartmentPanel.h"
#include "app/s3_legend.h"
#include "app/s3_mapPage.h"
#include "mapview/s3_events.h"
#include "app/s3_scalePanel.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_scroll.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_slider.h"
#include "geometry/r_base_view.h"
#include "landscape/silvanta3main_preview.h"
#include "mapview/r_viewPanel2.h"
#include "platform/p_window.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_woodland.h"
#include "services/r_base_filekinds.h"
#include "raster/r_Font.h"
#include "services/r_date.h"
#include "storage/r_settings.h"
#include "terrain3d/r_fov.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"

#include <cmath>

namespace {
int gp(int v) { return os->gp(v); }
constexpr const char* group = "woodland";
}  // namespace

// Builds the menu and the slider only. The ids given here are the ones doClick switches on, so an
// entry added to the menu needs a case there too.
TwoodlandPanel::TwoodlandPanel(TWinControl* owner, TsideItem* item) : TQVcontrol(owner), sideItem(item) {
  colour = Tos::FadeColour(dlgColour, clWhite, 30);
  stripHt = gp(32);
  menu = std::make_unique<Tsidemenu>(this);
  menu->add("current year", itemYear);
  menu->add("approval year", itemApprovalYear);
  menu->add("export woodland polygons", itemExport);
  menu->add("update woodland polygons from file", itemUpdate);
  menu->add("delete all woodland polygons", itemDeleteAll);
  // The themes on offer depend on the woodland, so this submenu is left empty here and doPopulate
  // fills it on demand.
  menu->add("display theme", itemTheme)->onPopulate = [this](TObject* s) { doPopulate(s); };
  Tsidemenuitem* legend = menu->add("save legend as", itemLegend);
  // topid names the parent entry: doClick branches on it first and then reads the entry's own id,
  // here the file kind, to tell the ways of saving apart.
  legend->menu->add("as an image", fileJpeg)->topid = itemLegend;
  legend->menu->add("as a text file", fileTxt)->topid = itemLegend;
  legend->menu->add("as text to clipboard", legendClipboard)->topid = itemLegend;
  menu->onClick = [this](TObject* s) { doClick(s); };
  opacityBox = std::make_unique<TsliderLite2>(this);
  opacityBox->min = 0;
  opacityBox->max = 100;
  opacityBox->step = 1;
  opacityBox->decplaces = 0;
  opacityBox->units = "%";
  opacityBox->colour = colour;
  opacityBox->onChange = [this](TObject* s) { doClick(s); };
  onResize = [this](TWinControl*) { doResize(); };
  // The height covers the menu and the strip alone, since there is no legend yet.
  TWinControl::setBounds(0, 0, owner ? owner->width() : gp(280), menu->naturalHeight() + stripHt);
}

// The child controls are released here, while the panel that owns them still exists, and not left
// to the destruction of the members.
TwoodlandPanel::~TwoodlandPanel() {
  legendPanel.reset();
  opacityBox.reset();
  menu.reset();
}

// Null without a project or when the project has no woodland; callers test for it before they use
// the result.
Twoodland* TwoodlandPanel::woodland() const {
  return fproject && fproject->woodland ? fproject->woodland.get() : nullptr;
}

// Menu ids and render options are separate numberings, so an id must pass through here before it
// reaches setTheme, which turns the -1 away.
int TwoodlandPanel::themeOption(int subId) {
  switch (subId) {
    case themeSpecies: return woSpecies;
    case themeSchematic: return woSchematic;
    case themeAge: return woAge;
    case themeFelling: return woFelling;
    case themeForester: return woForester;
    case themeDensity: return woDensity;
    default: return -1;
  }
}

void TwoodlandPanel::showTheme() {
  Twoodland* w = woodland();
  const int option = w ? w->foption : woSpecies;
  // Only options above 3 have a name of their own here; 3 and below, like a missing woodland, read
  // "species", which gives the side item the caption "woodland|species map".
  const std::string theme = option > 3 ? optionname(option) : std::string("species");
  if (Tsidemenuitem* it = menu->find(itemTheme)) {
    it->leftText = theme;
    it->invalidate();
  }
  if (sideItem) {
    sideItem->caption = "woodland|" + theme + " map";
    sideItem->invalidate();
  }
}

void TwoodlandPanel::showYears() {
  Twoodland* w = woodland();
  // Both year rows belong to a temporal woodland; for any other, or none, they are disabled and
  // their text is emptied, so no year of an earlier project stays on show.
  const bool temporal = w && w->isTemporal();
  menu->enable(itemYear, temporal);
  menu->enable(itemApprovalYear, temporal);
  menu->find(itemYear)->leftText = temporal ? std::to_string(w->fyear) : "";
  // An approval year of 0 stands for one not yet set.
  menu->find(itemApprovalYear)->leftText =
      !temporal ? "" : w->fAyear != 0 ? std::to_string(w->fAyear) : "not determined";
  menu->find(itemYear)->invalidate();
  menu->find(itemApprovalYear)->invalidate();
}

void TwoodlandPanel::setProject(Tsilvanta* project) {
  fproject = project;
  Twoodland* w = woodland();
  // The legend is made once, with the first project, and kept for later ones. A later project only
  // replaces the statistics pointer, which becomes null when that project has no woodland.
  if (!legendPanel) {
    legendPanel = std::make_unique<TlegendPanel>(this, w);
    legendPanel->sideItem = sideItem;
    legendPanel->reDraw();
  } else {
    // the legend reads the statistics of the project now open, not those of the one closed
    legendPanel->fstats = w ? w->fstats.get() : nullptr;
  }
  showYears();
  showTheme();
  // A temporal woodland cannot be updated from a file, so the entry is offered only for the other
  // kind.
  menu->enable(itemUpdate, w && !w->isTemporal());
  if (w) opacityBox->setValue(w->opacity);
  // the rows are laid out only with the legend, which the first project brings: a panel whose
  // size does not change meanwhile gets no resize to lay them out
  doResize();
}

void TwoodlandPanel::updateButtons() {
  Twoodland* w = woodland();
  menu->enable(itemDeleteAll, w && w->getCount() > 0);
}

// Menu, strip and as much of the legend as the side bar has room for. With maxheight 500, a menu
// of 200 and a strip of 32 the room is 268: a legend of 400 is cut to 268 and the result is 500,
// while a legend of 100 gives 332. Before the first project it is 0.
int TwoodlandPanel::NaturalHeight() {
  if (!legendPanel) return 0;
  stripHt = gp(32);
  const int mh = menu->naturalHeight();
  // Without a side item the sum cancels out to the legend's own natural height, so nothing is cut.
  const int room = (sideItem ? sideItem->maxheight : mh + stripHt + legendPanel->NaturalHeight()) - mh - stripHt;
  // a side bar with less room than the menu and the strip gives the legend no height, never
  // a negative one
  return mh + stripHt + std::max(0, std::min(room, legendPanel->NaturalHeight()));
}

void TwoodlandPanel::reenter() {
  // The room is asked for first, because the legend's height below and NaturalHeight are both
  // worked out from maxheight.
  if (sideItem && sideItem->sidebar) sideItem->maxheight = sideItem->sidebar->getMaxHeight();
  updateButtons();
  // the year and the theme may have been chosen on the Panorama page meanwhile: the menu and
  // the caption show the woodland's own
  showYears();
  showTheme();
  if (!legendPanel) return;
  legendPanel->reenter();
  const int mh = menu->naturalHeight();
  const int h = (sideItem ? sideItem->maxheight : mh + legendPanel->NaturalHeight()) - mh;
  legendPanel->panel->setmax(std::max(0, h));
  const int lh = std::max(0, std::min(h, legendPanel->NaturalHeight()));
  legendPanel->setBounds(0, mh + stripHt, width(), lh);
  legendPanel->panel->updateSize(0);
  setBounds(left(), top(), width(), lh + mh + stripHt);
  // The side bar hears of the new height last, when the panel's own bounds are set.
  if (sideItem) sideItem->doChangeHeight(this);
}

void TwoodlandPanel::doResize() {
  // Below 100 pixels the slider's width, what is left after its caption and margin, would shrink
  // to nothing or turn negative.
  if (width() < 100 || !legendPanel) return;
  const int mh = menu->naturalHeight();
  menu->setBounds(0, 0, width(), mh);
  // The left 140 design pixels stay free for the caption that paint writes beside the slider.
  // Unscaled, a panel 280 wide leaves the slider 280 - 140 - 8 = 132.
  opacityBox->TWinControl::setBounds(gp(140), mh + 2, width() - gp(140) - gp(8), gp(24));
  legendPanel->setBounds(0, mh + stripHt, width(), std::max(0, NaturalHeight() - mh - stripHt));
  legendPanel->panel->updateSize(0);
}

void TwoodlandPanel::commonRefresh() {
  // Identities, live layer and preview are all reached through the map page, so without one there
  // is nothing to refresh.
  if (!mapPage) return;
  if (fproject && fproject->features) fproject->features->RefreshIDmap(*mapPage->vw);
  mapPage->vp2->redrawLive();
  if (mapPage->preview) mapPage->preview->redraw();
}

void TwoodlandPanel::setOpacity(double value) {
  Twoodland* w = woodland();
  if (!w) return;
  // Opacity 0 switches the woodland off as a layer, and any value above it switches it on again.
  w->visible = value > 0;
  w->opacity = static_cast<int>(std::nearbyint(value));
  if (fproject && fproject->db) r_settings::settings().writeInt(*fproject->db, group, "opacity", w->opacity);
  // Opacity leaves the identities as they are, so the live layer alone is redrawn and not the
  // whole of commonRefresh.
  if (mapPage) mapPage->vp2->redrawLive();
}

void TwoodlandPanel::setYear(int year) {
  Twoodland* w = woodland();
  if (!w) return;
  w->setYear(year);
  // The year stored is the one the woodland holds after the call, not the argument.
  if (fproject && fproject->db) r_settings::settings().writeInt(*fproject->db, group, "year", w->fyear);
  showYears();
  if (mapPage && mapPage->scalePanel) mapPage->scalePanel->Redraw();
  commonRefresh();
}

void TwoodlandPanel::setApprovalYear(int year) {
  Twoodland* w = woodland();
  if (!w) return;
  w->setAYear(year);
  if (fproject && fproject->db) r_settings::settings().writeInt(*fproject->db, group, "approval year", year);
  showYears();
  if (mapPage && mapPage->scalePanel) mapPage->scalePanel->Redraw();
  commonRefresh();
}

void TwoodlandPanel::setTheme(int option) {
  Twoodland* w = woodland();
  if (!w || option < 0) return;
  w->setOption(option);
  if (fproject && fproject->db) r_settings::settings().writeInt(*fproject->db, group, "render option", option);
  showTheme();
  commonRefresh();
  // The statistics are renewed before reenter, which fits the panel to the legend's height, and
  // the legend reads those statistics.
  if (w->fstats) w->fstats->refresh();
  reenter();
}

bool TwoodlandPanel::exportPolygons(const std::string& fileName) {
  Twoodland* w = woodland();
  return w && !fileName.empty() && w->exportPolygons(fileName);
}

bool TwoodlandPanel::updatePolygons(const std::string& fileName) {
  Twoodland* w = woodland();
  if (!w) return false;
  // the polygon the shape editor holds selected goes with the list the update replaces
  if (mapPage && mapPage->s3e) mapPage->s3e->dropSelection();
  // A failed import returns before any redraw, but the shape editor's selection has been dropped
  // by then.
  if (!w->importPolygons(fileName)) return false;
  commonRefresh();
  if (w->fstats) w->fstats->refresh();
  reenter();
  return true;
}

void TwoodlandPanel::deleteAll() {
  Twoodland* w = woodland();
  if (!w) return;
  // the compartment shown or selected, and its editor, let go before the compartments go
  if (mapPage && mapPage->compartmentpanel) {
    mapPage->compartmentpanel->setSel(-1);
    mapPage->compartmentpanel->setId(-1);
  }
  // so is the polygon the shape editor holds selected
  if (mapPage && mapPage->s3e) mapPage->s3e->dropSelection();
  // the emptied woodland reaches the working copy at once, like any other edit
  w->removeAll();
  if (mapPage) mapPage->RedrawMapAndPreview(false);
  if (w->fstats) w->fstats->refresh();
  // With no compartments left, reenter also disables the delete entry through updateButtons.
  reenter();
}

void TwoodlandPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || item->id != itemTheme) return;
  // The entries of the last filling go first, or each opening would add the list again.
  item->menu->clear();
  Twoodland* w = woodland();
  const bool temporal = w && w->isTemporal();
  for (auto [caption, id] : {std::pair{"species", themeSpecies}, {"schematic", themeSchematic},
                             {"density", themeDensity}, {"age", themeAge}, {"felling programme", themeFelling}}) {
    TmenuItem3* mi = item->menu->add(caption, id);
    mi->topid = itemTheme;
    // In a temporal woodland this closes the group of species, schematic and density; age, felling
    // programme and the management categories follow it.
    if (id == themeDensity && temporal) mi->endOfGroup = true;
  }
  if (temporal) item->menu->add("\"Forester Web\" management categories", themeForester)->topid = itemTheme;
}

void TwoodlandPanel::doClick(TObject* sender) {
  if (sender == opacityBox.get()) {
    setOpacity(opacityBox->value());
    return;
  }
  if (sender != menu.get()) return;
  Twoodland* w = woodland();
  TmenuItem3* chosen = menu->selectedMenuItem();
  // An entry picked in a submenu carries its parent in topid: "age" gives top 5 and id 53. With no
  // such entry, or no topid on it, the menu's own ids are used.
  const intptr_t top = chosen && chosen->topid ? chosen->topid : menu->topId();
  const intptr_t id = chosen ? chosen->id : menu->id();
  const int x = menu->screenx(), y = menu->screeny();
  switch (top) {
    case itemYear:
    case itemApprovalYear: {
      if (!w) break;
      TvalueEdit pick;
      pick.decplaces = 0;
      // The edit starts from the approval year already set, else from the date service's year,
      // else from the year on display.
      pick.value =
          top == itemYear ? w->fyear : (w->fAyear != 0 ? w->fAyear : dateman ? dateman->getyear() : w->fyear);
      if (pick.execute(x, y) == 1) {
        const int year = static_cast<int>(std::nearbyint(pick.value));
        if (top == itemYear) {
          setYear(year);
        } else {
          setApprovalYear(year);
        }
      }
      break;
    }
    case itemExport: {
      Tpick pick(this);
      TfileTypes types;
      types.set(fileDrawing);
      types.set(fileShapefile);
      if (pick.Save(x, y, "woodland", types)) {
        if (exportPolygons(pick.filename())) done();
        // a failed write is said, not flashed as done
        else errmsg("The woodland polygons could not be written to " + pick.filename() + ".");
      }
      break;
    }
    case itemUpdate: {
      Tpick pick(this);
      // every kind of file the update reads polygons from
      TfileTypes types;
      types.set(fileDrawing);
      types.set(fileShapefile);
      types.set(fileGeoPackage);
      if (pick.Open(x, y, "woodland", types)) updatePolygons(pick.filename());
      break;
    }
    case itemDeleteAll:
      if (AreYouSure(x, y, "Do you really want to permanently delete the woodland")) deleteAll();
      break;
    case itemTheme:
      // An id that is no theme is ignored here, before the pointer is moved.
      if (themeOption(static_cast<int>(id)) >= 0) {
        Application.setCursorPos(TPoint{x - 6, y - 2});
        setTheme(themeOption(static_cast<int>(id)));
      }
      break;
    case itemLegend:
      if (!legendPanel) break;
      if (id == fileJpeg || id == fileTxt) {
        Tpick pick(this);
        // a legend that wrote nothing (no entries yet) is not flashed as saved
        if (pick.Save(x, y, "woodland", static_cast<int>(id)) && legendPanel->savetofile(pick.filename())) done();
      } else if (id == legendClipboard) {
        legendPanel->savetofile("");
      }
      break;
    default: break;
  }
  // Cancelled pop-ups and failed writes end here as well, so the menu's selection is cleared
  // whatever came of the click.
  menu->clearSel();
}

void TwoodlandPanel::paint(TCanvas& canvas) {
  TQVcontrol::paint(canvas);
  canvas.brush.color = colour;
  canvas.brush.style = TBrushStyle::bsSolid;
  canvas.fillRect(clientRect());
  canvas.setBkMode(TRANSPARENT);
  canvas.font.name = os->ffontname;
  setFontSize(canvas.font, os->fontsize());
  canvas.font.color = clBlack;
  canvas.setTextAlign(TA_LEFT | TA_TOP);
  fontman->CaptionL(canvas, gp(4), opacityBox.get(), "opacity");
  if (!legendPanel) return;
  canvas.pen = TPen{};
  canvas.pen.color = RGB(128, 128, 128);
  canvas.pen.style = TPenStyle::psDot;
  // The dotted line runs on the last pixel row of the strip, just above the legend, which would
  // otherwise cover it.
  const int y = legendPanel->top() - 1;
  canvas.moveTo(0, y);
  canvas.lineTo(width(), y);
}
