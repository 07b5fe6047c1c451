// A cursor over one table of an open connection: its columns, rows read one at a time into
// typed column values, rows addressed by number through their row ids, and rows written back
// from the column values with every value bound as a statement parameter.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class TliteRead;
class TMemoryStream;
class Tnotes;
using TiList = std::vector<int32_t>;
struct sqlite3_stmt;
using TSQLiteStmt = sqlite3_stmt*;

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
  TLiteColumn* getnamed(const std::string& colname);
  int indexOf(const std::string& colname) const;

  bool StartRead() { return StartRead(std::string()); }
  bool StartRead(const std::string& wherestr);
  bool StartRead(const std::string& wherestr, const std::string& orderby);
  bool StartPartialRead(const std::string& columnList, const std::string& wherestr, const std::string& orderby);
  bool nextRow();
  void finishRead();
  void clearvalues();
  void getvalues(bool withblobs);

  bool update(const std::string& wherestr, bool clear);
  bool update(const std::string& wherestr) { return update(wherestr, true); }
  bool insertNew(bool clear);
  bool insertNew() { return insertNew(true); }
  bool updateOrAdd(const std::string& wherestr);

  void refreshIDs(const std::string& wherestr = "", const std::string& orderstr = "");
  bool getRow(int32_t row, bool withBlobs);
  bool getRow(const std::string& wherestr, bool withBlobs);
  std::string getstr(int col, int32_t row);
  bool setstr(int col, int32_t row, const std::string& value);
  int32_t count(const std::string& wherestr = "");
  bool exists(const std::string& wherestr);
  // rows matching a condition, every row without one
  bool deleteWhere(const std::string& wherestr);
  bool deleteAll() { return deleteWhere(""); }
  // rows by number; nothing when a number lies beyond the row ids
  bool deleteRows(const TiList& rows);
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

private:
  std::string table() const;
  std::string where(const std::string& wherestr) const;
  bool write(const std::string& sql, const std::vector<TLiteColumn*>& cols, const std::vector<int64_t>& extra);
};
