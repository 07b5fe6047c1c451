#pragma once
// The sample terrain of tools/make_sample_terrain, which the build makes before the tests that
// stand on it; empty when it is missing.

#include <filesystem>
#include <string>

inline std::string sampleTerrain() {
  const std::string file = std::string(SILVANTA_BINARY_DIR) + "/sample/GBterrain.terDb";
  return std::filesystem::exists(file) ? file : "";
}
