// An exclusive lock of this process on a file, kept by the system: it goes when the process
// ends, however it ends, so that a program that was killed never locks out the next one.
#pragma once
#include <string>

class TfileLock {
public:
  enum class Result { taken, heldElsewhere, failed };
  TfileLock() = default;
  ~TfileLock();
  TfileLock(const TfileLock&) = delete;
  TfileLock& operator=(const TfileLock&) = delete;

  // Takes the lock on the file (made when missing), without waiting: heldElsewhere when
  // another open of it, in any process, holds it; failed, with why, when the file cannot be
  // opened or the system locks no files there.
  Result take(const std::string& path, std::string& why);
  // gives the lock back
  void release();
  // Forgets a lock this process only inherited from the one that made it (a child made by
  // fork shares its parent's open files): the parent's lock stays the parent's.
  void forget();
  bool held() const { return fd >= 0; }

private:
  int fd = -1;
};
