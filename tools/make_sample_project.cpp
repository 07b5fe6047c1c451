// Writes the sample temporal project "sample.silvantadb" over the sample terrain: twelve
// compartments of several species and planting years on the ground north of the river near
// easting 299000, northing 700000, a viewpoint on the hill to the south looking across them,
// and the map view centred on them at 1:25,000. Everything goes through the program's own
// project code, so the file is exactly what the program writes (see README-project.md).
//
//   make_sample_project [output file] [species.db] [terrain] [water database] [inventory folder]
//       (defaults: build/sample/sample.silvantadb, build/species.db,
//        build/sample/GBterrain.terDb, build/sample/GBwater.db, build/sample/inventory)
// The terrain and water, when present, are the base map's shaded relief and water layers; the
// inventory folder's nfi.shp and nf_roads.shp, when present, give the forest inventory and
// forest tracks feature layers (the program reads those files from its paths list).
#include "basemap/r_baseMap4.h"
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "project/r_gaz2.h"
#include "project/s3_project.h"
#include "project/s3_project_layers.h"
#include "project/s3_treebase.h"
#include "project/s3_woodland.h"
#include "services/r_base.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct SampleCompartment {
  const char* name;
  const char* events;
};

// four columns by three rows; a mix of conifers and broadleaves, pure and mixed, planted
// from the 1960s to the 2010s, one felled and restocked
const SampleCompartment compartments[] = {
    {"Low Wood", "1968=OK,6,100"},
    {"Burn Side", "1975=SS,16,100"},
    {"Mill Park", "1982=SP,10,70 1982=BI,6,30"},
    {"Kiln Brae", "1990=EL,8,100"},
    {"Hag Knowe", "1972=SS,14,100 2004=CLEAR 2006=DF,16,100"},
    {"Craig End", "1998=NS,14,100"},
    {"Ash Hill", "2003=MB,6,100"},
    {"Fox Cover", "1986=DF,18,100"},
    {"Shiel Rig", "2008=SS,18,60 2008=BI,8,40"},
    {"Moss Strip", "2012=BI,6,100"},
    {"Glebe", "1994=SP,12,100"},
    {"Whin Bank", "2016=OK,4,50 2016=SP,8,50"},
};

constexpr int columns = 4;
constexpr double firstX = 297800, firstY = 699700, spacing = 520;
// the map view: centred on the compartments at 1:25,000
constexpr double centreX = firstX + spacing * (columns - 1) / 2, centreY = firstY + spacing;
// the observer on the north flank of the hill to the south, looking north across them
constexpr double observerX = 298400, observerY = 697900, observerBearing = 2, observerFov = 60;

// an irregular closed ring of about 14 ha around a centre; fixed offsets, the same every run
Txyvalues ringAround(double cx, double cy, int seed) {
  constexpr int corners = 7;
  Txyvalues ring;
  for (int k = 0; k < corners; ++k) {
    double angle = 2 * std::numbers::pi * k / corners + 0.3 * seed;
    double radius = 200 + 35 * std::sin(seed * 1.7 + k * 2.3);
    ring.push_back({std::round(cx + radius * std::cos(angle)), std::round(cy + radius * std::sin(angle))});
  }
  ring.push_back(ring.front());
  return ring;
}

void fail(const std::string& partial, const std::string& why) {
  std::fprintf(stderr, "make_sample_project: %s\n", why.c_str());
  std::error_code ec;
  std::filesystem::remove(partial, ec);
  std::filesystem::remove(partial + "-journal", ec);
}

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  const std::string out = std::filesystem::absolute(argc > 1 ? argv[1] : "build/sample/sample.silvantadb").string();
  const std::string species = std::filesystem::absolute(argc > 2 ? argv[2] : "build/species.db").string();
  const std::string terrainFile =
      std::filesystem::absolute(argc > 3 ? argv[3] : "build/sample/GBterrain.terDb").string();
  const std::string waterFile = std::filesystem::absolute(argc > 4 ? argv[4] : "build/sample/GBwater.db").string();
  const std::string inventoryFolder =
      std::filesystem::absolute(argc > 5 ? argv[5] : "build/sample/inventory").string();
  const bool withInventory = std::filesystem::exists(inventoryFolder + "/nfi.shp");
  const bool withTracks = withInventory && std::filesystem::exists(inventoryFolder + "/nf_roads.shp");
  if (!std::filesystem::exists(species)) {
    std::fprintf(stderr, "make_sample_project: no species database %s (make_sample_species makes it)\n",
                 species.c_str());
    return 1;
  }
  std::filesystem::path outPath(out);
  if (outPath.has_parent_path()) std::filesystem::create_directories(outPath.parent_path());
  const std::string partial = out + ".part";
  std::filesystem::remove(partial);
  std::filesystem::remove(partial + "-journal");

  // the program's services over folders of the maker's own, so that no user's configuration
  // is read or touched
  std::string scratch = (std::filesystem::temp_directory_path() / "make_sample_project.XXXXXX").string();
  if (!::mkdtemp(scratch.data())) {
    std::fprintf(stderr, "make_sample_project: no scratch folder\n");
    return 1;
  }
  ::setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (scratch + "/documents").c_str(), 1);
  std::vector<std::string> messages;
  onMessageBox = [&messages](Tyo*, const std::string& text) {
    messages.push_back(text);
    return 1;
  };
  os = std::make_unique<Tos>();
  os->setconfig(scratch + "/config/");
  r_settings::settings().db->setfile(os->fconfig + "program.db");
  r_settings::settings().init(*r_settings::settings().db);
  treeMan = std::make_unique<TtreeMan>(*r_settings::settings().db, species, os->fconfig + "custom trees/");

  // the blank project's base map takes the relief and water it finds on this machine
  if (std::filesystem::exists(terrainFile)) getCommonData().setFile(6, terrainFile);
  if (std::filesystem::exists(waterFile)) getCommonData().setFile(1, waterFile);

  bool ok = true;
  std::string why;
  int count = 0;
  forceTempFile = partial;
  {
    Tsilvanta project("");
    forceTempFile.clear();
    // "events": a blank temporal project centred on the compartments
    project.viewPoints->setx(centreX);
    project.viewPoints->sety(centreY);
    if (project.failed() || !project.ChangeFile("events")) {
      ok = false;
      why = "the blank temporal project could not be made";
    }
    auto* woods = ok ? project.woodland.get() : nullptr;
    if (ok && (!woods || !woods->isTemporal())) {
      ok = false;
      why = "the blank project has no temporal woodland";
    }
    for (int i = 0; ok && i < static_cast<int>(std::size(compartments)); ++i) {
      double cx = firstX + spacing * (i % columns), cy = firstY + spacing * (i / columns);
      int index = woods->add(compartments[i].name, TpolyXyValues{ringAround(cx, cy, i)});
      Tcompartment* c = index >= 0 ? woods->getComp(index) : nullptr;
      if (!c) {
        ok = false;
        why = std::string("the compartment ") + compartments[i].name + " could not be added";
        break;
      }
      c->setEventDef(compartments[i].events);
      // an unknown species code reads as open ground: the species database must hold them all
      if (c->getEventDef() != compartments[i].events) {
        ok = false;
        why = std::string("the events of ") + compartments[i].name + " read back as " + c->getEventDef();
        break;
      }
      // the events are a step of the history of their own, as the compartment editor journals
      // them: written into the row alone, an undo and redo of the compartment's making would
      // bring it back without them
      woods->commitCompartment(*c);
      ++count;
    }
    if (ok) {
      woods->setYear(woods->fyear);
      project.viewPoints->setobx(observerX);
      project.viewPoints->setoby(observerY);
      project.viewPoints->setbearing(observerBearing);
      project.viewPoints->setfov(observerFov);
      project.viewPoints->setalt(3);
      project.viewPoints->settilt(0);
      project.gaz->setx(centreX);
      project.gaz->sety(centreY);
      project.gaz->setscale(25000);
      // the inventory under the compartments and its tracks over it, both shown at the map's
      // opening scale
      auto addLayer = [&project](int type) {
        if (project.features->IndexOfType(type) >= 0) return;
        TfeatureLayer* l = project.features->getitem(project.features->add());
        l->setType(type);
        l->title = featureName(type);
        l->dropIn = 0;
        l->dropOut = 50000;
      };
      if (withInventory) addLayer(featureInventory);
      if (withTracks) addLayer(featureTracks);
      if (!project.writeWorkingCopy()) {
        ok = false;
        why = project.lastError;
      }
    }
  }
  treeMan.reset();
  onMessageBox = nullptr;
  finalizeServices();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  if (!ok) {
    // what the project code would have shown the user says why
    for (const std::string& m : messages) std::fprintf(stderr, "  %s\n", m.c_str());
    fail(partial, why);
    return 1;
  }
  std::filesystem::remove(partial + "-journal", ec);
  std::filesystem::rename(partial, out);
  std::printf("%s: %d compartments%s%s\n", out.c_str(), count, withInventory ? ", forest inventory" : "",
              withTracks ? ", forest tracks" : "");
  return 0;
}
