/*
 * Replaces a file with bytes that only its owner can reach, by way of a side file, and tests the
 * mode of an existing one.
 */
#include "platform/p_secret.h"

#include "platform/p_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writePrivateFile(const std::string& path, const std::string& bytes) {
  std::string target = nativePath(path);
  std::string side = target + ".part";
  ::unlink(side.c_str());
  // The mode counts only when a file is created, so O_EXCL refuses one already there, which would
  // keep its own mode.
  int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(side.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(side.c_str(), target.c_str()) != 0) {
    ::unlink(side.c_str());
    return false;
  }
  return true;
}

bool isPrivateFile(const std::string& path) {
  struct stat st {};
  if (::stat(nativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & 077) == 0;
}
