/*
 * Runs SQL through the loaded SQLite library on a connection it doesn't own. A statement is
 * prepared in its constructor, then bound, stepped and read column by column; reset() readies it
 * for another round, and its destructor finalizes it. execSQL wraps one such cycle, and the
 * transaction class issues its BEGIN, COMMIT and ROLLBACK through it.
 */
#include "project/s3_treebase_sql.h"

#include "storage/r_sqlite.h"
#include "storage/r_sqlite_end.h"

namespace {
TsqlBase& lib() {
  if (!q) throw ESQLiteException("the SQLite library is not loaded");
  return *q;
}
}  // namespace

Tstatement::Tstatement(TliteDB& db, const std::string& sql) : db_(db), sql_(sql) {
  if (!db.db()) throw ESQLiteException("no open database for: " + sql);
  int rc = lib().SQLite3_Prepare16(db.db(), sql.c_str(), -1, &stmt_, nullptr);
  // SQLite reports OK with a null statement for empty or comment-only text, so that case raises
  // too.
  if (rc != SQLITE_OK || !stmt_) {
    std::string msg = lib().SQLite3_ErrMsg(db.db());
    if (stmt_) lib().SQLite3_Finalize(stmt_);
    stmt_ = nullptr;
    throw ESQLiteException(msg + ": " + sql);
  }
}

Tstatement::~Tstatement() {
  // Uses q directly, since lib() can throw and an exception must not leave a destructor.
  if (stmt_ && sqliteBindingLive()) {
    try {
      q->SQLite3_Finalize(stmt_);
    } catch (const std::exception&) {
    }
  }
}

Tstatement& Tstatement::bind(int index, int value) {
  lib().SQLite3_Bind_int(stmt_, index, value);
  return *this;
}

Tstatement& Tstatement::bind(int index, double value) {
  lib().SQLite3_Bind_double(stmt_, index, value);
  return *this;
}

Tstatement& Tstatement::bind(int index, const std::string& value) {
  lib().SQLite3_BindText16(stmt_, index, value.data(), static_cast<int>(value.size()), TsqlBase::transient());
  return *this;
}

Tstatement& Tstatement::bindBlob(int index, const void* data, int bytes) {
  // a zero-length blob is still a blob, not NULL
  static const char none = 0;
  // SQLite binds NULL for a null data pointer, so an empty blob points at a real byte with length
  // 0.
  lib().SQLite3_BindBlob(stmt_, index, bytes > 0 ? data : &none, bytes, TsqlBase::transient());
  return *this;
}

Tstatement& Tstatement::bindNull(int index) {
  lib().SQLite3_BindNull(stmt_, index);
  return *this;
}

bool Tstatement::step() {
  int rc = lib().Sqlite3_Step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string msg = lib().SQLite3_ErrMsg(db_.db());
  throw ESQLiteException(msg + ": " + sql_);
}

void Tstatement::run() {
  while (step()) {
  }
  reset();
}

void Tstatement::reset() {
  // Resetting alone keeps the old bindings; clearing them leaves unbound parameters NULL in the
  // next round.
  lib().SQLite3_Reset(stmt_);
  lib().SQLite3_Clear_Bindings(stmt_);
}

int Tstatement::columns() { return lib().SQLite3_ColumnCount(stmt_); }
int Tstatement::type(int col) { return lib().Sqlite3_ColumnType(stmt_, col); }
int Tstatement::getint(int col) { return lib().Sqlite3_ColumnInt(stmt_, col); }
int64_t Tstatement::getint64(int col) { return lib().Sqlite3_ColumnInt64(stmt_, col); }
double Tstatement::getdouble(int col) { return lib().Sqlite3_ColumnDouble(stmt_, col); }

std::string Tstatement::getstr(int col) {
  const unsigned char* t = lib().Sqlite3_ColumnText(stmt_, col);
  if (!t) return "";
  // Asked after the text call, which may convert the value and change its byte count.
  int n = lib().Sqlite3_ColumnBytes(stmt_, col);
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
}

std::string Tstatement::getblob(int col) {
  if (type(col) != SQLITE_BLOB) return "";
  const void* p = lib().Sqlite3_ColumnBlob(stmt_, col);
  int n = lib().Sqlite3_ColumnBytes(stmt_, col);
  if (!p || n <= 0) return "";
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

void execSQL(TliteDB& db, const std::string& sql) {
  Tstatement s(db, sql);
  s.run();
}

Ttransaction::Ttransaction(TliteDB& db) : db_(db) {
  // If BEGIN raises, construction fails and no destructor runs, so nothing is rolled back.
  execSQL(db_, "BEGIN");
  open_ = true;
}

Ttransaction::~Ttransaction() {
  if (!open_) return;
  try {
    execSQL(db_, "ROLLBACK");
  } catch (const std::exception&) {
  }
}

void Ttransaction::commit() {
  execSQL(db_, "COMMIT");
  // Reached only once COMMIT succeeds; otherwise the destructor still attempts ROLLBACK.
  open_ = false;
}
