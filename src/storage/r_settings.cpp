/*
 * Stores settings as rows of group and key, each with a text value and a blob, in a table named by
 * ftable. The forms that take a connection do the work on the database they are given; the short
 * ones at the end pass the object's own. Numbers and truth values are turned into text and go
 * through readString and writestring. Each operation on a connection runs init first, so a
 * database seen for the first time gets its table. fchanges rises with writes, erasures and
 * changes of table.
 */
#include "storage/r_settings.h"

#include "services/r_base_stream.h"
#include "platform/p_strings.h"
#include "storage/r_sqlite.h"

#include <algorithm>

namespace {

// Made by the first settings() call. release destroys it, so references handed out earlier must
// not be used afterwards; a later settings() opens a new one.
std::unique_ptr<TsettingsDB> instance;

// Group and key compare exactly. Both are bound, as is every value written, never put into
// a statement's text: a folder name with an apostrophe or a text holding a NUL is stored and
// found as it is.
Twhere condition(const std::string& group, const std::string& key) {
  return {"`group` = ? AND `key` = ?", {group, key}};
}

}  // namespace

TsettingsDB& r_settings::settings() {
  if (!instance) instance = std::make_unique<TsettingsDB>();
  return *instance;
}

void r_settings::release() { instance.reset(); }

std::string r_settings::configDatabase(const std::string& name) {
  const std::string file = (os ? os->configdir() : std::string()) + name;
  if (!os || !os->configReadOnly()) return file;
  // With a read-only configuration folder the program works on a temporary copy, so what it writes
  // does not reach the original. The path is returned even when copying failed, and each call
  // makes a copy anew.
  const std::string copy = os->tempfilename("db");
  std::string why;
  if (!TliteDB::copyWhole(file, copy, why)) ::log("the copy of " + file + " could not be made (" + why + "); it starts empty");
  return copy;
}

TsettingsDB::TsettingsDB() { open(os ? os->appname() : std::string()); }

TsettingsDB::TsettingsDB(const std::string& appname) { open(appname); }

void TsettingsDB::open(const std::string& appname) {
  ++fchanges;
  st = std::make_unique<TStringList>();
  db = std::make_unique<TliteDB>();
  ftable = "settings";
  db->setfile(r_settings::configDatabase(appname + ".db"));
  init(*db);
}

TsettingsDB::~TsettingsDB() {
  db.reset();
  st.reset();
}

void TsettingsDB::setTable(const std::string& name) {
  ftable = name;
  ++fchanges;
  // The object's own database gets the table now; another connection gets it at its next
  // operation, which runs init with the new name.
  init(*db);
}

void TsettingsDB::init(TliteDB& d) {
  if (!d.tableExists(ftable)) {
    d.startTable(ftable);
    // Column order matters: rows are added by position, and writestring and writeBlob list their
    // parameters as group, key, value, blob.
    d.addField("group", ftString);
    d.addField("key", ftString);
    d.addField("value", ftString);
    d.addField("blob", ftBlob);
    d.finishTable();
  } else if (!d.columnExists(ftable, "blob")) {
    // a table made before blobs were kept gets its blob column, so that every operation works;
    // inside the caller's transaction the change joins it (a second BEGIN would be refused)
    bool own = !d.inTrans && d.beginUpdate();
    d.ExecSQL("ALTER TABLE " + quoteName(ftable) + " ADD COLUMN 'blob' BLOB");
    if (own) d.endUpdate();
  }
}

std::string TsettingsDB::readString(TliteDB& d, const std::string& tablename, const std::string& group,
                                    const std::string& key, const std::string& deflt) {
  init(d);
  const Twhere cond = condition(group, key);
  // Existence is tested apart from the value, so an empty text that was stored comes back as empty
  // and not as deflt. A row made by writeBlob has an empty text as well.
  if (!d.exists(tablename, cond)) return deflt;
  return d.getS(tablename, "value", cond.text, cond.values);
}

void TsettingsDB::writestring(TliteDB& d, const std::string& tablename, const std::string& group,
                              const std::string& key, const std::string& value) {
  ++fchanges;
  init(d);
  // In the new row's parameters the stream is ?1 and the texts follow: group view, key zoom and
  // value 3 are ?2, ?3 and ?4, giving the row view, zoom, 3, NULL.
  const Twhere cond = condition(group, key);
  if (d.exists(tablename, cond))
    // inside a transaction of the caller the update joins it: taking one of its own there
    // would report "Transaction already open" for a value that is stored all the same
    d.setColumnValue(tablename, "value", cond, value, !d.inTrans);
  else
    // the blob parameter is given no stream: a row made by a text write has a NULL blob
    d.addnewRow(tablename, "?2, ?3, ?4, ?1", {nullptr}, {group, key, value});
}

std::string TsettingsDB::readString(TliteDB& d, const std::string& group, const std::string& key,
                                    const std::string& deflt) {
  return readString(d, ftable, group, key, deflt);
}

void TsettingsDB::writestring(TliteDB& d, const std::string& group, const std::string& key, const std::string& value) {
  writestring(d, ftable, group, key, value);
}

double TsettingsDB::readDouble(TliteDB& d, const std::string& group, const std::string& key, double deflt) {
  return Tos::StrToDoubleUK(readString(d, group, key, Tos::DoubleToStrUK(6, deflt)));
}

void TsettingsDB::writeDouble(TliteDB& d, const std::string& group, const std::string& key, double value) {
  writestring(d, group, key, Tos::DoubleToStrUK(6, value));
}

void TsettingsDB::writeDouble(TliteDB& d, const std::string& group, const std::string& key, double value,
                              int decplaces) {
  // no count of decimals is a whole number, never the scientific form
  writestring(d, group, key, Tos::DoubleToStrUK(std::max(decplaces, 0), value));
}

int TsettingsDB::readInt(TliteDB& d, const std::string& group, const std::string& key, int deflt) {
  return Tos::StrToInt(readString(d, group, key, std::to_string(deflt)));
}

void TsettingsDB::writeInt(TliteDB& d, const std::string& group, const std::string& key, int value) {
  writestring(d, group, key, std::to_string(value));
}

bool TsettingsDB::readBool(TliteDB& d, const std::string& group, const std::string& key, bool deflt) {
  // A stored text other than exactly yes reads as false, 1 and Yes included; deflt matters just
  // when the entry is missing.
  return readString(d, group, key, Tos::BoolAsStr(deflt)) == "yes";
}

void TsettingsDB::writeBool(TliteDB& d, const std::string& group, const std::string& key, bool value) {
  writestring(d, group, key, Tos::BoolAsStr(value));
}

bool TsettingsDB::readBlob(TliteDB& d, const std::string& group, const std::string& key, TMemoryStream& mem) {
  init(d);
  const Twhere cond = condition(group, key);
  if (!d.exists(ftable, cond)) {
    mem.setSize(0);
    return false;
  }
  // False also for a row whose blob is NULL or empty, such as one made by writestring; exists
  // tells that apart from a missing entry.
  return d.getColumnBlob(ftable, "blob", cond, mem) && mem.size() > 0;
}

void TsettingsDB::writeBlob(TliteDB& d, const std::string& group, const std::string& key, const TMemoryStream* mem) {
  ++fchanges;
  init(d);
  const Twhere cond = condition(group, key);
  if (d.exists(ftable, cond))
    d.setColumnBlob(ftable, "blob", cond, mem);
  else
    d.addnewRow(ftable, "?2, ?3, '', ?1", {mem}, {group, key});
}

bool TsettingsDB::exists(TliteDB& d, const std::string& group, const std::string& key) {
  init(d);
  return d.exists(ftable, condition(group, key));
}

void TsettingsDB::eraseValue(TliteDB& d, const std::string& group, const std::string& key) {
  ++fchanges;
  // exists runs init, so the table is there for the delete. The whole row goes, text and blob
  // together.
  if (exists(d, group, key))
    d.Delete(ftable, condition(group, key));
}

void TsettingsDB::eraseSection(TliteDB& d, const std::string& group) {
  ++fchanges;
  init(d);
  d.Delete(ftable, Twhere("`group` = ?", {group}));
}

TStringList& TsettingsDB::getSection(TliteDB& d, const std::string& group) {
  // st belongs to the object and is shared by calls on different connections: the next getSection
  // overwrites the list a caller still holds, so copy what must last. The statement asks for no
  // order, so none can be relied on, and a failed start gives an empty list.
  st->clear();
  init(d);
  TSQLiteStmt s = d.start("SELECT `key`, `value` FROM " + quoteName(ftable) + " WHERE `group` = ?", {group});
  if (!s) return *st;
  while (d.getnext(s)) st->add(d.getstr(s, 0) + "=" + d.getstr(s, 1));
  d.finish(s);
  return *st;
}

// fchanges is raised once per write, in the long forms, so these must not raise it again.
std::string TsettingsDB::readString(const std::string& group, const std::string& key, const std::string& deflt) {
  return readString(*db, group, key, deflt);
}
void TsettingsDB::writestring(const std::string& group, const std::string& key, const std::string& value) {
  writestring(*db, group, key, value);
}
double TsettingsDB::readDouble(const std::string& group, const std::string& key, double deflt) {
  return readDouble(*db, group, key, deflt);
}
void TsettingsDB::writeDouble(const std::string& group, const std::string& key, double value) {
  writeDouble(*db, group, key, value);
}
int TsettingsDB::readInt(const std::string& group, const std::string& key, int deflt) {
  return readInt(*db, group, key, deflt);
}
void TsettingsDB::writeInt(const std::string& group, const std::string& key, int value) {
  writeInt(*db, group, key, value);
}
bool TsettingsDB::readBool(const std::string& group, const std::string& key, bool deflt) {
  return readBool(*db, group, key, deflt);
}
void TsettingsDB::writeBool(const std::string& group, const std::string& key, bool value) {
  writeBool(*db, group, key, value);
}
void TsettingsDB::eraseSection(const std::string& group) { eraseSection(*db, group); }
TStringList& TsettingsDB::getSection(const std::string& group) { return getSection(*db, group); }
