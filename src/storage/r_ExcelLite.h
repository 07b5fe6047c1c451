// Workbooks (.xlsx) read without a spreadsheet library: the archive is unpacked into a work
// folder of the reader's own, its XML parts read token by token, and one sheet at a time is
// loaded into the table "data" of a scratch SQLite database that the table model reads.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TliteDB;
class Tcolumns;
class TStringList;
using TiList = std::vector<int32_t>;

// adds the sheet names of the workbook to sheets; none when it is not a readable workbook
void getSheets(const std::string& filename, TStringList& sheets);

class TxlsxRead : public TqvObject {
public:
  explicit TxlsxRead(const std::string& filename);
  ~TxlsxRead() override;
  const char* className() const override { return "TxlsxRead"; }
  const char* unitName() const override { return "r_ExcelLite"; }
  TxlsxRead(const TxlsxRead&) = delete;
  TxlsxRead& operator=(const TxlsxRead&) = delete;

  std::string uid;
  std::unique_ptr<TliteDB> db;
  std::string dir;
  std::string fname;
  std::string fsheet;
  double dt = 0;
  int32_t frecords = 0;
  bool fchanged = false;
  std::unique_ptr<Tcolumns> fcolumns;
  bool namedSheets = false;
  std::unique_ptr<TStringList> fsheets;
  std::unique_ptr<TStringList> strings;
  int32_t lastrow = -1;
  std::vector<std::string> rowvalues;

  TStringList& sheets() { return *fsheets; }
  const std::string& sheet() const { return fsheet; }
  // loads a sheet (the first when the name is not listed); a workbook without sheets, or a
  // sheet that names no column, leaves no table. A sheet part missing from the workbook
  // raises the XML reader's exception, with the sheet's table already dropped.
  void setSheet(const std::string& name);
  Tcolumns* columns() const { return fcolumns.get(); }
  int32_t records() const { return frecords; }
  bool changed() const { return fchanged; }

  std::string getItem(int col, int32_t row);
  bool setItem(int col, int32_t row, const std::string& value);
  bool saveToCsv(const std::string& filename, const TiList& rowList);
  bool saveToCsv(const std::string& filename) { return saveToCsv(filename, TiList{}); }
  bool saveToDbf(const std::string& filename, const TiList& rowList);
  bool saveToDbf(const std::string& filename) { return saveToDbf(filename, TiList{}); }
  // The rows (all when the list is empty) as a sheet of a workbook: the column names in the
  // first row, numbers of number columns as numbers, everything else as text. A new file
  // gets the sheet "Sheet1"; an existing workbook keeps its sheets and gets the first of
  // "Sheet1", "Sheet2", ... it lacks. The file is replaced only once written whole.
  bool saveToXlsx(const std::string& filename, const TiList& rowList);
  bool saveToXlsx(const std::string& filename) { return saveToXlsx(filename, TiList{}); }
  bool OriginalChanged() const;
  void refreshFromOriginal();

private:
  bool init();
  // the part of each listed sheet, from the workbook's relations where it has them
  std::vector<std::string> sheetParts_;
  std::vector<int> types_;
  // by cell style (the "s" of a cell): whether its number format shows a date
  std::vector<bool> dateStyles_;
  // serial numbers count from 1904 rather than 1900
  bool date1904_ = false;
};
