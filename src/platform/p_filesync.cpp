/*
 * Flushes files and folders through one helper that opens, syncs and closes, and copies permission
 * bits.
 */
#include "platform/p_filesync.h"

#include "platform/p_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool flushPath(const std::string& path, int flags) {
  int fd = ::open(nativePath(path).c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // The close stands first, so the descriptor is closed even when the flush failed; either failure
  // gives false.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace

bool flushFileToDisk(const std::string& path) { return flushPath(path, O_RDONLY); }

bool flushFolderToDisk(const std::string& folder) {
  std::string f = excludeTrailingSlash(nativePath(folder));
  // An empty folder name is taken as the root.
  return flushPath(f.empty() ? "/" : f, O_RDONLY | O_DIRECTORY);
}

bool copyFileMode(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::stat(nativePath(from).c_str(), &st) != 0) return false;
  return ::chmod(nativePath(to).c_str(), st.st_mode & 07777) == 0;
}
