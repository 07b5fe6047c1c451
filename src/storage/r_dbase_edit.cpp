// The dBase table editor `Tdbf`: cells and rows read and changed in place.
#include "platform/p_codepage.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"
#include "storage/r_csv.h"
#include "storage/r_dbase_internal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {
// puts a finished file in place of the old one in one step (rename replaces the target)
bool replaceByRename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}
}  // namespace

Tdbf::Tdbf() : columns(std::make_unique<Tcolumns>()), flist(std::make_unique<TStringList>()) {}

Tdbf::~Tdbf() { close(); }

void Tdbf::close() {
  if (f >= 0) fileHandleClose(f);
  f = -1;
}

int Tdbf::cols() const { return columns->getcount(); }

std::string Tdbf::textCodepage() const {
  if (!markedCodepage.empty()) return markedCodepage;
  return (!os || os->useOEM) && !supressOEM ? dbf::utf8OrOem : std::string();
}

void Tdbf::setfname(const std::string& value) {
  fname = value;
  columns->clear();
  position.clear();
  close();
  actualrows = 0;
  numOfRecords = 0;
  recordsize = headersize = 0;
  markedCodepage.clear();
  openedName_.clear();
  if (value.empty() || fileSize(value) <= 0) return;
  std::string name = value;
  if (!readonly && Tos::readOnlyFile(value) && os) {
    // edits go to a private copy; the file itself stays as it is
    std::string copy = os->getTempDir() + "x" + Tos::ExtractFileName(value);
    if (fileExists(copy)) {
      fileSetNormal(copy);
      deleteFile(copy);
    }
    if (!os->copyfile(value, copy)) return;
    fileSetNormal(copy);
    name = copy;
  }
  f = fileHandleOpen(name, !readonly);
  if (f < 0) return;
  openedName_ = name;
  readheader();
}

void Tdbf::readheader() {
  dbf::Layout layout;
  dbf::readHeaderOfHandle(fname, f, layout);
  numOfRecords = layout.numOfRecords;
  actualrows = layout.actualrows;
  recordsize = layout.recordsize;
  headersize = layout.headersize;
  markedCodepage = layout.codepage;
  dbf::fillColumns(layout, *columns, position);
  // A table without a code-page mark may be in any page: texts that are valid UTF-8 are
  // read as such, any other in the page assumed here, which the log names.
  if (markedCodepage.empty() && columns->getcount() > 0)
    log(fname + ": no code-page mark (.cpg or language byte); texts that are not UTF-8 are read as " +
        (textCodepage() == dbf::utf8OrOem ? std::string("CP850") : std::string("Windows-1252")));
}

bool Tdbf::readAt(int64_t offset, void* buffer, int64_t n) {
  if (f < 0 || fileHandleSeek(f, offset, 0) != offset) return false;
  return fileHandleRead(f, buffer, n) == n;
}

bool Tdbf::writeAt(int64_t offset, const void* buffer, int64_t n) {
  if (f < 0 || readonly || fileHandleSeek(f, offset, 0) != offset) return false;
  return fileHandleWrite(f, buffer, n);
}

void Tdbf::writeCount(uint32_t n) { writeAt(4, &n, 4); }

int32_t Tdbf::currentRow() {
  if (f < 0 || recordsize == 0) return -1;
  int64_t p = fileHandleSeek(f, 0, 1);
  return static_cast<int32_t>((p - headersize) / recordsize);
}

bool Tdbf::gotorow(int32_t row) {
  if (f < 0) return false;
  int64_t at = rowOffset(row);
  if (at < 0 || at >= getfilesize()) return false;
  return fileHandleSeek(f, at, 0) == at;
}

int32_t Tdbf::GoToNextRow() {
  gotorow(currentRow() + 1);
  return currentRow();
}

bool Tdbf::gotoaddress(int64_t n) { return f >= 0 && fileHandleSeek(f, n, 0) == n; }

int64_t Tdbf::getfilesize() {
  if (f < 0) return 0;
  int64_t p = fileHandleSeek(f, 0, 1);
  int64_t size = fileHandleSeek(f, 0, 2);
  fileHandleSeek(f, p, 0);
  return size;
}

bool Tdbf::getdata(void* buffer, int32_t n) {
  if (f < 0) return false;
  int64_t p = fileHandleSeek(f, 0, 1);
  if (getfilesize() - p < n) return false;
  return fileHandleRead(f, buffer, n) == n;
}

char Tdbf::getFtype(int32_t ftType) { return dbf::letterOfType(ftType); }

int32_t Tdbf::ColumnType(int col) const { return col >= 0 && col < cols() ? columns->getitem(col)->fttype : 0; }
int32_t Tdbf::ColumnWidth(int col) const { return col >= 0 && col < cols() ? columns->getitem(col)->dbfwidth : 0; }
int32_t Tdbf::ColumnDecPlaces(int col) const { return col >= 0 && col < cols() ? columns->getitem(col)->decplaces : 0; }
std::string Tdbf::ColumnName(int col) const { return col >= 0 && col < cols() ? columns->getitem(col)->name : std::string(); }
int Tdbf::ColumnFromName(const std::string& name) const { return columns->indexOf(name); }

// ---------------------------------------------------------------- cells

std::string Tdbf::rawCell(int col, int32_t row) {
  const Tcolumn& c = *columns->getitem(col);
  std::string b(static_cast<size_t>(c.dbfwidth), ' ');
  if (!readAt(rowOffset(row) + position[static_cast<size_t>(col)], b.data(), c.dbfwidth)) return std::string();
  return b;
}

namespace {
// a cell's text as the table shows it: dates spelled out unless raw dates are wanted
std::string cellText(const char* raw, const Tcolumn& c, const std::string& codepage, bool rawDate, bool keepBlanks) {
  if (keepBlanks && c.fttype == ftString) {
    // a text stored with its end mark keeps the blanks it was given
    int w = c.dbfwidth;
    while (w > 0 && raw[w - 1] == ' ') --w;
    if (w > 0 && raw[w - 1] == dbf::blanksKeptMark) return dbf::textFromCodepage(std::string(raw, static_cast<size_t>(w - 1)), codepage);
  }
  std::string s = dbf::decodeCell(raw, c.dbfwidth, c, codepage);
  return c.fttype == ftDate && !rawDate ? dbf::dateCellText(s) : s;
}
}  // namespace

std::string Tdbf::getString(int col, int32_t row) {
  validValue = true;
  if (col < 0 || col >= cols()) return std::string();
  if (row == -3) row = currentRow();
  if (!rowInside(row)) return std::string();
  const Tcolumn& c = *columns->getitem(col);
  std::string b = rawCell(col, row);
  if (static_cast<int>(b.size()) != c.dbfwidth) return std::string();
  return cellText(b.data(), c, textCodepage(), wantRawDate, keepBlanks);
}

bool Tdbf::columnStrings(int col, std::vector<std::string>& out) {
  out.assign(static_cast<size_t>(std::max(0, records())), std::string());
  if (col < 0 || col >= cols() || recordsize <= 0) return false;
  const Tcolumn& c = *columns->getitem(col);
  const std::string codepage = textCodepage();
  const int32_t perBlock = std::max<int32_t>(1, (1 << 20) / recordsize);
  std::vector<char> block;
  for (int32_t first = 0; first < records(); first += perBlock) {
    const int32_t n = std::min(perBlock, records() - first);
    block.resize(static_cast<size_t>(n) * recordsize);
    // a short read leaves the rest of the rows empty, as single reads would find them
    if (!readAt(rowOffset(first), block.data(), static_cast<int64_t>(block.size()))) return false;
    for (int32_t r = 0; r < n; ++r)
      out[static_cast<size_t>(first + r)] =
          cellText(block.data() + static_cast<size_t>(r) * recordsize + position[static_cast<size_t>(col)], c, codepage,
                   wantRawDate, keepBlanks);
  }
  return true;
}

int32_t Tdbf::getInteger(int col, int32_t row) {
  int32_t v = 0;
  validValue = dbf::parseInteger(getString(col, row), v);
  return validValue ? v : 0;
}

double Tdbf::getDouble(int col, int32_t row) {
  double v = 0;
  validValue = dbf::parseDouble(getString(col, row), v);
  return validValue ? v : 0;
}

bool Tdbf::getBoolean(int col, int32_t row) {
  std::string s = getString(col, row);
  char c = s.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  validValue = c == 'F' || c == 'N' || c == 'T' || c == 'Y';
  return c == 'T' || c == 'Y';
}

double Tdbf::getDate(int col, int32_t row) {
  bool keep = wantRawDate;
  wantRawDate = true;
  std::string s = getString(col, row);
  wantRawDate = keep;
  bool valid = false;
  double d = dbf::strToDate(s, valid);
  validValue = valid;
  return d;
}

TStringList& Tdbf::getRow(int32_t row) {
  flist->clear();
  for (int i = 0; i < cols(); ++i) {
    if (columns->getitem(i)->fttype == ftBoolean) {
      // a logical with no value stays empty, not "no"; a stored T (true as other programs
      // write it) reads "yes" as a Y does
      const std::string v = getString(i, row);
      const bool yes = getBoolean(i, row);
      flist->add(v.empty() ? std::string() : yes ? "yes" : "no");
    } else {
      flist->add(getString(i, row));
    }
  }
  return *flist;
}

std::string Tdbf::encodeText(const std::string& value, int width) const {
  return dbf::textToCodepage(value, textCodepage(), width);
}

bool Tdbf::writeCell(int col, int32_t row, const std::string& bytes) {
  return writeAt(rowOffset(row) + position[static_cast<size_t>(col)], bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool Tdbf::setStringValue(int col, int32_t row, const std::string& value) {
  // A table open for reading takes no value, and a write the file refused is no value
  // written: either answers false, so that no caller counts a value as saved that is not.
  if (col < 0 || col >= cols() || !rowInside(row) || readonly) return false;
  const Tcolumn& c = *columns->getitem(col);
  std::string bytes;
  if (c.fttype == ftString && keepBlanks && !value.empty() &&
      (static_cast<unsigned char>(value.front()) <= ' ' || static_cast<unsigned char>(value.back()) <= ' ')) {
    // the blanks at either end are kept by a mark after the text, which padding cannot give
    bytes = encodeText(value + dbf::blanksKeptMark, c.dbfwidth);
    if (cellText(bytes.data(), c, textCodepage(), false, true) != value) {
      if (cutValues.size() < static_cast<size_t>(cols())) cutValues.resize(static_cast<size_t>(cols()), 0);
      ++cutValues[static_cast<size_t>(col)];
    }
  } else if (c.fttype == ftString) {
    bytes = encodeText(value, c.dbfwidth);
    // a text that does not read back whole was cut (or held a character the page lacks)
    if (dbf::textFromCodepage(dbf::trimCell(bytes.data(), static_cast<int>(bytes.size())), textCodepage()) !=
        dbf::trimCell(value.data(), static_cast<int>(value.size()))) {
      if (cutValues.size() < static_cast<size_t>(cols())) cutValues.resize(static_cast<size_t>(cols()), 0);
      ++cutValues[static_cast<size_t>(col)];
    }
  } else if (c.fttype == ftDate || c.fttype == ftDateTime) {
    bytes = dbf::padRight(dbf::dateTextToStored(value), c.dbfwidth);
    if (dbf::hasTimeOfDay(value)) noteDroppedTime(col);
  } else if (c.fttype == ftBoolean) {
    // A logical is written one letter wide: a text is stored as the letter it means ("1",
    // "true" and "yes" as Y), since cut to its first byte "1" is a cell no reader takes as
    // true; no value ("?" or empty) stays no value.
    bytes = dbf::padRight(dbf::logicalLetter(value), c.dbfwidth);
  } else if (dbf::isNumberType(c.fttype)) {
    bytes = dbf::numberCell(value, c.dbfwidth);
  } else {
    bytes = dbf::textToCodepage(value, std::string(), c.dbfwidth);
  }
  return writeCell(col, row, bytes);
}

void Tdbf::noteDroppedTime(int col) {
  if (col < 0) return;
  if (droppedTimes.size() <= static_cast<size_t>(col)) droppedTimes.resize(static_cast<size_t>(col) + 1, 0);
  ++droppedTimes[static_cast<size_t>(col)];
}

std::string Tdbf::cutReport(const std::string& shownName) const {
  const std::string table = Tos::ExtractFileName(shownName.empty() ? fname : shownName);
  std::string parts, times;
  for (size_t c = 0; c < cutValues.size() && c < static_cast<size_t>(cols()); ++c) {
    if (cutValues[c] == 0) continue;
    const Tcolumn& column = *columns->getitem(static_cast<int>(c));
    parts += std::string(parts.empty() ? "" : "; ") + std::to_string(cutValues[c]) + " in " + column.name + " (" +
             std::to_string(column.dbfwidth) + " bytes)";
  }
  for (size_t c = 0; c < droppedTimes.size() && c < static_cast<size_t>(cols()); ++c) {
    if (droppedTimes[c] == 0) continue;
    times += std::string(times.empty() ? "" : "; ") + std::to_string(droppedTimes[c]) + " in " +
             columns->getitem(static_cast<int>(c))->name;
  }
  std::string report;
  if (!parts.empty())
    report = "Some texts were longer than their fields in " + table + " and were cut: " + parts + ".";
  if (!times.empty())
    report += std::string(report.empty() ? "" : " ") + "A dBase date holds no time of day: the dates in " + table + " were kept and their times dropped: " + times + ".";
  return report;
}

bool Tdbf::setIntegerValue(int col, int32_t row, int32_t value) {
  if (col < 0 || col >= cols()) return false;
  return setStringValue(col, row, dbf::padLeft(std::to_string(value), columns->getitem(col)->dbfwidth));
}

bool Tdbf::setDoubleValue(int col, int32_t row, double value) {
  if (col < 0 || col >= cols()) return false;
  const Tcolumn& c = *columns->getitem(col);
  // files always take '.', whatever the user's separator: other programs read nothing else
  return setStringValue(col, row, dbf::padLeft(Tos::DoubleToStrUK(c.decplaces, value), c.dbfwidth));
}

bool Tdbf::setBooleanValue(int col, int32_t row, bool value) { return setStringValue(col, row, value ? "Y" : "N"); }

bool Tdbf::setDateValue(int col, int32_t row, double date) {
  int y, m, d;
  if (!TryDecodeDate(date, y, m, d)) return false;
  return setDateValue(col, row, y, m, d);
}

bool Tdbf::setDateValue(int col, int32_t row, int year, int month, int day) {
  return setStringValue(col, row, dbf::DateAsDBFstring(year, month, day));
}

bool Tdbf::setdefault(int col, int32_t row) {
  if (col < 0 || col >= cols() || !rowInside(row)) return false;
  switch (columns->getitem(col)->fttype) {
    case ftString: return setStringValue(col, row, "");
    case ftInteger: return setIntegerValue(col, row, 0);
    case ftBoolean: return setBooleanValue(col, row, false);
    case ftFloat: return setDoubleValue(col, row, 0);
    case ftDate: return setDateValue(col, row, Date());
    default: return true;
  }
}

// ---------------------------------------------------------------- rows

std::vector<char> Tdbf::blankRecord() const { return std::vector<char>(recordsize, ' '); }

int32_t Tdbf::addrow() {
  const std::vector<char> blank = blankRecord();
  return addrowWithData(blank.data());
}

int32_t Tdbf::addrowWithData(const void* buffer) {
  // a table open for reading, or a record the file refused, adds no row: counting one would
  // hand the caller a row number past the rows the file holds
  if (f < 0 || readonly || recordsize == 0) return -1;
  std::vector<char> rec(static_cast<const char*>(buffer), static_cast<const char*>(buffer) + recordsize);
  rec[0] = ' ';
  // written over any end byte after the last whole record
  if (!writeAt(rowOffset(actualrows), rec.data(), recordsize)) return -1;
  ++actualrows;
  ++numOfRecords;
  writeCount(numOfRecords);
  fileHandleSeek(f, rowOffset(actualrows - 1), 0);
  return actualrows - 1;
}

bool Tdbf::insertRow(int32_t row) {
  if (!rowInside(row) || readonly) return false;
  int64_t start = rowOffset(row);
  int64_t size = getfilesize();
  std::vector<char> tail(static_cast<size_t>(size - start));
  if (!readAt(start, tail.data(), static_cast<int64_t>(tail.size()))) return false;
  if (!writeAt(start + recordsize, tail.data(), static_cast<int64_t>(tail.size()))) return false;
  std::vector<char> rec(recordsize, 0);
  rec[0] = ' ';
  writeAt(start, rec.data(), recordsize);
  ++actualrows;
  // the count kept here follows the one written: left behind, the next added or deleted row
  // would write a count below the records the file holds, and other readers would lose rows
  numOfRecords = static_cast<uint32_t>(actualrows);
  writeCount(numOfRecords);
  fileHandleSeek(f, start, 0);
  return true;
}

bool Tdbf::insertRowAsCopy(int32_t row) {
  if (!insertRow(row)) return false;
  std::vector<char> rec(recordsize);
  if (readAt(rowOffset(row + 1), rec.data(), recordsize)) writeAt(rowOffset(row), rec.data(), recordsize);
  fileHandleSeek(f, rowOffset(row), 0);
  return true;
}

bool Tdbf::deleteRow(int32_t row) {
  if (!rowInside(row) || readonly) return false;
  bool live = validRow(row);
  int64_t start = rowOffset(row);
  int64_t size = getfilesize();
  int64_t after = start + recordsize;
  std::vector<char> tail(static_cast<size_t>(std::max<int64_t>(0, size - after)));
  if (!tail.empty() && !readAt(after, tail.data(), static_cast<int64_t>(tail.size()))) return false;
  if (!tail.empty() && !writeAt(start, tail.data(), static_cast<int64_t>(tail.size()))) return false;
  std::error_code ec;
  std::filesystem::resize_file(openedName_, static_cast<uintmax_t>(size - recordsize), ec);
  if (ec) return false;
  --actualrows;
  // The count is unsigned: a header that counted no records (some writers leave it at 0) wraps
  // below 0 here and is then held to the records the file still holds.
  if (live) --numOfRecords;
  if (numOfRecords > static_cast<uint32_t>(actualrows)) numOfRecords = static_cast<uint32_t>(actualrows);
  writeCount(numOfRecords);
  fileHandleSeek(f, start, 0);
  return true;
}

bool Tdbf::Swaprows(int32_t a, int32_t b) {
  if (!rowInside(a) || !rowInside(b) || readonly) return false;
  std::vector<char> ra(recordsize), rb(recordsize);
  if (!readAt(rowOffset(a), ra.data(), recordsize) || !readAt(rowOffset(b), rb.data(), recordsize)) return false;
  return writeAt(rowOffset(a), rb.data(), recordsize) && writeAt(rowOffset(b), ra.data(), recordsize);
}

bool Tdbf::validRow(int32_t row) {
  if (!rowInside(row)) return false;
  char flag = 0;
  bool ok = readAt(rowOffset(row), &flag, 1);
  fileHandleSeek(f, rowOffset(row), 0);
  return ok && flag == ' ';
}

int32_t Tdbf::findRowFromValue(int col, const std::string& value) {
  std::string v = lowerAscii(value);
  for (int32_t r = 0; r < actualrows; ++r)
    if (validRow(r) && lowerAscii(getString(col, r)) == v) return r;
  return -1;
}

// ---------------------------------------------------------------- extracts and exports

void Tdbf::copyMarksTo(const std::string& target) {
  const std::string mine = findCaseInsensitive(dbf::cpgName(fname));
  const std::string theirs = dbf::cpgName(target);
  if (fileExists(mine)) copyFile(mine, theirs, false);
  else if (fileExists(theirs)) deleteFile(theirs);
}

bool Tdbf::makeExtractFromRowNumbers(const std::string& target, const TiList& rows) {
  if (f < 0) return false;
  // built beside the target under a name of the same stem, so that its marks go with it
  const std::string stem = dbf::cpgName(target).substr(0, dbf::cpgName(target).size() - 4);
  const std::string part = stem + ".part~.dbf";
  uint32_t written = 0;
  {
    TwriteStream out(part);
    std::vector<char> head(headersize);
    if (!readAt(0, head.data(), headersize)) return false;
    out.write(head.data(), headersize);
    std::vector<char> rec(recordsize);
    auto copyRow = [&](int32_t r) {
      if (!rowInside(r) || !readAt(rowOffset(r), rec.data(), recordsize)) return;
      out.write(rec.data(), recordsize);
      ++written;
    };
    // no list is the whole table, as in the other exports
    if (rows.empty())
      for (int32_t r = 0; r < actualrows; ++r) copyRow(r);
    for (int32_t r : rows) copyRow(r);
    out.setPos(4);
    out.write(&written, 4);
    // rows asked for and none written is a failure, not an empty table
    const bool wanted = rows.empty() ? actualrows > 0 : true;
    if (!out.commit() || (wanted && written == 0)) {
      deleteFile(part);
      log("extract not written: " + target + " (" + std::to_string(written) + " rows)");
      return false;
    }
  }
  // the rows' bytes are in this table's code page: the extract carries its marks
  copyMarksTo(part);
  return dbf::putInPlace(part, target);
}

bool Tdbf::saveAsCSV(const std::string& target, bool includeheader, const TiList& rows) {
  std::string part = target + ".part";
  {
    TwriteStream out(part);
    auto line = [&out](const std::string& s) {
      out.write(s.data(), static_cast<int64_t>(s.size()));
      out.write("\r\n", 2);
    };
    // fields with commas, quotes or line breaks are quoted, their quotes doubled
    if (includeheader) {
      std::string s;
      for (int i = 0; i < cols(); ++i) s += (i ? "," : "") + csv::field(ColumnName(i));
      line(s);
    }
    bool keep = wantRawDate;
    wantRawDate = false;
    for (int32_t r = 0; r < actualrows; ++r) {
      if (!rows.empty() && std::find(rows.begin(), rows.end(), r) == rows.end()) continue;
      std::string s;
      for (int i = 0; i < cols(); ++i) s += (i ? "," : "") + csv::field(getString(i, r));
      line(s);
    }
    wantRawDate = keep;
    if (!out.commit()) {
      deleteFile(part);
      return false;
    }
  }
  return replaceByRename(part, target);
}
