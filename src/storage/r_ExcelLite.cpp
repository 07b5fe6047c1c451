#include "storage/r_ExcelLite.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_zipread.h"
#include "platform/p_zipwrite.h"
#include "services/r_Data.h"
#include "services/r_date.h"
#include "services/r_zip.h"
#include "storage/r_csv.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "storage/r_xmlLite.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

// the tag without a namespace prefix: some writers prefix every tag of the sheet namespace
// (x:sheet, x:row, x:c), and such a workbook would otherwise list no sheet and read no row
std::string localName(const std::string& tag) {
  size_t c = tag.find(':');
  return c == std::string::npos ? tag : tag.substr(c + 1);
}

// a path inside the unpacked archive that cannot leave it
bool safePart(const std::string& part) {
  if (part.empty() || part[0] == '/') return false;
  std::string_view rest = part;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (piece == ".." || piece == ".") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// A new folder below the temporary folder's "Excel" folder, made by this call alone, so that
// two readers never unpack into, or delete, each other's parts. Its number is the name.
std::string makeWorkFolder(std::string& uid) {
  std::string base = os->getTempDir() + "Excel/";
  forceDirectories(base);
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 9998);
  for (int attempt = 0; attempt < 100000; ++attempt) {
    // after many taken numbers the names go on past the range rather than fail
    int n = attempt < 1000 ? pick(random) : 9999 + attempt;
    std::string d = base + std::to_string(n) + "/";
    if (createDir(d)) {
      uid = std::to_string(n);
      return d;
    }
  }
  return std::string();
}

struct TunpackedWorkbook {
  std::vector<std::string> names, parts;
  bool named = false;
};

// Copies the workbook into folder as "a.zip", unpacks it there and reads the sheet names
// and where each sheet is stored. False when it is not a readable archive, with why set.
bool unpack(const std::string& workbook, const std::string& folder, TunpackedWorkbook& out, std::string& why,
            bool keepCopy = false) {
  out = {};
  std::string zip = folder + "a.zip";
  if (!copyFile(workbook, zip, false)) {
    why = "it cannot be read";
    return false;
  }
  // A workbook's parts are XML, which packs ten or twenty to one: one that would unpack to
  // more than a hundred times its size (and more than 32 MB) is refused before it is unpacked.
  TunzipLimits limits;
  limits.maxEntries = 10000;
  limits.maxRatio = 100;
  limits.smallBytes = 32LL * 1024 * 1024;
  bool ok = unzipArchive(zip, folder, why, limits);
  // a reader keeps its copy in its work folder with the parts; a listing does not
  if (!keepCopy || !ok) deleteFile(zip);
  if (!ok) {
    // the archive's own words, about the workbook rather than its working copy
    for (size_t at = why.find(zip); at != std::string::npos; at = why.find(zip, at + workbook.size()))
      why.replace(at, zip.size(), workbook);
    if (fileSize(workbook) == 0) why = "it holds 0 bytes";
    return false;
  }
  std::string wb = folder + "xl/workbook.xml";
  if (fileExists(wb)) {
    std::vector<std::string> ids;
    try {
      TxmlLite x;
      x.setname(wb);
      std::string s;
      while (x.readNext(s)) {
        if ((x.xmlType() == TxmlLite::xmlStart || x.xmlType() == TxmlLite::xmlEmptyElement) && localName(x.tag()) == "sheet") {
          // the name as the user wrote it: "Trees &amp; shrubs" is "Trees & shrubs"
          out.names.push_back(Tos::decodeFromHTML(Tos::ReadS(x.getatt(), "name", "")));
          ids.push_back(Tos::ReadS(x.getatt(), "r:id", ""));
        }
      }
    } catch (const std::exception&) {
    }
    out.named = !out.names.empty();
    // where each sheet lives, from the workbook's relations; the n-th part otherwise. A sheet
    // moved or added between others keeps its part's number, so the n-th part may well hold
    // another sheet's cells.
    std::vector<std::pair<std::string, std::string>> rels;
    std::string relsFile = folder + "xl/_rels/workbook.xml.rels";
    if (fileExists(relsFile)) {
      try {
        TxmlLite x;
        x.setname(relsFile);
        std::string s;
        while (x.readNext(s))
          if ((x.xmlType() == TxmlLite::xmlStart || x.xmlType() == TxmlLite::xmlEmptyElement) &&
              localName(x.tag()) == "Relationship")
            rels.emplace_back(Tos::ReadS(x.getatt(), "Id", ""), Tos::ReadS(x.getatt(), "Target", ""));
      } catch (const std::exception&) {
      }
    }
    for (size_t i = 0; i < out.names.size(); ++i) {
      std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
      for (const auto& [id, target] : rels) {
        if (ids[i].empty() || id != ids[i]) continue;
        std::string t = target.rfind("/xl/", 0) == 0 ? target.substr(1) : "xl/" + target;
        if (safePart(t)) part = t;
      }
      out.parts.push_back(part);
    }
  }
  if (!out.named) {
    TStringList files;
    Tos::ShortFileList(folder + "xl/worksheets/", "xml", files);
    for (int i = 0; i < files.count(); ++i) {
      const std::string& f = files[i];
      out.names.push_back(f.substr(0, f.size() - 4));
      out.parts.push_back("xl/worksheets/" + f);
    }
  }
  return true;
}

int intOr(const std::string& s, int fallback) {
  int32_t v;
  return Tos::StrToInt(s, v) ? v : fallback;
}

// whether a number format shows a date: the built-in date formats, or a format code with a
// day, month or year outside quoted text and brackets (colours, elapsed times)
bool isDateFormat(int id, const std::string& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return id < 18 || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == '[') bracket = true;
    else if (c == ']') bracket = false;
    else if (!bracket && (c == 'd' || c == 'D' || c == 'y' || c == 'Y' || c == 'm' || c == 'M')) {
      // "m" beside hours or seconds is minutes
      if (c == 'm' || c == 'M') {
        size_t before = code.find_last_not_of("m: M", i == 0 ? 0 : i - 1);
        size_t after = code.find_first_not_of("mM: ", i);
        bool minutes = (i > 0 && before != std::string::npos && (code[before] == 'h' || code[before] == 'H')) ||
                       (after != std::string::npos && (code[after] == 's' || code[after] == 'S'));
        if (minutes) continue;
      }
      return true;
    }
  }
  return false;
}

// the cell styles of a workbook whose number format shows a date
std::vector<bool> dateStylesOf(const std::string& stylesFile) {
  std::vector<bool> out;
  if (!fileExists(stylesFile)) return out;
  try {
    TxmlLite x;
    x.setname(stylesFile);
    std::vector<std::pair<int, std::string>> formats;
    bool inCellXfs = false;
    std::string s;
    while (x.readNext(s)) {
      const int t = x.xmlType();
      const std::string tag = localName(x.tag());
      if (t == TxmlLite::xmlStart || t == TxmlLite::xmlEmptyElement) {
        if (tag == "numFmt") {
          formats.emplace_back(intOr(Tos::ReadS(x.getatt(), "numFmtId", ""), -1),
                               Tos::decodeFromHTML(Tos::ReadS(x.getatt(), "formatCode", "")));
        } else if (tag == "cellXfs" && t == TxmlLite::xmlStart) {
          inCellXfs = true;
        } else if (tag == "xf" && inCellXfs) {
          const int id = intOr(Tos::ReadS(x.getatt(), "numFmtId", "0"), 0);
          std::string code;
          for (const auto& [fid, fcode] : formats)
            if (fid == id) code = fcode;
          out.push_back(isDateFormat(id, code));
        }
      } else if (t == TxmlLite::xmlEnd && tag == "cellXfs") {
        inCellXfs = false;
      }
    }
  } catch (const std::exception&) {
  }
  return out;
}

// a workbook's serial number as the table's date form: "yyyy-mm-dd", with the time of day
// where it has one
std::string serialToDate(double serial, bool from1904) {
  // The 1900 system counts a 29 February 1900 that never was: the serials from 0 up to it
  // are a day on. Dates before 1900 are negative serials counted back from 30 December
  // 1899 without that day, as the spreadsheet programs that write them count.
  if (from1904) serial += 1462;
  else if (serial >= 0 && serial < 60) serial += 1;
  int y, m, d;
  if (!TryDecodeDate(std::floor(serial), y, m, d)) return std::string();
  char buf[40];
  const double seconds = std::round((serial - std::floor(serial)) * 86400.0);
  if (seconds <= 0 || seconds >= 86400) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  } else {
    const int s = static_cast<int>(seconds);
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, s / 3600, s / 60 % 60, s % 60);
  }
  return buf;
}

// the column number of a cell reference: A is 0, Z 25, AA 26; a reference too long for any
// column is none (-1), so that its cell is dropped rather than the count overflowing into
// some column of the sheet
int columnOfReference(const std::string& ref) {
  int n = 0;
  size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    n = n * 26 + (ref[i] - 'A' + 1);
    if (n > 1000000) return -1;
  }
  return i == 0 ? 0 : n - 1;
}

}  // namespace

void getSheets(const std::string& filename, TStringList& sheets) {
  // one folder for every listing, emptied first; the parts stay until the next listing
  std::string folder = os->getTempDir() + "Excel/temp/";
  if (!forceDirectories(folder)) return;
  os->clearDirectory(folder, false);
  TunpackedWorkbook w;
  std::string why;
  unpack(filename, folder, w, why);
  for (const auto& n : w.names) sheets.add(n);
}

// ---------------------------------------------------------------- TxlsxRead

TxlsxRead::TxlsxRead(const std::string& filename)
    : fname(filename), fcolumns(std::make_unique<Tcolumns>()), fsheets(std::make_unique<TStringList>()),
      strings(std::make_unique<TStringList>()) {
  dir = makeWorkFolder(uid);
  init();
}

TxlsxRead::~TxlsxRead() {
  db.reset();
  if (!dir.empty()) os->clearDirectory(dir, true);
}

bool TxlsxRead::init() {
  fsheets->clear();
  sheetParts_.clear();
  strings->clear();
  if (dir.empty()) return false;
  db.reset();
  os->clearDirectory(dir, false);
  dt = Tos::FileLastModified(fname);
  TunpackedWorkbook w;
  std::string why;
  if (!unpack(fname, dir, w, why, true)) {
    seterr("the workbook could not be unpacked: " + fname);
    ::log("workbook " + fname + " refused: " + why);
    return false;
  }
  for (const auto& n : w.names) fsheets->add(n);
  sheetParts_ = w.parts;
  namedSheets = w.named;

  dateStyles_ = dateStylesOf(dir + "xl/styles.xml");
  date1904_ = false;
  if (fileExists(dir + "xl/workbook.xml")) {
    try {
      TxmlLite x;
      x.setname(dir + "xl/workbook.xml");
      std::string s;
      while (x.readNext(s))
        if ((x.xmlType() == TxmlLite::xmlStart || x.xmlType() == TxmlLite::xmlEmptyElement) &&
            localName(x.tag()) == "workbookPr") {
          const std::string v = Tos::ReadS(x.getatt(), "date1904", "");
          date1904_ = v == "1" || sameText(v, "true");
        }
    } catch (const std::exception&) {
    }
  }

  // One entry per string item, its runs joined: numbering by items is what the cells'
  // indexes count. Phonetic runs are readings, not text. Blanks and line breaks are the
  // user's.
  std::string sst = dir + "xl/sharedStrings.xml";
  if (fileExists(sst)) {
    try {
      TxmlLite x;
      x.keepText = true;
      x.setname(sst);
      std::string s, entry;
      bool inItem = false, inPhonetic = false, wantText = false;
      while (x.readNext(s)) {
        int t = x.xmlType();
        std::string tag = localName(x.tag());
        if (t == TxmlLite::xmlStart) {
          if (tag == "si") {
            inItem = true;
            entry.clear();
          } else if (tag == "rPh") {
            inPhonetic = true;
          } else if (tag == "t") {
            wantText = inItem && !inPhonetic;
          }
        } else if (t == TxmlLite::xmlText) {
          if (wantText) entry += Tos::decodeFromHTML(s);
          wantText = false;
        } else if (t == TxmlLite::xmlEnd) {
          if (tag == "si") {
            strings->add(entry);
            inItem = false;
          } else if (tag == "rPh") {
            inPhonetic = false;
          } else if (tag == "t") {
            wantText = false;
          }
        } else if (t == TxmlLite::xmlEmptyElement && tag == "si") {
          strings->add("");
        }
      }
    } catch (const std::exception&) {
      seterr("the shared strings could not be read whole");
    }
  }
  return true;
}

void TxlsxRead::setSheet(const std::string& name) {
  db.reset();
  fcolumns->clear();
  types_.clear();
  lastrow = -1;
  rowvalues.clear();
  if (!dir.empty()) deleteFile(dir + "temp.db");
  // a workbook that could not be unpacked has no sheet, not even a first one to fall back on
  if (fsheets->empty()) return;
  int index = fsheets->indexOf(name);
  if (index < 0) index = 0;
  fsheet = (*fsheets)[index];
  std::string part = dir + sheetParts_[static_cast<size_t>(index)];

  TxmlLite x;
  x.keepText = true;
  // a sheet part that is not there: the XML reader's failure goes on to the caller
  seterr("the sheet's part: " + sheetParts_[static_cast<size_t>(index)]);
  x.setname(part);

  enum class Kind { number, shared, text, boolean, date };
  struct Cell {
    std::string value;
    bool isText = false;
    bool set = false;
  };
  std::vector<Cell> cells;
  int ncols = -1;          // fixed by the header row
  int counted = 0;
  bool inRow = false, blank = true;
  int col = -1, prevCol = -1;
  Kind kind = Kind::number;
  bool wantValue = false, inInline = false, wantInline = false;
  std::string inlineText;
  bool tableMade = false, noTable = false;
  const int maxCols = Tcolumns::maxColumns;

  auto setCell = [&](const std::string& value, bool isText) {
    if (col < 0 || col >= (ncols < 0 ? maxCols : ncols)) return;
    if (cells.size() <= static_cast<size_t>(col)) cells.resize(static_cast<size_t>(col) + 1);
    cells[static_cast<size_t>(col)] = {value, isText, true};
    blank = false;
  };
  auto valueOf = [&](const std::string& raw) {
    switch (kind) {
      case Kind::shared: {
        int32_t i = -1;
        if (Tos::StrToInt(raw, i) && i >= 0 && i < strings->count()) return Cell{(*strings)[i], true, true};
        // an index outside the list stays as written, as text
        return Cell{raw, true, true};
      }
      case Kind::text: return Cell{Tos::decodeFromHTML(raw), true, true};
      case Kind::date: {
        // a number shown as a date reads as that date, not as the spreadsheet's day number,
        // so that a sheet exchanged with other programs keeps its dates
        double serial;
        if (Tos::StrToDoubleUK(raw, serial)) {
          std::string d = serialToDate(serial, date1904_);
          if (!d.empty()) return Cell{d, true, true};
        }
        break;
      }
      default: break;
    }
    if (col >= 0 && col < static_cast<int>(types_.size()) && types_[static_cast<size_t>(col)] == ftBoolean) {
      bool yes = raw == "1" || raw == "yes" || raw == "true";
      return Cell{yes ? "yes" : "no", true, true};
    }
    double d;
    if (Tos::StrToDoubleUK(raw, d)) return Cell{raw, false, true};
    return Cell{raw, true, true};
  };
  auto endRow = [&]() {
    inRow = false;
    if (blank) return;
    if (counted == 0) {
      // The header row's cells give the column count. A row's "spans" is optional and many
      // writers leave it out: taking the count from it would read such sheets as one column
      // and lose the rest. Trailing columns without a name are dropped.
      int n = static_cast<int>(cells.size());
      while (n > 0 && (!cells[static_cast<size_t>(n - 1)].set || cells[static_cast<size_t>(n - 1)].value.empty())) --n;
      if (n == 0) return;   // nothing named: the next row is tried as the header, all its cells taken
      ncols = n;
      types_.assign(static_cast<size_t>(ncols), ftInteger);
      db = std::make_unique<TliteDB>();
      db->setfile(dir + "temp.db");
      if (db->tableExists("data")) db->deleteTable("data");
      TStringList names;
      db->startTable("data");
      for (int c = 0; c < ncols; ++c) {
        const Cell& h = cells[static_cast<size_t>(c)];
        std::string nm = h.value.empty() ? "col" + std::to_string(c + 1) : h.value;
        nm = Tos::UniqueName(names, nm);
        names.add(nm);
        db->addField(nm, ftInteger, "0");
        Tcolumn* column = fcolumns->Add(ftInteger, nm);
        column->readOnly = true;
      }
      db->createtable(db->NewTableStr("data"));
      tableMade = db->tableExists("data");
      // The connection has said why the table could not be made. Every later row would fail
      // and be said again, one message per row: reading ends here.
      if (!tableMade) {
        noTable = true;
        return;
      }
      rowvalues.assign(static_cast<size_t>(ncols), std::string());
      db->beginUpdate();
    } else if (tableMade) {
      std::vector<TsqlValue> values;
      for (int c = 0; c < ncols; ++c) {
        const Cell* v = c < static_cast<int>(cells.size()) ? &cells[static_cast<size_t>(c)] : nullptr;
        if (!v || !v->set || v->value.empty()) {
          // an empty cell stays empty, not 0
          values.emplace_back(std::string());
        } else if (v->isText) {
          values.emplace_back(v->value);
        } else {
          double d = 0;
          Tos::StrToDoubleUK(v->value, d);
          if (d == static_cast<double>(static_cast<int64_t>(d)) && v->value.find_first_of(".eE") == std::string::npos)
            values.emplace_back(static_cast<int64_t>(d));
          else
            values.emplace_back(d);
        }
      }
      db->addnewRow("data", values);
    }
    ++counted;
  };

  try {
    std::string s;
    while (!noTable && x.readNext(s)) {
      if (s.empty()) continue;
      int t = x.xmlType();
      std::string tag = localName(x.tag());
      if ((t == TxmlLite::xmlStart || t == TxmlLite::xmlEmptyElement) && tag == "row") {
        inRow = true;
        blank = true;
        cells.clear();
        prevCol = -1;
        if (t == TxmlLite::xmlEmptyElement) endRow();
        continue;
      }
      if (t == TxmlLite::xmlEnd && tag == "row") {
        endRow();
        continue;
      }
      if (!inRow) continue;
      if ((t == TxmlLite::xmlStart || t == TxmlLite::xmlEmptyElement) && tag == "c") {
        std::string type = Tos::ReadS(x.getatt(), "t", "");
        // a cell without a reference is the one after the cell before it in its row
        const std::string ref = Tos::ReadS(x.getatt(), "r", "");
        col = ref.empty() ? prevCol + 1 : columnOfReference(ref);
        prevCol = col;
        kind = type == "s" ? Kind::shared : (type == "str" || type == "inlineStr") ? Kind::text
               : type == "b" ? Kind::boolean : Kind::number;
        if (kind == Kind::number || type == "d") {
          // a number shown as a date is a date; an ISO date cell ("d") is one already
          const int style = intOr(Tos::ReadS(x.getatt(), "s", "0"), 0);
          if (type == "d") kind = Kind::text;
          else if (style >= 0 && static_cast<size_t>(style) < dateStyles_.size() && dateStyles_[static_cast<size_t>(style)])
            kind = Kind::date;
        }
        // the first data row's cells give the columns their types, by the cell's kind
        if (counted == 1 && col >= 0 && col < ncols) {
          int ft = kind == Kind::shared || kind == Kind::text ? ftString
                   : kind == Kind::boolean                   ? ftBoolean
                   : kind == Kind::date                      ? ftDate
                                                             : 0;
          if (ft) {
            types_[static_cast<size_t>(col)] = ft;
            fcolumns->getitem(col)->settype(ft);
          }
        }
        wantValue = false;
        inInline = false;
        inlineText.clear();
      } else if (t == TxmlLite::xmlStart && tag == "v") {
        wantValue = true;
      } else if (t == TxmlLite::xmlText && wantValue) {
        Cell v = valueOf(s);
        setCell(v.value, v.isText);
        wantValue = false;
      } else if (t == TxmlLite::xmlStart && tag == "is") {
        inInline = true;
      } else if (t == TxmlLite::xmlStart && tag == "t" && inInline) {
        wantInline = true;
      } else if (t == TxmlLite::xmlText && wantInline) {
        inlineText += Tos::decodeFromHTML(s);
        wantInline = false;
      } else if (t == TxmlLite::xmlEnd && tag == "is") {
        inInline = false;
        if (!inlineText.empty()) setCell(inlineText, true);
      } else if (t == TxmlLite::xmlEnd) {
        wantValue = wantInline = false;
      }
    }
  } catch (const std::exception&) {
    seterr("the sheet could not be read whole: " + fsheet);
  }
  // a sheet without a single row has no header to take off: no rows, not minus one
  frecords = std::max(0, counted - 1);
  if (db && db->inTrans) db->endUpdate();
  fchanged = false;
}

std::string TxlsxRead::getItem(int col, int32_t row) {
  // without a loaded sheet there is no table: every cell is empty and nothing is written
  if (!db || col < 0 || col >= static_cast<int>(rowvalues.size())) return std::string();
  if (row != lastrow) {
    TSQLiteStmt st = db->start("SELECT * FROM `data` WHERE ROWID = " + std::to_string(int64_t(row) + 1));
    if (db->getnext(st))
      for (int c = 0; c < static_cast<int>(rowvalues.size()); ++c) rowvalues[static_cast<size_t>(c)] = db->getstr(st, c);
    db->finish(st);
    lastrow = row;
  }
  return rowvalues[static_cast<size_t>(col)];
}

bool TxlsxRead::setItem(int col, int32_t row, const std::string& value) {
  if (!db || col < 0 || col >= fcolumns->getcount()) return false;
  lastrow = -1;
  return db->setColumnValue("data", fcolumns->getName(col), Twhere("ROWID = " + std::to_string(int64_t(row) + 1)),
                            value);
}

namespace {
// every row of the sheet's table in table order: its cells as texts
template <typename F>
void eachRow(TliteDB& db, int ncols, const TiList& rowList, F f) {
  TSQLiteStmt st = db.start("SELECT * FROM `data` ORDER BY ROWID");
  if (!st) return;
  std::vector<std::string> cells(static_cast<size_t>(ncols));
  for (int32_t i = 0; db.getnext(st); ++i) {
    if (!rowList.empty() && std::find(rowList.begin(), rowList.end(), i) == rowList.end()) continue;
    for (int c = 0; c < ncols; ++c) cells[static_cast<size_t>(c)] = db.getstr(st, c);
    f(cells);
  }
  db.finish(st);
}
}  // namespace

bool TxlsxRead::saveToCsv(const std::string& filename, const TiList& rowList) {
  if (!db) return false;
  int n = fcolumns->getcount();
  std::vector<std::string> names;
  std::vector<bool> quoted;
  for (int c = 0; c < n; ++c) {
    names.push_back(fcolumns->getName(c));
    quoted.push_back(fcolumns->getitem(c)->datatype() == ftString);
  }
  std::string text = csv::line(names, std::vector<bool>(names.size(), true)) + "\r\n";
  eachRow(*db, n, rowList, [&](const std::vector<std::string>& cells) { text += csv::line(cells, quoted) + "\r\n"; });
  return writeFileAtomic(filename, text);
}

bool TxlsxRead::saveToDbf(const std::string& filename, const TiList& rowList) {
  if (!db) return false;
  int n = fcolumns->getcount();
  // fields wide enough for every value, numbers with the most decimals any has
  std::vector<int> width(static_cast<size_t>(n), 1), decimals(static_cast<size_t>(n), 0);
  std::vector<bool> numeric(static_cast<size_t>(n), true);
  std::vector<std::vector<std::string>> rows;
  eachRow(*db, n, rowList, [&](const std::vector<std::string>& cells) {
    for (int c = 0; c < n; ++c) {
      const std::string& v = cells[static_cast<size_t>(c)];
      width[static_cast<size_t>(c)] = std::max(width[static_cast<size_t>(c)], static_cast<int>(v.size()));
      double d;
      if (!v.empty() && !Tos::StrToDoubleUK(v, d)) numeric[static_cast<size_t>(c)] = false;
      decimals[static_cast<size_t>(c)] = std::max(decimals[static_cast<size_t>(c)], csv::decimalsOf(v));
    }
    rows.push_back(cells);
  });
  TdbfMake make;
  for (int c = 0; c < n; ++c) {
    int type = fcolumns->getitem(c)->datatype();
    const std::string name = fcolumns->getName(c);
    size_t k = static_cast<size_t>(c);
    if (type == ftBoolean)
      make.add(name, 'L', 1, 0);
    else if (type == ftDate)
      make.add(name, 'D', 8, 0);
    else if (type == ftString || !numeric[k])
      make.add(name, 'C', std::min(width[k], 254), 0);
    else
      make.add(name, 'N', std::min(std::max(width[k], 10), 20), std::min(decimals[k], 15));
  }
  // built beside the target and renamed over it, with its code-page companion
  std::string part = changeFileExt(filename, "") + ".part.dbf";
  make.shownName = filename;
  if (!make.save(part)) return false;
  {
    Tdbf t;
    t.supressOEM = true;
    t.setfname(part);
    for (const auto& r : rows) {
      int32_t row = t.addrow();
      for (int c = 0; c < n && c < t.cols(); ++c) t.setStringValue(c, row, r[static_cast<size_t>(c)]);
    }
    // texts cut, and times of day a date field cannot hold, are said
    const std::string cut = t.cutReport(filename);
    if (!cut.empty()) {
      log(cut);
      yo(cut);
    }
  }
  return dbf::putInPlace(part, filename);
}

bool TxlsxRead::OriginalChanged() const { return Tos::FileLastModified(fname) > dt; }

void TxlsxRead::refreshFromOriginal() {
  if (!OriginalChanged()) return;
  init();
  setSheet(fsheet);
}

// ---------------------------------------------------------------- writing a sheet

namespace {

const char* const sheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const relsOffice = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const relsPackage = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const worksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// the column letters of a 0-based column: A .. Z, AA ..
std::string columnLetters(int c) {
  std::string s;
  for (int n = c + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

bool numberColumn(int type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat || type == ftcardinal ||
         type == ftAutoInc || type == ftByte;
}

std::string textCell(const std::string& ref, const std::string& v) {
  const bool keepBlanks = v.front() == ' ' || v.back() == ' ' || v.find_first_of("\t\r\n") != std::string::npos;
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t" + (keepBlanks ? " xml:space=\"preserve\"" : "") + ">" +
         xmlText(v) + "</t></is></c>";
}

// the first of "Sheet1", "Sheet2", ... that no sheet is called (names compare without case)
std::string freeSheetName(const std::vector<std::string>& names) {
  for (int n = 1;; ++n) {
    std::string name = "Sheet" + std::to_string(n);
    if (std::none_of(names.begin(), names.end(), [&](const std::string& h) { return sameText(h, name); }))
      return name;
  }
}

// the largest whole number following each occurrence of key in text (key ends in the quote)
int largestAfter(const std::string& text, const std::string& key) {
  int best = 0;
  for (size_t p = text.find(key); p != std::string::npos; p = text.find(key, p + 1)) {
    int v = 0;
    for (size_t i = p + key.size(); i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      v = v * 10 + (text[i] - '0');
    best = std::max(best, v);
  }
  return best;
}

// text put before the closing tag of the element (with or without a namespace prefix), or
// the element's empty form opened up; false when the element is not there
bool insertBeforeClose(std::string& xml, const std::string& element, const std::string& text) {
  size_t close = std::string::npos;
  for (size_t p = xml.find("</"); p != std::string::npos; p = xml.find("</", p + 2)) {
    size_t end = xml.find('>', p);
    if (end == std::string::npos) break;
    if (localName(xml.substr(p + 2, end - p - 2)) == element) close = p;
  }
  if (close != std::string::npos) {
    xml.insert(close, text);
    return true;
  }
  for (size_t p = xml.find('<'); p != std::string::npos; p = xml.find('<', p + 1)) {
    size_t end = xml.find('>', p);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(p + 1, end - p - 1);
    if (tag.empty() || tag.back() != '/') continue;
    tag.pop_back();
    std::string name = tag.substr(0, tag.find_first_of(" \t\r\n"));
    if (localName(name) != element) continue;
    xml.replace(p, end - p + 1, "<" + tag + ">" + text + "</" + name + ">");
    return true;
  }
  return false;
}

// A date of the table ("yyyy-mm-dd", or "yyyy-mm-dd hh:mm:ss") as a workbook's serial number,
// which the reader above turns back into the same text: days from 30 December 1899, less the
// day that never was for January and February 1900, with the time of day as a fraction.
// False for text that is no such date, and for 30 December 1899 itself, which no serial reads
// back as (those are written as text).
bool dateToSerial(const std::string& v, double& serial, bool& withTime) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, used = 0;
  withTime = false;
  if (v.size() == 10) {
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &used) != 3 || used != 10) return false;
  } else if (v.size() == 19) {
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &m, &d, &hh, &mm, &ss, &used) != 6 || used != 19)
      return false;
    if (hh > 23 || mm > 59 || ss > 59) return false;
    withTime = true;
  } else {
    return false;
  }
  if (v[4] != '-' || v[7] != '-') return false;
  double days = 0;
  if (!TryEncodeDate(y, m, d, days) || days == 0) return false;
  if (days >= 1 && days <= 60) days -= 1;
  serial = days + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

std::string serialText(double serial, bool withTime) {
  char buf[40];
  if (withTime) std::snprintf(buf, sizeof buf, "%.15g", serial);
  else std::snprintf(buf, sizeof buf, "%.0f", serial);
  return buf;
}

const char* const stylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char* const dateFormat = "yyyy-mm-dd";
const char* const dateTimeFormat = "yyyy-mm-dd hh:mm:ss";

// the start tag of the first element of that local name: its '<' and the '>' that ends it,
// and its prefix with the colon ("" for none)
bool findStartTag(const std::string& xml, const std::string& element, size_t& open, size_t& end, std::string& prefix) {
  for (size_t p = xml.find('<'); p != std::string::npos; p = xml.find('<', p + 1)) {
    if (p + 1 >= xml.size() || xml[p + 1] == '/' || xml[p + 1] == '?' || xml[p + 1] == '!') continue;
    const size_t nameEnd = xml.find_first_of(" \t\r\n/>", p + 1);
    if (nameEnd == std::string::npos) return false;
    const std::string name = xml.substr(p + 1, nameEnd - p - 1);
    if (localName(name) != element) continue;
    end = xml.find('>', nameEnd);
    if (end == std::string::npos) return false;
    open = p;
    prefix = name.substr(0, name.size() - element.size());
    return true;
  }
  return false;
}

// the count attribute of a start tag set to n, where it has one
void setCount(std::string& xml, size_t open, size_t end, int n) {
  const std::string tag = xml.substr(open, end - open);
  const size_t at = tag.find(" count=\"");
  if (at == std::string::npos) return;
  const size_t valueAt = open + at + 8;
  const size_t close = xml.find('"', valueAt);
  if (close == std::string::npos || close > end) return;
  xml.replace(valueAt, close - valueAt, std::to_string(n));
}

// Two number formats (a date, a date with its time) and the cell styles that show them put into
// a workbook's styles part; the styles' indexes in its cell formats. A new part when there is
// none (styles empty); false, the part left as it was, where it has no cell formats to add to.
bool addDateStyles(std::string& styles, int& dateStyle, int& dateTimeStyle) {
  if (styles.empty()) {
    styles = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet xmlns=\"") +
             sheetMain + "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"" + dateFormat +
             "\"/><numFmt numFmtId=\"165\" formatCode=\"" + dateTimeFormat +
             "\"/></numFmts><fonts count=\"1\"><font><sz val=\"11\"/></font></fonts><fills count=\"2\"><fill>"
             "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
             "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
             "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
             "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "</styleSheet>";
    dateStyle = 1;
    dateTimeStyle = 2;
    return true;
  }
  std::string xml = styles;
  size_t open = 0, end = 0;
  std::string prefix;
  // the cell formats there are already: the new ones follow them
  if (!findStartTag(xml, "cellXfs", open, end, prefix) || xml[end - 1] == '/') return false;
  const size_t close = xml.find("</" + prefix + "cellXfs>", end);
  if (close == std::string::npos) return false;
  int formats = 0;
  for (size_t p = xml.find("<" + prefix + "xf", end); p != std::string::npos && p < close;
       p = xml.find("<" + prefix + "xf", p + 1)) {
    const char after = p + prefix.size() + 3 < xml.size() ? xml[p + prefix.size() + 3] : '>';
    if (after == ' ' || after == '/' || after == '>' || after == '\t' || after == '\r' || after == '\n') ++formats;
  }
  // number format ids past the largest the part uses, at least the first free for workbooks (164)
  int firstId = std::max(164, largestAfter(xml, "numFmtId=\"") + 1);
  const std::string numFmts = "<" + prefix + "numFmt numFmtId=\"" + std::to_string(firstId) + "\" formatCode=\"" +
                              dateFormat + "\"/><" + prefix + "numFmt numFmtId=\"" + std::to_string(firstId + 1) +
                              "\" formatCode=\"" + dateTimeFormat + "\"/>";
  const std::string xfs = "<" + prefix + "xf numFmtId=\"" + std::to_string(firstId) +
                          "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/><" + prefix +
                          "xf numFmtId=\"" + std::to_string(firstId + 1) +
                          "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  xml.insert(close, xfs);
  setCount(xml, open, end, formats + 2);
  size_t nOpen = 0, nEnd = 0;
  std::string nPrefix;
  if (findStartTag(xml, "numFmts", nOpen, nEnd, nPrefix)) {
    int existing = 0;
    if (xml[nEnd - 1] != '/') {
      const size_t nClose = xml.find("</" + nPrefix + "numFmts>", nEnd);
      for (size_t p = xml.find("<" + nPrefix + "numFmt ", nEnd); p != std::string::npos && p < nClose;
           p = xml.find("<" + nPrefix + "numFmt ", p + 1))
        ++existing;
    }
    if (!insertBeforeClose(xml, "numFmts", numFmts)) return false;
    findStartTag(xml, "numFmts", nOpen, nEnd, nPrefix);
    setCount(xml, nOpen, nEnd, existing + 2);
  } else {
    // the number formats come first in the style sheet
    size_t sOpen = 0, sEnd = 0;
    std::string sPrefix;
    if (!findStartTag(xml, "styleSheet", sOpen, sEnd, sPrefix) || xml[sEnd - 1] == '/') return false;
    xml.insert(sEnd + 1, "<" + prefix + "numFmts count=\"2\">" + numFmts + "</" + prefix + "numFmts>");
  }
  styles = xml;
  dateStyle = formats;
  dateTimeStyle = formats + 1;
  return true;
}

bool writeText(const std::string& file, const std::string& text) {
  forceDirectories(extractFilePath(file));
  return writeFileAtomic(file, text);
}

}  // namespace

bool TxlsxRead::saveToXlsx(const std::string& filename, const TiList& rowList) {
  if (!db || !fcolumns) return false;
  const int n = fcolumns->getcount();
  bool anyDates = false;
  for (int c = 0; c < n; ++c)
    anyDates = anyDates || fcolumns->getitem(c)->datatype() == ftDate || fcolumns->getitem(c)->datatype() == ftDateTime;
  // the cells of the sheet; dates as serial numbers in a date style once the styles are known
  int dateStyle = -1, dateTimeStyle = -1;
  auto sheetXml = [&]() {
    std::string rows = "<row r=\"1\">";
    for (int c = 0; c < n; ++c) {
      const std::string name = fcolumns->getName(c);
      if (!name.empty()) rows += textCell(columnLetters(c) + "1", name);
    }
    rows += "</row>";
    int r = 1;
    eachRow(*db, n, rowList, [&](const std::vector<std::string>& cells) {
      const std::string row = std::to_string(++r);
      rows += "<row r=\"" + row + "\">";
      for (int c = 0; c < n; ++c) {
        const std::string& v = cells[static_cast<size_t>(c)];
        if (v.empty()) continue;
        double d;
        bool withTime = false;
        const int type = fcolumns->getitem(c)->datatype();
        const std::string ref = columnLetters(c) + row;
        if (numberColumn(type) && Tos::StrToDoubleUK(v, d) && std::isfinite(d))
          rows += "<c r=\"" + ref + "\"><v>" + xmlText(v) + "</v></c>";
        else if ((type == ftDate || type == ftDateTime) && dateStyle >= 0 && dateToSerial(v, d, withTime))
          rows += "<c r=\"" + ref + "\" s=\"" + std::to_string(withTime ? dateTimeStyle : dateStyle) + "\"><v>" +
                  serialText(d, withTime) + "</v></c>";
        else
          rows += textCell(ref, v);
      }
      rows += "</row>";
    });
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") + "<worksheet xmlns=\"" +
           sheetMain + "\"><sheetData>" + rows + "</sheetData></worksheet>";
  };

  // the workbook is put together in a work folder of its own and packed over the file at the end
  std::string workUid;
  const std::string work = makeWorkFolder(workUid);
  if (work.empty()) return false;
  auto done = [&](bool ok) {
    os->clearDirectory(work, true);
    return ok;
  };
  TunpackedWorkbook existing;
  const bool addTo = Tos::FileExists(filename);
  if (addTo) {
    std::string why;
    if (!unpack(filename, work, existing, why) || !fileExists(work + "xl/workbook.xml") ||
        !fileExists(work + "[Content_Types].xml")) {
      seterr("the workbook could not be unpacked: " + filename + (why.empty() ? "" : ": " + why));
      return done(false);
    }
  } else {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    bool ok = writeText(work + "[Content_Types].xml",
                        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                               "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-"
                               "officedocument.spreadsheetml.sheet.main+xml\"/></Types>") &&
              writeText(work + "_rels/.rels",
                        head + "<Relationships xmlns=\"" + relsPackage + "\"><Relationship Id=\"rId1\" Type=\"" +
                            relsOffice + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>") &&
              writeText(work + "xl/workbook.xml", head + "<workbook xmlns=\"" + sheetMain + "\" xmlns:r=\"" +
                                                      relsOffice + "\"><sheets/></workbook>") &&
              writeText(work + "xl/_rels/workbook.xml.rels",
                        head + "<Relationships xmlns=\"" + relsPackage + "\"></Relationships>");
    if (!ok) return done(false);
  }

  // the new sheet: the name of the sheet it was read from where that is free (else the first
  // free "SheetN"), a free part, a free relation id and the next sheet number
  const bool ownNameFree = !fsheet.empty() && std::none_of(existing.names.begin(), existing.names.end(),
                                                            [&](const std::string& h) { return sameText(h, fsheet); });
  const std::string sheetName = ownNameFree ? fsheet : freeSheetName(existing.names);
  int part = 1;
  while (fileExists(work + "xl/worksheets/sheet" + std::to_string(part) + ".xml")) ++part;
  const std::string partName = "worksheets/sheet" + std::to_string(part) + ".xml";
  std::string workbook = Tos::ReadTextFile(work + "xl/workbook.xml");
  std::string relations = fileExists(work + "xl/_rels/workbook.xml.rels")
                              ? Tos::ReadTextFile(work + "xl/_rels/workbook.xml.rels")
                              : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" +
                                    std::string(relsPackage) + "\"></Relationships>";
  std::string types = Tos::ReadTextFile(work + "[Content_Types].xml");
  const std::string relId = "rId" + std::to_string(largestAfter(relations, "Id=\"rId") + 1);
  const int sheetId = largestAfter(workbook, "sheetId=\"") + 1;
  // The workbook's prefix for the relationships namespace, as its root element declares it. A
  // declaration made on another element (some writers put one on each sheet) does not reach the
  // new sheet: the root then gets one of its own, under a prefix it does not use yet.
  size_t rootOpen = 0, rootEnd = 0;
  std::string rootPrefix;
  if (!findStartTag(workbook, "workbook", rootOpen, rootEnd, rootPrefix)) return done(false);
  std::string rPrefix;
  {
    const std::string root = workbook.substr(rootOpen, rootEnd - rootOpen);
    if (size_t at = root.find(std::string("=\"") + relsOffice + "\""); at != std::string::npos) {
      size_t start = root.rfind("xmlns:", at);
      if (start != std::string::npos && start + 6 < at) rPrefix = root.substr(start + 6, at - start - 6);
    }
    if (rPrefix.empty()) {
      rPrefix = "r";
      for (int k = 1; root.find(" xmlns:" + rPrefix + "=") != std::string::npos; ++k) rPrefix = "r" + std::to_string(k);
      const size_t nameEnd = workbook.find_first_of(" \t\r\n/>", rootOpen + 1);
      workbook.insert(nameEnd, " xmlns:" + rPrefix + "=\"" + relsOffice + "\"");
    }
  }
  std::string sheetPrefix;
  if (size_t at = workbook.find("sheets"); at != std::string::npos && at > 0 && workbook[at - 1] == ':') {
    size_t start = workbook.rfind('<', at);
    if (start != std::string::npos) sheetPrefix = workbook.substr(start + 1, at - start - 1);
    if (!sheetPrefix.empty() && sheetPrefix[0] == '/') sheetPrefix.erase(0, 1);
  }
  // dates get a date style: added to the workbook's styles, or in a styles part of their own
  bool ok = true;
  if (anyDates) {
    const std::string stylesFile = work + "xl/styles.xml";
    std::string styles = fileExists(stylesFile) ? Tos::ReadTextFile(stylesFile) : std::string();
    const bool newPart = styles.empty();
    if (addDateStyles(styles, dateStyle, dateTimeStyle)) {
      ok = writeText(stylesFile, styles);
      if (ok && newPart) {
        const std::string stylesId = "rId" + std::to_string(largestAfter(relations, "Id=\"rId") + 2);
        ok = insertBeforeClose(relations, "Relationships",
                               "<Relationship Id=\"" + stylesId + "\" Type=\"" + relsOffice +
                                   "/styles\" Target=\"styles.xml\"/>") &&
             insertBeforeClose(types, "Types",
                               std::string("<Override PartName=\"/xl/styles.xml\" ContentType=\"") + stylesType + "\"/>");
      }
    } else {
      // a styles part without cell formats to add to: the dates go in as their text
      dateStyle = dateTimeStyle = -1;
    }
  }
  ok = ok &&
      insertBeforeClose(workbook, "sheets",
                        "<" + sheetPrefix + "sheet name=\"" + xmlText(sheetName) + "\" sheetId=\"" +
                            std::to_string(sheetId) + "\" " + rPrefix + ":id=\"" + relId + "\"/>") &&
      insertBeforeClose(relations, "Relationships",
                        "<Relationship Id=\"" + relId + "\" Type=\"" + relsOffice + "/worksheet\" Target=\"" + partName +
                            "\"/>") &&
      insertBeforeClose(types, "Types",
                        "<Override PartName=\"/xl/" + partName + "\" ContentType=\"" + worksheetType + "\"/>") &&
      writeText(work + "xl/workbook.xml", workbook) && writeText(work + "xl/_rels/workbook.xml.rels", relations) &&
      writeText(work + "[Content_Types].xml", types) && writeText(work + "xl/" + partName, sheetXml());
  if (!ok) return done(false);

  std::vector<TzipEntry> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(nativePath(work), ec)) {
    if (!e.is_regular_file()) continue;
    std::string rel = e.path().lexically_relative(nativePath(work)).generic_string();
    entries.push_back({e.path().string(), rel});
  }
  if (ec) return done(false);
  // the content types first, as readers that stream an archive expect
  std::stable_partition(entries.begin(), entries.end(),
                        [](const TzipEntry& e) { return e.name == "[Content_Types].xml"; });
  std::string error;
  if (!zipFileList(entries, filename, &error)) {
    seterr("the workbook could not be written: " + error);
    return done(false);
  }
  return done(true);
}
