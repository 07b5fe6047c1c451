// Large blocks of memory straight from the system, in whole 2 MB pages marked for huge pages:
// a block of some megabytes then costs a few page faults when first written rather than one
// for every 4 kB page.
#pragma once

#include <cstddef>
#include <cstdint>

// zeroed memory for at least the bytes asked, on a 2 MB boundary; length is set to what was
// mapped (a whole number of 2 MB pages). nullptr when the system has none to give.
uint8_t* mapLargePages(size_t bytes, size_t& length);
// gives back what mapLargePages gave, with the length it set
void unmapLargePages(void* at, size_t length);
