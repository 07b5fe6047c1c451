// The connection's schema work and its row and value operations.
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"

#include <cstdint>

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string whereClause(const Twhere& where, bool optional) {
  if (optional && where.text.empty()) return "";
  return " WHERE " + where.text;
}

std::string declType(TSQLiteStmt stmt, int col) {
  const char* t = stmt ? q->Sqlite3_ColumnDeclType16(stmt, col) : nullptr;
  return t ? t : "";
}

void* codeObject(int code) { return reinterpret_cast<void*>(static_cast<intptr_t>(code)); }
int objectCode(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// column types

int TliteDB::ColumnType(TSQLiteStmt stmt, int col) {
  std::string t = upper(declType(stmt, col));
  if (contains(t, "INT") && t != "POINT") return t == "PERCENTINT" ? ftPercent : ftInteger;
  if (t == "NUMERIC" || contains(t, "FLOA") || contains(t, "REAL") || contains(t, "DOUB")) {
    if (t == "LINEARDOUBLE") return ftLinear;
    if (t == "AREADOUBLE") return ftArea;
    if (t == "PAPERDOUBLE") return ftPaperLinear;
    return ftFloat;
  }
  if (validBlobName(t)) {
    if (t == "XYBLOB") return ftXYvalues;
    if (t == "POLYXYBLOB") return ftPolyXYvalues;
    if (t == "IMAGEBLOB") return ftGraphic;
    if (t == "FILEBLOB") return ftFile;
    if (t == "NOTEBLOB") return ftNotes;
    return ftBlob;
  }
  static const struct {
    const char* word;
    int code;
  } exact[] = {{"BOOLTEXT", ftBoolean}, {"DATETEXT", ftDate},     {"DATETIMETEXT", ftDateTime},
               {"DATETIME", ftDateTime}, {"TIMETEXT", ftTime},    {"GMTTEXT", ftGMT},
               {"WIDETEXT", ftString},   {"MEMOTEXT", ftMemo},    {"COLOURTEXT", ftColour},
               {"FILETEXT", ftFilename}};
  for (const auto& e : exact)
    if (t == e.word) return e.code;
  if (contains(t, "CLOB") || contains(t, "CHAR") || contains(t, "TEXT")) return ftString;
  return ftFloat;
}

TSQLiteStmt TliteDB::startOneColumn(const std::string& table, const std::string& col, const Twhere& where,
                                    bool whereOptional) {
  return start("SELECT " + quoteName(col) + " FROM " + quoteName(table) + whereClause(where, whereOptional),
               where.values);
}

int TliteDB::ColumnType(const std::string& table, const std::string& colName) {
  TSQLiteStmt stmt = startOneColumn(table, colName, "ROWID = -1", false);
  if (!stmt) return 0;
  int code = ColumnType(stmt, 0);
  finish(stmt);
  return code;
}

bool TliteDB::validBlobName(const std::string& name) {
  std::string t = upper(name);
  return contains(t, "BLOB") || t == "MULTIPOLYGON" || t == "MULTILINE" || t == "POLYGON" || t == "LINESTRING" ||
         t == "POINT";
}

bool TliteDB::isBlob(TSQLiteStmt stmt, int col) { return validBlobName(declType(stmt, col)); }

bool TliteDB::testColumn(const std::string& table, const std::string& colName,
                         bool (TliteDB::*test)(TSQLiteStmt, int)) {
  TSQLiteStmt stmt = startOneColumn(table, colName, "ROWID = -1", false);
  if (!stmt) return false;
  bool r = (this->*test)(stmt, 0);
  finish(stmt);
  return r;
}

bool TliteDB::isBlob(const std::string& table, const std::string& colName) {
  return testColumn(table, colName, &TliteDB::isBlob);
}

// The declared type never carries the constraint words, so a result column is told to be the
// key from the description of the table it is read from: the one column that table marks as
// its primary key. A composite key has no one such column and an expression no table at all.
bool TliteDB::isPrimary(TSQLiteStmt stmt, int col) {
  if (!stmt) return false;
  const char* table = q->Sqlite3_ColumnTableName(stmt, col);
  const char* origin = q->Sqlite3_ColumnOriginName(stmt, col);
  if (!table || !origin) return false;
  const char* schema = q->Sqlite3_ColumnDatabaseName(stmt, col);
  std::string key = primaryKeyOf(schema ? schema : "main", table);
  return !key.empty() && sameText(key, origin);
}

bool TliteDB::isPrimary(const std::string& table, const std::string& colName) {
  return testColumn(table, colName, &TliteDB::isPrimary);
}

std::string TliteDB::getPrimaryCol(const std::string& table) {
  // a library built without column metadata cannot say where a result column comes from:
  // the table's description is then read by the table's name
  if (!q->pcolTableName || !q->pcolOriginName) return primaryKeyOf("main", table);
  TSQLiteStmt stmt = start("SELECT * FROM " + quoteName(table) + " WHERE ROWID = -1");
  if (!stmt) return "";
  std::string name;
  int n = ColumnCount(stmt);
  for (int i = 0; i < n && name.empty(); ++i)
    if (isPrimary(stmt, i)) name = ColumnName(stmt, i);
  finish(stmt);
  return name;
}

std::string TliteDB::primaryKeyOf(const std::string& schema, const std::string& table) {
  TSQLiteStmt stmt = start("PRAGMA " + quoteName(schema) + ".table_info(" + quoteName(table) + ")");
  if (!stmt) return "";
  std::string name;
  int keys = 0;
  while (getnext(stmt)) {
    if (getint(stmt, 5) > 0) {
      ++keys;
      name = getstr(stmt, 1);
    }
  }
  finish(stmt);
  return keys == 1 ? name : "";
}

// ---------------------------------------------------------------------------------------------
// columns and tables

TStringList& TliteDB::columnNames(const std::string& table) {
  fcolumns->clear();
  TSQLiteStmt stmt = start("SELECT * FROM " + quoteName(table) + " WHERE ROWID = -1");
  if (!stmt) return *fcolumns;
  int n = ColumnCount(stmt);
  for (int i = 0; i < n; ++i) fcolumns->add(ColumnName(stmt, i), codeObject(ColumnType(stmt, i)));
  finish(stmt);
  return *fcolumns;
}

void TliteDB::getColumns(const std::string& table, Tcolumns& columns) {
  columns.clear();
  // copied first: the schema's events may read another table through this connection, which
  // would refill the list being walked
  std::vector<std::pair<std::string, int>> cols;
  TStringList& names = columnNames(table);
  for (int i = 0; i < names.count(); ++i) cols.emplace_back(names[i], objectCode(names.objects(i)));
  for (const auto& [n, code] : cols) columns.Add(code, n);
}

bool TliteDB::tableExists(const std::string& name) { return tableExists("sqlite_master", name); }

bool TliteDB::tableExists(const std::string& masterTable, const std::string& name) {
  // the name is bound, so a quote inside it is part of the name; only quotes around it go
  std::string n = name;
  if (n.size() >= 2 && n.front() == '\'' && n.back() == '\'') n = n.substr(1, n.size() - 2);
  // the master of an attached database is its attachment name, a dot and sqlite_master
  std::string master;
  size_t dot = masterTable.find('.');
  if (dot == std::string::npos)
    master = quoteName(masterTable);
  else
    master = quoteName(masterTable.substr(0, dot)) + "." + quoteName(masterTable.substr(dot + 1));
  try {
    // exact, with letter case folded as SQLite folds it for identifiers (ASCII only)
    TSQLiteStmt stmt =
        start("SELECT TBL_NAME FROM " + master + " WHERE type = 'table' AND TBL_NAME = ? COLLATE NOCASE");
    if (!stmt) return false;
    bool found = false;
    if (bindTexts(stmt, {n}) && getnext(stmt)) {
      found = true;
      std::string real = getstr(stmt, 0);
      if (ftables->indexOf(real) < 0) ftables->add(real);
    }
    finish(stmt);
    return found;
  } catch (const std::exception&) {
    yo("tableExists fails: " + name);
    return false;
  }
}

bool TliteDB::columnExists(const std::string& table, const std::string& name) {
  // without an open file no column exists, and the library is never handed the missing handle
  if (!fDB) return false;
  std::string sql = "SELECT " + quoteName(name) + " FROM " + quoteName(table) + " WHERE ROWID = -1";
  TSQLiteStmt stmt = nullptr;
  try {
    if (q->SQLite3_Prepare16(fDB, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
      if (stmt) q->SQLite3_Finalize(stmt);
      return false;
    }
    bool r = !declType(stmt, 0).empty();
    q->SQLite3_Finalize(stmt);
    return r;
  } catch (const std::exception&) {
    return false;
  }
}

// The name is the table's own name, backticks included: every statement quotes names itself,
// so a name between backticks is another table and dropping it never drops the unquoted one.
bool TliteDB::deleteTable(const std::string& tablename) {
  if (!tableExists(tablename)) return true;
  // inside the caller's transaction the drop joins it: refusing it there would answer true
  // for a table that is still in the file
  bool own = !inTrans && beginUpdate();
  bool ok = ExecSQL("DROP TABLE IF EXISTS " + quoteName(tablename) + ";");
  if (own) endUpdate();
  // the table leaves the list only once it is gone from the file: a refused drop keeps it listed
  if (ok) {
    int i = ftables->indexOf(tablename);
    if (i >= 0) ftables->deleteAt(i);
  }
  return ok;
}

bool TliteDB::deleteTable(const std::string& schema, const std::string& tablename) {
  if (schema.empty()) return deleteTable(tablename);
  if (!tableExists(schema + ".sqlite_master", tablename)) return true;
  bool own = !inTrans && beginUpdate();
  bool ok = ExecSQL("DROP TABLE IF EXISTS " + quoteName(schema) + "." + quoteName(tablename) + ";");
  if (own) endUpdate();
  return ok;
}

// ---------------------------------------------------------------------------------------------
// defining a new table

void TliteDB::startTable(const std::string& tablename) {
  fNewTable = tablename;
  newfields->clear();
  newfieldnames->clear();
}

void TliteDB::addField(const std::string& fieldname, int ftType, const std::string& deflt) {
  insertField(fieldname, ftType, deflt, 0);
}

void TliteDB::addPrimaryKeyField(const std::string& fieldname, int ftType) { insertField(fieldname, ftType, "", 1); }

void TliteDB::insertField(const std::string& fieldname, int ftType, const std::string& deflt, int option) {
  newfields->add(columnDef(fieldname, ftType, deflt, option), codeObject(ftType));
}

std::string TliteDB::columnDef(const std::string& fieldname, int ftType, const std::string& deflt, int option) const {
  static const char* const options[] = {"", " PRIMARY KEY", " UNIQUE", " NOT NULL", " NOT NULL PRIMARY KEY"};
  std::string word = q->TypeName(ftType) + (option >= 0 && option <= 4 ? options[option] : "");
  std::string d = deflt;
  // a text default goes between single quotes with any quote inside it doubled
  auto quoted = [&](const std::string& s) { return q->q(s); };
  // a plain text column takes "null" as the empty text too; other text-stored columns only "empty"
  auto textDefault = [&](bool nullIsEmpty) {
    if (d == "empty" || (nullIsEmpty && d == "null"))
      d = "''";
    else if (!d.empty() && d[0] != '\'')
      d = quoted(d);
  };
  switch (ftType) {
    case ftString: textDefault(true); break;
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftcardinal: case ftByte:
    case ftLinear: case ftPaperLinear: case ftPercent:
      if (d.empty()) d = "0";
      break;
    case ftBoolean:
      if (d.empty())
        d = "'no'";
      else if (d[0] != '\'')
        d = quoted(d);
      break;
    case ftDateTime:
      d = d.empty() ? "(strftime('%Y-%m-%dT%H:%M:%fZ','now'))" : quoted(d);
      break;
    case ftAutoInc: case ftPrimaryKey: break;
    case ftMemo:
      if (!d.empty()) d = quoted(d);
      break;
    case ftColour: d = d.empty() ? "'black:40'" : quoted(d); break;
    default:
      if (q->genericType(ftType) == 1) textDefault(false);
      break;
  }
  if (d == "null") d.clear();
  return q->q(fieldname) + " " + word + (d.empty() ? "" : " DEFAULT " + d);
}

std::string TliteDB::NewTableStr(const std::string& tablename) {
  if (newfields->empty()) return "";
  std::string s = "CREATE TABLE " + quoteName(tablename) + " (";
  for (int i = 0; i < newfields->count(); ++i) s += (i ? ", " : "") + (*newfields)[i];
  s += ");";
  newfields->clear();
  newfieldnames->clear();
  return s;
}

int TliteDB::finishTable() {
  std::string sql = NewTableStr(fNewTable);
  if (sql.empty()) return -1;
  // inside the caller's transaction when one is open, so that a drop and the new table go
  // together or not at all
  bool own = !inTrans && beginUpdate();
  bool listed = ftables->indexOf(fNewTable) >= 0;
  if (listed) deleteTable(fNewTable);
  bool ok = ExecSQL(sql);
  if (own) endUpdate();
  if (!ok) {
    // the failed create undid the drop with it: the old table is back in the file and listed
    if (own && listed && ftables->indexOf(fNewTable) < 0) ftables->add(fNewTable);
    return -1;
  }
  // a name listed already (a table dropped behind the list's back) is not listed twice: the
  // table model would show the table twice
  int i = ftables->indexOf(fNewTable);
  return i >= 0 ? i : ftables->add(fNewTable);
}

void TliteDB::createtable(const std::string& creationstr) {
  // inside the caller's transaction (said by beginUpdate) the table joins it: ending it here
  // would commit the caller's half-done work and leave its later failure nothing to undo
  bool own = beginUpdate();
  ExecSQL(creationstr);
  if (own) endUpdate();
  gettables();
}

bool TliteDB::createTable(const std::string& tablename, const TStringList& fields) {
  if (fields.empty()) return false;
  // refused inside the caller's transaction before anything changes: the drop below would
  // join that transaction and the create then be refused, leaving the table gone
  if (inTrans) {
    beginUpdate();   // says "Transaction already open"
    return false;
  }
  if (ftables->indexOf(tablename) >= 0) deleteTable(tablename);
  std::string s = "CREATE TABLE IF NOT EXISTS " + quoteName(tablename) + " (";
  for (int i = 0; i < fields.count(); ++i) {
    int code = objectCode(fields.objects(i));
    const char* word = code == ftInteger ? "INTEGER" : code == ftFloat ? "REAL" : code == ftBlob ? "BLOB" : "TEXT";
    s += (i ? ", " : "") + quoteName(fields[i]) + " " + word;
  }
  s += ");";
  if (!beginUpdate()) return false;
  bool ok = ExecSQL(s);
  endUpdate();
  // only a table the file now holds is listed
  if (ok && ftables->indexOf(tablename) < 0) ftables->add(tablename);
  return ok;
}

// SQLite adds one column per ALTER TABLE, so each pending definition gets its own statement,
// all in one transaction: the caller's when one is open, which is joined without a word.
bool TliteDB::Addcolumns() {
  if (newfields->empty()) return false;
  std::vector<std::string> defs;
  for (int i = 0; i < newfields->count(); ++i) defs.push_back((*newfields)[i]);
  newfields->clear();
  newfieldnames->clear();
  bool own = !inTrans && beginUpdate();
  bool ok = true;
  for (const auto& d : defs)
    if (ok) ok = ExecSQL("ALTER TABLE " + quoteName(fNewTable) + " ADD COLUMN " + d + ";");
  if (own) endUpdate();
  return ok;
}

void TliteDB::createSettingsTable() {
  if (tableExists("settings")) return;
  startTable("settings");
  addField("group", ftString);
  addField("key", ftString);
  addField("value", ftString);
  addField("blob", ftBlob);
  finishTable();
}

// ---------------------------------------------------------------------------------------------
// single values

namespace {
// the first row's value of a one-value query: -1 when there is none, 0 for NULL
template <typename T, typename Read>
T firstValue(TliteDB& db, TSQLiteStmt stmt, bool nullIsZero, Read read) {
  if (!stmt) return -1;
  T r = -1;
  if (db.getnext(stmt)) r = (nullIsZero && q->Sqlite3_ColumnType(stmt, 0) == SQLITE_NULL) ? T(0) : read(stmt);
  db.finish(stmt);
  return r;
}
}  // namespace

int TliteDB::getMaxI(const std::string& table, const std::string& column, const Twhere& where) {
  TSQLiteStmt s = start("SELECT max(" + quoteName(column) + ") FROM " + quoteName(table) + whereClause(where, true),
                        where.values);
  return firstValue<int>(*this, s, true, [this](TSQLiteStmt st) { return getint(st, 0); });
}

int TliteDB::getMinI(const std::string& table, const std::string& column, const Twhere& where) {
  TSQLiteStmt s = start("SELECT min(" + quoteName(column) + ") FROM " + quoteName(table) + whereClause(where, true),
                        where.values);
  return firstValue<int>(*this, s, true, [this](TSQLiteStmt st) { return getint(st, 0); });
}

double TliteDB::getMaxD(const std::string& table, const std::string& column, const Twhere& where) {
  TSQLiteStmt s = start("SELECT max(" + quoteName(column) + ") FROM " + quoteName(table) + whereClause(where, true),
                        where.values);
  return firstValue<double>(*this, s, true, [this](TSQLiteStmt st) { return getdouble(st, 0); });
}

double TliteDB::getMinD(const std::string& table, const std::string& column, const Twhere& where) {
  TSQLiteStmt s = start("SELECT min(" + quoteName(column) + ") FROM " + quoteName(table) + whereClause(where, true),
                        where.values);
  return firstValue<double>(*this, s, true, [this](TSQLiteStmt st) { return getdouble(st, 0); });
}

int TliteDB::getI(const std::string& table, const std::string& column, const Twhere& where) {
  return firstValue<int>(*this, startOneColumn(table, column, where, false), false,
                         [this](TSQLiteStmt st) { return getint(st, 0); });
}

double TliteDB::getD(const std::string& table, const std::string& column, const Twhere& where) {
  return firstValue<double>(*this, startOneColumn(table, column, where, false), false,
                            [this](TSQLiteStmt st) { return getdouble(st, 0); });
}

std::string TliteDB::getS(const std::string& table, const std::string& column, const Twhere& where) {
  TSQLiteStmt stmt = startOneColumn(table, column, where, false);
  if (!stmt) return "";
  std::string r;
  if (getnext(stmt)) {
    if (q->genericType(ColumnType(stmt, 0)) == 15)
      r = q->Sqlite3_ColumnBlob(stmt, 0) ? "data" : "";
    else
      r = getstr(stmt, 0);
  }
  finish(stmt);
  return r;
}

namespace {
// the text of a one-column read, built in one buffer: it is the key of a kept statement and
// is made on every call
std::string oneColumnSQL(const std::string& table, const std::string& column, const std::string& wherestr) {
  std::string sql;
  sql.reserve(table.size() + column.size() + wherestr.size() + 24);
  sql += "SELECT ";
  sql += quoteName(column);
  sql += " FROM ";
  sql += quoteName(table);
  sql += " WHERE ";
  sql += wherestr;
  return sql;
}
}  // namespace

int TliteDB::getI(const std::string& table, const std::string& column, const std::string& wherestr,
                  const std::vector<TsqlValue>& values) {
  TSQLiteStmt stmt = cached(oneColumnSQL(table, column, wherestr), values);
  if (!stmt) return -1;
  int r = getnext(stmt) ? getint(stmt, 0) : -1;
  release(stmt);
  return r;
}

std::string TliteDB::getS(const std::string& table, const std::string& column, const std::string& wherestr,
                          const std::vector<TsqlValue>& values) {
  TSQLiteStmt stmt = cached(oneColumnSQL(table, column, wherestr), values);
  if (!stmt) return "";
  std::string r;
  // the same answer as the other form: a column declared as a blob type gives "data" when it
  // holds a blob and empty text otherwise, any other column its text
  if (getnext(stmt)) {
    if (q->genericType(ColumnType(stmt, 0)) == 15)
      r = q->Sqlite3_ColumnBlob(stmt, 0) ? "data" : "";
    else
      r = getstr(stmt, 0);
  }
  release(stmt);
  return r;
}

std::string TliteDB::getColumnValue(const std::string& table, const std::string& colName, const Twhere& where) {
  TSQLiteStmt stmt = startOneColumn(table, colName, where, false);
  if (!stmt) return "";
  std::string r;
  try {
    bool row = getnext(stmt);
    if (ColumnCount(stmt) > 0) {
      if (validBlobName(declType(stmt, 0))) {
        int n = 0;
        const void* data = nullptr;
        if (row) getBlob(stmt, 0, n, data);
        r = std::to_string(n);
        // a blob long enough to be told by its first bytes shows as its kind: the file name
        // it carries, else the extension of its file type
        if (n > 10) {
          std::string name;
          int kind = Tos::blobFormat(data, n, name);
          r = name.empty() ? Tos::getEXT(kind) : name;
        }
      } else if (row) {
        r = getstr(stmt, 0);
      }
    }
  } catch (const std::exception&) {
    r.clear();
  }
  finish(stmt);
  return r;
}

int TliteDB::getRowID(const std::string& table, const Twhere& where) {
  std::string s = getColumnValue(table, "ROWID", where);
  if (s.empty()) return -1;
  // a row id past the integers reads as 0, never as the low bits that name another row
  return Tos::StrToInt(s);
}

bool TliteDB::isColumnNull(const std::string& table, const std::string& colname, const Twhere& where) {
  TSQLiteStmt stmt = nullptr;
  bool r = true;
  try {
    stmt = startOneColumn(table, colname, where, false);
    if (stmt && getnext(stmt) && ColumnCount(stmt) > 0) r = q->Sqlite3_ColumnBytes16(stmt, 0) < 1;
  } catch (const std::exception&) {
    r = true;
  }
  finish(stmt);
  return r;
}

double TliteDB::getFunction(const std::string& func, const std::string& table, const std::string& colname,
                            const Twhere& where) {
  TSQLiteStmt stmt = start("SELECT " + func + "(" + quoteName(colname) + ") from " + quoteName(table) +
                           whereClause(where, true), where.values);
  if (!stmt) return 0;
  fstate = sql_reading;
  double r = 0;
  if (getnext(stmt)) {
    switch (q->Sqlite3_ColumnType(stmt, 0)) {
      case SQLITE_INTEGER: r = static_cast<double>(getint64(stmt, 0)); break;
      case SQLITE_FLOAT: r = getdouble(stmt, 0); break;
      // numbers stored as text are written with "." whatever the user's separator
      case SQLITE_TEXT: r = Tos::StrToDoubleUK(getstr(stmt, 0)); break;
      default: r = 0;
    }
  }
  finish(stmt);
  fstate = inTrans ? sql_intransaction : sql_none;
  return r;
}

double TliteDB::getTotal(const std::string& table, const std::string& colname, const Twhere& where) {
  return getFunction("total", table, colname, where);
}

bool TliteDB::exists(const std::string& table, const Twhere& where) {
  TSQLiteStmt stmt = nullptr;
  bool r = false;
  try {
    stmt = start("SELECT ROWID FROM " + quoteName(table) + whereClause(where, false), where.values);
    r = getnext(stmt);
  } catch (const std::exception&) {
    r = false;
  }
  finish(stmt);
  return r;
}

int TliteDB::GetRowCount(const std::string& table, const Twhere& where) {
  if (!tableExists(table)) return 0;
  TSQLiteStmt stmt = start("SELECT COUNT(*) FROM " + quoteName(table) + whereClause(where, true), where.values);
  if (!stmt) return 0;
  int n = getnext(stmt) ? getint(stmt, 0) : 0;
  finish(stmt);
  return n;
}

// ---------------------------------------------------------------------------------------------
// lists

void TliteDB::getRowIDs(const std::string& table, const Twhere& where, TiList& list) {
  list.clear();
  TSQLiteStmt stmt = start("SELECT ROWID FROM " + quoteName(table) + whereClause(where, true), where.values);
  while (getnext(stmt)) list.push_back(getint(stmt, 0));
  finish(stmt);
}

void TliteDB::getColumnValues(const std::string& table, const std::string& colName, const Twhere& where,
                              TStringList& list) {
  list.clear();
  TSQLiteStmt stmt = startOneColumn(table, colName, where, true);
  bool first = true, blob = false;
  while (getnext(stmt)) {
    if (first) blob = validBlobName(declType(stmt, 0));
    first = false;
    if (blob) {
      int n = 0;
      const void* data = nullptr;
      getBlob(stmt, 0, n, data);
      list.add(std::to_string(n));
    } else {
      list.add(getstr(stmt, 0));
    }
  }
  finish(stmt);
}

void TliteDB::UniqueValuesList(const std::string& table, const std::string& colname, const Twhere& where,
                               TStringList& list) {
  list.clear();
  list.caseSensitive = false;
  list.duplicates = TDuplicates::dupIgnore;
  list.setSorted(true);
  TSQLiteStmt stmt = start("SELECT DISTINCT " + quoteName(colname) + " FROM " + quoteName(table) +
                           whereClause(where, true), where.values);
  while (getnext(stmt)) list.add(getstr(stmt, 0));
  finish(stmt);
}

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname, const std::string& basename) {
  std::string sql = "SELECT ROWID FROM " + quoteName(table) + " WHERE " + quoteName(colname) + " = ?";
  auto taken = [&](const std::string& name) {
    TSQLiteStmt stmt = start(sql);
    bool r = stmt && bindTexts(stmt, {name}) && getnext(stmt);
    finish(stmt);
    return r;
  };
  if (!taken(basename)) return basename;
  for (int n = 1;; ++n) {
    std::string name = basename + " (" + std::to_string(n) + ")";
    if (!taken(name)) return name;
  }
}

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname, const Twhere& where,
                                const std::string& basename) {
  TStringList list;
  UniqueValuesList(table, colname, where, list);
  return Tos::UniqueName(list, basename);
}

// ---------------------------------------------------------------------------------------------
// writing values

namespace {
// Runs a write in a transaction of its own, or inside the caller's when one is open; the
// caller's transaction is never ended by it.
template <typename F>
bool ownTransaction(TliteDB& db, bool wanted, F run) {
  bool own = wanted && db.beginUpdate();
  bool ok = run();
  if (own) db.endUpdate();
  return ok;
}
}  // namespace

bool TliteDB::setColumnValue(const std::string& table, const std::string& colName, const Twhere& where,
                             const std::string& value, bool doUpdate) {
  // the value is bound: whatever text it holds is stored as it is
  std::string sql = "UPDATE " + quoteName(table) + " SET " + quoteName(colName) + " = ?" + whereClause(where, true);
  const std::vector<std::string> texts{value};
  return ownTransaction(*this, doUpdate, [&] { return runWithBindings(sql, {}, &texts, false, &where.values); });
}

bool TliteDB::setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                             const std::string& wherecol, const std::string& wherevalue) {
  const std::string t = quoteName(table), c = quoteName(colName), w = quoteName(wherecol);
  bool present = false;
  if (TSQLiteStmt stmt = cached("SELECT 1 FROM " + t + " WHERE " + w + " = ? LIMIT 1", {wherevalue})) {
    present = getnext(stmt);
    release(stmt);
  }
  // the update of a row already there reports its own success, as the insert does
  return ownTransaction(*this, true, [&] {
    return present ? ExecSQLwith("UPDATE " + t + " SET " + c + " = ? WHERE " + w + " = ?", {value, wherevalue}, false)
                   : ExecSQLwith("INSERT INTO " + t + " ( " + c + ", " + w + " ) VALUES ( ?, ? )", {value, wherevalue},
                                 false);
  });
}

bool TliteDB::setColumnValues(const std::string& table, const std::string& keyValues, const Twhere& where) {
  return setColumns(table, keyValues, where, true);
}

bool TliteDB::setColumns(const std::string& table, const std::string& keysValues, const Twhere& where,
                         bool doUpdate) {
  std::string sql = "UPDATE " + quoteName(table) + " SET " + keysValues + whereClause(where, true);
  return ownTransaction(*this, doUpdate, [&] { return runWithBindings(sql, {}, nullptr, false, &where.values); });
}

bool TliteDB::setColumnNull(const std::string& table, const std::string& colname, const Twhere& where) {
  std::string sql = "UPDATE " + quoteName(table) + " SET " + quoteName(colname) + " = NULL" + whereClause(where, false);
  return ownTransaction(*this, true, [&] { return runWithBindings(sql, {}, nullptr, false, &where.values); });
}

bool TliteDB::addNewValue(const std::string& table, const std::string& colName, const std::string& value) {
  std::string sql = "INSERT INTO " + quoteName(table) + " ( " + quoteName(colName) + " ) VALUES ( ? )";
  return ownTransaction(*this, true, [&] { return ExecSQLwith(sql, {value}, false); });
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values) {
  if (values.empty()) return ExecSQL("INSERT INTO " + quoteName(table) + " DEFAULT VALUES;");
  return ExecSQL("INSERT INTO " + quoteName(table) + " VALUES ( " + values + " );");
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values, const TMemoryStream* blob) {
  return ExecSQL("INSERT INTO " + quoteName(table) + " VALUES ( " + values + " );", blob);
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values,
                        const std::vector<const TMemoryStream*>& blobs) {
  return ExecSQL("INSERT INTO " + quoteName(table) + " VALUES ( " + values + " );", blobs);
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values,
                        const std::vector<const TMemoryStream*>& blobs, const std::vector<TsqlValue>& bound) {
  return ExecSQLwith("INSERT INTO " + quoteName(table) + " VALUES ( " + values + " );", blobs, bound);
}

bool TliteDB::addnewRow(const std::string& table, const std::vector<TsqlValue>& values) {
  if (values.empty()) return addnewRow(table, std::string());
  std::string sql = "INSERT INTO " + quoteName(table) + " VALUES ( ?";
  for (size_t i = 1; i < values.size(); ++i) sql += ", ?";
  sql += " )";
  return ownTransaction(*this, !inTrans, [&] { return execCached(sql, values); });
}

bool TliteDB::addnewRows(const std::string& table, const TStringList& columns, const TStringList& values) {
  int nc = columns.count();
  if (nc == 0) return false;
  int rows = values.count() / nc;
  if (rows == 0) return false;
  // one kept statement, each row's texts bound to it
  std::string sql = "INSERT INTO " + quoteName(table) + " ( ";
  for (int c = 0; c < nc; ++c) sql += (c ? ", " : "") + quoteName(columns[c]);
  sql += " ) VALUES ( ?";
  for (int c = 1; c < nc; ++c) sql += ", ?";
  sql += " )";
  return ownTransaction(*this, true, [&] {
    std::vector<TsqlValue> row(static_cast<size_t>(nc));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < nc; ++c) row[static_cast<size_t>(c)] = values[r * nc + c];
      if (!execCached(sql, row)) return false;
    }
    return true;
  });
}

bool TliteDB::Delete(const std::string& table, const Twhere& where) {
  // the table's name quoted as a name, so that one holding an apostrophe still names it
  std::string sql = "DELETE FROM " + quoteName(table) + whereClause(where, true) + ";";
  if (!beginUpdate()) return false;
  bool ok = runWithBindings(sql, {}, nullptr, false, &where.values);
  endUpdate();
  return ok;
}

bool TliteDB::setTable(const std::string& table, const TStringList& values) {
  TStringList cols = columnNames(table);
  Delete(table, "");
  return addnewRows(table, cols, values);
}

// ---------------------------------------------------------------------------------------------
// blobs

bool TliteDB::getColumnBlob(const std::string& table, const std::string& colName, const Twhere& where,
                            TMemoryStream& mem) {
  TSQLiteStmt stmt = startOneColumn(table, colName, where, false);
  if (!stmt) return false;
  bool r = false;
  if (getnext(stmt) && validBlobName(declType(stmt, 0))) r = getBlob(stmt, 0, mem);
  finish(stmt);
  return r;
}

bool TliteDB::setColumnBlob(const std::string& table, const std::string& colName, const Twhere& where,
                            const TMemoryStream* mem) {
  std::string head = "UPDATE " + quoteName(table) + " SET " + quoteName(colName);
  return ownTransaction(*this, true, [&] {
    // a missing or empty stream binds NULL
    if (mem) return runWithBindings(head + " = ?" + whereClause(where, false), {mem}, nullptr, false, &where.values);
    return runWithBindings(head + " = NULL" + whereClause(where, false), {}, nullptr, false, &where.values);
  });
}

bool TliteDB::getColumnXY(const std::string& table, const std::string& colName, const Twhere& where,
                          TpolyXyValues& parts) {
  TSQLiteStmt stmt = startOneColumn(table, colName, where, false);
  if (!stmt) return false;
  bool r = false;
  if (getnext(stmt) && validBlobName(declType(stmt, 0))) r = getXY(stmt, 0, parts);
  finish(stmt);
  return r;
}

// ---------------------------------------------------------------------------------------------
// rows

void TliteDB::swapRowids(const std::string& table, int64_t a, int64_t b) {
  constexpr int spare = 999999;
  // a row already under the spare id would be moved by the third step (to b, when row a is
  // missing): said, and nothing moved
  if (exists(table, "_rowid_ = " + std::to_string(spare))) {
    RaiseError("Row id " + std::to_string(spare) + " is in use", "");
    return;
  }
  // all three moves or none: a move refused half-way would leave a row under the spare id
  ownTransaction(*this, true, [&] {
    return setColumnValue(table, "_rowid_", "_rowid_ = " + std::to_string(a), std::to_string(spare), false) &&
           setColumnValue(table, "_rowid_", "_rowid_ = " + std::to_string(b), std::to_string(a), false) &&
           setColumnValue(table, "_rowid_", "_rowid_ = " + std::to_string(spare), std::to_string(b), false);
  });
}

bool TliteDB::readRowAssignments(const std::string& table, int64_t rowId, const std::string& primary,
                                 std::string& assignments, std::vector<std::unique_ptr<TMemoryStream>>& streams,
                                 std::vector<TsqlValue>& values) {
  assignments.clear();
  streams.clear();
  values.clear();
  TSQLiteStmt stmt = start("SELECT * FROM " + quoteName(table) + " WHERE ROWID = " + std::to_string(rowId));
  if (!stmt) return false;
  bool ok = getnext(stmt);
  // blobs take the first parameters and texts the ones after them, so each column names its
  // parameter by number once both counts are known
  std::vector<std::pair<std::string, bool>> columns;   // name, is a blob
  if (ok) {
    int n = ColumnCount(stmt);
    for (int c = 0; c < n; ++c) {
      std::string name = ColumnName(stmt, c);
      if (!primary.empty() && sameText(name, primary)) continue;
      bool blob = q->genericType(ColumnType(stmt, c)) == 15;
      if (blob) {
        auto mem = std::make_unique<TMemoryStream>();
        getBlob(stmt, c, *mem);
        streams.push_back(std::move(mem));
      } else {
        values.emplace_back(getstr(stmt, c));
      }
      columns.emplace_back(name, blob);
    }
  }
  finish(stmt);
  // a row that is not there has no contents to copy: answered false, so that a copy or an
  // exchange never blanks the other row with the empty values of a missing one
  size_t blobAt = 0, textAt = streams.size();
  for (const auto& [name, blob] : columns) {
    if (!assignments.empty()) assignments += ", ";
    assignments += quoteName(name) + " = ?" + std::to_string(blob ? ++blobAt : ++textAt);
  }
  return ok && !assignments.empty();
}

namespace {
std::vector<const TMemoryStream*> views(const std::vector<std::unique_ptr<TMemoryStream>>& streams) {
  std::vector<const TMemoryStream*> v;
  for (const auto& s : streams) v.push_back(s.get());
  return v;
}
}  // namespace

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
  std::string primary = getPrimaryCol(table);
  std::string set;
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  std::vector<TsqlValue> values;
  if (!readRowAssignments(table, sourceId, primary, set, streams, values)) return false;
  std::string sql = "UPDATE " + quoteName(table) + " SET " + set + " WHERE ROWID = " + std::to_string(targetId);
  return ownTransaction(*this, true, [&] { return ExecSQLwith(sql, views(streams), values); });
}

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
  std::string primary = getPrimaryCol(table);
  std::string setA, setB;
  std::vector<std::unique_ptr<TMemoryStream>> streamsA, streamsB;
  std::vector<TsqlValue> valuesA, valuesB;
  if (!readRowAssignments(table, rowIda, primary, setA, streamsA, valuesA)) return false;
  if (!readRowAssignments(table, rowIdb, primary, setB, streamsB, valuesB)) return false;
  std::string head = "UPDATE " + quoteName(table) + " SET ";
  return ownTransaction(*this, true, [&] {
    return ExecSQLwith(head + setB + " WHERE ROWID = " + std::to_string(rowIda), views(streamsB), valuesB) &&
           ExecSQLwith(head + setA + " WHERE ROWID = " + std::to_string(rowIdb), views(streamsA), valuesA);
  });
}

// ---------------------------------------------------------------------------------------------
// key = value rows

void TliteDB::writeString(const std::string& table, const std::string& group, const std::string& key,
                          const std::string& value) {
  const Twhere cond("`group` = ? AND `key` = ?", {group, key});
  // the update of a row there is a value write with a transaction of its own; the insert is not
  if (exists(table, cond))
    setColumnValue(table, "value", cond, value);
  else
    // named columns: a settings table carries a blob column after these three
    ExecSQLwith("INSERT INTO " + quoteName(table) + " (`group`, `key`, `value`) VALUES (?, ?, ?)", {group, key, value});
}

std::string TliteDB::readString(const std::string& table, const std::string& group, const std::string& key,
                                const std::string& deflt) {
  const Twhere cond("`group` = ? AND `key` = ?", {group, key});
  if (!exists(table, cond)) return deflt;
  return getColumnValue(table, "value", cond);
}

void TliteDB::writeSetting(const std::string& key, const std::string& value) {
  if (!tableExists("settings")) return;
  bool present = false;
  if (TSQLiteStmt stmt = cached("SELECT 1 FROM `settings` WHERE `key` = ? LIMIT 1", {key})) {
    present = getnext(stmt);
    release(stmt);
  }
  ownTransaction(*this, true, [&] {
    return present ? setColumnValue("settings", "value", Twhere("`key` = ?", {key}), value, false)
                   : ExecSQLwith("INSERT INTO `settings` (`key`,`value`) VALUES ( ?, ? )", {key, value}, false);
  });
}

std::string TliteDB::readSetting(const std::string& key, const std::string& deflt) {
  if (!tableExists("settings")) return deflt;
  TSQLiteStmt stmt = cached("SELECT `value` FROM `settings` WHERE `key` = ?", {key});
  if (!stmt) return deflt;
  std::string r = getnext(stmt) ? getstr(stmt, 0) : deflt;
  release(stmt);
  return r;
}
