// Building a new project file from a polygon file. The builder's short-lived project works on
// a scratch file of its own, never on the working copy that the open project still uses; the
// open project takes the new file in only after a build succeeded (Tsilvanta::openBuilt).
#pragma once
#include "platform/p_types.h"
#include "services/r_base.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TliteDB;
class TgobArray;
class Tsilvanta;
class TQVini;
class TStringList;
class TstaticData;

// which attribute fields of the source hold what; empty names are not mapped
struct TtemporalMapping {
  std::string compartment;
  std::string subCompartment;
  std::string propagation;
  std::string openGround;
  std::string felling;
  struct Component {
    std::string species, yieldClass, density, plantYear;
  } components[4];
  int defaultPlantYear = 1900;
};

class TprojectCreate : public TqvObject {
public:
  TprojectCreate();
  ~TprojectCreate() override;
  const char* className() const override { return "TprojectCreate"; }
  const char* unitName() const override { return "s3_project_create"; }

  std::unique_ptr<TgobArray> g;
  std::unique_ptr<TliteDB> db;
  std::unique_ptr<Tsilvanta> p;
  std::string original;
  std::string componentsDbf, compartmentsShp, managementShp, restockShp;
  // why the last build from the four files failed, naming the file; empty after a success
  std::string lastError;
  // species texts of the last temporal build from a polygon file that name no species, each
  // with the compartments that gave it, in the order first met; those components were left out
  std::vector<std::pair<std::string, std::vector<std::string>>> unknownSpecies;

  // a temporal project from the four files of the forestry management system; false when
  // one is missing or cannot be read, with lastError saying which
  bool saveAs(const TRect& viewBox, const std::string& filename);
  // rebuilds table "woodland" of an open project from the four files; isForester is not read
  bool refresh(TliteDB& database, bool isForester);
  // the temporal woodland of the four files
  bool populate(TgobArray& list);

  // a static project in filename from the polygons of original with the field mapping and
  // defaults; false when original is missing, unreadable or empty, or the file could not be
  // written
  bool saveAsStatic(const TRect& viewBox, const std::string& filename, const std::string& original,
                    TstaticData& staticData);
  // a temporal project in filename from the polygons of original; false when original is
  // missing, unreadable or holds no objects, or the file could not be written
  bool saveAsTemporal(const TRect& viewBox, const std::string& filename, const std::string& original,
                      const TtemporalMapping* mapping);
  // writes a temporal project file from a ready woodland list
  bool saveTemporal(const TRect& viewBox, TgobArray& woodland, const std::string& filename, bool isForester);
  void initView(const TRect& viewBox, TgobArray& woodland);
  // a blank project in filename
  bool SaveAsBlank(const std::string& filename, bool asStatic);

  // the scratch file of the short-lived project, of this process
  static std::string scratchFile();

private:
  bool openProject(const std::string& filename);
  void noteUnknownSpecies(const std::string& species, const std::string& compartment);
  void freeAll();
};

// Converts a project file of the program's version 2 (an ini file) into a new project file.
class Ts2import : public TqvObject {
public:
  Ts2import();
  ~Ts2import() override;
  const char* className() const override { return "Ts2import"; }
  const char* unitName() const override { return "s3_project_create"; }
  // held only while an import runs: the new project, its database and the version-2 file
  std::unique_ptr<Tsilvanta> p;
  TliteDB* db = nullptr;
  std::unique_ptr<TQVini> ini;
  // true when every step ran; the working copy is never touched
  bool import(const std::string& source, const std::string& target);
  std::string lastError;
};

// What a field of a polygon file holds, for guessing the mapping from the field names.
enum class TfieldRole { species, height, yieldClass, spacing, density, plantYear, fellingYear, compartment,
                        subCompartment };
// The index of the first field of the list whose name is one of the role's usual names for
// component n (1 to 4), compared without regard to case; -1 when none is.
int guessField(const TStringList& fields, TfieldRole role, int n);

// Before a new project is built: a stale "new <process id>.silvantadb" of the temporary folder
// goes, and nothing else is touched (the working copy is replaced only after a successful
// build). Gives the path to build into.
std::string prepareNewProjectFile();
// the file of the temporary folder that a version-2 project is imported into before it opens
std::string importedProjectFile();
