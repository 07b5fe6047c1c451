#include "tables/r_dataBase.h"

#include "platform/p_files.h"
#include "platform/p_locale.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "services/r_date.h"
#include "storage/r_ExcelLite.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <limits>
#include <numeric>

Tdata::Tdata() : fcolumn(std::make_unique<Tcolumn>()) {}

Tdata::~Tdata() {
  // the owner is going too: no event while the model closes
  onChanged = nullptr;
  clear();
}

void Tdata::setchanged(bool value) {
  if (value == fchanged) return;
  fchanged = value;
  if (onChanged) onChanged(this);
}

void Tdata::clear() {
  fg = nullptr;
  fdra.reset();
  fdbf.reset();
  fcsv.reset();
  fxls.reset();
  fdb.reset();
  fdbColumns.reset();
  if (!tempdbf.empty()) {
    deleteFile(tempdbf);
    deleteFile(changeFileExt(tempdbf, ".cpg"));
  }
  tempdbf.clear();
  originalDBF.clear();
  fdbId.clear();
  ftables = nullptr;
  fType = dkNone;
  setchanged(false);
  fname.clear();
  ftable.clear();
}

void Tdata::setg(TgobArray* list) {
  clear();
  fType = dkObjects;
  fg = list;
}

void Tdata::setname(const std::string& filename) {
  setproc("setname");
  clear();
  fType = Tos::getFileType(filename);
  // "db" has a code of its own in the file-type list; both are SQLite tables here
  if (fType == fileDb) fType = dkSqlite;
  fname = filename;
  switch (fType) {
    case dkObjects: {
      fdra = std::make_unique<TgobArray>();
      TreadDra2 reader;
      reader.Read(*fdra, filename);
      fdra->getColumns().setname = filename;
      fg = fdra.get();
      break;
    }
    case dkDbase: {
      originalDBF = filename;
      // A working copy of the model's own, so that two open tables of one name never share
      // one; its code-page mark goes with it, so that its texts read as the file declares.
      tempdbf = os->tempfilename("dbf");
      if (!copyFile(filename, tempdbf, false)) {
        seterr("the table could not be copied to " + tempdbf);
        tempdbf.clear();
        fType = dkNone;
        break;
      }
      std::string cpg = findCaseInsensitive(changeFileExt(filename, ".cpg"));
      if (fileExists(cpg)) copyFile(cpg, changeFileExt(tempdbf, ".cpg"), false);
      fdbf = std::make_unique<Tdbf>();
      fdbf->supressOEM = true;
      fdbf->setfname(tempdbf);
      if (fdbf->columns) fdbf->columns->setname = tempdbf;
      break;
    }
    case dkCsv:
      fcsv = std::make_unique<Tcsv>();
      if (fcsv->setname(filename)) {
        if (fcsv->dbf() && fcsv->dbf()->columns) fcsv->dbf()->columns->setname = filename;
        if (fcsv->columns) fcsv->columns->setname = filename;
      }
      break;
    case dkSqlite:
      sqlLiteOpen(filename);
      break;
    case dkXlsx:
      seterr("a");
      fxls = std::make_unique<TxlsxRead>(filename);
      seterr("b");
      ftables = &fxls->sheets();
      seterr("c");
      break;
    default: break;
  }
}

bool Tdata::sqlLiteOpen(const std::string& filename) {
  if (!isSqlite(filename)) return false;
  clear();
  fType = dkSqlite;
  fname = filename;
  fdb = std::make_unique<TliteDB>();
  fdb->setfile(filename);
  fdbColumns = std::make_unique<Tcolumns>();
  fdb->gettables();
  ftables = &fdb->tables();
  return true;
}

void Tdata::endColumnPass() {
  if (fpass > 0 && --fpass == 0) {
    fpassColumns.clear();
    fpassRows.reset();
  }
}

// the column's cells in row order, read with one statement; texts as a single cell reads them
const std::vector<std::string>& Tdata::passColumn(int col) {
  if (fpassColumns.size() <= static_cast<size_t>(col)) fpassColumns.resize(static_cast<size_t>(col) + 1);
  auto& slot = fpassColumns[static_cast<size_t>(col)];
  if (slot) return *slot;
  if (fType != dkSqlite) {
    slot = std::make_unique<std::vector<std::string>>();
    // a short read leaves the later rows to single reads, which find them as they are
    if (!dbf()->columnStrings(col, *slot))
      for (int32_t r = 0; r < records(); ++r) (*slot)[static_cast<size_t>(r)] = dbf()->getString(col, r);
    return *slot;
  }
  slot = std::make_unique<std::vector<std::string>>(fdbId.size());
  if (!fpassRows) {
    fpassRows = std::make_unique<std::unordered_map<int64_t, size_t>>();
    fpassRows->reserve(fdbId.size());
    for (size_t i = 0; i < fdbId.size(); ++i) fpassRows->emplace(fdbId[i], i);
  }
  const std::unordered_map<int64_t, size_t>& at = *fpassRows;
  TSQLiteStmt st = fdb->start("SELECT ROWID, " + quoteName(fdbColumns->getName(col)) + " FROM " + quoteName(ftable));
  // by the column's declared type, as a single read answers: a blob column "data" or nothing
  const bool blobColumn = st && q->genericType(fdb->ColumnType(st, 1)) == 15;
  while (st && fdb->getnext(st)) {
    auto it = at.find(fdb->getint64(st, 0));
    if (it == at.end()) continue;
    (*slot)[it->second] = blobColumn ? (q->Sqlite3_ColumnBlob(st, 1) ? "data" : "") : fdb->getstr(st, 1);
  }
  fdb->finish(st);
  return *slot;
}

// Row ids are read whole (64-bit) with a statement of the model's own: a list of 32-bit ids
// would address another row, or none, once a table's row ids pass 2^31.
void Tdata::readRowIds() {
  fdbId.clear();
  if (!fdb) return;
  TSQLiteStmt st = fdb->start("SELECT ROWID FROM " + quoteName(ftable));
  if (!st) return;
  while (fdb->getnext(st)) fdbId.push_back(fdb->getint64(st, 0));
  fdb->finish(st);
}

void Tdata::setTable(const std::string& name) {
  ftable = name;
  if (fType == dkSqlite && fdb) {
    fdb->getColumns(name, *fdbColumns);
    readRowIds();
  } else if (fType == dkXlsx && fxls) {
    if (fxls->sheets().indexOf(name) >= 0) fxls->setSheet(name);
    if (!fxls->sheet().empty() && fxls->columns()) fxls->columns()->setname = fname + "|" + name;
  }
}

bool Tdata::sourceOpen() const {
  switch (fType) {
    case dkObjects: return fg != nullptr;
    case dkDbase: case dkCsv: return dbf() != nullptr;
    case dkSqlite: return fdb != nullptr && !ftable.empty();
    case dkXlsx: return fxls != nullptr;
    default: return false;
  }
}

std::string Tdata::filenameTable() const { return ftable.empty() ? fname : fname + "|" + ftable; }

Tdbf* Tdata::dbf() const {
  if (fType == dkDbase) return fdbf.get();
  if (fType == dkCsv && fcsv) return fcsv->dbf();
  return nullptr;
}

Tcolumns* Tdata::columns() {
  Tcolumns* c = nullptr;
  switch (fType) {
    case dkObjects: c = fg ? &fg->getColumns() : nullptr; break;
    case dkDbase: c = fdbf ? fdbf->columns.get() : nullptr; break;
    case dkCsv: c = fcsv ? fcsv->columns.get() : nullptr; break;
    case dkSqlite: c = fdbColumns.get(); break;
    case dkXlsx: c = fxls ? fxls->columns() : nullptr; break;
    default: break;
  }
  if (c) c->fileType = fType;
  return c;
}

int Tdata::columnCount() {
  Tcolumns* c = columns();
  return c ? c->getcount() : 0;
}

int32_t Tdata::records() const {
  switch (fType) {
    case dkObjects: return fg ? fg->count() : 0;
    case dkDbase:
    case dkCsv: return dbf() ? dbf()->records() : 0;
    case dkSqlite: return static_cast<int32_t>(fdbId.size());
    case dkXlsx: return fxls ? fxls->records() : 0;
    default: return 0;
  }
}

int32_t Tdata::DisplayedRecords() const {
  return ffilter ? static_cast<int32_t>(ffilter->selected().size()) : records();
}

int32_t Tdata::trueRow(int32_t row) const {
  if (row < 0) return -1;
  if (!ffilter) return row < records() ? row : -1;
  const TiList& s = ffilter->selected();
  return row < static_cast<int32_t>(s.size()) ? s[static_cast<size_t>(row)] : -1;
}

Tcolumn* Tdata::getcol(int index) {
  auto pseudo = [&](int type, const char* term) {
    fcolumn->settype(type);
    fcolumn->name = os->wd("data", term);
    return fcolumn.get();
  };
  switch (index) {
    case -16: return pseudo(ftString, "style name");
    case -10: return pseudo(ftString, "caption");
    case -4: return pseudo(ftString, "id");
    case -3: return pseudo(ftString, "object type");
    case -9: return pseudo(ftFloat, "acres");
    case -8: return pseudo(ftFloat, "hectares");
    case -7: return pseudo(ftFloat, "z");
    case -6: return pseudo(ftFloat, "length");
    case -5: return pseudo(ftFloat, "area");
    case -2: return pseudo(ftInteger, "style number");
    default: break;
  }
  Tcolumns* c = columns();
  if (!c || index < 0 || index >= c->getcount()) return nullptr;
  return c->getitem(index);
}

std::string Tdata::pseudoText(int code, int32_t row) {
  Tgob* g = fg->getItem(row);
  if (!g) return std::string();
  switch (code) {
    case -2: return std::to_string(g->styleNumber);
    case -3:
      switch (g->fobtype) {
        case obPoint: return os->wd("styles", "point");
        case obLine: return os->wd("styles", "line");
        case obPolygon: return os->wd("styles", "polygon");
        case obText: return os->wd("styles", "text");
        default: return std::string();
      }
    case -4: return g->fid;
    case -5: return os->DoubleToStr(fg->areaDecPlaces, g->getarea()) + " m2";
    case -6: return os->DoubleToStr(fg->linearDecPlaces, g->getlength()) + " m";
    case -7: return os->DoubleToStr(fg->linearDecPlaces, g->z) + " m";
    case -8: return os->DoubleToStr(fg->HaDecPlaces, g->getarea() / 10000) + " ha";
    case -9: return os->DoubleToStr(fg->HaDecPlaces, g->getarea() / 4046.86) + " acres";
    case -10: return g->fcaption;
    case -99: return std::string();
    default: return g->getcol(code);
  }
}

std::string Tdata::getRawItem(int col, int32_t row) {
  // a source that did not open has no cells, as every other operation finds
  if (!sourceOpen()) return std::string();
  switch (fType) {
    case dkObjects: return fg ? pseudoText(col, row) : std::string();
    case dkDbase:
    case dkCsv:
      if (!dbf()) return std::string();
      if (fpass > 0) return passColumn(col)[static_cast<size_t>(row)];
      return dbf()->getString(col, row);
    case dkSqlite:
      if (fpass > 0) return passColumn(col)[static_cast<size_t>(row)];
      return fdb->getS(ftable, fdbColumns->getName(col), "ROWID = ?", {fdbId[static_cast<size_t>(row)]});
    case dkXlsx: return fxls->getItem(col, row);
    default: return std::string();
  }
}

int32_t Tdata::rowFromValue(int col, const std::string& value) {
  for (int32_t r = 0; r < records(); ++r)
    if (getRawItem(col, r) == value) return r;
  return -1;
}

std::string Tdata::takeRefusedReport() {
  // the cells of one list, at most ten named
  auto named = [this](std::vector<std::pair<int, int32_t>>& list, bool withWidth) {
    std::string cells;
    const size_t shown = std::min<size_t>(list.size(), 10);
    for (size_t i = 0; i < shown; ++i) {
      const auto& [col, row] = list[i];
      Tcolumn* c = getcol(col);
      cells += std::string(i ? ", " : "") + (c ? c->name : std::to_string(col + 1)) + " row " + std::to_string(row + 1);
      if (withWidth && c) cells += " (" + std::to_string(c->dbfwidth) + " wide)";
    }
    if (list.size() > shown) cells += " and " + std::to_string(list.size() - shown) + " more";
    list.clear();
    return cells;
  };
  std::string report;
  if (!refusedCells.empty())
    report = "Only numbers go into number columns; these cells were left as they were: " + named(refusedCells, false) + ".";
  if (!tooWideCells.empty())
    report += std::string(report.empty() ? "" : " ") +
              "Numbers wider than their fields would be cut into other numbers; these cells were left as they were: " +
              named(tooWideCells, true) + ".";
  return report;
}

void Tdata::setrawitem(int col, int32_t row, const std::string& value) {
  // a refused cell is a failed write like any other: logged, and the table counts as changed
  auto refused = [this](int c, int32_t r, const std::string& v) {
    log("setRawItem failed: " + std::to_string(c) + " " + std::to_string(r) + "  " + v);
    setchanged(true);
  };
  bool ok = row >= 0 && row < records();
  if (ok && col >= 0 && fType != dkObjects && fType != dkNone) {
    // a number field holding text is read as no number by every other program
    Tcolumn* column = getcol(col);
    const int type = column ? column->datatype() : ftString;
    const std::string v = Tos::Trim(value);
    double number;
    if ((type == ftInteger || type == ftSmallint || type == ftWord || type == ftFloat) && !v.empty() &&
        !Tos::StrToDoubleUK(v, number)) {
      refusedCells.emplace_back(col, row);
      refused(col, row, value);
      return;
    }
    // a number typed with a decimal comma is stored with the point every reader of the file
    // expects
    if ((type == ftInteger || type == ftSmallint || type == ftWord || type == ftFloat) &&
        v.find(',') != std::string::npos) {
      std::string stored = v;
      std::replace(stored.begin(), stored.end(), ',', '.');
      setrawitem(col, row, stored);
      return;
    }
    // A dBase number field holds as many characters as it is wide and no more: a number
    // written longer ("12.50" for 12.5) goes in with the field's decimals when that keeps its
    // value; one that would still be cut into another number is refused.
    if ((fType == dkDbase || fType == dkCsv) && column && column->dbfwidth > 0 && !v.empty() &&
        (type == ftInteger || type == ftSmallint || type == ftWord || type == ftFloat) &&
        v.size() > static_cast<size_t>(column->dbfwidth)) {
      const std::string shorter = Tos::DoubleToStrUK(std::max(0, column->decplaces), number);
      double back;
      if (shorter.size() <= static_cast<size_t>(column->dbfwidth) && Tos::StrToDoubleUK(shorter, back) && back == number) {
        setrawitem(col, row, shorter);
        return;
      }
      tooWideCells.emplace_back(col, row);
      refused(col, row, value);
      return;
    }
  }
  if (ok) {
    switch (fType) {
      case dkObjects: {
        Tgob* g = fg ? fg->getItem(row) : nullptr;
        if (!g) {
          ok = false;
        } else if (col == -2) {
          g->styleNumber = Tos::StrToInt(value);
        } else if (col == -4) {
          g->fid = value;
        } else if (col == -7) {
          g->z = os->StrToDouble(value);
        } else if (col == -10) {
          g->fcaption = value;
        } else if (col >= 0 && col <= 1000) {
          g->setcol(col, value);
        }
        break;
      }
      case dkDbase:
      case dkCsv: ok = dbf() && validColumn(col) && dbf()->setStringValue(col, row, value); break;
      case dkSqlite:
        ok = validColumn(col) && fdb->setColumnValue(ftable, fdbColumns->getName(col),
                                                     "ROWID = " + std::to_string(fdbId[static_cast<size_t>(row)]), value);
        break;
      case dkXlsx: ok = fxls->setItem(col, row, value); break;
      default: ok = false;
    }
  }
  if (!ok) log("setRawItem failed: " + std::to_string(col) + " " + std::to_string(row) + "  " + value);
  setchanged(true);
}

// ---------------------------------------------------------------- rows

void Tdata::swapRows(int32_t a, int32_t b) {
  // a source that did not open has nothing to exchange, as every other operation finds
  if (sourceOpen()) {
    switch (fType) {
      case dkObjects: fg->Exchange(a, b); break;
      case dkDbase:
      case dkCsv: dbf()->Swaprows(a, b); break;
      case dkSqlite: fdb->swapRowids(ftable, fdbId[static_cast<size_t>(a)], fdbId[static_cast<size_t>(b)]); break;
      default: break;
    }
  }
  setchanged(true);
}

bool Tdata::deleteRow(int32_t row) {
  bool ok = false;
  if (row >= 0 && row < records()) {
    switch (fType) {
      case dkObjects: ok = fg->Delete(row); break;
      case dkDbase:
      case dkCsv: ok = dbf()->deleteRow(row); break;
      case dkSqlite:
        // a row the statement did not delete is still in the table: its id stays listed and the
        // answer says so, rather than a row shown gone that comes back at the next reading
        ok = fdb->Delete(ftable, "ROWID = " + std::to_string(fdbId[static_cast<size_t>(row)]));
        if (ok) fdbId.erase(fdbId.begin() + row);
        break;
      default: break;
    }
  }
  if (ok) setchanged(true);
  return ok;
}

void Tdata::deleteRows(const TiList& list) {
  // from the highest row down, so that each number still names the row it named
  TiList sorted = list;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) deleteRow(*it);
}

void Tdata::insertRow(int32_t row) {
  if (!sourceOpen()) return;
  switch (fType) {
    case dkDbase:
    case dkCsv: dbf()->insertRow(row); break;
    case dkSqlite: {
      fdb->addnewRow(ftable);
      readRowIds();
      // the empty row travels up to its place, every row from there on moving one down
      for (int32_t i = static_cast<int32_t>(fdbId.size()) - 2; i >= row; --i) swapRows(i, i + 1);
      break;
    }
    default: break;
  }
  setchanged(true);
}

void Tdata::insertRowAsCopy(int32_t row) {
  if (!sourceOpen()) return;
  switch (fType) {
    case dkDbase:
    case dkCsv: dbf()->insertRowAsCopy(row); break;
    case dkSqlite: {
      fdb->addnewRow(ftable);
      readRowIds();
      for (int32_t i = static_cast<int32_t>(fdbId.size()) - 2; i >= row; --i)
        fdb->copyRow(ftable, fdbId[static_cast<size_t>(i)], fdbId[static_cast<size_t>(i + 1)]);
      break;
    }
    default: break;
  }
  setchanged(true);
}

int32_t Tdata::addrow() {
  if (!sourceOpen()) return -1;
  switch (fType) {
    case dkDbase:
    case dkCsv: return dbf()->addrow();
    case dkSqlite:
      fdb->addnewRow(ftable);
      readRowIds();
      return records() - 1;
    default: return -1;
  }
}

// ---------------------------------------------------------------- columns

bool Tdata::swapColumns(int a, int b) {
  if (!sourceOpen() || a < 0 || b < 0) return false;
  switch (fType) {
    case dkObjects: fg->swapColumns(a, b); return true;
    case dkDbase: fdbf->swapColumns(a, b); return true;
    case dkCsv:
      dbf()->swapColumns(a, b);
      fcsv->columns->Swap(a, b);
      return true;
    case dkSqlite:
      if (!fdb->swapColumns(ftable, fdbColumns->getName(a), fdbColumns->getName(b))) return false;
      fdbColumns->Swap(a, b);
      return true;
    default: return false;
  }
}

bool Tdata::MoveColumnLeft(int col) {
  bool ok = false;
  if (col > 0 && sourceOpen()) {
    switch (fType) {
      case dkDbase:
      case dkCsv:
        dbf()->MoveColumnLeft(col);
        if (fType == dkCsv) fcsv->columns->Swap(col - 1, col);
        ok = true;
        break;
      default: ok = swapColumns(col - 1, col); break;
    }
  }
  setchanged(ok);
  return ok;
}

bool Tdata::MoveColumnRight(int col) {
  bool ok = false;
  if (col >= 0 && col < columnCount() - 1 && sourceOpen()) {
    switch (fType) {
      case dkDbase:
      case dkCsv:
        dbf()->MoveColumnRight(col);
        if (fType == dkCsv) fcsv->columns->Swap(col, col + 1);
        ok = true;
        break;
      default: ok = swapColumns(col + 1, col); break;
    }
  }
  setchanged(ok);
  return ok;
}

void Tdata::widthFor(int32_t dType, int dplaces, bool withPlaces, int& width, int& places) const {
  width = 0;
  places = 0;
  if (fType != dkDbase && fType != dkCsv && fType != dkSqlite) return;
  switch (dType) {
    case ftSmallint: case ftInteger: case ftWord: width = 12; break;
    case ftBoolean: width = 1; break;
    case ftFloat:
      width = withPlaces ? dplaces + 12 : 15;
      places = withPlaces ? dplaces : 3;
      break;
    case ftDate: width = 8; break;
    default: width = 40; break;
  }
}

bool Tdata::InsertColumn(int col, int32_t dType, const std::string& name, const std::string& deflt) {
  int w, p;
  widthFor(dType, 0, false, w, p);
  return InsertColumn(col, dType, w, p, name, deflt);
}

bool Tdata::InsertColumn(int col, int32_t dType, int dplaces, const std::string& name, const std::string& deflt) {
  int w, p;
  widthFor(dType, dplaces, true, w, p);
  return InsertColumn(col, dType, w, dplaces, name, deflt);
}

bool Tdata::InsertColumn(int col, int32_t dType, int width, int dplaces, const std::string& name, const std::string& deflt) {
  setproc("addcolumn");
  int n = columnCount();
  bool ok = false;
  if (sourceOpen() && col < n) {
    switch (fType) {
      case dkObjects:
        fg->insertColumn(col, name, deflt, dType, dplaces);
        ok = true;
        break;
      case dkDbase:
      case dkCsv:
        ok = dbf()->InsertColumn(col, dType, name, dplaces, width);
        if (ok && fType == dkCsv) {
          Tcolumn* c = fcsv->columns->Insert(col < 0 ? fcsv->columns->getcount() : col, dType);
          c->width = width;
          c->decplaces = dplaces;
          c->name = name;
        }
        // a dBase field has no default of its own: the value goes into every displayed row (rows
        // outside the filter's selection stay empty)
        if (ok && !deflt.empty()) {
          int target = col < 0 ? columnCount() - 1 : col;
          for (int32_t r = 0; r < DisplayedRecords(); ++r) setitem(target, r, deflt);
        }
        break;
      case dkSqlite: {
        ok = col < 0 ? fdb->addField(ftable, name, dType, deflt) : fdb->insertField(ftable, name, dType, col, deflt, 0);
        if (ok) {
          Tcolumn* c = col < 0 ? fdbColumns->Add(dType) : fdbColumns->Insert(col, dType);
          c->width = width;
          c->decplaces = dplaces;
          c->name = name;
        }
        break;
      }
      default: break;
    }
  }
  log("column added " + name);
  setchanged(ok);
  return ok;
}

bool Tdata::DeleteColumn(int col) {
  bool ok = false;
  if (sourceOpen() && validColumn(col)) {
    switch (fType) {
      case dkObjects: fg->DeleteColumn(col); ok = true; break;
      case dkDbase: ok = fdbf->DeleteColumn(col); break;
      case dkCsv:
        ok = dbf()->DeleteColumn(col);
        if (ok) fcsv->columns->Delete(col);
        break;
      case dkSqlite:
        ok = fdb->DeleteColumn(ftable, fdbColumns->getName(col));
        if (ok) fdbColumns->Delete(col);
        break;
      default: break;
    }
  }
  setchanged(true);
  return ok;
}

bool Tdata::DeleteColumns(const TiList& list) {
  if (list.empty() || !sourceOpen()) return false;
  // each column once, from the highest down: a repeated index would take a column not listed
  TiList sorted = list;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  bool keep = fchanged;
  bool ok = true;
  switch (fType) {
    case dkObjects: fg->DeleteColumns(sorted); break;
    case dkDbase: ok = fdbf->DeleteColumns(sorted); break;
    case dkCsv:
      ok = dbf()->DeleteColumns(sorted);
      if (ok)
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) fcsv->columns->Delete(*it);
      break;
    case dkSqlite:
      for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) ok = DeleteColumn(*it) && ok;
      break;
    default: ok = false;
  }
  setchanged(keep);
  return ok;
}

bool Tdata::RenameColumn(int col, const std::string& newname) {
  if (!sourceOpen() || !validColumn(col)) return false;
  bool ok = false;
  switch (fType) {
    case dkObjects: fg->getColumns().getitem(col)->name = newname; ok = true; break;
    case dkDbase: fdbf->renameColumn(col, newname); ok = true; break;
    case dkCsv:
      fcsv->columns->getitem(col)->name = newname;
      dbf()->renameColumn(col, newname);
      ok = true;
      break;
    case dkSqlite:
      ok = fdb->renameColumn(ftable, fdbColumns->getName(col), newname);
      if (ok) fdbColumns->getitem(col)->name = newname;
      break;
    case dkXlsx: ok = true; break;   // the workbook keeps its names; the flag takes the answer
    default: break;
  }
  setchanged(ok);
  return ok;
}

// ---------------------------------------------------------------- saving

bool Tdata::writeDbaseCopy(const std::string& target) {
  // the copy replaces the target only once it is whole, so a failed copy leaves the user's
  // file as it was
  bool ok = fdbf && copyFile(tempdbf, target, false);
  if (!ok) errmsg(this, "The table could not be written to " + target + "; the changes are kept open.");
  return ok;
}

bool Tdata::updateOriginal() {
  bool ok = true;
  switch (fType) {
    case dkObjects:
      if (fdra && !fname.empty()) {
        TwriteDra w;
        ok = w.write(*fg, fname);
      }
      break;
    case dkDbase: ok = fdbf && writeDbaseCopy(originalDBF); break;
    case dkCsv: ok = fcsv && fcsv->updateOriginal(); break;
    default: break;
  }
  if (ok) setchanged(false);
  return ok;
}

bool Tdata::updateOriginal(const std::string& filename) {
  bool ok = true;
  switch (fType) {
    case dkObjects:
      if (fg && !filename.empty()) {
        TwriteDra w;
        ok = w.write(*fg, filename);
      }
      break;
    case dkDbase: ok = fdbf && writeDbaseCopy(filename); break;
    case dkCsv: ok = fcsv && fcsv->SaveAs(filename); break;
    default: break;
  }
  if (ok) setchanged(false);
  return ok;
}

bool Tdata::saveSqliteAsDbf(const std::string& filename, const TiList& rowList) {
  // Each cell goes straight from the table into the new file: a round trip through
  // comma-separated text would split a value holding a comma and lose its double quotes.
  // Blob columns have no dBase form: they are left out of the table and of every row.
  std::vector<int> keep;
  TdbfMake make;
  for (int c = 0; c < fdbColumns->getcount(); ++c) {
    Tcolumn& col = *fdbColumns->getitem(c);
    if (q->genericType(col.datatype()) == 15) continue;
    keep.push_back(c);
    switch (col.datatype()) {
      case ftInteger: case ftSmallint: case ftWord: make.add(col.name, 'N', 12, 0); break;
      case ftFloat: make.add(col.name, 'N', 20, 6); break;
      default: make.add(col.name, 'C', 254, 0); break;
    }
  }
  if (keep.empty()) return false;
  std::string part = changeFileExt(filename, "") + ".part.dbf";
  make.shownName = filename;
  if (!make.save(part)) return false;
  {
    Tdbf t;
    t.supressOEM = true;
    t.setfname(part);
    TiList rows = rowList;
    if (rows.empty()) {
      rows.resize(fdbId.size());
      std::iota(rows.begin(), rows.end(), 0);
    }
    for (int32_t r : rows) {
      if (r < 0 || r >= records()) continue;
      int32_t row = t.addrow();
      for (size_t k = 0; k < keep.size(); ++k) t.setStringValue(static_cast<int>(k), row, getRawItem(keep[k], r));
    }
  }
  return dbf::putInPlace(part, filename);
}

bool Tdata::saveAs(const std::string& filename, const TiList& rowList) {
  if (!sourceOpen()) return false;
  int target = Tos::getFileType(filename);
  switch (fType) {
    case dkObjects:
      if (target == dkObjects && fg) {
        TwriteDra w;
        w.anystate = true;
        return w.writeState(*fg, filename, 0);
      }
      if ((target == dkDbase || target == dkCsv) && fg)
        return fg->SaveAttributes(filename, true, false, rowList.empty() ? nullptr : &rowList);
      return false;
    case dkDbase:
      if (target == dkDbase) return fdbf->makeExtractFromRowNumbers(filename, rowList);
      if (target == dkCsv) return fdbf->saveAsCSV(filename, true, rowList);
      return false;
    case dkCsv:
      if (target == dkDbase) return dbf() && dbf()->makeExtractFromRowNumbers(filename, rowList);
      if (target == dkCsv) return fcsv->SaveAs(filename, rowList);
      return false;
    case dkSqlite: {
      if (target == dkDbase) return saveSqliteAsDbf(filename, rowList);
      if (target != dkCsv) return false;
      // the rows' ids whole, as they were read: cut to 32 bits, ids past 2^31 name no row or
      // another one
      std::vector<int64_t> ids;
      for (int32_t r : rowList)
        if (r >= 0 && r < records()) ids.push_back(fdbId[static_cast<size_t>(r)]);
      // a list naming no row of the table writes no row, not every row
      if (!rowList.empty() && ids.empty()) ids.push_back(-1);
      return fdb->SaveAsCSV(filename, ftable, "", ids);
    }
    case dkXlsx:
      if (target == dkDbase) return fxls->saveToDbf(filename, rowList);
      if (target == dkCsv) return fxls->saveToCsv(filename, rowList);
      // a workbook's rows may also go into a workbook, as a new sheet of it
      if (target == dkXlsx) return fxls->saveToXlsx(filename, rowList);
      return false;
    default: return false;
  }
}

// ---------------------------------------------------------------- filter conditions

namespace {

// the comparison type of a pseudo-column, or the column's own
// a number as cells hold it: '.' decimals whatever the user's language (a text typed in the
// user's own form is still taken)
bool storedNumber(const std::string& s, double& d) { return Tos::StrToDoubleUK(s, d) || os->StrToDouble(s, d); }
double storedNumber(const std::string& s) {
  double d = 0;
  return storedNumber(s, d) ? d : 0;
}

int typeOfColumn(Tdata* d, int32_t col) {
  switch (col) {
    case -16: case -10: case -4: case -3: return ftString;
    case -9: case -8: case -7: case -6: case -5: return ftFloat;
    case -2: return ftInteger;
    default: break;
  }
  Tcolumn* c = d ? d->getcol(col) : nullptr;
  return c ? c->datatype() : ftString;
}

Tgob* objectAt(Tdata* d, int32_t row) {
  if (!d || d->filetype() != dkObjects || !d->g()) return nullptr;
  return d->g()->getItem(row);
}

std::string typeWord(int32_t obtype) {
  switch (obtype) {
    case obPoint: return "point";
    case obLine: return "line";
    case obPolygon: return "polygon";
    case obText: return "text";
    default: return std::string();
  }
}

// a date cell as a date-time value: a number, an SQL date, or year, month name and day
double dateOf(const std::string& text) {
  double d;
  if (Tos::StrToDoubleUK(text, d)) return d;
  try {
    if (text.size() > 5 && text[4] == '-') return dateman->SQLtimeDT(text);
    if (text.size() > 5 && text[4] == ' ') {
      std::string rest = text.substr(5);
      size_t sp = rest.find(' ');
      if (sp == std::string::npos) return 0;
      int month = TdateMan::MonthIndex(rest.substr(0, sp));
      int32_t year = 0, day = 0;
      if (month < 0 || !Tos::StrToInt(text.substr(0, 4), year) || !Tos::StrToInt(rest.substr(sp + 1), day)) return 0;
      // parts that make no date give no date (0, which fails every condition), rather than
      // some default day that would compare as if the cell held it
      double v;
      return TryEncodeDate(year, month + 1, day, v) ? v : 0;
    }
  } catch (const std::exception&) {
    // a cell that cannot be read as a date (a month name of two letters, a broken SQL date) is
    // no date, failing its conditions, rather than an error that ends the whole search
  }
  return 0;
}

template <typename T>
bool compareBy(int op, const T& cell, const T& value) {
  switch (op) {
    case 4: case 10: return cell == value;
    case 5: return cell != value;
    case 11: return cell > value;
    case 12: return cell >= value;
    case 13: return cell < value;
    case 14: return cell <= value;
    default: return true;
  }
}

// a text condition: containment, begin and end with exact matching (an empty filter text is
// found nowhere), equality, and codes 11 to 14 on the cell and the filter text as numbers
bool textPasses(int op, const std::string& cell, const std::string& value) {
  switch (op) {
    case 1: return !value.empty() && cell.find(value) != std::string::npos;
    case 2: return !value.empty() && cell.rfind(value, 0) == 0;
    case 3:
      return !value.empty() && cell.size() >= value.size() &&
             cell.compare(cell.size() - value.size(), value.size(), value) == 0;
    case 4: return cell == value;
    case 5: return cell != value;
    case 11: case 12: case 13: case 14: return compareBy(op, storedNumber(cell), os->StrToDouble(value));
    default: return true;
  }
}

}  // namespace

TdataFilterItem::TdataFilterItem(Tdata* d, int32_t col)
    : data(d), colIndex(col), ftType(typeOfColumn(d, col)), c(d ? d->columns() : nullptr) {}

bool TdataFilterItem::passes(int32_t rawrow, Tdata* d) {
  // pseudo-columns of objects are read from the object itself
  if (Tgob* g = colIndex < 0 ? objectAt(d, rawrow) : nullptr) {
    switch (colIndex) {
      case -10: return textPasses(op, g->fcaption, strValue);
      case -4: return textPasses(op, g->fid, strValue);
      case -3: return textPasses(op, typeWord(g->fobtype), strValue);
      case -9: return compareBy(op, g->getarea() / 4046.86, dValue);
      case -8: return compareBy(op, g->getarea() / 10000, dValue);
      case -7: return compareBy(op, g->z, dValue);
      case -6: return compareBy(op, g->getlength(), dValue);
      case -5: return compareBy(op, g->getarea(), dValue);
      case -2: return compareBy(op, g->styleNumber, iValue);
      default: break;
    }
  }
  return passesCell(d->getRawItem(colIndex, rawrow));
}

bool TdataFilterItem::passesCell(const std::string& cell) const {
  switch (ftType) {
    case ftInteger: {
      if (op < 4) return true;
      int32_t v = 0;
      if (!Tos::StrToInt(cell, v)) v = 0;
      return compareBy(op, v, iValue);
    }
    case ftBoolean:
      return (op == 4 || op == 5) ? compareBy(op, Tos::StrAsBool(cell), bValue) : true;
    case ftFloat: {
      if (op < 4) return true;
      double v = 0;
      if (!Tos::StrToDoubleUK(cell, v)) v = 0;
      return compareBy(op, v, dValue);
    }
    case ftDate:
    case ftDateTime: {
      double v = dateOf(cell);
      if (v <= 0) return false;
      if (op < 4) return true;
      return compareBy(op, v, dValue);
    }
    default: return textPasses(op, cell, strValue);
  }
}

// ---------------------------------------------------------------- filter

TdataFilter::TdataFilter() = default;
TdataFilter::TdataFilter(Tdata* data) { setData(data); }
TdataFilter::~TdataFilter() = default;

void TdataFilter::changed() {
  if (onChange) onChange(this);
}

void TdataFilter::setData(Tdata* value) {
  fdata = value;
  clearFilterAndSelectAll();
}

TdataFilterItem* TdataFilter::add(int32_t colIndex) { return add(colIndex, fdata); }

TdataFilterItem* TdataFilter::add(int32_t colIndex, Tdata* source) {
  a.push_back(std::make_unique<TdataFilterItem>(source ? source : fdata, colIndex));
  return a.back().get();
}

bool TdataFilter::passes(TdataFilterItem& item, int32_t row, Tdata* d) {
  if (linked && item.data == linked && linked != d) {
    // a row joined to none has an empty cell in the linked table: it is not read there
    const int32_t joined = linkedRow ? linkedRow(row) : -1;
    return joined < 0 ? item.passesCell(std::string()) : item.passes(joined, linked);
  }
  return item.passes(row, d);
}

void TdataFilter::Delete(int index) {
  a.erase(a.begin() + index);
}

void TdataFilter::Delete(TdataFilterItem* item) {
  for (int i = 0; i < count(); ++i)
    if (a[static_cast<size_t>(i)].get() == item) return Delete(i);
}

bool TdataFilter::colIsFiltered(int32_t index) const {
  return std::any_of(a.begin(), a.end(), [&](const auto& i) { return i->colIndex == index; });
}

bool TdataFilter::search(Tdata* d) {
  TcolumnPass pass(d);
  bool was = ffiltered;
  ffiltered = false;
  fList.clear();
  int32_t n = d ? d->records() : 0;
  for (int32_t r = 0; r < n; ++r) {
    bool ok = true;
    if (onPreFilter) {
      pendingRow = static_cast<uint32_t>(r);
      pendingOK = true;
      onPreFilter(this);
      ok = pendingOK;
    }
    for (size_t k = 0; ok && k < a.size(); ++k) ok = passes(*a[k], r, d);
    if (ok)
      fList.push_back(r);
    else
      ffiltered = true;
  }
  if (ffiltered != was) changed();
  return !fList.empty();
}

bool TdataFilter::searchFromSelection(Tdata* d) {
  TcolumnPass pass(d);
  for (size_t i = fList.size(); i-- > 0;) {
    bool ok = true;
    for (size_t k = 0; ok && k < a.size(); ++k) ok = passes(*a[k], fList[i], d);
    if (!ok) fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return !fList.empty();
}

void TdataFilter::clearFilterOnCol(int32_t index) { clearFilterOnCol(index, fdata); }

void TdataFilter::clearFilterOnCol(int32_t index, Tdata* source) {
  // a linked table's column numbers overlap the filtered table's: the source tells them apart
  auto sourceOf = [this](const TdataFilterItem& i) { return linked && i.data == linked ? linked : fdata; };
  for (int i = count() - 1; i >= 0; --i) {
    const TdataFilterItem& item = *a[static_cast<size_t>(i)];
    if (item.colIndex == index && sourceOf(item) == (source ? source : fdata)) Delete(i);
  }
  search();
}

void TdataFilter::clearFilterAndSelectAll() {
  a.clear();
  fList.resize(fdata ? static_cast<size_t>(fdata->records()) : 0);
  std::iota(fList.begin(), fList.end(), 0);
  ffiltered = false;
  changed();
}

void TdataFilter::clearFilterOnly() { a.clear(); }

void TdataFilter::insertRow(int32_t actualRow) {
  size_t at = fList.size();
  for (size_t i = 0; i < fList.size(); ++i) {
    if (fList[i] >= actualRow) {
      if (at == fList.size() || fList[i] < fList[at]) at = i;
      ++fList[i];
    }
  }
  // in front of the lowest entry that moved up, or at the end
  fList.insert(fList.begin() + static_cast<std::ptrdiff_t>(at), actualRow);
}

void TdataFilter::deleteRow(int32_t actualRow) {
  std::erase(fList, actualRow);
  for (int32_t& r : fList)
    if (r > actualRow) --r;
}

void TdataFilter::SortSelection(Tdata* d, int32_t colIndex, bool Ascending, bool asNumeric) {
  if (!d) return;
  TcolumnPass pass(d);
  // the object type column shows words but sorts by the type's code
  int type = colIndex == -3 ? ftInteger : typeOfColumn(d, colIndex);
  struct Key {
    double number = 0;
    std::string text;
    int32_t row = 0;
  };
  std::vector<Key> keys(fList.size());
  bool numeric = asNumeric;
  // a linked table's column is read at the row joined to each displayed row
  const bool throughLink = linked && d == linked && d != fdata;
  for (size_t i = 0; i < fList.size(); ++i) {
    int32_t r = fList[i];
    Key& k = keys[i];
    k.row = r;
    if (throughLink) r = linkedRow ? linkedRow(r) : -1;
    Tgob* g = colIndex < 0 && r >= 0 ? objectAt(d, r) : nullptr;
    if (g) {
      switch (colIndex) {
        case -10: k.text = g->fcaption; break;
        case -4: k.text = g->fid; break;
        case -9: k.number = g->getarea() / 4046.86; break;
        case -8: k.number = g->getarea() / 10000; break;
        case -7: k.number = g->z; break;
        case -6: k.number = g->getlength(); break;
        case -5: k.number = g->getarea(); break;
        case -3: k.number = g->fobtype; break;
        case -2: k.number = g->styleNumber; break;
        default: k.text = g->getcol(colIndex); break;
      }
      if (type == ftInteger) k.text = std::to_string(static_cast<int64_t>(k.number));
      else if (type != ftString) k.text = Tos::DoubleToStrUK(6, k.number);
      else if (numeric && !k.text.empty() && !storedNumber(k.text, k.number)) numeric = false;
      continue;
    }
    // a row joined to no row of the linked table sorts as an empty cell
    const std::string cell = r >= 0 ? d->getRawItem(colIndex, r) : std::string();
    switch (type) {
      // small and unsigned integer columns are integers too: read as anything else they would
      // have no sort number and a numeric sort would leave them in their order
      case ftInteger: case ftSmallint: case ftWord: {
        int32_t v = 0;
        if (!Tos::StrToInt(cell, v)) v = 0;
        k.number = v;
        k.text = std::to_string(v);
        break;
      }
      case ftBoolean:
        k.number = Tos::StrAsBool(cell) ? 1 : 0;
        k.text = Tos::BoolAsStr(k.number != 0);
        break;
      case ftFloat: {
        double v = 0;
        if (!Tos::StrToDoubleUK(cell, v)) v = 0;
        k.number = v;
        k.text = Tos::DoubleToStrUK(6, v);
        break;
      }
      case ftDate:
      case ftDateTime:
        // dates sort by the day they name, read as the conditions read them ("2024 April 01"
        // comes after "2024 March 05"); a cell that names no day sorts as the lowest
        k.text = cell;
        k.number = dateOf(cell);
        if (k.number <= 0) k.number = -std::numeric_limits<double>::infinity();
        break;
      default:
        k.text = cell;
        if (numeric && !cell.empty() && !storedNumber(cell, k.number)) numeric = false;
        // an empty cell sorts as the lowest number
        if (cell.empty()) k.number = -std::numeric_limits<double>::infinity();
        break;
    }
  }
  if (numeric) {
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
      return Ascending ? x.number < y.number : x.number > y.number;
    });
  } else {
    // the texts in the user's language's order, letter case ignored; descending is the reverse
    std::vector<std::string> texts(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) texts[i] = std::move(keys[i].text);
    const std::vector<size_t> order = orderByLocale(texts);
    std::vector<Key> sorted(keys.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = keys[order[i]];
    keys = std::move(sorted);
    if (!Ascending) std::reverse(keys.begin(), keys.end());
  }
  for (size_t i = 0; i < keys.size(); ++i) fList[i] = keys[i].row;
  ffiltered = true;
  changed();
}

std::string TdataFilter::valueText(int32_t colIndex, int32_t row) {
  if (Tgob* g = colIndex < 0 ? objectAt(fdata, row) : nullptr) {
    switch (colIndex) {
      case -10: return g->fcaption;
      case -4: return g->fid;
      case -3: return typeWord(g->fobtype);
      case -2: return std::to_string(g->styleNumber);
      case -9: return os->DoubleToStr(2, g->getarea() / 4046.86);
      case -8: return os->DoubleToStr(2, g->getarea() / 10000);
      case -7: return os->DoubleToStr(2, g->z);
      case -5: return os->DoubleToStr(2, g->getarea());
      case -6: return os->DoubleToStr(6, g->getlength());
      default: break;
    }
  }
  return fdata ? fdata->getRawItem(colIndex, row) : std::string();
}

void TdataFilter::setAll(int32_t colIndex, const std::string& value) {
  if (!fdata) return;
  Tcolumns* cols = fdata->columns();
  for (size_t v = 0; v < fList.size(); ++v) {
    int32_t r = fList[v];
    Tgob* g = objectAt(fdata, r);
    std::string out, rest = value;
    while (true) {
      size_t open = rest.find('['), close = open == std::string::npos ? open : rest.find(']', open);
      if (close == std::string::npos) break;
      out += rest.substr(0, open);
      std::string name = rest.substr(open + 1, close - open - 1);
      std::string expansion = "[" + name + "]";
      if (!name.empty() && name[0] == '#') {
        std::string n = name.substr(1);
        n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
        if (n.empty()) {
          expansion = std::to_string(v);
        } else if (n[0] == '+' || n[0] == '-') {
          int32_t k = Tos::StrToInt(n.substr(1));
          expansion = std::to_string(n[0] == '+' ? static_cast<int64_t>(v) + k : static_cast<int64_t>(v) - k);
        } else if (g && sameText(n, "area")) {
          expansion = os->DoubleToStr(2, g->getarea());
        } else if (g && sameText(n, "hectares")) {
          expansion = os->DoubleToStr(2, g->getarea() / 10000);
        } else {
          expansion = name.substr(1);
        }
      } else if (cols && cols->indexOf(name) >= 0) {
        expansion = fdata->getRawItem(cols->indexOf(name), r);
      } else if (g && sameText(name, "caption")) {
        expansion = g->fcaption;
      } else if (g && sameText(name, "id")) {
        expansion = g->fid;
      } else if (g && sameText(name, "style number")) {
        expansion = std::to_string(g->styleNumber);
      }
      out += expansion;
      rest = rest.substr(close + 1);
    }
    out += rest;
    if (colIndex == -10 || colIndex == -7 || colIndex == -4 || colIndex == -2 || colIndex >= 0) fdata->setrawitem(colIndex, r, out);
  }
  // cells a number column refused are said: the fill must not look done where it was not
  const std::string refused = fdata->takeRefusedReport();
  if (!refused.empty()) errmsg(refused);
}

void TdataFilter::getMinMax(int32_t colIndex, double& min, double& max) {
  min = max = 0;
  int type = colIndex == -4 || colIndex == -3 ? ftInteger : typeOfColumn(fdata, colIndex);
  // every integer column counts, small and unsigned ones too: they would answer 0 and 0
  if (type != ftInteger && type != ftFloat && type != ftSmallint && type != ftWord) return;
  bool first = true;
  for (int32_t r : fList) {
    double v = 0;
    Tgob* g = colIndex < 0 ? objectAt(fdata, r) : nullptr;
    if (g && colIndex == -4) v = Tos::StrToInt(g->fid);
    else if (g && colIndex == -3) v = g->fobtype;
    else if (g && colIndex == -2) v = g->styleNumber;
    else if (g && colIndex == -9) v = g->getarea() / 4046.86;
    else if (g && colIndex == -8) v = g->getarea() / 10000;
    else if (g && colIndex == -7) v = g->z;
    else if (g && colIndex == -6) v = g->getlength();
    else if (g && colIndex == -5) v = g->getarea();
    else if (!storedNumber(fdata->getRawItem(colIndex, r), v)) v = 0;
    if (first) {
      min = max = v;
      first = false;
    } else {
      if (v < min || std::isnan(min)) min = v;
      if (v > max || std::isnan(max)) max = v;
    }
  }
}

void TdataFilter::getUniqueValues(int32_t colIndex, TStringList& values) {
  values.clear();
  std::vector<std::string> texts;
  texts.reserve(fList.size());
  for (int32_t r : fList) texts.push_back(valueText(colIndex, r));
  // texts that differ only in letter case are one value, the first met kept
  const std::vector<size_t> kept = distinctByLocale(texts);
  bool allNumbers = true, allWhole = true;
  std::vector<double> numbers;
  for (size_t i : kept) {
    double d;
    if (allNumbers && os->StrToDouble(texts[i], d)) {
      numbers.push_back(d);
      if (d != std::floor(d)) allWhole = false;
    } else {
      allNumbers = false;
    }
  }
  if (allNumbers && !kept.empty()) {
    std::sort(numbers.begin(), numbers.end());
    for (double d : numbers) values.add(os->DoubleToStr(allWhole ? 0 : 3, d));
    return;
  }
  for (size_t i : kept) values.add(texts[i]);
}

bool TdataFilter::selectRows(int32_t colindex, const TStringList& values) {
  fList.clear();
  int32_t n = fdata ? fdata->records() : 0;
  for (int32_t r = 0; r < n; ++r)
    if (values.indexOf(valueText(colindex, r)) >= 0) fList.push_back(r);
  return !fList.empty();
}

int32_t TdataFilter::findRow(int32_t colIndex, const std::string& value) {
  int32_t n = fdata ? fdata->records() : 0;
  for (int32_t r = 0; r < n; ++r)
    if (valueText(colIndex, r) == value) return r;
  return -1;
}

bool TdataFilter::makeExtract(const std::string& target, const std::string&) {
  if (fList.empty() || !fdata) return false;
  int kind = Tos::getFileType(target);
  switch (fdata->filetype()) {
    case dkObjects: {
      TgobArray g;
      makeExtract(g);
      TwriteDra w;
      return w.write(g, target);
    }
    case dkDbase: return fdata->dbf()->makeExtractFromRowNumbers(target, fList);
    case dkCsv:
      if (kind == dkDbase) return fdata->dbf() && fdata->dbf()->makeExtractFromRowNumbers(target, fList);
      if (kind == dkCsv) return fdata->fcsv->SaveAs(target, fList);
      return false;
    default: return false;
  }
}

void TdataFilter::makeExtract(TgobArray& g) {
  g.clear();
  if (!fdata || !fdata->g()) return;
  g.inheritColumns(*fdata->g());
  for (int32_t r : fList) {
    Tgob* source = fdata->g()->getItem(r);
    if (!source) continue;
    int at = g.add(source->fobtype, source->xy);
    if (Tgob* copy = g.getItem(at)) copy->inherit(*source);
  }
}
