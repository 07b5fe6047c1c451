#include "vector/r_backUpDb.h"

#include "geometry/r_base_util.h"
#include "platform/p_bytes.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp_internal.h"

#include <bit>
#include <cstdlib>
#include <unordered_set>

namespace {

Tutil& theUtil() {
  if (!util) util = std::make_unique<Tutil>();
  return *util;
}

// The working copy keeps polygon rings as GIS programs read them: the outer ring first and
// clockwise, holes after it anticlockwise. The list keeps its rings in that same order, so that
// a vertex edit's place in its ring names the same vertex before and after the project is
// closed and opened again. True when the rings had another order or direction.
bool orientAsStored(Tgob& g) {
  if (g.fobtype != obPolygon || g.xy.empty()) return false;
  TpolyXyValues oriented = shp::orientedRings(g.xy);
  if (oriented == g.xy) return false;
  g.xy = std::move(oriented);
  g.updateBounds();
  return true;
}

bool storedOtherwise(const Tgob& g) { return g.fobtype == obPolygon && !g.xy.empty() && shp::orientedRings(g.xy) != g.xy; }

std::string stored(const std::string& v) {
  if (!v.empty() && v.find(',') != std::string::npos) return "\"" + v + "\"";
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TvertexChange

int TvertexChange::add(int32_t uid, int32_t loop, int32_t vertex, double oldx, double oldy) {
  auto r = std::make_unique<TxRec>();
  r->uid = uid;
  r->loop = loop;
  r->vertex = vertex;
  r->oldx = oldx;
  r->oldy = oldy;
  a.push_back(std::move(r));
  return count() - 1;
}

void TvertexChange::saveToMem(TMemoryStream& mem) const {
  mem.setSize(static_cast<int64_t>(a.size()) * recordSize);
  uint8_t* p = mem.memory();
  for (const auto& r : a) {
    putLE32(p, r->uid);
    putLE32(p + 4, r->loop);
    putLE32(p + 8, r->vertex);
    putLEDouble(p + 12, r->oldx);
    putLEDouble(p + 20, r->oldy);
    putLEDouble(p + 28, r->x);
    putLEDouble(p + 36, r->y);
    putLE32(p + 44, r->flag);
    p += recordSize;
  }
  mem.position = 0;
}

void TvertexChange::loadFromMem(const uint8_t* bytes, int64_t size) {
  clear();
  if (!bytes) return;
  for (int64_t n = 0; n < size / recordSize; ++n) {
    const uint8_t* p = bytes + n * recordSize;
    auto r = std::make_unique<TxRec>();
    r->uid = leI32(p);
    r->loop = leI32(p + 4);
    r->vertex = leI32(p + 8);
    r->oldx = leDouble(p + 12);
    r->oldy = leDouble(p + 20);
    r->x = leDouble(p + 28);
    r->y = leDouble(p + 36);
    r->flag = leI32(p + 44);
    a.push_back(std::move(r));
  }
}

void TvertexChange::loadFromMem(const TMemoryStream& mem) { loadFromMem(mem.memory(), mem.size()); }

namespace {
// One edit applied to its object. An edit read from a damaged journal changes nothing: one
// whose object, part or vertex is missing, an insertion past the end of its part, and a flag
// other than moved, inserted or deleted pass over.
void applyEdit(TgobArray& list, const TxRec& e, bool undoing) {
  if (e.flag != vxMoved && e.flag != vxInserted && e.flag != vxDeleted) return;
  int i = list.IndexOf(static_cast<int64_t>(static_cast<uint32_t>(e.uid)));
  if (i < 0) return;
  Tgob* g = list.getItem(i);
  if (!g || e.loop < 0 || e.loop >= static_cast<int32_t>(g->xy.size())) return;
  Txyvalues& part = g->xy[static_cast<size_t>(e.loop)];
  const int32_t n = static_cast<int32_t>(part.size());
  int action = e.flag;   // what is done to the part: 0 set, 1 delete, 2 insert
  double x = undoing ? e.oldx : e.x, y = undoing ? e.oldy : e.y;
  if (e.flag == vxInserted) action = undoing ? 1 : 2;
  else if (e.flag == vxDeleted) action = undoing ? 2 : 1;
  if (action == 0) {
    if (e.vertex < 0 || e.vertex >= n) return;
    part[static_cast<size_t>(e.vertex)] = {x, y};
  } else if (action == 1) {
    if (e.vertex < 0 || e.vertex >= n) return;
    theUtil().deleteAt(part, e.vertex);
  } else {
    if (e.vertex < 0 || e.vertex > n) return;
    theUtil().insert(part, e.vertex - 1, x, y);
  }
  // a ring stays closed when its first vertex moves
  if (g->fobtype == obPolygon && e.vertex == 0 && !part.empty()) part.back() = part.front();
  g->updateBounds();
}
}  // namespace

void TvertexChange::undo(TgobArray& list) {
  for (size_t i = a.size(); i-- > 0;) applyEdit(list, *a[i], true);
}

void TvertexChange::redo(TgobArray& list) {
  for (const auto& e : a) applyEdit(list, *e, false);
}

void TvertexChange::assign(const TvertexChange& source) {
  clear();
  for (const auto& e : source.a) {
    auto r = std::make_unique<TxRec>();
    *r = *e;
    a.push_back(std::move(r));
  }
}

// ---------------------------------------------------------------------------------------------
// TbackUpDb

struct TbackUpDb::Row {
  int32_t kind = 0;
  int64_t uid = 0;
  int32_t obType = 0;
  std::string data;
  std::string geom;
  std::string style;
  bool hasGeom = false, hasStyle = false;
};

TbackUpDb::TbackUpDb()
    : vc(std::make_unique<TvertexChange>()), list(std::make_unique<TStringList>()) {
  mem[0] = std::make_unique<TMemoryStream>();
  mem[1] = std::make_unique<TMemoryStream>();
}

TbackUpDb::~TbackUpDb() = default;

void TbackUpDb::setDb(TliteDB* value) {
  fdb = value;
  mirrorWriter_.reset();
  positionRow_ = 0;
  opId = maxOpId = 0;
  if (!fdb) return;
  if (!fdb->tableExists(ftable)) {
    fdb->startTable(ftable);
    fdb->addField("op_id", ftInteger);
    fdb->addField("op_type", ftInteger);
    fdb->addField("uid", ftInteger);
    fdb->addField("ob_type", ftInteger);
    fdb->addField("data", ftString);
    fdb->addField("geom", ftBlob);
    fdb->addField("style", ftBlob);
    fdb->finishTable();
  }
  // Every operation finds its rows, the rows it discards and the position row by operation:
  // without an index each of those reads the whole journal, which grows with every edit, and
  // an undo or redo would cost more the longer the history
  fdb->ExecSQL("CREATE INDEX IF NOT EXISTS " + quoteName(ftable + " by operation") + " ON " + quoteName(ftable) +
               " (`op_id`)");
  maxOpId = fdb->getMaxI(ftable, "op_id");
  if (maxOpId < 0) maxOpId = 0;
  opId = maxOpId;
  const std::string position = "`op_id` = 0 AND `op_type` = " + std::to_string(jkPosition);
  if (fdb->exists(ftable, position)) {
    int p = fdb->getI(ftable, "uid", position);
    if (p >= 0 && p <= maxOpId) opId = p;
    const std::string row = fdb->getstr("SELECT ROWID FROM " + quoteName(ftable) + " WHERE " + position);
    positionRow_ = row.empty() ? 0 : std::strtoll(row.c_str(), nullptr, 10);
  }
}

namespace {
// the highest uid an object row of the journal names: an object deleted and kept for undo
// must never see its uid given to a new one
int32_t journalMaxUid(TliteDB* db, const std::string& table) {
  if (!db || !db->tableExists(table)) return 0;
  const std::string v = db->getstr("SELECT MAX(`uid`) FROM " + quoteName(table) + " WHERE `op_id` > 0 AND `op_type` BETWEEN " +
                                   std::to_string(jkBefore) + " AND " + std::to_string(jkAttributesAfter));
  return v.empty() ? 0 : static_cast<int32_t>(std::strtoll(v.c_str(), nullptr, 10));
}

// the place in the list an object row recorded ("index=" line of its text); -1 for none
int storedIndex(const std::string& data) {
  size_t at = data.find("\nindex=");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::strtol(data.c_str() + at + 7, nullptr, 10));
}
}  // namespace

void TbackUpDb::setG(TgobArray* value) {
  fg = value;
  maxUid = journalMaxUid(fdb, ftable);
  if (!fg || fg->getcount() == 0) return;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* g = fg->getItem(i);
    g->updateBounds();
    if (static_cast<int64_t>(g->uid) > maxUid) maxUid = static_cast<int32_t>(g->uid);
  }
  std::unordered_set<uint32_t> seen;
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* g = fg->getItem(i);
    if (!seen.insert(g->uid).second) {
      ++maxUid;
      g->uid = static_cast<uint32_t>(maxUid);
      seen.insert(g->uid);
    }
  }
}

// The position row says where undo stands when that is not after the last operation: no row
// means after the last one, as it does for a journal that never had one. Edit after edit then
// writes no page for the position; the delete finds nothing through the operation index and
// writes nothing once the row is gone. Otherwise the row is changed in place where it is
// known: a commit then writes one page for it, not the pages of a row deleted and one added
// (and their index entries).
void TbackUpDb::writePosition() {
  if (!fdb || !fdb->db()) return;
  if (opId >= maxOpId) {
    fdb->execCached("DELETE FROM " + quoteName(ftable) + " WHERE `op_id` = 0 AND `op_type` = ?", {int64_t(jkPosition)});
    positionRow_ = 0;
    return;
  }
  if (positionRow_ > 0 &&
      fdb->execCached("UPDATE " + quoteName(ftable) + " SET `uid` = ? WHERE ROWID = ? AND `op_id` = 0 AND `op_type` = ?",
                      {int64_t(opId), positionRow_, int64_t(jkPosition)}) &&
      q->SQLite3_Changes(fdb->db()) == 1)
    return;
  fdb->execCached("DELETE FROM " + quoteName(ftable) + " WHERE `op_id` = 0 AND `op_type` = ?", {int64_t(jkPosition)});
  if (fdb->execCached("INSERT INTO " + quoteName(ftable) + " (`op_id`, `op_type`, `uid`, `ob_type`, `data`) VALUES (0, ?, ?, 0, '')",
                      {int64_t(jkPosition), int64_t(opId)}))
    positionRow_ = q->SQLite3_LastInsertRowID(fdb->db());
}

int TbackUpDb::beginWork() {
  if (!fdb) return 0;
  if (fdb->inTrans) return fdb->ExecSQL("SAVEPOINT `undo_op`") ? 2 : 0;
  return fdb->beginUpdate() ? 1 : 0;
}

bool TbackUpDb::endWork(int begun, bool keep) {
  if (!fdb) return true;
  if (begun == 2) {
    // inside the caller's transaction: what failed in it makes the whole of it fail
    const bool failed = fdb->transFailedNow();
    if (!keep || failed) fdb->ExecSQL("ROLLBACK TO `undo_op`");
    fdb->ExecSQL("RELEASE `undo_op`");
    return keep && !failed;
  }
  if (begun == 1) {
    if (!keep) fdb->statementFailed();
    return fdb->endUpdate() && keep;
  }
  return keep;
}

void TbackUpDb::startOp() {
  opWork_ = beginWork();
  // what could be redone goes with the new operation, in its transaction
  if (fdb && maxOpId > opId) fdb->execCached("DELETE FROM " + quoteName(ftable) + " WHERE `op_id` > ?", {int64_t(opId)});
  abandonedMax_ = maxOpId;
  ++opId;
  maxOpId = opId;
  factive = true;
}

bool TbackUpDb::finishOp() {
  factive = false;
  if (!fdb) return true;
  // the position goes with the operation's rows and the objects written through: all of
  // them are kept, or none
  writePosition();
  const bool kept = endWork(opWork_, true);
  opWork_ = 0;
  if (!kept) {
    // the journal in the file stands where it stood before the operation
    --opId;
    maxOpId = abandonedMax_;
  }
  if (onChanged) onChanged(nullptr);
  return kept;
}

void TbackUpDb::abandonOp() {
  if (fdb) {
    // rolled back, so that neither its rows nor what it wrote through reach the file, and
    // what could be redone before it comes back
    endWork(opWork_, false);
    opWork_ = 0;
    maxOpId = abandonedMax_;
  } else {
    maxOpId = opId - 1;
  }
  --opId;
  factive = false;
}

void TbackUpDb::mirrorPut(Tgob& g) {
  if (mirrorTable.empty() || !fdb) return;
  if (!mirrorWriter_) mirrorWriter_ = std::make_unique<TdraDb>(*fdb);
  if (!mirrorWriter_->putGob(mirrorTable, g)) fdb->statementFailed();
}

void TbackUpDb::mirrorRemove(int64_t uid) {
  if (mirrorTable.empty() || !fdb || !fdb->tableExists(mirrorTable)) return;
  // inside the operation's transaction (the connection's Delete would open one of its own)
  fdb->execCached("DELETE FROM " + quoteName(mirrorTable) + " WHERE `uid` = ?", {uid});
}

void TbackUpDb::mirror(const std::vector<int64_t>& uids) {
  if (mirrorTable.empty() || !fdb) return;
  std::unordered_set<int64_t> done;
  for (int64_t uid : uids) {
    if (!done.insert(uid).second) continue;
    const int i = fg ? fg->IndexOf(uid) : -1;
    if (i >= 0 && fg->getItem(i))
      mirrorPut(*fg->getItem(i));
    else
      mirrorRemove(uid);
  }
}

template <class F>
void TbackUpDb::record(F write) {
  bool local = !factive;
  flocal = local;
  if (local) startOp();
  // a call that opened its own operation closes it, also when it fails; the failure goes on
  // to the caller
  try {
    write();
  } catch (...) {
    if (local) finishOp();
    flocal = false;
    throw;
  }
  if (local) finishOp();
  flocal = false;
}

bool TbackUpDb::addRow(int32_t kind, int64_t uid, int32_t obType, const std::string& data) {
  if (!fdb) return false;
  // the numbers go as text into integer columns, which store them as integers
  return runKept(*fdb, "INSERT INTO " + quoteName(ftable) + " VALUES ( ?, ?, ?, ?, ?, ?, ? )",
                 {std::to_string(opId), std::to_string(kind), std::to_string(uid), std::to_string(obType), data,
                  mem[0].get(), mem[1].get()});
}

void TbackUpDb::recordObject(int32_t kind, Tgob& g) {
  record([&] {
    // with the polygon list, so that a multipolygon keeps all its polygons through undo and redo
    loadmem(g.fobtype, g.xy, g.polyxy, *mem[0], srsBritishNationalGrid);
    saveStyleAtt(g, *mem[1]);
    std::string text = attributeText(g);
    // objects that come and go keep their place, so that undo and redo put them back there
    const int at = fg && (kind == jkNew || kind == jkDeleted) ? fg->IndexOf(&g) : -1;
    if (at >= 0) text += "index=" + std::to_string(at) + "\r\n";
    if (!addRow(kind, g.uid, g.fobtype, text) && fdb) fdb->statementFailed();
    if (kind == jkAfter || kind == jkNew) mirrorPut(g);
    else if (kind == jkDeleted) mirrorRemove(g.uid);
  });
}

void TbackUpDb::recordAttributes(int32_t kind, Tgob& g) {
  record([&] {
    mem[0]->setSize(0);
    mem[1]->setSize(0);
    if (!addRow(kind, g.uid, g.fobtype, attributeText(g)) && fdb) fdb->statementFailed();
    if (kind == jkAttributesAfter) mirrorPut(g);
  });
}

void TbackUpDb::toBeAmendedGob(Tgob& g) { recordObject(jkBefore, g); }
void TbackUpDb::amendedGob(Tgob& g) {
  orientAsStored(g);
  recordObject(jkAfter, g);
}

void TbackUpDb::newGob(Tgob& g) {
  if (static_cast<int64_t>(g.uid) <= maxUid) g.uid = static_cast<uint32_t>(maxUid + 1);
  maxUid = static_cast<int32_t>(g.uid);
  orientAsStored(g);
  recordObject(jkNew, g);
}

void TbackUpDb::Delete(Tgob& g) { recordObject(jkDeleted, g); }

void TbackUpDb::amendVertex() {
  std::vector<Tgob*> objects;
  std::unordered_set<int64_t> seen;
  bool turned = false;
  for (const auto& e : vc->a) {
    const int64_t uid = static_cast<int64_t>(static_cast<uint32_t>(e->uid));
    if (!seen.insert(uid).second) continue;
    const int i = fg ? fg->IndexOf(uid) : -1;
    Tgob* g = i >= 0 ? fg->getItem(i) : nullptr;
    if (!g) continue;
    objects.push_back(g);
    turned = turned || storedOtherwise(*g);
  }
  if (!turned || !fg) {
    record([&] {
      vc->saveToMem(*mem[0]);
      mem[1]->setSize(0);
      if (!addRow(jkVertices, 0, 0, "") && fdb) fdb->statementFailed();
      std::vector<int64_t> moved;
      for (const auto& e : vc->a) moved.push_back(static_cast<int64_t>(static_cast<uint32_t>(e->uid)));
      mirror(moved);
    });
    return;
  }
  // The edit leaves a ring that storage keeps in another order or direction (a ring drawn
  // anticlockwise, or turned round by a vertex dragged across it): the vertex places would
  // name other vertices once the rings are read back, so the edit is journalled as its
  // objects whole, before and after, and the list takes the stored order.
  record([&] {
    vc->undo(*fg);
    for (Tgob* g : objects) recordObject(jkBefore, *g);
    vc->redo(*fg);
    for (Tgob* g : objects) {
      orientAsStored(*g);
      recordObject(jkAfter, *g);
    }
  });
}

void TbackUpDb::toBeAmendedAttributes(Tgob& g) { recordAttributes(jkAttributesBefore, g); }
void TbackUpDb::amendedAttributes(Tgob& g) { recordAttributes(jkAttributesAfter, g); }

namespace {
// The first line of attribute texts whose values are escaped. Texts without it were written
// before values were escaped and are read as they stand.
const char* const escapedMark = "escaped=1";

// A value on one line of its own: the line breaks a caption may hold cannot start a line of
// their own on replay, and '^' cannot split a column value.
std::string escapeValue(const std::string& v) {
  std::string r;
  r.reserve(v.size());
  for (char c : v) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '^': r += "\\^"; break;
      default: r += c;
    }
  }
  return r;
}

std::string unescapeValue(const std::string& v) {
  std::string r;
  r.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      r += v[i];
      continue;
    }
    char c = v[++i];
    r += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return r;
}

// the column values of an escaped data line, split at every '^' that is not escaped; each
// comes back exactly as it was written, blanks at its ends and double quotes in it included,
// since undo and redo must give a value back unchanged
std::vector<std::string> splitEscaped(const std::string& v) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      parts.back() += v[i];
      parts.back() += v[++i];
    } else if (v[i] == '^') {
      parts.emplace_back();
    } else {
      parts.back() += v[i];
    }
  }
  for (std::string& p : parts) p = unescapeValue(p);
  return parts;
}

}  // namespace

std::string TbackUpDb::attributeText(Tgob& g) {
  std::string s = std::string(escapedMark) + "\r\n";
  if (!g.getcaption().empty()) s += "caption=" + escapeValue(g.getcaption()) + "\r\n";
  if (!g.getid().empty()) s += "id=" + escapeValue(g.getid()) + "\r\n";
  if (g.styleNumber != 0) s += "style=" + std::to_string(g.styleNumber) + "\r\n";
  if (g.g && g.g->hasColumns()) {
    std::string d;
    for (int c = 0; c < g.g->fcolumns->getcount(); ++c) d += (c ? "^" : "") + escapeValue(storedColumnValue(g, c));
    s += "data=" + d + "\r\n";
  }
  return s;
}

void TbackUpDb::applyAttributeText(Tgob& g, const std::string& text) {
  g.fdataList.clear();
  g.fcaption.clear();
  g.fid.clear();
  g.styleNumber = 0;
  list->setText(text);
  const bool escaped = list->count() > 0 && (*list)[0] == escapedMark;
  for (int i = escaped ? 1 : 0; i < list->count(); ++i) {
    std::string rest = (*list)[i];
    std::string key = Tos::GetnextEx(rest, '=');
    if (key == "caption") {
      g.fcaption = escaped ? unescapeValue(rest) : rest;
    } else if (key == "id") {
      g.fid = escaped ? unescapeValue(rest) : rest;
    } else if (key == "style") {
      g.styleNumber = Tos::StrToInt(rest);
    } else if (key == "data") {
      TgobValues& values = g.getDataList();
      if (escaped) {
        for (const std::string& v : splitEscaped(rest)) values.add(stored(v));
      } else {
        while (!rest.empty()) values.add(stored(Tos::GetnextEx(rest, '^')));
      }
    }
  }
}

std::vector<TbackUpDb::Row> TbackUpDb::readOperation(int32_t op, bool newestFirst) {
  std::vector<Row> rows;
  if (!fdb) return rows;
  TSQLiteStmt stmt = fdb->start("SELECT `op_type`, `uid`, `ob_type`, `data`, `geom`, `style` FROM " +
                                quoteName(ftable) + " WHERE op_id = " + std::to_string(op) + " ORDER BY ROWID " +
                                (newestFirst ? "DESC" : "ASC"));
  while (fdb->getnext(stmt)) {
    Row r;
    r.kind = fdb->getint(stmt, 0);
    r.uid = fdb->getint64(stmt, 1);
    r.obType = fdb->getint(stmt, 2);
    r.data = fdb->getstr(stmt, 3);
    int size = 0;
    const void* data = nullptr;
    r.hasGeom = fdb->getBlob(stmt, 4, size, data);
    if (r.hasGeom) r.geom.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    r.hasStyle = fdb->getBlob(stmt, 5, size, data);
    if (r.hasStyle) r.style.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    rows.push_back(std::move(r));
  }
  fdb->finish(stmt);
  return rows;
}

// The stored state into the object: geometry, style attributes, attribute text and bounds.
// A geometry that cannot be read leaves the object as it was.
bool TbackUpDb::restore(Tgob& g, const Row& row) {
  // the row's blobs go into the two streams, from which they are read as they are written
  toStream(*mem[0], row.geom.data(), static_cast<int>(row.geom.size()));
  toStream(*mem[1], row.style.data(), static_cast<int>(row.style.size()));
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string error;
  bool withGeometry = row.hasGeom || (row.obType != obLink && row.obType != obNode && row.obType != obSpoke &&
                                      row.obType != obNone);
  if (withGeometry && unloadmem(parts, polys, *mem[0], error) == 0) {
    std::string msg = "uid " + std::to_string(row.uid) + ": " + error;
    replayErrors.push_back(msg);
    log("replay: object left as it was: " + msg);
    return false;
  }
  if (row.obType == obPolygon) polygonRings(parts, polys);
  g.xy = std::move(parts);
  g.polyxy = std::move(polys);
  loadStyleAtt(g, *mem[1]);
  applyAttributeText(g, row.data);
  g.updateBounds();
  return true;
}

void TbackUpDb::replayed() {
  if (onUndo) onUndo(this);
  if (onChanged) onChanged(this);
}

// Undoing reads the operation's rows newest first and takes the state before each change:
// objects it created are removed and objects it deleted come back at their old place.
// Redoing reads them in order and takes the state after. touched gets the uid of every
// object replayed.
void TbackUpDb::replay(int32_t op, bool undoing, std::vector<int64_t>& touched) {
  replayErrors.clear();
  const int32_t restoreKind = undoing ? jkBefore : jkAfter;
  const int32_t addKind = undoing ? jkDeleted : jkNew;
  const int32_t removeKind = undoing ? jkNew : jkDeleted;
  const int32_t attributesKind = undoing ? jkAttributesBefore : jkAttributesAfter;
  for (const Row& row : readOperation(op, undoing)) {
    if (row.kind == addKind) {
      Tgob probe;
      if (!restore(probe, row)) continue;
      const int at = storedIndex(row.data);
      int i = fg->getcount();
      if (at >= 0 && at < fg->getcount()) {
        fg->insert(at);
        i = at;
      } else {
        i = fg->add();
      }
      Tgob& g = *fg->getItem(i);
      g.uid = static_cast<uint32_t>(row.uid);
      g.setType(row.obType);
      restore(g, row);
      touched.push_back(row.uid);
    } else if (row.kind == jkVertices) {
      TvertexChange edits;
      edits.loadFromMem(reinterpret_cast<const uint8_t*>(row.geom.data()), static_cast<int64_t>(row.geom.size()));
      if (undoing)
        edits.undo(*fg);
      else
        edits.redo(*fg);
      for (const auto& e : edits.a) touched.push_back(static_cast<int64_t>(static_cast<uint32_t>(e->uid)));
    } else {
      int i = fg->IndexOf(row.uid);
      if (i < 0) continue;
      if (row.kind == restoreKind)
        restore(*fg->getItem(i), row);
      else if (row.kind == removeKind)
        fg->Delete(i);
      else if (row.kind == attributesKind)
        applyAttributeText(*fg->getItem(i), row.data);
      else
        continue;
      touched.push_back(row.uid);
    }
  }
}

// The replayed objects, written through, and the new position are one transaction: a kill
// leaves the undo whole or not begun.
void TbackUpDb::undo() {
  std::vector<int64_t> touched;
  const int begun = beginWork();
  replay(opId, true, touched);
  --opId;
  mirror(touched);
  writePosition();
  endWork(begun, true);
  replayed();
}

void TbackUpDb::redo() {
  std::vector<int64_t> touched;
  const int begun = beginWork();
  ++opId;
  replay(opId, false, touched);
  mirror(touched);
  writePosition();
  endWork(begun, true);
  replayed();
}

void TbackUpDb::clear() {
  // The rows are deleted by a plain statement, not by the connection's Delete, which refuses
  // inside an open transaction: the woodland clears the journal inside the transaction of a
  // save that renumbered its objects, where rows left behind would name other objects on undo.
  if (fdb) fdb->ExecSQL("DELETE FROM " + quoteName(ftable));
  positionRow_ = 0;
  opId = maxOpId = 0;
}
