// Shapefiles of 100,000 polygons of 30 to 60 vertices, a hole in every tenth, six attribute
// columns: written with SaveVectorFile and read with GetVectors, beside ogr2ogr converting
// the same set in the same run; then the side index of the large-file reader built, and
// 1,000 random 1 km windows read through it. Rates are objects (or windows) per second.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "woodland_polygons.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

using woodland::objects;

std::string scratch() { return scratchFolder("shp"); }
std::string fileName() { return scratch() + "woods.shp"; }


// Times the save alone: the array is filled once before the loop, and each iteration writes the
// same path again. The file it leaves in the scratch folder is the input of the benchmarks below,
// so this one has to be registered and run before them.
void BM_SaveVectorFile(benchmark::State& state) {
  TgobArray g;
  woodland::fill(g);
  for (auto _ : state) benchmark::DoNotOptimize(SaveVectorFile(g, 27700, fileName()));
  // Measured once, after the last save: the sizes of the .shp and .dbf added together, in units of
  // 1,000,000 bytes.
  state.counters["MB"] = static_cast<double>(fileSize(fileName()) + fileSize(scratch() + "woods.dbf")) / 1e6;
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_SaveVectorFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GetVectors(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    // A fresh array for each pass, so that objects don't pile up from one read to the next; its
    // destruction falls inside the timed loop too.
    TgobArray g;
    GetVectors(g, fileName());
    n = g.getcount();
  }
  state.counters["objects"] = n;
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_GetVectors)->Unit(benchmark::kMillisecond)->Iterations(3);

// the same set converted by GDAL's ogr2ogr, shapefile to shapefile, for comparison
void BM_Ogr2ogrConvert(benchmark::State& state) {
  // The shell's own lookup decides whether the tool can be run. Without it the benchmark is marked
  // as skipped and returns before the loop.
  if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
    state.SkipWithError("ogr2ogr is not installed");
    return;
  }
  const std::string out = scratch() + "gdal";
  for (auto _ : state) {
    // Output of the previous pass is cleared first, since ogr2ogr won't create a layer that
    // already exists. This removal is part of the measured time.
    std::system(("rm -rf '" + out + "'").c_str());
    benchmark::DoNotOptimize(
        std::system(("ogr2ogr -f 'ESRI Shapefile' '" + out + "' '" + fileName() + "' >/dev/null 2>&1").c_str()));
  }
  std::system(("rm -rf '" + out + "'").c_str());
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_Ogr2ogrConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SideIndexBuild(benchmark::State& state) {
  const std::string data = scratch() + "data/";
  forceDirectories(data);
  for (auto _ : state) {
    // Deleting the index file before each construction keeps a later pass from finding the one
    // made by the pass before; the "rebuilt" counter reports what the reader did in the last pass.
    deleteFile(data + "woods.db");
    TlargeShp l(fileName(), data);
    benchmark::DoNotOptimize(l.records());
    state.counters["records"] = l.records();
    state.counters["rebuilt"] = l.rebuilt;
  }
  state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_SideIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SideIndexWindows(benchmark::State& state) {
  const std::string data = scratch() + "data/";
  forceDirectories(data);
  // Opened before the loop, on the same data folder as the build benchmark, so whatever the
  // constructor does is left out of the window times.
  TlargeShp l(fileName(), data);
  // The fixed seed gives the same windows in every run. The generator isn't reset between
  // iterations, so the second draws 1,000 new windows.
  std::mt19937 rng(5);
  // The corner drawn is the lower left one. Stopping 1,000 short keeps the window inside the
  // range: x is below 499000, so wx + 1000 is below 500000.
  std::uniform_real_distribution<double> x(400000, 500000 - 1000), y(200000, 300000 - 1000);
  int64_t loaded = 0;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      const double wx = x(rng), wy = y(rng);
      l.read(wx, wy, wx + 1000, wy + 1000);
      loaded += l.g().getcount();
    }
  }
  state.counters["objects per window"] = static_cast<double>(loaded) / (1000.0 * state.iterations());
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SideIndexWindows)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  // The configuration folder lies inside the scratch folder, so the single removal at the end
  // takes it away too.
  forceDirectories(scratch() + "config/");
  os->setconfig(scratch() + "config/");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + scratch() + "'").c_str());
  finalizeServices();
  return 0;
}
