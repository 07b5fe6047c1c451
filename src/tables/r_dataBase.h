// The table model: any tabular source the user opens (drawing objects, a dBase table, a CSV
// file, one table of an SQLite database, one sheet of a workbook) as numbered rows and
// columns of text cells, with every edit carried to the source in its own way.
#pragma once
#include "services/r_base.h"
#include "services/r_base_filekinds.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Tcolumn;
class Tcolumns;
class Tcsv;
class Tdbf;
class TdataFilter;
class TgobArray;
class TliteDB;
class TStringList;
class TxlsxRead;
using TiList = std::vector<int32_t>;

// the kinds of source, as the file-type codes name them
constexpr int32_t dkNone = fileNone, dkObjects = fileDrawing, dkDbase = fileDbase, dkCsv = fileCsv, dkSqlite = fileSqlite,
                  dkXlsx = fileXlsx;

class Tdata : public TqvObject {
public:
  Tdata();
  ~Tdata() override;
  const char* className() const override { return "Tdata"; }
  const char* unitName() const override { return "r_dataBase"; }
  Tdata(const Tdata&) = delete;
  Tdata& operator=(const Tdata&) = delete;

  TdataFilter* ffilter = nullptr;
  bool fchanged = false;
  std::string fname;
  std::string ftable;
  std::string originalDBF;
  std::string tempdbf;
  int32_t fType = dkNone;
  std::unique_ptr<Tdbf> fdbf;
  std::unique_ptr<Tcsv> fcsv;
  std::unique_ptr<TxlsxRead> fxls;
  std::unique_ptr<Tcolumn> fcolumn;
  TgobArray* fg = nullptr;
  std::unique_ptr<TgobArray> fdra;
  std::unique_ptr<TliteDB> fdb;
  std::unique_ptr<Tcolumns> fdbColumns;
  TStringList* ftables = nullptr;
  std::vector<int64_t> fdbId;
  TNotifyEvent onChanged;

  // ---- life and opening
  void clear();
  TdataFilter* filter() const { return ffilter; }
  void setFilter(TdataFilter* f) { ffilter = f; }
  bool changed() const { return fchanged; }
  void setchanged(bool value);
  int32_t filetype() const { return fType; }
  const std::string& filename() const { return fname; }
  const std::string& table() const { return ftable; }
  TgobArray* g() const { return fg; }
  void setg(TgobArray* list);
  void setname(const std::string& filename);
  bool sqlLiteOpen(const std::string& filename);
  void setTable(const std::string& name);
  std::string filenameTable() const;
  TliteDB* sqlite() const { return fdb.get(); }
  Tdbf* dbf() const;
  TStringList* tables() const { return ftables; }

  // ---- reading
  // While a pass is open, the cells of an SQLite, dBase or CSV table come from one read of
  // each column the pass touches (kept until the last pass ends) instead of one statement or
  // file read per cell. Only for passes that read: nothing may write to the table meanwhile.
  void beginColumnPass() { ++fpass; }
  void endColumnPass();
  Tcolumns* columns();
  int32_t records() const;
  int32_t DisplayedRecords() const;
  int32_t trueRow(int32_t row) const;
  Tcolumn* getcol(int index);
  std::string getRawItem(int col, int32_t row);
  std::string getitem(int col, int32_t row) { return getRawItem(col, trueRow(row)); }
  int32_t rowFromValue(int col, const std::string& value);

  // ---- writing cells
  // A number column of a table (dBase, CSV, SQLite, workbook) takes numbers ('.' decimals)
  // and empty cells only: other text is refused and the cell noted in refusedCells. A number
  // wider than its dBase field (of a dBase table or a CSV file's working table) would be cut
  // into another number: it is refused too and noted in tooWideCells.
  void setrawitem(int col, int32_t row, const std::string& value);
  std::vector<std::pair<int, int32_t>> refusedCells;   // column and row
  std::vector<std::pair<int, int32_t>> tooWideCells;   // column and row
  // "" when no cell was refused since the last call; else which ones, and clears the lists
  std::string takeRefusedReport();
  void setitem(int col, int32_t row, const std::string& value) { setrawitem(col, trueRow(row), value); }

  // ---- rows
  void swapRows(int32_t a, int32_t b);
  bool deleteRow(int32_t row);
  void deleteRows(const TiList& list);
  void insertRow(int32_t row);
  void insertRowAsCopy(int32_t row);
  int32_t addrow();

  // ---- columns
  bool swapColumns(int a, int b);
  bool MoveColumnLeft(int col);
  bool MoveColumnRight(int col);
  bool InsertColumn(int col, int32_t dType, int width, int dplaces, const std::string& name, const std::string& deflt);
  bool InsertColumn(int col, int32_t dType, const std::string& name, const std::string& deflt);
  bool InsertColumn(int col, int32_t dType, int dplaces, const std::string& name, const std::string& deflt);
  bool addColumn(int32_t dType, const std::string& name, const std::string& deflt) { return InsertColumn(-1, dType, name, deflt); }
  bool addColumn(int32_t dType, int dplaces, const std::string& name, const std::string& deflt) {
    return InsertColumn(-1, dType, dplaces, name, deflt);
  }
  bool addColumn(int32_t dType, int width, int dplaces, const std::string& name, const std::string& deflt) {
    return InsertColumn(-1, dType, width, dplaces, name, deflt);
  }
  bool DeleteColumn(int col);
  bool DeleteColumns(const TiList& list);
  bool RenameColumn(int col, const std::string& newname);

  // ---- saving: false, with `changed` kept, when the source could not be written
  bool updateOriginal();
  bool updateOriginal(const std::string& filename);
  bool saveAs(const std::string& filename, const TiList& rowList);
  bool saveAs(const std::string& filename) { return saveAs(filename, TiList{}); }

private:
  // the source's working store is there: a failed opening leaves none
  bool sourceOpen() const;
  int columnCount();
  bool validColumn(int col) { return col >= 0 && col < columnCount(); }
  void readRowIds();
  std::string pseudoText(int code, int32_t row);
  bool writeDbaseCopy(const std::string& target);
  bool saveSqliteAsDbf(const std::string& filename, const TiList& rowList);
  void widthFor(int32_t dType, int dplaces, bool withPlaces, int& width, int& places) const;
  const std::vector<std::string>& passColumn(int col);
  int fpass = 0;
  std::vector<std::unique_ptr<std::vector<std::string>>> fpassColumns;
  std::unique_ptr<std::unordered_map<int64_t, size_t>> fpassRows;   // rowid to row, made once a pass
};

// a column pass for the life of the object
class TcolumnPass {
public:
  explicit TcolumnPass(Tdata* d) : d_(d) {
    if (d_) d_->beginColumnPass();
  }
  ~TcolumnPass() {
    if (d_) d_->endColumnPass();
  }
  TcolumnPass(const TcolumnPass&) = delete;
  TcolumnPass& operator=(const TcolumnPass&) = delete;

private:
  Tdata* d_;
};

// One condition of a row filter: a column (or pseudo-column), an operator code and the
// filter value in the form the column's type compares.
class TdataFilterItem : public TObject {
public:
  TdataFilterItem(Tdata* data, int32_t colIndex);
  const char* className() const override { return "TdataFilterItem"; }
  const char* unitName() const override { return "r_dataBase"; }

  Tdata* data = nullptr;       // not owned
  int32_t colIndex = 0;
  int32_t ftType = 1;
  std::string strValue;
  double dValue = 0;
  bool bValue = false;
  int32_t iValue = 0;
  int32_t op = 4;

  bool passes(int32_t rawrow) { return passes(rawrow, data); }
  bool passes(int32_t rawrow, Tdata* d);
  // the operator table applied to a cell's text, read as the condition's type reads it
  bool passesCell(const std::string& cell) const;

private:
  Tcolumns* c = nullptr;       // the table's column set when the condition was made; not owned
};

// The selection of a table model's displayed rows (raw row numbers in display order) and the
// conditions that choose them.
class TdataFilter : public TObject {
public:
  TdataFilter();
  explicit TdataFilter(Tdata* data);
  ~TdataFilter() override;
  const char* className() const override { return "TdataFilter"; }
  const char* unitName() const override { return "r_dataBase"; }
  TdataFilter(const TdataFilter&) = delete;
  TdataFilter& operator=(const TdataFilter&) = delete;

  std::vector<std::unique_ptr<TdataFilterItem>> a;
  TiList fList;
  Tdata* fdata = nullptr;      // not owned
  bool ffiltered = false;
  TNotifyEvent onPreFilter, onChange;
  uint32_t pendingRow = 0;
  bool pendingOK = true;
  // A second table joined to the rows of the filtered one (a linked outside table): its
  // conditions and sorts read, for each raw row, the joined row linkedRow answers (-1 none,
  // read as an empty cell).
  Tdata* linked = nullptr;     // not owned
  std::function<int32_t(int32_t)> linkedRow;

  Tdata* data() const { return fdata; }
  void setData(Tdata* value);
  TiList& selected() { return fList; }
  const TiList& selected() const { return fList; }
  bool filtered() const { return ffiltered; }
  int count() const { return static_cast<int>(a.size()); }
  TdataFilterItem* getItem(int index) const { return a[static_cast<size_t>(index)].get(); }
  TdataFilterItem* add(int32_t colIndex);
  // a condition on a column of the given table: the filtered one or the linked one
  TdataFilterItem* add(int32_t colIndex, Tdata* source);
  void Delete(int index);
  void Delete(TdataFilterItem* item);
  bool colIsFiltered(int32_t index) const;

  bool search() { return search(fdata); }
  bool search(Tdata* d);
  bool searchFromSelection() { return searchFromSelection(fdata); }
  bool searchFromSelection(Tdata* d);
  void clearFilterOnCol(int32_t index);
  void clearFilterOnCol(int32_t index, Tdata* source);
  void clearFilterAndSelectAll();
  void clearFilterOnly();
  void insertRow(int32_t actualRow);
  // after the model deleted a raw row: its entry goes and every later raw row moves down one,
  // so that the displayed rows keep naming the records they named
  void deleteRow(int32_t actualRow);
  // Orders the selection by a column. Stable: rows of equal keys keep their order, in
  // either direction; a numeric sort of a text column with a text that is not a number is a
  // text sort; empty cells of a text column sort as the lowest number.
  void SortSelection(int32_t colIndex, bool Ascending, bool asNumeric) { SortSelection(fdata, colIndex, Ascending, asNumeric); }
  void SortSelection(Tdata* d, int32_t colIndex, bool Ascending, bool asNumeric);
  void setAll(int32_t colIndex, const std::string& value);
  void getMinMax(int32_t colIndex, double& min, double& max);
  void getUniqueValues(int32_t colIndex, TStringList& values);
  bool selectRows(int32_t colindex, const TStringList& values);
  int32_t findRow(int32_t colIndex, const std::string& value);
  bool makeExtract(const std::string& target, const std::string& table);
  void makeExtract(TgobArray& g);

private:
  bool passes(TdataFilterItem& item, int32_t row, Tdata* d);
  std::string valueText(int32_t colIndex, int32_t row);
  void changed();
};
