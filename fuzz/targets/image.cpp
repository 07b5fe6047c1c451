// libFuzzer target: a picture, through every whole-picture decoder.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzInitialize(argc, argv); }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRead("image", data, size);
  return 0;
}
