// dBase cells, the builder `TdbfMake` and the read-only readers.
#include "storage/r_dbase.h"

#include "platform/p_codepage.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"
#include "storage/r_dbase_internal.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <climits>

#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace dbf {

char letterOfType(int32_t ftType) {
  switch (ftType) {
    case ftString: return 'C';
    case ftBoolean: return 'L';
    case ftDate:
    case ftTime:
    case ftDateTime: return 'D';
    case ftMemo: return 'M';
    default: return 'N';
  }
}

int32_t typeOfLetter(char letter, int decplaces) {
  switch (letter) {
    case 'C': return ftString;
    case 'D': return ftDate;
    case 'L': return ftBoolean;
    case 'N': return decplaces > 0 ? ftFloat : ftInteger;
    default: return ftString;
  }
}

std::string cpgName(const std::string& table) {
  std::string stem = table;
  size_t dot = stem.rfind('.');
  size_t slash = stem.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
  return stem + ".cpg";
}

std::string markedCodepage(const std::string& filename, unsigned char languageDriver, std::string* unknownCpg) {
  if (unknownCpg) unknownCpg->clear();
  // a ".cpg" beside the table, found whatever the case of its name
  std::string cpg = findCaseInsensitive(cpgName(filename));
  if (fileExists(cpg)) {
    std::string text;
    if (readFileBytes(cpg, text)) {
      std::string cp = codepageOfCpgText(text);
      if (!cp.empty()) return cp;
      std::string named = Tos::Trim(text);
      if (!named.empty()) {
        if (unknownCpg) *unknownCpg = named;
        return std::string();
      }
    }
  }
  return codepageOfLanguageDriver(languageDriver);
}

std::string fieldNameOf(const std::string& name) {
  std::string n = utf8Prefix(name, maxFieldName);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

std::string uniqueFieldName(const std::string& name, const std::vector<std::string>& taken) {
  auto used = [&](const std::string& n) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return lowerAscii(t) == lowerAscii(n); });
  };
  std::string n = fieldNameOf(name);
  if (!used(n)) return n;
  // as other GIS programs number them: the first eight bytes and "_1" to "_9", then two digits
  const std::string stem = utf8Prefix(n, 8);
  for (int k = 1; k < 100; ++k) {
    char tail[4];
    std::snprintf(tail, sizeof tail, k < 10 ? "_%d" : "%02d", k);
    std::string candidate = stem + tail;
    if (!used(candidate)) return candidate;
  }
  return n;
}

bool putInPlace(const std::string& built, const std::string& target) {
  // a rename replaces the old table in one step
  std::error_code ec;
  std::filesystem::rename(nativePath(built), nativePath(target), ec);
  if (ec) {
    deleteFile(built);
    deleteFile(cpgName(built));
    return false;
  }
  const std::string builtCpg = cpgName(built), targetCpg = cpgName(target);
  const std::string oldCpg = findCaseInsensitive(targetCpg);
  if (fileExists(oldCpg) && oldCpg != targetCpg) deleteFile(oldCpg);
  if (fileExists(builtCpg)) std::filesystem::rename(nativePath(builtCpg), nativePath(targetCpg), ec);
  else if (fileExists(targetCpg)) deleteFile(targetCpg);
  return true;
}

int textWidth(const std::string& value, const std::string& codepage) {
  if (codepage.empty() || codepage == "UTF-8" || codepage == utf8OrOem) return static_cast<int>(value.size());
  int n = 0;
  for (unsigned char c : value)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string trimCell(const char* bytes, int width) {
  int a = 0, b = width;
  while (a < b && static_cast<unsigned char>(bytes[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(bytes[b - 1]) <= ' ') --b;
  return std::string(bytes + a, static_cast<size_t>(b - a));
}

std::string textFromCodepage(const std::string& s, const std::string& codepage) {
  if (codepage.empty()) return isValidUtf8(s) ? s : cp1252ToUtf8(s);
  if (codepage == utf8OrOem) return isValidUtf8(s) ? s : codepageToUtf8(s, "CP850");
  return codepageToUtf8(s, codepage);
}

std::string emptyValue(const Tcolumn&) {
  // an empty cell is no value (a null to other programs), not 0 or false
  return std::string();
}

std::string decodeCell(const char* bytes, int width, const Tcolumn& column, const std::string& textCodepage) {
  std::string s = trimCell(bytes, width);
  // a number that did not fit, or another program's null: nothing to show
  if (!s.empty() && s.find_first_not_of('*') == std::string::npos) return std::string();
  if (s.empty()) return emptyValue(column);
  // a logical not known is written '?' by other programs: no value, as a blank is
  if (column.fttype == ftBoolean && s == "?") return std::string();
  // another program's empty date
  if (column.fttype == ftDate && s.find_first_not_of('0') == std::string::npos) return std::string();
  if (column.fttype == ftString) return textFromCodepage(s, textCodepage);
  return isValidUtf8(s) ? s : cp1252ToUtf8(s);
}

std::string DateAsDBFstring(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d%02d%02d", year, month, day);
  return buf;
}

std::string dateCellText(const std::string& s) {
  static const char* const monthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  int32_t y, m, d;
  if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string::npos && parseInteger(s.substr(0, 4), y) &&
      parseInteger(s.substr(4, 2), m) && parseInteger(s.substr(6, 2), d) && m >= 1 && m <= 12)
    return s.substr(0, 4) + " " + monthNames[m - 1] + " " + s.substr(6, 2);
  return s;
}

std::string dateTextToStored(const std::string& value) {
  try {
    if (value.size() > 8 && value[4] == ' ') {
      // year, month name, day
      std::string rest = value.substr(5);
      size_t blank = rest.find(' ');
      if (blank == std::string::npos) return value;
      int month = TdateMan::MonthIndex(rest.substr(0, blank));
      if (month < 0) return value;
      int year = 0, day = 0;
      if (!parseInteger(value.substr(0, 4), year) || !parseInteger(Tos::Trim(rest.substr(blank + 1)), day))
        return value;
      return DateAsDBFstring(year, month + 1, day);
    }
    if (value.size() >= 9 && value[4] == '-') {
      // an ISO date-time ("2016-03-05T10:20:30Z") gives its date: cut only at a blank, its
      // time would spoil the day and the cell would keep "2016-03-", which no reader takes as a date
      std::string d = value.substr(0, value.find_first_of(" T"));
      int year = 0, month = 0, day = 0;
      size_t second = d.find('-', 5);
      if (second == std::string::npos) return value;
      if (!parseInteger(d.substr(0, 4), year) || !parseInteger(d.substr(5, second - 5), month) ||
          !parseInteger(d.substr(second + 1), day))
        return value;
      return DateAsDBFstring(year, month, day);
    }
  } catch (const std::exception&) {
  }
  return value;
}

bool hasTimeOfDay(const std::string& value) {
  // a year-month-day date followed by a time: any digit of the time but 0 is a time of day
  if (value.size() < 11 || value[4] != '-') return false;
  const size_t at = value.find_first_of(" T");
  if (at == std::string::npos) return false;
  for (size_t i = at + 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == 'Z' || c == '+' || (c == '-' && i > at + 1)) break;   // the zone is no time of day
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

bool parseInteger(const std::string& s, int32_t& value) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, value);
  return b != e && r.ec == std::errc() && r.ptr == e;
}

bool parseDouble(const std::string& s, double& value) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, value);
  return b != e && r.ec == std::errc() && r.ptr == e;
}

double strToDate(const std::string& s, bool& valid) {
  valid = false;
  int32_t y = 0, m = 0, d = 0;
  if (s.size() >= 7 && parseInteger(s.substr(0, 4), y) && parseInteger(s.substr(4, 2), m) &&
      parseInteger(s.substr(6), d) && y > 0 && y < 3000 && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
    double v;
    if (TryEncodeDate(y, m, d, v)) {
      valid = true;
      return v;
    }
  }
  return Date();
}

std::string padRight(std::string s, int width) {
  if (width < 0) width = 0;
  if (static_cast<int>(s.size()) > width) s.resize(static_cast<size_t>(width));
  else s.append(static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string logicalLetter(const std::string& value) {
  const std::string v = lowerAscii(Tos::Trim(value));
  if (v.empty() || v == "?") return std::string();
  return v == "y" || v == "yes" || v == "t" || v == "true" || v == "1" ? "Y" : "N";
}

std::string numberCell(const std::string& value, int width) { return padLeft(Tos::Trim(value), width); }

bool isNumberType(int32_t fttype) { return fttype == ftInteger || fttype == ftFloat || fttype == ftDouble; }

std::string padLeft(const std::string& s, int width) {
  if (width < 0) width = 0;
  std::string r = static_cast<int>(s.size()) < width ? std::string(static_cast<size_t>(width) - s.size(), ' ') + s : s;
  r.resize(static_cast<size_t>(width));
  return r;
}

std::string textToCodepage(const std::string& value, const std::string& codepage, int width) {
  if (width < 0) width = 0;
  if (codepage == utf8OrOem) {
    // an unmarked table reads valid UTF-8 as UTF-8: what CP850 cannot hold goes in that form
    std::string oem = utf8ToCodepage(value, "CP850");
    if (codepageToUtf8(oem, "CP850") == value && !isValidUtf8(oem)) return padRight(oem, width);
    return padRight(utf8Prefix(value, static_cast<size_t>(width)), width);
  }
  if (codepage.empty() || codepage == "UTF-8") return padRight(utf8Prefix(value, static_cast<size_t>(width)), width);
  return padRight(utf8ToCodepage(value, codepage), width);
}

bool readHeader(const std::string& filename, const std::function<int64_t(int64_t, void*, int64_t)>& readAt,
                int64_t filesize, Layout& out) {
  out = Layout{};
  uint8_t h[32];
  if (filesize < 32 || readAt(0, h, 32) != 32) {
    ::log("dBase table " + filename + " refused: it holds " + std::to_string(std::max<int64_t>(filesize, 0)) +
          " bytes, less than a dBase header of 32");
    return false;
  }
  std::memcpy(&out.numOfRecords, h + 4, 4);
  std::memcpy(&out.headersize, h + 8, 2);
  std::memcpy(&out.recordsize, h + 10, 2);
  // the first byte names the dBase version (and whether memos go with it): a file beginning
  // with anything else is of another kind
  static const uint8_t versions[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43,
                                     0x63, 0x83, 0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
  if (std::find(std::begin(versions), std::end(versions), h[0]) == std::end(versions)) {
    char first[8];
    std::snprintf(first, sizeof first, "0x%02X", h[0]);
    ::log("dBase table " + filename + " refused: its first byte " + first + " is no dBase version");
    out = Layout{};
    return false;
  }
  std::string unknownCpg;
  out.codepage = markedCodepage(filename, h[29], &unknownCpg);
  if (!unknownCpg.empty()) {
    // texts in an unknown code page would be read wrongly: the table is not read at all
    errmsg("The table " + filename + " is not read: its code-page file " +
           Tos::ExtractFileName(cpgName(filename)) + " names \"" + utf8Prefix(unknownCpg, 40) +
           "\", a code page this program does not know.");
    out = Layout{};
    return false;
  }
  // the field descriptors that are whole in the header and in the file
  int64_t headerEnd = std::min<int64_t>(out.headersize, filesize);
  int fields = out.headersize > 33 ? (out.headersize - 33) / 32 : 0;
  // Field names are read in the table's own code page, as its cells are: a name written
  // in UTF-8 (as the builder writes every name) and read as OEM would come back garbled.
  std::string names = out.codepage.empty() ? utf8OrOem : out.codepage;
  int32_t offset = 1;
  for (int i = 0; i < fields; ++i) {
    int64_t at = 32 + 32 * int64_t(i);
    if (at + 32 > headerEnd) break;
    uint8_t d[32];
    if (readAt(at, d, 32) != 32) break;
    if (d[0] == 0x0D) break;
    int width = d[16];
    if (offset + width > out.recordsize) break;   // a field past the record's end
    size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    Field f;
    f.name = Tos::Trim(textFromCodepage(std::string(reinterpret_cast<char*>(d), len), names));
    f.letter = static_cast<char>(d[11]);
    f.width = width;
    f.decplaces = d[17];
    f.offset = offset;
    offset += width;
    out.fields.push_back(f);
  }
  if (out.fields.empty()) ::log("dBase table " + filename + " refused: its header describes no field");
  if (out.recordsize > 0 && filesize > out.headersize) {
    int64_t whole = (filesize - out.headersize) / out.recordsize;
    out.actualrows = static_cast<int32_t>(std::min<int64_t>(whole, INT32_MAX));
  }
  if (out.numOfRecords > static_cast<uint32_t>(out.actualrows)) out.numOfRecords = static_cast<uint32_t>(out.actualrows);
  return true;
}

bool readHeaderOfHandle(const std::string& filename, int handle, Layout& out) {
  int64_t size = fileHandleSeek(handle, 0, 2);
  return readHeader(
      filename,
      [handle](int64_t at, void* b, int64_t n) -> int64_t {
        if (fileHandleSeek(handle, at, 0) != at) return 0;
        return fileHandleRead(handle, b, n);
      },
      size, out);
}

void fillColumns(const Layout& layout, Tcolumns& columns, std::vector<int32_t>& position) {
  columns.clear();
  position.clear();
  for (const Field& f : layout.fields) {
    Tcolumn* c = columns.Add(typeOfLetter(f.letter, f.decplaces), f.name);
    c->name = f.name;
    c->dbfwidth = f.width;
    c->decplaces = f.decplaces;
    c->width = 8 * f.width;
    position.push_back(f.offset);
  }
}

}  // namespace dbf

// =============================================================================== TdbfMake

TdbfMake::TdbfMake() {
  std::random_device rd;
  std::mt19937 gen(rd());
  std::uniform_int_distribution<int> pick(0, 9998);
  std::string dir = os ? os->getTempDir() : specialFolder(TspecialFolder::temp);
  // A number whose file is there already belongs to a builder still at work (another table
  // being made, or another run of the program sharing the folder): opening it again would
  // empty its definitions and mix ours in. Take a number no file holds.
  do filename = dir + "def" + std::to_string(pick(gen)) + ".txt";
  while (fileExists(filename));
  tx = std::fopen(nativePath(filename).c_str(), "wb");
  open = tx != nullptr;
}

TdbfMake::~TdbfMake() {
  closeDefinitions();
  if (!filename.empty() && fileExists(filename)) deleteFile(filename);
}

void TdbfMake::closeDefinitions() {
  if (tx) std::fclose(tx);
  tx = nullptr;
  open = false;
}

int TdbfMake::add(const std::string& name, char dType, int width, int decplaces) {
  std::string n = utf8Prefix(name, 11);
  if (!allowLowerCase)
    for (char& c : n)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  // a comma would end the name in the definition line: it becomes "_" like a blank
  for (char& c : n)
    if (c == ' ' || c == ',') c = '_';
  std::string line = n + "," + std::to_string(width) + "," + std::string(1, dType) + "," + std::to_string(decplaces) + "\r\n";
  if (tx) {
    std::fputs(line.c_str(), tx);
    std::fflush(tx);
  } else {
    Tos::AppendToTextFile(filename, line);
  }
  return cnt++;
}

void TdbfMake::measure(int col, const std::string& value) {
  if (col < 0) return;
  if (longest_.size() <= static_cast<size_t>(col)) longest_.resize(static_cast<size_t>(col) + 1, -1);
  // tables are made in UTF-8: a width counts its bytes
  longest_[static_cast<size_t>(col)] = std::max({longest_[static_cast<size_t>(col)], 0, static_cast<int>(value.size())});
}

int TdbfMake::addColumn(const Tcolumn& c, int measuredAs) {
  // a column nothing was measured for (a table made to be filled later) takes the widths
  // text and whole numbers have always had
  const int measured =
      measuredAs >= 0 && static_cast<size_t>(measuredAs) < longest_.size() ? longest_[static_cast<size_t>(measuredAs)] : -1;
  const int longest = std::max(measured, 0);
  switch (c.fttype) {
    case ftString: {
      const int width = c.customWidth && c.dbfwidth > 0 ? c.dbfwidth : measured < 0 ? 40 : longest;
      return add(c.name, 'C', std::clamp(width, 1, dbf::maxTextWidth), 0);
    }
    case ftInteger: return add(c.name, 'N', std::clamp(longest, 10, 20), 0);
    // a dBase logical is one byte, the width other programs read and write it with
    case ftBoolean: return add(c.name, 'L', 1, 0);
    case ftFloat: {
      // the column's own decimals, and room for the widest value written
      const int places = std::clamp(static_cast<int>(c.decplaces), 0, 15);
      // wider than 20 only for a value that needs it, so that no number is cut into another
      return add(c.name, 'N', std::min(std::max(longest, std::clamp(places + 12, 16, 20)), 32), places);
    }
    // a dBase date is eight digits, whatever the column held: date-times keep their dates
    case ftDate:
    case ftDateTime: return add(c.name, 'D', 8, 0);
    case ftTime: return add(c.name, 'D', c.dbfwidth, c.decplaces);
    case ftMemo: return add(c.name, 'M', c.dbfwidth, c.decplaces);
    default: return add(c.name, 'N', c.dbfwidth, c.decplaces);
  }
}

void TdbfMake::add(Tcolumn& column, int measuredAs) { column.tag = addColumn(column, measuredAs); }

void TdbfMake::add(const Tcolumns& columns) { add(columns, columns.getcount()); }

void TdbfMake::add(const Tcolumns& columns, int count) {
  for (int i = 0; i < count && i < columns.getcount(); ++i) addColumn(*columns.getitem(i), i);
}

bool TdbfMake::save(const std::string& target) {
  seterr("save");
  log("save open=" + std::string(open ? "yes" : "no") + " fields=" + std::to_string(cnt));
  closeDefinitions();
  std::string text;
  readFileBytes(filename, text);
  TStringList lines;
  lines.setText(fileTextToUtf8(text));
  deleteFile(filename);
  std::vector<std::string> defs;
  for (int i = 0; i < lines.count(); ++i)
    if (!Tos::Trim(lines[i]).empty()) defs.push_back(lines[i]);
  if (defs.empty()) return false;
  // dBase tables, and the programs that read them, hold at most 255 fields
  if (defs.size() > 255) {
    const std::string said = (shownName.empty() ? target : shownName) + ": the table has " + std::to_string(defs.size()) +
                             " columns and a dBase table holds at most 255, so it is not written";
    log(said);
    yo(said);
    return false;
  }

  // Tables are written in UTF-8 with a ".cpg" that says so: the OEM code page lacks
  // characters of Welsh place names and the euro sign, and other programs honour the mark.
  std::string head(32, '\0');
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  head[0] = 3;
  head[1] = static_cast<char>(tm.tm_year & 0xFF);
  head[2] = static_cast<char>(tm.tm_mon + 1);
  head[3] = static_cast<char>(tm.tm_mday);
  uint16_t rec = 1;
  std::vector<std::string> taken;
  for (std::string s : defs) {
    std::string name = Tos::getnext(s);
    std::string width = Tos::getnext(s);
    std::string letter = Tos::getnext(s);
    std::string dec = Tos::getnext(s);
    if (!allowLowerCase)
      for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const std::string raw = dbf::uniqueFieldName(name, taken);
    taken.push_back(raw);
    std::string d(32, '\0');
    std::memcpy(d.data(), raw.data(), std::min<size_t>(raw.size(), 11));
    d[11] = letter[0];
    uint8_t w = static_cast<uint8_t>(Tos::StrToInt(width) & 0xFF);
    d[16] = static_cast<char>(w);
    d[17] = static_cast<char>(Tos::StrToInt(dec) & 0xFF);
    rec = static_cast<uint16_t>(rec + w);
    head += d;
  }
  head += '\x0D';
  uint16_t hl = static_cast<uint16_t>(32 * defs.size() + 33);
  std::memcpy(head.data() + 8, &hl, 2);
  std::memcpy(head.data() + 10, &rec, 2);
  reclength = rec;
  // Written beside and renamed over the old table: a write that cannot complete (a full disk,
  // a folder that cannot be written) keeps the table that was there, and answers false so that
  // the caller does not fill a table that is not there.
  if (!writeFileAtomic(target, head)) {
    log("save failed: " + target);
    return false;
  }
  std::string cpg = dbf::cpgName(target);
  std::string old = findCaseInsensitive(cpg);
  if (fileExists(old) && old != cpg) deleteFile(old);
  return writeFileAtomic(cpg, "UTF-8");
}

// =============================================================================== TreadDbf

TreadDbf::TreadDbf() : columns(std::make_unique<Tcolumns>()) {}
TreadDbf::~TreadDbf() = default;

int TreadDbf::cols() const { return columns->getcount(); }

std::string TreadDbf::textCodepage() const {
  if (!markedCodepage.empty()) return markedCodepage;
  return os->useOEM ? dbf::utf8OrOem : std::string();
}

void TreadDbf::setfname(const std::string& value) {
  fname = value;
  columns->clear();
  position.clear();
  rs.reset();
  actualrows = 0;
  numOfRecords = 0;
  recordsize = headersize = 0;
  if (value.empty()) return;
  if (fileSize(value) <= 0) {
    if (fileExists(value)) ::log("dBase table " + value + " refused: it holds 0 bytes");
    return;
  }
  try {
    rs = std::make_unique<Treadstream>(value);
  } catch (const std::exception&) {
    rs.reset();
    return;
  }
  dbf::Layout layout;
  Treadstream* s = rs.get();
  dbf::readHeader(value, [s](int64_t at, void* b, int64_t n) { return s->directread(at, b, n); }, s->size(), layout);
  numOfRecords = layout.numOfRecords;
  actualrows = layout.actualrows;
  recordsize = layout.recordsize;
  headersize = layout.headersize;
  markedCodepage = layout.codepage;
  dbf::fillColumns(layout, *columns, position);
}

int32_t TreadDbf::currentRow() {
  if (!rs || recordsize == 0) return -1;
  return static_cast<int32_t>((rs->position() - headersize) / recordsize);
}

std::string TreadDbf::getString(int col, int32_t row) {
  if (!rs) return std::string();
  if (row == -3) row = currentRow();
  if (row < 0 || row >= actualrows) return std::string();
  const Tcolumn& c = *columns->getitem(col);
  int w = c.dbfwidth;
  cell_.resize(static_cast<size_t>(w));
  int64_t at = int64_t(headersize) + int64_t(row) * recordsize + position[static_cast<size_t>(col)];
  if (at + w > rs->size()) return std::string();
  rs->setPos(at);
  rs->read(cell_.data(), w);
  return dbf::decodeCell(cell_.data(), w, c, textCodepage());
}

bool TreadDbf::gotorow(int32_t row) {
  if (!rs) return false;
  int64_t at = int64_t(headersize) + int64_t(row) * recordsize + 1;
  if (at < 0 || at >= rs->size()) return false;
  rs->setPos(at);
  return true;
}

int32_t TreadDbf::GoToNextRow() {
  gotorow(currentRow() + 1);
  return currentRow();
}

void TreadDbf::getRow(TStringList& list) {
  list.clear();
  if (!rs) return;
  std::string cp = textCodepage();
  for (int i = 0; i < cols(); ++i) {
    const Tcolumn& c = *columns->getitem(i);
    cell_.resize(static_cast<size_t>(c.dbfwidth));
    if (rs->position() + c.dbfwidth > rs->size()) break;
    rs->read(cell_.data(), c.dbfwidth);
    list.add(dbf::decodeCell(cell_.data(), c.dbfwidth, c, cp));
  }
}

bool TreadDbf::validRow(int32_t row) {
  // rows outside the table give empty results: a cut-off record after the last whole one, or
  // the header's bytes before the first row, is no live row
  if (!rs || row < 0 || row >= actualrows) return false;
  int64_t at = int64_t(headersize) + int64_t(row) * recordsize;
  rs->setPos(at);
  char flag = 0;
  if (rs->directread(at, &flag, 1) != 1) return false;
  return flag == ' ';
}

int32_t TreadDbf::findRowFromValue(int col, const std::string& value) {
  std::string v = lowerAscii(value);
  for (int32_t r = 0; r < actualrows; ++r)
    if (validRow(r) && lowerAscii(getString(col, r)) == v) return r;
  return -1;
}

bool TreadDbf::findRowsFromValue(int col, const std::string& value, TiList& list) {
  list.clear();
  std::string v = lowerAscii(value);
  for (int32_t r = 0; r < actualrows; ++r)
    if (validRow(r) && lowerAscii(getString(col, r)) == v) list.push_back(r);
  return !list.empty();
}

int32_t TreadDbf::ColumnType(int col) const { return columns->getitem(col)->fttype; }
int32_t TreadDbf::ColumnWidth(int col) const { return columns->getitem(col)->dbfwidth; }
int32_t TreadDbf::ColumnDecPlaces(int col) const { return columns->getitem(col)->decplaces; }
std::string TreadDbf::ColumnName(int col) const { return columns->getitem(col)->name; }
int TreadDbf::ColumnFromName(const std::string& name) const { return columns->indexOf(name); }

// =============================================================================== TlargeDbf

TlargeDbf::TlargeDbf() : fcolumns(std::make_unique<Tcolumns>()), fvalues(std::make_unique<TStringList>()) {}

TlargeDbf::~TlargeDbf() {
  if (f >= 0) fileHandleClose(f);
}

void TlargeDbf::setname(const std::string& value) {
  if (f >= 0) fileHandleClose(f);
  f = -1;
  fname = value;
  fcolumns->clear();
  fvalues->clear();
  position.clear();
  frecords = 0;
  frow = -1;
  headersize = recordsize = 0;
  f = fileHandleOpen(value, false);
  if (f < 0) return;
  dbf::Layout layout;
  dbf::readHeaderOfHandle(value, f, layout);
  if (layout.recordsize == 0) return;
  headersize = layout.headersize;
  recordsize = layout.recordsize;
  frecords = static_cast<int32_t>(layout.numOfRecords);
  markedCodepage = layout.codepage;
  textCodepage_ = !markedCodepage.empty() ? markedCodepage : os->useOEM ? dbf::utf8OrOem : std::string();
  dbf::fillColumns(layout, *fcolumns, position);
  buf.resize(recordsize);
}

void TlargeDbf::goToRow(int32_t n) {
  if (f < 0 || n < 0 || n >= frecords) return;
  int64_t at = int64_t(headersize) + int64_t(n) * recordsize + 1;
  if (fileHandleSeek(f, at, 0) != at) return;
  if (fileHandleRead(f, buf.data(), recordsize - 1) != recordsize - 1) return;
  frow = n;
  fvalues->clear();
  for (int i = 0; i < fcolumns->getcount(); ++i) {
    const Tcolumn& c = *fcolumns->getitem(i);
    fvalues->add(dbf::decodeCell(buf.data() + position[static_cast<size_t>(i)] - 1, c.dbfwidth, c, textCodepage_));
  }
}

void getDBFcolumns(std::unique_ptr<Tcolumns>& columns, const std::string& filename) {
  TreadDbf r;
  r.setfname(filename);
  columns = std::make_unique<Tcolumns>();
  columns->assign(*r.columns);
}
