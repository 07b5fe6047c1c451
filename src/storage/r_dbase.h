// dBase III tables (".dbf", no memo files): the builder `TdbfMake` that makes an empty table
// from field definitions, the table editor `Tdbf` that reads and changes cells, rows and
// columns in place, the read-only readers `TreadDbf` (buffered, whole table) and `TlargeDbf`
// (one record at a time), and `getDBFcolumns`.
//
// Text cells are held in the table's code page: the one its ".cpg" file or its
// language-driver byte names when it has either. An unmarked table's text is UTF-8 where its
// bytes are valid UTF-8, else CP850 while `os->useOEM` is on and the table object does not
// suppress it, else Windows-1252. Tables the program makes hold UTF-8 and say so in a ".cpg"
// beside them: every character is kept, and other GIS programs read the mark.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Tcolumn;
class Tcolumns;
class TStringList;
class Treadstream;
using TiList = std::vector<int32_t>;

// ---- the cell rules every reader and writer shares
namespace dbf {
// the letter of a column type, as the builder's column-list form writes it
char letterOfType(int32_t ftType);
// the column type a field letter and its decimals read as
int32_t typeOfLetter(char letter, int decplaces);
// the code page a table's marks name ("" when unmarked): its ".cpg" file first, then its
// language-driver byte. A ".cpg" naming a code page the program does not know leaves
// unknownCpg holding its text (and the answer empty).
std::string markedCodepage(const std::string& filename, unsigned char languageDriver,
                           std::string* unknownCpg = nullptr);
// the code page name of an unmarked table read with the OEM code page: UTF-8 where the bytes
// are valid UTF-8, else CP850
inline const std::string utf8OrOem = "UTF-8|CP850";
// a stored cell to text: trimmed, decoded when a text cell, empty cells by type
std::string decodeCell(const char* bytes, int width, const Tcolumn& column, const std::string& textCodepage);
// the eight-digit form of a date text, or the text unchanged
std::string dateTextToStored(const std::string& value);
std::string DateAsDBFstring(int year, int month, int day);
// An eight-digit date as cells give it: year, month name and day ("2024 March 05"), the
// same in every language since the text goes into attributes and files and is read back by
// its month name; any other text unchanged.
std::string dateCellText(const std::string& stored);
// the table's ".cpg" companion: the name with the extension ".cpg"
std::string cpgName(const std::string& table);
// Puts a finished table in place of target in one rename, and its ".cpg" beside it; a
// table without one leaves no stale mark of the old table behind. False when the table
// could not be renamed (the finished table is deleted then).
bool putInPlace(const std::string& built, const std::string& target);
// the dBase width of a text value in a table's code page: UTF-8 bytes for UTF-8 tables
int textWidth(const std::string& value, const std::string& codepage);
// the widest a text field can be
constexpr int maxTextWidth = 254;
}  // namespace dbf

class TdbfMake : public TqvObject {
public:
  TdbfMake();
  ~TdbfMake() override;
  const char* className() const override { return "TdbfMake"; }
  const char* unitName() const override { return "r_dbase"; }
  TdbfMake(const TdbfMake&) = delete;
  TdbfMake& operator=(const TdbfMake&) = delete;

  std::string filename;        // the field-definition file
  std::FILE* tx = nullptr;     // that file open for writing while fields are defined
  int32_t cnt = 0;
  bool open = false;
  uint16_t reclength = 0;
  bool allowLowerCase = false;
  // the name the user knows the table by, in what is said (the target when empty)
  std::string shownName;

  int add(const std::string& name, char dType, int width, int decplaces);
  // The columns' fields: text without a set width as wide as the longest value measured for
  // it (at least 1, at most 254; 40 when none was), numbers with the column's own decimals,
  // logicals 1 wide.
  // A list's columns are measured by their index in it; one column by measuredAs.
  void add(const Tcolumns& columns);
  // the first count columns of the list
  void add(const Tcolumns& columns, int count);
  void add(Tcolumn& column, int measuredAs = -1);
  // notes a value of column col, before its field is added
  void measure(int col, const std::string& value);
  // false when no field was defined, when there are more than a dBase table holds (255; said
  // in words), or the table could not be written whole
  bool save(const std::string& target);

private:
  std::vector<int> longest_;   // by measured column: its longest text
  int addColumn(const Tcolumn& column, int measuredAs);
  void closeDefinitions();
};

class Tdbf : public TqvObject {
public:
  Tdbf();
  ~Tdbf() override;
  const char* className() const override { return "Tdbf"; }
  const char* unitName() const override { return "r_dbase"; }
  Tdbf(const Tdbf&) = delete;
  Tdbf& operator=(const Tdbf&) = delete;

  int f = -1;
  uint32_t numOfRecords = 0;
  int32_t actualrows = 0;
  uint16_t recordsize = 0, headersize = 0;
  std::vector<int32_t> position;
  std::unique_ptr<Tcolumns> columns;
  std::unique_ptr<TStringList> flist;
  std::string fname;
  bool validValue = false;
  bool readonly = false;
  bool supressOEM = false;
  bool wantRawDate = false;
  // texts keep the blanks at either end they were given (a working table of cells from a
  // file whose blanks are the user's), where a dBase cell's padding would drop them
  bool keepBlanks = false;
  // the code page the table's marks name; empty for an unmarked table
  std::string markedCodepage;

  // ---- opening and positioning
  int cols() const;
  const std::string& filename() const { return fname; }
  void setfname(const std::string& value);
  int32_t records() const { return actualrows; }
  int32_t currentRow();
  bool gotorow(int32_t row);
  int32_t GoToNextRow();
  bool gotoaddress(int64_t n);
  int64_t getfilesize();
  bool getdata(void* buffer, int32_t n);
  static char getFtype(int32_t ftType);
  int32_t ColumnType(int col) const;
  int32_t ColumnWidth(int col) const;
  int32_t ColumnDecPlaces(int col) const;
  std::string ColumnName(int col) const;
  int ColumnFromName(const std::string& name) const;
  // the code page of text cells
  std::string textCodepage() const;

  // ---- cells
  std::string getString(int col, int32_t row);
  // getString of every row of a column, the records read in large blocks
  bool columnStrings(int col, std::vector<std::string>& out);
  int32_t getInteger(int col, int32_t row);
  double getDouble(int col, int32_t row);
  bool getBoolean(int col, int32_t row);
  double getDate(int col, int32_t row);
  TStringList& getRow(int32_t row);
  bool setStringValue(int col, int32_t row, const std::string& value);
  bool setIntegerValue(int col, int32_t row, int32_t value);
  bool setDoubleValue(int col, int32_t row, double value);
  bool setBooleanValue(int col, int32_t row, bool value);
  bool setDateValue(int col, int32_t row, double date);
  bool setDateValue(int col, int32_t row, int year, int month, int day);
  static std::string DateAsDBFstring(int year, int month, int day) { return dbf::DateAsDBFstring(year, month, day); }
  bool setdefault(int col, int32_t row);
  // text values cut to their field's width since the table was opened, by column
  std::vector<int32_t> cutValues;
  // date-time values whose time of day a date field could not keep, by column
  std::vector<int32_t> droppedTimes;
  void noteDroppedTime(int col);
  // "" when nothing was cut or dropped; else a sentence naming the table, each column and its
  // width, and one naming the date columns whose times of day were dropped
  // (the table named as shownName when one is given: a table built under a part name)
  std::string cutReport(const std::string& shownName = std::string()) const;

  // ---- rows
  // a record of no values: blanks, which dBase readers take as no value (never zero bytes,
  // which a logical field does not hold)
  std::vector<char> blankRecord() const;
  int32_t addrow();
  int32_t addrowWithData(const void* buffer);
  bool insertRow(int32_t row);
  bool insertRowAsCopy(int32_t row);
  bool deleteRow(int32_t row);
  bool Swaprows(int32_t a, int32_t b);
  bool MoveRowUp(int32_t row) { return Swaprows(row, row - 1); }
  bool MoveRowDown(int32_t row) { return MoveRowUp(row + 1); }
  bool validRow(int32_t row);
  int32_t findRowFromValue(int col, const std::string& value);

  // ---- extracts and exports
  bool makeExtractFromRowNumbers(const std::string& target, const TiList& rows);
  bool saveAsCSV(const std::string& target, bool includeheader, const TiList& rows);
  // ---- bulk operations by identifiers: a row matches an identifier when
  // findRowFromValue (idcol, identifier) finds it; identifier files hold one a line
  bool makeExtract(const std::string& target, const TStringList& IDlist, int idcol);
  bool makeExtract(const std::string& target, const std::string& IDlistFile, int idcol);
  // one line per matching live row (every live row without a list) of the named columns
  // (a comma list; all when empty) joined by ","
  bool listValues(const std::string& IDlistFile, int IDcol, const std::string& target, const std::string& names);
  // lines "identifier,value1,value2,..." written into the named columns of the matching row
  bool updateData(const std::string& IDListFile, const std::string& names, int idcol);
  bool deleteData(const std::string& IDListFile, int idcol);
  // adds the fields of a definition file whose names are new, each set to its default
  bool appendcolumns(const std::string& definition);

  // ---- columns: reordering and renaming in place, inserting and deleting by a rebuild
  void swapColumns(int a, int b);
  void MoveColumnLeft(int col);
  void MoveColumnRight(int col) { MoveColumnLeft(col + 1); }
  bool InsertColumn(int col, int32_t dType, const std::string& name, int dplaces, int width);
  bool AddColumn(int32_t dType, int width, const std::string& name, int dplaces) {
    return InsertColumn(-1, dType, name, dplaces, width);
  }
  bool DeleteColumn(int col);
  bool DeleteColumns(const TiList& cols);
  void renameColumn(int col, const std::string& newname);
  bool AmendColumn(int col, int32_t dType, const std::string& name, int dplaces, int width);
  int generateDefinition(const std::string& target, int col, const std::string& name, int dplaces, int width,
                         int32_t dType);

private:
  void close();
  void readheader();
  bool rowInside(int32_t row) const { return row >= 0 && row < actualrows; }
  int64_t rowOffset(int32_t row) const { return int64_t(headersize) + int64_t(row) * recordsize; }
  bool readAt(int64_t offset, void* buffer, int64_t n);
  bool writeAt(int64_t offset, const void* buffer, int64_t n);
  void writeCount(uint32_t n);
  std::string rawCell(int col, int32_t row);
  bool writeCell(int col, int32_t row, const std::string& bytes);
  std::string encodeText(const std::string& value, int width) const;
  // builds "temp.dbf" from the definition and fills it record by record, then puts it in
  // place of the table
  bool rebuild(TdbfMake& make, const std::function<void(const std::string& record, std::string& out)>& convert);
  bool replaceTable(const std::string& built);
  // the extract at target takes this table's code-page marks
  void copyMarksTo(const std::string& target);
  std::string openedName_;     // the file open: fname, or the copy of a read-only file
};

class TreadDbf {
public:
  TreadDbf();
  ~TreadDbf();
  TreadDbf(const TreadDbf&) = delete;
  TreadDbf& operator=(const TreadDbf&) = delete;

  std::unique_ptr<Treadstream> rs;
  uint32_t numOfRecords = 0;
  int32_t actualrows = 0;
  uint16_t recordsize = 0, headersize = 0;
  std::vector<int32_t> position;
  std::string fname;
  std::unique_ptr<Tcolumns> columns;
  std::string markedCodepage;

  int cols() const;
  void setfname(const std::string& value);
  int32_t records() const { return actualrows; }
  int32_t currentRow();
  std::string getString(int col, int32_t row);
  bool gotorow(int32_t row);
  int32_t GoToNextRow();
  void getRow(TStringList& list);
  bool validRow(int32_t row);
  int32_t findRowFromValue(int col, const std::string& value);
  bool findRowsFromValue(int col, const std::string& value, TiList& list);
  int32_t ColumnType(int col) const;
  int32_t ColumnWidth(int col) const;
  int32_t ColumnDecPlaces(int col) const;
  std::string ColumnName(int col) const;
  int ColumnFromName(const std::string& name) const;

private:
  std::string textCodepage() const;
  std::string cell_;
};

class TlargeDbf : public TqvObject {
public:
  TlargeDbf();
  ~TlargeDbf() override;
  const char* className() const override { return "TlargeDbf"; }
  const char* unitName() const override { return "r_dbase"; }
  TlargeDbf(const TlargeDbf&) = delete;
  TlargeDbf& operator=(const TlargeDbf&) = delete;

  std::string fname;
  int f = -1;
  int32_t frow = -1;
  int32_t frecords = 0;
  std::unique_ptr<Tcolumns> fcolumns;
  std::unique_ptr<TStringList> fvalues;
  uint16_t headersize = 0, recordsize = 0;
  std::vector<int32_t> position;
  std::vector<char> buf;
  std::string markedCodepage;

  void setname(const std::string& value);
  const std::string& filename() const { return fname; }
  Tcolumns& columns() { return *fcolumns; }
  int32_t records() const { return frecords; }
  TStringList& values() { return *fvalues; }
  int32_t row() const { return frow; }
  void goToRow(int32_t n);

private:
  std::string textCodepage_;
};

// the columns of a table, copied into a new list that the caller owns
void getDBFcolumns(std::unique_ptr<Tcolumns>& columns, const std::string& filename);
