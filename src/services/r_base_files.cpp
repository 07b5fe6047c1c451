// File and folder operations, path tokens, stored paths and temporary names of the services
// object. Paths use '/' and '\' is an ordinary character of a name; only the stored paths
// that begin with a folder token (written by the Windows program with '\') are converted.
#include "platform/p_canvas.h"
#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "services/r_fileBase.h"

namespace {
bool startsWith(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// the folder above, with its trailing '/'; empty for the root
std::string parentOf(const std::string& dir) {
  std::string d = excludeTrailingSlash(nativePath(dir));
  size_t p = d.find_last_of('/');
  if (p == std::string::npos || d == "/") return std::string();
  return d.substr(0, p + 1);
}
}  // namespace

// ---------------------------------------------------------------- names and tests

bool Tos::FileExists(const std::string& FileName) { return ::FileExists(FileName); }

bool Tos::DirectoryExists(const std::string& Dir) {
  if (Dir.empty()) return false;
  std::string d = nativePath(Dir);
  if (d.size() > 1 && d.back() == '/') d.pop_back();
  // only absolute paths name a folder; a relative name never counts as one
  if (d.empty() || d[0] != '/') return false;
  return directoryExists(d);
}

std::string Tos::ExtractFilePath(const std::string& FileName) { return ::ExtractFilePath(FileName); }

std::string Tos::ExtractFileName(const std::string& FileName) {
  size_t p = FileName.find_last_of("\\/");
  return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string Tos::ExtractFilePrefix(const std::string& FileName) {
  std::string name = ExtractFileName(FileName);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Tos::ExtractFileExt(const std::string& FileName) {
  // the extension is the name's own: a dot in a folder's name before it does not count
  std::string name = ExtractFileName(FileName);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lowerAscii(name.substr(dot + 1));
}

void Tos::appendBackslash(std::string& dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
}

bool Tos::ValidFilename(const std::string& Filename, bool NewDirAllowed) {
  try {
    if (Filename.size() <= 4) return false;
    for (size_t i = 0; i < Filename.size(); ++i) {
      char c = Filename[i];
      // '/' separates folders here; the other characters stay forbidden so that names
      // also work where the program's files travel to Windows machines
      if (c == '*' || c == '<' || c == '>' || c == '?' || c == '|' || c == '"') return false;
      if (c == ':' && i != 1) return false;
    }
    std::string dir = ExtractFilePath(nativePath(Filename));
    if (DirectoryExists(dir)) return true;
    return NewDirAllowed && MakeDirectory(dir);
  } catch (...) {
    return false;
  }
}

bool Tos::IsDirectoryWriteable(const std::string& dir) {
  std::string d = includeTrailingSlash(dir) + "chk.tmp";
  int h = fileHandleCreate(d);
  if (h < 0) return false;
  fileHandleClose(h);
  deleteFile(d);
  return true;
}

bool Tos::readOnlyFile(const std::string& filename) {
  if (!FileExists(filename)) return false;
  int a = fileGetAttr(filename);
  return a >= 0 && (a & faReadOnly);
}

// Files here are opened without share modes, so no other program can hold one exclusively: a
// file counts as in use when it cannot be opened for reading and writing at all.
bool Tos::FileInUse(const std::string& fName) {
  if (!FileExists(fName)) return false;
  int h = fileHandleOpen(fName, true);
  if (h < 0) return true;
  fileHandleClose(h);
  return false;
}

std::string Tos::shortenedFilename(TCanvas& canvas, int maxwidth, const std::string& filename) {
  if (filename.empty()) return std::string();
  std::string name = nativePath(filename);
  if (canvas.textWidth(name) <= maxwidth) return name;
  // drop folders after the first one until the rest fits, then shorten the name itself
  size_t first = name.find('/', name[0] == '/' ? 1 : 0);
  std::string head = first == std::string::npos ? std::string() : name.substr(0, first + 1);
  std::string tail = first == std::string::npos ? name : name.substr(first + 1);
  while (true) {
    size_t slash = tail.find('/');
    if (slash == std::string::npos) break;
    tail = tail.substr(slash + 1);
    std::string candidate = head + ".../" + tail;
    if (canvas.textWidth(candidate) <= maxwidth) return candidate;
  }
  std::string candidate = "..." + tail;
  while (tail.size() > 1 && canvas.textWidth(candidate) > maxwidth) {
    tail.erase(0, 1);
    candidate = "..." + tail;
  }
  return candidate;
}

// ---------------------------------------------------------------- making, deleting, copying

bool Tos::MakeDirectory(const std::string& Dir) {
  bool result = true;
  if (Dir.empty()) return result;
  std::string folder = nativePath(Dir);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  try {
    if (folder.size() > 2 && !DirectoryExists(folder)) {
      std::string parent = ExtractFilePath(folder);
      // a folder name without any separator makes nothing
      if (parent != folder) {
        // a folder that is there once the call is made counts as made: a relative name never
        // tests as existing above, and another program may make the folder in between; either
        // way "failed" would be said of a folder that is there
        bool ok = MakeDirectory(parent) && (createDir(folder) || directoryExists(folder));
        if (!ok) {
          result = false;
          log("?? make directory failed: " + folder);
        }
      }
    }
  } catch (...) {
    log("** make directory failed: " + folder);
  }
  return result;
}

bool Tos::deletefile(const std::string& filename) {
  if (!FileExists(filename)) return false;
  if (deleteFile(filename)) return true;
  log("** delete file failed: " + filename);
  return false;
}

bool Tos::copyfile(const std::string& source, const std::string& target) {
  if (::copyFile(source, target, false)) return true;
  log("** copy file failed: " + source + " -> " + target);
  return false;
}

// no attribute but the owner's write permission marks a file read-only here: it is given back
void Tos::clearReadOnly(const std::string& filename) {
  if (FileExists(filename)) fileSetNormal(filename);
}

namespace {
// The folders below a folder that a walk goes into: a symbolic link to a folder is not
// followed, as it may lead out of the tree or round in a loop.
std::vector<std::string> realSubFolders(const std::string& dir) {
  std::vector<std::string> out;
  for (const TSearchRec& r : listFolder(dir, "*"))
    if ((r.attr & faDirectory) && !(r.attr & faSymLink) && !r.name.empty() && r.name[0] != '.') out.push_back(r.name);
  return out;
}
}  // namespace

void Tos::copyDirectory(const std::string& source, const std::string& target) {
  std::string s = includeTrailingSlash(source), t = includeTrailingSlash(target);
  MakeDirectory(t);
  TStringList files;
  ShortFileList(s, "*", files);
  for (int i = 0; i < files.count(); ++i) copyfile(s + files[i], t + files[i]);
  for (const std::string& d : realSubFolders(s)) copyDirectory(s + d, t + d);
}

bool Tos::clearDirectory(const std::string& path, bool removeit) {
  std::string d = includeTrailingSlash(path);
  bool result = true;
  // every entry goes, names beginning with '.' too: no attribute marks a file hidden here, and
  // a folder left holding such a file could never be removed
  for (const TSearchRec& r : listFolder(d, "*")) {
    if ((r.attr & faDirectory) && !(r.attr & faSymLink)) {
      if (!clearDirectory(d + r.name, true)) result = false;
    } else if (!::deleteFile(d + r.name)) {
      // a link goes itself, whatever it points to
      log("** delete file failed: " + d + r.name);
      result = false;
    }
  }
  if (result && removeit) return removeDir(d);
  return result;
}

// ---------------------------------------------------------------- listings

bool Tos::FileListEx(const std::string& dir, const std::string& prefix, bool shortformat, TStringList& items,
                     const std::string& ext) {
  items.clear();
  std::string d = dir;
  appendBackslash(d);
  std::string folder = nativePath(d);
  std::string rest = ext;
  do {
    std::string e = GetnextEx(rest, ',');
    std::string mask = (prefix.empty() ? std::string("*") : prefix) + "." + e;
    for (const TSearchRec& r : listFolder(folder, mask)) {
      if (r.attr & (faDirectory | faHidden | faSysFile)) continue;
      items.add(shortformat ? r.name : d + r.name);
    }
  } while (!rest.empty());
  return items.count() > 0;
}

bool Tos::FileList(const std::string& dir, const std::string& ext, TStringList& items) {
  return FileListEx(dir, "*", false, items, ext);
}

bool Tos::ShortFileList(const std::string& dir, const std::string& ext, TStringList& items) {
  return FileListEx(dir, "*", true, items, ext);
}

namespace {
bool subDirs(const std::string& dir, TStringList& items, bool shortNames) {
  items.clear();
  std::string d = dir;
  Tos::appendBackslash(d);
  for (const TSearchRec& r : listFolder(nativePath(d), "*")) {
    if (!(r.attr & faDirectory) || r.name.empty() || r.name[0] == '.') continue;
    items.add(shortNames ? r.name : d + r.name);
  }
  return items.count() > 0;
}
}  // namespace

bool Tos::SubDirList(const std::string& dir, TStringList& items) { return subDirs(dir, items, false); }
bool Tos::SubDirListShort(const std::string& dir, TStringList& items) { return subDirs(dir, items, true); }

bool Tos::FileListWithSubdirs(const std::string& dir, const std::string& prefix, TStringList& items,
                              const std::string& ext) {
  TStringList here, all;
  std::string d = dir;
  appendBackslash(d);
  FileListEx(d, prefix, false, here, ext);
  all.addStrings(here);
  for (const std::string& sub : realSubFolders(nativePath(d))) {
    TStringList found;
    FileListWithSubdirs(d + sub, prefix, found, ext);
    all.addStrings(found);
  }
  items.clear();
  items.addStrings(all);
  return items.count() > 0;
}

int Tos::FileCountWithSubdirs(const std::string& dir, const std::string& ext) {
  TStringList l;
  FileListWithSubdirs(dir, "*", l, ext);
  return l.count();
}

// ---------------------------------------------------------------- whole files as text

std::string Tos::ReadTextFile(const std::string& filename) {
  std::string bytes;
  if (!FileExists(filename) || !readFileBytes(filename, bytes) || bytes.size() < 2) return std::string();
  return fileTextToUtf8(bytes);
}

void Tos::WriteTextFile(const std::string& filename, const std::string& s) { writeFileAtomic(filename, s); }

void Tos::AppendToTextFile(const std::string& filename, const std::string& s) {
  if (FileInUse(filename)) return;
  int h = FileExists(filename) ? fileHandleOpen(filename, true) : fileHandleCreate(filename);
  if (h < 0) return;
  // the range the text goes into is locked while it is written (the text is UTF-8, the code
  // page here)
  const int64_t end = fileHandleSeek(h, 0, 2);
  const int64_t n = static_cast<int64_t>(s.size());
  const bool locked = end >= 0 && fileHandleLockRange(h, end, n, true);
  fileHandleWrite(h, s.data(), n);
  if (locked) fileHandleLockRange(h, end, n, false);
  fileHandleClose(h);
}

// ---------------------------------------------------------------- raw handles

bool Tos::fileOpen(int& f, const std::string& filename) { return ::fileOpen(f, filename); }
bool Tos::fileCreate(int& f, const std::string& filename) { return ::fileCreate(f, filename); }
bool Tos::fileamend(int& f, const std::string& filename) { return ::Fileamend(f, filename); }
bool Tos::FileClose(int f) { return ::FileClose(f); }
int64_t Tos::FileRead(int f, void* buffer, int64_t n) { return ::FileRead(f, buffer, n); }
bool Tos::FileWrite(int f, const void* buffer, int64_t n) { return ::FileWrite(f, buffer, n); }
bool Tos::FileSeek(int f, int64_t position) { return ::FileSeek(f, position); }
int64_t Tos::filePosition(int f) { return ::FilePosition(f); }
int64_t Tos::filesize(int f) { return ::filesize(f); }
bool Tos::fileEnd(int f) { return filePosition(f) >= filesize(f); }

// ---------------------------------------------------------------- sizes and dates

uint64_t Tos::getfilesize(const std::string& filename) {
  int h = fileHandleOpen(filename, false);
  if (h < 0) return 0;
  int64_t n = fileHandleSeek(h, 0, 2);
  fileHandleClose(h);
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

std::string Tos::getfilesizeStr(uint64_t size) {
  if (size < 1024) return std::to_string(size) + " bytes";
  if (size > 1048575) return DoubleToStr(2, size / 1048576.0) + " Mb";
  return DoubleToStr(2, size / 1024.0) + " Kb";
}

std::string Tos::getfilesizeStr(const std::string& filename) { return getfilesizeStr(getfilesize(filename)); }

double Tos::FileDateTime(const std::string& filename) { return ::FileDateTime(filename); }

double Tos::FileLastModified(const std::string& filename) {
  return ::FileExists(filename) ? inTwoSecondSteps(fileTimeUtc(filename)) : 0;
}

bool Tos::SetDateTime(const std::string& FileName, double, double dtLastAccessTime, double dtLastWriteTime) {
  // the file system keeps no creation time that can be set
  return setFileTimes(FileName, dtLastAccessTime, dtLastWriteTime);
}

double Tos::GetDirectoryDate(const std::string& Folder) {
  if (!directoryExists(Folder)) return 0;
  // a folder search gives its time stamp in local time, in two-second steps
  return inTwoSecondSteps(fileAge(excludeTrailingSlash(Folder)));
}

// ---------------------------------------------------------------- path tokens

std::string Tos::enToken(const std::string& rootdir, const std::string& path) {
  if (rootdir.empty()) return path;
  std::string root = includeTrailingSlash(rootdir);
  std::string p = nativePath(path);
  if (startsWith(p, root)) return "<root>" + p.substr(root.size());
  std::string parent = parentOf(root);
  if (startsWith(p, parent)) return "<root parent>" + p.substr(parent.size());
  std::string docs = includeTrailingSlash(documents);
  if (startsWith(p, docs)) return "<mydocs>" + p.substr(docs.size());
  return path;
}

std::string Tos::detoken(const std::string& rootdir, const std::string& path) {
  if (rootdir.empty()) return path;
  std::string root = includeTrailingSlash(rootdir);
  if (startsWith(path, "<root parent>")) return parentOf(root) + windowsPath(path.substr(13));
  if (startsWith(path, "<root>")) return root + windowsPath(path.substr(6));
  if (startsWith(path, "<mydocs>")) return includeTrailingSlash(documents) + windowsPath(path.substr(8));
  return path;
}

std::string Tos::checkPathReverse(const std::string& refname, const std::string& filename) {
  std::string f = nativePath(filename);
  std::string ref = refname.empty() ? std::string() : nativePath(ExtractFilePath(refname));
  const std::pair<std::string, std::string> folders[] = {{ref, "<path>"},
                                                         {defaultDataDir, "<my data>"},
                                                         {fbasedir, "<root>"},
                                                         {parentdir, "<root parent>"},
                                                         {includeTrailingSlash(documents), "<mydocs>"}};
  // names on this file system differ by case: "documents" is not "Documents"
  for (const auto& [folder, token] : folders)
    if (startsWith(f, folder)) return token + f.substr(folder.size());
  return filename;
}

bool Tos::checkpath(const std::string& refname, std::string& filename, bool asDir) {
  auto exists = [asDir](const std::string& x) { return asDir ? DirectoryExists(x) : FileExists(x); };
  struct Token {
    const char* text;
    std::string folder;
  };
  if (startsWith(filename, "<my data>") && defaultDataDir.empty())
    defaultDataDir = includeTrailingSlash(documents) + wd("general", "My Maps") + "/";
  const Token tokens[] = {{"<path>", refname.empty() ? std::string() : nativePath(ExtractFilePath(refname))},
                          {"<my data>", defaultDataDir},
                          {"<root parent>", parentdir},
                          {"<root>", fbasedir},
                          {"<mydocs>", includeTrailingSlash(documents)}};
  for (const Token& t : tokens) {
    if (!startsWith(filename, t.text)) continue;
    filename = t.folder + windowsPath(filename.substr(std::string(t.text).size()));
    return exists(filename);
  }
  bool found = false;
  try {
    found = exists(filename);
  } catch (...) {
  }
  if (found) return true;
  if (exists(fbasedir + filename)) {
    filename = fbasedir + filename;
    return true;
  }
  filename.clear();
  return false;
}

// ---------------------------------------------------------------- temporary names

std::string Tos::getTempDir() {
  if (ftempfiledir.empty()) ftempfiledir = LocationOf(CSIDL_TEMP) + "Tarnwick/" + fapp + "/";
  MakeDirectory(ftempfiledir);
  return ftempfiledir;
}

std::string Tos::tempfilename(const std::string& ext) {
  std::string e = ext.empty() ? std::string("tmp") : ext;
  std::string dir = getTempDir();
  for (int n = 1;; ++n) {
    std::string name = dir + std::to_string(sessionID) + "-" + std::to_string(n) + "." + e;
    if (!fileExists(name)) return name;
  }
}

void Tos::removeSessionTempFiles() {
  if (ftempfiledir.empty() || !directoryExists(ftempfiledir)) return;
  for (const TSearchRec& r : listFolder(ftempfiledir, std::to_string(sessionID) + "-*")) {
    if (r.attr & faDirectory) continue;
    deleteFile(ftempfiledir + r.name);
  }
}

std::string Tos::autofilename(const std::string& dir, const std::string& prefix, const std::string& ext) {
  MakeDirectory(dir);
  std::string e = ext.empty() ? std::string("tmp") : ext;
  // the folder comes with its trailing separator
  for (int n = 1;; ++n) {
    std::string name = prefix.empty() ? dir + std::to_string(n) + "." + e : dir + prefix + "-" + std::to_string(n) + "." + e;
    if (!fileExists(name)) return name;
  }
}

void Tos::clearTempDir() { clearDirectory(getTempDir(), false); }
