// Style sets: loading, saving, ids, editing by key, resolution and selection.
#include "styles/r_style_set.h"

#include "geometry/r_base_obtypes.h"
#include "platform/p_strings.h"
#include "raster/r_bitmapRaw.h"
#include "services/r_base_ini.h"
#include "services/r_base_stream.h"
#include "services/r_base_yo.h"

#include <algorithm>
#include <random>

// Keeps an ordered list of styles, a text id paired with a record the set owns, and moves it
// between memory and ini files. Loading reads the bitmaps first, then turns runs of "id.key=value"
// lines into records, gives global ids to records that lack one and settles the four default
// styles. Edits by key, by index or by macro line work on the same records, and the changed flag
// decides whether the destructor saves. Lookups turn an id, a name or a global id into a list
// index, and resolving an index merges the record with the styles it is based on into a
// definition.
const char* const defaultStyleFileName = "default styles.QVstyles";

// The program's default style set lies in its resource folder: an installed program keeps its
// shared data apart from the program file, not beside it.
std::string defaultStyleFile() {
  std::string f = os->resourcedir + defaultStyleFileName;
  // An empty result makes loadFromFile fall back to the program settings when it was given no file
  // name.
  return Tos::FileExists(f) ? f : std::string();
}

namespace {

// Text that is no number counts as 0, so callers cannot tell it from a real "0".
int32_t intOf(const std::string& s) {
  int32_t v;
  return Tos::StrToInt(Tos::Trim(s), v) ? v : 0;
}

std::string keyOf(const std::string& line) {
  size_t eq = line.find('=');
  // Without "=" the position is npos and substr returns the whole line, so a bare word is its own
  // key.
  return Tos::Trim(line.substr(0, eq));
}

std::string valueOf(const std::string& line) {
  size_t eq = line.find('=');
  // Cut at the first "=" and left untrimmed: "a=b=c" gives "b=c".
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string lineOf(const Tstylerec& r, const std::string& key) { return Tos::ReadS(r.a(), key, ""); }

// One generator serves all sets; it is seeded from the system's random source on first use.
std::mt19937& generator() {
  static std::mt19937 g{std::random_device{}()};
  return g;
}

// A type outside 0 to 255 is refused even when the set of types holds it.
bool typeInSet(const std::set<int32_t>& types, int32_t t) { return t >= 0 && t <= 255 && types.count(t) > 0; }

// the first id of a type's range
int32_t rangeStart(int32_t obType) {
  switch (obType) {
    case obPolygon: return 0;
    case obLine: return 10000;
    case obPoint: return 20000;
    case obText: return 30000;
    case recSymbol: return 40000;
    case recRange: return 50000;
    case recChart: return 60000;
    default: return 70000;
  }
}

// true when a text begins with a prefix, or, for a prefix that begins with "*", contains the rest
bool matches(const std::string& text, const std::string& pattern) {
  if (pattern.empty() || pattern == "*") return true;
  if (pattern[0] == '*') return text.find(pattern.substr(1)) != std::string::npos;
  // A text shorter than the prefix compares unequal, so no length check is needed.
  return text.compare(0, pattern.size(), pattern) == 0;
}

}  // namespace

// ---------------------------------------------------------------- creation

Tstylesetrec::Tstylesetrec(const std::string& filename) : Tstylesetrec(nullptr, false) {
  // The delegated constructor got no ini and so built just the empty parts; loading comes before
  // the set is announced through doCreate, so listeners meet a filled set.
  loadFromFile(filename);
  theStyleMan().styleSetMan->doCreate(this, filename);
}

// Without an ini the set stays empty and is not announced. With one that lacks a "styles" section,
// allowEmpty decides: true keeps the set empty and takes over just the file name, false goes
// through loadFromFile, which then brings in the default styles.
Tstylesetrec::Tstylesetrec(TQVini* ini, bool allowEmptyIn)
    : list(std::make_unique<TStringList>()),
      fBitmaps(std::make_unique<TStringList>()),
      fCapSymb(std::make_unique<TStringList>()),
      customFields(std::make_unique<TStringList>()),
      allowEmpty(allowEmptyIn),
      sd(std::make_unique<Tstyledef>()),
      scratch_(std::make_unique<TStringList>()) {
  sd->ssr = this;
  if (!ini) return;
  if (allowEmpty && !ini->sectionExists("styles")) fname = ini->filename();
  else loadFromFile(*ini);
  theStyleMan().styleSetMan->doCreate(this, ini->filename());
}

// The order matters: doDestroy and the save need the records and bitmaps alive, so both come
// before anything is freed. Only a changed set with a file name is saved. The step letter tells
// the error message how far the work came, and catching everything keeps an exception from leaving
// the destructor, which would end the program.
Tstylesetrec::~Tstylesetrec() {
  char step = 'a';
  try {
    styleman->styleSetMan->doDestroy(this);
    if (changed && !fname.empty()) savetofile(fname);
    bitmapStore_.clear();
    step = 'b';
    fBitmaps->clear();
    step = 'c';
    freeRecords();
    step = 'd';
    fCapSymb.reset();
    customFields.reset();
    scratch_.reset();
    sd.reset();
  } catch (...) {
    errmsg(std::string(className()) + " " + step);
  }
}

// The change handler holds a plain pointer to this set, so a record must not outlive the set or
// move to another one without getting a new handler, as insert gives it.
Tstylerec* Tstylesetrec::newRecord(int32_t obType) {
  auto* r = new Tstylerec(this);
  r->obType = obType;
  r->onChange = [this](TObject* sender) { doChange(sender); };
  return r;
}

void Tstylesetrec::freeRecords() {
  // The list stores bare object pointers, so the records are deleted here before the entries that
  // lead to them are dropped.
  for (int i = 0; i < list->count(); ++i) delete static_cast<Tstylerec*>(list->objects(i));
  list->clear();
}

void Tstylesetrec::doChange(TObject*) { changed = true; }

// Draws until an id is free. The lowest result is 100000, because IndexOf takes smaller numbers
// for style ids, and the highest, 2000099999, still fits the signed field of the record. Each try
// walks the list, which is why loading uses the other overload.
uint32_t Tstylesetrec::newGlobalUid() const {
  std::uniform_int_distribution<uint32_t> d(0, 1999999999u);
  for (;;) {
    uint32_t id = 100000u + d(generator());
    if (IndexOf(id) < 0) return id;
  }
}

uint32_t Tstylesetrec::newGlobalUid(std::unordered_set<uint32_t>& taken) {
  std::uniform_int_distribution<uint32_t> d(0, 1999999999u);
  for (;;) {
    uint32_t id = 100000u + d(generator());
    // insert reports whether the id was new, so the test and the reservation are one step.
    if (taken.insert(id).second) return id;
  }
}

Tstylerec* Tstylesetrec::addId(const std::string& id, int32_t obType) {
  Tstylerec* r = newRecord(obType);
  r->globalUid = static_cast<int32_t>(newGlobalUid());
  list->add(id, r);
  changed = true;
  return r;
}

void Tstylesetrec::addBitmap(const std::string& name, std::unique_ptr<TrawBitmap24> bitmap) {
  // The list gets the bare pointer while bitmap still holds it; after the move on the next line
  // get() would return null. bitmapStore_ is the owner, the list just finds bitmaps by name.
  fBitmaps->add(name, bitmap.get());
  bitmapStore_.push_back(std::move(bitmap));
}

// Names and owners go together, since the list's pointers are dead once the store is emptied.
void Tstylesetrec::dropBitmaps() {
  fBitmaps->clear();
  bitmapStore_.clear();
}

// ---------------------------------------------------------------- storage

void Tstylesetrec::clear() {
  polystyleID = "0", linestyleID = "10000", pointstyleID = "20000", textstyleID = "30000";
  changed = false;
  reload();
}

// Replaces the content with a deep copy. The source must be another set, because this set's own
// records and bitmaps are freed before the source is read. The file name stays as it was.
void Tstylesetrec::assign(const Tstylesetrec& source) {
  dropBitmaps();
  fCapSymb->clear();
  customFields->clear();
  freeRecords();
  polystyleID = source.polystyleID, linestyleID = source.linestyleID;
  pointstyleID = source.pointstyleID, textstyleID = source.textstyleID;
  for (int i = 0; i < source.list->count(); ++i) {
    Tstylerec* r = newRecord(0);
    r->assign(*static_cast<Tstylerec*>(source.list->objects(i)));
    list->add((*source.list)[i], r);
  }
  for (int i = 0; i < source.fBitmaps->count(); ++i) {
    auto bm = std::make_unique<TrawBitmap24>();
    auto* from = static_cast<TrawBitmap24*>(source.fBitmaps->objects(i));
    // Going through bytes gives this set a bitmap of its own, so either set can be freed first. A
    // name without a bitmap gets a newly made one.
    if (from) bm->loadFromBytes(from->saveToBytes());
    addBitmap((*source.fBitmaps)[i], std::move(bm));
  }
  changed = true;
}

void Tstylesetrec::savetofile(const std::string& filename) {
  savetofile(filename, nullptr);
  // Saving a copy under another name leaves the flag up, so the set's own file still gets the
  // changes later.
  if (filename == fname) changed = false;
}

void Tstylesetrec::savetofile(const std::string& filename, const TStringList* uidList) {
  TQVini ini(filename);
  savetofile(ini, uidList);
  ini.changed = true;
}

// Writes the four default ids, then the records in list order, then the bitmaps. With a uidList
// just the styles whose id it contains are written, while the bitmaps are written in full.
void Tstylesetrec::savetofile(TQVini& ini, const TStringList* uidList) {
  TstyleMan& sm = theStyleMan();
  ini.EraseSection("styles");
  TStringList& s = ini.getOrCreateSection("styles");
  s.add("polygon style=" + polystyleID);
  s.add("line style=" + linestyleID);
  s.add("point style=" + pointstyleID);
  s.add("text style=" + textstyleID);
  int n = count();
  for (int i = 0; i < n; ++i) {
    const std::string& id = (*list)[i];
    if (uidList && uidList->indexOf(id) < 0) continue;
    // Styles take the first 80 percent of the progress and bitmaps the rest: style 50 of 100
    // reports 0.4, and bitmap 2 of 4 reports 0.8 + 2 * 0.2 / 4 = 0.9. The 0 at the end resets it.
    if (n > 0) sm.setProgress(i * 0.8 / n);
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    s.add(id + ".type=" + TstyleMan::ObjectName(r->obType));
    // Zero means no global id yet. The record is given one here, so the number in the file and the
    // one in memory agree from now on.
    if (r->globalUid == 0) r->globalUid = static_cast<int32_t>(newGlobalUid());
    s.add(id + ".id=" + std::to_string(static_cast<uint32_t>(r->globalUid)));
    const TStringList& a = r->a();
    for (int k = 0; k < a.count(); ++k) s.add(id + "." + a[k]);
  }
  int nb = fBitmaps->count();
  for (int i = 0; i < nb; ++i) {
    sm.setProgress(0.8 + i * 0.2 / nb);
    auto* bm = static_cast<TrawBitmap24*>(fBitmaps->objects(i));
    TMemoryStream mem;
    if (bm) bm->saveToMem(mem);
    ini.writeBinaryStream("bitmaps", (*fBitmaps)[i], mem);
  }
  sm.setProgress(0);
  ini.changed = true;
}

// Writes the same layout as text lines, with a blank line to end each section. The global id is
// written for symbols alone; other records get a fresh one when such text is loaded. The changed
// flag is cleared, so the destructor saves just what is changed after this.
void Tstylesetrec::savetolist(TStringList& lines) {
  lines.add("[styles]");
  lines.add("polygon style=" + polystyleID);
  lines.add("line style=" + linestyleID);
  lines.add("point style=" + pointstyleID);
  lines.add("text style=" + textstyleID);
  for (int i = 0; i < count(); ++i) {
    const std::string& id = (*list)[i];
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    lines.add(id + ".type=" + TstyleMan::ObjectName(r->obType));
    if (r->obType == recSymbol) lines.add(id + ".id=" + std::to_string(static_cast<uint32_t>(r->globalUid)));
    const TStringList& a = r->a();
    for (int k = 0; k < a.count(); ++k) lines.add(id + "." + a[k]);
  }
  lines.add("");
  if (fBitmaps->count() > 0) {
    lines.add("[bitmaps]");
    for (int i = 0; i < fBitmaps->count(); ++i) {
      auto* bm = static_cast<TrawBitmap24*>(fBitmaps->objects(i));
      TMemoryStream mem;
      if (bm) bm->saveToMem(mem);
      // The hex text is the form loadFromFile reads back with memFromHex.
      lines.add((*fBitmaps)[i] + "=" + Tos::hexFromMem(mem));
    }
    lines.add("");
  }
  changed = false;
}

void Tstylesetrec::loadFromFile(const std::string& filenameIn) {
  const std::string filename = filenameIn;   // may be our own file name, which loading rewrites
  if (!filename.empty()) {
    TQVini ini(filename, true);
    loadFromFile(ini);
  } else {
    std::string def = defaultStyleFile();
    if (!def.empty()) {
      TQVini ini(def, true);
      loadFromFile(ini);
    } else {
      loadFromFile(settings());
    }
  }
  // Set last, because loading from an ini puts that ini's name here. A set filled from the
  // defaults or the settings for an empty name thus ends with no file name, and the destructor
  // does not write it over the file it came from.
  fname = filename;
}

// Collects the custom field names and the styles with a caption symbol. "data.height=3" has its
// dot at 4 and its "=" at 11, so the field is the 6 characters from 5 on, "height". In "data=1.5"
// the dot lies after the "=", belongs to the value and is ignored.
void Tstylesetrec::noteLine(const std::string& id, const std::string& line) {
  if (line.compare(0, 4, "data") == 0) {
    size_t dot = line.find('.'), eq = line.find('=');
    if (dot != std::string::npos && (eq == std::string::npos || dot < eq)) {
      std::string field = line.substr(dot + 1, eq == std::string::npos ? std::string::npos : eq - dot - 1);
      if (customFields->indexOf(field) < 0) customFields->add(field);
    }
  }
  if (keyOf(line) == "caption.symbol.type" && fCapSymb->indexOf(id) < 0) fCapSymb->add(id);
}

// Follows the same rules as the overload above, and the two must stay alike. The sets must already
// hold what customFields and fCapSymb contain, or names would be listed twice; loadFromFile fills
// them first.
void Tstylesetrec::noteLine(const std::string& id, const std::string& line, std::unordered_set<std::string>& fields,
                            std::unordered_set<std::string>& captions) {
  if (line.compare(0, 4, "data") == 0) {
    size_t dot = line.find('.'), eq = line.find('=');
    if (dot != std::string::npos && (eq == std::string::npos || dot < eq)) {
      std::string field = line.substr(dot + 1, eq == std::string::npos ? std::string::npos : eq - dot - 1);
      if (fields.insert(field).second) customFields->add(field);
    }
  }
  if (keyOf(line) == "caption.symbol.type" && captions.insert(id).second) fCapSymb->add(id);
}

// Loading fills the list, and a change of the list marks the set changed.
void Tstylesetrec::loadFromFile(TQVini& ini) {
  // Reset before anything is read, so a file that lacks one of these lines gets the standard id
  // and not the one of the styles held before.
  polystyleID = "0", linestyleID = "10000", pointstyleID = "20000", textstyleID = "30000";
  if (!ini.sectionExists("styles")) {
    fname = ini.filename();
    loaddefaults();
    return;
  }
  if (count() > 0) changed = true;
  // Records are replaced but bitmaps, custom fields and caption styles are kept and added to. A
  // caller that wants them replaced drops them first, as reload does.
  freeRecords();
  fname = ini.filename();
  // what is known already is looked up in sets while the file is read: a file of many
  // styles, fields or pictures costs time in proportion to its size
  std::unordered_set<std::string> bitmaps, fields, captions;
  for (int i = 0; i < fBitmaps->count(); ++i) bitmaps.insert((*fBitmaps)[i]);
  for (int i = 0; i < customFields->count(); ++i) fields.insert((*customFields)[i]);
  for (int i = 0; i < fCapSymb->count(); ++i) captions.insert((*fCapSymb)[i]);
  if (TStringList* bms = ini.getSection("bitmaps")) {
    for (int i = 0; i < bms->count(); ++i) {
      std::string key = Tos::Trim(bms->names(i));
      TMemoryStream mem;
      Tos::memFromHex(mem, bms->valueFromIndex(i));
      // Empty or unreadable picture data is skipped, and a name already present keeps its bitmap,
      // so the first of two equal names wins.
      if (mem.size() == 0 || bitmaps.count(key)) continue;
      auto bm = std::make_unique<TrawBitmap24>();
      bm->loadFromBytes(mem.asString());
      addBitmap(key, std::move(bm));
      bitmaps.insert(key);
    }
  }
  TStringList lines;
  ini.ReadSectionWithValues("styles", lines);
  Tstylerec* current = nullptr;
  std::string previous;
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& whole = lines[i];
    size_t dot = whole.find('.'), eq = whole.find('=');
    if (dot != std::string::npos) {
      std::string id = Tos::Trim(whole.substr(0, dot));
      std::string rest = Tos::Trim(whole.substr(dot + 1));
      // A record begins wherever the id differs from that of the dotted line before, so the lines
      // of one style must stand together. The ids 5, 5, 6, 5 in a row make three records, and
      // IndexOfId then finds the first of the two named 5.
      if (id != previous) {
        current = newRecord(0);
        list->add(id, current);
        changed = true;
        previous = id;
      }
      // the previous id starts empty: lines of an empty id before any other start no record
      if (!current) continue;
      if (rest.compare(0, 5, "type=") == 0) current->obType = TstyleMan::ObjectCode(rest.substr(5));
      else if (rest.compare(0, 3, "id=") == 0) {
        // the text read as an integer, 0 when it is not one; the global id is unsigned, so the
        // whole unsigned range is taken, and a negative number wraps as it is stored
        int64_t v = 0;
        std::string t = Tos::Trim(rest.substr(3));
        const bool negative = !t.empty() && t[0] == '-';
        if (negative) t.erase(0, 1);
        // At most ten digits keep stoll from overflowing, and the next check cuts off what 32 bits
        // cannot hold. "4294967295" is stored as -1 and reads back unsigned as the same number;
        // "5000000000" has ten digits but is too large and becomes 0, which gets a fresh id below.
        bool ok = !t.empty() && t.size() <= 10 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) v = std::stoll(t);
        ok = ok && v <= (negative ? int64_t{2147483648} : int64_t{UINT32_MAX});
        if (negative) v = -v;
        current->globalUid = ok ? static_cast<int32_t>(static_cast<uint32_t>(v)) : 0;
      } else {
        current->addLine(rest);
        noteLine(id, rest, fields, captions);
      }
    } else {
      std::string key = Tos::Trim(whole.substr(0, eq)), value = eq == std::string::npos ? "" : Tos::Trim(whole.substr(eq + 1));
      if (key == "polygon style") polystyleID = value;
      else if (key == "line style") linestyleID = value;
      else if (key == "point style") pointstyleID = value;
      else if (key == "text style") textstyleID = value;
    }
  }
  // A record keeps the global id it was written with; those without one get a fresh id that
  // no record has.
  std::unordered_set<uint32_t> taken;
  std::vector<Tstylerec*> fresh;
  for (int i = 0; i < count(); ++i) {
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    // All ids in use are gathered before the first fresh one is drawn; otherwise a record early in
    // the list could receive the id of a later one.
    if (r->globalUid == 0) fresh.push_back(r);
    else taken.insert(static_cast<uint32_t>(r->globalUid));
  }
  for (Tstylerec* r : fresh) r->globalUid = static_cast<int32_t>(newGlobalUid(taken));
  // Makes a default id point to a record of its type. If "10000" is missing but the first line
  // style is "10004", the id becomes "10004". With no record of that type it stays as it was read.
  auto check = [this](std::string& id, int32_t type) {
    int first = -1;
    for (int i = 0; i < count(); ++i) {
      auto* r = static_cast<Tstylerec*>(list->objects(i));
      if (r->obType != type) continue;
      if ((*list)[i] == id) return;
      if (first < 0) first = i;
    }
    if (first >= 0) id = (*list)[first];
  };
  check(polystyleID, 6);
  check(linestyleID, 2);
  check(pointstyleID, 1);
  check(textstyleID, 20);
}

void Tstylesetrec::loaddefaults() {
  // A set that may be empty is left without styles.
  if (allowEmpty) return;
  std::string def = defaultStyleFile();
  if (!def.empty()) loadFromFile(def);
}

// Reads the set's file again, dropping what the loader would otherwise keep and mix with the new
// content. Loading raises the changed flag, so it is lowered afterwards: memory and file now
// agree. Without a file name the records stay.
void Tstylesetrec::reload() {
  dropBitmaps();
  fCapSymb->clear();
  customFields->clear();
  if (!fname.empty()) loadFromFile(fname);
  changed = false;
}

// ---------------------------------------------------------------- styles

Tstylerec* Tstylesetrec::getrec(int index) {
  auto* r = static_cast<Tstylerec*>(list->objects(index));
  // The id belongs to the list; the record's uid is a copy refreshed here. Code that reads
  // sr->uid, such as apply, therefore depends on the record having come through getrec.
  r->uid = (*list)[index];
  return r;
}

std::string Tstylesetrec::getname(int index) {
  int32_t id = intOf((*list)[index]);
  // The ids 0, 10000, 20000 and 30000 are the unclassified styles, shown by a translated word and
  // not by their name line: 10000 / 10000 = 1 gives "unclassified line". Other styles show their
  // name, or their index when they have no name line at all; a name line that is empty stays
  // empty.
  if (id % 10000 != 0 || id > 30000) {
    std::string n = lineOf(*getrec(index), "name");
    return n.empty() && Tos::IndexOfKey(getrec(index)->a(), "name") < 0 ? std::to_string(index) : n;
  }
  static const char* const words[] = {"unclassified polygon", "unclassified line", "unclassified point",
                                      "unclassified text"};
  // a negative multiple of 10000 has no word of its own and takes the polygon's rather than
  // reading before the list
  std::string w = words[std::max(0, id / 10000)];
  return os->wd("styles", w);
}

void Tstylesetrec::setName(int index, const std::string& value) { getrec(index)->setLine("name", value); }

// Finds the first style with exactly this name, case included; obNone accepts any type. A style
// without a name line counts as named "".
int Tstylesetrec::IndexOf(int32_t obtype, const std::string& name) const {
  for (int i = 0; i < count(); ++i) {
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    if ((obtype == obNone || r->obType == obtype) && lineOf(*r, "name") == name)
      return i;
  }
  return -1;
}

int Tstylesetrec::IndexOf(uint32_t globalUID) const {
  // The split at 100000 is safe from overlap with generated ids, since newGlobalUid starts there.
  if (globalUID <= 99999) return IndexOfId(std::to_string(globalUID));
  for (int i = 0; i < count(); ++i)
    if (static_cast<uint32_t>(static_cast<Tstylerec*>(list->objects(i))->globalUid) == globalUID) return i;
  return -1;
}

int Tstylesetrec::IndexOf(const Tstylerec* sr) const {
  for (int i = 0; i < count(); ++i)
    if (list->objects(i) == sr) return i;
  return -1;
}

int Tstylesetrec::IndexOfId(const std::string& id) const {
  for (int i = 0; i < count(); ++i)
    if ((*list)[i] == id) return i;
  return -1;
}

bool Tstylesetrec::ContainsType(int32_t obType) const {
  for (int i = 0; i < count(); ++i)
    if (static_cast<Tstylerec*>(list->objects(i))->obType == obType) return true;
  return false;
}

// Tries the remembered offset first and searches from 1 if it is taken. With polygons "0", "1" and
// "2" present and lastNew 0, "0" is taken, the search stops at "3" and lastNew becomes 4. The
// counter is shared by all types, so the next line style would be "10004".
std::string Tstylesetrec::NextFreeName(int32_t obType) {
  int32_t base = rangeStart(obType);
  std::string s = std::to_string(base + lastNew);
  if (IndexOfId(s) < 0) {
    ++lastNew;
    return s;
  }
  for (int32_t k = 1;; ++k) {
    s = std::to_string(base + k);
    if (IndexOfId(s) < 0) {
      lastNew = k + 1;
      return s;
    }
  }
}

Tstylerec* Tstylesetrec::add(int32_t obtype) { return insert(count(), obtype); }

Tstylerec* Tstylesetrec::insert(int index, int32_t obType) {
  Tstylerec* r = newRecord(obType);
  r->globalUid = static_cast<int32_t>(newGlobalUid());
  list->insert(index, NextFreeName(obType), r);
  changed = true;
  return r;
}

Tstylerec* Tstylesetrec::add(Tstylerec* sr, bool overwriteIfExists) { return insert(count(), sr, overwriteIfExists); }

// The set takes over sr and must be the one to delete it. When a style of the same type and name
// exists, either its record is replaced in place, keeping list position and id, and index is not
// used, or sr is renamed.
Tstylerec* Tstylesetrec::insert(int index, Tstylerec* sr, bool overwriteIfExists) {
  std::string name = lineOf(*sr, "name");
  int existing = IndexOf(sr->obType, name);
  sr->fssr = this;
  sr->onChange = [this](TObject* sender) { doChange(sender); };
  if (existing >= 0) {
    if (overwriteIfExists) {
      delete static_cast<Tstylerec*>(list->objects(existing));
      list->setObject(existing, sr);
      changed = true;
      return sr;
    }
    // A second "Road" becomes "Road (1)", and if that exists too, "Road (2)".
    for (int n = 1;; ++n) {
      std::string candidate = name + " (" + std::to_string(n) + ")";
      if (IndexOf(sr->obType, candidate) < 0) {
        sr->setLine("name", candidate);
        break;
      }
    }
  }
  sr->globalUid = static_cast<int32_t>(newGlobalUid());
  list->insert(index, NextFreeName(sr->obType), sr);   // an index outside the list throws
  changed = true;
  return sr;
}

void Tstylesetrec::deleteAt(int index) {
  // The record is deleted while the entry still leads to it. Pointers to it are dead afterwards,
  // and later indexes, also those in selection, shift down by one.
  delete static_cast<Tstylerec*>(list->objects(index));
  list->deleteAt(index);
  changed = true;
}

void Tstylesetrec::swap(int a, int b) {
  list->exchange(a, b);
  changed = true;
}

void Tstylesetrec::swap(const Tstylerec* a, const Tstylerec* b) {
  // Both records must be in this set: IndexOf gives -1 for a stranger, and that goes straight to
  // the exchange.
  swap(IndexOf(a), IndexOf(b));
}

// Up means towards the end of the list; the last style stays where it is.
void Tstylesetrec::moveup(int index) {
  if (index >= count() - 1) return;
  list->exchange(index, index + 1);
  changed = true;
}

// Down means towards the start of the list; the first style stays where it is.
void Tstylesetrec::movedown(int index) {
  if (index <= 0) return;
  list->exchange(index, index - 1);
  changed = true;
}

// Returns the name of the default style, and has a side effect: when no record has this id and
// type, the stored id is set back to the standard one and a translated word is returned.
std::string Tstylesetrec::defaultName(std::string& id, int32_t type, const char* reset, const char* word) {
  for (int i = 0; i < count(); ++i) {
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    if ((*list)[i] == id && r->obType == type) return lineOf(*r, "name");
  }
  id = reset;
  return os->wd("style", word);
}

bool Tstylesetrec::sortDescending() const {
  // The sort order is kept as a line of a record with the id "options", so it is saved and loaded
  // with the styles.
  int i = IndexOfId("options");
  if (i < 0) return false;
  return Tos::StrAsBool(Tos::ReadS(static_cast<Tstylerec*>(list->objects(i))->a(), "descending", "no"));
}

void Tstylesetrec::setSortDescending(bool value) {
  int i = IndexOfId("options");
  Tstylerec* r;
  if (i < 0) {
    r = addId("options", 0);
  } else {
    r = static_cast<Tstylerec*>(list->objects(i));
  }
  r->setLine("descending", Tos::BoolAsStr(value));
}

// Edits one line by "id.key". An empty value removes the key, and no key at all deletes the style.
// An unknown numeric id is created first, with its type taken from its range. An unknown id that
// is no number is read as a selector "type,from,to", which applies the edit to every style in that
// part of the type's range.
void Tstylesetrec::setProperty(const std::string& keyIn, const std::string& value) {
  size_t dot = keyIn.find('.');
  std::string id = Tos::Trim(keyIn.substr(0, dot));
  std::string k = dot == std::string::npos ? std::string() : Tos::Trim(keyIn.substr(dot + 1));
  int index = IndexOfId(id);
  if (index < 0) {
    int32_t number;
    if (!Tos::StrToInt(id, number)) {
      std::string parts = id;
      std::string typeName = Tos::Trim(Tos::GetnextEx(parts, ','));
      int32_t type = TstyleMan::ObjectCode(typeName);
      if (type != obPolygon && type != obLine && type != obPoint && type != obText) return;
      int32_t from = 0, to = 9999;
      // Bounds are offsets within the range, and % 10000 lets full ids serve too. For a type based
      // at 10000, both "5,20" and "10005,10020" select 10005 to 10020; bounds left out mean 0 and
      // 9999.
      if (!parts.empty()) from = intOf(Tos::GetnextEx(parts, ',')) % 10000;
      if (!parts.empty()) to = intOf(Tos::GetnextEx(parts, ',')) % 10000;
      int32_t base = rangeStart(type);
      from += base, to += base;
      // The ids are collected before any edit, because an edit without a key deletes records and
      // would shift the indexes under the loop.
      std::vector<std::string> ids;
      // an id that is no number counts as 0, so a polygon selector reaches it too
      for (int i = 0; i < count(); ++i) {
        const int32_t v = intOf((*list)[i]);
        if (v >= from && v <= to) ids.push_back((*list)[i]);
      }
      for (const std::string& target : ids) setProperty(target + "." + k, value);
      return;
    }
    int32_t q = number / 10000;
    int32_t type = q == 0 ? 6 : q == 1 ? 2 : q == 2 ? 1 : q == 3 ? 20 : q == 4 ? 17 : 6;
    addId(id, type);
    index = count() - 1;
  }
  Tstylerec* r = getrec(index);
  if (k == "type") {
    r->obType = TstyleMan::ObjectCode(value);
    return;
  }
  if (k.empty()) {
    deleteAt(index);
    return;
  }
  if (value.empty()) r->clearKey(k);
  else {
    TStringList lines = r->a();
    Tos::WriteS(lines, k, value);
    r->assignLines(lines);
  }
  // noteLine looks just at the key, so the value can be left out.
  noteLine(id, k + "=");
}

// ---------------------------------------------------------------- resolution

void Tstylesetrec::resolve(Tstyledef& def, int index, const TStringList* modifiers) {
  Tstylerec* r = getrec(index);
  def.clear();
  def.ssr = this;
  def.obType = r->obType;
  def.uid = (*list)[index];
  def.name = lineOf(*r, "name");
  def.category = lineOf(*r, "category");
  TStringList& own = *def.thisdef;
  own.clear();
  const TStringList& a = r->a();
  if (modifiers) {
    own = *modifiers;
    for (int i = 0; i < a.count(); ++i)
      if (!a[i].empty() && own.indexOfName(keyOf(a[i])) < 0) own.add(a[i]);
  } else {
    own = a;
  }
  def.basedon = Tos::Trim(lineOf(*r, "based on"));
  if (!def.basedon.empty()) {
    // Starts with the style's own id and grows with each base, so a chain that comes back to an id
    // already met ends instead of running forever.
    std::vector<std::string> visited{(*list)[index]};
    std::string next = def.basedon;
    for (;;) {
      // A base may be given by style id or by global id: 10003 looks for the id "10003", 150000
      // for that global id. A base that is not found ends the chain, and what was merged so far
      // stands.
      int b = IndexOf(static_cast<uint32_t>(intOf(next)));
      if (b < 0) break;
      visited.push_back(next);
      const TStringList& ba = static_cast<Tstylerec*>(list->objects(b))->a();
      for (int i = 0; i < ba.count(); ++i)
        if (own.indexOfName(keyOf(ba[i])) < 0) own.add(ba[i]);
      next = Tos::Trim(lineOf(*static_cast<Tstylerec*>(list->objects(b)), "based on"));
      if (next.empty() || std::find(visited.begin(), visited.end(), next) != visited.end()) break;
    }
  }
  TStringList lines = own;   // applying may change the definition's own lists
  for (int i = 0; i < lines.count(); ++i) def.setProperty(keyOf(lines[i]), valueOf(lines[i]));
  if (def.obType == obPolygon && def.Fill && !def.Fill->secondfill.empty()) {
    int s = IndexOfId(def.Fill->secondfill);
    if (s >= 0) {
      // The second fill is a style of this set, resolved in full without the modifiers and then
      // owned by the definition.
      auto second = std::make_unique<Tstyledef>();
      if (getStyleDef(*second, s, nullptr)) def.Fill->secondSD = std::move(second);
    }
  }
  if (def.obType == obPoint && def.Symbol && def.Symbol->symbolType == TstyleMan::SymbolName(18)) {
    // a bitmap the set keeps under the symbol's name; the part's own file name took its
    // bitmap already when that line was applied
    int b = fBitmaps->indexOf(def.Symbol->symbolType);
    // The definition gets a pointer to the set's bitmap; the set stays the owner.
    if (b >= 0) def.Symbol->bm = static_cast<TrawBitmap24*>(fBitmaps->objects(b));
  }
}

bool Tstylesetrec::getStyleDef(Tstyledef& def, int index, const TStringList* modifiers) {
  // A lookup that failed with -1 can be passed straight in; def is then left untouched.
  if (index < 0) return false;
  resolve(def, index, modifiers);
  return true;
}

bool Tstylesetrec::getStyleDef(Tstyledef& def, int32_t obtype, const std::string& name, const TStringList* modifiers) {
  int i = IndexOf(obtype, name);
  if (i < 0) return false;
  return getStyleDef(def, i, modifiers);
}

// An unknown name gives a blank definition that carries the type and name, so the result is true
// in either case.
bool Tstylesetrec::getStyleDef(Tstyledef& def, int32_t obtype, const std::string& name, bool /*allowNew*/) {
  if (IndexOf(obtype, name) < 0) {
    def.clear();
    def.ssr = this;
    def.obType = obtype;
    def.name = name;
    return true;
  }
  return getStyleDef(def, obtype, name);
}

// Copies just the record's own lines, without merging bases as resolve does, and leaves the rest
// to refresh. The fields are therefore filled in before that call. The style manager is handed the
// finished definition.
void Tstylesetrec::apply(Tstylerec* sr, Tstyledef& def) {
  def.clear();
  def.ssr = sr->fssr;
  def.obType = sr->obType;
  def.uid = sr->uid;
  *def.thisdef = sr->a();
  def.name = lineOf(*sr, "name");
  def.basedon = lineOf(*sr, "based on");
  def.refresh();
  theStyleMan().setStyleDef(&def);
}

// The result is the set's shared definition, which the next apply without a target overwrites.
Tstyledef& Tstylesetrec::apply(Tstylerec* sr) {
  apply(sr, *sd);
  return *sd;
}

Tstyledef& Tstylesetrec::apply(int32_t obtype, int index) {
  // No style chosen: the definition is blank but for its type, and lastIndex keeps the last real
  // choice.
  if (index < 0) {
    sd->clear();
    sd->obType = obtype;
    return *sd;
  }
  apply(getrec(index), *sd);
  lastIndex = index;
  return *sd;
}

// Writes an edited definition back to the record with its uid. Base and name are held in separate
// fields of the definition, so they are put into the lines before these replace the record's.
bool Tstylesetrec::update(const Tstyledef& source) {
  int i = IndexOfId(source.uid);
  if (i < 0) return false;
  Tstylerec* r = getrec(i);
  TStringList lines = *source.thisdef;
  Tos::WriteS(lines, "based on", source.basedon);
  Tos::WriteS(lines, "name", source.name);
  r->assignLines(lines);
  return true;
}

// Fills selection with list indexes that pass all filters, so the result goes stale once styles
// are added, removed or moved. The name filter ignores case, the id filter does not.
bool Tstylesetrec::select(const std::set<int32_t>& obTypes, bool sortByType, bool sortByName, bool sortByCat,
                          bool includeHidden, std::string nameStartsWith, const std::string& IdStartsWith) {
  selection.clear();
  if (count() == 0) return false;
  nameStartsWith = lowerAscii(nameStartsWith);
  bool nameFilter = !nameStartsWith.empty() && nameStartsWith != "*";
  bool sorting = sortByName || sortByCat;
  auto taken = [&](int i) {
    auto* r = static_cast<Tstylerec*>(list->objects(i));
    if (!typeInSet(obTypes, r->obType)) return false;
    // Any value but "no" hides the style; a missing line counts as "no".
    if (!includeHidden && Tos::ReadS(r->a(), "hide in legends", "no") != "no") return false;
    if (nameFilter && !matches(lowerAscii(lineOf(*r, "name")), nameStartsWith)) return false;
    if (!matches((*list)[i], IdStartsWith)) return false;
    return true;
  };
  auto gather = [&](auto&& wanted) {
    std::vector<std::pair<std::string, int>> keyed;
    for (int i = 0; i < count(); ++i) {
      if (!wanted(i) || !taken(i)) continue;
      if (!sorting) {
        selection.push_back(i);
        continue;
      }
      auto* r = static_cast<Tstylerec*>(list->objects(i));
      // Category and name form one sort key, such as "roads.Main", so names are ordered within a
      // category. The stable sort leaves styles with equal keys in list order.
      std::string key = sortByCat ? lineOf(*r, "category") + "." : std::string();
      if (sortByName || nameFilter) key += lineOf(*r, "name");
      keyed.push_back({key, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
    for (auto& k : keyed) selection.push_back(k.second);
  };
  if (sortByType) {
    // One pass per type puts polygons, lines, points and texts in that order, each sorted within
    // itself; other types are left out when sorting by type.
    for (int32_t t : {6, 2, 1, 20})
      if (typeInSet(obTypes, t))
        gather([&](int i) { return static_cast<Tstylerec*>(list->objects(i))->obType == t; });
  } else {
    gather([](int) { return true; });
  }
  return !selection.empty();
}

// ---------------------------------------------------------------- the holder's macro

void TstyleSetMan::Macro(int32_t code, const TStringList& lines) {
  if (code != 192) return;
  bool began = false;
  // A set that is already open is used and stays open. Otherwise the file named in the lines is
  // opened, or the default set if there is no such file, and this call closes it again at the end.
  if (!ssr) {
    std::string file = Tos::Trim(Tos::ReadS(lines, "filename", ""));
    if (!file.empty() && Tos::FileExists(file)) {
      ini = std::make_unique<TQVini>(file);
      ownedSet_ = std::make_unique<Tstylesetrec>(ini.get());
      ssr = ownedSet_.get();
    } else {
      ssr = defaultSSR;
    }
    if (!ssr) return;
    began = true;
  }
  Tstylesetrec& set = *ssr;
  auto findOrCreate = [&set](const std::string& id) {
    int i = set.IndexOfId(id);
    if (i >= 0) return set.getrec(i);
    return set.addId(id, 0);
  };
  for (int i = 0; i < lines.count(); ++i) {
    const std::string& line = lines[i];
    size_t eq = line.find('=');
    std::string key = Tos::Trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Tos::Trim(line.substr(eq + 1));
    if (key == "command" || key == "filename") continue;
    size_t dot = key.find('.');
    if (dot != std::string::npos) {
      std::string id = Tos::Trim(key.substr(0, dot)), k = Tos::Trim(key.substr(dot + 1));
      // The style is created even when the line turns out to be one that is skipped below, and it
      // has type 0 until a "type" line arrives.
      Tstylerec* r = findOrCreate(id);
      if (k == "id" || k == "command" || k == "filename") continue;
      if (k == "type") {
        r->obType = TstyleMan::ObjectCode(value);
      } else if (value == "default") {
        // The word "default" removes the key, so a base or the built-in value applies again.
        r->clearKey(k);
      } else {
        r->addLine(k + "=" + value);
        set.noteLine(id, k + "=" + value);
      }
    } else if (value == "delete") {
      int d = set.IndexOfId(key);
      if (d >= 0) set.deleteAt(d);
    } else {
      int s = set.IndexOfId(value);
      // A line such as "12=5" copies style 5 to style 12. The source is looked up first, so an
      // unknown one creates no empty target; its record pointer stays good when creating the
      // target lengthens the list.
      if (s < 0) continue;
      Tstylerec* source = set.getrec(s);
      Tstylerec* target = findOrCreate(key);
      target->assign(*source);
      set.changed = true;
    }
  }
  if (began) close();
}

int Tstylesetrec::count() const { return list->count(); }
