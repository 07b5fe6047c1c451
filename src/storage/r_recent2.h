// The files and folders the user used lately, and the named data locations of the program
// with the attribution text of each, kept in "recent.db" in the configuration folder.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"

#include <memory>
#include <string>

class TliteDB;
class TStringList;

class Trecent2 : public TqvObject {
public:
  // opens and prepares "recent.db": makes missing tables, imports the old recent-files ini
  // once, and forgets entries not used for 180 days
  Trecent2();
  ~Trecent2() override;
  const char* className() const override { return "Trecent2"; }
  const char* unitName() const override { return "r_recent2"; }

  int max = 12;   // the most entries a listing gives

  // the latest existing entries of those file types, newest first, "name [table]" for a
  // table; true when any
  bool getRecent(const bSet& ftypes, TStringList& list);
  // the latest names of one file type, without checking that they exist
  bool getRecent(int ftype, TStringList& list);
  // records that the file (and a table in it) was used now
  void add(const std::string& filename);
  void add(const std::string& filename, const std::string& tablename);
  // forgets entries last used more than daysOld days ago
  void purge(int daysOld);

  std::string readSetting(const std::string& group, const std::string& key, const std::string& deflt);
  void writeSetting(const std::string& group, const std::string& key, const std::string& value);
  std::string getLoc(const std::string& name);
  void setLoc(const std::string& name, const std::string& value);
  std::string getCopy(const std::string& name);
  void setCopy(const std::string& name, const std::string& value);

private:
  void record(const std::string& filename, const std::string& tablename, double when);
  void importOld();
  std::unique_ptr<TliteDB> db;
};

extern std::unique_ptr<Trecent2> recent2;
