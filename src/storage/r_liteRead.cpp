/*
 * Gives a cursor over one SQLite table: it reads rows through a running statement and writes them
 * back through statements with bound parameters. StartRead or StartPartialRead opens the
 * statement, nextRow steps it, and a column fetches its cell on first access, so values must be
 * read before the statement moves on or ends. Setters mark a column as used; update and insertNew
 * then write the marked columns, those merely read included. A second way in goes by row number:
 * refreshIDs lists the row IDs, and getstr, setstr, getRow and Delete take positions in that list.
 */
#include "storage/r_liteRead.h"

#include "services/r_base_stream.h"
#include "platform/p_files.h"
#include "storage/r_notes.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// TLiteColumn

TLiteColumn::TLiteColumn(TliteRead* owner) : lr(owner) {}
TLiteColumn::~TLiteColumn() = default;

// The kind decides which member holds the cell: 3 is an integer in fi, 6 a floating-point number
// in fd, 15 a blob in fmem, and 1 text in fs.
int TLiteColumn::generic() const { return q->genericType(ftType); }

// Fetches the cell once per row; used is the guard. The setters raise the same flag, so a value
// set by the caller is not overwritten by a later read. With no running statement, or a column
// left out of a partial read (startIndex below 0), the cell counts as NULL.
void TLiteColumn::readValue() {
  if (used) return;
  used = true;
  fs.clear();
  fi = 0;
  fd = 0;
  fmem.reset();
  TliteDB* db = lr->db;
  TSQLiteStmt st = lr->stmt;
  if (!st || startIndex < 0) {
    valid = false;
    return;
  }
  valid = q->Sqlite3_ColumnType(st, startIndex) != SQLITE_NULL;
  if (!valid) return;
  switch (generic()) {
    case 3: fi = db->getint64(st, startIndex); break;
    case 6: fd = db->getdouble(st, startIndex); break;
    case 15: {
      auto m = std::make_unique<TMemoryStream>();
      // An empty blob leaves fmem null while valid stays true: getmem gives null, getNull says
      // false, and write stores it back as NULL.
      if (db->getBlob(st, startIndex, *m) && m->size() > 0) fmem = std::move(m);
      break;
    }
    default: fs = db->getstr(st, startIndex); break;
  }
}

// A NULL number reads as "0", because readValue resets fi and fd before it looks at the cell;
// getNull tells the two apart. A blob gives a fixed marker rather than its bytes.
std::string TLiteColumn::gets() {
  readValue();
  switch (generic()) {
    case 3: return std::to_string(fi);
    case 6: return os->DoubleToString(decplaces > 0 ? decplaces : 6, fd);
    case 15: return valid ? "xxxx" : "";
    default: return q->dequote(fs);
  }
}

int64_t TLiteColumn::geti() {
  readValue();
  switch (generic()) {
    case 3: return fi;
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case 6: return static_cast<int64_t>(std::llround(fd));
    case 1: return Tos::StrToInt(q->dequote(fs));
    default: return 0;
  }
}

double TLiteColumn::getd() {
  readValue();
  switch (generic()) {
    case 3: return static_cast<double>(fi);
    case 6: return fd;
    case 1: {
      double d = 0;
      std::string s = q->dequote(fs);
      // stored numbers have '.' decimals whatever the user's language
      if (Tos::StrToDoubleUK(s, d)) return d;
      return 0;
    }
    default: return 0;
  }
}

// The stream stays owned by the column and goes at the next row, clearvalues or setmem, so a
// caller that needs it longer must copy it.
TMemoryStream* TLiteColumn::getmem() {
  readValue();
  return fmem.get();
}

bool TLiteColumn::getNull() {
  readValue();
  return !valid;
}

void TLiteColumn::sets(const std::string& value) {
  used = true;
  valid = true;
  switch (generic()) {
    case 3: fi = Tos::StrToInt(value); break;
    case 6: {
      // the text is read with '.' decimals (',' taken too) whatever the user's language: the
      // cursor's texts come from stored tables, and a locale reading would take the '.' of
      // "1.5" for a thousands mark and store 15
      double d = 0;
      fd = Tos::StrToDoubleUK(value, d) ? d : 0;
      break;
    }
    default: fs = q->k(value); break;
  }
}

void TLiteColumn::seti(int64_t value) {
  used = true;
  valid = true;
  switch (generic()) {
    case 6: fd = static_cast<double>(value); break;
    case 1: fs = std::to_string(value); break;
    default: fi = value; break;
  }
}

void TLiteColumn::setd(double value) {
  used = true;
  valid = true;
  switch (generic()) {
    case 3: fi = static_cast<int64_t>(std::llround(value)); break;
    // stored as text with '.' decimals, so that any reader, in any language, reads it back
    case 1: fs = Tos::DoubleToStrUK(6, value); break;
    default: fd = value; break;
  }
}

// Takes a copy, so the caller keeps its own stream. A null or empty one leaves an empty fmem,
// which write stores as NULL.
void TLiteColumn::setmem(const TMemoryStream* value) {
  used = true;
  valid = true;
  fmem = std::make_unique<TMemoryStream>();
  if (value && value->size() > 0) fmem->write(value->memory(), value->size());
}

// Without a bundle file or any notes the cell is marked to become NULL; ftoNull puts the column
// into the next update, where it wins over any other value.
void TLiteColumn::writeNotes(Tnotes& notes) {
  if (!notes.database().empty() && notes.getcount() > 0) {
    storeFile(notes.database());
    return;
  }
  used = true;
  ftoNull = true;
  fmem.reset();
}

// The cell is looked at first, so a row without a bundle returns false and leaves the store as it
// was.
bool TLiteColumn::readNotes(Tnotes& notes) {
  TMemoryStream* m = getmem();
  if (!m) return false;
  // the store's current bundle file is closed and deleted, kept or not; the cell's bundle
  // comes in a fresh file
  if (!notes.db->database().empty()) {
    // The path is copied before the store's file name is emptied, as the delete needs it once the
    // store is closed.
    const std::string working = notes.db->database();
    notes.lr.reset();
    notes.db->close();
    notes.db->setfile("");
    deleteFile(working);
  }
  notes.LoadFromMem(*m);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TliteRead

TliteRead::TliteRead(TliteDB* connection, const std::string& tablename)
    : dummycol(std::make_unique<TLiteColumn>(this)), db(connection) {
  refresh(tablename);
}

// The connection is not owned and must outlive the cursor, since both statements are finished
// through it.
TliteRead::~TliteRead() {
  finishRead();
  if (colrowStmt) db->finish(colrowStmt);
}

// "schema.'name'" names a table of an attached database
std::string TliteRead::table() const {
  // For "aux.'My Table'" p is 3: the schema is the text before it, and the name starts at 5 and
  // loses its closing quote. The two are quoted separately, as a single quoted text would be taken
  // for one table name.
  size_t p = fname.find(".'");
  if (p == std::string::npos) return quoteName(fname);
  std::string name = fname.substr(p + 2);
  if (!name.empty() && name.back() == '\'') name.pop_back();
  return quoteName(fname.substr(0, p)) + "." + quoteName(name);
}

// Rebuilds the column list, so column pointers and indexes taken earlier no longer hold. When the
// table is missing or the statement fails, the cursor is left with no columns and tableexists
// false.
void TliteRead::refresh(const std::string& tablename) {
  finishRead();
  fcols.clear();
  fstartcols.clear();
  fname = tablename;
  tableexists = false;
  // the name as it stands, quotes and all, quoted as a name in every statement (table())
  size_t dot = fname.find(".'");
  if (dot == std::string::npos && !db->tableExists(fname)) return;
  // No row is fetched: the statement serves to ask for the column count, types and names. An
  // attached table skips the existence test above and is found missing here instead.
  TSQLiteStmt st = db->start("SELECT * FROM " + table() + " WHERE ROWID = -1");
  if (!st) return;
  int n = db->ColumnCount(st);
  for (int i = 0; i < n; ++i) {
    auto c = std::make_unique<TLiteColumn>(this);
    c->colnameIndex = i;
    c->index = i + (fwithrowid ? 1 : 0);
    c->ftType = db->ColumnType(st, i);
    c->name = db->ColumnName(st, i);
    fcols.push_back(std::move(c));
  }
  db->finish(st);
  // The key column is the table's declared integer key, however its name is quoted in the
  // creation statement: tables are built with their names in single quotes, and a key taken
  // for a plain column would be copied along with its row, which the copy then refuses.
  if (dot == std::string::npos)
    for (auto& c : fcols) c->primary = db->isPrimary(fname, c->name);
  tableexists = !fcols.empty();
}

// The early return matters because the shift is relative: setting the same value twice would move
// each index twice. Change this between reads, since startIndex is worked out when a read starts
// while nextRow looks at the flag on each row.
void TliteRead::setWithRowID(bool value) {
  if (value == fwithrowid) return;
  fwithrowid = value;
  for (auto& c : fcols) c->index += value ? 1 : -1;
}

// An unknown position or name gives the dummy column instead of null, so callers can chain calls
// without a test. It is not in fcols, so a value set on it is not written to the table.
TLiteColumn* TliteRead::getItem(int position) {
  if (position < 0 || position >= columns()) return dummycol.get();
  return fcols[static_cast<size_t>(position)].get();
}

int TliteRead::indexOf(const std::string& colname) const {
  for (size_t i = 0; i < fcols.size(); ++i)
    if (fcols[i]->name == colname) return static_cast<int>(i);
  return -1;
}

TLiteColumn* TliteRead::getnamed(const std::string& colname) { return getItem(indexOf(colname)); }

// Joins the standing conditions of whereList and the given one: "a = 1" and "b = 2" give " WHERE a
// = 1 AND b = 2". The parts go in without brackets, so one that holds OR must bring its own.
std::string TliteRead::where(const std::string& wherestr) const {
  std::string w;
  for (const auto& s : whereList) w += (w.empty() ? "" : " AND ") + s;
  if (!wherestr.empty()) w += (w.empty() ? "" : " AND ") + wherestr;
  return w.empty() ? std::string() : " WHERE " + w;
}

bool TliteRead::StartRead(const std::string& wherestr) {
  std::string w = wherestr;
  // "name LIKE ''" becomes "name = ''". The loop ends because each replacement shortens the text
  // by three characters and leaves no match behind. The overload with an order takes its condition
  // unchanged.
  for (size_t p; (p = w.find("LIKE ''")) != std::string::npos;) w.replace(p, 7, "= ''");
  return StartRead(w, "");
}

bool TliteRead::StartRead(const std::string& wherestr, const std::string& orderby) {
  return StartPartialRead(fwithrowid ? "ROWID,*" : "*", wherestr, orderby);
}

// Each column gets the place of its cell in the result, or -1 when it was not asked for. With the
// row ID on and columns a and b, the list "b, x, 'a'" selects ROWID, b and a: b gets place 1, a
// gets 2, and the unknown x is dropped.
bool TliteRead::StartPartialRead(const std::string& columnList, const std::string& wherestr, const std::string& orderby) {
  finishRead();
  fstartcols.clear();
  std::string cols = columnList;
  int shift = fwithrowid ? 1 : 0;
  for (auto& c : fcols) c->startIndex = -1;
  if (columnList.find('*') != std::string::npos) {
    // A list with "*" goes into the statement as it stands, so with fwithrowid set it must put the
    // row ID first, as "ROWID,*" does.
    for (auto& c : fcols) c->startIndex = c->colnameIndex + shift;
  } else {
    std::string rest = columnList, select;
    while (!rest.empty()) {
      size_t p = rest.find(',');
      std::string n = rest.substr(0, p);
      rest = p == std::string::npos ? std::string() : rest.substr(p + 1);
      // On a name of blanks alone find_first_not_of returns npos and the erase empties the text;
      // on the next line npos + 1 wraps to 0, which is still in range.
      n.erase(0, n.find_first_not_of(' '));
      n.erase(n.find_last_not_of(' ') + 1);
      if (n.size() >= 2 && n.front() == '`' && n.back() == '`') n = n.substr(1, n.size() - 2);
      if (n.size() >= 2 && n.front() == '\'' && n.back() == '\'') n = n.substr(1, n.size() - 2);
      // A leading ROWID is skipped because it is put in front of the select list further down
      // anyway.
      if (n.empty() || (fwithrowid && n == "ROWID" && fstartcols.empty())) continue;
      // only names of the table's own columns go into the statement, quoted: a column text
      // from outside is never run as SQL
      int i = indexOf(n);
      if (i < 0) continue;
      TLiteColumn* c = fcols[static_cast<size_t>(i)].get();
      c->startIndex = static_cast<int32_t>(fstartcols.size()) + shift;
      fstartcols.push_back(c);
      select += (select.empty() ? "" : ",") + quoteName(n);
    }
    // The earlier read has already been ended, so after this false nextRow returns false too.
    if (select.empty()) return false;
    cols = (fwithrowid ? "ROWID," : "") + select;
  }
  std::string sql;
  try {
    sql = "SELECT " + cols + " FROM " + table() + where(wherestr);
    if (!orderby.empty()) {
      // an order without a direction compares letters without case, a leading "-" too
      std::string o = orderby;
      if (o.find(" DESC") == std::string::npos && o.find(" ASC") == std::string::npos) o += " COLLATE NOCASE";
      // "-name" has become "-name COLLATE NOCASE" and now turns into "name COLLATE NOCASE DESC";
      // SQL wants the collation before the direction, hence the order of these two steps.
      if (o.front() == '-') o = o.substr(1) + " DESC";
      sql += " ORDER BY " + o;
    }
    stmt = db->start(sql);
  } catch (const std::exception& e) {
    errmsg(this, std::string(e.what()) + "\r" + sql);
    stmt = nullptr;
  }
  if (!stmt) return false;
  db->markReading();
  // Starts at -1 so that the first nextRow makes it 0. validRead stays false until the rows have
  // run out, so a read that was broken off can be told from a complete one.
  frow = -1;
  frowcount = 0;
  validRead = false;
  return true;
}

// Returns false both at the end and on an error; validRead is true just for the end. The statement
// is finished here, so cells of the last row that were not read by then come back as NULL, while
// those already read keep their values.
bool TliteRead::nextRow() {
  if (!stmt) return false;
  if (!db->getnext(stmt)) {
    validRead = db->lastGetNext == SQLITE_DONE;
    finishRead();
    return false;
  }
  // Without this the used flags of the previous row would stand and its values would be returned
  // for the new one. It also drops values set but not yet written.
  clearvalues();
  if (fwithrowid) frowid = db->getint64(stmt, 0);
  ++frow;
  frowcount = std::max(frowcount, frow + 1);
  // Called last, when frow, frowid and the cleared columns already belong to the new row.
  if (onNextRow) onNextRow(this);
  return true;
}

// Setting stmt to null makes a second call harmless, which matters as nextRow, refresh, getRow and
// the destructor all end reads this way.
void TliteRead::finishRead() {
  if (stmt) db->finish(stmt);
  stmt = nullptr;
}

// Takes each column out of the next update or insert. The old fi, fd and fs may stay, since
// readValue resets them before use; directMem is let go without being deleted.
void TliteRead::clearvalues() {
  for (auto& c : fcols) {
    c->used = false;
    c->directMem = nullptr;
    c->fmem.reset();
    c->ftoNull = false;
    c->valid = false;
  }
}

// Pulls the row into the columns so that it outlasts the statement. Blobs that are left out stay
// unmarked, so a later update does not touch them.
void TliteRead::getvalues(bool withblobs) {
  for (auto& c : fcols)
    if (withblobs || c->generic() != 15) c->readValue();
}

// runs a statement whose "?" parameters are the values of cols in order, then extra
bool TliteRead::write(const std::string& sql, const std::vector<TLiteColumn*>& cols, const std::vector<TsqlValue>& extra) {
  // Each column takes one place here, even a NULL or a blob, so that the numbering holds: with two
  // columns and one condition value, the condition is parameter 3.
  std::vector<TsqlValue> values;
  for (TLiteColumn* c : cols) {
    // a value read as NULL is written back as NULL
    bool null = c->ftoNull || (c->used && !c->valid && !c->directMem);
    switch (null ? 0 : c->generic()) {
      case 3: values.emplace_back(c->fi); break;
      // numbers are bound whole, not as a text of 6 decimals: a merge or a row copy through
      // the cursor would otherwise change the numbers it carries over
      case 6: values.emplace_back(c->fd); break;
      case 1: values.emplace_back(c->fs); break;
      default: values.emplace_back(int64_t{0}); break;   // NULL and blobs are bound below
    }
  }
  values.insert(values.end(), extra.begin(), extra.end());
  showWrite(sql);
  TSQLiteStmt st = db->cached(sql, values);
  if (!st) {
    db->statementFailed();
    return false;
  }
  // Second pass over the same columns, replacing the placeholder zeros with NULL or the blob's
  // bytes. SQLite numbers parameters from 1, hence i + 1.
  for (size_t i = 0; i < cols.size(); ++i) {
    TLiteColumn* c = cols[i];
    int p = static_cast<int>(i) + 1;
    if (c->ftoNull || (c->used && !c->valid && !c->directMem)) {
      q->SQLite3_BindNull(st, p);
    } else if (c->generic() == 15) {
      const TMemoryStream* m = c->directMem ? c->directMem : c->fmem.get();
      if (m && m->size() > 0) q->SQLite3_BindBlob(st, p, m->memory(), static_cast<int>(m->size()), TsqlBase::transient());
      else q->SQLite3_BindNull(st, p);
    }
  }
  int rc = q->Sqlite3_Step(st);
  bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
  if (!ok) db->RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc), sql);
  db->release(st);
  if (!ok) db->statementFailed();
  return ok;
}

// Writes the columns that were read, set or marked NULL; when there are none it runs nothing and
// returns true. With clear false the values stay for a following insertNew, as updateOrAdd needs.
bool TliteRead::update(const Twhere& where, bool clear) {
  std::vector<TLiteColumn*> cols;
  for (auto& c : fcols)
    if (c->used || c->directMem || c->ftoNull) cols.push_back(c.get());
  bool ok = true;
  if (!cols.empty()) {
    std::string sql = "UPDATE " + table() + " SET ";
    for (size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + quoteName(cols[i]->name) + " = ?";
    // the condition is always written: an update without one fails rather than changing
    // every row
    sql += " WHERE " + where.text;
    ok = write(sql, cols, where.values);
  }
  if (clear) clearvalues();
  return ok;
}

bool TliteRead::insertNew(bool clear) {
  std::vector<TLiteColumn*> cols;
  for (auto& c : fcols)
    if (c->used || c->directMem || c->ftoNull) cols.push_back(c.get());
  std::string sql;
  if (cols.empty()) {
    // SQL has no INSERT with an empty column list, so a row of defaults needs its own form.
    sql = "INSERT INTO " + table() + " DEFAULT VALUES";
  } else {
    std::string names, marks;
    for (size_t i = 0; i < cols.size(); ++i) {
      names += (i ? ", " : "") + quoteName(cols[i]->name);
      marks += i ? ", ?" : "?";
    }
    sql = "INSERT INTO " + table() + " ( " + names + " ) VALUES ( " + marks + " );";
  }
  bool ok = write(sql, cols, {});
  if (clear) clearvalues();
  return ok;
}

bool TliteRead::updateOrAdd(const Twhere& where) {
  bool ok = update(where, false);
  // SQLite counts the rows matched, even if their values stay the same, so a row that already held
  // these values is not inserted a second time. The update above keeps the column values because
  // this insert writes them.
  if (q->SQLite3_Changes(db->db()) == 0) return insertNew(true);
  clearvalues();
  return ok;
}

// The position in idList is the row number that the methods taking a row use, so a different
// filter or order here changes which record a number means. whereList is not applied.
void TliteRead::refreshIDs(const std::string& wherestr, const std::string& orderstr) {
  idList.clear();
  frowcount = 0;
  std::string sql = "SELECT ROWID FROM " + table();
  if (!wherestr.empty()) sql += " WHERE " + wherestr;
  if (!orderstr.empty()) sql += " ORDER BY " + orderstr;
  TSQLiteStmt st = db->start(sql);
  while (st && db->getnext(st)) idList.push_back(db->getint64(st, 0));
  db->finish(st);
  frowcount = static_cast<int32_t>(idList.size());
}

// Steps the statement directly, so onNextRow is not called. The values must be fetched before
// finishRead, since an unread column has nothing to read from afterwards.
bool TliteRead::getRow(const std::string& wherestr, bool withBlobs) {
  clearvalues();
  bool ok = StartRead(wherestr, "") && db->getnext(stmt);
  if (ok) {
    if (fwithrowid) frowid = db->getint64(stmt, 0);
    getvalues(withBlobs);
  }
  finishRead();
  return ok;
}

bool TliteRead::getRow(int32_t row, bool withBlobs) {
  if (idList.empty()) refreshIDs();
  if (row < 0 || row >= static_cast<int32_t>(idList.size())) return false;
  bool ok = getRow("ROWID = " + std::to_string(idList[static_cast<size_t>(row)]), withBlobs);
  // Set after the read, because starting one resets frow to -1.
  if (ok) frow = row;
  return ok;
}

// Uses its own statement, so a running read and the values in the columns are left alone once the
// row IDs are listed.
std::string TliteRead::getstr(int col, int32_t row) {
  if (idList.empty()) refreshIDs();
  if (col < 0 || col >= columns() || row < 0 || row >= static_cast<int32_t>(idList.size())) return "";
  TLiteColumn* c = getItem(col);
  TSQLiteStmt st = db->start("SELECT " + quoteName(c->name) + " FROM " + table() + " WHERE ROWID = " +
                             std::to_string(idList[static_cast<size_t>(row)]));
  std::string s = st && db->getnext(st) ? db->getAsStr(st, c->ftType, 0) : std::string();
  db->finish(st);
  return s;
}

bool TliteRead::setstr(int col, int32_t row, const std::string& value) {
  if (idList.empty()) refreshIDs();
  if (col < 0 || col >= columns() || row < 0 || row >= static_cast<int32_t>(idList.size())) return false;
  TLiteColumn* c = getItem(col);
  TsqlValue v = value;
  if (c->generic() == 3) {
    int32_t i = 0;
    // Text that is not a number is stored as 0, here and in the floating-point case below.
    v = int64_t{Tos::StrToInt(value, i) ? i : 0};
  } else if (c->generic() == 6) {
    double d = 0;
    v = Tos::StrToDoubleUK(value, d) ? d : 0.0;
  }
  std::string sql = "UPDATE " + table() + " SET " + quoteName(c->name) + " = ? WHERE ROWID = ?";
  showWrite(sql);
  // Opens a transaction when none is running and ends just that one, so a caller's own transaction
  // is not closed early.
  bool own = !db->inTrans && db->beginUpdate();
  bool ok = db->execCached(sql, {v, idList[static_cast<size_t>(row)]});
  if (own) db->endUpdate();
  return ok;
}

int32_t TliteRead::count(const Twhere& where) {
  TSQLiteStmt st = db->start("SELECT count(*) FROM " + table() + (where.empty() ? "" : " WHERE " + where.text),
                             where.values);
  // -1 means the count failed, as distinct from 0 for no rows.
  int32_t n = st && db->getnext(st) ? db->getint(st, 0) : -1;
  db->finish(st);
  return n;
}

bool TliteRead::exists(const Twhere& condition) {
  std::string w = condition.text;
  for (size_t p; (p = w.find("LIKE ''")) != std::string::npos;) w.replace(p, 7, "= ''");
  const std::string sql = "SELECT 1 FROM " + table() + where(w) + " LIMIT 1";
  TSQLiteStmt st = db->start(sql, condition.values);
  if (!st) yo("Tliteread exists: " + sql + " " + std::to_string(columns()));
  bool found = st && db->getnext(st);
  db->finish(st);
  return found;
}

// An empty condition deletes every row of the table. A condition that matches nothing counts as
// success. The ID list is rebuilt afterwards, so row numbers held from before may now mean other
// records.
bool TliteRead::Delete(const Twhere& where) {
  if (!tableexists) return false;
  bool ok = true;
  if (where.empty()) {
    ok = db->ExecSQL("DELETE FROM " + table());
    if (!ok) yo("Tliteread delete: " + std::string(" (name=") + fname + ")");
  } else if (exists(where)) {
    bool own = !db->inTrans && db->beginUpdate();
    ok = db->ExecSQLwith("DELETE FROM " + table() + " WHERE " + where.text, {}, where.values);
    if (own) db->endUpdate();
  }
  refreshIDs();
  return ok;
}

// All positions are turned into IDs before anything is deleted, since deleting shifts them: rows 0
// and 2 of the IDs 5, 7, 9 become "rowid in (5,9)". One position out of range refuses the whole
// call.
bool TliteRead::Delete(const TiList& rows) {
  if (idList.empty()) refreshIDs();
  if (rows.empty()) return false;
  std::string ids;
  for (int32_t r : rows) {
    if (r < 0 || r >= static_cast<int32_t>(idList.size())) return false;
    ids += (ids.empty() ? "" : ",") + std::to_string(idList[static_cast<size_t>(r)]);
  }
  return Delete(Twhere(rows.size() == 1 ? "rowid = " + ids : "rowid in (" + ids + ")"));
}

void TliteRead::addNewRow() {
  clearvalues();
  if (insertNew(true)) ++frowcount;
}

// The key column is left out so that SQLite gives each copy a new one.
bool TliteRead::copyRows(const std::string& wherestr, const std::string& changestr) {
  std::string cols;
  for (auto& c : fcols)
    if (!c->primary) cols += (cols.empty() ? "" : ",") + quoteName(c->name);
  // Must be taken before the insert: if the highest ID is 9, the copies get 10 and up, and "ROWID
  // > 9" limits the change to them.
  int64_t last = getLastRowID();
  bool own = !db->inTrans && db->beginUpdate();
  // the condition is always written: without one the copy fails rather than doubling the table
  bool ok = db->ExecSQL("INSERT INTO " + table() + " (" + cols + ") SELECT " + cols + " FROM " + table() +
                        " WHERE " + wherestr);
  if (ok && !changestr.empty())
    ok = db->ExecSQL("UPDATE " + table() + " SET " + changestr + " WHERE ROWID > " + std::to_string(last));
  if (own) db->endUpdate();
  return ok;
}

// Exchanges the contents of two rows while their IDs stay. With rows 3 and 5 and a highest ID of
// 9, row 3 is copied to 10, row 5 is written over 3, 10 over 5, and 10 is deleted.
bool TliteRead::swapRows(int64_t rowidA, int64_t rowidB) {
  auto rowOf = [](int64_t id) { return "ROWID = " + std::to_string(id); };
  // getRow marks all columns as used, so update would write the key as well and give one row the
  // ID of another. Unmarking it keeps the key out.
  auto keepKeys = [this] {
    for (auto& c : fcols)
      if (c->primary) c->used = false;
  };
  bool ok = copyRows(rowOf(rowidA), "");
  int64_t copy = getLastRowID();
  ok = getRow(rowOf(rowidB), true) && ok;
  keepKeys();
  ok = ok && update(rowOf(rowidA), true);
  ok = ok && getRow(rowOf(copy), true);
  keepKeys();
  ok = ok && update(rowOf(rowidB), true);
  ok = db->ExecSQL("DELETE FROM " + table() + " WHERE " + rowOf(copy)) && ok;
  return ok;
}

// The new row is added at the end and its contents are then swapped upwards until they sit at the
// given ID. Other rows keep their order but move on by one ID, so IDs held by the caller from that
// point on mean different records.
bool TliteRead::insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy) {
  bool ok;
  if (asCopy) {
    ok = copyRows("ROWID = " + std::to_string(rowIdAtInsertionPoint), "");
  } else {
    clearvalues();
    ok = insertNew(true);
  }
  refreshIDs();
  // With IDs 1, 2, 3 and insertion at 2, the new row is 4: it is swapped with 3, then with 2, and
  // the loop stops at 1. This counts on idList being in ascending order; the list stays right
  // throughout because swaps leave the IDs alone.
  for (size_t k = idList.size(); k-- > 1 && idList[k - 1] >= rowIdAtInsertionPoint;)
    ok = swapRows(idList[k], idList[k - 1]) && ok;
  return ok;
}

int64_t TliteRead::getLastRowID() {
  TSQLiteStmt st = db->start("SELECT max(ROWID) FROM " + table());
  int64_t id = st && db->getnext(st) ? db->getint64(st, 0) : -1;
  db->finish(st);
  return id;
}

// An existing column is returned whatever its type; ftType and deflt matter just for a new one. An
// empty name or a failed addition gives -1.
int TliteRead::FindOrAddCol(const std::string& colname, int32_t ftType, const std::string& deflt) {
  int i = indexOf(colname);
  if (i >= 0 || colname.empty()) return i;
  if (!db->addField(fname, colname, ftType, deflt)) return -1;
  // appended to the cursor: the other columns, and the values set on them, stay
  auto c = std::make_unique<TLiteColumn>(this);
  // SQLite adds a column after the existing ones, so its place is the count before it is appended
  // here.
  c->colnameIndex = columns();
  c->index = c->colnameIndex + (fwithrowid ? 1 : 0);
  c->ftType = ftType;
  c->name = colname;
  fcols.push_back(std::move(c));
  tableexists = true;
  return columns() - 1;
}

bool TliteRead::DeleteColumn(const std::string& colname) {
  const int i = indexOf(colname);
  if (i < 0) return false;
  // a running read holds the column: it ends before the table changes
  finishRead();
  // These are plain pointers into fcols, and the one to the erased column would be left dangling.
  fstartcols.clear();
  bool ok = db->DeleteColumn(fname, colname);
  // the column leaves the cursor; the others, and the values set on them, stay, one place on
  fcols.erase(fcols.begin() + i);
  for (size_t k = static_cast<size_t>(i); k < fcols.size(); ++k) {
    // With columns a, b, c and b deleted, c moves from place 2 to 1, matching the table for the
    // next read.
    --fcols[k]->colnameIndex;
    --fcols[k]->index;
  }
  tableexists = !fcols.empty();
  return ok;
}

// Returns false and leaves notes as they are when there is no blob. Unlike readNotes, it does not
// first close and delete the store's current file.
bool TliteRead::getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes& notes) {
  TMemoryStream* m = getColumnMem(colname, Twhere(wherestr));
  if (!m) return false;
  notes.LoadFromMem(*m);
  return true;
}

bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr) {
  return SaveAsCSV(filename, wherestr, TStringList());
}
