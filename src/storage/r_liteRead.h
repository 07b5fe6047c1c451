// A cursor over one table of an open connection: its columns, rows read one at a time into
// typed column values, rows addressed by number through their row ids, and rows written back
// from the column values with every value bound as a statement parameter.
#pragma once
#include "geometry/r_base_coords.h"
#include "services/r_base.h"
#include "storage/r_sqlite_where.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TliteRead;
class TStringList;
class TMemoryStream;
class TPtrStream;
class Tnotes;
using TiList = std::vector<int32_t>;
struct sqlite3_stmt;
using TSQLiteStmt = sqlite3_stmt*;
struct sqlite3_blob;
using TSQLiteBlob = sqlite3_blob*;


class TLiteColumn : public TObject {
public:
  explicit TLiteColumn(TliteRead* owner);
  ~TLiteColumn() override;
  const char* className() const override { return "TLiteColumn"; }
  const char* unitName() const override { return "r_sqlite"; }
  TLiteColumn(const TLiteColumn&) = delete;
  TLiteColumn& operator=(const TLiteColumn&) = delete;

  TliteRead* lr = nullptr;   // not owned
  std::string name;
  double fd = 0;
  int64_t fi = 0;
  std::string fs;            // a text value with its single quotes doubled
  bool ftoNull = false;
  int32_t width = 0, decplaces = 0;
  bool hidden = false, readonly = false, MarkForDeletion = false;
  std::string description;
  std::unique_ptr<TMemoryStream> fmem;
  // points at the statement's blob bytes of the current row (getdirect); never owns them
  std::unique_ptr<TPtrStream> fptr;
  int32_t startIndex = -1;
  int32_t index = 0;
  int32_t colnameIndex = 0;
  bool used = false;
  bool primary = false;
  bool valid = false;
  int32_t ftType = 1;
  const TMemoryStream* directMem = nullptr;   // lent for the next write, not owned

  // 1 text, 3 integer, 6 number, 15 blob
  int generic() const;
  void readValue();
  std::string gets();
  int64_t geti();
  double getd();
  // the blob, or nullptr when it is NULL or empty
  TMemoryStream* getmem();
  bool getNull();
  void sets(const std::string& value);
  void seti(int64_t value);
  void setd(double value);
  void setmem(const TMemoryStream* value);
  void setNull(bool value) { ftoNull = value; }
  // the statement's own blob bytes for the current row, not copied, with fptr pointed at
  // them; false when NULL or empty
  bool getdirect(const void*& data, int& size);
  // the value by its property names
  std::string s() { return gets(); }
  void s(const std::string& value) { sets(value); }
  int64_t i() { return geti(); }
  void i(int64_t value) { seti(value); }
  double d() { return getd(); }
  void d(double value) { setd(value); }
  TMemoryStream* mem() { return getmem(); }
  void mem(const TMemoryStream* value) { setmem(value); }
  // fptr over the current row's blob, nullptr when it is NULL or empty
  TPtrStream* memDirect();
  double max() { return getMax(); }
  double min() { return getMin(); }
  bool null() { return getNull(); }
  void null(bool value) { setNull(value); }
  // a point list kept as an XY blob
  void setxy(const TpolyXyValues& parts);
  bool getXY(TpolyXyValues& parts);
  // the source's type code and value (read first when needed)
  void assign(TLiteColumn& source);
  // the largest or smallest value over the whole table; 0 for blob columns and empty tables
  double getMax();
  double getMin();
  // The blob written to a new temporary file with that extension (the name returned in
  // filename), or to the file given; the column's blob is freed. False, the name cleared,
  // when the blob is empty or the column holds no blobs.
  bool openFile(std::string& filename, const std::string& ext);
  bool openFile(const std::string& filename);
  // the whole file read into the blob (blob columns only)
  bool storeFile(const std::string& filename);
  // storeFile, then the file deleted
  bool closeFile(const std::string& filename);
  // the blob as a database of its own, opened from a temporary file
  bool openDB(std::unique_ptr<TliteDB>& database);
  // the database compacted, closed, stored back into the blob and its file deleted
  bool closeDB(std::unique_ptr<TliteDB>& database);
  // the store's bundle becomes the blob, or NULL when the store holds no entry
  void writeNotes(Tnotes& notes);
  // the blob opened as the store's bundle; false when the column holds no blob
  bool readNotes(Tnotes& notes);
};

class TliteRead : public TObject {
public:
  TliteRead(TliteDB* db, const std::string& tablename);
  ~TliteRead() override;
  const char* className() const override { return "TliteRead"; }
  const char* unitName() const override { return "r_sqlite"; }
  TliteRead(const TliteRead&) = delete;
  TliteRead& operator=(const TliteRead&) = delete;

  std::vector<std::unique_ptr<TLiteColumn>> fcols;
  std::vector<TLiteColumn*> fstartcols;
  std::string fname;
  int32_t frow = -1, frowcount = 0;
  int64_t frowid = 0;
  bool fwithrowid = false;
  std::unique_ptr<TLiteColumn> dummycol;
  bool tableexists = false, validRead = false;
  TNotifyEvent onNextRow;
  int32_t tag = 0;
  TSQLiteStmt stmt = nullptr;
  TliteDB* db = nullptr;     // not owned
  std::vector<std::string> whereList;
  std::vector<int64_t> idList;

  void refresh(const std::string& tablename);
  int columns() const { return static_cast<int>(fcols.size()); }
  const std::string& name() const { return fname; }
  int64_t rowid() const { return frowid; }
  int32_t rows() const { return frowcount; }
  int32_t row() const { return frow; }
  bool withrowid() const { return fwithrowid; }
  void setWithRowID(bool value);
  TLiteColumn* getItem(int position);
  // the column at a position of the running read's select list
  TLiteColumn* getrawItem(int selectPosition);
  TLiteColumn* getnamed(const std::string& colname);
  // the array properties by their names
  TLiteColumn* item(int position) { return getItem(position); }
  TLiteColumn* rawitem(int selectPosition) { return getrawItem(selectPosition); }
  TLiteColumn* namedItem(const std::string& colname) { return getnamed(colname); }
  // the where list as one text, one condition per line; setting it replaces the list
  std::string wherestr() const;
  void setWherestr(const std::string& text);
  int indexOf(const std::string& colname) const;

  bool StartRead() { return StartRead(std::string()); }
  bool StartRead(const std::string& wherestr);
  bool StartRead(const std::string& wherestr, const std::string& orderby);
  bool StartPartialRead(const std::string& columnList, const std::string& wherestr, const std::string& orderby);
  bool nextRow();
  void finishRead();
  void clearvalues();
  void getvalues(bool withblobs);

  bool update(const Twhere& where, bool clear);
  bool update(const Twhere& where) { return update(where, true); }
  bool insertNew(bool clear);
  bool insertNew() { return insertNew(true); }
  bool updateOrAdd(const Twhere& where);

  void refreshIDs(const std::string& wherestr = "", const std::string& orderstr = "");
  bool getRow(int32_t row, bool withBlobs);
  bool getRow(const std::string& wherestr, bool withBlobs);
  // the row whose idcol holds value, blobs included; false when no such column or row. Not
  // an overload of getRow: a call with a literal value would take getRow (wherestr, withBlobs)
  // and read by a condition instead
  bool getRowByValue(const std::string& idcol, const std::string& value);
  // how many rows have idcol equal to one of the values
  int32_t getRows(const std::string& idcol, const std::vector<std::string>& values);
  // the row of that number read and made current
  bool gotorow(int32_t row);
  // the row with the largest row id, or the last row matching a condition
  bool gotoLastRow();
  bool gotoLastRow(const std::string& wherestr);
  // one cell's blob bytes by row number, valid until the next read; nullptr when empty
  const void* gotocolrow(int col, int32_t row, int& size);
  bool getNull(int col, int32_t row);
  bool setNull(int col, int32_t row, bool value);
  // the cell properties by their names
  std::string str(int col, int32_t row) { return getstr(col, row); }
  bool str(int col, int32_t row, const std::string& value) { return setstr(col, row, value); }
  TMemoryStream* mem(int col, int32_t row) { return getmem(col, row); }
  bool mem(int col, int32_t row, const TMemoryStream* value) { return setmem(col, row, value); }
  bool isNull(int col, int32_t row) { return getNull(col, row); }
  bool isNull(int col, int32_t row, bool value) { return setNull(col, row, value); }
  // one blob cell by row number: read into the cursor's scratch stream (nullptr when empty)
  TMemoryStream* getmem(int col, int32_t row);
  bool setmem(int col, int32_t row, const TMemoryStream* value);
  // rows counted by stepping through them
  int32_t GetRowCount(const Twhere& where = {});
  std::string getColumnValue(const std::string& colName, const Twhere& where);
  bool setColumnValue(const std::string& colName, const Twhere& where, const std::string& value);
  int getRowID(const Twhere& where);
  // the blob of the first matching row into the scratch stream; nullptr when empty
  TMemoryStream* getColumnMem(const std::string& colName, const Twhere& where);
  void getColumnValues(const std::string& colName, const Twhere& where, TStringList& list);
  // a column's texts of the matching rows joined with CR LF; position -1 is the row id
  std::string getColumnValues(int position, const std::string& wherestr);
  std::string getColumnValues(int position) { return getColumnValues(position, ""); }
  // one value into the column of every row the where list chooses (all rows without one)
  bool setcolumnValues(int position, const std::string& value);
  // a cell by column name and row number, the column added when missing
  bool SetItem(const std::string& colname, int32_t ftType, const std::string& value, int32_t row);
  bool SetItem(const std::string& colname, int32_t ftType, int64_t value, int32_t row);
  bool SetItem(const std::string& colname, int32_t ftType, double value, int32_t row);
  bool SetItem(const std::string& colname, int32_t ftType, const TMemoryStream* value, int32_t row);
  // a read-only incremental handle on one blob cell; nullptr when it cannot be opened
  TSQLiteBlob BlobPtr(const std::string& colname, int64_t rowid);
  int BlobSize(TSQLiteBlob handle);
  void CloseBlobPtr(TSQLiteBlob& handle);
  // rows of a table of another file (attached meanwhile), or of another table of this
  // connection ("newdb.'name'" for an attached one), appended; columns this table lacks are
  // added, and a column of another type comes in under "name (k)"
  bool importtable(const std::string& database, const std::string& tablename, const std::string& changestr,
                   const std::string& wherestr);
  bool importtable(const std::string& tablename, const std::string& wherestr, const std::string& changestr);
  std::string getstr(int col, int32_t row);
  bool setstr(int col, int32_t row, const std::string& value);
  int32_t count(const Twhere& where = {});
  bool exists(const Twhere& where);
  // rows matching a condition, every row without one
  bool Delete(const Twhere& where);
  bool deleteAll() { return Delete(Twhere()); }
  // rows by number; nothing when a number lies beyond the row ids
  bool Delete(const TiList& rows);
  bool Delete(int32_t row) { return Delete(TiList{row}); }
  void addNewRow();
  // copies of the matching rows appended, then changed by changestr (an SQL SET text) when given
  bool copyRows(const std::string& wherestr, const std::string& changestr);
  // the values of two rows exchanged; key columns stay
  bool swapRows(int64_t rowidA, int64_t rowidB);
  // a new row (a copy of that row, or defaults) takes the place of the row with that id,
  // every later row moving one place down
  bool insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy);
  int64_t getLastRowID();
  // the named column's position, the column added to the table when missing
  int FindOrAddCol(const std::string& colname, int32_t ftType, const std::string& deflt);
  bool DeleteColumn(const std::string& colname);
  // the blob of the first matching row loaded into the store; false when there is none
  bool getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes& notes);
  bool SaveAsCSV(const std::string& filename, const std::string& wherestr);
  bool SaveAsCSV(const std::string& filename, const std::string& wherestr, const TStringList& columnsWanted);
  // every write statement shown before it runs
  bool debug = false;

private:
  std::unique_ptr<TMemoryStream> fmem;
  TSQLiteStmt colrowStmt = nullptr;
  std::string table() const;
  bool validRow(int32_t row);
  void showWrite(const std::string& sql);
  std::string where(const std::string& wherestr) const;
  bool write(const std::string& sql, const std::vector<TLiteColumn*>& cols, const std::vector<TsqlValue>& extra);
};
