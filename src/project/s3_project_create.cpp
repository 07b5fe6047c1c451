/*
 * Builds project files holding a woodland table, preferences, views and base map rows, from
 * polygon files, from four forestry files or from an older project. For polygon and forestry
 * sources the woodland is read first, openProject then replaces the target and makes a helper
 * project on a scratch file, initView fills in the views, and the table is written last. The
 * members db and p hold the target database and the helper project between these steps, and
 * freeAll must release them on success and failure alike. Ts2import and SaveAsBlank differ: their
 * project is made directly on the target. Column positions are the contract between the code that
 * sets up a woodland list and the code that fills it.
 */
#include "project/s3_project_create.h"

#include "basemap/r_baseMap4.h"
#include "geometry/r_base_units.h"
#include "mapview/r_toolcodes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_nfi.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "storage/r_settings.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "services/r_base_filekinds.h"

#include <algorithm>
#include <climits>

namespace {

TsettingsDB& prefs() { return r_settings::settings(); }

// forceTempFile is set for one creation and cleared on every way out
class TscratchProject {
public:
  // The object must outlive the construction of the Tsilvanta it is meant for, so it is declared
  // in the same scope, ahead of it.
  explicit TscratchProject(const std::string& file) { forceTempFile = file; }
  ~TscratchProject() { forceTempFile.clear(); }
};

std::string now() {
  // The date object is made on first need and kept in the global for later calls.
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return dateman->SQLtimestampDT(nowDateTime());
}

// Gives -1 for an unmapped name or a source without columns, and text() turns that -1 into an
// empty string. Callers can thus read optional fields without testing for them first.
int columnOf(TgobArray& source, const std::string& name) {
  if (name.empty() || !source.hasColumns()) return -1;
  return source.getColumns().indexOf(name);
}

std::string text(Tgob& g, int col) { return col < 0 ? std::string() : g.getcol(col); }

// The temporary folder is shared by every copy of the program the user runs: a file named the
// same in each would be deleted and rewritten by a second copy's build or import while the
// first is still building into it or is about to open it. Each process has names of its own.
std::string ownTemporaryProject(const std::string& stem) {
  // With process id 4321 and the stem "builder" the file name is "builder 4321.silvantadb".
  return os->getTempDir() + stem + " " + std::to_string(processId()) + ".silvantadb";
}

}  // namespace

TprojectCreate::TprojectCreate() = default;

TprojectCreate::~TprojectCreate() { freeAll(); }

std::string TprojectCreate::scratchFile() { return ownTemporaryProject("builder"); }

// The project goes before the database, because initView loads the project's view lists from that
// database. Calling this with nothing open does no harm, as after a failed openProject or in the
// destructor.
void TprojectCreate::freeAll() {
  p.reset();
  db.reset();
}

// Leaves db on the target file and p on the scratch file. A false return can leave either of them
// set, so the caller runs freeAll whatever the result. An existing target is deleted here, which
// is why callers read their source beforehand.
bool TprojectCreate::openProject(const std::string& filename) {
  std::string f = nativePath(filename);
  if (fileExists(f) && !deleteFile(f)) return false;
  db = std::make_unique<TliteDB>();
  db->setfile(f);
  if (!db->valid()) return false;
  prefs().init(*db);
  std::string scratch = scratchFile();
  // The journal has to go with its database: SQLite may roll a leftover journal back into a new
  // database of the same name.
  for (const char* s : {"", "-journal"})
    if (fileExists(scratch + s)) deleteFile(scratch + s);
  // Lives until the function returns, so the project made on the next line gets the scratch file
  // and later projects do not.
  TscratchProject guard(scratch);
  p = std::make_unique<Tsilvanta>("");
  return !p->failed();
}

// Gives the new file its starting view, base map and tool. It needs both db and p, so it runs only
// after openProject succeeded. The bounds are refreshed first because the scale and the centre
// come from them.
void TprojectCreate::initView(const TRect& viewBox, TgobArray& woodland) {
  woodland.updateBounds();
  double x1 = woodland.x1, y1 = woodland.y1, x2 = woodland.x2, y2 = woodland.y2;
  // a view box of no size (a window not laid out yet) counts as one pixel, so the scale is
  // still a number
  double w = std::max(1, viewBox.width()), h = std::max(1, viewBox.height());
  // The larger ratio of ground units to pixels wins, so the woodland fits both ways. A woodland of
  // 2000 by 800 in a box of 1000 by 800 pixels gives 2 and 1, so m is 2; were getppmm() to give 4,
  // NeatScale would get 1.3 * 2 * 1000 * 4 = 10400. The factor 1.3 leaves a margin.
  double m = std::max((x2 - x1) / w, (y2 - y1) / h);
  double scale = Tunits::NeatScale(1.3 * m * 1000 * os->getppmm());
  p->setTool(toolPan);
  // The view starts 100 units to the left of the woodland, and the centre is the middle of that
  // widened extent: x1 = 1000 and x2 = 3000 give 1950, with 900 passed to setobx.
  double cx = (x1 - 100 + x2) / 2, cy = (y1 + y2) / 2;
  // Viewpoints and gazetteer get identical settings, once through the setters and again as
  // arguments of load, so a change to one of these values has to be made in both places.
  for (auto [gaz, table] : {std::pair{p->viewPoints.get(), "viewpoints"}, std::pair{p->gaz.get(), "gazetteer"}}) {
    gaz->setx(cx);
    gaz->sety(cy);
    gaz->setobx(x1 - 100);
    gaz->setoby(cy);
    gaz->setscale(scale);
    gaz->setbearing(90);
    gaz->settilt(0);
    gaz->load(*db, table, cx, cy, scale, x1 - 100, cy, 35, 90);
  }
  p->baseMap->abandon = true;
  TbaseMap4::initTable(*db);
  // Rows go straight into the target through db, since p works on the scratch file. The values are
  // bound, so a quote in the path from getFile cannot break the statement. The fourth value packs
  // its settings into one text of key=value parts separated by commas.
  db->execCached("INSERT INTO `basemap` VALUES (?,?,?,?,?)",
                 {int64_t(1), std::string("Open Street Map"), std::string("Open Street Map"),
                  "type=52,opacity=82,source=" + getCommonData().getFile(baseOsm), std::string()});
  db->execCached("INSERT INTO `basemap` VALUES (?,?,?,?,?)",
                 {int64_t(2), std::string("plain colour"), std::string("plain colour"),
                  std::string("type=0,colour=32832"), std::string()});
  // saveAsStatic writes no tool of its own and relies on this line; saveTemporal has already
  // stored the same value.
  prefs().writeInt(*db, "tools", "tool", toolPan);
  // the short-lived project's inventory layer; it stays with that project's own file
  if (::nfi && ::nfi->valid() && p->features) {
    // add() gives the index of the new layer and getitem the layer itself, which is then set up in
    // place through the reference.
    TfeatureLayer& layer = *p->features->getitem(p->features->add());
    layer.setType(featureInventory);
    layer.dropIn = 0;
    layer.dropOut = 100000;
  }
}

// Shared last stage of saveAs and saveAsTemporal. An empty woodland counts as success and no table
// is written for it, whereas saveAsStatic creates an empty one.
bool TprojectCreate::saveTemporal(const TRect& viewBox, TgobArray& woodland, const std::string& filename,
                                  bool isForester) {
  bool ok = openProject(filename);
  if (ok) {
    prefs().writestring(*db, "general", "type", "silvanta");
    prefs().writeInt(*db, "general", "version", 3);
    prefs().writeInt(*db, "tools", "tool", toolPan);
    prefs().writestring(*db, "woodland", "type", "events");
    // Records where the woodland came from: the four forestry paths, or the single polygon file
    // that saveAsTemporal stored in original before calling.
    if (isForester) {
      prefs().writestring(*db, "woodland", "components", componentsDbf);
      prefs().writestring(*db, "woodland", "subcompartments", compartmentsShp);
      prefs().writestring(*db, "woodland", "management", managementShp);
      prefs().writestring(*db, "woodland", "restock", restockShp);
    } else {
      prefs().writestring(*db, "woodland", "original", original);
    }
    prefs().writestring(*db, "woodland", "compiled", now());
    initView(viewBox, woodland);
    // The writer refers to *db, so it is confined to this block and is gone before freeAll
    // releases the database.
    TdraDb writer(*db);
    ok = woodland.getcount() == 0 || writer.write("woodland", woodland);
  }
  freeAll();
  return ok;
}

namespace {
// the code an event item takes for a species text; empty when it names no species
std::string speciesItem(const std::string& species) {
  // The general species list is tried first, and its abbreviation replaces whatever spelling the
  // source used. Failing that, a name known to treeMan is taken as it stands, but only without
  // blank, comma or equals sign: those characters separate the parts of an event text such as
  // "1950=XX,12,100" and would split it wrongly.
  const int code = speciesCodeFromText(species);
  if (code > 0) {
    std::string abbreviation = rawNameFromCode(code);
    if (!abbreviation.empty()) return abbreviation;
  }
  // the user's own species of the colours table, by their own code names
  if (species.find_first_of(" ,=") == std::string::npos && treeMan && treeMan->TreeCode(species) > 0)
    return species;
  return "";
}
}  // namespace

// Groups by the exact source text, so two spellings of one species make two entries. A linear
// search keeps the order in which the texts were met; two polygons of compartment 12a with the
// same unknown text leave one entry naming 12a once.
void TprojectCreate::noteUnknownSpecies(const std::string& species, const std::string& compartment) {
  for (auto& [name, compartments] : unknownSpecies)
    if (name == species) {
      if (std::find(compartments.begin(), compartments.end(), compartment) == compartments.end())
        compartments.push_back(compartment);
      return;
    }
  unknownSpecies.push_back({species, {compartment}});
}

// Turns the polygons of source into a list of events and hands it to saveTemporal. The source is
// read before the target is touched, so an unreadable or empty source leaves an existing project
// file alone. A null mapping copies just the shapes, ids and captions, with the default finish.
bool TprojectCreate::saveAsTemporal(const TRect& viewBox, const std::string& filename, const std::string& source,
                                    const TtemporalMapping* mapping) {
  unknownSpecies.clear();
  auto in = std::make_unique<TgobArray>();
  if (!GetVectorFile(*in, source) || in->getcount() == 0) return false;
  original = source;
  // An empty mapping stands in for a null one: its field names are blank, so the column lookups
  // below give -1 and need no null test.
  const TtemporalMapping none;
  const TtemporalMapping& map = mapping ? *mapping : none;
  int cCmpt = columnOf(*in, map.compartment), cSub = columnOf(*in, map.subCompartment),
      cProp = columnOf(*in, map.propagation), cOpen = columnOf(*in, map.openGround), cFell = columnOf(*in, map.felling);
  int cSp[4], cYc[4], cDen[4], cYear[4];
  for (int n = 0; n < 4; ++n) {
    cSp[n] = columnOf(*in, map.components[n].species);
    cYc[n] = columnOf(*in, map.components[n].yieldClass);
    cDen[n] = columnOf(*in, map.components[n].density);
    cYear[n] = columnOf(*in, map.components[n].plantYear);
  }
  g = std::make_unique<TgobArray>();
  Tcolumns& cols = g->getColumns();
  // The setcol calls below use these positions: 0 start, 1 finish, 2 events, 3 open percent, 4
  // propagation. temporalColumns sets up the same order for the forestry files, and the two must
  // stay in step.
  cols.Add(ftInteger, "start");
  cols.Add(ftInteger, "finish");
  cols.Add(ftString, "events");
  cols.Add(ftInteger, "open percent");
  cols.Add(ftInteger, "propogation");
  cols.Add(ftInteger, "management");
  for (int i = 0; i < in->getcount(); ++i) {
    Tgob* s = in->getItem(i);
    if (!s || s->fobtype != obPolygon) continue;
    Tgob* t = g->getItem(g->add(obPolygon, s->xy));
    t->fid = s->fid;
    t->fcaption = s->fcaption;
    // A far-off finish for polygons that are not felled; a mapped felling year replaces it further
    // down.
    t->setcol(1, "2500");
    if (!mapping) continue;
    // Compartment "12" and subcompartment "a" join to "12a". When both are empty the id copied
    // from the source stays.
    std::string id = text(*s, cCmpt) + text(*s, cSub);
    if (!id.empty()) t->fid = id;
    if (cOpen >= 0) t->setcol(3, text(*s, cOpen));
    if (cProp >= 0) t->setcol(4, text(*s, cProp));
    std::string felling = text(*s, cFell);
    // A felling year of "0" means no felling, so it must not become an event or the finish.
    if (felling == "0") felling.clear();
    std::string events;
    // INT_MAX marks that no planted component has been met yet, which lets std::min work from the
    // first one; it is stored as 0 if none turns up.
    int start = INT_MAX;
    for (int n = 0; n < 4; ++n) {
      std::string species = text(*s, cSp[n]);
      if (species.empty()) continue;
      // the events name species by their codes: one written as a name is turned into its
      // code, and one that names nothing is left out and reported
      species = speciesItem(species);
      if (species.empty()) {
        // The text is read from the source again because species was just overwritten. A polygon
        // without an id is reported by its position in the source, counted from 1 and including
        // objects skipped as not polygons.
        noteUnknownSpecies(text(*s, cSp[n]), t->fid.empty() ? std::to_string(i + 1) : t->fid);
        continue;
      }
      std::string yc = text(*s, cYc[n]), density = text(*s, cDen[n]), year = text(*s, cYear[n]);
      if (yc.empty()) yc = "8";
      if (density.empty()) density = "100";
      int y = Tos::StrToInt(year.empty() ? "1900" : year);
      if (y == 0) y = map.defaultPlantYear;
      start = std::min(start, y);
      // One item per component, parted by blanks. A component of 1950 with code XX and no yield
      // class or density, then one of 1965 with YY, 12 and 50, gives "1950=XX,8,100 1965=YY,12,50"
      // and a start of 1950.
      events += (events.empty() ? "" : " ") + std::to_string(y) + "=" + species + "," + yc + "," + density;
    }
    if (!felling.empty()) {
      // Felling year 2030 adds "2030=CLEAR" after the planting items and also becomes the finish.
      events += (events.empty() ? "" : " ") + felling + "=CLEAR";
      t->setcol(1, felling);
    }
    // A polygon with neither usable species nor felling still gets one event, so the events column
    // is not left blank when a mapping is given.
    if (events.empty()) events = std::to_string(map.defaultPlantYear) + "=OPEN";
    t->setcol(0, std::to_string(start == INT_MAX ? 0 : start));
    t->setcol(2, events);
  }
  g->updateBounds();
  // The false makes saveTemporal record original as the source instead of the four forestry paths.
  bool ok = saveTemporal(viewBox, *g, filename, false);
  g.reset();
  return ok;
}

// Same outline as saveAsTemporal, but the table holds one fixed state of up to four components
// rather than events. The target is opened before the polygons are copied, because the static
// settings go into it first.
bool TprojectCreate::saveAsStatic(const TRect& viewBox, const std::string& filename, const std::string& source,
                                  TstaticData& sd) {
  auto in = std::make_unique<TgobArray>();
  if (!GetVectorFile(*in, source) || in->getcount() == 0) return false;
  original = source;
  const int cCmpt = columnOf(*in, sd.cmptfield), cSub = columnOf(*in, sd.subField),
            cOpen = columnOf(*in, sd.openGroundField), cProp = columnOf(*in, sd.propogationField);
  int cSp[4], cHt[4], cSpace[4];
  for (int n = 0; n < 4; ++n) {
    cSp[n] = columnOf(*in, sd.a[n].speciesField);
    cHt[n] = columnOf(*in, sd.a[n].heightField);
    cSpace[n] = columnOf(*in, sd.a[n].spacingField);
  }
  g = std::make_unique<TgobArray>();
  Tcolumns& cols = g->getColumns();
  // Three columns per component fill positions 0 to 11, so "open ground" is 12 and "character" 13.
  // With n counted from 0, as in the copying loop, the height of the third component is 3 * 2 + 1
  // = 7, the column named "height3".
  for (int n = 1; n <= 4; ++n) {
    cols.Add(ftString, "species" + std::to_string(n));
    cols.Add(ftDouble, "height" + std::to_string(n));
    cols.Add(ftDouble, "spacing" + std::to_string(n));
  }
  cols.Add(ftInteger, "open ground");
  cols.Add(ftString, "character");
  bool ok = openProject(filename);
  if (ok) {
    prefs().writestring(*db, "woodland", "type", "static");
    prefs().writestring(*db, "woodland", "original file", source);
    prefs().writestring(*db, "woodland", "visible", "yes");
    prefs().writeInt(*db, "woodland", "render option", 4);
    prefs().writestring(*db, "woodland", "compiled", now());
    // updateDb writes to whatever database sd points at, so sd is lent the new one for this call.
    // The caller's pointer must be put back, since freeAll destroys the new database at the end.
    TliteDB* own = sd.db;
    sd.db = db.get();
    sd.updateDb();
    sd.db = own;
    for (int i = 0; i < in->getcount(); ++i) {
      Tgob* s = in->getItem(i);
      if (!s || s->fobtype != obPolygon) continue;
      int k = g->add(obPolygon, s->xy);
      Tgob* t = g->getItem(k);
      // Numbered by place in the new list, so skipped objects leave no gaps; compartment fields,
      // where present, override it.
      t->fid = std::to_string(k + 1);
      std::string id = text(*s, cCmpt) + text(*s, cSub);
      if (!id.empty()) t->fid = id;
      if (cOpen >= 0) t->setcol(12, text(*s, cOpen));
      if (cProp >= 0) t->setcol(13, text(*s, cProp));
      for (int n = 0; n < 4; ++n) {
        // Unmapped fields are not written, which keeps them distinct from fields mapped to a blank
        // value.
        if (cSp[n] >= 0) t->setcol(3 * n, text(*s, cSp[n]));
        if (cHt[n] >= 0) t->setcol(3 * n + 1, text(*s, cHt[n]));
        if (cSpace[n] >= 0) t->setcol(3 * n + 2, text(*s, cSpace[n]));
      }
    }
    g->updateBounds();
    initView(viewBox, *g);
    // a woodland table that cannot be written fails the build rather than passing for one
    ok = g->getcount() == 0 ? (TdraDb(*db).openNew("woodland", g->fcolumns.get()), true)
                            : TdraDb(*db).write("woodland", *g);
  }
  freeAll();
  g.reset();
  return ok;
}

// Unlike openProject, this makes the project on the target file itself and lets blankProject fill
// it, so db stays null and no scratch file is involved. The inner block ends the guard before the
// project is freed.
bool TprojectCreate::SaveAsBlank(const std::string& filename, bool asStatic) {
  std::string f = nativePath(filename);
  if (fileExists(f) && !deleteFile(f)) return false;
  bool ok;
  {
    TscratchProject guard(f);
    p = std::make_unique<Tsilvanta>("");
    ok = !p->failed();
    if (ok) p->blankProject(asStatic, 0, 0);
  }
  freeAll();
  return ok;
}

Ts2import::Ts2import() = default;
Ts2import::~Ts2import() = default;

// Converts step by step: the new project is made on the target, its type is stored, then woodland,
// viewpoints, gazetteer, base map and features each read their part of the old file. lastError
// stays empty when it returns true.
bool Ts2import::import(const std::string& source, const std::string& target) {
  lastError.clear();
  std::string t = nativePath(target);
  // a target that cannot be removed would have the import written over its old contents
  if (fileExists(t) && !deleteFile(t)) {
    lastError = "The file " + target + " could not be replaced.";
    return false;
  }
  // a version-2 file that is not there is an import that failed, not a blank project made
  if (!fileExists(nativePath(source))) {
    lastError = "The file " + source + " does not exist.";
    return false;
  }
  // the file and the project go when the import ends, by an exception too: the file first,
  // then the project, whose freeing writes the base map and the layers into the new file
  struct Release {
    Ts2import& im;
    ~Release() {
      im.ini.reset();
      // db only borrows the database owned by p, so it is cleared rather than deleted, and before
      // p goes, to leave no dangling pointer.
      im.db = nullptr;
      im.p.reset();
    }
  } release{*this};
  // the project is bound to the target once made, so the global is needed only while it is
  // made; left set, the next project made in this run would work on the target
  {
    TscratchProject guard(t);
    p = std::make_unique<Tsilvanta>("");
  }
  // without a database the later steps have nowhere to write
  if (p->failed()) {
    lastError = "The project " + target + " could not be made.";
    return false;
  }
  db = p->db.get();
  prefs().writestring(*db, "general", "type", "silvanta");
  prefs().writeInt(*db, "general", "version", 3);
  ini = std::make_unique<TQVini>(nativePath(source), true);
  // A missing entry counts as static, and any value other than "static" becomes "events". The
  // polygon import below gets the same choice as 0 or 1.
  std::string type = ini->readString("project", "type", "static") == "static" ? "static" : "events";
  prefs().writestring(*db, "woodland", "type", type);
  p->woodland->importPolygons2(type == "static" ? 0 : 1, source, ini->readFilename("woodland", "filename", ""));
  p->viewPoints->importFromVersion2(*ini, "view");
  p->gaz->importFromVersion2(*ini, "view");
  p->baseMap->importFromVersion2(*ini);
  p->features->importFromVersion2(*ini);
  return true;
}

// Builds the candidate names for the role in order of preference, then searches the fields for
// them. The felling and compartment roles ignore n.
int guessField(const TStringList& fields, TfieldRole role, int n) {
  const std::string d = std::to_string(n);
  std::vector<std::string> names;
  auto numbered = [&](const char* base, std::initializer_list<std::string> more) {
    // The name without a number is tried for component 1 only; otherwise a lone "species" field
    // would be guessed for all four components.
    if (n == 1) names.push_back(base);
    for (const auto& m : more) names.push_back(m);
  };
  switch (role) {
    case TfieldRole::species: numbered("species", {"species" + d, "species " + d, "species_" + d, "spec" + d, "sp" + d}); break;
    case TfieldRole::height: numbered("height", {"height" + d, "height " + d, "height_" + d, "ht" + d}); break;
    case TfieldRole::yieldClass:
      numbered("yield", {"yield" + d, "yield " + d, "yield_" + d, "yld" + d, "yield class " + d});
      break;
    case TfieldRole::spacing:
      // "density1" is also a candidate of the density role, so one field can be the guess for both
      // roles.
      numbered("spacing", {"spacing" + d, "spacing " + d, "spacing_" + d, "space" + d, "density" + d});
      break;
    case TfieldRole::density:
      numbered("density", {"density" + d, "density " + d, "density_" + d, "stocking " + d, "stocking" + d});
      break;
    case TfieldRole::plantYear: numbered("pyear", {"pyear" + d, "pyear " + d, "planting year " + d}); break;
    case TfieldRole::fellingYear: names = {"fellyear", "fell year", "fyear"}; break;
    case TfieldRole::compartment: names = {"compartment", "cmpt"}; break;
    case TfieldRole::subCompartment: names = {"subcompartment", "subcmpt", "sub"}; break;
  }
  // Names are the outer loop, so a preferred name beats an earlier field: with the fields "sp1"
  // and "species" and n = 1 the result is 1, because "species" is tried first.
  for (const auto& name : names)
    for (int i = 0; i < fields.count(); ++i)
      if (sameText(fields[i], name)) return i;
  return -1;
}

std::string prepareNewProjectFile() {
  std::string f = ownTemporaryProject("new");
  for (const char* s : {"", "-journal"})
    if (fileExists(f + s)) deleteFile(f + s);
  return f;
}

// Only names the file; Ts2import::import removes an earlier one at its target.
std::string importedProjectFile() { return ownTemporaryProject("temp"); }

// ---------------------------------------------------------------------------------------------
// projects from the forestry management system's files

namespace {

// populate fills these columns by position from lists of values, so a new column belongs at the
// end or in those lists too. The coupe reference is the seventh.
void temporalColumns(TgobArray& g, bool withCoupe) {
  Tcolumns& cols = g.getColumns();
  cols.Add(ftInteger, "start");
  cols.Add(ftInteger, "finish");
  cols.Add(ftString, "events");
  cols.Add(ftInteger, "open percent");
  cols.Add(ftInteger, "propogation");
  cols.Add(ftInteger, "management");
  if (withCoupe) cols.Add(ftInteger, "mgt coupe");
}

std::string trimmed(std::string s) {
  // For text of blanks only, the search gives npos and erase then clears the whole string, so the
  // result is empty.
  s.erase(0, s.find_first_not_of(" \t"));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// the restock events of a planting year and open percentage
std::string restockEvents(TgobArray& rc, Tgob& g, const std::string& year, int open) {
  // The planted share of the area. Component percentages are of the whole area and are divided by
  // it to become shares of the planted part: with 20 percent open, f is 0.8 and a component of 40
  // becomes 50. Fully open ground returns early, which also avoids dividing by zero.
  double f = (100.0 - open) / 100.0;
  if (f <= 0) return "";
  std::string events;
  for (int n = 1; n <= 4; ++n) {
    const std::string d = std::to_string(n);
    std::string species = text(g, columnOf(rc, "spis" + d));
    if (species.empty()) continue;
    // A component's own yield column is preferred, then the one shared by the components, then a
    // fixed 12.
    int ycCol = columnOf(rc, "yield_cl_" + d);
    if (ycCol < 0) ycCol = columnOf(rc, "yield_clas");
    std::string yc = ycCol >= 0 ? text(g, ycCol) : "12";
    int pcCol = columnOf(rc, "area" + d + "p");
    std::string pc = pcCol >= 0 ? text(g, pcCol) : "100";
    if (f < 1) pc = Tos::DoubleToStrUK(0, Tos::StrToDoubleUK(pc) / f);
    // the first component's item starts the text and every later one follows a blank
    events += (n == 1 ? "" : " ") + year + "=" + species + "," + yc + "," + pc;
  }
  return events;
}

}  // namespace

// Joins the four files into one list: compartments with their planting history, then felled
// management areas, then restocked areas. The list is cleared only once the sources have been
// read, so a failure leaves the caller's contents as they were.
bool TprojectCreate::populate(TgobArray& list) {
  lastError.clear();
  // Returns false so that each failing check can store the reason, log it and leave in one
  // statement.
  auto fail = [this](const std::string& why) {
    lastError = why;
    log("populate: " + why);
    return false;
  };
  // The four paths are checked before any file is read. The lookup ignores case, so a path whose
  // letters differ in case from the file on disk is still found.
  for (const auto& f : {componentsDbf, compartmentsShp, managementShp, restockShp}) {
    if (f.empty()) return fail("A source file is not named.");
    if (!fileExists(findCaseInsensitive(nativePath(f)))) return fail("Missing file: " + f);
  }
  // a source that cannot be read fails the build: an empty woodland would pass for a project
  TgobArray sc, mc, rc;
  for (auto [source, f] : {std::pair<TgobArray*, const std::string*>{&sc, &compartmentsShp}, {&mc, &managementShp},
                           {&rc, &restockShp}}) {
    const std::string file = findCaseInsensitive(nativePath(*f));
    bool read = false;
    if (Tos::getFileType(file) == fileShapefile) {
      TReadShp shape;
      read = shape.Read(*source, file);
    } else {
      read = GetVectorFile(*source, file);
    }
    if (!read) return fail("Cannot read file: " + *f);
  }
  TreadDbf comps;
  comps.setfname(findCaseInsensitive(nativePath(componentsDbf)));
  // A table without columns is taken as the sign that the file could not be read.
  if (comps.cols() == 0) return fail("Cannot read file: " + componentsDbf);
  list.clear();
  temporalColumns(list, true);
  const int cCmpt = columnOf(sc, "cpmt"), cScpt = columnOf(sc, "scpt"), cGuid = columnOf(sc, "fw_guid");
  // Names such as "felling_ye" are cut to ten characters, the limit for field names in a dBase
  // file; spelling them out would find nothing.
  const int mFell = columnOf(mc, "felling_ye"), mRef = columnOf(mc, "mc_ref"), mMan = columnOf(mc, "management");
  auto dbfCol = [&comps](const char* name) { return comps.columns ? comps.columns->indexOf(name) : -1; };
  const int dGuid = dbfCol("rel_fw_gui"), dYear = dbfCol("plyr"), dSpecies = dbfCol("spis"), dYc = dbfCol("yldc"),
            dArea = dbfCol("areap");
  auto cell = [&comps](int col, int row) { return col < 0 ? std::string() : comps.getString(col, row); };
  std::vector<std::string> guids;
  // Keys are fetched once here, because the loop over compartments compares every record's key for
  // each polygon.
  for (int r = 0; r < comps.records(); ++r) guids.push_back(cell(dGuid, r));
  // The values must follow the column order of temporalColumns. The new item is returned so that
  // the restock loop can still alter it.
  auto addPolygon = [&list](Tgob& source, const std::string& id, const std::string& caption, const std::vector<std::string>& values) {
    Tgob* t = list.getItem(list.add(6, source.xy));
    t->fid = id;
    t->fcaption = caption;
    for (size_t c = 0; c < values.size(); ++c) t->setcol(static_cast<int>(c), values[c]);
    return t;
  };
  for (int i = 0; i < sc.getcount(); ++i) {
    Tgob* s = sc.getItem(i);
    if (!s || s->fobtype != obPolygon) continue;
    std::string name = text(*s, cCmpt) + text(*s, cScpt), guid = text(*s, cGuid);
    // Sets the seed point used by hitPoly below, so it has to come first. The compartment takes
    // its management area from that single point: one lying across two areas gets the area its
    // seed falls in, and one outside them keeps felling 0, management 0 and coupe "0".
    sc.getseed(*s);
    int felling = 0, management = 0;
    std::string coupe = "0";
    int m = mFell >= 0 ? mc.hitPoly(s->seedx, s->seedy) : -1;
    if (m >= 0) {
      Tgob& mg = *mc.getItem(m);
      felling = Tos::StrToInt(text(mg, mFell));
      if (mRef >= 0) coupe = text(mg, mRef);
      if (mMan >= 0) management = Tos::StrToInt(text(mg, mMan));
    }
    std::vector<std::string> items;
    int start = 0;
    bool any = false;
    for (int r = 0; r < comps.records(); ++r) {
      if (guids[static_cast<size_t>(r)] != guid) continue;
      std::string year = trimmed(cell(dYear, r));
      if (year.empty() || year == "0") continue;
      int y = Tos::StrToInt(year);
      // The flag any is needed because start begins at 0, which would win every std::min. Years
      // 1960 and then 1935 give 1960, then 1935. A record with a year but no species still counts
      // towards the start.
      start = any ? std::min(start, y) : y;
      any = true;
      std::string species = cell(dSpecies, r);
      if (!species.empty()) items.push_back(year + "=" + species + "," + cell(dYc, r) + "," + cell(dArea, r));
    }
    if (felling > 0) items.push_back(std::to_string(felling) + "=CLEAR,0,100");
    // Items begin with the year, so sorting four-digit years as text puts them in order of time,
    // the clearing among them, whatever the order of the records.
    std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; });
    std::string events;
    for (const auto& it : items) events += (events.empty() ? "" : " ") + it;
    addPolygon(*s, name, "subcmpt",
               {std::to_string(start), std::to_string(felling), events, "0", "1", std::to_string(management), coupe});
  }
  if (mFell >= 0)
    for (int i = 0; i < mc.getcount(); ++i) {
      Tgob* mg = mc.getItem(i);
      int felling = mg ? Tos::StrToInt(text(*mg, mFell)) : 0;
      if (!mg || felling <= 0) continue;
      // The felled area is a second polygon over the same ground, running from the felling year to
      // 2999, beside the compartment polygons that finish in that year.
      addPolygon(*mg, "felling", "management",
                 {std::to_string(felling), "2999", std::to_string(felling) + "=CLEAR,0,100", "0", "0",
                  std::to_string(Tos::StrToInt(text(*mg, mMan))), text(*mg, mRef)});
    }
  const int rRef = columnOf(rc, "coupe_ref"), rYear = columnOf(rc, "plant_year"), rOpen = columnOf(rc, "area_open");
  for (int i = 0; i < rc.getcount(); ++i) {
    Tgob* g = rc.getItem(i);
    if (!g) continue;
    // The first five characters of the restock reference are matched against the management
    // reference: "12345/2" looks for "12345", and a shorter one is used whole. A restock area
    // without a match is left out, since its management value comes from there.
    std::string r = text(*g, rRef), ref = r.substr(0, std::min<size_t>(5, r.size()));
    int m = mRef >= 0 ? mc.FindFromDataValue(mRef, ref) : -1;
    if (m < 0) continue;
    int open = rOpen >= 0 ? Tos::StrToInt(text(*g, rOpen)) : 0;
    std::string year = text(*g, rYear);
    // natural regeneration is told by the text of the first attribute column
    std::string propagation = text(*g, 0) == "Natural Regeneration" ? "0" : "1";
    Tgob* t = addPolygon(*g, r, "future",
                         {year, "2999", restockEvents(rc, *g, year, open), std::to_string(open), propagation,
                          std::to_string(Tos::StrToInt(text(*mc.getItem(m), mMan))), ref});
    t->styleNumber = 1;
  }
  list.updateBounds();
  return true;
}

// Reads the sources before saveTemporal replaces the target, so a missing or unreadable source
// leaves an existing project file untouched. lastError then holds the reason given by populate, or
// the write failure set here.
bool TprojectCreate::saveAs(const TRect& viewBox, const std::string& filename) {
  g = std::make_unique<TgobArray>();
  bool ok = populate(*g);
  if (ok) {
    // a project file that cannot be written fails the build, though the woodland was read
    ok = saveTemporal(viewBox, *g, filename, true);
    if (!ok) lastError = "Cannot write file: " + filename;
  }
  g.reset();
  return ok;
}

bool TprojectCreate::refresh(TliteDB& database, bool isForester) {
  (void)isForester;   // every refresh reads the four files
  TgobArray list;
  // The list is local and filled completely first, so a source that fails to read returns before
  // the open project's table is changed.
  if (!populate(list)) return false;
  // the new table replaces the old one in one transaction inside the writer; a write that
  // fails keeps the old table and is a failed refresh, not a success
  return list.getcount() == 0 ? database.deleteTable("woodland") : TdraDb(database).write("woodland", list);
}
