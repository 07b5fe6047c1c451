// Comma-separated text: the one reader and writer of fields every CSV path of the storage
// layer shares, and `Tcsv`, which holds a CSV file as a working dBase table so that the
// table model can edit it like any other dBase table.
//
// Fields follow RFC 4180: a field holding a comma, a double quote, a carriage return or a
// line feed stands between double quotes with its quotes doubled, so that every other
// reader of the file gets the same cells back.
#pragma once
#include "services/r_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Tdbf;
class Tcolumns;
class TgobArray;
using TiList = std::vector<int32_t>;

namespace csv {
// the field as it is written: quoted when it must be, or always when asked
std::string field(std::string_view value, bool alwaysQuote = false);
// fields joined by commas
std::string line(const std::vector<std::string>& fields, const std::vector<bool>& quoted);
// One record per line of the text, its fields apart at the separator; a quoted field may span lines. An unquoted field keeps
// its blanks, as other readers do; blanks around quotes are dropped. A comma closing a line
// adds no field; a quote left open
// runs to the end of the text (unclosedQuote then tells so).
std::vector<std::vector<std::string>> parse(std::string_view text, bool* unclosedQuote = nullptr, char separator = ',');
// The separator of a table's text, by its first line as a whole (quoted parts passed over): a
// tab when that line holds one, else ';' when it holds one (as tables written where the comma
// is the decimal separator do), else ','.
char separatorOf(std::string_view text);
// the bytes of a file as UTF-8: a UTF-8 or UTF-16 byte-order mark names the encoding,
// anything else is the program's own UTF-8 (Windows-1252 when the bytes are not UTF-8)
std::string decodeFileText(std::string_view bytes);
// how many digits stand after the decimal separator of a number text
int decimalsOf(std::string_view number);

// What a table's line and field may hold: a line (a record, quoted line breaks and all) of
// more bytes or more fields, or a field of more bytes, makes the text no table to read.
struct Tbounds {
  size_t lineBytes = 16u << 20;
  size_t fieldBytes = 4u << 20;
  size_t fields = 10000;
};
// Why the text is past the bounds, naming the first line (from 1) that is; "" when it is not.
// The text is read as parse reads it, quotes and all.
std::string pastBounds(std::string_view text, char separator, const Tbounds& bounds = {});
}  // namespace csv

class Tcsv : public TObject {
public:
  Tcsv();
  ~Tcsv() override;
  const char* className() const override { return "Tcsv"; }
  const char* unitName() const override { return "r_csv"; }
  Tcsv(const Tcsv&) = delete;
  Tcsv& operator=(const Tcsv&) = delete;

  std::unique_ptr<Tdbf> fdbf;
  std::string fname;
  std::string temp;
  std::unique_ptr<Tcolumns> columns;
  bool firstLineIsHeader = true;
  int32_t projType = -1;
  int32_t epsgcode = 0;
  // the last read left a quote open: the rest of the file went into one cell
  bool unclosedQuote = false;
  // the separator the file was read with (';' tables take decimal commas)
  char separator = ',';

  Tdbf* dbf() const { return fdbf.get(); }
  const std::string& filename() const { return fname; }
  // Reads the file into a new working table. A file that cannot be read raises EFOpenError,
  // with the wait message still up for the caller's error handling; one refused (not a
  // regular file, a line or field past any table) answers false with no table.
  bool setname(const std::string& value);
  // the rows of the list in its order, every row when it is empty; false when no table is
  // open or the file cannot be written (an existing file is then left as it was)
  bool SaveAs(const std::string& csvFile, const TiList& rowList);
  bool SaveAs(const std::string& csvFile) { return SaveAs(csvFile, TiList{}); }
  bool updateOriginal() { return SaveAs(fname); }
  // A list of drawing objects: caption, id, position (both ends for lists with text), style
  // and text placing, the three-word address of the position when projType is 0 or more,
  // then every attribute column. False when the file cannot be written.
  bool write(TgobArray& g, const std::string& filename);

private:
  // closes the working table; its file stays
  void closeWorkingTable();
};
