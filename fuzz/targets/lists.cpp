// libFuzzer target: a list of map markers and a list of map sites.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzInitialize(argc, argv); }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRead("lists", data, size);
  return 0;
}
