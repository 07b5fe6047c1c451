/*
 * Keeps the user's recent files, folders, fonts and EPSG codes, and the column settings of data
 * files, in two ini files read when the object is built and saved when it is destroyed. In
 * between, changes are made to the ini objects in memory. A recent entry is a line with the stored
 * file name as key and a time stamp as value. Listings turn those lines into the one shared
 * `list`, so a returned reference shows the next listing's result once another is asked for.
 * Column settings are comma-separated values in which a missing key mostly means the default.
 */
#include "services/r_File.h"

#include "platform/p_files.h"
#include "platform/p_shell.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_Data.h"
#include "services/r_base_ini.h"
#include "services/r_date.h"
#include "services/r_wait.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

std::unique_ptr<Trecent> recent;
std::unique_ptr<TQVini> helpIni;

// `recent` is assigned only after the constructor has returned, so nothing called from the
// constructor may call this function: it would still find no object and start building a second
// one.
Trecent& getRecent() {
  if (!recent) recent = std::make_unique<Trecent>();
  return *recent;
}

namespace {
TdateMan& dates() {
  if (!dateman) dateman = std::make_unique<TdateMan>();
  return *dateman;
}
std::string nowStamp() { return dates().SQLtimestamp(dates().NowJD()); }
std::string today() { return dates().SQLdatestamp(dates().NowJD()); }
// Julian days change at noon, so midnight falls on a half: 2460000.75 gives floor(2460000.25) +
// 0.5 = 2460000.5, the start of that calendar day.
double todayJD() { return std::floor(dates().NowJD() - 0.5) + 0.5; }

// Both `updateCol` methods compare against these widths to decide whether a column differs enough
// from the default to be stored.
int32_t defaultWidth(int32_t ftType) {
  switch (ftType) {
    case ftString: return 200;
    case ftBoolean: return 50;
    case ftDateTime: return 110;
    default: return 80;
  }
}

// Works on a copy because `getnext` cuts the field it returns off its argument.
std::string firstField(const std::string& value) {
  std::string s = value;
  return Tos::getnext(s);
}
}  // namespace

// With "qv.bin" as program and "/data" as folder, the result is "/data/qv/recent.ini" if the
// folder "/data/qv" exists, otherwise "/data/qv-recent.ini". A dot in first place is not taken for
// an extension, so ".qv" stays whole.
std::string Trecent::iniName(const std::string& dataDir, const std::string& programName, const std::string& file) {
  std::string p = extractFileName(programName);
  size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot > 0) p.erase(dot);
  std::string dir = includeTrailingSlash(dataDir);
  return directoryExists(dir + p) ? dir + p + "/" + file : dir + p + "-" + file;
}

Trecent::Trecent()
    : list(std::make_unique<TStringList>()),
      viewed(std::make_unique<TStringList>()),
      fonts(std::make_unique<TStringList>()),
      mappedDrives(std::make_unique<TStringList>()) {
  ::log("Trecent.create a");
  fdocuments = os ? os->documents : specialFolder(TspecialFolder::documents);
  // The closing slash makes the prefix test in `storedName` match whole folder names:
  // "/home/Documents/" does not match "/home/Documents2/a.shp".
  if (!fdocuments.empty() && fdocuments.back() != '/') fdocuments += '/';
  std::string dataDir = os ? os->appDataDir() : specialFolder(TspecialFolder::commonAppData);
  std::string recentName = iniName(dataDir, programFile(), "recent.ini");
  log("recent.ini " + recentName);
  // Taken before the file is read, so an entry written by another copy between the two steps still
  // counts as newer. Going through the text stamp gives the start time the same rounding as the
  // entries it is compared with.
  startedJD_ = dates().SQLtime(nowStamp());
  ini = std::make_unique<TQVini>(recentName);
  dataIni = std::make_unique<TQVini>(iniName(dataDir, programFile(), "columns.ini"));
  limit = 12;
  getMappedDrives();
  // The font names are the keys of the section; their order is that of the lines, as the
  // destructor wrote them.
  if (TStringList* f = ini->getSection("fonts"))
    for (int i = 0; i < f->count(); ++i) fonts->add(f->names(i));

  // column settings not viewed for half a year go
  double now = todayJD();
  TStringList names;
  dataIni->ReadSections(names);
  // Runs backwards so that erasing section i leaves the indexes still to come valid, and keeps
  // `names` in step with the sections. The smaller of the two counts keeps both lookups in range.
  for (int i = std::min(dataIni->sectionCount(), names.count()) - 1; i >= 0; --i) {
    TStringList* s = dataIni->getSection(i);
    if (!s || s->count() <= 1) {
      dataIni->EraseSection(i);
      continue;
    }
    const std::string name = names[i];
    std::string last = dataIni->readString(name, "last viewed", "");
    // A section without a date is given today's, so its half year starts now instead of it being
    // dropped at once.
    if (last.empty()) dataIni->writestring(name, "last viewed", today());
    else {
      double jd = dates().SQLtime(last);
      // Exactly 180 days is still kept; the section goes only when the difference is larger.
      if (now - jd > 180) dataIni->EraseSection(i);
    }
  }
  // Needs `dataIni`, since the default columns take their visibility from its "live" section.
  getDefaultCols();
}

Trecent::~Trecent() {
  ::log("Trecent destroy");
  // The section is emptied first, otherwise fonts that have dropped out of the list would stay in
  // the file beside the current ones.
  ini->EraseSection("fonts");
  for (int i = 0; i < fonts->count(); ++i) ini->writestring("fonts", (*fonts)[i], std::to_string(i));
  clear();
  // Must come before `save`, which replaces the file these entries are read from.
  takeInEntriesSinceStart();
  ini->save();
  fDefaultCols.reset();
  std::string d = today();
  // Only sections that exist are dated. A file viewed without stored settings therefore does not
  // gain a section that holds nothing but a date.
  for (int i = 0; i < viewed->count(); ++i)
    if (dataIni->sectionExists((*viewed)[i])) dataIni->writestring((*viewed)[i], "last viewed", d);
  dataIni->save();
  ::log("Trecent destroyed");
}

void Trecent::takeInEntriesSinceStart() {
  // Every copy of the program the user runs keeps this one file, reads it at its start and
  // writes it whole at its close. Written as this copy read it, the file would lose every
  // file another copy used and recorded in the meantime: an entry stamped since this copy
  // started, newer than this copy's own for that file, is kept.
  if (ini->filename().empty() || !fileExists(ini->filename())) return;
  TQVini onDisk(ini->filename(), true);
  if (!onDisk.valid) return;
  TStringList sections;
  onDisk.ReadSections(sections);
  for (int i = 0; i < sections.count(); ++i) {
    const std::string group = sections[i];
    // the folders and fonts are settings, not stamped entries: the copy closing last keeps its own
    if (sameText(group, "groups") || sameText(group, "fonts")) continue;
    TStringList* lines = onDisk.getSection(group);
    if (!lines) continue;
    for (int k = 0; k < lines->count(); ++k) {
      const std::string key = lines->names(k);
      if (key.empty()) continue;
      const std::string stamp = lines->valueFromIndex(k);
      const double when = dates().SQLtime(stamp);
      // Started at 10:00, this copy ignores a line stamped 09:50, which it read itself, and goes
      // on with one stamped 10:05. The negated form also skips a NaN, which a plain "less than"
      // would let through.
      if (!(when >= startedJD_)) continue;
      const std::string own = ini->readString(group, key, "");
      // On equal stamps this copy's own entry stays; a file it has no entry for is taken over.
      if (!own.empty() && dates().SQLtime(own) >= when) continue;
      ini->writestring(group, key, stamp);
    }
  }
}

// The items of `list` point to the `Ttime` objects owned by `times_`, so the two must be emptied
// together or the list would hold dangling pointers.
void Trecent::clear() {
  list->clear();
  times_.clear();
}

// ---------------------------------------------------------------- folders per group

std::string Trecent::getrecent(const std::string& group) {
  // The choices in order are the group's stored folder, `defaultdir`, the current directory and at
  // last "/". Each is used only if the one before is empty or not found.
  std::string folder = ini->readString("groups", group, "");
  if (!folder.empty() && os) os->checkpath(std::string(), folder, true);
  if (!folder.empty() && DirectoryExistsEx(folder, 0)) return folder;
  // A default folder that no longer exists is forgotten for good, not just passed over for this
  // call.
  if (!defaultdir.empty() && !directoryExists(defaultdir)) defaultdir.clear();
  if (!defaultdir.empty()) return defaultdir;
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  return ec ? std::string("/") : here;
}

void Trecent::setRecent(const std::string& group, const std::string& value) {
  log("setRecent " + value);
  std::string v = value;
  try {
    // If the conversion raises, the folder is stored as it was given, so the group still gets a
    // value.
    if (os) v = os->checkPathReverse(value);
  } catch (...) {
    v = value;
  }
  log("setRecent 2 " + v);
  ini->writestring("groups", group, v);
}

// Replaces the documents folder by a marker, so that entries still fit when that folder moves.
// With "/home/Documents/" as the folder, "/home/Documents/maps/a.shp" becomes
// "<mydocs>maps/a.shp". The folder itself, with nothing after it, stays as it is.
std::string Trecent::storedName(const std::string& filename) const {
  std::string f = nativePath(filename);
  if (!fdocuments.empty() && f.size() > fdocuments.size() && f.compare(0, fdocuments.size(), fdocuments) == 0)
    return "<mydocs>" + f.substr(fdocuments.size());
  return f;
}

// Reverses `storedName` with the documents folder of this run; the marker is 8 characters long.
std::string Trecent::expandedName(const std::string& stored) const {
  if (stored.compare(0, 8, "<mydocs>") == 0) return fdocuments + stored.substr(8);
  return stored;
}

// Records two things: the file's folder as the group's latest, and the file with the current time.
// An exception from either step is swallowed, so a caller is not told that the entry was not
// recorded.
void Trecent::add(const std::string& group, const std::string& filename) {
  if (os) os->err = "Trecent.add " + group + " " + filename;
  try {
    // the file's folder; it takes a closing separator when it is at least 3 characters long
    // and holds one, so "/a.shp" gives the root "/" and "/w/a.shp" gives "/w"
    std::string folder = extractFilePath(nativePath(filename));
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.size() >= 3 && folder.find('/') != std::string::npos) folder += '/';
    setRecent(group, folder);
    ini->writestring(group, storedName(filename), nowStamp());
  } catch (...) {
  }
}

// The key has to be built by `storedName` just as in `add`, otherwise a file in the documents
// folder would not match its own line.
void Trecent::remove(const std::string& group, const std::string& filename) {
  ini->EraseValue(group, storedName(filename));
}

// The first part is the folder, the rest are names within it: "/w|a.shp|b.shp" adds "/w/a.shp" and
// "/w/b.shp". Empty parts are skipped. The loop ends because `GetnextEx` shortens `rest` on each
// pass.
void Trecent::addMultifile(const std::string& group, const std::string& barlist) {
  std::string rest = barlist;
  std::string folder = Tos::GetnextEx(rest, '|', false);
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  while (!rest.empty()) {
    std::string f = Tos::GetnextEx(rest, '|', false);
    if (!f.empty()) add(group, folder + f);
  }
}

bool Trecent::groupExists(const std::string& group) { return ini->sectionExists(group); }

// An empty set of types means that no type filter is applied.
TStringList& Trecent::getGroup(const std::string& group) { return getGroupEx(group, {}); }

TStringList& Trecent::recentFilesOfType(const std::string& group, const std::set<int>& ftypes) {
  return getGroupEx(group, ftypes);
}

TStringList& Trecent::recentFilesOfType(const std::string& group, int ftype) {
  return getGroupEx(group, std::set<int>{ftype});
}

void Trecent::addTimed(const std::string& name, long double jd) {
  // Each `Ttime` is allocated on its own, so the pointers held by the list stay valid when the
  // vector grows and moves its elements.
  times_.push_back(std::make_unique<Ttime>(Ttime{jd}));
  Ttime* t = times_.back().get();
  // newest first; an entry from lower in the section goes before equal times
  int at = list->count();
  while (at > 0 && static_cast<Ttime*>(list->objects(at - 1))->jd < jd) --at;
  list->insert(at, name, t);
}

// Rebuilds `list` from one group's lines, newest first, and tidies the stored section on the way:
// missing files go if `checkExist` is set, and entries beyond `limit` go in any case. Calling it
// can therefore change what is saved.
TStringList& Trecent::getGroupEx(const std::string& group, const std::set<int>& ftypes) {
  clear();
  // each listed entry's line as it is stored, so that a dropped entry erases that very line
  std::map<const Ttime*, std::string> storedKeys;
  int oldCursor = Application.screenCursor();
  Application.setScreenCursor(crHourGlass);
  uint32_t start = getTickCount();
  if (TStringList* sec = ini->getSection(group)) {
    int count = sec->count();
    // Runs from the last line up, so deleting line i does not shift the lines still to be read.
    // `count` keeps the original number for the progress figure: of 40 lines, i = 30 gives 25
    // percent.
    for (int i = count - 1; i >= 0; --i) {
      if (getTickCount() - start > 1000) wait("Finding files", (count - i) * 100.0 / count);
      std::string key = sec->names(i);
      if (key.empty()) {
        // a line without "=" names no file: never listed (an empty entry would be offered as a
        // recent file), and dropped when the entries are checked
        if (checkExist) {
          sec->deleteAt(i);
          ini->dochange(this);
        }
        continue;
      }
      std::string name = expandedName(key);
      if (checkExist) {
        // Only the part before a "|" is a path that can be looked up; without a "|" the whole name
        // is used.
        std::string plain = name.substr(0, name.find('|'));
        bool exists = false;
        try {
          exists = fileExistsEx(plain, 500) || DirectoryExistsEx(plain, 500);
        } catch (...) {
          exists = false;
        }
        if (!exists) {
          // The line is removed from the section directly, not through the ini object, which is
          // why `dochange` follows.
          sec->deleteAt(i);
          ini->dochange(this);
          continue;
        }
      }
      if (!ftypes.empty()) {
        int t = Tos::getFileType(name);
        // A file of another type is only left out of this listing; its stored line stays.
        if (t > 255 || !ftypes.count(t)) continue;
      }
      long double jd = dates().SQLtime(sec->valueFromIndex(i));
      addTimed(name, jd);
      storedKeys[times_.back().get()] = key;
    }
    // The oldest entries stand at the end and are removed from the file too: with 14 entries and a
    // limit of 12, the last two go. Under a type filter only the matching entries are counted.
    while (list->count() > limit) {
      // The key must be fetched before `deleteAt`, as the item's object is what leads to it.
      const std::string key = storedKeys[static_cast<const Ttime*>(list->objects(list->count() - 1))];
      list->deleteAt(list->count() - 1);
      ini->EraseValue(group, key);
    }
  }
  waitHide();
  Application.setScreenCursor(oldCursor);
  return *list;
}

// Lists the codes used within the last 30 days, in the reverse of the section's sorted order and
// not by time. Without an "epsg" section the result is the emptied list.
TStringList& Trecent::recentEPSG(int32_t maxCount) {
  clear();
  TStringList* sec = ini->getSection("epsg");
  if (!sec) return *list;
  sec->sort();
  ini->dochange(this);
  double now = dates().NowJD();
  for (int i = sec->count() - 1; i >= 0; --i) {
    double jd = dates().SQLtime(sec->valueFromIndex(i));
    if (now - jd < 30) {
      times_.push_back(std::make_unique<Ttime>(Ttime{jd}));
      list->add(sec->names(i), times_.back().get());
    } else {
      // Codes unused for 30 days or more are removed from the section; the `dochange` after the
      // sort covers this change as well.
      sec->deleteAt(i);
    }
  }
  // What is cut here is the end of the list, that is the codes sorted first, and they leave the
  // section too.
  while (list->count() > maxCount) {
    ini->EraseValue("epsg", (*list)[list->count() - 1]);
    list->deleteAt(list->count() - 1);
  }
  return *list;
}

// The code is the key, so using it again renews its stamp instead of adding a second line.
void Trecent::addEPSG(int32_t code) { ini->writestring("epsg", std::to_string(code), nowStamp()); }

// Moves the font to the front, removing an earlier mention first so that it is not listed twice.
// At most six are kept, and the one used longest ago drops off the end.
void Trecent::addfont(const std::string& name) {
  int i = fonts->indexOf(name);
  if (i >= 0) fonts->deleteAt(i);
  fonts->insert(0, name);
  while (fonts->count() > 6) fonts->deleteAt(fonts->count() - 1);
}

// Gives a shorter form for files in the documents folder, such as "Documents/maps/a.shp"; other
// names come back unchanged. `UnMyDocPath` turns it back into a full path.
std::string Trecent::MyDocPath(const std::string& filename) const {
  std::string s = storedName(filename);
  return s.compare(0, 8, "<mydocs>") == 0 ? "Documents/" + s.substr(8) : filename;
}

std::string Trecent::UnMyDocPath(const std::string& filename) const {
  std::string f = nativePath(filename);
  return f.compare(0, 10, "Documents/") == 0 ? fdocuments + f.substr(10) : filename;
}

void Trecent::getMappedDrives() {
  mappedDrives->clear();
  for (const TmountInfo& m : mountedFileSystems()) {
    if (!m.network) continue;
    // "//server/share" (SMB) and "server:/export" (NFS) both become //server/share/
    std::string remote = m.device;
    size_t colon = remote.find(":/");
    // "nas:/export" is split at the colon into "nas" and "/export" and becomes "//nas/export"; a
    // device already starting with "//" is left alone.
    if (remote.compare(0, 2, "//") != 0 && colon != std::string::npos)
      remote = "//" + remote.substr(0, colon) + remote.substr(colon + 1);
    if (remote.compare(0, 2, "//") != 0) continue;
    // Both sides end in a slash, so `MappedPath` matches whole folder names only and can append
    // the rest of the path directly.
    mappedDrives->add(includeTrailingSlash(remote) + "=" + includeTrailingSlash(m.mountPoint));
  }
}

// With "//nas/export/" mounted at "/mnt/maps/", the path \\nas\export\w\a.shp becomes
// "/mnt/maps/w/a.shp". Case is ignored in the share's part, and the first matching mount wins.
// Without a match the name is returned as passed in, not in its converted form.
std::string Trecent::MappedPath(const std::string& filename) const {
  // a network path such as \\server\share\a.shp comes from a file the Windows program wrote
  std::string f = windowsPath(filename);
  for (int i = 0; i < mappedDrives->count(); ++i) {
    std::string remote = mappedDrives->names(i);
    if (f.size() >= remote.size() && sameText(f.substr(0, remote.size()), remote))
      return mappedDrives->valueFromIndex(i) + f.substr(remote.size());
  }
  return filename;
}

// ---------------------------------------------------------------- column settings

Tcolumns& Trecent::getDefaultCols() {
  if (!fDefaultCols) {
    fDefaultCols = std::make_unique<Tcolumns>();
    fDefaultCols->setname = "dra default";
    fDefaultCols->setIndex = -1;
  }
  // Tested apart from the creation above, so a set that has been emptied is filled again.
  if (fDefaultCols->count() == 0) {
    struct Def {
      const char* name;
      int type;
      const char* display;
      int tag;
      bool hidden, readOnly, multiline;
    };
    static const Def defs[] = {{"object type", 1, "", -3, false, true, false},
                               {"area", 6, "area in|square metres", -5, true, true, false},
                               {"hectares", 6, "area in|hectares", -8, false, true, false},
                               {"acres", 6, "acres", -9, false, true, false},
                               {"length", 6, "length in|metres", -6, false, true, false},
                               {"caption", 1, "default caption", -10, false, false, true},
                               {"id", 1, "default id", -4, false, false, false},
                               {"style number", 3, "default|style number", -2, false, false, false},
                               {"style name", 1, "current|style name", -16, false, true, false}};
    for (const Def& d : defs) {
      Tcolumn* c = fDefaultCols->Add(d.type, d.name);
      c->fdisplay = d.display;
      c->tag = d.tag;
      c->hidden = d.hidden;
      c->readOnly = d.readOnly;
      c->multiline = d.multiline;
    }
    // This call sets each column's `hidden` anew from the "live" section, so the flags in the
    // table above do not decide what is shown.
    getcolumns(nullptr, "dra default", *fDefaultCols);
  }
  return *fDefaultCols;
}

void Trecent::noteViewed(const std::string& filename) {
  // Each file is noted once; the destructor uses these names to date the sections in
  // "columns.ini".
  if (viewed->indexOf(filename) < 0) viewed->add(filename);
}

// Takes the settings from `list` if there is one, otherwise from the file's section in
// "columns.ini". The default set is read differently, from the "live" section, and gets only its
// visibility there.
void Trecent::getcolumns(TStringList* list, const std::string& filename, Tcolumns& cols) {
  if (!list && (filename.empty() || filename == "dra default")) {
    for (int i = 0; i < cols.count(); ++i) {
      Tcolumn* c = cols.item(i);
      // The key uses the tag without its sign: tag -3 is looked up as "field:QV:3". A missing
      // value hides the column.
      std::string v = dataIni->readString("live", "field:QV:" + std::to_string(std::llabs(c->tag)), "");
      c->hidden = v.compare(0, 3, "yes") != 0;
    }
    return;
  }
  if (!list) noteViewed(filename);
  for (int i = 0; i < cols.count(); ++i) {
    Tcolumn* c = cols.item(i);
    std::string v = list ? Tos::ReadS(*list, c->name, "") : dataIni->readString(filename, c->name, "");
    // With nothing stored, the column keeps the visibility and width it came with.
    if (v.empty()) continue;
    // The value is taken apart from the left: "no,120,towns" hides the column, sets the width to
    // 120 and leaves "towns" as the pick list name. Here only the word "no" hides.
    c->hidden = Tos::getnext(v) == "no";
    std::string w = Tos::getnext(v);
    c->width = Tos::StrToInt(w);
    c->customWidth = true;
    c->pickListName = v;
  }
}

bool Trecent::ColVisible(TStringList* list, const std::string& filename, const std::string& name) {
  if (!list) noteViewed(filename);
  std::string v;
  // For "QV:" names the file's own setting comes first, then the general one under "data options",
  // then a built-in default. Other columns are visible unless their stored value says otherwise.
  if (name.compare(0, 3, "QV:") == 0) {
    v = list ? Tos::ReadS(*list, name, "") : dataIni->readString(filename, name, "");
    if (v.empty()) v = dataIni->readString("data options", name, "");
    if (v.empty()) v = (name == "QV:datafirst" || name == "QV:stylename") ? "no" : "yes";
  } else {
    v = list ? Tos::ReadS(*list, name, "yes") : dataIni->readString(filename, name, "yes");
  }
  // The value may carry a width after the word, as in "yes,80", so only the first field is
  // compared.
  return firstField(v) == "yes";
}

// Stores a column only if it differs from the defaults, and erases its key otherwise, so that a
// missing key means visible with default width. A date column of width 110 leaves no line, one of
// width 150 is stored as "yes,150".
void Trecent::updateCol(TStringList* list, Tcolumn& c) {
  std::string section = c.columns ? c.columns->setname : std::string();
  if (section.empty()) section = "dra default";
  int32_t w = defaultWidth(c.datatype());
  if (c.hidden || c.width != w || !c.pickListName.empty()) {
    std::string v = Tos::BoolAsStr(!c.hidden) + "," + std::to_string(c.width);
    if (!c.pickListName.empty()) v += "," + c.pickListName;
    if (list) Tos::WriteS(*list, c.name, v);
    else dataIni->writestring(section, c.name, v);
  } else {
    if (list) Tos::clearKey(*list, c.name);
    else dataIni->EraseValue(section, c.name);
  }
}

void Trecent::updateCol(TStringList* list, const std::string& filename, bool visible, int32_t width, int32_t ftType,
                        const std::string& name) {
  // Without a list and a file name, the setting belongs to the "live" section.
  std::string section = (!list && filename.empty()) ? std::string("live") : filename;
  // The default must be found in the same order as in `ColVisible`, because an erased key makes
  // that method fall back on it.
  bool defaultVisible = true;
  if (name.compare(0, 3, "QV:") == 0) {
    std::string v = dataIni->readString("data options", name, "");
    if (v.empty()) v = (name == "QV:datafirst" || name == "QV:stylename") ? "no" : "yes";
    defaultVisible = firstField(v) == "yes";
  }
  int32_t dw = defaultWidth(ftType);
  if (visible == defaultVisible && width == dw) {
    if (list) Tos::clearKey(*list, name);
    else dataIni->EraseValue(section, name);
  } else {
    // Zero stands for the default width and is replaced before writing, so that a reader gets a
    // usable number.
    if (width == 0) width = dw;
    std::string v = Tos::BoolAsStr(visible) + "," + std::to_string(width);
    if (list) Tos::WriteS(*list, name, v);
    else dataIni->writestring(section, name, v);
  }
  if (!list) dataIni->changed = true;
}

// For the tags in the table the setting under "live field options" decides alone, with "yes" if
// none is stored; the column's own `hidden` flag counts only for other tags.
bool Trecent::want(const Tcolumn* column) {
  if (!column) return false;
  static const std::pair<int, const char*> keys[] = {{-16, "QV:stylename"}, {-10, "QV:caption"}, {-9, "QV:acres"},
                                                     {-8, "QV:hectares"},   {-6, "QV:length"},   {-5, "QV:area"},
                                                     {-4, "QV:id"},         {-3, "QV:obtype"},   {-2, "QV:style"}};
  for (const auto& k : keys)
    if (column->tag == k.first) return dataIni->readString("live field options", k.second, "yes") == "yes";
  return !column->hidden;
}

// ---------------------------------------------------------------- default-attribute sections

void Trecent::getExistingDefaultAttributes(TQVini& ini, const std::string& group, TStringList& fieldOptions,
                                           Tcolumns& columns) {
  // The parameter `ini` hides the member of that name, so this works on the file passed in. It
  // updates columns that are already there and passes over stored names that `columns` does not
  // have.
  setproc("getDefaultAttributes");
  fieldOptions.clear();
  TStringList* sec = ini.getSection(group);
  if (sec) {
    for (int i = 0; i < sec->count(); ++i) {
      const std::string& line = (*sec)[i];
      if (line.compare(0, 6, "field:") != 0) continue;
      if (line.compare(0, 9, "field:QV:") == 0) {
        // The part after the 9-character prefix is kept whole, including any "=" and value, which
        // lets `saveDefaultAttributes` write it back by adding the prefix again.
        fieldOptions.add(line.substr(9));
        continue;
      }
      // "field:" with no "=" names no column: it is passed over instead of cutting a name
      // out of an empty key
      if (line.find('=') == std::string::npos) continue;
      std::string name = sec->names(i).substr(6);
      int k = columns.indexOf(name);
      if (k < 0) continue;
      // In "integer,yes,80,5" the type word is dropped, "yes" shows the column, 80 is the width
      // and "5" the default. The default is whatever remains, so it may contain commas.
      std::string v = sec->valueFromIndex(i);
      Tos::getnext(v);   // the type word
      Tcolumn* c = columns.item(k);
      c->hidden = Tos::getnext(v) != "yes";
      c->width = Tos::StrToInt(Tos::getnext(v));
      c->Default = v;
    }
  }
  setproc("");
}

void Trecent::getDefaultAttributes(TQVini& ini, const std::string& group, TStringList& fieldOptions,
                                   Tcolumns& columns) {
  // Works in two passes: this one creates the columns with their types, and the call at the end
  // fills in the visibility, width and default, which it can do only for columns that exist.
  columns.clear();
  if (TStringList* sec = ini.getSection(group)) {
    for (int i = 0; i < sec->count(); ++i) {
      const std::string& line = (*sec)[i];
      if (line.compare(0, 6, "field:") != 0 || line.compare(0, 9, "field:QV:") == 0) continue;
      if (line.find('=') == std::string::npos) continue;   // names no column (as above)
      std::string v = sec->valueFromIndex(i);
      std::string word = Tos::getnext(v);
      // The numbers must agree with those in `saveDefaultAttributes`; an unknown word makes a
      // string column.
      int type = word == "boolean" ? 5 : word == "integer" ? 3 : word == "real" ? 6 : word == "date" ? 9 : 1;
      columns.Add(type, sec->names(i).substr(6));
    }
  }
  getExistingDefaultAttributes(ini, group, fieldOptions, columns);
}

void Trecent::saveDefaultAttributes(TQVini& ini, const std::string& group, const TStringList& fieldOptions,
                                    Tcolumns* columns) {
  ::log("Trecent savedefaultattributes");
  if (!columns) {
    ::log("Trecent savedefaultattributes columns failed");
    return;
  }
  // An empty set of columns leaves the stored lines as they are instead of wiping them.
  if (columns->count() == 0) return;
  if (TStringList* sec = ini.getSection(group)) {
    // The old lines go first, or columns since renamed or removed would remain. The prefix covers
    // the "field:QV:" lines too, which are written again from `fieldOptions`. Other lines of the
    // section are not touched.
    for (int i = sec->count() - 1; i >= 0; --i)
      if ((*sec)[i].compare(0, 6, "field:") == 0) sec->deleteAt(i);
    ini.dochange(this);
  }
  for (int i = 0; i < fieldOptions.count(); ++i) ini.writestring(group, "field:QV:" + fieldOptions[i]);
  for (int i = 0; i < columns->count(); ++i) {
    Tcolumn* c = columns->item(i);
    int t = c->datatype();
    std::string word = t == 3 ? "integer" : t == 5 ? "boolean" : t == 6 ? "real" : t == 9 ? "date" : "string";
    // The order of the parts is the one `getExistingDefaultAttributes` takes apart, with the
    // default last because it may hold commas.
    ini.writestring(group, "field:" + c->name,
                    word + "," + Tos::BoolAsStr(!c->hidden) + "," + std::to_string(c->width) + "," + c->Default);
  }
}

void Trecent::getVisibleFields(TQVini& ini, const std::string& group, std::vector<int32_t>& visibleFields) {
  visibleFields.clear();
  std::string g = group.empty() ? std::string("default attributes") : group;
  if (TStringList* sec = ini.getSection(g)) {
    for (int i = 0; i < sec->count(); ++i) {
      std::string key = sec->names(i);
      // Only keys with at most two characters after "QV:" are considered: "QV:10" yields -10,
      // while "QV:caption" is passed over.
      if (key.compare(0, 3, "QV:") != 0 || key.size() >= 6) continue;
      int32_t n = 0;
      if (Tos::StrToInt(key.substr(3), n)) visibleFields.push_back(-n);
    }
  }
  // These are tags of the columns built in `getDefaultCols`, beginning with object type, id and
  // caption; they are used when the section is missing or names no field.
  if (visibleFields.empty()) visibleFields = {-3, -4, -10, -2, -16, -5, -8, -6};
}

// ---------------------------------------------------------------- existence probes

void Texist::execute() {
  if (option == 1) {
    result = directoryExists(filename);   // follows links
    return;
  }
  // With an error code, a path that cannot be examined counts as missing instead of raising.
  // `status` follows links, so a link to a file is a file, and one whose target is gone is not.
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(nativePath(filename), ec);
  result = !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool fileExistsEx(const std::string& filename, int32_t timeout) {
  (void)timeout;
  if (filename.empty()) return false;
  Texist probe(0, filename);
  // The time is taken only for the log. The probe runs to its end, so a slow network folder holds
  // up the caller.
  uint32_t start = getTickCount();
  try {
    probe.execute();
  } catch (...) {
    probe.result = false;
  }
  // Unsigned subtraction gives the right span even if the counter wraps round to zero between the
  // two readings.
  uint32_t took = getTickCount() - start;
  if (took > 1000) log("Trecent " + filename + " " + std::to_string(took));
  return probe.result;
}

bool DirectoryExistsEx(const std::string& path, int32_t timeout) {
  (void)timeout;
  if (path.empty()) return false;
  std::string p = path;
  // one trailing separator goes, but the root "/" stays itself: emptied it would name no folder
  if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  Texist probe(1, p);
  try {
    probe.execute();
  } catch (...) {
    probe.result = false;
  }
  return probe.result;
}
