// Building, copying, deleting and exporting datasets of a terrain database.
#include "terrain3d/r_TerLite_edit.h"

#include "coords/r_ll_epsg.h"
#include "platform/p_filereplace.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipwrite.h"
#include "services/r_base_stream.h"
#include "storage/r_sqlite.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_wait3.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// the projection file beside an exported grid file
std::string ascPrjName(const std::string& ascName) {
  const size_t dot = ascName.rfind('.');
  const size_t slash = ascName.rfind('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? ascName.substr(0, dot) : ascName) + ".prj";
}

std::string dec(int places, double v) { return Tos::DoubleToStrUK(places, v); }
// a cell size as a message gives it: no trailing zeros
std::string metres(double v) {
  std::string s = dec(6, v);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}
// the number as its text with that many decimals reads: what the file keeps. Numbers are bound,
// never spelled into a statement, so that a damaged set's infinity is no SQL of its own.
double kept(int places, double v) { return std::isfinite(v) ? Tos::StrToDoubleUK(dec(places, v)) : v; }

// The counts come from the index row: a tile claiming more nodes than its blob holds is not
// written, so a damaged row can neither size a huge buffer nor a huge file.
bool tileFits(const TMemoryStream& mem, double cellsize, int cols, int rows) {
  if (cols <= 0 || rows <= 0 || !(cellsize > 0) || !std::isfinite(cellsize)) return false;
  return static_cast<size_t>(cols) * static_cast<size_t>(rows) <= static_cast<size_t>(mem.size()) / 4;
}

// heights to the tile blob: millimetres, halves to even, node (col, row) at 4 × (col + row × cols)
void packGrid(Tgrid& g, TMemoryStream& mem) {
  size_t n = static_cast<size_t>(g.cols()) * g.rows();
  mem.setSize(static_cast<int64_t>(4 * n));
  auto* out = reinterpret_cast<int32_t*>(mem.memory());
  for (size_t i = 0; i < n; ++i) {
    double mm = std::nearbyint(g.gmem[i] * 1000);
    if (!std::isfinite(mm)) mm = -999000;
    if (mm > INT32_MAX) mm = INT32_MAX;
    if (mm < INT32_MIN) mm = INT32_MIN;
    out[i] = static_cast<int32_t>(mm);
  }
}

}  // namespace

TterDbEdit::TterDbEdit(const std::string& filename) {
  db = std::make_unique<TliteDB>();
  db->setfile(filename);
  if (!db->tableExists("settings")) {
    db->ExecSQL("CREATE TABLE `settings` (`group` TEXT, `key` TEXT, `value` TEXT)");
    db->ExecSQL("INSERT INTO `settings` VALUES ('general', 'type', 'terrain')");
  }
  if (db->tableExists("datasets")) RefreshDatasets();
  else TterLite2::initTables(*db);
}

TterDbEdit::~TterDbEdit() {
  a.clear();
  db.reset();
}

void TterDbEdit::RefreshDatasets() {
  a.clear();
  TSQLiteStmt st = db->start("SELECT * FROM `datasets`");
  if (!st) return;
  while (db->getnext(st)) {
    auto g = std::make_unique<TterGroup>();
    g->name = db->getstr(st, 0);
    g->cellsize = db->getdouble(st, 1);
    g->count = db->getint(st, 2);
    g->x1 = db->getdouble(st, 3);
    g->y1 = db->getdouble(st, 4);
    g->x2 = db->getdouble(st, 5);
    g->y2 = db->getdouble(st, 6);
    a.push_back(std::move(g));
  }
  db->finish(st);
}

void TterDbEdit::createTileTables(const std::string& name, const std::string& schema) {
  std::string s = schema.empty() ? std::string() : quoteName(schema) + ".";
  db->ExecSQL("CREATE TABLE " + s + quoteName(name) + " (`id` INTEGER PRIMARY KEY, `name` TEXT, `tile` BLOB)");
  db->ExecSQL("CREATE TABLE " + s + quoteName(name + "_index") +
              " (`id` " + (textIndexIds ? "TEXT" : "INTEGER") + ", `minx` DOUBLE, `miny` DOUBLE, `maxx` DOUBLE, `maxy` DOUBLE, `columns` INTEGER, "
              "`rows` INTEGER)");
}

int TterDbEdit::add(const std::string& name, const TStringList& files) {
  setproc("add");
  if (files.empty()) return -1;
  // the sample-data maker (tools/) builds its terrain without the services object: without
  // one there is no abort flag to clear or to ask, and every file is read
  if (os) os->setabort(false);
  db->gettables();
  if (db->tableExists(name)) {
    yo(name + " already exists");
    return -1;
  }
  // One transaction from the tables to the datasets row: a build cut short by a failure or by
  // the end of the program leaves the file as it was. Escape ends it early with the tiles read.
  db->beginUpdate();
  createTileTables(name, "");
  auto group = std::make_unique<TterGroup>();
  group->name = name;
  a.push_back(std::move(group));
  TterGroup& g = *a.back();
  int fileType = Tos::getFileType(files[0]);
  std::unique_ptr<Twait3> wait;
  if (showProgress) {
    wait = std::make_unique<Twait3>();
    wait->show();
  }
  TArcGrid arc;
  TTer ter;
  Tgrid grid;
  TMemoryStream mem;
  bool haveBounds = false;
  std::string notRead;
  int n = files.count();
  for (int i = 0; i < n; ++i) {
    if (os && os->getabort()) break;
    int pc = static_cast<int>(std::nearbyint(i * 100.0 / n));
    if (wait) wait->setpercent(pc);
    setpercent(pc);
    const std::string& file = files[i];
    bool read = false;
    if (fileType == terFileTer) read = ter.read(grid, file);
    else if (fileType == terFileAsc) read = arc.read(grid, file);
    if (!read || grid.cols() == 0 || grid.rows() == 0) {
      log("not read: " + file);
      const std::string& said = fileType == terFileAsc ? arc.why : ter.why;
      const std::string why = said.empty() ? std::string("it cannot be read") : said;
      notRead += "\r" + file + ": " + why;
      continue;
    }
    if (g.cellsize == 0) g.cellsize = grid.cellsize();
    if (grid.cellsize() != g.cellsize) {
      // a dataset holds cells of one size: a file of another is left out and named
      log("other cell size: " + file);
      notRead += "\r" + file + ": its cells are " + metres(grid.cellsize()) + " m, not the " + metres(g.cellsize) +
                 " m of the dataset's first file";
      continue;
    }
    packGrid(grid, mem);
    // the file's name is outside input: bound, so that a quote in it cannot end the statement
    db->ExecSQLwith("INSERT INTO " + quoteName(name) + " VALUES ( ?2, ?3, ?1 )", {&mem},
                    {int64_t{i + 1}, Tos::ExtractFilePrefix(file)});
    double cs = g.cellsize;
    db->addnewRow(name + "_index", std::vector<TsqlValue>{int64_t{i + 1}, kept(6, grid.minx()), kept(6, grid.miny() + cs - 0.001),
                                                          kept(6, grid.maxx()), kept(6, grid.maxy() + cs - 0.001),
                                                          int64_t{grid.cols()}, int64_t{grid.rows()}});
    if (!haveBounds) {
      g.x1 = grid.minx();
      g.y1 = grid.miny();
      g.x2 = grid.maxx();
      g.y2 = grid.maxy();
      haveBounds = true;
    } else {
      g.x1 = std::min(g.x1, grid.minx());
      g.y1 = std::min(g.y1, grid.miny());
      g.x2 = std::max(g.x2, grid.maxx());
      g.y2 = std::max(g.y2, grid.maxy());
    }
    ++g.count;
  }
  const bool readNone = g.count == 0;
  const Twhere named{"`name` = ?", {name}};
  if (readNone) {
    // a build that read nothing leaves nothing behind
    db->statementFailed();
  } else if (db->exists("datasets", named)) {
    db->setColumns("datasets", "`count` = " + std::to_string(g.count), named);
  } else {
    db->ExecSQLwith("INSERT INTO `datasets` VALUES (?,?,?,?,?,?,?)", {},
                    {name, kept(6, g.cellsize), int64_t{g.count}, kept(1, g.x1), kept(1, g.y1), kept(1, g.x2), kept(1, g.y2)});
  }
  db->endUpdate();
  wait.reset();
  // said once, after the build, with each file left out and why
  if (!notRead.empty())
    yo((readNone ? "No height file could be read, so the dataset " + name + " is not made:"
                 : "Height files left out of the dataset " + name + ":") +
       notRead);
  db->gettables();
  // a build undone by a failed statement leaves no entry behind
  if (!db->tableExists(name)) {
    RefreshDatasets();
    return -1;
  }
  setproc("");
  return static_cast<int>(a.size()) - 1;
}

int TterDbEdit::add(const std::string& name, const std::string& sourceDir, const std::string& ext) {
  TStringList files;
  if (!Tos::FileList(sourceDir, ext, files)) return -1;
  return add(name, files);
}

void TterDbEdit::Delete(int index) {
  std::string name = a[static_cast<size_t>(index)]->name;
  // the name is bound, so that one with a quote deletes its own row and no other
  db->Delete("datasets", {"`name` = ?", {name}});
  db->deleteTable(name);
  db->deleteTable(name + "_index");
  a.erase(a.begin() + index);
  db->gettables();
}

void TterDbEdit::Delete(const std::string& name) {
  for (int i = count() - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)]->name == name) Delete(i);
}

void TterDbEdit::deleteCustomSets() {
  std::vector<std::string> names;
  for (auto& g : a)
    if (g->name != "terrain50") names.push_back(g->name);
  for (auto it = names.rbegin(); it != names.rend(); ++it) Delete(*it);
  RefreshDatasets();
}

bool TterDbEdit::importTerrain(const std::string& filename) {
  // only a terrain database is merged in: opening a name that is no file would leave an empty
  // database there, and a file that is no database would fail in the library with its own error
  if (!validTerLite(filename)) {
    RefreshDatasets();
    return false;
  }
  bool any = false;
  if (db->ExecSQLwith("ATTACH DATABASE ? AS `other`", {filename}, false)) {
    bool hasSets = db->getstr("SELECT count(*) FROM `other`.sqlite_master WHERE type = 'table' AND name = 'datasets'") ==
                   "1";
    if (hasSets) {
      TStringList names;
      for (auto& g : a) names.add(g->name);
      db->gettables();
      struct Row {
        std::string name;
        std::vector<std::string> values;
      };
      std::vector<Row> rows;
      TSQLiteStmt st = db->start("SELECT * FROM `other`.`datasets`");
      if (st) {
        while (db->getnext(st)) {
          Row r;
          r.name = db->getstr(st, 0);
          for (int c = 1; c <= 6; ++c) r.values.push_back(db->getstr(st, c));
          rows.push_back(std::move(r));
        }
        db->finish(st);
      }
      for (const Row& r : rows) {
        any = true;
        // a name that neither a dataset nor another table of this file already has: the name
        // itself, else the name with " (1)", " (2)", ... as the services number names
        std::string newName = Tos::UniqueName(names, r.name);
        while (db->tableExists(newName) || db->tableExists(newName + "_index")) {
          names.add(newName);
          newName = Tos::UniqueName(names, r.name);
        }
        names.add(newName);
        // The tile and index tables come in through the storage layer's table import; the
        // dataset is listed only once both are in, so that the file never names a dataset
        // whose tiles are missing, and a half-done copy is taken out again.
        bool ok = db->ImportTable(newName, filename, r.name) &&
                  db->ImportTable(newName + "_index", filename, r.name + "_index");
        if (ok) {
          std::vector<TsqlValue> values{newName};
          for (const std::string& v : r.values) values.emplace_back(v);
          ok = db->addnewRow("datasets", values);
        }
        if (!ok) {
          db->deleteTable(newName);
          db->deleteTable(newName + "_index");
        }
        db->gettables();
      }
    }
    db->ExecSQLwith("DETACH DATABASE `other`", {}, false);
  }
  RefreshDatasets();
  return any;
}

bool TterDbEdit::saveAs(const std::string& tileset, const std::string& filename, int format) {
  db->gettables();
  if (!db->tableExists(tileset) || filename.empty()) return false;
  if (format != terFileDatabase && format != terFileTer && format != terFileAsc) return false;
  // the export is written beside its target and renamed over it only when complete
  const std::string part = filename + ".part";
  if (Tos::FileExists(part)) deleteFile(part);
  auto failed = [&part] {
    deleteFile(part);
    return false;
  };
  if (format == terFileDatabase) {
    bool ok = false;
    {
      TliteDB out;
      out.setfile(part);
      if (!out.db()) return failed();
      TterLite2::initTables(out);
      std::vector<TsqlValue> values;
      if (TSQLiteStmt st = db->start("SELECT * FROM `datasets` WHERE `name` = ?", {tileset})) {
        if (db->getnext(st)) {
          values = {tileset, kept(6, db->getdouble(st, 1)), int64_t(db->getint(st, 2))};
          for (int c = 3; c <= 6; ++c) values.push_back(kept(6, db->getdouble(st, c)));
        }
        db->finish(st);
      }
      // the tile and index tables under their own names, through the storage layer's table
      // import from this file
      ok = out.ImportTable(tileset, db->database(), tileset) &&
           out.ImportTable(tileset + "_index", db->database(), tileset + "_index") &&
           (values.empty() || out.ExecSQLwith("INSERT INTO `datasets` VALUES (?,?,?,?,?,?,?)", {}, values));
      out.close();
    }
    if (!ok || !moveFileReplacing(part, filename)) return failed();
    return true;
  }
  double cellsize = 0;
  TSQLiteStmt st = db->start("SELECT `cellSize`,`count` FROM `datasets` WHERE `name` = ?", {tileset});
  if (st) {
    if (db->getnext(st)) cellsize = db->getdouble(st, 0);
    db->finish(st);
  }
  // every stored tile, by its id: ids may have gaps where a file was skipped on import
  struct IndexRow {
    int id;
    double minx, miny;
    int cols, rows;
  };
  std::vector<IndexRow> index;
  st = db->start("SELECT * FROM " + quoteName(tileset + "_index") + " ORDER BY `id`");
  if (st) {
    while (db->getnext(st))
      index.push_back({db->getint(st, 0), db->getdouble(st, 1), db->getdouble(st, 2), db->getint(st, 5),
                       db->getint(st, 6)});
    db->finish(st);
  }
  std::string ext = format == terFileTer ? "ter" : "asc";
  std::string tmp = os->getTempDir();
  std::vector<std::string> written;
  bool ok = true;
  for (const IndexRow& r : index) {
    TMemoryStream mem;
    if (!db->getColumnBlob(tileset, "tile", "`id` = " + std::to_string(r.id), mem)) continue;
    // a damaged index row is left out; a tile that fits and still cannot be written fails
    if (!tileFits(mem, cellsize, r.cols, r.rows)) continue;
    std::string file = tmp + std::to_string(r.id) + "." + ext;
    // the index keeps the rows' y one cell less 1 mm above the nodes: the file takes the nodes
    double miny = std::nearbyint((r.miny - cellsize + 0.001) * 1e6) / 1e6;
    const bool tileWritten = writeToFile(mem, r.minx, miny, cellsize, r.cols, r.rows, format, file);
    if (tileWritten || Tos::FileExists(file)) written.push_back(file);
    if (format == terFileAsc && Tos::FileExists(ascPrjName(file))) written.push_back(ascPrjName(file));
    if (!tileWritten) {
      ok = false;
      break;
    }
  }
  std::string why;
  // an archive's own writer makes it beside the target and renames it when complete
  if (ok && !written.empty()) {
    std::vector<TzipEntry> entries;
    for (const std::string& f : written) entries.push_back({f, std::string()});
    ok = zipFileList(entries, filename, &why);
  }
  if (!ok && !why.empty()) log("saveAs: " + why);
  for (const std::string& f : written) deleteFile(f);
  return ok && !written.empty();
}

bool TterDbEdit::writeToFile(const TMemoryStream& mem, double x1, double y1, double cellsize, int cols, int rows,
                             int format, const std::string& filename) {
  // a damaged index row's origin that is no number would place the file at "inf"
  if (!tileFits(mem, cellsize, cols, rows) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  size_t nodes = static_cast<size_t>(cols) * rows;
  size_t have = static_cast<size_t>(mem.size()) / 4;
  auto nodeZ = [&](int c, int r, double& z) {
    size_t i = static_cast<size_t>(r) * cols + c;
    if (i >= have || i >= nodes) {
      z = -999;
      return;
    }
    int32_t v;
    std::memcpy(&v, mem.memory() + 4 * i, 4);
    z = v / 1000.0;
  };
  if (format == terFileTer) {
    TTerWrite w(filename, static_cast<uint32_t>(cols), static_cast<uint32_t>(rows), x1, y1, cellsize);
    if (!w.ok()) return false;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        double z;
        nodeZ(c, r, z);
        w.setZ(static_cast<uint32_t>(c), static_cast<uint32_t>(r), z);
      }
    return w.close();
  }
  if (format != terFileAsc) return false;
  std::string s;
  s.reserve(nodes * 8 + 200);
  auto line = [&](const std::string& key, const std::string& value) {
    std::string k = key;
    k.resize(14, ' ');
    s += k + value + "\r\n";
  };
  line("ncols", std::to_string(cols));
  line("nrows", std::to_string(rows));
  // the origin is the first node itself, which GIS programs read from the centre form
  line("xllcenter", dec(3, x1));
  line("yllcenter", dec(3, y1));
  // The cell size as exact as a double says it: rounded to whole metres, a grid of 2.5 m cells
  // would be read as one of 2 m, every node but the first out of place.
  char b[400];
  const auto cs = std::to_chars(b, b + sizeof b, cellsize, std::chars_format::fixed);
  line("cellsize", std::string(b, cs.ptr));
  s += "nodata_value  -9999\r\n";
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < cols; ++c) {
      double z;
      nodeZ(c, r, z);
      if (c) s += ' ';
      if (z == -999) {
        s += "-9999";
        continue;
      }
      s += dec(2, z);
    }
    s += "\r\n";
  }
  TMemoryStream out;
  out.write(s.data(), static_cast<int64_t>(s.size()));
  if (!out.saveToFile(filename)) return false;
  // the grid's coordinate system beside it, as GIS programs look for it
  return writeFileAtomic(ascPrjName(filename), britishNationalGridWkt());
}
