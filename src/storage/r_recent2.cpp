#include "storage/r_recent2.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "services/r_fileBase.h"
#include "storage/r_sqlite.h"

std::unique_ptr<Trecent2> recent2;

namespace {
constexpr int folderType = 254;

std::string fileCondition(const std::string& filename, const std::string& tablename) {
  return "`name` = " + q->q(filename) + " AND `table` = " + q->q(tablename);
}
std::string groupKey(const std::string& group, const std::string& key) {
  return "`group` = " + q->q(group) + " AND `key` = " + q->q(key);
}
std::string keyCondition(const std::string& name) { return "`key` = " + q->q(name); }
}  // namespace

Trecent2::Trecent2() : db(std::make_unique<TliteDB>()) {
  max = 12;
  db->setfile(os->configdir() + "recent.db");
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

void Trecent2::record(const std::string& filename, const std::string& tablename, double when) {
  std::string cond = fileCondition(filename, tablename);
  std::string day = Tos::DoubleToStrUK(6, when);
  if (db->exists("files", cond))
    db->setColumnValue("files", "datetime", cond, day);
  else
    db->addnewRow("files", q->q(filename) + ", " + q->q(tablename) + ", " +
                               std::to_string(Tos::getFileType(filename)) + ", " + day);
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
  if (codes.empty()) return false;
  bool foldersOnly = ftypes.count() == 1 && ftypes[folderType];
  TSQLiteStmt s =
      db->start("SELECT `name`, `table` FROM `files` WHERE ftype IN (" + codes + ") ORDER BY datetime DESC;");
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
  db->Delete("files", "datetime < " + Tos::DoubleToStrUK(6, nowDateTime() - daysOld));
}

std::string Trecent2::readSetting(const std::string& group, const std::string& key, const std::string& deflt) {
  std::string cond = groupKey(group, key);
  if (!db->exists("settings", cond)) return deflt;
  return db->getS("settings", "value", cond);
}

void Trecent2::writeSetting(const std::string& group, const std::string& key, const std::string& value) {
  std::string cond = groupKey(group, key);
  if (db->exists("settings", cond))
    db->setColumnValue("settings", "value", cond, value);
  else
    db->addnewRow("settings", q->q(group) + ", " + q->q(key) + ", " + q->q(value));
}

std::string Trecent2::getLoc(const std::string& name) {
  std::string cond = keyCondition(name);
  return db->exists("locations", cond) ? db->getS("locations", "value", cond) : "";
}

std::string Trecent2::getCopy(const std::string& name) {
  std::string cond = keyCondition(name);
  return db->exists("locations", cond) ? db->getS("locations", "copyright", cond) : "";
}

void Trecent2::setLoc(const std::string& name, const std::string& value) {
  std::string cond = keyCondition(name);
  if (db->exists("locations", cond))
    db->setColumnValue("locations", "value", cond, value);
  else
    db->addnewRow("locations", q->q(name) + ", " + q->q(value) + ", ''");
}

void Trecent2::setCopy(const std::string& name, const std::string& value) {
  std::string cond = keyCondition(name);
  if (db->exists("locations", cond))
    db->setColumnValue("locations", "copyright", cond, value);
  else
    db->addnewRow("locations", q->q(name) + ", '', " + q->q(value));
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
      TStringList* lines = ini.getSection(i);
      if (!lines) continue;
      for (int j = 0; j < lines->count(); ++j) {
        std::string rest = (*lines)[j];
        std::string name = Tos::GetnextEx(rest, '=');
        if (name.rfind("<mydocs>", 0) == 0) name = LocationOf(5) + name.substr(8);
        std::string table;
        size_t open = name.rfind('[');
        if (!name.empty() && name.back() == ']' && open != std::string::npos) {
          table = Tos::Trim(name.substr(open + 1, name.size() - open - 2));
          name = Tos::Trim(name.substr(0, open));
        }
        if (name.empty()) continue;
        record(name, table, dateman->SQLtimeDT(rest));
      }
    }
  }
  writeSetting("legacy", "recent imported", "yes");
}
