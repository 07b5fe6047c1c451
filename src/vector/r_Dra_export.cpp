// Attribute export of an object list: its attribute table, without geometry, as a dBase or
// CSV file, optionally with the built-in columns, and the export of chosen columns and
// pseudo-columns. CSV fields that hold a quote, a comma or a line break are quoted with
// their quotes doubled, so that every row reads back with the fields it was written with.
// Files are written beside their targets and put in place when complete.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_base_filekinds.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_file.h"
#include "vector/r_draDb.h"

#include <algorithm>
#include <filesystem>

namespace {


// Changes only the bytes a to z, so 'a' (97) becomes 'A' (65), while the bytes of UTF-8 letters
// beyond ASCII pass through as they are.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Wraps the text in quotes and writes each inner quote twice: 5" pipe becomes "5"" pipe". Empty
// text gives a pair of quotes, so the field is still there.
std::string csvQuoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
// a field quoted only when it must be
std::string field(const std::string& s) {
  return s.find_first_of(",\"\r\n") == std::string::npos ? s : csvQuoted(s);
}

// Gives an empty word for other types; the CSV branch of the first SaveAttributes writes "unknown"
// in that case. The longest word has 7 letters and so fits the 12-wide OBTYPE field.
std::string typeWord(int32_t t) {
  switch (t) {
    case obPoint: return "point";
    case obLine: return "line";
    case obPolygon: return "polygon";
    case obText: return "text";
    default: return "";
  }
}

// Zero, negative zero included, is written as a bare 0.
std::string measure(double v) { return v == 0 ? std::string("0") : Tos::DoubleToStrUK(2, v); }

// Keeps the extension last, so roads.dbf is written as roads.part~.dbf. The part file lies in the
// target's own folder, which lets putInPlace finish with a plain rename.
std::string partName(const std::string& target) {
  std::string ext = extractFileExt(target);
  return target.substr(0, target.size() - ext.size()) + ".part~" + ext;
}

// says which texts did not fit their fields
void tellCut(const Tdbf& t, const std::string& shownName) {
  const std::string cut = t.cutReport(shownName);
  if (cut.empty()) return;
  log(cut);
  yo(cut);
}

// Ends every table and CSV export. With ok false it only clears away the part file and leaves an
// existing target alone. The result is true only when the target is in place.
bool putInPlace(const std::string& part, const std::string& target, bool ok) {
  // a table goes with its code-page mark
  if (ok && lowerAscii(extractFileExt(target)) == ".dbf") return dbf::putInPlace(part, target);
  // The code-page mark is a second file beside the part table, and the deletion further down
  // removes only the table itself.
  if (!ok && lowerAscii(extractFileExt(target)) == ".dbf") deleteFile(dbf::cpgName(part));
  if (ok) {
    // the rename replaces the old file in one step
    std::error_code ec;
    // The error_code form reports a failed rename in ec instead of throwing, so the part file can
    // still be deleted and false returned.
    std::filesystem::rename(part, target, ec);
    ok = !ec;
  }
  // Reached both after a failed write and after a failed rename.
  if (!ok) deleteFile(part);
  return ok;
}

}  // namespace

// Collects the objects first, then writes the built-in fields followed by the list's own columns.
// When both flags are set, includeIntrinsicAttributes wins, and the id appears once, as one of its
// seven fields.
bool TgobArray::SaveAttributes(const std::string& filename, bool withid, bool includeIntrinsicAttributes,
                               bool onlyselected, const TiList* rows) {
  // A list without columns can still be exported when the id or the built-in fields are asked for.
  const bool any = hasColumns() || includeIntrinsicAttributes || withid;
  if (!any) return false;
  const int kind = Tos::getFileType(filename);
  if (kind != fileDbase && kind != fileCsv) return false;
  setproc("SaveAttributes");
  std::vector<Tgob*> objects;
  // A given row list overrides onlyselected. Rows come out in list order and once each: rows 5, 2,
  // 2 export objects 2 and 5. An index outside the list matches nothing.
  if (rows) {
    for (int i = 0; i < getcount(); ++i)
      if (std::find(rows->begin(), rows->end(), i) != rows->end()) objects.push_back(getItem(i));
  } else {
    for (int i = 0; i < getcount(); ++i) {
      Tgob* g = getItem(i);
      if (!onlyselected || g->state == gsSelected) objects.push_back(g);
    }
  }
  const int ncols = hasColumns() ? fcolumns->getcount() : 0;
  const std::string part = partName(filename);
  bool ok = true;
  if (kind == fileDbase) {
    // Removes a part file left under this name by an earlier run before the new table is made
    // there.
    deleteFile(part);
    TdbfMake make;
    int first = 0;
    // Starts at 1 so that a list without captions still gets a CAPTION field of some width.
    size_t longestCaption = 1;
    // Field widths are fixed once the table is saved, so every value is measured before that, in a
    // pass of its own.
    for (Tgob* g : objects) {
      longestCaption = std::max(longestCaption, g->getcaption().size());
      for (int c = 0; c < ncols; ++c) make.measure(c, g->getcol(c));
    }
    // The order of these calls sets the field numbers used when the rows are filled, 0 for OBTYPE
    // to 6 for STYLENUM. A field added or moved here needs the same change there and in first.
    if (includeIntrinsicAttributes) {
      make.add("OBTYPE", 'C', 12, 0);
      // as wide as the longest caption, like every text field written, so that none is cut
      make.add("CAPTION", 'C', static_cast<int>(std::min<size_t>(longestCaption, dbf::maxTextWidth)), 0);
      make.add("ID", 'C', 12, 0);
      make.add("METRES2", 'N', 16, 2);
      make.add("HECTARES", 'N', 16, 2);
      make.add("LINELENGTH", 'N', 16, 2);
      make.add("STYLENUM", 'N', 8, 0);
      // Own column c is stored in field first + c, so column 2 lands in field 9 behind the seven
      // built-in fields, or in field 3 behind the id alone.
      first = 7;
    } else if (withid) {
      make.add("ID", 'C', 12, 0);
      first = 1;
    }
    if (ncols > 0) make.add(*fcolumns);
    make.shownName = filename;
    ok = make.save(part);
    if (ok) {
      Tdbf t;
      t.setfname(part);
      // The saved table is opened again under its part name to be filled; a negative handle means
      // that it did not open.
      ok = t.f >= 0;
      for (Tgob* g : objects) {
        if (!ok) break;
        int32_t row = t.addrow();
        ok = row >= 0;
        if (ok && includeIntrinsicAttributes) {
          t.setStringValue(0, row, typeWord(g->obType()));
          t.setStringValue(1, row, g->getcaption());
          t.setStringValue(2, row, g->getid());
          const double area = g->getarea();
          t.setDoubleValue(3, row, area);
          // A hectare is 10000 square metres: an area of 25000 is stored as 2.5.
          t.setDoubleValue(4, row, area / 10000);
          t.setDoubleValue(5, row, g->getlength());
          ok = t.setIntegerValue(6, row, g->styleNumber);
        } else if (ok && withid) {
          ok = t.setStringValue(0, row, g->getid());
        }
        for (int c = 0; c < ncols && ok; ++c) {
          std::string v = g->getcol(c);
          // An empty entry is not written, so its field stays as addrow left it.
          if (!v.empty()) ok = t.setStringValue(first + c, row, v);
        }
      }
      tellCut(t, filename);
    }
  } else {
    std::string text;
    std::string names;
    for (int c = 0; c < ncols; ++c) names += (c ? "," : "") + csvQuoted(fcolumns->getName(c));
    if (includeIntrinsicAttributes)
      text = "object type,caption,id,metres2,hectares,length,style number" + (ncols ? "," + names : std::string());
    else if (withid)
      text = ncols ? "id," + names : std::string("id");
    else
      text = names;
    text += "\r\n";
    for (Tgob* g : objects) {
      std::string attributes;
      for (int c = 0; c < ncols; ++c) {
        // the entry as stored (numbers as they were typed); the quotes a stored entry holding a
        // comma carries are the file's own quoting here
        std::string v = c < g->dataCount() ? plainValue(g->getDataList()[c]) : std::string();
        // Text columns are quoted even when empty or plain; the other columns only when their
        // content calls for it.
        attributes += (c ? "," : "") + (fcolumns->getitem(c)->fttype == ftString ? csvQuoted(v) : field(v));
      }
      std::string line;
      if (includeIntrinsicAttributes) {
        const int32_t t = g->obType();
        // An object of another type still gets its row, with the word "unknown", an empty caption
        // and id, and zero measures.
        const bool known = t == obPoint || t == obLine || t == obPolygon || t == obText;
        double area = 0, ha = 0, length = 0;
        if (t == obLine) length = g->getlength();
        // The commas join all three assignments under the one condition. Points and texts thus
        // keep three zeros, a line has only a length, and a polygon has area, hectares and length.
        if (t == obPolygon) area = g->getarea(), ha = area / 10000, length = g->getlength();
        line = (known ? typeWord(t) : std::string("unknown")) + "," +
               csvQuoted(known ? Tos::Bartext(g->getcaption()) : std::string()) + "," +
               csvQuoted(known ? g->getid() : std::string()) + "," + measure(area) + "," + measure(ha) + "," +
               measure(length) + "," + std::to_string(g->styleNumber);
        // every row has as many fields as the header
        if (ncols) line += "," + attributes;
      } else if (withid) {
        line = csvQuoted(g->getid());
        if (ncols) line += "," + attributes;
      } else {
        line = attributes;
      }
      text += line + "\r\n";
    }
    ok = writeFileAtomic(part, text);
  }
  ok = putInPlace(part, filename, ok);
  setproc("");
  return ok;
}

// A code of 0 or more in colList is the index of an own column; a negative one names a value taken
// from the object. The fields follow the order of colList. The file type decides between a drawing
// with fewer columns, a dBase table and a CSV file.
bool TgobArray::SaveAttributes(const std::string& filename, const TiList& colList) {
  // These names become dBase field names, which may have at most ten characters.
  static const std::vector<std::pair<int32_t, const char*>> pseudo = {
      {-17, "SERIAL"},  {-12, "SEEDY_M"}, {-11, "SEEDX_M"}, {-10, "CAPTION"}, {-9, "ACRES"},   {-8, "AREA_HA"},
      {-6, "LENGTH_M"}, {-5, "AREA_M2"},  {-4, "ID"},       {-3, "OBTYPE"},   {-2, "STYLENUM"}};
  const int ncols = hasColumns() ? fcolumns->getcount() : 0;
  // Returns an empty name for a column index past the end and for a negative code that is not in
  // the table, and the loop below drops such codes.
  auto exportName = [&](int32_t code) -> std::string {
    if (code >= 0) return code < ncols ? upperAscii(fcolumns->getName(code)) : std::string();
    for (auto& [c, n] : pseudo)
      if (c == code) return n;
    return std::string();
  };
  TiList codes;
  std::vector<std::string> names;
  for (int32_t code : colList) {
    std::string n = exportName(code);
    if (n.empty()) continue;
    // Field names must differ without regard to case, and the first one wins. With codes -4 and 0
    // and a column 0 called "id", the column is dropped because ID is taken.
    if (std::any_of(names.begin(), names.end(), [&](const std::string& o) { return lowerAscii(o) == lowerAscii(n); }))
      continue;
    // codes and names grow together, so index k means the same field in both, and in the table
    // written from them.
    codes.push_back(code);
    names.push_back(n);
  }
  const int kind = Tos::getFileType(filename);
  if (kind == fileDrawing) {
    TgobArray out;
    std::vector<int32_t> withColumn;
    for (int32_t code : codes) {
      // Only the seed coordinates and the own columns become columns of the new drawing; the other
      // negative codes add none. withColumn records which code stands behind each new column.
      if (code == -12 || code == -11) {
        out.addColumn(code == -12 ? "SEEDY_M" : "SEEDX_M", "", ftFloat);
        withColumn.push_back(code);
      } else if (code >= 0) {
        out.getColumns().Add(fcolumns->columnDef(code));
        withColumn.push_back(code);
      }
    }
    for (int i = 0; i < getcount(); ++i) {
      Tgob* g = getItem(i);
      Tgob& copy = *out.getItem(out.add());
      copy.assign(*g);
      // The entries copied from the source follow its full set of columns. They are cleared so
      // that entry k matches new column k: for codes 2 and -12, entry 0 holds old column 2 and
      // entry 1 holds seedy.
      copy.getDataList().clear();
      for (size_t k = 0; k < withColumn.size(); ++k) {
        int32_t code = withColumn[k];
        if (code < 0) {
          // getseed has to run before seedx and seedy are read; it is called on the source object,
          // not on the copy.
          getseed(*g);
          copy.setcol(static_cast<int32_t>(k), Tos::DoubleToStrUK(3, code == -12 ? g->seedy : g->seedx));
        } else {
          copy.setcol(static_cast<int32_t>(k), g->getcol(code));
        }
      }
    }
    return SaveDraFile(out, filename);
  }
  if (kind != fileDbase && kind != fileCsv) return false;
  const std::string part = partName(filename);
  bool ok = true;
  if (kind == fileDbase) {
    deleteFile(part);
    TdbfMake make;
    size_t longestCaption = 1;
    for (int i = 0; i < getcount(); ++i) {
      Tgob* g = getItem(i);
      // Measured after Bartext, because that is the form of the caption stored below.
      longestCaption = std::max(longestCaption, Tos::Bartext(g->getcaption()).size());
      for (size_t k = 0; k < codes.size(); ++k)
        if (codes[k] >= 0) make.measure(codes[k], g->getcol(codes[k]));
    }
    for (size_t k = 0; k < codes.size(); ++k) {
      switch (codes[k]) {
        case -17: make.add(names[k], 'N', 8, 0); break;
        case -12:
        case -11:
        case -9:
        case -8:
        case -6:
        case -5: make.add(names[k], 'N', 12, 2); break;
        // as wide as the longest caption, like every text field written, so that none is cut
        case -10: make.add(names[k], 'C', static_cast<int>(std::min<size_t>(longestCaption, dbf::maxTextWidth)), 0); break;
        case -4:
        case -3: make.add(names[k], 'C', 12, 0); break;
        case -2: make.add(names[k], 'N', 8, 0); break;
        // Only own columns get here, since each negative code that has a name has its own case.
        // The code goes along so that the width measured under the same number can be found.
        default: make.add(*fcolumns->getitem(codes[k]), codes[k]); break;
      }
    }
    make.shownName = filename;
    ok = make.save(part);
    if (ok) {
      Tdbf t;
      t.supressOEM = true;
      t.setfname(part);
      ok = t.f >= 0;
      for (int i = 0; i < getcount() && ok; ++i) {
        Tgob* g = getItem(i);
        int32_t row = t.addrow();
        ok = row >= 0;
        for (size_t k = 0; k < codes.size() && ok; ++k) {
          const int c = static_cast<int>(k);
          switch (codes[k]) {
            case -12:
            case -11:
              getseed(*g);
              t.setDoubleValue(c, row, codes[k] == -12 ? g->seedy : g->seedx);
              break;
            case -10: t.setStringValue(c, row, Tos::Bartext(g->getcaption())); break;
            case -4: t.setStringValue(c, row, g->getid()); break;
            case -3: t.setStringValue(c, row, typeWord(g->obType())); break;
            case -2: t.setIntegerValue(c, row, g->styleNumber); break;
            // Serial number, acres, hectares, length and area have no case of their own, so their
            // negative codes go to getcol just as column indexes do.
            default:
              t.setStringValue(c, row, g->getcol(codes[k]));
              break;
          }
        }
      }
      tellCut(t, filename);
    }
  } else {
    log(filename + " " + std::to_string(getcount()));
    std::string text;
    // Headings differ from the table's field names: own columns keep their case, and negative
    // codes take their text from colTypeStr. The names gathered above serve here only to drop
    // duplicates.
    for (size_t k = 0; k < codes.size(); ++k)
      text += (k ? "," : "") + csvQuoted(codes[k] < 0 ? colTypeStr(codes[k]) : fcolumns->getName(codes[k]));
    text += "\r\n";
    for (int i = 0; i < getcount(); ++i) {
      Tgob* g = getItem(i);
      std::string line;
      for (size_t k = 0; k < codes.size(); ++k) {
        const int32_t code = codes[k];
        // Captions and text columns are always quoted. An id is not counted as text here, so it is
        // quoted only when it holds a comma, a quote or a line break.
        const bool isText = code == -10 || (code >= 0 && fcolumns->getitem(code)->fttype == ftString);
        std::string v = gobValue(*g, code);
        line += (k ? "," : "") + (isText ? csvQuoted(Tos::Bartext(v)) : field(v));
      }
      text += line + "\r\n";
    }
    ok = writeFileAtomic(part, text);
    log("end saveAttributes");
  }
  return putInPlace(part, filename, ok);
}
