// Writes the sample species database "species.db" with yield tables and tree pictures; all
// synthetic (see README-species.md).
//
//   make_sample_species [output file]      (default: build/species.db, beside the program)
#include "storage/r_sqlite.h"
#include "platform/p_files.h"
#include "controls/r_base_lender.h"
#include "sample_species.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  lendToServices();
  // stores are made here before (or without) the services object: the library is looked for
  // in the program's folder, named outright
  dllDir = programFolder();
  std::string out = argc > 1 ? argv[1] : "build/species.db";
  std::filesystem::path parent = std::filesystem::path(out).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::string tmp = out + ".part";
  std::string error;
  if (!sample_species::write(tmp, error)) {
    std::fprintf(stderr, "make_sample_species: %s\n", error.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  std::filesystem::rename(tmp, out);
  std::printf("wrote %s\n", out.c_str());
  return 0;
}
