#include "app/r_terPanel.h"

#include "app/r_osmPanel.h"
#include "controls/r_edit_filedlg.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_pickers.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "geometry/r_base_view.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_base_bitmap.h"
#include "services/r_base.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"

#include <unistd.h>

namespace {
constexpr int tileViewWidth = 300;
}  // namespace

// ============================================================================ TterPanel

TterPanel::TterPanel(TWinControl* owner, TsideItem* sideItem, TlatLong2* converter, const std::string& databaseFile)
    : TsubSideBar(owner, sideItem) {
  sideItem->maxheight = 800;
  onchangeheight = [sideItem](TObject* s) { sideItem->doChangeHeight(s); };
  menu->onClick = [this](TObject* s) { doClick(s); };
  onlyOneOpen = true;
  fontcolour = clBlack;
  te = std::make_unique<TterDbEdit>(databaseFile);
  te->showProgress = true;
  ti = std::make_unique<TterItem>(this, converter);
  ti->db = te->db.get();
  refreshMenu();
  onOpen = [this](TObject* s) { doClick(s); };
  TWinControl::setBounds(0, 0, width(), naturalHeight() + ti->height());
  sideItem->setPanel(this);
  setMax(sideItem->sidebar->getMaxHeight());
}

TterPanel::~TterPanel() {
  // the tile view is the panel's own, whichever item shows it
  if (ti) ti->setParent(this);
  clear();
  ti.reset();
  te.reset();
}

void TterPanel::refreshMenu() {
  menu->clear();
  menu->add("import a terrain database (*.terDb)", 2);
  menu->add("save this terrain database as.. (*.terDb)", 3);
  menu->add("add a set of terrain tiles (*.asc,*.ter)", 1);
  refreshItems();
  TWinControl::setBounds(left(), top(), tileViewWidth, tileViewWidth);
}

void TterPanel::addItem(int index) {
  TterGroup* g = te->getItem(index);
  int i = add(g->name, index);
  TsubSideItem* it = getItem(i);
  it->rightText = Tos::DoubleToStrUK(2, g->cellsize) + "m grid";
  Tsidemenu* m = it->menu;
  m->tag = index;
  m->add("delete this tile set", 11);
  Tsidemenuitem* exp = m->add("export this tile set", 12);
  for (auto [caption, id] : {std::pair<const char*, intptr_t>{"as Tarnwick terrain database (*.terDb)", 221},
                             {"as zipped file of Tarnwick TER tiles", 11},
                             {"as zipped file of ESRI ASC tiles", 154}}) {
    TmenuItem3* e = exp->menu->add(caption, id);
    e->topid = 12;
  }
  m->onClick = [this](TObject* s) { doClick(s); };
  it->setPanel(ti.get());
  it->onOpen = [this](TObject* s) { doPanel(s); };
}

void TterPanel::refreshItems() {
  for (TsubSideItem* it : a) {
    it->fopen = false;
    it->setPanel(nullptr);
  }
  // the view waits in the panel, hidden, until an opened set takes it: a control without a
  // parent would stand here as a window of its own
  ti->setParent(this);
  ti->hide();
  clear();
  for (int i = 0; i < te->count(); ++i) addItem(i);
  RefreshSize();
}

void TterPanel::doPanel(TObject* sender) {
  auto* it = dynamic_cast<TsubSideItem*>(sender);
  if (!it) return;
  ti->tg = te->getItem(find(it));
  // The view is as wide as the nested item it opens under: the item is narrower than the
  // panel, and a wider view would be cut at its right edge, hiding the east of the set.
  if (it->width() > 0) ti->setBounds(0, ti->top(), it->width(), ti->height());
  ti->reenter();
  it->setPanel(ti.get());
  ti->show();
}

void TterPanel::clearAfterMenu(TObject* sender) {
  if (auto* m = dynamic_cast<Tsidemenu*>(sender)) {
    m->setsel(nullptr);
    m->highlight(-1);
  }
}

std::string TterPanel::proposedName(const std::string& folder) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  size_t at = f.find_last_of("/:\\");
  return at == std::string::npos ? f : f.substr(at + 1);
}

bool TterPanel::addTiles(const std::string& name, const TStringList& files) {
  setCursor(crHourGlass);
  const int index = te->add(name, files);
  if (index >= 0) {
    addItem(index);
    getItem(find(static_cast<int32_t>(index)))->click();
  }
  setCursor(crDefault);
  return index >= 0;
}

bool TterPanel::importDatabase(const std::string& file) {
  if (!te->importTerrain(file)) return false;
  refreshItems();
  TWinControl::setBounds(left(), top(), width(), naturalHeight());
  if (onchangeheight) onchangeheight(this);
  return true;
}

bool TterPanel::saveDatabaseAs(const std::string& file, std::string& why) {
  why.clear();
  TliteDB& db = *te->db;
  // onto its own file there is nothing to copy; names differing only in letter case are
  // different files here
  if (nativePath(file) == nativePath(db.database())) return true;
  // The open database is copied through the database library's own backup, whole and
  // consistent while the program holds it, into a file put in place only once it is whole: a
  // plain file copy could catch it mid-write, and a failed copy would spoil an older file.
  const std::string tmp = extractFilePath(file) + "." + extractFileName(file) + ".saving-" + std::to_string(::getpid());
  deleteFile(tmp);
  if (!db.backupTo(tmp)) {
    why = db.lastError.empty() ? "it could not be written" : db.lastError;
    deleteFile(tmp);
    return false;
  }
  if (!moveFileReplacing(tmp, file)) {
    why = "it could not be put in place of " + file;
    deleteFile(tmp);
    return false;
  }
  return true;
}

bool TterPanel::deleteSet(int index) {
  pendingIndex = index;
  pendingName = te->getItem(index)->name;
  TsubSideItem* it = getItem(index);
  it->fopen = false;
  it->setPanel(nullptr);
  ti->setParent(this);
  ti->hide();
  // the view lets go of the set it showed: the deleted one is freed with its entry
  ti->tg = nullptr;
  ti->active = false;
  deleteItem(index);
  te->Delete(index);
  // The program's terrain model reads this database beside the national one and keeps the sets
  // it read; the one deleted here has no tables left, and asked for them at every view the
  // model would report an error each time: it lets that set go.
  if (GBter) GBter->forgetSet(te->db->database(), pendingName);
  for (int i = 0; i < count(); ++i) getItem(i)->menu->tag = i;
  return true;
}

bool TterPanel::exportSet(int index, int format, const std::string& file) {
  setCursor(crHourGlass);
  // a failed export leaves an older file of that name as it was
  const bool ok = te->saveAs(te->getItem(index)->name, file, format);
  setCursor(crDefault);
  return ok;
}

void TterPanel::doClick(TObject* sender) {
  auto* m = dynamic_cast<Tsidemenu*>(sender);
  if (!m) return;
  TPoint at{m->screenx(), m->screeny()};
  if (m == menu) {
    const intptr_t id = m->id();
    // the highlight and selection go when the action is over, however it ended
    struct clearAfter {
      TterPanel* panel;
      Tsidemenu* menu;
      ~clearAfter() { panel->clearAfterMenu(menu); }
    } after{this, m};
    if (id == 1) {
      // the chooser at the menu's position, several tiles at once
      Tpick pick(this);
      pick.multiselect = true;
      TfileTypes tiles;
      tiles.set(11);
      tiles.set(154);
      if (!pick.Open(at.x, at.y, "ter", tiles)) return;
      TStringList files;
      for (int i = 0; i < pick.files().count(); ++i) files.add(pick.path() + pick.files()[i]);
      std::string name = proposedName(pick.path());
      TstrEdit ask;
      ask.caption = "Name of new tile set";
      if (!ask.execute(name, at.x, at.y)) return;
      addTiles(name, files);
    } else if (id == 2) {
      Tpick pick(this);
      if (pick.Open(at.x, at.y, "ter", 221) && importDatabase(pick.filename())) done();
    } else if (id == 3) {
      Tpick pick(this);
      if (!pick.Save(at.x, at.y, "ter", 221)) return;
      std::string why;
      setCursor(crHourGlass);
      const bool ok = saveDatabaseAs(pick.filename(), why);
      setCursor(crDefault);
      if (ok) done();
      else errmsg("The terrain database was not saved as " + pick.filename() + ": " + why);
    }
    return;
  }
  // a tile set's own menu: its tag is the set's index
  const int index = m->tag;
  TmenuItem3* chosen = m->selectedMenuItem();
  const intptr_t top = chosen && chosen->topid ? chosen->topid : m->topId();
  const intptr_t id = chosen ? chosen->id : m->id();
  // cleared before the action: deleting the set frees its menu with its item
  clearAfterMenu(m);
  if (top == 11) {
    const std::string name = te->getItem(index)->name;
    if (AreYouSure(at.x, at.y, "Do you really want to permanently delete the \"" + name + "\" tile set?"))
      deleteSet(index);
  } else if (top == 12 && (id == 221 || id == 11 || id == 154)) {
    Tpick pick(this);
    // the two tile formats are written as one zip file of tiles: the name chosen is a zip's
    if (!pick.Save(at.x, at.y, "ter", id == 11 || id == 154 ? 25 : 221)) return;
    if (exportSet(index, static_cast<int>(id), pick.filename())) done();
    else errmsg("The tile set was not exported to " + pick.filename() + ".");
  }
}

void TterPanel::paint(TCanvas& canvas) {
  TsubSideBar::paint(canvas);
  os->NullFill(canvas, TRect{0, 0, width(), height()});
}

void TterPanel::redraw() {
  if (ti && ti->osm) ti->osm->redraw();
}

// ============================================================================ TterItem

TterItem::TterItem(TWinControl* owner, TlatLong2* converter) : TQVcontrol(owner) {
  TWinControl::setBounds(0, 0, tileViewWidth, os->gp(260));
  osm = std::make_unique<TosmPanel>(this, converter);
  osm->onDraw = [this](Tview& v) { doTileDraw(v); };
  osm->onMouseEvent = [this](TObject* s) { doMouseEvent(s); };
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TterItem::~TterItem() = default;

void TterItem::doResize() {
  try {
    osm->setBounds(0, 0, width(), height());
  } catch (const std::exception&) {
    // sizing errors leave the map as it was
  }
}

Tview* TterItem::getView() { return osm->fview.get(); }

void TterItem::reenter() {
  Tview& v = *osm->fview;
  v.extent.left = tg->x1;
  v.extent.top = tg->y2;
  v.extent.right = tg->x2;
  v.extent.bottom = tg->y1;
  v.ZoomToExtentPlus();
  active = true;
  osm->redraw();
}

void TterItem::doTileDraw(Tview& view) {
  if (!active || !db || !tg || tg->name.empty()) return;
  Tbm24* bm = view.fbm24;
  TSQLiteStmt st = db->start("SELECT * FROM " + quoteName(tg->name + "_index"));
  if (!st) return;
  const Tbgr red{0, 0, 255};
  while (db->getnext(st)) {
    int32_t x1, y1, x2, y2;
    view.screenXY(db->getdouble(st, 1), db->getdouble(st, 4), x1, y1);
    view.screenXY(db->getdouble(st, 3), db->getdouble(st, 2), x2, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bm->width());
    y2 = std::min(y2, bm->height());
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = x1; x < x2; ++x) bm->setPixel(x, y, red, 20);
  }
  db->finish(st);
}

void TterItem::wheel(int parameter) {
  Tview& v = *osm->fview;
  v.setscale(parameter < 1 ? v.scale() * 1.25 : v.scale() / 1.25);
  osm->redraw();
}

void TterItem::doMouseEvent(TObject*) {
  if (osm->mouseEvent != qvWheel) return;
  wheel(osm->mouseParam);
}
