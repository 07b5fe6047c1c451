// The editor of one terrain database: lists its datasets, builds a dataset from height tile
// files (ESRI ASCII grids or ".ter" files), deletes datasets, copies in the datasets of
// another terrain database and exports a dataset.
#pragma once
#include "services/r_base.h"

#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TMemoryStream;
class TStringList;
class Twait3;

// The file-type codes (Tos::getFileType) of the terrain files the editor reads and writes.
enum TterFileType : int32_t {
  terFileTer = 11,      // ".ter" files
  terFileAsc = 154,     // ESRI ASCII grids (".asc")
  terFileDatabase = 221 // terrain databases
};

class TterGroup : public TqvObject {
public:
  const char* className() const override { return "TterGroup"; }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, cellsize = 0;
  int count = 0;
  std::string name;
};

class TterDbEdit : public TqvObject {
public:
  explicit TterDbEdit(const std::string& filename);
  ~TterDbEdit() override;
  const char* className() const override { return "TterDbEdit"; }
  const char* unitName() const override { return "r_TerLite"; }
  TterDbEdit(const TterDbEdit&) = delete;
  TterDbEdit& operator=(const TterDbEdit&) = delete;

  std::vector<std::unique_ptr<TterGroup>> a;
  std::unique_ptr<TliteDB> db;
  // shows the progress window during a build; off for builds without a screen
  bool showProgress = true;
  // the declared type of the index table's `id` column of a dataset built here: the model's
  // older folder importer declares it TEXT
  bool textIndexIds = false;

  int getcount() const { return static_cast<int>(a.size()); }
  int count() const { return getcount(); }
  TterGroup* getItem(int index) const { return a.at(static_cast<size_t>(index)).get(); }

  void RefreshDatasets();
  int add(const std::string& name, const TStringList& files);
  int add(const std::string& name, const std::string& sourceDir, const std::string& ext);
  void Delete(int index);
  void Delete(const std::string& name);
  void deleteCustomSets();
  bool importTerrain(const std::string& filename);
  // Writes the tile set (format a TterFileType) as a terrain database or a zip of TER or
  // ASCII grid tiles. The file is made beside filename and takes its name only when whole: false, with
  // filename as it was, when the set is missing, the format unknown or anything cannot be
  // written. Tiles whose index row does not fit their stored heights are left out.
  bool saveAs(const std::string& tileset, const std::string& filename, int format);
  bool writeToFile(const TMemoryStream& mem, double x1, double y1, double cellsize, int cols, int rows, int format,
                   const std::string& filename);

private:
  void createTileTables(const std::string& name, const std::string& schema);
};
