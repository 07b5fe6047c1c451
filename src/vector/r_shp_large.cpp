// Large shapefiles read by area through a side index: an SQLite file in a data folder with
// every record's address, size and box. The index is built into a part file and renamed into
// place only when complete, so a build that is cut short leaves nothing a later run could
// trust; it records the main file's size and time and is rebuilt when either differs (a
// file replaced by an older copy counts as changed).
#include "geometry/r_Geom.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "storage/r_dbase.h"
#include "storage/r_settings.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
const char* const general = "general";

double oneDecimal(double v) { return std::strtod(Tos::DoubleToStrUK(1, v).c_str(), nullptr); }

// the main file's full path, which tells apart shapefiles of one name in different folders
std::string mainPath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(name, ec);
  return ec ? name : p.lexically_normal().string();
}

std::string fileStamp(const std::string& name) {
  return std::to_string(fileSize(name)) + "/" + Tos::DoubleToStrUK(8, fileTimeUtc(name));
}
}  // namespace

TlargeShp::TlargeShp(const std::string& filename, const std::string& dataDir) { open(filename, dataDir); }

TlargeShp::TlargeShp(const std::string& filename) { open(filename, os->configdir()); }

TlargeShp::~TlargeShp() {
  if (dbfHandle_ >= 0) fileHandleClose(dbfHandle_);
}

void TlargeShp::open(const std::string& filename, const std::string& dataDir) {
  setproc("create");
  fname_ = filename;
  std::string name = extractFileName(filename);
  name = name.substr(0, name.size() - extractFileExt(name).size());
  indexName_ = includeTrailingSlash(dataDir) + name + ".db";
  // A shapefile of this name in another folder has the index of that name: this one keeps an
  // index of its own, tagged with its folder. (An index built before paths were recorded
  // counts as this file's, as its size and time decide.)
  const std::string path = mainPath(filename);
  if (fileExists(indexName_)) {
    TliteDB other;
    other.setfile(indexName_);
    const std::string owner =
        other.tableExists("settings") ? r_settings::settings().readString(other, general, "main path", "") : "";
    if (!owner.empty() && owner != path) {
      uint32_t h = 2166136261u;
      for (unsigned char c : path) h = (h ^ c) * 16777619u;
      char tag[9];
      std::snprintf(tag, sizeof tag, "%08x", h);
      indexName_ = includeTrailingSlash(dataDir) + name + "_" + tag + ".db";
    }
  }
  fgob = std::make_unique<Tgob>();
  fg = std::make_unique<TgobArray>();
  try {
    f = std::make_unique<Treadstream>(filename);
  } catch (const EFOpenError&) {
    f.reset();
    log("large shapefile not found: " + filename);
  }
  // a main file without a shapefile's header holds no records to index
  if (f) {
    uint8_t head[100];
    const int64_t size = f->size();
    f->setPos(0);
    const std::string fault = shp::headerFault(size, size >= 100 && f->read(head, 100) == 100 ? head : nullptr);
    if (!fault.empty()) {
      log("large shapefile " + filename + " refused: " + fault);
      f.reset();
    }
  }
  // a set in another system is moved onto the grid, boxes and objects alike; one the program
  // cannot place is not read at all
  move_ = std::make_unique<shp::Treprojection>();
  std::string said;
  if (f && !shp::setUpForSet(filename, *move_, said)) {
    yo(said);
    log("large shapefile not read: " + said);
    f.reset();
  }
  TsettingsDB& st = r_settings::settings();
  bool reuse = false;
  if (f && fileExists(indexName_)) {
    db = std::make_unique<TliteDB>();
    db->setfile(indexName_);
    const std::string owner = db->tableExists("settings") ? st.readString(*db, general, "main path", "") : "";
    reuse = db->tableExists("settings") && db->tableExists("objects") &&
            st.readString(*db, general, "main file", "") == fileStamp(filename) && (owner.empty() || owner == path) &&
            st.readString(*db, general, "moved from", "") == move_->source();
    if (!reuse) db.reset();
  }
  if (!reuse && f) {
    rebuilt = build(filename);
    if (rebuilt) {
      db = std::make_unique<TliteDB>();
      db->setfile(indexName_);
    }
  }
  if (db) {
    obtype = st.readInt(*db, general, "object type", 6);
    shapeType = st.readInt(*db, general, "shape type", 5);
    frecords = st.readInt(*db, general, "records", 0);
    multiply = st.readDouble(*db, general, "multiply", 1);
    x1 = st.readDouble(*db, general, "x1", 0);
    y1 = st.readDouble(*db, general, "y1", 0);
    x2 = st.readDouble(*db, general, "x2", 0);
    y2 = st.readDouble(*db, general, "y2", 0);
    widest_ = st.readDouble(*db, general, "widest", -1);
  }
  const std::string dbfName = shapeCompanion(filename, "dbf");
  fdbf = std::make_unique<TlargeDbf>();
  if (fileExists(dbfName)) {
    fdbf->setname(dbfName);
    dbfHandle_ = fileHandleOpen(dbfName, false);
    for (int i = 0; i < fdbf->columns().getcount(); ++i) {
      const Tcolumn& c = *fdbf->columns().getitem(i);
      Tcolumn* added = fg->getColumns().Add(c.fttype, c.name);
      added->decplaces = c.decplaces;
      added->dbfwidth = c.dbfwidth;
    }
  }
  setproc("");
}

bool TlargeShp::build(const std::string& filename) {
  const std::string part = indexName_ + ".part~";
  deleteFile(part);
  std::string shx;
  const int64_t fileSize = f->size();
  recs.clear();
  if (readFileBytes(shapeCompanion(filename, "shx"), shx) && shx.size() >= 100) {
    const size_t n = (shx.size() - 100) / 8;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = reinterpret_cast<const uint8_t*>(shx.data()) + 100 + 8 * i;
      int32_t len = shp::getbig(e + 4);
      indexrec r{static_cast<int32_t>(i), int64_t(uint32_t(shp::getbig(e))) * 2, len < 0 ? 0 : int64_t(len) * 2 + 8};
      if (r.size <= 12) continue;
      recs.push_back(r);
    }
    // an index cut short or emptied hides every record the main file holds
    if (recs.empty() && fileSize > 100)
      log("large shapefile " + filename + ": its index of " + std::to_string(shx.size()) +
          " bytes lists no record of the main file's " + std::to_string(fileSize - 100) + " bytes of records");
  } else {
    // without its index the records are found as the whole-file reader finds them: one
    // after another from the end of the header, each as long as its header says
    log("large shapefile without its index, records found by walking the file: " + filename);
    int32_t i = 0;
    shp::walkRecords(*f, fileSize, [&](int64_t at, int64_t size) {
      if (size > 12) recs.push_back(indexrec{i, at, size});
      ++i;
    });
  }
  frecords = static_cast<int32_t>(recs.size());
  uint8_t h[100] = {};
  f->setPos(0);
  f->read(h, 100);
  shapeType = shp::getlittle(h + 32);
  obtype = shapeTypeToObType(shapeType);
  multiply = shapefileUnit(filename);

  struct Box {
    double x1, y1, x2, y2;
  };
  std::vector<Box> boxes(recs.size());
  bool any = false;
  // records left out, said once for the file with the first reason
  int32_t leftOut = 0;
  std::string firstLeftOut;
  auto leaveOut = [&](indexrec& r, Box& b, const char* why) {
    r.size = 0;
    b = Box{0, 0, 0, 0};
    if (leftOut++ == 0) firstLeftOut = "record " + std::to_string(r.index + 1) + " " + why;
  };
  // an entry over the bytes of an earlier one is read once, by that entry
  const std::vector<int32_t> overlapOf = shp::overlappingEntries(
      recs, [](const indexrec& r) { return r.address; }, [](const indexrec& r) { return r.size; });
  for (size_t i = 0; i < recs.size(); ++i) {
    indexrec& r = recs[i];
    uint8_t c[40];
    Box& b = boxes[i];
    b = Box{0, 0, 0, 0};
    if (overlapOf[i] >= 0) {
      leaveOut(r, b, "is listed in the index over the bytes of an earlier record");
      continue;
    }
    // a record outside the file, or one whose box cannot be read, keeps its row with size 0
    if (r.address < 100 || r.address + r.size > fileSize) {
      leaveOut(r, b, "lies outside the main file");
      continue;
    }
    f->setPos(r.address + 8);
    int64_t want = std::min<int64_t>(r.size - 8, 36);
    if (f->read(c, want) != want || !shp::recordBox(c, static_cast<size_t>(want), b.x1, b.y1, b.x2, b.y2)) {
      leaveOut(r, b, "has no box");
      continue;
    }
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    b.x1 *= multiply, b.y1 *= multiply, b.x2 *= multiply, b.y2 *= multiply;
    // boxes on the grid, where windows are asked for
    if (!move_->convertBox(b.x1, b.y1, b.x2, b.y2)) {
      leaveOut(r, b, "has a box its coordinate system does not convert");
      continue;
    }
    if (!any) x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2, any = true;
    x1 = std::min(x1, b.x1), y1 = std::min(y1, b.y1), x2 = std::max(x2, b.x2), y2 = std::max(y2, b.y2);
  }
  if (leftOut > 0)
    log("large shapefile " + filename + ": " + std::to_string(leftOut) + " damaged record" + (leftOut == 1 ? "" : "s") +
        " left out of its index; the first: " + firstLeftOut);

  bool ok;
  {
    // the data folder is made when it is missing; an index that cannot be made there is said
    // once, not by every statement that would have filled it
    const std::string folder = extractFilePath(indexName_);
    if (!folder.empty() && !directoryExists(folder)) forceDirectories(folder);
    TliteDB d;
    d.suppressErrorMessages = true;
    d.setfile(part);
    if (!d.valid()) {
      yo("The large shapefile " + filename + " is not read: its index cannot be made in the folder " +
         (folder.empty() ? std::string(".") : folder) + (d.lastError.empty() ? std::string() : " (" + d.lastError + ")") + ".");
      log("side index not built: " + indexName_);
      setpercent(0);
      return false;
    }
    TsettingsDB& st = r_settings::settings();
    st.init(d);
    d.startTable("objects");
    d.addField("index", ftcardinal);
    d.addField("address", ftcardinal);
    d.addField("size", ftcardinal);
    d.addField("x1", ftFloat);
    d.addField("y1", ftFloat);
    d.addField("x2", ftFloat);
    d.addField("y2", ftFloat);
    d.finishTable();
    ok = d.beginUpdate();
    const std::string insert = "INSERT INTO `objects` (`index`,`address`,`size`,`x1`,`y1`,`x2`,`y2`) VALUES (?,?,?,?,?,?,?)";
    for (size_t i = 0; i < recs.size() && ok; ++i) {
      const indexrec& r = recs[i];
      const Box& b = boxes[i];
      ok = d.execCached(insert, {int64_t(r.index), r.address, r.size, oneDecimal(b.x1), oneDecimal(b.y1),
                                 oneDecimal(b.x2), oneDecimal(b.y2)});
      if ((i & 4095) == 0) setpercent(static_cast<int32_t>(std::lround(i * 100.0 / recs.size())));
    }
    st.writeInt(d, general, "object type", obtype);
    st.writeInt(d, general, "shape type", shapeType);
    st.writeInt(d, general, "records", frecords);
    st.writeDouble(d, general, "multiply", multiply);
    st.writeDouble(d, general, "x1", x1);
    st.writeDouble(d, general, "y1", y1);
    st.writeDouble(d, general, "x2", x2);
    st.writeDouble(d, general, "y2", y2);
    // what the index was built from: a main file of another size or time is another file
    st.writestring(d, general, "main file", fileStamp(filename));
    st.writestring(d, general, "main path", mainPath(filename));
    // the system the boxes were moved from: a set whose projection file changed is indexed anew
    st.writestring(d, general, "moved from", move_->source());
    // the widest record bounds how far left of a window a record can start, so that a
    // window query walks an index on x1 over a narrow band instead of the whole table
    double widest = 0;
    for (size_t i = 0; i < recs.size(); ++i)
      widest = std::max(widest, oneDecimal(boxes[i].x2) - oneDecimal(boxes[i].x1));
    st.writeDouble(d, general, "widest", widest);
    d.ExecSQL("CREATE INDEX `objects_x1` ON `objects` (`x1`)");
    d.endUpdate();
    ok = ok && d.valid();
    d.close();
  }
  setpercent(0);
  if (ok) {
    // the rename replaces an old index in one step
    std::error_code ec;
    std::filesystem::rename(part, indexName_, ec);
    ok = !ec;
  }
  if (!ok) {
    deleteFile(part);
    log("side index not built: " + indexName_);
  }
  return ok;
}

bool TlargeShp::getmem(int64_t address, int64_t size) {
  if (!f || size <= 0 || address < 0 || address + size > f->size()) return false;
  buffer.resize(static_cast<size_t>(size));
  bufPos = 0;
  f->setPos(address);
  return f->read(buffer.data(), size) == size;
}

bool TlargeShp::getdata(void* data, size_t n) {
  if (bufPos > buffer.size() || buffer.size() - bufPos < n) return false;
  if (n > 0) std::memcpy(data, buffer.data() + bufPos, n);
  bufPos += n;
  return true;
}

int32_t TlargeShp::getlittle() {
  uint8_t b[4];
  if (!getdata(b, 4)) return 0;
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

double TlargeShp::getdouble() {
  uint8_t b[8];
  if (!getdata(b, 8)) return 0;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// Whether a record's attribute row lets it give an object, as the whole-file reader decides:
// a row flagged deleted gives none, as other GIS programs read such sets; a record past the end
// of its table gives one without attributes (finish sets no values for a row not read).
bool TlargeShp::rowLive(int32_t row) {
  if (!fdbf || fdbf->f < 0) return true;
  if (row < 0 || row >= fdbf->records()) return true;
  char flag = 0;
  int64_t at = int64_t(fdbf->headersize) + int64_t(row) * fdbf->recordsize;
  if (fileHandleSeek(dbfHandle_, at, 0) != at || fileHandleRead(dbfHandle_, &flag, 1) != 1) return false;
  return flag == ' ';
}

bool TlargeShp::read(double qx1, double qy1, double qx2, double qy2) {
  fg->clearObjects();
  if (!db) return false;
  auto v = [](double d) { return Tos::DoubleToStrUK(1, d); };
  const std::string sql = "SELECT `index`,`address`,`size` FROM `objects` WHERE x1 < " + v(qx2) + " AND y1 < " + v(qy2) +
                          " AND x2 > " + v(qx1) + " AND y2 > " + v(qy1) +
                          (widest_ >= 0 ? " AND x1 > " + v(oneDecimal(qx1) - widest_ - 1) : std::string());
  std::vector<indexrec> found;
  TSQLiteStmt stmt = db->start(sql);
  if (stmt) {
    while (db->getnext(stmt))
      found.push_back(indexrec{db->getint(stmt, 0), db->getint64(stmt, 1), db->getint64(stmt, 2)});
    db->finish(stmt);
  }
  // the objects in table order (the records' own order), as a scan of the table gives them:
  // the index on x1 hands the rows out by x1, which would change what is drawn over what
  std::sort(found.begin(), found.end(), [](const indexrec& a, const indexrec& b) { return a.index < b.index; });
  damaged_ = 0;
  firstDamage_.clear();
  for (const indexrec& r : found)
    if (r.size > 0 && getmem(r.address, r.size)) getObjects(r.index);
  if (damaged_ > 0)
    log("large shapefile " + fname_ + ": " + std::to_string(damaged_) + " damaged record" + (damaged_ == 1 ? "" : "s") +
        " skipped; the first: " + firstDamage_);
  if (fg->getcount() > 0) fg->updateBounds();
  return fg->getcount() > 0;
}

void TlargeShp::finish(int32_t index, int32_t kind, TpolyXyValues&& parts) {
  TStringList* values = fdbf && fdbf->row() == index ? &fdbf->values() : nullptr;
  // dates in the form the whole-file reader gives them
  auto cell = [&](int c) {
    const std::string& v = (*values)[c];
    return c < fdbf->columns().getcount() && fdbf->columns().getitem(c)->fttype == ftDate ? shp::shownDate(v) : v;
  };
  if (!onObject) {
    int at = fg->add(-1, kind, std::move(parts));
    pendingGob = fg->getItem(at);
    if (values)
      for (int c = 0; c < values->count(); ++c) pendingGob->setcol(c, cell(c));
  } else {
    pendingGob->setType(kind);
    pendingGob->xy = std::move(parts);
    theLineMan().bounds(pendingGob->x1, pendingGob->y1, pendingGob->x2, pendingGob->y2, pendingGob->xy);
    pendingGob->getDataList().clear();
    if (values)
      for (int c = 0; c < values->count(); ++c) pendingGob->setcol(c, cell(c));
  }
  pendingGob->dataid = static_cast<uint32_t>(index);
  pendingGob->fid = std::to_string(index);
  pendingGob->state = 0;
  if (onObject) onObject(this);
}

bool TlargeShp::getObjects(int32_t index) {
  if (!rowLive(index)) return false;
  if (fdbf && fdbf->f >= 0) fdbf->goToRow(index);
  if (buffer.size() < 12) return false;
  int32_t type = 0;
  std::string error;
  TpolyXyValues parts;
  if (!shp::decodeShape(buffer.data() + 8, buffer.size() - 8, multiply, type, parts, error)) {
    if (damaged_++ == 0) firstDamage_ = "record " + std::to_string(index) + ": " + error;
    return false;
  }
  if (move_ && !move_->convert(parts)) {
    if (damaged_++ == 0) firstDamage_ = "record " + std::to_string(index) + " lies outside what its coordinate system converts";
    return false;
  }
  const int before = fg->getcount();
  switch (shp::kindOf(type)) {
    case shp::Kind::point:
      if (!parts.empty()) finish(index, obPoint, std::move(parts));
      break;
    case shp::Kind::multipoint:
      // a multipoint file has no object kind of its own (obtype 0): each of its points is a point
      for (Txyvalues& p : parts) finish(index, obPoint, TpolyXyValues{std::move(p)});
      break;
    case shp::Kind::line:
      // a record is one object, whatever its parts, as the whole-file reader reads it
      if (!parts.empty()) finish(index, obLine, std::move(parts));
      break;
    case shp::Kind::polygon: {
      // a record is one object however many polygons it holds, their rings nested as the
      // whole-file reader nests them: a multipart stays whole, as GIS tools read it
      TpolyPolyXYvalues polys;
      shp::nestRings(parts, polys, 0);
      TpolyXyValues rings;
      for (TpolyXyValues& poly : polys)
        for (Txyvalues& r : poly) rings.push_back(std::move(r));
      if (!rings.empty()) finish(index, obPolygon, std::move(rings));
      break;
    }
    default: break;
  }
  return fg->getcount() > before;
}
