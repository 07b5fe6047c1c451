// Counts what the test program allocates through operator new, so a test can tell how much
// memory a call took at its highest, and refuses single requests above a limit so that a
// reader asking for gigabytes fails its test instead of exhausting the machine.
#pragma once
#include <cstdint>

struct TallocWatch {
  int64_t peak = 0;       // the most bytes held at once beyond those held at the start
  int64_t largest = 0;    // the largest single request
  int64_t refused = 0;    // the largest request refused for passing the limit; 0 when none
};

// Starts watching: peaks are counted from here, and a request above `limit` bytes throws
// std::bad_alloc until stopWatch.
void startWatch(int64_t limit);
TallocWatch stopWatch();
