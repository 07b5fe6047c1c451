// libFuzzer target: a file of views imported into a project.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzInitialize(argc, argv); }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRead("gazetteer", data, size);
  return 0;
}
