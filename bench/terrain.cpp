// Terrain: the import of one 2000 × 2000 ESRI ASCII grid (10 m cells, 20 km square around
// easting 300000, northing 700000) into a terrain database through the terrain editor, and one
// million random height lookups with slope and bearing inside that square through the
// terrain model. Rates: nodes imported per second and lookups per second (items_per_second).
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "services/r_base.h"
#include "terrain3d/r_TerLite.h"
#include "terrain3d/r_TerLite_edit.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int nodes = 2000;
constexpr double cell = 10, x0 = 290000, y0 = 690000;

std::string folder() {
  static std::string f = [] {
    std::string d = specialFolder(TspecialFolder::temp) + "silvanta-bench-" + std::to_string(processId()) + "/";
    forceDirectories(d);
    return d;
  }();
  return f;
}

double ground(double x, double y) {
  return 150 + 120 * std::sin((x - x0) / 1900.0) * std::cos((y - y0) / 2300.0) + 0.003 * (x - x0);
}

// the grid file, written once
const std::string& gridFile() {
  static std::string path = [] {
    std::string p = folder() + "hills.asc";
    std::string s = "ncols 2000\nnrows 2000\nxllcorner 290000\nyllcorner 690000\ncellsize 10\nnodata_value -9999\n";
    s.reserve(static_cast<size_t>(nodes) * nodes * 8);
    char buf[32];
    for (int r = nodes - 1; r >= 0; --r) {
      for (int c = 0; c < nodes; ++c) {
        auto res = std::to_chars(buf, buf + sizeof buf, ground(x0 + c * cell, y0 + r * cell), std::chars_format::fixed, 3);
        s.append(buf, res.ptr);
        s += c + 1 < nodes ? ' ' : '\n';
      }
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

int importOnce(const std::string& db) {
  std::remove(db.c_str());
  TterDbEdit e(db);
  e.showProgress = false;
  TStringList files;
  files.add(gridFile());
  return e.add("terrain10", files);
}

void BM_ImportAsciiGrid2000(benchmark::State& state) {
  gridFile();
  std::string db = folder() + "import.terDb";
  for (auto _ : state) {
    if (importOnce(db) != 0) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nodes) * nodes);
}
BENCHMARK(BM_ImportAsciiGrid2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RandomLookups(benchmark::State& state) {
  std::string db = folder() + "lookups.terDb";
  if (importOnce(db) != 0) {
    state.SkipWithError("import failed");
    return;
  }
  TterLite2 model(db);
  model.StartView(x0, y0, x0 + 20000, y0 + 20000);
  // a million points inside the square from a fixed linear congruential sequence
  std::vector<double> xs(1000000), ys(1000000);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 134775813u + 1;
    return seed / 4294967296.0;
  };
  for (size_t i = 0; i < xs.size(); ++i) {
    xs[i] = x0 + 20 + next() * 19940;
    ys[i] = y0 + 20 + next() * 19940;
  }
  double sum = 0, slope, bearing;
  for (auto _ : state) {
    for (size_t i = 0; i < xs.size(); ++i) sum += model.getZ(xs[i], ys[i], slope, bearing);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
}
BENCHMARK(BM_RandomLookups)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // the grid and the databases run to some 90 MB: none stays behind
  std::filesystem::remove_all(folder());
  return 0;
}
