#include "services/r_log.h"

#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_date.h"
#include "services/r_fileBase.h"

namespace r_log {
std::unique_ptr<Tlog> log;
std::string logname = "log";
}  // namespace r_log

namespace {
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::unique_ptr<TStringList> newLines() {
  auto l = std::make_unique<TStringList>();
  l->lineBreak = "\r\n";
  return l;
}
}  // namespace

std::string SQLtimestamp(double dateTime) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dateTime, y, m, d);
  DecodeTime(dateTime, h, n, s, ms);
  return std::to_string(y) + "-" + two(m) + "-" + two(d) + " " + two(h) + "-" + two(n) + "-" + two(s);
}

std::string SQLtimestamp() { return SQLtimestamp(Now()); }

Tlog::Tlog(const std::string& dir) {
  limit = 30;
  userName = ::userName().substr(0, 59);
  list = newLines();
  logdir = dir.empty() ? LocationOf(CSIDL_PERSONAL) + "Tarnwick/" : dir;
  logcnt = getTickCount();
  startTime = SQLtimestamp();
  list->add(userName + " " + programFile() + "  " + startTime);
}

Tlog::~Tlog() {
  closeHandles();
  try {
    if (list) {
      save();
      list.reset();
    }
    // a log whose direct file was named away again (an empty name) keeps nothing and has no
    // file to copy
    else if (!fname.empty()) {
      std::string keep = fname;
      log("finishing log");
      copyFile(keep, mainFile(), false);
    }
  } catch (...) {
  }
}

std::string Tlog::mainFile() const { return logdir + r_log::logname + ".txt"; }

std::string Tlog::archiveFile() const {
  if (fuserDir.empty()) return std::string();
  return fuserDir + userName + " " + startTime + ".txt";
}

void Tlog::log(const std::string& s) {
  uint32_t elapsed = getTickCount() - logcnt;
  // the system's code page is UTF-8 here, which holds every character, so nothing is
  // replaced; a text that is not valid UTF-8 is taken as Windows text, so the file stays
  // readable
  std::string line = std::to_string(elapsed) + " " + fileTextToUtf8(s);
  if (!fname.empty()) {
    THandle h;
    if (Fileamend(h, fname)) {
      std::string bytes = line + "\r";
      int32_t end = filesize(h);
      if (end >= 0) FileSeek(h, end);
      FileWrite(h, bytes.data(), static_cast<int32_t>(bytes.size()));
      FileClose(h);
    }
    return;
  }
  // a log whose direct file was named away again keeps no lines: the text is dropped
  if (!list) return;
  list->add(line);
  if (saveEachTime) {
    // the files hold every line before this one: the line goes at their ends
    if (onDisk_ > 0 && onDisk_ == list->count() - 1) {
      const std::string bytes = line + list->lineBreak;
      bool ok = fname.empty() ? append(mainHandle_, mainFile(), bytes) : true;
      if (!fuserDir.empty()) ok = append(archiveHandle_, archiveFile(), bytes) && ok;
      // a file that cannot be appended to (removed, or never made) is written whole
      if (ok) {
        onDisk_ = list->count();
        onDiskBytes_ += static_cast<int64_t>(bytes.size());
      } else {
        save();
      }
    } else {
      save();
    }
  }
  if (list->count() > 1000) purge();
}

void Tlog::closeHandles() {
  if (mainHandle_ >= 0) fileHandleClose(mainHandle_);
  if (archiveHandle_ >= 0) fileHandleClose(archiveHandle_);
  mainHandle_ = archiveHandle_ = -1;
}

bool Tlog::append(int& handle, const std::string& file, const std::string& bytes) {
  // a file removed, replaced, cut short or added to behind the log's back no longer holds the
  // kept lines: it is written whole instead
  if (handle >= 0 && !fileHandleNamedBy(handle, file)) {
    fileHandleClose(handle);
    handle = -1;
    return false;
  }
  if (handle < 0) {
    handle = fileHandleOpen(file, true);
    if (handle < 0) return false;
  }
  // the write goes to the system at once: a crash of the program after it keeps the line
  if (fileHandleSeek(handle, 0, 2) == onDiskBytes_ &&
      fileHandleWrite(handle, bytes.data(), static_cast<int64_t>(bytes.size())))
    return true;
  fileHandleClose(handle);
  handle = -1;
  return false;
}

void Tlog::save() {
  if (!list) return;
  // the files are replaced: handles on the old ones would write into files no longer named
  closeHandles();
  onDisk_ = 0;
  try {
    std::string text = list->text();
    bool ok = true;
    if (fname.empty()) ok = writeFileReplace(mainFile(), text);
    if (!fuserDir.empty()) ok = writeFileReplace(archiveFile(), text) && ok;
    if (ok) {
      onDisk_ = list->count();
      onDiskBytes_ = static_cast<int64_t>(text.size());
    }
  } catch (...) {
  }
}

void Tlog::saveTo(const std::string& filename) {
  if (!list) return;
  try {
    list->saveToFile(filename);
  } catch (...) {
  }
}

void Tlog::purge() {
  if (!list) return;
  temp = newLines();
  temp->add((*list)[0]);
  if (list->count() > 1) temp->add((*list)[1]);
  temp->add("purged");
  for (int i = 800; i < list->count(); ++i) temp->add((*list)[i]);
  list = std::move(temp);
  // the files still hold the lines before the purge: the next save rewrites them
  onDisk_ = 0;
}

void Tlog::setUserDir(const std::string& value) {
  closeHandles();
  onDisk_ = 0;
  fuserDir = value;
  // no folder is no clean-up: an empty name would list the working folder, and its older
  // text files are the user's
  if (fuserDir.empty()) return;
  double now = Now();
  for (const TSearchRec& r : listFolder(fuserDir, "*.txt")) {
    if (r.attr & faDirectory) continue;
    std::string name = fuserDir + r.name;
    if (fileCreationTime(name) + limit < now) deleteFile(name);
  }
}

void Tlog::setName(const std::string& value) {
  closeHandles();
  onDisk_ = 0;
  fname = value;
  if (!fname.empty()) list.reset();
}

// The string list here tells nobody of its changes, so the dummy line needs no bracket to
// hold such notices back.
void Tlog::takebreath() {
  if (!list) return;
  list->add("");
  list->deleteAt(list->count() - 1);
}
