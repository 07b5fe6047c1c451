/*
 * Loads the SQLite library at run time and builds database connections on it. A single TsqlBase
 * holds the looked-up entry points and the list of live connections; the first TliteDB creates it,
 * and calls into the library pass through it. A connection opens its file in setfile, which probes
 * and configures it through prepare, and then runs SQL either as one-off statements (start,
 * getnext, finish) or as kept ones (cached, release). Writes are grouped by beginUpdate and
 * endUpdate, where one failed statement undoes the whole group. Failures are reported through
 * RaiseError and a false or null result, so callers must test results. At program end the
 * connections have to be closed before the binding goes.
 */
#include "storage/r_sqlite.h"

#include "storage/r_sqlite_end.h"
#include "storage/r_sqlite_readahead.h"

#include "platform/p_bytes.h"
#include "platform/p_files.h"
#include "services/r_base_stream.h"
#include "platform/p_strings.h"
#include "services/r_fileBase.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// The one binding shared by all connections. It is null before the first connection and again
// after finalizeSqlite, which is why the teardown paths test it before calling through it.
std::unique_ptr<TsqlBase> q;
// Read by the TliteDB constructor at the moment it creates the binding, so it has to be set before
// the first connection exists; a later change does not move a library that is already loaded.
std::string dllDir;

namespace {
// Set when the binding is freed at program end. Stores freed later (their order among the
// program's globals is not fixed) then leave the binding alone: it has already closed them.
bool bindingFreed = false;
}  // namespace

namespace {

// The library's file name on this system. Looked for in the given folder first, then through
// the dynamic loader's own search of the system's folders; never in the configuration folder:
// the user's own files live there, and a library planted there would run as the program.
const char* const libraryFile = "libsqlite3.so.0";

[[noreturn]] void missing(const char* entryPoint) {
  throw ESQLiteException(std::string("The SQLite library is not available: no entry point ") + entryPoint);
}

// Turns an entry point that was not found into an exception at the moment it is called, rather
// than a jump through a null pointer. Loading can therefore succeed with a library that lacks some
// functions, and only the operations needing them fail.
template <typename F>
F need(F f, const char* entryPoint) {
  if (!f) missing(entryPoint);
  return f;
}

// Bytes per point in a coordinate blob: two 8-byte doubles, x then y. It is also written as the
// first field of the blob, and decodeXYblob compares that field with it.
constexpr int32_t xyRecordSize = 16;

}  // namespace

// Wraps a table or column name for use inside SQL. A backquote within the name is doubled so that
// it cannot end the quoting early: a`b becomes `a``b`.
std::string quoteName(const std::string& name) {
  std::string r = "`";
  for (char c : name) {
    r += c;
    if (c == '`') r += '`';
  }
  return r + "`";
}

// ---------------------------------------------------------------------------------------------
// TsqlBase

TsqlBase::TsqlBase(const std::string& folder) : lib_(std::make_unique<TdynLib>()) {
  // An empty folder means the program's base folder. When the library file is not there, the bare
  // file name is passed on instead, which makes the dynamic loader search its own places.
  std::string dir = folder.empty() ? os->basedir() : includeTrailingSlash(nativePath(folder));
  dllname = dir + libraryFile;
  if (!fileExists(dllname)) dllname = libraryFile;
  // the file taken is the one loaded: a library in the folder that cannot be loaded leaves
  // the binding empty, like any failed load, rather than passing on to another copy
  if (!lib_->load(dllname, {})) {
    // h stays unset on this path. TliteDB::setfile tests it to tell a binding without a library
    // from a usable one, and shows loadError to the user.
    loadError = lib_->error();
    return;
  }
  // From here on a missing symbol just leaves its field null. Fields called through need() then
  // throw on use, while the optional ones are tested by their callers, which fall back to
  // something else.
  h = lib_.get();
  auto bind = [this](auto& field, const char* name) {
    field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(lib_->symbol(name));
  };
  bind(pOpen, "sqlite3_open");
  // The members with 16 in their name are bound to the same UTF-8 functions as their plain twins.
  // Text passed through them is therefore UTF-8, and the lengths they take or return are bytes,
  // not 16-bit units.
  bind(pOpen16, "sqlite3_open");
  bind(pClose, "sqlite3_close");
  bind(pExec, "sqlite3_exec");
  bind(pVersion, "sqlite3_libversion");
  bind(Perrmsg, "sqlite3_errmsg");
  bind(perrcode, "sqlite3_errcode");
  bind(pFree, "sqlite3_free");
  bind(pFree16, "sqlite3_free");
  bind(prelease, "sqlite3_release_memory");
  bind(plastinsertrowid, "sqlite3_last_insert_rowid");
  bind(pinterrupt, "sqlite3_interrupt");
  bind(pbusy, "sqlite3_busy_handler");
  bind(pbusytimeout, "sqlite3_busy_timeout");
  bind(pchanges, "sqlite3_changes");
  bind(ptotalchanges, "sqlite3_total_changes");
  bind(pprepare, "sqlite3_prepare");
  // The connections compile through this one. With the v2 form a failing step returns the specific
  // error code itself, and a statement is recompiled by the library when the schema has changed;
  // the older form above gives only a general error until the statement is reset.
  bind(pprepare16, "sqlite3_prepare_v2");
  bind(pcolcount, "sqlite3_column_count");
  bind(pcolname, "sqlite3_column_name");
  bind(pcolname16, "sqlite3_column_name");
  bind(pcolDeclType, "sqlite3_column_decltype");
  bind(pcolDeclType16, "sqlite3_column_decltype");
  bind(pstep, "sqlite3_step");
  bind(pdatacount, "sqlite3_data_count");
  bind(pcolblob, "sqlite3_column_blob");
  bind(pcolbytes, "sqlite3_column_bytes");
  bind(pcolbytes16, "sqlite3_column_bytes");
  bind(pcoldouble, "sqlite3_column_double");
  bind(pcolint, "sqlite3_column_int");
  bind(pcolText, "sqlite3_column_text");
  bind(pcolText16, "sqlite3_column_text");
  bind(pcolType, "sqlite3_column_type");
  bind(pcolint64, "sqlite3_column_int64");
  bind(pfinalize, "sqlite3_finalize");
  bind(preset, "sqlite3_reset");
  bind(presetbindings, "sqlite3_clear_bindings");
  bind(pbindblob, "sqlite3_bind_blob");
  bind(pbindtext16, "sqlite3_bind_text");
  bind(pbindnull, "sqlite3_bind_null");
  bind(pbindDbl, "sqlite3_bind_double");
  bind(pbindInt, "sqlite3_bind_int");
  bind(pblobopen, "sqlite3_blob_open");
  bind(pblobreopen, "sqlite3_blob_reopen");
  bind(pblobclose, "sqlite3_blob_close");
  bind(pblobbytes, "sqlite3_blob_bytes");
  bind(pblobRead, "sqlite3_blob_read");
  // the library's further entry points that the connections use
  bind(pprepare3, "sqlite3_prepare_v3");
  bind(pbindInt64, "sqlite3_bind_int64");
  bind(pbindParameterCount, "sqlite3_bind_parameter_count");
  bind(pprogress, "sqlite3_progress_handler");
  bind(plimit, "sqlite3_limit");
  bind(pmemoryUsed, "sqlite3_memory_used");
  bind(pbackupInit, "sqlite3_backup_init");
  bind(pbackupStep, "sqlite3_backup_step");
  bind(pbackupFinish, "sqlite3_backup_finish");
  bind(pcolDatabaseName, "sqlite3_column_database_name");
  bind(pcolTableName, "sqlite3_column_table_name");
  bind(pcolOriginName, "sqlite3_column_origin_name");
}

// The global is written ::q here because inside this class a plain q is the quoting method. After
// finalizeSqlite the global is already empty, so the comparison fails, but that function has set
// the flag itself.
TsqlBase::~TsqlBase() {
  // Said first: whatever is freed from here on must not call into the library through a
  // binding that is going
  if (this == ::q.get()) bindingFreed = true;
  // Connections that outlive the binding (stores freed later at program end) are closed now,
  // while the library can still be called, so that an open transaction is committed.
  std::vector<TliteDB*> open = a;
  for (TliteDB* db : open) db->close();
  a.clear();
  // The library stays loaded to the end of the process: what is freed after the binding may
  // still hold its code or its registered file layer.
  (void)lib_.release();
}

// Orderly shutdown ahead of the program's globals. The connections are closed first, while q still
// works, because close() needs it to finalize statements, commit and release the handle. Once the
// flag is set, the TliteDB constructor makes no new binding and the destructor returns at once.
void finalizeSqlite() {
  if (q) {
    // connections still open are closed while the library can be called
    std::vector<TliteDB*> open = q->a;
    for (TliteDB* db : open) db->close();
    q->a.clear();
  }
  bindingFreed = true;
  dllDir.clear();
  // the pointer is cleared before the binding goes: nothing freed meanwhile reaches it
  std::unique_ptr<TsqlBase> binding = std::move(q);
  binding.reset();
}

bool sqliteBindingLive() { return !bindingFreed && q; }

// This wrapper and those below add the entry point check and pass SQLite's result code back
// untouched, so callers have to compare it with SQLITE_OK, SQLITE_ROW or SQLITE_DONE themselves.
int TsqlBase::SQLite3_Open(const std::string& fileName, TSQLiteDB* db) {
  return need(pOpen, "sqlite3_open")(fileName.c_str(), db);
}
int TsqlBase::SQLite3_Open16(const std::string& fileName, TSQLiteDB* db) {
  return need(pOpen16, "sqlite3_open")(fileName.c_str(), db);
}
// SQLite refuses to close a handle that still has unfinalized statements and answers SQLITE_BUSY,
// leaving it open. TliteDB::close therefore finalizes what it holds first and then tries more than
// once.
int TsqlBase::SQLite3_Close(TSQLiteDB db) { return need(pClose, "sqlite3_close")(db); }
int TsqlBase::SQLite3_Exec(TSQLiteDB db, const std::string& sql, TexecCallback callback, void* arg, char** errmsg) {
  return need(pExec, "sqlite3_exec")(db, sql.c_str(), callback, arg, errmsg);
}
std::string TsqlBase::SQLite3_Version() {
  const char* v = need(pVersion, "sqlite3_libversion")();
  return v ? v : "";
}
std::string TsqlBase::SQLite3_ErrMsg(TSQLiteDB db) {
  const char* m = need(Perrmsg, "sqlite3_errmsg")(db);
  return m ? m : "";
}
int TsqlBase::SQLite3_ErrCode(TSQLiteDB db) { return need(perrcode, "sqlite3_errcode")(db); }
void TsqlBase::SQlite3_Free(void* p) { need(pFree, "sqlite3_free")(p); }
void TsqlBase::SQlite3_Free16(void* p) { need(pFree16, "sqlite3_free")(p); }
// Asking for memory back is only a hint, so a missing entry point counts as nothing freed instead
// of an error.
int TsqlBase::SQLite3_release_memory(int bytes) {
  try {
    return need(prelease, "sqlite3_release_memory")(bytes);
  } catch (...) {
    return 0;
  }
}
int64_t TsqlBase::SQLite3_LastInsertRowID(TSQLiteDB db) {
  return need(plastinsertrowid, "sqlite3_last_insert_rowid")(db);
}
void TsqlBase::SQLite3_Interrupt(TSQLiteDB db) { need(pinterrupt, "sqlite3_interrupt")(db); }
void TsqlBase::SQLite3_ProgressHandler(TSQLiteDB db, int steps, int (*callback)(void*), void* arg) {
  need(pprogress, "sqlite3_progress_handler")(db, steps, callback, arg);
}
int TsqlBase::SQLite3_Limit(TSQLiteDB db, int id, int value) { return need(plimit, "sqlite3_limit")(db, id, value); }
int64_t TsqlBase::SQLite3_MemoryUsed() { return pmemoryUsed ? pmemoryUsed() : 0; }
// This and the two lookups below exist only in libraries built with column metadata. Null is the
// answer both when the entry point is absent and when the column is an expression with no table
// behind it.
const char* TsqlBase::Sqlite3_ColumnDatabaseName(TSQLiteStmt stmt, int col) {
  return pcolDatabaseName ? pcolDatabaseName(stmt, col) : nullptr;
}
const char* TsqlBase::Sqlite3_ColumnTableName(TSQLiteStmt stmt, int col) {
  return pcolTableName ? pcolTableName(stmt, col) : nullptr;
}
const char* TsqlBase::Sqlite3_ColumnOriginName(TSQLiteStmt stmt, int col) {
  return pcolOriginName ? pcolOriginName(stmt, col) : nullptr;
}
int TsqlBase::SQLite3_BusyHandler(TSQLiteDB db, TbusyCallback callback, void* arg) {
  return need(pbusy, "sqlite3_busy_handler")(db, callback, arg);
}
int TsqlBase::SQLite3_BusyTimeout(TSQLiteDB db, int milliseconds) {
  return need(pbusytimeout, "sqlite3_busy_timeout")(db, milliseconds);
}
int TsqlBase::SQLite3_Changes(TSQLiteDB db) { return need(pchanges, "sqlite3_changes")(db); }
int TsqlBase::SQLite3_TotalChanges(TSQLiteDB db) { return need(ptotalchanges, "sqlite3_total_changes")(db); }
int TsqlBase::SQLite3_Prepare(TSQLiteDB db, const char* sql, int bytes, TSQLiteStmt* stmt, const char** tail) {
  return need(pprepare, "sqlite3_prepare")(db, sql, bytes, stmt, tail);
}
int TsqlBase::SQLite3_Prepare16(TSQLiteDB db, const char* sql, int bytes, TSQLiteStmt* stmt, const char** tail) {
  return need(pprepare16, "sqlite3_prepare_v2")(db, sql, bytes, stmt, tail);
}
int TsqlBase::SQLite3_ColumnCount(TSQLiteStmt stmt) { return need(pcolcount, "sqlite3_column_count")(stmt); }
const char* TsqlBase::Sqlite3_ColumnName(TSQLiteStmt stmt, int col) {
  return need(pcolname, "sqlite3_column_name")(stmt, col);
}
const char* TsqlBase::Sqlite3_ColumnName16(TSQLiteStmt stmt, int col) {
  return need(pcolname16, "sqlite3_column_name")(stmt, col);
}
const char* TsqlBase::Sqlite3_ColumnDeclType(TSQLiteStmt stmt, int col) {
  return need(pcolDeclType, "sqlite3_column_decltype")(stmt, col);
}
const char* TsqlBase::Sqlite3_ColumnDeclType16(TSQLiteStmt stmt, int col) {
  return need(pcolDeclType16, "sqlite3_column_decltype")(stmt, col);
}
int TsqlBase::Sqlite3_Step(TSQLiteStmt stmt) { return need(pstep, "sqlite3_step")(stmt); }
int TsqlBase::SQLite3_DataCount(TSQLiteStmt stmt) { return need(pdatacount, "sqlite3_data_count")(stmt); }
const void* TsqlBase::Sqlite3_ColumnBlob(TSQLiteStmt stmt, int col) {
  return need(pcolblob, "sqlite3_column_blob")(stmt, col);
}
int TsqlBase::Sqlite3_ColumnBytes(TSQLiteStmt stmt, int col) {
  return need(pcolbytes, "sqlite3_column_bytes")(stmt, col);
}
int TsqlBase::Sqlite3_ColumnBytes16(TSQLiteStmt stmt, int col) {
  return need(pcolbytes16, "sqlite3_column_bytes")(stmt, col);
}
double TsqlBase::Sqlite3_ColumnDouble(TSQLiteStmt stmt, int col) {
  return need(pcoldouble, "sqlite3_column_double")(stmt, col);
}
int TsqlBase::Sqlite3_ColumnInt(TSQLiteStmt stmt, int col) { return need(pcolint, "sqlite3_column_int")(stmt, col); }
const unsigned char* TsqlBase::Sqlite3_ColumnText(TSQLiteStmt stmt, int col) {
  return need(pcolText, "sqlite3_column_text")(stmt, col);
}
const unsigned char* TsqlBase::Sqlite3_ColumnText16(TSQLiteStmt stmt, int col) {
  return need(pcolText16, "sqlite3_column_text")(stmt, col);
}
int TsqlBase::Sqlite3_ColumnType(TSQLiteStmt stmt, int col) {
  return need(pcolType, "sqlite3_column_type")(stmt, col);
}
int64_t TsqlBase::Sqlite3_ColumnInt64(TSQLiteStmt stmt, int col) {
  return need(pcolint64, "sqlite3_column_int64")(stmt, col);
}
int TsqlBase::SQLite3_Finalize(TSQLiteStmt stmt) { return need(pfinalize, "sqlite3_finalize")(stmt); }
int TsqlBase::SQLite3_Reset(TSQLiteStmt stmt) { return need(preset, "sqlite3_reset")(stmt); }
int TsqlBase::SQLite3_Clear_Bindings(TSQLiteStmt stmt) {
  return need(presetbindings, "sqlite3_clear_bindings")(stmt);
}
int TsqlBase::SQLite3_BindBlob(TSQLiteStmt stmt, int index, const void* data, int bytes, Tdestructor destructor) {
  return need(pbindblob, "sqlite3_bind_blob")(stmt, index, data, bytes, destructor);
}
int TsqlBase::SQLite3_BindText16(TSQLiteStmt stmt, int index, const char* text, int bytes, Tdestructor destructor) {
  return need(pbindtext16, "sqlite3_bind_text")(stmt, index, text, bytes, destructor);
}
int TsqlBase::SQLite3_BindNull(TSQLiteStmt stmt, int index) { return need(pbindnull, "sqlite3_bind_null")(stmt, index); }
int TsqlBase::SQLite3_Bind_double(TSQLiteStmt stmt, int index, double value) {
  return need(pbindDbl, "sqlite3_bind_double")(stmt, index, value);
}
int TsqlBase::SQLite3_Bind_int(TSQLiteStmt stmt, int index, int value) {
  return need(pbindInt, "sqlite3_bind_int")(stmt, index, value);
}
int TsqlBase::SQLite3_blob_open(TSQLiteDB db, const std::string& database, const std::string& table,
                                const std::string& column, int64_t row, int flags, TSQLiteBlob* blob) {
  return need(pblobopen, "sqlite3_blob_open")(db, database.c_str(), table.c_str(), column.c_str(), row, flags, blob);
}
int TsqlBase::SQLite3_blob_reopen(TSQLiteBlob blob, int64_t row) {
  return need(pblobreopen, "sqlite3_blob_reopen")(blob, row);
}
int TsqlBase::SQLite3_blob_close(TSQLiteBlob blob) { return need(pblobclose, "sqlite3_blob_close")(blob); }
int TsqlBase::SQLite3_blob_bytes(TSQLiteBlob blob) { return need(pblobbytes, "sqlite3_blob_bytes")(blob); }
int TsqlBase::SQLite3_blob_read(TSQLiteBlob blob, void* buffer, int bytes, int offset) {
  return need(pblobRead, "sqlite3_blob_read")(blob, buffer, bytes, offset);
}
// Copies between the main databases of the two connections; attached databases are not included. A
// null result means the copy could not start, and the reason is then kept on the destination
// handle.
sqlite3_backup* TsqlBase::SQLite3_backup_init(TSQLiteDB destination, TSQLiteDB source) {
  return need(pbackupInit, "sqlite3_backup_init")(destination, "main", source, "main");
}
int TsqlBase::SQLite3_backup_step(sqlite3_backup* backup, int pages) {
  return need(pbackupStep, "sqlite3_backup_step")(backup, pages);
}
int TsqlBase::SQLite3_backup_finish(sqlite3_backup* backup) {
  return need(pbackupFinish, "sqlite3_backup_finish")(backup);
}

// Fixed texts for the primary result codes. An extended code, which carries more detail in its
// higher bits, matches no case: 266, a read error based on code 10, would give the text for an
// unknown code.
std::string TsqlBase::errorMessage(int code) const {
  switch (code) {
    case SQLITE_OK: return "Successful result";
    case SQLITE_ERROR: return "SQL error or missing database";
    case SQLITE_INTERNAL: return "An internal logic error in SQLite";
    case SQLITE_PERM: return "Access permission denied";
    case SQLITE_ABORT: return "Callback routine requested an abort";
    case SQLITE_BUSY: return "The database file is locked";
    case SQLITE_LOCKED: return "A table in the database is locked";
    case SQLITE_NOMEM: return "A malloc() failed";
    case SQLITE_READONLY: return "Attempt to write a readonly database";
    case SQLITE_INTERRUPT: return "Operation terminated by sqlite3_interrupt()";
    case SQLITE_IOERR: return "Some kind of disk I/O error occurred";
    case SQLITE_CORRUPT: return "The database disk image is malformed";
    case SQLITE_NOTFOUND: return "(Internal Only) Table or record not found";
    case SQLITE_FULL: return "Insertion failed because database is full";
    case SQLITE_CANTOPEN: return "Unable to open the database file";
    case SQLITE_PROTOCOL: return "Database lock protocol error";
    case SQLITE_EMPTY: return "Database is empty";
    case SQLITE_SCHEMA: return "The database schema changed";
    case SQLITE_TOOBIG: return "Too much data for one row of a table";
    case SQLITE_CONSTRAINT: return "Abort due to contraint violation";
    case SQLITE_MISMATCH: return "Data type mismatch";
    case SQLITE_MISUSE: return "Library used incorrectly";
    case SQLITE_NOLFS: return "Uses OS features not supported on host";
    case SQLITE_AUTH: return "Authorization denied";
    case SQLITE_FORMAT: return "Auxiliary database format error";
    case SQLITE_RANGE: return "2nd parameter to sqlite3_bind out of range";
    case SQLITE_NOTADB: return "File opened that is not a database file";
    case SQLITE_ROW: return "sqlite3_step() has another row ready";
    case SQLITE_DONE: return "sqlite3_step() has finished executing";
    default: return "Unknown SQLite Error Code \"" + std::to_string(code) + "\"";
  }
}

namespace {
// One row per column type code: the word written in the table definition and the storage class,
// where 1 is text, 3 integer, 6 floating point and 15 blob. getAsStr and getvalid choose how to
// read a column by that class.
struct TypeWord {
  int code;
  const char* word;
  int generic;
};
// The declared word of each column type with a word of its own, and the storage class it is
// read and written as. Code 11 writes "DATETIME", as files made by the program carry it.
const TypeWord typeWords[] = {
    {ftString, "TEXT", 1},           {ftSmallint, "INTEGER", 3},
    {ftInteger, "INTEGER", 3},       {ftWord, "INTEGER", 3},
    {ftBoolean, "BOOLTEXT", 1},      {ftFloat, "DOUBLE", 6},
    {ftcardinal, "INTEGER", 3},      {ftDate, "DATETEXT", 1},
    {ftTime, "TIMETEXT", 1},         {ftDateTime, "DATETIME", 1},
    {ftAutoInc, "INTEGER PRIMARY KEY AUTOINCREMENT", 1},
    {ftBlob, "BLOB", 15},            {ftMemo, "MEMOTEXT", 1},
    {ftGraphic, "IMAGEBLOB", 15},    {ftByte, "TINYINT", 1},
    {ftPrimaryKey, "INTEGER PRIMARY KEY", 1},
    {ftLinear, "LINEARDOUBLE", 6},   {ftArea, "AREADOUBLE", 6},
    {ftPaperLinear, "PAPERDOUBLE", 6}, {ftNotes, "NOTEBLOB", 15},
    {ftColour, "COLOURTEXT", 1},     {ftPercent, "PERCENTINT", 3},
    {ftFile, "FILEBLOB", 15},        {ftXYvalues, "XYBLOB", 15},
    {ftJpeg, "IMAGEBLOB", 1},        {ftPolyXYvalues, "POLYXYBLOB", 15},
    {ftGMT, "GMTTEXT", 1},           {ftFilename, "FILETEXT", 1},
};

// The exact words read back, and the code each gives. "DATETIME", the word code 11 is written
// with, reads back as 11 beside "DATETIMETEXT".
struct WordCode {
  // Kept apart from typeWords because the mapping is not one to one. Several codes are written as
  // INTEGER and all read back as 3, and words such as POLYGON or POINT are recognised as blobs
  // although typeWords never writes them.
  const char* word;
  int code;
};
const WordCode wordCodes[] = {
    {"TEXT", 1},        {"INTEGER", 3},     {"BOOLTEXT", 5},     {"DOUBLE", 6},
    {"DATETEXT", 9},    {"TIMETEXT", 10},   {"DATETIMETEXT", 11}, {"DATETIME", 11},
    {"INTEGER PRIMARY KEY AUTOINCREMENT", 25},                   {"INTEGER PRIMARY KEY", 25},
    {"BLOB", 15},       {"POLYGON", 15},    {"LINESTRING", 15},  {"POINT", 15},
    {"MULTIPOLYGON", 15}, {"MULTILINE", 15}, {"MEMOTEXT", 16},   {"IMAGEBLOB", 17},
    {"LINEARDOUBLE", 26}, {"AREADOUBLE", 27}, {"PAPERDOUBLE", 28}, {"NOTEBLOB", 29},
    {"COLOURTEXT", 51}, {"PERCENTINT", 52}, {"FILEBLOB", 54},    {"XYBLOB", 61},
    {"POLYXYBLOB", 67}, {"GMTTEXT", 68},    {"FILETEXT", 69},
};
}  // namespace

// A code without an entry is declared as TEXT, matching genericType, which answers 1 for the same
// code, so an unknown type is written and read as text.
std::string TsqlBase::TypeName(int code) const {
  for (const auto& t : typeWords)
    if (t.code == code) return t.word;
  return "TEXT";
}

// A declared word outside the table gives 1, text. Tables made by other programs with declarations
// such as VARCHAR(20) therefore read as text columns.
int TsqlBase::TypeCode(const std::string& word) const {
  for (const auto& t : wordCodes)
    if (sameText(word, t.word)) return t.code;
  return 1;
}

int TsqlBase::genericType(int code) const {
  for (const auto& t : typeWords)
    if (t.code == code) return t.generic;
  return 1;
}

// Makes a complete SQL text literal: it's becomes 'it''s'. Use k() alone when the surrounding
// quotes are already in the statement.
std::string TsqlBase::q(const std::string& text) const { return "'" + k(text) + "'"; }

std::string TsqlBase::k(const std::string& text) const {
  std::string r;
  r.reserve(text.size() + 2);
  for (char c : text) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r;
}

// Undoes the doubling done by k(). A pair of quotes yields one and the second is skipped, while a
// single quote stays as it is: it''s gives it's, and four quotes in a row give two. Enclosing
// quotes are not removed.
std::string TsqlBase::dequote(const std::string& text) const {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    r += text[i];
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return r;
}

void TsqlBase::recordSQL(const std::string&) {}

// Looks only at the first six bytes of the file. A file that cannot be opened or is shorter than
// that gives false, and so does an empty file, although SQLite itself would accept one as a new
// database.
bool isSqlite(const std::string& fileName) {
  int f;
  if (!Tos::fileOpen(f, fileName)) return false;
  char head[6];
  bool r = FileRead(f, head, 6) == 6 && std::memcmp(head, "SQLite", 6) == 0;
  FileClose(f);
  return r;
}

bool TsqlBase::isSQLite(const std::string& fileName) const { return isSqlite(fileName); }

void TsqlBase::add(TliteDB* db) { a.push_back(db); }

void TsqlBase::remove(TliteDB* db) {
  auto it = std::find(a.begin(), a.end(), db);
  if (it != a.end()) a.erase(it);
}

// Compares native forms of both names, so that two spellings of a path that convert to the same
// one match. When several connections have the file open, the first one registered is returned.
TliteDB* TsqlBase::find(const std::string& fileName) const {
  std::string want = nativePath(fileName);
  for (TliteDB* db : a)
    if (sameText(nativePath(db->database()), want)) return db;
  return nullptr;
}

bool TsqlBase::inUse(const std::string& fileName) const { return find(fileName) != nullptr; }

// Replaces a file that may be in use. Connections open on the target are closed before it is
// deleted, since they would otherwise go on using the removed file, and are pointed at the name
// again afterwards whether or not the copy succeeded. A copy onto itself returns early, because
// deleting the target would destroy the source.
bool TsqlBase::copyfile(const std::string& source, const std::string& target) {
  std::string t = nativePath(target);
  if (sameText(nativePath(source), t)) return true;
  std::vector<TliteDB*> noted;
  for (TliteDB* db : a)
    if (sameText(nativePath(db->database()), t)) noted.push_back(db);
  for (TliteDB* db : noted) db->close();
  os->deletefile(target);
  const bool ok = os->copyfile(source, target);
  for (TliteDB* db : noted) db->setfile(target);
  return ok;
}

// Layout, little-endian: record size, part count, then for each part its point count followed by
// the points. One part of two points takes 8 + 4 + 2 * 16 = 44 bytes. The size is worked out first
// so that the stream is allocated once and filled in place.
void TsqlBase::XYtoMem(const TpolyXyValues& parts, TMemoryStream& mem) const {
  int64_t size = 8;
  for (const auto& p : parts) size += 4 + 16 * static_cast<int64_t>(p.size());
  mem.setSize(size);
  uint8_t* b = mem.memory();
  putLE32(b, static_cast<uint32_t>(xyRecordSize));
  putLE32(b + 4, static_cast<uint32_t>(parts.size()));
  int64_t at = 8;
  for (const auto& p : parts) {
    putLE32(b + at, static_cast<uint32_t>(p.size()));
    at += 4;
    for (const auto& pt : p) {
      putLEDouble(b + at, pt.x);
      putLEDouble(b + at + 8, pt.y);
      at += 16;
    }
  }
  // written from the start: the stream stands after the last point, as after any write
  mem.position = size;
}

// Reads the layout written by XYtoMem without trusting its counts. Every count is checked against
// the bytes that remain before memory is reserved: in a 44-byte blob at most (44 - 8) / 4 = 9
// parts can be claimed, and after the first point count at most (44 - 12) / 16 = 2 points. On a
// refusal the caller's list is left as it was, because the result is built aside.
bool decodeXYblob(const uint8_t* bytes, int64_t size, TpolyXyValues& parts) {
  if (!bytes || size <= 8) return false;
  int32_t recordSize = static_cast<int32_t>(le32(bytes));
  int64_t count = static_cast<int32_t>(le32(bytes + 4));
  // Every point is x then y, 16 bytes: a blob naming another record size would be copied into
  // the points past their end or as halves of points, so it is refused; so is a part count or
  // point count that runs past the blob.
  if (recordSize != xyRecordSize || count < 0 || count > (size - 8) / 4) return false;
  TpolyXyValues result(static_cast<size_t>(count));
  int64_t at = 8;
  for (auto& part : result) {
    if (size - at < 4) return false;
    int64_t n = static_cast<int32_t>(le32(bytes + at));
    at += 4;
    if (n < 0 || n > (size - at) / recordSize) return false;
    part.resize(static_cast<size_t>(n));
    for (auto& pt : part) {
      pt.x = leDouble(bytes + at);
      pt.y = leDouble(bytes + at + 8);
      at += recordSize;
    }
  }
  // bytes after the last point are not read; a blob without parts leaves an empty list
  parts = std::move(result);
  return !parts.empty();
}

bool TsqlBase::MemToXY(const TMemoryStream* mem, TpolyXyValues& parts) const {
  if (!mem) return false;
  return decodeXYblob(mem->memory(), mem->size(), parts);
}

// Takes a blob handle opened by the caller, who also closes it. The whole blob is read into memory
// first, so the same checks apply as for a stream.
bool TsqlBase::MemToXY(TSQLiteBlob blob, TpolyXyValues& parts) {
  int size = SQLite3_blob_bytes(blob);
  if (size <= 8) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (SQLite3_blob_read(blob, bytes.data(), size, 0) != SQLITE_OK) return false;
  return decodeXYblob(bytes.data(), size, parts);
}

// ---------------------------------------------------------------------------------------------
// TliteDB: life of a connection

TliteDB::TliteDB()
    : fcolumns(std::make_unique<TStringList>()),
      ftables(std::make_unique<TStringList>()),
      newfields(std::make_unique<TStringList>()),
      newfieldnames(std::make_unique<TStringList>()) {
  // The first connection loads the library. After shutdown no new binding is made, so such a late
  // connection has none, and setfile reports that nothing can be opened.
  if (!q && !bindingFreed) q = std::make_unique<TsqlBase>(dllDir);
  if (q) q->add(this);
}

// Once the binding is gone its teardown has already closed this connection, and calling close()
// here would have nothing to go through. Otherwise the file is closed first, and then the
// connection leaves the list so that no dangling pointer stays there.
TliteDB::~TliteDB() {
  if (bindingFreed) return;
  close();
  if (q) q->remove(this);
}

// The flag has to be set before setfile, because prepare reads it while opening to choose the
// settings for heavy writing. Setting it on an open connection changes nothing until the next
// open.
std::unique_ptr<TliteDB> TliteDB::createForWriting() {
  auto db = std::make_unique<TliteDB>();
  db->forWriting = true;
  return db;
}

// Opening alone does not read the file, so the schema is queried and a row is required before the
// handle is handed out. On any other outcome the result is null and no error is shown: setfile
// then opens the file the usual way, and that attempt does the reporting.
TSQLiteDB TliteDB::openReadOnly(const std::string& path) {
  TSQLiteDB handle = nullptr;
  try {
    if (openReadAhead(*q->h, path, &handle) == SQLITE_OK && handle) {
      TSQLiteStmt probe = nullptr;
      int rc = q->SQLite3_Prepare16(handle, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
      if (rc == SQLITE_OK && probe) rc = q->Sqlite3_Step(probe);
      if (probe) q->SQLite3_Finalize(probe);
      if (rc == SQLITE_ROW) return handle;
    }
    if (handle) q->SQLite3_Close(handle);
  } catch (const std::exception&) {
  }
  return nullptr;
}

// Closes whatever was open, then opens the new file; an empty name just leaves the connection
// closed. The name is kept only when the file opened and prepare accepted it. After a failure
// fname is empty and fvalid false, with ffailedToOpen telling a file that would not open from one
// that failed later.
void TliteDB::setfile(const std::string& fileName) {
  close();
  if (fileName.empty()) {
    fname.clear();
    fvalid = false;
    return;
  }
  ffailedToOpen = false;
  lastUpdate = fileAge(nativePath(fileName));
  if (!q || !q->h) {
    // without the library nothing can be opened; say so once for this file
    ffailedToOpen = true;
    fvalid = false;
    fname.clear();
    RaiseError("Error opening database\r" "Error: " + (q ? q->loadError : std::string()) + "\rFile: " + fileName,
               "");
    return;
  }
  if (notARegularFile(fileName)) {
    // a named pipe or a device is never opened: reading it would wait
    ffailedToOpen = true;
    fvalid = false;
    fname.clear();
    RaiseError(std::string("Error opening database\rError: ") + notARegularFileWhy + "\rFile: " + fileName, "");
    return;
  }
  TSQLiteDB handle = nullptr;
  int rc = SQLITE_ERROR;
  // a file only read goes through the read-ahead layer when that opens it and reads its
  // schema; anything else (a journal left to roll back, which takes a writer, a library
  // without the layer's entry points) opens the usual way, which also reports what is wrong.
  // A file only read is never made.
  const bool missing = readOnly && !fileExists(nativePath(fileName));
  if (readOnly && !missing && usablePath(fileName)) handle = openReadOnly(nativePath(fileName));
  if (handle) rc = SQLITE_OK;
  try {
    // the library would open the name cut at a NUL: such a name opens nothing
    if (!handle && !missing && usablePath(fileName)) rc = q->SQLite3_Open16(nativePath(fileName), &handle);
  } catch (const std::exception&) {
    rc = SQLITE_ERROR;
  }
  if (rc != SQLITE_OK) {
    ffailedToOpen = true;
    // SQLite usually hands back a handle even when opening fails, and that handle has to be closed
    // too or its memory is lost.
    if (handle) {
      try {
        q->SQLite3_Close(handle);
      } catch (const std::exception&) {
      }
    }
    handle = nullptr;
  }
  fDB = handle;
  if (!fDB) {
    fvalid = false;
    fname.clear();
    return;
  }
  // Set before prepare so that the messages raised in there can name the file.
  fname = fileName;
  notADatabase = false;
  fvalid = prepare();
  if (!fvalid) {
    // a file that is not a database is one the library could not open; a preparation that
    // failed otherwise is said in a box, the file having opened
    if (notADatabase) ffailedToOpen = true;
    else yo("prepare " + fileName);
    // close() runs before the name is cleared, because its own failure message includes the name.
    close();
    fname.clear();
  }
}

bool TliteDB::prepare() {
  // Marks how far the preparation got; the letter ends up in the message of the catch below, so a
  // report tells which stage failed.
  const char* step = "a";
  try {
    step = "b";
    // OFF leaves the moment of writing to the operating system, so a power failure can damage the
    // file; this is accepted only for connections marked as a cache. FULL waits until the data has
    // reached the disk.
    q->SQLite3_Exec(fDB, isCache ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // a lock held by another connection is waited for this long before a statement fails
    q->SQLite3_BusyTimeout(fDB, lockWait);
    // Opening reads nothing yet: a file that is not a database is found here, once, instead of
    // by every statement that follows
    {
      TSQLiteStmt probe = nullptr;
      int rc = q->SQLite3_Prepare16(fDB, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
      if (rc == SQLITE_OK && probe) {
        rc = q->Sqlite3_Step(probe);
        if (rc == SQLITE_ROW) rc = SQLITE_OK;
      }
      if (probe) q->SQLite3_Finalize(probe);
      // Only this code makes the opening fail. Another result, for example a lock held elsewhere,
      // lets the preparation go on, so that a busy file is not taken for a foreign one.
      if (rc == SQLITE_NOTADB) {
        RaiseError("Error opening database\rError: " + q->errorMessage(rc) + "\rFile: " + fname, "");
        notADatabase = true;
        return false;
      }
    }
    if (forWriting) {
      q->SQLite3_Exec(fDB, "PRAGMA count_changes=OFF", nullptr, nullptr, nullptr);
      // Keeping the rollback journal in memory saves disk writes, but a crash in the middle of a
      // transaction then leaves nothing to roll back from. ROLLBACK in a running program still
      // works.
      q->SQLite3_Exec(fDB, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr);
      q->SQLite3_Exec(fDB, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
      // A positive number counts pages, not bytes. With pages of 4096 bytes this allows up to
      // about 400 MB, used only as pages are actually read or written.
      q->SQLite3_Exec(fDB, "PRAGMA cache_size = 100000", nullptr, nullptr, nullptr);
    }
    step = "c";
    encoding.clear();
    TSQLiteStmt s = start("PRAGMA encoding;");
    if (s && getnext(s)) encoding = getstr(s, 0);
    finish(s);
    step = "d";
    f8 = encoding == "UTF-8";
    step = "e";
    gettables();
    step = "f";
    return true;
  } catch (const std::exception&) {
    errmsg(this, "failed to prepare " + fname + "\r" + step);
    return false;
  }
}

// The order matters: the last started statement and the kept ones are finalized first, because
// SQLite will not close a handle that still has any. Then an open read or update is ended, so
// pending writes are committed, or undone if a statement had failed. Calling it on a closed
// connection does no harm, and the destructor and setfile both rely on that.
void TliteDB::close() {
  try {
    if (lastReadStmt) {
      finish(lastReadStmt);
      fstate = sql_none;
    }
    clearStatementCache();
    if (inRead_) endRead();
    if (inTrans) endUpdate();
    if (fDB && q) {
      // Closing is tried up to 20 times with a pause between, in case the library still reports
      // the handle as busy.
      for (int i = 0; i < 20; ++i) {
        if (q->SQLite3_Close(fDB) == SQLITE_OK) break;
        os->delay(20);
      }
    }
  } catch (const std::exception&) {
    yo("close fail: " + fname);
  }
  fDB = nullptr;
  ftables->clear();
}

// Goes through RawExecSQL because ExecSQL would open a transaction around it, and SQLite refuses
// VACUUM inside one.
void TliteDB::vacuum() { RawExecSQL("VACUUM"); }

// true when the file stands at the name: the connection's own name, or a copy made there (a
// copy that could not be made answers false)
bool TliteDB::saveAs(const std::string& fileName) {
  vacuum();
  if (sameText(nativePath(fileName), nativePath(fname))) return true;
  return q->copyfile(fname, fileName);
}

// Copies the open database through SQLite's backup functions, which give a consistent copy even if
// other connections use the file. The reason for a failure is left in lastError and no box is
// shown for it.
bool TliteDB::backupTo(const std::string& fileName) {
  lastError.clear();
  if (!fDB) {
    lastError = "No database is open";
    return false;
  }
  // Ends an open update first so that its changes are settled in the source before the pages are
  // copied. The caller's transaction is over after this call.
  if (inTrans) endUpdate();
  TSQLiteDB dest = nullptr;
  if (!usablePath(fileName)) {
    lastError = "The file name holds a NUL character";
    return false;
  }
  int rc = q->SQLite3_Open(nativePath(fileName), &dest);
  if (rc == SQLITE_OK && dest) {
    if (sqlite3_backup* b = q->SQLite3_backup_init(dest, fDB)) {
      // -1 asks for all pages in one step, which ends in SQLITE_DONE when complete. The result of
      // finish then decides, while an earlier error such as a lock is kept, since finish must be
      // called either way to free the backup object.
      rc = q->SQLite3_backup_step(b, -1);
      int finish = q->SQLite3_backup_finish(b);
      if (rc == SQLITE_DONE) rc = finish;
    } else {
      rc = q->SQLite3_ErrCode(dest);
      if (rc == SQLITE_OK) rc = SQLITE_ERROR;
    }
  }
  // The message is fetched before the destination is closed, because it belongs to that handle. If
  // closing fails after a good copy, the whole backup still counts as failed.
  if (rc != SQLITE_OK) lastError = dest ? q->SQLite3_ErrMsg(dest) : q->errorMessage(rc);
  if (dest && q->SQLite3_Close(dest) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
  return rc == SQLITE_OK;
}

// Tries SQLite's own backup first and falls back to copying the files byte by byte, accepting that
// copy only when it passes a check. A missing source is a success that leaves no target, so
// callers must not take true to mean that the file exists.
bool TliteDB::copyWhole(const std::string& from, const std::string& to, std::string& error) {
  error.clear();
  auto clearTarget = [&to] {
    // Side files left from an earlier database of this name go as well: SQLite would otherwise
    // apply an old journal or write-ahead log to the new copy and damage it.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      if (fileExists(to + suffix)) deleteFile(to + suffix);
  };
  clearTarget();
  if (!fileExists(nativePath(from))) return true;
  {
    // The inner block closes this connection before the plain file copy below begins. Messages are
    // suppressed because a failure here is expected to be made good by the second way.
    TliteDB source;
    source.readOnly = true;
    source.suppressErrorMessages = true;
    source.setfile(from);
    if (source.valid() && source.backupTo(to)) return true;
    error = source.lastError;
  }
  clearTarget();
  const std::string f = nativePath(from);
  bool copied = copyFile(f, to, false);
  // In write-ahead mode the latest commits may be only in the -wal file, so it has to travel with
  // the database. SQLite takes it in when the copy is opened.
  if (copied && fileExists(f + "-wal")) copied = copyFile(f + "-wal", to + "-wal", false);
  if (copied) {
    TliteDB copy;
    copy.suppressErrorMessages = true;
    copy.setfile(to);
    // A byte copy may have caught the file in the middle of a write, hence the check: quick_check
    // answers with the single word ok for a sound database and with a list of problems otherwise.
    if (copy.valid() && copy.getstr("PRAGMA quick_check") == "ok") return true;
    if (!copy.lastError.empty()) error = copy.lastError;
  }
  clearTarget();
  if (error.empty()) error = "it could not be copied";
  return false;
}

double TliteDB::lastModified() const { return fileAge(nativePath(fname)); }

// ---------------------------------------------------------------------------------------------
// statements

TSQLiteStmt TliteDB::start(const std::string& sql) {
  // Compiles the first statement in the text and leaves it ready for getnext; anything after it is
  // ignored. The caller ends it with finish. Text with nothing to run, such as an empty string,
  // compiles without an error but yields no statement, which is reported separately.
  const char* step = "a";
  TSQLiteStmt stmt = nullptr;
  // without an open file the library is not called: a library built without its argument
  // checks would read through the missing handle
  if (!fDB) {
    RaiseError("No database is open", sql);
    lastReadStmt = nullptr;
    return nullptr;
  }
  try {
    int rc = q->SQLite3_Prepare16(fDB, sql.c_str(), -1, &stmt, nullptr);
    step = "b";
    if (rc != SQLITE_OK) {
      if (stmt) q->SQLite3_Finalize(stmt);
      stmt = nullptr;
      std::string text = q->errorMessage(rc);
      RaiseError("Error starting SQL\r" + (text.empty() ? std::string() : "Error: " + text + "\r") + "File: " + fname,
                 sql);
    } else if (!stmt) {
      RaiseError("Could not prepare SQL statement", sql);
    }
    step = "c";
  } catch (const std::exception&) {
    errmsg(this, "start: " + sql + "\r" + step);
    stmt = nullptr;
  }
  // Remembered so that close() can finalize a statement the caller left open. Statements from
  // cached() are not noted here, as the cache finalizes those itself.
  lastReadStmt = stmt;
  return stmt;
}

TSQLiteStmt TliteDB::start(const std::string& sql, const std::vector<TsqlValue>& values) {
  TSQLiteStmt stmt = start(sql);
  // finish also sets stmt to null, so a failed binding returns null and the caller has nothing to
  // release.
  if (stmt && !bindValues(stmt, values, sql)) finish(stmt);
  return stmt;
}

// The clause is simply appended, so the SQL given must not end in an ORDER BY, a LIMIT or a
// semicolon of its own.
TSQLiteStmt TliteDB::startInReverse(const std::string& sql) { return start(sql + " ORDER BY ROWID DESC"); }

// Returns false both at the end of the rows and on an error. A caller that must tell them apart
// looks at lastGetNext, which is SQLITE_DONE only when all rows were read.
bool TliteDB::getnext(TSQLiteStmt stmt) {
  if (!stmt) {
    lastGetNext = SQLITE_MISUSE;
    return false;
  }
  int rc;
  try {
    rc = q->Sqlite3_Step(stmt);
  } catch (const std::exception&) {
    rc = SQLITE_MISUSE;
  }
  lastGetNext = rc;
  if (rc == SQLITE_ROW) return true;
  // a lock or a damaged file must not read as "no more rows" without a word
  if (rc != SQLITE_DONE)
    RaiseError("Error reading SQL results\rError: " + q->errorMessage(rc) + "\rFile: " + fname, "");
  return false;
}

// Takes the statement by reference and clears the caller's variable, so calling it twice is
// harmless. It is meant for statements from start(); one that belongs to the cache goes to
// release() instead.
void TliteDB::finish(TSQLiteStmt& stmt) {
  if (stmt) {
    try {
      q->SQLite3_Finalize(stmt);
    } catch (const std::exception&) {
    }
  }
  stmt = nullptr;
  lastReadStmt = nullptr;
}

bool TliteDB::reset(TSQLiteStmt stmt) {
  try {
    return q->SQLite3_Reset(stmt) == SQLITE_OK;
  } catch (const std::exception&) {
    return false;
  }
}

// Only compiles and never runs the text, and reports nothing. The answer depends on the present
// schema: a SELECT from a table not yet made is invalid.
bool TliteDB::validSQL(const std::string& sql) {
  // without an open file nothing is valid, and the library is never handed the missing handle
  if (!fDB) return false;
  try {
    TSQLiteStmt stmt = nullptr;
    int rc = q->SQLite3_Prepare16(fDB, sql.c_str(), -1, &stmt, nullptr);
    if (stmt) q->SQLite3_Finalize(stmt);
    return rc == SQLITE_OK && stmt;
  } catch (const std::exception&) {
    return false;
  }
}

// Runs a statement without the transaction that ExecSQL puts around it. The result of the step is
// not passed on, so use it only where the caller need not know the outcome.
void TliteDB::RawExecSQL(const std::string& sql) {
  try {
    TSQLiteStmt stmt = start(sql);
    if (stmt) q->Sqlite3_Step(stmt);
    finish(stmt);
  } catch (const std::exception&) {
  }
}

// Gives the first column of the first row. No row, a NULL and an empty text all come back as an
// empty string.
std::string TliteDB::getstr(const std::string& sql) {
  TSQLiteStmt stmt = start(sql);
  if (!stmt) return "";
  std::string r;
  if (getnext(stmt)) r = getstr(stmt, 0);
  finish(stmt);
  return r;
}

bool TliteDB::ExecSQL(const std::string& sql) { return runWithBindings(sql, {}, nullptr, true); }

bool TliteDB::ExecSQL(const std::string& sql, const TMemoryStream* blob) {
  return runWithBindings(sql, {blob}, nullptr, true);
}

bool TliteDB::ExecSQL(const std::string& sql, const std::vector<const TMemoryStream*>& blobs, bool asUpdate) {
  return runWithBindings(sql, blobs, nullptr, asUpdate);
}

bool TliteDB::ExecSQLwith(const std::string& sql, const std::vector<std::string>& values, bool asUpdate) {
  return runWithBindings(sql, {}, &values, asUpdate);
}

bool TliteDB::ExecSQLwith(const std::string& sql, const std::vector<const TMemoryStream*>& blobs,
                          const std::vector<TsqlValue>& values, bool asUpdate) {
  return runWithBindings(sql, blobs, nullptr, asUpdate, &values);
}

bool TliteDB::bindTexts(TSQLiteStmt stmt, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // Parameters are numbered from 1. The transient marker makes the library take its own copy, so
    // the strings may go before the statement is stepped. The length is passed explicitly, so
    // embedded NUL characters are kept.
    int rc = q->SQLite3_BindText16(stmt, static_cast<int>(i) + 1, values[i].data(), static_cast<int>(values[i].size()),
                                   TsqlBase::transient());
    if (rc != SQLITE_OK) {
      RaiseError("Error binding values to database\rError: " + q->errorMessage(rc) + "\rFile: " + fname, lastquery);
      return false;
    }
  }
  return true;
}

namespace {
// a statement that changes the schema: kept statements are let go so none outlives its table
bool changesSchema(const std::string& sql) {
  // Skips leading white space and compares without regard to case, so "  create table" counts as a
  // schema change as well.
  size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return false;
  auto starts = [&](const char* word) {
    for (size_t k = 0; word[k]; ++k)
      if (i + k >= sql.size() || std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
    return true;
  };
  return starts("CREATE") || starts("DROP") || starts("ALTER");
}
}  // namespace

// The common path of the ExecSQL forms: compile, bind, step once, finalize. With asUpdate it opens
// a transaction unless one is already running, and ends only the one it opened itself, so inside a
// caller's beginUpdate the changes wait for that caller's endUpdate.
bool TliteDB::runWithBindings(const std::string& sql, const std::vector<const TMemoryStream*>& blobs,
                              const std::vector<std::string>* texts, bool asUpdate,
                              const std::vector<TsqlValue>* values) {
  lastquery = sql;
  if (changesSchema(sql)) clearStatementCache();
  if ((!blobs.empty() || (texts && !texts->empty()) || (values && !values->empty())) &&
      sql.find('?') == std::string::npos)
    RaiseError("SQL must include a ? parameter\rFile: " + fname, sql);
  bool own = false;
  bool ok = false;
  TSQLiteStmt stmt = nullptr;
  std::string step = "a";
  try {
    if (asUpdate && !inTrans) own = beginUpdate();
    step = "a1";
    stmt = start(sql);
    step = "a2";
    if (stmt) {
      step = "b";
      bool bound = true;
      for (size_t i = 0; i < blobs.size() && bound; ++i) {
        const TMemoryStream* m = blobs[i];
        int index = static_cast<int>(i) + 1;
        // A missing stream and an empty one are both stored as NULL, so the two cannot be told
        // apart when read back.
        int rc = (m && m->size() > 0)
                     ? q->SQLite3_BindBlob(stmt, index, m->memory(), static_cast<int>(m->size()), TsqlBase::transient())
                     : q->SQLite3_BindNull(stmt, index);
        if (rc != SQLITE_OK) {
          RaiseError("Error binding blobs to database\rError: " + q->errorMessage(rc) + "\rFile: " + fname, sql);
          bound = false;
        }
      }
      step = "c";
      if (bound && texts) bound = bindTexts(stmt, *texts);
      if (bound && values) {
        // Values take the parameters after the blobs: with two blobs bound to 1 and 2, the first
        // value goes to 3. The SQL has to place its question marks in that order.
        const int first = static_cast<int>(blobs.size() + (texts ? texts->size() : 0)) + 1;
        bound = bindValues(stmt, *values, sql, first);
      }
      // a statement whose values did not bind would store something else than asked
      if (bound) {
        step = "d";
        int rc = q->Sqlite3_Step(stmt);
        step = "e";
        // Success means that the statement ran to its end in one step. SQL that returns a row
        // counts as failed here, so queries belong to start() and getnext().
        if (rc == SQLITE_DONE) {
          ok = true;
        } else {
          step = "f " + q->errorMessage(rc);
          RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc) + "\rFile: " + fname, sql);
        }
      }
    }
  } catch (const std::exception&) {
    errmsg(this, "sql: " + sql + "\r" + step);
    ok = false;
  }
  // The statement is finalized and a failure noted before the transaction ends. endUpdate reads
  // that note to choose between COMMIT and ROLLBACK, so moving it ahead of statementFailed would
  // commit work that should be undone.
  finish(stmt);
  if (!ok) statementFailed();
  if (own) endUpdate();
  return ok;
}

// ---------------------------------------------------------------------------------------------
// transactions

bool TliteDB::beginRead() {
  // Groups several reads so that they see one state of the file and lock it once. A plain BEGIN
  // takes no lock until the first read. The answer is false when a transaction is already open,
  // and the caller then has nothing to end.
  if (inTrans || inRead_ || !fDB) return false;
  try {
    inRead_ = q->SQLite3_Exec(fDB, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  } catch (const std::exception&) {
    inRead_ = false;
  }
  return inRead_;
}

void TliteDB::endRead() {
  if (!inRead_) return;
  inRead_ = false;
  try {
    // kept statements still stepping would hold the read open
    for (auto& [sql, kept] : cache_) q->SQLite3_Reset(kept.stmt);
    if (fDB) q->SQLite3_Exec(fDB, "COMMIT", nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
}

// Binds each value by the type it holds, starting at parameter number first. It stops at the first
// failure, and its callers then do not run the statement.
bool TliteDB::bindValues(TSQLiteStmt stmt, const std::vector<TsqlValue>& values, const std::string& sql, int first) {
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + first;
    int rc;
    // Without the 64-bit entry point a whole number is passed as a double, which is exact only up
    // to 2 to the power 53: 9007199254740993 would be stored as 9007199254740992.
    if (const auto* n = std::get_if<int64_t>(&values[i]))
      rc = q->pbindInt64 ? q->pbindInt64(stmt, index, *n) : q->SQLite3_Bind_double(stmt, index, static_cast<double>(*n));
    else if (const auto* d = std::get_if<double>(&values[i]))
      rc = q->SQLite3_Bind_double(stmt, index, *d);
    else {
      const std::string& t = std::get<std::string>(values[i]);
      rc = q->SQLite3_BindText16(stmt, index, t.data(), static_cast<int>(t.size()), TsqlBase::transient());
    }
    if (rc != SQLITE_OK) {
      RaiseError("Error binding values to database\rError: " + q->errorMessage(rc) + "\rFile: " + fname, sql);
      return false;
    }
  }
  return true;
}

// Returns a compiled statement kept under its exact SQL text, reset and bound, so repeated queries
// are not compiled again. The cache stays the owner: the caller steps it and hands it back with
// release(), and must not finalize it. Two uses of the same text share one statement, so the first
// must be done before the second begins.
TSQLiteStmt TliteDB::cached(const std::string& sql, const std::vector<TsqlValue>& values) {
  if (!fDB) {
    RaiseError("No database is open", sql);
    return nullptr;
  }
  TSQLiteStmt stmt = nullptr;
  try {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
      stmt = it->second.stmt;
      q->SQLite3_Reset(stmt);
      // values for every parameter replace the old ones; fewer must not leave old ones bound
      if (it->second.parameters != static_cast<int>(values.size())) q->SQLite3_Clear_Bindings(stmt);
    } else {
      // When full, the whole cache is emptied instead of one entry. A statement obtained earlier
      // is finalized by this and must not be used after asking for a new text.
      if (cache_.size() >= maxCached) clearStatementCache();
      // Tells the library that the statement will be kept for long, so that it avoids its small
      // pool of fast memory for it. The plain compile call is used where this form is missing.
      constexpr unsigned persistent = 0x01;
      int rc = q->pprepare3 ? q->pprepare3(fDB, sql.c_str(), static_cast<int>(sql.size()), persistent, &stmt, nullptr)
                            : q->SQLite3_Prepare16(fDB, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
      if (rc != SQLITE_OK || !stmt) {
        if (stmt) q->SQLite3_Finalize(stmt);
        RaiseError("Error starting SQL\rError: " + q->errorMessage(rc) + "\rFile: " + fname, sql);
        return nullptr;
      }
      // A count of -1 stands for unknown. It never equals the number of values, so old bindings
      // are then cleared on every reuse.
      cache_.emplace(sql, Tkept{stmt, q->pbindParameterCount ? q->pbindParameterCount(stmt) : -1});
    }
    if (!bindValues(stmt, values, sql)) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return stmt;
}

// Resetting ends the read and lets go of its lock while the compiled statement stays in the cache
// for the next use.
void TliteDB::release(TSQLiteStmt stmt) {
  if (!stmt) return;
  try {
    q->SQLite3_Reset(stmt);
  } catch (const std::exception&) {
  }
}

// Runs a kept statement for its effect and accepts a returned row as success too. It opens no
// transaction: outside beginUpdate each call commits on its own, so many writes in a row should be
// put between beginUpdate and endUpdate.
bool TliteDB::execCached(const std::string& sql, const std::vector<TsqlValue>& values) {
  lastquery = sql;
  // A write must not join an open read transaction, where it would stay uncommitted until endRead,
  // so the read is ended first.
  if (inRead_) endRead();
  TSQLiteStmt stmt = cached(sql, values);
  bool ok = false;
  if (stmt) {
    int rc = q->Sqlite3_Step(stmt);
    ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc) + "\rFile: " + fname, sql);
    release(stmt);
  }
  if (!ok) statementFailed();
  return ok;
}

void TliteDB::clearStatementCache() {
  for (auto& [sql, kept] : cache_) {
    try {
      q->SQLite3_Finalize(kept.stmt);
    } catch (const std::exception&) {
    }
  }
  cache_.clear();
}

// Transactions do not nest: a second call is reported and answers false, and the caller must then
// leave the ending to the first one. An open read is ended beforehand because SQLite allows only
// one transaction per connection.
bool TliteDB::beginUpdate() {
  if (inRead_) endRead();
  if (inTrans) {
    RaiseError("Transaction already open", "Last query: " + lastquery);
    return false;
  }
  try {
    if (fDB) q->SQLite3_Exec(fDB, "BEGIN", nullptr, nullptr, nullptr);
  } catch (const std::exception&) {
  }
  inTrans = true;
  transFailed = false;
  fstate = sql_intransaction;
  return true;
}

// Only a transaction can be marked. Outside one there is nothing to undo later, as a failed
// statement is rolled back by SQLite itself.
void TliteDB::statementFailed() {
  if (inTrans) transFailed = true;
}

// Commits or rolls back, and is true only if nothing was lost: the COMMIT succeeded or no
// transaction was open. After a rollback it is false, so a caller of several ExecSQL calls can
// check this one result.
bool TliteDB::endUpdate() {
  bool kept = !inTrans;
  if (inTrans && fDB) {
    try {
      // a transaction in which a statement failed is undone as a whole, so that the file is
      // never left half-written
      if (transFailed) {
        q->SQLite3_Exec(fDB, "ROLLBACK", nullptr, nullptr, nullptr);
      } else if (q->SQLite3_Exec(fDB, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        lastUpdate = nowDateTime();
        kept = true;
        diskFull = false;
        // A successful commit shows that there is room again, so a later full disk is announced
        // anew for this file.
        fullFilesSaid().erase(fname);
      } else {
        // a COMMIT the library refused (a lock, a full disk, a deferred constraint) leaves its
        // transaction open: said, and undone, so that the next transaction starts afresh and
        // later writes are not lost with it when the file closes
        RaiseError("Error committing transaction\rFile: " + fname, "COMMIT");
        q->SQLite3_Exec(fDB, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    } catch (const std::exception&) {
    }
  }
  inTrans = false;
  transFailed = false;
  fstate = sql_none;
  return kept;
}

// ---------------------------------------------------------------------------------------------
// the current row

int TliteDB::ColumnCount(TSQLiteStmt stmt) { return stmt ? q->SQLite3_ColumnCount(stmt) : 0; }

std::string TliteDB::ColumnName(TSQLiteStmt stmt, int col) {
  const char* n = stmt ? q->Sqlite3_ColumnName16(stmt, col) : nullptr;
  return n ? n : "";
}

std::string TliteDB::getstr(TSQLiteStmt stmt, int col) {
  if (!stmt) return "";
  // a text may hold NUL characters: the length is the library's byte count, read after the text
  const unsigned char* t = q->Sqlite3_ColumnText16(stmt, col);
  if (!t) return std::string();
  int n = q->Sqlite3_ColumnBytes(stmt, col);
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n > 0 ? n : 0));
}

// Keeps the low 32 bits of the stored number instead of limiting it to the range: 4294967295 reads
// as -1 and 4294967298 as 2. Use getint64 where larger numbers can occur.
int TliteDB::getint(TSQLiteStmt stmt, int col) {
  if (!stmt) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(q->Sqlite3_ColumnInt64(stmt, col) & 0xFFFFFFFF));
}

int64_t TliteDB::getint64(TSQLiteStmt stmt, int col) { return stmt ? q->Sqlite3_ColumnInt64(stmt, col) : 0; }

double TliteDB::getdouble(TSQLiteStmt stmt, int col) {
  try {
    return stmt ? q->Sqlite3_ColumnDouble(stmt, col) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads by the storage class of the given type code, not by what the row actually holds. A blob is
// not shown; the fixed text only says that there is one.
std::string TliteDB::getAsStr(TSQLiteStmt stmt, int code, int col) {
  switch (q->genericType(code)) {
    case 3: return std::to_string(getint(stmt, col));
    case 6: return os->DoubleToString(6, getdouble(stmt, col));
    case 15: return getvalid(stmt, col) ? "xxxx" : "";
    default: return getstr(stmt, col);
  }
}

// Tells whether the column holds something. For blobs the library gives a null pointer when the
// value is NULL or has no bytes; for others the length as text counts, so the number 0 is valid
// with its one character while NULL and an empty text are not.
bool TliteDB::getvalid(TSQLiteStmt stmt, int col) {
  if (!stmt) return false;
  try {
    if (q->genericType(ColumnType(stmt, col)) == 15) return q->Sqlite3_ColumnBlob(stmt, col) != nullptr;
    return q->Sqlite3_ColumnBytes16(stmt, col) > 0;
  } catch (const std::exception&) {
    return false;
  }
}

// Copies the blob, so the stream stays good after the statement moves on. The stream is always
// resized, to nothing if there is no data, so contents from an earlier row never remain.
bool TliteDB::getBlob(TSQLiteStmt stmt, int col, TMemoryStream& mem) {
  const void* data = nullptr;
  int n = 0;
  try {
    if (stmt) {
      data = q->Sqlite3_ColumnBlob(stmt, col);
      n = q->Sqlite3_ColumnBytes16(stmt, col);
    }
  } catch (const std::exception&) {
    n = 0;
  }
  if (!data) n = 0;
  mem.setSize(n);
  if (n > 0) std::memcpy(mem.memory(), data, static_cast<size_t>(n));
  mem.position = 0;
  return n > 0;
}

// Hands out the library's own memory without copying. The pointer is good only until the statement
// is stepped, reset or finalized, and must not be freed.
bool TliteDB::getBlob(TSQLiteStmt stmt, int col, int& size, const void*& data) {
  size = 0;
  data = nullptr;
  if (!stmt) return false;
  data = q->Sqlite3_ColumnBlob(stmt, col);
  size = data ? q->Sqlite3_ColumnBytes16(stmt, col) : 0;
  return size != 0;
}

// Decodes straight from the library's memory. Unlike decodeXYblob, which leaves the list alone on
// failure, this clears it, so points of a previous row cannot be taken for this one.
bool TliteDB::getXY(TSQLiteStmt stmt, int col, TpolyXyValues& parts) {
  int size = 0;
  const void* data = nullptr;
  getBlob(stmt, col, size, data);
  if (!decodeXYblob(static_cast<const uint8_t*>(data), size, parts)) {
    parts.clear();
    return false;
  }
  return true;
}

void TliteDB::gettables() {
  TSQLiteStmt stmt = start("SELECT TBL_NAME FROM sqlite_master WHERE type = 'table'");
  if (!stmt) return;
  // Emptied only after the query compiled, so a failure to start keeps the earlier list.
  ftables->clear();
  while (getnext(stmt)) ftables->add(getstr(stmt, 0));
  finish(stmt);
  ftables->sort();
}

// File names for which a full disk has been announced, shared by all connections. It keeps a long
// series of failing writes from showing the same message each time.
std::set<std::string>& TliteDB::fullFilesSaid() {
  static std::set<std::string> said;
  return said;
}

// Despite its name nothing is thrown to the caller: the exception raised at the end is caught
// right there and shown. Code after a call goes on running and has to return its own failure.
// lastError is filled before any early return, so a connection with messages suppressed can still
// be asked for the reason.
void TliteDB::RaiseError(const std::string& report, const std::string& sql) {
  std::string libmsg;
  try {
    if (fDB && q && q->SQLite3_ErrCode(fDB) != SQLITE_OK) libmsg = q->SQLite3_ErrMsg(fDB);
  } catch (const std::exception&) {
  }
  lastError = libmsg.empty() ? report + "\r" + sql : report + "\r \"" + sql + "\" : " + libmsg;
  int code = SQLITE_OK;
  try {
    // The low byte is the primary code, so extended variants are recognised too: 269, which is 13
    // + 256, is reduced to 13, SQLITE_FULL.
    if (fDB && q) code = q->SQLite3_ErrCode(fDB) & 0xFF;
  } catch (const std::exception&) {
  }
  diskFull = code == SQLITE_FULL;
  if (diskFull) {
    log("SQLite: " + lastError);
    lastError = "The file " + fname + diskFullMessage;
    // insert reports whether the name was new, so one condition both checks for and records the
    // announcement. With messages suppressed the name is not recorded, and another connection can
    // still announce it.
    if (suppressErrorMessages || !fullFilesSaid().insert(fname).second) return;
    if (onError) {
      errorStr = sql;
      onError(this);
    } else {
      yo(lastError);
    }
    return;
  }
  if (suppressErrorMessages) return;
  // A handler takes the place of the message box. It finds the SQL in errorStr and the full text
  // in lastError.
  if (onError) {
    errorStr = sql;
    onError(this);
    return;
  }
  try {
    throw ESQLiteException(lastError);
  } catch (const ESQLiteException&) {
    yo("Error raised: " + report + ": " + libmsg + "\r" + sql);
  }
}
