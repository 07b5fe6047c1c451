// The whole-file shapefile reader. Every record is checked against the file before it is
// decoded: a record whose address, length or counts point past what the file holds gives no
// object and reading goes on with the next. A record whose attribute row is flagged deleted
// gives no object either, as other GIS programs read such sets; records giving no object
// leave no empty position in the list.
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"
#include "storage/r_sqlite.h"
#include "storage/r_dbase.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// the box of a record whose box cannot be moved onto the grid: no window meets it
const boundrecOld boxNowhere{INFINITY, INFINITY, -INFINITY, -INFINITY};

TpolyXyValues flattenPolygons(TpolyPolyXYvalues& polys) {
  if (polys.size() == 1) return std::move(polys[0]);
  TpolyXyValues rings;
  for (TpolyXyValues& p : polys)
    for (Txyvalues& r : p) rings.push_back(std::move(r));
  return rings;
}
}  // namespace

TReadShp::TReadShp() = default;
TReadShp::TReadShp(TgobArray* list) : g(list) {}
TReadShp::~TReadShp() {
  if (logging) log("Treadshp destroy");
}

bool TReadShp::getmem(int64_t address, int64_t size) {
  if (!f || size <= 0 || address < 0 || address + size > f->size()) return false;
  mem.resize(static_cast<size_t>(size));
  f->setPos(address);
  return f->read(mem.data(), size) == size;
}

bool TReadShp::getdata() {
  if (index < 0 || index >= static_cast<int32_t>(rows.size())) return false;
  const shprec& r = rows[static_cast<size_t>(index)];
  return getmem(r.address, r.size);
}

int32_t TReadShp::getbig(size_t at) const { return shp::getbig(mem.data() + at); }
int32_t TReadShp::getlittle(size_t at) const { return shp::getlittle(mem.data() + at); }
double TReadShp::getdouble(size_t at) const { return shp::getdouble(mem.data() + at); }

bool TReadShp::ReadHeader() {
  headerOK_ = mem.size() >= 100 && mem[2] == 0x27 && mem[3] == 0x0A;
  if (!headerOK_) mem.clear();
  return headerOK_;
}

void TReadShp::setname(const std::string& name) {
  log("TreadShp setname " + name);
  fname = name;
  rows.clear();
  bounds.clear();
  records = 0;
  index = -1;
  skipped = 0;
  zmDropped = false;
  damagedLeftOut = emptyLeftOut = rowlessLeftOut = 0;
  firstDamageLeftOut.clear();
  damaged_ = 0;
  firstDamage_.clear();
  headerOK_ = false;
  mem.clear();
  dbf.reset();
  f.reset();
  const std::string dbfName = shapeCompanion(name, "dbf");
  dbfMissing = !fileExists(dbfName);
  try {
    f = std::make_unique<Treadstream>(name);
  } catch (const EFOpenError&) {
    f.reset();
  }
  const int64_t fileSize = f ? f->size() : 0;

  const std::string shxName = shapeCompanion(name, "shx");
  std::string shx;
  indexMissing = !fileExists(shxName) || !readFileBytes(shxName, shx);
  if (!indexMissing) {
    const size_t n = shx.size() >= 100 ? (shx.size() - 100) / 8 : 0;
    rows.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = reinterpret_cast<const uint8_t*>(shx.data()) + 100 + 8 * i;
      // word counts are unsigned on the way to 64-bit byte counts: a file past 4 GB of
      // records still addresses right
      rows[i].address = int64_t(uint32_t(shp::getbig(e))) * 2;
      int32_t len = shp::getbig(e + 4);
      rows[i].size = len < 0 ? 0 : int64_t(len) * 2 + 8;
    }
    // an entry whose record overlaps one listed before it is read once, by that entry
    overlapOf = shp::overlappingEntries(rows, [](const shprec& r) { return r.address; },
                                        [](const shprec& r) { return r.size; });
    for (size_t i = 0; i < n; ++i)
      if (overlapOf[i] >= 0) rows[i].size = 0;
  } else if (f) {
    overlapOf.clear();
    // no index: the records follow one another from the end of the header
    shp::walkRecords(*f, fileSize, [&](int64_t at, int64_t size) { rows.push_back(shprec{at, size}); });
  }
  records = static_cast<int32_t>(rows.size());
  // The header is looked at even without records, so that a file that is no shapefile is
  // refused as one rather than read as an empty set; a set without records prepares nothing
  // more: it reads as an empty set.
  if (f && getmem(0, 100)) ReadHeader();
  if (records == 0) {
    index = -1;
    log("TreadShp setname end");
    return;
  }
  multiply = originalMultiply = 1;
  originalMultiply = shapefileUnit(name);
  if (!useOriginalUnits) multiply = originalMultiply;
  if (headerOK_) {
    shapetype = getlittle(32);
    zmDropped = shapetype >= shpPointZ && shapetype <= shpMultipointM;
    minx = getdouble(36) * multiply;
    miny = getdouble(44) * multiply;
    maxx = getdouble(52) * multiply;
    maxy = getdouble(60) * multiply;
    double extent = std::max(maxx - minx, maxy - miny);
    // a box that is not finite (a damaged header) makes no vertices alike
    equality = !std::isfinite(extent) || extent < 2 ? 0 : extent / 1000000.0;
  }
  log("TreadShp setname DBF");
  // The table is opened without a list too: a reader used alone (the file picker's preview)
  // leaves out the records whose rows are flagged deleted, as a read into a list does.
  if (!dbfMissing) {
    dbf = std::make_unique<TreadDbf>();
    dbf->setfname(dbfName);
    if (g)
      for (int i = 0; i < dbf->cols(); ++i) {
        Tcolumn* c = g->getColumns().Add(dbf->ColumnType(i), dbf->ColumnName(i));
        // a number column keeps its field's decimals: it is shown and written again with
        // them, and the two of a column without them would cut every finer value
        c->decplaces = dbf->ColumnDecPlaces(i);
      }
  }
  index = -1;
  log("TreadShp setname end");
}

bool TReadShp::rowUsable(int32_t row) {
  if (!dbf || !dbf->rs) return true;
  // a table with fewer rows than the file has records cannot say whose row a record is
  if (row < 0 || row >= dbf->records()) return false;
  char flag = 0;
  dbf->rs->setPos(int64_t(dbf->headersize) + int64_t(row) * dbf->recordsize);
  return dbf->rs->read(&flag, 1) == 1 && flag == ' ';
}

void TReadShp::doAttributes(Tgob& gob, int32_t row) {
  if (dbf && dbf->rs && row >= 0 && row < dbf->records()) {
    const int n = dbf->cols();
    // the row is put together apart and the object's list made from it at its exact size,
    // not grown value by value with spare room
    TStringList values;
    for (int c = 0; c < n; ++c) {
      std::string s = dbf->getString(c, row);
      if (dbf->ColumnType(c) == ftDate) s = shp::shownDate(s);
      values.add(s);
    }
    gob.fdataList.assign(values);
    // each value in the object's own form, in place
    for (int c = 0; c < n; ++c) gob.setcol(c, values[c]);
  }
  gob.fid = std::to_string(row);
}

void TReadShp::noteDamage(const std::string& what) {
  if (damaged_++ == 0) firstDamage_ = what;
}

std::string TReadShp::readNotes() const {
  std::string notes;
  auto add = [&](int32_t n, const std::string& what) {
    if (n > 0)
      notes += (notes.empty() ? "" : "\n") + fname + ": " + std::to_string(n) + " record" + (n == 1 ? " " : "s ") + what;
  };
  add(damagedLeftOut, std::string(damagedLeftOut == 1 ? "is" : "are") + " damaged and gave no object; the first: " +
                          firstDamageLeftOut);
  add(emptyLeftOut, std::string(emptyLeftOut == 1 ? "has" : "have") + " no shape and " +
                        (emptyLeftOut == 1 ? "was" : "were") + " left out with " + (emptyLeftOut == 1 ? "its row" : "their rows"));
  add(rowlessLeftOut, std::string(rowlessLeftOut == 1 ? "has" : "have") +
                          " no row in the attribute table, which is damaged or shorter than the shapes, and " +
                          (rowlessLeftOut == 1 ? "was" : "were") + " read without attributes");
  return notes;
}

void TReadShp::reportDamage() {
  if (damaged_ == 0) return;
  damagedLeftOut += damaged_;
  if (firstDamageLeftOut.empty()) firstDamageLeftOut = firstDamage_;
  log("shapefile " + fname + ": " + std::to_string(damaged_) + " damaged record" + (damaged_ == 1 ? "" : "s") +
      " skipped; the first: " + firstDamage_);
  damaged_ = 0;
  firstDamage_.clear();
}

void TReadShp::finishRead() {
  reportDamage();
  if (g) {
    g->updateBounds();
    records = g->getcount();
  }
  dbf.reset();
  mem.clear();
  setpercent(0);
}

bool TReadShp::getnext() {
  if (!headerOK_) {
    if (records > 0 || (f && f->size() > 0)) {
      yo("shape file error: header");
      log("shape file error " + std::to_string(index) + " of " + std::to_string(records));
    }
    return false;
  }
  ++index;
  if (index >= static_cast<int32_t>(rows.size())) {
    finishRead();
    return false;
  }
  // however the record ends, one waiting window message is taken off the queue after it,
  // so that a long read leaves no input piled up behind it
  struct TdropOneMessage {
    ~TdropOneMessage() {
      os->ClearNull();
    }
  } dropOneMessage;
  setpercent(static_cast<int32_t>(std::lround(index * 100.0 / records)));
  obType = 0;
  xy.clear();
  pxy.clear();
  const shprec& r = rows[static_cast<size_t>(index)];
  std::string error;
  if (static_cast<size_t>(index) < overlapOf.size() && overlapOf[static_cast<size_t>(index)] >= 0) {
    ++skipped;
    noteDamage("record " + std::to_string(index) + " is listed in the index over the bytes of record " +
               std::to_string(overlapOf[static_cast<size_t>(index)]));
    return true;
  }
  if (r.size < 12 || !getdata()) {
    if (r.size > 8) ++skipped, noteDamage("record " + std::to_string(index) + " lies outside the file");
    return true;
  }
  int32_t type = 0;
  if (!shp::decodeShape(mem.data() + 8, mem.size() - 8, multiply, type, xy, error)) {
    ++skipped;
    noteDamage("record " + std::to_string(index) + ": " + error);
    return true;
  }
  if (xy.empty()) {
    ++emptyLeftOut;
    return true;
  }
  // a record past the end of its table is read without attributes (and the table said to be
  // damaged); one whose row is flagged deleted gives no object
  const bool rowless = dbf && dbf->rs && (index < 0 || index >= dbf->records());
  if (rowless) ++rowlessLeftOut;
  else if (!rowUsable(index)) {
    ++skipped;
    return true;
  }
  bool more = true;
  switch (shp::kindOf(type)) {
    case shp::Kind::point: {
      obType = obPoint;
      double x = xy[0][0].x, y = xy[0][0].y;
      if (!(std::fabs(x) <= 1e12) || !(std::fabs(y) <= 1e12)) more = false;
      break;
    }
    case shp::Kind::multipoint: obType = obPoint; break;
    case shp::Kind::line: obType = obLine; break;
    case shp::Kind::polygon: obType = obPolygon; break;
    default: return true;
  }
  if (obType == obPolygon) {
    shp::nestRings(xy, pxy, equality);
    if (pxy.empty()) {
      log("shp empty object index: " + std::to_string(index));
      noteDamage("record " + std::to_string(index) + " has no polygon");
      return true;
    }
  }
  if (!g) return more;
  if (shp::kindOf(type) == shp::Kind::multipoint) {
    for (const Txyvalues& p : xy) {
      int at = g->addPoint(p[0].x, p[0].y);
      doAttributes(*g->getItem(at), index);
    }
  } else if (obType == obPolygon) {
    // every polygon of the record stays in one object: its outer rings each followed by
    // their holes
    int at = g->add(-1, obPolygon, flattenPolygons(pxy));
    doAttributes(*g->getItem(at), index);
    pxy.clear();
  } else {
    int at = g->add(-1, obType, std::move(xy));
    doAttributes(*g->getItem(at), index);
  }
  xy.clear();
  return more;
}

bool TReadShp::Read(TgobArray& list, const std::string& filename) {
  os->setabort(false);
  // coordinates come in metres, as the set's box does
  useOriginalUnits = false;
  g = &list;
  list.clear();
  // the set's coordinate system first: a set the program cannot place loads nothing
  shp::Treprojection move;
  std::string said;
  if (!shp::setUpForSet(filename, move, said)) {
    g = nullptr;
    yo(said);
    return false;
  }
  setname(filename);
  if (!headerOK_) {
    log("shapefile " + filename + " refused: " + shp::headerFault(f ? f->size() : -1, nullptr));
    getnext();
    return false;
  }
  int n = 0;
  // Esc is looked for every 256 records: each look takes in the waiting input and paints the
  // wait window, which for every record would cost more than reading the record
  while (getnext()) {
    if ((++n & 255) == 0 && os->getabort()) {
      finishRead();
      break;
    }
  }
  if (index < static_cast<int32_t>(rows.size())) finishRead();
  if (move.active()) {
    // positions in another system come onto the national grid
    for (int i = 0; i < list.getcount(); ++i) {
      Tgob* gob = list.getItem(i);
      if (!gob) continue;
      if (!move.convert(gob->xy)) {
        yo(filename + ": a position of object " + std::to_string(i + 1) +
           " lies outside what its coordinate system converts; the shapefile is not read");
        list.clear();
        list.updateBounds();
        return false;
      }
      gob->updateBounds();
    }
    list.updateBounds();
  }
  return true;
}

bool TReadShp::getbounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
  multiply = shapefileUnit(filename);
  std::string bytes;
  int64_t size = fileSize(filename);
  if (size < 100) return false;
  Treadstream s(filename);
  uint8_t b[32];
  s.setPos(36);
  if (s.read(b, 32) != 32) return false;
  x1 = shp::getdouble(b) * multiply;
  y1 = shp::getdouble(b + 8) * multiply;
  x2 = shp::getdouble(b + 16) * multiply;
  y2 = shp::getdouble(b + 24) * multiply;
  // the box on the grid of a set in another system; none for a set that cannot be placed
  shp::Treprojection move;
  std::string said;
  return shp::setUpForSet(filename, move, said) && move.convertBox(x1, y1, x2, y2);
}

// ---- box-driven reading

void TReadShp::getIndex() {
  log("get index start: " + indexFile);
  bounds.assign(rows.size(), boundrecOld{});
  // boxes moved onto the grid are not kept: the file of boxes holds the set's own
  const bool moved = move_ && move_->active();
  if (!moved && !indexFile.empty() && fileExists(indexFile) && fileCreationTime(indexFile) > fileCreationTime(fname)) {
    std::string bytes;
    if (readFileBytes(indexFile, bytes) && bytes.size() == rows.size() * 32) {
      for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 32 * i;
        bounds[i] = boundrecOld{shp::getdouble(p), shp::getdouble(p + 8), shp::getdouble(p + 16),
                                shp::getdouble(p + 24)};
      }
      log("get index finish fast");
      return;
    }
  }
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    boundrecOld& b = bounds[i];
    if (rows[i].size > 12 && getmem(rows[i].address, std::min<int64_t>(rows[i].size, 44)))
      shp::recordBox(mem.data() + 8, mem.size() - 8, b.x1, b.y1, b.x2, b.y2);
    if (multiply != 1) b.x1 *= multiply, b.y1 *= multiply, b.x2 *= multiply, b.y2 *= multiply;
    if (moved && !move_->convertBox(b.x1, b.y1, b.x2, b.y2)) b = boxNowhere;
    if (!moved && !indexFile.empty()) {
      uint8_t q[32];
      double v[4] = {b.x1, b.y1, b.x2, b.y2};
      std::memcpy(q, v, 32);
      out.append(reinterpret_cast<const char*>(q), 32);
    }
  }
  if (!moved && !indexFile.empty()) writeFileAtomic(indexFile, out);
  log("get index finish");
}

void TReadShp::makeIndex(const std::string& filename) {
  indexFile = filename.substr(0, filename.size() >= 3 ? filename.size() - 3 : 0) + "index";
  if (fileExists(indexFile) && fileCreationTime(indexFile) > fileCreationTime(filename)) return;
  bool saved = useOriginalUnits;
  useOriginalUnits = true;
  setname(filename);
  useOriginalUnits = saved;
  getIndex();
}

bool TReadShp::getObject(int32_t recordIndex, Tgob& gob) {
  const shprec& r = rows[static_cast<size_t>(recordIndex)];
  if (!getmem(r.address, r.size) || !rowUsable(recordIndex)) return false;
  int32_t type = 0;
  std::string error;
  TpolyXyValues parts;
  if (!shp::decodeShape(mem.data() + 8, mem.size() - 8, multiply, type, parts, error)) return false;
  if (move_ && !move_->convert(parts)) {
    noteDamage("record " + std::to_string(recordIndex) + " lies outside what its coordinate system converts");
    return false;
  }
  int32_t kind = shapeTypeToObType(type);
  if (shp::kindOf(type) == shp::Kind::multipoint) kind = obPoint;
  if (kind == obPolygon) {
    TpolyPolyXYvalues polys;
    shp::nestRings(parts, polys, equality);
    if (polys.empty()) return false;
    parts = flattenPolygons(polys);
  }
  gob.setType(kind);
  gob.uid = static_cast<uint32_t>(recordIndex);
  gob.xy = std::move(parts);
  doAttributes(gob, recordIndex);
  gob.updateBounds();
  return true;
}

bool TReadShp::Open(TgobArray& list, const std::string& filename) {
  mem.clear();
  dbf.reset();
  list.clear();
  return openSet(list, filename);
}

bool TReadShp::openSet(TgobArray& list, const std::string& filename) {
  g = &list;
  useOriginalUnits = true;
  // a set in another system is moved onto the grid object by object; one the program cannot
  // place opens empty
  move_ = std::make_unique<shp::Treprojection>();
  std::string said;
  if (!shp::setUpForSet(filename, *move_, said)) {
    yo(said);
    move_.reset();
    fname = filename;
    rows.clear();
    bounds.clear();
    records = 0;
    headerOK_ = false;
    return false;
  }
  if (!move_->active()) move_.reset();
  setname(filename);
  if (!headerOK_) log("shapefile " + filename + " refused: " + shp::headerFault(f ? f->size() : -1, nullptr));
  if (move_ && headerOK_) move_->convertBox(minx, miny, maxx, maxy);
  getIndex();
  return headerOK_;
}

bool TReadShp::Open(const std::string& filename) {
  if (!fg) fg = std::make_unique<TgobArray>();
  return Open(*fg, filename);
}

bool TReadShp::Read(TgobArray& list, const std::string& filename, double x1, double y1, double x2, double y2) {
  // the objects of the box join those the list holds already
  if (!openSet(list, filename)) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const boundrecOld& b = bounds[i];
    if (!Ttrig::BoxesIntersect(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2)) continue;
    auto gob = std::make_unique<Tgob>();
    if (!getObject(static_cast<int32_t>(i), *gob)) continue;
    int at = list.add(-1, gob->obType(), std::move(gob->xy));
    Tgob* made = list.getItem(at);
    made->fid = gob->fid;
    made->uid = gob->uid;
    made->getDataList().assign(gob->getDataList());
  }
  list.updateBounds();
  return true;
}

bool TReadShp::Refresh(double x1, double y1, double x2, double y2) {
  if (!g) return false;
  // a failure says how far the refresh got
  std::string step = "a";
  try {
    g->clearObjects();
    step = "b";
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i >= bounds.size()) break;
      const boundrecOld& b = bounds[i];
      if (rows[i].size <= 12 || !Ttrig::BoxesIntersect(x1, y1, x2, y2, b.x1, b.y1, b.x2, b.y2)) continue;
      step = "c " + std::to_string(i);
      auto gob = std::make_unique<Tgob>();
      if (!getObject(static_cast<int32_t>(i), *gob)) continue;
      int at = g->add(-1, gob->obType(), std::move(gob->xy));
      Tgob* made = g->getItem(at);
      made->fid = gob->fid;
      made->uid = gob->uid;
      made->getDataList().assign(gob->getDataList());
    }
    step = "d";
    g->updateBounds();
  } catch (const std::exception&) {
    yo("TreadShp.refresh: " + step);
    return false;
  }
  return true;
}

// dates read as year, month name and day, as the table editor gives them: the same in every
// language, since the text goes into attributes and is read back by its month name
std::string shp::shownDate(const std::string& s) { return dbf::dateCellText(s); }
