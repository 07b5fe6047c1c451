// The main of a benchmark whose stores are made without the services object: the database
// library is looked for in the program's folder, named outright, as the services would.
#pragma once

#include "platform/p_files.h"
#include "storage/r_sqlite.h"

#include <benchmark/benchmark.h>

inline int runInProgramFolder(int argc, char** argv) {
  dllDir = programFolder();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
