#include "app/s3_projectPanel.h"

#include "app/s3_mapPage.h"
#include "app/s3_navPanel.h"
#include "app/silvanta3main.h"
#include "basemap/r_baseMap4.h"
#include "controls/r_edit_input.h"
#include "controls/r_edit_menu.h"
#include "controls/r_edit_pick.h"
#include "controls/r_edit_sidebar.h"
#include "controls/r_edit_sidemenu.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/s3_project.h"
#include "project/s3_project_create.h"
#include "project/s3_project_dlg.h"
#include "project/s3_woodland.h"
#include "geometry/r_base_view.h"
#include "mapview/s3_events.h"
#include "services/r_File.h"
#include "services/r_base_filekinds.h"
#include "services/r_wait.h"
#include "storage/r_settings.h"

namespace {
// a sub-item that knows its top item, whichever way the menu is opened
TmenuItem3* addSub(Tsidemenuitem* top, const std::string& caption, intptr_t id) {
  TmenuItem3* mi = top->menu->add(caption, id);
  mi->topid = top->id;
  return mi;
}

Trecent& recentFiles() {
  if (!recent) recent = std::make_unique<Trecent>();
  return *recent;
}
}  // namespace

TprojectPanel::TprojectPanel(TWinControl* owner, TmapPage* page) : TQVcontrol(owner), mapPage(page) {
  menu = std::make_unique<Tsidemenu>(this);
  Tsidemenuitem* create = menu->add("Create new project", itemCreate);
  addSub(create, "Static project based on woodland polygons", createStaticPolygons);
  addSub(create, "Empty static project", createEmptyStatic)->endOfGroup = true;
  addSub(create, "Temporal project based on woodland polygons", createTemporalPolygons);
  addSub(create, "Empty temporal project", createEmptyTemporal);
  addSub(create, "Temporal project from \"Forester Web\" files", createFromForester);
  Tsidemenuitem* open = menu->add("Open project", itemOpen);
  open->onPopulate = [this](TObject* s) { doPopulate(s); };
  menu->add("Refresh project from source files", itemRefresh);
  menu->add("Save project", itemSave);
  menu->add("Save project as", itemSaveAs)->endOfGroup = true;
  for (intptr_t top : {itemSaveImage, itemSaveImageViewpoint}) {
    Tsidemenuitem* img = menu->add(top == itemSaveImage ? "Save image" : "Save image with viewpoint", top);
    addSub(img, "Windows bitmap (*.bmp)", fileBmp);
    addSub(img, "JPEG file", fileJpeg);
    addSub(img, "Tiff file", fileTiff);
    addSub(img, "\"Avenza\" compatible zip file", fileZip);
  }
  menu->enable(itemRefresh, false);
  menu->onClick = [this](TObject* s) { doClick(s); };
  TWinControl::setBounds(0, 0, os->gp(280), menu->naturalHeight());
  onResize = [this](TWinControl*) { doResize(); };
  doResize();
}

TprojectPanel::~TprojectPanel() = default;

void TprojectPanel::doResize() { menu->setBounds(0, 0, width(), menu->naturalHeight()); }

void TprojectPanel::setname(const std::string& name) {
  fname = name;
  if (!fname.empty() && fname != "new" && fname != "events") {
    Form1->showFileName(fname);
  } else {
    fname.clear();
    Form1->showFileName("");
  }
  menu->enable(itemSave, !fname.empty());
  enableRefresh();
}

void TprojectPanel::enableRefresh() {
  menu->enable(itemRefresh, project && project->db && project->projectType() == projectTemporalImported);
}

void TprojectPanel::doPopulate(TObject* sender) {
  auto* item = dynamic_cast<Tsidemenuitem*>(sender);
  if (!item || item->id != 2) return;
  item->menu->clear();
  TmenuItem3* browse = addSub(item, "browse", openBrowse);
  TStringList& files = recentFiles().getGroup("silvantadb");
  TmenuItem3* last = nullptr;
  for (int i = 0; i < files.count() && i < maxRecent; ++i) last = addSub(item, files[i], openRecent);
  // the recent files stand between two separators; without them none parts browse from import
  browse->endOfGroup = last != nullptr;
  if (last) last->endOfGroup = true;
  addSub(item, "import Silvanta 2 project", openImport);
}

bool TprojectPanel::loadProject(const std::string& name) {
  std::string why;
  try {
    return loadProjectUnguarded(name);
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "an unexpected error";
  }
  // a load broken off half way leaves panels bound to what it had freed: an empty project
  // takes its place so that the window can be used, and the user is told
  log("loading project " + name + " failed: " + why);
  waitFree();
  setCursor(crDefault);
  yo("The project could not be loaded:\r" + why);
  try {
    if (project->ChangeFile("")) {
      fname.clear();
      Form1->showFileName("");
    }
    if (onChangeProject) onChangeProject(this);
  } catch (...) {
    log("binding an empty project after a failed load failed");
  }
  waitFree();
  menu->enable(itemSave, !fname.empty());
  enableRefresh();
  return false;
}

bool TprojectPanel::loadProjectUnguarded(const std::string& name) {
  const bool isPath = !name.empty() && name != "new" && name != "events";
  mapPage->blankForLoad();
  // A half-loaded base map tells nobody of its change: its panel would have the map drawn
  // from a project in mid-load. The page binds it afresh afterwards.
  bool ok = false;
  {
    struct Detached {
      Tsilvanta& p;
      TbaseMap4* base = p.baseMap.get();
      TNotifyEvent held;
      explicit Detached(Tsilvanta& project) : p(project) {
        if (!base) return;
        held = base->onChange;
        base->onChange = nullptr;
      }
      ~Detached() {
        if (base && base == p.baseMap.get()) base->onChange = held;
      }
    } detached(*project);
    if (isPath) wait("opening project");
    // the open project's name, recent entry and save target change only once the file opened:
    // otherwise the next save would write over the file that would not open
    ok = project->ChangeFile(name);
    if (isPath) waitFree();
  }
  if (!ok) {
    // the project kept open is bound and drawn again in place of the blank map
    if (onChangeProject) onChangeProject(this);
    menu->enable(itemSave, !fname.empty());
    return false;
  }
  if (isPath) {
    fname = name;
    recentFiles().add("silvantadb", name);
    Form1->showFileName(name);
  } else {
    r_settings::settings().writestring(*project->db, "general", "filename", "");
    fname.clear();
    Form1->showFileName("");
    mapPage->side->open(20);
  }
  if (onChangeProject) onChangeProject(this);
  menu->enable(itemSave, !fname.empty());
  enableRefresh();
  return true;
}

void TprojectPanel::doLoadProject(TObject*) {
  const std::string note = std::move(afterLoadNote);
  afterLoadNote.clear();
  if (loadProject(pendingLoad) && !note.empty()) yo(note);
}

bool TprojectPanel::importProject(const std::string& name) {
  wait("importing");
  Ts2import importer;
  bool ok = importer.import(name, importedProjectFile());
  if (!ok) log("import of " + name + " failed: " + importer.lastError);
  waitFree();
  return ok;
}

bool TprojectPanel::takeBuiltProject(const std::string& built) {
  // the woodland's polygons go with the project replaced: the shape editor lets go of the one
  // it holds selected while that list is still there
  if (mapPage->s3e) mapPage->s3e->dropSelection();
  bool ok = project->openBuilt(built);
  waitFree();
  setCursor(crDefault);
  if (!ok) {
    yo("import failed\r" + project->lastError);
    return false;
  }
  done();
  pendingLoad = "new";
  std::weak_ptr<bool> alive = alive_;
  os->delay(200, [this, alive](TObject* s) {
    if (!alive.expired()) doLoadProject(s);
  }, "doLoadProject");
  return true;
}

void TprojectPanel::buildFailed(const std::string& why) {
  waitFree();
  setCursor(crDefault);
  yo(why.empty() ? std::string("import failed") : "import failed\r" + why);
  // the open project stays; the map shows it again at its next redraw
}

namespace {
// the field mapping of the dialog as the temporal builder takes it
TtemporalMapping temporalMapping(const TstaticData& sd) {
  TtemporalMapping m;
  m.compartment = sd.cmptfield;
  m.subCompartment = sd.subField;
  m.propagation = sd.propogationField;
  m.openGround = sd.openGroundField;
  m.felling = sd.fellField;
  for (int n = 0; n < 4; ++n)
    m.components[n] = {sd.a[n].speciesField, sd.a[n].heightField, sd.a[n].spacingField, sd.a[n].yearField};
  m.defaultPlantYear = sd.defaultPlantYear;
  return m;
}
// what the user is told of species texts that named no species
std::string unknownSpeciesNote(const std::vector<std::pair<std::string, std::vector<std::string>>>& unknown) {
  if (unknown.empty()) return "";
  std::string note = "These species are not known and were left out of the compartments named:";
  for (const auto& [species, compartments] : unknown) {
    note += "\r\"" + species + "\": ";
    for (size_t k = 0; k < compartments.size(); ++k) note += (k ? ", " : "") + compartments[k];
  }
  return note;
}
// the four source files of the management system, as the dialog holds them
void takeSourceFiles(TprojectCreate& builder, const TforesterWebDlg& dlg) {
  builder.componentsDbf = dlg.componentsDbf;
  builder.compartmentsShp = dlg.compartmentsShp;
  builder.managementShp = dlg.managementShp;
  builder.restockShp = dlg.restockShp;
}
}  // namespace

void TprojectPanel::createFromPolygons(bool temporal) {
  Tpick pick(this);
  // every kind of file the builders read polygons from
  TfileTypes types;
  types.set(1);
  types.set(6);
  types.set(211);
  if (!pick.Open(menu->screenx(), menu->screeny(), "static", types)) return;
  const std::string source = pick.filename();
  TstaticDlg dlg(source, temporal);
  if (dlg.execute(menu->screenx(), menu->screeny()) != 1) return;
  mapPage->blankMap();
  setCursor(crHourGlass);
  wait("importing");
  const std::string built = prepareNewProjectFile();
  bool ok = false;
  {
    TprojectCreate builder;
    if (temporal) {
      const TtemporalMapping mapping = temporalMapping(dlg.getSd());
      ok = builder.saveAsTemporal(mapPage->vw->box, built, source, &mapping);
      afterLoadNote = unknownSpeciesNote(builder.unknownSpecies);
    } else {
      ok = builder.saveAsStatic(mapPage->vw->box, built, source, dlg.getSd());
    }
  }
  // the working copy is replaced only by a build that made a project
  if (!ok) buildFailed();
  else takeBuiltProject(built);
}

void TprojectPanel::createFromManagementFiles() {
  TforesterWebDlg dlg;
  if (dlg.execute(menu->screenx(), menu->screeny()) != 1) return;
  waitFree();
  TprojectCreate builder;
  takeSourceFiles(builder, dlg);
  setCursor(crHourGlass);
  mapPage->blankMap();
  wait("importing");
  const std::string built = prepareNewProjectFile();
  if (!builder.saveAs(mapPage->vw->box, built)) buildFailed(builder.lastError);
  else takeBuiltProject(built);
}

void TprojectPanel::refreshFromSources() {
  if (!project->db || project->projectType() != projectTemporalImported) return;
  TliteDB& db = *project->db;
  auto setting = [&](const char* key) { return r_settings::settings().readString(db, "woodland", key, ""); };
  TforesterWebDlg dlg;
  dlg.componentsDbf = setting("components");
  dlg.compartmentsShp = setting("subcompartments");
  // projects of an earlier version stored the sub-compartments under a misspelt key
  if (dlg.compartmentsShp.empty()) dlg.compartmentsShp = setting("subcomparments");
  dlg.managementShp = setting("management");
  dlg.restockShp = setting("restock");
  if (dlg.execute(menu->screenx(), menu->screeny()) != 1) return;
  TprojectCreate builder;
  takeSourceFiles(builder, dlg);
  setCursor(crHourGlass);
  wait("refreshing");
  const bool ok = builder.refresh(db, true);
  if (ok && project->woodland) {
    // the reload frees the woodland's compartments and polygons: the compartment panel lets go
    // of the one it shows and the one open in its editor, the shape editor of the polygon it
    // holds selected, which they would read (and the editor write) after they were freed
    mapPage->releaseWoodland();
    project->woodland->load(&db);
    std::weak_ptr<bool> alive = alive_;
    os->delay(40, [this, alive](TObject*) {
      if (!alive.expired()) mapPage->doNavigate(mapPage->navPanel.get());
    }, "source change");
  }
  waitFree();
  setCursor(crDefault);
  // a refresh ends without a word when it works: one that failed must say so, or the user
  // takes the woodland shown for the one in the source files
  if (!ok) yo("The woodland could not be refreshed: a source file is missing or cannot be read.\r" + builder.lastError);
}

bool TprojectPanel::mayReplaceWorkingCopy() {
  if (!project->woodland) return true;
  if (!project->fname.empty()) {
    // the file keeps the project as it was saved; what was done since lives only in the
    // working copy, which the new project replaces
    if (!project->differsFromFile()) return true;
    return confirm("This project has changes that are not saved in " + project->fname +
                       ": they will be lost. Go on?",
                   menu->screenx(), menu->screeny());
  }
  auto* woods = project->woodland.get();
  const int n = woods ? woods->getCount() : 0;
  // feature layers added, moved or removed are work as much as compartments are
  if (n == 0 && !project->unsavedEdits) return true;
  if (n == 0)
    return confirm("This project has not been saved: its changes will be lost. Go on?", menu->screenx(),
                   menu->screeny());
  return confirm("This project has not been saved: its " + std::to_string(n) +
                     (n == 1 ? " compartment" : " compartments") +
                     " will be lost. Go on?",
                 menu->screenx(), menu->screeny());
}

void TprojectPanel::doClick(TObject* sender) {
  if (sender != menu.get()) return;
  TmenuItem3* chosen = menu->selectedMenuItem();
  const intptr_t top = chosen && chosen->topid ? chosen->topid : menu->topId();
  const intptr_t id = chosen ? chosen->id : menu->id();
  const bool replaces = (top == itemCreate && id >= createFromForester && id <= createTemporalPolygons) ||
                        (top == itemOpen && id >= openBrowse && id <= openImport);
  if (replaces && !mayReplaceWorkingCopy()) {
    menu->setsel(nullptr);
    menu->highlight(-1);
    return;
  }
  switch (top) {
    case itemCreate:
      if (id == createEmptyStatic) loadProject("");
      else if (id == createEmptyTemporal) loadProject("events");
      else if (id == createStaticPolygons || id == createTemporalPolygons)
        createFromPolygons(id == createTemporalPolygons);
      else if (id == createFromForester) createFromManagementFiles();
      break;
    case itemOpen:
      if (id == openBrowse) {
        Tpick pick(this);
        if (pick.Open(menu->screenx(), menu->screeny(), fileSilvantaDb)) loadProject(pick.filename());
      } else if (id == openRecent) {
        if (menu->selectedMenuItem()) loadProject(menu->selectedMenuItem()->caption);
      } else if (id == openImport) {
        Tpick pick(this);
        if (!pick.Open(menu->screenx(), menu->screeny(), fileSilvanta)) break;
        if (!importProject(pick.filename())) {
          yo("import failed");
          break;
        }
        Tpick target(this);
        if (!target.Save(menu->screenx(), menu->screeny(), "silvantadb", fileSilvantaDb)) break;
        const std::string chosen = target.filename();
        // the converted project comes in through the working copy, which proves it a project,
        // and goes to the chosen file by the project's one save, which never leaves a
        // half-written file
        if (!project->ChangeFile(importedProjectFile())) break;
        const bool saved = project->saveProject(chosen, true);
        if (!saved) {
          // the converted project stays open unnamed: its scratch file is no save target
          errmsg("The project was not saved.\r" + project->lastError);
          project->fname.clear();
          r_settings::settings().writestring(*project->db, "general", "filename", "");
        }
        fname = saved ? chosen : std::string();
        if (saved) recentFiles().add("silvantadb", fname);
        Form1->showFileName(fname);
        if (onChangeProject) onChangeProject(this);
        menu->enable(itemSave, saved);
        if (!saved) break;
        done();
      }
      break;
    case itemRefresh: refreshFromSources(); break;
    case itemSave:
    case itemSaveAs:
      Form1->saveProject(static_cast<int>(top), menu->screenx(), menu->screeny());
      break;
    case itemSaveImage:
    case itemSaveImageViewpoint: {
      Tpick pick(this);
      if (!pick.Save(menu->screenx(), menu->screeny(), "image", static_cast<int>(id))) break;
      // an image that was not written is said so, not flashed as done
      if (mapPage->saveImage(pick.filename(), top == itemSaveImageViewpoint)) done();
      else errmsg("The map image was not written to " + pick.filename() + ".");
      break;
    }
    default: break;
  }
  menu->setsel(nullptr);
  menu->highlight(-1);
}
