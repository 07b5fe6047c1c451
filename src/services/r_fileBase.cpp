/*
 * Hands each request to the platform's file routines and turns their answers into plain results: a
 * bool, a count, a path or a time. A handle filled in by fileOpen, fileCreate or Fileamend serves
 * the read, write and seek calls until FileClose. Its position belongs to the handle, so those
 * calls affect one another. FileList and FileDateTime work from names alone.
 */
#include "services/r_fileBase.h"

#include "platform/p_filehandle.h"
#include "platform/p_files.h"
#include "platform/p_filetimes.h"
#include "platform/p_strings.h"

#include <cmath>

std::string LocationOf(int code) {
  switch (code) {
    case CSIDL_PERSONAL: return specialFolder(TspecialFolder::documents);
    // both application-data folders are the user's data folder on this system
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return specialFolder(TspecialFolder::commonAppData);
    // The subfolder name is joined on directly, so this counts on specialFolder ending its answer
    // with a slash.
    case CSIDL_FONTS: return includeTrailingSlash(specialFolder(TspecialFolder::commonAppData) + "fonts");
    case CSIDL_TEMP: return specialFolder(TspecialFolder::temp);
    default: return std::string();
  }
}

// Differs only by its capital from the platform's fileExists, which is not asked about an empty
// name.
bool FileExists(const std::string& name) { return !name.empty() && fileExists(name); }

std::string ExtractFilePath(const std::string& name) {
  size_t p = name.find_last_of("\\/");
  return p == std::string::npos ? name : name.substr(0, p + 1);
}

bool fileOpen(THandle& handle, const std::string& name) {
  handle = fileHandleOpen(name, false);
  return handle != invalidFileHandle;
}

bool fileCreate(THandle& handle, const std::string& name) {
  handle = fileHandleCreate(name);
  return handle != invalidFileHandle;
}

bool Fileamend(THandle& handle, const std::string& name) {
  handle = fileHandleOpen(name, true);
  if (handle == invalidFileHandle) {
    // A file that exists but would not open has its attributes reset and gets one more try.
    // Creation is kept for a missing file.
    if (fileExists(name)) {
      fileSetNormal(name);
      handle = fileHandleOpen(name, true);
    } else {
      handle = fileHandleCreate(name);
    }
  }
  if (handle == invalidFileHandle) return false;
  fileHandleSeek(handle, 0, 0);
  return true;
}

int64_t FileRead(THandle handle, void* buffer, int64_t size) { return fileHandleRead(handle, buffer, size); }

bool FileWrite(THandle handle, const void* buffer, int64_t size) { return fileHandleWrite(handle, buffer, size); }

bool FileSeek(THandle handle, int64_t position) { return fileHandleSeek(handle, position, 0) >= 0; }

int64_t FilePosition(THandle handle) { return fileHandleSeek(handle, 0, 1); }

// Measures by seeking to the end, so the old position is noted first and then restored. Another
// thread must not use the handle meanwhile.
int64_t filesize(THandle handle) {
  int64_t here = fileHandleSeek(handle, 0, 1);
  int64_t end = fileHandleSeek(handle, 0, 2);
  if (here >= 0) fileHandleSeek(handle, here, 0);
  return end < 0 ? -1 : end;
}

bool FileClose(THandle handle) { return fileHandleClose(handle); }

// ext comes without its dot: "txt" searches for "*.txt". A listing that throws ends as false.
bool FileList(const std::string& dir, const std::string& ext, TStringList& items) {
  items.clear();
  std::string folder = dir;
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '/';
  try {
    for (const TSearchRec& r : listFolder(folder, "*." + ext)) {
      if (r.attr & faDirectory) continue;
      items.add(folder + r.name);
    }
  } catch (...) {
  }
  return items.count() > 0;
}

double FileDateTime(const std::string& name) {
  if (!FileExists(name)) return 0;
  // the time the file was made, in universal time as it is stored; a file system that keeps
  // no birth time gives the time of the last change in its place
  double t = fileCreatedTimeUtc(name);
  if (t == 0) t = fileTimeUtc(name);
  return inTwoSecondSteps(t);
}

// The small addition keeps a time stored a hair under a whole second from losing that second.
// 10:00:05 is 36005 seconds, becomes 36004 and so gives 10:00:04.
double inTwoSecondSteps(double dateTime) {
  double secs = std::floor(dateTime * 86400.0 + 1e-6);
  secs -= std::fmod(secs, 2.0);
  return secs / 86400.0;
}
