/*
 * Keeps an ordered list of column definitions and turns each into one line of text and back. The
 * list holds slots: a slot either owns its column or merely points at one that belongs to someone
 * else, and ownsColumns decides which for columns handed in. Saving runs from saveToIni through
 * savetoList and columnDef, which quotes items where needed; loading runs from loadFromIni through
 * LoadFromList to the text form of Add, which splits the items again. Setting a column's type also
 * resets its default and width, so the type has to come first wherever a column is copied, written
 * or read. Insert, Delete and Swap record the affected position before they raise their event.
 */
#include "services/r_Data.h"

#include "platform/p_strings.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"

namespace {

// Changes the bytes A to Z alone, so the result does not depend on the locale and accented letters
// still compare exactly.
std::string lowerAZ(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// a blank or a control character, DEL included
bool isBreak(unsigned char c) { return c <= ' ' || c == 0x7f; }

bool needsQuotes(const std::string& item) {
  for (unsigned char c : item)
    if (isBreak(c) || c == ',' || c == '"') return true;
  return false;
}

// Doubles inner quotes so that splitCommaText can tell them from the closing one: say "hi" becomes
// "say ""hi""".
std::string quoteItem(const std::string& item) {
  if (!needsQuotes(item)) return item;
  std::string r = "\"";
  for (char c : item) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + '"';
}

// The items of a comma text: a quoted item runs to its closing quote (a doubled quote is
// one), an unquoted one ends at a comma, a blank or a control character.
std::vector<std::string> splitCommaText(const std::string& s) {
  std::vector<std::string> items;
  size_t i = 0, n = s.size();
  // Each pass uses up at least one character, a comma if nothing else, so the loop ends. For
  // example ,a, gives an empty item and then a; the last comma adds nothing.
  while (i < n) {
    while (i < n && isBreak(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= n) break;
    std::string item;
    if (s[i] == '"') {
      ++i;
      // Commas and blanks are plain text in here. Without a closing quote the item runs to the end
      // of the text.
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += s[i++];
      }
    } else {
      while (i < n && s[i] != ',' && !isBreak(static_cast<unsigned char>(s[i]))) item += s[i++];
    }
    items.push_back(item);
    while (i < n && isBreak(static_cast<unsigned char>(s[i]))) ++i;
    if (i < n && s[i] == ',') ++i;
  }
  return items;
}

// The word must match exactly, in lower case; one that is not in the table gives type 1.
int typeFromName(const std::string& name) {
  static const struct {
    const char* word;
    int code;
  } types[] = {{"smallint", 2}, {"integer", 3}, {"word", 4},  {"boolean", 5},   {"double", 6},   {"date", 9},
               {"time", 10},    {"datetime", 11}, {"blob", 15}, {"filename", 69}, {"filepath", 69}};
  for (const auto& t : types)
    if (name == t.word) return t.code;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tcolumn

Tcolumn::Tcolumn() { clear(); }

Tcolumn::~Tcolumn() {
  name.clear();
  fdisplay.clear();
  Default.clear();
  unitname.clear();
}

// The tag, raw index, pick list and flags such as hidden and readOnly keep their values.
void Tcolumn::clear() {
  name = "new";
  decplaces = 2;
  width = 10;
  fttype = 1;
  multiline = false;
  unitname.clear();
  fdisplay.clear();
  Default.clear();
}

// Overwrites Default and width whatever they held, so set those two afterwards. Types 9 and 11
// take their default from dateman at the moment of the call, so it must exist by then.
void Tcolumn::settype(int32_t v) {
  fttype = v;
  switch (v) {
    case 2: case 3: case 4: case 6: Default = "0"; break;
    case 9: Default = dateman->SQLdatestamp(); break;
    case 11: Default = dateman->SQLtimestamp(); break;
    default: Default.clear();
  }
  switch (v) {
    case 1: width = 200; break;
    case 5: width = 50; break;
    case 11: width = 110; break;
    default: width = 80;
  }
}

void Tcolumn::assign(const Tcolumn& source) {
  // from itself: nothing to copy (settype would reset its own default and width)
  if (&source == this) return;
  name = source.name;
  // Has to precede the copies of Default and width below, which would otherwise be replaced by the
  // type's own.
  settype(source.fttype);
  fdisplay = source.fdisplay;
  unitname = source.unitname;
  readOnly = source.readOnly;
  Default = source.Default;
  decplaces = source.decplaces;
  multiline = source.multiline;
  width = source.width;
  tag = source.tag;
  pickListName = source.pickListName;
  hidden = source.hidden;
  pickList = source.pickList;
}

// ---------------------------------------------------------------------------------------------
// Tcolumns

Tcolumns::Tcolumns() : flist(std::make_unique<TStringList>()) {}

Tcolumns::~Tcolumns() { setcount(0); }

// The caller must put the returned pointer into a slot's owned at once, as nothing else frees it.
Tcolumn* Tcolumns::makeColumn() {
  auto c = std::make_unique<Tcolumn>();
  c->columns = this;
  return c.release();
}

void Tcolumns::setcount(int value) {
  // a count below 0 empties the schema too, as one above the limit does
  if (value > maxColumns || value < 0) value = 0;
  size_t n = static_cast<size_t>(value);
  if (n < a.size()) {
    a.resize(n);   // owned columns past the end go with their slots
    return;
  }
  while (a.size() < n) {
    Slot s;
    // Without ownership the new slots stay empty until a column is assigned to them.
    if (ownsColumns) {
      s.owned.reset(makeColumn());
      s.col = s.owned.get();
    }
    a.push_back(std::move(s));
  }
}

// The list belongs to the schema and is refilled by each call, so a reference kept from an earlier
// call shows the new names.
TStringList& Tcolumns::getnames() {
  flist->clear();
  for (const Slot& s : a) Tos::addListID(*flist, s.col->name, s.col->fttype);
  return *flist;
}

// Compares addresses, not contents; -1 when the column is not in this schema.
int Tcolumns::indexOf(const Tcolumn* column) const {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].col == column) return static_cast<int>(i);
  return -1;
}

// A schema that does not own its columns may hold empty slots (grown by setcount): the
// look-ups below pass over them rather than read through a null reference.
int Tcolumns::indexOf(const std::string& name) const {
  // With duplicate names the first column wins.
  std::string n = lowerAZ(name);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].col && lowerAZ(a[i].col->name) == n) return static_cast<int>(i);
  return -1;
}

// A column that is found keeps its own type; dataType counts only for a new one.
Tcolumn* Tcolumns::findOrAdd(const std::string& name, int dataType) {
  int i = indexOf(name);
  if (i >= 0) return getitem(i);
  return Add(dataType, name);
}

// Searches from the end, so the last column with the tag wins. Tags start at 0, so looking for 0
// finds the last untagged column.
Tcolumn* Tcolumns::findOnTag(intptr_t tag) const {
  for (size_t i = a.size(); i-- > 0;)
    if (a[i].col && a[i].col->tag == tag) return a[i].col;
  return nullptr;
}

Tcolumn* Tcolumns::Insert(int index, int dataType) {
  // an index outside the list puts the column at its nearer end
  if (index < 0) index = 0;
  if (index > getcount()) index = getcount();
  // The slot owns the new column even when ownsColumns is false.
  Slot s;
  s.owned.reset(makeColumn());
  s.col = s.owned.get();
  s.col->settype(dataType);
  Tcolumn* c = s.col;
  a.insert(a.begin() + index, std::move(s));
  changedcolumn = index;
  if (onInsert) onInsert(this);
  return c;
}

// The insert event fires inside the first call, when the column is still called "new".
Tcolumn* Tcolumns::Add(int dataType, const std::string& name) {
  Tcolumn* c = Add(dataType);
  c->name = name;
  return c;
}

// With ownsColumns set the schema will free the column, so the caller must not; otherwise the
// caller must keep it alive as long as the slot refers to it. Returns the column's index.
int Tcolumns::Add(Tcolumn* column) {
  Slot s;
  s.col = column;
  if (ownsColumns) s.owned.reset(column);
  a.push_back(std::move(s));
  return getcount() - 1;
}

Tcolumn* Tcolumns::Add(const std::string& columnDef) {
  Slot s;
  s.owned.reset(makeColumn());
  s.col = s.owned.get();
  Tcolumn* c = s.col;
  a.push_back(std::move(s));
  // Items take effect in order, and type resets default and width: type=double,default=5 ends with
  // default 5, but default=5,type=double ends with 0.
  for (const std::string& raw : splitCommaText(columnDef)) {
    if (raw.empty()) continue;
    std::string rest = raw;
    std::string key = Tos::GetnextEx(rest, '=');
    std::string value = rest;
    // A value that opens with a single quote loses its first and last characters: '5' becomes 5,
    // and a lone quote becomes empty.
    if (!value.empty() && value[0] == '\'') value = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
    if (key == "name") c->name = value;
    else if (key == "default") c->Default = value;
    else if (key == "units") c->unitname = value;
    else if (key == "display") c->fdisplay = value;
    else if (key == "picklist name") c->pickListName = value;
    else if (key == "decplaces") c->decplaces = Tos::StrToInt(value);
    else if (key == "width") c->width = Tos::StrToInt(value);
    else if (key == "multiline") c->multiline = Tos::StrAsBool(value);
    else if (key == "type") c->settype(typeFromName(value));
  }
  return c;
}

// The index must lie from 0 to count - 1. When the event fires the column has already left the
// list, and changedcolumn tells where it stood.
void Tcolumns::Delete(int index) {
  changedcolumn = index;
  a.erase(a.begin() + index);
  if (onDelete) onDelete(this);
}

void Tcolumns::Swap(int a, int b) {
  // The parameter a hides the member, hence this->a. Ownership moves along with each pointer.
  std::swap(this->a[static_cast<size_t>(a)], this->a[static_cast<size_t>(b)]);
  changedcolumn = a;
  swapcolumn = b;
  if (onSwap) onSwap(this);
}

void Tcolumns::assign(const Tcolumns& source) {
  // from itself: nothing to copy
  if (&source == this) return;
  try {
    // the columns already held stay the same objects and are copied over, keeping what a
    // column's assign does not copy (raw index, link flag, dBase width and the like)
    setcount(source.getcount());
    setname = source.setname;
    for (int i = 0; i < getcount(); ++i) {
      Slot& s = a[static_cast<size_t>(i)];
      if (ownsColumns) {
        // a slot left empty while the schema held references only gets a column of its own
        if (!s.col) {
          s.owned.reset(makeColumn());
          s.col = s.owned.get();
        }
        s.col->assign(*source.getitem(i));
      } else {
        // A schema of references frees any column this slot owned and then points at the source's
        // own, which must outlive its use here.
        s.owned.reset();
        s.col = source.getitem(i);
      }
    }
    if (onInsert) onInsert(this);
  } catch (...) {
  }
}

// Order and letter case count here, unlike in indexOf.
bool Tcolumns::sameNames(const Tcolumns& source) const {
  if (getcount() != source.getcount()) return false;
  for (int i = 0; i < getcount(); ++i)
    if (getName(i) != source.getName(i)) return false;
  return true;
}

void Tcolumns::Merge(const Tcolumns& c) {
  if (sameNames(c)) return;
  // Existing columns stay as they are: A, B merged with b, C gains just C. Names are looked up
  // afresh each time, so a name occurring twice in c is added once.
  for (int i = 0; i < c.getcount(); ++i)
    if (indexOf(c.getName(i)) < 0) Add()->assign(*c.getitem(i));
}

// Sorts the data types into a few classes, dates and times sharing 3; a type not listed gives 0.
int Tcolumns::DBFtype(int ftType) {
  switch (ftType) {
    case ftSmallint: case ftInteger: case ftWord: case ftDouble: case ftcardinal: return 1;
    case ftBoolean: return 2;
    case ftDate: case ftTime: case ftDateTime: return 3;
    case ftMemo: return 4;
    default: return 0;
  }
}

std::string Tcolumns::columnDef(int index) const {
  const Tcolumn& c = *getitem(index);
  std::vector<std::string> items;
  items.push_back("name=" + c.name);
  // The type is written ahead of default and width because reading it back resets both.
  if (c.fttype != ftString) items.push_back("type=" + Tos::dataTypeStr(c.fttype));
  if (c.decplaces != 2) items.push_back("decplaces=" + std::to_string(c.decplaces));
  if (!c.Default.empty()) items.push_back("default=" + c.Default);
  if (!c.unitname.empty()) items.push_back("units=" + c.unitname);
  if (!c.fdisplay.empty()) items.push_back("display=" + c.fdisplay);
  if (c.width != 80) items.push_back("width=" + std::to_string(c.width));
  if (c.multiline) items.push_back("multiline=yes");
  if (!c.pickListName.empty()) items.push_back("picklist name=" + c.pickListName);
  std::string r;
  // Quotes enclose the whole item, key included: a string column A,B of width 200 with nothing
  // else set gives "name=A,B",width=200.
  for (size_t i = 0; i < items.size(); ++i) r += (i ? "," : "") + quoteItem(items[i]);
  return r;
}

void Tcolumns::savetoList(TStringList& list) const {
  list.clear();
  // The index in front serves as the ini key, giving lines such as 0=name=X.
  for (int i = 0; i < getcount(); ++i) list.add(std::to_string(i) + "=" + columnDef(i));
}

void Tcolumns::LoadFromList(const TStringList* list) {
  // Comes before the null test, so a null list leaves the schema empty. Columns then follow the
  // order of the lines, whatever their index says, and no events fire.
  clear();
  if (!list) return;
  for (int i = 0; i < list->count(); ++i) {
    const std::string& line = (*list)[i];
    // what stands before the first "=" goes; a line without one is read whole
    size_t eq = line.find('=');
    Add(eq == std::string::npos ? line : line.substr(eq + 1));
  }
}

void Tcolumns::saveToIni(TQVini& ini) const {
  if (getcount() > 0) {
    TStringList lines;
    savetoList(lines);
    ini.WriteSection("columns", &lines);
  } else {
    // Removes the section so that columns saved earlier do not come back on the next load.
    ini.EraseSection("columns");
  }
}

void Tcolumns::loadFromIni(TQVini& ini) { LoadFromList(ini.getSection("columns")); }
