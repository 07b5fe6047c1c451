// What the dBase units share beyond the public header: the layout read from a table's
// header and the cell helpers.
#pragma once
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"

#include <functional>

namespace dbf {
struct Field {
  std::string name;
  char letter = 'C';
  int width = 0;
  int decplaces = 0;
  int32_t offset = 0;
};
struct Layout {
  uint32_t numOfRecords = 0;    // lowered to the whole records present
  int32_t actualrows = 0;
  uint16_t headersize = 0, recordsize = 0;
  std::string codepage;         // what the table's marks name; empty when unmarked
  std::vector<Field> fields;    // the descriptors that are whole and fit the record
};
// reads the header through readAt (offset, buffer, count -> bytes read); false when the
// file is too short to hold one
bool readHeader(const std::string& filename, const std::function<int64_t(int64_t, void*, int64_t)>& readAt,
                int64_t filesize, Layout& out);
// the same through an open file handle, over the whole of its file
bool readHeaderOfHandle(const std::string& filename, int handle, Layout& out);
void fillColumns(const Layout& layout, Tcolumns& columns, std::vector<int32_t>& position);

std::string trimCell(const char* bytes, int width);
// the byte after a text whose blanks at either end are kept (tables with keepBlanks set)
constexpr char blanksKeptMark = '\x1f';
std::string textFromCodepage(const std::string& s, const std::string& codepage);
std::string emptyValue(const Tcolumn& column);
bool parseInteger(const std::string& s, int32_t& value);
// whether a year-month-day text carries a time of day other than midnight, which a dBase
// date cannot hold
bool hasTimeOfDay(const std::string& value);
bool parseDouble(const std::string& s, double& value);
// year from characters 1-4, month 5-6, day 7 on; today with valid false when not a date
double strToDate(const std::string& s, bool& valid);
std::string padRight(std::string s, int width);
// A field's name is at most ten bytes (the eleventh byte ends it), cut between characters
// and without trailing blanks; uniqueFieldName also differs, in any letter case, from every
// name taken, by a number in its last bytes when the cut made it the same as another.
constexpr size_t maxFieldName = 10;
std::string fieldNameOf(const std::string& name);
std::string uniqueFieldName(const std::string& name, const std::vector<std::string>& taken);
// a logical cell's letter for a value: "Y" or "N" ("yes", "true", "T", "1" ... are yes); a
// blank for an empty value, which other programs read as no value
std::string logicalLetter(const std::string& value);
// a number cell: the number right-aligned in the field, as dBase writes numbers
std::string numberCell(const std::string& value, int width);
// whether a field of this column type holds a number (N)
bool isNumberType(int32_t fttype);
std::string padLeft(const std::string& s, int width);
// text in a code page ("" or "UTF-8": UTF-8 cut between characters), cut or padded to width
std::string textToCodepage(const std::string& value, const std::string& codepage, int width);
}  // namespace dbf
