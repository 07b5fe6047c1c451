/*
 * Builds a set-up page: a side bar of items on the left and, for the two tree items, a shared tree
 * view filling the rest. Panels are made on demand: the side bar calls doNeedPanel, which makes
 * the panel for the item's code and gives the item a bare pointer to it, while doOpen adjusts what
 * shows when an item opens. The page owns the panels, so it clears the side bar before it frees
 * them. Preferences and the new-project template go to the shared settings as the user changes
 * them, with no separate save step.
 */
#include "app/s3_Utility.h"

#include "app/r_terPanel.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_baseForm.h"
#include "controls/r_edit_edit.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "controls/r_edit_subsidebar.h"
#include "platform/p_files.h"
#include "project/s3_treeEdit.h"
#include "project/s3_treeProfile.h"
#include "services/r_base.h"
#include "storage/r_settings.h"

namespace {
int gp(int v) { return os->gp(v); }

struct TsetUpItem {
  const char* caption;
  int32_t id;
};
// Items are added to the side bar in this order. Each id must have its case in doNeedPanel, since
// an id without one gets no panel.
constexpr TsetUpItem setUpItems[] = {{"manage data sources", TutilityPage::itemSources},
                                     {"codes and colours", TutilityPage::itemColours},
                                     {"tree aliases", TutilityPage::itemAliases},
                                     {"tree character", TutilityPage::itemCharacter},
                                     {"supplementary altitude data", TutilityPage::itemTerrain},
                                     {"default base map for new projects", TutilityPage::itemNewProject},
                                     {"preferences", TutilityPage::itemPreferences}};

// The order of the menu in TsourcesPanel; each type doubles as its menu item's id.
constexpr int32_t sourceTypes[] = {baseTerrain, baseForestInventory, baseForestTracks, baseAerial, baseWater,
                                   baseOpenMap, baseOsm, baseWms, baseXyzTiles, baseGuideMap};

TsettingsDB& prefs() { return r_settings::settings(); }
}  // namespace

// ============================================================================ TutilityPage

TutilityPage::TutilityPage(TWinControl* owner, TlatLong2* converter) : TQVcontrol(owner), latLong(converter) {
  // The page's divide follows the owning tab form. Under another kind of owner, or when the form
  // gives 0 or less, the side bar takes gp(300).
  auto* form = dynamic_cast<TtabForm*>(owner);
  xdivide = form ? form->xDivide() : gp(300);
  if (xdivide <= 0) xdivide = gp(300);
  sb = std::make_unique<TsideBar>(this);
  sb->onOpen = [this](TObject* s) { doOpen(s); };
  sb->onNeedPanel = [this](TObject* s) { doNeedPanel(s); };
  for (const auto& d : setUpItems) sb->add(d.caption, d.id);
  if (sb->tools) sb->tools->hide();
  onResize = [this](TWinControl*) { doResize(); };
}

TutilityPage::~TutilityPage() {
  // the side bar lets go of the panels before they go
  sb->clear();
  // Both tree panels hold a bare pointer to treeView through setTreeView, so they are freed before
  // it.
  treepanel.reset();
  aliasPanel.reset();
  treeView.reset();
  terPanel.reset();
  newPanel.reset();
  prefPanel.reset();
  colourPanel.reset();
  sourcesPanel.reset();
  sb.reset();
}

std::string TutilityPage::userTerrainFile() {
  const std::string file = includeTrailingSlash(os->fconfig) + "terrain.terDb";
  if (!os->configReadOnly()) return file;
  // A folder that cannot be written: the terrain model and the terrain panel share one copy
  // made for the run (the program's other databases of the folder work so too), so that tile
  // sets added last until the program ends, and no write meets the folder and fails.
  static std::string madeFor, copy;
  // The key joins the file's path and the temporary folder: a change of either makes a new copy,
  // and with both unchanged later calls return the same path without asking for another.
  const std::string key = file + "\n" + os->getTempDir();
  if (madeFor != key) {
    copy = r_settings::configDatabase("terrain.terDb");
    madeFor = key;
  }
  return copy;
}

void TutilityPage::doResize() {
  sb->setBounds(0, 0, xdivide, height());
  // On a page narrower than the divide the difference is negative; the tree view then gets width
  // 0.
  if (treeView) treeView->setBounds(xdivide, 0, std::max(0, width() - xdivide), height());
}

void TutilityPage::paint(TCanvas& canvas) { os->NullFill(canvas, clientRect()); }

// The tree view is made by whichever of the two tree items is opened first and then shared by
// both. A new view has no place until doResize gives it one, as the page itself may not be resized
// again for a while.
void TutilityPage::needTreeView() {
  if (treeView) return;
  treeView = std::make_unique<TtreeView>(this);
  doResize();
}

void TutilityPage::doNeedPanel(TObject* sender) {
  auto* item = dynamic_cast<TsideItem*>(sender);
  if (!item) return;
  TWinControl* panel = nullptr;
  switch (item->code) {
    case itemSources:
      sourcesPanel = std::make_unique<TsourcesPanel>(item);
      panel = sourcesPanel.get();
      break;
    case itemColours:
      colourPanel = std::make_unique<TcolourPanel>(item);
      panel = colourPanel.get();
      break;
    case itemTerrain:
      // the terrain panel makes itself its item's panel
      terPanel = std::make_unique<TterPanel>(item, item, latLong, userTerrainFile());
      terPanel->setMax(sb->getMaxHeight());
      return;
    case itemNewProject:
      newPanel = std::make_unique<TnewProjectPanel>(item, item);
      newPanel->setMax(sb->getMaxHeight());
      newPanel->onChangeHeight = [item](TObject* s) { item->doChangeHeight(s); };
      panel = newPanel.get();
      break;
    case itemPreferences:
      prefPanel = std::make_unique<TprefPanel>(item);
      panel = prefPanel.get();
      break;
    case itemCharacter:
      // The tree view has to exist before the panel is handed its pointer.
      needTreeView();
      treepanel = std::make_unique<TtreePanel>(item, profiles.get());
      treepanel->setTreeView(treeView.get());
      panel = treepanel.get();
      break;
    case itemAliases:
      needTreeView();
      aliasPanel = std::make_unique<TaliasPanel>(item, profiles.get());
      aliasPanel->setTreeView(treeView.get());
      panel = aliasPanel.get();
      break;
    default: return;
  }
  // The panel takes the item's width but keeps the height its constructor worked out, for instance
  // from its menu's natural height.
  panel->setBounds(0, 0, item->width(), panel->height());
  item->setPanel(panel);
}

// Serves two kinds of sender: the page's own items, and items nested in a side bar within a panel.
void TutilityPage::doOpen(TObject* sender) {
  if (auto* item = dynamic_cast<TsideItem*>(sender)) {
    const bool tree = item->code == itemCharacter || item->code == itemAliases;
    // The tree view is hidden, not freed, when another item opens, so the tree panels' pointers to
    // it stay good.
    if (treeView) treeView->setVisible(tree);
    if (item->code == itemCharacter && treepanel) treepanel->reenter(this);
    if (item->code == itemAliases && aliasPanel) aliasPanel->reenter(this);
    return;
  }
  if (auto* sub = dynamic_cast<TsubSideItem*>(sender)) {
    // When the nested item's panel is itself a side bar, its height limit is taken afresh from the
    // outer bar at each opening.
    if (auto* bar = dynamic_cast<TsubSideBar*>(sub->panel()))
      if (TsideBar* side = sub->getSideBar()) bar->setMax(side->getMaxHeight());
  }
}

// ============================================================================ TsourcesPanel

TsourcesPanel::TsourcesPanel(TWinControl* owner) : TQVcontrol(owner) {
  // Made before the menu, because each menu item is given its pointer.
  spo = std::make_unique<TsourcePopout>(this);
  menu = std::make_unique<Tsidemenu>(this);
  // every item opens the one pop-out beside it when the pointer rests on it
  for (int32_t type : sourceTypes) menu->add(BaseTypeName(type), type)->popOut = spo.get();
  menu->onClick = [this](TObject* s) { doClick(s); };
  TWinControl::setBounds(0, 0, gp(280), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TsourcesPanel::~TsourcesPanel() {
  // the pop-out may stand on the main window while it shows
  if (spo) spo->hide();
  menu.reset();   // its items point at the pop-out
  spo.reset();
}

void TsourcesPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

// the items open the pop-out by themselves: a click on one does nothing
void TsourcesPanel::doClick(TObject*) {}

// ============================================================================ TprefPanel

TprefPanel::TprefPanel(TWinControl* owner) : TQVcontrol(owner) {
  menu = std::make_unique<Tsidemenu>(this);
  Tsidemenuitem* show = menu->add("show copyright messages", 1);
  show->asCheckBox = true;
  // With nothing stored the box is ticked; a stored value other than "yes" leaves it clear.
  show->checked = prefs().readString("preferences", "show copyright", "yes") == "yes";
  show->onCheckBox = [this](TObject* s) { doClick(s); };
  // the folders the program reads and writes, in a pop-out beside the item
  menu->add("show program folders", 2);
  // Acts on item 2 alone; the check box reports through onCheckBox instead. The selection and
  // highlight are cleared before the pop-out is shown.
  menu->onClick = [this](TObject* s) {
    if (s != menu.get()) return;
    Tsidemenuitem* item = menu->find(menu->id());
    if (!item || item->id != 2) return;
    menu->setsel(nullptr);
    menu->highlight(-1);
    showFolders(item);
  };
  TWinControl::setBounds(0, 0, gp(280), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TprefPanel::~TprefPanel() {
  // the pop-out may stand on the main window while it shows
  if (dirs) dirs->hide();
  dirs.reset();
}

void TprefPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

void TprefPanel::doClick(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || item->id != 1) return;
  // Must write the same words that the constructor compares with.
  prefs().writestring("preferences", "show copyright", item->checked ? "yes" : "no");
}

void TprefPanel::showFolders(Tsidemenuitem* item) {
  // Made at the first showing and then reused, so the folder text is the one composed at that
  // moment.
  if (!dirs) dirs = std::make_unique<TdirPanel>(this);
  dirs->hide();
  // The pop-out starts at the item's last pixel column: for an item 280 wide, x is 279, which
  // leaves no gap between them.
  TPoint s = item->clientToScreen(TPoint{item->width() - 1, 0});
  // Bounds are relative to the parent, so the screen point is converted; without a parent the
  // screen position is used as it is.
  TPoint p = dirs->parent() ? dirs->parent()->screenToClient(s) : s;
  dirs->setBounds(p.x, p.y, dirs->width(), dirs->height());
  dirs->ownerWindow = item;
  dirs->smi = item;
  dirs->show();
}

// ============================================================================ TnewProjectPanel

TnewProjectPanel::TnewProjectPanel(TWinControl* owner, TsideItem* item) : TbaseMapPanel(owner, item) {
  // Borrowed from the settings, which own the database.
  db = prefs().db.get();
  fbase924 = std::make_unique<TbaseMap4>(db);
  if (fbase924->empty()) fbase924->makeDefaultBasemap(nullptr);
  setBase(fbase924.get());
  // bound once the template shows: showing it is no change, and a fresh installation's
  // default is written only when the user changes it
  onChange = [this](TObject* s) { doChange(s); };
  onChange2 = [this](TObject* s) { doChange(s); };
  // Adds a check box at the top of the menu, so the last one added stands first: 98 and then 99
  // gives the inventory above the roads, and the roads entry closes the group. If the data file is
  // absent the box is disabled and clear, but the stored choice is left untouched and shows again
  // once the file is there.
  auto check = [this](const char* caption, intptr_t id, int type, const char* key, bool byDefault) {
    Tsidemenuitem* b = menu->addAtTop(caption, id);
    b->asCheckBox = true;
    const bool present = Tos::FileExists(getCommonData().getFile(type));
    b->setEnabled(present);
    b->checked = present && prefs().readBool("new project", key, byDefault);
    b->onCheckBox = [this](TObject* s) { doClick(s); };
    return b;
  };
  check("Include National Forest roads", 98, baseForestTracks, "include nfi roads", false)->endOfGroup = true;
  check("Include National Forest Inventory", 99, baseForestInventory, "include nfi", true);
  if (Tsidemenuitem* add = menu->find(menuAddLayer)) add->setCaption("Add base map layer");
  RefreshSize();
}

TnewProjectPanel::~TnewProjectPanel() {
  // the panel lets go of the template's layers before the template goes
  setBase(nullptr);
  // The template does not own the database, and its pointer is dropped before the template is
  // freed.
  if (fbase924) fbase924->db = nullptr;
  fbase924.reset();
}

void TnewProjectPanel::doClick(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || !item->isEnabled()) return;
  if (item->id == 98) prefs().writeBool("new project", "include nfi roads", item->checked);
  else if (item->id == 99) prefs().writeBool("new project", "include nfi", item->checked);
}

// Saves the whole template at each change of its layers. A failed save is only logged, and the
// panel keeps showing the changed template.
void TnewProjectPanel::doChange(TObject*) {
  if (fbase924 && db && !fbase924->save(*db)) log("the default base map for new projects was not saved");
}

// ============================================================================ TdirPanel

TdirPanel::TdirPanel(TWinControl* owner) : TsideAutoPopOut(owner) {
  // The width is final, but the height is provisional until the memo's text is known.
  TWinControl::setBounds(0, 0, gp(600), gp(150));
  memo = std::make_unique<Tmemo>(this);
  memo->setReadOnly(true);
  std::string text;
  for (const std::string& l : lines()) text += l + "\n";
  memo->setText(text);
  // Two pixels more than the text needs, for a margin of 1 on every side: a natural height of 80
  // gives a panel of 82 with the memo 80 high at 1, 1.
  const int h = memo->NaturalHeight() + 2;
  TWinControl::setBounds(0, 0, width(), h);
  memo->setBounds(1, 1, width() - 2, h - 2);
}

TdirPanel::~TdirPanel() = default;

std::vector<std::string> TdirPanel::lines() {
  // the paths, the log file's included, are shown with this system's separator, '/'
  const std::string config = includeTrailingSlash(os->fconfig);
  // config already ends in a separator, so the log's relative path is appended directly.
  return {"installation: " + os->fbasedir, "configuration data: " + config,
          "common data: " + os->commonDataDir, "current log file: " + config + "log/log.txt"};
}
