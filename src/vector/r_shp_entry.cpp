// The vector-file entry points: drawing files and shapefiles read, listed and written
// through one set of functions, the kind chosen by the file name.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "services/r_base_stream.h"
#include "storage/r_dbase.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_GeoPackage.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

namespace {

// said once for each file loaded whose z or m values could not be kept
void sayZmDropped(const std::string& filename) {
  yo(filename + ": the z and m values of its vertices are not kept; only x and y are read");
}
}  // namespace

bool GetVectors(TgobArray& g, const std::string& filename, const std::string& layer) {
  switch (Tos::getFileType(filename)) {
    case fileDrawing: {
      TreadDra2 r;
      r.Read(g, filename);
      if (const std::string note = r.damageNote(); !note.empty()) yo(note);
      return true;
    }
    case fileShapefile: {
      TReadShp r;
      // a set refused (its system, its header) has said why and loaded nothing
      if (!r.Read(g, filename)) return false;
      // records left out, or read without their rows, are said once for the file
      const std::string notes = r.readNotes();
      if (!notes.empty()) yo(notes);
      if (r.zmDropped) sayZmDropped(filename);
      return true;
    }
    case fileGeoPackage: {
      std::string name = layer;
      if (name.empty()) {
        // without a layer named, the first the file lists, as the picker offers it first
        TStringList layers;
        if (!gpkgLayers(filename, layers) || layers.count() == 0) {
          yo(filename + ": no GeoPackage layer to read");
          return false;
        }
        name = layers[0];
      }
      TreadGpKg r;
      int32_t srs = 0;
      const bool ok = r.readLayer(g, srs, filename, name);
      if (!ok && !r.lastError.empty()) {
        yo(r.lastError);
        return false;
      }
      // what was left out is said, whether or not anything was read
      const std::string notes = r.readNotes(filename, name);
      if (!notes.empty()) yo(notes);
      if (!ok) return false;
      if (r.zmDropped) sayZmDropped(filename);
      return true;
    }
    default: return false;
  }
}

bool GetVectors(TgobArray& g, const std::string& filename) { return GetVectors(g, filename, std::string()); }

bool GetVectorFile(std::unique_ptr<TgobArray>& g, const std::string& filename, const std::string& layer) {
  int t = Tos::getFileType(filename);
  if (t != fileDrawing && t != fileShapefile && t != fileGeoPackage) return false;
  g = std::make_unique<TgobArray>();
  return GetVectors(*g, filename, layer);
}

bool GetVectorFile(std::unique_ptr<TgobArray>& g, const std::string& filename) {
  return GetVectorFile(g, filename, std::string());
}

void getVectorColumns(std::unique_ptr<Tcolumns>& columns, const std::string& filename) {
  switch (Tos::getFileType(filename)) {
    case fileDrawing: {
      TStringList list;
      DraColumns(filename, list);
      columns = std::make_unique<Tcolumns>();
      for (int i = 0; i < list.count(); ++i)
        columns->Add(static_cast<int>(Tos::ListID(list, i)), list[i]);
      break;
    }
    case fileShapefile: getDBFcolumns(columns, shapeCompanion(filename, "dbf")); break;
    default: break;
  }
}

bool GetShpBounds(const std::string& filename, double& minx, double& miny, double& maxx, double& maxy) {
  if (!fileExists(filename)) return false;
  double a = 0, b = 0, c = 0, d = 0;
  TReadShp r;
  r.logging = false;
  // a set too short for its header, or in a system that cannot be placed on the grid, has no
  // box to give: false, the outputs as they were, rather than true with a box that is not its
  if (!r.getbounds(filename, a, b, c, d)) return false;
  minx = a, miny = b, maxx = c, maxy = d;
  log("getbounds");
  return true;
}

int32_t getShpType(const std::string& filename) {
  std::string bytes;
  if (fileSize(filename) < 36) return 0;
  try {
    Treadstream s(filename);
    uint8_t b[4];
    s.setPos(32);
    if (s.read(b, 4) != 4) return 0;
    return shapeTypeToObType(shp::getlittle(b));
  } catch (const EFOpenError&) {
    return 0;
  }
}

// False when nothing was written or any set could not be written, so that no caller takes a
// failed or half-written export for done.
bool SaveVectorFile(TgobArray& g, int32_t epsgCode, const std::string& filename) {
  // the project's coordinate system, the British National Grid, unless another is named:
  // every set written carries its projection file
  if (epsgCode <= 0) epsgCode = 27700;
  switch (Tos::getFileType(filename)) {
    case fileDrawing: return SaveDraFile(g, filename);
    case fileShapefile: {
      int points = 0, lines = 0, polygons = 0;
      for (int i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob) continue;
        switch (gob->obType()) {
          case obPoint: ++points; break;
          case obLine: ++lines; break;
          case obPolygon: ++polygons; break;
          default: break;
        }
      }
      if (points + lines + polygons == 0) return false;
      const std::string stem = filename.size() >= 4 ? filename.substr(0, filename.size() - 4) : filename;
      auto wrShp = [&](int32_t kind, const std::string& name) {
        TwriteSHP w;
        w.epsgCode = epsgCode;
        w.isUK = epsgCode == 27700;
        return w.Write(g, kind, name);
      };
      bool ok = true;
      if (polygons > 0) ok = wrShp(obPolygon, filename) && ok;
      if (lines > 0) ok = wrShp(obLine, polygons > 0 ? stem + "-lines.shp" : filename) && ok;
      if (points > 0) ok = wrShp(obPoint, polygons + lines > 0 ? stem + "-points.shp" : filename) && ok;
      return ok;
    }
    default: return false;
  }
}

bool SaveVectorFile(TgobArray& g, const std::string& filename) { return SaveVectorFile(g, 0, filename); }
