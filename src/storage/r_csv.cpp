#include "storage/r_csv.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "services/r_wait.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"

#include <algorithm>

namespace csv {

std::string field(std::string_view value, bool alwaysQuote) {
  bool quote = alwaysQuote || value.find_first_of(",\"\r\n") != std::string_view::npos ||
               (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return std::string(value);
  std::string s = "\"";
  for (char c : value) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
  return s;
}

std::string line(const std::vector<std::string>& fields, const std::vector<bool>& quoted) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) s += ',';
    s += field(fields[i], i < quoted.size() && quoted[i]);
  }
  return s;
}

char separatorOf(std::string_view text) {
  size_t commas = 0, semicolons = 0, tabs = 0;
  bool inQuotes = false;
  for (char c : text) {
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\r' || c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // The header line as a whole decides: a tab is no blank anyone types into a name, so a line
  // that holds one is tab-separated even where a name holds a comma ("AREA, ha"); then
  // semicolons, then commas.
  if (tabs > 0) return '\t';
  if (semicolons > 0) return ';';
  return ',';
}

std::vector<std::vector<std::string>> parse(std::string_view text, bool* unclosedQuote, char separator) {
  std::vector<std::vector<std::string>> records;
  if (unclosedQuote) *unclosedQuote = false;
  size_t i = 0, n = text.size();
  auto isBlank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  while (i < n) {
    std::vector<std::string> record;
    bool endOfRecord = false;
    bool lastWasComma = false;
    while (!endOfRecord) {
      // blanks before an opening quote are passed over; an unquoted cell keeps its blanks
      const size_t start = i;
      while (i < n && isBlank(text[i])) ++i;
      if (!(i < n && (text[i] == '"' || (text[i] == '=' && i + 1 < n && text[i + 1] == '"')))) i = start;
      std::string cell;
      bool quoted = false;
      // a formula-style quoted cell (="0123") keeps its "=" and reads its quoted part
      if (i + 1 < n && text[i] == '=' && text[i + 1] == '"') {
        cell = "=";
        ++i;
      }
      if (i < n && text[i] == '"') {
        quoted = true;
        ++i;
        bool closed = false;
        while (i < n) {
          if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          cell += text[i++];
        }
        if (!closed) {
          if (unclosedQuote) *unclosedQuote = true;
          // the file's last line end ends the record, not the open cell
          if (!cell.empty() && cell.back() == '\n') cell.pop_back();
          if (!cell.empty() && cell.back() == '\r') cell.pop_back();
        }
        // anything after the closing quote up to the separator belongs to the cell, but the
        // blanks inside the quotes are the user's
        size_t inside = cell.size();
        while (i < n && text[i] != separator && text[i] != '\r' && text[i] != '\n') cell += text[i++];
        while (cell.size() > inside && isBlank(cell.back())) cell.pop_back();
      } else {
        while (i < n && text[i] != separator && text[i] != '\r' && text[i] != '\n') cell += text[i++];
      }
      bool atLineEnd = i >= n || text[i] == '\r' || text[i] == '\n';
      if (!(atLineEnd && lastWasComma && cell.empty() && !quoted)) record.push_back(std::move(cell));
      if (atLineEnd) {
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        endOfRecord = true;
      } else {
        ++i;   // the separator
        lastWasComma = true;
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

namespace {

std::string utf16ToUtf8(std::string_view b, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t k) -> uint32_t {
    auto lo = static_cast<unsigned char>(b[k]), hi = static_cast<unsigned char>(b[k + 1]);
    return bigEndian ? (uint32_t(lo) << 8 | hi) : (uint32_t(hi) << 8 | lo);
  };
  for (size_t k = 0; k + 1 < b.size(); k += 2) {
    uint32_t u = unit(k);
    if (u >= 0xD800 && u < 0xDC00 && k + 3 < b.size()) {
      uint32_t v = unit(k + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        k += 2;
        continue;
      }
    }
    // a lone surrogate becomes the replacement character
    appendUtf8(out, u);
  }
  return out;
}
}  // namespace

std::string decodeFileText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return utf16ToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return utf16ToUtf8(bytes.substr(2), true);
  return fileTextToUtf8(bytes);
}

std::string pastBounds(std::string_view text, char separator, const Tbounds& bounds) {
  size_t lineNo = 1, lineStart = 0, fieldStart = 0, fields = 1;
  bool inQuotes = false;
  auto tell = [&](const std::string& what) { return "line " + std::to_string(lineNo) + " " + what; };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') inQuotes = !inQuotes;
    const bool lineEnd = !inQuotes && (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n')));
    const bool fieldEnd = lineEnd || (!inQuotes && c == separator);
    if (fieldEnd && i - fieldStart > bounds.fieldBytes)
      return tell("holds a field of " + std::to_string(i - fieldStart) + " bytes, more than " +
                  std::to_string(bounds.fieldBytes) + " that a field may hold");
    if (i - lineStart > bounds.lineBytes)
      return tell("is longer than " + std::to_string(bounds.lineBytes) + " bytes, more than a line may hold");
    if (lineEnd) {
      ++lineNo;
      lineStart = fieldStart = i + 1;
      fields = 1;
    } else if (fieldEnd) {
      fieldStart = i + 1;
      if (++fields > bounds.fields)
        return tell("holds more than " + std::to_string(bounds.fields) + " fields, more than a line may hold");
    }
  }
  if (text.size() - fieldStart > bounds.fieldBytes)
    return tell("holds a field of " + std::to_string(text.size() - fieldStart) + " bytes, more than " +
                std::to_string(bounds.fieldBytes) + " that a field may hold");
  return "";
}

int decimalsOf(std::string_view number) {
  size_t p = number.find_first_of(".,");
  if (p == std::string_view::npos) return 0;
  int d = 0;
  for (size_t k = p + 1; k < number.size() && number[k] >= '0' && number[k] <= '9'; ++k) ++d;
  return d;
}

}  // namespace csv

// ---------------------------------------------------------------- Tcsv

Tcsv::Tcsv() = default;
// The working table's file stays on disk; it is one of the run's temporary files, which go
// when the services object does.
Tcsv::~Tcsv() { closeWorkingTable(); }

void Tcsv::closeWorkingTable() {
  fdbf.reset();
  temp.clear();
}

namespace {
constexpr int tText = ftString, tInteger = ftInteger, tBoolean = ftBoolean, tDouble = ftFloat;

// a cell's blanks are kept as text; a number or a yes/no may stand between blanks
bool isYesNo(const std::string& s) { return sameText(Tos::Trim(s), "yes") || sameText(Tos::Trim(s), "no"); }
bool isInteger(const std::string& s) {
  int32_t v;
  return !Tos::Trim(s).empty() && Tos::StrToInt(Tos::Trim(s), v);
}
bool isNumber(const std::string& s) {
  double v;
  return !Tos::Trim(s).empty() && Tos::StrToDoubleUK(Tos::Trim(s), v);
}
// dBase number fields hold at most this many characters
constexpr int maxNumberWidth = 20;
}  // namespace

bool Tcsv::setname(const std::string& value) {
  wait("loading");
  fname = value;
  closeWorkingTable();
  columns.reset();
  unclosedQuote = false;
  if (notARegularFile(value)) {
    // a named pipe, a device or a folder: said as the other readers say it
    waitHide();
    yo("Cannot open file \"" + value + "\": " + notARegularFileWhy);
    return false;
  }
  std::string bytes;
  if (!readFileBytes(value, bytes)) throw EFOpenError("Cannot open file \"" + value + "\"");
  const std::string text = csv::decodeFileText(bytes);
  separator = csv::separatorOf(text);
  // a line or a field past what any table holds is refused before the text is split
  if (const std::string why = csv::pastBounds(text, separator); !why.empty()) {
    waitHide();
    yo("The table \"" + value + "\" is not read: its " + why + ".");
    return false;
  }
  auto records = csv::parse(text, &unclosedQuote, separator);
  if (separator == ';') {
    // Where the semicolon separates, the comma is the decimal separator: a cell that is a
    // number with one decimal comma is that number.
    for (auto& record : records)
      for (std::string& cell : record) {
        const std::string t = Tos::Trim(cell);
        if (std::count(t.begin(), t.end(), ',') != 1 || t.find('.') != std::string::npos) continue;
        std::string point = t;
        std::replace(point.begin(), point.end(), ',', '.');
        if (isNumber(point)) cell = point;
      }
  }
  columns = std::make_unique<Tcolumns>();
  if (records.empty()) records.emplace_back();

  const auto& first = records[0];
  size_t n = first.size();
  bool header = firstLineIsHeader && n > 0;
  if (header)
    for (const auto& c : first)
      if (c.empty() || isNumber(c)) header = false;
  size_t dataFrom = header ? 1 : 0;
  // a longer data line would lose cells: the table takes the widest line's count
  for (size_t r = dataFrom; r < records.size(); ++r) n = std::max(n, records[r].size());
  n = std::min<size_t>(n, Tcolumns::maxColumns);

  std::vector<int> type(n, 0), longest(n, 0), decimals(n, 0), integerDigits(n, 1);
  if (records.size() > 1 || !header) {
    for (size_t r = dataFrom; r < records.size(); ++r) {
      for (size_t c = 0; c < n; ++c) {
        const std::string cell = c < records[r].size() ? records[r][c] : std::string();
        longest[c] = std::max(longest[c], static_cast<int>(cell.size()));
        int& t = type[c];
        if (cell.empty()) {
          t = tText;
        } else if (t == 0) {
          t = isInteger(cell) ? tInteger : isNumber(cell) ? tDouble : isYesNo(cell) ? tBoolean : tText;
        } else if (t == tInteger) {
          if (!isInteger(cell)) t = isNumber(cell) ? tDouble : tText;
        } else if (t == tBoolean) {
          if (!isYesNo(cell)) t = tText;
        } else if (t == tDouble) {
          if (!isNumber(cell)) t = tText;
        }
        if (isNumber(cell)) {
          const std::string number = Tos::Trim(cell);
          decimals[c] = std::max(decimals[c], csv::decimalsOf(number));
          size_t sep = number.find_first_of(".,eE");
          integerDigits[c] = std::max(integerDigits[c], static_cast<int>(sep == std::string::npos ? number.size() : sep));
        }
      }
    }
  }

  // The working table is an ordinary dBase table: its field names follow the dBase rule
  // (upper case, cut, blanks as "_"); the CSV's own names stay in `columns`, which the
  // model shows and the CSV is written back with.
  TdbfMake make;
  for (size_t c = 0; c < n; ++c) {
    // a column no data line fills is text
    if (type[c] == 0) type[c] = tText;
    std::string name = header && c < first.size() ? first[c] : std::string(1, static_cast<char>(65 + c));
    Tcolumn* col = columns->Add(type[c], name);
    if (type[c] == tText) {
      int w = std::min(longest[c] + 10, 254);
      col->width = w;
      col->dbfwidth = w;
      col->customWidth = true;
      make.add(name, 'C', w, 0);
    } else if (type[c] == tInteger) {
      make.add(name, 'N', 10, 0);
    } else if (type[c] == tBoolean) {
      make.add(name, 'L', 1, 0);
    } else {
      // the most decimals any cell has, so that writing back keeps the user's numbers
      int dec = std::min(decimals[c], maxNumberWidth - 3);
      int w = std::min(std::max(16, integerDigits[c] + dec + 2), maxNumberWidth);
      col->decplaces = dec;
      make.add(name, 'N', w, dec);
    }
  }
  temp = os->tempfilename("dbf");
  if (n == 0 || !make.save(temp)) {
    waitHide();
    return n == 0;
  }
  fdbf = std::make_unique<Tdbf>();
  fdbf->supressOEM = true;
  fdbf->keepBlanks = true;
  fdbf->setfname(temp);
  for (int c = 0; c < fdbf->cols() && c < columns->getcount(); ++c) {
    columns->getitem(c)->dbfwidth = fdbf->columns->getitem(c)->dbfwidth;
    columns->getitem(c)->width = fdbf->columns->getitem(c)->width;
  }
  for (size_t r = dataFrom; r < records.size(); ++r) {
    int32_t row = fdbf->addrow();
    for (size_t c = 0; c < n; ++c) {
      const std::string cell = c < records[r].size() ? records[r][c] : std::string();
      int col = static_cast<int>(c);
      switch (type[c]) {
        case tInteger: {
          int32_t v = 0;
          if (!Tos::StrToInt(Tos::Trim(cell), v)) v = 0;
          fdbf->setIntegerValue(col, row, v);
          break;
        }
        case tDouble: {
          double v = 0;
          if (!Tos::StrToDoubleUK(Tos::Trim(cell), v)) v = 0;
          fdbf->setDoubleValue(col, row, v);
          break;
        }
        default: fdbf->setStringValue(col, row, cell);
      }
    }
  }
  waitHide();
  return true;
}

bool Tcsv::SaveAs(const std::string& csvFile, const TiList& rowList) {
  if (!fdbf) return false;
  Tdbf& t = *fdbf;
  std::vector<bool> quoted(static_cast<size_t>(t.cols()));
  std::vector<std::string> cells;
  for (int c = 0; c < t.cols(); ++c) {
    // the CSV's own names: a dBase field name is cut to ten characters
    cells.push_back(c < columns->getcount() ? columns->getName(c) : t.ColumnName(c));
    quoted[static_cast<size_t>(c)] = t.ColumnType(c) == ftString;
  }
  std::string text = csv::line(cells, std::vector<bool>(cells.size(), true)) + "\r\n";
  auto addRow = [&](int32_t r) {
    cells.clear();
    // a logical cell goes out as the yes or no it was read from: the table's own Y or N would
    // read back as text, and the column would no longer be a yes/no one
    for (int c = 0; c < t.cols(); ++c)
      cells.push_back(t.ColumnType(c) == ftBoolean && !t.getString(c, r).empty() ? (t.getBoolean(c, r) ? "yes" : "no")
                                                                                : t.getString(c, r));
    text += csv::line(cells, quoted) + "\r\n";
  };
  if (rowList.empty()) {
    for (int32_t r = 0; r < t.records(); ++r) addRow(r);
  } else {
    for (int32_t r : rowList)
      if (r >= 0 && r < t.records()) addRow(r);
  }
  // written beside the target and renamed over it: a write that cannot complete (a full
  // disk) leaves the file as it was, where deleting it first would lose the user's table
  return writeFileAtomic(csvFile, text);
}
