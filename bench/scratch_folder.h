// The folder a benchmark writes its fixtures and outputs into.
#pragma once

#include "platform/p_files.h"

#include <string>

// "silvanta-bench-<name>-<process id>/" in the temporary folder, made when missing, with a
// trailing '/'. The process id keeps two runs apart and the name two benchmarks of one run;
// it is made again on every call, so a benchmark that removed it may go on using it.
inline std::string scratchFolder(const std::string& name) {
  std::string f = specialFolder(TspecialFolder::temp) + "silvanta-bench-" + name + "-" + std::to_string(processId()) + "/";
  forceDirectories(f);
  return f;
}
