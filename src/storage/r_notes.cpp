/*
 * Keeps named entries in one table of a working database file, where an entry is a text, the bytes
 * of an attached file, or the path of a linked one. Bytes from a blob cell are written to a
 * temporary file, opened by setdata, changed through write, and read back from disk by
 * setColumnNotes. The store owns its working file: clear, run by setdata and the destructor,
 * deletes it unless preserveFile is set, so changes must be saved before that. Names and texts
 * pass through stored on the way in and unstored on the way out.
 */
#include "storage/r_notes.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"
#include "storage/r_liteRead.h"
#include "storage/r_sqlite.h"

#include <ctime>
#include <exception>

namespace {
// texts stored as the table cursor stores them: single quotes doubled
std::string stored(const std::string& s) { return q ? q->k(s) : s; }
// Searches must use the doubled form too: Joe's map lies in the table as Joe''s map, so the raw
// name would find no row. Without q both functions leave the text as it is.
std::string unstored(const std::string& s) { return q ? q->dequote(s) : s; }

std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string tempName(const std::string& ext) {
  return os ? os->tempfilename(ext) : std::string();
}

void addSorted(TStringList& list, const std::string& name) {
  if (list.indexOf(name) < 0) list.add(name);
  list.sort();
}

void removeName(TStringList& list, const std::string& name) {
  int i = list.indexOf(name);
  if (i >= 0) list.deleteAt(i);
}
}  // namespace

Tnotes::Tnotes()
    : db(std::make_unique<TliteDB>()), fusernames(std::make_unique<TStringList>()),
      fsysnames(std::make_unique<TStringList>()), tempnames(std::make_unique<TStringList>()) {}

Tnotes::~Tnotes() { clear(); }

int Tnotes::getcount() const { return fusernames->count() + fsysnames->count(); }

void Tnotes::clear() {
  std::string step = "close";
  try {
    // The reader was made on this connection, so it goes before the close, and the file is deleted
    // after it. step records how far this got, for the message if one of them throws.
    lr.reset();
    db->close();
    step = "bundle";
    if (!fdatabase.empty() && !preserveFile) deleteFile(fdatabase);
    step = "copies";
    for (int i = 0; i < tempnames->count(); ++i) {
      std::string line = (*tempnames)[i];
      size_t p = line.find('=');
      if (p != std::string::npos) deleteFile(line.substr(p + 1));
    }
  } catch (const std::exception&) {
    errmsg("Tnotes clear: " + step);
  }
  fdatabase.clear();
  tempnames->clear();
  fusernames->clear();
  fsysnames->clear();
  fchanged = false;
}

void Tnotes::setdata(const std::string& file) {
  // clear has to come before the new path is set: run after it, it would delete the file about to
  // be opened. It also removes the bundle that was open, unless preserveFile is set.
  clear();
  fdatabase = file;
  db->setfile(file);
  if (!db->tableExists("notes")) {
    db->startTable("notes");
    for (const char* c : {"name", "date", "is system", "type", "text", "filename"}) db->addField(c, ftString);
    db->addField("file", ftBlob);
    db->finishTable();
  }
  lr = std::make_unique<TliteRead>(db.get(), "notes");
  TSQLiteStmt st = db->start("SELECT `name`, `is system` FROM notes");
  while (st && db->getnext(st)) {
    std::string name = unstored(db->getstr(st, 0));
    addSorted(db->getstr(st, 1) == "yes" ? *fsysnames : *fusernames, name);
  }
  db->finish(st);
}

bool Tnotes::LoadFromMem(const TMemoryStream& mem) {
  // The bytes become a working file that the store owns from setdata on. When no temporary name
  // can be had or the write fails, setdata is not reached and the bundle already open stays as it
  // was.
  std::string f = tempName("QVnotes");
  if (f.empty() || !writeFileAtomic(f, std::string_view(reinterpret_cast<const char*>(mem.memory()),
                                                        static_cast<size_t>(mem.size()))))
    return false;
  setdata(f);
  return true;
}

void Tnotes::ensureBundle() {
  if (fdatabase.empty()) setdata(tempName("notes"));
}

bool Tnotes::exists(const std::string& name) {
  if (fdatabase.empty()) return false;
  TSQLiteStmt st = db->cached("SELECT 1 FROM notes WHERE `name` = ?", {stored(name)});
  bool found = st && db->getnext(st);
  if (st) db->release(st);
  return found;
}

std::string Tnotes::read(const std::string& name, const std::string& column) {
  if (fdatabase.empty()) return "";
  // A column name cannot be a bound parameter, so it goes into the statement text and must be one
  // of the names made in setdata. A missing entry and an empty value both give an empty string.
  TSQLiteStmt st = db->cached("SELECT `" + column + "` FROM notes WHERE `name` = ?", {stored(name)});
  std::string v;
  while (st && db->getnext(st)) v = unstored(db->getstr(st, 0));
  if (st) db->release(st);
  return v;
}

bool Tnotes::write(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts,
                   const TMemoryStream* blob, bool systemEntry) {
  ensureBundle();
  if (fdatabase.empty()) return false;
  // Decides between INSERT and UPDATE. systemEntry counts just for a new row; an existing one
  // keeps its mark unless texts holds that column, which is how addSystemKey marks it.
  bool isNew = !exists(name);
  std::vector<std::string> columns;
  std::vector<std::string> values;
  if (isNew) {
    columns.push_back("name");
    values.push_back(stored(name));
    if (systemEntry) {
      columns.push_back("is system");
      values.push_back("yes");
    }
  }
  for (const auto& [c, v] : texts) {
    columns.push_back(c);
    values.push_back(stored(v));
  }
  std::string sql;
  if (isNew) {
    std::string names, marks;
    for (size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", `" : "`") + columns[i] + "`";
      marks += i ? ", ?" : "?";
    }
    if (blob) {
      names += ", `file`";
      marks += ", ?";
    }
    sql = "INSERT INTO notes (" + names + ") VALUES (" + marks + ")";
  } else {
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", `" : "`") + columns[i] + "` = ?";
    if (blob) sql += std::string(sql.empty() ? "" : ", ") + "`file` = ?";
    if (sql.empty()) return true;
    sql = "UPDATE notes SET " + sql + " WHERE `name` = ?";
  }
  std::vector<TsqlValue> bound(values.begin(), values.end());
  // The zero holds the blob's place in the parameter order and is bound over before the step. With
  // type, date and filename for an existing entry, the texts are 1 to 3, the blob 4 and the
  // searched name 5.
  if (blob) bound.emplace_back(int64_t{0});
  if (!isNew) bound.emplace_back(stored(name));
  // A transaction the caller has open is joined; one is started, and later ended, here just when
  // none was running.
  bool own = !db->inTrans && db->beginUpdate();
  TSQLiteStmt st = db->cached(sql, bound);
  bool ok = st != nullptr;
  if (st) {
    if (blob) {
      int p = static_cast<int>(values.size()) + 1;
      if (blob->size() > 0)
        q->SQLite3_BindBlob(st, p, blob->memory(), static_cast<int>(blob->size()), TsqlBase::transient());
      else
        q->SQLite3_BindNull(st, p);
    }
    int rc = q->Sqlite3_Step(st);
    ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) db->RaiseError("Error executing SQL statement\rError: " + q->errorMessage(rc), sql);
    db->release(st);
  }
  if (!ok) db->statementFailed();
  if (own) db->endUpdate();
  if (!ok) return false;
  if (isNew && systemEntry) addSorted(*fsysnames, name);
  fchanged = true;
  return true;
}

void Tnotes::addSystemKey(const std::string& name) {
  if (exists(name)) write(name, {{"is system", "yes"}}, nullptr, true);
  else write(name, {}, nullptr, true);
}

std::string Tnotes::gettext(const std::string& name) { return read(name, "text"); }

void Tnotes::settext(const std::string& name, const std::string& value) { write(name, {{"text", value}}, nullptr, true); }

std::string Tnotes::getfname(const std::string& name) {
  // the copy made on the first request
  std::string known = tempnames->values(name);
  if (!known.empty()) return known;
  if (fdatabase.empty()) return "";
  // The stored type serves as the temporary file's extension. Once the copy is noted in tempnames,
  // later requests return the same path without reading the blob, and clear or deleteAll deletes
  // it.
  std::string ext = read(name, "type");
  TSQLiteStmt st = db->cached("SELECT `file` FROM notes WHERE `name` = ?", {stored(name)});
  TMemoryStream m;
  while (st && db->getnext(st)) db->getBlob(st, 0, m);
  if (st) db->release(st);
  std::string f = tempName(ext);
  if (f.empty() ||
      !writeFileAtomic(f, std::string_view(reinterpret_cast<const char*>(m.memory()), static_cast<size_t>(m.size()))))
    return "";
  tempnames->setValues(name, f);
  return f;
}

bool Tnotes::setfname(const std::string& name, const std::string& value) {
  if (!fileExists(value)) return false;
  std::string bytes;
  if (!readFileBytes(value, bytes)) return false;
  TMemoryStream m;
  m.write(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::string ext = Tos::getEXT(Tos::getFileType(value));
  return write(name, {{"type", ext}, {"date", nowText()}, {"filename", value}}, &m, false);
}

bool Tnotes::add(const std::string& filename) {
  // The bare file name is the key, so adding map.txt from one folder and then from another leaves
  // one entry with the second file's contents. The name is listed here, after the row is stored,
  // because write lists just new system entries.
  std::string name = Tos::ExtractFileName(filename);
  if (!setfname(name, filename)) return false;
  addSorted(*fusernames, name);
  return true;
}

bool Tnotes::setLink(const std::string& name, const std::string& value) {
  if (!fileExists(value)) return false;
  return write(name, {{"type", "link"}, {"filename", value}}, nullptr, false);
}

bool Tnotes::addAsLink(const std::string& filename) {
  std::string name = Tos::ExtractFileName(filename);
  if (!setLink(name, filename)) return false;
  addSorted(*fusernames, name);
  return true;
}

std::string Tnotes::getLink(const std::string& name) { return isLink(name) ? read(name, "filename") : ""; }

std::string Tnotes::getOriginal(const std::string& name) { return read(name, "filename"); }

bool Tnotes::isLink(const std::string& name) { return read(name, "type") == "link"; }

bool Tnotes::deleteKey(const std::string& name) {
  if (!exists(name)) return false;
  if (!db->execCached("DELETE FROM notes WHERE `name` = ?", {stored(name)})) return false;
  removeName(*fusernames, name);
  removeName(*fsysnames, name);
  fchanged = true;
  return true;
}

void Tnotes::deleteAll() {
  if (!fdatabase.empty() && db->ExecSQL("DELETE FROM notes")) fchanged = true;
  for (int i = 0; i < tempnames->count(); ++i) {
    std::string line = (*tempnames)[i];
    size_t p = line.find('=');
    if (p != std::string::npos) deleteFile(line.substr(p + 1));
  }
  tempnames->clear();
}

bool Tnotes::rename(const std::string& oldname, const std::string& newname) {
  // A taken new name is refused, since reads find entries by name alone; renaming an entry to its
  // own name returns false for the same reason.
  if (newname.empty() || !exists(oldname) || exists(newname)) return false;
  if (!db->execCached("UPDATE notes SET `name` = ? WHERE `name` = ?", {stored(newname), stored(oldname)})) return false;
  fchanged = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The connection's exchange of a whole bundle with one blob cell

namespace {
// the smallest file a bundle database can be: its header page and the notes table's page
constexpr int64_t smallestBundle = 2000;
}  // namespace

bool TliteDB::getColumnNotes(const std::string& table, const std::string& colName, const Twhere& where,
                             Tnotes& notes) {
  TMemoryStream mem;
  if (!getColumnBlob(table, colName, where, mem) || mem.size() < smallestBundle) return false;
  try {
    // the store's own working file goes first, kept or not; LoadFromMem gives it a fresh one
    if (!notes.db->database().empty()) {
      // A copy taken before setfile empties the connection's path, as the path is still needed for
      // the delete. A cell too small to be a bundle has already returned, so this file is given up
      // just when there are bytes to replace it.
      const std::string working = notes.db->database();
      notes.lr.reset();
      notes.db->close();
      notes.db->setfile("");
      if (!deleteFile(working)) errmsg("Tlitedb getcolumnnotes");
    }
    notes.LoadFromMem(mem);
    return true;
  } catch (const std::exception&) {
    errmsg("Tlitedb getcolumnnotes 2");
    return false;
  }
}

bool TliteDB::setColumnNotes(const std::string& table, const std::string& colName, const Twhere& where,
                             Tnotes& notes) {
  const std::string file = notes.db->database();
  if (file.empty()) return false;
  // The file is read from disk, so the vacuum comes first: it rebuilds the database without the
  // pages freed by deletions, and the cell does not carry them.
  notes.db->vacuum();
  TMemoryStream mem;
  if (!mem.loadFromFile(file)) return false;
  return setColumnBlob(table, colName, where, &mem);
}
