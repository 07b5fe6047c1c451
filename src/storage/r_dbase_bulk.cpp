// Bulk operations of `Tdbf` driven by lists of identifiers, and fields appended from a
// definition file.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "storage/r_csv.h"
#include "storage/r_dbase_internal.h"

#include <cstring>
#include <filesystem>

namespace {
// Gives the trimmed, non-blank lines as UTF-8. A file that can't be read gives the same empty list
// as an empty one, so callers can't tell the two apart.
std::vector<std::string> fileLines(const std::string& file) {
  std::vector<std::string> out;
  std::string bytes;
  if (!readFileBytes(file, bytes)) return out;
  TStringList l;
  l.setText(fileTextToUtf8(bytes));
  for (int i = 0; i < l.count(); ++i)
    if (!Tos::Trim(l[i]).empty()) out.push_back(Tos::Trim(l[i]));
  return out;
}

bool writeWhole(const std::string& target, const std::string& text) { return writeFileAtomic(target, text); }

// a line's comma-separated fields: a quoted one may hold commas, and its doubled quotes
// stand for one, so that a text stored with quotes is found by its written form
std::vector<std::string> fieldsOf(const std::string& line) {
  auto records = csv::parse(line);
  std::vector<std::string> f = records.empty() ? std::vector<std::string>{} : records[0];
  for (std::string& s : f) s = Tos::Trim(s);
  return f;
}

// an identifier line: one field, quoted when it holds commas or quotes
std::string identifierOf(const std::string& line) {
  // An unquoted line is taken whole, commas included: 12,5 is looked up as "12,5", while "12,5" in
  // quotes is parsed first and gives the same text.
  if (line.empty() || line[0] != '"') return line;
  std::vector<std::string> f = fieldsOf(line);
  return f.empty() ? std::string() : f[0];
}
}  // namespace

// Rows come out in the order of the list, and an identifier listed twice is copied twice.
// Identifiers not found are skipped; if none is found, the extract is still made, with no rows.
bool Tdbf::makeExtract(const std::string& target, const TStringList& IDlist, int idcol) {
  if (f < 0 || IDlist.count() == 0) return false;
  TiList rows;
  for (int i = 0; i < IDlist.count(); ++i) {
    int32_t r = findRowFromValue(idcol, identifierOf(IDlist[i]));
    if (r >= 0) rows.push_back(r);
  }
  std::string text;
  for (int i = 0; i < cols(); ++i) {
    const Tcolumn& c = *columns->getitem(i);
    // Name, width, type letter, decimals: the order in which appendcolumns reads a definition
    // line, e.g. NAME,20,C,0.
    text += c.name + "," + std::to_string(c.dbfwidth) + "," + std::string(1, getFtype(c.fttype)) + "," +
            std::to_string(c.decplaces) + "\r\n";
  }
  TdbfMake make;
  writeWhole(make.filename, text);
  if (!make.save(target)) return false;
  std::string head;
  if (!readFileBytes(target, head)) return false;
  uint32_t n = static_cast<uint32_t>(rows.size());
  // Bytes 4 to 7 of a dBase header hold the record count, which must match the rows written after
  // the header.
  std::memcpy(head.data() + 4, &n, 4);
  // the rows' bytes are in this table's code page: the extract carries its marks
  char mine[32];
  if (readAt(0, mine, 32)) head[29] = mine[29];
  std::string part = target + ".part";
  {
    TwriteStream out(part);
    out.write(head.data(), static_cast<int64_t>(head.size()));
    std::vector<char> rec(recordsize);
    // Records are copied as raw bytes, without decoding, which relies on the extract having the
    // same fields in the same order and widths.
    for (int32_t r : rows)
      if (readAt(rowOffset(r), rec.data(), recordsize)) out.write(rec.data(), recordsize);
    if (!out.commit()) {
      deleteFile(part);
      return false;
    }
  }
  copyMarksTo(target);
  std::error_code ec;
  std::filesystem::rename(part, target, ec);
  return !ec;
}

bool Tdbf::makeExtract(const std::string& target, const std::string& IDlistFile, int idcol) {
  TStringList list;
  for (const std::string& s : fileLines(IDlistFile)) list.add(s);
  return makeExtract(target, list, idcol);
}

// Writes no header line. An empty IDlistFile means every row not marked deleted; otherwise rows
// follow the order of the identifiers.
bool Tdbf::listValues(const std::string& IDlistFile, int IDcol, const std::string& target, const std::string& names) {
  if (f < 0) return false;
  std::vector<int> wanted;
  std::string rest = names;
  while (!Tos::Trim(rest).empty()) {
    int c = ColumnFromName(Tos::getnext(rest));
    if (c >= 0) wanted.push_back(c);
  }
  // Tests the names given, not the columns found, so names that all fail to match do not turn into
  // a list of all columns.
  if (Tos::Trim(names).empty())
    for (int i = 0; i < cols(); ++i) wanted.push_back(i);
  TiList rows;
  if (IDlistFile.empty()) {
    for (int32_t r = 0; r < actualrows; ++r)
      if (validRow(r)) rows.push_back(r);
  } else {
    for (const std::string& id : fileLines(IDlistFile)) {
      int32_t r = findRowFromValue(IDcol, identifierOf(id));
      if (r >= 0) rows.push_back(r);
    }
  }
  std::string text;
  for (int32_t r : rows) {
    std::string line;
    for (size_t k = 0; k < wanted.size(); ++k) line += (k ? "," : "") + csv::field(getString(wanted[k], r));
    text += line + "\r\n";
  }
  return writeWhole(target, text);
}

bool Tdbf::updateData(const std::string& IDListFile, const std::string& names, int idcol) {
  if (f < 0 || readonly) return false;
  std::vector<int> target;
  // Unknown names stay in the list as -1, so that the values after them still meet their own
  // columns.
  std::string rest = names;
  while (!Tos::Trim(rest).empty()) target.push_back(ColumnFromName(Tos::getnext(rest)));
  bool any = false;
  for (const std::string& line : fileLines(IDListFile)) {
    // This f hides the table's file handle of the same name until the end of the loop body.
    std::vector<std::string> f = fieldsOf(line);
    if (f.empty()) continue;
    int32_t r = findRowFromValue(idcol, f[0]);
    if (r < 0) continue;
    // A short line leaves its remaining columns untouched, and surplus values are ignored. The
    // write stands before "|| any", or it would be skipped after the first success.
    for (size_t k = 0; k < target.size() && k + 1 < f.size(); ++k)
      if (target[k] >= 0) any = setStringValue(target[k], r, f[k + 1]) || any;
  }
  return any;
}

bool Tdbf::deleteData(const std::string& IDListFile, int idcol) {
  if (f < 0 || readonly) return false;
  bool any = false;
  // Each identifier is looked up only when its turn comes, because deleteRow moves the later rows
  // up: with matches in rows 2 and 5, the second is in row 4 once the first is gone.
  for (const std::string& id : fileLines(IDListFile)) {
    int32_t r = findRowFromValue(idcol, identifierOf(id));
    if (r >= 0) any = deleteRow(r) || any;
  }
  return any;
}

bool Tdbf::appendcolumns(const std::string& definition) {
  if (f < 0 || readonly) return false;
  TdbfMake make;
  for (int i = 0; i < cols(); ++i) {
    const Tcolumn& c = *columns->getitem(i);
    make.add(c.name, getFtype(c.fttype), c.dbfwidth, c.decplaces);
  }
  // Taken before rebuild, which rereads the columns and so changes cols().
  const int before = cols();
  size_t extra = 0;
  for (std::string line : fileLines(definition)) {
    std::string name = Tos::getnext(line);
    // A field the table already has is left as it is, so its line adds nothing to the record.
    if (ColumnFromName(name) >= 0) continue;
    int width = Tos::StrToInt(Tos::getnext(line));
    std::string letter = Tos::getnext(line);
    int dec = Tos::StrToInt(Tos::getnext(line));
    make.add(name, letter.empty() ? 'C' : letter[0], width, dec);
    // A dBase field descriptor keeps the width in one byte, so only the low eight bits count: 300
    // adds 44.
    extra += static_cast<size_t>(width & 0xFF);
  }
  // The old fields keep their order and widths at the front, so each record is its old bytes plus
  // room for the new fields: widths 10 and 20 add 30 zero bytes.
  if (!rebuild(make, [extra](const std::string& rec, std::string& out) {
        out = rec;
        out.append(extra, '\0');
      }))
    return false;
  // Runs on the reopened table and replaces the zero bytes with each type's default, such as 0, N
  // or today's date.
  for (int32_t r = 0; r < actualrows; ++r)
    for (int c = before; c < cols(); ++c) setdefault(c, r);
  return true;
}
