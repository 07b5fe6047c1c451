/*
 * Thin layer over POSIX descriptors and path calls, with failures returned as values. A handle is
 * the descriptor itself, so whoever opens or creates one must pass it to fileHandleClose. Reads
 * and writes go on from the descriptor's own position, which fileHandleSeek moves. Times are
 * doubles counting days, with 25569.0 standing for the start of 1970.
 */
#include "platform/p_filehandle.h"
#include "platform/p_files.h"

#include <cerrno>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int fileHandleOpen(const std::string& path, bool write) {
  std::string p = nativePath(path);
  if (!usablePath(p)) return invalidFileHandle;
  int fd = openRegularFile(p, write);
  return fd < 0 ? invalidFileHandle : fd;
}

int fileHandleCreate(const std::string& path) {
  std::string p = nativePath(path);
  if (!usablePath(p)) return invalidFileHandle;
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? invalidFileHandle : fd;
}

int64_t fileHandleRead(int handle, void* buffer, int64_t size) {
  if (handle < 0 || size <= 0 || !buffer) return 0;
  int64_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // One read may return less than asked, so the loop goes on until size, end of file or an error.
  // An error after 100 bytes still returns 100.
  while (done < size) {
    ssize_t n = ::read(handle, out + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

bool fileHandleWrite(int handle, const void* buffer, int64_t size) {
  if (handle < 0 || size < 0 || (size > 0 && !buffer)) return false;
  int64_t done = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::write(handle, in + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
  }
  return true;
}

int64_t fileHandleSeek(int handle, int64_t offset, int origin) {
  if (handle < 0) return -1;
  // Any origin other than 1 or 2 counts from the start.
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(handle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool fileHandleClose(int handle) { return handle >= 0 && ::close(handle) == 0; }

bool fileHandleNamedBy(int handle, const std::string& path) {
  struct stat open {}, named {};
  // A link count of 0 means the open file has no name left, so no path can match it.
  if (handle < 0 || ::fstat(handle, &open) != 0 || open.st_nlink == 0) return false;
  if (::stat(nativePath(path).c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool fileHandleLockRange(int handle, int64_t offset, int64_t length, bool lock) {
  // A length of 0 would mean "to the end of the file, however it grows" to fcntl, so it is
  // refused.
  if (handle < 0 || offset < 0 || length <= 0) return false;
  struct flock range {};
  range.l_type = lock ? F_WRLCK : F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  return ::fcntl(handle, F_SETLK, &range) == 0;
}

bool fileSetNormal(const std::string& path) {
  std::string p = nativePath(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  return ::chmod(p.c_str(), st.st_mode | S_IWUSR) == 0;
}

double fileCreationTime(const std::string& path) {
  // Linux file systems may keep a birth time, but nothing can set it; the last change
  // serves, so that copies can be aged by their time stamps
  return fileAge(path);
}

bool writeFileReplace(const std::string& path, const std::string& bytes) {
  std::string p = nativePath(path);
  if (!usablePath(p)) return false;
  std::string tmp = p + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = fileHandleWrite(fd, bytes.data(), static_cast<int64_t>(bytes.size()));
  // The close stands first so that it runs even after a failed write; the other order would leak
  // the descriptor.
  ok = ::close(fd) == 0 && ok;
  // The temporary file lies in the same folder, so the rename stays on one file system and swaps
  // the contents in a single step.
  if (ok && ::rename(tmp.c_str(), p.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

double fileTimeUtc(const std::string& path) {
  struct stat st;
  if (::stat(nativePath(path).c_str(), &st) != 0) return 0;
  // Half a day after the epoch, 43200 seconds, gives 0.5 + 25569.0 = 25569.5.
  return (static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9) / 86400.0 + 25569.0;
}

bool setFileTimes(const std::string& path, double lastAccess, double lastWrite) {
  auto toSpec = [](double dateTime) {
    double localSecs = (dateTime - 25569.0) * 86400.0;
    time_t guess = static_cast<time_t>(localSecs);
    struct tm lt;
    ::localtime_r(&guess, &lt);
    double utc = localSecs - static_cast<double>(lt.tm_gmtoff);
    struct timespec t;
    t.tv_sec = static_cast<time_t>(utc);
    // The cast rounds towards zero, but tv_nsec may not be negative. For -0.25 seconds, tv_sec
    // goes from 0 to -1 and tv_nsec becomes 750000000.
    if (static_cast<double>(t.tv_sec) > utc) --t.tv_sec;
    t.tv_nsec = static_cast<long>((utc - static_cast<double>(t.tv_sec)) * 1e9);
    return t;
  };
  struct timespec times[2] = {toSpec(lastAccess), toSpec(lastWrite)};
  return ::utimensat(AT_FDCWD, nativePath(path).c_str(), times, 0) == 0;
}
