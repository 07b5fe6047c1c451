#include "platform/p_filelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TfileLock::~TfileLock() { release(); }

TfileLock::Result TfileLock::take(const std::string& path, std::string& why) {
  why.clear();
  if (fd >= 0) return Result::taken;
  // a lock of the whole open file, not of the process: a second open in this process or a
  // child's is refused like another program's, and a program started later does not inherit it
  int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f < 0) {
    why = std::strerror(errno);
    return Result::failed;
  }
  int rc;
  do rc = ::flock(f, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int e = errno;
    ::close(f);
    if (e == EWOULDBLOCK) return Result::heldElsewhere;
    why = std::strerror(e);
    return Result::failed;
  }
  fd = f;
  return Result::taken;
}

void TfileLock::release() {
  if (fd < 0) return;
  // closing the last open of the file ends the lock
  ::close(fd);
  fd = -1;
}

void TfileLock::forget() {
  // closed without unlocking: an unlock would end the parent's lock, which the open shares
  if (fd >= 0) ::close(fd);
  fd = -1;
}
