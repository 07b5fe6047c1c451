// The main of a benchmark whose work needs the services the program always has (the services
// object with its folders, fonts and abort flag), made as the program start makes them.
#pragma once

#include "controls/r_base_lender.h"
#include "platform/p_window.h"
#include "services/r_base.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

inline int runWithServices(int argc, char** argv) {
  lendToServices();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  finalizeServices();
  Application.finalize();
  return 0;
}
