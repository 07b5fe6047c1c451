#include "storage/r_recent2.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "services/r_fileBase.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"

std::unique_ptr<Trecent2> recent2;

namespace {

// Every name, key and value reaches the statements as a bound parameter: file names and
// locations come from the user and may hold any character.

// whether the bound statement answers a row; its first column into text when it does
bool firstText(TliteDB& db, const std::string& sql, const std::vector<TsqlValue>& values, std::string* text) {
  if (!db.valid()) return false;
  TSQLiteStmt stmt = db.cached(sql, values);
  if (!stmt) return false;
  bool found = db.getnext(stmt);
  // text keeps what it held when no row is found, so getLoc and getCopy return an empty string for
  // an unknown name. The statement comes from the cache and is released on both outcomes.
  if (found && text) *text = db.getstr(stmt, 0);
  db.release(stmt);
  return found;
}
}  // namespace

Trecent2::Trecent2() : db(std::make_unique<TliteDB>()) {
  max = 12;
  db->setfile(r_settings::configDatabase("recent.db"));
  if (!db->valid()) {
    // the connection has said why once; the program goes on without its recent list
    db->suppressErrorMessages = true;
    return;
  }
  if (!db->tableExists("files")) {
    db->startTable("files");
    db->addField("name", ftString);
    db->addField("table", ftString);
    db->addField("ftype", ftInteger);
    db->addField("datetime", ftFloat);
    db->finishTable();
  }
  if (!db->tableExists("settings")) {
    db->startTable("settings");
    db->addField("group", ftString);
    db->addField("key", ftString);
    db->addField("value", ftString);
    db->finishTable();
  }
  if (!db->tableExists("locations")) {
    db->startTable("locations");
    db->addField("key", ftString);
    db->addField("value", ftString);
    db->addField("copyright", ftString);
    db->finishTable();
  }
  if (readSetting("legacy", "recent imported", "no") != "yes") importOld();
  purge(180);
}

Trecent2::~Trecent2() { db.reset(); }

// One row per file and table: a use sets the time of the row there is, else adds one.
void Trecent2::record(const std::string& filename, const std::string& tablename, double when) {
  // Six decimals of a day are about a tenth of a second. A new row gets the number read back from
  // this text, so both branches store the time with the same rounding.
  const std::string day = Tos::DoubleToStrUK(6, when);
  const Twhere same("`name` = ? AND `table` = ?", {filename, tablename});
  if (db->exists("files", same))
    db->setColumnValue("files", "datetime", same, day);
  else
    db->addnewRow("files", {filename, tablename, int64_t(Tos::getFileType(filename)), Tos::StrToDoubleUK(day)});
}

void Trecent2::add(const std::string& filename) { add(filename, ""); }

void Trecent2::add(const std::string& filename, const std::string& tablename) {
  record(filename, tablename, nowDateTime());
}

bool Trecent2::getRecent(const bSet& ftypes, TStringList& list) {
  list.clear();
  std::string codes;
  for (int c = 0; c < 256; ++c)
    if (ftypes[c]) codes += (codes.empty() ? "" : ",") + std::to_string(c);
  // Directories are accepted just when folders are the sole type asked for; in a mixed set each
  // name must pass FileExists.
  bool foldersOnly = ftypes.count() == 1 && ftypes[fileFolder];
  TSQLiteStmt s =
      db->start("SELECT `name`, `table` FROM `files` WHERE ftype IN (" + codes + ") ORDER BY datetime DESC;");
  // Rows whose file is gone do not count towards max, so the statement has no LIMIT: with 15 rows,
  // a max of 12 and the two newest missing, rows 3 to 14 are listed.
  while (list.count() < max && db->getnext(s)) {
    std::string name = db->getstr(s, 0);
    bool counts = foldersOnly ? (Tos::DirectoryExists(name) || Tos::FileExists(name)) : Tos::FileExists(name);
    if (!counts) continue;
    std::string table = db->getstr(s, 1);
    list.add(table.empty() ? name : name + " [" + table + "]");
  }
  db->finish(s);
  return !list.empty();
}

bool Trecent2::getRecent(int ftype, TStringList& list) {
  list.clear();
  TSQLiteStmt s =
      db->start("SELECT name FROM `files` WHERE ftype = " + std::to_string(ftype) + " ORDER BY datetime DESC;");
  while (list.count() < max && db->getnext(s)) list.add(db->getstr(s, 0));
  db->finish(s);
  return !list.empty();
}

void Trecent2::purge(int daysOld) {
  // With now at 45000.5 and 180 days the limit is 44820.5: a row at 44820.4 goes, one at exactly
  // the limit stays.
  db->Delete("files", "datetime < " + Tos::DoubleToStrUK(6, nowDateTime() - daysOld));
}

std::string Trecent2::readSetting(const std::string& group, const std::string& key, const std::string& deflt) {
  std::string value;
  // deflt stands in for a missing row, not for an empty value, which is returned as stored.
  return firstText(*db, "SELECT `value` FROM `settings` WHERE `group` = ? AND `key` = ?", {group, key}, &value) ? value
                                                                                                             : deflt;
}

void Trecent2::writeSetting(const std::string& group, const std::string& key, const std::string& value) {
  const Twhere same("`group` = ? AND `key` = ?", {group, key});
  if (db->exists("settings", same))
    db->setColumnValue("settings", "value", same, value);
  else
    db->addnewRow("settings", {group, key, value});
}

std::string Trecent2::getLoc(const std::string& name) {
  std::string value;
  firstText(*db, "SELECT `value` FROM `locations` WHERE `key` = ?", {name}, &value);
  return value;
}

std::string Trecent2::getCopy(const std::string& name) {
  std::string value;
  firstText(*db, "SELECT `copyright` FROM `locations` WHERE `key` = ?", {name}, &value);
  return value;
}

void Trecent2::setLoc(const std::string& name, const std::string& value) {
  const Twhere same("`key` = ?", {name});
  if (db->exists("locations", same))
    db->setColumnValue("locations", "value", same, value);
  else
    db->addnewRow("locations", {name, value, std::string()});
}

void Trecent2::setCopy(const std::string& name, const std::string& value) {
  const Twhere same("`key` = ?", {name});
  if (db->exists("locations", same))
    db->setColumnValue("locations", "copyright", same, value);
  else
    db->addnewRow("locations", {name, std::string(), value});
}

// The recent-files ini of earlier versions, read once into the table.
void Trecent2::importOld() {
  std::string legacy = os->configdir() + Tos::ExtractFilePrefix(programFile()) + "-recent.ini";
  if (Tos::FileExists(legacy)) {
    TQVini ini(legacy, true);
    TStringList names;
    ini.ReadSections(names);
    if (!dateman) dateman = std::make_unique<TdateMan>();
    for (int i = 0; i < names.count(); ++i) {
      if (names[i] == "fonts" || names[i] == "epsg" || names[i] == "groups") continue;
      const TStringList& lines = *ini.getSection(i);
      for (int j = 0; j < lines.count(); ++j) {
        std::string rest = lines[j];
        std::string name = Tos::GetnextEx(rest, '=');
        if (name.rfind("<mydocs>", 0) == 0) name = LocationOf(5) + name.substr(8);
        std::string table;
        // data.gpkg [roads] has its bracket at 10 and a length of 17, so 5 characters from 11 give
        // roads and the part before gives data.gpkg. The last bracket is searched for, so one in a
        // folder name stays in the name.
        size_t open = name.rfind('[');
        if (!name.empty() && name.back() == ']' && open != std::string::npos) {
          table = Tos::Trim(name.substr(open + 1, name.size() - open - 2));
          name = Tos::Trim(name.substr(0, open));
        }
        record(name, table, dateman->SQLtimeDT(rest));
      }
    }
  }
  // Written with or without an old file, so the search is not repeated at each start. It comes
  // last, so an import that is broken off runs again, and record then updates the rows it already
  // added.
  writeSetting("legacy", "recent imported", "yes");
}
