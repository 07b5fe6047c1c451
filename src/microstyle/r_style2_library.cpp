/*
 * Keeps an ordered list of drawing styles, each a sparse set of code and value pairs, and finds,
 * edits, sorts and copies them. A new library begins with four default items at positions 0 to 3,
 * whose uids are multiples of a billion; user items follow, with random uids in the block of their
 * type. Objects refer to a style by uid, so lookups by uid and the uniqueness checks hold the
 * design together. Values missing from an item are read from the defaults. Edits reach the objects
 * through updateInternalStyles, which works from the changed marks and then clears them.
 */
#include "microstyle/r_style2_library.h"

#include "microstyle/r_style2_engine.h"
#include "platform/p_strings.h"
#include "styles/r_fancyStyle.h"
#include "styles/r_fancyStyle_data.h"
#include "vector/r_Dra.h"
#include "vector/r_Dra_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double QVsymbolMultiply = 1.0;
TmicroStyle* sysMs = nullptr;
int32_t defaultArrowStyle = tipListNone;
double defaultArrowWidth = 0.4;
double scaleForLegend = 0;
// May be null; updateLegend uses it in place of reading a file for items whose style file is
// projectStylefile.
TmicroLibrary* projectStyles = nullptr;
std::string projectStylefile;

namespace {

// The size of one uid block. Four blocks end below 4,000,000,000, which still fits an unsigned
// 32-bit number but not a signed one.
constexpr uint32_t billion = 1000000000u;

std::string typeWord(int32_t obtype) { return ObTypeStr(obtype); }

}  // namespace

int32_t microDefaultValue(int32_t code) {
  // Negative codes stand for properties of the item or object, such as name or rotation, and are
  // not looked up in the record.
  if (code < 0) return 0;
  // defaults do not depend on what a record holds, so one cleared record answers for all
  static const r_fancyStyle::TFancyStyleData defaults;
  return defaults.getDefault(code);
}

// Types not listed, polygons among them, fall in the block that starts at 0.
uint32_t uidOffset(int32_t obtype) {
  switch (obtype) {
    case obLine: return billion;
    case obPoint: return 2 * billion;
    case obText: return 3 * billion;
    default: return 0;
  }
}

int32_t styleNumberOffset(int32_t obtype) {
  switch (obtype) {
    case obLine:
    case obMultiline: return 10000;
    case obPoint: return 20000;
    case obText: return 30000;
    default: return 0;
  }
}

int32_t codeValue(const Tpoints& codes, int32_t code, int32_t Default) {
  // The first match wins, so a second entry with the same code would be ignored.
  for (const TPoint& p : codes)
    if (p.x == code) return p.y;
  return Default;
}

// ---------------------------------------------------------------- items

TmicroLibraryItem::TmicroLibraryItem(TmicroStyle* engine) : ms(engine) {}

// the default of the item's engine; an item made without one takes the defaults of a cleared record,
// which are the same
int32_t TmicroLibraryItem::defaultValue(int32_t code) const {
  return ms ? ms->defaultValue(code) : microDefaultValue(code);
}

int32_t TmicroLibraryItem::getvalue(int32_t code) const {
  // loadfrom may store the negative codes -3, -4 and -5, but they read as 0 here; apply2 gets them
  // by walking the list itself.
  if (code < 0) return 0;
  return codeValue(codes, code, defaultValue(code));
}

// Keeps the list sparse: a value equal to the default removes the entry instead of storing it.
// With a default of 5, setting 7 adds an entry and setting 5 afterwards takes it out, so getvalue
// answers 5 either way.
void TmicroLibraryItem::setvalue(int32_t code, int32_t value) {
  if (code == -11) {
    UserStyleNum = value;
    return;
  }
  // Negative codes other than -11 are dropped without notice; texts go through
  // TmicroArray::setValue.
  if (code < 0) return;
  auto it = std::find_if(codes.begin(), codes.end(), [code](const TPoint& p) { return p.x == code; });
  if (value == defaultValue(code)) {
    if (it != codes.end()) codes.erase(it);
  } else if (it != codes.end()) {
    it->y = value;
  } else {
    codes.push_back(TPoint{code, value});
  }
}

// The uid is left alone, so the target keeps its identity and the objects that refer to it;
// callers that want the source's uid copy it themselves.
void TmicroLibraryItem::assign(const TmicroLibraryItem& s) {
  if (&s == this) return;
  name = s.name;
  notes = s.notes;
  category = s.category;
  heightmm = s.heightmm;
  legGap = s.legGap;
  legBorder = s.legBorder;
  legLabel = s.legLabel;
  legName = s.legName;
  legAutoUpdate = s.legAutoUpdate;
  legStylefile = s.legStylefile;
  withLine = s.withLine;
  withBreak = s.withBreak;
  obtype = s.obtype;
  UserStyleNum = s.UserStyleNum;
  codes = s.codes;
}

// Makes the item from an object's own settings. Justification and rotation live outside the
// object's code list, so they are added under negative codes, with the rotation in hundredths:
// 12.34 becomes 1234. apply2 reads them back the same way.
void TmicroLibraryItem::loadfrom(const Tgob& g) {
  obtype = g.fobtype;
  codes = g.microstyle;
  if (g.fHjustify != 0) codes.push_back(TPoint{-4, g.fHjustify});
  if (g.fVjustify != 0) codes.push_back(TPoint{-5, g.fVjustify});
  if (g.textrotation != 0) codes.push_back(TPoint{-3, static_cast<int32_t>(std::nearbyint(g.textrotation * 100))});
  // a code 1 of 0 names no item: taken as the uid it would pass the item off as the
  // polygon default (the defaults are the multiples of a billion), so it gets a new uid
  const int32_t u = codeValue(g.microstyle, 1, 0);
  if (u != 0) {
    // Codes are signed, so a uid of 3,000,000,005 arrives as -1,294,967,291 and the cast restores
    // it.
    uid = static_cast<uint32_t>(u);
  } else {
    // an item made outside a library: any generator will do, nothing else holds its uid yet
    static std::mt19937 gen{std::random_device{}()};
    // The remainder is at most 999,999,997, so the uid lies strictly between two multiples of a
    // billion and cannot be taken for a default.
    uid = uidOffset(obtype) + 1 + gen() % (billion - 2);
  }
}

// An object of another type is refused before anything is touched. Otherwise its codes are
// replaced by a single reference to this item's uid, and only what the object keeps in fields of
// its own is copied over.
bool TmicroLibraryItem::apply2(Tgob& g) const {
  if (g.fobtype != obtype) return false;
  g.microstyle.clear();
  g.microstyle.push_back(TPoint{1, static_cast<int32_t>(uid)});
  g.styleNumber = UserStyleNum;
  bool automatic = true;
  double height = 0;
  for (const TPoint& p : codes) {
    switch (p.x) {
      case -5: g.setVjustify(p.y); break;
      case -4: g.setHjustify(p.y); break;
      case -3: g.textrotation = p.y / 100.0; break;
      case 7217: automatic = p.y > 0; break;
      case 7218: height = p.y / 100.0; break;
      default: break;
    }
  }
  // Decided after the loop because the two codes may be stored in either order. The height counts
  // only if 7217 is stored as 0 or less and 7218 is positive: 350 sets a height of 3.5.
  if (!automatic && height > 0) g.textheight = height;
  return true;
}

// ---------------------------------------------------------------- selections

void TmicroArray::setValue(int32_t code, int32_t value) {
  for (TmicroLibraryItem* it : items) it->setvalue(code, value);
}

// Spreads the values evenly with both ends included: 0 to 10 over four items gives 0, 3, 6 and 10.
// A single item gets start, which also avoids dividing by zero. Working in double keeps finish
// minus start from overflowing.
void TmicroArray::setRange(int32_t code, int32_t start, int32_t finish) {
  const int n = getcount();
  for (int i = 0; i < n; ++i) {
    // the whole value is cut toward zero, not the step alone
    const double v = n > 1 ? start + static_cast<double>(i) * (static_cast<double>(finish) - start) / (n - 1) : start;
    items[static_cast<size_t>(i)]->setvalue(code, static_cast<int32_t>(std::trunc(v)));
  }
}

void TmicroArray::setColourRange(int32_t code, TColor start, TColor finish) {
  const int n = getcount();
  for (int i = 0; i < n; ++i) {
    // The share of the way to finish in percent, so three items get 0, 50 and 100; a lone item
    // keeps the start colour.
    const double pc = n > 1 ? static_cast<double>(i) * 100 / (n - 1) : 0.0;
    items[static_cast<size_t>(i)]->setvalue(code, Tos::FadeColour(start, finish, pc));
  }
}

// The text codes run from -12 to -7 and write the fields directly; other codes are ignored,
// leaving the items as they were.
void TmicroArray::setValue(int32_t code, const std::string& text) {
  for (TmicroLibraryItem* it : items) {
    switch (code) {
      case -12: it->legName = text; break;
      case -11: it->UserStyleNum = Tos::StrToInt(text); break;
      case -10: it->legLabel = text; break;
      case -9: it->name = text; break;
      case -8: it->category = text; break;
      case -7: it->notes = text; break;
      default: break;
    }
  }
}

// Numbers the names from a template: "Road #+5m" splits into "Road ", "#+5" and "m" and yields
// "Road 5m", "Road 6m" and so on. Without a '#' the items share one name. Codes other than -9 do
// nothing.
void TmicroArray::setRange(int32_t code, const std::string& templ) {
  if (code != -9) return;
  std::string prefix, serial, suffix;
  size_t i = 0;
  while (i < templ.size() && templ[i] != '#') prefix += templ[i++];
  if (i < templ.size()) {
    serial += templ[i++];
    while (i < templ.size() && (templ[i] == '+' || (templ[i] >= '0' && templ[i] <= '9'))) serial += templ[i++];
    suffix = templ.substr(i);
  }
  int32_t first = 0;
  // The number starts after the '#' and the sign, so at least three characters are needed; a bare
  // '#' counts from 0.
  if (serial.size() >= 3) {
    int32_t v = 0;
    if (Tos::StrToInt(serial.substr(2), v)) first = v;
  }
  for (int k = 0; k < getcount(); ++k)
    items[static_cast<size_t>(k)]->name = serial.empty() ? prefix : prefix + std::to_string(first + k) + suffix;
}

// ---------------------------------------------------------------- library

TmicroLibrary::TmicroLibrary(const std::string& filename, TmicroStyle* engine)
    : ms(engine), uidGen_(std::random_device{}()) {
  // The defaults must go in first, because findOrDefault relies on their positions 0 to 3.
  addDefaults();
  tempMli = std::make_unique<TmicroLibraryItem>(ms);
  intStyleSetSymbols = TcustomSymbols::createEmpty();
  symbolsOption = 1;
  if (!filename.empty()) loadfromfile(filename);
  // Cleared last, so that a library just loaded counts as unmodified.
  changed = false;
}

TmicroLibrary::~TmicroLibrary() {
  // A destructor must not let an exception out, as that would end the program, so it is logged
  // instead.
  try {
    a.clear();
  } catch (...) {
    log("destroy microlibrary exception");
  }
}

void TmicroLibrary::addDefaults() {
  // The order is a contract: the index times a billion gives the uid that uidOffset and
  // defaultStyle expect, and findOrDefault returns these positions as constants.
  const int32_t types[4] = {obPolygon, obLine, obPoint, obText};
  for (int i = 0; i < 4; ++i) {
    auto it = std::make_unique<TmicroLibraryItem>(ms);
    it->obtype = types[i];
    it->uid = static_cast<uint32_t>(i) * billion;
    // A negative number keeps the defaults out of list filters that start at 0.
    it->UserStyleNum = -1;
    const std::string global = os ? os->wd("styles", "global default") : std::string("global default");
    const std::string word = os ? os->wd("styles", typeWord(types[i])) : typeWord(types[i]);
    it->name = global + " " + word;
    a.push_back(std::move(it));
  }
}

void TmicroLibrary::resetLegend() {
  legColumnWidth = 70;
  legPatchWidth = 20;
  legFont = "Arial";
  legFontSize = 2.5;
  legTitleBold = legTitleItalic = false;
  legTitleColour = 0;
  legTitle.clear();
  legTitleSize = 3.5;
  legTitleFont = "Arial";
  legSpace = 0;
}

void TmicroLibrary::clear() {
  resetLegend();
  if (a.empty()) return;
  // The default items stay, so lookups that fall back on them go on working.
  a.erase(a.begin() + firstUserIndex(), a.end());
  intStyleSetSymbols->clear();
  symbolsFile.clear();
  symbolsOption = 1;
}

// Takes the defaults away too: positions 0 to 3 no longer hold them, and defaultStyle finds
// nothing by uid until they are added again.
void TmicroLibrary::clearAll() {
  a.clear();
  resetLegend();
}

void TmicroLibrary::clearDefaults() {
  // Runs backwards so that erasing an item does not shift those still to be checked.
  for (int i = getcount() - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)]->isDefault()) a.erase(a.begin() + i);
}

// Picks the symbol set by option: 0 is the library's own, 1 the shared one and 2 an external file,
// read on first use and then kept. The caller gets a borrowed pointer, null for other options.
TcustomSymbols* TmicroLibrary::getSSS() {
  switch (symbolsOption) {
    case 0: return intStyleSetSymbols.get();
    case 1: return &theCustomSymbols();
    case 2:
      if (!extStyleSetSymbols) {
        extStyleSetSymbols = std::make_unique<TcustomSymbols>(symbolsFile);
        extStyleSetSymbols->readonly = true;
      }
      return extStyleSetSymbols.get();
    default: return nullptr;
  }
}

// Copies the legend settings and the user items. This library's own defaults stay in place, and
// its symbol sets are not touched.
void TmicroLibrary::assign(const TmicroLibrary& s) {
  if (&s == this) return;
  legColumnWidth = s.legColumnWidth;
  legPatchWidth = s.legPatchWidth;
  legFont = s.legFont;
  legFontSize = s.legFontSize;
  legTitleBold = s.legTitleBold;
  legTitleItalic = s.legTitleItalic;
  legTitleColour = s.legTitleColour;
  legTitle = s.legTitle;
  legTitleSize = s.legTitleSize;
  legTitleFont = s.legTitleFont;
  legSpace = s.legSpace;
  defaultLegendItemHeight = s.defaultLegendItemHeight;
  suppresslegendLabels = s.suppresslegendLabels;
  a.erase(a.begin() + firstUserIndex(), a.end());
  for (int i = s.firstUserIndex(); i < s.getcount(); ++i) {
    // add hands out a fresh uid and the item's assign leaves it alone, so the copies do not share
    // uids with their sources.
    const int k = add(s.a[static_cast<size_t>(i)]->obtype);
    a[static_cast<size_t>(k)]->assign(*s.a[static_cast<size_t>(i)]);
  }
}

int TmicroLibrary::IndexOf(const TmicroLibraryItem* it) const {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)].get() == it) return i;
  return -1;
}

void TmicroLibrary::exchange(int ai, int bi) {
  // checked access: an index off the list throws rather than swapping memory past it
  std::swap(a.at(static_cast<size_t>(ai)), a.at(static_cast<size_t>(bi)));
  changed = true;
}

void TmicroLibrary::exchange(TmicroLibraryItem* itemA, TmicroLibraryItem* itemB) {
  const int i = IndexOf(itemA), j = IndexOf(itemB);
  if (i < 0 || j < 0) return;
  std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
}

uint32_t TmicroLibrary::newUid(int32_t obtype) {
  // drawn from the library's own generator, which pattern drawing never re-seeds, until
  // no item holds it: objects find their style by uid, so two items must never share one
  for (;;) {
    // For a line this gives 1,000,000,001 to 1,999,999,998, which leaves out the multiples of a
    // billion reserved for the defaults.
    const uint32_t u = uidOffset(obtype) + 1 + uidGen_() % (billion - 2);
    if (find(u) < 0) return u;
  }
}

// Keeps a uid that is free. 0 is always replaced, since it belongs to the polygon default.
void TmicroLibrary::checkUid(uint32_t& uid, int32_t obtype) {
  if (uid != 0 && find(uid) < 0) return;
  uid = newUid(obtype);
}

int TmicroLibrary::add(int32_t obtype) {
  auto it = std::make_unique<TmicroLibraryItem>(ms);
  it->obtype = obtype;
  if (defaultLegendItemHeight > 0) it->heightmm = defaultLegendItemHeight;
  // Has to run before the item joins the list; afterwards find would meet the item itself and take
  // its uid for a duplicate.
  checkUid(it->uid, obtype);
  if (obtype == obPoint) it->setvalue(8101, 1);
  a.push_back(std::move(it));
  changed = true;
  return getcount() - 1;
}

// Unlike the typed version this assigns neither type nor uid, so the caller has to fill in both.
int TmicroLibrary::add() {
  auto it = std::make_unique<TmicroLibraryItem>(ms);
  if (defaultLegendItemHeight > 0) it->heightmm = defaultLegendItemHeight;
  a.push_back(std::move(it));
  changed = true;
  return getcount() - 1;
}

int TmicroLibrary::insert(int index, int32_t obtype) {
  // An index outside the list goes to the nearer end, so -1 would mean the front; the group
  // version below therefore handles negative indexes itself.
  index = std::clamp(index, 0, getcount());
  auto it = std::make_unique<TmicroLibraryItem>(ms);
  it->obtype = obtype;
  checkUid(it->uid, obtype);
  if (obtype == obPoint) it->setvalue(8101, 1);
  a.insert(a.begin() + index, std::move(it));
  return index;
}

// Inserts copies in their given order, at the end if index is negative. The list holds pointers,
// so a source item that belongs to this same library does not move in memory when the list grows.
void TmicroLibrary::insert(int index, const TmicroArray& items, bool newUids) {
  for (int i = 0; i < items.getcount(); ++i) {
    const TmicroLibraryItem* src = items.getItem(i);
    const int k = index < 0 ? insert(getcount(), src->obtype) : insert(index + i, src->obtype);
    TmicroLibraryItem& it = *a[static_cast<size_t>(k)];
    it.assign(*src);
    // The source uid replaces the new one with no check for duplicates, so the caller must know
    // that no other item here holds it.
    if (!newUids) it.uid = src->uid;
  }
}

// The index must be valid. The item is destroyed, so pointers to it, such as those in a filled
// TStringList, are dead afterwards.
void TmicroLibrary::Delete(int index) {
  a.erase(a.begin() + index);
  changed = true;
}

void TmicroLibrary::Delete(TmicroLibraryItem* it) {
  const int i = IndexOf(it);
  if (i >= 0) Delete(i);
}

// Ownership passes to the caller, who must delete the item or hand it on; the index must be valid.
TmicroLibraryItem* TmicroLibrary::remove(int index) {
  TmicroLibraryItem* it = a[static_cast<size_t>(index)].release();
  a.erase(a.begin() + index);
  return it;
}

// An item that is not in this list gives null, and nothing changes hands.
TmicroLibraryItem* TmicroLibrary::remove(TmicroLibraryItem* it) {
  const int i = IndexOf(it);
  return i >= 0 ? remove(i) : nullptr;
}

// The list receives borrowed pointers, good only while the items stay in the library. If the type
// has no item, one is added, so this call can change the library.
void TmicroLibrary::loadList(int32_t obtype, TStringList& list) {
  list.clear();
  for (auto& it : a)
    if (it->obtype == obtype) list.add(it->name, it.get());
  if (list.count() == 0) {
    const int k = add(obtype);
    list.add(a[static_cast<size_t>(k)]->name, a[static_cast<size_t>(k)].get());
  }
}

void TmicroLibrary::loadList(int32_t obtype, const std::string& filter, int32_t min, int32_t max, bool withDefault,
                             TStringList& list) {
  list.clear();
  const std::string f = lowerAscii(filter);
  auto addDefaultsOfType = [&] {
    for (auto& it : a)
      if (it->obtype == obtype && it->isDefault()) list.add(it->name, it.get());
  };
  // Defaults come first when nothing is filtered. Their number of -1 fails the minimum of 0 in the
  // loop below, so they are not listed twice.
  if (withDefault && filter.empty() && min == 0 && max == 9999) addDefaultsOfType();
  for (auto& it : a) {
    if (it->obtype != obtype) continue;
    if (it->UserStyleNum < min || it->UserStyleNum > max) continue;
    if (!f.empty() && lowerAscii(it->name).find(f) == std::string::npos) continue;
    list.add(it->name, it.get());
  }
  // When no item passes the filters the defaults are offered, so the list is not empty as long as
  // the type has one.
  if (list.count() == 0) addDefaultsOfType();
}

// For a positive line number the answer is the shared tempMli, which the next such call
// overwrites: use it at once and neither keep nor delete it.
TmicroLibraryItem* TmicroLibrary::defaultStyle(int32_t obtype, int32_t styleNumber) {
  auto byUid = [this](uint32_t u) { return getItem(find(u)); };
  switch (obtype) {
    case obPoint: return byUid(2 * billion);
    case obPolygon: return byUid(0);
    case obText: return byUid(3 * billion);
    case obLine: {
      if (styleNumber <= 0) return byUid(billion);
      tempMli->codes.clear();
      tempMli->obtype = obLine;
      static const int32_t table[5][4] = {
          {60, 20, 200, 100}, {40, 21, 100, 50}, {30, 21, 150, 60}, {20, 21, 50, 50}, {10, 21, 50, 100}};
      // Number 3 sets 10001 to 30, 10000 to 21, 10002 to 150 and 10003 to 60, while number 1 sets
      // 10001 alone. Numbers above 5 return the cleared item, which reads as defaults throughout.
      if (styleNumber <= 5) {
        const int32_t* r = table[styleNumber - 1];
        tempMli->setvalue(10001, r[0]);
        if (styleNumber > 1) {
          tempMli->setvalue(10000, r[1]);
          tempMli->setvalue(10002, r[2]);
          tempMli->setvalue(10003, r[3]);
        }
      }
      return tempMli.get();
    }
    default: return nullptr;
  }
}

int TmicroLibrary::find(uint32_t uid) const {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)]->uid == uid) return i;
  return -1;
}

int TmicroLibrary::find(int32_t obtype, uint32_t uid) const {
  // A negative type matches nothing, even if an item holds the uid.
  if (obtype < 0) return -1;
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)]->uid == uid && a[static_cast<size_t>(i)]->obtype == obtype) return i;
  return -1;
}

int TmicroLibrary::find(const std::string& name) const {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)]->name == name) return i;
  return -1;
}

int TmicroLibrary::find(const std::string& name, int32_t obtype) const {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)]->name == name && a[static_cast<size_t>(i)]->obtype == obtype) return i;
  return -1;
}

int TmicroLibrary::findOrDefault(uint32_t uid) const {
  const int i = find(uid);
  // Integer division cuts a uid down to the start of its block: 2,345,678,901 becomes
  // 2,000,000,000, the point default.
  return i >= 0 ? i : find(uid / billion * billion);
}

int TmicroLibrary::findOrDefault(int32_t obtype, uint32_t uid) const {
  const int i = find(obtype, uid);
  if (i >= 0) return i;
  // These are the positions that addDefaults fills, so they hold only while the four defaults stay
  // at the front.
  switch (obtype) {
    case obPoint: return 2;
    case obLine: return 1;
    case obPolygon: return 0;
    case obText: return 3;
    default: return -1;
  }
}

int TmicroLibrary::findFromStyleNumber(int32_t obtype, int32_t styleNum) const {
  for (int i = 0; i < getcount(); ++i) {
    const TmicroLibraryItem& it = *a[static_cast<size_t>(i)];
    // Only the last four digits count, so a line numbered 10012 is found by 12. The remainder
    // keeps its sign, so a default's -1 does not match 9999.
    if (it.obtype == obtype && it.UserStyleNum % 10000 == styleNum % 10000) return i;
  }
  return -1;
}

int TmicroLibrary::findFromStyleNumber(int32_t styleNum) const {
  for (int i = 0; i < getcount(); ++i)
    if (a[static_cast<size_t>(i)]->UserStyleNum == styleNum) return i;
  return -1;
}

// Takes the matching items out, sorts them and puts them back into the same places: items at 4, 6
// and 9 end up at 4, 6 and 9 in a new order, and other types and the defaults do not move. In
// between, those places hold null pointers.
void TmicroLibrary::sortBy(int32_t obtype, bool byNumber) {
  std::vector<int> places;
  std::vector<std::pair<std::string, std::unique_ptr<TmicroLibraryItem>>> keyed;
  for (int i = 0; i < getcount(); ++i) {
    TmicroLibraryItem& it = *a[static_cast<size_t>(i)];
    if (it.obtype != obtype || it.isDefault()) continue;
    std::string key;
    if (byNumber) {
      key = std::to_string(std::max(0, it.UserStyleNum));
      // Padding to five digits makes the text comparison follow the numbers: 42 becomes "00042"
      // and sorts before "00100". Negative numbers count as 0.
      if (key.size() < 5) key.insert(0, 5 - key.size(), '0');
    } else {
      key = it.name;
    }
    places.push_back(i);
    keyed.emplace_back(key, std::move(a[static_cast<size_t>(i)]));
  }
  // Stable, so items with equal names or numbers keep their present order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return compareText(x.first, y.first) < 0; });
  for (size_t k = 0; k < places.size(); ++k) a[static_cast<size_t>(places[k])] = std::move(keyed[k].second);
}

void TmicroLibrary::sort(int32_t obtype) { sortBy(obtype, false); }
void TmicroLibrary::sortByStyleNumber(int32_t obtype) { sortBy(obtype, true); }

// Does nothing unless the library itself is marked as changed, even if single items are. Marked
// items are collected first, then each object that refers to one of them receives its stored
// codes.
void TmicroLibrary::updateInternalStyles(TgobArray& g) {
  if (a.empty() || !changed) return;
  std::vector<std::pair<uint32_t, TmicroLibraryItem*>> marked;
  for (auto& it : a)
    if (it->changed) {
      marked.emplace_back(it->uid, it.get());
      // The mark goes as soon as the item is collected, whether or not an object uses it, so a
      // second call sends nothing again.
      it->changed = false;
    }
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob* gob = g.getItem(i);
    if (!gob) continue;
    // A code holds the uid's 32 bits: read as a signed number the uids of points and text
    // (2,000,000,000 and up) would be negative, taken as no reference, and their objects would
    // never receive a changed style.
    uint32_t ref = static_cast<uint32_t>(codeValue(gob->microstyle, 1, 0));
    // Code 1 takes precedence; code 2 is consulted as the reference only if code 1 is absent or 0.
    if (ref == 0) ref = static_cast<uint32_t>(codeValue(gob->microstyle, 2, 0));
    if (ref == 0) continue;
    auto m = std::find_if(marked.begin(), marked.end(), [ref](const auto& p) { return p.first == ref; });
    if (m == marked.end() || m->second->obtype != gob->fobtype) continue;
    for (const TPoint& p : m->second->codes) gob->updateStyle(p.x, p.y);
  }
  changed = false;
}

// Replaces a whole group of codes, chosen by the start of their names, in the items whose flag is
// 1. Codes of the group that the source lacks are removed as well, so those values go back to
// their defaults. An onlyType of 0 accepts items of whatever type.
void TmicroLibrary::copyGroup(const TmicroLibraryItem& source, const std::string& prefix, int32_t onlyType) {
  auto inGroup = [&prefix](int32_t code) { return codeToStr(code).rfind(prefix, 0) == 0; };
  Tpoints group;
  for (const TPoint& p : source.codes)
    if (inGroup(p.x)) group.push_back(p);
  for (auto& it : a) {
    if (it.get() == &source || it->flag != 1) continue;
    if (onlyType != 0 && it->obtype != onlyType) continue;
    // Backwards, so that erasing does not skip the entry that moves into the gap.
    for (int k = static_cast<int>(it->codes.size()) - 1; k >= 0; --k)
      if (inGroup(it->codes[static_cast<size_t>(k)].x)) it->codes.erase(it->codes.begin() + k);
    it->codes.insert(it->codes.end(), group.begin(), group.end());
  }
}

void TmicroLibrary::setAllLabels(const TmicroLibraryItem& source) { copyGroup(source, "caption", 0); }
void TmicroLibrary::setAllLines(const TmicroLibraryItem& source) { copyGroup(source, "line.", obLine); }
void TmicroLibrary::setAllBorders(const TmicroLibraryItem& source) { copyGroup(source, "line.", obPolygon); }

// Refreshes legend items from the style files they came from, while keeping how each is laid out
// in the legend. A library with no file of its own has no time to compare with and is left as it
// is.
void TmicroLibrary::updateLegend() {
  if (fname.empty() || a.empty()) return;
  const double t = Tos::FileLastModified(fname);
  std::unique_ptr<TmicroLibrary> loaded;
  std::string loadedFile;
  for (auto& itp : a) {
    TmicroLibraryItem& it = *itp;
    if (!it.legAutoUpdate || !Tos::FileExists(it.legStylefile)) continue;
    // a copy: taking the style's values below overwrites the item's own file name
    const std::string sf = it.legStylefile;
    const bool isProject = !projectStylefile.empty() && sf == projectStylefile;
    // A file is worth reading only if it is newer than this library. One that is already loaded
    // has passed that test for an earlier item, and the project's styles are used whatever the
    // times are.
    if (!isProject && sf != loadedFile && !(Tos::FileLastModified(sf) > t)) continue;
    // The assign below overwrites these, so they are saved first and written back at the end.
    const std::string legName = it.legName, legLabel = it.legLabel;
    const double heightmm = it.heightmm, legGap = it.legGap;
    const int32_t legBorder = it.legBorder;
    const bool withLine = it.withLine, withBreak = it.withBreak;
    const TmicroLibraryItem* src = nullptr;
    if (!isProject) {
      // One loaded file is kept between items, so neighbours from the same file share a single
      // read. src points into it and is used before the next load replaces it.
      if (sf != loadedFile) {
        loaded = std::make_unique<TmicroLibrary>(sf, ms);
        loadedFile = sf;
      }
      const int k = loaded->find(it.uid);
      if (k >= 0) src = loaded->getItem(k);
    } else if (projectStyles) {
      const int k = projectStyles->find(it.obtype, it.uid);
      if (k >= 0) src = projectStyles->getItem(k);
    }
    if (src) {
      it.assign(*src);
      // The source brings its own file name and update setting; without these two lines the item
      // would lose the link it is refreshed through next time.
      it.legStylefile = sf;
      it.legAutoUpdate = true;
    }
    it.legName = legName;
    it.heightmm = heightmm;
    it.legGap = legGap;
    it.legBorder = legBorder;
    it.withLine = withLine;
    it.withBreak = withBreak;
    it.legLabel = legLabel;
  }
}

void TmicroLibrary::recount() {
  TmicroNum num;
  // The helper has to be tied to this library before it can look for duplicates, and it removes
  // them only if fDuplicates is set.
  num.setLib(this);
  if (fDuplicates) num.eliminateDuplicates(0);
}
