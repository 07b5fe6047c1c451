/*
 * Joins drawing objects to the rows of an outside table and reads or writes that table's cells. A
 * link starts from a file name or from a line of text, which opens the table and then sets the
 * keys. Lookups by id or by object come down to a raw row number, found in a list of key values
 * held in row order, or taken from the object's own position. That row number then passes through
 * one range check before a cell is touched. Saving turns the link back into the same line of text.
 */
#include "tables/r_dataLink.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_Data.h"
#include "services/r_File.h"
#include "services/r_base_ini.h"
#include "storage/r_ExcelLite.h"
#include "tables/r_dataBase.h"
#include "vector/r_Dra.h"

#include <algorithm>
#include <cctype>

namespace {
// the legacy column definitions of the live layer, in the configuration folder
const char* const legacyColumnsFile = "live columns.ini";

// The size test comes first because std::equal takes its length from a alone and would read past a
// shorter b.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// the built-in keys of the objects
int32_t builtInKey(const std::string& name) {
  // These names are matched exactly, case included. Other names give -99, which makes rowOf look
  // for an attribute column of that name.
  if (name == "col_caption") return -10;
  if (name == "col_id") return -4;
  if (name == "col_stylenum") return -2;
  return -99;
}

// An empty prefix matches every string, so callers must rule it out where that matters.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// drops every "field:" entry of a section
void dropFieldEntries(TQVini& ini, const std::string& section) {
  TStringList keys;
  // The keys are collected before any is erased, so the erasing cannot disturb the walk.
  ini.ReadSection(section, keys);
  for (int i = 0; i < keys.count(); ++i)
    if (startsWith(keys[i], "field:")) ini.EraseValue(section, keys[i]);
}
}  // namespace

TdataLinkLite::TdataLinkLite()
    : idList(std::make_unique<TStringList>()), fieldOptions(std::make_unique<TStringList>()),
      autoColumns(std::make_unique<Tcolumns>()) {}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
TdataLinkLite::~TdataLinkLite() = default;

// Only the data and the table name go; fname, the key fields and idList keep their values.
void TdataLinkLite::freeTable() {
  data.reset();
  table.clear();
}

void TdataLinkLite::applyColumnSettings() {
  if (!data || !recent) return;
  Tcolumns* cols = data->columns();
  if (cols) recent->getcolumns(data->filename(), *cols);
}

void TdataLinkLite::setfname(const std::string& value) {
  std::string file = value, sheet;
  size_t open = value.find('[');
  if (open != std::string::npos) {
    file = value.substr(0, open);
    // The last character is dropped as the closing bracket: for "a.xls[Q1]" open is 5 and the size
    // 9, so two characters from position 6 give "Q1".
    sheet = value.size() > open + 1 ? value.substr(open + 1, value.size() - open - 2) : std::string();
  }
  openFile(file, sheet);
}

void TdataLinkLite::openFile(const std::string& file, const std::string& sheet) {
  freeTable();
  // A column number found for earlier objects may not hold any more, so the key goes back to being
  // looked up.
  finternalcol = -99;
  table = sheet;
  fname = file;
  if (!fileExists(file)) {
    // With no file the link falls back to serial order without keys, and data stays null; fname
    // still holds the name asked for.
    fserial = true;
    finternalField.clear();
    fexternalField.clear();
    fallownew = false;
    return;
  }
  data = std::make_unique<Tdata>();
  data->setname(file);
  if (!table.empty()) data->setTable(table);
  fallownew = data->filetype() == dkDbase || data->filetype() == dkCsv;
  applyColumnSettings();
}

void TdataLinkLite::setInternal(const std::string& value) {
  finternalField = value;
  finternalcol = builtInKey(value);
}

void TdataLinkLite::rebuildIndex() {
  idList->clear();
  // Stays -1 when no column has the key's name, and newRow then refuses to add rows.
  fexternalcol = -1;
  Tcolumns* cols = data ? data->columns() : nullptr;
  if (!cols) return;
  for (int i = 0; i < cols->count() && fexternalcol < 0; ++i)
    if (sameText(cols->getName(i), fexternalField)) fexternalcol = i;
  if (fexternalcol < 0) return;
  // The position in idList is the row number, so each row must add one entry, blank and repeated
  // keys included.
  for (int32_t r = 0; r < data->records(); ++r) idList->add(data->getRawItem(fexternalcol, r));
}

void TdataLinkLite::setExternal(const std::string& value) {
  fexternalField = value;
  // An empty name stands for the first column of the open table.
  if (fexternalField.empty() && data && data->columns() && data->columns()->count() > 0)
    fexternalField = data->columns()->getName(0);
  fserial = false;
  rebuildIndex();
}

void TdataLinkLite::setSerial(bool value) {
  fserial = value;
  if (fserial)
    idList->clear();
  else
    rebuildIndex();
}

// A linear search without regard to case, where the first match wins: with keys "A7", "b2", "B2",
// the id "B2" gives row 1.
int32_t TdataLinkLite::rowOfId(const std::string& id) {
  for (int i = 0; i < idList->count(); ++i)
    if (sameText((*idList)[i], id)) return i;
  return -1;
}

int32_t TdataLinkLite::rowOf(Tgob& gob) {
  // The position is not checked against the table here; getValue and setValue do that.
  if (fserial) return static_cast<int32_t>(gob.index);
  if (finternalcol == -99 || (gob.index == 0 && finternalcol >= 0)) {
    // an attribute key is looked up by name, and looked at again with the first object
    int32_t c = gob.g && !finternalField.empty() ? gobColIndex(gob.g, finternalField) : -1;
    // Without such an attribute the key becomes the object's id. As -4 is neither -99 nor a column
    // number, the name is not searched again until the key is set anew or a file is opened.
    finternalcol = c >= 0 ? c : -4;
  }
  return rowOfId(gob.getcol(finternalcol));
}

std::string TdataLinkLite::getValue(int32_t serial, int col) {
  // ffound lets a caller tell a blank cell from a missing row, since both give an empty string. A
  // row of -1 from a failed lookup ends here.
  ffound = serial >= 0 && serial < data->records();
  return ffound ? data->getRawItem(col, serial) : std::string();
}

std::string TdataLinkLite::getValue(const std::string& id, int col) { return getValue(rowOfId(id), col); }

std::string TdataLinkLite::getValue(Tgob& gob, int col) { return getValue(rowOf(gob), col); }

void TdataLinkLite::setValue(int32_t serial, int col, const std::string& value) {
  // ffound says only that the row exists, not that the table accepted the value.
  ffound = serial >= 0 && serial < data->records();
  if (ffound) data->setitem(col, serial, value);
}

void TdataLinkLite::setValue(const std::string& id, int col, const std::string& value) {
  setValue(rowOfId(id), col, value);
}

void TdataLinkLite::setValue(Tgob& gob, int col, const std::string& value) { setValue(rowOf(gob), col, value); }

int32_t TdataLinkLite::newRow(const std::string& id) {
  if (!fallownew || id.empty() || rowOfId(id) >= 0 || fexternalcol < 0) return -1;
  int32_t row = data->addrow();
  if (row < 0) return -1;
  data->setrawitem(fexternalcol, row, id);
  // Keeps idList in step with the table; this relies on addrow putting the new row last.
  idList->add(id);
  return row;
}

void TdataLinkLite::StartRedraw() {
  if (data && data->filetype() == dkXlsx && data->fxls) data->fxls->refreshFromOriginal();
}

void TdataLinkLite::doLoadFromStr(const std::string& s, TQVini* ini) {
  setproc("doLoadFromStr");
  seterr("x " + s);
  // An empty string leaves the present link untouched, whereas "close" drops its table.
  if (s.empty()) return;
  freeTable();
  fallownew = false;
  if (s == "close") return;
  // Searched for ahead of the loop, because the file pair is handled before a table pair that
  // follows it.
  bool tableGiven = s.find("table=") != std::string::npos;
  std::string rest = s;
  while (!rest.empty()) {
    std::string pair = Tos::getnext(rest);
    // Only the first '=' splits the pair, so a value may contain more of them.
    size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    if (key == "file") {
      std::string file = ini && os ? os->detoken(ini->dir(), value) : value;
      int type = Tos::getFileType(file);
      if (type != dkDbase && type != dkCsv && type != dkXlsx) {
        freeTable();
        return;
      }
      // the path as it stands: a link string names its table under "table", never in brackets
      openFile(file, "");
      if (!data) return;
      if (type == dkXlsx && !tableGiven && data->tables() && data->tables()->count() > 0)
        data->setTable((*data->tables())[0]);
    } else if (key == "table") {
      table = value;
      if (data) data->setTable(value);
    } else if (key == "field") {
      // Must come after the file pair, as openFile resets the key's column code. "ext field"
      // likewise needs the file and table in place, since it builds idList from the columns then
      // open.
      setInternal(value);
    } else if (key == "ext field") {
      fserial = false;
      setExternal(value);
    }
  }
  // A table chosen after openFile has its own columns, so the saved settings are applied once
  // more.
  applyColumnSettings();
}

std::string TdataLinkLite::saveToStr(TQVini* ini) {
  // No open table gives an empty line, and saveToIni then leaves the ini's earlier entry as it is.
  if (!data) return "";
  std::string file = ini && os ? os->enToken(ini->dir(), fname) : fname;
  std::string s = "file=" + file;
  if (!data->table().empty()) s += ",table=" + data->table();
  // The pairs are written in the order doLoadFromStr needs, for example "file=a.csv,ext
  // field=ID,field=col_id".
  if (!fserial) s += ",ext field=" + fexternalField + ",field=" + finternalField;
  return s;
}

bool TdataLinkLite::iniInDocuments(const TQVini& ini) const {
  // The folder is tested for being empty first, as an empty prefix would match any ini.
  return recent && !recent->MyDocuments().empty() && startsWith(ini.filename(), recent->MyDocuments());
}

void TdataLinkLite::loadfromIni(const std::string& group, TQVini& ini, Tcolumns& columns) {
  setproc("LoadFromIni");
  seterr("b " + group);
  freeTable();
  fieldOptions->clear();
  fserial = true;
  std::string s;
  if (projectVersion == 3) {
    std::string db = ini.readString(group, "database", "");
    if (db.empty()) return;
    s = "file=" + db;
    std::string t = ini.readString(group, "table", "");
    if (!t.empty()) s += ",table=" + t;
    std::string lc = ini.readString(group, "link column", "");
    if (!lc.empty()) s += ",ext field=" + lc;
    // Not a built-in key name, so rowOf looks for an attribute called qv_id and otherwise uses the
    // object's id.
    s += ",field=qv_id";
  } else {
    bool liveHere = group == "live" && iniInDocuments(ini);
    if (!liveHere) {
      TStringList lines;
      ini.ReadSectionWithValues(group, lines);
      for (int i = 0; i < lines.count(); ++i) {
        std::string key = lines.names(i);
        size_t colon = key.find(':');
        if (key.find("field:") == std::string::npos || colon == std::string::npos) continue;
        std::string part = key.substr(colon + 1);
        // The key "field:QV:area" with value "yes" is kept as "QV:area=yes", without the "field:"
        // that saveToIni puts back.
        if (startsWith(part, "QV:")) fieldOptions->add(part + "=" + lines.valueFromIndex(i));
      }
    } else if (projectVersion == 5 && os && recent) {
      TQVini legacy(includeTrailingSlash(os->configdir()) + legacyColumnsFile, true);
      TStringList lines;
      legacy.ReadSectionWithValues("live", lines);
      // The default columns are cleared only when the old file has something to replace them with.
      if (lines.count() > 0) {
        Tcolumns& defaults = recent->getDefaultCols();
        defaults.clear();
        for (int i = 0; i < lines.count(); ++i) {
          std::string key = lines.names(i), value = lines.valueFromIndex(i);
          if (startsWith(key, "column")) {
            columns.Add(value);
          } else if (startsWith(key, "field:QV:")) {
            int32_t n = 0;
            // "field:QV:" is nine characters long, so "field:QV:10" gives n = 10 and the column
            // code -10. A key whose ending is no number is skipped.
            if (!Tos::StrToInt(key.substr(9), n)) continue;
            int32_t code = -n;
            Tcolumn* c = defaults.Add(colTypeType(code), colTypeStr(code));
            c->tag = code;
            // Style number, style name and caption stay editable; the other codes are read-only.
            c->readOnly = code != -2 && code != -16 && code != -10;
            c->hidden = !startsWith(value, "yes");
          }
        }
      }
    }
    s = ini.readString(group, "external data", "");
  }
  seterr("c");
  doLoadFromStr(s, &ini);
  if (group == "live" && recent) recent->getExistingDefaultAttributes(ini, group, *fieldOptions, columns);
}

void TdataLinkLite::saveToIni(const std::string& group, TQVini& ini, Tcolumns& columns) {
  log("TdataLinkLite savetoini a " + group);
  bool liveHere = group == "live" && iniInDocuments(ini);
  log("b");
  TQVini* settingsIni = recent ? recent->dataIni.get() : nullptr;
  if (liveHere) {
    if (settingsIni) {
      const std::string section = "live field options";
      // Old entries go first, or options no longer in fieldOptions would come back at the next
      // load.
      dropFieldEntries(*settingsIni, section);
      for (int i = 0; i < fieldOptions->count(); ++i) settingsIni->writestring(section, "field:" + (*fieldOptions)[i]);
      for (int i = 0; i < columns.count(); ++i)
        settingsIni->writestring(section, "column " + std::to_string(i + 1), columns.columnDef(i));
    }
  } else {
    if (settingsIni) dropFieldEntries(*settingsIni, group);
    for (int i = 0; i < fieldOptions->count(); ++i) ini.writestring(group, "field:" + (*fieldOptions)[i]);
  }
  log("c");
  std::string s = saveToStr(&ini);
  if (!s.empty()) ini.writestring(group, "external data", s);
  log(std::string("d ") + (columns.count() > 0 ? "yes" : "no"));
  if (group == "live" && recent) recent->saveDefaultAttributes(ini, group, *fieldOptions, &columns);
  log("e");
}

void TdataLinkLite::assign(TdataLinkLite& source, bool releaseData) {
  freeTable();
  fieldOptions->clear();
  for (int i = 0; i < source.fieldOptions->count(); ++i) fieldOptions->add((*source.fieldOptions)[i]);
  fserial = true;
  // The link is copied through its text form, so this object opens the table for itself. A source
  // without a table gives an empty string, and this link is left serial and without data.
  doLoadFromStr(source.saveToStr(nullptr), nullptr);
  // Released last, because saveToStr needs the source's table open.
  if (releaseData) source.freeTable();
}
