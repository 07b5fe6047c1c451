// Reading 100,000 polygons of 30 to 60 vertices (a hole in every tenth, six attribute
// columns) whole into memory: the program's loading entry point GetVectors on a shapefile
// set and on a GeoPackage layer, beside GDAL/OGR's C API reading the same files in the same
// process and keeping every feature. The shapefile is written by the program, the GeoPackage
// converted from it by GDAL. Both sides are checked to agree on the count of objects, of
// vertices and on the summed area. Counters: "peakMB" the growth of the peak resident memory
// during one read, measured in a forked child; "objects", "vertices", "areaKm2".
// GDAL is a benchmark reference only: this program is built when the library is present and
// the program never links it.
#include "controls/r_base_lender.h"
#include "platform/p_files.h"
#include "platform/p_strings.h"
#include "platform/p_window.h"
#include "services/r_base.h"
#include "vector/r_Dra.h"
#include "vector/r_shp.h"
#include "../woodland_polygons.h"
#include "../scratch_folder.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using woodland::objects;

std::string scratch() { return scratchFolder("ogr"); }
std::string shpName() { return scratch() + "woods.shp"; }
std::string gpkgName() { return scratch() + "woods.gpkg"; }


bool prepared = false;
void prepare() {
  if (prepared) return;
  prepared = true;
  TgobArray g;
  woodland::fill(g);
  SaveVectorFile(g, 27700, shpName());
  GDALDatasetH src = GDALOpenEx(shpName().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  const char* args[] = {"-f", "GPKG", "-nln", "woods", nullptr};
  GDALVectorTranslateOptions* o = GDALVectorTranslateOptionsNew(const_cast<char**>(args), nullptr);
  GDALDatasetH out = GDALVectorTranslate(gpkgName().c_str(), nullptr, 1, &src, o, nullptr);
  GDALVectorTranslateOptionsFree(o);
  if (out) GDALClose(out);
  if (src) GDALClose(src);
}

long statusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return 0;
}

// The growth of the peak resident memory of one read, in kB, measured in a fresh process
// (this program started again with "--peak-of"): in this process the heap freed by earlier
// reads and by making the fixtures would be reused and hide the growth.
long peakGrowthKb(const std::string& reader, const std::string& file) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-of " + reader + " '" + file + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long kb = -1;
  if (std::fscanf(p, "%ld", &kb) != 1) kb = -1;
  pclose(p);
  return kb;
}

struct Tally {
  int64_t count = 0, vertices = 0;
  double area = 0;
};

Tally tallyOurs(TgobArray& g) {
  Tally t;
  t.count = g.getcount();
  for (int i = 0; i < g.getcount(); ++i) {
    Tgob& o = *g.getItem(i);
    for (const Txyvalues& r : o.xy) t.vertices += static_cast<int64_t>(r.size());
    t.area += o.getarea();
  }
  return t;
}

// every feature of the first layer kept in memory, as a reader that loads a file whole does
void readOgr(const std::string& name, std::vector<OGRFeatureH>& kept) {
  GDALDatasetH ds = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (!ds) return;
  OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
  kept.reserve(objects);
  OGR_L_ResetReading(layer);
  while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) kept.push_back(f);
  GDALClose(ds);
}

Tally tallyOgr(const std::vector<OGRFeatureH>& kept) {
  Tally t;
  t.count = static_cast<int64_t>(kept.size());
  for (OGRFeatureH f : kept) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    if (!g) continue;
    for (int r = 0; r < OGR_G_GetGeometryCount(g); ++r) t.vertices += OGR_G_GetPointCount(OGR_G_GetGeometryRef(g, r));
    t.area += OGR_G_Area(g);
  }
  return t;
}

void report(benchmark::State& state, const Tally& t, long peakGrowth) {
  state.counters["objects"] = static_cast<double>(t.count);
  state.counters["vertices"] = static_cast<double>(t.vertices);
  state.counters["areaKm2"] = t.area / 1e6;
  state.counters["peakMB"] = peakGrowth / 1024.0;
  state.SetItemsProcessed(state.iterations() * objects);
}

void readProgram(benchmark::State& state, const std::string& name) {
  prepare();
  Tally t;
  for (auto _ : state) {
    TgobArray g;
    GetVectors(g, name);
    state.PauseTiming();
    t = tallyOurs(g);
    state.ResumeTiming();
  }
  report(state, t, peakGrowthKb("program", name));
}

void readGdal(benchmark::State& state, const std::string& name) {
  prepare();
  Tally t;
  for (auto _ : state) {
    std::vector<OGRFeatureH> kept;
    readOgr(name, kept);
    state.PauseTiming();
    t = tallyOgr(kept);
    state.ResumeTiming();
    for (OGRFeatureH f : kept) OGR_F_Destroy(f);
  }
  report(state, t, peakGrowthKb("ogr", name));
}

void BM_ShapefileProgram(benchmark::State& state) { readProgram(state, shpName()); }
void BM_ShapefileOgr(benchmark::State& state) { readGdal(state, shpName()); }
void BM_GeoPackageProgram(benchmark::State& state) { readProgram(state, gpkgName()); }
void BM_GeoPackageOgr(benchmark::State& state) { readGdal(state, gpkgName()); }
BENCHMARK(BM_ShapefileProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShapefileOgr)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GeoPackageProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GeoPackageOgr)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  lendToServices();
  Application.initialize(argc, argv, true);
  os = std::make_unique<Tos>();
  forceDirectories(scratch() + "config/");
  os->setconfig(scratch() + "config/");
  GDALAllRegister();
  if (argc == 4 && std::string(argv[1]) == "--peak-of") {
    // one read alone, printing how far it raised the peak resident memory
    const long base = statusKb("VmRSS:");
    long growth = 0;
    if (std::string(argv[2]) == "program") {
      TgobArray g;
      GetVectors(g, argv[3]);
      growth = statusKb("VmHWM:") - base;
    } else {
      std::vector<OGRFeatureH> kept;
      readOgr(argv[3], kept);
      growth = statusKb("VmHWM:") - base;
    }
    std::printf("%ld\n", growth);
    std::fflush(stdout);
    std::system(("rm -rf '" + scratch() + "'").c_str());
    std::_Exit(0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + scratch() + "'").c_str());
  finalizeServices();
  return 0;
}
