// Column operations of `Tdbf`: reordering and renaming in place; inserting, deleting and
// amending by building the new table beside the old one and renaming it over it, so that a
// failure at any step leaves the table as it was.
#include "platform/p_codepage.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_stream.h"
#include "services/r_date.h"
#include "storage/r_dbase_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {
// puts a finished file in place of the old one in one step (rename replaces the target)
bool replaceByRename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}
// upper-cased, cut to the bytes a field's name holds, every blank (trailing ones too) made "_"
std::string fieldName(const std::string& name) {
  std::string n = utf8Prefix(name, dbf::maxFieldName);
  for (char& c : n) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c == ' ') c = '_';
  }
  return n;
}

struct NewField {
  char letter = 'C';
  int width = 0;
  int decplaces = 0;
  std::string value;    // what every existing row gets
};

NewField newField(int32_t dType, int dplaces, int width) {
  NewField n;
  switch (dType) {
    // of the integer codes only 3 starts at 0; the others start empty
    case ftSmallint:
    case ftWord: n = {'N', 12, 0, std::string()}; break;
    case ftInteger: n = {'N', 12, 0, "0"}; break;
    case ftBoolean: n = {'L', 1, 0, "N"}; break;
    case ftFloat: n = {'N', dplaces + 12, dplaces, Tos::DoubleToStrUK(dplaces, 0.0)}; break;
    case ftDate:
    case ftTime:
    case ftDateTime: n = {'D', 8, 0, std::string()}; break;
    default: n = {'C', width, 0, std::string()}; break;
  }
  if (dType == ftDate) {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    n.value = dbf::DateAsDBFstring(y, m, d);
  }
  n.value = dbf::padRight(n.value, n.width);
  return n;
}
}  // namespace

void Tdbf::swapColumns(int a, int b) {
  std::vector<int32_t> old = position;
  columns->Swap(a, b);
  if (readonly || f < 0) {
    // nothing moves in the file: the columns keep reading their own bytes
    std::swap(position[static_cast<size_t>(a)], position[static_cast<size_t>(b)]);
    return;
  }
  char da[32], db[32];
  readAt(32 + 32 * int64_t(a), da, 32);
  readAt(32 + 32 * int64_t(b), db, 32);
  writeAt(32 + 32 * int64_t(a), db, 32);
  writeAt(32 + 32 * int64_t(b), da, 32);
  // the new offsets, and where each field's bytes are now
  std::vector<int32_t> from(old.size());
  int32_t p = 1;
  for (int i = 0; i < cols(); ++i) {
    position[static_cast<size_t>(i)] = p;
    p += columns->getitem(i)->dbfwidth;
    from[static_cast<size_t>(i)] = old[static_cast<size_t>(i == a ? b : i == b ? a : i)];
  }
  std::vector<char> rec(recordsize), out(recordsize);
  for (int32_t r = 0; r < actualrows; ++r) {
    if (!readAt(rowOffset(r), rec.data(), recordsize)) break;
    out = rec;
    for (int i = 0; i < cols(); ++i)
      std::memcpy(out.data() + position[static_cast<size_t>(i)], rec.data() + from[static_cast<size_t>(i)],
                  static_cast<size_t>(columns->getitem(i)->dbfwidth));
    writeAt(rowOffset(r), out.data(), recordsize);
  }
}

void Tdbf::MoveColumnLeft(int col) {
  if (col < 1 || col >= cols()) return;
  swapColumns(col - 1, col);
}

void Tdbf::renameColumn(int col, const std::string& newname) {
  std::string n = fieldName(newname);
  columns->getitem(col)->name = n;
  if (readonly || f < 0) return;
  std::string page = markedCodepage.empty() ? std::string("CP850") : markedCodepage;
  std::string raw = page == "UTF-8" ? n : utf8ToCodepage(n, page).substr(0, dbf::maxFieldName);
  char d[11] = {};
  std::memcpy(d, raw.data(), std::min<size_t>(raw.size(), 11));
  writeAt(32 + 32 * int64_t(col), d, 11);
}

bool Tdbf::replaceTable(const std::string& built) {
  close();
  bool ok = replaceByRename(built, openedName_);
  if (!ok) deleteFile(built);
  // reopen what is now under the table's name (the old table when the rename failed)
  f = fileHandleOpen(openedName_, !readonly);
  columns->clear();
  position.clear();
  if (f >= 0) readheader();
  return ok;
}

bool Tdbf::rebuild(TdbfMake& make, const std::function<void(const std::string& record, std::string& out)>& convert) {
  if (f < 0 || readonly) return false;
  std::string stem = openedName_;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > stem.rfind('/')) stem.resize(dot);
  std::string built = stem + "~rebuild.dbf";
  make.shownName = openedName_;
  if (!make.save(built)) return false;
  std::string builtCpg = stem + "~rebuild.cpg";
  if (fileExists(builtCpg)) deleteFile(builtCpg);
  std::string head;
  if (!readFileBytes(built, head) || head.size() < 32) {
    deleteFile(built);
    return false;
  }
  // the new table keeps the code page of the old one
  char oldHead[32];
  if (readAt(0, oldHead, 32)) head[29] = oldHead[29];
  uint32_t rows = static_cast<uint32_t>(actualrows);
  std::memcpy(head.data() + 4, &rows, 4);
  bool ok;
  {
    TwriteStream out(built);
    out.write(head.data(), static_cast<int64_t>(head.size()));
    const int32_t chunk = std::max<int32_t>(1, 4000000 / std::max<int>(1, recordsize));
    std::vector<char> block(static_cast<size_t>(chunk) * recordsize);
    std::string rec, converted;
    ok = true;
    for (int32_t r = 0; r < actualrows && ok; r += chunk) {
      int32_t n = std::min(chunk, actualrows - r);
      if (!readAt(rowOffset(r), block.data(), int64_t(n) * recordsize)) {
        ok = false;
        break;
      }
      for (int32_t i = 0; i < n; ++i) {
        rec.assign(block.data() + size_t(i) * recordsize, recordsize);
        converted.clear();
        convert(rec, converted);
        out.write(converted.data(), static_cast<int64_t>(converted.size()));
      }
    }
    ok = out.commit() && ok;
  }
  if (!ok) {
    deleteFile(built);
    return false;
  }
  return replaceTable(built);
}

int Tdbf::generateDefinition(const std::string& target, int col, const std::string& name, int dplaces, int width,
                             int32_t dType) {
  // a table open for reading takes no restructuring, its definition file included
  if (readonly) return 0;
  std::string text;
  NewField nf = newField(dType, dplaces, width);
  // only a date is a date field here; times are text of the width given
  if (nf.letter == 'D' && dType != ftDate) nf = {'C', width, 0, std::string()};
  auto line = [](const std::string& n, int w, char l, int d) {
    return n + "," + std::to_string(w) + "," + std::string(1, l) + "," + std::to_string(d) + "\r\n";
  };
  std::string newLine = line(fieldName(name), nf.width, nf.letter, nf.decplaces);
  for (int i = 0; i < cols(); ++i) {
    const Tcolumn& c = *columns->getitem(i);
    if (col >= 10000 && i == col - 10000) {
      text += newLine;
      continue;
    }
    if (dType == -1 && i == col) continue;
    if (dType != -1 && col < 10000 && i == col) text += newLine;
    text += line(c.name, c.dbfwidth, getFtype(c.fttype), c.decplaces);
  }
  if (dType != -1 && col == cols()) text += newLine;
  writeFileAtomic(target, text);
  return nf.width;
}

bool Tdbf::InsertColumn(int col, int32_t dType, const std::string& name, int dplaces, int width) {
  if (readonly || f < 0) return false;
  NewField nf = newField(dType, dplaces, width);
  if (col < 0) col = cols();
  TdbfMake make;
  for (int i = 0; i <= cols(); ++i) {
    if (i == col) make.add(name, nf.letter, nf.width, nf.decplaces);
    if (i < cols()) {
      const Tcolumn& c = *columns->getitem(i);
      make.add(c.name, getFtype(c.fttype), c.dbfwidth, c.decplaces);
    }
  }
  const size_t at = col < cols() ? static_cast<size_t>(position[static_cast<size_t>(col)]) : recordsize;
  const std::string value = nf.value;
  return rebuild(make, [at, &value](const std::string& rec, std::string& out) {
    out.append(rec, 0, at);
    out += value;
    out.append(rec, at, std::string::npos);
  });
}

bool Tdbf::DeleteColumn(int col) { return DeleteColumns(TiList{col}); }

bool Tdbf::DeleteColumns(const TiList& list) {
  if (readonly || f < 0) return false;
  std::vector<bool> gone(static_cast<size_t>(cols()), false);
  for (int32_t c : list)
    if (c >= 0 && c < cols()) gone[static_cast<size_t>(c)] = true;
  TdbfMake make;
  std::vector<std::pair<size_t, size_t>> kept;   // offset and width of each field kept
  for (int i = 0; i < cols(); ++i) {
    if (gone[static_cast<size_t>(i)]) continue;
    const Tcolumn& c = *columns->getitem(i);
    make.add(c.name, getFtype(c.fttype), c.dbfwidth, c.decplaces);
    kept.emplace_back(static_cast<size_t>(position[static_cast<size_t>(i)]), static_cast<size_t>(c.dbfwidth));
  }
  // every record keeps its flag: rows deleted stay deleted
  return rebuild(make, [&kept](const std::string& rec, std::string& out) {
    out += rec[0];
    for (const auto& [at, width] : kept) out.append(rec, at, width);
  });
}

bool Tdbf::AmendColumn(int col, int32_t dType, const std::string& name, int dplaces, int width) {
  if (readonly || f < 0) return false;
  // upper-cased and cut; its blanks stay as given (a new field's definition turns them into "_")
  std::string n = utf8Prefix(name, dbf::maxFieldName);
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  char letter = dType == ftString ? 'C' : dType == ftBoolean ? 'L' : dType == ftDate ? 'D' : 'N';
  Tcolumn& column = *columns->getitem(col);
  if (width == column.dbfwidth) {
    char d[32];
    if (!readAt(32 + 32 * int64_t(col), d, 32)) return false;
    std::string page = markedCodepage.empty() ? std::string("CP850") : markedCodepage;
    std::string raw = page == "UTF-8" ? n : utf8ToCodepage(n, page).substr(0, dbf::maxFieldName);
    std::memset(d, 0, 11);
    std::memcpy(d, raw.data(), std::min<size_t>(raw.size(), 11));
    d[11] = letter;
    d[16] = static_cast<char>(width & 0xFF);
    d[17] = static_cast<char>(dplaces & 0xFF);
    if (!writeAt(32 + 32 * int64_t(col), d, 32)) return false;
    column.name = n;
    column.fttype = dbf::typeOfLetter(letter, dplaces);
    column.dbfwidth = width;
    column.decplaces = dplaces;
    return true;
  }
  TdbfMake make;
  for (int i = 0; i < cols(); ++i) {
    const Tcolumn& c = *columns->getitem(i);
    // the new field takes the width its values are padded to below, whatever the type's usual
    // width, so that every record keeps its fields where the header says they are
    if (i == col) make.add(n, letter, width, letter == 'N' ? dplaces : 0);
    else make.add(c.name, getFtype(c.fttype), c.dbfwidth, c.decplaces);
  }
  const char from = getFtype(column.fttype);
  const size_t at = static_cast<size_t>(position[static_cast<size_t>(col)]);
  const size_t oldWidth = static_cast<size_t>(column.dbfwidth);
  const int places = letter == 'N' ? dplaces : 0;
  return rebuild(make, [=](const std::string& rec, std::string& out) {
    std::string v = dbf::trimCell(rec.data() + at, static_cast<int>(oldWidth));
    std::string value;
    bool number = false;
    double d = 0;
    if (from == 'C' && letter == 'L') value = !v.empty() && (v[0] == 'Y' || v[0] == 'y') ? "Y" : "N";
    else if (from == 'C' && letter == 'N') {
      if (!dbf::parseDouble(v, d)) d = 0;
      value = Tos::DoubleToStrUK(places, d);
      number = true;
    } else if (from == 'L' && letter == 'C') value = v == "Y" ? "Yes" : "No";
    else if (from == 'L' && letter == 'N') {
      value = Tos::DoubleToStrUK(places, v == "Y" ? 1.0 : 0.0);
      number = true;
    } else if (from == 'N' && letter == 'L') value = dbf::parseDouble(v, d) && d != 0 ? "Y" : "N";
    else if (from == 'N' && letter == 'N') {
      if (!dbf::parseDouble(v, d)) d = 0;
      value = Tos::DoubleToStrUK(places, d);
      number = true;
    } else value = v;
    out.append(rec, 0, at);
    out += number ? dbf::padLeft(value, width) : dbf::padRight(value, width);
    out.append(rec, at + oldWidth, std::string::npos);
  });
}
