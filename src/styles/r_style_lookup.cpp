// The style manager's operations over style sets: lookup, based-on rules, renaming, copying,
// CSV tables and default styles.
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "storage/r_csv.h"
#include "services/r_base_ini.h"
#include "styles/r_style.h"
#include "styles/r_style_set.h"
#include "styles/r_style_symbolman.h"

#include <algorithm>
#include <set>

namespace {

// A line the record lacks reads as an empty string, the same as a line with an empty value, so a
// caller that must tell the two apart has to look for the key first, as RenameStyle does.
std::string readLine(const Tstylerec& r, const std::string& key) { return Tos::ReadS(r.a(), key, ""); }

Tstylerec* recOf(Tstylesetrec& set, int i) { return set.getrec(i); }

// writes the line property=value into the style's lines, replacing a line of that property
void writeProperty(Tstylerec* r, const std::string& property, const std::string& value) {
  // The edit is made on a separate list and handed back whole through assignLines, so the record
  // takes the new lines in one step.
  TStringList lines = r->a();
  Tos::WriteS(lines, property, value);
  r->assignLines(lines);
}

// the index of the style a "based on" value names: by id up to 99999, else by global id
int baseIndex(Tstylesetrec& set, const std::string& value) {
  // Text that is not a number is looked up as 0. The cast picks the numeric IndexOf and wraps a
  // negative value round: "-1" is looked up as 4294967295, which is above 99999 and so counts as a
  // global id.
  int32_t n;
  if (!Tos::StrToInt(Tos::Trim(value), n)) n = 0;
  return set.IndexOf(static_cast<uint32_t>(n));
}

// a CSV field, quoted when it holds a blank, a control character, a comma or a quote
std::string csvField(const std::string& f) {
  // The cast to unsigned char matters where char is signed: without it a byte of 128 or more would
  // compare as negative, fall below 32 and force quotes.
  bool quote = std::any_of(f.begin(), f.end(), [](char c) {
    return c == ' ' || c == ',' || c == '"' || static_cast<unsigned char>(c) < 32;
  });
  if (!quote) return f;
  std::string out = "\"";
  for (char c : f) {
    // Each quote inside the field is written twice, so 5" dash becomes "5"" dash".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// one line's fields as csvField wrote them: quotes doubled inside quoted fields stand for one;
// blanks around a field are not part of it (a hand-made "id, type" heads a table too)
std::vector<std::string> csvFields(std::string line) {
  // A comma at the end means one more, empty field. Writing that field out as a pair of quotes
  // makes it explicit, since importStyles compares the number of fields with the number of
  // headings.
  if (!line.empty() && line.back() == ',') line += "\"\"";
  auto records = csv::parse(line);
  // A line without a record gives no fields, which importStyles then refuses, either as a heading
  // or as a row of the wrong length.
  if (records.empty()) return {};
  // Blanks at the ends of quoted fields go too. Values that ExportStyles wrote lose nothing by it,
  // because they were trimmed before they were quoted.
  for (auto& f : records[0]) f = Tos::Trim(f);
  return records[0];
}

}  // namespace

void TstyleMan::setProperty(Tstylesetrec* set, const std::string& key, const std::string& property,
                            const std::string& value) {
  // The key is an id here, while the overload below finds the style by type and name. In both, a
  // style that is not found changes nothing and the caller is not told.
  int i = set->IndexOfId(key);
  if (i >= 0) writeProperty(set->getrec(i), property, value);
}

void TstyleMan::setProperty(Tstylesetrec* set, int32_t obType, const std::string& name, const std::string& property,
                            const std::string& value) {
  int i = set->IndexOf(obType, name);
  if (i >= 0) writeProperty(set->getrec(i), property, value);
}

bool TstyleMan::styleExists(Tstylesetrec* set, int32_t obType, const std::string& key) {
  // The ids are compared as text, so "07" does not match "7". An id of another type does not end
  // the search.
  for (int i = 0; i < set->count(); ++i)
    if ((*set->list)[i] == key && recOf(*set, i)->obType == obType) return true;
  return false;
}

bool TstyleMan::getStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def) {
  // The cast gives the null argument its type, so that overload resolution takes the form with a
  // modifier list.
  return set->getStyleDef(def, obType, name, static_cast<const TStringList*>(nullptr));
}

bool TstyleMan::getStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def,
                         const TStringList* modifiers) {
  return set->getStyleDef(def, obType, name, modifiers);
}

// The result is true in either case. For a style the set lacks, the definition is cleared and
// given only the set, type and name asked for; nothing is added to the set itself.
bool TstyleMan::getNewStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def) {
  if (getStyle(set, name, obType, def)) return true;
  def.clear();
  def.ssr = set;
  def.obType = obType;
  def.name = name;
  return true;
}

bool TstyleMan::getStyle(Tstylesetrec* set, const std::string& name, Tstyledef& def, const TStringList* modifiers,
                         int32_t obType, bool newStyle) {
  // With newStyle the modifiers are not applied, even when the style already exists.
  return newStyle ? getNewStyle(set, name, obType, def) : getStyle(set, name, obType, def, modifiers);
}

bool TstyleMan::getStyle(Tstylesetrec* set, const std::string& key, Tstyledef& def) {
  int i = set->IndexOfId(key);
  if (i < 0) return false;
  // The type comes from the record that was found, and the key itself is passed on as the name.
  return getStyle(set, key, recOf(*set, i)->obType, def);
}

void TstyleMan::quickGetStyle(Tstylesetrec* set, const std::string& name, int32_t obType, Tstyledef& def) {
  getStyle(set, name, obType, def);
}

void TstyleMan::quickGetStyle(Tstylesetrec* set, int32_t number, Tstyledef& def) {
  // The empty set is dealt with first because a number that is no id falls back to index 0 below,
  // and that index needs at least one style.
  if (set->count() == 0) {
    def.clear();
    return;
  }
  int i = set->IndexOfId(std::to_string(number));
  set->getStyleDef(def, i < 0 ? 0 : i, nullptr);
}

void TstyleMan::getDefaultStyle(int32_t obType, Tstyledef& def) {
  // Clearing comes first, since it would wipe the type; refresh() then works from a definition
  // that has a type but no set or name.
  def.clear();
  def.obType = obType;
  def.refresh();
}

void TstyleMan::getStyleList(Tstylesetrec* set, TStringList& list) {
  // A null set leaves the list as it was; any other set, even an empty one, replaces its content.
  if (!set) return;
  list.clear();
  for (int i = 0; i < set->count(); ++i) {
    Tstylerec* r = recOf(*set, i);
    // The object slot carries the type code itself, not an address. Read it back with the reverse
    // casts and never follow it as a pointer.
    list.add(readLine(*r, "name"), reinterpret_cast<void*>(static_cast<intptr_t>(r->obType)));
  }
}

void TstyleMan::getStyleList(Tstylesetrec* set, const std::string&, TStringList& list) { getStyleList(set, list); }

void TstyleMan::getTypeList(int32_t obType, Tstylesetrec* set, TStringList& list) {
  getTypeList(std::vector<int32_t>{obType}, set, list);
}

void TstyleMan::getTypeList(const std::vector<int32_t>& obTypes, Tstylesetrec* set, TStringList& list) {
  list.clear();
  for (int i = 0; i < set->count(); ++i) {
    Tstylerec* r = recOf(*set, i);
    // Types outside 0 to 255 are left out even when the caller asks for them. Each entry pairs the
    // id with a pointer to the set's own record, so the list is of use only as long as those
    // records stay in the set.
    if (r->obType >= 0 && r->obType <= 255 && std::find(obTypes.begin(), obTypes.end(), r->obType) != obTypes.end())
      list.add((*set->list)[i], r);
  }
}

bool TstyleMan::CanBeBasedOn(Tstylesetrec* set, int32_t, const std::string& key, const std::string& base) {
  // Follows the chain of "based on" lines upwards from base and refuses when it arrives at key,
  // because the style would then be based on itself. With 5 based on 3, asking whether 3 may be
  // based on 5 reads "3" from style 5 and answers false. Types are not compared here.
  if (set->IndexOfId(key) < 0 || base == key) return false;
  std::set<int> visited;
  std::string id = base;
  for (;;) {
    int i = baseIndex(*set, id);
    // A link that leads to no style in the set makes the whole chain unusable, so base is refused.
    if (i < 0) return false;
    if (!visited.insert(i).second) return true;   // a loop that misses the style ends here
    std::string next = Tos::Trim(readLine(*recOf(*set, i), "based on"));
    if (next == key) return false;
    if (next.empty() || next == "none") return true;
    id = next;
  }
}

void TstyleMan::getAllowableBasedOn(Tstylesetrec* set, const std::string& key, TStringList& list) {
  list.clear();
  int own = set->IndexOfId(key);
  // A key the set lacks gives an empty list, not an unfiltered one.
  if (own < 0) return;
  int32_t type = recOf(*set, own)->obType;
  for (int i = 0; i < set->count(); ++i) {
    if (i == own) continue;
    Tstylerec* r = recOf(*set, i);
    if (r->obType != type) continue;
    std::string id = Tos::Trim(readLine(*r, "based on"));
    bool listed = true;
    std::set<int> visited;
    while (!id.empty()) {
      int b = baseIndex(*set, id);
      if (b < 0 || !visited.insert(b).second) break;
      std::string next = Tos::Trim(readLine(*recOf(*set, b), "based on"));
      if (next == key) {
        listed = false;
        break;
      }
      id = next;
    }
    if (listed) list.add((*set->list)[i], r);
  }
}

int32_t TstyleMan::GetPriority(Tstylesetrec* set, const std::string& name, int32_t obType) {
  Tstyledef def;
  // A missing style, a missing priority and one that is not a number all count as 0.
  if (!getStyle(set, name, obType, def)) return 0;
  int32_t v;
  return Tos::StrToInt(getProperty(def, "priority"), v) ? v : 0;
}

bool TstyleMan::RenameStyle(Tstylesetrec* set, int32_t obType, const std::string& oldName, const std::string& newName) {
  // A name already in use for this type is refused, which includes renaming a style to its present
  // name. Both checks come before the first change, so a false result leaves the set as it was.
  if (set->IndexOf(obType, newName) >= 0) return false;
  int i = set->IndexOf(obType, oldName);
  if (i < 0) return false;
  set->getrec(i)->setLine("name", newName);
  for (int k = 0; k < set->count(); ++k) {
    Tstylerec* r = recOf(*set, k);
    // The key is looked for first because readLine gives an empty string for a missing line: with
    // an empty old name, every style of the type without a "based on" line would otherwise match
    // and be given one. A line that holds an id is left alone, as the id does not change with the
    // name.
    if (r->obType == obType && Tos::IndexOfKey(r->a(), "based on") >= 0 && readLine(*r, "based on") == oldName)
      r->setLine("based on", newName);
  }
  return true;
}

void TstyleMan::deleteStyle(Tstylesetrec* set, int32_t obType, const std::string& name) {
  // a name the set does not hold raises the list's index error
  set->deleteAt(set->IndexOf(obType, name));
}

Tstylerec* TstyleMan::addRange(const std::string& obWord, Tstylesetrec* set, const std::string& definition) {
  // The record is made by the set and stays in it; the pointer returned is for further edits, not
  // for the caller to free.
  Tstylerec* r = set->add(ObjectCode(obWord));
  r->setLines(definition);
  return r;
}

void TstyleMan::Importstyles(Tstylesetrec* source, Tstylesetrec* target, const TStringList& keysIn, bool overwrite) {
  // A target set without a file name takes nothing.
  if (keysIn.count() == 0 || target->filename().empty()) return;
  TStringList keys = keysIn;
  // Works in rounds: the styles named by keys are copied, the symbols they mention are gathered,
  // and the source's styles for those symbols become the keys of the next round. A symbol built
  // from other symbols thus brings those along too. The work ends when a round finds no more
  // symbol styles.
  while (keys.count() > 0) {
    TStringList symbols;
    for (int k = 0; k < keys.count(); ++k) {
      int s = source->IndexOfId(keys[k]);
      if (s < 0) continue;
      Tstylerec* from = source->getrec(s);
      // Without overwrite, a key the target already holds is skipped along with the symbols it
      // mentions.
      int t = target->IndexOfId(keys[k]);
      Tstylerec* to;
      if (t < 0) to = target->add(from->obType);
      else if (overwrite) to = target->getrec(t);
      else continue;
      to->assign(*from);
      const TStringList& a = from->a();
      for (int i = 0; i < a.count(); ++i)
        if (a[i].find("symbol.type") != std::string::npos) {
          // The key is matched anywhere in the line, so "fill.symbol.type=tree" yields "tree" just
          // as "symbol.type=tree" does.
          std::string v = a[i].substr(a[i].find('=') + 1);
          if (symbols.indexOf(v) < 0) symbols.add(v);
        }
    }
    TStringList next;
    for (int i = 0; i < symbols.count(); ++i) {
      // The lines give a symbol's name, while the next round needs ids, hence the lookup by type
      // 17. A name without such a style in the source, such as that of a basic symbol, adds
      // nothing.
      int s = source->IndexOf(17, symbols[i]);
      if (s >= 0) next.add((*source->list)[s]);
    }
    keys = next;
  }
}

// Goes through the set twice: first to gather every property name in use among the wanted styles,
// which become the columns, then to write one row per style. An empty list of types means all
// types.
void TstyleMan::ExportStyles(Tstylesetrec* set, const std::string& filename, const std::vector<int32_t>& obTypes) {
  auto wanted = [&](int i) {
    return obTypes.empty() || std::find(obTypes.begin(), obTypes.end(), recOf(*set, i)->obType) != obTypes.end();
  };
  TStringList columns;
  // Put in first so that the deletion after the loop finds it even when no style has a "type"
  // line. The type has its own fixed column, filled from the record's code.
  columns.add("type");
  for (int i = 0; i < set->count(); ++i) {
    if (!wanted(i)) continue;
    const TStringList& a = recOf(*set, i)->a();
    for (int k = 0; k < a.count(); ++k) {
      // the name is trimmed as the values are read by key (line names trimmed): "kind =old"
      // heads a column "kind" that holds "old", not a column "kind " that finds nothing
      std::string name = Tos::Trim(a.names(k));
      if (columns.indexOf(name) < 0) columns.add(name);
    }
  }
  columns.deleteAt(columns.indexOf("type"));
  // Sorting makes the column order independent of the order of styles and lines; "id" and "type"
  // are put in front afterwards, where importStyles expects them.
  columns.sort();
  std::vector<std::string> cols{"id", "type"};
  for (int i = 0; i < columns.count(); ++i) cols.push_back(columns[i]);
  TStringList text;
  text.lineBreak = "\r\n";
  auto addLine = [&text](const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + csvField(fields[i]);
    text.add(line);
  };
  addLine(cols);
  int n = set->count();
  for (int i = 0; i < n; ++i) {
    setProgress(static_cast<double>(i) / n);
    os->ClearNull();
    if (!wanted(i)) continue;
    Tstylerec* r = recOf(*set, i);
    std::vector<std::string> fields{(*set->list)[i], ObjectName(r->obType)};
    // A property the style lacks becomes an empty field, and importStyles adds no line for an
    // empty field, so the lines come back without it.
    for (size_t c = 2; c < cols.size(); ++c) fields.push_back(Tos::Trim(Tos::ReadS(r->a(), cols[c], "")));
    addLine(fields);
  }
  setProgress(0);
  text.saveToFile(filename);
}

bool TstyleMan::importStyles(const std::string& csvFile, Tstylesetrec* set) {
  // The set is emptied before the file is opened. After a false result it holds no styles, or only
  // the rows read before the bad one, and not its earlier content.
  set->dropBitmaps();
  while (set->count() > 0) set->deleteAt(set->count() - 1);
  TStringList lines;
  // A table needs its heading and at least one more line to count as one.
  if (!lines.loadFromFile(csvFile) || lines.count() < 2) return false;
  std::vector<std::string> cols = csvFields(lines[0]);
  if (cols.size() < 2 || cols[0] != "id" || cols[1] != "type") return false;
  bool result = true;
  for (int i = 1; i < lines.count(); ++i) {
    if (lines[i].empty()) continue;
    setProgress(static_cast<double>(i) / lines.count());
    os->ClearNull();
    std::vector<std::string> fields = csvFields(lines[i]);
    // A row whose length differs from the heading's ends the import, since its values could not be
    // matched to columns. Rows already added stay, and leaving by break still resets the progress.
    if (fields.size() != cols.size()) {
      result = false;
      break;
    }
    Tstylerec* r = set->addId(fields[0], ObjectCode(fields[1]));
    TStringList a;
    // Starts at 1, so the type is kept as a line of the record as well as in its code; the id is
    // not.
    for (size_t c = 1; c < cols.size(); ++c)
      if (!fields[c].empty()) a.add(cols[c] + "=" + fields[c]);
    r->assignLines(a);
  }
  setProgress(0);
  return result;
}

bool TstyleMan::importStyles(const std::string& csvFile, const std::string& styleFile) {
  TQVini ini(styleFile);
  Tstylesetrec set(&ini);
  bool ok = importStyles(csvFile, &set);
  // A table that fails part way is not written to the style file.
  if (ok) set.savetofile(ini);
  return ok;
}

void TstyleMan::ExportStyles(Tstylesetrec* set, const TStringList* objectsAndNames, const std::string& filename) {
  // No selection means the whole set. Otherwise each entry must read as the object name, a comma
  // and the style name; when none matches, no file is written.
  if (!objectsAndNames || objectsAndNames->count() == 0) {
    set->savetofile(filename);
    return;
  }
  TStringList ids;
  for (int i = 0; i < set->count(); ++i) {
    Tstylerec* r = recOf(*set, i);
    if (objectsAndNames->indexOf(ObjectName(r->obType) + "," + readLine(*r, "name")) >= 0) ids.add((*set->list)[i]);
  }
  if (ids.count() > 0) set->savetofile(filename, &ids);
}

void TstyleMan::SaveDefaultStyles(TQVini& ini) {
  ini.EraseSection("styles");
  TStringList lines;
  std::string from;
  // The configured file is used only when it exists; next comes the one defaultStyleFile() names,
  // and if that is empty too, four plain styles are made up here.
  if (!defaultStylefile.empty() && Tos::FileExists(defaultStylefile)) from = defaultStylefile;
  else from = defaultStyleFile();
  if (!from.empty()) {
    TQVini source(from, true);
    source.ReadSectionWithValues("styles", lines);
  } else {
    auto word = [](const char* w) { return os->wd("styles", w); };
    for (const char* type : {"polygon", "line", "point", "text"}) {
      lines.add(std::string("type=") + type);
      lines.add("name=" + word((std::string("default ") + type).c_str()));
    }
  }
  for (int i = 0; i < lines.count(); ++i) {
    // Only the first '=' divides key and value, so "a=b=c" is written as key "a" with value "b=c".
    // A line without one becomes a key with an empty value.
    size_t eq = lines[i].find('=');
    ini.writestring("styles", lines[i].substr(0, eq), eq == std::string::npos ? "" : lines[i].substr(eq + 1));
  }
}

void TstyleMan::SaveDefaultStyles(const std::string& filename) {
  TQVini ini(filename);
  SaveDefaultStyles(ini);
}

bool TstyleMan::getSymbol(Tstylesetrec* set, Tstylerec* rec, Tsymbol*& symbol) {
  // One symbol object is reused for each call, so the pointer handed out shows the next symbol
  // after the next call. A caller that wants to keep it must copy it, as TSymbolData::setProperty
  // does.
  fsym->clear();
  fsym->ssr = set;
  fsym->setDefinition(rec->a().text());
  for (int i = 0; i < fsym->count(); ++i) {
    Telement* e = fsym->element(i);
    int b = e->bitmapfile.empty() ? -1 : set->bitmaps().indexOf(e->bitmapfile);
    // The element only points at the set's bitmap, which must therefore stay alive as long as the
    // symbol is used.
    if (b >= 0) e->bm = static_cast<TrawBitmap24*>(set->bitmaps().objects(b));
  }
  fsym->setName(readLine(*rec, "name"));
  symbol = fsym.get();
  return true;
}

bool TstyleMan::getSymbol(Tstylesetrec* set, const std::string& name, Tsymbol*& symbol) {
  int32_t n;
  // A name that reads as a number is tried as a symbol style of the set first. The result tells
  // where the symbol came from, not whether one was found: false for the set, true for the basic
  // symbols.
  if (Tos::StrToInt(Tos::Trim(name), n)) {
    int i = set->IndexOf(static_cast<uint32_t>(n));
    if (i >= 0) {
      getSymbol(set, set->getrec(i), symbol);
      return false;
    }
  }
  TsymbolMan& lib = getSymbolMan();
  if (lib.basicSymbols->count() == 0) lib.MakeBasicSymbols();
  int b = lib.basicSymbols->indexOf(name);
  // An unknown name falls back to the second basic symbol, so the caller still gets one.
  if (b < 0) b = 1;
  symbol = lib.getbasic((*lib.basicSymbols)[b]);
  symbol->ssr = set;
  return true;
}
