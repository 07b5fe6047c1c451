// What the user worked with: recent folders and files per group, fonts, EPSG codes, and the
// column settings of data files, kept in "recent.ini" and "columns.ini" in the data folder.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TQVini;
class TStringList;
class Tcolumn;
class Tcolumns;

// the time of last use of one listed entry, as a Julian day
struct Ttime {
  long double jd = 0;
};

class Trecent : public TqvObject {
public:
  Trecent();
  ~Trecent() override;
  const char* className() const override { return "Trecent"; }
  const char* unitName() const override { return "r_File"; }

  std::unique_ptr<TQVini> ini;        // recent.ini
  std::unique_ptr<TQVini> dataIni;    // columns.ini
  std::unique_ptr<TStringList> list;  // filled by the listings; each item carries a Ttime
  std::unique_ptr<TStringList> viewed;
  int32_t limit = 12;
  std::string fdocuments;
  std::unique_ptr<Tcolumns> fDefaultCols;
  std::string defaultdir;
  std::unique_ptr<TStringList> fonts;
  std::unique_ptr<TStringList> mappedDrives;   // "//server/share/=" mount point "/"
  std::string lastLiveLayer;
  bool checkExist = false;

  const std::string& MyDocuments() const { return fdocuments; }
  Tcolumns& draColumns() { return getDefaultCols(); }
  TQVini& dataSettings() { return *dataIni; }
  TStringList& recentfiles(const std::string& group) { return getGroup(group); }
  std::string groupLocation(const std::string& group) { return getrecent(group); }
  void setGroupLocation(const std::string& group, const std::string& value) { setRecent(group, value); }

  void clear();
  std::string getrecent(const std::string& group);
  void setRecent(const std::string& group, const std::string& value);
  void add(const std::string& group, const std::string& filename);
  void remove(const std::string& group, const std::string& filename);
  void addMultifile(const std::string& group, const std::string& barlist);
  bool groupExists(const std::string& group);
  TStringList& getGroup(const std::string& group);
  TStringList& recentFilesOfType(const std::string& group, const std::set<int>& ftypes);
  TStringList& recentFilesOfType(const std::string& group, int ftype);
  TStringList& getGroupEx(const std::string& group, const std::set<int>& ftypes);
  TStringList& recentEPSG(int32_t maxCount);
  TStringList& recentEPSG() { return recentEPSG(12); }
  void addEPSG(int32_t code);
  void addfont(const std::string& name);
  std::string MyDocPath(const std::string& filename) const;
  std::string UnMyDocPath(const std::string& filename) const;
  // a path saved on another machine under a network share, made to open through the
  // share's mount point here
  std::string MappedPath(const std::string& filename) const;
  void getMappedDrives();

  Tcolumns& getDefaultCols();
  void getcolumns(TStringList* list, const std::string& filename, Tcolumns& cols);
  void getcolumns(const std::string& filename, Tcolumns& cols) { getcolumns(nullptr, filename, cols); }
  bool ColVisible(TStringList* list, const std::string& filename, const std::string& name);
  bool ColVisible(const std::string& filename, const std::string& name) { return ColVisible(nullptr, filename, name); }
  void updateCol(TStringList* list, Tcolumn& c);
  void updateCol(Tcolumn& c) { updateCol(nullptr, c); }
  void updateCol(TStringList* list, const std::string& filename, bool visible, int32_t width, int32_t ftType,
                 const std::string& name);
  void updateCol(const std::string& filename, const std::string& name, bool visible, int32_t width, int32_t ftType) {
    updateCol(nullptr, filename, visible, width, ftType, name);
  }
  bool want(const Tcolumn* column);

  void getExistingDefaultAttributes(TQVini& ini, const std::string& group, TStringList& fieldOptions, Tcolumns& columns);
  void getDefaultAttributes(TQVini& ini, const std::string& group, TStringList& fieldOptions, Tcolumns& columns);
  // no schema (`columns` none) cannot be counted: logged, and nothing is written
  void saveDefaultAttributes(TQVini& ini, const std::string& group, const TStringList& fieldOptions, Tcolumns* columns);
  void getVisibleFields(TQVini& ini, const std::string& group, std::vector<int32_t>& visibleFields);

  // the two ini files' names for a program file name in a data folder
  static std::string iniName(const std::string& dataDir, const std::string& programName, const std::string& file);

private:
  std::string storedName(const std::string& filename) const;   // with "<mydocs>"
  std::string expandedName(const std::string& stored) const;
  void noteViewed(const std::string& filename);
  void addTimed(const std::string& name, long double jd);
  void dropLast(const std::string& section);
  // the entries another program wrote into the file since this one read it, taken in before
  // it is written
  void takeInEntriesSinceStart();
  std::vector<std::unique_ptr<Ttime>> times_;
  double startedJD_ = 0;   // when the file was read, to the second of the entries' stamps
};

extern std::unique_ptr<Trecent> recent;
// made by its first user
Trecent& getRecent();
// The program's help texts, sections of keys, read by the side bar; none at start. Freed with
// `recent` when the program ends.
extern std::unique_ptr<TQVini> helpIni;

// A single existence probe: `option` 0 asks for a file, 1 for a folder. `execute` runs the
// probe on the caller's thread; no second thread does any work.
class Texist : public TObject {
public:
  Texist(int32_t option, const std::string& filename) : option(option), filename(filename) {}
  const char* className() const override { return "Texist"; }
  int32_t option = 0;
  std::string filename;
  bool result = false;
  void execute();
};

// Existence probes through `Texist`; `timeout` (0: 500 ms) does not change the result. A
// probe that raises counts as missing; file probes slower than a second are logged.
bool fileExistsEx(const std::string& filename, int32_t timeout);
bool DirectoryExistsEx(const std::string& path, int32_t timeout);
