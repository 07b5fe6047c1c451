// Writes the seed corpus of every fuzz target: the small valid inputs each reader's seed maker
// builds with the program's own writers, one file each, into <folder>/<reader>/.
#include "fuzz_readers.h"

#include "platform/p_files.h"
#include "services/r_base.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  fuzzInitialize(&argc, &argv);
  const std::string folder = includeTrailingSlash(argv[1]);
  fuzzServices();
  int written = 0;
  for (const TfuzzReader& r : fuzzReaders()) {
    forceDirectories(folder + r.name);
    int n = 0;
    for (const std::string& seed : r.seeds())
      if (writeFileAtomic(folder + r.name + "/seed-" + std::to_string(++n), seed)) ++written;
    std::printf("%-12s %d seeds\n", r.name, n);
  }
  finalizeServices();
  return written > 0 ? 0 : 1;
}
