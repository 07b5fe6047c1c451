// Polygons of the woodland from and to files: updating the shapes of a static woodland,
// the version-2 project import of static and event woodlands, and the export.
//
// Drawing files, shapefiles and GeoPackages are read through readPolygonFile, drawing files and
// shapefiles written through writePolygonFile below.
#include "platform/p_files.h"
#include "project/s3_woodland.h"
#include "project/s3_woodland_util.h"

#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_backUpDb.h"
#include "vector/r_Dra_file.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "services/r_base_filekinds.h"

#include <algorithm>
#include <memory>

using namespace woodland_util;

namespace {
const char* table = "woodland";

// the objects of a polygon file into a list of the caller's; false when it holds none or
// its type is not read
bool readPolygonFile(const std::string& filename, TgobArray& list, int& type) {
  type = Tos::getFileType(filename);
  // a GeoPackage gives its first layer, as the compartment import reads it
  if (type != fileDrawing && type != fileShapefile && type != fileGeoPackage) return false;
  return GetVectors(list, filename) && list.getcount() > 0;
}

bool writePolygonFile(const std::string& filename, TgobArray& list) {
  const int type = Tos::getFileType(filename);
  if (type != fileDrawing && type != fileShapefile) return false;
  return SaveVectorFile(list, 27700, filename);
}

std::string colText(Tgob& g, int col) { return col >= 0 ? g.getcol(col) : std::string(); }

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

bool Twoodland::importPolygons(const std::string& filename) {
  if (isTemporal() || !fg) return false;
  return updateStaticPolygons(filename);
}

bool Twoodland::updateStaticPolygons(const std::string& filename) {
  TgobArray file;
  int type = 0;
  if (!readPolygonFile(filename, file, type)) return false;
  std::vector<std::string> ids;
  for (int i = 0; i < fg->getcount(); ++i) ids.push_back(fg->getItem(i) ? fg->getItem(i)->getid() : "");
  const std::string cmpt = staticData ? staticData->cmptfield : "", sub = staticData ? staticData->subField : "";
  const bool cols = file.hasColumns();
  const int cmptCol = cols && !cmpt.empty() ? file.columns().indexOf(cmpt) : -1;
  const int subCol = cols && !sub.empty() ? file.columns().indexOf(sub) : -1;
  const int idCol = cols ? file.columns().indexOf("ID") : -1;
  // the ids of a shapefile's and a GeoPackage's objects are row numbers: their ID column,
  // when there is one, names them
  const bool rowIds = type == fileShapefile || type == fileGeoPackage;
  // the whole update is one operation of the journal, written through to the table at once,
  // so that one undo takes it back and a kill keeps it
  backUp->startOp();
  try {
    for (int i = 0; i < file.getcount(); ++i) {
      Tgob* g = file.getItem(i);
      if (!g || g->obType() != obPolygon) continue;
      std::string key = colText(*g, cmptCol) + colText(*g, subCol);
      if (key.empty()) key = rowIds && idCol >= 0 ? g->getcol(idCol) : g->getid();
      int found = -1;
      for (size_t k = 0; k < ids.size(); ++k)
        if (sameText(ids[k], key)) {
          found = static_cast<int>(k);
          break;
        }
      if (found < 0) {
        // a new polygon is a new compartment under its key
        add(key, g->xy);
        ids.push_back(key);
      } else {
        Tgob* target = fg->getItem(found);
        backUp->toBeAmendedGob(*target);
        target->xy = g->xy;
        target->farea = 0;
        target->updateBounds();
        backUp->amendedGob(*target);
        if (Tcompartment* c = compartmentOf(target)) {
          c->refreshHectares();
          c->refreshPercents();
        }
      }
    }
    RefreshIds();
  } catch (const std::exception& e) {
    log("importPolygons failed " + std::string(e.what()));
  }
  backUp->finishOp();
  fg->updateBounds();
  changed = true;
  return true;
}

bool Twoodland::importPolygons2(int projType, const std::string& iniFile, const std::string& filename) {
  if (!db) return false;
  std::string name = filename;
  if (!name.empty() && name[0] == '<') name = os->detoken(Tos::ExtractFilePath(iniFile), name);
  // the version-2 project file was written by the Windows program: its paths use '\'
  name = windowsPath(name);
  if (projType == 0) return ImportStaticPolygons2(iniFile, name);
  if (projType == 1) return ImportEventsPolygons2(name);
  return false;
}

// The new polygons are built apart: the woodland keeps its own until the new list is known to
// hold a polygon and has been written.
bool Twoodland::ImportStaticPolygons2(const std::string& iniFile, const std::string& filename) {
  TgobArray file;
  int type = 0;
  if (!readPolygonFile(filename, file, type)) return false;
  auto list = std::make_unique<TgobArray>();
  {
    TQVini ini(iniFile, true);
    int species[4], height[4], spacing[4];
    int found = 0, single = -1;
    const bool cols = file.hasColumns();
    for (int n = 0; n < 4; ++n) {
      const std::string suffix = std::to_string(n + 1);
      auto colOf = [&](const std::string& key) {
        std::string c = ini.readString("parcel data", key + suffix, "");
        return cols && !c.empty() ? file.columns().indexOf(c) : -1;
      };
      species[n] = colOf("species ");
      height[n] = colOf("height ");
      spacing[n] = colOf("spacing ");
      if (species[n] >= 0) ++found, single = n;
    }
    for (int n = 1; n <= 4; ++n) {
      const std::string suffix = std::to_string(n);
      list->addColumn("species" + suffix, "", ftString);
      list->addColumn("height" + suffix, "6.00", ftDouble);
      list->addColumn("spacing" + suffix, "0.00", ftDouble);
    }
    list->addColumn("open ground", "", ftInteger);
    list->addColumn("character", "", ftString);
    for (int i = 0; i < file.getcount(); ++i) {
      Tgob* g = file.getItem(i);
      if (!g || g->obType() != obPolygon) continue;
      Tgob& t = *list->getItem(list->add(obPolygon, g->xy));
      t.fid = g->getid();
      t.fcaption = g->getcaption();
      t.uid = static_cast<uint32_t>(i);
      for (int n = 0; n < 4; ++n) {
        const std::string suffix = std::to_string(n + 1);
        std::string sp, ht = "6.00", spc = "0.00";
        if (found == 1) {
          std::string items = g->getcol(species[single]);
          for (int k = 0; k <= n; ++k) sp = Tos::Trim(nextItem(items, ','));
          if (height[single] >= 0) ht = g->getcol(height[single]);
          if (spacing[single] >= 0) spc = g->getcol(spacing[single]);
        } else {
          if (species[n] >= 0) sp = g->getcol(species[n]);
          if (height[n] >= 0) ht = g->getcol(height[n]);
          if (spacing[n] >= 0) spc = g->getcol(spacing[n]);
        }
        t.setdata("species" + suffix, sp);
        t.setdata("height" + suffix, ht);
        t.setdata("spacing" + suffix, spc);
      }
    }
  }
  return adoptImported(std::move(list));
}

bool Twoodland::ImportEventsPolygons2(const std::string& filename) {
  // the events of a version-2 project come in a drawing file alone
  if (Tos::getFileType(filename) != fileDrawing) return false;
  TgobArray file;
  int type = 0;
  if (!readPolygonFile(filename, file, type)) return false;
  auto list = std::make_unique<TgobArray>();
  {
    list->addColumn("start", "", ftInteger);
    list->addColumn("finish", "", ftInteger);
    list->addColumn("events", "", ftString);
    list->addColumn("open percent", "", ftInteger);
    list->addColumn("propogation", "1", ftInteger);
    list->addColumn("management", "", ftInteger);
    list->addColumn("mgt coupe", "", ftInteger);
    list->addColumn("character", "", ftString);
    for (int i = 0; i < file.getcount(); ++i) {
      Tgob* g = file.getItem(i);
      if (!g || g->obType() != obPolygon) continue;
      Tgob& t = *list->getItem(list->add(obPolygon, g->xy));
      t.fid = g->getid();
      t.fcaption = g->getcaption();
      t.uid = static_cast<uint32_t>(i);
      const std::string events = g->getdata("EVENTS");
      t.setdata("events", events);
      int start = 0, finish = 0, management = 0;
      bool first = true;
      std::string s = events;
      while (!s.empty()) {
        std::string item = Tos::Trim(nextItem(s, ' '));
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const int year = readInt(item.substr(0, eq));
        std::string rest = eq == std::string::npos ? "" : item.substr(eq + 1);
        const size_t cut = rest.find('=') != std::string::npos ? rest.find('=') : rest.find(',');
        const std::string kind = Tos::Trim(rest.substr(0, cut));
        const std::string value = cut == std::string::npos ? "" : rest.substr(cut + 1);
        if (kind == "MANAGE") {
          management = readInt(value);
        } else if (kind == "CLEAR") {
          finish = year;
        } else if (first) {
          start = year;
          finish = 0;
          first = false;
        }
      }
      t.setdata("start", std::to_string(start));
      t.setdata("finish", std::to_string(finish));
      t.setdata("management", std::to_string(management));
    }
  }
  return adoptImported(std::move(list));
}

bool Twoodland::adoptImported(std::unique_ptr<TgobArray> list) {
  if (list->getcount() == 0) return false;
  // the table is dropped and written again in one transaction by the writer
  TdraDb d(*db);
  if (!d.write(table, *list)) return false;
  TgobArray* adopted = list.release();
  setG(adopted);
  gOwned = true;
  changed = false;
  return true;
}

bool Twoodland::exportPolygons(const std::string& filename) {
  if (!fg) return false;
  // A drawing file keeps each polygon's id, which is its compartment's name. A shapefile has
  // no place for ids (its writer numbers the rows), so the names go into a column of their
  // own, ahead of the woodland's columns, in a copy of the list.
  if (Tos::getFileType(filename) != fileShapefile) return writePolygonFile(filename, *fg);
  TgobArray out;
  std::string nameColumn = "name";
  const int ncols = fg->hasColumns() ? fg->columns().getcount() : 0;
  for (int c = 0; c < ncols; ++c)
    if (sameText(fg->columns().getitem(c)->name, nameColumn)) nameColumn = "cmpt_name";
  out.addColumn(nameColumn, "", ftString);
  for (int c = 0; c < ncols; ++c) {
    const Tcolumn& col = *fg->columns().getitem(c);
    out.addColumn(col.name, col.Default, col.fttype, col.decplaces);
  }
  for (int i = 0; i < fg->getcount(); ++i) {
    Tgob* g = fg->getItem(i);
    if (!g || g->obType() != obPolygon) continue;
    Tgob& t = *out.getItem(out.add(obPolygon, g->xy));
    const Tcompartment* c = compartmentOf(g);
    t.fid = c && !c->name.empty() ? c->name : g->getid();
    t.fcaption = g->getcaption();
    t.setcol(0, t.fid);
    for (int k = 0; k < ncols; ++k) t.setcol(k + 1, g->getcol(k));
  }
  return writePolygonFile(filename, out);
}
