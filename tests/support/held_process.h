// A second program in a test: a child process that does some work, tells its one-letter answer
// back and then holds on (to a lock, an open file) until the test kills it.
#pragma once
#include <cstdio>
#include <functional>

#include <sys/types.h>
#include <unistd.h>

// the child's answer, 0 when it could not be started or told nothing; child is its process
inline char forkAndHold(const std::function<char()>& work, pid_t& child) {
  int fds[2];
  child = -1;
  if (::pipe(fds) != 0) return 0;
  std::fflush(nullptr);
  child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const char answer = work();
    if (::write(fds[1], &answer, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char answer = 0;
  if (child <= 0 || ::read(fds[0], &answer, 1) != 1) answer = 0;
  ::close(fds[0]);
  return answer;
}
