// Named values kept as rows of group, key, value and blob in a table of any open database:
// the program's own settings database and the settings table of every project and cache.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>

class TliteDB;
class TMemoryStream;
class TStringList;

class TsettingsDB : public TqvObject {
public:
  // opens configuration folder + appname + ".db"; without a name the program's own name
  TsettingsDB();
  explicit TsettingsDB(const std::string& appname);
  ~TsettingsDB() override;
  const char* className() const override { return "TsettingsDB"; }
  const char* unitName() const override { return "r_settings"; }

  // the table every operation works on, "settings" unless changed; setting it also makes
  // the table in the program's own database
  const std::string& tableName() const { return ftable; }
  void setTable(const std::string& name);
  // makes sure the current table exists in the database
  void init(TliteDB& db);

  // on a given database
  std::string readString(TliteDB& db, const std::string& tablename, const std::string& group, const std::string& key,
                         const std::string& deflt);
  void writestring(TliteDB& db, const std::string& tablename, const std::string& group, const std::string& key,
                   const std::string& value);
  std::string readString(TliteDB& db, const std::string& group, const std::string& key, const std::string& deflt);
  void writestring(TliteDB& db, const std::string& group, const std::string& key, const std::string& value);
  double readDouble(TliteDB& db, const std::string& group, const std::string& key, double deflt);
  void writeDouble(TliteDB& db, const std::string& group, const std::string& key, double value);
  void writeDouble(TliteDB& db, const std::string& group, const std::string& key, double value, int decplaces);
  int readInt(TliteDB& db, const std::string& group, const std::string& key, int deflt);
  void writeInt(TliteDB& db, const std::string& group, const std::string& key, int value);
  bool readBool(TliteDB& db, const std::string& group, const std::string& key, bool deflt);
  void writeBool(TliteDB& db, const std::string& group, const std::string& key, bool value);
  // the blob into the caller's stream; false, with the stream emptied, when there is none
  bool readBlob(TliteDB& db, const std::string& group, const std::string& key, TMemoryStream& mem);
  void writeBlob(TliteDB& db, const std::string& group, const std::string& key, const TMemoryStream* mem);
  bool exists(TliteDB& db, const std::string& group, const std::string& key);
  void eraseValue(TliteDB& db, const std::string& group, const std::string& key);
  void eraseSection(TliteDB& db, const std::string& group);
  // key=value lines of the group, in the database's order; the list stays ours and is
  // overwritten by the next call
  TStringList& getSection(TliteDB& db, const std::string& group);

  // on the program's own database
  std::string readString(const std::string& group, const std::string& key, const std::string& deflt);
  void writestring(const std::string& group, const std::string& key, const std::string& value);
  double readDouble(const std::string& group, const std::string& key, double deflt);
  void writeDouble(const std::string& group, const std::string& key, double value);
  int readInt(const std::string& group, const std::string& key, int deflt);
  void writeInt(const std::string& group, const std::string& key, int value);
  bool readBool(const std::string& group, const std::string& key, bool deflt);
  void writeBool(const std::string& group, const std::string& key, bool value);
  void eraseSection(const std::string& group);
  TStringList& getSection(const std::string& group);

  // Counts, over the whole run, the settings objects made, tables changed and values written or
  // erased through any of them: a value read earlier and kept is still what the settings hold
  // while this count is unchanged (writers outside this class aside).
  static uint64_t changes() { return fchanges; }

private:
  static inline uint64_t fchanges = 0;
  void open(const std::string& appname);
  std::unique_ptr<TStringList> st;
  std::string ftable = "settings";

public:
  // the connection to the program's own settings database
  std::unique_ptr<TliteDB> db;
};

namespace r_settings {
// The one settings object, made on first use and freed when the program ends.
TsettingsDB& settings();
// Frees the settings object; the next use opens the settings database again, in the
// configuration folder of that moment.
void release();
// Where the program opens its own database of the configuration folder named name: there, or,
// while that folder cannot be written, a copy of it in this run's temporary folder, so that
// the program reads what the file holds and what it writes there lasts for the run only.
// The copy is made anew at each call (empty where the file is missing or unreadable).
std::string configDatabase(const std::string& name);
}  // namespace r_settings
