// The SQLite binding and the one connection class through which every database of the
// program is reached. The library is found and bound by name at run time.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"
#include "storage/r_sqlite_where.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class TStringList;
class TMemoryStream;
class Tcolumns;
class TdynLib;
class TliteDB;
class Tnotes;

// the library's own opaque handles
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;
struct sqlite3_backup;
using TSQLiteDB = sqlite3*;
using TSQLiteStmt = sqlite3_stmt*;
using TSQLiteBlob = sqlite3_blob*;

// result codes
constexpr int SQLITE_OK = 0, SQLITE_ERROR = 1, SQLITE_INTERNAL = 2, SQLITE_PERM = 3, SQLITE_ABORT = 4,
              SQLITE_BUSY = 5, SQLITE_LOCKED = 6, SQLITE_NOMEM = 7, SQLITE_READONLY = 8,
              SQLITE_INTERRUPT = 9, SQLITE_IOERR = 10, SQLITE_CORRUPT = 11, SQLITE_NOTFOUND = 12,
              SQLITE_FULL = 13, SQLITE_CANTOPEN = 14, SQLITE_PROTOCOL = 15, SQLITE_EMPTY = 16,
              SQLITE_SCHEMA = 17, SQLITE_TOOBIG = 18, SQLITE_CONSTRAINT = 19, SQLITE_MISMATCH = 20,
              SQLITE_MISUSE = 21, SQLITE_NOLFS = 22, SQLITE_AUTH = 23, SQLITE_FORMAT = 24,
              SQLITE_RANGE = 25, SQLITE_NOTADB = 26, SQLITE_ROW = 100, SQLITE_DONE = 101;
// fundamental value types
constexpr int SQLITE_INTEGER = 1, SQLITE_FLOAT = 2, SQLITE_TEXT = 3, SQLITE_BLOB = 4, SQLITE_NULL = 5;


// A failing statement. Carries only its message.
class ESQLiteException : public std::runtime_error {
public:
  explicit ESQLiteException(const std::string& message) : std::runtime_error(message) {}
};

// The loaded SQLite library: its entry points, its result-code texts and type words, quoting,
// the XY blob format and the list of open connections. One instance, the global q.
class TsqlBase : public TObject {
public:
  using TexecCallback = int (*)(void*, int, char**, char**);
  using TbusyCallback = int (*)(void*, int);
  using Tdestructor = void (*)(void*);

  // folder: searched first for the library; empty means the program folder
  explicit TsqlBase(const std::string& folder);
  ~TsqlBase() override;
  const char* className() const override { return "TsqlBase"; }
  const char* unitName() const override { return "r_sqlite"; }
  TsqlBase(const TsqlBase&) = delete;
  TsqlBase& operator=(const TsqlBase&) = delete;

  std::vector<TliteDB*> a;      // open connections in order of construction; not owned
  TdynLib* h = nullptr;         // the loaded library; none when loading failed
  std::string dllname;          // the file looked for first

  // entry points, in binding order; a missing one stays empty. Where the library offers a
  // UTF-16 and a UTF-8 form, the text forms are bound to the UTF-8 one.
  int (*pOpen)(const char*, TSQLiteDB*) = nullptr;
  int (*pOpen16)(const char*, TSQLiteDB*) = nullptr;
  int (*pClose)(TSQLiteDB) = nullptr;
  int (*pExec)(TSQLiteDB, const char*, TexecCallback, void*, char**) = nullptr;
  const char* (*pVersion)() = nullptr;
  const char* (*Perrmsg)(TSQLiteDB) = nullptr;
  int (*perrcode)(TSQLiteDB) = nullptr;
  void (*pFree)(void*) = nullptr;
  void (*pFree16)(void*) = nullptr;
  int (*prelease)(int) = nullptr;
  int64_t (*plastinsertrowid)(TSQLiteDB) = nullptr;
  void (*pinterrupt)(TSQLiteDB) = nullptr;
  int (*pbusy)(TSQLiteDB, TbusyCallback, void*) = nullptr;
  int (*pbusytimeout)(TSQLiteDB, int) = nullptr;
  int (*pchanges)(TSQLiteDB) = nullptr;
  int (*ptotalchanges)(TSQLiteDB) = nullptr;
  int (*pprepare)(TSQLiteDB, const char*, int, TSQLiteStmt*, const char**) = nullptr;
  int (*pprepare16)(TSQLiteDB, const char*, int, TSQLiteStmt*, const char**) = nullptr;
  int (*pcolcount)(TSQLiteStmt) = nullptr;
  const char* (*pcolname)(TSQLiteStmt, int) = nullptr;
  const char* (*pcolname16)(TSQLiteStmt, int) = nullptr;
  const char* (*pcolDeclType)(TSQLiteStmt, int) = nullptr;
  const char* (*pcolDeclType16)(TSQLiteStmt, int) = nullptr;
  int (*pstep)(TSQLiteStmt) = nullptr;
  int (*pdatacount)(TSQLiteStmt) = nullptr;
  const void* (*pcolblob)(TSQLiteStmt, int) = nullptr;
  int (*pcolbytes)(TSQLiteStmt, int) = nullptr;
  int (*pcolbytes16)(TSQLiteStmt, int) = nullptr;
  double (*pcoldouble)(TSQLiteStmt, int) = nullptr;
  int (*pcolint)(TSQLiteStmt, int) = nullptr;
  const unsigned char* (*pcolText)(TSQLiteStmt, int) = nullptr;
  const unsigned char* (*pcolText16)(TSQLiteStmt, int) = nullptr;
  int (*pcolType)(TSQLiteStmt, int) = nullptr;
  int64_t (*pcolint64)(TSQLiteStmt, int) = nullptr;
  int (*pfinalize)(TSQLiteStmt) = nullptr;
  int (*preset)(TSQLiteStmt) = nullptr;
  int (*presetbindings)(TSQLiteStmt) = nullptr;
  int (*pbindblob)(TSQLiteStmt, int, const void*, int, Tdestructor) = nullptr;
  int (*pbindtext16)(TSQLiteStmt, int, const char*, int, Tdestructor) = nullptr;
  int (*pbindnull)(TSQLiteStmt, int) = nullptr;
  int (*pbindDbl)(TSQLiteStmt, int, double) = nullptr;
  int (*pbindInt)(TSQLiteStmt, int, int) = nullptr;
  int (*pblobopen)(TSQLiteDB, const char*, const char*, const char*, int64_t, int, TSQLiteBlob*) = nullptr;
  int (*pblobreopen)(TSQLiteBlob, int64_t) = nullptr;
  int (*pblobclose)(TSQLiteBlob) = nullptr;
  int (*pblobbytes)(TSQLiteBlob) = nullptr;
  int (*pblobRead)(TSQLiteBlob, void*, int, int) = nullptr;
  // further entry points of the library's own, bound after the ones above
  // the prepare form that takes flags; libraries before 3.20 lack it and pprepare16 serves
  int (*pprepare3)(TSQLiteDB, const char*, int, unsigned, TSQLiteStmt*, const char**) = nullptr;
  int (*pbindInt64)(TSQLiteStmt, int, int64_t) = nullptr;
  int (*pbindParameterCount)(TSQLiteStmt) = nullptr;
  sqlite3_backup* (*pbackupInit)(TSQLiteDB, const char*, TSQLiteDB, const char*) = nullptr;
  int (*pbackupStep)(sqlite3_backup*, int) = nullptr;
  int (*pbackupFinish)(sqlite3_backup*) = nullptr;
  void (*pprogress)(TSQLiteDB, int, int (*)(void*), void*) = nullptr;
  int (*plimit)(TSQLiteDB, int, int) = nullptr;
  int64_t (*pmemoryUsed)() = nullptr;
  // where a result column comes from; a library built without column metadata lacks them
  const char* (*pcolDatabaseName)(TSQLiteStmt, int) = nullptr;
  const char* (*pcolTableName)(TSQLiteStmt, int) = nullptr;
  const char* (*pcolOriginName)(TSQLiteStmt, int) = nullptr;

  std::string loadError;        // why the library could not be loaded, empty when it was

  // Thin wrappers. Each raises ESQLiteException when its entry point is not bound, so that
  // nothing ever calls through an empty field.
  int SQLite3_Open(const std::string& fileName, TSQLiteDB* db);
  int SQLite3_Open16(const std::string& fileName, TSQLiteDB* db);
  int SQLite3_Close(TSQLiteDB db);
  int SQLite3_Exec(TSQLiteDB db, const std::string& sql, TexecCallback callback, void* arg, char** errmsg);
  std::string SQLite3_Version();
  std::string SQLite3_ErrMsg(TSQLiteDB db);
  int SQLite3_ErrCode(TSQLiteDB db);
  void SQlite3_Free(void* p);
  void SQlite3_Free16(void* p);
  int SQLite3_release_memory(int bytes);
  int64_t SQLite3_LastInsertRowID(TSQLiteDB db);
  void SQLite3_Interrupt(TSQLiteDB db);
  int SQLite3_BusyHandler(TSQLiteDB db, TbusyCallback callback, void* arg);
  int SQLite3_BusyTimeout(TSQLiteDB db, int milliseconds);
  int SQLite3_Changes(TSQLiteDB db);
  int SQLite3_TotalChanges(TSQLiteDB db);
  int SQLite3_Prepare(TSQLiteDB db, const char* sql, int bytes, TSQLiteStmt* stmt, const char** tail);
  int SQLite3_Prepare16(TSQLiteDB db, const char* sql, int bytes, TSQLiteStmt* stmt, const char** tail);
  int SQLite3_ColumnCount(TSQLiteStmt stmt);
  const char* Sqlite3_ColumnName(TSQLiteStmt stmt, int col);
  const char* Sqlite3_ColumnName16(TSQLiteStmt stmt, int col);
  const char* Sqlite3_ColumnDeclType(TSQLiteStmt stmt, int col);
  const char* Sqlite3_ColumnDeclType16(TSQLiteStmt stmt, int col);
  int Sqlite3_Step(TSQLiteStmt stmt);
  int SQLite3_DataCount(TSQLiteStmt stmt);
  const void* Sqlite3_ColumnBlob(TSQLiteStmt stmt, int col);
  int Sqlite3_ColumnBytes(TSQLiteStmt stmt, int col);
  int Sqlite3_ColumnBytes16(TSQLiteStmt stmt, int col);
  double Sqlite3_ColumnDouble(TSQLiteStmt stmt, int col);
  int Sqlite3_ColumnInt(TSQLiteStmt stmt, int col);
  const unsigned char* Sqlite3_ColumnText(TSQLiteStmt stmt, int col);
  const unsigned char* Sqlite3_ColumnText16(TSQLiteStmt stmt, int col);
  int Sqlite3_ColumnType(TSQLiteStmt stmt, int col);
  int64_t Sqlite3_ColumnInt64(TSQLiteStmt stmt, int col);
  int SQLite3_Finalize(TSQLiteStmt stmt);
  int SQLite3_Reset(TSQLiteStmt stmt);
  int SQLite3_Clear_Bindings(TSQLiteStmt stmt);
  int SQLite3_BindBlob(TSQLiteStmt stmt, int index, const void* data, int bytes, Tdestructor destructor);
  int SQLite3_BindText16(TSQLiteStmt stmt, int index, const char* text, int bytes, Tdestructor destructor);
  int SQLite3_BindNull(TSQLiteStmt stmt, int index);
  int SQLite3_Bind_double(TSQLiteStmt stmt, int index, double value);
  int SQLite3_Bind_int(TSQLiteStmt stmt, int index, int value);
  int SQLite3_blob_open(TSQLiteDB db, const std::string& database, const std::string& table,
                        const std::string& column, int64_t row, int flags, TSQLiteBlob* blob);
  int SQLite3_blob_reopen(TSQLiteBlob blob, int64_t row);
  int SQLite3_blob_close(TSQLiteBlob blob);
  int SQLite3_blob_bytes(TSQLiteBlob blob);
  int SQLite3_blob_read(TSQLiteBlob blob, void* buffer, int bytes, int offset);
  // the online backup: every page of the source's "main" into the destination's "main"
  sqlite3_backup* SQLite3_backup_init(TSQLiteDB destination, TSQLiteDB source);
  int SQLite3_backup_step(sqlite3_backup* backup, int pages);
  int SQLite3_backup_finish(sqlite3_backup* backup);
  // a callback run every `steps` steps of the connection's statements; one that answers
  // non-zero interrupts the statement. A null callback removes it.
  void SQLite3_ProgressHandler(TSQLiteDB db, int steps, int (*callback)(void*), void* arg);
  // a run-time limit of the connection set (a negative value only reads it); the old value
  int SQLite3_Limit(TSQLiteDB db, int id, int value);
  // the bytes the library holds for all connections; 0 when the library does not tell
  int64_t SQLite3_MemoryUsed();
  // the database, table and column a result column is read from: null for an expression, and
  // null when the library cannot tell
  const char* Sqlite3_ColumnDatabaseName(TSQLiteStmt stmt, int col);
  const char* Sqlite3_ColumnTableName(TSQLiteStmt stmt, int col);
  const char* Sqlite3_ColumnOriginName(TSQLiteStmt stmt, int col);

  // the library's marker that makes it copy bound bytes at once
  static Tdestructor transient() { return reinterpret_cast<Tdestructor>(-1); }

  // texts and words
  std::string errorMessage(int code) const;
  std::string TypeName(int code) const;
  int TypeCode(const std::string& word) const;
  int genericType(int code) const;
  // an SQL text literal: single quotes doubled, the whole between single quotes
  std::string q(const std::string& text) const;
  // the doubling alone, and its reverse
  std::string k(const std::string& text) const;
  std::string dequote(const std::string& text) const;
  void recordSQL(const std::string& sql);

  bool isSQLite(const std::string& fileName) const;

  // open connections
  void add(TliteDB* db);
  void remove(TliteDB* db);
  TliteDB* find(const std::string& fileName) const;
  bool inUse(const std::string& fileName) const;
  // copies a database file over another, closing and reopening connections on the target
  bool copyfile(const std::string& source, const std::string& target);

  // XY blobs: record size, part count, then per part its point count and points
  void XYtoMem(const TpolyXyValues& parts, TMemoryStream& mem) const;
  bool MemToXY(const TMemoryStream* mem, TpolyXyValues& parts) const;
  bool MemToXY(TSQLiteBlob blob, TpolyXyValues& parts);

private:
  std::unique_ptr<TdynLib> lib_;
};

// The binding: none until the first connection is made. dllDir: the folder to search first,
// empty for the program folder.
extern std::unique_ptr<TsqlBase> q;
extern std::string dllDir;

// true when the file starts with the six characters "SQLite"
bool isSqlite(const std::string& fileName);

// An identifier for SQL: between backticks, each backtick inside doubled.
std::string quoteName(const std::string& name);

// XY blob codec over plain bytes: true when it held at least one part; a blob of no parts
// empties the list. One of 8 bytes or fewer, whose record size is not 16 or whose counts run
// past its end is refused (false, the list left as it was).
bool decodeXYblob(const uint8_t* bytes, int64_t size, TpolyXyValues& parts);

constexpr int sql_none = 0, sql_intransaction = 1, sql_reading = 2, sql_writing = 4;

// One connection to one database file.
class TliteDB : public TObject {
public:
  TliteDB();
  ~TliteDB() override;
  const char* className() const override { return "TliteDB"; }
  const char* unitName() const override { return "r_sqlite"; }
  TliteDB(const TliteDB&) = delete;
  TliteDB& operator=(const TliteDB&) = delete;
  static std::unique_ptr<TliteDB> createForWriting();

  // life of a connection
  void setfile(const std::string& fileName);
  void reload() { setfile(fname); }
  void close();
  void vacuum();
  bool saveAs(const std::string& fileName);
  // a consistent copy of the open database written to fileName (made or overwritten) through
  // the library's online backup; false, with lastError, when it could not be written whole
  bool backupTo(const std::string& fileName);
  // A copy of the database in file `from` made at `to` (what stood there, and its journal or
  // log, replaced), taken whole through a connection that only reads. Where the library cannot
  // open it so (a write-ahead log beside it in a folder that cannot be written), the file and
  // its log are copied as they stand and the copy is opened once, which plays the log into it.
  // A missing file gives no copy and true; false, with error, when it cannot be read.
  static bool copyWhole(const std::string& from, const std::string& to, std::string& error);
  double lastModified() const;

  // statements; the caller owns every handle that start gives and returns it with finish
  TSQLiteStmt start(const std::string& sql);
  // the same with the values bound to the statement's "?" parameters in order; nullptr when
  // a value does not bind (reported)
  TSQLiteStmt start(const std::string& sql, const std::vector<TsqlValue>& values);
  TSQLiteStmt startInReverse(const std::string& sql);
  bool getnext(TSQLiteStmt stmt);
  void finish(TSQLiteStmt& stmt);
  bool reset(TSQLiteStmt stmt);
  bool validSQL(const std::string& sql);
  void RawExecSQL(const std::string& sql);
  std::string getstr(const std::string& sql);
  bool ExecSQL(const std::string& sql);
  bool ExecSQL(const std::string& sql, const TMemoryStream* blob);
  bool ExecSQL(const std::string& sql, const std::vector<const TMemoryStream*>& blobs, bool asUpdate = true);
  // a statement with text values bound to its "?" parameters in order
  bool ExecSQLwith(const std::string& sql, const std::vector<std::string>& values, bool asUpdate = true);
  // a statement with the blobs bound to its first parameters and the values to the ones after
  bool ExecSQLwith(const std::string& sql, const std::vector<const TMemoryStream*>& blobs,
                   const std::vector<TsqlValue>& values, bool asUpdate = true);

  // transactions: flat, one per connection
  bool beginUpdate();
  // a statement of the open transaction failed: it will be rolled back as a whole
  bool transFailedNow() const { return inTrans && transFailed; }
  // true when the transaction's writes reached the file (false: rolled back, nothing kept)
  bool endUpdate();
  // A read bracket for loops that read many rows: one read transaction in place of one per
  // statement. Nothing is opened inside a transaction; a write inside the bracket ends it
  // first. Answers whether this call opened the bracket (and endRead must close it).
  bool beginRead();
  void endRead();
  bool inRead() const { return inRead_; }

  // ---- prepared statements kept for reuse, keyed by their SQL text with "?" placeholders.
  // The statement of the text, reset and with the values bound in order; nullptr when it
  // does not prepare or a value does not bind (reported). The connection owns it: step it
  // with getnext, read it, and hand it back with release (never finish). A table dropped or
  // altered since it was prepared makes the library prepare it again before it runs.
  TSQLiteStmt cached(const std::string& sql, const std::vector<TsqlValue>& values);
  void release(TSQLiteStmt stmt);
  // runs a cached statement that gives no rows; a failure marks the open transaction failed
  bool execCached(const std::string& sql, const std::vector<TsqlValue>& values);
  // finalises every kept statement; done before the connection closes and on schema changes
  void clearStatementCache();
  int cachedCount() const { return static_cast<int>(cache_.size()); }
  // A statement failed: the open transaction, if any, is rolled back when it ends. Every path
  // that runs statements on this connection reports failures here, so that one rule holds.
  void statementFailed();

  // the current row; columns count from 0
  int ColumnCount(TSQLiteStmt stmt);
  std::string ColumnName(TSQLiteStmt stmt, int col);
  std::string getstr(TSQLiteStmt stmt, int col);
  int getint(TSQLiteStmt stmt, int col);
  int64_t getint64(TSQLiteStmt stmt, int col);
  double getdouble(TSQLiteStmt stmt, int col);
  // the value as text by the storage class of a column type code
  std::string getAsStr(TSQLiteStmt stmt, int code, int col);
  bool getvalid(TSQLiteStmt stmt, int col);
  bool getBlob(TSQLiteStmt stmt, int col, TMemoryStream& mem);
  bool getBlob(TSQLiteStmt stmt, int col, int& size, const void*& data);
  bool getXY(TSQLiteStmt stmt, int col, TpolyXyValues& parts);

  void gettables();
  void RaiseError(const std::string& report, const std::string& sql);
  // the files whose full disk was said and not written since
  static std::set<std::string>& fullFilesSaid();

  // schema and column types
  int ColumnType(TSQLiteStmt stmt, int col);
  int ColumnType(const std::string& table, const std::string& colName);
  static bool validBlobName(const std::string& name);
  bool isBlob(TSQLiteStmt stmt, int col);
  bool isBlob(const std::string& table, const std::string& colName);
  bool isPrimary(TSQLiteStmt stmt, int col);
  bool isPrimary(const std::string& table, const std::string& colName);
  std::string getPrimaryCol(const std::string& table);
  TStringList& columnNames(const std::string& table);
  // the schema emptied and given one column per column of the table, with its type code
  void getColumns(const std::string& table, Tcolumns& columns);
  bool tableExists(const std::string& name);
  bool tableExists(const std::string& masterTable, const std::string& name);
  bool columnExists(const std::string& table, const std::string& name);
  // the name is taken as it stands; a table of an attached database is named by its
  // attachment (schema) apart
  bool deleteTable(const std::string& tablename);
  bool deleteTable(const std::string& schema, const std::string& tablename);
  void startTable(const std::string& tablename);
  void addField(const std::string& fieldname, int ftType, const std::string& deflt = "");
  void addPrimaryKeyField(const std::string& fieldname, int ftType);
  // with no table name into the pending definition, else added to that table
  bool addPrimaryKeyField(const std::string& tablename, const std::string& fieldname, int ftType,
                          const std::string& deflt) {
    return insertField(tablename, fieldname, ftType, -1, deflt, 1);
  }
  // appends a column to the pending definition; option 0 none, 1 primary key, 2 unique,
  // 3 not null, 4 not null primary key
  void insertField(const std::string& fieldname, int ftType, const std::string& deflt, int option = 0);
  // the column definition text of the table builder
  std::string columnDef(const std::string& fieldname, int ftType, const std::string& deflt, int option) const;
  std::string NewTableStr(const std::string& tablename);
  int finishTable();
  void createtable(const std::string& creationstr);
  bool createTable(const std::string& tablename, const TStringList& fields);
  bool Addcolumns();
  void createSettingsTable();

  // ---- rebuilds: the columns of an existing table changed by copying its rows through the
  // work table "t1_backup". Each runs whole or not at all: a statement that fails undoes
  // the rebuild (a savepoint inside the caller's transaction) and the table stays as it was.
  // the stored CREATE statement ("schema.table" reads an attached database's); "" when none
  std::string TableCreationStr(const std::string& tablename);
  // the same table holding only the wanted columns in the wanted order; "" when a wanted
  // column's definition is not found
  std::string TableCreationStr(const std::string& tablename, const TStringList& columnswanted);
  // a column added at index (from 0; negative appends), each row taking its default; with no
  // table name the column goes into the pending definition (index plays no part then)
  bool insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                   const std::string& deflt, int option = 0);
  bool addField(const std::string& tablename, const std::string& fieldname, int ftType, const std::string& deflt) {
    return insertField(tablename, fieldname, ftType, -1, deflt, 0);
  }
  // a column whose values differ row by row: with no table name into the pending definition,
  // else added to that table; false when the rows already there would hold a value twice
  bool addUniqueField(const std::string& tablename, const std::string& fieldname, int ftType,
                      const std::string& deflt) {
    if (tablename.empty()) {
      insertField(fieldname, ftType, deflt, 2);
      return true;
    }
    return insertField(tablename, fieldname, ftType, -1, deflt, 2);
  }
  bool ReorderColumns(const std::string& table, const TStringList& columnswanted);
  bool swapColumns(const std::string& table, const std::string& colnameA, const std::string& colnameB);
  bool renameColumn(const std::string& table, const std::string& oldname, const std::string& newname);
  bool DeleteColumn(const std::string& table, const std::string& name);
  // names separated by "|"; names the table lacks are skipped
  bool DeleteColumns(const std::string& table, const std::string& barList);
  bool renameTable(const std::string& oldname, const std::string& newname);
  // the table, or the rows matching wherestr and listed in rowIdList (each limit applies
  // when given), as comma-separated text; blob columns are left out. False when the rows
  // cannot be read (the file is then written empty) or the file cannot be written (an
  // existing file then stays). Row ids are whole 64-bit numbers: ids cut to 32 bits would
  // miss rows past 2^31, or name other rows.
  bool SaveAsCSV(const std::string& filename, const std::string& table, const std::string& wherestr,
                 const std::vector<int64_t>& rowIdList);

  // ---- copies between this database and another file, attached as "newdb" meanwhile.
  // Conditions are WHERE texts without the keyword, written by the program. A local table
  // is replaced only once its new rows are in: the copy goes to a work table first.
  bool copyTableStructure(const std::string& source, const std::string& target, const TStringList& columnswanted);
  bool copyTableStructure(const std::string& source, const std::string& target);
  bool copyTable(const std::string& source, const std::string& target, const std::string& wherestr = "");
  // the common form of the copies: target made with source's definitions (the wanted columns
  // only, when given) and the rows matching wherestr copied in; the name is in tables after
  // it (the list is read again by every copy, so addToList cannot keep it out)
  bool docopyTable(const std::string& source, const std::string& target, bool addToList,
                   const TStringList& columnswanted, const std::string& wherestr);
  bool copyTable(const std::string& source, const std::string& target, const std::string& wherestr,
                 const TStringList& columnswanted);
  bool ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                   const std::string& wherestr = "");
  bool ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                   const std::string& wherestr, const TStringList& columnswanted);
  // false when any named table could not be imported (that local table is kept)
  bool ImportTables(const std::string& database, const TStringList& tables);
  // every table of this database replaced by the tables of the file
  bool Replace(const std::string& filename);
  // rows of the other table whose key value is new here appended, or with overwrite those
  // of a key present in both replaced; true when a row was inserted
  bool AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                     const std::string& indexcol, const std::string& wherestr, bool overwriteExistingOfSameName);
  bool AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                     const std::string& wherestr);
  bool AppendRecords(const std::string& localTable, const std::string& table, const std::string& wherestr);
  bool ExportTable(const std::string& localTable, const std::string& database, const std::string& table,
                   const std::string& wherestr = "");
  bool ExportTable(const std::string& localTable, const TStringList& columnswanted, const std::string& database,
                   const std::string& table, const std::string& wherestr);
  // The other file's table merged in row by row: columns it has and this table lacks are
  // added; a row whose index columns (names separated by commas) match local rows updates
  // them, any other row is inserted. False when either table is missing.
  bool mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                   const std::string& indexcols, const std::string& wherestr = "");

  // single values
  int getMaxI(const std::string& table, const std::string& column, const Twhere& where = {});
  int getMinI(const std::string& table, const std::string& column, const Twhere& where);
  double getMaxD(const std::string& table, const std::string& column, const Twhere& where = {});
  double getMinD(const std::string& table, const std::string& column, const Twhere& where);
  int getI(const std::string& table, const std::string& column, const Twhere& where);
  // the same with the condition's "?" parameters bound to values, through a kept statement
  int getI(const std::string& table, const std::string& column, const std::string& wherestr,
           const std::vector<TsqlValue>& values);
  std::string getS(const std::string& table, const std::string& column, const std::string& wherestr,
                   const std::vector<TsqlValue>& values);
  double getD(const std::string& table, const std::string& column, const Twhere& where);
  std::string getS(const std::string& table, const std::string& column, const Twhere& where);
  std::string getColumnValue(const std::string& table, const std::string& colName, const Twhere& where);
  int getRowID(const std::string& table, const Twhere& where);
  bool isColumnNull(const std::string& table, const std::string& colname, const Twhere& where);
  // an SQL aggregate of a column, e.g. "total"
  double getFunction(const std::string& func, const std::string& table, const std::string& colname,
                     const Twhere& where);
  double getTotal(const std::string& table, const std::string& colname, const Twhere& where);
  bool exists(const std::string& table, const Twhere& where);
  int GetRowCount(const std::string& table, const Twhere& where = {});

  // lists
  void getRowIDs(const std::string& table, const Twhere& where, TiList& list);
  void getColumnValues(const std::string& table, const std::string& colName, const Twhere& where,
                       TStringList& list);
  void UniqueValuesList(const std::string& table, const std::string& colname, const Twhere& where,
                        TStringList& list);
  std::string uniqueName(const std::string& table, const std::string& colname, const std::string& basename);
  std::string uniqueName(const std::string& table, const std::string& colname, const Twhere& where,
                         const std::string& basename);

  // writing values
  bool setColumnValue(const std::string& table, const std::string& colName, const Twhere& where,
                      const std::string& value, bool doUpdate = true);
  bool setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                      const std::string& wherecol, const std::string& wherevalue);
  bool setColumnValues(const std::string& table, const std::string& keyValues, const Twhere& where);
  bool setColumns(const std::string& table, const std::string& keysValues, const Twhere& where,
                  bool doUpdate = true);
  bool setColumnNull(const std::string& table, const std::string& colname, const Twhere& where);
  bool addNewValue(const std::string& table, const std::string& colName, const std::string& value);
  bool addnewRow(const std::string& table, const std::string& values = "");
  bool addnewRow(const std::string& table, const std::string& values, const TMemoryStream* blob);
  bool addnewRow(const std::string& table, const std::string& values, const std::vector<const TMemoryStream*>& blobs);
  // the same with further values bound to the parameters after the streams' ("?2, ?3, ?1")
  bool addnewRow(const std::string& table, const std::string& values, const std::vector<const TMemoryStream*>& blobs,
                 const std::vector<TsqlValue>& bound);
  // one row of values for every column in order, bound through a kept statement
  bool addnewRow(const std::string& table, const std::vector<TsqlValue>& values);
  bool addnewRows(const std::string& table, const TStringList& columns, const TStringList& values);
  bool Delete(const std::string& table, const Twhere& where);
  bool setTable(const std::string& table, const TStringList& values);

  // blobs
  bool getColumnBlob(const std::string& table, const std::string& colName, const Twhere& where,
                     TMemoryStream& mem);
  bool setColumnBlob(const std::string& table, const std::string& colName, const Twhere& where,
                     const TMemoryStream* mem);
  bool getColumnXY(const std::string& table, const std::string& colName, const Twhere& where,
                   TpolyXyValues& parts);
  // a notes bundle kept whole in one blob cell: read (false for a blob too short to be a
  // bundle, the store then unchanged) and written back
  bool getColumnNotes(const std::string& table, const std::string& colName, const Twhere& where,
                      Tnotes& notes);
  bool setColumnNotes(const std::string& table, const std::string& colName, const Twhere& where,
                      Tnotes& notes);

  // rows
  // row ids are whole 64-bit numbers: cut to 32 bits, ids past 2^31 would name other rows
  void swapRowids(const std::string& table, int64_t a, int64_t b);
  bool swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb);
  bool copyRow(const std::string& table, int64_t sourceId, int64_t targetId);

  // key = value rows
  void writeString(const std::string& table, const std::string& group, const std::string& key,
                   const std::string& value);
  std::string readString(const std::string& table, const std::string& group, const std::string& key,
                         const std::string& deflt);
  // the same in the group "general"
  void writeString(const std::string& table, const std::string& key, const std::string& value) {
    writeString(table, "general", key, value);
  }
  std::string readString(const std::string& table, const std::string& key, const std::string& deflt) {
    return readString(table, "general", key, deflt);
  }
  void writeSetting(const std::string& key, const std::string& value);
  std::string readSetting(const std::string& key, const std::string& deflt);

  // properties
  TSQLiteDB db() const { return fDB; }
  const std::string& database() const { return fname; }
  void setDatabase(const std::string& fileName) { setfile(fileName); }
  bool FailedToOpen() const { return ffailedToOpen; }
  bool valid() const { return fvalid; }
  int state() const { return fstate; }
  // a table cursor has started reading through this connection
  void markReading() { fstate = sql_reading; }
  bool is8bit() const { return f8; }
  TStringList& tables() { return *ftables; }

  bool debug = false;
  bool suppressErrorMessages = false;
  bool forWriting = false;
  // A cache the program can make again (tiles, base maps): writes are not forced to the disk.
  // Every other file holds the user's work and is written through ("synchronous=FULL"), so
  // that an OS crash or power cut cannot leave it damaged. Set before setfile.
  bool isCache = false;
  // A file only read, by one thread at a time (a layer loaded whole): opened read-only
  // without the library's own locking of the connection, its pages read ahead in large
  // blocks (storage/r_sqlite_readahead.h). Set before setfile.
  bool readOnly = false;
  TNotifyEvent onError;         // sender: the connection
  std::string lastquery;
  double lastUpdate = 0;
  std::string errorStr;
  // the full message of the last failure reported, whether or not it was shown
  std::string lastError;
  // the last failure was a full disk (or file system): nothing more could be written
  bool diskFull = false;
  // What a full disk is called to the user, after the file's name. It is said once for a file
  // until a write to it succeeds again, never as the library's text, and never once per
  // statement that failed for it.
  static constexpr const char* diskFullMessage =
      " could not be written: the disk is full. The change was not kept. Free some space on the disk and try again.";
  std::string encoding;
  bool inTrans = false;
  int lastGetNext = 0;
  // how long a statement waits for a lock held by another connection, in milliseconds
  int lockWait = 2000;

private:
  bool prepare();
  // the file opened through the read-ahead layer with its schema read; none when it cannot be
  TSQLiteDB openReadOnly(const std::string& path);
  bool bindTexts(TSQLiteStmt stmt, const std::vector<std::string>& values);
  // binds the blobs, then the texts, then the values, to the parameters in that order
  bool runWithBindings(const std::string& sql, const std::vector<const TMemoryStream*>& blobs,
                       const std::vector<std::string>* texts, bool asUpdate,
                       const std::vector<TsqlValue>* values = nullptr);
  bool readRowAssignments(const std::string& table, int64_t rowId, const std::string& primary,
                          std::string& assignments, std::vector<std::unique_ptr<TMemoryStream>>& streams,
                          std::vector<TsqlValue>& values);
  // the one column the table's description marks as its primary key; "" for none or several
  std::string primaryKeyOf(const std::string& schema, const std::string& table);
  // a test of one result column, asked of a table's column through a statement of no rows
  bool testColumn(const std::string& table, const std::string& colName, bool (TliteDB::*test)(TSQLiteStmt, int));
  TSQLiteStmt startOneColumn(const std::string& table, const std::string& col, const Twhere& where,
                             bool whereOptional);

  std::string fname;
  std::string fNewTable;
  bool ffailedToOpen = false;
  bool notADatabase = false;   // the last file opened was refused as not a database
  bool inRead_ = false;
  static constexpr size_t maxCached = 128;
  struct Tkept {
    TSQLiteStmt stmt = nullptr;
    int parameters = -1;   // how many "?" it has; -1 unknown
  };
  std::unordered_map<std::string, Tkept> cache_;
  bool bindValues(TSQLiteStmt stmt, const std::vector<TsqlValue>& values, const std::string& sql, int first = 1);
  bool f8 = false;
  TSQLiteDB fDB = nullptr;
  TSQLiteStmt lastReadStmt = nullptr;
  std::unique_ptr<TStringList> fcolumns;
  bool fvalid = false;
  int fstate = sql_none;
  // a statement failed inside the open transaction: ending it rolls back
  bool transFailed = false;
  std::unique_ptr<TStringList> ftables;
  std::unique_ptr<TStringList> newfields;
  std::unique_ptr<TStringList> newfieldnames;
};
