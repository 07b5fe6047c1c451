// The woodland layer: the compartments' polygons in the project's vector table "woodland",
// its settings, the rebuild of the compartments, edits through the undo journal, map
// drawing and identity maps.
#include "project/s3_woodland.h"
#include "project/s3_woodland_util.h"

#include "geometry/r_base_view.h"
#include "platform/p_canvas.h"
#include "project/s3_treebase.h"
#include "raster/r_BitBase.h"
#include "raster/r_ColourBase.h"
#include "raster/r_base_bitmap.h"
#include "services/r_Data.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_fov.h"
#include "terrain3d/r_rgnBase.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

using namespace woodland_util;

namespace {
const char* group = "woodland";
const char* table = "woodland";
// set in every project whose journal names objects by uids that never change
const char* stableUidsKey = "stable uids";

int calendarYear() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

bool isPolygon(const Tgob* g) { return g && g->obType() == obPolygon; }
}  // namespace

Twoodland::Twoodland(TliteDB* database) {
  polyBm = std::make_unique<Tbm24>();
  closeBm = std::make_unique<TbitmapMono>();
  closeBm->setSize(2000, 2000);
  treeManager();
  rgn = std::make_unique<Trgn>();
  opacity = 50;
  fstats = std::make_unique<TwoodStats>(this);
  backUp = std::make_unique<TbackUpDb>();
  backUp->onUndo = [this](TObject*) { doUndo(); };
  // every journalled edit, undo and redo reaches the table in its own transaction
  backUp->mirrorTable = table;
  load(database);
}

Twoodland::~Twoodland() {
  try {
    save();
  } catch (...) {
    // a failing save at close is reported by the storage layer; nothing more can be done here
  }
  a.clear();
  backUp.reset();
  if (gOwned) delete fg;
  fg = nullptr;
}

void Twoodland::clear() {
  a.clear();
  if (fov) fov->clear();
  changed = false;
}

Tbgr Twoodland::speciesColour(int code) {
  auto it = colourCache_.find(code);
  if (it != colourCache_.end()) return it->second;
  Tbgr c = bgr(treeManager().TreeCodeColour(code));
  colourCache_.emplace(code, c);
  return c;
}

void Twoodland::clearCloseBm() {
  if (closeBm) closeBm->fillBlack();
}

Tcompartment* Twoodland::getComp(int i) const {
  return i >= 0 && i < getCount() ? a[static_cast<size_t>(i)].get() : nullptr;
}

int Twoodland::indexOf(const Tcompartment* c) const {
  for (int i = 0; i < getCount(); ++i)
    if (a[static_cast<size_t>(i)].get() == c) return i;
  return -1;
}

Tcompartment* Twoodland::compartmentOf(const Tgob* g) const {
  if (!g) return nullptr;
  for (const auto& c : a)
    if (c->gob == g) return c.get();
  return nullptr;
}

// ---------------------------------------------------------------- load and save

void Twoodland::load(TliteDB* database) {
  clear();
  forgetColours();
  db = database;
  backUp->setDb(db);
  backUp->setG(nullptr);
  if (gOwned) delete fg;
  fg = nullptr;
  gOwned = false;
  staticData.reset();
  historyDropped = false;
  if (!db) return;
  auto& s = r_settings::settings();
  // Journals of earlier versions name objects by uids that a save renumbered: replayed they
  // would change other objects, so such a history is dropped whole, never kept in part
  if (!s.readBool(*db, group, stableUidsKey, false)) {
    if (db->tableExists("undo") && db->GetRowCount("undo", "`op_id` > 0") > 0) {
      backUp->clear();
      historyDropped = true;
      log("the undo history of this project was made by an earlier version and was not kept");
    }
    s.writeBool(*db, group, stableUidsKey, true);
  }
  ftype = s.readString(*db, group, "type", "events") == "events" ? woodlandTemporal : woodlandStatic;
  foption = std::clamp(s.readInt(*db, group, "render option", woSpecies), 0, 10);
  visible = s.readBool(*db, group, "visible", true);
  opacity = std::clamp(s.readInt(*db, group, "opacity", 50), 0, 100);
  if (ftype == woodlandStatic) {
    staticData = std::make_unique<TstaticData>(db);
    densityType = staticData->spacingformat == spacingStems ? densityStems : densitySpacing;
  } else {
    fyear = s.readInt(*db, group, "year", 2022);
    fAyear = s.readInt(*db, group, "approval year", 0);
    densityType = densityPercent;
  }
  showOpenGround = true;
  fg = new TgobArray();
  gOwned = true;
  TdraDb d(*db);
  if (d.open(table)) d.read(*fg);
  if (!d.unreadable.empty()) keepUnreadable(d.unreadable);
  addMissingColumns();
  setG(fg);
}

// The rows whose outline could not be read are left off the map, and the list written back
// at the next save would lose them with their names and events: they are copied whole into a
// table of their own first, and the user is told once which they are.
void Twoodland::keepUnreadable(const std::vector<std::pair<int64_t, std::string>>& rows) {
  const std::string aside = unreadableTable;
  std::string names;
  bool kept = true;
  for (const auto& [uid, id] : rows) {
    names += (names.empty() ? "\"" : ", \"") + (id.empty() ? "uid " + std::to_string(uid) : id) + "\"";
    if (uid < 0) {
      kept = false;
      continue;
    }
    const std::string one = " FROM " + quoteName(table) + " WHERE `uid` = " + std::to_string(uid);
    if (!db->tableExists(aside)) {
      kept = db->ExecSQL("CREATE TABLE " + quoteName(aside) + " AS SELECT *" + one) && kept;
      db->gettables();
      continue;
    }
    // the table aside has the columns the woodland had when it was made; the woodland only
    // gains columns
    std::vector<std::string> cols;
    TSQLiteStmt st = db->start("PRAGMA table_info(" + quoteName(aside) + ")");
    while (st && db->getnext(st)) cols.push_back(quoteName(db->getstr(st, 1)));
    db->finish(st);
    std::string list;
    for (const std::string& c : cols) list += (list.empty() ? "" : ", ") + c;
    kept = db->ExecSQL("INSERT INTO " + quoteName(aside) + " (" + list + ") SELECT " + list + one +
                       " AND `uid` NOT IN (SELECT `uid` FROM " + quoteName(aside) + ")") &&
           kept;
  }
  log("compartments left out, their outlines unreadable: " + names);
  yo(std::to_string(rows.size()) + (rows.size() == 1 ? " compartment" : " compartments") +
     " of this project could not be read, the outline being damaged: " + names + ". " +
     (rows.size() == 1 ? "It is" : "They are") + " left off the map; " +
     (kept ? "the rows, names and events included, were kept in the table \"" + aside + "\" of the project."
           : "the rows could not be kept aside."));
}

void Twoodland::addMissingColumns() {
  struct Col {
    const char* name;
    int type;
    const char* deflt;
  };
  const Col cols[] = {{"character", ftString, ""}, {"fellcode", ftInteger, "0"}, {"age", ftInteger, "0"}};
  const bool hasTable = db && db->tableExists(table);
  bool altered = false;
  for (const Col& c : cols) {
    if (!fg->hasColumns() || fg->columns().indexOf(c.name) < 0) fg->addColumn(c.name, c.deflt, c.type);
    if (hasTable && !db->columnExists(table, c.name)) {
      std::string sql = "ALTER TABLE " + quoteName(table) + " ADD COLUMN " + quoteName(c.name) +
                        (c.type == ftInteger ? " INTEGER DEFAULT 0" : " TEXT");
      db->ExecSQL(sql);
      altered = true;
    }
  }
  if (altered) db->clearStatementCache();
}

void Twoodland::save(TliteDB* database) {
  if (!database || !fg) return;
  TdraDb d(*database);
  if (fg->getcount() > 0) {
    const bool own = !database->inTrans && database->beginUpdate();
    d.write(table, *fg);
    // a list whose uids had to be numbered afresh no longer matches its journal
    if (d.renumbered && database == db) {
      backUp->clear();
      backUp->setG(fg);
      log("the woodland's objects were numbered afresh; the undo history was cleared");
    }
    if (own) database->endUpdate();
  } else {
    // the writer leaves a table alone for an empty list: the last compartment deleted must
    // not come back at the next load
    d.openNew(table, fg->hasColumns() ? fg->fcolumns.get() : nullptr);
  }
  auto& s = r_settings::settings();
  s.writeInt(*database, group, "render option", foption);
  s.writeBool(*database, group, "visible", visible);
  if (isTemporal()) s.writeInt(*database, group, "year", fyear);
}

void Twoodland::save() {
  if (!changed || !db) return;
  save(db);
  changed = false;
}

void Twoodland::blankProject(bool asStatic) {
  if (!db) return;
  TgobArray list;
  if (asStatic) {
    for (int n = 1; n <= 4; ++n) {
      std::string suffix = std::to_string(n);
      list.addColumn("species" + suffix, "", ftString);
      list.addColumn("height" + suffix, "", ftDouble);
      list.addColumn("spacing" + suffix, "", ftDouble);
    }
    list.addColumn("character", "", ftString);
  } else {
    list.addColumn("start", "", ftInteger);
    list.addColumn("finish", "", ftInteger);
    list.addColumn("events", "", ftString);
    list.addColumn("open percent", "", ftInteger);
    list.addColumn("propogation", "", ftInteger);
    list.addColumn("management", "", ftInteger);
    list.addColumn("mgt coupe", "", ftInteger);
    list.addColumn("character", "", ftString);
  }
  // a new project starts without a history
  backUp->setDb(db);
  backUp->clear();
  bool own = db->beginUpdate();
  TdraDb d(*db);
  d.openNew(table, list.fcolumns.get());
  auto& s = r_settings::settings();
  s.writestring(*db, group, "type", asStatic ? "static" : "events");
  if (!asStatic) s.writeInt(*db, group, "year", calendarYear());
  s.writeBool(*db, group, "visible", true);
  s.writeInt(*db, group, "render option", woSpecies);
  if (own) db->endUpdate();
  changed = false;
  load(db);
}

void Twoodland::setType(int type) {
  ftype = type == woodlandTemporal ? woodlandTemporal : woodlandStatic;
  if (ftype == woodlandStatic) {
    staticData = std::make_unique<TstaticData>(db);
    if (fg) staticData->setG(fg);
    densityType = staticData->spacingformat == spacingStems ? densityStems : densitySpacing;
  } else {
    staticData.reset();
    densityType = densityPercent;
  }
}

void Twoodland::setG(TgobArray* list) {
  const bool another = list != fg;
  if (another) {
    // no compartment may point into a list that goes
    a.clear();
    if (gOwned) delete fg;
    gOwned = false;
  }
  fg = list;
  if (!fg || fg->getcount() == 0) {
    clear();
    backUp->setG(fg);
    if (another && fg) backUp->clear();
    return;
  }
  if (!isTemporal()) staticData->setG(fg);
  backUp->setG(fg);
  // the journal names the objects of the list it was recorded on: another list starts a new
  // history, the list read back from the table keeps it
  if (another) backUp->clear();
  doUndo();
}

bool Twoodland::commitCompartment(Tcompartment& c) {
  if (!c.gob || !fg) return true;
  const std::string before = backUp->attributeText(*c.gob);
  backUp->startOp();
  backUp->toBeAmendedAttributes(*c.gob);
  c.updateGob();
  // a commit that leaves the polygon as it was (a box left without a change) is no step of
  // its own: an undo must take back the change the user made
  if (backUp->attributeText(*c.gob) == before) {
    backUp->abandonOp();
    return true;
  }
  backUp->amendedAttributes(*c.gob);
  changed = true;
  if (backUp->finishOp()) return true;
  // not stored (a full disk): the polygon holds again what the table holds for it
  backUp->applyAttributeText(*c.gob, before);
  log("a change of compartment " + c.name + " could not be stored and was taken back");
  return false;
}

void Twoodland::takeBackOutlines(const std::vector<uint32_t>& uids) {
  if (!db || !fg || uids.empty()) return;
  std::string list;
  for (uint32_t uid : uids) list += (list.empty() ? "" : ",") + std::to_string(uid);
  TgobArray stored;
  TdraDb d(*db);
  if (!d.open(table) || !d.read(stored, "`uid` IN (" + list + ")")) return;
  for (int k = 0; k < stored.getcount(); ++k) {
    Tgob* from = stored.getItem(k);
    const int i = from ? fg->IndexOf(static_cast<int64_t>(from->uid)) : -1;
    Tgob* g = i >= 0 ? fg->getItem(i) : nullptr;
    if (!g) continue;
    g->xy = from->xy;
    g->polyxy = from->polyxy;
    g->farea = 0;
    g->updateBounds();
    if (Tcompartment* c = compartmentOf(g)) {
      c->refreshHectares();
      c->refreshPercents();
    }
  }
  fg->repairBounds();
  if (foption == woDensity) fstats->refreshDensityBand();
  log("a change of the woodland's outlines could not be stored and was taken back");
}

void Twoodland::removeAll() {
  clear();
  if (fov) fov->clear();
  if (fg) fg->clearObjects();
  if (!db) return;
  // the emptied table and the emptied journal in one transaction
  const bool own = !db->inTrans && db->beginUpdate();
  backUp->clear();
  TdraDb d(*db);
  d.openNew(table, fg && fg->hasColumns() ? fg->fcolumns.get() : nullptr);
  if (own) db->endUpdate();
  backUp->setG(fg);
  changed = false;
}

// ---------------------------------------------------------------- compartments

void Twoodland::buildCompartment(int gobIndex) {
  auto c = std::make_unique<Tcompartment>();
  c->index = getCount();
  c->woodland = this;
  c->gob = fg->getItem(gobIndex);
  Tcompartment& ref = *c;
  a.push_back(std::move(c));
  ref.loadFromGob();
  if (isTemporal()) ref.setYear(fyear);
}

void Twoodland::doUndo() {
  clear();
  forgetColours();
  if (!fg) return;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* g = fg->getItem(i);
    if (!isPolygon(g)) continue;
    try {
      seterr("ob " + std::to_string(i));
      buildCompartment(i);
    } catch (const std::exception& e) {
      ffailed = true;
      const size_t rings = g->xy.size();
      const size_t points = rings > 0 ? g->xy[0].size() : 0;
      yo(std::string(e.what()) + " " + std::to_string(i) + " " + std::to_string(rings) + " " + std::to_string(points));
      break;
    }
  }
  if (foption == woDensity) fstats->refreshDensityBand();
}

void Twoodland::RefreshIds() {
  for (int i = 0; i < getCount(); ++i) {
    Tcompartment& c = *a[static_cast<size_t>(i)];
    if (isTemporal() && c.gob->state == gsHidden) continue;
    c.index = i;
  }
}

void Twoodland::setOption(int option) {
  foption = option;
  if (isTemporal()) setYear(fyear);
  if (foption == woDensity) fstats->refreshDensityBand();
}

void Twoodland::setYear(int year) {
  log("compartments " + std::to_string(getCount()));
  fyear = year;
  forgetColours();
  // replaying rebuilds components from events: a static woodland has none to replay
  if (!isTemporal()) return;
  for (auto& cp : a) {
    Tcompartment& c = *cp;
    if (foption != woFelling) {
      c.setYear(year);
      continue;
    }
    if (c.gob->getcaption() != "management") {
      c.gob->state = gsHidden;
      continue;
    }
    // a coupe with no felling year from its last replay has no clear fell at all: hidden as
    // it stands; any other is replayed and shown, whatever its start and finish years
    if (c.fellYear <= 0) {
      c.gob->state = gsHidden;
      continue;
    }
    c.setYear(year);
    c.gob->state = gsNormal;
  }
  if (foption == woDensity) fstats->refreshDensityBand();
}

void Twoodland::setAYear(int year) {
  fAyear = year;
  if (db) r_settings::settings().writeInt(*db, group, "approval year", year);
  setYear(fyear);
}

int Twoodland::schematicType(const Tcompartment* c) const {
  if (!c) return 0;
  if (c->fisClearFell) return 6;
  if (c->a.empty()) return 0;
  double b = 0, conifer = 0;
  for (const auto& comp : c->a) {
    if (isBroadLeaf(comp->alternateCode)) b += comp->stems;
    else conifer += comp->stems;
  }
  if (b > 0 && conifer <= 0) return 1;
  if (b > 0 && conifer >= 1.5 * b) return 5;
  if (b > 0 && b >= 1.5 * conifer) return 4;
  if (b > 0) return 3;
  if (conifer > 0) return 2;
  return 0;
}

// ---------------------------------------------------------------- edits

namespace {
// the position among the compartments of the polygon at a position of the list
int compartmentPosition(TgobArray& g, int gobIndex) {
  int n = 0;
  for (int i = 0; i < gobIndex && i < g.getcount(); ++i)
    if (isPolygon(g.getItem(i))) ++n;
  return n;
}
// The woodland's polygon list for an edit. A woodland without one takes no edit: the edit
// fails as a position outside the list does, and the batch that carried it says so.
TgobArray& editedList(TgobArray* g) {
  if (!g) throw std::logic_error("the woodland has no polygon list");
  return *g;
}
}  // namespace

int Twoodland::add(const std::string& id, const TpolyXyValues& points, int ownerIndex, int index) {
  TgobArray& list = editedList(fg);
  // the tool has put the polygon at the index already; without one the points are appended
  const int gi = index < 0 ? list.add(obPolygon, points) : index;
  Tgob* g = list.getItem(gi);
  g->fid = id.empty() ? std::to_string(gi + 1) : id;
  g->updateBounds();
  const int pos = compartmentPosition(list, gi);
  auto c = std::make_unique<Tcompartment>();
  c->woodland = this;
  c->gob = g;
  c->index = pos;
  Tcompartment& ref = *c;
  // the compartment goes where its polygon stands among the polygons, not at the end: a
  // polygon a tool put inside the list would otherwise be read as its neighbour's compartment
  a.insert(a.begin() + std::min(pos, getCount()), std::move(c));
  ref.name = g->fid;
  g->farea = 0;
  ref.refreshHectares();
  Tcompartment* owner = nullptr;
  if (ownerIndex >= 0 && ownerIndex < list.getcount() && isPolygon(list.getItem(ownerIndex)))
    owner = getComp(compartmentPosition(list, ownerIndex));
  if (owner == &ref) owner = nullptr;
  if (owner) {
    owner->gob = list.getItem(ownerIndex);
    owner->gob->farea = 0;
    owner->refreshHectares();
    ref.setEventDef(owner->getEventDef());
    ref.fellYear = owner->fellYear;
    ref.startYear = owner->startYear;
    ref.finishYear = owner->finishYear;
    // the split-off part keeps its events in its own row, so that they survive a save
    if (isTemporal()) {
      g->setdata("events", ref.getEventDef());
      g->setdata("start", std::to_string(ref.startYear));
      g->setdata("finish", std::to_string(ref.finishYear));
    }
  }
  g->uid = static_cast<uint32_t>(backUp->NextUid());
  backUp->newGob(*g);
  if (isTemporal()) ref.setYear(fyear);
  else ref.refreshPercents();
  RefreshIds();
  changed = true;
  return indexOf(&ref);
}

void Twoodland::Delete(int index, bool implemented) {
  TgobArray& list = editedList(fg);
  const int pos = compartmentPosition(list, index);
  if (!implemented) {
    Tgob* g = list.getItem(index);
    g->updateBounds();
    backUp->Delete(*g);
    list.Delete(index);
  }
  if (index < 0 || pos >= getCount()) throw std::out_of_range("no compartment at " + std::to_string(index));
  a.erase(a.begin() + pos);
  changed = true;
}

// A cut or split gives a compartment's changed polygon and each part cut off it as a new
// polygon. The largest part keeps the compartment's uid, its place and its journal history;
// the others become the new compartments.
void Twoodland::largerPartKeepsIdentity(TgobChangeList& batch) {
  if (!fg) return;
  for (int i = 0; i < batch.getcount(); ++i) {
    TgobChange& part = batch.getItem(i);
    if (part.changeType != gcNew || part.oldIndex < 0) continue;
    TgobChange* whole = nullptr;
    for (int j = 0; j < batch.getcount() && !whole; ++j)
      if (batch.getItem(j).changeType == gcChanged && batch.getItem(j).index == part.oldIndex) whole = &batch.getItem(j);
    Tgob* kept = whole ? fg->getItem(whole->index) : nullptr;
    if (!kept) continue;
    Tgob* made = part.implemented && part.index >= 0 && part.index < fg->getcount() ? fg->getItem(part.index) : nullptr;
    TpolyXyValues keptXY = !whole->newXY.empty() ? whole->newXY : kept->xy;
    TpolyXyValues madeXY = made ? made->xy : part.newXY;
    if (woodland_util::outlineArea(madeXY) <= woodland_util::outlineArea(keptXY)) continue;
    std::swap(keptXY, madeXY);
    kept->xy = keptXY;
    whole->newXY = keptXY;
    kept->updateBounds();
    if (made) {
      made->xy = madeXY;
      made->updateBounds();
    }
    part.newXY = std::move(madeXY);
  }
}

void Twoodland::doChange(TgobChangeList& batch) {
  setproc(std::string("doChange ") + batch.className());
  changed = true;
  // vertex moves may also come as the journal's pending vertex record with an empty batch
  if (batch.getcount() == 0 && backUp->vertexChange().count() > 0) {
    setproc("");
    doChange(backUp->vertexChange());
    return;
  }
  if (batch.getcount() == 0) {
    setproc("");
    return;
  }
  largerPartKeepsIdentity(batch);
  // a batch that only reshapes objects is taken back in the objects themselves when it cannot
  // be stored: the tool that made it (a polygon moved) still holds the object
  bool reshapesOnly = true;
  std::vector<uint32_t> reshaped;
  backUp->startOp();
  try {
    for (int i = 0; i < batch.getcount(); ++i) {
      TgobChange& ch = batch.getItem(i);
      if (ch.changeType != gcChanged) reshapesOnly = false;
      else if (Tgob* g = fg && ch.index >= 0 && ch.index < fg->getcount() ? fg->getItem(ch.index) : nullptr)
        reshaped.push_back(g->uid);
      switch (ch.changeType) {
        case gcNew: add("", ch.newXY, ch.oldIndex, ch.implemented ? ch.index : -1); break;
        case gcChanged: {
          TgobArray& list = editedList(fg);
          // a change carries the object as it was: without it there is nothing to undo to
          if (!ch.oldGob) throw std::invalid_argument("a changed polygon without its old object");
          // a tool's copy outside the list still carries the list's columns
          TgobArray* owner = ch.oldGob->g;
          if (!owner) ch.oldGob->g = &list;
          backUp->toBeAmendedGob(*ch.oldGob);
          ch.oldGob->g = owner;
          // the tool has already changed the object in the list
          Tgob* g = list.getItem(ch.index);
          g->updateBounds();
          backUp->amendedGob(*g);
          if (Tcompartment* c = getComp(compartmentPosition(list, ch.index))) {
            c->gob = g;
            g->farea = 0;
            c->refreshHectares();
            // the components' stems follow the new area, not the one the polygon had
            c->refreshPercents();
          }
          break;
        }
        case gcDeleted: Delete(ch.index, ch.implemented); break;
        default: break;
      }
    }
    batch.clear();
    RefreshIds();
    changed = true;
    if (foption == woDensity) fstats->refreshDensityBand();
  } catch (const std::exception&) {
    log("doChange failed");
  }
  // a change that could not be stored (a full disk) does not stay on the screen as if it were
  if (!backUp->finishOp()) {
    if (reshapesOnly) takeBackOutlines(reshaped);
    else takeBackUnstored();
  }
  setproc("");
}

void Twoodland::takeBackUnstored() {
  if (!db || !fg) return;
  // the table holds the woodland as the last stored change left it: the list is read again
  TdraDb d(*db);
  if (d.open(table)) d.read(*fg);
  else fg->clear();
  doUndo();
  RefreshIds();
  ++takenBack;
  log("a change of the woodland could not be stored and was taken back");
}

// A vertex drag, insertion or deletion is one operation of the journal, which writes the
// edited objects through to the table; the compartments whose outlines changed take their new
// areas. The edits are spent: a later empty batch must not journal them again.
void Twoodland::doChange(TvertexChange& edits) {
  setproc("doChange TvertexChange");
  if (edits.count() == 0) {
    setproc("");
    return;
  }
  changed = true;
  TvertexChange& pending = backUp->vertexChange();
  if (&edits != &pending) pending.assign(edits);
  // a vertex pressed and let go where it was is no edit, and no step to undo
  std::erase_if(pending.a, [](const std::unique_ptr<TxRec>& e) {
    return e->flag == vxMoved && e->x == e->oldx && e->y == e->oldy;
  });
  if (pending.count() == 0) {
    if (&edits != &pending) edits.clear();
    setproc("");
    return;
  }
  std::vector<uint32_t> uids;
  for (const auto& e : pending.a) uids.push_back(static_cast<uint32_t>(e->uid));
  backUp->startOp();
  try {
    backUp->amendVertex();
    TgobArray& list = editedList(fg);
    for (uint32_t uid : uids) {
      const int i = list.IndexOf(static_cast<int64_t>(uid));
      Tgob* g = i >= 0 ? list.getItem(i) : nullptr;
      Tcompartment* c = g ? compartmentOf(g) : nullptr;
      if (!c) continue;
      g->farea = 0;
      c->refreshHectares();
      c->refreshPercents();
    }
    if (foption == woDensity) fstats->refreshDensityBand();
  } catch (const std::exception&) {
    log("doChange failed");
  }
  // edits that could not be stored (a full disk) do not stay on the screen as if they were
  if (!backUp->finishOp()) takeBackOutlines(uids);
  pending.clear();
  if (&edits != &pending) edits.clear();
  setproc("");
}

// ---------------------------------------------------------------- drawing

namespace {
// the screen rings of a polygon; false when there is nothing to fill
bool screenRings(Tview& v, Tgob& g, Tpoints& pts, TiList& counts) {
  pts.clear();
  counts.clear();
  if (!v.screenXY(g.xy, pts, counts)) return false;
  return pts.size() > 3;
}
}  // namespace

void Twoodland::Draw(Tview& v) {
  if (!fg || fg->getcount() == 0 || !visible || !v.bm24()) return;
  setproc("Draw");
  forgetColours();
  if (foption == woDensity) fstats->refreshDensityBand();
  view = &v;
  Tbm24& screen = *v.bm24();
  if (!screen.hasPixels()) {
    setproc("");
    return;
  }
  TrawBitmap24* target = &screen;
  if (opacity != 100) {
    polyBm->setsize(screen.width(), screen.height());
    for (int row = 0; row < screen.height(); ++row)
      std::memcpy(polyBm->rowPt(row), screen.rowPt(row), static_cast<size_t>(screen.width()) * 3);
    target = polyBm.get();
  }
  TCanvas& dc = opacity != 100 ? polyBm->cv() : screen.cv();
  const double savedStep = colourStep;
  colourStep = v.mp() * 3.5 * v.ppmm();
  lastColourStep = colourStep;
  TRect clip = clippedTo(v.box, TRect{0, 0, screen.width(), screen.height()});
  rgn->setClip(&clip);
  Tpoints pts;
  TiList counts;
  // the world position of a pixel is affine in the pixel: one step right and one step down
  // are constant
  double ox = 0, oy = 0, rx = 0, ry = 0, dx = 0, dy = 0;
  v.worldXY(ox, oy, 0, 0);
  v.worldXY(rx, ry, 1, 0);
  v.worldXY(dx, dy, 0, 1);
  const double stepXx = rx - ox, stepXy = ry - oy, stepYx = dx - ox, stepYy = dy - oy;
  for (int ci = 0; ci < getCount(); ++ci) {
    Tcompartment& c = *a[static_cast<size_t>(ci)];
    Tgob* g = c.gob;
    if (!g || g->state == gsHidden) continue;
    if ((foption == woAge || foption == woDensity) && c.fEmpty) continue;
    try {
      seterr("poly " + std::to_string(ci) + " " + std::to_string(g->xy.size()) + " " +
             std::to_string(g->xy.empty() ? 0 : g->xy[0].size()));
      if (!screenRings(v, *g, pts, counts)) continue;
      rgn->polygonRgn(pts, counts);
      lastIndex = ci;
      c.startDraw();
      const bool wantOpen = showOpenGround;
      // the region's spans walked row by row, the world position stepped along each span
      if (const TscanRegion* region = rgn->region()) {
        for (const TRect& span : region->rects)
          for (int yi = span.top; yi < span.bottom; ++yi) {
            uint8_t* p = target->rowPt(yi) + span.left * 3;
            double wx = ox + span.left * stepXx + yi * stepYx, wy = oy + span.left * stepXy + yi * stepYy;
            for (int xi = span.left; xi < span.right; ++xi, p += 3, wx += stepXx, wy += stepXy) {
              bool open = false;
              const Tbgr col = c.colour(wx, wy, xi, yi, wantOpen, open);
              p[0] = col.blue;
              p[1] = col.green;
              p[2] = col.red;
            }
          }
      }
      dc.pen.color = g->getcaption() == "future" ? clRed : clBlack;
      dc.pen.width = 1;
      const TBrush savedBrush = dc.brush;
      dc.brush.style = TBrushStyle::bsClear;
      std::vector<int> ringCounts(counts.begin(), counts.end());
      dc.polyPolygon(pts.data(), ringCounts.data(), static_cast<int>(ringCounts.size()));
      dc.brush = savedBrush;
    } catch (const std::exception&) {
      // one broken polygon must not stop the map
    }
  }
  colourStep = savedStep;
  if (opacity < 100) screen.blend(*polyBm, opacity);
  RefreshIds();
  setproc("");
}

void Twoodland::DrawIds(Tview& v) {
  if (!fg || !v.bm24() || !v.bm24()->hasPixels()) return;
  Tbm24& screen = *v.bm24();
  TRect clip = clippedTo(v.box, TRect{0, 0, screen.width(), screen.height()});
  Tpoints pts;
  TiList counts;
  // every pixel is one compartment's position, written whole: no edge is blended
  for (int ci = 0; ci < getCount(); ++ci) {
    Tcompartment& c = *a[static_cast<size_t>(ci)];
    if (!c.gob || c.gob->state == gsHidden) continue;
    if (!screenRings(v, *c.gob, pts, counts)) continue;
    TscanRegion r =
        TscanRegion::fromPolygons(pts.data(), counts.data(), static_cast<int32_t>(counts.size()), false, &clip);
    const Tbgr id = bgr(static_cast<TColor>(ci));
    for (const TRect& b : r.rects)
      for (int row = b.top; row < b.bottom; ++row) {
        uint8_t* p = screen.rowPt(row) + b.left * 3;
        for (int col = b.left; col < b.right; ++col, p += 3) {
          p[0] = id.blue;
          p[1] = id.green;
          p[2] = id.red;
        }
      }
  }
}

void Twoodland::DrawBoundaries(const std::function<void(Twoodland* sender)>& onEdge) {
  if (!fg || !onEdge) return;
  const double savedStep = colourStep;
  for (int ci = 0; ci < getCount(); ++ci) {
    Tgob* g = a[static_cast<size_t>(ci)]->gob;
    if (!g) continue;
    pendingIndex = ci;
    for (const Txyvalues& ring : g->xy) {
      for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const xyrec p = ring[i], q = ring[i + 1];
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        const int pieces = len <= 10 ? 1 : std::max(1, roundEven(len / 10));
        for (int k = 0; k < pieces; ++k) {
          pendingx1 = p.x + (q.x - p.x) * k / pieces;
          pendingy1 = p.y + (q.y - p.y) * k / pieces;
          pendingx2 = p.x + (q.x - p.x) * (k + 1) / pieces;
          pendingy2 = p.y + (q.y - p.y) * (k + 1) / pieces;
          onEdge(this);
        }
      }
    }
  }
  colourStep = savedStep;
}
