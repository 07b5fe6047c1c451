// The sample terrain that ./run.sh opens (build/sample, made by the target sample_terrain), for
// the benchmarks that measure on real ground. The benchmark's target defines
// SILVANTA_BINARY_DIR and depends on sample_terrain (CMakeLists.txt).
#pragma once
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

inline std::string sampleTerrain() { return std::string(SILVANTA_BINARY_DIR) + "/sample/GBterrain.terDb"; }

// false, with the benchmark skipped and saying why, when the sample terrain has not been made
inline bool haveSampleTerrain(benchmark::State& state) {
  if (std::filesystem::exists(sampleTerrain())) return true;
  state.SkipWithError("no sample terrain: build the target sample_terrain");
  return false;
}

// The sample terrain as the engine's terrain (GBter), `os` made where missing; a terrain
// already open is kept.
inline bool openSample(benchmark::State& state) {
  if (GBter) return true;
  if (!haveSampleTerrain(state)) return false;
  if (!os) os = std::make_unique<Tos>();
  GBter = std::make_unique<TterLite2>(sampleTerrain());
  GBter->logging = false;
  return true;
}
