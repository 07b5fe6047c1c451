// The cursor's cell, column and file operations, its imports, and the connection's merge of
// another file's table, which runs through two cursors.
#include "storage/r_liteRead.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_csv.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string bt(const std::string& name) { return quoteName(name); }

const char* const attachment = "newdb";

// the text as a value bound for a column of that generic type: numbers that do not read as
// numbers become 0, as the cell editors write them
TsqlValue typedValue(int generic, const std::string& text) {
  if (generic == 3) {
    int32_t i = 0;
    return int64_t{Tos::StrToInt(text, i) ? i : 0};
  }
  if (generic == 6) {
    double d = 0;
    return Tos::StrToDoubleUK(text, d) ? d : 0.0;
  }
  return text;
}

// a value read through a column, to be bound: numbers in full precision, anything else as text
TsqlValue boundValue(TLiteColumn& c) {
  switch (c.generic()) {
    case 3: return int64_t{c.geti()};
    case 6: return c.getd();
    default: return c.gets();
  }
}

// the value of a column of another cursor set into this column, converted to its type
void copyValue(TLiteColumn& from, TLiteColumn& to) {
  if (from.getNull()) {
    to.used = true;
    to.valid = false;
    to.setNull(true);
    return;
  }
  switch (to.generic()) {
    case 3: to.seti(from.generic() == 1 ? Tos::StrToInt(from.gets()) : from.geti()); break;
    case 6: to.setd(from.getd()); break;
    case 15: to.setmem(from.getmem()); break;
    default:
      if (from.generic() == 1) {
        // the text as it stands in the other table, written back byte for byte
        to.sets("");
        to.fs = from.fs;
      } else {
        to.sets(from.gets());
      }
      break;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TLiteColumn

bool TLiteColumn::getdirect(const void*& data, int& size) {
  data = nullptr;
  size = 0;
  if (!fptr) fptr = std::make_unique<TPtrStream>();
  fptr->SetPointer(nullptr, 0);
  TliteDB* d = lr->db;
  if (!lr->stmt || startIndex < 0) return false;
  if (!d->getBlob(lr->stmt, startIndex, size, data) || size <= 0) return false;
  fptr->SetPointer(data, size);
  return true;
}

TPtrStream* TLiteColumn::memDirect() {
  const void* data = nullptr;
  int size = 0;
  return getdirect(data, size) ? fptr.get() : nullptr;
}

void TLiteColumn::setxy(const TpolyXyValues& parts) {
  TMemoryStream m;
  q->XYtoMem(parts, m);
  setmem(&m);
}

bool TLiteColumn::getXY(TpolyXyValues& parts) {
  // a value not read yet comes straight from the running statement
  TliteDB* d = lr->db;
  if (!used && lr->stmt && startIndex >= 0) return d->getXY(lr->stmt, startIndex, parts);
  TMemoryStream* m = getmem();
  return m && q->MemToXY(m, parts);
}

void TLiteColumn::assign(TLiteColumn& source) {
  source.readValue();
  ftType = source.ftType;
  fd = source.fd;
  fi = source.fi;
  fs = source.fs;
  fmem.reset();
  if (source.fmem) {
    fmem = std::make_unique<TMemoryStream>();
    fmem->write(source.fmem->memory(), source.fmem->size());
  }
  valid = source.valid;
  used = true;
  ftoNull = !source.valid;
}

namespace {
double columnExtreme(TLiteColumn& c, const char* func) {
  TliteDB* d = c.lr->db;
  if (c.generic() == 15) return 0;
  TSQLiteStmt st = d->start(std::string("SELECT ") + func + "(" + bt(c.name) + ") FROM " + bt(c.lr->name()));
  double r = 0;
  if (st && d->getnext(st) && d->getvalid(st, 0)) {
    switch (c.generic()) {
      case 3: r = static_cast<double>(d->getint64(st, 0)); break;
      case 6: r = d->getdouble(st, 0); break;
      default: {
        double v = 0;
        r = Tos::StrToDoubleUK(d->getstr(st, 0), v) ? v : 0;
        break;
      }
    }
  }
  d->finish(st);
  return r;
}
}  // namespace

double TLiteColumn::getMax() { return columnExtreme(*this, "max"); }
double TLiteColumn::getMin() { return columnExtreme(*this, "min"); }

bool TLiteColumn::openFile(std::string& filename, const std::string& ext) {
  filename.clear();
  if (generic() != 15) return false;
  readValue();
  if (!fmem || fmem->size() == 0) return false;
  std::string f = os->tempfilename(ext);
  if (!openFile(f)) return false;
  filename = f;
  return true;
}

bool TLiteColumn::openFile(const std::string& filename) {
  if (generic() != 15) return false;
  readValue();
  if (!fmem || fmem->size() == 0 || !fmem->saveToFile(filename)) return false;
  // the blob now lives in the file; the column is left out of the next write until storeFile
  // takes it back (a write of the freed blob would store NULL over the bytes in the table)
  fmem.reset();
  used = false;
  return true;
}

bool TLiteColumn::storeFile(const std::string& filename) {
  if (generic() != 15) return false;
  TMemoryStream m;
  if (!m.loadFromFile(filename)) return false;
  setmem(&m);
  return true;
}

bool TLiteColumn::closeFile(const std::string& filename) {
  bool ok = storeFile(filename);
  // a file the column did not take is left in place: it may hold the only copy of the bytes
  if (ok) deleteFile(filename);
  return ok;
}

bool TLiteColumn::openDB(std::unique_ptr<TliteDB>& database) {
  std::string f;
  if (!openFile(f, "db3")) return false;
  database = std::make_unique<TliteDB>();
  database->setfile(f);
  // bytes that do not open as a database give no connection (and their file goes), rather
  // than a connection on nothing answered as opened
  if (database->FailedToOpen()) {
    database.reset();
    deleteFile(f);
    return false;
  }
  return true;
}

bool TLiteColumn::closeDB(std::unique_ptr<TliteDB>& database) {
  if (!database) return false;
  database->vacuum();
  std::string f = database->database();
  database.reset();
  return closeFile(f);
}

// ---------------------------------------------------------------------------------------------
// TliteRead

TLiteColumn* TliteRead::getrawItem(int selectPosition) {
  int p = selectPosition - (fwithrowid ? 1 : 0);
  if (!fstartcols.empty()) {
    if (p < 0 || p >= static_cast<int>(fstartcols.size())) return dummycol.get();
    return fstartcols[static_cast<size_t>(p)];
  }
  return getItem(p);
}

std::string TliteRead::wherestr() const {
  std::string s;
  for (const auto& w : whereList) s += (s.empty() ? "" : "\n") + w;
  return s;
}

void TliteRead::setWherestr(const std::string& text) {
  whereList.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t e = text.find('\n', start);
    std::string line = text.substr(start, e == std::string::npos ? std::string::npos : e - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) whereList.push_back(line);
    if (e == std::string::npos) break;
    start = e + 1;
  }
}

void TliteRead::showWrite(const std::string& sql) {
  if (debug) yo(sql);
}

bool TliteRead::validRow(int32_t row) {
  if (idList.empty()) refreshIDs();
  return row >= 0 && row < static_cast<int32_t>(idList.size());
}

bool TliteRead::getRowByValue(const std::string& idcol, const std::string& value) {
  int i = indexOf(idcol);
  if (i < 0) return false;
  TSQLiteStmt st = db->cached("SELECT ROWID FROM " + table() + " WHERE " + bt(idcol) + " = ? LIMIT 1",
                              {typedValue(getItem(i)->generic(), value)});
  bool found = st && db->getnext(st);
  int64_t id = found ? db->getint64(st, 0) : 0;
  if (st) db->release(st);
  return found && getRow("ROWID = " + std::to_string(id), true);
}

int32_t TliteRead::getRows(const std::string& idcol, const std::vector<std::string>& values) {
  int i = indexOf(idcol);
  if (i < 0 || values.empty()) return 0;
  int generic = getItem(i)->generic();
  int32_t n = 0;
  // a bounded number of parameters per statement
  constexpr size_t chunk = 500;
  for (size_t from = 0; from < values.size(); from += chunk) {
    size_t to = std::min(values.size(), from + chunk);
    std::string marks;
    std::vector<TsqlValue> bound;
    for (size_t k = from; k < to; ++k) {
      marks += k == from ? "?" : ",?";
      bound.push_back(typedValue(generic, values[k]));
    }
    TSQLiteStmt st = db->cached("SELECT count(*) FROM " + table() + " WHERE " + bt(idcol) + " IN (" + marks + ")", bound);
    if (st && db->getnext(st)) n += db->getint(st, 0);
    if (st) db->release(st);
  }
  return n;
}

bool TliteRead::gotorow(int32_t row) { return getRow(row, true); }

bool TliteRead::gotoLastRow() {
  return getRow("ROWID = (SELECT max(ROWID) FROM " + table() + ")", true);
}

bool TliteRead::gotoLastRow(const std::string& wherestr) {
  clearvalues();
  bool ok = StartRead(wherestr, "ROWID DESC LIMIT 1") && db->getnext(stmt);
  if (ok) {
    if (fwithrowid) frowid = db->getint64(stmt, 0);
    getvalues(true);
  }
  finishRead();
  return ok;
}

const void* TliteRead::gotocolrow(int col, int32_t row, int& size) {
  size = 0;
  if (colrowStmt) db->finish(colrowStmt);
  colrowStmt = nullptr;
  if (!validRow(row) || col < 0 || col >= columns()) return nullptr;
  colrowStmt = db->start("SELECT " + std::string(fwithrowid ? "ROWID," : "") + bt(getItem(col)->name) + " FROM " +
                         table() + " WHERE ROWID = " + std::to_string(idList[static_cast<size_t>(row)]));
  if (!colrowStmt || !db->getnext(colrowStmt)) return nullptr;
  const void* data = nullptr;
  try {
    // an empty or NULL cell gives nothing; a size that cannot be read is said
    db->getBlob(colrowStmt, fwithrowid ? 1 : 0, size, data);
  } catch (const std::exception&) {
    yo("gotocolrow ouch");
    size = 0;
    return nullptr;
  }
  return size > 0 ? data : nullptr;
}

bool TliteRead::getNull(int col, int32_t row) {
  if (!validRow(row) || col < 0 || col >= columns()) return true;
  return db->isColumnNull(fname, getItem(col)->name, "ROWID = " + std::to_string(idList[static_cast<size_t>(row)]));
}

bool TliteRead::setNull(int col, int32_t row, bool value) {
  if (!value) return false;
  if (!validRow(row) || col < 0 || col >= columns()) return false;
  return db->setColumnNull(fname, getItem(col)->name, "ROWID = " + std::to_string(idList[static_cast<size_t>(row)]));
}

TMemoryStream* TliteRead::getmem(int col, int32_t row) {
  if (!validRow(row) || col < 0 || col >= columns()) return nullptr;
  fmem = std::make_unique<TMemoryStream>();
  if (!db->getColumnBlob(fname, getItem(col)->name, "ROWID = " + std::to_string(idList[static_cast<size_t>(row)]),
                         *fmem) ||
      fmem->size() == 0)
    return nullptr;
  return fmem.get();
}

bool TliteRead::setmem(int col, int32_t row, const TMemoryStream* value) {
  if (!validRow(row) || col < 0 || col >= columns()) return false;
  // setColumnBlob writes in a transaction of its own; opening one here as well made it
  // report "Transaction already open" for every blob written, though the blob was stored
  return db->setColumnBlob(fname, getItem(col)->name, "ROWID = " + std::to_string(idList[static_cast<size_t>(row)]),
                           value);
}

int32_t TliteRead::GetRowCount(const Twhere& where) {
  TSQLiteStmt st = db->start("SELECT ROWID FROM " + table() + (where.empty() ? "" : " WHERE " + where.text),
                             where.values);
  int32_t n = 0;
  while (st && db->getnext(st)) ++n;
  db->finish(st);
  return n;
}

std::string TliteRead::getColumnValue(const std::string& colName, const Twhere& where) {
  if (indexOf(colName) < 0) return "";
  return db->getColumnValue(fname, colName, where);
}

bool TliteRead::setColumnValue(const std::string& colName, const Twhere& where, const std::string& value) {
  if (indexOf(colName) < 0) return false;
  return db->setColumnValue(fname, colName, where, value);
}

int TliteRead::getRowID(const Twhere& where) { return db->getRowID(fname, where); }

TMemoryStream* TliteRead::getColumnMem(const std::string& colName, const Twhere& where) {
  if (indexOf(colName) < 0) return nullptr;
  fmem = std::make_unique<TMemoryStream>();
  if (!db->getColumnBlob(fname, colName, where, *fmem) || fmem->size() == 0) return nullptr;
  return fmem.get();
}

void TliteRead::getColumnValues(const std::string& colName, const Twhere& where, TStringList& list) {
  TStringList values;
  db->getColumnValues(fname, colName, where, values);
  for (int i = 0; i < values.count(); ++i) list.add(values[i]);
}

std::string TliteRead::getColumnValues(int position, const std::string& wherestr) {
  if (position < -1 || position >= columns()) return "";
  std::string col = position < 0 ? "ROWID" : bt(getItem(position)->name);
  int code = position < 0 ? 0 : getItem(position)->ftType;
  TSQLiteStmt st = db->start("SELECT " + col + " FROM " + table() + where(wherestr));
  std::string r;
  bool first = true;
  while (st && db->getnext(st)) {
    r += (first ? "" : "\r\n") + (position < 0 ? std::to_string(db->getint64(st, 0)) : db->getAsStr(st, code, 0));
    first = false;
  }
  db->finish(st);
  return r;
}

bool TliteRead::setcolumnValues(int position, const std::string& value) {
  if (position < 0 || position >= columns()) return false;
  TLiteColumn* c = getItem(position);
  std::string sql = "UPDATE " + table() + " SET " + bt(c->name) + " = ?" + where("");
  showWrite(sql);
  bool own = !db->inTrans && db->beginUpdate();
  bool ok = db->execCached(sql, {typedValue(c->generic(), value)});
  if (own) db->endUpdate();
  return ok;
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, const std::string& value, int32_t row) {
  int i = FindOrAddCol(colname, ftType, "");
  return i >= 0 && setstr(i, row, value);
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, int64_t value, int32_t row) {
  return SetItem(colname, ftType, std::to_string(value), row);
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, double value, int32_t row) {
  return SetItem(colname, ftType, Tos::DoubleToStrUK(6, value), row);
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, const TMemoryStream* value, int32_t row) {
  int i = FindOrAddCol(colname, ftType, "");
  return i >= 0 && setmem(i, row, value);
}

TSQLiteBlob TliteRead::BlobPtr(const std::string& colname, int64_t rowid) {
  if (indexOf(colname) < 0) return nullptr;
  TSQLiteBlob h = nullptr;
  if (q->SQLite3_blob_open(db->db(), "main", fname, colname, rowid, 0, &h) != SQLITE_OK) {
    if (h) q->SQLite3_blob_close(h);
    return nullptr;
  }
  return h;
}

int TliteRead::BlobSize(TSQLiteBlob handle) { return handle ? q->SQLite3_blob_bytes(handle) : 0; }

void TliteRead::CloseBlobPtr(TSQLiteBlob& handle) {
  if (handle) q->SQLite3_blob_close(handle);
  handle = nullptr;
}

bool TliteRead::importtable(const std::string& database, const std::string& tablename, const std::string& changestr,
                            const std::string& wherestr) {
  // attaching a file that is not there would create an empty database under that name
  if (!fileExists(database)) return false;
  if (!db->ExecSQLwith("ATTACH DATABASE ? AS " + bt(attachment), {database}, false)) return false;
  bool ok = importtable(std::string(attachment) + ".'" + tablename + "'", wherestr, changestr);
  db->ExecSQLwith("DETACH DATABASE " + bt(attachment), {}, false);
  return ok;
}

bool TliteRead::importtable(const std::string& tablename, const std::string& wherestr, const std::string& changestr) {
  TliteRead other(db, tablename);
  int64_t last = getLastRowID();
  // the target of each source column: the same name, or a new name when the types differ
  std::string targets, sources;
  for (auto& src : other.fcols) {
    if (src->name == "qv_rowid") continue;
    std::string target = src->name;
    int i = indexOf(target);
    if (i >= 0 && getItem(i)->ftType != src->ftType) {
      for (int k = 1;; ++k) {
        target = src->name + " (" + std::to_string(k) + ")";
        if (indexOf(target) < 0) break;
      }
      i = -1;
    }
    if (i < 0 && FindOrAddCol(target, src->ftType, "") < 0) return false;
    targets += (targets.empty() ? "" : ",") + bt(target);
    sources += (sources.empty() ? "" : ",") + bt(src->name);
  }
  std::string sql = "INSERT INTO " + table() + " (" + targets + ") SELECT " + sources + " FROM " + other.table() +
                    (wherestr.empty() ? "" : " WHERE " + wherestr);
  showWrite(sql);
  bool own = !db->inTrans && db->beginUpdate();
  bool ok = db->ExecSQL(sql);
  if (ok && !changestr.empty())
    ok = db->ExecSQL("UPDATE " + table() + " SET " + changestr + " WHERE ROWID > " + std::to_string(last));
  if (own) db->endUpdate();
  return ok;
}

bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr, const TStringList& columnsWanted) {
  std::vector<TLiteColumn*> cols;
  for (auto& c : fcols)
    if (c->generic() != 15 && (columnsWanted.count() == 0 || columnsWanted.indexOf(c->name) >= 0))
      cols.push_back(c.get());
  std::vector<std::string> cells;
  std::vector<bool> quoted;
  for (TLiteColumn* c : cols) {
    cells.push_back(c->name);
    quoted.push_back(c->generic() == 1);
  }
  std::string text = csv::line(cells, std::vector<bool>(cells.size(), true)) + "\r\n";
  if (!StartRead(wherestr)) return false;
  while (nextRow()) {
    cells.clear();
    for (TLiteColumn* c : cols) cells.push_back(c->gets());
    text += csv::line(cells, quoted) + "\r\n";
  }
  // a read that failed or stopped early saves nothing: a file of some rows or of the header
  // alone would pass for the whole table
  if (!validRead) return false;
  return writeFileAtomic(filename, text);
}

// ---------------------------------------------------------------------------------------------
// TliteDB: the merge of another file's table

bool TliteDB::mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                          const std::string& indexcols, const std::string& wherestr) {
  if (!tableExists(localTable)) return false;
  TliteDB other;
  other.setfile(database);
  if (other.FailedToOpen() || !other.tableExists(table)) return false;
  TliteRead local(this, localTable), remote(&other, table);
  // every failure is reported where it happens and the merge goes on with the rest; the
  // answer is false when any column or row did not go in, never a merge reported as whole
  bool ok = true;
  for (auto& c : remote.fcols)
    if (local.FindOrAddCol(c->name, c->ftType, "") < 0) ok = false;
  std::vector<std::string> keys;
  for (std::string rest = indexcols; !rest.empty();) {
    std::string k = Tos::getnext(rest);
    k.erase(0, k.find_first_not_of(' '));
    k.erase(k.find_last_not_of(' ') + 1);
    if (!k.empty()) keys.push_back(k);
  }
  // inside the caller's transaction the merge is a part of it and never ends it
  bool own = !inTrans && beginUpdate();
  if (!remote.StartRead(wherestr)) ok = false;
  while (remote.nextRow()) {
    // the other file's key values are bound, never written into the condition; a key
    // without a value matches local rows without one (compared as '' it matched none, and
    // every merge added the row again)
    Twhere cond;
    for (const auto& k : keys) {
      TLiteColumn* rc = remote.getnamed(k);
      cond.text += (cond.text.empty() ? "" : " AND ") + bt(k);
      if (rc->getNull()) {
        cond.text += " IS NULL";
      } else {
        cond.text += " = ?";
        cond.values.push_back(boundValue(*rc));
      }
    }
    bool matched = !cond.empty() && local.exists(cond);
    for (auto& rc : remote.fcols) {
      TLiteColumn* lc = local.getnamed(rc->name);
      if (lc == local.getItem(-1) || lc->primary) continue;
      copyValue(*rc, *lc);
    }
    if (!(matched ? local.update(cond) : local.insertNew())) ok = false;
  }
  // a read that stopped early did not merge the rows after it
  if (!remote.validRead) ok = false;
  remote.finishRead();
  if (own) endUpdate();
  return ok;
}
