// libFuzzer target: a GeoPackage geometry blob.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzInitialize(argc, argv); }
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRead("gpkg_blob", data, size);
  return 0;
}
