// The panel of the Map tab's "Project" item: one menu to create, open, import, save and save
// as a project, and to save the map as an image with or without the viewpoint.
#pragma once
#include "controls/r_base_control.h"

#include <memory>
#include <string>

class Tsilvanta;
class Tsidemenu;
class TmapPage;

class TprojectPanel : public TQVcontrol {
public:
  TprojectPanel(TWinControl* owner, TmapPage* page);
  ~TprojectPanel() override;
  const char* className() const override { return "TprojectPanel"; }

  // the menu's entries by id, and the entries of their submenus
  enum Item : int32_t {
    itemCreate = 1,                // "Create new project"
    itemOpen = 2,                  // "Open project"
    itemSave = 3,                  // "Save project"
    itemSaveAs = 4,                // "Save project as"
    itemSaveImage = 5,             // "Save image": a submenu of file types
    itemSaveImageViewpoint = 6,    // "Save image with viewpoint": a submenu of file types
    itemRefresh = 8,               // "Refresh project from source files"
    createFromForester = 10,       // "Temporal project from \"Forester Web\" files"
    createEmptyStatic = 11,        // "Empty static project"
    createStaticPolygons = 12,     // "Static project based on woodland polygons"
    createEmptyTemporal = 13,      // "Empty temporal project"
    createTemporalPolygons = 14,   // "Temporal project based on woodland polygons"
    openBrowse = 20,               // "browse"
    openRecent = 21,               // a recent project
    openImport = 22,               // "import Silvanta 2 project"
  };

  Tsilvanta* project = nullptr;
  TmapPage* mapPage;
  std::unique_ptr<Tsidemenu> menu;
  std::string fname;
  std::string pendingLoad;
  // what the user is told once the deferred load of a built project has run
  std::string afterLoadNote;
  TNotifyEvent onChangeProject;

  void setname(const std::string& name);
  // makes the project show another file: a path, "new", "events" or ""; true when it does.
  // A load that breaks off says so and leaves an empty project bound in its place.
  bool loadProject(const std::string& name);
  void doLoadProject(TObject* sender);
  // converts a version-2 project file into "temp.silvantadb" of the temporary folder
  bool importProject(const std::string& name);
  // a project file that a builder made takes the working copy's place when it proved to be
  // a project, and is loaded 200 ms later; else "import failed" and the open project stays
  bool takeBuiltProject(const std::string& built);
  void doClick(TObject* sender);
  // the "Open project" item's sub-menu, rebuilt each time it opens
  void doPopulate(TObject* sender);
  void doResize();
  // a static (or temporal) project built from the polygons of a drawing file or shapefile,
  // with the field mapping of the dialog
  void createFromPolygons(bool temporal);
  // a temporal project built from the four files of the forestry management system
  void createFromManagementFiles();
  // the woodland of a project made from those files built again from them
  void refreshFromSources();

  static constexpr int maxRecent = 20;

private:
  // a build that failed: the user is told, with the builder's reason where it gave one; the
  // open project stays and the map shows it again
  void buildFailed(const std::string& why = std::string());
  // "Refresh project from source files" offered exactly for a project made from those files
  void enableRefresh();
  // Opening or creating a project replaces the working copy. A project never saved to a file
  // of its own lives only there, so its compartments are given up only when the user says so;
  // so is the work on a saved project that its file lacks.
  bool mayReplaceWorkingCopy();
  bool loadProjectUnguarded(const std::string& name);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
