/*
 * Keeps settings text in memory as an ordered list of named sections, each owning its lines, and
 * writes it back to disk. Loading decodes the bytes line by line and files each line under the
 * latest heading; the key methods then find a section by name and a line by key. Edits to hooked
 * sections pass through noteChange to dochange, which saves at once under autoUpdate and otherwise
 * sets changed for the destructor to act on. Edits made directly to a list handed out are noticed
 * by comparing hooked sections with their savedText. Saving goes through save, which protects a
 * file that was unreadable or rejected, and then saveAs; an empty fname switches saving off.
 */
#include "services/r_base_ini.h"

#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base_stream.h"

#include <algorithm>

namespace {
// Takes both line-feed and carriage-return line-feed endings by dropping each '\r', even one
// inside a line. Blank lines are kept as empty strings.
std::vector<std::string> splitFileLines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // A last line without a line break still counts, while a break at the very end adds no extra
  // empty line.
  if (!line.empty()) out.push_back(line);
  return out;
}

// Each line in its own encoding: a line that is valid UTF-8 stays as it is, any other is
// taken as Windows-1252, so that one stray byte does not turn the whole file.
std::vector<std::string> decodeLines(std::string_view bytes) {
  // With the mark left in place the first line would not begin with '[', and loadLines would drop
  // it along with the lines up to the next heading. This matters for streams, since the file
  // constructor turns such a file away beforehand.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> lines = splitFileLines(std::string(bytes));
  for (std::string& l : lines)
    if (!isValidUtf8(l)) l = cp1252ToUtf8(l);
  return lines;
}

// A value with a line break would end its line and start a new key or section when read
// back. Such a value is stored after a marker no value of an older file begins with, with
// backslash escapes; values without line breaks are stored as they are.
const std::string kEscapedValue = "\\e:";

// A value that itself begins with the marker is escaped too, or reading would decode text that was
// never encoded. Backslashes are doubled just in escaped values, so an ordinary Windows path is
// stored unchanged. The value a, line feed, b is stored as \e:a\nb.
std::string escapeValue(const std::string& v) {
  if (v.find_first_of("\r\n") == std::string::npos && v.compare(0, kEscapedValue.size(), kEscapedValue) != 0)
    return v;
  std::string out = kEscapedValue;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Reverses escapeValue; text without the marker comes back untouched.
std::string unescapeValue(const std::string& v) {
  if (v.compare(0, kEscapedValue.size(), kEscapedValue) != 0) return v;
  std::string out;
  for (size_t i = kEscapedValue.size(); i < v.size(); ++i) {
    // A single backslash at the very end has nothing to escape and is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char n = v[++i];
    // A character other than r or n stands for itself, which also turns a doubled backslash back
    // into one.
    out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
  }
  return out;
}

// Accepts a folder with or without its closing slash and returns the one above with its slash:
// "/data/maps/" gives "/data/". The root, or a relative name without a slash inside, gives an
// empty string.
std::string parentFolder(const std::string& dir) {
  std::string d = dir;
  if (!d.empty() && d.back() == '/') d.pop_back();
  if (d.empty()) return std::string();
  size_t p = d.find_last_of('/');
  return p == std::string::npos ? std::string() : d.substr(0, p + 1);
}
}  // namespace

// ---------------------------------------------------------------- construction

TQVini::TQVini(const std::string& filename, bool readOnly) {
  // Comes first because it also sets fdir and fparentDir. These outlive the clearing of fname
  // below, so folder tokens still resolve in an ini opened just for reading.
  setname(filename);
  decplaces = 8;
  std::string bytes;
  bool exists = fileExists(fname);
  if (exists && !readFileBytes(fname, bytes)) {
    // what cannot be read must not be replaced by what little this ini will hold
    unreadable_ = true;
    ::log("** ini file cannot be read and will not be written: " + fname);
    if (readOnly) fname.clear();
    return;
  }
  // a file whose first byte is not '[' (a byte-order mark included) is rejected whole
  if (exists && (bytes.empty() || bytes[0] != '[')) {
    // rejected: empty, unhooked, keeps its name. Replacing it on the first save would lose
    // what the user had in it, so a file with text is moved aside beside it first.
    setAside_ = !bytes.empty();
    // opened only to be read, it never writes: not even a file it rejected keeps its name
    if (readOnly) fname.clear();
    return;
  }
  sectionsHooked_ = true;
  if (exists) {
    // Set just for a file that existed and was accepted. A missing file gives an empty ini that
    // keeps its name and can create the file on saving.
    valid = true;
    loadLines(decodeLines(bytes));
  }
  // Done after loading, since the name was needed to read the file. With it empty, save returns at
  // once, even when the destructor finds changes.
  if (readOnly) fname.clear();
}

// Has no file name, so nothing is written unless setname supplies one. A null stream gives an
// empty ini, which createEmpty relies on.
TQVini::TQVini(const TMemoryStream* mem) {
  decplaces = 8;
  sectionsHooked_ = true;
  if (!mem) return;
  loadLines(decodeLines(mem->asString()));
}

// The lines are taken as they are, without the decoding that files and streams get, so they should
// already be UTF-8.
TQVini::TQVini(const TStringList& list) {
  decplaces = 8;
  sectionsHooked_ = true;
  std::vector<std::string> lines;
  for (int i = 0; i < list.count(); ++i) lines.push_back(list[i]);
  loadLines(lines);
}

std::unique_ptr<TQVini> TQVini::createEmpty() { return std::make_unique<TQVini>(static_cast<const TMemoryStream*>(nullptr)); }

// An exception leaving a destructor would end the program, so a failure while saving is swallowed
// here.
TQVini::~TQVini() {
  try {
    if (changed || hookedEdits()) save();
  } catch (...) {
  }
}

// Lines before the first heading are dropped, and so are empty lines. A heading that occurs twice
// makes two sections, of which lookups by name reach the first.
void TQVini::loadLines(const std::vector<std::string>& lines) {
  sub = nullptr;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      // the first and the last character go, whatever they are
      sub = &addSection(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string(), true);
    } else if (sub) {
      sub->lines->add(line);
    }
  }
  // sub points into sec, whose entries can move or go when sections are added or erased, so it is
  // not kept past loading.
  sub = nullptr;
  // The lines were added without noteChange, so the text to compare with is taken here. Otherwise
  // hookedEdits would take freshly loaded lines for edits.
  for (Section& s : sec) s.savedText = s.lines->text();
  // the end of loading each section fires its change hook: an ini read with any section is
  // written back, in the saved layout, when it is freed
  if (!sec.empty()) noteChange(nullptr);
}

void TQVini::setname(const std::string& value) {
  fname = nativePath(value);
  fdir = fname.empty() ? std::string() : extractFilePath(fname);
  fparentDir = parentFolder(fdir);
}

// Copies the lines into new lists, so the two objects share none. The source must be another
// object, because this one is emptied first.
void TQVini::assign(const TQVini& source) {
  EraseAll();
  for (const Section& s : source.sec) {
    Section& n = addSection(s.name, false);
    n.lines->addStrings(*s.lines);
  }
}

// ---------------------------------------------------------------- sections

TQVini::Section* TQVini::find(const std::string& section) {
  // The first match wins. A second section of the same name can be reached just by its index.
  for (Section& s : sec)
    if (sameText(s.name, section)) return &s;
  return nullptr;
}

// The reference returned holds until sections are next added or removed. The hooked flag decides
// whether putKey and EraseValue report changes to the section and whether hookedEdits looks at it.
TQVini::Section& TQVini::addSection(const std::string& name, bool hooked) {
  Section s;
  s.name = name;
  s.lines = std::make_unique<TStringList>();
  s.lines->lineBreak = "\r\n";
  s.hooked = hooked;
  sec.push_back(std::move(s));
  Section& added = sec.back();
  // the list of sections carries the change hook as well
  if (sectionsHooked_) noteChange(nullptr);
  return added;
}

// A change of a hooked list: the section's text is noted as the one the change hook has seen,
// then the hook runs.
void TQVini::noteChange(Section* s) {
  // Null means that the list of sections changed, not the lines of one. Taking the text here keeps
  // hookedEdits from reporting the same edit again.
  if (s) s->savedText = s->lines->text();
  dochange(this);
}

// Catches edits made through a pointer from getSection, which pass no hook. Sections that are not
// hooked are skipped, so whoever edits those has to set changed.
bool TQVini::hookedEdits() const {
  for (const Section& s : sec)
    if (s.hooked && s.lines->text() != s.savedText) return true;
  return false;
}

bool TQVini::sectionExists(const std::string& section) const {
  for (const Section& s : sec)
    if (sameText(s.name, section)) return true;
  return false;
}

// The list stays owned by its section: the pointer survives other sections being added, but not
// the erasing of this one or the end of the ini.
TStringList* TQVini::getSection(const std::string& section) {
  Section* s = find(section);
  return s ? s->lines.get() : nullptr;
}

TStringList* TQVini::getSection(int index) {
  if (index < 0 || index >= sectionCount()) return nullptr;
  return sec[static_cast<size_t>(index)].lines.get();
}

// A section created here is not hooked, so hookedEdits misses what is later done through the
// reference. WriteSection sets changed itself for that reason.
TStringList& TQVini::getOrCreateSection(const std::string& section) {
  Section* s = find(section);
  if (!s) s = &addSection(section, false);
  return *s->lines;
}

// A missing section leaves the caller's list as it was, not emptied; the two methods below do the
// same.
void TQVini::ReadSection(const std::string& section, TStringList& list) {
  Section* s = find(section);
  if (!s) return;
  list.clear();
  for (int i = 0; i < s->lines->count(); ++i) list.add(s->lines->names(i));
}

// The values come as stored: unlike readString, this neither trims them nor decodes escaped ones.
void TQVini::ReadSectionValues(const std::string& section, TStringList& list) {
  Section* s = find(section);
  if (!s) return;
  list.clear();
  for (int i = 0; i < s->lines->count(); ++i) list.add(s->lines->valueFromIndex(i));
}

void TQVini::ReadSectionWithValues(const std::string& section, TStringList& list) {
  Section* s = find(section);
  if (!s) return;
  list.clear();
  for (int i = 0; i < s->lines->count(); ++i) list.add((*s->lines)[i]);
}

void TQVini::ReadSections(TStringList& list) const {
  list.clear();
  for (const Section& s : sec) list.add(s.name);
}

// A null list leaves the section present but empty, and saving omits empty sections. The list must
// not be the section's own, which is cleared before the copy.
void TQVini::WriteSection(const std::string& section, const TStringList* list) {
  TStringList& l = getOrCreateSection(section);
  l.clear();
  if (list) l.addStrings(*list);
  changed = true;
}

// The section stays in memory and sectionExists still finds it, but the next save leaves it out of
// the file.
void TQVini::ClearSection(const std::string& section) {
  Section* s = find(section);
  if (!s) return;
  s->lines->clear();
  changed = true;
}

// Removes the first section of that name and stops, so a duplicate further down then becomes the
// one found.
void TQVini::EraseSection(const std::string& section) {
  for (size_t i = 0; i < sec.size(); ++i)
    if (sameText(sec[i].name, section)) {
      EraseSection(static_cast<int>(i));
      return;
    }
}

void TQVini::EraseSection(int index) {
  if (index < 0 || index >= sectionCount()) return;
  sec.erase(sec.begin() + index);
  changed = true;
}

void TQVini::EraseAll() {
  if (sec.empty()) return;
  while (!sec.empty()) sec.pop_back();
  changed = true;
}

// The index is clamped: -1 inserts at the front, and one beyond the end appends. Names are not
// checked, so a section inserted before another of the same name hides it from lookups by name.
void TQVini::insertSection(int index, const std::string& section) {
  Section s;
  s.name = section;
  s.lines = std::make_unique<TStringList>();
  s.lines->lineBreak = "\r\n";
  index = std::clamp(index, 0, sectionCount());
  sec.insert(sec.begin() + index, std::move(s));
  changed = true;
}

// Counts lines, whether or not they contain an equals sign.
int TQVini::valueCount(const std::string& section) {
  Section* s = find(section);
  return s ? s->lines->count() : 0;
}

// ---------------------------------------------------------------- keys and values

bool TQVini::valueExists(const std::string& section, const std::string& key) {
  Section* s = find(section);
  return s && Tos::IndexOfKey(*s->lines, key) >= 0;
}

// Default is for a missing section or key; a key with nothing after its equals sign gives an empty
// string. Trimming comes before decoding, so line breaks at the ends of an escaped value survive.
std::string TQVini::readString(const std::string& section, const std::string& key, const std::string& Default) {
  Section* s = find(section);
  if (!s) return Default;
  int i = Tos::IndexOfKey(*s->lines, key);
  return i < 0 ? Default : unescapeValue(Tos::Trim(s->lines->valueFromIndex(i)));
}

// An existing key is replaced where it stands, which keeps the order of the lines; a new one goes
// to the end.
void TQVini::putKey(Section& s, const std::string& key, const std::string& value) {
  int i = Tos::IndexOfKey(*s.lines, key);
  std::string line = key + "=" + escapeValue(value);
  if (i >= 0) s.lines->setString(i, line);
  else s.lines->add(line);
  if (s.hooked) noteChange(&s);
}

void TQVini::writestring(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = find(section);
  if (!s) s = &addSection(section, true);
  putKey(*s, key, value);
}

void TQVini::writestring(const std::string& section, const std::string& key, const std::string& value,
                         bool clearBlanks) {
  // With clearBlanks an empty value removes the key, so later reads return their default instead
  // of an empty string.
  if (value.empty() && clearBlanks) EraseValue(section, key);
  else writestring(section, key, value);
}

void TQVini::writestring(const std::string& section, const std::string& keyvalue) {
  std::string rest = keyvalue;
  std::string key = Tos::GetnextEx(rest, '=');
  writestring(section, key, rest);
  // Covers a section that is not hooked, for which putKey reports nothing.
  changed = true;
}

// A missing section or key is ignored and does not count as a change.
void TQVini::EraseValue(const std::string& section, const std::string& key) {
  Section* s = find(section);
  if (!s) return;
  int i = Tos::IndexOfKey(*s->lines, key);
  if (i < 0) return;
  s->lines->deleteAt(i);
  if (s->hooked) noteChange(s);
}

// The test is for the section, not the key. If the section exists without the key, Default is
// returned but not stored.
std::string TQVini::readOrCreateString(const std::string& section, const std::string& key,
                                       const std::string& Default) {
  if (!sectionExists(section)) {
    writestring(section, key, Default);
    return Default;
  }
  return readString(section, key, Default);
}

int32_t TQVini::readOrCreateInteger(const std::string& section, const std::string& key, int32_t Default) {
  if (!sectionExists(section)) {
    writeInteger(section, key, Default);
    return Default;
  }
  return readInteger(section, key, Default);
}

// The phrase is both key and default, so one without an entry comes back unchanged.
std::string TQVini::wd(const std::string& words) { return readString("words", words, words); }

// The key is looked for first, so Default never passes through text. A key that is present but
// empty goes to StrToInt, not to Default.
int32_t TQVini::readInteger(const std::string& section, const std::string& key, int32_t Default) {
  if (!valueExists(section, key)) return Default;
  return Tos::StrToInt(readString(section, key, std::string()));
}

void TQVini::writeInteger(const std::string& section, const std::string& key, int32_t value) {
  writestring(section, key, std::to_string(value));
}

uint32_t TQVini::readCardinal(const std::string& section, const std::string& key, uint32_t Default) {
  return Tos::StrToCardinal(readString(section, key, std::to_string(Default)));
}

void TQVini::writeCardinal(const std::string& section, const std::string& key, uint32_t value) {
  writestring(section, key, std::to_string(value));
}

// The parts are read in the order red, green, blue, and a part that is empty or missing keeps its
// value from Default. Each is cut to its low 8 bits, so 300 becomes 44.
TColor TQVini::readRGB(const std::string& section, const std::string& key, TColor Default) {
  std::string rest = readString(section, key, std::string());
  int part[3] = {GetRValue(Default), GetGValue(Default), GetBValue(Default)};
  for (int& p : part) {
    if (rest.empty()) break;
    std::string f = Tos::GetnextEx(rest, ',');
    if (!f.empty()) p = Tos::StrToInt(f) & 255;
  }
  return RGB(part[0], part[1], part[2]);
}

void TQVini::writeRGB(const std::string& section, const std::string& key, TColor value) {
  writestring(section, key,
              std::to_string(GetRValue(value)) + "," + std::to_string(GetGValue(value)) + "," +
                  std::to_string(GetBValue(value)));
}

// A missing key sends Default through text with decplaces decimals, so it can come back rounded.
// The conversion uses os, which must exist by then.
double TQVini::readFloat(const std::string& section, const std::string& key, double Default) {
  return os->StrToDouble(readString(section, key, Tos::DoubleToStrUK(decplaces, Default)));
}

void TQVini::writeFloat(const std::string& section, const std::string& key, double value) {
  writeFloatUK(section, key, value);
}

double TQVini::readFloatUK(const std::string& section, const std::string& key, double Default) {
  return Tos::StrToDoubleUK(readString(section, key, Tos::DoubleToStrUK(decplaces, Default)));
}

void TQVini::writeFloatUK(const std::string& section, const std::string& key, double value) {
  writestring(section, key, Tos::DoubleToStrUK(decplaces, value));
}

// Default is expanded as well, so a caller may pass one that starts with a folder token.
std::string TQVini::readFilename(const std::string& section, const std::string& key, const std::string& Default) {
  return detoken(readString(section, key, Default));
}

void TQVini::writeFilename(const std::string& section, const std::string& key, const std::string& value) {
  writestring(section, key, enToken(value));
}

void TQVini::writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                           const std::string& value) {
  // enToken measures against fdir, so the given root takes its place for this one call. fparentDir
  // stays, and a path outside rootdir can still be stored relative to it.
  std::string keep = fdir;
  fdir = rootdir;
  std::string stored = enToken(value);
  fdir = keep;
  writestring(section, key, stored);
}

int64_t TQVini::readBinaryStream(const std::string& section, const std::string& key, TMemoryStream& mem) {
  Tos::memFromHex(mem, readString(section, key, std::string()));
  return mem.size();
}

void TQVini::writeBinaryStream(const std::string& section, const std::string& key, const TMemoryStream& mem) {
  writestring(section, key, Tos::hexFromMem(mem));
}

TColor TQVini::RGBstr(const std::string& s) { return Tos::strToRGB(s); }

// The own folder is tested before its parent, since a path in the first also lies in the second.
// With fdir "/data/maps/", "/data/maps/a.bmp" becomes "<root>a.bmp" and "/data/b.bmp" becomes
// "<root parent>b.bmp". A path outside both is returned as it was given.
std::string TQVini::enToken(const std::string& path) const {
  std::string p = nativePath(path);
  auto starts = [&p](const std::string& f) { return !f.empty() && p.compare(0, f.size(), f) == 0; };
  if (starts(fdir)) return "<root>" + p.substr(fdir.size());
  if (starts(fparentDir)) return "<root parent>" + p.substr(fparentDir.size());
  return path;
}

std::string TQVini::detoken(const std::string& path) const {
  // a stored path after a folder token was written with the Windows program's '\'
  if (path.compare(0, 6, "<root>") == 0) return fdir + windowsPath(path.substr(6));
  // The token is 13 characters long. The folder put in is the present one, so stored paths follow
  // the ini file when it is moved together with its data.
  if (path.compare(0, 13, "<root parent>") == 0) return fparentDir + windowsPath(path.substr(13));
  return path;
}

// ---------------------------------------------------------------- saving

void TQVini::dochange(TObject*) {
  // With autoUpdate each reported edit rewrites the whole file.
  if (autoUpdate) save();
  else changed = true;
}

// Sections without lines are skipped, and blank lines inside a section are kept just with
// allLines. A section a with the line x=1 becomes "[a]", "x=1" and an empty line, each ended by CR
// LF.
std::string TQVini::render(bool allLines) const {
  std::string out;
  for (const Section& s : sec) {
    if (s.lines->count() == 0) continue;
    out += "[" + s.name + "]\r\n";
    for (int i = 0; i < s.lines->count(); ++i)
      if (allLines || !(*s.lines)[i].empty()) out += (*s.lines)[i] + "\r\n";
    out += "\r\n";
  }
  return out;
}

void TQVini::save() {
  if (fname.empty()) return;
  if (unreadable_) {
    ::log("** ini file not saved: it could not be read when opened: " + fname);
    return;
  }
  if (setAside_ && fileExists(fname)) {
    // the file was not an ini file: keep it under a free name beside it
    std::string aside = fname + ".bak";
    // Tries .bak, then .bak2, .bak3 and so on until neither a file nor a folder has the name, so
    // an earlier copy is not overwritten.
    for (int n = 2; fileExists(aside) || directoryExists(aside); ++n) aside = fname + ".bak" + std::to_string(n);
    if (!renameFile(fname, aside)) {
      ::log("** ini file not saved: the file it replaces cannot be set aside: " + fname);
      return;
    }
    ::log("the file that was not an ini file is kept as " + aside);
  }
  // From here on the file under this name is the ini's own, and later saves must not move it aside
  // again.
  setAside_ = false;
  saveAs(fname);
  changed = false;
  for (Section& s : sec) s.savedText = s.lines->text();
}

// Leaves fname and changed alone, so it can also write a copy under another name.
void TQVini::saveAs(const std::string& filename) {
  std::string target = nativePath(filename);
  if (!autoUpdate) ::log("TQVini save as " + target + " " + std::to_string(sec.size()));
  // the new text is complete on disk before the old file moves aside, so a failure at
  // any step leaves the old file under its own name; it keeps the old file's permissions,
  // and a new file is the user's alone, as settings may hold keys
  std::string fresh = target + "_new";
  std::string backup = target + "_old";
  int mode = fileMode(target);
  if (!writeFileAtomic(fresh, render(false), mode >= 0 ? mode : 0600)) {
    deleteFile(fresh);
  } else {
    bool hadFile = fileExists(target);
    if (hadFile) {
      // A backup left behind by an interrupted save would otherwise stand in the way of the
      // rename.
      deleteFile(backup);
      renameFile(target, backup);
    }
    if (renameFile(fresh, target)) {
      deleteFile(backup);
    } else {
      deleteFile(fresh);
      // The old file is put back just when its name is free; if the first rename failed, it is
      // still in place.
      if (hadFile && !fileExists(target)) renameFile(backup, target);
    }
  }
  if (!autoUpdate) ::log("finished saving");
}

// Appends to the list without clearing it, and keeps blank lines inside sections, which a save
// drops.
void TQVini::saveToList(TStringList& list) const {
  for (const Section& s : sec) {
    if (s.lines->count() == 0) continue;
    list.add("[" + s.name + "]");
    for (int i = 0; i < s.lines->count(); ++i) list.add((*s.lines)[i]);
    list.add("");
  }
}

std::string TQVini::asText() const {
  TStringList l;
  l.lineBreak = "\r\n";
  saveToList(l);
  std::string t;
  // Breaks go between items, not after the last, and the last item is the empty line closing a
  // section. The text therefore ends in one line break where render ends in two.
  for (int i = 0; i < l.count(); ++i) t += (i ? "\r\n" : "") + l[i];
  return t;
}
