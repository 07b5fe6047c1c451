// Table rebuilds, renames and the export of a table as comma-separated text.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "storage/r_csv.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <unordered_set>

namespace {

const char* const backupTable = "t1_backup";

// The parts of a stored CREATE statement: the definitions between its outer brackets, cut
// at the commas that stand outside quotes and inner brackets (DECIMAL(10,2), a default
// 'a,b'), and what follows the closing bracket (table options).
struct TtableDefinition {
  std::vector<std::string> items;
  std::string suffix;
  bool valid = false;
};

TtableDefinition splitDefinition(const std::string& create) {
  TtableDefinition d;
  // the definitions open at the first bracket outside quotes: a table named "set (1)" has
  // one in its name
  size_t open = std::string::npos;
  for (size_t i = 0, q = 0; i < create.size() && open == std::string::npos; ++i) {
    const char c = create[i];
    if (q) {
      if (c == static_cast<char>(q)) q = 0;   // a doubled quote closes and opens again
    } else if (c == '\'' || c == '"' || c == '`') {
      q = static_cast<unsigned char>(c);
    } else if (c == '[') {
      q = ']';
    } else if (c == '(') {
      open = i;
    }
  }
  size_t close = create.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return d;
  d.suffix = create.substr(close + 1);
  std::string body = create.substr(open + 1, close - open - 1);
  std::string cur;
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (quote) {
      cur += c;
      // a doubled quote stays inside; ']' closes a bracketed name
      if (c == quote) {
        if (quote != ']' && i + 1 < body.size() && body[i + 1] == quote) {
          cur += body[++i];
        } else {
          quote = 0;
        }
      }
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      d.items.push_back(trimBlanks(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (quote || depth != 0) return d;
  if (!trimBlanks(cur).empty()) d.items.push_back(trimBlanks(cur));
  d.valid = true;
  return d;
}

// The column a definition names, and where its name ends; empty for a table constraint.
std::string definitionName(const std::string& item, size_t* nameEnd = nullptr) {
  if (item.empty()) return std::string();
  char first = item[0];
  std::string name;
  size_t i = 0;
  if (first == '\'' || first == '"' || first == '`' || first == '[') {
    char close = first == '[' ? ']' : first;
    for (i = 1; i < item.size(); ++i) {
      if (item[i] == close) {
        if (close != ']' && i + 1 < item.size() && item[i + 1] == close) {
          name += close;
          ++i;
          continue;
        }
        ++i;
        break;
      }
      name += item[i];
    }
  } else {
    while (i < item.size() && !std::isspace(static_cast<unsigned char>(item[i]))) name += item[i++];
    static const char* const constraints[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
    for (const char* k : constraints)
      if (sameText(name, k)) return std::string();
  }
  if (nameEnd) *nameEnd = i;
  return name;
}

bool mentions(const std::string& text, const std::string& name) {
  return lowerAscii(text).find(lowerAscii(name)) != std::string::npos;
}

std::string unquotedTableName(std::string name) {
  if (name.size() >= 2) {
    char a = name.front(), b = name.back();
    if ((a == '"' && b == '"') || (a == '\'' && b == '\'') || (a == '`' && b == '`')) name = name.substr(1, name.size() - 2);
  }
  return name;
}

std::string nameList(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + quoteName(names[i]);
  return s;
}

std::string joinDefinitions(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ",\r" : "") + items[i];
  return s;
}

// Runs the statements as one unit: in a transaction of its own, or in a savepoint inside the
// caller's, and undone when any fails.
bool runAsOne(TliteDB& db, const std::vector<std::string>& statements) {
  bool own = !db.inTrans;
  if (own) {
    db.beginUpdate();
  } else {
    db.ExecSQL("SAVEPOINT rebuild");
  }
  bool ok = true;
  for (const auto& s : statements)
    if (!db.ExecSQL(s)) {
      ok = false;
      break;
    }
  if (own) {
    if (!ok) db.statementFailed();
    db.endUpdate();
  } else if (ok) {
    db.ExecSQL("RELEASE rebuild");
  } else {
    db.ExecSQL("ROLLBACK TO rebuild");
    db.ExecSQL("RELEASE rebuild");
  }
  db.clearStatementCache();
  db.gettables();
  return ok;
}

// the table rebuilt with new definitions, the rows copied from the old columns into the
// new ones, both lists in the same order
std::vector<std::string> namesOf(TStringList& list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.count(); ++i) v.push_back(list[i]);
  return v;
}

// Whether rows are numbered by a hidden row id that a copy must carry over itself: not when
// a column is the row id (INTEGER PRIMARY KEY) or the table has none.
bool hasHiddenRowId(TliteDB& db, const std::string& table, const TtableDefinition& d) {
  if (lowerAscii(d.suffix).find("without") != std::string::npos) return false;
  TSQLiteStmt st = db.start("PRAGMA table_info(" + quoteName(table) + ")");
  if (!st) return false;
  int keys = 0;
  bool integerKey = false;
  while (db.getnext(st)) {
    if (db.getint(st, 5) > 0) {
      ++keys;
      integerKey = sameText(db.getstr(st, 2), "INTEGER");
    }
  }
  db.finish(st);
  return !(keys == 1 && integerKey);
}

// The rows keep their row ids, which the table model and other records address them by.
bool rebuild(TliteDB& db, const std::string& table, const TtableDefinition& old, const std::vector<std::string>& newItems,
             const std::vector<std::string>& targetColumns, const std::vector<std::string>& sourceColumns) {
  std::string t = quoteName(table), b = quoteName(backupTable);
  std::vector<std::string> all = namesOf(db.columnNames(table));
  std::string id = hasHiddenRowId(db, table, old) ? "ROWID, " : "";
  return runAsOne(db, {
                          "DROP TABLE IF EXISTS " + b,
                          "CREATE TABLE " + b + " (" + joinDefinitions(old.items) + ")",
                          "INSERT INTO " + b + " (" + id + nameList(all) + ") SELECT " + id + nameList(all) + " FROM " + t,
                          "DROP TABLE " + t,
                          "CREATE TABLE " + t + " (" + joinDefinitions(newItems) + ")" + old.suffix,
                          "INSERT INTO " + t + " (" + id + nameList(targetColumns) + ") SELECT " + id +
                              nameList(sourceColumns) + " FROM " + b,
                          "DROP TABLE IF EXISTS " + b,
                      });
}


}  // namespace

std::string TliteDB::TableCreationStr(const std::string& tablename) {
  std::string name = unquotedTableName(tablename);
  std::string master = "sqlite_master";
  size_t dot = name.find('.');
  // a dot names an attached database, unless a table of this database has the whole name
  // (which could not be read otherwise)
  if (dot != std::string::npos && !tableExists(name)) {
    master = quoteName(name.substr(0, dot)) + ".sqlite_master";
    name = unquotedTableName(name.substr(dot + 1));
  }
  TSQLiteStmt st = cached("SELECT sql FROM " + master + " WHERE type = 'table' AND name = ? COLLATE NOCASE", {name});
  if (!st) return std::string();
  std::string s = getnext(st) ? getstr(st, 0) : std::string();
  release(st);
  return s;
}

std::string TliteDB::TableCreationStr(const std::string& tablename, const TStringList& columnswanted) {
  TtableDefinition d = splitDefinition(TableCreationStr(tablename));
  if (!d.valid || columnswanted.empty()) return std::string();
  std::vector<std::string> items;
  std::vector<std::string> dropped;
  for (const auto& item : d.items) {
    std::string n = definitionName(item);
    if (!n.empty() && columnswanted.indexOf(n) < 0) dropped.push_back(n);
  }
  // each definition is taken as it is stored, quotes and line breaks included: they belong to
  // its names, defaults and checks, and a double quote made single would break a default
  // that holds one
  for (int w = 0; w < columnswanted.count(); ++w) {
    auto it = std::find_if(d.items.begin(), d.items.end(),
                           [&](const std::string& item) { return sameText(definitionName(item), columnswanted[w]); });
    if (it == d.items.end()) return std::string();
    items.push_back(*it);
  }
  // a table constraint (a key, a check) is one of the table's rules and stays, unless it names
  // a column that goes
  for (const auto& item : d.items) {
    if (!definitionName(item).empty()) continue;
    if (std::none_of(dropped.begin(), dropped.end(), [&](const std::string& n) { return mentions(item, n); }))
      items.push_back(item);
  }
  return "CREATE TABLE " + quoteName(unquotedTableName(tablename)) + " (" + joinDefinitions(items) + ")" + d.suffix;
}

bool TliteDB::ReorderColumns(const std::string& table, const TStringList& columnswanted) {
  std::string create = TableCreationStr(table, columnswanted);
  if (create.empty()) {
    RaiseError("The columns of " + table + " cannot be rebuilt: a definition was not found", "");
    return false;
  }
  TtableDefinition old = splitDefinition(TableCreationStr(table));
  TtableDefinition fresh = splitDefinition(create);
  std::vector<std::string> names;
  for (int i = 0; i < columnswanted.count(); ++i) names.push_back(columnswanted[i]);
  return rebuild(*this, unquotedTableName(table), old, fresh.items, names, names);
}

bool TliteDB::insertField(const std::string& tablename, const std::string& fieldname, int ftType, int index,
                          const std::string& deflt, int option) {
  if (tablename.empty()) {
    insertField(fieldname, ftType, deflt, option);
    return true;
  }
  std::string table = unquotedTableName(tablename);
  TtableDefinition old = splitDefinition(TableCreationStr(table));
  if (!old.valid) {
    RaiseError("No table " + table + " to add a column to", "");
    return false;
  }
  std::vector<std::string> names = namesOf(columnNames(table));
  std::vector<std::string> items;
  int columnIndex = 0;
  bool placed = false;
  std::string def = columnDef(fieldname, ftType, deflt, option);
  for (const auto& item : old.items) {
    bool isColumn = !definitionName(item).empty();
    if (!placed && index >= 0 && ((isColumn && columnIndex == index) || !isColumn)) {
      items.push_back(def);
      placed = true;
    }
    items.push_back(item);
    if (isColumn) ++columnIndex;
  }
  if (!placed) {
    // after the last column, before any table constraint: SQLite refuses a column after one
    auto firstConstraint = std::find_if(items.begin(), items.end(), [](const std::string& i) { return definitionName(i).empty(); });
    items.insert(firstConstraint, def);
  }
  return rebuild(*this, table, old, items, names, names);
}

bool TliteDB::swapColumns(const std::string& table, const std::string& colnameA, const std::string& colnameB) {
  if (!tableExists(unquotedTableName(table))) return false;
  TStringList list;
  TStringList& names = columnNames(unquotedTableName(table));
  for (int i = 0; i < names.count(); ++i) list.add(names[i]);
  int a = list.indexOf(colnameA), b = list.indexOf(colnameB);
  if (a < 0 || b < 0) return false;
  std::string sa = list[a];
  list.setString(a, list[b]);
  list.setString(b, sa);
  return ReorderColumns(table, list);
}

bool TliteDB::renameColumn(const std::string& table, const std::string& oldname, const std::string& newname) {
  std::string t = unquotedTableName(table);
  // no new name, or no column of the old name, leaves the table as it is: the new column
  // would otherwise be added with nothing to fill it from and nowhere to stand
  if (!tableExists(t) || newname.empty()) return false;
  std::vector<std::string> names = namesOf(columnNames(t));
  auto has = [&](const std::string& n) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& x) { return sameText(x, n); });
  };
  if (has(newname) || !has(oldname)) return false;
  TtableDefinition old = splitDefinition(TableCreationStr(t));
  if (!old.valid) return false;
  // the definition keeps its type, default and constraints under the new name, and the
  // values move in the same copy, blobs untouched
  std::vector<std::string> items;
  for (const auto& item : old.items) {
    size_t end = 0;
    std::string n = definitionName(item, &end);
    items.push_back(!n.empty() && sameText(n, oldname) ? quoteName(newname) + item.substr(end) : item);
  }
  std::vector<std::string> target = names;
  for (auto& n : target)
    if (sameText(n, oldname)) n = newname;
  return rebuild(*this, t, old, items, target, names);
}

namespace {
// The table rebuilt without the columns named in drop; false when it names none of them.
bool dropColumns(TliteDB& db, const std::string& table, const TStringList& drop) {
  std::string t = unquotedTableName(table);
  if (!db.tableExists(t)) return false;
  TStringList keep;
  bool found = false;
  TStringList& names = db.columnNames(t);
  for (int i = 0; i < names.count(); ++i) {
    if (drop.indexOf(names[i]) >= 0)
      found = true;
    else
      keep.add(names[i]);
  }
  if (!found) return false;
  Application.processMessages();
  return db.ReorderColumns(t, keep);
}
}  // namespace

bool TliteDB::DeleteColumn(const std::string& table, const std::string& name) {
  TStringList drop;
  drop.add(name);
  return dropColumns(*this, table, drop);
}

bool TliteDB::DeleteColumns(const std::string& table, const std::string& barList) {
  TStringList drop;
  std::string rest = barList;
  while (!rest.empty()) {
    size_t bar = rest.find('|');
    std::string n = rest.substr(0, bar);
    if (!n.empty()) drop.add(n);
    rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
  }
  return dropColumns(*this, table, drop);
}

bool TliteDB::renameTable(const std::string& oldname, const std::string& newname) {
  if (newname.empty() || ftables->indexOf(newname) >= 0) return false;
  // no transaction of its own: inside a caller's, the rename is part of it. A rename the
  // library refuses is answered false with the list of tables as it was.
  if (!ExecSQL("ALTER TABLE " + q->q(oldname) + " RENAME TO " + q->q(newname), {}, false)) return false;
  int i = ftables->indexOf(oldname);
  if (i >= 0) ftables->setString(i, newname);
  clearStatementCache();
  return true;
}

bool TliteDB::SaveAsCSV(const std::string& filename, const std::string& table, const std::string& wherestr,
                        const std::vector<int64_t>& rowIdList) {
  std::string sql = "SELECT ROWID,* FROM " + quoteName(table);
  if (!wherestr.empty()) sql += " WHERE " + wherestr;
  TSQLiteStmt st = start(sql);
  if (!st) {
    // the failure is said; the file is still replaced, by an empty one
    writeFileAtomic(filename, "");
    return false;
  }
  std::unordered_set<int64_t> ids(rowIdList.begin(), rowIdList.end());
  std::vector<int> columns;
  std::vector<bool> quoted;
  std::vector<std::string> cells;
  for (int c = 1; c < ColumnCount(st); ++c) {
    int generic = q->genericType(ColumnType(st, c));
    if (generic == 15) continue;
    columns.push_back(c);
    quoted.push_back(generic == 1);
    cells.push_back(ColumnName(st, c));
  }
  std::string text = csv::line(cells, std::vector<bool>(cells.size(), true)) + "\r\n";
  while (getnext(st)) {
    if (!ids.empty() && !ids.count(getint64(st, 0))) continue;
    cells.clear();
    for (int c : columns) cells.push_back(getstr(st, c));
    text += csv::line(cells, quoted) + "\r\n";
  }
  finish(st);
  return writeFileAtomic(filename, text);
}

// ---------------------------------------------------------------- copies between files

namespace {

const char* const attachment = "newdb";

// a table name with its database: "" for this one. This database's tables are named with
// "main" in statements: an unqualified name that main lacks would reach a table of the same
// name in the attached file (a drop of the local table would drop the other file's).
struct Ttable {
  std::string schema, name;
  bool qualified = false;  // a name holding ".'" already names its database: used as it comes
  std::string sql() const {
    return qualified ? name : quoteName(schema.empty() ? std::string("main") : schema) + "." + quoteName(name);
  }
  std::string lookup() const { return schema.empty() ? name : schema + "." + name; }
};

// A file that does not exist yet is made by the attachment (an export writes a new file).
bool attach(TliteDB& db, const std::string& file) {
  // the file name is bound: a quote in it is part of the name
  return db.ExecSQLwith("ATTACH DATABASE ? AS " + quoteName(attachment), {file}, false);
}

void detach(TliteDB& db) {
  db.clearStatementCache();
  db.ExecSQLwith("DETACH DATABASE " + quoteName(attachment), {}, false);
  db.gettables();
}

bool existsIn(TliteDB& db, const Ttable& t) {
  return t.schema.empty() ? db.tableExists(t.name) : db.tableExists(t.schema + ".sqlite_master", t.name);
}

// The statements that create target with the source's definitions (the wanted columns
// only, when given) and copy the rows; false, with nothing added, when the source has no
// definition (no such table, none of the wanted columns).
bool copyStatements(TliteDB& db, const Ttable& source, const Ttable& target, const TStringList* wanted,
                    const std::string& wherestr, std::vector<std::string>& out) {
  std::string create = wanted && !wanted->empty() ? db.TableCreationStr(source.lookup(), *wanted)
                                                  : db.TableCreationStr(source.lookup());
  TtableDefinition d = splitDefinition(create);
  if (!d.valid) return false;
  std::string columns = "*";
  if (wanted && !wanted->empty()) {
    std::vector<std::string> names;
    for (int i = 0; i < wanted->count(); ++i) names.push_back((*wanted)[i]);
    columns = nameList(names);
  }
  out.push_back("CREATE TABLE " + target.sql() + " (" + joinDefinitions(d.items) + ")" + d.suffix);
  out.push_back("INSERT INTO " + target.sql() + (columns == "*" ? "" : " (" + columns + ")") + " SELECT " + columns +
                " FROM " + source.sql() + (wherestr.empty() ? "" : " WHERE " + wherestr));
  return true;
}

// Drops target, creates it with source's definitions and copies the rows, as one unit: a copy
// that fails leaves target as it was. False, with nothing dropped, when source has no definition.
bool copyOver(TliteDB& db, const Ttable& source, const Ttable& target, const TStringList* wanted,
              const std::string& wherestr) {
  std::vector<std::string> s = {"DROP TABLE IF EXISTS " + target.sql()};
  if (!copyStatements(db, source, target, wanted, wherestr, s)) return false;
  return runAsOne(db, s);
}

// Puts a copy of source in target's place. A table copied onto one of the same name goes
// through the work name "x-" + the name and is renamed at the end; any other copy is made
// under its own name. Drop, copy and rename run as one unit, so a copy that fails leaves the
// target as it was.
bool replaceByCopy(TliteDB& db, const Ttable& source, const Ttable& target, const TStringList* wanted,
                   const std::string& wherestr) {
  if (!existsIn(db, source)) {
    // said, and the target left as it is: a copy from a table that is not there would
    // otherwise look done
    db.RaiseError("No table " + source.lookup() + " to copy", "");
    return false;
  }
  if (!sameText(source.name, target.name)) return copyOver(db, source, target, wanted, wherestr);
  Ttable work{target.schema, "x-" + target.name};
  std::vector<std::string> s = {"DROP TABLE IF EXISTS " + work.sql()};
  if (!copyStatements(db, source, work, wanted, wherestr, s)) return false;
  s.push_back("DROP TABLE IF EXISTS " + target.sql());
  s.push_back("ALTER TABLE " + work.sql() + " RENAME TO " + quoteName(target.name));
  return runAsOne(db, s);
}

}  // namespace

namespace {
Ttable localOrQualified(const std::string& name) { return {"", name, name.find(".'") != std::string::npos}; }
}  // namespace

// The target is dropped only once the source's definition is found, in the transaction that
// creates it again: a missing source leaves the target as it was. A qualified target is not
// dropped. A failing statement is reported by the connection and the answer stays true.
bool TliteDB::copyTableStructure(const std::string& source, const std::string& target, const TStringList& columnswanted) {
  Ttable t = localOrQualified(target);
  std::vector<std::string> copy;
  if (!copyStatements(*this, localOrQualified(source), t, &columnswanted, "", copy)) return false;
  std::vector<std::string> s;
  if (!t.qualified) s.push_back("DROP TABLE IF EXISTS " + t.sql());
  s.push_back(copy[0]);
  runAsOne(*this, s);
  return true;
}

bool TliteDB::copyTableStructure(const std::string& source, const std::string& target) {
  return copyTableStructure(source, target, TStringList());
}

bool TliteDB::copyTable(const std::string& source, const std::string& target, const std::string& wherestr) {
  return copyTable(source, target, wherestr, TStringList());
}

bool TliteDB::copyTable(const std::string& source, const std::string& target, const std::string& wherestr,
                        const TStringList& columnswanted) {
  return docopyTable(source, target, true, columnswanted, wherestr);
}

bool TliteDB::docopyTable(const std::string& source, const std::string& target, bool addToList,
                          const TStringList& columnswanted, const std::string& wherestr) {
  // the target is dropped before the rows are read: a table copied onto itself comes out
  // empty. Once the source's definition is found the answer is true; a failing statement is
  // reported by the connection and leaves the target as it was
  Ttable t = localOrQualified(target);
  std::vector<std::string> s;
  if (!t.qualified) s.push_back("DROP TABLE IF EXISTS " + t.sql());
  if (!copyStatements(*this, localOrQualified(source), t, &columnswanted, wherestr, s)) return false;
  runAsOne(*this, s);
  // the copy reads the table list again, so the list always holds the tables there are; it is
  // never left without a table that exists, whatever addToList says
  if (addToList && ftables->indexOf(target) < 0) ftables->add(target);
  return true;
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const std::string& wherestr) {
  return ImportTable(localTable, database, table, wherestr, TStringList());
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const std::string& wherestr, const TStringList& columnswanted) {
  if (!attach(*this, database)) return false;
  bool ok = replaceByCopy(*this, {attachment, table}, {"", localTable}, &columnswanted, wherestr);
  detach(*this);
  return ok;
}

bool TliteDB::ImportTables(const std::string& database, const TStringList& names) {
  if (!attach(*this, database)) return false;
  bool ok = true;
  for (int i = 0; i < names.count(); ++i)
    ok = replaceByCopy(*this, {attachment, names[i]}, {"", names[i]}, nullptr, "") && ok;
  detach(*this);
  return ok;
}

bool TliteDB::Replace(const std::string& filename) {
  // every table of this database goes first; then the file's tables come in
  gettables();
  TStringList mine;
  for (int i = 0; i < tables().count(); ++i) mine.add(tables()[i]);
  for (int i = 0; i < mine.count(); ++i)
    if (mine[i].rfind("sqlite_", 0) != 0) ExecSQL("DROP TABLE " + quoteName(mine[i]));
  gettables();
  if (!attach(*this, filename)) return false;
  TStringList theirs;
  TSQLiteStmt st = start("SELECT name FROM " + quoteName(attachment) +
                         ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  if (st) {
    while (getnext(st)) theirs.add(getstr(st, 0));
    finish(st);
  }
  bool ok = true;
  for (int i = 0; i < theirs.count(); ++i) ok = replaceByCopy(*this, {attachment, theirs[i]}, {"", theirs[i]}, nullptr, "") && ok;
  detach(*this);
  return ok;
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const std::string& indexcol, const std::string& wherestr, bool overwriteExistingOfSameName) {
  std::vector<std::string> local;
  {
    TSQLiteStmt st = start("SELECT " + quoteName(indexcol) + " FROM " + quoteName(localTable));
    while (getnext(st)) local.push_back(lowerAscii(getstr(st, 0)));
    finish(st);
  }
  if (!attach(*this, database)) return false;
  Ttable other{attachment, table};
  std::vector<std::string> keys;
  TSQLiteStmt st = start("SELECT " + quoteName(indexcol) + " FROM " + other.sql() + (wherestr.empty() ? "" : " WHERE " + wherestr));
  if (st) {
    while (getnext(st)) keys.push_back(getstr(st, 0));
    finish(st);
  }
  bool inserted = false;
  // inside a caller's transaction the begin is refused (reported) and the end commits it
  beginUpdate();
  std::string where = " WHERE " + quoteName(indexcol) + " = ?";
  for (const auto& k : keys) {
    bool present = std::find(local.begin(), local.end(), lowerAscii(k)) != local.end();
    if (present && !overwriteExistingOfSameName) continue;
    if (present) ExecSQLwith("DELETE FROM " + quoteName(localTable) + where, {k});
    // every key of the other table in turn against the local keys read before: a key held
    // twice there is inserted twice, each time with every row of that key
    ExecSQLwith("INSERT INTO " + quoteName(localTable) + " SELECT * FROM " + other.sql() + where, {k});
    inserted = true;
  }
  endUpdate();
  detach(*this);
  return inserted;
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const std::string& wherestr) {
  // the condition is required: an empty one fails as a statement (reported) and appends
  // nothing. The insert reports its own failure; the answer is true once it has run
  std::string where = " WHERE " + wherestr;
  if (!database.empty() && database != fname) {
    if (!attach(*this, database)) return false;
    runAsOne(*this, {"INSERT INTO " + quoteName(localTable) + " SELECT * FROM " + Ttable{attachment, table}.sql() + where});
    detach(*this);
    return true;
  }
  runAsOne(*this, {"INSERT INTO " + quoteName(localTable) + " SELECT * FROM " + quoteName(table) + where});
  return true;
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& table, const std::string& wherestr) {
  return AppendRecords(localTable, fname, table, wherestr);
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const std::string& wherestr) {
  return ExportTable(localTable, TStringList(), database, table, wherestr);
}

bool TliteDB::ExportTable(const std::string& localTable, const TStringList& columnswanted, const std::string& database,
                          const std::string& table, const std::string& wherestr) {
  if (!attach(*this, database)) return false;
  Ttable target{attachment, table};
  bool ok;
  if (!sameText(localTable, table) && existsIn(*this, target)) {
    // a table of another name that the file already has: its creation is refused (and
    // reported), and the rows are added to it
    std::vector<std::string> s;
    ok = copyStatements(*this, {"", localTable}, target, &columnswanted, wherestr, s);
    if (ok) {
      ExecSQL(s[0]);
      ok = runAsOne(*this, {s[1]});
    }
  } else {
    ok = replaceByCopy(*this, {"", localTable}, target, &columnswanted, wherestr);
  }
  detach(*this);
  return ok;
}
