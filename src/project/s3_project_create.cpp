#include "project/s3_project_create.h"

#include "geometry/r_base_units.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <climits>

namespace {

TsettingsDB& prefs() { return r_settings::settings(); }

// forceTempFile is set for one creation and cleared on every way out
class TscratchProject {
public:
  explicit TscratchProject(const std::string& file) { forceTempFile = file; }
  ~TscratchProject() { forceTempFile.clear(); }
};

std::string now() {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return dateman->SQLtimestampDT(nowDateTime());
}

int columnOf(TgobArray& source, const std::string& name) {
  if (name.empty() || !source.hasColumns()) return -1;
  return source.getColumns().indexOf(name);
}

std::string text(Tgob& g, int col) { return col < 0 ? std::string() : g.getcol(col); }

}  // namespace

TprojectCreate::TprojectCreate() = default;

TprojectCreate::~TprojectCreate() { freeAll(); }

std::string TprojectCreate::scratchFile() { return os->getTempDir() + "builder.silvantadb"; }

void TprojectCreate::freeAll() {
  p.reset();
  db.reset();
}

bool TprojectCreate::openProject(const std::string& filename) {
  std::string f = nativePath(filename);
  if (fileExists(f) && !deleteFile(f)) return false;
  db = std::make_unique<TliteDB>();
  db->setfile(f);
  if (!db->valid()) return false;
  prefs().init(*db);
  std::string scratch = scratchFile();
  for (const char* s : {"", "-journal"})
    if (fileExists(scratch + s)) deleteFile(scratch + s);
  TscratchProject guard(scratch);
  p = std::make_unique<Tsilvanta>("");
  return !p->failed();
}

void TprojectCreate::initView(const TRect& viewBox, TgobArray& woodland) {
  woodland.updateBounds();
  double x1 = woodland.x1, y1 = woodland.y1, x2 = woodland.x2, y2 = woodland.y2;
  double w = std::max(1, viewBox.width()), h = std::max(1, viewBox.height());
  double m = std::max((x2 - x1) / w, (y2 - y1) / h);
  double scale = Tunits::NeatScale(1.3 * m * 1000 * os->getppmm());
  p->setTool(1);
  double cx = (x1 - 100 + x2) / 2, cy = (y1 + y2) / 2;
  for (auto [gaz, table] : {std::pair{p->viewPoints.get(), "viewpoints"}, std::pair{p->gaz.get(), "gazetteer"}}) {
    gaz->setx(cx);
    gaz->sety(cy);
    gaz->setobx(x1 - 100);
    gaz->setoby(cy);
    gaz->setscale(scale);
    gaz->setbear(90);
    gaz->settilt(0);
    gaz->load(*db, table, cx, cy, scale, x1 - 100, cy, 35, 90);
  }
  p->baseMap->abandon();
  if (!db->tableExists("basemap")) {
    db->startTable("basemap");
    db->addField("uid", ftInteger);
    db->addField("name", ftString);
    db->addField("type", ftString);
    db->addField("params", ftString);
    db->addField("copyright", ftString);
    db->finishTable();
  }
  db->execCached("INSERT INTO `basemap` VALUES (?,?,?,?,?)",
                 {int64_t(1), std::string("Open Street Map"), std::string("Open Street Map"),
                  "type=52,opacity=82,source=" + p->baseMap->defaultSource(52), std::string()});
  db->execCached("INSERT INTO `basemap` VALUES (?,?,?,?,?)",
                 {int64_t(2), std::string("plain colour"), std::string("plain colour"),
                  std::string("type=0,colour=32832"), std::string()});
  prefs().writeInt(*db, "tools", "tool", 1);
}

bool TprojectCreate::saveTemporal(const TRect& viewBox, TgobArray& woodland, const std::string& filename,
                                  bool isForester) {
  bool ok = openProject(filename);
  if (ok) {
    prefs().writestring(*db, "general", "type", "silvanta");
    prefs().writeInt(*db, "general", "version", 3);
    prefs().writeInt(*db, "tools", "tool", 1);
    prefs().writestring(*db, "woodland", "type", "events");
    if (!isForester) prefs().writestring(*db, "woodland", "original", original);
    prefs().writestring(*db, "woodland", "compiled", now());
    initView(viewBox, woodland);
    TdraDb writer(*db);
    ok = woodland.getcount() == 0 || writer.write("woodland", woodland);
  }
  freeAll();
  return ok;
}

bool TprojectCreate::saveAsTemporal(const TRect& viewBox, const std::string& filename, const std::string& source,
                                    const TtemporalMapping* mapping) {
  auto in = std::make_unique<TgobArray>();
  if (!GetVectorFile(*in, source) || in->getcount() == 0) return false;
  original = source;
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
  cols.Add(ftInteger, "start");
  cols.Add(ftInteger, "finish");
  cols.Add(ftString, "events");
  cols.Add(ftInteger, "open percent");
  cols.Add(ftInteger, "propogation");
  cols.Add(ftInteger, "management");
  for (int i = 0; i < in->getcount(); ++i) {
    Tgob* s = in->getItem(i);
    if (!s || s->fobtype != 6) continue;
    Tgob* t = g->getItem(g->add(6, s->xy));
    t->fid = s->fid;
    t->fcaption = s->fcaption;
    t->setcol(1, "2500");
    if (!mapping) continue;
    std::string id = text(*s, cCmpt) + text(*s, cSub);
    if (!id.empty()) t->fid = id;
    if (cOpen >= 0) t->setcol(3, text(*s, cOpen));
    if (cProp >= 0) t->setcol(4, text(*s, cProp));
    std::string felling = text(*s, cFell);
    if (felling == "0") felling.clear();
    std::string events;
    int start = INT_MAX;
    for (int n = 0; n < 4; ++n) {
      std::string species = text(*s, cSp[n]);
      if (species.empty()) continue;
      std::string yc = text(*s, cYc[n]), density = text(*s, cDen[n]), year = text(*s, cYear[n]);
      if (yc.empty()) yc = "8";
      if (density.empty()) density = "100";
      int y = Tos::StrToInt(year.empty() ? "1900" : year);
      if (y == 0) y = map.defaultPlantYear;
      start = std::min(start, y);
      events += (events.empty() ? "" : " ") + std::to_string(y) + "=" + species + "," + yc + "," + density;
    }
    if (!felling.empty()) {
      events += (events.empty() ? "" : " ") + felling + "=CLEAR";
      t->setcol(1, felling);
    }
    if (events.empty()) events = std::to_string(map.defaultPlantYear) + "=OPEN";
    t->setcol(0, std::to_string(start == INT_MAX ? 0 : start));
    t->setcol(2, events);
  }
  g->updateBounds();
  bool ok = saveTemporal(viewBox, *g, filename, false);
  g.reset();
  return ok;
}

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

bool Ts2import::import(const std::string& source, const std::string& target) {
  lastError.clear();
  std::string t = nativePath(target);
  if (fileExists(t) && !deleteFile(t)) {
    lastError = "The file " + target + " could not be replaced.";
    return false;
  }
  if (!fileExists(nativePath(source))) {
    lastError = "The file " + source + " does not exist.";
    return false;
  }
  std::unique_ptr<Tsilvanta> p;
  {
    TscratchProject guard(t);
    p = std::make_unique<Tsilvanta>("");
  }
  if (p->failed()) {
    lastError = "The project " + target + " could not be made.";
    return false;
  }
  TliteDB& db = *p->db;
  prefs().writestring(db, "general", "type", "silvanta");
  prefs().writeInt(db, "general", "version", 3);
  TQVini ini(nativePath(source), true);
  std::string type = ini.readString("project", "type", "static") == "static" ? "static" : "events";
  prefs().writestring(db, "woodland", "type", type);
  p->woodland->importPolygons2(db, type == "static" ? 0 : 1, source, ini.readFilename("woodland", "filename", ""));
  p->viewPoints->importFromVersion2(ini, "view");
  p->gaz->importFromVersion2(ini, "view");
  p->baseMap->importFromVersion2(ini);
  p->features->importFromVersion2(ini);
  // freeing the project writes the base map and the layers into the new file
  p.reset();
  return true;
}

int guessField(const TStringList& fields, TfieldRole role, int n) {
  const std::string d = std::to_string(n);
  std::vector<std::string> names;
  auto numbered = [&](const char* base, std::initializer_list<std::string> more) {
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
  for (const auto& name : names)
    for (int i = 0; i < fields.count(); ++i)
      if (sameText(fields[i], name)) return i;
  return -1;
}

std::string prepareNewProjectFile() {
  std::string f = os->getTempDir() + "new.silvantadb";
  for (const char* s : {"", "-journal"})
    if (fileExists(f + s)) deleteFile(f + s);
  return f;
}
