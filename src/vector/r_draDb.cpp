// Vector tables: object lists stored in and read back from database tables.
#include "vector/r_draDb.h"

#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "services/r_Data.h"
#include "vector/r_Dra.h"

#include <cstring>

namespace {

// the fixed columns after the optional uid: type, geometry, bounds, id, caption, style, style attributes
constexpr int fixedAfterUid = 10;

// The columns every vector table has before its user columns, lower case.
const char* const fixedColumns[] = {"uid", "obtype", "geom", "minx", "miny", "maxx", "maxy"};

// Only A to Z are folded, so the bytes of accented UTF-8 letters pass unchanged, which is also how
// SQLite compares identifiers.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A name SQLite would take for a fixed column or for an earlier user column (it compares
// identifiers without ASCII case); "qv_" starts the program's own columns.
bool nameTaken(const std::string& name, const std::vector<std::string>& earlier) {
  std::string n = lower(name);
  // The qv_ columns are missing from this list because the prefix test below catches them.
  for (const char* f : fixedColumns)
    if (n == f) return true;
  if (n.compare(0, 3, "qv_") == 0) return true;
  // Entries of earlier must already be in lower case, since only the new name is folded here.
  for (const std::string& e : earlier)
    if (e == n) return true;
  return false;
}

// Starts a transaction unless the caller holds one open; the caller's then takes in the work
// and its outcome (a failed statement rolls it back as a whole when the caller ends it).
bool beginOwn(TliteDB& db) { return !db.inTrans && db.beginUpdate(); }

// A bare condition without WHERE, so it serves both as the tail of an UPDATE and as the argument
// of Delete.
std::string uidIs(int64_t uid) { return "`uid` = " + std::to_string(uid); }

// Gives assignments for the SET part of an UPDATE. The numbers become part of the SQL text, so
// they need the '.' separator whatever the user's locale.
std::string bounds(const Tgob& g, int decimals) {
  return "`minx` = " + Tos::DoubleToStrUK(decimals, g.x1) + ", `miny` = " + Tos::DoubleToStrUK(decimals, g.y1) +
         ", `maxx` = " + Tos::DoubleToStrUK(decimals, g.x2) + ", `maxy` = " + Tos::DoubleToStrUK(decimals, g.y2);
}

}  // namespace

void toStream(TMemoryStream& m, const void* data, int size) {
  // The streams are reused from row to row. Setting the exact size cuts off what a longer blob
  // before left behind, and a NULL cell gives an empty stream.
  m.setSize(data && size > 0 ? size : 0);
  if (m.size() > 0) std::memcpy(m.memory(), data, static_cast<size_t>(size));
  m.position = 0;
}

TdraDb::TdraDb(TliteDB& connection) : fcolumns(std::make_unique<Tcolumns>()), db(&connection) {
  mem[0] = std::make_unique<TMemoryStream>();
  mem[1] = std::make_unique<TMemoryStream>();
}

TdraDb::TdraDb(const std::string& filename) : fcolumns(std::make_unique<Tcolumns>()) {
  mem[0] = std::make_unique<TMemoryStream>();
  mem[1] = std::make_unique<TMemoryStream>();
  ownDb_ = std::make_unique<TliteDB>();
  ownDb_->setfile(filename);
  db = ownDb_.get();
  dbOwned = true;
}

TdraDb::~TdraDb() {
  // Does nothing when the connection was passed in, as ownDb_ is then empty and db belongs to the
  // caller.
  ownDb_.reset();
  fcolumns.reset();
}

// The order of the fields is a contract: read fetches cells by position, insertSQL names no
// columns, and fixedAfterUid counts the ten fields from obtype to qv_att. A field added or moved
// here has to be followed in all of them and in fixedValues.
void TdraDb::init(const std::string& table, const Tcolumns* columns) {
  db->startTable(table);
  db->addPrimaryKeyField("uid", ftInteger);
  db->addField("obtype", ftInteger);
  db->addField("geom", ftBlob);
  db->addField("minx", ftDouble);
  db->addField("miny", ftDouble);
  db->addField("maxx", ftDouble);
  db->addField("maxy", ftDouble);
  db->addField("qv_id", ftString);
  db->addField("qv_caption", ftString);
  db->addField("qv_feature", ftInteger);
  db->addField("qv_att", ftBlob);
  if (columns)
    for (int i = 0; i < columns->getcount(); ++i) db->addField(columns->getName(i), columns->getitem(i)->fttype);
  db->finishTable();
}

bool TdraDb::open(const std::string& table) {
  ftable = table;
  fcolumns->clear();
  if (!db->tableExists(table)) {
    init(table, nullptr);
    return true;
  }
  TStringList names = db->columnNames(table);
  // Tables without a uid column are accepted too: their user columns start at index 10, those of a
  // table with one at index 11.
  int fixed = names.count() > 0 && names[0] == "uid" ? fixedAfterUid + 1 : fixedAfterUid;
  // The object slot of a name carries a plain integer, not a pointer to anything, and is passed on
  // as the column's type.
  for (int i = fixed; i < names.count(); ++i)
    fcolumns->Add(static_cast<int>(reinterpret_cast<intptr_t>(names.objects(i))), names[i]);
  return true;
}

// An existing table is dropped with its rows. Drop and create share one transaction, and fcolumns
// then describes the new table, which write relies on for its column count.
bool TdraDb::openNew(const std::string& table, const Tcolumns* columns) {
  ftable = table;
  bool own = beginOwn(*db);
  if (db->tableExists(table)) db->deleteTable(table);
  init(table, columns);
  if (columns)
    fcolumns->assign(*columns);
  else
    fcolumns->clear();
  if (own) db->endUpdate();
  return true;
}

// A column is tested against the final names of those before it, so one rename can cause another.
// With "Geom" and "geom_1", the first clashes with the fixed column and becomes "Geom_1"; the
// second now clashes with that and becomes "geom_1_1". "qv_note" becomes "user_qv_note", with no
// number if that is free.
int TdraDb::renameClashingColumns(Tcolumns& columns) {
  std::vector<std::string> taken;
  int renamed = 0;
  for (int i = 0; i < columns.getcount(); ++i) {
    Tcolumn& c = *columns.getitem(i);
    if (nameTaken(c.name, taken)) {
      // kept as the user named it on the screen, stored under a name of its own
      if (c.fdisplay.empty()) c.fdisplay = c.name;
      // the program's own prefix cannot stay at the front of a user's name
      std::string base = lower(c.name).compare(0, 3, "qv_") == 0 ? "user_" + c.name : c.name;
      c.name = base;
      for (int n = 1; nameTaken(c.name, taken); ++n) c.name = base + "_" + std::to_string(n);
      ++renamed;
    }
    // Recorded after any renaming, so that later columns are compared with the name really stored.
    taken.push_back(lower(c.name));
  }
  return renamed;
}

bool TdraDb::read(TgobArray& list, double x1, double y1, double x2, double y2) {
  // An empty or reversed window means no window: the whole table is read.
  if (x1 >= x2 || y1 >= y2) return read(list, std::string());
  auto n = [](double v) { return Tos::DoubleToStrUK(2, v); };
  // Selects objects whose bounds overlap the window, not only those inside it. The comparisons are
  // strict: for a window from x 0 to 10, an object whose maxx is 0 is left out, while a point at x
  // 5, with minx and maxx equal, passes.
  return read(list, "minx < " + n(x2) + " AND maxx > " + n(x1) + " AND miny < " + n(y2) + " AND maxy > " + n(y1));
}

// Expects fcolumns to match the table, as open or openNew leave it. The condition goes into the
// SQL as it stands. False means no table, no matching row, a query that did not start, or no row
// that could be decoded.
bool TdraDb::read(TgobArray& list, const std::string& condition) {
  geomErrors.clear();
  unreadable.clear();
  // Tested before the list is cleared, so a missing table leaves the caller's objects in place; a
  // condition that matches nothing empties the list.
  if (ftable.empty() || !db->tableExists(ftable)) return false;
  list.clear();
  if (fcolumns->getcount() > 0) list.getColumns().assign(*fcolumns);
  if (db->GetRowCount(ftable, condition) == 0) return false;
  // The shift of all later cell positions: obtype is cell 1 with a uid column and cell 0 without.
  const int b = db->columnExists(ftable, "uid") ? 1 : 0;
  const int ncols = fcolumns->getcount();
  TSQLiteStmt stmt =
      db->start("SELECT * FROM " + quoteName(ftable) + (condition.empty() ? std::string() : " WHERE " + condition));
  if (!stmt) return false;
  int row = 0, added = 0;
  TpolyXyValues parts;
  TpolyPolyXYvalues polys;
  std::string error;
  while (db->getnext(stmt)) {
    // Without a uid column objects are numbered from 0 in reading order. Rows that cannot be
    // decoded use up a number as well, because row advances before decoding.
    int64_t uid = b ? db->getint64(stmt, 0) : row;
    ++row;
    int32_t obtype = db->getint(stmt, b);
    int size = 0;
    const void* data = nullptr;
    db->getBlob(stmt, b + 1, size, data);
    toStream(*mem[0], data, size);
    bool decoded = true;
    // For the types that have an encoding a NULL blob still goes to the decoder, so that a missing
    // geometry is not taken for a type stored without one.
    if (data || obtype == obPoint || obtype == obLine || obtype == obPolygon || obtype == obMultipoint ||
        obtype == obMultiline || obtype == obMultipolygon || obtype == obText) {
      decoded = unloadmem(parts, polys, *mem[0], error) != 0;
    } else {
      // types without a geometry encoding are stored without a blob
      parts.clear();
      polys.clear();
    }
    if (!decoded) {
      std::string msg = "table " + ftable + ", uid " + std::to_string(uid) + ": " + error;
      geomErrors.push_back(msg);
      unreadable.emplace_back(b ? uid : -1, db->getstr(stmt, b + 6));
      log("read: object left out: " + msg);
      continue;
    }
    // Has to come before parts is moved into the list, as it fills parts from polys.
    if (obtype == obPolygon) polygonRings(parts, polys);
    int i = list.add(-1, obtype, std::move(parts));
    // A moved-from container has unspecified contents, so parts, and polys below, start afresh for
    // the next row.
    parts = TpolyXyValues();
    Tgob& g = *list.slot(i);
    if (obtype == obMultipolygon) g.polyxy = std::move(polys);
    polys = TpolyPolyXYvalues();
    g.uid = static_cast<uint32_t>(uid);
    // The bounds are taken from the row, not worked out from the geometry, so they carry the
    // rounding they were stored with.
    g.x1 = db->getdouble(stmt, b + 2);
    g.y1 = db->getdouble(stmt, b + 3);
    g.x2 = db->getdouble(stmt, b + 4);
    g.y2 = db->getdouble(stmt, b + 5);
    g.fid = db->getstr(stmt, b + 6);
    g.fcaption = db->getstr(stmt, b + 7);
    g.styleNumber = db->getint(stmt, b + 8);
    int asize = 0;
    const void* adata = nullptr;
    db->getBlob(stmt, b + 9, asize, adata);
    toStream(*mem[1], adata, asize);
    loadStyleAtt(g, *mem[1]);
    for (int c = 0; c < ncols; ++c) g.setcol(c, db->getstr(stmt, b + fixedAfterUid + c));
    // Counts kept objects, not rows: were the first row unreadable, a test on row would leave the
    // list's bounds without a starting value.
    if (added == 0) {
      list.x1 = g.x1;
      list.y1 = g.y1;
      list.x2 = g.x2;
      list.y2 = g.y2;
    } else {
      if (g.x1 < list.x1) list.x1 = g.x1;
      if (g.y1 < list.y1) list.y1 = g.y1;
      if (g.x2 > list.x2) list.x2 = g.x2;
      if (g.y2 > list.y2) list.y2 = g.y2;
    }
    ++added;
  }
  db->finish(stmt);
  return added > 0;
}

std::string TdraDb::insertSQL(const std::string& table, int columns) const {
  // Eleven fixed columns and the user columns: two user columns give 13 marks. As no columns are
  // named, the table must have exactly that many.
  int n = 11 + columns;
  std::string sql = "INSERT INTO " + quoteName(table) + " VALUES ( ?";
  for (int i = 1; i < n; ++i) sql += ", ?";
  return sql + " );";
}

namespace {
// the values of a row's fixed columns, uid to style attributes, in the table's order; the
// bounds go with four decimals
std::vector<TboundStatement::Tvalue> fixedValues(Tgob& g, const TMemoryStream* geom, const TMemoryStream* att) {
  // A value is either a stream or a text, so numbers are bound as text and the column's affinity
  // decides how SQLite keeps them. The streams are held by pointer and must stay unchanged until
  // the statement has run.
  return {std::to_string(g.uid),      std::to_string(g.fobtype),  geom,
          Tos::DoubleToStrUK(4, g.x1), Tos::DoubleToStrUK(4, g.y1), Tos::DoubleToStrUK(4, g.x2),
          Tos::DoubleToStrUK(4, g.y2), g.getid(),                   g.getcaption(),
          std::to_string(g.styleNumber), att};
}
}  // namespace

// Every value of the row is bound; the bounds go with four decimals.
bool TdraDb::appendRow(TboundStatement& insert, Tgob& g, int columns) {
  loadmem(g.fobtype, g.xy, g.polyxy, *mem[0], srsBritishNationalGrid);
  getStyleAtt(g, sa);
  saveStyleAtt(g, *mem[1]);
  std::vector<TboundStatement::Tvalue> v = fixedValues(g, mem[0].get(), mem[1].get());
  for (int c = 0; c < columns; ++c) v.push_back(storedColumnValue(g, c));
  return insert.run(v);
}

bool TdraDb::write(const std::string& table, TgobArray& list) {
  if (list.getcount() == 0) return true;
  Tcolumns* columns = list.hasColumns() ? list.fcolumns.get() : nullptr;
  // a user column named like a fixed one would make the new table fail after the old one went
  if (columns) renameClashingColumns(*columns);
  // Drop, create and fill in one transaction: a crash or a failing row leaves the old table
  bool own = beginOwn(*db);
  // The transaction is already open here, so openNew begins none of its own and its drop stays
  // revocable until the rows are in.
  bool ok = openNew(table, columns);
  // Uids are what the undo journal and the tables written through key their rows by: they
  // stay as they are wherever they can
  bool keep = true;
  {
    // Starting at -1 admits uid 0. The strict comparison rules out duplicates as well as a wrong
    // order: 0, 3, 7 are kept, 0, 3, 3 are renumbered.
    int64_t last = -1;
    for (int i = 0; i < list.getcount() && keep; ++i) {
      Tgob* g = list.getItem(i);
      if (!g) continue;
      keep = static_cast<int64_t>(g->uid) > last;
      last = g->uid;
    }
  }
  renumbered = false;
  if (ok) {
    const int ncols = fcolumns->getcount();
    TboundStatement insert(*db, insertSQL(table, ncols));
    for (int i = 0; i < list.getcount() && ok; ++i) {
      Tgob* g = list.getItem(i);
      if (!g) continue;
      // Empty places are skipped but still counted, so objects at places 0 and 2 get uids 0 and 2.
      if (!keep && g->uid != static_cast<uint32_t>(i)) {
        g->uid = static_cast<uint32_t>(i);
        renumbered = true;
      }
      ok = appendRow(insert, *g, ncols);
    }
  }
  // Marks the transaction as failed, so that ending it, here or later by the caller, rolls the
  // work back.
  if (!ok) db->statementFailed();
  if (own) db->endUpdate();
  return ok;
}

int TdraDb::addGob(const std::string& table, Tgob& g) {
  g.uid = static_cast<uint32_t>(nextUid(table));
  bool own = beginOwn(*db);
  {
    const int columns = g.g && g.g->hasColumns() ? g.g->fcolumns->getcount() : 0;
    // The inner block destroys the statement before endUpdate ends the transaction.
    TboundStatement insert(*db, insertSQL(table, columns));
    appendRow(insert, g, columns);
  }
  if (own) db->endUpdate();
  return static_cast<int>(g.uid);
}

// Runs one UPDATE for each field set, all in one transaction, and stops at the first failure. User
// column numbers beyond the list's columns are passed over without counting as a failure.
bool TdraDb::updateGob(const std::string& table, Tgob& g, const bSet& fields) {
  bool own = beginOwn(*db);
  bool ok = true;
  const std::string where = " WHERE " + uidIs(g.uid);
  auto set = [&](const std::string& column, const TboundStatement::Tvalue& value) {
    TboundStatement st(*db, "UPDATE " + quoteName(table) + " SET " + quoteName(column) + " = ?" + where);
    return st.run({value});
  };
  for (int f = 0; f < 256 && ok; ++f) {
    if (!fields.test(static_cast<size_t>(f))) continue;
    if (f < 240) {
      if (g.g && g.g->hasColumns() && f < g.g->fcolumns->getcount())
        ok = set(g.g->fcolumns->getName(f), storedColumnValue(g, f));
    } else if (f == 240) {
      ok = set("qv_caption", g.getcaption());
    } else if (f == 241) {
      ok = set("qv_feature", std::to_string(g.styleNumber));
    } else if (f == 242) {
      ok = set("obtype", std::to_string(g.fobtype));
    } else if (f == 243) {
      ok = set("qv_id", g.getid());
    } else if (f == 244) {
      // The bounds are renewed first, so that the box a window read selects by fits the geometry
      // stored with it.
      g.updateBounds();
      loadmem(g.fobtype, g.xy, g.polyxy, *mem[0], srsBritishNationalGrid);
      ok = db->ExecSQL("UPDATE " + quoteName(table) + " SET `geom` = ?, " + bounds(g, 3) + where, mem[0].get());
    } else if (f == 245) {
      saveStyleAtt(g, *mem[1]);
      ok = set("qv_att", mem[1].get());
    } else if (f == 246) {
      ok = set("uid", std::to_string(g.uid));
    }
  }
  if (!ok) db->statementFailed();
  if (own) db->endUpdate();
  return ok;
}

// Unlike putGob, writes the bounds as the object holds them, so they must be up to date before the
// call.
bool TdraDb::updateGob(const std::string& table, Tgob& g) {
  loadmem(g.fobtype, g.xy, g.polyxy, *mem[0], srsBritishNationalGrid);
  saveStyleAtt(g, *mem[1]);
  std::string sql = "UPDATE " + quoteName(table) + " SET `obtype` = " + std::to_string(g.fobtype) + ", `geom` = ?, " +
                    bounds(g, 3) + ", `qv_id` = ?, `qv_caption` = ?, `qv_feature` = " +
                    std::to_string(g.styleNumber) + ", `qv_att` = ?";
  // The order follows the "?" marks in the SQL: geometry, id, caption, style attributes, then the
  // user columns. The loop below must extend the SQL and this list together.
  std::vector<TboundStatement::Tvalue> v = {mem[0].get(), g.getid(), g.getcaption(), mem[1].get()};
  if (g.g && g.g->hasColumns())
    for (int c = 0; c < g.g->fcolumns->getcount(); ++c) {
      sql += ", " + quoteName(g.g->fcolumns->getName(c)) + " = ?";
      v.push_back(storedColumnValue(g, c));
    }
  sql += " WHERE " + uidIs(g.uid);
  bool own = beginOwn(*db);
  bool ok;
  {
    TboundStatement st(*db, sql);
    ok = st.run(v);
  }
  if (own) db->endUpdate();
  return ok;
}

namespace {
// the database's schema cookie, which every change of a table's definition moves on
int64_t schemaVersion(TliteDB& db) {
  TSQLiteStmt stmt = db.cached("PRAGMA schema_version", {});
  // The -1 for a failed query makes putGob discard its plan instead of trusting it.
  const int64_t v = stmt && db.getnext(stmt) ? db.getint64(stmt, 0) : -1;
  db.release(stmt);
  return v;
}
}  // namespace

bool TdraDb::putGob(const std::string& table, Tgob& g) {
  const Tcolumns* columns = g.g && g.g->hasColumns() ? g.g->fcolumns.get() : nullptr;
  std::string key;
  // The line break keeps different lists apart: columns "a", "bc" and "ab", "c" would otherwise
  // give the same key.
  for (int c = 0; columns && c < columns->getcount(); ++c) key += columns->getName(c) + '\n';
  TputPlan& plan = putPlan_;
  int64_t schema = schemaVersion(*db);
  if (plan.handle != db->db() || plan.file != db->database() || plan.schema != schema || plan.table != table ||
      plan.columnsKey != key || schema < 0) {
    if (!db->tableExists(table)) {
      if (!openNew(table, columns)) {
        db->statementFailed();
        return false;
      }
      // Creating the table has moved the cookie on. With the old value in the plan, the next call
      // would rebuild it for nothing.
      schema = schemaVersion(*db);
    }
    std::string names = "`uid`, `obtype`, `geom`, `minx`, `miny`, `maxx`, `maxy`, `qv_id`, `qv_caption`, `qv_feature`, `qv_att`";
    std::string marks = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    plan.columns.clear();
    const TStringList& present = db->columnNames(table);
    for (int c = 0; columns && c < columns->getcount(); ++c) {
      const std::string& name = columns->getName(c);
      // The plan keeps the list's column indexes in the order of the marks. For list columns a, b,
      // c and a table with only a and c, it holds 0 and 2 and the statement has 13 marks.
      if (present.indexOf(name) < 0) continue;
      names += ", " + quoteName(name);
      marks += ", ?";
      plan.columns.push_back(c);
    }
    // Replacing deletes the old row of that uid and inserts a new one, so a table column that the
    // list lacks loses its value and gets its default.
    plan.sql = "INSERT OR REPLACE INTO " + quoteName(table) + " (" + names + ") VALUES (" + marks + ")";
    plan.handle = db->db();
    plan.file = db->database();
    plan.schema = schema;
    plan.table = table;
    plan.columnsKey = key;
  }
  g.updateBounds();
  loadmem(g.fobtype, g.xy, g.polyxy, *mem[0], srsBritishNationalGrid);
  saveStyleAtt(g, *mem[1]);
  std::vector<TboundStatement::Tvalue> v = fixedValues(g, mem[0].get(), mem[1].get());
  for (int c : plan.columns) v.push_back(storedColumnValue(g, c));
  bool own = beginOwn(*db);
  const bool ok = runKept(*db, plan.sql, v);
  if (own) db->endUpdate();
  return ok;
}

bool TdraDb::deleteGob(const std::string& table, int32_t uid) { return db->Delete(table, uidIs(uid)); }

// Gaps are not filled, but after the row with the highest uid is deleted that number is given out
// again.
int TdraDb::nextUid(const std::string& table) { return db->getMaxI(table, "uid") + 1; }

// Counts stored rows, including those read leaves out as undecodable, so it can exceed the number
// of objects in the list.
int TdraDb::count() {
  if (ftable.empty() || !db->tableExists(ftable)) return 0;
  return db->GetRowCount(ftable);
}
