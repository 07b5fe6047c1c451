// The shapefile writer. The main file and its index are built in memory; all four files of
// a set are written beside their targets under part names and renamed into place only when
// every one is complete, so a full disk or a read-only folder leaves the old set as it was.
#include "coords/r_ll_epsg.h"
#include "geometry/r_Geom.h"
#include "geometry/r_base_trig.h"
#include "platform/p_bytes.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "storage/r_dbase.h"
#include "storage/r_dbase_internal.h"
#include "vector/r_Dra.h"
#include "vector/r_draDb.h"
#include "vector/r_shp.h"
#include "vector/r_shp_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

int32_t fileShapeType(int32_t kind) {
  switch (kind) {
    case obPoint: return shpPoint;
    case obLine: return shpPolyline;
    case obPolygon: return shpPolygon;
    default: return shpNull;
  }
}

void putBig(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

// companions in the letter case of the main file's extension, so that other programs on a
// case-sensitive file system find them
std::string companionName(const std::string& shpName, const std::string& ext) {
  std::string base = shpName.size() >= 3 ? shpName.substr(0, shpName.size() - 3) : shpName;
  std::string mainExt = shpName.size() >= 3 ? shpName.substr(shpName.size() - 3) : std::string();
  bool upper = !mainExt.empty() && std::all_of(mainExt.begin(), mainExt.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string e = ext;
  if (upper)
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return base + e;
}

// puts a finished file in place of the old one in one step: the rename replaces the target
bool replaceByRename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

std::string partName(const std::string& target) {
  std::string ext = extractFileExt(target);
  return target.substr(0, target.size() - ext.size()) + ".part~" + ext;
}

}  // namespace

void shp::orientRings(TpolyXyValues& rings) {
  rings.erase(std::remove_if(rings.begin(), rings.end(), [](const Txyvalues& r) { return r.empty(); }), rings.end());
  // no ring is dropped for being small: only the order and direction change
  if (!trig) trig = std::make_unique<Ttrig>();
  const double saved = trig->equality;
  trig->equality = 0;
  theLineMan().CheckPolygon(rings);
  trig->equality = saved;
}

TpolyXyValues shp::orientedRings(const TpolyXyValues& rings) {
  TpolyXyValues out = rings;
  orientRings(out);
  return out;
}

TwriteSHP::TwriteSHP() : mem(std::make_unique<TMemoryStream>()), memindex(std::make_unique<TMemoryStream>()) {}
TwriteSHP::~TwriteSHP() = default;

void TwriteSHP::writeBig(int32_t value) {
  uint8_t b[4];
  putBig(b, value);
  mem->write(b, 4);
}
void TwriteSHP::writeIndex(int32_t value) {
  uint8_t b[4];
  putBig(b, value);
  memindex->write(b, 4);
}
void TwriteSHP::writeLittle(int32_t value) {
  uint8_t b[4];
  putLE32(b, value);
  mem->write(b, 4);
}
void TwriteSHP::writedouble(double value) {
  uint8_t b[8];
  putLEDouble(b, value);
  mem->write(b, 8);
}

void TwriteSHP::WriteHeader() {
  mem = std::make_unique<TMemoryStream>();
  memindex = std::make_unique<TMemoryStream>();
  cnt = 0;
  writeBig(9994);
  for (int i = 0; i < 5; ++i) writeBig(0);
  writeBig(0);
  writeLittle(1000);
  writeLittle(fileShapeType(shapeType));
  for (int i = 0; i < 8; ++i) writedouble(0);
  memindex->write(mem->memory(), 100);
}

void TwriteSHP::WriteFooter() {
  uint8_t* h = mem->memory();
  putBig(h + 24, static_cast<int32_t>(mem->size() / 2));
  putLE32(h + 28, 1000);
  putLE32(h + 32, fileShapeType(shapeType));
  putLEDouble(h + 36, minx);
  putLEDouble(h + 44, miny);
  putLEDouble(h + 52, maxx);
  putLEDouble(h + 60, maxy);
  std::memcpy(memindex->memory(), h, 100);
  putBig(memindex->memory() + 24, static_cast<int32_t>(memindex->size() / 2));
}

bool TwriteSHP::writeRecord(Tgob& gob) {
  const int64_t start = mem->size();
  mem->position = start;
  ++cnt;
  writeBig(cnt);
  const int32_t kind = gob.obType();
  // Polygons leave in the file's ring order: outer rings clockwise, each followed by its
  // holes anticlockwise, found by which ring lies inside which, however they were drawn.
  TpolyXyValues oriented;
  if (kind == obPolygon) oriented = shp::orientedRings(gob.xy);
  const TpolyXyValues& parts = kind == obPolygon ? oriented : gob.xy;
  size_t points = 0;
  for (const Txyvalues& p : parts) points += p.size();
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  if (points > 0) theLineMan().bounds(bx1, by1, bx2, by2, parts);
  if (points == 0) {
    // an object without a vertex is stored as a null shape, which every reader passes over
    writeBig(2);
    writeLittle(shpNull);
  } else if (kind == obPoint) {
    writeBig(10);
    writeLittle(shpPoint);
    // the first point is that of the first part holding one: parts before it may be empty
    const xyrec& p = std::find_if(parts.begin(), parts.end(), [](const Txyvalues& q) { return !q.empty(); })->front();
    writedouble(p.x);
    writedouble(p.y);
  } else {
    // every part goes, of lines as of polygons: a line of several parts written by its first
    // part alone would lose the others in the file
    int32_t nparts = 0;
    for (const Txyvalues& p : parts)
      if (!p.empty()) ++nparts;
    writeBig(static_cast<int32_t>(22 + 2 * nparts + 8 * static_cast<int64_t>(points)));
    writeLittle(kind == obLine ? shpPolyline : shpPolygon);
    writedouble(bx1);
    writedouble(by1);
    writedouble(bx2);
    writedouble(by2);
    writeLittle(nparts);
    writeLittle(static_cast<int32_t>(points));
    int32_t at = 0;
    for (const Txyvalues& p : parts) {
      if (p.empty()) continue;
      writeLittle(at);
      at += static_cast<int32_t>(p.size());
    }
    for (const Txyvalues& p : parts)
      for (const xyrec& q : p) {
        writedouble(q.x);
        writedouble(q.y);
      }
  }
  const int64_t length = mem->size() - start;
  writeIndex(static_cast<int32_t>(start / 2));
  writeIndex(static_cast<int32_t>((length - 8) / 2));
  // The header's box is that of the records written, not the list's: a list's box takes in
  // objects of other kinds that are not in this file, and other programs zoom to the header's
  // box and trust it as the bounds of every record.
  if (points > 0) {
    if (!boxSet_) {
      minx = bx1, miny = by1, maxx = bx2, maxy = by2;
    } else {
      minx = std::min(minx, bx1), miny = std::min(miny, by1);
      maxx = std::max(maxx, bx2), maxy = std::max(maxy, by2);
    }
    boxSet_ = true;
  }
  return true;
}

namespace {
// the most fields a dBase table holds
constexpr int maxDbfFields = 255;
}  // namespace

bool TwriteSHP::writeTable(TgobArray& g, const std::vector<Tgob*>& written, const std::string& target,
                           size_t longestCaption, const std::string& shownName) {
  TdbfMake make;
  make.allowLowerCase = allowLowerCase;
  Tcolumns* columns = g.hasColumns() ? g.fcolumns.get() : nullptr;
  const int ownCols = columns ? columns->getcount() : 0;
  // A dBase table holds at most 255 fields: the list's own columns past the 255th are left
  // out, and the added ones go only where there is room; whatever is left out is said.
  const int ncols = std::min(ownCols, maxDbfFields);
  std::string ownLeftOut;
  for (int c = ncols; c < ownCols; ++c) ownLeftOut += (ownLeftOut.empty() ? "" : ", ") + columns->getName(c);
  std::string leftOut;
  int idField = -1, captionField = -1, styleField = -1;
  int defaults = 0;
  if (withDefaultColumns) {
    auto own = [&](const char* name) {
      const int c = columns ? columns->indexOf(std::string(name)) : -1;
      return c < ncols ? c : -1;
    };
    int idCol = own("ID"), captionCol = own("CAPTION"), styleCol = own("STYLE_NUM");
    // row numbers never lose digits: the field is as wide as the largest one
    int idWidth = std::max<int>(4, static_cast<int>(std::to_string(std::max<size_t>(written.size(), 1) - 1).size()));
    auto room = [&](const char* name) {
      if (ncols + defaults < maxDbfFields) return true;
      leftOut += std::string(leftOut.empty() ? "" : ", ") + name;
      return false;
    };
    if (idCol < 0 && room("ID")) idField = make.add("ID", 'N', idWidth, 0), ++defaults;
    if (captionCol < 0 && room("CAPTION"))
      // the longest caption and two more, up to the 255 a dBase field can be wide
      captionField = make.add("CAPTION", 'C', static_cast<int>(std::min<size_t>(longestCaption + 2, 255)), 0), ++defaults;
    if (styleCol < 0 && room("STYLE_NUM")) styleField = make.add("STYLE_NUM", 'N', 4, 0), ++defaults;
    if (idCol >= 0) idField = defaults + idCol;
    if (captionCol >= 0) captionField = defaults + captionCol;
    if (styleCol >= 0) styleField = defaults + styleCol;
  }
  if (!leftOut.empty() || !ownLeftOut.empty()) {
    auto verb = [](const std::string& names, const char* one, const char* several) {
      return std::string(names.find(',') == std::string::npos ? one : several);
    };
    std::string said = shownName + ": the table has " + std::to_string(ownCols) +
                       " fields of its own and a dBase table holds at most " + std::to_string(maxDbfFields) + ", so ";
    if (!ownLeftOut.empty()) said += "its fields past the " + std::to_string(maxDbfFields) + "th (" + ownLeftOut + ") are left out";
    if (!ownLeftOut.empty() && !leftOut.empty()) said += " and ";
    if (!leftOut.empty()) said += leftOut + " " + verb(leftOut, "is", "are") + " not added";
    log(said);
    yo(said);
  }
  if (columns) {
    for (Tgob* gob : written)
      for (int c = 0; c < ncols; ++c) make.measure(c, gob->getcol(c));
    make.add(*columns, ncols);
  }
  if (!make.save(target)) return false;
  Tdbf t;
  t.setfname(target);
  if (t.f < 0) return false;
  // each record is laid out in memory, cell by cell as the table editor encodes them, and
  // written in one piece
  const std::string codepage = t.textCodepage();
  const std::vector<char> blank = t.blankRecord();
  std::vector<char> rec = blank;
  auto put = [&](int col, const std::string& value) {
    const Tcolumn& c = *t.columns->getitem(col);
    std::string bytes;
    if (c.fttype == ftString) {
      bytes = dbf::textToCodepage(value, codepage, c.dbfwidth);
      if (dbf::textWidth(value, codepage) > c.dbfwidth) {
        t.cutValues.resize(static_cast<size_t>(t.cols()), 0);
        ++t.cutValues[static_cast<size_t>(col)];
      }
    } else if (c.fttype == ftDate || c.fttype == ftDateTime) {
      bytes = dbf::padRight(dbf::dateTextToStored(value), c.dbfwidth);
      if (dbf::hasTimeOfDay(value)) t.noteDroppedTime(col);
    }
    else if (c.fttype == ftBoolean) bytes = dbf::padRight(dbf::logicalLetter(value), c.dbfwidth);
    else if (dbf::isNumberType(c.fttype)) bytes = dbf::numberCell(value, c.dbfwidth);
    else bytes = dbf::textToCodepage(value, std::string(), c.dbfwidth);
    const size_t at = static_cast<size_t>(t.position[static_cast<size_t>(col)]);
    if (at < rec.size()) std::memcpy(rec.data() + at, bytes.data(), std::min(bytes.size(), rec.size() - at));
  };
  for (size_t r = 0; r < written.size(); ++r) {
    Tgob& gob = *written[r];
    // a cell without a value is blank, which dBase readers take as no value
    rec = blank;
    for (int c = 0; c < ncols; ++c) {
      std::string v = gob.getcol(c);
      if (!v.empty()) put(defaults + c, v);
    }
    if (withDefaultColumns) {
      if (idField >= 0) put(idField, std::to_string(r));
      if (captionField >= 0 && !gob.getcaption().empty()) put(captionField, gob.getcaption());
      if (styleField >= 0) put(styleField, std::to_string(gob.styleNumber));
    }
    if (t.addrowWithData(rec.data()) < 0) return false;
  }
  const std::string cut = t.cutReport(shownName);
  if (!cut.empty()) {
    log(cut);
    yo(cut);
  }
  return true;
}

bool TwriteSHP::Write(TgobArray& g, int32_t obtype, const std::string& filename, bool selectedOnly) {
  setproc("Write");
  shapeType = obtype;
  WriteHeader();
  minx = miny = maxx = maxy = 0;
  boxSet_ = false;
  std::vector<Tgob*> written;
  size_t longestCaption = 0;
  const int n = g.getcount();
  for (int i = 0; i < n; ++i) {
    Tgob* gob = g.getItem(i);
    if (!gob) continue;
    if (shapeType != 0 && gob->obType() != shapeType) continue;
    if (selectedOnly && gob->state != gsSelected) continue;
    if (shapeType == 0) {
      if (gob->obType() != obPoint && gob->obType() != obLine && gob->obType() != obPolygon) continue;
      shapeType = gob->obType();
    }
    setpercent(static_cast<int32_t>(std::lround(i * 100.0 / n)));
    writeRecord(*gob);
    written.push_back(gob);
    // tables are written in UTF-8: a field's width counts bytes
    longestCaption = std::max(longestCaption, gob->getcaption().size());
  }
  WriteFooter();

  const std::string shxName = companionName(filename, "shx");
  const std::string dbfName = companionName(filename, "dbf");
  const std::string prjName = companionName(filename, "prj");
  std::vector<std::pair<std::string, std::string>> parts = {
      {partName(filename), filename}, {partName(shxName), shxName}, {partName(dbfName), dbfName}};
  bool ok = writeFileAtomic(parts[0].first, std::string_view(reinterpret_cast<const char*>(mem->memory()),
                                                             static_cast<size_t>(mem->size()))) &&
            writeFileAtomic(parts[1].first, std::string_view(reinterpret_cast<const char*>(memindex->memory()),
                                                             static_cast<size_t>(memindex->size())));
  if (ok) {
    deleteFile(parts[2].first);
    ok = writeTable(g, written, parts[2].first, longestCaption, dbfName);
    // the table's code-page mark goes beside the final name with it
    if (ok && fileExists(dbf::cpgName(parts[2].first)))
      parts.push_back({dbf::cpgName(parts[2].first), companionName(filename, "cpg")});
  }
  bool withPrj = false;
  if (ok) {
    const std::string prjPart = partName(prjName);
    if (isUK) {
      withPrj = writeFileAtomic(prjPart, britishNationalGridWkt());
      ok = withPrj;
    } else if (epsgCode > 0) {
      // a code the database does not know gives no projection file
      withPrj = writeWKT(epsgCode, prjPart);
    }
    if (withPrj) parts.push_back({prjPart, prjName});
  }
  if (ok) {
    // companions of the old set that the new one does not replace go (an old projection or
    // code-page file, files named in another letter case, and the old set's spatial indexes,
    // which would hide the new records from programs that trust them)
    for (const char* ext : {"shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx"}) {
      std::string old = shapeCompanion(filename, ext);
      bool replaced = std::any_of(parts.begin(), parts.end(), [&](const auto& p) { return p.second == old; });
      if (!replaced && fileExists(old)) deleteFile(old);
    }
    for (auto& [part, target] : parts)
      if (ok && !replaceByRename(part, target)) ok = false;
  }
  for (auto& [part, target] : parts)
    if (fileExists(part)) deleteFile(part);
  if (!ok) log("shapefile not written: " + filename);
  setproc("");
  return ok;
}
