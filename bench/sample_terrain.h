// The sample terrain that ./run.sh opens (build/sample, made by the target sample_terrain), for
// the benchmarks that measure on real ground. The benchmark's target defines
// SILVANTA_BINARY_DIR and depends on sample_terrain (CMakeLists.txt).
// Beside it, a rough terrain made from a seed (roughTerrain), over the same square, for the
// passes whose cost follows the ground's roughness.
#pragma once
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "terrain3d/r_3d.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

inline std::string sampleTerrain() { return std::string(SILVANTA_BINARY_DIR) + "/sample/GBterrain.terDb"; }

// false, with the benchmark skipped and saying why, when the sample terrain has not been made
inline bool haveSampleTerrain(benchmark::State& state) {
  if (std::filesystem::exists(sampleTerrain())) return true;
  state.SkipWithError("no sample terrain: build the target sample_terrain");
  return false;
}


// ---------------------------------------------------------------- the rough terrain

namespace rough_terrain {

// a number in -1..1 from an integer hash of (i, j, seed), the same on every machine
inline double lattice(int64_t i, int64_t j, uint64_t seed) {
  uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^
               seed * 0xD6E8FEB86659FD93ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53) * 2 - 1;
}

// value noise in -1..1: the lattice's numbers every wavelength, blended between by a smooth step
inline double valueNoise(double x, double y, double wavelength, uint64_t seed) {
  const double u = x / wavelength, v = y / wavelength;
  const double fi = std::floor(u), fj = std::floor(v);
  auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  const double sx = fade(u - fi), sy = fade(v - fj);
  const int64_t i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
  const double a = lattice(i, j, seed), b = lattice(i + 1, j, seed), c = lattice(i, j + 1, seed),
               d = lattice(i + 1, j + 1, seed);
  const double lo = a + (b - a) * sx, hi = c + (d - c) * sx;
  return lo + (hi - lo) * sy;
}

constexpr int kNodes = 1100;                      // 1100 × 1100 nodes, 10 m apart
constexpr double kCell = 10;
constexpr double kLeft = 294500, kBottom = 694500;   // about the sample's centre (300000, 700000)

// The height at (x, y): value noise summed over octaves of 2,560 m down to 20 m, each half the
// wavelength and half the amplitude of the one before (128 m at 2,560 m, 1 m at 20 m), about
// 250 m, plus white noise of up to 0.5 m either way at each node (ni, nj).
inline double height(double x, double y, int64_t ni, int64_t nj, uint64_t seed) {
  double z = 250;
  int octave = 0;
  for (double wavelength = 2560; wavelength >= 20; wavelength /= 2, ++octave)
    z += wavelength / 20 * valueNoise(x, y, wavelength, seed * 16 + static_cast<uint64_t>(octave));
  return z + 0.5 * lattice(ni, nj, seed * 16 + 15);
}

// the terrains made so far, by seed, removed with their folder when the program ends
struct Made {
  std::map<uint64_t, std::string> files;
  ~Made() {
    if (!files.empty()) std::filesystem::remove_all(scratchFolder("rough"));
  }
};
inline Made& made() {
  static Made m;
  return m;
}

}  // namespace rough_terrain

// A terrain database as the sample terrain's file (sampleTerrain), of rough ground made from
// seed: 1100 × 1100 nodes 10 m apart from (294500, 694500), so that a map of 1000 × 1000 pixels
// at 10 m about (300000, 700000) lies within it, as it lies within the sample's. Made once per
// seed and program, through the program's own importer; "" when it could not be made.
inline std::string roughTerrain(uint64_t seed = 1) {
  using namespace rough_terrain;
  auto& files = made().files;
  if (auto it = files.find(seed); it != files.end()) return it->second;
  if (!os) os = std::make_unique<Tos>();
  const std::string folder = scratchFolder("rough");
  const std::string tile = folder + "rough" + std::to_string(seed) + ".ter";
  const std::string db = folder + "rough" + std::to_string(seed) + ".terDb";
  {
    TTerWrite out(tile, kNodes, kNodes, kLeft, kBottom, kCell);
    for (int r = 0; r < kNodes; ++r)
      for (int c = 0; c < kNodes; ++c) out.setZ(c, r, height(kLeft + c * kCell, kBottom + r * kCell, c, r, seed));
    if (!out.close()) return "";
  }
  {
    TterDbEdit edit(db);
    edit.showProgress = false;
    TStringList tiles;
    tiles.add(tile);
    if (edit.add("rough", tiles) < 0) return "";
  }
  std::filesystem::remove(tile);
  files[seed] = db;
  return db;
}

// The terrain a benchmark's argument names: 0 the sample terrain, else the rough terrain of
// that seed; "" (the benchmark skipped, saying why) when it is missing.
inline std::string terrainOf(benchmark::State& state, int64_t which) {
  if (which == 0) return haveSampleTerrain(state) ? sampleTerrain() : "";
  std::string path = roughTerrain(static_cast<uint64_t>(which));
  if (path.empty()) state.SkipWithError("the rough terrain could not be made");
  return path;
}

// the terrain's name for a benchmark's label
inline const char* terrainName(int64_t which) { return which == 0 ? "sample" : "rough"; }

// The terrain of a benchmark's argument (terrainOf: 0 the sample, else the rough terrain of that
// seed) as the engine's terrain (GBter), `os` made where missing; the terrain open is kept when
// it is that one, else replaced.
inline bool openTerrain(benchmark::State& state, int64_t which) {
  static std::string openPath;
  static const TterLite2* openModel = nullptr;
  const std::string path = terrainOf(state, which);
  if (path.empty()) return false;
  if (GBter && GBter.get() == openModel && openPath == path) return true;
  if (!os) os = std::make_unique<Tos>();
  GBter = std::make_unique<TterLite2>(path);
  GBter->logging = false;
  openModel = GBter.get();
  openPath = path;
  return true;
}

// the sample terrain as the engine's terrain (openTerrain)
inline bool openSample(benchmark::State& state) { return openTerrain(state, 0); }
